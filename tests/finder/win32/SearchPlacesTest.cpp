// Where the finder looks on Windows: the Steam folder the registry names for the current user,
// and DORNVEX_GAME_DIRS split at ';'.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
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

constexpr const wchar_t* SteamKey = L"Software\\Valve\\Steam";

// Sets HKCU\Software\Valve\Steam\SteamPath for the life of the object, then puts back what
// was there.
class TSteamPathValue {
 public:
  explicit TSteamPathValue(const std::wstring& path) {
    DWORD size = sizeof(FOld);
    FHadOld = RegGetValueW(HKEY_CURRENT_USER, SteamKey, L"SteamPath", RRF_RT_REG_SZ, nullptr, FOld,
                           &size) == ERROR_SUCCESS;
    Set(path);
  }
  ~TSteamPathValue() {
    if (FHadOld) {
      Set(FOld);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, SteamKey, L"SteamPath");
    }
  }
  TSteamPathValue(const TSteamPathValue&) = delete;
  TSteamPathValue& operator=(const TSteamPathValue&) = delete;

 private:
  static void Set(const std::wstring& path) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, SteamKey, L"SteamPath", REG_SZ, path.c_str(),
                              static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  wchar_t FOld[1024] = {};
  bool FHadOld = false;
};

TEST(SearchPlacesTest, SteamFromTheRegistryAndTheFolderList) {
  const TTempDir temp;
  // Steam records its folder with forward slashes.
  const fs::path steam = temp.Path() / L"Steam";
  const TSteamPathValue value(steam.generic_wstring());
  _wputenv_s(L"DORNVEX_GAME_DIRS", L"C:\\games\\a;;relative\\b;");

  const TGameSearch search = PlatformGameSearch();
  ASSERT_FALSE(search.SteamRoots.empty());
  EXPECT_EQ(search.SteamRoots[0], U8(steam.generic_wstring()));
  EXPECT_EQ(search.GameDirs, std::vector<std::string>({"C:\\games\\a", "relative\\b"}));
  _wputenv_s(L"DORNVEX_GAME_DIRS", L"");

  const fs::path game = Game(Common(Steam(steam, LibraryList({steam}))) / "Kvz", "KVZ.EXE");
  EXPECT_EQ(FindGameFolders(PlatformGameSearch()).Folders, Resolved({game}));
}

}  // namespace
