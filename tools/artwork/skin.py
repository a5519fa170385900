"""The skinned frame: caption, borders, corners and the caption buttons.

The frame is drawn once as a whole small window and the pieces are cut out of it, so the seams
between caption ends, the stretched middles and the corners always meet.
"""

from PIL import Image, ImageDraw

import artlib as A

CAPTION, LEFT, RIGHT, BOTTOM = 40, 10, 10, 17
CORNER_W = 16
RADIUS = 7  # the window shape's top corners
BUTTON_W, BUTTON_H = 26, 18


def _window(s):
    """A model window of the frame at scale s; its client area is left in the client colour."""
    w, h = 200 * s, 160 * s
    cap, left, right, bottom = CAPTION * s, LEFT * s, RIGHT * s, BOTTOM * s
    img = Image.new("RGB", (w, h), A.FRAME_BODY)
    img.paste(A.vgradient(w, cap, [(0, A.CAPTION_TOP), (1, A.CAPTION_BOTTOM)]), (0, 0))
    d = ImageDraw.Draw(img)

    def rect(x0, y0, x1, y1, colour):
        d.rectangle([x0, y0, x1 - 1, y1 - 1], fill=colour)

    # A light edge on the top and left, a shade on the right and bottom, inside the outline.
    rect(s, s, w - s, 2 * s, A.WHITE)
    rect(s, s, 2 * s, h - s, A.mix(A.FRAME_BODY, A.WHITE, 0.6))
    rect(w - 2 * s, s, w - s, h - s, A.FRAME_SHADE)
    rect(s, h - 2 * s, w - s, h - s, A.FRAME_SHADE)
    # The client area, framed by a thin line and topped by the accent rule under the caption.
    rect(left - s, cap - 2 * s, w - right + s, h - bottom + s, A.FRAME_INNER)
    rect(left - s, cap - 2 * s, w - right + s, cap, A.ACCENT)
    rect(left, cap, w - right, h - bottom, A.CLIENT)

    # The outline, rounded at the two top corners.
    r = RADIUS * s
    inner = A.rounded_mask(w, h, (0, 0, w, h + 2 * r), r, inset=s)
    out = A.paint(Image.new("RGB", (w, h), A.OUTLINE), img, inner)
    # Only what lies clearly outside the arc is keyed out: the window shape may keep a pixel the
    # arc only grazes, and that pixel must show the outline, not magenta.
    px = out.load()
    for y in range(r):
        for x in range(r):
            if ((x + 0.5 - r) ** 2 + (y + 0.5 - r) ** 2) ** 0.5 > r + 0.5:
                px[x, y] = A.MAGENTA
                px[w - 1 - x, y] = A.MAGENTA
    return out


def _glyph(kind, s, colour, base, dy=0):
    """Draws a caption-button glyph (min, max, restore, close) centred in a button image."""

    def paint(d, k):
        u = k * s  # one 1x pixel on the supersampled canvas
        oy = dy * u
        if kind == "min":
            d.rectangle([8 * u, 11 * u + oy, 18 * u - 1, 13 * u - 1 + oy], fill=255)
        elif kind == "max":
            d.rectangle([9 * u, 4 * u + oy, 18 * u - 1, 13 * u - 1 + oy], fill=255)
            d.rectangle([10 * u, 6 * u + oy, 17 * u - 1, 12 * u - 1 + oy], fill=0)
        elif kind == "restore":
            d.rectangle([11 * u, 3 * u + oy, 19 * u - 1, 10 * u - 1 + oy], fill=255)
            d.rectangle([12 * u, 5 * u + oy, 18 * u - 1, 9 * u - 1 + oy], fill=0)
            d.rectangle([7 * u, 6 * u + oy, 15 * u - 1, 14 * u - 1 + oy], fill=255)
            d.rectangle([8 * u, 8 * u + oy, 14 * u - 1, 13 * u - 1 + oy], fill=0)
        else:
            lw = round(1.7 * u)
            d.line([9 * u, 4.5 * u + oy, 17 * u, 12.5 * u + oy], fill=255, width=lw)
            d.line([17 * u, 4.5 * u + oy, 9 * u, 12.5 * u + oy], fill=255, width=lw)

    w, h = base.size
    return A.paint(base, colour, A.mask(w, h, paint))


_HOVER = {
    # state: (top, bottom, border, glyph) for the neutral buttons and for close
    "over": ((240, 247, 255), (207, 227, 248), (140, 176, 216), A.ACCENT_DARK),
    "down": ((189, 213, 241), (168, 197, 232), (110, 148, 196), A.NAVY),
}
_CLOSE = {
    "over": (A.RED_LIGHT, A.RED, A.RED_DARK, A.WHITE),
    "down": (A.RED_DARK, (190, 54, 44), (132, 30, 24), A.WHITE),
}


def _caption_button(bg, kind, state, s):
    """One caption button: the glyph on the caption, or on a tab hanging from the top edge."""
    w, h = bg.size
    if state == "normal":
        return _glyph(kind, s, A.GLYPH, bg)
    top, bottom, border, glyph = (_CLOSE if kind == "close" else _HOVER)[state]
    r = 4 * s
    box = (s, -2 * r, w - s, h - s)  # only the lower corners show
    tab = A.paint(bg, border, A.rounded_mask(w, h, box, r))
    tab = A.paint(tab, A.vgradient(w, h, [(0, top), (1, bottom)]), A.rounded_mask(w, h, box, r, inset=s))
    tab.paste(bg.crop((0, 0, w, s)), (0, 0))  # the window's outline runs on above the tab
    return _glyph(kind, s, glyph, tab, dy=1 if state == "down" else 0)


def draw(s):
    """All skin images at scale s, as {file name: image}."""
    win = _window(s)
    w, h = win.size
    cap, left, right, bottom = CAPTION * s, LEFT * s, RIGHT * s, BOTTOM * s
    mid_x, mid_y = left + 40 * s, cap + 20 * s
    images = {
        "caption_left.bmp": win.crop((0, 0, left, cap)),
        "caption_center.bmp": win.crop((mid_x, 0, mid_x + s, cap)),
        "caption_right.bmp": win.crop((w - right, 0, w, cap)),
        "frame_left.bmp": win.crop((0, mid_y, left, mid_y + s)),
        "frame_right.bmp": win.crop((w - right, mid_y, w, mid_y + s)),
        "frame_bottom.bmp": win.crop((mid_x, h - bottom, mid_x + s, h)),
        "frame_left_bottom.bmp": win.crop((0, h - bottom, CORNER_W * s, h)),
        "frame_right_bottom.bmp": win.crop((w - CORNER_W * s, h - bottom, w, h)),
    }
    bg = win.crop((mid_x, 0, mid_x + BUTTON_W * s, BUTTON_H * s))
    for kind in ("min", "max", "restore", "close"):
        for state, suffix in (("normal", ""), ("over", "_over"), ("down", "_down")):
            images[f"button_{kind}{suffix}.bmp"] = _caption_button(bg, kind, state, s)
    return images
