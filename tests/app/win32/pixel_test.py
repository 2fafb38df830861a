"""The Linux window drawn as dornvex.exe draws itself under Wine, in the classic look the session's
prefix is set to: the share of identical client-area pixels in each state, per control, with a
floor against regressions (the figures themselves are printed, not asserted).

    python3 pixel_test.py "WINE_SH;SESSION_DIR" LINUX_DORNVEX dornvex.exe client_rect.exe SHOTS

Run inside the Wine session (wine.sh DIR --exec ...). Exits with 77 (skipped) when the Linux
program has not been built. Side-by-side and difference pictures go to SHOTS/pixel-*.png.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import machine  # noqa: E402
import pixel_compare  # noqa: E402

ARGS = []
FIGURES = {}

# The least share of identical pixels allowed. The window and the message box come out identical;
# the error box differs by its stop icon, which is Wine's own picture (Windows 2000's is a flat
# red disk with a shadow, as the Linux box draws it).
FLOORS = {
    ("opened", "window"): 0.999,
    ("focused", "window"): 0.999,
    ("dropped", "window+list"): 0.999,
    ("message", "box"): 0.999,
    ("error", "box"): 0.93,
}


def setUpModule():
    wine, linux, exe, client_rect, shots = ARGS
    wine_sh, wine_dir = wine.split(";")
    FIGURES.update(pixel_compare.measure(linux, exe, client_rect, wine_sh, wine_dir, shots))
    print("\n" + pixel_compare.report(FIGURES), file=sys.stderr)


class PixelTest(unittest.TestCase):
    def test_each_state_stays_above_its_floor(self):
        for (state, region), floor in FLOORS.items():
            with self.subTest(state=state, region=region):
                share = pixel_compare.share(FIGURES[state][region])
                self.assertGreaterEqual(share, floor, f"{state} {region}: {100 * share:.2f} %")

    def test_boxes_are_the_size_of_the_windows_boxes(self):
        for state in ("message", "error"):
            linux, windows = FIGURES[state]["size"]
            self.assertEqual(linux, windows, state)


if __name__ == "__main__":
    ARGS[:] = [os.path.abspath(a) if i else a for i, a in enumerate(sys.argv[1:6])]
    # Not of the machine but of the build tree; scripts/test.sh builds the dev preset first.
    machine.need_or_exit(f"the Linux program at {ARGS[1]} (build the dev preset first)",
                         os.access(ARGS[1], os.X_OK))
    unittest.main(argv=sys.argv[:1], verbosity=2)
