# Installs the build into a fresh prefix, then runs the installed dornvex-cli and checks its
# manual page and shell completions are there.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

execute_process(COMMAND "${PREFIX}/${BINDIR}/dornvex-cli" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^dornvex-cli [0-9]")
  message(FATAL_ERROR "installed dornvex-cli --version: ${result} '${version}'")
endif()

set(page "${PREFIX}/${MANDIR}/man1/dornvex-cli.1.gz")
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "no manual page at ${page}")
endif()
execute_process(COMMAND gzip -dc "${page}" OUTPUT_VARIABLE text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the manual page is not gzip-compressed: ${result}")
endif()
foreach(code 0 1 2 3 4)
  if(NOT text MATCHES "\n\\.B ${code}\n")
    message(FATAL_ERROR "the manual page does not explain exit status ${code}")
  endif()
endforeach()
# The shell completions, where bash-completion, zsh (outside /usr) and fish look.
foreach(completion bash-completion/completions/dornvex-cli zsh/site-functions/_dornvex-cli
                   fish/vendor_completions.d/dornvex-cli.fish)
  if(NOT EXISTS "${PREFIX}/${DATADIR}/${completion}")
    message(FATAL_ERROR "no shell completion at ${PREFIX}/${DATADIR}/${completion}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
