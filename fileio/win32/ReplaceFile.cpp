// TFile::CopyTo: a complete copy of the open file, flushed to disk, takes the destination's place
// by a rename of its own handle, in the destination's own folder.
#include <aclapi.h>
#include <windows.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "GameFolder.h"
#include "WideText.h"

namespace {

using FolderRules::TRefusal;
using FolderRules::TUse;
using FolderRules::TVerdict;
using TKind = FolderRules::TEntryFacts::TKind;

// "\??\C:\Games\KVZ\kvz.bak" for a name of the current folder, "C:\..." or "\\?\C:\...", and
// "\??\UNC\server\share\..." for "\\server\share\...".
std::wstring NtPath(const std::wstring& name) {
  const auto full = GrowingText([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(name.c_str(), size, buffer, nullptr);
  });
  if (!full) ThrowLastError();
  if (full->starts_with(L"\\\\?\\")) return L"\\??\\" + full->substr(4);
  if (full->starts_with(L"\\\\")) return L"\\??\\UNC\\" + full->substr(2);
  return L"\\??\\" + *full;
}

// Removes a leftover of a killed copy under `name`: a regular file only, through the handle
// that judged it (Wine's links, whose removal would remove what they lead to, never).
// Best effort: a leftover that stays only makes the copy take another name.
void RemoveLeftover(const TGameName& folder, const std::wstring& base) {
  const TGameName name(folder.Beside(Utf16(FolderRules::FixedTempName(Utf8(base)))));
  const TEntry entry = Inspect(name);
  if (entry.WineLink || !FolderRules::MayRemoveLeftover(entry.Facts.Kind)) return;
  const TUniqueHandle file(ReOpenFile(entry.Handle.Get(), DELETE, ShareAll, NoFollow));
  FILE_DISPOSITION_INFO dispose{TRUE};
  if (file.Valid()) {
    static_cast<void>(
        SetFileInformationByHandle(file.Get(), FileDispositionInfo, &dispose, sizeof dispose));
  }
}

bool SameFolder(const TGameName& a, const TGameName& b) {
  const TUniqueHandle first = a.OpenFolder(), second = b.OpenFolder();
  return first.Valid() && second.Valid() && IdentityOf(first.Get()) == IdentityOf(second.Get());
}

// The file a copy is made in, under a hidden temporary name beside the destination. Nobody else
// may open it (no sharing), so nobody can swap another file in under its name; it is renamed
// through its own handle, and removed through it unless the copy got as far as its final name. A
// kill skips the removal; the next copy to the same name finds the leftover under the name it
// tries first, and removes it.
class TTempFile {
 public:
  // `security`: what the copy is born with, so that it is never more readable than that.
  TTempFile(const TGameName& destination, SECURITY_ATTRIBUTES& security) : FSecurity(security) {
    const std::string base = Utf8(destination.Base());
    if (Create(destination, FolderRules::FixedTempName(base))) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Create(destination, FolderRules::RandomTempName(base))) return;
    }
    ThrowError(ERROR_FILE_EXISTS);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  ~TTempFile() {
    if (FHandle.Valid() && !FInPlace) {
      FILE_DISPOSITION_INFO dispose{TRUE};
      // Best effort on a way out that is already an error's.
      static_cast<void>(
          SetFileInformationByHandle(FHandle.Get(), FileDispositionInfo, &dispose, sizeof dispose));
    }
  }

  HANDLE Get() const { return FHandle.Get(); }

  // Gives the file `name` as its name, replacing what has that name; `name` is in the file's
  // own folder. `patient`: the file replaced was the caller's locked game, let go just before,
  // which another instance waiting for the lock opens for a moment now and then; no file held
  // open is replaced, so a refusal is tried again for a while.
  void RenameTo(const TGameName& name, bool patient) {
    // A full path, in the system's own form: Wine takes a bare name for one of the current
    // folder rather than of the file's.
    const std::wstring path = NtPath(name.Path());
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    path.copy(rename->FileName, path.size());
    for (int attempt = 0;; ++attempt) {
      if (SetFileInformationByHandle(FHandle.Get(), FileRenameInfo, rename,
                                     static_cast<DWORD>(buffer.size()))) {
        break;
      }
      const DWORD error = GetLastError();
      const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
      if (!patient || !held || attempt == 200) ThrowError(error);
      Sleep(5);
    }
    FInPlace = true;
  }

  // The copy's handle, once it is in place.
  TUniqueHandle Release() { return std::move(FHandle); }

 private:
  bool Create(const TGameName& destination, const std::string& name) {
    // Written through: the rename that puts the copy in place is on disk when it returns.
    FHandle = TUniqueHandle(CreateFileW(
        destination.Beside(Utf16(name)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
        &FSecurity, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (FHandle.Valid()) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
        error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
      ThrowError(error);
    }
    // Denied: a name someone else holds or made. The folder itself refusing new files shows as
    // the same error on every name, which the last attempt reports.
    if (error == ERROR_ACCESS_DENIED && FDenied++ >= 2) ThrowError(error);
    return false;
  }

  SECURITY_ATTRIBUTES& FSecurity;
  TUniqueHandle FHandle;
  bool FInPlace = false;
  int FDenied = 0;
};

// The whole file from its start, through the handle, by positioned reads; where the caller had
// got to is put back, as a positioned read moves it on a handle of this kind.
void CopyContents(HANDLE from, HANDLE to) {
  LARGE_INTEGER stood{};
  if (!SetFilePointerEx(from, LARGE_INTEGER{}, &stood, FILE_CURRENT)) ThrowLastError();
  std::vector<char> buffer(1 << 20);
  for (ULONGLONG at = 0;;) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD read = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, &position)) {
      if (GetLastError() != ERROR_HANDLE_EOF) ThrowLastError();
      read = 0;
    }
    if (read == 0) break;
    DWORD written = 0;
    if (!WriteFile(to, buffer.data(), read, &written, nullptr)) ThrowLastError();
    if (written != read) ThrowError(ERROR_DISK_FULL);
    at += read;
  }
  if (!SetFilePointerEx(from, stood, nullptr, FILE_BEGIN)) ThrowLastError();
}

// An open file's access list and whether its owner is the caller.
struct TSecurity {
  TLocalMemory<void> Descriptor;
  PACL Acl = nullptr;
  bool CallersOwn = false;
};
TSecurity SecurityOf(HANDLE file) {
  TSecurity security;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error =
      GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &security.Acl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) ThrowError(error);
  security.Descriptor.reset(descriptor);
  const auto caller = CallerSid();
  security.CallersOwn = owner && caller && EqualSid(owner, const_cast<BYTE*>(caller->data()));
  return security;
}

// The copy's access list, as the rules choose between the source's and that of the file it
// replaces; protected, so that the folder's inheritable entries give nobody more. Given when the
// copy is made: Wine maps a list given later to permission bits for another owner than the
// caller (a copy of a 0600 file came out 0775). The copy's owner is the caller (giving files
// away needs a privilege Dornvex does not ask for).
class TCopySecurity {
 public:
  TCopySecurity(HANDLE source, HANDLE replaced) : FFrom(SecurityOf(source)) {
    if (replaced != INVALID_HANDLE_VALUE) FKept = SecurityOf(replaced);
    // Owners as the rules see them: 0 the caller, 1 anyone else.
    const FolderRules::TOwnership sourceOwner{FFrom.CallersOwn ? 0u : 1u, 0, 0, true};
    const FolderRules::TOwnership keptOwner{FKept && FKept->CallersOwn ? 0u : 1u, 0, 0, true};
    const FolderRules::TCopyAttributes attributes = FolderRules::DecideCopyAttributes(
        sourceOwner, FKept ? &keptOwner : nullptr, {.User = 0, .MayGiveAway = false});
    const PACL acl =
        attributes.AclOf == FolderRules::TCopyAttributes::TAclOf::Kept ? FKept->Acl : FFrom.Acl;
    if (!InitializeSecurityDescriptor(&FDescriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&FDescriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&FDescriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      ThrowLastError();
    }
    FAttributes.nLength = sizeof FAttributes;
    FAttributes.lpSecurityDescriptor = &FDescriptor;
    FAttributes.bInheritHandle = FALSE;
  }
  TCopySecurity(const TCopySecurity&) = delete;
  TCopySecurity& operator=(const TCopySecurity&) = delete;

  SECURITY_ATTRIBUTES& Attributes() { return FAttributes; }

 private:
  TSecurity FFrom;
  std::optional<TSecurity> FKept;
  SECURITY_DESCRIPTOR FDescriptor{};
  SECURITY_ATTRIBUTES FAttributes{};
};

// Wine replaces a link by a rename only where it leads to a regular file or nowhere, and removes
// what a link leads to rather than the link: there, a link to anything else stays, refused.
bool WineCannotReplace(const TEntry& entry) {
  return entry.WineLink && entry.LeadsTo != TKind::File && entry.LeadsTo != TKind::Missing;
}

}  // namespace

void TWin32File::CopyTo(const std::string& newName, TDestinationLink link, const TFile* replacing) {
  const TGameName game(newName);
  const TUse use = link == TDestinationLink::Replace ? TUse::Replace : TUse::ReplaceThrough;
  TResolved destination = Resolve(game, use);
  TEntry& entry = destination.Entry;
  bool removeLinkFirst = false;
  switch (destination.Verdict) {
    case TVerdict::Use:
      // Renaming would ignore the read-only attribute; refuse as an in-place copy would be.
      if (entry.Attributes & FILE_ATTRIBUTE_READONLY) ThrowError(ERROR_ACCESS_DENIED);
      break;
    case TVerdict::ReplaceItself:
      if (WineCannotReplace(entry)) Refuse(TRefusal::NotAFile, game);
      // No rename replaces a folder, and a link to one counts as one: removed first, itself.
      removeLinkFirst = !entry.WineLink && (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY);
      break;
    case TVerdict::Missing:
      // A link of the player's that leads nowhere: nothing to restore into.
      if (!destination.HeldLinks.empty()) ThrowError(ERROR_FILE_NOT_FOUND);
      // Wine would put the copy in the place of the file of another spelling.
      if (entry.OtherSpelling) Refuse(TRefusal::OtherSpelling, game);
      break;
    default: break;
  }
  const auto* ours = dynamic_cast<const TWin32File*>(replacing);
  const auto stillReplacing = [&](const TEntry& now) {
    if (replacing &&
        (now.Facts.Kind != TKind::File || IdentityOf(now.Info) != replacing->Identity())) {
      ThrowError(ERROR_SHARING_VIOLATION);
    }
  };
  stillReplacing(entry);
  // Leftovers of copies to either name, in the game's folder only: a killed restore leaves its
  // hidden copy of the game, a killed patch its hidden backup, and each command cleans up after
  // both.
  RemoveLeftover(game, game.Base());
  if (SameFolder(FName, game)) RemoveLeftover(game, FName.Base());
  // The file that is replaced, whose access list a restore keeps.
  TUniqueHandle replaced;
  if (use == TUse::ReplaceThrough && destination.Verdict == TVerdict::Use) {
    replaced = TUniqueHandle(ReOpenFile(entry.Handle.Get(), READ_CONTROL, ShareAll, 0));
    if (!replaced.Valid()) ThrowLastError();
  }

  TCopySecurity security(FHandle.Get(), replaced.Valid() ? replaced.Get() : INVALID_HANDLE_VALUE);
  replaced = TUniqueHandle();
  TTempFile temp(destination.Name, security.Attributes());
  CopyContents(FHandle.Get(), temp.Get());
  // The copy keeps its source's time stamp, as a copy made in Explorer would, and loses the
  // hidden attribute that went with its temporary name.
  BY_HANDLE_FILE_INFORMATION source;
  if (!GetFileInformationByHandle(FHandle.Get(), &source)) ThrowLastError();
  FILE_BASIC_INFO basic{};
  basic.LastWriteTime.LowPart = source.ftLastWriteTime.dwLowDateTime;
  basic.LastWriteTime.HighPart = static_cast<LONG>(source.ftLastWriteTime.dwHighDateTime);
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(temp.Get(), FileBasicInfo, &basic, sizeof basic) ||
      !FlushFileBuffers(temp.Get())) {
    ThrowLastError();
  }

  // Right before the rename: the name still holds what was judged, and the file the caller
  // means to replace.
  {
    const TEntry now = Inspect(destination.Name);
    const bool sameKind = now.Facts.Kind == entry.Facts.Kind && now.WineLink == entry.WineLink;
    const bool sameFile =
        entry.Facts.Kind != TKind::File || IdentityOf(now.Info) == IdentityOf(entry.Info);
    if (!sameKind || !sameFile || now.OtherSpelling) ThrowError(ERROR_SHARING_VIOLATION);
    stillReplacing(now);
  }  // and let go: Wine replaces no file held open, not even by a handle for its attributes
  // The lock goes to the copy before the file that held it is let go.
  if (ours && ours->Locked() && !TryLock(temp.Get())) ThrowError(ERROR_LOCK_VIOLATION);

  if (removeLinkFirst) {
    // The link that was judged, through its own entry.
    const TUniqueHandle doomed(ReOpenFile(entry.Handle.Get(), DELETE, ShareAll, NoFollow));
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!doomed.Valid() ||
        !SetFileInformationByHandle(doomed.Get(), FileDispositionInfo, &dispose, sizeof dispose)) {
      ThrowLastError();
    }
  }
  // No file is replaced while anyone, this routine and the caller included, holds it open.
  entry.Handle = TUniqueHandle();
  if (ours) ours->LetGo();
  temp.RenameTo(destination.Name, ours && ours->Locked());
  // From here the complete copy is in place.
  TUniqueHandle copy = temp.Release();
  const bool flushed = FlushFileBuffers(copy.Get()) != 0;
  DWORD error = flushed ? NO_ERROR : GetLastError();
  if (ours) {
    ours->HandOver(std::move(copy));
  } else if (!copy.Close() && flushed) {
    error = GetLastError();
  }
  if (error != NO_ERROR) {
    throw ENotOnDisk(static_cast<int>(error), FileErrorText(static_cast<int>(error)));
  }
}
