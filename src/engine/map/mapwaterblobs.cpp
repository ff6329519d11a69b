// The water's built-in materials and programs. The data is generated from the shader
// texts in shaders/ by the material writer of the tests, which also checks that it
// matches them.
#include "engine/map/mapwaterlocal.h"
#include "engine/gr/grmat.h"
#include "base/rtl/err.h"

namespace {

#include "engine/map/mapwaterblobdata.inc"

} // namespace

const MapWaterBlob * IMapWaterGetBlob (uint32_t role) {
    ASSERT(role < MAP_WATER_BLOBS);
    return &s_builtIn[role];
}

const MapWaterProgram & IMapWaterGetProgram (uint32_t program) {
    ASSERT(program < MAP_WATER_PROGRAMS);
    return s_programs[program];
}
