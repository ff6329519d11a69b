#!/usr/bin/env python3
"""The in-game store's content, as the file servers serve it and the store's tests put it
in their archives: the products' pictures, the picture behind the store's pages and the
five background models.

  pictures     the file ids of the catalogue's rows (gen_gamedata.store_pictures): each an
               8 x 8 32-bit TGA of one colour (picture_colour)
  backdrop     BACKDROP_FILE, a 64 x 64 32-bit TGA: its upper half BACKDROP_TOP, its lower
               half BACKDROP_BOTTOM, opaque (stored bottom row first)
  backgrounds  BACKGROUND_FILES, stored model files (storedwriter.py): a still box of
               half-size BACKGROUND_HALF[i] about the origin each
  art          ART_FILES, the pages' art: the promotion banner and the store's own art
               (banners by kind, their side art, tab sets, borders, highlight, small art,
               mark, skill overlay), each an 8 x 8 32-bit TGA of one colour

  storecontent.py OUTDIR   writes every file as "<archive file id>.bin" into OUTDIR
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_gamedata  # noqa: E402
import modelwriter as mw  # noqa: E402
import storedwriter  # noqa: E402

BACKDROP_FILE = 200556
BACKDROP_SIZE = 64
BACKDROP_TOP = (200, 60, 60)          # red, green, blue
BACKDROP_BOTTOM = (60, 60, 200)
BACKGROUND_FILES = (193159, 193156, 296983, 272066, 200569)
BACKGROUND_HALF = (4.0, 5.0, 6.0, 7.0, 8.0)
PICTURE_SIZE = 8
ART_FILES = range(341300, 341343)


def picture_colour(file_id):
    """An opaque ARGB colour of its own for each picture."""
    return 0xFF000000 | (file_id * 2654435761) & 0xFFFFFF


def picture_ids():
    ids = []
    for category, entries in enumerate(gen_gamedata.STORE_CATEGORIES):
        for entry in entries:
            ids += [file_id for file_id in gen_gamedata.store_pictures(entry, category) if file_id]
    return sorted(ids)


def tga_rows(width, rows):
    """A 32-bit TGA of the given rows of (r, g, b), bottom row first."""
    header = struct.pack("<BBB5sHHHHBB", 0, 0, 2, bytes(5), 0, 0, width, len(rows), 32, 8)
    return header + b"".join(bytes((b, g, r, 255)) * width for r, g, b in rows)


def backdrop():
    half = BACKDROP_SIZE // 2
    return tga_rows(BACKDROP_SIZE, [BACKDROP_BOTTOM] * half + [BACKDROP_TOP] * half)


def background(half):
    g, s = mw.cube_model()
    m = mw.box_mesh(0, (-half, -half, -half), (half, half, half))
    data, expanded = storedwriter.stored_mesh(0, [v["pos"] for v in m["vertices"]],
                                              [v["normal"] for v in m["vertices"]],
                                              [v["uv"][0] for v in m["vertices"]], m["indices"][0])
    g["meshes"] = [expanded]
    s["cylinders"] = [(0, half, half, -half)]
    s["bones"] = [((0.0, 0.0, 0.0), 0, ([], [], []))]
    return storedwriter.stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL)


def files():
    """archive file id -> bytes of every store file."""
    out = {file_id: mw.tga(PICTURE_SIZE, PICTURE_SIZE, picture_colour(file_id)) for file_id in picture_ids()}
    out.update({file_id: mw.tga(PICTURE_SIZE, PICTURE_SIZE, picture_colour(file_id)) for file_id in ART_FILES})
    out[BACKDROP_FILE] = backdrop()
    for file_id, half in zip(BACKGROUND_FILES, BACKGROUND_HALF):
        out[file_id] = background(half)
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for file_id, data in files().items():
        with open(os.path.join(sys.argv[1], "%d.bin" % file_id), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
