// Driver textures: format probing, creation with format fall-backs and the placeholder,
// upload, binding, region updates, render-target surfaces, the detail setting, device
// loss and restore, and the per-frame balance of texture detail against video memory.
#include <algorithm>
#include <cmath>
#include "engine/gr/dx9/dxtex.h"
#include "base/rtl/log.h"

namespace {

struct FormatRow {
    D3DFORMAT d3d;
    // Kept as a column of its own because the Direct3D format can't tell it: D3DFMT_DXT5 stands in
    // the table once with alpha and twice without.
    bool      alpha;
};
// Indexed by the core's format number, so the order of the rows is fixed by that enumeration. A
// row of D3DFMT_UNKNOWN is passed over by DxTexQueryFormats, so its bit is never set and
// FormatChoose can't pick it. The three D3DFMT_DXT5 rows mean that a Direct3D format does not lead
// back to a single row.
const FormatRow s_formats[GR_FORMATS] = {
    { D3DFMT_A8R8G8B8, true },  { D3DFMT_X8R8G8B8, false }, { D3DFMT_A4R4G4B4, true },  { D3DFMT_A1R5G5B5, true },
    { D3DFMT_R8G8B8, false },   { D3DFMT_R5G6B5, false },   { D3DFMT_X1R5G5B5, false }, { D3DFMT_R32F, false },
    { D3DFMT_A8L8, true },      { D3DFMT_A4L4, true },      { D3DFMT_UNKNOWN, false },  { D3DFMT_L8, false },
    { D3DFMT_A8, true },        { D3DFMT_UNKNOWN, false },  { D3DFMT_V8U8, false },     { D3DFMT_DXT1, true },
    { D3DFMT_DXT2, true },      { D3DFMT_DXT3, true },      { D3DFMT_DXT4, true },      { D3DFMT_DXT5, true },
    { D3DFMT_UNKNOWN, true },   { D3DFMT_DXT5, false },     { D3DFMT_DXT5, false },
};
// The numbers the table stands for.
static_assert(D3DFMT_R8G8B8 == 20 && D3DFMT_A8R8G8B8 == 21 && D3DFMT_X8R8G8B8 == 22 && D3DFMT_R5G6B5 == 23
    && D3DFMT_X1R5G5B5 == 24 && D3DFMT_A1R5G5B5 == 25 && D3DFMT_A4R4G4B4 == 26 && D3DFMT_A8 == 28
    && D3DFMT_L8 == 50 && D3DFMT_A8L8 == 51 && D3DFMT_A4L4 == 52 && D3DFMT_V8U8 == 60 && D3DFMT_R32F == 114,
    "Direct3D format numbers");
static_assert(D3DFMT_DXT1 == MAKEFOURCC('D', 'X', 'T', '1') && D3DFMT_DXT5 == MAKEFOURCC('D', 'X', 'T', '5'),
    "compressed formats are four-character codes");

// While this is set, DxTexGetSize and DxTexGetSurface hand the whole call to its functions and
// look at no driver texture.
const DxTexSteps * s_texSteps;      // tests only

bool IsRenderTarget (const DxTexture * texture) {
    return (texture->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
}

// One side above 4 is enough: 8 x 4 counts as larger, 4 x 4 does not. The placeholder is 4 x 4, so
// it is kept out of level skipping and balancing by this test.
bool IsLarger4x4 (const DxTexture * texture) {
    return texture->width > DX_TEX_PLACEHOLDER_SIDE || texture->height > DX_TEX_PLACEHOLDER_SIDE;
}

// The skip the detail setting asks of a texture.
uint32_t SettingSkip (const DxContext * context, const DxTexture * texture) {
    const uint32_t setting = context->texDetail;
    // The test for a nonzero setting keeps the subtraction from wrapping: setting 2 gives 1 for a
    // flagged texture, setting 0 stays 0.
    return setting && (texture->flags & DX_TEX_SKIP_ONE_LESS) ? setting - 1 : setting;
}

// Has to follow every change of size, bits or skip. Touch, the balancing and the sort in
// DxTexRestore read the stored figure and don't work it out again.
void RecomputeBytes (DxTexture * texture) {
    texture->bytes = DxTexBytes(texture->width, texture->height, texture->levels, texture->bits, texture->skip);
}

// Only managed textures with more than one 4 x 4 level skip levels. True when it changed.
bool ApplySkip (DxTexture * texture, uint32_t skip) {
    // SetLOD has an effect on managed textures only, so render targets are refused here, as are
    // entries whose Direct3D object is missing.
    if (!texture->managed || !texture->texture || (texture->flags & DX_TEX_NEVER_SKIP) || !IsLarger4x4(texture))
        return false;
    // The smallest level must remain: with 5 levels a request for 7 becomes 4. DxTexCreate makes
    // sure levels is at least 1, so the subtraction can't wrap.
    skip = std::min(skip, texture->levels - 1);
    if (skip == texture->skip)
        return false;
    DxContext * context = texture->context;
    // texReducedCount is the number of textures that skip more than the setting asks. Taking off
    // the old state and adding the new one changes it only when the limit is crossed: with a
    // setting of 1, going from skip 1 to 2 adds one, and going from 2 to 3 leaves it as it was.
    context->texReducedCount -= texture->skip > context->texDetail;
    context->texReducedCount += skip > context->texDetail;
    texture->texture->SetLOD(skip);
    texture->skip = skip;
    RecomputeBytes(texture);
    return true;
}

// Drops the Direct3D objects but leaves the DxTexture in the list and the id table. The null
// pointer left behind is what DxTexRestore looks for when it gathers the textures to remake.
void ReleaseObjects (DxTexture * texture) {
    if (texture->texture)
        texture->texture->Release();
    if (texture->m_bufferStaging)
        texture->m_bufferStaging->Release();
    texture->texture       = nullptr;
    texture->m_bufferStaging = nullptr;
}

// The first candidate of the core that the adapter takes, DX_TEX_NO_FORMAT when none.
uint32_t FormatChoose (DxContext * context, uint32_t textureId, uint32_t flags, uint32_t * bits) {
    const DdiCallbacks & core = DxCallbacks();
    const bool target = (flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    const uint32_t compat = context->adapter.compatFlags;
    // Bit n of either set stands for format n, and the 23 formats fit in 32 bits. Targets and
    // plain textures are tested against different sets, so a format that is good for sampling may
    // still be passed over for a target.
    const uint32_t usable = target ? context->texSupportedRenderTargets : context->texFormats;
    uint32_t format, bitsPerPixel;
    // The core lists its candidates by n until it returns false, and the first usable one wins, so
    // the core's order is the order of preference. The bits are written only on success; without a
    // format the caller sets them for the placeholder.
    for (uint32_t n = 0; core.DdiTextureGetFormat(textureId, n, &format, &bitsPerPixel); ++n) {
        if (format >= GR_FORMATS)
            continue;
        if (format == GR_FORMAT_DXT1 && (flags & DX_TEX_NEEDS_ALPHA) && (compat & COMPAT_NO_DXT1_ALPHA))
            continue;
        // On adapters with this flag a 16-bit target is taken only while the back buffer has a
        // 16-bit format too. Otherwise the search goes on to the next candidate.
        if (target && bitsPerPixel == 16 && (compat & COMPAT_RENDER_TARGET_16_NEEDS_16)) {
            const D3DFORMAT back = context->backBufferDesc.Format;
            if (back != D3DFMT_R5G6B5 && back != D3DFMT_X1R5G5B5 && back != D3DFMT_A1R5G5B5 && back != D3DFMT_A4R4G4B4
                && back != D3DFMT_X4R4G4B4)
                continue;
        }
        if (usable & (1u << format)) {
            *bits = bitsPerPixel;
            return format;
        }
    }
    return DX_TEX_NO_FORMAT;
}

// Stores the new object in the texture, or null on failure, and hands back the result so that
// DxTexCreate can try again or log it. A cube has one edge length, so only the width is passed for
// it.
HRESULT CreateD3d (DxContext * context, DxTexture * texture, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DDevice9 * device = context->device;
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9 * cube = nullptr;
        const HRESULT result = device->CreateCubeTexture(texture->width, texture->levels, usage, format, pool, &cube,
            nullptr);
        texture->texture = SUCCEEDED(result) ? cube : nullptr;
        return result;
    }
    IDirect3DTexture9 * plain = nullptr;
    const HRESULT result = device->CreateTexture(texture->width, texture->height, texture->levels, usage, format, pool,
        &plain, nullptr);
    texture->texture = SUCCEEDED(result) ? plain : nullptr;
    return result;
}

// Each side is held at 1 or more, as in a real mip chain: 8 x 2 at level 2 gives 2 x 1, not 2 x 0.
// The figure feeds the statistics only.
uint32_t LevelTexels (uint32_t width, uint32_t height, uint32_t level) {
    return std::max(width >> level, 1u) * std::max(height >> level, 1u);
}

// The core's pixels into every level (and face) that locks.
void Upload (DxTexture * texture) {
    const DdiCallbacks & core = DxCallbacks();
    D3DLOCKED_RECT lock;
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9 * cube = static_cast<IDirect3DCubeTexture9 *>(texture->texture);
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t level = 0; level < texture->levels; ++level) {
                // A level that doesn't lock is left out and the rest are still filled. The
                // counters and the unlock belong to successful locks only.
                if (FAILED(cube->LockRect((D3DCUBEMAP_FACES)face, level, &lock, nullptr, 0)))
                    continue;
                DxStat(GR_STAT_LOCKS, 1);
                DxStat(GR_STAT_TEXTURE_UPLOAD_TEXELS, LevelTexels(texture->width, texture->width, level));
                core.DdiTextureCubeBlt(texture->m_textureId, face, lock.pBits, texture->m_format, (uint32_t)lock.Pitch,
                    level);
                cube->UnlockRect((D3DCUBEMAP_FACES)face, level);
            }
        }
    }
    else {
        IDirect3DTexture9 * plain = static_cast<IDirect3DTexture9 *>(texture->texture);
        for (uint32_t level = 0; level < texture->levels; ++level) {
            if (FAILED(plain->LockRect(level, &lock, nullptr, 0)))
                continue;
            DxStat(GR_STAT_LOCKS, 1);
            DxStat(GR_STAT_TEXTURE_UPLOAD_TEXELS, LevelTexels(texture->width, texture->height, level));
            core.DdiTextureBlt(texture->m_textureId, lock.pBits, texture->m_format, (uint32_t)lock.Pitch, level);
            plain->UnlockRect(level);
        }
    }
    // Comes after the last level and face, because the copies above take their pixels from the
    // core.
    if (texture->flags & DDI_TEXTURE_TRANSFER_DEVICE)
        core.DdiTextureReleaseBits(texture->m_textureId);
}

// Used in this frame: the first use adds the bytes to the frame's and starts the
// distance afresh; later ones keep the smallest distance.
void Touch (DxTexture * texture, float distance) {
    DxContext * context = texture->context;
    // The frame number makes sure a texture's bytes are counted once per frame, however many draws
    // use it. Distances of 30, 12 and 20 within one frame leave 12; the next frame starts again
    // from its own first value.
    if (texture->lastUsedFrame != context->frameNumber) {
        texture->lastUsedFrame = context->frameNumber;
        context->frameResourceBytes += texture->bytes;
        texture->distance = distance;
    }
    else if (distance < texture->distance) {
        texture->distance = distance;
    }
    // Moving the texture to the head keeps the list in order of last use, which CollectBalanced
    // passes on to the sorts.
    context->texList.Unlink(texture);
    context->texList.LinkHead(texture);
}

void Unbind (DxContext * context, uint32_t sampler) {
    // texBound mirrors what the device holds, so an empty sampler costs no device call.
    if (context->texBound[sampler] == DDI_INVALID_ID)
        return;
    DX_CHECK(context->device->SetTexture(sampler, nullptr));
    context->texBound[sampler] = DDI_INVALID_ID;
}

// Turns a Direct3D failure into the driver's result code. An internal driver error also asks for a
// rebuild of the device, while a lost device is only reported.
uint32_t SurfaceResult (DxContext * context, HRESULT result) {
    switch (result) {
        case D3DERR_DRIVERINTERNALERROR:
            context->rebuildRequested = true;
            return DDI_RESULT_TARGET_LOST;
        case D3DERR_DEVICELOST:
            return DDI_RESULT_DEVICE_LOST;
        case D3DERR_NOTAVAILABLE:
            return DDI_RESULT_NOT_SUPPORTED;
        default:
            DX_CHECK(result);
            return DDI_RESULT_OK;
    }
}

// Textures used in this frame that balancing may change.
void CollectBalanced (DxContext * context, TArray<DxTexture *> * found) {
    // The list runs from the most recently used texture, so the result does as well. The callers
    // sort it with a stable sort, which leaves textures that tie in this order.
    for (DxTexture * texture = context->texList.Head(); texture; texture = context->texList.Next(texture)) {
        if (texture->lastUsedFrame == context->frameNumber && texture->managed && texture->texture
            && !(texture->flags & (DX_TEX_NEVER_SKIP | DX_TEX_NO_BALANCING)) && IsLarger4x4(texture))
            found->Add(texture);
    }
}

void Destroy (DxContext * context, DxTexture * texture) {
    // A sampler that still names the id would keep the old texture for a new one of the id.
    for (uint32_t sampler = 0; sampler < context->texSamplersInUse; ++sampler) {
        if (context->texBound[sampler] == texture->m_textureId)
            Unbind(context, sampler);
    }
    // The table entry goes first and the object last: the id, the skip and the list link are all
    // read from the texture, so it can be deleted only when nothing needs them any more.
    context->texArray[texture->m_textureId] = nullptr;
    // Takes the texture out of the count of reduced ones. DxTexReleaseAll asserts that the count
    // is zero once all textures are gone.
    context->texReducedCount -= texture->skip > context->texDetail;
    ReleaseObjects(texture);
    context->texList.Unlink(texture);
    delete texture;
}

uint32_t IDxDeviceGetRenderTarget (const DxContext * context) {
    return context->devRenderTarget;
}

} // namespace

//===========================================================================
// Formats and sizes
//===========================================================================
D3DFORMAT DxTexD3dFormat (uint32_t format) {
    return format < GR_FORMATS ? s_formats[format].d3d : D3DFMT_UNKNOWN;
}

bool DxTexFormatHasAlpha (uint32_t format) {
    return format < GR_FORMATS && s_formats[format].alpha;
}

// Halves the sides once per skipped level, with 1 as the least. The smaller levels add up to about
// a third of the top one (1/4 + 1/16 + ...), hence the 4/3. Example: 256 x 256 with 9 levels, 16
// bits and skip 1 is 128 * 128 * 16 / 8 = 32768, times 4/3 gives 43690 bytes.
uint64_t DxTexBytes (uint32_t width, uint32_t height, uint32_t levels, uint32_t bits, uint32_t skip) {
    if (levels <= 1)
        skip = 0;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such a skip is turned into 0
    // before the minimum of 1 applies.
    const uint64_t w = std::max<uint64_t>(skip < 32 ? width >> skip : 0, 1);
    const uint64_t h = std::max<uint64_t>(skip < 32 ? height >> skip : 0, 1);
    // Multiplying before dividing keeps formats of fewer than 8 bits per pixel from counting as 0
    // bytes.
    const uint64_t bytes = w * h * bits / 8;
    return levels >= 2 ? bytes * 4 / 3 : bytes;
}

void DxTexQueryFormats (DxContext * context) {
    IDirect3D9 * d3d = DxBindGet();
    const DxAdapter & adapter = context->adapter;
    D3DFORMAT depth = context->depthFormat;
    IDirect3DSurface9 * depthSurface = nullptr;
    // The depth surface the device really has takes precedence over the context's depth format,
    // which serves only when there is no surface or it can't be described. The query adds a
    // reference, so the surface has to be released.
    if (SUCCEEDED(context->device->GetDepthStencilSurface(&depthSurface))) {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(depthSurface->GetDesc(&desc)))
            depth = desc.Format;
        depthSurface->Release();
    }
    D3DDISPLAYMODE display;
    DX_CHECK(d3d->GetAdapterDisplayMode(adapter.adapter, &display));

    // Runs again after each reset, so the results of the last probe are cleared first; the bits
    // below are only ever added.
    context->texFormats = context->texSupportedRenderTargets = 0;
    context->adapter.capFlags &= ~(DX_CAPS_RENDER_TARGETS | DX_CAPS_RENDER_TARGET_ALPHA);
    const D3DDEVTYPE type = (D3DDEVTYPE)adapter.deviceType;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        const D3DFORMAT d3dFormat = s_formats[format].d3d;
        if (d3dFormat == D3DFMT_UNKNOWN)
            continue;
        if ((adapter.compatFlags & COMPAT_NO_32_BIT_TEXTURES)
            && (format == GR_FORMAT_ARGB8888 || format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB888))
            continue;
        // Asks about plain sampling. A refusal here does not end the row: the render target test
        // below is made on its own, so the two sets are independent.
        HRESULT result = d3d->CheckDeviceFormat(adapter.adapter, type, display.Format, 0, D3DRTYPE_TEXTURE, d3dFormat);
        ASSERT((result == D3D_OK) || (result == D3DERR_NOTAVAILABLE));
        if (result == D3D_OK)
            context->texFormats |= 1u << format;
        if (adapter.compatFlags & COMPAT_NO_RENDER_TARGETS)
            continue;
        result = d3d->CheckDeviceFormat(adapter.adapter, type, display.Format, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
            d3dFormat);
        ASSERT((result == D3D_OK) || (result == D3DERR_NOTAVAILABLE));
        if (result != D3D_OK)
            continue;
        // A target format is of use only if it can be drawn to together with the current depth
        // format, so it must pass this check as well before its bit is set.
        result = d3d->CheckDepthStencilMatch(adapter.adapter, type, display.Format, d3dFormat, depth);
        ASSERT((result == D3D_OK) || (result == D3DERR_NOTAVAILABLE));
        if (result != D3D_OK)
            continue;
        context->texSupportedRenderTargets |= 1u << format;
        context->adapter.capFlags |= DX_CAPS_RENDER_TARGETS;
        // One usable target format with alpha is enough to set the alpha capability.
        if (s_formats[format].alpha)
            context->adapter.capFlags |= DX_CAPS_RENDER_TARGET_ALPHA;
    }
}

//===========================================================================
// Creation and destruction
//===========================================================================
DxTexture * DxTexFind (const DxContext * context, uint32_t textureId) {
    // An id past the end of the table is simply one that was never created, so callers need no
    // range check of their own.
    return textureId < context->texArray.Count() ? context->texArray[textureId] : nullptr;
}

DxTexture * DxTexCreate (DxContext * context, uint32_t textureId) {
    TArray<DxTexture *> & textures = context->texArray;
    if (textureId >= textures.Count()) {
        const unsigned count = textures.Count();
        // The table grows just far enough for the id, and the new entries are cleared so that
        // DxTexFind reports null for them. With 10 entries and id 12 it grows to 13, and entries
        // 10 to 12 become null.
        textures.SetCount(textureId + 1);
        for (unsigned index = count; index <= textureId; ++index)
            textures[index] = nullptr;
    }
    // An id must have no texture yet. A second one would overwrite the table entry and leave the
    // first in the list, out of DxTexFind's reach. Callers look the id up or destroy the old
    // texture first.
    ASSERT(!context->texArray[textureId]);
    const DdiCallbacks & core = DxCallbacks();
    DxTexture * texture = new DxTexture();
    texture->context     = context;
    texture->m_textureId = textureId;
    texture->distance    = INFINITY;
    texture->m_type      = core.DdiTextureGetType(textureId);
    if (texture->m_type != DDI_TEXTURE_2D && texture->m_type != DDI_TEXTURE_CUBE)
        ASSERT(0);
    Coord2u dims;
    core.DdiTextureGetDesc(textureId, &dims, &texture->levels, &texture->flags);
    texture->width  = dims.x;
    texture->height = dims.y;
    // Without mip filtering for cubes only the top level could be used, so just that one is made.
    if (texture->m_type == DDI_TEXTURE_CUBE && !(context->adapter.capFlags & DX_CAPS_CUBE_MIP_FILTER))
        texture->levels = 1;
    // Direct3D reads a level count of 0 as a request for the whole chain, and levels - 1 would
    // wrap wherever the skip is limited.
    if (!texture->levels)
        texture->levels = 1;

    texture->m_format = FormatChoose(context, textureId, texture->flags, &texture->bits);
    const bool target = IsRenderTarget(texture);
    if (target && texture->m_format != DX_TEX_NO_FORMAT
        && !(context->texSupportedRenderTargets & (1u << texture->m_format))) {
        LogMsg(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x", texture->m_format,
            (unsigned)context->backBufferDesc.Format, context->texFormats, context->texSupportedRenderTargets,
            context->adapter.capFlags);
        ASSERT(context->texSupportedRenderTargets & (1 << texture->m_format));
    }

    if (texture->m_format != DX_TEX_NO_FORMAT) {
        // Everything but render targets goes to the managed pool, where Direct3D keeps a system
        // memory copy that survives a reset. Render targets must be in the default pool, so they
        // are the ones released before a reset and remade after it.
        texture->managed = !target;
        const DWORD   usage  = target ? D3DUSAGE_RENDERTARGET : 0;
        const D3DPOOL pool   = target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        const D3DFORMAT format = s_formats[texture->m_format].d3d;
        HRESULT result = CreateD3d(context, texture, usage, format, pool);
        // A target can fail for want of video memory, so managed textures are evicted and the
        // driver's buffers released before a second and last try. The buffers stay while a batch
        // is being drawn.
        if (FAILED(result) && target) {
            context->device->EvictManagedResources();
            if (!context->drawInBatch)
                DxBufferReleaseAll(context);
            result = CreateD3d(context, texture, usage, format, pool);
        }
        // A failure is not passed on: the texture enters the table without a Direct3D object.
        // DxTexBind then leaves its sampler empty, DxTexGetSurface reports a lack of video memory,
        // and DxTexRestore makes it anew.
        if (FAILED(result)) {
            LogMsg(2, "Texture %u of %u x %u, %u levels, format %u: no Direct3D texture (0x%08x)", textureId,
                texture->width, texture->height, texture->levels, texture->m_format, (unsigned)result);
        }
        else {
            if (texture->flags & DX_TEX_PRIORITY) {
                texture->texture->SetPriority(1);
                texture->texture->PreLoad();
            }
            // The same conditions as in ApplySkip, which is not used here because the byte size
            // and the reduced count are worked out once for all paths at the end.
            if (texture->managed && context->texDetail && !(texture->flags & DX_TEX_NEVER_SKIP) && IsLarger4x4(texture)) {
                texture->skip = std::min(SettingSkip(context, texture), texture->levels - 1);
                texture->texture->SetLOD(texture->skip);
            }
            // A render target gets its contents by drawing, and a default-pool target can't be
            // locked as the upload needs.
            if (!target)
                Upload(texture);
        }
    }
    else {
        // Nothing the adapter takes: an empty placeholder keeps the texture drawable.
        texture->flags  &= ~DDI_TEXTURE_RENDER_TARGET;
        // m_format stays DX_TEX_NO_FORMAT, by which DxTexUpdateRegion knows that there is nothing
        // to update. The 16 bits match the A4R4G4B4 format used below, so the placeholder counts
        // as 4 * 4 * 16 / 8 = 32 bytes.
        texture->managed = true;
        texture->width   = texture->height = DX_TEX_PLACEHOLDER_SIDE;
        texture->levels  = 1;
        texture->bits    = 16;
        if (FAILED(CreateD3d(context, texture, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED)))
            LogMsg(2, "Texture %u: no placeholder", textureId);
    }

    // Done even when creation failed, because DxTexRestore sorts the missing textures by this
    // size.
    RecomputeBytes(texture);
    context->texReducedCount += texture->skip > context->texDetail;
    textures[textureId] = texture;
    // The list learns where the link sits inside DxTexture when the first texture is made, and it
    // must know that before anything is linked.
    if (context->texList.LinkOffset() == LINK_OFFSET_UNINIT)
        context->texList.SetLinkOffset(&DxTexture::link);
    context->texList.LinkHead(texture);
    core.DdiIdSetHeld(context->ddiIndex, DDI_TYPE_TEXTURE, textureId);
    return texture;
}

void DxTexDestroy (DxContext * context, uint32_t textureId) {
    DxTexture * texture = DxTexFind(context, textureId);
    if (!texture)
        return;
    ASSERT(textureId != IDxDeviceGetRenderTarget(context));
    Destroy(context, texture);
}

uint32_t DxTextureDestroy (DxContext * context, uint32_t id) {
    DxTexDestroy(context, id);
    return DDI_RESULT_OK;
}

// Before a reset only the default-pool textures lose their objects; their entries stay so that
// DxTexRestore can find them. With allObjects each texture is destroyed and the id table emptied.
void DxTexReleaseAll (DxContext * context, bool allObjects) {
    // The device's own references would keep default-pool textures alive through a reset.
    if (context->device)
        DxTexUnbindAll(context);
    context->texSamplersInUse = 0;
    if (allObjects) {
        // Destroy unlinks the texture, so the head moves on each time and the loop ends with an
        // empty list.
        while (DxTexture * texture = context->texList.Head())
            Destroy(context, texture);
        context->texArray.Clear();
        ASSERT(!context->texReducedCount);
        return;
    }
    for (DxTexture * texture = context->texList.Head(); texture; texture = context->texList.Next(texture)) {
        if (!texture->managed)
            ReleaseObjects(texture);
    }
}

void DxTexRestore (DxContext * context) {
    // The formats are probed first because each DxTexCreate below chooses from the two sets, and a
    // reset may have changed the display or depth format.
    DxTexQueryFormats(context);
    // The textures are gathered before any is remade, because Destroy and DxTexCreate both change
    // the list that is being walked.
    TArray<DxTexture *> lost;
    for (DxTexture * texture = context->texList.Head(); texture; texture = context->texList.Next(texture)) {
        if (!texture->texture)
            lost.Add(texture);
    }
    // Large render targets first, while video memory is still in one piece.
    std::stable_sort(lost.Ptr(), lost.Ptr() + lost.Count(), [] (const DxTexture * a, const DxTexture * b) {
        if (IsRenderTarget(a) != IsRenderTarget(b))
            return IsRenderTarget(a);
        if ((a->flags & DX_TEX_PRIORITY) != (b->flags & DX_TEX_PRIORITY))
            return (a->flags & DX_TEX_PRIORITY) != 0;
        return a->bytes > b->bytes;
    });
    for (unsigned i = 0; i < lost.Count(); ++i) {
        // The id is saved first because Destroy frees the object that holds it. The new texture
        // gets its description, format and size afresh from the core.
        const uint32_t textureId = lost[i]->m_textureId;
        Destroy(context, lost[i]);
        DxTexCreate(context, textureId);
    }
}

//===========================================================================
// Use
//===========================================================================
void DxTexBind (DxContext * context, uint32_t count, const uint32_t textureIds[], float distance) {
    ASSERT(count <= SHADER_MAX_STAGES);
    // Slots at or above texSamplersInUse have no valid entry, so they are marked empty before
    // Unbind or the comparison below reads them.
    for (uint32_t sampler = context->texSamplersInUse; sampler < count; ++sampler)
        context->texBound[sampler] = DDI_INVALID_ID;
    for (uint32_t sampler = count; sampler < context->texSamplersInUse; ++sampler)
        Unbind(context, sampler);
    context->texSamplersInUse = count;
    // Samplers that are to be empty are cleared here, so in the next loop their id equals the
    // bound one and they are passed over.
    for (uint32_t sampler = 0; sampler < count; ++sampler) {
        if (textureIds[sampler] == DDI_INVALID_ID)
            Unbind(context, sampler);
    }
    // Runs from the last sampler down. Touch puts each texture at the head of the list, so of
    // those touched here the one of the lowest sampler ends up as the most recent.
    for (uint32_t index = count; index-- > 0; ) {
        const uint32_t textureId = textureIds[index];
        if (textureId == context->texBound[index])
            continue;
        ASSERT(textureId != DDI_INVALID_ID);
        DxTexture * texture = DxTexFind(context, textureId);
        if (!texture)
            texture = DxTexCreate(context, textureId);
        Touch(texture, distance);
        if (!texture->texture) {
            // Nothing to sample: never leave the previous texture in place, and try again
            // at the next draw.
            Unbind(context, index);
            continue;
        }
        DxStat(GR_STAT_TEXTURE_BINDS, 1);
        DX_CHECK(context->device->SetTexture(index, texture->texture));
        context->texBound[index] = textureId;
    }
}

void DxTexUnbindAll (DxContext * context) {
    for (uint32_t sampler = 0; sampler < context->texSamplersInUse; ++sampler)
        Unbind(context, sampler);
    context->texSamplersInUse = 0;
}

// The record is a small header followed by a bit set of texture ids, 32 to a word: bit 5 of word 1
// is id 37. Named textures are created if need be and count towards the frame's bytes.
uint32_t DxCmdUsedTextures (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdUsedTextures cmd = DxRecordRead<DdiCmdUsedTextures>(record, bytes);
    ASSERT(cmd.count <= (bytes - sizeof(cmd)) / sizeof(uint32_t));
    const uint8_t * words = (const uint8_t *)record + sizeof(cmd);
    for (uint32_t w = 0; w < cmd.count; ++w) {
        uint32_t word;
        // Copied byte by byte because the words in the record need not be aligned for a 32-bit
        // read.
        memcpy(&word, words + w * sizeof(word), sizeof(word));
        for (uint32_t bit = 0; word; ++bit, word >>= 1) {
            if (!(word & 1))
                continue;
            const uint32_t textureId = 32 * w + bit;
            DxTexture * texture = DxTexFind(context, textureId);
            if (!texture)
                texture = DxTexCreate(context, textureId);
            // Infinity never replaces the distance of a draw, and any finite distance replaces it.
            // A texture that is only named here thus counts as the farthest and is among the first
            // of its skip to be reduced.
            Touch(texture, INFINITY);
        }
    }
    return DDI_RESULT_OK;
}

void DxTexUpdateRegion (DxContext * context, uint32_t textureId, uint32_t left, uint32_t top, uint32_t right,
                        uint32_t bottom) {
    DxTexture * texture = DxTexFind(context, textureId);
    if (!texture)
        return;
    ASSERT(texture->m_type == DDI_TEXTURE_2D);
    if (!texture->texture || texture->m_format == DX_TEX_NO_FORMAT)
        return;
    IDirect3DTexture9 * plain = static_cast<IDirect3DTexture9 *>(texture->texture);
    const uint32_t levels = plain->GetLevelCount();
    // The staging texture made for reading a target back holds level 0 only.
    if (texture->m_bufferStaging && texture->m_bufferStaging->GetLevelCount() < levels) {
        texture->m_bufferStaging->Release();
        texture->m_bufferStaging = nullptr;
    }
    // A default-pool target can't be locked, so its pixels pass through a system memory texture
    // with the same format and number of levels, as UpdateTexture needs. Managed textures have no
    // staging copy and are locked directly.
    if (!texture->managed && !texture->m_bufferStaging) {
        if (FAILED(context->device->CreateTexture(texture->width, texture->height, levels, 0,
                s_formats[texture->m_format].d3d, D3DPOOL_SYSTEMMEM, &texture->m_bufferStaging, nullptr)))
            return;
    }
    // The far edges are cut to the texture, and a region that is then empty ends the update before
    // anything is locked. For a width of 64, columns 60 to 80 become 60 to 64, and 70 to 80 become
    // nothing.
    right  = std::min(right, texture->width);
    bottom = std::min(bottom, texture->height);
    if (left >= right || top >= bottom)
        return;

    IDirect3DTexture9 * locked = texture->m_bufferStaging ? texture->m_bufferStaging : plain;
    // The staging copy goes over the whole target: it must hold what was drawn there.
    if (texture->m_bufferStaging && IsRenderTarget(texture)) {
        IDirect3DSurface9 * source = nullptr, * dest = nullptr;
        DX_CHECK(plain->GetSurfaceLevel(0, &source));
        DX_CHECK(texture->m_bufferStaging->GetSurfaceLevel(0, &dest));
        const HRESULT copied = context->device->GetRenderTargetData(source, dest);
        source->Release();
        dest->Release();
        if (FAILED(copied))
            return;
    }
    TArray<void *>   bits;
    TArray<uint32_t> pitches;
    bits.SetCount(levels);
    pitches.SetCount(levels);
    // All levels are locked at the same time because the core fills them in one call, from arrays
    // of pointers and pitches. The flag stops each lock from marking the whole level as changed.
    for (uint32_t level = 0; level < levels; ++level) {
        D3DLOCKED_RECT lock = {};
        DX_CHECK(locked->LockRect(level, &lock, nullptr, D3DLOCK_NO_DIRTY_UPDATE));
        ASSERT(lock.pBits);
        DxStat(GR_STAT_LOCKS, 1);
        DxStat(GR_STAT_TEXTURE_UPLOAD_TEXELS, LevelTexels(right - left, bottom - top, level));
        bits[level]    = lock.pBits;
        pitches[level] = (uint32_t)lock.Pitch;
    }
    const Coord2u pos  = { left, top };
    const Coord2u dims = { texture->width, texture->height };
    const Rect2u  rect = { left, top, right, bottom };
    DxCallbacks().DdiTextureBltRect(textureId, bits.Ptr(), texture->m_format, &pos, &dims, pitches.Ptr(), &rect,
        levels);
    for (uint32_t level = 0; level < levels; ++level)
        locked->UnlockRect(level);
    // The locks recorded no change, so the region is marked by hand, in the coordinates of the top
    // level. Without it Direct3D would not know what to carry over to video memory.
    const RECT dirty = { (LONG)left, (LONG)top, (LONG)right, (LONG)bottom };
    DX_CHECK(locked->AddDirtyRect(&dirty));
    // Copies the marked parts from the staging texture to the target. It must come after the
    // unlocks and after the region is marked.
    if (texture->m_bufferStaging)
        DX_CHECK(context->device->UpdateTexture(texture->m_bufferStaging, plain));
}

uint32_t DxCmdTextureChanged (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdTextureChanged cmd = DxRecordRead<DdiCmdTextureChanged>(record, bytes);
    // A lost device remakes the texture from the core's pixels at the restore anyway.
    if (context->devLost)
        DxTexDestroy(context, cmd.textureId);
    else
        DxTexUpdateRegion(context, cmd.textureId, cmd.x0, cmd.y0, cmd.x1, cmd.y1);
    return DDI_RESULT_OK;
}

// On false the width and height are left untouched, so the caller has to test the result before
// using them.
bool DxTexGetSize (DxContext * context, uint32_t textureId, uint32_t * width, uint32_t * height) {
    if (s_texSteps)
        return s_texSteps->getSize(context, textureId, width, height);
    const DxTexture * texture = DxTexFind(context, textureId);
    if (!texture)
        return false;
    *width  = texture->width;
    *height = texture->height;
    return true;
}

// Gives the top level of a texture, for a cube that of its positive X face. On success the caller
// owns a reference to the surface and must release it. A target asked for with readBack comes as a
// copy in system memory; any other texture gives its own surface.
uint32_t DxTexGetSurface (DxContext * context, uint32_t textureId, bool readBack, bool renderTarget,
                          uint32_t * format, uint32_t * width, uint32_t * height, IDirect3DSurface9 ** surface) {
    if (s_texSteps)
        return s_texSteps->getSurface(context, textureId, readBack, renderTarget, format, width, height, surface);
    *surface = nullptr;
    DxTexture * texture = DxTexFind(context, textureId);
    if (!texture)
        texture = DxTexCreate(context, textureId);
    if (renderTarget && !IsRenderTarget(texture))
        return DDI_RESULT_NOT_SUPPORTED;
    if (!texture->texture)
        return DDI_RESULT_OUT_OF_VIDMEM;
    *format = texture->m_format;
    *width  = texture->width;
    *height = texture->height;
    IDirect3DSurface9 * level = nullptr;
    const HRESULT got = texture->m_type == DDI_TEXTURE_CUBE
        ? static_cast<IDirect3DCubeTexture9 *>(texture->texture)->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &level)
        : static_cast<IDirect3DTexture9 *>(texture->texture)->GetSurfaceLevel(0, &level);
    if (FAILED(got))
        return SurfaceResult(context, got);
    if (!readBack || !IsRenderTarget(texture)) {
        *surface = level;
        return DDI_RESULT_OK;
    }
    // The staging texture is kept for the next read. It needs only one level here, while
    // DxTexUpdateRegion replaces it if the target has more.
    if (!texture->m_bufferStaging && FAILED(context->device->CreateTexture(texture->width, texture->height, 1, 0,
            s_formats[texture->m_format].d3d, D3DPOOL_SYSTEMMEM, &texture->m_bufferStaging, nullptr))) {
        level->Release();
        return DDI_RESULT_OUT_OF_VIDMEM;
    }
    IDirect3DSurface9 * staging = nullptr;
    DX_CHECK(texture->m_bufferStaging->GetSurfaceLevel(0, &staging));
    const HRESULT copied = context->device->GetRenderTargetData(level, staging);
    // The texture's own surface was needed only as the source of the copy, so it is released
    // before the result is looked at, on success and failure alike.
    level->Release();
    if (FAILED(copied)) {
        staging->Release();
        return SurfaceResult(context, copied);
    }
    *surface = staging;
    return DDI_RESULT_OK;
}

//===========================================================================
// Detail and video memory
//===========================================================================
void DxTexSetDetail (DxContext * context, uint32_t skippedLevels) {
    if (skippedLevels == context->texDetail)
        return;
    context->texDetail = skippedLevels;
    if (context->devLost)
        return;
    uint32_t reduced = 0;
    for (DxTexture * texture = context->texList.Head(); texture; texture = context->texList.Next(texture)) {
        // Sets each texture back to what the setting asks, which also undoes what the balancing
        // had taken.
        ApplySkip(texture, SettingSkip(context, texture));
        reduced += texture->skip > skippedLevels;
    }
    // Counted afresh because texDetail has already changed: ApplySkip compares the old skip with
    // the new setting, so its running count would not hold across the change.
    context->texReducedCount = reduced;
}

// Changes detail by at most a few levels per call. Above the video memory it takes levels from up
// to four textures; well below it, and long enough after the last reduction, it gives one level
// back to one texture.
void DxTexBalanceMemory (DxContext * context, uint64_t surfaceBytes) {
    const uint64_t video = context->videoMemory;
    // Does nothing when the memory size is unknown, or when the surfaces alone fill seven eighths
    // of it: with 256 MB, from 224 MB on.
    if (!video || surfaceBytes >= video * 7 / 8)
        return;
    uint64_t total = surfaceBytes + context->frameResourceBytes;
    TArray<DxTexture *> found;
    if (total > video) {
        // Noted even when no texture turns out to be reducible, so the wait before a level comes
        // back restarts with every frame that is over the limit.
        context->texLastReduction = context->frameNumber;
        CollectBalanced(context, &found);
        DxTexture ** first = found.Ptr();
        // Textures already down to their last level are dropped. remove_if only moves the others
        // to the front and leaves the array's count alone, so from here on the range first to last
        // is what counts.
        DxTexture ** last  = std::remove_if(first, first + found.Count(), [] (const DxTexture * texture) {
            return texture->skip + 1 >= texture->levels;
        });
        // Least reduced first; of those, the farthest.
        std::stable_sort(first, last, [] (const DxTexture * a, const DxTexture * b) {
            return a->skip != b->skip ? a->skip < b->skip : a->distance > b->distance;
        });
        for (DxTexture ** it = first; it != last && it - first < (ptrdiff_t)DX_TEX_REDUCE_PER_FRAME && total > video;
             ++it) {
            // ApplySkip overwrites the size, so the old one is saved. A 1024 x 1024 texture of 32
            // bits with 11 levels goes from 5592405 to 1398101 bytes at its first skip, which
            // takes 4194304 off the total.
            const uint64_t before = (*it)->bytes;
            if (ApplySkip(*it, (*it)->skip + 1))
                total -= before - (*it)->bytes;
        }
        return;
    }
    // The roof lies 1 MB below the limit. Without this gap a regained level could push the next
    // frame over the limit and be taken away again.
    const uint64_t roof = video > DX_TEX_REGAIN_MARGIN ? video - DX_TEX_REGAIN_MARGIN : 0;
    // The cheap tests come first: no texture is reduced beyond the setting, or too few frames have
    // passed. After a reduction in frame 1000, frame 1601 is the first in which a level can
    // return.
    if (!context->texReducedCount || context->frameNumber - context->texLastReduction <= DX_TEX_REGAIN_FRAMES
        || total >= roof)
        return;
    CollectBalanced(context, &found);
    DxTexture ** first = found.Ptr();
    // Only textures reduced beyond the setting may regain a level, so balancing never gives more
    // detail than the setting allows. It also makes sure that skip - 1 below can't wrap.
    DxTexture ** last  = std::remove_if(first, first + found.Count(), [context] (const DxTexture * texture) {
        return texture->skip <= context->texDetail;
    });
    // Most reduced first; of those, the nearest.
    std::stable_sort(first, last, [] (const DxTexture * a, const DxTexture * b) {
        return a->skip != b->skip ? a->skip > b->skip : a->distance < b->distance;
    });
    for (DxTexture ** it = first; it != last; ++it) {
        const DxTexture * texture = *it;
        const uint64_t larger = DxTexBytes(texture->width, texture->height, texture->levels, texture->bits,
            texture->skip - 1);
        // Swaps the texture's present size for the larger one. With 256 MB the roof is 255 MB: a
        // level that adds 4 MB fits a total of 250 MB but not one of 252 MB. If it doesn't fit,
        // the next candidate is tried; the first that fits ends the call.
        if (total - texture->bytes + larger < roof) {
            ApplySkip(*it, texture->skip - 1);
            return;
        }
    }
}

// The pointer is kept, not the structure, so the steps must outlive their use. Null brings back
// the driver's own code.
void IDxSetTexSteps (const DxTexSteps * steps) {
    s_texSteps = steps;
}
