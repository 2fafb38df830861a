"""The window as a screen reader reads it: the real program on a real accessibility bus, read and
driven by a client of the bus as Orca is (the Atspi GObject bindings).

    python3 a11y_test.py PATH/TO/dornvex [TREE_FILE]

Under a display with a window manager (with_xvfb.sh --wm), it checks what it needs, then runs
itself again inside a private session bus (dbus-run-session), where setting org.a11y.Status's
IsEnabled starts at-spi2-core's bus launcher and registry, as a desktop does when a screen
reader is turned on. The client is Debian's python3-gi with gir1.2-atspi-2.0, so it runs on
/usr/bin/python3, whatever python3 runs the test. The tree the client reads and the events it
hears are printed (and the tree written to TREE_FILE when given), to be looked at.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import machine  # noqa: E402
from window_scenarios import (BOX_TITLE, MAIN_TITLE, ScenarioDriver, run, wait_for,  # noqa: E402
                              windows)

SYSTEM_PYTHON = "/usr/bin/python3"
LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
CAPTIONS = ["960x600", "1280x720", "1280x800", "1360x768", "1440x900", "1680x1050", "1920x480",
            "1920x1080", "1920x1200", "2400x600", "2560x1600", "3072x768", "3840x1024"]
SET_TO = "Resolution Set To: {}"
# What a client listens to: what Orca speaks from.
EVENT_TYPES = ("focus:", "object:state-changed:focused", "object:state-changed:selected",
               "object:state-changed:expanded", "object:selection-changed",
               "object:property-change:accessible-name", "object:children-changed",
               "window:create", "window:activate", "window:deactivate", "window:destroy")
PROGRAM = ""
TREE_FILE = ""


def probe():
    """What the test needs of the machine, the first thing missing as a reason, or None."""
    if not shutil.which("dbus-run-session"):
        return "dbus-run-session (dbus-bin)"
    if not any(os.access(path, os.X_OK) for path in LAUNCHERS):
        return "at-spi2-core's bus launcher (at-spi2-core)"
    check = "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"
    if not os.access(SYSTEM_PYTHON, os.X_OK) or subprocess.run(
            [SYSTEM_PYTHON, "-c", check], capture_output=True).returncode != 0:
        return f"the Atspi bindings for {SYSTEM_PYTHON} (python3-gi, gir1.2-atspi-2.0)"
    return None


if __name__ == "__main__" and "--inside-session" not in sys.argv:
    # Outside the private session bus: check, then run again inside it.
    missing = probe()
    machine.need_or_exit(missing or "", missing is None)
    machine.need_or_exit(machine.WINDOW_MANAGER, machine.has_window_manager())
    result = subprocess.run(["dbus-run-session", "--", SYSTEM_PYTHON, os.path.abspath(__file__),
                             "--inside-session", *sys.argv[1:]])
    sys.exit(result.returncode)

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402


def set_enabled(enabled):
    """Turns the desktop's accessibility on or off, as a screen reader's settings do; starts the
    bus launcher when it is not running. False when no launcher answers."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    try:
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                             GLib.Variant("b", enabled))),
                      None, Gio.DBusCallFlags.NONE, 10000)
    except GLib.Error:
        return False
    return True


def pump(seconds=0.0):
    """Lets the client hear what the bus says, for at least the given time."""
    end = time.monotonic() + seconds
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def settle(condition, what, timeout=30.0):
    def pumped():
        pump()
        return condition()
    return wait_for(pumped, what, timeout)


def states(accessible):
    return {state.value_nick for state in accessible.get_state_set().get_states()}


def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def action_names(accessible):
    if "Action" not in accessible.get_interfaces():
        return []
    return [(Atspi.Action.get_action_name(accessible, i), Atspi.Action.get_key_binding(accessible, i))
            for i in range(Atspi.Action.get_n_actions(accessible))]


def described(accessible, depth=0):
    """The tree as lines: role, name, states, actions with their keys."""
    line = "  " * depth + f"{accessible.get_role_name()} {accessible.get_name()!r} " \
        f"[{', '.join(sorted(states(accessible)))}]"
    actions = action_names(accessible)
    if actions:
        line += " actions: " + ", ".join(f"{name} ({key})" if key else name for name, key in actions)
    lines = [line]
    for child in children(accessible):
        lines += described(child, depth + 1)
    return lines


def applications(name):
    desktop = Atspi.get_desktop(0)
    return [app for app in children(desktop) if app is not None and app.get_name() == name]


class ProgramOnTheBusTest(ScenarioDriver, unittest.TestCase):
    """Each case a fresh program in a fresh game folder, on the one accessibility bus."""

    def command(self):
        return [PROGRAM]

    def started(self):
        self.events = []
        self.listener = Atspi.EventListener.new(self.heard)
        for kind in EVENT_TYPES:
            self.listener.register(kind)
        self.app = settle(lambda: self.own_application(), "the program on the bus")
        self.frame = settle(lambda: [c for c in children(self.app) if c.get_role_name() == "frame"],
                            "its window")[0]
        self.button, self.combo, self.image = children(self.frame)
        self.items = children(children(self.combo)[0])

    def tearDown(self):
        for kind in EVENT_TYPES:
            self.listener.deregister(kind)
        super().tearDown()

    def own_application(self):
        """The program's application object: the one whose process is this test's program."""
        return next((app for app in applications("Dornvex")
                     if app.get_process_id() == self.process.pid), None)

    def heard(self, event):
        try:
            self.events.append((event.type, event.source.get_role_name(), event.source.get_name(),
                                event.detail1))
        except GLib.Error:
            self.events.append((event.type, "gone", "", event.detail1))

    def heard_of(self, kind, name=None):
        return [e for e in self.events if e[0] == kind and (name is None or e[2] == name)]

    def alert(self):
        # A child just gone may read as None until the client hears of its removal.
        found = [c for c in children(self.app) if c is not None and c.get_role_name() == "alert"]
        return found[0] if found else None

    def do_action(self, accessible, name):
        index = [n for n, _ in action_names(accessible)].index(name)
        self.assertTrue(Atspi.Action.do_action(accessible, index))

    def read_alert(self):
        """The box as the client reads it: caption, text, whether it has the stop icon, its OK."""
        box = settle(self.alert, "the box on the bus")
        self.assertIn("modal", states(box))
        parts = children(box)
        roles = [part.get_role_name() for part in parts]
        label = parts[roles.index("label")]
        ok = parts[roles.index("push button")]
        self.assertEqual(ok.get_name(), "OK")
        settle(lambda: "focused" in states(ok), "OK focused")
        return box.get_name(), label.get_name(), "icon" in roles, ok

    def close_alert(self, ok):
        self.do_action(ok, "click")
        settle(lambda: self.alert() is None, "the box gone from the bus")
        wait_for(lambda: not windows(BOX_TITLE), "the box to close")
        self.assertIsNone(self.process.poll(), "the program ended")

    # -- the cases ------------------------------------------------------------------------------
    def test_tree_and_states_at_start(self):
        lines = described(self.app)
        print("\n" + "\n".join(lines))
        if TREE_FILE:
            with open(TREE_FILE, "w", encoding="utf-8") as tree:
                tree.write("\n".join(lines) + "\n")
        self.assertEqual(self.frame.get_name(), MAIN_TITLE)
        self.assertEqual([c.get_role_name() for c in children(self.frame)],
                         ["push button", "combo box", "image"])
        self.assertEqual(self.button.get_name(), "Patch")
        self.assertEqual(action_names(self.button), [("click", "<Alt>p")])
        self.assertEqual([item.get_name() for item in self.items], CAPTIONS)
        self.assertEqual(self.combo.get_name(), "960x600")
        self.assertEqual([i for i, item in enumerate(self.items) if "selected" in states(item)], [0])
        self.assertEqual(Atspi.Selection.get_n_selected_children(self.combo), 1)
        self.assertEqual(Atspi.Selection.get_selected_child(self.combo, 0).get_name(), "960x600")
        shown = {"showing", "visible", "enabled", "sensitive"}
        self.assertLessEqual(shown | {"focused", "focusable"}, states(self.button))
        self.assertLessEqual(shown | {"focusable"}, states(self.combo))
        self.assertNotIn("focused", states(self.combo))
        self.assertLessEqual(shown | {"active"}, states(self.frame))
        self.assertLessEqual(shown, states(self.image))
        # Where a sighted player sees them: the button right of the list, both below the banner.
        button, combo, image = (c.get_extents(Atspi.CoordType.WINDOW)
                                for c in (self.button, self.combo, self.image))
        self.assertGreater(button.x, combo.x + combo.width - 1)
        self.assertGreaterEqual(combo.y, image.y + image.height)

    def test_tab_moves_the_focus_to_the_list_and_says_so(self):
        self.events.clear()
        run("xdotool", "key", "--clearmodifiers", "Tab")
        settle(lambda: self.heard_of("focus:", "960x600"), "a focus event on the list")
        pump(0.3)
        print("\nevents on Tab:", *self.events, sep="\n  ")
        self.assertIn(("object:state-changed:focused", "push button", "Patch", 0), self.events)
        self.assertIn(("object:state-changed:focused", "combo box", "960x600", 1), self.events)
        self.assertLess(self.events.index(("object:state-changed:focused", "push button", "Patch", 0)),
                        self.events.index(("object:state-changed:focused", "combo box", "960x600", 1)),
                        "the focus leaves Patch before it reaches the list")
        self.assertIn("focused", states(self.combo))
        self.assertNotIn("focused", states(self.button))

    def test_patch_through_the_button_action_then_ok(self):
        self.events.clear()
        self.do_action(self.button, "click")
        caption, text, icon, ok = self.read_alert()
        self.assertEqual((caption, text, icon), (BOX_TITLE, SET_TO.format("960x600"), False))
        self.assertEqual(self.site(), ("c0 03", "58 02"))
        self.step_BackedUp(None)
        settle(lambda: self.heard_of("window:create", BOX_TITLE), "the box's event")
        settle(lambda: self.heard_of("focus:", "OK"), "a focus event on OK")
        print("\nevents on Patch:", *self.events, sep="\n  ")
        self.events.clear()
        self.close_alert(ok)
        settle(lambda: "focused" in states(self.button), "Patch focused again")
        settle(lambda: self.heard_of("focus:", "Patch"), "a focus event on Patch")
        print("\nevents on OK:", *self.events, sep="\n  ")

    def test_read_only_target_gives_the_error_box_on_the_bus(self):
        # The program refuses a target without write permission itself, even as root.
        os.chmod(self.target, 0o440)
        self.do_action(self.button, "click")
        caption, text, icon, ok = self.read_alert()
        self.assertEqual((caption, text, icon), (BOX_TITLE, "File access denied.", True))
        self.close_alert(ok)
        self.step_Untouched(None)
        self.assertTrue(windows(MAIN_TITLE))
        settle(lambda: "active" in states(self.frame), "the window active again")
        settle(lambda: "focused" in states(self.button), "Patch focused again")

    def test_choices_through_the_bus(self):
        # Through the combo box's selection, then through an item's action, then patched.
        self.events.clear()
        self.assertTrue(Atspi.Selection.select_child(self.combo, CAPTIONS.index("1440x900")))
        settle(lambda: self.combo.get_name() == "1440x900", "the list to show 1440x900")
        settle(lambda: self.heard_of("object:selection-changed"), "a selection event")
        self.assertTrue(self.heard_of("object:property-change:accessible-name", "1440x900"))
        self.assertIn("selected", states(self.items[CAPTIONS.index("1440x900")]))
        self.assertNotIn("selected", states(self.items[0]))
        print("\nevents on a choice:", *self.events, sep="\n  ")
        self.do_action(self.items[CAPTIONS.index("1920x1080")], "click")
        settle(lambda: self.combo.get_name() == "1920x1080", "the list to show 1920x1080")
        self.do_action(self.button, "click")
        caption, text, icon, ok = self.read_alert()
        self.assertEqual(text, SET_TO.format("1920x1080"))
        self.assertEqual(self.site(), ("80 07", "38 04"))
        self.close_alert(ok)

    def test_the_list_drops_through_its_action(self):
        self.do_action(self.combo, "press")
        settle(lambda: "expanded" in states(self.combo), "the list dropped")
        self.assertTrue(all("showing" in states(item) for item in self.items[:8]))
        self.do_action(self.combo, "press")
        settle(lambda: "expanded" not in states(self.combo), "the list closed")
        self.assertEqual(self.combo.get_name(), "960x600")

    def test_closing_the_window_ends_the_program_and_leaves_the_bus(self):
        self.step_CloseWindow(None)  # exit status 0
        settle(lambda: self.own_application() is None, "the program gone from the bus")


class NobodyListeningTest(ScenarioDriver, unittest.TestCase):
    """With accessibility turned off, the program stays off the accessibility bus."""

    def command(self):
        return [PROGRAM]

    def setUp(self):
        set_enabled(False)
        super().setUp()

    def tearDown(self):
        super().tearDown()
        set_enabled(True)

    def test_no_connection_to_the_accessibility_bus(self):
        time.sleep(1.0)  # what the program would do, it has done by now
        pump()
        self.assertFalse(applications("Dornvex"))
        address = Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
            Gio.DBusCallFlags.NONE, 10000).unpack()[0]
        a11y = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        names = a11y.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ListNames", None, None,
                               Gio.DBusCallFlags.NONE, 10000).unpack()[0]
        pids = set()
        for name in names:
            if name.startswith(":"):
                try:
                    pids.add(a11y.call_sync(
                        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None,
                        Gio.DBusCallFlags.NONE, 10000).unpack()[0])
                except GLib.Error:
                    pass  # gone meanwhile
        self.assertNotIn(self.process.pid, pids)


class WithoutTheLibrariesTest(ScenarioDriver, unittest.TestCase):
    """A screen reader listens, but ATK and its bridge cannot be loaded (the portable build on a
    system without them): the window works as ever and says nothing. The loader finds empty
    files by their names first, through LD_LIBRARY_PATH, as it would find broken ones."""

    def command(self):
        return ["env", f"LD_LIBRARY_PATH={self.broken}", PROGRAM]

    def setUp(self):
        self.broken = tempfile.mkdtemp(prefix="dornvex-no-atk-")
        for name in ("libatk-1.0.so.0", "libatk-bridge-2.0.so.0"):
            open(os.path.join(self.broken, name), "wb").close()
        self.program_output = tempfile.TemporaryFile()
        super().setUp()

    def tearDown(self):
        super().tearDown()
        self.program_output.close()
        shutil.rmtree(self.broken)

    def test_the_window_works_off_the_bus_and_says_nothing(self):
        time.sleep(1.0)  # what the program would do, it has done by now
        pump()
        self.assertFalse([app for app in applications("Dornvex")
                          if app.get_process_id() == self.process.pid])
        with open(f"/proc/{self.process.pid}/maps", encoding="utf-8") as maps:
            loaded = maps.read()
        self.assertIn("libdbus-1.so", loaded, "it asked whether a screen reader listens")
        self.assertNotIn("libatk", loaded)
        run("xdotool", "key", "--clearmodifiers", "alt+p")
        wait_for(lambda: windows(BOX_TITLE), "the message box")
        self.assertEqual(self.site(), ("c0 03", "58 02"))
        run("xdotool", "key", "--clearmodifiers", "Return")
        wait_for(lambda: not windows(BOX_TITLE), "the box to close")
        self.step_CloseWindow(None)  # exit status 0
        self.program_output.seek(0)
        self.assertEqual(self.program_output.read(), b"")


def setUpModule():
    machine.need("an accessibility bus (at-spi2-core's launcher, started through IsEnabled)",
                 set_enabled(True))


if __name__ == "__main__":
    arguments = [a for a in sys.argv[1:] if a != "--inside-session"]
    PROGRAM = os.path.abspath(arguments[0])
    TREE_FILE = os.path.abspath(arguments[1]) if len(arguments) > 1 else ""
    unittest.main(argv=sys.argv[:1], verbosity=2)
