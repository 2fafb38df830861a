// Any bytes given to the JPEG decoder yield a whole picture of a size it accepts or an
// EJpegError: no crash, no other exception, no exit of the process, no hang, no runaway memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TRgbImage image = DecodeJpeg(std::span(data, size));
    // Larger pictures are refused from their header, before any decoding.
    const auto pixels =
        static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height);
    if (image.Width <= 0 || image.Height <= 0 || image.Width > 8192 || image.Height > 8192 ||
        pixels > 16 * 1024 * 1024 || image.Pixels.size() != pixels * 3) {
      std::abort();
    }
  } catch (const EJpegError&) {
  }
  return 0;
}
