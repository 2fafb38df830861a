#pragma once
// How the Windows file routines meet a name in the game's folder: the entry itself is opened
// first, without following a link (FILE_FLAG_OPEN_REPARSE_POINT) and for its attributes only,
// judged through that handle, and then used through the same handle or checked to be the same
// object, never by looking the name up again unchecked. Every routine goes through here, so the
// rules are kept in one place:
//   - a link (a symbolic link or junction) is followed only where nobody but the player can
//     have made it: it belongs to the caller, or to the Administrators group when the caller is
//     an administrator (Windows gives an elevated administrator's files to that group); and
//     only to a regular file;
//   - a folder, device or pipe is never opened for its data, written or replaced;
//   - a file with other names (hard links) is opened only in a folder nobody else may write (as
//     the folder's access list tells).

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FileRoutines.h"
#include "UniqueHandle.h"

[[noreturn]] void ThrowError(DWORD code);
[[noreturn]] void ThrowLastError();

// A name as given, split into its folder and its last part. Most names are bare: the current
// folder's, which is the game's.
class TGameName {
 public:
  // ERROR_INVALID_NAME for a name that names no file (not UTF-8, empty).
  explicit TGameName(const std::string& name);
  explicit TGameName(std::wstring path);  // a name the system gave

  const std::wstring& Path() const { return FPath; }
  const std::wstring& Base() const { return FBase; }
  // Another name of the same folder.
  std::wstring Beside(std::wstring_view base) const { return FFolder + std::wstring(base); }
  // "kvz.exe in C:\Games\KVZ", for messages.
  std::string Shown() const;
  // The folder, opened for its identity; nothing when it cannot be opened.
  TUniqueHandle OpenFolder() const;

 private:
  std::wstring FPath;
  std::wstring FFolder;  // "" or ending in a separator
  std::wstring FBase;
};

// What a name holds, as its entry shows it.
struct TEntry {
  enum class TKind {
    Missing,
    File,    // a regular file, or one the system keeps elsewhere (compressed, in the cloud)
    Folder,  // a folder that is no link
    Device,  // anything else that is no disk file: a device, a pipe
    Link,    // a symbolic link or junction, whatever it leads to
  };
  TKind Kind = TKind::Missing;
  TUniqueHandle Handle;  // the entry itself, open for its attributes only (not for Missing)
  BY_HANDLE_FILE_INFORMATION Info{};
  DWORD Attributes = 0;
};

// Fails (EFileSystemError) only where the system cannot tell what the name holds.
TEntry Inspect(const TGameName& name);

// A link nobody but the player can have made.
bool TrustedLink(const TEntry& link);

// Holds a link's own entry open, so that nobody can rename or remove it until what it leads to
// is open, after checking that nobody but the player can have made it; refuses it otherwise
// (ERefusedFile, code 5, a text naming it).
TUniqueHandle HoldTrustedLink(const TGameName& name, const TEntry& link);

// The kind of what an open handle holds, and its information.
TEntry::TKind KindOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info, DWORD& attributes);

// Same volume, same file.
bool SameObject(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

// Opens the regular file under the name for `access`, following a link only where TrustedLink
// says so. Refusals leave as EFileSystemError with code 5 (ERefusedFile, with a text naming it,
// for a link not followed); the system's own errors with their codes.
TUniqueHandle OpenRegular(const TGameName& name, DWORD access, DWORD share, DWORD flags);

// The hidden name a copy to `base` goes by until it is complete: "." + base + ".dornvex-" and
// six letters or digits, a shape no other program makes, so that a leftover is known for ours.
std::wstring TempName(std::wstring_view base);
bool IsTempName(std::wstring_view entry, std::wstring_view base);

// Removes the leftovers of interrupted copies to `base` from the name's folder: regular files
// under TempName's names only, never through a link. Best effort.
void RemoveLeftovers(const TGameName& folderOf, std::wstring_view base);

TCopyResult ReplaceWithCopy(const std::string& existing, const std::string& newName,
                            TDestinationLink link);
std::unique_ptr<TPatchLock> TakePatchLock(const std::string& name, std::chrono::milliseconds wait);
