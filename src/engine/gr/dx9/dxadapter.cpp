// Adapter enumeration: one record per usable adapter, built when Direct3D is loaded,
// with the capability flags the driver decides by, the compatibility rules' results
// and the video memory; the adapter queries of the core (commands 26 and 27).
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ddraw.h>
#include <dxdiag.h>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include "engine/gr/dx9/dxguard.h"
#include "engine/gr/dx9/dxlocal.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

namespace {

const uint32_t NVIDIA_VENDOR_ID   = 0x10DE;
const uint32_t MB                 = 1u << 20;
const uint32_t ASSUMED_16_MB      = 16 * MB;
const uint32_t ASSUMED_64_MB      = 64 * MB;
// Both memory sources are capped at this figure. The product is held in 32 bits, so the megabyte
// limit has to stay below 4096 or it would wrap to a small number.
const uint32_t MAX_BYTES          = DX_VIDEO_MEMORY_MAX_MB * MB;
const DWORD    DDRAW_3D_LOCAL_CAPS = DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;

// Quality of non-maskable multisampling by antialiasing level 0..4.
const uint32_t s_qualityNvidia[DX_ANTIALIAS_LEVELS] = { 0, 0, 1, 2, 2 };
// Levels 1 and 2 share quality 0 here, and levels 3 and 4 share quality 1, so this table has
// nothing distinct to offer for level 2.
const uint32_t s_qualityOther[DX_ANTIALIAS_LEVELS]  = { 0, 0, 0, 1, 1 };

// Sample counts of antialiasing levels 1..4 (DX_CAPS_ANTIALIAS_1 << level - 1).
const D3DMULTISAMPLE_TYPE s_levelSamples[] = {
    D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES, D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES,
};
static_assert(ARRSIZE(s_levelSamples) == ARRSIZE(DxMultisample().samples), "a sample count per level");

// The diagnostic provider and DirectDraw, by their published identifiers.
const GUID s_clsidDxDiagProvider = { 0xA65B8071, 0x3BFE, 0x4213, { 0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7 } };
const GUID s_iidDxDiagProvider   = { 0x9C6B4CB0, 0x23F8, 0x49CC, { 0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2 } };
const GUID s_iidDirectDraw7      = { 0x15E65EC0, 0x3B9C, 0x11D2, { 0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B } };

typedef HRESULT (WINAPI * DirectDrawCreateFn) (GUID * driver, IDirectDraw ** ddraw, IUnknown * outer);

// The list: usable adapters in ordinal order. Plain storage, so that it needs no
// destructor of its own whatever order the exit runs in.
DxAdapter * s_adapters;
unsigned    s_adapterCount;
unsigned    s_adapterAlloc;

// Zero is a possible outcome when neither source answers, so a separate flag records that the
// measuring was done. Without it a failed measurement would be repeated for the next adapter.
uint32_t s_videoMemory;
bool     s_videoMemoryMeasured;

// Storage grows 0, 4, 8, 16: the fifth adapter triggers the move to 8. Records are moved as raw
// bytes by the reallocation, so DxAdapter has to remain plain data, and a pointer into the list
// does not survive an append.
void ListAppend (const DxAdapter & adapter) {
    if (s_adapterCount == s_adapterAlloc) {
        s_adapterAlloc = s_adapterAlloc ? s_adapterAlloc * 2 : 4;
        s_adapters = (DxAdapter *)MEMREALLOC(s_adapters, s_adapterAlloc * sizeof(DxAdapter), 0);
    }
    s_adapters[s_adapterCount++] = adapter;
}

//===========================================================================
// Video memory
//===========================================================================
struct DiagQuery {
    // The pointers are filled one by one and start null, so whatever was reached before a failure
    // or an exception can be released afterwards.
    IDxDiagProvider *  provider;
    IDxDiagContainer * root;
    IDxDiagContainer * displays;
    IDxDiagContainer * display;
    uint32_t           bytes;
};

// Guarded: the provider runs display-driver code.
void DiagRead (void * param) {
    DiagQuery * query = (DiagQuery *)param;
    if (FAILED(CoCreateInstance(s_clsidDxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, s_iidDxDiagProvider,
            (void **)&query->provider)) || !query->provider)
        return;
    // The structure size and header version must be filled in before Initialize, which uses them
    // to check the caller.
    DXDIAG_INIT_PARAMS params = {};
    params.dwSize                = sizeof(params);
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    params.bAllowWHQLChecks      = FALSE;
    // Each step needs the object from the one before, and the chain stops at the first failure
    // with bytes still 0. Only display "0" is read, so the figure does not depend on which adapter
    // is being enumerated.
    if (FAILED(query->provider->Initialize(&params))
        || FAILED(query->provider->GetRootContainer(&query->root)) || !query->root
        || FAILED(query->root->GetChildContainer(L"DxDiag_DisplayDevices", &query->displays)) || !query->displays
        || FAILED(query->displays->GetChildContainer(L"0", &query->display)) || !query->display)
        return;
    // Initialised before GetProp so that VariantClear is valid whether or not the property was
    // delivered; the clear also frees the string, which is why parsing comes first.
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(query->display->GetProp(L"szDisplayMemoryEnglish", &value)) && value.vt == VT_BSTR)
        query->bytes = DxVideoMemoryParse(value.bstrVal);
    VariantClear(&value);
}

void DiagRelease (void * param) {
    DiagQuery * query = (DiagQuery *)param;
    // Released in the reverse of the order they were obtained, children before the provider.
    IUnknown * objects[] = { query->display, query->displays, query->root, query->provider };
    for (IUnknown * object : objects) {
        if (object)
            object->Release();
    }
}

uint32_t VideoMemoryFromDiag () {
    // S_FALSE, meaning COM was already initialised on this thread, counts as success and needs its
    // own CoUninitialize. A failure, such as a different threading mode, must not be balanced by
    // one.
    const HRESULT init = CoInitialize(nullptr);
    DiagQuery query = {};
    if (!DxGuardRun(DiagRead, &query, nullptr)) {
        LogMsg(2, "Exception while retrieving local video memory from dxdiag.");
        // A partial result from a read that raised an exception is dropped, which makes
        // DxVideoMemoryGet go on to DirectDraw.
        query.bytes = 0;
    }
    DxGuardRun(DiagRelease, &query, nullptr);   // a provider that faulted may fault again
    if (SUCCEEDED(init))
        CoUninitialize();
    return query.bytes;
}

//===========================================================================
// Enumeration
//===========================================================================
void Enumerate (IDirect3D9 * d3d, UINT ordinal, D3DDEVTYPE type) {
    D3DCAPS9 caps;
    if (FAILED(d3d->GetDeviceCaps(ordinal, type, &caps)))
        return;
    const bool hardwareRaster = (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    // The two must agree: a HAL device has to report hardware rasterization, and a device of
    // another type has to lack it. Otherwise no record is made.
    if (hardwareRaster != (type == D3DDEVTYPE_HAL))
        return;

    DxAdapter adapter = {};
    adapter.adapter       = ordinal;
    adapter.deviceType    = type;
    adapter.clipPlanes    = caps.MaxUserClipPlanes;
    adapter.psVersion     = caps.PixelShaderVersion;
    adapter.textureStages = caps.MaxTextureBlendStages < caps.MaxSimultaneousTextures
        ? caps.MaxTextureBlendStages : caps.MaxSimultaneousTextures;
    adapter.vsVersion     = caps.VertexShaderVersion;
    // The rules run before the first read of compatFlags below, since the memory size, the
    // multisample probing and the capability flags all depend on them.
    DxCompatApply(&adapter);
    // The batch code tests this flag to fold a clip plane into the projection instead of handing
    // it to the device.
    if (!adapter.clipPlanes)
        adapter.compatFlags |= COMPAT_NO_USER_CLIP_PLANES;

    // An assumed size replaces measuring altogether, and 16 MB wins if both flags are set.
    if (adapter.compatFlags & COMPAT_VIDEO_MEMORY_16_MB)
        adapter.videoMemory = ASSUMED_16_MB;
    else if (adapter.compatFlags & COMPAT_VIDEO_MEMORY_64_MB)
        adapter.videoMemory = ASSUMED_64_MB;
    else
        adapter.videoMemory = DxVideoMemoryGet();

    // Stays all false when the rules forbid multisampling, so no level is offered.
    DxMultisample multisample = {};
    if (!(adapter.compatFlags & COMPAT_NO_MULTISAMPLE)) {
        // What Direct3D lacks (here or on the machine) is simply not offered.
        for (unsigned i = 0; i < ARRSIZE(s_levelSamples); ++i) {
            multisample.samples[i] = SUCCEEDED(d3d->CheckDeviceMultiSampleType(ordinal, type, D3DFMT_X8R8G8B8,
                FALSE, s_levelSamples[i], nullptr));
        }
        DWORD qualities = 0;
        multisample.nonMaskable = SUCCEEDED(d3d->CheckDeviceMultiSampleType(ordinal, type, D3DFMT_X8R8G8B8,
            FALSE, D3DMULTISAMPLE_NONMASKABLE, &qualities));
        multisample.nonMaskableQualities = qualities;
    }
    // Needs compatFlags and deviceType already in the record, and must come before the append,
    // which stores a copy.
    DxAdapterSetCaps(&adapter, caps, multisample);
    ListAppend(adapter);
}

// What both adapter queries start with: Direct3D (loaded when needed) and the record.
uint32_t QueryAdapter (uint32_t index, IDirect3D9 ** d3d, DxAdapter * adapter) {
    *d3d = DxBindGet();
    // On this path the record is left unwritten, so callers have to test the result before they
    // use it.
    if (!*d3d)
        return DDI_RESULT_NO_API;
    return DxAdapterGet(index, adapter) ? DDI_RESULT_OK : DDI_RESULT_NO_DEVICE;
}

// Formats with eight bits a channel count as 24 whether or not they carry a fourth byte; anything
// else is reported as 16.
uint32_t ColorBits (D3DFORMAT format) {
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 24 : 16;
}

} // namespace

//===========================================================================
// Module interface
//===========================================================================
void DxAdapterListBuild (IDirect3D9 * d3d) {
    ASSERT(d3d);
    // Only the count is reset, so a rebuild reuses the storage it already has.
    s_adapterCount = 0;
    const UINT count = d3d->GetAdapterCount();
    // Rejected adapters leave no gap. If ordinal 0 is refused and ordinal 1 accepted, ordinal 1
    // sits at index 0, which is why calls to Direct3D use the record's own adapter field and not
    // the list index.
    for (UINT ordinal = 0; ordinal < count; ++ordinal)
        Enumerate(d3d, ordinal, D3DDEVTYPE_HAL);
}

void DxAdapterListFree () {
    MemFree(s_adapters);
    s_adapters     = nullptr;
    s_adapterCount = 0;
    s_adapterAlloc = 0;
}

unsigned DxAdapterCount () {
    return s_adapterCount;
}

// Hands out a copy, since the list can move or be freed; on false the caller's record is
// untouched.
bool DxAdapterGet (uint32_t index, DxAdapter * adapter) {
    if (index >= s_adapterCount)
        return false;
    *adapter = s_adapters[index];
    return true;
}

void DxAdapterSetCaps (DxAdapter * device, const D3DCAPS9 & caps, const DxMultisample & multisample) {
    // Device capabilities come first, then the compatibility rules add or remove flags, and the
    // vertex shader fields are derived from what is left. Moving a rule below that derivation
    // would leave vsFlag and vsConstants disagreeing with the flags.
    const uint32_t compat = device->compatFlags;
    uint32_t flags = DX_CAPS_ALWAYS;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        flags |= DX_CAPS_CUBE_MIP_FILTER;
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && !(compat & COMPAT_NO_ANISOTROPY)) {
        // The levels add up: a maximum of 8 sets the flags for 4 and 8 but not 16.
        if (caps.MaxAnisotropy > 3)
            flags |= DX_CAPS_ANISOTROPY_4;
        if (caps.MaxAnisotropy > 7)
            flags |= DX_CAPS_ANISOTROPY_8;
        if (caps.MaxAnisotropy > 15)
            flags |= DX_CAPS_ANISOTROPY_16;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        flags |= DX_CAPS_TRILINEAR;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        flags |= DX_CAPS_FULL_SCREEN_GAMMA;
    if (device->deviceType == D3DDEVTYPE_HAL)
        flags |= DX_CAPS_HARDWARE_DEVICE;
    if (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION)
        flags |= DX_CAPS_HARDWARE_RASTER;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
        flags |= DX_CAPS_HARDWARE_TNL;
    // Conditional support is accepted too, so the flag does not promise mipmaps or wrapping on
    // such textures.
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_POW2) || (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL))
        flags |= DX_CAPS_NON_POW2_TEXTURES;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 1))
        flags |= DX_CAPS_PIXEL_SHADER_11;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 4))
        flags |= DX_CAPS_PIXEL_SHADER_14;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(2, 0))
        flags |= DX_CAPS_PIXEL_SHADER_20;
    if (caps.VertexShaderVersion >= D3DVS_VERSION(1, 1))
        flags |= DX_CAPS_VERTEX_SHADER_11;

    // Vertex programs run on the processor here, so version 1.1 is claimed whatever the hardware
    // reported, and transform and lighting is flagged with it.
    if (compat & COMPAT_SOFTWARE_VERTEX_SHADER_11) {
        ASSERT(device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING);
        device->vsVersion = D3DVS_VERSION(1, 1);
        flags |= DX_CAPS_VERTEX_SHADER_11 | DX_CAPS_HARDWARE_TNL;
    }
    // Vertex shaders are offered only alongside pixel shaders. The test uses the hardware's pixel
    // shader flag, because the rule that hides pixel shader 1.1 is applied after it and so does
    // not take vertex shaders away.
    if ((flags & DX_CAPS_VERTEX_SHADER_11) && !(flags & DX_CAPS_PIXEL_SHADER_11))
        flags &= ~DX_CAPS_VERTEX_SHADER_11;
    if (compat & COMPAT_NO_PIXEL_SHADER_11)
        flags &= ~DX_CAPS_PIXEL_SHADER_11;
    if (compat & COMPAT_NO_VERTEX_SHADERS)
        flags &= ~DX_CAPS_VERTEX_SHADER_11;

    if (flags & DX_CAPS_VERTEX_SHADER_11) {
        flags |= DX_CAPS_VERTEX_SHADERS_ON;
        device->vsFlag = DX_VS_FLAG;
        const uint32_t constants = caps.MaxVertexShaderConst;
        // Clamped at both ends, so a device reporting 0 constants, as one with software vertex
        // shaders may, still gets the minimum.
        device->vsConstants = constants < DX_VS_CONSTANTS_MIN ? DX_VS_CONSTANTS_MIN
            : constants > DX_VS_CONSTANTS_MAX ? DX_VS_CONSTANTS_MAX : constants;
    }
    else {
        device->vsFlag      = 0;
        device->vsConstants = 0;
    }

    device->nonMaskable  = 0;
    device->qualityTable = nullptr;
    if (!(compat & COMPAT_NO_MULTISAMPLE)) {
        for (unsigned i = 0; i < ARRSIZE(multisample.samples); ++i) {
            if (multisample.samples[i])
                flags |= DX_CAPS_ANTIALIAS_1 << i;
        }
        // Eight samples are left out of this test: a device with only that count and non-maskable
        // support still takes the branch below.
        const bool maskable = multisample.samples[0] || multisample.samples[1] || multisample.samples[2];
        if (!maskable && multisample.nonMaskable) {
            const uint32_t qualities = multisample.nonMaskableQualities;
            device->nonMaskable = 1;
            flags |= DX_CAPS_ANTIALIAS_1;
            // The NVIDIA table has a quality of its own for level 2, so levels 2 and 3 can both be
            // added; the other table can only add level 3.
            if (device->vendorId == NVIDIA_VENDOR_ID) {
                device->qualityTable = s_qualityNvidia;
                if (qualities >= 1)
                    flags |= DX_CAPS_ANTIALIAS_1 << 1;
                if (qualities >= 2)
                    flags |= DX_CAPS_ANTIALIAS_1 << 2;
            }
            else {
                device->qualityTable = s_qualityOther;
                if (qualities >= 1)
                    flags |= DX_CAPS_ANTIALIAS_1 << 2;
            }
        }
    }
    device->capFlags = flags;
}

// Reads the leading number of a text such as "256 MB" and gives bytes, here 268435456. Zero stands
// for no usable figure.
uint32_t DxVideoMemoryParse (const wchar_t text[]) {
    if (!text)
        return 0;
    while (iswspace(*text))
        ++text;
    // wcstoull accepts a sign and negates the value in unsigned arithmetic, so "-1" would
    // otherwise come out as the maximum size.
    if (*text == L'-' || *text == L'+')
        return 0;
    wchar_t * end = nullptr;
    errno = 0;
    // Base 0 follows the C prefixes: "0x100" gives 256 and "010" gives 8. Reading stops at the
    // first character that is not a digit.
    unsigned long long mb = wcstoull(text, &end, 0);
    if (end == text)
        return 0;
    if (errno == ERANGE || mb > DX_VIDEO_MEMORY_MAX_MB)
        mb = DX_VIDEO_MEMORY_MAX_MB;
    // The cast and the product cannot overflow once the value has been capped.
    return (uint32_t)mb * MB;
}

uint32_t DxVideoMemoryFromDirectDraw () {
    HMODULE library = LoadLibraryA("ddraw.dll");
    if (!library)
        return 0;
    uint32_t bytes = 0;
    DirectDrawCreateFn create = (DirectDrawCreateFn)(void (*)())GetProcAddress(library, "DirectDrawCreate");
    IDirectDraw * ddraw = nullptr;
    if (create && SUCCEEDED(create(nullptr, &ddraw, nullptr)) && ddraw) {
        IDirectDraw7 * ddraw7 = nullptr;
        if (SUCCEEDED(ddraw->QueryInterface(s_iidDirectDraw7, (void **)&ddraw7)) && ddraw7) {
            DDSCAPS2 caps = {};
            caps.dwCaps = DDRAW_3D_LOCAL_CAPS;
            DWORD total = 0;
            DWORD free  = 0;
            if (SUCCEEDED(ddraw7->GetAvailableVidMem(&caps, &total, &free)))
                bytes = total < MAX_BYTES ? total : MAX_BYTES;
            // The interfaces go before FreeLibrary, since their code lives in the library being
            // unloaded.
            ddraw7->Release();
        }
        ddraw->Release();
    }
    FreeLibrary(library);
    return bytes;
}

// DxDiag is asked first and DirectDraw only when that gave zero. The answer is kept for the
// process, so later adapters get the same figure.
uint32_t DxVideoMemoryGet () {
    if (!s_videoMemoryMeasured) {
        s_videoMemory = VideoMemoryFromDiag();
        if (!s_videoMemory)
            s_videoMemory = DxVideoMemoryFromDirectDraw();
        s_videoMemoryMeasured = true;
    }
    return s_videoMemory;
}

//===========================================================================
// Commands
//===========================================================================
uint32_t DxCmdAdapterInfo (uint32_t, DxContext *, const void * record, uint32_t bytes) {
    const DdiCmdAdapterInfo cmd = DxRecordRead<DdiCmdAdapterInfo>(record, bytes);
    IDirect3D9 * d3d;
    DxAdapter    adapter;
    const uint32_t result = QueryAdapter(cmd.adapter, &d3d, &adapter);
    if (result != DDI_RESULT_OK)
        return result;
    // Each output pointer is optional, and the identifier is fetched only when there is room for a
    // name.
    if (cmd.name && cmd.nameChars) {
        D3DADAPTER_IDENTIFIER9 identifier;
        DX_CHECK(d3d->GetAdapterIdentifier(adapter.adapter, 0, &identifier));
        identifier.Description[ARRSIZE(identifier.Description) - 1] = 0;
        OsAnsiToWide(cmd.name, identifier.Description, cmd.nameChars);
    }
    if (cmd.flags)
        *cmd.flags = adapter.capFlags;
    if (cmd.videoMemory)
        *cmd.videoMemory = adapter.videoMemory;
    return DDI_RESULT_OK;
}

uint32_t DxCmdEnumMode (uint32_t, DxContext *, const void * record, uint32_t bytes) {
    const DdiCmdEnumMode cmd = DxRecordRead<DdiCmdEnumMode>(record, bytes);
    IDirect3D9 * d3d;
    DxAdapter    adapter;
    const uint32_t result = QueryAdapter(cmd.adapter, &d3d, &adapter);
    if (result != DDI_RESULT_OK)
        return result;
    // Modes are counted and listed for X8R8G8B8 only. With five modes, indexes 0 to 4 are valid,
    // and 5 gives the result by which a caller stepping through them knows to stop.
    if (cmd.mode >= d3d->GetAdapterModeCount(adapter.adapter, D3DFMT_X8R8G8B8))
        return DDI_RESULT_NO_MODE;
    D3DDISPLAYMODE mode;
    DX_CHECK(d3d->EnumAdapterModes(adapter.adapter, D3DFMT_X8R8G8B8, cmd.mode, &mode));
    if (cmd.width)
        *cmd.width = mode.Width;
    if (cmd.height)
        *cmd.height = mode.Height;
    if (cmd.colorBits)
        *cmd.colorBits = ColorBits(mode.Format);
    if (cmd.refreshRate)
        *cmd.refreshRate = mode.RefreshRate;
    return DDI_RESULT_OK;
}
