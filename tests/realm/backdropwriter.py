"""The pre-game scene's backdrop models (the select and creation screens' 3-D scene), as
the realm's file servers serve them: nine stored model files under the ids the scene
loads them from. The scene (the first) is a grey floor 400 units wide whose top is z = 0,
with the anchor point where characters stand (key 36543) at the origin; the other eight
are a box of one unit under the floor, never seen (the model layer takes a file without
meshes for a broken one). The floor's texture is a DXT1 file of its own. A file the servers did not have would draw as the model layer's placeholder, a
white cylinder around the spot that hides the characters.
"""

import modelwriter as mw
import storedwriter as sw
import compositewriter as cw

BACKDROP_FILES = (301007, 301072, 300852, 300851, 229360, 164377, 301069, 301016, 301026)
ANCHOR_KEY = 36543
FLOOR_TEXTURE = 301100
FLOOR_HALF = 200.0


def lit_layer():
    return [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
             "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": 0}]}]


def box_file(low, high, attach=()):
    """A model of one box drawn with the floor's texture, and its attachment points."""
    g = mw.empty_geometry()
    g["textures"] = [cw.id_name(FLOOR_TEXTURE)]
    g["layered"] = lit_layer()
    m = mw.box_mesh(0, low, high)
    data, expanded = sw.stored_mesh(0, [v["pos"] for v in m["vertices"]], [v["normal"] for v in m["vertices"]],
                                    [v["uv"][0] for v in m["vertices"]], m["indices"][0])
    g["meshes"] = [expanded]
    s = mw.empty_skeleton()
    s["cylinders"] = [(0, max(abs(c) for c in low + high), high[2], low[2])]
    # One still bone carries the points (their count in bits 8 and up).
    s["bones"] = [((0.0, 0.0, 0.0), len(attach) << 8, ([], [], []))]
    s["attach"] = list(attach)
    return sw.stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL)


def scene_file():
    return box_file((-FLOOR_HALF, -FLOOR_HALF, 0.0), (FLOOR_HALF, FLOOR_HALF, 4.0),
                    [(ANCHOR_KEY, 0.0, 0.0, 0.0, 0, 0)])


def hidden_file():
    return box_file((-0.5, -0.5, 50.0), (0.5, 0.5, 51.0))


def served_files():
    """file id -> bytes of the backdrop models and the floor's texture."""
    files = {BACKDROP_FILES[0]: scene_file()}
    for file_id in BACKDROP_FILES[1:]:
        files[file_id] = hidden_file()
    files[FLOOR_TEXTURE] = cw.block_texture(b"DXT1", 64, 64, cw.checker((70, 70, 78), (60, 60, 66), 4, 4))
    return files
