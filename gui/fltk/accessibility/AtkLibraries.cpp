/*
 * Opens shared libraries at run time and fills tables of function pointers from them, so the
 * program can start without linking to them. The header's function lists expand into one lookup
 * per name, and a table is handed out only when every lookup succeeded. LoadDbus and LoadAtk run
 * their attempt on the first call and keep the outcome, so a failure is remembered and not tried
 * again.
 */
#include "fltk/accessibility/AtkLibraries.h"

#include <dlfcn.h>

#include <memory>
#include <optional>

namespace {

// A library opened for good once every function it must give has been found; closed again
// otherwise, so a half-present set leaves nothing behind.
class TLibrary {
 public:
  explicit TLibrary(const char* soname) : FHandle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;
  ~TLibrary() {
    if (FHandle && !FKept) dlclose(FHandle);
  }

  explicit operator bool() const { return FHandle != nullptr; }

  template <class TFunction>
  bool Find(TFunction& function, const char* name) {
    void* symbol = dlsym(FHandle, name);
    if (!symbol) return false;
    function = reinterpret_cast<TFunction>(symbol);
    return true;
  }

  void Keep() { FKept = true; }

 private:
  void* FHandle;
  bool FKept = false;
};

// Relies on locals named ok, library and api where it is expanded. After the first miss, && skips
// the remaining lookups.
#define DORNVEX_FIND_FUNCTION(name) ok = ok && library.Find(api.name, #name);

std::optional<TDbusApi> OpenDbus() {
  TLibrary library("libdbus-1.so.3");
  if (!library) return std::nullopt;
  TDbusApi api;
  bool ok = true;
  DORNVEX_DBUS_FUNCTIONS(DORNVEX_FIND_FUNCTION)
  if (!ok) return std::nullopt;
  library.Keep();
  return api;
}

std::optional<TAtkApi> OpenAtk() {
  TAtkApi api;
  TLibrary glib("libglib-2.0.so.0"), gobject("libgobject-2.0.so.0"), atk("libatk-1.0.so.0"),
      bridge("libatk-bridge-2.0.so.0");
  if (!glib || !gobject || !atk || !bridge) return std::nullopt;
  bool ok = true;
  {
    TLibrary& library = glib;
    DORNVEX_GLIB_FUNCTIONS(DORNVEX_FIND_FUNCTION)
  }
  {
    TLibrary& library = gobject;
    DORNVEX_GOBJECT_FUNCTIONS(DORNVEX_FIND_FUNCTION)
  }
  {
    TLibrary& library = atk;
    DORNVEX_ATK_FUNCTIONS(DORNVEX_FIND_FUNCTION)
  }
  {
    TLibrary& library = bridge;
    DORNVEX_BRIDGE_FUNCTIONS(DORNVEX_FIND_FUNCTION)
  }
  if (!ok) return std::nullopt;
  // Kept together or not at all: if one function is missing from the bridge, the return above
  // closes all four.
  for (TLibrary* library : {&glib, &gobject, &atk, &bridge}) library->Keep();
  return api;
}

#undef DORNVEX_FIND_FUNCTION

}  // namespace

const TDbusApi* LoadDbus() {
  static const std::optional<TDbusApi> api = OpenDbus();
  return api ? &*api : nullptr;
}

const TAtkApi* LoadAtk() {
  static const std::optional<TAtkApi> api = OpenAtk();
  return api ? &*api : nullptr;
}
