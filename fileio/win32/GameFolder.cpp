#include "GameFolder.h"

#include <aclapi.h>

#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "FileTexts.h"
#include "WideText.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD NoFollow = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr std::wstring_view TempMark = L".dornvex-";
constexpr std::size_t TempSuffixLength = 6;
constexpr wchar_t TempLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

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

// KindOf without throwing: false where the handle would not tell.
bool Describe(HANDLE handle, TEntry::TKind& kind, BY_HANDLE_FILE_INFORMATION& info,
              DWORD& attributes) {
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
    kind = TEntry::TKind::Device;
    return true;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
      !GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  attributes = tag.FileAttributes;
  // Only name surrogates (symbolic links, junctions) lead elsewhere; other reparse points are the
  // file itself, kept by the system in its own way (compressed, deduplicated, in the cloud).
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    kind = TEntry::TKind::Link;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = TEntry::TKind::Folder;
  } else {
    kind = TEntry::TKind::File;
  }
  return true;
}

struct TLocalFree {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The account Windows installs itself with, which owns much of Program Files.
bool IsTrustedInstaller(PSID sid) {
  static const DWORD rids[] = {80, 956008885, 3418522649, 1831038044, 1858556445, 2125514776};
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID installer = nullptr;
  if (!AllocateAndInitializeSid(&nt, 6, rids[0], rids[1], rids[2], rids[3], rids[4], rids[5], 0, 0,
                                &installer)) {
    return false;
  }
  const bool same = EqualSid(sid, installer);
  FreeSid(installer);
  return same;
}

// The user this process runs as.
std::optional<std::vector<BYTE>> CallerSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  const TUniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) {
    return std::nullopt;
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  std::vector<BYTE> copy(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return std::nullopt;
  return copy;
}

// Opens what the name leads to, through links, and checks that it is the object `judged`
// describes: the name was looked up once to judge and once to open, and only the same object
// may be used.
TUniqueHandle OpenSameObject(const TGameName& name, const BY_HANDLE_FILE_INFORMATION& judged,
                             DWORD access, DWORD share, DWORD flags) {
  TUniqueHandle file(
      CreateFileW(name.Path().c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file.Valid()) ThrowLastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.Get(), &info)) ThrowLastError();
  // Replaced between the look and the open: not the file that was judged.
  if (!SameObject(info, judged)) ThrowError(ERROR_SHARING_VIOLATION);
  return file;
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
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        FFolder.empty() ? GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data())
                        : GetFullPathNameW(FFolder.c_str(), static_cast<DWORD>(folder.size()),
                                           folder.data(), nullptr);
    if (length == 0) {
      folder = FFolder.empty() ? L"." : FFolder;
      break;
    }
    if (length < folder.size()) {
      folder.resize(length);
      break;
    }
    folder.resize(length + 1);
  }
  // "C:\Games\KVZ", but "C:\" for a drive's root.
  if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return Utf8(FBase) + " in " + Utf8(folder);
}

TUniqueHandle TGameName::OpenFolder() const {
  return TUniqueHandle(CreateFileW(FFolder.empty() ? L"." : FFolder.c_str(), FILE_READ_ATTRIBUTES,
                                   ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr));
}

TEntry::TKind KindOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info, DWORD& attributes) {
  TEntry::TKind kind = TEntry::TKind::Missing;
  if (!Describe(handle, kind, info, attributes)) ThrowLastError();
  return kind;
}

bool SameObject(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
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
      entry.Kind =
          (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TEntry::TKind::Folder : TEntry::TKind::Device;
      return entry;
    }
    ThrowError(error);
  }
  entry.Kind = KindOf(entry.Handle.Get(), entry.Info, entry.Attributes);
  return entry;
}

namespace {

// A link nobody but the player can have made: the caller's, or the Administrators group's for a
// caller in that group. `link` is open for READ_CONTROL.
bool OwnedByThePlayer(HANDLE link) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, TLocalFree> freeDescriptor(descriptor);
  if (!owner) return false;
  if (auto caller = CallerSid(); caller && EqualSid(owner, caller->data())) return true;
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  BOOL member = FALSE;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
         EqualSid(owner, administrators) &&
         CheckTokenMembership(nullptr, administrators, &member) && member;
}

// Someone other than the caller, the folder's owner, the system and the administrators may add
// or remove the folder's entries (or give themselves the right to): one more name of a file of
// the player's could have been put there by another user. Deny entries are not weighed, so
// this errs towards "others may".
bool OthersMayWrite(const TGameName& name) {
  const TUniqueHandle folder(CreateFileW(name.Beside(L".").c_str(), READ_CONTROL, ShareAll, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  PSID owner = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!folder.Valid() ||
      GetSecurityInfo(folder.Get(), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &acl,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  const std::unique_ptr<void, TLocalFree> freeDescriptor(descriptor);
  if (!acl) return true;  // no access list: everyone may do anything
  auto caller = CallerSid();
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
    const bool trusted =
        (caller && EqualSid(sid, caller->data())) || (owner && EqualSid(sid, owner)) ||
        IsWellKnownSid(sid, WinLocalSystemSid) ||
        IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsTrustedInstaller(sid);
    if (!trusted) return true;
  }
  return false;
}

}  // namespace

bool TrustedLink(const TEntry& link) {
  const TUniqueHandle control(ReOpenFile(link.Handle.Get(), READ_CONTROL,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         NoFollow));
  return control.Valid() && OwnedByThePlayer(control.Get());
}

TUniqueHandle HoldTrustedLink(const TGameName& name, const TEntry& link) {
  // Without delete sharing, and with access to its data, which is what makes the system hold
  // others to the sharing asked for.
  TUniqueHandle held(ReOpenFile(link.Handle.Get(),
                                READ_CONTROL | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, NoFollow));
  if (!held.Valid() || !OwnedByThePlayer(held.Get())) {
    throw ERefusedFile(ERROR_ACCESS_DENIED, LinkRefusalText(name.Shown()));
  }
  return held;
}

TUniqueHandle OpenRegular(const TGameName& name, DWORD access, DWORD share, DWORD flags) {
  const TEntry entry = Inspect(name);
  switch (entry.Kind) {
    case TEntry::TKind::Missing: ThrowError(ERROR_FILE_NOT_FOUND);
    case TEntry::TKind::Folder:
    case TEntry::TKind::Device: ThrowError(ERROR_ACCESS_DENIED);
    case TEntry::TKind::File:
      // Another name of a file of the player's, made by someone else in a shared folder, would
      // lead reads and writes to that file.
      if (entry.Info.nNumberOfLinks > 1 && OthersMayWrite(name)) {
        throw ERefusedFile(ERROR_ACCESS_DENIED,
                           HardLinkRefusalText(name.Shown(),
                                               "Delete it and copy the game's file in its place "
                                               "to patch it"));
      }
      break;
    case TEntry::TKind::Link: {
      const TUniqueHandle held = HoldTrustedLink(name, entry);
      // What it leads to, judged for its attributes first: opening a device or a pipe for its
      // data may already do something.
      const TUniqueHandle target(CreateFileW(name.Path().c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                             nullptr));
      if (!target.Valid()) {
        const DWORD error = GetLastError();
        ThrowError(IsAbsence(error) ? ERROR_FILE_NOT_FOUND : error);
      }
      BY_HANDLE_FILE_INFORMATION info;
      DWORD attributes = 0;
      if (KindOf(target.Get(), info, attributes) != TEntry::TKind::File) {
        ThrowError(ERROR_ACCESS_DENIED);
      }
      return OpenSameObject(name, info, access, share, flags);
    }
  }
  if (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A file the system keeps in its own way is read and written through the system's filter,
    // which an entry opened as itself bypasses.
    return OpenSameObject(name, entry.Info, access, share, flags);
  }
  // The very file that was judged, opened again for its data.
  TUniqueHandle file(ReOpenFile(entry.Handle.Get(), access, share, flags));
  if (!file.Valid()) ThrowLastError();
  return file;
}

std::wstring TempName(std::wstring_view base) {
  // Unique, not secret: a name that is taken is simply passed over (CREATE_NEW).
  static ULONGLONG state = [] {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<ULONGLONG>(counter.QuadPart) ^ (ULONGLONG{GetCurrentProcessId()} << 32) ^
           GetTickCount64();
  }();
  state += 0x9E3779B97F4A7C15ull;  // splitmix64
  ULONGLONG bits = state;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
  bits ^= bits >> 31;
  std::wstring name = L"." + std::wstring(base) + std::wstring(TempMark);
  constexpr ULONGLONG letters = std::size(TempLetters) - 1;
  for (std::size_t i = 0; i < TempSuffixLength; ++i, bits /= letters) {
    name += TempLetters[bits % letters];
  }
  return name;
}

bool IsTempName(std::wstring_view entry, std::wstring_view base) {
  const std::wstring prefix = L"." + std::wstring(base) + std::wstring(TempMark);
  // The name's case is not part of it, as the file system ignores it: a copy to "KVZ.BAK" made
  // a leftover of "kvz.bak".
  return entry.size() == prefix.size() + TempSuffixLength &&
         CompareStringOrdinal(entry.data(), static_cast<int>(prefix.size()), prefix.data(),
                              static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL &&
         entry.find_first_not_of(TempLetters, prefix.size()) == std::wstring_view::npos;
}

void RemoveLeftovers(const TGameName& folderOf, std::wstring_view base) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern =
      folderOf.Beside(L"." + std::wstring(base) + std::wstring(TempMark) + L"*");
  const TFindHandle search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, 0));
  if (!search.Valid()) return;
  do {
    if (!IsTempName(found.cFileName, base) ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    // The entry itself, judged again through the handle that removes it.
    const TUniqueHandle file(CreateFileW(folderOf.Beside(found.cFileName).c_str(),
                                         DELETE | FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                         OPEN_EXISTING, NoFollow, nullptr));
    TEntry::TKind kind = TEntry::TKind::Missing;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD attributes = 0;
    if (!file.Valid() || !Describe(file.Get(), kind, info, attributes) ||
        kind != TEntry::TKind::File || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(file.Get(), FileDispositionInfo, &dispose, sizeof dispose);
  } while (FindNextFileW(search.Get(), &found));
}
