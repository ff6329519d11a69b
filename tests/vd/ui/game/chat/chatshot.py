"""Checks two pictures of the chat window over a flat backdrop, open and idle, holding the
same lines: in each, the lines read from the top down are the lines posted, oldest first
(the log grows upward from its bottom); each line's sender name shows in its comm type's
channel colour left of its text in the comm type's text colour; and the window's
background is drawn behind the log while it is open and not while it is idle. The colours
are the chat's tables by comm type, written here from the rules, not read from the client.
No stored picture is compared.

  chatshot.py [--self-test] OPEN_PNG IDLE_PNG --backdrop RGB --open-log X Y W H
              --idle-log X Y W H --line TYPE[+name]...
      the logs' rectangles in pixels from the picture's top-left corner; colours as
      0xRRGGBB; one --line per posted line, oldest first, "+name" when it names its
      sender. Prints "pass" or "fail: REASON", exit status 0 or 1; arguments may come from
      a file named with @FILE, one per line. --self-test first checks the checker on
      pictures of its own.
"""

import argparse
import os
import sys
import tempfile

import numpy
from PIL import Image, ImageDraw, ImageFont

# The chat's colours by comm type (0 to 14; any other: OTHER): (text, channel).
COLOURS = {
    0: (0xE0E0E0, 0xFFC060),
    1: (0xE0E0E0, 0x60A0FF),
    2: (0xC0D0FF, 0xC0D0FF),
    3: (0xFFFFFF, 0xFFFF80),
    4: (0xB0B0B0, 0xCCCCCC),
    5: (0x50FFDF, 0x50FFDF),
    6: (0xFFFFFF, 0xFFFFFF),
    7: (0xCCCCCC, 0xCCCCCC),
    8: (0x50FFDF, 0xCCCCCC),
    9: (0xE0E0E0, 0x00FF60),
    10: (0x80FF80, 0x80FF80),
    11: (0xE0E0E0, 0x80C0FF),
    12: (0xFFC4C0, 0xFFC0C4),
    13: (0xFF9020, 0xFF9020),
    14: (0xE0E0E0, 0x80C0FF),
}
OTHER = (0xCCCCCC, 0xCCCCCC)

SOLID = 12              # each channel this near a colour (or a blend of it): that colour
INK = 40                # a channel this far from a line's background: ink
FULL = 0.92             # coverage of a glyph's solid pixels (grey 0xE0 over a dark
                        # ground is under 0.87 of white: a grey is no white)
LEAST_SOLID = 4         # pixels of each of a line's colours drawn at full coverage
STRAY_PIXELS = 3        # ink pixels on a line that are no blend of its colours: at most
STRAY_SHARE = 0.03      # this many, or this share of its ink
BACKGROUND_SHARE = 0.5  # open: at least this share of the log's bare rows is not backdrop
BARE_SHARE = 0.98       # idle: at least this share of the log's bare rows is backdrop


def rgb(word):
    return ((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)


def colours_of(comm_type):
    return COLOURS.get(comm_type, OTHER)


def box_pixels(image, box):
    x0, y0, w, h = (int(round(v)) for v in box)
    x0, y0 = max(x0, 0), max(y0, 0)
    return numpy.asarray(image.convert("RGB"), dtype=numpy.float64)[y0:y0 + h, x0:x0 + w]


def bands(pixels):
    """The runs of rows with ink against the box's own background (its median colour):
    (top, bottom) within the box."""
    ground = numpy.median(pixels.reshape(-1, 3), axis=0)
    rows = (numpy.abs(pixels - ground).max(axis=2) > INK).sum(axis=1) >= 2
    runs, start = [], None
    for y, inked in enumerate(rows):
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            runs.append((start, y - 1))
            start = None
    if start is not None:
        runs.append((start, len(rows) - 1))
    return runs


def coverage_fit(ink, ground, colour):
    """For each ink pixel: whether it is ground + a (colour - ground) for some coverage a
    of 0 to 1, within SOLID on every channel, and whether it is at full coverage."""
    target = numpy.array(rgb(colour), dtype=numpy.float64) - ground
    d = ink - ground
    a = numpy.clip(d @ target / max(float(target @ target), 1.0), 0.0, 1.0)
    fits = numpy.abs(d - a[:, None] * target).max(axis=1) <= SOLID
    return fits, fits & (a >= FULL)


def check_line(pixels, band, comm_type, named):
    """What is wrong with one line's colours, or None: every ink pixel is a blend of the
    line's colours over its background, each colour shows solid somewhere, and the name
    lies left of the text."""
    text, channel = colours_of(comm_type)
    rows = pixels[band[0]:band[1] + 1]
    ground = numpy.median(rows.reshape(-1, 3), axis=0)
    inked = numpy.abs(rows - ground).max(axis=2) > INK
    ink = rows[inked]
    xs = numpy.nonzero(inked)[1]
    expected = [text, channel] if named and channel != text else [text]
    explained = numpy.zeros(len(ink), dtype=bool)
    solid_xs = {}
    for colour in expected:
        fits, solid = coverage_fit(ink, ground, colour)
        explained |= fits
        solid_xs[colour] = numpy.sort(xs[solid])
        if len(solid_xs[colour]) < LEAST_SOLID:
            return "comm type %d: %06X never shows solid (%d pixels)" % (comm_type, colour, len(solid_xs[colour]))
    stray = int((~explained).sum())
    if stray > max(STRAY_PIXELS, STRAY_SHARE * len(ink)):
        worst = ink[~explained][0]
        return "comm type %d: %d of %d ink pixels are none of %s (such as %02X%02X%02X)" % (
            comm_type, stray, len(ink), ", ".join("%06X" % c for c in expected), *(int(v) for v in worst))
    if len(expected) == 2:
        name_xs, text_xs = solid_xs[channel], solid_xs[text]
        if name_xs[len(name_xs) // 2] >= text_xs[len(text_xs) // 2]:
            return "comm type %d: the name is not left of the text" % comm_type
    return None


def check_picture(path, box, lines, backdrop, open_window):
    """What is wrong with one picture, or None."""
    name = os.path.basename(path)
    pixels = box_pixels(Image.open(path), box)
    runs = bands(pixels)
    if len(runs) != len(lines):
        return "%s: %d lines found, %d posted (rows %s)" % (name, len(runs), len(lines), runs)
    for run, (comm_type, named) in zip(runs, lines):
        fault = check_line(pixels, run, comm_type, named)
        if fault:
            return "%s: %s" % (name, fault)
    # The log's rows between and around the lines: the window's background, or bare.
    lined = numpy.zeros(len(pixels), dtype=bool)
    for top, bottom in runs:
        lined[max(top - 2, 0):bottom + 3] = True
    rest = pixels[~lined]
    total = rest.shape[0] * rest.shape[1]
    if not total:
        return "%s: the log has no rows besides its lines" % name
    bare = int((numpy.abs(rest - numpy.array(backdrop)).max(axis=2) <= INK // 4).sum())
    if open_window and total - bare < BACKGROUND_SHARE * total:
        return "%s: no background behind the open log (%d of %d bare)" % (name, bare, total)
    if not open_window and bare < BARE_SHARE * total:
        return "%s: a background behind the idle log (%d of %d bare)" % (name, bare, total)
    return None


def check(open_png, idle_png, backdrop, open_box, idle_box, lines):
    return (check_picture(open_png, open_box, lines, backdrop, True)
            or check_picture(idle_png, idle_box, lines, backdrop, False))


def parse_line(word):
    comm_type, _, suffix = word.partition("+")
    return int(comm_type), suffix == "name"


def self_test(folder):
    """Pictures of the checker's own: what must pass passes, each fault is found."""
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14)
    backdrop = (16, 20, 24)
    box = (40, 200, 420, 200)
    lines = [(0, True), (3, True), (9, True), (10, False)]

    def draw(name, order=(0, 1, 2, 3), background=False, colours=None):
        image = Image.new("RGB", (520, 480), backdrop)
        pen = ImageDraw.Draw(image)
        pen.fontmode = "1"
        if background:
            pen.rectangle((box[0], box[1], box[0] + box[2], box[1] + box[3]), fill=(60, 48, 36))
        y = box[1] + box[3] - 24 * len(order) - 8
        for index in order:
            comm_type, named = lines[index]
            text, channel = (colours or {}).get(comm_type, colours_of(comm_type))
            x = box[0] + 4
            if named:
                pen.text((x, y), "Name:", font=font, fill=rgb(channel))
                x += pen.textlength("Name: ", font=font)
            pen.text((x, y), "SOME WORDS HERE", font=font, fill=rgb(text))
            y += 24
        path = os.path.join(folder, name + ".png")
        image.save(path)
        return path

    good_open, good_idle = draw("open", background=True), draw("idle")
    if check(good_open, good_idle, backdrop, box, box, lines):
        print("self-test: good pictures fail: %s" % check(good_open, good_idle, backdrop, box, box, lines))
        return False
    faults = {
        "lines in the wrong order": (good_open, draw("swapped", order=(1, 0, 2, 3))),
        "party text grey, not white": (good_open, draw("grey", colours={3: (0xE0E0E0, 0xFFFF80)})),
        "guild name in the local colour": (good_open, draw("local", colours={9: (0xE0E0E0, 0xFFC060)})),
        "a line missing": (good_open, draw("missing", order=(0, 1, 2))),
        "a background while idle": (good_open, draw("idlebg", background=True)),
        "no background while open": (draw("openbare"), good_idle),
    }
    for name, (open_png, idle_png) in faults.items():
        if not check(open_png, idle_png, backdrop, box, box, lines):
            print("self-test: %s passes" % name)
            return False
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("open_png")
    parser.add_argument("idle_png")
    parser.add_argument("--backdrop", type=lambda w: int(w, 0), required=True)
    parser.add_argument("--open-log", type=float, nargs=4, required=True)
    parser.add_argument("--idle-log", type=float, nargs=4, required=True)
    parser.add_argument("--line", action="append", required=True)
    args = parser.parse_args()
    if args.self_test:
        with tempfile.TemporaryDirectory() as folder:
            if not self_test(folder):
                print("fail: the self-test")
                return 1
    fault = check(args.open_png, args.idle_png, rgb(args.backdrop), args.open_log, args.idle_log,
                  [parse_line(w) for w in args.line])
    print("fail: %s" % fault if fault else "pass")
    return 1 if fault else 0


if __name__ == "__main__":
    sys.exit(main())
