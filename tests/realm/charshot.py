"""Checks a picture of the game screen on the tests' flat client map in which the realm put
the other player and a monster hurt to a fraction of its health in front of the follow
camera: the other player's body shows where its agent stands, and the monster's overhead
bar floats above its head, filled from its left end to the fraction and empty beyond it: the
art's light fill and darker empty rest (gen_art.py: BAR_FILL, BAR_EMPTY) tinted by the
monster's name colour (--name-colour, 0xAARRGGBB). A second picture of the same view with
the monster targeted shows its pointer over its bar: the art's light grey body tinted by
the monster's name colour inside a white rim (gen_art.py: POINTER_COLOUR), never a plain
white square. No stored picture is compared.

The camera is mapshot.py's settled follow camera behind the played character (--start,
--facing, --look-height). The bar: 27 units long and 3 high, its middle 16 units above the
head (the ground less the monster's height), lying across the camera's planar direction
(dx, dy) so that a point s of its length (0 at its left end, 1 at its right) is at
(dy, -dx) x (27 s - 13.5) from its middle. The other player's body: its axis from half
to nine tenths of its height (the trunk and head: the legs part and may match the ground).
The pointer: 12 units square facing the camera, its middle 29 units above the head and
bobbing 2.5 units up and down; its middle column is its tinted body (within the bob) from
a unit above its middle to a unit below.

  charshot.py [--self-test] PNG TARGETED_PNG --start X Y --facing RADIANS --look-height UNITS
              --other X Y --other-height UNITS --monster X Y --monster-height UNITS
              --fraction F
      prints "pass" or "fail: REASON", exit status 0 or 1; arguments may come from a file
      named with @FILE, one per line. --self-test first checks the checker on pictures of
      its own: one as it must be, and ones without the body, the bar or its fill, and a
      targeted one with a white pointer.
"""

import argparse
import math
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_art  # noqa: E402
import mapshot  # noqa: E402

# The game tests enter the tests' flat client map, not the realm's place.
mapshot.s_plain = True

BAR_LENGTH = 27.0
FILL_MARGIN = 45                                 # of the sum of red, green and blue
BAR_RAISE = 16.0
TOLERANCE = 40
SAMPLE_AT = (0.2, 0.35, 0.5, 0.65, 0.8)          # of each part of the bar
BODY_SPAN = (0.5, 0.6, 0.7, 0.8, 0.9)               # of the body's height: the trunk and head
BODY_RADIUS = 10.0
POINTER_RAISE = 29.0
POINTER_SAMPLES = (-1.0, 0.0, 1.0)              # units from the pointer's middle, downward
TINT_MARGIN = 60                                 # the name colour's channel over the others


def brightness(colour):
    return sum(colour[:3])


def hue_of(colour):
    """The strongest of red, green and blue."""
    return max(range(3), key=lambda c: colour[c])


def bar_points(camera, monster, height, facing, s_values):
    ground = mapshot.ground_height(*monster)
    dx, dy = math.cos(facing), math.sin(facing)
    middle = (monster[0], monster[1], ground - height - BAR_RAISE)
    out = []
    for s in s_values:
        along = BAR_LENGTH * s - BAR_LENGTH / 2
        out.append(camera.project((middle[0] + dy * along, middle[1] - dx * along, middle[2])))
    return out


def pointer_points(camera, monster, height):
    ground = mapshot.ground_height(*monster)
    middle = ground - height - POINTER_RAISE
    return [camera.project((monster[0], monster[1], middle + d)) for d in POINTER_SAMPLES]


def tinted(colour, name_colour):
    """The name colour's strongest channel leads the pixel's by TINT_MARGIN: no grey."""
    lead = hue_of(name_colour)
    return all(colour[lead] >= colour[c] + TINT_MARGIN for c in range(3) if c != lead)


def check_pointer(path, camera, monster, monster_height, name_colour):
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no targeted picture: %s" % error
    samples = [pixel(image, p) for p in pointer_points(camera, monster, monster_height)]
    if None in samples:
        return False, "the monster's pointer is off the picture"
    colour = mapshot.median_colour(samples)
    if not tinted(colour, name_colour):
        return False, "the targeted monster's pointer is not its body tinted by its name colour %s: %s" % (
            name_colour, samples)
    return True, "pass"


def pixel(image, point):
    x, y = int(round(point[0])), int(round(point[1]))
    if not (0 <= x < image.width and 0 <= y < image.height):
        return None
    return image.getpixel((x, y))


def check(path, targeted, start, facing, look_height, other, other_height, monster, monster_height, fraction,
          name_colour):
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    camera = mapshot.Camera(start, facing, image.width, image.height, look_height)

    # The other player: each point of its axis unlike what lies on either side of it.
    ground = mapshot.ground_height(*other)
    misses = 0
    for f in BODY_SPAN:
        axis = camera.project((other[0], other[1], ground - f * other_height))
        depth = mapshot.dot(mapshot.sub((other[0], other[1], ground), camera.eye), camera.forward)
        beside = 3 * BODY_RADIUS * camera.focal / depth + 10
        # A person is not a column: legs part and arms hang beside the body, so any pixel
        # within half its radius of the axis may be the body.
        half = max(1, int(BODY_RADIUS * camera.focal / depth / 2))
        body = [pixel(image, (axis[0] + dx, axis[1])) for dx in range(-half, half + 1)]
        left, right = pixel(image, (axis[0] - beside, axis[1])), pixel(image, (axis[0] + beside, axis[1]))
        if None in body or left is None or right is None:
            return False, "the other player at %s is off the picture" % (tuple(round(v) for v in axis),)
        if all(mapshot.near(p, left) or mapshot.near(p, right) for p in body):
            misses += 1
    if misses > 1:
        return False, "no other player where its agent stands (%d of %d points look like what is around)" % (
            misses, len(BODY_SPAN))

    # The bar: the fill up to the fraction, the empty rest beyond, each one colour.
    fill = [pixel(image, p) for p in bar_points(camera, monster, monster_height, facing,
                                                [fraction * s for s in SAMPLE_AT])]
    empty = [pixel(image, p) for p in bar_points(camera, monster, monster_height, facing,
                                                 [fraction + (1 - fraction) * s for s in SAMPLE_AT])]
    above = pixel(image, bar_points(camera, monster, monster_height + 12, facing, [0.5])[0])
    if None in fill or None in empty or above is None:
        return False, "the monster's bar is off the picture"
    fill_colour, empty_colour = mapshot.median_colour(fill), mapshot.median_colour(empty)
    if not all(mapshot.near(p, fill_colour) for p in fill):
        return False, "the bar's filled part is not one colour: %s" % (fill,)
    if not all(mapshot.near(p, empty_colour) for p in empty):
        return False, "the bar's empty part is not one colour: %s" % (empty,)
    # The empty rest is a dim tint under the frame's white and may come near the ground's
    # colour; the filled part must stand out.
    if mapshot.near(fill_colour, above):
        return False, "no bar above the monster: its place looks like what is above it %s" % (above,)
    # The grey art is tinted by the monster's name colour, the fill lighter than the rest.
    if hue_of(fill_colour) != hue_of(name_colour) or hue_of(empty_colour) != hue_of(name_colour):
        return False, "the bar is not tinted by the monster's name colour: %s, %s" % (fill_colour, empty_colour)
    if brightness(fill_colour) < brightness(empty_colour) + FILL_MARGIN:
        return False, "the bar is not filled to %g: %s up to it, %s beyond" % (fraction, fill_colour, empty_colour)
    return check_pointer(targeted, camera, monster, monster_height, name_colour)


def self_test(folder):
    """Pictures drawn from the same numbers: the right one passes, the broken ones fail."""
    w, h = 320, 240
    start, facing, look = (100.0, -200.0), math.pi / 2, 62.0
    other, monster = (30.0, -350.0), (170.0, -350.0)
    camera = mapshot.Camera(start, facing, w, h, look)

    def draw(body=True, bar=True, filled=True, pointer=None):
        image = Image.new("RGB", (w, h), (150, 178, 178))
        pen = ImageDraw.Draw(image)
        if body:
            g = mapshot.ground_height(*other)
            top, bottom = camera.project((other[0], other[1], g - 66)), camera.project((other[0], other[1], g))
            pen.rectangle([top[0] - 6, top[1], top[0] + 6, bottom[1]], fill=(80, 110, 110))
        if bar:
            left, right = bar_points(camera, monster, 72, facing, [0.0, 1.0])
            cut = bar_points(camera, monster, 72, facing, [0.5])[0]
            pen.rectangle([left[0], left[1] - 2, cut[0], left[1] + 2],
                          fill=(235, 40, 40) if filled else (110, 20, 20))
            pen.rectangle([cut[0], right[1] - 2, right[0], right[1] + 2], fill=(110, 20, 20))
        if pointer:
            top, _, foot = pointer_points(camera, monster, 72)
            pen.rectangle([top[0] - 4, top[1] - 4, top[0] + 4, foot[1] + 4], fill=pointer)
        return image
    seconds = {}
    for name, pointer in (("tinted", (225, 40, 40)), ("white", (250, 250, 250)), ("none", None)):
        seconds[name] = os.path.join(folder, "charshot_self_pointer_%s.png" % name)
        draw(pointer=pointer).save(seconds[name])
    cases = [("whole", draw(), "tinted", True), ("no body", draw(body=False), "tinted", False),
             ("no bar", draw(bar=False), "tinted", False), ("empty bar", draw(filled=False), "tinted", False),
             ("no pointer", draw(), "none", False), ("white pointer", draw(), "white", False)]
    for name, image, pointer, good in cases:
        path = os.path.join(folder, "charshot_self_%s.png" % name.replace(" ", "_"))
        image.save(path)
        ok, reason = check(path, seconds[pointer], start, facing, look, other, 66, monster, 72, 0.5, (255, 0, 0))
        if ok != good:
            return False, "self-test '%s': %s" % (name, reason)
    return True, "pass"


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("targeted")
    parser.add_argument("--start", type=float, nargs=2, required=True)
    parser.add_argument("--facing", type=float, required=True)
    parser.add_argument("--look-height", type=float, required=True)
    parser.add_argument("--other", type=float, nargs=2, required=True)
    parser.add_argument("--other-height", type=float, required=True)
    parser.add_argument("--monster", type=float, nargs=2, required=True)
    parser.add_argument("--monster-height", type=float, required=True)
    parser.add_argument("--fraction", type=float, required=True)
    parser.add_argument("--name-colour", type=lambda text: int(text, 0), required=True)
    args = parser.parse_args()
    if args.self_test:
        ok, reason = self_test(os.path.dirname(os.path.abspath(args.png)))
        if not ok:
            print("fail: " + reason)
            return 1
    ok, reason = check(args.png, args.targeted, tuple(args.start), args.facing, args.look_height, tuple(args.other),
                       args.other_height, tuple(args.monster), args.monster_height, args.fraction,
                       tuple(args.name_colour >> shift & 0xFF for shift in (16, 8, 0)))
    print(reason if ok else "fail: " + reason)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
