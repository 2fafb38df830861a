// Where the finder looks on Linux: the native and Flatpak Steam of the user in HOME, and
// DORNVEX_GAME_DIRS split at ':'.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "GameFinder.h"
#include "SteamTree.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace steamtree;

// Sets an environment variable (or unsets it, for nothing) for the life of the object.
class TEnvironmentVariable {
 public:
  TEnvironmentVariable(const char* name, std::optional<std::string> value) : FName(name) {
    if (const char* old = getenv(name)) FOld = old;
    Set(value);
  }
  ~TEnvironmentVariable() { Set(FOld); }
  TEnvironmentVariable(const TEnvironmentVariable&) = delete;
  TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(FName, value->c_str(), 1);
    } else {
      unsetenv(FName);
    }
  }
  const char* FName;
  std::optional<std::string> FOld;
};

TEST(SearchPlacesTest, SteamOfTheUserAndTheFolderList) {
  const TTempDir temp;
  const fs::path home = temp.Path() / "home";
  const TEnvironmentVariable homeVariable("HOME", home.string());
  const TEnvironmentVariable data("XDG_DATA_HOME", std::nullopt);
  const TEnvironmentVariable list("DORNVEX_GAME_DIRS", "/games/a::relative/b:");

  const TGameSearch search = PlatformGameSearch();
  EXPECT_EQ(search.SteamRoots, Names({home / ".steam/steam", home / ".local/share/Steam",
                                      home / ".var/app/com.valvesoftware.Steam/.local/share/Steam",
                                      home / "snap/steam/common/.local/share/Steam"}));
  EXPECT_EQ(search.GameDirs, std::vector<std::string>({"/games/a", "relative/b"}));

  // Only the Flatpak's Steam installed: its library is found.
  const fs::path flatpak = home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  const fs::path game = Game(Common(Steam(flatpak, LibraryList({flatpak}))) / "Kvz");
  EXPECT_EQ(FindGameFolders(PlatformGameSearch()).Folders, Resolved({game}));
}

TEST(SearchPlacesTest, DataFolderOfTheUsersChoice) {
  const TEnvironmentVariable home("HOME", "/home/player");
  const TEnvironmentVariable list("DORNVEX_GAME_DIRS", std::nullopt);
  {
    const TEnvironmentVariable data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(PlatformGameSearch().SteamRoots[1], "/data/Steam");
    EXPECT_TRUE(PlatformGameSearch().GameDirs.empty());
  }
  const TEnvironmentVariable relative("XDG_DATA_HOME", "data");  // not absolute: not used
  EXPECT_EQ(PlatformGameSearch().SteamRoots[1], "/home/player/.local/share/Steam");
}

}  // namespace
