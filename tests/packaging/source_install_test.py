"""`cmake --install` of a build into the live system, and its removal, on a private prefix that
the desktop's lookups are pointed at (XDG_DATA_DIRS), so that nothing of this machine's own
system is touched: kvz.exe has its own type and Dornvex is its application at once, a package
build (DESTDIR) or a prefix the desktop does not read gets the files alone, and the uninstall
target's script takes away the files, the databases' entries and the folders the install made,
and nothing else.

    python3 source_install_test.py BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = SOURCE = ""
GAME_TYPE = "application/x-dornvex-game"


def tree(top):
    """Every name below top, as paths relative to it."""
    names = set()
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            names.add(os.path.relpath(os.path.join(root, name), top))
    return names


class SourceInstallTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="dornvex-install-")
        self.addCleanup(shutil.rmtree, self.top)
        self.prefix = os.path.join(self.top, "usr", "local")
        os.makedirs(self.prefix)
        self.game = os.path.join(self.top, "game", "kvz.exe")
        os.makedirs(os.path.dirname(self.game))
        with open(self.game, "wb") as f:
            f.write(b"MZ" + bytes(200))
        nowhere = os.path.join(self.top, "nowhere")
        # The desktop of a user whose system data is this prefix alone.
        self.env = {"PATH": os.path.join(self.prefix, "bin") + ":" + os.environ["PATH"],
                    "HOME": nowhere, "XDG_DATA_HOME": nowhere, "XDG_CONFIG_HOME": nowhere,
                    "XDG_CONFIG_DIRS": nowhere,
                    "XDG_DATA_DIRS": os.path.join(self.prefix, "share"), "LC_ALL": "C.UTF-8"}

    def install(self, env=None):
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", self.prefix],
                                env=env or self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("Warning", result.stderr)
        return result

    def uninstall(self):
        result = subprocess.run(["cmake", f"-DBUILD_DIR={BUILD}", "-P",
                                 os.path.join(SOURCE, "cmake", "Uninstall.cmake")],
                                env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)

    def lookup(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=60).stdout.strip()

    def test_a_live_install_is_active_and_its_removal_leaves_nothing(self):
        self.install()
        self.assertEqual(self.lookup("xdg-mime", "query", "filetype", self.game), GAME_TYPE)
        self.assertEqual(self.lookup("xdg-mime", "query", "default", GAME_TYPE),
                         "dornvex.desktop")
        self.assertIn("Registered applications:\n\tdornvex.desktop",
                      self.lookup("gio", "mime", GAME_TYPE))
        self.uninstall()
        self.assertEqual(tree(self.top), {"usr", "usr/local", "game", "game/kvz.exe"})

    def test_the_removal_leaves_what_was_there_before(self):
        share = os.path.join(self.prefix, "share")
        others = {"applications/other.desktop": "[Desktop Entry]\nType=Application\nName=Other\n"
                                                "Exec=true %f\nMimeType=text/x-other;\n",
                  "mime/packages/other.xml":
                      '<?xml version="1.0"?>\n<mime-info xmlns="http://www.freedesktop.org/'
                      'standards/shared-mime-info">\n<mime-type type="text/x-other">\n'
                      '<glob pattern="*.other"/>\n</mime-type>\n</mime-info>\n'}
        for name, text in others.items():
            os.makedirs(os.path.dirname(os.path.join(share, name)), exist_ok=True)
            with open(os.path.join(share, name), "w") as f:
                f.write(text)
        os.makedirs(os.path.join(share, "man"))  # as Debian makes it, empty
        subprocess.run(["update-mime-database", os.path.join(share, "mime")], env=self.env,
                       check=True)
        before = tree(self.top)
        self.install()
        self.assertEqual(self.lookup("xdg-mime", "query", "filetype", self.game), GAME_TYPE)
        self.uninstall()
        after = tree(self.top)
        self.assertTrue(set(others) | {"man"} <= {os.path.relpath(os.path.join(self.top, n),
                                                                  share)
                                                  for n in after}, sorted(after))
        self.assertFalse({n for n in after - before if "dornvex" in n}, sorted(after - before))
        # The databases know the other type still, and no longer Dornvex's.
        self.assertNotEqual(self.lookup("xdg-mime", "query", "filetype", self.game), GAME_TYPE)
        with open(os.path.join(share, "mime", "globs2")) as f:
            globs = f.read()
        self.assertIn("text/x-other:*.other", globs)
        self.assertNotIn(GAME_TYPE, globs)
        with open(os.path.join(share, "applications", "mimeinfo.cache")) as f:
            self.assertNotIn("dornvex", f.read())

    def test_a_staging_install_gets_the_files_alone(self):
        elsewhere = {**self.env, "XDG_DATA_DIRS": os.path.join(self.top, "nowhere")}
        for name, env in [("a prefix the desktop does not read", elsewhere),
                          ("DESTDIR", {**self.env, "DESTDIR": os.path.join(self.top, "stage")})]:
            with self.subTest(name):
                self.install(env)
                installed = tree(self.top)
                self.assertFalse({n for n in installed if n.endswith(("mime.cache",
                                                                       "mimeinfo.cache"))},
                                 sorted(installed))
                self.assertFalse(os.path.exists(os.path.join(BUILD, "install_folders.txt")))
                shutil.rmtree(os.path.join(self.top, "usr"), ignore_errors=True)
                shutil.rmtree(os.path.join(self.top, "stage"), ignore_errors=True)
                os.makedirs(self.prefix)


if __name__ == "__main__":
    BUILD, SOURCE = (os.path.abspath(a) for a in sys.argv[1:3])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
