"""The Linux window against the Windows program under Wine, pixel by pixel.

Both programs run on one X server (the Wine session's), one after the other, in a game folder
of their own, driven with xdotool into the same states:

    opened    as the window opens, Patch focused
    focused   Tab: the list focused, closed
    dropped   then F4: the list dropped
    message   Alt+P: the box "Resolution Set To: 960x600"
    error     Alt+P on a read-only kvz.exe: the error box "File access denied."

Each state's client area (and the dropped list, which reaches below the window) is cut out of a
screenshot of the whole screen and compared per control rectangle. Side-by-side and difference
pictures of every state are written to the output folder.

Used by pixel_test.py (which asserts a floor) and bench/pixel_bench.sh (which reports).
"""
import json
import os
import re
import shutil
import subprocess
import tempfile
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import game  # noqa: E402

MAIN_TITLE = "KVZ:RD v1.0"
BOX_TITLE = "Dornvex"
TARGET_SIZE = game.SITE_END + 4096

# Client-area rectangles (x, y, width, height) of the main window's parts, at 96 dpi.
WINDOW_PARTS = {
    "window": (0, 0, game.CLIENT_WIDTH, game.CLIENT_HEIGHT),
    "picture": game.PICTURE,
    "button": game.BUTTON,
    "field": game.FIELD,
}
DROPPED_LIST = game.DROPPED_LIST
STATES = ("opened", "focused", "dropped", "message", "error")


def run(*args, env=None, timeout=20):
    return subprocess.run(args, check=True, capture_output=True, text=True, env=env,
                          timeout=timeout).stdout


def wait_for(condition, what, timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


# -- pictures --------------------------------------------------------------------------------
class Picture:
    """RGB pixels, row by row."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def read(path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                              capture_output=True).stdout
        fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        width, height = int(fields.group(1)), int(fields.group(2))
        return Picture(width, height, data[fields.end():fields.end() + width * height * 3])

    def crop(self, x, y, w, h):
        rows = []
        for row in range(y, y + h):
            if 0 <= row < self.height:
                left, right = max(0, x), min(self.width, x + w)
                line = bytearray(self.pixels[(row * self.width + left) * 3:
                                             (row * self.width + right) * 3])
                line[0:0] = b"\xff\x00\xff" * (left - x)
                line += b"\xff\x00\xff" * (x + w - right)
            else:
                line = b"\xff\x00\xff" * w
            rows.append(bytes(line))
        return Picture(w, h, b"".join(rows))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.pixels[i:i + 3] if 0 <= x < self.width and 0 <= y < self.height else None

    def write(self, path):
        header = f"P6 {self.width} {self.height} 255\n".encode()
        subprocess.run(["convert", "ppm:-", path], input=header + self.pixels, check=True)


def same_pixels(a, b, rect):
    """(identical, total) over rect, in coordinates of both pictures; outside a picture counts
    as different."""
    x, y, w, h = rect
    same = 0
    for row in range(y, y + h):
        for column in range(x, x + w):
            pa, pb = a.pixel(column, row), b.pixel(column, row)
            same += pa is not None and pa == pb
    return same, w * h


def side_by_side(linux, windows, rects, scale=4):
    """Linux | Windows | difference: differing pixels red over a faded Linux picture, pixels
    outside the compared rectangles dark grey."""
    w, h = max(linux.width, windows.width), max(linux.height, windows.height)
    a, b = linux.crop(0, 0, w, h), windows.crop(0, 0, w, h)
    diff = bytearray()
    for i in range(0, len(a.pixels), 3):
        x, y = (i // 3) % w, (i // 3) // w
        if not any(rx <= x < rx + rw and ry <= y < ry + rh for rx, ry, rw, rh in rects):
            diff += b"\x30\x30\x30"
        elif a.pixels[i:i + 3] == b.pixels[i:i + 3]:
            grey = (a.pixels[i] + a.pixels[i + 1] + a.pixels[i + 2]) // 3 // 2 + 128
            diff += bytes((grey, grey, grey))
        else:
            diff += b"\xff\x00\x00"
    gap = 4
    out = bytearray()
    for row in range(h):
        line = bytearray()
        for picture in (a.pixels, b.pixels, diff):
            line += picture[row * w * 3:(row + 1) * w * 3] + b"\x40\x40\x40" * gap
        out += line
    total = Picture(3 * (w + gap), h, bytes(out))
    scaled = bytearray()
    for row in range(total.height):
        line = bytearray()
        for column in range(total.width):
            line += total.pixels[(row * total.width + column) * 3:
                                 (row * total.width + column + 1) * 3] * scale
        scaled += bytes(line) * scale
    return Picture(total.width * scale, total.height * scale, bytes(scaled))


# -- the programs ----------------------------------------------------------------------------
class Session:
    """The X server and Wine prefix of a wine.sh session; both programs draw on it. A session
    already running in the folder is used and left running; else one is started and ended."""

    def __init__(self, wine_sh, wine_dir):
        self.wine = ["bash", wine_sh, wine_dir]
        self.owned = subprocess.run(self.wine + ["--env"], capture_output=True).returncode != 0
        if self.owned:
            subprocess.run(self.wine + ["--start"], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)
        listed = subprocess.run(self.wine + ["--exec", "env", "-0"], check=True,
                                capture_output=True, text=True, timeout=60).stdout
        self.env = dict(item.split("=", 1) for item in listed.split("\0") if "=" in item)
        # No window manager: Wine's windows draw their own frames, the Linux window has none,
        # and neither moves from where the program puts it.
        self.env.pop("WAYLAND_DISPLAY", None)

    def stop(self):
        if self.owned:
            subprocess.run(self.wine + ["--stop"], check=False, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)

    def x(self, *args, timeout=20):
        return run(*args, env=self.env, timeout=timeout)

    def screenshot(self, path):
        self.x("import", "-window", "root", path, timeout=30)
        return Picture.read(path)

    def visible(self, title):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                 f"^{re.escape(title)}$"], capture_output=True, text=True,
                                env=self.env)
        return result.stdout.split()

    def key(self, *keys):
        self.x("xdotool", "key", *keys)


class Program:
    """One platform's program in a game folder of its own."""

    def __init__(self, session, name):
        self.session, self.name = session, name
        self.process = None
        self.game = tempfile.mkdtemp(prefix=f"dornvex-pixel-{name}-")

    def prepare(self, read_only):
        target = os.path.join(self.game, "kvz.exe")
        for leftover in os.listdir(self.game):
            path = os.path.join(self.game, leftover)
            os.chmod(path, 0o644)
            os.remove(path)
        with open(target, "wb") as f:
            f.write(bytes(TARGET_SIZE))
        # Both programs refuse a target without write permission themselves, even as root.
        os.chmod(target, 0o444 if read_only else 0o644)

    def start(self, read_only=False):
        self.prepare(read_only)
        self.process = subprocess.Popen(self.command(), cwd=self.game, env=self.session.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.session.visible(MAIN_TITLE), f"the {self.name} window", 60)

    def stop(self):
        if not self.process:
            return
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process = None
        wait_for(lambda: not self.client(MAIN_TITLE), f"the {self.name} window to go")

    def cleanup(self):
        self.stop()
        for root, dirs, files in os.walk(self.game):
            for name in dirs + files:
                os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(self.game, ignore_errors=True)


class LinuxProgram(Program):
    def __init__(self, session, path):
        super().__init__(session, "linux")
        self.path = path

    def command(self):
        return [self.path]

    def client(self, title):
        ids = self.session.visible(title)
        if not ids:
            return None
        info = self.session.x("xwininfo", "-id", ids[0])
        get = lambda field: int(re.search(field + r":\s+(-?\d+)", info).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"),
                get("Height"))

    def focus(self):
        # No window manager: the window gets the keyboard as a manager would give it.
        self.session.x("xdotool", "windowfocus", "--sync", self.session.visible(MAIN_TITLE)[0])


class WindowsProgram(Program):
    """dornvex.exe under Wine; its client area is found through Windows (client_rect.exe)."""

    def __init__(self, session, exe, client_rect_exe):
        super().__init__(session, "windows")
        self.exe, self.client_rect_exe = exe, client_rect_exe

    def command(self):
        return self.session.wine + [self.exe]

    def client(self, title):
        # The program's application window carries the title "Dornvex" too: boxes are told
        # apart by the system's dialog class.
        window_class = ["#32770"] if title == BOX_TITLE else []
        result = subprocess.run(self.session.wine + [self.client_rect_exe, title] + window_class,
                                capture_output=True, text=True, env=self.session.env, timeout=30)
        if result.returncode != 0:
            return None
        return tuple(int(v) for v in result.stdout.split())

    def focus(self):
        pass  # Wine's unmanaged windows take the keyboard themselves


def capture(program, shots, factor=1):
    """Client-area pictures of every state: {state: (picture, client size, origin)}; factor is the
    whole number the window is enlarged by (the dropped list reaches that much further)."""
    session = program.session
    pictures = {}
    shown = [None]  # the last state's pixels

    def grab(state, title, extra_height=0):
        """The state once it is drawn: changed from the last state and the same in two shots
        in a row (a loaded machine can take its time over a key press or a first paint)."""
        wait_for(lambda: program.client(title), f"{title} on {program.name}")
        path = os.path.join(shots, f"pixel-{program.name}-{state}-screen.png")
        last = [None]

        def drawn():
            rect = program.client(title)
            if not rect:
                return None
            x, y, w, h = rect
            picture = session.screenshot(path).crop(x, y, w, h + extra_height)
            seen, last[0] = last[0], (rect, picture.pixels)
            if seen != last[0] or picture.pixels == shown[0]:
                return None
            return picture, rect

        picture, (x, y, w, h) = wait_for(drawn, f"{state} drawn on {program.name}", 60)
        shown[0] = picture.pixels
        pictures[state] = (picture, (w, h), (x, y))

    program.start()
    program.focus()
    grab("opened", MAIN_TITLE)
    session.key("Tab")
    grab("focused", MAIN_TITLE)
    session.key("F4")
    list_bottom = DROPPED_LIST[1] + DROPPED_LIST[3]
    grab("dropped", MAIN_TITLE, extra_height=factor * (list_bottom - WINDOW_PARTS["window"][3]))
    session.key("Escape")
    session.key("alt+p")
    grab("message", BOX_TITLE)
    session.key("Return")
    wait_for(lambda: not program.client(BOX_TITLE), f"the message box to close on {program.name}")
    program.stop()

    program.start(read_only=True)
    program.focus()
    session.key("alt+p")
    grab("error", BOX_TITLE)
    session.key("Return")
    wait_for(lambda: not program.client(BOX_TITLE), f"the error box to close on {program.name}")
    program.stop()
    return pictures


def regions(state, linux_size, windows_size):
    if state in ("opened", "focused", "dropped"):
        parts = dict(WINDOW_PARTS)
        if state == "dropped":
            parts["list"] = DROPPED_LIST
        return parts
    w, h = max(linux_size[0], windows_size[0]), max(linux_size[1], windows_size[1])
    return {"box": (0, 0, w, h)}


def compare(linux_pictures, windows_pictures, shots):
    """{state: {region: [identical, total]}} and the side-by-side pictures in shots."""
    figures = {}
    for state in STATES:
        linux, linux_size, linux_origin = linux_pictures[state]
        windows, windows_size, windows_origin = windows_pictures[state]
        figures[state] = {}
        compared = regions(state, linux_size, windows_size)
        for region, rect in compared.items():
            figures[state][region] = list(same_pixels(linux, windows, rect))
        if state == "dropped":
            window, dropped = figures[state]["window"], figures[state]["list"]
            figures[state]["window+list"] = [window[0] + dropped[0], window[1] + dropped[1]]
        figures[state]["size"] = [list(linux_size), list(windows_size)]
        figures[state]["origin"] = [list(linux_origin), list(windows_origin)]
        side_by_side(linux, windows, compared.values()).write(
            os.path.join(shots, f"pixel-{state}.png"))
    with open(os.path.join(shots, "pixel-figures.json"), "w") as f:
        json.dump(figures, f, indent=1)
    return figures


def share(pair):
    return pair[0] / pair[1] if pair[1] else 1.0


def report(figures):
    lines = []
    for state, parts in figures.items():
        (lw, lh), (ww, wh) = parts["size"]
        size = f"  client {lw}x{lh} on Linux, {ww}x{wh} on Windows"
        lines.append(f"{state}:{size}")
        for region, pair in parts.items():
            if region not in ("size", "origin"):
                lines.append(f"  {region:12} {100 * share(pair):7.2f} %  ({pair[1] - pair[0]} of "
                             f"{pair[1]} pixels differ)")
    return "\n".join(lines)


def measure(linux_exe, windows_exe, client_rect_exe, wine_sh, wine_dir, shots):
    """Runs both programs through every state; {state: {region: [identical, total]}}."""
    os.makedirs(shots, exist_ok=True)
    session = Session(wine_sh, wine_dir)
    programs = []
    try:
        linux = LinuxProgram(session, linux_exe)
        windows = WindowsProgram(session, windows_exe, client_rect_exe)
        programs = [linux, windows]
        linux_pictures = capture(linux, shots)
        windows_pictures = capture(windows, shots)
        return compare(linux_pictures, windows_pictures, shots)
    finally:
        for program in reversed(programs):
            program.cleanup()
        session.stop()


if __name__ == "__main__":
    import sys
    if len(sys.argv) != 7:
        sys.exit("usage: pixel_compare.py LINUX_DORNVEX dornvex.exe client_rect.exe WINE_SH "
                 "SESSION_DIR SHOTS")
    print(report(measure(*(os.path.abspath(a) for a in sys.argv[1:]))))
