#include "Platform.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <memory>

#include "WideText.h"

namespace {

struct TLocalFree {
  void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

// The C run time's argv is in the ANSI code page, which loses every character outside it; the
// UTF-16 command line has them all.
std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  const std::unique_ptr<wchar_t*, TLocalFree> args(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> utf8;
  for (int i = 1; args && i < count; ++i) utf8.push_back(Utf8(args.get()[i]));
  return utf8;
}

// A console shows UTF-16 whatever its code page; a file or pipe gets the UTF-8 bytes, as on
// every other platform.
bool WriteStream(TStream stream, std::string_view text) {
  const HANDLE handle =
      GetStdHandle(stream == TStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Utf16(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// An exception that nothing catches ends the program. libstdc++'s own handler for that names the
// exception's type through its C++ name demangler, a sixth of this program's size; this one says
// it in a line. Defined in a file the program always links, it takes the library's place.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  WriteStream(TStream::Error, "dornvex-cli: an internal error ended the program.\n");
  std::abort();
}
}  // namespace __gnu_cxx
