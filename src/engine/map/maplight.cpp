// The lights chunk: a header, a count and 24-byte records of integer positions and
// ranges, three colour bytes and an intensity code.
#include <cstring>
#include "engine/map/maplight.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/msreader.h"
#include "engine/gr/grlight.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

// Reads a lights chunk into a CMapLight that keeps two parallel arrays, the decoded records and
// the graphics handles made from them. MapLightLoad checks the header and the whole record area
// before it decodes anything, then passes each record to AddLight. The chunk routines at the end
// tie such an object to map->light: create puts an empty one there, load a filled one, and both
// require the slot to be null.
const unsigned RECORD_BYTES     = 24;
const float    INTENSITY_STEP   = 0.234375f;
// Byte 128 decodes to 128 * 0.234375 - 30 = 0, byte 0 to -30 and byte 255 to about 29.77.
const float    INTENSITY_OFFSET = 30;

void AddLight (CMapLight * light, const MapLightRecord & record) {
    light->lights.Add(record);
    HGrLight handle = GrLightCreate(GR_LIGHT_OMNI, record.colour, record.intensity);
    GrLightSetDiffuse(handle, record.colour, record.intensity);
    GrLightSetPosition(handle, record.position, true);
    GrLightSetRange(handle, record.nearDistance, record.farDistance);
    light->handles.Add(handle);
}

} // namespace

CMapLight * MapLightCreate () {
    return new CMapLight;
}

void MapLightDestroy (CMapLight * light) {
    if (!light)
        return;
    // Deleting the object closes no handles, so they are closed here first.
    for (unsigned i = 0; i < light->handles.Count(); ++i)
        HandleClose((HHandle)light->handles[i]);
    delete light;
}

bool MapLightLoad (CMapLight * light, unsigned bytes, const void * data) {
    ASSERT(light);
    CMsReader reader(data, bytes);
    // The seven bytes are magic, version and count; the size test must run before the reads.
    if (!reader.Fits(7) || reader.Read<uint32_t>() != MAP_LIGHT_MAGIC || reader.Read<uint8_t>() != MAP_LIGHT_VERSION)
        return false;
    const uint16_t count = reader.Read<uint16_t>();
    if (!reader.Fits((uint64_t)count * RECORD_BYTES))
        return false;
    for (unsigned i = 0; i < count; ++i) {
        MapLightRecord record;
        record.position.x = (float)reader.Read<int32_t>();
        record.position.y = (float)reader.Read<int32_t>();
        record.position.z = (float)reader.Read<int32_t>();
        record.nearDistance = (float)reader.Read<uint32_t>();
        record.farDistance = (float)reader.Read<uint32_t>();
        uint8_t colour[3];
        memcpy(colour, reader.at, 3);
        reader.at += 3;
        // The first byte lands in the low bits: 10 20 30 (hex) becomes 0x00302010.
        record.colour = colour[0] | (uint32_t)colour[1] << 8 | (uint32_t)colour[2] << 16;
        record.intensity = reader.Read<uint8_t>() * INTENSITY_STEP - INTENSITY_OFFSET;
        AddLight(light, record);
    }
    return true;
}

void MapLightChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->light);
    map->light = MapLightCreate();
}

void MapLightChunkDestroy (unsigned, CMap * map) {
    MapLightDestroy(map->light);
    map->light = nullptr;
}

int MapLightChunkLoad (unsigned, const wchar_t[], unsigned, unsigned bytes, const void * data, const wchar_t[],
    MsProgress *, CMap * map) {
    ASSERT(!map->light);
    CMapLight * light = MapLightCreate();
    // A rejected chunk leaves map->light null.
    if (!MapLightLoad(light, bytes, data)) {
        MapLightDestroy(light);
        return 0;
    }
    map->light = light;
    return 1;
}
