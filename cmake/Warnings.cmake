# dornvex::warnings: the project's warning flags, linked PRIVATE by each of its own targets so
# they never leak into a consumer or a third-party build. The flags are gated on the compiler;
# -Werror only where DORNVEX_WERROR asks for it (developer, sanitizer and CI builds), never in
# the release build a player makes with whatever compiler their system has.
add_library(dornvex_warnings INTERFACE)
add_library(dornvex::warnings ALIAS dornvex_warnings)
target_compile_options(dornvex_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic>
  $<$<AND:$<CXX_COMPILER_ID:GNU,Clang>,$<BOOL:${DORNVEX_WERROR}>>:-Werror>
  $<$<AND:$<CXX_COMPILER_ID:MSVC>,$<BOOL:${DORNVEX_WERROR}>>:/WX>
  $<$<CXX_COMPILER_ID:MSVC>:/W4>)
