// A minimal raw Win32 window with the program's three controls, in the classic look (no
// manifest), to compare the Linux window against under Wine when no dornvex.exe is at hand:
// caption "KVZ:RD v1.0", client 213 x 118, button face, MS Sans Serif -11 on every control,
// the banner at its natural size, a default push button "&Patch" that holds the focus at
// start, and a list-only combo box of the 13 resolutions, 8 rows when dropped.
//
//   reference.exe BANNER.jpg [--fail]
//
// Patch shows "Resolution Set To: <choice>" in a message box captioned "Dornvex", or with
// --fail the error box "File access denied." with the stop icon, as the program does for a
// read-only game file.
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int ClientWidth = 213, ClientHeight = 118;
constexpr int PatchId = 1, ListId = 2;
const char* const Resolutions[] = {"960x600",   "1280x720", "1280x800",  "1360x768",  "1440x900",
                                   "1680x1050", "1920x480", "1920x1080", "1920x1200", "2400x600",
                                   "2560x1600", "3072x768", "3840x1024"};

HWND Button1, ComboBox1;
HBITMAP Banner;
int BannerWidth, BannerHeight;
bool Fail;

// Decodes the banner with the Windows Imaging Component into a top-down 32-bit DIB section.
HBITMAP LoadBanner(const wchar_t* path) {
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
    return nullptr;
  HBITMAP bitmap = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  UINT w = 0, h = 0;
  if (SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                                      nullptr, 0, WICBitmapPaletteTypeCustom)) &&
      SUCCEEDED(converter->GetSize(&w, &h))) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    info.bmiHeader.biHeight = -static_cast<LONG>(h);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap &&
        FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(bits)))) {
      DeleteObject(bitmap);
      bitmap = nullptr;
    }
    BannerWidth = static_cast<int>(w);
    BannerHeight = static_cast<int>(h);
  }
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  factory->Release();
  return bitmap;
}

void PaintBanner(HDC dc) {
  if (!Banner) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, Banner);
  BitBlt(dc, 6, 6, BannerWidth, BannerHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      PaintBanner(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == PatchId && HIWORD(wParam) == BN_CLICKED) {
        char choice[64] = "";
        GetWindowTextA(ComboBox1, choice, sizeof choice);
        char text[128];
        if (Fail) {
          MessageBoxA(window, "File access denied.", "Dornvex", MB_OK | MB_ICONERROR);
        } else {
          std::snprintf(text, sizeof text, "Resolution Set To: %s", choice);
          MessageBoxA(window, text, "Dornvex", MB_OK);
        }
      }
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 2; i < argc; ++i)
    if (wcscmp(argv[i], L"--fail") == 0) Fail = true;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (argc > 1) Banner = LoadBanner(argv[1]);

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "PixelReference";
  RegisterClassA(&windowClass);

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame{0, 0, ClientWidth, ClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  HWND window = CreateWindowExA(
      0, "PixelReference", "KVZ:RD v1.0", style, work.left + (work.right - work.left - w) / 2,
      work.top + (work.bottom - work.top - h) / 2, w, h, nullptr, nullptr, instance, nullptr);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  Button1 =
      CreateWindowExA(0, "BUTTON", "&Patch", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                      132, 88, 75, 25, window, reinterpret_cast<HMENU>(PatchId), instance, nullptr);
  // The height at creation is the field's and the dropped list's together. The list is then
  // cut down to whole rows within what is left below the field, so it is given a little more
  // than 8 rows of 13 and their borders need.
  ComboBox1 = CreateWindowExA(
      0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 8, 91,
      117, 21 + 8 * 13 + 15, window, reinterpret_cast<HMENU>(ListId), instance, nullptr);
  SendMessageA(Button1, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageA(ComboBox1, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const char* item : Resolutions)
    SendMessageA(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageA(ComboBox1, CB_SETITEMHEIGHT, 0, 13);
  SendMessageA(ComboBox1, CB_SETCURSEL, 0, 0);
  ShowWindow(window, show);
  UpdateWindow(window);
  SetFocus(Button1);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageA(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  DeleteObject(font);
  if (Banner) DeleteObject(Banner);
  CoUninitialize();
  return 0;
}
