#pragma once
// The few file operations the patcher needs, with the error codes of the platform the game runs
// on. The patcher talks only to this contract; the build links one implementation per platform
// (posix/ or win32/, as DORNVEX_FILE_BACKEND says). Tests wrap the real implementation to inject
// faults no real file system can be made to produce on demand, such as a write that fails
// between two bytes.
//
// What Dornvex touches: it creates, replaces and deletes only kvz.exe, kvz.bak and its own
// temporary files, in the game's folder, and writes nothing anywhere else, whatever links,
// devices, modes or other users' files it finds there. Every routine below keeps that:
//   - Names are met through the folder's handle, each checked and used as one object, never
//     resolved twice between a check and its use.
//   - A link is followed only where nobody but the player could have placed it (the link is the
//     caller's, or the folder's owner's in a folder nobody else may write) and only to a regular
//     file; any other link is refused with an error naming it, nothing changed. A link under a
//     name that a copy replaces as a whole (the backup) is replaced itself, never written
//     through. A file with other names (hard links) is opened only in a folder nobody else may
//     write.
//   - A folder, device, FIFO or socket is never opened, written, truncated or replaced.
//   - A copy takes the permission bits of the file it replaces only where that file stays its
//     owner's, else those of its source; set-user-ID, set-group-ID and sticky bits never.
//   - Where the file system ignores case, a name is used as the folder lists it.
//   - Leftovers of interrupted copies are looked for only in the game's folder, without
//     following links, under names no other program makes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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
// placed, a file with other names in a shared folder, a device where a file should be. Nothing
// was changed; the text names the file and says what to do.
class ERefusedFile : public EFileSystemError {
 public:
  using EFileSystemError::EFileSystemError;
};

// "File not found" for 2, ..., "I/O error <code>" for codes without a text of their own. Where
// the code was translated from the host's own (errno on POSIX), hostReason names that ("no space
// left on device") and stands beside a code that has no text of its own:
// "I/O error 112 (no space left on device)".
std::string FileErrorText(int code, std::string_view hostReason = {});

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
};

// Held while an instance of this program patches or restores the game; given back when
// destroyed (on the thread that took it).
class TPatchLock {
 public:
  virtual ~TPatchLock() = default;
};

// What CopyWholeFile did.
struct TCopyResult {
  int ErrorCode = 0;  // 0: newName holds the complete copy, on disk
  // With an ErrorCode: newName already holds the complete copy, but the platform could not make
  // sure that it survives a power loss (the folder's entry for it could not be flushed).
  bool InPlace = false;
  std::string ErrorText = {};  // with an ErrorCode: its text, as FileErrorText gives it
  bool Refused = false;        // the ErrorCode is a refusal, as ERefusedFile is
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
};

// What CopyWholeFile does with a link under the new name.
enum class TDestinationLink {
  Replace,        // the copy takes the link's place; what it led to stays as it was (kvz.bak)
  FollowTrusted,  // a link the player made is followed and its file replaced; others refused
};

// Names: each routine takes a name as the game's own platform treats it. Where no entry of the
// folder has the exact name, a name that differs from it only in the case of ASCII letters
// stands for it if exactly one entry has such a name ("KVZ.EXE" for "kvz.exe"); with several
// such entries and none exact, the name is missing. Links are followed as the rules above say.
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

  // Opens an existing file for reading only, shared with readers and writers; a folder or other
  // non-file is refused with code 5. Writing to it fails.
  virtual std::unique_ptr<TFile> OpenForReading(const std::string& name) = 0;

  // The patch lock of the game whose file is `name`: waits up to `wait` until no other instance
  // of this program holds it, then holds it until the lock is destroyed. Every command that
  // writes the game or its backup takes it first, so two instances take turns instead of mixing
  // their bytes, backups and restores; the lock outlives the replacement of the file by a copy.
  // Only instances of this program take it: other programs may read and write the files as
  // before. Only a user who may write the game can take it, so one who can merely read the
  // folder cannot hold the others up. Returns nothing when another instance still holds it
  // after `wait`; where the system keeps no locks there, or this user could not write the game
  // anyway, returns at once a lock that holds nothing.
  virtual std::unique_ptr<TPatchLock> LockForPatching(const std::string& name,
                                                      std::chrono::milliseconds wait) = 0;

  // Copies the whole of existing over newName, replacing it. newName is replaced only by a
  // complete copy that is already on disk: an interrupted copy, even a killed process, leaves
  // the previous newName as it was. A link under newName is handled as `link` says. A replaced
  // file keeps its owner, and then its permissions, where the caller may give it that owner;
  // otherwise, and for a new file, the copy gets the permissions of existing. Files that an
  // earlier interrupted copy to either name may have left in newName's folder (under names only
  // this routine makes) are removed first, so no two copies to either name may run at once:
  // callers hold the patch lock around it. A newName without write permission, or one that is
  // not a file, is refused with code 5.
  virtual TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName,
                                    TDestinationLink link = TDestinationLink::Replace) = 0;
};

// The implementation the build chose for this platform.
TFileRoutines& PlatformFileRoutines();
