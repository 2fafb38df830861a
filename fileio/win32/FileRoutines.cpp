// The file routines on Windows, through kernel32's wide-character functions: names arrive in
// UTF-8 and reach the system in UTF-16, and error codes are GetLastError() values, which are
// already the codes the messages are written for. Names are met as GameFolder.h says; the copy
// is in ReplaceFile.cpp, the patch lock in PatchLock.cpp.
#include "FileRoutines.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "GameFolder.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

 private:
  TUniqueHandle FHandle;
};

TFileInfo FileInfo(const BY_HANDLE_FILE_INFORMATION& info) {
  return {TFileInfo::TKind::File, (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0};
}

class TWin32FileRoutines final : public TFileRoutines {
 public:
  bool FileExists(const std::string& name) const override {
    return Examine(name).Kind == TFileInfo::TKind::File;
  }

  TFileInfo Examine(const std::string& name) const override {
    const auto game = [&]() -> std::optional<TGameName> {
      try {
        return TGameName(name);
      } catch (const EFileSystemError&) {
        return std::nullopt;  // a name no file can have
      }
    }();
    if (!game) return {};
    const TEntry entry = Inspect(*game);
    switch (entry.Kind) {
      case TEntry::TKind::Missing: return {};
      case TEntry::TKind::Folder:
      case TEntry::TKind::Device: return {TFileInfo::TKind::NotAFile};
      case TEntry::TKind::File: return FileInfo(entry.Info);
      case TEntry::TKind::Link: break;
    }
    // What a link leads to, looked at without opening it for its data.
    TFileInfo info;
    info.Link = TrustedLink(entry) ? TFileInfo::TLink::Followed : TFileInfo::TLink::Refused;
    const TUniqueHandle target(CreateFileW(game->Path().c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
    if (!target.Valid()) return info;  // leads nowhere
    BY_HANDLE_FILE_INFORMATION found;
    DWORD attributes = 0;
    if (KindOf(target.Get(), found, attributes) != TEntry::TKind::File) {
      info.Kind = TFileInfo::TKind::NotAFile;
      return info;
    }
    const TFileInfo file = FileInfo(found);
    info.Kind = file.Kind;
    info.Size = file.Size;
    info.ReadOnly = file.ReadOnly;
    return info;
  }

  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    // OPEN_EXISTING: never created or truncated. Others may read and write it meanwhile; a
    // program holding it without write sharing (the game, running) makes this fail with 32.
    TUniqueHandle handle = OpenRegular(TGameName(name), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    // Windows refuses a read-only file by itself; Wine run by root maps the attribute to file
    // modes that root may ignore.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.Get(), &info)) ThrowLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ThrowError(ERROR_ACCESS_DENIED);
    return std::make_unique<TWin32File>(std::move(handle));
  }

  std::unique_ptr<TFile> OpenForReading(const std::string& name) override {
    return std::make_unique<TWin32File>(
        OpenRegular(TGameName(name), GENERIC_READ, ShareAll, FILE_FLAG_SEQUENTIAL_SCAN));
  }

  std::unique_ptr<TPatchLock> LockForPatching(const std::string& name,
                                              std::chrono::milliseconds wait) override {
    return TakePatchLock(name, wait);
  }

  TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName,
                            TDestinationLink link) override {
    return ReplaceWithCopy(existing, newName, link);
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static TWin32FileRoutines routines;
  return routines;
}
