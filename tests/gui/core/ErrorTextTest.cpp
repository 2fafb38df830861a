/*
 * Checks that an error box's text gains a full stop only when its last character sorts above '.',
 * as "9" and "x/" do; "x-" and an empty text stay unchanged.
 */
#include <gtest/gtest.h>

#include "core/ErrorText.h"

namespace {

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersAboveIt) {
  const struct {
    std::string Text;
    std::string Shown;
  } cases[] = {
      {"File access denied", "File access denied."},
      {"", ""},
      {"x.", "x."},
      {"x ", "x "},
      {"x!", "x!"},
      {"x,", "x,"},
      {"x-", "x-"},
      {"x/", "x/."},
      {"9", "9."},
      {"Datei gel\xC3\xB6scht", "Datei gel\xC3\xB6scht."},
      {"tab\t", "tab\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.Text), c.Shown) << '"' << c.Text << '"';
}

}  // namespace
