// The Direct3D 9 driver's private interfaces (not for the graphics core): the device
// context, adapter records with their capability and compatibility flags, the
// Direct3D binding, the command table and the steps the driver's modules share.
//
// Threads: everything here runs on the one thread bound to the driver entry.
#pragma once
#include <d3d9.h>
#include <cstdint>
#include <cstring>
#include "engine/gr/ddi.h"
#include "engine/gr/grperf.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/mathutil.h"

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
// Change bits of a mode update (command 17's pending bits, and the window's own).
const uint32_t DX_CHANGES_FULL           = 0x2B8D;   // style, placement, reset, move and show
const uint32_t DX_CHANGES_DESKTOP        = 0x880;    // re-read the desktop mode first
const uint32_t DX_CHANGE_FRAME_RATE      = 0x10;
const uint32_t DX_CHANGE_RESTORE         = 0x80;     // also restores a lost device
const uint32_t DX_CHANGE_PLACEMENT       = 0x400;
const uint32_t DX_CHANGE_SHADER_QUALITY  = 0x1000;
const uint32_t DX_CHANGE_TEXTURE_DETAIL  = 0x8000;
const uint32_t DX_CHANGE_TITLE           = 0x10000;
const uint32_t DX_CHANGE_AT_WORK_AREA    = 0x80000;  // windowed: at the work area's corner
const uint32_t DX_CHANGES_CLIP_PLANES    = 0x2082;
const uint32_t DX_CHANGES_CURSOR         = 0x2080;
const uint32_t DX_CHANGES_GAMMA          = 0x20A0;
const uint32_t DX_CHANGES_VIEWPORT       = 0x42080;
const uint32_t DX_CHANGES_FILTERING      = 0x24000;
const uint32_t DX_CHANGES_DISPLAY        = 0x2005;   // the display's mode changed

// Capability bit reported with metric 19 when the depth buffer has stencil.
const uint32_t DX_CAPS_STENCIL = 0x200000;

const unsigned DX_SCRATCH_SURFACES   = 2;
const unsigned DX_CURSOR_SIZE        = 32;           // pixels of the usual cursor texture's side
const unsigned DX_CURSOR_MAX_SIDE    = 256;          // a larger cursor texture shows no cursor
const unsigned DX_CLIP_PLANE_GROWTH  = 16;

struct DxPerfOverlay;
struct DxContext;
struct DxTexture;
struct DxDeclCache;
struct DxBufferAllocator;
struct DxBufferAlloc;

//===========================================================================
// Vertex and index buffers (dxbuffer.cpp). Small allocations share blocks of
// DX_BUFFER_BLOCK_BYTES, larger ones get a block each. Dynamic allocations live for one
// frame; static ones (geosets) until released, their block reset or destroyed, or the
// device reset. Releases take effect at the frame end, so that ranges the frame still
// draws from are never overwritten.
//===========================================================================
const uint32_t BUFFER_GUARD_VALUE       = 0xBFFBB0F0;
const uint32_t BUFFER_GUARD_RELEASED    = 0xDEADBEEF;
const uint32_t DX_BUFFER_BLOCK_BYTES    = 0x40000;
const uint32_t DX_BUFFER_SHARED_LIMIT   = DX_BUFFER_BLOCK_BYTES * 2 / 3;   // shared below this
const uint32_t DX_BUFFER_IDLE_FRAMES    = 601;                              // unused blocks go
const uint32_t DX_SORT_MIN_DEPTH        = 0x20000;                          // triangle keys
const uint32_t DX_SORT_SUM_DEPTH        = 0x40000;
const uint32_t DX_SORT_MAX_DEPTH        = 0x80000;
const uint32_t DX_SORT_MASK             = 0xE0000;

struct DxBufferBlock;
struct DxBufferAlloc {
    TLink<DxBufferAlloc> blockLink;
    DxBufferBlock *      block;                // none once the block was reset or destroyed
    uint32_t             fvf;                  // 0 for indices
    uint32_t             guardValue;
    uint32_t             offset;               // of the data in the block
    uint32_t             size;                 // reserved, the alignment gap before the data too
    uint32_t             stride;
    uint32_t             used;                 // stride x count
    TLink<DxBufferAlloc> releaseLink;
    TLink<DxBufferAlloc> allocLink;
};

// A geoset's cached buffers.
struct DxGeosetIb {
    DxBufferAlloc * index;
    uint32_t        drawVertexCount;
};
struct DxGeosetVb {
    DxBufferAlloc * vertex;
    uint32_t        fvf;
    bool            softwareTransformed;
};

// An allocation of count elements of stride bytes (indices: stride 2), or none when no
// block could be made. Dynamic ones are released at the frame end by themselves.
DxBufferAlloc * DxBufferAllocate (DxContext * context, bool indices, uint32_t stride, uint32_t count, bool dynamic);
void     DxBufferRelease (DxContext * context, DxBufferAlloc * alloc);
// The allocation's bytes, or null (an internal driver error also requests a rebuild).
void *   DxBufferLock (DxContext * context, DxBufferAlloc * alloc);
void     DxBufferUnlock (DxBufferAlloc * alloc);
// Lock flags of a block (pure, for the tests).
DWORD    DxBufferLockFlags (bool dynamic, bool lockedThisFrame, uint32_t compatFlags);
void     DxBufferGetRange (const DxBufferAlloc * alloc, uint32_t * first, uint32_t * count);
// Marks the block used in this frame and binds it unless bound already.
void     DxBufferBindVertices (DxContext * context, DxBufferAlloc * alloc);
void     DxBufferBindIndices (DxContext * context, DxBufferAlloc * alloc);
// The allocator's frame counter (1 at creation; 0 without an allocator).
uint32_t DxBufferFrame (const DxContext * context);
// At every present: releases what was released in the frame, resets dynamic blocks,
// destroys idle blocks and empties mostly free static ones (their geosets rebuild).
void     DxBufferFrameEnd (DxContext * context);
// At every reset and at destruction: every block, allocation and geoset entry goes.
void     DxBufferReleaseAll (DxContext * context);
// A draw item's fields (records 23 and 24) and what preparing it gives the draw.
struct DxDrawItem {
    uint32_t modelId;
    uint32_t submodel;
    uint32_t objectId;                         // dynaset or geoset id
    uint32_t transformId;
    uint32_t flags;                            // DX_SORT_* among them
};
struct DxPrepared {
    DxBufferAlloc * vertices;                  // none: the item is not drawn
    uint32_t        fvf;
    bool            softwareTransformed;
    DxBufferAlloc * indices;                   // none: drawn as a plain list
    uint32_t        vertexCount;               // for drawing
};
// Batch flags that widen a geoset's vertex format.
const uint32_t DX_BATCH_NORMALS_UNLESS_DIFFUSE = 0x80000;
const uint32_t DX_BATCH_NORMALS                = 0x100000;
const uint32_t DX_BATCH_TANGENT_FRAME          = 0x200000;
// A dynaset's vertices and indices written for this frame.
void     DxDynasetPrepare (DxContext * context, const DxDrawItem & item, DxPrepared * prepared);
// A geoset's cached buffers, made when missing (and its sorted indices every frame).
void     DxGeosetPrepare (DxContext * context, const DxDrawItem & item, uint32_t batchFlags, DxPrepared * prepared);
// The format a geoset's vertices take on the device, and whether they are skinned in
// software (pure, for the tests): maxGroup is the largest group index of its vertices.
uint32_t DxGeosetFormat (uint32_t sourceFormat, uint32_t batchFlags, uint32_t compatFlags, uint32_t maxGroup,
    uint32_t skinMatrixLimit, bool * software);
// Command 28 for a geoset: its cached allocations are released.
uint32_t DxGeosetDestroy (DxContext * context, uint32_t id);
// Orders the triangles back to front by the key of DX_SORT_* in flags (indices as ties,
// smaller first); fewer than 6 indices are left alone.
void     DxTriangleSort (uint16_t indices[], uint32_t indexCount, const float depths[], uint32_t flags);
// A triangle as the sort sees it, and the sort's order: larger keys first, equal keys
// by their indices, smaller first.
struct DxSortTriangle {
    float    key;
    uint16_t index[3];
};
bool     DxTriangleBefore (const DxSortTriangle & a, const DxSortTriangle & b);
struct DxShaderCache;
class  DxShader;

//===========================================================================
// Direct3D-side vertex formats (dxfvf.cpp): Direct3D FVF bits plus three of the
// driver's own, which only a vertex declaration can express.
//===========================================================================
const uint32_t D3DFVF_TANGENT        = 0x10000;   // 3 floats after the normal
const uint32_t D3DFVF_BITANGENT      = 0x20000;   // 3 floats after the tangent
const uint32_t D3DFVF_TANGENT_FRAME  = 0x40000;   // packed normal, tangent, bitangent: 4 bytes each
const unsigned DX_DECL_ELEMENTS_MAX  = 18;        // every element of a code, the end marker too

// The code of a GR_FVF word; 0 (logged) for a word no code expresses: a packed tangent
// frame beside a normal, tangent or bitangent, or bits no row takes (a group without
// a position). Such formats are refused when geosets are made: here they are skipped.
uint32_t DxFvfFromGr (uint32_t grfvf);
// Texture coordinate sets of a code, and bytes per vertex in the code's layout.
unsigned DxFvfTexCount (uint32_t fvf);
uint32_t DxFvfGetStride (uint32_t fvf);
// The declaration's elements of a code, all in stream 0, the end marker last; returns
// how many were written, the end marker too.
unsigned DxFvfBuildElements (uint32_t fvf, D3DVERTEXELEMENT9 elements[DX_DECL_ELEMENTS_MAX]);
// Makes a code current: SetFVF without the private bits, else a declaration made once
// per code and device (a failed creation caches nothing, sets nothing and answers
// false, so that the caller tries again at the next draw).
bool     DxFvfSet (DxContext * context, uint32_t fvf);
// Releases every cached declaration (device release and reset).
void     DxFvfFreeDecls (DxContext * context);

//===========================================================================
// Render-state shadow (dxshader.cpp): what the device holds, so that blocks send only
// changes. A state's mask bit is set while it holds a value other than its default.
//===========================================================================
const unsigned SHADER_RS_COUNT            = 64;
const unsigned SHADER_MAX_STAGES          = 7;    // samplers and stages the shadow holds
const unsigned SHADER_SAMPLER_STATE_COUNT = 32;
const unsigned SHADER_TSS_COUNT           = 32;
const unsigned SHADER_MAX_VS_CONST        = 53;   // registers of the built-in constants
const unsigned SHADER_MAX_PS_CONST        = 8;
const unsigned SHADER_BUILT_IN_CONSTS     = 54;   // ids 0..53; 54: not built in
const uint32_t NODEF                      = 0xFFFFFFFF;

struct DxStateShadow {
    uint32_t                rsMask[2];
    uint32_t                rsValue[SHADER_RS_COUNT];
    uint32_t                samplerMask[SHADER_MAX_STAGES];
    uint32_t                samplerValue[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT];
    uint32_t                tssMask[SHADER_MAX_STAGES];
    uint32_t                tssValue[SHADER_MAX_STAGES][SHADER_TSS_COUNT];
    IDirect3DPixelShader9 * pixelShader;
    IDirect3DVertexShader9 * vertexShader;
    uint32_t                fvf;                  // last code made current, 0: none
    float                   vsConst[SHADER_MAX_VS_CONST][4];
    float                   psConst[SHADER_MAX_PS_CONST][4];
};

// A material program's shader: the base of the stage and compiled kinds.
struct DxPassInfo {
    const uint32_t * psConstants;                 // pairs {constant id, register}, or null
    uint32_t         psConstantCount;             // pairs
    uint32_t         samplerCount;
    int32_t          samplerLayer[SHADER_MAX_STAGES];   // material layer, -1: none
    uint32_t         texCoordCount;
    uint32_t         texCoords[SHADER_MAX_STAGES];
    int32_t          texTransform[SHADER_MAX_STAGES];   // -1: none; 0x100: perturbation matrix
    uint32_t         flags;                       // DX_PASS_*
};
struct DxVertexNeeds {
    uint32_t programId;                           // in the shader cache, DDI_INVALID_ID: generate
    uint32_t keyFlags;
    uint32_t texCoordCount;
    uint32_t texCoords[SHADER_MAX_STAGES];
};
const uint32_t DX_PASS_NO_COLOR_WRITES    = 0x04;
const uint32_t DX_PASS_ALPHA_WRITES_ONLY  = 0x08;
const uint32_t DX_PASS_LATER_LESS_EQUAL   = 0x10;
const uint32_t DX_PASS_NO_DEPTH_TEST      = 0x20;
const uint32_t DX_PASS_NO_DEPTH_WRITES    = 0x40;
const uint32_t DX_PASS_PERTURBATION       = 0x400;
const uint32_t DX_PASS_TEX_TRANSFORMS     = 0x800;

class DxShader {
public:
    // Takes the id's slot of shaderArray (grown by DxShaderGet) and joins the list.
    DxShader (DxContext * context, uint32_t shaderId);
    // Leaves the slot and the list.
    virtual ~DxShader ();
    DxShader (const DxShader &) = delete;
    DxShader & operator= (const DxShader &) = delete;

    // 1 when the pass was applied, its outputs filled.
    virtual uint32_t ApplyPass (uint32_t pass, DxPassInfo * info) = 0;
    virtual uint32_t PassCount () = 0;
    virtual void     VertexNeeds (uint32_t pass, DxVertexNeeds * needs) = 0;
    virtual bool     IsValid () = 0;

    DxContext *      m_context;
    uint32_t         m_shaderId;
    TLink<DxShader>  m_link;
};

// A draw's material constant: sorted by index.
struct DxConstOverride {
    uint32_t index;
    float    value[4];
};

// Single states and blocks: only changes reach the device. Blocks from the program's
// own tables must be well formed (asserted); DxShaderCheck*Block answer whether a block
// from a file is, so that its owner can refuse it first.
void     DxShaderSetRenderState (DxContext * context, uint32_t state, uint32_t value);
void     DxShaderSetFogColor (DxContext * context, uint32_t argb);
void     DxShaderApplyRsBlock (DxContext * context, uint32_t count, const uint32_t block[]);
void     DxShaderApplySamplerBlock (DxContext * context, uint32_t sampler, uint32_t count, const uint32_t block[]);
void     DxShaderApplyTssBlock (DxContext * context, uint32_t stage, uint32_t count, const uint32_t block[]);
bool     DxShaderCheckRsBlock (uint32_t count, const uint32_t block[]);
bool     DxShaderCheckSamplerBlock (uint32_t count, const uint32_t block[]);
bool     DxShaderCheckTssBlock (uint32_t count, const uint32_t block[]);
// Defaults (NODEF: none); TEXCOORDINDEX defaults to the stage's number.
uint32_t DxShaderRsDefault (uint32_t state);
uint32_t DxShaderSamplerDefault (uint32_t state);
uint32_t DxShaderTssDefault (uint32_t stage, uint32_t state);
// A constant name's built-in id, SHADER_BUILT_IN_CONSTS when it names none.
uint32_t DxShaderConstFromName (const char name[]);
// Registers the draw writes from the first register of built-in constant `id` bound
// with `count` registers: a whole matrix takes four; texture and bone matrices are
// written with the binding's own count (the draw clamps them to it); the rest one.
uint32_t DxShaderConstDrawRegisters (uint32_t id, uint32_t count);
// The material program's shader, made on first use (assertion "shader" when no kind
// makes one).
DxShader * DxShaderGet (DxContext * context, uint32_t shaderId);
uint32_t DxShaderValidate (DxContext * context, uint32_t shaderId);
uint32_t DxShaderDestroy (DxContext * context, uint32_t shaderId);
// Destroys every shader object, then the shader cache (device release, settings).
void     DxShaderDestroyAll (DxContext * context);
// After a reset: every state with a default back to it on the device (eight samplers
// and stages), the shadow cleared, the constant shadows sent.
void     DxShaderResetState (DxContext * context);
// Alpha-blended, point-filtered, texture times diffuse: for the overlay.
void     DxShaderSetBasicState (DxContext * context);
// 0 when the shader has no passes; else the pass's outputs and whether it is the last.
uint32_t DxShaderApplyPass (DxContext * context, uint32_t shaderId, uint32_t pass, DxPassInfo * info,
    bool * lastPass);
// Makes the pass's vertex shader and the vertex format current and sends its material
// constants; builtInMap gets the register word of each built-in constant the shader
// reads (0xFFFFFFFF: none). False, with one log line per selection key, when the device
// refuses every form of the shader: the draw is then skipped.
bool     DxShaderBindVertexProgram (DxContext * context, uint32_t shaderId, uint32_t drawFlags, uint32_t pass,
    uint32_t fvf, uint32_t dirLights, uint32_t pointLights, const DxConstOverride constants[], uint32_t constantCount,
    uint32_t builtInMap[SHADER_BUILT_IN_CONSTS]);
// The selection key of a vertex shader (pure, for the tests).
uint32_t DxShaderSelectionKey (uint32_t keyFlags, uint32_t drawFlags, bool fogOn, bool hazeOn, uint32_t pointLights,
    uint32_t dirLights);

// Compiled shader data (dxshaderblob.cpp): true when the "DX9S" chunk lies whole in its
// first `available` bytes and every table, record, block, list, name, token stream,
// id and index in it is one the draw can follow. Archive data: refused, never asserted.
bool DxShaderBinaryCheck (const uint8_t chunk[], size_t available);
// The technique of a checked chunk for the device's shader versions (low 16 bits count)
// and the shader quality 0-3: the first fitting one whose letter the quality reaches
// ("h" 3, "m" 2, "l" 1; any other letter at once, *badName set), else the last fitting
// one; DX_NO_TECHNIQUE for quality 0 or when none fits.
const uint32_t DX_NO_TECHNIQUE = 0xFFFFFFFF;
uint32_t DxShaderChooseTechnique (const uint8_t chunk[], uint32_t quality, uint32_t psVersion, uint32_t vsVersion,
    bool * badName);

// The compiled kind (dxshaderblob.cpp): invalid (no passes) when the chunk is missing,
// fails the checks or has no technique for the device and quality. DxShaderBinaryCreate
// makes one, or what a test's IDxSetShaderBinaryProc makes.
DxShader * DxShaderBinaryMake (DxContext * context, uint32_t shaderId);
DxShader * DxShaderBinaryCreate (DxContext * context, uint32_t shaderId);

//===========================================================================
// Shader cache (dxshadercache.cpp): shared program records of compiled materials,
// pixel shaders made on first use, and vertex shaders by selection key, generated or
// made from a material's program. Binding lists are pairs {constant id, register |
// count << 16}: ids below SHADER_BUILT_IN_CONSTS are built in, 54 + n is the core's
// material constant n.
//===========================================================================
const uint32_t SHADER_HAZE_SHIFT = 6;
const uint32_t SHADER_KEY_SHIFT  = 8;           // vertex-key flags above the counts and haze
const uint32_t SHADER_HAZE_NONE  = 2;
const unsigned SHADER_TEXGEN_MAX = 7;

void     DxShaderCacheCreate (DxContext * context);
void     DxShaderCacheDestroy (DxContext * context);
// The hash of a "SHAD" program record's tokens, constant entries and names (terminators
// included); the id of an equal program already held, else a new one (the last freed
// id first). Each add takes a reference.
uint32_t DxShaderCacheHashProgram (const void * record);
uint32_t DxShaderCacheAddProgram (DxContext * context, const void * record);
void     DxShaderCacheReleaseProgram (DxContext * context, uint32_t programId);
IDirect3DPixelShader9 * DxShaderCacheGetPixelShader (DxContext * context, uint32_t programId,
    const uint32_t ** bindings, uint32_t * bindingCount);
// A vertex program's shader (programId), or one generated for the key, format and
// coordinates (DDI_INVALID_ID). Null when the device refuses even the simplest form:
// the entry keeps the null and is not tried again.
IDirect3DVertexShader9 * DxShaderCacheGetVertexShader (DxContext * context, uint32_t programId, uint32_t key,
    uint32_t fvf, uint32_t texCoordCount, const uint32_t texCoords[], uint32_t skinLimit, const uint32_t ** bindings,
    uint32_t * bindingCount);

//===========================================================================
// Vertex-shader generator (dxshadergen.cpp): a vs_1_1 token stream for a selection key,
// a Direct3D-side format, texture-coordinate words and the skinning matrix limit.
//===========================================================================
// Texture-coordinate word bits.
const uint32_t TEXGEN_NONE         = 0xFFFFFFFF;
const uint32_t TEXGEN_SOURCE_MASK  = 0xF;        // 0-7 a set; 8-13 a generated vector
const uint32_t TEXGEN_SPACE_SHIFT  = 4;
const uint32_t TEXGEN_FOUR         = 0x100;
const uint32_t TEXGEN_THREE        = 0x200;
const uint32_t TEXGEN_SPHERE       = 0x400;
const uint32_t TEXGEN_REFLECT      = 0x2000;
const uint32_t TEXGEN_MATRIX_2D    = 0x8000;
const uint32_t TEXGEN_MATRIX_3D    = 0x10000;
const uint32_t TEXGEN_TO_COLOR     = 0x20000;
const uint32_t TEXGEN_COLOR_WYZX   = 0x40000;
const uint32_t TEXGEN_VIEW_POSITION = 0x2C;      // the stage programs' generated sources
const uint32_t TEXGEN_VIEW_NORMAL   = 0x2B;
const uint32_t TEXGEN_VIEW_REFLECT  = 0x2028;

// False when the program does not fit vs_1_1 (temporaries, constant registers): the
// cache then simplifies the key as it does for a shader the device refuses.
bool     DxShaderGenGenerate (TArray<uint32_t> * tokens, TArray<uint32_t> * bindings, uint32_t key, uint32_t fvf,
    uint32_t texCoordCount, const uint32_t texCoords[], uint32_t skinLimit);

//===========================================================================
// Fixed-function stage programs (dxshaderstage.cpp)
//===========================================================================
const unsigned SHADER_MAX_PASSES = 8;
// Compiles the program's passes at creation; without a first pass it is not valid.
DxShader * DxShaderStageCreate (DxContext * context, uint32_t shaderId);

//===========================================================================
// Draw batches (dxbatch.cpp)
//===========================================================================
const unsigned DX_LIGHT_SLOTS        = 32;
const unsigned DX_LIGHTS_PER_KIND    = 8;      // directional and omni lights of one draw
const uint32_t DX_LIGHT_DIRECTIONAL  = 0;
const uint32_t DX_LIGHT_OMNI         = 1;
const float    DX_LIGHT_RANGE_MAX    = 1e19f;
const unsigned DX_BATCH_CHAINS       = 4;      // vertex-format chains of one layer

// A light slot as command 29 fills it.
struct DxLight {
    uint32_t type;                             // DX_LIGHT_*
    float    position[4];                      // or direction; w 0
    float    color[4];                         // r, g, b, 0
    float    ambient[4];
    float    rangeScale;                       // 32 / range
    float    range;                            // at most DX_LIGHT_RANGE_MAX
};

// One draw item of the execution list.
struct DxBatchItem {
    const uint8_t * draw;                      // record 23 or 24
    const uint8_t * material;                  // the last record 22 before it, or null
    const uint8_t * shader;                    // the last record 25 before it, or null
    DxPrepared      prepared;
    int32_t         next;                      // -1 at the end
};

// What the batch walk last sent and holds current; reset from its default at every
// device reset so that the device's defaults and this agree.
struct DxDrawState {
    float           eye[4];
    const uint8_t * material;
    uint32_t        colorWrite;
    uint32_t        texFactor;
    float           depthBias;
    uint32_t        depthFunc;
    uint32_t        depthWrite;
    uint32_t        depthTest;
    uint32_t        transformId;
    uint32_t        ambient;                   // the ambient render state
    const uint8_t * item;
    float           lightSum[4];
    uint32_t        dirCount;
    uint32_t        dirSlots[DX_LIGHTS_PER_KIND];
    uint32_t        omniCount;
    uint32_t        omniSlots[DX_LIGHTS_PER_KIND];
    uint32_t        renderFlags;               // item flags with 0x100 (fog off) and 0x200 (no multisampling)
    DdiMatrix4      projection;
    DdiMatrix4      view;
    DdiMatrix4      viewProjection;
    uint32_t        pass;
    const uint8_t * shader;
    uint32_t        samplerCount;
    uint32_t        texCoordCount;
    uint32_t        regMap[SHADER_BUILT_IN_CONSTS];   // register | count << 16, 0xFFFFFFFF: unused
};

// The execution list of a batch's items (`bytes` from the batch's start): a run per
// layer key, in it the items of up to four vertex-format chains. Each item is prepared
// on the way. Returns the first item's index, -1 when none.
int32_t  DxBatchBuild (DxContext * context, const uint8_t batch[], uint32_t bytes);
// The depth states of a pass of an item, sent when they differ from the draw state's.
void     DxDepthStates (DxContext * context, uint32_t pass, uint32_t passFlags, uint32_t shaderFlags,
    uint32_t itemFlags);
// Command 29.
uint32_t DxCmdLight (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
// A light command's slot values (the sender keeps the slot below DX_LIGHT_SLOTS).
void     DxLightSet (DxContext * context, uint32_t slot, uint32_t type, const float values[11]);
// Vertex-shader registers through the constant cache: a run starting within the cached
// registers is sent whole when any of its registers differs; others always go.
void     DxVsConstantsSend (DxContext * context, uint32_t reg, const float * values, uint32_t count);
void     DxPsConstantSend (DxContext * context, uint32_t reg, const float value[4]);

// 4 x 4 matrices in the driver's row-vector form.
void     DxMatrixMultiply (DdiMatrix4 * result, const DdiMatrix4 & a, const DdiMatrix4 & b);
void     DxMatrixTranspose (DdiMatrix4 * result, const DdiMatrix4 & m);
// A matrix whose determinant is not above 1e-8 (mirrored ones included) becomes zeros.
void     DxMatrixInvert (DdiMatrix4 * result, const DdiMatrix4 & m);
void     DxMatrixIdentity (DdiMatrix4 * m);

//===========================================================================
// Performance overlay (dxperf.cpp)
//===========================================================================
const uint32_t DX_PERF_TEXT_WIDTH   = 128;
const uint32_t DX_PERF_LINE_HEIGHT  = 16;
// Commands 14 and 30.
uint32_t DxCmdPerfDisplay (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdPerfGraphSample (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
// Rows of a text texture of `lines` lines: 16 a line, rounded up to a power of two.
uint32_t DxPerfTextHeight (uint32_t lines);
// A value label of a graph's range (at most 16 characters).
void     DxPerfLabelFormat (wchar_t text[], unsigned chars, float minValue, float maxValue, unsigned step);
// The row a sample takes between top and bottom: clamped to the range, a NaN sample or
// an empty range on the bottom line.
float    DxPerfSampleY (float value, float minValue, float maxValue, float top, float bottom);
// The graph id the overlay shows, 0 for none (tests).
uint32_t IDxPerfOverlayShown (const DxPerfOverlay * overlay);

// A device's context: created by command 12, freed by command 5. Modules of the driver
// keep their per-device state here. Created zero-filled.
struct DxContext {
    uint32_t           clipPlanes;             // user clip planes in effect
    uint32_t           ddiIndex;               // index in the context table
    bool               depthDisabled;          // the render target has no depth buffer
    DxAdapter          adapter;                // copy of the adapter's record
    IDirect3DDevice9 * device;                 // null until the first mode application
    bool               devLost;                // to be reset before use
    bool               drawInBatch;            // a draw batch is executing
    bool               rebuildRequested;       // internal driver error: rebuild at the next present
    uint32_t           frameNumber;            // 1 after creation, never 0
    uint32_t           videoMemory;            // the adapter's figure at the last reset
    uint64_t           frameResourceBytes;     // video memory of resources touched this frame

    // Fog and haze as shader constants: fog (start, end, 1 / (end - start), end / (end -
    // start)); haze (start, 1 / (2 (end - start)), 1 / (end - start), end / (end - start)).
    float              fogColor[4];            // r, g, b, 1
    uint32_t           fogColorArgb;
    bool               fogOn;
    float              fogVector[4];
    bool               hazeOn;
    float              hazeVector[4];

    bool               inScene;                // BeginScene issued, EndScene not yet
    uint32_t           skinMatrixLimit;        // with vertex shaders
    D3DMULTISAMPLE_TYPE multisampleType;
    DWORD              multisampleQuality;
    DxPerfOverlay *    overlay;                // null until command 14 shows it
    uint32_t           shaderQuality;          // 0 until the first change with DX_CHANGE_SHADER_QUALITY
    bool               softwareVertexProcessing;
    bool               depthHasStencil;
    bool               trilinear;

    IDirect3DSurface9 * backBuffer;            // held between a render-target switch and the present
    D3DSURFACE_DESC    backBufferDesc;         // 0 x 0 without a device
    IDirect3DSurface9 * scratch[DX_SCRATCH_SURFACES];
    TArray<MathPlane>  clipPlaneArray{ DX_CLIP_PLANE_GROWTH };
    uint32_t           frustumId;              // whose matrix transformed the planes, or DDI_INVALID_ID

    HCURSOR            cursor;
    int32_t            cursorHotX;
    int32_t            cursorHotY;
    uint32_t           cursorTexture;          // DDI_INVALID_ID: none

    IDirect3DSurface9 * backBufferDepth;       // held with the back buffer
    IDirect3DSurface9 * targetDepth;           // of render targets the back buffer's cannot serve
    uint32_t           targetDepthWidth;
    uint32_t           targetDepthHeight;
    D3DFORMAT          depthFormat;

    D3DDISPLAYMODE     desktopMode;
    RECT               workArea;
    D3DDISPLAYMODE     deviceMode;             // the display's mode at the last reset

    uint64_t           lastPresentTime;        // 100 ns units
    uint32_t           minFramePeriod;         // ms, 0: no cap
    uint32_t           devMode;                // GR_MODE_*

    RECT               windowRect;             // as placed
    RECT               frameInsets;            // client edge minus window edge, each side positive
    IDirect3DSurface9 * captureSurface;        // system memory, of the capture's size and format
    uint32_t           captureWidth;
    uint32_t           captureHeight;
    D3DFORMAT          captureFormat;
    uint32_t           devRenderTarget;        // texture id, DDI_INVALID_ID for the back buffer
    float              viewport[4];            // x0, y0, x1, y1 in 0..1 of the target, y up
    HMONITOR           monitor;
    HWND               devWindow;
    uint32_t           deferredChanges;        // noted while an update ran
    STICKYKEYS         stickyKeys;             // saved while the window is active
    bool               stickyKeysSaved;

    DxDeclCache *      declCache;              // vertex declarations by code, null until needed
    DxStateShadow      shadow;                 // what the device's states hold
    TArray<DxShader *> shaderArray;            // by material program id, null where none
    TList<DxShader>    shaderList;             // every shader object of the context
    DxShaderCache *    shaderCache;            // null until the first state reset
    TArray<uint32_t>   vsFailedKeys;           // selection keys whose vertex shader failed, logged once

    DxBufferAllocator * bufferAllocator;       // null until the first prepared draw item
    TArray<DxGeosetIb> geosetIbArray{ 32 };    // by geoset id
    TArray<DxGeosetVb> geosetVbArray{ 21 };
    IDirect3DVertexBuffer9 * boundVertexBuffer;   // stream 0 as the draw code bound it
    uint32_t           boundStride;
    IDirect3DIndexBuffer9 * boundIndexBuffer;

    // Driver textures (dxtexture.cpp).
    TArray<DxTexture *> texArray{ 64 };        // by texture id, null where none
    TList<DxTexture>   texList;                // every driver texture, most recently used first
    uint32_t           texFormats;             // bit per EGrFormat usable as a texture
    uint32_t           texSupportedRenderTargets;
    uint32_t           texDetail;              // top levels the detail setting skips
    uint32_t           texReducedCount;        // textures skipping more than the setting
    uint32_t           texLastReduction;       // frame of the last automatic reduction
    uint32_t           texBound[SHADER_MAX_STAGES];   // by the last draw; DDI_INVALID_ID: none
    uint32_t           texSamplersInUse;

    // Draw batches (dxbatch.cpp).
    DxLight            lights[DX_LIGHT_SLOTS];
    TArray<DxBatchItem> batchItems{ 256 };     // emptied by every batch
    DxDrawState        draw;
};

// Drops a held surface and forgets it; nothing when none is held.
inline void DxSurfaceRelease (IDirect3DSurface9 ** surface) {
    if (*surface)
        (*surface)->Release();
    *surface = nullptr;
}

// The context of a device index, null when none.
DxContext *          DxContextGet (uint32_t ddiIndex);
// The core's call-backs, copied from the last create command.
const DdiCallbacks & DxCallbacks ();
// The frame breakdown's counts and steps, kept by the core beside its counters (the
// driver table has no slot for them; the driver links with the core).
inline void DxStat (uint32_t stat, uint32_t amount) {
    GrPerfAddStat(stat, amount);
}
inline uint32_t DxStep (uint32_t step) {
    return GrPerfEnterStep(step);
}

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

// Device commands (dxdevice.cpp): 6, 7, 13, 17.
uint32_t DxCmdDisableCaps (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdGetDescription (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdReset (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdApply (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
// Window commands (dxwindow.cpp): 2, 4, 8, 11.
uint32_t DxCmdDestroyWindow (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdCursor (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdGetWindow (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdIme (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
// Frame commands (dxframe.cpp): 0, 1, 3, 9, 10, 15, 16, 18, 20.
uint32_t DxCmdClear (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdClipPlanes (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdCopyBackBuffer (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdFog (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdHaze (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdPresent (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdCapture (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdRenderTarget (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdViewport (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
// Texture commands (dxtexture.cpp): 33, 34.
uint32_t DxCmdUsedTextures (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t DxCmdTextureChanged (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);

//===========================================================================
// Device, display modes and lost-device recovery (dxdevice.cpp)
//===========================================================================
// Command 12 after the context exists: loads Direct3D, copies the adapter's record and
// creates the window; the Direct3D device comes with the first full mode update.
uint32_t DxDeviceCreate (DxContext * context, uint32_t adapter);
// Command 5 before the context is freed: releases everything and the window.
uint32_t DxDeviceDestroy (DxContext * context);
// The mode update with change bits (DX_CHANGE*): false when the device could not be
// reset or created (devLost is then set).
bool     DxDeviceUpdate (DxContext * context, uint32_t changes);
// Resets the Direct3D device, or creates it: false (devLost set) when every attempt failed.
bool     DxDeviceReset (DxContext * context);
// Releases what does not survive a reset; with releaseDevice everything, the device too.
void     DxDeviceRelease (DxContext * context, bool releaseDevice);
// The desktop's display mode and work area (metric 22 reported).
void     DxDesktopModeRead (DxContext * context);
// Whether a mode update or a release is running: window messages then defer their updates.
bool     DxDeviceIsUpdating ();
// A metric of the device's current mode through the core: false when it is not set.
bool     DxMetricGet (const DxContext * context, uint32_t metric, uint32_t * value);
uint32_t DxMetricGetOr (const DxContext * context, uint32_t metric, uint32_t fallback);
// Reports a measured metric of a mode; fromWindow marks the core's settings as changed.
void     DxMetricSet (const DxContext * context, uint32_t mode, uint32_t metric, uint32_t value, bool fromWindow);

// Presentation parameters (pure, for the tests): multisampling by antialiasing level
// (the adapter's non-maskable qualities, none with COMPAT_NO_MULTISAMPLE) and the
// presentation interval of metric 15 (unset: the default).
void     DxMultisampleChoose (const DxAdapter & adapter, uint32_t level, D3DMULTISAMPLE_TYPE * type, DWORD * quality);
UINT     DxPresentInterval (bool vsyncSet, uint32_t vsync);
// The gamma ramp for gamma (1.0 for 0): each channel floor(65535 (i / 255) ^ (1 / gamma));
// a ramp equal to the current one has the lowest bit of entry 255 of each channel
// flipped, so that setting it is never a no-op.
void     DxGammaRampBuild (float gamma, const D3DGAMMARAMP & current, D3DGAMMARAMP * ramp);
// The text of the crash-report section "DirectX Device Info" (at most `chars` - 1).
void     DxDeviceInfoFormat (char text[], unsigned chars, const DxAdapter & adapter, uint64_t driverVersion,
    const char description[]);

//===========================================================================
// Device window (dxwindow.cpp)
//===========================================================================
// Creates the (still invisible) window of a new device; false when that fails.
bool     DxWindowCreate (DxContext * context);
// Counts a window that is not hidden (+1) or no longer (-1).
void     DxWindowCountShown (int delta);
unsigned DxWindowShownCount ();
// The window's rectangle for the device's mode, reported as metrics 6, 7, 10 and 11.
void     DxWindowPlace (DxContext * context, uint32_t changes);
// Moves the window to the placed rectangle (nothing in hidden mode).
void     DxWindowMove (DxContext * context);
// The hardware cursor from the cursor texture; none without one.
void     DxCursorBuild (DxContext * context);
// Placement arithmetic (pure, for the tests): windowed kind 0 (framed), 1 (the work
// area) or 2 (the monitor); `top` the frame's top inset (0 with a parent window).
struct DxPlaceInput {
    int32_t x, y, width, height;             // wanted client position and size
    uint32_t kind;
    int32_t top;
    bool    monitorKnown;
    RECT    monitor;                         // the monitor's rectangle
    RECT    monitorWork;                     // its work area
    RECT    storedWork;                      // the work area read with the desktop mode
    bool    atWorkArea;                      // DX_CHANGE_AT_WORK_AREA
};
void     DxPlaceWindowed (const DxPlaceInput & input, RECT * rect);
// A cursor image from its alpha and colour planes of dims (bytes per pixel 4 or 2; rows
// packed): the pixels of alpha below 128 are cleared and set in the AND mask, whose rows
// are DxCursorMaskRowBytes(dims.x) long (a bitmap's rows end on a 16-bit word).
unsigned DxCursorMaskRowBytes (unsigned width);
void     DxCursorMask (const uint8_t alpha[], uint8_t color[], unsigned colorBytes, Coord2u dims, uint8_t mask[]);

//===========================================================================
// Frame commands (dxframe.cpp)
//===========================================================================
// Opens the scene (restoring a lost device first): DDI_RESULT_OK or _DEVICE_LOST.
uint32_t DxSceneBegin (DxContext * context);
void     DxSceneEnd (DxContext * context);
// Sends the clip planes, transformed by a row-vector matrix when given: _OK or _NOT_SUPPORTED.
uint32_t DxClipPlanesApply (DxContext * context, const DdiMatrix4 * matrix);
void     DxClipPlanesSetFrustum (DxContext * context, const DdiMatrix4 * matrix, uint32_t frustumId);
uint32_t DxViewportApply (DxContext * context);
// The Direct3D viewport of a stored one on a width x height target (pure, for the tests).
D3DVIEWPORT9 DxViewportCompute (const float viewport[4], uint32_t width, uint32_t height);
// Fog and haze from their records' values (pure, for the tests).
void     DxFogSet (DxContext * context, uint32_t color, float start, float end);
void     DxHazeSet (DxContext * context, float start, float end);
// Bits per pixel of a surface format (0 for formats not counted) and a surface's bytes.
uint32_t DxFormatBits (D3DFORMAT format);
uint64_t DxSurfaceBytes (IDirect3DSurface9 * surface);

//===========================================================================
// Steps other modules call: draw batches, destroyed objects, the draw state
//===========================================================================
// A draw batch (command 21) with its items, `bytes` the whole batch.
uint32_t DxBatchExecute (DxContext * context, const void * record, uint32_t bytes);
// The driver data of a destroyed object (command 28), by DDI type.
uint32_t DxPerfGraphDestroy (DxContext * context, uint32_t id);
uint32_t DxTextureDestroy (DxContext * context, uint32_t id);
// The batch executor's draw state: back to its default (device reset), and the bound
// vertex format forgotten (after the overlay set its own).
void     DxDrawStateReset (DxContext * context);
void     DxDrawStateForgetFormat (DxContext * context);
// Driver textures (dxtexture.cpp; the rest in dxtex.h): releasing for a lost device (only
// default-pool objects) or for the device's release (every object), restoring after a
// reset, the detail setting, the per-frame memory balance, and a texture's level-0
// surface (an added reference, null with a result other than DDI_RESULT_OK) with its
// pixel format and size.
void     DxTexReleaseAll (DxContext * context, bool allObjects);
void     DxTexRestore (DxContext * context);
void     DxTexSetDetail (DxContext * context, uint32_t skippedLevels);
void     DxTexBalanceMemory (DxContext * context, uint64_t surfaceBytes);
bool     DxTexGetSize (DxContext * context, uint32_t textureId, uint32_t * width, uint32_t * height);
uint32_t DxTexGetSurface (DxContext * context, uint32_t textureId, bool readBack, bool renderTarget,
    uint32_t * format, uint32_t * width, uint32_t * height, IDirect3DSurface9 ** surface);
// The performance overlay.
void     DxPerfOverlayDraw (DxPerfOverlay * overlay, IDirect3DDevice9 * device);
void     DxPerfOverlayFree (DxContext * context);
void     DxPerfOverlayStep (DxPerfOverlay * overlay, bool backwards);
void     DxPerfOverlayKey (DxPerfOverlay * overlay, uint32_t character);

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
// Replaces the system's parameters call for the sticky-keys settings (null: the system's
// again), for systems that keep no such settings; returns the old one.
typedef BOOL (WINAPI * DxSystemParametersProc) (UINT action, UINT param, void * data, UINT flags);
DxSystemParametersProc IDxSetStickyKeysProc (DxSystemParametersProc proc);
// Replaces the driver textures' surface and size steps (null: the steps' own again), for
// tests of the render-target, copy and capture paths on Direct3D textures of their own.
struct DxTexSteps {
    bool     (* getSize) (DxContext * context, uint32_t textureId, uint32_t * width, uint32_t * height);
    uint32_t (* getSurface) (DxContext * context, uint32_t textureId, bool readBack, bool renderTarget,
        uint32_t * format, uint32_t * width, uint32_t * height, IDirect3DSurface9 ** surface);
};
void          IDxSetTexSteps (const DxTexSteps * steps);
// Replaces the compiled shader kind's creation (null: its own again), for tests of the
// shader objects before that module exists.
typedef DxShader * (* DxShaderBinaryProc) (DxContext * context, uint32_t shaderId);
void          IDxSetShaderBinaryProc (DxShaderBinaryProc proc);
// A stage program's pass: its words (lists and blocks) and its stage count.
const uint32_t * IDxShaderStageWords (DxShader * shader, uint32_t pass, uint32_t * stageCount, uint32_t * wordCount);
// How many vertex-shader entries and program records the device's shader cache holds.
void          IDxShaderCacheCounts (const DxContext * context, unsigned * entries, unsigned * programs);
