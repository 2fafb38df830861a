// TFile::CopyTo: a complete copy of an open file, flushed to disk, takes the destination's place
// by rename, in the folder that holds the destination.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "GameFolder.h"
#include "PosixCopy.h"
#include "PosixErrors.h"

namespace {

using namespace FolderRules;

constexpr const char* AclName = "system.posix_acl_access";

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

// The temporary names to try for a copy to `base`: the fixed one first, then random ones.
template <typename TTry>
int TryTempNames(const std::string& base, std::string& chosen, TTry&& attempt) {
  for (int i = 0; i < 100; ++i) {
    std::string name = i == 0 ? FixedTempName(base) : RandomTempName(base);
    const int err = attempt(name);
    if (err == 0) chosen = std::move(name);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// Gives an unnamed file (O_TMPFILE) a name in folder, through its /proc entry: linking by
// descriptor (AT_EMPTY_PATH) would need a privilege. Fails with EEXIST where the name is taken.
int LinkUnnamed(int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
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
  TUniqueFd named;
  const int err = TryTempNames(base, tempName, [&](const std::string& name) {
    named = TUniqueFd(
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return named.Valid() ? 0 : errno;
  });
  if (err != 0) errno = err;
  return named;
}

// 0, or the errno of a failed call that sets what a file system may not keep (permissions and
// times through FUSE FAT drivers): there, the file simply has none of its own.
int KeptWhereKept(int result) {
  if (result == 0 || errno == ENOSYS || errno == EOPNOTSUPP) return 0;
  return errno;
}

// The ACL of an open file, or of a name (not followed); empty where it has none beyond its mode.
// The name is read through its folder's /proc entry rather than opened: closing a descriptor of
// the game's file would give up the patch lock this process holds on it.
template <typename TGet>
std::vector<char> ReadAcl(TGet&& get) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> acl(static_cast<std::size_t>(size));
    const ssize_t got = get(acl.data(), acl.size());
    if (got >= 0) {
      acl.resize(static_cast<std::size_t>(got));
      return acl;
    }
    if (errno != ERANGE) return {};  // grown meanwhile: read again
  }
}

std::vector<char> AclOfFile(int fd) {
  return ReadAcl(
      [fd](char* into, std::size_t size) { return ::fgetxattr(fd, AclName, into, size); });
}

std::vector<char> AclOfName(int folder, const std::string& base) {
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + base;
  return ReadAcl(
      [&](char* into, std::size_t size) { return ::lgetxattr(path.c_str(), AclName, into, size); });
}

TOwnership OwnershipOf(const struct stat& st, const std::vector<char>& acl) {
  return {st.st_uid, st.st_gid, static_cast<std::uint32_t>(st.st_mode), !acl.empty()};
}

// Gives the copy what FolderRules decided; where the system will not let a part be given, the
// copy keeps less: no group permissions without the group, only its owner's without the ACL.
int GiveAttributes(int copy, const TCopyAttributes& attributes, const std::vector<char>& acl) {
  mode_t mode = attributes.Mode & 0777;
  const gid_t group = attributes.TakeGroup ? attributes.Group : gid_t(-1);
  if (!(attributes.TakeOwner && ::fchown(copy, attributes.Owner, group) == 0) &&
      attributes.TakeGroup && ::fchown(copy, uid_t(-1), group) != 0) {
    mode &= ~mode_t(0070);
  }
  if (const int err = KeptWhereKept(::fchmod(copy, mode)); err != 0) return err;
  if (acl.empty()) {
    // A folder's default ACL gives a new file entries of its own, which the mode just set would
    // bring to life (its group bits are their mask): the copy has none but its source's.
    if (::fremovexattr(copy, AclName) == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
    return KeptWhereKept(::fchmod(copy, mode & 0700));
  }
  if (::fsetxattr(copy, AclName, acl.data(), acl.size(), 0) == 0) return 0;
  return KeptWhereKept(::fchmod(copy, mode & 0700));
}

std::vector<std::string> FixedLeftovers(const TFolderName& game, const std::string& base) {
  std::vector<std::string> names = game.ListedLeftovers(base);
  names.push_back(FixedTempName(base));
  return names;
}

}  // namespace

void CopyOver(int from, const std::string& fromBase, const struct stat& fromFolder,
              const std::string& newName, TDestinationLink link, const TFile* replacing) {
  struct stat source;
  if (::fstat(from, &source) != 0) ThrowErrno();

  const TFolderName game(newName);
  const TPlace dest =
      Resolve(game, link == TDestinationLink::Replace ? TUse::Replace : TUse::ReplaceThrough);
  ThrowIfRefused(dest);
  if (link == TDestinationLink::FollowTrusted && dest.ViaLink && dest.Verdict == TVerdict::Missing)
    ThrowErrno(ENOENT);  // a link of the player's that leads nowhere: nothing to restore into
  const bool exists = dest.Verdict != TVerdict::Missing;
  const bool replacesFile = dest.Verdict == TVerdict::Use;
  // Renaming would ignore a read-only file's permissions; refuse as an in-place copy would be.
  if (replacesFile && !HasWriteBit(dest.Entry.St)) ThrowErrno(EACCES);
  if (replacing) {
    const TFileIdentity expected = replacing->Identity();
    if (!replacesFile || !(IdentityOf(dest.Entry.St) == expected)) ThrowChanged(dest.Shown);
  }
  const int folder = dest.Folder;
  const std::string& base = dest.Base;
  TEntryStat folderEntry;
  if (StatEntry(folder, "", folderEntry)) {
    const TRefusal locked = DecideFolder({folderEntry.Immutable, folderEntry.AppendOnly});
    if (locked != TRefusal::None)
      throw ERefusedFile(FileErrorCode::AccessDenied, RefusalText(locked, dest.Shown));
  }

  // Leftovers of copies to either name, in the game's folder only: a killed restore leaves its
  // hidden copy of the game, a killed patch its hidden backup, and each command cleans up after
  // both.
  RemoveLeftovers(game.Folder(), FixedLeftovers(game, game.Base()));
  if (SameEntry(fromFolder, game.FolderStat())) {
    RemoveLeftovers(game.Folder(), FixedLeftovers(game, fromBase));
  }

  std::string tempName;
  TTempNameGuard removeTemp(folder);
  TUniqueFd temp = OpenTempFile(folder, base, tempName);
  if (!temp.Valid()) ThrowErrno();
  removeTemp.Arm(tempName);

  if (const int err = CopyContents(from, temp.Get()); err != 0) ThrowErrno(err);
  // A restore keeps what the game's owner set on kvz.exe; a backup is like its source.
  const bool keeps = link == TDestinationLink::FollowTrusted && replacesFile;
  const std::vector<char> sourceAcl = AclOfFile(from);
  const std::vector<char> keptAcl = keeps ? AclOfName(folder, base) : std::vector<char>();
  const TOwnership keptOwnership = OwnershipOf(dest.Entry.St, keptAcl);
  const TCopyAttributes attributes =
      DecideCopyAttributes(OwnershipOf(source, sourceAcl), keeps ? &keptOwnership : nullptr,
                           {::geteuid(), ::geteuid() == 0});
  const std::vector<char> none;
  const std::vector<char>& acl = attributes.AclOf == TCopyAttributes::TAclOf::Kept     ? keptAcl
                                 : attributes.AclOf == TCopyAttributes::TAclOf::Source ? sourceAcl
                                                                                       : none;
  if (const int err = GiveAttributes(temp.Get(), attributes, acl); err != 0) ThrowErrno(err);
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (KeptWhereKept(::futimens(temp.Get(), times)) != 0) ThrowErrno();
  if (::fdatasync(temp.Get()) != 0) ThrowErrno();

  if (tempName.empty()) {
    // The complete copy gets its name: the final one when that is free; otherwise a hidden one
    // first, since a link cannot replace a file and a rename can.
    const int err = exists ? EEXIST : LinkUnnamed(temp.Get(), folder, base);
    if (err != 0) {
      if (err != EEXIST) ThrowErrno(err);
      const int e = TryTempNames(base, tempName, [&](const std::string& name) {
        return LinkUnnamed(temp.Get(), folder, name);
      });
      if (e != 0) ThrowErrno(e);
      removeTemp.Arm(tempName);
    }
  }
  if (!tempName.empty()) {
    // What the name holds now must still be what may be replaced: the file that was judged (or
    // any file or link, for a name replaced as a whole), never a folder or device.
    struct stat now;
    if (::fstatat(folder, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode)) {
        throw ERefusedFile(FileErrorCode::AccessDenied,
                           RefusalText(TRefusal::NotAFile, game.Shown()));
      }
      if (replacing && !SameEntry(now, dest.Entry.St)) ThrowChanged(dest.Shown);
    } else if (errno != ENOENT) {
      ThrowErrno();
    }
    if (::renameat(folder, tempName.c_str(), folder, base.c_str()) != 0) ThrowErrno();
    removeTemp.Release();
  }
  // From here the complete copy is in place, and only its folder entry may not be on disk yet.
  // Closed only now: earlier would widen the moment in which a kill leaves a hidden name.
  auto notOnDisk = [](int err) {
    const EFileSystemError error = ErrnoError(err);
    return ENotOnDisk(error.ErrorCode(), error.what());
  };
  if (temp.Close() != 0) throw notOnDisk(errno);
  const TUniqueFd flushed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!flushed.Valid() || ::fsync(flushed.Get()) != 0) throw notOnDisk(errno);
}
