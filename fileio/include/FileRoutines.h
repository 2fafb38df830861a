#pragma once
// The file operations the patcher needs, with the error codes of the platform the game runs on.
// The patcher talks only to this contract; the build links one implementation per platform
// (posix/ or win32/, as DORNVEX_FILE_BACKEND says). Tests wrap the real implementation to inject
// faults no real file system can be made to produce on demand, such as a write that fails
// between two bytes.
//
// What Dornvex touches: it creates, replaces and deletes only kvz.exe, kvz.bak and its own
// temporary files, in the game's folder, and writes nothing anywhere else, whatever links,
// devices, modes, groups, ACLs, locks or other users' files it finds there, and whoever runs it.
// The rules below are decided once, in fileio/FolderRules.cpp, from facts each platform gathers
// through the entry it met without following it:
//   - Names are met through the folder's handle, one component at a time, each checked and used
//     as one object. Each file is opened once: what was checked is what is read, compared,
//     copied and written, through that handle.
//   - A link is followed only if the caller made it, or the system's administrator did (root,
//     or on Windows the Administrators, SYSTEM or TrustedInstaller), and every link of a chain
//     is judged so, one hop at a time. Run by the administrator (sudo included), a link made by
//     someone else is followed only to a file that its maker may write too: the administrator's
//     rights reach no further through a user's link than that user's own. A link is followed
//     only to a regular file; any other link is refused with an error naming it, nothing
//     changed. A link under a name that a copy replaces as a whole (the backup) is replaced
//     itself, never written through.
//   - A file with other names (hard links) is opened only in a folder nobody else may change.
//   - A folder, device, FIFO or socket is never opened, written, truncated or replaced; a file
//     or folder that is immutable or append-only is refused before anything is made.
//   - A copy is readable by nobody who could not read its source: it keeps the source's owner
//     where the caller may give it (else it is the caller's), the source's group or no group
//     permissions, the source's ACL or no permissions for anyone but its owner, and never
//     set-user-ID, set-group-ID or sticky bits. A copy that takes the place of the game's file
//     (a restore) keeps instead what its owner set on it, where that owner stays its owner.
//   - Where the file system ignores case (the given spelling and another reach one file), a
//     name is used as the folder lists it; elsewhere only as given.
//   - Dornvex's own temporary names are "." + name + ".dornvex-" and six letters or digits, in
//     the folder that holds the file being replaced; leftovers of killed copies are removed
//     there only, as regular files only, without following links.
//   - The patch lock belongs to the game's file itself, not to a name of it or a file beside
//     it: two folders that reach one game take turns, and a lock that no live instance holds
//     stops nobody.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Folders.h"

// The game platform's error codes that the routines and their callers name.
namespace FileErrorCode {
inline constexpr int NotFound = 2;
inline constexpr int BadName = 3;
inline constexpr int AccessDenied = 5;
inline constexpr int InUse = 32;  // a sharing violation: another program has it, or it changed
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;  // also a short write
}  // namespace FileErrorCode

// A failed file operation. ErrorCode is the game platform's code (2 file not found, 5 access
// denied, 101 disk full, ...) whatever the host reported, so the user sees the same texts on
// every platform.
class EFileSystemError : public std::runtime_error {
 public:
  explicit EFileSystemError(int code);                  // the standard text for code
  EFileSystemError(int code, const std::string& text);  // a text of the caller's
  int ErrorCode() const noexcept { return FCode; }

 private:
  int FCode;
};

// A name the routines will not touch as they were asked to: a link that someone else may have
// placed, a file with other names in a shared folder, a device where a file should be, an
// immutable file. Nothing was changed; the text names the file and says what to do.
class ERefusedFile : public EFileSystemError {
 public:
  using EFileSystemError::EFileSystemError;
};

// A copy that is complete and in place under its new name, but whose folder entry the system
// could not make sure survives a power loss.
class ENotOnDisk : public EFileSystemError {
 public:
  using EFileSystemError::EFileSystemError;
};

// "File not found" for 2, ..., "I/O error <code>" for codes without a text of their own. Where
// the code was translated from the host's own (errno on POSIX), hostReason names that ("no space
// left on device") and stands beside a code that has no text of its own:
// "I/O error 112 (no space left on device)".
std::string FileErrorText(int code, std::string_view hostReason = {});

// What CopyTo does with a link under the new name.
enum class TDestinationLink {
  Replace,        // the copy takes the link's place; what it led to stays as it was (kvz.bak)
  FollowTrusted,  // a link the rules trust is followed and its file replaced; others refused
};

// An open file of one-byte records. Closing is explicit so its failure can be reported; a file
// still open when destroyed (an error is on its way out) is closed quietly.
class TFile {
 public:
  virtual ~TFile() = default;
  virtual std::uint64_t Size() const = 0;                 // from the open file, not the name
  virtual void Seek(std::uint64_t offset) = 0;            // absolute, from the start
  virtual std::size_t WriteByte(std::uint8_t value) = 0;  // bytes stored: 1, or 0 if short
  // Reads from the position on and returns how many bytes it read: `size`, or fewer only at the
  // end of the file.
  virtual std::size_t Read(std::uint8_t* into, std::size_t size) = 0;
  virtual void Flush() = 0;  // data on disk before returning
  virtual void Close() = 0;
  // What the open file is (device and inode; volume and file ID).
  virtual TFileIdentity Identity() const = 0;

  // Copies the whole of this file, from its start whatever the position, over newName (a name
  // in the game's folder, as the routines take names), replacing it by rename with a complete
  // copy that is already on disk: an interrupted copy, even a killed process, leaves the
  // previous newName as it was. A link under newName is handled as `link` says. `replacing`,
  // when given, is the open file that newName must still lead to; otherwise the copy fails with
  // code 32 (in use: changed meanwhile) and nothing is changed. A newName without write
  // permission is refused with code 5, one that is not a file with ERefusedFile. Copies to
  // either name may not run at once: callers hold the patch lock around it. A copy in place
  // whose folder entry may not be on disk leaves as ENotOnDisk. Where the system replaces no
  // file held open (Windows), `replacing` is closed just before the rename and from then on
  // holds the copy, with the patch lock if it held it; after a failed rename it is closed.
  virtual void CopyTo(const std::string& newName, TDestinationLink link,
                      const TFile* replacing = nullptr) = 0;
};

// What Examine found under a name.
struct TFileInfo {
  enum class TKind {
    Missing,
    NotAFile,  // a folder, FIFO, socket or device has the name: FileExists says false
    File,
  };
  // A link under the name: followed, or refused as one that someone else may have put there
  // (its Kind and Size are then what it leads to, but nothing is opened through it).
  enum class TLink { None, Followed, Refused };
  TKind Kind = TKind::Missing;
  std::uint64_t Size = 0;  // of a File
  bool ReadOnly = false;   // a File without write permission, whoever is asking
  TLink Link = TLink::None;
  // Of a File that this user may not write though it has write permission, or beside which it
  // may not make a file (the backup): why, as a phrase naming the file or folder, such as "kvz.exe
  // in /games belongs to bob, and you may not write it". Empty where nothing stands in the way
  // that can be told without trying.
  std::string NotWritableWhy = {};
};

// The game's file opened for patching, with its patch lock; or, when another instance kept the
// lock for all of the wait, no file and who holds it.
struct TPatchTarget {
  std::unique_ptr<TFile> File;
  std::string Holder;  // without File: "process 1234 of user bob", or empty where not known
};

// Names: each routine takes a name as the game's own platform treats it ("kvz.exe", or
// "dir/kvz.exe"). Links are followed as the rules above say.
class TFileRoutines {
 public:
  virtual ~TFileRoutines() = default;

  // True only for a regular file (or a link to one): a folder, FIFO, socket or device of that
  // name counts as missing, and so does a name that leads nowhere. Fails (EFileSystemError)
  // only when the system cannot tell whether the name is there: an I/O error, no permission to
  // look into the folder.
  virtual bool FileExists(const std::string& name) const = 0;

  // FileExists with what the file is like; fails as it does. Nothing is opened.
  virtual TFileInfo Examine(const std::string& name) const = 0;

  // Opens an existing file for reading and writing, shared for both, without creating or
  // truncating it. A file without write permission is refused with code 5, even for a
  // privileged user, as the game platform's read-only attribute is.
  virtual std::unique_ptr<TFile> OpenExistingShared(const std::string& name) = 0;

  // OpenExistingShared, then the file's patch lock: waits up to `wait` until no other instance
  // of this program holds it, then holds it until the file is closed. Every command that writes
  // the game or its backup takes it first, so two instances take turns instead of mixing their
  // bytes, backups and restores; one that waited checks that the name still leads to the file
  // it locked (a restore may have put a copy in its place) and opens that anew if not. Only
  // instances of this program take it: other programs may read and write the file as before,
  // and only a user who may write the game can hold it. Where the system keeps no locks, the
  // file is returned unlocked.
  virtual TPatchTarget OpenForPatching(const std::string& name, std::chrono::milliseconds wait) = 0;

  // Opens an existing file for reading only, shared with readers and writers; a folder or other
  // non-file is refused with code 5. Writing to it fails.
  virtual std::unique_ptr<TFile> OpenForReading(const std::string& name) = 0;
};

// The implementation the build chose for this platform.
TFileRoutines& PlatformFileRoutines();
