#!/usr/bin/env python3
"""The controlled character's test map, written with the path writer
(tests/realm/pathwriter.py):

  charroom.map   a room 0..2000 x 0..1000 with a block 900..1100 x 100..800 in its
                 middle: a walk across the room bends around the block

  gen_char_maps.py OUTDIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import pathwriter as pw  # noqa: E402

ROOM = (0.0, 0.0, 2000.0, 1000.0)
BLOCK = (900.0, 100.0, 1100.0, 800.0)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    plane = pw.Plane(pw.rect_polygon(*ROOM), [pw.rect_polygon(*BLOCK)])
    pw.check_decomposition(plane)
    data = pw.PathData([plane], pw.MAP_RECT).to_bytes()
    with open(os.path.join(out_dir, "charroom.map"), "wb") as f:
        f.write(pw.bloated_map(pw.MAP_RECT, data, name="charroom").to_bytes())


if __name__ == "__main__":
    main()
