#!/usr/bin/env python3
"""Keeps the toolkit-free sources safe to compile next to <windows.h>.

<windows.h> turns many plain names into macros (CopyFile becomes CopyFileA, FindResource
FindResourceA, ...). A project name that collides is silently renamed in a Win32 backend, or
stops overriding a virtual function. This check
  1. lists every macro <windows.h> defines and fails on any identifier of ours (in headers and
     sources) that is one, and
  2. compiles the toolkit-free headers, all in one translation unit, after <windows.h>: that is
     how a Win32 backend file sees them. The sources themselves need no such compile: the
     Windows presets build every one of them for real, and step 1 covers their names.

Usage: check_windows_names.py <mingw g++> <source root>
"""
import pathlib
import re
import subprocess
import sys

# Folders whose code is toolkit-free and shared by every platform. Backend folders (posix/,
# win32/, fltk/, and cli's x11/, xproto/ and none/) and one-platform files named after their
# backend (media/JpegWic.cpp) are left out: they are built for one platform only.
SHARED = ["patcher", "fileio", "finder", "gui", "app", "cli"]
BACKENDS = {"posix", "win32", "fltk", "x11", "xproto", "none"}
BACKEND_FILE_SUFFIXES = ("Libjpeg", "Wic", "Win32", "Posix")
# Macros the C and C++ standard libraries define themselves (errno, EOF, ...): every platform
# has them, so using them is no clash with <windows.h>.
STANDARD_HEADERS = ["cerrno", "cstdio", "cstdlib", "cstring", "climits", "cstdint", "cwchar",
                    "csignal", "cmath", "cassert", "cstddef", "cfloat", "clocale", "ctime", "cctype"]
INCLUDE_DIRS = ["patcher", "fileio", "finder", "gui", "gui/include", "app"]
DEFINES = ['-DDORNVEX_VERSION="0"']  # what the build defines for the shared sources


def shared_sources(root):
    for folder in SHARED:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            if BACKENDS & set(path.relative_to(base).parts[:-1]):
                continue
            if path.stem.endswith(BACKEND_FILE_SUFFIXES):
                continue
            if "<jpeglib.h>" in path.read_text(encoding="utf-8"):
                continue  # the libjpeg decoder is built on Linux only
            yield path


def identifiers(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\])*'", "''", text)
    text = re.sub(r"^\s*#\s*include[^\n]*", "", text, flags=re.M)
    return set(re.findall(r"\b[A-Za-z_]\w*\b", text))


def main():
    compiler, root = sys.argv[1], pathlib.Path(sys.argv[2])
    def macros_of(source):
        text = subprocess.run([compiler, "-std=c++20", "-dM", "-E", "-x", "c++", "-"],
                              input=source, capture_output=True, text=True, check=True).stdout
        return {line.split()[1].split("(")[0] for line in text.splitlines()
                if line.startswith("#define ")}

    # Macros the C and C++ standard headers define too (errno, EOF, ...) are every platform's.
    standard = macros_of("".join(f"#include <{h}>\n" for h in STANDARD_HEADERS))
    macros = macros_of("#include <windows.h>\n") - standard

    failures = []
    sources = list(shared_sources(root))
    for path in sources:
        clashes = sorted(identifiers(path.read_text(encoding="utf-8")) & macros)
        if clashes:
            failures.append(f"{path.relative_to(root)}: <windows.h> macros: {', '.join(clashes)}")

    headers = [path for path in sources if path.suffix == ".h"]
    unit = "#include <windows.h>\n" + "".join(f'#include "{path.resolve()}"\n' for path in headers)
    flags = ["-std=c++20", "-fsyntax-only", *(f"-I{root / d}" for d in INCLUDE_DIRS), *DEFINES]
    result = subprocess.run([compiler, *flags, "-x", "c++", "-"], input=unit, capture_output=True,
                            text=True)
    if result.returncode != 0:
        failures.append("the headers do not compile after <windows.h>:\n" + result.stderr)

    print(f"checked {len(sources)} files ({len(headers)} headers compiled) against {len(macros)} macros of <windows.h>")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
