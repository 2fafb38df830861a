// The window of a TImage: the picture at its natural size at the top-left corner, clipped, and
// the form's background around it.
#include <windows.h>

#include "win32/ControlPeers.h"
#include "win32/Win32Backend.h"

namespace {

// The picture goes first and the background only around it, so no pixel is painted twice and the
// picture doesn't flicker. Without rows the background fills the whole window.
void Paint(HWND window, const TPictureBits& picture) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!picture.Rows.empty()) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.Width;
    info.bmiHeader.biHeight = -picture.Height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(
        dc, 0, 0, static_cast<DWORD>(picture.Width), static_cast<DWORD>(picture.Height), 0, 0, 0,
        static_cast<UINT>(picture.Height), picture.Rows.data(), &info, DIB_RGB_COLORS);
    // Keeps the fill below off the picture: with 100 x 50 in a 120 x 80 window, only the right 20
    // columns and the bottom 30 rows are filled.
    ExcludeClipRect(dc, 0, 0, picture.Width, picture.Height);
  }
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, picture.Background ? picture.Background : GetSysColorBrush(COLOR_BTNFACE));
  EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK PictureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Keeps the creation parameter, a pointer to the picture that the window doesn't own; it must
  // stay valid as long as messages can arrive. Until it is stored, messages get the default
  // handling.
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  const auto* picture =
      reinterpret_cast<const TPictureBits*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!picture) return DefWindowProcW(window, message, wParam, lParam);
  return GuardedCallback([&]() -> LRESULT {
    switch (message) {
      // Nonzero reports the background as erased, so the system doesn't clear the picture before
      // each repaint.
      case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
      case WM_PAINT: Paint(window, *picture); return 0;
      default: return DefWindowProcW(window, message, wParam, lParam);
    }
  });
}
