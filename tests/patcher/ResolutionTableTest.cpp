/*
 * Checks the resolution table against a separate list of expected captions and bytes. The first
 * test walks both in step, so order counts too, and feeds each caption back through the lookup.
 * The second passes near misses that must find nothing.
 */
#include <gtest/gtest.h>

#include "ResolutionTable.h"

namespace {

struct TExpected {
  const char* Caption;
  // Low byte first: 960 is 0x03C0, so its bytes are C0 03.
  std::array<std::uint8_t, 2> WidthBytes, HeightBytes;
};

// The bytes the game's executable must end up holding for each offered resolution.
constexpr TExpected Table[] = {
    {"960x600", {0xC0, 0x03}, {0x58, 0x02}},   {"1280x720", {0x00, 0x05}, {0xD0, 0x02}},
    {"1280x800", {0x00, 0x05}, {0x20, 0x03}},  {"1360x768", {0x50, 0x05}, {0x00, 0x03}},
    {"1440x900", {0xA0, 0x05}, {0x84, 0x03}},  {"1680x1050", {0x90, 0x06}, {0x1A, 0x04}},
    {"1920x480", {0x80, 0x07}, {0xE0, 0x01}},  {"1920x1080", {0x80, 0x07}, {0x38, 0x04}},
    {"1920x1200", {0x80, 0x07}, {0xB0, 0x04}}, {"2400x600", {0x60, 0x09}, {0x58, 0x02}},
    {"2560x1600", {0x00, 0x0A}, {0x40, 0x06}}, {"3072x768", {0x00, 0x0C}, {0x00, 0x03}},
    {"3840x1024", {0x00, 0x0F}, {0x00, 0x04}},
};

TEST(ResolutionTable, OffersTheResolutionsInOrderWithTheirBytes) {
  // Ends the test on a size mismatch, as the loop indexes both tables up to this count.
  ASSERT_EQ(ResolutionTable.size(), std::size(Table));
  for (std::size_t i = 0; i < std::size(Table); ++i) {
    const auto& entry = ResolutionTable[i];
    EXPECT_EQ(entry.Caption, Table[i].Caption);
    EXPECT_EQ(EncodeLittleEndian16(entry.Width), Table[i].WidthBytes) << entry.Caption;
    EXPECT_EQ(EncodeLittleEndian16(entry.Height), Table[i].HeightBytes) << entry.Caption;
    // The caption is the message tail, so it must spell out the very numbers written.
    EXPECT_EQ(std::to_string(entry.Width) + "x" + std::to_string(entry.Height), entry.Caption);
    const auto found = FindResolution(entry.Caption);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Width, entry.Width);
    EXPECT_EQ(found->Height, entry.Height);
  }
}

TEST(ResolutionTable, LookUpIsExact) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the literal's full length, so the NUL in "1920x1080\0" reaches the lookup;
  // a plain C string would end before it.
  for (const auto text : {""sv, "1920X1080"sv, " 1920x1080"sv, "1920x1080 "sv, "1920x108"sv,
                          "01920x1080"sv, "1920x1080\0"sv, "1920x1080\n"sv})
    EXPECT_FALSE(FindResolution(text)) << '"' << text << '"';
}

}  // namespace
