// Whether an assistive technology listens: asked of the accessibility bus launcher on the
// session bus (org.a11y.Status, as Qt and GTK read it) before anything of ATK is loaded, so a
// player without a screen reader never connects to the accessibility bus.
#include "fltk/accessibility/BusStatus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fltk/accessibility/AtkLibraries.h"

namespace {

// A reply comes in a millisecond from a running launcher; a hung bus must not hold the window.
constexpr int ReplyTimeoutMs = 500;

// The session bus's address where one is known without starting anything: never the X11
// autolaunch a bare libdbus would try.
std::string SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
  return "unix:path=" + socket;
}

class TDbusError {
 public:
  explicit TDbusError(const TDbusApi& api) : FApi(api) { FApi.dbus_error_init(&FError); }
  TDbusError(const TDbusError&) = delete;
  TDbusError& operator=(const TDbusError&) = delete;
  ~TDbusError() { FApi.dbus_error_free(&FError); }
  DBusError* operator&() { return &FError; }

 private:
  const TDbusApi& FApi;
  DBusError FError;
};

bool ReadFlag(const TDbusApi& api, DBusConnection& bus, const char* property) {
  const auto unref = [&api](DBusMessage* message) { api.dbus_message_unref(message); };
  std::unique_ptr<DBusMessage, decltype(unref)> call(
      api.dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                       "org.freedesktop.DBus.Properties", "Get"),
      unref);
  if (!call) return false;
  // A desktop whose launcher is not running has no screen reader either: it would have
  // started it. So the call starts nothing.
  api.dbus_message_set_auto_start(call.get(), false);
  const char* interface = "org.a11y.Status";
  if (!api.dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                    &property, DBUS_TYPE_INVALID))
    return false;
  TDbusError error(api);
  std::unique_ptr<DBusMessage, decltype(unref)> reply(
      api.dbus_connection_send_with_reply_and_block(&bus, call.get(), ReplyTimeoutMs, &error),
      unref);
  if (!reply) return false;
  DBusMessageIter args, variant;
  if (!api.dbus_message_iter_init(reply.get(), &args) ||
      api.dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
    return false;
  api.dbus_message_iter_recurse(&args, &variant);
  if (api.dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) return false;
  dbus_bool_t value = false;
  api.dbus_message_iter_get_basic(&variant, &value);
  return value;
}

}  // namespace

bool AssistiveTechnologyListens() {
  // GTK's switch for turning the bridge off.
  if (const char* off = std::getenv("NO_AT_BRIDGE"); off && std::string(off) == "1") return false;
  const std::string address = SessionBusAddress();
  if (address.empty()) return false;
  const TDbusApi* api = LoadDbus();
  if (!api) return false;
  TDbusError error(*api);
  const auto close = [api](DBusConnection* bus) {
    api->dbus_connection_close(bus);
    api->dbus_connection_unref(bus);
  };
  std::unique_ptr<DBusConnection, decltype(close)> bus(
      api->dbus_connection_open_private(address.c_str(), &error), close);
  if (!bus || !api->dbus_bus_register(bus.get(), &error)) return false;
  return ReadFlag(*api, *bus, "IsEnabled") || ReadFlag(*api, *bus, "ScreenReaderEnabled");
}
