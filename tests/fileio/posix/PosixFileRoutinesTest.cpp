// What only the POSIX file routines have to get right: errno translation, FIFOs and links,
// permission bits, descriptors.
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

int CodeOf(auto&& operation) {
  try {
    operation();
  } catch (const EFileSystemError& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(PosixFileErrors, ErrnoMapsToTheGamePlatformsCodes) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},  {EMFILE, 4},
      {ENFILE, 4}, {EACCES, 5},   {EPERM, 5},        {EROFS, 5},  {ETXTBSY, 5},
      {EISDIR, 5}, {ENOSPC, 112}, {EDQUOT, 112},     {EIO, 1117}, {EPIPE, 0x20000000 | EPIPE}};
  for (const auto& [err, code] : cases) EXPECT_EQ(PlatformErrorCode(err), code) << err;
}

TEST(PosixFileExists, OnlyRegularFilesCountLinksFollowed) {
  TempDir dir;
  WriteFile("file", {1});
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  fs::create_symlink("file", "link");
  fs::create_symlink("nowhere", "dangling");

  EXPECT_TRUE(files.FileExists("link"));
  for (const char* name : {"fifo", "dangling"}) EXPECT_FALSE(files.FileExists(name)) << name;
}

TEST(PosixOpenExistingShared, PathErrorsKeepTheirCodes) {
  TempDir dir;
  WriteFile("plain", {1});
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("file/below/a/file"); }), 2);
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("plain/x"); }), 3);
}

TEST(PosixCopyWholeFile, CopiesPermissionBits) {
  TempDir dir;
  WriteFile("source", {1, 2, 3});
  fs::permissions("source",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(files.CopyWholeFile("source", "copy"), 0);
  EXPECT_EQ(fs::status("copy").permissions(), fs::status("source").permissions());
}

TEST(PosixFileRoutines, NoDescriptorOutlivesACall) {
  TempDir dir;
  const auto openDescriptors = [] { return EntriesIn("/proc/self/fd"); };
  WriteFile("target", {1, 2, 3});
  WriteFile("readonly", {1});
  MakeReadOnly("readonly");
  const std::size_t before = openDescriptors();

  files.OpenExistingShared("target")->Close();
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("readonly"); }), 5);
  EXPECT_EQ(files.CopyWholeFile("target", "copy"), 0);
  EXPECT_EQ(files.CopyWholeFile("target", "readonly"), 5);
  { auto dropped = files.OpenExistingShared("target"); }  // closed quietly by its destructor
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
