#include "GameFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>

#include "AsciiCase.h"
#include "FileTexts.h"
#include "PosixErrors.h"

namespace {

constexpr int AccessDenied = 5;
constexpr const char* TempMark = ".dornvex-";
constexpr const char* TempLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t TempSuffixLength = 6;

[[noreturn]] void ThrowErrno() {
  throw ErrnoError(errno);
}

std::string CurrentFolderName() {
  std::unique_ptr<char, decltype(&std::free)> name(::getcwd(nullptr, 0), &std::free);
  return name ? std::string(name.get()) : std::string(".");
}

// The folder is opened for reading where it may be (to list it and flush it); a folder the user
// may only pass through is still a folder to work in.
TUniqueFd OpenFolder(const std::string& folder) {
  TUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid() && errno == EACCES)
    fd = TUniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) ThrowErrno();
  return fd;
}

std::vector<std::string> ListFolder(int folder) {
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

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A link may be followed where nobody but the player can have made it: the caller did, or the
// folder's owner did in a folder where nobody else may add or replace an entry (a sticky folder
// keeps others from replacing the owner's entries). "sudo dornvex-cli" in the player's own
// folder thus follows the player's links, as the player would.
bool TrustedLink(const struct stat& link, const struct stat& folder) {
  if (link.st_uid == ::geteuid()) return true;
  return link.st_uid == folder.st_uid && (!OthersMayWrite(folder) || (folder.st_mode & S_ISVTX));
}

std::string ReadLink(int folder, const std::string& name, const struct stat& link) {
  std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1,
                     '\0');
  const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  if (length < 0) ThrowErrno();
  // A link replaced by a longer one meanwhile: it is not the link that was judged.
  if (static_cast<std::size_t>(length) >= target.size()) throw ErrnoError(EAGAIN);
  target.resize(static_cast<std::size_t>(length));
  return target;
}

}  // namespace

bool OthersMayWrite(const struct stat& folder) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

TFolderName::TFolderName(const std::string& name) : FGiven(name) {
  // "dir/name", "/name" or a bare name of the current folder.
  const std::size_t slash = name.find_last_of('/');
  const bool bare = slash == std::string::npos;
  FFolderName = bare ? std::string(1, '.') : name.substr(0, std::max<std::size_t>(slash, 1));
  FBase = bare ? name : name.substr(slash + 1);
  FFolder = OpenFolder(FFolderName);
  if (::fstat(FFolder.Get(), &FFolderStat) != 0) ThrowErrno();

  FEntries = ListFolder(FFolder.Get());
  bool exact = false;
  std::vector<std::string> variants;
  for (const std::string& entry : FEntries) {
    if (entry == FBase) {
      exact = true;
    } else if (SameIgnoringAsciiCase(entry, FBase)) {
      variants.push_back(entry);
    }
  }
  if (!exact && variants.size() == 1) FBase = variants.front();
  FLeftovers = LeftoversOf(FBase);
}

std::vector<std::string> TFolderName::LeftoversOf(const std::string& base) const {
  std::vector<std::string> found;
  for (const std::string& entry : FEntries) {
    if (IsTempName(entry, base)) found.push_back(entry);
  }
  return found;
}

std::string TFolderName::Shown() const {
  const std::string folder = FFolderName == "." ? CurrentFolderName() : FFolderName;
  return FBase + " in " + folder;
}

TEntry Inspect(const TFolderName& name) {
  TEntry entry;
  if (::fstatat(name.Folder(), name.Base().c_str(), &entry.Own, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return entry;
    ThrowErrno();
  }
  entry.Exists = true;
  entry.IsLink = S_ISLNK(entry.Own.st_mode);
  if (!entry.IsLink) {
    entry.Final = entry.Own;
    entry.Leads = true;
    return entry;
  }
  entry.Trusted = TrustedLink(entry.Own, name.FolderStat());
  if (::fstatat(name.Folder(), name.Base().c_str(), &entry.Final, 0) == 0) {
    entry.Leads = true;
  } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != EACCES) {
    ThrowErrno();
  }
  return entry;
}

std::string LinkRefusal(const TFolderName& name) {
  return LinkRefusalText(name.Shown());
}

TUniqueFd OpenRegular(const TFolderName& name, int access) {
  const TEntry entry = Inspect(name);
  if (!entry.Exists) throw ErrnoError(ENOENT);
  const int flags = access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  TUniqueFd fd;
  if (entry.IsLink) {
    if (!entry.Trusted) throw ERefusedFile(AccessDenied, LinkRefusal(name));
    if (!entry.Leads) throw ErrnoError(ENOENT);
    if (!S_ISREG(entry.Final.st_mode)) throw ErrnoError(EACCES);
    // The link's text, read and then checked to belong to the link that was judged: a link
    // cannot be changed, only replaced, so the same entry holds the same text.
    const std::string target = ReadLink(name.Folder(), name.Base(), entry.Own);
    struct stat again;
    if (::fstatat(name.Folder(), name.Base().c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameEntry(again, entry.Own)) {
      throw ErrnoError(EAGAIN);
    }
    fd = TUniqueFd(::openat(name.Folder(), target.c_str(), flags));
  } else {
    if (!S_ISREG(entry.Own.st_mode)) throw ErrnoError(EACCES);
    // Another name of the same file, made by someone else in a shared folder, would lead the
    // writes to a file of the player's outside it.
    if (entry.Own.st_nlink > 1 && OthersMayWrite(name.FolderStat())) {
      throw ERefusedFile(
          AccessDenied,
          HardLinkRefusalText(
              name.Shown(), "Copy the game's file over it (cp --remove-destination) to patch it"));
    }
    fd = TUniqueFd(::openat(name.Folder(), name.Base().c_str(), flags | O_NOFOLLOW));
  }
  if (!fd.Valid()) ThrowErrno();
  struct stat opened;
  if (::fstat(fd.Get(), &opened) != 0) ThrowErrno();
  if (!S_ISREG(opened.st_mode)) throw ErrnoError(EACCES);
  // Replaced between the look and the open: not the file that was judged.
  if (!SameEntry(opened, entry.Final)) throw ErrnoError(EAGAIN);
  // Regular files ignore it, but a later read must not be told to come back later.
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string TempName(const std::string& base) {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> letter(0, std::string_view(TempLetters).size() - 1);
  std::string name = "." + base + TempMark;
  for (std::size_t i = 0; i < TempSuffixLength; ++i) name += TempLetters[letter(random)];
  return name;
}

// The base's case is not part of it: the game's platform makes one file of "KVZ.BAK" and
// "kvz.bak", so a copy that once went by either name is a leftover of the other.
bool IsTempName(const std::string& entry, const std::string& base) {
  const std::string prefix = "." + base + TempMark;
  if (entry.size() != prefix.size() + TempSuffixLength) return false;
  if (!SameIgnoringAsciiCase(std::string_view(entry).substr(0, prefix.size()), prefix)) {
    return false;
  }
  return entry.find_first_not_of(TempLetters, prefix.size()) == std::string::npos;
}

void RemoveLeftovers(int folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}
