/*
 * Builds small Steam and launcher trees in a temporary folder, searches them and compares the
 * outcome with the folders known to be there. A test lays out files, library lists and links,
 * hands the starting places to FindGameFolders or FindSteamLibraries, and passes the expected
 * paths through Resolved. Results are compared as vectors, so a wrong order or a duplicate fails
 * like a missing folder. The last two tests need no tree and check names and list texts directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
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
  // A u8 literal consists of char8_t in C++20, which fs::path reads as UTF-8. Plain char is read
  // in the native narrow encoding, which on Windows need not be UTF-8.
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

  // Game creates the file and returns its folder, so tree and expected list are made together. The
  // order matters: games of the root, then of the second library, then of the third, which only
  // the config/ list names.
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
  // Here c is the fourth level below steamapps/common; Zeta/a/b above, at the third, is still
  // found.
  Game(Common(root) / "Deep" / "a" / "b" / "c");
  Game(root / "steamapps" / "downloading" / "Kvz");

  EXPECT_EQ(FindGameFolders({.SteamRoots = Names({root})}).Folders, games);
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
  // Ten characters of the quoted third path remain, so the text ends inside an open quote and that
  // path must not be returned shortened.
  const std::string cutAfterSecond = whole.substr(0, whole.find(Quoted(third)) + 10);
  struct TCase {
    const char* Name;
    std::string List;
    TPaths Libraries;
  };
  // The root is expected in each case, because an existing Steam folder counts as a library
  // whatever its list says. The garbage needs its explicit length of 15, since a C string would
  // end at the first NUL, and its literal is split because the hex escape would otherwise swallow
  // the E.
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
  // The loop left its last case's list on disk, so the cut one is written again. C exists, but no
  // readable entry leads to it.
  Steam(root, cutAfterSecond);
  EXPECT_EQ(FindGameFolders({.SteamRoots = Names({root})}).Folders,
            Resolved({Common(root) / "A", Common(second) / "B"}));
}

TEST_F(GameFinderTest, AFolderReachedTwiceIsListedOnce) {
  const fs::path root = At("home/.local/share/Steam");
  const fs::path second = At("disk1/SteamLibrary");
  const fs::path rootLink = At("home/.steam/steam");
  DORNVEX_NEED(Link(root, rootLink) && Link(Common(root) / "Kvz", At("disk1/Linked")),
               SymbolicLinks);
  // The root through its link and by name, the second library spelt three ways.
  Steam(root,
        LibraryList({rootLink, root, second, second / "", At("disk1/../disk1/SteamLibrary")}));
  const fs::path game = Game(Common(root) / "Kvz");
  Game(game, "KVZ.EXE");  // two spellings in one folder: one game
  Link(game, Common(second) / "Kvz link");
  Link(Common(root), game / "loop");  // a link back up does not make the walk go round
  const fs::path other = Game(Common(second) / "Other");

  // The root is given three ways, the game directly and through a link, and disk1 holds both that
  // link and the second library. Folders must therefore be told apart by what they resolve to, not
  // by the path that led there.
  const TGameSearch search{.SteamRoots = Names({rootLink, root, root / "steamapps" / ".."}),
                           .GameDirs = Names({game, At("disk1/Linked"), At("disk1")})};
  EXPECT_EQ(FindSteamLibraries(search.SteamRoots), Resolved({root, second}));
  EXPECT_EQ(FindGameFolders(search).Folders, Resolved({game, other}));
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
  EXPECT_EQ(FindGameFolders(search).Folders, games);
}

TEST_F(GameFinderTest, FindsNothingWhereThereIsNothing) {
  EXPECT_EQ(FindGameFolders({}).Folders, TFolders());
  EXPECT_EQ(FindSteamLibraries({}), TFolders());
  Steam(At("Steam"), "");
  EXPECT_EQ(FindGameFolders(
                {.SteamRoots = Names({At("Steam"), At("no Steam")}), .GameDirs = {U8(At("")), ""}})
                .Folders,
            TFolders());
  // An existing Steam folder is a library even when it holds no games; the root that does not
  // exist is left out.
  EXPECT_EQ(FindSteamLibraries(Names({At("Steam"), At("no Steam")})), Resolved({At("Steam")}));
}

// Trees no library should hold but disks do: each case is searched with a folder limit of
// exactly the folders it holds, so a walk that lists a folder twice (round a loop, or through a
// second link) stops early and fails the case.
TEST_F(GameFinderTest, LinksLeadToEachFolderOnce) {
  DORNVEX_NEED(Link(At("."), At("probe/link")), SymbolicLinks);
  struct TCase {
    const char* Name;
    // Lays the case out below the library's steamapps/common, beside its own folder outside;
    // returns the game folders to be found.
    TPaths (*Make)(const fs::path& common, const fs::path& outside);
    std::size_t Folders;  // to be listed, steamapps/common included
  };
  const TCase cases[] = {
      {"40 links to . in steamapps/common",
       [](const fs::path& common, const fs::path&) {
         // A relative target is read from the folder holding the link, so all 40 lead back to
         // common. The four folders are common, Kvz, Other and Other/bin.
         for (int i = 0; i < 40; ++i) Link(".", common / ("loop " + std::to_string(i)));
         return TPaths{Game(common / "Kvz"), Game(common / "Other" / "bin")};
       },
       4},
      {"links back up from inside a game",
       [](const fs::path& common, const fs::path&) {
         const fs::path game = Game(common / "Kvz");
         Link(common, game / "library");
         // Seen from bin, .. is Kvz and ../.. is common, so only common, Kvz and bin are counted.
         Link("..", game / "bin" / "up");
         Link("../..", game / "bin" / "up two");
         return TPaths{game};
       },
       3},
      {"links to folders outside",
       [](const fs::path& common, const fs::path& outside) {
         const fs::path game = Game(outside / "Games" / "Kvz");
         // The game is reachable through three links but counted once. The five folders are
         // common, Kvz, Games, Empty and Empty/a, the last two without any game.
         Link(game, common / "Kvz");
         Link(game, common / "Kvz again");
         Link(outside / "Games", common / "Games");
         fs::create_directories(outside / "Empty" / "a");
         Link(outside / "Empty", common / "Empty");
         return TPaths{game};
       },
       5},
      {"dangling links",
       [](const fs::path& common, const fs::path& outside) {
         Link(outside / "missing", common / "Gone");
         fs::create_directories(common / "Kvz");
         // The name fits but no file is behind it, so Kvz is listed without being a game.
         // create_symlink makes a file link, which Windows keeps apart from folder links, and
         // needs its parent folder to exist.
         fs::create_symlink(outside / "missing.exe", common / "Kvz" / "kvz.exe");
         Link(common / "Gone", common / "Gone too");
         return TPaths{Game(common / "Real")};
       },
       3},
  };
  for (const TCase& c : cases) {
    const fs::path root = At(c.Name) / "Steam";
    Steam(root, "");
    const TFolders games = Resolved(c.Make(Common(root), At(c.Name) / "outside"));
    const TGameSearch search{.SteamRoots = Names({root})};
    const TGameFolders found = FindGameFolders(search, {.MaxFolders = c.Folders});
    EXPECT_EQ(found.Folders, games) << c.Name;
    EXPECT_FALSE(found.Stopped) << c.Name;
    // One folder less must stop the search. This proves the count exact, as a number set too high
    // would pass the check above unnoticed.
    const TGameFolders cut = FindGameFolders(search, {.MaxFolders = c.Folders - 1});
    ASSERT_TRUE(cut.Stopped) << c.Name << ": fewer folders than expected";
    EXPECT_EQ(cut.Stopped->Reason, TSearchStop::TReason::Folders) << c.Name;
  }
}

// Each place is searched until its folder or entry limit, the whole search until its time is
// up; what was found until then is kept, and the first limit met is named.
TEST_F(GameFinderTest, StopsAtItsLimitsWithWhatItFound) {
  const fs::path root = At("Steam");
  Steam(root, "");
  // steamapps/common lists 3 entries, each game folder 1.
  const fs::path a = Game(Common(root) / "A"), b = Game(Common(root) / "B"),
                 c = Game(Common(root) / "C");
  const fs::path elsewhere = Game(At("Elsewhere"));
  const TGameSearch search{.SteamRoots = Names({root}), .GameDirs = Names({elsewhere})};
  using TReason = TSearchStop::TReason;
  // The place as the finder names it: the library resolved, then its games' folder.
  const std::string common = Resolved({root})[0] + "/steamapps/common";
  struct TCase {
    const char* Name;
    TSearchLimits Limits;
    TPaths Found;
    std::optional<TReason> Reason;
    std::string Place;
  };
  // Searching common in full takes 4 folders (itself, A, B, C) and 3 + 1 + 1 + 1 = 6 entries. With
  // 3 folders C is not listed; with 5 entries they run out after B; with 2 even common's own 3 do
  // not fit. Elsewhere is still found, as each place has its own counts. Time is shared by the
  // whole search, so zero leaves nothing found anywhere.
  const TCase cases[] = {
      {"enough", {.MaxFolders = 4, .MaxEntries = 6}, {a, b, c, elsewhere}, std::nullopt, ""},
      {"three folders a place", {.MaxFolders = 3}, {a, b, elsewhere}, TReason::Folders, common},
      {"five entries a place", {.MaxEntries = 5}, {a, b, elsewhere}, TReason::Entries, common},
      {"two entries a place", {.MaxEntries = 2}, {elsewhere}, TReason::Entries, common},
      {"no time", {.MaxTime = std::chrono::milliseconds(0)}, {}, TReason::Time, common},
  };
  for (const TCase& c : cases) {
    const TGameFolders found = FindGameFolders(search, c.Limits);
    EXPECT_EQ(found.Folders, Resolved(c.Found)) << c.Name;
    ASSERT_EQ(found.Stopped.has_value(), c.Reason.has_value()) << c.Name;
    if (!c.Reason) continue;
    EXPECT_EQ(found.Stopped->Reason, *c.Reason) << c.Name;
    EXPECT_EQ(found.Stopped->Place, c.Place) << c.Name;
  }
}

TEST(GameFileNameTest, IsKvzExeInAnyCase) {
  for (const char* name : {"kvz.exe", "KVZ.EXE", "Kvz.Exe", "kVZ.eXe"}) {
    EXPECT_TRUE(IsGameFileName(name)) << name;
  }
  // The whole name must match: a missing letter, an extra space or suffix, or bytes outside ASCII
  // make it another name.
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
  // The current layout keeps each path in a numbered block, the older one directly as the value of
  // a numbered key. Other keys are skipped: of 0x1, -1, the empty key and 7, only 7 counts.
  // Entries whose path is absent, empty or a block are passed over, and those after them are still
  // read.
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
