#!/usr/bin/env python3
"""The props tests' files: model collision streams (modelwriter.py) stored by the test in
its archive, stripped props chunks naming those models, and the full form that
propswriter.py expects a client to make of each, with the collision data placed by its
own build. Written into OUTDIR:

  model_XXXXXXXX.col     the collision stream of archive file XXXXXXXX (hex)
  CASE.stripped          a stripped chunk; CASE.names its names (UTF-16, each NUL-ended,
                         an empty one last); CASE.bloated the expected full form
  props.txt              "model ID" per stream, "case NAME" per case
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "realm"))
import mapwriter  # noqa: E402
import modelwriter  # noqa: E402
import propswriter  # noqa: E402

edge = propswriter.model_edge
MODEL_A, MODEL_B, MODEL_C, TEXTURE, MISSING = 0x5001, 0x5002, 0x5003, 0x5004, 0x5999
MODEL_D = 0x5005

# Model A: a ground outline with a nearly collinear point and a portal edge, and one
# walkable layer whose last edge names a second portal. Its key-0 pair is not the first.
EDGES_A = [(0, 0, 0, 0, -50.0, -50.0, 0.0), (0, 0, 0, 0, 0.0, -50.5, 0.0), (0, 0, 0, 0, 50.0, -50.0, 0.0),
           (0, 0, 1, 0, 50.0, 50.0, 0.0), (0, 0, 1, 0, -50.0, 50.0, 0.0), (0, 2, 0, 0, -50.0, -50.0, 0.0),
           (1, 0, 0, 0, -20.0, -20.0, -40.0), (1, 0, 0, 0, 20.0, -20.0, -40.0), (1, 2, 0, 1, 20.0, 20.0, -40.0)]
PAIRS_A = [(1, 30.0), (0, 60.0), (0, 70.0)]
# Model B: two walkable layers, and no key-0 pair: the last pair's value counts.
EDGES_B = [(1, 0, 0, 0, 0.0, 0.0, -10.0), (1, 2, 0, 0, 10.0, 0.0, -10.0),
           (2, 0, 2, 0, 0.0, 0.0, -20.0), (2, 1, 0, 0, 0.0, 10.0, -20.0)]
PAIRS_B = [(2, 15.0), (3, 25.0)]

# Model D: one walkable layer numbered 255 and no portals; enough of its props number
# more layers than 16 bits hold.
EDGES_D = [(255, 0, 0, 0, 0.0, 0.0, -5.0), (255, 2, 0, 0, 10.0, 0.0, -5.0)]
MANY_LAYERS = 260

MODELS = {MODEL_A: (EDGES_A, PAIRS_A), MODEL_B: (EDGES_B, PAIRS_B), MODEL_C: ([], []), MODEL_D: (EDGES_D, [])}

PROPS = [
    {"name": 0, "pos": (1000.5, 2000.25, -10.0), "angles": (0, 0, 0), "scale": 128, "flags": 0,
     "outline": [(-60, -60), (60, -60), (60, 60), (-60, 60)]},
    {"name": 0, "pos": (-500.0, 300.0, 0.0), "angles": (10, 20, 64), "scale": 200, "flags": 0x01,
     "outline": [(0, 0), (10, 0), (0, 10)]},
    {"name": 1, "pos": (3000.0, -1000.0, 5.0), "angles": (0, 0, 32), "scale": 100, "flags": 0x0C},
    {"name": 2, "pos": (0.0, 0.0, 0.0), "angles": (0, 0, 0), "scale": 0, "flags": 0x02},
    {"name": 0, "pos": (-2000.0, -2000.0, 0.0), "angles": (3, 250, 100), "scale": 255, "flags": 0x20},
]


def names_of(ids):
    return [mapwriter.id_path(i) for i in ids]


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def main(out):
    os.makedirs(out, exist_ok=True)
    lines = []
    for file_id, (edges, pairs) in sorted(MODELS.items()):
        records = [edge(*e) for e in edges]
        cylinders = [(k, v, -100.0, 0.0) for k, v in pairs]
        write(out, "model_%08x.col" % file_id, modelwriter.collision_stream(records, cylinders, []))
        lines.append("model 0x%08x" % file_id)
    models = {mapwriter.id_path(i): ([e for e in m[0]], m[1]) for i, m in MODELS.items()}
    cases = {
        "main": (propswriter.stripped(PROPS, keys=[(7, 1), (9, 2)], textures=[(0, 3)]),
                 [MODEL_A, MODEL_B, MODEL_C, TEXTURE]),
        "empty18": (propswriter.stripped([], version=18), [MODEL_A]),
        "missing": (propswriter.stripped(PROPS[:1] + [dict(PROPS[0], name=1)]), [MODEL_A, MISSING]),
        "manylayers": (propswriter.stripped([{"name": 0, "pos": (10.0 * i, 0.0, 0.0), "angles": (0, 0, 0),
                                               "scale": 127, "flags": 0} for i in range(MANY_LAYERS)]),
                       [MODEL_D]),
    }
    for case, (stripped, ids) in cases.items():
        names = names_of(ids)
        write(out, case + ".stripped", stripped)
        write(out, case + ".names", "".join(n + "\0" for n in names).encode("utf-16-le") + b"\0\0")
        if case != "missing":
            write(out, case + ".bloated", propswriter.bloat(stripped, names, models))
        lines.append("case " + case)
    with open(os.path.join(out, "props.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
