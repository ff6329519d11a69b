#!/usr/bin/env python3
"""The Environment chunk (kind 9) of client maps, for the client's tests and the realm's
maps. Written from the description of the format, never from the client's reader. All
numbers little-endian, no padding; sections carry a one-byte tag and no length whatever
the map's stage, and the chunk is never converted.

  header     u32 magic 0x92991030, u32 version: 16 | sub-version << 16
  tables     tags 0..7, each u16 n and n records: clouds 10 bytes, post-processing 6,
             fog 19, light 8, names 2, sky 15 (sub-version 0) or 16, water 57, wind 4
  global     tag 8: eight u16 component indices (cloud, post, fog, light, name, sky,
             water, wind), u8 sun angle (x 2 pi / 256)
  areas      tag 9: u16 n, n x {8 x u16 indices, f32 x, f32 y, u32 inner, u32 outer}
  tags       tag 11: u16 n, n x {u16 tag, u16 area (0xFFFF the global one), u8 flags}
  polygons   tag 12 (optional): u16 n, n x {u8 k, u16 area, k x (f32 x, f32 y)}
  end        tag 255
A name field is a u16 index into the chunk's dependency list, 0xFFFF for none; index 0
of a table, in an area, means "as the global environment".
"""

import struct

MAGIC = 0x92991030
NO_NAME = 0xFFFF
GLOBAL = 0xFFFF


def cloud(opacity=255, thickness=0, altitude=1600, scale=0, scroll=128, texture=NO_NAME):
    return struct.pack("<BBIBBH", opacity, thickness, altitude, scale, scroll, texture)


def post(bloom=0, tint2=255, tint1=0, bgr=(255, 255, 255)):
    return bytes([bloom, tint2, tint1]) + bytes(bgr)


def fog(bgr=(0x80, 0x80, 0x60), start=5000, end=15000, haze_start=-1000, haze_end=-1000):
    return bytes(bgr) + struct.pack("<IIii", start, end, haze_start, haze_end)


def light(ambient=(0xFF, 0xC8, 0xC8), ambient_i=179, diffuse=(0x80, 0xFF, 0xFF), diffuse_i=204):
    return bytes(ambient) + bytes([ambient_i]) + bytes(diffuse) + bytes([diffuse_i])


def name(index=NO_NAME):
    return struct.pack("<H", index)


def sky(sub_version, dome=255, ramp=NO_NAME, clouds=NO_NAME, second=NO_NAME, sun=NO_NAME, haze_distance=0,
        scroll1=32768, scroll2=32768, sun_size=0, haze_offset=0):
    out = struct.pack("<BHHHHBHHB", dome, ramp, clouds, second, sun, haze_distance, scroll1, scroll2, sun_size)
    return out + (bytes([haze_offset]) if sub_version else b"")


def water(kind=1, flags=7, height=0.0, params=(1, 1, 1, 1, 1, 1, 0.5, 0, 0.5), colour_a=0xC080B0D0,
          colour_b=0x60808080, pattern=NO_NAME, perturbation=NO_NAME):
    return struct.pack("<BIf9fIIHH", kind, flags, height, *params, colour_a, colour_b, pattern, perturbation)


def wind(heading=0, pitch=0, gust=0, speed=0):
    return bytes([heading, pitch, gust, speed])


def chunk(tables, global_indices, sun_angle=32, areas=(), tags=(), polygons=None, sub_version=1):
    """tables: eight lists of record bytes; areas: (indices, x, y, inner, outer); tags:
    (tag, area, flags); polygons: None for no section, else (area, [(x, y)...])."""
    out = struct.pack("<II", MAGIC, 16 | sub_version << 16)
    for tag, records in enumerate(tables):
        out += bytes([tag]) + struct.pack("<H", len(records)) + b"".join(records)
    out += bytes([8]) + struct.pack("<8HB", *global_indices, sun_angle)
    out += bytes([9]) + struct.pack("<H", len(areas))
    for indices, x, y, inner, outer in areas:
        out += struct.pack("<8HffII", *indices, x, y, inner, outer)
    out += bytes([11]) + struct.pack("<H", len(tags))
    for tag, area, flags in tags:
        out += struct.pack("<HHB", tag, area, flags)
    if polygons is not None:
        out += bytes([12]) + struct.pack("<H", len(polygons))
        for area, points in polygons:
            out += struct.pack("<BH", len(points), area)
            out += b"".join(struct.pack("<ff", x, y) for x, y in points)
    return out + bytes([255])


def map_environment(rect, sub_version=1):
    """A little of everything for a test map: a global environment with a cloud layer,
    a foggy circle, a polygon of another sky and two tags."""
    x0, y0, x1, y1 = rect
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    tables = [
        [cloud(), cloud(200, 64, 2400, 64, 32, 0)],
        [post(), post(40, 200, 100, (10, 20, 30))],
        [fog(), fog((0x20, 0x30, 0x40), 500, 4000, -200, -100)],
        [light(), light((10, 20, 30), 100, (200, 210, 220), 255)],
        [name()],
        [sky(sub_version), sky(sub_version, 128, 1, NO_NAME, NO_NAME, NO_NAME, 64, 40000, 20000, 16, 8)],
        [water(), water(2, 3, -20.0)],
        [wind(), wind(64, 16, 32, 128)],
    ]
    areas = [((0, 0, 1, 0, 0, 0, 1, 1), cx, cy, 600, 1200),
             ((1, 1, 0, 1, 0, 1, 0, 0), 0.0, 0.0, 300, 1)]
    tags = [(1, 0, 0), (2, 1, 1), (3, GLOBAL, 0)]
    polygons = [(1, [(cx - 2000, cy - 2000), (cx - 1000, cy - 2000), (cx - 1000, cy - 1000), (cx - 2000, cy - 1000)])]
    return chunk(tables, (1, 0, 0, 0, 0, 0, 0, 0), 40, areas, tags, polygons, sub_version)


# The textures the map's environment names, by index.
def map_environment_names(id_path):
    return (id_path(0x303001), id_path(0x303101))
