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

TEST(OpenForPatching, ASecondInstanceWaitsForTheFirstOtherProgramsDoNot) {
  TTempDir dir;
  WriteFile("target", {1, 2, 3});
  WriteFile("copy", {4, 5, 6});
  using std::chrono::milliseconds;
  // Each instance on a thread of its own, with a file of its own.
  std::promise<void> taken, letGo;
  std::thread firstInstance([&] {
    const TPatchTarget first = files.OpenForPatching("target", milliseconds(0));
    EXPECT_TRUE(first.File);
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
  // A second instance gives up after its wait; the lock is the file's, not its name's.
  EXPECT_FALSE(files.OpenForPatching("target", milliseconds(50)).File);
  fs::create_directory("other");
  fs::create_hard_link("target", "other/target");
  EXPECT_FALSE(files.OpenForPatching("other/target", milliseconds(50)).File);
  fs::remove("other/target");
  EXPECT_EQ(CodeOf([] { files.OpenForPatching("missing", milliseconds(0)); }), 2);

  std::atomic<bool> secondHasIt = false;
  std::thread secondInstance([&] {
    secondHasIt = files.OpenForPatching("target", std::chrono::minutes(1)).File != nullptr;
  });
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(secondHasIt);
  letGo.set_value();
  firstInstance.join();
  secondInstance.join();
  EXPECT_TRUE(secondHasIt);
  EXPECT_EQ(ReadFile("target"), (TBytes{1, 2, 7}));
  EXPECT_EQ(EntriesIn("."), 3u) << "the lock leaves no file behind";
}

// An instance that waited while a restore put a copy in the game's place patches the copy.
TEST(OpenForPatching, AWaitingInstanceTakesTheFileARestorePutInPlace) {
  TTempDir dir;
  WriteFile("target", {1, 2, 3});
  WriteFile("copy", {4, 5, 6});
  using std::chrono::milliseconds;
  std::promise<void> taken, letGo;
  std::thread restore([&] {
    const TPatchTarget game = files.OpenForPatching("target", milliseconds(0));
    ASSERT_TRUE(game.File);
    taken.set_value();
    letGo.get_future().wait();
    files.OpenForReading("copy")->CopyTo("target", TDestinationLink::FollowTrusted,
                                         game.File.get());
  });
  taken.get_future().wait();
  std::thread patch([&] {
    const TPatchTarget game = files.OpenForPatching("target", std::chrono::minutes(1));
    ASSERT_TRUE(game.File);
    game.File->Seek(0);
    EXPECT_EQ(game.File->WriteByte(9), 1u);
    game.File->Close();
  });
  std::this_thread::sleep_for(milliseconds(100));
  letGo.set_value();
  restore.join();
  patch.join();
  EXPECT_EQ(ReadFile("target"), (TBytes{9, 5, 6}));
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

TEST(CopyTo, ReplacesTheDestinationWithAWholeCopyOfTheOpenFile) {
  TTempDir dir;
  const TBytes original = RandomBytes(3 << 20);
  WriteFile("source", original);
  WriteFile("copy", {7, 7, 7});

  // From the start, wherever the open file stands.
  auto source = files.OpenForReading("source");
  source->Seek(100);
  source->CopyTo("copy", TDestinationLink::Replace);
  EXPECT_EQ(ReadFile("copy"), original);
  EXPECT_EQ(EntriesIn("."), 2u) << "no temporary file may be left behind";

  // While the source is held open for writing, as the Patch command holds the game; what is
  // copied is the file that was opened, whatever takes its name meanwhile.
  auto held = files.OpenExistingShared("source");
  fs::rename("source", "moved");
  WriteFile("source", {1});
  held->CopyTo("second", TDestinationLink::Replace);
  EXPECT_EQ(ReadFile("second"), original);
}

TEST(CopyTo, ErrorsLeaveTheDestinationAsItWas) {
  TTempDir dir;
  WriteFile("source", {1, 2});
  WriteFile("readonly", {3});
  WriteFile("other", {4});
  MakeReadOnly("readonly");
  fs::create_directory("folder");
  auto source = files.OpenForReading("source");

  EXPECT_EQ(CodeOf([&] { source->CopyTo("readonly", TDestinationLink::Replace); }), 5);
  EXPECT_EQ(ReadFile("readonly"), TBytes{3});
  try {
    source->CopyTo("folder", TDestinationLink::Replace);
    ADD_FAILURE() << "a folder was replaced";
  } catch (const ERefusedFile& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_TRUE(std::string(e.what()).starts_with("folder in ")) << e.what();
  }
  EXPECT_TRUE(fs::is_directory("folder"));
  // The file to be replaced must still be the one the caller opened.
  auto opened = files.OpenExistingShared("other");
  fs::rename("other", "was-other");
  WriteFile("other", {5});
  EXPECT_EQ(CodeOf([&] { source->CopyTo("other", TDestinationLink::FollowTrusted, opened.get()); }),
            32);
  EXPECT_EQ(ReadFile("other"), TBytes{5});
  EXPECT_EQ(EntriesIn("."), 5u);
}

// A killed copy leaves its hidden file; the next copy removes those it can find without listing
// the folder (the fixed names), in the game's folder, and no others: other programs' temporary
// files (rsync's ".name.Ab12Cd"), near misses, folders, and every other folder stay as they
// are.
TEST(CopyTo, RemovesOnlyItsOwnLeftoversInTheGameFolder) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  fs::create_directory("elsewhere");
  const char* ours[] = {".kvz.bak.dornvex-000000", ".kvz.exe.dornvex-000000"};
  const char* others[] = {
      ".kvz.bak.Ab12Cd",          ".kvz.bak.keep99",         ".kvz.bak.dornvex-a1B2c",
      ".kvz.bak.dornvex-a1B2c3d", ".kvz.bak.dornvex-a1B2c!", "kvz.bak.dornvex-a1B2c3",
      ".kvz.bakx.dornvex-a1B2c3", ".other.dornvex-a1B2c3",   "kvz.bak.0123abcd.tmp"};
  for (const char* name : ours) WriteFile(name, {9});
  for (const char* name : others) WriteFile(name, {8});
  fs::create_directory(".kvz.exe.dornvex-000001");
  // The leftovers of a copy from another folder are that folder's, and stay.
  WriteFile("elsewhere/kvz.exe", {1, 2, 3});
  WriteFile("elsewhere/.kvz.exe.dornvex-000000", {7});
  WriteFile("elsewhere/.kvz.bak.dornvex-000000", {7});
  const auto elsewhere = Snapshot("elsewhere");

  files.OpenForReading("kvz.exe")->CopyTo("kvz.bak", TDestinationLink::Replace);
  for (const char* name : ours) EXPECT_FALSE(fs::exists(name)) << name;
  for (const char* name : others) EXPECT_EQ(ReadFile(name), TBytes{8}) << name;
  EXPECT_TRUE(fs::is_directory(".kvz.exe.dornvex-000001"));
  files.OpenForReading("elsewhere/kvz.exe")->CopyTo("kvz.bak", TDestinationLink::Replace);
  EXPECT_EQ(Snapshot("elsewhere"), elsewhere);
  EXPECT_EQ(EntriesIn("."), 2u + std::size(others) + 2u);
}

}  // namespace
