// The map's global facts: the Header chunk that identifies a map file, Map Parameters
// (rectangle, revision, guid) and the Mission chunk (loading view and start points).
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/msreader.h"
#include "engine/model/model.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

const uint32_t HEADER_MAGIC   = 0x39871124;
const uint32_t HEADER_VERSION = 3;
const unsigned HEADER_BYTES   = 8;

const uint32_t PARAMS_MAGIC   = 0x5943EEEF;
const unsigned PARAMS_VERSION = 2;
const unsigned PARAMS_HEAD    = 5;          // magic and version
const unsigned PARAMS_BODY    = 36;         // rectangle, flags, guid
const unsigned PARAMS_REFUSED_BYTES = 16;   // a chunk of exactly this size is never a map's
const wchar_t  PARAMS_CONVERT_NAME[] = L"FILT";

const uint32_t MISSION_MAGIC   = 0x40010020;
const unsigned MISSION_VERSION = 10;
const unsigned MISSION_POINT_RECORD = 13;   // i32 x, i32 y, i8 angle, u32 value
const unsigned MISSION_PAIR_RECORD  = 8;    // u32 a, u32 b
const float    MISSION_ANGLE_PI     = 3.1415927f;     // an angle byte of 127 is pi
const float    MISSION_ANGLE_STEPS  = 127;
const MathVec3 MISSION_DEFAULT_EYE    = { 0, 0, -7000 };
const MathVec3 MISSION_DEFAULT_TARGET = { 0, 1, 0 };

bool IsWholeChunks (float side) {
    const float chunks = side / MAP_CHUNK_DIMS;
    return chunks >= 1 && chunks <= MAP_CHUNKS_PER_SIDE_MAX && chunks == floorf(chunks)
        && chunks * MAP_CHUNK_DIMS == side;
}

} // namespace

//===========================================================================
// Header
//===========================================================================
int MapHeaderLoad (unsigned, const wchar_t *, unsigned, unsigned bytes, const void * data, const wchar_t *,
    MsProgress *, CMap *) {
    if (!data || bytes < HEADER_BYTES)
        return 0;
    CMsReader reader(data, bytes);
    if (reader.Read<uint32_t>() != HEADER_MAGIC)
        return 0;
    const uint32_t version = reader.Read<uint32_t>();
    if (version != HEADER_VERSION) {
        MapLogMsg(2, "Map incorrect header version (found %u, expected %u)", version, HEADER_VERSION);
        return 0;
    }
    return 1;
}

//===========================================================================
// Map Parameters
//===========================================================================
bool MapParamsIsValidRect (float x0, float y0, float x1, float y1) {
    // Layers size their grids and partitions from the rectangle: it must be finite and
    // whole chunks, and the comparisons fail for NaN.
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
        return false;
    return x1 > x0 && y1 > y0 && IsWholeChunks(x1 - x0) && IsWholeChunks(y1 - y0);
}

void MapParamsCreateDefault (const MathVec2 & dims, MapParams * params) {
    const int cx = MathRoundToInt(dims.x / MAP_CHUNK_DIMS);
    const int cy = MathRoundToInt(dims.y / MAP_CHUNK_DIMS);
    ASSERT(cx * MAP_CHUNK_DIMS == dims.x);
    ASSERT(cy * MAP_CHUNK_DIMS == dims.y);
    memset(params, 0, sizeof(*params));
    params->x0 = -(cx / 2) * MAP_CHUNK_DIMS;
    params->y0 = -(cy / 2) * MAP_CHUNK_DIMS;
    params->x1 = (cx - cx / 2) * MAP_CHUNK_DIMS;
    params->y1 = (cy - cy / 2) * MAP_CHUNK_DIMS;
    params->flags = MAP_PARAMS_REVISION_CURRENT << MAP_PARAMS_REVISION_SHIFT | MAP_PARAMS_FLAG_REVISION_3;
}

bool MapParamsLoad (const wchar_t fileName[], unsigned bytes, const void * data, MapParams * params,
    unsigned * storedRevision) {
    ASSERT(fileName);
    ASSERT(fileName[0]);
    if (!data || bytes == PARAMS_REFUSED_BYTES || bytes < PARAMS_HEAD)
        return false;
    CMsReader reader(data, bytes);
    if (reader.Read<uint32_t>() != PARAMS_MAGIC || reader.Read<uint8_t>() != PARAMS_VERSION
        || !reader.Fits(PARAMS_BODY))
        return false;
    MapParams read;
    read.x0 = reader.Read<float>();
    read.y0 = reader.Read<float>();
    read.x1 = reader.Read<float>();
    read.y1 = reader.Read<float>();
    read.flags = reader.Read<uint32_t>();
    for (uint32_t & word : read.guid)
        word = reader.Read<uint32_t>();
    if (!MapParamsIsValidRect(read.x0, read.y0, read.x1, read.y1))
        return false;
    if (storedRevision)
        *storedRevision = MapParamsGetRevision(read);
    if (!MapParamsGetRevision(read))
        read.flags |= 1u << MAP_PARAMS_REVISION_SHIFT;
    if (MapParamsGetRevision(read) >= MAP_PARAMS_REVISION_CURRENT)
        read.flags |= MAP_PARAMS_FLAG_REVISION_3;
    // The guid is stored combined with the name the file is loaded under.
    const uint32_t name = StrHashI(fileName + 1) * 2 ^ StrHashI(fileName);
    for (uint32_t & word : read.guid)
        word ^= name;
    *params = read;
    return true;
}

void MapParamsApplyMaterialMode (const MapParams & params) {
    ModelSetMaterialMode(MapParamsGetRevision(params) >= MAP_PARAMS_REVISION_CURRENT ? 1 : 0);
}

void MapParamsResetMaterialMode () {
    ModelSetMaterialMode(0);
}

void MapParamsChunkCreate (const MathVec2 & dims, unsigned, unsigned, MsProgress *, CMap * map) {
    MapParamsCreateDefault(dims, &map->params);
    ModelSetMaterialMode(1);
}

int MapParamsChunkLoad (unsigned, const wchar_t fileName[], unsigned, unsigned bytes, const void * data,
    const wchar_t *, MsProgress *, CMap * map) {
    unsigned stored;
    if (!MapParamsLoad(fileName, bytes, data, &map->params, &stored))
        return 0;
    // Maps of no revision are of the older material mode (the loader sets the mode of
    // the map's revision once the map is complete).
    if (!stored)
        ModelSetMaterialMode(0);
    return 1;
}

int MapParamsChunkConvert (unsigned stage, unsigned, unsigned bytes, const void * data, const wchar_t *,
    MapConvertState * state, MsProgress *, CByteArray * dst) {
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    // The path and sight builds read the rectangle: a chunk that no map can have fails
    // the conversion here rather than reach them. A conversion leaves the material mode
    // of the current map alone.
    if (!MapParamsLoad(PARAMS_CONVERT_NAME, bytes, data, &state->params, nullptr))
        return 0;
    dst->AddBytes(data, bytes);
    return 1;
}

//===========================================================================
// Mission
//===========================================================================
void MapMissionCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    for (TArray<MapMissionStart> & list : map->mission.starts) {
        list.SetCount(0);
        memset(list.New(), 0, sizeof(MapMissionStart));
    }
    map->mission.loadingEye = MISSION_DEFAULT_EYE;
    map->mission.loadingTarget = MISSION_DEFAULT_TARGET;
}

int MapMissionLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data, const wchar_t *,
    MsProgress *, CMap * map) {
    switch (stage) {
        case MAP_STAGE_BLOAT: break;
        default: ASSERT_SWITCH(stage);
    }
    if (!data)
        return 0;
    CMsReader reader(data, bytes);
    if (!reader.Fits(sizeof(uint32_t) + 1 + 6 * sizeof(float)) || reader.Read<uint32_t>() != MISSION_MAGIC
        || reader.Read<uint8_t>() != MISSION_VERSION)
        return 0;
    MapMission & mission = map->mission;
    for (MathVec3 * point : { &mission.loadingEye, &mission.loadingTarget }) {
        point->x = reader.Read<float>();
        point->y = reader.Read<float>();
        point->z = reader.Read<float>();
    }
    // A list that does not fit ends the lists: where the next one starts is unknown.
    for (unsigned type = 0; type < MAP_MISSION_START_TYPES; ++type) {
        const unsigned record = type < 2 ? MISSION_POINT_RECORD : MISSION_PAIR_RECORD;
        if (!reader.Fits(sizeof(uint16_t)))
            break;
        const unsigned count = reader.Read<uint16_t>();
        if (!reader.Fits((size_t)count * record))
            break;
        TArray<MapMissionStart> & list = mission.starts[type];
        for (unsigned i = 0; i < count; ++i) {
            MapMissionStart & start = *list.New();
            if (type < 2) {
                start.point.x = (float)reader.Read<int32_t>();
                start.point.y = (float)reader.Read<int32_t>();
                start.point.angle = reader.Read<int8_t>() * MISSION_ANGLE_PI / MISSION_ANGLE_STEPS;
                start.point.value = reader.Read<uint32_t>();
            }
            else {
                start.pair.a = reader.Read<uint32_t>();
                start.pair.b = reader.Read<uint32_t>();
                start.pair.reserved[0] = start.pair.reserved[1] = 0;
            }
        }
    }
    return 1;
}

void MapGetLoadingView (MathVec3 * eye, MathVec3 * target) {
    const CMap * map = MapGetCurrent();
    ASSERT(map);
    *eye = map->mission.loadingEye;
    *target = map->mission.loadingTarget;
}

const MapMissionStart * MapMissionGetStart (unsigned type, unsigned index) {
    ASSERT(type < MAP_MISSION_START_TYPES);
    const CMap * map = MapGetCurrent();
    ASSERT(map);
    const TArray<MapMissionStart> & list = map->mission.starts[type];
    return index < list.Count() ? list.At(index) : nullptr;
}

unsigned MapMissionGetStartCount (unsigned type) {
    ASSERT(type < MAP_MISSION_START_TYPES);
    const CMap * map = MapGetCurrent();
    ASSERT(map);
    return map->mission.starts[type].Count();
}
