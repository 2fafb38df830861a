# Cross-builds the Windows program on Linux with Debian's mingw-w64 (the posix-thread variant,
# whose libstdc++ has std::mutex and std::thread, which GoogleTest needs). Test programs run
# through Wine (tests/support/wine.sh), one Wine prefix per build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL of the compiler's beside the program: the C++ run time, libgcc and winpthreads are
# linked in, so the executable imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

get_filename_component(_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_root}/tests/support/wine.sh;${CMAKE_BINARY_DIR}/wine")
