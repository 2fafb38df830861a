#include "FileRoutines.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "PosixCopy.h"
#include "PosixErrors.h"

namespace {

constexpr int AccessDenied = 5;

[[noreturn]] void ThrowErrno() {
  throw ErrnoError(errno);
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

// An advisory lock on the game's folder: it lasts until the descriptor is closed, and only
// programs that ask for it wait for it, so readers and writers of the game are never held up.
// The folder, not the file: a restore replaces the file, and a lock on the replaced one would
// let the next instance in while the new one is being patched.
class TPosixPatchLock final : public TPatchLock {
 public:
  explicit TPosixPatchLock(TUniqueFd folder) : FFolder(std::move(folder)) {}

 private:
  TUniqueFd FFolder;
};

int SyncDirectory(const std::string& dir) {
  TUniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0 || ::fsync(fd.Get()) != 0) return errno;
  return 0;
}

// A name split into its folder ("." for a bare name) and its last part.
struct TSplitName {
  std::string Folder;
  std::string Base;
  std::string Join(std::string_view base) const {
    return Folder == "." ? std::string(base) : Folder + "/" + std::string(base);
  }
};

TSplitName Split(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return {".", name};
  return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The hidden names a copy goes by until it is complete: "." + its name + "." + six letters or
// digits, as mkostemp makes them.
constexpr const char* TempNameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t TempNameSuffixLength = 6;

std::string TempNamePrefix(const std::string& base) {
  return "." + base + ".";
}

// The name's case is not part of it: the game's platform makes one file of "KVZ.BAK" and
// "kvz.bak", so a copy that once went by either name is a leftover of the other.
bool IsTempName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + TempNameSuffixLength &&
         SameIgnoringAsciiCase(name.substr(0, prefix.size()), prefix) &&
         name.find_first_not_of(TempNameLetters, prefix.size()) == std::string_view::npos;
}

// What one reading of a folder tells about a name in it.
struct TFolderEntries {
  bool Exact = false;                  // an entry has the name itself
  std::vector<std::string> Variants;   // entries whose names differ from it in case only
  std::vector<std::string> Leftovers;  // this routine's hidden names for the name
};

// Best effort: a folder that cannot be read tells nothing.
TFolderEntries ReadFolder(const std::string& folder, const std::string& base) {
  TFolderEntries found;
  const std::unique_ptr<DIR, TDirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return found;
  const std::string prefix = TempNamePrefix(base);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == base) {
      found.Exact = true;
    } else if (SameIgnoringAsciiCase(name, base)) {
      found.Variants.emplace_back(name);
    } else if (IsTempName(name, prefix)) {
      found.Leftovers.emplace_back(name);
    }
  }
  return found;
}

// The name to use for `name`, as the game's platform would find it: the name itself when
// anything has it (or when the system cannot say), else the only entry of its folder that
// differs from it in the case of ASCII letters.
std::string ActualName(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0 || errno != ENOENT) return name;
  const TSplitName split = Split(name);
  const TFolderEntries entries = ReadFolder(split.Folder, split.Base);
  if (entries.Exact || entries.Variants.size() != 1) return name;
  return split.Join(entries.Variants.front());
}

// Where a name leads: through links, as far as they go (a link to nothing leads to the name it
// holds, which a copy then makes).
std::string FinalName(std::string name) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return name;
    target.resize(static_cast<std::size_t>(length));
    name = target.front() == '/' ? target : Split(name).Join(target);
  }
  return name;
}

// A killed copy skips its own clean-up and would leave its hidden file for good. Only regular
// files under this routine's own hidden names for this name are removed, nothing else and
// nowhere else. Best effort: a leftover that stays does the new copy no harm.
void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& leftovers) {
  const TUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) return;
  for (const std::string& name : leftovers) {
    struct stat st;
    if (::fstatat(fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(fd.Get(), name.c_str(), 0);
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

// 0, or the errno of a failed call that sets what a file system may not keep (permissions and
// times through FUSE FAT drivers): there, the file simply has none of its own.
int KeptWhereKept(int result) {
  if (result == 0 || errno == ENOSYS || errno == EOPNOTSUPP) return 0;
  return errno;
}

// Gives the copy the owner and permissions of the file it replaces. A user who may not give the
// file to its owner (only a privileged one may) becomes its owner, as with any new file; the
// group follows where the user may give it. Without a file to replace, the copy takes the
// permissions of its source.
int TakeOverAttributes(int fd, const struct stat* replaced, const struct stat& source) {
  if (!replaced) return KeptWhereKept(::fchmod(fd, source.st_mode & 07777));
  if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid) != 0) {
    // Not even the group may be given: the copy keeps the user's, as a new file would.
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  return KeptWhereKept(::fchmod(fd, replaced->st_mode & 07777));
}

// CopyWholeFile with an errno in place of the platform's code.
TCopyResult CopyFileErrno(const std::string& existing, const std::string& newName) {
  const std::string sourceName = ActualName(existing);
  TUniqueFd source(::open(sourceName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (source.Get() < 0) return {errno};
  struct stat sourceStat;
  if (::fstat(source.Get(), &sourceStat) != 0) return {errno};
  if (!S_ISREG(sourceStat.st_mode)) return {EACCES};

  // A link is not replaced: the file it leads to is, where the patch writes too.
  const std::string destination = FinalName(ActualName(newName));
  const TSplitName split = Split(destination);
  TFolderEntries entries = ReadFolder(split.Folder, split.Base);
  // The destination keeps its own spelling where the file system ignores case (FAT): replacing
  // "KVZ.BAK" by "kvz.bak" would rename it.
  const std::string target = !entries.Exact && entries.Variants.size() == 1
                                 ? split.Join(entries.Variants.front())
                                 : destination;

  // The destination is replaced by renaming, which would ignore its permissions and happily
  // put a file where a folder was; refuse both as an in-place copy would be refused.
  struct stat destStat;
  const bool replacing = ::stat(target.c_str(), &destStat) == 0;
  if (replacing && (S_ISDIR(destStat.st_mode) || !HasWriteBit(destStat))) return {EACCES};

  // Leftovers of copies to either name: a killed restore leaves its hidden copy of the game,
  // a killed patch its hidden backup, and each command cleans up after both.
  RemoveLeftovers(split.Folder, entries.Leftovers);
  const TSplitName sourceSplit = Split(FinalName(sourceName));
  RemoveLeftovers(sourceSplit.Folder, ReadFolder(sourceSplit.Folder, sourceSplit.Base).Leftovers);

  const std::string dir = split.Folder;
  const std::string prefix = TempNamePrefix(Split(target).Base);
  std::string tempPath;
  TTempNameGuard removeTemp;
  TUniqueFd temp = OpenTempFile(dir, prefix, tempPath);
  if (temp.Get() < 0) return {errno};
  removeTemp.Arm(tempPath);

  if (const int err = CopyContents(source.Get(), temp.Get()); err != 0) return {err};
  const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
  if (const int err = TakeOverAttributes(temp.Get(), replacing ? &destStat : nullptr, sourceStat);
      err != 0) {
    return {err};
  }
  if (KeptWhereKept(::futimens(temp.Get(), times)) != 0 || ::fdatasync(temp.Get()) != 0) {
    return {errno};
  }
  if (tempPath.empty()) {
    // The complete copy gets its name: the final one when that is free; otherwise a hidden one
    // first, since a link cannot replace a file and a rename can.
    if (const int err = LinkUnnamed(temp.Get(), target); err != 0) {
      if (err != EEXIST) return {err};
      if (const int e = LinkUnderTempName(temp.Get(), dir, prefix, tempPath); e != 0) return {e};
      removeTemp.Arm(tempPath);
    }
  }
  if (!tempPath.empty()) {
    if (::rename(tempPath.c_str(), target.c_str()) != 0) return {errno};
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
    return Examine(name).Kind == TFileInfo::TKind::File;
  }

  TFileInfo Examine(const std::string& name) const override {
    struct stat st;
    if (::stat(ActualName(name).c_str(), &st) != 0) {
      // Nothing there, a link to nothing, a path through a file, a loop of links.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return {};
      ThrowErrno();
    }
    if (!S_ISREG(st.st_mode)) return {TFileInfo::TKind::NotAFile};
    return {TFileInfo::TKind::File, static_cast<std::uint64_t>(st.st_size), !HasWriteBit(st)};
  }

  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    // No O_CREAT or O_TRUNC: the file must exist and keeps its contents. Other programs may
    // read and write it meanwhile; the patch lock is advisory and taken separately.
    TUniqueFd fd(::open(ActualName(name).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) ThrowErrno();
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) ThrowErrno();
    // Without write bits the file is read-only, even to a user the kernel lets write anyway.
    if (!S_ISREG(st.st_mode) || !HasWriteBit(st)) throw EFileSystemError(AccessDenied);
    return std::make_unique<TPosixFile>(std::move(fd));
  }

  std::unique_ptr<TFile> OpenForReading(const std::string& name) override {
    TUniqueFd fd(::open(ActualName(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) ThrowErrno();
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) ThrowErrno();
    if (!S_ISREG(st.st_mode)) throw EFileSystemError(AccessDenied);
    return std::make_unique<TPosixFile>(std::move(fd));
  }

  std::unique_ptr<TPatchLock> LockForPatching(const std::string& name,
                                              std::chrono::milliseconds wait) override {
    TUniqueFd folder(::open(Split(name).Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder the user may pass through but not read: no lock to be had there.
    if (folder.Get() < 0 && errno == EACCES) return std::make_unique<TPatchLock>();
    if (folder.Get() < 0) ThrowErrno();
    // Asked for again and again rather than waited for: a blocking wait has no time limit.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0) {
        return std::make_unique<TPosixPatchLock>(std::move(folder));
      }
      // ENOLCK: a network file system without a lock service. Patching unlocked is what every
      // instance did before there was a lock, and better than not patching at all.
      if (errno == ENOLCK || errno == EOPNOTSUPP) return std::make_unique<TPatchLock>();
      if (errno != EWOULDBLOCK && errno != EINTR) ThrowErrno();
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return nullptr;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(20), deadline - now));
    }
  }

  TCopyResult CopyWholeFile(const std::string& existing, const std::string& newName) override {
    TCopyResult result = CopyFileErrno(existing, newName);
    if (result.ErrorCode != 0) {
      const int err = result.ErrorCode;
      result.ErrorCode = PlatformErrorCode(err);
      result.ErrorText = FileErrorText(result.ErrorCode, HostReason(err));
    }
    return result;
  }
};

}  // namespace

TFileRoutines& PlatformFileRoutines() {
  static TPosixFileRoutines routines;
  return routines;
}
