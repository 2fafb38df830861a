"""What the tests know about the game and the main window, in one place for every Python test
and the benchmarks.

The patch site is the game's, fixed by its executable: the tests hold it themselves rather than
read it from the program they check. The window's layout is read from the form description the
program is built from (app/Unit1.dfm), so a layout change is one edit there. The benchmarks'
yardsticks, the same window made otherwise, take it from here too, through CMake:

    python3 game.py --cmake     the layout as compile definitions, one a line:
                                FORM_<OBJECT>=left,top,width,height (FORM_FORM1: the client
                                width and height) and FORM_<OBJECT>_<PROPERTY>=n for every whole
                                number the description gives
"""
import pathlib
import re

# Where kvz.exe keeps the resolution: two 16-bit little-endian numbers.
WIDTH_OFFSET, HEIGHT_OFFSET = 0x561A90, 0x561A94
SITE = (WIDTH_OFFSET, WIDTH_OFFSET + 1, HEIGHT_OFFSET, HEIGHT_OFFSET + 1)
SITE_END = HEIGHT_OFFSET + 2  # the smallest file that holds the whole site

FORM_FILE = pathlib.Path(__file__).resolve().parents[2] / "app" / "Unit1.dfm"


def _form_geometry(text):
    """{name: (left, top, width, height)} of the form's controls, and "Form1": (0, 0, client
    width, client height), plus each object's plain integer properties."""
    objects, stack = {}, []
    for line in text.splitlines():
        line = line.strip()
        if match := re.match(r"object (\w+):", line):
            stack.append(match[1])
            objects[match[1]] = {}
        elif line == "end" and stack:
            stack.pop()
        elif stack and (match := re.match(r"(\w+) = (-?\d+)$", line)):
            objects[stack[-1]][match[1]] = int(match[2])
    return objects


FORM = _form_geometry(FORM_FILE.read_text(encoding="latin-1"))
CLIENT_WIDTH, CLIENT_HEIGHT = FORM["Form1"]["ClientWidth"], FORM["Form1"]["ClientHeight"]


def rect(name):
    """A control's (left, top, width, height) in the client area, at 96 dpi."""
    props = FORM[name]
    return props["Left"], props["Top"], props["Width"], props["Height"]


PICTURE, BUTTON, FIELD = rect("Image1"), rect("Button1"), rect("ComboBox1")
ITEM_HEIGHT = FORM["ComboBox1"]["ItemHeight"]
LIST_ROWS = 8  # rows a dropped list shows before it scrolls (the class library's default)
# The dropped list: right below the field, as wide, eight rows and a 1-pixel border above and
# below.
DROPPED_LIST = (FIELD[0], FIELD[1] + FIELD[3], FIELD[2], LIST_ROWS * ITEM_HEIGHT + 2)


def middle(rect):
    """The middle of a (left, top, width, height) rectangle: where a click lands safely."""
    left, top, width, height = rect
    return left + width // 2, top + height // 2


def list_row(index):
    """A point on row index (from 0) of the dropped list, in the window's client area."""
    left, top, _, _ = DROPPED_LIST
    return left + 32, top + 1 + index * ITEM_HEIGHT + ITEM_HEIGHT // 2


def cmake_definitions():
    """The layout as bench/CMakeLists.txt hands it to the yardsticks."""
    lines = []
    for name, props in FORM.items():
        key = "FORM_" + name.upper()
        lines += [f"{key}_{prop.upper()}={value}" for prop, value in props.items()]
        if name == "Form1":
            lines.append(f"{key}={CLIENT_WIDTH},{CLIENT_HEIGHT}")
        elif all(edge in props for edge in ("Left", "Top", "Width", "Height")):
            lines.append(f"{key}=" + ",".join(str(v) for v in rect(name)))
    return lines


if __name__ == "__main__":
    import sys
    if sys.argv[1:] != ["--cmake"]:
        sys.exit("usage: game.py --cmake")
    print("\n".join(cmake_definitions()))
