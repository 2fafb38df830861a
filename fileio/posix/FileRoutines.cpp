#include "FileRoutines.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "PosixCopy.h"
#include "PosixErrors.h"

namespace {

constexpr int AccessDenied = 5;

[[noreturn]] void ThrowErrno() {
  throw EFileSystemError(PlatformErrorCode(errno));
}

bool HasWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) != 0;
}

class TUniqueFd {
 public:
  explicit TUniqueFd(int fd = -1) : FFd(fd) {}
  TUniqueFd(TUniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TUniqueFd& operator=(TUniqueFd&&) = delete;
  ~TUniqueFd() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  // Closes now and reports the result; the descriptor is gone either way.
  int Close() { return ::close(std::exchange(FFd, -1)); }

 private:
  int FFd;
};

// Removes the half-made backup's name unless the copy got as far as renaming it into place.
// A kill skips this; the next copy's RemoveLeftovers takes care of what it leaves.
class TTempNameGuard {
 public:
  TTempNameGuard() = default;
  TTempNameGuard(const TTempNameGuard&) = delete;
  TTempNameGuard& operator=(const TTempNameGuard&) = delete;
  ~TTempNameGuard() {
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  void Arm(std::string path) { FPath = std::move(path); }
  void Release() { FPath.clear(); }

 private:
  std::string FPath;
};

struct TDirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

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

  void Flush() override {
    if (::fdatasync(FFd.Get()) != 0) ThrowErrno();
  }

  void Close() override {
    if (FFd.Close() != 0 && errno != EINTR) ThrowErrno();
  }

  // An advisory lock on this open file: it lasts until the descriptor is closed, and only
  // programs that ask for it wait for it, so readers and writers of the game are never held up.
  void LockForPatching() override {
    int result;
    do result = ::flock(FFd.Get(), LOCK_EX);
    while (result != 0 && errno == EINTR);
    // ENOLCK: a network file system without a lock service. Patching unlocked is what every
    // instance did before there was a lock, and better than not patching at all.
    if (result != 0 && errno != ENOLCK) ThrowErrno();
  }

 private:
  TUniqueFd FFd;
};

int SyncDirectory(const std::string& dir) {
  TUniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0 || ::fsync(fd.Get()) != 0) return errno;
  return 0;
}

// The hidden names a backup goes by until it is complete: "." + its name + "." + six letters or
// digits, as mkostemp makes them.
constexpr const char* TempNameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t TempNameSuffixLength = 6;

std::string TempNamePrefix(const std::string& base) {
  return "." + base + ".";
}

bool IsTempName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + TempNameSuffixLength && name.starts_with(prefix) &&
         name.find_first_not_of(TempNameLetters, prefix.size()) == std::string_view::npos;
}

// A killed copy skips its own clean-up and would leave its hidden file for good. Only regular
// files under this routine's own hidden names for this destination are removed, nothing else
// and nowhere else. Best effort: a leftover that stays does the new copy no harm.
void RemoveLeftovers(const std::string& dir, const std::string& base) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const std::unique_ptr<DIR, TDirCloser> folder(::fdopendir(fd));
  if (!folder) {
    ::close(fd);
    return;
  }
  const std::string prefix = TempNamePrefix(base);
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(folder.get())) {
    if (IsTempName(entry->d_name, prefix)) leftovers.emplace_back(entry->d_name);
  }
  for (const std::string& name : leftovers) {
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
    }
  }
}

// Gives an unnamed file (O_TMPFILE) a name, through its /proc entry: linking by descriptor
// (AT_EMPTY_PATH) would need a privilege. Fails with EEXIST where the name is taken.
int LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

// Links the unnamed file under a fresh hidden name in dir and returns 0, or an errno.
int LinkUnderTempName(int fd, const std::string& dir, const std::string& prefix,
                      std::string& tempPath) {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> letter(0, std::strlen(TempNameLetters) - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = dir + "/" + prefix;
    for (std::size_t i = 0; i < TempNameSuffixLength; ++i) path += TempNameLetters[letter(random)];
    const int err = LinkUnnamed(fd, path);
    if (err == 0) tempPath = std::move(path);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// Opens the file the copy is made in: unnamed where the file system allows, so that nothing is
// left if the process dies before the copy is complete; otherwise under a hidden name, which
// tempPath then holds.
TUniqueFd OpenTempFile(const std::string& dir, const std::string& prefix, std::string& tempPath) {
  if (::access("/proc/self/fd", X_OK) == 0) {
    TUniqueFd unnamed(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // EOPNOTSUPP: a file system without unnamed files; EISDIR: a kernel that predates them;
    // EINVAL: what some file systems answer instead.
    if (unnamed.Get() >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
      return unnamed;
    }
  }
  std::string path = dir + "/" + prefix + "XXXXXX";
  TUniqueFd named(::mkostemp(path.data(), O_CLOEXEC));
  if (named.Get() >= 0) tempPath = std::move(path);
  return named;
}

// CopyWholeFile with an errno in place of the platform's code.
TCopyResult CopyFileErrno(const std::string& existing, const std::string& newName) {
  TUniqueFd source(::open(existing.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (source.Get() < 0) return {errno};
  struct stat sourceStat;
  if (::fstat(source.Get(), &sourceStat) != 0) return {errno};
  if (!S_ISREG(sourceStat.st_mode)) return {EACCES};

  // The destination is replaced by renaming, which would ignore its permissions and happily
  // put a file where a folder was; refuse both as an in-place copy would be refused.
  if (struct stat destStat; ::stat(newName.c_str(), &destStat) == 0) {
    if (S_ISDIR(destStat.st_mode) || !HasWriteBit(destStat)) return {EACCES};
  }

  const std::filesystem::path destination(newName);
  const std::filesystem::path parent = destination.parent_path();
  const std::string dir = parent.empty() ? std::string(".") : parent.string();
  const std::string prefix = TempNamePrefix(destination.filename().string());
  RemoveLeftovers(dir, destination.filename().string());

  std::string tempPath;
  TTempNameGuard removeTemp;
  TUniqueFd temp = OpenTempFile(dir, prefix, tempPath);
  if (temp.Get() < 0) return {errno};
  removeTemp.Arm(tempPath);

  if (const int err = CopyContents(source.Get(), temp.Get()); err != 0) return {err};
  const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
  if (::fchmod(temp.Get(), sourceStat.st_mode & 07777) != 0 || ::futimens(temp.Get(), times) != 0 ||
      ::fdatasync(temp.Get()) != 0) {
    return {errno};
  }
  if (tempPath.empty()) {
    // The complete copy gets its name: the final one when that is free; otherwise a hidden one
    // first, since a link cannot replace a file and a rename can.
    if (const int err = LinkUnnamed(temp.Get(), newName); err != 0) {
      if (err != EEXIST) return {err};
      if (const int e = LinkUnderTempName(temp.Get(), dir, prefix, tempPath); e != 0) return {e};
      removeTemp.Arm(tempPath);
    }
  }
  if (!tempPath.empty()) {
    if (::rename(tempPath.c_str(), newName.c_str()) != 0) return {errno};
    removeTemp.Release();
  }
  // From here the complete copy is in place, and only its folder entry may not be on disk yet.
  // Closed only now: earlier would widen the moment in which a kill leaves a hidden name.
  if (temp.Close() != 0) return {errno, true};
  if (const int err = SyncDirectory(dir); err != 0) return {err, true};
  return {};
}

class TPosixFileRoutines final : public TFileRoutines {
 public:
  bool FileExists(const std::string& name) const override {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    // No O_CREAT or O_TRUNC: the file must exist and keeps its contents. Other programs may
    // read and write it meanwhile; the patch lock is advisory and taken separately.
    TUniqueFd fd(::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) ThrowErrno();
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) ThrowErrno();
    // Without write bits the file is read-only, even to a user the kernel lets write anyway.
    if (!S_ISREG(st.st_mode) || !HasWriteBit(st)) throw EFileSystemError(AccessDenied);
    return std::make_unique<TPosixFile>(std::move(fd));
  }

  TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName) override {
    TCopyResult result = CopyFileErrno(existing, newName);
    if (result.ErrorCode != 0) result.ErrorCode = PlatformErrorCode(result.ErrorCode);
    return result;
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static TPosixFileRoutines routines;
  return routines;
}
