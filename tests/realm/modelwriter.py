#!/usr/bin/env python3
"""Writes model files of our own for the client's model tests and the realm's file
server: expanded model containers (geometry chunk 4000, skeleton chunk 4001 and the
name lists 4005, 4006, 4008, 4013 and 4014), collision containers (chunks 4004, 4007,
4011 and 4012), a texture for the box, and a manifest of what each file holds.

Everything here follows the file layouts alone: sections in their order, each sized by
the header's counts, little-endian numbers, f32 as IEEE singles. The converted values
in the manifest (texture flags, operations, arguments, sort orders, emitter order) are
computed here from the layout tables, independently of any reader.

  modelwriter.py OUTDIR     writes the files and OUTDIR/manifest.txt

Manifest: one line per fact, tab-separated: file, key, values separated by blanks.
Keys: "geometry" and "skeleton" (the result code a reader gives the chunk: 0 when it
reads), "counts", "geomflags", "skelflags", "boneneed", "cylinder" (layer, radius, top,
bottom), "impostor" (distance, kept 1 or 0), "layer" (index, flags, texArray, hash,
operation, path byte, argument), "material" (index, flags, flags2, sort order),
"emitters" (original index of each emitter in sorted order, then its cloud, then its
index within the cloud), "sequence" (index, id, file index, start, end, marker count),
"attach" (keys), "names" (chunk id, count), "collision" (counts of the stream's parts).
"""

import itertools
import math
import os
import struct
import sys

RIFF_SIGNATURE = b"ffvr"
VERSION = 38
TYPE_MODEL, TYPE_ANIMATION = 2, 5

CHUNK_GEOMETRY, CHUNK_SKELETON = 4000, 4001
CHUNK_TEXTURES, CHUNK_SOUNDS, CHUNK_LINEAGE = 4005, 4006, 4008
CHUNK_MATERIALS, CHUNK_SPAWNS = 4013, 4014
CHUNK_COL_RECORDS, CHUNK_COL_EXTENTS, CHUNK_COL_PLANES, CHUNK_COL_FLAGS = 4004, 4007, 4011, 4012

SPHERE_KEY = 0x64B0B3FA
NONE = 0xFFFFFFFF

# Result codes of a section that does not fit.
GEOMETRY_CODES = {"lights": 20, "lighttracks": 20, "layered": 11, "binary": 11, "cloths": 16,
                  "lightnings": 27, "meshes": 14, "collision": 14, "extra": 14, "streaks": 29,
                  "vislists": 28, "clouds": 15}
SKELETON_CODES = {"cylinders": 19, "attach": 9, "bones": 12, "vistracks": 17, "markers": 23,
                  "sequences": 8, "deformers": 33, "sounds": 25, "textracks": 13, "colortracks": 18,
                  "scaletracks": 15, "floattracks": 30, "bytetracks": 31, "vectortracks": 32,
                  "spawns": 34}


def u8(v): return struct.pack("<B", v & 0xFF)
def u16(v): return struct.pack("<H", v & 0xFFFF)
def i16(v): return struct.pack("<h", v)
def u32(v): return struct.pack("<I", v & 0xFFFFFFFF)
def i32(v): return struct.pack("<i", v)
def f32(v): return struct.pack("<f", v)
def f32bits(v): return struct.unpack("<I", struct.pack("<f", v))[0]


def container(kind, chunks):
    """The 5-byte header, then every non-empty chunk {u32 id, u32 bytes, data}."""
    out = bytearray(RIFF_SIGNATURE + u8(kind))
    for cid, data in chunks:
        if data:
            out += u32(cid) + u32(len(data)) + data
    return bytes(out)


def name_list(names):
    out = bytearray(u32(len(names)))
    for name in names:
        out += name.encode("utf-16-le") + b"\0\0"
    return bytes(out)


# ---------------------------------------------------------------------------
# Conversions from the layout tables, for the manifest
# ---------------------------------------------------------------------------
TEX_FLAG_BITS = [0x1, 0x2, 0x8, 0x20, 0x200000, 0x40000, 0x800, 0x80, 0x100, 0x200, 0x400, 0x10,
                 0x40, 0x4000, 0x8000, 0x20000, 0x80000]
TEX_OPS = [0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6]
SORT_ORDERS = [0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15]
TEX_ARGS = [6, 0, 1, 2, 3, 4, 5]


def tex_flags(file_flags):
    out = 0
    for bit, value in enumerate(TEX_FLAG_BITS):
        if file_flags & (1 << bit):
            out |= value
    for a, b in ((0x1, 0x2), (0x8, 0x20), (0x10, 0x40)):
        if out & a and out & b:
            out &= ~(a | b)
    if not out & 0x3:
        out &= ~0x7B
    elif not out & 0x78:
        out &= ~0x3
    return out


def mtl_flags(h):
    first = 0
    if h & 1: first |= 0x80
    if h & 2: first |= 0x20000
    if h & 4: first |= 0x80000
    if h & 6 == 6: first |= 0x40000
    if h & 8: first |= 0x40
    return first, ((h & 0x30) >> 2) | (h & 0x2)


def tex_op(v): return TEX_OPS[v] if v < len(TEX_OPS) else 0
def sort_order(v): return SORT_ORDERS[v] if v < len(SORT_ORDERS) else 0


def tex_arg(v, path):
    low = v & 0x1F
    if low >= len(TEX_ARGS) or (low == 5 and not path & 0x80):
        return 6
    return TEX_ARGS[low] | (v & 0x20)


def vertex_bytes(stored):
    """Bytes of a vertex of a stored format: position, group, normal, colour, the two
    extra vectors and 8 per coordinate set."""
    size = 0
    for bit, n in ((0x1, 12), (0x2, 4), (0x4, 12), (0x8, 4), (0x1000, 12), (0x2000, 12)):
        if stored & bit:
            size += n
    return size + 8 * bin((stored >> 4) & 0xFF).count("1")


def default_impostor_distance(radius, top):
    d = max(2 * radius, top) * 5.2083335 / 0.767327
    return min(max(d, 3000.0), 16000.0)


# ---------------------------------------------------------------------------
# Geometry chunk
# ---------------------------------------------------------------------------
class Writer:
    """Appends sections and remembers where each starts and ends."""

    def __init__(self):
        self.data = bytearray()
        self.sections = []

    def section(self, name, data):
        if data:
            self.sections.append((name, len(self.data), len(self.data) + len(data)))
            self.data += data


def mesh_bytes(m):
    fmt = m["format"]
    idx = m["indices"]                      # three levels
    head = u32(m["material"]) + b"".join(u32(len(level)) for level in idx)
    head += u32(len(m["vertices"])) + u32(fmt) + u32(len(m["groups"])) + u32(len(m["bones"]))
    head += u32(len(m["seams"]))
    body = bytearray()
    stored = [idx[0]]
    if len(idx[1]) != len(idx[0]):
        stored.append(idx[1])
    if len(idx[2]) != len(idx[1]):
        stored.append(idx[2])
    for level in stored:
        body += b"".join(u16(i) for i in level)
    for v in m["vertices"]:
        body += b"".join(f32(c) for c in v["pos"])
        if fmt & 0x2:
            body += u32(v["group"])
        if fmt & 0x4:
            body += b"".join(f32(c) for c in v["normal"])
        for uv in v.get("uv", []):
            body += f32(uv[0]) + f32(uv[1])
        assert len(body) % 1 == 0
    body += b"".join(u32(g) for g in m["groups"]) + b"".join(u32(b) for b in m["bones"])
    body += b"".join(u32(a) + u32(b) + u32(c) for a, b, c in m["seams"])
    expected = 2 * sum(len(x) for x in stored) + len(m["vertices"]) * vertex_bytes(fmt) \
        + 4 * (len(m["groups"]) + len(m["bones"])) + 12 * len(m["seams"])
    assert len(body) == expected, (len(body), expected)
    return head + bytes(body)


def stored_cloth_bytes(c):
    """A cloth as a stored file carries it, before expansion: a 31-byte header, then
    the group and bone runs, the value run, the vertices, the indices, the 36-byte
    records and the 3-byte weight records {u16 vertex, byte weight}."""
    V, N, S = len(c["vertices"]), c["locked"], c["sets"]
    values = c["values"]
    assert len(values) == (V if c["flags"] & 0x40 else N)
    head = u32(len(c["groups"])) + u32(len(c["bones"])) + u32(c["material"]) + u8(c["flags"])
    head += f32(c["weight"]) + u8(c["rigidness"]) + u8(c["bend"]) + u8(S) + u16(V)
    head += u32(len(c["indices"])) + u16(N) + u8(len(c["colliders"])) + u16(len(c["weights"]))
    assert len(head) == 31
    body = b"".join(u32(x) for x in c["groups"] + c["bones"] + values)
    for v in c["vertices"]:
        body += b"".join(f32(x) for x in v)
    body += b"".join(u16(i) for i in c["indices"])
    for col in c["colliders"]:
        body += u32(col[0]) + u32(col[1]) + b"".join(f32(x) for x in col[2:])
    body += b"".join(u16(v) + u8(w) for v, w in c["weights"])
    assert len(body) == 4 * (len(c["groups"]) + len(c["bones"]) + len(values)) + V * (12 + 8 * S) \
        + 2 * len(c["indices"]) + 36 * len(c["colliders"]) + 3 * len(c["weights"])
    return head + body


def stored_grid_cloth(columns, rows, locked_rows, material, bend=1, weights=()):
    """A hanging sheet: a grid of columns x rows vertices 10 apart, the first
    locked_rows rows locked (they come first), two triangles per cell."""
    vertices = [(10.0 * x, 0.0, 10.0 * y, x / (columns - 1), y / (rows - 1))
                for y in range(rows) for x in range(columns)]
    indices = []
    for y in range(rows - 1):
        for x in range(columns - 1):
            a = y * columns + x
            indices += [a, a + 1, a + columns, a + 1, a + columns + 1, a + columns]
    n = locked_rows * columns
    return {"stored": True, "groups": [1], "bones": [0], "material": material, "flags": 0, "weight": 0.5,
            "rigidness": 8, "bend": bend, "sets": 1, "locked": n, "values": [0] * n, "vertices": vertices,
            "indices": indices, "colliders": [(1, 0, 0.0, 0.0, 5.0, 0.0, 0.0, 1.0, 3.0)],
            "weights": list(weights)}


def cloth_bytes(c):
    if c.get("stored"):
        return stored_cloth_bytes(c)
    V, N, S = len(c["vertices"]), c["locked"], c["sets"]
    reduced = not c["flags"] & 0x2
    values = c["values"]
    assert len(values) == (V if c["flags"] & 0x40 else N)
    head = u32(len(c["groups"])) + u32(len(c["bones"])) + u32(c["material"]) + u8(c["flags"])
    head += f32(c["weight"]) + u8(c["rigidness"]) + u8(c["bend"]) + u8(S) + u16(V)
    head += u32(len(c["indices"])) + u32(N) + u32(len(c["colliders"])) + u16(len(c["soft"]))
    head += u16(len(c["edges"])) + u16(len(c["reduced_edges"])) + u16(c["reduced_vertices"])
    head += u32(len(c["reduced_indices"]))
    assert len(head) == 46
    body = b"".join(u32(x) for x in c["groups"] + c["bones"] + values)
    for v in c["vertices"]:
        body += b"".join(f32(x) for x in v)
    body += b"".join(u16(i) for i in c["indices"])
    for col in c["colliders"]:
        body += u32(col[0]) + u32(col[1]) + b"".join(f32(x) for x in col[2:])
    body += b"".join(f32(w) for w in c["soft"])
    body += b"".join(u16(a) + u16(b) for a, b, _ in c["edges"]) + b"".join(f32(r) for _, _, r in c["edges"])
    body += b"".join(u16(a) + u16(b) for a, b, _ in c["reduced_edges"])
    body += b"".join(f32(r) for _, _, r in c["reduced_edges"])
    body += b"".join(u16(i) for i in c["reduced_indices"])
    if reduced:
        body += b"".join(f32(w) for t in c["transitions"] for w in t[0])
        body += b"".join(u16(i) for t in c["transitions"] for i in t[1])
        assert len(c["transitions"]) == V - c["reduced_vertices"]
    return head + body


def geometry_chunk(g):
    """The chunk and the byte ranges of its sections (relative to the chunk's start)."""
    layered, binary = g["layered"], g["binary"]
    layers = [layer for m in layered for layer in m["layers"]]
    blayers = [layer for m in binary for layer in m["layers"]]
    consts = [c for m in binary for c in m["constants"]]
    refs = [r for m in binary for r in m["refs"]]
    argflag = g["texarg"]
    clouds, emitters, keys = g["clouds"], g["emitters"], g["keys"]
    cloud_bytes = 88 * len(clouds) + 80 * len(emitters) + 24 * len(keys) if clouds else 0
    sflags = (0x20 if g["cloths"] else 0) | (0x80 if g["lightnings"] else 0)
    h = u32(VERSION) + u32(0) + u32(sflags | g.get("sectionflags", 0)) + u32(g["signature"]) + u32(g["vissig"])
    h += u32(0) + u8(g.get("layeredcount", len(layered))) + u8(len(binary)) + u16(g.get("constcount", len(consts)))
    h += u8(g.get("layercount", len(layers))) + u8(len(blayers)) + u16(len(refs)) + u32(argflag)
    h += u32(g["classflags"]) + bytes(8) + u8(len(g["lights"])) + u8(len(g["streaks"]))
    h += u8(len(g["segments"])) + u8(0) + u32(cloud_bytes) + u32(len(clouds)) + u32(len(emitters))
    h += u32(len(keys)) + u32(g.get("meshcount", len(g["meshes"]))) + u32(len(g["vislists"]))
    h += u16(len(g["collision"])) + u16(len(g["extra"])) + u16(len(g["lighttracks"]))
    h += u16(g.get("lightningcount", len(g["lightnings"])))
    assert len(h) == 84
    w = Writer()
    w.data += h

    w.section("lights", b"".join(u8(t) + bytes(c) + f32(i) + f32(n) + f32(f) + bytes(12)
                                 for t, c, i, n, f in g["lights"]))
    tracks = bytearray()
    for t in g["lighttracks"]:
        runs = t["runs"]                    # (times in seconds, values) for colour, intensity, near, far
        tracks += u32(t["light"]) + u32(0) + b"".join(u32(len(r[0])) for r in runs)
        for k, (times, values) in enumerate(runs):
            tracks += b"".join(f32(x) for x in times)
            tracks += b"".join(bytes(v) if k == 0 else f32(v) for v in values)
    w.section("lighttracks", bytes(tracks))

    sec = bytearray()
    for m in layered:
        sec += u8(m["flags"]) + u8(m["sort"]) + u32(m["colorkey"]) + u8(m["shader"]) + u8(len(m["layers"]))
    sec += b"".join(u16(x["flags"]) for x in layers) + b"".join(struct.pack("<b", x["texarray"]) for x in layers)
    sec += b"".join(u32(x["hash"]) for x in layers) + b"".join(u8(x["op"]) for x in layers)
    sec += b"".join(u8(x["path"]) for x in layers)
    if argflag:
        sec += b"".join(u8(x["arg"]) for x in layers)
    w.section("layered", bytes(sec))

    sec = bytearray()
    for m in binary:
        sec += u8(m["flags"]) + u8(m["amat"]) + u32(m["colorkey"]) + u8(len(m["layers"]))
        sec += u8(m.get("constnumber", len(m["constants"]))) + u8(len(m["refs"]))
    sec += b"".join(u16(x["flags"]) for x in blayers) + b"".join(u8(x["path"]) for x in blayers)
    if argflag:
        sec += b"".join(u8(x["arg"]) for x in blayers)
    sec += b"".join(u32(c["flags"]) for c in consts) + b"".join(u32(c["key"]) for c in consts)
    sec += b"".join(c["name"].encode("ascii") + b"\0" for c in consts)
    sec += b"".join(u32(r["flags"]) for r in refs) + b"".join(u32(r["hash"]) for r in refs)
    w.section("binary", bytes(sec))

    if g["cloths"]:
        body = b"".join(cloth_bytes(c) for c in g["cloths"])
        w.section("cloths", u32(len(body)) + u32(len(g["cloths"])) + body)

    if g["lightnings"]:
        sec = bytearray()
        for l in g["lightnings"]:
            sec += b"".join(u32(x) if isinstance(x, int) else f32(x) for x in l["words"])
        sec += b"".join(u32(a[0]) + u32(a[1]) + f32(a[2]) + f32(a[3]) + f32(a[4]) + u32(a[5]) for a in g["arcs"])
        sec += b"".join(u32(b[0]) + u32(b[1]) + f32(b[2]) + f32(b[3]) for b in g["branches"])
        w.section("lightnings", bytes(sec))

    w.section("meshes", b"".join(mesh_bytes(m) for m in g["meshes"]))
    w.section("collision", b"".join(u32(len(idx)) + u32(len(pos)) + b"".join(u16(i) for i in idx)
                                    + b"".join(f32(c) for p in pos for c in p) for idx, pos in g["collision"]))
    w.section("extra", b"".join(u32(k) + u32(len(idx)) + u32(len(pos)) + b"".join(u16(i) for i in idx)
                                + b"".join(f32(c) for p in pos for c in p) for k, idx, pos in g["extra"]))
    sec = b"".join(u32(s[0]) + u32(s[1]) + u32(s[2]) + u32(s[3]) for s in g["streaks"])
    sec += b"".join(u32(x) if isinstance(x, int) else f32(x) for seg in g["segments"] for x in seg)
    w.section("streaks", sec)
    w.section("vislists", b"".join(u32(len(v)) + b"".join(u32(t) + u32(i) for t, i in v) for v in g["vislists"]))
    if clouds:
        sec = bytearray()
        for c in clouds:
            sec += b"".join(u32(x) if isinstance(x, int) else f32(x) for x in c)
        for e in emitters:
            sec += b"".join(u32(x) if isinstance(x, int) else f32(x) for x in e)
        sec += b"".join(b"".join(f32(x) for x in k[0]) for k in keys)
        sec += b"".join(u32(f32bits(k[1])) for k in keys) + b"".join(u32(k[2]) for k in keys)
        assert len(sec) == cloud_bytes
        w.section("clouds", bytes(sec))
    w.data += g.get("trailing", b"")
    return bytes(w.data), w.sections


# ---------------------------------------------------------------------------
# Skeleton chunk
# ---------------------------------------------------------------------------
def skeleton_chunk(s):
    bones, seqs = s["bones"], s["sequences"]
    h = u32(VERSION) + u32(0) + u32(s["fileflags"]) + u32(s["signature"]) + u32(s["vissig"])
    h += u32(len(s["cylinders"])) + u32(len(seqs)) + u32(s["classflags"]) + f32(s["impostor"])
    h += u32(s["attachkey"]) + f32(s["scale"]) + u32(len(bones)) + i32(s["finalpop"])
    h += u32(len(s["attach"])) + u32(len(s["vistracks"])) + u16(len(s["markers"])) + u16(len(s["spawns"]))
    h += u32(len(s["soundevents"])) + u32(len(s["soundrecords"])) + u32(len(s["textracks"])) + u32(0)
    h += u16(len(s["colortracks"])) + u16(len(s["deformers"])) + u8(len(s["scaletracks"]))
    h += u8(len(s["floattracks"])) + u8(len(s["bytetracks"])) + u8(len(s["vectortracks"]))
    assert len(h) == 88
    w = Writer()
    w.data += h
    w.section("cylinders", b"".join(u32(l) + f32(r) + f32(t) + f32(b) for l, r, t, b in s["cylinders"]))
    w.section("attach", b"".join(u32(k) + f32(x) + f32(y) + f32(z) + u32(b) + u32(v) for k, x, y, z, b, v in s["attach"]))
    sec = b"".join(f32(p[0]) + f32(p[1]) + f32(p[2]) + u32(f) for p, f, _ in bones)
    for _, _, (pos, rot, scl) in bones:
        sec += u16(len(pos)) + u16(len(rot)) + u16(len(scl))
        for keys, n in ((pos, 3), (rot, 4), (scl, 3)):
            sec += b"".join(u32(t) for t, _ in keys) + b"".join(f32(c) for _, v in keys for c in v)
    w.section("bones", sec)
    # Each track: (default, key times) switched by bit 0, or (default, key times, switch bit).
    w.section("vistracks", b"".join(u32(v[2] if len(v) > 2 else 0) + u32(len(v[1])) + u32(v[0])
                                    + b"".join(u32(x) for x in v[1]) for v in s["vistracks"]))
    w.section("markers", b"".join(u32(t) for t, _ in s["markers"]) + b"".join(u8(v) for _, v in s["markers"]))
    w.section("sequences", b"".join(u8(q["file"]) + u32(q["id"]) + u32(q["start"]) + u32(q["end"]) + u8(q["first"])
                                    + u8(q["last"]) + u32(q["loop"]) + f32(q["speed"]) for q in seqs))
    w.section("deformers", b"".join(u32(0) + u32(sid) + u32(var) + u32(len(b)) + b"".join(u32(x) for x in b)
                                    for sid, var, b in s["deformers"]))
    sec = b"".join(u32(e[0]) for e in s["soundevents"])
    sec += b"".join(i32(e[1]) + u32(e[2]) + f32(e[3]) + i16(e[4]) + i16(e[5]) + i16(e[6]) for e in s["soundevents"])
    sec += b"".join(u32(n) + u32(0) + u32(k) for n, k in s["soundrecords"])
    w.section("sounds", sec)
    sec = b"".join(f32(b[0]) + f32(b[1]) + f32(b[2]) + u32(fl) + u32(hs) for b, fl, hs, _, _ in s["textracks"])
    for _, _, _, trans, scl in s["textracks"]:
        sec += u16(len(trans)) + u16(len(scl))
        for keys in (trans, scl):
            sec += b"".join(u32(t) for t, _ in keys) + b"".join(f32(c) for _, v in keys for c in v)
    w.section("textracks", sec)

    def tracks(name, items, pack):
        w.section(name, b"".join(u32(k) + u32(len(keys)) + b"".join(u32(t) for t, _ in keys)
                                 + b"".join(pack(v) for _, v in keys) for k, keys in items))
    tracks("colortracks", s["colortracks"], lambda v: u32(v))
    tracks("scaletracks", s["scaletracks"], f32)
    tracks("floattracks", s["floattracks"], f32)
    tracks("bytetracks", s["bytetracks"], u8)
    tracks("vectortracks", s["vectortracks"], lambda v: b"".join(f32(c) for c in v))
    w.section("spawns", b"".join(u32(t) for t, _, _ in s["spawns"])
              + b"".join(u32(skip) + u32(n) for _, skip, n in s["spawns"]))
    w.data += s.get("trailing", b"")
    return bytes(w.data), w.sections


def model_file(g, s, kind=TYPE_MODEL):
    """The container of a geometry and a skeleton (either may be None), with their names."""
    chunks = []
    if g is not None:
        chunks += [(CHUNK_TEXTURES, name_list(g["textures"]) if g["textures"] else b""),
                   (CHUNK_MATERIALS, name_list(g["materialfiles"]) if g["materialfiles"] else b""),
                   (CHUNK_GEOMETRY, geometry_chunk(g)[0])]
    if s is not None:
        chunks += [(CHUNK_SOUNDS, name_list(s["soundnames"]) if s["soundnames"] else b""),
                   (CHUNK_LINEAGE, name_list(s["lineage"]) if s["lineage"] else b""),
                   (CHUNK_SPAWNS, name_list(s["spawnnames"]) if s["spawnnames"] else b""),
                   (CHUNK_SKELETON, skeleton_chunk(s)[0])]
    return container(kind, chunks)


# ---------------------------------------------------------------------------
# The models
# ---------------------------------------------------------------------------
def empty_geometry():
    return {"textures": [], "materialfiles": [], "texarg": 0, "classflags": 0, "signature": 0x5151,
            "vissig": 0x6262, "lights": [], "lighttracks": [], "layered": [], "binary": [], "cloths": [],
            "lightnings": [], "arcs": [], "branches": [], "meshes": [], "collision": [], "extra": [],
            "streaks": [], "segments": [], "vislists": [], "clouds": [], "emitters": [], "keys": []}


def empty_skeleton():
    return {"fileflags": 0, "signature": 0x5151, "vissig": 0x6262, "classflags": 0, "impostor": 0.0,
            "attachkey": 0, "scale": 0.0, "finalpop": 0, "cylinders": [], "attach": [],
            "bones": [((0.0, 0.0, 0.0), 0, ([], [], []))], "vistracks": [], "markers": [],
            "sequences": [{"file": 0, "id": 1, "start": 0, "end": 100000, "first": 0, "last": 0, "loop": 0,
                           "speed": 1.0}],
            "deformers": [], "soundevents": [], "soundrecords": [], "textracks": [], "colortracks": [],
            "scaletracks": [], "floattracks": [], "bytetracks": [], "vectortracks": [], "spawns": [],
            "soundnames": [], "lineage": [], "spawnnames": []}


def box_mesh(material, low, high, stored_format=0x15):
    """A box of 24 vertices (4 a face, outward normals, one coordinate set) and 36
    indices, each face's triangles wound counter-clockwise seen from outside."""
    faces = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (0, 0, 1), (1, 0, 0)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (0, 1, 0), (1, 0, 0))]
    centre = [(l + h) / 2 for l, h in zip(low, high)]
    half = [(h - l) / 2 for l, h in zip(low, high)]
    vertices, indices = [], []
    for n, a, b in faces:
        base = len(vertices)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [centre[k] + half[k] * (n[k] + su * a[k] + sv * b[k]) for k in range(3)]
            vertices.append({"pos": p, "normal": n, "uv": [((su + 1) / 2, (sv + 1) / 2)], "group": 0})
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return {"material": material, "format": stored_format, "indices": [indices, indices, indices],
            "vertices": vertices, "groups": [1], "bones": [0], "seams": []}


def quad_collision(z, size, up):
    """Two triangles over the square at height z, front faces toward a probe that moves
    along +z (down) when up is true."""
    pos = [(-size, -size, z), (size, -size, z), (size, size, z), (-size, size, z)]
    idx = [0, 2, 1, 0, 3, 2] if up else [0, 1, 2, 0, 2, 3]
    return idx, pos


def front_faces_probe(idx, pos):
    """Whether the triangles' normal (p2 - p1) x (p0 - p1) points against +z."""
    p0, p1, p2 = (pos[i] for i in idx[:3])
    a = [p2[k] - p1[k] for k in range(3)]
    b = [p0[k] - p1[k] for k in range(3)]
    return a[0] * b[1] - a[1] * b[0] < 0


def full_geometry():
    g = empty_geometry()
    g["textures"] = ["full_a.tga", "full_b.tga", "full_c.tga"]
    g["materialfiles"] = ["full.amat"]
    g["texarg"] = 1
    g["classflags"] = 0x1000 | 0x8000
    # The directional light has a range, which only a light with a place can use.
    g["lights"] = [(0, (255, 128, 0), 1.5, 10.0, 200.0), (1, (0, 0, 255), 0.5, 5.0, 50.0)]
    g["lighttracks"] = [{"light": 1, "runs": [([0.0, 0.5], [(255, 0, 0), (0, 255, 0)]), ([0.25], [2.0]),
                                              ([], []), ([0.0], [100.0])]}]
    g["layered"] = [
        {"flags": 0x0B, "sort": 3, "colorkey": 0x111, "shader": 0, "layers": [
            {"flags": 0x2 | 0x1000, "texarray": 0, "hash": 0, "op": 1, "path": 0, "arg": 1},
            {"flags": 0x40 | 0x1, "texarray": -1, "hash": 0xABCD, "op": 12, "path": 0x81, "arg": 5}]},
        {"flags": 0x36, "sort": 10, "colorkey": 0, "shader": 1, "layers": [
            {"flags": 0x10, "texarray": -2, "hash": 0, "op": 13, "path": 5, "arg": 0x26}]},
        {"flags": 0, "sort": 0, "colorkey": 0, "shader": 0, "layers": [
            {"flags": 0, "texarray": 0, "hash": 0, "op": 0, "path": 2, "arg": 0}]},
    ]
    g["binary"] = [{"flags": 0x01, "amat": 0, "colorkey": 0x222,
                    "layers": [{"flags": 0x2 | 0x800, "path": 2, "arg": 2}],
                    "constants": [{"flags": 0, "key": 0x333, "name": "glow"}, {"flags": 4, "key": 0x111, "name": "tint"}],
                    "refs": [{"flags": 0, "hash": 0xABCD}, {"flags": 1, "hash": 0}]}]
    square = [(-10.0, -10.0, 0.0, 0.0, 0.0), (10.0, -10.0, 0.0, 1.0, 0.0), (10.0, 10.0, 0.0, 1.0, 1.0),
              (-10.0, 10.0, 0.0, 0.0, 1.0)]
    g["cloths"] = [
        {"groups": [1], "bones": [0], "material": 0, "flags": 0x40 | 0x2, "weight": 0.5, "rigidness": 10, "bend": 0,
         "sets": 1, "locked": 2, "values": [0, 0, 0, 0], "vertices": square, "indices": [0, 1, 2, 0, 2, 3],
         "colliders": [(2, 0, 0.0, 0.0, 5.0, 0.0, 0.0, 1.0, 3.0)], "soft": [0.25, 1.0],
         "edges": [(0, 2, 28.28), (1, 2, 20.0), (0, 3, 20.0), (2, 3, 20.0)], "reduced_edges": [],
         "reduced_vertices": 0, "reduced_indices": [], "transitions": []},
        {"groups": [1], "bones": [0], "material": 2, "flags": 0x1, "weight": 1.0, "rigidness": 4, "bend": 1,
         "sets": 1, "locked": 1, "values": [0], "vertices": square, "indices": [0, 1, 2, 0, 2, 3],
         "colliders": [], "soft": [],
         "edges": [(0, 1, 20.0), (1, 2, 20.0), (0, 2, 28.28), (2, 3, 20.0), (0, 3, 20.0)],
         "reduced_edges": [(0, 1, 20.0), (1, 2, 20.0), (0, 2, 28.28)], "reduced_vertices": 3,
         "reduced_indices": [0, 1, 2], "transitions": [((0.5, 0.0, 0.5), (0, 1, 2))]},
    ]
    g["lightnings"] = [{"words": [0x4, 0, 0.2, 0.4, 10.0, 4, 1.0, 50.0, 2.0, 0.3, 2, 1]}]
    g["arcs"] = [(0, 1, 0.1, 0.0, 5.0, 1), (0, 7, 0.2, 1.0, 2.0, 1)]
    g["branches"] = [(0, 2, 0.0, 3.0)]
    cube = box_mesh(0, (-10, -10, -20), (10, 10, 0))
    cube["indices"] = [cube["indices"][0], cube["indices"][0], cube["indices"][0][:12]]
    cube["seams"] = [(3, 0x10, 0x20)]
    quad = {"material": 3, "format": 0x17, "indices": [[0, 1, 2, 0, 2, 3], [0, 1, 2], [0, 1, 2]],
            "vertices": [{"pos": (0, 0, 0), "group": 0, "normal": (0, 0, -1), "uv": [(0, 0)]},
                         {"pos": (5, 0, 0), "group": 0, "normal": (0, 0, -1), "uv": [(1, 0)]},
                         {"pos": (5, 5, 0), "group": 1, "normal": (0, 0, -1), "uv": [(1, 1)]},
                         {"pos": (0, 5, 0), "group": 1, "normal": (0, 0, -1), "uv": [(0, 1)]}],
            "groups": [1, 2], "bones": [1, 2, 3], "seams": []}
    g["meshes"] = [cube, quad]
    ground = quad_collision(0.0, 100.0, True)
    step = quad_collision(-40.0, 20.0, True)
    assert front_faces_probe(*ground) and front_faces_probe(*step)
    g["collision"] = [ground, step]
    g["extra"] = [(7, [0, 1, 2], [(0, 0, 0), (1, 0, 0), (0, 1, 0)])]
    g["streaks"] = [(0, 2, NONE, 0)]
    seg = [1, 0] + [0] * 15 + [0.5, 0.05, 1.0, 0x111]
    g["segments"] = [seg, [2, 0] + [0] * 15 + [0.25, 0.1, 2.0, 0]]
    g["vislists"] = [[(0, 0), (0, 1)], [(2, 0), (3, 0), (4, 1)]]
    cloud0 = [1, NONE, 2, 0x444, 2.0, 0, 0.1, 0.0, 0.0, -1.0, 0.0, 0.0, 9.8, 1.0, 2.0, 2, 2, 0, 4, 8.0, 3, 2]
    cloud1 = [0, 2, 3, 0, 1.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 0, 0, 0, 0, 0.0, 1, 1]
    g["clouds"] = [cloud0, cloud1]

    def emitter(key, kind):
        return [0, 0, 0, 0, key, kind, 0.05, 0.0, 1.0, 0.0, 0.0, -10.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 2.0]
    g["emitters"] = [emitter(5, 2), emitter(1, 0), emitter(3, 7), emitter(0, 3)]
    g["keys"] = [((0.0, 0.0, -1.0, 0.0), 0.5, 0), ((0.0, 0.0, 1.0, 10.0), 0.0, 5), ((1.0, 0.0, 0.0, 0.0), 0.25, 3)]
    return g


def full_skeleton():
    s = empty_skeleton()
    s["fileflags"] = 0x2
    s["classflags"] = 0x70
    s["attachkey"] = 0x1234
    s["scale"] = 2.0
    s["cylinders"] = [(0, 50.0, 100.0, -10.0), (2, 20.0, 30.0, 5.0)]
    s["attach"] = [(SPHERE_KEY, 1.0, 2.0, 3.0, 0, 0), (0xA, 0.0, 0.0, -50.0, 1, 1), (0xA, 5.0, 0.0, -50.0, 2, 0)]
    s["bones"] = [((0.0, 0.0, 0.0), 0, ([(0, (0.0, 0.0, 0.0))], [], [])),
                  ((0.0, 0.0, -10.0), 1, ([], [(0, (0.0, 0.0, 0.0, 1.0)), (50000, (0.0, 0.0, 0.7071, 0.7071))], [])),
                  ((5.0, 0.0, 0.0), 0, ([], [], [(0, (1.0, 1.0, 1.0))])),
                  ((0.0, 5.0, 0.0), 0, ([], [], []))]
    s["finalpop"] = -1
    s["vistracks"] = [(1, [0, 30000])]
    s["markers"] = [(0, 1), (1000, 2), (2000, 3)]
    s["sequences"] = [{"file": 0, "id": 100, "start": 0, "end": 100000, "first": 0, "last": 2, "loop": 0,
                       "speed": 1.0},
                      {"file": 1, "id": 200, "start": 0, "end": 50000, "first": 2, "last": 3, "loop": 10,
                       "speed": 0.5}]
    s["deformers"] = [(100, 0, [1, 3])]
    s["soundnames"] = ["step.mp3", "hum.mp3"]
    s["soundevents"] = [(0, 10, 0, 0.8, 1, 2, 3), (5, 0, 1, 300.0, 10, 20, 30)]
    s["soundrecords"] = [(0, 5), (1, 5), (1, 9)]
    s["textracks"] = [((0.0, 0.0, 0.0), 0, 0xABCD, [(0, (0.0, 0.0, 0.0)), (100000, (1.0, 0.0, 0.0))],
                       [(0, (1.0, 1.0, 1.0))])]
    s["colortracks"] = [(0x111, [(0, 0xFF00FF00), (50000, 0xFFFF0000)])]
    s["scaletracks"] = [(0x444, [(0, 1.0), (100000, 3.0)])]
    s["floattracks"] = [(0x555, [(0, 0.5)])]
    s["bytetracks"] = [(0x666, [(0, 7), (10, 8)])]
    s["vectortracks"] = [(0x333, [(0, (1.0, 2.0, 3.0, 4.0))])]
    s["spawnnames"] = ["Spark.mdl"]
    s["spawns"] = [(0, 1, 0), (0x7FFFFFFF, 0, 0)]
    s["lineage"] = ["Lineage.mdl"]
    return s


def cube_model():
    g = empty_geometry()
    g["textures"] = ["Cube.tga"]
    # One lit layer: the texture times the light (argument operation 0x2, argument 0x20).
    g["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                     "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": 0}]}]
    g["meshes"] = [box_mesh(0, (-1, -1, -1), (1, 1, 1))]
    s = empty_skeleton()
    s["cylinders"] = [(0, 1.5, 1.0, -1.0)]
    return g, s


def quat(axis, degrees):
    """The unit quaternion (x, y, z, w) of a turn about a unit axis."""
    h = math.radians(degrees) / 2
    return (axis[0] * math.sin(h), axis[1] * math.sin(h), axis[2] * math.sin(h), math.cos(h))


ARM_ATTACH_KEY = 0xA4


def arm_model():
    """Three bones, each carrying a box: a root that moves and turns about z, a child
    that turns about x and grows, and a sibling of the child whose translation steps at
    two keys of the same time and that carries an attachment point. Sequences: 10 the
    whole second, 20 its first half (layered on the child by its deformer set), 30 of
    no length; the file's own impostor is off (flag 0x2 clear)."""
    g = empty_geometry()
    g["textures"] = ["Cube.tga"]
    g["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                     "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": 0}]}]
    boxes = [((-2, -2, -2), (2, 2, 2)), ((-1, -1, -14), (1, 1, -6)), ((-1, 8, -1), (1, 12, 1))]
    g["meshes"] = []
    for bone, (low, high) in enumerate(boxes):
        box = box_mesh(0, low, high)
        box["bones"] = [bone]
        g["meshes"].append(box)
    s = empty_skeleton()
    s["cylinders"] = [(0, 20.0, 0.0, -30.0)]
    identity = (0.0, 0.0, 0.0, 1.0)
    s["bones"] = [
        ((0.0, 0.0, 0.0), 0, ([(0, (0.0, 0.0, 0.0)), (100000, (10.0, 0.0, 0.0))],
                              [(0, identity), (100000, quat((0, 0, 1), 90))], [])),
        ((0.0, 0.0, -10.0), 0, ([], [(0, identity), (50000, quat((1, 0, 0), 60)), (100000, identity)],
                                [(0, (1.0, 1.0, 1.0)), (100000, (2.0, 2.0, 2.0))])),
        ((0.0, 10.0, 0.0), 1 | 1 << 8, ([(0, (0.0, 0.0, 0.0)), (50000, (0.0, 5.0, 0.0)), (50000, (0.0, 5.0, 5.0)),
                                         (100000, (0.0, 0.0, 0.0))], [], [])),
    ]
    s["finalpop"] = 2
    s["attach"] = [(ARM_ATTACH_KEY, 0.0, 0.0, -5.0, 2, 0)]
    s["sequences"] = [{"file": 0, "id": 10, "start": 0, "end": 100000, "first": 0, "last": 0, "loop": 0, "speed": 1.0},
                      {"file": 0, "id": 20, "start": 0, "end": 50000, "first": 0, "last": 0, "loop": 0, "speed": 2.0},
                      {"file": 0, "id": 30, "start": 100000, "end": 100000, "first": 0, "last": 0, "loop": 0,
                       "speed": 1.0}]
    s["deformers"] = [(20, 0, [2])]
    return g, s


def bench_model(bones=40):
    """A skeleton of forty bones in chains of five, every bone keyed in translation,
    rotation and scale, four boxes on its bones, an attachment point on its last bone
    for a linked arm and a visibility track: what the animation benchmark poses."""
    g, s = arm_model()
    g["meshes"] = []
    for bone in (0, 13, 26, bones - 1):
        box = box_mesh(0, (-1, -1, -1), (1, 1, 1))
        box["bones"] = [bone]
        g["meshes"].append(box)
    g["vislists"] = [[(0, 1)]]
    s["bones"] = []
    for b in range(bones):
        step = 4 if b and b % 5 == 0 else 0
        flags = step | ((1 << 8) if b == bones - 1 else 0)
        trans = [(0, (0.0, 0.0, 0.0)), (50000, (0.0, 0.0, -1.0)), (100000, (0.0, 0.0, 0.0))]
        rot = [(0, (0.0, 0.0, 0.0, 1.0)), (30000, quat((1, 0, 0), 20)), (60000, quat((0, 1, 0), 20)),
               (100000, (0.0, 0.0, 0.0, 1.0))]
        scl = [(0, (1.0, 1.0, 1.0)), (100000, (1.0, 1.0, 1.0))]
        s["bones"].append(((0.0, 0.0, -2.0 * (b % 5)), flags, (trans, rot, scl)))
    s["finalpop"] = 5
    s["attach"] = [(ARM_ATTACH_KEY, 0.0, 0.0, -1.0, bones - 1, 0)]
    s["vistracks"] = [(0, [20000, 40000], 31)]
    s["deformers"] = []
    return g, s


AGENT_BOX_ATTACH = 0x884E
AGENT_BOX_VARIANTS = 0x50


def agent_box_model():
    """What an agent view stands for: the box of a body 60 wide and 120 high standing on
    its origin (z grows downward), bounding cylinders of its three layers, an attachment
    point at its middle and two at its top (posed with the box), and thirteen sequences: ids 1 to 10, then
    three variants of id 0x50 (indexes 10 to 12), the first 1.5 s long with events 1 and
    2 at 0.2 s and 0.5 s."""
    g, s = cube_model()
    g["meshes"] = [box_mesh(0, (-30, -30, -120), (30, 30, 0))]
    s["cylinders"] = [(0, 10.0, 40.0, 0.0), (1, 30.0, 120.0, 0.0), (2, 45.0, 150.0, -5.0)]
    s["attach"] = [(AGENT_BOX_ATTACH, 0.0, 0.0, -60.0, 0, 0), (0xA, 0.0, 0.0, -120.0, 0, 0),
                   (0xA, 5.0, 0.0, -120.0, 0, 0)]
    # Its one bone carries the three points (their count in bits 8 and up): posed, they
    # follow the box.
    s["bones"] = [((0.0, 0.0, 0.0), 3 << 8, ([], [], []))]
    s["markers"] = [(20000, 1), (50000, 2)]
    s["sequences"] = [{"file": 0, "id": i, "start": 0, "end": 100000, "first": 0, "last": 0, "loop": 0,
                       "speed": 1.0} for i in range(1, 11)]
    s["sequences"].append({"file": 0, "id": AGENT_BOX_VARIANTS, "start": 0, "end": 150000, "first": 0, "last": 2,
                           "loop": 0, "speed": 1.0})
    for end in (200000, 250000):
        s["sequences"].append({"file": 0, "id": AGENT_BOX_VARIANTS, "start": 0, "end": end, "first": 0, "last": 0,
                               "loop": 0, "speed": 1.0})
    return g, s


def stance_id(base, letter):
    """A character animation's sequence id: its base number and a weapon stance letter."""
    c = ord(letter)
    offset = (c - ord("a")) - (c > ord("j")) - (c > ord("u")) - 4 * (c == ord("v")) - (c == ord("z")) \
        - (c > ord("y"))
    return (base * 23 + offset - 0x20000000) & 0xFFFFFFFF


# The animation bank's test model: (base, stance letter, seconds, [(seconds, event)]) per
# sequence, written sorted by id. Base numbers are those of the character animation rows
# (idle 2, walk 17, wind-up 35, attack 41, the alternate swing 44, hit 53, fall 56,
# lying 57, get up 58, pick up 33, idle 0 three times); the idle id stands as it is.
ANIM_IDLE_ID = 0x3036F616
ANIM_SEQUENCES = [
    (0x33E46F23, "u", 2.0, []),
    (0x365BE353, "u", 1.0, [(0.25, 2), (0.75, 6)]),
    (0x3712868A, "u", 1.0, []),
    (0x337C96C1, "u", 1.0, [(0.6, 1), (0.8, 21)]),
    (0x337C96C1, "s", 1.0, [(0.3, 1)]),
    (0x34D2901F, "u", 1.0, []),
    (0x338019B5, "u", 0.5, []),
    (0x3001EFF5, "u", 1.0, []),
    (0x33E47BF0, "u", 1.0, []),
    (0x33D7112B, "u", 1.5, []),
    (0x35B1C59C, "u", 6.0, []),
    (0x33E48DF5, "u", 1.0, []),
    (0x33E48DF5, "u", 1.1, []),
    (0x33E48DF5, "u", 1.2, []),
]
ANIM_MANY_SEQUENCES = 65537


def anim_bank_model():
    g, s = agent_box_model()
    s["attach"] = s["attach"][:1]
    s["bones"] = [((0.0, 0.0, 0.0), 1 << 8, ([], [], []))]
    items = [(stance_id(b, l), t, ev) for b, l, t, ev in ANIM_SEQUENCES] + [(ANIM_IDLE_ID, 1.0, [])]
    items.sort(key=lambda item: item[0])
    s["markers"], s["sequences"] = [], []
    for ident, seconds, events in items:
        first = len(s["markers"])
        s["markers"] += [(round(t * 100000), e) for t, e in events]
        s["sequences"].append({"file": 0, "id": ident, "start": 0, "end": round(seconds * 100000), "first": first,
                               "last": len(s["markers"]), "loop": 0, "speed": 1.0})
    return g, s


# Every base number of the character animation rows (the given-sequence rows have none).
ANIM_ROW_BASES = [
    0x33E48DF5, 0x33E48D3C, 0x33E46F23, 0x3712868A, 0x372F7BDC, 0x370D234D, 0x33E46E31, 0x37128598, 0x31B7057B,
    0x372F7CCE, 0x300025FB, 0x370D243F, 0x3001CE8E, 0x30022D0D, 0x33BBD495, 0x365BE353, 0x337428C9, 0x3712C1C2,
    0x372C6088, 0x365BD0E4, 0x37136D6F, 0x372D0C35, 0x365BEA51, 0x304ED229, 0x304FEF53, 0x371386DC, 0x372D25A2,
    0x35A3BF31, 0x365BF223, 0x36FF1A97, 0x304FEF10, 0x35B1C59C, 0x33D7112B, 0x30321B82, 0x3158BD67, 0x36557AF2,
    0x3719E6E0, 0x305EA15B, 0x337C96C1, 0x3001DCFE, 0x3011E7B1, 0x34D2901F, 0x34249693, 0x35621277, 0x30398267,
    0x3160244C, 0x305009BE, 0x3176ABA3, 0x37306E37, 0x338019B5, 0x36738A6D, 0x3001EFF5, 0x33E47BF0, 0x30213BC4,
]


def anim_bench_model():
    """The banks' benchmark: each row's base in half the stances (every other letter, so
    that resolutions walk the stance orders), two variants of each."""
    g, s = agent_box_model()
    s["markers"] = []
    ids = sorted(stance_id(b, l) for b in ANIM_ROW_BASES for l in "uwbpcy" for _ in range(2))
    s["sequences"] = [{"file": 0, "id": i, "start": 0, "end": 100000, "first": 0, "last": 0, "loop": 0, "speed": 1.0}
                      for i in ids]
    return g, s


def many_sequences_model():
    """Past what a 16-bit bank index holds: ids 1.. in order, each 0.1 s long."""
    g, s = agent_box_model()
    s["markers"] = []
    s["sequences"] = [{"file": 0, "id": i, "start": 0, "end": 10000, "first": 0, "last": 0, "loop": 0, "speed": 1.0}
                      for i in range(1, ANIM_MANY_SEQUENCES + 1)]
    return g, s


GHOST_SEQUENCE = 1
GHOST_SECONDS = 2.0
GHOST_PARTICLE_LIFE = 0.5


def ghost_model():
    """An effect model that follows an agent box's middle (its skeleton's attach key is
    AGENT_BOX_ATTACH): a flat marker of 40 x 40 on the ground, one sequence of
    GHOST_SECONDS, and one cloud whose emitter sends a particle every 0.05 s that lives
    GHOST_PARTICLE_LIFE."""
    g, s = cube_model()
    g["layered"].append({"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                         "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": 0}]})
    g["meshes"] = [box_mesh(0, (-20, -20, -1), (20, 20, 0))]
    life = GHOST_PARTICLE_LIFE
    g["clouds"] = [[0, NONE, 1, 0, 1.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, life, life, 0, 0, 0, 0, 0.0, 1, 0]]
    g["emitters"] = [[0, 0, 0, 0, 1, 0, 0.05, 0.0, 5.0, 0.0, 0.0, -20.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0]]
    s["attachkey"] = AGENT_BOX_ATTACH
    s["cylinders"] = [(0, 20.0, 1.0, 0.0)]
    s["sequences"][0]["id"] = GHOST_SEQUENCE
    s["sequences"][0]["end"] = int(GHOST_SECONDS * 100000)
    return g, s


# The agent views' gadgets, missile, weapon and item spawn. A gadget: the box with its idle, open
# and launch sequences (event 1 of the open one: the moment its drops appear; of the
# launch one: the moment the projectile leaves); a second gadget whose open sequence has
# no event 1. A missile with its flight sequence and an impact sound. A weapon: the box
# with the two streak points at its top. An item's spawn effect: the box with sequence 0
# and the point that carries the item.
GADGET_IDLE = 0x36F05E31
GADGET_OPEN = 0x35E6AE29
GADGET_LAUNCH = 0x6EBF21C4
GADGET_OPEN_EVENT = 0.3
GADGET_LAUNCH_EVENT = 0.4
MISSILE_FLIGHT = 0xF60D3909
MISSILE_IMPACT_KEY = 0x300F0AA8
STREAK_KEY = 0x5D820664
ITEM_SPAWN_CARRY = 0x8EBF
ITEM_SPAWN_SECONDS = 1.0
STREAK_POINTS = ((0.0, 0.0, -100.0), (0.0, 0.0, -120.0))


def sequenced_box(items):
    """The agent box with sequences (id, seconds, [(seconds, event)]), written by id."""
    g, s = agent_box_model()
    s["markers"], s["sequences"] = [], []
    for ident, seconds, events in sorted(items, key=lambda item: item[0]):
        first = len(s["markers"])
        s["markers"] += [(round(t * 100000), e) for t, e in events]
        s["sequences"].append({"file": 0, "id": ident, "start": 0, "end": round(seconds * 100000), "first": first,
                               "last": len(s["markers"]), "loop": 0, "speed": 1.0})
    return g, s


def gadget_model(open_events):
    return sequenced_box([(GADGET_IDLE, 1.0, []), (GADGET_OPEN, 1.0, open_events),
                          (GADGET_LAUNCH, 0.8, [(GADGET_LAUNCH_EVENT, 1)])])


def missile_model():
    g, s = sequenced_box([(MISSILE_FLIGHT, 1.0, [])])
    s["soundnames"] = ["impact.mp3"]
    s["soundrecords"] = [(0, MISSILE_IMPACT_KEY)]
    return g, s


def item_spawn_model():
    """An item's spawn effect: sequence id 0, ITEM_SPAWN_SECONDS long, and the point that
    carries the item meanwhile."""
    g, s = sequenced_box([(0, ITEM_SPAWN_SECONDS, [])])
    s["attach"] = [(ITEM_SPAWN_CARRY, 0.0, 0.0, -60.0, 0, 0)]
    s["bones"] = [((0.0, 0.0, 0.0), 1 << 8, ([], [], []))]
    return g, s


def weapon_model():
    g, s = sequenced_box([(1, 1.0, [])])
    s["attach"] = [(STREAK_KEY, x, y, z, 0, 0) for x, y, z in STREAK_POINTS]
    s["bones"] = [((0.0, 0.0, 0.0), len(STREAK_POINTS) << 8, ([], [], []))]
    return g, s


def tga(width, height, argb):
    """An uncompressed 32-bit true-colour image, bottom row first."""
    header = u8(0) + u8(0) + u8(2) + bytes(5) + u16(0) + u16(0) + u16(width) + u16(height) + u8(32) + u8(8)
    pixel = struct.pack("<I", argb)
    return header + pixel * (width * height)


def small_model(coarse_indices):
    """A mesh whose coarsest level has the given index count, and a skeleton that wants
    an impostor."""
    g, s = cube_model()
    mesh = g["meshes"][0]
    fine = (mesh["indices"][0] * 9)[:300]
    coarse = fine[:coarse_indices]
    mesh["indices"] = [fine, fine, coarse]
    s["fileflags"] = 0x4
    s["cylinders"] = [(0, 1.5, 10.0, -10.0)]
    return g, s


# ---------------------------------------------------------------------------
# Breaking
# ---------------------------------------------------------------------------
def cut_chunk(kind, g, s, section):
    """The model file with the chunk of the given kind cut in the middle of a section:
    everything before it reads, the section itself does not fit."""
    data, sections = geometry_chunk(g) if kind == "geometry" else skeleton_chunk(s)
    for name, start, end in sections:
        if name == section:
            cut = data[:start + max(1, (end - start) // 2)]
            break
    else:
        raise KeyError(section)
    chunks = [(CHUNK_TEXTURES, name_list(g["textures"])), (CHUNK_MATERIALS, name_list(g["materialfiles"])),
              (CHUNK_SOUNDS, name_list(s["soundnames"])), (CHUNK_LINEAGE, name_list(s["lineage"])),
              (CHUNK_SPAWNS, name_list(s["spawnnames"]))]
    chunks.append((CHUNK_GEOMETRY, cut if kind == "geometry" else geometry_chunk(g)[0]))
    chunks.append((CHUNK_SKELETON, cut if kind == "skeleton" else skeleton_chunk(s)[0]))
    return container(TYPE_MODEL, chunks)


def invalid_variants():
    """Geometries and skeletons holding a value the build could not use: (name, geometry
    code, skeleton code, mutation of the geometry, mutation of the skeleton)."""
    def layer(i, key, value):
        def change(g, s):
            layers = [x for m in g["layered"] for x in m["layers"]]
            layers[i][key] = value
        return change

    def g_set(fn):
        return lambda g, s: fn(g)

    def s_set(fn):
        return lambda g, s: fn(s)

    def setitem(target, key, value):
        target[key] = value

    return [
        ("ShaderEight", 11, 0, g_set(lambda g: setitem(g["layered"][0], "shader", 8))),
        ("TexArrayFour", 11, 0, layer(0, "texarray", -4)),
        ("HashedGenerated", 11, 0, layer(2, "hash", 5)),
        ("TexturePath", 11, 0, layer(0, "path", 3)),
        ("LayeredCount", 11, 0, g_set(lambda g: setitem(g, "layeredcount", 255))),
        ("LayerCount", 11, 0, g_set(lambda g: setitem(g, "layercount", 128))),
        ("ArgumentFlag", 11, 0, g_set(lambda g: setitem(g, "texarg", 8))),
        ("ConstantCount", 11, 0, g_set(lambda g: setitem(g["binary"][0], "constnumber", 1))),
        ("MaterialFile", 11, 0, g_set(lambda g: setitem(g["binary"][0], "amat", 1))),
        ("MeshMaterial", 14, 0, g_set(lambda g: setitem(g["meshes"][0], "material", 4))),
        ("MeshIndex", 14, 0, g_set(lambda g: setitem(g["meshes"][1], "indices", [[0, 1, 2, 0, 2, 3], [0, 1, 4], [0, 1, 4]]))),
        ("MeshGroups", 14, 0, g_set(lambda g: setitem(g["meshes"][1], "groups", [1, 5]))),
        ("TooManyMeshes", 14, 0, g_set(lambda g: setitem(g, "meshcount", 255))),
        ("CloudScale", 15, 0, g_set(lambda g: g["clouds"][1].__setitem__(4, -1.0))),
        ("CloudFlipbook", 15, 0, g_set(lambda g: g["clouds"][1].__setitem__(17, 3))),
        ("CloudEmitters", 15, 0, g_set(lambda g: g["clouds"][1].__setitem__(20, 2))),
        ("CloudMaterial", 15, 0, g_set(lambda g: g["clouds"][1].__setitem__(2, 4))),
        ("VisEntry", 28, 0, g_set(lambda g: g["vislists"][0].append((4, 2)))),
        ("SoftLocks", 16, 0, g_set(lambda g: g["cloths"][0].__setitem__("soft", [0.5]))),
        ("ClothStiff", 16, 0, g_set(lambda g: g["cloths"][1].__setitem__("rigidness", 32))),
        ("ClothLimp", 16, 0, g_set(lambda g: g["cloths"][0].__setitem__("rigidness", 0))),
        ("VisLight", 28, 0, g_set(lambda g: g["vislists"][0].append((1, 2)))),
        ("LightNumber", 20, 0, g_set(lambda g: g["lighttracks"][0].__setitem__("light", 3))),
        ("LightZero", 20, 0, g_set(lambda g: g["lighttracks"][0].__setitem__("light", 0))),
        ("VisType", 28, 0, g_set(lambda g: g["vislists"][0].append((6, 0)))),
        ("LonelyStreaks", 29, 0, g_set(lambda g: setitem(g, "segments", []))),
        ("StreakOwner", 29, 0, g_set(lambda g: g["segments"][1].__setitem__(1, 1))),
        ("NoArcs", 27, 0, g_set(lambda g: g["lightnings"][0]["words"].__setitem__(10, 0))),
        ("NoLightnings", 27, 0, g_set(lambda g: setitem(g, "lightningcount", 0))),
        ("Trailing", 4, 0, g_set(lambda g: setitem(g, "trailing", b"\0"))),
        ("SkeletonTrailing", 0, 0, s_set(lambda s: setitem(s, "trailing", b"\0"))),
        ("NoSequences", 0, 8, s_set(lambda s: setitem(s, "sequences", []))),
        ("NoBones", 0, 12, s_set(lambda s: s.update(bones=[], attach=[], deformers=[]))),
        ("AttachBone", 0, 9, s_set(lambda s: s["attach"].append((0xC, 0.0, 0.0, 0.0, 4, 0)))),
        ("SequenceFile", 0, 8, s_set(lambda s: s["sequences"][1].__setitem__("file", 2))),
        ("SoundOrder", 0, 25, s_set(lambda s: s["soundrecords"].reverse())),
        ("SoundName", 0, 25, s_set(lambda s: setitem(s, "soundevents", [(0, 10, 2, 0.8, 1, 2, 3)]))),
        ("DeformerBone", 0, 33, s_set(lambda s: setitem(s, "deformers", [(100, 0, [5])]))),
        ("SpawnName", 0, 34, s_set(lambda s: setitem(s, "spawns", [(0, 0, 1)]))),
    ]


# ---------------------------------------------------------------------------
# Collision streams
# ---------------------------------------------------------------------------
def collision_stream(records, cylinders, volumes, geometry_flags=0x1000, skeleton_flags=0x70, raw_volumes=b"",
                     volume_count=None):
    chunks = [(CHUNK_COL_FLAGS, u32(1) + u32(geometry_flags) + u32(skeleton_flags)),
              (CHUNK_COL_RECORDS, u32(2) + u32(len(records)) + b"".join(records)),
              (CHUNK_COL_EXTENTS, u32(1) + u32(len(cylinders)) + b"".join(u32(l) + f32(r) + f32(t) + f32(b)
                                                                          for l, r, t, b in cylinders)),
              (CHUNK_COL_PLANES, u32(1) + u32(len(volumes) if volume_count is None else volume_count) + b"".join(
                  u32(kind) + u32(len(planes)) + b"".join(f32(x) for p in planes for x in p)
                  for kind, planes in volumes) + raw_volumes)]
    return container(TYPE_MODEL, chunks)


# ---------------------------------------------------------------------------
# Writing
# ---------------------------------------------------------------------------
class Output:
    def __init__(self, folder):
        self.folder = folder
        self.lines = []

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)

    def fact(self, name, key, *values):
        self.lines.append("%s\t%s\t%s" % (name, key, " ".join(str(v) for v in values)))

    def close(self):
        with open(os.path.join(self.folder, "manifest.txt"), "w", encoding="ascii") as f:
            f.write("\n".join(self.lines) + "\n")


def describe(out, name, g, s):
    """The facts of a file that reads."""
    out.fact(name, "geometry", 0)
    out.fact(name, "skeleton", 0)
    layers = [x for m in g["layered"] for x in m["layers"]]
    clouds_present = bool(g["clouds"])
    out.fact(name, "counts", "lights=%d" % len(g["lights"]), "lighttracks=%d" % len(g["lighttracks"]),
             "layered=%d" % len(g["layered"]), "layers=%d" % len(layers), "binary=%d" % len(g["binary"]),
             "cloths=%d" % len(g["cloths"]), "lightnings=%d" % len(g["lightnings"]), "meshes=%d" % len(g["meshes"]),
             "collision=%d" % len(g["collision"]), "extra=%d" % len(g["extra"]), "streaks=%d" % len(g["streaks"]),
             "segments=%d" % len(g["segments"]), "vislists=%d" % len(g["vislists"]),
             "clouds=%d" % len(g["clouds"]), "emitters=%d" % (len(g["emitters"]) if clouds_present else 0),
             "bones=%d" % len(s["bones"]), "sequences=%d" % len(s["sequences"]), "attach=%d" % len(s["attach"]),
             "markers=%d" % len(s["markers"]), "textracks=%d" % len(s["textracks"]),
             "colortracks=%d" % len(s["colortracks"]), "soundevents=%d" % len(s["soundevents"]),
             "spawns=%d" % len(s["spawns"]))
    # Bone need and geometry flags from the parts' bone references and the layers.
    need, flags = 0, 0
    bones = [b for m in g["meshes"] for b in m["bones"]] + [c[1] for c in g["clouds"]] + [x[2] for x in g["streaks"]]
    for bone in bones:
        if bone == NONE:
            flags |= 0x1
            need = max(need, 1)
        else:
            need = max(need, bone + 1)
    if g["clouds"] or g["cloths"] or g["lightnings"]:
        flags |= 0x2
    if g["classflags"] & 0x8000 or any(r["hash"] == 0 for m in g["binary"] for r in m["refs"]):
        flags |= 0x4
    if g["classflags"] & 0x10000 or any(x["texarray"] < 0 and not tex_flags(x["flags"]) & 0x800 for x in layers):
        flags |= 0x8
    if g["classflags"] & 0x1000:
        flags |= 0x20
    out.fact(name, "boneneed", need)
    out.fact(name, "geomflags", "0x%x" % flags)
    for i, x in enumerate(layers):
        arg = tex_arg(x["arg"], x["path"]) if g["texarg"] else 6
        out.fact(name, "layer", i, "0x%x" % tex_flags(x["flags"]), x["texarray"], "0x%x" % x["hash"], tex_op(x["op"]),
                 "0x%x" % x["path"], "0x%x" % arg)
    mats = []
    for m in g["layered"]:
        first, second = mtl_flags(m["flags"])
        if any(tex_flags(x["flags"]) & 0x60 for x in m["layers"]):
            second |= 0x1
        mats.append([first, second, sort_order(m["sort"] & 0x7F)])
    for m in g["binary"]:
        first, second = mtl_flags(m["flags"])
        mats.append([first, second | 0x1, 0])
    for c in g["clouds"]:
        mats[c[2]][1] |= 0x8
        if c[2] < len(g["layered"]) and mats[c[2]][2] in (0, 11):
            mats[c[2]][2] = 15
    for i, (first, second, order) in enumerate(mats):
        out.fact(name, "material", i, "0x%x" % first, "0x%x" % second, order)
    if g["clouds"]:
        owner = []
        for c, cloud in enumerate(g["clouds"]):
            owner += [c] * cloud[20]
        order = sorted(range(len(g["emitters"])), key=lambda e: g["emitters"][e][4] & 0xFF)
        seen = {}
        clouds_of, index_of = [], []
        for e in order:
            clouds_of.append(owner[e])
            index_of.append(seen.get(owner[e], 0))
            seen[owner[e]] = index_of[-1] + 1
        out.fact(name, "emitters", *(order + clouds_of + index_of))
    # Skeleton: flags, cylinders by layer, impostor distance, sequences.
    sflags = 0
    if s["fileflags"] & 0x6:
        sflags |= 0x1
    still = (len(s["sequences"]) == 1 and not s["vistracks"] and len(s["bones"]) == 1
             and not any(s["bones"][0][2]) and s["finalpop"] >= 0 and not s["colortracks"] and not s["textracks"])
    if not still:
        sflags |= 0x2
    if s["fileflags"] & 0x1:
        sflags |= 0x4
    cyl = {}
    entries = s["cylinders"]
    nxt = 0
    for layer in range(3):
        if nxt < len(entries) and entries[nxt][0] == layer:
            cyl[layer] = entries[nxt][1:]
            nxt += 1
        elif entries:
            cyl[layer] = entries[0][1:]
        else:
            cyl[layer] = (36.0, 72.0, 0.0)
        out.fact(name, "cylinder", layer, *("%g" % v for v in cyl[layer]))
    distance = s["impostor"] if s["impostor"] > 0 else default_impostor_distance(cyl[0][0], cyl[0][1])
    parts = len(g["meshes"]) + len(g["clouds"]) + len(g["cloths"]) + len(g["lightnings"]) + len(g["streaks"])
    kept = 0
    if sflags & 0x1 and g["meshes"]:
        coarse = sum(len(m["indices"][2]) for m in g["meshes"])
        small = coarse < 300 and parts < 2
        flat = abs(cyl[0][1] - cyl[0][2]) < 2
        kept = 0 if small or flat else 1
        if not kept:
            sflags &= ~0x1
    out.fact(name, "skelflags", "0x%x" % sflags)
    out.fact(name, "impostor", "%.6g" % distance, kept)
    for i, q in enumerate(s["sequences"]):
        out.fact(name, "sequence", i, q["id"], q["file"], q["start"], q["end"], q["last"] - q["first"])
    out.fact(name, "attach", *("0x%x" % a[0] for a in s["attach"]))
    out.fact(name, "names", CHUNK_TEXTURES, len(g["textures"]))
    out.fact(name, "names", CHUNK_SOUNDS, len(s["soundnames"]))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    out = Output(folder)

    g, s = full_geometry(), full_skeleton()
    out.write("Full.mdl", model_file(g, s))
    describe(out, "Full.mdl", g, s)
    # The complete geometry with a skeleton of its own alone, as a map's props come.
    ps = full_skeleton()
    ps["lineage"] = []
    ps["sequences"][1]["file"] = 0
    out.write("Prop.mdl", model_file(g, ps))
    describe(out, "Prop.mdl", g, ps)
    # The same without the skeleton's scale and texture tracks that a cloud and a layer
    # name: it reads, and the build goes on without them.
    ts = full_skeleton()
    ts["lineage"] = []
    ts["sequences"][1]["file"] = 0
    ts["scaletracks"] = []
    ts["textracks"] = []
    out.write("TracksMissing.mdl", model_file(g, ts))
    out.fact("TracksMissing.mdl", "geometry", 0)
    out.fact("TracksMissing.mdl", "skeleton", 0)
    # The complete model with its streak placed in the space of a bone with a scale key;
    # then that bone stretched or squashed along one axis (a key not the same on all three).
    for name, scale in (("BoneStreak.mdl", (1.0, 1.0, 1.0)), ("Stretched.mdl", (1.0, 1.0, 2.0)),
                        ("Squashed.mdl", (0.5, 1.0, 1.0))):
        sg, ss = full_geometry(), full_skeleton()
        sg["streaks"] = [(0, 2, 2, 0)]
        offset, flags, (trans, rot, _) = ss["bones"][2]
        ss["bones"][2] = (offset, flags, (trans, rot, [(0, scale)]))
        out.write(name, model_file(sg, ss))
        describe(out, name, sg, ss)
    lineage = empty_skeleton()
    lineage["sequences"] = [{"file": 0, "id": 300, "start": 0, "end": 20000, "first": 0, "last": 0, "loop": 0,
                             "speed": 1.0}]
    out.write("Lineage.mdl", model_file(None, lineage, TYPE_ANIMATION))
    out.fact("Lineage.mdl", "skeleton", 0)

    cg, cs = cube_model()
    out.write("Cube.mdl", model_file(cg, cs))
    describe(out, "Cube.mdl", cg, cs)
    out.write("Cube.tga", tga(4, 4, 0xFFD0A040))
    # The box bound to no bone: its group takes the slot after the bones.
    ug, us = cube_model()
    ug["meshes"][0]["bones"] = [NONE]
    out.write("UnboundMesh.mdl", model_file(ug, us))
    describe(out, "UnboundMesh.mdl", ug, us)

    for count in (299, 300):
        sg, ss = small_model(count)
        name = "Small%d.mdl" % count
        out.write(name, model_file(sg, ss))
        describe(out, name, sg, ss)
    fg, fs = small_model(300)
    fs["cylinders"] = [(0, 5.0, 1.0, 0.0)]
    out.write("Flat.mdl", model_file(fg, fs))
    describe(out, "Flat.mdl", fg, fs)

    # Stored cloths, as a downloaded file carries them before expansion: a sheet with a
    # reduced level to come, and a quad whose vertices are all locked.
    hg, hs = cube_model()
    hg["cloths"] = [stored_grid_cloth(6, 6, 1, 0, weights=[(8, 255), (20, 51)]),
                    dict(stored_grid_cloth(2, 2, 2, 0, bend=0), flags=0x40, values=[0, 0, 0, 0])]
    chunk, sections = geometry_chunk(hg)
    out.write("ClothHost.mdl", model_file(hg, hs))
    start, end = [(a, b) for name, a, b in sections if name == "cloths"][0]
    out.fact("ClothHost.mdl", "clothsection", start, end, len(hg["cloths"]))

    ag, ast = arm_model()
    out.write("Arm.mdl", model_file(ag, ast))
    describe(out, "Arm.mdl", ag, ast)
    # A box whose texture slides along u once a second on the model clock, whatever
    # its sequence does.
    tg_, ts_ = cube_model()
    ts_["textracks"] = [((0.0, 0.0, 0.0), 0x08000000, 0, [(0, (0.0, 0.0, 0.0)), (100000, (1.0, 0.0, 0.0))], [])]
    out.write("Sliding.mdl", model_file(tg_, ts_))
    # The arm's skeleton under one box on its root: two bones that no part uses.
    bg_, bs_ = arm_model()
    bg_["meshes"] = bg_["meshes"][:1]
    out.write("BareBones.mdl", model_file(bg_, bs_))
    # Effects that fire while a sequence plays: a sound at 0.5 s, a spawned child at
    # 0.5 s (one at 0.9 s skipped) and one at creation, and a visibility track (switched
    # by bit 31, which no track owns) that shows the sibling's box from 0.3 s to 0.5 s.
    eg_, es_ = arm_model()
    es_["soundnames"] = ["tick.mp3"]
    es_["soundevents"] = [(0, 50000, 0, 100.0, 0, 0, 0)]
    es_["spawnnames"] = ["Spawned.mdl"]
    es_["spawns"] = [(0, 0, 0), (50000, 0, 0), (90000, 1, 0), (0x7FFFFFFF, 0, 0)]
    es_["vistracks"] = [(0, [10000, 30000, 50000], 31)]
    eg_["vislists"] = [[(0, 2)]]
    out.write("ArmEffects.mdl", model_file(eg_, es_))
    describe(out, "ArmEffects.mdl", eg_, es_)
    for name, (mg, ms) in (("Gadget.mdl", gadget_model([(GADGET_OPEN_EVENT, 1)])),
                           ("GadgetNoEvent.mdl", gadget_model([])), ("Missile.mdl", missile_model()),
                           ("Weapon.mdl", weapon_model()), ("ItemSpawn.mdl", item_spawn_model())):
        out.write(name, model_file(mg, ms))
    bg, bs = bench_model()
    out.write("Bench40.mdl", model_file(bg, bs))
    describe(out, "Bench40.mdl", bg, bs)
    sg, ss = cube_model()
    ss["attachkey"] = ARM_ATTACH_KEY
    ss["sequences"][0]["end"] = 20000
    out.write("Spawned.mdl", model_file(sg, ss))
    describe(out, "Spawned.mdl", sg, ss)
    ag_, as_ = agent_box_model()
    out.write("AgentBox.mdl", model_file(ag_, as_))
    describe(out, "AgentBox.mdl", ag_, as_)
    bg_, bs_ = anim_bank_model()
    out.write("AnimBank.mdl", model_file(bg_, bs_))
    ng_, ns_ = anim_bench_model()
    out.write("AnimBench.mdl", model_file(ng_, ns_))
    mg_, ms_ = many_sequences_model()
    out.write("ManySequences.mdl", model_file(mg_, ms_))
    gg_, gs_ = ghost_model()
    out.write("Ghost.mdl", model_file(gg_, gs_))
    describe(out, "Ghost.mdl", gg_, gs_)
    # The agent sounds' box: a file for the light pain event (key 0x9D240AA8), one for a
    # foot step (ground row 1, walker 1, foot 0) and two for a hit on material bit 0x1.
    vg_, vs_ = agent_box_model()
    vs_["soundnames"] = ["pain.mp3", "step.mp3", "hitA.mp3", "hitB.mp3"]
    vs_["soundrecords"] = sorted([(0, 0x9D240AA8), (1, 0xD5197425), (2, 0x301369CE), (3, 0x301369CE)],
                                 key=lambda record: record[1])
    out.write("AgentSounds.mdl", model_file(vg_, vs_))

    # Files that read but give no drawable model.
    eg, es = empty_geometry(), empty_skeleton()
    out.write("Empty.mdl", model_file(eg, es))
    out.fact("Empty.mdl", "geometry", 0)
    out.fact("Empty.mdl", "skeleton", 0)
    out.write("NotAModel.mdl", container(3, [(CHUNK_GEOMETRY, geometry_chunk(cg)[0])]))

    # Lineages that cannot be followed.
    for name, names in (("SelfLineage.mdl", ["SelfLineage.mdl"]), ("CycleA.mdl", ["CycleB.mdl"]),
                        ("CycleB.mdl", ["CycleA.mdl"]), ("BadLineage.mdl", ["NoSequences.mdl"]),
                        ("AbsLineage.mdl", ["C:\\absolute\\Lineage.mdl"])):
        ls = empty_skeleton()
        ls["lineage"] = names
        out.write(name, model_file(cg, ls))
    # A composite body: a composited skeleton with attachment points, and part files.
    body = empty_skeleton()
    body["fileflags"] = 0x1
    body["bones"] = [((0.0, 0.0, 0.0), 0, ([], [], []))] * 3
    body["attach"] = [(0xA, 0.0, 0.0, -10.0, 1, 0), (0xB, 0.0, 0.0, -20.0, 2, 0)]
    out.write("Body.mdl", model_file(None, body, TYPE_ANIMATION))
    for part in ("Part1.mdl", "Part2.mdl"):
        out.write(part, model_file(cg, None))
    # A rig for welded parts: bones 0 (root), 1 under 0, 2 under 1, 3 under 0 (used by
    # nothing) and 4 under 0 (carries an attachment point only). Bone flags in parent
    # form: the parent's number + 1 in the low byte.
    rig = empty_skeleton()
    rig["fileflags"] = 0x1
    rig["bones"] = [((0.0, 0.0, 0.0), 0, ([], [], [])), ((0.0, 0.0, -10.0), 1, ([], [], [])),
                    ((0.0, 0.0, -20.0), 2, ([], [], [])), ((5.0, 0.0, 0.0), 1, ([], [], [])),
                    ((0.0, 5.0, 0.0), 0x40000001, ([], [], []))]
    rig["attach"] = [(0xC, 0.0, 5.0, 0.0, 4, 0)]
    rig["vistracks"] = [(1, [])]
    out.write("Rig.mdl", model_file(None, rig, TYPE_ANIMATION))
    # The rig with its points out of bone order: the one on visibility track 1 (bone 4)
    # comes before the one on bone 1.
    rig["attach"] = [(0xC, 0.0, 5.0, 0.0, 4, 1), (0xD, 0.0, 0.0, 0.0, 1, 0)]
    out.write("PointRig.mdl", model_file(None, rig, TYPE_ANIMATION))
    rig["attach"] = [(0xC, 0.0, 5.0, 0.0, 4, 0)]
    # A rig whose bones are not in depth-first order: 3 hangs under 1 after 2 (under 0)
    # closed 1's subtree; its attachment point keeps it.
    scrambled = empty_skeleton()
    scrambled["fileflags"] = 0x1
    scrambled["bones"] = [((0.0, 0.0, 0.0), 0, ([], [], [])), ((0.0, 0.0, -10.0), 1, ([], [], [])),
                          ((0.0, 0.0, -20.0), 1, ([], [], [])), ((5.0, 0.0, 0.0), 2, ([], [], []))]
    scrambled["attach"] = [(0xC, 0.0, 5.0, 0.0, 3, 0)]
    out.write("ScrambledRig.mdl", model_file(None, scrambled, TYPE_ANIMATION))
    # Two boxes on bones 1 and 2 that meet at two seam points: the first pair of seam
    # vertices agrees in its texture coordinates and welds, the second does not.
    for name, bone, low, high, seams in (
            ("SeamTop.mdl", 1, (-1, -1, -3), (1, 1, -1), [(0, 0x10, 0x20), (1, 0x11, 0x21)]),
            ("SeamBottom.mdl", 2, (-1, -1, -1), (1, 1, 1), [(0, 0x10, 0x20), (2, 0x11, 0x21)])):
        pg = empty_geometry()
        pg["classflags"] = 0x4
        pg["textures"] = ["Cube.tga"]
        pg["layered"] = cg["layered"]
        mesh = box_mesh(0, low, high, stored_format=0x17)
        mesh["bones"] = [bone]
        mesh["seams"] = seams
        pg["meshes"] = [mesh]
        out.write(name, model_file(pg, None))
    # Materials: the cube's on visibility track 1, and two parts that sample blit slot 0
    # with different textures.
    tg = empty_geometry()
    tg["classflags"] = 0x8
    tg["textures"] = ["Cube.tga"]
    tg["layered"] = cg["layered"]
    tg["meshes"] = [box_mesh(0, (-1, -1, 1), (1, 1, 3), stored_format=0x17)]
    tg["meshes"][0]["bones"] = [1]
    tg["vislists"] = [[(0, 0)]]
    out.write("TrackTop.mdl", model_file(tg, None))
    for name, texture in (("SlotA.mdl", "A.tga"), ("SlotB.mdl", "B.tga")):
        sg = empty_geometry()
        sg["classflags"] = 0x10
        sg["textures"] = [texture]
        sg["texarg"] = 1
        sg["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                          "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": 1}]}]
        sg["meshes"] = [box_mesh(0, (2, -1, -1), (4, 1, 1), stored_format=0x17)]
        sg["meshes"][0]["bones"] = [2]
        out.write(name, model_file(sg, None))
    # A part of 40000 vertices: two of them overflow one merged mesh's 16-bit indices.
    big = empty_geometry()
    big["classflags"] = 0x20
    big["textures"] = ["Cube.tga"]
    big["layered"] = cg["layered"]
    vertex = {"pos": (0.0, 0.0, 0.0), "normal": (0.0, 0.0, -1.0), "uv": [(0.0, 0.0)], "group": 0}
    big["meshes"] = [{"material": 0, "format": 0x17, "indices": [[0, 1, 2]] * 3, "vertices": [vertex] * 40000,
                      "groups": [1], "bones": [1], "seams": []}]
    out.write("BigPart.mdl", model_file(big, None))
    # A rig of twelve bones under the root and two parts whose groups are different
    # sets of its bones: 130 each, 260 together, past what a group byte can number.
    wide = empty_skeleton()
    wide["fileflags"] = 0x1
    wide["bones"] = [((0.0, 0.0, 0.0), 0, ([], [], []))] + [((0.0, 0.0, -1.0), 1, ([], [], []))] * 12
    out.write("WideRig.mdl", model_file(None, wide, TYPE_ANIMATION))
    bone_sets = [list(c) for n in (1, 2, 3, 4) for c in itertools.combinations(range(1, 13), n)]
    for name, sets in (("GroupsA.mdl", bone_sets[:130]), ("GroupsB.mdl", bone_sets[130:260])):
        gg = empty_geometry()
        gg["classflags"] = 0x40
        gg["textures"] = ["Cube.tga"]
        gg["layered"] = cg["layered"]
        gg["meshes"] = [{"material": 0, "format": 0x17, "indices": [[0, 1, 2]] * 3,
                         "vertices": [dict(vertex, group=g) for g in range(len(sets))],
                         "groups": [len(b) for b in sets], "bones": [b for bs in sets for b in bs], "seams": []}]
        out.write(name, model_file(gg, None))
    # Cluster candidates: one mesh, one material whose first layer is a plain texture
    # (operation 7), in two folders; and files that break one rule each.
    os.makedirs(os.path.join(out.folder, "cluster"), exist_ok=True)

    def cluster(texture, mtl_flags=1, layer_flags=0, op=4, meshes=1, materials=1, arg=0, fmt=0x15):
        kg = empty_geometry()
        kg["textures"] = [texture]
        kg["texarg"] = 1 if arg else 0
        layer = {"flags": layer_flags, "texarray": 0, "hash": 0, "op": op, "path": 0, "arg": arg}
        kg["layered"] = [{"flags": mtl_flags, "sort": 2, "colorkey": 0, "shader": 0, "layers": [layer]}] * materials
        kg["meshes"] = [box_mesh(0, (-1, -1, -1), (1, 1, 1), stored_format=fmt)] * meshes
        return model_file(kg, None)
    out.write("ClusterA.mdl", cluster("Leaf.tga"))
    out.write("ClusterB.mdl", cluster("LEAF.tga", mtl_flags=0))
    out.write(os.path.join("cluster", "ClusterC.mdl"), cluster("Leaf.tga"))
    out.write("ClusterAbs.mdl", cluster("C:\\abs\\Bark.tga"))
    out.write(os.path.join("cluster", "ClusterAbs.mdl"), cluster("C:\\abs\\Bark.tga"))
    for name, change in (("TwoMeshes", {"meshes": 2}), ("TwoMaterials", {"materials": 2}),
                         ("BlitSlot", {"arg": 1}), ("MaterialFlag", {"mtl_flags": 3}),
                         ("LayerFlag", {"layer_flags": 0x2 | 0x8}), ("LayerOp", {"op": 0})):
        out.write("Cluster%s.mdl" % name, cluster("Leaf.tga", **change))
    other = empty_geometry()
    other["signature"] = 0x7777
    other["textures"] = ["Cube.tga"]
    other["layered"] = cg["layered"]
    other["meshes"] = [box_mesh(0, (-1, -1, -1), (1, 1, 1), stored_format=0x17)]
    out.write("SeamOtherRig.mdl", model_file(other, None))

    # Broken in each section: cut in its middle.
    for section, code in GEOMETRY_CODES.items():
        name = "CutGeometry_%s.mdl" % section
        out.write(name, cut_chunk("geometry", g, s, section))
        out.fact(name, "geometry", code)
        out.fact(name, "skeleton", 0)
    for section, code in SKELETON_CODES.items():
        name = "CutSkeleton_%s.mdl" % section
        out.write(name, cut_chunk("skeleton", g, s, section))
        out.fact(name, "geometry", 0)
        out.fact(name, "skeleton", code)
    # Values a reader must refuse.
    for base, gcode, scode, change in invalid_variants():
        vg, vs = full_geometry(), full_skeleton()
        change(vg, vs)
        name = base + ".mdl"
        out.write(name, model_file(vg, vs))
        out.fact(name, "geometry", gcode)
        out.fact(name, "skeleton", scode)
    # Chunks too short for anything.
    out.write("ShortChunks.mdl", container(TYPE_MODEL, [(CHUNK_GEOMETRY, u32(VERSION) + bytes(10)),
                                                        (CHUNK_SKELETON, u16(VERSION))]))
    out.fact("ShortChunks.mdl", "geometry", 3)
    out.fact("ShortChunks.mdl", "skeleton", 6)
    out.write("OldVersion.mdl", container(TYPE_MODEL, [(CHUNK_GEOMETRY, u32(37) + geometry_chunk(cg)[0][4:]),
                                                       (CHUNK_SKELETON, u32(37) + skeleton_chunk(cs)[0][4:])]))
    out.fact("OldVersion.mdl", "geometry", 6)
    out.fact("OldVersion.mdl", "skeleton", 6)
    # Name lists whose last string has no terminator.
    unterminated = u32(2) + "a.tga".encode("utf-16-le") + b"\0\0" + "b.tga".encode("utf-16-le")
    out.write("Unterminated.mdl", container(TYPE_MODEL, [(CHUNK_TEXTURES, unterminated),
                                                         (CHUNK_GEOMETRY, geometry_chunk(empty_geometry())[0])]))
    out.fact("Unterminated.mdl", "names", CHUNK_TEXTURES, 0)

    # Collision streams: every part, and one whose second volume is of an unknown kind.
    records = [bytes(range(k, k + 16)) for k in (0, 16)]
    cylinders = [(1, 30.0, 60.0, 0.0), (2, 10.0, 20.0, 5.0)]
    volumes = [(0, [(0.0, 0.0, 1.0, 0.0)]), (3, [(1.0, 0.0, 0.0, -5.0), (0.0, 1.0, 0.0, -5.0)]), (4, [])]
    out.write("Full.col", collision_stream(records, cylinders, volumes))
    out.fact("Full.col", "collision", len(records), len(cylinders), len(volumes),
             sum(len(p) for _, p in volumes), " ".join(str({0: 12, 1: 13, 2: 14, 3: 4, 4: 8}[k]) for k, _ in volumes))
    out.write("BadKind.col", collision_stream(records, cylinders, [volumes[0], (5, [(0.0, 0.0, 1.0, 0.0)]), volumes[1]]))
    out.fact("BadKind.col", "collision", len(records), len(cylinders), 1, 1, 12)
    cut = u32(0) + u32(3) + f32(1.0)
    out.write("CutPlane.col", collision_stream(records, cylinders, [volumes[0]], raw_volumes=cut, volume_count=2))
    out.fact("CutPlane.col", "collision", len(records), len(cylinders), 1, 1, 12)
    # The stored forms, as the file servers send them.
    import storedwriter
    storedwriter.write_all(out)
    out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
