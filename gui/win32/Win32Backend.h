#pragma once
// What the parts of the Win32 backend share: the native side of a control, the window classes
// the application object registers, and the one way events reach the program.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/Backend.h"
#include "dornvex/gui/Controls.h"

// The control's child window, made when its form realises the form model; destroyed with the
// control (or with the form's window, whichever comes first).
struct TControlPeer {
  TControlPeer() = default;
  TControlPeer(const TControlPeer&) = delete;
  TControlPeer& operator=(const TControlPeer&) = delete;
  ~TControlPeer() {
    if (Window && IsWindow(Window)) DestroyWindow(Window);
  }

  HWND Window = nullptr;
  // TImage: the picture as 32-bit top-down BGRX rows, and what shows around it.
  int PictureWidth = 0;
  int PictureHeight = 0;
  std::vector<std::uint32_t> PictureBits;
  HBRUSH Background = nullptr;  // the form's; not owned
};

inline HWND WindowOf(const TControl& control) {
  return PeerOf(control).Window;
}

// Registered by Application->Initialize().
inline constexpr const wchar_t* FormClassName = L"TForm";
inline constexpr const wchar_t* PictureClassName = L"TImage";
ATOM FormClassAtom();
HINSTANCE ProgramInstance();
// The zero-size window captioned with the application title that owns every form, so the
// taskbar button carries the title while the main window carries its own caption.
HWND ApplicationWindow();

// The picture window's procedure (PictureWindow.cpp) and the form's (Forms.cpp).
LRESULT CALLBACK PictureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A modal box captioned with the application title, owned by the main form while it is shown
// (the system centres it); icon is MB_ICONERROR or 0.
void ShowBox(const std::string& text, UINT icon);

// Shows an error that reached a window procedure (nullptr: not a std::exception).
void ReportUnhandled(const std::exception* error) noexcept;

// Runs the body of a window procedure; an exception is handed to the application's error
// display and the message counts as handled with result 0.
template <class TBody>
LRESULT GuardedCallback(TBody&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    ReportUnhandled(&error);
  } catch (...) {
    ReportUnhandled(nullptr);
  }
  return 0;
}
