// Folders and small files through Linux's POSIX calls: a folder is opened once, and its identity
// taken and its entries read and examined through that descriptor.
#include "Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "UniqueFd.h"

namespace {

TFileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// What name in folder leads to, links followed: a link that leads nowhere is Other.
TFolderEntry Examined(int folder, const char* name) {
  TFolderEntry entry{.Name = name, .Kind = TFolderEntry::TKind::Other, .Identity = {}};
  struct stat status;
  if (::fstatat(folder, name, &status, 0) != 0) return entry;
  if (S_ISDIR(status.st_mode)) {
    entry.Kind = TFolderEntry::TKind::Folder;
    entry.Identity = IdentityOf(status);
  } else if (S_ISREG(status.st_mode)) {
    entry.Kind = TFolderEntry::TKind::File;
  }
  return entry;
}

struct TFreeName {
  void operator()(char* name) const { std::free(name); }
};

}  // namespace

struct TFolderReader::TState {
  TUniqueFd Folder;
  TFileIdentity Identity;
};

TFolderReader::TFolderReader(const std::string& folder) {
  // O_DIRECTORY refuses anything else before it is opened, so a FIFO is never waited on;
  // O_NONBLOCK for a FIFO that takes the folder's place after that check.
  TUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  struct stat own;
  if (!fd.Valid() || ::fstat(fd.Get(), &own) != 0 || !S_ISDIR(own.st_mode)) return;
  FState.reset(new TState{std::move(fd), IdentityOf(own)});
}

TFolderReader::~TFolderReader() = default;
TFolderReader::TFolderReader(TFolderReader&&) noexcept = default;
TFolderReader& TFolderReader::operator=(TFolderReader&&) noexcept = default;

std::optional<TFileIdentity> TFolderReader::Identity() const {
  if (!FState) return std::nullopt;
  return FState->Identity;
}

// Linux's getdents64 on the descriptor the identity was taken from: a walk pays as many system
// calls per folder as opendir and readdir would, without their second look at the folder.
TFolderListing TFolderReader::Read(std::size_t maxEntries) {
  TFolderListing result;
  if (!FState) return result;
  const int folder = FState->Folder.Get();
  alignas(dirent64) char block[32 * 1024];
  for (;;) {
    const ssize_t size = ::getdents64(folder, block, sizeof block);
    if (size <= 0) break;  // the end, or a folder that cannot be read further: what was read
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (result.Entries.size() == maxEntries) {
        result.Cut = true;
        return result;
      }
      switch (entry->d_type) {
        case DT_REG: result.Entries.push_back({name, TFolderEntry::TKind::File, {}}); break;
        // Its identity is taken when it is opened: that of what is mounted on it, if anything.
        case DT_DIR: result.Entries.push_back({name, TFolderEntry::TKind::Folder, {}}); break;
        case DT_LNK:
        case DT_UNKNOWN:  // file systems that do not say: ask
          result.Entries.push_back(Examined(folder, name));
          break;
        default: result.Entries.push_back({name, TFolderEntry::TKind::Other, {}});
      }
    }
  }
  return result;
}

std::string ResolvedFolder(const std::string& folder) {
  struct stat status;
  if (folder.empty() || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return {};
  }
  const std::unique_ptr<char, TFreeName> resolved(::realpath(folder.c_str(), nullptr));
  return resolved ? resolved.get() : "";
}

std::optional<std::string> ReadSmallFile(const std::string& name, std::size_t maxBytes) {
  // Opening a device can act on it (a tape rewinds, a modem hangs up): look before opening.
  struct stat status;
  if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const TUniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > maxBytes) {
    return std::nullopt;
  }
  // One byte beyond the limit tells a file that grew since fstat.
  std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) text.resize(got + std::min(got, maxBytes - got + 1));
    const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got > maxBytes) return std::nullopt;
  }
  text.resize(got);
  return text;
}

std::string CurrentFolder() {
  const std::unique_ptr<char, TFreeName> name(::getcwd(nullptr, 0));
  // Only a folder removed from under us has no name; say where we are as the shell would.
  return name ? std::string(name.get()) : std::string(".");
}

bool ChangeFolder(const std::string& folder, std::string& why) {
  if (::chdir(folder.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}
