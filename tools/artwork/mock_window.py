#!/usr/bin/python3
"""Composes a picture of the skinned main window from the artwork, to look at the whole.

    mock_window.py [--root DIR] OUTDIR

reads the bitmaps from DIR/client/res and writes OUTDIR/mock-1x.png, mock-2x.png and
mock-1x-hover.png (close button under the pointer, minimize held). The frame is put together as
the skinned dialog does it; the controls of template 102 are only approximated, at 1.74 pixels
per dialog unit.
"""

import argparse
import os
import sys

from PIL import Image, ImageChops, ImageDraw

sys.dont_write_bytecode = True  # nothing left beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import artlib as A  # noqa: E402

DLU_X, DLU_Y = 381 / 219, 126 / 73
CLIENT_W, CLIENT_H = round(241 * DLU_X), round(241 * DLU_Y)


class Mock:
    def __init__(self, res, s):
        self.res, self.s = res, s

    def bmp(self, name):
        stem, ext = os.path.splitext(name)
        suffix = "" if self.s == 1 else "@2x"
        return Image.open(os.path.join(self.res, stem + suffix + ext)).convert("RGB")

    def frame(self, title, min_image, close_image):
        s = self.s
        b = {n: self.bmp(n + ".bmp") for n in ("caption_left", "caption_center", "caption_right")}
        b.update({n: self.bmp(n + ".bmp") for n in ("frame_left", "frame_right", "frame_bottom")})
        b.update({n: self.bmp(n + ".bmp") for n in ("frame_left_bottom", "frame_right_bottom")})
        lw, ch = b["caption_left"].size
        rw = b["caption_right"].size[0]
        bh = b["frame_bottom"].size[1]
        w, h = CLIENT_W * s + 2 * lw, CLIENT_H * s + ch + bh
        img = Image.new("RGB", (w, h), A.CLIENT)

        def put(name, x, y, cw=None, chh=None):
            src = b[name]
            if cw is not None:
                src = src.resize((cw, chh), Image.NEAREST)
            img.paste(src, (x, y))

        # the order of the skinned dialog's own painting, stretches included
        put("caption_left", 0, 0)
        put("caption_center", lw, 0, w - rw - lw, ch)
        put("caption_right", w - rw, 0)
        put("frame_left", 0, ch, b["frame_left"].size[0], h - bh - ch)
        put("frame_left_bottom", 0, h - bh)
        put("frame_bottom", b["frame_left_bottom"].size[0], h - bh, w - 2 * lw, bh)
        put("frame_right", w - rw, ch, rw, h - bh - ch)
        put("frame_right_bottom", w - b["frame_right_bottom"].size[0], h - bh)
        icon = Image.open(os.path.join(self.res, "icon5.ico"))
        icon.size = (32, 32)
        icon = icon.convert("RGBA").resize((24 * s, 24 * s), Image.LANCZOS)
        img.paste(icon, (5 * s, 5 * s), icon)
        close, mini = self.bmp(close_image), self.bmp(min_image)
        img.paste(close, (w - rw - close.size[0], 0))
        img.paste(mini, (w - rw - 2 * close.size[0], 0))
        caption_font = A.font("NanumGothicBold.ttf", 15 * s)
        ImageDraw.Draw(img).text((30 * s, 10 * s), title, font=caption_font, fill=(0, 0, 0))
        # the window shape: the top corners are cut where the frame is magenta
        px = img.load()
        for y in range(7 * s):
            for x in list(range(7 * s)) + list(range(w - 7 * s, w)):
                if px[x, y] == A.MAGENTA:
                    px[x, y] = (90, 98, 110)
        return img, lw, ch

    def client(self, img, ox, oy):
        s = self.s
        d = ImageDraw.Draw(img)
        label = A.font("NanumGothicBold.ttf", 12 * s)
        small = A.font("NanumGothic.ttf", 12 * s)

        def at(x, y):
            return ox + round(x * DLU_X * s), oy + round(y * DLU_Y * s)

        def box(x, y, cw, chh, fill=A.WHITE, line=(122, 138, 160)):
            x0, y0 = at(x, y)
            x1, y1 = at(x + cw, y + chh)
            d.rectangle([x0, y0, x1 - 1, y1 - 1], fill=fill, outline=line, width=s)
            return x0, y0, x1, y1

        banner = self.bmp("banner.bmp")
        bx, by = at(7, 4)
        bw, bh = banner.size
        # the sunken client edge: shadow on the top and left, light on the bottom and right
        d.rectangle([bx - 2 * s, by - 2 * s, bx + bw + 2 * s - 1, by + bh + 2 * s - 1], fill=(160, 160, 160))
        d.rectangle([bx, by, bx + bw + 2 * s - 1, by + bh + 2 * s - 1], fill=A.WHITE)
        img.paste(banner, (bx, by))
        for x, y, text, colour in (
            (11, 82, "사용자 아이디:", (0, 0, 0)),
            (11, 100, "비밀번호:", (0, 0, 0)),
            (11, 137, "접속 서버선택", (0, 0, 255)),
        ):
            d.text(at(x, y), text, font=label, fill=colour)
        box(78, 80, 148, 14)
        box(78, 99, 148, 14)
        d.text(at(80, 82.5), "subscriber01", font=small, fill=(0, 0, 0))
        d.text(at(80, 101.5), "●●●●●●●●", font=small, fill=(0, 0, 0))
        x0, y0, x1, y1 = box(64, 134, 115, 12)
        d.text((x0 + 4 * s, y0 + 3 * s), "서울 1번 서버", font=small, fill=(0, 0, 0))
        d.rectangle([x1 - 16 * s, y0 + s, x1 - s - 1, y1 - s - 1], fill=(230, 233, 238))
        x0, y0, x1, y1 = box(186, 133, 40, 14, fill=(240, 240, 240), line=(140, 140, 140))
        A.draw_text_centred(img, (x0, y0, x1, y1), "서버정보", small, (0, 0, 0))
        gx0, gy0 = at(7, 151)
        gx1, gy1 = at(226, 199)
        d.rectangle([gx0, gy0 + 6 * s, gx1 - 1, gy1 - 1], fill=A.WHITE, outline=(200, 208, 218), width=s)
        tw = d.textlength(" 연결 상태 정보 ", font=label)
        d.rectangle([gx0 + 8 * s, gy0, gx0 + 8 * s + tw, gy0 + 12 * s], fill=A.WHITE)
        d.text((gx0 + 8 * s, gy0), " 연결 상태 정보", font=label, fill=(16, 140, 231))
        for x, y, text, colour in (
            (11, 165, "상      태:", (0, 0, 0)),
            (11, 181, "사용시간:", (0, 0, 0)),
            (63, 165, "서비스 미접속", (0, 0, 255)),
            (63, 181, "00:00:00", (0, 0, 255)),
        ):
            d.text(at(x, y), text, font=label, fill=colour)
        strip = self.bmp("checkbox.bmp")
        n = strip.size[1]
        boxes = (((20, 210), 2, "아이디저장"), ((235, 210), 0, "비밀번호저장"))
        for (left, top), frame, text in boxes:
            x, y = ox + left * s, oy + top * s
            img.paste(strip.crop((frame * n, 0, (frame + 1) * n, n)), (x, y))
            d.text((x + n + 3 * s, y), text, font=small, fill=(0, 0, 0))
        for (x, y), name, frame in (((41, 202), "connect.bmp", 0), ((133, 202), "disconnect.bmp", 2)):
            strip = self.bmp(name)
            fw = strip.size[0] // 3
            face = strip.crop((frame * fw, 0, (frame + 1) * fw, strip.size[1]))
            # the transparent copy: every magenta pixel leaves the dialog showing
            r, g, b = face.split()
            not_full = lambda v: 0 if v == 255 else 255  # noqa: E731
            opaque = ImageChops.lighter(r.point(not_full), g.point(lambda v: v and 255))
            opaque = ImageChops.lighter(opaque, b.point(not_full))
            img.paste(face, at(x, y), opaque)


def compose(res, s, hover=False):
    m = Mock(res, s)
    if hover:
        img, ox, oy = m.frame("Quorilan VPN", "button_min_down.bmp", "button_close_over.bmp")
    else:
        img, ox, oy = m.frame("Quorilan VPN", "button_min.bmp", "button_close.bmp")
    m.client(img, ox, oy)
    return img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("outdir")
    args = parser.parse_args()
    res = os.path.join(args.root, "client", "res")
    os.makedirs(args.outdir, exist_ok=True)
    compose(res, 1).save(os.path.join(args.outdir, "mock-1x.png"))
    compose(res, 2).save(os.path.join(args.outdir, "mock-2x.png"))
    compose(res, 1, hover=True).save(os.path.join(args.outdir, "mock-1x-hover.png"))


if __name__ == "__main__":
    main()
