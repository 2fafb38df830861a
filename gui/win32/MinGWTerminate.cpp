// An exception that nothing catches ends the program. libstdc++'s own handler for that prints
// the exception's type, with its C++ name demangler (a sixth of the program's size), to a
// console a window program does not have; this one says it in a box. Only MinGW's libstdc++
// has that handler: CMake compiles this file into each program that links the backend (not
// into the backend's library, whose member nothing would pull in), so the program's own
// definition takes the place of the library's.
#include <windows.h>

#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  MessageBoxW(nullptr, L"An internal error ended the program.", L"Dornvex", MB_OK | MB_ICONERROR);
  std::abort();
}
}  // namespace __gnu_cxx
