#!/usr/bin/env python3
"""The props chunk (map chunk kind 4) and the small layers (Light 15, Collision 14,
Locations 10, Sound 18), written from the description of their formats, never from the
client's reader. All numbers little-endian; sections are tagged (mapwriter.section).

Props, stripped (stage 1): u32 magic 0x39583392, u8 version 17 or 18; tag 0: u16 count,
then per prop a 20-byte record {u16 name, f32 x, y, z, u8 angles a, b, c (2 pi / 256),
u8 scale code, u8 flags, u8 n} and n offsets {i16 dx, dy}; tag 4: u16 count of
{u16 key, u16 prop}; tag 6 (optional): u8 0, u16 count of {u16 prop, u16 name}; tag 255.

Props, full (stage 2): the same magic, version 17; tag 0: u16 count of 48-byte records
{u16 name, f32 position x3, up x3, forward x3, scale, radius, u8 flags, u8 n} each with n
points {f32 x, y}; tag 1: u32 n collision vertices of 24 bytes {f32 x, y, z, u32 layer,
u32 flags, u16 portal, u16 second}; tag 2: u32 n u16 prop of each layer id; tag 3: u32 n
portal points {f32 x, y}; tag 4 and 6 as stripped; tag 255.

bloat() is the client's expected conversion: a scale code s gives s x 0.0077819824 +
1/128 (in f32), angles give forward (sin C cos B - cos C sin A sin B, cos C cos A,
-sin C sin B - cos C sin A cos B) and up (-sin B cos A, -sin A, -cos B cos A); the
collision build places each model's 16-byte collision edges {u8 layer, flags, portal,
second, f32 x, y, z} (chains end at flag bits 0 and 1; nearly collinear points within
2 units dropped) at round(p + s (fy ex + fx ey)), round(p + s (fy ey - fx ex)),
pz + s ez, numbers layer and portal ids across props, and gives each prop the
radius scale x the value of its model's first key-0 {key, value} pair.
"""

import math
import struct

MAGIC = 0x39583392
SCALE_STEP = struct.unpack("<f", struct.pack("<I", 0x3BFF0000))[0]
SCALE_OFFSET = 1.0 / 128

LIGHT_MAGIC = 0x4554494C
COLLISION_MAGIC = 0xFA9A8550
LOCATIONS_MAGIC = 0x090923F8
SOUND_MAGIC = 0x6D736E64
NO_NAME = 0xFFFF


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def tagged(stage_full, tag, payload):
    return bytes([tag]) + (struct.pack("<I", len(payload)) if stage_full else b"") + payload


# ---------------------------------------------------------------------------
# Props
# ---------------------------------------------------------------------------

def stripped(props, keys=(), textures=None, version=17):
    """props: dicts {name, pos (x, y, z), angles (a, b, c), scale, flags, outline [(dx, dy)]}."""
    body = struct.pack("<H", len(props))
    for p in props:
        outline = p.get("outline", ())
        a, b, c = p.get("angles", (0, 0, 0))
        body += struct.pack("<H3f6B", p["name"], *p["pos"], a, b, c, p.get("scale", 128), p.get("flags", 0),
                            len(outline))
        body += b"".join(struct.pack("<hh", dx, dy) for dx, dy in outline)
    out = struct.pack("<IB", MAGIC, version) + tagged(False, 0, body)
    out += tagged(False, 4, struct.pack("<H", len(keys)) + b"".join(struct.pack("<HH", k, i) for k, i in keys))
    if textures is not None:
        out += tagged(False, 6, b"\0" + struct.pack("<H", len(textures))
                      + b"".join(struct.pack("<HH", i, n) for i, n in textures))
    return out + bytes([255])


def vectors(a, b, c):
    A, B, C = (v * 2 * math.pi / 256 for v in (a, b, c))
    forward = (math.sin(C) * math.cos(B) - math.cos(C) * math.sin(A) * math.sin(B), math.cos(C) * math.cos(A),
               -math.sin(C) * math.sin(B) - math.cos(C) * math.sin(A) * math.cos(B))
    up = (-math.sin(B) * math.cos(A), -math.sin(A), -math.cos(B) * math.cos(A))
    return tuple(f32(v) for v in forward), tuple(f32(v) for v in up)


def scale_of(code):
    return f32(f32(code * SCALE_STEP) + SCALE_OFFSET)


def round_half_away(v):
    return math.copysign(math.floor(abs(v) + 0.5), v)


def simplify(edges):
    """Chains of edges with nearly collinear points dropped."""
    out, i, n = [], 0, len(edges)
    while i < n:
        anchor = edges[i]
        out.append(anchor)
        i += 1
        if anchor[1] & 3:
            continue
        while i + 1 < n:
            q, nxt = edges[i], edges[i + 1]
            if q[1] & 2 or q[1] != anchor[1] or q[0] != anchor[0] or q[2] != anchor[2]:
                break
            dx, dy = nxt[4] - anchor[4], nxt[5] - anchor[5]
            length = math.hypot(dx, dy)
            d = (abs(dx * (q[5] - anchor[5]) - dy * (q[4] - anchor[4])) / length if length > 0
                 else math.hypot(q[4] - anchor[4], q[5] - anchor[5]))
            if not d < 2.0:
                break
            i += 1
    return out


class CollisionBuild:
    """The collision sections of a bloat. models: name -> (edges, pairs); an edge is
    (layer, flags, portal, second, x, y, z), a pair (key, value)."""

    def __init__(self, models):
        self.models = models
        self.layer_base = self.portal_base = 0
        self.table, self.ground, self.layers = [], [], []

    def radius(self, name):
        pairs = self.models.get(name, ((), ()))[1]
        for key, value in pairs:
            if key == 0:
                return value
        return pairs[-1][1] if pairs else 0.0

    def prop(self, index, name, pos, forward, scale, flags, outline):
        for k, (x, y) in enumerate(outline):
            self.ground.append((x, y, 0.0, 0, 2 if k == len(outline) - 1 else 0, 0, 0))
        edges = self.models.get(name, ((), ()))[0]
        if not edges or flags & 1:
            return
        px, py, pz = pos
        fx, fy = forward[0], forward[1]
        max_layer = max_portal = 0
        previous = None
        for layer, eflags, portal, second, ex, ey, ez in simplify(edges):
            x = f32(round_half_away(px + scale * (fy * ex + fx * ey)))
            y = f32(round_half_away(py + scale * (fy * ey - fx * ex)))
            z = f32(pz + scale * ez)
            layer_id = layer + self.layer_base if layer else 0
            if previous and not previous[4] & 2 and previous[:4] == (x, y, z, layer_id):
                continue
            vflags = eflags | (4 if portal else 0)
            v = (x, y, z, layer_id, vflags, portal + self.portal_base if portal else 0,
                 second + self.layer_base if second else 0)
            (self.layers if layer else self.ground).append(v)
            previous = v
            max_layer, max_portal = max(max_layer, layer), max(max_portal, portal)
        self.portal_base += max_portal
        if max_layer:
            self.table += [0] * (self.layer_base + max_layer + 1 - len(self.table))
            for i in range(self.layer_base + 1, len(self.table)):
                self.table[i] = index
            self.layer_base += max_layer

    def vertices(self):
        return self.ground + self.layers

    def portals(self):
        v, out = self.vertices(), []
        for i in range(min(len(self.ground), len(v) - 1)):
            if v[i][4] & 4:
                out += [(v[i][0], v[i][1]), (v[i + 1][0], v[i + 1][1])]
        return out


def parse_stripped(data):
    """(version, props, keys, textures or None) of a stripped chunk."""
    magic, version = struct.unpack_from("<IB", data)
    assert magic == MAGIC and version in (17, 18)
    at = 5
    assert data[at] == 0
    count, = struct.unpack_from("<H", data, at + 1)
    at += 3
    props = []
    for _ in range(count):
        name, x, y, z, a, b, c, s, flags, n = struct.unpack_from("<H3f6B", data, at)
        at += 20
        outline = [struct.unpack_from("<hh", data, at + 4 * k) for k in range(n)]
        at += 4 * n
        props.append({"name": name, "pos": (x, y, z), "angles": (a, b, c), "scale": s, "flags": flags,
                      "outline": outline})
    assert data[at] == 4
    count, = struct.unpack_from("<H", data, at + 1)
    keys = [struct.unpack_from("<HH", data, at + 3 + 4 * k) for k in range(count)]
    at += 3 + 4 * count
    textures = None
    if data[at] == 6:
        assert data[at + 1] == 0
        count, = struct.unpack_from("<H", data, at + 2)
        textures = [struct.unpack_from("<HH", data, at + 4 + 4 * k) for k in range(count)]
        at += 4 + 4 * count
    assert data[at] == 255
    return version, props, keys, textures


def full_records(props, names, build):
    """The 48-byte records with their outlines, through the collision build."""
    body = struct.pack("<H", len(props))
    for i, p in enumerate(props):
        x, y, z = p["pos"]
        forward, up = vectors(*p["angles"])
        scale = scale_of(p["scale"])
        outline = [(f32(x + dx), f32(y + dy)) for dx, dy in p["outline"]]
        name = names[p["name"]] if p["name"] < len(names) else None
        build.prop(i, name, (x, y, z), forward, scale, p["flags"], outline)
        radius = f32(scale * f32(build.radius(name)))
        body += struct.pack("<H3f3f3fff2B", p["name"], x, y, z, *up, *forward, scale, radius, p["flags"],
                            len(outline))
        body += b"".join(struct.pack("<2f", *pt) for pt in outline)
    return body


def full(records_body, build, keys, textures):
    vertices, portals = build.vertices(), build.portals()
    out = struct.pack("<IB", MAGIC, 17) + tagged(True, 0, records_body)
    out += tagged(True, 1, struct.pack("<I", len(vertices)) + b"".join(struct.pack("<3f2I2H", *v) for v in vertices))
    out += tagged(True, 2, struct.pack("<I", len(build.table)) + b"".join(struct.pack("<H", i) for i in build.table))
    out += tagged(True, 3, struct.pack("<I", len(portals)) + b"".join(struct.pack("<2f", *p) for p in portals))
    out += tagged(True, 4, struct.pack("<H", len(keys)) + b"".join(struct.pack("<HH", *k) for k in keys))
    if textures is not None:
        out += tagged(True, 6, b"\0" + struct.pack("<H", len(textures))
                      + b"".join(struct.pack("<HH", *t) for t in textures))
    return out + tagged(True, 255, b"")


def bloat(data, names=(), models=None):
    """The full form a client makes of a stripped chunk, given the chunk's names and the
    collision of the models they name."""
    _, props, keys, textures = parse_stripped(data)
    build = CollisionBuild(models or {})
    body = full_records(props, list(names), build)
    return full(body, build, keys, textures)


def model_edge(layer, flags, portal, second, x, y, z):
    """A model collision edge record as the model writer stores it (16 bytes)."""
    return struct.pack("<4B3f", layer, flags, portal, second, x, y, z)


# ---------------------------------------------------------------------------
# The small layers
# ---------------------------------------------------------------------------

def lights(records, version=2):
    """records: (x, y, z, near, far, (b0, b1, b2), intensity code)."""
    out = struct.pack("<IBH", LIGHT_MAGIC, version, len(records))
    for x, y, z, near, far, colour, code in records:
        out += struct.pack("<3i2I4B", x, y, z, near, far, *colour, code)
    return out


def collision(polygons, version=0, total=None):
    """polygons: lists of (x, y, flags)."""
    count = sum(len(p) for p in polygons) if total is None else total
    out = struct.pack("<IBHH", COLLISION_MAGIC, version, len(polygons), count)
    for p in polygons:
        out += bytes([len(p)]) + b"".join(struct.pack("<iiB", x, y, f) for x, y, f in p)
    return out


def locations(lists):
    """Stripped: lists of (tag, [(x, y, angle code, value code)])."""
    out = struct.pack("<II", LOCATIONS_MAGIC, 0)
    for tag, records in lists:
        out += bytes([tag]) + struct.pack("<H", len(records))
        out += b"".join(struct.pack("<2fBH", x, y, angle, value) for x, y, angle, value in records)
    return out + bytes([255])


def locations_bloat(data):
    """The client's conversion of a stripped locations chunk."""
    out, at = data[:8], 8
    while True:
        tag = data[at]
        at += 1
        if tag == 255:
            return out + tagged(True, 255, b"")
        count, = struct.unpack_from("<H", data, at)
        at += 2
        body = struct.pack("<H", count)
        for _ in range(count):
            x, y, angle, value = struct.unpack_from("<2fBH", data, at)
            at += 11
            body += struct.pack("<4f", x, y, value * f32(0.99998474), angle * f32(0.024543693))
        out += tagged(True, tag, body)


def sound(defaults, sources, version=2):
    """defaults: (ambient, region) name indexes; sources: (ambient, region, x, y, inner,
    outer, middle)."""
    out = struct.pack("<II", SOUND_MAGIC, version)
    out += bytes([0]) + struct.pack("<HH", *defaults)
    out += bytes([1]) + struct.pack("<H", len(sources)) + b"".join(struct.pack("<HHiiIII", *s) for s in sources)
    return out + bytes([255])
