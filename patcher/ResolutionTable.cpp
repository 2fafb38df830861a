/*
 * Looks up table entries by caption or by values, and converts between a pair and its text.
 * Parsing does not consult the table, so "1234x5678" parses although FindResolution has no entry
 * for it.
 */
#include "ResolutionTable.h"

#include <algorithm>

std::optional<TResolutionEntry> FindResolution(std::string_view text) {
  const auto found = std::ranges::find(ResolutionTable, text, &TResolutionEntry::Caption);
  if (found == ResolutionTable.end()) return std::nullopt;
  return *found;
}

namespace {

// A decimal number of 1 to 65535 in its shortest form; nothing for anything else.
std::optional<std::uint16_t> ParseValue(std::string_view digits) {
  // Five digits keep the sum below at 99999 or less, so it cannot overflow before the range check.
  // Refusing a leading zero also rules out 0 itself.
  if (digits.empty() || digits.size() > 5 || digits[0] == '0') return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<TResolution> ParseResolution(std::string_view text) {
  // Splits at the first "x"; in "1x2x3" the height part is "2x3", which ParseValue refuses.
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = ParseValue(text.substr(0, x));
  const auto height = ParseValue(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return TResolution{*width, *height};
}

std::string ResolutionCaption(TResolution resolution) {
  return std::to_string(resolution.Width) + "x" + std::to_string(resolution.Height);
}

std::optional<TResolutionEntry> FindResolution(TResolution resolution) {
  const auto found = std::ranges::find_if(ResolutionTable, [&](const TResolutionEntry& entry) {
    return entry.Width == resolution.Width && entry.Height == resolution.Height;
  });
  if (found == ResolutionTable.end()) return std::nullopt;
  return *found;
}
