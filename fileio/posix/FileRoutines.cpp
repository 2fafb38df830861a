// The file routines on POSIX systems. Every name goes through GameFolder.h, which keeps the rules
// of what may be opened, followed and replaced.
#include "FileRoutines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "GameFolder.h"
#include "PosixErrors.h"

namespace {

constexpr int AccessDenied = 5;

[[noreturn]] void ThrowErrno() {
  throw ErrnoError(errno);
}

bool HasWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) != 0;
}

class TPosixFile final : public TFile {
 public:
  explicit TPosixFile(TUniqueFd fd) : FFd(std::move(fd)) {}

  std::uint64_t Size() const override {
    struct stat st;
    if (::fstat(FFd.Get(), &st) != 0) ThrowErrno();
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Seek(std::uint64_t offset) override {
    if (::lseek(FFd.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) ThrowErrno();
  }

  std::size_t WriteByte(std::uint8_t value) override {
    ssize_t written;
    do written = ::write(FFd.Get(), &value, 1);
    while (written < 0 && errno == EINTR);
    if (written < 0) ThrowErrno();
    return static_cast<std::size_t>(written);
  }

  std::size_t Read(std::uint8_t* into, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(FFd.Get(), into + done, size - done);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowErrno();
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void Flush() override {
    if (::fdatasync(FFd.Get()) != 0) ThrowErrno();
  }

  void Close() override {
    if (FFd.Close() != 0 && errno != EINTR) ThrowErrno();
  }

 private:
  TUniqueFd FFd;
};

class TPosixFileRoutines final : public TFileRoutines {
 public:
  bool FileExists(const std::string& name) const override {
    return Examine(name).Kind == TFileInfo::TKind::File;
  }

  TFileInfo Examine(const std::string& name) const override {
    TFileInfo info;
    std::optional<TFolderName> folderName;
    try {
      folderName.emplace(name);
    } catch (const EFileSystemError& e) {
      // A folder that is not there, or a path through a file: nothing has the name.
      if (e.ErrorCode() == 2 || e.ErrorCode() == 3) return info;
      throw;
    }
    const TEntry entry = Inspect(*folderName);
    if (entry.IsLink)
      info.Link = entry.Trusted ? TFileInfo::TLink::Followed : TFileInfo::TLink::Refused;
    // Nothing there, or a link to nothing.
    if (!entry.Exists || !entry.Leads) return info;
    if (!S_ISREG(entry.Final.st_mode)) {
      info.Kind = TFileInfo::TKind::NotAFile;
      return info;
    }
    info.Kind = TFileInfo::TKind::File;
    info.Size = static_cast<std::uint64_t>(entry.Final.st_size);
    info.ReadOnly = !HasWriteBit(entry.Final);
    return info;
  }

  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    // No O_CREAT or O_TRUNC: the file must exist and keeps its contents. Other programs may
    // read and write it meanwhile; the patch lock is advisory and taken separately.
    TUniqueFd fd = OpenRegular(TFolderName(name), O_RDWR);
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) ThrowErrno();
    // Without write bits the file is read-only, even to a user the kernel lets write anyway.
    if (!HasWriteBit(st)) throw EFileSystemError(AccessDenied);
    return std::make_unique<TPosixFile>(std::move(fd));
  }

  std::unique_ptr<TFile> OpenForReading(const std::string& name) override {
    return std::make_unique<TPosixFile>(OpenRegular(TFolderName(name), O_RDONLY));
  }

  std::unique_ptr<TPatchLock> LockForPatching(const std::string& name,
                                              std::chrono::milliseconds wait) override {
    return TakePatchLock(name, wait);
  }

  TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName,
                            TDestinationLink link) override {
    return ReplaceWithCopy(existing, newName, link);
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static TPosixFileRoutines routines;
  return routines;
}
