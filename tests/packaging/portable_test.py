"""The portable build's install.sh in a home folder of this machine (where the desktop's database
tools exist), and scripts/deps.sh on a system without apt (this machine with apt and dpkg taken
out of PATH).

    python3 portable_test.py dornvex-<version>-linux-x86_64.tar.gz
"""
import os
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
TARBALL = ""


def tree(root):
    """Every path under root with its size (folders as -1), for before/after comparisons."""
    listing = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            listing[os.path.relpath(path, root)] = -1 if os.path.isdir(path) else os.path.getsize(path)
    return listing


class InstallScriptTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dornvex-portable-")
        with tarfile.open(TARBALL) as tar:
            tar.extractall(self.tmp)
        (self.unpacked,) = [os.path.join(self.tmp, d) for d in os.listdir(self.tmp)]
        # A home folder with a space in its path and things of its own in ~/.local.
        self.home = os.path.join(self.tmp, "the player")
        self.share = os.path.join(self.home, ".local", "share")
        os.makedirs(os.path.join(self.share, "applications"))
        os.makedirs(os.path.join(self.home, ".local", "bin"))
        with open(os.path.join(self.share, "applications", "other.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                    "MimeType=text/plain;\n")
        with open(os.path.join(self.home, ".local", "bin", "other"), "w") as f:
            f.write("#!/bin/sh\n")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def install_sh(self, *args):
        env = dict(os.environ, HOME=self.home, PATH="/usr/bin:/bin")
        return subprocess.run(["sh", os.path.join(self.unpacked, "install.sh"), *args], env=env,
                              check=True, capture_output=True, text=True).stdout

    def test_installs_for_the_user_and_uninstalls_exactly_that(self):
        subprocess.run(["update-desktop-database", os.path.join(self.share, "applications")],
                       check=True)
        before = tree(self.home)
        out = self.install_sh()
        self.assertIn("add %s/.local/bin to your PATH" % self.home, out)
        self.install_sh()  # again: replaces the first install
        local = os.path.join(self.home, ".local")
        for path in ("bin/dornvex", "bin/dornvex-cli", "bin/dornvex-open",
                     "share/mime/packages/dornvex.xml", "share/man/man1/dornvex-cli.1.gz",
                     "share/icons/hicolor/48x48/apps/dornvex.png"):
            self.assertTrue(os.path.isfile(os.path.join(local, path)), path)
        self.assertTrue(os.access(os.path.join(local, "bin", "dornvex"), os.X_OK))

        # The entry names the programs by their paths, quoted as desktop entries quote.
        with open(os.path.join(self.share, "applications", "dornvex.desktop")) as f:
            exec_line = next(line for line in f if line.startswith("Exec="))
        self.assertEqual(shlex.split(exec_line[len("Exec="):]),
                         ["env", "DORNVEX=%s/bin/dornvex" % local, "%s/bin/dornvex-open" % local,
                          "%f"])

        # The user's databases were remade: kvz.exe has its type and Dornvex is its handler.
        # (xdg-mime splits its search path at spaces: it looks through a link without one.)
        link = os.path.join(self.tmp, "share")
        os.symlink(self.share, link)
        env = dict(os.environ, XDG_DATA_HOME=link, XDG_DATA_DIRS="/nonexistent",
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "config"))
        env.pop("XDG_CURRENT_DESKTOP", None)
        game = os.path.join(self.tmp, "KVZ.EXE")
        open(game, "wb").close()
        query = lambda *args: subprocess.run(["xdg-mime", "query", *args], env=env, check=True,
                                             capture_output=True, text=True).stdout.strip()
        self.assertEqual(query("filetype", game), "application/x-dornvex-game")
        self.assertEqual(query("default", "application/x-dornvex-game"), "dornvex.desktop")

        out = self.install_sh("--uninstall")
        self.assertIn("Dornvex removed", out)
        # mimeinfo.cache is remade without Dornvex; everything else is as it was.
        after = tree(self.home)
        after.pop(os.path.join(".local", "share", "applications", "mimeinfo.cache"))
        before.pop(os.path.join(".local", "share", "applications", "mimeinfo.cache"))
        self.assertEqual(after, before)
        with open(os.path.join(self.share, "applications", "mimeinfo.cache")) as f:
            self.assertNotIn("dornvex", f.read())

    def test_uninstall_without_an_install_changes_nothing(self):
        before = tree(self.home)
        self.assertIn("not installed", self.install_sh("--uninstall"))
        self.assertEqual(tree(self.home), before)


class DepsScriptTest(unittest.TestCase):
    """deps.sh where there is no apt: this machine's programs, less apt's and dpkg's."""

    def without(self, *left_out):
        path = tempfile.mkdtemp(prefix="dornvex-noapt-")
        self.addCleanup(shutil.rmtree, path)
        for folder in ("/usr/local/bin", "/usr/bin", "/bin"):
            for name in os.listdir(folder):
                link = os.path.join(path, name)
                if name in left_out or os.path.lexists(link):
                    continue
                os.symlink(os.path.join(folder, name), link)
        env = dict(os.environ, PATH=path)
        return subprocess.run(["bash", os.path.join(SOURCE, "scripts", "deps.sh"), "--run"],
                              env=env, capture_output=True, text=True)

    NO_APT = ("apt-get", "apt", "dpkg", "dpkg-query")

    def test_everything_there_needs_no_apt(self):
        result = self.without(*self.NO_APT)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_what_is_missing_is_named_and_the_portable_build_offered(self):
        result = self.without(*self.NO_APT, "cmake", "fltk-config")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, "")
        for words in ("This system has no apt, so nothing was installed",
                      "  - CMake 3.25 or newer\n",
                      "  - FLTK 1.3 with its development files (fltk-devel, fltk)\n",
                      "bash scripts/package.sh --portable", "sh install.sh"):
            self.assertIn(words, result.stderr)
        self.assertNotIn("libjpeg", result.stderr)


if __name__ == "__main__":
    TARBALL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
