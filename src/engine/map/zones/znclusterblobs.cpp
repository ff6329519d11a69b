// Ground cover's built-in programs and compiled materials. The data is generated from
// the shader texts in shaders/ by the material writer of the tests, which also checks
// that it matches them.
#include "engine/map/zones/znlocal.h"
#include "base/rtl/err.h"

namespace {

#include "engine/map/zones/znclusterblobdata.inc"

static_assert(ARRSIZE(s_programs) == CLUSTER_PROGRAMS, "s_programs out of step with EClusterProgram");
static_assert(ARRSIZE(s_blobs) == CLUSTER_BLOBS, "s_blobs out of step with EClusterBlob");

} // namespace

const ZonesCode & ZonesClusterGetProgram (uint32_t program) {
    ASSERT(program < CLUSTER_PROGRAMS);
    return s_programs[program];
}

const ZonesCode & ZonesClusterGetBlob (uint32_t blob) {
    ASSERT(blob < CLUSTER_BLOBS);
    return s_blobs[blob];
}
