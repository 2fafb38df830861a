#include "GameFolder.h"

#include <aclapi.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "WideText.h"

namespace {

using FolderRules::TEntryFacts;
using FolderRules::TMaker;
using FolderRules::TRefusal;
using FolderRules::TUse;
using FolderRules::TVerdict;
using TKind = TEntryFacts::TKind;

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
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME: return true;  // links in a loop lead nowhere
    default: return false;
  }
}

// The kind of what an open handle holds, and its information.
TKind Describe(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info, DWORD& attributes) {
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) ThrowLastError();
    return TKind::Special;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
      !GetFileInformationByHandle(handle, &info)) {
    ThrowLastError();
  }
  attributes = tag.FileAttributes;
  // Only name surrogates (symbolic links, junctions) lead elsewhere; other reparse points are the
  // file itself, kept by the system in its own way (compressed, deduplicated, in the cloud).
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    return TKind::Link;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TKind::Folder;
  // Wine gives a device no file ID and no names.
  if (info.nNumberOfLinks == 0 && info.nFileIndexHigh == 0 && info.nFileIndexLow == 0) {
    return TKind::Special;
  }
  return TKind::File;
}

// Under Wine: whether the name, whose entry `opened` is what Wine opened, is a Unix link. Wine
// names an open file by its Unix name with every link resolved (taken just after it opened the
// file); the name of a file that is no link is its folder's resolved name and its own. A second
// look must find the same file under the same resolved name, so that a link swapped for a file
// between Wine's open and its naming is caught. What cannot be told counts as a link, which the
// rules then do not follow.
bool IsWineLink(const TGameName& name, const std::string& own, HANDLE opened) {
  const TUniqueHandle folder = name.OpenFolder();
  if (!folder.Valid()) return true;
  const auto folderResolved = FinalPath(folder.Get());
  if (!folderResolved) return true;
  const auto unixFolder = UnixName(*folderResolved);
  if (!unixFolder) return true;
  const std::string expected = *unixFolder + (unixFolder->ends_with('/') ? "" : "/") + own;
  const auto endsWhereItStands = [&](HANDLE file) {
    const auto resolved = FinalPath(file);
    const auto unixResolved = resolved ? UnixName(*resolved) : std::nullopt;
    return unixResolved && *unixResolved == expected;
  };
  if (!endsWhereItStands(opened)) return true;
  const TUniqueHandle again(CreateFileW(name.Path().c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                        nullptr, OPEN_EXISTING, NoFollow, nullptr));
  BY_HANDLE_FILE_INFORMATION first, second;
  return !again.Valid() || !GetFileInformationByHandle(opened, &first) ||
         !GetFileInformationByHandle(again.Get(), &second) ||
         IdentityOf(first) != IdentityOf(second) || !endsWhereItStands(again.Get());
}

// The account Windows installs itself with, which owns much of Program Files.
bool IsTrustedInstaller(PSID sid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID installer = nullptr;
  if (!AllocateAndInitializeSid(&nt, 6, 80, 956008885, 3418522649, 1831038044, 1858556445,
                                2125514776, 0, 0, &installer)) {
    return false;
  }
  const bool same = EqualSid(sid, installer);
  // FreeSid gives the SID back only where it could not free it: memory lost, nothing more.
  static_cast<void>(FreeSid(installer));
  return same;
}

bool IsAdministrator(PSID sid) {
  return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(sid, WinLocalSystemSid) || IsTrustedInstaller(sid);
}

// Who made a link, by its owner; a link whose owner cannot be read was made by someone else.
// Wine keeps no owner of a Unix link (it shows that of what it leads to).
TMaker MakerOf(const TEntry& link) {
  if (link.WineLink) return TMaker::Other;
  const TUniqueHandle control(ReOpenFile(link.Handle.Get(), READ_CONTROL, ShareAll, NoFollow));
  if (!control.Valid()) return TMaker::Other;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(control.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return TMaker::Other;
  }
  const TLocalMemory<void> freeDescriptor(descriptor);
  if (!owner) return TMaker::Other;
  if (const auto caller = CallerSid();
      caller && EqualSid(owner, const_cast<BYTE*>(caller->data()))) {
    return TMaker::Caller;
  }
  return IsAdministrator(owner) ? TMaker::Administrator : TMaker::Other;
}

// Someone other than the caller, the folder's owner, the system and the administrators may add
// or remove the folder's entries (or give themselves the right to). Deny entries are not weighed,
// so this errs towards "others may".
bool OthersMayWrite(const TGameName& name) {
  const TUniqueHandle folder = name.OpenFolder(READ_CONTROL);
  PSID owner = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!folder.Valid() ||
      GetSecurityInfo(folder.Get(), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &acl,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  const TLocalMemory<void> freeDescriptor(descriptor);
  if (!acl) return true;  // no access list: everyone may do anything
  const auto caller = CallerSid();
  constexpr ACCESS_MASK Writes = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                 WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  for (DWORD index = 0; index < acl->AceCount; ++index) {
    void* ace = nullptr;
    if (!GetAce(acl, index, &ace)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
      continue;
    }
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (!(allowed->Mask & Writes)) continue;
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    const bool trusted = (caller && EqualSid(sid, const_cast<BYTE*>(caller->data()))) ||
                         (owner && EqualSid(sid, owner)) || IsAdministrator(sid);
    if (!trusted) return true;
  }
  return false;
}

// "\??\C:\x" and "\\?\C:\x" as a name CreateFileW takes; a relative target against the link's
// folder.
std::wstring TargetName(const TGameName& link, std::wstring target, bool relative) {
  if (relative) return link.Beside(target);
  if (target.starts_with(L"\\??\\")) target[1] = L'\\';
  return target;
}

// Where a Windows link (symbolic link or junction) leads, as it says; its own entry is `link`.
std::wstring LinkTarget(const TGameName& name, const TEntry& link) {
  const TUniqueHandle data(
      ReOpenFile(link.Handle.Get(), FILE_READ_ATTRIBUTES | FILE_READ_EA, ShareAll, NoFollow));
  if (!data.Valid()) ThrowLastError();
  std::vector<std::byte> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(data.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    ThrowLastError();
  }
  // The layout of REPARSE_DATA_BUFFER, which the SDK keeps to drivers.
  struct TReparseHeader {
    DWORD Tag;
    WORD DataLength;
    WORD Reserved;
    WORD SubstituteOffset;
    WORD SubstituteLength;
    WORD PrintOffset;
    WORD PrintLength;
  };
  if (got < sizeof(TReparseHeader)) ThrowError(ERROR_INVALID_REPARSE_DATA);
  const auto* header = reinterpret_cast<const TReparseHeader*>(buffer.data());
  std::size_t names = sizeof(TReparseHeader);
  bool relative = false;
  if (header->Tag == IO_REPARSE_TAG_SYMLINK) {
    ULONG flags = 0;
    std::memcpy(&flags, buffer.data() + names, sizeof flags);
    relative = (flags & 1) != 0;  // SYMLINK_FLAG_RELATIVE
    names += sizeof flags;
  } else if (header->Tag != IO_REPARSE_TAG_MOUNT_POINT) {
    ThrowError(ERROR_CANT_RESOLVE_FILENAME);  // a link of a kind nothing here knows
  }
  const std::size_t start = names + header->SubstituteOffset;
  if (start + header->SubstituteLength > got || header->SubstituteLength % sizeof(wchar_t)) {
    ThrowError(ERROR_INVALID_REPARSE_DATA);
  }
  std::wstring target(header->SubstituteLength / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer.data() + start, header->SubstituteLength);
  return TargetName(name, std::move(target), relative);
}

}  // namespace

void ThrowError(DWORD code) {
  throw EFileSystemError(static_cast<int>(code));
}

void ThrowLastError() {
  ThrowError(GetLastError());
}

TGameName::TGameName(const std::string& name)
    : TGameName([&] {
        auto wide = WideName(name);
        if (!wide || wide->empty()) ThrowError(ERROR_INVALID_NAME);
        return std::move(*wide);
      }()) {}

TGameName::TGameName(std::wstring path) : FPath(std::move(path)) {
  const std::size_t slash = FPath.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    FBase = FPath;
  } else {
    FFolder = FPath.substr(0, slash + 1);
    FBase = FPath.substr(slash + 1);
  }
}

std::string TGameName::Shown() const {
  auto folder = GrowingText([&](wchar_t* buffer, DWORD size) {
                  return FFolder.empty() ? GetCurrentDirectoryW(size, buffer)
                                         : GetFullPathNameW(FFolder.c_str(), size, buffer, nullptr);
                }).value_or(FFolder.empty() ? L"." : FFolder);
  // "C:\Games\KVZ", but "C:\" for a drive's root.
  if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return Utf8(FBase) + " in " + Utf8(folder);
}

TUniqueHandle TGameName::OpenFolder(DWORD access) const {
  return TUniqueHandle(CreateFileW(FFolder.empty() ? L"." : FFolder.c_str(), access, ShareAll,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

TFileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) ThrowLastError();
  return IdentityOf(info);
}

TEntry Inspect(const TGameName& name) {
  TEntry entry;
  entry.Handle = TUniqueHandle(CreateFileW(name.Path().c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                           nullptr, OPEN_EXISTING, NoFollow, nullptr));
  if (!entry.Handle.Valid()) {
    const DWORD error = GetLastError();
    if (IsAbsence(error)) return entry;
    // Something the system will not open even for its attributes (a socket, under Wine): there,
    // but nothing to read or write.
    if (const DWORD attributes = GetFileAttributesW(name.Path().c_str());
        attributes != INVALID_FILE_ATTRIBUTES) {
      entry.Attributes = attributes;
      entry.Facts.Kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TKind::Folder : TKind::Special;
      return entry;
    }
    ThrowError(error);
  }
  entry.Facts.Kind = Describe(entry.Handle.Get(), entry.Info, entry.Attributes);
  if (UnderWine()) {
    // Wine looks a name up ignoring case, where Linux's file system may keep it: what it found
    // is the name as given only if the Unix name ends so. Another spelling is another file
    // there ("KVZ.BAK" beside "kvz.exe"), and the name as given is missing.
    const auto unixEntry = UnixName(name.Path());
    if (!unixEntry) ThrowError(ERROR_INVALID_NAME);
    const std::size_t slash = unixEntry->find_last_of('/');
    const std::string own = slash == std::string::npos ? *unixEntry : unixEntry->substr(slash + 1);
    if (own != Utf8(name.Base())) {
      TEntry missing;
      missing.OtherSpelling = true;
      return missing;
    }
    if (entry.Facts.Kind != TKind::Link && IsWineLink(name, own, entry.Handle.Get())) {
      entry.LeadsTo = entry.Facts.Kind;
      entry.Facts.Kind = TKind::Link;
      entry.WineLink = true;
    }
  }
  if (entry.Facts.Kind == TKind::File) {
    entry.Facts.Names = entry.Info.nNumberOfLinks;
    // Asked only where it matters: a file of one name is the same whoever may change the folder.
    entry.Facts.SharedFolder = entry.Facts.Names > 1 && OthersMayWrite(name);
  }
  return entry;
}

void Refuse(TRefusal why, const TGameName& name) {
  throw ERefusedFile(ERROR_ACCESS_DENIED, FolderRules::RefusalText(why, name.Shown()));
}

bool TrustedLink(const TEntry& link) {
  // Whether the link's maker may write the end is not worked out on Windows: an administrator
  // follows only the links of the caller and of the administrators.
  return FolderRules::TrustLink(MakerOf(link), CallerIsAdministrator(), false);
}

TResolved Resolve(const TGameName& name, TUse use) {
  TResolved resolved{TVerdict::Missing, name, Inspect(name), {}};
  for (int hops = 0;; ++hops) {
    const FolderRules::TDecision decision = FolderRules::Decide(resolved.Entry.Facts, use);
    switch (decision.Verdict) {
      case TVerdict::Use:
      case TVerdict::Missing:
      case TVerdict::ReplaceItself: resolved.Verdict = decision.Verdict; return resolved;
      case TVerdict::Refuse:
        if (decision.Why == TRefusal::NotAFile && (use == TUse::Read || use == TUse::Write)) {
          ThrowError(ERROR_ACCESS_DENIED);
        }
        Refuse(decision.Why, name);
      case TVerdict::Follow: break;
    }
    if (hops == FolderRules::MaxHops) ThrowError(ERROR_CANT_RESOLVE_FILENAME);
    if (!TrustedLink(resolved.Entry)) Refuse(TRefusal::UntrustedLink, name);
    // Held without delete sharing, and with access to its data, which is what makes the system
    // hold others to the sharing asked for.
    TUniqueHandle held(ReOpenFile(resolved.Entry.Handle.Get(),
                                  READ_CONTROL | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, NoFollow));
    if (!held.Valid()) ThrowLastError();
    TGameName next(LinkTarget(resolved.Name, resolved.Entry));
    resolved.HeldLinks.push_back(std::move(held));
    resolved.Entry = Inspect(next);
    resolved.Name = std::move(next);
  }
}

TOpened OpenRegular(const TGameName& name, TUse use, DWORD access, DWORD share, DWORD flags) {
  TResolved resolved = Resolve(name, use);
  if (resolved.Verdict == TVerdict::Missing) ThrowError(ERROR_FILE_NOT_FOUND);
  if (resolved.Entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A file the system keeps in its own way is read and written through the system's filter,
    // which an entry opened as itself bypasses: opened by its name, and checked to be the same.
    TUniqueHandle file(CreateFileW(resolved.Name.Path().c_str(), access, share, nullptr,
                                   OPEN_EXISTING, flags, nullptr));
    if (!file.Valid()) ThrowLastError();
    if (IdentityOf(file.Get()) != IdentityOf(resolved.Entry.Info)) {
      ThrowError(ERROR_SHARING_VIOLATION);
    }
    return {std::move(file), std::move(resolved.Name)};
  }
  // The very file that was judged, opened again for its data.
  TUniqueHandle file(ReOpenFile(resolved.Entry.Handle.Get(), access, share, flags));
  if (!file.Valid()) ThrowLastError();
  return {std::move(file), std::move(resolved.Name)};
}
