#!/usr/bin/python3
"""Checks the committed artwork: it is exactly what draw_artwork.py draws, and every file has the
size, depth and transparent colour the programs count on.

    check_artwork.py [--root DIR]

Exits non-zero and names every fault. The sizes here are written down independently of the
drawing code, from the window's layout.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

MAGENTA = (255, 0, 255)
CLIENT = (254, 254, 254)

# file name (without .bmp) -> width, height at scale 1
BITMAPS = {
    "caption_left": (10, 40),
    "caption_center": (1, 40),
    "caption_right": (10, 40),
    "frame_left": (10, 1),
    "frame_right": (10, 1),
    "frame_bottom": (1, 17),
    "frame_left_bottom": (16, 17),
    "frame_right_bottom": (16, 17),
    "checkbox": (52, 13),
    "disconnect": (360, 37),
    "connect": (360, 37),
    "banner": (381, 126),
}
for _kind in ("min", "close", "max", "restore"):
    for _state in ("", "_over", "_down"):
        BITMAPS[f"button_{_kind}{_state}"] = (26, 18)

ICONS = {"client/res/icon5.ico": 32, "client/res/QuorilanVPN.ico": 32, "updater/res/Dawnrig_Update.ico": 32}
# The desktop menu's icon at every size the icon theme's folders name.
APP_ICONS = {f"packaging/icons/hicolor/{n}x{n}/apps/kr.quorilan.vpn.png": n for n in (16, 24, 32, 48, 64, 128, 256)}


class Bmp:
    """A 24-bit bitmap read by hand, so the check does not share the drawing code's reader."""

    def __init__(self, data):
        magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data)
        hdr, self.width, self.height, planes, self.bits, compression = struct.unpack_from("<IiiHHI", data, 14)
        self.faults = []
        if magic != b"BM" or size != len(data):
            self.faults.append("not a whole BMP file")
        if hdr != 40 or planes != 1 or self.bits != 24 or compression != 0 or self.height <= 0:
            self.faults.append(f"not a bottom-up, uncompressed 24-bit bitmap ({self.bits} bits)")
        self.stride = (self.width * 3 + 3) // 4 * 4
        if offset + self.stride * abs(self.height) > len(data):
            self.faults.append("pixel data cut short")
        self.data, self.offset = data, offset

    def pixel(self, x, y):
        i = self.offset + (self.height - 1 - y) * self.stride + x * 3
        b, g, r = self.data[i : i + 3]
        return (r, g, b)


def check_bitmap(rel, data, width, height, faults):
    bmp = Bmp(data)
    faults += [f"{rel}: {f}" for f in bmp.faults]
    if (bmp.width, bmp.height) != (width, height):
        faults.append(f"{rel}: {bmp.width} x {bmp.height}, expected {width} x {height}")
    return None if bmp.faults else bmp


def check_icon(rel, data, base, faults):
    count = struct.unpack_from("<HHH", data)[2]
    sizes = set()
    for i in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        hdr, bw, bh, _, bbits, compression = struct.unpack_from("<IiiHHI", data, offset)
        w, h = w or 256, h or 256
        if (bits, bbits, compression, hdr) != (24, 24, 0, 40) or (bw, bh) != (w, 2 * h):
            faults.append(f"{rel}: image {i} is not a 24-bit bitmap with its mask")
        xor = (w * 3 + 3) // 4 * 4 * h
        mask = (w + 31) // 32 * 4 * h
        if length != 40 + xor + mask or offset + length > len(data):
            faults.append(f"{rel}: image {i} has the wrong length")
        # Qt's reader ignores the mask of a 24-bit icon: a masked pixel would show its colour there.
        elif any(data[offset + 40 + xor : offset + length]):
            faults.append(f"{rel}: image {i} is not opaque all over")
        sizes.add(w)
    first = struct.unpack_from("<B", data, 6)[0]
    if first != base or not {16, base, 2 * base} <= sizes:
        faults.append(f"{rel}: sizes {sorted(sizes)}, {first} first; want {base} first, 16 and {2 * base}")


def check_png(rel, data, size, faults):
    """A PNG of the size its folder names, 8-bit RGBA so that the rounded corners stay clear."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        faults.append(f"{rel}: not a PNG file")
        return
    width, height, depth, colour = struct.unpack_from(">IIBB", data, 16)
    if (width, height) != (size, size):
        faults.append(f"{rel}: {width} x {height}, expected {size} x {size}")
    if (depth, colour) != (8, 6):
        faults.append(f"{rel}: not 8-bit RGBA (depth {depth}, colour type {colour})")


def check_pixels(bitmaps, s, faults):
    """The transparent colour where a frame must be transparent, and seams that meet."""

    def px(name, x, y):
        return bitmaps[name].pixel(x * s, y * s)

    for name in ("connect", "disconnect"):
        for frame in range(3):
            x0 = frame * 120
            for x, y in ((x0, 0), (x0 + 119, 0), (x0, 36), (x0 + 119, 36)):
                if px(name, x, y) != MAGENTA:
                    faults.append(f"{name} @{s}x: frame {frame} corner ({x}, {y}) is not transparent")
            if px(name, x0 + 60, 18) == MAGENTA or px(name, x0 + 60, 2) == MAGENTA:
                faults.append(f"{name} @{s}x: frame {frame} has a hole")
    # The check box is copied without a transparent colour: it must not show magenta.
    strip = bitmaps["checkbox"]
    for y in range(strip.height):
        for x in range(strip.width):
            if strip.pixel(x, y) == MAGENTA:
                faults.append(f"checkbox @{s}x: magenta at ({x}, {y})")
                return
    # The top corners lie outside the window's rounded shape.
    if px("caption_left", 0, 0) != MAGENTA or px("caption_right", 9, 0) != MAGENTA:
        faults.append(f"caption @{s}x: the rounded corners are not transparent")
    # Caption buttons sit on the stretched caption; their edges must continue it.
    for name in [n for n in BITMAPS if n.startswith("button_")]:
        for y in range(18 if not name.endswith(("_over", "_down")) else 1):
            if px(name, 0, y) != px("caption_center", 0, y):
                faults.append(f"{name} @{s}x: row {y} does not meet the caption")
                break
    # The stretched borders run on into the corners.
    for x in range(10 * s):
        if bitmaps["frame_left"].pixel(x, 0) != bitmaps["frame_left_bottom"].pixel(x, 0):
            faults.append(f"frame_left_bottom @{s}x: column {x} does not meet the left border")
            break
    for y in range(17 * s):
        bottom = bitmaps["frame_bottom"].pixel(0, y)
        if bottom != bitmaps["frame_left_bottom"].pixel(16 * s - 1, y) or bottom != bitmaps[
            "frame_right_bottom"
        ].pixel(0, y):
            faults.append(f"frame corners @{s}x: row {y} does not meet the bottom border")
            break


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    args = parser.parse_args()
    faults = []

    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        run = subprocess.run(
            [sys.executable, os.path.join(here, "draw_artwork.py"), "--root", tmp],
            env=env,
            capture_output=True,
            text=True,
        )
        if run.returncode != 0:
            print(run.stderr, file=sys.stderr)
            sys.exit("check_artwork: draw_artwork.py failed")
        drawn = set(run.stdout.split())
        expected = {f"client/res/{n}{x}.bmp" for n in BITMAPS for x in ("", "@2x")} | set(ICONS) | set(APP_ICONS)
        for rel in sorted(expected - drawn):
            faults.append(f"{rel}: not drawn")
        for rel in sorted(drawn - expected):
            faults.append(f"{rel}: drawn but not expected")
        for rel in sorted(drawn):
            with open(os.path.join(tmp, rel), "rb") as f:
                fresh = f.read()
            try:
                with open(os.path.join(args.root, rel), "rb") as f:
                    committed = f.read()
            except OSError:
                faults.append(f"{rel}: drawn but not in the tree")
                continue
            if fresh != committed:
                faults.append(f"{rel}: differs from what draw_artwork.py draws (edited by hand?)")

    for s, suffix in ((1, ""), (2, "@2x")):
        bitmaps = {}
        for name, (w, h) in BITMAPS.items():
            rel = f"client/res/{name}{suffix}.bmp"
            try:
                with open(os.path.join(args.root, rel), "rb") as f:
                    bitmaps[name] = check_bitmap(rel, f.read(), w * s, h * s, faults)
            except OSError:
                faults.append(f"{rel}: missing")
        if all(bitmaps.get(n) for n in BITMAPS):
            check_pixels(bitmaps, s, faults)
    for rel, base in ICONS.items():
        try:
            with open(os.path.join(args.root, rel), "rb") as f:
                check_icon(rel, f.read(), base, faults)
        except OSError:
            faults.append(f"{rel}: missing")

    for rel, size in APP_ICONS.items():
        try:
            with open(os.path.join(args.root, rel), "rb") as f:
                check_png(rel, f.read(), size, faults)
        except OSError:
            faults.append(f"{rel}: missing")

    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"check_artwork: {len(expected)} files as drawn, sizes and colours right")


if __name__ == "__main__":
    main()
