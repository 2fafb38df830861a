"""The real program on a desktop scaled to 200 % and 300 %: in every state its window, its dropped
list and its boxes are the 96-dpi picture enlarged pixel for pixel, and a change of the desktop's
scale while the window (its list, its box) is open redraws it at the new one.

    python3 scale_test.py PATH/TO/dornvex SHOTS_DIR
    python3 scale_test.py --pictures PATH/TO/dornvex OUT_DIR DPI...

Runs on the X server in $DISPLAY, a private one (with_xvfb.sh, 1600x1200 or larger: the dropped
list at 300 % reaches far below the window), whose Xft.dpi it rewrites as a desktop does. No window
manager: the client areas stay where the program puts them. Each state is captured as
pixel_compare.py captures it for the comparison with dornvex.exe. Where a state differs, a
side-by-side picture (enlarged 96 dpi | scaled | difference) is left in SHOTS_DIR.

--pictures leaves, for each DPI, one picture of the window, the dropped list, the message box and
the error box side by side (OUT_DIR/scale-DPI.png), to look at.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pixel_compare  # noqa: E402
from pixel_compare import BOX_TITLE, MAIN_TITLE, Picture, wait_for  # noqa: E402

PROGRAM = ""
SHOTS = ""
FACTORS = (2, 3)
CAPTURED = {}  # dpi: {state: (picture, size, origin)}


def set_dpi(dpi):
    """What a desktop does when its scale changes: Xft.dpi in the root window's resources."""
    subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                    f"Xft.dpi:\t{dpi}\n"], check=True, timeout=20)


class Session:
    """The X server in $DISPLAY, as pixel_compare's programs use a session."""

    env = dict(os.environ)

    def x(self, *args, timeout=20):
        return pixel_compare.run(*args, env=self.env, timeout=timeout)

    def screenshot(self, path):
        self.x("import", "-window", "root", path, timeout=30)
        return Picture.read(path)

    def visible(self, title):
        return pixel_compare.Session.visible(self, title)

    def key(self, *keys):
        self.x("xdotool", "key", *keys)


def program(dpi):
    linux = pixel_compare.LinuxProgram(Session(), PROGRAM)
    linux.name = f"linux-{dpi}dpi"
    return linux


def capture(dpi, factor):
    set_dpi(dpi)
    linux = program(dpi)
    try:
        return pixel_compare.capture(linux, SHOTS, factor)
    finally:
        linux.cleanup()


def enlarged(picture, factor):
    """Each pixel a factor x factor block: nearest-neighbour enlargement."""
    rows = []
    for y in range(picture.height):
        line = picture.pixels[y * picture.width * 3:(y + 1) * picture.width * 3]
        wide = b"".join(line[i:i + 3] * factor for i in range(0, len(line), 3))
        rows.append(wide * factor)
    return Picture(picture.width * factor, picture.height * factor, b"".join(rows))


def differing(a, b):
    """(differing, total) pixels over the larger of the two pictures; a pixel outside either
    differs."""
    w, h = max(a.width, b.width), max(a.height, b.height)
    ow, oh = min(a.width, b.width), min(a.height, b.height)
    same = 0
    for y in range(oh):
        ra = a.pixels[y * a.width * 3:(y * a.width + ow) * 3]
        rb = b.pixels[y * b.width * 3:(y * b.width + ow) * 3]
        if ra == rb:
            same += ow
        else:
            same += sum(ra[i:i + 3] == rb[i:i + 3] for i in range(0, 3 * ow, 3))
    return w * h - same, w * h


def setUpModule():
    CAPTURED[96] = capture(96, 1)
    for factor in FACTORS:
        CAPTURED[96 * factor] = capture(96 * factor, factor)
    lines = ["state     factor  differing pixels     picture     96 dpi enlarged"]
    for state in pixel_compare.STATES:
        for factor in FACTORS:
            want = enlarged(CAPTURED[96][state][0], factor)
            seen = CAPTURED[96 * factor][state][0]
            diff, total = differing(seen, want)
            lines.append(f"{state:9} {factor}x      {diff:6} of {total:6}    "
                         f"{seen.width:4}x{seen.height:<4}   {want.width}x{want.height}")
    print("\n" + "\n".join(lines), file=sys.stderr)


class WholeNumberScaleTest(unittest.TestCase):
    def test_every_state_is_the_96_dpi_picture_enlarged(self):
        for state in pixel_compare.STATES:
            for factor in FACTORS:
                with self.subTest(state=state, factor=factor):
                    want = enlarged(CAPTURED[96][state][0], factor)
                    seen, size, _ = CAPTURED[96 * factor][state]
                    diff, total = differing(seen, want)
                    if diff:
                        pixel_compare.side_by_side(want, seen, [(0, 0, want.width, want.height)],
                                                   scale=1).write(
                            os.path.join(SHOTS, f"scale-{state}-{factor}x.png"))
                    self.assertEqual((seen.width, seen.height), (want.width, want.height))
                    self.assertEqual(diff, 0, f"{diff} of {total} pixels differ")


class ScaleChangeTest(unittest.TestCase):
    """The desktop's scale changed under the open window, both ways, with the list dropped and
    with a box open: each is drawn anew at the new factor."""

    # (keys pressed first, the state they lead to, the dpi then set)
    STEPS = (
        ((), "opened", 192),
        ((), "opened", 96),
        (("Tab", "F4"), "dropped", 288),
        (("Escape", "alt+p"), "message", 192),
    )

    def shows(self, linux, state, factor):
        """Waits until the state is on the screen as the 96-dpi picture enlarged by factor."""
        want = enlarged(CAPTURED[96][state][0], factor)
        title = BOX_TITLE if state in ("message", "error") else MAIN_TITLE
        extra = factor * (pixel_compare.DROPPED_LIST[1] + pixel_compare.DROPPED_LIST[3] -
                          pixel_compare.WINDOW_PARTS["window"][3]) if state == "dropped" else 0
        path = os.path.join(SHOTS, "scale-change-screen.png")

        def drawn():
            rect = linux.client(title)
            if not rect or rect[2:] != (want.width, want.height - extra):
                return False
            x, y, w, h = rect
            seen = Session().screenshot(path).crop(x, y, w, h + extra)
            return differing(seen, want)[0] == 0

        wait_for(drawn, f"{state} drawn at {factor}x", 30)

    def test_window_list_and_box_redraw_at_the_new_scale(self):
        set_dpi(96)
        linux = program("change")
        factor = 1
        try:
            linux.start()
            linux.focus()
            self.shows(linux, "opened", factor)
            for keys, state, dpi in self.STEPS:
                with self.subTest(state=state, dpi=dpi):
                    if keys:
                        Session().key(*keys)
                        self.shows(linux, state, factor)
                    set_dpi(dpi)
                    factor = dpi // 96
                    self.shows(linux, state, factor)
            Session().key("Return")
        finally:
            linux.cleanup()
            set_dpi(96)


def pictures(out, dpis):
    """One picture per dpi: window, dropped list, message box and error box side by side."""
    global SHOTS
    SHOTS = os.path.join(out, "screens")
    os.makedirs(SHOTS, exist_ok=True)
    grey, gap = b"\x40\x40\x40", 8
    for dpi in dpis:
        factor = max(1, int(dpi / 96 + 0.5))  # the program's rule: nearest whole factor
        shots = capture(dpi, factor)
        parts = [shots[state][0] for state in ("opened", "dropped", "message", "error")]
        width = sum(p.width for p in parts) + gap * (len(parts) - 1)
        height = max(p.height for p in parts)
        rows = []
        for y in range(height):
            line = bytearray()
            for i, p in enumerate(parts):
                line += grey * (gap if i else 0)
                line += (p.pixels[y * p.width * 3:(y + 1) * p.width * 3] if y < p.height
                         else grey * p.width)
            rows.append(bytes(line))
        Picture(width, height, b"".join(rows)).write(os.path.join(out, f"scale-{dpi}.png"))
        print(f"{dpi} dpi ({factor}x): " + ", ".join(
            f"{s} {shots[s][1][0]}x{shots[s][1][1]}" for s in ("opened", "message", "error")))
    set_dpi(96)


if __name__ == "__main__":
    if sys.argv[1] == "--pictures":
        PROGRAM = os.path.abspath(sys.argv[2])
        pictures(os.path.abspath(sys.argv[3]), [int(d) for d in sys.argv[4:]])
        sys.exit(0)
    PROGRAM, SHOTS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(SHOTS, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
