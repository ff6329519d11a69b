// Textures: 2-D textures, cube textures and texture sheets.
//
// A texture handle names a handle object on texture data: the bits in engine memory,
// their format, dimensions and levels. Drivers build their own copies through the
// call-backs of engine/gr/ddi.h (entries 30 to 37) and are told what to rebuild after
// every change. Textures from files are shared by name and flags and load in the
// background, a bounded number of bytes per frame; until then (and for good when a file
// is missing or undecodable, with one warning in the log) they draw as a transparent
// 4 x 4 DXT1 placeholder. Modifiable textures accept blits, colour adjustment, alpha
// unpacking and level removal, applied at once or queued and applied in order at the
// ends of later frames within a budget; handles of one data share it until one writes.
//
// Misuse (bad dimensions or formats, modifying a texture that does not allow it, a
// handle of the wrong kind) asserts. Threads: the rendering thread only; handles are
// created only in an interactive property context and closed with the Destroy calls.
#pragma once
#include <cstdint>
#include "engine/gr/grdev.h"
#include "engine/gr/img/imgblt.h"

struct GrTextureCubeHandle;
typedef GrTextureCubeHandle * HGrTextureCube;
struct GrTextureSheetHandle;
typedef GrTextureSheetHandle * HGrTextureSheet;

// Texture flags.
const uint32_t GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1;      // creation only: adopt the caller's image block
const uint32_t GR_TEXTURE_BLIT_SOURCE        = 0x2;      // keep the bits in engine memory
const uint32_t GR_TEXTURE_CURSOR             = 0x4;      // 32 x 32; implies single level
const uint32_t GR_TEXTURE_DRIVER_SINGLE      = 0x10;     // for the driver; set with single level
const uint32_t GR_TEXTURE_SINGLE_LEVEL       = 0x20;
const uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40;    // implies blit source
const uint32_t GR_TEXTURE_FORCE_MIP_LEVELS   = 0x100;    // keep the creator's level count
const uint32_t GR_TEXTURE_DRIVER_EXTRA       = 0x200;    // for the driver (render targets)
const uint32_t DDI_TEXTURE_RENDER_TARGET     = 0x10000;  // no engine bits; implies single level
const uint32_t DDI_TEXTURE_TRANSFER_DEVICE   = 0x20000;  // the engine may drop its bits once the driver has them

const uint32_t GR_TEXTURE_CURSOR_SIDE = 32;
const uint32_t GR_TEXTURE_MOD_BUDGET  = 60;              // modification units per frame when limited

//===========================================================================
// 2-D textures
//===========================================================================
// Whether a 2-D or cube texture of these sides can be made: powers of two, at least 4.
// The creators below assert it; sides read from a file or a message are checked with it
// first (logged and dropped when they fail).
bool       GrTextureDimsValid (Coord2u dims);
// Dimensions are powers of two, at least 4; formats are not paletted; bits are a level
// table (engine/gr/img/imgmem.h) of `levels` levels, copied unless the flags transfer
// ownership and the block is laid out as ImgAlloc lays it out.
HGrTexture GrTextureCreate (void ** bits, EGrFormat format, Coord2u dims, unsigned levels, uint32_t flags);
// Modifiable, no bits until its first blit; levels 0 unless GR_TEXTURE_FORCE_MIP_LEVELS.
HGrTexture GrTextureCreateBlank (EGrFormat format, Coord2u dims, unsigned levels, uint32_t flags);
HGrTexture GrTextureCreateRenderTarget (Coord2u dims, bool withAlpha);
HGrTexture GrTextureCreateRenderTargetFormat (Coord2u dims, EGrFormat format, bool extra);
// A path or an archive file id path. Shared with earlier requests of the same name
// (ASCII case ignored) and single-level choice.
HGrTexture GrTextureCreateFromFile (const wchar_t filename[], uint32_t flags);
// A modifiable texture gets another handle object on the same data (copied when one
// of them writes); another texture another handle to the same handle object.
HGrTexture GrTextureDuplicate (HGrTexture texture);
void       GrTextureDestroy (HGrTexture texture);          // null is ignored
// 2-D textures alive (every handle's data, sheets' and render targets' included): for
// diagnostics, which watch it level off over a long session.
unsigned   GrTextureGetLiveCount ();

// Whether a 2-D texture's file is still loading or work is queued on it. Closing the
// last handle of a texture drops its queued work, also the blits it is the source of:
// a temporary source stays open until this answers false.
bool       GrTextureIsPending (HGrTexture texture);
// Closes a temporary handle once GrTextureIsPending answers false (checked at the ends
// of frames), at once when it already does.
void       GrTextureDestroyWhenDone (HGrTexture texture);

// Alpha 0 .. 255 of a DXT5 texture at (u, v) on level min(level, levels - 1); makes the
// bits final first (waits for the file). 0 for a texture without valid bits.
unsigned   GrTextureSampleAlpha (HGrTexture texture, float u, float v, unsigned level);
void       GrTextureResizeRenderTarget (HGrTexture texture, Coord2u dims, EGrFormat format);

// Modifications of modifiable textures, applied now or queued in order.
void GrTextureBlt (HGrTexture dest, Coord2u destPos, HGrTexture source, const Rect2u & sourceRect,
    unsigned sourceLevel, uint32_t bltFlags);
void GrTextureCopy (HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags);
// Neutral values 0, 1, 0, 1, 1.
void GrTextureAdjustColor (HGrTexture texture, float brightness, float contrast, float hue, float saturation,
    float value);
void GrTextureUnpackAlpha (HGrTexture texture, unsigned half);   // 0: alphas below 128, else the others
void GrTextureRemoveLevel (HGrTexture texture, bool markChanged);
void GrTextureLimitModifications (bool on);                      // GR_TEXTURE_MOD_BUDGET per frame, else none
bool GrTextureModificationsLimited ();

//===========================================================================
// Cube textures: six faces (+X, -X, +Y, -Y, +Z, -Z), each a level table
//===========================================================================
HGrTextureCube GrTextureCubeCreate (void ** const faces[], EGrFormat format, Coord2u dims, unsigned levels,
    uint32_t flags);
// DDS cube maps only.
HGrTextureCube GrTextureCubeCreateFromFile (const wchar_t filename[], uint32_t flags);
void           GrTextureCubeDestroy (HGrTextureCube texture);   // null is ignored

//===========================================================================
// Texture sheets: rectangles of one shared texture. Each rectangle comes as a handle
// on the whole sheet texture; destroying that handle gives the rectangle back.
//===========================================================================
HGrTextureSheet GrTextureSheetCreate (Coord2u dims);              // an ARGB 8888 render target
void            GrTextureSheetDestroy (HGrTextureSheet sheet);    // rectangles stay usable as textures
// Null (rect untouched) when it does not fit.
HGrTexture      GrTextureSheetAlloc (HGrTextureSheet sheet, Coord2u dims, Rect2u * rect);
bool            GrTextureSheetHasRoom (HGrTextureSheet sheet, Coord2u dims);
bool            GrTextureSheetIsFull (HGrTextureSheet sheet);
HGrTexture      GrTextureSheetGetTexture (HGrTextureSheet sheet);  // a new handle
