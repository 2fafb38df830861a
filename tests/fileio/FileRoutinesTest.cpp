// The file routines of whichever platform this is built for, on real files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

TEST(LockForPatching, ASecondInstanceWaitsForTheFirstToCloseOtherProgramsDoNot) {
  TTempDir dir;
  WriteFile("target", {1, 2, 3});
  auto first = files.OpenExistingShared("target");
  first->LockForPatching();
  {
    std::fstream other("target", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(other.is_open());
    EXPECT_EQ(other.get(), 1);
    other.seekp(2);
    other.put(7);
    EXPECT_TRUE(other.good());
  }

  auto second = files.OpenExistingShared("target");
  std::atomic<bool> secondHasIt = false;
  std::thread secondInstance([&] {
    second->LockForPatching();
    secondHasIt = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(secondHasIt);
  first->Close();
  secondInstance.join();
  EXPECT_TRUE(secondHasIt);

  second.reset();  // a file dropped without Close lets go of the lock as well
  files.OpenExistingShared("target")->LockForPatching();
  EXPECT_EQ(ReadFile("target"), (TBytes{1, 2, 7}));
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
  EXPECT_EQ(files.CopyWholeFile("source", "folder").ErrorCode, 5);
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_EQ(files.CopyWholeFile("missing", "new").ErrorCode, 2);
  EXPECT_FALSE(fs::exists("new"));
  EXPECT_EQ(EntriesIn("."), 3u);
}

}  // namespace
