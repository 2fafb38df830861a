"""The real dornvex-cli, run as a user would, on real files in temporary game folders.

    python3 cli_test.py PATH/TO/dornvex-cli [unittest arguments, e.g. SetTest]

Each case lays out a folder, runs one command and then checks the exit status, both output
streams and every file left in the folder, byte for byte (stray temporary files included).
"""
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from game import HEIGHT_OFFSET as HEIGHT_AT, SITE, SITE_END, WIDTH_OFFSET as WIDTH_AT  # noqa: E402

PROGRAM = ""
# What runs the program: nothing for a native build; the Wine runner for dornvex-cli.exe.
LAUNCHER = os.environ.get("DORNVEX_LAUNCHER", "").split()
SITE_BYTES = set(SITE)
CAPTIONS = ["960x600", "1280x720", "1280x800", "1360x768", "1440x900", "1680x1050", "1920x480",
            "1920x1080", "1920x1200", "2400x600", "2560x1600", "3072x768", "3840x1024"]
USAGE = ("Usage: dornvex-cli [-C DIR] list | set RESOLUTION | status [--json] | restore [--force]\n"
         "Try 'dornvex-cli --help' for more information.\n")
DIR = "folder"  # a folder in place of a file


def patched(data, width, height):
    data = bytearray(data)
    data[WIDTH_AT:WIDTH_AT + 2] = width.to_bytes(2, "little")
    data[HEIGHT_AT:HEIGHT_AT + 2] = height.to_bytes(2, "little")
    return bytes(data)


def flipped(data, offset):
    data = bytearray(data)
    data[offset] ^= 0xFF
    return bytes(data)


# A game file with random contents and, at the site, values no table entry has (4660x22136).
ORIGINAL = patched(os.urandom(SITE_END + 4096), 0x1234, 0x5678)
SHORT = ORIGINAL[:SITE_END - 1]  # ends one byte before the height's high byte
AT_1920x1080 = patched(ORIGINAL, 1920, 1080)
AT_1280x720 = patched(ORIGINAL, 1280, 720)


class ReadOnly(bytes):
    """File contents to be laid out, and expected back, without any write permission bit."""


class GameFolderTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="dornvex-cli-")
        self.addCleanup(self.remove_folder)

    def remove_folder(self):
        for root, dirs, files in os.walk(self.folder):
            for name in dirs + files:
                os.chmod(os.path.join(root, name), 0o755)
        for root, dirs, files in os.walk(self.folder, topdown=False):
            for name in files:
                os.remove(os.path.join(root, name))
            for name in dirs:
                os.rmdir(os.path.join(root, name))
        os.rmdir(self.folder)

    def lay_out(self, files):
        """Empties the game folder, then puts files ({name: contents | ReadOnly | DIR}) in it."""
        self.remove_folder()
        os.mkdir(self.folder)
        for name, contents in files.items():
            path = os.path.join(self.folder, name)
            if contents is DIR:
                os.mkdir(path)
                continue
            with open(path, "wb") as f:
                f.write(contents)
            if isinstance(contents, ReadOnly):
                os.chmod(path, 0o444)

    def run_cli(self, *args, cwd=None, stdout=subprocess.PIPE):
        return subprocess.run([*LAUNCHER, PROGRAM, *args], cwd=cwd or self.folder, stdout=stdout,
                              stderr=subprocess.PIPE, text=True, timeout=60)

    def assert_folder(self, expected):
        """The game folder holds exactly the expected files, with these contents and modes."""
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(expected))
        for name, contents in expected.items():
            path = os.path.join(self.folder, name)
            if contents is DIR:
                self.assertTrue(os.path.isdir(path), name)
                continue
            with open(path, "rb") as f:
                actual = f.read()
            if actual != contents:
                first = next((i for i, (a, b) in enumerate(zip(actual, contents)) if a != b),
                             min(len(actual), len(contents)))
                self.fail(f"{name}: {len(actual)} bytes, {len(contents)} expected; "
                          f"first difference at {first:#x}")
            writable = os.stat(path).st_mode & 0o222 != 0
            self.assertEqual(writable, not isinstance(contents, ReadOnly), f"{name} writable")

    def assert_run(self, args, code, out, err, cwd=None):
        result = self.run_cli(*args, cwd=cwd)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (code, out, err))
        return result


class ListTest(GameFolderTest):
    def test_prints_the_captions_in_table_order(self):
        self.lay_out({})
        self.assert_run(["list"], 0, "".join(c + "\n" for c in CAPTIONS), "")
        self.assert_folder({})

    def test_every_listed_caption_is_written_and_read_back(self):
        for caption in self.run_cli("list").stdout.split():
            with self.subTest(caption):
                self.lay_out({"kvz.exe": ORIGINAL})
                self.assert_run(["set", caption], 0, f"Resolution Set To: {caption}\n", "")
                width, height = map(int, caption.split("x"))
                self.assert_folder({"kvz.exe": patched(ORIGINAL, width, height),
                                    "kvz.bak": ORIGINAL})
                status = json.loads(self.run_cli("status", "--json").stdout)["target"]
                self.assertEqual((status["width"], status["height"], status["caption"]),
                                 (width, height, caption))


class SetTest(GameFolderTest):
    def test_cases(self):
        not_found = "File Not Found !\n"
        access_denied = "dornvex-cli: File access denied.\n"
        too_small = ("kvz.exe is too small to hold a resolution (5642901 bytes); "
                     "nothing was changed.\n")
        old_backup = ORIGINAL[:100]
        cases = [
            # name, files before, caption, exit status, stdout, stderr, files after
            ("good target", {"kvz.exe": ORIGINAL}, "2560x1600", 0,
             "Resolution Set To: 2560x1600\n", "",
             {"kvz.exe": patched(ORIGINAL, 2560, 1600), "kvz.bak": ORIGINAL}),
            ("earlier backup replaced", {"kvz.exe": AT_1280x720, "kvz.bak": old_backup},
             "1920x1080", 0, "Resolution Set To: 1920x1080\n", "",
             {"kvz.exe": AT_1920x1080, "kvz.bak": AT_1280x720}),
            ("target missing", {}, "1920x1080", 3, not_found, "", {}),
            ("folder named kvz.exe", {"kvz.exe": DIR}, "1920x1080", 3, not_found, "",
             {"kvz.exe": DIR}),
            ("read-only target", {"kvz.exe": ReadOnly(ORIGINAL)}, "1920x1080", 1, "",
             access_denied, {"kvz.exe": ReadOnly(ORIGINAL)}),
            ("target one byte short", {"kvz.exe": SHORT}, "1920x1080", 4, too_small, "",
             {"kvz.exe": SHORT}),
            ("read-only backup kept", {"kvz.exe": ORIGINAL, "kvz.bak": ReadOnly(old_backup)},
             "1920x1080", 1, "",
             "dornvex-cli: Could not write the backup kvz.bak: File access denied.\n",
             {"kvz.exe": ORIGINAL, "kvz.bak": ReadOnly(old_backup)}),
        ]
        # An unknown caption is turned away before any file is looked at: the same answer
        # whatever the folder holds, and nothing changes.
        for caption in ["1920X1080", " 1920x1080", "1920x1080 ", "", "1024x768", "0x0"]:
            for files in [{"kvz.exe": ORIGINAL}, {}, {"kvz.exe": ReadOnly(ORIGINAL)}]:
                cases.append((f"unknown {caption!r} with {sorted(files)}", files, caption, 2, "",
                              f"dornvex-cli: unknown resolution '{caption}'; "
                              "'dornvex-cli list' shows the ones it can set\n", files))
        for name, before, caption, code, out, err, after in cases:
            with self.subTest(name):
                self.lay_out(before)
                self.assert_run(["set", caption], code, out, err)
                self.assert_folder(after)

    def test_second_patch_backs_up_the_first(self):
        self.lay_out({"kvz.exe": ORIGINAL})
        self.assert_run(["set", "1920x1080"], 0, "Resolution Set To: 1920x1080\n", "")
        self.assert_run(["set", "1280x720"], 0, "Resolution Set To: 1280x720\n", "")
        self.assert_folder({"kvz.exe": AT_1280x720, "kvz.bak": AT_1920x1080})


def expected_status(folder):
    """status --json worked out independently from the files themselves."""
    def describe(name):
        path = os.path.join(folder, name)
        exists, is_file = os.path.lexists(path), os.path.isfile(path)
        entry = {"name": name, "exists": exists, "isFile": is_file, "size": None,
                 "readOnly": None, "tooShort": None, "width": None, "height": None,
                 "caption": None}
        if not is_file:
            return entry, None
        with open(path, "rb") as f:
            data = f.read()
        entry.update(size=len(data), readOnly=os.stat(path).st_mode & 0o222 == 0,
                     tooShort=len(data) < SITE_END)
        if not entry["tooShort"]:
            width = int.from_bytes(data[WIDTH_AT:WIDTH_AT + 2], "little")
            height = int.from_bytes(data[HEIGHT_AT:HEIGHT_AT + 2], "little")
            caption = f"{width}x{height}"
            entry.update(width=width, height=height,
                         caption=caption if caption in CAPTIONS else None)
        return entry, data

    target, target_data = describe("kvz.exe")
    backup, backup_data = describe("kvz.bak")
    matches = None
    if target_data is not None and backup_data is not None:
        def outside_site(data):
            data = bytearray(data)
            for offset in SITE_BYTES:
                if offset < len(data):
                    data[offset] = 0
            return data
        matches = outside_site(target_data) == outside_site(backup_data)
    return {"folder": os.path.realpath(folder), "target": target, "backup": backup,
            "backupMatchesTarget": matches}


class StatusTest(GameFolderTest):
    def test_cases(self):
        size = f"{len(ORIGINAL)} bytes"
        unlisted = f"{size}, resolution 4660x22136, not in the list"
        match = "kvz.bak matches kvz.exe apart from the resolution: "
        cases = [
            # name, files, exit status, the lines after the folder's
            ("unpatched, no backup", {"kvz.exe": ORIGINAL}, 0,
             [f"kvz.exe: {unlisted}", "kvz.bak: not found"]),
            ("patched", {"kvz.exe": AT_1920x1080, "kvz.bak": ORIGINAL}, 0,
             [f"kvz.exe: {size}, resolution 1920x1080", f"kvz.bak: {unlisted}", match + "yes"]),
            ("read-only", {"kvz.exe": ReadOnly(AT_1280x720)}, 0,
             [f"kvz.exe: {size}, read-only, resolution 1280x720", "kvz.bak: not found"]),
            ("listed width, unlisted height", {"kvz.exe": patched(ORIGINAL, 1920, 1079)}, 0,
             [f"kvz.exe: {size}, resolution 1920x1079, not in the list", "kvz.bak: not found"]),
            ("largest values", {"kvz.exe": patched(ORIGINAL, 65535, 256)}, 0,
             [f"kvz.exe: {size}, resolution 65535x256, not in the list", "kvz.bak: not found"]),
            ("too short", {"kvz.exe": SHORT, "kvz.bak": ORIGINAL}, 0,
             ["kvz.exe: 5642901 bytes, too short to hold a resolution (needs 5642902 bytes or "
              "more)", f"kvz.bak: {unlisted}",
              match + f"no, kvz.bak has {len(ORIGINAL)} bytes, kvz.exe 5642901"]),
            ("just long enough", {"kvz.exe": ORIGINAL[:SITE_END]}, 0,
             ["kvz.exe: 5642902 bytes, resolution 4660x22136, not in the list",
              "kvz.bak: not found"]),
            ("nothing there", {}, 3, ["kvz.exe: not found", "kvz.bak: not found"]),
            ("backup only", {"kvz.bak": AT_1920x1080}, 3,
             ["kvz.exe: not found", f"kvz.bak: {size}, resolution 1920x1080"]),
            ("folders", {"kvz.exe": DIR, "kvz.bak": DIR}, 3,
             ["kvz.exe: not a file, so not found for the patch",
              "kvz.bak: not a file, so not found for the patch"]),
            ("empty backup", {"kvz.exe": ORIGINAL, "kvz.bak": b""}, 0,
             [f"kvz.exe: {unlisted}", "kvz.bak: 0 bytes, too short to hold a resolution "
              "(needs 5642902 bytes or more)", match + f"no, kvz.bak has 0 bytes, kvz.exe "
              f"{len(ORIGINAL)}"]),
        ]
        # Only the four bytes of the site may differ; the bytes around them count.
        for offset in [0, WIDTH_AT - 1, WIDTH_AT + 2, HEIGHT_AT - 1, len(ORIGINAL) - 1]:
            cases.append((f"backup differs at {offset:#x}",
                          {"kvz.exe": AT_1920x1080, "kvz.bak": flipped(ORIGINAL, offset)}, 0,
                          [f"kvz.exe: {size}, resolution 1920x1080",
                           f"kvz.bak: {unlisted}",
                           match + f"no, they differ at offset 0x{offset:X}, outside the resolution"]))
        for name, files, code, lines in cases:
            with self.subTest(name):
                self.lay_out(files)
                folder = os.path.realpath(self.folder)
                text = "".join(line + "\n" for line in [f"Folder:  {folder}"] + lines)
                self.assert_run(["status"], code, text, "")
                result = self.run_cli("status", "--json")
                self.assertEqual((result.returncode, result.stderr), (code, ""))
                self.assertEqual(len(result.stdout.splitlines()), 1)
                self.assertEqual(json.loads(result.stdout), expected_status(self.folder))
                self.assert_folder(files)

    def test_json_keeps_a_folder_name_with_quote_backslash_and_control_characters(self):
        # The folder's name is the one text in the JSON that the user chooses: each of these
        # characters breaks the document unless it is escaped.
        game = os.path.join(self.folder, 'a"b\\c\td\x01e\x1ff')
        os.mkdir(game)
        with open(os.path.join(game, "kvz.exe"), "wb") as f:
            f.write(AT_1920x1080)
        result = self.run_cli("status", "--json", cwd=game)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(len(result.stdout.splitlines()), 1)
        self.assertEqual(json.loads(result.stdout), expected_status(game))
        self.assertEqual(json.loads(result.stdout)["folder"], os.path.realpath(game))


class RestoreTest(GameFolderTest):
    def test_after_one_patch_gives_back_the_original(self):
        self.lay_out({"kvz.exe": ORIGINAL})
        self.assert_run(["set", "1920x1080"], 0, "Resolution Set To: 1920x1080\n", "")
        self.assert_run(["restore"], 0,
                        "Restored kvz.exe from kvz.bak: resolution 4660x22136, not in the list\n",
                        "")
        self.assert_folder({"kvz.exe": ORIGINAL, "kvz.bak": ORIGINAL})

    def test_after_two_patches_gives_back_the_first(self):
        self.lay_out({"kvz.exe": ORIGINAL})
        self.run_cli("set", "1920x1080")
        self.run_cli("set", "1280x720")
        self.assert_run(["restore"], 0, "Restored kvz.exe from kvz.bak: resolution 1920x1080\n", "")
        self.assert_folder({"kvz.exe": AT_1920x1080, "kvz.bak": AT_1920x1080})

    def test_cases(self):
        hint = "; nothing changed ('dornvex-cli restore --force' puts it back anyway)\n"
        no_backup = "dornvex-cli: kvz.bak is not here: nothing to restore\n"
        read_only = ("dornvex-cli: kvz.exe is read-only: make it writable to restore it; "
                     "nothing changed\n")
        missing = "dornvex-cli: kvz.exe is not here, so kvz.bak cannot be checked against it" + hint
        not_ours = "dornvex-cli: kvz.bak is not a backup of this kvz.exe: "
        beside_site = flipped(ORIGINAL, WIDTH_AT + 2)
        restored = "Restored kvz.exe from kvz.bak: resolution 4660x22136, not in the list\n"
        cases = [
            # name, files before, options, exit status, stdout, stderr, files after
            ("only the site differs", {"kvz.exe": AT_1920x1080, "kvz.bak": ORIGINAL}, [], 0,
             restored, "", {"kvz.exe": ORIGINAL, "kvz.bak": ORIGINAL}),
            ("backup missing", {"kvz.exe": AT_1920x1080}, [], 4, "", no_backup,
             {"kvz.exe": AT_1920x1080}),
            ("backup missing, forced", {"kvz.exe": AT_1920x1080}, ["--force"], 4, "", no_backup,
             {"kvz.exe": AT_1920x1080}),
            ("backup is a folder", {"kvz.exe": AT_1920x1080, "kvz.bak": DIR}, ["--force"], 4, "",
             no_backup, {"kvz.exe": AT_1920x1080, "kvz.bak": DIR}),
            ("differs beside the site", {"kvz.exe": AT_1920x1080, "kvz.bak": beside_site}, [], 4,
             "", not_ours + f"they differ at offset 0x{WIDTH_AT + 2:X}, outside the resolution" + hint,
             {"kvz.exe": AT_1920x1080, "kvz.bak": beside_site}),
            ("differs in size", {"kvz.exe": AT_1920x1080, "kvz.bak": SHORT}, [], 4, "",
             not_ours + f"kvz.bak has 5642901 bytes, kvz.exe {len(ORIGINAL)}" + hint,
             {"kvz.exe": AT_1920x1080, "kvz.bak": SHORT}),
            ("differs, forced", {"kvz.exe": AT_1920x1080, "kvz.bak": beside_site}, ["--force"],
             0, restored, "", {"kvz.exe": beside_site, "kvz.bak": beside_site}),
            ("read-only target", {"kvz.exe": ReadOnly(AT_1920x1080), "kvz.bak": ORIGINAL}, [],
             4, "", read_only, {"kvz.exe": ReadOnly(AT_1920x1080), "kvz.bak": ORIGINAL}),
            ("read-only target, forced",
             {"kvz.exe": ReadOnly(AT_1920x1080), "kvz.bak": ORIGINAL}, ["--force"], 4, "",
             read_only, {"kvz.exe": ReadOnly(AT_1920x1080), "kvz.bak": ORIGINAL}),
            ("target missing", {"kvz.bak": ORIGINAL}, [], 3, "", missing, {"kvz.bak": ORIGINAL}),
            ("target missing, forced", {"kvz.bak": ORIGINAL}, ["--force"], 0, restored, "",
             {"kvz.exe": ORIGINAL, "kvz.bak": ORIGINAL}),
            ("target is a folder", {"kvz.exe": DIR, "kvz.bak": ORIGINAL}, [], 3, "", missing,
             {"kvz.exe": DIR, "kvz.bak": ORIGINAL}),
            ("target is a folder, forced", {"kvz.exe": DIR, "kvz.bak": ORIGINAL}, ["--force"], 1,
             "", "dornvex-cli: Could not restore kvz.exe from kvz.bak: File access denied.\n",
             {"kvz.exe": DIR, "kvz.bak": ORIGINAL}),
            ("short backup, forced", {"kvz.exe": AT_1920x1080, "kvz.bak": SHORT}, ["--force"], 0,
             "Restored kvz.exe from kvz.bak\n", "", {"kvz.exe": SHORT, "kvz.bak": SHORT}),
        ]
        for name, before, options, code, out, err, after in cases:
            with self.subTest(name):
                self.lay_out(before)
                self.assert_run(["restore", *options], code, out, err)
                self.assert_folder(after)


class CommandLineTest(GameFolderTest):
    def test_usage_errors_change_nothing(self):
        cases = [
            ([], "no command given"),
            (["frobnicate"], "unknown command 'frobnicate'"),
            (["--bogus", "set", "1920x1080"], "unknown option '--bogus'"),
            (["set", "1920x1080", "-x"], "unknown option '-x'"),
            (["set"], "'set' needs a resolution, for example 'dornvex-cli set 1920x1080'"),
            (["set", "1920x1080", "1280x720"], "unexpected argument '1280x720' after 'set'"),
            (["list", "extra"], "unexpected argument 'extra' after 'list'"),
            (["restore", "now"], "unexpected argument 'now' after 'restore'"),
            (["set", "1920x1080", "--json"], "--json goes with 'status' only"),
            (["restore", "--json"], "--json goes with 'status' only"),
            (["status", "--force"], "--force goes with 'restore' only"),
            (["set", "1920x1080", "-C"], "option '-C' needs a folder"),
            (["set", "1920x1080", "--directory"], "option '--directory' needs a folder"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.lay_out({"kvz.exe": AT_1280x720, "kvz.bak": ORIGINAL})
                self.assert_run(args, 2, "", f"dornvex-cli: {message}\n{USAGE}")
                self.assert_folder({"kvz.exe": AT_1280x720, "kvz.bak": ORIGINAL})

    def test_help_and_version_win_and_change_nothing(self):
        for args in [["--help"], ["-h"], ["set", "1920x1080", "--help"], ["--help", "--bogus"]]:
            with self.subTest(args=args):
                self.lay_out({"kvz.exe": ORIGINAL})
                result = self.assert_run(args, 0, self.run_cli("--help").stdout, "")
                self.assertTrue(result.stdout.startswith("Usage: dornvex-cli [-C DIR] COMMAND\n"))
                exit_codes = result.stdout.split("Exit status:\n")[1]
                self.assertEqual([line.split()[0] for line in exit_codes.splitlines()
                                  if line.startswith("  ") and line.split()[0].isdigit()],
                                 ["0", "1", "2", "3", "4"])
                self.assert_folder({"kvz.exe": ORIGINAL})
        self.assert_run(["--version"], 0, "dornvex-cli 1.0\n", "")
        self.assert_run(["restore", "--version"], 0, "dornvex-cli 1.0\n", "")
        self.assert_folder({"kvz.exe": ORIGINAL})

    def test_working_folder(self):
        parent, game = os.path.split(self.folder)
        elsewhere = tempfile.mkdtemp(prefix="dornvex-cli-elsewhere-")
        self.addCleanup(os.rmdir, elsewhere)
        for options in [["-C", self.folder], [f"-C{self.folder}"], [f"--directory={self.folder}"],
                        ["--directory", self.folder], ["-C", parent, "-C", game],
                        ["-C", "/", "-C", self.folder.lstrip("/")]]:
            with self.subTest(options=options):
                self.lay_out({"kvz.exe": ORIGINAL})
                self.assert_run([*options, "set", "1920x1080"], 0,
                                "Resolution Set To: 1920x1080\n", "", cwd=elsewhere)
                self.assert_folder({"kvz.exe": AT_1920x1080, "kvz.bak": ORIGINAL})
                self.assertEqual(os.listdir(elsewhere), [])
        # Options may also follow the command.
        self.assert_run(["status", "--json", "-C", self.folder], 0,
                        json.dumps(expected_status(self.folder), separators=(",", ":")) + "\n",
                        "", cwd=elsewhere)

        missing = os.path.join(self.folder, "no such folder")
        self.assert_run(["-C", missing, "set", "1920x1080"], 1, "",
                        f"dornvex-cli: Could not change to folder '{missing}': "
                        "No such file or directory.\n", cwd=elsewhere)
        # A bad resolution is still the first thing reported.
        self.assert_run(["-C", missing, "set", "1920"], 2, "",
                        "dornvex-cli: unknown resolution '1920'; 'dornvex-cli list' shows the "
                        "ones it can set\n", cwd=elsewhere)
        self.assert_folder({"kvz.exe": AT_1920x1080, "kvz.bak": ORIGINAL})

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_output_that_cannot_be_written_is_a_failure(self):
        self.lay_out({})
        with open("/dev/full", "w") as full:
            result = self.run_cli("list", stdout=full)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "dornvex-cli: Could not write the output.\n"))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
