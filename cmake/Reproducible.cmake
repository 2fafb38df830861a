# What is released must be checkable: the same commit gives the same bytes, wherever the source
# lies and whenever it is built (scripts/package.sh --all, with SOURCE_DATE_EPOCH from the commit
# for the archives' times). The compiler writes paths relative to the source folder (assertion
# texts, the build ID's input), and the Windows linker leaves out its time stamp.
option(DORNVEX_REPRODUCIBLE "Build the same bytes from the same source in any folder" OFF)
if(NOT DORNVEX_REPRODUCIBLE)
  return()
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(MINGW)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
