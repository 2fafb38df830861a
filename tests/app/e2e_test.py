"""The real program, driven as a person would: a headless X server with a window manager (set up
by with_xvfb.sh --wm), real key presses and clicks through xdotool, a real game folder.

    python3 e2e_test.py PATH/TO/dornvex SCREENSHOT_DIR

Plays the window's scenarios (tests/support/window_scenarios.py), which dornvex.exe plays under
Wine too, and checks what only the Linux program has: the window manager's hints, and the
error box when no file descriptor is left. What a box says is read as a person can: Ctrl+C in
the box copies it to the clipboard (read with xclip); its stop icon is its red. Screenshots of
the window, the opened list and each box are left in SCREENSHOT_DIR to be looked at; nothing is
compared pixel by pixel.
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import game  # noqa: E402
import machine  # noqa: E402
from game import HEIGHT_OFFSET, WIDTH_OFFSET  # noqa: E402,F401  (the window tests' too)
from window_scenarios import (BOX_TITLE, MAIN_TITLE, TARGET_SIZE, Box, Keys,  # noqa: E402,F401
                              ScenarioDriver, Site, Untouched, run, wait_for, windows,
                              with_scenarios)

PROGRAM = ""
SHOTS = ""
# Motif hint bits: functions, then decorations.
MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_CLOSE = 1 << 2, 1 << 3, 1 << 5
MWM_DECOR_BORDER, MWM_DECOR_TITLE, MWM_DECOR_MENU, MWM_DECOR_MINIMIZE = 1 << 1, 1 << 3, 1 << 4, 1 << 5
COPY_RULE = "-" * 27 + "\n"  # between the parts of a copied box
STOP_RED = b"\xff\x00\x00"  # the stop icon's disk


def key(*keys):
    run("xdotool", "key", "--clearmodifiers", *keys)


def list_is_open():
    """The dropped list: a top-level window as wide as the list control, eight rows high."""
    children = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return " {}x{}+".format(*game.DROPPED_LIST[2:]) in children


def patch_in_window():
    """Alt+P in the main window as the player's desktop shows it, then Return on the box that
    answers: the way the installed-program tests patch through the window."""
    window = wait_for(lambda: windows(MAIN_TITLE), "the main window")[0]
    run("xdotool", "windowactivate", "--sync", window)
    key("alt+p")
    wait_for(lambda: windows(BOX_TITLE), "the message box")
    key("Return")
    wait_for(lambda: not windows(BOX_TITLE), "the box to close")


def screenshot(name):
    os.makedirs(SHOTS, exist_ok=True)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                   check=False, capture_output=True, timeout=20)


def shows_red(window):
    """Whether the window holds a pixel of the stop icon's red."""
    data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                          capture_output=True, timeout=20).stdout
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not fields:
        return False
    pixels = data[fields.end():]
    return any(pixels[i:i + 3] == STOP_RED for i in range(0, len(pixels), 3))


def setUpModule():
    # The window's title bar, its close box and the focus it gets are the window manager's.
    machine.need(machine.WINDOW_MANAGER, machine.has_window_manager())


@with_scenarios
class ProgramTest(ScenarioDriver, unittest.TestCase):
    def command(self):
        return [PROGRAM]

    def press(self, *keys):
        key(*keys)

    def click(self, x, y):
        """A click at (x, y) of the client area."""
        run("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def list_is_open(self):
        return list_is_open()

    def box_is_open(self):
        return bool(windows(BOX_TITLE))

    def read_box(self):
        boxes = windows(BOX_TITLE)
        if not boxes:
            return None
        self.assertEqual(len(boxes), 1, "one box")
        self.assert_framed_as_a_dialog_of_the_window(boxes[0])
        key("ctrl+c")
        copied = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                text=True, timeout=10)
        parts = copied.stdout.split(COPY_RULE)
        if copied.returncode != 0 or len(parts) != 5:
            return None
        caption, text, buttons = (part.removesuffix("\n") for part in parts[1:4])
        self.assertEqual((caption, buttons), (BOX_TITLE, "OK   "))
        return text, shows_red(boxes[0])

    def screenshot(self, name):
        screenshot(name)

    # -- what only the Linux program has ----------------------------------------------------
    def motif_hints(self, window):
        """(functions, decorations) of _MOTIF_WM_HINTS, as the window manager reads them."""
        values = run("xprop", "-id", window, "_MOTIF_WM_HINTS").split("=")[1].split(",")
        flags, functions, decorations = (int(v, 16) for v in values[:3])
        self.assertEqual(flags & 3, 3, "functions and decorations are both given")
        return functions, decorations

    def assert_framed_as_a_dialog_of_the_window(self, box):
        """A box is the main window's dialog: close only, over its owner."""
        props = run("xprop", "-id", box)
        self.assertIn("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG", props)
        self.assertIn(f"window id # {int(self.window):#x}", props.split("WM_TRANSIENT_FOR")[1])
        functions, decorations = self.motif_hints(box)
        self.assertEqual(functions, MWM_FUNC_MOVE | MWM_FUNC_CLOSE)
        self.assertEqual(decorations, MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU)

    def test_window_is_fixed_size_and_carries_the_title(self):
        self.step_WindowStays(None)
        screenshot("window")
        # The size itself, scaled for the display, is MainFormTest's to check.
        geometry = run("xdotool", "getwindowgeometry", self.window)
        width, height = re.search(r"Geometry: (\d+)x(\d+)", geometry).groups()
        props = run("xprop", "-id", self.window)
        self.assertRegex(props, r'WM_CLASS\(STRING\) = .*"Dornvex"')
        self.assertIn(f"program specified minimum size: {width} by {height}", props)
        self.assertIn(f"program specified maximum size: {width} by {height}", props)
        actions = run("xprop", "-id", self.window, "_NET_WM_ALLOWED_ACTIONS")
        self.assertNotIn("MAXIMIZE", actions)
        self.assertNotIn("_NET_WM_ACTION_RESIZE", actions)
        self.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
        self.assertIn("_NET_WM_ICON(CARDINAL)", run("xprop", "-id", self.window, "_NET_WM_ICON"))
        # Move, minimize and close, and the frame for those: nothing to maximize or resize with.
        self.assertEqual(self.motif_hints(self.window),
                         (MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE,
                          MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU | MWM_DECOR_MINIMIZE))

    @unittest.skipIf(os.environ.get("DORNVEX_SANITIZED"),
                     "the sanitizers' own memory checks need a free descriptor (a pipe): with none "
                     "they report valid objects as invalid")
    def test_no_file_descriptor_free_still_gives_the_error_box(self):
        # A real limit on the running program, down to its lowest unused descriptor: nothing
        # more can be opened, kvz.exe included, nor a font file the box might still need.
        pid = self.process.pid
        in_use = {int(fd) for fd in os.listdir(f"/proc/{pid}/fd")}
        lowest_free = min(set(range(len(in_use) + 1)) - in_use)
        run("prlimit", f"--pid={pid}", f"--nofile={lowest_free}:")
        self.play((Keys("alt+p"), Box(None, icon=True, shot="error-box-no-descriptor"),
                   Untouched()))
        run("prlimit", f"--pid={pid}", f"--nofile={resource.getrlimit(resource.RLIMIT_NOFILE)[0]}:")
        self.play((Keys("alt+p"), Box("Resolution Set To: 960x600"), Site("c0 03", "58 02")))

    def test_a_window_manager_gone_leaves_no_trap(self):
        # A window manager that dies leaves its own window's id in the root's
        # _NET_SUPPORTING_WM_CHECK; FLTK asks that window about the manager when it shows one.
        check = "_NET_SUPPORTING_WM_CHECK"
        kept = re.search(r"0x[0-9a-f]+", run("xprop", "-root", check)).group(0)
        other_game = tempfile.mkdtemp(prefix="dornvex-game-")
        try:
            run("xprop", "-root", "-f", check, "32x", "-set", check, "0x1fffffff")
            second = subprocess.Popen([PROGRAM], cwd=other_game)
            try:
                wait_for(lambda: len(windows(MAIN_TITLE)) == 2 or second.poll() is not None,
                         "a second window")
                self.step_WindowStays(None)
                self.assertIsNone(second.poll(), "the program ended")
                self.assertEqual(len(windows(MAIN_TITLE)), 2)
            finally:
                second.kill()
                second.wait()
        finally:
            run("xprop", "-root", "-f", check, "32x", "-set", check, kept)
            shutil.rmtree(other_game)


if __name__ == "__main__":
    PROGRAM, SHOTS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
