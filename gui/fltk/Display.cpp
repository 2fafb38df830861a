#include "fltk/Display.h"

#include <FL/x.H>
#include <X11/Xresource.h>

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
  fl_open_display();
}
