#!/usr/bin/env python3
"""Checks a picture of the deck builder in its build view (ui_deckbuilder.png). No stored
picture is compared: the rules below decide what each row must show, the rows' places
come from the client's arguments and what is drawn there from the picture.

Build view: eight rows, hot key 0 at the top and each next one below the one before,
none overlapping; each row's image a square (a skill's icon or the empty slot's frame)
drawn inside the view, with its text to its right on the same row; the image and the
text both draw something (pixels standing out from the row's background), and a skill's
text draws below its first line too (the description under the name).

Attribute rows, one under the other in the client's order: name, level, then the lower
and raise buttons from left to right. The buttons' rules (not the client's word): the
lower button shows when the rank is above 0; the raise button when a next rank has a
cost (cost -1: none). A shown button draws its round plate with a gold rim in its
square; a hidden one draws no gold there.

  deckbuildershot.py [--self-test] PNG @ARGS
      ARGS lines: "--points N"; "--view X0 Y0 X1 Y1"; per hot key "--slot H SKILL
      IMAGE_BOX TEXT_BOX"; per attribute row "--attrib ID RANK REFUND COST NAME_BOX
      LEVEL_BOX LOWER_BOX RAISE_BOX"; boxes in pixels from the picture's top left.
      Prints "pass" or "fail: REASON"; exit status 0 or 1. --self-test first checks the
      checker on pictures of its own: one as it must be, one with two rows swapped and
      one with a button drawn where none may be.
"""

import os
import shlex
import sys

from PIL import Image, ImageDraw

GOLD = (168, 134, 70)
GOLD_TOLERANCE = 40                 # per channel: the rim after smoothing
GOLD_LEAST = 0.05                   # of a shown button's square
GOLD_MOST = 0.01                    # of a hidden button's square
STANDS_OUT = 40                     # a drawn pixel's channel difference from the background
DRAWN_LEAST = 8                     # pixels
NAME_SHARE = 0.3                    # of a row's text box: its first line, the name
ROWS = 8


def parse(lines):
    args = {"points": None, "view": None, "slots": [], "attribs": []}
    for line in lines:
        words = shlex.split(line)
        if not words:
            continue
        values = words[1:]
        if words[0] == "--points" and len(values) == 1:
            args["points"] = int(values[0])
        elif words[0] == "--view" and len(values) == 4:
            args["view"] = tuple(float(v) for v in values)
        elif words[0] == "--slot" and len(values) == 10:
            args["slots"].append({"key": int(values[0]), "skill": int(values[1]),
                                  "image": tuple(float(v) for v in values[2:6]),
                                  "text": tuple(float(v) for v in values[6:10])})
        elif words[0] == "--attrib" and len(values) == 20:
            boxes = [tuple(float(v) for v in values[4 + 4 * i:8 + 4 * i]) for i in range(4)]
            args["attribs"].append({"id": int(values[0]), "rank": int(values[1]), "refund": int(values[2]),
                                    "cost": int(values[3]), "name": boxes[0], "level": boxes[1],
                                    "lower": boxes[2], "raise": boxes[3]})
        else:
            raise ValueError("unknown argument line %r" % line)
    if args["points"] is None or args["view"] is None or not args["attribs"]:
        raise ValueError("--points, --view and attribute rows are needed")
    return args


def pixels(image, box):
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    x0, y0 = max(x0, 0), max(y0, 0)
    x1, y1 = min(x1, image.width), min(y1, image.height)
    return [image.getpixel((x, y))[:3] for y in range(y0, y1) for x in range(x0, x1)]


def background(image, box):
    """The box's commonest colour."""
    counts = {}
    for p in pixels(image, box):
        counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get) if counts else (0, 0, 0)


def drawn(image, box, ground):
    return sum(1 for p in pixels(image, box) if max(abs(a - b) for a, b in zip(p, ground)) > STANDS_OUT)


def gold_share(image, box):
    found = pixels(image, box)
    if not found:
        return 0.0
    near = sum(1 for p in found if all(abs(a - b) <= GOLD_TOLERANCE for a, b in zip(p, GOLD)))
    return near / len(found)


def inside(inner, outer, slack=1.0):
    return inner[0] >= outer[0] - slack and inner[1] >= outer[1] - slack and inner[2] <= outer[2] + slack \
        and inner[3] <= outer[3] + slack


def check(image, args):
    slots = sorted(args["slots"], key=lambda s: s["key"])
    if [s["key"] for s in slots] != list(range(ROWS)):
        return "the build view has %d rows, not hot keys 0 to 7" % len(slots)
    view = args["view"]
    for before, after in zip(slots, slots[1:]):
        if after["image"][1] < before["image"][3] - 0.5:
            return "hot key %d's row is not below hot key %d's" % (after["key"], before["key"])
    shown = [s for s in slots if inside(s["image"], view)]
    if not shown:
        return "no build-view row inside the view"
    for s in shown:
        x0, y0, x1, y1 = s["image"]
        if abs((x1 - x0) - (y1 - y0)) > 1.5:
            return "hot key %d's image is not square" % s["key"]
        tx0, ty0, tx1, ty1 = s["text"]
        if tx0 < x1 - 0.5 or ty0 > y1 or ty1 < y0:
            return "hot key %d's text is not beside its image" % s["key"]
        row = (x0, y0, tx1, y1)
        ground = background(image, row)
        if drawn(image, s["image"], ground) < DRAWN_LEAST:
            return "hot key %d's image draws nothing" % s["key"]
        if drawn(image, (tx0, ty0, tx1, min(ty1, view[3])), ground) < DRAWN_LEAST:
            return "hot key %d's text draws nothing" % s["key"]
        # A skill's row has its description under the name: ink below the first line.
        if s["skill"] and drawn(image, (tx0, ty0 + NAME_SHARE * (ty1 - ty0), tx1, ty1), ground) < DRAWN_LEAST:
            return "hot key %d's text has no description under its name" % s["key"]
    rows = args["attribs"]
    for before, after in zip(rows, rows[1:]):
        if after["name"][1] < before["name"][3] - 0.5:
            return "attribute %d's row is not below attribute %d's" % (after["id"], before["id"])
    for r in rows:
        if not (r["name"][2] <= r["level"][0] + 0.5 and r["level"][2] <= r["raise"][0] + 0.5):
            return "attribute %d's name, level and raise button are not in that order" % r["id"]
        for which, must in (("lower", r["rank"] > 0), ("raise", r["cost"] >= 0)):
            box = r[which]
            if box[2] - box[0] < 8 or box[3] - box[1] < 8:
                if must:
                    return "attribute %d's %s button has no room" % (r["id"], which)
                continue
            share = gold_share(image, box)
            if must and share < GOLD_LEAST:
                return "attribute %d's %s button is not drawn (gold %.3f)" % (r["id"], which, share)
            if not must and share > GOLD_MOST:
                return "attribute %d's %s button is drawn where none may be (gold %.3f)" % (r["id"], which, share)
    return None


def self_test():
    """The checker on pictures of its own."""
    image = Image.new("RGB", (400, 600), (30, 32, 40))
    draw = ImageDraw.Draw(image)
    args = {"points": 4, "view": (200, 10, 390, 590), "slots": [], "attribs": []}
    for h in range(ROWS):
        y = 12 + h * 70
        draw.rectangle([202, y, 250, y + 48], fill=(60 + 20 * h, 120, 200))
        draw.text((260, y + 2), "Skill %d" % h, fill=(230, 230, 230))
        draw.text((260, y + 24), "Strikes the target.", fill=(176, 176, 176))
        args["slots"].append({"key": h, "skill": 13 + h, "image": (202, y, 251, y + 49), "text": (255, y, 390, y + 49)})
    for i, (rank, cost) in enumerate(((0, 1), (3, 4), (12, -1))):
        y = 20 + i * 40
        boxes = {"name": (10, y, 80, y + 32), "level": (90, y, 120, y + 32), "lower": (124, y, 156, y + 32),
                 "raise": (160, y, 192, y + 32)}
        for which, shown in (("lower", rank > 0), ("raise", cost >= 0)):
            if shown:
                x0, y0, x1, y1 = boxes[which]
                draw.ellipse([x0 + 3, y0 + 3, x1 - 3, y1 - 3], fill=(60, 52, 40), outline=GOLD, width=3)
        args["attribs"].append(dict(id=17 + i, rank=rank, refund=0, cost=cost, **boxes))
    problem = check(image, args)
    if problem:
        return "a right picture fails: " + problem
    swapped = dict(args, slots=[dict(s) for s in args["slots"]])
    swapped["slots"][2]["key"], swapped["slots"][3]["key"] = 3, 2
    if not check(image, swapped):
        return "two rows swapped pass"
    wrong = image.copy()
    x0, y0, x1, y1 = args["attribs"][0]["lower"]
    ImageDraw.Draw(wrong).ellipse([x0 + 3, y0 + 3, x1 - 3, y1 - 3], outline=GOLD, width=3)
    if not check(wrong, args):
        return "a lower button at rank 0 passes"
    bare = image.copy()
    ImageDraw.Draw(bare).rectangle([255, 12 + 4 * 70 + 20, 389, 12 + 4 * 70 + 48], fill=(30, 32, 40))
    if not check(bare, args):
        return "a row without its description passes"
    return None


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--self-test":
        problem = self_test()
        if problem:
            print("fail: self-test: " + problem)
            return 1
        argv = argv[1:]
    if len(argv) != 2 or not argv[1].startswith("@"):
        sys.exit(__doc__)
    with open(argv[1][1:], encoding="utf-8") as lines:
        args = parse(lines)
    problem = check(Image.open(argv[0]).convert("RGB"), args)
    print("fail: " + problem if problem else "pass")
    return 1 if problem else 0


if __name__ == "__main__":
    sys.exit(main())
