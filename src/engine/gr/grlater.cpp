// Steps that the device and the id module call in graphics modules that are not built
// yet. Each stays empty (or does the least its caller needs) until its module takes
// it over; a module that does removes its step from this file.
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/handle.h"

void GrFontEndFrame () {}
void GrTextureResetBudget () {}
void GrTextureEndFrame () {}
void GrTextureCubeLoadPending () {}
void IGrTextureFlushChanges () {}
void IGrMaterialPollFiles () {}
void IGrModelReleaseDrawQueue (uint32_t) {}
void FontRampAge (unsigned) {}

// Until the texture handle object exists, a texture handle names its data directly.
GrIdObject * IGrTextureGetData (HGrTexture texture) {
    return GrIdFromHandle((HHandle)texture, HANDLE_KEY_GR_TEXTURE, DDI_TYPE_TEXTURE);
}
void IGrTexturePrepare (HGrTexture) {}

GrDebugDraw * GrDebugCreate (uint32_t) { return nullptr; }
void GrDebugRelease (GrDebugDraw *) {}
void GrDebugFilterClear (GrDebugDraw *, uint32_t *, uint32_t *) {}
