/*
 * Quotes text for JSON one UTF-8 sequence at a time, escaping what JSON does not allow bare and
 * each byte that starts no valid sequence.
 */
#include "Json.h"

#include <cstddef>

namespace {

// The length of the UTF-8 sequence text starts with, or 0 where it is not one: overlong forms,
// surrogates and values past U+10FFFF are not UTF-8.
std::size_t Utf8SequenceLength(std::string_view text) {
  // The text must not be empty, which JsonString's loop ensures.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (lead < 0xC2 || lead > 0xF4 || text.size() < length) return 0;
  // The mask keeps the lead byte's value bits: C3 A9 starts with 3, then 3 << 6 | 0x29 gives
  // U+00E9.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i) & 0x3F);
  }
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  constexpr char lower[] = "0123456789abcdef";
  std::string quoted = "\"";
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (length == 0) {
      quoted += "\\udc";
      quoted += lower[c >> 4];
      quoted += lower[c & 15];
    } else if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      quoted += "\\u00";
      quoted += lower[c >> 4];
      quoted += lower[c & 15];
    } else {
      quoted += text.substr(0, length);
    }
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return quoted + "\"";
}
