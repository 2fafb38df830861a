/*
 * Checks how an icon file is split into its images and how one image becomes RGBA pixels.
 * ReadIconGroup takes the raw bytes and yields images with size, depth and data; DecodeIconImage
 * turns a bitmap image into pixels and refuses a PNG one. The success tests use the program's own
 * icon file, and the refusal tests damage a fresh copy of it one field at a time, expecting
 * EIconError for each.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SourceFile.h"
#include "media/IconGroup.h"

namespace {

std::vector<std::uint8_t> MainIcon() {
  return ReadSourceFile("app/assets/dornvex.ico");
}

// Writes the value low byte first, the order icon and bitmap headers use. An offset outside the
// buffer throws through at() instead of corrupting memory.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(IconGroup, ListsTheProgramIcon) {
  const std::vector<TIconImage> images = ReadIconGroup(MainIcon());
  const int sizes[] = {256, 128, 48, 32, 24, 16};
  ASSERT_EQ(images.size(), std::size(sizes));
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(images[i].Width, sizes[i]);
    EXPECT_EQ(images[i].Height, sizes[i]);
    EXPECT_EQ(images[i].BitCount, 32);
    // Only the 256 pixel image is stored as PNG; the others are bitmaps, which DecodeIconImage
    // accepts.
    EXPECT_EQ(images[i].IsPng, sizes[i] == 256);
    if (!images[i].IsPng) {
      const TRgbaImage rgba = DecodeIconImage(images[i]);
      EXPECT_EQ(rgba.Width, sizes[i]);
      EXPECT_EQ(rgba.Pixels.size(), std::size_t(sizes[i]) * sizes[i] * 4);
    }
  }
  EXPECT_THROW(DecodeIconImage(images[0]), EIconError);
}

TEST(IconGroup, Decodes32PixelImageTopDownWithAlpha) {
  const std::vector<TIconImage> images = ReadIconGroup(MainIcon());
  // Index 3 is the 32 pixel image in the file's order 256, 128, 48, 32, 24, 16.
  const TRgbaImage icon = DecodeIconImage(images[3]);
  ASSERT_EQ(icon.Width, 32);
  ASSERT_EQ(icon.Height, 32);
  // Four bytes per pixel, top row first: pixel(8, 8) starts at byte (8 * 32 + 8) * 4 = 1056.
  const auto pixel = [&](int x, int y) { return &icon.Pixels[(std::size_t(y) * 32 + x) * 4]; };
  // Transparent corners around a monitor whose screen is blue near its top edge.
  for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  }
  const std::uint8_t* screen = pixel(8, 8);
  EXPECT_EQ(screen[3], 255);
  EXPECT_GT(screen[2], screen[0] + 60);  // blue, so the rows are not upside down or BGR
  // The monitor's stand is below the screen, so the bottom half is not the top half mirrored.
  EXPECT_EQ(pixel(16, 26)[3], 255);
  EXPECT_EQ(pixel(2, 26)[3], 0);
  bool partial = false;
  // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
  for (std::size_t i = 3; i < icon.Pixels.size(); i += 4) {
    partial = partial || (icon.Pixels[i] > 0 && icon.Pixels[i] < 255);
  }
  EXPECT_TRUE(partial) << "edges are antialiased";
}

TEST(IconGroup, RefusesMalformedGroups) {
  const std::vector<std::uint8_t> icon = MainIcon();
  using TEdit = std::function<void(std::vector<std::uint8_t>&)>;
  // The edits rely on the file's layout: type at byte 2, image count at byte 4, and the first
  // directory entry at byte 6, with its data size 8 bytes in and its data offset 12 bytes in.
  const struct {
    const char* What;
    TEdit Edit;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"header only", [](auto& b) { b.resize(6); }},
      {"cursor group", [](auto& b) { b[2] = 2; }},
      {"no images", [](auto& b) { b[4] = 0; }},
      {"directory past the end", [](auto& b) { b[4] = 0xFF; }},
      {"image past the end",
       [](auto& b) { Put32(b, 6 + 8, static_cast<std::uint32_t>(b.size())); }},
      {"offset past the end", [](auto& b) { Put32(b, 6 + 12, 0xFFFFFFF0); }},
      {"offset plus size wraps",
       [](auto& b) {
         // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which lies inside the file, so a bounds
         // check on the plain sum would accept it.
         Put32(b, 6 + 8, 0x20);
         Put32(b, 6 + 12, 0xFFFFFFF0);
       }},
      {"cut short", [](auto& b) { b.resize(b.size() - 1); }},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = icon;
    c.Edit(bytes);
    EXPECT_THROW(ReadIconGroup(bytes), EIconError) << c.What;
  }
}

TEST(IconGroup, RefusesMalformedBitmaps) {
  const TIconImage good = ReadIconGroup(MainIcon())[3];
  using TEdit = std::function<void(TIconImage&)>;
  // The data opens with a 40-byte header whose height counts colour rows plus mask rows, so 64 for
  // this image. 0xFFFFFFE0 is -32 as a signed width. The last case keeps 2048 of the 4096 pixel
  // bytes.
  const struct {
    const char* What;
    TEdit Edit;
  } cases[] = {
      {"no header", [](auto& i) { i.Data.resize(20); }},
      {"header size too small", [](auto& i) { Put32(i.Data, 0, 12); }},
      {"header size past the end", [](auto& i) { Put32(i.Data, 0, 0x7FFFFFFF); }},
      {"zero width", [](auto& i) { Put32(i.Data, 4, 0); }},
      {"negative width", [](auto& i) { Put32(i.Data, 4, 0xFFFFFFE0); }},
      {"huge width", [](auto& i) { Put32(i.Data, 4, 100000); }},
      {"top-down", [](auto& i) { Put32(i.Data, 8, static_cast<std::uint32_t>(-64)); }},
      {"odd double height", [](auto& i) { Put32(i.Data, 8, 63); }},
      {"size differs from directory", [](auto& i) { i.Width = 16; }},
      {"24 bpp", [](auto& i) { i.Data[14] = 24; }},
      {"compressed", [](auto& i) { Put32(i.Data, 16, 3); }},
      {"huge palette", [](auto& i) { Put32(i.Data, 32, 0x40000000); }},
      {"mask cut short", [](auto& i) { i.Data.resize(i.Data.size() - 1); }},
      {"pixels cut short", [](auto& i) { i.Data.resize(40 + 32 * 32 * 2); }},
  };
  for (const auto& c : cases) {
    TIconImage image = good;
    c.Edit(image);
    EXPECT_THROW(DecodeIconImage(image), EIconError) << c.What;
  }
}

}  // namespace
