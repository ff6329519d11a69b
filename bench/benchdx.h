// A small windowed Direct3D device for the driver's benchmark programs.
#pragma once
#include <windows.h>
#include "engine/gr/dx9/dxlocal.h"

// A 64 x 64 device with software vertex processing on a hidden window, or null (the
// window is then destroyed); the caller releases the device and destroys the window.
inline IDirect3DDevice9 * BenchDxDevice (HWND * window) {
    *window = CreateWindowExA(0, "STATIC", "bench", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    IDirect3D9 * d3d = DxBindGet();
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth  = 64;
    params.BackBufferHeight = 64;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect       = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow    = *window;
    params.Windowed         = TRUE;
    IDirect3DDevice9 * device = nullptr;
    if (!*window || !d3d ||
        FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, *window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device))) {
        if (*window)
            DestroyWindow(*window);
        *window = nullptr;
        return nullptr;
    }
    return device;
}
