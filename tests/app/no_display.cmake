# The window program started where there is no display to open: one line on stderr saying what
# to do instead, and exit status 1. Run as: cmake -DPROGRAM=... -P no_display.cmake
foreach(display "" ":65000")
  if(display STREQUAL "")
    set(run ${CMAKE_COMMAND} -E env --unset=DISPLAY ${PROGRAM})
    set(start "dornvex: no X display to open (DISPLAY is not set): ")
  else()
    set(run ${CMAKE_COMMAND} -E env DISPLAY=${display} ${PROGRAM})
    set(start "dornvex: cannot open the X display '${display}': ")
  endif()
  execute_process(COMMAND ${run} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 30)
  set(expected "${start}Dornvex is a window program; start it from your desktop's menu or file manager, or in a terminal use dornvex-cli (dornvex-cli --help)\n")
  if(NOT result EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
    message(FATAL_ERROR "DISPLAY='${display}': exit ${result}, stdout '${out}', stderr '${err}'")
  endif()
endforeach()
