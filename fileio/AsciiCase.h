#pragma once
// Letter case as the game's platform and Steam compare names and keys: ASCII letters only, so
// that the answer does not depend on a locale and a byte of a UTF-8 sequence never matches a
// letter.

#include <algorithm>
#include <string_view>

inline constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}
