// What the Patch button does, on real files in a temporary game folder: the message box gets
// the Patch command's message (or nothing when it has none), and a file-system failure leaves
// for the application's error display with nothing shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplyResolution.h"
#include "FileErrorOf.h"
#include "PatchCommand.h"
#include "ResolutionTable.h"
#include "TempDir.h"
#include "dornvex/gui/Dialogs.h"

namespace {
std::vector<std::string> shownMessages;
}  // namespace

// The test's message box: records what the user would have been told.
void ShowMessage(const std::string& text) {
  shownMessages.push_back(text);
}

namespace {

class ApplyResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override { shownMessages.clear(); }
  TTempDir FDir;
};

TEST_F(ApplyResolutionTest, ShowsTheOutcomesMessageAndNothingWhenThereIsNone) {
  TBytes target = RandomBytes(SiteEnd);
  WriteFile(TargetFileName, target);
  ApplyResolution("1920x1081");
  ApplyResolution("1280x720");
  EXPECT_EQ(shownMessages, std::vector<std::string>{"Resolution Set To: 1280x720"});
  target[WidthOffset] = 0x00;
  target[WidthOffset + 1] = 0x05;
  target[HeightOffset] = 0xD0;
  target[HeightOffset + 1] = 0x02;
  EXPECT_EQ(ReadFile(TargetFileName), target);
}

TEST_F(ApplyResolutionTest, FileSystemErrorLeavesUnshown) {
  WriteFile(TargetFileName, RandomBytes(SiteEnd));
  MakeReadOnly(TargetFileName);
  const EFileSystemError error = ErrorOf([] { ApplyResolution("1920x1080"); });
  EXPECT_EQ(error.ErrorCode(), 5);
  EXPECT_TRUE(shownMessages.empty());
}

}  // namespace
