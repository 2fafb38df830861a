// The yardstick for dornvex.exe's start-up: the same window (banner, push button, drop-down
// list, MS Sans Serif) written directly against Win32, with no form description, no form model
// and no class library in between.
//   minimal_win32 banner.jpg
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ResolutionTable.h"
#include "media/Jpeg.h"

namespace {

// One 0x00RRGGBB value per pixel, top row first. WinMain fills this before it creates the window;
// afterwards WM_PAINT only reads it.
std::vector<std::uint32_t> Banner;
int BannerWidth = 0, BannerHeight = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      BITMAPINFO info{};
      // The negative height tells GDI that the first row is the top one; a positive height would
      // draw the banner upside down. At 32 bits per pixel the rows need no padding.
      info.bmiHeader = {
          sizeof info.bmiHeader, BannerWidth, -BannerHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      SetDIBitsToDevice(dc, 6, 6, static_cast<DWORD>(BannerWidth), static_cast<DWORD>(BannerHeight),
                        0, 0, 0, static_cast<UINT>(BannerHeight), Banner.data(), &info,
                        DIB_RGB_COLORS);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR bannerPath, int) {
  // WinMain receives the arguments as one string without the program name, so the whole rest of
  // the command line is the path. When it is empty, the banner stays 0 x 0.
  if (*bannerPath) {
    std::ifstream file(bannerPath, std::ios::binary);
    const std::vector<std::uint8_t> jpeg{std::istreambuf_iterator<char>(file), {}};
    const TRgbImage image = DecodeJpeg(jpeg);
    BannerWidth = image.Width;
    BannerHeight = image.Height;
    // Packs three bytes in red, green, blue order into one value: 0x12, 0x34, 0x56 become
    // 0x00123456, which lies in memory blue first, as BI_RGB expects.
    for (std::size_t i = 0; i < image.Pixels.size(); i += 3) {
      Banner.push_back(std::uint32_t{image.Pixels[i + 2]} |
                       std::uint32_t{image.Pixels[i + 1]} << 8 |
                       std::uint32_t{image.Pixels[i]} << 16);
    }
  }

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"MinimalWin32";
  RegisterClassExW(&windowClass);

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame{0, 0, FORM_FORM1};  // the layout (FORM_*) is the form description's, from CMake
  // Grows the client size to the outer size. Left and top become negative, so the width and height
  // passed below are differences, not right and bottom.
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND window = CreateWindowExW(0, L"MinimalWin32", L"KVZ:RD v1.0", style, CW_USEDEFAULT, 0,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
  // A negative height asks for a character height of 11 pixels; a positive one would mean the cell
  // height, which includes internal leading.
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
  HWND button = CreateWindowExW(0, L"BUTTON", L"&Patch",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, FORM_BUTTON1,
                                window, reinterpret_cast<HMENU>(100), instance, nullptr);
  HWND list = CreateWindowExW(
      0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
      FORM_COMBOBOX1_LEFT, FORM_COMBOBOX1_TOP, FORM_COMBOBOX1_WIDTH,
      FORM_COMBOBOX1_HEIGHT + 8 * FORM_COMBOBOX1_ITEMHEIGHT + 2,  // and its list, 8 rows
      window, reinterpret_cast<HMENU>(101), instance, nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const TResolutionEntry& entry : ResolutionTable) {
    // Widens each char by itself, which is right for plain ASCII captions such as 1920x1080.
    const std::wstring item(entry.Caption.begin(), entry.Caption.end());
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  SendMessageW(list, CB_SETCURSEL, 0, 0);
  ShowWindow(window, SW_SHOWNORMAL);
  SetFocus(button);

  MSG message;
  // Stops at 0, which WM_QUIT gives, and also at -1, which reports an error.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Gives Tab, Enter and Alt+P their dialog meaning. A message handled here has already been
    // dispatched, so it must not be dispatched again.
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // WM_SETFONT does not hand over ownership, so the font is deleted here, once the loop has ended
  // and the controls no longer need it.
  DeleteObject(font);
  return 0;
}
