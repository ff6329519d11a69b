// Frame commands: the scene bracket, clear, clip planes, fog and haze, viewport, render
// targets, the copy of the back buffer into a texture, the present with its counters
// and frame-rate cap, and the capture of the screen into the caller's memory.
#include <windows.h>
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgfmt.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/log.h"

namespace {

// The last value frameNumber takes before DxCmdPresent starts it again at 1. The count therefore
// does not come back to 0 by wrapping.
const uint32_t LAST_FRAME_NUMBER = 0xFFFFFFFF;

// The wall clock as one 64-bit figure in FILETIME units of 100 nanoseconds, so 10000 of them make
// a millisecond. DxCmdPresent relies on that when it measures the frame period.
uint64_t SystemTime () {
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    return ((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

// Counters take 32 bits: larger figures count as the largest.
uint32_t CounterBytes (uint64_t bytes) {
    return bytes > 0xFFFFFFFF ? 0xFFFFFFFF : (uint32_t)bytes;
}

// The back buffer and its depth surface, held until the present.
void BackBufferHold (DxContext * context) {
    // GetBackBuffer adds a reference, so the pointer is fetched once and kept; a second call in
    // the same frame finds it set and takes no further reference.
    if (!context->backBuffer)
        DX_CHECK(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &context->backBuffer));
    // The device answers with the depth surface bound at this moment. The first hold of a frame
    // must therefore come before DxCmdRenderTarget binds another one, or a texture's depth surface
    // would be kept as the back buffer's.
    if (!context->backBufferDepth)
        DX_CHECK(context->device->GetDepthStencilSurface(&context->backBufferDepth));
}

// Maps the display format to the engine's format for the capture callback. Formats with an unused
// X channel share the value of their alpha twins, since the bit layout is the same; the X bits
// carry no meaningful alpha.
uint32_t PixelFormatOfDisplay (const D3DDISPLAYMODE & mode) {
    switch (mode.Format) {
        case D3DFMT_R8G8B8:   return GR_FORMAT_RGB888;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return GR_FORMAT_ARGB8888;
        case D3DFMT_R5G6B5:   return GR_FORMAT_RGB565;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: return GR_FORMAT_ARGB1555;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: return GR_FORMAT_ARGB4444;
        default: ASSERT_SWITCH(mode.Format);
    }
}

// Draws the performance overlay over the current target, if there is one and the device is not
// lost. The overlay draws with the driver's basic shader state, so the remembered vertex format is
// dropped afterwards rather than being taken as still set by the next draw.
void OverlayDraw (DxContext * context) {
    if (!context->overlay || context->devLost)
        return;
    DxShaderSetBasicState(context);
    DxPerfOverlayDraw(context->overlay, context->device);
    DxDrawStateForgetFormat(context);
}

// A depth surface for a render target of width x height: the back buffer's when it can
// serve, else one of the driver's own that only ever grows. Out of video memory: none.
uint32_t TargetDepthChoose (DxContext * context, uint32_t width, uint32_t height, IDirect3DSurface9 ** depth) {
    const D3DSURFACE_DESC & back = context->backBufferDesc;
    // Direct3D 9 wants a depth surface at least as large as the colour target and with the same
    // multisampling. A multisampled back buffer's depth is therefore of no use to a plain texture
    // target, whatever its size.
    if (width <= back.Width && height <= back.Height && back.MultiSampleType == D3DMULTISAMPLE_NONE) {
        *depth = context->backBufferDepth;
        return DDI_RESULT_OK;
    }
    if (context->targetDepth && context->targetDepthWidth >= width && context->targetDepthHeight >= height) {
        *depth = context->targetDepth;
        return DDI_RESULT_OK;
    }
    // Each side grows on its own. With a 1024 x 512 surface held and 512 x 1024 asked for, the new
    // one is 1024 x 1024 and serves both sizes, so alternating targets do not recreate it each
    // time.
    const uint32_t newWidth  = width > context->targetDepthWidth ? width : context->targetDepthWidth;
    const uint32_t newHeight = height > context->targetDepthHeight ? height : context->targetDepthHeight;
    // The old surface goes first so that its video memory is free for the larger one. The sizes
    // drop to zero with it and are set again only once the creation has succeeded, so they do not
    // describe a surface that is gone.
    DxSurfaceRelease(&context->targetDepth);
    context->targetDepthWidth = context->targetDepthHeight = 0;
    context->device->EvictManagedResources();
    const HRESULT result = context->device->CreateDepthStencilSurface(newWidth, newHeight, context->depthFormat,
        D3DMULTISAMPLE_NONE, 0, TRUE, &context->targetDepth, nullptr);
    if (result == D3DERR_OUTOFVIDEOMEMORY) {
        *depth = nullptr;
        return DDI_RESULT_OUT_OF_VIDMEM;
    }
    DX_CHECK(result);
    context->targetDepthWidth  = newWidth;
    context->targetDepthHeight = newHeight;
    *depth = context->targetDepth;
    return DDI_RESULT_OK;
}

// A render target without multisampling with the back buffer's pixels; null (logged)
// when none can be made or filled.
IDirect3DSurface9 * ResolveSurfaceCreate (DxContext * context, IDirect3DSurface9 * backBuffer, uint32_t width,
                                          uint32_t height, D3DFORMAT format) {
    IDirect3DSurface9 * resolve = nullptr;
    HRESULT result = context->device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, FALSE,
        &resolve, nullptr);
    if (FAILED(result)) {
        // Managed resources have copies in system memory, so evicting them from video memory loses
        // nothing and may make room for a second try.
        context->device->EvictManagedResources();
        result = context->device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, FALSE, &resolve,
            nullptr);
    }
    if (FAILED(result)) {
        LogMsg(2, "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
            width, height, (unsigned)format, (unsigned)result);
        return nullptr;
    }
    // Both surfaces have the same size, so nothing is scaled: the copy serves to merge the samples
    // of each pixel into one.
    result = context->device->StretchRect(backBuffer, nullptr, resolve, nullptr, D3DTEXF_POINT);
    if (FAILED(result)) {
        LogMsg(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", width, height, (unsigned)format,
            (unsigned)result);
        resolve->Release();
        return nullptr;
    }
    return resolve;
}

// The back buffer into the capture surface: DDI_RESULT_*; no surface for a 0 x 0 one.
uint32_t BackBufferCapture (DxContext * context, uint32_t * pixelFormat, Coord2u * dims, IDirect3DSurface9 ** surface) {
    *surface = nullptr;
    const uint32_t width  = context->backBufferDesc.Width;
    const uint32_t height = context->backBufferDesc.Height;
    // Returns success with a null surface; DxCmdCapture takes the null as its sign to stop without
    // calling the callback.
    if (!width || !height)
        return DDI_RESULT_OK;
    *pixelFormat = PixelFormatOfDisplay(context->deviceMode);
    const D3DFORMAT format = context->deviceMode.Format;
    // The system-memory surface is kept between captures and made anew only when size or format
    // differ, because GetRenderTargetData demands that both match the source exactly.
    if (!context->captureSurface || context->captureWidth != width || context->captureHeight != height
        || context->captureFormat != format) {
        DxSurfaceRelease(&context->captureSurface);
        const HRESULT result = context->device->CreateOffscreenPlainSurface(width, height, format,
            D3DPOOL_SYSTEMMEM, &context->captureSurface, nullptr);
        if (result == D3DERR_INVALIDCALL)
            LogMsg(2, "(%u, %u, %u)\n", width, height, (unsigned)format);
        DX_CHECK(result);
        context->captureWidth  = width;
        context->captureHeight = height;
        context->captureFormat = format;
    }
    IDirect3DSurface9 * backBuffer;
    DX_CHECK(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    IDirect3DSurface9 * resolve = nullptr;
    // GetRenderTargetData refuses a multisampled source, so such a back buffer is first copied
    // into a plain render target. That target lives just for this call and is released after the
    // read.
    if (context->backBufferDesc.MultiSampleType != D3DMULTISAMPLE_NONE)
        resolve = ResolveSurfaceCreate(context, backBuffer, width, height, format);
    const HRESULT result = context->device->GetRenderTargetData(resolve ? resolve : backBuffer, context->captureSurface);
    if (resolve)
        resolve->Release();
    backBuffer->Release();
    dims->x = width;
    dims->y = height;
    // The context keeps its own reference for the next capture and the caller gets a second one.
    // DxCmdCapture can thus release its surface in the same way whether it came from here or from
    // a texture.
    context->captureSurface->AddRef();
    *surface = context->captureSurface;
    if (result == D3DERR_DEVICELOST)
        return DDI_RESULT_DEVICE_LOST;
    if (result == D3DERR_NOTAVAILABLE)
        return DDI_RESULT_NOT_SUPPORTED;
    return FAILED(result) ? DDI_RESULT_UNKNOWN_COMMAND : DDI_RESULT_OK;
}

} // namespace

//===========================================================================
// Scene, viewport, clip planes, fog and haze
//===========================================================================
uint32_t DxSceneBegin (DxContext * context) {
    // Callers need not know whether a scene is open: a second call in the same scene changes
    // nothing.
    if (context->inScene)
        return DDI_RESULT_OK;
    // A lost device gets one attempt at restoration here. If that fails, Execute returns the lost
    // result without running the clear, and DxDdiEntry turns it into DDI_RESULT_OK and goes on
    // with the next record.
    if (context->devLost && !DxDeviceUpdate(context, DX_CHANGE_RESTORE))
        return DDI_RESULT_DEVICE_LOST;
    if (FAILED(context->device->BeginScene()))
        return DDI_RESULT_DEVICE_LOST;
    context->inScene = true;
    return DDI_RESULT_OK;
}

// Does nothing when no scene is open, so present, capture and the back buffer copy call it without
// a test. The next command marked OPENS_SCENE opens a new scene through DxSceneBegin.
void DxSceneEnd (DxContext * context) {
    if (!context->inScene)
        return;
    context->device->EndScene();
    context->inScene = false;
}

// Turns a viewport of fractions, held as left, bottom, right, top with y upwards, into pixels with
// y downwards. On 1000 x 600, { 0, 0.5, 1, 1 } gives y = 0 and bottom = 300: the upper half. Right
// and top must not be less than left and bottom, as the unsigned differences would wrap.
D3DVIEWPORT9 DxViewportCompute (const float viewport[4], uint32_t width, uint32_t height) {
    const unsigned x      = MathRoundToUnsigned(viewport[0] * (float)width);
    const unsigned y      = MathRoundToUnsigned((1.0f - viewport[3]) * (float)height);
    const unsigned right  = MathRoundToUnsigned(viewport[2] * (float)width);
    const unsigned bottom = MathRoundToUnsigned((1.0f - viewport[1]) * (float)height);
    // Sizes come from the rounded edges and are not rounded themselves, so neighbours that share
    // an edge leave no gap. Split at one third of 100 pixels, the edge lands on 33 and the widths
    // are 33 and 67.
    D3DVIEWPORT9 result = { x, y, right - x, bottom - y, 0.0f, 1.0f };
    return result;
}

// Fits the stored fractions to the current target, so it has to run again when the target changes.
// The size is the render target texture's, or the back buffer's when no texture is the target or
// its size cannot be had.
uint32_t DxViewportApply (DxContext * context) {
    uint32_t width, height;
    if (context->devRenderTarget == DDI_INVALID_ID || !DxTexGetSize(context, context->devRenderTarget, &width, &height)) {
        width  = context->backBufferDesc.Width;
        height = context->backBufferDesc.Height;
    }
    // A size with the top bit set is taken as a corrupt one. All the figures are logged before the
    // asserts so that they are on record when one fires.
    if ((int)width < 0 || (int)height < 0) {
        LogMsg(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget, width, height,
            context->backBufferDesc.Width, context->backBufferDesc.Height);
        ASSERT((int)width >= 0);
        ASSERT((int)height >= 0);
    }
    const D3DVIEWPORT9 viewport = DxViewportCompute(context->viewport, width, height);
    return FAILED(context->device->SetViewport(&viewport)) ? DDI_RESULT_NOT_SUPPORTED : DDI_RESULT_OK;
}

// Sends the stored planes to the device, each multiplied as a row vector by the matrix when one is
// given. Without a matrix the planes go out as stored, and frustumId is cleared because they no
// longer belong to a frustum's transform.
uint32_t DxClipPlanesApply (DxContext * context, const DdiMatrix4 * matrix) {
    const unsigned count = context->clipPlaneArray.Count();
    // Recorded ahead of the compatibility test, so the context knows the count even on adapters
    // where no plane reaches the device.
    context->clipPlanes = count;
    if (context->adapter.compatFlags & COMPAT_NO_USER_CLIP_PLANES)
        return DDI_RESULT_OK;
    if (!matrix)
        context->frustumId = DDI_INVALID_ID;
    bool failed = false;
    for (unsigned i = 0; i < count; ++i) {
        const MathPlane & plane = context->clipPlaneArray[i];
        float p[4] = { plane.nx, plane.ny, plane.nz, plane.d };
        // The products read from a copy, since p is overwritten component by component while all
        // four old values are still needed.
        if (matrix) {
            const float in[4] = { p[0], p[1], p[2], p[3] };
            for (unsigned j = 0; j < 4; ++j)
                p[j] = in[0] * matrix->m[0][j] + in[1] * matrix->m[1][j] + in[2] * matrix->m[2][j] + in[3] * matrix->m[3][j];
        }
        failed |= FAILED(context->device->SetClipPlane(i, p));
    }
    // One bit for each plane from bit 0 up: 3 planes give 0x7, none gives 0 and turns clipping
    // off. Shifting a 32-bit value by 32 is undefined in C++, so 32 and more take the full mask
    // directly.
    const DWORD enable = count >= 32 ? 0xFFFFFFFF : (1u << count) - 1;
    failed |= FAILED(context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, enable));
    return failed ? DDI_RESULT_NOT_SUPPORTED : DDI_RESULT_OK;
}

// Records which frustum the planes are transformed for, then applies them. A valid id needs a
// matrix: without one DxClipPlanesApply would clear the id just stored.
void DxClipPlanesSetFrustum (DxContext * context, const DdiMatrix4 * matrix, uint32_t frustumId) {
    ASSERT(frustumId == DDI_INVALID_ID || matrix);
    context->frustumId = frustumId;
    DxClipPlanesApply(context, matrix);
}

void DxFogSet (DxContext * context, uint32_t color, float start, float end) {
    context->fogOn = end != 0.0f && start <= end;
    // With fog off, the vector and colour keep their former values, so fogOn has to be tested
    // before they are used.
    if (!context->fogOn)
        return;
    const float range = end - start;
    context->fogVector[0] = start;
    context->fogVector[1] = end;
    context->fogVector[2] = 1.0f / range;
    context->fogVector[3] = end / range;
    // The colour is unpacked from 0xAARRGGBB into red, green, blue fractions: 0x00FF8000 gives
    // 1.0, about 0.502 and 0. Its alpha byte is not used here; the fourth component is fixed at 1.
    context->fogColor[0] = (float)((color >> 16) & 0xFF) / 255.0f;
    context->fogColor[1] = (float)((color >> 8) & 0xFF) / 255.0f;
    context->fogColor[2] = (float)(color & 0xFF) / 255.0f;
    context->fogColor[3] = 1.0f;
    context->fogColorArgb = color;
}

void DxHazeSet (DxContext * context, float start, float end) {
    if (context->adapter.compatFlags & COMPAT_NO_HAZE)
        return;
    // Strictly greater, so the range divided by below is above zero.
    context->hazeOn = end > start;
    if (!context->hazeOn)
        return;
    const float range = end - start;
    // Ready-made factors that spare a division later. Start 100 and end 300 give 100, 0.0025,
    // 0.005 and 1.5; the last two make a line, 1.5 - 0.005 * d, that falls from 1 at the start to
    // 0 at the end.
    context->hazeVector[0] = start;
    context->hazeVector[1] = 1.0f / (2.0f * range);
    context->hazeVector[2] = 1.0f / range;
    context->hazeVector[3] = end / range;
}

// Bits per pixel, used for memory figures. Block-compressed formats count as their average: DXT1
// packs 4 x 4 pixels into 8 bytes, hence 4 bits. A format not listed yields 0, and a surface of it
// then adds nothing to the totals.
uint32_t DxFormatBits (D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8:
            return 24;
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_G16R16: case D3DFMT_V16U16:
        case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D32:
            return 32;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4: case D3DFMT_A8P8: case D3DFMT_V8U8: case D3DFMT_D16:
            return 16;
        case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
            return 8;
        case D3DFMT_DXT1:
            return 4;
        default:
            return 0;
    }
}

uint64_t DxSurfaceBytes (IDirect3DSurface9 * surface) {
    if (!surface)
        return 0;
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc)))
        return 0;
    // Widened before the first product so that large surfaces do not overflow, and divided last
    // because 4 bits divided by 8 first would be 0. A 256 x 256 DXT1 surface gives 32768 bytes.
    return (uint64_t)desc.Width * desc.Height * DxFormatBits(desc.Format) / 8;
}

//===========================================================================
// Commands
//===========================================================================
uint32_t DxCmdClear (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdClear cmd = DxRecordRead<DdiCmdClear>(record, bytes);
    DWORD flags = 0;
    // Some adapters need colour cleared with every back buffer clear, even when the command asks
    // for depth or stencil alone. Texture targets are exempt, as their contents would be lost
    // unasked.
    if ((cmd.flags & GR_CLEAR_COLOR)
        || (context->devRenderTarget == DDI_INVALID_ID && (context->adapter.compatFlags & COMPAT_CLEAR_ALWAYS_COLOR)))
        flags |= D3DCLEAR_TARGET;
    if (cmd.flags & GR_CLEAR_DEPTH) {
        ASSERT(!context->depthDisabled);
        flags |= D3DCLEAR_ZBUFFER;
    }
    // A stencil request is dropped quietly when the depth format has no stencil bits, since
    // Direct3D fails a clear of a stencil that does not exist.
    if ((cmd.flags & GR_CLEAR_STENCIL) && context->depthHasStencil) {
        ASSERT(!context->depthDisabled);
        flags |= D3DCLEAR_STENCIL;
    }
    if (flags) {
        DxStat(GR_STAT_CLEARS, 1);
        DX_CHECK(context->device->Clear(0, nullptr, flags, cmd.color, 1.0f, 0));
    }
    return DDI_RESULT_OK;
}

uint32_t DxCmdClipPlanes (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdClipPlanes cmd = DxRecordRead<DdiCmdClipPlanes>(record, bytes);
    // The planes follow the header in the record. The room left is divided by the plane size,
    // instead of the count being multiplied, so that a huge count cannot wrap around and pass.
    ASSERT(cmd.count <= (bytes - sizeof(cmd)) / sizeof(MathPlane));
    context->clipPlaneArray.SetCount(cmd.count);
    if (cmd.count)
        memcpy(context->clipPlaneArray.Ptr(), (const uint8_t *)record + sizeof(cmd), cmd.count * sizeof(MathPlane));
    // The planes are stored in either case; when they are not applied here, a later
    // DxClipPlanesApply picks them up from the context.
    if (cmd.appliesNow && !context->devLost)
        DxClipPlanesApply(context, nullptr);
    return DDI_RESULT_OK;
}

// Changes context state alone, as does DxCmdHaze, which is why the command table lets both run
// without a Direct3D device.
uint32_t DxCmdFog (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdFog cmd = DxRecordRead<DdiCmdFog>(record, bytes);
    DxFogSet(context, cmd.color, cmd.start, cmd.end);
    return DDI_RESULT_OK;
}

uint32_t DxCmdHaze (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdHaze cmd = DxRecordRead<DdiCmdHaze>(record, bytes);
    DxHazeSet(context, cmd.start, cmd.end);
    return DDI_RESULT_OK;
}

uint32_t DxCmdViewport (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdViewport cmd = DxRecordRead<DdiCmdViewport>(record, bytes);
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    // The table asks just for a context, so a viewport can be stored before a device exists. Only
    // applying it at once needs the device.
    if (!cmd.appliesNow)
        return DDI_RESULT_OK;
    ASSERT(context->device);
    if (!context->devLost)
        DxViewportApply(context);
    return DDI_RESULT_OK;
}

uint32_t DxCmdRenderTarget (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdRenderTarget cmd = DxRecordRead<DdiCmdRenderTarget>(record, bytes);
    // Must precede any change of target: the depth surface held is whichever one is bound at the
    // time.
    BackBufferHold(context);
    // Set before DxViewportApply below, which reads it to choose between the back buffer's size
    // and a texture's.
    context->devRenderTarget = cmd.textureId;
    if (cmd.textureId == DDI_INVALID_ID) {
        context->depthDisabled = false;
        DxStat(GR_STAT_TARGET_CHANGES, 1);
        DX_CHECK(context->device->SetRenderTarget(0, context->backBuffer));
        DX_CHECK(context->device->SetDepthStencilSurface(context->backBufferDepth));
        DxViewportApply(context);
        return DDI_RESULT_OK;
    }

    uint32_t format, width, height;
    IDirect3DSurface9 * surface;
    const uint32_t found = DxTexGetSurface(context, cmd.textureId, false, true, &format, &width, &height, &surface);
    if (!surface)
        return found;
    context->depthDisabled = !cmd.useDepth;
    IDirect3DSurface9 * depth = nullptr;
    uint32_t result = DDI_RESULT_OK;
    // Some adapters want a depth surface bound even when the caller has no use for it.
    // depthDisabled stays true then, so DxCmdClear still asserts against a depth clear.
    if (cmd.useDepth || (context->adapter.compatFlags & COMPAT_RENDER_TARGET_DEPTH))
        result = TargetDepthChoose(context, width, height, &depth);
    DxStat(GR_STAT_TARGET_CHANGES, 1);
    const HRESULT set = context->device->SetRenderTarget(0, surface);
    // Treated as a target that needs a rebuild, not as a fatal error. The flag makes CmdDrawBatch
    // skip batches while a scene is open, and the next present passes the request to the window;
    // DxDdiEntry reports this result as DDI_RESULT_OK.
    if (set == D3DERR_DRIVERINTERNALERROR) {
        surface->Release();
        context->rebuildRequested = true;
        return DDI_RESULT_TARGET_LOST;
    }
    DX_CHECK(set);
    DX_CHECK(context->device->SetDepthStencilSurface(depth));
    // The device holds its own reference to a bound target, so the one from DxTexGetSurface can
    // go. After an out-of-memory answer the target is still bound, with no depth surface, and the
    // caller receives that result.
    surface->Release();
    return result;
}

uint32_t DxCmdCopyBackBuffer (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdCopyBackBuffer cmd = DxRecordRead<DdiCmdCopyBackBuffer>(record, bytes);
    DxSceneEnd(context);
    ASSERT(context->devRenderTarget == DDI_INVALID_ID);
    IDirect3DSurface9 * backBuffer;
    DX_CHECK(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    uint32_t format, width, height;
    IDirect3DSurface9 * surface;
    DxTexGetSurface(context, cmd.textureId, false, true, &format, &width, &height, &surface);
    uint32_t result = DDI_RESULT_NOT_SUPPORTED;
    // The copy is made one to one without a filter, so a texture of another size is refused with
    // DDI_RESULT_NOT_SUPPORTED instead of being scaled.
    if (surface && width == context->backBufferDesc.Width && height == context->backBufferDesc.Height) {
        const HRESULT copied = context->device->StretchRect(backBuffer, nullptr, surface, nullptr, D3DTEXF_NONE);
        if (copied == D3DERR_DEVICELOST) {
            result = DDI_RESULT_DEVICE_LOST;
        }
        else {
            if (FAILED(copied)) {
                D3DSURFACE_DESC desc;
                surface->GetDesc(&desc);
                LogMsg(2, "Failed to copy %u to %u.\n", (unsigned)context->deviceMode.Format, (unsigned)desc.Format);
                DxCheckResult(copied, __FILE__, __LINE__);
            }
            result = DDI_RESULT_OK;
        }
    }
    if (surface)
        surface->Release();
    backBuffer->Release();
    return result;
}

uint32_t DxCmdPresent (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdPresent cmd = DxRecordRead<DdiCmdPresent>(record, bytes);
    if (!context->devWindow)
        return DDI_RESULT_OK;
    DxSceneEnd(context);

    // In 64 bits: a frame's textures can pass what 32 bits count.
    const uint64_t pixelBytes = DxFormatBits(context->deviceMode.Format) >= 24 ? 4 : 2;
    // The display's own image plus the surfaces held. This has to be summed before the releases
    // below; a null surface counts as 0. At 1024 x 768 and 32 bits the first term is 3145728
    // bytes.
    const uint64_t frameBytes = (uint64_t)context->deviceMode.Width * context->deviceMode.Height * pixelBytes
        + DxSurfaceBytes(context->backBuffer) + DxSurfaceBytes(context->backBufferDepth)
        + DxSurfaceBytes(context->targetDepth);
    const DdiCallbacks & callbacks = DxCallbacks();
    callbacks.DdiPerfAddCounter(GR_COUNTER_VIDMEM_RESOURCES, CounterBytes(context->frameResourceBytes));
    callbacks.DdiPerfAddCounter(GR_COUNTER_VIDMEM_TOTAL, CounterBytes(frameBytes + context->frameResourceBytes));
    // Direct3D 9 refuses to reset a device while references to its back buffer are outstanding, so
    // they are not carried over into the next frame. BackBufferHold fetches them again when
    // needed.
    DxSurfaceRelease(&context->backBuffer);
    DxSurfaceRelease(&context->backBufferDepth);
    OverlayDraw(context);

    // A reset leaves the back buffer's contents undefined, so there is no picture to show. The
    // bookkeeping at the end of the frame runs all the same.
    if (!cmd.resetSincePresent) {
        // DxStep returns the step that was running, which is put back after the present and the
        // wait.
        const uint32_t step = DxStep(GR_STAT_US_PRESENT);
        if (context->device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
            context->devLost = true;
        // The frame cap's wait is no work of the frame's: a step of its own.
        DxStep(GR_STAT_US_WAIT);
        if (context->minFramePeriod) {
            const uint64_t now = SystemTime();
            // From 100-nanosecond units to milliseconds, rounded down: with a period of 16 and
            // 10.9 ms gone, elapsed is 10 and the wait is 6. If the clock was set back, the
            // unsigned difference wraps to a huge value and no wait follows.
            const uint64_t elapsed = (now - context->lastPresentTime) / 10000;
            if (elapsed < context->minFramePeriod)
                Sleep(context->minFramePeriod - (DWORD)elapsed);
            // Measured from the end of the wait: the next frame's own time counts
            // against the period, so presents are at least the period apart.
            context->lastPresentTime = SystemTime();
        }
        DxStep(step);
    }

    // These calls close the frame while frameNumber and frameResourceBytes still describe it; both
    // move on to the next frame just after.
    DxBufferFrameEnd(context);
    DxTexBalanceMemory(context, frameBytes);
    context->frameNumber = context->frameNumber == LAST_FRAME_NUMBER ? 1 : context->frameNumber + 1;
    context->frameResourceBytes = 0;
    OsInputEndFrame(context->devWindow);
    // The flag is cleared as the message is queued, so one request leads to one message and not to
    // one for each later frame.
    if (context->rebuildRequested) {
        context->rebuildRequested = false;
        OsInputQueueMessage(context->devWindow, OS_MSG_APP_0, 0, 0);
        callbacks.DdiTrace("");
    }
    return DDI_RESULT_OK;
}

uint32_t DxCmdCapture (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdCapture cmd = DxRecordRead<DdiCmdCapture>(record, bytes);
    DxSceneEnd(context);
    OverlayDraw(context);

    uint32_t pixelFormat = GR_FORMAT_ARGB8888;
    Coord2u dims = { 0, 0 };
    IDirect3DSurface9 * surface = nullptr;
    uint32_t result;
    if (context->devRenderTarget == DDI_INVALID_ID) {
        result = BackBufferCapture(context, &pixelFormat, &dims, &surface);
        if (!surface)
            return result;
    }
    else {
        result = DxTexGetSurface(context, context->devRenderTarget, true, false, &pixelFormat, &dims.x, &dims.y, &surface);
        if (!surface)
            return result;
        // An empty texture has no pixels to hand over: the reference is returned and the callback
        // is not called, as with an empty back buffer.
        if (!dims.x || !dims.y) {
            surface->Release();
            return DDI_RESULT_OK;
        }
    }

    const uint32_t words[2] = { cmd.width, cmd.height };
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        // The pixels are valid only until UnlockRect, so the callback must copy what it wants
        // before it returns. It also gets the pitch, because rows may be padded beyond width times
        // pixel size.
        cmd.callback(cmd.bits, cmd.format, words, locked.pBits, pixelFormat, &dims, (uint32_t)locked.Pitch);
        surface->UnlockRect();
    }
    else {
        // A failed lock still reaches the callback, with null pixels and a pitch of 0, so the
        // callback has to test the pointer before reading.
        cmd.callback(cmd.bits, cmd.format, words, nullptr, pixelFormat, &dims, 0);
    }
    surface->Release();
    return result;
}
