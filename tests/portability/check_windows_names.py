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

Which sources are toolkit-free is the build's to say (tests/CMakeLists.txt writes the lists):
those of the program's targets outside the platform's own layers, and the folders they include
from. The headers are the project's own that those sources include, followed through the
headers themselves.

Usage: check_windows_names.py <mingw g++> <source root> <sources list> <include folders list>
"""
import pathlib
import re
import subprocess
import sys

# Macros the C and C++ standard libraries define themselves (errno, EOF, ...): every platform
# has them, so using them is no clash with <windows.h>.
STANDARD_HEADERS = ["cerrno", "cstdio", "cstdlib", "cstring", "climits", "cstdint", "cwchar",
                    "csignal", "cmath", "cassert", "cstddef", "cfloat", "clocale", "ctime", "cctype"]
DEFINES = ['-DDORNVEX_VERSION="0"']  # what the build defines for the shared sources
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def lines_of(path):
    return [pathlib.Path(line) for line in path.read_text(encoding="utf-8").splitlines() if line]


def included_headers(sources, include_dirs, root):
    """The project's headers the sources include, directly or through other headers."""
    found, queue = set(), list(sources)
    while queue:
        path = queue.pop()
        for name in QUOTED_INCLUDE.findall(path.read_text(encoding="utf-8")):
            for folder in [path.parent, *include_dirs]:
                header = (folder / name).resolve()
                if header.is_file():
                    if root in header.parents and header not in found:
                        found.add(header)
                        queue.append(header)
                    break
    return sorted(found)


def identifiers(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\])*'", "''", text)
    text = re.sub(r"^\s*#\s*include[^\n]*", "", text, flags=re.M)
    return set(re.findall(r"\b[A-Za-z_]\w*\b", text))


def main():
    compiler, root = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
    include_dirs = lines_of(pathlib.Path(sys.argv[4]))
    def macros_of(source):
        text = subprocess.run([compiler, "-std=c++20", "-dM", "-E", "-x", "c++", "-"],
                              input=source, capture_output=True, text=True, check=True).stdout
        return {line.split()[1].split("(")[0] for line in text.splitlines()
                if line.startswith("#define ")}

    # Macros the C and C++ standard headers define too (errno, EOF, ...) are every platform's.
    standard = macros_of("".join(f"#include <{h}>\n" for h in STANDARD_HEADERS))
    macros = macros_of("#include <windows.h>\n") - standard

    failures = []
    listed = lines_of(pathlib.Path(sys.argv[3]))
    headers = included_headers(listed, include_dirs, root)
    sources = sorted({*(path.resolve() for path in listed), *headers})
    for path in sources:
        clashes = sorted(identifiers(path.read_text(encoding="utf-8")) & macros)
        if clashes:
            failures.append(f"{path.relative_to(root)}: <windows.h> macros: {', '.join(clashes)}")

    unit = "#include <windows.h>\n" + "".join(f'#include "{path}"\n' for path in headers)
    flags = ["-std=c++20", "-fsyntax-only", *(f"-I{d}" for d in include_dirs), *DEFINES]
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
