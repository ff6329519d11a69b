// Driver textures of the Direct3D 9 driver: one DxTexture per texture id a device was
// asked to use, made from the core's description (format chosen against what the
// adapter takes, pool, level skip), bound to samplers for draws, read back as render
// targets, dropped and remade around device resets, and given fewer top levels while
// the frame's textures do not fit the adapter's video memory.
//
// Threads: the driver's thread only.
#pragma once
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grtex.h"

// Texture flags of the core that the driver reads (DdiTextureGetDesc).
const uint32_t DX_TEX_SKIP_ONE_LESS  = 0x8;      // the detail setting skips one level less
const uint32_t DX_TEX_NEVER_SKIP     = 0x10;
const uint32_t DX_TEX_NO_BALANCING   = 0x20;
const uint32_t DX_TEX_NEEDS_ALPHA    = 0x80;
const uint32_t DX_TEX_PRIORITY       = 0x200;    // priority 1 and preloaded

// Capability flags set by format probing (adapter word 3).
const uint32_t DX_CAPS_RENDER_TARGETS      = 0x80000;
const uint32_t DX_CAPS_RENDER_TARGET_ALPHA = 0x100000;

const uint32_t DX_TEX_NO_FORMAT        = GR_FORMATS;   // 23: no Direct3D format chosen
const uint32_t DX_TEX_PLACEHOLDER_SIDE = 4;
const uint32_t DX_TEX_REGAIN_FRAMES    = 600;          // frames after a reduction before a level comes back
const uint64_t DX_TEX_REGAIN_MARGIN    = 1048576;      // bytes below the figure a regained level must leave
const unsigned DX_TEX_REDUCE_PER_FRAME = 4;

struct DxTexture {
    IDirect3DBaseTexture9 * texture;           // null while none
    IDirect3DTexture9 *     m_bufferStaging;   // system memory, made only when needed
    DxContext *             context;
    uint32_t                m_textureId;
    bool                    managed;           // else the default pool (render targets)
    uint32_t                width, height, levels;
    uint32_t                skip;              // top levels skipped
    uint32_t                m_format;          // EGrFormat, DX_TEX_NO_FORMAT for none
    uint32_t                bits;              // per pixel of m_format
    uint32_t                m_type;            // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE
    uint32_t                flags;             // the core's, DX_TEX_* and DDI_TEXTURE_* among them
    uint64_t                bytes;             // video memory at the current skip
    uint32_t                lastUsedFrame;     // 0: never
    float                   distance;          // smallest of the bindings in its last frame of use
    TLink<DxTexture>        link;              // the context's LRU list, most recent first
};

// The Direct3D format of a pixel format (D3DFMT_UNKNOWN for none) and whether it has alpha.
D3DFORMAT  DxTexD3dFormat (uint32_t format);
bool       DxTexFormatHasAlpha (uint32_t format);
// Video memory of a texture at a skip (the skip counts as 0 for one level), in 64 bits:
// the largest texture with its levels is more than 32 bits hold.
uint64_t   DxTexBytes (uint32_t width, uint32_t height, uint32_t levels, uint32_t bits, uint32_t skip);

// Probes the formats usable as textures and render targets (device creation and every
// reset): the context's two sets and capability bits DX_CAPS_RENDER_TARGET*.
void       DxTexQueryFormats (DxContext * context);
// The driver texture of an id: the existing one, or one made now.
DxTexture * DxTexCreate (DxContext * context, uint32_t textureId);
DxTexture * DxTexFind (const DxContext * context, uint32_t textureId);   // null when none
// A draw's textures on samplers 0 .. count - 1 (ids DDI_INVALID_ID for none).
void       DxTexBind (DxContext * context, uint32_t count, const uint32_t textureIds[], float distance);
void       DxTexUnbindAll (DxContext * context);
void       DxTexDestroy (DxContext * context, uint32_t textureId);
void       DxTexUpdateRegion (DxContext * context, uint32_t textureId, uint32_t left, uint32_t top, uint32_t right,
    uint32_t bottom);
