// Where Steam keeps itself for the current user on Linux, the PATH-style folder list, and files
// read by name.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "GameFinder.h"
#include "PlatformFiles.h"

namespace fs = std::filesystem;

namespace {

fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
}

}  // namespace

std::string ReadFileStart(const fs::path& name, std::size_t limit) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return {};
  std::string text(limit, '\0');
  text.resize(std::fread(text.data(), 1, limit, file.get()));
  return text;
}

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
