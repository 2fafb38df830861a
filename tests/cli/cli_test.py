"""The real dornvex-cli, run as a user would, on real files in temporary game folders.

    python3 cli_test.py PATH/TO/dornvex-cli [unittest arguments, e.g. SetTest]

Each case lays out a folder, runs one command and then checks the exit status, both output
streams and every file left in the folder, byte for byte (stray temporary files included).
"""
import json
import os
import re
import select
import shlex
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from launcher import LAUNCHER, run_cli  # noqa: E402
from machine import need  # noqa: E402
from cli_text import USAGE  # noqa: E402
from game import HEIGHT_OFFSET as HEIGHT_AT, SITE, SITE_END, WIDTH_OFFSET as WIDTH_AT  # noqa: E402
import machine  # noqa: E402

PROGRAM = ""
# The program asks the X server over its socket itself (the portable build's way).
XPROTO = os.environ.get("DORNVEX_CLI_DISPLAY") == "xproto"
SITE_BYTES = set(SITE)
CAPTIONS = ["960x600", "1280x720", "1280x800", "1360x768", "1440x900", "1680x1050", "1920x480",
            "1920x1080", "1920x1200", "2400x600", "2560x1600", "3072x768", "3840x1024"]
DIR = "folder"  # a folder in place of a file
# How the read-only refusals say to make kvz.exe writable, in the platform's words.
MAKE_WRITABLE = ("clear Read-only in its Properties, or run 'attrib -r kvz.exe'" if LAUNCHER
                 else "for example 'chmod u+w kvz.exe'")
# The program's environment: no display unless a case brings its own, and a UTF-8 locale
# whatever the caller's (Wine converts file names through it).
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "LANG", "LANGUAGE")}
ENV["LC_ALL"] = "C.UTF-8"


def shown(folder):
    """A folder's name as the program prints it: Windows spells it with a drive letter."""
    folder = os.path.realpath(folder)
    return "Z:" + folder.replace("/", "\\") if LAUNCHER else folder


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

    def run_cli(self, *args, cwd=None, stdout=subprocess.PIPE, env=None, text=True):
        return run_cli([PROGRAM, *args], cwd=cwd or self.folder, stdout=stdout,
                       stderr=subprocess.PIPE, encoding="utf-8" if text else None, timeout=60,
                       env=env or ENV)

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


def not_a_resolution(text):
    return (f"dornvex-cli: '{text}' is not a resolution: give it as WIDTHxHEIGHT, each from 1 to "
            "65535, for example 'dornvex-cli set 2560x1440' ('dornvex-cli list' prints the "
            "window's choices)\n")


class SetTest(GameFolderTest):
    def test_cases(self):
        folder = shown(self.folder)
        not_found = (f"dornvex-cli: no kvz.exe in {folder}: run it in the game's folder, or use "
                     "-C DIR (dornvex-cli find lists the game folders it knows)\n")
        read_only = (f"dornvex-cli: kvz.exe in {folder} is read-only: make it writable "
                     f"({MAKE_WRITABLE}) to patch it; nothing changed\n")
        too_small = (f"dornvex-cli: kvz.exe in {folder} has 5642901 bytes, too few to hold a "
                     "resolution (5642902 or more), so it is not the game's; nothing was changed\n")
        old_backup = ORIGINAL[:100]
        cases = [
            # name, files before, caption, exit status, stdout, stderr, files after
            ("good target", {"kvz.exe": ORIGINAL}, "2560x1600", 0,
             "Resolution Set To: 2560x1600\n", "",
             {"kvz.exe": patched(ORIGINAL, 2560, 1600), "kvz.bak": ORIGINAL}),
            ("earlier backup replaced", {"kvz.exe": AT_1280x720, "kvz.bak": old_backup},
             "1920x1080", 0, "Resolution Set To: 1920x1080\n", "",
             {"kvz.exe": AT_1920x1080, "kvz.bak": AT_1280x720}),
            ("target missing", {}, "1920x1080", 3, "", not_found, {}),
            ("folder named kvz.exe", {"kvz.exe": DIR}, "1920x1080", 3, "", not_found,
             {"kvz.exe": DIR}),
            ("read-only target", {"kvz.exe": ReadOnly(ORIGINAL)}, "1920x1080", 4, "",
             read_only, {"kvz.exe": ReadOnly(ORIGINAL)}),
            ("target one byte short", {"kvz.exe": SHORT}, "1920x1080", 4, "", too_small,
             {"kvz.exe": SHORT}),
            ("unlisted, target missing", {}, "2560x1440", 3, "", not_found, {}),
            ("unlisted, target one byte short", {"kvz.exe": SHORT}, "2560x1440", 4, "",
             too_small, {"kvz.exe": SHORT}),
            ("read-only backup kept", {"kvz.exe": ORIGINAL, "kvz.bak": ReadOnly(old_backup)},
             "1920x1080", 1, "",
             "dornvex-cli: Could not write the backup kvz.bak: File access denied.\n",
             {"kvz.exe": ORIGINAL, "kvz.bak": ReadOnly(old_backup)}),
        ]
        # Any pair of values in the caption's form is written, and said to be none of the
        # window's choices.
        for caption in ["2560x1440", "1024x768", "1920x1079", "1x1", "65535x65535", "9x65535"]:
            width, height = map(int, caption.split("x"))
            cases.append((f"unlisted {caption}", {"kvz.exe": ORIGINAL}, caption, 0,
                          f"Resolution Set To: {caption} (not one of the window's choices)\n", "",
                          {"kvz.exe": patched(ORIGINAL, width, height), "kvz.bak": ORIGINAL}))
        # Anything else is turned away before any file is looked at: the same answer whatever
        # the folder holds, and nothing changes.
        for caption in ["1920X1080", " 1920x1080", "1920x1080 ", "1920 x 1080", "", "0x0",
                        "0x600", "600x0", "65536x600", "600x65536", "99999x1", "01920x1080",
                        "1920x01080", "+1920x1080", "1920x+1080", "1x-600", "1920x1080x1",
                        "x1080", "1920x", "1920", "1920\u00d71080", "\uff11920x1080", "0x1p4x5",
                        "1920x1080\t", "Native", "native "]:
            for files in [{"kvz.exe": ORIGINAL}, {}, {"kvz.exe": ReadOnly(ORIGINAL)}]:
                cases.append((f"not a resolution {caption!r} with {sorted(files)}", files,
                              caption, 2, "", not_a_resolution(caption), files))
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

    def test_the_resolution_already_set_writes_nothing_and_keeps_the_backup(self):
        # Run before every start of the game, a second copy would make the backup the patched
        # file: restore would then give nothing back.
        self.lay_out({"kvz.exe": ORIGINAL})
        for _ in range(2):
            self.run_cli("set", "1920x1080")
        self.assert_folder({"kvz.exe": AT_1920x1080, "kvz.bak": ORIGINAL})
        self.assert_run(["restore"], 0,
                        "Restored kvz.exe from kvz.bak: resolution 4660x22136, not in the list\n",
                        "")
        unlisted = patched(ORIGINAL, 2560, 1440)
        cases = [
            # files, caption, the confirmation's note before "already so"
            ({"kvz.exe": AT_1920x1080, "kvz.bak": ORIGINAL}, "1920x1080", ""),
            ({"kvz.exe": unlisted, "kvz.bak": ORIGINAL}, "2560x1440",
             "not one of the window's choices, "),
            ({"kvz.exe": AT_1920x1080}, "1920x1080", ""),  # no backup: none is made
        ]
        for files, caption, note in cases:
            with self.subTest(caption=caption, files=sorted(files)):
                self.lay_out(files)
                for name in files:
                    os.utime(os.path.join(self.folder, name), (1_000_000_000, 1_000_000_000))
                self.assert_run(["set", caption], 0, f"Resolution Set To: {caption} ({note}"
                                "already so: nothing was written)\n", "")
                self.assert_folder(files)
                for name in files:
                    self.assertEqual(os.stat(os.path.join(self.folder, name)).st_mtime,
                                     1_000_000_000, f"{name} written")


def expected_status(folder):
    """status --json worked out independently from the files themselves."""
    def describe(name):
        path = os.path.join(folder, name)
        exists, is_file = os.path.lexists(path), os.path.isfile(path)
        entry = {"name": name, "exists": exists, "isFile": is_file, "size": None,
                 "readOnly": None, "writable": None, "tooShort": None, "refused": None,
                 "width": None, "height": None, "caption": None}
        if not is_file:
            return entry, None
        with open(path, "rb") as f:
            data = f.read()
        read_only = os.stat(path).st_mode & 0o222 == 0
        writable = (not read_only and os.access(path, os.W_OK, effective_ids=True)
                    and os.access(folder, os.W_OK | os.X_OK, effective_ids=True))
        entry.update(size=len(data), readOnly=read_only, writable=writable,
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
    return {"version": 1, "folder": shown(folder), "target": target, "backup": backup,
            "backupMatchesTarget": matches, "native": None, "targetHoldsNative": None}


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
        folder = shown(self.folder)
        hint = "; nothing changed ('dornvex-cli restore --force' puts it back anyway)\n"
        no_backup = f"dornvex-cli: no kvz.bak in {folder}: nothing to restore\n"
        read_only = (f"dornvex-cli: kvz.exe in {folder} is read-only: make it writable "
                     f"({MAKE_WRITABLE}) to restore it; nothing changed\n")
        missing = (f"dornvex-cli: no kvz.exe in {folder}, so kvz.bak cannot be checked against "
                   "it" + hint)
        not_ours = f"dornvex-cli: kvz.bak in {folder} is not a backup of this kvz.exe: "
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
            ("target is a folder, forced", {"kvz.exe": DIR, "kvz.bak": ORIGINAL}, ["--force"], 4,
             "", f"dornvex-cli: Could not restore kvz.exe from kvz.bak: kvz.exe in {folder} is "
             "not a file (a folder, device, FIFO or socket has the name), so Dornvex does not "
             "replace it; nothing was changed.\n",
             {"kvz.exe": DIR, "kvz.bak": ORIGINAL}),
            ("short backup, forced", {"kvz.exe": AT_1920x1080, "kvz.bak": SHORT}, ["--force"], 0,
             "Restored kvz.exe from kvz.bak\n", "", {"kvz.exe": SHORT, "kvz.bak": SHORT}),
        ]
        for name, before, options, code, out, err, after in cases:
            with self.subTest(name):
                self.lay_out(before)
                self.assert_run(["restore", *options], code, out, err)
                self.assert_folder(after)


class JsonNameTest(GameFolderTest):
    # Quotes, backslashes and control characters need escapes; bytes that are not UTF-8 (a lone
    # byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF) come back as \udcXX.
    NAMES = [b'a"b\\c', b"tab\there", b"line\nbreak", b"\x01\x1f\x7f", b"\\udcff",
             "caf\u00e9 \u041a\u0432 \u6e38\u620f \U0001f3ae".encode(), b"\xff\xfe", b"cut \xc3",
             b"overlong \xc0\xaf", b"surrogate \xed\xa0\x80", b"past \xf4\x90\x80\x80"]

    def test_folder_names_survive(self):
        for name in self.NAMES:
            with self.subTest(name=name):
                game = os.path.join(os.fsencode(self.folder), name)
                os.mkdir(game)
                with open(os.path.join(game, b"kvz.exe"), "wb") as f:
                    f.write(AT_1920x1080)
                result = self.run_cli("status", "--json", cwd=game, text=False)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                status = json.loads(result.stdout.decode("utf-8"))
                self.assertEqual(status["folder"].encode("utf-8", "surrogateescape"),
                                 os.path.realpath(game))
                self.assertEqual(status["target"]["caption"], "1920x1080")


class NativeTest(GameFolderTest):
    """set native and status under a private X server of a size the table does not hold."""
    WIDTH, HEIGHT = 1600, 900

    def start_display(self, *options):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                 f"{self.WIDTH}x{self.HEIGHT}x24",
                                 *(options or ["-nolisten", "tcp"])],
                                pass_fds=[write], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        os.close(write)
        self.addCleanup(xvfb.wait)
        self.addCleanup(xvfb.kill)
        with os.fdopen(read) as numbers:
            ready, _, _ = select.select([numbers], [], [], 60)
            self.assertTrue(ready, "Xvfb did not start")
            return ":" + numbers.readline().strip()

    def test_set_and_status_at_the_displays_size(self):
        display = self.start_display()
        env = dict(ENV, DISPLAY=display)
        caption = f"{self.WIDTH}x{self.HEIGHT}"
        steps = [("the screen's size", None),  # then through the primary output's mode
                 ("the primary output's", ["xrandr", "--output", "screen", "--primary"])]
        for name, command in steps:
            with self.subTest(name):
                if command:
                    machine.need("xrandr (Debian package x11-xserver-utils)",
                                 shutil.which("xrandr") is not None)
                    subprocess.run(command, env=env, check=True, timeout=60)
                self.lay_out({"kvz.exe": ORIGINAL})
                result = self.run_cli("set", "native", env=env)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, f"Resolution Set To: {caption} (the display's resolution, "
                                  "not one of the window's choices)\n", ""))
                self.assert_folder({"kvz.exe": patched(ORIGINAL, self.WIDTH, self.HEIGHT),
                                    "kvz.bak": ORIGINAL})
                expected = dict(expected_status(self.folder),
                                native={"width": self.WIDTH, "height": self.HEIGHT},
                                targetHoldsNative=True)
                result = self.run_cli("status", "--json", env=env)
                self.assertEqual(json.loads(result.stdout), expected)
                result = self.run_cli("status", env=env)
                self.assertIn(f"kvz.exe holds the display's resolution ({caption}): yes\n",
                              result.stdout)
                self.run_cli("restore", env=env)
                self.assertIn(f"kvz.exe holds the display's resolution ({caption}): no\n",
                              self.run_cli("status", env=env).stdout)

    def test_without_a_display_nothing_is_touched(self):
        hint = "; give it as WIDTHxHEIGHT, for example 'dornvex-cli set 1920x1080'\n"
        cases = [({}, "no X display (DISPLAY is not set)"),
                 ({"DISPLAY": ":65000"}, "the X display ':65000' cannot be opened")]
        if XPROTO:  # the program itself finds out why, and says it
            cases = [cases[0],
                     ({"DISPLAY": ":65000"}, "the X display ':65000' cannot be opened: no X "
                      "server listens at /tmp/.X11-unix/X65000"),
                     ({"DISPLAY": "nonsense"}, "the X display 'nonsense' cannot be opened: "
                      "DISPLAY is not of the form [HOST]:NUMBER[.SCREEN]"),
                     ({"DISPLAY": "far.example:0"}, "the X display 'far.example:0' cannot be "
                      "opened: this dornvex-cli asks displays on this computer only, or at a "
                      "numeric address (not 'far.example')")]
        for extra, why in cases:
            with self.subTest(why):
                self.lay_out({"kvz.exe": ORIGINAL})
                result = self.run_cli("set", "native", env=dict(ENV, **extra))
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, "", f"dornvex-cli: cannot set the display's resolution: "
                                  f"{why}{hint}"))
                self.assert_folder({"kvz.exe": ORIGINAL})
                # status says nothing of a display it cannot ask.
                self.assertEqual(json.loads(self.run_cli("status", "--json").stdout)["native"],
                                 None)

    def test_runs_where_no_x_library_is_installed(self):
        """The program needs no X library to start; native says the library is missing."""
        needed = subprocess.run(["readelf", "-d", PROGRAM], capture_output=True, text=True,
                                check=True).stdout
        self.assertNotIn("libX", needed)
        # The loader looks in LD_LIBRARY_PATH before the system's folders, so there the X
        # libraries are empty files, as where a package's files were emptied or never unpacked:
        # the same failure to load them as where none is installed, with no rights needed to
        # hide the system's own (a mount namespace is refused in a chroot or a container).
        hidden = tempfile.mkdtemp(prefix="dornvex-no-x-")
        self.addCleanup(shutil.rmtree, hidden)
        for name in ("libX11.so.6", "libXrandr.so.2"):
            open(os.path.join(hidden, name), "wb").close()
        self.lay_out({"kvz.exe": ORIGINAL})
        # Without the libraries, the portable build's program still asks the server itself.
        display = self.start_display() if XPROTO else ":0"
        native = (0, f"Resolution Set To: {self.WIDTH}x{self.HEIGHT} (the display's resolution, "
                  "not one of the window's choices)\n", "") if XPROTO else (
            2, "", "dornvex-cli: cannot set the display's resolution: the X library libX11.so.6 "
            "is not installed, so the display at ':0' cannot be asked; give it as WIDTHxHEIGHT, "
            "for example 'dornvex-cli set 1920x1080'\n")
        for args, code, out, err in [
                (["list"], 0, "".join(c + "\n" for c in CAPTIONS), ""),
                (["set", "native"], *native),
                (["set", "2560x1440"], 0,
                 "Resolution Set To: 2560x1440 (not one of the window's choices)\n", "")]:
            with self.subTest(args=args):
                result = subprocess.run([PROGRAM, *args], cwd=self.folder,
                                        env=dict(ENV, DISPLAY=display, LD_LIBRARY_PATH=hidden),
                                        capture_output=True, encoding="utf-8", timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (code, out, err))
        backup = patched(ORIGINAL, self.WIDTH, self.HEIGHT) if XPROTO else ORIGINAL
        self.assert_folder({"kvz.exe": patched(ORIGINAL, 2560, 1440), "kvz.bak": backup})

    @unittest.skipUnless(XPROTO, "the X protocol spoken by the program itself")
    def test_the_cookie_of_the_users_xauthority(self):
        """A server that wants a cookie: the one in XAUTHORITY (or ~/.Xauthority) is sent, over
        the local socket and over TCP to this machine (as an SSH session forwards X)."""
        cookie = os.urandom(16)

        def authority(data, family=0xFFFF, address=b"", number=b""):
            name = b"MIT-MAGIC-COOKIE-1"
            path = os.path.join(tempfile.mkdtemp(prefix="dornvex-xauth-"), ".Xauthority")
            self.addCleanup(shutil.rmtree, os.path.dirname(path))
            with open(path, "wb") as f:
                # An entry of another display first, which must be passed over.
                for fields in [(b"elsewhere", b"7", name, os.urandom(16)),
                               (address, number, name, data)]:
                    f.write(family.to_bytes(2, "big") + b"".join(
                        len(x).to_bytes(2, "big") + x for x in fields))
            return path

        display = self.start_display("-auth", authority(cookie), "-listen", "tcp")
        number = display[1:]
        host = socket.gethostname().encode()
        expected = (0, f"Resolution Set To: {self.WIDTH}x{self.HEIGHT} (the display's resolution, "
                    "not one of the window's choices)\n", "")
        refused = "dornvex-cli: cannot set the display's resolution: the X display '{}' cannot " \
                  "be opened: the X server refused the connection ("
        for name, shown_display, env in [
                ("XAUTHORITY, any display", display, {"XAUTHORITY": authority(cookie)}),
                ("this host and display", display,
                 {"XAUTHORITY": authority(cookie, 256, host, number.encode())}),
                ("~/.Xauthority", display, {"HOME": os.path.dirname(authority(cookie))}),
                ("TCP to this machine", f"127.0.0.1:{number}", {"XAUTHORITY": authority(cookie)}),
                ("a wrong cookie", display, {"XAUTHORITY": authority(os.urandom(16))}),
                ("no cookie", display, {"XAUTHORITY": "/nonexistent"}),
                ("a device for a file", display, {"XAUTHORITY": "/dev/zero"})]:
            with self.subTest(name):
                self.lay_out({"kvz.exe": ORIGINAL})
                result = self.run_cli("set", "native",
                                      env=dict(ENV, DISPLAY=shown_display, **env))
                if name in ("a wrong cookie", "no cookie", "a device for a file"):
                    self.assertEqual((result.returncode, result.stdout), (2, ""))
                    self.assertTrue(result.stderr.startswith(refused.format(shown_display)),
                                    result.stderr)
                    self.assert_folder({"kvz.exe": ORIGINAL})
                else:
                    self.assertEqual((result.returncode, result.stdout, result.stderr), expected)


class FolderNameTest(GameFolderTest):
    """Names outside any one code page travel whole: in from -C, out in every message."""
    NAMES = ["Gr\u00f6\u00dfe \u0421\u043f\u0435\u043b\u044c", "\u6e38\u620f \u30b2\u30fc\u30e0"]

    def test_names_in_arguments_and_messages(self):
        if LAUNCHER:  # Wine spells Unix names through the locale
            machine.need(machine.UTF8_LOCALE, machine.has_utf8_locale())
        for name in self.NAMES:
            with self.subTest(name):
                game = os.path.join(self.folder, name)
                self.lay_out({name: DIR})
                self.assert_run(["-C", game, "set", "1920x1080"], 3, "",
                                f"dornvex-cli: no kvz.exe in {shown(game)}: run it in the game's "
                                "folder, or use -C DIR (dornvex-cli find lists the game folders "
                                "it knows)\n")
                with open(os.path.join(game, "kvz.exe"), "wb") as f:
                    f.write(ORIGINAL)
                self.assert_run(["-C", game, "set", "1920x1080"], 0,
                                "Resolution Set To: 1920x1080\n", "")
                result = self.run_cli("-C", game, "status")
                self.assertEqual(result.stdout.splitlines()[0], f"Folder:  {shown(game)}")
                result = self.run_cli(f"--directory={game}", "status", "--json")
                self.assertEqual(json.loads(result.stdout)["folder"], shown(game))
                self.assertEqual(json.loads(result.stdout)["target"]["caption"], "1920x1080")
                self.assert_folder({name: DIR})
                with open(os.path.join(game, "kvz.exe"), "rb") as f:
                    self.assertEqual(f.read(), AT_1920x1080)
                missing = os.path.join(game, name)
                result = self.run_cli("-C", missing, "list")
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(
                    f"dornvex-cli: Could not change to folder '{missing}': "), result.stderr)


@unittest.skipUnless(LAUNCHER, "dornvex-cli.exe under Wine only")
class WineNativeTest(GameFolderTest):
    def test_set_native_is_the_sessions_screen(self):
        screen = subprocess.run([*LAUNCHER, "--exec", "xdpyinfo"], capture_output=True,
                                text=True, check=True, timeout=60).stdout
        width, height = map(int, screen.split("dimensions:")[1].split()[0].split("x"))
        caption = f"{width}x{height}"
        note = "the display's resolution" + ("" if caption in CAPTIONS else
                                             ", not one of the window's choices")
        self.lay_out({"kvz.exe": ORIGINAL})
        self.assert_run(["set", "native"], 0, f"Resolution Set To: {caption} ({note})\n", "")
        self.assert_folder({"kvz.exe": patched(ORIGINAL, width, height), "kvz.bak": ORIGINAL})
        status = json.loads(self.run_cli("status", "--json").stdout)
        self.assertEqual((status["native"], status["targetHoldsNative"]),
                         ({"width": width, "height": height}, True))


# What a POSIX shell or a Linux system takes, and cmd.exe and PowerShell do not: command
# substitution, a home folder as ~, pipes into Unix tools, manual pages, file modes, forward-slash
# paths, a variable set for one command, X displays and Linux's ways of installing Steam.
SHELL_SYNTAX = re.compile(r"\$\(|`|~|\| *(head|jq|grep|sed)\b|\bman\b|\bchmod\b|\bjq\b|"
                          r"(^|[\s\"'(])/[\w.-]+/|^\s*[A-Z_]+=\S+ |\bDISPLAY\b|\bX display\b|"
                          r"Flatpak|\bsnap\b|Wine", re.M)
HELP_TOPICS = ["list", "set", "status", "restore", "find", "help"]


@unittest.skipUnless(LAUNCHER, "dornvex-cli.exe under Wine only")
class WindowsWordsTest(GameFolderTest):
    """dornvex-cli.exe speaks cmd.exe's and PowerShell's words, and its examples run there."""

    def windows(self, path):
        return shown(path)

    def run_batch(self, lines, env=None):
        """Runs lines as a batch file in cmd.exe, in the game folder, with dornvex-cli on PATH,
        as a player's script would."""
        program = self.windows(os.path.dirname(os.path.realpath(PROGRAM)))
        batch = os.path.join(tempfile.mkdtemp(prefix="dornvex-batch-"), "run.cmd")
        self.addCleanup(shutil.rmtree, os.path.dirname(batch))
        with open(batch, "w", newline="\r\n") as f:
            f.write("@echo off\n")
            f.write(f'set "PATH={program};%PATH%"\n')
            f.write(f'cd /d "{self.windows(self.folder)}"\n')
            for line in lines:
                f.write(line + "\n")
        return run_cli(["cmd", "/c", self.windows(batch)], cwd=self.folder, capture_output=True,
                       encoding="utf-8", timeout=120, env=env or ENV)

    def test_help_holds_no_shell_syntax(self):
        texts = {"--help": self.run_cli("--help").stdout}
        for topic in HELP_TOPICS:
            texts[f"help {topic}"] = self.run_cli("help", topic).stdout
        self.lay_out({"kvz.exe": ReadOnly(ORIGINAL)})
        texts["set, read-only"] = self.run_cli("set", "1920x1080").stderr
        empty = tempfile.mkdtemp(prefix="dornvex-cli-home-")
        self.addCleanup(os.rmdir, empty)
        texts["find, nothing"] = self.run_cli("find", env={**ENV, "HOME": empty,
                                                           "DORNVEX_GAME_DIRS": ""}).stderr
        for name, text in texts.items():
            with self.subTest(name):
                self.assertTrue(text, name)
                self.assertIsNone(SHELL_SYNTAX.search(text), text)
        self.assertNotIn("'man dornvex-cli'", texts["--help"])
        self.assertIn("attrib -r kvz.exe", texts["set, read-only"])
        self.assertIn("Properties", texts["set, read-only"])

    def test_slash_question_mark_is_help(self):
        for args, topic in [(["/?"], []), (["set", "/?"], ["help", "set"]),
                            (["/?", "status"], ["help", "status"]), (["-C", "x", "/?"], [])]:
            with self.subTest(args=args):
                self.assert_run(args, 0, self.run_cli(*(topic or ["--help"])).stdout, "")

    def test_examples_run_in_cmd(self):
        folder = self.windows(self.folder)
        # A folder of games for find, holding one.
        games = tempfile.mkdtemp(prefix="dornvex-cli-games-")
        self.addCleanup(shutil.rmtree, games)
        os.mkdir(os.path.join(games, "KVZ"))
        with open(os.path.join(games, "KVZ", "kvz.exe"), "wb") as f:
            f.write(ORIGINAL)
        found = self.windows(os.path.join(games, "KVZ"))
        # The examples as the help prints them, the example folder made this one.
        for_each = next(line.strip() for line in self.run_cli("--help").stdout.splitlines()
                        if "for /f" in line)
        game_dirs = next(line.strip() for line in self.run_cli("help", "find").stdout.splitlines()
                         if line.startswith("  set "))
        game_dirs = re.sub(r'DORNVEX_GAME_DIRS=[^"]*',
                           lambda _: f"DORNVEX_GAME_DIRS={self.windows(games)}", game_dirs)
        env = {k: v for k, v in ENV.items() if k != "DORNVEX_GAME_DIRS"}
        cases = [
            # name, batch lines, environment, a line its output holds
            ("the folder as completion leaves it, with a trailing backslash",
             [f'dornvex-cli -C "{folder}\\" status'], env, f"Folder:  {folder}\n"),
            ("set there", [f'dornvex-cli -C "{folder}\\" set 1920x1080'], env,
             "Resolution Set To: 1920x1080\n"),
            ("for /f over find's lines", [for_each.replace("%d", "%%d")],
             {**env, "DORNVEX_GAME_DIRS": self.windows(games)}, f"Folder:  {found}\n"),
            ("cmd's set for find", [game_dirs], env, found + "\n"),
        ]
        for name, lines, environment, line in cases:
            with self.subTest(name):
                self.lay_out({"kvz.exe": ORIGINAL})
                result = self.run_batch(lines, env=environment)
                self.assertEqual((result.returncode, result.stderr), (0, ""), result.stdout)
                self.assertIn(line, result.stdout)

    def test_the_read_only_hint_works(self):
        self.lay_out({"kvz.exe": ReadOnly(ORIGINAL)})
        result = self.run_cli("set", "1920x1080")
        self.assertEqual(result.returncode, 4)
        hint = re.search(r"run '(attrib -r kvz\.exe)'", result.stderr).group(1)
        self.assertEqual(self.run_batch([hint, "dornvex-cli set 1920x1080"]).stdout,
                         "Resolution Set To: 1920x1080\n")
        self.assert_folder({"kvz.exe": AT_1920x1080, "kvz.bak": ORIGINAL})

    def test_a_file_another_program_holds_is_named(self):
        holder = os.environ["DORNVEX_FILE_HOLDER"]
        folder = shown(self.folder)
        held = (" in {} is open in another program, which does not let Dornvex change it (the "
                "game itself, perhaps): close that program and try again.\n")
        cases = [
            # file held, arguments, files before, exit status, stderr, files after
            ("kvz.exe", ["set", "1920x1080"], {"kvz.exe": ORIGINAL}, 1,
             "dornvex-cli: kvz.exe" + held.format(folder), {"kvz.exe": ORIGINAL}),
            ("kvz.exe", ["restore"], {"kvz.exe": AT_1280x720, "kvz.bak": ORIGINAL}, 1,
             "dornvex-cli: kvz.exe" + held.format(folder),
             {"kvz.exe": AT_1280x720, "kvz.bak": ORIGINAL}),
            ("kvz.bak", ["set", "1920x1080"], {"kvz.exe": AT_1280x720, "kvz.bak": ORIGINAL}, 1,
             "dornvex-cli: kvz.bak" + held.format(folder),
             {"kvz.exe": AT_1280x720, "kvz.bak": ORIGINAL}),
        ]
        for name, args, before, code, err, after in cases:
            with self.subTest(held=name, args=args):
                self.lay_out(before)
                with subprocess.Popen([*LAUNCHER, holder, name], cwd=self.folder, env=ENV,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True) as holding:
                    try:
                        self.assertEqual(holding.stdout.readline(), "held\n")
                        self.assert_run(args, code, "", err)
                    finally:
                        holding.stdin.close()
                        holding.wait(timeout=60)
                self.assert_folder(after)
                # With the file let go, the same command goes through.
                self.assertEqual(self.run_cli(*args).returncode, 0)

    def test_double_clicked_it_waits_for_a_key(self):
        """Explorer starts a console program on a console of its own, as 'start' does; without
        the wait, its window would close before its words could be read."""
        def windows():
            found = subprocess.run([*LAUNCHER, "--exec", "xdotool", "search", "--name",
                                    "dornvex-cli"], capture_output=True, text=True, timeout=60)
            return found.stdout.split()

        with subprocess.Popen([*LAUNCHER, "start", "/wait", shown(PROGRAM)], cwd=self.folder,
                              env=ENV, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) as started:
            try:
                with self.assertRaises(subprocess.TimeoutExpired):
                    started.wait(timeout=5)
                window = windows()
                self.assertEqual(len(window), 1, window)
                # Sent to its window alone: other tests may have windows on the same display.
                subprocess.run([*LAUNCHER, "--exec", "xdotool", "key", "--window", window[0],
                                "space"], timeout=60)
                self.assertEqual(started.wait(timeout=30), 2)  # no command given
            finally:
                if started.poll() is None:
                    started.kill()
        self.assertEqual(windows(), [])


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
            (["set", "1920x1080", "--json"], "--json goes with 'status' and 'find' only"),
            (["restore", "--json"], "--json goes with 'status' and 'find' only"),
            (["status", "--force"], "--force goes with 'restore' only"),
            (["set", "1920x1080", "-C"], "option '-C' needs a folder"),
            (["set", "1920x1080", "--directory"], "option '--directory' needs a folder"),
            (["--directory=", "set", "1920x1080"], "option '--directory' needs a folder"),
            (["--directory", "", "status"], "option '--directory' needs a folder"),
            (["-C", "", "list"], "option '-C' needs a folder"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.lay_out({"kvz.exe": AT_1280x720, "kvz.bak": ORIGINAL})
                self.assert_run(args, 2, "", f"dornvex-cli: {message}\n{USAGE}")
                self.assert_folder({"kvz.exe": AT_1280x720, "kvz.bak": ORIGINAL})

    def test_help_and_version_win_and_change_nothing(self):
        for args in [["--help"], ["-h"], ["help"], ["--help", "--bogus"], ["help", "help"],
                     ["-C", "no such folder", "help"]]:
            with self.subTest(args=args):
                self.lay_out({"kvz.exe": ORIGINAL})
                result = self.assert_run(args, 0, self.run_cli("--help").stdout, "")
                self.assertTrue(result.stdout.startswith("Usage: dornvex-cli [-C DIR] COMMAND\n"))
                self.assertEqual("'man dornvex-cli'" in result.stdout, not LAUNCHER)
                self.assertIn("\nExamples:\n  dornvex-cli set 1920x1080", result.stdout)
                self.assert_folder({"kvz.exe": ORIGINAL})
        self.assert_run(["--version"], 0, "dornvex-cli 1.0\n", "")
        self.assert_run(["restore", "--version"], 0, "dornvex-cli 1.0\n", "")
        self.assert_folder({"kvz.exe": ORIGINAL})

    def test_each_command_has_its_own_help_with_examples(self):
        for command, synopsis in [("list", "list"), ("set", "set RESOLUTION"),
                                  ("status", "status [--json]"), ("restore", "restore [--force]"),
                                  ("find", "find [--json] [--libraries]"),
                                  ("launch", "launch [RESOLUTION] [--] COMMAND [ARG...]")]:
            with self.subTest(command=command):
                self.lay_out({"kvz.exe": ORIGINAL})
                text = self.run_cli("help", command).stdout
                self.assertTrue(text.startswith(f"Usage: dornvex-cli [-C DIR] {synopsis}\n"),
                                text)
                examples = text.split("Example")[1].split("\n\n")[0].splitlines()[1:]
                self.assertTrue(1 <= len(examples) <= 2, examples)
                self.assertTrue(all(f" {command}" in line for line in examples), examples)
                self.assertIn("'man dornvex-cli'", text)
                self.assertNotIn("{", text)  # each of the platform's words filled in
                # --help after the command (or before it, or with its arguments) is the same.
                for args in [[command, "--help"], ["-h", command], ["-C", "x", command, "-h"],
                             [command, "1920x1080", "--help"]]:
                    self.assert_run(args, 0, text, "")
                self.assert_folder({"kvz.exe": ORIGINAL})
        self.assert_run(["help", "frobnicate"], 2, "",
                        f"dornvex-cli: unknown command 'frobnicate'\n{USAGE}")
        self.assert_run(["help", "set", "list"], 2, "",
                        f"dornvex-cli: unexpected argument 'list' after 'help set'\n{USAGE}")

    @unittest.skipIf(LAUNCHER, "the manual page is for Linux")
    def test_exit_statuses_are_the_same_in_help_manual_and_code(self):
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cli")
        with open(os.path.join(source, "ExitCodes.h")) as f:
            codes = [int(n) for n in re.findall(r"^  Exit\w+ = (\d+),", f.read(), re.M)]
        text = self.run_cli("--help").stdout.split("\nExit status:\n")[1].split("\n\n")[0]
        in_help = {int(n): " ".join(t.split())
                   for n, t in re.findall(r"^  (\d)  (.*(?:\n     .*)*)", text, re.M)}
        page = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", "-rLL=3000n",
                               os.path.join(source, "dornvex-cli.1")], capture_output=True,
                              text=True, check=True).stdout
        section = page.split("\nEXIT STATUS\n")[1].split("\nOUTPUT\n")[0]
        in_manual = {int(n): " ".join(t.split())
                     for n, t in re.findall(r"^ +(\d) +(.*)$", section, re.M)}
        self.assertEqual(sorted(in_help), codes)
        self.assertEqual(in_manual, in_help)

    @unittest.skipIf(LAUNCHER, "the manual pages are for Linux")
    def test_manual_pages_are_user_commands_and_name_each_other(self):
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        pages = {"dornvex-cli": "cli/dornvex-cli.1", "dornvex": "packaging/dornvex.1",
                 "dornvex-open": "packaging/dornvex-open.1"}
        for name, path in pages.items():
            with self.subTest(name):
                text = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", "-rLL=3000n",
                                       os.path.join(source, path)], capture_output=True,
                                      text=True, check=True).stdout
                # The header line: NAME(1) <title> NAME(1), the title section 1's own.
                self.assertRegex(text.lstrip().splitlines()[0],
                                 rf"^{name.upper()}\(1\) +User Commands +{name.upper()}\(1\)$")
                see_also = text.split("\nSEE ALSO\n")[1].split("\n\n")[0]
                for other in pages:
                    if other != name:
                        self.assertIn(f"{other}(1)", see_also)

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
        self.assert_run(["-C", missing, "set", "1920"], 2, "", not_a_resolution("1920"),
                        cwd=elsewhere)
        self.assert_folder({"kvz.exe": AT_1920x1080, "kvz.bak": ORIGINAL})

    def test_output_that_cannot_be_written_is_a_failure(self):
        machine.need(machine.DEV_FULL, machine.has_dev_full())
        self.lay_out({})
        with open("/dev/full", "w") as full:
            result = self.run_cli("list", stdout=full)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "dornvex-cli: Could not write the output.\n"))


class CompletionTest(unittest.TestCase):
    """The shell completions as installed, asked for what a press of Tab offers."""
    SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cli",
                          "completions")

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="dornvex-complete-")
        self.addCleanup(shutil.rmtree, self.top)
        for name in ["game dir", "games", "kvz.exe.d"]:
            os.mkdir(os.path.join(self.top, name))
        open(os.path.join(self.top, "gamefile"), "w").close()
        # The program by its name, as a player types it.
        self.bin = os.path.join(self.top, "bin")
        os.mkdir(self.bin)
        os.symlink(PROGRAM, os.path.join(self.bin, "dornvex-cli"))
        self.env = dict(ENV, PATH=self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"))

    def cases(self):
        """(words typed before the cursor, the word under it, what is offered)"""
        top = self.top + "/"
        commands = ["list", "set", "status", "restore", "find", "launch", "help"]
        return [
            ([], "", commands + ["-C", "--directory", "--help", "--version"]),
            ([], "s", ["set", "status"]),
            ([], "--v", ["--version"]),
            (["set"], "", CAPTIONS + ["native"]),
            (["set"], "19", ["1920x480", "1920x1080", "1920x1200"]),
            (["set"], "n", ["native"]),
            (["-C", top + "games", "set"], "25", ["2560x1600"]),
            (["set", "1920x1080"], "", ["--help"]),
            (["status"], "--", ["--json", "--help"]),
            (["find"], "--", ["--json", "--libraries", "--help"]),
            (["restore"], "--f", ["--force"]),
            (["help"], "re", ["restore"]),
            (["launch"], "19", ["1920x480", "1920x1080", "1920x1200"]),
            (["launch"], "n", ["native"]),
            (["launch", "native"], top + "game", [top + "game dir", top + "games", top + "gamefile"]),
            (["launch", "native", top + "gamefile"], top + "k", [top + "kvz.exe.d"]),
            (["-C"], top + "ga", [top + "game dir", top + "games"]),
            (["list", "-C"], top + "k", [top + "kvz.exe.d"]),
        ]

    def test_bash(self):
        script = os.path.join(self.SOURCE, "dornvex-cli.bash")
        for before, word, offered in self.cases():
            with self.subTest(typed=before + [word]):
                words = ["dornvex-cli", *before, word]
                program = ('source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))'
                           '; _dornvex_cli; printf "%s\\n" "${COMPREPLY[@]}"')
                result = subprocess.run(["bash", "-c", program, script, *words], env=self.env,
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual((result.stderr, sorted(result.stdout.splitlines())),
                                 ("", sorted(offered)))
        # bash splits --directory=DIR at the '=' before the function sees it.
        result = subprocess.run(
            ["bash", "-c", 'source "$0"; COMP_WORDS=(dornvex-cli --directory = "$1"); '
             'COMP_CWORD=3; _dornvex_cli; printf "%s\\n" "${COMPREPLY[@]}"', script,
             self.top + "/game"], env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(sorted(result.stdout.splitlines()),
                         [self.top + "/game dir", self.top + "/games"])

    def test_fish(self):
        need("fish", shutil.which("fish"))
        script = os.path.join(self.SOURCE, "dornvex-cli.fish")
        for before, word, offered in self.cases():
            with self.subTest(typed=before + [word]):
                line = " ".join(["dornvex-cli", *(shlex.quote(w) for w in before), word])
                result = subprocess.run(["fish", "--no-config", "-c",
                                         "source $argv[1]; complete -C $argv[2]", script, line],
                                        env=self.env, capture_output=True, text=True, timeout=60)
                found = {entry.split("\t")[0] for entry in result.stdout.splitlines()}
                # fish shows folders with their slash; it offers -C and --directory anywhere.
                found = {f.rstrip("/") if f.startswith(self.top) else f for f in found}
                # Options only once a '-' is typed, as fish offers them.
                offered = [o for o in offered if word or not o.startswith("-")]
                self.assertEqual(result.stderr, "")
                self.assertLessEqual(set(offered), found)
                self.assertLessEqual(found - set(offered), {"-C", "--directory"})


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
