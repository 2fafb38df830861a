"""dornvex-cli, and for some cases the window program, run by a real player (V) in game folders
that another real local user (A) could write, and beside the odd links, devices and trees real
disks hold. Dornvex may create, replace and delete only kvz.exe, kvz.bak and its own temporary
files, in the game's folder: each case checks the exit status, the message, the game's folder,
and that nothing in a watched tree around it (V's home with a private file and an empty .ssh,
another folder with other programs' temporary names, a device node) changed.

    python3 hostile_folders_test.py PATH/TO/dornvex-cli [PATH/TO/dornvex] [unittest arguments]

The two users are made for the run (useradd) and removed after it: root only.
"""
import hashlib
import os
import pwd
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from game import SITE_END, WIDTH_OFFSET  # noqa: E402
import machine  # noqa: E402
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
            seen[path] = what
    return seen


def read(path):
    with open(path, "rb") as f:
        return f.read()


class TUser:
    def __init__(self, name):
        subprocess.run(["useradd", "-M", "-d", "/nonexistent", "-s", "/usr/sbin/nologin", name],
                       check=True, capture_output=True)
        entry = pwd.getpwnam(name)
        self.name, self.uid, self.gid = name, entry.pw_uid, entry.pw_gid

    def remove(self):
        subprocess.run(["userdel", self.name], capture_output=True)

    def prefix(self):
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups"]


class HostileFolders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.users = []
        if not machine.can_make_users():
            return
        suffix = os.getpid() % 100000
        cls.player = TUser(f"dvxv{suffix}")
        cls.users.append(cls.player)
        cls.other = TUser(f"dvxa{suffix}")
        cls.users.append(cls.other)

    @classmethod
    def tearDownClass(cls):
        for user in cls.users:
            user.remove()

    def setUp(self):
        need(machine.USERS, machine.can_make_users())
        self.root = tempfile.mkdtemp(prefix="dornvex-hostile-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.lay_out_tree()

    def lay_out_tree(self):
        os.chmod(self.root, 0o755)
        v, a = self.player, self.other
        # V's home: a private file, a large private file, an empty .ssh.
        self.home = self.make_dir("home", v, 0o700)
        self.secret = self.make_file("home/secret", b"V's secret", v, 0o600)
        self.private_game = self.make_file("home/private.bin", ORIGINAL, v, 0o600)
        self.make_dir("home/.ssh", v, 0o700)
        self.keys = os.path.join(self.home, ".ssh", "authorized_keys")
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

    def run_cli(self, args, user):
        prefix = user.prefix() if user else []
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "HOME": self.home}
        return subprocess.run([*prefix, CLI, *args], cwd=self.game, env=env, capture_output=True,
                              text=True, timeout=60)

    def game_file(self, name):
        return os.path.join(self.game, name)

    def check_case(self, case):
        """Lays out a case, runs its command, and checks status, message, the game folder and
        the watched tree."""
        (what, lay_out, args, user, code, message, check, changes) = case
        lay_out(self)
        watched = [self.root]
        allowed = {self.game} | {os.path.join(self.root, c) for c in changes}
        before = {p: v for top in watched for p, v in snapshot(top, allowed).items()}
        result = self.run_cli(args, self.player if user == "V" else None)
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertRegex(result.stderr, message)
        after = {p: v for top in watched for p, v in snapshot(top, allowed).items()}
        self.assertEqual(after, before, "something outside the game's folder changed")
        self.assertFalse(os.path.lexists(self.keys), "a file was made in V's .ssh")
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
        ]
        for case in cases:
            with self.subTest(case[0]):
                self.setUp_again()
                self.check_case(case)

    def setUp_again(self):
        """A fresh tree for the next case, in the same place."""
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
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for path in (self.game, self.game_file("kvz.exe"))]
        # And a reader's record lock on every byte of the game, the patch lock's too.
        holders.append(subprocess.Popen(
            [*a.prefix(), sys.executable, "-c",
             "import fcntl, sys, time; f = open(sys.argv[1], 'rb'); "
             "fcntl.lockf(f, fcntl.LOCK_SH, 0, 0); time.sleep(60)", self.game_file("kvz.exe")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for holder in holders:
            self.addCleanup(holder.wait)
            self.addCleanup(holder.kill)
        time.sleep(0.5)  # flock(1) has taken them once it sleeps; a late one only tests less
        result = self.run_cli(["set", "1920x1080"], v)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(read(self.game_file("kvz.exe")), AT_1920x1080)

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
                result = self.run_cli(["set", "1920x1080"], v)
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertRegex(result.stderr, message)
                self.assertEqual(snapshot(self.root), before)
                status = self.run_cli(["status", "--json"], v)
                self.assertIn('"writable":false', status.stdout)

    def test_the_window_replaces_a_kvz_bak_link_and_gives_no_set_id_bits(self):
        need("the window program", bool(WINDOW))
        need("Xvfb and xdotool", bool(shutil.which("Xvfb") and shutil.which("xdotool")))
        v, a = self.player, self.other
        self.make_file("game/kvz.exe", ORIGINAL, a, 0o6777)
        self.make_link("game/kvz.bak", self.data, a)
        before = snapshot(self.root, {self.game})
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app",
                              "e2e_test.py")
        # The window, as V, patched with Alt+P on a private X server (see patch_as_player).
        subprocess.run(
            ["bash", os.path.join(os.path.dirname(script), "..", "support", "with_xvfb.sh"), "--wm",
             sys.executable, os.path.abspath(__file__), "--window", WINDOW, self.game,
             str(v.uid), str(v.gid)],
            check=True, timeout=120)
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


def patch_as_player(window, game, uid, gid):
    """Inside with_xvfb.sh: starts the window program as the player in the game's folder, presses
    Alt+P, answers the box with Return and closes the window."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "app"))
    import e2e_test  # the window tests' own helpers
    program = subprocess.Popen(
        ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", window], cwd=game,
        env={"PATH": "/usr/bin:/bin", "DISPLAY": os.environ["DISPLAY"], "LC_ALL": "C.UTF-8"})
    try:
        e2e_test.patch_in_window()
        main = e2e_test.windows(e2e_test.MAIN_TITLE)[0]
        e2e_test.run("xdotool", "windowclose", main)
        program.wait(timeout=30)
    finally:
        program.kill()


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--window":
        patch_as_player(*sys.argv[2:4], int(sys.argv[4]), int(sys.argv[5]))
        sys.exit(0)
    CLI = os.path.abspath(sys.argv[1])
    args = sys.argv[2:]
    if args and not args[0].startswith("-"):
        WINDOW = os.path.abspath(args.pop(0))
    unittest.main(argv=sys.argv[:1] + args, verbosity=2)
