// Steps of driver modules that are not built yet. Each answers "not supported" (or does
// the least its caller needs) until its module takes it over and removes it from here.
#include "engine/gr/dx9/dxlocal.h"

namespace {

const DxTexSteps *    s_texSteps;      // tests only
const DxShaderSteps * s_shaderSteps;   // tests only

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

// No shader kind exists yet: no program gets a shader object (DxShaderGet asserts),
// and the cache makes no vertex shaders.
DxShader * DxShaderStageCreate (DxContext * context, uint32_t shaderId) {
    return s_shaderSteps ? s_shaderSteps->createStage(context, shaderId) : nullptr;
}

DxShader * DxShaderBinaryCreate (DxContext * context, uint32_t shaderId) {
    return s_shaderSteps ? s_shaderSteps->createBinary(context, shaderId) : nullptr;
}

void DxShaderCacheCreate (DxContext * context) {
    if (s_shaderSteps)
        s_shaderSteps->cacheCreate(context);
}

void DxShaderCacheDestroy (DxContext * context) {
    if (s_shaderSteps)
        s_shaderSteps->cacheDestroy(context);
    context->shaderCache = nullptr;
}

IDirect3DVertexShader9 * DxShaderCacheGetVertexShader (DxContext * context, uint32_t programId, uint32_t key,
                                                       uint32_t fvf, uint32_t texCoordCount, const uint32_t texCoords[],
                                                       uint32_t skinLimit, const uint32_t ** bindings,
                                                       uint32_t * bindingCount) {
    if (s_shaderSteps)
        return s_shaderSteps->cacheGetVertexShader(context, programId, key, fvf, texCoordCount, texCoords, skinLimit,
            bindings, bindingCount);
    *bindings     = nullptr;
    *bindingCount = 0;
    return nullptr;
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

void IDxSetShaderSteps (const DxShaderSteps * steps) {
    s_shaderSteps = steps;
}
