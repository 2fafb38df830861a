#pragma once
// What the parts of the Win32 backend share: the window classes the application half
// registers, the form's window, and the one way errors leave a window procedure.

#include <windows.h>

#include <exception>
#include <memory>

#include "core/Backend.h"

// The form's window (Forms.cpp).
std::unique_ptr<TFormPeer> MakeFormPeer();
// The main form's window once it has been shown (it owns the boxes, and the application
// window's close and restore go to it); nullptr before and after.
HWND MainFormWindow();

// Registered by the application half's Initialize().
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

// Runs the body of a window procedure; an exception is handed to the application's error
// display (ReportUnhandled) and the message counts as handled with result 0.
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
