// Inside the terrain: the terrain object, its terrain map (heights, tile ids, the
// per-tile-id tables, intensity, chunk bounds, shadow data, variant map), the chunk
// manager with the per-chunk records, the texture manager and the per-frame update.
#pragma once
#include <cstdint>
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntable.h"
#include "engine/map/mapiter.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/pool.h"
#include "base/rtl/random.h"
#include "engine/map/terrain/trntexlocal.h"

struct GrGeosetHandle;
struct GrMaterialHandle;
struct GrMaterialProgramHandle;
struct GrModelHandle;
struct GrTextureHandle;
struct GrTextureCubeHandle;

const uint32_t TERRAIN_TYPE_CLIENT = 0;

namespace ITerrain {

struct Dims {
    uint32_t x, y;
};

//===========================================================================
// Shadow data: per chunk a compressed shadow map and a tile mask
//===========================================================================
// A chunk's decompressed shadow map: 272 rows of 272 bits (34 bytes), one bit per
// shadow texel, 8 x 8 per tile, with an 8-texel border of the neighbours' bits.
const unsigned SHADOW_MAP_BITS   = 272;
const unsigned SHADOW_MAP_STRIDE = SHADOW_MAP_BITS / 8;
const unsigned SHADOW_MAP_BYTES  = SHADOW_MAP_BITS * SHADOW_MAP_STRIDE;
const unsigned SHADOW_BORDER     = 8;
// One bit per tile, 4 bytes a tile row, bit 7 the leftmost: the tile is wholly in shadow.
const unsigned SHADOW_MASK_BYTES = CHUNK_SIZE * CHUNK_SIZE / 8;

struct ShadowChunk {
    uint32_t        bytes;                      // of the compressed stream
    const uint8_t * stream;                     // inside m_shadowData
    uint8_t *       mask;                       // SHADOW_MASK_BYTES inside m_masks
};

class CShadowData {
public:
    CShadowData () { m_shadowData.SetGrowth(256); }
    void Create (uint32_t gridDimsX, uint32_t gridDimsY);
    unsigned ChunkCount () const { return m_chunks.Count(); }
    const ShadowChunk & Chunk (unsigned index) const { return m_chunks[index]; }

    TArray<ShadowChunk> m_chunks;               // row-major chunk order
    CByteArray          m_shadowData;           // every stream back to back
    CByteArray          m_masks;
    uint32_t            m_gridDimsX = 0;
};

// Every chunk shares one stream of an unshadowed map; masks cleared.
void ShadowDataReset (CShadowData * shadow);
// Per chunk {u32 n, n bytes, mask} from *at; false, shadow data as it was, when a
// record does not lie inside [*at, end).
bool ShadowDataRead (CShadowData * shadow, const uint8_t ** at, const uint8_t * end);
void ShadowDataWrite (const CShadowData & shadow, CByteArray * out);
// The chunk's map into SHADOW_MAP_BYTES; false for a stream that does not decompress.
bool ShadowDataDecompress (const CShadowData & shadow, uint32_t cx, uint32_t cy, uint8_t out[]);

//===========================================================================
// Variant map: 2 bits per tile (0 random, 1..3 forced), row-major
//===========================================================================
struct VariantMap {
    uint32_t   width = 0, height = 0;           // tiles
    CByteArray bytes;                           // width / 4 per row
};
// Reads width x height / 4 bytes stored in 32 x 32-tile blocks; false, nothing
// consumed, when fewer remain.
bool TerrainReadVariantMap (VariantMap * map, const uint8_t ** at, const uint8_t * end);

//===========================================================================
// The terrain map
//===========================================================================
struct CTerrainMap {
    Dims                       dims = {};
    TBlockMap<float>           heights;
    TArray<TerrainChunkBounds> bounds;          // row-major chunk order
    TBlockMap<uint8_t>         tileIds;
    TArray<uint32_t>           tileValues;
    TArray<uint8_t>            tileTypes;       // its length is the tile count
    TBlockMap<uint8_t>         intensity;
    CShadowData                shadow;
    VariantMap                 variants;
    uint32_t                   showChunkBorders = 0;

    unsigned GetTileCount () const { return tileTypes.Count(); }
};

//===========================================================================
// Chunk records
//===========================================================================
enum EChunkFlags : uint32_t {
    CHUNK_FLAG_DETAIL_PENDING          = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION  = 0x2,
    CHUNK_FLAG_AWAITING_MODELING       = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL        = 0x8,
    CHUNK_FLAG_BUILT                   = 0x10,
    CHUNK_FLAG_GEOMETRY_PENDING        = 0x20,
    CHUNK_FLAG_LIGHTING                = 0x40,
    CHUNK_FLAG_TEXTURING               = 0x80,
    CHUNK_FLAG_DESTROYED               = 0x100,
    CHUNK_FLAG_HEIGHTS_DIRTY           = 0x200,
    CHUNK_FLAG_MODEL_FULL              = 0x400,
    CHUNK_FLAG_NEW                     = 0x800,
    CHUNK_FLAG_REBUILT                 = 0x1000,
    CHUNK_FLAG_FULL_DETAIL             = 0x2000,
    CHUNK_FLAG_LEVEL_ZERO              = 0x4000,
    CHUNK_FLAG_GEOSET_FULL             = 0x8000,
    CHUNK_FLAG_MATERIAL_FULL           = 0x10000,
    CHUNK_FLAG_QUEUED_BUILD            = 0x20000,
    CHUNK_FLAG_QUEUED_LIGHT            = 0x40000,
    CHUNK_FLAG_QUEUED_PREDECIMATE      = 0x80000,
    CHUNK_FLAG_QUEUED_TEXTURE          = 0x100000,
};
const uint32_t CHUNK_FLAGS_FRESH = CHUNK_FLAG_HEIGHTS_DIRTY | CHUNK_FLAG_NEW;

enum EDirection {
    DIRECTION_LEFT,
    DIRECTION_RIGHT,
    DIRECTION_UP,
    DIRECTION_DOWN,
    DIRECTIONS
};

class CChunkMgr;

// A node of a chunk's edge-request list: a box of the neighbour across that edge.
struct EdgeRequest {
    uint32_t      box;
    EdgeRequest * next;
};

struct EdgeRequestList {
    uint32_t      count;
    EdgeRequest * first;
};

// The box state of a chunk's five-level quadtree: which boxes are split, which nodes of
// the leaves' triangle trees exist, and the leaf list, four leaves inline and the rest
// in chain nodes of the chunk manager.
const unsigned CHUNK_BOX_MAP_BYTES      = 172;
const unsigned CHUNK_BOX_TRIANGLE_BYTES = 512;
const unsigned CHUNK_BOX_INLINE_LEAVES  = 4;
const unsigned CHUNK_BOX_LEAVES_MAX     = 1024;

class CChunkBox {
public:
    void Create ();                             // storage, then the unsplit state
    void Reset (CChunkMgr * allocator);         // unsplit, triangles cleared, chain released
    void Clear ();                              // frees storage and chain

    // Box c > 0 exists when bit c - 1 of the map is set; box p is split when its four
    // children exist. Box 0 always exists.
    bool BoxExists (unsigned box) const {
        return !box || (m_boxMap[1 + (box - 1) / 8] >> ((box - 1) % 8) & 1);
    }
    bool BoxIsSplit (unsigned box) const;
    void BoxSplit (unsigned box);
    void FullSplit ();
    void ClearBoxes ();                         // nothing split, triangles kept
    unsigned NearestExisting (unsigned box) const;
    // The state of rhs (leaf count, maps, signature) without its leaf list.
    void CopyState (const CChunkBox & rhs);
    void MoveLeaves (CChunkBox * rhs);          // rhs's leaf list becomes this one's
    void ReleaseLeaves ();
    void BuildLeafList ();
    // The leaves in list order; returns their count.
    unsigned GetLeaves (uint16_t out[CHUNK_BOX_LEAVES_MAX]) const;
    bool SameState (const CChunkBox & rhs) const {
        return m_leafCount == rhs.m_leafCount && m_signature == rhs.m_signature;
    }

    // Triangle node t of box b.
    bool TriExists (unsigned box, unsigned node) const;
    bool TriIsSplit (unsigned box, unsigned node) const {
        return TriExists(box, 2 * node + 2) && TriExists(box, 2 * node + 3);
    }
    void TriSet (unsigned box, unsigned node);
    void TriClearBox (unsigned box);            // the box's bits, then nodes 0 and 1

    CChunkMgr * m_allocator = nullptr;
    uint8_t *   m_boxMap = nullptr;             // then the triangle map, one allocation
    uint8_t *   m_triMap = nullptr;
    uint32_t    m_leafCount = 0;
    uint32_t    m_signature = 0;
    uint16_t    m_leaves[CHUNK_BOX_INLINE_LEAVES] = {};
    uint16_t    m_chain = 0;                    // chain head, 0 none
    uint16_t    m_listCount = 0;                // leaves in the list
};

const unsigned CHUNK_FIELD_BOXES = 341;

class CChunk {
public:
    bool FlagTest (uint32_t flag) const { return (m_flags & flag) != 0; }
    void FlagSet (uint32_t flag)        { m_flags |= flag; }
    void FlagClear (uint32_t flag)      { m_flags &= ~flag; }
    bool IsBuilt () const               { return FlagTest(CHUNK_FLAG_BUILT); }

    uint32_t  m_x = 0, m_y = 0;
    float     m_worldX0 = 0, m_worldY1 = 0;     // left and top edges
    CChunk *  m_neighbours[DIRECTIONS] = {};    // built neighbours, null otherwise
    float     m_lodDistance = 0;
    float     m_corners[4] = {};                // (0, 0), (32, 0), (0, 32), (32, 32) of the chunk
    uint8_t * m_errorField = nullptr;           // 341 box errors, after the peaks in one block
    uint16_t * m_peakField = nullptr;           // 341 vertex indices
    struct {
        uint32_t   indexCount;
        uint32_t   vertexCount;
        uint16_t * indices;
    } m_indexBuffer = {};
    float     m_maxZ = 0, m_minZ = 0;
    CChunkBox m_boxes[2];                       // being decided, previous
    CChunkBox * m_boxInUse = nullptr;
    uint32_t  m_flags = 0;
    int32_t   m_lodLevel = -1;
    int32_t   m_textureLevel = -1;
    uint32_t  m_triangleCount = 0;
    EdgeRequestList m_edgeRequests[DIRECTIONS] = {};
    uint8_t   m_pendingEdges = 0;               // bit d: the neighbour across d holds unmatched splits
    uint8_t   m_splitsToBeSent = 0;
    GrGeosetHandle *   m_geoset = nullptr;
    GrGeosetHandle *   m_pendingGeoset = nullptr;
    GrMaterialHandle * m_material = nullptr;
    GrMaterialHandle * m_pendingMaterial = nullptr;
    GrModelHandle *    m_model = nullptr;
    GrTextureHandle *  m_texture = nullptr;
    GrModelHandle *    m_debugModel = nullptr;
    TLink<CChunk>      m_link;                  // of the destroyed list
};

// Chain nodes shared by the chunks' leaf lists.
struct ChainNode {
    uint16_t next;
    uint16_t value[16];
};

class CChunkMgr {
public:
    CChunkMgr ();
    ~CChunkMgr ();
    CChunkMgr (const CChunkMgr &) = delete;
    CChunkMgr & operator= (const CChunkMgr &) = delete;

    void Create (uint32_t gridDimsX, uint32_t gridDimsY);

    TArray<ChainNode> m_chunkBuffer;            // node 0 reserved: index 0 is "none"
    uint16_t          m_freeNode = 0;
    TArray<CChunk *>  m_grid;                   // row-major, null: no record
    Dims              m_gridDims = {};
    TList<CChunk>     m_destroyed;
};

CChunk * ChunkMgrGet (CChunkMgr * mgr, uint32_t x, uint32_t y);
CChunk * ChunkMgrGetOrCreate (CChunkMgr * mgr, uint32_t x, uint32_t y);
void     ChunkMgrDestroy (CChunkMgr * mgr, uint32_t x, uint32_t y);

// The grid entries of a half-open chunk rectangle in row-major order.
class CChunkIter {
public:
    CChunkIter () = default;
    // The entry at the iterator (null: no record); false past the rectangle.
    bool     Next (CChunk ** chunk);
    uint32_t X () const { return m_x; }
    uint32_t Y () const { return m_y; }

private:
    friend void ChunkMgrBeginRect (CChunkMgr * mgr, const MapTileRect & rect, CChunkIter * iter);
    CChunkMgr * m_mgr = nullptr;
    MapTileRect m_rect = {};
    uint32_t    m_x = 0, m_y = 0;
    bool        m_started = false;
};
void ChunkMgrBeginRect (CChunkMgr * mgr, const MapTileRect & rect, CChunkIter * iter);

void ChunkSetPosition (CChunk * chunk, uint32_t x, uint32_t y, const TerrainRect & mapRect);
void ChunkSetCorners (CChunk * chunk, const float corners[4]);
void ChunkSetPendingGeoset (CChunk * chunk, GrGeosetHandle * geoset);
void ChunkSetPendingMaterial (CChunk * chunk, GrMaterialHandle * material);
GrTextureHandle * ChunkSetTexture (CChunk * chunk, GrTextureHandle * texture);
void ChunkLinkNeighbours (CChunkMgr * mgr, uint32_t x, uint32_t y);
// A chunk leaving the view: its built neighbours forget it and its pending edges.
void ChunkUnlinkNeighbours (CChunk * chunk);

// Chain nodes of the leaf lists: count values in ceil(count / 16) nodes, the head
// returned; and back to the free list.
uint16_t ChainAlloc (CChunkMgr * mgr, unsigned count);
void     ChainRelease (CChunkMgr * mgr, uint16_t head);

// Live edge-request lists of the thread's terrains (four per chunk record).
unsigned TerrainEdgeListCount ();

//===========================================================================
// Texture manager (trntex*.cpp)
//===========================================================================
const float    TEX_DEFAULT_AMBIENT     = 0.55f;
const float    TEX_DEFAULT_DIFFUSE     = 0.7f;
const float    TEX_DEFAULT_LIGHT_ANGLE = 0.6981317f;   // 40 degrees
const float    TEX_DEFAULT_NORMAL_SCALE = 1;
const unsigned TEX_QUALITY_DEFAULT     = 2;
const unsigned TEX_MATERIAL_PATHS      = 3;     // near programmable, near four-stage, far programmable

struct CTexMgr {
    uint32_t   displayMode = 0;                 // 0 normal, 1 overlay, 2 shiny marked, 3 all marked, 4 alternate
    uint32_t   materialVariant = 0;
    uint32_t   quality = TEX_QUALITY_DEFAULT;
    float      ambient = TEX_DEFAULT_AMBIENT;
    float      diffuse = TEX_DEFAULT_DIFFUSE;
    uint32_t   lightMapColour = 0;              // RGB 565 twice
    float      lightAngle = TEX_DEFAULT_LIGHT_ANGLE;
    MathVec3   lightDir = {};
    float      shineNormalScale = TEX_DEFAULT_NORMAL_SCALE;
    float      shineHeight = 0;
    float      shineScale = 0;
    float      shineStrength = 0;
    TArray<wchar_t> shineName;                  // empty: none
    GrTextureHandle * overlayTexture = nullptr;
    GrTextureHandle * solidTexture = nullptr;   // marks chunks in display modes 2 and 3
    GrTextureHandle * shineTexture = nullptr;
    GrTextureCubeHandle * greyCube = nullptr;   // shines without a current map's cube maps

    // Tile textures: by tile id (ids of one name share one), each once, their colours.
    TArray<TileTexture *> tiles;
    TArray<TileTexture *> tileOwned;
    TArray<uint16_t>      tileColours;
    GrTextureHandle * atlas = nullptr;
    uint32_t   atlasColumns = 0, atlasRows = 0;
    uint32_t   nextCellX = 0, nextCellY = 0;
    float      nextU = 0, nextV = 0, cellU = 1, cellV = 1;
    float      fillCentreU = 0, fillCentreV = 0;

    CRandom    random;
    int32_t    codesX = -1, codesY = -1;        // the chunk whose corner codes are held
    uint8_t    cornerCodes[CHUNK_SIZE * CHUNK_SIZE] = {};
    uint8_t *  work = nullptr;                  // LIGHT_WORK_BYTES of light values
    void **    lightMap = nullptr;              // images being built, until a texture takes them
    void **    loRes = nullptr;
    uint8_t    shadowMap[SHADOW_MAP_BYTES] = {};
    uint32_t   pathState[TEX_MATERIAL_PATHS] = { 1, 1, 1 };   // bit 0 validation pending, bit 1 accepted
    uint32_t   builtInState[TEX_BLOBS] = { 1, 1, 1, 1, 1, 1, 1, 1 };   // as pathState, per compiled material
    GrMaterialProgramHandle * programs[TEX_PROGRAMS] = {};   // with a device that runs them
    bool       layersLogged = false;
};

void TerrainTexInit (CTexMgr * tex);
void TerrainTexDestroy (CTexMgr * tex);
void TerrainTexFreeImages (CTexMgr * tex);
void TerrainTexSetQuality (CTexMgr * tex, unsigned quality);
uint32_t TerrainTexLayerFlags ();
void TerrainTexSetDisplayMode (CTerrain * terrain, uint32_t mode);
void TerrainTexSetMaterialVariant (CTerrain * terrain, uint32_t value);
// A duplicate of texture is kept (null: none).
void TerrainTexSetOverlay (CTerrain * terrain, GrTextureHandle * texture);
void TerrainTexSetAmbient (CTerrain * terrain, float ambient);
void TerrainTexSetDiffuse (CTerrain * terrain, float diffuse);
void TerrainTexSetLightAngle (CTerrain * terrain, float radians);
// From colour bytes: the brightest channel capped at 0.15 x 255, then RGB 565.
uint16_t TerrainTexLightMapColour565 (const uint8_t bgr[3]);
void TerrainTexSetLightMapColour (CTerrain * terrain, const uint8_t bgr[3]);
void TerrainTexSetLightMapColour565 (CTerrain * terrain, uint16_t colour);
// The shine texture's name (null: keep none) and its four values.
void TerrainTexSetShine (CTexMgr * tex, const wchar_t name[], float strength, float scale, float normalScale,
    float height);
// The per-frame lighting constants: ambient and lit ground colour (colour bytes blue,
// green, red).
void TerrainTexLightingValues (const uint8_t diffuse[3], float diffuseIntensity, const uint8_t ambient[3],
    float ambientIntensity, const MathVec3 & sunDir, float outAmbient[4], float outLit[4]);
void TerrainTexSetLighting (CTerrain * terrain, const uint8_t diffuse[3], float diffuseIntensity,
    const uint8_t ambient[3], float ambientIntensity, const MathVec3 & sunDir);
// The tile textures of count NUL-ended names (archive id paths or disk paths).
void TerrainTexSetTiles (CTerrain * terrain, unsigned count, const wchar_t names[]);
unsigned TerrainTexTileCount (const CTerrain * terrain);
const uint16_t * TerrainTexGetTileColours (CTerrain * terrain, unsigned * count);
void TerrainTexBuildCornerCodes (CTexMgr * tex, const CTerrain * terrain, uint32_t cx, uint32_t cy);
// Chunks leaving the view: cached corner codes of one of them are dropped.
void TerrainTexForgetCornerCodes (CTexMgr * tex, const MapTileRect & chunks);
void TerrainTexSeedChunk (CTexMgr * tex, uint32_t cx, uint32_t cy);
// Texture coordinates of a piece (TILE_PIECE_NONE: the fill cell's centre texel) of a
// tile whose atlas cell starts at (u, v), for the corners top-left, top-right,
// bottom-left, bottom-right.
void TerrainTexPieceCoords (const CTexMgr & tex, float u, float v, unsigned piece, float out[4][2]);
// The three coordinate pairs of a near chunk's tile, after TerrainTexSeedChunk, tiles in
// row-major order.
void TerrainTexTileLayersHi (CTexMgr * tex, const CTerrain * terrain, const uint8_t cornerIds[4], uint8_t code,
    unsigned forced, float out[4][6]);
// The chunk's 33 x 33 vertex tile ids and 32 x 32 forced variants.
void TerrainTexChunkSources (const CTerrain * terrain, uint32_t cx, uint32_t cy, uint8_t ids[], uint8_t variants[]);

//===========================================================================
// Task queues: five keyed first-in first-out queues of terrain work
//===========================================================================
enum ETask : uint32_t {
    TASK_BUILD,
    TASK_PREDECIMATE,
    TASK_DECIMATE,
    TASK_LIGHT,
    TASK_TEXTURE,
    TASKS,
    TASK_NONE = TASKS
};

struct TaskHdr {
    uint32_t        key;
    TLink<TaskHdr>  link;
};
struct TaskChunk : TaskHdr {
    uint32_t x, y;
};
struct BuildTask : TaskChunk {
    uint32_t phase;
};
struct PredecimateTask : TaskChunk {};
struct DecimateTask : TaskHdr {
    uint32_t phase;
};
struct LightTask : TaskChunk {};
struct TextureTask : TaskChunk {
    uint32_t phase;
    uint32_t step;
};

struct TaskQueue {
    TList<TaskHdr> m_queue;
    uint32_t       m_count = 0;
    uint32_t       m_headKey = 0;
};

class CTaskQueues {
public:
    CTaskQueues ();
    ~CTaskQueues ();
    CTaskQueues (const CTaskQueues &) = delete;
    CTaskQueues & operator= (const CTaskQueues &) = delete;

    TaskQueue m_queues[TASKS];
    CPool     m_pools[TASKS];
    uint32_t  m_activeKey = 0;
    uint32_t  m_activeTask = TASK_NONE;
    uint32_t  m_total = 0;
};

void      TaskAdd (CTaskQueues * queues, uint32_t type, uint32_t key, uint32_t x, uint32_t y);
void      TaskAddDecimate (CTaskQueues * queues, uint32_t type, uint32_t key);
TaskHdr * TaskHead (CTaskQueues * queues, uint32_t type);
void      TaskPopHead (CTaskQueues * queues, uint32_t type);
void      TaskRemoveChunk (CTaskQueues * queues, uint32_t type, uint32_t x, uint32_t y);
uint32_t  TaskActiveKey (CTaskQueues * queues);

//===========================================================================
// Update state
//===========================================================================
const uint32_t UPDATE_VIEW_RADIUS_DEFAULT = 8;     // chunks
const uint32_t UPDATE_VIEW_RADIUS_MIN = 3;
const uint32_t UPDATE_VIEW_RADIUS_MAX = 1024;      // far beyond any view: keeps the rounding in range
const uint32_t UPDATE_VIEW_CHUNKS_MAX = 12;        // of radius: a view is at most 25 x 25 chunks
const uint32_t UPDATE_FULL_VERTICES = CHUNK_SIZE * CHUNK_SIZE * 4;

// Update flags.
const uint32_t UPDATE_FLAG_DETAIL_WAIT = 0x1;      // a chunk near the camera waits for full detail
const uint32_t UPDATE_FLAG_PAUSED      = 0x2;
const uint32_t UPDATE_FLAG_EVALUATE    = 0x4;      // level of detail must be re-evaluated
const uint32_t UPDATE_FLAG_NO_RUN      = 0x8;      // the last camera update did not run tasks
// After a jump: chunks built new stay at reduced detail until the work queued so far is
// done, then the levels are evaluated again and the near ones rebuilt in full.
const uint32_t UPDATE_FLAG_COARSE      = 0x10;

struct ChunkCoord {
    uint32_t x, y;
};
struct EdgeRequestItem {
    uint32_t x, y, direction;
};

// A reduced vertex (format 261) and a full-detail one (format 3845).
struct GridVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
struct FullVertex {
    float x, y, z;
    float nx, ny, nz;
    float layers[6];                            // three coordinate pairs for the tile's layers
    float u, v;
};
static_assert(sizeof(GridVertex) == 32, "reduced vertices are 32 bytes");
static_assert(sizeof(FullVertex) == 56, "full-detail vertices are 56 bytes");

struct CUpdate {
    CUpdate ();

    uint32_t    installedKey = (uint32_t)-1;
    MapTileRect view = {};                      // half-open chunk rectangle
    uint32_t    requestCounter = 0;
    uint32_t    boost = 3;
    uint32_t    budget = 3;
    int32_t     cachedX = -1, cachedY = -1;     // the chunk whose reduced vertices are current
    MathVec3    eye = { -50000, 50000, 0 };
    MathVec3    second = {};
    int32_t     cameraChunkX = INT32_MIN, cameraChunkY = INT32_MIN;
    int32_t     cameraCellX = INT32_MIN, cameraCellY = INT32_MIN;
    uint32_t    flags = 0;
    uint32_t    progress[3] = {};               // decimate phases 2, 1, 0
    TArray<ChunkCoord>      installList;
    TArray<ChunkCoord>      modelingList;
    TArray<EdgeRequestItem> edgeRequests;
    TArray<ChunkCoord>      triangulationList;
    GridVertex  gridVertices[TRI_VERTICES];
    FullVertex * fullVertices = nullptr;        // MemAlloc block of UPDATE_FULL_VERTICES, handed to a geoset
    uint32_t    viewRadius = UPDATE_VIEW_RADIUS_DEFAULT;
};

// max(3, round(distance / 3072)) for a finite distance of at least 0.
void TerrainUpdateSetViewDistance (CUpdate * update, float distance);

//===========================================================================
// Level of detail (trnchunklod.cpp)
//===========================================================================
// Changes of ChunkEvaluateLevel.
const uint32_t LOD_CHANGED_FULL  = 0x1;         // full-detail status
const uint32_t LOD_CHANGED_LEVEL = 0x2;

// The level-of-detail scale S.
float    TerrainGetDetailScale ();
void     ChunkEvaluateLevel (CChunk * chunk, const CTerrain * terrain, const MathVec3 & eye, uint32_t * changes);
// A chunk built while a jump's view comes coarse: reduced geometry and the coarsest
// texture whatever its distance, until the next evaluation finds its level changed.
void     ChunkHoldCoarse (CChunk * chunk);
void     TerrainEvaluateLevels (CTerrain * terrain, const MathVec3 & eye, const MapTileRect & rect);
void     ChunkBoxPass (CTerrain * terrain, CChunk * chunk, const MathVec3 & eye);
// One step of the given cost: taken (the cost spent) when the allowance holds it and,
// in a frame's pass, its time slice is not over; otherwise false with nothing spent.
bool     TerrainAfford (int64_t * allowance, int64_t cost);
// The decimate task's phases: false when the allowance ran out before the phase ended.
bool     TerrainDecimateTriangulate (CTerrain * terrain, int64_t * allowance);
bool     TerrainDecimateStitch (CTerrain * terrain, int64_t * allowance);
bool     TerrainDecimateModel (CTerrain * terrain, int64_t * allowance);
void     ChunkTriangulate (CTerrain * terrain, CChunk * chunk);
void     ChunkSendEdges (CTerrain * terrain, CChunk * chunk);
void     ChunkStitch (CTerrain * terrain, CChunk * chunk, CChunk * neighbour, uint32_t direction);
void     ChunkBuildIndices (CChunk * chunk);
void     ChunkUpdateBorderModel (CChunk * chunk, const CTerrain * terrain);
// The chunk's lists of the update state, each entered once (its AWAITING flag).
void     UpdateListAdd (CTerrain * terrain, CChunk * chunk, uint32_t flag);
// Edge-request nodes, and the module's scratch of level of detail.
EdgeRequest * EdgeRequestAlloc ();
void     EdgeRequestFree (EdgeRequest * request);
void     TerrainLodReleaseScratch ();

//===========================================================================
// Chunk geometry (trnupdategeo.cpp)
//===========================================================================
void     ChunkBuildFullVertices (CUpdate * update, const CTerrain * terrain, uint32_t cx, uint32_t cy);
void     ChunkBuildGridVertices (CUpdate * update, const CTerrain * terrain, uint32_t cx, uint32_t cy);
MathVec3 TerrainVertexNormal (const CTerrain * terrain, uint32_t x, uint32_t y);
void     ChunkComputePeaks (CTerrain * terrain, uint32_t cx, uint32_t cy);
float    TerrainHeightAt (const CTerrain * terrain, uint32_t x, uint32_t y);

//===========================================================================
// Per-frame update (trnupdate.cpp)
//===========================================================================
void     TerrainUpdatePass (CTerrain * terrain, uint32_t budget);
void     TerrainRunUntilReady (CTerrain * terrain, CChunk * chunk, uint32_t budget);
void     TerrainRequestRect (CTerrain * terrain, const MapTileRect & rect, uint32_t requestFlags);
void     TerrainRefreshRect (CTerrain * terrain, const MapTileRect & rect, uint32_t requestFlags);
void     TerrainUpdateDestroy (CTerrain * terrain);

//===========================================================================
// Queries (trnquery*.cpp)
//===========================================================================
const uint32_t QUERY_BUDGET        = 3;        // of the passes a query runs for the chunks it reads
const uint32_t QUERY_WANT_ALTITUDE = 0x1;
const uint32_t QUERY_WANT_NORMAL   = 0x2;

// The test of one triangle against a disc centred at the origin (vertices relative to
// its centre in x and y): whether it touches, folding the highest point into *altitude
// and adding the unit normal to *normal as wanted.
bool     TriangleTouchesDisc (const MathVec3 v[3], float radius, uint32_t want, float * altitude, MathVec3 * normal);
// The world vertices of node of a box of the chunk at (cx, cy), in table order.
void     NodeWorldVertices (const CTerrain * terrain, uint32_t cx, uint32_t cy, unsigned box, unsigned node,
    MathVec3 out[3]);
// The chunk's current triangulation, after its queued work: null when it has none.
const CChunkBox * ChunkReadyTriangulation (CTerrain * terrain, uint32_t cx, uint32_t cy);
// Whether node can be split in a box of that many tiles.
inline bool TriNodeCanSplit (unsigned boxSize, unsigned node) { return node < 2 * boxSize * boxSize - 2; }
void     TerrainQueryReleaseScratch ();
void     TerrainLineReleaseScratch ();

//===========================================================================
// Texture task (trntex.cpp)
//===========================================================================
// One phase of the head texture task within the allowance: false when it could not be
// afforded.
bool     TerrainTexRunTask (CTerrain * terrain, TextureTask * task, int64_t * allowance);
// A new handle of the light map of the chunk holding vertex (x, y) and its level; false
// (none, level 0) when it has none.
bool     TerrainGetChunkLightMap (const CTerrain * terrain, uint32_t x, uint32_t y, GrTextureHandle ** texture,
    int32_t * level);

} // namespace ITerrain

//===========================================================================
// The terrain object
//===========================================================================
class CTerrain {
public:
    uint32_t              type = TERRAIN_TYPE_CLIENT;
    ITerrain::Dims        dims = {};
    ITerrain::Dims        gridDims = {};
    uint32_t              flags = 0;
    TerrainRect           mapRect = {};
    ITerrain::CTerrainMap mapMgr;
    ITerrain::CChunkMgr   m_mgr;
    ITerrain::CTaskQueues tasks;
    ITerrain::CTexMgr     tex;
    ITerrain::CUpdate     update;
};

namespace ITerrain {

inline uint32_t MinU32 (uint32_t a, uint32_t b) { return a < b ? a : b; }
inline uint32_t MaxU32 (uint32_t a, uint32_t b) { return a > b ? a : b; }

// Checks a public routine's terrain.
inline CTerrain * TerrainCheck (CTerrain * terrainPtr) {
    ASSERT(terrainPtr);
    ASSERT(terrainPtr->type == TERRAIN_TYPE_CLIENT);
    return terrainPtr;
}
inline const CTerrain * TerrainCheck (const CTerrain * terrainPtr) {
    ASSERT(terrainPtr);
    ASSERT(terrainPtr->type == TERRAIN_TYPE_CLIENT);
    return terrainPtr;
}

// The object with its members (terrain map of dims, chunk manager, texturing, update),
// contents not filled: creation and import fill them.
CTerrain * TerrainAlloc (const TerrainRect & rect, uint32_t flags, uint32_t dimsX, uint32_t dimsY);
// The terrain map's members for dims: block maps, chunk bounds, shadow records, variant map.
void TerrainMapInit (CTerrainMap * map, uint32_t dimsX, uint32_t dimsY);
// Repeats column dims.x - 1 into column dims.x and row dims.y - 1 into row dims.y.
template <class T>
void TerrainFillEdges (TBlockMap<T> * map, uint32_t dimsX, uint32_t dimsY) {
    for (uint32_t y = 0; y < dimsY; ++y)
        *map->At(dimsX, y) = *map->At(dimsX - 1, y);
    for (uint32_t x = 0; x <= dimsX; ++x)
        *map->At(x, dimsY) = *map->At(x, dimsY - 1);
}

// The intensity of one vertex from its height and its four neighbours'.
uint8_t TerrainVertexIntensity (float centre, float left, float right, float up, float down, const MathVec3 & lightDir);

} // namespace ITerrain
