#pragma once
// Owners of the Windows file layer's handles: each closed with the object by the function that
// goes with its kind.

#include <windows.h>

#include <utility>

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

using TUniqueHandle = TOwnedHandle<CloseHandle>;  // files, folders, mutexes
using TFindHandle = TOwnedHandle<FindClose>;      // a folder search of FindFirstFileW
