// The Direct3D binding: d3d9.dll is loaded by name when a device is first created or
// adapters are first queried, with one Direct3D object for the process, and unloaded
// when the last device that holds a reference is destroyed. Display drivers run while
// Direct3D starts and may fault, so loading runs under the exception guard.
#include <windows.h>
#include <cstdio>
#include "engine/gr/dx9/dxguard.h"
#include "engine/gr/dx9/dxlocal.h"
#include "base/rtl/log.h"

namespace {

const UINT     SDK_VERSION       = 32;
const unsigned CHECK_TEXT_CHARS  = 64;

HMODULE      s_module;
IDirect3D9 * s_d3d;
unsigned     s_refCount;          // references of devices
DxCreateProc s_createOverride;    // tests only

struct LoadStep {
    bool loaded;
};

// Guarded: the display driver starts inside these calls.
void LoadGuarded (void * param) {
    LoadStep * step = (LoadStep *)param;
    if (!s_module) {
        s_module = LoadLibraryA("d3d9.dll");
        if (!s_module)
            return;
    }
    if (!s_d3d) {
        DxCreateProc create = s_createOverride;
        if (!create)
            create = (DxCreateProc)(void (*)())GetProcAddress(s_module, "Direct3DCreate9");
        if (!create)
            return;
        s_d3d = create(SDK_VERSION);
        if (!s_d3d)
            return;
    }
    DxAdapterListBuild(s_d3d);
    step->loaded = true;
}

void Unload () {
    DxAdapterListFree();
    if (s_d3d)
        s_d3d->Release();
    s_d3d = nullptr;
    if (s_module)
        FreeLibrary(s_module);
    s_module = nullptr;
}

// At process exit every device is gone; a binding loaded by adapter queries alone is
// dropped here.
struct DxBindExit {
    ~DxBindExit () {
        ASSERT(!s_refCount);
        Unload();
    }
} s_exit;

} // namespace

bool DxBindLoad () {
    LoadStep step = { false };
    unsigned code;
    if (!DxGuardRun(LoadGuarded, &step, &code)) {
        // What the faulting driver left behind cannot be trusted to release or unload.
        LogMsg(2, "Direct3D9 initialization exception caught");
        s_d3d    = nullptr;
        s_module = nullptr;
        return false;
    }
    return step.loaded;
}

IDirect3D9 * DxBindGet () {
    if (!s_d3d)
        DxBindLoad();
    return s_d3d;
}

bool DxBindAcquire () {
    ++s_refCount;
    return DxBindGet() != nullptr;
}

void DxBindRelease () {
    ASSERT(s_refCount);
    if (!--s_refCount)
        Unload();
}

void DxCheckResult (HRESULT result, const char file[], int line) {
    char text[CHECK_TEXT_CHARS];
    snprintf(text, sizeof(text), "!FAILED(result), result = 0x%x", (unsigned)result);
    ErrAssert(text, file, line);
}

DxCreateProc IDxBindSetCreateProc (DxCreateProc proc) {
    DxCreateProc old = s_createOverride;
    s_createOverride = proc;
    return old;
}
