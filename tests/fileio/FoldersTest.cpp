// The file layer's folders and small files, on real folders of whichever platform this is built
// for. What only one platform can lay out (FIFOs, devices; drive letters) is beside it in
// posix/ and win32/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Folders.h"
#include "MachineNeeds.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using TKind = TFolderEntry::TKind;

// A name as the file layer takes and gives it: UTF-8.
std::string U8(const fs::path& path) {
  // Goes through u8string because path::string() would convert to the code page on Windows and
  // could lose characters. The bytes are copied unchanged, just from char8_t to char.
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// Folders list their entries in no fixed order, so tests that use positions sort first. Names
// compare byte by byte: "file", "folder", then the name starting with Ü, whose first UTF-8 byte
// lies above ASCII.
std::vector<TFolderEntry> Sorted(std::vector<TFolderEntry> entries) {
  std::ranges::sort(entries, {}, &TFolderEntry::Name);
  return entries;
}

// A link to a folder, or false where the system makes none (Windows without the privilege,
// Wine).
bool FolderLink(const fs::path& target, const fs::path& link) {
  // The overload with an error code keeps a refusal from throwing, so the caller can treat it as a
  // missing ability of the machine.
  std::error_code error;
  fs::create_directory_symlink(target, link, error);
  return !error;
}

TEST(FoldersTest, ListsEachEntryWithTheKindOfWhatItIs) {
  const TTempDir dir;
  fs::create_directories("folder/inner");
  WriteFile("file", {1});
  WriteFile(fs::path(u8"Ünïcödé ゲーム"), {});

  const auto listing = ListFolder(".");
  ASSERT_TRUE(listing);
  EXPECT_FALSE(listing->Cut);
  const std::vector<TFolderEntry> entries = Sorted(listing->Entries);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name, "file");
  EXPECT_EQ(entries[0].Kind, TKind::File);
  EXPECT_FALSE(entries[0].Identity);
  EXPECT_EQ(entries[1].Name, "folder");
  EXPECT_EQ(entries[1].Kind, TKind::Folder);
  EXPECT_EQ(entries[2].Name, U8(fs::path(u8"Ünïcödé ゲーム")));
  EXPECT_EQ(entries[2].Kind, TKind::File);

  // A folder has one identity, whatever name leads to it, and no other folder has it; where the
  // listing gives one (Windows), it is the same.
  const auto folder = TFolderReader("folder").Identity();
  ASSERT_TRUE(folder);
  // Where the listing leaves the identity out there is nothing to compare, and the reader's own
  // answer is tested alone.
  if (entries[1].Identity) {
    EXPECT_EQ(*entries[1].Identity, *folder);
  }
  EXPECT_EQ(TFolderReader(U8(dir.Path() / "folder" / "inner" / "..")).Identity(), folder);
  EXPECT_NE(TFolderReader(".").Identity(), folder);
  EXPECT_NE(TFolderReader("folder/inner").Identity(), folder);
}

TEST(FoldersTest, LinksAreFollowed) {
  const TTempDir dir;
  fs::create_directories("folder");
  WriteFile("file", {});
  DORNVEX_NEED(FolderLink("folder", "to folder") && FolderLink(".", "to here") &&
                   FolderLink("nowhere", "dangling"),
               SymbolicLinks);
  // May throw: the folder links above have already shown that links can be made here.
  fs::create_symlink("file", "to file");

  const auto listing = ListFolder(".");
  ASSERT_TRUE(listing);
  const std::vector<TFolderEntry> entries = Sorted(listing->Entries);
  // The file, the folder and four links: a dangling link is listed too, not dropped.
  ASSERT_EQ(entries.size(), 6u);
  // The result is dereferenced unchecked, so ask just for names that are in the listing.
  const auto entry = [&](const char* name) {
    return *std::ranges::find(entries, name, &TFolderEntry::Name);
  };
  EXPECT_EQ(entry("dangling").Kind, TKind::Other);
  EXPECT_EQ(entry("to file").Kind, TKind::File);
  EXPECT_EQ(entry("to folder").Kind, TKind::Folder);
  EXPECT_EQ(entry("to folder").Identity, TFolderReader("folder").Identity());
  EXPECT_EQ(entry("to here").Kind, TKind::Folder);
  EXPECT_EQ(entry("to here").Identity, TFolderReader(".").Identity());
  EXPECT_EQ(TFolderReader("to folder").Identity(), TFolderReader("folder").Identity());
  EXPECT_EQ(ResolvedFolder("to folder"), U8(fs::canonical("folder")));
  // The link leads back to its own folder, so going through it twice changes nothing, and the
  // resolved name keeps no trace of it.
  EXPECT_EQ(ResolvedFolder("to here/to here/folder"), U8(fs::canonical("folder")));
  EXPECT_FALSE(ListFolder("dangling"));
  EXPECT_EQ(ResolvedFolder("dangling"), "");
}

TEST(FoldersTest, ListsNoMoreThanAskedFor) {
  const TTempDir dir;
  for (const char* name : {"a", "b", "c", "d"}) WriteFile(name, {});
  fs::create_directory("empty");
  struct TCase {
    std::size_t Asked;
    std::size_t Given;
    bool Cut;
  };
  // The folder holds five entries, four files and "empty". Asking for exactly five gives them all
  // and is not a cut; asking for three gives three and is.
  for (const TCase& c :
       {TCase{0, 0, true}, TCase{3, 3, true}, TCase{5, 5, false}, TCase{6, 5, false}}) {
    const auto listing = ListFolder(".", c.Asked);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->Entries.size(), c.Given) << c.Asked;
    EXPECT_EQ(listing->Cut, c.Cut) << c.Asked;
  }
  // A limit of 0 cuts nothing off an empty folder: Cut tells that something was left out, not that
  // the limit was reached.
  const auto empty = ListFolder("empty", 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Entries.empty());
  EXPECT_FALSE(empty->Cut);
}

TEST(FoldersTest, OnlyFoldersAreListedAndResolved) {
  const TTempDir dir;
  fs::create_directories("a/b");
  WriteFile("file", {});
  // An empty name counts as no folder rather than the current one, and the last name passes
  // through real folders before it ends at a missing one.
  for (const char* name : {"file", "missing", "", "a/b/../../missing"}) {
    EXPECT_FALSE(TFolderReader(name).IsOpen()) << name;
    EXPECT_FALSE(TFolderReader(name).Identity()) << name;
    EXPECT_FALSE(ListFolder(name)) << name;
    EXPECT_EQ(ResolvedFolder(name), "") << name;
  }
  // Absolute, each folder spelt once: the platform's own spelling of the canonical name.
  const std::string a = U8(fs::canonical("a"));
  EXPECT_TRUE(fs::path(a).is_absolute());
  for (const std::string& name : {std::string("a"), std::string("a/b/.."), std::string("./a/"),
                                  U8(dir.Path() / "a" / "b" / "..")}) {
    EXPECT_EQ(ResolvedFolder(name), a) << name;
  }
}

TEST(FoldersTest, ReadsSmallRegularFilesOnly) {
  const TTempDir dir;
  const TBytes bytes = RandomBytes(1000);
  WriteFile("file", bytes);
  WriteFile("empty", {});
  fs::create_directory("folder");
  const std::string whole(bytes.begin(), bytes.end());
  struct TCase {
    const char* Name;
    std::size_t Limit;
    // No value means the file was not read; an empty string is the whole text of an empty file.
    std::optional<std::string> Text;
  };
  // The limit is the largest size accepted, not a place to cut: 1000 bytes pass with a limit of
  // 1000, and with 999 nothing is returned, not the first 999 bytes.
  const TCase cases[] = {
      {"file", 1000, whole},
      {"file", 4096, whole},
      {"file", 999, std::nullopt},
      {"file", 0, std::nullopt},
      {"empty", 0, ""},
      {"empty", 10, ""},
      {"folder", 10, std::nullopt},
      {"missing", 10, std::nullopt},
      {"", 10, std::nullopt},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ReadSmallFile(c.Name, c.Limit), c.Text) << c.Name << " up to " << c.Limit;
  }
}

TEST(FoldersTest, ChangeFolderMovesTheCurrentFolder) {
  const TTempDir dir;
  fs::create_directories(u8"sub/Ünïcödé");
  const std::string start = CurrentFolder();
  // Rebuilt through char8_t so the path is read as UTF-8 on Windows too, where a plain string
  // would be taken for the code page.
  EXPECT_EQ(fs::path(std::u8string(start.begin(), start.end())), fs::current_path());

  std::string why;
  ASSERT_TRUE(ChangeFolder(U8(fs::path(u8"sub/Ünïcödé")), why)) << why;
  const std::string inside = CurrentFolder();
  EXPECT_EQ(fs::path(std::u8string(inside.begin(), inside.end())),
            fs::canonical(dir.Path() / u8"sub/Ünïcödé"));
  // Goes back by the name CurrentFolder gave, which shows that its answer can be used again, and
  // sets the place the failures below must not move from.
  ASSERT_TRUE(ChangeFolder(start, why)) << why;

  // A failure says why, and leaves the program where it was.
  for (const char* name : {"missing", ""}) {
    // Emptied before each attempt, so a reason left by the one before cannot pass for a new one.
    why.clear();
    EXPECT_FALSE(ChangeFolder(name, why)) << name;
    EXPECT_FALSE(why.empty()) << name;
    EXPECT_EQ(CurrentFolder(), start) << name;
  }
}

}  // namespace
