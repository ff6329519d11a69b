#!/usr/bin/env python3
"""The map visibility tests' cases, written from the description of the sight-line
sweep, never from the client's code.

A cell is 2 x 2 tiles; the window is 400 x 400 cells (25 x 25 terrain chunks of 32
tiles) whose 13th chunk along each axis holds the camera. A cell's height range is
lo = (the highest of its 3 x 3 vertex heights, each first raised to 0 when below it)
less the margin, hi = the lowest; cells outside the map stop every line, the border
ring ends them all. From the camera's cell a line runs (over cell corners, one step
along the major axis, and a step along the minor one whenever the error reaches the
major extent) to each of the 1596 border cells, beginning at the right edge on the
camera's row, with a second line beside it where something came close. Cells that rise
above a line are seen; the line rises to a cell that lies wholly above it. Heights are
z values that grow downward; all arithmetic is in 32-bit floats.

  gen_vis_cases.py OUTDIR    writes OUTDIR/vis_NAME.map (bloated client maps over
                             random terrains) and OUTDIR/vis.txt: per case
                             "NAME eye X Y Z PLANE" then "NAME working TYPE ROW WORDS..."
                             (13 hex words a row), and random level-0 grids with their
                             OR reductions ("levels SEED ..." lines)
"""

import math
import os
import random
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import layerwriter  # noqa: E402
import mapwriter  # noqa: E402
import terrainwriter  # noqa: E402

CX = CY = 400
WORDS = 13
TILE = 96.0
CHUNK = 32
WINDOW_CHUNKS, CAMERA_CHUNK = 25, 12
MARGIN = 240.0
EYE_LIFT = 50.0
SECOND_RAY = 10
OFF_MAP = -3.4028234663852886e38
INF = float("inf")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def random_field(seed, w, h):
    rng = random.Random(seed)
    hills = [(rng.uniform(0, w), rng.uniform(0, h), rng.uniform(8, 60), rng.uniform(-1800, 400)) for _ in range(40)]
    noise = [rng.randint(-25, 25) for _ in range(1 << 12)]

    def field(x, y):
        z = 150.0
        for hx, hy, r, amp in hills:
            d2 = ((x - hx) ** 2 + (y - hy) ** 2) / (r * r)
            if d2 < 9:
                z += amp * math.exp(-d2)
        return int(z) + noise[(x * 37 + y * 101) & 0xFFF]
    return field


class Terrain:
    """Vertex heights of a map of w x h tiles: (w + 1) x (h + 1), the last row and
    column repeating their neighbours."""

    def __init__(self, heights, w, h):
        self.w, self.h, self.heights = w, h, heights

    def at(self, x, y):
        return self.heights[min(y, self.h - 1) * self.w + min(x, self.w - 1)]


def window_cells(terrain, rect, eye, margin, visdata=None):
    """(origin, intersection, camera cell, cells {lo, hi} row-major, global minimum)."""
    x0, y0, x1, y1 = rect
    x = min(max(eye[0], x0), x1)
    y = min(max(eye[1], y0), y1)
    tx, ty = math.floor((x - x0) / TILE), math.floor((y1 - y) / TILE)
    ox, oy = (tx // CHUNK - CAMERA_CHUNK) * CHUNK, (ty // CHUNK - CAMERA_CHUNK) * CHUNK
    wx0, wy0 = max(ox, 0), max(oy, 0)
    wx1 = min(round((x1 - x0) / TILE), ox + WINDOW_CHUNKS * CHUNK)
    wy1 = min(round((y1 - y0) / TILE), oy + WINDOW_CHUNKS * CHUNK)
    lo = [[OFF_MAP] * CX for _ in range(CY)]
    hi = [[OFF_MAP] * CX for _ in range(CY)]
    gmin = INF
    for cy in range(wy0 // CHUNK, wy1 // CHUNK):
        for cx in range(wx0 // CHUNK, wx1 // CHUNK):
            cmin = INF
            clo = []
            for j in range(16):
                for i in range(16):
                    s = [min(terrain.at(CHUNK * cx + 2 * i + a, CHUNK * cy + 2 * j + b), 0.0)
                         for b in range(3) for a in range(3)]
                    l, hh = f32(min(s) - margin), max(s)
                    clo.append([l, hh])
                    cmin = min(cmin, l)
            if visdata and (cx, cy) in visdata:
                base, step, code = visdata[(cx, cy)]
                los = layerwriter.apply_code(code, base, step, [c[0] for c in clo])
                for k in range(256):
                    clo[k][0] = los[k]
            r0, c0 = (CHUNK * cy - oy) // 2, (CHUNK * cx - ox) // 2
            for j in range(16):
                for i in range(16):
                    lo[r0 + j][c0 + i], hi[r0 + j][c0 + i] = clo[j * 16 + i]
            gmin = min(gmin, cmin)
    for k in range(CX):
        for (r, c) in ((0, k), (CY - 1, k), (k, 0), (k, CX - 1)):
            lo[r][c] = hi[r][c] = -INF
    cam = [min(max((tx - ox) >> 1, 1), CX - 2), min(max((ty - oy) >> 1, 1), CY - 2)]
    return (ox, oy), cam, lo, hi, gmin


# The cells beside a corner just reached: for a step along the major axis, then for one
# along the minor axis.
def offsets(dx, dy, major_x):
    if dx > 0 and dy >= 0:
        return ((-1, 0) if major_x else (0, -1)), (-1, 0)
    if dy > 0 and dx <= 0:
        return ((0, 0) if major_x else (-1, -1)), (-1, -1)
    if dx < 0 and dy <= 0:
        return ((0, -1) if major_x else (-1, 0)), (0, -1)
    return ((-1, -1) if major_x else (0, 0)), (0, 0)


def sweep(lo, hi, cam, eye_limit, gmin, plane):
    seen = [[0] * CX for _ in range(CY)], [[0] * CX for _ in range(CY)]
    ceiling = f32(min(eye_limit, f32(gmin - 1)))

    def ray(s, e, o):
        dx, dy = (e[0] > s[0]) - (e[0] < s[0]), (e[1] > s[1]) - (e[1] < s[1])
        ex, ey = abs(e[0] - s[0]), abs(e[1] - s[1])
        major_x = ex >= ey
        first, second = offsets(dx, dy, major_x)
        major, minor = (ex, ey) if major_x else (ey, ex)
        px, py = s
        state = {"u": o, "v": INF, "beyond": False, "hidden": INF}
        t = 0
        err = 0

        def test(off, a):
            cx, cy = px + off[0], py + off[1]
            assert 0 <= cx < CX and 0 <= cy < CY
            if a <= ceiling:
                return False
            l, h = lo[cy][cx], hi[cy][cx]
            ends = False
            if l < a:
                if h < a:
                    a = h
                    if a <= ceiling:
                        ends = True
                    else:
                        state["v"] = f32(f32(a - o) / t)
                if a >= plane:
                    state["beyond"] = True
                seen[0][cy][cx] = 1
                if state["beyond"]:
                    seen[1][cy][cx] = 1
                if ends:
                    if h == OFF_MAP and state["v"] > 0:
                        seen[1][cy][cx] = 1
                    return False
            else:
                state["hidden"] = min(state["hidden"], t)
            state["u"] = a
            return True

        while True:
            if major_x:
                px += dx
            else:
                py += dy
            t += 1
            if not test(first, f32(state["u"] + state["v"])):
                break
            err += minor
            if err < major:
                continue
            if major_x:
                py += dy
            else:
                px += dx
            err -= major
            if not test(second, state["u"]):
                break
        return state["hidden"]

    cx, cy = cam
    targets = [(CX - 1, y) for y in range(cy, CY)] + [(x, CY - 1) for x in range(CX - 2, -1, -1)] + \
        [(0, y) for y in range(CY - 2, -1, -1)] + [(x, 0) for x in range(1, CX)] + [(CX - 1, y) for y in range(1, cy)]
    assert len(targets) == 4 * (CX - 1)
    previous_near = False
    for tx, ty in targets:
        a = 1 if tx > cx or (tx == cx and ty < cy) else 0
        b = 1 if ty < cy or (ty == cy and tx < cx) else 0
        near = ray((cx + 1 - b, cy + 1 - a), (tx + b, ty + a), eye_limit) < SECOND_RAY
        if near or previous_near:
            ray((cx + b, cy + a), (tx + 1 - b, ty + 1 - a), eye_limit)
        previous_near = near
    return seen


def words(grid):
    out = []
    for row in grid:
        bits = row + [0] * (WORDS * 32 - CX)
        out.append(["%08x" % sum(bits[w * 32 + k] << k for k in range(32)) for w in range(WORDS)])
    return out


def reduce_levels(level0):
    """Levels 1-4 of a 400 x 400 bit grid by OR over 2 x 2."""
    levels = [level0]
    for _ in range(4):
        g = levels[-1]
        levels.append(g[0::2, 0::2] | g[1::2, 0::2] | g[0::2, 1::2] | g[1::2, 1::2])
    return levels


def grid_words(g):
    n = g.shape[1]
    count = (n + 31) // 32
    out = []
    for row in g:
        bits = list(row) + [0] * (count * 32 - n)
        out.append(["%08x" % sum(int(bits[w * 32 + k]) << k for k in range(32)) for w in range(count)])
    return out


CASES = (
    # name, chunks across and down, seed, eyes (x, y, z, plane) relative to the rect's centre
    ("hills", 16, 16, 11, ((0, 0, -2600, 0), (-3000, 5000, -900, -40))),
    ("corner", 12, 10, 23, ((-18000, 15000, -400, 10), (17000, -14000, -3000, 0))),
)


def write(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    lines = ["# name eye x y z plane / name working type row words: gen_vis_cases.py"]
    name_path = mapwriter.id_path(mapwriter.TEST_MAP_FILE_ID)
    for name, chunks_x, chunks_y, seed, eyes in CASES:
        w, h = chunks_x * CHUNK, chunks_y * CHUNK
        t = terrainwriter.Terrain(w, h, random_field(seed, w, h), lambda x, y: (x + y) % 3, [0, 1, 2], [0, 4, 8],
                                  lambda x, y: 0)
        rect = (-w * TILE / 2, -h * TILE / 2, w * TILE / 2, h * TILE / 2)
        m = mapwriter.client_map(name_path, rect=rect, terrain=t, leave_out=(mapwriter.VISDATA,))
        with open(os.path.join(out_dir, "vis_%s.map" % name), "wb") as f:
            f.write(m.bloated().to_bytes())
        terrain = Terrain([float(v) for v in t.heights], w, h)
        for n, (ex, ey, ez, plane) in enumerate(eyes):
            eye = (ex, ey, ez)
            origin, cam, lo, hi, gmin = window_cells(terrain, rect, eye, MARGIN)
            seen = sweep(lo, hi, cam, f32(ez - EYE_LIFT), gmin, plane)
            case = "%s.%d" % (name, n)
            lines.append("%s eye %r %r %r %r" % (case, float(ex), float(ey), float(ez), float(plane)))
            for kind in (0, 1):
                for r, row in enumerate(words(seen[kind])):
                    lines.append("%s working %d %d %s" % (case, kind, r, " ".join(row)))
    rng = np.random.default_rng(5)
    for case in range(2):
        level0 = (rng.random((CY, CX)) < (0.02 if case else 0.3)).astype(np.uint32)
        for level, grid in enumerate(reduce_levels(level0)):
            for r, row in enumerate(grid_words(grid)):
                lines.append("levels.%d %d %d %s" % (case, level, r, " ".join(row)))
    with open(os.path.join(out_dir, "vis.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(sys.argv[1])
