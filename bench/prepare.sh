# Sourced by the benchmark scripts: installs what is missing, builds the benchmark targets in
# $build (the script's first argument, default build/release) and moves into a scratch folder
# that is removed on exit. Sets root, build (absolute) and scratch. A script that needs fewer
# targets than all of `bench` names them in bench_targets before sourcing this.
set -euo pipefail
root=$(realpath "$(dirname "${BASH_SOURCE[0]}")/..")
build=$(realpath -m "$root/${1:-build/release}")
bash "$root/scripts/deps.sh" --bench
[[ -d $build ]] || cmake --preset release -S "$root" >/dev/null
cmake --build "$build" --target ${bench_targets:-bench} -j2 >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/dornvex-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
