// Steps of driver modules that are not built yet. Each answers "not supported" (or does
// the least its caller needs) until its module takes it over and removes it from here.
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"

uint32_t DxCmdNotBuilt (uint32_t, DxContext *, const void *, uint32_t) {
    return DDI_RESULT_NOT_SUPPORTED;
}

// Loads Direct3D for the device and copies its adapter's record; there is no device
// window yet, so no device can be made.
uint32_t DxDeviceCreate (DxContext * context, uint32_t adapter) {
    context->devMode = GR_MODE_HIDDEN;
    if (!DxBindAcquire())
        return DDI_RESULT_NO_API;
    if (!DxAdapterGet(adapter, &context->adapter))
        return DDI_RESULT_NO_DEVICE;
    return DDI_RESULT_NOT_SUPPORTED;
}

// Every created context holds a reference of the binding (taken even when loading failed).
uint32_t DxDeviceRelease (DxContext *) {
    DxBindRelease();
    return DDI_RESULT_OK;
}

bool DxDeviceUpdate (DxContext *, uint32_t) {
    return false;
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
