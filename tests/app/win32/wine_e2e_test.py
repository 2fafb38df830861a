"""The real dornvex.exe under Wine, driven as a person would: the Wine session's X server with a
window manager started here, real key presses and clicks through xdotool, a real game folder.

    python3 wine_e2e_test.py "WINE_SH;SESSION_DIR" dornvex.exe box_reader.exe SCREENSHOT_DIR

Run inside the session (wine.sh DIR --exec ...), which provides DISPLAY. What a box says is
read with box_reader.exe, Windows' view of it; screenshots of the window, the opened list and
each box are left in SCREENSHOT_DIR to be looked at. The read-only case runs as root: the
program's file routines refuse the read-only attribute themselves, which Wine reports for a
file without write permission.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

# The helpers of the Linux program's end-to-end test, one folder up.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from e2e_test import (MAIN_TITLE, TARGET_SIZE, GameFolderMixin, key, run,  # noqa: E402
                      wait_for, windows)
import game  # noqa: E402  (on the path through e2e_test)
import machine  # noqa: E402  (likewise)

WINE = []
PROGRAM = BOX_READER = SHOTS = ""
BOX_TITLE = "Dornvex"
FILE_NOT_FOUND = "File Not Found !              "


def screenshot(name):
    os.makedirs(SHOTS, exist_ok=True)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                   check=False, capture_output=True, timeout=20)


def list_is_open():
    """The dropped list: a top-level window as wide as the list control, eight rows high,
    mapped (Wine keeps it, unmapped, once it has closed)."""
    children = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True,
                              text=True).stdout
    for line in children.splitlines():
        if " {}x{}+".format(*game.DROPPED_LIST[2:]) in line:
            window = line.split()[0]
            if "IsViewable" in run("xwininfo", "-id", window):
                return True
    return False


def boxes():
    """The message boxes shown: (caption, text, icon, owner's caption) each."""
    output = subprocess.run(WINE + [BOX_READER], capture_output=True, text=True, timeout=30).stdout
    return [tuple(line.split("\t")) for line in output.splitlines() if line.count("\t") == 3]


def setUpModule():
    global window_manager
    machine.need("a window manager (openbox)", shutil.which("openbox") is not None)
    window_manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
    wait_for(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0,
             "the window manager")


def tearDownModule():
    window_manager.terminate()
    window_manager.wait()


class ProgramTest(GameFolderMixin, unittest.TestCase):
    def setUp(self):
        self.game = tempfile.mkdtemp(prefix="dornvex-game-")
        self.target = os.path.join(self.game, "kvz.exe")
        self.original = os.urandom(TARGET_SIZE)
        with open(self.target, "wb") as f:
            f.write(self.original)
        self.process = subprocess.Popen(WINE + [PROGRAM], cwd=self.game,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_for(lambda: windows(MAIN_TITLE), "the main window", timeout=90)[0]
        run("xdotool", "windowactivate", "--sync", self.window)
        wait_for(lambda: run("xdotool", "getactivewindow").strip() == self.window, "focus")
        # The X window holds the frame Windows draws; clicks aim at the client area inside it.
        geometry = run("xdotool", "getwindowgeometry", "--shell", self.window)
        size = dict(line.split("=") for line in geometry.split())
        self.border = (int(size["WIDTH"]) - game.CLIENT_WIDTH) // 2
        self.caption = int(size["HEIGHT"]) - game.CLIENT_HEIGHT - self.border

    # -- helpers ---------------------------------------------------------------------------

    def click(self, x, y):
        """A click at (x, y) of the client area."""
        run("xdotool", "mousemove", "--window", self.window, str(self.border + x),
            str(self.caption + y), "click", "1")

    def dismiss_box(self, text, icon, shot=None, with_key="Return"):
        """Waits for the one box, checks it and closes it with a key."""
        shown = wait_for(boxes, "a box", timeout=60)
        self.assertEqual(shown, [(BOX_TITLE, text, "icon" if icon else "no icon", MAIN_TITLE)])
        time.sleep(0.3)
        if shot:
            screenshot(shot)
        key(with_key)
        wait_for(lambda: not boxes(), "the box to close")
        self.assertIsNone(self.process.poll(), "the program ended")

    # -- cases -----------------------------------------------------------------------------
    def test_window_is_fixed_size_and_the_taskbar_shows_the_title(self):
        time.sleep(0.3)
        screenshot("window")
        # The X window holds the client area and the fixed frame around it.
        self.assertEqual(self.border, 3)
        width = game.CLIENT_WIDTH + 2 * self.border
        height = game.CLIENT_HEIGHT + self.caption + self.border
        props = run("xprop", "-id", self.window)
        self.assertIn(f"program specified minimum size: {width} by {height}", props)
        self.assertIn(f"program specified maximum size: {width} by {height}", props)
        self.assertIn("_NET_WM_ICON(CARDINAL)", run("xprop", "-id", self.window, "_NET_WM_ICON"))
        actions = run("xprop", "-id", self.window, "_NET_WM_ALLOWED_ACTIONS")
        self.assertNotIn("MAXIMIZE", actions)
        self.assertNotIn("_NET_WM_ACTION_RESIZE", actions)
        # The taskbar entry is the application window's, captioned with the title; the main
        # window belongs to it and stays off the taskbar.
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", run("xprop", "-id", self.window, "_NET_WM_STATE"))
        owner = run("xprop", "-id", self.window, "WM_TRANSIENT_FOR").split()[-1]
        self.assertIn('"Dornvex"', run("xprop", "-id", owner, "WM_NAME"))

    def test_alt_p_applies_the_default_choice(self):
        key("alt+p")
        self.dismiss_box("Resolution Set To: 960x600", False, "message-box")
        self.assertEqual(self.site(), ("c0 03", "58 02"))
        with open(os.path.join(self.game, "kvz.bak"), "rb") as f:
            self.assertEqual(f.read(), self.original)
        key("Escape")  # must not close the window
        time.sleep(0.3)
        self.assertTrue(windows(MAIN_TITLE))

    def test_keyboard_picks_another_entry(self):
        key("Tab")                      # from Patch to the list
        key("Down", "Down", "Down", "Down", "Down", "Down", "Down")  # 1920x1080
        key("alt+Down")                 # open it, to look at
        wait_for(list_is_open, "the list to drop down")
        time.sleep(0.3)
        screenshot("list-open")
        key("Escape")                   # closes the list, keeps the choice
        wait_for(lambda: not list_is_open(), "the list to close")
        key("alt+p")
        self.dismiss_box("Resolution Set To: 1920x1080", False, with_key="space")
        self.assertEqual(self.site(), ("80 07", "38 04"))
        # Alt+P pressed Patch as a dialog does, which gives it the focus: back to the list.
        key("Tab", "End", "Return")     # Enter on the list does not patch
        time.sleep(0.5)
        self.assertEqual(boxes(), [])
        key("alt+p")
        self.dismiss_box("Resolution Set To: 3840x1024", False)
        self.assertEqual(self.site(), ("00 0f", "00 04"))

    def test_mouse_picks_from_the_list_and_clicks_patch(self):
        self.click(*game.middle(game.FIELD))
        wait_for(list_is_open, "the list to drop down")
        self.click(*game.list_row(2))  # the opened list starts right below the field: 1280x800
        wait_for(lambda: not list_is_open(), "the list to close")
        self.click(*game.middle(game.BUTTON))
        self.dismiss_box("Resolution Set To: 1280x800", False)
        self.assertEqual(self.site(), ("00 05", "20 03"))

    def test_missing_target_is_told_and_nothing_is_made(self):
        os.remove(self.target)
        key("alt+p")
        self.dismiss_box(FILE_NOT_FOUND, False)
        self.assertEqual(os.listdir(self.game), [])

    def test_read_only_target_gives_an_error_box_and_the_window_goes_on(self):
        os.chmod(self.target, stat.S_IRUSR | stat.S_IRGRP)
        key("alt+p")
        self.dismiss_box("File access denied.", True, "error-box")
        self.assertFalse(os.path.exists(os.path.join(self.game, "kvz.bak")))
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), self.original)
        os.chmod(self.target, 0o644)
        key("alt+p")
        self.dismiss_box("Resolution Set To: 960x600", False)
        self.assertEqual(self.site(), ("c0 03", "58 02"))

    def test_closing_the_window_ends_the_program_with_0(self):
        run("wmctrl", "-c", MAIN_TITLE)  # the window manager asks with WM_DELETE_WINDOW
        self.assertEqual(self.process.wait(timeout=60), 0)


if __name__ == "__main__":
    WINE = sys.argv[1].split(";")
    PROGRAM, BOX_READER, SHOTS = (os.path.abspath(p) for p in sys.argv[2:5])
    unittest.main(argv=sys.argv[:1], verbosity=2)
