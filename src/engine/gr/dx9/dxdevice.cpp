// Device creation, display-mode updates and lost-device recovery: the Direct3D device
// is created by the first full mode update, reset whenever the mode, size or
// presentation settings change and after a loss, and released with the context. The
// core owns the settings: they are read as metrics of the current mode and what the
// driver measures is reported back the same way.
#include <windows.h>
#include <cmath>
#include <cstdio>
#include "engine/gr/dx9/dxguard.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/os/win32/ime/ime.h"

namespace {

// Capabilities that command 6 may withdraw: pixel shaders 1.1 and vertex shaders.
const uint32_t CAPS_WITHDRAWABLE = DX_CAPS_PIXEL_SHADER_11 | DX_CAPS_VERTEX_SHADERS_ON | DX_CAPS_VERTEX_SHADER_11;
// Registers held back from skinning; DxDeviceCreate subtracts them before it works out how many
// matrices fit.
const uint32_t VS_SHARED_CONSTANTS = 53;       // vertex-shader constants not used by skinning
const uint32_t VS_CONSTANTS_PER_MATRIX = 3;
const UINT     SCRATCH_SIDE = 16;
const unsigned GAMMA_ENTRIES = 256;
const unsigned DEVICE_INFO_CHARS = 512;
const char     DEVICE_INFO_TITLE[] = "DirectX Device Info";
const uint32_t MODE_FALLBACK_WIDTH = 1024;
const uint32_t MODE_FALLBACK_HEIGHT = 768;

// One flag for all contexts, so updates may not nest. Every way out of DxDeviceUpdate after it is
// set must clear it, or the next update or release asserts.
bool s_updating;            // a mode update or a release is running
bool s_deviceInfoAdded;     // once per process

// Decides whether dithering is off and, in full screen, which colour depth applies when the core
// has set none. The 24-bit R8G8B8 counts as 32-bit here.
bool Is32BitFormat (D3DFORMAT format) {
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// Stencil is not an adapter capability here: it depends on the depth format the last reset
// obtained. It is therefore added on each report instead of being stored in capFlags.
uint32_t CapsReported (const DxContext * context) {
    return context->adapter.capFlags | (context->depthHasStencil ? DX_CAPS_STENCIL : 0);
}

// Reports what a created device found out, for every mode, and the crash section once.
void ReportCreated (DxContext * context) {
    const DxAdapter & adapter = context->adapter;
    // Metrics are kept per mode, so the values are written to each one and remain readable after a
    // mode switch.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        DxMetricSet(context, mode, GR_METRIC_VIDEO_MEMORY, adapter.videoMemory, false);
        DxMetricSet(context, mode, GR_METRIC_COMPAT_CLASS, adapter.levelA, false);
        DxMetricSet(context, mode, GR_METRIC_COMPAT_SUBCLASS, adapter.levelB, false);
        DxMetricSet(context, mode, GR_METRIC_DEVICE_ID, adapter.deviceId, false);
        DxMetricSet(context, mode, GR_METRIC_VENDOR_ID, adapter.vendorId, false);
    }
    // A later device still reports its metrics above, but the crash section keeps describing the
    // first one.
    if (s_deviceInfoAdded)
        return;
    s_deviceInfoAdded = true;
    D3DADAPTER_IDENTIFIER9 identifier;
    DX_CHECK(DxBindGet()->GetAdapterIdentifier(adapter.adapter, 0, &identifier));
    char text[DEVICE_INFO_CHARS];
    DxDeviceInfoFormat(text, ARRSIZE(text), adapter, (uint64_t)identifier.DriverVersion.QuadPart,
        identifier.Description);
    ErrAddReportSection(DEVICE_INFO_TITLE, text);
}

void GammaApply (DxContext * context) {
    uint32_t gamma;
    // Without the capability or a gamma setting from the core the current ramp is left alone.
    if (!(context->adapter.capFlags & DX_CAPS_FULL_SCREEN_GAMMA) || !DxMetricGet(context, GR_METRIC_GAMMA, &gamma))
        return;
    D3DGAMMARAMP current;
    context->device->GetGammaRamp(0, &current);
    D3DGAMMARAMP ramp;
    // The metric is 16.16 fixed point: 0x18000 gives 1.5. Zero would break the division in
    // DxGammaRampBuild, so it stands for 1.0.
    DxGammaRampBuild(gamma ? (float)gamma / 65536.0f : 1.0f, current, &ramp);
    context->device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// The window's style for the new mode; hidden mode keeps the style it has.
void StyleApply (DxContext * context, bool visible) {
    const uint32_t mode = context->devMode;
    if (mode == GR_MODE_HIDDEN)
        return;
    // A parent window takes precedence over the mode: even in full-screen mode the window then
    // becomes a child and not a topmost popup.
    HWND parent = DxCallbacks().DdiDeviceGetParentWindow(context->ddiIndex);
    LONG style;
    HWND order;
    if (parent) {
        SetParent(context->devWindow, parent);
        style = WS_CHILD;
        order = HWND_NOTOPMOST;
    }
    else if (mode == GR_MODE_FULLSCREEN) {
        style = WS_POPUP | WS_SYSMENU;
        order = HWND_TOPMOST;
    }
    else {
        // Frees the cursor from any confinement, which would otherwise outlast the switch to
        // windowed mode.
        ClipCursor(nullptr);
        style = DxMetricGetOr(context, GR_METRIC_BORDERLESS, 0) ? 0 : WS_OVERLAPPEDWINDOW;
        order = HWND_NOTOPMOST;
    }
    // SetWindowLongA replaces the whole style, so visibility has to be carried over or a shown
    // window would lose the bit.
    if (visible)
        style |= WS_VISIBLE;
    SetWindowLongA(context->devWindow, GWL_STYLE, style);
    // Windows caches frame data, so a new style needs SWP_FRAMECHANGED to take effect. The zero
    // position and size are ignored because of the two NO flags; only the stacking order changes.
    SetWindowPos(context->devWindow, order, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE);
}

// What the device looks like after every successful reset or creation.
void DeviceSetUp (DxContext * context, bool is32) {
    // A reset puts the device back to Direct3D's defaults and requires default-pool resources to
    // be gone, so state and resources are rebuilt here. DxDeviceReset must have set
    // depthHasStencil before the call, because the capabilities reported at the end include it.
    IDirect3DDevice9 * device = context->device;
    DX_CHECK(device->SetRenderState(D3DRS_NORMALIZENORMALS, (context->adapter.capFlags & DX_CAPS_HARDWARE_TNL) != 0));
    // Dithering only helps when colours are cut down to 16 bits.
    DX_CHECK(device->SetRenderState(D3DRS_DITHERENABLE, !is32));
    DX_CHECK(device->SetRenderState(D3DRS_LOCALVIEWER, FALSE));
    D3DMATERIAL9 material = {};
    material.Diffuse = material.Ambient = D3DCOLORVALUE{ 1.0f, 1.0f, 1.0f, 1.0f };
    DX_CHECK(device->SetMaterial(&material));

    DxDrawStateReset(context);
    DxShaderResetState(context);
    DxTexRestore(context);
    // These live in the default pool, so DxDeviceRelease has to free them before the next reset.
    // The loop takes references to the pointers so that each slot is filled in place.
    for (IDirect3DSurface9 *& scratch : context->scratch)
        DX_CHECK(device->CreateOffscreenPlainSurface(SCRATCH_SIDE, SCRATCH_SIDE, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
            &scratch, nullptr));
    GammaApply(context);
    DxMetricSet(context, context->devMode, GR_METRIC_CAPS, CapsReported(context), false);
}

// Carries the arguments of CreateDevice through the single pointer that DxGuardRun hands on;
// device and result are the outputs.
struct CreateStep {
    IDirect3D9 *            d3d;
    UINT                    adapter;
    D3DDEVTYPE              type;
    HWND                    window;
    DWORD                   flags;
    D3DPRESENT_PARAMETERS * params;
    IDirect3DDevice9 *      device;
    HRESULT                 result;
};

// Guarded: the display driver runs inside CreateDevice.
void CreateGuarded (void * param) {
    CreateStep * step = (CreateStep *)param;
    step->result = step->d3d->CreateDevice(step->adapter, step->type, step->window, step->flags, step->params,
        &step->device);
}

// Makes one creation attempt. The caller's parameters change only on success, so after a failure
// the next attempt starts from the same request.
IDirect3DDevice9 * DeviceCreate (const DxContext * context, D3DPRESENT_PARAMETERS * params, DWORD flags) {
    D3DPRESENT_PARAMETERS tried = *params;     // CreateDevice may change the parameters it is given
    CreateStep step = { DxBindGet(), context->adapter.adapter, (D3DDEVTYPE)context->adapter.deviceType,
        context->devWindow, flags, &tried, nullptr, E_FAIL };
    // A guarded call that did not complete counts as an ordinary failure, which lets
    // DeviceCreateAny go on to its next choice.
    if (!DxGuardRun(CreateGuarded, &step, nullptr))
        return nullptr;
    if (FAILED(step.result))
        return nullptr;
    *params = tried;
    return step.device;
}

// Tries the vertex processing kinds in order of preference for one depth format.
bool DeviceCreateAny (DxContext * context, D3DPRESENT_PARAMETERS * params) {
    // Software processing is used when vertex shader 1.1 is absent, also when DxCmdDisableCaps
    // withdrew it before the device was created, or when the compatibility flags demand it.
    const bool software = !(context->adapter.capFlags & DX_CAPS_VERTEX_SHADER_11)
        || (context->adapter.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING);
    if (context->adapter.deviceType == D3DDEVTYPE_HAL) {
        if (software) {
            context->device = DeviceCreate(context, params, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        }
        else {
            // A pure device is tried first, then the same hardware processing without that
            // restriction.
            context->device = DeviceCreate(context, params, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
            if (!context->device)
                context->device = DeviceCreate(context, params, D3DCREATE_HARDWARE_VERTEXPROCESSING);
        }
        if (context->device) {
            context->softwareVertexProcessing = software;
            return true;
        }
    }
    // Last resort for a HAL adapter and the only attempt for any other device type. On failure
    // device stays null, which DxDeviceReset reads as "not created yet" next time.
    context->device = DeviceCreate(context, params, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    if (!context->device)
        return false;
    context->softwareVertexProcessing = true;
    return true;
}

} // namespace

//===========================================================================
// Metrics
//===========================================================================
bool DxMetricGet (const DxContext * context, uint32_t metric, uint32_t * value) {
    return DxCallbacks().DdiDeviceGetMetric(context->ddiIndex, metric, value) != 0;
}

// The fallback applies only when the core has no value; a stored 0 is returned as 0.
uint32_t DxMetricGetOr (const DxContext * context, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    return DxMetricGet(context, metric, &value) ? value : fallback;
}

void DxMetricSet (const DxContext * context, uint32_t mode, uint32_t metric, uint32_t value, bool fromWindow) {
    DxCallbacks().DdiDeviceSetMetric(context->ddiIndex, mode, metric, value, fromWindow ? 1 : 0);
}

bool DxDeviceIsUpdating () {
    return s_updating;
}

//===========================================================================
// Pure parts
//===========================================================================
void DxMultisampleChoose (const DxAdapter & adapter, uint32_t level, D3DMULTISAMPLE_TYPE * type, DWORD * quality) {
    static const D3DMULTISAMPLE_TYPE s_samples[DX_ANTIALIAS_LEVELS] = {
        D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES, D3DMULTISAMPLE_4_SAMPLES,
        D3DMULTISAMPLE_8_SAMPLES,
    };
    *type    = D3DMULTISAMPLE_NONE;
    *quality = 0;
    // Level 0 means no antialiasing, and the outputs already say so.
    if (!level || (adapter.compatFlags & COMPAT_NO_MULTISAMPLE))
        return;
    // Levels past the end of the table use its last entry instead of reading beyond it.
    if (level >= DX_ANTIALIAS_LEVELS)
        level = DX_ANTIALIAS_LEVELS - 1;
    // With non-maskable multisampling the level selects a quality, not a sample count; an adapter
    // without a quality table gets quality 0. Otherwise the level indexes the sample table, so
    // level 2 means 3 samples.
    if (adapter.nonMaskable) {
        *type    = D3DMULTISAMPLE_NONMASKABLE;
        *quality = adapter.qualityTable ? adapter.qualityTable[level] : 0;
    }
    else {
        *type = s_samples[level];
    }
}

// Keeps "not set" apart from "set to off": without a setting Direct3D's default applies, while an
// explicit 0 presents immediately.
UINT DxPresentInterval (bool vsyncSet, uint32_t vsync) {
    if (!vsyncSet)
        return D3DPRESENT_INTERVAL_DEFAULT;
    return vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

void DxGammaRampBuild (float gamma, const D3DGAMMARAMP & current, D3DGAMMARAMP * ramp) {
    ASSERT(gamma > 0);
    const double exponent = 1.0 / gamma;
    for (unsigned i = 0; i < GAMMA_ENTRIES; ++i) {
        // The tolerance keeps results that are whole numbers in exact arithmetic (every
        // entry at gamma 1.0) from losing one to the rounding of the power.
        const double value = floor(65535.0 * pow(i / 255.0, exponent) + 1e-6);
        const WORD entry = value >= 65535.0 ? 65535 : (WORD)value;
        ramp->red[i] = ramp->green[i] = ramp->blue[i] = entry;
    }
    // If the device already holds this ramp, the lowest bit of the last entries is flipped, so
    // 65535 becomes 65534. SetGammaRamp thus receives a ramp that differs from the one the device
    // reports, at no visible cost.
    if (!memcmp(ramp, &current, sizeof(*ramp))) {
        ramp->red[GAMMA_ENTRIES - 1]   ^= 1;
        ramp->green[GAMMA_ENTRIES - 1] ^= 1;
        ramp->blue[GAMMA_ENTRIES - 1]  ^= 1;
    }
}

void DxDeviceInfoFormat (char text[], unsigned chars, const DxAdapter & adapter, uint64_t driverVersion,
                         const char description[]) {
    // The version is four 16-bit fields, highest first: 0x0006000E000A1234 prints as
    // 6.14.0010.4660. Adding half a megabyte before the shift rounds the memory to the nearest
    // megabyte, so 255.5 MB prints as 256.
    snprintf(text, chars,
        "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\nDescription = %s\r\n"
        "Compat      = 0x%08x\r\nVidMem      = %u MB\r\n",
        (unsigned)adapter.vendorId, (unsigned)adapter.deviceId,
        (unsigned)(driverVersion >> 48) & 0xFFFF, (unsigned)(driverVersion >> 32) & 0xFFFF,
        (unsigned)(driverVersion >> 16) & 0xFFFF, (unsigned)driverVersion & 0xFFFF,
        description, (unsigned)adapter.compatFlags, (unsigned)((adapter.videoMemory + 0x80000u) >> 20));
}

//===========================================================================
// Creation, update, reset and release
//===========================================================================
uint32_t DxDeviceCreate (DxContext * context, uint32_t adapter) {
    // Prepares the adapter, window and defaults, but no Direct3D device. The mode stays hidden
    // until the window exists, because DxDeviceDestroy expects a context without a window to be
    // hidden.
    context->devMode = GR_MODE_HIDDEN;
    if (!DxBindAcquire())
        return DDI_RESULT_NO_API;
    if (!DxAdapterGet(adapter, &context->adapter))
        return DDI_RESULT_NO_DEVICE;
    if (!DxWindowCreate(context))
        return DDI_RESULT_NO_DEVICE;
    // Pairs with the windowed mode set below: DxDeviceUpdate takes this count back whenever the
    // old mode is not hidden.
    DxWindowCountShown(1);
    context->viewport[0] = context->viewport[1] = 0.0f;
    context->viewport[2] = context->viewport[3] = 1.0f;
    context->frameNumber     = 1;
    context->frustumId       = DDI_INVALID_ID;
    context->cursorTexture   = DDI_INVALID_ID;
    context->devRenderTarget = DDI_INVALID_ID;
    context->devMode         = GR_MODE_WINDOWED;
    // Each skinning matrix takes three registers. With 256 constants the limit is (256 - 53) / 3 =
    // 67 matrices, the remainder being dropped.
    if (context->adapter.capFlags & DX_CAPS_VERTEX_SHADER_11)
        context->skinMatrixLimit = (context->adapter.vsConstants - VS_SHARED_CONSTANTS) / VS_CONSTANTS_PER_MATRIX;
    return DDI_RESULT_OK;
}

void DxDesktopModeRead (DxContext * context) {
    const HRESULT result = DxBindGet()->GetAdapterDisplayMode(context->adapter.adapter, &context->desktopMode);
    // While the device is lost the desktop mode can't be read, so a plausible 32-bit mode stands
    // in; refresh rate 0 marks it as unknown.
    if (result == D3DERR_DEVICELOST) {
        context->desktopMode.Width       = MODE_FALLBACK_WIDTH;
        context->desktopMode.Height      = MODE_FALLBACK_HEIGHT;
        context->desktopMode.RefreshRate = 0;
        context->desktopMode.Format      = D3DFMT_X8R8G8B8;
    }
    else {
        DX_CHECK(result);
    }
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &context->workArea, 0);
    DxMetricSet(context, context->devMode, GR_METRIC_MONITOR_REFRESH, context->desktopMode.RefreshRate, false);
}

// Applies the changes in dependency order: mode, desktop format, window, device, then state that
// needs a working device. Returns false without a window or when the reset fails; after a failed
// reset the later steps are not run.
bool DxDeviceUpdate (DxContext * context, uint32_t changes) {
    if (!context->devWindow)
        return false;
    // Changes put off earlier are taken over exactly once: merged here, then cleared.
    changes |= context->deferredChanges;
    context->deferredChanges = 0;
    // The scene has to be closed before the device can be reset further down.
    DxSceneEnd(context);
    ASSERT(!s_updating);
    s_updating = true;

    const DdiCallbacks & callbacks = DxCallbacks();
    // The shown count is taken back under the old mode and added again under the new one, so it
    // stays right whichever of the two is hidden.
    if (context->devMode != GR_MODE_HIDDEN)
        DxWindowCountShown(-1);
    uint32_t mode;
    if (!callbacks.DdiDeviceGetMode(context->ddiIndex, &mode))
        mode = context->devMode;
    // An adapter that can't run windowed is moved to full screen, and the call below tells the
    // core which mode was really chosen.
    if (mode == GR_MODE_WINDOWED && (context->adapter.compatFlags & COMPAT_NO_WINDOWED_MODE))
        mode = GR_MODE_FULLSCREEN;
    callbacks.DdiDeviceSetMode(context->ddiIndex, mode, 0);
    context->devMode = mode;
    if (mode != GR_MODE_HIDDEN)
        DxWindowCountShown(1);

    // A windowed back buffer copies the desktop's format, so that format must be fresh before
    // DxDeviceReset uses it.
    if (mode == GR_MODE_WINDOWED || (changes & DX_CHANGES_DESKTOP))
        DxDesktopModeRead(context);
    if (changes & DX_CHANGE_SHADER_QUALITY)
        DxShaderDestroyAll(context);
    if (changes & DX_CHANGE_TITLE)
        SetWindowTextA(context->devWindow, callbacks.DdiDeviceGetTitle(context->ddiIndex));
    if (changes & DX_CHANGE_FRAME_RATE) {
        const uint32_t rate = DxMetricGetOr(context, GR_METRIC_FRAME_RATE_LIMIT, 0);
        // Milliseconds per frame, rounded down: a limit of 60 gives 16. Rate 0 gives period 0, and
        // the test also avoids dividing by zero.
        context->minFramePeriod = rate ? 1000 / rate : 0;
    }

    // A minimised window takes the other branch, which leaves the device as it is.
    if ((changes & DX_CHANGES_FULL) && !IsIconic(context->devWindow)) {
        ASSERT(context->devWindow);
        ASSERT(IsWindow(context->devWindow));
        StyleApply(context, IsWindowVisible(context->devWindow) != 0);
        // Placement must precede the reset, since DxDeviceReset takes the back-buffer size from
        // windowRect.
        DxWindowPlace(context, changes);
        const bool reset = DxDeviceReset(context);
        // The device can exist even though its reset failed, so this tests the pointer and not the
        // result. The size reported to the core is the one Direct3D really gave.
        if (context->device) {
            IDirect3DSurface9 * backBuffer;
            DX_CHECK(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
            DX_CHECK(backBuffer->GetDesc(&context->backBufferDesc));
            // GetBackBuffer adds a reference, and one left open would make the next Reset fail.
            backBuffer->Release();
            DxMetricSet(context, mode, GR_METRIC_WIDTH, context->backBufferDesc.Width, false);
            DxMetricSet(context, mode, GR_METRIC_HEIGHT, context->backBufferDesc.Height, false);
        }
        else {
            context->backBufferDesc.Width = context->backBufferDesc.Height = 0;
        }
        if (!reset) {
            ASSERT(context->devLost);
            s_updating = false;
            return false;
        }
        DxWindowMove(context);
        // The window is shown only once the device behind it works.
        ShowWindow(context->devWindow, mode == GR_MODE_HIDDEN ? SW_HIDE : SW_SHOW);
    }
    else {
        if (changes & DX_CHANGE_PLACEMENT) {
            DxWindowPlace(context, changes);
            DxWindowMove(context);
        }
        // Without a reset DeviceSetUp does not run, so the shader state has to be reset here after
        // the shaders were destroyed above.
        if (changes & DX_CHANGE_SHADER_QUALITY)
            DxShaderResetState(context);
    }

    // These steps talk to the device directly and need one that is present and not lost.
    if (context->device && !context->devLost) {
        if (changes & DX_CHANGES_CLIP_PLANES)
            DxClipPlanesApply(context, nullptr);
        if (changes & DX_CHANGES_CURSOR)
            DxCursorBuild(context);
        if (changes & DX_CHANGES_GAMMA)
            GammaApply(context);
        if (changes & DX_CHANGES_VIEWPORT)
            DxViewportApply(context);
    }
    if (changes & DX_CHANGES_FILTERING) {
        // Trilinear filtering needs both the core's setting and the adapter's capability. The
        // shaders are dropped afterwards so that none made under the old choice stays in use.
        context->trilinear = DxMetricGetOr(context, GR_METRIC_DRIVER_SHADING, 0)
            && (context->adapter.capFlags & DX_CAPS_TRILINEAR);
        DxShaderDestroyAll(context);
        DxShaderResetState(context);
    }
    if (changes & DX_CHANGE_SHADER_QUALITY)
        context->shaderQuality = DxMetricGetOr(context, GR_METRIC_MATERIAL_QUALITY, 3);
    if (changes & DX_CHANGE_TEXTURE_DETAIL)
        DxTexSetDetail(context, DxMetricGetOr(context, GR_METRIC_TEXTURE_QUALITY, 0));
    s_updating = false;
    return true;
}

// Resets the existing device or creates the first one, both from the same parameters. On failure
// it sets devLost and returns false; on success the context's format fields describe what was
// obtained.
bool DxDeviceReset (DxContext * context) {
    // Default-pool resources must be gone before Reset, which fails while any remain.
    DxDeviceRelease(context, false);
    IDirect3D9 * d3d = DxBindGet();
    ASSERT(d3d);

    const bool fullScreen = context->devMode == GR_MODE_FULLSCREEN;
    bool is32 = Is32BitFormat(context->desktopMode.Format);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth  = context->windowRect.right - context->windowRect.left;
    params.BackBufferHeight = context->windowRect.bottom - context->windowRect.top;
    // A size of 0 would make Direct3D choose the size itself in windowed mode and is invalid in
    // full screen, so an empty rectangle becomes 1 pixel.
    if (!params.BackBufferWidth)
        params.BackBufferWidth = 1;
    if (!params.BackBufferHeight)
        params.BackBufferHeight = 1;
    if (fullScreen) {
        uint32_t bits;
        // In full screen the core's setting overrides the desktop's depth. Anything above 16
        // counts as 32, so a request for 24 is reported back as 32.
        if (DxMetricGet(context, GR_METRIC_COLOR_BITS, &bits))
            is32 = bits > 16;
        DxMetricSet(context, context->devMode, GR_METRIC_COLOR_BITS, is32 ? 32 : 16, false);
        params.BackBufferFormat           = is32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        params.FullScreen_RefreshRateInHz = DxMetricGetOr(context, GR_METRIC_REFRESH_RATE, 0);
    }
    else {
        params.BackBufferFormat = context->desktopMode.Format;
    }
    params.BackBufferCount = 0;
    uint32_t vsync;
    const bool vsyncSet = DxMetricGet(context, GR_METRIC_VSYNC, &vsync);
    params.PresentationInterval = DxPresentInterval(vsyncSet, vsync);
    DxMultisampleChoose(context->adapter, DxMetricGetOr(context, GR_METRIC_ANTIALIAS, 0), &params.MultiSampleType,
        &params.MultiSampleQuality);
    // Dialogs over a full-screen device need a lockable back buffer; systems from
    // version 6 on show none there.
    const bool dialogs = LOBYTE(LOWORD(GetVersion())) < 6 && DxMetricGetOr(context, GR_METRIC_LOCKABLE_BUFFER, 0);
    params.Flags                  = dialogs ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    params.SwapEffect             = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow          = context->devWindow;
    params.Windowed               = !fullScreen;
    params.EnableAutoDepthStencil = TRUE;
    ImeSetUiLess(fullScreen);

    static const D3DFORMAT s_depthPreferred[] = { D3DFMT_D24S8, D3DFMT_D16 };
    static const D3DFORMAT s_depth16[]        = { D3DFMT_D16 };
    const bool only16 = !fullScreen && (context->adapter.compatFlags & COMPAT_WINDOWED_DEPTH_16);
    // Formats are tried in order until one works: 24-bit depth with stencil first, then 16-bit
    // depth without stencil.
    const D3DFORMAT * depths = only16 ? s_depth16 : s_depthPreferred;
    const unsigned depthCount = only16 ? ARRSIZE(s_depth16) : ARRSIZE(s_depthPreferred);

    // Must be noted before the loops, because afterwards the device exists in either case.
    const bool created = !context->device;
    bool done = false;
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    if (!created) {
        // DxDeviceRelease leaves these three alone when the device is kept, but references to the
        // back buffers would also make Reset fail.
        DxSurfaceRelease(&context->backBuffer);
        DxSurfaceRelease(&context->backBufferDepth);
        DxSurfaceRelease(&context->captureSurface);
        for (unsigned i = 0; i < depthCount && !done; ++i) {
            depth = params.AutoDepthStencilFormat = depths[i];
            context->device->TestCooperativeLevel();
            // Reset may write to its parameters, so each depth format starts from an unchanged
            // copy.
            D3DPRESENT_PARAMETERS tried = params;
            done = SUCCEEDED(context->device->Reset(&tried));
        }
    }
    else {
        for (unsigned i = 0; i < depthCount && !done; ++i) {
            depth = params.AutoDepthStencilFormat = depths[i];
            done = DeviceCreateAny(context, &params);
        }
    }
    if (!done) {
        context->devLost = true;
        return false;
    }

    // depth still holds the format of the attempt that succeeded. This must be set before
    // DeviceSetUp, which reports the stencil capability.
    context->depthHasStencil = depth == D3DFMT_D24S8;
    context->devLost = false;
    IDirect3DDevice9 * device = context->device;
    if (fullScreen)
        DX_CHECK(device->SetDialogBoxMode(dialogs));
    DX_CHECK(device->GetDisplayMode(0, &context->deviceMode));
    context->depthFormat        = depth;
    context->multisampleType    = params.MultiSampleType;
    context->multisampleQuality = params.MultiSampleQuality;
    context->videoMemory        = context->adapter.videoMemory;
    DeviceSetUp(context, is32);

    // A new device reports what it found; after a reset the window and the core are told instead.
    if (created) {
        ReportCreated(context);
    }
    else {
        OsInputQueueMessage(context->devWindow, OS_MSG_APP_1, 0, 0);
        DxCallbacks().DdiDeviceNotifyReset(context->ddiIndex);
    }
    return true;
}

// Frees what can't outlive a reset; with releaseDevice it also frees shaders, remaining textures,
// back-buffer references and the device itself. It also runs before the first creation, when
// device is still null.
void DxDeviceRelease (DxContext * context, bool releaseDevice) {
    if (context->cursor) {
        // A cursor must not be destroyed while it is in use, so it is taken off the screen first.
        SetCursor(nullptr);
        DestroyCursor(context->cursor);
        context->cursor = nullptr;
    }
    DxFvfFreeDecls(context);
    DxBufferReleaseAll(context);
    DxTexReleaseAll(context, false);
    DxSurfaceRelease(&context->targetDepth);
    context->targetDepthWidth = context->targetDepthHeight = 0;
    for (IDirect3DSurface9 *& scratch : context->scratch)
        DxSurfaceRelease(&scratch);
    // Shaders survive a Direct3D 9 reset, so they are kept here.
    if (!releaseDevice)
        return;
    DxShaderDestroyAll(context);
    DxTexReleaseAll(context, true);
    DxSurfaceRelease(&context->backBuffer);
    DxSurfaceRelease(&context->backBufferDepth);
    DxSurfaceRelease(&context->captureSurface);
    DxPerfOverlayFree(context);
    // The device goes last, after the objects created from it.
    if (context->device)
        context->device->Release();
    context->device = nullptr;
}

// Also accepts a context whose creation stopped before there was a window. The flag is held
// throughout, so DxDeviceIsUpdating answers true while DestroyWindow sends its messages.
uint32_t DxDeviceDestroy (DxContext * context) {
    ASSERT(!s_updating);
    s_updating = true;
    DxSceneEnd(context);
    DxDeviceRelease(context, true);
    if (context->devWindow) {
        DestroyWindow(context->devWindow);
        // DestroyWindow delivers its messages before it returns, and their handling is expected to
        // have cleared devWindow by now.
        ASSERT(!context->devWindow);
    }
    else {
        ASSERT(context->devMode == GR_MODE_HIDDEN);
    }
    s_updating = false;
    // Comes last because the device was created from the Direct3D object held by this binding.
    DxBindRelease();
    return DDI_RESULT_OK;
}

//===========================================================================
// Commands
//===========================================================================
uint32_t DxCmdDisableCaps (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdDisableCaps cmd = DxRecordRead<DdiCmdDisableCaps>(record, bytes);
    uint32_t disabledDevCaps = cmd.caps;
    if (!(disabledDevCaps & CAPS_WITHDRAWABLE))
        ASSERTMSG("cmd.disabledDevCaps & allowDisable");
    // Vertex shaders can't stay on without version 1.1, so withdrawing 1.1 withdraws both.
    if (disabledDevCaps & DX_CAPS_VERTEX_SHADER_11)
        disabledDevCaps |= DX_CAPS_VERTEX_SHADERS_ON;
    // Only this context's copy of the adapter data changes. No later reset restores the bits, so
    // the withdrawal lasts as long as the context.
    context->adapter.capFlags &= ~disabledDevCaps;
    DxMetricSet(context, context->devMode, GR_METRIC_CAPS, CapsReported(context), false);
    return DDI_RESULT_OK;
}

uint32_t DxCmdGetDescription (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdGetDescription cmd = DxRecordRead<DdiCmdGetDescription>(record, bytes);
    // Both outputs are optional. The result is 1 for an acceptable driver and 0 for an outdated
    // one.
    if (cmd.result)
        *cmd.result = (context->adapter.compatFlags & COMPAT_OUTDATED_DRIVER) ? 0 : 1;
    if (cmd.buffer && cmd.chars) {
        wcsncpy(cmd.buffer, context->adapter.vendorName, cmd.chars - 1);
        // wcsncpy writes no terminator when the name fills the space, so one is set here. A buffer
        // of 8 holds at most 7 characters of the name.
        cmd.buffer[cmd.chars - 1] = 0;
    }
    return DDI_RESULT_OK;
}

uint32_t DxCmdReset (uint32_t, DxContext * context, const void *, uint32_t) {
    DxSceneEnd(context);
    // A device already marked lost is not reset here, nor is one whose adapter is flagged to keep
    // it. The command answers OK in each case.
    if (!context->devLost && !(context->adapter.compatFlags & COMPAT_RESET_KEEPS_DEVICE))
        DxDeviceReset(context);
    return DDI_RESULT_OK;
}

uint32_t DxCmdApply (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdApply cmd = DxRecordRead<DdiCmdApply>(record, bytes);
    IDirect3D9 * d3d = DxBindGet();
    ASSERT(d3d);
    // With no window there is nothing to apply, and the command succeeds; DxDeviceUpdate would
    // return false and turn this into a failure.
    if (!context->devWindow)
        return DDI_RESULT_OK;
    return DxDeviceUpdate(context, cmd.pending) ? DDI_RESULT_OK : DDI_RESULT_APPLY_FAILED;
}
