// Where Steam keeps itself for the current user on Linux, and the PATH-style folder list.
#include <cstdlib>
#include <filesystem>

#include "GameFinder.h"

namespace fs = std::filesystem;

namespace {

fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
}

}  // namespace

TGameSearch PlatformGameSearch() {
  TGameSearch search;
  const fs::path home = FromEnvironment("HOME");
  fs::path data = FromEnvironment("XDG_DATA_HOME");
  if (!data.is_absolute() && !home.empty()) data = home / ".local/share";
  if (!home.empty()) search.SteamRoots.push_back(home / ".steam/steam");
  if (!data.empty()) search.SteamRoots.push_back(data / "Steam");
  if (!home.empty()) {
    // The Flatpak keeps its own home inside the sandbox's data folder.
    search.SteamRoots.push_back(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam");
  }
  search.GameDirs = SplitFolderList(FromEnvironment("DORNVEX_GAME_DIRS").native(), ':');
  return search;
}
