// The file routines on Windows, through kernel32's wide-character functions: names arrive in
// UTF-8 and reach the system in UTF-16, and error codes are GetLastError() values, which are
// already the codes the messages are written for. Names are met as GameFolder.h says; the copy
// is in ReplaceFile.cpp, the patch lock in PatchLock.cpp.
#include "FileRoutines.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "GameFolder.h"
#include "WideText.h"

using FolderRules::TUse;
using TKind = FolderRules::TEntryFacts::TKind;

std::uint64_t TWin32File::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(FHandle.Get(), &size)) ThrowLastError();
  return static_cast<std::uint64_t>(size.QuadPart);
}

void TWin32File::Seek(std::uint64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(FHandle.Get(), position, nullptr, FILE_BEGIN)) ThrowLastError();
}

std::size_t TWin32File::WriteByte(std::uint8_t value) {
  DWORD written = 0;
  if (!WriteFile(FHandle.Get(), &value, 1, &written, nullptr)) ThrowLastError();
  return written;
}

std::size_t TWin32File::Read(std::uint8_t* into, std::size_t size) {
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

void TWin32File::Flush() {
  if (!FlushFileBuffers(FHandle.Get())) ThrowLastError();
}

void TWin32File::Close() {
  // Closed already where a copy took this file's place and could not be put in it.
  if (!FHandle.Valid()) return;
  if (!FHandle.Close()) ThrowLastError();
}

TFileIdentity TWin32File::Identity() const {
  return IdentityOf(FHandle.Get());
}

namespace {

TFileInfo FileInfo(const BY_HANDLE_FILE_INFORMATION& info) {
  return {TFileInfo::TKind::File, (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0, TFileInfo::TLink::None};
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
    switch (entry.Facts.Kind) {
      case TKind::Missing: return {};
      case TKind::Folder:
      case TKind::Special: return {TFileInfo::TKind::NotAFile};
      case TKind::File: return FileInfo(entry.Info);
      case TKind::Link: break;
    }
    // What a link leads to, looked at without opening it for its data: Wine has opened it
    // already; on Windows the name is opened for its attributes, which follows the link.
    TFileInfo info;
    info.Link = TrustedLink(entry) ? TFileInfo::TLink::Followed : TFileInfo::TLink::Refused;
    const auto leadsTo = [&](const BY_HANDLE_FILE_INFORMATION& found) {
      const TFileInfo file = FileInfo(found);
      info.Kind = file.Kind;
      info.Size = file.Size;
      info.ReadOnly = file.ReadOnly;
      return info;
    };
    if (entry.WineLink) {
      if (entry.LeadsTo == TKind::File) return leadsTo(entry.Info);
      info.Kind = TFileInfo::TKind::NotAFile;
      return info;
    }
    const TUniqueHandle target(CreateFileW(game->Path().c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
    if (!target.Valid()) return info;  // leads nowhere
    BY_HANDLE_FILE_INFORMATION found;
    if (!GetFileInformationByHandle(target.Get(), &found)) ThrowLastError();
    if (GetFileType(target.Get()) == FILE_TYPE_DISK &&
        !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return leadsTo(found);
    }
    info.Kind = TFileInfo::TKind::NotAFile;
    return info;
  }

  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    return std::make_unique<TWin32File>(OpenForWriting(TGameName(name)), false);
  }

  TPatchTarget OpenForPatching(const std::string& name, std::chrono::milliseconds wait) override {
    const TGameName game(name);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      TOpened file = OpenForWriting(game);
      if (TryLock(file.Handle.Get())) {
        // The name may lead elsewhere by now (a restore put a copy in its place): the lock is
        // the file's, so the file that has the name is opened and locked anew.
        // Otherwise it waits as for a held lock: a name swapped again and again must not keep
        // the command going past its wait.
        const TOpened now = OpenRegular(game, TUse::Write, FILE_READ_ATTRIBUTES, ShareAll, 0);
        if (IdentityOf(now.Handle.Get()) == IdentityOf(file.Handle.Get()) &&
            !ReplacementUnderWay(now.Name)) {
          return {std::make_unique<TWin32File>(std::move(file), true), {}};
        }
      }
      // Held by another instance; not held open meanwhile, so that instance may replace it.
      file.Handle = TUniqueHandle();
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return {};
      const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
      Sleep(static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(pause, 20)));
    }
  }

  std::unique_ptr<TFile> OpenForReading(const std::string& name) override {
    return std::make_unique<TWin32File>(
        OpenRegular(TGameName(name), TUse::Read, GENERIC_READ, ShareAll, FILE_FLAG_SEQUENTIAL_SCAN),
        false);
  }

 private:
  static TOpened OpenForWriting(const TGameName& game) {
    // OPEN_EXISTING: never created or truncated. Others may read and write it meanwhile; a
    // program holding it without write sharing (the game, running) makes this fail with 32.
    // Others may rename it too, as on every other system: everything here goes through the
    // handle, so another file under the name changes nothing of what is done.
    TOpened opened = OpenRegular(game, TUse::Write, GENERIC_READ | GENERIC_WRITE, ShareAll, 0);
    // Windows refuses a read-only file by itself; Wine run by root maps the attribute to file
    // modes that root may ignore.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(opened.Handle.Get(), &info)) ThrowLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ThrowError(ERROR_ACCESS_DENIED);
    return opened;
  }

  // A restore lets go of the game (and of its lock) just before its copy takes the game's
  // place, as no file held open is replaced; until then its copy, already locked, is under the
  // game's first temporary name, held without sharing.
  static bool ReplacementUnderWay(const TGameName& game) {
    const std::wstring copy = game.Beside(Utf16(FolderRules::FixedTempName(Utf8(game.Base()))));
    const TUniqueHandle held(CreateFileW(copy.c_str(), GENERIC_READ, ShareAll, nullptr,
                                         OPEN_EXISTING, NoFollow, nullptr));
    return !held.Valid() && GetLastError() == ERROR_SHARING_VIOLATION;
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static TWin32FileRoutines routines;
  return routines;
}
