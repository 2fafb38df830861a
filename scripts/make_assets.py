#!/usr/bin/env python3
"""Regenerates the program's pictures: the banner JPEG, the icon group and the desktop icons.

    python3 scripts/make_assets.py

Writes app/assets/banner.jpg (and libjpeg's decoding of it, tests/gui/media/banner-libjpeg.ppm),
app/assets/dornvex.ico (and dornvex-windows.ico, the sizes the Windows programs carry) and packaging/icons/hicolor/<N>x<N>/apps/dornvex.png, then puts the
banner's bytes into the Picture.Data of Image1 in app/Unit1.dfm, so the form always carries the
current banner.

The icon is drawn here from a few shapes (a monitor with a diagonal resize arrow) and written
as PNG and ICO by hand, so the container layout is exactly what the program's icon reader
expects. The banner's lettering needs a font renderer: it is drawn with ImageMagick
(/usr/bin/convert, DejaVu fonts) and compressed with cjpeg as a baseline JFIF.
"""

import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "app", "assets")
FORM = os.path.join(ROOT, "app", "Unit1.dfm")
HICOLOR = os.path.join(ROOT, "packaging", "icons", "hicolor")
REFERENCE_DECODING = os.path.join(ROOT, "tests", "gui", "media", "banner-libjpeg.ppm")
CONVERT = "/usr/bin/convert"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_BOOK = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

ICON_SIZES = [256, 128, 48, 32, 24, 16]  # order of the icon group's directory
# Windows' own icon sizes: it scales the 256 px image for anything between 48 and 256, and a
# 128 px bitmap would add 66 KB to a program the player copies around as one file.
WINDOWS_ICON_SIZES = [256, 48, 32, 24, 16]
BANNER_SIZE = (200, 77)

BEZEL = (0x26, 0x30, 0x3C)
SCREEN_TOP = (0x4A, 0xA3, 0xF0)
SCREEN_BOTTOM = (0x17, 0x5C, 0xB8)
ARROW = (0xFF, 0xFF, 0xFF)


# --- icon geometry, in units of the icon's side -------------------------------------------


def in_rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


class Arrow:
    """A straight double-headed arrow, the usual sign for "resize"."""

    def __init__(self, start, end, half_width, head_length, head_half_width):
        self.start, self.end = start, end
        dx, dy = end[0] - start[0], end[1] - start[1]
        self.length = math.hypot(dx, dy)
        self.ux, self.uy = dx / self.length, dy / self.length
        self.half_width = half_width
        self.head_length = head_length
        nx, ny = -self.uy, self.ux
        self.heads = []
        for tip, sign in ((start, 1.0), (end, -1.0)):
            bx = tip[0] + sign * self.ux * head_length
            by = tip[1] + sign * self.uy * head_length
            self.heads.append(
                (
                    tip,
                    (bx + nx * head_half_width, by + ny * head_half_width),
                    (bx - nx * head_half_width, by - ny * head_half_width),
                )
            )

    def contains(self, x, y):
        along = (x - self.start[0]) * self.ux + (y - self.start[1]) * self.uy
        across = -(x - self.start[0]) * self.uy + (y - self.start[1]) * self.ux
        if self.head_length * 0.5 <= along <= self.length - self.head_length * 0.5:
            if abs(across) <= self.half_width:
                return True
        return any(in_triangle(x, y, *head) for head in self.heads)


def icon_shapes(size):
    """Paint order, bottom first: (test, colour function). Thin parts get at least about a
    pixel at small sizes, so the symbol stays readable at 16 px."""
    px = 1.0 / size
    frame = max(0.06, 1.0 * px)
    screen = (0.06 + frame, 0.12 + frame, 0.94 - frame, 0.72 - frame)
    arrow = Arrow(
        (screen[0] + 0.08, screen[3] - 0.07),
        (screen[2] - 0.08, screen[1] + 0.07),
        half_width=max(0.035, 0.6 * px),
        head_length=max(0.17, 4.0 * px),
        head_half_width=max(0.11, 2.5 * px),
    )
    neck_half = max(0.06, 1.0 * px)
    shapes = [
        (lambda x, y: in_rounded_rect(x, y, 0.06, 0.12, 0.94, 0.72, 0.05), lambda x, y: BEZEL),
        (lambda x, y: 0.5 - neck_half <= x <= 0.5 + neck_half and 0.70 <= y <= 0.84,
         lambda x, y: BEZEL),
        (lambda x, y: in_rounded_rect(x, y, 0.26, 0.82, 0.74, 0.89, 0.025), lambda x, y: BEZEL),
        (lambda x, y: screen[0] <= x <= screen[2] and screen[1] <= y <= screen[3],
         lambda x, y: mix(SCREEN_TOP, SCREEN_BOTTOM, (y - screen[1]) / (screen[3] - screen[1]))),
        (arrow.contains, lambda x, y: ARROW),
    ]
    return shapes


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def render_icon(size):
    """RGBA rows, top to bottom, with antialiasing by supersampling."""
    shapes = icon_shapes(size)
    k = 3 if size >= 128 else 6
    offsets = [(i + 0.5) / k for i in range(k)]
    rows = []
    for py in range(size):
        row = bytearray()
        for px_ in range(size):
            r = g = b = a = 0.0
            for oy in offsets:
                y = (py + oy) / size
                for ox in offsets:
                    x = (px_ + ox) / size
                    colour = None
                    for test, paint in reversed(shapes):
                        if test(x, y):
                            colour = paint(x, y)
                            break
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1.0
            n = k * k
            if a > 0:
                row += bytes(
                    (round(r / a), round(g / a), round(b / a), round(255 * a / n))
                )
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


# --- containers ------------------------------------------------------------------------------


def png_bytes(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def dib_bytes(size, rows):
    """32-bpp BITMAPINFOHEADER image as icons store it: double height (colour rows, then the
    1-bpp AND mask), both bottom-up, colour in BGRA."""
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        mask_row = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[4 * x : 4 * x + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                mask_row[x // 8] |= 0x80 >> (x % 8)
        mask += mask_row
    header = struct.pack(
        "<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0
    )
    return header + bytes(colour) + bytes(mask)


def ico_bytes(images):
    """images: list of (size, payload) in directory order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, payload in images:
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(payload), offset)
        offset += len(payload)
    return directory + entries + b"".join(payload for _, payload in images)


# --- banner ----------------------------------------------------------------------------------


def make_banner(icon_png, path):
    width, height = BANNER_SIZE
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "banner.ppm")
        subprocess.run(
            [
                CONVERT,
                "-size", f"{width}x{height}",
                "gradient:#1E3550-#0B1522",
                # a thin accent line under the lettering
                "-fill", "#3F95E8", "-draw", "rectangle 70,49 190,50",
                icon_png, "-geometry", "+8+10", "-composite",
                "-font", FONT_BOLD, "-pointsize", "27", "-fill", "#FFFFFF",
                "-annotate", "+68+42", "Dornvex",
                "-font", FONT_BOOK, "-pointsize", "10", "-fill", "#B8CCE0",
                "-annotate", "+70+66", "Game resolution patcher",
                "-type", "TrueColor", "-depth", "8",
                ppm,
            ],
            check=True,
        )
        subprocess.run(
            # Full-resolution colour (no chroma subsampling): decoders then differ only in
            # rare rounding, where upsampled colour differs between libjpeg-turbo and the IJG
            # libjpeg 9 inside Wine's imaging component at almost every pixel.
            ["cjpeg", "-baseline", "-quality", "88", "-optimize", "-sample", "1x1",
             "-outfile", path, ppm],
            check=True,
        )
    # libjpeg's decoding of it: the decoders of both platforms are checked against it.
    subprocess.run(["djpeg", "-ppm", "-outfile", REFERENCE_DECODING, path], check=True)


def hex_block(data, indent):
    text = data.hex().upper()
    lines = [indent + text[i : i + 64] for i in range(0, len(text), 64)]
    return "{\n" + "\n".join(lines) + "}"


def update_form(jpeg):
    """Replaces the binary of Image1's Picture.Data, keeping the rest of the form as written."""
    with open(FORM, encoding="ascii", newline="") as f:
        form = f.read()
    newline = "\r\n" if "\r\n" in form else "\n"
    form = form.replace("\r\n", "\n")
    pattern = re.compile(
        r"(object Image1: TImage\n(?:(?!\s*end\n).*\n)*?(\s*)Picture\.Data = )\{[^}]*\}"
    )
    match = pattern.search(form)
    if not match:
        sys.exit(f"{FORM}: no Picture.Data in Image1")
    indent = match.group(2).lstrip("\n") + "  "
    form = form[: match.start()] + match.group(1) + hex_block(jpeg, indent) + form[match.end() :]
    with open(FORM, "w", encoding="ascii", newline="") as f:
        f.write(form.replace("\n", newline))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    rendered = {size: render_icon(size) for size in ICON_SIZES}
    for size, rows in rendered.items():
        write(os.path.join(HICOLOR, f"{size}x{size}", "apps", "dornvex.png"), png_bytes(size, rows))
    images = [
        (size, png_bytes(size, rows) if size == 256 else dib_bytes(size, rows))
        for size, rows in rendered.items()
    ]
    write(os.path.join(ASSETS, "dornvex.ico"), ico_bytes(images))
    write(os.path.join(ASSETS, "dornvex-windows.ico"),
          ico_bytes([image for image in images if image[0] in WINDOWS_ICON_SIZES]))

    with tempfile.TemporaryDirectory() as tmp:
        icon_png = os.path.join(tmp, "icon.png")
        write(icon_png, png_bytes(56, render_icon(56)))
        banner = os.path.join(ASSETS, "banner.jpg")
        os.makedirs(ASSETS, exist_ok=True)
        make_banner(icon_png, banner)
    with open(banner, "rb") as f:
        update_form(f.read())


if __name__ == "__main__":
    main()
