# dornvex_install_man_pages(<page>...): installs manual pages gzip-compressed without a time
# stamp, as Debian's policy wants them, into the man1 folder. Nothing on Windows.
function(dornvex_install_man_pages)
  if(WIN32)
    return()
  endif()
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  foreach(_page ${ARGN})
    get_filename_component(_page ${_page} ABSOLUTE)
    get_filename_component(_name ${_page} NAME)
    set(_out ${CMAKE_CURRENT_BINARY_DIR}/man/${_name}.gz)
    add_custom_command(
      OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${GZIP_EXECUTABLE} -9nc ${_page} > ${_out}
      DEPENDS ${_page}
      VERBATIM)
    string(MAKE_C_IDENTIFIER "man_${_name}" _target)
    add_custom_target(${_target} ALL DEPENDS ${_out})
    install(FILES ${_out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
endfunction()
