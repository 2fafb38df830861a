/*
 * Checks the parser of Steam's text format by writing the parsed tree back as one line and
 * comparing it with the expected line. The cases cover sound text, damaged text and the limits on
 * size, depth and entries; the last test looks up keys in a parsed list.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "KeyValues.h"

namespace {

// The entries in one line: key=value for values, key{...} for blocks, ';' after each.
std::string Shown(const std::vector<TKeyValue>& entries) {
  std::string text;
  for (const TKeyValue& entry : entries) {
    text += entry.Key;
    text += entry.IsBlock ? "{" + Shown(entry.Children) + "}" : "=" + entry.Value;
    text += ';';
  }
  return text;
}

struct TCase {
  const char* Name;
  // A view carries its length, so text with NUL bytes can be tested, but only from an sv literal:
  // one made from a plain literal ends at the first NUL.
  std::string_view Text;
  std::string_view Expected;
};

TEST(KeyValuesTest, ReadsTheTextFormat) {
  using namespace std::string_view_literals;
  // Blocks still open at a cut are kept with what they hold: the text ending in "pa gives 1{}, as
  // that key was never finished. A key without a value is dropped, and a stray brace ends the
  // reading, so b after it is lost.
  const TCase cases[] = {
      {"empty", "", ""},
      {"quoted", R"("a" "b")", "a=b;"},
      {"bare", "a b\nc\td", "a=b;c=d;"},
      {"bare tokens end at braces and quotes", "a{b\"c\"}d\"e\"", "a{b=c;};d=e;"},
      {"nested", R"("l" { "0" { "path" "/x" "apps" { "7" "1" } } "1" "y" })",
       "l{0{path=/x;apps{7=1;};};1=y;};"},
      {"empty block and empty strings", R"("a" {} "" "")", "a{};=;"},
      {"escapes", R"("k" "C:\\Games\t\"q\"\nz")", "k=C:\\Games\t\"q\"\nz;"},
      {"other backslashes stay", R"("k" "a\qb")", "k=a\\qb;"},
      {"comments", "// head\n\"a\" \"1\" // one\n\"b\"// two\n \"2\"//", "a=1;b=2;"},
      {"slashes inside quotes", R"("a" "//srv/share")", "a=//srv/share;"},
      {"conditions are passed over", "\"a\" \"1\" [$WIN32]\n\"b\" [$LINUX] { \"c\" \"2\" } [!$X]",
       "a=1;b{c=2;};"},
      {"byte order mark and CRLF", "\xEF\xBB\xBF\"a\"\r\n{\r\n\"b\" \"c\"\r\n}\r\n", "a{b=c;};"},
      {"any bytes in names", "\"\xff\x01\" \"\xc3\xa9\"", "\xff\x01=\xc3\xa9;"},
      {"NUL bytes are text", "a\0b c"sv, "a\0b=c;"sv},
      // Damage: everything read before it stays, the rest is dropped.
      {"cut inside quotes", R"("a" "1" "b" "unfinish)", "a=1;"},
      {"cut after a key", R"("a" "1" "b")", "a=1;"},
      {"cut inside a block", R"("l" { "0" { "path" "/x" } "1" { "pa)", "l{0{path=/x;};1{};};"},
      {"cut after a backslash", R"("a" "1" "b" "c\)", "a=1;"},
      {"stray closing brace", R"("a" "1" } "b" "2")", "a=1;"},
      {"block without a key", R"("a" "1" { "b" "2" })", "a=1;"},
      {"key followed by a closing brace", R"("l" { "a" } "b" "2")", "l{};"},
      {"unclosed condition", R"("a" "1" [$WIN32 "b" "2")", "a=1;"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Shown(ParseKeyValues(c.Text)), c.Expected) << c.Name;
  }
}

TEST(KeyValuesTest, StopsAtItsLimits) {
  const TKeyValuesLimits limits{.MaxBytes = 64, .MaxDepth = 2, .MaxEntries = 3};
  EXPECT_EQ(Shown(ParseKeyValues("a{b{c{}}}", limits)), "a{b{};};") << "depth 2 read, 3 refused";
  // Closing a and b gives their depth back, so e is read at the top level.
  EXPECT_EQ(Shown(ParseKeyValues("a{b{}} e{}", limits)), "a{b{};};e{};");
  EXPECT_EQ(Shown(ParseKeyValues("a 1 b 2 c 3 d 4", limits)), "a=1;b=2;c=3;");
  EXPECT_EQ(Shown(ParseKeyValues(std::string(64, 'a') + "", limits)), "") << "a key, no value";
  // 3 + 61 = 64 bytes just fit. One more refuses the whole text, whereas the depth and entry
  // limits keep what was read before them.
  EXPECT_EQ(Shown(ParseKeyValues("a b" + std::string(61, ' '), limits)), "a=b;");
  EXPECT_EQ(Shown(ParseKeyValues("a b" + std::string(62, ' '), limits)), "") << "over the size";

  // The default depth holds against a file of nothing but opening braces.
  const std::string deep = [] {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "k{";
    return text;
  }();
  const std::vector<TKeyValue> read = ParseKeyValues(deep);
  std::size_t depth = 0;
  // Each level holds a single k, so following the first child down to an empty list counts the
  // nested blocks.
  for (const std::vector<TKeyValue>* level = &read; !level->empty();
       level = &level->front().Children) {
    ++depth;
  }
  EXPECT_EQ(depth, TKeyValuesLimits{}.MaxDepth);
}

TEST(KeyValuesTest, FindsKeysWhateverTheirCase) {
  const std::vector<TKeyValue> entries = ParseKeyValues(R"("Path" "a" "path" "b" "Ä" "c")");
  // Stops the test on null, because the next line dereferences the result. Of Path and path, the
  // first in the list is returned.
  ASSERT_NE(FindKey(entries, "PATH"), nullptr);
  EXPECT_EQ(FindKey(entries, "PATH")->Value, "a");
  EXPECT_EQ(FindKey(entries, "pat"), nullptr);
  EXPECT_EQ(FindKey(entries, "ä"), nullptr) << "ASCII letters only, as Steam compares them";
}

}  // namespace
