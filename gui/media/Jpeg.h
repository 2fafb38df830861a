#pragma once
// Decodes the banner JPEG into 8-bit RGB: with libjpeg on Linux, with the system's Windows
// Imaging Component on Windows (the build picks one, DORNVEX_JPEG_BACKEND). A corrupt or
// truncated picture is an EJpegError, never an exit of the process. Decoders may differ by a
// few levels at sharp edges.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

class EJpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width * Height * 3, rows top to bottom
};

TRgbImage DecodeJpeg(std::span<const std::uint8_t> data);
