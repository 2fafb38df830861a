"""How long dornvex takes from its start until a screen reader finds it on the accessibility
bus, and its peak memory then. Run on a session bus whose accessibility is on, with a display.

    /usr/bin/python3 bus_ready.py RUNS PROGRAM

Prints the median and the smallest of the times and the median peak memory (VmHWM).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def on_the_bus(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return True
        except Exception:  # an application that went meanwhile
            pass
    return False


def start_once(program, folder):
    start = time.monotonic()
    process = subprocess.Popen([program], cwd=folder)
    try:
        while not on_the_bus(process.pid):
            if time.monotonic() - start > 20:
                raise SystemExit(f"{program} did not come on the bus")
            time.sleep(0.001)
        took = (time.monotonic() - start) * 1000
        with open(f"/proc/{process.pid}/status", encoding="ascii") as status:
            peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM"))
        return took, peak
    finally:
        process.kill()
        process.wait()


def main():
    runs, program = int(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        start_once(program, folder)  # warm-up
        samples = [start_once(program, folder) for _ in range(runs)]
    times = [took for took, _ in samples]
    print(f"{os.path.basename(program)} on the accessibility bus: median {statistics.median(times):.1f} ms "
          f"(min {min(times):.1f}), peak RSS then median "
          f"{statistics.median(peak for _, peak in samples):.0f} KiB")


if __name__ == "__main__":
    main()
