// The zones chunk: the bloated form read into a layer, and the conversion of the
// stripped form (as downloaded) into the bloated one, which computes each zone's
// coverage grid. Both read outside data: every read is bounded by the data's end and
// every value that would size a table, index one or reach an assertion is checked
// first; a chunk that fails any check fails whole (logged).
#include <cmath>
#include <cstring>
#include <utility>
#include "engine/map/zones/znlocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// The values are stored in the data and the sections come in this order, so neither can change
// without breaking existing chunks.
enum {
    TAG_DEFS = 1,
    TAG_TILES,
    TAG_ZONES,
    TAG_GRID,
};

// Six dwords (fade class, radius, clearance, density, scale variation, model count) and one
// pattern byte: 6 * 4 + 1 = 25.
const unsigned LAYER_BYTES       = 25;          // per layer of a definition record
// One dword of cumulative value and one of flags.
const unsigned MODEL_BYTES       = 8;           // per model
// A stripped zone holds its water level as a 16-bit code: 0 means -25000, 32768 means 0 and 65535
// about 24999.24.
const float    WATER_CODE_STEP   = 0.762939453125f;
const float    WATER_CODE_BASE   = -25000;
// Vertices lie within this of the origin: maps span at most 127 chunks of 3072 units,
// and a coverage grid is computed over a zone's box.
const float    ZONE_COORD_MAX    = 262144;
const float    ZONE_WATER_MAX    = 0x1FFFFF;
// The coverage grids of a chunk's zones together, as their boxes span them: a zone over
// the whole of the largest map takes about 1 MiB, so this leaves room for many such
// zones, while a small chunk of wide zones cannot claim memory and minutes of work
// without end (the conversion computes every grid, the import links every zone into
// the partition tiles of its box).
const uint64_t ZONE_GRID_BYTES_MAX = 1u << 24;

// Goes through memcpy because single bytes in the records, such as a zone's seed, leave later
// values unaligned.
uint32_t U32 (const uint8_t * p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

float F32 (const uint8_t * p) {
    float v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void Put32 (CByteArray * out, uint32_t v) {
    out->AddBytes(&v, sizeof(v));
}

void PutF32 (CByteArray * out, float v) {
    out->AddBytes(&v, sizeof(v));
}

// Always returns false, so that a check can log and leave in one statement.
bool Fail (const char what[]) {
    LogMsg(2, "Zones: the chunk is malformed (%s)", what);
    return false;
}

// At the end of the data it returns false and leaves both the cursor and the value as they were.
bool ReadU32 (const uint8_t ** cursor, const uint8_t * end, uint32_t * value) {
    const uint8_t * p = ZonesReadDword(cursor, end);
    if (p)
        *value = U32(p);
    return p != nullptr;
}

bool ValidVertices (unsigned count, const uint8_t * p) {
    for (unsigned i = 0; i < 2 * count; ++i) {
        const float v = F32(p + 4 * i);
        // The negated comparison also turns away NaN, for which every ordered comparison is false.
        if (!(fabsf(v) <= ZONE_COORD_MAX))
            return false;
    }
    return true;
}

// Adds the coverage-grid bytes of a zone's box to a chunk's total; false past the bound.
bool AddGridBytes (const MathVec2 points[], unsigned count, uint64_t * total) {
    // A grid byte covers four columns of one row, so a rectangle 40 wide and 20 high adds 10 * 20
    // = 200 bytes. The caller keeps the total across all zones of the chunk.
    int32_t rect[4];
    ZoneGridRect(points, count, rect);
    *total += (uint64_t)((rect[2] - rect[0]) / 4) * (uint64_t)(rect[3] - rect[1]);
    return *total <= ZONE_GRID_BYTES_MAX;
}

// The next NUL-ended name of a dependency list, or null at its end.
const wchar_t * NextName (const wchar_t ** cursor) {
    // An empty name ends the list, and a null list counts as empty. The names returned point into
    // the caller's list and are not copied here.
    if (!*cursor || !**cursor)
        return nullptr;
    const wchar_t * name = *cursor;
    *cursor += StrLen(name) + 1;
    return name;
}

// Section 1 of the bloated form.
bool ReadDefs (CZones * zones, const uint8_t ** cursor, const uint8_t * end, const wchar_t names[],
    std::vector<const wchar_t *> * modelNames) {
    unsigned length;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, TAG_DEFS, &length))
        return Fail("definitions section");
    // Reads from here on are bounded by the section's end, so a record cannot run on into the next
    // section.
    const uint8_t * sectionEnd = *cursor + length;
    uint32_t count;
    if (!ReadU32(cursor, sectionEnd, &count))
        return Fail("definition count");
    const wchar_t * nameCursor = names;
    for (uint32_t d = 0; d < count; ++d) {
        const uint8_t * header = ZonesReadDwords(cursor, sectionEnd, 3);
        if (!header)
            return Fail("definition header");
        const uint32_t id = U32(header), L = U32(header + 4), M = U32(header + 8);
        // Ids must be unique within the layer, because zones find their definition by id.
        if (id > ZONE_DEF_ID_MAX || ZoneDefGet(&zones->defs, id))
            return Fail("definition id taken or too large");
        // For L = 2 and M = 3 this is 2 * 25 + 3 * 8 = 74 bytes. The sum is taken in 64 bits so it
        // cannot wrap, and it is checked before any table is sized by L or M. It also guarantees
        // that the nine reads below succeed, which the assertion relies on.
        const uint64_t need = (uint64_t)LAYER_BYTES * L + (uint64_t)MODEL_BYTES * M;
        if (need > (uint64_t)(sectionEnd - *cursor))
            return Fail("definition arrays");
        // The data holds whole arrays one after another, not one record per layer, so the order of
        // these reads is the format.
        const uint8_t * fadeClasses = ZonesReadDwords(cursor, sectionEnd, L);
        const uint8_t * radii = ZonesReadDwords(cursor, sectionEnd, L);
        const uint8_t * clearances = ZonesReadDwords(cursor, sectionEnd, L);
        const uint8_t * densities = ZonesReadDwords(cursor, sectionEnd, L);
        const uint8_t * scales = ZonesReadDwords(cursor, sectionEnd, L);
        const uint8_t * patterns = ZonesReadBytes(cursor, sectionEnd, L);
        const uint8_t * modelCounts = ZonesReadDwords(cursor, sectionEnd, L);
        const uint8_t * cumulative = ZonesReadDwords(cursor, sectionEnd, M);
        const uint8_t * flags = ZonesReadDwords(cursor, sectionEnd, M);
        ASSERT(fadeClasses && radii && clearances && densities && scales && patterns && modelCounts && cumulative
            && flags);
        // Copies the values into aligned arrays, since the pattern bytes can leave the arrays
        // after them at odd addresses.
        std::vector<uint32_t> fc(L), mc(L);
        std::vector<float> r(L), c(L), dn(L), sc(L), cu(M);
        std::vector<uint32_t> fl(M);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < L; ++i) {
            fc[i] = U32(fadeClasses + 4 * i);
            r[i] = F32(radii + 4 * i);
            c[i] = F32(clearances + 4 * i);
            dn[i] = F32(densities + 4 * i);
            sc[i] = F32(scales + 4 * i);
            mc[i] = U32(modelCounts + 4 * i);
            sum += mc[i];
            if (!std::isfinite(r[i]) || !std::isfinite(c[i]) || !std::isfinite(dn[i]))
                return Fail("layer value not finite");
            // The ground test turns the footprint's extent into unsigned terrain vertex indices.
            if (r[i] < 0)
                return Fail("negative footprint radius");
            // Written as a negated range so that NaN fails here too; scales are not part of the
            // finite check above.
            if (!(sc[i] >= 0 && sc[i] <= 0.5f))
                return Fail("scale variation outside 0..0.5");
            if (patterns[i] >= ZONE_PATTERNS)
                return Fail("unknown pattern");
            if (mc[i] > ZONE_LAYER_MODELS_MAX)
                return Fail("more than 256 models in a layer");
        }
        // The model arrays are shared out among the layers by these counts, so a different sum
        // would leave models over or make a layer reach past the arrays' end.
        if (sum != M)
            return Fail("layer model counts do not sum to the definition's");
        std::vector<const wchar_t *> defNames(M);
        for (uint32_t m = 0; m < M; ++m) {
            cu[m] = F32(cumulative + 4 * m);
            fl[m] = U32(flags + 4 * m);
            // The name cursor runs on across definitions: the list holds one name per model in the
            // order of the whole section. A model's place in modelNames is the index the tile
            // section refers to.
            defNames[m] = NextName(&nameCursor);
            if (!defNames[m])
                return Fail("fewer names than models");
            modelNames->push_back(defNames[m]);
        }
        const ZoneDefLayerArgs args = { fc.data(), r.data(), c.data(), dn.data(), sc.data(), patterns, mc.data(),
            cu.data(), fl.data(), defNames.data() };
        ZoneDefCreate(&zones->defs, id, nullptr, L, args);
    }
    *cursor = sectionEnd;
    return true;
}

// Section 2: the atlas tile sizes of level-0 models.
bool ReadTiles (CZones * zones, const uint8_t ** cursor, const uint8_t * end,
    const std::vector<const wchar_t *> & modelNames) {
    unsigned length;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, TAG_TILES, &length))
        return Fail("tile section");
    const uint8_t * sectionEnd = *cursor + length;
    const uint8_t * countByte = ZonesReadBytes(cursor, sectionEnd, 1);
    if (!countByte)
        return Fail("tile count");
    const unsigned n = *countByte;
    if (n) {
        const uint8_t * indexes = ZonesReadDwords(cursor, sectionEnd, n);
        // Size codes take four bits each, two to a byte, so an odd count is rounded up: three
        // tiles use two bytes.
        const uint8_t * codes = ZonesReadBytes(cursor, sectionEnd, (n + 1) / 2);
        if (!indexes || !codes)
            return Fail("tile records");
        std::vector<const wchar_t *> names(n);
        std::vector<uint32_t> sizes(2 * n);
        for (unsigned i = 0; i < n; ++i) {
            const uint32_t index = U32(indexes + 4 * i);
            if (index >= modelNames.size())
                return Fail("tile names no model");
            names[i] = modelNames[index];
            // The low half of the byte belongs to the even tile, the high half to the odd one.
            const unsigned code = codes[i / 2] >> (i & 1 ? 4 : 0) & 0xF;
            // Each step of the code doubles one of the two sizes in turn: code 4 gives 32 x 32,
            // code 5 gives 64 x 32 and code 6 gives 64 x 64.
            sizes[2 * i] = 8u << ((code + 1) / 2);
            sizes[2 * i + 1] = 8u << (code / 2);
        }
        ZoneModelTilesSet(&zones->defs, n, names.data(), (const uint32_t (*)[2])sizes.data());
    }
    *cursor = sectionEnd;
    return true;
}

// Reads each zone's record and creates the zone with its stored grid offset and rectangle. The
// definitions must have been read before, as zones look theirs up by id. The grid bytes come in a
// later section, so the stored rectangles are checked only afterwards, by CheckGrids.
bool ReadZones (CZones * zones, const uint8_t ** cursor, const uint8_t * end) {
    unsigned length;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, TAG_ZONES, &length))
        return Fail("zones section");
    const uint8_t * sectionEnd = *cursor + length;
    uint32_t count;
    if (!ReadU32(cursor, sectionEnd, &count))
        return Fail("zone count");
    CZoneSet & set = zones->set;
    uint64_t gridBytes = 0;
    for (uint32_t z = 0; z < count; ++z) {
        const uint8_t * head = ZonesReadDword(cursor, sectionEnd);
        const uint8_t * seed = head ? ZonesReadBytes(cursor, sectionEnd, 1) : nullptr;
        const uint8_t * rest = seed ? ZonesReadDwords(cursor, sectionEnd, 2) : nullptr;
        if (!rest)
            return Fail("zone header");
        const uint32_t defId = U32(head);
        const float water = F32(rest);
        const uint32_t n = U32(rest + 4);
        // Eight bytes per vertex and 20 for the five dwords after them: the grid offset and the
        // four sides of its rectangle. Passing this check also keeps 2 * n below from wrapping.
        if ((uint64_t)n * 8 + 20 > (uint64_t)(sectionEnd - *cursor))
            return Fail("zone vertices");
        const uint8_t * vertices = ZonesReadDwords(cursor, sectionEnd, 2 * n);
        const uint8_t * grid = ZonesReadDwords(cursor, sectionEnd, 5);
        ASSERT(vertices && grid);
        // A zone with too many vertices is left out without failing the chunk. This stands after
        // the record's reads so that the cursor is already at the next zone.
        if (n > ZONE_VERTICES_MAX) {
            LogMsgW(2, L"Zone vertex count exceeded 100");
            continue;
        }
        if (n < 3)
            return Fail("zone of fewer than three vertices");
        IZones::ZoneDef * def = nullptr;
        // Id 0 means a zone without a definition and leaves def null; any other id must be known.
        if (defId && !(def = ZoneDefGet(&zones->defs, defId)))
            return Fail("zone names no definition");
        if (!(fabsf(water) <= ZONE_WATER_MAX) || !ValidVertices(n, vertices))
            return Fail("zone coordinates out of range");
        MathVec2 points[ZONE_VERTICES_MAX];
        // The fixed array is large enough only because larger counts were skipped above.
        memcpy(points, vertices, 8 * n);
        if (!AddGridBytes(points, n, &gridBytes))
            return Fail("zones too wide");
        int32_t rect[4];
        memcpy(rect, grid + 4, sizeof(rect));
        // The water level is rounded to a whole number here; the bound checked above keeps the
        // conversion to an integer in range.
        IZones::Zone * zone = ZoneCreate(&set, def, n, points, *seed, (float)MathRoundToInt(water), U32(grid), rect);
        if (set.partition.IsCreated())
            ZoneLink(&set, zone);
    }
    ZoneSetTrim(&set);
    *cursor = sectionEnd;
    return true;
}

// The stored grid rectangles and offsets must lie within the grid bytes.
bool CheckGrids (const CZoneSet & set) {
    for (unsigned i = 0; i < set.zones.Count(); ++i) {
        const IZones::Zone * zone = set.zones[i];
        // Taken in 64 bits, as the stored sides may be any 32-bit values and their difference
        // could overflow an int.
        const int64_t w = (int64_t)zone->grid[2] - zone->grid[0], h = (int64_t)zone->grid[3] - zone->grid[1];
        if (w < 0 || h < 0 || w % 4)
            return Fail("grid rectangle");
        // Offset 100 with a rectangle 40 wide and 20 high needs 100 + 10 * 20 = 300 bytes; ending
        // exactly at the last byte is allowed.
        if ((uint64_t)zone->gridOffset + (uint64_t)(w / 4) * (uint64_t)h > set.gridBytes.Count())
            return Fail("grid past the grid bytes");
    }
    return true;
}

// Reads the sections in their fixed order, as each builds on earlier ones: tiles index the model
// names and zones look up definitions. On failure the layer is left partly filled, and ZonesImport
// destroys it.
bool Import (CZones * zones, unsigned bytes, const void * data, const wchar_t names[]) {
    const uint8_t * cursor = (const uint8_t *)data;
    const uint8_t * end = cursor + bytes;
    const uint8_t * header = ZonesReadDwords(&cursor, end, 2);
    if (!header || U32(header) != ZONES_MAGIC || U32(header + 4) != ZONES_VERSION)
        return Fail("header");
    std::vector<const wchar_t *> modelNames;
    if (!ReadDefs(zones, &cursor, end, names, &modelNames) || !ReadTiles(zones, &cursor, end, modelNames)
        || !ReadZones(zones, &cursor, end))
        return false;
    unsigned length;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, TAG_GRID, &length))
        return Fail("grid section");
    zones->set.gridBytes.Assign(cursor, length);
    cursor += length;
    if (!CheckGrids(zones->set))
        return false;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, MS_CHUNK_TAG_END, &length))
        return Fail("end section");
    return true;
}

// Copies a whole section with its tag and length.
bool CopySection (const uint8_t ** cursor, const uint8_t * end, CByteArray * out) {
    // The start is kept from before the tag is read, so the copy includes the tag and length. This
    // works for sections that have the same layout in both forms.
    const uint8_t * start = *cursor;
    unsigned tag, length;
    if (!MsChunkReadAnyTag(MAP_STAGE_BLOAT, cursor, end, &tag, &length))
        return false;
    *cursor += length;
    out->AddBytes(start, (unsigned)(*cursor - start));
    return true;
}

bool BloatDefs (const uint8_t ** cursor, const uint8_t * end, CByteArray * out) {
    // Stripped sections are read without a length, so the reads below are bounded by the end of
    // the whole data.
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, TAG_DEFS, nullptr))
        return Fail("stripped definitions section");
    uint32_t count;
    if (!ReadU32(cursor, end, &count))
        return Fail("stripped definition count");
    unsigned lengthAt;
    // The length is written as 0 and its position kept; it is patched once the section's body has
    // been written.
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_DEFS, 0, &lengthAt, out);
    Put32(out, count);
    for (uint32_t d = 0; d < count; ++d) {
        uint32_t id, L, M;
        if (!ReadU32(cursor, end, &id))
            return Fail("stripped definition id");
        // The name is dropped: a NUL-ended UTF-16 string.
        for (;;) {
            const uint8_t * c = ZonesReadBytes(cursor, end, 2);
            if (!c)
                return Fail("unended definition name");
            // Only a pair of zero bytes ends the name: the letter A is stored as 41 00 and must
            // not stop the loop.
            if (!c[0] && !c[1])
                break;
        }
        if (!ReadU32(cursor, end, &L) || !ReadU32(cursor, end, &M))
            return Fail("stripped definition counts");
        // The arrays have the same layout in both forms, so they are copied as one block. Their
        // values are not examined here; ReadDefs does that on import.
        const uint64_t need = (uint64_t)LAYER_BYTES * L + (uint64_t)MODEL_BYTES * M;
        if (need > (uint64_t)(end - *cursor))
            return Fail("stripped definition arrays");
        Put32(out, id);
        Put32(out, L);
        Put32(out, M);
        out->AddBytes(*cursor, (unsigned)need);
        *cursor += need;
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, out);
    return true;
}

// A zone between the two passes of BloatZones. The vertices point into the input data and the zone
// belongs to the scratch set, so both must outlive this record; points is an aligned copy of the
// vertices.
struct StrippedZone {
    uint32_t        defId;
    uint8_t         seed;
    float           water;
    uint32_t        count;
    const uint8_t * vertices;
    std::vector<MathVec2> points;
    IZones::Zone *  zone;
};

// Works in two passes. The first reads and checks every zone and adds up the grid sizes; the
// second creates the zones, which computes their grids. A malformed or too wide chunk thus fails
// before the costly work starts.
bool BloatZones (const uint8_t ** cursor, const uint8_t * end, CZoneSet * scratch, CByteArray * out) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, TAG_ZONES, nullptr))
        return Fail("stripped zones section");
    uint32_t count;
    if (!ReadU32(cursor, end, &count))
        return Fail("stripped zone count");
    std::vector<StrippedZone> read;
    uint64_t gridBytes = 0;
    for (uint32_t z = 0; z < count; ++z) {
        const uint8_t * head = ZonesReadDword(cursor, end);
        // The seed byte, then the water code with its low byte first.
        const uint8_t * small = head ? ZonesReadBytes(cursor, end, 3) : nullptr;
        const uint8_t * n = small ? ZonesReadDword(cursor, end) : nullptr;
        if (!n)
            return Fail("stripped zone header");
        StrippedZone zone = {};
        zone.defId = U32(head);
        zone.seed = small[0];
        zone.water = (float)(small[1] | small[2] << 8) * WATER_CODE_STEP + WATER_CODE_BASE;
        zone.count = U32(n);
        if ((uint64_t)zone.count * 8 > (uint64_t)(end - *cursor))
            return Fail("stripped zone vertices");
        zone.vertices = ZonesReadDwords(cursor, end, 2 * zone.count);
        if (zone.count < 3)
            return Fail("zone of fewer than three vertices");
        if (!ValidVertices(zone.count, zone.vertices))
            return Fail("zone coordinates out of range");
        zone.points.resize(zone.count);
        memcpy(zone.points.data(), zone.vertices, 8 * zone.count);
        if (!AddGridBytes(zone.points.data(), zone.count, &gridBytes))
            return Fail("coverage grids too large");
        read.push_back(std::move(zone));
    }
    // No definition is needed to compute a grid, so none is looked up; the id goes through
    // unchanged from the record. In place of a stored offset and rectangle, ~0u and null are
    // passed, and the computed ones are read back from the zone below.
    for (StrippedZone & zone : read)
        zone.zone = ZoneCreate(scratch, nullptr, zone.count, zone.points.data(), zone.seed, zone.water, ~0u, nullptr);
    ZoneSetTrim(scratch);
    unsigned lengthAt;
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_ZONES, 0, &lengthAt, out);
    Put32(out, count);
    // The field order must match what ReadZones expects. A triangle takes 13 bytes of header, 24
    // of vertices and 20 of grid data, 57 in all.
    for (const StrippedZone & zone : read) {
        Put32(out, zone.defId);
        out->AddByte(zone.seed);
        PutF32(out, zone.water);
        Put32(out, zone.count);
        out->AddBytes(zone.vertices, 8 * zone.count);
        Put32(out, zone.zone->gridOffset);
        out->AddBytes(zone.zone->grid, sizeof(zone.zone->grid));
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, lengthAt, out);
    return true;
}

bool Bloat (unsigned bytes, const void * data, CZoneSet * scratch, CByteArray * out) {
    const uint8_t * cursor = (const uint8_t *)data;
    const uint8_t * end = cursor + bytes;
    const uint8_t * magic = ZonesReadDword(&cursor, end);
    // The stripped form keeps its version in one byte, while the bloated header written below uses
    // a full dword.
    const uint8_t * version = magic ? ZonesReadBytes(&cursor, end, 1) : nullptr;
    if (!version || U32(magic) != ZONES_MAGIC || *version != ZONES_VERSION)
        return Fail("stripped header");
    Put32(out, ZONES_MAGIC);
    Put32(out, ZONES_VERSION);
    if (!BloatDefs(&cursor, end, out))
        return false;
    if (!CopySection(&cursor, end, out))
        return Fail("stripped tile section");
    if (!BloatZones(&cursor, end, scratch, out))
        return false;
    // The grid section has to follow BloatZones, which fills the scratch set's grid bytes; the
    // offsets written with the zones count from the start of these bytes.
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_GRID, scratch->gridBytes.Count(), nullptr, out);
    out->AddArray(scratch->gridBytes);
    if (!CopySection(&cursor, end, out))
        return Fail("stripped end section");
    return true;
}

} // namespace

// Returns the current position and moves the cursor past count bytes, or returns null and leaves
// the cursor alone if too few remain. A count of 0 gives a non-null pointer even at the end, which
// ReadDefs relies on for definitions without layers or models.
const uint8_t * ZonesReadBytes (const uint8_t ** cursor, const uint8_t * end, uint32_t count) {
    ASSERT(cursor && *cursor && end);
    if ((uint64_t)count > (uint64_t)(end - *cursor))
        return nullptr;
    const uint8_t * p = *cursor;
    *cursor += count;
    return p;
}

const uint8_t * ZonesReadDwords (const uint8_t ** cursor, const uint8_t * end, uint32_t count) {
    ASSERT(cursor && *cursor && end);
    // Multiplied in 64 bits: a count of 0x40000000 would wrap to 0 bytes in 32 bits and pass.
    if ((uint64_t)count * 4 > (uint64_t)(end - *cursor))
        return nullptr;
    const uint8_t * p = *cursor;
    *cursor += (size_t)count * 4;
    return p;
}

const uint8_t * ZonesReadDword (const uint8_t ** cursor, const uint8_t * end) {
    return ZonesReadDwords(cursor, end, 1);
}

// Returns a new layer that the caller owns, or null if any part of the chunk fails, in which case
// the partly filled layer is destroyed. ZonesPrepare runs only on a layer that was read
// completely.
CZones * ZonesImport (const float rect[4], uint32_t flags, unsigned bytes, const void * data, const wchar_t names[]) {
    ASSERT(!bytes || data);
    CZones * zones = ZonesCreateLayer(rect, flags, true);
    if (!Import(zones, bytes, data, names)) {
        ZonesDestroy(zones);
        return nullptr;
    }
    ZonesPrepare(zones);
    return zones;
}

// Appends the bloated form to out. On failure, out keeps whatever was written before the fault was
// found, so the caller must discard it when the result is false.
bool ZonesBloat (unsigned bytes, const void * data, CByteArray * out) {
    ASSERT(!bytes || data);
    ASSERT(out);
    CZoneSet scratch;
    CZoneDefs defs;
    const bool done = Bloat(bytes, data, &scratch, out);
    // The scratch zones are released on success and failure alike. They were created without
    // definitions, so defs stays empty and is there for this call's sake.
    ZoneSetClear(&scratch, &defs);
    ZoneDefDestroyAll(&defs);
    return done;
}
