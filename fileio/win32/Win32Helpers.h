#pragma once
// What every part of the Windows file layer shares, stated once: handle owners, the sharing and
// no-follow flags, the error throwers, the grow-and-retry loop of the calls that fill a text
// buffer, and the few facts of the process (who runs it, whether Wine does).

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Owners of handles, each closed with the object by the function that goes with its kind.
template <BOOL(WINAPI* CloseFunction)(HANDLE)>
class TOwnedHandle {
 public:
  explicit TOwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : FHandle(handle) {}
  TOwnedHandle(TOwnedHandle&& other) noexcept
      : FHandle(std::exchange(other.FHandle, INVALID_HANDLE_VALUE)) {}
  TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
    if (this != &other) {
      if (Valid()) CloseFunction(FHandle);
      FHandle = std::exchange(other.FHandle, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~TOwnedHandle() {
    if (Valid()) CloseFunction(FHandle);
  }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
  HANDLE Get() const { return FHandle; }
  // Closes now and reports the result; the handle is gone either way.
  bool Close() { return CloseFunction(std::exchange(FHandle, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE FHandle;
};

using TUniqueHandle = TOwnedHandle<CloseHandle>;  // files, folders, tokens
using TFindHandle = TOwnedHandle<FindClose>;      // a folder search of FindFirstFileW

// Memory the system allocated with LocalAlloc (security descriptors, FormatMessage's text).
struct TLocalFree {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <class T>
using TLocalMemory = std::unique_ptr<T, TLocalFree>;

// Others may read, write, rename and remove what the layer holds open only to look at.
inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The entry itself, not what a link leads to; folders too.
inline constexpr DWORD NoFollow = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

[[noreturn]] void ThrowError(DWORD code);
[[noreturn]] void ThrowLastError();

// The calls that fill a text buffer return its length, the size they need (with the closing
// zero) when it is too small, or 0 on failure. `call(buffer, size)` is retried with the size it
// asks for; nothing on failure.
template <class TCall>
std::optional<std::wstring> GrowingText(TCall call) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
    if (length == 0) return std::nullopt;
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length);
  }
}

// The user this process runs as (its SID); nothing where the token will not tell.
std::optional<std::vector<BYTE>> CallerSid();
// The caller is a member of the Administrators (as every Wine process is).
bool CallerIsAdministrator();

// Wine, which shows a Unix link as what it leads to, and has a Unix name for every file.
bool UnderWine();
// Under Wine, the Unix name of a Windows name, as Wine finds it (links not resolved).
std::optional<std::string> UnixName(const std::wstring& name);
// The name the system gives an open file or folder: "\\?\C:\Games\kvz.exe". Wine gives it from
// the Unix name with every link resolved.
std::optional<std::wstring> FinalPath(HANDLE handle);
