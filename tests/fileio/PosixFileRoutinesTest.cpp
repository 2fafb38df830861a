/*
 * Checks the platform's file routines against real files: which names count as files, how an
 * existing file is opened and written in place, and how one file is copied over another. The cases
 * that touch the disk make a TempDir first and then use relative names, so their entry counts hold
 * only if that folder is current and starts empty. Failures arrive in two ways: OpenExistingShared
 * throws, and CodeOf turns that into a number, while CopyFile returns its code, 0 meaning success.
 * The first two cases tie these codes to their texts and to errno.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileRoutines.h"
#include "PosixErrors.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

TFileRoutines& files = PlatformFileRoutines();

// Returns the code of the EFileSystemError the operation throws, or 0 if it throws nothing, so an
// unexpected success shows as a mismatch with the expected code. Exceptions of other types pass
// through and fail the case.
int CodeOf(auto&& operation) {
  try {
    operation();
  } catch (const EFileSystemError& e) {
    return e.ErrorCode();
  }
  return 0;
}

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

TEST(FileErrors, ErrnoMapsToTheGamePlatformsCodes) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},  {EMFILE, 4},
      {ENFILE, 4}, {EACCES, 5},   {EPERM, 5},        {EROFS, 5},  {ETXTBSY, 5},
      {EISDIR, 5}, {ENOSPC, 112}, {EDQUOT, 112},     {EIO, 1117}, {EPIPE, 0x20000000 | EPIPE}};
  for (const auto& [err, code] : cases) EXPECT_EQ(PlatformErrorCode(err), code) << err;
}

TEST(FileExists, OnlyRegularFilesCount) {
  TempDir dir;
  WriteFile("file", {1});
  fs::create_directory("folder");
  // Asserted, since a FIFO that was not made would also count as no file and the check below would
  // pass for the wrong reason.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  fs::create_symlink("file", "link");
  fs::create_symlink("nowhere", "dangling");

  EXPECT_TRUE(files.FileExists("file"));
  EXPECT_TRUE(files.FileExists("link"));
  for (const char* name : {"folder", "fifo", "dangling", "missing", ""})
    EXPECT_FALSE(files.FileExists(name)) << name;
}

TEST(OpenExistingShared, WritesInPlaceWithoutCreatingOrTruncating) {
  TempDir dir;
  WriteFile("target", {1, 2, 3, 4});
  auto file = files.OpenExistingShared("target");
  EXPECT_EQ(file->Size(), 4u);
  file->Seek(2);
  EXPECT_EQ(file->WriteByte(9), 1u);
  file->Flush();
  file->Close();
  EXPECT_EQ(ReadFile("target"), (std::vector<unsigned char>{1, 2, 9, 4}));

  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("missing"); }), 2);
  EXPECT_FALSE(fs::exists("missing"));
}

TEST(OpenExistingShared, RefusesWhatCannotBeWritten) {
  TempDir dir;
  WriteFile("readonly", {1});
  fs::permissions("readonly", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory("folder");

  // Read-only means no write bit, also for root, whom the kernel would let write anyway.
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("readonly"); }), 5);
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("folder"); }), 5);
  // Nothing named file exists here, so the path fails with ENOENT, code 2; plain does exist but is
  // no folder, so plain/x fails with ENOTDIR, code 3.
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("file/below/a/file"); }), 2);
  WriteFile("plain", {1});
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("plain/x"); }), 3);
}

TEST(CopyFile, ReplacesTheDestinationWithAWholeCopy) {
  TempDir dir;
  const auto original = RandomBytes(3 << 20);
  WriteFile("source", original);
  fs::permissions("source",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  WriteFile("copy", {7, 7, 7});

  EXPECT_EQ(files.CopyFile("source", "copy"), 0);
  EXPECT_EQ(ReadFile("copy"), original);
  EXPECT_EQ(fs::status("copy").permissions(), fs::status("source").permissions());
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2)
      << "no temporary file may be left behind";
}

TEST(CopyFile, ErrorsLeaveTheDestinationAsItWas) {
  TempDir dir;
  WriteFile("source", {1, 2});
  WriteFile("readonly", {3});
  fs::permissions("readonly", fs::perms::owner_read);
  fs::create_directory("folder");

  EXPECT_EQ(files.CopyFile("source", "readonly"), 5);
  EXPECT_EQ(ReadFile("readonly"), std::vector<unsigned char>{3});
  EXPECT_EQ(files.CopyFile("source", "folder"), 5);
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_EQ(files.CopyFile("missing", "new"), 2);
  EXPECT_FALSE(fs::exists("new"));
  // The three are source, readonly and folder: neither new nor a temporary file has joined them.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

}  // namespace
