"""Stored model and animation files, as the file servers send them: containers of
chunks 3000 to 3009 whose meshes, key times and rotations are quantised and
delta-coded. modelwriter.py calls write_all after its own files; the expected result
of expanding each stored file is written beside it as the expanded containers that
modelwriter.py's layouts give ("<name>.expanded", "<name>.collision").

Everything here follows the stored layouts alone: the codings (second differences of
key times, signed deltas of angle words, packed unit vectors, texture-coordinate runs)
are encoded from their descriptions, and the expected values are computed here in
single precision step by step (each operation rounded to an IEEE single), as the
layouts define them.

Manifest keys (besides modelwriter.py's "geometry", "skeleton" and "counts"):
"stored" (archive file id, container type), "bytes" (1: the expanded streams must
equal the expected containers chunk by chunk), "joined" (the archive ids that join
the skeleton, in order), "combined" (per combined sequence: id:file index:first
marker:end marker), "rotation" (bone, key, x y z w), "mesh" (index, index count,
vertex count), "image" (whether streams 1 and 12 are written).
"""

import math
import random
import struct

import modelwriter as mw
from modelwriter import u8, u16, i16, u32, i32, f32, container

STORED_GEOMETRY, STORED_SKELETON, STORED_COL_RECORDS = 3000, 3001, 3002
STORED_TEXTURES, STORED_SOUNDS, STORED_ANIM_FILES = 3003, 3004, 3005
STORED_VIS_DATA, STORED_COL_PLANES, STORED_MATERIALS, STORED_SPAWNS = 3006, 3007, 3008, 3009
CHUNK_VIS_DATA, CHUNK_IMAGE, CHUNK_IMAGE_MASK = 4009, 4003, 4010
ANY_SEQUENCE = 0xD3BDF2C9

# Archive ids of the stored files: the tests store each under its id.
FILE_IDS = {"StoredFull.mdl": 0x7100, "StoredReduced.mdl": 0x7101, "StoredModel.mdl": 0x7102,
            "StoredAnimA.anm": 0x7103, "StoredAnimB.anm": 0x7104, "StoredBadChunk.mdl": 0x7105,
            "StoredPerson.anm": 0x7106, "StoredPersonChest.mdl": 0x7107}


def fl(x):
    """x rounded to an IEEE single."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def id_path(file_id):
    """An archive id written as a path: two characters of the id, then the terminator."""
    return chr((file_id - 1) % 0xFF00 + 0x100) + chr((file_id - 1) // 0xFF00 + 0x100)


# ---------------------------------------------------------------------------
# Codings
# ---------------------------------------------------------------------------
def delta_delta(values):
    """Non-decreasing u32 values by their second differences, one to five bytes each."""
    out = bytearray()
    last1 = last2 = 0
    for v in values:
        predicted = (2 * last1 - last2) & 0xFFFFFFFF
        d = (v - predicted) & 0xFFFFFFFF
        plus = d < 0x80000000
        m = d if plus else (-d) & 0xFFFFFFFF
        groups = [m & 0x3F]
        rest = m >> 6
        for _ in range(3):
            if not rest:
                break
            groups.append(rest & 0x7F)
            rest >>= 7
        if rest:
            groups.append(rest)
            assert rest < 32
        for k, g in enumerate(groups):
            byte = g
            if k == 0 and plus:
                byte |= 0x40
            if k < len(groups) - 1 and k < 4:
                byte |= 0x80
            out.append(byte)
        last2, last1 = last1, v
    return bytes(out)


def signed_delta(value, prediction):
    """A u16 as its signed difference from the prediction, one to three bytes."""
    d = (value - prediction) & 0xFFFF
    minus = d >= 0x8000
    m = (0x10000 - d) if minus else d
    groups = [m & 0x3F]
    rest = m >> 6
    if rest:
        groups.append(rest & 0x7F)
        rest >>= 7
        if rest:
            groups.append(rest)
    out = bytearray()
    for k, g in enumerate(groups):
        byte = g
        if k == 0 and minus:
            byte |= 0x40
        if k < len(groups) - 1:
            byte |= 0x80
        out.append(byte)
    return bytes(out)


X_SCALE = fl(65537.0 / 2 ** 31)
Y_SCALE = fl(32769.0 / 2 ** 29)


def unit_vector(w0, w1):
    """A packed unit vector decoded in single precision."""
    x = fl(fl(w0 * X_SCALE) - 1.0)
    y = fl(fl((w1 & 0x7FFF) * Y_SCALE) - 1.0)
    s = fl(fl(x * x) + fl(y * y))
    s = min(s, 1.0)
    z = fl(math.sqrt(fl(1.0 - s)))
    return (x, y, -z if w1 & 0x8000 else z)


def pack_unit(v):
    w0 = max(0, min(65535, round((v[0] + 1.0) * 65535 / 2)))
    w1 = max(0, min(32767, round((v[1] + 1.0) * 32767 / 2)))
    return w0, w1 | (0x8000 if v[2] < 0 else 0)


STEP, PI = fl(2 * math.pi / 65535), fl(math.pi)


def quaternion(words):
    """The rotation of three angle words as a quaternion, in single precision."""
    c, s = [], []
    for w in words:
        angle = fl(w * STEP - PI)
        c.append(fl(math.cos(angle)))
        s.append(fl(math.sin(angle)))
    rx = [[1.0, 0.0, 0.0], [0.0, c[0], s[0]], [0.0, -s[0], c[0]]]
    ry = [[c[1], 0.0, -s[1]], [0.0, 1.0, 0.0], [s[1], 0.0, c[1]]]
    rz = [[c[2], s[2], 0.0], [-s[2], c[2], 0.0], [0.0, 0.0, 1.0]]

    def mul(a, b):
        return [[fl(fl(fl(a[i][0] * b[0][j]) + fl(a[i][1] * b[1][j])) + fl(a[i][2] * b[2][j])) for j in range(3)]
                for i in range(3)]
    m = mul(mul(rx, ry), rz)
    t = fl(fl(m[0][0] + m[1][1]) + m[2][2])
    if t > 0:
        q = fl(math.sqrt(fl(t + 1.0)))
        k = fl(0.5 / q)
        return (fl(fl(m[1][2] - m[2][1]) * k), fl(fl(m[2][0] - m[0][2]) * k), fl(fl(m[0][1] - m[1][0]) * k),
                fl(q / 2))
    if m[0][0] > m[1][1] and m[0][0] > m[2][2]:
        q = fl(math.sqrt(fl(fl(m[0][0] - fl(m[1][1] + m[2][2])) + 1.0)))
        k = fl(0.5 / q) if q else 0.0
        return (fl(q / 2), fl(fl(m[1][0] + m[0][1]) * k), fl(fl(m[2][0] + m[0][2]) * k),
                fl(fl(m[1][2] - m[2][1]) * k))
    if m[1][1] > m[2][2]:
        q = fl(math.sqrt(fl(fl(m[1][1] - fl(m[0][0] + m[2][2])) + 1.0)))
        k = fl(0.5 / q) if q else 0.0
        return (fl(fl(m[1][0] + m[0][1]) * k), fl(q / 2), fl(fl(m[2][1] + m[1][2]) * k),
                fl(fl(m[2][0] - m[0][2]) * k))
    q = fl(math.sqrt(fl(fl(m[2][2] - fl(m[0][0] + m[1][1])) + 1.0)))
    k = fl(0.5 / q) if q else 0.0
    return (fl(fl(m[2][0] + m[0][2]) * k), fl(fl(m[2][1] + m[1][2]) * k), fl(q / 2), fl(fl(m[0][1] - m[1][0]) * k))


def hemisphere(quats):
    out = []
    for q in quats:
        if (not out and q[3] < 0) or (out and sum(fl(a * b) for a, b in zip(q, out[-1])) < 0):
            q = tuple(-x for x in q)
        out.append(q)
    return out


# ---------------------------------------------------------------------------
# Meshes
# ---------------------------------------------------------------------------
def stored_mesh(material, positions, normals, uvs, indices, runs_per_set=2, groups=None):
    """A mesh of one coordinate set, its stored bytes and the expanded mesh modelwriter.py
    writes for it. uvs are (u, v) pairs; they are quantised into runs of their own.
    groups: (vertices per group, bones per group, bone table), the vertices in runs by
    group; by default one group of every vertex on bone 0."""
    counts, sizes, table = groups or ([len(positions)], [1], [0])
    assert sum(counts) == len(positions) and sum(sizes) == len(table) and len(counts) == len(sizes)
    V, I = len(positions), len(indices)
    packed = [pack_unit(n) for n in normals]
    # Runs: the coordinates split into runs_per_set runs, each with the floor of its
    # smallest value as its base.
    coords = list(uvs)
    bounds = [len(coords) * k // runs_per_set for k in range(runs_per_set + 1)]
    lengths = [bounds[k + 1] - bounds[k] for k in range(runs_per_set)]
    ubases = [math.floor(min(u for u, _ in coords[bounds[k]:bounds[k + 1]])) for k in range(runs_per_set)]
    vbases = [math.floor(min(v for _, v in coords[bounds[k]:bounds[k + 1]])) for k in range(runs_per_set)]
    fractions, expected_uv = [], []
    for i, (u, v) in enumerate(coords):
        k = next(r for r in range(runs_per_set) if i < bounds[r + 1])
        fu = max(0, min(65535, round((u - ubases[k]) * 65535)))
        fv = max(0, min(65535, round((v - vbases[k]) * 65535)))
        fractions.append((fu, fv))
        expected_uv.append((fl(ubases[k] + fu * 65537 / 2 ** 32), fl(vbases[k] + fv * 65537 / 2 ** 32)))
    head = u32(0) + u32(material) + u32(I) + u32(V) + u32(1) + u32(len(counts)) + u32(len(table)) + u32(0)
    body = b"".join(u16(i) for i in indices) + b"".join(f32(c) for p in positions for c in p)
    body += b"".join(u16(a) + u16(b) for a, b in packed)
    body += u16(runs_per_set) + u16(runs_per_set)
    body += b"".join(u16(x) for x in lengths) * 2 + b"".join(i16(x) for x in ubases) + b"".join(i16(x) for x in vbases)
    body += b"".join(u16(a) + u16(b) for a, b in fractions)
    body += b"".join(u16(n) for n in counts) + bytes(sizes) + bytes(table)
    group_of = [g for g, n in enumerate(counts) for _ in range(n)]
    vertices = [{"pos": tuple(fl(c) for c in p), "normal": unit_vector(*packed[i]), "uv": [expected_uv[i]],
                 "group": group_of[i]} for i, p in enumerate(positions)]
    expanded = {"material": material, "format": 0x15 if len(counts) == 1 else 0x17,
                "indices": [indices, indices, indices], "vertices": vertices, "groups": list(sizes),
                "bones": list(table), "seams": []}
    return head + body, expanded


def box(material, size):
    m = mw.box_mesh(material, (-size, -size, -size), (size, size, size))
    return ([v["pos"] for v in m["vertices"]], [v["normal"] for v in m["vertices"]],
            [v["uv"][0] for v in m["vertices"]], m["indices"][0])


def grid(columns, rows, spacing):
    positions, normals, uvs, indices = [], [], [], []
    for y in range(rows):
        for x in range(columns):
            positions.append((spacing * x, spacing * y, 0.5 * math.sin(x * 0.3)))
            normals.append((0.0, 0.0, -1.0))
            uvs.append((x / (columns - 1), y / (rows - 1)))
    for y in range(rows - 1):
        for x in range(columns - 1):
            a = y * columns + x
            indices += [a, a + 1, a + columns, a + 1, a + columns + 1, a + columns]
    return positions, normals, uvs, indices


# ---------------------------------------------------------------------------
# Chunks
# ---------------------------------------------------------------------------
def section_bytes(chunk, sections, name):
    for n, a, b in sections:
        if n == name:
            return chunk[a:b]
    return b""


def stored_geometry(g, meshes, limits=(0.0, 0.0)):
    """The stored chunk 3000 of a geometry whose copied sections modelwriter.py lays out;
    meshes are stored mesh bytes. g gets the section flags both headers carry."""
    flags = (0x2 if g["lights"] else 0) | (0x4 if g["clouds"] else 0) | (0x8 if meshes else 0) \
        | (0x10 if g["collision"] else 0) | (0x40 if g["lighttracks"] else 0) | (0x80 if g["lightnings"] else 0) \
        | (0x100 if g["vislists"] else 0) | (0x200 if g["streaks"] else 0)
    g["sectionflags"] = flags
    chunk, sections = mw.geometry_chunk(g)
    header = bytearray(chunk[:48])
    header[40:48] = f32(limits[0]) + f32(limits[1])
    out = bytearray(header)
    if g["lights"]:
        out += u32(len(g["lights"])) + section_bytes(chunk, sections, "lights")
    if g["lighttracks"]:
        out += u32(len(g["lighttracks"])) + section_bytes(chunk, sections, "lighttracks")
    out += section_bytes(chunk, sections, "layered") + section_bytes(chunk, sections, "binary")
    # Stored cloths: modelwriter.py writes them in their stored form, head and all.
    assert all(c.get("stored") for c in g["cloths"])
    out += section_bytes(chunk, sections, "cloths")
    if g["lightnings"]:
        out += u32(len(g["lightnings"])) + u32(len(g["arcs"])) + u32(len(g["branches"]))
        out += section_bytes(chunk, sections, "lightnings")
    if meshes:
        out += u32(len(meshes)) + b"".join(meshes)
    if g["collision"]:
        out += u32(len(g["collision"])) + section_bytes(chunk, sections, "collision")
    if g["streaks"]:
        out += u32(len(g["streaks"])) + u32(len(g["segments"])) + section_bytes(chunk, sections, "streaks")
    if g["vislists"]:
        out += u32(len(g["vislists"])) + section_bytes(chunk, sections, "vislists")
    if g["clouds"]:
        cloud = section_bytes(chunk, sections, "clouds")
        out += u32(len(cloud)) + u32(len(g["clouds"])) + u32(len(g["emitters"])) + u32(len(g["keys"])) + cloud
    return bytes(out)


def stored_skeleton(s, rotations, sound_events):
    """The stored chunk 3001 of a skeleton that modelwriter.py lays out expanded.
    rotations: per bone, the (time, (w0, w1, w2)) keys whose quaternions s's bones get;
    sound_events: (time, sequence id, variant, sound, volume, x, y, z), whose resolved
    form s gets."""
    bones = []
    for (pivot, flags, (pos, _, scl)), keys in zip(s["bones"], rotations):
        quats = hemisphere([quaternion(w) for _, w in keys])
        bones.append((pivot, flags, (pos, [(t, q) for (t, _), q in zip(keys, quats)], scl)))
    s["bones"] = bones
    seqs = sorted(s["sequences"], key=lambda q: q["id"])
    s["sequences"] = seqs
    # The events each resolve to the variant-th sequence of their id.
    resolved = []
    for t, sid, variant, sound, volume, x, y, z in sound_events:
        index = next((i for i, q in enumerate(seqs) if q["id"] >= sid), len(seqs)) + variant
        if index < len(seqs) and seqs[index]["id"] == sid:
            resolved.append((index, t, sound, volume, x, y, z))
        elif sid == ANY_SEQUENCE:
            resolved.append((0x10000, 0, sound, volume, x, y, z))
    s["soundevents"] = sorted(resolved, key=lambda e: (e[0], e[1]))
    flags = (0x8 if s["attach"] else 0) | (0x10 if s["bones"] else 0) | (0x20 if s["textracks"] else 0) \
        | (0x40 if s["colortracks"] else 0) | (0x80 if s["vistracks"] else 0) | (0x100 if s["markers"] else 0) \
        | (0x200 if sound_events or s["soundrecords"] else 0) | (0x400 if s["scaletracks"] else 0) \
        | (0x800 if s["floattracks"] else 0) | (0x1000 if s["vectortracks"] else 0) \
        | (0x2000 if s["bytetracks"] else 0) | (0x4000 if s["deformers"] else 0) | (0x8000 if s["spawns"] else 0)
    s["fileflags"] = (s["fileflags"] & 0x7) | flags
    chunk, sections = mw.skeleton_chunk(s)
    sec = lambda name: section_bytes(chunk, sections, name)
    out = bytearray(chunk[:44])
    out += sec("cylinders")
    if s["attach"]:
        out += u32(len(s["attach"])) + sec("attach")
    if s["bones"]:
        out += u32(len(bones)) + i32(s["finalpop"])
        for (pivot, flags_, (pos, rot, scl)), keys in zip(bones, rotations):
            out += f32(pivot[0]) + f32(pivot[1]) + f32(pivot[2]) + u32(flags_)
            out += u16(len(pos)) + u16(len(keys)) + u16(len(scl))
            out += delta_delta([t for t, _ in pos]) + b"".join(f32(c) for _, v in pos for c in v)
            out += delta_delta([t for t, _ in keys])
            previous = (0, 0, 0)
            for _, words in keys:
                out += b"".join(signed_delta(w, p) for w, p in zip(words, previous))
                previous = words
            out += delta_delta([t for t, _ in scl]) + b"".join(f32(c) for _, v in scl for c in v)
    if s["markers"]:
        out += u32(len(s["markers"])) + sec("markers")
    for q in seqs:
        out += u32(q["id"]) + u32(q["start"]) + u32(q["end"]) + u8(q["first"]) + u8(q["last"]) + f32(q["speed"])
        out += u32(q["loop"])
    if s["deformers"]:
        out += u32(len(s["deformers"])) + sec("deformers")
    if flags & 0x200:
        out += u32(len(sound_events)) + u32(len(s["soundrecords"]))
        for t, sid, variant, sound, volume, x, y, z in sound_events:
            out += i32(t) + u32(sid) + u8(variant) + u8(sound) + f32(volume) + i16(x) + i16(y) + i16(z)
        out += b"".join(u32(n) + u32(0) + u32(k) for n, k in s["soundrecords"])
    if s["colortracks"]:
        out += u32(len(s["colortracks"])) + sec("colortracks")
    if s["textracks"]:
        out += u32(len(s["textracks"])) + u32(0)
        for base, fl_, hs, trans, scl in s["textracks"]:
            out += b"".join(f32(c) for c in base) + u32(fl_) + u32(hs) + u16(len(trans)) + u16(len(scl))
            for keys in (trans, scl):
                out += delta_delta([t for t, _ in keys]) + b"".join(f32(c) for _, v in keys for c in v)
    for name in ("floattracks", "bytetracks", "vectortracks"):
        if s[name]:
            out += u32(len(s[name])) + sec(name)
    if s["spawns"]:
        out += u32(len(s["spawns"])) + b"".join(u32(t) for t, _, _ in s["spawns"])
        out += bytes(a for _, a, _ in s["spawns"]) + bytes(b for _, _, b in s["spawns"])
    if s["vistracks"]:
        out += u32(len(s["vistracks"])) + sec("vistracks")
    if s["scaletracks"]:
        out += u32(len(s["scaletracks"])) + sec("scaletracks")
    return bytes(out)


def versioned(names):
    return u32(1) + mw.name_list(names)


def expected_model(g, s, kind, lineage=()):
    """The expanded model container as modelwriter.py lays it out."""
    chunks = []
    if g is not None:
        chunks += [(mw.CHUNK_TEXTURES, mw.name_list(g["textures"]) if g["textures"] else b""),
                   (mw.CHUNK_MATERIALS, mw.name_list(g["materialfiles"]) if g["materialfiles"] else b""),
                   (mw.CHUNK_GEOMETRY, mw.geometry_chunk(g)[0])]
    chunks += [(mw.CHUNK_SOUNDS, mw.name_list(s["soundnames"]) if s["soundnames"] else b""),
               (mw.CHUNK_LINEAGE, (u32(len(lineage)) + b"".join(n.encode("utf-16-le") + b"\0\0" for n in lineage))
                if lineage else b""),
               (mw.CHUNK_SPAWNS, mw.name_list(s["spawnnames"]) if s["spawnnames"] else b""),
               (mw.CHUNK_SKELETON, mw.skeleton_chunk(s)[0])]
    return container(kind, chunks)


def stored_file(g, meshes, s, rotations, events, kind, limits=(0.0, 0.0), anim_files=(), extra=()):
    chunks = []
    if g is not None:
        chunks += [(STORED_GEOMETRY, stored_geometry(g, meshes, limits)),
                   (STORED_TEXTURES, versioned(g["textures"]) if g["textures"] else b""),
                   (STORED_MATERIALS, versioned(g["materialfiles"]) if g["materialfiles"] else b"")]
    chunks += [(STORED_SKELETON, stored_skeleton(s, rotations, events)),
               (STORED_SOUNDS, versioned(s["soundnames"]) if s["soundnames"] else b""),
               (STORED_SPAWNS, versioned(s["spawnnames"]) if s["spawnnames"] else b"")]
    if anim_files:
        chunks.append((STORED_ANIM_FILES, versioned([id_path(i) for i in anim_files])))
    chunks += list(extra)
    return container(kind, chunks)


def plain_skeleton(ids_markers, markers, signature=0x5151, bones=2):
    """A skeleton of `bones` still bones, sequences (id, first marker, end marker) and
    marker times."""
    s = mw.empty_skeleton()
    s["signature"] = signature
    s["bones"] = [((0.0, 0.0, 0.0), 0, ([], [], []))] * bones
    s["markers"] = [(t, k) for k, t in enumerate(markers)]
    s["sequences"] = [{"file": 0, "id": i, "start": 0, "end": 10000 * i, "first": a, "last": b, "loop": 0,
                       "speed": 1.0} for i, a, b in ids_markers]
    return s


# ---------------------------------------------------------------------------
# The files
# ---------------------------------------------------------------------------
def write_all(out):
    rng = random.Random(7103)

    # Every section of both chunks, with meshes of their own and no cloths: the
    # expansion must give modelwriter.py's layout of the same contents.
    g = mw.full_geometry()
    g["cloths"] = []
    g["extra"] = []
    g["vislists"] = [[(0, 0), (0, 1)], [(2, 0), (3, 0)]]    # no cloth to name
    stored_meshes, expanded_meshes = [], []
    for material, mesh in ((0, box(0, 10.0)), (2, grid(5, 4, 3.0))):
        data, expanded = stored_mesh(material, *mesh)
        stored_meshes.append(data)
        expanded_meshes.append(expanded)
    g["meshes"] = expanded_meshes
    s = mw.full_skeleton()
    s["lineage"] = []
    for q in s["sequences"]:
        q["file"] = 0
    rotations = [[], [(0, (32768, 32768, 49152)), (50000, (49152, 32768, 32768)), (60000, (0, 0, 0))],
                 [(k * 1000, tuple(rng.randrange(65536) for _ in range(3))) for k in range(6)], []]
    events = [(10, 100, 0, 0, 0.8, 1, 2, 3), (500, ANY_SEQUENCE, 0, 1, 1.0, 0, 0, 0), (5, 200, 0, 1, 0.5, 4, 5, 6),
              (7, 100, 3, 0, 0.5, 0, 0, 0)]
    records = [bytes(range(k, k + 16)) for k in (0, 16)]
    planes = [(0, [(0.0, 0.0, 1.0, 0.0)]), (3, [(1.0, 0.0, 0.0, -5.0), (0.0, 1.0, 0.0, -5.0)])]
    col_planes = u32(1) + u32(len(planes)) + b"".join(
        u32(kind) + u32(len(p)) + b"".join(f32(x) for pl in p for x in pl) for kind, p in planes)
    extra = [(STORED_COL_RECORDS, u32(2) + u32(len(records)) + b"".join(records)),
             (STORED_COL_PLANES, col_planes), (STORED_VIS_DATA, u32(1) + b"\xAA\xBB")]
    data = stored_file(g, stored_meshes, s, rotations, events, mw.TYPE_MODEL, extra=extra)
    name = "StoredFull.mdl"
    out.write(name, data)
    out.write(name + ".expanded", container(mw.TYPE_MODEL, [
        (c, d) for c, d in container_chunks(expected_model(g, s, mw.TYPE_MODEL))] + [(CHUNK_VIS_DATA, u32(1) + b"\xAA\xBB")]))
    out.write(name + ".collision", mw.collision_stream(records, s["cylinders"], planes, g["classflags"],
                                                       s["classflags"]))
    out.fact(name, "stored", FILE_IDS[name], mw.TYPE_MODEL)
    out.fact(name, "bytes", 1)
    mw.describe(out, name, g, s)
    for b, (_, _, (_, rot, _)) in enumerate(s["bones"]):
        for k, (_, q) in enumerate(rot):
            out.fact(name, "rotation", b, k, *("%.9g" % x for x in q))
    for i, m in enumerate(expanded_meshes):
        out.fact(name, "mesh", i, len(m["indices"][0]), len(m["vertices"]))

    # A larger mesh with both reduced levels asked for, and stored cloths: a sheet with a
    # reduced level to come and a quad whose vertices are all locked.
    rg = mw.cube_model()[0]
    rg["cloths"] = [mw.stored_grid_cloth(6, 6, 1, 0, weights=[(8, 255), (20, 51)]),
                    dict(mw.stored_grid_cloth(2, 2, 2, 0, bend=0), flags=0x40, values=[0, 0, 0, 0])]
    data, expanded = stored_mesh(0, *grid(16, 16, 4.0))
    rs = plain_skeleton([(1, 0, 0)], [])
    name = "StoredReduced.mdl"
    out.write(name, stored_file(rg, [data], rs, [[], []], [], mw.TYPE_MODEL, limits=(0.5, 2.0)))
    out.fact(name, "stored", FILE_IDS[name], mw.TYPE_MODEL)
    out.fact(name, "mesh", 0, len(expanded["indices"][0]), len(expanded["vertices"]))
    out.fact(name, "counts", "meshes=1", "cloths=%d" % len(rg["cloths"]))

    # A model and two animation files whose lists name each other: M lists A, A lists
    # B and M, B lists A. A joins, then B; nothing is followed twice.
    ids = FILE_IDS
    mg = mw.cube_model()[0]
    ms = plain_skeleton([(5, 2, 5), (9, 0, 1)], [0, 100, 200, 300, 400, 500])
    ms["soundnames"] = ["step.mp3"]
    a = plain_skeleton([(5, 0, 1), (7, 0, 2)], [10, 20, 30])
    b = plain_skeleton([(7, 0, 0), (11, 1, 3)], [1, 2, 3, 4])
    image = [(CHUNK_IMAGE, ui_image_chunk(UI_IMAGE)), (CHUNK_IMAGE_MASK, UI_MASK)]
    out.write("StoredAnimA.anm", stored_file(None, [], a, [[], []], [], mw.TYPE_ANIMATION,
                                             anim_files=[ids["StoredAnimB.anm"], ids["StoredModel.mdl"]],
                                             extra=image))
    out.write("StoredAnimB.anm", stored_file(None, [], b, [[], []], [], mw.TYPE_ANIMATION,
                                             anim_files=[ids["StoredAnimA.anm"]]))
    out.write("StoredModel.mdl", stored_file(mg, [stored_mesh(0, *box(0, 1.0))[0]], ms, [[], []],
                                             [(0, 7, 0, 0, 1.0, 0, 0, 0)], mw.TYPE_MODEL,
                                             anim_files=[ids["StoredAnimA.anm"]]))
    for n, kind in (("StoredAnimA.anm", 5), ("StoredAnimB.anm", 5), ("StoredModel.mdl", 2)):
        out.fact(n, "stored", ids[n], kind)
    out.fact("StoredAnimA.anm", "image", 1)
    out.fact("StoredAnimB.anm", "image", 0)
    out.fact("StoredModel.mdl", "joined", ids["StoredAnimA.anm"], ids["StoredAnimB.anm"])
    # Model 5 (markers 2..5), A's 7 (0..2), model 9 (0..1), B's 11 (1..3).
    out.fact("StoredModel.mdl", "combined", "5:0:0:3", "7:1:3:5", "9:0:5:6", "11:2:6:8")
    out.fact("StoredModel.mdl", "markers", 200, 300, 400, 10, 20, 0, 2, 3)

    # One bad chunk among good ones: its expanded chunk stays out, the others are written.
    bg, bs = mw.cube_model()
    bad = stored_file(bg, [stored_mesh(0, *box(0, 1.0))[0]], bs, [[]], [], mw.TYPE_MODEL,
                      extra=[(STORED_COL_RECORDS, u32(2) + u32(1))])
    name = "StoredBadChunk.mdl"
    out.write(name, bad)
    out.fact(name, "stored", FILE_IDS[name], mw.TYPE_MODEL)
    out.fact(name, "failed", STORED_COL_RECORDS)

    # The realm's person (bodywriter.py) as the composites download it: a skeleton of
    # seventeen bones and its sequences, and the chest, the part of most bone groups.
    import bodywriter
    import compositewriter
    name = "StoredPerson.anm"
    out.write(name, compositewriter.skeleton_file(0, 0))
    out.fact(name, "stored", FILE_IDS[name], mw.TYPE_ANIMATION)
    name = "StoredPersonChest.mdl"
    positions, _, _, indices, _, _, _ = bodywriter.grouped(bodywriter.part_mesh("chest", 0, 0))
    out.write(name, compositewriter.part_file(bodywriter.part_mesh("chest", 0, 0), compositewriter.BLIT_SKIN, 3,
                                              [id_path(FILE_IDS[name])]))
    out.fact(name, "stored", FILE_IDS[name], mw.TYPE_MODEL)
    out.fact(name, "mesh", 0, len(indices), len(positions))
    out.fact(name, "part", 1)
    write_ui_images(out)


def tga(width, height, bgra):
    """An uncompressed 32-bit TGA, rows top first."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return header + bytes(bgra) * (width * height)


def ui_image_chunk(image, head=16):
    """Chunk 4003 in every model file: {1, -, 1, head size}, the image, and the bytes a
    head larger than 16 leaves at the end (the image is head-size shorter than the chunk)."""
    return u32(1) + u32(0) + u32(1) + u32(head) + image + b"\0" * (head - 16)


UI_IMAGE = tga(4, 4, (0, 0, 255, 255))            # red
UI_MASK = tga(4, 4, (255, 255, 255, 255))


def write_ui_images(out):
    """Disk model files with an interface image: a head of 20 bytes, and bytes no image
    format knows."""
    for name, chunk in (("UiImage.mdl", ui_image_chunk(UI_IMAGE, head=20)),
                        ("UiImageJunk.mdl", ui_image_chunk(b"no image here, just words")),
                        ("UiImageBadHead.mdl", ui_image_chunk(UI_IMAGE)[:12] + u32(4) + UI_IMAGE)):
        out.write(name, mw.container(mw.TYPE_ANIMATION, [(CHUNK_IMAGE, chunk)]))


def container_chunks(data):
    """The chunks of a container, in order."""
    chunks, at = [], 5
    while at + 8 <= len(data):
        cid, size = struct.unpack_from("<II", data, at)
        chunks.append((cid, data[at + 8:at + 8 + size]))
        at += 8 + size
    return chunks


# The stored files the realm's file servers serve, each under its archive id as both its
# base id and its file id (the bad one would only be fetched again and again).
REALM_FILES = ("StoredFull.mdl", "StoredReduced.mdl", "StoredModel.mdl", "StoredAnimA.anm", "StoredAnimB.anm",
               "StoredPerson.anm", "StoredPersonChest.mdl")


class _Collect:
    def __init__(self):
        self.files = {}

    def write(self, name, data):
        self.files[name] = data

    def fact(self, *args):
        pass


# The click-to-move cursor the agent views show where a click sends the character
# (archive file 9097): modelwriter.py's effect model with a marker of its own, a flat ring
# of TARGET_CURSOR_SEGMENTS over the ground from radius 16 to 19 (the 40 x 40 marker's
# ring) drawn with gen_art.py's selection ring (AGENT_RING, served with it), each
# segment's face both ways up. The ground shows through the middle and round it: the
# effect model's own marker is a whole 40 x 40 square whose texture is a loose file no
# archive holds, and the client draws that placeholder as a black square round the walk's
# end.
TARGET_CURSOR_FILE = 9097
TARGET_CURSOR_TEXTURE = 9089
TARGET_CURSOR_INNER, TARGET_CURSOR_OUTER, TARGET_CURSOR_HALF = 16.0, 19.0, 20.0
TARGET_CURSOR_SEGMENTS = 24
TARGET_CURSOR_LIFT = -1.0                   # over the ground (z down)


def target_cursor():
    g, s = mw.ghost_model()
    g["textures"] = [id_path(TARGET_CURSOR_TEXTURE)]
    positions, normals, uvs, indices = [], [], [], []
    for i in range(TARGET_CURSOR_SEGMENTS + 1):
        a = 2 * math.pi * i / TARGET_CURSOR_SEGMENTS
        for r in (TARGET_CURSOR_INNER, TARGET_CURSOR_OUTER):
            x, y = r * math.cos(a), r * math.sin(a)
            positions.append((x, y, TARGET_CURSOR_LIFT))
            normals.append((0.0, 0.0, -1.0))
            # The ring art's 64 texels span the marker's 40 units.
            uvs.append((0.5 + x / (2 * TARGET_CURSOR_HALF), 0.5 + y / (2 * TARGET_CURSOR_HALF)))
    for i in range(TARGET_CURSOR_SEGMENTS):
        inner, outer, inner2, outer2 = 2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3
        for face in ((inner, outer, outer2), (inner, outer2, inner2)):
            indices += list(face) + [face[0], face[2], face[1]]
    data, expanded = stored_mesh(0, positions, normals, uvs, indices)
    g["meshes"] = [expanded]
    return stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL)


# The realm's starter outfit (servers/creation.py): a box model whose file carries its
# interface picture and the picture's dye mask (chunks 4003 and 4010, DXT5 as the
# composite items' are: compositewriter.ui_image), as an item's icon is read from its
# model file.
STARTER_ITEM_FILE = 0x7110
STARTER_ICON_COLOUR = (150, 90, 50)


def starter_item():
    import compositewriter
    g, s = mw.cube_model()
    data, expanded = stored_mesh(0, *box(0, 1.0))
    g["meshes"] = [expanded]
    return stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL, extra=compositewriter.ui_image(STARTER_ICON_COLOUR))


# The inventory's items (servers/items.py FIXTURE): box models, as the starter item's,
# whose files carry an icon of what they are (chunk 4003 without a mask, so no dye
# reaches it): 64 x 64 32-bit TGA drawn here point by point (the realm has no picture
# library), four samples a texel, over a clear ground.
ITEM_ICON_FILES = {0x7113: "salve", 0x7114: "hilt", 0x7115: "bag", 0x7117: "shield", 0x7118: "sword"}
ICON_SIZE = 64
STEEL = (190, 198, 210)
LEATHER, WOOD = (110, 70, 40), (120, 84, 50)
BRASS = (214, 176, 92)


def _salve(x, y):
    if -0.72 < y < -0.5 and abs(x) < 0.42:
        return WOOD
    if -0.5 <= y < -0.3 and abs(x) < 0.3:
        return (200, 210, 220)
    if (x / 0.6) ** 2 + ((y - 0.25) / 0.6) ** 2 < 1:
        return (90, 190, 120) if y > 0.05 else (200, 225, 235)
    return None


def _hilt(x, y):
    if -0.5 < y < -0.38 and abs(x) < 0.55:
        return BRASS
    if -0.38 <= y < 0.4 and abs(x) < 0.1:
        return LEATHER if int((y + 0.38) * 12) % 2 else (90, 55, 30)
    if x ** 2 + (y - 0.52) ** 2 < 0.15 ** 2:
        return BRASS
    if -0.8 < y <= -0.5 and abs(x) < 0.09:
        return STEEL
    return None


def _bag(x, y):
    if (x / 0.72) ** 2 + ((y - 0.25) / 0.62) ** 2 < 1:
        return (140, 100, 60) if abs(y + 0.05) > 0.05 else (90, 60, 35)
    if -0.6 < y < -0.2 and abs(x) < 0.3 + 0.3 * (-0.2 - y):
        return (150, 110, 68)
    return None


def _sword(x, y):
    if y < -0.82:
        return STEEL if abs(x) < 0.09 * (y + 0.95) / 0.13 else None
    if y < 0.22:
        return STEEL if abs(x) < 0.09 else None
    if y < 0.34:
        return BRASS if abs(x) < 0.45 else None
    if y < 0.7:
        return LEATHER if abs(x) < 0.08 else None
    if x ** 2 + (y - 0.78) ** 2 < 0.12 ** 2:
        return BRASS
    return None


def _shield(x, y):
    half = 0.72 if y < 0.1 else 0.72 * max(0.0, 1 - ((y - 0.1) / 0.78) ** 2) ** 0.5
    if y < -0.78 or abs(x) >= half:
        return None
    if x ** 2 + (y + 0.1) ** 2 < 0.16 ** 2:
        return BRASS
    if y < -0.68 or abs(x) > half - 0.1:
        return STEEL
    return (50, 80, 160)


ITEM_ICONS = {"salve": _salve, "hilt": _hilt, "bag": _bag, "sword": _sword, "shield": _shield}

# The ring the other player trades (servers/trade.py PARTNER_ITEM_FILE): a band with an
# amber stone on top, fetched for the item as the bags' items are.
RING_ICON_FILE = 0x7116
AMBER = (232, 150, 40)


def _ring(x, y):
    if x ** 2 + (y + 0.42) ** 2 < 0.2 ** 2:
        return AMBER if x + y > -0.52 else (250, 205, 120)
    if 0.36 ** 2 < x ** 2 + (y - 0.18) ** 2 < 0.54 ** 2:
        return BRASS if x < 0.2 else (170, 136, 64)
    return None


ITEM_ICONS["ring"] = _ring
ITEM_ICON_FILES[RING_ICON_FILE] = "ring"

# The book items (servers/itembooks.py): an album in a red binding with a gold clasp, and
# a loose page, fetched for the items as the bags' items are.
BOOK_ICON_FILE, PAGE_ICON_FILE = 0x7119, 0x711A
BINDING = (150, 40, 36)
PAPER = (236, 226, 196)


def _book(x, y):
    if abs(x) > 0.62 or abs(y) > 0.78:
        return None
    if x < -0.5:
        return (100, 26, 22)
    if abs(y) < 0.1 and x > 0.38:
        return BRASS
    return BINDING if abs(x) > 0.52 or abs(y) > 0.7 or x < -0.4 else (170, 52, 46)


def _page(x, y):
    if abs(x) > 0.5 or abs(y) > 0.7:
        return None
    if -0.4 < x < 0.4 and any(abs(y - line) < 0.03 for line in (-0.4, -0.2, 0.0, 0.2, 0.4)):
        return (120, 100, 70)
    return PAPER


ITEM_ICONS["book"] = _book
ITEM_ICONS["page"] = _page
ITEM_ICON_FILES[BOOK_ICON_FILE] = "book"
ITEM_ICON_FILES[PAGE_ICON_FILE] = "page"


def item_icon(kind):
    """The icon as a TGA, rows top first; edges softened by four samples a texel."""
    shape = ITEM_ICONS[kind]
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, ICON_SIZE, ICON_SIZE, 32, 0x28))
    for py in range(ICON_SIZE):
        for px in range(ICON_SIZE):
            r = g = b = hits = 0
            for sy in (0.25, 0.75):
                for sx in (0.25, 0.75):
                    colour = shape(2 * (px + sx) / ICON_SIZE - 1, 2 * (py + sy) / ICON_SIZE - 1)
                    if colour:
                        r, g, b, hits = r + colour[0], g + colour[1], b + colour[2], hits + 1
            out += bytes((b // hits, g // hits, r // hits, 255 * hits // 4) if hits else (0, 0, 0, 0))
    return bytes(out)


def icon_item(kind):
    g, s = mw.cube_model()
    data, expanded = stored_mesh(0, *box(0, 1.0))
    g["meshes"] = [expanded]
    return stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL, extra=[(CHUNK_IMAGE, ui_image_chunk(item_icon(kind)))])


# The sparkle that marks a dropped item (the item views' model 23098, in the start-up set):
# a gem of eight faces, 24 units tall and 16 across, floating 18 units over the point the
# item lies on (z down), drawn with gen_art.py's SPARKLE_TEXTURE; it shows where a drop
# lies whose own model is small.
SPARKLE_FILE = 23098
SPARKLE_TEXTURE = 0x7240
SPARKLE_TOP, SPARKLE_MIDDLE, SPARKLE_BOTTOM, SPARKLE_RADIUS = -42.0, -30.0, -18.0, 8.0


def sparkle():
    centre = (0.0, 0.0, SPARKLE_MIDDLE)
    ring = [(SPARKLE_RADIUS, 0.0, SPARKLE_MIDDLE), (0.0, SPARKLE_RADIUS, SPARKLE_MIDDLE),
            (-SPARKLE_RADIUS, 0.0, SPARKLE_MIDDLE), (0.0, -SPARKLE_RADIUS, SPARKLE_MIDDLE)]
    positions, normals, uvs, indices = [], [], [], []
    for tip in ((0.0, 0.0, SPARKLE_TOP), (0.0, 0.0, SPARKLE_BOTTOM)):
        for i in range(4):
            face = [tip, ring[i], ring[(i + 1) % 4]]
            e1 = [face[1][k] - face[0][k] for k in range(3)]
            e2 = [face[2][k] - face[0][k] for k in range(3)]
            n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
            middle = [sum(p[k] for p in face) / 3 - centre[k] for k in range(3)]
            # Wound counter-clockwise seen from outside, as the box's faces are.
            if sum(n[k] * middle[k] for k in range(3)) < 0:
                face = [face[0], face[2], face[1]]
                n = [-v for v in n]
            length = sum(v * v for v in n) ** 0.5
            base = len(positions)
            positions += face
            normals += [tuple(v / length for v in n)] * 3
            uvs += [(0.5, 0.0), (0.0, 1.0), (1.0, 1.0)]
            indices += [base, base + 1, base + 2]
    g = mw.empty_geometry()
    g["textures"] = [id_path(SPARKLE_TEXTURE)]
    g["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                     "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": 0}]}]
    data, expanded = stored_mesh(0, positions, normals, uvs, indices)
    g["meshes"] = [expanded]
    s = mw.empty_skeleton()
    # Heights over the ground, as an agent's box has them (z down in the mesh).
    s["cylinders"] = [(0, SPARKLE_RADIUS, -SPARKLE_TOP, -SPARKLE_BOTTOM)]
    return stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL)


def served_files():
    """file id -> bytes of the stored files the file servers serve."""
    out = _Collect()
    write_all(out)
    files = {FILE_IDS[name]: out.files[name] for name in REALM_FILES}
    files[TARGET_CURSOR_FILE] = target_cursor()
    files[STARTER_ITEM_FILE] = starter_item()
    for file_id, kind in ITEM_ICON_FILES.items():
        files[file_id] = icon_item(kind)
    files[SPARKLE_FILE] = sparkle()
    return files
