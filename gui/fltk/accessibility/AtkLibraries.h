#pragma once
// GLib, GObject, ATK, its AT-SPI bridge and libdbus, loaded when a screen reader asks for the
// window rather than linked: a system without them (the portable build on a minimal desktop)
// runs the window as before, and a player who uses none pays for none of it. Only the headers
// are needed to build; every call goes through the table below.
//
// Once loaded, the libraries stay for the life of the process: GObject types cannot be
// unregistered, and the bridge keeps callbacks into the program.

// The focus tracker the bridge listens to is deprecated but still its way of hearing of focus.
#define ATK_DISABLE_DEPRECATION_WARNINGS
#include <atk-bridge.h>
#include <atk/atk.h>
#include <dbus/dbus.h>

// Each function the program calls, by library.
#define DORNVEX_GLIB_FUNCTIONS(F) \
  F(g_main_context_default)       \
  F(g_main_context_prepare)       \
  F(g_main_context_query)         \
  F(g_main_context_check)         \
  F(g_main_context_dispatch)      \
  F(g_main_context_acquire)       \
  F(g_main_context_release)       \
  F(g_strsplit)                   \
  F(g_strfreev)                   \
  F(g_strdup)
#define DORNVEX_GOBJECT_FUNCTIONS(F) \
  F(g_type_register_static)          \
  F(g_type_add_interface_static)     \
  F(g_type_class_ref)                \
  F(g_type_class_peek_parent)        \
  F(g_type_default_interface_ref)    \
  F(g_type_from_name)                \
  F(g_type_fundamental)              \
  F(g_signal_lookup)                 \
  F(g_signal_add_emission_hook)      \
  F(g_signal_remove_emission_hook)   \
  F(g_signal_emit_by_name)           \
  F(g_object_new)                    \
  F(g_object_ref)                    \
  F(g_object_unref)                  \
  F(g_object_notify)
#define DORNVEX_ATK_FUNCTIONS(F)    \
  F(atk_object_get_type)            \
  F(atk_util_get_type)              \
  F(atk_component_get_type)         \
  F(atk_action_get_type)            \
  F(atk_selection_get_type)         \
  F(atk_window_get_type)            \
  F(atk_state_set_new)              \
  F(atk_state_set_add_state)        \
  F(atk_object_notify_state_change) \
  F(atk_focus_tracker_notify)
#define DORNVEX_BRIDGE_FUNCTIONS(F) F(atk_bridge_adaptor_init)
#define DORNVEX_DBUS_FUNCTIONS(F)              \
  F(dbus_error_init)                           \
  F(dbus_error_free)                           \
  F(dbus_connection_open_private)              \
  F(dbus_connection_close)                     \
  F(dbus_connection_unref)                     \
  F(dbus_bus_register)                         \
  F(dbus_message_new_method_call)              \
  F(dbus_message_append_args)                  \
  F(dbus_message_set_auto_start)               \
  F(dbus_message_unref)                        \
  F(dbus_connection_send_with_reply_and_block) \
  F(dbus_message_iter_init)                    \
  F(dbus_message_iter_get_arg_type)            \
  F(dbus_message_iter_recurse)                 \
  F(dbus_message_iter_get_basic)

#define DORNVEX_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;

// libdbus alone: enough to ask the session bus whether anyone listens.
struct TDbusApi {
  DORNVEX_DBUS_FUNCTIONS(DORNVEX_DECLARE_FUNCTION)
};

// Everything the accessible objects and the bridge need.
struct TAtkApi {
  DORNVEX_GLIB_FUNCTIONS(DORNVEX_DECLARE_FUNCTION)
  DORNVEX_GOBJECT_FUNCTIONS(DORNVEX_DECLARE_FUNCTION)
  DORNVEX_ATK_FUNCTIONS(DORNVEX_DECLARE_FUNCTION)
  DORNVEX_BRIDGE_FUNCTIONS(DORNVEX_DECLARE_FUNCTION)
};

#undef DORNVEX_DECLARE_FUNCTION

// libdbus, loaded on the first call; nullptr where it is missing or lacks a function.
const TDbusApi* LoadDbus();
// GLib, GObject, ATK and the bridge, loaded on the first call; nullptr where any is missing.
const TAtkApi* LoadAtk();
