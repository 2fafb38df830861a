# What `cmake --install` does beyond copying files when it installs into the live system (no
# DESTDIR, and a prefix whose share folder the desktop reads: XDG_DATA_DIRS, or XDG_DATA_HOME
# for a prefix of ~/.local): it refreshes the file-type and menu databases, so kvz.exe has its
# own type and "Open With Dornvex" at once, and it notes the folders it made, so that
# `cmake --build <build> --target uninstall` (cmake/Uninstall.cmake) takes away what it put
# there and nothing else. A package build (CPack, DESTDIR) or the portable build's staging
# prefix is not the live system: nothing but the files.
#
# dornvex_live_install_begin() before the first install rule, dornvex_live_install_end() after
# the last: install rules run in the order they are made, subdirectories' included, and share
# one scope, so the first rule's findings reach the last.

# The folders (relative to the prefix) install rules put files into; the last rule warns of
# one missing here, as its folder would outlive an uninstall.
set(DORNVEX_INSTALL_FOLDERS
    ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DATADIR}/applications
    ${CMAKE_INSTALL_DATADIR}/mime/packages ${CMAKE_INSTALL_DATADIR}/metainfo
    ${CMAKE_INSTALL_DATADIR}/doc/dornvex ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
    ${CMAKE_INSTALL_DATADIR}/zsh/site-functions ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
foreach(_size 16 24 32 48 128 256)
  list(APPEND DORNVEX_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()

function(dornvex_live_install_begin)
  install(CODE "
    set(_dornvex_live FALSE)
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      set(_dirs \"\$ENV{XDG_DATA_DIRS}\")
      if(_dirs STREQUAL \"\")
        set(_dirs /usr/local/share:/usr/share)
      endif()
      set(_home \"\$ENV{XDG_DATA_HOME}\")
      if(_home STREQUAL \"\" AND NOT \"\$ENV{HOME}\" STREQUAL \"\")
        set(_home \"\$ENV{HOME}/.local/share\")
      endif()
      string(REPLACE : \";\" _dirs \"\${_dirs}\")
      file(REAL_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\" _share)
      foreach(_dir IN LISTS _dirs _home)
        if(NOT _dir STREQUAL \"\")
          file(REAL_PATH \"\${_dir}\" _dir)
          if(_dir STREQUAL _share)
            set(_dornvex_live TRUE)
          endif()
        endif()
      endforeach()
    endif()
    # Each folder of the list and those above it, up to the prefix, that is not there yet.
    set(_dornvex_absent)
    foreach(_folder ${DORNVEX_INSTALL_FOLDERS})
      while(NOT _folder STREQUAL \"\" AND NOT _folder STREQUAL \".\")
        if(NOT IS_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}/\${_folder}\")
          list(APPEND _dornvex_absent \"\${_folder}\")
        endif()
        get_filename_component(_folder \"\${_folder}\" DIRECTORY)
      endwhile()
    endforeach()
    list(REMOVE_DUPLICATES _dornvex_absent)")
endfunction()

function(dornvex_live_install_end)
  install(CODE "
    if(_dornvex_live)
      set(_dornvex_known ${DORNVEX_INSTALL_FOLDERS})
      foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        get_filename_component(_folder \"\${_file}\" DIRECTORY)
        file(RELATIVE_PATH _folder \"\${CMAKE_INSTALL_PREFIX}\" \"\${_folder}\")
        list(FIND _dornvex_known \"\${_folder}\" _at)
        if(_at EQUAL -1)
          message(WARNING \"\${_folder} is not in DORNVEX_INSTALL_FOLDERS (cmake/LiveInstall.cmake): an uninstall would leave it\")
        endif()
      endforeach()
      # Deepest first, as they are to be removed.
      set(_made)
      foreach(_folder IN LISTS _dornvex_absent)
        if(IS_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}/\${_folder}\")
          list(APPEND _made \"\${CMAKE_INSTALL_PREFIX}/\${_folder}\")
        endif()
      endforeach()
      list(SORT _made ORDER DESCENDING)
      list(JOIN _made \"\\n\" _made)
      file(WRITE \"${CMAKE_BINARY_DIR}/install_folders.txt\" \"\${_made}\\n\")
      set(_share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
      foreach(_refresh \"update-mime-database;\${_share}/mime\"
                       \"update-desktop-database;-q;\${_share}/applications\")
        list(GET _refresh 0 _tool)
        find_program(_found_\${_tool} \${_tool})
        if(_found_\${_tool})
          list(REMOVE_AT _refresh 0)
          execute_process(COMMAND \"\${_found_\${_tool}}\" \${_refresh} RESULT_VARIABLE _result)
          if(NOT _result EQUAL 0)
            message(WARNING \"\${_tool} failed (\${_result}): the file type or menu entry may not be active yet\")
          endif()
        else()
          message(STATUS \"No \${_tool}: the file type or menu entry is active once it runs\")
        endif()
      endforeach()
    endif()")
endfunction()
