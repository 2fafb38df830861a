"""dornvex-cli launch in front of a game, as Steam, Lutris and Heroic start it, with real
processes.

    python3 launch_test.py PATH/TO/dornvex-cli [unittest arguments]

The game is a script that records what it was started with (its process id, folder, arguments
and environment byte for byte, what it read on standard input, and the bytes it found at the
patch site of kvz.exe), writes to standard output and ends with the status it is told to. Steam's
chain in front of it is two more scripts, an entry point and a "proton", each replacing itself
with the next (exec), as the runtime's do. The displays are real X servers (Xvfb) of two sizes:
the Deck's panel and a TV.
"""
import fcntl
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from game import HEIGHT_OFFSET, SITE_END, WIDTH_OFFSET  # noqa: E402
import machine  # noqa: E402
from users import TUser  # noqa: E402
from cli_text import USAGE  # noqa: E402

PROGRAM = ""
PANEL, TV = (1280, 800), (2560, 1440)
START = "; starting the game anyway\n"
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "LANG", "LANGUAGE",
                                                          "STEAM_COMPAT_INSTALL_PATH")}
ENV["LC_ALL"] = "C.UTF-8"


def patched(data, size):
    data = bytearray(data)
    data[WIDTH_OFFSET:WIDTH_OFFSET + 2] = size[0].to_bytes(2, "little")
    data[HEIGHT_OFFSET:HEIGHT_OFFSET + 2] = size[1].to_bytes(2, "little")
    return bytes(data)


ORIGINAL = patched(os.urandom(SITE_END + 4096), (0x1234, 0x5678))
AT_PANEL, AT_TV, AT_1920 = (patched(ORIGINAL, s) for s in (PANEL, TV, (1920, 1080)))
STRANGER = bytearray(ORIGINAL)
STRANGER[0] ^= 0xFF  # not a backup of this game: it differs outside the site
STRANGER = bytes(STRANGER)
SHORT = ORIGINAL[:SITE_END - 1]
NAMES = {ORIGINAL: "ORIGINAL", AT_PANEL: "AT_PANEL", AT_TV: "AT_TV", AT_1920: "AT_1920",
         STRANGER: "STRANGER", SHORT: "SHORT"}


def named(files):
    """{name: contents} with the contents by their names above, so a difference reads short."""
    return {k: NAMES.get(v, f"{len(v)} other bytes") if isinstance(v, bytes) else v
            for k, v in files.items()}

GAME = r'''#!PYTHON -I
import json, os, sys
def read(name):
    with open(name, "rb") as f:
        return f.read()
exe = next((a for a in sys.argv[1:] if os.path.basename(a).lower() == "kvz.exe"), None)
site = None
if exe and os.path.isfile(exe):
    with open(exe, "rb") as f:
        f.seek(WIDTH)
        w = f.read(2)
        f.seek(HEIGHT)
        h = f.read(2)
    if len(w + h) == 4:
        site = [int.from_bytes(w, "little"), int.from_bytes(h, "little")]
record = {"pid": os.getpid(), "cwd": os.getcwd(),
          "argv": [a.hex() for a in read("/proc/self/cmdline").split(b"\0")[2:-1]],
          "env": [e.hex() for e in read("/proc/self/environ").split(b"\0")[:-1]],
          "stdin": sys.stdin.read(), "site": site,
          "fds": sorted(int(fd) for fd in os.listdir("/proc/self/fd"))}
with open(os.environ["FAKE_GAME_RECORD"], "w") as f:
    json.dump(record, f)
print("the game's own output")
status = os.environ.get("FAKE_GAME_STATUS", "0")
if status.startswith("-"):
    sys.stdout.flush()
    os.kill(os.getpid(), -int(status))
sys.exit(int(status))
'''
# _v2-entry-point --verb=waitforexitandrun -- PROTON waitforexitandrun GAME.EXE: the runtime
# replaces itself with what follows "--".
ENTRY_POINT = r'''#!PYTHON -I
import os, sys
rest = sys.argv[sys.argv.index("--") + 1:]
os.execv(rest[0], rest)
'''
# proton waitforexitandrun GAME.EXE ARGS: in place of Wine, the game, given the .exe.
PROTON = r'''#!PYTHON -I
import os, sys
os.execv(GAME, [GAME] + sys.argv[2:])
'''


# The system's own, which every user may run (a Python of root's own may live in root's home).
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def script(path, text, **values):
    for key, value in dict(PYTHON=PYTHON, **values).items():
        text = text.replace(key, value)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


class Display:
    """A private X server of one size."""

    def __init__(self, size):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size[0]}x{size[1]}x24",
             "-nolisten", "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            ready, _, _ = select.select([numbers], [], [], 60)
            if not ready:
                self.close()
                raise RuntimeError("Xvfb did not start")
            self.name = ":" + numbers.readline().strip()

    def close(self):
        self.process.kill()
        self.process.wait()


class LaunchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        machine.need_or_exit("Xvfb (Debian package xvfb)",
                             any(os.access(os.path.join(p, "Xvfb"), os.X_OK)
                                 for p in os.environ.get("PATH", "").split(os.pathsep)))
        cls.displays = {PANEL: Display(PANEL), TV: Display(TV)}

    @classmethod
    def tearDownClass(cls):
        for display in cls.displays.values():
            display.close()

    def setUp(self):
        self.top = os.path.realpath(tempfile.mkdtemp(prefix="dornvex-launch-"))
        self.addCleanup(self.remove, self.top)
        self.steam = os.path.join(self.top, "steam")
        os.mkdir(self.steam)
        self.game = os.path.join(self.steam, "game.py")
        self.entry = os.path.join(self.steam, "_v2-entry-point")
        self.proton = os.path.join(self.steam, "proton")
        script(self.game, GAME, WIDTH=str(WIDTH_OFFSET), HEIGHT=str(HEIGHT_OFFSET))
        script(self.entry, ENTRY_POINT)
        script(self.proton, PROTON, GAME=repr(self.game))
        self.record = os.path.join(self.top, "record.json")

    @staticmethod
    def remove(top):
        for root, dirs, files in os.walk(top):
            for name in dirs + files:
                path = os.path.join(root, name)
                if not os.path.islink(path):
                    os.chmod(path, 0o755)
        subprocess.run(["rm", "-rf", top], check=True)

    def path(self, relative):
        return os.path.join(self.top, relative)

    def lay_out(self, files):
        """{relative name: bytes, or None for a folder}; every file dated long ago, so that any
        write shows."""
        for folder in ("game", "elsewhere", "other"):
            if os.path.exists(self.path(folder)):
                self.remove(self.path(folder))
            os.mkdir(self.path(folder))
        for name, contents in files.items():
            if contents is None:
                os.mkdir(self.path(name))
                continue
            with open(self.path(name), "wb") as f:
                f.write(contents)
            os.utime(self.path(name), (1_000_000_000, 1_000_000_000))
        if os.path.exists(self.record):
            os.remove(self.record)

    def snapshot(self):
        """Every file below the game folders with its bytes and modification time."""
        found = {}
        for folder in ("game", "elsewhere", "other"):
            for root, dirs, files in os.walk(self.path(folder)):
                for name in dirs + files:
                    path = os.path.join(root, name)
                    relative = os.path.relpath(path, self.top)
                    if os.path.isdir(path):
                        found[relative] = None
                        continue
                    with open(path, "rb") as f:
                        found[relative] = (f.read(), os.stat(path).st_mtime_ns)
        return found

    def chain(self, exe):
        """What Steam's %command% becomes for a Proton game."""
        return [self.entry, "--verb=waitforexitandrun", "--", self.proton, "waitforexitandrun",
                exe]

    def launch(self, args, cwd="game", display=None, env=None, status=0, user=None):
        environment = dict(ENV, FAKE_GAME_RECORD=self.record, FAKE_GAME_STATUS=str(status),
                           SteamAppId="4242", SteamGameId="4242", LD_PRELOAD=" : ",
                           **(env or {}))
        if display:
            environment["DISPLAY"] = self.displays[display].name
        environment = {os.fsencode(k): os.fsencode(v) for k, v in environment.items()}
        environment[b"ODD_BYTES"] = b"\xff\xfe with space\nand a new line"
        process = subprocess.Popen([*(user or []), PROGRAM, "launch", *args], cwd=self.path(cwd),
                                   env=environment, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = process.communicate(b"typed by the player\n", timeout=120)
        record = None
        if os.path.exists(self.record):
            with open(self.record) as f:
                record = json.load(f)
        return process, out, err.decode("utf-8", "replace"), record, environment

    def check_game(self, process, out, record, environment, cwd, argv):
        """The game ran as the very process started as dornvex-cli, with all of it as given."""
        self.assertIsNotNone(record, "the game did not start")
        self.assertEqual(record["pid"], process.pid, "not the same process")
        self.assertEqual(record["cwd"], self.path(cwd))
        self.assertEqual([bytes.fromhex(a) for a in record["argv"]], argv)
        env = dict(bytes.fromhex(e).split(b"=", 1) for e in record["env"])
        self.assertEqual(env, environment)
        self.assertEqual(record["stdin"], "typed by the player\n")
        # Nothing of dornvex-cli's is left open in the game (a lock would outlive the patch):
        # the streams, and the one the listing itself used.
        self.assertEqual(record["fds"][:3], [0, 1, 2])
        self.assertEqual(len(record["fds"]), 4, record["fds"])
        self.assertEqual(out, b"the game's own output\n")

    def test_cases(self):
        exe = self.path("game/kvz.exe")
        other = self.path("other/kvz.exe")
        unchanged = object()  # the files after are the files before, times included

        def refused(reason):
            return "dornvex-cli: the resolution was not set: " + reason + START
        in_game = "kvz.exe in " + self.path("game")
        cases = [
            # name, files before, launch's arguments, display, environment, folder it starts
            # in, files after ({name: bytes} or unchanged; a file whose bytes stay keeps its
            # time), stderr, the site's values the game sees
            ("first start on the panel", {"game/kvz.exe": ORIGINAL}, ["%"], PANEL, {}, "game",
             {"game/kvz.exe": AT_PANEL, "game/kvz.bak": ORIGINAL}, "", PANEL),
            ("docked: the TV's size, the backup kept",
             {"game/kvz.exe": AT_PANEL, "game/kvz.bak": ORIGINAL}, ["%"], TV, {}, "game",
             {"game/kvz.exe": AT_TV, "game/kvz.bak": ORIGINAL}, "", TV),
            ("on the TV again: nothing written",
             {"game/kvz.exe": AT_TV, "game/kvz.bak": ORIGINAL}, ["%"], TV, {}, "game",
             unchanged, "", TV),
            ("already at the size, no backup: none made", {"game/kvz.exe": AT_PANEL}, ["%"],
             PANEL, {}, "game", unchanged, "", PANEL),
            ("a backup of some other file is replaced",
             {"game/kvz.exe": AT_PANEL, "game/kvz.bak": STRANGER}, ["%"], TV, {}, "game",
             {"game/kvz.exe": AT_TV, "game/kvz.bak": AT_PANEL}, "", TV),
            ("resolution given, then --", {"game/kvz.exe": ORIGINAL}, ["1920x1080", "--", "%"],
             PANEL, {}, "game", {"game/kvz.exe": AT_1920, "game/kvz.bak": ORIGINAL}, "",
             (1920, 1080)),
            ("resolution given, no --", {"game/kvz.exe": ORIGINAL}, ["1920x1080", "%"], None, {},
             "game", {"game/kvz.exe": AT_1920, "game/kvz.bak": ORIGINAL}, "", (1920, 1080)),
            ("native named, then --", {"game/kvz.exe": ORIGINAL}, ["native", "--", "%"], TV, {},
             "game", {"game/kvz.exe": AT_TV, "game/kvz.bak": ORIGINAL}, "", TV),
            # Where the game is: -C first, then an argument named kvz.exe, then the current
            # folder, then STEAM_COMPAT_INSTALL_PATH.
            ("-C wins over the argument",
             {"game/kvz.exe": ORIGINAL, "other/kvz.exe": ORIGINAL},
             ["-C", self.path("game"), "1920x1080", "%other"], None,
             {"STEAM_COMPAT_INSTALL_PATH": self.path("other")}, "elsewhere",
             {"game/kvz.exe": AT_1920, "game/kvz.bak": ORIGINAL, "other/kvz.exe": ORIGINAL},
             "", (0x1234, 0x5678)),
            # Spelled as Windows may spell it; the file itself is kvz.exe (where case is kept,
            # a KVZ.EXE would be another file).
            ("the argument, any letter case, wins over the current folder",
             {"game/kvz.exe": ORIGINAL, "other/kvz.exe": ORIGINAL}, ["1920x1080", "%OTHER"],
             None, {"STEAM_COMPAT_INSTALL_PATH": self.path("game")}, "game",
             {"game/kvz.exe": ORIGINAL, "other/kvz.exe": AT_1920, "other/kvz.bak": ORIGINAL},
             "", None),
            ("the current folder wins over STEAM_COMPAT_INSTALL_PATH",
             {"game/kvz.exe": ORIGINAL, "other/kvz.exe": ORIGINAL}, ["1920x1080", "@"], None,
             {"STEAM_COMPAT_INSTALL_PATH": self.path("other")}, "game",
             {"game/kvz.exe": AT_1920, "game/kvz.bak": ORIGINAL, "other/kvz.exe": ORIGINAL},
             "", None),
            ("STEAM_COMPAT_INSTALL_PATH last", {"game/kvz.exe": ORIGINAL}, ["1920x1080", "@"],
             None, {"STEAM_COMPAT_INSTALL_PATH": self.path("game")}, "elsewhere",
             {"game/kvz.exe": AT_1920, "game/kvz.bak": ORIGINAL}, "", None),
            # The game starts whatever stops the patch, with one line saying why.
            ("no display for native", {"game/kvz.exe": ORIGINAL}, ["%"], None, {}, "game",
             unchanged, refused("cannot ask the display's resolution: no X display (DISPLAY is "
                                "not set)"), (0x1234, 0x5678)),
            ("read-only kvz.exe", {"game/kvz.exe": ORIGINAL}, ["%", "chmod"], PANEL, {}, "game",
             unchanged, refused(f"{in_game} is read-only"), (0x1234, 0x5678)),
            ("no kvz.exe anywhere", {}, ["1920x1080", "@"], None, {}, "game", unchanged,
             refused("no kvz.exe in " + self.path("game") + ", and neither the command's "
                     "arguments nor STEAM_COMPAT_INSTALL_PATH name a game folder (give it with "
                     "-C DIR)"), None),
            ("no kvz.exe where the argument says", {}, ["1920x1080", "%"], None, {}, "game",
             unchanged, refused(f"no {in_game}"), None),
            ("kvz.exe a folder", {"game/kvz.exe": None}, ["1920x1080", "%"], None, {}, "game",
             unchanged, refused(f"no {in_game}"), None),
            ("kvz.exe too short", {"game/kvz.exe": SHORT}, ["1920x1080", "%"], None, {}, "game",
             unchanged, refused(f"{in_game} has {len(SHORT)} bytes, too few to hold a "
                                "resolution"), None),
            ("kvz.bak a folder", {"game/kvz.exe": ORIGINAL, "game/kvz.bak": None},
             ["1920x1080", "%"], None, {}, "game", unchanged,
             refused("Could not write the backup kvz.bak: kvz.bak in " + self.path("game") +
                     " is not a file (a folder, device, FIFO or socket has the name), so Dornvex "
                     "does not replace it; nothing was changed"), (0x1234, 0x5678)),
            ("-C folder not there", {"game/kvz.exe": ORIGINAL},
             ["-C", self.path("none"), "1920x1080", "%"], None, {}, "game", unchanged,
             refused(f"could not enter the folder '{self.path('none')}': No such file or "
                     "directory"), (0x1234, 0x5678)),
        ]
        for name, before, args, display, env, cwd, after, err, site in cases:
            with self.subTest(name):
                self.lay_out(before)
                if "chmod" in args:
                    args = [a for a in args if a != "chmod"]
                    os.chmod(exe, 0o444)
                start = self.snapshot()
                # % stands for Steam's chain on this game's kvz.exe (or the other's), @ for a
                # game started without naming it.
                target = {"%": exe, "%other": other, "%OTHER": self.path("other/KVZ.EXE")}
                command = self.chain(target[args[-1]]) if args[-1] in target else [self.game]
                process, out, stderr, record, environment = self.launch(
                    args[:-1] + command, cwd=cwd, display=display, env=env)
                self.assertEqual((process.returncode, stderr), (0, err))
                self.check_game(process, out, record, environment, cwd,
                                [os.fsencode(w) for w in [self.game] + command[5:]])
                self.assertEqual(record["site"], list(site) if site else None)
                now = self.snapshot()
                if after is unchanged:
                    self.assertEqual(now, start)
                else:
                    self.assertEqual(named({k: v and v[0] for k, v in now.items()}), named(after))
                    for key, value in now.items():
                        if key in start and start[key] and start[key][0] == value[0]:
                            self.assertEqual(value[1], start[key][1], f"{key} written again")

    def test_another_program_patching_the_game(self):
        self.lay_out({"game/kvz.exe": ORIGINAL})
        start = self.snapshot()
        # Another instance's patch lock: a write lock on the game's byte far beyond its end.
        with open(self.path("game/kvz.exe"), "r+b") as game:
            fcntl.lockf(game, fcntl.LOCK_EX, 1, (1 << 62) - 2)
            process, out, err, record, environment = self.launch(
                ["1920x1080", *self.chain(self.path("game/kvz.exe"))])
        self.assertEqual((process.returncode, err),
                         (0, "dornvex-cli: the resolution was not set: another program kept "
                          f"patching kvz.exe in {self.path('game')} for 5 s" + START))
        self.assertEqual(record["site"], [0x1234, 0x5678])
        self.assertEqual(self.snapshot(), start)

    def test_arguments_environment_and_status_pass_whole(self):
        self.lay_out({"game/kvz.exe": AT_1920})
        words = ["with space", 'a "quoted" word', "it's", "", "-C", "--help", "native",
                 "1920x1080", "--", "back\\slash\\", "new\nline", "\t", "*", "$HOME", "%command%"]
        command = [os.fsencode(self.game), *map(os.fsencode, words), b"\xff\xfe not UTF-8"]
        for args, status, code in [(["1920x1080"], 0, 0), (["1920x1080", "--"], 42, 42),
                                   (["--", ], 7, 7), (["1920x1080"], -15, -signal.SIGTERM)]:
            with self.subTest(args=args, status=status):
                self.lay_out({"game/kvz.exe": AT_1920})
                start = self.snapshot()
                launch_args = [os.fsencode(a) for a in args] + command
                process, out, err, record, environment = self.launch(launch_args,
                                                                      status=status)
                self.assertEqual((process.returncode, err), (code, "" if args != ["--"] else
                                 "dornvex-cli: the resolution was not set: cannot ask the "
                                 "display's resolution: no X display (DISPLAY is not set)" +
                                 START))
                self.check_game(process, out, record, environment, "game", command)
                self.assertEqual(self.snapshot(), start)

    def test_a_command_that_cannot_be_run(self):
        not_runnable = self.path("elsewhere/not-runnable")
        cases = [
            (["no-such-game"], 127, "dornvex-cli: cannot run 'no-such-game': command not found\n"),
            ([self.path("elsewhere/none")], 127,
             f"dornvex-cli: cannot run '{self.path('elsewhere/none')}': No such file or "
             "directory\n"),
            ([not_runnable], 126,
             f"dornvex-cli: cannot run '{not_runnable}': Permission denied\n"),
            ([self.path("other")], 126,
             f"dornvex-cli: cannot run '{self.path('other')}': Permission denied\n"),
        ]
        for command, code, err in cases:
            with self.subTest(command=command):
                self.lay_out({"game/kvz.exe": AT_1920, "elsewhere/not-runnable": b"#!/bin/sh\n"})
                os.chmod(not_runnable, 0o644)
                start = self.snapshot()
                process, out, stderr, record, _ = self.launch(["1920x1080", "--", *command])
                self.assertEqual((process.returncode, out, stderr, record), (code, b"", err, None))
                self.assertEqual(self.snapshot(), start)

    def test_bad_command_lines_start_nothing(self):
        needs = ("dornvex-cli: 'launch' needs the command that starts the game, for example "
                 "'dornvex-cli launch %command%' in Steam's Launch Options\n")
        for args, err in [([], needs), (["native"], needs), (["--"], needs),
                          (["1920x1080", "--"], needs), (["-C"], "dornvex-cli: option '-C' "
                                                                 "needs a folder\n"),
                          (["--json", self.game], "dornvex-cli: --json goes with 'status' and "
                                                  "'find' only\n")]:
            with self.subTest(args=args):
                self.lay_out({"game/kvz.exe": ORIGINAL})
                start = self.snapshot()
                process, out, stderr, record, _ = self.launch(args, display=PANEL)
                self.assertEqual((process.returncode, out, stderr, record),
                                 (2, b"", err + USAGE, None))
                self.assertEqual(self.snapshot(), start)
        # Help is about launch until its command starts; after that, --help is the game's.
        text = subprocess.run([PROGRAM, "help", "launch"], capture_output=True, text=True,
                              env=ENV).stdout
        self.assertTrue(text.startswith("Usage: dornvex-cli [-C DIR] launch [RESOLUTION] [--] "
                                        "COMMAND [ARG...]\n"), text)
        for args in [["--help"], ["1920x1080", "-h"], ["-C", "x", "--help"]]:
            result = subprocess.run([PROGRAM, "launch", *args], capture_output=True, text=True,
                                    env=ENV)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, text, ""))


class LaunchAsPlayerTest(LaunchTest):
    """What only a second user meets: a game folder the player may not write, and a link
    named kvz.exe that another user put in a shared folder. The game starts all the same."""
    test_cases = test_another_program_patching_the_game = None
    test_arguments_environment_and_status_pass_whole = None
    test_a_command_that_cannot_be_run = test_bad_command_lines_start_nothing = None

    @classmethod
    def setUpClass(cls):
        machine.need(machine.USERS, machine.can_make_users())  # skips this class only
        super().setUpClass()
        suffix = os.getpid() % 100000
        cls.users = []
        try:
            cls.player = TUser(f"dvxlp{suffix}")
            cls.users.append(cls.player)
            cls.other = TUser(f"dvxlo{suffix}")
            cls.users.append(cls.other)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for user in getattr(cls, "users", []):
            user.remove()
        super().tearDownClass()

    def test_refusals_only_another_user_meets(self):
        exe = self.path("game/kvz.exe")
        in_game = "kvz.exe in " + self.path("game")
        cases = [
            # name, how the folder is made (after the files are laid out), stderr
            ("a folder the player may not write", lambda: None,
             f"{in_game} belongs to root, and you may not write it"),
            ("a link another user put in a shared folder", self.shared_folder_with_a_link,
             f"{in_game} is a link that another user may "
             "have put there, so Dornvex does not follow it; nothing was changed. Replace the "
             "link by the game's file (or a link of your own) to patch it"),
        ]
        for name, prepare, reason in cases:
            with self.subTest(name):
                self.lay_out({"game/kvz.exe": ORIGINAL, "other/kvz.exe": ORIGINAL})
                os.chmod(self.top, 0o1777)  # the game records what it saw here
                for path in (self.steam, self.path("game"), self.path("other")):
                    os.chmod(path, 0o755)
                prepare()
                start = self.snapshot()
                process, out, err, record, environment = self.launch(
                    ["1920x1080", *self.chain(exe)], user=self.player.prefix())
                self.assertEqual((process.returncode, err), (
                    0, "dornvex-cli: the resolution was not set: " + reason + START))
                self.check_game(process, out, record, environment, "game",
                                [os.fsencode(w) for w in [self.game, exe]])
                self.assertEqual(self.snapshot(), start)

    def shared_folder_with_a_link(self):
        """The game folder writable by all (sticky, as /tmp), its kvz.exe another user's link
        to a file the player may write."""
        os.chmod(self.path("game"), 0o1777)
        os.remove(self.path("game/kvz.exe"))
        os.chown(self.path("other/kvz.exe"), self.player.uid, self.player.gid)
        os.symlink(self.path("other/kvz.exe"), self.path("game/kvz.exe"))
        os.lchown(self.path("game/kvz.exe"), self.other.uid, self.other.gid)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
