// Where Steam keeps itself for the current user on Linux (native, the Flatpak or the snap), and the
// PATH-style folder list.
#include <cstdlib>
#include <string>

#include "GameFinder.h"

namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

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
    // So does the snap (Ubuntu's App Center), below the snap's folder in the home.
    search.SteamRoots.push_back(home + "/snap/steam/common/.local/share/Steam");
  }
  search.GameDirs = SplitFolderList(FromEnvironment("DORNVEX_GAME_DIRS"), ':');
  return search;
}
