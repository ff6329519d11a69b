// Helpers of the driver's tests.
#pragma once
#include <atomic>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "base/rtl/handle.h"

// Leaves the driver as a process starts it: an adapter query trims the context table
// (unbinding the thread when no device is left) and a device's reference, taken and
// dropped, unloads the Direct3D that queries loaded.
inline void DxTestReset () {
    const DdiCmdAdapterInfo query = { { sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO }, 0xFFFF, 0, nullptr, nullptr,
        nullptr };
    DxDdiEntry(0, sizeof(query), &query);
    DxBindAcquire();
    DxBindRelease();
}

// The core's call-backs as a device with no settings answers them: no metric is set,
// no mode chosen, no parent window, the title "Vd test"; what the driver reports is
// dropped. Tests copy the table and replace entries.
inline uint32_t DxTestGetMetric (uint32_t, uint32_t, uint32_t *) { return 0; }
inline uint32_t DxTestGetMode (uint32_t, uint32_t *) { return 0; }
inline HWND__ * DxTestGetParentWindow (uint32_t) { return nullptr; }
inline const char * DxTestGetTitle (uint32_t) { return "Vd test"; }
inline void DxTestSetMetric (uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
inline void DxTestSetMode (uint32_t, uint32_t, uint32_t) {}
inline void DxTestDeviceNotice (uint32_t) {}
inline void DxTestTrace (const char []) {}
inline void DxTestAddCounter (uint32_t, uint32_t) {}

inline DdiCallbacks DxTestCallbacks () {
    DdiCallbacks table = {};
    table.DdiTrace                 = DxTestTrace;
    table.DdiDeviceGetMetric       = DxTestGetMetric;
    table.DdiDeviceGetMode         = DxTestGetMode;
    table.DdiDeviceGetParentWindow = DxTestGetParentWindow;
    table.DdiDeviceGetTitle        = DxTestGetTitle;
    table.DdiDeviceSetMetric       = DxTestSetMetric;
    table.DdiDeviceSetMode         = DxTestSetMode;
    table.DdiDeviceNotifyReset     = DxTestDeviceNotice;
    table.DdiPerfAddCounter        = DxTestAddCounter;
    return table;
}

// Entries that tests drawing dynasets add to the table: each dynaset is one triangle
// without indices, and its model hands the fill no world transforms.
inline uint32_t DxTestDynasetGetVertexCount (uint32_t) { return 3; }
inline uint32_t DxTestDynasetGetIndexCount (uint32_t) { return 0; }
inline void DxTestModelGetWorldTransforms (uint32_t, uint32_t, const GrMatrix ** transforms) { *transforms = nullptr; }

// Dispatches the messages waiting for this thread's windows.
inline void DxTestPump () {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Writes through a null address the compiler cannot see coming: an access violation.
inline void DxTestWriteNull () {
    static std::atomic<int *> s_nowhere{ nullptr };
    *s_nowhere.load() = 1;
}

// A windowed Wine device of the given back-buffer size on the context's window, with a
// D24S8 depth buffer; null (and a failed check in the caller) when Direct3D refuses.
inline IDirect3DDevice9 * DxTestCreateDevice (const DxContext * context, UINT width, UINT height) {
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth        = width;
    params.BackBufferHeight       = height;
    params.BackBufferFormat       = D3DFMT_X8R8G8B8;
    params.BackBufferCount        = 1;
    params.SwapEffect             = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow          = context->devWindow;
    params.Windowed               = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9 * inner = nullptr;
    if (DxBindGet()->CreateDevice(0, D3DDEVTYPE_HAL, context->devWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
            &params, &inner) != D3D_OK)
        return nullptr;
    return inner;
}

// Destroys the driver's device at index, then the test's wrapper of the Wine device,
// which must hold the last reference; drops the binding DxBindAcquire took.
template <class TDevice>
inline bool DxTestDestroyDevice (uint32_t index, TDevice *& device) {
    const DdiCommand destroy = { sizeof(DdiCommand), DDI_CMD_DESTROY_DEVICE };
    DxDdiEntry(index, sizeof(destroy), &destroy);
    DxTestPump();
    bool lastReference = true;
    if (device) {
        lastReference = device->Inner()->Release() == 0;
        delete device;
        device = nullptr;
    }
    DxBindRelease();
    return lastReference;
}

// The core's device on Wine's Direct3D 9, windowed at the given back-buffer size and
// validated; the driver's context of it in *context, null when validation failed.
inline HGrDevice DxTestCoreDevice (uint32_t width, uint32_t height, DxContext ** context = nullptr) {
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device)
        return nullptr;
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    const bool valid = GrDeviceValidate(device);
    if (context) {
        DxContext * made = nullptr;
        if (valid)
            made = DxContextGet(GrIdFromHandle((HHandle)device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId());
        *context = made && made->device ? made : nullptr;
    }
    DxTestPump();
    return device;
}
