"""Character summaries as the login server stores them with each character: the realm's
own packer and reader, written from the record's description, never from the client.

The unpacked form is 28 words: appearance, chapter, guild key (4 words), item count n,
5 composite ids, 5 dyes, 5 dye extras, level, map id, location code, PvP, secondary
profession, visibility flag (Form below names them).

Version 6, little-endian, 37 + 5n bytes:
  0 u16 version; 2 u16 map id; 4 u32 location code; 8 u32 appearance; 12 16-byte guild
  key; 28 u32 bits (0-3 chapter, 4-8 level, 9 PvP, 10-13 secondary profession, 14
  visibility flag); 32 u8 n; 33 4 reserved bytes; 37 n items {u16 id, u16 dye, u8 extra}.
Version 5: items of 4 bytes (no extra). Version 4: as 5, bit 14 not kept. Version 3:
  0 u16 3; 2 u16 map; 4 u32 location; 8 u32 appearance; 12 u32 (dropped when read);
  16 16-byte guild key; 32 u8 n; 33 n items of 4 bytes; at least 37 bytes.
Reading an older version brings it up step by step: 3 -> 4 guesses the chapter (2 when
the appearance's profession, bits 20-23, is 7 or 8, else 1) and marks the summary stale;
4 -> 5 sets the visibility flag; 5 -> 6 gives every item an extra of 0.

  summarywriter.py cases OUTFILE [SEED]   seeded cases for the client's tests (write_cases)
"""

import random
import struct
import sys

ITEMS = 5
FIELDS = ("appearance", "chapter", "guild", "count", "ids", "dyes", "extras", "level", "map", "location", "pvp",
          "secondary", "visflag")
LOCATION_NONE = 0x6E657762


def form(appearance=0, chapter=0, guild=(0, 0, 0, 0), items=(), level=0, map_id=0, location=0, pvp=0,
         secondary=0, visflag=0):
    """An unpacked form; items are (id, dye, extra) triples."""
    return {"appearance": appearance, "chapter": chapter, "guild": list(guild), "items": [tuple(i) for i in items],
            "level": level, "map": map_id, "location": location, "pvp": pvp, "secondary": secondary,
            "visflag": visflag}


def words(f):
    """The 28 words of a form."""
    items = f["items"] + [(0, 0, 0)] * (ITEMS - len(f["items"]))
    return ([f["appearance"], f["chapter"]] + f["guild"] + [len(f["items"])] + [i[0] for i in items]
            + [i[1] for i in items] + [i[2] for i in items]
            + [f["level"], f["map"], f["location"], f["pvp"], f["secondary"], f["visflag"]])


def bits(f):
    return ((f["chapter"] & 0xF) | (f["level"] & 0x1F) << 4 | (f["pvp"] & 1) << 9 | (f["secondary"] & 0xF) << 10
            | (f["visflag"] & 1) << 14)


def pack(f, version=6):
    """The bytes of a form in a version (3 to 6); fields are cut to their widths."""
    assert len(f["items"]) <= ITEMS
    head = struct.pack("<HHII", version, f["map"] & 0xFFFF, f["location"] & 0xFFFFFFFF, f["appearance"] & 0xFFFFFFFF)
    guild = struct.pack("<4I", *f["guild"])
    if version == 3:
        data = head + struct.pack("<I", 0x33333333) + guild + bytes([len(f["items"])])
        data += b"".join(struct.pack("<HH", i & 0xFFFF, d & 0xFFFF) for i, d, _ in f["items"])
        return data + bytes(max(0, 37 - len(data)))
    word = bits(f) & ~(1 << 14) if version == 4 else bits(f)
    data = head + guild + struct.pack("<I", word) + bytes([len(f["items"])]) + bytes(4)
    if version == 6:
        return data + b"".join(struct.pack("<HHB", i & 0xFFFF, d & 0xFFFF, e & 0xFF) for i, d, e in f["items"])
    return data + b"".join(struct.pack("<HH", i & 0xFFFF, d & 0xFFFF) for i, d, _ in f["items"])


def unpack(data):
    """(form, stale) of stored bytes, or None when they cannot be read."""
    if len(data) < 2:
        return None
    version = struct.unpack_from("<H", data)[0]
    if version < 3 or version > 6:
        return None
    stale = 0
    if len(data) < 37:
        return None
    n = data[32]
    if n > ITEMS:
        return None
    item_bytes = 5 if version == 6 else 4
    first = 33 if version == 3 else 37
    if len(data) < first + item_bytes * n:
        return None
    map_id, location, appearance = struct.unpack_from("<HII", data, 2)
    if version == 3:
        guild = list(struct.unpack_from("<4I", data, 16))
        profession = appearance >> 20 & 0xF
        word = 2 if profession in (7, 8) else 1
        stale = 1
    else:
        guild = list(struct.unpack_from("<4I", data, 12))
        word = struct.unpack_from("<I", data, 28)[0]
    if version <= 4:
        word |= 1 << 14
    items = []
    for k in range(n):
        at = first + item_bytes * k
        item_id, dye = struct.unpack_from("<HH", data, at)
        items.append((item_id, dye, data[at + 4] if version == 6 else 0))
    f = form(appearance, word & 0xF, guild, items, word >> 4 & 0x1F, map_id, location, word >> 9 & 1,
             word >> 10 & 0xF, word >> 14 & 1)
    return f, stale


def random_form(rng, count=None):
    n = rng.randrange(ITEMS + 1) if count is None else count
    return form(rng.getrandbits(32), rng.randrange(16), [rng.getrandbits(32) for _ in range(4)],
                [(rng.randrange(1, 1 << 16), rng.randrange(1 << 16), rng.randrange(256)) for _ in range(n)],
                rng.randrange(32), rng.randrange(1 << 16), rng.getrandbits(32), rng.randrange(2), rng.randrange(16),
                rng.randrange(2))


def seeded_cases(seed):
    """Stored byte strings: every version of random forms, then damaged ones (cut,
    versions 0 to 7, counts past 5, random bytes of 0 to 64)."""
    rng = random.Random(seed)
    cases = []
    for version in (3, 4, 5, 6):
        for _ in range(12):
            cases.append(pack(random_form(rng), version))
    for _ in range(40):
        data = bytearray(pack(random_form(rng), rng.choice((3, 4, 5, 6))))
        damage = rng.randrange(3)
        if damage == 0:
            data = data[:rng.randrange(len(data) + 1)]
        elif damage == 1:
            data[0:2] = struct.pack("<H", rng.randrange(8))
        else:
            data[32] = rng.randrange(6, 256)
        cases.append(bytes(data))
    for _ in range(40):
        cases.append(bytes(rng.getrandbits(8) for _ in range(rng.randrange(65))))
    return cases


def wide_form(rng):
    """A form whose every field may be wider than its place in the record: packing cuts
    each to its width."""
    wide = rng.getrandbits
    return form(wide(32), wide(32), [wide(32) for _ in range(4)],
                [(wide(32), wide(32), wide(32)) for _ in range(rng.randrange(ITEMS + 1))],
                wide(32), wide(32), wide(32), wide(32), wide(32), wide(32))


def write_cases(path, seed):
    """One line per case: the stored bytes in hex ("-" for none), 1 and the stale flag
    and the bytes the form packs to again (version 6) and its 28 words, or 0 alone.
    Then lines "pack", a form's 28 words and the version 6 bytes it packs to, for forms
    of fields wider than the record keeps."""
    rng = random.Random(seed + 1)
    with open(path, "w") as out:
        for data in seeded_cases(seed):
            read = unpack(data)
            stored = data.hex() or "-"
            if read is None:
                out.write("%s 0\n" % stored)
                continue
            f, stale = read
            out.write("%s 1 %d %s %s\n" % (stored, stale, pack(f).hex(), " ".join("%d" % w for w in words(f))))
        for _ in range(24):
            f = wide_form(rng)
            out.write("pack %s %s\n" % (" ".join("%d" % w for w in words(f)), pack(f).hex()))


if __name__ == "__main__":
    if len(sys.argv) in (3, 4) and sys.argv[1] == "cases":
        write_cases(sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 83)
    else:
        sys.exit(__doc__)
