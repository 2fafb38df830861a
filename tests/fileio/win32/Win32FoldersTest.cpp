// Folders and small files among what only Windows has: device names, which are never read as
// files, and the DOS spelling of a resolved folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Folders.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(FoldersTest, DeviceNamesAreNotReadAsFiles) {
  const TTempDir dir;
  for (const char* name : {"NUL", "nul", "\\\\.\\NUL"}) {
    EXPECT_EQ(ReadSmallFile(name, 1 << 20), std::nullopt) << name;
    EXPECT_FALSE(ListFolder(name)) << name;
    EXPECT_EQ(ResolvedFolder(name), "") << name;
  }
}

TEST(FoldersTest, AResolvedFolderHasADriveLetterAndBackslashes) {
  const TTempDir dir;
  fs::create_directories("a/b");
  const std::string resolved = ResolvedFolder("a/b/");
  ASSERT_GE(resolved.size(), 3u);
  EXPECT_EQ(resolved.substr(1, 2), ":\\") << resolved;
  EXPECT_EQ(resolved.find('/'), std::string::npos) << resolved;
  EXPECT_EQ(resolved.substr(resolved.size() - 4), "\\a\\b") << resolved;
  EXPECT_EQ(ResolvedFolder(resolved), resolved);
  // Listed through either spelling, it is one folder.
  EXPECT_EQ(TFolderReader(resolved).Identity(), TFolderReader("a/b").Identity());
}

}  // namespace
