// The patch lock: an advisory lock on a file of Dornvex's own in the game's folder, made for the
// lock and removed when it is given back. Only a user who may add files to the folder (which
// making the backup needs anyway) can make it, and only its maker can open it (mode 0600), so
// nobody who can merely read the folder or the game can hold every patch up. A lock on the
// folder or on kvz.exe could be held by anyone who may read them. Only programs that ask for it
// wait for it, so the game and its other readers and writers are never held up.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "GameFolder.h"
#include "PosixErrors.h"

namespace {

constexpr const char* LockName = ".dornvex-lock";

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The lock file's name still leads to the file whose lock is held: an instance that gives the
// lock back removes the name first, and the one that waited on the removed file must not think
// itself alone with a new one.
bool StillNamed(int folder, int file) {
  struct stat held, named;
  return ::fstat(file, &held) == 0 &&
         ::fstatat(folder, LockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameEntry(held, named);
}

class TPosixPatchLock final : public TPatchLock {
 public:
  TPosixPatchLock(TUniqueFd folder, TUniqueFd file)
      : FFolder(std::move(folder)), FFile(std::move(file)) {}
  TPosixPatchLock(const TPosixPatchLock&) = delete;
  TPosixPatchLock& operator=(const TPosixPatchLock&) = delete;
  // The name goes first, while the lock is still held, so nobody takes a file about to vanish.
  ~TPosixPatchLock() override {
    if (StillNamed(FFolder.Get(), FFile.Get())) ::unlinkat(FFolder.Get(), LockName, 0);
  }

 private:
  TUniqueFd FFolder;
  TUniqueFd FFile;
};

TUniqueFd FolderOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  TUniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) throw ErrnoError(errno);
  return fd;
}

}  // namespace

std::unique_ptr<TPatchLock> TakePatchLock(const std::string& name, std::chrono::milliseconds wait) {
  TUniqueFd folder = FolderOf(name);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Asked for again and again rather than waited for: a blocking wait has no time limit.
  for (;;) {
    TUniqueFd file(::openat(folder.Get(), LockName,
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                            0600));
    bool busy = false;
    if (!file.Valid()) {
      const int err = errno;
      struct stat there;
      const bool exists = ::fstatat(folder.Get(), LockName, &there, AT_SYMLINK_NOFOLLOW) == 0;
      if ((err == EACCES || err == EPERM || err == EROFS) && !exists) {
        // This user may not add files to the folder, so cannot make the backup or replace the
        // game either: nothing to keep anyone from, and the command says why when it fails.
        return std::make_unique<TPatchLock>();
      }
      // Another user's lock (only its maker may open it), or something else under the name.
      if (!exists && err != ELOOP) throw ErrnoError(err);
      busy = true;
    } else {
      struct stat st;
      if (::fstat(file.Get(), &st) != 0) throw ErrnoError(errno);
      busy = !S_ISREG(st.st_mode);
    }
    if (!busy) {
      if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) {
        if (StillNamed(folder.Get(), file.Get())) {
          return std::make_unique<TPosixPatchLock>(std::move(folder), std::move(file));
        }
        continue;  // given back and removed meanwhile: make it anew
      }
      // ENOLCK: a network file system without a lock service. Patching unlocked is what every
      // instance did before there was a lock, and better than not patching at all.
      if (errno == ENOLCK || errno == EOPNOTSUPP) {
        return std::make_unique<TPosixPatchLock>(std::move(folder), std::move(file));
      }
      if (errno != EWOULDBLOCK && errno != EINTR) throw ErrnoError(errno);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return nullptr;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(20), deadline - now));
  }
}
