// The Direct3D 9 driver's private interfaces (not for the graphics core): the device
// context, adapter records with their capability and compatibility flags, the
// Direct3D binding, the command table and the steps of driver modules not built yet.
//
// Threads: everything here runs on the one thread bound to the driver entry.
#pragma once
#include <d3d9.h>
#include <cstdint>
#include "engine/gr/ddi.h"
#include "base/rtl/err.h"

//===========================================================================
// Compatibility flags (word 1 of the adapter record): workarounds switched on by the
// adapter compatibility rules for the adapter's vendor, device, driver and system.
//===========================================================================
const uint32_t COMPAT_NO_USER_CLIP_PLANES                = 0x1;        // one plane through the projection
const uint32_t COMPAT_WINDOW_OWNS_CURSOR                 = 0x2;        // WM_SETCURSOR leaves the cursor
const uint32_t COMPAT_RENDER_TARGET_16_NEEDS_16          = 0x4;        // 16-bit targets with 16-bit back buffers only
const uint32_t COMPAT_NO_HAZE                            = 0x8;
const uint32_t COMPAT_NO_ANISOTROPY                      = 0x10;
const uint32_t COMPAT_RULE_MARK_20                       = 0x20;       // set by rules, read nowhere
const uint32_t COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40;
const uint32_t COMPAT_RULE_MARK_80                       = 0x80;       // set by rules, read nowhere
const uint32_t COMPAT_NO_LOCK_HINTS                      = 0x100;      // dynamic buffers: no discard or no-overwrite
const uint32_t COMPAT_NO_MULTISAMPLE                     = 0x200;
const uint32_t COMPAT_NO_BUMP_ENV_MAP                    = 0x400;
const uint32_t COMPAT_NO_PIXEL_SHADER_11                 = 0x800;
const uint32_t COMPAT_NO_RENDER_TARGETS                  = 0x1000;
const uint32_t COMPAT_RESET_KEEPS_DEVICE                 = 0x2000;
const uint32_t COMPAT_WINDOWED_DEPTH_16                  = 0x4000;
const uint32_t COMPAT_NO_32_BIT_TEXTURES                 = 0x8000;
const uint32_t COMPAT_NO_VERTEX_SHADERS                  = 0x10000;
const uint32_t COMPAT_SOFTWARE_SKINNING                  = 0x20000;
const uint32_t COMPAT_NO_WINDOWED_MODE                   = 0x40000;
const uint32_t COMPAT_CLEAR_ALWAYS_COLOR                 = 0x80000;
const uint32_t COMPAT_NO_DXT1_ALPHA                      = 0x200000;
const uint32_t COMPAT_OUTDATED_DRIVER                    = 0x400000;
const uint32_t COMPAT_RENDER_TARGET_DEPTH                = 0x800000;
const uint32_t COMPAT_RULE_MARK_1000000                  = 0x1000000;  // set by rules, read nowhere
const uint32_t COMPAT_SOFTWARE_VERTEX_SHADER_11          = 0x4000000;  // needs COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING
const uint32_t COMPAT_VIDEO_MEMORY_16_MB                 = 0x8000000;
const uint32_t COMPAT_VIDEO_MEMORY_64_MB                 = 0x10000000;

//===========================================================================
// Capability flags (word 3 of the adapter record), from the device capabilities;
// the core sees them as metric 19 and in the adapter query (command 26).
//===========================================================================
const uint32_t DX_CAPS_CUBE_MIP_FILTER      = 0x1;
const uint32_t DX_CAPS_ANISOTROPY_4         = 0x2;
const uint32_t DX_CAPS_ANISOTROPY_8         = 0x4;
const uint32_t DX_CAPS_ANISOTROPY_16        = 0x8;
const uint32_t DX_CAPS_TRILINEAR            = 0x10;
const uint32_t DX_CAPS_FULL_SCREEN_GAMMA    = 0x20;
const uint32_t DX_CAPS_HARDWARE_DEVICE      = 0x40;       // allows the hardware cursor
const uint32_t DX_CAPS_HARDWARE_RASTER      = 0x80;
const uint32_t DX_CAPS_HARDWARE_TNL         = 0x100;
const uint32_t DX_CAPS_ANTIALIAS_1          = 0x400;      // levels 1..4: next three bits
const uint32_t DX_CAPS_NON_POW2_TEXTURES    = 0x4000;
const uint32_t DX_CAPS_PIXEL_SHADER_11      = 0x8000;
const uint32_t DX_CAPS_PIXEL_SHADER_14      = 0x10000;
const uint32_t DX_CAPS_PIXEL_SHADER_20      = 0x20000;
const uint32_t DX_CAPS_VERTEX_SHADERS_ON    = 0x400000;   // withdrawn together with 0x800000
const uint32_t DX_CAPS_VERTEX_SHADER_11     = 0x800000;
const uint32_t DX_CAPS_ALWAYS               = 0x2000000;

//===========================================================================
// Adapters
//===========================================================================
const unsigned DX_VENDOR_NAME_CHARS  = 32;
const unsigned DX_ANTIALIAS_LEVELS   = 5;      // 0 none, 1..4
const uint32_t DX_VS_CONSTANTS_MIN   = 96;
const uint32_t DX_VS_CONSTANTS_MAX   = 256;
const uint32_t DX_VS_FLAG            = 128;    // word 8 with vertex shaders
// Video memory is a byte count in 32 bits: at most this many MiB.
const uint32_t DX_VIDEO_MEMORY_MAX_MB = 4095;

// One usable adapter as enumerated once per load of Direct3D; a device copies the
// record of its adapter. In the 32-bit product it is 33 words.
struct DxAdapter {
    uint32_t         adapter;                  // Direct3D ordinal
    uint32_t         compatFlags;              // COMPAT_*
    uint32_t         deviceType;               // D3DDEVTYPE_HAL: only such devices are listed
    uint32_t         capFlags;                 // DX_CAPS_*
    uint32_t         deviceId;                 // PCI ids of the adapter identifier
    uint32_t         vendorId;
    uint32_t         clipPlanes;               // user clip planes
    uint32_t         vsConstants;              // DX_VS_CONSTANTS_MIN..MAX, 0 without vertex shaders
    uint32_t         vsFlag;                   // DX_VS_FLAG with vertex shaders, else 0
    uint32_t         nonMaskable;              // multisampling only as non-maskable with quality levels
    const uint32_t * qualityTable;             // with nonMaskable: quality by antialiasing level
    uint32_t         levelA;                   // class values of the rules (metrics 20 and 21)
    uint32_t         levelB;
    uint32_t         psVersion;                // Direct3D version tokens
    uint32_t         textureStages;
    wchar_t          vendorName[DX_VENDOR_NAME_CHARS];
    uint32_t         vsVersion;
    uint32_t         videoMemory;              // bytes
};
static_assert(sizeof(void *) != 4 || sizeof(DxAdapter) == 33 * 4, "the adapter record is 33 words");

// What Direct3D answers about multisampling of X8R8G8B8 full-screen back buffers.
struct DxMultisample {
    bool     samples[4];                       // 2, 3, 4 and 8 samples
    bool     nonMaskable;
    uint32_t nonMaskableQualities;             // quality levels of non-maskable multisampling
};

// Builds the list of usable adapters (the Direct3D object must exist) and measures the
// video memory once per process; the binding calls it after loading.
void     DxAdapterListBuild (IDirect3D9 * d3d);
void     DxAdapterListFree ();
unsigned DxAdapterCount ();
// A copy of the record at a list index; false beyond the list.
bool     DxAdapterGet (uint32_t index, DxAdapter * adapter);
// Capability flags, shader limits and multisampling (steps after the compatibility
// rules, which must have filled the record's compatFlags and vendorId).
void     DxAdapterSetCaps (DxAdapter * adapter, const D3DCAPS9 & caps, const DxMultisample & multisample);
// Bytes from the diagnostic provider's display-memory text: its leading number (any
// base prefix) in MiB, at most DX_VIDEO_MEMORY_MAX_MB; 0 without a number.
uint32_t DxVideoMemoryParse (const wchar_t text[]);
// DirectDraw's total local video memory for 3-D surfaces, at most DX_VIDEO_MEMORY_MAX_MB
// MiB; 0 when DirectDraw fails.
uint32_t DxVideoMemoryFromDirectDraw ();
// The measured video memory: the diagnostic provider's figure, else DirectDraw's local
// video memory for 3-D surfaces, else 0. Measured once per process.
uint32_t DxVideoMemoryGet ();

//===========================================================================
// Compatibility rules
//===========================================================================
// What the rules decide by.
struct DxCompatInput {
    uint32_t vendorId;
    uint32_t deviceId;
    uint64_t driverVersion;                    // product, version, sub-version, build: 16 bits each
    uint32_t osWord;                           // low word of GetVersion: major | minor << 8
};

// Fills compatFlags, the ids, the class values and the vendor name of a record whose
// ordinal and device type are set, from the adapter identifier and the system version.
void DxCompatApply (DxAdapter * adapter);
// The same from plain values; a record whose type is not D3DDEVTYPE_HAL gets no flags.
void DxCompatDecide (DxAdapter * adapter, const DxCompatInput & input);

//===========================================================================
// Direct3D binding: d3d9.dll loaded by name and one Direct3D object for the process.
//===========================================================================
// True when the Direct3D object exists afterwards (loads it and builds the adapter list).
bool          DxBindLoad ();
// The Direct3D object, loaded when needed; null when that fails. Takes no reference.
IDirect3D9 *  DxBindGet ();
// Counts a device's reference in any case; true when Direct3D is available.
bool          DxBindAcquire ();
// Drops a reference; the last one frees the adapter list and unloads Direct3D.
void          DxBindRelease ();

// Reports a failed Direct3D call (result negative) that its caller does not handle:
// asserts "!FAILED(result), result = 0x..." with the caller's file and line.
[[noreturn]] void DxCheckResult (HRESULT result, const char file[], int line);
#define DX_CHECK(call) do {                                                            \
        const HRESULT dxCheckResult_ = (call);                                         \
        if (FAILED(dxCheckResult_))                                                    \
            DxCheckResult(dxCheckResult_, __FILE__, __LINE__);                         \
    } while (0)

//===========================================================================
// Devices
//===========================================================================
// A device's context: created by command 12, freed by command 5. Modules of the driver
// keep their per-device state here.
struct DxContext {
    uint32_t           ddiIndex;               // index in the context table
    DxAdapter          adapter;                // copy of the adapter's record
    IDirect3DDevice9 * device;                 // null until the first mode application
    bool               devLost;                // to be reset before use
    bool               drawInBatch;            // a draw batch is executing
    bool               rebuildRequested;       // internal driver error: rebuild at the next present
    bool               inScene;                // BeginScene issued, EndScene not yet
    uint32_t           devMode;                // GR_MODE_*
};

// The context of a device index, null when none.
DxContext *          DxContextGet (uint32_t ddiIndex);
// The core's call-backs, copied from the last create command.
const DdiCallbacks & DxCallbacks ();

// A command record of `bytes` bytes (the header's count) of a device; the context is
// null when the index has none. Returns the record's DDI_RESULT_*.
typedef uint32_t (* DxCommandProc) (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);

// A record's fields, checked against the record's own length.
template <class T>
inline T DxRecordRead (const void * record, uint32_t bytes) {
    ASSERT(bytes >= sizeof(T));
    T fields;
    DdiRecordRead(&fields, record);
    return fields;
}

// Adapter queries (sent directly, device index 0, no context).
uint32_t DxCmdAdapterInfo (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdEnumMode (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);

//===========================================================================
// Steps of driver modules not built yet (dxlater.cpp holds them until their modules
// take them over): what the entry and the device commands call.
//===========================================================================
uint32_t DxCmdNotBuilt (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
// Device creation after the context exists (command 12): DDI_RESULT_*.
uint32_t DxDeviceCreate (DxContext * context, uint32_t adapter);
// Device release before the context is freed (command 5): DDI_RESULT_*.
uint32_t DxDeviceRelease (DxContext * context);
// The display-mode update with change bits: true on success.
bool     DxDeviceUpdate (DxContext * context, uint32_t changes);
// A draw batch (command 21) with its items, `bytes` the whole batch.
uint32_t DxBatchExecute (DxContext * context, const void * record, uint32_t bytes);
// The driver data of a destroyed object (command 28), by DDI type.
uint32_t DxGeosetDestroy (DxContext * context, uint32_t id);
uint32_t DxPerfGraphDestroy (DxContext * context, uint32_t id);
uint32_t DxProgramDestroy (DxContext * context, uint32_t id);
uint32_t DxTextureDestroy (DxContext * context, uint32_t id);

//===========================================================================
// Tests only
//===========================================================================
// Puts another procedure in a command's slot of the table and returns the old one.
DxCommandProc IDxSetCommandProc (uint32_t command, DxCommandProc proc);
unsigned      IDxContextCount ();          // entries of the context table
uint32_t      IDxBoundThread ();           // 0 when unbound
// Replaces Direct3DCreate9 of the loaded module (null: the module's own again).
typedef IDirect3D9 * (WINAPI * DxCreateProc) (UINT sdkVersion);
DxCreateProc  IDxBindSetCreateProc (DxCreateProc proc);
