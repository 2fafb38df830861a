#!/usr/bin/env bash
# The tracked C++ sources as the project's .clang-format lays them out: clang-format names each
# line it would change and fails. `clang-format -i` on a file lays it out.
#   check_format.sh <clang-format> <source root>
set -euo pipefail
clang_format=$1
root=$2
# Which files are the project's is git's to say; a source tree without its history has no list.
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $root is no git checkout, so which files are tracked is unknown"
  exit 77
fi
cd "$root"
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
"$clang_format" --dry-run -Werror "${files[@]}"
echo "${#files[@]} files laid out as .clang-format says ($("$clang_format" --version))"
