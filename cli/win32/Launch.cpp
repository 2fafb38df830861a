#include "Launch.h"

#include <windows.h>

#include <cstdlib>

#include "WideText.h"

namespace {

// The started game's process and thread handles, closed when launch is done with them.
class TStarted {
 public:
  TStarted() = default;
  TStarted(const TStarted&) = delete;
  TStarted& operator=(const TStarted&) = delete;
  ~TStarted() {
    if (Info.hThread) CloseHandle(Info.hThread);
    if (Info.hProcess) CloseHandle(Info.hProcess);
  }
  PROCESS_INFORMATION Info{};
};

}  // namespace

struct TStartFolder::TState {
  std::wstring Folder;  // empty when it could not be read
};

TStartFolder::TStartFolder() : FState(std::make_unique<TState>()) {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return;
  std::wstring folder(size, L'\0');
  const DWORD got = GetCurrentDirectoryW(size, folder.data());
  if (got == 0 || got >= size) return;
  folder.resize(got);
  FState->Folder = std::move(folder);
}

TStartFolder::~TStartFolder() = default;

bool TStartFolder::Return(std::string& why) {
  if (FState->Folder.empty()) {
    why = "the folder it was started in could not be read";
    return false;
  }
  if (!SetCurrentDirectoryW(FState->Folder.c_str())) {
    why = "error " + std::to_string(GetLastError());
    return false;
  }
  return true;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const wchar_t* value = _wgetenv(Utf16(name).c_str());
  if (!value || !*value) return std::nullopt;
  return Utf8(value);
}

const std::string_view FolderSeparators = "\\/";

namespace {

// One argument as the C run time and CommandLineToArgvW read it back: quoted when it holds a
// blank or a quote (or is empty), a quote escaped by a backslash, and backslashes doubled only
// where a quote follows them.
std::wstring Quoted(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(arg);
  }
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(arg[i]);
  }
  return out + L'"';
}

// The program's name is read without escapes, up to the next quote: a name cannot hold one.
std::wstring QuotedProgram(std::wstring_view name) {
  if (!name.empty() && name.find_first_of(L" \t") == std::wstring_view::npos) {
    return std::wstring(name);
  }
  return L"\"" + std::wstring(name) + L"\"";
}

// Ctrl+C and Ctrl+Break reach every program on the console: the game decides what they do,
// and this one waits to hand on its exit status.
BOOL WINAPI LeaveItToTheGame(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

int RunGame(const std::vector<std::string>& command, TOutput& err) {
  std::wstring line = QuotedProgram(Utf16(command[0]));
  for (std::size_t i = 1; i < command.size(); ++i) line += L" " + Quoted(Utf16(command[i]));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  TStarted started;
  err.Flush();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started.Info)) {
    const DWORD reason = GetLastError();
    const bool missing = reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND ||
                         reason == ERROR_INVALID_NAME;
    err << "dornvex-cli: cannot run '" << command[0] << "': "
        << (missing ? std::string("command not found")
                    : "not a program Windows can run (error " + std::to_string(reason) + ")")
        << '\n';
    return missing ? 127 : 126;
  }
  // Without the handler Ctrl+C would end launch before the game it waits for; the game still
  // gets it, as it shares the console.
  if (!SetConsoleCtrlHandler(LeaveItToTheGame, TRUE)) {
    err << "dornvex-cli: Ctrl+C may end the wait for '" << command[0] << "' (error "
        << GetLastError() << ")\n";
  }
  DWORD status = 1;
  if (WaitForSingleObject(started.Info.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(started.Info.hProcess, &status)) {
    err << "dornvex-cli: lost track of '" << command[0] << "' (error " << GetLastError() << ")\n";
    return 1;
  }
  return static_cast<int>(status);
}
