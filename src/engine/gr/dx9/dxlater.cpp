// Steps of driver modules that are not built yet. Each answers "not supported" (or does
// the least its caller needs) until its module takes it over and removes it from here.
#include "engine/gr/dx9/dxlocal.h"

namespace {

const DxTexSteps *    s_texSteps;      // tests only
DxShaderBinaryProc s_binaryProc;       // tests only

} // namespace

uint32_t DxCmdNotBuilt (uint32_t, DxContext *, const void *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxBatchExecute (DxContext *, const void *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxPerfGraphDestroy (DxContext *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxTextureDestroy (DxContext *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

void DxDrawStateReset (DxContext *) {}
// The overlay set a format of its own: the next draw sets its format again.
void DxDrawStateForgetFormat (DxContext * context) {
    context->shadow.fvf = 0;
}

// No compiled shader kind exists yet: every program gets a stage shader.
DxShader * DxShaderBinaryCreate (DxContext * context, uint32_t shaderId) {
    return s_binaryProc ? s_binaryProc(context, shaderId) : nullptr;
}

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

void IDxSetShaderBinaryProc (DxShaderBinaryProc proc) {
    s_binaryProc = proc;
}
