#pragma once
// The X server the window tests draw on, shared with FLTK.

#include <FL/Fl.H>

#include <chrono>
#include <cstdlib>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would break headers included after it.
#include <FL/x.H>

// The connection that answers is handed to FLTK rather than closed: closing the last client
// makes an Xvfb without -noreset reset itself. For the same reason a connect right after the
// previous test process ended may be refused for a moment, so it is tried a few times.
inline bool HaveDisplay() {
  static const bool connected = [] {
    if (!std::getenv("DISPLAY")) return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (Display* display = XOpenDisplay(nullptr)) {
        fl_open_display(display);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }();
  return connected;
}
