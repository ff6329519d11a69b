#!/usr/bin/env python3
"""The game view's test maps, written with the realm's map and terrain writers
(tests/realm/mapwriter.py, terrainwriter.py), bloated as the client stores them:

  flat.map    the realm's client map: flat ground at z = -200 over
              (-9216, -3072)..(6144, 6144), the map the realm's game server enters
  hills.map   the terrain tests' ridges (64 x 64 tiles from the origin down, hills of
              some 1200 units) in a client map of its own size

  gen_walk_maps.py OUTDIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import mapwriter  # noqa: E402
import terrainwriter  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    name = mapwriter.id_path(mapwriter.TEST_MAP_FILE_ID)
    hills = terrainwriter.test_terrains()["ridges"]
    rect = (0.0, -terrainwriter.TILE * hills.h, terrainwriter.TILE * hills.w, 0.0)
    maps = {"flat.map": mapwriter.client_map(name), "hills.map": mapwriter.client_map(name, rect=rect, terrain=hills)}
    for file_name, m in maps.items():
        with open(os.path.join(out_dir, file_name), "wb") as f:
            f.write(m.bloated().to_bytes())


if __name__ == "__main__":
    main()
