#!/usr/bin/env python3
"""Map files of the client's kind, for its tests and the realm's file servers. Written
from the description of the map file format, never from the client's reader.

A map file is a chunk container, all numbers little-endian:
  container        "ffvr", u8 container type (3 client maps, 1 the others), then chunks
                   {u32 id, u32 bytes, data} back to back; empty chunks are not written
  chunk id         kind | chunk type << 24 | stage << 28: chunk type 0 the kind's data,
                   1 its dependency list; stage 0 raw, 1 stripped (as downloaded),
                   2 bloated (as loaded)
  dependency list  u32 signature 0x29939830 (readers also take 0x76981124), u8 version 1,
                   then UTF-16 names each ended by a NUL, to the end of the chunk; a name
                   is 1..259 characters and is the id path of an archive file
  id path          characters (id - 1) % 0xFF00 + 0x100 and (id - 1) // 0xFF00 + 0x100,
                   then 0x100 + stream for a stream other than 0
  tagged section   u8 tag, then (not in the stripped stage) u32 length of what follows

Kinds written with their contents: Header (0), Terrain (2, terrainwriter.py), Mission
(7), Map Parameters (12), Environment (9, envwriter.py), Water (6), Shore (16), CubeMap
(19), VisData (20) and Occluders (21) (layerwriter.py), and Props (4), Locations (10),
Collision (14), Light (15) and Sound (18) (propswriter.py, empty in the test maps but for
one prop in the "props" map), and
Sight (17, sightwriter.py: the test maps have no solids, so its conversion is empty).
Every other kind is an opaque chunk that a client converts by copying until its layer
has a format; a layer that gets one adds here a function making its stripped bytes and
registers in BLOATERS the function that turns them into the bloated bytes, so that
`bloated()` stays the client's expected conversion. The client maps carry no Path
chunk: its bloated form is built from the other layers by the client itself, and the
loader makes an empty path layer in its place; pathwriter.py writes path chunks.

  mapwriter.py OUTDIR    writes the test maps (see test_maps()) as OUTDIR/NAME.map, the
                         expected conversion of each as NAME.bloated.map, and what each
                         holds in OUTDIR/maps.txt: lines "NAME KEY VALUE..." (see facts())
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import envwriter  # noqa: E402
import layerwriter  # noqa: E402
import propswriter  # noqa: E402
import sightwriter  # noqa: E402
import terrainwriter  # noqa: E402
import zoneswriter  # noqa: E402

M32 = 0xFFFFFFFF

# Stages and chunk types.
STAGE_RAW, STAGE_STRIP, STAGE_BLOAT = 0, 1, 2
DATA, DEPENDENCIES = 0, 1

# Kinds.
HEADER, EDITOR_OLD, TERRAIN, ZONES, PROPS, OBSOLETE_1, WATER, MISSION, PATH, ENVIRONMENT, \
    LOCATIONS, OBSOLETE_2, PARAMS, EDITOR, COLLISION, LIGHT, SHORE, SIGHT, SOUND, CUBEMAP, \
    VISDATA, OCCLUDERS, PATHENGINE = range(23)

# A client map's kinds in load order; its container type and stage.
CLIENT_KINDS = (HEADER, PARAMS, PROPS, ZONES, COLLISION, CUBEMAP, TERRAIN, MISSION, WATER, PATH,
                ENVIRONMENT, LOCATIONS, LIGHT, SHORE, SIGHT, SOUND, VISDATA, OCCLUDERS, PATHENGINE)
CLIENT_CONTAINER = 3

RIFF_SIGNATURE = b"ffvr"
PATH_SIGNATURE = 0x29939830
PATH_SIGNATURE_OLD = 0x76981124
PATH_VERSION = 1
PATH_NAME_CHARS = 260                   # a name is shorter

HEADER_MAGIC = 0x39871124
HEADER_VERSION = 3

PARAMS_MAGIC = 0x5943EEEF
PARAMS_VERSION = 2
REVISION_SHIFT = 24
FLAG_REVISION_3 = 0x20                  # readers set it for revision 3 and later
CHUNK_DIMS = 3072

MISSION_MAGIC = 0x40010020
MISSION_VERSION = 10

ID_PATH_BASE = 0x100
ID_PATH_RANGE = 0xFF00

# The string hash: three words, each character stirred in through a table of 16.
HASH_TABLE = (0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED,
              0xCE1C088C, 0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365,
              0x3C14FF04, 0x5056AF4F)


def str_hash_i(text):
    """The case-insensitive string hash of UTF-16 text: a-z enter as A-Z."""
    h, r, a = 0xE2C15C9D, 0x325D1EAE, 0x2170A28A
    units = struct.unpack("<%dH" % (len(text.encode("utf-16-le")) // 2), text.encode("utf-16-le"))
    for c in units:
        if 0x61 <= c <= 0x7A:
            c -= 0x20
        h = (c ^ (h << 3)) & M32
        a = (a + HASH_TABLE[h & 15]) & M32
        r ^= (a + h) & M32
    return r


def id_path(file_id, stream=0):
    """The name of an archive file (and stream) as the client's file API spells it."""
    assert 0 < file_id <= ID_PATH_RANGE * ID_PATH_RANGE and 0 <= stream <= 0xFF
    path = chr((file_id - 1) % ID_PATH_RANGE + ID_PATH_BASE) + chr((file_id - 1) // ID_PATH_RANGE + ID_PATH_BASE)
    return path + (chr(ID_PATH_BASE + stream) if stream else "")


def chunk_id(kind, chunk_type, stage):
    assert kind < 1 << 24 and chunk_type in (DATA, DEPENDENCIES) and stage < 16
    return kind | chunk_type << 24 | stage << 28


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def f32(value):
    """value as the nearest 32-bit float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


# ---------------------------------------------------------------------------
# Chunk contents
# ---------------------------------------------------------------------------

def header(version=HEADER_VERSION, magic=HEADER_MAGIC):
    return struct.pack("<II", magic, version)


def name_value(name):
    """What the guid words are combined with: the hash of the name without its first
    character, doubled, XOR the hash of the whole name."""
    return (str_hash_i(name[1:]) * 2 ^ str_hash_i(name)) & M32


def map_params(rect, revision, guid, name, flags=0):
    """Map Parameters for the file loaded under name: the rectangle, the flags with the
    revision in the top byte, the guid words stored XOR the name's value."""
    value = name_value(name)
    words = [(g ^ value) & M32 for g in guid]
    return struct.pack("<IB4fI4I", PARAMS_MAGIC, PARAMS_VERSION, *rect,
                       (revision << REVISION_SHIFT | flags) & M32, *words)


def loaded_flags(revision, flags=0):
    """The flags a reader holds after loading: revision 0 reads as 1, and revision 3 or
    later sets bit 5."""
    revision = revision or 1
    out = revision << REVISION_SHIFT | flags
    return out | FLAG_REVISION_3 if revision >= 3 else out


def mission(eye, target, points0, points1, pairs):
    """The Mission chunk: the loading camera and three start lists; points are
    (x, y, angle byte, value) with whole-number coordinates, pairs (a, b)."""
    out = struct.pack("<IB3f3f", MISSION_MAGIC, MISSION_VERSION, *eye, *target)
    for points in (points0, points1):
        out += struct.pack("<H", len(points))
        out += b"".join(struct.pack("<iibI", *p) for p in points)
    out += struct.pack("<H", len(pairs))
    out += b"".join(struct.pack("<II", *p) for p in pairs)
    return out


def mission_angle(byte):
    """A start point's angle in radians as a reader computes it in 32-bit floats."""
    return f32(f32(byte * f32(3.1415927)) / 127)


def dependency_list(names, signature=PATH_SIGNATURE, version=PATH_VERSION, unended=False):
    """A dependency list; unended leaves the last name without its NUL."""
    out = struct.pack("<IB", signature, version) + b"".join(utf16z(n) for n in names)
    return out[:-2] if unended and names else out


def opaque(kind, size):
    """Bytes of a kind whose format is not written yet: a recognisable pattern."""
    return bytes((kind * 37 + i * 11) & 0xFF for i in range(size))


def section(stage, tag, payload):
    """A tagged section of a layer's chunk."""
    assert 0 <= tag < 256
    return bytes([tag]) + (b"" if stage == STAGE_STRIP else struct.pack("<I", len(payload))) + payload


# Kind -> function(stripped data) -> bloated data; kinds without one are copied.
BLOATERS = {TERRAIN: terrainwriter.bloat, PROPS: propswriter.bloat, LOCATIONS: propswriter.locations_bloat,
            ZONES: zoneswriter.bloat}


# ---------------------------------------------------------------------------
# Containers
# ---------------------------------------------------------------------------

class MapFile:
    """A map file being written: chunks in the order they were added."""

    def __init__(self, container_type=CLIENT_CONTAINER, stage=STAGE_STRIP):
        self.container_type = container_type
        self.stage = stage
        self.chunks = []                    # (id, bytes)

    def add(self, kind, data=None, dependencies=None):
        """The kind's data and (a list of names, or bytes of a list chunk) its
        dependencies, at the file's stage."""
        if data:
            self.chunks.append((chunk_id(kind, DATA, self.stage), bytes(data)))
        if dependencies is not None:
            chunk = dependencies if isinstance(dependencies, bytes) else dependency_list(dependencies)
            self.chunks.append((chunk_id(kind, DEPENDENCIES, self.stage), chunk))
        return self

    def get(self, kind, chunk_type=DATA):
        for cid, data in self.chunks:
            if cid == chunk_id(kind, chunk_type, self.stage):
                return data
        return None

    def to_bytes(self):
        out = RIFF_SIGNATURE + bytes([self.container_type])
        for cid, data in self.chunks:
            if data:
                out += struct.pack("<II", cid, len(data)) + data
        return out

    def bloated(self, kinds=CLIENT_KINDS):
        """The conversion to the loadable stage: each kind in load order, its data
        through its bloater, its dependency list written again in the current form.
        A list that a converter refuses is carried over as it is, for loader tests."""
        assert self.stage == STAGE_STRIP
        out = MapFile(self.container_type, STAGE_BLOAT)
        for kind in kinds:
            data, chunk = self.get(kind), self.get(kind, DEPENDENCIES)
            if data and kind == SIGHT and self.get(PARAMS):
                # The build splits the map rectangle (a map without one fails to convert).
                data = sightwriter.empty_bloat(data, struct.unpack_from("<4f", self.get(PARAMS), 5))
            names = read_dependency_list(chunk) if chunk else None
            if data and kind == PROPS:
                # The collision build reads the models' collision streams by name.
                data = propswriter.bloat(data, names or (), PROP_MODELS)
            elif data:
                data = BLOATERS.get(kind, lambda d: d)(data)
            out.add(kind, data, chunk if chunk and names is None else names or None)
        return out


def valid_name(name):
    """Whether a dependency name is one readers accept: 1..259 characters, an id path."""
    return 0 < len(name) < PATH_NAME_CHARS and len(name) in (2, 3) and all(ord(c) >= ID_PATH_BASE for c in name)


def read_dependency_list(chunk):
    """The names of a list (a last name without NUL is dropped), or None when a reader
    refuses it."""
    if len(chunk) < 5:
        return None
    signature, version = struct.unpack_from("<IB", chunk)
    if signature not in (PATH_SIGNATURE, PATH_SIGNATURE_OLD) or version != PATH_VERSION:
        return None
    names = chunk[5:5 + (len(chunk) - 5) // 2 * 2].decode("utf-16-le").split("\0")[:-1]
    return names if all(valid_name(n) for n in names) else None


# ---------------------------------------------------------------------------
# The test maps
# ---------------------------------------------------------------------------

TEST_MAP_FILE_ID = 0x4001               # the archive file the tests store maps as
CLIENT_RECT = (-9216.0, -3072.0, 6144.0, 6144.0)
CLIENT_GUID = (0x01234567, 0x89ABCDEF, 0xDEADBEEF, 0x00C0FFEE)
CLIENT_EYE = (1200.0, -800.0, -2500.0)
CLIENT_TARGET = (1500.0, -300.0, -40.0)
CLIENT_POINTS0 = ((100, -200, 64, 7), (-3000, 2500, -127, 0xFFFFFFFF), (0, 0, 0, 0))
CLIENT_POINTS1 = ((512, 1024, 127, 3),)
CLIENT_PAIRS = ((0x11, 0x22), (0xAABBCCDD, 1))
PROPS_NAMES = (id_path(0x300101), id_path(0x300201, 1))
# The "props" map stands one prop of the first props model on the ground cover's side of
# the camera, 60 units above the flat ground at -200. Its model file holds walkable
# layers; its collision stream gives no edges and a radius of 150.
CLIENT_PROPS = ({"name": 0, "pos": (300.0, 300.0, -260.0), "angles": (0, 0, 0), "scale": 128, "flags": 0,
                 "outline": []},)
PROP_MODELS = {PROPS_NAMES[0]: ((), ((0, 150.0),))}
def tile_names(terrain):
    """One tile texture name per tile type of the terrain: enough for every id it uses."""
    return tuple(id_path(0x300301 + 0x100 * k) for k in range(len(terrain.tile_types)))


WATER_NAMES = tuple(id_path(0x300401 + 0x100 * k) for k in range(32))
SHORE_NAMES = (id_path(0x302401),)
ZONES_NAMES = tuple(id_path(0x302601 + 0x100 * k) for k in range(3))


def layer_chunks(rect):
    """Kind -> (data, dependency names or None) of the layers written by layerwriter.py:
    a little of everything, placed inside the rectangle."""
    x0, y0, x1, y1 = rect
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    chunks_x, chunks_y = int((x1 - x0) // CHUNK_DIMS), int((y1 - y0) // CHUNK_DIMS)
    grey = layerwriter.dds_cube(4, [0xFF808080] * 6)
    return {
        ENVIRONMENT: (envwriter.map_environment(rect), envwriter.map_environment_names(id_path)),
        ZONES: (zoneswriter.map_zones(rect, ZONES_NAMES), ZONES_NAMES),
        WATER: (layerwriter.water(), WATER_NAMES),
        SHORE: (layerwriter.shore([(False, 40.0, 0.75, 0.5, [(cx - 500, cy), (cx, cy + 300), (cx + 700, cy)], 0),
                                   (True, 30.0, 1.0, 0.0, [(cx, cy - 800), (cx + 400, cy - 600),
                                                           (cx, cy - 400)], 0)]), SHORE_NAMES),
        CUBEMAP: (layerwriter.cubemap([(cx, cy, -100, 1, grey), (cx + 2000, cy, -100, 0, grey)]), None),
        VISDATA: (layerwriter.visdata(chunks_x, chunks_y, {(0, 0): (-900.0, 4.0, layerwriter.run_code([3] * 40 + [0] * 216)),
                                                           (1, 0): (-500.0, 2.0, bytes([5, 5, 0, 9, 9, 3]))}), None),
        OCCLUDERS: (layerwriter.occluders([(7, [(cx, cy, 0), (cx + 100, cy, 0), (cx + 100, cy, -300), (cx, cy, -300)]),
                                           (8, [(cx + 30000, cy, 0), (cx + 30100, cy, -200), (cx + 30000, cy, -200)])]),
                    None),
    }


def client_map(name, rect=CLIENT_RECT, revision=3, guid=CLIENT_GUID, leave_out=(), opaque_size=48, terrain=None,
               props=(), layers=None, terrain_names=None, props_names=PROPS_NAMES):
    """A stripped client map loaded under name: every kind but Path present unless left
    out, Props and Terrain with dependency lists (Terrain's in the older signature). The
    terrain is a flat one over the rectangle unless one is given; layers (kind -> (data,
    names)) take the place of layer_chunks' own, terrain_names of one name per tile type."""
    out = MapFile()
    layers = {**layer_chunks(rect), **(layers or {})}
    small = {COLLISION: propswriter.collision([]), LOCATIONS: propswriter.locations([]),
             LIGHT: propswriter.lights([]), SOUND: propswriter.sound((propswriter.NO_NAME, propswriter.NO_NAME), []),
             SIGHT: sightwriter.stripped()}
    for kind in CLIENT_KINDS:
        if kind in leave_out or kind == PATH:
            continue
        if kind in layers:
            out.add(kind, *layers[kind])
        elif kind == HEADER:
            out.add(kind, header())
        elif kind == PARAMS:
            out.add(kind, map_params(rect, revision, guid, name))
        elif kind == MISSION:
            out.add(kind, mission(CLIENT_EYE, CLIENT_TARGET, CLIENT_POINTS0, CLIENT_POINTS1, CLIENT_PAIRS))
        elif kind == PROPS:
            out.add(kind, propswriter.stripped(list(props)), props_names)
        elif kind in small:
            out.add(kind, small[kind])
        elif kind == TERRAIN:
            t = terrain or terrainwriter.flat_terrain(int((rect[2] - rect[0]) // terrainwriter.TILE),
                                                      int((rect[3] - rect[1]) // terrainwriter.TILE))
            out.add(kind, terrainwriter.stripped_chunk(t),
                    dependency_list(terrain_names or tile_names(t), PATH_SIGNATURE_OLD))
        else:
            out.add(kind, opaque(kind, opaque_size))
    return out


def test_maps():
    """name -> stripped MapFile of every test map, each loaded under the id path of
    TEST_MAP_FILE_ID."""
    name = id_path(TEST_MAP_FILE_ID)
    maps = {
        "client": client_map(name),
        "props": client_map(name, props=CLIENT_PROPS),
        # Water, Light and Sound are made by the loader when absent.
        "lean": client_map(name, leave_out=(WATER, LIGHT, SOUND)),
        "noheader": client_map(name, leave_out=(HEADER,)),
        "noparams": client_map(name, leave_out=(PARAMS,)),
        "header2": client_map(name, leave_out=(HEADER,)).add(HEADER, header(version=2)),
        "rev0": client_map(name, revision=0),
    }
    # Without props data there is no props layer, which the sight build needs.
    deps_only = client_map(name, leave_out=(PROPS, SIGHT))
    deps_only.add(PROPS, None, PROPS_NAMES)
    maps["depsonly"] = deps_only
    for case, names, extra in (("longname", PROPS_NAMES + ("x" * 260,), {}),
                               ("notanid", PROPS_NAMES + ("props.dat",), {}),
                               ("emptyname", PROPS_NAMES[:1] + ("",), {}),
                               ("unended", PROPS_NAMES, {"unended": True}),
                               ("badsignature", PROPS_NAMES, {"signature": 0x12345678}),
                               ("badversion", PROPS_NAMES, {"version": 2})):
        m = client_map(name, leave_out=(PROPS,))
        m.add(PROPS, propswriter.stripped([]), dependency_list(names, **extra))
        maps[case] = m
    return maps


def facts(name, m):
    """What a test map holds, as manifest lines."""
    lines = ["%s size %d" % (name, len(m.to_bytes()))]
    params = m.get(PARAMS)
    if params:
        magic, version, x0, y0, x1, y1, flags = struct.unpack_from("<IB4fI", params)
        revision = flags >> REVISION_SHIFT
        lines.append("%s rect %r %r %r %r" % (name, x0, y0, x1, y1))
        lines.append("%s flags 0x%08x" % (name, loaded_flags(revision, flags & 0xFFFFFF)))
        lines.append("%s guid %s" % (name, " ".join("0x%08x" % g for g in CLIENT_GUID)))
    lines.append("%s eye %r %r %r" % ((name,) + CLIENT_EYE))
    lines.append("%s target %r %r %r" % ((name,) + CLIENT_TARGET))
    for n, points in enumerate((CLIENT_POINTS0, CLIENT_POINTS1)):
        lines.append("%s starts%d %d" % (name, n, len(points)))
        for i, (x, y, angle, value) in enumerate(points):
            lines.append("%s start%d.%d %r %r %r %u" % (name, n, i, float(x), float(y), mission_angle(angle), value))
    lines.append("%s starts2 %d" % (name, len(CLIENT_PAIRS)))
    for i, (a, b) in enumerate(CLIENT_PAIRS):
        lines.append("%s start2.%d %u %u" % (name, i, a, b))
    return lines


def write_test_maps(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    manifest = ["# name key values: what mapwriter.py wrote; maps are loaded as file %#x" % TEST_MAP_FILE_ID]
    import placewriter
    # The realm's place with the test maps: the fuzz of the loader runs on it.
    maps = dict(test_maps(), place=placewriter.place_map(id_path(TEST_MAP_FILE_ID)))
    for name, m in sorted(maps.items()):
        with open(os.path.join(out_dir, name + ".map"), "wb") as f:
            f.write(m.to_bytes())
        with open(os.path.join(out_dir, name + ".bloated.map"), "wb") as f:
            f.write(m.bloated().to_bytes())
        manifest += facts(name, m)
    with open(os.path.join(out_dir, "maps.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


def self_check():
    # The hash of the empty text, and case folding.
    assert str_hash_i("") == 0x325D1EAE
    assert str_hash_i("abc") == str_hash_i("ABC")
    assert id_path(1) == "\u0100\u0100" and id_path(0xFF01) == "\u0100\u0101"
    assert len(map_params(CLIENT_RECT, 3, CLIENT_GUID, "ab")) == 41
    assert math.isclose(mission_angle(127), 3.1415927, rel_tol=1e-6)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    self_check()
    write_test_maps(sys.argv[1])
