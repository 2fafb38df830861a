"""What a test needs of the machine it runs on, said in one place.

A test that needs something a machine may lack (a second user, a mount namespace, FUSE, strace,
a window manager, a UTF-8 locale) calls need() with what it needs and whether it is there. Where
it is missing the test is skipped with a one-line reason naming it. CI sets
DORNVEX_REQUIRE_MACHINE=1 on machines that have everything: there a missing need fails the test,
so a broken check cannot hide the test it guards.
"""
import os
import unittest

STRICT = os.environ.get("DORNVEX_REQUIRE_MACHINE") == "1"


def need(what, present):
    """Skips the calling test with "needs <what>" unless present (fails instead under CI)."""
    if present:
        return
    if STRICT:
        raise AssertionError(f"needs {what}, which this machine must have "
                             "(DORNVEX_REQUIRE_MACHINE=1)")
    raise unittest.SkipTest(f"needs {what}")
