// The banner decoded by the Windows Imaging Component, which every Windows (and Wine) has, so
// the program carries no JPEG library of its own.
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <utility>

#include "media/Jpeg.h"

namespace {

using Microsoft::WRL::ComPtr;

// The same limits as on Linux: anything near them is a damaged header, refused before a
// decoder is asked for gigabytes.
constexpr UINT MaxSide = 8192;
constexpr std::uint64_t MaxPixels = 16 * 1024 * 1024;

[[noreturn]] void Fail(const std::string& what) {
  throw EJpegError("cannot decode JPEG picture: " + what);
}

void Check(HRESULT result, const char* step) {
  if (FAILED(result)) {
    std::string code = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
      code += "0123456789ABCDEF"[(static_cast<unsigned long>(result) >> shift) & 0xF];
    }
    Fail(std::string(step) + " failed (" + code + ")");
  }
}

// COM for this thread while a picture is decoded. A thread that already has COM in the other
// threading model keeps it: the imaging factory works in either.
class TComScope {
 public:
  TComScope() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {
    if (FAILED(FResult) && FResult != RPC_E_CHANGED_MODE) Check(FResult, "starting COM");
  }
  ~TComScope() {
    if (SUCCEEDED(FResult)) CoUninitialize();
  }
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;

 private:
  HRESULT FResult;
};

bool IsFrameHeader(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Checks a frame header's size and components before any decoder allocates for them (Wine's
// decoder, given an absurd size or more components than the header holds, writes past its
// buffer).
void CheckFrameHeader(std::span<const std::uint8_t> segment) {
  if (segment.size() < 6) Fail("damaged frame header");
  const std::uint32_t height = std::uint32_t{segment[1]} << 8 | segment[2];
  const std::uint32_t width = std::uint32_t{segment[3]} << 8 | segment[4];
  const std::size_t components = segment[5];
  if (segment.size() != 6 + 3 * components) Fail("damaged frame header");
  if (components != 1 && components != 3) Fail("not an RGB picture");
  if (width == 0 || height == 0 || width > MaxSide || height > MaxSide ||
      std::uint64_t{width} * height > MaxPixels) {
    Fail("picture too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  }
}

// A JPEG stream is a chain of marker segments from start-of-image to end-of-image. It is walked
// before a decoder sees it: decoders differ on a stream cut off before its end (some fill the
// rest in grey and call it a success), and on damaged headers.
void CheckStream(std::span<const std::uint8_t> data) {
  if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) Fail("not a JPEG stream");
  bool frameSeen = false;
  std::size_t at = 2;
  for (;;) {
    if (at >= data.size()) break;
    if (data[at] != 0xFF) Fail("damaged marker chain");
    while (at < data.size() && data[at] == 0xFF) ++at;  // fill bytes
    if (at >= data.size()) break;
    const std::uint8_t marker = data[at++];
    if (marker == 0xD9) {  // end of image
      if (!frameSeen) Fail("no frame header");
      return;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (at + 2 > data.size()) break;
    const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
    if (length < 2 || at + length > data.size()) break;
    const auto segment = data.subspan(at + 2, length - 2);
    at += length;
    if (IsFrameHeader(marker)) {
      CheckFrameHeader(segment);
      frameSeen = true;
    }
    if (marker != 0xDA) continue;
    if (!frameSeen) Fail("no frame header");
    // Entropy-coded data follows a start-of-scan; in it 0xFF is followed by a stuffed 0 or a
    // restart marker, so the next other 0xFF pair starts the next segment.
    const auto endsScan = [&](std::size_t i) {
      return data[i] == 0xFF && data[i + 1] != 0 && !(data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7);
    };
    while (at + 1 < data.size() && !endsScan(at)) ++at;
    if (at + 1 >= data.size()) break;
  }
  Fail("Premature end of JPEG file");  // libjpeg's words for it
}

}  // namespace

TRgbImage DecodeJpeg(std::span<const std::uint8_t> data) {
  CheckStream(data);
  if (data.size() > 0xFFFFFFFFu) Fail("picture too large");
  const TComScope com;

  ComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&factory)),
        "creating the imaging factory");
  ComPtr<IWICStream> stream;
  Check(factory->CreateStream(&stream), "creating a stream");
  // WIC only reads through the stream; the interface just lacks const.
  Check(
      stream->InitializeFromMemory(const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size())),
      "reading the picture");
  // The JPEG decoder itself, not whichever one recognises the bytes: a PNG is no banner.
  ComPtr<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder),
        "creating the JPEG decoder");
  Check(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand), "reading the header");
  ComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame), "reading the frame");

  UINT width = 0, height = 0;
  Check(frame->GetSize(&width, &height), "reading the size");
  if (width == 0 || height == 0 || width > MaxSide || height > MaxSide ||
      std::uint64_t{width} * height > MaxPixels) {
    Fail("picture too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  }
  WICPixelFormatGUID format{};
  Check(frame->GetPixelFormat(&format), "reading the pixel format");
  if (format != GUID_WICPixelFormat24bppBGR && format != GUID_WICPixelFormat8bppGray) {
    Fail("not an RGB picture");
  }
  ComPtr<IWICFormatConverter> converter;
  Check(factory->CreateFormatConverter(&converter), "creating a format converter");
  Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom),
        "converting to RGB");

  TRgbImage image;
  image.Width = static_cast<int>(width);
  image.Height = static_cast<int>(height);
  const UINT stride = width * 3;
  image.Pixels.resize(std::size_t{stride} * height);
  Check(converter->CopyPixels(nullptr, stride, static_cast<UINT>(image.Pixels.size()),
                              image.Pixels.data()),
        "decoding the pixels");
  for (std::size_t at = 0; at < image.Pixels.size(); at += 3) {
    std::swap(image.Pixels[at], image.Pixels[at + 2]);  // BGR to RGB
  }
  return image;
}
