// Steps of driver modules that are not built yet. Each answers "not supported" (or does
// the least its caller needs) until its module takes it over and removes it from here.
#include "engine/gr/dx9/dxlocal.h"

namespace {

const DxTexSteps * s_texSteps;      // tests only

} // namespace

uint32_t DxCmdNotBuilt (uint32_t, DxContext *, const void *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxBatchExecute (DxContext *, const void *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxGeosetDestroy (DxContext *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxPerfGraphDestroy (DxContext *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxProgramDestroy (DxContext *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxTextureDestroy (DxContext *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

void DxBufferReleaseAll (DxContext *) {}
void DxBufferFrameEnd (DxContext *) {}
void DxFvfFreeDecls (DxContext *) {}
void DxDrawStateReset (DxContext *) {}
void DxDrawStateForgetFormat (DxContext *) {}

void DxShaderDestroyAll (DxContext *) {}
void DxShaderResetState (DxContext *) {}
void DxShaderSetBasicState (DxContext *) {}

void DxTexReleaseAll (DxContext *, bool) {}
void DxTexRestore (DxContext *) {}
void DxTexSetDetail (DxContext *, uint32_t) {}
void DxTexBalanceMemory (DxContext *, uint32_t) {}

// No driver texture exists yet: none has a size or a surface.
bool DxTexGetSize (DxContext * context, uint32_t textureId, uint32_t * width, uint32_t * height) {
    if (s_texSteps)
        return s_texSteps->getSize(context, textureId, width, height);
    return false;
}

uint32_t DxTexGetSurface (DxContext * context, uint32_t textureId, bool readBack, bool renderTarget,
                          uint32_t * format, uint32_t * width, uint32_t * height, IDirect3DSurface9 ** surface) {
    if (s_texSteps)
        return s_texSteps->getSurface(context, textureId, readBack, renderTarget, format, width, height, surface);
    *surface = nullptr;
    return DDI_RESULT_OUT_OF_VIDMEM;
}

void DxPerfOverlayDraw (DxPerfOverlay *, IDirect3DDevice9 *) {}
void DxPerfOverlayFree (DxContext *) {}
void DxPerfOverlayStep (DxPerfOverlay *, bool) {}
void DxPerfOverlayKey (DxPerfOverlay *, uint32_t) {}

void IDxSetTexSteps (const DxTexSteps * steps) {
    s_texSteps = steps;
}
