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
        self.assertIn("application/x-ms-dos-executable", entry)

        # Started from elsewhere, as a file manager would start it.
        process = subprocess.Popen(["dornvex-open", self.target], cwd=os.path.expanduser("~"))
        try:
            window = e2e.wait_for(lambda: e2e.windows(e2e.MAIN_TITLE), "the main window")[0]
            e2e.run("xdotool", "windowactivate", "--sync", window)
            e2e.key("alt+p")
            e2e.wait_for(lambda: e2e.windows(e2e.BOX_TITLE), "the message box")
            e2e.key("Return")
            e2e.wait_for(lambda: not e2e.windows(e2e.BOX_TITLE), "the box to close")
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
