"""What each package owes the libraries linked into its programs: every package whose programs
hold a library's code carries that library's credit and licence in its own texts.

    python3 credits_test.py DEB TARBALL ZIP    (as scripts/package.sh --all makes them)

A library is recognised in a program by bytes only its code holds, so a package that starts
linking one in without its credit fails here, and one that stops no longer needs it.
"""
import io
import re
import subprocess
import sys
import tarfile
import unittest
import zipfile

PACKAGES = {}

# name, bytes of its code in a program, what the package's texts must then say
LIBRARIES = [
    ("libjpeg-turbo", b"Bogus message code", [
        "This software is based in part on the work of the Independent JPEG Group.",
        'the accompanying documentation must state that "this software is based in part on the '
        'work of the Independent JPEG Group".',  # the IJG licence itself
        "Neither the name of the libjpeg-turbo Project nor the names of its contributors",
        "The origin of this software must not be misrepresented",  # the SIMD code's zlib licence
    ]),
    ("FLTK", b"Fl_Double_Window", [
        "based in part on the work of the FLTK project",
        "Static linking of applications and widgets to the FLTK library does not constitute a "
        "derivative work",
    ]),
    ("winpthreads", b"winpthreads", [
        "winpthreads: Copyright (c) 2011-2016 mingw-w64 project",
        "The above copyright notice and this permission notice shall be included in all copies "
        "or substantial portions of the Software.",
    ]),
]


def words(text):
    """Text with its line breaks and indents as single spaces: each text wraps as it likes."""
    return " ".join(text.split())


def deb_files(path):
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True,
                          check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return {m.name.lstrip("./"): tar.extractfile(m).read() for m in tar if m.isfile()}


def tarball_files(path):
    with tarfile.open(path) as tar:
        return {m.name.split("/", 1)[1]: tar.extractfile(m).read() for m in tar if m.isfile()}


def zip_files(path):
    with zipfile.ZipFile(path) as archive:
        return {name.split("/", 1)[1]: archive.read(name) for name in archive.namelist()
                if not name.endswith("/")}


class CreditsTest(unittest.TestCase):
    # package, how to list it, its programs, its texts, the libraries its programs must hold
    CASES = [
        ("deb", deb_files, r"usr/bin/[^/]+$", ["usr/share/doc/dornvex/copyright"],
         {"libjpeg-turbo", "FLTK"}),
        ("tarball", tarball_files, r"bin/[^/]+$",
         ["README.txt", "LICENSE", "share/doc/dornvex/copyright"], {"libjpeg-turbo", "FLTK"}),
        ("zip", zip_files, r"[^/]+\.exe$", ["README.txt", "LICENSE.txt"], {"winpthreads"}),
    ]

    def test_each_package_credits_what_its_programs_hold(self):
        for package, read, programs, texts, expected in self.CASES:
            with self.subTest(package):
                files = read(PACKAGES[package])
                binaries = [data for name, data in files.items() if re.match(programs, name)]
                self.assertTrue(binaries, sorted(files))
                held = {name for name, code, _ in LIBRARIES
                        if any(code in data for data in binaries)}
                # The signatures still find what the build is known to link in.
                self.assertEqual(held, expected)
                documents = words(" ".join(files[name].decode("utf-8") for name in texts))
                for name, _, required in LIBRARIES:
                    if name not in held:
                        continue
                    for sentence in required:
                        self.assertIn(words(sentence), documents, f"{name} in {package}")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    PACKAGES.update(zip(["deb", "tarball", "zip"], sys.argv[1:4]))
    del sys.argv[1:4]
    unittest.main(verbosity=2)
