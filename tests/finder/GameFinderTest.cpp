#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameFinder.h"
#include "MachineNeeds.h"
#include "SteamTree.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace steamtree;
using TFolders = std::vector<std::string>;
using TPaths = std::vector<fs::path>;

class GameFinderTest : public ::testing::Test {
 protected:
  fs::path At(const char* relative) const { return FTemp.Path() / fs::path(relative); }
  fs::path At(const char8_t* relative) const { return FTemp.Path() / fs::path(relative); }

  TTempDir FTemp;
};

TEST_F(GameFinderTest, ListsGamesOfEveryLibraryInSteamsOrder) {
  const fs::path root = At("home/.local/share/Steam");
  const fs::path second = At("disk1/SteamLibrary");
  const fs::path third = At("disk2/Games/Steam");
  const fs::path unplugged = At("unplugged-disk/SteamLibrary");  // named, not there
  Steam(root, LibraryList({root, unplugged, second}));
  // The older client's list, in config/, names one more.
  WriteText(root / "config" / "libraryfolders.vdf",
            "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"1\"\t\t" +
                Quoted(third) + "\n}\n");

  const TFolders games = Resolved({
      Game(Common(root) / "Kvz"),
      Game(Common(root) / "Kvz Gold" / "Bin", "KVZ.EXE"),
      Game(Common(root) / "Zeta" / "a" / "b", "Kvz.Exe"),  // as deep as the search goes
      Game(Common(second) / "Kvz"),
      Game(Common(third) / "Kvz"),
  });
  // Not games: a folder of the name, other names, too deep, outside steamapps/common.
  fs::create_directories(Common(root) / "Other" / "kvz.exe");
  Game(Common(root) / "Other", "kvz.exe.bak");
  Game(Common(root) / "Other", "xkvz.exe");
  Game(Common(root) / "Deep" / "a" / "b" / "c");
  Game(root / "steamapps" / "downloading" / "Kvz");

  EXPECT_EQ(FindGameFolders({.SteamRoots = Names({root})}), games);
  EXPECT_EQ(FindSteamLibraries(Names({root})), Resolved({root, second, third}));
}

TEST_F(GameFinderTest, ADamagedLibraryListYieldsWhatItCanRead) {
  const fs::path root = At("Steam");
  const fs::path second = At("disk1/SteamLibrary");
  const fs::path third = At("disk2/SteamLibrary");
  Game(Common(root) / "A");
  Game(Common(second) / "B");
  Game(Common(third) / "C");
  const std::string whole = LibraryList({root, second, third});
  const std::string cutAfterSecond = whole.substr(0, whole.find(Quoted(third)) + 10);
  struct TCase {
    const char* Name;
    std::string List;
    TPaths Libraries;
  };
  const TCase cases[] = {
      {"whole", whole, {root, second, third}},
      {"cut inside the third path", cutAfterSecond, {root, second}},
      {"cut after the second path",
       whole.substr(0, whole.find(Quoted(second)) + Quoted(second).size()),
       {root, second}},
      {"no list", "", {root}},
      {"not a library list", "\"config\" { \"0\" { \"path\" " + Quoted(second) + " } }", {root}},
      {"binary garbage",
       std::string("\x7f"
                   "ELF\0\0\x01\xff{{{\"\"}}",
                   15),
       {root}},
      {"stray brace first", "}" + whole, {root}},
  };
  for (const TCase& c : cases) {
    Steam(root, c.List);
    EXPECT_EQ(FindSteamLibraries(Names({root})), Resolved(c.Libraries)) << c.Name;
  }
  Steam(root, cutAfterSecond);
  EXPECT_EQ(FindGameFolders({.SteamRoots = Names({root})}),
            Resolved({Common(root) / "A", Common(second) / "B"}));
}

TEST_F(GameFinderTest, AFolderReachedTwiceIsListedOnce) {
  const fs::path root = At("home/.local/share/Steam");
  const fs::path second = At("disk1/SteamLibrary");
  const fs::path rootLink = At("home/.steam/steam");
  DORNVEX_NEED(Link(root, rootLink) && Link(Common(root) / "Kvz", At("disk1/Linked")),
               "symbolic links (Windows: Developer Mode or the right to make them)");
  // The root through its link and by name, the second library spelt three ways.
  Steam(root,
        LibraryList({rootLink, root, second, second / "", At("disk1/../disk1/SteamLibrary")}));
  const fs::path game = Game(Common(root) / "Kvz");
  Game(game, "KVZ.EXE");  // two spellings in one folder: one game
  Link(game, Common(second) / "Kvz link");
  Link(Common(root), game / "loop");  // a link back up does not make the walk go round
  const fs::path other = Game(Common(second) / "Other");

  const TGameSearch search{.SteamRoots = Names({rootLink, root, root / "steamapps" / ".."}),
                           .GameDirs = Names({game, At("disk1/Linked"), At("disk1")})};
  EXPECT_EQ(FindSteamLibraries(search.SteamRoots), Resolved({root, second}));
  EXPECT_EQ(FindGameFolders(search), Resolved({game, other}));
}

TEST_F(GameFinderTest, SearchesTheFoldersOfOtherLaunchers) {
  const TFolders games = Resolved({
      Game(At("Games/Solo")),                            // a game folder itself
      Game(At("Heroic/First")),                          // a launcher's folder of games
      Game(At("Heroic/Second/drive_c/Kvz"), "KVZ.EXE"),  // a Wine prefix inside it
      Game(At(u8"Heroic/Ünïcödé ゲーム")),               // a name outside ASCII
  });
  Game(At("Heroic/Third/drive_c/Games/Kvz"));  // too deep
  WriteText(At("a file"), "");
  const TGameSearch search{
      .GameDirs = Names({At("Games/Solo"), At("missing"), At("a file"), At("Heroic")})};
  EXPECT_EQ(FindGameFolders(search), games);
}

TEST_F(GameFinderTest, FindsNothingWhereThereIsNothing) {
  EXPECT_EQ(FindGameFolders({}), TFolders());
  EXPECT_EQ(FindSteamLibraries({}), TFolders());
  Steam(At("Steam"), "");
  EXPECT_EQ(FindGameFolders(
                {.SteamRoots = Names({At("Steam"), At("no Steam")}), .GameDirs = {U8(At("")), ""}}),
            TFolders());
  EXPECT_EQ(FindSteamLibraries(Names({At("Steam"), At("no Steam")})), Resolved({At("Steam")}));
}

TEST(GameFileNameTest, IsKvzExeInAnyCase) {
  for (const char* name : {"kvz.exe", "KVZ.EXE", "Kvz.Exe", "kVZ.eXe"}) {
    EXPECT_TRUE(IsGameFileName(name)) << name;
  }
  for (const char* name : {"kvz.ex", "kvz.exe.bak", "kvz.exe ", " kvz.exe", "kvz_exe", "kvz",
                           "kvz.bak", "\xEF\xBD\x8Bvz.exe", "KVZ.EXE\xCC\x81", ""}) {
    EXPECT_FALSE(IsGameFileName(name)) << name;
  }
}

TEST(LibraryPathsTest, ReadsBothLayoutsOfTheList) {
  struct TCase {
    const char* Name;
    const char* Text;
    std::vector<std::string> Paths;
  };
  const TCase cases[] = {
      {"current",
       R"("libraryfolders" { "0" { "path" "/a" "apps" { "1" "2" } } "1" { "path" "/b" } })",
       {"/a", "/b"}},
      {"older",
       R"("LibraryFolders" { "TimeNextStatsReport" "1" "ContentStatsID" "-2" "1" "D:\\Steam Library" "2" "/c" })",
       {"D:\\Steam Library", "/c"}},
      {"keys in any case", R"("LIBRARYFOLDERS" { "0" { "Path" "/a" } })", {"/a"}},
      {"entries without a path",
       R"("libraryfolders" { "0" { "label" "x" } "1" { "path" {} } "2" "" "3" { "path" "" } "4" { "path" "/d" } })",
       {"/d"}},
      {"only numbered keys",
       R"("libraryfolders" { "path" "/x" "0x1" "/y" "-1" "/z" "" "/w" "7" "/v" })",
       {"/v"}},
      {"another list first", R"("other" { "0" "/x" } "libraryfolders" { "0" "/a" })", {"/a"}},
      {"not a list", R"("libraryfolders" "/a")", {}},
      {"empty", "", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(LibraryPathsIn(c.Text), c.Paths) << c.Name;
}

}  // namespace
