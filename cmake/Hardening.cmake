# Debian's hardening flags (fortified libc calls, stack protector, read-only relocations bound at
# start) for the builds players run: the release preset, the .deb and the portable build turn
# DORNVEX_HARDENING on. The flags come from dpkg-buildflags, as Debian's own packages get them;
# where there is no dpkg (another distribution), the same set is spelled out. Optimisation and
# debug flags are left to the build type.
option(DORNVEX_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" OFF)
if(NOT DORNVEX_HARDENING OR WIN32)
  return()
endif()

find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
if(DPKG_BUILDFLAGS_EXECUTABLE)
  foreach(_kind CPPFLAGS CXXFLAGS CFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${_kind}
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    list(FILTER _flags EXCLUDE REGEX "^-(O.*|g)$")
    set(_hardening_${_kind} ${_flags})
  endforeach()
else()
  set(_hardening_CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(_hardening_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(_hardening_CFLAGS ${_hardening_CXXFLAGS})
  set(_hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()
add_compile_options(${_hardening_CPPFLAGS}
                    "$<$<COMPILE_LANGUAGE:CXX>:${_hardening_CXXFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:C>:${_hardening_CFLAGS}>")
add_link_options(${_hardening_LDFLAGS})
