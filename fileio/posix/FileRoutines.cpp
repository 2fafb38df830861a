#include "FileRoutines.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "PosixErrors.h"

int PlatformErrorCode(int errnoValue) {
  switch (errnoValue) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EXDEV: return 17;
    case EBUSY: return 32;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case ENOSPC:
    case EDQUOT: return 112;
    case EFBIG: return 223;
    case EIO: return 1117;
    default: return 0x20000000 | errnoValue;
  }
}

namespace {

constexpr int AccessDenied = 5;

[[noreturn]] void ThrowErrno() {
  throw EFileSystemError(PlatformErrorCode(errno));
}

bool HasWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) != 0;
}

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result; the descriptor is gone either way.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// Removes the half-made backup unless the copy got as far as renaming it into place.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

class PosixFile final : public TFile {
 public:
  explicit PosixFile(UniqueFd fd) : fd_(std::move(fd)) {}

  std::uint64_t Size() override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) ThrowErrno();
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Seek(std::uint64_t offset) override {
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) ThrowErrno();
  }

  std::size_t WriteByte(std::uint8_t value) override {
    ssize_t written;
    do written = ::write(fd_.get(), &value, 1);
    while (written < 0 && errno == EINTR);
    if (written < 0) ThrowErrno();
    return static_cast<std::size_t>(written);
  }

  void Flush() override {
    if (::fdatasync(fd_.get()) != 0) ThrowErrno();
  }

  void Close() override {
    if (fd_.close() != 0 && errno != EINTR) ThrowErrno();
  }

 private:
  UniqueFd fd_;
};

// Returns 0 once all of `from` (read from its current position) is in `to`, else an errno.
int CopyContents(int from, int to) {
  if (::ioctl(to, FICLONE, from) == 0) return 0;  // shares blocks where the file system can

  bool kernelCopy = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t n;
    if (kernelCopy) {
      n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        kernelCopy = false;  // this pair of files cannot use it; nothing was copied by the call
        buffer.resize(1 << 20);
        continue;
      }
    } else {
      n = ::read(from, buffer.data(), buffer.size());
      for (ssize_t done = 0; n > 0 && done < n;) {
        const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0 && errno != EINTR) return errno;
        if (w > 0) done += w;
      }
    }
    if (n == 0) return 0;
    if (n < 0 && errno != EINTR) return errno;
  }
}

int SyncDirectory(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) return errno;
  return 0;
}

int CopyFileErrno(const std::string& existing, const std::string& newName) {
  UniqueFd source(::open(existing.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (source.get() < 0) return errno;
  struct stat sourceStat;
  if (::fstat(source.get(), &sourceStat) != 0) return errno;
  if (!S_ISREG(sourceStat.st_mode)) return EACCES;

  // The destination is replaced by renaming, which would ignore its permissions and happily
  // put a file where a folder was; refuse both as an in-place copy would be refused.
  if (struct stat destStat; ::stat(newName.c_str(), &destStat) == 0) {
    if (S_ISDIR(destStat.st_mode) || !HasWriteBit(destStat)) return EACCES;
  }

  const std::filesystem::path destination(newName);
  const std::filesystem::path parent = destination.parent_path();
  const std::string dir = parent.empty() ? std::string(".") : parent.string();
  std::string tempName = dir + "/." + destination.filename().string() + ".XXXXXX";
  UniqueFd temp(::mkostemp(tempName.data(), O_CLOEXEC));
  if (temp.get() < 0) return errno;
  TempFileGuard removeTemp(tempName);

  if (const int err = CopyContents(source.get(), temp.get()); err != 0) return err;
  const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
  if (::fchmod(temp.get(), sourceStat.st_mode & 07777) != 0 || ::futimens(temp.get(), times) != 0 ||
      ::fdatasync(temp.get()) != 0 || temp.close() != 0) {
    return errno;
  }
  if (::rename(tempName.c_str(), newName.c_str()) != 0) return errno;
  removeTemp.release();
  return SyncDirectory(dir);
}

class PosixFileRoutines final : public TFileRoutines {
 public:
  bool FileExists(const std::string& name) override {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    // No O_CREAT or O_TRUNC: the file must exist and keeps its contents. No lock either, so
    // other programs may read and write it meanwhile.
    UniqueFd fd(::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) ThrowErrno();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) ThrowErrno();
    // Without write bits the file is read-only, even to a user the kernel lets write anyway.
    if (!S_ISREG(st.st_mode) || !HasWriteBit(st)) throw EFileSystemError(AccessDenied);
    return std::make_unique<PosixFile>(std::move(fd));
  }

  int CopyWholeFile(const std::string& existing, const std::string& newName) override {
    const int err = CopyFileErrno(existing, newName);
    return err == 0 ? 0 : PlatformErrorCode(err);
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static PosixFileRoutines routines;
  return routines;
}
