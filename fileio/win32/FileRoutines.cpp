// The file routines on Windows, through kernel32's wide-character functions: names arrive in
// UTF-8 and reach the system in UTF-16, and error codes are GetLastError() values, which are
// already the codes the messages are written for.
#include "FileRoutines.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void ThrowLastError() {
  throw EFileSystemError(static_cast<int>(GetLastError()));
}

// A name that is not valid UTF-8, or holds a NUL that would cut it short, names no file.
std::optional<std::wstring> WideName(const std::string& name) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  if (name.empty()) return std::wstring();
  const int size = static_cast<int>(name.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), length);
  return wide;
}

std::wstring WideNameOrThrow(const std::string& name) {
  auto wide = WideName(name);
  if (!wide) throw EFileSystemError(ERROR_INVALID_NAME);
  return std::move(*wide);
}

class TUniqueHandle {
 public:
  explicit TUniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : FHandle(handle) {}
  TUniqueHandle(TUniqueHandle&& other) noexcept
      : FHandle(std::exchange(other.FHandle, INVALID_HANDLE_VALUE)) {}
  TUniqueHandle& operator=(TUniqueHandle&&) = delete;
  ~TUniqueHandle() {
    if (Valid()) CloseHandle(FHandle);
  }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
  HANDLE Get() const { return FHandle; }
  // Closes now and reports the result; the handle is gone either way.
  bool Close() { return CloseHandle(std::exchange(FHandle, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE FHandle;
};

// A directory search of FindFirstFileW, ended with the object.
class TFindHandle {
 public:
  explicit TFindHandle(HANDLE handle) : FHandle(handle) {}
  ~TFindHandle() {
    if (Valid()) FindClose(FHandle);
  }
  TFindHandle(const TFindHandle&) = delete;
  TFindHandle& operator=(const TFindHandle&) = delete;
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle;
};

// Removes the half-made backup unless the copy got as far as moving it into place. Declared
// before the file's handle, so the handle is closed first.
class TTempFileGuard {
 public:
  explicit TTempFileGuard(std::wstring name) : FName(std::move(name)) {}
  ~TTempFileGuard() {
    if (!FName.empty()) DeleteFileW(FName.c_str());
  }
  TTempFileGuard(const TTempFileGuard&) = delete;
  TTempFileGuard& operator=(const TTempFileGuard&) = delete;
  void Release() { FName.clear(); }

 private:
  std::wstring FName;
};

bool IsReadOnlyOrFolder(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// The patch lock: one byte far beyond any real data, so the lock never stands in the way of
// another program reading or writing the file, while every Dornvex instance asks for the same
// byte. The range is given back before the handle is closed, because Windows may release the
// locks of a closed handle only some time later.
constexpr DWORD PatchLockOffsetHigh = 0x7FFFFFFF;

class TWin32File final : public TFile {
 public:
  explicit TWin32File(TUniqueHandle handle) : FHandle(std::move(handle)) {}
  ~TWin32File() override { Unlock(); }
  TWin32File(const TWin32File&) = delete;
  TWin32File& operator=(const TWin32File&) = delete;

  std::uint64_t Size() const override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(FHandle.Get(), &size)) ThrowLastError();
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void Seek(std::uint64_t offset) override {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(FHandle.Get(), position, nullptr, FILE_BEGIN)) ThrowLastError();
  }

  std::size_t WriteByte(std::uint8_t value) override {
    DWORD written = 0;
    if (!WriteFile(FHandle.Get(), &value, 1, &written, nullptr)) ThrowLastError();
    return written;
  }

  void Flush() override {
    if (!FlushFileBuffers(FHandle.Get())) ThrowLastError();
  }

  void Close() override {
    Unlock();
    if (!FHandle.Close()) ThrowLastError();
  }

  void LockForPatching() override {
    OVERLAPPED range{};
    range.OffsetHigh = PatchLockOffsetHigh;
    // A synchronous handle: the call waits until another instance gives the byte back.
    if (LockFileEx(FHandle.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range)) {
      FLocked = true;
    } else if (GetLastError() != ERROR_NOT_SUPPORTED && GetLastError() != ERROR_INVALID_FUNCTION) {
      ThrowLastError();
    }
  }

 private:
  void Unlock() noexcept {
    if (!FLocked) return;
    FLocked = false;
    OVERLAPPED range{};
    range.OffsetHigh = PatchLockOffsetHigh;
    UnlockFileEx(FHandle.Get(), 0, 1, 0, &range);
  }

  TUniqueHandle FHandle;
  bool FLocked = false;
};

bool IsHexDigits(std::wstring_view text) {
  return std::ranges::all_of(
      text, [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

// A killed copy leaves its temporary file ("kvz.bak.1f3a9c2e.tmp") behind; the next copy to the
// same name removes those, and only plain files of exactly that form.
void RemoveLeftoverTemporaries(const std::wstring& newName) {
  const std::size_t slash = newName.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : newName.substr(0, slash + 1);
  const std::wstring base = slash == std::wstring::npos ? newName : newName.substr(slash + 1);
  WIN32_FIND_DATAW found;
  const TFindHandle search(FindFirstFileW((newName + L".????????.tmp").c_str(), &found));
  if (!search.Valid()) return;
  do {
    const std::wstring_view name(found.cFileName);
    const bool ours = name.size() == base.size() + 13 && name.starts_with(base) &&
                      name[base.size()] == L'.' && name.ends_with(L".tmp") &&
                      IsHexDigits(name.substr(base.size() + 1, 8));
    const bool plainFile =
        !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (ours && plainFile) DeleteFileW((folder + std::wstring(name)).c_str());
  } while (FindNextFileW(search.Get(), &found));
}

// A name beside newName that no other file has, created empty and open for writing.
std::pair<std::wstring, TUniqueHandle> CreateTemporaryBeside(const std::wstring& newName,
                                                             DWORD& error) {
  ULONGLONG seed = GetTickCount64() ^ (ULONGLONG{GetCurrentProcessId()} << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    std::wstring name = newName + L'.';  // "kvz.bak.1f3a9c2e.tmp", in the same folder
    for (int shift = 60; shift >= 32; shift -= 4)
      name += L"0123456789abcdef"[(seed >> shift) & 0xF];
    name += L".tmp";
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return {std::move(name), TUniqueHandle(handle)};
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return {std::wstring(), TUniqueHandle()};
}

DWORD CopyWholeFileError(const std::wstring& existing, const std::wstring& newName) {
  // The copy replaces newName by moving a new file over it, which would neither care about a
  // read-only attribute nor stop at a folder; refuse both as a copy into newName would be.
  if (const DWORD attributes = GetFileAttributesW(newName.c_str());
      attributes != INVALID_FILE_ATTRIBUTES && IsReadOnlyOrFolder(attributes)) {
    return ERROR_ACCESS_DENIED;
  }
  // Shared for writing too: the Patch command holds the source open for writing meanwhile.
  TUniqueHandle source(CreateFileW(existing.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.Valid()) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(source.Get(), &info)) return GetLastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;

  RemoveLeftoverTemporaries(newName);
  DWORD error = ERROR_SUCCESS;
  auto [tempName, temp] = CreateTemporaryBeside(newName, error);
  if (!temp.Valid()) return error;
  TTempFileGuard removeTemp(tempName);
  {
    TUniqueHandle target = std::move(temp);
    std::vector<char> buffer(1 << 20);
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(source.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                    nullptr)) {
        return GetLastError();
      }
      if (read == 0) break;
      DWORD written = 0;
      if (!WriteFile(target.Get(), buffer.data(), read, &written, nullptr)) return GetLastError();
      if (written != read) return ERROR_DISK_FULL;
    }
    // The backup keeps the game's time stamp, as a copy made in Explorer would.
    if (!SetFileTime(target.Get(), nullptr, nullptr, &info.ftLastWriteTime) ||
        !FlushFileBuffers(target.Get()) || !target.Close()) {
      return GetLastError();
    }
  }
  if (!MoveFileExW(tempName.c_str(), newName.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return GetLastError();
  }
  removeTemp.Release();
  return ERROR_SUCCESS;
}

class TWin32FileRoutines final : public TFileRoutines {
 public:
  bool FileExists(const std::string& name) const override {
    const auto wide = WideName(name);
    if (!wide || wide->empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    const std::wstring wide = WideNameOrThrow(name);
    // OPEN_EXISTING: never created or truncated. Others may read and write it meanwhile; a
    // program holding it without write sharing (the game, running) makes this fail with 32.
    TUniqueHandle handle(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.Valid()) ThrowLastError();
    // Windows refuses a read-only file by itself; Wine run by root maps the attribute to file
    // modes that root may ignore. Devices are no files to patch either.
    if (GetFileType(handle.Get()) != FILE_TYPE_DISK) throw EFileSystemError(ERROR_ACCESS_DENIED);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.Get(), &info)) ThrowLastError();
    if (IsReadOnlyOrFolder(info.dwFileAttributes)) throw EFileSystemError(ERROR_ACCESS_DENIED);
    return std::make_unique<TWin32File>(std::move(handle));
  }

  TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName) override {
    const auto from = WideName(existing), to = WideName(newName);
    if (!from || !to) return {ERROR_INVALID_NAME, false};
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk: there is no state in which
    // the copy is in place but not yet durable.
    return {static_cast<int>(CopyWholeFileError(*from, *to)), false};
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static TWin32FileRoutines routines;
  return routines;
}
