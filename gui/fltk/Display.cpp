#include "fltk/Display.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace {

struct TXrmDatabaseDeleter {
  void operator()(XrmDatabase database) const { XrmDestroyDatabase(database); }
};
using TXrmDatabasePtr = std::unique_ptr<std::remove_pointer_t<XrmDatabase>, TXrmDatabaseDeleter>;

struct TXFreeDeleter {
  void operator()(unsigned char* data) const { XFree(data); }
};

Window Root() {
  return RootWindow(fl_display, fl_screen);
}

// The root window's resources as they are now. Xlib's XResourceManagerString() keeps the text it
// read when the connection opened, which is no use once the desktop has changed its scale.
std::string ResourceText() {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  // Resources are a few kilobytes; a megabyte is more than any desktop writes.
  if (XGetWindowProperty(fl_display, Root(), XA_RESOURCE_MANAGER, 0, 1L << 18, False, XA_STRING,
                         &type, &format, &count, &left, &data) != Success) {
    return {};
  }
  const std::unique_ptr<unsigned char, TXFreeDeleter> owned(data);
  if (!data || type != XA_STRING || format != 8) return {};
  return std::string(reinterpret_cast<const char*>(data), count);
}

void (*DpiChanged)(double) = nullptr;

void TellDpi(void*) {
  if (DpiChanged) DpiChanged(DisplayDpi());
}

int OnSystemEvent(void* event, void*) {
  const auto* xevent = static_cast<const XEvent*>(event);
  if (xevent->type == PropertyNotify && xevent->xproperty.window == Root() &&
      xevent->xproperty.atom == XA_RESOURCE_MANAGER) {
    // Read once the burst of changes a desktop makes is over, outside FLTK's event dispatch.
    Fl::remove_timeout(TellDpi);
    Fl::add_timeout(0.0, TellDpi);
  }
  return 0;  // FLTK may want it too
}

}  // namespace

double DisplayDpi() {
  const std::string resources = ResourceText();
  if (resources.empty()) return DesignDpi;
  XrmInitialize();
  const TXrmDatabasePtr database(XrmGetStringDatabase(resources.c_str()));
  char* type = nullptr;
  XrmValue value{};
  if (!database || !XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) ||
      !value.addr) {
    return DesignDpi;
  }
  const double dpi = std::strtod(value.addr, nullptr);
  return dpi > 0 ? dpi : DesignDpi;
}

void WatchDisplayDpi(void (*changed)(double dpi)) {
  const bool watching = DpiChanged != nullptr;
  DpiChanged = changed;
  if (watching) return;
  // Adds to whatever FLTK itself listens for on the root window.
  XWindowAttributes attributes{};
  XGetWindowAttributes(fl_display, Root(), &attributes);
  XSelectInput(fl_display, Root(), attributes.your_event_mask | PropertyChangeMask);
  Fl::add_system_handler(OnSystemEvent, nullptr);
}

void OpenDisplay() {
  // FLTK's own failure says only "Can't open display: ": the player is told what to do instead.
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    if (name && *name) {
      std::fprintf(stderr, "dornvex: cannot open the X display '%s'", name);
    } else {
      std::fputs("dornvex: no X display to open (DISPLAY is not set)", stderr);
    }
    std::fputs(": Dornvex is a window program; start it from your desktop's menu or file "
               "manager, or in a terminal use dornvex-cli (dornvex-cli --help)\n",
               stderr);
    std::exit(1);
  }
  fl_open_display(display);
}
