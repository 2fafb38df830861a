#include "fltk/Display.h"

#include <FL/x.H>
#include <X11/Xresource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace {

struct TXrmDatabaseDeleter {
  void operator()(XrmDatabase database) const { XrmDestroyDatabase(database); }
};
using TXrmDatabasePtr = std::unique_ptr<std::remove_pointer_t<XrmDatabase>, TXrmDatabaseDeleter>;

}  // namespace

double DisplayDpi() {
  const char* resources = XResourceManagerString(fl_display);
  if (!resources) return DesignDpi;
  XrmInitialize();
  const TXrmDatabasePtr database(XrmGetStringDatabase(resources));
  char* type = nullptr;
  XrmValue value{};
  if (!database || !XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) ||
      !value.addr) {
    return DesignDpi;
  }
  const double dpi = std::strtod(value.addr, nullptr);
  return dpi > 0 ? dpi : DesignDpi;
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
