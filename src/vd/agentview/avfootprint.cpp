// Footprints and the explored-map grid. A print is a textured rectangle laid on the
// terrain, cut along the terrain's cells and their diagonals so that every piece lies on
// one terrain triangle; its triangles join the print geometry of its 3072-unit tile, a
// ring of at most 512 vertices in which the oldest prints give way to new ones. At most
// 256 tiles exist, the least recently drawn going first; the 3 x 3 tiles around the
// camera are drawn. The grid: 1152-unit cells over the map in which the player's path
// marks the places it passed.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/agentview/avlocal.h"

namespace {

#include "vd/agentview/avfootprintblobdata.inc"

// A tile spans 32 terrain cells (3072 / 96), so tile borders fall on cell borders. A print belongs
// to the tile under its foot point.
const float    TILE_UNITS         = 3072;
const unsigned TILES_MAX          = 256;
const uint32_t RING_VERTICES      = 512;
const float    CELL_UNITS         = 96;
const float    STEP_MIN           = 3;
const float    HALF_SIDE          = 3.5f;          // times the size, across the print
const float    HALF_LENGTH        = 7;             // times the size, along it
const float    GROUND_LIFT        = 1;
const float    Z_MARGIN           = 7;
const uint32_t FILE_PRINTS_LIT    = 191423;
const uint32_t FILE_PRINTS        = 87548;
const uint32_t CAPS_SHADERS       = 0x808000;
const uint32_t CAPS_NO_LIT        = 0x200;
const uint32_t FVF_LIT            = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT |
                                    GR_FVF_TEXCOORD0;
const uint32_t FVF_PLAIN          = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
const uint32_t TEXTURE_FLAGS      = GR_TEXTURE_DRIVER_SINGLE;
const uint32_t PLAIN_TEXOP        = 14;
const uint32_t PLAIN_ARGUMENT     = 384;
const uint32_t PLAIN_FLAGS        = 0x40;
const uint32_t PLAIN_SORT         = 4;
const uint32_t TILE_LAYER         = 2;
const float    EXPLORE_UNITS      = 1152;
// An offset within a grid cell is stored as 0..63, which fits six bits.
const float    EXPLORE_STEPS      = 63;
// Marks a used grid cell. Without this bit, a mark at offset 0, 0 would be stored as 0 and read as
// unvisited.
const uint16_t EXPLORED           = 0x8000;
const uint32_t EXPLORE_CELLS_MAX  = 1u << 22;

// Ground kinds: never printed, and the flag (the atlas's second row) and bump factor of
// the lit material by kind / 4.
bool Unprinted (uint32_t kind) {
    return kind == 8 || kind == 12 || kind == 28 || kind == 40;
}
struct GroundRow {
    float    bump;
    uint32_t flag;
};
// Indexed by kind / 4: thirteen rows for kinds 0 to 51. AvFootprintAdd gives higher kinds bump 1
// and flag 0.
const GroundRow s_groundRows[] = {
    { 0, 0 }, { 1, 0 }, { 1, 0 }, { 4, 0 }, { 4, 0 }, { 1, 0 }, { 0.1f, 0 }, { 4, 0 }, { 1, 0 }, { 1, 0 },
    { 2, 0 }, { 0.15f, 0 }, { 4, 1 },
};

// The members follow the order of the FVF_LIT fields. The assertion below checks sizes alone: four
// vectors of 12 bytes and two floats make 56, so a swapped pair of members would go unnoticed.
struct LitVertex {
    MathVec3 position, normal, tangent, bitangent;
    float    u, v;
};
struct PlainVertex {
    MathVec3 position;
    float    u, v;
};
static_assert(sizeof(LitVertex) == 56 && sizeof(PlainVertex) == 20, "vertices as their formats lay them out");

// What one print takes of its tile's lists, so that the oldest can be dropped whole from the
// front.
struct PrintRecord {
    uint32_t indexCount;
    uint32_t vertexCount;
};

struct Tile {
    int32_t                 x = 0, y = 0;
    uint64_t                key = 0;
    HGrDynaset              dynaset = nullptr;
    TArray<PrintRecord>     prints;                 // oldest first
    // Where the next overwriting print starts; it stays 0 until a print first fails to fit at the
    // end.
    uint32_t                writePos = 0;
    // Ring slots given up by dropped prints and not yet written over.
    uint32_t                freed = 0;
    // Inverted at first, so that the first print sets both ends; later prints can only widen the
    // range.
    float                   zLow = INFINITY, zHigh = -INFINITY;
    TArray<uint16_t>        indices;
    HGrModel                model = nullptr;
    uint32_t                vertexCount = 0;
    THashLink<Tile>         hashLink;
    TLink<Tile>             recencyLink;
};

// Each tile is linked into both the hash and the recency list through its own members, so it must
// leave both before it is deleted.
struct TileTable {
    THash<Tile> hash;
    TList<Tile> recency;            // least recently drawn first
    unsigned    count = 0;

    TileTable () {
        hash.Init(&Tile::hashLink, &Tile::key);
        recency.SetLinkOffset(&Tile::recencyLink);
    }
};

// Null without a graphics device, and then AvFootprintAdd lays nothing.
HGrMaterial             s_material;
// Decides the vertex format of a tile's buffer and of the writes into it, so it must not change
// while tiles exist.
bool                    s_lit;
// Infinity puts the first print far enough from its predecessor to pass the step test.
MathVec3                s_lastPrint = { INFINITY, INFINITY, INFINITY };
TileTable               s_tiles;
// The work arrays from here to s_bufferIndex keep their storage between prints. Being shared, they
// allow one projection at a time. Data passes from s_rectangle to s_column, s_cell and s_polygon,
// with s_clipped as the clipper's output.
TArray<AvPrintVertex>   s_rectangle;
TArray<AvPrintVertex>   s_column;
TArray<AvPrintVertex>   s_cell;
TArray<AvPrintVertex>   s_polygon;
TArray<AvPrintVertex>   s_clipped;
TArray<AvPrintVertex>   s_bufferVertex;
TArray<uint16_t>        s_bufferIndex;
// Row by row, cell (x, y) at y * width + x; 0 is an unvisited cell. A mark holds its x offset in
// bits 0-5 and its y offset in bits 6-11.
TArray<uint16_t>        s_explored;
uint32_t                s_exploredWidth, s_exploredHeight;
float                   s_mapRect[4];

// The casts to 32 bits keep a negative y from spreading its sign into x's half: (1, -1) gives
// 0x00000001FFFFFFFF.
uint64_t KeyOf (int32_t x, int32_t y) {
    return (uint64_t)(uint32_t)x << 32 | (uint32_t)y;
}

// Floor, not truncation: -10 belongs to tile -1, where a plain cast would put it in tile 0 with
// +10.
int32_t TileOf (float value) {
    return (int32_t)floorf(value / TILE_UNITS);
}

// Height grows downward, so subtracting raises the print one unit above the terrain. Without a map
// the ground is flat at altitude 0.
float Ground (float x, float y) {
    float altitude = 0;
    if (MapIsCreated())
        MapQueryAltitude({ x, y, 0, 0 }, 0, &altitude, nullptr);
    return altitude - GROUND_LIFT;
}

// Removes the first count elements, keeping the storage.
template <class T>
void DropFront (TArray<T> * array, unsigned count) {
    // The count must not exceed the array's, or the unsigned difference wraps. The ranges may
    // overlap, hence memmove, which also limits T to plain data.
    const unsigned kept = array->Count() - count;
    memmove(array->Ptr(), array->Ptr() + count, (size_t)kept * sizeof(T));
    array->SetCount(kept);
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

// Keeps the part of s_polygon where a x + b y + c >= 0 (into s_clipped, then swapped
// back); a vertex made on the line takes the ground's height there.
void ClipHalfPlane (float a, float b, float c) {
    s_clipped.SetCount(0);
    const unsigned count = s_polygon.Count();
    // Walks the edges from p to q, the last one closing back to the first vertex. A vertex exactly
    // on the line counts as inside. Output goes to a separate array, so the references p and q
    // stay valid. An empty polygon stays empty.
    for (unsigned i = 0; i < count; ++i) {
        const AvPrintVertex & p = s_polygon[i];
        const AvPrintVertex & q = s_polygon[i + 1 < count ? i + 1 : 0];
        const float dp = a * p.position.x + b * p.position.y + c;
        const float dq = a * q.position.x + b * q.position.y + c;
        if (dp >= 0)
            s_clipped.Add(p);
        if ((dp >= 0) != (dq >= 0)) {
            // The signs differ here, so the divisor is never zero. With dp = 3 and dq = -1, t is
            // 0.75: the cut lies three quarters of the way to q. The texture coordinates are
            // interpolated alike, so the picture does not shift at a cut.
            const float t = dp / (dp - dq);
            AvPrintVertex cut;
            cut.position.x = p.position.x + t * (q.position.x - p.position.x);
            cut.position.y = p.position.y + t * (q.position.y - p.position.y);
            cut.position.z = Ground(cut.position.x, cut.position.y);
            cut.u = p.u + t * (q.u - p.u);
            cut.v = p.v + t * (q.v - p.v);
            s_clipped.Add(cut);
        }
    }
    s_polygon.Assign(s_clipped.Ptr(), s_clipped.Count());
}

// A fan from the piece's first vertex into the work buffers.
void EmitPiece (const TArray<AvPrintVertex> & piece, TArray<AvPrintVertex> * vertices, TArray<uint32_t> * pieces) {
    // Clipping can leave nothing or a bare edge, which makes no triangle.
    if (piece.Count() < 3)
        return;
    const unsigned base = vertices->Count();
    for (unsigned i = 0; i < piece.Count(); ++i)
        vertices->Add(piece[i]);
    if (pieces)
        pieces->Add(piece.Count());
    // A fan works because the pieces are convex: a rectangle cut by half planes remains so. Five
    // vertices give three triangles and nine indices. The indices count from the start of the
    // vertices array and always go to s_bufferIndex, whichever array the caller passed.
    for (unsigned i = 1; i + 1 < piece.Count(); ++i) {
        s_bufferIndex.Add((uint16_t)base);
        s_bufferIndex.Add((uint16_t)(base + i));
        s_bufferIndex.Add((uint16_t)(base + i + 1));
    }
}

} // namespace

//===========================================================================
// Projection of one print
//===========================================================================
void AvFootprintProject (const MathVec3 & foot, const MathVec3 & forward, const MathVec3 & side, float size,
        const float uv[4], TArray<AvPrintVertex> * vertices, TArray<uint32_t> * pieces) {
    // The indices are reset to start at 0, so the vertex array must start empty as well to match
    // them.
    ASSERT(!vertices->Count());
    s_bufferIndex.SetCount(0);
    const float hs = HALF_SIDE * size, hl = HALF_LENGTH * size;
    // Listed around the rectangle, not row by row, since the clipper and the fan take neighbours
    // in the list as edges.
    const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };    // side, length
    s_rectangle.SetCount(0);
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto & corner : corners) {
        AvPrintVertex v;
        v.position.x = foot.x + side.x * hs * corner[0] + forward.x * hl * corner[1];
        v.position.y = foot.y + side.y * hs * corner[0] + forward.y * hl * corner[1];
        v.position.z = Ground(v.position.x, v.position.y);
        v.u = corner[0] < 0 ? uv[0] : uv[1];
        v.v = corner[1] < 0 ? uv[2] : uv[3];
        s_rectangle.Add(v);
        x0 = fminf(x0, v.position.x);
        y0 = fminf(y0, v.position.y);
        x1 = fmaxf(x1, v.position.x);
        y1 = fmaxf(y1, v.position.y);
    }
    // Written as a negation so that NaN and infinite extents fail too. It also bounds the cell
    // loops below.
    if (!(x1 - x0 < 1e6f && y1 - y0 < 1e6f))
        return;
    // One polygon per cell, each cut along its diagonal (through its low and high
    // corners) so that every piece lies on one terrain triangle.
    const int32_t k0 = (int32_t)floorf(x0 / CELL_UNITS), k1 = (int32_t)floorf(x1 / CELL_UNITS);
    // A print whose y runs from 90 to 104 touches rows 0 and 1, so it is cut at 96.
    const int32_t m0 = (int32_t)floorf(y0 / CELL_UNITS), m1 = (int32_t)floorf(y1 / CELL_UNITS);
    for (int32_t k = k0; k <= k1; ++k) {
        const float cx = (float)k * CELL_UNITS;
        s_polygon.Assign(s_rectangle.Ptr(), s_rectangle.Count());
        // These two keep cx <= x <= cx + 96. The strip is then saved in s_column, so that each row
        // starts from it without cutting in x again.
        ClipHalfPlane(1, 0, -cx);
        ClipHalfPlane(-1, 0, cx + CELL_UNITS);
        s_column.Assign(s_polygon.Ptr(), s_polygon.Count());
        for (int32_t m = m0; m <= m1 && s_column.Count() >= 3; ++m) {
            const float cy = (float)m * CELL_UNITS;
            s_polygon.Assign(s_column.Ptr(), s_column.Count());
            ClipHalfPlane(0, 1, -cy);
            ClipHalfPlane(0, -1, cy + CELL_UNITS);
            if (s_polygon.Count() < 3)
                continue;
            s_cell.Assign(s_polygon.Ptr(), s_polygon.Count());
            for (float sign : { 1.0f, -1.0f }) {
                // Clipping replaces s_polygon, so the second half starts again from the saved
                // cell. In the cell at cx = 96, cy = 0, sign 1 keeps y >= x - 96 and sign -1 the
                // other side.
                s_polygon.Assign(s_cell.Ptr(), s_cell.Count());
                // (y - cy) - (x - cx) on either side of the diagonal.
                ClipHalfPlane(-sign, sign, sign * (cx - cy));
                EmitPiece(s_polygon, vertices, pieces);
            }
        }
    }
}

namespace {

// Leaves both containers while the tile's links and key are still there to use, then closes the
// handles it owns. The model may be missing if its creation failed.
void DestroyTile (Tile * tile) {
    s_tiles.hash.Remove(tile);
    tile->recencyLink.Unlink();
    if (tile->model)
        HandleClose((HHandle)tile->model);
    if (tile->dynaset)
        HandleClose((HHandle)tile->dynaset);
    --s_tiles.count;
    delete tile;
}

// A tile already there is returned as it is: laying prints does not refresh its place in the
// recency list, AvFootprintsCollect does that.
Tile * FindOrCreateTile (int32_t x, int32_t y) {
    const uint64_t key = KeyOf(x, y);
    if (Tile * tile = s_tiles.hash.FindU64(key))
        return tile;
    // At the limit the list has a head, the tile longest undrawn. A new tile joins at the tail, so
    // it is the last in line to go.
    if (s_tiles.count >= TILES_MAX)
        DestroyTile(s_tiles.recency.Head());
    Tile * tile = new Tile;
    tile->x = x;
    tile->y = y;
    tile->key = key;
    // Once grown to what a full ring holds, the lists never grow again.
    tile->indices.SetGrowth(3 * RING_VERTICES);
    tile->prints.SetGrowth(RING_VERTICES / 3);
    tile->dynaset = GrDynasetCreate(s_lit ? FVF_LIT : FVF_PLAIN, 0);
    // The dynaset is handed to the model as its one geoset, so what Store writes into it is what
    // the model draws.
    GrGeosetHandle * geometry = (GrGeosetHandle *)tile->dynaset;
    tile->model = GrModelCreate(1, &geometry, &s_material, nullptr, nullptr);
    if (tile->model) {
        // The vertices hold world coordinates, so the model is placed under an identity transform;
        // push and pop give the caller's back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(tile->model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetLayer(tile->model, TILE_LAYER);
    }
    s_tiles.hash.Add(tile, HashU64(key));
    s_tiles.recency.LinkTail(tile);
    ++s_tiles.count;
    return tile;
}

void WriteVertex (void * base, uint32_t slot, const AvPrintVertex & v, const MathVec3 & tangent,
        const MathVec3 & bitangent) {
    // Every lit vertex takes the straight-up normal, -1 because height grows downward; slope shows
    // in the tangents alone. The plain format has no room for them.
    if (s_lit) {
        ((LitVertex *)base)[slot] = { v.position, { 0, 0, -1 }, tangent, bitangent, v.u, v.v };
    }
    else {
        ((PlainVertex *)base)[slot] = { v.position, v.u, v.v };
    }
}

// The new print's vertices into the tile's ring: appended while it has room, else over
// the oldest prints, which give up their vertices and indices.
void Store (Tile * tile, const MathVec3 & tangent, const MathVec3 & bitangent) {
    const uint32_t added = s_bufferVertex.Count();
    uint32_t first = tile->vertexCount;
    bool wrap = false;
    // With 510 vertices, writePos and freed at 0 and a new print of 12, the oldest prints of 8 and
    // 6 are dropped and freed becomes 14. Slots 0 to 11 are written, leaving freed at 2 and
    // writePos at 12. The two left over count toward the next print's need.
    if (tile->vertexCount + added > RING_VERTICES) {
        wrap = true;
        unsigned dropPrints = 0, dropIndices = 0;
        while (tile->freed < added) {
            ASSERT(dropPrints < tile->prints.Count() && "chunk->vertexIndex < chunk->vertexCount");
            tile->freed += tile->prints[dropPrints].vertexCount;
            dropIndices += tile->prints[dropPrints].indexCount;
            ++dropPrints;
        }
        // Holds because the caller admits at most 256 vertices: overflowing 512 then takes at
        // least 257 in the ring.
        ASSERT(added < tile->vertexCount && "s_bufferVertex.Count() < chunk->vertexCount");
        first = tile->writePos;
        DropFront(&tile->prints, dropPrints);
        // Indices are stored in the order of the prints, so dropping the oldest prints' sum from
        // the front removes exactly theirs.
        DropFront(&tile->indices, dropIndices);
    }
    else {
        tile->vertexCount += added;
    }
    void * base = GrDynasetLockVertices(tile->dynaset, tile->vertexCount);
    // The remainder carries a print over the ring's end: starting at 508 of 510, its third vertex
    // goes to slot 0. For an appended print it changes nothing. The indices below go through the
    // same mapping, so they must use the same first and count.
    for (uint32_t i = 0; i < added; ++i)
        WriteVertex(base, (first + i) % tile->vertexCount, s_bufferVertex[i], tangent, bitangent);
    const float x0 = (float)tile->x * TILE_UNITS, y0 = (float)tile->y * TILE_UNITS;
    GrDynasetUnlockVertices(tile->dynaset, { x0, y0, tile->zLow }, { x0 + TILE_UNITS, y0 + TILE_UNITS, tile->zHigh });
    for (unsigned i = 0; i < s_bufferIndex.Count(); ++i)
        tile->indices.Add((uint16_t)((first + s_bufferIndex[i]) % tile->vertexCount));
    if (wrap) {
        tile->freed -= added;
        tile->writePos = (tile->writePos + added) % tile->vertexCount;
    }
    GrDynasetSetIndices(tile->dynaset, tile->indices.Count(), tile->indices.Ptr());
}

} // namespace

//===========================================================================
// The module
//===========================================================================
void AvFootprintsCreate () {
    s_lastPrint = { INFINITY, INFINITY, INFINITY };
    s_explored.Clear();
    s_exploredWidth = s_exploredHeight = 0;
    if (MapIsCreated()) {
        MapGetRect(s_mapRect);
        // One cell more than the whole cells that fit, to cover the remainder: 10000 units make 8
        // + 1 = 9 columns.
        const float w = floorf((s_mapRect[2] - s_mapRect[0]) / EXPLORE_UNITS) + 1;
        const float h = floorf((s_mapRect[3] - s_mapRect[1]) / EXPLORE_UNITS) + 1;
        // The rectangle comes from the map file.
        if (w >= 1 && h >= 1 && w * h <= (float)EXPLORE_CELLS_MAX) {
            s_exploredWidth = (uint32_t)w;
            s_exploredHeight = (uint32_t)h;
            s_explored.SetCount(s_exploredWidth * s_exploredHeight);
            memset(s_explored.Ptr(), 0, s_explored.Bytes());
        }
        else {
            LogMsg(2, "Agent views: map of %g x %g units has no explored grid", s_mapRect[2] - s_mapRect[0],
                s_mapRect[3] - s_mapRect[1]);
        }
    }
    s_polygon.SetGrowth(64);
    s_bufferVertex.SetGrowth(RING_VERTICES);
    s_bufferIndex.SetGrowth(3 * RING_VERTICES);
    // The grid above is ready by now, so exploring is recorded even where nothing can be drawn.
    if (!GrDeviceExists())
        return;
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    wchar_t path[FILE_ID_MAX_PATH];
    // Both bits of CAPS_SHADERS are required, not just one of them.
    if ((caps & CAPS_SHADERS) == CAPS_SHADERS && !(caps & CAPS_NO_LIT)) {
        FileIdToPath(FILE_PRINTS_LIT, path);
        HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        s_material = GrMaterialCreateFromData(sizeof(PRINT_BLOB), PRINT_BLOB, 1, &texture, 0, nullptr, 0);
        GrTextureDestroy(texture);
        // A driver that refuses the compiled material gets the plain one.
        s_lit = s_material && GrDeviceValidateMaterial(nullptr, s_material);
        if (!s_lit) {
            GrMaterialDestroy(s_material);
            s_material = nullptr;
        }
    }
    // Reached both when the device lacks the capabilities and when it refused the lit material;
    // s_lit is false in either case.
    if (!s_material) {
        FileIdToPath(FILE_PRINTS, path);
        HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        s_material = GrMaterialCreate(1, &texture, &PLAIN_TEXOP, &PLAIN_ARGUMENT, nullptr, nullptr, PLAIN_FLAGS,
            PLAIN_SORT);
        GrTextureDestroy(texture);
    }
}

void AvFootprintsDestroy () {
    // DestroyTile unlinks the head, which is what moves this loop on. The tiles go before the
    // material their models were made with.
    while (Tile * tile = s_tiles.recency.Head())
        DestroyTile(tile);
    s_rectangle.Clear();
    s_column.Clear();
    s_cell.Clear();
    s_polygon.Clear();
    s_clipped.Clear();
    s_bufferVertex.Clear();
    s_bufferIndex.Clear();
    s_explored.Clear();
    s_exploredWidth = s_exploredHeight = 0;
    GrMaterialDestroy(s_material);
    s_material = nullptr;
    // Cleared because the next creation may skip the lit path and never assign it.
    s_lit = false;
}

void AvFootprintAdd (const MapPoint & point, const MathVec3 & foot, const MathVec2 & facing, float size,
        uint32_t footCode) {
    if (!s_material || !MapIsCreated())
        return;
    float rect[4];
    MapGetRect(rect);
    // The half length is kept from the map's edge on both axes, whichever way the print is turned:
    // 14 units at size 2. The negated test below turns away NaN positions as well.
    const float half = HALF_LENGTH * size;
    if (!(foot.x - half >= rect[0] && foot.x + half <= rect[2] && foot.y - half >= rect[1] && foot.y + half <= rect[3]))
        return;
    const float dx = foot.x - s_lastPrint.x, dy = foot.y - s_lastPrint.y, dz = foot.z - s_lastPrint.z;
    // Compares squares, so a foot less than 3 units from the last one is ignored.
    if (dx * dx + dy * dy + dz * dz < STEP_MIN * STEP_MIN)
        return;
    // Recorded before the ground is tested, so a step on unprinted ground still moves the
    // reference point.
    s_lastPrint = foot;
    if (point.plane != 0)
        return;
    const uint32_t kind = MapQuerySurfaceType(point);
    if (Unprinted(kind))
        return;
    float bump = 1;
    uint32_t flag;
    if (s_lit) {
        const GroundRow row = kind / 4 < ARRSIZE(s_groundRows) ? s_groundRows[kind / 4] : GroundRow{ 1, 0 };
        bump = row.bump;
        flag = row.flag;
    }
    else {
        // The plain material has its own row rule. Kind 48 reads the atlas's second row when lit
        // but the first when plain.
        flag = kind == 24 || kind == 44 || kind == 48 ? 0 : 1;
    }
    Tile * tile = FindOrCreateTile(TileOf(foot.x), TileOf(foot.y));

    // Flat ground's normal, kept if the query does not supply one.
    MathVec3 normal = { 0, 0, -1 };
    MapQuerySurfaceNormal(point, 0, &normal);
    // The double cross product removes the part of the facing along the normal, laying it on the
    // slope. On flat ground with facing (1, 0) the inner product is (0, 1, 0) and the result (1,
    // 0, 0) again.
    MathVec3 forward = Cross(normal, Cross({ facing.x, facing.y, 0 }, normal));
    const float length = sqrtf(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // A zero facing leaves no direction to normalise by.
    if (!(length > 0))
        return;
    forward = { forward.x / length, forward.y / length, forward.z / length };
    const MathVec3 side = Cross(normal, forward);

    // The atlas: a quarter across by a half along; two variants of each foot, the other
    // foot mirrored.
    const bool mirrored = footCode == 1 || footCode == 3;
    // Foot codes 0 and 1 use the right half of the atlas, others the left; the random bit picks
    // the variant. Code 1 with the bit set gives q = 0.75 and, being mirrored, u from 1.0 back to
    // 0.75.
    const float q = (footCode <= 1 ? 0.5f : 0.0f) + ((RandGet() & 1) ? 0.25f : 0.0f);
    const float v0 = flag ? 0.5f : 0.0f;
    const float uv[4] = { mirrored ? q + 0.25f : q, mirrored ? q : q + 0.25f, v0, v0 + 0.5f };
    s_bufferVertex.SetCount(0);
    s_bufferIndex.SetCount(0);
    AvFootprintProject(foot, forward, side, size, uv, &s_bufferVertex, nullptr);
    // A print that would take more than half a tile's ring is never laid (a model's
    // scale gives the size): the ring always holds the newest whole.
    if (!s_bufferVertex.Count() || s_bufferVertex.Count() > RING_VERTICES / 2)
        return;
    const float sideSign = mirrored ? -1.0f : 1.0f;
    // The bump factor lengthens both vectors: size 1 and bump 4 give 14 and -28, and bump 0 gives
    // zero vectors. The side's sign turns with the mirrored texture.
    const float ts = HALF_SIDE * size * sideSign * bump, tb = -HALF_LENGTH * size * bump;
    const MathVec3 tangent = { side.x * ts, side.y * ts, side.z * ts };
    const MathVec3 bitangent = { forward.x * tb, forward.y * tb, forward.z * tb };
    tile->zLow = fminf(tile->zLow, foot.z - Z_MARGIN);
    tile->zHigh = fmaxf(tile->zHigh, foot.z + Z_MARGIN);
    const uint32_t indexCount = s_bufferIndex.Count(), vertexCount = s_bufferVertex.Count();
    // The record is added after storing, so that Store can drop older prints only and never counts
    // the new one among them.
    Store(tile, tangent, bitangent);
    tile->prints.Add({ indexCount, vertexCount });
}

// An eye at x 5000 is in tile 1, so columns 0 to 2 are taken. Looking up creates no tiles. Moving
// each found tile to the tail is what keeps the recency list in drawing order, and a tile without
// a model is moved too.
void AvFootprintsCollect (TArray<HGrModel> * out) {
    const MathVec3 & eye = AvGetCameraEye();
    const int32_t tx = TileOf(eye.x), ty = TileOf(eye.y);
    for (int32_t y = ty - 1; y <= ty + 1; ++y) {
        for (int32_t x = tx - 1; x <= tx + 1; ++x) {
            Tile * tile = s_tiles.hash.FindU64(KeyOf(x, y));
            if (!tile)
                continue;
            if (tile->model)
                out->Add(tile->model);
            tile->recencyLink.Unlink();
            s_tiles.recency.LinkTail(tile);
        }
    }
}

//===========================================================================
// The explored-map grid
//===========================================================================
void AvExploreMark (float x, float y) {
    if (!s_explored.Count())
        return;
    const float * r = s_mapRect;
    // The far edges are excluded. Inside the rectangle the offsets are not negative, so the casts
    // below round down.
    if (!(x >= r[0] && x < r[2] && y >= r[1] && y < r[3]))
        return;
    const float fx = (x - r[0]) / EXPLORE_UNITS, fy = (y - r[1]) / EXPLORE_UNITS;
    const uint32_t cx = (uint32_t)fx, cy = (uint32_t)fy;
    // A cell holds one mark, and the first one stays.
    if (cx >= s_exploredWidth || cy >= s_exploredHeight || s_explored[cy * s_exploredWidth + cx])
        return;
    // The start is guarded because cy - 1 would wrap at 0. The 3 x 3 cells suffice: a mark nearer
    // than one cell's width cannot lie further off.
    for (uint32_t ny = cy ? cy - 1 : 0; ny <= cy + 1 && ny < s_exploredHeight; ++ny) {
        for (uint32_t nx = cx ? cx - 1 : 0; nx <= cx + 1 && nx < s_exploredWidth; ++nx) {
            const uint16_t value = s_explored[ny * s_exploredWidth + nx];
            if (!value)
                continue;
            const float px = r[0] + ((float)nx + (float)(value & 0x3F) / EXPLORE_STEPS) * EXPLORE_UNITS;
            const float py = r[1] + ((float)ny + (float)(value >> 6 & 0x3F) / EXPLORE_STEPS) * EXPLORE_UNITS;
            // Too near an earlier mark, so none is added; this spaces the marks along a path at
            // about a cell's width or more.
            if ((x - px) * (x - px) + (y - py) * (y - py) < EXPLORE_UNITS * EXPLORE_UNITS)
                return;
        }
    }
    // At 1500 units from the left edge fx is 1.302, so the cell is 1 and sx is 19; at 600 from the
    // lower bound sy is 32. The stored word is 0x8813, and the loop above reads x back as about
    // 1499.4.
    const uint32_t sx = (uint32_t)((fx - (float)cx) * EXPLORE_STEPS);
    const uint32_t sy = (uint32_t)((fy - (float)cy) * EXPLORE_STEPS);
    s_explored[cy * s_exploredWidth + cx] = (uint16_t)(EXPLORED | sy << 6 | sx);
}

// The pointer stays the module's own and holds until the grid is next created or destroyed.
// Without a grid it is null and both sizes are 0.
const uint16_t * AvGetExploredGrid (uint32_t * width, uint32_t * height) {
    *width = s_exploredWidth;
    *height = s_exploredHeight;
    return s_explored.Count() ? s_explored.Ptr() : nullptr;
}

//===========================================================================
// For tests
//===========================================================================
bool AvFootprintsLit () {
    return s_lit;
}

unsigned AvFootprintGetTileCount () {
    return s_tiles.count;
}

bool AvFootprintGetTile (int32_t x, int32_t y, AvPrintTileState * out) {
    const Tile * tile = s_tiles.hash.FindU64(KeyOf(x, y));
    if (!tile)
        return false;
    out->vertexCount = tile->vertexCount;
    out->writePos = tile->writePos;
    out->freed = tile->freed;
    out->prints = tile->prints.Count();
    out->zLow = tile->zLow;
    out->zHigh = tile->zHigh;
    // Borrowed from the tile: a later print may move or change the indices, and eviction frees
    // them.
    out->indices = tile->indices.Ptr();
    out->indexCount = tile->indices.Count();
    out->model = tile->model;
    // Summed from the records so that a caller can compare them with the tile's own counts.
    unsigned printIndices = 0, printVertices = 0;
    for (unsigned i = 0; i < tile->prints.Count(); ++i) {
        printIndices += tile->prints[i].indexCount;
        printVertices += tile->prints[i].vertexCount;
    }
    out->printIndices = printIndices;
    out->printVertices = printVertices;
    return true;
}

// Brings a tile into being without a print, evicting another at the limit. Without a material it
// does nothing.
void AvFootprintTouchTile (int32_t x, int32_t y) {
    if (s_material)
        FindOrCreateTile(x, y);
}

const uint32_t * AvFootprintGetBlob (unsigned * words) {
    *words = ARRSIZE(PRINT_BLOB);
    return PRINT_BLOB;
}
