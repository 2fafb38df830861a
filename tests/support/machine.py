"""What a test needs of the machine it runs on, said in one place.

A test that needs something a machine may lack (a second user, a loop device, FUSE, strace,
a window manager, a UTF-8 locale) calls need() with what it needs and whether it is there, asked
with one of the probes below, so that each thing is checked the same way in every test. Where it
is missing the test is skipped with a one-line reason naming it. CI sets
DORNVEX_REQUIRE_MACHINE=1 on machines that have everything: there a missing need fails the test,
so a broken check cannot hide the test it guards.

A skip is also appended to the file DORNVEX_SKIP_LOG names, when set (scripts/test.sh sets it
and lists the file at the end of its run): a skipped case inside a test script that passes is
otherwise seen by no one.
"""
import functools
import inspect
import os
import shutil
import stat
import subprocess
import sys
import unittest

STRICT = os.environ.get("DORNVEX_REQUIRE_MACHINE") == "1"
SKIP_EXIT = 77  # what ctest takes for "skipped" (SKIP_RETURN_CODE) where a whole script skips


def _script():
    """The script and the tests asked of it (its arguments that are no paths), as ctest runs it:
    "faults_test.py CommandsUnderFaults"."""
    chosen = [a for a in sys.argv[1:] if not a.startswith(("/", "-")) and os.sep not in a]
    return " ".join([os.path.basename(sys.argv[0]) or "python", *chosen])


def _caller_id():
    """The test the need is for: the script and the TestCase's id, or the script alone where
    no test asked (setUpModule, a check before unittest starts)."""
    for frame in inspect.stack()[2:]:
        test = frame.frame.f_locals.get("self")
        if isinstance(test, unittest.TestCase):
            return f"{os.path.basename(sys.argv[0])} {test.id().removeprefix('__main__.')}"
    return _script()


def log_skip(what, test_id=None):
    path = os.environ.get("DORNVEX_SKIP_LOG")
    if not path:
        return
    with open(path, "a", encoding="utf-8") as log:
        log.write(f"{test_id or _caller_id()}: needs {what}\n")


def need(what, present):
    """Skips the calling test with "needs <what>" unless present (fails instead under CI)."""
    if present:
        return
    if STRICT:
        raise AssertionError(f"needs {what}, which this machine must have "
                             "(DORNVEX_REQUIRE_MACHINE=1)")
    log_skip(what)
    raise unittest.SkipTest(f"needs {what}")


def need_or_exit(what, present):
    """need() for a whole script, before any test runs: exits with 77, which ctest counts as
    skipped where the test has SKIP_RETURN_CODE 77 (exits with 1 under CI)."""
    if present:
        return
    if STRICT:
        print(f"needs {what}, which this machine must have (DORNVEX_REQUIRE_MACHINE=1)",
              file=sys.stderr)
        sys.exit(1)
    log_skip(what)
    print(f"skipped: needs {what}")
    sys.exit(SKIP_EXIT)


# What need() is told for each probe below, in the same words everywhere: scripts/fresh_root.sh
# tells the skips a container must make (a loop device, FUSE) from all others by them.
FUSE = "a FUSE mount (/dev/fuse and the right to mount)"
LOOP_DEVICE = "a loop device (losetup, CAP_SYS_ADMIN)"
USERS = "real users made for the test (root with useradd, userdel, setpriv)"
DEVICE_NODES = "device nodes (mknod, CAP_MKNOD)"
PTRACE = "strace, allowed to trace (ptrace)"
UTF8_LOCALE = "a UTF-8 locale (C.UTF-8)"
WINDOW_MANAGER = "a window manager on the display (with_xvfb.sh --wm starts openbox)"
DEV_FULL = "/dev/full"


# The probes. Each tries the thing itself where that is cheap, rather than guessing from the
# user or the distribution: a container, a chroot and a machine without a module differ in
# ways no other sign tells.

def _succeeds(*command, env=None):
    try:
        return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, env=env, timeout=60).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def is_root():
    return os.geteuid() == 0


def has_capability(number, kind="CapEff"):
    """Whether the process holds capability `number` (linux/capability.h): in its effective set,
    or with kind="CapBnd" in the bounding set, which limits what even a set-user-ID program
    gets. Root without one (capsh --drop, a container) cannot do what it guards."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(kind + ":"):
                return bool(int(line.split()[1], 16) >> number & 1)
    return False


CAP_SYS_ADMIN = 21


@functools.cache
def can_make_users():
    """Real users made and removed for a test (useradd, userdel) and commands run as them."""
    tools = all(shutil.which(t) for t in ("useradd", "userdel", "setpriv"))
    return (is_root() and tools and os.access("/etc/passwd", os.W_OK)
            and not os.statvfs("/etc").f_flag & os.ST_RDONLY)


@functools.cache
def has_fuse(program=None):
    """A FUSE file system mountable here: /dev/fuse to open, the right to mount (CAP_SYS_ADMIN,
    or a set-user-ID fusermount), and the file system's program when one is named."""
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError:
        return False
    helper = shutil.which("fusermount3") or shutil.which("fusermount")
    setuid = bool(helper and os.stat(helper).st_mode & stat.S_ISUID)
    may_mount = has_capability(CAP_SYS_ADMIN) or (
        setuid and not is_root() and has_capability(CAP_SYS_ADMIN, "CapBnd"))
    return bool(may_mount and (program is None or shutil.which(program)))


@functools.cache
def can_ptrace():
    """strace may trace its child: missing strace, a seccomp profile or Yama can stop it."""
    return _succeeds("strace", "-qq", "-o", "/dev/null", "true")


@functools.cache
def has_utf8_locale():
    """C.UTF-8, which the tests give Wine and the programs: glibc falls back to "C" in silence
    where it is missing."""
    return _succeeds(sys.executable, "-c",
                     "import locale; locale.setlocale(locale.LC_ALL, 'C.UTF-8')",
                     env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})


def has_window_manager():
    """A window manager on $DISPLAY (with_xvfb.sh --wm starts openbox)."""
    return bool(os.environ.get("DISPLAY")) and _succeeds("wmctrl", "-m")


def has_dev_full():
    """/dev/full, the device whose every write fails with ENOSPC: a container's minimal /dev
    may lack it."""
    try:
        return stat.S_ISCHR(os.stat("/dev/full").st_mode)
    except OSError:
        return False
