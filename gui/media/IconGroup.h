#pragma once
// Reader for the program icon, kept in the Windows icon-group (.ico) layout: a directory of
// images in several sizes, the largest PNG-compressed, the others 32-bpp device-independent
// bitmaps. The bytes come from the program's own resources but are read as untrusted: every
// size and offset is checked, and a malformed group is an EIconError.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

class EIconError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TIconImage {
  int Width = 0;  // the directory's 0 already turned into 256
  int Height = 0;
  int BitCount = 0;                // as the directory states it
  bool IsPng = false;              // Data is a whole PNG file
  std::vector<std::uint8_t> Data;  // the image's bytes as stored
};

struct TRgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width * Height * 4, rows top to bottom, R G B A
};

// The images of an icon group, in directory order.
std::vector<TIconImage> ReadIconGroup(std::span<const std::uint8_t> ico);

// Turns a 32-bpp bitmap image (colour rows then AND mask, both bottom-up, BGRA) into RGBA.
// Old-style images whose alpha bytes are all zero take their transparency from the mask.
// PNG images and other depths are an EIconError: the backend decodes those itself or skips them.
TRgbaImage DecodeIconImage(const TIconImage& image);
