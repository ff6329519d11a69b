// The world-map picture (CMapView, gmmaplocal.h): parchment tiles under a satellite
// layer whose alpha is the explored area, detail chunks streamed from the archive near
// the view and faded in, clouds and an overlay in world-map mode, an edge fade outside
// the playable bounds, the player's trail and the quest markers. View units, y down;
// models are placed at (x, -y).
#include "vd/ui/game/map/gmmaplocal.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtrans.h"
#include "vd/agentview/agentview.h"
#include "vd/const/constmission.h"

namespace {

// Infinity stands for "no point": PlaceQuestMarkers, Animate and DrawQuestMarker test a quest
// point with isfinite. It also seeds the trail's bounding box in RefreshTrail.
const float    INF = std::numeric_limits<float>::infinity();
const float    TWO_PI = 6.28318530718f;
const unsigned CHUNK_SIDE       = 512;      // view units of a detail chunk
// A cell is 512 / 16 = 32 view units wide. RemaskChunk and BuildChunk multiply a chunk's column
// and row by this to find its first explored cell.
const unsigned CHUNK_CELLS      = 16;       // explored cells along a chunk's side
// Draw turns the time left into alpha with a fixed factor of 4, which is 1 / 0.25, so the two have
// to change together.
const float    CHUNK_FADE       = 0.25f;    // seconds of a chunk's fade-in
const float    CHUNK_EXPIRY     = 10;       // seconds unseen before a chunk goes
const float    REVEAL_MARGIN    = 128;      // view units around a reveal whose chunks re-mask
// One satellite texel covers 8 view units (512 per chunk against 64 texels), so 16 texels are the
// same 128 units as REVEAL_MARGIN.
const float    MASK_MARGIN      = 16;       // satellite texels around a reveal
const float    TRAIL_CELL       = 1152;     // map units of a trail cell
const float    TRAIL_DOT        = 4;        // half side of a trail dot, view units
// Compared with a squared distance. DrawQuestMarker divides the distance by a literal 36, so a new
// radius has to be written in both places.
const float    QUEST_NEAR_SQ    = 36 * 36;  // the marker fades as the player comes this near
const float    QUEST_SIZE       = 24;
const float    QUEST_TURN       = 0.0625f;  // turns a second of the target marker

const uint32_t ART_SHARED       = 52024;
const uint32_t ART_CLOUD_A1     = 78881;
const uint32_t ART_CLOUD_A2     = 78880;
const uint32_t ART_CLOUD_B      = 72304;
const uint32_t ART_OVERLAY      = 72168;
const uint32_t ART_TRAIL        = 66630;
const uint32_t ART_QUEST        = 111829;

const uint32_t LAYER_OVER       = 6;
const uint32_t SORT_LATE        = 15;
const uint32_t MATERIAL_FLAGS   = 992;
const uint32_t CHUNK_CLAMP      = 0x180;    // a stage's texture flags: clamp u and v

// The layout has to match GR_FVF_POSITION | GR_FVF_TEXCOORD0: three floats, then two.
struct TexVertex { float x, y, z, u, v; };
// Carries two coordinate sets: u, v for the chunk's picture and f0, f1 for the explored value.
// GmMapBuildMaskGeoset's format flags follow this order.
struct MaskVertex { float x, y, z, u, v, f0, f1; };


// Takes over both handles: they are released here whether or not a model comes out, so callers can
// nest the creation calls. If either handle is null the result is null and the other one is still
// released.
HGrModel OneModel (HGrGeoset geoset, HGrMaterial material) {
    GrGeosetHandle * g = geoset;
    GrMaterialHandle * m = material;
    HGrModel model = (geoset && material) ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
    if (geoset)
        HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    return model;
}

// Takes the address so that the handle can be nulled. A second call then does nothing, which lets
// Destroy and the rebuild functions call it without a test.
void CloseModel (HGrModel * model) {
    if (*model)
        HandleClose((HHandle)*model);
    *model = nullptr;
}

// Goes through the current world transform, which is overwritten without a push or a pop, so a
// caller that needs its own world transform has to set it afterwards.
void SetIdentity (HGrModel model) {
    if (!model)
        return;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
}

// White with the alpha in the top byte: 128 gives 0x80FFFFFF. The value has to be at most 255, as
// higher bits are shifted out.
uint32_t Gray (uint32_t alpha) {
    return alpha << 24 | 0xFFFFFF;
}

// Scales colour and alpha together: 128 gives 0x80808080. A value above 255 would spill into the
// neighbouring channel.
uint32_t AllChannels (uint32_t value) {
    return value << 24 | value << 16 | value << 8 | value;
}

// The negated test sends a NaN to 0 along with the negatives, and large values are caught before
// the conversion, which would be undefined for them. Fractions are cut off: 127.5 gives 127.
uint32_t ClampByte (float value) {
    if (!(value > 0))
        return 0;
    return value >= 255 ? 255 : (uint32_t)value;
}

// Clearing the lowest set bit leaves nothing only for a power of two. Zero would pass that test
// too, so it is ruled out first.
bool IsPow2 (uint32_t value) {
    return value && !(value & (value - 1));
}

} // namespace

HGrTexture GmMapArtTexture (uint32_t fileId, uint32_t flags) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// Uses up the caller's texture reference. A caller that still needs the texture passes a
// duplicate, as InitSatellite does.
HGrMaterial GmMapLayerMaterial (HGrTexture texture, uint32_t op, uint32_t arg, uint32_t sort) {
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, sort);
    GrTextureDestroy(texture);
    return material;
}

//============================================================================
// Geometry
//============================================================================
HGrModel GmMapBuildTiledModel (const float rect[4], const uint32_t counts[2], unsigned side, bool edgeShared,
    HGrMaterial materials[]) {
    // The materials are read row by row, top row first, and are released here once the model is
    // built. The tiles start at the rectangle's top left corner and are square: their size comes
    // from the width alone, and rect[1] is not read.
    const unsigned tiles = counts[0] * counts[1];
    if (!tiles || !side)
        return nullptr;
    // With shared edges a tile's last texel repeats its neighbour's first, so tiles step by side -
    // 1 texels. Four tiles of 512 then cover 4 * 511 = 2044 of the rectangle's 2048 texel widths
    // and end 4 short of its right side.
    const unsigned f = edgeShared ? 1 : 0;
    const float texel = (rect[2] - rect[0]) / (float)(counts[0] * side);
    const float span = (float)(side - f) * texel;
    // The coordinates run from the centre of the first texel to the centre of the last, so
    // filtering at a seam does not reach past the tile's own picture. With shared edges this is
    // exactly one texel of picture per texel of width.
    const float t0 = 0.5f / (float)side, t1 = 1 - 0.5f / (float)side;
    static const uint16_t s_indices[6] = { 0, 1, 2, 2, 1, 3 };
    TArray<GrGeosetHandle *> geosets(tiles);
    TArray<GrMaterialHandle *> mats(tiles);
    for (unsigned i = 0; i < counts[1]; ++i) {
        for (unsigned j = 0; j < counts[0]; ++j) {
            // Model space has y up, so row 0 hangs from the top edge and later rows go down from
            // it.
            const float x0 = rect[0] + (float)j * span, y1 = rect[3] - (float)i * span;
            const TexVertex v[4] = {
                { x0, y1, 0, t0, t0 }, { x0 + span, y1, 0, t1, t0 },
                { x0, y1 - span, 0, t0, t1 }, { x0 + span, y1 - span, 0, t1, t1 },
            };
            geosets.Add(GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, v, 6, s_indices, 0));
            mats.Add(materials[i * counts[0] + j]);
        }
    }
    HGrModel model = GrModelCreate(tiles, geosets.Ptr(), mats.Ptr(), nullptr, nullptr);
    // The creating references end here. A geoset that failed to build is null and is skipped.
    for (unsigned k = 0; k < tiles; ++k) {
        if (geosets[k])
            HandleClose((HHandle)geosets[k]);
        GrMaterialDestroy(materials[k]);
    }
    SetIdentity(model);
    return model;
}

// su and sv are how often the texture repeats across and down, with (0, 0) at the top left corner.
// The material is taken over by OneModel, even when no model results.
HGrModel GmMapBuildQuadModel (const float rect[4], float su, float sv, HGrMaterial material) {
    static const uint16_t s_indices[6] = { 0, 1, 2, 2, 1, 3 };
    const TexVertex v[4] = {
        { rect[0], rect[3], 0, 0, 0 }, { rect[2], rect[3], 0, su, 0 },
        { rect[0], rect[1], 0, 0, sv }, { rect[2], rect[1], 0, su, sv },
    };
    HGrModel model = OneModel(GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, v, 6, s_indices, 0), material);
    SetIdentity(model);
    return model;
}

// A ring of shade: full outside the inner rectangle, fading to nothing band units inside
// it, one band along each inner edge; the bands overlap at the inner corners, which both
// edges shade. The ramp texture's row 0 is full, row 31 clear.
HGrModel GmMapBuildEdgeFade (const float inner[4], float band, const float outer[4]) {
    // Centres of the ramp's first and last rows, so the full and clear ends are read unmixed with
    // the opposite end.
    const float full = 0.5f / 32, clear = 31.5f / 32;
    const float x0 = inner[0], y0 = inner[1], x1 = inner[2], y1 = inner[3];
    // 0, 2, 5, 7 the inner corners; each corner moved inwards along the edges (1, 3, 4,
    // 6 across, 8, 9, 10, 11 up and down); 12..15 the outer corners.
    const TexVertex v[16] = {
        { x0, y0, 0, 0.5f, full }, { x0 + band, y0, 0, 0.5f, clear }, { x0, y1, 0, 0.5f, full },
        { x0 + band, y1, 0, 0.5f, clear }, { x1 - band, y0, 0, 0.5f, clear }, { x1, y0, 0, 0.5f, full },
        { x1 - band, y1, 0, 0.5f, clear }, { x1, y1, 0, 0.5f, full }, { x0, y0 + band, 0, 0.5f, clear },
        { x1, y0 + band, 0, 0.5f, clear }, { x0, y1 - band, 0, 0.5f, clear }, { x1, y1 - band, 0, 0.5f, clear },
        { outer[0], outer[1], 0, 0.5f, full }, { outer[2], outer[1], 0, 0.5f, full },
        { outer[0], outer[3], 0, 0.5f, full }, { outer[2], outer[3], 0, 0.5f, full },
    };
    // The first row of indices is the four inner bands, two triangles each. The second row joins
    // the inner to the outer corners, all at full shade. Where the outer rectangle equals the
    // inner one these last triangles have no area.
    static const uint16_t s_fadeIndices[48] = {
        0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 0, 5, 9, 0, 9, 8, 10, 11, 7, 10, 7, 2,
        12, 0, 2, 12, 2, 14, 13, 15, 5, 5, 15, 7, 12, 13, 5, 12, 5, 0, 14, 2, 15, 2, 7, 15,
    };
    uint8_t ramp[32 * 32];
    // Each row is one level: row 0 is 255, row 16 is 255 - 131 = 124 and row 31 is 0.
    for (unsigned i = 0; i < 32; ++i)
        memset(ramp + i * 32, 255 - (int)std::floor(i / 31.0 * 255), 32);
    void ** bits = GrImageAlloc(GR_FORMAT_L8, { 32, 32 }, 1, nullptr);
    memcpy(bits[0], ramp, sizeof(ramp));
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_L8, { 32, 32 }, 1, GR_TEXTURE_SINGLE_LEVEL);
    GrImageFree(bits);
    HGrModel model = OneModel(GrGeosetCreate(16, GR_FVF_POSITION | GR_FVF_TEXCOORD0, v, 48, s_fadeIndices, 0),
        GmMapLayerMaterial(texture, 15, 154, SORT_LATE));
    SetIdentity(model);
    return model;
}

// Builds 16 x 16 quads whose second coordinate set holds the explored value at each corner, so the
// mask blends across a cell. The square is in view units with y down, and cx, cy name the chunk's
// first cell in the explored grid. RemaskChunk calls this again when exploration changes.
HGrGeoset GmMapBuildMaskGeoset (const float square[4], const GmMapExplored & explored, uint32_t cx, uint32_t cy) {
    const unsigned quads = CHUNK_CELLS * CHUNK_CELLS;
    TArray<MaskVertex> vertices(quads * 4);
    TArray<uint16_t> indices(quads * 6);
    // For a 512-unit chunk this is 32 view units.
    const float cell = (square[2] - square[0]) / CHUNK_CELLS;
    for (unsigned i = 0; i < CHUNK_CELLS; ++i) {
        for (unsigned j = 0; j < CHUNK_CELLS; ++j) {
            float c[4];
            GmMapCornerValues(GmMapExploredNeighbours(explored, (int)(cx + j), (int)(cy + i)), c);
            const float x0 = square[0] + cell * (float)j, x1 = x0 + cell;
            // The square's y grows downwards, so it is negated here, and the cell's lower edge is
            // the smaller value.
            const float y0 = -(square[1] + cell * (float)i), y1 = y0 - cell;
            const float u0 = (float)j / CHUNK_CELLS, u1 = (float)(j + 1) / CHUNK_CELLS;
            const float v0 = (float)i / CHUNK_CELLS, v1 = (float)(i + 1) / CHUNK_CELLS;
            // Quads share no vertices, since each cell works out its own corner values. The 1024
            // vertices fit 16-bit indices: the last quad starts at 1020.
            const uint16_t k = (uint16_t)vertices.Count();
            // The corner value goes into both coordinates, so the ramp is read along its diagonal.
            vertices.Add({ x0, y0, 0, u0, v0, c[0], c[0] });
            vertices.Add({ x1, y0, 0, u1, v0, c[1], c[1] });
            vertices.Add({ x0, y1, 0, u0, v1, c[2], c[2] });
            vertices.Add({ x1, y1, 0, u1, v1, c[3], c[3] });
            const uint16_t q[6] = { k, (uint16_t)(k + 3), (uint16_t)(k + 2), k, (uint16_t)(k + 1), (uint16_t)(k + 3) };
            indices.AddRange(q, 6);
        }
    }
    // Copied, not handed over: the arrays free their blocks as they go out of scope.
    return GrGeosetCreate(vertices.Count(), GR_FVF_POSITION | (GR_FVF_TEXCOORD0 << 0) | (GR_FVF_TEXCOORD0 << 1),
        vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
}

//============================================================================
// Life
//============================================================================
void CMapView::Init (uint32_t world, bool worldMapMode) {
    // The order below matters: the counts, bounds and satellite size have to be in place before
    // RebuildEdgeFade, InitParchment and InitSatellite read them, and the chunk table and lists
    // before Animate walks them.
    ASSERT(world < CONST_WORLDS);
    m_world = world;
    const ConstWorldData & row = ConstWorldGetData(world);
    m_parchmentCounts[0] = row.parchmentCX;
    m_parchmentCounts[1] = row.parchmentCY;
    m_satelliteCounts[0] = row.satelliteCX;
    m_satelliteCounts[1] = row.satelliteCY;
    m_chunkCounts[0] = row.chunkCX;
    m_chunkCounts[1] = row.chunkCY;
    // A chunk takes 64 satellite texels, 4 for each of its 16 cells. With 32 chunk columns and 4
    // satellite columns a block is 32 * 64 / 4 = 512 texels wide.
    m_satelliteSize = row.satelliteCX ? row.chunkCX * 64 / row.satelliteCX : 0;
    // The last test catches a division that left a remainder. The first two ask for a power of two
    // that holds at least one DXT block.
    if (!IsPow2(m_satelliteSize) || m_satelliteSize < GM_MAP_DXT_BLOCK || row.satelliteCX * m_satelliteSize != row.chunkCX * 64) {
        LogMsgSrc(2, __FILE__, __LINE__, "World %u: satellite counts %u x %u do not tile its %u chunks", world,
            row.satelliteCX, row.satelliteCY, row.chunkCX);
        // Zero switches the satellite layer off: InitSatellite, UpdateMask and the last part of
        // RevealRect return early on it.
        m_satelliteSize = 0;
    }
    m_cache.m_shared = GmMapArtTexture(ART_SHARED, 16);
    m_cache.m_chunks.Init(&CMapChunk::m_hash, &CMapChunk::m_key);
    // Both lists run through the same link, so a chunk is either pending or fading, not both. It
    // has to be unlinked from one before it joins the other.
    m_cache.m_pending.SetLinkOffset(&CMapChunk::m_link);
    m_cache.m_fading.SetLinkOffset(&CMapChunk::m_link);
    // The first chunk built tries the material on the device, and the answer then holds for the
    // chunks after it.
    m_cache.m_materialFlags = GM_MAP_MATERIAL_UNTESTED;
    m_cache.m_world = world;
    m_visibility = 1;
    m_scale = 1;
    m_quest = 0xFFFFFFFF;
    m_questPoint1 = { INF, INF, 0, nullptr };
    m_questPoint2 = { INF, INF, 0, nullptr };
    // Neither marker is picked until Draw chooses one, so DrawQuestMarker draws nothing before the
    // first Draw.
    m_questDrawn = 2;
    m_buildNow = true;
    // No clamped cell can have this value, so the next RefreshTrail with the trail on builds the
    // dots.
    m_trailCell[0] = m_trailCell[1] = 0xFFFFFFFF;
    // Bit 0 is world-map mode. Animate and Draw test it before they touch the clouds.
    m_flags = worldMapMode ? 1 : 0;
    // Kept in model space, with y negated and the ends swapped: a world with y 0 and height 1000
    // gives -1000 to 0.
    m_bounds[0] = (float)row.x;
    m_bounds[1] = -(float)(row.y + (int32_t)row.height);
    m_bounds[2] = (float)(row.x + (int32_t)row.width);
    m_bounds[3] = -(float)row.y;
    for (unsigned i = 0; i < 4; ++i)
        m_edgeOuter[i] = m_bounds[i];

    const float picture[4] = { 0, -(float)(row.chunkCY * CHUNK_SIDE), (float)(row.chunkCX * CHUNK_SIDE), 0 };
    // Repeats the cloud pictures down the map in proportion to its height, so they are not
    // stretched: 32 chunks by 16 gives 0.5.
    const float aspect = row.chunkCX ? (float)row.chunkCY / (float)row.chunkCX : 1;
    if (worldMapMode) {
        HGrTexture textures[2] = { GmMapArtTexture(ART_CLOUD_A1, 0), GmMapArtTexture(ART_CLOUD_A2, 0) };
        const uint32_t ops[2] = { 7, 7 }, args[2] = { 3610, 3610 | 1u << 31 };
        HGrMaterial a = GrMaterialCreate(2, textures, ops, args, nullptr, nullptr, MATERIAL_FLAGS, 0);
        GrTextureDestroy(textures[0]);
        GrTextureDestroy(textures[1]);
        m_cloudA = GmMapBuildQuadModel(picture, 1, aspect, a);
        m_cloudB = GmMapBuildQuadModel(picture, 1, aspect, GmMapLayerMaterial(GmMapArtTexture(ART_CLOUD_B, 0), 15, 3610));
    }
    // Both axes repeat equally, and one repeat spans 192 view units of the shorter side: 12 chunks
    // give 6144 / 192 = 32.
    const float repeat = (float)std::min(row.chunkCX, row.chunkCY) * CHUNK_SIDE / 192;
    m_overlay = GmMapBuildQuadModel(picture, repeat, repeat, GmMapLayerMaterial(GmMapArtTexture(ART_OVERLAY, 0), 15, 3610));
    RebuildEdgeFade();
    InitParchment();
    InitSatellite();
    m_frontier = GmMapFrontierCreate(world);
    CollectFrontier();

    // The trail's geometry is rewritten in place by RefreshTrail, so one model lasts for the
    // view's life. The dynaset handle is kept beside the model for those rewrites and closed in
    // Destroy.
    m_trailDynaset = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_TEXCOORD0, 0);
    {
        GrGeosetHandle * g = (GrGeosetHandle *)m_trailDynaset;
        HGrMaterial material = GmMapLayerMaterial(GmMapArtTexture(ART_TRAIL, 0), 7, 402, SORT_LATE);
        GrMaterialHandle * m = material;
        m_trailModel = m_trailDynaset ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
        GrMaterialDestroy(material);
        SetIdentity(m_trailModel);
        if (m_trailModel)
            GrModelSetLayer(m_trailModel, LAYER_OVER);
    }
    // Centred on the origin, so DrawQuestMarker's scale and rotation act about the marker's
    // middle.
    const float unit[4] = { -0.5f, -0.5f, 0.5f, 0.5f };
    GmMapQuestPoint * points[2] = { &m_questPoint1, &m_questPoint2 };
    for (GmMapQuestPoint * p : points) {
        // Each marker has a model of its own because the two differ in texture transform and in
        // being enabled. Both start disabled until PlaceQuestMarkers finds a finite point.
        p->model = GmMapBuildQuadModel(unit, 1, 1, GmMapLayerMaterial(GmMapArtTexture(ART_QUEST, 0), 7, 2458));
        if (p->model) {
            GrModelSetEnabled(p->model, 0);
            GrModelSetLayer(p->model, LAYER_OVER);
        }
    }
    // No time passes, but the clouds get their first texture transforms before anything is drawn.
    Animate(0);
}

void CMapView::InitParchment () {
    const unsigned tiles = m_parchmentCounts[0] * m_parchmentCounts[1];
    if (!tiles)
        return;
    TArray<HGrMaterial> materials(tiles);
    for (unsigned y = 0; y < m_parchmentCounts[1]; ++y) {
        for (unsigned x = 0; x < m_parchmentCounts[0]; ++x) {
            const wchar_t * file = ConstWorldMapGetParchmentFile(m_world, x, y);
            // A tile without a file becomes opaque black. It must still fill its slot, as the
            // tiled model finds materials by row and column.
            HGrTexture texture = file ? GrTextureCreateFromFile(file, 48) : GrBuildSolidTexture(0xFF000000);
            materials.Add(GmMapLayerMaterial(texture, 7, 410));
        }
    }
    const float picture[4] = { 0, -(float)(m_chunkCounts[1] * CHUNK_SIDE), (float)(m_chunkCounts[0] * CHUNK_SIDE), 0 };
    // Parchment tiles share their edge texels with their neighbours. The satellite blocks do not.
    m_parchment = GmMapBuildTiledModel(picture, m_parchmentCounts, 512, true, materials.Ptr());
}

// Gives each block a blank DXT3 texture, copies the picture into it and then lets UpdateMask write
// the alpha. DXT3 stores alpha apart from colour in each 4 x 4 block, so the explored area can
// change later without the picture being loaded again.
void CMapView::InitSatellite () {
    const unsigned blocks = m_satelliteCounts[0] * m_satelliteCounts[1];
    if (!m_satelliteSize || !blocks)
        return;
    const unsigned s = m_satelliteSize;
    TArray<HGrMaterial> materials(blocks);
    for (unsigned y = 0; y < m_satelliteCounts[1]; ++y) {
        for (unsigned x = 0; x < m_satelliteCounts[0]; ++x) {
            HGrTexture texture = GrTextureCreateBlank(GR_FORMAT_DXT3, { s, s }, 1, 368);
            // A block without a picture stays blank but keeps its place in m_satellite, which
            // UpdateMask indexes by row and column.
            if (const wchar_t * file = ConstWorldMapGetSatelliteFile(m_world, x, y)) {
                HGrTexture picture = GrTextureCreateFromFile(file, GR_TEXTURE_BLIT_SOURCE);
                GrTextureCopy(texture, { 0, 0 }, picture, 0);
                GrTextureDestroyWhenDone(picture);
            }
            m_satellite.Add(texture);
            // The material's reference is a duplicate, because GmMapLayerMaterial releases the one
            // it is given and m_satellite needs its own for later mask updates.
            materials.Add(GmMapLayerMaterial(GrTextureDuplicate(texture), 7, 410));
        }
    }
    // Has to follow the loop: UpdateMask returns at once while m_satellite is empty.
    UpdateMask(0, 0, m_satelliteCounts[0] * s, m_satelliteCounts[1] * s);
    const float picture[4] = { 0, -(float)(m_chunkCounts[1] * CHUNK_SIDE), (float)(m_chunkCounts[0] * CHUNK_SIDE), 0 };
    m_satelliteModel = GmMapBuildTiledModel(picture, m_satelliteCounts, s, false, materials.Ptr());
}

// Releases what Init and the streaming made. Handles are nulled and arrays emptied on the way, so
// nothing released here is left to be reached again through the members.
void CMapView::Destroy () {
    // DestroyChunk takes the chunk out of the table, so the head moves on with each pass and the
    // loop ends.
    while (CMapChunk * chunk = m_cache.m_chunks.Head())
        DestroyChunk(chunk);
    GrTextureDestroy(m_cache.m_shared);
    m_cache.m_shared = nullptr;
    CloseModel(&m_cloudA);
    CloseModel(&m_cloudB);
    CloseModel(&m_overlay);
    CloseModel(&m_edgeFade);
    for (unsigned i = m_frontierModels.Count(); i--; )
        CloseModel(&m_frontierModels[i]);
    m_frontierModels.Clear();
    GmMapFrontierDestroy(m_frontier);
    m_frontier = nullptr;
    CloseModel(&m_trailModel);
    if (m_trailDynaset)
        HandleClose((HHandle)m_trailDynaset);
    m_trailDynaset = nullptr;
    m_trailPoints.Clear();
    CloseModel(&m_parchment);
    CloseModel(&m_questPoint1.model);
    CloseModel(&m_questPoint2.model);
    m_drawList.Clear();
    m_batchEnds.Clear();
    for (unsigned i = 0; i < m_satellite.Count(); ++i)
        GrTextureDestroy(m_satellite[i]);
    m_satellite.Clear();
    CloseModel(&m_satelliteModel);
}

//============================================================================
// Settings
//============================================================================
void CMapView::SetLocalMapRect (const uint32_t rect[4]) {
    memcpy(m_localRect, rect, sizeof(m_localRect));
}

void CMapView::SetBounds (float x0, float y0, float x1, float y1) {
    // The arguments have y down and the stored bounds y up, so the ends swap: y from 100 to 300 is
    // kept as -300 to -100.
    const float bounds[4] = { x0, -y1, x1, -y0 };
    if (!memcmp(bounds, m_bounds, sizeof(bounds)))
        return;
    memcpy(m_bounds, bounds, sizeof(bounds));
    // The outer edge shrinks back to the bounds, and SetViewRect grows it again as views reach
    // beyond them.
    memcpy(m_edgeOuter, bounds, sizeof(bounds));
    if (m_edgeFade)
        RebuildEdgeFade();
}

void CMapView::SetViewRect (const float rect[4]) {
    memcpy(m_viewRect, rect, sizeof(m_viewRect));
    // The outer edge only grows here, so the shade always reaches past the view. After a view
    // starting at -200 the edge stays there, and later views inside it cost no rebuild.
    const float grown[4] = {
        std::min(m_edgeOuter[0], rect[0]), std::min(m_edgeOuter[1], -rect[3]),
        std::max(m_edgeOuter[2], rect[2]), std::max(m_edgeOuter[3], -rect[1]),
    };
    if (!memcmp(grown, m_edgeOuter, sizeof(grown)))
        return;
    memcpy(m_edgeOuter, grown, sizeof(grown));
    RebuildEdgeFade();
}

void CMapView::RebuildEdgeFade () {
    CloseModel(&m_edgeFade);
    const ConstWorldData & row = ConstWorldGetData(m_world);
    // Pulls the inner edge in by 4 view units for each tile seam along the longer side: 4 tiles
    // give 12. The zero test comes first because the counts are unsigned and 0 - 1 would wrap.
    const float e = (float)((std::max(m_parchmentCounts[0], m_parchmentCounts[1]) ? std::max(m_parchmentCounts[0], m_parchmentCounts[1]) - 1 : 0) * 4);
    const float inner[4] = { m_bounds[0] + e, m_bounds[1] + e, m_bounds[2] - e, m_bounds[3] - e };
    // The bounds against the world rectangle, both in view units.
    const float bx0 = m_bounds[0], bx1 = m_bounds[2], by0 = -m_bounds[3], by1 = -m_bounds[1];
    // The comparisons are strict, so rectangles that merely touch do not overlap.
    const bool overlaps = bx0 < (float)(row.x + (int32_t)row.width) && bx1 > (float)row.x
        && by0 < (float)(row.y + (int32_t)row.height) && by1 > (float)row.y;
    // Bounds that meet the world get a wide band of 85 units, others a narrow one of 16.
    m_edgeFade = GmMapBuildEdgeFade(inner, overlaps ? 85.0f : 16.0f, m_edgeOuter);
}

void CMapView::SetFocus (const float point[2]) {
    // A focus of (0, 0) means none has been set. Leaving it places the markers once, and after
    // that the near marker keeps its angle until SetQuest runs.
    const bool wasUnset = !m_focus[0] && !m_focus[1];
    m_focus[0] = point[0];
    m_focus[1] = point[1];
    if (wasUnset)
        PlaceQuestMarkers();
}

// A null point becomes infinity, which hides its marker. The points are in view units with y down,
// like the focus.
void CMapView::SetQuest (uint32_t quest, const float point1[2], const float point2[2]) {
    m_quest = quest;
    m_questPoint1.x = point1 ? point1[0] : INF;
    m_questPoint1.y = point1 ? point1[1] : INF;
    m_questPoint2.x = point2 ? point2[0] : INF;
    m_questPoint2.y = point2 ? point2[1] : INF;
    PlaceQuestMarkers();
}

void CMapView::ClearQuest () {
    SetQuest(0xFFFFFFFF, nullptr, nullptr);
}

// The near marker points from the local map towards the quest, or from the player when
// the player stands beyond it.
void CMapView::PlaceQuestMarkers () {
    // Stays 0 when there is no near point or the local rectangle is empty.
    m_questPoint1.angle = 0;
    const bool has1 = std::isfinite(m_questPoint1.x);
    const bool localEmpty = m_localRect[0] >= m_localRect[2] || m_localRect[1] >= m_localRect[3];
    if (has1 && !localEmpty) {
        const float cx = (float)(m_localRect[0] + m_localRect[2]) / 2, cy = (float)(m_localRect[1] + m_localRect[3]) / 2;
        const float vx = m_questPoint1.x - cx, vy = m_questPoint1.y - cy;
        const float wx = m_questPoint1.x - m_focus[0], wy = m_questPoint1.y - m_focus[1];
        // v runs from the local map's centre to the quest and w from the player to it. A negative
        // dot product means they are more than a quarter turn apart. With the centre at (100,
        // 100), the quest at (150, 100) and the player at (200, 100), v is (50, 0) and w is (-50,
        // 0), so the marker points left, along w.
        const bool useW = vx * wx + vy * wy < 0;
        // The y parts are negated because the angle is taken in model space, where y goes up.
        m_questPoint1.angle = std::atan2(-(useW ? wy : vy), useW ? wx : vx);
    }
    GmMapQuestPoint * points[2] = { &m_questPoint1, &m_questPoint2 };
    for (unsigned i = 0; i < 2; ++i) {
        GmMapQuestPoint * p = points[i];
        if (!p->model)
            continue;
        const bool shown = std::isfinite(p->x);
        GrModelSetEnabled(p->model, shown);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // One texture holds both marker pictures side by side: the near marker uses the right half
        // (u from 0.5 to 1), the other the left half (0 to 0.5).
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, { 0.5f, 1, 1 }, { i ? 0.0f : 0.5f, 0, 0 });
        GrModelSetTextureTransform(p->model, 0);
    }
}

// 0 shows the satellite picture and 1 the detail chunks, with Draw blending the two in between.
// The value scales alphas there, hence the range.
void CMapView::SetVisibility (float amount) {
    ASSERT(amount >= 0.0f && amount <= 1.0f);
    m_visibility = amount;
}

// Multiplies the quest marker's size in DrawQuestMarker.
void CMapView::SetScale (float scale) {
    m_scale = scale;
}

void CMapView::SetTransparency (float transparency) {
    // Works as opacity: Draw multiplies its alphas by it, so 1 is solid and 0 is invisible.
    m_transparency = transparency;
    ASSERT(m_transparency >= 0.0f && m_transparency <= 1.0f);
}

void CMapView::SetTrail (bool on) {
    m_trail = on;
    // Forgets the player's last cell, so turning the trail on rebuilds it even if the player has
    // not moved.
    m_trailCell[0] = m_trailCell[1] = 0xFFFFFFFF;
}

//============================================================================
// The explored mask
//============================================================================
void CMapView::UpdateMask (unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    // Takes an area in satellite texels over the whole picture and rewrites just the alpha there.
    // Init passes the whole picture, RevealRect a small part.
    if (!m_satelliteSize || !m_satellite.Count())
        return;
    GmMapExplored explored;
    GmMapExploredGet(&explored);
    const unsigned s = m_satelliteSize;
    const unsigned width = m_satelliteCounts[0] * s, height = m_satelliteCounts[1] * s;
    // The satellite textures are never written from a grid of another width: the update
    // waits for a grid that matches, and then rewrites the whole picture. Rows past the
    // grid's height (or past its bits) count as unexplored.
    const bool matches = explored.width * GM_MAP_DXT_BLOCK == width;
    if (!matches && explored.width) {
        // Logged once for each spell of mismatch. The flag stays set until a matching grid
        // arrives.
        if (!m_maskStale)
            LogMsgSrc(1, __FILE__, __LINE__, "Explored grid %u x %u does not match world %u's %u x %u satellite texels",
                explored.width, explored.height, m_world, width, height);
        m_maskStale = true;
        return;
    }
    if (!explored.width) {
        // No grid yet: everything unexplored.
        explored.bits = nullptr;
        explored.words = 0;
        explored.width = width / GM_MAP_DXT_BLOCK;
        explored.height = height / GM_MAP_DXT_BLOCK;
    }
    if (m_maskStale && matches) {
        m_maskStale = false;
        x0 = y0 = 0;
        x1 = width;
        y1 = height;
    }
    TArray<GmMapMaskRegion> regions(8);
    // Splits the area so that each region lies within one satellite block and can go to one
    // texture.
    GmMapMaskRegions(m_satelliteCounts[0], m_satelliteCounts[1], s, x0, y0, x1, y1, &regions);
    for (unsigned i = 0; i < regions.Count(); ++i) {
        const GmMapMaskRegion & r = regions[i];
        void ** bits = GrImageAlloc(GR_FORMAT_DXT3, { r.w, r.h }, 1, nullptr);
        GmMapFillMaskBlocks(explored, r.x, r.y, r.w, r.h, (uint8_t *)bits[0]);
        HGrTexture mask = GrTextureCreate(bits, GR_FORMAT_DXT3, { r.w, r.h }, 1, 50);
        GrImageFree(bits);
        HGrTexture target = m_satellite[r.blockY * m_satelliteCounts[0] + r.blockX];
        // Region coordinates count over the whole picture, so the block's origin is taken off:
        // with 512-texel blocks, x 600 in block 1 becomes 88. The flag keeps the picture's colour,
        // so just the alpha changes.
        GrTextureCopy(target, { r.x - r.blockX * s, r.y - r.blockY * s }, mask, GR_BLT_PRESERVE_DEST_RGB);
        GrTextureDestroyWhenDone(mask);
        ++m_maskUpdates;
    }
}

void CMapView::RevealRect (const float r[4]) {
    GmMapExplored explored;
    GmMapExploredGet(&explored);
    // Chunk columns and rows held to the world's grid before any conversion: the point
    // comes from an agent's position, which may lie anywhere.
    const auto chunkAt = [] (float c, uint32_t count) {
        // A NaN or negative value gives 0, and one past the grid gives the count, which serves as
        // an open end for the loops below.
        return !(c > 0) ? 0u : c >= (float)count ? count : (uint32_t)c;
    };
    // The range is half open. A reveal from x 600 to 700 gives floor(472 / 512) = 0 and ceil(828 /
    // 512) = 2, so columns 0 and 1.
    const uint32_t cx0 = chunkAt(std::floor((r[0] - REVEAL_MARGIN) / CHUNK_SIDE), m_chunkCounts[0]);
    const uint32_t cx1 = chunkAt(std::ceil((r[2] + REVEAL_MARGIN) / CHUNK_SIDE), m_chunkCounts[0]);
    const uint32_t cy0 = chunkAt(std::floor((r[1] - REVEAL_MARGIN) / CHUNK_SIDE), m_chunkCounts[1]);
    const uint32_t cy1 = chunkAt(std::ceil((r[3] + REVEAL_MARGIN) / CHUNK_SIDE), m_chunkCounts[1]);
    for (uint32_t y = cy0; y < cy1; ++y) {
        for (uint32_t x = cx0; x < cx1; ++x) {
            CMapChunk * chunk = m_cache.m_chunks.FindU64((uint64_t)y << 32 | x);
            // Chunks without a model are passed over: BuildChunk reads the explored grid itself
            // when it makes one.
            if (chunk && chunk->m_model)
                RemaskChunk(chunk);
        }
    }
    if (!m_satelliteSize)
        return;
    // View units per satellite texel. Init made sure the blocks hold 64 texels per chunk, so this
    // is 512 / 64 = 8.
    const float t = (float)(m_chunkCounts[0] * CHUNK_SIDE) / (float)(m_satelliteSize * m_satelliteCounts[0]);
    // Limits the value before it becomes unsigned, as a negative or huge float has no defined
    // conversion. With t at 8, 1000 becomes 125 - 16 = 109.
    const auto low = [t] (float v) { return (unsigned)std::floor(std::min(std::max(0.0f, v / t - MASK_MARGIN), 1e9f)); };
    const auto high = [t] (float v) { const float e = std::ceil(v / t + MASK_MARGIN); return e > 0 ? (unsigned)std::min(e, 1e9f) : 0u; };
    UpdateMask(low(r[0]), low(r[1]), high(r[2]), high(r[3]));
}

void CMapView::RemaskChunk (CMapChunk * chunk) {
    GmMapExplored explored;
    GmMapExploredGet(&explored);
    const float square[4] = { (float)(chunk->m_x * CHUNK_SIDE), (float)(chunk->m_y * CHUNK_SIDE),
                              (float)(chunk->m_x * CHUNK_SIDE + CHUNK_SIDE), (float)(chunk->m_y * CHUNK_SIDE + CHUNK_SIDE) };
    // Chunk column 3 starts at cell 48.
    HGrGeoset geoset = GmMapBuildMaskGeoset(square, explored, chunk->m_x * CHUNK_CELLS, chunk->m_y * CHUNK_CELLS);
    // If no geoset could be built, the chunk keeps its old mask.
    if (!geoset)
        return;
    // Swaps just the geometry, so the chunk's texture, material and fade carry on undisturbed.
    GrModelSetSubmodelGeoset(chunk->m_model, 0, geoset);
    HandleClose((HHandle)geoset);
}

void CMapView::RebuildFrontier () {
    // The old models go before the sources are updated, and CollectFrontier then fills the emptied
    // array afresh.
    for (unsigned i = m_frontierModels.Count(); i--; )
        CloseModel(&m_frontierModels[i]);
    m_frontierModels.Clear();
    if (!m_frontier)
        return;
    GmMapFrontierUpdateSources(m_frontier);
    CollectFrontier();
}

void CMapView::CollectFrontier () {
    GmMapFrontierCollectModels(m_frontier, &m_frontierModels);
    for (unsigned i = 0; i < m_frontierModels.Count(); ++i)
        SetIdentity(m_frontierModels[i]);
}

//============================================================================
// Detail chunks
//============================================================================
const CMapChunk * CMapView::FindChunk (uint32_t x, uint32_t y) const {
    // The row sits in the high 32 bits and the column in the low ones: column 3, row 2 is
    // 0x0000000200000003. A chunk found here may still lack a model, because its file is missing,
    // waiting or unusable.
    return m_cache.m_chunks.FindU64((uint64_t)y << 32 | x);
}

// Counts known chunks, including those without a file or a model.
unsigned CMapView::ChunkCount () const {
    unsigned n = 0;
    for (const CMapChunk * c = m_cache.m_chunks.Head(); c; c = m_cache.m_chunks.Next(c))
        ++n;
    return n;
}

unsigned CMapView::FadingCount () const {
    unsigned n = 0;
    for (const CMapChunk * c = m_cache.m_fading.Head(); c; c = m_cache.m_fading.Next(c))
        ++n;
    return n;
}

void CMapView::SetVisibleRect (const float rect[4]) {
    // The rectangle is first held to a span far wider than any world (a NaN to its near
    // end): its range of chunks meets the world's grid just as the whole one would, and
    // every count and origin stays small, whatever the rectangle.
    const float reach = 16777216.0f;
    // The negated comparison is what sends a NaN to the low end.
    const auto hold = [reach] (float v) { return !(v >= -reach) ? -reach : v > reach ? reach : v; };
    const float x0 = hold(rect[0]), y0 = hold(rect[1]);
    // An upside-down rectangle collapses to zero size, so the counts below come from non-negative
    // spans.
    const float x1 = std::max(x0, hold(rect[2])), y1 = std::max(y0, hold(rect[3]));
    const float w = x1 - x0, h = y1 - y0;
    // Changes under a hundredth of a unit are ignored, so rounding while the view pans does not
    // flip the counts.
    if (std::fabs(w - m_lastVisibleSize[0]) > 0.01f || std::fabs(h - m_lastVisibleSize[1]) > 0.01f) {
        m_lastVisibleSize[0] = w;
        m_lastVisibleSize[1] = h;
        // The extra chunk allows for a view that starts inside one. A width of 1000 gives 2 + 1 =
        // 3, and a view from 500 to 1500 does touch columns 0, 1 and 2.
        m_visibleCounts[0] = (uint32_t)std::ceil(w / CHUNK_SIDE) + 1;
        m_visibleCounts[1] = (uint32_t)std::ceil(h / CHUNK_SIDE) + 1;
    }
    // Rounds down, so -10 falls in column -1 and not in column 0.
    m_visibleOrigin[0] = (int32_t)std::floor(x0 / CHUNK_SIDE);
    m_visibleOrigin[1] = (int32_t)std::floor(y0 / CHUNK_SIDE);
    m_visibleOrigin2[0] = rect[0];
    m_visibleOrigin2[1] = rect[1];
    RequestChunks();
}

// Stamps the visible chunks with the current clock and creates the ones not yet known.
// SetVisibleRect calls it when the view moves, Animate on each step.
void CMapView::RequestChunks () {
    // Only the part of the visible range inside the world's chunk grid: a range of any
    // size (a view zoomed far out) walks no more than the grid.
    const int64_t x0 = std::max<int64_t>(0, m_visibleOrigin[0]);
    const int64_t y0 = std::max<int64_t>(0, m_visibleOrigin[1]);
    // Added in 64 bits, so a negative origin and an unsigned count combine without wrapping.
    const int64_t x1 = std::min<int64_t>(m_chunkCounts[0], (int64_t)m_visibleOrigin[0] + m_visibleCounts[0]);
    const int64_t y1 = std::min<int64_t>(m_chunkCounts[1], (int64_t)m_visibleOrigin[1] + m_visibleCounts[1]);
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            const uint64_t key = (uint64_t)y << 32 | (uint64_t)x;
            if (CMapChunk * known = m_cache.m_chunks.FindU64(key)) {
                // This stamp is what keeps a chunk from expiring in Animate.
                known->m_lastSeen = m_clock;
                continue;
            }
            // Without a usable material no new chunks are opened, though known ones are still
            // stamped above.
            if (m_cache.m_materialFlags == GM_MAP_MATERIAL_OFF)
                continue;
            CMapChunk * chunk = new CMapChunk();
            chunk->m_key = key;
            chunk->m_x = (uint32_t)x;
            chunk->m_y = (uint32_t)y;
            // Counts down to 0 once the chunk is on the fading list.
            chunk->m_fade = CHUNK_FADE;
            chunk->m_lastSeen = m_clock;
            m_cache.m_chunks.Add(chunk, HashU64(key));
            // A world without that chunk's file keeps the chunk known (so it is not asked
            // again) but never pending: there is nothing to build.
            const wchar_t * file = ConstWorldMapGetChunkFile(m_world, chunk->m_x, chunk->m_y);
            if (file)
                chunk->m_file = FileOpen(file, FILE_OPEN_READ, nullptr);
            if (!chunk->m_file)
                continue;
            // Added at the tail, so Animate looks at waiting files in the order they were asked
            // for.
            m_cache.m_pending.LinkTail(chunk);
            // While m_buildNow is set, chunks in view are built on the spot, without waiting for
            // their files and without a fade. The chunk leaves the pending list whatever
            // BuildChunk achieved.
            if (m_buildNow) {
                BuildChunk(chunk);
                chunk->m_link.Unlink();
                chunk->m_fade = 0;
            }
        }
    }
    // The immediate build lasts for one walk. Later chunks go through the pending and fading lists
    // in Animate.
    m_buildNow = false;
}

HGrTexture GmMapChunkTexture (uint32_t world, uint32_t x, uint32_t y, unsigned bytes, const void * data) {
    void ** bits = nullptr;
    EGrFormat format;
    Coord2u dims;
    unsigned levels = 0;
    // Missing data, an empty file and an unreadable picture all give null. BuildChunk takes a null
    // texture as a reason to close the file.
    if (!data || !bytes || !GrImageRead(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return nullptr;
    HGrTexture texture = nullptr;
    if (GrTextureDimsValid(dims))
        texture = GrTextureCreate(bits, format, dims, levels, GR_TEXTURE_SINGLE_LEVEL);
    else
        LogMsgSrc(2, __FILE__, __LINE__, "World %u: detail chunk (%u, %u) is a picture of %u x %u texels, no texture; "
            "left out", world, x, y, dims.x, dims.y);
    // The decoded picture is freed whether or not a texture was made from it.
    GrImageFree(bits);
    return texture;
}

// Turns a chunk's file into a model. It does not touch the lists: the caller unlinks the chunk and
// decides whether it fades in.
void CMapView::BuildChunk (CMapChunk * chunk) {
    ASSERT(!chunk->m_model);
    ASSERT(chunk->m_file);
    if (m_cache.m_materialFlags == GM_MAP_MATERIAL_OFF)
        return;
    if (!m_buildNow && !FileIsReady(chunk->m_file))
        return;
    unsigned bytes = 0;
    const void * data = FileLock(chunk->m_file, &bytes);
    HGrTexture texture = GmMapChunkTexture(m_world, chunk->m_x, chunk->m_y, bytes, data);
    if (texture) {
        // Stage 0 shows the chunk's picture through the mask geoset's first coordinate set;
        // stage 1 reads the shared ramp at the second set (the explored mask's value at each
        // corner) and takes its alpha. Both clamp at the edges (the ramp's ends are the
        // mask's 0 and 1) and neither has a texture transform. Coordinates generated from
        // the view's position instead would show one texel of each chunk.
        HGrTexture textures[2] = { texture, m_cache.m_shared };
        const uint32_t bufferOp = 7, stageCount = 2;
        const uint32_t argMask[2] = { 9, 514 }, colorOp[2] = { 0, 0 }, alphaOp[2] = { 16, 13 };
        const uint32_t texFlags[2] = { CHUNK_CLAMP, CHUNK_CLAMP };
        const int32_t texArray[2] = { 0, 1 }, texTransform[2] = { -1, -1 };
        HGrMaterial material = GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 2, argMask, textures, colorOp,
            alphaOp, texFlags, texArray, texTransform, MATERIAL_FLAGS, 0);
        GrTextureDestroy(texture);
        // The first material made decides for all. A refusal, or a material that could not be
        // created, turns detail chunks off, and RequestChunks then opens no more.
        if (m_cache.m_materialFlags == GM_MAP_MATERIAL_UNTESTED) {
            if (material && GrDeviceValidateMaterial(nullptr, material))
                m_cache.m_materialFlags = GM_MAP_MATERIAL_VALID;
            else {
                LogMsgSrc(1, __FILE__, __LINE__, "The device refused the world map's chunk material");
                m_cache.m_materialFlags = GM_MAP_MATERIAL_OFF;
                GrMaterialDestroy(material);
                material = nullptr;
            }
        }
        if (material) {
            GmMapExplored explored;
            GmMapExploredGet(&explored);
            const float square[4] = { (float)(chunk->m_x * CHUNK_SIDE), (float)(chunk->m_y * CHUNK_SIDE),
                (float)(chunk->m_x * CHUNK_SIDE + CHUNK_SIDE), (float)(chunk->m_y * CHUNK_SIDE + CHUNK_SIDE) };
            // The mask is built from the grid as it stands now, and RevealRect keeps it current
            // from here on. OneModel takes over the material.
            chunk->m_model = OneModel(GmMapBuildMaskGeoset(square, explored, chunk->m_x * CHUNK_CELLS,
                chunk->m_y * CHUNK_CELLS), material);
            SetIdentity(chunk->m_model);
        }
    }
    // The lock has to last until the texture has been made, since GmMapChunkTexture reads from
    // data.
    FileUnlock(chunk->m_file, data);
    // A file that gave no texture is not read again: the chunk stays known, without a model.
    if (!texture) {
        // A chunk that did get a texture keeps its file open until DestroyChunk.
        FileClose(chunk->m_file);
        chunk->m_file = nullptr;
    }
}

void CMapView::DestroyChunk (CMapChunk * chunk) {
    // The chunk leaves the table and whichever list holds it before it is deleted, as both point
    // into it.
    m_cache.m_chunks.Remove(chunk);
    chunk->m_link.Unlink();
    if (chunk->m_file)
        FileClose(chunk->m_file);
    CloseModel(&chunk->m_model);
    delete chunk;
}

void CMapView::Animate (float seconds) {
    m_clock += seconds;
    // At most one chunk is built per call, which spreads the cost of a newly seen area over
    // several steps. A file that is not ready is passed over, so a later one may go first.
    for (CMapChunk * chunk = m_cache.m_pending.Head(); chunk; chunk = m_cache.m_pending.Next(chunk)) {
        if (!chunk->m_file) {
            chunk->m_link.Unlink();
            break;
        }
        if (!FileIsReady(chunk->m_file))
            continue;
        BuildChunk(chunk);
        // The link is shared, so the chunk has to leave the pending list before it joins the
        // fading one.
        chunk->m_link.Unlink();
        if (chunk->m_model)
            m_cache.m_fading.LinkTail(chunk);
        // The loop cannot go on after this: the chunk is no longer on the list that Next would
        // follow.
        break;
    }
    // A chunk added just above loses this step's time too: with a step of 0.1 it starts at 0.15
    // seconds left. The next chunk is read first because Unlink cuts the link.
    for (CMapChunk * chunk = m_cache.m_fading.Head(), * next; chunk; chunk = next) {
        next = m_cache.m_fading.Next(chunk);
        chunk->m_fade -= seconds;
        if (chunk->m_fade <= 0) {
            chunk->m_fade = 0;
            chunk->m_link.Unlink();
        }
    }
    // Comes before the expiry below, so chunks in view carry the present clock. In the other
    // order, a single step of 10 seconds or more would destroy them.
    RequestChunks();
    for (CMapChunk * chunk = m_cache.m_chunks.Head(), * next; chunk; chunk = next) {
        // Read before DestroyChunk can free the chunk.
        next = m_cache.m_chunks.Next(chunk);
        if (m_clock - chunk->m_lastSeen >= CHUNK_EXPIRY)
            DestroyChunk(chunk);
    }
    // Ties the cloud tiling to the map's shorter side: 12 chunks are 6144 units and give 1.
    const float g = (float)std::min(m_chunkCounts[0], m_chunkCounts[1]) * CHUNK_SIDE / 6144;
    if (m_flags & 1) {
        const HGrModel models[2] = { m_cloudA, m_cloudB };
        for (HGrModel model : models) {
            if (!model)
                continue;
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // Cloud A repeats g times and cloud B three times as often. Both drift one whole
            // repeat in 100 seconds.
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, { model == m_cloudA ? g : 3 * g, model == m_cloudA ? g : 3 * g, 1 },
                { m_clock * -0.01f, m_clock * 0.01f, 0 });
            GrModelSetTextureTransform(model, 0);
            if (model == m_cloudA) {
                GrTransformIdentity(GR_TRANSFORM_TEXTURE);
                // Cloud A's second texture has its own scale and half the speed, so its two layers
                // slide over each other.
                GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, { 1.5f * g, 1.5f * g, 1 }, { m_clock * -0.005f, m_clock * 0.005f, 0 });
                GrModelSetTextureTransform(model, 1);
            }
        }
    }
    if (std::isfinite(m_questPoint2.x)) {
        // A sixteenth of a turn each second, or a full turn in 16 seconds.
        m_questPoint2.angle -= seconds * QUEST_TURN * TWO_PI;
        m_questPoint2.angle = std::fmod(m_questPoint2.angle, TWO_PI);
        // fmod keeps the sign, so a negative angle is brought back into the range from 0 to a full
        // turn.
        if (m_questPoint2.angle < 0)
            m_questPoint2.angle += TWO_PI;
    }
}

//============================================================================
// Trail and drawing
//============================================================================
void CMapView::RefreshTrail () {
    // Rebuilds the dots when the player enters another trail cell and otherwise leaves the old
    // ones in place.
    if (!m_trail || !m_trailDynaset)
        return;
    uint32_t width = 0, height = 0;
    const uint16_t * grid = AvGetExploredGrid(&width, &height);
    const float lx0 = (float)m_localRect[0], ly1 = (float)m_localRect[3];
    float fx = (m_focus[0] - lx0) * GM_MAP_VIEW_UNIT / TRAIL_CELL;
    // The grid's rows count upwards from the local map's bottom edge, while view y goes down,
    // hence the subtraction.
    float fy = (ly1 - m_focus[1]) * GM_MAP_VIEW_UNIT / TRAIL_CELL;
    const auto clampCell = [] (float v, uint32_t n) {
        // An empty grid, a NaN or a position before the grid gives cell 0. Beyond the far side the
        // last cell is taken.
        if (!(v > 0) || !n)
            return 0u;
        return std::min((uint32_t)v, n - 1);
    };
    const uint32_t cell[2] = { clampCell(fx, width), clampCell(fy, height) };
    if (cell[0] == m_trailCell[0] && cell[1] == m_trailCell[1])
        return;
    m_trailCell[0] = cell[0];
    m_trailCell[1] = cell[1];
    m_trailPoints.SetCount(0);
    for (uint32_t i = 0; grid && i < height; ++i) {
        for (uint32_t j = 0; j < width; ++j) {
            // One point is packed in each cell: the low six bits are x, the next six y. 0x7E0
            // holds x 32 and y 31, so it lies 32 / 63 * 1152 = 585 map units across and 567 up. A
            // zero gives no dot.
            const uint16_t u = grid[i * width + j];
            if (!u)
                continue;
            const float x = ((float)j * TRAIL_CELL + (float)(u & 63) / 63 * TRAIL_CELL) / GM_MAP_VIEW_UNIT + lx0;
            const float y = ly1 - ((float)i * TRAIL_CELL + (float)((u >> 6) & 63) / 63 * TRAIL_CELL) / GM_MAP_VIEW_UNIT;
            m_trailPoints.Add(x);
            m_trailPoints.Add(y);
        }
    }
    const unsigned dots = m_trailPoints.Count() / 2;
    // With no dots nothing is locked, and a failed lock skips the writing.
    TexVertex * v = dots ? (TexVertex *)GrDynasetLockVertices(m_trailDynaset, dots * 4) : nullptr;
    // Grown around each dot's corners in model space and handed over at the unlock as the
    // geometry's extent.
    MathVec3 lo = { INF, INF, 0 }, hi = { -INF, -INF, 0 };
    for (unsigned k = 0; v && k < dots; ++k) {
        const float x = m_trailPoints[2 * k], y = -m_trailPoints[2 * k + 1];
        v[4 * k + 0] = { x - TRAIL_DOT, y + TRAIL_DOT, 0, 0, 0 };
        v[4 * k + 1] = { x + TRAIL_DOT, y + TRAIL_DOT, 0, 1, 0 };
        v[4 * k + 2] = { x - TRAIL_DOT, y - TRAIL_DOT, 0, 0, 1 };
        v[4 * k + 3] = { x + TRAIL_DOT, y - TRAIL_DOT, 0, 1, 1 };
        lo = { std::min(lo.x, x - TRAIL_DOT), std::min(lo.y, y - TRAIL_DOT), 0 };
        hi = { std::max(hi.x, x + TRAIL_DOT), std::max(hi.y, y + TRAIL_DOT), 0 };
    }
    if (v)
        GrDynasetUnlockVertices(m_trailDynaset, lo, hi);
    TArray<uint16_t> indices(dots * 6);
    // 16384 dots use 65536 vertices, the most that 16-bit indices can reach. Dots past that get no
    // triangles.
    for (unsigned k = 0; k < dots && k < 16384; ++k) {
        const uint16_t b = (uint16_t)(4 * k);
        const uint16_t q[6] = { b, (uint16_t)(b + 3), (uint16_t)(b + 2), b, (uint16_t)(b + 1), (uint16_t)(b + 3) };
        indices.AddRange(q, 6);
    }
    // Also runs without any dots, so a trail that has emptied does not keep its old triangles.
    GrDynasetSetIndices(m_trailDynaset, indices.Count(), indices.Ptr());
}

uint32_t CMapView::AlphaByte (float value) const {
    return ClampByte(value * 255);
}

// Collects the layers from back to front and cuts the list into batches, each sent in its own call
// so that one lies over the one before. It also picks the quest marker and its alpha for
// DrawQuestMarker.
void CMapView::Draw () {
    RefreshTrail();
    const float * r = m_viewRect;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the view's bottom left corner to the origin. In model space that corner is (r[0],
    // -r[3]): for a view from (100, 50) to (900, 650), the point (100, -650) goes to (0, 0) in an
    // 800 x 600 projection.
    GrTransformTranslate(GR_TRANSFORM_VIEW, { -r[0], r[3], 0 });
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, { 0, 0, r[2] - r[0], r[3] - r[1] }, 1);

    m_drawList.SetCount(0);
    m_batchEnds.SetCount(0);
    // Layers that were not built are null and drop out here, so the code below need not test them.
    const auto add = [this] (HGrModel model, uint32_t color) {
        if (!model)
            return;
        GrModelSetColor(model, color);
        m_drawList.Add(model);
    };
    const auto batch = [this] { m_batchEnds.Add(m_drawList.Count()); };
    const float t = m_transparency, v = m_visibility;
    const uint32_t a = AlphaByte(t);
    add(m_parchment, Gray(a));
    // The satellite picture stands alone over the parchment, and no chunks are listed.
    if (v <= 0) {
        batch();
        add(m_satelliteModel, Gray(a));
        batch();
        m_questDrawn = 1;
        m_questAlpha = (uint8_t)a;
    }
    else {
        // The fourth root lets the chunks come in early: at a visibility of 0.0625 they are
        // already at half strength.
        const float v4 = std::pow(v, 0.25f);
        for (CMapChunk * chunk = m_cache.m_chunks.Head(); chunk; chunk = m_cache.m_chunks.Next(chunk)) {
            if (!chunk->m_model)
                continue;
            // 0.25 seconds left gives 0, 0.125 gives a half and 0 gives full strength.
            const float f = chunk->m_fade > 0 ? 1 - chunk->m_fade * 4 : 1;
            add(chunk->m_model, Gray(AlphaByte(v4 * t * f)));
        }
        batch();
        // 0 picks the near marker and 1 the other. The near one is used just at full visibility,
        // since the blend below sets 1 again.
        m_questDrawn = std::isfinite(m_questPoint1.x) ? 0 : 1;
        m_questAlpha = (uint8_t)AlphaByte(v4 * t);
        if (v < 1) {
            // The satellite picture fades out over the chunks as they come in, and the marker
            // follows its alpha.
            const uint32_t sa = AlphaByte((1 - v) * t);
            add(m_satelliteModel, Gray(sa));
            batch();
            m_questDrawn = 1;
            m_questAlpha = (uint8_t)sa;
        }
    }
    for (unsigned i = 0; i < m_frontierModels.Count(); ++i)
        add(m_frontierModels[i], Gray(a));
    add(m_overlay, AllChannels(AlphaByte(v * t)));
    if (m_flags & 1) {
        add(m_cloudB, AllChannels(AlphaByte(v * t)));
        // Cloud A is full up to a visibility of 0.75 and gone from 0.95: at 0.85 it is at half
        // strength.
        const float c = std::min(1.0f, std::max(0.0f, 1 - (v - 0.75f) / 0.2f));
        add(m_cloudA, Gray(AlphaByte(c * t)));
    }
    if (m_trail && m_trailPoints.Count())
        add(m_trailModel, AllChannels(AlphaByte(v * t)));
    add(m_edgeFade, AllChannels(a));
    batch();

    GrModelSetFrustumArray(m_drawList.Count(), m_drawList.Ptr());
    unsigned first = 0;
    for (unsigned i = 0; i < m_batchEnds.Count(); ++i) {
        const unsigned end = m_batchEnds[i];
        // A batch whose layers were all missing has no length and is skipped.
        if (end > first)
            GrDeviceDrawModels(nullptr, end - first, m_drawList.Ptr() + first, 0);
        first = end;
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Has to run after Draw, which chooses the marker and its alpha. It sets up the same view and
// projection again, as Draw has popped its own.
void CMapView::DrawQuestMarker () {
    if (m_questDrawn > 1)
        return;
    const GmMapQuestPoint & p = m_questDrawn ? m_questPoint2 : m_questPoint1;
    if (!std::isfinite(p.x) || !p.model)
        return;
    float alpha = m_questAlpha;
    // The fade near the player applies at full visibility: 18 units away the marker is at half
    // strength, and right on it the marker is gone.
    if (m_visibility >= 1) {
        const float dx = m_focus[0] - p.x, dy = m_focus[1] - p.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= QUEST_NEAR_SQ)
            alpha *= std::sqrt(d2) / 36;
    }
    const float * r = m_viewRect;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, { -r[0], r[3], 0 });
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, { 0, 0, r[2] - r[0], r[3] - r[1] }, 1);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The quad is turned, then scaled, then moved to the point, because the last step added acts
    // on the model first. The y is negated for model space.
    GrTransformTranslate(GR_TRANSFORM_WORLD, { p.x, -p.y, 0 });
    GrTransformScale(GR_TRANSFORM_WORLD, QUEST_SIZE * m_scale);
    GrTransformRotate(GR_TRANSFORM_WORLD, p.angle, { 0, 0, -1 });
    GrModelSetTransform(p.model, 0);
    GrModelSetColor(p.model, Gray(ClampByte(alpha)));
    GrModelSetFrustum(p.model);
    GrDeviceDrawModels(nullptr, 1, &p.model, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}
