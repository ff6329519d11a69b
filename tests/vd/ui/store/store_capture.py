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
    with open(options.args) as lines:
        for line in lines:
            words = line.split()
            if words[:1] == ["--size"]:
                size = (int(words[1]), int(words[2]))
            elif words[:1] == ["--state"]:
                captures.append((int(words[1]), os.path.join(folder, words[2])))
    if not captures:
        sys.exit("no captures named in %s" % options.args)
    for state, path in captures:
        image = Image.open(path)
        if size and image.size != size:
            problems.append("%s: %s, not %s" % (path, image.size, size))
            continue
        problems += check(image, state)
    if problems:
        sys.exit("\n".join(problems))
    print("%d captures fit the model" % len(captures))


if __name__ == "__main__":
    main()
