// Any bytes given to the icon-group reader, and every image it finds given to the bitmap
// decoder, yield images or an EIconError: no crash, no other exception, no hang, no runaway
// memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/IconGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    for (const TIconImage& image : ReadIconGroup(std::span(data, size))) {
      try {
        const TRgbaImage rgba = DecodeIconImage(image);
        if (rgba.Pixels.size() != static_cast<std::size_t>(rgba.Width) * rgba.Height * 4) {
          std::abort();
        }
      } catch (const EIconError&) {
      }
    }
  } catch (const EIconError&) {
  }
  return 0;
}
