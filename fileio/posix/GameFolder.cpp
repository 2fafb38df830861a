#include "GameFolder.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "Accounts.h"
#include "AsciiCase.h"
#include "Folders.h"
#include "PosixErrors.h"

namespace {

using namespace FolderRules;

// The folder is opened for reading where it may be (to list it, flush it and read its
// attributes); a folder the user may only pass through is still a folder to work in.
TUniqueFd OpenFolder(const std::string& folder) {
  TUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid() && errno == EACCES)
    fd = TUniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) ThrowErrno();
  return fd;
}

std::vector<std::string> ReadListing(int folder) {
  std::vector<std::string> names;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;  // listed only to spell names and find leftovers: best effort
  const TUniqueDir dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
  return names;
}

// The folder's listing, read once for all the names a command looks up in it: the last one read
// is kept while the folder is unchanged (the same folder, modified at the same time), so a
// command lists a folder where case is ignored once, not once per name.
std::vector<std::string> ListFolder(int folder, const struct stat& st) {
  struct TKept {
    dev_t Device = 0;
    ino_t Inode = 0;
    struct timespec Modified {};
    std::vector<std::string> Names;
  };
  static std::mutex guard;
  static TKept kept;
  const std::lock_guard<std::mutex> hold(guard);
  const bool same = kept.Device == st.st_dev && kept.Inode == st.st_ino &&
                    kept.Modified.tv_sec == st.st_mtim.tv_sec &&
                    kept.Modified.tv_nsec == st.st_mtim.tv_nsec;
  if (!same) kept = {st.st_dev, st.st_ino, st.st_mtim, ReadListing(folder)};
  return kept.Names;
}

// The name with the case of every ASCII letter turned, or empty when it has none.
std::string OtherCase(const std::string& name) {
  std::string turned = name;
  bool any = false;
  for (char& c : turned) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      any = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      any = true;
    }
  }
  return any ? turned : std::string();
}

TEntryFacts::TKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return TEntryFacts::TKind::File;
  if (S_ISLNK(mode)) return TEntryFacts::TKind::Link;
  if (S_ISDIR(mode)) return TEntryFacts::TKind::Folder;
  return TEntryFacts::TKind::Special;
}

TMaker MakerOf(uid_t owner) {
  if (owner == ::geteuid()) return TMaker::Caller;
  return owner == 0 ? TMaker::Administrator : TMaker::Other;
}

bool Privileged() {
  return ::geteuid() == 0;
}

// Whether `user` may write what `st` describes, as its permission bits say (an ACL may allow
// more; it is not read, so the answer errs towards no).
bool MayWriteAs(uid_t user, const struct stat& st) {
  if (user == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
  const std::vector<gid_t> groups = GroupsOf(user);
  if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) {
    return (st.st_mode & S_IWGRP) != 0;
  }
  return (st.st_mode & S_IWOTH) != 0;
}

// `user` may replace the file in its folder: write the folder, and in a sticky one own the file
// or the folder.
bool MayReplaceAs(uid_t user, const struct stat& file, const struct stat& folder) {
  if (!MayWriteAs(user, folder)) return false;
  return !(folder.st_mode & S_ISVTX) || user == file.st_uid || user == folder.st_uid;
}

// A link's text, read and then checked to belong to the link that was judged: a link cannot be
// changed, only replaced, so the same entry holds the same text.
std::string ReadLink(int folder, const std::string& name, const struct stat& link) {
  std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1,
                     '\0');
  const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  if (length < 0) ThrowErrno();
  if (static_cast<std::size_t>(length) >= target.size()) ThrowErrno(EAGAIN);
  target.resize(static_cast<std::size_t>(length));
  struct stat again;
  if (::fstatat(folder, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameEntry(again, link)) {
    ThrowErrno(EAGAIN);
  }
  return target;
}

// A link followed by a privileged caller, whose maker's rights are checked at the chain's end.
struct TJudgedLink {
  uid_t Maker;
  std::string Shown;
};

// The walk of a chain: where it stands (a folder and a name in it) and what it met.
class TWalk {
 public:
  TWalk(const TFolderName& name, TUse use) : FUse(use) {
    FPlace.Folder = name.Folder();
    FPlace.FolderStat = name.FolderStat();
    FPlace.Base = name.Base();
    FPlace.Shown = name.Shown();
    FAskedFor = FPlace.Shown;
    FFolderShown = name.FolderShown();
  }

  TPlace Run() {
    for (;;) {
      if (!StatEntry(FPlace.Folder, FPlace.Base, FPlace.Entry)) {
        if (errno != ENOENT && errno != ENOTDIR) ThrowErrno();
        return Missing();
      }
      const struct stat& st = FPlace.Entry.St;
      TEntryFacts facts;
      facts.Kind = KindOf(st.st_mode);
      facts.Names = st.st_nlink;
      facts.SharedFolder = SharedFolder(FPlace.FolderStat);
      facts.Immutable = FPlace.Entry.Immutable;
      facts.AppendOnly = FPlace.Entry.AppendOnly;
      facts.OthersInStickyFolder = (FPlace.FolderStat.st_mode & S_ISVTX) && !Privileged() &&
                                   st.st_uid != ::geteuid() &&
                                   FPlace.FolderStat.st_uid != ::geteuid();
      const TDecision decision = Decide(facts, FUse);
      switch (decision.Verdict) {
        case TVerdict::Refuse: return Refuse(decision.Why);
        case TVerdict::Missing: return Missing();
        case TVerdict::Use:
        case TVerdict::ReplaceItself: FPlace.Verdict = decision.Verdict; return Finish();
        case TVerdict::Follow: break;
      }
      if (!Judge(st, FPlace.Shown)) return Refuse(TRefusal::UntrustedLink);
      const std::string target = ReadLink(FPlace.Folder, FPlace.Base, st);
      if (!WalkTo(target)) return Missing();
    }
  }

 private:
  // A link met on the way: trusted now, or (for a privileged caller) once its maker's rights on
  // the chain's end are known.
  bool Judge(const struct stat& link, const std::string& shown) {
    if (++FHops > MaxHops) ThrowErrno(ELOOP);
    FPlace.ViaLink = true;
    const TMaker maker = MakerOf(link.st_uid);
    if (TrustLink(maker, false, false)) return true;
    if (!Privileged()) {
      FRefusedAt = shown;
      return false;
    }
    FPending.push_back({link.st_uid, shown});
    return true;
  }

  // Moves to the last component of `target`, relative to the current folder, opening each
  // folder on the way without following it; links among them are judged and spliced in.
  // False where the path leads nowhere.
  bool WalkTo(std::string target) {
    TUniqueFd folder;
    int at = FPlace.Folder;
    std::string shown = FFolderShown;
    std::size_t pos = 0;
    auto restartAtRoot = [&] {
      folder = TUniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!folder.Valid()) ThrowErrno();
      at = folder.Get();
      shown = "";
    };
    if (!target.empty() && target[0] == '/') restartAtRoot();
    for (;;) {
      while (pos < target.size() && target[pos] == '/') ++pos;
      const std::size_t end = std::min(target.find('/', pos), target.size());
      const std::string part = target.substr(pos, end - pos);
      std::size_t next = end;
      while (next < target.size() && target[next] == '/') ++next;
      const bool last = next >= target.size();
      if (last) {
        if (part.empty() || part == "." || part == "..") return false;  // a folder, not a file
        if (folder.Valid()) FPlace.OwnFolder = std::move(folder);
        if (FPlace.OwnFolder.Valid()) {
          FPlace.Folder = FPlace.OwnFolder.Get();
        } else {
          FPlace.Folder = at;
        }
        if (::fstat(FPlace.Folder, &FPlace.FolderStat) != 0) ThrowErrno();
        FPlace.Base = part;
        FFolderShown = shown.empty() ? "/" : shown;
        FPlace.Shown = part + " in " + FFolderShown;
        return true;
      }
      TUniqueFd sub(::openat(at, part.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
      if (!sub.Valid()) {
        if (errno == ENOENT) return false;
        if (errno != ENOTDIR) ThrowErrno();
        struct stat link;
        if (::fstatat(at, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) ThrowErrno();
        if (!S_ISLNK(link.st_mode)) return false;  // a file where a folder should be
        if (!Judge(link, part + " in " + (shown.empty() ? "/" : shown))) {
          throw ERefused{};
        }
        // The link's text takes its place in what is left of the path.
        std::string spliced = ReadLink(at, part, link);
        const bool absolute = !spliced.empty() && spliced[0] == '/';
        if (next < target.size()) {
          spliced += '/';
          spliced.append(target, next, std::string::npos);
        }
        target = std::move(spliced);
        pos = 0;
        if (absolute) restartAtRoot();
        continue;
      }
      folder = std::move(sub);
      at = folder.Get();
      shown = (shown == "/" ? "" : shown) + "/" + part;
      pos = next;
    }
  }

  struct ERefused {};

  TPlace Missing() {
    FPlace.Verdict = TVerdict::Missing;
    return Finish();
  }

  // An untrusted link is named where it is; anything else by the name asked for.
  TPlace Refuse(TRefusal why) {
    FPlace.Refused = why;
    FPlace.RefusedText = RefusalText(
        why, why == TRefusal::UntrustedLink && !FRefusedAt.empty() ? FRefusedAt : FAskedFor);
    return std::move(FPlace);
  }

  // A privileged caller's links made by others: followed only to a file their makers may
  // write (and replace, where the copy replaces it) themselves.
  TPlace Finish() {
    if (!FPending.empty()) {
      const bool exists = FPlace.Verdict != TVerdict::Missing;
      for (const TJudgedLink& link : FPending) {
        const bool mayWrite = exists && MayWriteAs(link.Maker, FPlace.Entry.St) &&
                              (FUse != TUse::ReplaceThrough ||
                               MayReplaceAs(link.Maker, FPlace.Entry.St, FPlace.FolderStat));
        // A link to nothing: the copy would make a file in the maker's stead.
        const bool mayMake = !exists && MayWriteAs(link.Maker, FPlace.FolderStat);
        if (!TrustLink(TMaker::Other, true, mayWrite || mayMake)) {
          FRefusedAt = link.Shown;
          return Refuse(TRefusal::UntrustedLink);
        }
      }
    }
    return std::move(FPlace);
  }

 public:
  TPlace RunCatching() {
    try {
      return Run();
    } catch (const ERefused&) {
      return Refuse(TRefusal::UntrustedLink);
    }
  }

 private:
  TUse FUse;
  TPlace FPlace;
  std::string FFolderShown;
  std::string FAskedFor;
  std::string FRefusedAt;
  std::vector<TJudgedLink> FPending;
  int FHops = 0;
};

}  // namespace

void ThrowErrno(int err) {
  throw ErrnoError(err);
}

void ThrowErrno() {
  throw ErrnoError(errno);
}

void ThrowChanged(const std::string& shown) {
  throw EFileSystemError(FileErrorCode::InUse,
                         shown +
                             " changed while Dornvex was looking at it; nothing was changed. "
                             "Try again");
}

bool HasWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) != 0;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TFileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool SharedFolder(const struct stat& folder) {
  const bool othersOwn = folder.st_uid != ::geteuid() && folder.st_uid != 0;
  return othersOwn || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool StatEntry(int folder, const std::string& name, TEntryStat& entry) {
  const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  struct statx x;
  if (::statx(folder, name.c_str(), flags, STATX_BASIC_STATS, &x) != 0) {
    if (errno != ENOSYS) return false;
    entry = {};
    return ::fstatat(folder, name.c_str(), &entry.St, flags) == 0;
  }
  entry = {};
  struct stat& st = entry.St;
  st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  st.st_ino = x.stx_ino;
  st.st_mode = x.stx_mode;
  st.st_nlink = x.stx_nlink;
  st.st_uid = x.stx_uid;
  st.st_gid = x.stx_gid;
  st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
  st.st_size = static_cast<off_t>(x.stx_size);
  entry.Immutable =
      (x.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (x.stx_attributes & STATX_ATTR_IMMUTABLE);
  entry.AppendOnly =
      (x.stx_attributes_mask & STATX_ATTR_APPEND) && (x.stx_attributes & STATX_ATTR_APPEND);
  return true;
}

TFolderName::TFolderName(const std::string& name) : FGiven(name) {
  // "dir/name", "/name" or a bare name of the current folder.
  const std::size_t slash = name.find_last_of('/');
  const bool bare = slash == std::string::npos;
  const std::string folder =
      bare ? std::string(1, '.') : name.substr(0, std::max<std::size_t>(slash, 1));
  FBase = bare ? name : name.substr(slash + 1);
  FFolder = OpenFolder(folder);
  if (::fstat(FFolder.Get(), &FFolderStat) != 0) ThrowErrno();
  FFolderShown = folder == "." ? CurrentFolder() : folder;

  // Case matters only where the file system ignores it. There the given spelling and the other
  // both reach the file (a FUSE file system may even give each spelling an inode of its own),
  // and the folder tells how the file is spelled; elsewhere the other spelling is missing, or
  // another file that the listing shows beside the given one.
  struct stat given, other;
  const std::string turned = OtherCase(FBase);
  if (turned.empty() || ::fstatat(FFolder.Get(), FBase.c_str(), &given, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstatat(FFolder.Get(), turned.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0) {
    return;
  }
  FListing = ListFolder(FFolder.Get(), FFolderStat);
  if (std::find(FListing.begin(), FListing.end(), FBase) != FListing.end()) return;
  for (const std::string& entry : FListing) {
    if (SameIgnoringAsciiCase(entry, FBase)) {
      FBase = entry;
      return;
    }
  }
}

std::vector<std::string> TFolderName::ListedLeftovers(const std::string& base) const {
  std::vector<std::string> found;
  for (const std::string& entry : FListing) {
    if (IsTempName(entry, base)) found.push_back(entry);
  }
  return found;
}

TPlace Resolve(const TFolderName& name, TUse use) {
  return TWalk(name, use).RunCatching();
}

void ThrowIfRefused(const TPlace& place) {
  if (place.Refused != TRefusal::None)
    throw ERefusedFile(FileErrorCode::AccessDenied, place.RefusedText);
}

TUniqueFd OpenRegular(const TFolderName& name, TUse use, int access, TPlace* where) {
  TPlace place = Resolve(name, use);
  ThrowIfRefused(place);
  if (place.Verdict == TVerdict::Missing) ThrowErrno(ENOENT);
  if (!S_ISREG(place.Entry.St.st_mode)) ThrowErrno(EACCES);
  TUniqueFd fd(::openat(place.Folder, place.Base.c_str(),
                        access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) ThrowErrno();
  struct stat opened;
  if (::fstat(fd.Get(), &opened) != 0) ThrowErrno();
  // Replaced between the look and the open: not the file that was judged.
  if (!S_ISREG(opened.st_mode) || !SameEntry(opened, place.Entry.St)) ThrowChanged(name.Shown());
  // Regular files ignore it, but a later read must not be told to come back later.
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) ThrowErrno();
  if (where) *where = std::move(place);
  return fd;
}

void RemoveLeftovers(int folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        MayRemoveLeftover(KindOf(st.st_mode))) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}
