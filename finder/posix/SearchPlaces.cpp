// Where Steam keeps itself for the current user on Linux, the PATH-style folder list, and the
// folders and files the finder reads, through POSIX.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "GameFinder.h"
#include "PlatformFiles.h"

namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct TCloseFolder {
  void operator()(DIR* folder) const { closedir(folder); }
};

struct TFreeName {
  void operator()(char* name) const { std::free(name); }
};

// What a name leads to, following links.
TFolderEntry::TKind KindOf(const std::string& name) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return TFolderEntry::TKind::Other;
  if (S_ISDIR(status.st_mode)) return TFolderEntry::TKind::Folder;
  return S_ISREG(status.st_mode) ? TFolderEntry::TKind::File : TFolderEntry::TKind::Other;
}

}  // namespace

std::vector<TFolderEntry> FolderEntries(const std::string& folder) {
  std::vector<TFolderEntry> entries;
  const std::unique_ptr<DIR, TCloseFolder> listing(opendir(folder.c_str()));
  if (!listing) return entries;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    switch (entry->d_type) {
      case DT_DIR: entries.push_back({name, TFolderEntry::TKind::Folder}); break;
      case DT_REG: entries.push_back({name, TFolderEntry::TKind::File}); break;
      case DT_LNK:
      case DT_UNKNOWN:  // file systems that do not say: ask
        entries.push_back({name, KindOf(folder + "/" + name)});
        break;
      default: entries.push_back({name, TFolderEntry::TKind::Other});
    }
  }
  return entries;
}

std::string ResolvedFolder(const std::string& folder) {
  if (folder.empty() || KindOf(folder) != TFolderEntry::TKind::Folder) return {};
  const std::unique_ptr<char, TFreeName> resolved(realpath(folder.c_str(), nullptr));
  return resolved ? resolved.get() : "";
}

std::FILE* OpenFileForReading(const std::string& name) {
  return std::fopen(name.c_str(), "rb");
}

TGameSearch PlatformGameSearch() {
  TGameSearch search;
  const std::string home = FromEnvironment("HOME");
  std::string data = FromEnvironment("XDG_DATA_HOME");
  if (data.empty() || data.front() != '/') data = home.empty() ? "" : home + "/.local/share";
  if (!home.empty()) search.SteamRoots.push_back(home + "/.steam/steam");
  if (!data.empty()) search.SteamRoots.push_back(data + "/Steam");
  if (!home.empty()) {
    // The Flatpak keeps its own home inside the sandbox's data folder.
    search.SteamRoots.push_back(home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam");
  }
  search.GameDirs = SplitFolderList(FromEnvironment("DORNVEX_GAME_DIRS"), ':');
  return search;
}
