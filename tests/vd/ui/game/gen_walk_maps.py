#!/usr/bin/env python3
"""The game view's test maps, written with the realm's map and terrain writers
(tests/realm/mapwriter.py, terrainwriter.py), bloated as the client stores them:

  flat.map    the realm's client map: flat ground at z = -200 over
              (-9216, -3072)..(6144, 6144), the map the realm's game server enters
  hills.map   the terrain tests' ridges (64 x 64 tiles from the origin down, hills of
              some 1200 units) in a client map of its own size

Both carry a path chunk (pathwriter.py) whose one plane is the whole rectangle, so the
character client walks anywhere on them (a client map's own path layer is empty).

  gen_walk_maps.py OUTDIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import mapwriter  # noqa: E402
import pathwriter  # noqa: E402
import terrainwriter  # noqa: E402


def walkable(m, rect):
    """The bloated map with a path plane over the whole of rect."""
    bloated = m.bloated()
    plane = pathwriter.Plane(pathwriter.rect_polygon(*rect), [])
    bloated.add(mapwriter.PATH, pathwriter.PathData([plane], rect).to_bytes())
    return bloated


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    name = mapwriter.id_path(mapwriter.TEST_MAP_FILE_ID)
    hills = terrainwriter.test_terrains()["ridges"]
    rect = (0.0, -terrainwriter.TILE * hills.h, terrainwriter.TILE * hills.w, 0.0)
    maps = {"flat.map": (mapwriter.client_map(name), mapwriter.CLIENT_RECT),
            "hills.map": (mapwriter.client_map(name, rect=rect, terrain=hills), rect)}
    for file_name, (m, r) in maps.items():
        with open(os.path.join(out_dir, file_name), "wb") as f:
            f.write(walkable(m, r).to_bytes())


if __name__ == "__main__":
    main()
