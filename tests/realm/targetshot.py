#!/usr/bin/env python3
"""Checks a picture of the game screen with the clicked monster in the Target panel and the
played character's health and energy bars, against a second picture of the same view with
the target cleared (no panel), both left by the game view's device tests. No stored
picture is compared; what must show comes from the realm and the art:

- each bar is filled from its left end to its fraction of the realm's values (servers/
  agents.py: the character's OWN_HEALTH and OWN_ENERGY, the monster's FOE_HEALTH): left of
  the leading edge the colour of the skin's fill art, right of it the art's empty colour
  (gen_art.py FILL_ART, FILL_EMPTY; health is skin 5, art 205431, energy skin 3, 205429);
  the edge is looked for in every row of the bar (the bar's number covers some) and must
  show in a quarter of them at least, within EDGE_TOLERANCE pixels of left + fraction x
  width wherever it shows;
- the monster's name is drawn in the label colour of a living target (LABEL_COLOUR);
- the panel's background is tinted with the monster's name colour at alpha TINT_ALPHA
  (FOE_NAME_COLOUR: the realm's monster is hostile and the view's map has no team
  colours, so its name is pure red): where the background shows (its rectangle less its
  rim and the panel's controls) each pixel is the clear picture's pixel blended toward
  the name colour by that alpha, solved channel by channel where the two differ enough
  to tell.

tools/run's first path has no picture without the panel: its check (--run) takes the bars'
places from the texts the program reported drawn beside the picture (NN-NAME.texts: the
bars' numbers, from the realm's values, and the monster's name, FOE_NAME_TEXT of the
realm's strings) and finds the panel's bar inside the Target panel's place in the realm's
form (gen_forms.py): the bars filled to their fractions, the name drawn in the label
colour inside the panel.

  targetshot.py --run PNG
  targetshot.py [--self-test] PNG CLEAR_PNG --panel L T R B --background L T R B
                --status L T R B --target-bar L T R B --label L T R B --close L T R B
                --health-bar L T R B --energy-bar L T R B [--dot L T R B]
      rectangles in pixels from the top-left corner (the bars' client rectangles);
      prints "pass" or "fail: REASON", exit status 0 or 1; arguments may come from a file
      named with @FILE, one per line. --self-test first checks the checker on pictures of
      its own: one as it must be, and ones with a bar filled wrong, the tint opaque, no
      tint, a tint of a friend's colour and a grey name.
"""

import argparse
import collections
import os
import statistics
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_art  # noqa: E402
import gen_forms  # noqa: E402
import shotcheck  # noqa: E402
from servers import agents  # noqa: E402

HEALTH_FILL = 205431
ENERGY_FILL = 205429
LABEL_COLOUR = (255, 255, 255)          # a living target's name
FOE_NAME_COLOUR = (255, 0, 0)           # a hostile character's name, without team colours
TINT_ALPHA = 0x80
EDGE_TOLERANCE = 2                      # pixels
EDGE_ROWS = 0.25                        # of a bar's rows that must show the edge
FILL_DISTANCE = 24                      # per channel, to a fill or empty colour
EDGE_STEP = 2                           # pixels from an edge to the sides it parts
RIM = 4                                 # the background's inset and its art's rim
CONTROL_MARGIN = 3                      # round the panel's controls
TELL_APART = 40                         # the least channel difference the tint is solved on
ALPHA_TOLERANCE = 0.03
ALPHA_SPREAD = 0.08
ALPHA_SAMPLES = 60
LABEL_PIXELS = 6                        # the label's pixels in its colour
LABEL_DISTANCE = 28
EDGE_GAP = 3                            # pixels of edge between a fill and its empty side
RUN_LEAST = 3                           # pixels of each side a bar's row must show
FRACTION_TOLERANCE = 0.02


def near(pixel, colour, distance=FILL_DISTANCE):
    return all(abs(p - c) <= distance for p, c in zip(pixel[:3], colour[:3]))


def fill_colour(file_id):
    return gen_art.FILL_ART[file_id][3][:3]


def check_bar(image, name, rect, fraction, file_id):
    left, top, right, bottom = (int(round(v)) for v in rect)
    filled, empty = fill_colour(file_id), gen_art.FILL_EMPTY[:3]
    expected = left + (right - left) * fraction
    edges = collections.Counter()
    rows = list(range(top, bottom))
    for y in rows:
        for x in range(left + EDGE_STEP, right - EDGE_STEP):
            if near(image.getpixel((x - EDGE_STEP, y)), filled) and near(image.getpixel((x + EDGE_STEP, y)), empty):
                edges[x] += 1
                break
    near_rows = sum(count for x, count in edges.items() if abs(x - expected) <= EDGE_TOLERANCE)
    if near_rows < EDGE_ROWS * len(rows) or near_rows < sum(edges.values()):
        seen = ", ".join("%d (%d rows)" % item for item in edges.most_common(3)) or "none"
        return "%s: the fill's edge at %.1f (%.2f of %d..%d) in %d of %d rows; edges at %s" % (
            name, expected, fraction, left, right, near_rows, len(rows), seen)
    return None


def inside(x, y, rect, grow=0):
    left, top, right, bottom = rect
    return left - grow <= x < right + grow and top - grow <= y < bottom + grow


def check_tint(image, clear, background, controls, tint=FOE_NAME_COLOUR):
    left, top, right, bottom = (int(round(v)) for v in background)
    alphas = []
    for y in range(top + RIM, bottom - RIM):
        for x in range(left + RIM, right - RIM):
            if any(inside(x, y, rect, CONTROL_MARGIN) for rect in controls):
                continue
            before, after = clear.getpixel((x, y)), image.getpixel((x, y))
            for c in range(3):
                if abs(tint[c] - before[c]) >= TELL_APART:
                    alphas.append((after[c] - before[c]) / (tint[c] - before[c]))
    if len(alphas) < ALPHA_SAMPLES:
        return "the tint: only %d samples where the name colour %02X%02X%02X stands apart from the map" % (
            (len(alphas),) + tint)
    alpha = statistics.median(alphas)
    if abs(alpha - TINT_ALPHA / 255) > ALPHA_TOLERANCE:
        return "the tint's alpha is %.3f (0x%02X), not 0x%02X" % (alpha, int(round(alpha * 255)), TINT_ALPHA)
    spread = sum(1 for a in alphas if abs(a - alpha) > ALPHA_SPREAD)
    if spread > len(alphas) // 10:
        return "the tint is uneven: %d of %d samples off its alpha" % (spread, len(alphas))
    return None


def check_label(image, clear, rect):
    """The label's pixels in its colour, where the clear picture (when there is one) does not
    show that colour."""
    left, top, right, bottom = (int(round(v)) for v in rect)
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            if near(image.getpixel((x, y)), LABEL_COLOUR, LABEL_DISTANCE) \
                    and not (clear and near(clear.getpixel((x, y)), LABEL_COLOUR, LABEL_DISTANCE)):
                count += 1
    if count < LABEL_PIXELS:
        return "the name: %d pixels in the label colour %02X%02X%02X" % ((count,) + LABEL_COLOUR)
    return None


def find_bar(image, rect, fraction, file_id):
    """A bar somewhere inside rect: each row that shows a run of the fill colour, a narrow
    edge and a run of the empty colour gives the fraction the edge parts the two at."""
    left, top, right, bottom = (int(round(v)) for v in rect)
    filled, empty = fill_colour(file_id), gen_art.FILL_EMPTY[:3]
    found = []
    for y in range(top, bottom):
        row = [image.getpixel((x, y)) for x in range(left, right)]
        start = next((i for i, p in enumerate(row) if near(p, filled)), None)
        if start is None:
            continue
        edge = start
        while edge < len(row) and near(row[edge], filled):
            edge += 1
        after = next((i for i in range(edge, min(edge + EDGE_GAP + 1, len(row))) if near(row[i], empty)), None)
        if edge - start < RUN_LEAST or after is None:
            continue
        end = after
        while end < len(row) and near(row[end], empty):
            end += 1
        if end - after >= RUN_LEAST:
            found.append((edge - start) / (end - start))
    if len(found) < RUN_LEAST:
        return "the panel's bar: no row of it inside %r" % (rect,)
    measured = statistics.median(found)
    if abs(measured - fraction) > FRACTION_TOLERANCE:
        return "the panel's bar is filled to %.3f, not %.3f" % (measured, fraction)
    return None


def check_run(path):
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    texts = shotcheck.load_texts(os.path.splitext(path)[0] + ".texts") or []
    x, y, width, height = gen_forms.place("GmView", gen_forms.DESIGN)["Target"]
    panel = (x, y, x + width, y + height)
    faults = []
    for what, maximum, fraction, file_id in (("the health bar", agents.OWN_HEALTH_MAX, agents.OWN_HEALTH, HEALTH_FILL),
                                             ("the energy bar", agents.OWN_ENERGY_MAX, agents.OWN_ENERGY, ENERGY_FILL)):
        number = str(int(maximum * fraction + 0.001))
        drawn = next((text for text in texts if text.text == number), None)
        if drawn is None:
            faults.append("%s's number %s is not reported drawn" % (what, number))
        else:
            faults.append(check_bar(image, what, drawn.frame, fraction, file_id))
    foe = shotcheck.load_strings(shotcheck.STRINGS)[agents.FOE_NAME_TEXT]
    name = next((text for text in texts if text.text == foe), None)
    if name is None:
        faults.append("the name %r is not reported drawn" % foe)
    elif not all(inside(px, py, panel) for px, py in (name.box[:2], (name.box[2] - 1, name.box[3] - 1))):
        faults.append("the name %r lies outside the Target panel %r" % (foe, panel))
    else:
        faults.append(check_label(image, None, name.box))
    faults.append(find_bar(image, panel, agents.FOE_HEALTH, HEALTH_FILL))
    faults = [fault for fault in faults if fault]
    return (not faults), "; ".join(faults)


def check(path, clear_path, args):
    try:
        image = Image.open(path).convert("RGB")
        clear = Image.open(clear_path).convert("RGB")
    except OSError as error:
        return False, "no picture: %s" % error
    faults = [
        check_bar(image, "the health bar", args.health_bar, agents.OWN_HEALTH, HEALTH_FILL),
        check_bar(image, "the energy bar", args.energy_bar, agents.OWN_ENERGY, ENERGY_FILL),
        check_bar(image, "the target's health bar", args.target_bar, agents.FOE_HEALTH, HEALTH_FILL),
        check_bar(clear, "the health bar without the panel", args.health_bar, agents.OWN_HEALTH, HEALTH_FILL),
        check_label(image, clear, args.label),
        check_tint(image, clear, args.background,
                   [args.target_bar, args.label, args.close] + ([args.dot] if args.dot else [])),
    ]
    faults = [fault for fault in faults if fault]
    return (not faults), "; ".join(faults)


def self_test(folder):
    """The checker on pictures of its own: a sky-to-ground gradient as the map, the panel
    and the bars drawn as the model says, then one fault at a time."""
    width, height = 1024, 768
    rects = {
        "panel": (362, 8, 662, 68), "background": (362, 8, 662, 65), "status": (369, 17, 655, 56),
        "target_bar": (371, 38, 653, 54), "label": (371, 19, 600, 35), "close": (637, 19, 653, 35),
        "health_bar": (312, 690, 712, 712), "energy_bar": (312, 716, 712, 738), "dot": None,
    }

    def draw(tint_alpha=TINT_ALPHA, tint=FOE_NAME_COLOUR, target=agents.FOE_HEALTH, label=LABEL_COLOUR,
             panel=True):
        image = Image.new("RGB", (width, height))
        for y in range(height):
            ImageDraw.Draw(image).line([0, y, width, y], fill=(60 + y // 8, 90, 150 - y // 8))
        if panel:
            box = rects["background"]
            over = Image.new("RGBA", (width, height), (0, 0, 0, 0))
            ImageDraw.Draw(over).rectangle([box[0] + 2, box[1] + 2, box[2] - 3, box[3] - 3],
                                           fill=tint + (tint_alpha,))
            image = Image.alpha_composite(image.convert("RGBA"), over).convert("RGB")
        pen = ImageDraw.Draw(image)
        bars = [("health_bar", agents.OWN_HEALTH, HEALTH_FILL), ("energy_bar", agents.OWN_ENERGY, ENERGY_FILL)]
        if panel:
            bars.append(("target_bar", target, HEALTH_FILL))
            pen.rectangle([rects["label"][0] + 4, 24, rects["label"][0] + 60, 29], fill=label)
        for key, fraction, file_id in bars:
            left, top, right, bottom = rects[key]
            edge = int(round(left + (right - left) * fraction))
            pen.rectangle([left, top, right - 1, bottom - 1], fill=gen_art.FILL_EMPTY[:3])
            pen.rectangle([left, top, edge - 1, bottom - 1], fill=fill_colour(file_id))
            pen.line([edge, top, edge, bottom - 1], fill=(250, 250, 250))
        return image

    args = argparse.Namespace(**rects)
    clear_path = os.path.join(folder, "targetshot_self_clear.png")
    draw(panel=False).save(clear_path)
    cases = [("as it must be", {}, True), ("a target bar filled wrong", {"target": 0.4}, False),
             ("an opaque tint", {"tint_alpha": 0xFF}, False), ("no tint", {"tint_alpha": 0}, False),
             ("a friend's colour as the tint", {"tint": (0, 255, 0)}, False),
             ("a grey name", {"label": (128, 128, 128)}, False)]
    for what, change, want in cases:
        path = os.path.join(folder, "targetshot_self.png")
        image = draw(**change)
        image.save(path)
        ok, reason = check(path, clear_path, args)
        if ok != want:
            return False, "self-test, %s: %s" % (what, reason or "passed")
        # The first path's way: the panel's bar found inside the panel's place.
        bar = find_bar(image, rects["panel"], agents.FOE_HEALTH, HEALTH_FILL)
        if (bar is None) != ("target" not in change):
            return False, "self-test, %s, the bar found in the panel: %s" % (what, bar or "passed")
    return True, ""


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--run":
        ok, reason = check_run(sys.argv[2])
        print("pass" if ok else "fail: " + reason)
        return 0 if ok else 1
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("png")
    parser.add_argument("clear_png")
    for name in ("panel", "background", "status", "target-bar", "label", "close", "health-bar", "energy-bar"):
        parser.add_argument("--" + name, type=float, nargs=4, required=True)
    parser.add_argument("--dot", type=float, nargs=4)
    args = parser.parse_args()
    if args.self_test:
        ok, reason = self_test(os.path.dirname(os.path.abspath(args.png)))
        if not ok:
            print("fail: " + reason)
            return 1
    ok, reason = check(args.png, args.clear_png, args)
    print("pass" if ok else "fail: " + reason)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
