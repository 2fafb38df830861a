#pragma once
// How the Windows file routines meet a name in the game's folder: the entry itself is opened
// first, without following a link (FILE_FLAG_OPEN_REPARSE_POINT) and for its attributes only;
// the facts FolderRules asks for are gathered through that handle, and what the rules decide is
// done through the same handle, never by looking the name up again unchecked.
//
// Wine shows a Unix link as what it leads to and opens that whatever it is asked: there, the
// name Wine gives the opened file (every link resolved) is set against the folder's, and a name
// that did not end where it stands is a link. Its maker cannot be learnt through Wine, so the
// rules never trust it; and nothing is ever removed through it, as Wine would remove what it
// leads to.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileRoutines.h"
#include "FolderRules.h"
#include "Win32Helpers.h"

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
  // The folder, opened for `access` (its identity, its access list).
  TUniqueHandle OpenFolder(DWORD access = FILE_READ_ATTRIBUTES) const;

 private:
  std::wstring FPath;
  std::wstring FFolder;  // "" or ending in a separator
  std::wstring FBase;
};

// What a name holds, as its entry shows it.
struct TEntry {
  FolderRules::TEntryFacts Facts;
  // The entry itself, open for its attributes only (not for Missing); for a link Wine followed,
  // what the link leads to, as Wine opens nothing else.
  TUniqueHandle Handle;
  BY_HANDLE_FILE_INFORMATION Info{};  // of what Handle holds
  DWORD Attributes = 0;
  bool WineLink = false;  // a Unix link: nothing is removed or replaced through Handle
  FolderRules::TEntryFacts::TKind LeadsTo = FolderRules::TEntryFacts::TKind::Missing;  // Wine's
  // Missing as given, where Wine found the name spelt otherwise on a file system that keeps
  // case: a file Wine would replace in the name's place.
  bool OtherSpelling = false;
};

// Fails (EFileSystemError) only where the system cannot tell what the name holds.
TEntry Inspect(const TGameName& name);

// What a name leads to, each link of the way judged by the rules and held open until the caller
// is done (so nobody can rename or remove it meanwhile).
struct TResolved {
  FolderRules::TVerdict Verdict = FolderRules::TVerdict::Missing;  // Use, ReplaceItself, Missing
  TGameName Name;  // where the entry is: the name given, or where its trusted links lead
  TEntry Entry;
  std::vector<TUniqueHandle> HeldLinks;
};

// Follows the name as `use` is allowed to. Refusals leave as ERefusedFile (code 5, the rules'
// text naming the name), except a folder or device where a file is to be opened, which is plain
// code 5; the system's own errors with their codes.
TResolved Resolve(const TGameName& name, FolderRules::TUse use);

// Whether the rules trust a link (its first hop, for Examine).
bool TrustedLink(const TEntry& link);

// The regular file under the name, opened for `access` as Resolve allows for `use`, and where it
// is (through trusted links).
struct TOpened {
  TUniqueHandle Handle;
  TGameName Name;
};
TOpened OpenRegular(const TGameName& name, FolderRules::TUse use, DWORD access, DWORD share,
                    DWORD flags);

TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);
TFileIdentity IdentityOf(HANDLE handle);

// The refusal of `why` for the name, with the rules' text.
[[noreturn]] void Refuse(FolderRules::TRefusal why, const TGameName& name);

// Where the patch lock lies in the game's file: one byte far beyond the end of any real file, so
// that nobody reading or writing the file meets it.
inline constexpr ULONGLONG LockOffset = ULONGLONG{1} << 62;
// Takes the lock on an open file without waiting: false where another handle holds it.
bool TryLock(HANDLE file);

// An open file of the game's folder.
class TWin32File final : public TFile {
 public:
  TWin32File(TOpened opened, bool locked)
      : FHandle(std::move(opened.Handle)), FName(std::move(opened.Name)), FLocked(locked) {}
  TWin32File(const TWin32File&) = delete;
  TWin32File& operator=(const TWin32File&) = delete;

  std::uint64_t Size() const override;
  void Seek(std::uint64_t offset) override;
  std::size_t WriteByte(std::uint8_t value) override;
  std::size_t Read(std::uint8_t* into, std::size_t size) override;
  void Flush() override;
  void Close() override;
  TFileIdentity Identity() const override;
  void CopyTo(const std::string& newName, TDestinationLink link, const TFile* replacing) override;

  HANDLE Get() const { return FHandle.Get(); }
  bool Locked() const { return FLocked; }
  // Windows (and Wine) replace no file that anyone holds open: a copy taking the place of this
  // file closes it just before, and this then holds the copy, with the lock where this held it.
  void HandOver(TUniqueHandle copy) const { FHandle = std::move(copy); }
  void LetGo() const { static_cast<void>(FHandle.Close()); }

 private:
  mutable TUniqueHandle FHandle;
  TGameName FName;  // where it was opened, for the leftovers of copies to its name
  bool FLocked;
};
