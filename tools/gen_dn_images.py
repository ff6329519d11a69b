#!/usr/bin/env python3
"""Writes src/vd/download/dnimages.inc: the built-in pictures of the download dialogs
(logo, Traditional Chinese logo, emblem, band, folder icon), drawn here from simple
shapes, encoded as DXT1 blocks (opaque four-colour blocks, and three-colour blocks with
transparency where a block has transparent pixels) and stored as compressed streams
(tools/cmpstream.py).

Run after changing this file and commit the output:  python3 tools/gen_dn_images.py
With --check it writes nothing and fails when the committed file is out of date.
With --reference DIR it writes, for each picture, NAME.dds (its blocks behind a DDS
header) and NAME.rgba (the decode of that file by Pillow, 4 bytes a pixel), the
reference the tests compare the client's decoding with; only this mode needs Pillow.
"""
import math
import os
import struct
import sys

import cmpstream
import gentable

ROOT = gentable.root()
OUTPUT = os.path.join(ROOT, "src", "vd", "download", "dnimages.inc")

# Name, size, and the C array name, in the order of EDnImage.
PICTURES = [
    ("logo", 460, 136),
    ("logo_cht", 512, 360),
    ("emblem", 80, 64),
    ("band", 512, 84),
    ("folder", 16, 16),
]


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def rounded_inside(x, y, w, h, r):
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def draw_logo(w, h, top, bottom, accent):
    """A rounded plate with a vertical gradient, a gilt rim and a row of rings."""
    pixels = []
    for y in range(h):
        for x in range(w):
            if not rounded_inside(x, y, w, h, 24):
                pixels.append(None)
                continue
            colour = mix(top, bottom, y / (h - 1))
            if not rounded_inside(x, y, w, h, 24) or not rounded_inside(x - 4, y - 4, w - 8, h - 8, 20):
                colour = accent
            for i in range(5):
                cx, cy = w * (i + 1) // 6, h // 2
                d = math.hypot(x - cx, y - cy)
                if h / 8 <= d <= h / 8 + 5:
                    colour = mix(accent, (255, 255, 255), 0.3 * (d - h / 8) / 5)
            pixels.append(colour)
    return pixels


def draw_emblem(w, h):
    """A shield: transparent around it, a silver gradient with a dark cross."""
    pixels = []
    for y in range(h):
        for x in range(w):
            half = (w / 2) * (1 - max(0, y - h * 0.45) / (h * 0.55)) ** 0.7 if y < h else 0
            if abs(x + 0.5 - w / 2) > half:
                pixels.append(None)
                continue
            colour = mix((230, 232, 236), (96, 100, 110), (x + y) / (w + h))
            if abs(x - w // 2) < 4 or abs(y - h // 3) < 4:
                colour = (60, 40, 30)
            pixels.append(colour)
    return pixels


def draw_band(w, h):
    """A light band, brightest in its middle, for shading what lies below."""
    pixels = []
    for y in range(h):
        t = 1 - abs(y - (h - 1) / 2) / ((h - 1) / 2)
        for x in range(w):
            edge = min(x, w - 1 - x) / 64
            pixels.append(mix((120, 120, 128), (255, 255, 255), min(1, t * min(1, edge) * 1.2)))
    return pixels


def draw_folder(w, h):
    pixels = []
    for y in range(h):
        for x in range(w):
            if 2 <= y <= 3 and 1 <= x <= 6:
                pixels.append((232, 180, 64))
            elif 4 <= y <= 13 and 1 <= x <= 14:
                pixels.append(mix((255, 220, 110), (200, 150, 40), (y - 4) / 9))
            else:
                pixels.append(None)
    return pixels


def rgb565(c):
    return (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3)


def expand565(v):
    r, g, b = v >> 11, (v >> 5) & 63, v & 31
    return (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)


def palette(c0, c1):
    a, b = expand565(c0), expand565(c1)
    if c0 > c1:
        return [a, b, tuple((2 * x + y + 1) // 3 for x, y in zip(a, b)),
                tuple((x + 2 * y + 1) // 3 for x, y in zip(a, b))]
    return [a, b, tuple((x + y + 1) // 2 for x, y in zip(a, b)), None]


def nearest(colours, c):
    best, best_d = 0, None
    for i, p in enumerate(colours):
        if p is None:
            continue
        d = sum((x - y) ** 2 for x, y in zip(p, c))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def encode_block(texels):
    """texels: 16 colours (None transparent), row by row. Returns the 8 block bytes."""
    opaque = [t for t in texels if t is not None]
    if not opaque:
        c0, c1 = 0, 0xFFFF
        return struct.pack("<HHI", c0, c1, 0xFFFFFFFF)
    lum = lambda c: 3 * c[0] + 6 * c[1] + c[2]
    lo, hi = rgb565(min(opaque, key=lum)), rgb565(max(opaque, key=lum))
    transparent = len(opaque) < 16
    if transparent:
        c0, c1 = min(lo, hi), max(lo, hi)        # c0 <= c1: three colours and transparent
    else:
        c0, c1 = max(lo, hi), min(lo, hi)        # c0 > c1: four colours
        if c0 == c1:
            return struct.pack("<HHI", c0, c1, 0)
    colours = palette(c0, c1)
    indices = 0
    for i, t in enumerate(texels):
        index = 3 if t is None else nearest(colours, t)
        indices |= index << (2 * i)
    return struct.pack("<HHI", c0, c1, indices)


def encode_dxt1(pixels, w, h):
    out = bytearray()
    for by in range(0, h, 4):
        for bx in range(0, w, 4):
            out += encode_block([pixels[(by + y) * w + bx + x] for y in range(4) for x in range(4)])
    return bytes(out)


def pictures():
    drawn = {
        "logo": lambda w, h: draw_logo(w, h, (48, 72, 128), (12, 20, 44), (212, 172, 76)),
        "logo_cht": lambda w, h: draw_logo(w, h, (128, 36, 32), (40, 8, 8), (236, 196, 96)),
        "emblem": draw_emblem,
        "band": draw_band,
        "folder": draw_folder,
    }
    for name, w, h in PICTURES:
        yield name, w, h, encode_dxt1(drawn[name](w, h), w, h)


def c_array(name, data):
    lines = ["static const uint8_t %s[%d] = {" % (name, len(data))]
    for i in range(0, len(data), 24):
        lines.append("    " + ",".join("0x%02x" % b for b in data[i:i + 24]) + ",")
    lines.append("};")
    return "\n".join(lines)


def camel(name):
    return "".join(part.capitalize() for part in name.split("_"))


def generate():
    parts = ["// Generated by tools/gen_dn_images.py; do not edit.",
             "// The built-in pictures: compressed streams of DXT1 blocks, in EDnImage order.", ""]
    table = []
    for name, w, h, blocks in pictures():
        stored = cmpstream.compress(blocks)
        array = "s_image%s" % camel(name)
        parts.append(c_array(array, stored))
        parts.append("")
        table.append("    { %d, %d, sizeof(%s), %s, %d }," % (w, h, array, array, len(blocks)))
    parts.append("static const DnImage s_images[] = {")
    parts += table
    parts.append("};")
    return "\n".join(parts) + "\n"


def dds(w, h, blocks):
    header = struct.pack("<4sIIIIIII44xIIIIIIIIIIIII", b"DDS ", 124, 0x81007, h, w, len(blocks), 0, 1,
                         32, 4, 0x31545844, 0, 0, 0, 0, 0, 0x1000, 0, 0, 0, 0)
    return header + blocks


def reference(folder):
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    for name, w, h, blocks in pictures():
        path = os.path.join(folder, name + ".dds")
        with open(path, "wb") as f:
            f.write(dds(w, h, blocks))
        with Image.open(path) as image:
            rgba = image.convert("RGBA").tobytes()
        with open(os.path.join(folder, name + ".rgba"), "wb") as f:
            f.write(rgba)


def main():
    args = sys.argv[1:]
    if args and args[0] == "--reference":
        reference(args[1])
        return
    gentable.write_or_check(OUTPUT, generate(), "gen_dn_images.py")


if __name__ == "__main__":
    main()
