"""Checks a picture of the arrival label and a hint over a flat backdrop: the label's two
lines (the map's name above what kind of place it is) each centred on the screen's
middle, the pair centred in height, 12 units between the two frames; and the hint's
picture, 96 x 96 units, at the top of the box on the side nearest the screen's edge. No
stored picture is compared.

What the lines' frames hold beyond their ink is the font's: the gap between the two
lines' ink is the 12 units plus at most LEADING pixels, and no less than the 12 units.

  noticeshot.py [--self-test] PNG --pixel-scale UNITS --hint X Y W H
                --picture-colour RGB --backdrop RGB
      X Y W H: the hint box in pixels from the picture's top-left corner; colours as
      0xRRGGBB. Prints "pass" or "fail: REASON", exit status 0 or 1; arguments may come
      from a file named with @FILE, one per line. --self-test first checks the checker on
      pictures of its own.
"""

import argparse
import os
import sys

from PIL import Image, ImageDraw

GAP_UNITS = 12.0
PICTURE_UNITS = 96.0
LEADING = 12                    # pixels of the font's own space round a line's ink
CENTRE_TOLERANCE = 3            # pixels: glyphs' side bearings
PAIR_TOLERANCE = 10             # pixels: ascent against descent
SIZE_TOLERANCE = 2
EDGE_ROOM = 24                  # pixels between the box's edge and its picture: its border
INK = 40                        # a channel this far from the backdrop is ink
PICTURE_MATCH = 12              # each channel this near the picture's colour


def rgb(word):
    return ((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)


def differs(pixel, colour, amount):
    return any(abs(a - b) > amount for a, b in zip(pixel, colour))


def ink_runs(image, backdrop, hint):
    """The runs of rows with ink outside the hint box, each (top, bottom, left, right)."""
    hx, hy, hw, hh = hint
    pixels = image.load()
    runs, current = [], None
    for y in range(image.height):
        xs = [x for x in range(image.width)
              if not (hx - 4 <= x <= hx + hw + 4 and hy - 4 <= y <= hy + hh + 4)
              and differs(pixels[x, y], backdrop, INK)]
        if xs:
            if current is None:
                current = [y, y, min(xs), max(xs)]
            else:
                current[1], current[2], current[3] = y, min(current[2], min(xs)), max(current[3], max(xs))
        elif current is not None:
            runs.append(tuple(current))
            current = None
    if current is not None:
        runs.append(tuple(current))
    return runs


def picture_box(image, colour, hint):
    hx, hy, hw, hh = (int(round(v)) for v in hint)
    pixels = image.load()
    xs, ys = [], []
    for y in range(max(hy, 0), min(hy + hh, image.height)):
        for x in range(max(hx, 0), min(hx + hw, image.width)):
            if not differs(pixels[x, y], colour, PICTURE_MATCH):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def check_label(image, scale, backdrop, hint):
    runs = ink_runs(image, backdrop, hint)
    if len(runs) != 2:
        return False, "%d lines of ink outside the hint, not 2: %s" % (len(runs), runs)
    (top1, bottom1, left1, right1), (top2, bottom2, left2, right2) = runs
    middle = image.width / 2.0
    for name, left, right in (("name", left1, right1), ("kind", left2, right2)):
        centre = (left + right + 1) / 2.0
        if abs(centre - middle) > CENTRE_TOLERANCE:
            return False, "the %s line is centred at x %.1f, not %.1f" % (name, centre, middle)
    gap = top2 - bottom1 - 1
    least = GAP_UNITS / scale - 1
    if not least <= gap <= least + 1 + LEADING:
        return False, "%d pixels between the lines' ink, not %.0f..%.0f" % (gap, least, least + 1 + LEADING)
    pair = (top1 + bottom2 + 1) / 2.0
    if abs(pair - image.height / 2.0) > PAIR_TOLERANCE:
        return False, "the pair is centred at y %.1f, not %.1f" % (pair, image.height / 2.0)
    return True, "pass"


def check_hint(image, scale, colour, hint):
    box = picture_box(image, colour, hint)
    if box is None:
        return False, "no picture in the hint box"
    left, top, right, bottom = box
    size = PICTURE_UNITS / scale
    if abs(right - left - size) > SIZE_TOLERANCE or abs(bottom - top - size) > SIZE_TOLERANCE:
        return False, "the picture is %d x %d pixels, not %.0f" % (right - left, bottom - top, size)
    hx, hy, hw, hh = hint
    near_right = hx + hw / 2.0 > image.width / 2.0
    if near_right and not (hx + hw - EDGE_ROOM <= right <= hx + hw and left > hx + hw / 2.0):
        return False, "the picture (%d..%d) is not on the box's right side (%d..%d)" % (left, right, hx, hx + hw)
    if not near_right and not (hx <= left <= hx + EDGE_ROOM and right < hx + hw / 2.0):
        return False, "the picture (%d..%d) is not on the box's left side (%d..%d)" % (left, right, hx, hx + hw)
    if not hy <= top <= hy + EDGE_ROOM:
        return False, "the picture's top %d is not at the box's top %d" % (top, hy)
    return True, "pass"


def check(path, scale, hint, colour, backdrop):
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    for ok, reason in (check_label(image, scale, backdrop, hint), check_hint(image, scale, colour, hint)):
        if not ok:
            return ok, reason
    return True, "pass"


def self_test(folder):
    """Pictures drawn from the same numbers: the right one passes, the broken ones fail."""
    w, h = 1024, 768
    backdrop, colour = (20, 24, 32), (40, 200, 120)
    hint = (624, 588, 360, 120)

    def draw(name_dx=0, gap=16, picture_left=False, picture_size=96, pair_dy=0):
        image = Image.new("RGB", (w, h), backdrop)
        pen = ImageDraw.Draw(image)
        name_w, kind_w, line_h = 56, 68, 8
        top = h / 2 - (2 * line_h + gap) / 2 + pair_dy
        pen.rectangle([w / 2 - name_w / 2 + name_dx, top, w / 2 + name_w / 2 - 1 + name_dx, top + line_h - 1],
                      fill=(90, 180, 255))
        top2 = top + line_h + gap
        pen.rectangle([w / 2 - kind_w / 2, top2, w / 2 + kind_w / 2 - 1, top2 + line_h - 1], fill=(160, 160, 160))
        x, y, bw, bh = hint
        pen.rectangle([x, y, x + bw - 1, y + bh - 1], fill=(72, 186, 140), outline=(255, 255, 255))
        px = x + 10 if picture_left else x + bw - 10 - picture_size
        pen.rectangle([px, y + 10, px + picture_size - 1, y + 10 + picture_size - 1], fill=colour)
        return image
    cases = [("whole", draw(), True), ("name off centre", draw(name_dx=12), False),
             ("lines touching", draw(gap=4), False), ("lines apart", draw(gap=40), False),
             ("picture far side", draw(picture_left=True), False), ("picture small", draw(picture_size=64), False),
             ("pair low", draw(pair_dy=40), False)]
    for name, image, good in cases:
        path = os.path.join(folder, "noticeshot_self_%s.png" % name.replace(" ", "_"))
        image.save(path)
        ok, reason = check(path, 1.0, hint, colour, backdrop)
        if ok != good:
            return False, "self-test '%s': %s" % (name, reason)
    return True, "pass"


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--pixel-scale", type=float, required=True)
    parser.add_argument("--hint", type=float, nargs=4, required=True)
    parser.add_argument("--picture-colour", type=lambda text: int(text, 0), required=True)
    parser.add_argument("--backdrop", type=lambda text: int(text, 0), required=True)
    args = parser.parse_args()
    if args.self_test:
        ok, reason = self_test(os.path.dirname(os.path.abspath(args.png)))
        if not ok:
            print("fail: " + reason)
            return 1
    ok, reason = check(args.png, args.pixel_scale, tuple(args.hint), rgb(args.picture_colour), rgb(args.backdrop))
    print("pass" if ok else "fail: " + reason)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
