#include "Platform.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WideText.h"

namespace {

// The arguments of a command line after the program's name, split as the C run time splits
// them: 2n backslashes before a quote are n and the quote opens or closes quoting, 2n+1 are n
// and a quote that is part of the argument; other backslashes are themselves. So a program
// that quotes its arguments by those rules (launch's game arguments among them) is understood.
std::vector<std::wstring> SplitAsTheRunTime(std::wstring_view line) {
  // The program's name ends at the first blank outside quotes, without escapes.
  bool quoted = false;
  std::size_t at = 0;
  for (; at < line.size() && (quoted || (line[at] != L' ' && line[at] != L'\t')); ++at) {
    if (line[at] == L'"') quoted = !quoted;
  }
  std::vector<std::wstring> args;
  std::wstring arg;
  bool inArg = false;
  quoted = false;
  while (at < line.size()) {
    const wchar_t c = line[at];
    if (!quoted && (c == L' ' || c == L'\t')) {
      if (inArg) args.push_back(std::exchange(arg, {}));
      inArg = false;
      ++at;
      continue;
    }
    inArg = true;
    if (c == L'\\') {
      const std::size_t run = line.find_first_not_of(L'\\', at);
      const std::size_t count = (run == std::wstring_view::npos ? line.size() : run) - at;
      const bool beforeQuote = run != std::wstring_view::npos && line[run] == L'"';
      arg.append(beforeQuote ? count / 2 : count, L'\\');
      at += count;
      if (beforeQuote && count % 2 == 1) {
        arg += L'"';
        ++at;
      }
    } else if (c == L'"') {
      quoted = !quoted;
      ++at;
    } else {
      arg += c;
      ++at;
    }
  }
  if (inArg) args.push_back(arg);
  return args;
}

// cmd.exe's completion leaves a folder as "C:\Games\KVZ\", whose last backslash makes the
// closing quote part of the name to the run time, so the name runs into the words after it. No
// folder name holds a quote, so in -C's folder, before the command, such a quote ends the name
// (the backslash staying) and what follows it is the words it swallowed. After the command
// word nothing is mended: launch's game arguments pass as they came.
void MendTrailingBackslash(std::vector<std::wstring>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    if (arg.empty() || (arg[0] != L'-' && arg != L"/?")) return;  // the command
    constexpr std::wstring_view Long = L"--directory=";
    std::size_t folder = std::wstring::npos, from = 0;
    if ((arg == L"-C" || arg == L"--directory") && i + 1 < args.size()) {
      folder = i + 1;
    } else if (arg.starts_with(Long)) {
      folder = i;
      from = Long.size();
    }
    if (folder == std::wstring::npos) continue;
    const std::size_t quote = args[folder].find(L'"', from);
    if (quote == std::wstring::npos) continue;
    const std::wstring rest = args[folder].substr(quote + 1);
    args[folder] = args[folder].substr(0, quote) + L'\\';
    std::vector<std::wstring> swallowed;
    for (std::size_t at = 0; at < rest.size();) {
      const std::size_t start = rest.find_first_not_of(L" \t", at);
      if (start == std::wstring::npos) break;
      const std::size_t end = std::min(rest.find_first_of(L" \t", start), rest.size());
      swallowed.push_back(rest.substr(start, end - start));
      at = end;
    }
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(folder) + 1, swallowed.begin(),
                swallowed.end());
    i = folder;
  }
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> utf8;
  std::vector<std::wstring> args = SplitAsTheRunTime(GetCommandLineW());
  MendTrailingBackslash(args);
  for (const std::wstring& arg : args) utf8.push_back(Utf8(arg));
  return utf8;
}

// Started on a console of its own (a double-click in Explorer), the program's console window
// closes as it ends: what it said stays up until a key is pressed. Started from a shell, the
// shell shares the console and keeps it.
void KeepOwnConsoleOpen() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  // Output or input sent elsewhere means a caller that reads it, not a player at the window.
  if (!GetConsoleMode(input, &mode) || !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    return;
  }
  if (!WriteStream(TStream::Output, "\nPress any key to close this window.\n")) return;
  if (!FlushConsoleInputBuffer(input)) return;
  // A key pressed and let go while the words are up: the release of one held from before (the
  // Enter that started the program) closes nothing.
  std::optional<WORD> pressed;
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (key.bKeyDown) {
      pressed = key.wVirtualKeyCode;
    } else if (pressed == key.wVirtualKeyCode) {
      return;
    }
  }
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
