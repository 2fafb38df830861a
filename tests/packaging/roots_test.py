"""The portable build and the .deb on systems that are not the build machine: minimal Debian 11,
12 and 13 (debootstrap --variant=minbase, plus the runtime X libraries and one font: no FLTK, no
libjpeg, nothing for building; made by make_root.sh and kept between runs). In each, as the
player a normal user is: the tarball unpacked and installed with install.sh, dornvex-cli run in
a game folder, the window opened through the installed desktop entry with one Alt+P, then
install.sh --uninstall; on Debian 12 and 13 without a terminal command: the archive unpacked
into Downloads and installed and removed through its "Install Dornvex" and "Uninstall Dornvex"
launchers as a file manager runs them (gio launch), the outcome shown in a box. set native of the
static dornvex-cli on all three. The .deb is installed on Debian 13. Needs root; runs under
with_xvfb.sh --wm, whose X server the systems share through /tmp/.X11-unix.

    python3 roots_test.py dornvex-<version>-linux-x86_64.tar.gz dornvex_<version>_amd64.deb

Every system's own output is printed, to be read in the log.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "app"))
import e2e_test as e2e  # noqa: E402  (the window helpers)

HERE = os.path.dirname(os.path.abspath(__file__))
TARBALL = DEB = ""
# The desktop's dialog program, a stand-in that writes down its arguments, each ended by a NUL.
KDIALOG = """#!/bin/sh
printf '%s\\0' "$@" >/tmp/kdialog.args
"""
SUITES = ("bullseye", "bookworm", "trixie")
ROOTS = {}  # suite -> cached root, made once for all cases


def needed_glibc():
    """The newest GLIBC_ symbol version the portable window program references."""
    listing = subprocess.run(["tar", "-xzOf", TARBALL, "--wildcards", "*/bin/dornvex"],
                             check=True, capture_output=True).stdout
    with tempfile.NamedTemporaryFile() as f:
        f.write(listing)
        f.flush()
        symbols = subprocess.run(["objdump", "-T", f.name], check=True, capture_output=True,
                                 text=True).stdout
    return max((int(major), int(minor))
               for major, minor in re.findall(r"\bGLIBC_(\d+)\.(\d+)", symbols))


def setUpModule():
    # The three systems are made side by side: most of the time goes to downloads.
    started = time.monotonic()
    makers = {suite: subprocess.Popen(["bash", os.path.join(HERE, "make_root.sh"), suite],
                                      stdout=subprocess.PIPE, text=True)
              for suite in SUITES}
    for suite, maker in makers.items():
        out, _ = maker.communicate(timeout=3600)
        if maker.returncode != 0:
            raise RuntimeError(f"make_root.sh {suite} failed")
        ROOTS[suite] = out.strip()
    print(f"systems ready in {time.monotonic() - started:.0f} s", flush=True)


class System:
    """One cached root seen through an overlay (the cache itself never changes), with /proc,
    /dev, the X server's socket folder and an exchange folder (/mnt) mounted. Every command runs
    in a mount namespace of its own, so nothing stays mounted once it ends."""

    def __init__(self, suite, tmp):
        self.suite = suite
        self.lower = ROOTS[suite]
        self.base = os.path.join(tmp, suite)
        for name in ("upper", "work", "merged", "mnt"):
            os.makedirs(os.path.join(self.base, name))
        self.mnt = os.path.join(self.base, "mnt")
        shutil.copy(TARBALL, os.path.join(self.mnt, "dornvex.tar.gz"))
        shutil.copy(DEB, os.path.join(self.mnt, "dornvex.deb"))
        with open(os.path.join(self.lower, "etc", "passwd")) as f:
            player = next(line for line in f if line.startswith("player:")).split(":")
        self.uid, self.gid = int(player[2]), int(player[3])
        self.game = os.path.join(self.mnt, "game")
        os.mkdir(self.game)
        self.original = os.urandom(e2e.TARGET_SIZE)
        with open(os.path.join(self.game, "kvz.exe"), "wb") as f:
            f.write(self.original)
        for path in (self.mnt, self.game, os.path.join(self.game, "kvz.exe")):
            os.chown(path, self.uid, self.gid)

    def command(self, script, user="player"):
        merged = os.path.join(self.base, "merged")
        userspec = f"{self.uid}:{self.gid}" if user == "player" else "0:0"
        home = "/home/player" if user == "player" else "/root"
        setup = " && ".join([
            "mount -t overlay overlay -o lowerdir={0},upperdir={1}/upper,workdir={1}/work {2}"
            .format(shlex.quote(self.lower), shlex.quote(self.base), shlex.quote(merged)),
            f"mount -t proc proc {merged}/proc",
            f"mount --rbind /dev {merged}/dev",
            f"mkdir -p {merged}/tmp/.X11-unix",
            f"mount --bind /tmp/.X11-unix {merged}/tmp/.X11-unix",
            f"mount --bind {shlex.quote(self.mnt)} {merged}/mnt",
            f"exec chroot --userspec={userspec} {merged} env -i HOME={home} LANG=C.UTF-8 "
            f"PATH=/usr/local/bin:/usr/bin:/bin DISPLAY={os.environ['DISPLAY']} "
            'sh -c "cd; $0"'])
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c", setup, script]

    def run(self, script, user="player", check=True, quiet=False):
        result = subprocess.run(self.command(script, user), capture_output=True, text=True,
                                timeout=600)
        output = (result.stdout + result.stderr).rstrip()
        shown = [line for line in output.splitlines() if not line.startswith("(Reading database")]
        if not quiet:
            print(f"[{self.suite}] $ {script}", flush=True)
            print("".join(f"[{self.suite}]   {line}\n" for line in shown), end="", flush=True)
        if check and result.returncode != 0:
            raise AssertionError(f"{script} exited with {result.returncode}")
        return result.returncode, output

    def game_bytes(self):
        with open(os.path.join(self.game, "kvz.exe"), "rb") as f:
            data = f.read()
        return (data[e2e.WIDTH_OFFSET:e2e.WIDTH_OFFSET + 2],
                data[e2e.HEIGHT_OFFSET:e2e.HEIGHT_OFFSET + 2])

    def reset_game(self):
        for name in os.listdir(self.game):
            os.unlink(os.path.join(self.game, name))
        with open(os.path.join(self.game, "kvz.exe"), "wb") as f:
            f.write(self.original)
        os.chown(os.path.join(self.game, "kvz.exe"), self.uid, self.gid)


class RootsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dornvex-roots-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def patch_in_window(self, system, start):
        """Starts the window with the shell command start (in the system), presses Alt+P once,
        confirms the box, closes the window; checks the bytes and the backup."""
        process = subprocess.Popen(system.command(start), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        try:
            e2e.patch_in_window()
            self.assertEqual(system.game_bytes(), (b"\xc0\x03", b"\x58\x02"))
            with open(os.path.join(system.game, "kvz.bak"), "rb") as f:
                self.assertEqual(f.read(), system.original)
            e2e.run("wmctrl", "-c", e2e.MAIN_TITLE)
            self.assertEqual(process.wait(timeout=30), 0)
        finally:
            if process.poll() is None:
                process.kill()
            out = process.communicate()[0].rstrip()
            print("".join(f"[{system.suite}]   window: {line}\n" for line in out.splitlines()),
                  end="", flush=True)

    def install_by_launcher(self, system, name):
        """Double-clicks the launcher name in the unpacked folder, as a file manager runs it
        (gio launch, GLib's own reading of the entry) on a KDE desktop; returns the text of the
        box it showed (a stand-in kdialog writes down its arguments)."""
        system.run("rm -f /tmp/kdialog.args")
        script = ("XDG_CURRENT_DESKTOP=KDE gio launch "
                  f"\"$HOME/Downloads/$(cd ~/Downloads && echo dornvex-*-linux-x86_64)/{name}\" && "
                  "for i in $(seq 600); do [ -s /tmp/kdialog.args ] && break; sleep 0.1; done && "
                  "tr '\\0' '\\n' </tmp/kdialog.args")
        _, shown = system.run(script)
        title, kind, text = shown.split("\n", 3)[1:4]
        self.assertEqual((title, kind), (name.replace(".desktop", ""), "--msgbox"))
        return text

    def check_portable(self, suite, launcher):
        system = System(suite, self.tmp)
        _, before = system.run("find . | sort", quiet=True)
        if launcher:
            # What a desktop has: GLib's gio, and a dialog program (a stand-in here).
            with open(os.path.join(system.mnt, "kdialog"), "w") as f:
                f.write(KDIALOG)
            system.run("DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                       "--no-install-recommends libglib2.0-bin >/dev/null && "
                       "install -m 755 /mnt/kdialog /usr/local/bin/kdialog", user="root",
                       quiet=True)
            # The archive unpacked as Ark's "Extract archive here" does, in Downloads.
            system.run("mkdir -p ~/Downloads && cd ~/Downloads && tar -xzf /mnt/dornvex.tar.gz")
            out = self.install_by_launcher(system, "Install Dornvex.desktop")
        else:
            _, out = system.run("cd /tmp && tar -xzf /mnt/dornvex.tar.gz && "
                                "sh dornvex-*-linux-x86_64/install.sh")
        self.assertIn("Dornvex is installed for you", out)
        self.assertIn("/home/player/.local/bin", out)

        # The command line program is static: it runs everywhere, set native included.
        _, out = system.run("cd /mnt/game && ~/.local/bin/dornvex-cli set 1920x1080")
        self.assertEqual(out, "Resolution Set To: 1920x1080")
        self.assertEqual(system.game_bytes(), (b"\x80\x07", b"\x38\x04"))
        _, out = system.run("cd /mnt/game && ~/.local/bin/dornvex-cli set native")
        self.assertEqual(out, "Resolution Set To: 1024x768 (the display's resolution, not one of "
                              "the window's choices)")
        self.assertEqual(system.game_bytes(), (b"\x00\x04", b"\x00\x03"))
        system.reset_game()

        # The window, as the desktop starts it from the installed entry: from the home folder,
        # with the game file's path.
        _, entry = system.run("cat ~/.local/share/applications/dornvex.desktop")
        exec_line = next(line for line in entry.splitlines() if line.startswith("Exec="))
        start = exec_line[len("Exec="):].replace("%f", "/mnt/game/kvz.exe")
        _, version = system.run("getconf GNU_LIBC_VERSION")
        glibc = tuple(int(n) for n in version.split()[1].split(".")[:2])
        if glibc >= needed_glibc():
            self.patch_in_window(system, start)
        else:
            # Too old a glibc: the loader refuses the program with its own message.
            code, out = system.run(start, check=False)
            self.assertEqual(code, 1)
            self.assertRegex(out, r"version `GLIBC_2\.\d+' not found \(required by "
                                  r"/home/player/\.local/bin/dornvex\)")
            self.assertEqual(system.game_bytes()[0], system.original[e2e.WIDTH_OFFSET:
                                                                     e2e.WIDTH_OFFSET + 2])
            self.assertIn(f"Note: this system's glibc is {version.split()[1]}", system.run(
                "cd /tmp && sh dornvex-*-linux-x86_64/install.sh")[1])

        if launcher:
            out = self.install_by_launcher(system, "Uninstall Dornvex.desktop")
            self.assertEqual(out, "Dornvex removed from your home folder.")
            system.run("rm -rf ~/Downloads")
        else:
            system.run("sh ~/.local/share/dornvex/install.sh --uninstall")
        # Running the window leaves fontconfig's cache, as any program drawing text does.
        _, after = system.run("find . -path ./.cache -prune -o -print | sort", quiet=True)
        self.assertEqual(after, before)

    def test_debian_11(self):
        self.check_portable("bullseye", launcher=False)

    def test_debian_12(self):
        self.check_portable("bookworm", launcher=True)

    def test_debian_13(self):
        self.check_portable("trixie", launcher=True)

    def test_debian_13_installs_the_deb(self):
        system = System("trixie", self.tmp)
        system.run("DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "
                   "/mnt/dornvex.deb && dpkg-query -W -f '${Package} ${Version} ${Status}\\n' "
                   "dornvex", user="root")
        self.patch_in_window(system, "dornvex-open /mnt/game/kvz.exe")


if __name__ == "__main__":
    TARBALL, DEB = (os.path.abspath(p) for p in sys.argv[1:3])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
