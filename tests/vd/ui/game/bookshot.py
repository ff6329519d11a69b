#!/usr/bin/env python3
"""Checks a picture of an album held in the middle of a forward turn: the page beneath
lies flat, the turning sheet's two halves stand between the sheet's free edge (the
angle) and the album's right edge, and two shadow strips meet at the fold between them.
No stored picture is compared: the places come from the angle, the look from the
realm's art (gen_art.py: cream paper with a 2-unit ink rule 6 units in from each edge,
shadow strips of a dark brown whose alpha rises to 150 toward the fold).

With the album 512 x 450 units and angle a, each turning half is c = (512 - a) / 2 wide:
the left half from a to the fold f = a + c showing its page's left part, the right half
from f to 512 showing its page's right part (its inside shifted left by 256 - c). The
checker finds the page rules, columns darker than the paper beside them over nearly the
whole page, and wants exactly the model's: the flat page's left half (6 and 248), the
part of its right half left bare (262), the turning left half's left rule (a + 6) and
the turning right half's right rule (504). Along both strips, min(c, 128) wide, one
ending and one starting at the fold, each column's median shade over the page must be
the paper darkened by the strip's alpha at that column.

The album's two corner buttons (--button, the close and the contents button's 64 x 36
rectangles) show their art at rest: mostly the buttons' fill, with their glyph's light
strokes.

  bookshot.py [--self-test] PNG --scale PIXELS_PER_UNIT --album X0 Y0 X1 Y1 --angle A
              --button X0 Y0 X1 Y1 (twice)
      the album's 512 x 450 rectangle in pixels from the picture's top left; prints
      "pass" or "fail: REASON", exit status 0 or 1; arguments may come from a file named
      with @FILE. --self-test first checks the checker on pictures of its own: one drawn
      as the model has it, and ones with the turning halves twice as wide, the right
      half's inside shifted the wrong way, the strips 128 wide, without strips and
      without the corner buttons.
"""

import argparse
import statistics
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT, PAGE = 512, 450, 256
STRIP_MAX = 128
PAPER = (238, 228, 200)
INK = (110, 84, 52)
SHADOW = (40, 30, 20)
SHADOW_ALPHA = 150 / 255
RULE_IN, RULE_WIDTH = 6, 2
ROWS = (12, 438)                    # of the page, clear of the rules along its top and bottom
RULE_SHARE = 0.9                    # of a rule column's rows darker than both neighbours
RULE_DROP = 20                      # luminance under the columns RULE_SIDE units aside
RULE_SIDE = 3
SLACK = 2                           # units a rule may be off its place
SHADE_TOLERANCE = 14                # luminance a strip's column may be off the model
SHADE_SAMPLES = (0.15, 0.4, 0.65, 0.9)   # of a strip's width, from its far edge to the fold
BUTTON_FILL = (140, 100, 60)        # a corner button at rest, and its glyph's strokes
BUTTON_GLYPH = (250, 240, 215)
BUTTON_TOLERANCE = 24               # per channel: the image list's filtering
BUTTON_FILL_SHARE = 0.4
BUTTON_GLYPH_SHARE = 0.04


def luminance(pixel):
    r, g, b = pixel[:3]
    return 0.299 * r + 0.587 * g + 0.114 * b


def model(angle, backward=False):
    """The expected rule columns (units from the album's left) and the strips as
    (x0, x1, deepens toward x1), from the angle of the turn."""
    c = angle / 2 if backward else (WIDTH - angle) / 2
    left = 0 if backward else angle
    fold = left + c
    shift = PAGE - c
    page_rules = (RULE_IN, PAGE - RULE_IN - RULE_WIDTH)
    # The flat page where the turning sheet, from left to left + 2c, leaves it bare.
    rules = [x for x in page_rules + tuple(PAGE + r for r in page_rules)
             if x + RULE_WIDTH <= left or x >= left + 2 * c]
    # The turning halves: the left one's page from its left edge, the right one's shifted.
    rules += [left + x for x in page_rules if x + RULE_WIDTH <= c]
    rules += [fold + x - shift for x in page_rules if x >= shift]
    w = min(c, STRIP_MAX)
    strips = [(fold - w, fold, True), (fold, fold + w, False)]
    return sorted(rules), strips


def columns(image, album, scale):
    """Per album unit column: the luminance of each sampled row."""
    x0, y0 = album[0], album[1]
    pixels = image.load()
    out = []
    for u in range(WIDTH):
        x = int(x0 + (u + 0.5) * scale)
        rows = []
        for v in range(ROWS[0], ROWS[1]):
            y = int(y0 + (v + 0.5) * scale)
            if 0 <= x < image.width and 0 <= y < image.height:
                rows.append(luminance(pixels[x, y]))
        out.append(rows)
    return out


def find_rules(cols):
    """The left columns of the runs of rule columns."""
    found = []
    for u in range(RULE_SIDE, WIDTH - RULE_SIDE):
        here, left, right = cols[u], cols[u - RULE_SIDE], cols[u + RULE_SIDE]
        if not here or len(left) != len(here) or len(right) != len(here):
            continue
        dark = sum(h < min(a, b) - RULE_DROP for h, a, b in zip(here, left, right))
        if dark >= RULE_SHARE * len(here) and not (found and found[-1][1] == u - 1):
            found.append([u, u])
        elif dark >= RULE_SHARE * len(here):
            found[-1][1] = u
    return [run[0] for run in found]


def check(image, args):
    """None when the picture is right, else the reason."""
    if not 0 < args.angle < WIDTH or not args.album:
        return "the arguments give no album or an angle %s off the turn" % args.angle
    album, scale = args.album, args.scale
    if abs((album[2] - album[0]) - WIDTH * scale) > 2 or abs((album[3] - album[1]) - HEIGHT * scale) > 2:
        return "the album %s is not 512 x 450 units at scale %.3f" % (album, scale)
    rules, strips = model(args.angle, args.direction == "backward")
    cols = columns(image, album, scale)
    found = find_rules(cols)
    if len(found) != len(rules) or any(abs(f - r) > SLACK for f, r in zip(found, rules)):
        return "page rules at %s, the model's at %s" % (found, [round(r, 1) for r in rules])
    # The paper: the middle of the flat page's part that the turning sheet leaves bare.
    backward = args.direction == "backward"
    paper = statistics.median(cols[int((args.angle + WIDTH) / 2 if backward else args.angle / 2)])
    if paper < 150:
        return "the flat page's middle is not paper (luminance %.0f)" % paper
    shadow = luminance(SHADOW)
    for x0, x1, toward_right in strips:
        for t in SHADE_SAMPLES:
            u = x0 + (x1 - x0) * (t if toward_right else 1 - t)
            column = int(u)
            if not 0 <= column < WIDTH or not cols[column]:
                continue
            want = paper + (shadow - paper) * SHADOW_ALPHA * t
            got = statistics.median(cols[column])
            if abs(got - want) > SHADE_TOLERANCE:
                return "the strip %.0f..%.0f at %d shades %.0f, the model %.0f" % (x0, x1, column, got, want)
    for box in args.button or []:
        fault = button_fault(image, box)
        if fault:
            return fault
    if len(args.button or []) != 2:
        return "%d corner buttons named, 2 expected" % len(args.button or [])
    return None


def button_fault(image, box):
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    pixels = [image.getpixel((x, y)) for y in range(max(0, y0), min(image.height, y1))
              for x in range(max(0, x0), min(image.width, x1))]
    near = lambda p, c: all(abs(a - b) <= BUTTON_TOLERANCE for a, b in zip(p, c))
    fill = sum(near(p, BUTTON_FILL) for p in pixels)
    glyph = sum(near(p, BUTTON_GLYPH) for p in pixels)
    if not pixels or fill < BUTTON_FILL_SHARE * len(pixels) or glyph < BUTTON_GLYPH_SHARE * len(pixels):
        return "the corner button at %s is not drawn (fill %d, glyph %d of %d pixels)" % (box, fill, glyph,
                                                                                           len(pixels))
    return None


def parse(argv):
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.convert_arg_line_to_args = lambda line: line.split()
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png", nargs="?")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--album", type=float, nargs=4)
    parser.add_argument("--angle", type=float, default=0)
    parser.add_argument("--direction", choices=("forward", "backward"), default="forward")
    parser.add_argument("--button", type=float, nargs=4, action="append")
    return parser.parse_args(argv)


def page(draw, x0, page_from, page_to, at):
    """The part page_from..page_to of a page (units from its left) drawn from x0."""
    for x in range(int(page_from), int(page_to)):
        ink = RULE_IN <= x < RULE_IN + RULE_WIDTH or PAGE - RULE_IN - RULE_WIDTH <= x < PAGE - RULE_IN
        draw.line([(x0 + x - page_from + at[0], at[1] + 6), (x0 + x - page_from + at[0], at[1] + HEIGHT - 7)],
                  fill=INK if ink else PAPER)


def corner_button(draw, x, y, glyph):
    draw.rectangle([x, y, x + 63, y + 35], fill=BUTTON_FILL)
    if glyph:
        draw.line([x + 22, y + 8, x + 41, y + 27], fill=BUTTON_GLYPH, width=4)
        draw.line([x + 22, y + 27, x + 41, y + 8], fill=BUTTON_GLYPH, width=4)


def synthetic(angle=300, backward=False, width=None, wrong_shift=False, strip=None, strips=True, unmirrored=False,
              buttons=True, told=None):
    """An album at scale 1 as the client should draw it (or not), turning forward or
    backward: width the turning halves' width in place of c, wrong_shift the right half's
    page from its left edge, strip the strips' width in place of min(c, 128), unmirrored
    strips that deepen away from the fold, told the direction the arguments give when it
    is not the one drawn."""
    at = (80, 30)
    image = Image.new("RGB", (700, 520), (0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle([at[0], at[1], at[0] + WIDTH - 1, at[1] + HEIGHT - 1], fill=PAPER)
    page(draw, 0, 0, PAGE, at)
    page(draw, PAGE, 0, PAGE, at)
    c = width if width is not None else angle / 2 if backward else (WIDTH - angle) / 2
    left = 0 if backward else angle
    fold = left + c
    page(draw, left, 0, min(c, PAGE), at)
    shown_from = 0 if wrong_shift else PAGE - c
    page(draw, fold, shown_from, min(shown_from + c, PAGE, shown_from + WIDTH - fold), at)
    if strips:
        w = strip if strip is not None else min(c, STRIP_MAX)
        pixels = image.load()
        for x0, toward_right in ((fold - w, True), (fold, False)):
            for i in range(int(w)):
                t = (i + 0.5) / w if toward_right != unmirrored else 1 - (i + 0.5) / w
                a = SHADOW_ALPHA * t
                x = int(at[0] + x0 + i)
                if not at[0] <= x < at[0] + WIDTH:
                    continue
                for y in range(at[1], at[1] + HEIGHT):
                    p = pixels[x, y]
                    pixels[x, y] = tuple(int(round(q + (s - q) * a)) for q, s in zip(p, SHADOW))
    # The corner buttons, 380 up from the album's foot: close at 506, contents at -58.
    corners = []
    for x in (506, -58):
        box = (at[0] + x, at[1] + HEIGHT - 416)
        corners += ["--button", str(box[0]), str(box[1]), str(box[0] + 64), str(box[1] + 36)]
        if buttons:
            corner_button(draw, box[0], box[1], True)
    args = parse(["-", "--scale", "1", "--angle", str(angle), "--album", str(at[0]), str(at[1]),
                  str(at[0] + WIDTH), str(at[1] + HEIGHT),
                  "--direction", told or ("backward" if backward else "forward")]
                 + corners)
    return image, args


def self_test():
    for right in (dict(), dict(angle=212, backward=True)):
        image, args = synthetic(**right)
        if check(image, args):
            return "a right picture (%s) failed: %s" % (right, check(image, args))
    wrong = {
        "a backward turn's picture with its halves placed forward": dict(angle=212, told="backward"),
        "a backward turn's picture with strips deepening away from the fold":
            dict(angle=212, backward=True, unmirrored=True),
        "a picture of turning halves 212 wide": dict(width=212),
        "a picture of the right half's inside shifted right": dict(wrong_shift=True),
        "a picture of strips 128 wide": dict(strip=128),
        "a picture without strips": dict(strips=False),
        "a picture without the corner buttons": dict(buttons=False),
    }
    for name, faults in wrong.items():
        image, args = synthetic(**faults)
        if not check(image, args):
            return name + " passed"
    return None


def main(argv):
    args = parse(argv)
    if args.self_test:
        fault = self_test()
        if fault:
            print("fail: self-test: " + fault)
            return 1
        if not args.png:
            print("pass")
            return 0
    fault = check(Image.open(args.png).convert("RGB"), args)
    print("fail: " + fault if fault else "pass")
    return 1 if fault else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
