#pragma once
// A second connection to the X server the program draws on, to look at its windows the way a
// window manager does. Xlib stays inside XDisplay.cpp: its macros (Button1, None, Bool) would
// clash with the form's names.

#include <optional>
#include <string>

#include "dornvex/gui/Forms.h"

struct _XDisplay;

struct TSizeHints {
  int MinWidth = 0, MinHeight = 0;  // 0 when not given
  int MaxWidth = 0, MaxHeight = 0;
};

class TXDisplay {
 public:
  TXDisplay() = default;
  TXDisplay(const TXDisplay&) = delete;
  TXDisplay& operator=(const TXDisplay&) = delete;
  ~TXDisplay();

  // False when there is no X server to test against.
  bool Open();

  double Dpi() const;  // what the program scales by: Xft.dpi, or 96 without it
  bool IsShown(unsigned long window) const;
  bool HasProperty(unsigned long window, const char* name) const;
  std::optional<TSizeHints> NormalHints(unsigned long window) const;
  std::string WindowClass(unsigned long window) const;  // WM_CLASS's class part

 private:
  _XDisplay* FConnection = nullptr;
};

// Runs the event loop until the server shows the form (the bound only keeps a broken server
// from hanging the test; it is not a speed requirement).
void WaitUntilMapped(const TXDisplay& display, const TForm& form);
