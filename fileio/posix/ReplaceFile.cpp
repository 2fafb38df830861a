// CopyWholeFile: a complete copy, flushed to disk, takes the destination's place by rename, in
// the destination's own folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "FileTexts.h"
#include "GameFolder.h"
#include "PosixCopy.h"
#include "PosixErrors.h"

namespace {

constexpr int AccessDenied = 5;

bool HasWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) != 0;
}

// The copy's result once it is in place but may not be on disk yet.
struct TNotFlushed {
  int Errno;
};

// Removes the half-made copy's name unless the copy got as far as renaming it into place. A
// kill skips this; the next copy's leftover sweep takes care of what it leaves.
class TTempNameGuard {
 public:
  explicit TTempNameGuard(int folder) : FFolder(folder) {}
  TTempNameGuard(const TTempNameGuard&) = delete;
  TTempNameGuard& operator=(const TTempNameGuard&) = delete;
  ~TTempNameGuard() {
    if (!FName.empty()) ::unlinkat(FFolder, FName.c_str(), 0);
  }
  void Arm(std::string name) { FName = std::move(name); }
  void Release() { FName.clear(); }

 private:
  int FFolder;
  std::string FName;
};

// Gives an unnamed file (O_TMPFILE) a name in folder, through its /proc entry: linking by
// descriptor (AT_EMPTY_PATH) would need a privilege. Fails with EEXIST where the name is taken.
int LinkUnnamed(int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Links the unnamed file under a fresh hidden name and returns 0, or an errno.
int LinkUnderTempName(int fd, int folder, const std::string& base, std::string& tempName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(base);
    const int err = LinkUnnamed(fd, folder, name);
    if (err == 0) tempName = std::move(name);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// Opens the file the copy is made in: unnamed where the file system allows, so that nothing is
// left if the process dies before the copy is complete; otherwise under a hidden name, which
// tempName then holds.
TUniqueFd OpenTempFile(int folder, const std::string& base, std::string& tempName) {
  if (::access("/proc/self/fd", X_OK) == 0) {
    TUniqueFd unnamed(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // EOPNOTSUPP: a file system without unnamed files; EISDIR: a kernel that predates them;
    // EINVAL: what some file systems answer instead.
    if (unnamed.Valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
      return unnamed;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(base);
    TUniqueFd named(
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (named.Valid()) tempName = std::move(name);
    if (named.Valid() || errno != EEXIST) return named;
  }
  return TUniqueFd();
}

// 0, or the errno of a failed call that sets what a file system may not keep (permissions and
// times through FUSE FAT drivers): there, the file simply has none of its own.
int KeptWhereKept(int result) {
  if (result == 0 || errno == ENOSYS || errno == EOPNOTSUPP) return 0;
  return errno;
}

// The copy keeps the owner of the file it replaces where the caller may give it (only a
// privileged one may give a file away; the group follows where the caller may give that), and
// then that file's permissions too: they are its owner's choice. A copy the caller ends up
// owning in place of someone else's file, or without a file to replace, takes its source's
// permissions instead, so nobody can choose the modes of the caller's files by leaving one in
// a shared folder. Set-user-ID, set-group-ID and sticky bits are never given.
int TakeOverAttributes(int fd, const struct stat* replaced, const struct stat& source) {
  mode_t mode = source.st_mode & 0777;
  if (replaced) {
    if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid) != 0) {
      // Not even the group may be given: the copy keeps the caller's, as a new file would.
    }
    struct stat copy;
    if (::fstat(fd, &copy) != 0) return errno;
    if (copy.st_uid == replaced->st_uid) mode = replaced->st_mode & 0777;
  }
  return KeptWhereKept(::fchmod(fd, mode));
}

// Where a link the player made leads: the folder and name of the regular file it reaches, which
// must still be the file Inspect saw.
struct TLinkedFile {
  TUniqueFd Folder;
  std::string Base;
};

TLinkedFile FollowTrustedLink(const TFolderName& name, const TEntry& entry) {
  const std::string path = name.Given();
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) throw ErrnoError(errno);
  const std::string full = real.get();
  const std::size_t slash = full.find_last_of('/');
  TLinkedFile file{TUniqueFd(::open(slash == 0 ? "/" : full.substr(0, slash).c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                   full.substr(slash + 1)};
  if (!file.Folder.Valid()) throw ErrnoError(errno);
  struct stat now;
  if (::fstatat(file.Folder.Get(), file.Base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    throw ErrnoError(errno);
  }
  if (now.st_dev != entry.Final.st_dev || now.st_ino != entry.Final.st_ino) {
    throw ErrnoError(EAGAIN);
  }
  return file;
}

std::string NotAFile(const TFolderName& name) {
  return NotAFileText(name.Shown());
}

TCopyResult Copy(const std::string& existing, const std::string& newName, TDestinationLink link) {
  const TFolderName source(existing);
  TUniqueFd from = OpenRegular(source, O_RDONLY);
  struct stat sourceStat;
  if (::fstat(from.Get(), &sourceStat) != 0) throw ErrnoError(errno);

  // The game's folder: the only one swept, and where the copy goes unless a link the player
  // made leads elsewhere.
  const TFolderName game(newName);
  const TEntry dest = Inspect(game);
  int folder = game.Folder();
  std::string base = game.Base();
  TLinkedFile linked;
  const struct stat* replaced = nullptr;
  struct stat replacedStat;
  if (dest.Exists) {
    if (dest.IsLink && link == TDestinationLink::FollowTrusted) {
      if (!dest.Trusted) throw ERefusedFile(AccessDenied, LinkRefusal(game));
      if (!dest.Leads) throw ErrnoError(ENOENT);
      if (!S_ISREG(dest.Final.st_mode)) throw ERefusedFile(AccessDenied, NotAFile(game));
      linked = FollowTrustedLink(game, dest);
      folder = linked.Folder.Get();
      base = linked.Base;
      replacedStat = dest.Final;
      replaced = &replacedStat;
    } else if (!dest.IsLink) {
      if (!S_ISREG(dest.Own.st_mode)) throw ERefusedFile(AccessDenied, NotAFile(game));
      replacedStat = dest.Own;
      replaced = &replacedStat;
    }
    // A link not followed is replaced itself: what it leads to stays as it was.
  }
  // Renaming would ignore a read-only file's permissions; refuse as an in-place copy would be.
  if (replaced && !HasWriteBit(*replaced)) throw ErrnoError(EACCES);

  // Leftovers of copies to either name, in the game's folder only: a killed restore leaves its
  // hidden copy of the game, a killed patch its hidden backup, and each command cleans up after
  // both.
  RemoveLeftovers(game.Folder(), game.Leftovers());
  if (source.FolderStat().st_dev == game.FolderStat().st_dev &&
      source.FolderStat().st_ino == game.FolderStat().st_ino) {
    RemoveLeftovers(game.Folder(), game.LeftoversOf(source.Base()));
  }

  std::string tempName;
  TTempNameGuard removeTemp(folder);
  TUniqueFd temp = OpenTempFile(folder, base, tempName);
  if (!temp.Valid()) throw ErrnoError(errno);
  removeTemp.Arm(tempName);

  if (const int err = CopyContents(from.Get(), temp.Get()); err != 0) throw ErrnoError(err);
  if (const int err = TakeOverAttributes(temp.Get(), replaced, sourceStat); err != 0) {
    throw ErrnoError(err);
  }
  const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
  if (KeptWhereKept(::futimens(temp.Get(), times)) != 0 || ::fdatasync(temp.Get()) != 0) {
    throw ErrnoError(errno);
  }
  if (tempName.empty()) {
    // The complete copy gets its name: the final one when that is free; otherwise a hidden one
    // first, since a link cannot replace a file and a rename can.
    const int err = dest.Exists ? EEXIST : LinkUnnamed(temp.Get(), folder, base);
    if (err != 0) {
      if (err != EEXIST) throw ErrnoError(err);
      if (const int e = LinkUnderTempName(temp.Get(), folder, base, tempName); e != 0) {
        throw ErrnoError(e);
      }
      removeTemp.Arm(tempName);
    }
  }
  if (!tempName.empty()) {
    // What the name holds now must still be what may be replaced: a file, or a link.
    struct stat now;
    if (::fstatat(folder, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode) &&
        !S_ISLNK(now.st_mode)) {
      throw ERefusedFile(AccessDenied, NotAFile(game));
    }
    if (::renameat(folder, tempName.c_str(), folder, base.c_str()) != 0) throw ErrnoError(errno);
    removeTemp.Release();
  }
  // From here the complete copy is in place, and only its folder entry may not be on disk yet.
  // Closed only now: earlier would widen the moment in which a kill leaves a hidden name.
  if (temp.Close() != 0) throw TNotFlushed{errno};
  const int flushed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const TUniqueFd flushedOwner(flushed);
  if (flushed < 0 || ::fsync(flushed) != 0) throw TNotFlushed{errno};
  return {};
}

TCopyResult Failed(int code, const std::string& text, bool inPlace) {
  return {code, inPlace, text};
}

}  // namespace

TCopyResult ReplaceWithCopy(const std::string& existing, const std::string& newName,
                            TDestinationLink link) {
  try {
    return Copy(existing, newName, link);
  } catch (const ERefusedFile& e) {
    TCopyResult refused = Failed(e.ErrorCode(), e.what(), false);
    refused.Refused = true;
    return refused;
  } catch (const EFileSystemError& e) {
    return Failed(e.ErrorCode(), e.what(), false);
  } catch (const TNotFlushed& e) {
    const EFileSystemError error = ErrnoError(e.Errno);
    return Failed(error.ErrorCode(), error.what(), true);
  }
}
