"""The portable build's install.sh as players run it: a real second user (the player) installing
into a home folder of their own, and the same script run the wrong ways (as root, for someone
else's home, with a folder it cannot write, over a manifest edited by hand). Each case checks the
exit status, what it said, and every file in the home folder before and after.

    python3 installer_test.py [dornvex-<version>-linux-x86_64.tar.gz] [unittest arguments]

Without the archive, the folder it unpacks to is laid out from the source tree, with stand-ins
for the programs. Needs root (to be the player and root in turn).
"""
import gzip
import os
import pwd
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import machine  # noqa: E402
from machine import need  # noqa: E402

TARBALL = ""
RECORDER = """#!/bin/sh
# Writes down how it was started: its path and its arguments, each ended by a NUL byte. Renamed
# into place once written: the test reads the file as soon as it is there.
at=${0%/*}/..
printf '%s\\0' "$0" "$@" > "$at/started.part" && mv "$at/started.part" "$at/started"
"""


def tree(root):
    """Every path under root with its size (folders as -1) and owner."""
    listing = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            listing[os.path.relpath(path, root)] = (
                -1 if os.path.isdir(path) else info.st_size, info.st_uid)
    return listing


def unpack(into):
    """The unpacked archive: the real one, or the source tree's files in its layout."""
    if TARBALL:
        with tarfile.open(TARBALL) as tar:
            tar.extractall(into)
        (folder,) = [os.path.join(into, d) for d in os.listdir(into)]
        return folder
    folder = os.path.join(into, "dornvex-1.0-linux-x86_64")
    files = {
        "bin/dornvex": b"#!/bin/sh\n", "bin/dornvex-cli": b"#!/bin/sh\n",
        "bin/dornvex-open": b"#!/bin/sh\n",
        "share/man/man1/dornvex-cli.1.gz": gzip.compress(b".TH X 1\n", mtime=0),
        "share/icons/hicolor/48x48/apps/dornvex.png": b"PNG",
    }
    for source, target in [("packaging/dornvex.desktop", "share/applications/dornvex.desktop"),
                           ("packaging/dornvex.xml", "share/mime/packages/dornvex.xml"),
                           ("cli/completions/dornvex-cli.bash",
                            "share/bash-completion/completions/dornvex-cli"),
                           ("cli/completions/_dornvex-cli", "share/zsh/site-functions/_dornvex-cli"),
                           ("cli/completions/dornvex-cli.fish",
                            "share/fish/vendor_completions.d/dornvex-cli.fish")]:
        with open(os.path.join(SOURCE, source), "rb") as f:
            files[target] = f.read()
    with open(os.path.join(SOURCE, "packaging", "portable", "install.sh"), "rb") as f:
        files["install.sh"] = f.read().replace(b"@GLIBC_NEEDED@", b"2.34")
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o755 if name.startswith("bin/") or name == "install.sh" else 0o644)
    return folder


class PlayerTest(unittest.TestCase):
    """A player (a second user) with a home folder, and the unpacked archive."""

    @classmethod
    def setUpClass(cls):
        need(machine.USERS, machine.can_make_users())  # the player is a second user
        cls.user = f"dvx{cls.__name__[:3].lower()}{os.getpid()}"
        subprocess.run(["useradd", "-M", "-d", "/nonexistent", "-s", "/bin/sh", cls.user],
                       check=True)
        cls.player = pwd.getpwnam(cls.user)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["userdel", cls.user], check=True)

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="dornvex-installer-")
        self.addCleanup(shutil.rmtree, self.top)
        os.chmod(self.top, 0o755)
        self.unpacked = unpack(os.path.join(self.top, "unpacked"))
        for folder, dirs, files in os.walk(os.path.join(self.top, "unpacked")):
            for name in dirs:
                os.chmod(os.path.join(folder, name), 0o755)
        self.home = self.make_home("the player")

    def make_home(self, name):
        """A home folder of the player's with things of its own in ~/.local."""
        home = os.path.join(self.top, name)
        share = os.path.join(home, ".local", "share")
        os.makedirs(os.path.join(share, "applications"))
        os.makedirs(os.path.join(home, ".local", "bin"))
        with open(os.path.join(share, "applications", "other.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                    "MimeType=text/plain;\n")
        with open(os.path.join(home, ".local", "bin", "other"), "w") as f:
            f.write("#!/bin/sh\n")
        subprocess.run(["update-desktop-database", os.path.join(share, "applications")],
                       check=True)
        self.give(home)
        return home

    def give(self, path):
        for folder, dirs, files in os.walk(path):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.lchown(name, self.player.pw_uid, self.player.pw_gid)

    def run_install(self, *args, home=None, as_root=False, env=None, script=None):
        environment = {"HOME": self.home if home is None else home, "PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8",
                       **(env or {})}
        command = ["sh", script or os.path.join(self.unpacked, "install.sh"), *args]
        if not as_root:
            command = ["setpriv", f"--reuid={self.player.pw_uid}",
                       f"--regid={self.player.pw_gid}", "--clear-groups", *command]
        return subprocess.run(["env", "-i", *(f"{k}={v}" for k, v in environment.items()),
                               *command], capture_output=True, text=True, timeout=120)

    def data(self, home=None):
        return os.path.join(home or self.home, ".local", "share")

    def assert_installed(self, home, data):
        for path in ("bin/dornvex", "bin/dornvex-cli", "bin/dornvex-open"):
            self.assertTrue(os.access(os.path.join(home, ".local", path), os.X_OK), path)
        for path in ("mime/packages/dornvex.xml", "applications/dornvex.desktop",
                     "bash-completion/completions/dornvex-cli",
                     "fish/vendor_completions.d/dornvex-cli.fish", "dornvex/install.sh",
                     "dornvex/installed-files"):
            self.assertTrue(os.path.isfile(os.path.join(data, path)), path)



class InstallerTest(PlayerTest):
    def test_installs_for_the_player_and_uninstalls_exactly_that(self):
        """Home folders whose names hold every character a desktop entry reserves, and a
        backslash-n that an echo would turn into a line break."""
        for name in ["a player", "50% off", 'say "hi"', "$HOME`id`", "back\\nslash",
                     "it's; a & b | c < d > e ~ f * g ? h # i ( j ) k = l", "x=y"]:
            with self.subTest(home=name):
                home = self.make_home(name)
                before = tree(home)
                result = self.run_install(home=home)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertIn("Dornvex is installed for you", result.stdout)
                self.assertIn(f"add {home}/.local/bin to your PATH", result.stdout)
                # The Steam line, read as Steam's shell reads it, names the program installed.
                steam = result.stdout.split("Launch Options in Steam (the game's Properties > "
                                            "General) to:\n  ")[1].splitlines()[0]
                self.assertEqual(shlex.split(steam),
                                 [f"{home}/.local/bin/dornvex-cli", "launch", "%command%"])
                self.assertEqual(self.run_install(home=home).returncode, 0)  # again: replaces
                data = self.data(home)
                self.assert_installed(home, data)
                entry = os.path.join(data, "applications", "dornvex.desktop")
                subprocess.run(["desktop-file-validate", entry], check=True)
                self.assert_entry_starts_the_launcher(home, entry)
                # Nothing of root's, and nothing the player cannot remove.
                self.assertEqual({uid for _, uid in tree(home).values()}, {self.player.pw_uid})

                result = self.run_install("--uninstall", home=home)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertIn("Dornvex removed", result.stdout)
                after = tree(home)
                cache = os.path.join(".local", "share", "applications", "mimeinfo.cache")
                after.pop(cache)
                self.assertEqual(after, {k: v for k, v in before.items() if k != cache})
                with open(os.path.join(home, cache)) as f:
                    self.assertNotIn("dornvex", f.read())

    def assert_entry_starts_the_launcher(self, home, entry):
        """The menu entry's Exec as a desktop reads it (GLib's gio launch): the launcher by its
        path, with the file chosen."""
        launcher = os.path.join(home, ".local", "bin", "dornvex-open")
        os.makedirs(os.path.join(self.top, "cache"), exist_ok=True)
        self.give(os.path.join(self.top, "cache"))
        with open(launcher, "w") as f:
            f.write(RECORDER)
        started = os.path.join(home, ".local", "started")
        game = os.path.join(self.top, "game 100%", "kvz.exe")
        subprocess.run(["setpriv", f"--reuid={self.player.pw_uid}",
                        f"--regid={self.player.pw_gid}", "--clear-groups",
                        "gio", "launch", entry, game], check=True, timeout=60,
                       env={"PATH": "/usr/bin:/bin", "HOME": home,
                            "XDG_CACHE_HOME": os.path.join(self.top, "cache")})
        for _ in range(600):
            if os.path.exists(started):
                break
            subprocess.run(["sleep", "0.05"])
        with open(started, "rb") as f:
            recorded = f.read().split(b"\0")[:-1]
        os.remove(started)
        self.assertEqual(recorded, [launcher.encode(), game.encode()])

    def test_the_data_folder_of_xdg_data_home(self):
        data = os.path.join(self.home, "xdg data")
        os.mkdir(data)
        self.give(data)
        before = tree(self.home)
        result = self.run_install(env={"XDG_DATA_HOME": data})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_installed(self.home, data)
        self.assertFalse(os.path.exists(os.path.join(self.data(), "dornvex")))
        # A relative value is no data folder: the default is used.
        result = self.run_install("--uninstall", env={"XDG_DATA_HOME": "relative/share"})
        self.assertIn("not installed", result.stdout)
        self.assertEqual(self.run_install("--uninstall", env={"XDG_DATA_HOME": data}).returncode,
                         0)
        self.assertEqual(tree(self.home), before)

    def test_refusals_change_nothing(self):
        other = self.make_home("someone else")
        os.chown(other, 0, 0)  # root's, as /root is
        root_message = "Do not run install.sh as root or with sudo"
        other_message = f"HOME ({other}) is not your home folder"
        cases = [
            ("as root with the player's HOME (sudo -E)", dict(as_root=True), root_message),
            ("as root with root's HOME", dict(as_root=True, home=other), root_message),
            ("for another user's home", dict(home=other), other_message),
            ("without HOME", dict(home=""), "HOME is not set to your home folder"),
            ("with a line break in HOME", dict(home=self.home + "\nx"),
             f"HOME ({self.home}\nx) is not your home folder"),
        ]
        before = tree(self.top)
        for name, how, message in cases:
            for args in [[], ["--uninstall"]]:
                with self.subTest(name, args=args):
                    result = self.run_install(*args, **how)
                    self.assertEqual((result.returncode, result.stdout), (1, ""))
                    self.assertTrue(result.stderr.startswith(message), result.stderr)
                    self.assertEqual(tree(self.top), before)

    def test_a_failed_install_can_be_uninstalled(self):
        man = os.path.join(self.data(), "man")
        os.mkdir(man)
        self.give(man)
        os.chmod(man, 0o555)  # a folder the player may not write
        before = tree(self.home)
        result = self.run_install()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Installing Dornvex failed; what was put in place until then is removed "
                      f"by:\n  sh {self.data()}/dornvex/install.sh --uninstall\n", result.stderr)
        self.assertNotEqual(tree(self.home), before)
        result = self.run_install("--uninstall", script=os.path.join(self.data(), "dornvex",
                                                                     "install.sh"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(tree(self.home), before)

    def test_uninstall_removes_only_what_is_inside_its_folders(self):
        """A manifest is a file in the home folder: lines pointing elsewhere are left alone."""
        result = self.run_install()
        self.assertEqual(result.returncode, 0, result.stderr)
        outside = os.path.join(self.top, "outside")
        os.mkdir(outside)
        victims = {name: os.path.join(outside, name) for name in ["absolute", "dotdot", "dir"]}
        for name, path in victims.items():
            if name == "dir":
                os.mkdir(path)
            else:
                with open(path, "w") as f:
                    f.write(name)
        self.give(outside)
        data = self.data()
        kept = os.path.join(self.home, "kept")
        with open(kept, "w") as f:
            f.write("the player's own")
        self.give(kept)
        tampered = [f"file {victims['absolute']}",
                    f"file {data}/../../../outside/dotdot",
                    f"file {data}/./../../kept",
                    "file relative/path",
                    f"dir {victims['dir']}",
                    f"dir {data}/.."]
        with open(os.path.join(data, "dornvex", "installed-files"), "a") as f:
            f.write("".join(line + "\n" for line in tampered))
        result = self.run_install("--uninstall")
        self.assertEqual(result.returncode, 0, result.stderr)
        for line in tampered:
            kind, path = line.split(" ", 1)
            self.assertIn(f"Left alone (not a {kind.replace('dir', 'folder')} install.sh "
                          f"{'puts in place' if kind == 'file' else 'makes'}): {path}\n",
                          result.stderr)
        for path in list(victims.values()) + [kept]:
            self.assertTrue(os.path.exists(path), path)
        self.assertFalse(os.path.exists(os.path.join(data, "dornvex")))
        self.assertFalse(os.path.exists(os.path.join(self.home, ".local", "bin", "dornvex")))

    def test_uninstall_without_an_install_changes_nothing(self):
        before = tree(self.home)
        result = self.run_install("--uninstall")
        self.assertEqual(result.returncode, 0)
        self.assertIn("not installed", result.stdout)
        self.assertEqual(tree(self.home), before)


class DialogTest(PlayerTest):
    """--dialog, as the Install and Uninstall launchers run it: the outcome in a box of the
    desktop's dialog program (stand-ins that write down their arguments), or on stderr with a
    failing status when no box can be shown."""

    def tools(self, **scripts):
        folder = os.path.join(self.top, "tools")
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        for name, body in scripts.items():
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > " + shlex.quote(path + ".args") +
                        "\n" + body + "\n")
            os.chmod(path, 0o755)
        os.chmod(folder, 0o777)
        return folder

    def shown(self, name):
        with open(os.path.join(self.top, "tools", name + ".args"), "rb") as f:
            return [arg.decode() for arg in f.read().split(b"\0")[:-1]]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # This machine's programs but its dialog programs: only the stand-ins answer.
        cls.system = tempfile.mkdtemp(prefix="dornvex-nodialog-")
        os.chmod(cls.system, 0o755)
        for folder in ("/usr/bin", "/bin"):
            for name in os.listdir(folder):
                link = os.path.join(cls.system, name)
                if name not in ("zenity", "kdialog", "xmessage") and not os.path.lexists(link):
                    os.symlink(os.path.join(folder, name), link)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.system)
        super().tearDownClass()

    def run_dialog(self, *args, tools, desktop="", display=":dornvex-test"):
        env = {"PATH": tools + ":" + self.system, "XDG_CURRENT_DESKTOP": desktop}
        if display:
            env["DISPLAY"] = display
        return self.run_install("--dialog", *args, env=env)

    def test_the_outcome_in_a_box(self):
        for desktop, tool in [("KDE", "kdialog"), ("GNOME", "zenity"), ("", "zenity")]:
            with self.subTest(desktop=desktop):
                tools = self.tools(kdialog="exit 0", zenity="exit 0")
                result = self.run_dialog(tools=tools, desktop=desktop)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
                args = self.shown(tool)
                self.assertIn("--msgbox" if tool == "kdialog" else "--info", args)
                self.assertIn("Install Dornvex", " ".join(args))
                self.assertIn("Dornvex is installed for you", args[-1].replace("--text=", ""))
                if tool == "zenity":
                    self.assertIn("--no-markup", args)
        result = self.run_dialog("--uninstall", tools=self.tools(kdialog="exit 0"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.shown("kdialog")[:3], ["--title", "Uninstall Dornvex", "--msgbox"])
        self.assertIn("Dornvex removed", self.shown("kdialog")[3])

    def test_xmessage_when_neither_dialog_program_can(self):
        broken = "echo 'cannot open display: :dornvex-test' >&2; exit 1"
        for name, tools in [("neither there", {"xmessage": "exit 0"}),
                            ("neither reaching the display",
                             {"zenity": broken, "kdialog": broken, "xmessage": "exit 0"})]:
            with self.subTest(name):
                result = self.run_dialog(tools=self.tools(**tools))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
                args = self.shown("xmessage")
                self.assertEqual(args[:3], ["-title", "Install Dornvex", "-center"])
                self.assertIn("Dornvex is installed for you", args[3])
        os.chown(self.home, 0, 0)
        result = self.run_dialog(tools=self.tools(xmessage="exit 0"))
        self.assertEqual((result.returncode, result.stderr), (1, ""))
        self.assertIn("is not your home folder", self.shown("xmessage")[3])

    def test_a_failure_in_an_error_box(self):
        os.chown(self.home, 0, 0)
        result = self.run_dialog(tools=self.tools(kdialog="exit 0"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.shown("kdialog")[:3], ["--title", "Install Dornvex", "--error"])
        self.assertIn("is not your home folder", self.shown("kdialog")[3])

    def test_without_a_box_the_text_goes_to_stderr(self):
        broken = "echo 'cannot open display: :dornvex-test' >&2; exit 1"
        for name, tools, display in [
                ("no dialog program", {}, ":dornvex-test"),
                ("none reaching the display", {"zenity": broken, "kdialog": "exit 134",
                                               "xmessage": "echo 'Error: Cannot open display: "
                                                           ":dornvex-test' >&2; exit 1"},
                 ":dornvex-test"),
                ("no display", {"zenity": "exit 0"}, "")]:
            with self.subTest(name):
                result = self.run_dialog(tools=self.tools(**tools), display=display)
                self.assertEqual(result.returncode, 1)
                self.assertIn("Dornvex is installed for you", result.stderr)
                self.assertTrue(result.stderr.endswith(
                    "install.sh: no dialog program (kdialog, zenity or xmessage) could show "
                    "this\n"))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1].endswith(".tar.gz"):
        TARBALL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
