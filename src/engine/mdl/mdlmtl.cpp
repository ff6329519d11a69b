// Model materials: so far only the material mode the map selects.
#include "engine/mdl/mdl.h"
#include "base/rtl/err.h"

namespace {

unsigned s_materialMode;                    // game thread

} // namespace

void ModelSetMaterialMode (unsigned mode) {
    ASSERT(mode < MODEL_MATERIAL_MODES);
    s_materialMode = mode;
}

unsigned ModelGetMaterialMode () {
    return s_materialMode;
}
