// Composite textures: the blit textures a player model owns, the model built on them,
// the components' rectangle blits (plain, or tinted through a colour mask) and the team
// colour and guild cape texture. All of it is queued on the graphics core's modifiable
// textures and done there later, in queue order.
#include "vd/composite/cpslocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/map/cubemap/cubemap.h"
#include "vd/const/constcolor.h"
#include "vd/const/constguild.h"
#include "vd/guild/guildcli.h"

namespace {

// Resolution 1 halves every size and rectangle.
const uint32_t s_scaleR[] = { 1, 2 };
// CheckBlitArgs and the functions below bound the resolution by this array's length before they
// index it, so a new resolution needs its divisor here.
static_assert(ARRSIZE(s_scaleR) == COMPOSITE_RESOLUTIONS, "s_scaleR out of step with the resolutions");

// The guild tabard record: three packed colours, then shape, design, emblem and trim.
const unsigned TABARD_BACKGROUND = 0;
const unsigned TABARD_DESIGN_COLOR = 1;
const unsigned TABARD_EMBLEM_COLOR = 2;
const unsigned TABARD_SHAPE = 3;
const unsigned TABARD_DESIGN = 4;
const unsigned TABARD_EMBLEM = 5;
const unsigned TABARD_TRIM = 6;
const uint32_t TRIM_TYPES = 14;                 // 0 none, 1..13
const float    DESIGN_DARKER = 0.25f;           // a team colour's design, darker than its cloth
// In full-resolution texels: IBuildTeamTexture subtracts it before dividing by the resolution's
// scale.
const uint32_t EMBLEM_LEFT_MARGIN = 64;
const uint32_t TINTED_MIN_SIDE = 4;             // a texture's least side

// The trims' colour shifts: brightness, contrast, hue, saturation, value.
const float s_trim[TRIM_TYPES][5] = {
    { 0, 1, 0, 1, 1 },                  // 0: no trim
    { 0.15f, 0.6f, 0.0f, 0.0f, 1.0f },
    { 0.15f, 1.0f, 0.8f, 0.65f, 1.0f },
    { 0.15f, 1.0f, 0.6f, 0.9f, 0.4f },
    { 0.15f, 0.9f, 0.0f, 0.9f, 0.35f },
    { 0.15f, 1.0f, 3.8f, 0.8f, 0.5f },
    { 0.15f, 0.8f, 2.2f, 0.6f, 0.7f },
    { 0.15f, 0.5f, 5.0f, 1.0f, 0.2f },
    { 0.15f, 1.0f, 0.5f, 0.8f, 0.7f },
    { 0.15f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 0.3f, 0.8f, 0.0f, 0.0f, 1.0f },
    { 0.15f, 1.0f, 5.8f, 0.7f, 0.6f },
    { 0.3f, 1.0f, 0.0f, 0.0f, 1.0f },
    { 0.9f, 1.0f, 2.8f, 0.9f, 1.0f },
};

// Takes the five values in the column order of s_trim. The shifts filled in by the ConstColor
// calls pass through here as well, so they all have to share that order.
void Adjust (HGrTexture texture, const float shift[5]) {
    GrTextureAdjustColor(texture, shift[0], shift[1], shift[2], shift[3], shift[4]);
}

// Smallest power of two not below the value: 0 and 1 give 1, 5 gives 8, 8 stays 8.
uint32_t NextPow2 (uint32_t value) {
    uint32_t pow2 = 1;
    // The second test stops at the top bit. Without it a value above 0x80000000 would shift pow2
    // out to 0 and the loop would never end.
    while (pow2 < value && pow2 < 0x80000000)
        pow2 <<= 1;
    return pow2;
}

// The preconditions shared by IBlitComponent and ITextureBlit, checked before either of them
// indexes s_scaleR.
void CheckBlitArgs (uint32_t profession, unsigned blitSlot, uint32_t component, uint32_t resolution) {
    ASSERT(profession < COMPOSITE_PROFESSIONS && "profession < CHAR_PROFESSIONS");
    ASSERT(blitSlot < MODEL_NUM_TEX_BLITIDS && "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERT(component < COMPOSITE_COMPONENTS && "component < COMPOSITE_COMPONENTS");
    ASSERT(resolution < ARRSIZE(s_scaleR) && "resolution < arrsize(s_scaleR)");
}

// The model's texture of a blit slot (a new handle), or null.
HGrTexture BlitTexture (HModel model, unsigned blitSlot) {
    // Callers test the result for null and must destroy a non-null handle on every way out.
    HGrTexture texture = nullptr;
    ModelGetTexture(model, blitSlot, &texture, nullptr);
    return texture;
}

// One rectangle of a component, in the blit texture's and the component texture's
// coordinates at the resolution.
void RectAt (const ConstCompositeBlit & r, const Rect2u & bounds, uint32_t scale, Coord2u * dest, Rect2u * source) {
    *dest = { r.x / scale, r.y / scale };
    *source = { (r.x - bounds.x0) / scale, (r.y - bounds.y0) / scale, (r.x + r.width - bounds.x0) / scale,
                (r.y + r.height - bounds.y0) / scale };
}

} // namespace

namespace Composite {

// Union of the component's rectangles in full-resolution texels; callers divide by the scale
// themselves. Rectangles at (0, 0) and (64, 32), both 64 x 64, give (0, 0) to (128, 96). The box
// starts inside out, with its minimum at the slot's far corner and its maximum at 0, so that the
// first rectangle inside the texture sets all four edges.
bool IGetComponentBounds (uint32_t profession, uint32_t sex, unsigned blitSlot, uint32_t component, Rect2u * bounds) {
    uint32_t width, height, count = 0;
    ConstCompositeGetDims(blitSlot, &width, &height);
    *bounds = { width, height, 0, 0 };
    const ConstCompositeBlit * rects = ConstCompositeGetBlits(profession, sex, blitSlot, component, &count);
    for (uint32_t i = 0; i < count; ++i) {
        bounds->x0 = rects[i].x < bounds->x0 ? rects[i].x : bounds->x0;
        bounds->y0 = rects[i].y < bounds->y0 ? rects[i].y : bounds->y0;
        bounds->x1 = rects[i].x + rects[i].width > bounds->x1 ? rects[i].x + rects[i].width : bounds->x1;
        bounds->y1 = rects[i].y + rects[i].height > bounds->y1 ? rects[i].y + rects[i].height : bounds->y1;
    }
    // With no rectangles the box is still inside out, and with only empty ones it has no area;
    // both answer false.
    return bounds->x0 < bounds->x1 && bounds->y0 < bounds->y1;
}

// Rounds both sides up to powers of two and never leaves the texture taller than wide: 100 x 30
// becomes 128 x 32, 30 x 100 becomes 128 x 128, and 1 x 1 becomes 4 x 4.
void ITintedDims (uint32_t width, uint32_t height, uint32_t * outWidth, uint32_t * outHeight) {
    // The blit rectangles come from the game data: a component a few texels wide still
    // gets a texture's least sides.
    *outWidth = std::max(NextPow2(width), TINTED_MIN_SIDE);
    *outHeight = std::max(NextPow2(height), TINTED_MIN_SIDE);
    // Only the width is raised; a wide texture keeps its smaller height.
    if (*outWidth < *outHeight)
        *outWidth = *outHeight;
}

// Creates a blank texture with the slot's own format and dimensions, divided by the resolution's
// scale. The handle belongs to the caller.
HGrTexture ICreateBlitTexture (unsigned blitSlot, uint32_t resolution, uint32_t textureFlags) {
    ASSERT(resolution < ARRSIZE(s_scaleR) && "resolution < arrsize(s_scaleR)");
    uint32_t width, height;
    ConstCompositeGetDims(blitSlot, &width, &height);
    const EGrFormat format = (EGrFormat)ConstCompositeGetFormat(blitSlot);
    const uint32_t scale = s_scaleR[resolution];
    // Resolution 1 also marks the texture as reduced, on top of whatever flags the caller chose.
    const uint32_t flags = textureFlags | (resolution ? COMPOSITE_TEXTURE_REDUCED : 0);
    return GrTextureCreateBlank(format, { width / scale, height / scale }, 0, flags);
}

// Creates the blit textures and finds a cube, hands them to the new model in one array indexed by
// slot, then gives up the local handles. Later blits get at the textures through the model, by way
// of BlitTexture.
HModel ICreatePlayerModel (uint32_t skeletonFileId, uint32_t resolution, const MathVec3 & position,
                           uint32_t modelFlags) {
    // Zeroed because slots may go unfilled: with MODEL_CREATE_DROP_EMPTY_BLITS the emblem and skin
    // entries stay null, and are passed on as null both to the model and to the release loop.
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    textures[COMPOSITE_BLIT_ARMOR] = ICreateBlitTexture(COMPOSITE_BLIT_ARMOR, resolution, COMPOSITE_TEXTURE_FLAGS);
    if (!(modelFlags & MODEL_CREATE_DROP_EMPTY_BLITS)) {
        textures[COMPOSITE_BLIT_EMBLEM] = ICreateBlitTexture(COMPOSITE_BLIT_EMBLEM, resolution, COMPOSITE_TEXTURE_FLAGS);
        textures[COMPOSITE_BLIT_SKIN] = ICreateBlitTexture(COMPOSITE_BLIT_SKIN, resolution, COMPOSITE_TEXTURE_FLAGS);
    }
    // The environment's reflections: the map's own, else the default cube.
    HGrTextureCube cube = MapCubeMapGetFirst(1);
    // Whichever way the cube was obtained, its handle is released in the loop at the end.
    if (!cube) {
        wchar_t path[FILE_ID_MAX_PATH];
        CompositeDataFileIdToPath(COMPOSITE_FILE_CUBE, path, ARRSIZE(path));
        cube = GrTextureCubeCreateFromFile(path, 0);
    }
    // The cube travels in the texture array under a cast, so the release loop has to single out
    // this slot and destroy it as a cube.
    textures[COMPOSITE_CUBE_SLOT] = (HGrTexture)cube;
    wchar_t skeleton[FILE_ID_MAX_PATH];
    CompositeDataFileIdToPath(skeletonFileId, skeleton, ARRSIZE(skeleton));
    HModel model = ModelCreateComposite(skeleton, position, modelFlags, textures);
    ASSERT(model);
    // Must follow ModelCreateComposite, which still needs the handles.
    for (unsigned slot = 0; slot < MODEL_NUM_TEX_BLITIDS; ++slot) {
        if (slot == COMPOSITE_CUBE_SLOT)
            GrTextureCubeDestroy(cube);
        else
            GrTextureDestroy(textures[slot]);
    }
    return model;
}

// Copies a component's texture into the model's blit texture, rectangle by rectangle. The
// component texture covers only the component's bounding box, so sources are measured from the
// corner of that box and destinations from the corner of the blit texture. A model without a
// texture in this slot is left alone without a log line.
void IBlitComponent (HModel model, HGrTexture texture, uint32_t profession, uint32_t sex, unsigned blitSlot,
                     uint32_t component, uint32_t resolution, uint32_t bltFlags) {
    CheckBlitArgs(profession, blitSlot, component, resolution);
    HGrTexture dest = BlitTexture(model, blitSlot);
    if (!dest)
        return;
    Rect2u bounds;
    uint32_t count = 0;
    const ConstCompositeBlit * rects = ConstCompositeGetBlits(profession, sex, blitSlot, component, &count);
    if (IGetComponentBounds(profession, sex, blitSlot, component, &bounds)) {
        for (uint32_t i = 0; i < count; ++i) {
            Coord2u at;
            Rect2u source;
            // RectAt divides each edge by the scale separately, so rectangles that touch at full
            // size still touch when halved. With bounds starting at (128, 0), a 64 x 128 rectangle
            // at (128, 0) and scale 2 lands at (64, 0) and reads (0, 0) to (32, 64).
            RectAt(rects[i], bounds, s_scaleR[resolution], &at, &source);
            GrTextureBlt(dest, at, texture, source, 0, bltFlags);
        }
    }
    GrTextureDestroy(dest);
}

// Like IBlitComponent, but the colour operation is applied to a private copy of the texture, so
// the caller's texture keeps its colours. Without a mask the tinted copy is blitted alone. With
// one, the untinted texture goes down first and the tinted copy is blended over it, weighted by
// the mask's alpha.
void ITextureBlit (HModel model, HGrTexture texture, uint32_t profession, uint32_t sex, unsigned blitSlot,
                   uint32_t component, uint32_t resolution, uint32_t bltFlags, const CICompositeColorOp * color,
                   HGrTexture mask) {
    CheckBlitArgs(profession, blitSlot, component, resolution);
    ASSERT(color);
    HGrTexture dest = BlitTexture(model, blitSlot);
    if (!dest) {
        LogMsg(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitSlot);
        return;
    }
    Rect2u bounds;
    uint32_t count = 0;
    const ConstCompositeBlit * rects = ConstCompositeGetBlits(profession, sex, blitSlot, component, &count);
    // A component the tables give no rectangles has nothing to paint.
    if (!IGetComponentBounds(profession, sex, blitSlot, component, &bounds)) {
        // The handle from BlitTexture has to be released on this early way out too.
        GrTextureDestroy(dest);
        return;
    }
    const uint32_t scale = s_scaleR[resolution];
    HGrTexture tinted;
    if (mask) {
        uint32_t width, height;
        // The box is scaled before it is rounded: a 100 x 60 box gives 128 x 64 at resolution 0,
        // and its half, 50 x 30, gives 64 x 32 at resolution 1.
        ITintedDims((bounds.x1 - bounds.x0) / scale, (bounds.y1 - bounds.y0) / scale, &width, &height);
        tinted = GrTextureCreateBlank(GR_FORMAT_DXT5, { width, height }, 0, COMPOSITE_TEXTURE_FLAGS);
        // Copied to the origin without scaling, so one source rectangle fits both the plain and
        // the tinted texture.
        GrTextureCopy(tinted, { 0, 0 }, texture, 0);
        // Takes only the mask's alpha and keeps the component's colours, which makes that alpha
        // the blend weight of the tint.
        GrTextureCopy(tinted, { 0, 0 }, mask, GR_BLT_PRESERVE_DEST_RGB);
    }
    else
        tinted = GrTextureDuplicate(texture);
    // Queued ahead of the blits below, which therefore read the tinted colours.
    color->Apply(tinted);
    for (uint32_t i = 0; i < count; ++i) {
        Coord2u at;
        Rect2u source;
        RectAt(rects[i], bounds, scale, &at, &source);
        if (mask) {
            GrTextureBlt(dest, at, texture, source, 0, bltFlags);
            // Must come after the plain blit, which would otherwise cover it. The destination
            // keeps the alpha that the plain blit gave it.
            GrTextureBlt(dest, at, tinted, source, 0, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        }
        else
            GrTextureBlt(dest, at, tinted, source, 0, bltFlags);
    }
    // The queued blits still read this temporary, so it may go only once they are done.
    GrTextureDestroyWhenDone(tinted);
    GrTextureDestroy(dest);
}

// Builds the texture from the bottom up: the shape's base, the cloth colour over all of it, then
// the design, trim and emblem of the cape. A team colour without a cape uses shape 0 and stops
// after the cloth. When both are given, the team colour replaces the cape's cloth and design
// colours, while trim and emblem keep their own.
void IBuildTeamTexture (HGrTexture texture, uint32_t resolution, uint32_t teamColorId, const GuildCape * tabard) {
    // Without a team colour the cloth colour is read from the cape, so one of the two has to be
    // there.
    ASSERT(teamColorId || tabard);
    ASSERT(resolution < ARRSIZE(s_scaleR) && "resolution < arrsize(s_scaleR)");
    const uint32_t cacheFlags = resolution ? COMPOSITE_CACHE_REDUCED | COMPOSITE_CACHE_PLACEHOLDER : 0;
    const uint32_t scale = s_scaleR[resolution];
    // A cape's fields come from servers: a field outside its table skips its layer.
    uint32_t shapeIndex = 0;
    bool shapeValid = true, designValid = true, emblemValid = true, trimValid = true;
    if (tabard) {
        const uint32_t * w = tabard->words;
        // Each flag guards a table lookup further down. A bad shape costs the base, and with it
        // the design and the trim, but the emblem is still drawn.
        shapeValid = w[TABARD_SHAPE] < CONST_GUILD_CAPE_SHAPES;
        designValid = w[TABARD_DESIGN] < CONST_GUILD_CAPE_PATTERNS;
        emblemValid = w[TABARD_EMBLEM] < CONST_GUILD_EMBLEMS;
        trimValid = w[TABARD_TRIM] < TRIM_TYPES;
        if (!shapeValid || !designValid || !emblemValid || !trimValid)
            LogMsg(2, "Composite: cape shape %u, design %u, emblem %u, trim %u out of range; those layers skipped",
                w[TABARD_SHAPE], w[TABARD_DESIGN], w[TABARD_EMBLEM], w[TABARD_TRIM]);
        shapeIndex = shapeValid ? w[TABARD_SHAPE] : 0;
    }
    // Index 0 merely keeps the reference valid when the shape is out of range; shapeValid is
    // tested before its files are used.
    const ConstGuildCapeShape & shape = ConstGuildGetCapeShape(shapeIndex);
    HGrTexture base = nullptr;
    if (shapeValid && shape.fileIds[0]) {
        base = CompositeCacheGetTexture(shape.fileIds[0], cacheFlags, nullptr);
        GrTextureCopy(texture, { 0, 0 }, base, 0);
    }

    float cloth[5], shift[5];
    if (teamColorId)
        ConstColorGetTeamColorShift(teamColorId, cloth);
    else
        ConstColorGetGuildColor(tabard->words[TABARD_BACKGROUND], cloth);
    // Recolours the whole texture, so it has to be queued before the other layers, or it would
    // shift their colours as well.
    Adjust(texture, cloth);
    if (tabard) {
        const uint32_t * w = tabard->words;
        const uint32_t design = designValid ? ConstGuildGetCapePattern(w[TABARD_DESIGN]) : 0;
        // The design is cut out of the base's cloth, so without a base there is nothing to colour.
        if (design && base) {
            HGrTexture designTexture = CompositeCacheGetTexture(design, cacheFlags, nullptr);
            HGrTexture layer = GrTextureDuplicate(base);
            // The layer now has the base's colours and the design's alpha; once tinted, it blends
            // in only where the design is.
            GrTextureCopy(layer, { 0, 0 }, designTexture, GR_BLT_PRESERVE_DEST_RGB);
            if (teamColorId) {
                ConstColorGetTeamColorShift(teamColorId, shift);
                // Index 0 is brightness: a team shift of 0.4 becomes 0.15 for the design.
                shift[0] -= DESIGN_DARKER;
            }
            else
                ConstColorGetGuildColor(w[TABARD_DESIGN_COLOR], shift);
            Adjust(layer, shift);
            GrTextureCopy(texture, { 0, 0 }, layer, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
            GrTextureDestroyWhenDone(layer);
            GrTextureDestroy(designTexture);
        }
        // Trim 0 means none, so the s_trim row used below is one of 1..13.
        if (trimValid && w[TABARD_TRIM] && shapeValid && shape.fileIds[1]) {
            HGrTexture trim = CompositeCacheGetTexture(shape.fileIds[1], cacheFlags, nullptr);
            // A copy, because the tint and the alpha unpacking below alter the texture, and the
            // one from the cache must stay as it is.
            HGrTexture layer = GrTextureDuplicate(trim);
            // Two passes over the same layer: this one writes only alpha, before the layer is
            // tinted and its alpha unpacked; the second writes only colour and leaves that alpha
            // in place.
            GrTextureCopy(texture, { 0, 0 }, layer, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
            Adjust(layer, s_trim[w[TABARD_TRIM]]);
            GrTextureUnpackAlpha(layer, 1);
            GrTextureCopy(texture, { 0, 0 }, layer, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
            GrTextureDestroyWhenDone(layer);
            GrTextureDestroy(trim);
        }
        const uint32_t emblem = emblemValid ? ConstGuildGetEmblem(w[TABARD_EMBLEM]) : 0;
        if (emblem) {
            uint32_t width, height;
            ConstCompositeGetDims(COMPOSITE_BLIT_EMBLEM, &width, &height);
            // Two thirds of the width, rounded down to a multiple of 4, less the margin. A width
            // of 256 gives 170, then 168, then 104, or 52 at resolution 1. The sum is unsigned, so
            // the slot has to be at least 96 wide.
            const Coord2u at = { ((2 * width / 3) / 4 * 4 - EMBLEM_LEFT_MARGIN) / scale, 0 };
            HGrTexture emblemTexture = CompositeCacheGetTexture(emblem, cacheFlags, nullptr);
            HGrTexture layer = GrTextureDuplicate(emblemTexture);
            // The same two passes as for the trim, alpha first and tinted colour second, both at
            // the emblem's offset.
            GrTextureCopy(texture, at, layer, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
            ConstColorGetGuildColor(w[TABARD_EMBLEM_COLOR], shift);
            Adjust(layer, shift);
            GrTextureUnpackAlpha(layer, 1);
            GrTextureCopy(texture, at, layer, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
            GrTextureDestroyWhenDone(layer);
            GrTextureDestroy(emblemTexture);
        }
    }
    // Held until here because the design layer is duplicated from it; null when the shape was out
    // of range or has no base file.
    GrTextureDestroy(base);
}

} // namespace Composite
