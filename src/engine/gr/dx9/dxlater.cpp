// Steps of driver modules that are not built yet. Each answers "not supported" (or does
// the least its caller needs) until its module takes it over and removes it from here.
#include "engine/gr/dx9/dxlocal.h"

uint32_t DxCmdNotBuilt (uint32_t, DxContext *, const void *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxBatchExecute (DxContext *, const void *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxPerfGraphDestroy (DxContext *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

void DxDrawStateReset (DxContext *) {}
// The overlay set a format of its own: the next draw sets its format again.
void DxDrawStateForgetFormat (DxContext * context) {
    context->shadow.fvf = 0;
}

void DxPerfOverlayDraw (DxPerfOverlay *, IDirect3DDevice9 *) {}
void DxPerfOverlayFree (DxContext *) {}
void DxPerfOverlayStep (DxPerfOverlay *, bool) {}
void DxPerfOverlayKey (DxPerfOverlay *, uint32_t) {}

