/*
 * Answers the tests' questions about windows by asking the X server over a connection opened here
 * and closed by the destructor. Open must have returned true before any query, as the queries use
 * the connection unchecked. WaitUntilMapped joins such a query with the application's own message
 * loop.
 */
#include "XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

TXDisplay::~TXDisplay() {
  if (FConnection) XCloseDisplay(FConnection);
}

bool TXDisplay::Open() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  FConnection = XOpenDisplay(name);
  return FConnection != nullptr;
}

double TXDisplay::Dpi() const {
  // Without an Xft.dpi resource the desktop counts as unscaled, 96 dpi.
  const char* dpi = XGetDefault(FConnection, "Xft", "dpi");
  return dpi ? std::strtod(dpi, nullptr) : 96.0;
}

bool TXDisplay::IsShown(unsigned long window) const {
  XWindowAttributes attributes{};
  // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
  // one does not count as shown.
  return XGetWindowAttributes(FConnection, window, &attributes) &&
         attributes.map_state == IsViewable;
}

bool TXDisplay::HasProperty(unsigned long window, const char* name) const {
  // True means look up only: a name the server has never interned cannot be a property of this
  // window.
  const Atom property = XInternAtom(FConnection, name, True);
  if (property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  // The call also succeeds for an absent property, reporting its type as None, hence the second
  // test.
  const bool found = XGetWindowProperty(FConnection, window, property, 0, 1, False, AnyPropertyType,
                                        &type, &format, &items, &remaining, &data) == Success &&
                     type != None;
  if (data) XFree(data);
  return found;
}

std::optional<TSizeHints> TXDisplay::NormalHints(unsigned long window) const {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(FConnection, window, &hints, &supplied)) return std::nullopt;
  TSizeHints result;
  // Only limits flagged as set are copied; the others keep TSizeHints' defaults.
  if (hints.flags & PMinSize) {
    result.MinWidth = hints.min_width;
    result.MinHeight = hints.min_height;
  }
  if (hints.flags & PMaxSize) {
    result.MaxWidth = hints.max_width;
    result.MaxHeight = hints.max_height;
  }
  return result;
}

std::string TXDisplay::WindowClass(unsigned long window) const {
  XClassHint hint{};
  if (!XGetClassHint(FConnection, window, &hint)) return "";
  // Copied before the strings Xlib allocated are freed.
  std::string result = hint.res_class ? hint.res_class : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  return result;
}

void WaitUntilMapped(const TXDisplay& display, const TForm& form) {
  // Messages are processed between looks so the form can handle its events while waiting. After
  // 1000 rounds of 10 ms, about ten seconds, it returns even if the window is not shown.
  for (int i = 0; i < 1000; ++i) {
    Application->ProcessMessages();
    if (form.Handle() && display.IsShown(form.Handle())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Application->ProcessMessages();
}
