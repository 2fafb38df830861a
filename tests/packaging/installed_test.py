"""The installed package, used as a player would: kvz.exe opened with Dornvex from the file
manager (the desktop entry's launcher with the file's path), one Alt+P, the bytes checked. Runs
under with_xvfb.sh --wm after the .deb has been installed.

    python3 installed_test.py
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "app"))
import e2e_test as e2e  # noqa: E402  (the window helpers)


class InstalledPackageTest(unittest.TestCase):
    def setUp(self):
        self.game = tempfile.mkdtemp(prefix="dornvex-installed-")
        self.target = os.path.join(self.game, "kvz.exe")
        self.original = os.urandom(e2e.TARGET_SIZE)
        with open(self.target, "wb") as f:
            f.write(self.original)

    def tearDown(self):
        shutil.rmtree(self.game)

    def test_open_with_dornvex_patches_the_chosen_game(self):
        desktop = "/usr/share/applications/dornvex.desktop"
        with open(desktop) as f:
            entry = f.read()
        self.assertIn("Exec=dornvex-open %f", entry)
        self.assertIn("\nMimeType=application/x-dornvex-game;\n", entry)

        # Started from elsewhere, as a file manager would start it.
        process = subprocess.Popen(["dornvex-open", self.target], cwd=os.path.expanduser("~"))
        try:
            e2e.patch_in_window()
            with open(self.target, "rb") as f:
                data = f.read()
            self.assertEqual(data[e2e.WIDTH_OFFSET:e2e.WIDTH_OFFSET + 2], b"\xc0\x03")
            self.assertEqual(data[e2e.HEIGHT_OFFSET:e2e.HEIGHT_OFFSET + 2], b"\x58\x02")
            with open(os.path.join(self.game, "kvz.bak"), "rb") as f:
                self.assertEqual(f.read(), self.original)
            e2e.run("wmctrl", "-c", e2e.MAIN_TITLE)
            self.assertEqual(process.wait(timeout=30), 0)
        finally:
            if process.poll() is None:
                process.kill()

    def test_shell_completions_where_debians_shells_look(self):
        for path in ("/usr/share/bash-completion/completions/dornvex-cli",
                     "/usr/share/zsh/vendor-completions/_dornvex-cli",
                     "/usr/share/fish/vendor_completions.d/dornvex-cli.fish"):
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(path))
        # The file as installed, asked what 'set 1920x1' completes to.
        offered = subprocess.run(
            ["bash", "-c", "source /usr/share/bash-completion/completions/dornvex-cli; "
             "COMP_WORDS=(dornvex-cli set 1920x1); COMP_CWORD=2; _dornvex_cli; "
             "printf '%s\\n' \"${COMPREPLY[@]}\""], capture_output=True, text=True, check=True)
        self.assertEqual(offered.stdout, "1920x1080\n1920x1200\n")

    def test_a_folder_without_the_game_is_explained_not_opened(self):
        other = os.path.join(self.game, "other")
        os.mkdir(other)
        chosen = os.path.join(other, "setup.exe")
        open(chosen, "wb").close()
        env = dict(os.environ, PATH="/usr/bin:/bin")  # no zenity: the text goes to xmessage
        process = subprocess.Popen(["dornvex-open", chosen], env=env, start_new_session=True)
        try:
            e2e.wait_for(lambda: e2e.windows("Dornvex"), "the explanation")
            self.assertFalse(e2e.windows(e2e.MAIN_TITLE))
        finally:
            os.killpg(process.pid, signal.SIGTERM)  # the launcher and its xmessage
            process.wait()
            e2e.wait_for(lambda: not e2e.windows("Dornvex"), "the explanation to go")


GAME_TYPE = "application/x-dornvex-game"
# The types Windows programs get, which Wine's desktop entry claims.
WINDOWS_TYPES = ("application/x-ms-dos-executable", "application/x-msdownload",
                 "application/vnd.microsoft.portable-executable")


class GameFileTypeTest(unittest.TestCase):
    """kvz.exe, and only kvz.exe, opens with Dornvex; every other Windows program stays with
    its own handler. The lookups go through the system's databases, as the package's triggers
    left them; the user's own settings are kept out (empty XDG home folders)."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dornvex-mime-")
        self.game = os.path.join(self.tmp, "game")
        self.downloads = os.path.join(self.tmp, "Downloads")
        os.mkdir(self.game)
        os.mkdir(self.downloads)
        self.original = os.urandom(e2e.TARGET_SIZE)
        for path in (os.path.join(self.game, "kvz.exe"), os.path.join(self.downloads, "setup.exe")):
            with open(path, "wb") as f:
                f.write(self.original)
        # A stand-in for Wine's desktop entry, in a data folder searched after the system's, so
        # that Dornvex would win every tie: it writes down what it was asked to open.
        self.opened = os.path.join(self.tmp, "wine-opened")
        wine_share = os.path.join(self.tmp, "wine-share")
        applications = os.path.join(wine_share, "applications")
        os.makedirs(applications)
        stand_in = os.path.join(self.tmp, "wine-stand-in")
        with open(stand_in, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened)
        os.chmod(stand_in, 0o755)
        with open(os.path.join(applications, "wine.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Wine Windows Program Loader\n"
                    "Exec=%s %%f\nNoDisplay=true\nMimeType=%s;\n"
                    % (stand_in, ";".join(WINDOWS_TYPES)))
        subprocess.run(["update-desktop-database", applications], check=True)
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.tmp, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                        XDG_DATA_DIRS="/usr/local/share:/usr/share:" + wine_share)
        self.env.pop("XDG_CURRENT_DESKTOP", None)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def query(self, *args, desktop=None):
        env = dict(self.env, XDG_CURRENT_DESKTOP=desktop) if desktop else self.env
        return subprocess.run(["xdg-mime", "query", *args], env=env, check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_the_game_file_has_a_type_of_its_own_whatever_its_case(self):
        upper = os.path.join(self.tmp, "upper")
        os.mkdir(upper)
        shutil.copy(os.path.join(self.game, "kvz.exe"), os.path.join(upper, "KVZ.EXE"))
        cases = [(os.path.join(self.game, "kvz.exe"), GAME_TYPE),
                 (os.path.join(upper, "KVZ.EXE"), GAME_TYPE),
                 (os.path.join(self.downloads, "setup.exe"), "application/x-ms-dos-executable")]
        # The generic lookup (File::MimeInfo) and GNOME's (gio) read the same database.
        for desktop in (None, "GNOME"):
            for path, expected in cases:
                with self.subTest(desktop=desktop, file=os.path.basename(path)):
                    self.assertEqual(self.query("filetype", path, desktop=desktop), expected)
        self.assertEqual(self.query("default", GAME_TYPE), "dornvex.desktop")

    def test_windows_programs_are_not_claimed(self):
        for mime_type in WINDOWS_TYPES:
            with self.subTest(mime_type=mime_type):
                self.assertEqual(self.query("default", mime_type), "wine.desktop")
        with open("/usr/share/applications/dornvex.desktop") as f:
            mime_types = [line for line in f if line.startswith("MimeType=")]
        self.assertEqual(mime_types, ["MimeType=%s;\n" % GAME_TYPE])

    def test_gio_open_runs_setup_exe_with_wine_and_kvz_exe_with_dornvex(self):
        setup = os.path.join(self.downloads, "setup.exe")
        subprocess.run(["gio", "open", setup], env=self.env, check=True, timeout=30)
        e2e.wait_for(lambda: os.path.exists(self.opened), "the stand-in Wine to be started")
        with open(self.opened) as f:
            self.assertEqual(f.read(), setup + "\n")
        self.assertFalse(e2e.windows(e2e.MAIN_TITLE))

        target = os.path.join(self.game, "kvz.exe")
        subprocess.run(["gio", "open", target], env=self.env, check=True, timeout=30)
        window = e2e.wait_for(lambda: e2e.windows(e2e.MAIN_TITLE), "the main window")[0]
        try:
            # One Patch: its files land beside kvz.exe, so Dornvex runs in the game's folder.
            e2e.run("xdotool", "windowactivate", "--sync", window)
            e2e.key("alt+p")
            e2e.wait_for(lambda: e2e.windows(e2e.BOX_TITLE), "the message box")
            e2e.key("Return")
            e2e.wait_for(lambda: not e2e.windows(e2e.BOX_TITLE), "the box to close")
            with open(target, "rb") as f:
                data = f.read()
            self.assertEqual(data[e2e.WIDTH_OFFSET:e2e.WIDTH_OFFSET + 2], b"\xc0\x03")
            with open(os.path.join(self.game, "kvz.bak"), "rb") as f:
                self.assertEqual(f.read(), self.original)
        finally:
            e2e.run("wmctrl", "-c", e2e.MAIN_TITLE)
            e2e.wait_for(lambda: not e2e.windows(e2e.MAIN_TITLE), "the window to close")
        with open(self.opened) as f:
            self.assertEqual(f.read(), setup + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
