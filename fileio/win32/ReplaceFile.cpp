// CopyWholeFile: a complete copy, flushed to disk, takes the destination's place by a rename of
// its own handle, in the destination's own folder.
#include <windows.h>

#include <cstddef>
#include <vector>

#include "FileTexts.h"
#include "GameFolder.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The copy's result once it is in place but may not be on disk yet.
struct TNotFlushed {
  DWORD Error;
};

// "\??\C:\Games\KVZ\kvz.bak" for a name of the current folder, "C:\..." or "\\?\C:\...", and
// "\??\UNC\server\share\..." for "\\server\share\...".
std::wstring NtPath(const std::wstring& name) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) ThrowLastError();
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length + 1);
  }
  if (full.starts_with(L"\\\\?\\")) return L"\\??\\" + full.substr(4);
  if (full.starts_with(L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// The file a copy is made in, under a hidden name beside the destination. Nobody else may open
// it (no sharing), so nobody can swap another file in under its name; it is renamed through its
// own handle, and removed through it unless the copy got as far as its final name. A kill skips
// the removal; the next copy's leftover sweep takes care of what it leaves.
class TTempFile {
 public:
  TTempFile(const TGameName& beside, const std::wstring& base) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      // Written through: the rename that puts the copy in place is on disk when it returns.
      FHandle = TUniqueHandle(CreateFileW(
          beside.Beside(TempName(base)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
          CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH, nullptr));
      if (FHandle.Valid()) return;
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ThrowError(error);
    }
    ThrowError(ERROR_FILE_EXISTS);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  ~TTempFile() {
    if (FHandle.Valid() && !FInPlace) {
      FILE_DISPOSITION_INFO dispose{TRUE};
      SetFileInformationByHandle(FHandle.Get(), FileDispositionInfo, &dispose, sizeof dispose);
    }
  }

  HANDLE Get() const { return FHandle.Get(); }

  // Gives the file `name` as its name, replacing what has that name; `name` is in the file's
  // own folder.
  void RenameTo(const TGameName& name) {
    // A full path, in the system's own form: Wine takes a bare name for one of the current
    // folder rather than of the file's.
    const std::wstring path = NtPath(name.Path());
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    path.copy(rename->FileName, path.size());
    if (!SetFileInformationByHandle(FHandle.Get(), FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
      ThrowLastError();
    }
    FInPlace = true;
  }

  void Close() {
    if (!FHandle.Close()) throw TNotFlushed{GetLastError()};
  }

 private:
  TUniqueHandle FHandle;
  bool FInPlace = false;
};

void CopyContents(HANDLE from, HANDLE to) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      ThrowLastError();
    }
    if (read == 0) return;
    DWORD written = 0;
    if (!WriteFile(to, buffer.data(), read, &written, nullptr)) ThrowLastError();
    if (written != read) ThrowError(ERROR_DISK_FULL);
  }
}

// Where the copy goes: a name in the folder it is made in, and what it replaces there.
struct TDestination {
  TGameName Name;
  bool Elsewhere = false;             // where a link the player made leads
  BY_HANDLE_FILE_INFORMATION File{};  // there, the file it leads to
};

// The regular file a link the player made leads to.
TDestination FollowedLink(const TGameName& game) {
  const TUniqueHandle target(CreateFileW(game.Path().c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
  if (!target.Valid()) {
    const DWORD error = GetLastError();
    ThrowError(error == ERROR_CANT_RESOLVE_FILENAME ? ERROR_FILE_NOT_FOUND : error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  DWORD attributes = 0;
  if (KindOf(target.Get(), info, attributes) != TEntry::TKind::File) {
    throw ERefusedFile(ERROR_ACCESS_DENIED, NotAFileText(game.Shown()));
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) ThrowError(ERROR_ACCESS_DENIED);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(
        target.Get(), path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0) ThrowLastError();
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  return {TGameName(std::move(path)), true, info};
}

// The name's entry, just before the copy takes its place: still something a copy may replace.
void CheckStillReplaceable(const TDestination& destination, const TGameName& game) {
  const TEntry now = Inspect(destination.Name);
  if (now.Kind == TEntry::TKind::Folder || now.Kind == TEntry::TKind::Device) {
    throw ERefusedFile(ERROR_ACCESS_DENIED, NotAFileText(game.Shown()));
  }
  // The file a link led to, which only the player's link made a destination.
  if (destination.Elsewhere &&
      (now.Kind != TEntry::TKind::File || !SameObject(now.Info, destination.File))) {
    ThrowError(ERROR_SHARING_VIOLATION);
  }
}

bool SameFolder(const TGameName& a, const TGameName& b) {
  const TUniqueHandle first = a.OpenFolder(), second = b.OpenFolder();
  BY_HANDLE_FILE_INFORMATION one, other;
  return first.Valid() && second.Valid() && GetFileInformationByHandle(first.Get(), &one) &&
         GetFileInformationByHandle(second.Get(), &other) && SameObject(one, other);
}

void Copy(const std::string& existing, const std::string& newName, TDestinationLink link) {
  const TGameName source(existing);
  // Shared for writing too: the Patch command holds the source open for writing meanwhile.
  const TUniqueHandle from = OpenRegular(source, GENERIC_READ, ShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
  BY_HANDLE_FILE_INFORMATION sourceInfo;
  if (!GetFileInformationByHandle(from.Get(), &sourceInfo)) ThrowLastError();

  // The game's folder: the only one swept, and where the copy goes unless a link the player
  // made leads elsewhere.
  const TGameName game(newName);
  TEntry entry = Inspect(game);
  TDestination destination{game};
  TUniqueHandle heldLink;
  bool removeLinkFirst = false;
  switch (entry.Kind) {
    case TEntry::TKind::Missing: break;
    case TEntry::TKind::Folder:
    case TEntry::TKind::Device: throw ERefusedFile(ERROR_ACCESS_DENIED, NotAFileText(game.Shown()));
    case TEntry::TKind::File:
      // Renaming would ignore the read-only attribute; refuse as an in-place copy would be.
      if (entry.Attributes & FILE_ATTRIBUTE_READONLY) ThrowError(ERROR_ACCESS_DENIED);
      break;
    case TEntry::TKind::Link:
      if (link == TDestinationLink::FollowTrusted) {
        heldLink = HoldTrustedLink(game, entry);
        destination = FollowedLink(game);
      } else {
        // Replaced itself, never written through: what it leads to stays as it was. No rename
        // replaces a folder, and a link to one counts as one.
        removeLinkFirst = (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      }
      break;
  }

  // Leftovers of copies to either name, in the game's folder only: a killed restore leaves its
  // hidden copy of the game, a killed patch its hidden backup, and each command cleans up after
  // both.
  RemoveLeftovers(game, game.Base());
  if (SameFolder(source, game)) RemoveLeftovers(game, source.Base());

  TTempFile temp(destination.Name, destination.Name.Base());
  CopyContents(from.Get(), temp.Get());
  // The copy keeps its source's time stamp, as a copy made in Explorer would, and loses the
  // hidden attribute that went with its temporary name.
  FILE_BASIC_INFO basic{};
  basic.LastWriteTime.LowPart = sourceInfo.ftLastWriteTime.dwLowDateTime;
  basic.LastWriteTime.HighPart = static_cast<LONG>(sourceInfo.ftLastWriteTime.dwHighDateTime);
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(temp.Get(), FileBasicInfo, &basic, sizeof basic) ||
      !FlushFileBuffers(temp.Get())) {
    ThrowLastError();
  }

  if (removeLinkFirst) {
    // The link that was judged, through its own entry.
    const TUniqueHandle link(ReOpenFile(entry.Handle.Get(), DELETE, ShareAll,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!link.Valid() ||
        !SetFileInformationByHandle(link.Get(), FileDispositionInfo, &dispose, sizeof dispose)) {
      ThrowLastError();
    }
  }
  // No file is replaced while anyone, this routine included, holds it open.
  entry.Handle = TUniqueHandle();
  if (!removeLinkFirst) CheckStillReplaceable(destination, game);
  temp.RenameTo(destination.Name);
  // From here the complete copy is in place.
  temp.Close();
}

}  // namespace

TCopyResult ReplaceWithCopy(const std::string& existing, const std::string& newName,
                            TDestinationLink link) {
  try {
    Copy(existing, newName, link);
    return {};
  } catch (const ERefusedFile& e) {
    TCopyResult refused{e.ErrorCode(), false, e.what()};
    refused.Refused = true;
    return refused;
  } catch (const EFileSystemError& e) {
    return {e.ErrorCode(), false, e.what()};
  } catch (const TNotFlushed& e) {
    const int code = static_cast<int>(e.Error);
    return {code, true, FileErrorText(code)};
  }
}
