#!/usr/bin/env python3
"""Writes material effects files ("AMET", version 1) of our own for the model tests and
the realm's file server, and files that break one rule each.

Layout, from the file description alone: a 76-byte header of counts and offsets, every
offset a u32 counted from the position of the field that holds it, every table 4-byte
aligned; keys ascending; references ascending (ids by value, names by case-insensitive
order); per key a layered record (flags, layer count, five arrays of the layers) and a
block of 32-byte binary-material entries, one per reference.

  ametwriter.py OUTDIR      writes good.amet, byid.amet, realm.amet and bad_*.amet into
                            OUTDIR

The realm's file (realm(), served as archive file REALM_FILE_ID): a key for every
combination of the material effect ids the client gives a model (REALM_EFFECTS: 3 the
status mark, 4 the character screen's highlight, 5 the hover glow, 8 the hit flash, 10
the glow; up to four at once, packed as the client packs them, ids descending from the
low byte). Each id adds one layer of its own colour to every layered material; no
material files, no textures. A key the file lacks gives the client's fallback material
(a white wireframe) in place of every layered material, so the realm names every key its
agents can be given.

The files use texture operations and flags in the model file's numbering (the client
converts them as it loads the model file's own layers).
"""

import itertools
import os
import struct
import sys

MAGIC = b"AMET"
HEADER_BYTES = 76


def u32(v): return struct.pack("<I", v & 0xFFFFFFFF)
def i32(v): return struct.pack("<i", v)
def f32(v): return struct.pack("<f", v)


class Writer:
    """A byte buffer with offset fields patched once their targets are placed."""

    def __init__(self):
        self.data = bytearray()

    def here(self):
        return len(self.data)

    def put(self, raw):
        at = len(self.data)
        self.data += raw
        while len(self.data) % 4:
            self.data += b"\0"
        return at

    def link(self, field, target):
        self.data[field:field + 4] = u32(target - field)


def wide(text):
    return text.encode("utf-16-le") + b"\0\0"


def effects_file(by_id=False, keys=None, refs=None, textures=None, colors=None, names=None, values=None,
                 tweak=None):
    """keys: list of (key, record, entries); record = (flags, layers of (op, type, index,
    flags, texArray)); entries: one (replacement, textures of (type, index), constants of
    (name index, type, value)) per reference."""
    keys = keys if keys is not None else []
    refs = refs if refs is not None else []
    textures = textures if textures is not None else []
    colors = colors if colors is not None else []
    names = names if names is not None else []
    values = values if values is not None else []
    w = Writer()
    w.put(b"\0" * HEADER_BYTES)
    header = bytearray(HEADER_BYTES)

    def field(offset, value):
        header[offset:offset + 4] = u32(value)

    field(0, int.from_bytes(MAGIC, "little"))
    field(4, 1)
    field(12, 1 if by_id else 0)
    field(16, len(keys))
    field(32, len(refs))
    field(52, len(textures))
    field(60, len(colors))
    w.data[0:HEADER_BYTES] = header
    links = []                                   # (field position, target position)

    keys_at = w.put(b"".join(u32(k) for k, _, _ in keys))
    links.append((20, keys_at))
    # Names and values first, so that records and entries can point at them.
    name_table = w.put(b"\0" * 4 * len(names))
    links.append((48, name_table))
    for i, name in enumerate(names):
        links.append((name_table + 4 * i, w.put(name.encode("ascii") + b"\0")))
    values_at = w.put(b"".join(f32(v) for row in values for v in row))
    links.append((72, values_at))
    colors_at = w.put(b"".join(u32(c) for c in colors))
    links.append((64, colors_at))
    tex_at = w.put(b"\0" * 4 * len(textures))
    links.append((56, tex_at))
    for i, tex in enumerate(textures):
        if by_id:
            w.data[tex_at + 4 * i:tex_at + 4 * i + 4] = u32(tex)
        else:
            links.append((tex_at + 4 * i, w.put(wide(tex))))
    refs_at = w.put(b"\0" * 4 * len(refs))
    links.append((36, refs_at))
    for i, ref in enumerate(refs):
        if by_id:
            w.data[refs_at + 4 * i:refs_at + 4 * i + 4] = u32(ref)
        else:
            links.append((refs_at + 4 * i, w.put(wide(ref))))

    records_at = w.put(b"\0" * 4 * len(keys))
    links.append((28, records_at))
    blocks_at = w.put(b"\0" * 4 * len(keys))
    links.append((40, blocks_at))
    for k, (_, record, entries) in enumerate(keys):
        flags, layers = record
        rec = w.put(u32(flags) + u32(len(layers)) + b"\0" * 20)
        links.append((records_at + 4 * k, rec))
        for column, pack in enumerate([u32, u32, u32, u32, i32]):
            links.append((rec + 8 + 4 * column, w.put(b"".join(pack(layer[column]) for layer in layers))))
        block = w.put(b"\0" * 32 * len(entries))
        links.append((blocks_at + 4 * k, block))
        for e, (replacement, texs, consts) in enumerate(entries):
            entry = block + 32 * e
            if by_id:
                w.data[entry:entry + 4] = u32(replacement)
            else:
                links.append((entry, w.put(wide(replacement))))
            w.data[entry + 4:entry + 8] = u32(len(texs))
            links.append((entry + 8, w.put(b"".join(u32(t) for t, _ in texs))))
            links.append((entry + 12, w.put(b"".join(u32(i) for _, i in texs))))
            w.data[entry + 16:entry + 20] = u32(len(consts))
            for column in range(3):
                links.append((entry + 20 + 4 * column, w.put(b"".join(u32(c[column]) for c in consts))))
    for at, target in links:
        w.link(at, target)
    w.data[8:12] = u32(len(w.data) - 1)
    if tweak:
        tweak(w.data)
    return bytes(w.data)


# The good file: keys 3 (glow, one colour layer), 5 (projected, a texture layer whose
# flags ask for its transform), 7 (no layers, flags only), 9 (three layers); two
# material files with replacements.
GOOD_KEYS = [
    (3, (0x1, [(1, 0, 0, 0x0, 0)]), None),
    (5, (0x2, [(1, 1, 0, 0x40, -1)]), None),
    (7, (0x1, []), None),
    (9, (0x0, [(1, 0, 0, 0x0, 0), (1, 0, 1, 0x0, 0), (1, 1, 1, 0x0, 0)]), None),
]
GOOD_REFS = ["mats\\glow.amat", "mats\\stone.amat"]


def good_entries(key):
    if key == 7:
        return [("", [], []), ("", [], [])]
    return [("fx\\glow%u.amat" % key, [(1, 0), (2, 0)], [(0, 3, 1), (1, 4, 0)]),
            ("fx\\stone%u.amat" % key, [(2, 0)], [(0, 3, 0)])]


def good(by_id=False, **overrides):
    keys = [(k, rec, good_entries(k)) for k, rec, _ in GOOD_KEYS]
    refs = [0x5001, 0x5002] if by_id else GOOD_REFS
    if by_id:
        keys = [(k, rec, [(0x6000 + k if r else 0, t, c) for r, t, c in ents]) for k, rec, ents in keys]
    args = dict(by_id=by_id, keys=keys, refs=refs,
                textures=[0x7001, 0x7002] if by_id else ["fx\\spark.tga", "fx\\ring.tga"],
                colors=[0xFFFF0000, 0x8000FF00], names=["mdlGlowColor", "mdlPulse"],
                values=[[1, 0.5, 0.25, 1], [0, 0, 1, 0.5]])
    args.update(overrides)
    return effects_file(**args)


REALM_FILE_ID = 206255
HOVER_EFFECT = 5
# Effect id -> the colour its layer adds (our own choice of look).
REALM_EFFECTS = {3: 0xFF183018, 4: 0xFF303030, HOVER_EFFECT: 0xFF282828, 8: 0xFF603838, 10: 0xFF202C40}
OP_ADD = 1                                   # the model file's numbering
MAX_EFFECTS = 4                              # effect ids a model carries at once


def effect_key(ids):
    """The key of a set of effect ids: the ids descending, one a byte from the low one."""
    key = 0
    for shift, effect in enumerate(sorted(ids, reverse=True)):
        key |= effect << (8 * shift)
    return key


def realm():
    """The realm's effects file: each combination's record adds, for each of its ids, that
    id's colour over the material's own layers."""
    ids = sorted(REALM_EFFECTS)
    colour_of = {effect: index for index, effect in enumerate(ids)}
    keys = []
    for count in range(1, MAX_EFFECTS + 1):
        for combo in itertools.combinations(ids, count):
            layers = [(OP_ADD, 0, colour_of[e], 0x0, 0) for e in sorted(combo, reverse=True)]
            keys.append((effect_key(combo), (0x0, layers), []))
    keys.sort(key=lambda k: k[0])
    return effects_file(by_id=True, keys=keys, colors=[REALM_EFFECTS[e] for e in ids])


def bad_files():
    """Each breaks one rule; the client refuses it whole."""
    base = good()
    out = {}
    out["twelve"] = base[:12]
    out["sizeword"] = base[:8] + u32(len(base)) + base[12:]
    out["version2"] = base[:4] + u32(2) + base[8:]

    def patch(at, value):
        return lambda d: d.__setitem__(slice(at, at + 4), u32(value))
    out["keysoffset_past_end"] = good(tweak=patch(20, 0x7FFFFFF0))
    out["keycount_huge"] = good(tweak=patch(16, 0x40000000))
    out["misaligned"] = good(tweak=lambda d: d.__setitem__(slice(20, 24), u32(int.from_bytes(d[20:24], "little") + 2)))
    out["keys_descending"] = good(keys=[(k, r, good_entries(k)) for k, r, _ in reversed(GOOD_KEYS)])
    out["color_index"] = good(keys=[(3, (0x1, [(1, 0, 2, 0, 0)]), good_entries(3))])
    out["texture_index"] = good(keys=[(3, (0x1, [(1, 1, 2, 0, 0)]), good_entries(3))])
    out["layer_type"] = good(keys=[(3, (0x1, [(1, 5, 0, 0, 0)]), good_entries(3))])
    out["texarray"] = good(keys=[(3, (0x1, [(1, 0, 0, 0, -4)]), good_entries(3))])
    out["refs_unsorted"] = good(refs=list(reversed(GOOD_REFS)))
    out["absolute_name"] = good(refs=["C:\\windows\\evil.amat", "mats\\stone.amat"])
    out["rooted_name"] = good(textures=["\\evil.tga", "fx\\ring.tga"])
    out["dotdot_name"] = good(textures=["fx\\..\\..\\evil.tga", "fx\\ring.tga"])
    out["entry_texture_type"] = good(keys=[(3, GOOD_KEYS[0][1], [("fx\\a.amat", [(3, 0)], []), ("", [], [])])])
    out["entry_texture_index"] = good(keys=[(3, GOOD_KEYS[0][1], [("fx\\a.amat", [(1, 9)], []), ("", [], [])])])
    out["constant_type"] = good(keys=[(3, GOOD_KEYS[0][1], [("fx\\a.amat", [], [(0, 7, 0)]), ("", [], [])])])
    out["value_row"] = good(keys=[(3, GOOD_KEYS[0][1], [("fx\\a.amat", [], [(0, 3, 1000)]), ("", [], [])])])
    out["name_index"] = good(keys=[(3, GOOD_KEYS[0][1], [("fx\\a.amat", [], [(1000, 3, 0)]), ("", [], [])])])
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {"good.amet": good(), "byid.amet": good(by_id=True), "realm.amet": realm()}
    for name, data in bad_files().items():
        files["bad_%s.amet" % name] = data
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
