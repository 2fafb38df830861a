"""dornvex-cli.exe launch under Wine: the game is a child, waited for, whose command line must
read back as the arguments given, in the folder launch was started in, with its exit status
handed on; the patch is made before it starts, writing only what must change.

    python3 wine_launch_test.py PATH/TO/dornvex-cli.exe PATH/TO/launch_child.exe
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from launcher import LAUNCHER, run_cli  # noqa: E402
from game import HEIGHT_OFFSET, SITE_END, WIDTH_OFFSET  # noqa: E402
import machine  # noqa: E402

PROGRAM = CHILD = ""
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "LANG", "LANGUAGE",
                                                          "STEAM_COMPAT_INSTALL_PATH")}
ENV["LC_ALL"] = "C.UTF-8"


def windows(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def patched(data, width, height):
    data = bytearray(data)
    data[WIDTH_OFFSET:WIDTH_OFFSET + 2] = width.to_bytes(2, "little")
    data[HEIGHT_OFFSET:HEIGHT_OFFSET + 2] = height.to_bytes(2, "little")
    return bytes(data)


ORIGINAL = patched(os.urandom(SITE_END + 4096), 0x1234, 0x5678)
AT_1920 = patched(ORIGINAL, 1920, 1080)


@unittest.skipUnless(LAUNCHER, "dornvex-cli.exe under Wine only")
class WineLaunchTest(unittest.TestCase):
    def setUp(self):
        self.top = os.path.realpath(tempfile.mkdtemp(prefix="dornvex-wine-launch-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", self.top])
        self.game = os.path.join(self.top, "game")
        self.start = os.path.join(self.top, "start here")
        os.mkdir(self.game)
        os.mkdir(self.start)

    def files(self):
        found = {}
        for name in sorted(os.listdir(self.game)):
            path = os.path.join(self.game, name)
            with open(path, "rb") as f:
                found[name] = (f.read(), os.stat(path).st_mtime_ns)
        return found

    def lay_out(self, files):
        for name in os.listdir(self.game):
            os.remove(os.path.join(self.game, name))
        for name, data in files.items():
            with open(os.path.join(self.game, name), "wb") as f:
                f.write(data)
            os.utime(os.path.join(self.game, name), (1_000_000_000, 1_000_000_000))

    def launch(self, args, status=0):
        result = run_cli([PROGRAM, "launch", *args], cwd=self.start, capture_output=True,
                         env=dict(ENV, LAUNCH_CHILD_STATUS=str(status)), timeout=120)
        lines = result.stdout.decode().splitlines()
        cwd = [bytes.fromhex(line[4:]).decode() for line in lines if line.startswith("cwd ")]
        argv = [bytes.fromhex(line[4:]).decode() for line in lines if line.startswith("arg ")]
        return result, cwd, argv

    def test_arguments_folder_and_status(self):
        exe = windows(os.path.join(self.game, "kvz.exe"))
        words = ["with space", 'a "quoted" word', 'ends in a quote"', "", "back\\slash\\",
                 "back\\\\\"quote", "trailing\\", "tab\there", "-C", "--help", "native",
                 "\u00e9\u6e38\u620f", "%command%", exe]
        cases = [
            # launch's own arguments, the child's status, the status launch ends with
            (["1920x1080", "--"], 0, 0),
            (["1920x1080"], 42, 42),
            (["-C", windows(self.game), "1920x1080"], 259, 259),
            (["1920x1080"], -2, 0xFFFFFFFE),
        ]
        for args, status, code in cases:
            with self.subTest(args=args, status=status):
                self.lay_out({"kvz.exe": ORIGINAL})
                result, cwd, argv = self.launch([*args, windows(CHILD), *words], status)
                self.assertEqual(result.stderr, b"")
                # Wine hands a status on to Linux as a Linux status: its low 8 bits.
                self.assertEqual(result.returncode, code & 0xFF)
                self.assertEqual(cwd, [windows(self.start)])
                self.assertEqual(argv, words)
                self.assertEqual([data for data, _ in self.files().values()], [ORIGINAL, AT_1920])

    def test_only_what_must_change_and_the_game_always_starts(self):
        exe = windows(os.path.join(self.game, "kvz.exe"))
        cases = [
            # files, then the files afterwards (None: as they were, times included), stderr
            ({"kvz.exe": AT_1920, "kvz.bak": ORIGINAL}, None, b""),
            ({"kvz.exe": AT_1920}, None, b""),
            ({"kvz.exe": patched(ORIGINAL, 1280, 720), "kvz.bak": ORIGINAL},
             {"kvz.bak": ORIGINAL, "kvz.exe": AT_1920}, b""),
            ({"kvz.exe": ORIGINAL[:SITE_END - 1]}, None,
             f"dornvex-cli: the resolution was not set: kvz.exe in {windows(self.game)} has "
             f"{SITE_END - 1} bytes, too few to hold a resolution; starting the game "
             "anyway\n".encode()),
            ({}, None, f"dornvex-cli: the resolution was not set: no kvz.exe in "
             f"{windows(self.game)}; starting the game anyway\n".encode()),
        ]
        for files, after, err in cases:
            with self.subTest(files=sorted(files), after=after):
                self.lay_out(files)
                before = self.files()
                result, cwd, argv = self.launch(["1920x1080", windows(CHILD), exe], 5)
                self.assertEqual((result.returncode, result.stderr, argv), (5, err, [exe]))
                if after is None:
                    self.assertEqual(self.files(), before)
                else:
                    now = self.files()
                    self.assertEqual({k: v[0] for k, v in now.items()}, after)
                    if "kvz.bak" in before and before["kvz.bak"][0] == now["kvz.bak"][0]:
                        self.assertEqual(now["kvz.bak"], before["kvz.bak"], "kvz.bak written")

    def test_a_command_that_cannot_be_run(self):
        self.lay_out({"kvz.exe": AT_1920})
        result, cwd, argv = self.launch(["-C", windows(self.game), "1920x1080", "--",
                                         "no-such-game.exe"])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (127, b"", b"dornvex-cli: cannot run 'no-such-game.exe': command not "
                          b"found\n"))

    def test_ctrl_c_reaches_both(self):
        # A console is what Ctrl+C goes to: Wine gives one to a program started on a terminal.
        machine.need("script (Debian package bsdutils)", shutil.which("script"))
        self.lay_out({"kvz.exe": AT_1920})
        line = shlex.join([*LAUNCHER, PROGRAM, "launch", "-C", windows(self.game), "1920x1080",
                           "--", windows(CHILD)])
        # The child presses Ctrl+C for the whole console and ends with 99 once it has seen it:
        # launch must still be there to hand that on.
        result = subprocess.run(["script", "-qec", f"{line} >/dev/null 2>&1; echo status=$?",
                                 "/dev/null"], cwd=self.start, capture_output=True, text=True,
                                env=dict(ENV, LAUNCH_CHILD_CTRL_C="1"), timeout=120)
        self.assertIn("status=99", result.stdout.replace("\r", ""), result.stdout)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    CHILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
