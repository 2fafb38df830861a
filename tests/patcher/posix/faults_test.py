"""The real Patch command (patch_once) in a real game folder, under what strace brings about on
demand: a SIGKILL at each system call from opening the game to the end, a failing flush of the
folder once the backup is in place, and a second instance started while the first is held up
between two of its bytes. Then the real dornvex-cli: set and restore at once, each held at each
of its system calls while the other runs; kills of either followed by the other; failing checks
for the files; a restore by root; and a FAT file system (case, no unnamed files).

    python3 faults_test.py PATH/TO/patch_once PATH/TO/dornvex-cli [unittest arguments]

Prints what the kills left behind. Exits with 77 (skipped) where strace is missing or may not
trace (tests/support/machine.py).
"""
import collections
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from game import SITE, SITE_END, WIDTH_OFFSET  # noqa: E402
import machine  # noqa: E402

PROGRAM = ""
CLI = ""
TARGET_SIZE = SITE_END + 64 * 1024
# The hidden name a backup has before it is complete.
HIDDEN = re.compile(r"^\.kvz\.bak\.dornvex-[A-Za-z0-9]{6}$")
CALL = re.compile(r"^(?:\d+\s+)?(\w+)\(")
KILLED = -9


# Calls of the C and sanitizer run times rather than of the program's file work: their number
# varies from run to run (spin waits, memory mapped on demand, randomness for names), so a kill
# "at the nth one" does not name the same moment twice. The kills go through every other call.
RUN_TIME_CALLS = {"sched_yield", "futex", "getrandom", "mmap", "munmap", "mprotect", "madvise",
                  "brk", "mremap"}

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


def traced_calls(log, first):
    """The system calls of an strace log from the first for which first(name, line) holds to
    the end, each as (name, its count among calls of that name, the traced line)."""
    seen, calls = collections.Counter(), []
    with open(log) as lines:
        for line in lines:
            match = CALL.match(line)
            if not match:
                continue
            seen[match[1]] += 1
            if calls or first(match[1], line):
                calls.append((match[1], seen[match[1]], line.strip()))
    return calls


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
        calls = traced_calls(
            log, lambda name, line: name == "openat" and '"kvz.exe", O_RDWR' in line)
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
        calls = [c for c in self.calls(with_backup, options)
                 if c[0] not in skip and c[0] not in RUN_TIME_CALLS]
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
                    # kvz.bak (a link cannot replace a file), and a last look that kvz.bak is
                    # still something a rename may replace.
                    expected = []
                    if with_backup:
                        kept = [(n, c) for n, c, _ in calls if n not in RUN_TIME_CALLS]
                        hidden = max(i for i, (n, _) in enumerate(kept) if n == "linkat") + 1
                        renamed = next(i for i, (n, _) in enumerate(kept) if n == "renameat")
                        expected = [f"{n} #{c}" for n, c in kept[hidden:renamed + 1]]
                    self.assertEqual(left_hidden, expected)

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
                         "The backup kvz.bak is in place but may not survive a power loss: "
                         "I/O error 1117 (input/output error); kvz.exe was not changed")
        self.assertEqual(set(os.listdir(game)), {"kvz.exe", "kvz.bak"})
        self.assertEqual(read(os.path.join(game, "kvz.bak")), self.original)
        self.assertEqual(read(os.path.join(game, "kvz.exe")), self.original)

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.kill()
        process.communicate()

    def test_a_second_instance_waits_for_the_first_and_patches_its_complete_file(self):
        # The first instance is held up for 3 s before its second byte: the moment at which an
        # unserialised second instance would back up a half-written file. 3 s: long enough to
        # see the second waiting on a loaded machine, and inside the 5 s (PatchLockWait) after
        # which the second would give up.
        one_byte_writes = [c for n, c, line in self.calls(False)
                           if n == "write" and re.search(r", 1\)\s+= 1$", line)]
        self.assertEqual(len(one_byte_writes), 4)
        game = self.new_game(False)
        exe = os.path.join(game, "kvz.exe")
        first = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", "/dev/null", "-e",
             f"inject=write:delay_enter=3000000:when={one_byte_writes[1]}", PROGRAM, "1920x1080"],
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


# A game whose resolution is no table entry's, patched once: kvz.bak holds the game as shipped.
SHIPPED = patched(os.urandom(TARGET_SIZE), 0x1234, 0x5678)
AT_1920x1080 = patched(SHIPPED, 1920, 1080)
SET_OUT = "Resolution Set To: 1280x720\n"
BUSY = "<busy>"


def busy_as_one(err, game):
    """stderr, with the message of a command that found the game busy (which names the game's
    folder) as BUSY."""
    # The holder is named where the system tells who it is.
    message = re.compile(
        re.escape(f"dornvex-cli: another program is patching kvz.exe in {os.path.realpath(game)} "
                  "(waited 5 s for it") + r"(; process \d+ of user \w+ holds it)?" +
        re.escape("); nothing was changed. Try again once it is done\n") + "$")
    return BUSY if message.match(err) else err
# Any hidden name a copy of either file goes by.
ANY_HIDDEN = re.compile(r"^\.kvz\.(exe|bak)\.dornvex-[A-Za-z0-9]{6}$", re.IGNORECASE)


def cli(game, *args, prefix=(), env=None):
    return subprocess.run([*prefix, CLI, *args], cwd=game, capture_output=True, text=True,
                          timeout=120, env=env)


def trace_calls(game, args, first=lambda line: 'kvz.' in line, options=()):
    """dornvex-cli's system calls in a run, from the first that names a game file to the end,
    as (name, its count among calls of that name, the line)."""
    log = os.path.join(game, "..", "trace")
    result = cli(game, *args, prefix=["strace", "-f", "-qq", "-o", log, *options],
                 env=traced_environment())
    calls = traced_calls(log, lambda name, line: first(line))
    os.remove(log)
    return result, calls


class CommandsUnderFaults(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dornvex-commands-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.runs = 0

    def new_game(self, files):
        self.runs += 1
        game = os.path.join(self.root, f"game{self.runs}")
        os.mkdir(game)
        for name, data in files.items():
            write(os.path.join(game, name), data)
        return game

    def contents(self, game):
        return {name: read(os.path.join(game, name)) for name in sorted(os.listdir(game))}

    def start_held(self, game, args, name, count, seconds):
        """dornvex-cli under strace, held for `seconds` as it enters its count-th call `name`;
        returned once it is held there (or has ended)."""
        log = os.path.join(self.root, f"held{self.runs}")
        process = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", log, "-e",
             f"inject={name}:delay_enter={int(seconds * 1e6)}:when={count}", CLI, *args],
            cwd=game, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=traced_environment())
        self.addCleanup(PatchCommandUnderFaults.end, process)
        deadline = time.monotonic() + 60
        while process.poll() is None:
            # strace writes a call's line as the call is entered, before the delay.
            if os.path.exists(log):
                with open(log) as f:
                    lines = f.readlines()
                if sum(1 for line in lines if (m := CALL.match(line)) and m[1] == name) >= count:
                    # Killing strace would let the command go on; the command is killed itself.
                    process.tracee = int(lines[0].split()[0])
                    break
            self.assertLess(time.monotonic(), deadline, "never got to the call")
            time.sleep(0.005)
        return process

    def test_set_and_restore_at_once_end_as_one_after_the_other(self):
        """Each command is held at each of its system calls while the other runs from start to
        end; the files must then be as one command after the other leaves them."""
        restore_out = ("Restored kvz.exe from kvz.bak: resolution 1920x1080\n",
                       "Restored kvz.exe from kvz.bak: resolution 4660x22136, not in the list\n")
        set_then_restore = ({"kvz.bak": AT_1920x1080, "kvz.exe": AT_1920x1080},
                            (0, SET_OUT, ""), (0, restore_out[0], ""))
        restore_then_set = ({"kvz.bak": SHIPPED, "kvz.exe": patched(SHIPPED, 1280, 720)},
                            (0, SET_OUT, ""), (0, restore_out[1], ""))
        # The second command may also give up after its wait, with nothing changed.
        set_alone = ({"kvz.bak": AT_1920x1080, "kvz.exe": patched(SHIPPED, 1280, 720)},
                     (0, SET_OUT, ""), (4, "", BUSY))
        restore_alone = ({"kvz.bak": SHIPPED, "kvz.exe": SHIPPED}, (4, "", BUSY),
                         (0, restore_out[1], ""))
        allowed = [set_then_restore, restore_then_set, set_alone, restore_alone]
        start = {"kvz.exe": AT_1920x1080, "kvz.bak": SHIPPED}
        commands = {"set": ["set", "1280x720"], "restore": ["restore"]}
        seen, errors = collections.Counter(), []
        for first, second in (("set", "restore"), ("restore", "set")):
            _, calls = trace_calls(self.new_game(start), commands[first])
            for name, count, line in calls:
                game = self.new_game(start)
                held = self.start_held(game, commands[first], name, count, 0.3)
                other = cli(game, *commands[second])
                out, err = held.communicate(timeout=120)
                results = {first: (held.returncode, out, busy_as_one(err, game)),
                           second: (other.returncode, other.stdout,
                                    busy_as_one(other.stderr, game))}
                state = (self.contents(game), results["set"], results["restore"])
                point = f"{first} held at {name} #{count} ({line[:60]})"
                if state not in allowed:
                    errors.append(f"{point}: {sorted(state[0])} {state[1:]}")
                else:
                    seen[allowed.index(state)] += 1
                shutil.rmtree(game)
        print(f"\nset and restore at once: {sum(seen.values()) + len(errors)} interleavings; "
              f"set then restore {seen[0]}, restore then set {seen[1]}, "
              f"one gave up {seen[2] + seen[3]}, {len(errors)} faults", flush=True)
        self.assertEqual(errors, [])

    def check_kills_then(self, killed, then, start, expected):
        """Kills `killed` at each of its calls from the making of its hidden copy on (where the
        file system refuses unnamed files), then runs `then`: it must leave exactly the two
        files, as `expected` gives them from what the kill left."""
        unnamed = lambda line: "O_TMPFILE" in line
        _, calls = trace_calls(self.new_game(start), killed, first=unnamed)
        self.assertTrue(calls and calls[0][0] == "openat", "no unnamed copy to refuse")
        refuse = f"inject=openat:error=EOPNOTSUPP:when={calls[0][1]}"
        _, calls = trace_calls(self.new_game(start), killed, first=unnamed,
                               options=["-e", refuse])
        # strace takes one injection per system call, so the kills skip openat (see above).
        calls = [c for c in calls[1:] if c[0] != "openat" and c[0] not in RUN_TIME_CALLS]
        hidden_left, errors = 0, []
        for name, count, line in calls:
            game = self.new_game(start)
            result = cli(game, *killed, prefix=[
                "strace", "-f", "-qq", "-o", "/dev/null", "-e", refuse,
                "-e", f"inject={name}:signal=KILL:when={count}"])
            if result.returncode != KILLED:
                errors.append(f"{name} #{count}: not killed ({result.returncode})")
                continue
            left = self.contents(game)
            hidden_left += any(ANY_HIDDEN.match(n) for n in left)
            after = cli(game, *then)
            files = self.contents(game)
            if after.returncode != 0 or files != expected(left):
                errors.append(f"{name} #{count} ({line[:50]}): left {sorted(left)}, then "
                              f"{after.returncode} {after.stderr.strip()} {sorted(files)}")
            shutil.rmtree(game)
        print(f"\n{' '.join(killed)} killed, then {' '.join(then)}: {len(calls)} kill points, "
              f"{hidden_left} left a hidden copy, {len(errors)} faults", flush=True)
        self.assertTrue(hidden_left, "no kill left a hidden copy")
        self.assertEqual(errors, [])

    def test_each_command_removes_the_hidden_copies_of_both(self):
        start = {"kvz.exe": AT_1920x1080, "kvz.bak": SHIPPED}

        def then_set(left):
            return {"kvz.bak": left["kvz.exe"], "kvz.exe": patched(left["kvz.exe"], 1280, 720)}

        def then_restore(left):
            return {"kvz.bak": left["kvz.bak"], "kvz.exe": left["kvz.bak"]}

        self.check_kills_then(["restore"], ["set", "1280x720"], start, then_set)
        self.check_kills_then(["set", "1280x720"], ["restore", "--force"], start, then_restore)

    def test_a_command_that_finds_the_lock_taken_says_so_and_changes_nothing(self):
        game = self.new_game({"kvz.exe": SHIPPED})
        _, calls = trace_calls(game, ["set", "1920x1080"])
        one_byte_writes = [c for n, c, line in calls
                           if n == "write" and re.search(r", 1\)\s+= 1$", line)]
        game = self.new_game({"kvz.exe": SHIPPED, "kvz.bak": b"old"})
        # Stopped between its bytes for longer than anyone waits, as an instance stuck on a dead
        # drive would be.
        stuck = self.start_held(game, ["set", "1920x1080"], "write", one_byte_writes[1], 600)
        started = time.monotonic()
        for args in (["set", "1280x720"], ["restore", "--force"]):
            with self.subTest(args=args):
                result = cli(game, *args)
                self.assertEqual((result.returncode, result.stdout,
                                  busy_as_one(result.stderr, game)), (4, "", BUSY))
        waited = time.monotonic() - started
        # Killed before strace lets it go, so that it never gets to its next byte; strace itself
        # would wait out its delay before letting the command end.
        os.kill(stuck.tracee, signal.SIGKILL)
        stuck.kill()
        stuck.communicate(timeout=60)
        deadline = time.monotonic() + 60
        while os.path.exists(f"/proc/{stuck.tracee}"):
            self.assertLess(time.monotonic(), deadline, "the stuck command did not end")
            time.sleep(0.01)
        # The lock went with the killed command: nothing of it is left.
        self.assertEqual(self.contents(game), {"kvz.bak": SHIPPED,
                                               "kvz.exe": patched(SHIPPED, 1920, 1080, 1)})
        self.assertEqual(cli(game, "set", "1280x720").returncode, 0)
        self.assertEqual(sorted(os.listdir(game)), ["kvz.bak", "kvz.exe"])
        print(f"\ntwo commands gave up after {waited:.1f} s in all", flush=True)

    def test_a_failing_check_for_the_files_is_told_as_the_failure_it_is(self):
        # The backup's copy only: the message itself is written to the same full disk otherwise.
        enospc = "inject=copy_file_range:error=ENOSPC"
        cases = [
            # what, command, strace options, exit status, stderr
            ("kvz.exe cannot be looked up", ["set", "1280x720"],
             ["-P", "kvz.exe", "-e", "inject=newfstatat:error=EIO"], 1,
             "dornvex-cli: I/O error 1117 (input/output error).\n"),
            ("kvz.bak cannot be looked up", ["restore"],
             ["-P", "kvz.bak", "-e", "inject=newfstatat:error=EIO"], 1,
             "dornvex-cli: Could not read kvz.bak: I/O error 1117 (input/output error).\n"),
            ("kvz.exe cannot be read", ["status"], ["-P", "kvz.exe", "-e", "inject=read:error=EIO"],
             1, "dornvex-cli: Could not read kvz.exe: I/O error 1117 (input/output error).\n"),
            ("no room for the backup", ["set", "1280x720"], ["-e", enospc], 1,
             "dornvex-cli: Could not write the backup kvz.bak: I/O error 112 (no space left on "
             "device).\n"),
        ]
        start = {"kvz.exe": AT_1920x1080, "kvz.bak": SHIPPED}
        for what, args, options, code, err in cases:
            with self.subTest(what):
                game = self.new_game(start)
                result = cli(game, *args, prefix=["strace", "-f", "-qq", "-o", "/dev/null",
                                                  *options], env=traced_environment())
                stderr = "".join(line for line in result.stderr.splitlines(True)
                                 if not line.startswith("strace: "))
                self.assertEqual((result.returncode, result.stdout, stderr), (code, "", err))
                self.assertEqual(self.contents(game), start)

    def test_an_error_at_each_fcntl_flock_and_fstat_is_never_told_as_done(self):
        """EIO at each fcntl (the lock's F_OFD_SETLK, F_SETLK and F_GETLK among them, and the
        F_GETFL whose -1 once turned on O_APPEND), flock and fstat of a descriptor, one at a
        time, from the command's first look at its folder on: each command either does all of
        its work, as a run without the error does, or fails with a message and nothing told as
        done; and only kvz.exe and kvz.bak are left."""
        start = {"kvz.exe": AT_1920x1080, "kvz.bak": SHIPPED}
        first = lambda line: "kvz." in line or '"."' in line  # noqa: E731
        on_descriptor = re.compile(r'^(?:\d+\s+)?(fstat\(|(newfstatat|statx)\(\d+, "",)')
        errors, tried = [], 0
        for args in (["set", "1280x720"], ["restore"], ["restore", "--force"], ["status"]):
            done_game = self.new_game(start)
            done, calls = trace_calls(done_game, args, first=first)
            done_state = self.contents(done_game)
            self.assertEqual(done.returncode, 0, done.stderr)
            points = [(n, c, line) for n, c, line in calls
                      if n in ("fcntl", "flock") or on_descriptor.match(line)]
            self.assertTrue(any(n == "fcntl" for n, _, _ in points), f"{args}: no fcntl")
            for name, count, line in points:
                tried += 1
                game = self.new_game(start)
                result = cli(game, *args, env=traced_environment(), prefix=[
                    "strace", "-f", "-qq", "-o", "/dev/null",
                    "-e", f"inject={name}:error=EIO:when={count}"])
                err = "".join(l for l in result.stderr.splitlines(True)
                              if not l.startswith("strace: "))
                state = self.contents(game)
                # status names the folder, which is another one each time.
                out = result.stdout.replace(game, done_game)
                point = f"{' '.join(args)}: EIO at {name} #{count} ({line[:70]})"
                if result.returncode == 0:
                    if (out, err, state) != (done.stdout, "", done_state):
                        errors.append(f"{point}: exit 0 with {result.stdout!r} {err!r} "
                                      f"{ {n: len(d) for n, d in state.items()} }")
                elif (not err.startswith("dornvex-cli: ") or err.count("\n") != 1
                      or (args[0] != "status" and out)
                      or not done.stdout.startswith(out)
                      or set(state) != {"kvz.exe", "kvz.bak"}
                      or state["kvz.exe"] not in (start["kvz.exe"], done_state["kvz.exe"])
                      or state["kvz.bak"] not in (start["kvz.bak"], done_state["kvz.bak"])):
                    errors.append(f"{point}: {result.returncode} {result.stdout!r} {err!r} "
                                  f"{ {n: len(d) for n, d in state.items()} }")
                shutil.rmtree(game)
            shutil.rmtree(done_game)
        print(f"\nEIO at each fcntl, flock and fstat: {tried} points, {len(errors)} faults",
              flush=True)
        self.assertEqual(errors, [], "\n".join(errors))

    def test_a_restore_by_root_leaves_kvz_exe_to_its_owner(self):
        machine.need("root, to give the game to another user", machine.is_root())
        game = self.new_game({"kvz.exe": AT_1920x1080, "kvz.bak": SHIPPED})
        nobody = 65534
        for path in (game, os.path.join(game, "kvz.exe"), os.path.join(game, "kvz.bak")):
            os.chown(path, nobody, nobody)
        os.chmod(os.path.join(game, "kvz.exe"), 0o750)
        self.assertEqual(cli(game, "restore").returncode, 0)
        info = os.stat(os.path.join(game, "kvz.exe"))
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                         (nobody, nobody, 0o750))
        # The player's next patch, as the player.
        as_player = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        result = cli(game, "set", "1280x720", prefix=as_player)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, SET_OUT, ""))

    def test_a_case_variant_is_another_file_where_case_is_kept(self):
        game = self.new_game({"KVZ.EXE": AT_1920x1080, "KVZ.BAK": b"old"})
        result = cli(game, "set", "1280x720")
        self.assertEqual((result.returncode, result.stdout), (3, ""))
        self.assertIn("no kvz.exe", result.stderr)
        write(os.path.join(game, "kvz.exe"), SHIPPED)
        self.assertEqual(cli(game, "set", "1280x720").stdout, SET_OUT)
        self.assertEqual(self.contents(game), {"KVZ.EXE": AT_1920x1080, "KVZ.BAK": b"old",
                                               "kvz.exe": patched(SHIPPED, 1280, 720),
                                               "kvz.bak": SHIPPED})

    def test_restore_through_a_link_writes_where_set_wrote(self):
        game = self.new_game({})
        real = os.path.join(self.root, "real")
        os.mkdir(real)
        write(os.path.join(real, "game.exe"), SHIPPED)
        os.symlink(os.path.join(real, "game.exe"), os.path.join(game, "kvz.exe"))
        self.assertEqual(cli(game, "set", "1280x720").stdout, SET_OUT)
        self.assertEqual(read(os.path.join(real, "game.exe")), patched(SHIPPED, 1280, 720))
        self.assertEqual(cli(game, "restore").returncode, 0)
        self.assertTrue(os.path.islink(os.path.join(game, "kvz.exe")))
        self.assertEqual(read(os.path.join(real, "game.exe")), SHIPPED)
        self.assertEqual(os.listdir(real), ["game.exe"])
        self.assertEqual(sorted(os.listdir(game)), ["kvz.bak", "kvz.exe"])


if __name__ == "__main__":
    machine.need_or_exit(machine.PTRACE, machine.can_ptrace())
    PROGRAM = os.path.abspath(sys.argv[1])
    CLI = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
