// The ground's built-in programs and compiled materials. The data is generated from the
// shader texts in shaders/ by the material writer of the tests, which also checks that
// it matches them.
#include "engine/map/terrain/trntexlocal.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

#include "engine/map/terrain/trntexblobdata.inc"

static_assert(ARRSIZE(s_programs) == TEX_PROGRAMS, "s_programs out of step with ETexProgram");
static_assert(ARRSIZE(s_blobs) == TEX_BLOBS, "s_blobs out of step with ETexBlob");

} // namespace

const TexCode & TerrainTexGetProgram (uint32_t program) {
    ASSERT(program < TEX_PROGRAMS);
    return s_programs[program];
}

const TexCode & TerrainTexGetBlob (uint32_t blob) {
    ASSERT(blob < TEX_BLOBS);
    return s_blobs[blob];
}

} // namespace ITerrain
