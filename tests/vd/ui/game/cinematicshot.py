"""Checks a picture of a scene's letterbox over a plain backdrop: two black bars of the
height the wide-picture rule gives, the caption centred in the lower bar and the skip
button inside the lower bar at its right edge. No stored picture is compared.

The rule, from the screen's size alone (interface units): the bars together take
h - w / 1.85, at least h / 8 and at most h / 2, each bar half of that. The picture's
pixels are --pixel-scale units each.

  cinematicshot.py [--self-test] PNG --screen W H --pixel-scale UNITS --backdrop ARGB
      prints "pass" or "fail: REASON", exit status 0 or 1; arguments may come from a file
      named with @FILE, one per line. --self-test first checks the checker on pictures of
      its own.
"""

import argparse
import os
import sys
import tempfile

from PIL import Image, ImageDraw

ASPECT = 1.85
DARK = 24                       # a channel at most this is black
TOLERANCE = 30                  # of the backdrop's channels
EDGE = 2                        # pixels of slack at each bar's edge
CENTRE = 8                      # pixels the caption's centre may stray
GAP = 16                        # columns of black that part two things in the bar


def bar_units(width, height):
    total = height - width / ASPECT
    total = min(total, height / 2)
    total = max(total, height / 8)
    return total / 2


def black(pixel):
    return all(c <= DARK for c in pixel[:3])


def near(pixel, colour):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel[:3], colour))


def runs(columns):
    """Runs of the marked columns, a gap of GAP or more between two."""
    found = []
    for x in columns:
        if found and x - found[-1][1] <= GAP:
            found[-1][1] = x
        else:
            found.append([x, x])
    return found


def check(image, screen, scale, backdrop):
    width, height = image.size
    bar = bar_units(*screen) / scale
    top_end = int(bar) - EDGE                   # rows 0 .. top_end are the top bar's
    low_start = height - int(bar) + EDGE        # rows low_start .. height - 1 the lower bar's
    step = 4
    for y in range(0, top_end, 2):
        for x in range(0, width, step):
            if not black(image.getpixel((x, y))):
                return "the top bar is not black at %d,%d (bar %.2f px)" % (x, y, bar)
    for y, name in ((int(bar) + EDGE, "below the top bar"), (height - int(bar) - EDGE - 1, "above the lower bar")):
        for x in range(0, width, step):
            if not near(image.getpixel((x, y)), backdrop):
                return "the backdrop does not show %s at %d,%d (bar %.2f px)" % (name, x, y, bar)
    # The lower bar: black but for the caption and the button.
    marked = []
    for x in range(width):
        if any(not black(image.getpixel((x, y))) for y in range(low_start, height)):
            marked.append(x)
    things = runs(marked)
    if len(things) != 2:
        return "the lower bar holds %d things, not a caption and a button: %s" % (len(things), things)
    (c0, c1), (b0, b1) = things
    if abs((c0 + c1) / 2 - width / 2) > CENTRE:
        return "the caption spans %d..%d, not centred on %d" % (c0, c1, width / 2)
    if b1 < width - 1 - EDGE:
        return "the button ends at %d, not at the right edge %d" % (b1, width - 1)

    def rows(x0, x1):
        return [y for y in range(height) for x in range(x0, x1 + 1, 2) if not black(image.getpixel((x, y)))
                and not near(image.getpixel((x, y)), backdrop)]

    caption_rows = rows(c0, c1)
    if not caption_rows or min(caption_rows) < low_start:
        return "the caption reaches above the lower bar"
    middle = (min(caption_rows) + max(caption_rows)) / 2
    if abs(middle - (height - bar / 2)) > CENTRE:
        return "the caption's rows centre on %.1f, not on the bar's middle %.1f" % (middle, height - bar / 2)
    button_rows = rows(b0, b1)
    if min(button_rows) < height - bar - EDGE or max(button_rows) < height - 1 - EDGE:
        return "the button's rows %d..%d are not at the lower bar's bottom" % (min(button_rows), max(button_rows))
    return None


def colour(argb):
    value = int(argb, 0)
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def picture(width, height, bar, backdrop, caption_at=None, button=True):
    """A picture of the kind the client draws: backdrop, bars, a caption and a button."""
    image = Image.new("RGB", (width, height), backdrop)
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, 0, width - 1, int(round(bar)) - 1), fill=(0, 0, 0))
    draw.rectangle((0, height - int(round(bar)), width - 1, height - 1), fill=(0, 0, 0))
    cx = width / 2 if caption_at is None else caption_at
    cy = height - bar / 2
    draw.rectangle((cx - 80, cy - 6, cx + 80, cy + 6), fill=(230, 90, 80))
    if button:
        draw.rectangle((width - 70, height - 28, width - 1, height - 1), fill=(120, 40, 30))
    return image


def self_test():
    backdrop = (42, 106, 200)
    screen, bar = (1024.0, 768.0), bar_units(1024, 768)
    assert abs(bar - 107.24) < 0.01, bar
    assert abs(bar_units(800, 600) - 83.78) < 0.01 and abs(bar_units(1920, 1080) - 67.5) < 0.01
    cases = [
        (picture(1024, 768, bar, backdrop), True),
        (picture(1024, 768, 90, backdrop), False),
        (picture(1024, 768, bar, backdrop, caption_at=300), False),
        (picture(1024, 768, bar, backdrop, button=False), False),
    ]
    for i, (image, good) in enumerate(cases):
        reason = check(image, screen, 1.0, backdrop)
        if (reason is None) != good:
            return "self-test case %d: %s" % (i, reason or "passed a wrong picture")
    # A half-size picture of the same screen at two units a pixel.
    small = picture(512, 384, bar / 2, backdrop)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "small.png")
        small.save(path)
        reason = check(Image.open(path).convert("RGB"), screen, 2.0, backdrop)
    return "self-test, half size: %s" % reason if reason else None


def main(argv):
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("--screen", nargs=2, type=float, required=True)
    parser.add_argument("--pixel-scale", type=float, required=True)
    parser.add_argument("--backdrop", required=True)
    args = parser.parse_args(argv)
    if args.self_test:
        reason = self_test()
        if reason:
            print("fail: " + reason)
            return 1
    reason = check(Image.open(args.png).convert("RGB"), tuple(args.screen), args.pixel_scale, colour(args.backdrop))
    print("fail: " + reason if reason else "pass")
    return 1 if reason else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
