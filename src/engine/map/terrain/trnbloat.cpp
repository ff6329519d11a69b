// The terrain chunk (map chunk kind 2) in its two stages: the converter from the
// stripped form as downloaded to the bloated form, the reader that builds a terrain
// from the bloated form, and the map's routines of the kind.
//
// Both forms are outside data. Every count and dimension is checked against the bytes
// left before anything is sized by it; a chunk that cannot be read fails the
// conversion or the import, never an assertion.
#include <cmath>
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

using namespace ITerrain;

namespace {

const uint32_t SIGNATURE = 0x87821134;
const uint32_t VERSION   = 17;

// The sections come in a fixed order, and both conversion and import ask for the tag they expect
// next. That is how TAG_VARIANTS and TAG_SHINE can share the value 3: the first is looked for
// after the tile values, the second after the shadows.
enum ETag : unsigned {
    TAG_HEADER      = 0,
    TAG_HEIGHTS     = 1,
    TAG_TILE_IDS    = 2,
    TAG_VARIANTS    = 3,
    TAG_SHINE       = 3,                        // after the shadows: the optional shine values
    TAG_TILE_TYPES  = 4,
    TAG_TILE_VALUES = 5,
    TAG_SHADOWS     = 7,
    TAG_INTENSITY   = 9,
    TAG_END         = MS_CHUNK_TAG_END,
};

// The packed fields of WriteHeader: four of 4 bytes, the 2-byte colour, then two more of 4.
const unsigned HEADER_BYTES       = 26;
const unsigned SHINE_BYTES        = 17;
const uint64_t TILES_MAX          = 16777216;   // dims.x x dims.y of a bloated header

// The stripped header: word P, angle code, colour, ambient code, diffuse code.
const uint32_t P_VIEW_MASK        = 0x3F;       // view distance in chunks
const uint32_t P_MARKER_MASK      = 0xC0;
const uint32_t P_MARKER           = 0x80;
const unsigned P_TILE_SHIFT       = 8;
const uint32_t P_TILE_SIZE        = 96;
const unsigned P_DIMS_Y_SHIFT     = 16;
const unsigned P_DIMS_X_SHIFT     = 24;
const unsigned ANGLE_CODE_MAX     = 254;        // pi / 2; the next code is past what the reader takes
// Code 254 gives 282.74335 / 180, about 1.5707964; as a float that is the very value of
// LIGHT_ANGLE_MAX, so the import's <= still takes it. Code 127 gives half of it, about 0.785.
const double   ANGLE_PER_CODE     = 282.74335 / 45720;
const double   TERM_PER_CODE      = 2.0 / 255;
const double   LIGHT_ANGLE_MAX    = 1.5707963705062866;
const float    TERM_MIN           = 0.01f;

// Bit-packed byte lists: 8 bits count, 3 bits width, the values.
const unsigned LIST_COUNT_BITS    = 8;
const unsigned LIST_WIDTH_BITS    = 3;

const char IMPORT_FAILED[] = "Terrain: Failed to import data.";
const uint8_t BYTE_VALUE_MASK = 0x7F;

// Progress weights of the steps: conversion, then import.
enum EStep {
    // Indexes both weight tables, so an added step needs a weight in each at the same place; the
    // asserts below compare the lengths, not the order.
    STEP_SIGNATURE, STEP_HEADER, STEP_HEIGHTS, STEP_TILE_IDS, STEP_TILE_TYPES, STEP_TILE_VALUES, STEP_VARIANTS,
    STEP_INTENSITY, STEP_SHADOWS, STEP_SHINE, STEP_END, STEPS
};
const float s_convertWeight[] = { 0.04f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.04f, 0.04f };
const float s_importWeight[]  = { 0.04f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.12f, 0.12f, 0.04f, 0.12f };
static_assert(ARRSIZE(s_convertWeight) == STEPS, "s_convertWeight out of step with EStep");
static_assert(ARRSIZE(s_importWeight) == STEPS, "s_importWeight out of step with EStep");

// The chunk's reader, with the section headers of map chunks.
class CReader : public CMsReader {
public:
    CReader (const void * data, unsigned bytes) : CMsReader(data, bytes) {}
    // The address of the cursor is passed on so that the call can move it past the section header.
    // Code that treats a section as optional saves at beforehand and puts it back on a miss.
    bool Tag (unsigned stage, unsigned tag) { return MsChunkReadTag(stage, &at, end, tag, nullptr); }
    bool Tag (unsigned stage, unsigned tag, unsigned * length) { return MsChunkReadTag(stage, &at, end, tag, length); }
};

template <class T>
void Put (CByteArray * out, T value) {
    // Copies the value as it lies in memory, so the bytes out follow the machine's byte order and
    // T must be a plain value.
    out->AddBytes(&value, sizeof(value));
}

MathVec3 LightDirection (float angle) {
    return { cosf(angle), 0, sinf(angle) };
}

bool IsFinite (float value) {
    return std::isfinite(value);
}

//===========================================================================
// Stripped byte lists
//===========================================================================
bool ReadByteList (CReader * reader, CByteArray * values) {
    if (!reader->Fits(1))
        return false;
    CBitReader bits(reader->at, reader->end);
    const unsigned count = bits.Read(LIST_COUNT_BITS);
    values->SetCount(0);
    // An empty list is its count byte alone, with no width after it.
    if (!count) {
        reader->at += 1;
        return true;
    }
    const unsigned width = bits.Read(LIST_WIDTH_BITS);
    // Rounded up to whole bytes, since the next section starts on a byte boundary: 5 values of 4
    // bits take 8 + 3 + 20 = 31 bits, so 4 bytes.
    const uint64_t bytes = (LIST_COUNT_BITS + LIST_WIDTH_BITS + (uint64_t)width * count + 7) / 8;
    // CBitReader yields zeros past the end instead of failing, so the size has to be tested before
    // the values are read. A list cut off after its count byte reads width 0 and is refused here
    // too.
    if (!width || !reader->Fits(bytes))
        return false;
    for (unsigned i = 0; i < count; ++i)
        values->AddByte((uint8_t)bits.Read(width));
    reader->at += bytes;
    return true;
}

//===========================================================================
// Conversion
//===========================================================================
struct StripHeader {
    uint32_t dimsX, dimsY;
    float    viewDistance;
    float    lightAngle;
    uint16_t colour;
    float    ambient;
    float    diffuse;
};

bool ReadStripHeader (CReader * reader, const TerrainRect & rect, StripHeader * header) {
    if (!reader->Tag(MAP_STAGE_STRIP, TAG_HEADER) || !reader->Fits(9))
        return false;
    // P = 0x0301608A, for example, holds view distance 10, the marker 0x80, tile size 0x60 = 96,
    // and the codes 1 for y and 3 for x, which make 2 and 4 chunks.
    const uint32_t p = reader->Read<uint32_t>();
    const unsigned angleCode = reader->Read<uint8_t>();
    header->colour = reader->Read<uint16_t>();
    const unsigned ambientCode = reader->Read<uint8_t>();
    const unsigned diffuseCode = reader->Read<uint8_t>();
    if ((p & P_MARKER_MASK) != P_MARKER || (p >> P_TILE_SHIFT & 0xFF) != P_TILE_SIZE)
        return false;
    // The code is one less than the chunk count, so neither dimension can be 0 and both are
    // multiples of CHUNK_SIZE.
    header->dimsX = ((p >> P_DIMS_X_SHIFT) + 1) * CHUNK_SIZE;
    header->dimsY = ((p >> P_DIMS_Y_SHIFT & 0xFF) + 1) * CHUNK_SIZE;
    if (header->dimsX > TERRAIN_DIMS_MAX || header->dimsY > TERRAIN_DIMS_MAX) {
        LogMsg(2, "Terrain: %u x %u tiles is larger than a terrain can be", header->dimsX, header->dimsY);
        return false;
    }
    // The map's rectangle is the terrain's: anything else is a damaged map.
    if (header->dimsX * XY_DIST != rect.x1 - rect.x0 || header->dimsY * XY_DIST != rect.y1 - rect.y0) {
        LogMsg(2, "Terrain: %u x %u tiles do not cover the map's %g x %g units", header->dimsX, header->dimsY,
            (double)(rect.x1 - rect.x0), (double)(rect.y1 - rect.y0));
        return false;
    }
    // Past pi / 2 the bloated terrain would not import.
    if (angleCode > ANGLE_CODE_MAX) {
        LogMsg(2, "Terrain: light angle code %u is past the largest, %u", angleCode, ANGLE_CODE_MAX);
        return false;
    }
    header->viewDistance = (float)(p & P_VIEW_MASK) * CHUNK_DIST;
    header->lightAngle = (float)(angleCode * ANGLE_PER_CODE);
    header->ambient = (float)(ambientCode * TERM_PER_CODE);
    header->diffuse = (float)(diffuseCode * TERM_PER_CODE);
    return true;
}

void WriteHeader (const StripHeader & header, CByteArray * out) {
    // The fields go out one at a time because StripHeader itself has padding after colour. Their
    // order is the one ReadBloatHeader reads.
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_HEADER, HEADER_BYTES, nullptr, out);
    Put(out, header.dimsX);
    Put(out, header.dimsY);
    Put(out, header.viewDistance);
    Put(out, header.lightAngle);
    Put(out, header.colour);
    Put(out, header.ambient);
    Put(out, header.diffuse);
}

// A section copied as it stands: bytes of it must be left.
bool CopySection (CReader * reader, unsigned tag, uint64_t bytes, CByteArray * out) {
    if (!reader->Tag(MAP_STAGE_STRIP, tag) || !reader->Fits(bytes))
        return false;
    // Fits has held bytes to what is left of the chunk, whose size is an unsigned, so the
    // narrowing loses nothing.
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, (unsigned)bytes, nullptr, out);
    out->AddBytes(reader->at, (unsigned)bytes);
    reader->at += bytes;
    return true;
}

// Unpacks the list to one byte a value behind a count byte, hence the length of Count() + 1. Five
// 4-bit values, 4 bytes in the stripped form, become 6.
bool ConvertByteList (CReader * reader, unsigned tag, CByteArray * out) {
    CByteArray values;
    if (!reader->Tag(MAP_STAGE_STRIP, tag) || !ReadByteList(reader, &values))
        return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, values.Count() + 1, nullptr, out);
    out->AddByte((uint8_t)values.Count());
    out->AddBytes(values.Ptr(), values.Count());
    return true;
}

// A span of progress around one step; a step that fails leaves it pushed.
class CStep {
public:
    CStep (MsProgress * progress, float weight) : m_progress(progress) { progress->Push(weight); }
    // Needed on each way out that succeeds: leaving the scope does not pop, and a missed call
    // would leave later steps nested in this one.
    void Done () { m_progress->Pop(); }

private:
    MsProgress * m_progress;
};

} // namespace

// Walks the stripped sections in order and appends each bloated one to out as it goes. A false
// return leaves out with the sections written so far, so its contents count only after true. The
// intensity section has no stripped counterpart and is computed from the heights and the light
// angle.
bool TerrainBloat (const TerrainRect & rect, unsigned bytes, const void * data, MsProgress * progress,
    CByteArray * out) {
    ASSERT(!bytes || data);
    ASSERT(out);
    ASSERT(progress);
    const float * w = s_convertWeight;
    CReader reader(data, bytes);
    {
        CStep step(progress, w[STEP_SIGNATURE]);
        if (!reader.Fits(8) || reader.Read<uint32_t>() != SIGNATURE || reader.Read<uint32_t>() != VERSION)
            return false;
        Put(out, SIGNATURE);
        Put(out, VERSION);
        step.Done();
    }
    StripHeader header;
    {
        CStep step(progress, w[STEP_HEADER]);
        if (!ReadStripHeader(&reader, rect, &header))
            return false;
        // The tile ids and the variant map are copied as they stand: they must be there
        // before the heights are decoded into their full size.
        const uint64_t tiles = (uint64_t)header.dimsX * header.dimsY;
        // One byte of id and a quarter byte of variant a tile: 64 x 64 tiles need 4096 + 1024 =
        // 5120 bytes.
        if (!reader.Fits(tiles + tiles / 4))
            return false;
        WriteHeader(header, out);
        step.Done();
    }
    const uint32_t dimsX = header.dimsX, dimsY = header.dimsY;
    // The product cannot wrap: the Fits above took it in 64 bits and found at least that many
    // bytes in a chunk whose size is an unsigned.
    const unsigned tiles = dimsX * dimsY;
    unsigned heightsAt;
    {
        CStep step(progress, w[STEP_HEIGHTS]);
        if (!reader.Tag(MAP_STAGE_STRIP, TAG_HEIGHTS))
            return false;
        MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_HEIGHTS, tiles * (unsigned)sizeof(float), nullptr, out);
        // Kept as an offset, because out may move its storage while it grows; the pointer is
        // formed when the intensity step needs it.
        heightsAt = out->Count();
        if (!TerrainDecodeHeights(dimsX, dimsY, &reader.at, reader.end, out))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_TILE_IDS]);
        if (!CopySection(&reader, TAG_TILE_IDS, tiles, out))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_TILE_TYPES]);
        if (!ConvertByteList(&reader, TAG_TILE_TYPES, out))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_TILE_VALUES]);
        if (!ConvertByteList(&reader, TAG_TILE_VALUES, out))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_VARIANTS]);
        if (!CopySection(&reader, TAG_VARIANTS, tiles / 4, out))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_INTENSITY]);
        // The length goes out ahead of the data, so the computation has to append exactly one byte
        // a tile.
        MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_INTENSITY, tiles, nullptr, out);
        // The heights lie in out, which grows: the computation copies them first.
        TerrainComputeIntensityMap(dimsX, dimsY, LightDirection(header.lightAngle), out->Ptr() + heightsAt, out);
        step.Done();
    }
    {
        CStep step(progress, w[STEP_SHADOWS]);
        // A chunk without shadow records is unshadowed throughout.
        CShadowData shadow;
        shadow.Create(dimsX / CHUNK_SIZE, dimsY / CHUNK_SIZE);
        ShadowDataReset(&shadow);
        // Another tag here is no error. The cursor goes back to the mark so that the steps after
        // this one can test the same section header.
        const uint8_t * mark = reader.at;
        if (reader.Tag(MAP_STAGE_STRIP, TAG_SHADOWS)) {
            if (!ShadowDataRead(&shadow, &reader.at, reader.end))
                return false;
        }
        else
            reader.at = mark;
        unsigned lengthAt;
        // The size of the shadow data is known only once it is written: a length of 0 goes out
        // first, and lengthAt lets MsChunkPatchLength put in the real one.
        MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_SHADOWS, 0, &lengthAt, out);
        // Written even when the chunk had no shadow records, since ImportSections fails without
        // this section.
        ShadowDataWrite(shadow, out);
        MsChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, out);
        step.Done();
    }
    {
        CStep step(progress, w[STEP_SHINE]);
        const uint8_t * mark = reader.at;
        // Unlike the shadows, a missing shine section stays missing: the import takes it as
        // optional too.
        if (reader.Tag(MAP_STAGE_STRIP, TAG_SHINE)) {
            if (!reader.Fits(SHINE_BYTES))
                return false;
            MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_SHINE, SHINE_BYTES, nullptr, out);
            out->AddBytes(reader.at, SHINE_BYTES);
            reader.at += SHINE_BYTES;
        }
        else
            reader.at = mark;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_END]);
        if (!reader.Tag(MAP_STAGE_STRIP, TAG_END))
            return false;
        MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_END, 0, nullptr, out);
        step.Done();
    }
    return true;
}

//===========================================================================
// Import
//===========================================================================
namespace {

// A section of a vertex grid in block order; the last row and column repeat.
template <class T>
bool ReadGridSection (CReader * reader, unsigned tag, TBlockMap<T> * map, uint32_t dimsX, uint32_t dimsY) {
    unsigned length;
    const size_t bytes = (size_t)dimsX * dimsY * sizeof(T);
    if (!reader->Tag(MAP_STAGE_BLOAT, tag, &length) || !reader->Fits(bytes))
        return false;
    // The full blocks lie first in a block map's storage, in block order.
    memcpy(map->m_blocks[0], reader->at, bytes);
    reader->at += bytes;
    TerrainFillEdges(map, dimsX, dimsY);
    return true;
}

// The heights were copied in as raw bytes, so NaN or infinity can be among them. Looking at the
// first dimsX x dimsY values is enough: the edges that TerrainFillEdges adds repeat them.
bool AllFinite (const TBlockMap<float> & map, uint32_t dimsX, uint32_t dimsY) {
    const float * h = map.m_blocks[0];
    for (size_t i = 0, n = (size_t)dimsX * dimsY; i < n; ++i) {
        if (!IsFinite(h[i]))
            return false;
    }
    return true;
}

// Used twice on the tile ids: against the number of tile types, then in ApplyNames against the
// number of textures. A limit of 0 fails on the first id.
bool AllBelow (const TBlockMap<uint8_t> & map, uint32_t dimsX, uint32_t dimsY, unsigned limit) {
    const uint8_t * ids = map.m_blocks[0];
    for (size_t i = 0, n = (size_t)dimsX * dimsY; i < n; ++i) {
        if (ids[i] >= limit)
            return false;
    }
    return true;
}

// u8 n, then n bytes.
bool ReadCountedBytes (CReader * reader, unsigned tag, const uint8_t ** bytes, unsigned * count) {
    unsigned length;
    if (!reader->Tag(MAP_STAGE_BLOAT, tag, &length) || !reader->Fits(1))
        return false;
    *count = reader->Read<uint8_t>();
    // A count of 0 passes and yields an empty list. The pointer handed back leads into the chunk's
    // own data, so it lasts no longer than that.
    if (!reader->Fits(*count))
        return false;
    *bytes = reader->at;
    reader->at += *count;
    return true;
}

struct BloatHeader {
    uint32_t dimsX, dimsY;
    float    viewDistance;
    float    lightAngle;
    uint16_t colour;
    float    ambient;
    float    diffuse;
};

bool ReadBloatHeader (CReader * reader, BloatHeader * header) {
    unsigned length;
    if (!reader->Tag(MAP_STAGE_BLOAT, TAG_HEADER, &length) || !reader->Fits(HEADER_BYTES))
        return false;
    header->dimsX = reader->Read<uint32_t>();
    header->dimsY = reader->Read<uint32_t>();
    header->viewDistance = reader->Read<float>();
    header->lightAngle = reader->Read<float>();
    header->colour = reader->Read<uint16_t>();
    header->ambient = reader->Read<float>();
    header->diffuse = reader->Read<float>();
    // 64 bits keep the product from wrapping: 65536 x 65536 would be 0 in 32 bits and slip under
    // TILES_MAX.
    const uint64_t tiles = (uint64_t)header->dimsX * header->dimsY;
    if (!header->dimsX || !header->dimsY || tiles > TILES_MAX || header->dimsX % CHUNK_SIZE
        || header->dimsY % CHUNK_SIZE || header->dimsX > TERRAIN_DIMS_MAX || header->dimsY > TERRAIN_DIMS_MAX)
        return false;
    // Comparisons written to fail for NaN.
    if (!(IsFinite(header->viewDistance) && header->viewDistance >= 0))
        return false;
    // The comparison is in double against the float nearest pi / 2, so the largest angle the
    // converter writes passes while the next float up fails. NaN fails both tests.
    if (!((double)header->lightAngle >= 0 && (double)header->lightAngle <= LIGHT_ANGLE_MAX))
        return false;
    if (!IsFinite(header->ambient) || !IsFinite(header->diffuse))
        return false;
    // Heights, tile ids, intensity and the variant map must be there before the
    // terrain is sized by the dims.
    return reader->Fits(tiles * (sizeof(float) + 1 + 1) + tiles / 4);
}

// Fills the terrain from the sections after the header; false at the first that fails.
bool ImportSections (CReader * reader, CTerrain * terrain, MsProgress * progress) {
    const float * w = s_importWeight;
    CTerrainMap & map = terrain->mapMgr;
    const uint32_t dimsX = terrain->dims.x, dimsY = terrain->dims.y;
    unsigned length;
    {
        CStep step(progress, w[STEP_HEIGHTS]);
        if (!ReadGridSection(reader, TAG_HEIGHTS, &map.heights, dimsX, dimsY) || !AllFinite(map.heights, dimsX, dimsY))
            return false;
        TerrainUpdateChunkHeightBounds(terrain, { 0, 0, terrain->gridDims.x, terrain->gridDims.y });
        step.Done();
    }
    {
        CStep step(progress, w[STEP_TILE_IDS]);
        if (!ReadGridSection(reader, TAG_TILE_IDS, &map.tileIds, dimsX, dimsY))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_TILE_TYPES]);
        const uint8_t * types;
        unsigned count;
        if (!ReadCountedBytes(reader, TAG_TILE_TYPES, &types, &count))
            return false;
        // The types come after the tile ids in the stream, so the ids can be held against the
        // count only now.
        TerrainSetTileTypes(terrain, count, types);
        // Every tile id indexes the per-tile-id tables.
        if (!AllBelow(map.tileIds, dimsX, dimsY, count))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_TILE_VALUES]);
        const uint8_t * bytes;
        unsigned count;
        if (!ReadCountedBytes(reader, TAG_TILE_VALUES, &bytes, &count))
            return false;
        // Values are read for every tile id: a shorter list leaves the rest 0.
        const unsigned tileCount = map.GetTileCount();
        TArray<uint32_t> values;
        // Sized to the larger count: 3 bytes for 5 tile ids give 5 values with the last two 0,
        // while 8 bytes for 5 tile ids keep all 8.
        values.SetCount(count > tileCount ? count : tileCount);
        for (unsigned i = 0; i < values.Count(); ++i)
            values[i] = i < count ? bytes[i] & BYTE_VALUE_MASK : 0;
        TerrainSetTileValues(terrain, values.Count(), values.Ptr());
        step.Done();
    }
    {
        CStep step(progress, w[STEP_VARIANTS]);
        if (!reader->Tag(MAP_STAGE_BLOAT, TAG_VARIANTS, &length) || !TerrainReadVariantMap(&map.variants,
            &reader->at, reader->end))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_INTENSITY]);
        if (!ReadGridSection(reader, TAG_INTENSITY, &map.intensity, dimsX, dimsY))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_SHADOWS]);
        if (!reader->Tag(MAP_STAGE_BLOAT, TAG_SHADOWS, &length))
            return false;
        if (!ShadowDataRead(&map.shadow, &reader->at, reader->at + length))
            return false;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_SHINE]);
        const uint8_t * mark = reader->at;
        if (reader->Tag(MAP_STAGE_BLOAT, TAG_SHINE, &length)) {
            if (!reader->Fits(SHINE_BYTES))
                return false;
            reader->Read<uint8_t>();
            const float normalScale = reader->Read<float>();
            const float height = reader->Read<float>();
            const float scale = reader->Read<float>();
            const float strength = reader->Read<float>();
            // The four floats go through locals because the call takes them in another order than
            // the data holds, and C++ does not fix the order in which arguments are evaluated. The
            // name is null here; ApplyNames sets it later.
            TerrainTexSetShine(&terrain->tex, nullptr, strength, scale, normalScale, height);
        }
        else
            reader->at = mark;
        step.Done();
    }
    {
        CStep step(progress, w[STEP_END]);
        if (!reader->Tag(MAP_STAGE_BLOAT, TAG_END, &length))
            return false;
        step.Done();
    }
    return true;
}

// The shine and tile texture names; false for a map that lists more tile textures than a
// map may, or fewer than its tile ids need (a map that lists none has the one white
// texture of id 0).
bool ApplyNames (CTerrain * terrain, const wchar_t names[]) {
    // The names lie one after another, each with its terminator, and an empty one ends the list.
    // With the shine flag set, a list of three names gives the shine name and 2 tile textures.
    const wchar_t * name = names;
    CTexMgr & tex = terrain->tex;
    if ((terrain->flags & TERRAIN_FLAG_SHINE_NAME) && *name) {
        // Passes the shine numbers back unchanged with the name, so it has to run after
        // ImportSections has set them.
        TerrainTexSetShine(&tex, name, tex.shineStrength, tex.shineScale, tex.shineNormalScale, tex.shineHeight);
        name += StrLen(name) + 1;
    }
    unsigned count = 0;
    for (const wchar_t * n = name; *n; n += StrLen(n) + 1)
        ++count;
    if (count > MAP_TILE_MAX_COUNT)
        return false;
    TerrainTexSetTiles(terrain, count, name);
    // Counted from the texture manager and not from the list, as an empty list still leaves one
    // texture.
    const unsigned textures = tex.tiles.Count();
    if (!AllBelow(terrain->mapMgr.tileIds, terrain->dims.x, terrain->dims.y, textures)) {
        LogMsg(2, "Terrain tile ids lie beyond its %u tile textures", textures);
        return false;
    }
    return true;
}

} // namespace

// Each failure breaks out to the one cleanup at the end, which destroys whatever terrain exists by
// then, so a caller gets a complete terrain or null. The caller owns the result and frees it with
// TerrainDestroy, as TerrainMapDestroy does.
CTerrain * TerrainImport (const TerrainRect & rect, uint32_t flags, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress) {
    ASSERT(bytes && "bloatDataLength");
    ASSERT(data && "bloatData");
    ASSERT(names && "deps");
    ASSERT(progress && "progress");
    const float * w = s_importWeight;
    CReader reader(data, bytes);
    CTerrain * terrain = nullptr;
    bool imported = false;
    do {
        {
            CStep step(progress, w[STEP_SIGNATURE]);
            if (!reader.Fits(8) || reader.Read<uint32_t>() != SIGNATURE || reader.Read<uint32_t>() != VERSION)
                break;
            step.Done();
        }
        {
            CStep step(progress, w[STEP_HEADER]);
            BloatHeader header;
            if (!ReadBloatHeader(&reader, &header))
                break;
            // Allocated only now that ReadBloatHeader has bounded the dims. ImportSections takes
            // its dims from the terrain, not from the data.
            terrain = TerrainAlloc(rect, flags, header.dimsX, header.dimsY);
            TerrainUpdateSetViewDistance(&terrain->update, header.viewDistance);
            // Ambient and diffuse are raised to at least 0.01; a stripped code of 0 gives 0 and
            // ends up there.
            TerrainTexSetAmbient(terrain, MathMaxFloat(TERM_MIN, header.ambient));
            TerrainTexSetLightAngle(terrain, header.lightAngle);
            TerrainTexSetLightMapColour565(terrain, header.colour);
            TerrainTexSetDiffuse(terrain, MathMaxFloat(TERM_MIN, header.diffuse));
            step.Done();
        }
        if (!ImportSections(&reader, terrain, progress))
            break;
        if (!ApplyNames(terrain, names))
            break;
        imported = true;
    } while (false);
    if (!imported) {
        if (terrain)
            TerrainDestroy(terrain);
        LogMsg(2, IMPORT_FAILED);
        return nullptr;
    }
    return terrain;
}

//===========================================================================
// The map's routines of kind 2
//===========================================================================
namespace {

TerrainRect MapRect (const MapParams & params) {
    return { params.x0, params.y0, params.x1, params.y1 };
}

const wchar_t NO_NAMES[] = L"";

} // namespace

void TerrainMapCreate (const MathVec2 &, unsigned mapType, unsigned, MsProgress *, CMap * map) {
    if (mapType != MAP_TYPE_CLIENT)
        ASSERTMSG("Client cannot create server maps");
    ASSERT(!map->terrain);
    map->terrain = TerrainCreate(MapRect(map->params), map->params.flags);
}

void TerrainMapDestroy (unsigned stage, CMap * map) {
    switch (stage) {
        case MAP_STAGE_BLOAT: break;
        default: ASSERT_SWITCH(stage);
    }
    ASSERT(map->terrain);
    TerrainDestroy(map->terrain);
    // Cleared so that the asserts in TerrainMapCreate and TerrainMapLoad hold for the next
    // terrain.
    map->terrain = nullptr;
}

// Returns 1 only with a terrain in place; a map type other than client, missing data and a failed
// import all give 0.
int TerrainMapLoad (unsigned stage, const wchar_t *, unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map) {
    switch (stage) {
        case MAP_STAGE_BLOAT: break;
        default: ASSERT_SWITCH(stage);
    }
    if (mapType == MAP_TYPE_SERVER)
        ASSERTMSG("Clients cannot create server maps");
    if (mapType != MAP_TYPE_CLIENT)
        return 0;
    ASSERT(!map->terrain);
    // A dependency list without data is no terrain.
    if (!data || !bytes)
        return 0;
    map->terrain = TerrainImport(MapRect(map->params), map->params.flags, bytes, data, names ? names : NO_NAMES,
        progress);
    return map->terrain != nullptr;
}

// Bloats into dst, then imports what it has just written, so 1 for this stage means the bloated
// bytes have been read back in full and state->terrain holds the result. Other stages return 1
// with dst and state untouched.
int TerrainMapConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t names[],
    MapConvertState * state, MsProgress * progress, CByteArray * dst) {
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    if (mapType == MAP_TYPE_SERVER)
        ASSERTMSG("Clients cannot bloat server maps");
    ASSERT(!state->terrain);
    if (!data || !bytes)
        return 0;
    const TerrainRect rect = MapRect(state->params);
    {
        CStep step(progress, 0.5f);
        if (!TerrainBloat(rect, bytes, data, progress, dst))
            return 0;
        step.Done();
    }
    CStep step(progress, 0.5f);
    // Reads dst from its first byte while TerrainBloat appends, so dst has to come in empty.
    // TerrainImport asserts on null names, hence the substitute.
    state->terrain = TerrainImport(rect, state->params.flags, dst->Count(), dst->Ptr(), names ? names : NO_NAMES,
        progress);
    if (!state->terrain)
        return 0;
    step.Done();
    return 1;
}
