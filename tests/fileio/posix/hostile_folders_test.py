"""dornvex-cli, and for some cases the window program, run by a real player (V) in game folders
that another real local user (A) could write, and beside the odd links, devices and trees real
disks hold. Dornvex may create, replace and delete only kvz.exe, kvz.bak and its own temporary
files, in the game's folder: each case checks the exit status, the message, the game's folder,
and that nothing in a watched tree around it (V's home with a private file and an empty .ssh,
another folder with other programs' temporary names, a device node) changed.

    python3 hostile_folders_test.py PATH/TO/dornvex-cli [PATH/TO/dornvex] [unittest arguments]

The two users and their shared group are made for the run (useradd, groupadd) and removed after
it, also when the run is stopped: root only.
"""
import atexit
import collections
import grp
import hashlib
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
from game import SITE_END, WIDTH_OFFSET  # noqa: E402
import machine  # noqa: E402
import users  # noqa: E402
from machine import need  # noqa: E402

CLI = ""
WINDOW = ""
ORIGINAL = bytes(range(256)) * ((SITE_END + 4096) // 256)


def patched(data, width, height):
    out = bytearray(data)
    out[WIDTH_OFFSET:WIDTH_OFFSET + 2] = width.to_bytes(2, "little")
    out[WIDTH_OFFSET + 4:WIDTH_OFFSET + 6] = height.to_bytes(2, "little")
    return bytes(out)


AT_1920x1080 = patched(ORIGINAL, 1920, 1080)
# Another user's file of the game's size, differing outside the patch site: what a swap puts
# under a name the command has already checked.
OTHERS_BYTES = b"A's bytes" + ORIGINAL[9:]
LOCK = ".dornvex-lock"  # the lock file older versions made beside the game
OPENS = ("open", "openat", "openat2")
CALL = re.compile(r"^(?:\d+\s+)?(\w+)\(")


def snapshot(top, skip=()):
    """{path: what it is} for everything under top, links not followed; `skip` left out."""
    seen = {}
    if not os.path.isdir(top) or os.path.islink(top):
        info = os.lstat(top)
        return {top: (stat.S_IFMT(info.st_mode), info.st_rdev)}
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        for name in dirs + files + ([""] if folder == top else []):
            path = os.path.join(folder, name) if name else folder
            if path in skip:
                continue
            seen[path] = what_is(path)
    return seen


def what_is(path):
    """An entry's kind, mode, owner, group and content (a file's checksum, a link's text, a
    device's number), or None where there is none."""
    if not os.path.lexists(path):
        return None
    info = os.lstat(path)
    kind = stat.S_IFMT(info.st_mode)
    # Not the link count: a name of it in the game's folder may be replaced.
    what = (kind, stat.S_IMODE(info.st_mode), info.st_uid, info.st_gid)
    if stat.S_ISREG(info.st_mode):
        with open(path, "rb") as f:
            what += (hashlib.sha256(f.read()).hexdigest(),)
    elif stat.S_ISLNK(info.st_mode):
        what += (os.readlink(path),)
    elif stat.S_ISCHR(info.st_mode) or stat.S_ISBLK(info.st_mode):
        what += (info.st_rdev,)
    return what


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data):
    with open(path, "r+b") as f:
        f.write(data)
        f.truncate()


# What the run made of the system (users, a group, mounts), undone at exit whatever ends it.
UNDO = []


def undo_all():
    while UNDO:
        UNDO.pop()()


atexit.register(undo_all)
# A stop from outside (ctest's timeout) ends the run as an error would, without leaving users.
signal.signal(signal.SIGTERM, lambda number, frame: (undo_all(), os._exit(128 + number)))


def kill_group(process):
    """Kills a process started in a session of its own, and every process it started."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class TGroup:
    def __init__(self, name):
        subprocess.run(["groupadd", name], check=True, capture_output=True)
        UNDO.append(self.remove)
        self.name, self.gid = name, grp.getgrnam(name).gr_gid

    def remove(self):
        subprocess.run(["groupdel", self.name], capture_output=True)


class TUser(users.TUser):
    """A user of the run's, removed at its end whatever ends it."""

    def __init__(self, name, groups=()):
        super().__init__(name, groups)
        UNDO.append(self.remove)


class HostileFolders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.users = []
        if not machine.can_make_users():
            return
        suffix = os.getpid() % 100000
        # V and A share a group, as players of one machine sharing a game library do.
        cls.group = TGroup(f"dvxg{suffix}")
        cls.player = TUser(f"dvxv{suffix}", [cls.group])
        cls.users.append(cls.player)
        cls.other = TUser(f"dvxa{suffix}", [cls.group])
        cls.users.append(cls.other)

    @classmethod
    def tearDownClass(cls):
        undo_all()

    def setUp(self):
        need(machine.USERS, machine.can_make_users())
        self.root = tempfile.mkdtemp(prefix="dornvex-hostile-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        # Outside the watched tree: traces, and the disk images of the cases on their own ext4.
        self.scratch = tempfile.mkdtemp(prefix="dornvex-hostile-scratch-")
        os.chmod(self.scratch, 0o755)
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.case_undo = []
        self.addCleanup(self.undo_case)
        self.lay_out_tree()

    def lay_out_tree(self):
        os.chmod(self.root, 0o755)
        v, a = self.player, self.other
        # V's home: a private file, a large private file, an empty .ssh.
        self.home = self.make_dir("home", v, 0o700)
        self.secret = self.make_file("home/secret", b"V's secret", v, 0o600)
        self.private_game = self.make_file("home/private.bin", ORIGINAL, v, 0o600)
        self.profile = self.make_file("home/.profile", b"# V's shell start-up\n", v, 0o644)
        self.make_dir("home/.ssh", v, 0o700)
        self.keys = os.path.join(self.home, ".ssh", "authorized_keys")
        # A root-owned stand-in for /etc/passwd.
        self.make_dir("etc", 0, 0o755)
        self.passwd = self.make_file("etc/passwd", b"root:x:0:0:root:/root:/bin/sh\n", 0, 0o644)
        # Another folder of V's with other programs' temporary names beside a file.
        self.other_dir = self.make_dir("other", v, 0o755)
        self.data = self.make_file("other/data.bin", ORIGINAL, v, 0o644)
        for name in (".data.bin.Ab12Cd", ".data.bin.keep99", ".kvz.bak.Ab12Cd"):
            self.make_file(f"other/{name}", b"someone else's", a, 0o644)
        # A device node of the test's own, as /dev/zero is, made by the cases that need one: a
        # faulty program replaces this one, not the system's.
        self.zero = os.path.join(self.root, "zero")
        # The shared game folder, 0777 unless a case says otherwise.
        self.game = self.make_dir("game", 0, 0o777)

    def make_dir(self, relative, owner, mode):
        path = os.path.join(self.root, relative)
        os.mkdir(path)
        self.own(path, owner, mode)
        return path

    def make_file(self, relative, data, owner, mode):
        path = os.path.join(self.root, relative)
        with open(path, "wb") as f:
            f.write(data)
        self.own(path, owner, mode)
        return path

    def make_device(self, path, minor):
        """A character device node like /dev/null (3) or /dev/zero (5) at path."""
        try:
            os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
        except PermissionError:
            need(machine.DEVICE_NODES, False)
        return path

    def make_link(self, relative, target, owner):
        path = os.path.join(self.root, relative)
        os.symlink(target, path)
        uid = owner if isinstance(owner, int) else owner.uid
        os.lchown(path, uid, uid if isinstance(owner, int) else owner.gid)
        return path

    @staticmethod
    def own(path, owner, mode):
        if isinstance(owner, int):
            os.chown(path, owner, owner)
        else:
            os.chown(path, owner.uid, owner.gid)
        os.chmod(path, mode)

    def as_user(self, user):
        """The prefix and environment of a command run by `user`: "V", "V+group" (V with the
        group V and A share), "A", "sudo V" (root, with what sudo tells of V), or None (root)."""
        v = self.player
        prefix = {"V": v.prefix(), "V+group": v.prefix(self.group), "A": self.other.prefix(),
                  "sudo V": [], None: []}[user]
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "HOME": self.home,
               # LeakSanitizer, in a sanitizer build, cannot work under a tracer.
               "ASAN_OPTIONS": "detect_leaks=0"}
        if user == "sudo V":
            env.update(SUDO_UID=str(v.uid), SUDO_GID=str(v.gid), SUDO_USER=v.name,
                       SUDO_COMMAND=f"{CLI}", HOME="/root")
        return prefix, env

    def run_cli(self, args, user, cwd=None):
        prefix, env = self.as_user(user)
        return subprocess.run([*prefix, CLI, *args], cwd=cwd or self.game, env=env,
                              capture_output=True, text=True, timeout=60)

    def can_read(self, user, path):
        """Whether `user` ("A", or "A+group") can read the file at path, tried as that user."""
        a = self.other
        prefix = a.prefix(self.group) if user == "A+group" else a.prefix()
        return subprocess.run([*prefix, "cat", path], capture_output=True).returncode == 0

    def traceable(self, user):
        """The program, where strace run as `user` may look at it: strace stats it first, which
        a folder the user may only pass through (a build below root's home) refuses."""
        if user in (None, "sudo V"):
            return CLI
        copy = os.path.join(self.scratch, "dornvex-cli")
        if not os.path.exists(copy):
            shutil.copy2(CLI, copy)
            os.chmod(copy, 0o755)
        return copy

    def traced_calls(self, args, user, cwd=None):
        """The command's system calls in a run, as (name, its count among calls of that name,
        the traced line)."""
        prefix, env = self.as_user(user)
        log = os.path.join(self.scratch, "trace")
        with open(log, "w"):
            pass
        if user in ("V", "V+group"):
            os.chown(log, self.player.uid, self.player.gid)
        subprocess.run([*prefix, "strace", "-f", "-qq", "-o", log, self.traceable(user), *args],
                       cwd=cwd or self.game, env=env, capture_output=True, timeout=60)
        seen, calls = collections.Counter(), []
        with open(log) as lines:
            for line in lines:
                if match := CALL.match(line):
                    seen[match[1]] += 1
                    calls.append((match[1], seen[match[1]], line.strip()))
        return calls

    def first_open(self, args, user, name):
        """The call (name, count) at which the command first opens `name` of the game."""
        wanted = re.compile(rf'[/"]{re.escape(name)}"')
        for call, count, line in self.traced_calls(args, user):
            if call in OPENS and wanted.search(line) and re.search(r"\)\s+= \d+$", line):
                return call, count
        self.fail(f"the command never opened {name}")

    def run_held(self, args, user, inject, held, meanwhile, cwd=None):
        """Runs the command under strace with `inject` ("openat:delay_exit=..:when=3"), waits
        until held() says it is held there, runs meanwhile() and returns (the command's
        result, what meanwhile returned)."""
        prefix, env = self.as_user(user)
        process = subprocess.Popen(
            [*prefix, "strace", "-f", "-qq", "-o", "/dev/null", "-e", f"inject={inject}",
             self.traceable(user),
             *args], cwd=cwd or self.game, env=env, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(process.wait)
        # The traced command too, which outlives a killed strace.
        self.addCleanup(kill_group, process)
        deadline = time.monotonic() + 30
        while not held(process):
            self.assertIsNone(process.poll(), "the command ended before it was held")
            self.assertLess(time.monotonic(), deadline, "the command was never held")
            time.sleep(0.005)
        other = meanwhile()
        out, err = process.communicate(timeout=60)
        return subprocess.CompletedProcess(args, process.returncode, out, err), other

    @staticmethod
    def holds_open(process, path):
        """Whether strace's child has `path` open (through a descriptor)."""
        try:
            with open(f"/proc/{process.pid}/task/{process.pid}/children") as f:
                children = f.read().split()
        except OSError:
            return False
        for child in children:
            fds = f"/proc/{child}/fd"
            try:
                if any(os.readlink(os.path.join(fds, fd)) == path for fd in os.listdir(fds)):
                    return True
            except OSError:
                pass
        return False

    def run_racing(self, args, user, name, swap):
        """Runs the command held for 2 s right after it opened `name` of the game; swap() runs
        meanwhile."""
        need(machine.PTRACE, machine.can_ptrace())
        opening = self.first_open(args, user, name)
        # The trace changed the folder: the case is laid out again.
        self.setUp_again()
        self.lay_out(self)
        before = snapshot(self.root, self.allowed)
        call, count = opening
        result, _ = self.run_held(args, user, f"{call}:delay_exit=2000000:when={count}",
                                  lambda p: self.holds_open(p, self.game_file(name)),
                                  lambda: swap(self))
        return result, before

    def swap_in(self, name, data):
        """A puts a file of theirs under `name` of the game, as a rename."""
        temporary = self.make_file(f"game/.{name}.A", data, self.other, 0o644)
        subprocess.run([*self.other.prefix(), "mv", "-f", temporary, self.game_file(name)],
                       check=True)

    def on_ext4(self):
        """Mounts a fresh ext4 (a loop device) on the game's folder, for chattr."""
        need("mkfs.ext4 and chattr (e2fsprogs)",
             bool(shutil.which("mkfs.ext4") and shutil.which("chattr")))
        image = os.path.join(self.scratch, "ext4.img")
        with open(image, "wb") as f:
            f.truncate(48 << 20)
        subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True, capture_output=True)
        loop = subprocess.run(["losetup", "-f", "--show", image], capture_output=True, text=True)
        need(machine.LOOP_DEVICE, loop.returncode == 0)
        device = loop.stdout.strip()
        self.case_undo.append(lambda: subprocess.run(["losetup", "-d", device],
                                                     capture_output=True))
        mounted = subprocess.run(["mount", "-t", "ext4", device, self.game], capture_output=True)
        need(machine.LOOP_DEVICE, mounted.returncode == 0)
        game = self.game
        self.case_undo.append(lambda: (
            subprocess.run(["chattr", "-R", "-i", "-a", game], capture_output=True),
            subprocess.run(["umount", game], capture_output=True)))
        UNDO.append(self.undo_case)
        os.rmdir(os.path.join(self.game, "lost+found"))
        self.own(self.game, self.player, 0o755)

    def undo_case(self):
        while self.case_undo:
            self.case_undo.pop()()

    def chattr(self, flag, *names):
        for name in names:
            path = self.game if name == "." else self.game_file(name)
            subprocess.run(["chattr", flag, path], check=True, capture_output=True)

    def setfacl(self, entry, path):
        need("setfacl (acl)", bool(shutil.which("setfacl")))
        subprocess.run(["setfacl", "-m", entry, path], check=True, capture_output=True)

    def game_file(self, name):
        return os.path.join(self.game, name)

    def check_case(self, case):
        """Lays out a case, runs its command, and checks status, message, the game folder and
        the watched tree. A case with a race runs its command held right after it opened the
        file named, while the swap runs."""
        (what, lay_out, args, user, code, message, check, changes, *race) = case
        self.lay_out = lay_out
        lay_out(self)
        self.allowed = {self.game} | {os.path.join(self.root, c) for c in changes}
        if race:
            result, before = self.run_racing(args, user, *race)
        else:
            before = snapshot(self.root, self.allowed)
        lock_before = what_is(self.game_file(LOCK))
        if not race:
            result = self.run_cli(args, user)
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertRegex(result.stderr, message)
        self.assertEqual(snapshot(self.root, self.allowed), before,
                         "something outside the game's folder changed")
        self.assertFalse(os.path.lexists(self.keys), "a file was made in V's .ssh")
        # No lock file is made, and another's stays as it was.
        self.assertEqual(what_is(self.game_file(LOCK)), lock_before, LOCK)
        check(self)

    def test_cases(self):
        v, a = self.player, self.other
        names = lambda game: re.escape(f"in {game}")  # noqa: E731
        refused_link = lambda name: (  # noqa: E731
            rf"^dornvex-cli: (Could not .*: )?{name} {names(self.game)} is a link that another "
            r"user may have put there")
        not_a_file = lambda name: (  # noqa: E731
            rf"^dornvex-cli: (Could not .*: )?{name} {names(self.game)} is not a file")

        def mode(name):
            return stat.S_IMODE(os.lstat(self.game_file(name)).st_mode)

        def no_set_id(name, owner):
            def check(t):
                info = os.lstat(t.game_file(name))
                t.assertTrue(stat.S_ISREG(info.st_mode))
                t.assertEqual(info.st_mode & 0o7000, 0, f"{name} has set-ID or sticky bits")
                t.assertEqual(info.st_uid, owner.uid)
            return check

        def unchanged(**expected):
            def check(t):
                for name, data in expected.items():
                    path = t.game_file(name.replace("_", "."))
                    t.assertEqual(read(path) if data is not None else None,
                                  data if os.path.lexists(path) else None, name)
            return check

        # Another user's link, wherever in a chain: named as such, whatever the name shown.
        refused_hop = (r"^dornvex-cli: (Could not .*: )?.*kvz\.exe.* is a link that another user "
                       r"may have put there")
        immutable = (rf"^dornvex-cli: (Could not .*: )?kvz\.(exe|bak) {names(self.game)}:?"
                     r"( its folder)? is immutable or append-only")

        def players_folder(t, mode=0o755):
            t.own(t.game, v, mode)

        def others_sticky_folder(t):
            t.own(t.game, a, 0o1777)

        def group_folder(t):
            os.chown(t.game, 0, t.group.gid)
            os.chmod(t.game, 0o2775)

        def chain_to(target):
            """V's link kvz.exe into a shared library, where A's link leads on to target."""
            def lay_out(t):
                players_folder(t)
                t.make_dir("library", 0, 0o1777)
                t.make_link("library/kvz.exe", target(t), a)
                t.make_link("game/kvz.exe", os.path.join(t.root, "library", "kvz.exe"), v)
            return lay_out

        def hidden_from_a(name):
            """The file exists and A, even in the shared group, cannot read it."""
            def check(t):
                t.assertEqual(read(t.game_file(name)), ORIGINAL)
                t.assertFalse(t.can_read("A+group", t.game_file(name)), f"A can read {name}")
            return check

        def backup_like_its_source(t):
            exe, bak = os.lstat(t.game_file("kvz.exe")), os.lstat(t.game_file("kvz.bak"))
            t.assertTrue(bak.st_gid == exe.st_gid or not bak.st_mode & 0o070,
                         f"kvz.bak's group {bak.st_gid} has {stat.filemode(bak.st_mode)}")
            hidden_from_a("kvz.bak")(t)

        def only(*entries):
            return lambda t: t.assertEqual(sorted(os.listdir(t.game)), sorted(entries))

        def refused_on_ext4(*flagged):
            """V's folder on ext4 with V's kvz.exe and kvz.bak, chattr +flag on each name."""
            def lay_out(t):
                t.on_ext4()
                t.make_file("game/kvz.exe", ORIGINAL, v, 0o644)
                t.make_file("game/kvz.bak", b"old", v, 0o644)
                for flag, name in flagged:
                    t.chattr(flag, name)
            return lay_out

        def ext4_unchanged(t):
            only("kvz.bak", "kvz.exe")(t)
            unchanged(kvz_exe=ORIGINAL, kvz_bak=b"old")(t)

        cases = [
            # what, lay-out, arguments, who runs it (V, or root), exit status, stderr,
            # check of the game's folder, paths outside it allowed to change
            ("set-ID modes on both names, shared folder",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, a, 0o6777),
                        t.make_file("game/kvz.bak", b"old", a, 0o6777)),
             ["set", "1920x1080"], "V", 0, r"^$", no_set_id("kvz.bak", v), ()),
            ("restore over a set-ID kvz.exe",
             lambda t: (t.make_file("game/kvz.exe", AT_1920x1080, a, 0o6777),
                        t.make_file("game/kvz.bak", ORIGINAL, a, 0o644)),
             ["restore"], "V", 0, r"^$", no_set_id("kvz.exe", v), ()),
            ("0666 kvz.bak of another user: the backup takes the game's mode",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        t.make_file("game/kvz.bak", b"old", a, 0o666)),
             ["set", "1920x1080"], "V", 0, r"^$",
             lambda t: t.assertEqual(mode("kvz.bak"), 0o644), ()),
            ("kvz.exe: another user's link to V's private file",
             lambda t: (t.make_link("game/kvz.exe", t.private_game, a),
                        t.make_file("game/kvz.bak", b"old", a, 0o666)),
             ["set", "1920x1080"], "V", 4, refused_link("kvz.exe"),
             unchanged(kvz_bak=b"old"), ()),
            ("kvz.exe: another user's link, restore --force",
             lambda t: (t.make_link("game/kvz.exe", t.private_game, a),
                        t.make_file("game/kvz.bak", AT_1920x1080, v, 0o644)),
             ["restore", "--force"], "V", 4, refused_link("kvz.exe"),
             unchanged(kvz_bak=AT_1920x1080), ()),
            ("kvz.exe: another user's link in a sticky shared folder",
             lambda t: (os.chmod(t.game, 0o1777), t.make_link("game/kvz.exe", t.private_game, a)),
             ["set", "1920x1080"], "V", 4, refused_link("kvz.exe"), unchanged(kvz_bak=None), ()),
            ("kvz.exe: a hard link to V's private file in a shared folder",
             lambda t: os.link(t.private_game, t.game_file("kvz.exe")),
             ["set", "1920x1080"], "V", 4,
             rf"^dornvex-cli: kvz.exe {names(self.game)} has other names \(hard links\)",
             unchanged(kvz_bak=None), ()),
            ("kvz.exe: a link to a folder", lambda t: t.make_link("game/kvz.exe", t.other_dir, a),
             ["set", "1920x1080"], "V", 3, r"^dornvex-cli: no kvz.exe in", unchanged(kvz_bak=None),
             ()),
            ("kvz.exe: a FIFO", lambda t: os.mkfifo(t.game_file("kvz.exe"), 0o666),
             ["set", "1920x1080"], "V", 3, r"^dornvex-cli: no kvz.exe in", unchanged(kvz_bak=None),
             ()),
            ("kvz.exe: a dangling link", lambda t: t.make_link("game/kvz.exe", t.keys, a),
             ["set", "1920x1080"], "V", 3, r"^dornvex-cli: no kvz.exe in", unchanged(kvz_bak=None),
             ()),
            ("kvz.bak: a link to V's file elsewhere",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        t.make_link("game/kvz.bak", t.data, a)),
             ["set", "1920x1080"], "V", 0, r"^$",
             lambda t: (t.assertFalse(os.path.islink(t.game_file("kvz.bak"))),
                        t.assertEqual(read(t.game_file("kvz.bak")), ORIGINAL)), ()),
            ("kvz.bak: a dangling link to V's authorized_keys",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        t.make_link("game/kvz.bak", t.keys, a)),
             ["set", "1920x1080"], "V", 0, r"^$",
             lambda t: t.assertEqual(read(t.game_file("kvz.bak")), ORIGINAL), ()),
            ("kvz.bak: a hard link to V's file",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        os.link(t.secret, t.game_file("kvz.bak"))),
             ["set", "1920x1080"], "V", 0, r"^$",
             lambda t: t.assertEqual(read(t.game_file("kvz.bak")), ORIGINAL), ()),
            ("kvz.bak: a FIFO",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        os.mkfifo(t.game_file("kvz.bak"), 0o666)),
             ["set", "1920x1080"], "V", 4, not_a_file("kvz.bak"),
             lambda t: (t.assertTrue(stat.S_ISFIFO(os.lstat(t.game_file("kvz.bak")).st_mode)),
                        t.assertEqual(read(t.game_file("kvz.exe")), ORIGINAL)), ()),
            ("kvz.bak: a device node, as root",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        t.make_device(t.game_file("kvz.bak"), 3)),
             ["set", "1920x1080"], None, 4, not_a_file("kvz.bak"),
             lambda t: (t.assertTrue(stat.S_ISCHR(os.lstat(t.game_file("kvz.bak")).st_mode)),
                        t.assertEqual(read(t.game_file("kvz.exe")), ORIGINAL)), ()),
            ("kvz.exe: root's link to a device (as /dev/zero), restore --force as root",
             lambda t: (t.make_link("game/kvz.exe", t.make_device(t.zero, 5), 0),
                        t.make_file("game/kvz.bak", ORIGINAL, v, 0o644)),
             ["restore", "--force"], None, 4, not_a_file("kvz.exe"),
             lambda t: t.assertEqual(os.readlink(t.game_file("kvz.exe")), t.zero), ()),
            ("neighbours' temporary names in the game folder",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        t.make_file("game/.kvz.bak.Ab12Cd", b"rsync's", a, 0o644),
                        t.make_file("game/.kvz.bak.keep99", b"mine", a, 0o644)),
             ["set", "1920x1080"], "V", 0, r"^$",
             lambda t: t.assertEqual(sorted(os.listdir(t.game)),
                                     [".kvz.bak.Ab12Cd", ".kvz.bak.keep99", "kvz.bak", "kvz.exe"]),
             ()),
            ("read-only kvz.exe: named, with what to do",
             lambda t: t.make_file("game/kvz.exe", ORIGINAL, v, 0o444),
             ["set", "1920x1080"], "V", 4,
             rf"^dornvex-cli: kvz.exe {names(self.game)} is read-only: make it writable",
             unchanged(kvz_exe=ORIGINAL, kvz_bak=None), ()),
            # The player's own links keep working: into a folder of other programs' temporary
            # names, which stay; with sudo too.
            ("V's own link into another folder, set",
             lambda t: (os.chown(t.game, v.uid, v.gid), os.chmod(t.game, 0o755),
                        t.make_link("game/kvz.exe", t.data, v)),
             ["set", "1920x1080"], "V", 0, r"^$",
             lambda t: t.assertEqual(read(t.data), AT_1920x1080), ("other/data.bin",)),
            ("V's own link into another folder, restore --force as root (sudo)",
             lambda t: (os.chown(t.game, v.uid, v.gid), os.chmod(t.game, 0o755),
                        t.make_link("game/kvz.exe", t.data, v),
                        t.make_file("game/kvz.bak", AT_1920x1080, v, 0o644)),
             ["restore", "--force"], None, 0, r"^$",
             lambda t: (t.assertEqual(read(t.data), AT_1920x1080),
                        t.assertEqual(os.stat(t.data).st_uid, v.uid),
                        t.assertTrue(os.path.islink(t.game_file("kvz.exe")))),
             ("other/data.bin",)),

            # Another user's folder, sticky: its owner's links are no more the player's than
            # anyone's.
            ("A's sticky folder: A's link kvz.exe to V's private file, set",
             lambda t: (others_sticky_folder(t), t.make_link("game/kvz.exe", t.private_game, a)),
             ["set", "1920x1080"], "V", 4, refused_link("kvz.exe"), unchanged(kvz_bak=None), ()),
            ("A's sticky folder: A's link kvz.exe to V's .profile, restore --force",
             lambda t: (others_sticky_folder(t), t.make_link("game/kvz.exe", t.profile, a),
                        t.make_file("game/kvz.bak", b"A's bytes", a, 0o644)),
             ["restore", "--force"], "V", 4, refused_link("kvz.exe"),
             unchanged(kvz_bak=b"A's bytes"), ()),
            # Every link of a chain is judged, not only the first.
            ("V's link into a shared library where A's link leads on, set",
             chain_to(lambda t: t.private_game),
             ["set", "1920x1080"], "V", 4, refused_hop, unchanged(kvz_bak=None), ()),
            ("V's link into a shared library where A's link leads on, restore --force",
             lambda t: (chain_to(lambda t: t.profile)(t),
                        t.make_file("game/kvz.bak", AT_1920x1080, v, 0o644)),
             ["restore", "--force"], "V", 4, refused_hop, unchanged(kvz_bak=AT_1920x1080), ()),
            # Each file is opened once: A's swap after the open changes nothing of what the
            # command reads. The command is held right after the open while A swaps.
            ("restore while A swaps kvz.bak right after it was opened",
             lambda t: (t.make_link("game/kvz.exe", t.data, v), write_file(t.data, AT_1920x1080),
                        t.make_file("game/kvz.bak", ORIGINAL, v, 0o644)),
             ["restore"], "V", 0, r"^$",
             lambda t: t.assertEqual(read(t.data), ORIGINAL), ("other/data.bin",),
             "kvz.bak", lambda t: t.swap_in("kvz.bak", OTHERS_BYTES)),
            # The file opened is no longer the game once A's is in its place: A's is then the
            # game, which V may not write, and nothing is reported as patched.
            ("set while A swaps kvz.exe right after it was opened",
             lambda t: t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
             ["set", "1920x1080"], "V", 4,
             rf"^dornvex-cli: kvz.exe {names(self.game)} belongs to {a.name}, and you may not "
             r"write it; nothing changed\n$",
             unchanged(kvz_bak=None, kvz_exe=OTHERS_BYTES), (),
             "kvz.exe", lambda t: t.swap_in("kvz.exe", OTHERS_BYTES)),
            # A backup is readable by no one who could not read the game.
            ("set-group-ID group folder, A's old kvz.bak of the group, V's 0640 kvz.exe",
             lambda t: (group_folder(t), t.make_file("game/kvz.exe", ORIGINAL, v, 0o640),
                        t.make_file("game/kvz.bak", b"A's old", a, 0o664),
                        os.chown(t.game_file("kvz.bak"), a.uid, t.group.gid)),
             ["set", "1920x1080"], "V+group", 0, r"^$", backup_like_its_source, ()),
            ("an ACL hides kvz.exe from A: kvz.bak too",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        t.setfacl(f"u:{a.name}:---", t.game_file("kvz.exe"))),
             ["set", "1920x1080"], "V", 0, r"^$", hidden_from_a("kvz.bak"), ()),
            ("sudo set over A's old kvz.bak: V's 0600 backup, V's",
             lambda t: (t.make_file("game/kvz.exe", ORIGINAL, v, 0o600),
                        t.make_file("game/kvz.bak", b"A's old", a, 0o666)),
             ["set", "1920x1080"], "sudo V", 0, r"^$",
             lambda t: (t.assertEqual((os.lstat(t.game_file("kvz.bak")).st_uid, mode("kvz.bak")),
                                      (v.uid, 0o600)), hidden_from_a("kvz.bak")(t)), ()),
            # A lock file, another's or left by a kill, stops nobody.
            ("A's .dornvex-lock in a sticky folder, set",
             lambda t: (os.chmod(t.game, 0o1777), t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        t.make_file(f"game/{LOCK}", b"", a, 0o600)),
             ["set", "1920x1080"], "V", 0, r"^$", unchanged(kvz_exe=AT_1920x1080), ()),
            ("root's .dornvex-lock left by a killed sudo run, restore",
             lambda t: (players_folder(t), t.make_file("game/kvz.exe", AT_1920x1080, v, 0o644),
                        t.make_file("game/kvz.bak", ORIGINAL, v, 0o644),
                        t.make_file(f"game/{LOCK}", b"", 0, 0o644)),
             ["restore"], "V", 0, r"^$", unchanged(kvz_exe=ORIGINAL), ()),
            # Root's rights reach no further through V's link than V's own.
            ("sudo restore --force: V's link to a root-owned stand-in for /etc/passwd",
             lambda t: (players_folder(t), t.make_link("game/kvz.exe", t.passwd, v),
                        t.make_file("game/kvz.bak", AT_1920x1080, v, 0o644)),
             ["restore", "--force"], "sudo V", 4, refused_link("kvz.exe"),
             unchanged(kvz_bak=AT_1920x1080), ()),
            # Where the file system keeps case, another spelling is another file.
            ("KVZ.BAK beside kvz.exe where case is kept",
             lambda t: (players_folder(t), t.make_file("game/kvz.exe", ORIGINAL, v, 0o644),
                        t.make_file("game/KVZ.BAK", b"another program's", v, 0o644),
                        t.assertFalse(os.path.lexists(t.game_file("kvz.bak")), "case ignored")),
             ["set", "1920x1080"], "V", 0, r"^$",
             lambda t: (unchanged(kvz_bak=ORIGINAL, kvz_exe=AT_1920x1080)(t),
                        t.assertEqual(read(t.game_file("KVZ.BAK")), b"another program's")), ()),
            # Append-only and immutable: refused before anything is made (no hidden copy).
            ("append-only folder (chattr +a)", refused_on_ext4(("+a", ".")),
             ["set", "1920x1080"], "V", 4, immutable, ext4_unchanged, ()),
            ("immutable folder (chattr +i)", refused_on_ext4(("+i", ".")),
             ["set", "1920x1080"], "V", 4, immutable, ext4_unchanged, ()),
            ("immutable kvz.exe", refused_on_ext4(("+i", "kvz.exe")),
             ["set", "1920x1080"], "V", 4, immutable, ext4_unchanged, ()),
            ("immutable kvz.bak", refused_on_ext4(("+i", "kvz.bak")),
             ["set", "1920x1080"], "V", 4, immutable, ext4_unchanged, ()),
        ]
        for case in cases:
            with self.subTest(case[0]):
                self.setUp_again()
                self.check_case(case)

    def setUp_again(self):
        """A fresh tree for the next case, in the same place."""
        self.undo_case()
        shutil.rmtree(self.root)
        os.mkdir(self.root)
        self.lay_out_tree()

    def test_a_user_who_can_only_read_the_folder_cannot_hold_the_game(self):
        v, a = self.player, self.other
        os.chown(self.game, v.uid, v.gid)
        os.chmod(self.game, 0o755)
        self.make_file("game/kvz.exe", ORIGINAL, v, 0o644)
        # A holds every lock a reader can take: on the folder and on the game's file.
        holders = [subprocess.Popen([*a.prefix(), "flock", "-x", path, "sleep", "60"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
                   for path in (self.game, self.game_file("kvz.exe"))]
        # And a reader's record lock on every byte of the game, the patch lock's too.
        holders.append(subprocess.Popen(
            [*a.prefix(), sys.executable, "-c",
             "import fcntl, sys, time; f = open(sys.argv[1], 'rb'); "
             "fcntl.lockf(f, fcntl.LOCK_SH, 0, 0); time.sleep(60)", self.game_file("kvz.exe")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
        for holder in holders:
            self.addCleanup(holder.wait)
            # flock's sleep too: a process of A's still running keeps userdel from removing A.
            self.addCleanup(kill_group, holder)
        time.sleep(0.5)  # flock(1) has taken them once it sleeps; a late one only tests less
        result = self.run_cli(["set", "1920x1080"], "V")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(read(self.game_file("kvz.exe")), AT_1920x1080)

    def test_one_game_reached_from_two_folders_takes_turns(self):
        need(machine.PTRACE, machine.can_ptrace())
        v = self.player
        second = os.path.join(self.root, "game2")

        def lay_out():
            self.own(self.game, v, 0o755)
            self.make_dir("game2", v, 0o755)
            self.make_dir("library", v, 0o755)
            target = self.make_file("library/kvz.exe", ORIGINAL, v, 0o644)
            for folder in ("game", "game2"):
                self.make_link(f"{folder}/kvz.exe", target, v)
            return target

        lay_out()
        one_byte = re.compile(r", 1(, \d+)?\)\s+= 1$")
        one_byte_writes = [(name, count) for name, count, line in
                           self.traced_calls(["set", "1920x1080"], "V")
                           if name in ("write", "pwrite64") and one_byte.search(line)]
        self.assertEqual(len(one_byte_writes), 4, "the patch is four one-byte writes")
        self.setUp_again()
        target = lay_out()
        allowed = {self.game, second, target}
        before = snapshot(self.root, allowed)
        # The first set is held for 3 s before its second byte (the wait gives up after 5 s):
        # the second set, from the other folder, must wait for it.
        name, count = one_byte_writes[1]
        first, second_set = self.run_held(
            ["set", "1920x1080"], "V", f"{name}:delay_enter=3000000:when={count}",
            lambda p: read(target)[WIDTH_OFFSET] == 1920 & 0xFF,
            lambda: self.run_cli(["set", "1280x720"], "V", cwd=second))
        self.assertEqual((first.returncode, first.stdout, first.stderr),
                         (0, "Resolution Set To: 1920x1080\n", ""))
        if second_set.returncode == 0:
            self.assertEqual(second_set.stdout, "Resolution Set To: 1280x720\n")
            self.assertEqual(read(target), patched(ORIGINAL, 1280, 720))
        else:
            self.assertEqual(second_set.returncode, 4, second_set.stderr)
            for part in (r"kvz\.exe", rf"process \d+ of user {v.name}", r"waited \d"):
                self.assertRegex(second_set.stderr, part)
            self.assertEqual(read(target), AT_1920x1080)
        self.assertEqual(snapshot(self.root, allowed), before)
        self.assertFalse(os.path.lexists(self.game_file(LOCK)), LOCK)

    def test_the_window_refuses_another_users_link_in_their_sticky_folder(self):
        v, a = self.player, self.other
        self.own(self.game, a, 0o1777)
        self.make_link("game/kvz.exe", self.private_game, a)
        before = snapshot(self.root, {self.game})
        box = self.patch_in_window(with_box_text=True)
        self.assertRegex(box, rf"kvz\.exe in {re.escape(self.game)} is a link that another user "
                         "may have put there")
        self.assertEqual(snapshot(self.root, {self.game}), before)
        self.assertEqual(sorted(os.listdir(self.game)), ["kvz.exe"])

    def test_what_keeps_the_player_from_patching_is_named(self):
        v, a = self.player, self.other
        names = re.escape(f"in {self.game}")
        cases = [
            # what, folder's owner and mode, kvz.exe's, stderr
            ("a folder of another user's", (a, 0o755), (a, 0o666),
             rf"^dornvex-cli: you may not add files to {re.escape(self.game)} \(it belongs to "
             rf"{a.name}\), so no backup can be made there; nothing changed\n$"),
            ("another user's kvz.exe", (a, 0o777), (a, 0o644),
             rf"^dornvex-cli: kvz.exe {names} belongs to {a.name}, and you may not write it; "
             r"nothing changed\n$"),
        ]
        for what, (folder_owner, folder_mode), (game_owner, game_mode), message in cases:
            with self.subTest(what):
                self.setUp_again()
                self.own(self.game, folder_owner, folder_mode)
                self.make_file("game/kvz.exe", ORIGINAL, game_owner, game_mode)
                before = snapshot(self.root)
                result = self.run_cli(["set", "1920x1080"], "V")
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertRegex(result.stderr, message)
                self.assertEqual(snapshot(self.root), before)
                status = self.run_cli(["status", "--json"], "V")
                self.assertIn('"writable":false', status.stdout)
        # A's kvz.bak (a file, or a link to V's private file) in A's sticky folder, which only A
        # may replace: told before anything is made, nothing left behind.
        for what, lay_out in (
                ("file", lambda: self.make_file("game/kvz.bak", b"A's old", a, 0o644)),
                ("link", lambda: self.make_link("game/kvz.bak", self.secret, a))):
            with self.subTest(f"A's kvz.bak, a {what}, in A's sticky folder"):
                self.setUp_again()
                self.own(self.game, a, 0o1777)
                self.make_file("game/kvz.exe", ORIGINAL, v, 0o644)
                lay_out()
                before = snapshot(self.root)
                result = self.run_cli(["set", "1920x1080"], "V")
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertRegex(result.stderr,
                                 rf"kvz.bak {names} belongs to another user, and in this folder "
                                 r"only a file's owner may replace it; nothing was changed")
                self.assertEqual(snapshot(self.root), before)

    def patch_in_window(self, with_box_text=False):
        """Alt+P in the window program run by V in the game's folder; the box's text if asked."""
        need("the window program", bool(WINDOW))
        need("Xvfb and xdotool", bool(shutil.which("Xvfb") and shutil.which("xdotool")))
        v = self.player
        text = os.path.join(self.scratch, "box.txt") if with_box_text else ""
        # The window, as V, patched with Alt+P on a private X server (see patch_as_player).
        subprocess.run(
            ["bash", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                  "support", "with_xvfb.sh"), "--wm",
             sys.executable, os.path.abspath(__file__), "--window", WINDOW, self.game,
             str(v.uid), str(v.gid), text],
            check=True, timeout=120)
        return read(text).decode() if text else None

    def test_the_window_replaces_a_kvz_bak_link_and_gives_no_set_id_bits(self):
        v, a = self.player, self.other
        self.make_file("game/kvz.exe", ORIGINAL, a, 0o6777)
        self.make_link("game/kvz.bak", self.data, a)
        before = snapshot(self.root, {self.game})
        self.patch_in_window()
        self.assertEqual(snapshot(self.root, {self.game}), before)
        info = os.lstat(self.game_file("kvz.bak"))
        self.assertTrue(stat.S_ISREG(info.st_mode))
        self.assertEqual((info.st_mode & 0o7000, info.st_uid), (0, v.uid))
        self.assertEqual(read(self.game_file("kvz.bak")), ORIGINAL)
        self.assertEqual(read(self.game_file("kvz.exe")), patched(ORIGINAL, 960, 600))


class CaseInsensitiveFolder(unittest.TestCase):
    """exFAT through exfat-fuse answers for "kvz.exe" but lists "KVZ.EXE", and keeps the two names
    apart in the kernel's cache: what is written through the one is not read through the other
    until the cache is dropped. The game (and Wine) open the name the folder lists."""

    def test_the_game_is_written_through_the_name_the_folder_lists(self):
        tools = shutil.which("mount.exfat-fuse") and shutil.which("mkfs.exfat")
        need("exfat-fuse and exfatprogs", bool(tools))
        need(machine.FUSE, machine.has_fuse())
        root = tempfile.mkdtemp(prefix="dornvex-exfat-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        image, mount = os.path.join(root, "disk.img"), os.path.join(root, "mnt")
        os.mkdir(mount)
        with open(image, "wb") as f:
            f.truncate(64 << 20)
        subprocess.run(["mkfs.exfat", image], check=True, capture_output=True)
        # exfat-fuse mounts block devices only: the image through a loop device.
        loop = subprocess.run(["losetup", "-f", "--show", image], capture_output=True, text=True)
        need(machine.LOOP_DEVICE, loop.returncode == 0)
        device = loop.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "-d", device], capture_output=True)
        mounted = subprocess.run(["mount.exfat-fuse", device, mount], capture_output=True,
                                 text=True)
        need(machine.FUSE, mounted.returncode == 0)
        self.addCleanup(subprocess.run, ["umount", mount], capture_output=True)
        with open(os.path.join(mount, "KVZ.EXE"), "wb") as f:
            f.write(ORIGINAL)
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
        result = subprocess.run([CLI, "set", "960x600"], cwd=mount, env=env, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(sorted(os.listdir(mount)), ["KVZ.EXE", "kvz.bak"])
        self.assertEqual(read(os.path.join(mount, "KVZ.EXE")), patched(ORIGINAL, 960, 600))
        status = subprocess.run([CLI, "status"], cwd=mount, env=env, capture_output=True,
                                text=True, timeout=60)
        self.assertIn("resolution 960x600", status.stdout)


def patch_as_player(window, game, uid, gid, box_text=""):
    """Inside with_xvfb.sh: starts the window program as the player in the game's folder, presses
    Alt+P, answers the box with Return and closes the window. The box's text, copied from it
    with Ctrl+C as a user would, goes to the file box_text names, if any."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "app"))
    import e2e_test  # the window tests' own helpers
    program = subprocess.Popen(
        ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", window], cwd=game,
        env={"PATH": "/usr/bin:/bin", "DISPLAY": os.environ["DISPLAY"], "LC_ALL": "C.UTF-8"})
    try:
        if box_text:
            main = e2e_test.wait_for(lambda: e2e_test.windows(e2e_test.MAIN_TITLE),
                                     "the main window")[0]
            e2e_test.run("xdotool", "windowactivate", "--sync", main)
            e2e_test.key("alt+p")
            e2e_test.wait_for(lambda: e2e_test.windows(e2e_test.BOX_TITLE), "the message box")

            def copied():
                e2e_test.key("ctrl+c")
                text = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                      capture_output=True, text=True, timeout=10).stdout
                parts = text.split(e2e_test.COPY_RULE)
                return parts[2] if len(parts) == 5 else None

            with open(box_text, "w") as f:
                f.write(e2e_test.wait_for(copied, "the box's text"))
            e2e_test.key("Return")
            e2e_test.wait_for(lambda: not e2e_test.windows(e2e_test.BOX_TITLE), "the box to close")
        else:
            e2e_test.patch_in_window()
        main = e2e_test.windows(e2e_test.MAIN_TITLE)[0]
        e2e_test.run("xdotool", "windowclose", main)
        program.wait(timeout=30)
    finally:
        program.kill()


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--window":
        patch_as_player(*sys.argv[2:4], int(sys.argv[4]), int(sys.argv[5]), *sys.argv[6:])
        sys.exit(0)
    CLI = os.path.abspath(sys.argv[1])
    args = sys.argv[2:]
    if args and not args[0].startswith("-"):
        WINDOW = os.path.abspath(args.pop(0))
    unittest.main(argv=sys.argv[:1] + args, verbosity=2)
