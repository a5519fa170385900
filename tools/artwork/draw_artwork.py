#!/usr/bin/python3
"""Draws all of the client's and the updater's artwork.

    draw_artwork.py [--root DIR]

writes into DIR/client/res and DIR/updater/res (DIR defaults to the source tree): the skin
bitmaps, the check-box and button strips, the banner and the icons; and into DIR/packaging/icons
the desktop menu's icon at the icon theme's sizes. Every bitmap is written a
second time at twice the size, named with an "@2x" suffix (caption_left@2x.bmp), for screens with
a scale factor of 2; the icons carry their larger sizes inside the one file.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # nothing left beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import artlib as A  # noqa: E402
import brand  # noqa: E402
import controls  # noqa: E402
import skin  # noqa: E402


def bitmaps(s):
    """Every client bitmap at scale s, as {file name: image}."""
    images = skin.draw(s)
    images["checkbox.bmp"] = controls.checkbox(s)  # 153
    images["disconnect.bmp"] = controls.button("disconnect", "연결 해제", s)  # 154
    images["connect.bmp"] = controls.button("connect", "연결", s)  # 155
    images["banner.bmp"] = brand.banner(s)  # 163
    return images


def artwork():
    """Every output file, as {path relative to the root: bytes}."""
    files = {}
    for s in (1, 2):
        suffix = "" if s == 1 else "@2x"
        for name, img in bitmaps(s).items():
            stem, ext = os.path.splitext(name)
            files[f"client/res/{stem}{suffix}{ext}"] = A.bmp_bytes(img, s)
    client_icon = A.ico_bytes(brand.icon("client"))
    files["client/res/QuorilanVPN.ico"] = client_icon  # 128, the window's icon
    files["client/res/icon5.ico"] = client_icon  # the caption's icon
    files["updater/res/Dawnrig_Update.ico"] = A.ico_bytes(brand.icon("updater"))  # 129
    for n in brand.APP_ICON_SIZES:  # the desktop entry's icon, installed into the hicolor theme
        files[f"packaging/icons/hicolor/{n}x{n}/apps/kr.quorilan.vpn.png"] = A.png_bytes(brand.app_icon(n))
    return files


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    args = parser.parse_args()
    for rel, data in sorted(artwork().items()):
        path = os.path.join(args.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print(rel)


if __name__ == "__main__":
    main()
