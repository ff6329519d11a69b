// The locations chunk: an 8-byte header, then one tagged section per list (tag 0 or 1,
// u16 count, records) until tag 255. Stripped records pack the value and the angle into
// codes; bloated ones hold floats.
#include "engine/map/locations/locations.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"

namespace {

const unsigned HEADER_BYTES   = 8;
// Two position floats, an angle byte and a 16-bit value: 4 + 4 + 1 + 2 = 11, against 16 bytes
// bloated.
const unsigned STRIPPED_BYTES = 11;
// Equals 65535 / 65536, so value code 65535 becomes about 65534 and code 0 stays 0.
const float    VALUE_SCALE    = 0.99998474f;
// Code 64 gives about 1.5708, a quarter turn; code 255 gives about 6.2586, one step short of a
// full turn.
const float    ANGLE_SCALE    = 0.024543693f;       // 2 pi / 256

bool ReadHeader (CMsReader * reader) {
    // The size test comes first so that neither read can pass the end. The second word is read
    // only to move the reader past the header; its value is not checked.
    return reader->Fits(HEADER_BYTES) && reader->Read<uint32_t>() == LOCATIONS_MAGIC && (reader->Read<uint32_t>(), true);
}

} // namespace

CLocations * LocationsCreate () {
    return new CLocations;
}

void LocationsDestroy (CLocations * locations) {
    ASSERT(locations);
    delete locations;
}

bool LocationsLoad (CLocations * locations, unsigned bytes, const void * data) {
    ASSERT(locations);
    CMsReader reader(data, bytes);
    if (!ReadHeader(&reader))
        return false;
    for (;;) {
        unsigned tag = 0, length = 0;
        if (!MsChunkReadAnyTag(MAP_STAGE_BLOAT, &reader.at, reader.end, &tag, &length))
            return false;
        if (tag == MS_CHUNK_TAG_END)
            return true;
        // The length is not used to skip sections, so an unknown tag ends the load with failure.
        if (tag >= LOCATIONS_LISTS || !reader.Fits(2))
            return false;
        const uint16_t count = reader.Read<uint16_t>();
        // Testing the whole section before the first record means a section is added completely or
        // not at all. A repeated tag appends to the same list.
        if (!reader.Fits((uint64_t)count * sizeof(LocationRecord)))
            return false;
        for (unsigned i = 0; i < count; ++i) {
            LocationRecord record;
            record.x = reader.Read<float>();
            record.y = reader.Read<float>();
            record.value = reader.Read<float>();
            record.angle = reader.Read<float>();
            locations->lists[tag].Add(record);
        }
    }
}

// Appends to dst and does not undo its output on failure; LocationsChunkConvert empties the array
// then.
bool LocationsBloat (unsigned bytes, const void * data, CByteArray * dst) {
    ASSERT(dst);
    CMsReader reader(data, bytes);
    if (!ReadHeader(&reader))
        return false;
    dst->AddBytes(data, HEADER_BYTES);
    for (;;) {
        unsigned tag = 0;
        if (!MsChunkReadAnyTag(MAP_STAGE_STRIP, &reader.at, reader.end, &tag, nullptr))
            return false;
        unsigned lengthOffset = 0;
        // The tag is written before it is checked, which also copies the end tag. The length is
        // still unknown here, so 0 stands in until the records are written.
        MsChunkWriteTag(MAP_STAGE_BLOAT, tag, 0, &lengthOffset, dst);
        if (tag == MS_CHUNK_TAG_END)
            return true;
        if (tag >= LOCATIONS_LISTS || !reader.Fits(2))
            return false;
        const uint16_t count = reader.Read<uint16_t>();
        if (!reader.Fits((uint64_t)count * STRIPPED_BYTES))
            return false;
        dst->AddBytes(&count, sizeof(count));
        for (unsigned i = 0; i < count; ++i) {
            LocationRecord record;
            record.x = reader.Read<float>();
            record.y = reader.Read<float>();
            // Stripped records hold the angle before the value, the reverse of LocationRecord, so
            // these two reads must keep this order.
            record.angle = reader.Read<uint8_t>() * ANGLE_SCALE;
            record.value = reader.Read<uint16_t>() * VALUE_SCALE;
            // The struct is written as it lies in memory, so its field order is the file format
            // that LocationsLoad reads back.
            dst->AddBytes(&record, sizeof(record));
        }
        MsChunkPatchLength(MAP_STAGE_BLOAT, lengthOffset, dst);
    }
}

void LocationsChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->locations);
    map->locations = LocationsCreate();
}

void LocationsChunkDestroy (unsigned, CMap * map) {
    ASSERT(map->locations);
    LocationsDestroy(map->locations);
    map->locations = nullptr;
}

int LocationsChunkLoad (unsigned, const wchar_t[], unsigned, unsigned bytes, const void * data, const wchar_t[],
    MsProgress *, CMap * map) {
    ASSERT(!map->locations);
    // Loading into a separate object keeps map->locations null on failure and discards partly
    // filled lists.
    CLocations * locations = LocationsCreate();
    if (!LocationsLoad(locations, bytes, data)) {
        LocationsDestroy(locations);
        return 0;
    }
    map->locations = locations;
    return 1;
}

int LocationsChunkConvert (unsigned stage, unsigned, unsigned bytes, const void * data, const wchar_t[],
    MapConvertState *, MsProgress *, CByteArray * dst) {
    // Other stages succeed with dst untouched.
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    if (!LocationsBloat(bytes, data, dst)) {
        dst->SetCount(0);
        return 0;
    }
    return 1;
}
