#!/usr/bin/python3
"""The composite data file (archive file 13290) and the files it names, written from the
file's own description:

  u8 race count R; R x 11 x 20 id lists, race outer, profession 0..10, type 0..19 inner,
  each a u16 count and that many u16 composite ids; then item records to the end, each a
  u32 word and one u32 archive file id for every set bit 0..10 of the word, lowest bit
  first. The first record is composite id 0. Word bits: 0..10 file slot present, 11 the
  skin texture may be tinted without a mask, 14 overlay geometry, 17 development item,
  18..21 profession, 22..31 type. File slots: 0 geometry, 1 armour texture, 2 its mask,
  3 skin texture, 4 its mask (sex 0), 5..9 the same for sex 1, 10 geometry of both.
  Textures exist at their id and as a copy of half the size at id + 1.

The realm's set (realm_set): three races, each with a skeleton per sex, four body parts,
faces, hair styles and an emblem for professions 1..10 (the person of bodywriter.py;
race 0 and profession 1 with MANY_FACES faces of each sex), the body parts with skin
masks that keep the skin colour off their clothes; items (their part's shape grown) for
every profession (a helm, a dyed chest with a colour mask, an overlay glove, boots tinted
without a mask, legs, a development chest and a cape of shared geometry); the costume body
2801 and the face-covering headpieces; linked weapons (model files of their own, one
dyeable through a mask); the cape, design and emblem art of the game data's first rows;
the default cube and interface textures.
Model files are stored as the file servers send them (storedwriter.py's layouts);
textures are DDS files of DXT1 (skin) or DXT5 blocks, each block one colour
(a texel function says which: bodywriter.paint for the person) and one alpha.

  compositewriter.py OUTDIR   writes every file of the realm's set as OUTDIR/<id>.bin,
                              the facts the tests read (OUTDIR/facts.txt: "key value..."),
                              the variant data files (OUTDIR/variants/<name>.bin) and
                              OUTDIR/costume.bin (the set's data file with records up to
                              the game data's costume parts)
"""

import os
import struct
import sys

import bodywriter as bw
import storedwriter as sw
import modelwriter as mw
from modelwriter import u8, u16, u32, f32

DATA_FILE_ID = 13290
PROFESSIONS = 11
TYPES = 20
RACES = 3
FILE_SLOTS = 11

WORD_SKIN_TINT = 1 << 11
WORD_OVERLAY = 1 << 14
WORD_DEV = 1 << 17


def word(kind, profession=0, files=(), skin_tint=False, overlay=False, dev=False):
    """An item word: its type, profession and the slots of the files that follow."""
    w = kind << 22 | (profession & 0xF) << 18
    for slot in files:
        w |= 1 << slot
    return w | (WORD_SKIN_TINT if skin_tint else 0) | (WORD_OVERLAY if overlay else 0) | (WORD_DEV if dev else 0)


def data_file(races, lists, records):
    """lists: {(race, profession, type): [ids]}; records: [(word, {slot: file id})] by id."""
    out = bytearray(u8(races))
    for race in range(races):
        for profession in range(PROFESSIONS):
            for kind in range(TYPES):
                ids = lists.get((race, profession, kind), [])
                out += u16(len(ids)) + b"".join(u16(i) for i in ids)
    for w, files in records:
        out += u32(w)
        for slot in range(FILE_SLOTS):
            if w & 1 << slot:
                out += u32(files[slot])
    return bytes(out)


# ---------------------------------------------------------------------------
# Textures: DDS files of one-colour blocks
# ---------------------------------------------------------------------------
def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def dds(fourcc, width, height, levels):
    """The DDS header of a block texture with its mip levels."""
    block = 8 if fourcc == b"DXT1" else 16
    header = [0] * 31
    header[0] = 124
    header[1] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000
    header[2] = height
    header[3] = width
    header[4] = max(1, width // 4) * max(1, height // 4) * block
    header[6] = levels
    header[18] = 32
    header[19] = 0x4
    body = struct.pack("<31I", *header)
    body = body[:80] + fourcc + body[84:]
    body = body[:104] + struct.pack("<I", 0x1000 | 0x400000 | 0x8) + body[108:]
    return b"DDS " + body


def block_texture(fourcc, width, height, texel):
    """A block texture whose texel(u, v) (u, v in 0..1 across the picture) gives the
    (r, g, b, a) of the block holding that point; every level down to one block."""
    levels, w, h = 1, width, height
    while w > 4 or h > 4:
        w, h, levels = max(4, w // 2), max(4, h // 2), levels + 1
    out = bytearray(dds(fourcc, width, height, levels))
    w, h = width, height
    for _ in range(levels):
        bw, bh = max(1, w // 4), max(1, h // 4)
        for by in range(bh):
            for bx in range(bw):
                r, g, b, a = texel((bx + 0.5) / bw, (by + 0.5) / bh)
                c = rgb565(r, g, b)
                colour = struct.pack("<HHI", c, c, 0)
                out += colour if fourcc == b"DXT1" else bytes([a, a, 0, 0, 0, 0, 0, 0]) + colour
        w, h = max(4, w // 2), max(4, h // 2)
    return bytes(out)


def checker(a, b, cells_x, cells_y, alpha=255):
    """Two colours in cells_x x cells_y cells."""
    def texel(u, v):
        colour = a if (int(u * cells_x) + int(v * cells_y)) % 2 == 0 else b
        return colour + (alpha,)
    return texel


def half_mask(u, v):
    """A colour mask: the left half tinted fully, the right half a quarter, a band
    across the middle not at all."""
    if 0.4 <= v < 0.6:
        return (255, 255, 255, 0)
    return (255, 255, 255, 255 if u < 0.5 else 64)


def texture_files(fourcc, width, height, texel):
    """The texture at its id and its reduced copy at id + 1."""
    return [block_texture(fourcc, width, height, texel),
            block_texture(fourcc, max(4, width // 2), max(4, height // 2), texel)]


# ---------------------------------------------------------------------------
# Blit rectangles: where each component's texture goes (the game data's table, which
# gen_gamedata_items.py writes from BLIT_RECTS)
# ---------------------------------------------------------------------------
BLIT_SKIN, BLIT_ARMOR, BLIT_EMBLEM = 0, 1, 2
BLIT_RECTS = {
    (BLIT_SKIN, 0): [(0, 0, 128, 128)],
    (BLIT_SKIN, 3): [(128, 0, 128, 128), (256, 0, 128, 128)],
    (BLIT_SKIN, 4): [(384, 0, 128, 128)],
    (BLIT_SKIN, 5): [(0, 128, 128, 128)],
    (BLIT_SKIN, 6): [(128, 128, 128, 128), (256, 128, 128, 64), (256, 192, 128, 64)],
}
for _component in range(7):
    BLIT_RECTS[(BLIT_ARMOR, _component)] = [(256 * (_component % 2), 128 * (_component // 2), 256, 128)]


def bounds(blit, component):
    rects = BLIT_RECTS.get((blit, component), [])
    if not rects:
        return None
    x0 = min(r[0] for r in rects)
    y0 = min(r[1] for r in rects)
    x1 = max(r[0] + r[2] for r in rects)
    y1 = max(r[1] + r[3] for r in rects)
    return x0, y0, x1, y1


def component_size(blit, component):
    b = bounds(blit, component)
    return b[2] - b[0], b[3] - b[1]


# ---------------------------------------------------------------------------
# Model files
# ---------------------------------------------------------------------------
# Attachment keys: the portrait's eye, the creation page's look, items of the old scene,
# and the four links of a composite.
EYE_KEY = 39456
CREATION_KEY = 36543
ITEM_KEY = 0xA4
LINK_KEYS = (0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F)
FOCUS_KEY = 0x64B0B3FA
IDLE = 0x8985FC38
OTHER = 0x7F6FAA22
# The body's own motions, numbered after the idle so that the scene's sequences keep
# their places (a stored skeleton holds its sequences in the order of their ids).
WALK, RUN, TURN, ACTION = 0x9A11C001, 0x9A11C002, 0x9A11C003, 0x9A11C004
SEQUENCE_IDS = {"other": OTHER, "idle": IDLE, "idle2": IDLE, "walk": WALK, "run": RUN, "turn": TURN,
                "action": ACTION}
# A model plays its first sequence for an id it lacks: the first is a standing one, the
# "other" motion again under an id below every other, so that the fall (whose ids come
# before OTHER's) is never what a lacking id shows.
REST = 0x10000001
# The character animations the client's rows name (base number, the person's motion that
# plays it, events as (fraction of the motion, event)), each in the stances of STANCES:
# event 1 the blow or the cast's release, 2 and 6 the left and right foot down, 19 the
# missile's launch, 21 the weapon's release. OTHER and IDLE are already stance-'u' ids
# (rows 18 and 2); the other rows reach these through the client's fallbacks (an attack
# through the alert idle, a knockdown through the hit). The dying row's fall (row 61, the
# dead, plays its end) and the hit reaction's flinch come before the body's own ids.
STEPS = [(0.25, 2), (0.75, 6)]
BLOW = [(0.3, 19), (0.45, 1), (0.55, 2), (0.7, 21), (0.8, 6)]
CAST = [(0.5, 1)]
ANIMATIONS = [
    (0x365BE353, "walk", STEPS), (0x3712C1C2, "walk", STEPS), (0x372C6088, "walk", STEPS),
    (0x35A3BF31, "walk", STEPS),
    (0x365BEA51, "run", STEPS), (0x365BF223, "run", STEPS), (0x365BD0E4, "run", STEPS), (0x37136D6F, "run", STEPS),
    (0x372D0C35, "run", STEPS), (0x371386DC, "run", STEPS), (0x372D25A2, "run", STEPS),
    (0x36FF1A97, "turn", []),
    (0x3712868A, "idle2", BLOW), (0x372F7BDC, "idle2", []), (0x37128598, "idle2", []),
    (0x34D2901F, "action", BLOW), (0x35621277, "action", CAST), (0x37306E37, "action", CAST),
    (0x36557AF2, "idle2", []), (0x3719E6E0, "idle2", []), (0x36738A6D, "action", []), (0x35B1C59C, "action", CAST),
    (0x30213BC4, "die", []), (0x338019B5, "hit", []),
]
STANCES = "us"
# A material layer's texture argument of the file format: 1 blit slot 0, 2 slot 1, 3
# slot 2; 0x20 adds the alternate (mask) texture that follows the layer's.
ARG_SLOT = {0: 1, 1: 2, 2: 3}


def sequence(ident, end):
    return {"file": 0, "id": ident, "start": 0, "end": end, "first": 0, "last": 0, "loop": 0, "speed": 1.0}


def skeleton_file(race, sex):
    """A composited skeleton: the body's bones (bodywriter.py), the root carrying the
    attachment points, layer 0's cylinder as tall as the body, and the sequences. Link 2
    shares its key with the eye: the head's one point serves both.
    A cylinder's top and bottom are heights above the feet (the model's z grows down:
    the top of the head is at z = -height); layers 1 and 2 take layer 0's. The focus
    point (FOCUS_KEY, the one a doll's framings centre on, with layer 2's radius as the
    half-height a computed field of view shows) sits in the middle of the head."""
    height = body_height(race, sex)
    s = mw.empty_skeleton()
    s["fileflags"] = 0x1
    s["cylinders"] = [(0, 10.0, height, 0.0)]
    attach = [(EYE_KEY, 0.0, 0.0, -height + 8.0, 0, 0), (ITEM_KEY, 10.0, 0.0, -height / 2, 0, 0),
              (CREATION_KEY, 0.0, 0.0, -height + 20.0, 0, 0),
              (LINK_KEYS[0], 12.0, 0.0, -height * 0.45, 0, 0), (LINK_KEYS[1], -12.0, 0.0, -height * 0.45, 0, 0),
              (LINK_KEYS[3], -12.0, 2.0, -height * 0.5, 0, 0), (FOCUS_KEY, 0.0, 0.0, -height + 6.0, 0, 0)]
    s["attach"] = attach
    build = bw.Build(race, sex)
    translations, rotations = bw.bone_keys(race, sex)
    bones = []
    for bone, (pivot, parent) in enumerate(zip(build.pivots(), bw.PARENTS)):
        flags = (0 if parent is None else parent + 1) | ((len(attach) << 8) if bone == bw.ROOT else 0)
        bones.append((pivot, flags, (translations[bone], [], [])))
    s["bones"] = bones
    spans = {name: (start, end) for name, start, end in bw.SEQUENCE_SPANS}
    s["sequences"] = [dict(sequence(SEQUENCE_IDS[name], end), start=start) for name, start, end in bw.SEQUENCE_SPANS
                      if name in SEQUENCE_IDS]
    s["sequences"].append(dict(sequence(REST, spans["other"][1]), start=spans["other"][0]))
    for base, name, events in ANIMATIONS:
        start, end = spans[name]
        for letter in STANCES:
            assert mw.stance_id(base, letter) > REST, "a lacking id would play a row's motion"
            first = len(s["markers"])
            # Marker times count from the sequence's start.
            s["markers"] += [(round((end - start) * f), e) for f, e in events]
            s["sequences"].append(dict(sequence(mw.stance_id(base, letter), end), start=start, first=first,
                                       last=len(s["markers"])))
    return sw.stored_file(None, [], s, rotations, [], mw.TYPE_ANIMATION)


def boxes_mesh(boxes, region):
    """One mesh of boxes (low, high corners), every face mapped onto region (u0, v0, u1,
    v1) of its blit texture."""
    positions, normals, uvs, indices = [], [], [], []
    u0, v0, u1, v1 = region
    for low, high in boxes:
        m = mw.box_mesh(0, low, high)
        base = len(positions)
        for v in m["vertices"]:
            positions.append(tuple(float(c) for c in v["pos"]))
            normals.append(v["normal"])
            u, w = v["uv"][0]
            uvs.append((u0 + u * (u1 - u0), v0 + w * (v1 - v0)))
        indices += [base + i for i in m["indices"][0]]
    return positions, normals, uvs, indices


def composite_geometry(g, meshes):
    """The stored geometry chunk of a part that joins a composite: its meshes keep their
    group words (section flag 0x1), which the composite's skeleton binds."""
    chunk = bytearray(sw.stored_geometry(g, meshes))
    chunk[8:12] = u32(struct.unpack_from("<I", chunk, 8)[0] | 0x1)
    return bytes(chunk)


def part_file(mesh, blit, component, texture_names, class_flags=0, image=None):
    """A part's geometry: its skinned mesh (bodywriter.py) drawn with the component's
    rectangle of a blit texture (the first texture name, its mask the second when there
    is one)."""
    g = mw.empty_geometry()
    g["textures"] = list(texture_names)
    g["texarg"] = 1
    g["classflags"] = class_flags
    dims = {BLIT_SKIN: (512, 256), BLIT_ARMOR: (512, 512), BLIT_EMBLEM: (256, 128)}[blit]
    b = bounds(blit, component) or (0, 0, dims[0], dims[1])
    region = (b[0] / dims[0], b[1] / dims[1], b[2] / dims[0], b[3] / dims[1])
    arg = ARG_SLOT[blit] | (0x20 if len(texture_names) > 1 else 0)
    g["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                     "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": arg}]}]
    positions, normals, uvs, indices, counts, sizes, table = bw.grouped(mesh)
    uvs = [(region[0] + u * (region[2] - region[0]), region[1] + v * (region[3] - region[1])) for u, v in uvs]
    data, expanded = sw.stored_mesh(0, positions, normals, uvs, indices, groups=(counts, sizes, table))
    g["meshes"] = [expanded]
    extra = list(image) if image else []
    chunks = [(sw.STORED_GEOMETRY, composite_geometry(g, [data])),
              (sw.STORED_TEXTURES, sw.versioned(g["textures"])), (sw.STORED_MATERIALS, b"")] + extra
    return mw.container(mw.TYPE_MODEL, chunks)


def linked_file(size, texture_names):
    """A weapon or shield linked at an attachment point: a box drawn with its armour
    blit texture (its mask the alternate texture when there is one)."""
    g = mw.empty_geometry()
    g["textures"] = list(texture_names)
    g["texarg"] = 1
    arg = ARG_SLOT[BLIT_ARMOR] | (0x20 if len(texture_names) > 1 else 0)
    g["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                     "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0, "arg": arg}]}]
    data, expanded = sw.stored_mesh(0, *boxes_mesh([((-1, -1, -size), (1, 1, 0))], (0, 0, 1, 1)))
    g["meshes"] = [expanded]
    s = mw.empty_skeleton()
    s["cylinders"] = [(0, 2.0, 0.0, -size)]
    s["sequences"] = [sequence(IDLE, 100000)]
    return sw.stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL)


def monster_file(texture_names, slot):
    """A monster's model: a box drawn with the blit texture of a slot (its file texture
    the name given), on a skeleton of its own with an idle sequence."""
    g = mw.empty_geometry()
    g["textures"] = list(texture_names)
    g["texarg"] = 1
    g["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                     "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0,
                                 "arg": ARG_SLOT[slot]}]}]
    data, expanded = sw.stored_mesh(0, *boxes_mesh([((-10, -10, -40), (10, 10, 0))], (0, 0, 1, 1)))
    g["meshes"] = [expanded]
    s = mw.empty_skeleton()
    s["cylinders"] = [(0, 14.0, 0.0, -40.0)]
    s["sequences"] = [sequence(IDLE, 100000)]
    return sw.stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL)


# The realm's monster: a four-legged creature of boxes standing on its origin, its
# length along +y (the way it faces), drawn with the skin slot's texture (its file
# texture and the class's skin file, both CREATURE_TEXTURE): a purple hide that stands
# apart from the ground's greens and greys and from a placeholder's white.
CREATURE_FILE, CREATURE_TEXTURE = 0x7E20, 0x7E21
CREATURE_BOXES = (
    ((-12.0, -28.0, -44.0), (12.0, 28.0, -20.0)),       # body
    ((-9.0, 26.0, -58.0), (9.0, 46.0, -36.0)),          # head
    ((-3.0, -46.0, -40.0), (3.0, -28.0, -34.0)),        # tail
) + tuple(((x - 4.0, y - 4.0, -20.0), (x + 4.0, y + 4.0, 0.0)) for x in (-8.0, 8.0) for y in (-20.0, 20.0))
CREATURE_HIDE = ((150, 70, 130), (110, 45, 95))


def figure_file(boxes, texture_names, cylinder, more_sequences=()):
    """A model of boxes standing on its origin, drawn with the skin slot's texture, on a
    skeleton of its own with an idle sequence, layer 0's cylinder (radius, top, bottom)
    round it (what a click picks)."""
    g = mw.empty_geometry()
    g["textures"] = list(texture_names)
    g["texarg"] = 1
    g["layered"] = [{"flags": 0, "sort": 2, "colorkey": 0, "shader": 0,
                     "layers": [{"flags": 0x2 | 0x8, "texarray": 0, "hash": 0, "op": 0, "path": 0,
                                 "arg": ARG_SLOT[BLIT_SKIN]}]}]
    data, expanded = sw.stored_mesh(0, *boxes_mesh(boxes, (0, 0, 1, 1)))
    g["meshes"] = [expanded]
    s = mw.empty_skeleton()
    s["cylinders"] = [(0,) + tuple(cylinder)]
    # A stored skeleton keeps its sequences in the order of their ids.
    s["sequences"] = sorted([sequence(IDLE, 100000)] + list(more_sequences), key=lambda q: q["id"])
    return sw.stored_file(g, [data], s, [[]], [], mw.TYPE_MODEL)


def creature_file(texture_names):
    """The creature's model: CREATURE_BOXES in the skin slot's texture, its cylinder round
    its body from head to tail."""
    return figure_file(CREATURE_BOXES, texture_names, (46.0, 0.0, -58.0))


# The realm's non-player character: a robed figure of boxes standing on its origin and
# facing +y (robe, shoulders, arms and head), in a teal cloth apart from the creature's
# purple, the players' red and a placeholder's white; its class names it as the
# monster's names the creature.
FIGURE_FILE, FIGURE_TEXTURE = 0x7E30, 0x7E31
FIGURE_BOXES = (
    ((-11.0, -8.0, -46.0), (11.0, 8.0, 0.0)),           # robe
    ((-14.0, -7.0, -58.0), (14.0, 7.0, -46.0)),         # shoulders
    ((-18.0, -4.0, -56.0), (-14.0, 4.0, -30.0)),        # arms
    ((14.0, -4.0, -56.0), (18.0, 4.0, -30.0)),
    ((-6.0, -6.0, -72.0), (6.0, 6.0, -58.0)),           # head
)
FIGURE_CLOTH = ((60, 150, 150), (40, 110, 115))


# The book reader's rolled scroll (the client's scroll model, file 274470): a roll of
# paper standing along z with a knob at each end, in cream and ink stripes, with the
# rolling sequence the scroll restarts each time it rolls up beside its idle.
SCROLL_MODEL_FILE, SCROLL_MODEL_TEXTURE = 274470, 274471
SCROLL_ROLL_SEQUENCE = 810560450
SCROLL_BOXES = (
    ((-6.0, -6.0, -45.0), (6.0, 6.0, 45.0)),            # the roll
    ((-8.0, -8.0, -49.0), (8.0, 8.0, -45.0)),           # its knobs
    ((-8.0, -8.0, 45.0), (8.0, 8.0, 49.0)),
)
SCROLL_PAPER = ((238, 228, 200), (110, 84, 52))


def scroll_file(texture_names):
    return figure_file(SCROLL_BOXES, texture_names, (8.0, 49.0, -49.0), [sequence(SCROLL_ROLL_SEQUENCE, 1000)])


def ui_image(colour):
    """The interface picture and mask chunks of an item's model file: 64 x 64 DXT5."""
    picture = block_texture(b"DXT5", 64, 64, checker(colour, (255, 255, 255), 2, 2))
    mask = block_texture(b"DXT5", 64, 64, half_mask)
    return [(sw.CHUNK_IMAGE, sw.ui_image_chunk(picture)), (sw.CHUNK_IMAGE_MASK, mask)]


# ---------------------------------------------------------------------------
# The realm's set
# ---------------------------------------------------------------------------
FILE_FIRST = 0x4C000
MANY_FACES, MANY_FACES_RACE, MANY_FACES_PROFESSION = 17, 0, 1
FACES, HAIR_STYLES = 4, 4
RACE_BLOCK = 64                     # composite ids of a race: 1 + race x 64 ..
ITEM_FIRST = 200                    # items of profession p: ITEM_FIRST + (p - 1) x 8 + k
ITEMS_PER_PROFESSION = 8
ITEM_KINDS = ("helm", "chest", "gloves", "boots", "legs", "devchest", "cape", "mask")
COSTUME_HEAD_BODY = 2801
FACE_COVERING = (2784, 2795, 2804, 3548, 3668)
CUBE_FILE = 296939
UI_TEXTURE_FILE, UI_MASK_FILE = 54560, 54561
CAPE_BASE, CAPE_TRIM, CAPE_DESIGN, GUILD_EMBLEM = 0x7C00, 0x7C01, 0x7D00, 0x7B00
# Weapons (not composites): item types 2 (a sword, link 1), 5 (a bow, link 0) and 24 (a
# shield, link 3); the sword dyeable through its mask.
WEAPONS = {"sword": (2, 30.0, True), "bow": (5, 24.0, False), "shield": (24, 14.0, False)}

# Body parts by type: the part of the person (bodywriter.py) and its component. Items
# are their part grown by a twelfth across (their helm the hair's shape, their cape the
# emblem's).
BODY_TYPES = {3: ("chest", 3), 4: ("legs", 6), 5: ("hands", 4), 6: ("feet", 5)}
ITEM_GROW = 1.08


def body_height(race, sex):
    return bw.height(race, sex)


# The painting of each component texture: skin components by the part drawn with them
# (the face, the chest, the hands, the feet, the legs), armour components as the items'
# cloth (the hair's component painted as hair). The cloth, skin and hair stand apart
# from the ground's greens and greys under the map's light.
SKIN_PARTS = {0: "face", 3: "chest", 4: "hands", 5: "feet", 6: "legs"}
ARMOR_COLOURS = {0: ((40, 40, 40), (240, 240, 240)), 3: ((180, 180, 200), (140, 140, 170)),
                 4: ((120, 120, 120), (90, 90, 90)), 5: ((90, 60, 40), (70, 50, 30)), 6: ((60, 80, 120), (40, 60, 100)),
                 1: ((150, 30, 30), (110, 20, 20))}
HAIR_COMPONENT = 2


class Files:
    """Archive file ids handed out in order (textures take two)."""

    def __init__(self, first):
        self.next = first
        self.files = {}
        self.facts = []

    def add(self, data, span=1):
        fid = self.next
        self.next += span
        if isinstance(data, list):
            for k, d in enumerate(data):
                self.files[fid + k] = d
        else:
            self.files[fid] = data
        return fid

    def fact(self, *words):
        self.facts.append(" ".join(str(w) for w in words))


def id_name(file_id):
    return sw.id_path(file_id)


def realm_set(costume_records=False):
    """(data file bytes, {file id: bytes}, facts)."""
    f = Files(FILE_FIRST)
    lists = {}
    records = [(0, {})]

    def record(w, files):
        records.append((w, files))
        return len(records) - 1

    def pad_to(ident):
        while len(records) < ident:
            records.append((0, {}))

    # Shared textures: each component's skin and armour textures, and a mask.
    skin, skin_masks = {}, {}
    for component, part in sorted(SKIN_PARTS.items()):
        w, h = component_size(BLIT_SKIN, component)
        skin[component] = f.add(texture_files(b"DXT1", w, h, bw.paint(part)), 2)
        f.fact("skin", component, skin[component], w, h)
        skin_masks[component] = f.add(texture_files(b"DXT5", w, h, bw.skin_mask(part)), 2)
        f.fact("skinmask", component, skin_masks[component], w, h)
    armor = {}
    for component in sorted(set(ARMOR_COLOURS) | {HAIR_COMPONENT}):
        w, h = component_size(BLIT_ARMOR, component)
        if component == HAIR_COMPONENT:
            texel = bw.paint("hair")
        else:
            texel = checker(*ARMOR_COLOURS[component], 4, 2)
        armor[component] = f.add(texture_files(b"DXT5", w, h, texel), 2)
        f.fact("armor", component, armor[component], w, h)
    mask = f.add(texture_files(b"DXT5", 256, 128, half_mask), 2)
    f.fact("mask", mask)
    for name, ident in sorted(SEQUENCE_IDS.items()):
        f.fact("sequence", name, ident)
    # The motions only the rows name (the fall, the flinch) keep the joints closed too.
    for base, name, _ in ANIMATIONS:
        if name not in SEQUENCE_IDS:
            f.fact("sequence", name, mw.stance_id(base, STANCES[0]))

    for race in range(RACES):
        pad_to(1 + race * RACE_BLOCK)
        skeleton_files = [f.add(skeleton_file(race, sex)) for sex in range(2)]
        skeleton = record(word(1, files=(0, 5)), {0: skeleton_files[0], 5: skeleton_files[1]})
        alternate = record(word(2, files=(0, 5)), {0: skeleton_files[0], 5: skeleton_files[1]})
        f.fact("skeleton", race, skeleton, alternate, *skeleton_files)
        # The joints a posed body must keep closed: a bone that no sequence moves off its
        # pivot turns about the point where its parent holds it.
        for sex in range(2):
            translations, _ = bw.bone_keys(race, sex)
            for bone, parent in enumerate(bw.PARENTS):
                if parent is not None and not translations[bone]:
                    f.fact("joint", race, sex, bone, parent)
        parts = {}
        for kind, (name, component) in sorted(BODY_TYPES.items()):
            geometry = [f.add(part_file(bw.part_mesh(name, race, sex), BLIT_SKIN, component,
                                        [id_name(skin[component])])) for sex in range(2)]
            # The skin colour tints the skin alone: its mask leaves the clothes.
            parts[kind] = record(word(kind, files=(0, 3, 4, 5, 8, 9)),
                                 {0: geometry[0], 3: skin[component], 4: skin_masks[component], 5: geometry[1],
                                  8: skin[component], 9: skin_masks[component]})
            f.fact("body", race, kind, component, parts[kind], *geometry)

        def head_part(kind, name, component, count):
            ids = []
            for n in range(count):
                sex = 1 if kind in (10, 12) else 0
                geometry = f.add(part_file(bw.part_mesh(name, race, sex), BLIT_ARMOR if name == "hair"
                                           else BLIT_SKIN, component, [id_name(armor[component])]))
                files = {0: geometry, 1: armor[component], 5: geometry, 6: armor[component]}
                if name == "face":
                    files.update({3: skin[0], 4: skin_masks[0], 8: skin[0], 9: skin_masks[0]})
                ids.append(record(word(kind, files=sorted(files)), files))
            return ids

        faces = {kind: head_part(kind, "face", 0, FACES) for kind in (10, 11)}
        hair = {kind: head_part(kind, "hair", 2, HAIR_STYLES) for kind in (12, 13)}
        # The emblem (the cape's cloth) draws the emblem blit texture; its material's layer
        # names a file texture as every part's does (the cape's base art): a layer whose
        # path names no texture is not a material the client reads, and a composite with
        # one part it cannot read draws as the white stand-in.
        emblem_geometry = [f.add(part_file(bw.part_mesh("emblem", race, sex), BLIT_EMBLEM, 7, [id_name(CAPE_BASE)]))
                           for sex in range(2)]
        emblem = record(word(9, files=(0, 5)), {0: emblem_geometry[0], 5: emblem_geometry[1]})
        extra_faces = {}
        if race == MANY_FACES_RACE:
            extra_faces = {kind: head_part(kind, "face", 0, MANY_FACES - FACES) for kind in (10, 11)}
        for profession in range(1, PROFESSIONS):
            lists[(race, profession, 1)] = [skeleton]
            lists[(race, profession, 2)] = [alternate]
            for kind, ident in parts.items():
                lists[(race, profession, kind)] = [ident]
            for kind in (10, 11):
                many = race == MANY_FACES_RACE and profession == MANY_FACES_PROFESSION
                lists[(race, profession, kind)] = faces[kind] + (extra_faces[kind] if many else [])
            for kind in (12, 13):
                lists[(race, profession, kind)] = hair[kind]
            lists[(race, profession, 9)] = [emblem]
        f.fact("faces", race, *(faces[11] + faces[10]))
        f.fact("hair", race, *(hair[13] + hair[12]))
        f.fact("emblem", race, emblem)

    # Items, their geometry by sex, textures shared by every profession.
    item_geometry = {}
    for k, name in enumerate(ITEM_KINDS):
        shape = {"helm": "hair", "chest": "chest", "gloves": "hands", "boots": "feet", "legs": "legs",
                 "devchest": "chest", "cape": "emblem", "mask": "face"}[name]
        blit, component = {"helm": (BLIT_ARMOR, 2), "chest": (BLIT_ARMOR, 3), "gloves": (BLIT_ARMOR, 4),
                           "boots": (BLIT_SKIN, 5), "legs": (BLIT_ARMOR, 6), "devchest": (BLIT_ARMOR, 3),
                           "cape": (BLIT_ARMOR, 1), "mask": (BLIT_ARMOR, 0)}[name]
        grow = ITEM_GROW if name not in ("gloves",) else 1.03
        geometry = []
        for sex in range(2):
            scaled = bw.part_mesh(shape, 0, sex).scaled(grow, grow)
            geometry.append(f.add(part_file(scaled, blit, component, [id_name((armor if blit == BLIT_ARMOR
                                                                             else skin)[component])],
                                            class_flags=0x100 + k, image=ui_image((30 * k, 200 - 20 * k, 90)))))
        item_geometry[name] = geometry
    for profession in range(1, PROFESSIONS):
        pad_to(ITEM_FIRST + (profession - 1) * ITEMS_PER_PROFESSION)
        g = item_geometry
        record(word(17, profession, (0, 1, 5, 6)), {0: g["helm"][0], 1: armor[2], 5: g["helm"][1], 6: armor[2]})
        record(word(15, profession, (0, 1, 2, 5, 6, 7)), {0: g["chest"][0], 1: armor[3], 2: mask, 5: g["chest"][1],
                                                          6: armor[3], 7: mask})
        record(word(16, profession, (0, 1, 5, 6), overlay=True), {0: g["gloves"][0], 1: armor[4], 5: g["gloves"][1],
                                                                 6: armor[4]})
        record(word(18, profession, (0, 3, 5, 8), skin_tint=True), {0: g["boots"][0], 3: skin[5], 5: g["boots"][1],
                                                                    8: skin[5]})
        record(word(14, profession, (0, 1, 5, 6)), {0: g["legs"][0], 1: armor[6], 5: g["legs"][1], 6: armor[6]})
        record(word(15, profession, (0, 1, 5, 6), dev=True), {0: g["devchest"][0], 1: armor[3], 5: g["devchest"][1],
                                                              6: armor[3]})
        record(word(19, profession, (1, 6, 10)), {1: armor[1], 6: armor[1], 10: g["cape"][0]})
        record(word(17, profession, (0, 1, 2, 5, 6, 7)), {0: g["mask"][0], 1: armor[0], 2: mask, 5: g["mask"][1],
                                                          6: armor[0], 7: mask})
    f.fact("items", ITEM_FIRST, ITEMS_PER_PROFESSION, *ITEM_KINDS)

    # The costume body that covers the head, and the headpieces that cover the face: of
    # profession 1, on the chest and helm geometry.
    g = item_geometry
    for ident in sorted((COSTUME_HEAD_BODY,) + FACE_COVERING):
        pad_to(ident)
        if ident == COSTUME_HEAD_BODY:
            record(word(15, 1, (0, 1, 5, 6)), {0: g["chest"][0], 1: armor[3], 5: g["chest"][1], 6: armor[3]})
        else:
            record(word(17, 1, (0, 1, 5, 6)), {0: g["helm"][0], 1: armor[2], 5: g["helm"][1], 6: armor[2]})
    f.fact("costume", COSTUME_HEAD_BODY, *FACE_COVERING)

    # Costume parts of the game data (gen_gamedata_items.py: key 0x20000 + set x 0x100 +
    # slot x 0x10 + profession index, hats slot 4) for profession 1's index 0, only in
    # the costume variant: they make the data file long.
    if costume_records:
        for costume_set in (5, 15):
            for slot in range(4):
                ident = 0x20000 + costume_set * 0x100 + slot * 0x10
                pad_to(ident)
                component_kind = {0: 16, 1: 15, 2: 14, 3: 18}[slot]
                record(word(component_kind, 1, (0, 1, 5, 6)), {0: g["chest"][0], 1: armor[3], 5: g["chest"][1],
                                                              6: armor[3]})
        for hat_set in (3, 10):
            ident = 0x20000 + hat_set * 0x100 + 4 * 0x10
            pad_to(ident)
            record(word(17, 1, (0, 1, 5, 6)), {0: g["helm"][0], 1: armor[2], 5: g["helm"][1], 6: armor[2]})

    # Weapons: model files of their own, linked.
    for name, (item_type, size, dyed) in sorted(WEAPONS.items()):
        texture = f.add(texture_files(b"DXT5", 64, 64, checker((200, 200, 210), (100, 100, 110), 2, 2)), 2)
        names = [id_name(texture)] + ([id_name(f.add(texture_files(b"DXT5", 64, 64, half_mask), 2))] if dyed else [])
        weapon = f.add(linked_file(size, names))
        f.fact("weapon", name, item_type, weapon, texture)

    # Monsters: one drawn with its skin (blit slot 0) from a texture of its own, one with
    # its armour slot only (no skin to shift).
    skin_texture = f.add(texture_files(b"DXT1", 64, 64, checker((180, 120, 60), (120, 80, 40), 2, 2)), 2)
    skinned = f.add(monster_file([id_name(skin_texture)], BLIT_SKIN))
    unskinned = f.add(monster_file([id_name(armor[3])], BLIT_ARMOR))
    f.fact("monster", skinned, skin_texture, unskinned)
    # The realm's monster class names the creature (servers/agents.py), under fixed ids.
    f.files.update(zip((CREATURE_TEXTURE, CREATURE_TEXTURE + 1),
                       texture_files(b"DXT1", 64, 64, checker(*CREATURE_HIDE, 4, 4))))
    f.files[CREATURE_FILE] = creature_file([id_name(CREATURE_TEXTURE)])
    f.fact("creature", CREATURE_FILE, CREATURE_TEXTURE)
    # The non-player character's class names the robed figure, likewise.
    f.files.update(zip((FIGURE_TEXTURE, FIGURE_TEXTURE + 1),
                       texture_files(b"DXT1", 64, 64, checker(*FIGURE_CLOTH, 4, 4))))
    f.files[FIGURE_FILE] = figure_file(FIGURE_BOXES, [id_name(FIGURE_TEXTURE)], (18.0, 0.0, -72.0))
    f.fact("figure", FIGURE_FILE, FIGURE_TEXTURE)
    f.files.update(zip((SCROLL_MODEL_TEXTURE, SCROLL_MODEL_TEXTURE + 1),
                       texture_files(b"DXT1", 64, 64, checker(*SCROLL_PAPER, 1, 8))))
    f.files[SCROLL_MODEL_FILE] = scroll_file([id_name(SCROLL_MODEL_TEXTURE)])

    # The game data's cape art (shape 0: base and trim; design 0; emblem 0), the default
    # reflections and the interface texture that stands in for a model's own. The cloth is
    # red, the hue the team colours turn, and light enough that a quarter darker clamps
    # no channel.
    f.files[CAPE_BASE] = block_texture(b"DXT5", 256, 128, checker((220, 110, 110), (190, 95, 95), 8, 4))
    f.files[CAPE_TRIM] = block_texture(b"DXT5", 256, 128, lambda u, v: (255, 255, 255, 255 if v > 0.85 else 0))
    f.files[CAPE_DESIGN] = block_texture(b"DXT5", 256, 128, lambda u, v: (255, 255, 255, 255 if u < 0.5 else 0))
    f.files[GUILD_EMBLEM] = block_texture(b"DXT5", 64, 64, lambda u, v: (255, 255, 255, 255 if u + v < 1 else 0))
    # The other emblems and cape art, for the tabard page's cells and designs.
    f.files.update(guild_emblems())
    f.files.update(cape_art())
    f.files[CUBE_FILE] = cube_texture()
    f.files[UI_TEXTURE_FILE] = block_texture(b"DXT5", 64, 64, checker((255, 0, 255), (0, 0, 0), 2, 2))
    f.files[UI_MASK_FILE] = block_texture(b"DXT5", 64, 64, half_mask)
    return data_file(RACES, lists, records), f.files, f.facts


# The guild emblems past the first (the game data's emblem rows 1 .. 174, GUILD_EMBLEM +
# row), in the realm's set (the start-up set: the page's cells load them as they are made): each a white "F" on clear, 128 x 128
# with its levels, since the page shows an emblem from its second level at 64 x 64. The
# letter reads differently turned or mirrored, so a picture shows how it was placed.
GUILD_EMBLEM_ROWS = 174
EMBLEM_F = ((4, 7, 3, 13), (4, 12, 3, 6), (4, 10, 7, 10))   # strokes: u0, u1, v0, v1 in 16ths


def emblem_f(u, v):
    inside = any(u0 <= u * 16 < u1 and v0 <= v * 16 < v1 for u0, u1, v0, v1 in EMBLEM_F)
    return (255, 255, 255, 255 if inside else 0)


# Row 34's file id is the interface art's rate arrows (gen_art.py ARROWS): that row keeps
# the arrows.
TAKEN_IDS = (31522,)


def guild_emblems():
    """{file id: the emblem's DDS} for the rows after the first."""
    picture = block_texture(b"DXT5", 128, 128, emblem_f)
    return {GUILD_EMBLEM + row: picture for row in range(1, GUILD_EMBLEM_ROWS + 1)
            if GUILD_EMBLEM + row not in TAKEN_IDS}


# The cape art past the first shape and design (the game data's cape shapes 1 .. 9, base
# CAPE_BASE + 2 x shape and trim CAPE_TRIM + 2 x shape; its designs 1 .. 32, CAPE_DESIGN +
# design), in the realm's set (a tabard's design bakes them as the doll shows it): each shape's cloth the first one's,
# each design a stripe pattern of its own (a band across the cloth, where the design
# number places it), so that designs differ.
CAPE_SHAPE_ROWS, CAPE_DESIGN_ROWS = 9, 32


def cape_art():
    """{file id: DDS} for the shapes and designs after the first."""
    base = block_texture(b"DXT5", 256, 128, checker((220, 110, 110), (190, 95, 95), 8, 4))
    trim = block_texture(b"DXT5", 256, 128, lambda u, v: (255, 255, 255, 255 if v > 0.85 else 0))
    files = {}
    for shape in range(1, CAPE_SHAPE_ROWS + 1):
        files[CAPE_BASE + 2 * shape] = base
        files[CAPE_TRIM + 2 * shape] = trim
    for design in range(1, CAPE_DESIGN_ROWS + 1):
        low = design % 8 / 8

        def band(u, v, low=low):
            return (255, 255, 255, 255 if low <= v < low + 0.125 or u < 0.125 else 0)
        files[CAPE_DESIGN + design] = block_texture(b"DXT5", 256, 128, band)
    return files


def cube_texture():
    """A DDS cube of 4 x 4 ARGB 8888 faces, one grey each."""
    flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000
    pixel_format = struct.pack("<II4s5I", 32, 0x41, b"\0\0\0\0", 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                               0xFF000000)
    header = struct.pack("<7I44x", 124, flags, 4, 4, 16, 0, 1) + pixel_format + \
        struct.pack("<4I4x", 0x8 | 0x1000, 0x200 | 0xFC00, 0, 0)
    body = b"".join(struct.pack("<I", 0xFF000000 | grey * 0x10101) * 16 for grey in (96, 112, 128, 144, 160, 176))
    return b"DDS " + header + body


# ---------------------------------------------------------------------------
# Variants for the tests: each shows one rule of the layout
# ---------------------------------------------------------------------------
def variants():
    out = {}
    out["empty"] = b""
    out["no_races"] = bytes([0])
    # No races, then records: one without file bits, one with bits 10 and 0 (the slot 0
    # file first), and three trailing bytes.
    out["records"] = bytes([0]) + u32(0) + u32(word(5)) + u32(word(15, 3, (0, 10))) + u32(600) + u32(601) + b"\1\2\3"
    # A list running past the end.
    out["cut_list"] = bytes([1]) + u16(0) * 5 + u16(3) + u16(7)
    # A file id due and missing.
    out["cut_file"] = bytes([0]) + u32(0) + u32(word(15, 1, (0, 1))) + u32(600)
    # Three races whose race 2 has nothing for profession 5, type 3, which the race of
    # profession 5's campaign (chapter 0: race 0) has; race 1 has a list of its own.
    lists = {(0, 5, 3): [11, 12], (1, 5, 3): [13]}
    out["fallback"] = data_file(3, lists, [(0, {})] + [(word(3, 5), {})] * 13)
    # A reserved file id and a plain one.
    out["reserved"] = bytes([0]) + u32(0) + u32(word(15, 1, (1, 2))) + u32(0x80000005) + u32(7)
    # The last id below the reserved bit as a geometry (it has no reduced copy) and as a
    # texture, whose reduced copy at id + 1 would carry the bit.
    out["reserved_copy"] = bytes([0]) + u32(0) + u32(word(15, 1, (0, 1))) + u32(0x7FFFFFFF) + u32(0x7FFFFFFF)
    # Manifest sharing: two items naming one texture 500 (and 501 its reduced copy), a
    # geometry 600 and a development item.
    out["manifest"] = data_file(0, {}, [(0, {}), (word(15, 1, (0, 1)), {0: 600, 1: 500}),
                                        (word(16, 1, (1, 5)), {1: 500, 5: 700}),
                                        (word(15, 1, (0, 1), dev=True), {0: 800, 1: 900}),
                                        (word(3, files=(0,)), {0: 610})])
    # The pre-game's waiting characters (tests/vd/ui): items of profession 0 of one
    # geometry file each, 122679 (art the interface tests' archive holds) and 4000001
    # (none), and a starter item; no bodies.
    records = [(0, {})] * 78
    records[11] = (word(15, 0, (0,)), {0: 122679})
    records[12] = (word(17, 0, (0,)), {0: 4000001})
    records[77] = (word(14, 0, (0,)), {0: 122679})
    out["pregame"] = data_file(0, {}, records)
    # Character creation's helmet of two files not yet stored, 0x6A002 and 0x6A003.
    out["helmet"] = data_file(0, {}, [(0, {}), (word(17, 0, (0, 1)), {0: 0x6A002, 1: 0x6A003})])
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(os.path.join(folder, "variants"), exist_ok=True)
    data, files, facts = realm_set()
    files = dict(files)
    files[DATA_FILE_ID] = data
    for file_id, content in files.items():
        with open(os.path.join(folder, "%d.bin" % file_id), "wb") as out:
            out.write(content)
    with open(os.path.join(folder, "costume.bin"), "wb") as out:
        out.write(realm_set(costume_records=True)[0])
    for name, content in variants().items():
        with open(os.path.join(folder, "variants", name + ".bin"), "wb") as out:
            out.write(content)
    with open(os.path.join(folder, "facts.txt"), "w") as out:
        out.write("\n".join(facts) + "\n")


if __name__ == "__main__":
    main()
