"""The image check box (bitmap 153) and the connect and disconnect buttons (155, 154)."""

from PIL import Image

import artlib as A

BOX = 13  # one check-box frame
BUTTON_W, BUTTON_H = 120, 37

# Normal, pressed and disabled faces: (gradient top, gradient bottom, border, text).
_FACES = {
    "connect": (
        (A.ACCENT_LIGHT, A.ACCENT_DARK, (7, 78, 146), A.WHITE),
        ((8, 86, 160), (13, 112, 200), (5, 62, 118), (226, 240, 252)),
    ),
    "disconnect": (
        (A.RED_LIGHT, A.RED_DARK, (140, 34, 28), A.WHITE),
        ((150, 36, 30), (190, 54, 44), (112, 26, 20), (252, 230, 228)),
    ),
}
_DISABLED = (A.GREY_FILL, A.GREY_FILL_DARK, A.GREY_LINE, A.GREY_TEXT)


def _check_frame(state, s):
    n = BOX * s
    r = 2.5 * s
    box = (0, 0, n, n)
    if state == "checked":
        face = [(0, A.ACCENT_LIGHT), (1, A.ACCENT)]
        border = A.ACCENT_DARK
    elif state == "over":
        face = [(0, A.WHITE), (1, (222, 238, 252))]
        border = A.ACCENT
    elif state == "disabled":
        face = [(0, A.GREY_FILL), (1, A.GREY_FILL)]
        border = A.GREY_LINE
    else:
        face = [(0, A.WHITE), (1, (236, 241, 247))]
        border = (120, 140, 166)
    # The strip is copied without a transparent colour, so the corners carry the dialog's background.
    img = A.paint(Image.new("RGB", (n, n), A.CLIENT), border, A.rounded_mask(n, n, box, r))
    img = A.paint(img, A.vgradient(n, n, face), A.rounded_mask(n, n, box, r, inset=s))
    if state == "checked":

        def tick(d, k):
            u = k * s
            d.line(
                [3.0 * u, 6.6 * u, 5.4 * u, 9.0 * u, 10.0 * u, 4.0 * u],
                fill=255,
                width=round(1.8 * u),
                joint="curve",
            )

        img = A.paint(img, A.WHITE, A.mask(n, n, tick))
    return img


def checkbox(s):
    """Four frames side by side: normal, mouse over, checked, disabled."""
    n = BOX * s
    strip = Image.new("RGB", (4 * n, n))
    for i, state in enumerate(("normal", "over", "checked", "disabled")):
        strip.paste(_check_frame(state, s), (i * n, 0))
    return strip


def _button_frame(caption, face, pressed, s):
    w, h = BUTTON_W * s, BUTTON_H * s
    top, bottom, border, text = face
    r = 6 * s
    box = (s, s, w - s, h - s)  # a pixel of room so the key colour frames the rounded edge
    outer = A.rounded_mask(w, h, box, r)
    img = A.paint(Image.new("RGB", (w, h), A.CLIENT), border, outer)
    img = A.paint(img, A.vgradient(w, h, [(0, top), (1, bottom)]), A.rounded_mask(w, h, box, r, inset=s))
    if face is not _DISABLED and not pressed:
        # a soft highlight along the top inside edge
        hl = A.rounded_mask(w, h, (2 * s, 2 * s, w - 2 * s, h // 2), r - s)
        hl = hl.point(lambda v: v * 40 // 255)
        img = A.paint(img, A.WHITE, hl)
    fnt = A.font("NanumBarunGothicBold.ttf", 15 * s)
    A.draw_text_centred(img, (0, 0, w, h), caption, fnt, text, dy=s if pressed else 0)
    return A.key_outside(img, outer, A.CLIENT)


def button(kind, caption, s):
    """Three frames side by side: normal, pressed, disabled; magenta is transparent."""
    normal, pressed = _FACES[kind]
    w = BUTTON_W * s
    strip = Image.new("RGB", (3 * w, BUTTON_H * s))
    for i, (face, down) in enumerate(((normal, False), (pressed, True), (_DISABLED, False))):
        strip.paste(_button_frame(caption, face, down, s), (i * w, 0))
    return strip
