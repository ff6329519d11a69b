"""The frontier's traced line against scikit-image: for each frontier_<n>.txt the client
wrote (falloff a, start, end, bias and grid spacing; the sources as faction, x, y; the
grid's corner and cell counts; then its intercepts of faction 0), the field is computed
here from the sources alone, sampled on the same grid (the first row and column are the
box's edge, where the field is 0) and traced with skimage.measure.find_contours at level
0. Every intercept of the client must be a contour point and every contour point an
intercept of the client, except on grid edges that touch a point no source reaches
(emptiness, where the client asks for a true change of sign and scikit-image does not).

Usage: frontier_model.py FOLDER (where the test program wrote the files)."""
import glob
import os
import sys

import numpy as np
from skimage import measure

TOLERANCE = 0.05        # map-view units; the client samples in single precision


def influence(d, a, start, end):
    m = (1 / (start / a + 1)) / (end - start)
    return np.where(d >= end, 0.0, np.where(d < start, 1 / (d / a + 1), (end - d) * m))


def field(sources, a, start, end, bias, xs, ys):
    own = np.zeros_like(xs)
    other = np.zeros_like(xs)
    reached = np.zeros(xs.shape, dtype=bool)
    for faction, sx, sy in sources:
        d = np.hypot(xs - sx, ys - sy)
        reached |= d < end
        f = influence(d, a, start, end)
        if faction == 0:
            own += f
        else:
            other += f
    return (1 - 1 / (own + 1)) - (1 - 1 / (other + 1)) - bias, ~reached


def on_empty_edge(empty, r, c):
    """Whether the contour point (r, c) lies on a grid edge with an unreached end."""
    ends = {(int(np.floor(r)), int(np.floor(c))), (int(np.ceil(r)), int(np.ceil(c)))}
    return any(empty[e] for e in ends)


def check(path):
    with open(path) as f:
        words = f.read().split()
    a, start, end, bias, spacing = (float(w) for w in words[:5])
    count = int(words[5])
    pos = 6
    sources = []
    for _ in range(count):
        sources.append((int(words[pos]), float(words[pos + 1]), float(words[pos + 2])))
        pos += 3
    x0, y0 = float(words[pos]), float(words[pos + 1])
    cols, rows = int(words[pos + 2]), int(words[pos + 3])
    n = int(words[pos + 4])
    pos += 5
    client = np.array([(float(words[pos + 2 * i]), float(words[pos + 2 * i + 1])) for i in range(n)]).reshape(-1, 2)

    j, i = np.mgrid[0:rows + 1, 0:cols + 1]
    values, empty = field(sources, a, start, end, bias, x0 + i * spacing, y0 + j * spacing)
    values[0, :] = 0
    values[:, 0] = 0
    empty[0, :] = True
    empty[:, 0] = True
    points = []
    for contour in measure.find_contours(values, 0.0):
        for r, c in contour:
            if not on_empty_edge(empty, r, c):
                points.append((x0 + c * spacing, y0 + r * spacing))
    model = np.unique(np.round(np.array(points).reshape(-1, 2), 3), axis=0)
    faults = []
    if len(client) == 0 or len(model) == 0:
        if len(client) != len(model):
            faults.append("%d intercepts against %d contour points" % (len(client), len(model)))
        return faults
    for name, ours, theirs in (("intercept", client, model), ("contour point", model, client)):
        for p in ours:
            d = np.min(np.hypot(theirs[:, 0] - p[0], theirs[:, 1] - p[1]))
            if d > TOLERANCE:
                faults.append("%s (%.3f, %.3f) is %.3f from the other's nearest" % (name, p[0], p[1], d))
    return faults


def main():
    folder = sys.argv[1]
    files = sorted(glob.glob(os.path.join(folder, "frontier_*.txt")))
    if not files:
        print("no frontier files in", folder)
        return 1
    failed = False
    for path in files:
        faults = check(path)
        print(os.path.basename(path), "ok" if not faults else "%d faults" % len(faults))
        for fault in faults[:10]:
            print("  ", fault)
        failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
