#pragma once
// The few file operations the patcher needs, with the error codes of the platform the game runs
// on. The patcher talks only to this contract; the build links one implementation per platform
// (posix/ or win32/, as DORNVEX_FILE_BACKEND says). Tests wrap the real implementation to inject
// faults no real file system can be made to produce on demand, such as a write that fails
// between two bytes.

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
};

// What Examine found under a name.
struct TFileInfo {
  enum class TKind {
    Missing,
    NotAFile,  // a folder, FIFO, socket or device has the name: FileExists says false
    File,
  };
  TKind Kind = TKind::Missing;
  std::uint64_t Size = 0;  // of a File
  bool ReadOnly = false;   // a File without write permission, whoever is asking
};

// Names: each routine takes a name as the game's own platform treats it. Where the host tells
// case apart and nothing has the exact name, a name that differs from it only in the case of
// ASCII letters stands for it if exactly one entry of the folder has such a name ("KVZ.EXE" for
// "kvz.exe"); with several such entries and none exact, the name is missing. Links are followed.
class TFileRoutines {
 public:
  virtual ~TFileRoutines() = default;

  // True only for a regular file (links followed): a folder, FIFO, socket or device of that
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
  // before. Returns nothing when another instance still holds it after `wait`; where the system
  // keeps no locks there, returns at once a lock that holds nothing.
  virtual std::unique_ptr<TPatchLock> LockForPatching(const std::string& name,
                                                      std::chrono::milliseconds wait) = 0;

  // Copies the whole of existing over newName, replacing it. newName is replaced only by a
  // complete copy that is already on disk: an interrupted copy, even a killed process, leaves
  // the previous newName as it was. A newName that is a link is not replaced itself: the file it
  // leads to is. A replaced file keeps its owner and permissions (where the caller may give them
  // to it); a new one gets the permissions of existing. Files that an earlier interrupted copy to
  // either name may have left in its folder (under names only this routine makes) are removed
  // first, so no two copies to either name may run at once: callers hold the patch lock around
  // it. A newName without write permission is refused with code 5.
  virtual TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName) = 0;
};

// The implementation the build chose for this platform.
TFileRoutines& PlatformFileRoutines();
