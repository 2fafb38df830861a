// The window of a TImage: the picture at its natural size at the top-left corner, clipped, and
// the form's background around it.
#include <windows.h>

#include "win32/Win32Backend.h"

namespace {

void Paint(HWND window, const TControlPeer& peer) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!peer.PictureBits.empty()) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = peer.PictureWidth;
    info.bmiHeader.biHeight = -peer.PictureHeight;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(peer.PictureWidth),
                      static_cast<DWORD>(peer.PictureHeight), 0, 0, 0,
                      static_cast<UINT>(peer.PictureHeight), peer.PictureBits.data(), &info,
                      DIB_RGB_COLORS);
    ExcludeClipRect(dc, 0, 0, peer.PictureWidth, peer.PictureHeight);
  }
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, peer.Background ? peer.Background : GetSysColorBrush(COLOR_BTNFACE));
  EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK PictureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  const auto* peer =
      reinterpret_cast<const TControlPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!peer) return DefWindowProcW(window, message, wParam, lParam);
  return GuardedCallback([&]() -> LRESULT {
    switch (message) {
      case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
      case WM_PAINT: Paint(window, *peer); return 0;
      default: return DefWindowProcW(window, message, wParam, lParam);
    }
  });
}
