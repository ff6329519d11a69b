// Environment chunks for the tests, written from the chunk's layout: component tables
// of raw records, the global and area environments, tags and polygons. Each section
// can be left out or cut to make damaged chunks.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace envtest {

// Builds environment chunks in memory, byte by byte, so that a test can shape good and damaged
// input by setting fields. The helper functions pack one raw record each, Minimal puts one in each
// table, and Bytes then writes the header, the tagged sections in rising tag order and the end tag
// 255. Nothing here checks sizes or indexes, so a wrong record goes out as it stands. Multi-byte
// values are copied from memory and so take the machine's byte order, which is little-endian on
// the platform these tests run on.
const uint32_t MAGIC = 0x92991030;

struct Area {
    uint16_t index[8];
    float    x, y;
    uint32_t inner, outer;
};

// Bytes writes the fields one by one because the struct is padded: a tag takes 2 + 2 + 1 = 5 bytes
// in the chunk, while sizeof(Tag) is normally 6.
struct Tag {
    uint16_t tag, index;
    uint8_t  flags;
};

struct Polygon {
    uint16_t index;
    std::vector<float> points;   // x, y pairs
};

struct Chunk {
    uint32_t subVersion = 0;
    // Raw records of the eight component tables (clouds 10, post 6, fog 19, light 8,
    // names 2, sky 15 / 16, water 57, wind 4 bytes each).
    std::vector<std::vector<uint8_t>> tables[8];
    // The zeros fit tables of one entry each, as Minimal makes them; a test that empties a table
    // leaves its index out of range.
    uint16_t globalIndex[8] = {};
    uint8_t  sunAngle = 32;
    std::vector<Area> areas;
    std::vector<Tag> tags;
    std::vector<Polygon> polygons;
    bool withPolygons = false;
    // Tags 0 to 9 and 11 are acted on, and -1 or another value leaves the chunk whole. With 3, for
    // example, the chunk holds the header, tables 0 to 2 and a lone byte 3, without the count that
    // should follow it.
    int  stopBefore = -1;        // a section whose tag byte ends the chunk

    std::vector<uint8_t> Bytes () const {
        std::vector<uint8_t> out;
        auto put = [&] (const void * data, size_t n) {
            out.insert(out.end(), (const uint8_t *)data, (const uint8_t *)data + n);
        };
        auto u8 = [&] (uint8_t v) { out.push_back(v); };
        auto u16 = [&] (uint16_t v) { put(&v, 2); };
        // The shift binds before the or, so the low half is 16 and the high half the sub-version:
        // sub-version 1 gives 0x00010010.
        const uint32_t version = 16 | subVersion << 16;
        put(&MAGIC, 4);
        put(&version, 4);
        for (unsigned t = 0; t < 8; ++t) {
            if (stopBefore == (int)t) {
                u8((uint8_t)t);
                return out;
            }
            u8((uint8_t)t);
            // The count is cut to 16 bits while the loop writes each record, so the two agree up
            // to 65535 records.
            u16((uint16_t)tables[t].size());
            for (const std::vector<uint8_t> & r : tables[t])
                put(r.data(), r.size());
        }
        if (stopBefore == 8) {
            u8(8);
            return out;
        }
        u8(8);
        put(globalIndex, 16);
        u8(sunAngle);
        if (stopBefore == 9) {
            u8(9);
            return out;
        }
        u8(9);
        u16((uint16_t)areas.size());
        for (const Area & a : areas) {
            put(a.index, 16);
            put(&a.x, 4);
            put(&a.y, 4);
            put(&a.inner, 4);
            put(&a.outer, 4);
        }
        if (stopBefore == 11) {
            u8(11);
            return out;
        }
        u8(11);
        u16((uint16_t)tags.size());
        for (const Tag & t : tags) {
            u16(t.tag);
            u16(t.index);
            u8(t.flags);
        }
        if (withPolygons) {
            u8(12);
            u16((uint16_t)polygons.size());
            for (const Polygon & p : polygons) {
                // The count is in points and the vector in floats: six floats are written as count
                // 3 and 24 bytes. One byte holds the count, so it matches the data up to 255
                // points, and the floats must come in pairs.
                u8((uint8_t)(p.points.size() / 2));
                u16(p.index);
                put(p.points.data(), p.points.size() * 4);
            }
        }
        u8(255);
        return out;
    }
};

inline std::vector<uint8_t> Cloud (uint8_t opacity, uint8_t thickness, uint32_t altitude, uint8_t scale, uint8_t scroll,
    uint16_t texture) {
    std::vector<uint8_t> r(10);
    r[0] = opacity; r[1] = thickness;
    // The altitude starts at offset 2, which is not aligned for four bytes, so it is copied rather
    // than stored through a cast pointer.
    memcpy(&r[2], &altitude, 4);
    r[6] = scale; r[7] = scroll;
    memcpy(&r[8], &texture, 2);
    return r;
}

inline std::vector<uint8_t> Post (uint8_t bloom, uint8_t tint2, uint8_t tint1, uint8_t b, uint8_t g, uint8_t r) {
    return { bloom, tint2, tint1, b, g, r };
}

inline std::vector<uint8_t> Fog (uint8_t b, uint8_t g, uint8_t r, uint32_t start, uint32_t end, int32_t hazeStart,
    int32_t hazeEnd) {
    std::vector<uint8_t> out = { b, g, r };
    // Resizing to the full 19 bytes must come before the copies, which write at offsets 3 to 18 of
    // a vector that held just three bytes.
    out.resize(19);
    memcpy(&out[3], &start, 4);
    memcpy(&out[7], &end, 4);
    memcpy(&out[11], &hazeStart, 4);
    memcpy(&out[15], &hazeEnd, 4);
    return out;
}

// Each colour gives its three low bytes, lowest first, and its top byte is dropped; the intensity
// takes the fourth place. Ambient 0xC8C8FF with 179 becomes FF C8 C8 B3.
inline std::vector<uint8_t> Light (uint32_t ambient, uint8_t ambientI, uint32_t diffuse, uint8_t diffuseI) {
    return { (uint8_t)ambient, (uint8_t)(ambient >> 8), (uint8_t)(ambient >> 16), ambientI, (uint8_t)diffuse,
        (uint8_t)(diffuse >> 8), (uint8_t)(diffuse >> 16), diffuseI };
}

inline std::vector<uint8_t> NameRecord (uint16_t name) {
    return { (uint8_t)name, (uint8_t)(name >> 8) };
}

inline std::vector<uint8_t> Sky (bool sixteen, uint8_t dome, uint16_t ramp, uint16_t cloud, uint16_t second,
    uint16_t sun, uint8_t hazeDistance, uint16_t scroll1, uint16_t scroll2, uint8_t sunSize, uint8_t hazeOffset) {
    // The longer form adds the haze offset as its last byte; in the 15-byte form that argument is
    // ignored. The caller must match the form to the chunk's sub-version, as Minimal does.
    std::vector<uint8_t> r(sixteen ? 16 : 15);
    r[0] = dome;
    memcpy(&r[1], &ramp, 2);
    memcpy(&r[3], &cloud, 2);
    memcpy(&r[5], &second, 2);
    memcpy(&r[7], &sun, 2);
    r[9] = hazeDistance;
    memcpy(&r[10], &scroll1, 2);
    memcpy(&r[12], &scroll2, 2);
    r[14] = sunSize;
    if (sixteen)
        r[15] = hazeOffset;
    return r;
}

inline std::vector<uint8_t> Water (uint8_t type, uint32_t flags, float height, const float params[9], uint32_t colorA,
    uint32_t colorB, uint16_t pattern, uint16_t perturb) {
    std::vector<uint8_t> r(57);
    r[0] = type;
    memcpy(&r[1], &flags, 4);
    memcpy(&r[5], &height, 4);
    // The array parameter is really a pointer, so the size is spelled out as 9 x 4 = 36 bytes;
    // sizeof(params) would give the pointer's size.
    memcpy(&r[9], params, 36);
    memcpy(&r[45], &colorA, 4);
    memcpy(&r[49], &colorB, 4);
    memcpy(&r[53], &pattern, 2);
    memcpy(&r[55], &perturb, 2);
    return r;
}

inline std::vector<uint8_t> Wind (uint8_t heading, uint8_t pitch, uint8_t gust, uint8_t speed) {
    return { heading, pitch, gust, speed };
}

// One entry per table (no names, water type 1), no areas.
inline Chunk Minimal (uint32_t subVersion = 0) {
    Chunk c;
    c.subVersion = subVersion;
    const float params[9] = { 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f };
    c.tables[0] = { Cloud(255, 0, 1600, 0, 128, 0xFFFF) };
    c.tables[1] = { Post(0, 255, 0, 255, 255, 255) };
    c.tables[2] = { Fog(0x80, 0x80, 0x60, 5000, 15000, -1000, -1000) };
    c.tables[3] = { Light(0xC8C8FF, 179, 0xFFFF80, 204) };
    c.tables[4] = { NameRecord(0xFFFF) };
    c.tables[5] = { Sky(subVersion != 0, 255, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 32768, 32768, 0, 0) };
    c.tables[6] = { Water(1, 7, 0, params, 0xC080B0D0, 0x60808080, 0xFFFF, 0xFFFF) };
    c.tables[7] = { Wind(0, 0, 0, 0) };
    return c;
}

// A double-NUL-ended name list.
inline std::wstring Names (const std::vector<std::wstring> & names) {
    // The names "a" and "b" give a, NUL, b, NUL, NUL, and an empty list gives a single NUL. An
    // empty name in the middle also makes two NULs in a row, which a reader takes for the end.
    std::wstring out;
    for (const std::wstring & n : names)
        out += n + L'\0';
    out += L'\0';
    return out;
}

} // namespace envtest
