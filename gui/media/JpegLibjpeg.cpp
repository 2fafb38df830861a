#include "media/Jpeg.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <string>

namespace {

// A banner is a few hundred pixels wide; anything near these limits is a damaged header, and
// refusing it early keeps a bad file from asking for gigabytes.
constexpr JDIMENSION MaxSide = 8192;
constexpr std::uint64_t MaxPixels = 16 * 1024 * 1024;

// libjpeg reports fatal errors by calling error_exit, which must not return. It jumps back to
// the setjmp in the step that made the call. The steps are plain functions whose frames hold
// nothing with a destructor, so the jump skips no C++ clean-up; the session that owns the
// libjpeg state lives in the caller, outside the jump.
struct TJpegSession {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Errors{};
  std::jmp_buf Jump{};
  char Message[JMSG_LENGTH_MAX] = {};

  TJpegSession() = default;
  TJpegSession(const TJpegSession&) = delete;
  TJpegSession& operator=(const TJpegSession&) = delete;
  // Safe on a struct that jpeg_create_decompress never finished: it checks for a memory pool.
  ~TJpegSession() { jpeg_destroy_decompress(&Info); }
};

TJpegSession& SessionOf(j_common_ptr info) {
  return *static_cast<TJpegSession*>(info->client_data);
}

[[noreturn]] void FailDecoding(j_common_ptr info) {
  TJpegSession& session = SessionOf(info);
  (*info->err->format_message)(info, session.Message);
  std::longjmp(session.Jump, 1);
}

// Warnings mean damaged data (a truncated file decodes to grey otherwise): treat them as
// errors. Trace messages are dropped, so nothing reaches stderr.
void EmitMessage(j_common_ptr info, int level) {
  if (level < 0) FailDecoding(info);
}

void DiscardMessage(j_common_ptr) {}

int StartDecoding(TJpegSession* session, const std::uint8_t* data, unsigned long size) {
  if (setjmp(session->Jump)) return 1;
  jpeg_create_decompress(&session->Info);
  jpeg_mem_src(&session->Info, data, size);
  jpeg_read_header(&session->Info, TRUE);
  if (session->Info.image_width > MaxSide || session->Info.image_height > MaxSide ||
      std::uint64_t{session->Info.image_width} * session->Info.image_height > MaxPixels) {
    std::snprintf(session->Message, sizeof session->Message, "picture too large (%ux%u)",
                  session->Info.image_width, session->Info.image_height);
    return 1;
  }
  session->Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&session->Info);
  return 0;
}

int ReadRows(TJpegSession* session, std::uint8_t* pixels, std::size_t stride) {
  if (setjmp(session->Jump)) return 1;
  while (session->Info.output_scanline < session->Info.output_height) {
    JSAMPROW row = pixels + session->Info.output_scanline * stride;
    jpeg_read_scanlines(&session->Info, &row, 1);
  }
  jpeg_finish_decompress(&session->Info);
  return 0;
}

[[noreturn]] void Throw(const TJpegSession& session) {
  throw EJpegError(std::string("cannot decode JPEG picture: ") + session.Message);
}

}  // namespace

TRgbImage DecodeJpeg(std::span<const std::uint8_t> data) {
  TJpegSession session;
  session.Info.err = jpeg_std_error(&session.Errors);
  session.Errors.error_exit = FailDecoding;
  session.Errors.emit_message = EmitMessage;
  session.Errors.output_message = DiscardMessage;
  session.Info.client_data = &session;

  if (StartDecoding(&session, data.data(), static_cast<unsigned long>(data.size())) != 0) {
    Throw(session);
  }
  if (session.Info.output_components != 3) {
    throw EJpegError("cannot decode JPEG picture: not an RGB picture");
  }
  TRgbImage image;
  image.Width = static_cast<int>(session.Info.output_width);
  image.Height = static_cast<int>(session.Info.output_height);
  const std::size_t stride = std::size_t{session.Info.output_width} * 3;
  image.Pixels.resize(stride * session.Info.output_height);
  if (ReadRows(&session, image.Pixels.data(), stride) != 0) Throw(session);
  return image;
}
