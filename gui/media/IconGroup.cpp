/*
 * Splits an icon group into its images and turns one stored bitmap into RGBA pixels. ReadIconGroup
 * walks the directory and copies each image's bytes out, marking the PNG ones; DecodeIconImage
 * then takes one such TIconImage and checks it again against the size the directory gave. Both
 * read header fields through TReader, whose label opens the text of each EIconError. The pixel
 * loops index the data directly, so they rely on the size checks made before them.
 */
#include "media/IconGroup.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t DirectoryHeaderSize = 6;
constexpr std::size_t DirectoryEntrySize = 16;
constexpr std::uint32_t BitmapInfoHeaderSize = 40;
constexpr int MaxIconSide = 256;

// Little-endian fields at checked offsets: a read past the end is an EIconError.
class TReader {
 public:
  TReader(std::span<const std::uint8_t> bytes, const char* what) : FBytes(bytes), FWhat(what) {}

  std::uint32_t Read(std::size_t offset, std::size_t width) const {
    // Subtracting after the first test keeps the comparison from wrapping, as offset + width could
    // for a huge offset.
    if (offset > FBytes.size() || width > FBytes.size() - offset) Fail("truncated");
    std::uint32_t value = 0;
    // Goes from the last byte down, so the bytes 28 00 00 00 give 0x28, which is 40.
    for (std::size_t i = width; i-- > 0;) value = value << 8 | FBytes[offset + i];
    return value;
  }
  std::uint8_t U8(std::size_t offset) const { return static_cast<std::uint8_t>(Read(offset, 1)); }
  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(Read(offset, 2));
  }
  std::uint32_t U32(std::size_t offset) const { return Read(offset, 4); }
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

  [[noreturn]] void Fail(const std::string& problem) const {
    throw EIconError(std::string(FWhat) + ": " + problem);
  }

 private:
  std::span<const std::uint8_t> FBytes;
  const char* FWhat;
};

bool StartsWithPng(std::span<const std::uint8_t> data) {
  // The size test must come first: std::equal takes its length from the signature and would run
  // past shorter data.
  return data.size() >= sizeof PngSignature &&
         std::equal(std::begin(PngSignature), std::end(PngSignature), data.begin());
}

}  // namespace

std::vector<TIconImage> ReadIconGroup(std::span<const std::uint8_t> ico) {
  const TReader reader(ico, "icon group");
  if (reader.U16(0) != 0 || reader.U16(2) != 1) reader.Fail("not an icon group");
  const std::size_t count = reader.U16(4);
  if (count == 0) reader.Fail("no images");
  if (DirectoryHeaderSize + count * DirectoryEntrySize > ico.size()) {
    reader.Fail("directory truncated");
  }

  std::vector<TIconImage> images;
  images.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = DirectoryHeaderSize + i * DirectoryEntrySize;
    const std::uint32_t size = reader.U32(entry + 8);
    const std::uint32_t offset = reader.U32(entry + 12);
    // The order matters: once offset is known to be within the file, the subtraction cannot wrap.
    if (size == 0 || offset > ico.size() || size > ico.size() - offset) {
      reader.Fail("image " + std::to_string(i) + " lies outside the file");
    }
    TIconImage image;
    image.Width = reader.U8(entry) == 0 ? 256 : reader.U8(entry);
    image.Height = reader.U8(entry + 1) == 0 ? 256 : reader.U8(entry + 1);
    image.BitCount = reader.U16(entry + 6);
    const auto data = ico.subspan(offset, size);
    image.IsPng = StartsWithPng(data);
    image.Data.assign(data.begin(), data.end());
    images.push_back(std::move(image));
  }
  return images;
}

TRgbaImage DecodeIconImage(const TIconImage& image) {
  const TReader reader(image.Data, "icon image");
  if (image.IsPng) reader.Fail("PNG-compressed");
  const std::uint32_t headerSize = reader.U32(0);
  const std::int32_t width = reader.I32(4);
  const std::int32_t doubleHeight = reader.I32(8);
  // From here on the fixed fields below offset 40 are known to be present. A longer header is
  // accepted, and the colours are then looked for after its full length.
  if (headerSize < BitmapInfoHeaderSize || headerSize > image.Data.size()) {
    reader.Fail("bad bitmap header");
  }
  // The stored height counts the colour rows and the mask rows together, so a 32-pixel icon says
  // 64 and an odd value cannot be right.
  if (width <= 0 || width > MaxIconSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
      doubleHeight / 2 > MaxIconSide) {
    reader.Fail("bad bitmap size");
  }
  const int height = doubleHeight / 2;
  if (width != image.Width || height != image.Height) {
    reader.Fail("bitmap size differs from the directory's");
  }
  if (reader.U16(12) != 1 || reader.U16(14) != 32 || reader.U32(16) != 0) {
    reader.Fail("not an uncompressed 32-bpp bitmap");
  }
  const std::uint32_t paletteColours = reader.U32(32);
  if (paletteColours > 256) reader.Fail("bad palette size");

  const std::size_t colourStart = headerSize + std::size_t{paletteColours} * 4;
  const std::size_t colourStride = std::size_t(width) * 4;
  const std::size_t maskStart = colourStart + colourStride * height;
  // Mask rows hold one bit per pixel, padded to four bytes: a width of 48 gives (48 + 31) / 32 * 4
  // = 8 bytes.
  const std::size_t maskStride = (std::size_t(width) + 31) / 32 * 4;
  // The mask must be present even when the alpha bytes turn out to make it unneeded. At 32x32 with
  // a 40-byte header and no palette, that is 40 + 4096 + 128 = 4264 bytes.
  if (maskStart + maskStride * height > image.Data.size()) reader.Fail("pixel data truncated");

  TRgbaImage rgba;
  rgba.Width = width;
  rgba.Height = height;
  rgba.Pixels.resize(colourStride * height);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = image.Data.data() + colourStart + (height - 1 - y) * colourStride;
    std::uint8_t* target = rgba.Pixels.data() + y * colourStride;
    for (int x = 0; x < width; ++x, source += 4, target += 4) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
      target[3] = source[3];
      anyAlpha = anyAlpha || source[3] != 0;
    }
  }
  // Without this step such an image would come out wholly invisible.
  if (!anyAlpha) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* mask = image.Data.data() + maskStart + (height - 1 - y) * maskStride;
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
        const bool transparent = mask[x / 8] & (0x80 >> (x % 8));
        rgba.Pixels[(std::size_t(y) * width + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return rgba;
}
