/*
 * Checks that resources built into the program match their source files byte for byte and are
 * found by exact name only.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SourceFile.h"
#include "media/Resources.h"

namespace {

std::vector<std::uint8_t> BytesOf(std::string_view name) {
  const auto bytes = FindProgramResource(name);
  // A missing resource throws, so the EMPTY check cannot pass merely because nothing was found.
  if (!bytes) throw std::runtime_error("no resource " + std::string(name));
  return {bytes->begin(), bytes->end()};
}

TEST(Resources, HoldTheFilesNamedInTheBuild) {
  EXPECT_EQ(BytesOf("TFORM1"), ReadSourceFile("app/Unit1.dfm"));
  EXPECT_EQ(BytesOf("MAINICON"), ReadSourceFile("app/assets/dornvex.ico"));
  EXPECT_TRUE(BytesOf("EMPTY").empty());
}

TEST(Resources, CompareNamesExactly) {
  for (const char* name : {"tform1", "TFORM", "TFORM1 ", "", "Resource0"}) {
    EXPECT_FALSE(FindProgramResource(name).has_value()) << '"' << name << '"';
  }
}

}  // namespace
