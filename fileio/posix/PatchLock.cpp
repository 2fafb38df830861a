// The patch lock: an advisory lock on the game's file itself, opened for writing. Only a user
// who may write the game can take it, so nobody who can merely read the folder can hold every
// patch up; it needs no file of its own, so a killed instance leaves nothing behind; and only
// programs that ask for it wait for it, so the game and its other readers and writers are never
// held up.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>
#include <cerrno>
#include <thread>

#include "GameFolder.h"
#include "PosixErrors.h"

namespace {

class TPosixPatchLock;

// The locks this process holds, so that a copy that replaces a locked file is locked too.
std::mutex HeldLocksMutex;
std::vector<TPosixPatchLock*> HeldLocks;

class TPosixPatchLock final : public TPatchLock {
 public:
  explicit TPosixPatchLock(TUniqueFd file) {
    Hold(std::move(file));
    const std::lock_guard guard(HeldLocksMutex);
    HeldLocks.push_back(this);
  }
  ~TPosixPatchLock() override {
    const std::lock_guard guard(HeldLocksMutex);
    std::erase(HeldLocks, this);
  }

  bool Holds(const struct stat& file) const {
    return file.st_dev == FDevice && file.st_ino == FInode;
  }
  void Hold(TUniqueFd file) {
    struct stat st {};
    ::fstat(file.Get(), &st);
    FDevice = st.st_dev;
    FInode = st.st_ino;
    FFiles.push_back(std::move(file));
  }

 private:
  std::vector<TUniqueFd> FFiles;  // the game's file, and each copy that replaced it since
  dev_t FDevice = 0;
  ino_t FInode = 0;
};

// The name still leads to the file whose lock is held: a restore by another instance replaces
// the game's file, and the lock of the replaced one no longer keeps anyone from the new one.
bool StillTheGame(const TFolderName& game, int file) {
  struct stat held, now;
  return ::fstat(file, &held) == 0 && ::fstatat(game.Folder(), game.Base().c_str(), &now, 0) == 0 &&
         held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

}  // namespace

std::unique_ptr<TPatchLock> TakePatchLock(const std::string& name,
                                          std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const TFolderName game(name);
    TUniqueFd file;
    try {
      file = OpenRegular(game, O_RDWR);
    } catch (const EFileSystemError&) {
      // Missing, not a file, a link not to be followed, or not this user's to write: there is
      // nothing this user could patch or replace under a lock, and the command says why when
      // it opens the file itself.
      return std::make_unique<TPatchLock>();
    }
    // Asked for again and again rather than waited for: a blocking wait has no time limit.
    for (;;) {
      if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) break;
      // ENOLCK: a network file system without a lock service. Patching unlocked is what every
      // instance did before there was a lock, and better than not patching at all.
      if (errno == ENOLCK || errno == EOPNOTSUPP) return std::make_unique<TPatchLock>();
      if (errno != EWOULDBLOCK && errno != EINTR) throw ErrnoError(errno);
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return nullptr;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(20), deadline - now));
    }
    if (StillTheGame(game, file.Get())) return std::make_unique<TPosixPatchLock>(std::move(file));
  }
}

void KeepLockedAcrossReplace(const struct stat& replaced, int copy) {
  const std::lock_guard guard(HeldLocksMutex);
  for (TPosixPatchLock* lock : HeldLocks) {
    if (!lock->Holds(replaced)) continue;
    // Nobody else can know the copy yet, so its lock is free; a second descriptor of it keeps
    // the lock until the patch lock is given back.
    TUniqueFd held(::fcntl(copy, F_DUPFD_CLOEXEC, 0));
    if (held.Valid() && ::flock(held.Get(), LOCK_EX | LOCK_NB) == 0) lock->Hold(std::move(held));
  }
}
