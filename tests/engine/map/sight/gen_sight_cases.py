#!/usr/bin/env python3
"""The sight tests' files: a seeded scene of random convex solids placed over a map,
its loadable chunk written by sightwriter.py with a tree of its own, and queries with
the reference answers of numpy's clipping (planes moved out by the radius for swept
queries). Written into OUTDIR:

  scene.sight     the loadable chunk
  scene.map       a loadable map of Header, Map Parameters and that chunk
  scene.txt       "rect x0 y0 x1 y1"; "model NAME SOLIDS" then per solid "solid FLAGS K
                  nx ny nz d ..."; "place MODEL px py pz fx fy fz ux uy uz scale key";
                  "query ax ay az bx by bz flags radius fraction"; "gate ax ay az bx by bz
                  key fraction0 fraction1": a query across the gate, a solid that blocks
                  only while its placement (key) has state 1, at state 0 and state 1

Every number is an f32 written exactly. Queries whose answer moves when the segment is
nudged by 0.05 units (grazing an edge or a corner) are left out: the client computes in
f32, the reference in f64.
"""

import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "realm"))
import mapwriter  # noqa: E402
import sightwriter  # noqa: E402

RECT = (0.0, 0.0, 9216.0, 9216.0)             # whole terrain chunks of 3072
SEED = 20261214
FLAGS = (12, 8, 4, 12)
GATE_KEY = 1000
GATE_AT = (4000.0, 100.0, 0.0)


def f32(v):
    return float(np.float32(v))


def text(v):
    return "%.9g" % v


def scene_of(rng):
    scene = sightwriter.Scene()
    for m in range(6):
        solids = []
        for _ in range(int(rng.integers(1, 4))):
            size = rng.uniform(20, 80)
            centre = rng.uniform(-30, 30, size=3)
            planes = sightwriter.random_solid(rng, centre, size, int(rng.integers(0, 5)))
            solids.append((FLAGS[int(rng.integers(0, len(FLAGS)))], planes))
        scene.models.append(("model%d" % m, solids))
    for i in range(60):
        angle = rng.uniform(0, 2 * math.pi)
        tilt = rng.uniform(-0.4, 0.4) if i % 3 == 0 else 0.0
        forward = np.array([math.cos(angle), math.sin(angle), 0.0])
        up = np.array([0.0, 0.0, -1.0])
        if tilt:
            # A tilt about the forward axis keeps the two perpendicular.
            side = np.cross(forward, up)
            up = math.cos(tilt) * up + math.sin(tilt) * side
        scene.placements.append({
            "model": int(rng.integers(0, len(scene.models))),
            "position": [f32(v) for v in (rng.uniform(300, RECT[2] - 300), rng.uniform(300, RECT[3] - 300),
                                          rng.uniform(-40, 40))],
            "forward": [f32(v) for v in forward], "up": [f32(v) for v in up],
            "scale": f32(rng.uniform(0.5, 3.0)), "key": i if i % 7 == 0 else -1,
        })
    # The solids lie within 80 sqrt(3) + 30 sqrt(3) model units of the origin.
    for p in scene.placements:
        p["extent"] = p["scale"] * 200
    # The gate: a cube that blocks only at state 1, away from the random solids.
    scene.models.append(("gate", [(12 | 1, sightwriter.random_solid(rng, (0, 0, 0), 50.0, 0))]))
    scene.placements.append({"model": len(scene.models) - 1, "position": list(GATE_AT), "forward": [0.0, 1.0, 0.0],
                             "up": [0.0, 0.0, -1.0], "scale": 1.0, "key": GATE_KEY, "extent": 100.0})
    return scene


def queries_of(rng, scene):
    out = []
    while len(out) < 400:
        target = scene.placements[int(rng.integers(0, len(scene.placements)))]["position"]
        a = np.array(target) + rng.uniform(-400, 400, size=3) * (1, 1, 0.2)
        b = np.array(target) + rng.uniform(-400, 400, size=3) * (1, 1, 0.2)
        a, b = np.float32(a).astype(np.float64), np.float32(b).astype(np.float64)
        flags = (0, 4, 8, 12)[int(rng.integers(0, 4))]
        radius = 0.0 if len(out) % 2 == 0 else f32(rng.uniform(5, 40))
        fraction = scene.query(a, b, flags, radius)
        nudge = rng.normal(size=3)
        nudge *= 0.05 / np.linalg.norm(nudge)
        if abs(scene.query(a + nudge, b + nudge, flags, radius) - fraction) > 2e-3:
            continue
        out.append((a, b, flags, radius, fraction))
    return out


def main(argv):
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    rng = np.random.default_rng(SEED)
    scene = scene_of(rng)
    queries = queries_of(rng, scene)
    chunk = sightwriter.write_chunk(scene, RECT)
    with open(os.path.join(out_dir, "scene.sight"), "wb") as f:
        f.write(chunk)
    m = mapwriter.MapFile(mapwriter.CLIENT_CONTAINER, mapwriter.STAGE_BLOAT)
    m.add(mapwriter.HEADER, mapwriter.header())
    m.add(mapwriter.PARAMS, mapwriter.map_params(RECT, 3, (1, 2, 3, 4), "sight"))
    m.add(mapwriter.SIGHT, chunk)
    with open(os.path.join(out_dir, "scene.map"), "wb") as f:
        f.write(m.to_bytes())
    lines = ["rect " + " ".join(text(v) for v in RECT)]
    for name, solids in scene.models:
        lines.append("model %s %d" % (name, len(solids)))
        for flags, planes in solids:
            lines.append("solid %d %d %s" % (flags, len(planes), " ".join(text(v) for v in planes.flatten())))
    for p in scene.placements:
        lines.append("place %d %s %s %d" % (p["model"], " ".join(text(v) for v in p["position"] + p["forward"]
                                                                   + p["up"]), text(p["scale"]), p["key"]))
    blocked = 0
    for a, b, flags, radius, fraction in queries:
        blocked += fraction < 1
        lines.append("query %s %d %s %.9g" % (" ".join(text(v) for v in list(a) + list(b)), flags, text(radius),
                                               fraction))
    gate = len(scene.placements) - 1
    a, b = np.array(GATE_AT) + (-200, 10, 5), np.array(GATE_AT) + (200, -10, 5)
    fractions = []
    for state in (0, 1):
        scene.states[gate] = state
        fractions.append(scene.query(a, b, 8, 0.0))
    assert fractions[0] == 1 and fractions[1] < 1, fractions
    lines.append("gate %s %d %.9g %.9g" % (" ".join(text(v) for v in list(a) + list(b)), GATE_KEY, *fractions))
    # A reference that never blocks would test nothing.
    assert len(queries) // 5 < blocked < len(queries), blocked
    with open(os.path.join(out_dir, "scene.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
