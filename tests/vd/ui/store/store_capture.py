#!/usr/bin/env python3
"""Checks the store's captures (storecapture_test.cpp) against a model of its background.

  store_capture.py ARGS            ARGS: the file the test left beside the captures:
                                   "--size W H" and "--state N PNG" lines
  store_capture.py --self-test     the checks against pictures drawn here

The model: the store clears its frame to its state's theme colour (the theme table's
blue, green and red bytes, followed by a critically damped colour that settles on them
from below: each channel truncated, one below its byte at most), draws the theme's
background model about the centre, and in the browsing states 9 and 10 lays the backdrop
(storecontent.py: its upper half BACKDROP_TOP, its lower half BACKDROP_BOTTOM) over the
frame from its bottom edge up to 105 pixels below its top, stretched and upright (its
halves blended over a texel where they meet). The window's buttons in the top-right
corner lie over it all.

With the pages shown ("--start PNG KIND" with "--banner X0 Y0 X1 Y1" and "--scale S"):
the banner's 1024 x 256 picture (BANNER_RGB) stands on the banner's bottom edge, centred
on the window's width, and its main text (white) lies in the kind's column, centred in
it, not above the column's top. "--details PNG POSITION" with "--bar" and "--list": the
navigation bar's cart list is 375 wide, 370 x POSITION tall, 10 in from the bar's right
edge and 61 below its bottom edge.
"""

import argparse
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import storecontent  # noqa: E402

# The theme rows by state: blue, green, red.
THEMES = {0: (4, 16, 97), 1: (95, 66, 22), 2: (42, 41, 71), 3: (22, 66, 97), 4: (0, 51, 153), 5: (37, 75, 43),
          6: (43, 75, 37), 7: (60, 25, 39), 8: (77, 153, 26), 9: (95, 153, 51), 10: (0, 16, 4)}
BROWSING = (9, 10)
TOP_OPEN = 105
BUTTONS = (950, 26)                 # the window buttons: x from here, y below this
BACKDROP_TOLERANCE = 2
BANNER_RGB = (200, 40, 160)         # storecapture_test.cpp's banner art
BANNER_SIZE = (1024, 256)
# The main text's column by banner kind: left and right edges as fractions of the
# picture's width from its left edge, the top as a fraction of its height from its bottom.
COLUMNS = {1: (0.05, 0.425, 0.85), 2: (0.66667, 0.95, 0.6), 3: (0.66667, 0.95, 0.6), 4: (0, 0.6, 0.6),
           5: (0.625, 0.975, 0.37), 6: (0.625, 0.975, 0.47), 10: (0.41, 1.16, 0.45)}
COLUMNS.update({kind: (0.575, 0.975, 0.47) for kind in range(13, 19)})
DEFAULT_COLUMN = (0.625, 0.975, 0.5)
LIST = (375, 370, 10, 61)           # width, full height, right inset, drop below the bar
EDGE = 2                            # pixels of rounding and filtering at an edge


def clear_rgb(state):
    blue, green, red = THEMES[state]
    return np.array((red, green, blue), dtype=np.int32)


def settled(pixels, rgb):
    """Pixels (n x 3) at the settled colour: each channel the byte or one below."""
    diff = rgb[None, :] - pixels
    return np.all((diff >= 0) & (diff <= 1), axis=1)


def check(image, state):
    """The problems of one capture, empty when it fits the model."""
    pixels = np.asarray(image.convert("RGB"), dtype=np.int32)
    height, width, _ = pixels.shape
    problems = []
    mask = np.ones((height, width), dtype=bool)
    mask[:BUTTONS[1], BUTTONS[0]:] = False
    clear = clear_rgb(state)
    if state in BROWSING:
        top = pixels[:TOP_OPEN][mask[:TOP_OPEN]]
        wrong = np.count_nonzero(~settled(top, clear))
        if wrong:
            problems.append("state %d: %d pixels of the top %d rows are not the clear colour %s"
                            % (state, wrong, TOP_OPEN, tuple(clear)))
        span = height - TOP_OPEN
        # Filtering blends the two halves over a texel of the stretched backdrop.
        margin = span / storecontent.BACKDROP_SIZE / 2 + 1
        middle = TOP_OPEN + span / 2.0
        for y in range(TOP_OPEN, height):
            if abs(y + 0.5 - middle) < margin:
                continue
            want = np.array(storecontent.BACKDROP_TOP if y + 0.5 < middle else storecontent.BACKDROP_BOTTOM)
            row = pixels[y][mask[y]]
            if np.any(np.abs(row - want[None, :]) > BACKDROP_TOLERANCE):
                problems.append("state %d: row %d is not the backdrop's %s" % (state, y, tuple(want)))
                break
        return problems
    # The theme's model at the centre; the clear colour everywhere else.
    off = mask & ~settled(pixels.reshape(-1, 3), clear).reshape(height, width)
    ys, xs = np.nonzero(off)
    if not len(ys):
        problems.append("state %d: no background model drawn" % state)
        return problems
    box = (xs.min(), ys.min(), xs.max(), ys.max())
    if box[0] < width // 4 or box[2] > width * 3 // 4 or box[1] < height // 4 or box[3] > height * 3 // 4:
        problems.append("state %d: pixels off the clear colour %s outside the centre: %s"
                        % (state, tuple(clear), box))
    elif np.count_nonzero(off) != (box[2] - box[0] + 1) * (box[3] - box[1] + 1):
        problems.append("state %d: the clear colour %s inside the model's box %s" % (state, tuple(clear), box))
    return problems


def check_banner(image, kind, banner, scale):
    """The banner's picture and its main text's column, empty when they fit."""
    pixels = np.asarray(image.convert("RGB"), dtype=np.int32)
    height, width, _ = pixels.shape
    problems = []
    pw, ph = BANNER_SIZE[0] * scale, BANNER_SIZE[1] * scale
    x0 = (width - pw) / 2
    bottom = banner[3]
    rows = np.nonzero(np.all(pixels == BANNER_RGB, axis=2).any(axis=1))[0]
    cols = np.nonzero(np.all(pixels == BANNER_RGB, axis=2).any(axis=0))[0]
    if not len(rows):
        return ["the banner's picture is not drawn"]
    if abs(rows.max() + 1 - bottom) > EDGE or abs(rows.min() - (bottom - ph)) > EDGE:
        problems.append("the banner's picture spans rows %d..%d, not %.0f..%.0f"
                        % (rows.min(), rows.max() + 1, bottom - ph, bottom))
    if abs(cols.min() - max(x0, 0)) > EDGE or abs(cols.max() + 1 - min(x0 + pw, width)) > EDGE:
        problems.append("the banner's picture spans columns %d..%d, not %.0f..%.0f"
                        % (cols.min(), cols.max() + 1, max(x0, 0), min(x0 + pw, width)))
    left, right, top = COLUMNS.get(kind, DEFAULT_COLUMN)
    c0, c1, ctop = x0 + left * pw, x0 + right * pw, bottom - top * ph
    inside = pixels[int(bottom - ph):int(bottom), :]
    text = np.nonzero(np.all(inside >= 230, axis=2))
    if not len(text[0]):
        return problems + ["the banner's main text is not drawn"]
    ty0, tx0, tx1 = text[0].min() + int(bottom - ph), text[1].min(), text[1].max() + 1
    if tx0 < c0 - EDGE or tx1 > c1 + EDGE:
        problems.append("kind %d: the text spans columns %d..%d outside its column %.0f..%.0f" % (kind, tx0, tx1, c0, c1))
    elif abs((tx0 + tx1) / 2 - (c0 + c1) / 2) > 3 + EDGE:
        problems.append("kind %d: the text is not centred in its column %.0f..%.0f: %d..%d" % (kind, c0, c1, tx0, tx1))
    if ty0 < ctop - EDGE:
        problems.append("kind %d: the text starts at row %d, above its column's top %.0f" % (kind, ty0, ctop))
    return problems


def check_list(bar, rect, position, scale):
    """The cart list's rectangle against the bar's and the list's position."""
    width, full, inset, drop = (value * scale for value in LIST)
    want = (bar[2] - inset - width, bar[3] + drop, bar[2] - inset, bar[3] + drop + full * position)
    if any(abs(a - b) > EDGE for a, b in zip(rect, want)):
        return ["the cart list is %s, not %s at position %.3f" % (rect, tuple(round(v, 1) for v in want), position)]
    return []


def draw_banner(width, height, kind, banner, text=None):
    """A start page as the model says it is: the picture and a text in its column."""
    pixels = np.zeros((height, width, 3), dtype=np.uint8)
    pixels[:, :] = (26, 153, 77)
    x0 = (width - BANNER_SIZE[0]) // 2
    top = int(banner[3]) - BANNER_SIZE[1]
    pixels[top:int(banner[3]), max(x0, 0):min(x0 + BANNER_SIZE[0], width)] = BANNER_RGB
    left, right, column_top = COLUMNS.get(kind, DEFAULT_COLUMN)
    if text is None:
        middle = x0 + (left + right) / 2 * BANNER_SIZE[0]
        text = (int(middle) - 40, int(banner[3] - column_top * BANNER_SIZE[1]) + 2, 80)
    tx, ty, tw = text
    pixels[ty:ty + 8, tx:tx + tw] = (255, 255, 255)
    return Image.fromarray(pixels, "RGB")


def draw(state, width, height, model=True, top=TOP_OPEN):
    """A capture as the model says it is."""
    blue, green, red = THEMES[state]
    pixels = np.zeros((height, width, 3), dtype=np.uint8)
    pixels[:, :] = (red, green, blue)
    if state in BROWSING:
        middle = top + (height - top) // 2
        pixels[top:middle] = storecontent.BACKDROP_TOP
        pixels[middle:] = storecontent.BACKDROP_BOTTOM
    elif model:
        pixels[height // 3:height * 2 // 3, width * 3 // 8:width * 5 // 8] = (0, 0, 0)
    pixels[2:23, 955:1022] = (70, 80, 110)
    return Image.fromarray(pixels, "RGB")


def self_test():
    cases = [
        (draw(8, 1024, 768), 8, True),
        (draw(9, 1024, 768), 9, True),
        (draw(9, 1024, 768, top=100), 9, False),          # the backdrop over the open rows
        (draw(9, 1024, 768, top=110), 9, False),          # rows left open below them
        (draw(8, 1024, 768, model=False), 8, False),      # no model
        (draw(7, 1024, 768), 8, False),                   # another state's colour
    ]
    flipped = np.asarray(draw(9, 1024, 768)).copy()
    flipped[TOP_OPEN:] = flipped[TOP_OPEN:][::-1]
    cases.append((Image.fromarray(flipped, "RGB"), 9, False))        # the backdrop upside down
    for index, (image, state, good) in enumerate(cases):
        problems = check(image, state)
        if bool(problems) == good:
            sys.exit("self-test case %d: %s" % (index, problems or "passed a wrong picture"))
    banner = (112, 144, 912, 400)
    banners = [
        (draw_banner(1024, 768, 12, banner), 12, True),
        (draw_banner(1024, 768, 1, banner), 1, True),
        (draw_banner(1024, 768, 1, banner), 12, False),                       # another kind's column
        (draw_banner(1024, 768, 12, banner, text=(700, 300, 80)), 12, False),  # not centred
        (draw_banner(1024, 768, 12, banner, text=(780, 200, 80)), 12, False),  # above the column's top
        (draw_banner(1024, 768, 12, (112, 150, 912, 406)), 12, False),         # off the banner's bottom
    ]
    for index, (image, kind, good) in enumerate(banners):
        problems = check_banner(image, kind, banner, 1.0)
        if bool(problems) == good:
            sys.exit("self-test banner case %d: %s" % (index, problems or "passed a wrong picture"))
    bar = (0, 105, 1024, 145)
    for rect, position, good in [((639, 206, 1014, 576), 1.0, True), ((639, 206, 1014, 391), 0.5, True),
                                 ((639, 206, 1014, 576), 0.5, False), ((649, 206, 1024, 576), 1.0, False)]:
        if bool(check_list(bar, rect, position, 1.0)) == good:
            sys.exit("self-test list case %s %s" % (rect, position))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("args", nargs="?")
    parser.add_argument("--self-test", action="store_true")
    options = parser.parse_args()
    self_test()
    if options.self_test and not options.args:
        return
    folder = os.path.dirname(os.path.abspath(options.args))
    problems = []
    size = None
    captures = []
    named = {}
    with open(options.args) as lines:
        for line in lines:
            words = line.split()
            if words[:1] == ["--size"]:
                size = (int(words[1]), int(words[2]))
            elif words[:1] == ["--state"]:
                captures.append((int(words[1]), os.path.join(folder, words[2])))
            elif words:
                named[words[0][2:]] = words[1:]
    if not captures:
        sys.exit("no captures named in %s" % options.args)
    for state, path in captures:
        image = Image.open(path)
        if size and image.size != size:
            problems.append("%s: %s, not %s" % (path, image.size, size))
            continue
        problems += check(image, state)
    scale = float(named.get("scale", ["1"])[0])
    if "start" in named:
        captures.append(None)
        image = Image.open(os.path.join(folder, named["start"][0]))
        problems += check_banner(image, int(named["start"][1]), [float(v) for v in named["banner"]], scale)
    if "details" in named:
        captures.append(None)
        problems += check_list([float(v) for v in named["bar"]], [float(v) for v in named["list"]],
                               float(named["details"][1]), scale)
    if problems:
        sys.exit("\n".join(problems))
    print("%d captures fit the model" % len(captures))


if __name__ == "__main__":
    main()
