// The game as dornvex-cli.exe launch starts it in the Wine tests: prints the folder it runs in
// and each argument as CommandLineToArgvW reads its command line (UTF-8, in hexadecimal, one a
// line), then ends with the status LAUNCH_CHILD_STATUS names. With LAUNCH_CHILD_CTRL_C set it
// first presses Ctrl+C on its console, for every program there, and ends with 99 once its own
// handler has seen it (98 if it never comes).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "WideText.h"

namespace {

struct TLocalFree {
  void operator()(void* memory) const { LocalFree(memory); }
};

volatile LONG CtrlCSeen = 0;

BOOL WINAPI SeeCtrlC(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  InterlockedExchange(&CtrlCSeen, 1);
  return TRUE;
}

void PrintHex(const char* label, const std::string& text) {
  std::printf("%s ", label);
  for (const unsigned char c : text) std::printf("%02x", c);
  std::printf("\n");
}

}  // namespace

int main() {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  PrintHex("cwd", length > 0 && length < MAX_PATH ? Utf8({folder, length}) : "");
  int count = 0;
  const std::unique_ptr<wchar_t*, TLocalFree> args(CommandLineToArgvW(GetCommandLineW(), &count));
  for (int i = 1; args && i < count; ++i) PrintHex("arg", Utf8(args.get()[i]));
  if (std::getenv("LAUNCH_CHILD_CTRL_C")) {
    if (!SetConsoleCtrlHandler(SeeCtrlC, TRUE) || !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      std::printf("no console: error %lu\n", GetLastError());
      return 97;
    }
    for (int i = 0; i < 500 && !CtrlCSeen; ++i) Sleep(10);
    std::fflush(stdout);
    return CtrlCSeen ? 99 : 98;
  }
  const char* status = std::getenv("LAUNCH_CHILD_STATUS");
  return std::fflush(stdout) == 0 && status ? std::atoi(status) : 0;
}
