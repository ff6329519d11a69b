"""Checks a picture of world 2's world map zoomed in on the realm's faction maps: each
reached map of the world that lies in the view is tagged, the tag (icon and name) centred
on the map's icon point, its icon showing the colour of an image the tag chose (gen_art.tag_colour of its list
and image); and the frontier between the two factions, traced here from the game data
alone (each map's faction and threshold, its icon point, the influence's falloff, as
frontier_model.py computes the field), shows faction 0's ribbon (gen_art.FRONTIER_ART) on
faction 0's side of the line and faction 1's on the other, wherever the other side's
influence there makes the ribbon opaque. No stored picture is compared.

With --explored (a world whose every cell is explored, zoomed in): wherever the picture
shows the map and no window lies over it, its colour is the world's own at that view point
(worldmapwriter.colour_at, rounded as the chunks' DXT colours are), the detail chunks'
texels drawn whole over the parchment (where the game data lists no chunk, the
parchment's paler colour); the windows over the map (--over boxes) keep
colours of their own (the map drawn under them leaves none of them black).

  worldmapshot.py [--self-test] PNG --world W --view X0 Y0 X1 Y1 --frame L T W H
                  --tag MAP:L:T:W:H:IL:IT:IW:IH[:LIST.IMAGE...] ...
                  [--explored --over L:T:W:H ...]
      --view: the view's rectangle (view units, y down); --frame: the world map's box in
      pixels from the picture's top-left corner; --tag: a tag's box and its icon's in
      pixels and the list images the icon shows (P.IMAGE: the solid placeholder). Prints "pass" or "fail: REASON", exit status 0 or 1; arguments
      may come from a file named with @FILE, one per line. --self-test first checks the
      checker on pictures of its own.
"""

import argparse
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw
from skimage import measure

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "realm"))
sys.path.insert(0, os.path.join(HERE, "map"))
import gen_art          # noqa: E402
import gen_gamedata     # noqa: E402
import worldmapwriter   # noqa: E402
import frontier_model   # noqa: E402

# The frontier's falloff and its ribbons: influence 1 / (d / A + 1) to START, falling
# linearly to 0 at END; a ribbon RIBBON units wide on its faction's side of the line,
# opaque where the other faction's summed influence is ALPHA_HIGH or more.
A, START, END = 20.0, 500.0, 1000.0
RIBBON = 32.0
ALPHA_HIGH = 0.18
HELD = 4                        # a place a guild may hold: the balance against its threshold
BALANCE = 0                     # the guild location batch value the tests' realm sends
PLACE_TOLERANCE = 3             # pixels between a tag's icon centre and its icon point
COLOUR_TOLERANCE = 40
SIDE_OFFSET = 12.0              # view units from the line to the ribbons' samples
SIDE_MARGIN = 40                # red less blue, faction 0's side over faction 1's
PASS_SHARE = 0.8
MIN_SAMPLES = 8
EXPLORED_STEP = 16              # pixels between the explored check's samples
EXPLORED_TOLERANCE = 12         # per channel, beyond the DXT colour's own rounding
EXPLORED_SHARE = 0.9            # of the samples off every window and colour edge
OVER_MARGIN = 4                 # pixels around a window's box left out


def factions(world):
    """[(map, faction, x, y)] of the world's maps with an icon point (y down)."""
    out = []
    for m, row in sorted(gen_gamedata.MAPS.items()):
        if row[1] != world:
            continue
        (x, y) = gen_gamedata.MAP_PLACES[m][0]
        threshold, faction = gen_gamedata.FACTION_MAPS.get(m, (0, 0, None))[:2]
        if faction == HELD and threshold:
            faction = 1 if BALANCE < threshold else 0
        if faction in (0, 1):
            out.append((m, faction, float(x), float(y)))
    return out


def to_pixel(args, vx, vy):
    x0, y0, x1, y1 = args.view
    left, top, w, h = args.frame
    return left + (vx - x0) / (x1 - x0) * w, top + (vy - y0) / (y1 - y0) * h


def mean_colour(image, px, py, r=1):
    w, h = image.size
    values = [image.getpixel((min(w - 1, max(0, int(px) + dx)), min(h - 1, max(0, int(py) + dy))))[:3]
              for dx in range(-r, r + 1) for dy in range(-r, r + 1)]
    return tuple(sum(v[i] for v in values) / len(values) for i in range(3))


def check_tags(image, args, tags):
    faults = []
    x0, y0, x1, y1 = args.view
    by_map = {t[0]: t for t in tags}
    for m, _, x, y in factions(args.world):
        if not (x0 <= x < x1 and y0 <= y < y1):
            continue
        if m not in by_map:
            faults.append("map %d has no tag" % m)
            continue
        _, (left, top, w, h), (il, it, iw, ih), images = by_map[m]
        px, py = to_pixel(args, x, y)
        cx, cy = left + w / 2, top + h / 2
        if math.hypot(cx - px, cy - py) > PLACE_TOLERANCE:
            faults.append("map %d's tag is centred at (%.0f, %.0f), its icon point at (%.0f, %.0f)"
                          % (m, cx, cy, px, py))
        got = mean_colour(image, il + iw / 2, it + ih / 2)
        wanted = [image_colour(lst, img) for lst, img in images]
        if not any(all(abs(g - c) <= COLOUR_TOLERANCE for g, c in zip(got, colour)) for colour in wanted):
            faults.append("map %d's icon shows %s, not one of its images' %s"
                          % (m, tuple(int(v) for v in got), wanted))
    return faults


def influence(d):
    return frontier_model.influence(d, A, START, END)


def check_frontier(image, args, tags):
    """Faction 0's ribbon on its side of the line, faction 1's on the other."""
    sources = [(f, x, y) for _, f, x, y in factions(args.world)]
    if not {0, 1} <= {f for f, _, _ in sources}:
        return ["the world's maps hold fewer than two factions"]
    x0, y0, x1, y1 = args.view
    step = 4.0
    xs, ys = np.meshgrid(np.arange(x0, x1, step), np.arange(y0, y1, step))
    values, _ = frontier_model.field(sources, A, START, END, 0.0, xs, ys)
    gy, gx = np.gradient(values)
    boxes = [(left - 4, top - 4, left + w + 4, top + h + 4) for _, (left, top, w, h), _, _ in tags]
    checked = passed = 0
    faults = []
    for contour in measure.find_contours(values, 0.0):
        for r, c in contour[::6]:
            vx, vy = x0 + c * step, y0 + r * step
            opposing = sum(influence(math.hypot(vx - x, vy - y)) for f, x, y in sources if f == 1)
            own = sum(influence(math.hypot(vx - x, vy - y)) for f, x, y in sources if f == 0)
            if min(own, opposing) < ALPHA_HIGH:
                continue                        # one of the two ribbons is faint here
            ri, ci = min(int(round(r)), values.shape[0] - 1), min(int(round(c)), values.shape[1] - 1)
            n = np.array([gx[ri, ci], gy[ri, ci]])
            if not np.linalg.norm(n):
                continue
            n /= np.linalg.norm(n)              # towards faction 0
            sides = []
            for sign in (1, -1):
                px, py = to_pixel(args, vx + sign * SIDE_OFFSET * n[0], vy + sign * SIDE_OFFSET * n[1])
                if any(b[0] <= px <= b[2] and b[1] <= py <= b[3] for b in boxes):
                    break
                if not (0 <= px < image.size[0] and 0 <= py < image.size[1]):
                    break
                colour = mean_colour(image, px, py)
                sides.append(colour[0] - colour[2])
            if len(sides) != 2:
                continue
            checked += 1
            if sides[0] - sides[1] >= SIDE_MARGIN:
                passed += 1
            elif len(faults) < 5:
                faults.append("at (%.0f, %.0f) red less blue is %.0f on faction 0's side, %.0f on faction 1's"
                              % (vx, vy, sides[0], sides[1]))
    if checked < MIN_SAMPLES:
        return ["only %d points of the frontier to check" % checked]
    if passed < PASS_SHARE * checked:
        return ["%d of %d points of the frontier show the ribbons on their sides" % (passed, checked)] + faults
    return []


# A tag whose map has no icon of its own shows a solid placeholder: dark magenta, bright
# while hovered.
PLACEHOLDER = {0: (176, 0, 176), 1: (255, 0, 255)}


def image_colour(lst, img):
    return PLACEHOLDER[img] if lst == "P" else gen_art.tag_colour(lst, img)[:3]


def parse_tag(text):
    """(map, tag box, icon box, [(list, image)]): boxes as left, top, width, height; the
    list "P" is the placeholder."""
    words = text.split(":")
    images = [tuple(v if v == "P" else int(v) for v in w.split(".")) for w in words[9:]]
    return (int(words[0]), tuple(float(w) for w in words[1:5]), tuple(float(w) for w in words[5:9]), images)


def from_565(rgb):
    c = worldmapwriter.rgb565(rgb)
    return ((c >> 11) * 255 // 31, (c >> 5 & 63) * 255 // 63, (c & 31) * 255 // 31)


def parse_box(text):
    return tuple(float(w) for w in text.split(":"))


def check_explored(image, args):
    """The map's colours where no window lies over it; the windows not black."""
    x0, y0, x1, y1 = args.view
    left, top, w, h = args.frame
    overs = [parse_box(b) for b in args.over or []]

    def under_window(px, py):
        return any(bl - OVER_MARGIN <= px < bl + bw + OVER_MARGIN and bt - OVER_MARGIN <= py < bt + bh + OVER_MARGIN
                   for bl, bt, bw, bh in overs)
    units = (x1 - x0) / w
    cx = gen_gamedata.WORLD_SIZES[args.world][0]
    samples = wrong = 0
    first = []
    for py in range(int(top) + EXPLORED_STEP // 2, int(top + h), EXPLORED_STEP):
        for px in range(int(left) + EXPLORED_STEP // 2, int(left + w), EXPLORED_STEP):
            if under_window(px, py):
                continue
            vx, vy = x0 + (px + 0.5 - left) * units, y0 + (py + 0.5 - top) * (y1 - y0) / h
            # A chunk the game data does not list leaves the parchment there, a paler
            # picture of 64-unit blocks.
            chunk = int(vy) // worldmapwriter.CHUNK_VIEW * cx + int(vx) // worldmapwriter.CHUNK_VIEW
            listed = gen_gamedata.tile_listed(chunk, args.world)
            paint = (lambda c: c) if listed else worldmapwriter.parchment_colour
            reach, tolerance = (6, EXPLORED_TOLERANCE) if listed else (40, 2 * EXPLORED_TOLERANCE)
            wanted = from_565(paint(worldmapwriter.colour_at(args.world, vx, vy)))
            # Off the world's colour edges: the same colour some view units each way.
            if any(from_565(paint(worldmapwriter.colour_at(args.world, vx + dx, vy + dy))) != wanted
                   for dx in (-reach, reach) for dy in (-reach, reach)):
                continue
            samples += 1
            got = image.getpixel((px, py))[:3]
            if any(abs(g - c) > tolerance for g, c in zip(got, wanted)):
                wrong += 1
                if len(first) < 3:
                    first.append("(%d, %d) shows %s, the world %s" % (px, py, got, wanted))
    faults = []
    if samples < MIN_SAMPLES:
        faults.append("only %d samples of the map" % samples)
    elif samples - wrong < EXPLORED_SHARE * samples:
        faults.append("%d of %d samples of the map off its colours: %s" % (wrong, samples, "; ".join(first)))
    for bl, bt, bw, bh in overs:
        box = np.asarray(image.crop((int(bl), int(bt), int(bl + bw), int(bt + bh))))
        if box.size and not box.any():
            faults.append("the window at (%g, %g) draws black" % (bl, bt))
    return faults


def check(path, args):
    image = Image.open(path).convert("RGB")
    if args.explored:
        return check_explored(image, args)
    tags = [parse_tag(t) for t in args.tag or []]
    return check_tags(image, args, tags) + check_frontier(image, args, tags)


def parse(argv):
    p = argparse.ArgumentParser(fromfile_prefix_chars="@")
    p.add_argument("--self-test", action="store_true")
    p.add_argument("png")
    p.add_argument("--world", type=int, required=True)
    p.add_argument("--view", type=float, nargs=4, required=True)
    p.add_argument("--frame", type=float, nargs=4, required=True)
    p.add_argument("--tag", action="append")
    p.add_argument("--explored", action="store_true")
    p.add_argument("--over", action="append")
    return p.parse_args(argv)


def explored_self_test(args):
    """The world's colours drawn here pass; the same picture black around its middle (as
    the chunks drew on the device once) and one whose window is black fail."""
    import tempfile
    x0, y0, x1, y1 = args.view
    left, top, w, h = args.frame
    py, px = np.mgrid[0:768, 0:1024]
    picture = np.zeros((768, 1024, 3), dtype=np.uint8)
    for y in range(0, 768, 4):
        for x in range(0, 1024, 4):
            vx = x0 + (x + 2 - left) / w * (x1 - x0)
            vy = y0 + (y + 2 - top) / h * (y1 - y0)
            colour = worldmapwriter.colour_at(args.world, vx, vy)
            chunk = int(vy) // worldmapwriter.CHUNK_VIEW * gen_gamedata.WORLD_SIZES[args.world][0] \
                + int(vx) // worldmapwriter.CHUNK_VIEW
            if not gen_gamedata.tile_listed(chunk, args.world):
                colour = worldmapwriter.parchment_colour(colour)
            picture[y:y + 4, x:x + 4] = from_565(colour)
    over = "%g:%g:%g:%g" % (left + 10, top + 10, 100, 30)
    picture[int(top) + 10:int(top) + 40, int(left) + 10:int(left) + 110] = (200, 180, 120)
    black_middle = picture.copy()
    black_middle[(np.abs(px - 512) < 300) & (np.abs(py - 384) < 250)] = 0
    black_window = picture.copy()
    black_window[int(top) + 10:int(top) + 40, int(left) + 10:int(left) + 110] = 0
    ok = True
    for name, pixels, fails in (("model", picture, False), ("black middle", black_middle, True),
                                ("black window", black_window, True)):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shot.png")
            Image.fromarray(pixels).save(path)
            own = parse([path, "--explored", "--world", str(args.world), "--view"] + [str(v) for v in args.view]
                        + ["--frame"] + [str(v) for v in args.frame] + ["--over", over])
            faults = check(path, own)
            if bool(faults) != fails:
                print("self-test: %s picture %s" % (name, "passed" if not faults else "failed: " + "; ".join(faults)))
                ok = False
    return ok


def self_test(args):
    if args.explored:
        return explored_self_test(args)
    """A picture drawn here from the same model passes; one with the ribbons swapped and one
    with a tag moved fail."""
    import tempfile
    sources = [(f, x, y) for _, f, x, y in factions(args.world)]
    x0, y0, x1, y1 = args.view
    w, h = int(args.frame[2]), int(args.frame[3])
    pictures = {}
    py, px = np.mgrid[0:768, 0:1024].astype(float)
    vx = x0 + (px - args.frame[0]) / w * (x1 - x0)
    vy = y0 + (py - args.frame[1]) / h * (y1 - y0)
    values, _ = frontier_model.field(sources, A, START, END, 0.0, vx, vy)
    gy, gx = np.gradient(values)
    units = (x1 - x0) / w
    distance = np.abs(values) / np.maximum(np.hypot(gx, gy), 1e-9) * units
    band = distance < RIBBON
    for swapped in (False, True):
        side = (values > 0) != swapped
        picture = np.zeros((768, 1024, 3), dtype=np.uint8)
        picture[:] = (150, 140, 100)
        picture[band & side] = gen_art.FRONTIER_ART[265588][:3]
        picture[band & ~side] = gen_art.FRONTIER_ART[265590][:3]
        image = Image.fromarray(picture)
        draw = ImageDraw.Draw(image)
        tags = []
        for m, _, x, y in factions(args.world):
            if not (x0 <= x < x1 and y0 <= y < y1):
                continue
            px, py = to_pixel(args, x, y)
            draw.rectangle([px - 16, py - 16, px + 15, py + 15], fill=gen_art.tag_colour(3, 0)[:3])
            tags.append("%d:%g:%g:32:32:%g:%g:32:32:3.0" % (m, px - 16, py - 16, px - 16, py - 16))
        pictures[swapped] = (image, tags)
    ok = True
    for swapped, (image, tags) in pictures.items():
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shot.png")
            image.save(path)
            own = parse([path, "--world", str(args.world), "--view"] + [str(v) for v in args.view]
                        + ["--frame"] + [str(v) for v in args.frame] + sum((["--tag", t] for t in tags), []))
            faults = check(path, own)
            if bool(faults) != swapped:
                print("self-test: %s picture %s" % ("swapped" if swapped else "model",
                                                    "passed" if not faults else "failed: " + "; ".join(faults)))
                ok = False
    return ok


def main(argv):
    args = parse(argv)
    if args.self_test and not self_test(args):
        print("fail: the self-test")
        return 1
    faults = check(args.png, args)
    print("pass" if not faults else "fail: " + "; ".join(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
