"""The real Patch command (patch_once) in a real game folder, under what strace brings about on
demand: a SIGKILL at each system call from opening the game to the end, a failing flush of the
folder once the backup is in place, and a second instance started while the first is held up
between two of its bytes.

    python3 faults_test.py PATH/TO/patch_once

Prints what the kills left behind. Exits with 77 (skipped) where strace is missing or may not
trace.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from game import SITE, SITE_END, WIDTH_OFFSET  # noqa: E402

PROGRAM = ""
TARGET_SIZE = SITE_END + 64 * 1024
# The hidden name a backup has before it is complete.
HIDDEN = re.compile(r"^\.kvz\.bak\.[A-Za-z0-9]{6}$")
CALL = re.compile(r"^(?:\d+\s+)?(\w+)\(")
KILLED = -9


def patched(data, width, height, written=4):
    """data with the first `written` of the four patch bytes written, in the command's order."""
    values = [*width.to_bytes(2, "little"), *height.to_bytes(2, "little")]
    out = bytearray(data)
    for offset, value in list(zip(SITE, values))[:written]:
        out[offset] = value
    return bytes(out)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def traced_environment():
    # LeakSanitizer, in a sanitizer build, cannot work under a tracer and fails the program.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def strace(game, options, resolution="1920x1080", timeout=60):
    return subprocess.run(["strace", "-f", "-qq", *options, PROGRAM, resolution], cwd=game,
                          capture_output=True, text=True, timeout=timeout,
                          env=traced_environment())


def patch(game, resolution):
    return subprocess.run([PROGRAM, resolution], cwd=game, capture_output=True, text=True,
                          timeout=60)


class PatchCommandUnderFaults(unittest.TestCase):
    original = os.urandom(TARGET_SIZE)
    old_backup = os.urandom(TARGET_SIZE)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dornvex-faults-")
        self.runs = 0

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def new_game(self, with_backup):
        """A fresh game folder holding kvz.exe, and an older kvz.bak if asked."""
        self.runs += 1
        game = os.path.join(self.root, f"game{self.runs}")
        os.mkdir(game)
        write(os.path.join(game, "kvz.exe"), self.original)
        if with_backup:
            write(os.path.join(game, "kvz.bak"), self.old_backup)
        return game

    def calls(self, with_backup, options=()):
        """The command's system calls from its opening of the game to its exit, each as (name,
        its count among calls of that name, the traced line)."""
        game = self.new_game(with_backup)
        log = os.path.join(self.root, "trace")
        result = strace(game, ["-o", log, *options])
        self.assertEqual(result.returncode, 0, result.stderr)
        seen, calls = collections.Counter(), []
        with open(log) as lines:
            for line in lines:
                match = CALL.match(line)
                if not match:
                    continue
                seen[match[1]] += 1
                if calls or (match[1] == "openat" and '"kvz.exe", O_RDWR' in line):
                    calls.append((match[1], seen[match[1]], line.strip()))
        self.assertTrue(calls, "the command never opened kvz.exe")
        return calls

    def unnamed_copy_open(self, calls):
        """The count of the openat that makes the unnamed copy, or None when it is not used."""
        for name, count, line in calls:
            if name == "openat" and "O_TMPFILE" in line and re.search(r"\s=\s\d+$", line):
                return count
        return None

    def check_kills(self, what, with_backup, options=(), skip=()):
        """Kills the command at each of its system calls in turn, each time in a fresh folder;
        checks what is left, then that the next Patch leaves exactly the two files. Returns the
        calls whose kill left a hidden file."""
        calls = [c for c in self.calls(with_backup, options) if c[0] not in skip]
        left_hidden, errors = [], []
        for name, count, line in calls:
            game = self.new_game(with_backup)
            point = f"{what}: kill at {name} #{count} ({line[:70]})"
            result = strace(game, [*options, "-o", "/dev/null",
                                   "-e", f"inject={name}:signal=KILL:when={count}"])
            if result.returncode != KILLED:
                errors.append(f"{point}: not killed ({result.returncode})")
                continue
            entries = set(os.listdir(game))
            hidden = {e for e in entries if HIDDEN.match(e)}
            if hidden:
                left_hidden.append(f"{name} #{count}")
            names = entries - hidden
            exe = read(os.path.join(game, "kvz.exe"))
            backup = read(os.path.join(game, "kvz.bak")) if "kvz.bak" in names else None
            if names - {"kvz.exe", "kvz.bak"} or "kvz.exe" not in names:
                errors.append(f"{point}: left {sorted(entries)}")
            if backup not in ([self.old_backup] if with_backup else [None]) + [self.original]:
                errors.append(f"{point}: kvz.bak is neither the old backup nor the game")
            if exe not in [patched(self.original, 1920, 1080, n) for n in range(5)]:
                errors.append(f"{point}: kvz.exe holds bytes nobody wrote")
            if exe != self.original and backup != self.original:
                errors.append(f"{point}: kvz.exe written before its backup was in place")

            again = patch(game, "1280x720")
            if again.returncode != 0:
                errors.append(f"{point}: the next Patch failed: {again.stderr.strip()}")
            elif set(os.listdir(game)) != {"kvz.exe", "kvz.bak"}:
                errors.append(f"{point}: after the next Patch: {sorted(os.listdir(game))}")
            elif (read(os.path.join(game, "kvz.bak")), read(os.path.join(game, "kvz.exe"))) != (
                    exe, patched(exe, 1280, 720)):
                errors.append(f"{point}: the next Patch did not back up and patch the file")
            shutil.rmtree(game)
        print(f"\n{what}: {len(calls)} kill points, {len(left_hidden)} left a hidden file "
              f"{left_hidden}, {len(errors)} faults", flush=True)
        self.assertEqual(errors, [])
        return left_hidden

    def test_a_kill_at_any_step_leaves_the_two_files_and_the_next_patch_nothing_else(self):
        for with_backup in (False, True):
            what = "replacing kvz.bak" if with_backup else "first backup"
            with self.subTest(what):
                calls = self.calls(with_backup)
                left_hidden = self.check_kills(what, with_backup)
                if self.unnamed_copy_open(calls) is not None:
                    # The copy is unnamed until complete. A first backup is linked straight to
                    # its name; a replacing one gets a hidden name just before the rename over
                    # kvz.bak, since a link cannot replace a file.
                    expected = [f"{n} #{c}" for n, c, _ in calls if n == "rename"]
                    self.assertEqual(left_hidden, expected if with_backup else [])

    def test_a_kill_at_any_step_of_a_named_copy_leaves_nothing_after_the_next_patch(self):
        """Where the file system refuses an unnamed file, the copy is made under a hidden name."""
        count = self.unnamed_copy_open(self.calls(True))
        if count is None:
            self.skipTest("no unnamed files here: the other test already made named copies")
        refuse = ["-e", f"inject=openat:error=EOPNOTSUPP:when={count}"]
        # strace takes one injection per system call, so the kills skip openat: a kill just
        # before an open leaves what a kill just before the next call leaves, except for the
        # open that makes the hidden file, which the kill before the next call covers.
        left_hidden = self.check_kills("named copy", True, refuse, skip=("openat",))
        self.assertTrue(left_hidden, "the copy was never under a hidden name")

    def test_a_failed_flush_of_the_folder_says_the_backup_is_there_and_writes_nothing(self):
        calls = self.calls(True)
        fsyncs = [c for n, c, line in calls if n == "fsync"]
        self.assertEqual(len(fsyncs), 1, "the folder is flushed once, after the rename")
        game = self.new_game(True)
        result = strace(game, ["-o", "/dev/null", "-e", f"inject=fsync:error=EIO:when={fsyncs[0]}"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.strip(),
                         "The backup kvz.bak is in place but may not survive a power loss "
                         "(I/O error 1117); kvz.exe was not changed")
        self.assertEqual(set(os.listdir(game)), {"kvz.exe", "kvz.bak"})
        self.assertEqual(read(os.path.join(game, "kvz.bak")), self.original)
        self.assertEqual(read(os.path.join(game, "kvz.exe")), self.original)

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.kill()
        process.communicate()

    def test_a_second_instance_waits_for_the_first_and_patches_its_complete_file(self):
        # The first instance is held up for 6 s before its second byte: the moment at which an
        # unserialised second instance would back up a half-written file. 6 s: the first must
        # still be held while the second starts and is watched for 0.5 s, on a loaded machine
        # too.
        one_byte_writes = [c for n, c, line in self.calls(False)
                           if n == "write" and re.search(r", 1\)\s+= 1$", line)]
        self.assertEqual(len(one_byte_writes), 4)
        game = self.new_game(False)
        exe = os.path.join(game, "kvz.exe")
        first = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", "/dev/null", "-e",
             f"inject=write:delay_enter=6000000:when={one_byte_writes[1]}", PROGRAM, "1920x1080"],
            cwd=game, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=traced_environment())
        self.addCleanup(self.end, first)
        deadline = time.monotonic() + 30
        while read(exe)[WIDTH_OFFSET] != 0x80:
            self.assertLess(time.monotonic(), deadline, "the first instance never wrote")
            time.sleep(0.01)
        second = subprocess.Popen([PROGRAM, "1280x720"], cwd=game, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end, second)

        # Other programs still read and write the game meanwhile.
        with open(exe, "r+b") as other:
            head = other.read(16)
            other.seek(0)
            other.write(head)
        time.sleep(0.5)
        self.assertIsNone(second.poll(), "the second instance did not wait")
        self.assertIsNone(first.poll())

        first_out, first_err = first.communicate(timeout=60)
        second_out, second_err = second.communicate(timeout=60)
        self.assertEqual((first.returncode, first_out.strip()),
                         (0, "Resolution Set To: 1920x1080"), first_err)
        self.assertEqual((second.returncode, second_out.strip()),
                         (0, "Resolution Set To: 1280x720"), second_err)
        self.assertEqual(set(os.listdir(game)), {"kvz.exe", "kvz.bak"})
        self.assertEqual(read(os.path.join(game, "kvz.bak")), patched(self.original, 1920, 1080))
        self.assertEqual(read(exe), patched(self.original, 1280, 720))


def strace_works():
    try:
        return subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                              capture_output=True, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


if __name__ == "__main__":
    if not strace_works():
        print("strace is missing or may not trace here: skipped")
        sys.exit(77)
    PROGRAM = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=2)
