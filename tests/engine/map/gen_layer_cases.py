#!/usr/bin/env python3
"""Expected results for the shore and water tests, written from the descriptions of
the shore strips and the water's procedural textures, never from the client's code.

  gen_layer_cases.py OUTDIR   writes OUTDIR/shore.txt: per case "NAME chain LOOP DEPTH
                              OPACITY TW TH X Y X Y ...", "NAME rect X0 Y0 X1 Y1",
                              "NAME vertex X Y Z COLOUR U V" and "NAME indices ...";
                              and OUTDIR/water_fresnel.bin, water_perturb.bin,
                              water_specular.bin: every level of each texture, level
                              after level, row-major (numpy)
"""

import math
import os
import random
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import layerwriter  # noqa: E402


def shore_cases():
    rng = random.Random(7)
    cases = [
        # name, loop, depth, opacity, texture w, h, points, rect
        ("open", False, 40.0, 0.75, 256, 128, [(100, 100), (600, 300), (1200, 250), (1900, 900)], (0, 0, 3072, 3072)),
        ("loop", True, 30.0, 1.0, 128, 64, [(500, 500), (900, 500), (900, 900), (500, 900)], (0, 0, 3072, 3072)),
        ("split", False, 10.0, 0.5, 128, 128, [(2800, 100), (3000, 200), (3200, 300), (3500, 500)],
         (0, 0, 3072, 3072)),
        ("split2", False, 10.0, 0.5, 128, 128, [(2800, 100), (3000, 200), (3200, 300), (3500, 500)],
         (3072, 0, 6144, 3072)),
        ("loopsplit", True, 5.0, 0.25, 64, 256, [(3000, 100), (3200, 100), (3200, 400), (3000, 400), (2900, 300)],
         (3072, 0, 6144, 3072)),
        ("outside", False, 5.0, 1.0, 64, 64, [(5000, 5000), (5100, 5100)], (0, 0, 3072, 3072)),
    ]
    for k in range(4):
        n = rng.randint(3, 14)
        loop = k % 2 == 1
        cx, cy = rng.uniform(500, 2500), rng.uniform(500, 2500)
        points = [(cx + 900 * math.cos(a) * rng.uniform(0.6, 1.2), cy + 900 * math.sin(a) * rng.uniform(0.6, 1.2))
                  for a in sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))]
        points = [(layerwriter.f32(x), layerwriter.f32(y)) for x, y in points]
        cases.append(("random%d" % k, loop, rng.uniform(0, 80), layerwriter.f32(rng.uniform(0, 1)), 128, 256, points,
                      (0, 0, 3072, 3072)))
    return cases


def write_shore(out_dir):
    lines = ["# shore strips: gen_layer_cases.py"]
    for name, loop, depth, opacity, tw, th, points, rect in shore_cases():
        depth, opacity = layerwriter.f32(depth), layerwriter.f32(opacity)
        lines.append("%s chain %d %r %r %d %d %s" % (name, loop, depth, opacity, tw, th,
                                                     " ".join("%r %r" % (float(x), float(y)) for x, y in points)))
        lines.append("%s rect %s" % (name, " ".join("%r" % float(v) for v in rect)))
        verts, idx = layerwriter.shore_strip(points, loop, depth, opacity, rect, tw, th)
        for v in verts:
            lines.append("%s vertex %r %r %r %d %r %r" % (name, *v[:3], v[3], v[4], v[5]))
        lines.append("%s indices %s" % (name, " ".join(str(i) for i in idx)))
    with open(os.path.join(out_dir, "shore.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def levels(w, h):
    while True:
        yield w, h
        if w == 1 and h == 1:
            return
        w, h = max(w // 2, 1), max(h // 2, 1)


def write_water(out_dir):
    fresnel = b""
    for w, h in levels(256, 4):
        x = np.arange(w, dtype=np.float64)
        row = np.floor(255.0 / (1.0 + x / w) ** 8).astype(np.uint8)
        fresnel += np.tile(row, (h, 1)).tobytes()
    perturb = b""
    for level, (w, h) in enumerate(levels(256, 256)):
        e = 0.75 ** level
        u = (np.arange(w, dtype=np.float64) / w - 0.5)[None, :]
        v = (np.arange(h, dtype=np.float64) / h - 0.5)[:, None]
        a, b = (v + u) * 55, (0.85 * v - u) * 80
        c, d = (v + u) * 140, (0.85 * u - v) * 150
        one = np.rint(32 * e * (np.cos(a) + np.cos(b)) + 24 * e * (np.cos(c) + np.cos(d)))
        two = np.rint(32 * e * (np.sin(a) + np.sin(b)) + 24 * e * (np.sin(c) + np.sin(d)))
        perturb += np.stack([one, two], axis=-1).astype(np.int8).tobytes()
    specular = b""
    for w, h in levels(256, 256):
        u = (np.arange(w, dtype=np.float64) / w - 0.5)[None, :]
        v = (np.arange(h, dtype=np.float64) / h - 0.5)[:, None]
        r = np.sqrt(u * u + v * v)
        specular += np.floor(np.clip(255 * (1 - r / 0.6) ** 8, 0, 255)).astype(np.uint8).tobytes()
    for name, data in (("fresnel", fresnel), ("perturb", perturb), ("specular", specular)):
        with open(os.path.join(out_dir, "water_%s.bin" % name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    write_shore(sys.argv[1])
    write_water(sys.argv[1])
