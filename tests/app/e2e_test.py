"""The real program, driven as a person would: a headless X server with a window manager (set up
by with_xvfb.sh --wm), real key presses and clicks through xdotool, a real game folder.

    python3 e2e_test.py PATH/TO/dornvex SCREENSHOT_DIR

Screenshots of the window, the opened list and each box are left in SCREENSHOT_DIR to be looked
at; nothing is compared pixel by pixel.
"""
import os
import re
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import game  # noqa: E402
import machine  # noqa: E402
from game import HEIGHT_OFFSET, WIDTH_OFFSET  # noqa: E402,F401  (the window tests' too)

PROGRAM = ""
SHOTS = ""
TARGET_SIZE = game.SITE_END + 4096
MAIN_TITLE = "KVZ:RD v1.0"
# Motif hint bits: functions, then decorations.
MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_CLOSE = 1 << 2, 1 << 3, 1 << 5
MWM_DECOR_BORDER, MWM_DECOR_TITLE, MWM_DECOR_MENU, MWM_DECOR_MINIMIZE = 1 << 1, 1 << 3, 1 << 4, 1 << 5
BOX_TITLE = "Dornvex"


# Limits several times what a loaded machine was seen to take; a pass never waits for them.
def run(*args, timeout=30):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=timeout).stdout


def windows(title):
    """Visible windows named exactly title."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                            capture_output=True, text=True)
    return result.stdout.split()


def wait_for(condition, what, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def list_is_open():
    """The dropped list: a top-level window as wide as the list control, eight rows high."""
    children = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return " {}x{}+".format(*game.DROPPED_LIST[2:]) in children


def key(*keys):
    run("xdotool", "key", "--clearmodifiers", *keys)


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


def setUpModule():
    # The window's title bar, its close box and the focus it gets are the window manager's.
    machine.need(machine.WINDOW_MANAGER, machine.has_window_manager())


class GameFolderMixin:
    """The program's process and its temporary game folder, ended and removed after each case."""

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for root, dirs, files in os.walk(self.game):
            for name in dirs + files:
                os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(self.game)

    def site(self):
        """The width's and the height's bytes in kvz.exe, as hex."""
        with open(self.target, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), TARGET_SIZE)
        return data[WIDTH_OFFSET:WIDTH_OFFSET + 2].hex(" "), data[HEIGHT_OFFSET:HEIGHT_OFFSET + 2].hex(" ")


class ProgramTest(GameFolderMixin, unittest.TestCase):
    def setUp(self):
        self.game = tempfile.mkdtemp(prefix="dornvex-game-")
        self.target = os.path.join(self.game, "kvz.exe")
        self.original = os.urandom(TARGET_SIZE)
        with open(self.target, "wb") as f:
            f.write(self.original)
        self.process = subprocess.Popen([PROGRAM], cwd=self.game)
        self.window = wait_for(lambda: windows(MAIN_TITLE), "the main window")[0]
        run("xdotool", "windowactivate", "--sync", self.window)
        wait_for(lambda: run("xdotool", "getactivewindow").strip() == self.window, "focus")

    # -- helpers ---------------------------------------------------------------------------

    def dismiss_box(self, shot=None, with_key="Return"):
        box = wait_for(lambda: windows(BOX_TITLE), "a box captioned Dornvex")[0]
        self.assert_framed_as_a_dialog_of_the_window(box)
        if shot:
            time.sleep(0.3)
            screenshot(shot)
        key(with_key)
        wait_for(lambda: not windows(BOX_TITLE), "the box to close")
        self.assertIsNone(self.process.poll(), "the program ended")
        return box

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

    def click(self, x, y):
        """A click at (x, y) of the client area."""
        run("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def patch_with_alt_p(self):
        key("alt+p")

    # -- cases -----------------------------------------------------------------------------
    def test_window_is_fixed_size_and_carries_the_title(self):
        time.sleep(0.3)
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

    def test_alt_p_applies_the_default_choice(self):
        self.patch_with_alt_p()
        self.dismiss_box("message-box")
        self.assertEqual(self.site(), ("c0 03", "58 02"))
        with open(os.path.join(self.game, "kvz.bak"), "rb") as f:
            self.assertEqual(f.read(), self.original)
        key("Escape")  # must not close the window
        time.sleep(0.2)
        self.assertTrue(windows(MAIN_TITLE))

    def test_keyboard_picks_another_entry(self):
        key("Tab")                      # from Patch to the list
        key("Down", "Down", "Down", "Down", "Down", "Down", "Down")  # 1920x1080
        key("alt+Down")                 # open it, to look at
        wait_for(list_is_open, "the list to drop down")
        time.sleep(0.2)
        screenshot("list-open")
        key("Escape")                   # cancels, keeps the choice
        wait_for(lambda: not list_is_open(), "the list to close")
        key("alt+p")
        self.dismiss_box(with_key="space")
        self.assertEqual(self.site(), ("80 07", "38 04"))
        key("End", "Return")            # Enter on the list does not patch
        time.sleep(0.3)
        self.assertFalse(windows(BOX_TITLE))
        key("alt+p")
        self.dismiss_box()
        self.assertEqual(self.site(), ("00 0f", "00 04"))

    def test_mouse_picks_from_the_list_and_clicks_patch(self):
        self.click(*game.middle(game.FIELD))
        wait_for(list_is_open, "the list to drop down")
        self.click(*game.list_row(2))  # the opened list starts right below the field: 1280x800
        wait_for(lambda: not list_is_open(), "the list to close")
        self.click(*game.middle(game.BUTTON))
        self.dismiss_box()
        self.assertEqual(self.site(), ("00 05", "20 03"))

    def test_read_only_target_gives_an_error_box_and_the_window_goes_on(self):
        os.chmod(self.target, stat.S_IRUSR | stat.S_IRGRP)
        self.patch_with_alt_p()
        self.dismiss_box("error-box")
        self.assertFalse(os.path.exists(os.path.join(self.game, "kvz.bak")))
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), self.original)
        os.chmod(self.target, 0o644)
        self.patch_with_alt_p()
        self.dismiss_box()
        self.assertEqual(self.site(), ("c0 03", "58 02"))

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
        self.patch_with_alt_p()
        self.dismiss_box("error-box-no-descriptor")
        self.assertFalse(os.path.exists(os.path.join(self.game, "kvz.bak")))
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), self.original)
        run("prlimit", f"--pid={pid}", f"--nofile={resource.getrlimit(resource.RLIMIT_NOFILE)[0]}:")
        self.patch_with_alt_p()
        self.dismiss_box()
        self.assertEqual(self.site(), ("c0 03", "58 02"))

    def test_closing_the_window_ends_the_program_with_0(self):
        run("wmctrl", "-c", MAIN_TITLE)  # the window manager asks with WM_DELETE_WINDOW
        self.assertEqual(self.process.wait(timeout=30), 0)


if __name__ == "__main__":
    PROGRAM, SHOTS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
