"""The game finder from the outside: the real dornvex-cli's `find` and the launcher dornvex-open
on Steam trees laid out in a temporary home folder.

    python3 find_test.py PATH/TO/dornvex-cli PATH/TO/dornvex-open [unittest arguments]

dornvex-open's window program and zenity are stand-ins on PATH that write down how they were
started (zenity answers as the case tells it to); dornvex-cli is the real one. With
DORNVEX_LAUNCHER set to the Wine runner (tests/support/wine.sh DIR), dornvex-cli.exe runs under
Wine for OddTreeTest: the trees are laid out from Linux, where links, FIFOs and devices can be
made, and Steam is found through the registry.
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from launcher import LAUNCHER, run_cli  # noqa: E402
from machine import need  # noqa: E402
from cli_text import USAGE  # noqa: E402

CLI = b""
OPEN = b""
STEAM_KEY = r"HKCU\Software\Valve\Steam"
NO_GAME_FOLDER = (b"dornvex-cli: no game folder found: no kvz.exe in the Steam libraries or in the "
                  b"folders DORNVEX_GAME_DIRS lists; name the folder your games are in "
                  b"(DORNVEX_GAME_DIRS=~/Games dornvex-cli find), or give the game's folder to -C "
                  b"(dornvex-cli -C /path/to/game set 1920x1080)\n")
# A game folder's name with every kind of byte a JSON writer must take care of: quotes, a
# backslash, control characters, UTF-8, and what is not UTF-8 (stray bytes, an overlong form, a
# surrogate, a sequence cut short).
ODD_NAME = b'Kvz "1" \\ \x01\x7f \xc3\xa9 \xff\xfe \xc0\xaf \xed\xa0\x80 \xe2\x82 end'


def write(path, data=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def shown(folder):
    """A folder's name as find prints it: Windows spells it with a drive letter."""
    folder = os.path.realpath(folder)
    return b"Z:" + folder.replace(b"/", b"\\") if LAUNCHER else folder


def library_list(*libraries):
    """libraryfolders.vdf as the Steam client writes it."""
    text = b'"libraryfolders"\n{\n'
    for number, library in enumerate(libraries):
        quoted = library.replace(b"\\", b"\\\\").replace(b'"', b'\\"')
        text += (b'\t"%d"\n\t{\n\t\t"path"\t\t"%s"\n\t\t"label"\t\t""\n\t\t"apps"\n\t\t{\n'
                 b'\t\t\t"228980"\t\t"0"\n\t\t}\n\t}\n' % (number, quoted))
    return text + b"}\n"


class SteamTree:
    """A home folder with Steam in it, and the environment that makes it the user's."""

    def __init__(self, test):
        self.top = os.path.realpath(tempfile.mkdtemp(prefix="dornvex-find-").encode())
        test.addCleanup(shutil.rmtree, self.top)
        self.home = self.at(b"home")
        os.makedirs(self.home)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "LC_ALL": "C"}
        # Wine finds the session's server through TMPDIR: another would start a second server
        # on the same prefix, with a registry of its own.
        if LAUNCHER and "TMPDIR" in os.environ:
            self.env["TMPDIR"] = os.environ["TMPDIR"]

    def at(self, *parts):
        return os.path.join(self.top, *parts)

    def steam(self, root, vdf):
        os.makedirs(os.path.join(root, b"steamapps", b"common"), exist_ok=True)
        write(os.path.join(root, b"steamapps", b"libraryfolders.vdf"), vdf)
        return root

    def game(self, folder, name=b"kvz.exe"):
        write(os.path.join(folder, name), b"MZ")
        return folder

    def full(self):
        """Three libraries (one of them on a disk that is not there), a Flatpak Steam with a
        damaged list, a launcher folder, and the same game reached three ways. Returns the game
        folders in the order the finder lists them."""
        root = self.at(b"home", b".local", b"share", b"Steam")
        disk = self.at(b"disk1", b"SteamLibrary")
        self.steam(root, library_list(root, self.at(b"unplugged", b"SteamLibrary"), disk))
        os.makedirs(self.at(b"home", b".steam"))
        os.symlink(root, self.at(b"home", b".steam", b"steam"))  # as Steam links itself
        common = os.path.join(root, b"steamapps", b"common")
        games = [self.game(os.path.join(common, b"Kvz")),
                 self.game(os.path.join(common, ODD_NAME, b"bin"), b"KVZ.EXE"),
                 self.game(os.path.join(disk, b"steamapps", b"common", b"Kvz Gold"), b"Kvz.exe")]
        os.makedirs(os.path.join(common, b"Not a game"))
        flatpak = self.at(b"home", b".var", b"app", b"com.valvesoftware.Steam", b".local",
                          b"share", b"Steam")
        self.steam(flatpak, library_list(flatpak)[:40])  # cut short by a full disk
        games.append(self.game(os.path.join(flatpak, b"steamapps", b"common", b"Kvz")))
        heroic = self.at(b"Games", b"Heroic")
        games.append(self.game(os.path.join(heroic, b"Kvz", b"drive_c", b"KVZ"), b"KVZ.EXE"))
        self.env["DORNVEX_GAME_DIRS"] = b":".join([heroic, self.at(b"no such folder"),
                                                   os.path.join(common, b"Kvz")])
        return games


class FinderTest(unittest.TestCase):
    def setUp(self):
        self.tree = SteamTree(self)

    def cli(self, *args, cwd=None):
        return run_cli([CLI, *args], env=self.tree.env, cwd=cwd or self.tree.top,
                       capture_output=True, timeout=60)


class FindTest(FinderTest):
    def test_lists_each_game_folder_once(self):
        games = self.tree.full()
        result = self.cli("find")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, b"".join(game + b"\n" for game in games))

    def test_json_gives_back_every_byte_of_the_names(self):
        games = self.tree.full()
        result = self.cli("find", "--json")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        text = result.stdout.decode("utf-8")  # strictly: bytes that are not UTF-8 fail it
        self.assertEqual(text.count("\n"), 1)
        found = json.loads(text)
        self.assertEqual(found["version"], 1)
        self.assertEqual([os.fsencode(name) for name in found["folders"]], games)
        self.assertIn(r'/Kvz \"1\" \\ \u0001' + "\x7f \u00e9" +
                      r' \udcff\udcfe \udcc0\udcaf \udced\udca0\udc80 \udce2\udc82 end/bin"', text)

    def test_dash_C_takes_what_find_prints(self):
        games = self.tree.full()
        printed = self.cli("find").stdout.splitlines()
        from_json = [os.fsencode(n) for n in json.loads(self.cli("find", "--json").stdout)["folders"]]
        for folder in printed + from_json:
            with self.subTest(folder=folder):
                status = self.cli("-C", folder, "status", cwd=self.tree.home)
                # 1 would be a folder it could not enter; status then tells about the game file.
                self.assertNotEqual(status.returncode, 1, status.stderr)
                self.assertTrue(status.stdout.startswith(b"Folder:  " + folder + b"\n"))
        self.assertEqual(printed, games)

    def test_nothing_found(self):
        self.tree.steam(self.tree.at(b"home", b".steam", b"steam"), b"")  # Steam, but no game
        self.tree.env["DORNVEX_GAME_DIRS"] = self.tree.at(b"home")
        for args, out in [(["find"], b""), (["find", "--json"], b'{"version":1,"folders":[]}\n')]:
            with self.subTest(args=args):
                result = self.cli(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (3, out, NO_GAME_FOLDER))

    def test_libraries(self):
        self.tree.full()
        libraries = [self.tree.at(b"home", b".local", b"share", b"Steam"),
                     self.tree.at(b"disk1", b"SteamLibrary"),
                     self.tree.at(b"home", b".var", b"app", b"com.valvesoftware.Steam", b".local",
                                  b"share", b"Steam")]
        result = self.cli("find", "--libraries")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"".join(library + b"\n" for library in libraries), b""))
        found = json.loads(self.cli("--libraries", "find", "--json").stdout)
        self.assertEqual([os.fsencode(name) for name in found["libraries"]], libraries)
        self.tree.env["HOME"] = self.tree.at(b"empty home")
        self.assertEqual(self.cli("find", "--libraries").returncode, 3)

    def test_steam_of_the_snap(self):
        root = self.tree.at(b"home", b"snap", b"steam", b"common", b".local", b"share", b"Steam")
        self.tree.steam(root, library_list(root))
        game = self.tree.game(os.path.join(root, b"steamapps", b"common", b"KVZ"))
        for args, out in [(["find"], game + b"\n"), (["find", "--libraries"], root + b"\n")]:
            with self.subTest(args=args):
                result = self.cli(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, out, b""))

    def test_games_in_wine_prefixes_below_the_listed_folders(self):
        games = self.tree.at(b"Games")

        def prefix(*parts, registry=True):
            folder = os.path.join(games, *parts)
            os.makedirs(os.path.join(folder, b"drive_c"))
            if registry:
                write(os.path.join(folder, b"system.reg"), b"WINE REGISTRY Version 2\n")
            return os.path.join(folder, b"drive_c")

        cases = [
            # where the game is, whether find lists it
            (os.path.join(prefix(b"kvz"), b"Program Files (x86)", b"KVZ"), True),
            (os.path.join(prefix(b"prefixes", b"kvz"), b"GOG Games", b"Studio", b"KVZ"), True),
            (os.path.join(prefix(b"kvz2"), b"one", b"two", b"three", b"KVZ"), False),
            (os.path.join(prefix(b"kvz3"), b"windows", b"KVZ"), False),
            (os.path.join(prefix(b"not", b"a", b"prefix"), b"KVZ"), False),
            (os.path.join(prefix(b"plain", registry=False), b"Program Files", b"KVZ"), False),
        ]
        for folder, _ in cases:
            self.tree.game(folder)
        self.tree.env["DORNVEX_GAME_DIRS"] = games
        result = self.cli("find")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, b"".join(folder + b"\n" for folder, found in cases if found))

    def test_usage_errors(self):
        usage = USAGE.encode()
        for args, message in [(["find", "here"], b"unexpected argument 'here' after 'find'"),
                              (["status", "--libraries"], b"--libraries goes with 'find' only"),
                              (["list", "--json"], b"--json goes with 'status' and 'find' only")]:
            with self.subTest(args=args):
                result = self.cli(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, b"", b"dornvex-cli: " + message + b"\n" + usage))


class OddTreeTest(FinderTest):
    """Trees no Steam library should hold but disks do: links round and out, FIFOs, devices.
    Each ends the search with what a plain tree gives, each folder searched once; a FIFO or
    device is never waited on (a regression shows as the run's time limit). Natively, and with
    dornvex-cli.exe under Wine for the cases Wine can show a Windows program."""

    def setUp(self):
        super().setUp()
        self.root = self.tree.steam(self.tree.at(b"home", b".local", b"share", b"Steam"), b"")
        self.common = os.path.join(self.root, b"steamapps", b"common")
        self.outside = self.tree.at(b"outside")
        if LAUNCHER:
            self.steam_path(shown(self.root).decode())
            self.addCleanup(self.steam_path, None)

    def steam_path(self, value):
        """Sets (or with None removes) the SteamPath the Windows finder reads."""
        command = (["add", STEAM_KEY, "/v", "SteamPath", "/t", "REG_SZ", "/d", value, "/f"]
                   if value else ["delete", STEAM_KEY, "/v", "SteamPath", "/f"])
        subprocess.run([*LAUNCHER, "reg", *command], env=self.tree.env, capture_output=True,
                       timeout=60, check=value is not None)

    def links_to_common(self, count):
        for number in range(count):
            os.symlink(b".", os.path.join(self.common, b"loop %d" % number))
        for number in range(100):  # beside plain folders, as a library has them
            os.mkdir(os.path.join(self.common, b"Folder %d" % number))
        return [self.tree.game(os.path.join(self.common, b"Kvz"))]

    def fifo_library_list(self):
        vdf = os.path.join(self.root, b"steamapps", b"libraryfolders.vdf")
        os.remove(vdf)
        os.mkfifo(vdf)
        return [self.tree.game(os.path.join(self.common, b"Kvz"))]

    def fifos_and_devices(self):
        os.mkfifo(os.path.join(self.common, b"Pipe"))
        os.symlink(b"/dev/null", os.path.join(self.common, b"Null"))
        game = self.tree.game(os.path.join(self.common, b"Kvz"))
        os.mkfifo(os.path.join(game, b"pipe"))
        os.symlink(b"/dev/null", os.path.join(game, b"null"))
        return [game]

    def fifo_and_device_named_kvz_exe(self):
        os.makedirs(os.path.join(self.common, b"Fifo"))
        os.mkfifo(os.path.join(self.common, b"Fifo", b"kvz.exe"))
        os.makedirs(os.path.join(self.common, b"Device"))
        os.symlink(b"/dev/null", os.path.join(self.common, b"Device", b"KVZ.EXE"))
        return [self.tree.game(os.path.join(self.common, b"Kvz"))]

    def links_outside(self):
        game = self.tree.game(os.path.join(self.outside, b"Games", b"Kvz"))
        os.symlink(game, os.path.join(self.common, b"Kvz"))
        os.symlink(game, os.path.join(self.common, b"Kvz again"))
        os.symlink(os.path.dirname(game), os.path.join(self.common, b"Games"))
        os.symlink(self.tree.home, os.path.join(self.common, b"Home"))  # above the library
        return [game]

    def dangling_links(self):
        os.symlink(os.path.join(self.outside, b"missing"), os.path.join(self.common, b"Gone"))
        os.makedirs(os.path.join(self.common, b"Kvz"))
        os.symlink(b"missing.exe", os.path.join(self.common, b"Kvz", b"kvz.exe"))
        return [self.tree.game(os.path.join(self.common, b"Real"))]

    def test_odd_trees(self):
        need("/dev/null as the character device it is", stat.S_ISCHR(os.stat("/dev/null").st_mode))
        cases = [("40 links to . in steamapps/common", lambda: self.links_to_common(40)),
                 ("200 links to . in steamapps/common", lambda: self.links_to_common(200)),
                 ("1000 links to . in steamapps/common", lambda: self.links_to_common(1000)),
                 ("libraryfolders.vdf is a FIFO", self.fifo_library_list),
                 ("FIFOs and devices among the entries", self.fifos_and_devices),
                 ("a FIFO and a device named kvz.exe", self.fifo_and_device_named_kvz_exe),
                 ("links to folders outside", self.links_outside),
                 ("dangling links", self.dangling_links)]
        for name, make in cases:
            with self.subTest(name):
                shutil.rmtree(self.root)
                shutil.rmtree(self.outside, ignore_errors=True)
                self.tree.steam(self.root, library_list(self.root))
                if LAUNCHER and "named kvz.exe" in name:
                    self.skipTest("Wine shows a Windows program a FIFO or device as a file")
                games = [shown(game) for game in make()]
                result = self.cli("find")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout.splitlines(), games)
                found = json.loads(self.cli("find", "--json").stdout)
                self.assertEqual([os.fsencode(folder) for folder in found["folders"]], games)
                self.assertNotIn("stoppedEarly", found)

    @unittest.skipIf(LAUNCHER, "the report is the same C++ on Windows; Wine lists too slowly "
                     "to meet the folder limit before the time limit")
    def test_a_search_that_stops_early_says_so(self):
        # 50,001 folders: in memory where there is a file system there, as removing them from a
        # disk's takes a minute on a busy machine.
        memory = "/dev/shm" if os.access("/dev/shm", os.W_OK | os.X_OK) else None
        place = os.path.join(os.fsencode(tempfile.mkdtemp(prefix="dornvex-find-", dir=memory)),
                             b"Everything")
        self.addCleanup(shutil.rmtree, os.path.dirname(place))
        for number in range(50001):
            os.makedirs(os.path.join(place, b"f%05d" % number))
        game = self.tree.game(os.path.join(place, b"Kvz"))  # searched first: 'K' < 'f'
        self.tree.env["DORNVEX_GAME_DIRS"] = place
        stopped = (b"dornvex-cli: find stopped searching " + place + b" after 50000 folders: the "
                   b"list may be incomplete (-C DIR takes any game folder)\n")
        result = self.cli("find")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, game + b"\n", stopped))
        result = self.cli("find", "--json")
        self.assertEqual((result.returncode, result.stderr), (0, stopped))
        self.assertEqual(json.loads(result.stdout),
                         {"version": 1, "folders": [game.decode()], "stoppedEarly": True})

        os.remove(os.path.join(game, b"kvz.exe"))  # nothing found: still "none", status 3
        result = self.cli("find")
        self.assertEqual((result.returncode, result.stdout), (3, b""))
        self.assertEqual(result.stderr, stopped + NO_GAME_FOLDER)


STUB = """#!/bin/sh
# Writes down how it was started: its folder (line breaks at the end of its name kept) and its
# arguments, each ended by a NUL byte.
here=$(pwd; printf x)
printf '%s\\0' "${{here%?x}}" "$@" > "$STUB_LOG.{name}"
{answer}
"""
HINT = b"Right-click the game's kvz.exe in your file manager and choose Open With > Dornvex."


class OpenTest(FinderTest):
    """dornvex-open with stand-ins for the window program and the dialog programs (zenity,
    kdialog), which write down how they were started and answer as the case tells them to."""

    def setUp(self):
        super().setUp()
        self.tools = self.tree.at(b"tools")
        self.log = self.tree.at(b"log")
        os.makedirs(self.tools)
        self.stub(b"dornvex", "")
        # Only what the launcher needs besides the dialog programs: no real zenity, kdialog or
        # xmessage of this machine takes part.
        for tool in ["mktemp", "cat", "rm", "head", "sed"]:
            os.symlink(shutil.which(tool), os.path.join(self.tools, tool.encode()))
        self.tree.env.update(DORNVEX=os.path.join(self.tools, b"dornvex"), DORNVEX_CLI=CLI,
                             STUB_LOG=self.log, PATH=self.tools, DISPLAY=b":dornvex-test")

    def stub(self, name, answer):
        path = os.path.join(self.tools, name)
        with open(path, "w") as f:
            f.write(STUB.format(name=name.decode(), answer=answer))
        os.chmod(path, 0o755)

    def dialog(self, name, answer=None, status=None):
        """A dialog program that prints answer (bytes) and says OK, or is closed (None); or one
        that ends with status after saying it cannot open the display."""
        if status is not None:
            self.stub(name, f"echo 'cannot open display: :dornvex-test' >&2; exit {status}")
        else:
            self.stub(name, "exit 1" if answer is None else
                      "printf '%s\\n' '" + answer.decode("latin-1") + "'")

    def open(self, *args, cwd=None):
        result = subprocess.run([OPEN, *args], env=self.tree.env, cwd=cwd or self.tree.home,
                                capture_output=True, timeout=60)
        calls = {}
        for name in os.listdir(self.tree.top):
            if name.startswith(b"log."):
                with open(self.tree.at(name), "rb") as f:
                    folder, *args = f.read().split(b"\0")[:-1]
                calls[name[4:].decode()] = (os.path.realpath(folder), args)
                os.remove(self.tree.at(name))
        return result, calls

    def assert_started_in(self, folder, *args, zenity=None, kdialog=None):
        result, calls = self.open(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(calls.pop("dornvex"), (os.path.realpath(folder), []))
        self.assertEqual(calls.pop("zenity", (None, None))[1], zenity)
        self.assertEqual(calls.pop("kdialog", (None, None))[1], kdialog)
        self.assertEqual(calls, {})

    def test_help(self):
        self.dialog(b"zenity")
        for option in ["--help", "-h"]:
            with self.subTest(option):
                result, calls = self.open(option)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(b"Usage: dornvex-open [FILE | FOLDER]\n"))
                self.assertEqual(calls, {})
        result, calls = self.open("--frobnicate")
        self.assertEqual((result.returncode, calls), (2, {}))
        self.assertTrue(result.stderr.startswith(b"dornvex-open: unknown option '--frobnicate'\n"))

    def test_the_game_file_in_any_case(self):
        self.dialog(b"zenity")
        for name in [b"kvz.exe", b"KVZ.EXE", b"Kvz.Exe"]:
            with self.subTest(name=name):
                game = self.tree.game(self.tree.at(b"game " + name), name)
                self.assert_started_in(game, os.path.join(game, name))
                self.assert_started_in(game, game)  # the folder itself

    def test_odd_folder_names_are_taken_whole(self):
        """A name ending in a line break is not its neighbour without one; markup characters
        stay text."""
        self.dialog(b"zenity")
        for name in [b"Kvz\n", b"Kvz\n\n", b"\nKvz", b"a & <b>c</b>", b"-Kvz"]:
            with self.subTest(name=name):
                self.tree.game(self.tree.at(b"Kvz"))  # the neighbour
                game = self.tree.game(self.tree.at(name))
                self.assert_started_in(game, os.path.join(game, b"kvz.exe"))
        other = self.tree.at(b"a & <b>other</b>\n")
        write(os.path.join(other, b"setup.exe"))
        result, calls = self.open(os.path.join(other, b"setup.exe"))
        self.assertEqual((result.returncode, list(calls)), (0, ["zenity"]))
        self.assertEqual(calls["zenity"][1], [
            b"--info", b"--title=Dornvex", b"--no-markup", b"--no-wrap",
            b"--text=There is no kvz.exe in this folder:\n" + other + b"\n" + HINT])

    def test_one_game_found_starts_there(self):
        self.dialog(b"zenity")
        game = self.tree.game(self.tree.at(b"Games", b"Kvz"), b"KVZ.EXE")
        self.tree.env["DORNVEX_GAME_DIRS"] = self.tree.at(b"Games")
        self.assert_started_in(game)

    def test_several_games_found_the_player_chooses(self):
        games = self.tree.full()
        numbered = [word for number, game in enumerate(games, 1)
                    for word in (str(number).encode(), game)]
        question = b"Which game do you want to set the resolution of?"
        for desktop, tool, answer, expected in [
                (b"GNOME", b"zenity", b"3", [
                    b"--list", b"--title=Dornvex", b"--text=" + question, b"--column=Number",
                    b"--column=Game folder", b"--hide-column=1", b"--print-column=1",
                    b"--width=640", b"--height=320", *numbered]),
                (b"KDE", b"kdialog", b"3", [b"--title", b"Dornvex", b"--menu", question,
                                            *numbered]),
                (b"GNOME", b"zenity", b"3|3", None)]:
            with self.subTest(desktop=desktop, tool=tool, answer=answer):
                # Both programs there: the desktop's own is asked.
                self.dialog(b"zenity", answer if tool == b"zenity" else b"1")
                self.dialog(b"kdialog", answer if tool == b"kdialog" else b"1")
                self.tree.env["XDG_CURRENT_DESKTOP"] = desktop
                result, calls = self.open()
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(calls), ["dornvex", tool.decode()])
                self.assertEqual(calls["dornvex"][0], games[2])
                if expected:
                    self.assertEqual(calls[tool.decode()][1], expected)

        self.dialog(b"zenity", None)  # the list closed: nothing started
        result, calls = self.open()
        self.assertEqual((result.returncode, list(calls)), (0, ["zenity"]))

    def test_names_with_line_breaks_are_left_out_of_the_list(self):
        games = [self.tree.game(self.tree.at(b"Games", name))
                 for name in [b"One", b"Two\nlines", b"Three"]]
        self.tree.env["DORNVEX_GAME_DIRS"] = self.tree.at(b"Games")
        self.dialog(b"kdialog", b"2")
        result, calls = self.open()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(calls["kdialog"][1][4:], [b"1", games[0], b"2", games[2]])
        self.assertEqual(calls["dornvex"][0], games[2])

    def test_no_game_found_the_chooser_opens_in_the_steam_library(self):
        steam = self.tree.steam(self.tree.at(b"home", b".local", b"share", b"Steam"), b"")
        elsewhere = self.tree.game(self.tree.at(b"elsewhere"), b"KVZ.EXE")
        common = os.path.join(steam, b"steamapps", b"common") + b"/"
        title = b"Dornvex: choose the game's kvz.exe"
        self.dialog(b"zenity", os.path.join(elsewhere, b"KVZ.EXE"))
        chooser = [b"--file-selection", b"--title=" + title, b"--filename=" + common,
                   b"--file-filter=kvz.exe | [kK][vV][zZ].[eE][xX][eE]"]
        self.assert_started_in(elsewhere, zenity=chooser)

        # kdialog only: its own chooser, filtered the same way.
        os.remove(os.path.join(self.tools, b"zenity"))
        self.dialog(b"kdialog", os.path.join(elsewhere, b"KVZ.EXE"))
        self.assert_started_in(elsewhere, kdialog=[
            b"--title", title, b"--getopenfilename", common, b"[kK][vV][zZ].[eE][xX][eE]|kvz.exe"])
        os.remove(os.path.join(self.tools, b"kdialog"))

        shutil.rmtree(self.tree.at(b"home", b".local"))  # no Steam: the home folder
        self.dialog(b"zenity", os.path.join(elsewhere, b"KVZ.EXE"))
        chooser[2] = b"--filename=" + self.tree.home + b"/"
        self.assert_started_in(elsewhere, zenity=chooser)

        self.dialog(b"zenity", None)  # the chooser closed
        result, calls = self.open()
        self.assertEqual((result.returncode, list(calls)), (0, ["zenity"]))

    def test_started_in_a_game_folder(self):
        self.dialog(b"zenity")
        self.tree.full()
        game = self.tree.game(self.tree.at(b"here"), b"Kvz.exe")
        result, calls = self.open(cwd=game)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(calls, {"dornvex": (game, [])})

    def test_kdialog_alone_tells_what_is_missing(self):
        self.dialog(b"kdialog")
        other = self.tree.at(b"other")
        write(os.path.join(other, b"setup.exe"))
        result, calls = self.open(os.path.join(other, b"setup.exe"))
        self.assertEqual((result.returncode, list(calls)), (0, ["kdialog"]))
        self.assertEqual(calls["kdialog"][1], [
            b"--title", b"Dornvex", b"--msgbox",
            b"There is no kvz.exe in this folder:\n" + other + b"\n" + HINT])

    def test_without_a_dialog_the_message_goes_to_stderr(self):
        games = self.tree.full()
        other = self.tree.at(b"other")
        write(os.path.join(other, b"setup.exe"))
        found = (b"Dornvex found these games:\n" + b"".join(game + b"\n" for game in games
                                                            if b"\n" not in game) + HINT + b"\n")
        missing = b"There is no kvz.exe in this folder:\n" + other + b"\n" + HINT + b"\n"
        display = self.tree.env.pop("DISPLAY")
        cases = [("no dialog program", [], display),
                 ("none reaching the display", [b"zenity", b"kdialog"], display),
                 ("no display at all", [b"zenity", b"kdialog"], None)]
        for why, broken, display_name in cases:
            for args, message in [([], found), ([os.path.join(other, b"setup.exe")], missing)]:
                with self.subTest(why, args=args):
                    for name in [b"zenity", b"kdialog"]:
                        if os.path.exists(os.path.join(self.tools, name)):
                            os.remove(os.path.join(self.tools, name))
                    for name in broken:
                        self.dialog(name, status=1 if name == b"zenity" else 134)
                    self.tree.env.pop("DISPLAY", None)
                    if display_name:
                        self.tree.env["DISPLAY"] = display_name
                    result, calls = self.open(*args)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (1, b"", message))
                    self.assertNotIn("dornvex", calls)
                    self.assertEqual(sorted(calls), sorted(n.decode() for n in broken
                                                           if display_name))


if __name__ == "__main__":
    CLI = os.fsencode(os.path.abspath(sys.argv.pop(1)))
    OPEN = os.fsencode(os.path.abspath(sys.argv.pop(1)))
    unittest.main(verbosity=2)
