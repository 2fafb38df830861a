#pragma once
// Decodes the banner JPEG with libjpeg into 8-bit RGB. A corrupt or truncated picture is an
// EJpegError, never an exit of the process.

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
