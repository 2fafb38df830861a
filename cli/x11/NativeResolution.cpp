// The display's resolution from the X server: the primary output's mode through XRandR, else the
// screen's size. libX11 and libXrandr are loaded only here, when asked for, so dornvex-cli runs
// where no X library is installed (a server, a minimal container) and says what is missing.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include "Platform.h"

namespace {

struct TLibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};
using TLibrary = std::unique_ptr<void, TLibraryCloser>;

TLibrary Load(const char* name) {
  return TLibrary(dlopen(name, RTLD_NOW | RTLD_LOCAL));
}

// The function called name in library, typed as the header declares it; null when it is missing
// (or the library is). Typed through decltype, which does not link the function in.
template <typename TFunction>
TFunction* Symbol(const TLibrary& library, const char* name) {
  return library ? reinterpret_cast<TFunction*>(dlsym(library.get(), name)) : nullptr;
}
#define DORNVEX_SYMBOL(library, function) Symbol<decltype(function)>(library, #function)

// The primary output's size, or nothing where RandR or a primary output is not there.
std::optional<TResolution> PrimaryOutput(const TLibrary& xrandr, Display* display, Window root) {
  const auto queryVersion = DORNVEX_SYMBOL(xrandr, XRRQueryVersion);
  const auto getPrimary = DORNVEX_SYMBOL(xrandr, XRRGetOutputPrimary);
  const auto getResources = DORNVEX_SYMBOL(xrandr, XRRGetScreenResourcesCurrent);
  const auto getOutput = DORNVEX_SYMBOL(xrandr, XRRGetOutputInfo);
  const auto getCrtc = DORNVEX_SYMBOL(xrandr, XRRGetCrtcInfo);
  const auto freeResources = DORNVEX_SYMBOL(xrandr, XRRFreeScreenResources);
  const auto freeOutput = DORNVEX_SYMBOL(xrandr, XRRFreeOutputInfo);
  const auto freeCrtc = DORNVEX_SYMBOL(xrandr, XRRFreeCrtcInfo);
  if (!queryVersion || !getPrimary || !getResources || !getOutput || !getCrtc || !freeResources ||
      !freeOutput || !freeCrtc) {
    return std::nullopt;
  }
  // The primary output and the current resources came with RandR 1.3.
  int major = 0, minor = 0;
  if (!queryVersion(display, &major, &minor) || (major == 1 && minor < 3)) return std::nullopt;
  const RROutput primary = getPrimary(display, root);
  if (primary == None) return std::nullopt;

  const std::unique_ptr<XRRScreenResources, decltype(freeResources)> resources(
      getResources(display, root), freeResources);
  if (!resources) return std::nullopt;
  const std::unique_ptr<XRROutputInfo, decltype(freeOutput)> output(
      getOutput(display, resources.get(), primary), freeOutput);
  if (!output || output->crtc == None) return std::nullopt;
  const std::unique_ptr<XRRCrtcInfo, decltype(freeCrtc)> crtc(
      getCrtc(display, resources.get(), output->crtc), freeCrtc);
  // The CRTC's size is the mode's as the screen shows it, rotation included.
  if (!crtc || crtc->width == 0 || crtc->height == 0 || crtc->width > 0xFFFF ||
      crtc->height > 0xFFFF) {
    return std::nullopt;
  }
  return TResolution{static_cast<std::uint16_t>(crtc->width),
                     static_cast<std::uint16_t>(crtc->height)};
}

// A request about an output that went away meanwhile fails with an X error, which by default
// ends the process; here it only means that output has no size to give.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

TNativeResolution NativeResolution() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return {std::nullopt, "no X display (DISPLAY is not set)"};
  const TLibrary x11 = Load("libX11.so.6");
  // Loaded before the display is opened and closed after it: closing the display calls back into
  // the extension libraries that used it.
  const TLibrary xrandr = Load("libXrandr.so.2");
  const auto openDisplay = DORNVEX_SYMBOL(x11, XOpenDisplay);
  const auto closeDisplay = DORNVEX_SYMBOL(x11, XCloseDisplay);
  const auto setErrorHandler = DORNVEX_SYMBOL(x11, XSetErrorHandler);
  if (!x11 || !openDisplay || !closeDisplay || !setErrorHandler) {
    return {std::nullopt, "the X library libX11.so.6 is not installed, so the display at '" +
                              std::string(name) + "' cannot be asked"};
  }
  const std::unique_ptr<Display, decltype(closeDisplay)> display(openDisplay(nullptr),
                                                                 closeDisplay);
  if (!display) return {std::nullopt, "the X display '" + std::string(name) + "' cannot be opened"};

  const auto previous = setErrorHandler(IgnoreXError);
  const int screen = DefaultScreen(display.get());
  std::optional<TResolution> size =
      PrimaryOutput(xrandr, display.get(), RootWindow(display.get(), screen));
  setErrorHandler(previous);
  if (size) return {size, ""};
  const int width = DisplayWidth(display.get(), screen);
  const int height = DisplayHeight(display.get(), screen);
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
    return {std::nullopt, "the X display '" + std::string(name) + "' reports no usable size"};
  }
  return {TResolution{static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)}, ""};
}
