// The file routines on Windows, through kernel32's wide-character functions: names arrive in
// UTF-8 and reach the system in UTF-16, and error codes are GetLastError() values, which are
// already the codes the messages are written for.
#include "FileRoutines.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "WideText.h"

namespace {

[[noreturn]] void ThrowLastError() {
  throw EFileSystemError(static_cast<int>(GetLastError()));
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

class TWin32File final : public TFile {
 public:
  explicit TWin32File(TUniqueHandle handle) : FHandle(std::move(handle)) {}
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

  std::size_t Read(std::uint8_t* into, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 30));
      DWORD read = 0;
      if (!ReadFile(FHandle.Get(), into + done, ask, &read, nullptr)) ThrowLastError();
      if (read == 0) break;
      done += read;
    }
    return done;
  }

  void Flush() override {
    if (!FlushFileBuffers(FHandle.Get())) ThrowLastError();
  }

  void Close() override {
    if (!FHandle.Close()) ThrowLastError();
  }

  TUniqueHandle FHandle;
};

// The patch lock: a named mutex of the game's folder, which outlives the replacement of the
// game's file by a restore (a byte-range lock of the file would go with the file, and Windows
// does not replace a file that is held open). The system gives an instance's mutex up when the
// instance ends, killed or not.
class TWin32PatchLock final : public TPatchLock {
 public:
  explicit TWin32PatchLock(TUniqueHandle mutex) : FMutex(std::move(mutex)) {}
  ~TWin32PatchLock() override { ReleaseMutex(FMutex.Get()); }
  TWin32PatchLock(const TWin32PatchLock&) = delete;
  TWin32PatchLock& operator=(const TWin32PatchLock&) = delete;

 private:
  TUniqueHandle FMutex;
};

// The folder part of a name: "" for a bare name.
std::wstring FolderOf(const std::wstring& name) {
  const std::size_t slash = name.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : name.substr(0, slash + 1);
}

// Absent names, as opposed to names the system could not look up.
bool IsAbsence(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY: return true;
    default: return false;
  }
}

// Where a name leads when it is a link; the name itself otherwise.
std::wstring FinalName(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return name;
  }
  const TUniqueHandle file(
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return name;
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()), 0);
    if (length == 0) return name;
    if (length < final.size()) {
      final.resize(length);
      return final;
    }
    final.resize(length + 1);
  }
}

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

  // Leftovers of copies to either name: a killed restore leaves its copy of the game, a killed
  // patch its backup, and each command cleans up after both.
  RemoveLeftoverTemporaries(newName);
  RemoveLeftoverTemporaries(FinalName(existing));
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
    return Examine(name).Kind == TFileInfo::TKind::File;
  }

  TFileInfo Examine(const std::string& name) const override {
    const auto wide = WideName(name);
    if (!wide || wide->empty()) return {};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) {
      if (IsAbsence(GetLastError())) return {};
      ThrowLastError();
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {TFileInfo::TKind::NotAFile};
    return {TFileInfo::TKind::File, (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
            (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0};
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

  std::unique_ptr<TFile> OpenForReading(const std::string& name) override {
    const std::wstring wide = WideNameOrThrow(name);
    // A folder cannot be opened this way: refused with ERROR_ACCESS_DENIED.
    TUniqueHandle handle(CreateFileW(wide.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.Valid()) ThrowLastError();
    if (GetFileType(handle.Get()) != FILE_TYPE_DISK) throw EFileSystemError(ERROR_ACCESS_DENIED);
    return std::make_unique<TWin32File>(std::move(handle));
  }

  std::unique_ptr<TPatchLock> LockForPatching(const std::string& name,
                                              std::chrono::milliseconds wait) override {
    std::wstring folder = FolderOf(WideNameOrThrow(name));
    if (folder.empty()) folder = L".";
    // The folder's identity rather than its name, which has many spellings (case, short names,
    // drive letters of one share).
    const TUniqueHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
    if (!handle.Valid() && GetLastError() == ERROR_ACCESS_DENIED) {
      return std::make_unique<TPatchLock>();
    }
    if (!handle.Valid()) ThrowLastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.Get(), &info)) ThrowLastError();
    wchar_t mutexName[64];
    std::swprintf(mutexName, 64, L"Local\\dornvex-patch-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    TUniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutexName));
    if (!mutex.Valid()) ThrowLastError();
    const auto milliseconds =
        static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(wait.count(), INFINITE - 1));
    switch (WaitForSingleObject(mutex.Get(), milliseconds)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED: return std::make_unique<TWin32PatchLock>(std::move(mutex));
      case WAIT_TIMEOUT: return nullptr;
      default: ThrowLastError();
    }
  }

  TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName,
                            TDestinationLink) override {
    const auto from = WideName(existing), to = WideName(newName);
    if (!from || !to) return {ERROR_INVALID_NAME, false, FileErrorText(ERROR_INVALID_NAME)};
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk: there is no state in which
    // the copy is in place but not yet durable. A link is not replaced: the file it leads to is.
    const int code = static_cast<int>(CopyWholeFileError(*from, FinalName(*to)));
    return {code, false, code != 0 ? FileErrorText(code) : std::string()};
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static TWin32FileRoutines routines;
  return routines;
}
