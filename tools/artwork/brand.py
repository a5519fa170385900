"""The brand: the program icons (128, icon5.ico, the updater's 129) and the banner (163)."""

from PIL import Image, ImageDraw, ImageFilter

import artlib as A

ICON_SIZES = (32, 16, 24, 48, 64)  # 32 first: a reader that takes one image takes that one
APP_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)  # the desktop's icon theme sizes


def _shield(k, n, scale=1.0, ox=0.0, oy=0.0):
    """Points of the shield, in a tile of n pixels on a canvas k times larger."""

    def p(x, y):
        return ((ox + 0.5 + (x - 0.5) * scale) * n * k, (oy + 0.5 + (y - 0.5) * scale) * n * k)

    pts = [p(0.5, 0.16), p(0.79, 0.26), p(0.79, 0.48)]
    # the lower edge: a quadratic curve from the side down to the point
    (x0, y0), (x1, y1), (x2, y2) = (0.79, 0.48), (0.77, 0.72), (0.5, 0.87)
    for i in range(1, 13):
        t = i / 12
        x = (1 - t) ** 2 * x0 + 2 * (1 - t) * t * x1 + t * t * x2
        y = (1 - t) ** 2 * y0 + 2 * (1 - t) * t * y1 + t * t * y2
        pts.append(p(x, y))
    right = pts[1:]
    cx = p(0.5, 0)[0]
    left = [(2 * cx - x, y) for x, y in reversed(right[:-1])]
    return pts + left


def _tile(n, glyph, rim=True, r=0.0):
    """The blue tile with a white glyph, corners of radius r: (RGB image, coverage of the tile)."""
    box = (0, 0, n, n)
    img = A.vgradient(n, n, [(0, A.ACCENT_LIGHT), (1, A.ACCENT_DARK)])
    if rim and n >= 24:  # a darker rim keeps the edge clean on light backgrounds
        rim_colour = Image.new("RGB", (n, n), A.mix(A.ACCENT_DARK, A.NAVY, 0.4))
        img = A.paint(rim_colour, img, A.rounded_mask(n, n, box, r, inset=max(1, n // 32)))
    img = A.paint(img, A.WHITE, A.mask(n, n, lambda d, k: glyph(d, k, n, 255)))
    img = A.paint(img, A.ACCENT_DARK, A.mask(n, n, lambda d, k: glyph(d, k, n, 0, detail=True)))
    return img, A.rounded_mask(n, n, box, r)


def _shield_glyph(d, k, n, fill, detail=False):
    if not detail:
        d.polygon(_shield(k, n), fill=fill)
        return
    if n < 24:  # too small for a keyhole to read
        return
    u = n * k
    r = 0.085 * u
    d.ellipse([0.5 * u - r, 0.43 * u - r, 0.5 * u + r, 0.43 * u + r], fill=255)
    stem = [(0.465, 0.46), (0.535, 0.46), (0.56, 0.66), (0.44, 0.66)]
    d.polygon([(x * u, y * u) for x, y in stem], fill=255)


def _update_glyph(d, k, n, fill, detail=False):
    if detail:
        return
    u = n * k
    d.rectangle([0.42 * u, 0.16 * u, 0.58 * u, 0.50 * u], fill=255)
    d.polygon([(0.25 * u, 0.46 * u), (0.75 * u, 0.46 * u), (0.5 * u, 0.72 * u)], fill=255)
    d.rounded_rectangle([0.2 * u, 0.76 * u, 0.8 * u, 0.86 * u], 0.03 * u, fill=255)


def icon(kind):
    """An icon file's images: the client's shield or the updater's download arrow.

    The tile fills the whole square: 24-bit icons have only a 1-bit mask, which Qt's reader
    ignores, so any transparent corner would show its mask colour there.
    """
    glyph = _shield_glyph if kind == "client" else _update_glyph
    return [_tile(n, glyph) for n in ICON_SIZES]


def app_icon(n):
    """The client's icon for the desktop menu: the shield tile with rounded corners, clear outside them.

    A PNG carries real transparency, so the corners can be round here where the icon files cannot.
    """
    img, coverage = _tile(n, _shield_glyph, r=n * 0.18)
    img = img.convert("RGBA")
    img.putalpha(coverage)
    return img


# The network drawn faintly behind the name: (x, y) nodes in banner pixels and the links between them.
# It stays clear of the name and the line under it.
_NODES = [(262, 14), (322, 24), (366, 12), (350, 56), (373, 92), (332, 104), (280, 112), (226, 106)]
_LINKS = [(0, 1), (1, 2), (1, 3), (2, 3), (3, 4), (3, 5), (4, 5), (5, 6), (6, 7)]


def banner(s):
    w, h = 381 * s, 126 * s
    img = A.vgradient(w, h, [(0, A.NAVY_LIGHT), (1, A.NAVY)]).convert("RGBA")

    # a soft light behind the logo
    glow = Image.new("L", (w, h), 0)
    ImageDraw.Draw(glow).ellipse([-40 * s, -30 * s, 170 * s, 150 * s], fill=70)
    glow = glow.filter(ImageFilter.GaussianBlur(28 * s))
    img = Image.composite(Image.new("RGBA", (w, h), A.ACCENT + (255,)), img, glow)

    def layer(paint, colour, alpha):
        m = A.mask(w, h, paint).point(lambda v: v * alpha // 255)
        return Image.composite(Image.new("RGBA", (w, h), colour + (255,)), img, m)

    def links(d, k):
        for a, b in _LINKS:
            (x0, y0), (x1, y1) = _NODES[a], _NODES[b]
            d.line([x0 * s * k, y0 * s * k, x1 * s * k, y1 * s * k], fill=255, width=round(s * k))

    def nodes(d, k):
        for x, y in _NODES:
            r = 2.6 * s * k
            d.ellipse([x * s * k - r, y * s * k - r, x * s * k + r, y * s * k + r], fill=255)

    img = layer(links, A.ACCENT_LIGHT, 70)
    img = layer(nodes, (120, 196, 255), 150)

    # the accent rule along the bottom, as under the caption
    ImageDraw.Draw(img).rectangle([0, h - 3 * s, w - 1, h - 1], fill=A.ACCENT + (255,))
    img = img.convert("RGB")

    logo, cover = _tile(64 * s, _shield_glyph, rim=False, r=14 * s)
    img.paste(logo, (24 * s, 28 * s), cover)

    name = A.font("NanumBarunGothicBold.ttf", 34 * s)
    d = ImageDraw.Draw(img)
    x, base = 104 * s, 62 * s  # the name's baseline
    d.text((x, base), "Quorilan", font=name, fill=A.WHITE, anchor="ls")
    x += d.textlength("Quorilan ", font=name)
    d.text((x, base), "VPN", font=name, fill=(118, 196, 255), anchor="ls")
    tag = A.font("NanumBarunGothic.ttf", 14 * s)
    line = "안전하고 빠른 프라이빗 인터넷"
    d.text((106 * s, 86 * s), line, font=tag, fill=(186, 206, 232), anchor="ls")
    return img
