#!/usr/bin/env bash
# The tracked C++ sources as the project's .clang-format lays them out: clang-format names each
# line it would change and fails. `clang-format -i` on a file lays it out.
#   check_format.sh <clang-format> <source root>
set -euo pipefail
clang_format=$1
root=$2
# Which files are the project's is git's to say; a source tree without its history has no list.
# Without git, a checkout is a machine's lack (scripts/deps.sh installs it), said as every such
# test says it (tests/support/machine.py).
if ! command -v git >/dev/null; then
  what="git, to list the tracked sources"
  if [[ ${DORNVEX_REQUIRE_MACHINE:-} == 1 ]]; then
    echo "needs $what, which this machine must have (DORNVEX_REQUIRE_MACHINE=1)" >&2
    exit 1
  fi
  [[ -n ${DORNVEX_SKIP_LOG:-} ]] && echo "FormatCheck: needs $what" >>"$DORNVEX_SKIP_LOG"
  echo "skipped: needs $what"
  exit 77
fi
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $root is no git checkout, so which files are tracked is unknown"
  exit 77
fi
cd "$root"
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
"$clang_format" --dry-run -Werror "${files[@]}"
echo "${#files[@]} files laid out as .clang-format says ($("$clang_format" --version))"
