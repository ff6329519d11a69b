// Inside the zones layer: definitions and model tables, the zone set (polygons, their
// BSPs and coverage grids), the placement map of five levels and population.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>
#include "engine/map/zones/zones.h"
#include "engine/services/partition.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"

struct ModelHandle;
struct GrModelHandle;
struct GrGeosetHandle;
struct GrMaterialHandle;
struct GrTextureHandle;
struct GrMaterialProgramHandle;

// Reach (T1), cell side (T2) and extra cells (T3) of each level.
const unsigned ZONE_LEVEL_REACH[ZONE_LEVEL_COUNT] = { 1920, 4416, 7296, 12288, 15360 };
const unsigned ZONE_LEVEL_SIDE[ZONE_LEVEL_COUNT]  = { 96, 192, 384, 768, 1536 };
const unsigned ZONE_LEVEL_EXTRA[ZONE_LEVEL_COUNT] = { 4, 1, 1, 1, 1 };
const unsigned ZONE_LEVEL0_REACH_DETAIL = 3840;     // level 0's reach per detail step from 2 on
const float    ZONE_GRID_CELL     = 192;            // coverage grid cells, world units
const uint32_t ZONE_PARTITION_TILES = 16;           // map tiles a side of a partition tile
const unsigned ZONE_JUMP_CELLS    = 32;             // a longer move recentres every level
const float    ZONE_FADE_HOLD     = 1.5f;
const float    ZONE_FADE_RETURN   = 0.5f;
const float    ZONE_FADE_MIN      = 0.2f;
const float    ZONE_FADE_MIN_SIZE = 36;             // smaller models never hide the target
const float    ZONE_MODEL_FADE_MIN = 3000;
const float    ZONE_MODEL_FADE_MAX = 16000;
const uint32_t ZONE_MODEL_NO_FADE = 0x40;           // the model file's flags word

// Placement rules of a layer's models.
const uint32_t ZONE_MODEL_SKIP_WATER   = 0x001;
const uint32_t ZONE_MODEL_NO_EXPORT    = 0x002;
const uint32_t ZONE_MODEL_ALIGN_NORMAL = 0x004;
const uint32_t ZONE_MODEL_STEEP        = 0x008;
const uint32_t ZONE_MODEL_FLAT         = 0x010;
const uint32_t ZONE_MODEL_LEAN         = 0x020;
const uint32_t ZONE_MODEL_FLOAT        = 0x040;
const uint32_t ZONE_MODEL_BELOW_WATER  = 0x080;
const uint32_t ZONE_MODEL_DEEP_WATER   = 0x100;
const uint32_t ZONE_MODEL_ON_FLAG2     = 0x200;
const uint32_t ZONE_MODEL_NEED_FLAG40  = 0x400;
const uint32_t ZONE_MODEL_SHRINK_ONLY  = 0x800;

const unsigned ZONE_PATTERNS = 5;

// Placements of level 0 and every other level's instances are made by population;
// tests count what each cell costs through these.
struct ZonesStats {
    unsigned cellsPopulated;
    unsigned cellsReleased;
};

namespace IZones {

struct ModelInfo {
    std::wstring name;
    float        radius = 0;                // obstacle radius
    float        size = 0;
    float        fadeDistance = ZONE_MODEL_FADE_MIN;
    uint32_t     noFade = 0;
};

struct ModelTile {
    std::wstring name;
    uint32_t     index;                     // 1-based, in insertion order
    uint32_t     width, height;
};

struct ZoneLayer {
    uint32_t  level;
    uint32_t  fadeClass;
    float     fadeDistance;
    float     radius;                       // footprint
    float     clearance;
    float     density;
    float     scale;                        // variation 0..0.5
    uint32_t  pattern;
    uint32_t  modelCount;
    uint32_t  first;                        // of the definition's per-model arrays
};

struct ZoneDef {
    std::wstring           name;            // empty: unnamed
    uint32_t               id = 0;
    uint32_t               refCount = 0;
    std::vector<ZoneLayer> layers;
    std::vector<float>     cumulative;
    std::vector<uint32_t>  flags;
    std::vector<std::wstring> names;
    std::vector<const void *> info;         // ModelInfo (levels 1-4) or ModelTile (level 0)
    std::vector<float>     distances;
};

struct ZoneBspNode {
    float   x, y, dx, dy;
    int32_t front, back;                    // -1: empty side
};

struct Zone {
    PartitionLink link;
    uint32_t      gridOffset;
    int32_t       grid[4];                  // x0, y0, x1, y1 in coverage cells
    int32_t       bspRoot;
    ZoneDef *     def;
    int32_t       queryStamp;
    uint32_t      seed;
    float         waterLevel;
    uint32_t      vertexCount;
    uint32_t      firstVertex;
};

struct Placement {
    ModelHandle * model;                    // levels 1-4
    uint32_t      tile;                     // level 0: 1-based atlas tile
    uint8_t       level;
    uint8_t       modelIndex;
    MathVec3      position, forward, up;
    float         fadeTimer;
    float         opacity;
    const ZoneLayer * layer;
    const ZoneDef *   def;
    uint32_t      frameStamp;
    int32_t       nextFree;                 // the pool's free list
    uint32_t      grIndex, grCount;         // of this frame's animation
};

// A level-0 model's share of the clusters: its geometry and its rectangle of the atlas
// (u' = u0 u + u1 v + u2, v' likewise).
struct ClusterTile {
    GrGeosetHandle * geoset = nullptr;
    float            u[3] = {}, v[3] = {};
    uint32_t         flags = 0;             // the model's cluster flags
};

// The cluster of a block of 4 x 4 level-0 cells; no model when the block holds nothing.
struct Cluster {
    int32_t            bx = 0, by = 0;      // the block's first level-0 cell
    MathVec2           centre = {};
    float              altitude = 0;        // mean of the placements'
    MathVec2           lightOffset = {};    // of the terrain chunk's light map
    GrModelHandle *    model = nullptr;
    GrMaterialHandle * material = nullptr;
    GrTextureHandle *  lightMap = nullptr;
    uint8_t            alpha = 0;
    uint32_t           flags = 0;           // CLUSTER_FLAG_*
};

} // namespace IZones

const uint32_t CLUSTER_FLAG_ANIMATED      = 0x1;
const uint32_t CLUSTER_FLAG_MULTITEXTURED = 0x2;   // lit by the terrain's light map
const unsigned ZONE_ATLAS_CLASSES         = 17;    // tile classes 8 x 8 .. 2048 x 2048

// Definitions and model tables.
struct CZoneDefs {
    TArray<IZones::ZoneDef *> defArray;     // entry 0 stays null
    std::unordered_map<std::wstring, IZones::ZoneDef *> byName;   // upper-cased names
    TArray<uint32_t> freeIds = TArray<uint32_t>(64);
    uint32_t         changes = 0;
    unsigned         detail = 1;
    std::unordered_map<std::wstring, IZones::ModelTile *> tiles;   // upper-cased names
    uint32_t         tileCount = 0;
    std::unordered_map<std::wstring, IZones::ModelInfo *> info;
};

struct ZoneDefLayerArgs {
    const uint32_t * fadeClasses;
    const float *    radii;
    const float *    clearances;
    const float *    densities;
    const float *    scales;
    const uint8_t *  patterns;
    const uint32_t * modelCounts;
    const float *    cumulative;
    const uint32_t * flags;
    const wchar_t * const * names;          // one per model
};

// id 0 takes a free id. Asserts a taken id and a scale variation outside 0..0.5.
IZones::ZoneDef * ZoneDefCreate (CZoneDefs * defs, uint32_t id, const wchar_t name[], unsigned layerCount,
    const ZoneDefLayerArgs & args);
void              ZoneDefAddRef (IZones::ZoneDef * def);
void              ZoneDefRelease (CZoneDefs * defs, IZones::ZoneDef * def);
void              ZoneDefPurge (CZoneDefs * defs);
void              ZoneDefDestroyAll (CZoneDefs * defs);
IZones::ZoneDef * ZoneDefGet (const CZoneDefs * defs, uint32_t id);
void              ZoneDefCollectModelNames (const CZoneDefs * defs, bool referencedOnly, std::vector<std::wstring> * out);
unsigned          ZoneLevelForRadius (float radius);
unsigned          ZoneLevelReach (unsigned level, unsigned detail);       // S(k)
unsigned          ZoneLevelHalfCells (unsigned level, unsigned detail);   // H(k)
float             ZoneLevelCullRadius (unsigned level, unsigned detail);  // R(k)
void              ZoneModelTilesSet (CZoneDefs * defs, unsigned count, const wchar_t * const names[],
    const uint32_t sizes[][2]);
const IZones::ModelTile * ZoneModelTileFind (const CZoneDefs * defs, const wchar_t name[]);
const IZones::ModelInfo * ZoneModelInfoGet (CZoneDefs * defs, const wchar_t name[]);

// The zone set.
struct CZoneSet {
    CByteArray                    gridBytes;
    TArray<IZones::ZoneBspNode>   nodes = TArray<IZones::ZoneBspNode>(0x4000);
    CEnvironment *                environment = nullptr;
    CPartition                    partition;
    TArray<MathVec2>              vertices = TArray<MathVec2>(0x4000);
    TArray<IZones::Zone *>        zones = TArray<IZones::Zone *>(64);
    CTerrain *                    terrain = nullptr;
    int32_t                       queryStamp = 0;
    // Export mode: the output, and the cells exported so far.
    TArray<ZonePlacementExport> * exportOut = nullptr;
    bool                          skipZeroSize = false;
    std::set<std::tuple<uint32_t, int32_t, int32_t>> exported;
};

// grid offset ~0u computes the coverage grid. def null for definition id 0. Asserts
// fewer than three vertices.
IZones::Zone * ZoneCreate (CZoneSet * set, IZones::ZoneDef * def, unsigned vertexCount, const MathVec2 vertices[],
    uint32_t seed, float waterLevel, uint32_t gridOffset, const int32_t grid[4]);
void ZoneLink (CZoneSet * set, IZones::Zone * zone);
void ZoneSetClear (CZoneSet * set, CZoneDefs * defs);
void ZoneSetTrim (CZoneSet * set);
unsigned ZoneOverlap (const CZoneSet * set, const IZones::Zone * zone, unsigned level, int32_t x, int32_t y);
bool ZoneContainsPoint (const CZoneSet * set, const IZones::Zone * zone, const MathVec2 & p);
bool ZoneContainsPointWithMargin (const CZoneSet * set, const IZones::Zone * zone, const MathVec2 & p, float margin);
// The coverage-grid rectangle of a polygon: its box in 192-unit cells, widened to whole
// grid bytes.
void ZoneGridRect (const MathVec2 vertices[], unsigned vertexCount, int32_t grid[4]);
// The code of a coverage cell (0 outside, 1 border, 3 inside) of a zone's grid.
unsigned ZoneGridCode (const CZoneSet * set, const IZones::Zone * zone, int32_t cx, int32_t cy);

// Bounded reads: a pointer to the next bytes, or null (cursor unmoved) when they do
// not fit before end.
const uint8_t * ZonesReadDword (const uint8_t ** cursor, const uint8_t * end);
const uint8_t * ZonesReadDwords (const uint8_t ** cursor, const uint8_t * end, uint32_t count);
const uint8_t * ZonesReadBytes (const uint8_t ** cursor, const uint8_t * end, uint32_t count);

// The placement map.
struct ZoneLevel {
    int32_t          active[4];             // half-open cell rectangle
    int32_t          bounds[4];
    TArray<uint32_t> slots;
    int32_t          width;                 // W(k), the grid's side
    int32_t          corner[2];
    int32_t          origin[2];
};

struct ZonePool {
    TArray<IZones::Placement> records = TArray<IZones::Placement>(4);
    int32_t                   freeHead = -1;
};

class CZones {
public:
    CZones () = default;
    CZones (const CZones &) = delete;
    CZones & operator= (const CZones &) = delete;

    CZoneDefs  defs;
    // The placement map.
    float      rect[4] = {};
    uint32_t   flags = 0;
    bool       populate = false;           // false for the conversion's scratch layer
    ZoneLevel  levels[ZONE_LEVEL_COUNT] = {};
    MathVec3   eye = {}, target = {}, view = {};
    float      distance = 0;
    ZonePool   pools[ZONES_SLOTS_PER_CELL];
    bool       propsInvalid = true;
    bool       cinematic = false;
    unsigned   detail = 1;
    float      windPhase = 0;
    int32_t    windConstant = -1;
    TArray<IZones::Placement *> visible[2];  // normal, reflection
    TArray<GrModelHandle *>     grModels;    // this frame's animation output
    ZonesStats stats = {};
    CZoneSet   set;
    // Level-0 clusters (znmapcluster.cpp).
    GrTextureHandle *                 atlas = nullptr;
    uint32_t                          atlasDims[2] = {};
    bool                              atlasBuilt = false;
    std::vector<IZones::ClusterTile>  clusterTiles;        // by 1-based tile index
    std::map<std::pair<int32_t, int32_t>, IZones::Cluster *> clusters;
    TArray<IZones::Cluster *>         clusterVisible[2];   // normal, reflection
    bool                              clustersStale = false;
    // Bit 0: the pass-program material is still to be asked of the driver; bit 1: it
    // was accepted. Zero once refused.
    uint32_t                          clusterMaterialFlags = 1;
    GrMaterialProgramHandle *         clusterPrograms[2] = {};   // by EClusterProgram
};

CZones * ZonesCreateLayer (const float rect[4], uint32_t flags, bool populate);
// The slot of a cell of an active rectangle, null outside it.
uint32_t * ZonesSlotAt (CZones * zones, unsigned level, int32_t x, int32_t y);
// The slot word of a cell of an active rectangle (0 outside it).
uint32_t ZonesGetSlot (const CZones * zones, unsigned level, int32_t x, int32_t y);
const IZones::Placement * ZonesGetRecord (const CZones * zones, uint32_t slot, unsigned i);
void ZonesPopulateCell (CZones * zones, unsigned level, int32_t x, int32_t y);
void ZonesPrepare (CZones * zones);
// The cull radius R(k) and the distance opacity of a placement.
void ZonesApplyDistanceOpacity (const CZones * zones, IZones::Placement * p);

// Level-0 clusters. Packs tiles (w x h, in classes of 8 x 8 .. 2048 x 2048 pixels, any
// other size as 8 x 8) into a power-of-two binary partition: positions per tile and
// the atlas size. False (logged; every tile at the corner of a 2048 x 2048 atlas) when
// they do not fit.
bool ZonesPackAtlas (unsigned count, const uint32_t sizes[][2], uint32_t positions[][2], uint32_t atlas[2]);
// The atlas and tile table of the referenced level-0 models; at the first cluster.
void ZonesBuildAtlas (CZones * zones);
// The cluster of the block whose first level-0 cell is (bx, by).
IZones::Cluster * ZonesBuildCluster (CZones * zones, int32_t bx, int32_t by);
void ZonesSyncClusters (CZones * zones);
void ZonesCollectClusters (CZones * zones, int32_t eyeBlockX, int32_t eyeBlockY);
void ZonesRenderClusters (CZones * zones, unsigned pass, TArray<GrModelHandle *> * models);
void ZonesReleaseClusters (CZones * zones);

//===========================================================================
// Built-in cluster programs and compiled materials (znclusterblobs.cpp)
//===========================================================================
// The pass programs of devices with programmable materials.
enum EClusterProgram : uint32_t {
    CLUSTER_PROGRAM_PS,                     // the atlas lit through the terrain's light map
    CLUSTER_PROGRAM_VS_ANIMATED,            // swaying in the wind
    CLUSTER_PROGRAMS
};
// The compiled materials of the other devices: by animated, then by map flag bit 5
// (maps of revision 3 on light ground cover like their terrain, older ones only shade it).
enum EClusterBlob : uint32_t {
    CLUSTER_BLOB_STILL,
    CLUSTER_BLOB_STILL_LIT,
    CLUSTER_BLOB_ANIMATED,
    CLUSTER_BLOB_ANIMATED_LIT,
    CLUSTER_BLOBS
};
struct ZonesCode {
    uint32_t             words;
    const uint32_t *     tokens;
    uint32_t             constantCount;     // programs: the names of c0 on
    const char * const * constants;
};
const ZonesCode & ZonesClusterGetProgram (uint32_t program);
const ZonesCode & ZonesClusterGetBlob (uint32_t blob);
