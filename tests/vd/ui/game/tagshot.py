#!/usr/bin/env python3
"""Checks a picture of the game screen on the tests' flat client map in which characters
stand close together with every name shown (ui_tags.png, written by gmview_test.cpp
beside the test program, its arguments in ui_tags.args), against the same view without
the tags (ui_tags_bare.png). No stored picture is compared.

The model places each name tag by its own rule:
- its anchor is the agent's feet (BELOW_FEET under the ground at the agent) seen from
  mapshot.py's settled follow camera (--start, --facing, --look-height), in the game
  view's units (--view W H, from the lower left, y up);
- its rectangle is its name line's size (--tag's NAME_W NAME_H) plus PAD each way,
  centred on the anchor, moved inside the view to EDGE units of either side;
- the tags are taken lowest mid-point first (ties in the order given) and each is pushed
  up until it overlaps none taken before it: on the first overlap with one below it, its
  bottom goes to that one's top, and the search starts again;
- the tag's frame (FRAME_W x FRAME_H) stands at its rectangle's left, its top at the
  rectangle's top less PAD (the name line on top, anything else hanging below).
Each frame lays a translucent black background over the view: inside its place (less
INSET pixels) the picture is darker than the bare view (text aside), and just outside
it (BAND pixels beyond, away from the other tags) the picture is the bare view's. The
characters must stand close enough that at least one tag is pushed.

  tagshot.py [--self-test] PNG BARE_PNG --start X Y --facing RADIANS --look-height UNITS
             --pixel-scale S --view W H --tag AGENT X Y NAME_W NAME_H FRAME_W FRAME_H ...
      prints "pass" or "fail: REASON", exit status 0 or 1; arguments may come from a file
      named with @FILE, one per line. --self-test first checks the checker on pictures of
      its own: one as it must be, one with a tag out of place and one not stacked.
"""

import argparse
import os
import random
import sys

import numpy
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import mapshot  # noqa: E402

# The game tests enter the tests' flat client map, not the realm's place.
mapshot.s_plain = True

BELOW_FEET = 2.0
PAD = 3.0
EDGE = 1.0
INSET = 3                   # pixels kept off a frame's edges inside it
BAND = (3, 7)               # pixels outside a frame: the band's near and far edge
DARKER = 0.85               # the most of the bare view's brightness a background lets through
TEXT_MARGIN = 24            # brighter than the bare view by more: the tag's text
CHANGED = 20                # a pixel of the band differs from the bare view by more
CHANGED_SHARE = 0.15        # the most of a band that may differ (figures move a little)


class Tag:
    def __init__(self, agent, x, y, name_w, name_h, frame_w, frame_h):
        self.agent = int(agent)
        self.x, self.y = x, y
        self.name = (name_w, name_h)
        self.frame = (frame_w, frame_h)
        self.rect = None        # x0, y0, x1, y1 in view units
        self.top = 0.0          # the frame's lower edge
        self.pushed = False


def place(tags, camera, view):
    """Places the tags (view units, y up); answers them lowest first."""
    vw, vh = view
    for tag in tags:
        ground = mapshot.ground_height(tag.x, tag.y)
        px, py = camera.project((tag.x, tag.y, ground + BELOW_FEET))
        ax, ay = px / camera.width * vw, (camera.height - py) / camera.height * vh
        w, h = tag.name[0] + PAD, tag.name[1] + PAD
        x0, x1 = ax - w / 2, ax + w / 2
        if x1 > vw - EDGE:
            x0, x1 = vw - EDGE - w, vw - EDGE
        elif x0 < EDGE:
            x0, x1 = EDGE, EDGE + w
        tag.rect = [x0, ay - h / 2, x1, ay + h / 2]
    order = sorted(tags, key=lambda t: (t.rect[1] + t.rect[3]) / 2)
    for k in range(1, len(order)):
        b = order[k]
        j = k - 1
        while j >= 0:
            a = order[j]
            if max(a.rect[0], b.rect[0]) < min(a.rect[2], b.rect[2]) and \
               max(a.rect[1], b.rect[1]) < min(a.rect[3], b.rect[3]):
                d = a.rect[3] - b.rect[1]
                b.rect[1] += d
                b.rect[3] += d
                b.pushed = True
                j = k - 1
            else:
                j -= 1
    for tag in tags:
        h = tag.name[1] + PAD
        tag.top = tag.rect[1] - (tag.frame[1] + PAD - h)
    return order


def frame_pixels(tag, view, width, height):
    """The tag's frame as pixel bounds (left, top, right, bottom) from the top left."""
    sx, sy = width / view[0], height / view[1]
    x0, y0 = tag.rect[0], tag.top
    return (x0 * sx, height - (y0 + tag.frame[1]) * sy, (x0 + tag.frame[0]) * sx, height - y0 * sy)


def brightness(rgb):
    return rgb.astype(int).sum(axis=2)


def check_pictures(shot, bare, tags, camera, view):
    height, width = shot.shape[:2]
    order = place(tags, camera, view)
    if not any(t.pushed for t in tags):
        return False, "no tag is pushed: the characters stand too far apart to test the stacking"
    boxes = [frame_pixels(t, view, width, height) for t in order]
    lit, plain = brightness(shot), brightness(bare)
    mask_others = numpy.zeros((height, width), bool)
    for left, top, right, bottom in boxes:
        mask_others[max(0, int(top) - BAND[0]):max(0, int(bottom) + BAND[0] + 1),
                    max(0, int(left) - BAND[0]):max(0, int(right) + BAND[0] + 1)] = True
    for tag, (left, top, right, bottom) in zip(order, boxes):
        l, t, r, b = int(round(left)), int(round(top)), int(round(right)), int(round(bottom))
        if l < 0 or t < 0 or r > width or b > height:
            return False, "tag %d %s is off the picture" % (tag.agent, (l, t, r, b))
        inner = (slice(t + INSET, b - INSET), slice(l + INSET, r - INSET))
        shown, under = lit[inner], plain[inner]
        background = shown <= under + TEXT_MARGIN
        if background.sum() < shown.size // 2 or not under[background].sum():
            return False, "tag %d at %s: mostly text or over black" % (tag.agent, (l, t, r, b))
        ratio = shown[background].sum() / float(under[background].sum())
        if ratio > DARKER:
            return False, "no tag %d's background at %s: %.2f of the bare view's brightness" % (
                tag.agent, (l, t, r, b), ratio)
        band = numpy.zeros((height, width), bool)
        band[max(0, t - BAND[1]):b + BAND[1], max(0, l - BAND[1]):r + BAND[1]] = True
        band &= ~mask_others
        if band.sum() < 20:
            continue
        changed = (numpy.abs(lit - plain) > CHANGED)[band].mean()
        if changed > CHANGED_SHARE:
            return False, "tag %d is not at %s: %.0f%% of the band round its place differs from the bare view" % (
                tag.agent, (l, t, r, b), 100 * changed)
    return True, "pass"


def check(path, bare_path, start, facing, look_height, view, tags):
    try:
        shot = numpy.asarray(Image.open(path).convert("RGB"))
        bare = numpy.asarray(Image.open(bare_path).convert("RGB"))
    except OSError as error:
        return False, "no picture: %s" % error
    if shot.shape != bare.shape:
        return False, "the pictures differ in size"
    camera = mapshot.Camera(start, facing, shot.shape[1], shot.shape[0], look_height)
    return check_pictures(shot, bare, tags, camera, view)


def self_test():
    """Pictures drawn from the same numbers: the right one passes, the broken ones fail."""
    w, h = 640, 480
    view = (w * 1.25, h * 1.25)
    start, facing, look = (100.0, -200.0), 1.5707963, 62.0
    camera = mapshot.Camera(start, facing, w, h, look)
    rng = random.Random(7)
    bare = numpy.zeros((h, w, 3), numpy.uint8)
    for y in range(h):
        bare[y, :] = (90 + y // 8, 120 + y // 10, 110)
    bare[:, :, 0] += numpy.array([rng.randrange(0, 12) for _ in range(w)], numpy.uint8)

    def tags():
        return [Tag(21, 100, -200, 40, 14, 42, 15), Tag(22, 90, -230, 70, 14, 72, 15),
                Tag(23, 110, -215, 60, 14, 62, 15), Tag(24, 250, -100, 50, 14, 52, 15)]

    def draw(shift=None, stacked=True):
        shot = bare.copy()
        placed = tags()
        order = place(placed, camera, view)
        for tag in order:
            if not stacked:
                h0 = tag.name[1] + PAD
                ground = mapshot.ground_height(tag.x, tag.y)
                py = camera.project((tag.x, tag.y, ground + BELOW_FEET))[1]
                tag.rect[1] = (h - py) / h * view[1] - h0 / 2
                tag.top = tag.rect[1] - (tag.frame[1] + PAD - h0)
            left, top, right, bottom = frame_pixels(tag, view, w, h)
            if shift and tag.agent == shift[0]:
                top, bottom = top + shift[1], bottom + shift[1]
            l, t, r, b = int(round(left)), int(round(top)), int(round(right)), int(round(bottom))
            shot[t:b, l:r] = shot[t:b, l:r] // 2
            shot[t + 4:t + 6, l + 4:r - 4] = 255
        return shot
    cases = [("whole", draw(), True), ("a tag moved", draw(shift=(23, 8)), False),
             ("not stacked", draw(stacked=False), False)]
    for name, shot, good in cases:
        ok, reason = check_pictures(shot, bare, tags(), camera, view)
        if ok != good:
            return False, "self-test '%s': %s" % (name, reason)
    return True, "pass"


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("bare")
    parser.add_argument("--start", type=float, nargs=2, required=True)
    parser.add_argument("--facing", type=float, required=True)
    parser.add_argument("--look-height", type=float, required=True)
    parser.add_argument("--pixel-scale", type=float, required=True)
    parser.add_argument("--view", type=float, nargs=2, required=True)
    parser.add_argument("--tag", type=float, nargs=7, action="append", required=True)
    args = parser.parse_args()
    if args.self_test:
        ok, reason = self_test()
        if not ok:
            print("fail: " + reason)
            return 1
    ok, reason = check(args.png, args.bare, tuple(args.start), args.facing, args.look_height, tuple(args.view),
                       [Tag(*values) for values in args.tag])
    print(reason if ok else "fail: " + reason)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
