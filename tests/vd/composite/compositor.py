#!/usr/bin/python3
"""The composite tests' reference compositor: the three blit textures (skin, armour,
emblem) that a dyed player composite of the realm's set should end with, computed with
numpy from the set's files and the written rules, independently of the client:

- the composite data file's lists and records (its layout: a race count, race x 11 x 20
  u16 lists, then item words each followed by a file id per set bit 0..10);
- component rectangles (the game data's table, which compositewriter.BLIT_RECTS fills),
  painted per component, body part then item part, skin slot then armour slot;
- tinting: a colour mask into the alpha of a power-of-two copy, the colour adjustment,
  and the plain texture under the tinted one blended by the mask;
- the colour adjustment matrix (brightness and contrast about 128, then the hue,
  saturation and value rotation about the grey axis in blue, green, red order);
- blends by a 4-bit alpha level (15 a + 128) / 255 through the 16-level blend table,
  keeping the destination alpha (flags 3) or taking the larger alpha (flags 5);
- the guild cape: base, background colour, design through its alpha, trim and emblem
  (their alphas unpacked: a >= 128 gives (a - 128) x 2, else 0).

The client's blit textures are DXT blocks, coded again after every step; the set's
textures are one colour per block, so what the client reads back differs from this by
the 5- and 6-bit end colours only. The test states its tolerance.

  compositor.py SETDIR OUTDIR

SETDIR is the composite tests' fixture (gen_fixture.py). OUTDIR receives scenario.txt
(what the client builds: the appearance, the worn items with their dyes, the cape) and
skin.argb, armor.argb and emblem.argb, each level 0 as little-endian ARGB words, rows
from the top.
"""

import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import compositewriter  # noqa: E402
import gen_gamedata_items as items  # noqa: E402

DATA_FILE = 13290
PROFESSIONS, TYPES = 11, 20
# The component each composite type fills (8: none).
TYPE_COMPONENT = (8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1)
SKIN, ARMOR, EMBLEM = 0, 1, 2
BLIT_DIMS = {SKIN: (512, 256), ARMOR: (512, 512), EMBLEM: (256, 128)}
BLEND, KEEP_ALPHA, ALPHA_ONLY = 1, 2, 4

# The scenario: a character of race 0, sex 0, profession 1 with face, hair style, hair and
# skin colour 0; the chest (masked armour) dyed with colour 3 of material 7, the boots
# (skin tinted without a mask) dyed with colour 5 of material 2, the overlay gloves
# undyed; a guild cape of shape 0, design 0, emblem 0 and trim 3 in guild colours.
RACE, SEX, PROFESSION = 0, 0, 1
WORN = (  # slot, item id, item kind, dye colour, tint (material)
    (2, 301, "chest", 3, 7),
    (5, 302, "boots", 5, 2),
    (3, 303, "gloves", 0, 0),
)
CAPE = (0x35, 0x62, 0x1A, 0, 0, 0, 3)   # background, design, emblem colours; shape, design, emblem, trim

# Guild colours: contrast, hue, saturation, value and the brightness range.
GUILD_COLORS = (
    (1, 0, 1, 1, -0.4, 0.4), (1, 0.6, 1, 1, -0.1, 0.3), (1, 0.73, 0.8, 0.7, -0.15, 0.3),
    (1, 0.96, 1, 0.5, -0.1, 0.7), (1, 1.41, 1, 0.2, -1.0, 0.1), (1, 1.8, 0.6, 1, -0.1, 0.3),
    (1, 0.9, 1, 1, 0.1, 0.5), (1, 2.78, 0.8, 0.8, -0.1, 0.35), (1, 4.16, 1, 1, -0.3, 0.3),
    (1, 3.84, 0.9, 0.8, -0.5, 0), (1, 3.42, 1, 1, -0.1, 0.6), (1, 5.32, 0.8, 0.4, -0.3, 0.3),
    (1, 4.83, 0.8, 0.69, -0.1, 0.5), (1, 5.55, 1, 0.15, -0.4, 0.7), (1, 5.9, 0.8, 0.6, -0.05, 0.5),
    (1, 0, 0, 1, -0.2, 0.6))
# Trim types 1..13: brightness, contrast, hue, saturation, value.
TRIMS = (
    (0.15, 0.6, 0.0, 0.0, 1.0), (0.15, 1.0, 0.8, 0.65, 1.0), (0.15, 1.0, 0.6, 0.9, 0.4),
    (0.15, 0.9, 0.0, 0.9, 0.35), (0.15, 1.0, 3.8, 0.8, 0.5), (0.15, 0.8, 2.2, 0.6, 0.7),
    (0.15, 0.5, 5.0, 1.0, 0.2), (0.15, 1.0, 0.5, 0.8, 0.7), (0.15, 0.0, 0.0, 0.0, 0.0),
    (0.3, 0.8, 0.0, 0.0, 1.0), (0.15, 1.0, 5.8, 0.7, 0.6), (0.3, 1.0, 0.0, 0.0, 1.0),
    (0.9, 1.0, 2.8, 0.9, 1.0))


# ---------------------------------------------------------------------------
# Files
# ---------------------------------------------------------------------------
def parse_data_file(data):
    """(lists[(race, profession, type)] -> ids, records[id] -> (word, {slot: file id}))."""
    races, pos = data[0], 1
    lists = {}
    for race in range(races):
        for profession in range(PROFESSIONS):
            for kind in range(TYPES):
                count = struct.unpack_from("<H", data, pos)[0]
                lists[(race, profession, kind)] = list(struct.unpack_from("<%dH" % count, data, pos + 2))
                pos += 2 + 2 * count
    records = []
    while len(data) - pos >= 4:
        word = struct.unpack_from("<I", data, pos)[0]
        pos += 4
        files = {}
        for slot in range(11):
            if word >> slot & 1:
                files[slot] = struct.unpack_from("<I", data, pos)[0]
                pos += 4
        records.append((word, files))
    return lists, records


def widen565(c):
    r, g, b = c >> 11 & 31, c >> 5 & 63, c & 31
    return np.array([r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2])


def colour_palette(c0, c1, dxt1):
    a, b = widen565(c0), widen565(c1)
    if c0 > c1 or not dxt1:
        return [np.append(a, 255), np.append(b, 255), np.append((2 * a + b) // 3, 255),
                np.append((a + 2 * b) // 3, 255)]
    return [np.append(a, 255), np.append(b, 255), np.append((a + b + 1) // 2, 255), np.array([0, 0, 0, 0])]


def alpha_palette(a0, a1):
    if a0 > a1:
        return [a0, a1] + [((8 - k) * a0 + (k - 1) * a1 + 3) // 7 for k in range(2, 8)]
    return [a0, a1] + [((6 - k) * a0 + (k - 1) * a1 + 2) // 5 for k in range(2, 6)] + [0, 255]


def read_dds(data):
    """Level 0 of a DXT1 or DXT5 file as an (height, width, RGBA) array."""
    height, width = struct.unpack_from("<II", data, 12)
    fourcc = data[84:88]
    dxt1 = fourcc == b"DXT1"
    size = 8 if dxt1 else 16
    out = np.zeros((height, width, 4), dtype=np.int64)
    pos = 128
    for by in range(max(1, height // 4)):
        for bx in range(max(1, width // 4)):
            block = data[pos:pos + size]
            pos += size
            colour = block[-8:]
            c0, c1, indices = struct.unpack("<HHI", colour)
            palette = colour_palette(c0, c1, dxt1)
            alphas = None
            if not dxt1:
                codes = int.from_bytes(block[2:8], "little")
                alphas = alpha_palette(block[0], block[1])
            for i in range(16):
                px = palette[indices >> (2 * i) & 3].copy()
                if alphas is not None:
                    px[3] = alphas[codes >> (3 * i) & 7]
                y, x = by * 4 + i // 4, bx * 4 + i % 4
                if y < height and x < width:
                    out[y, x] = px
    return out


class Set:
    def __init__(self, folder):
        self.folder = folder
        self.lists, self.records = parse_data_file(self.read(DATA_FILE))
        self.textures = {}

    def read(self, file_id):
        with open(os.path.join(self.folder, "%d.bin" % file_id), "rb") as f:
            return f.read()

    def texture(self, file_id):
        if file_id not in self.textures:
            self.textures[file_id] = read_dds(self.read(file_id))
        return self.textures[file_id].copy()

    def first(self, kind):
        return self.lists[(RACE, PROFESSION, kind)][0]


# ---------------------------------------------------------------------------
# Colours and blits
# ---------------------------------------------------------------------------
def entry_shift(entry):
    b0, b1, b2, b3, b4 = entry
    return ((b0 - 128) / 255, b1 / 64, b2 * math.pi / 128, b3 / 64, b4 / 128)


def guild_shift(packed):
    contrast, hue, saturation, value, lo, hi = GUILD_COLORS[packed >> 4]
    return (lo + (packed & 15) / 15 * (hi - lo), contrast, hue, saturation, value)


def adjust(image, shift):
    """The colour matrix of (brightness, contrast, hue, saturation, value) on RGB."""
    brightness, contrast, hue, saturation, value = shift
    m = np.eye(4)
    if (brightness, contrast) != (0, 1):
        bc = np.diag([contrast, contrast, contrast, 1.0])
        bc[0:3, 3] = (2 * brightness + 1 - contrast) * 128
        m = bc @ m
    if (hue, saturation, value) != (0, 1, 1):
        f = np.array([[0.707107, 0, -0.707107], [-0.408248, 0.816497, -0.408248], [0.57735, 0.57735, 0.57735]])
        s, h = saturation, hue
        r = np.array([[s * math.cos(h), s * math.sin(h), 0], [-s * math.sin(h), s * math.cos(h), 0], [0, 0, value]])
        hsv = np.eye(4)
        hsv[0:3, 0:3] = f.T @ r @ f
        m = hsv @ m
    bgr1 = np.concatenate([image[..., 2::-1], np.ones(image.shape[:2] + (1,))], axis=-1)
    out = np.einsum("ij,hwj->hwi", m, bgr1)
    image[..., 0:3] = np.clip(np.rint(out[..., 2::-1]), 0, 255).astype(np.int64)


def blend_table():
    table = np.zeros((16, 256), dtype=np.int64)
    v = np.arange(256)
    for a in range(8):
        table[a] = (v * a + 8) // 15
    for a in range(8, 16):
        table[a] = v - table[15 - a]
    return table


BLEND_TABLE = blend_table()


def blit(dest, at, source, rect, flags):
    """Source rectangle (x0, y0, x1, y1) to the point at, clamped to both images."""
    x0, y0, x1, y1 = rect
    x1, y1 = min(x1, source.shape[1]), min(y1, source.shape[0])
    w, h = min(x1 - x0, dest.shape[1] - at[0]), min(y1 - y0, dest.shape[0] - at[1])
    if w <= 0 or h <= 0:
        return
    src = source[y0:y0 + h, x0:x0 + w]
    dst = dest[at[1]:at[1] + h, at[0]:at[0] + w]
    if flags & ALPHA_ONLY:
        dst[..., 3] = np.maximum(dst[..., 3], src[..., 3]) if flags & BLEND else src[..., 3]
    elif flags & BLEND:
        k = (15 * src[..., 3] + 128) // 255
        for c in range(3):
            dst[..., c] = np.minimum(255, BLEND_TABLE[k, src[..., c]] + BLEND_TABLE[15 - k, dst[..., c]])
        if not flags & KEEP_ALPHA:
            dst[..., 3] = np.maximum(dst[..., 3], src[..., 3])
    else:
        dst[...] = src


def copy(dest, source, flags, at=(0, 0)):
    blit(dest, at, source, (0, 0, source.shape[1], source.shape[0]), flags)


def unpack_second_alpha(image):
    a = image[..., 3]
    image[..., 3] = np.where(a >= 128, (a - 128) * 2, 0)


def pow2(n):
    p = 1
    while p < n:
        p <<= 1
    return p


def rects(blit_slot, component):
    return compositewriter.BLIT_RECTS.get((blit_slot, component), [])


def bounds(blit_slot, component):
    r = rects(blit_slot, component)
    return (min(x for x, _, _, _ in r), min(y for _, y, _, _ in r),
            max(x + w for x, _, w, _ in r), max(y + h for _, y, _, h in r))


def paint(dest, blit_slot, component, texture, flags, shift=None, mask=None):
    """A component's texture into its rectangles: plain, or tinted through its mask."""
    if not rects(blit_slot, component):
        return
    bx0, by0, bx1, by1 = bounds(blit_slot, component)
    tinted = None
    if shift is not None:
        if mask is not None:
            height = pow2(by1 - by0)
            width = max(pow2(bx1 - bx0), height)
            tinted = np.zeros((height, width, 4), dtype=np.int64)
            copy(tinted, texture, 0)
            copy(tinted, mask, ALPHA_ONLY)
        else:
            tinted = texture.copy()
        adjust(tinted, shift)
    for x, y, w, h in rects(blit_slot, component):
        source = (x - bx0, y - by0, x - bx0 + w, y - by0 + h)
        if tinted is None:
            blit(dest, (x, y), texture, source, flags)
        elif mask is not None:
            blit(dest, (x, y), texture, source, flags)
            blit(dest, (x, y), tinted, source, BLEND | KEEP_ALPHA)
        else:
            blit(dest, (x, y), tinted, source, flags)


# ---------------------------------------------------------------------------
# The composite
# ---------------------------------------------------------------------------
def tables():
    rows = {}
    items.add(rows, lambda values: (0, len(values)))
    return rows


def compose(s):
    rows = tables()
    hair = entry_shift(rows[items.HAIR_COLORS][0][5 * SEX:5 * SEX + 5])
    skin = entry_shift(rows[items.SKIN_COLORS][0][5 * SEX:5 * SEX + 5])
    materials = items.material_colors()
    out = {SKIN: np.zeros(BLIT_DIMS[SKIN][::-1] + (4,), dtype=np.int64),
           ARMOR: np.zeros(BLIT_DIMS[ARMOR][::-1] + (4,), dtype=np.int64),
           EMBLEM: np.zeros(BLIT_DIMS[EMBLEM][::-1] + (4,), dtype=np.int64)}
    out[SKIN][..., 3] = 255         # a blank DXT1 block is opaque black

    # Body parts with their colours (skin slot, armour slot), then the worn items.
    base = {0: (s.first(11), skin, hair), 2: (s.first(13), None, hair), 3: (s.first(3), skin, None),
            4: (s.first(5), skin, None), 5: (s.first(6), skin, None), 6: (s.first(4), skin, None),
            7: (s.first(9), None, None)}
    first_item = int([line for line in open(os.path.join(s.folder, "facts.txt")) if line.startswith("items")][0]
                     .split()[1])
    kinds = compositewriter.ITEM_KINDS
    worn = {}
    for _, _, kind, dye, tint in WORN:
        ident = first_item + (PROFESSION - 1) * len(kinds) + kinds.index(kind)
        word = s.records[ident][0]
        shift = entry_shift(materials[dye][tint]) if dye else None
        worn[TYPE_COMPONENT[word >> 22]] = (ident, shift)

    def apply(ident, component, skin_shift, armour_shift, body):
        word, files = s.records[ident]
        texture = {i: s.texture(files[1 + i]) for i in range(4) if 1 + i in files}
        armour_tint = body or 2 in files
        skin_tint = body or 4 in files or word >> 11 & 1
        if 2 in texture:
            paint(out[SKIN], SKIN, component, texture[2], BLEND, skin_shift if skin_tint else None, texture.get(3))
        if 0 in texture:
            paint(out[ARMOR], ARMOR, component, texture[0], 0, armour_shift if armour_tint else None,
                  texture.get(1))

    for component in range(8):
        if component in base:
            ident, skin_shift, armour_shift = base[component]
            apply(ident, component, skin_shift, armour_shift, True)
        if component in worn:
            ident, shift = worn[component]
            apply(ident, component, shift, shift, False)

    # The cape on the emblem texture.
    background, design_colour, emblem_colour, shape, design, emblem, trim = CAPE
    assert (shape, design, emblem) == (0, 0, 0), "the set holds the art of shape, design and emblem 0"
    target = out[EMBLEM]
    cape_base = s.texture(compositewriter.CAPE_BASE)
    copy(target, cape_base, 0)
    adjust(target, guild_shift(background))
    layer = cape_base.copy()
    copy(layer, s.texture(compositewriter.CAPE_DESIGN), ALPHA_ONLY)
    adjust(layer, guild_shift(design_colour))
    copy(target, layer, BLEND | KEEP_ALPHA)
    if trim:
        edge = s.texture(compositewriter.CAPE_TRIM)
        copy(target, edge, BLEND | ALPHA_ONLY)
        adjust(edge, TRIMS[trim - 1])
        unpack_second_alpha(edge)
        copy(target, edge, BLEND | KEEP_ALPHA)
    mark = s.texture(compositewriter.GUILD_EMBLEM)
    at = ((2 * BLIT_DIMS[EMBLEM][0] // 3) // 4 * 4 - 64, 0)
    copy(target, mark, BLEND | ALPHA_ONLY, at)
    adjust(mark, guild_shift(emblem_colour))
    unpack_second_alpha(mark)
    copy(target, mark, BLEND | KEEP_ALPHA, at)
    return out, first_item


def write_argb(path, image):
    a, r, g, b = (image[..., i].astype(np.uint32) for i in (3, 0, 1, 2))
    words = (a << 24 | r << 16 | g << 8 | b).astype("<u4")
    with open(path, "wb") as f:
        f.write(words.tobytes())


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    s = Set(sys.argv[1])
    out, first_item = compose(s)
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    kinds = compositewriter.ITEM_KINDS
    with open(os.path.join(folder, "scenario.txt"), "w") as f:
        f.write("appearance %d %d %d\n" % (RACE, SEX, PROFESSION))
        for slot, item, kind, dye, tint in WORN:
            f.write("item %d %d %d %d %d\n" % (slot, item, first_item + (PROFESSION - 1) * len(kinds)
                                               + kinds.index(kind), dye, tint))
        f.write("cape %s\n" % " ".join(str(w) for w in CAPE))
    for name, slot in (("skin", SKIN), ("armor", ARMOR), ("emblem", EMBLEM)):
        write_argb(os.path.join(folder, name + ".argb"), out[slot])


if __name__ == "__main__":
    main()
