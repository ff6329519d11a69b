// Helpers of the driver's tests.
#pragma once
#include <atomic>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"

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

// Writes through a null address the compiler cannot see coming: an access violation.
inline void DxTestWriteNull () {
    static std::atomic<int *> s_nowhere{ nullptr };
    *s_nowhere.load() = 1;
}
