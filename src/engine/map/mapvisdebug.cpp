// The visibility debug display: a 256 x 256 picture of the window's first 512 x 512
// tiles (terrain colours above the water, one colour below it, hidden cells darkened)
// on a small quad in front of the camera, and boxes over the cells near the camera
// (green seen, red hidden, blue the camera's cell).
#include <cstring>
#include "engine/map/mapvislocal.h"
#include "engine/map/mapiter.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

const unsigned DEBUG_TILES      = 2 * DEBUG_CX;          // tiles across the picture
const uint16_t TILE_COLOUR_GREY = 0x8410;                // until the terrain's tile colours exist
// At most 33 x 33 = 1089 boxes of 8 vertices, so the largest index is 8711. The indices are 16
// bits wide, which limits this reach to 44 cells.
const unsigned BOX_REACH        = 16;                    // cells around the camera's
const unsigned BOX_MARKED_X     = 136, BOX_MARKED_Y = 129;
const float    LINE_BOUNDS      = 90000;
const float    BOX_UNITS        = 192;
const uint32_t COLOUR_SEEN = 0xFF00FF00, COLOUR_HIDDEN = 0xFFFF0000, COLOUR_CAMERA = 0xFF0000FF,
               COLOUR_MARKED = 0xFF00FFFF;
// The picture in camera space: a small square up and left of the view's centre.
const MathVec3 QUAD_CENTRE = { -40, 25, 100 };
const float    QUAD_HALF   = 15;

struct DebugState {
    // One entry for each possible RGB565 pixel, so darkening is a plain lookup.
    uint16_t   darken[65536];
    bool       darkenBuilt = false;
    uint16_t   image[DEBUG_CX * DEBUG_CY];
    bool       imageDrawn = false;
    HGrModel   overlay = nullptr;
    HGrModel   lines = nullptr;
    HGrDynaset lineSet = nullptr;
};

DebugState * s_debug;

// Creates the state on first use and fills the darkening table once; MapVisDebugRelease keeps
// both.
DebugState & Debug () {
    if (!s_debug)
        s_debug = new DebugState;
    if (!s_debug->darkenBuilt) {
        for (unsigned p = 0; p < 65536; ++p) {
            const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            // Mixes the three channels towards grey at about half brightness. White (31, 63, 31)
            // gives 249 >> 4 = 15, 250 >> 3 = 31 and 15, that is 0x7BEF.
            const unsigned r2 = (g + 4 * r + 2 * b) >> 4;
            const unsigned g2 = (2 * (g + r + b)) >> 3;
            const unsigned b2 = (g + 2 * r + 4 * b) >> 4;
            s_debug->darken[p] = (uint16_t)((r2 & 31) << 11 | (g2 & 63) << 5 | (b2 & 31));
        }
        s_debug->darkenBuilt = true;
    }
    return *s_debug;
}

// Accepts a null model and clears the caller's handle, so closing twice does no harm.
void CloseModel (HGrModel * model) {
    if (*model)
        HandleClose((HHandle)*model);
    *model = nullptr;
}

// Paints in passes over one buffer: background, terrain, then two darkening passes that read back
// what is already there. Needs a current map.
void DrawImage () {
    DebugState & d = Debug();
    const MapVisWindow & w = IMapVisGetWindow();
    const CMap * map = MapGetCurrent();
    ASSERT(map);
    for (uint16_t & pixel : d.image)
        pixel = MAP_VIS_DEBUG_BACKGROUND;

    // The tiles of the intersection within the picture's reach.
    const int64_t x1 = (int64_t)w.originX + DEBUG_TILES < w.x1 ? (int64_t)w.originX + DEBUG_TILES : w.x1;
    // 64-bit sums keep the comparison with the map's edge from wrapping. With an origin at tile
    // 100 the picture reaches tile 612, or the intersection's end if that comes first.
    const int64_t y1 = (int64_t)w.originY + DEBUG_TILES < w.y1 ? (int64_t)w.originY + DEBUG_TILES : w.y1;
    const float plane = IMapVisGetReflectionZ();
    // Without terrain, or with an empty intersection, the background stays and is still darkened
    // below.
    if (map->terrain && x1 > (int64_t)w.x0 && y1 > (int64_t)w.y0) {
        const MapTileRect rect = { w.x0, w.y0, (uint32_t)x1, (uint32_t)y1 };
        CTileCursor<float> heights;
        CTileCursor<uint8_t> tiles;
        MapTileCursorBegin(&heights, rect);
        MapTileIdCursorBegin(&tiles, rect);
        // The cursors are not indexed, so both must step once per tile, in the same row order as
        // these loops.
        for (uint32_t y = rect.y0; y < rect.y1; ++y)
            for (uint32_t x = rect.x0; x < rect.x1; ++x, heights.Next(), tiles.Next()) {
                // Two tiles share a pixel along each axis: with the origin at 100, tiles 106 and
                // 107 both give 3. Of the four tiles in a pixel, the last one visited sets the
                // colour.
                const unsigned xImage = (unsigned)((int64_t)x - w.originX) >> 1;
                const unsigned yImage = (unsigned)((int64_t)y - w.originY) >> 1;
                ASSERT(xImage < DEBUG_CX);
                ASSERT(yImage < DEBUG_CY);
                (void)*tiles;
                // Smaller z is higher, so a tile exactly at the plane counts as under water.
                d.image[yImage * DEBUG_CX + xImage] = *heights < plane ? TILE_COLOUR_GREY : MAP_VIS_DEBUG_UNDERWATER;
            }
    }

    // Hidden cells of level 0, then of level 4, darkened.
    const uint32_t * level0 = MapVisGetLevel(MAP_VIS_DIRECT, 0, nullptr);
    // A pixel is one cell here. The row stride stays 13 words although the picture reads only the
    // first 8 of them.
    for (unsigned y = 0; y < DEBUG_CY; ++y)
        for (unsigned x = 0; x < DEBUG_CX; ++x)
            if (!(level0[y * MAP_CX_DWORDS + (x >> 5)] >> (x & 31) & 1))
                d.image[y * DEBUG_CX + x] = d.darken[d.image[y * DEBUG_CX + x]];
    const unsigned levelShift = MAP_VIS_MIP_LEVELS - 1;
    const unsigned levelMask = (1u << levelShift) - 1;
    ASSERT(!(DEBUG_CY & levelMask));
    const uint32_t * level4 = MapVisGetLevel(MAP_VIS_DIRECT, levelShift, nullptr);
    // 25 blocks fit in one word per row. Pixel (200, 40) lies in block (12, 2), so it tests bit 12
    // of word 2. A pixel hidden at both levels is darkened twice.
    const unsigned level4Words = ((MAP_CX >> levelShift) + 31) >> 5;
    for (unsigned y = 0; y < DEBUG_CY; ++y)
        for (unsigned x = 0; x < DEBUG_CX; ++x) {
            const unsigned bx = x >> levelShift, by = y >> levelShift;
            if (!(level4[by * level4Words + (bx >> 5)] >> (bx & 31) & 1))
                d.image[y * DEBUG_CX + x] = d.darken[d.image[y * DEBUG_CX + x]];
        }
    d.imageDrawn = true;
}

// Makes the texture, material and model anew from the current image, after closing the previous
// model.
void BuildOverlay () {
    DebugState & d = Debug();
    CloseModel(&d.overlay);
    void ** bits = ImgAlloc(GR_FORMAT_RGB565, { DEBUG_CX, DEBUG_CY }, 1, nullptr);
    memcpy(bits[0], d.image, sizeof(d.image));
    // The texture takes over the pixel memory, so it is not freed here.
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_RGB565, { DEBUG_CX, DEBUG_CY }, 1,
        GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_SINGLE_LEVEL);
    const uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    GrTextureDestroy(texture);
    d.overlay = GrBuildRectModel(-QUAD_HALF, -QUAD_HALF, QUAD_HALF, QUAD_HALF, 0, GR_BUILD_LAYOUT_UNIT, material);
    GrMaterialDestroy(material);
}

// Written straight into the locked vertex buffer, so the fields must match the position and
// diffuse layout given to GrDynasetCreate.
struct LineVertex {
    float    x, y, z;
    uint32_t colour;
};

void BuildBoxes () {
    DebugState & d = Debug();
    const MapVisWindow & w = IMapVisGetWindow();
    const MapVisCell * heights = IMapVisGetHeights();
    const uint32_t * working = IMapVisGetWorking(MAP_VIS_DIRECT);
    const CMap * map = MapGetCurrent();
    ASSERT(map);
    // The vertex set and its model are made together once; later updates only refill the buffers.
    if (!d.lineSet) {
        d.lineSet = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0);
        HGrMaterial material = GrBuildSolidMaterial(0xFFFFFFFF);
        GrGeosetHandle * geometry = (GrGeosetHandle *)d.lineSet;
        d.lines = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrMaterialDestroy(material);
    }
    // Clamped to the window, testing before the unsigned subtraction can wrap. A camera at cell 10
    // gives cells 0 to 26.
    const unsigned x0 = w.cameraX > BOX_REACH ? w.cameraX - BOX_REACH : 0;
    const unsigned y0 = w.cameraY > BOX_REACH ? w.cameraY - BOX_REACH : 0;
    const unsigned x1 = w.cameraX + BOX_REACH < MAP_CX ? w.cameraX + BOX_REACH + 1 : MAP_CX;
    const unsigned y1 = w.cameraY + BOX_REACH < MAP_CY ? w.cameraY + BOX_REACH + 1 : MAP_CY;
    const unsigned boxes = (x1 - x0) * (y1 - y0);
    LineVertex * v = (LineVertex *)GrDynasetLockVertices(d.lineSet, boxes * 8);
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x) {
            const MapVisCell & cell = heights[y * MAP_VIS_GRID_COLUMNS + x];
            // Heights and bits have different row strides. The bits come from the working grid,
            // not the published level that DrawImage reads.
            uint32_t colour = working[y * MAP_CX_DWORDS + (x >> 5)] >> (x & 31) & 1 ? COLOUR_SEEN : COLOUR_HIDDEN;
            if (x == w.cameraX && y == w.cameraY)
                colour = COLOUR_CAMERA;
            else if (x == BOX_MARKED_X && y == BOX_MARKED_Y)
                colour = COLOUR_MARKED;
            // Tiles are 96 units wide, and rows run down from y1, so y is subtracted. Origin 100
            // and cell 3 give tile 106, 10176 units from x0.
            const float wx = map->params.x0 + (float)(w.originX + 2 * (int32_t)x) * 96;
            const float wy = map->params.y1 - (float)(w.originY + 2 * (int32_t)y) * 96;
            // Keeps extreme heights from passing the upper bound declared when the vertices are
            // unlocked.
            const float lo = cell.lo > -LINE_BOUNDS ? cell.lo : -LINE_BOUNDS;
            const float hi = cell.hi > -LINE_BOUNDS ? cell.hi : -LINE_BOUNDS;
            // Bit 0 of the corner number moves along x, bit 1 along y, and bit 2 picks hi over lo.
            // FACES depends on this numbering: corner 5 is the far x side at hi.
            for (unsigned corner = 0; corner < 8; ++corner)
                *v++ = { wx + (corner & 1 ? BOX_UNITS : 0), wy - (corner & 2 ? BOX_UNITS : 0), corner & 4 ? hi : lo,
                         colour };
        }
    GrDynasetUnlockVertices(d.lineSet, { -LINE_BOUNDS, -LINE_BOUNDS, -LINE_BOUNDS },
        { LINE_BOUNDS, LINE_BOUNDS, LINE_BOUNDS });
    // Each box's twelve edges as thin pairs of triangles would hide nothing: its six
    // faces as two triangles each.
    static const uint16_t FACES[36] = { 0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                        2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3 };
    uint16_t * index = GrDynasetLockIndices(d.lineSet, boxes * 36);
    // Each box's indices are offset by its 8 vertices, so corner 5 of box 2 is vertex 21.
    for (unsigned box = 0; box < boxes; ++box)
        for (uint16_t k : FACES)
            *index++ = (uint16_t)(box * 8 + k);
    GrDynasetUnlockIndices(d.lineSet);
}

} // namespace

// The image must be drawn before BuildOverlay copies it into a texture.
void MapVisDebugUpdate () {
    DrawImage();
    BuildOverlay();
    BuildBoxes();
}

void MapVisDebugAddOverlay (TArray<GrModelHandle *> * models) {
    ASSERT(models);
    DebugState & d = Debug();
    if (!d.overlay)
        return;
    // In camera space: the inverse of the view, then the quad's place.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Cancels the view, so the translation that follows is in camera space and the quad stays put
    // on screen. The model must take the transform before the pop.
    GrTransformMultiplyInverseView(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, QUAD_CENTRE);
    GrModelSetTransform(d.overlay, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    models->Add(d.overlay);
}

// The box vertices are already in world units, so no transform is set here.
void MapVisDebugAddLines (TArray<GrModelHandle *> * models) {
    ASSERT(models);
    if (Debug().lines)
        models->Add(Debug().lines);
}

// Tests the pointer directly, as Debug() would allocate the state. Clearing lineSet makes the next
// BuildBoxes create the set and its model again.
void MapVisDebugRelease () {
    if (!s_debug)
        return;
    CloseModel(&s_debug->overlay);
    CloseModel(&s_debug->lines);
    if (s_debug->lineSet)
        HandleClose((HHandle)s_debug->lineSet);
    s_debug->lineSet = nullptr;
    s_debug->imageDrawn = false;
}

// Null before the first drawing and after a release. The pointer refers to the live buffer, which
// the next update overwrites.
const uint16_t * IMapVisDebugGetImage () {
    return s_debug && s_debug->imageDrawn ? s_debug->image : nullptr;
}

// Works before any update, since Debug() builds the table on demand.
uint16_t IMapVisDebugDarken (uint16_t pixel) {
    return Debug().darken[pixel];
}
