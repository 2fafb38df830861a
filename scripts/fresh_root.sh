#!/usr/bin/env bash
# The README's test command where a newcomer meets it: a fresh minimal Debian 12
# (debootstrap --variant=minbase, nothing else in it), a clone of this commit inside, run as root
# in a chroot with an emptied environment, `bash scripts/test.sh` exactly as the README writes
# it. Then once more without CAP_SYS_ADMIN, as a default container runs it (the dev preset, on
# the same system and build). Both must pass; what they skip is listed, and a skip for anything
# but what Wine or a container cannot have fails the run, since all else is there.
# Needs root (CI runs it). Uncommitted changes are not part of the run.
#
#   fresh_root.sh [--keep]    --keep: leave the system in place afterwards (its path is printed)
#
# The bare system is made once per machine and kept in /var/cache/dornvex-roots (make_root.sh
# --bare); every run works on a copy. The Debian packages the test command installs (about 470)
# are kept between runs in /var/cache/dornvex-roots/apt-archives, seeded from this machine's own
# apt cache, so that a run downloads only what changed; the system itself never keeps them.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
((EUID == 0)) || { echo "fresh_root.sh needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
keep=0
[[ "${1:-}" == --keep ]] && keep=1

# Everything below is mounted in a mount namespace of this run's own, so nothing it mounts is
# seen outside, and nothing stays mounted even if the run is killed; the trap unmounts all the
# same. The chroot's root stays a plain folder, no mount point, as in a newcomer's chroot.
if [[ -z ${DORNVEX_FRESH_ROOT_NS:-} ]] && unshare --mount --propagation private true 2>/dev/null; then
  DORNVEX_FRESH_ROOT_NS=1 exec unshare --mount --propagation private bash "$self" "$@"
fi

cache=${DORNVEX_ROOTS_CACHE:-/var/cache/dornvex-roots}
commit=$(git rev-parse HEAD)
[[ -z $(git status --porcelain --untracked-files=no) ]] ||
  echo "note: uncommitted changes are not part of the run (it tests $commit)" >&2

# One run at a time on a machine: they share the package cache.
mkdir -p "$cache"
exec {lock}>"$cache/fresh-root.lock"
flock "$lock"

started=$SECONDS
bare=$(bash tests/packaging/make_root.sh --bare bookworm)
echo "== fresh root: bare system $bare ready after $((SECONDS - started)) s"

work=$(mktemp -d "${TMPDIR:-/tmp}/dornvex-fresh.XXXXXX")
root=$work/root
mounts=()
cleanup() {
  local status=$? pid mount
  # Whatever a test left running inside (an X server, a wineserver) holds its mounts.
  for pid in /proc/[0-9]*; do
    [[ $(readlink "$pid/root" 2>/dev/null) == "$root"* ]] && { kill -9 "${pid#/proc/}" || true; }
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -R "${mounts[i]}" 2>/dev/null || umount -lR "${mounts[i]}" 2>/dev/null || true
  done
  if ((keep)); then
    echo "the system is left in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

cp -a "$bare" "$root"
rm -f "$root/.complete"
# Its "/" as on any system (a folder from mktemp is the owner's only): other users, apt's
# downloader among them, must get through it.
chmod 755 "$root"
bare_packages=$(chroot "$root" dpkg-query -W -f '${Status}\n' | grep -c ' installed$')

# The clone, as a contributor makes it (git is not needed inside). A commit on no branch (a CI
# checkout) is handed over by itself.
clone=$root/root/dornvex
git clone -q --no-checkout --no-hardlinks "$PWD" "$clone"
git -C "$clone" cat-file -e "$commit^{commit}" 2>/dev/null ||
  git push -q "$clone" "+$commit:refs/heads/fresh-root"
git -C "$clone" checkout -q --detach "$commit"

# This machine's Debian sources (the release, its updates and security, as any installed
# Debian has) and its name server, as a newcomer's system has them; other vendors' sources
# are left out.
cp /etc/resolv.conf "$root/etc/resolv.conf"
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f $f ]] || continue
  uris=$(grep -E '^[[:space:]]*(deb|URIs:)[[:space:]]' "$f" | grep -oE 'https?://[^[:space:]]+' || true)
  [[ -n $uris ]] && ! grep -qvE '/debian(-security)?/?$' <<<"$uris" && sources+=("$f")
done
if ((${#sources[@]})); then
  : >"$root/etc/apt/sources.list"
  cp "${sources[@]}" "$root/etc/apt/sources.list.d/"
fi

archives=$cache/apt-archives
mkdir -p "$archives/partial"
# Links where the machine's own cache is on the same disk, copies otherwise; never replaced.
cp -ln /var/cache/apt/archives/*.deb "$archives/" 2>/dev/null ||
  cp -n /var/cache/apt/archives/*.deb "$archives/" 2>/dev/null || true

mount_into() {  # mount_into TARGET mount-arguments...
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}
mount_into /proc -t proc proc
mount_into /sys -t sysfs sysfs
mount_into /dev --bind /dev
mount_into /dev/pts --bind /dev/pts
mount_into /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
mount_into /var/cache/apt/archives --bind "$archives"

in_root() {  # in_root COMMAND: a bash command in the clone, as root with an emptied environment
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root /bin/bash -c "cd /root/dornvex && $1"
}

# One pass: its command, then what it skipped (the clone's build/skipped.txt, which test.sh
# writes: the skips each test logged and those only ctest counted), kept here
# in build/fresh-root/NAME.txt for .ci/run's summary, pass or fail. Less what the system cannot
# have (the pattern), anything left is a test skipped where its need is met: that fails it too.
mkdir -p build/fresh-root
rm -f build/fresh-root/*.txt
run_pass() {  # run_pass NAME WHAT ALLOWED COMMAND...
  local name=$1 what=$2 allowed=$3 unexpected status=0 step=$SECONDS
  shift 3
  echo "== $what"
  "$@" || status=$?
  cat "$clone/build/skipped.txt" >"build/fresh-root/$name.txt" 2>/dev/null || true
  rm -f "$clone/build/skipped.txt"
  if ((status)); then
    echo "== $what: failed after $((SECONDS - step)) s" >&2
    exit "$status"
  fi
  unexpected=$(grep -vE "$allowed" "build/fresh-root/$name.txt" || true)
  if [[ -n $unexpected ]]; then
    echo "$what: skipped tests whose needs it meets:" >&2
    echo "$unexpected" >&2
    exit 1
  fi
  echo "== $what: passed in $((SECONDS - step)) s"
}

# As root in the chroot every need of every test is met but one: Wine makes no symbolic links,
# wherever it runs. DORNVEX_REQUIRE_MACHINE=1 (.ci/run sets it) is handed in, so that there a
# skip for anything else fails the test itself.
dpkg_log=$root/var/log/dpkg.log
bare_log=$(wc -l <"$dpkg_log")
strict=
[[ ${DORNVEX_REQUIRE_MACHINE:-} == 1 ]] && strict="DORNVEX_REQUIRE_MACHINE=1 "
run_pass as-root "fresh root: ${strict}bash scripts/test.sh, as root in a chroot of $root" \
  "needs symbolic links" in_root "${strict}bash scripts/test.sh"
installed=$(chroot "$root" dpkg-query -W -f '${Status}\n' | grep -c ' installed$')
system=$(du -sxm --exclude="$clone/build" --exclude="$root/var/cache/apt/archives" "$root" | cut -f1)
build=$(du -sxm "$clone/build" | cut -f1)
# From dpkg's first line of the run to its last: what installing the packages took.
stamps=$(tail -n "+$((bare_log + 1))" "$dpkg_log" | cut -c1-19 | sed -n '1p;$p')
installing=$(($(date -d "$(tail -1 <<<"$stamps")" +%s) - $(date -d "$(head -1 <<<"$stamps")" +%s)))
echo "== fresh root: $((installed - bare_packages)) packages installed in $installing s;" \
  "the system $system MB, the build trees $build MB"

# Without it: no loop device and no FUSE mount; the dev preset holds every test that needs
# something of a Linux machine, and is built already.
without_sys_admin() {
  capsh --drop=cap_sys_admin -- -c "$(declare -p root); $(declare -f in_root); in_root \
    'grep ^CapBnd: /proc/self/status && bash scripts/test.sh dev'"
}
run_pass without-cap-sys-admin "fresh root without CAP_SYS_ADMIN: bash scripts/test.sh dev" \
  "needs (a loop device|a FUSE mount)" without_sys_admin
echo "== fresh root: all done in $((SECONDS - started)) s"
