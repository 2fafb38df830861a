#pragma once
// The few file operations the patcher needs, with the error codes of the platform the game runs
// on. The patcher talks only to this contract; the build links one implementation per platform
// (posix/ or win32/, as DORNVEX_FILE_BACKEND says). Tests wrap the real implementation to inject
// faults no real file system can be made to produce on demand, such as a write that fails
// between two bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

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

// "File not found" for 2, ..., "I/O error <code>" for codes without a text of their own.
std::string FileErrorText(int code);

// An open file of one-byte records. Closing is explicit so its failure can be reported; a file
// still open when destroyed (an error is on its way out) is closed quietly.
class TFile {
 public:
  virtual ~TFile() = default;
  virtual std::uint64_t Size() const = 0;                 // from the open file, not the name
  virtual void Seek(std::uint64_t offset) = 0;            // absolute, from the start
  virtual std::size_t WriteByte(std::uint8_t value) = 0;  // bytes stored: 1, or 0 if short
  virtual void Flush() = 0;                               // data on disk before returning
  virtual void Close() = 0;

  // Waits until no other instance of this program holds the patch lock of this file, then holds
  // it until the file is closed (by Close or quietly by the destructor). Two instances patching
  // one game therefore take turns instead of mixing their bytes and backups. Only instances of
  // this program take the lock: other programs may read and write the file as before. Where the
  // file system keeps no locks at all, returns at once without one.
  virtual void LockForPatching() = 0;
};

// What CopyWholeFile did.
struct TCopyResult {
  int ErrorCode = 0;  // 0: newName holds the complete copy, on disk
  // With an ErrorCode: newName already holds the complete copy, but the platform could not make
  // sure that it survives a power loss (the folder's entry for it could not be flushed).
  bool InPlace = false;
};

class TFileRoutines {
 public:
  virtual ~TFileRoutines() = default;

  // True only for a regular file (links followed): a folder, FIFO, socket or device of that
  // name counts as missing. Never fails.
  virtual bool FileExists(const std::string& name) const = 0;

  // Opens an existing file for reading and writing, shared for both, without creating or
  // truncating it. A file without write permission is refused with code 5, even for a
  // privileged user, as the game platform's read-only attribute is.
  virtual std::unique_ptr<TFile> OpenExistingShared(const std::string& name) = 0;

  // Copies the whole of existing over newName, replacing it. newName is replaced only by a
  // complete copy that is already on disk: an interrupted copy, even a killed process, leaves
  // the previous newName as it was. Files that an earlier interrupted copy to newName may have
  // left in its folder (under names only this routine makes) are removed first, so two copies
  // to one newName must not run at once: the Patch command holds the target's patch lock
  // around it. A newName without write permission is refused with code 5.
  virtual TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName) = 0;
};

// The implementation the build chose for this platform.
TFileRoutines& PlatformFileRoutines();
