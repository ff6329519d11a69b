#!/usr/bin/env python3
"""Checks the capture of a row of skill images (ui_skills.png) against the places the
test wrote (ui_skills.args) and the realm's art (tests/realm/gen_art.py): in each image
the frame cell's ring shows the cell's colour (SKILL_FRAME_COLOURS by geoset) a few
texels in from the left edge; the icon shows its flat colour in the lower left (clear of
the badges and the key label), or for a desaturated image its luminance a quarter of the
way towards the fallback grey 0x40; the recharge clock at a quarter leaves the upper right
quadrant as the icon and darkens the lower left and the left edge by black at alpha 0xA0; the key label
shows its cell's colour (hud_cell_colour of the labels' sheet). The charge bar lays one
cell of the charge strip (its frame is random, so any of the sixteen) at the strip's alpha
over the icon, the same cell above and below the fill line. The badges of a combo step
needing a weapon not held: the failed shade over the icon, the weapon badge 3/8 of the
width in the top left corner (image by the weapon type's table) and the provided link's
badge 4/7 of the size in the top right (image by the link's table).

  skillshot.py [--self-test] PNG @ARGS
"""

import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import gen_art  # noqa: E402

TOLERANCE = 14
FALLBACK = 0x40
GREY_MIX = 0.75
CLOCK_ALPHA = 0xA0 / 255
LUMINANCE = (0.299, 0.587, 0.114)
KEY_LABELS = 265564
CHARGE_STRIP = 265557
STRIP_ALPHA = gen_art.SKILL_STRIP_ALPHA / 255
PROVIDED_LINKS = 265582
WEAPONS = 265571
FAILED_SHADE = 265572
# Which image of its sheet a badge shows: by provided link 0..5 and by weapon type 0..8.
PROVIDED_IMAGES = (3, 0, 1, 2, 4, 5)
WEAPON_IMAGES = (3, 0, 4, 2, 5, 7, 8, 6, 1)
WEAPON_BADGE = 3 / 8
PROVIDED_BADGE = 4 / 7


def icon_colour(icon):
    if icon == gen_art.SKILL_EMPTY:
        return gen_art.SKILL_EMPTY_COLOUR[:3]
    return gen_art.SKILL_ICONS[icon][:3]


def desaturated(colour):
    grey = sum(c * k for c, k in zip(colour, LUMINANCE))
    value = GREY_MIX * grey + (1 - GREY_MIX) * FALLBACK
    return (value, value, value)


def darkened(colour):
    return tuple(c * (1 - CLOCK_ALPHA) for c in colour)


def over(under, colour, alpha):
    return tuple(u * (1 - alpha) + c * alpha for u, c in zip(under, colour))


def charge_colours(icon):
    """The sixteen colours the charge can lay over an icon, one a frame of the strip."""
    return [over(icon_colour(icon), gen_art.hud_cell_colour(CHARGE_STRIP, cell)[:3], STRIP_ALPHA)
            for cell in range(16)]


def near(got, colour):
    return all(abs(g - c) <= TOLERANCE for g, c in zip(got, colour))


def check_charge(image, words):
    """The same strip frame above and below the fill line, none of the plain icon."""
    x0, y0, x1, y1 = (float(w) for w in words[1:5])
    icon, fill = int(words[5]), float(words[6])
    w, h = x1 - x0, y1 - y0
    line = y1 - fill * h
    points = [(x0 + 0.3 * w, (y0 + line) / 2 + 0.1 * h), (x0 + 0.3 * w, (line + y1) / 2)]
    got = [image.getpixel((int(x), int(y)))[:3] for x, y in points]
    colours = charge_colours(icon)
    frames = [[k for k, c in enumerate(colours) if near(g, c)] for g in got]
    if not frames[0] or not frames[1] or not set(frames[0]) & set(frames[1]):
        return ["charge at %s: %s, expected one strip frame over the icon in both bands" % (points, got)]
    return []


def badge_points(words):
    x0, y0, x1, y1 = (float(w) for w in words[1:5])
    weapon, provided = int(words[5]), int(words[6])
    w, h = x1 - x0, y1 - y0
    return [
        ("weapon badge", x0 + WEAPON_BADGE * w / 2, y0 + 0.5 * h,
         gen_art.hud_cell_colour(WEAPONS, WEAPON_IMAGES[weapon])[:3]),
        ("provided badge", x1 - PROVIDED_BADGE * w / 2, y0 + PROVIDED_BADGE * h / 2,
         gen_art.hud_cell_colour(PROVIDED_LINKS, PROVIDED_IMAGES[provided])[:3]),
        ("failed shade", x0 + 0.75 * w, y0 + 0.85 * h, gen_art.hud_cell_colour(FAILED_SHADE, 0)[:3]),
    ]


def expectations(args):
    """[(name, x, y, colour)] from the args' lines."""
    points = []
    for line in args:
        words = line.split()
        if not words:
            continue
        if words[0] == "--image":
            name = words[1]
            x0, y0, x1, y1 = (float(w) for w in words[2:6])
            geoset, icon, grey = int(words[6]), int(words[7]), words[8] == "1"
            w, h = x1 - x0, y1 - y0
            ring = gen_art.SKILL_FRAME_RING / 2 / 56
            # The left edge's middle lies in the clock's dark part (from three o'clock on).
            frame = gen_art.SKILL_FRAME_COLOURS[geoset]
            points.append((name + " ring", x0 + ring * w, y0 + 0.5 * h, darkened(frame) if name == "clock" else frame))
            colour = icon_colour(icon)
            if grey:
                colour = desaturated(colour)
            if name == "clock":
                points.append((name + " icon", x0 + 0.75 * w, y0 + 0.25 * h, colour))
                points.append((name + " dark", x0 + 0.3 * w, y0 + 0.75 * h, darkened(colour)))
            else:
                points.append((name + " icon", x0 + 0.3 * w, y0 + 0.75 * h, colour))
        elif words[0] == "--key":
            x0, y0, x1, y1 = (float(w) for w in words[1:5])
            cell = int(words[5])
            points.append(("key", (x0 + x1) / 2, (y0 + y1) / 2, gen_art.hud_cell_colour(KEY_LABELS, cell)[:3]))
        elif words[0] == "--badges":
            points.extend(badge_points(words))
    return points


def check(image, args):
    failures = []
    for line in args:
        words = line.split()
        if words and words[0] == "--charge":
            failures += check_charge(image, words)
    for name, x, y, colour in expectations(args):
        got = image.getpixel((int(x), int(y)))[:3]
        if any(abs(g - c) > TOLERANCE for g, c in zip(got, colour)):
            failures.append("%s at (%d, %d): %s, expected %s" % (name, x, y, got, tuple(round(c) for c in colour)))
    return failures


def self_test():
    """The model's own sums: a flat green's grey and the clock's darkening."""
    assert round(desaturated((60, 200, 80))[0]) == 124
    assert round(darkened((230, 60, 60))[0]) == 86
    # Sixteen distinct frames over the red, none of them the red itself.
    colours = charge_colours(0x7230)
    assert len(set(tuple(round(c) for c in colour) for colour in colours)) == 16
    assert not any(near(icon_colour(0x7230), colour) for colour in colours)


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--self-test":
        self_test()
        argv = argv[1:]
    if len(argv) != 2 or not argv[1].startswith("@"):
        sys.exit(__doc__)
    image = Image.open(argv[0]).convert("RGBA")
    with open(argv[1][1:]) as args:
        failures = check(image, args.read().splitlines())
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
