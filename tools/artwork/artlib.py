"""Shared pieces of the artwork: palette, fonts, anti-aliased shapes and the BMP and ICO writers.

Shapes are drawn on a canvas SS times larger and reduced with a box filter, which gives clean,
deterministic edges; text is drawn at its final size so FreeType's hinting keeps it sharp.
"""

import io
import os
import struct

from PIL import Image, ImageDraw, ImageFont

SS = 8  # supersampling factor of shape masks

# One palette for the whole client: light frame, one blue accent, navy for the brand.
MAGENTA = (255, 0, 255)  # the skin's transparent colour
CLIENT = (254, 254, 254)  # the dialog's background
OUTLINE = (78, 100, 128)
CAPTION_TOP = (252, 253, 255)
CAPTION_BOTTOM = (221, 231, 243)
FRAME_BODY = (221, 231, 243)
FRAME_SHADE = (203, 215, 230)
FRAME_INNER = (170, 187, 209)
ACCENT = (16, 140, 231)  # the group box title colour of the main window
ACCENT_LIGHT = (52, 163, 242)
ACCENT_DARK = (9, 96, 176)
NAVY = (10, 38, 76)
NAVY_LIGHT = (22, 70, 128)
GLYPH = (52, 70, 94)
RED = (219, 68, 55)
RED_LIGHT = (236, 98, 84)
RED_DARK = (168, 42, 34)
GREY_FILL = (236, 238, 241)
GREY_FILL_DARK = (222, 226, 231)
GREY_LINE = (193, 200, 209)
GREY_TEXT = (158, 166, 176)
WHITE = (255, 255, 255)

FONT_DIR = "/usr/share/fonts/truetype/nanum"  # fonts-nanum


def font(name, size):
    path = os.path.join(FONT_DIR, name)
    if not os.path.exists(path):
        raise SystemExit(f"draw_artwork: {path} is missing (Debian package fonts-nanum)")
    return ImageFont.truetype(path, size)


def mix(a, b, t):
    """Colour a moved towards b by t (0..1), rounded."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vgradient(w, h, stops):
    """An RGB image filled top to bottom through the (position 0..1, colour) stops."""
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        t = (y + 0.5) / h if h > 1 else 0.0
        c = stops[-1][1]
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if t <= p1:
                c = mix(c0, c1, 0 if p1 == p0 else max(0.0, (t - p0) / (p1 - p0)))
                break
        for x in range(w):
            px[x, y] = c
    return img


def mask(w, h, paint):
    """Coverage mask (mode L) of what paint(draw, k) draws in white on a canvas k = SS times larger."""
    big = Image.new("L", (w * SS, h * SS), 0)
    paint(ImageDraw.Draw(big), SS)
    return big.resize((w, h), Image.BOX)


def rounded(box, r, k, inset=0.0):
    """Scaled rounded-rectangle arguments for ImageDraw: box in final pixels, edges exclusive."""
    x0, y0, x1, y1 = box
    return (
        [
            round((x0 + inset) * k),
            round((y0 + inset) * k),
            round((x1 - inset) * k) - 1,
            round((y1 - inset) * k) - 1,
        ],
        max(0, round((r - inset) * k)),
    )


def rounded_mask(w, h, box, r, inset=0.0):
    def paint(d, k):
        xy, rad = rounded(box, r, k, inset)
        d.rounded_rectangle(xy, rad, fill=255)

    return mask(w, h, paint)


def paint(base, colour_or_image, coverage):
    """Lays a colour or an image over base through a coverage mask."""
    top = colour_or_image
    if not isinstance(top, Image.Image):
        top = Image.new("RGB", base.size, top)
    return Image.composite(top, base, coverage)


def key_outside(img, coverage, backdrop, threshold=64):
    """Pixels barely covered become magenta; edge pixels are blended with the backdrop they sit on."""
    out = paint(Image.new("RGB", img.size, backdrop), img, coverage)
    keyed = coverage.point(lambda v: 255 if v < threshold else 0)
    return paint(out, MAGENTA, keyed)


def text_size(fnt, text):
    left, top, right, bottom = fnt.getbbox(text)
    return right - left, bottom - top, left, top


def draw_text_centred(img, box, text, fnt, colour, dy=0):
    """Text centred on its ink box inside box (final pixels)."""
    d = ImageDraw.Draw(img)
    w, h, left, top = text_size(fnt, text)
    x = box[0] + (box[2] - box[0] - w) // 2 - left
    y = box[1] + (box[3] - box[1] - h) // 2 - top + dy
    d.text((x, y), text, font=fnt, fill=colour)


def _bmp_rows(img):
    w, h = img.size
    raw = img.convert("RGB").tobytes()
    pad = b"\0" * ((4 - (w * 3) % 4) % 4)
    rows = []
    for y in range(h - 1, -1, -1):  # bottom-up
        line = raw[y * w * 3 : (y + 1) * w * 3]
        rows.append(_bgr(line) + pad)
    return b"".join(rows)


def _bgr(line):
    out = bytearray(line)
    out[0::3], out[2::3] = line[2::3], line[0::3]
    return bytes(out)


def bmp_bytes(img, scale=1):
    """A 24-bit, uncompressed, bottom-up Windows bitmap of img."""
    w, h = img.size
    pixels = _bmp_rows(img)
    ppm = 2835 * scale  # 72 dpi, 144 dpi for the double-size images
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), ppm, ppm, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


def png_bytes(img):
    """A PNG of img with no time or text chunks, so the same image gives the same bytes."""
    out = io.BytesIO()
    img.save(out, "PNG", compress_level=9)
    return out.getvalue()


def ico_bytes(images):
    """An icon file of 24-bit images with their AND masks; images are (RGB image, L opacity) pairs."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for img, opacity in images:
        w, h = img.size
        # where the mask lets the background through, the image must be black, or Windows mixes it in
        xor = _bmp_rows(paint(img, (0, 0, 0), opacity.point(lambda v: 255 if v < 128 else 0)))
        stride = ((w + 31) // 32) * 4
        andmask = bytearray()
        op = opacity.load()
        for y in range(h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(w):
                if op[x, y] < 128:
                    row[x // 8] |= 0x80 >> (x % 8)
            andmask += row
        info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 24, 0, len(xor) + len(andmask), 0, 0, 0, 0)
        blob = info + xor + bytes(andmask)
        entries.append(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 24, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)
