"""The real dornvex.exe under Wine, driven as a person would: the Wine session's X server with a
window manager started here, real key presses and clicks through xdotool, a real game folder.

    python3 wine_e2e_test.py "WINE_SH;SESSION_DIR" dornvex.exe box_reader.exe SCREENSHOT_DIR

Run inside the session (wine.sh DIR --exec ...), which provides DISPLAY. Plays the window's
scenarios (tests/support/window_scenarios.py), which the Linux program plays too, and checks
what only the Windows program has: the frame Windows draws, the taskbar's application window.
What a box says is read with box_reader.exe, Windows' view of it; screenshots of the window,
the opened list and each box are left in SCREENSHOT_DIR to be looked at. The read-only case
runs as root: the program's file routines refuse the read-only attribute themselves, which Wine
reports for a file without write permission.
"""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import game  # noqa: E402
import machine  # noqa: E402
from window_scenarios import (BOX_TITLE, MAIN_TITLE, ScenarioDriver, run,  # noqa: E402
                              wait_for, with_scenarios)

WINE = []
PROGRAM = BOX_READER = SHOTS = ""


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


@with_scenarios
class ProgramTest(ScenarioDriver, unittest.TestCase):
    start_timeout = 90
    exit_timeout = 60
    program_output = subprocess.DEVNULL

    def command(self):
        return WINE + [PROGRAM]

    def started(self):
        # The X window holds the frame Windows draws; clicks aim at the client area inside it.
        geometry = run("xdotool", "getwindowgeometry", "--shell", self.window)
        size = dict(line.split("=") for line in geometry.split())
        self.border = (int(size["WIDTH"]) - game.CLIENT_WIDTH) // 2
        self.caption = int(size["HEIGHT"]) - game.CLIENT_HEIGHT - self.border

    def press(self, *keys):
        run("xdotool", "key", "--clearmodifiers", *keys)

    def click(self, x, y):
        """A click at (x, y) of the client area."""
        run("xdotool", "mousemove", "--window", self.window, str(self.border + x),
            str(self.caption + y), "click", "1")

    def list_is_open(self):
        return list_is_open()

    def box_is_open(self):
        return bool(boxes())

    def read_box(self):
        shown = boxes()
        if not shown:
            return None
        self.assertEqual(len(shown), 1, "one box")
        caption, text, icon, owner = shown[0]
        self.assertEqual((caption, owner), (BOX_TITLE, MAIN_TITLE))
        return text, icon == "icon"

    def screenshot(self, name):
        screenshot(name)

    # -- what only the Windows program has --------------------------------------------------
    def test_window_is_fixed_size_and_the_taskbar_shows_the_title(self):
        self.step_WindowStays(None)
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


if __name__ == "__main__":
    WINE = sys.argv[1].split(";")
    PROGRAM, BOX_READER, SHOTS = (os.path.abspath(p) for p in sys.argv[2:5])
    unittest.main(argv=sys.argv[:1], verbosity=2)
