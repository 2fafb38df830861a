"""The window's scenarios, written once for every platform's program: the keys pressed and the
clicks made, the box each brings up with its text, and the bytes kvz.exe holds afterwards.

Two drivers play them, each on its own platform's program in a real game folder:
tests/app/e2e_test.py (the Linux program under Xvfb with a window manager) and
tests/app/win32/wine_e2e_test.py (dornvex.exe under Wine). A driver says how a key reaches the
window, where a point of the client area is on the screen and how the box it shows is read;
it adds the checks only its platform has (window manager hints, the taskbar's window). The
helpers run, wait_for and windows serve every window test, the pixel comparison's too.
"""
import dataclasses
import os
import re
import shutil
import subprocess
import tempfile
import time

import game

MAIN_TITLE = "KVZ:RD v1.0"
BOX_TITLE = "Dornvex"
TARGET_SIZE = game.SITE_END + 4096
FILE_NOT_FOUND = "File Not Found !              "


# Limits several times what a loaded machine was seen to take; a pass never waits for them.
def run(*args, env=None, timeout=30):
    return subprocess.run(args, check=True, capture_output=True, text=True, env=env,
                          timeout=timeout).stdout


def wait_for(condition, what, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def windows(title, env=None):
    """Visible windows named exactly title."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                             f"^{re.escape(title)}$"], capture_output=True, text=True, env=env)
    return result.stdout.split()


# -- the steps a scenario is made of ---------------------------------------------------------
@dataclasses.dataclass(frozen=True)
class Keys:
    """Keys pressed one after the other, in xdotool's names."""
    keys: tuple

    def __init__(self, *keys):
        object.__setattr__(self, "keys", keys)


@dataclasses.dataclass(frozen=True)
class Click:
    """A click on a part of the window: "field", "button", or ("row", n) of the dropped list."""
    part: object


@dataclasses.dataclass(frozen=True)
class ListShown:
    """The list drops down (shown) or is closed; shot: a screenshot's name once it is."""
    shown: bool
    shot: str = None


@dataclasses.dataclass(frozen=True)
class Box:
    """The one box the window shows: captioned with the title, owned by the main window, with
    this text (None: any) and the stop icon or none; dismissed with a key, after which the program
    runs on."""
    text: str
    icon: bool = False
    dismiss: str = "Return"
    shot: str = None


@dataclasses.dataclass(frozen=True)
class NoBox:
    """No box comes up."""


@dataclasses.dataclass(frozen=True)
class Site:
    """kvz.exe at its full size, its width's and height's bytes these (hex)."""
    width: str
    height: str


@dataclasses.dataclass(frozen=True)
class BackedUp:
    """kvz.bak holds kvz.exe as it was at the start."""


@dataclasses.dataclass(frozen=True)
class Untouched:
    """kvz.exe as it was at the start, and no kvz.bak."""


@dataclasses.dataclass(frozen=True)
class NothingMade:
    """The game folder is empty."""


@dataclasses.dataclass(frozen=True)
class Target:
    """Changes kvz.exe under the running window: "read-only", "writable" or "missing"."""
    state: str


@dataclasses.dataclass(frozen=True)
class WindowStays:
    """The main window is still there a moment later."""


@dataclasses.dataclass(frozen=True)
class CloseWindow:
    """The window manager closes the main window; the program ends with 0."""


def set_to(resolution):
    return f"Resolution Set To: {resolution}"


# -- the scenarios ---------------------------------------------------------------------------
SCENARIOS = {
    "alt_p_applies_the_default_choice": (
        Keys("alt+p"), Box(set_to("960x600"), shot="message-box"),
        Site("c0 03", "58 02"), BackedUp(),
        Keys("Escape"), WindowStays(),  # Escape must not close the window
    ),
    "keyboard_picks_another_entry": (
        Keys("Tab"),  # from Patch to the list
        Keys(*["Down"] * 7),  # 1920x1080
        Keys("alt+Down"), ListShown(True, shot="list-open"),  # open it, to look at
        Keys("Escape"), ListShown(False),  # cancels, keeps the choice
        Keys("alt+p"), Box(set_to("1920x1080"), dismiss="space"),
        Site("80 07", "38 04"),
        # Back to the list with the mouse: Alt+P leaves the focus where it was on Linux and
        # moves it to Patch under Windows, as the system's dialogs do.
        Click("field"), ListShown(True), Keys("Escape"), ListShown(False),
        Keys("End", "Return"), NoBox(),  # Enter on the list does not patch
        Keys("alt+p"), Box(set_to("3840x1024")), Site("00 0f", "00 04"),
    ),
    "mouse_picks_from_the_list_and_clicks_patch": (
        Click("field"), ListShown(True),
        Click(("row", 2)), ListShown(False),  # the list starts right below the field: 1280x800
        Click("button"), Box(set_to("1280x800")), Site("00 05", "20 03"),
    ),
    "missing_target_is_told_and_nothing_is_made": (
        Target("missing"), Keys("alt+p"), Box(FILE_NOT_FOUND), NothingMade(),
    ),
    "read_only_target_gives_an_error_box_and_the_window_goes_on": (
        Target("read-only"), Keys("alt+p"), Box("File access denied.", icon=True, shot="error-box"),
        Untouched(),
        Target("writable"), Keys("alt+p"), Box(set_to("960x600")), Site("c0 03", "58 02"),
    ),
    "closing_the_window_ends_the_program_with_0": (
        CloseWindow(),
    ),
}


def point(part):
    """Where a click on a part of the window lands, in the client area at 96 dpi."""
    if part == "field":
        return game.middle(game.FIELD)
    if part == "button":
        return game.middle(game.BUTTON)
    kind, index = part
    assert kind == "row", part
    return game.list_row(index)


def with_scenarios(test_class):
    """Gives a driver's test class a test_<name> method per scenario."""
    for name, steps in SCENARIOS.items():
        setattr(test_class, f"test_{name}", lambda self, steps=steps: self.play(steps))
    return test_class


class ScenarioDriver:
    """A unittest.TestCase mixin that plays SCENARIOS on one platform's program, each in a game
    folder of its own holding a kvz.exe of random bytes. A driver defines:

        command()                    the program's command line
        start_timeout                how long its window may take to come up (s)
        press(*keys)                 keys to the window that has the focus
        click(x, y)                  a click at a point of the main window's client area
        list_is_open()               whether the dropped list is shown
        box_is_open()                whether a box is shown
        read_box()                   (text, has stop icon) of the one box shown, checked as the
                                     window's dialog, or None while it cannot be read yet
        screenshot(name)
    and may override started() for what it learns of the window once it is up.
    """

    start_timeout = 30
    exit_timeout = 30
    program_output = None  # where the program's stdout and stderr go: the test's own

    def setUp(self):
        self.game = tempfile.mkdtemp(prefix="dornvex-game-")
        self.target = os.path.join(self.game, "kvz.exe")
        self.original = os.urandom(TARGET_SIZE)
        with open(self.target, "wb") as f:
            f.write(self.original)
        self.process = subprocess.Popen(self.command(), cwd=self.game,
                                        stdout=self.program_output, stderr=self.program_output)
        self.window = wait_for(lambda: windows(MAIN_TITLE), "the main window",
                               self.start_timeout)[0]
        run("xdotool", "windowactivate", "--sync", self.window)
        wait_for(lambda: run("xdotool", "getactivewindow").strip() == self.window, "focus")
        self.started()

    def started(self):
        pass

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
        return (data[game.WIDTH_OFFSET:game.WIDTH_OFFSET + 2].hex(" "),
                data[game.HEIGHT_OFFSET:game.HEIGHT_OFFSET + 2].hex(" "))

    def play(self, steps):
        for number, step in enumerate(steps, 1):
            try:
                getattr(self, "step_" + type(step).__name__)(step)
            except AssertionError as error:
                raise AssertionError(f"step {number}, {step}: {error}") from error

    # -- one method per kind of step ---------------------------------------------------------
    def step_Keys(self, step):
        self.press(*step.keys)

    def step_Click(self, step):
        # After a box the window takes the focus back first; a click before that can go to
        # the activation instead of the control (seen under Wine).
        wait_for(lambda: run("xdotool", "getactivewindow").strip() == self.window,
                 "the window to have the focus")
        self.click(*point(step.part))

    def step_ListShown(self, step):
        wait_for(lambda: self.list_is_open() == step.shown,
                 "the list to " + ("drop down" if step.shown else "close"))
        if step.shot:
            time.sleep(0.3)
            self.screenshot(step.shot)

    def step_Box(self, step):
        # Read until it says what it should: a box read as it comes up may not answer yet.
        seen = []

        def shows_it():
            box = self.read_box()
            if box:
                seen[:] = [box]
            return box and box == (box[0] if step.text is None else step.text, step.icon)

        try:
            wait_for(shows_it, "a box captioned " + BOX_TITLE, 60)
        except AssertionError:
            self.assertTrue(seen, "no box came up")
            self.assertEqual(seen[0], (step.text, step.icon), "(text, stop icon) of the box")
            raise
        if step.shot:
            time.sleep(0.3)
            self.screenshot(step.shot)
        self.press(step.dismiss)
        wait_for(lambda: not self.box_is_open(), "the box to close")
        self.assertIsNone(self.process.poll(), "the program ended")

    def step_NoBox(self, step):
        time.sleep(0.5)
        self.assertFalse(self.box_is_open())

    def step_Site(self, step):
        self.assertEqual(self.site(), (step.width, step.height))

    def step_BackedUp(self, step):
        with open(os.path.join(self.game, "kvz.bak"), "rb") as f:
            self.assertEqual(f.read(), self.original)

    def step_Untouched(self, step):
        self.assertFalse(os.path.exists(os.path.join(self.game, "kvz.bak")))
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), self.original)

    def step_NothingMade(self, step):
        self.assertEqual(os.listdir(self.game), [])

    def step_Target(self, step):
        if step.state == "missing":
            os.remove(self.target)
        else:
            # Both programs refuse a target without write permission themselves, even as root.
            os.chmod(self.target, 0o440 if step.state == "read-only" else 0o644)

    def step_WindowStays(self, step):
        time.sleep(0.3)
        self.assertTrue(windows(MAIN_TITLE))

    def step_CloseWindow(self, step):
        run("wmctrl", "-c", MAIN_TITLE)  # the window manager asks with WM_DELETE_WINDOW
        self.assertEqual(self.process.wait(timeout=self.exit_timeout), 0)
