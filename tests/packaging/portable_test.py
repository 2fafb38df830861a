"""scripts/deps.sh on a system without apt (this machine with apt and dpkg taken out of PATH),
which points to the portable build. The portable build's install.sh has installer_test.py.

    python3 portable_test.py
"""
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))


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
    unittest.main(verbosity=2)
