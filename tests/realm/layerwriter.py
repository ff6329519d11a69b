#!/usr/bin/env python3
"""Map layers around the terrain, for the client's tests and the realm's maps: the
VisData (kind 20), CubeMap (19), Occluders (21), Water (6) and Shore (16) chunks, and
DDS cube images. Written from the descriptions of those formats, never from the
client's reader. All numbers little-endian. None of these kinds is converted: the
stripped chunk is the loadable one.

  VisData    "VISD", u32 version 0, f32 margin, u32 n, then n bytes: chunks across x
             chunks down u32 offsets (row-major from the map's top, 0xFFFFFFFF for none)
             from the data's start; an entry is f32 base, f32 step and a run-length code
             of the chunk's 256 cells (row-major): a byte d lowers a cell's highest point
             to base + d x step (d = 0 leaves it), a byte repeating the one before is
             followed by a count of further cells of that byte, after which repeats are
             looked for afresh
  CubeMap    u32 "CUBE", u32 version 2, u8 tag 0, u16 n, n samples {u32 b, f32 x, y, z,
             u32 flags, b bytes of a DDS cube image}, u8 tag 255
  Occluders  u32 "BCUF", u32 version 1, u8 tag 0, u16 n, n occluders {u8 k, u32 value,
             k x (f32 x, y, z)}, u8 tag 255
  Water      u32 version (1), u8 high reflection quality; a dependency list of the 32
             noise-layer textures
  Shore      u32 "ROHS", u32 version 3, u32 chain count, chains {u32 flags (bit 0
             loop), f32 depth, f32 opacity 0..1, f32 wave speed, u32 n, n x (f32 x,
             f32 y), u32 texture index into the dependency list}, u8 255, u32 0
"""

import struct

VISD_MAGIC, VISD_VERSION = 0x44534956, 0
VISD_NONE = 0xFFFFFFFF
CUBE_MAGIC, CUBE_VERSION = 0x45425543, 2
OCCLUDERS_MAGIC, OCCLUDERS_VERSION = 0x46554342, 1
WATER_VERSION = 1
SHORE_MAGIC, SHORE_VERSION = 0x53484F52, 3
TAG_END = 255
CHUNK = 3072
CELLS = 256                                 # of a terrain chunk: 16 x 16


# ---------------------------------------------------------------------------
# VisData
# ---------------------------------------------------------------------------

def run_code(codes):
    """The run-length code of a list of cell bytes (at most 256 cells)."""
    out, i = bytearray(), 0
    while i < len(codes):
        d = codes[i]
        run = 1
        while i + run < len(codes) and codes[i + run] == d and run < 257:
            run += 1
        if run == 1:
            out.append(d)
        else:
            out += bytes([d, d, run - 2])
        i += run
    # A lone byte equal to the one before would read as a repeat: the writer never
    # puts two runs of one byte side by side.
    return bytes(out)


def visdata(chunks_x, chunks_y, entries, margin=240.0, extra=b""):
    """entries: {(cx, cy): (base, step, code bytes)}; chunks without one get no entry."""
    table, body = [], b""
    head = 4 * chunks_x * chunks_y
    for cy in range(chunks_y):
        for cx in range(chunks_x):
            if (cx, cy) in entries:
                base, step, code = entries[(cx, cy)]
                table.append(head + len(body))
                body += struct.pack("<2f", base, step) + code
            else:
                table.append(VISD_NONE)
    data = struct.pack("<%dI" % len(table), *table) + body + extra
    return struct.pack("<IIfI", VISD_MAGIC, VISD_VERSION, margin, len(data)) + data


def apply_code(code, base, step, lo):
    """What a reader makes of a code over 256 cells' highest points lo (a list, changed
    in place): stops at the 256th cell or the end of the code."""
    cell, prev, i = 0, None, 0

    def put(d, count):
        nonlocal cell
        count = min(count, CELLS - cell)
        if d:
            h = f32(base + f32(d * step))
            for k in range(cell, cell + count):
                if h < lo[k]:
                    lo[k] = h
        cell += count
    while cell < CELLS and i < len(code):
        d = code[i]
        i += 1
        put(d, 1)
        if d != prev:
            prev = d
            continue
        if i == len(code):
            break
        put(d, code[i])
        i += 1
        prev = None
    return lo


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


# ---------------------------------------------------------------------------
# DDS cube images and the CubeMap chunk
# ---------------------------------------------------------------------------

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH, DDSD_PIXELFORMAT, DDSD_MIPMAPCOUNT = \
    0x1, 0x2, 0x4, 0x8, 0x1000, 0x20000
DDPF_ALPHAPIXELS, DDPF_RGB = 0x1, 0x40
DDSCAPS_COMPLEX, DDSCAPS_TEXTURE, DDSCAPS_MIPMAP = 0x8, 0x1000, 0x400000
DDSCAPS2_CUBEMAP, DDSCAPS2_ALL_FACES = 0x200, 0xFC00


def dds_cube(side, colours, levels=1):
    """A DDS cube of ARGB 8888 texels, faces +X, -X, +Y, -Y, +Z, -Z each one colour
    (ARGB words), each face with its levels."""
    assert len(colours) == 6
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT
    caps = DDSCAPS_COMPLEX | DDSCAPS_TEXTURE
    if levels > 1:
        flags |= DDSD_MIPMAPCOUNT
        caps |= DDSCAPS_MIPMAP
    pixel_format = struct.pack("<II4s5I", 32, DDPF_RGB | DDPF_ALPHAPIXELS, b"\0\0\0\0", 32,
                               0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header = struct.pack("<7I44x", 124, flags, side, side, side * 4, 0, levels) + pixel_format + \
        struct.pack("<4I4x", caps, DDSCAPS2_CUBEMAP | DDSCAPS2_ALL_FACES, 0, 0)
    assert len(header) == 124
    body = b""
    for colour in colours:
        for level in range(levels):
            n = max(side >> level, 1)
            body += struct.pack("<I", colour) * (n * n)
    return b"DDS " + header + body


def cubemap(samples):
    """samples: (x, y, z, flags, image bytes)."""
    out = struct.pack("<II", CUBE_MAGIC, CUBE_VERSION) + bytes([0]) + struct.pack("<H", len(samples))
    for x, y, z, flags, image in samples:
        out += struct.pack("<I3fI", len(image), x, y, z, flags) + image
    return out + bytes([TAG_END])


# ---------------------------------------------------------------------------
# Occluders, water, shore
# ---------------------------------------------------------------------------

def occluders(polygons):
    """polygons: (value, [(x, y, z), ...])."""
    out = struct.pack("<II", OCCLUDERS_MAGIC, OCCLUDERS_VERSION) + bytes([0]) + struct.pack("<H", len(polygons))
    for value, vertices in polygons:
        out += struct.pack("<BI", len(vertices), value)
        out += b"".join(struct.pack("<3f", *v) for v in vertices)
    return out + bytes([TAG_END])


def water(high_quality=1, version=WATER_VERSION):
    return struct.pack("<IB", version, high_quality)


def shore(chains):
    """chains: (loop, depth, opacity, speed, [(x, y), ...], texture index)."""
    out = struct.pack("<III", SHORE_MAGIC, SHORE_VERSION, len(chains))
    for loop, depth, opacity, speed, points, texture in chains:
        out += struct.pack("<I3fI", 1 if loop else 0, depth, opacity, speed, len(points))
        out += b"".join(struct.pack("<2f", *p) for p in points)
        out += struct.pack("<I", texture)
    return out + struct.pack("<BI", TAG_END, 0)


# ---------------------------------------------------------------------------
# Shore strips, as the client builds them from a chain
# ---------------------------------------------------------------------------

TILE, TEXTURE_PIXELS_PER_TILE = 96.0, 112.0


def shore_normal(points, loop, a):
    n = len(points)
    k = 1 if loop and n < 8 else 2
    sx = sy = 0.0
    for c in range(a - k, a + k):
        if loop:
            i, j = c % n, (c + 1) % n
        elif c < 0 or c > n - 2:
            continue
        else:
            i, j = c, c + 1
        sx += f32(-(f32(points[j][1] - points[i][1])))
        sy += f32(points[j][0] - points[i][0])
        sx, sy = f32(sx), f32(sy)
    length = (sx * sx + sy * sy) ** 0.5
    return (sx / length, sy / length) if length else (0.0, 0.0)


def shore_strip(points, loop, depth, opacity, rect, tex_w, tex_h):
    """(vertices, indices) of the chain inside rect (x0, y0, x1, y1, half-open); a
    vertex is (x, y, z, colour, u, v)."""
    n = len(points)
    w = depth - 1
    s = tex_h * TILE / TEXTURE_PIXELS_PER_TILE
    edge = 0x00FFFFFF | int(opacity * 255) << 24
    outer = 0x00FFFFFF
    verts, idx, u = [], [], 0.0

    def inside(p):
        return rect[0] <= p[0] < rect[2] and rect[1] <= p[1] < rect[3]

    def pair(i, normal, faded):
        p = points[i]
        verts.append((p[0] + s * normal[0], p[1] + s * normal[1], w / 2, outer, u, 1.0))
        verts.append((p[0], p[1], w, outer if faded else edge, u, 0.0))

    segments = n if loop else n - 1
    for i in range(segments):
        if not inside(points[i]):
            continue
        nxt = (i + 1) % n
        b = len(verts)
        pair(i, shore_normal(points, loop, i), not loop and i == 0)
        q, p = points[nxt], points[i]
        u += ((q[0] - p[0]) ** 2 + (q[1] - p[1]) ** 2) ** 0.5 * TEXTURE_PIXELS_PER_TILE / (TILE * tex_w)
        idx += [b, b + 3, b + 1, b, b + 2, b + 3]
        if i + 1 == segments or not inside(q):
            normal = shore_normal(points, loop, i + 1 if i + 1 < n else i)
            pair(nxt, normal, not loop and nxt == n - 1)
    for q in range(0, len(idx), 6):
        b = idx[q]
        e1 = [verts[b][k] - verts[b + 2][k] for k in range(3)]
        e2 = [verts[b + 3][k] - verts[b + 2][k] for k in range(3)]
        if e2[0] * e1[1] - e2[1] * e1[0] > 0:
            verts[b], verts[b + 2] = verts[b + 2], verts[b]
    return verts, idx
