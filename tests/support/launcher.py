"""How the tests start dornvex-cli: as it is, or, where DORNVEX_LAUNCHER names the Wine runner
(tests/support/wine.sh DIR), dornvex-cli.exe under Wine."""
import os
import subprocess
import sys

LAUNCHER = os.environ.get("DORNVEX_LAUNCHER", "").split()


def run_cli(args, **kwargs):
    """subprocess.run of the program with args, through the launcher if there is one.

    Seldom, on a loaded machine, a program under Wine ends with status 1 before it has run,
    saying nothing on either stream (seen once in a CI run, never in 300 runs on an idle one).
    dornvex-cli never ends so while its stderr can be written (each of its failures says what
    failed), so such a run is made once more, and noted on stderr, rather than taken for the
    program's answer."""
    result = subprocess.run([*LAUNCHER, *args], **kwargs)
    if LAUNCHER and result.returncode == 1 and not result.stdout and not result.stderr:
        print(f"note: Wine ended {args[1:]} with status 1 and no word; run again",
              file=sys.stderr)
        result = subprocess.run([*LAUNCHER, *args], **kwargs)
    return result
