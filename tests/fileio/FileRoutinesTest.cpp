// The file routines of whichever platform this is built for, on real files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <tuple>

#include "FileErrorOf.h"
#include "FileRoutines.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

TFileRoutines& files = PlatformFileRoutines();

TEST(FileErrors, TextsFollowTheCode) {
  const std::pair<int, const char*> cases[] = {
      {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
      {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {112, "I/O error 112"},           {0, "I/O error 0"}};
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(FileErrorText(code), text);
    EXPECT_STREQ(EFileSystemError(code).what(), text);
  }
  // The host's reason stands beside a code without a text of its own only.
  EXPECT_EQ(FileErrorText(112, "no space left on device"),
            "I/O error 112 (no space left on device)");
  EXPECT_EQ(FileErrorText(5, "permission denied"), "File access denied");
}

TEST(FileExists, FoldersAndMissingNamesDoNotCount) {
  TTempDir dir;
  WriteFile("file", {1});
  fs::create_directory("folder");

  EXPECT_TRUE(files.FileExists("file"));
  for (const char* name : {"folder", "missing", ""}) EXPECT_FALSE(files.FileExists(name)) << name;
}

TEST(OpenExistingShared, WritesInPlaceWithoutCreatingOrTruncating) {
  TTempDir dir;
  WriteFile("target", {1, 2, 3, 4});
  auto file = files.OpenExistingShared("target");
  EXPECT_EQ(file->Size(), 4u);
  file->Seek(2);
  EXPECT_EQ(file->WriteByte(9), 1u);
  file->Flush();
  file->Close();
  EXPECT_EQ(ReadFile("target"), (TBytes{1, 2, 9, 4}));

  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("missing"); }), 2);
  EXPECT_FALSE(fs::exists("missing"));
}

TEST(OpenExistingShared, OthersMayReadAndWriteMeanwhile) {
  TTempDir dir;
  WriteFile("target", {1, 2, 3});
  auto file = files.OpenExistingShared("target");
  EXPECT_EQ(ReadFile("target"), (TBytes{1, 2, 3}));
  {
    std::fstream other("target", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(other.is_open());
    other.seekp(0);
    other.put(7);
    ASSERT_TRUE(other.good());
  }
  file->Close();
  EXPECT_EQ(ReadFile("target"), (TBytes{7, 2, 3}));
}

TEST(OpenExistingShared, RefusesWhatCannotBeWritten) {
  TTempDir dir;
  WriteFile("readonly", {1});
  MakeReadOnly("readonly");
  fs::create_directory("folder");

  // Read-only means no write permission, also for a user the system would let write anyway.
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("readonly"); }), 5);
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("folder"); }), 5);
  EXPECT_EQ(ReadFile("readonly"), TBytes{1});
}

TEST(LockForPatching, ASecondInstanceWaitsForTheFirstOtherProgramsDoNot) {
  TTempDir dir;
  WriteFile("target", {1, 2, 3});
  WriteFile("copy", {4, 5, 6});
  using std::chrono::milliseconds;
  // Each instance on a thread of its own: a lock is given back by the thread that took it.
  std::promise<void> taken, letGo;
  std::thread firstInstance([&] {
    const auto lock = files.LockForPatching("target", milliseconds(0));
    EXPECT_TRUE(lock);
    taken.set_value();
    letGo.get_future().wait();
  });
  taken.get_future().wait();
  {
    std::fstream other("target", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(other.is_open());
    EXPECT_EQ(other.get(), 1);
    other.seekp(2);
    other.put(7);
    EXPECT_TRUE(other.good());
  }
  // A second instance gives up after its wait, also once the file has been replaced by a copy
  // (a restore) and when it asks for a name beside it: the lock is the game's.
  EXPECT_FALSE(files.LockForPatching("target", milliseconds(50)));
  EXPECT_EQ(files.CopyWholeFile("copy", "target").ErrorCode, 0);
  EXPECT_FALSE(files.LockForPatching("target", milliseconds(50)));
  EXPECT_FALSE(files.LockForPatching("missing", milliseconds(0)));

  std::atomic<bool> secondHasIt = false;
  std::thread secondInstance(
      [&] { secondHasIt = files.LockForPatching("target", std::chrono::minutes(1)) != nullptr; });
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(secondHasIt);
  letGo.set_value();
  firstInstance.join();
  secondInstance.join();
  EXPECT_TRUE(secondHasIt);
  EXPECT_TRUE(files.LockForPatching("target", milliseconds(0)));
  EXPECT_EQ(ReadFile("target"), (TBytes{4, 5, 6}));
}

TEST(Examine, TellsKindSizeAndWritability) {
  TTempDir dir;
  WriteFile("file", {1, 2, 3});
  WriteFile("readonly", {1});
  MakeReadOnly("readonly");
  fs::create_directory("folder");
  using TKind = TFileInfo::TKind;
  const auto info = files.Examine("file");
  EXPECT_EQ((std::tuple{info.Kind, info.Size, info.ReadOnly}),
            (std::tuple{TKind::File, 3u, false}));
  EXPECT_TRUE(files.Examine("readonly").ReadOnly);
  EXPECT_EQ(files.Examine("folder").Kind, TKind::NotAFile);
  EXPECT_EQ(files.Examine("missing").Kind, TKind::Missing);
  EXPECT_EQ(files.Examine("file/below").Kind, TKind::Missing);
}

TEST(OpenForReading, ReadsToTheEndAndNoFurther) {
  TTempDir dir;
  const TBytes contents = RandomBytes(3 << 20);
  WriteFile("file", contents);
  MakeReadOnly("file");
  fs::create_directory("folder");
  auto file = files.OpenForReading("file");
  EXPECT_EQ(file->Size(), contents.size());
  TBytes head(10), all(contents.size() + 5);
  file->Seek(0);
  EXPECT_EQ(file->Read(head.data(), head.size()), 10u);
  EXPECT_EQ(head, TBytes(contents.begin(), contents.begin() + 10));
  file->Seek(0);
  EXPECT_EQ(file->Read(all.data(), all.size()), contents.size());
  all.resize(contents.size());
  EXPECT_EQ(all, contents);
  EXPECT_EQ(file->Read(head.data(), head.size()), 0u);
  EXPECT_NE(CodeOf([&] { file->WriteByte(1); }), 0);
  file->Close();

  EXPECT_EQ(CodeOf([] { files.OpenForReading("missing"); }), 2);
  EXPECT_EQ(CodeOf([] { files.OpenForReading("folder"); }), 5);
}

TEST(CopyWholeFile, ReplacesTheDestinationWithAWholeCopy) {
  TTempDir dir;
  const TBytes original = RandomBytes(3 << 20);
  WriteFile("source", original);
  WriteFile("copy", {7, 7, 7});

  EXPECT_EQ(files.CopyWholeFile("source", "copy").ErrorCode, 0);
  EXPECT_EQ(ReadFile("copy"), original);
  EXPECT_EQ(EntriesIn("."), 2u) << "no temporary file may be left behind";

  // While the source is held open for writing, as the Patch command holds the game.
  auto held = files.OpenExistingShared("source");
  EXPECT_EQ(files.CopyWholeFile("source", "second").ErrorCode, 0);
  EXPECT_EQ(ReadFile("second"), original);
}

TEST(CopyWholeFile, ErrorsLeaveTheDestinationAsItWas) {
  TTempDir dir;
  WriteFile("source", {1, 2});
  WriteFile("readonly", {3});
  MakeReadOnly("readonly");
  fs::create_directory("folder");

  EXPECT_EQ(files.CopyWholeFile("source", "readonly").ErrorCode, 5);
  EXPECT_EQ(ReadFile("readonly"), TBytes{3});
  const TCopyResult intoFolder = files.CopyWholeFile("source", "folder");
  EXPECT_EQ(intoFolder.ErrorCode, 5);
  EXPECT_TRUE(intoFolder.Refused);
  EXPECT_TRUE(intoFolder.ErrorText.starts_with("folder in ")) << intoFolder.ErrorText;
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_EQ(files.CopyWholeFile("missing", "new").ErrorCode, 2);
  EXPECT_FALSE(fs::exists("new"));
  EXPECT_EQ(EntriesIn("."), 3u);
}

// A killed copy leaves its hidden file; the next copy removes exactly those, in the game's
// folder, whatever case the name part has. Other programs' temporary files (rsync's
// ".name.Ab12Cd"), near misses, folders, and every other folder stay as they are.
TEST(CopyWholeFile, RemovesOnlyItsOwnLeftoversInTheGameFolder) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  fs::create_directory("elsewhere");
  const char* ours[] = {".kvz.bak.dornvex-a1B2c3", ".KVZ.BAK.dornvex-Zz9900",
                        ".kvz.bak.DORNVEX-q1B2c3", ".kvz.exe.dornvex-000000"};
  const char* others[] = {
      ".kvz.bak.Ab12Cd",          ".kvz.bak.keep99",         ".kvz.bak.dornvex-a1B2c",
      ".kvz.bak.dornvex-a1B2c3d", ".kvz.bak.dornvex-a1B2c!", "kvz.bak.dornvex-a1B2c3",
      ".kvz.bakx.dornvex-a1B2c3", ".other.dornvex-a1B2c3",   "kvz.bak.0123abcd.tmp"};
  for (const char* name : ours) WriteFile(name, {9});
  for (const char* name : others) WriteFile(name, {8});
  fs::create_directory(".kvz.bak.dornvex-F0lder");
  // The leftovers of a copy from another folder are that folder's, and stay.
  WriteFile("elsewhere/kvz.exe", {1, 2, 3});
  WriteFile("elsewhere/.kvz.exe.dornvex-abc123", {7});
  WriteFile("elsewhere/.kvz.bak.dornvex-abc123", {7});
  const auto elsewhere = Snapshot("elsewhere");

  EXPECT_EQ(files.CopyWholeFile("kvz.exe", "kvz.bak").ErrorCode, 0);
  for (const char* name : ours) EXPECT_FALSE(fs::exists(name)) << name;
  for (const char* name : others) EXPECT_EQ(ReadFile(name), TBytes{8}) << name;
  EXPECT_TRUE(fs::is_directory(".kvz.bak.dornvex-F0lder"));
  EXPECT_EQ(files.CopyWholeFile("elsewhere/kvz.exe", "kvz.bak").ErrorCode, 0);
  EXPECT_EQ(Snapshot("elsewhere"), elsewhere);
  EXPECT_EQ(EntriesIn("."), 2u + std::size(others) + 2u);
}

// The lock is a file of Dornvex's own in the game's folder, there only while held; the game's
// own files are not held meanwhile.
TEST(LockForPatching, IsAFileOfItsOwnInTheGameFolderWhileHeld) {
  TTempDir dir;
  WriteFile("kvz.exe", {1});
  {
    const auto lock = files.LockForPatching("kvz.exe", std::chrono::milliseconds(0));
    ASSERT_TRUE(lock);
    EXPECT_TRUE(fs::is_regular_file(".dornvex-lock"));
    auto game = files.OpenExistingShared("kvz.exe");
    game->Close();
  }
  EXPECT_EQ(EntriesIn("."), 1u);
}

}  // namespace
