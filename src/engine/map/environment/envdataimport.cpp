// The environment chunk: de-duplicated component tables, the global environment, the
// area environments that index into the tables, tags and polygons. Sections carry tags
// only (the stripped form) whatever the map's stage. Outside data: every index is
// checked against its table or list, and a chunk that lacks a required section fails.
#include <cmath>
#include <cstring>
#include "engine/map/environment/envlocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/services/polygon.h"
#include "base/rtl/err.h"

namespace {

// Turns the bytes of one environment chunk into a new CEnvironment, or returns null when the chunk
// doesn't hold together. EnvImport checks the header and then runs the s_readers table in slot
// order, with one cursor and one ImportContext shared by the readers. The component readers come
// first and only note where each table lies in the chunk. The global and area readers then pick
// one record per table and decode it through ImportComponents, and InternNames replaces the
// borrowed name pointers. Tags and polygons come last because they refer to areas by index.
const uint32_t ENV_MAGIC          = 0x92991030;
const uint32_t ENV_VERSION_MAJOR  = 16;
// Can't clash with a real area: a 16-bit count allows at most 65535 areas, so the highest index is
// 65534.
const uint16_t ENV_NO_INDEX       = 0xFFFF;
const unsigned ENV_COMPONENTS     = 8;
// Eight 16-bit component indices, then one byte of sun angle at offset 16.
const unsigned GLOBAL_BYTES       = 2 * ENV_COMPONENTS + 1;
// Eight 16-bit indices fill the first 16 bytes; two floats of position and two 32-bit radii fill
// the rest.
const unsigned AREA_BYTES         = 32;
const unsigned TAG_BYTES          = 5;
const unsigned READER_SLOTS       = 13;
const unsigned SLOT_UNUSED        = 10;
// This is 1/256, so a byte never reaches one: 128 gives 0.5 and 255 gives 0.99609375.
const float    BYTE_SCALE         = 0.00390625f;
const double   HALF_PI            = 1.5707963267948966;
const float    TWO_PI             = 6.28318530717959f;

enum EComponent { COMP_CLOUD, COMP_POSTPROC, COMP_FOG, COMP_LIGHT, COMP_NAME, COMP_SKY, COMP_WATER, COMP_WIND };
// Indexed by EComponent, like s_componentMask below. ImportComponents reads at fixed offsets
// inside these sizes, so a size and its case there must change together.
const unsigned s_recordBytes[ENV_COMPONENTS] = { 10, 6, 19, 8, 2, 15, 57, 4 };
const uint32_t s_componentMask[ENV_COMPONENTS] = { ENV_MASK_CLOUDS, ENV_MASK_POSTPROC, ENV_MASK_FOG, ENV_MASK_LIGHT,
    ENV_MASK_NAME, ENV_MASK_SKY, ENV_MASK_WATER, ENV_MASK_WIND };

// State passed between the readers. The table pointers and the names borrow the caller's memory,
// so both buffers must stay in place until the import returns.
struct ImportContext {
    uint32_t                 version;
    unsigned                 stage;
    CEnvironment *           env;
    TArray<const wchar_t *>  names;
    const uint8_t *          table[ENV_COMPONENTS];
    unsigned                 count[ENV_COMPONENTS];
    unsigned                 recordBytes[ENV_COMPONENTS];
    bool                     globalRead;
};

// Copies through memcpy because the packed records put values at odd addresses; a fog record, for
// one, is 19 bytes long with a 32-bit value at offset 3.
template <class T>
T Get (const uint8_t * at) {
    T value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// The first byte lands in the low bits and the top byte stays zero: bytes 10 20 30 (hex) give
// 0x302010.
uint32_t Bgr (const uint8_t * at) {
    return at[0] | at[1] << 8 | at[2] << 16;
}

// Moves the cursor only when both bytes are there. The count alone proves nothing about the data
// after it, so callers compare it with the bytes left.
bool ReadCount (ImportContext *, const uint8_t ** cursor, const uint8_t * end, unsigned * count) {
    if (end - *cursor < 2)
        return false;
    *count = Get<uint16_t>(*cursor);
    *cursor += 2;
    return true;
}

bool ReadTag (ImportContext * ctx, const uint8_t ** cursor, const uint8_t * end, unsigned tag) {
    return MsChunkReadTag(ctx->stage, cursor, end, tag, nullptr);
}

// Keeps a pointer to the records instead of decoding them, since the global and area records later
// select which ones they need.
bool ReadTable (ImportContext * ctx, const uint8_t ** cursor, const uint8_t * end, unsigned component) {
    unsigned count;
    if (!ReadTag(ctx, cursor, end, component) || !ReadCount(ctx, cursor, end, &count))
        return false;
    const uint64_t bytes = (uint64_t)count * ctx->recordBytes[component];
    // Must come before the table is recorded: ImportComponents checks an index against the count
    // alone and relies on that many whole records being present.
    if ((uint64_t)(end - *cursor) < bytes)
        return false;
    ctx->table[component] = *cursor;
    ctx->count[component] = count;
    *cursor += bytes;
    return true;
}

// Gives each component number a function of the ReaderProc shape, so the tables fit into s_readers
// beside the other sections.
template <unsigned COMPONENT>
bool ReadTableSlot (ImportContext * ctx, const uint8_t ** cursor, const uint8_t * end) {
    return ReadTable(ctx, cursor, end, COMPONENT);
}

// A dependency name: 0xFFFF for none, else an index into the chunk's list.
bool Name (const ImportContext * ctx, const uint8_t * at, const wchar_t ** name) {
    const uint16_t index = Get<uint16_t>(at);
    if (index == ENV_NO_INDEX) {
        *name = nullptr;
        return true;
    }
    if (index >= ctx->names.Count()) {
        MapLogMsg(2, "Environment names texture %u of %u", index, ctx->names.Count());
        return false;
    }
    *name = ctx->names[index];
    return true;
}

// Converts the eight component records the indices name into the record; names stay
// the chunk's own pointers until interned.
bool ImportComponents (const ImportContext * ctx, const uint8_t * indices, EnvRecordData * d) {
    uint32_t mask = 0;
    for (unsigned c = 0; c < ENV_COMPONENTS; ++c) {
        const uint16_t index = Get<uint16_t>(indices + 2 * c);
        // This also rejects an empty table, because index 0 needs a record as well.
        if (index >= ctx->count[c])
            return false;
        // Index 0 is decoded like the others but leaves its mask bit clear, so the mask tells
        // which components the record picked beyond the first entry.
        if (index)
            mask |= s_componentMask[c];
        const uint8_t * r = ctx->table[c] + (size_t)index * ctx->recordBytes[c];
        switch (c) {
            case COMP_CLOUD:
                d->cloudOpacity = r[0] * BYTE_SCALE;
                d->cloudThickness = r[1] * BYTE_SCALE;
                d->cloudAltitude = (float)Get<uint32_t>(r + 2);
                // Spreads the byte over 1 to just under 16: 0 gives 1, 128 gives 8.5.
                d->cloudTexScale = 1 + r[6] * 15.0f / 256;
                d->cloudScroll = r[7] * BYTE_SCALE;
                if (!Name(ctx, r + 8, &d->cloudTexture))
                    return false;
                break;
            case COMP_POSTPROC:
                d->bloom = r[0] * BYTE_SCALE;
                d->tint2 = r[1] * BYTE_SCALE;
                d->tint1 = r[2] * BYTE_SCALE;
                d->tintColor = Bgr(r + 3);
                break;
            case COMP_FOG:
                d->fogColor = Bgr(r);
                d->fogStart = (float)Get<uint32_t>(r + 3);
                d->fogEnd = (float)Get<uint32_t>(r + 7);
                // The haze distances are signed, unlike the fog distances above, so they may be
                // negative.
                d->hazeStart = (float)Get<int32_t>(r + 11);
                d->hazeEnd = (float)Get<int32_t>(r + 15);
                break;
            case COMP_LIGHT:
                d->ambientColor = Bgr(r);
                d->ambientIntensity = r[3] * BYTE_SCALE;
                d->diffuseColor = Bgr(r + 4);
                d->diffuseIntensity = r[7] * BYTE_SCALE;
                break;
            case COMP_NAME:
                if (!Name(ctx, r, &d->nameSlot))
                    return false;
                break;
            case COMP_SKY:
                d->domeScale = r[0] * BYTE_SCALE;
                if (!Name(ctx, r + 1, &d->rampTexture) || !Name(ctx, r + 3, &d->skyCloudTexture)
                    || !Name(ctx, r + 5, &d->domeTexture) || !Name(ctx, r + 7, &d->sunTexture))
                    return false;
                d->hazeDistance = r[9] * BYTE_SCALE;
                // Maps 16 bits onto -1 up to just below 1: 0 gives -1, 32768 gives 0, 49152 gives
                // 0.5.
                d->scroll1 = Get<uint16_t>(r + 10) / 32768.0f - 1;
                d->scroll2 = Get<uint16_t>(r + 12) / 32768.0f - 1;
                d->sunSize = r[14] * BYTE_SCALE;
                // Byte 15 exists only in the 16-byte sky record. With 15-byte records it would be
                // the first byte of the next record, or lie past the table.
                d->hazeOffset = ctx->recordBytes[COMP_SKY] > 15 ? r[15] * BYTE_SCALE : 0;
                break;
            case COMP_WATER:
                // Checked before the store so that a type outside the known range never gets into
                // a record.
                if (r[0] >= ENV_WATER_TYPES) {
                    MapLogMsg(2, "Environment water type %u", r[0]);
                    return false;
                }
                d->waterType = r[0];
                // Bits outside ENV_WATER_FLAGS are dropped without failing the import.
                d->waterFlags = Get<uint32_t>(r + 1) & ENV_WATER_FLAGS;
                d->waterHeight = Get<float>(r + 5);
                // The floats start at offset 9 and the first colour is at 45, which leaves room
                // for nine of them.
                for (unsigned k = 0; k < ENV_WATER_PARAMS; ++k)
                    d->waterParam[k] = Get<float>(r + 9 + 4 * k);
                d->waterColorA = Get<uint32_t>(r + 45);
                d->waterColorB = Get<uint32_t>(r + 49);
                if (!Name(ctx, r + 53, &d->patternTexture) || !Name(ctx, r + 55, &d->perturbTexture))
                    return false;
                break;
            case COMP_WIND: {
                d->windHeading = r[0] * (TWO_PI / 256);
                // Single precision, as stored values were made: byte 64 already lies
                // past a right angle.
                float pitch = r[1] * (TWO_PI / 256);
                // Bytes 0 to 63 stay positive and the rest wrap to negative angles: 63 stays at
                // about 1.546, 64 becomes about -4.712 and 255 about -0.025.
                if ((double)pitch > HALF_PI)
                    pitch -= TWO_PI;
                d->windPitch = pitch;
                d->windGust = r[2] * BYTE_SCALE;
                // A full byte range covers 0 to just under 1000: 128 gives 500.
                d->windSpeed = r[3] * 1000.0f / 256;
                break;
            }
            default:
                ASSERT_SWITCH(c);
        }
    }
    d->mask = mask;
    return true;
}

// The chunk's name pointers become interned references.
void InternNames (EnvRecordData * d) {
    // Must list each name field that ImportComponents sets; one left out would go on pointing into
    // the caller's name list.
    const wchar_t ** fields[] = { &d->cloudTexture, &d->nameSlot, &d->rampTexture, &d->skyCloudTexture,
        &d->domeTexture, &d->sunTexture, &d->patternTexture, &d->perturbTexture };
    for (const wchar_t ** field : fields)
        *field = EnvNameIntern(*field);
}

// Reads the record that the areas start from, so it has to run after the eight tables and before
// ReadAreas.
bool ReadGlobal (ImportContext * ctx, const uint8_t ** cursor, const uint8_t * end) {
    if (!ReadTag(ctx, cursor, end, 8) || end - *cursor < (ptrdiff_t)GLOBAL_BYTES)
        return false;
    const uint8_t * r = *cursor;
    *cursor += GLOBAL_BYTES;
    EnvRecord & global = ctx->env->global;
    // The old name references are given up here because the whole data block is replaced below.
    EnvRecordReleaseNames(&global.data);
    // Set before the copy is taken, so it is part of d and passes from the global data to each
    // area as well.
    global.data.sunAngle = r[16] * (TWO_PI / 256);
    EnvRecordData d = global.data;
    if (!ImportComponents(ctx, r, &d))
        return false;
    InternNames(&d);
    // Replaces the mask worked out from the indices: the global environment counts as supplying
    // each component, even those at index 0.
    d.mask = ENV_MASK_ALL;
    global.data = d;
    global.tag = nullptr;
    ctx->globalRead = true;
    return true;
}

// Builds one EnvRecord per entry. On failure the areas already added stay in the environment,
// which EnvImport then deletes.
bool ReadAreas (ImportContext * ctx, const uint8_t ** cursor, const uint8_t * end) {
    unsigned count;
    if (!ctx->globalRead || !ReadTag(ctx, cursor, end, 9) || !ReadCount(ctx, cursor, end, &count))
        return false;
    // Checking the whole block once lets the loop read its fixed-size records without further
    // length tests.
    if ((uint64_t)(end - *cursor) < (uint64_t)count * AREA_BYTES)
        return false;
    TArray<EnvRecord *> & array = ctx->env->envArray;
    for (unsigned i = 0; i < count; ++i, *cursor += AREA_BYTES) {
        const uint8_t * r = *cursor;
        // Starts from the global data for the values an area record doesn't carry, such as the sun
        // angle. ImportComponents rewrites the eight name fields, so the global's interned
        // pointers copied here are not interned a second time.
        EnvRecordData d = ctx->env->global.data;
        const float x = Get<float>(r + 16), y = Get<float>(r + 20);
        const float inner = (float)Get<uint32_t>(r + 24), outer = (float)Get<uint32_t>(r + 28);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            MapLogMsg(2, "Environment %u has no place", i);
            return false;
        }
        d.centreX = x;
        d.centreY = y;
        // Radii are kept squared, so a stored 300 becomes 90000.
        d.innerSq = inner * inner;
        d.outerSq = outer * outer;
        if (!ImportComponents(ctx, r, &d))
            return false;
        InternNames(&d);
        EnvRecord * e = new EnvRecord;
        e->data = d;
        // Taken before the Add, so it equals the record's own position in the array.
        e->index = (int32_t)array.Count();
        array.Add(e);
    }
    return true;
}

// Links tags and environments both ways, so the areas must have been read already. The map is
// keyed by the hash of the 16-bit tag.
bool ReadTags (ImportContext * ctx, const uint8_t ** cursor, const uint8_t * end) {
    unsigned count;
    if (!ReadTag(ctx, cursor, end, 11) || !ReadCount(ctx, cursor, end, &count))
        return false;
    if ((uint64_t)(end - *cursor) < (uint64_t)count * TAG_BYTES)
        return false;
    CEnvironment * env = ctx->env;
    for (unsigned i = 0; i < count; ++i, *cursor += TAG_BYTES) {
        const uint8_t * r = *cursor;
        const uint16_t index = Get<uint16_t>(r + 2);
        // 0xFFFF is let through here because it stands for the global environment and not for an
        // array entry.
        if (index != ENV_NO_INDEX && index >= env->envArray.Count()) {
            MapLogMsg(2, "Environment tag %u names environment %u of %u", Get<uint16_t>(r), index,
                env->envArray.Count());
            return false;
        }
        EnvTag * tag = new EnvTag;
        tag->tag = Get<uint16_t>(r);
        tag->index = index == ENV_NO_INDEX ? ENV_INDEX_GLOBAL : index;
        tag->flags = r[4] & ENV_TAG_NO_BLEND;
        // If several entries name the same environment, its tag pointer ends up at the last one.
        env->tags.Add(tag, HashU32(tag->tag));
        (index == ENV_NO_INDEX ? env->global : *env->envArray[index]).tag = tag;
    }
    return true;
}

// The one optional section: without its tag the cursor goes back to where it was, so that
// EnvImport can look for the end tag there.
bool ReadPolygons (ImportContext * ctx, const uint8_t ** cursor, const uint8_t * end) {
    const uint8_t * start = *cursor;
    if (!ReadTag(ctx, cursor, end, 12)) {
        *cursor = start;
        return true;
    }
    unsigned count;
    if (!ReadCount(ctx, cursor, end, &count))
        return false;
    TArray<EnvRecord *> & array = ctx->env->envArray;
    for (unsigned i = 0; i < count; ++i) {
        if (end - *cursor < 3)
            return false;
        // Each polygon starts with a one-byte point count and a 16-bit area index, which limits it
        // to 255 points.
        const unsigned n = **cursor;
        const uint16_t index = Get<uint16_t>(*cursor + 1);
        *cursor += 3;
        if (index >= array.Count()) {
            MapLogMsg(2, "Environment polygon names environment %u of %u", index, array.Count());
            return false;
        }
        if ((size_t)(end - *cursor) < (size_t)n * 8)
            return false;
        EnvRecord & e = *array[index];
        for (unsigned k = 0; k < n; ++k, *cursor += 8) {
            const MathVec2 point = { Get<float>(*cursor), Get<float>(*cursor + 4) };
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                return false;
            // Points are appended, so a second polygon for the same area extends the first one's
            // list.
            e.polygon.Add(point);
        }
        MathVec2 centre;
        // The polygon overrides the circle read in ReadAreas: centre and outer radius now come
        // from its points, while innerSq keeps its value.
        PolygonBounds(e.polygon.Ptr(), e.polygon.Count(), &centre, &e.data.outerSq);
        e.data.centreX = centre.x;
        e.data.centreY = centre.y;
    }
    return true;
}

typedef bool (* ReaderProc) (ImportContext * ctx, const uint8_t ** cursor, const uint8_t * end);
// The position is both the tag looked for and the order of the sections in the chunk. Moving an
// entry breaks both; slot 10 has no reader and is stepped over.
const ReaderProc s_readers[READER_SLOTS] = {
    ReadTableSlot<COMP_CLOUD>, ReadTableSlot<COMP_POSTPROC>, ReadTableSlot<COMP_FOG>, ReadTableSlot<COMP_LIGHT>,
    ReadTableSlot<COMP_NAME>, ReadTableSlot<COMP_SKY>, ReadTableSlot<COMP_WATER>, ReadTableSlot<COMP_WIND>,
    ReadGlobal, ReadAreas, nullptr, ReadTags, ReadPolygons,
};

} // namespace

CEnvironment * EnvImport (unsigned bytes, const void * data, const wchar_t names[]) {
    ASSERT(!bytes || data);
    ImportContext ctx;
    memset(ctx.table, 0, sizeof(ctx.table));
    memset(ctx.count, 0, sizeof(ctx.count));
    // Copied per import because the sky size depends on the chunk's version.
    memcpy(ctx.recordBytes, s_recordBytes, sizeof(ctx.recordBytes));
    ctx.stage = MAP_STAGE_STRIP;
    ctx.globalRead = false;
    // The names lie end to end, each with its own terminator, and an empty one ends the list. A
    // null list gives no names, and then only 0xFFFF is accepted as a name index.
    for (const wchar_t * name = names; name && name[0]; name += StrLen(name) + 1)
        ctx.names.Add(name);

    const uint8_t * cursor = (const uint8_t *)data;
    const uint8_t * end = cursor + bytes;
    // The length test comes first so that the two header words are read only when present. Only
    // the low half of the version must match.
    if (bytes < 8 || Get<uint32_t>(cursor) != ENV_MAGIC || (Get<uint32_t>(cursor + 4) & 0xFFFF) != ENV_VERSION_MAJOR) {
        MapLogMsg(2, "Environment chunk of another format");
        return nullptr;
    }
    ctx.version = Get<uint32_t>(cursor + 4);
    // A non-zero upper half means sky records with the extra haze byte: 0x00000010 keeps 15 bytes,
    // 0x00010010 uses 16.
    if (ctx.version >> 16)
        ctx.recordBytes[COMP_SKY] = 16;
    cursor += 8;

    // Created only after the header has passed, so the early return above has nothing to free.
    ctx.env = new CEnvironment;
    // Every section but the polygons must be read: a chunk cut short is no environment.
    bool complete = true;
    for (unsigned slot = 0; slot < READER_SLOTS; ++slot) {
        if (slot == SLOT_UNUSED)
            continue;
        if (!s_readers[slot](&ctx, &cursor, end)) {
            complete = false;
            break;
        }
    }
    // The end tag must follow directly after the last section read; leftover bytes before it count
    // as damage.
    if (complete && MsChunkReadTag(ctx.stage, &cursor, end, MS_CHUNK_TAG_END, nullptr))
        return ctx.env;
    MapLogMsg(2, "Environment chunk is damaged");
    delete ctx.env;
    return nullptr;
}
