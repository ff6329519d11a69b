// The compass's map picture (compassint.h): one DXT1 texture over the 9000 x 9000 map
// units around the compass position, a toroidal window that moves in 32-texel steps.
// Only the strips that come into view are copied in, block by block, from the map's own
// image or the world map's chunk pictures (both DXT1): nothing is decoded while playing.
#include "vd/ui/game/compass/compassint.h"
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"

namespace {

const uint32_t ART_FALLBACK         = 9153;
const unsigned DISC_SEGMENTS        = 16;
const uint32_t MATERIAL_FLAGS       = 992;
// A float holds every whole number up to 2^24 exactly, and a value below that fits an int32_t, so
// the casts and roundings made after this check are well defined.
const float    TEXEL_LIMIT          = 1 << 24;  // texel coordinates the window may take

// Rounds towards minus infinity, where plain C++ division rounds towards zero. With b = 32, -1
// gives -1 and -33 gives -2, so steps and chunks left of or above the map's origin keep their full
// width. b must be positive.
int32_t FloorDiv (int32_t a, int32_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The remainder is brought into 0..b-1 for negative a too: -4 with b = 256 gives 252. Wrapped
// addressing rests on this, as a negative index would lie before the buffer.
int32_t PosMod (int32_t a, int32_t b) {
    const int32_t m = a % b;
    return m < 0 ? m + b : m;
}

int32_t Clamp (int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Clearing the lowest set bit leaves zero only if it was the sole one. Zero itself is refused by
// the first test.
bool IsPowerOfTwo (uint32_t v) {
    return v && !(v & (v - 1));
}

// Block (x, y) of a DXT1 picture of width w (texels, a multiple of 4).
const uint8_t * BlockAt (const CompassImage & image, int32_t x, int32_t y) {
    // Both coordinates wrap round the picture, so a caller may pass map or world texels without
    // reducing them first. In a picture 256 texels wide, x = -4 becomes 252 and lands in block
    // column 63.
    const unsigned row = (unsigned)PosMod(y, (int32_t)image.height) / 4, col = (unsigned)PosMod(x, (int32_t)image.width) / 4;
    return image.blocks.Ptr() + (row * (image.width / 4) + col) * COMPASS_DXT_BLOCK_BYTES;
}

} // namespace

//============================================================================
// The picture source
//============================================================================
void CompassMapSourceFromGame (CompassMapSource * out) {
    *out = {};
    if (MapIsCreated())
        MapGetRect(out->mapRect);
    const uint32_t mapId = MissionCliGetMapId();
    // Without a valid mission, region, imageFile and world stay as the reset above left them; only
    // mapRect may have been read by now.
    if (mapId >= MISSIONS)
        return;
    const ConstMissionClientData & row = ConstMissionGetClientData(mapId);
    // Each mission row has two rectangles; a nonzero MissionCliGetMap() selects the second.
    // CCompassMarkers makes the same choice, and the two must agree for explored cells to match
    // the picture.
    const uint32_t * g = row.rect[MissionCliGetMap() ? 1 : 0];
    for (unsigned i = 0; i < 4; ++i)
        out->region[i] = (int32_t)g[i];
    out->imageFile = row.fileId;
    out->world = row.world;
}

// On success out holds one level of DXT1 blocks. On failure out is left untouched, and the image
// that was read is freed on each path.
bool CCompassMapBits::LoadDxt1 (const wchar_t path[], CompassImage * out) {
    void ** bits = nullptr;
    EGrFormat format;
    Coord2u dims;
    if (!GrImageReadFile(path, &bits, nullptr, &format, &dims, nullptr))
        return false;
    // A DXT1 block covers 4 x 4 texels, and BlockAt() divides both sizes by 4, so a side that is
    // zero or not a multiple of 4 cannot be addressed.
    if (!dims.x || !dims.y || (dims.x & 3) || (dims.y & 3)) {
        LogMsgSrc(2, __FILE__, __LINE__, "Compass: a map picture of %u x %u is not whole blocks", dims.x, dims.y);
        GrImageFree(bits);
        return false;
    }
    // From here dxt names the one buffer still to be freed: either the picture as read or the
    // converted copy that replaces it.
    void ** dxt = bits;
    if (format != GR_FORMAT_DXT1) {
        LogMsg(1, "Converting world minimap texture to DXT1.\n");
        dxt = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
        if (dxt)
            GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, bits, nullptr, format, dims, 1, 0);
        // The source picture is finished with whether or not the converted one could be allocated,
        // so it is freed before the null check.
        GrImageFree(bits);
        if (!dxt)
            return false;
    }
    out->width = dims.x;
    out->height = dims.y;
    // Only the first level is taken. A 256 x 256 picture is 64 * 64 = 4096 blocks, at DXT1's 8
    // bytes each 32768 bytes.
    out->blocks.Assign((const uint8_t *)dxt[0], dims.x / 4 * (dims.y / 4) * COMPASS_DXT_BLOCK_BYTES);
    GrImageFree(dxt);
    return true;
}

// Returns null outside the world's chunk grid. The parameters are unsigned, so CopyChunk() sorts
// out negative chunk numbers before it calls.
const wchar_t * CCompassMapBits::ChunkFile (uint32_t x, uint32_t y) {
    const ConstWorldData & data = ConstWorldGetData(m_source.world);
    if (x >= data.chunkCX || y >= data.chunkCY)
        return nullptr;
    return ConstWorldMapGetChunkFile(m_source.world, x, y);
}

//============================================================================
// The window
//============================================================================
void CCompassMapBits::Init (const CompassMapSource & source) {
    // Belongs before the first Update(): the window, the chunk slots and the state of the map's
    // own image are not reset here, so a later change of source would not redraw blocks already in
    // view.
    m_source = source;
    // An id that cannot name a file counts as no image, which sends Fill() to the world map's
    // chunks instead.
    if (m_source.imageFile > FILE_ID_MAX)
        m_source.imageFile = 0;
    const float * r = source.mapRect;
    // Bounds reach to whole blocks: a map's edge inside a block still shows the picture.
    m_bounds[0] = 0;
    m_bounds[1] = 0;
    for (unsigned i = 0; i < 2; ++i) {
        const float texels = (r[2 + i] - r[i]) / COMPASS_TEXEL;
        // Rounded up to a multiple of 4: 1021 texels become 1024, and 1025 become 1028. An empty,
        // inverted, oversized or NaN extent gives 0, and Fill() then shows the fallback
        // everywhere.
        m_bounds[2 + i] = texels > 0 && texels < TEXEL_LIMIT ? ((int32_t)lroundf(texels) + 3) & ~3 : 0;
    }
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(ART_FALLBACK, path);
    // A picture that loads but has a side that is not a power of two is replaced too, so both
    // sizes are set again below.
    if (!LoadDxt1(path, &m_fallback) || !IsPowerOfTwo(m_fallback.width) || !IsPowerOfTwo(m_fallback.height)) {
        // One transparent block.
        m_fallback.width = m_fallback.height = 4;
        m_fallback.blocks.SetCount(COMPASS_DXT_BLOCK_BYTES);
        // With all bits set the two end colours are equal, which selects DXT1's three-colour mode,
        // and each texel has index 3, the transparent entry of that mode.
        memset(m_fallback.blocks.Ptr(), 0xFF, COMPASS_DXT_BLOCK_BYTES);
    }
}

// Returns true only if blocks in the picture changed, which tells CCompassMap::Update() to make a
// new texture.
bool CCompassMapBits::Update (float px, float py) {
    if (!m_started) {
        m_started = true;
        // The window is rounded outwards to whole steps at both ends, so it can be wider than the
        // range itself. One spare step, then the next power of two, leaves room for the widest
        // case; otherwise two texels of one window would wrap onto the same place.
        const unsigned wanted = (unsigned)ceilf(COMPASS_RANGE * 2 / COMPASS_TEXEL) + COMPASS_MAP_STEP;
        m_size = 1;
        while (m_size < wanted)
            m_size <<= 1;
        m_bits.SetCount(m_size * m_size / 16 * COMPASS_DXT_BLOCK_BYTES);
        memset(m_bits.Ptr(), 0, m_bits.Bytes());
    }
    const float * r = m_source.mapRect;
    // A position the map's texels cannot reach keeps the picture as it is.
    const float tx = (px - r[0]) / COMPASS_TEXEL, ty = (r[3] - py) / COMPASS_TEXEL;
    // Written as a negated comparison so that NaN is refused as well. It has to come before the
    // casts to int32_t, which are undefined for values out of range.
    if (!(fabsf(tx) < TEXEL_LIMIT) || !(fabsf(ty) < TEXEL_LIMIT))
        return false;
    const int32_t step = COMPASS_MAP_STEP;
    int32_t w[4];
    // Texel rows count downwards from the map's upper edge r[3], hence the flipped y. Lower edges
    // round down and upper edges round up, the latter by negating twice: with a step of 32, 70
    // becomes 64, -10 becomes -32 and 350 becomes 352.
    w[0] = FloorDiv((int32_t)floorf((px - r[0] - COMPASS_RANGE) / COMPASS_TEXEL), step) * step;
    w[1] = FloorDiv((int32_t)floorf((r[3] - py - COMPASS_RANGE) / COMPASS_TEXEL), step) * step;
    w[2] = -FloorDiv(-(int32_t)ceilf((px - r[0] + COMPASS_RANGE) / COMPASS_TEXEL), step) * step;
    w[3] = -FloorDiv(-(int32_t)ceilf((r[3] - py + COMPASS_RANGE) / COMPASS_TEXEL), step) * step;
    const int32_t * o = m_window;
    // An old window that still covers the new one is kept even if it is larger: needing 64..320
    // while holding 64..352 copies nothing. Small moves to and fro therefore cost no new texture.
    if (w[0] >= o[0] && w[1] >= o[1] && w[2] <= o[2] && w[3] <= o[3])
        return false;
    ++m_stamp;
    // The old window clamped to the new one gives the rows t0..t1 and columns c0..c1 that stay. If
    // old rows 0..320 meet new rows 416..736, both t0 and t1 become 416, and the second Fill()
    // below redraws the full window.
    const int32_t t0 = Clamp(o[1], w[1], w[3]), t1 = Clamp(o[3], w[1], w[3]);
    const int32_t c0 = Clamp(o[0], w[0], w[2]), c1 = Clamp(o[2], w[0], w[2]);
    if (t0 > w[1])
        Fill(w[0], w[1], w[2], t0);
    if (w[3] > t1)
        Fill(w[0], t1, w[2], w[3]);
    // The side strips cover only the kept rows, because the strips above and below already span
    // the full width. With no rows kept they would be empty.
    if (t0 != t1) {
        if (c0 > w[0])
            Fill(w[0], t0, c0, t1);
        if (w[2] > c1)
            Fill(c1, t0, w[2], t1);
    }
    // o points at m_window, so the new window is stored only after the strips have been worked out
    // from the old one.
    memcpy(m_window, w, sizeof(m_window));
    return true;
}

// Takes texels counted from the map's upper left corner. The part inside m_bounds comes from the
// map's picture or the world chunks, the rest from the fallback.
void CCompassMapBits::Fill (int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT(!(x0 & 3) && !(y0 & 3) && !(x1 & 3) && !(y1 & 3) && "(rect.x0 & 3) == 0");
    const int32_t * b = m_bounds;
    const int32_t cx0 = Clamp(x0, b[0], b[2]), cx1 = Clamp(x1, b[0], b[2]);
    const int32_t cy0 = Clamp(y0, b[1], b[3]), cy1 = Clamp(y1, b[1], b[3]);
    if (cx1 > cx0 && cy1 > cy0) {
        const int32_t * g = m_source.region;
        if (m_source.imageFile) {
            // m_ownState is 0 before the first attempt, 1 once loaded and -1 after a failure. The
            // file is thus read on first need only, and a bad one is logged once and not tried
            // again for each strip.
            if (!m_ownState) {
                wchar_t path[FILE_ID_MAX_PATH];
                FileIdToPath(m_source.imageFile, path);
                m_ownState = LoadDxt1(path, &m_ownImage) ? 1 : -1;
                if (m_ownState < 0)
                    LogMsgSrc(2, __FILE__, __LINE__, "Compass: the map's image %u is unreadable", m_source.imageFile);
            }
            if (m_ownState > 0)
                CopyBlocks(m_ownImage, cx0, cy0, cx0, cy0, cx1, cy1);
            else
                FillFallback(cx0, cy0, cx1, cy1);
        }
        else if (g[0] == g[2] || ((g[0] | g[1]) & 3))
            FillFallback(cx0, cy0, cx1, cy1);
        else {
            // Cut along the world map's chunk grid.
            const int32_t chunk = COMPASS_MAP_CHUNK;
            // Adding the region's corner turns map texels into world texels. Each pass ends at the
            // next chunk edge or the strip's end, whichever comes first: if chunks were 256 texels
            // wide, 200..600 would be cut into 200..256, 256..512 and 512..600.
            for (int32_t wy = cy0 + g[1]; wy < cy1 + g[1];) {
                const int32_t wy1 = std::min((FloorDiv(wy, chunk) + 1) * chunk, cy1 + g[1]);
                for (int32_t wx = cx0 + g[0]; wx < cx1 + g[0];) {
                    const int32_t wx1 = std::min((FloorDiv(wx, chunk) + 1) * chunk, cx1 + g[0]);
                    CopyChunk(FloorDiv(wx, chunk), FloorDiv(wy, chunk), wx, wy, wx1, wy1);
                    wx = wx1;
                }
                wy = wy1;
            }
        }
    }
    else {
        FillFallback(x0, y0, x1, y1);
        return;
    }
    // What lies beyond the map's bounds.
    if (cy0 > y0)
        FillFallback(x0, y0, x1, cy0);
    if (y1 > cy1)
        FillFallback(x0, cy1, x1, y1);
    // The left and right parts are limited to the rows inside the bounds, as the two above have
    // filled the corners. Each test also keeps an empty rectangle from FillFallback(), which
    // asserts against one.
    if (cx0 > x0)
        FillFallback(x0, cy0, cx0, cy1);
    if (x1 > cx1)
        FillFallback(cx1, cy0, x1, cy1);
}

// Takes a piece in world texels that lies within a single chunk. The chunk's picture is held in
// one of m_slots, so neighbouring strips need not read the file again.
void CCompassMapBits::CopyChunk (int32_t cx, int32_t cy, int32_t wx0, int32_t wy0, int32_t wx1, int32_t wy1) {
    const int32_t * g = m_source.region;
    Slot * slot = nullptr;
    for (Slot & s : m_slots)
        if (s.x == cx && s.y == cy && !slot)
            slot = &s;
    if (!slot) {
        slot = &m_slots[0];
        // The slot with the lowest stamp is given up. Stamps are written only when a slot is taken
        // over, not when it is found again, so the order is by age of loading rather than last
        // use.
        for (Slot & s : m_slots)
            if (s.stamp < slot->stamp)
                slot = &s;
        slot->x = cx;
        slot->y = cy;
        slot->stamp = m_stamp;
        slot->image.blocks.Clear();
        // The slot keeps the chunk's numbers even if loading fails. Later strips then find it with
        // loaded false and use the fallback without another read, until the slot is taken over.
        slot->loaded = false;
        const wchar_t * file = cx >= 0 && cy >= 0 ? ChunkFile((uint32_t)cx, (uint32_t)cy) : nullptr;
        if (file && LoadDxt1(file, &slot->image)) {
            slot->loaded = slot->image.width == COMPASS_MAP_CHUNK && slot->image.height == COMPASS_MAP_CHUNK;
            if (!slot->loaded)
                LogMsgSrc(2, __FILE__, __LINE__, "Compass: chunk (%d, %d) is %u x %u, not %u: the fallback shows", cx,
                    cy, slot->image.width, slot->image.height, COMPASS_MAP_CHUNK);
        }
        else if (file)
            LogMsgSrc(2, __FILE__, __LINE__, "Compass: chunk (%d, %d) is unreadable: the fallback shows", cx, cy);
    }
    // World texels go in as the source position unreduced: a loaded picture is exactly one chunk
    // in size, so the wrap in BlockAt() yields the offset within the chunk. Subtracting the
    // region's corner gives the map texels for the target.
    if (!slot->loaded)
        FillFallback(wx0 - g[0], wy0 - g[1], wx1 - g[0], wy1 - g[1]);
    else
        CopyBlocks(slot->image, wx0, wy0, wx0 - g[0], wy0 - g[1], wx1 - g[0], wy1 - g[1]);
}

void CCompassMapBits::FillFallback (int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT(x1 - x0 > 0 && "(int)rect.x1 - (int)rect.x0 > 0");
    ASSERT(y1 - y0 > 0 && "(int)rect.y1 - (int)rect.y0 > 0");
    // Source and target share the same coordinates, so the fallback's tiling is fixed to the map
    // and continues unbroken between strips filled at different times.
    CopyBlocks(m_fallback, x0, y0, x0, y0, x1, y1);
}

// Blocks of the texture's texels [x0, x1) x [y0, y1) from the source's blocks at
// (sx0, sy0) onwards, both addressed with wrap-around.
void CCompassMapBits::CopyBlocks (const CompassImage & src, int32_t sx0, int32_t sy0, int32_t x0, int32_t y0,
    int32_t x1, int32_t y1) {
    const int32_t n = (int32_t)m_size;
    for (int32_t y = y0, sy = sy0; y < y1; y += 4, sy += 4) {
        // Target rows wrap at m_size: with 512 texels, y = -4 becomes 508, block row 127. A texel
        // that stays in view keeps its place when the window moves, so only new strips need
        // writing.
        uint8_t * row = m_bits.Ptr() + (unsigned)(PosMod(y, n) / 4) * (m_size / 4) * COMPASS_DXT_BLOCK_BYTES;
        for (int32_t x = x0, sx = sx0; x < x1; x += 4, sx += 4)
            memcpy(row + (unsigned)(PosMod(x, n) / 4) * COMPASS_DXT_BLOCK_BYTES, BlockAt(src, sx, sy),
                COMPASS_DXT_BLOCK_BYTES);
    }
}

//============================================================================
// The disc
//============================================================================
CCompassMap::CCompassMap (const CompassRect & rect, CCompassMapBits * bits) : m_bits(bits), m_rect(rect) {
    // Bits passed in are owned from here on and deleted in the destructor, but their Init() is the
    // caller's business. Bits made here wait for Update() to read the source from the game.
    if (!m_bits) {
        m_bits = new CCompassMapBits();
        m_fromGame = true;
    }
    // The disc starts out plain black and keeps this material until the first texture replaces it
    // in Update().
    HGrMaterial black = GrBuildSolidMaterialEx(0xFF000000, MATERIAL_FLAGS, 0);
    m_disc = black ? GrBuildDiscModel({ 0, 0, 0 }, COMPASS_DISC_RADIUS, DISC_SEGMENTS, 0, black) : nullptr;
    GrMaterialDestroy(black);
    if (m_disc)
        GrModelSetLayer(m_disc, 6);
    SetRect(rect);
}

CCompassMap::~CCompassMap () {
    CompassCloseModel(&m_disc);
    delete m_bits;
}

void CCompassMap::SetRect (const CompassRect & rect) {
    m_rect = rect;
    if (!m_disc)
        return;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 0 });
    // The rectangle's size serves as the scale, with 1 standing in for an empty rectangle so that
    // the model does not collapse to a point.
    GrTransformScale(GR_TRANSFORM_WORLD, rect.Size() > 0 ? rect.Size() : 1);
    GrModelSetTransform(m_disc, 0);
}

void CCompassMap::Update (const MathVec2 & pos, const MathVec2 & dir) {
    if (m_fromGame) {
        // The map's rectangle and its place on the world map are read once the map is
        // there: the HUD, and the compass with it, may be made before the map is loaded,
        // and a rectangle read then would leave nothing but the fallback for good.
        if (!MapIsCreated())
            return;
        // Cleared before the source is read, so Init() runs once and the window is not set up
        // again on later calls.
        m_fromGame = false;
        CompassMapSource source;
        CompassMapSourceFromGame(&source);
        m_bits->Init(source);
    }
    // The bits are updated before m_disc is tested, so the window follows the position even
    // without a model. The texture is made anew from the whole picture, though only strips of it
    // changed.
    if (m_bits->Update(pos.x, pos.y) && m_disc) {
        const unsigned n = m_bits->Size();
        void * level = (void *)m_bits->Bits();
        HGrTexture texture = GrTextureCreate(&level, GR_FORMAT_DXT1, { n, n }, 1, 16);
        HGrMaterial material = CompassMaterial(texture, 0, 3584, 0);
        if (material) {
            GrModelSetSubmodelMaterial(m_disc, 0, material);
            GrMaterialDestroy(material);
        }
        ++m_textures;
    }
    const float * r = m_bits->Source().mapRect;
    const float span = (float)m_bits->Size() * COMPASS_TEXEL;
    // The centre is given in texture widths and not reduced to 0..1. With m_size 512, map texel
    // 600 gives about 1.17, which wraps to 0.17, the place of texel 88, where CopyBlocks() stored
    // it. The test on span avoids dividing by zero.
    if (span > 0)
        CompassSetTextureTurn(m_disc, dir.y, dir.x, dir.x, -dir.y, (pos.x - r[0]) / span, (r[3] - pos.y) / span,
            COMPASS_RANGE / span);
}
