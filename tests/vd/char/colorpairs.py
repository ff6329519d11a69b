"""What the item and character table tests compare with, written by gen_fixture.py:

  colors.txt   one case a line, computed here with colorsys from the game-data fixture:
                 rgb COLOR MATERIAL R G B         a material colour as red, green, blue
                 packed WORD S0 S1 S2 S3 S4       an undyed colour word's shift
                 dyed WORD MATERIAL B0 B1 B2 B3 B4  the colour entry a dyed word averages to
  iso3166.txt  the ISO 3166-1 alpha-2 codes (iso-codes), one a line
"""

import colorsys
import json
import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import gen_gamedata_items as items  # noqa: E402

IDENTITY = (128, 64, 0, 64, 128)
ISO_3166 = "/usr/share/iso-codes/json/iso_3166-1.json"
# Undyed word fields: (bits, shift, low, high).
PACKED = ((2, 14, -0.25, 0.0), (2, 12, 0.5, 1.25), (5, 7, 0.0, 2 * math.pi), (5, 2, 0.0, 2.214), (2, 0, 1.0, 1.3))


def entry_rgb(entry):
    r, g, b = colorsys.hls_to_rgb(entry[2] / 255, entry[4] / 510 + 0.25, min(entry[3] / 64, 1.0))
    return tuple(min(255, max(0, round(c * 255))) for c in (r, g, b))


def packed_shift(word):
    return tuple((word >> shift & (1 << bits) - 1) * (high - low) / ((1 << bits) - 1) + low
                 for bits, shift, low, high in PACKED)


def dyed_entry(colors, word, material):
    """The colour entry of a dyed word (its shift is the entry's)."""
    if material >= items.MATERIALS:
        material = 1
    if word <= 15:
        return IDENTITY if word == 0 or word >= items.COLORS else colors[word][material]
    entries = []
    for n in range(4):
        dye = word >> 4 * n & 0xF
        if 1 <= dye < items.COLORS:
            entries.append(colors[dye][material])
    if not entries:
        return IDENTITY
    count = len(entries)
    rgbs = [entry_rgb(e) for e in entries]
    # The client's average of byte triples rounds up: 255 - sum(255 - c) // count.
    average = [255 - sum(255 - rgb[k] for rgb in rgbs) // count for k in range(3)]
    h, l, s = colorsys.rgb_to_hls(*(c / 255 for c in average))
    return (sum(e[0] for e in entries) // count, min(255, 10 + sum(e[1] for e in entries) // count),
            round(h * 255), round((s + 0.1) * 255 * 0.25), round(l * 255))


def cases():
    colors = items.material_colors()
    for c in range(items.COLORS):
        for m in range(items.MATERIALS):
            yield "rgb %d %d %d %d %d" % ((c, m) + entry_rgb(colors[c][m]))
    rng = random.Random(1421)
    for word in [57400, 0, 0xFFFF, 0x5555, 0xAAAA] + [rng.randrange(0x10000) for _ in range(40)]:
        yield "packed %d %s" % (word, " ".join("%.7f" % v for v in packed_shift(word)))
    words = [0, 1, 3, 13, 14, 15, 0x23, 0x203, 0xE3, 0xF0F3, 0xEEEE, 0x1234, 0xDCBA, 0x10000]
    words += [rng.randrange(16, 0x10000) for _ in range(120)]
    for i, word in enumerate(words):
        material = (i * 7) % items.MATERIALS if i % 9 else 50 + i
        yield "dyed %d %d %d %d %d %d %d" % ((word, material) + dyed_entry(colors, word, material))


def write(folder):
    with open(os.path.join(folder, "colors.txt"), "w") as out:
        for line in cases():
            out.write(line + "\n")
    # Without iso-codes the tests say the file is missing.
    if os.path.exists(ISO_3166):
        with open(ISO_3166) as source, open(os.path.join(folder, "iso3166.txt"), "w") as out:
            for country in json.load(source)["3166-1"]:
                out.write(country["alpha_2"] + "\n")
