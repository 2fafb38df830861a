#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "SourceFile.h"
#include "media/Jpeg.h"

namespace {

std::vector<std::uint8_t> Banner() {
  return ReadSourceFile("app/assets/banner.jpg");
}

// Offset of the baseline frame header (SOF0) of a JPEG file.
std::size_t FrameHeader(const std::vector<std::uint8_t>& jpeg) {
  const std::uint8_t marker[] = {0xFF, 0xC0};
  const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
  if (at == jpeg.end()) throw std::runtime_error("no SOF0 marker");
  return static_cast<std::size_t>(at - jpeg.begin());
}

TEST(DecodeJpeg, DecodesTheBanner) {
  const TRgbImage image = DecodeJpeg(Banner());
  EXPECT_EQ(image.Width, 200);
  EXPECT_EQ(image.Height, 77);
  ASSERT_EQ(image.Pixels.size(), 200u * 77u * 3u);
  // The banner's background is a dark blue.
  const std::uint8_t* topRight = &image.Pixels[199 * 3];
  EXPECT_LT(topRight[0], 80);
  EXPECT_GT(topRight[2], topRight[0]);
}

// The banner as libjpeg decodes it (scripts/make_assets.py writes it beside the banner).
TRgbImage Reference() {
  const std::vector<std::uint8_t> ppm = ReadSourceFile("tests/gui/media/banner-libjpeg.ppm");
  const std::string header = "P6\n200 77\n255\n";
  if (!std::equal(header.begin(), header.end(), ppm.begin())) throw std::runtime_error("bad PPM");
  return {200, 77, {ppm.begin() + static_cast<long>(header.size()), ppm.end()}};
}

// Decoders round differently at sharp edges (the lettering), by up to about 50 levels under
// Wine's WIC; a swapped channel, a shifted row or a wrong stride is off by far more, and
// everywhere.
TEST(DecodeJpeg, MatchesTheReferenceDecodingWithinRounding) {
  const TRgbImage image = DecodeJpeg(Banner());
  const TRgbImage reference = Reference();
  ASSERT_EQ(image.Pixels.size(), reference.Pixels.size());
  int largest = 0;
  double total = 0;
  for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
    const int difference = std::abs(image.Pixels[i] - reference.Pixels[i]);
    largest = std::max(largest, difference);
    total += difference;
  }
  EXPECT_LE(largest, 64);
  EXPECT_LE(total / static_cast<double>(image.Pixels.size()), 2.0);
}

TEST(DecodeJpeg, RefusesDamagedData) {
  const std::vector<std::uint8_t> banner = Banner();
  const std::size_t frame = FrameHeader(banner);

  std::vector<std::uint8_t> huge = banner;  // height and width 65000
  huge[frame + 5] = huge[frame + 7] = 0xFD;
  huge[frame + 6] = huge[frame + 8] = 0xE8;
  std::vector<std::uint8_t> badFrame = banner;  // five components in a three-component header
  badFrame[frame + 9] = 5;
  std::vector<std::uint8_t> noFrame = banner;
  noFrame[frame + 1] = 0xFC;  // a reserved marker in place of the frame header
  const std::string text = "just some text, not a picture";

  const struct {
    const char* What;
    std::vector<std::uint8_t> Bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {text.begin(), text.end()}},
      {"header only", {banner.begin(), banner.begin() + static_cast<long>(frame) + 4}},
      {"truncated", {banner.begin(), banner.begin() + static_cast<long>(banner.size() / 2)}},
      {"absurd size", huge},
      {"bad frame header", badFrame},
      {"no frame", noFrame},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(DecodeJpeg(c.Bytes), EJpegError) << c.What;
  }
  // The decoder is left in no broken state.
  EXPECT_EQ(DecodeJpeg(banner).Width, 200);
}

// A header declaring a picture far beyond any banner is refused from the header alone: the
// message is the size check's, not one of the decoder's, which would otherwise go on to ask
// for gigabytes and then run out of data.
TEST(DecodeJpeg, RefusesAHugePictureFromItsHeader) {
  const std::vector<std::uint8_t> banner = Banner();
  const std::size_t frame = FrameHeader(banner);
  const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{8192, 8192}, {8193, 1}, {1, 8193}};
  for (const auto& [width, height] : sizes) {
    std::vector<std::uint8_t> huge = banner;
    huge[frame + 5] = static_cast<std::uint8_t>(height >> 8);
    huge[frame + 6] = static_cast<std::uint8_t>(height);
    huge[frame + 7] = static_cast<std::uint8_t>(width >> 8);
    huge[frame + 8] = static_cast<std::uint8_t>(width);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    try {
      DecodeJpeg(huge);
      ADD_FAILURE() << size << " decoded";
    } catch (const EJpegError& e) {
      EXPECT_NE(std::string(e.what()).find("picture too large (" + size + ")"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
