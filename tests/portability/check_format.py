"""The tracked C++ sources as the project's .clang-format lays them out: clang-format names each
line it would change and fails. `clang-format -i` on a file lays it out.

    python3 check_format.py <clang-format> <source root>
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import machine  # noqa: E402

clang_format, root = sys.argv[1:3]
# Which files are the project's is git's to say (scripts/deps.sh installs it); a source tree
# without its history has no list.
machine.need_or_exit("git, to list the tracked sources", shutil.which("git"))
if subprocess.run(["git", "-C", root, "rev-parse", "--is-inside-work-tree"],
                  capture_output=True).returncode != 0:
    print(f"skipped: {root} is no git checkout, so which files are tracked is unknown")
    sys.exit(machine.SKIP_EXIT)
files = subprocess.run(["git", "ls-files", "-z", "--", "*.cpp", "*.h"], cwd=root, check=True,
                       capture_output=True).stdout.decode().split("\0")
files = [name for name in files if name]
if subprocess.run([clang_format, "--dry-run", "-Werror", *files], cwd=root).returncode != 0:
    sys.exit(1)
version = subprocess.run([clang_format, "--version"], capture_output=True, text=True).stdout
print(f"{len(files)} files laid out as .clang-format says ({version.strip()})")
