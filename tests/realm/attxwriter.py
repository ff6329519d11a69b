#!/usr/bin/python3
"""Terrain tile textures as the file servers deliver them: ATTX texture files of DXT3
images (a 12-byte header "ATTX", "DXT3", u16 width, u16 height, then one record per
level {u32 bytes, u32 flags, data}; with flags 0 the data is every block's alpha half,
then every endpoint word, then every index word), written from the file format's own
description. A tile image is four quadrants of 128 x 128, each one colour, whose alpha
falls off toward the quadrant's left and top edges (so that a turned quadrant shows it); `converted=True` also appends the terrain's data
(a type-7 chunk container: chunk 1 a 128 x 128 DXT3 DDS of the mask cells, chunk 2 the
RGB 565 colour) and the 12-byte trailer {u32 image bytes, u32 0, "XTTA"}.

  attxwriter.py OUTDIR    writes the test tiles (see TILES) as OUTDIR/NAME.attx and
                          their facts in OUTDIR/tiles.txt: "NAME KEY VALUE..."
"""

import os
import struct
import sys

ATTX = b"ATTX"
BLOCK_BYTES = {b"DXT1": 8, b"DXT3": 16}
EDGE = 12          # texels over which a quadrant's alpha falls to its lowest


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def quadrant_alpha(x, y):
    """4-bit alpha of texel (x, y) of a 128 x 128 quadrant: 15 inside, lower near the
    left and top edges."""
    d = min(x, y)
    return 15 if d >= EDGE else 3 + (12 * d) // EDGE


def level_blocks(side, colours, fourcc):
    """The blocks of one level (side x side) of a tile whose quadrant q has colours[q]."""
    blocks = []
    n = max(side // 4, 1)
    for by in range(n):
        for bx in range(n):
            px, py = bx * 4 * 256 // max(side, 4), by * 4 * 256 // max(side, 4)
            q = (1 if px >= 128 else 0) | (2 if py >= 128 else 0)
            c = rgb565(*colours[q])
            colour = struct.pack("<HHI", c, c, 0)
            if fourcc == b"DXT1":
                blocks.append(colour)
                continue
            alphas = []
            for ty in range(4):
                for tx in range(4):
                    if side >= 16:
                        x = (bx * 4 + tx) * 256 // side % 128
                        y = (by * 4 + ty) * 256 // side % 128
                        alphas.append(quadrant_alpha(x, y))
                    else:
                        alphas.append(15)
            alpha = bytes(alphas[i] | alphas[i + 1] << 4 for i in range(0, 16, 2))
            blocks.append(alpha + colour)
    return blocks


def attx(side, colours, levels, fourcc=b"DXT3"):
    out = bytearray(ATTX + fourcc + struct.pack("<HH", side, side))
    for k in range(levels):
        blocks = level_blocks(side >> k, colours, fourcc)
        if fourcc == b"DXT1":
            data = b"".join(b[0:4] for b in blocks) + b"".join(b[4:8] for b in blocks)
        else:
            data = (b"".join(b[0:8] for b in blocks) + b"".join(b[8:12] for b in blocks)
                    + b"".join(b[12:16] for b in blocks))
        out += struct.pack("<II", 8 + len(data), 0) + data
    return bytes(out)


def dds_dxt3(side, levels, data):
    header = [0] * 31
    header[0] = 124
    header[1] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000
    header[2] = side
    header[3] = side
    header[4] = (side // 4) ** 2 * 16
    header[6] = levels
    header[18] = 32
    header[19] = 0x4
    body = struct.pack("<31I", *header)
    body = body[:80] + b"DXT3" + body[84:]
    body = body[:104] + struct.pack("<I", 0x1000 | 0x400000 | 0x8) + body[108:]
    return b"DDS " + body + data


def appended(image, colours):
    """The terrain's data made plainly: every mask cell shows its first piece's colour
    (quadrant colours only, no blending), chunk 2 quadrant 0's colour."""
    first_quadrant = [0, 3, 1, 0, 1, 2, 1, 2, 3, 3, 2, 0, 0, 0, 0, 2]
    data = bytearray()
    for k in range(4):
        cell = 8 >> k
        for m in range(16):
            c = rgb565(*colours[first_quadrant[m]])
            data += (b"\xff" * 8 + struct.pack("<HHI", c, c, 0)) * (cell * cell)
    chunk1 = dds_dxt3(128, 4, bytes(data))
    c0 = rgb565(*colours[0])
    riff = b"ffvr" + bytes([7])
    riff += struct.pack("<II", 1, len(chunk1)) + chunk1
    riff += struct.pack("<IIH", 2, 2, c0)
    return image + riff + struct.pack("<II", len(image), 0) + b"XTTA"


RED, GREEN, BLUE, YELLOW = (200, 40, 40), (40, 200, 40), (40, 40, 200), (200, 200, 40)
GREY, WHITE, BROWN, SAND = (128, 128, 128), (248, 252, 248), (120, 80, 40), (200, 180, 120)

# name: (side, quadrant colours, levels, fourcc, converted)
TILES = {
    "quads": (256, [RED, GREEN, BLUE, YELLOW], 9, b"DXT3", False),
    "onelevel": (256, [BROWN, BROWN, BROWN, BROWN], 1, b"DXT3", False),
    "sand": (256, [SAND, SAND, SAND, SAND], 9, b"DXT3", False),
    "grey": (256, [GREY, GREY, GREY, GREY], 9, b"DXT3", False),
    "small": (128, [RED, GREEN, BLUE, YELLOW], 8, b"DXT3", False),
    "dxt1": (256, [RED, GREEN, BLUE, YELLOW], 9, b"DXT1", False),
    "plain": (256, [WHITE, GREY, GREY, GREY], 9, b"DXT3", True),
}


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    facts = []
    for name, (side, colours, levels, fourcc, converted) in TILES.items():
        data = attx(side, colours, levels, fourcc)
        if converted:
            data = appended(data, colours)
        with open(os.path.join(outdir, name + ".attx"), "wb") as f:
            f.write(data)
        facts.append("%s colours %s" % (name, " ".join("%04x" % rgb565(*c) for c in colours)))
        facts.append("%s bytes %d" % (name, len(data)))
    with open(os.path.join(outdir, "tiles.txt"), "w") as f:
        f.write("\n".join(facts) + "\n")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
