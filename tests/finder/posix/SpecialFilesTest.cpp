// The finder among FIFOs and devices, which only POSIX lays out: a library list that is a FIFO
// (whose ordinary open waits for a writer for good) or leads to a device, and FIFOs or devices
// among a library's entries. Each is passed over; a regression shows as a case that never ends
// (ctest's time limit).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "GameFinder.h"
#include "MachineNeeds.h"
#include "SteamTree.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace steamtree;

bool Fifo(const fs::path& name) {
  fs::create_directories(name.parent_path());
  return ::mkfifo(name.c_str(), 0600) == 0;
}

TEST(GameFinderSpecialFilesTest, ALibraryListThatIsNoFileIsPassedOver) {
  DORNVEX_NEED(fs::is_character_file("/dev/null"), "/dev/null as the character device it is");
  const TTempDir temp;
  const fs::path root = temp.Path() / "Steam";
  const fs::path second = temp.Path() / "disk1" / "SteamLibrary";
  const fs::path game = Game(Common(root) / "Kvz");
  Game(Common(second) / "Kvz");
  const fs::path list = root / "steamapps" / "libraryfolders.vdf";
  const fs::path older = root / "config" / "libraryfolders.vdf";
  struct TCase {
    const char* Name;
    void (*Make)(const fs::path& list);
  };
  const TCase cases[] = {
      {"a FIFO", [](const fs::path& name) { ASSERT_TRUE(Fifo(name)); }},
      {"a link to a FIFO",
       [](const fs::path& name) {
         ASSERT_TRUE(Fifo(name.parent_path() / "pipe"));
         fs::create_symlink("pipe", name);
       }},
      {"a link to /dev/null", [](const fs::path& name) { fs::create_symlink("/dev/null", name); }},
      {"a folder", [](const fs::path& name) { fs::create_directories(name); }},
  };
  for (const TCase& c : cases) {
    for (const fs::path& name : {list, older}) {
      fs::remove_all(list);
      fs::remove_all(root / "steamapps" / "pipe");
      fs::remove_all(root / "config");
      // The other list names the second library, so it is read around the one that is not.
      WriteText(name == list ? older : list, LibraryList({root, second}));
      fs::create_directories(name.parent_path());
      c.Make(name);
      EXPECT_EQ(FindSteamLibraries(Names({root})), Resolved({root, second}))
          << c.Name << " as " << name;
    }
    fs::remove_all(list);
    fs::remove_all(root / "config");
    c.Make(list);
    const TGameFolders found = FindGameFolders({.SteamRoots = Names({root})});
    EXPECT_EQ(found.Folders, Resolved({game})) << c.Name;
    EXPECT_FALSE(found.Stopped) << c.Name;
    fs::remove_all(root / "steamapps" / "pipe");
  }
}

TEST(GameFinderSpecialFilesTest, FifosAndDevicesAmongTheEntriesAreNotGames) {
  DORNVEX_NEED(fs::is_character_file("/dev/null"), "/dev/null as the character device it is");
  const TTempDir temp;
  const fs::path root = Steam(temp.Path() / "Steam", "");
  const fs::path common = Common(root);
  ASSERT_TRUE(Fifo(common / "Fifo" / "kvz.exe"));
  fs::create_directories(common / "Device");
  fs::create_symlink("/dev/null", common / "Device" / "KVZ.EXE");
  ASSERT_TRUE(Fifo(common / "Pipe named like a game folder"));
  fs::create_symlink(common / "Pipe named like a game folder", common / "Link to the pipe");
  fs::create_symlink("/dev/null", common / "Link to a device");
  const fs::path game = Game(common / "Kvz");
  ASSERT_TRUE(Fifo(game / "pipe"));
  fs::create_symlink("/dev/null", game / "null");

  const TGameFolders found = FindGameFolders({.SteamRoots = Names({root})});
  EXPECT_EQ(found.Folders, Resolved({game}));
  EXPECT_FALSE(found.Stopped);
}

}  // namespace
