#!/usr/bin/env python3
"""The agent tests' maps, written with the path writer (tests/realm/pathwriter.py):

  agentroom.map      a room 0..2000 x 0..1000 with an obstacle circle at (1000, 500),
                     radius 100, in the middle
  agentcorridor.map  a corridor 0..2000 x 0..100: no room to step aside

  gen_agent_maps.py OUTDIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import pathwriter as pw  # noqa: E402

ROOM = (0.0, 0.0, 2000.0, 1000.0)
ROOM_CIRCLES = ((1000.0, 500.0, 100.0),)
CORRIDOR = (0.0, 0.0, 2000.0, 100.0)


def write(out_dir, name, outline, circles=()):
    plane = pw.Plane(pw.rect_polygon(*outline))
    pw.check_decomposition(plane)
    data = pw.PathData([plane], pw.MAP_RECT, circles=circles).to_bytes()
    with open(os.path.join(out_dir, name + ".map"), "wb") as f:
        f.write(pw.bloated_map(pw.MAP_RECT, data, name=name).to_bytes())


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    write(out_dir, "agentroom", ROOM, ROOM_CIRCLES)
    write(out_dir, "agentcorridor", CORRIDOR)


if __name__ == "__main__":
    main()
