#pragma once
// The resolutions the program offers and where the game's executable keeps its resolution.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TResolutionEntry {
  std::string_view Caption;  // "<width>x<height>": list text, look-up key and message tail
  std::uint16_t Width;
  std::uint16_t Height;
};

// In the order the window lists them; the first is the one selected at start.
inline constexpr std::array<TResolutionEntry, 13> ResolutionTable{{
    {"960x600", 960, 600},
    {"1280x720", 1280, 720},
    {"1280x800", 1280, 800},
    {"1360x768", 1360, 768},
    {"1440x900", 1440, 900},
    {"1680x1050", 1680, 1050},
    {"1920x480", 1920, 480},
    {"1920x1080", 1920, 1080},
    {"1920x1200", 1920, 1200},
    {"2400x600", 2400, 600},
    {"2560x1600", 2560, 1600},
    {"3072x768", 3072, 768},
    {"3840x1024", 3840, 1024},
}};

// A width and a height as the executable stores them, whether the table offers them or not.
struct TResolution {
  std::uint16_t Width;
  std::uint16_t Height;
};

// The pair a text in the caption's form names: "<width>x<height>", decimal digits without
// leading zeros or blanks, a lowercase "x", each value from 1 to 65535. Nothing for any other
// text. Every caption of the table parses to its own entry's values.
std::optional<TResolution> ParseResolution(std::string_view text);

// The caption's form of a pair: "2560x1440".
std::string ResolutionCaption(TResolution resolution);

// The table's entry holding these values, if it offers them.
std::optional<TResolutionEntry> FindResolution(TResolution resolution);

// Each value is a 16-bit little-endian number at these byte offsets of the executable.
inline constexpr std::uint64_t WidthOffset = 0x561A90;
inline constexpr std::uint64_t HeightOffset = 0x561A94;
// The smallest file that holds the whole patch site.
inline constexpr std::uint64_t SiteEnd = HeightOffset + 2;

// The entry whose caption is exactly text (byte for byte, case-sensitive), if any.
std::optional<TResolutionEntry> FindResolution(std::string_view text);

// The two bytes stored for value, low byte first.
constexpr std::array<std::uint8_t, 2> EncodeLittleEndian16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

// The patch site as the file holds it, from WidthOffset to SiteEnd.
using TSiteBytes = std::array<std::uint8_t, SiteEnd - WidthOffset>;

// One byte a patch writes: the four of them, in the order they are written (the width's low
// and high byte, then the height's), are the only bytes a patch changes.
struct TSiteByte {
  std::uint64_t Offset;
  std::uint8_t Value;
};
constexpr std::array<TSiteByte, 4> EncodeSite(TResolution resolution) {
  const auto width = EncodeLittleEndian16(resolution.Width);
  const auto height = EncodeLittleEndian16(resolution.Height);
  return {{{WidthOffset, width[0]},
           {WidthOffset + 1, width[1]},
           {HeightOffset, height[0]},
           {HeightOffset + 1, height[1]}}};
}

// The resolution the site's bytes hold.
constexpr TResolution DecodeSite(const TSiteBytes& site) {
  constexpr std::size_t height = HeightOffset - WidthOffset;
  return {static_cast<std::uint16_t>(site[0] | site[1] << 8),
          static_cast<std::uint16_t>(site[height] | site[height + 1] << 8)};
}

// One of the site's bytes: the only ones a patch changes.
constexpr bool IsSiteByte(std::uint64_t offset) {
  for (const TSiteByte& byte : EncodeSite({0, 0})) {
    if (byte.Offset == offset) return true;
  }
  return false;
}
