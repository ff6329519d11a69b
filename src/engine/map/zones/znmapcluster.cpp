// Ground-cover clusters: the smallest ground cover (level 0: grass tufts, flowers) is
// far too numerous for model instances, so every block of 4 x 4 level-0 cells becomes
// one graphics model holding the geometry of every placement, each under its own
// world transform and textured from its rectangle of one shared atlas. The atlas packs
// the level-0 models' textures once; a cluster is built when its block enters level 0's
// active rectangle and dropped when it leaves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/map/zones/znlocal.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/model/model.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"

using namespace IZones;

namespace {

// ZonesCollectClusters and the centre in ZonesBuildCluster have the value 4 built in, as a shift
// by 2 and as 2 cell sides, so a different block size means changing those too.
const unsigned CLUSTER_BLOCK       = 4;             // level-0 cells a side of a cluster
// Level-0 cells along one side of a terrain chunk. ZonesCollectClusters depends on the same ratio:
// 32 cells over blocks of 4 give its 8 blocks per chunk.
const unsigned CHUNK_CELLS         = 32;
const uint32_t CLUSTER_LAYER       = 8;
const uint32_t FALLBACK_TEXOP      = 7;
const uint32_t FALLBACK_TEXARG     = 18;
const uint32_t FALLBACK_FLAGS      = 0x10080;
const uint32_t FALLBACK_SORT       = 0;
// World distance over which a cluster fades from opaque to gone, ending at the radius
// ZonesRenderClusters works out from the detail setting.
const float    ALPHA_RAMP          = 768;
const uint32_t WHITE               = 0xFFFFFFFF;
// The merged geometry's fill codes: still clusters take their tufts' places (world x
// and y) into set 1; swaying ones keep set 1 for the models' sway weights (zero where a
// model gives none) and take the places into set 2.
const uint32_t FILL_STILL           = 0x10;
// The fill code and the place set go together: ZonesBuildCluster picks the code and
// ProgramMaterial the set, both from CLUSTER_FLAG_ANIMATED. If they disagreed, the light map would
// be sampled with sway weights or with a set that was not filled.
const uint32_t FILL_ANIMATED        = 0x120;
const uint32_t PLACE_SET            = 1;
const uint32_t PLACE_SET_ANIMATED   = 2;
const uint32_t LIGHT_MAP_TRANSFORM  = 3;
const float    LIGHT_MAP_SIDE       = 3072;     // a terrain chunk's light map
const uint32_t FRAME_BLEND_ALPHA    = 7;
// Capability bits: programmable materials (9), and what light-mapped ground cover needs.
const uint32_t CAPS_PROGRAMS        = 0x200;
const uint32_t CAPS_LIGHT_MAPPED    = 0x808000;
const uint32_t CAPS_VERTEX_PROGRAMS = 0x800000;

// Scratch of the block being built, shared by every zone map of the process.
TArray<const Placement *> * s_scratch;

// Classes are the powers of two of the area above 8 x 8: 8 x 8 is 0, 16 x 8 is 1, 16 x 16 is 2, up
// to 512 x 512, which is 12. Only squares and tiles twice as wide as high qualify, because the
// packer halves nodes into exactly these two shapes. Any other size, such as 24 x 24 or 8 x 16,
// falls into class 0 and is treated as 8 x 8.
unsigned TileClass (uint32_t w, uint32_t h) {
    const bool pow2 = w && h && !(w & (w - 1)) && !(h & (h - 1));
    if (!pow2 || w < h || w > 2 * h || h < 8 || w > 512)
        return 0;
    unsigned c = 0;
    // Counts the halvings down to 64 texels: 32 x 16 is 512, then 256, 128 and 64, so class 3.
    for (uint32_t area = w * h; area > 64; area >>= 1)
        ++c;
    return c;
}

// Inverse of TileClass for valid sizes. The width doubles on reaching an odd class and the height
// on reaching an even one: class 2 is 16 x 16, class 3 is 32 x 16, class 4 is 32 x 32.
uint32_t ClassWidth (unsigned c)  { return 8u << ((c + 1) / 2); }
uint32_t ClassHeight (unsigned c) { return 8u << (c / 2); }

// Builds one mip level in the atlas's own format, so that ZonesBuildAtlas can copy it in like a
// model's texture.
void PlaceholderTexture (uint32_t w, uint32_t h, HGrTexture * texture) {
    // Opaque white DXT3 blocks: explicit alpha 0xFF, both colours white.
    static const uint8_t BLOCK[16] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 };
    // DXT3 stores each 4 x 4 texel block in 16 bytes, so a 16 x 8 texture takes 4 * 2 = 8 blocks,
    // 128 bytes. The zero bytes that end BLOCK are the colour indices: every texel picks the first
    // colour.
    const unsigned blocks = std::max(1u, w / 4) * std::max(1u, h / 4);
    TArray<uint8_t> bits;
    bits.SetCount(blocks * 16);
    for (unsigned i = 0; i < blocks; ++i)
        memcpy(bits.Ptr() + i * 16, BLOCK, 16);
    void * levels[1] = { bits.Ptr() };
    *texture = GrTextureCreate(levels, GR_FORMAT_DXT3, { w, h }, 1, 0);
}

// A flat quad 8 units wide and high, in the plane y = 0. Its z runs from -8 to 0 because
// ZonesBuildCluster negates the model's z axis: for an upright placement the edge at z = -8 lands
// 8 units above the position, and the edge at 0 rests on it.
HGrGeoset PlaceholderQuad () {
    struct Vertex { float x, y, z, nx, ny, nz, u, v; };
    static const Vertex QUAD[4] = {
        { -4, 0, -8, 0, -1, 0, 0, 0 }, { 4, 0, -8, 0, -1, 0, 1, 0 },
        { 4, 0, 0, 0, -1, 0, 1, 1 }, { -4, 0, 0, 0, -1, 0, 0, 1 } };
    static const uint16_t INDICES[6] = { 0, 1, 2, 0, 2, 3 };
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, QUAD, 6, INDICES, 0);
}

// Takes null so that callers can pass slots that were never filled, such as the model of an empty
// block or a tile without a geoset.
void CloseHandle (void * handle) {
    if (handle)
        HandleClose((HHandle)handle);
}

// A cluster owns its model, its material and its light map reference. The atlas and the programs
// are shared through CZones and outlive it; ZonesReleaseClusters gives those back.
void ReleaseCluster (Cluster * cluster) {
    CloseHandle(cluster->model);
    GrMaterialDestroy(cluster->material);
    GrTextureDestroy(cluster->lightMap);
    delete cluster;
}

// The device constants of the swaying programs: the wrap to -pi..pi and the cosine
// series of the sway, and the place's share of the wind's phase.
struct ClusterConstant {
    const char * name;
    float        value[4];
};
// The cosine is 1 - x^2/2 + x^4/24 and so on. The last two values of znConst1 are its first two
// coefficients, and znConst2 holds the rest from the x^10 term down to the x^4 term. The angle has
// to be wrapped to -pi..pi first, since so short a series drifts off quickly outside that range.
const ClusterConstant CLUSTER_CONSTANTS[] = {
    { "znConst1", { 6.2831855f, -3.1415927f, 1, -0.5f } },
    { "znConst2", { -2.5239851e-7f, 2.4760900e-5f, -0.0013888397f, 0.041666642f } },
    { "znConst3", { 0.15915494f, 0.25f, 0.001f, 0 } },
    { "znAfs",    { 0, 0, 0, 0 } },
};

void SetClusterConstants () {
    for (const ClusterConstant & c : CLUSTER_CONSTANTS)
        GrDeviceSetMaterialConstant(nullptr, GrMatConstGetId(c.name), c.value);
}

// Zero without a device, which makes ClusterMaterial take the plain atlas material.
uint32_t Caps () {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// Creates a program on first use and keeps it in CZones for all clusters. While
// PropIsInteractive() is false nothing is created and the result may be null; as null is not
// remembered as a failure, the next call tries again.
HGrMaterialProgram ClusterProgram (CZones * zones, uint32_t program) {
    if (!zones->clusterPrograms[program] && PropIsInteractive()) {
        const ZonesCode & code = ZonesClusterGetProgram(program);
        zones->clusterPrograms[program] = GrMaterialProgramCreate(program == CLUSTER_PROGRAM_VS_ANIMATED ?
            GR_PROGRAM_VERTEX : GR_PROGRAM_PIXEL, code.words * 4, code.tokens, code.constantCount, code.constants);
    }
    return zones->clusterPrograms[program];
}

// The light map (under transform 3, from the coordinates of the tufts' places) and the
// atlas; the swaying program makes the light map's coordinates itself.
HGrMaterial ProgramMaterial (CZones * zones, const HGrTexture textures[2], bool animated, bool swaying) {
    const HGrMaterialProgram pixel = ClusterProgram(zones, CLUSTER_PROGRAM_PS);
    const HGrMaterialProgram vertex = swaying ? ClusterProgram(zones, CLUSTER_PROGRAM_VS_ANIMATED) : nullptr;
    // A missing program gives no material at all, so ClusterMaterial falls back to the plain atlas
    // and leaves the question to the driver open for a later cluster.
    if (!pixel || (swaying && !vertex))
        return nullptr;
    const uint32_t count = 2;
    // Stage 0 is the light map and stage 1 the atlas, in the order of the textures array. The
    // texture transform is switched off for the swaying program, which makes those coordinates
    // itself; otherwise transform 3, set in ZonesRenderClusters, is applied to them.
    const uint32_t texFlags[2] = { swaying ? 0 : GR_TEXFLAG_TRANSFORM, 0 };
    const int32_t sets[2] = { (int32_t)(animated ? PLACE_SET_ANIMATED : PLACE_SET), 0 };
    const int32_t transforms[2] = { (int32_t)LIGHT_MAP_TRANSFORM, 0 };
    return GrMaterialCreateProgrammable(1, &pixel, &vertex, &count, textures, texFlags, sets, transforms,
        &FRAME_BLEND_ALPHA, FALLBACK_FLAGS, FALLBACK_SORT);
}

// The best material the device draws: the compiled one of devices without programmable
// materials, the pass programs (asked of the driver once), else the atlas alone, unlit
// by the terrain's light map.
HGrMaterial ClusterMaterial (CZones * zones, Cluster * cluster) {
    const bool animated = (cluster->flags & CLUSTER_FLAG_ANIMATED) != 0;
    const uint32_t caps = Caps();
    // Requires both bits of the mask. A cluster without a light map, for instance one built while
    // no map exists, also ends with the atlas alone.
    const bool lightMapped = cluster->lightMap && (caps & CAPS_LIGHT_MAPPED) == CAPS_LIGHT_MAPPED;
    const HGrTexture textures[2] = { cluster->lightMap, zones->atlas };
    if (lightMapped && !(caps & CAPS_PROGRAMS)) {
        // Blobs come in pairs, still and animated; bit 5 of the zone flags picks the second of a
        // pair. With flags 0x20 the shift and mask give 1, with 0x40 they give 0.
        const uint32_t blob = (animated ? CLUSTER_BLOB_ANIMATED : CLUSTER_BLOB_STILL) + (zones->flags >> 5 & 1);
        const ZonesCode & code = ZonesClusterGetBlob(blob);
        HGrMaterial material = GrMaterialCreateFromData(code.words * 4, code.tokens, 2, textures, 1,
            &LIGHT_MAP_TRANSFORM, 0);
        if (material) {
            // The compiled swaying program reads the constants of the pass programs.
            if (animated)
                SetClusterConstants();
            cluster->flags |= CLUSTER_FLAG_MULTITEXTURED;
            return material;
        }
    } else if (lightMapped && zones->clusterMaterialFlags) {
        const bool swaying = animated && (caps & CAPS_VERTEX_PROGRAMS);
        HGrMaterial material = ProgramMaterial(zones, textures, animated, swaying);
        // Validation needs a finished material, so the first one that could be created serves as
        // the test. Its verdict then holds for every later cluster, still or animated.
        if (material && (zones->clusterMaterialFlags & 1) && GrDeviceExists()) {
            zones->clusterMaterialFlags &= ~1u;
            if (GrDeviceValidateMaterial(nullptr, material)) {
                zones->clusterMaterialFlags |= 2;
                // The constants belong to the device, not to the material, so setting them once on
                // acceptance serves all clusters.
                SetClusterConstants();
            } else {
                LogMsg(2, "Ground cover: the driver refused the cluster programs; clusters draw unlit.");
                GrMaterialDestroy(material);
                material = nullptr;
                zones->clusterMaterialFlags &= ~2u;
            }
        }
        if (material) {
            cluster->flags |= CLUSTER_FLAG_MULTITEXTURED;
            return material;
        }
    }
    // ZonesRenderClusters sets a light map transform only for clusters with this flag, so it has
    // to match the material actually returned.
    cluster->flags &= ~CLUSTER_FLAG_MULTITEXTURED;
    const uint32_t op = FALLBACK_TEXOP, arg = FALLBACK_TEXARG;
    return GrMaterialCreate(1, &zones->atlas, &op, &arg, nullptr, nullptr, FALLBACK_FLAGS, FALLBACK_SORT);
}

} // namespace

//===========================================================================
// Packing
//===========================================================================
bool ZonesPackAtlas (unsigned count, const uint32_t sizes[][2], uint32_t positions[][2], uint32_t atlas[2]) {
    unsigned counts[ZONE_ATLAS_CLASSES] = {};
    TArray<uint32_t> keys;
    keys.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned c = TileClass(sizes[i][0], sizes[i][1]);
        ++counts[c];
        // Class in the high half, tile index in the low 16 bits, so one integer sort orders by
        // class and the index can be read back. This limits count to 65536 tiles.
        keys[i] = (uint32_t)c << 16 | i;
        positions[i][0] = positions[i][1] = 0;
    }
    // Each pair of nodes needs one parent, an odd one left over needs a parent to itself. Going
    // upwards, counts[c] ends as the tiles of class c plus the parents of class c - 1.
    for (unsigned c = 0; c + 1 < ZONE_ATLAS_CLASSES; ++c)
        counts[c + 1] += (counts[c] + 1) / 2;
    const unsigned top = ZONE_ATLAS_CLASSES - 1;
    // More than one node in the top class would need a larger atlas than the classes allow. The
    // caller then gets the largest atlas size, false, and (0, 0) for every position.
    if (counts[top] >= 2) {
        LogMsgW(2, L"Maximum groundcover texture budget exceeded");
        atlas[0] = ClassWidth(top);
        atlas[1] = ClassHeight(top);
        return false;
    }
    if (!count) {
        atlas[0] = atlas[1] = 0;
        return true;
    }
    // While the class below also has a single node, the one above would be a parent with an unused
    // half, so the root moves down. It stops at class 1: a lone 8 x 8 tile gets a 16 x 8 atlas.
    unsigned root = top;
    while (root > 1 && counts[root - 1] == 1)
        --root;
    atlas[0] = ClassWidth(root);
    atlas[1] = ClassHeight(root);
    // Largest class first, the order in which the walk below reaches the leaves. Within a class
    // the higher index comes first.
    std::sort(keys.Ptr(), keys.Ptr() + count, [] (uint32_t a, uint32_t b) { return a > b; });

    // Node positions level by level from the root; level c's first ceil(counts[c - 1] / 2)
    // nodes hold two nodes of the level below each, its others are leaves.
    TArray<uint32_t> level, below;
    // A position is two consecutive entries, x then y; the root sits at (0, 0).
    level.Add(0);
    level.Add(0);
    unsigned next = 0;
    for (unsigned c = root; ; --c) {
        const unsigned nodes = level.Count() / 2;
        const unsigned inner = c ? (counts[c - 1] + 1) / 2 : 0;
        // The leaves of this level are exactly as many as there are tiles of class c, so next
        // arrives at the first tile of class c - 1 just when the level is done.
        for (unsigned i = inner; i < nodes && next < count; ++i, ++next) {
            const unsigned tile = keys[next] & 0xFFFF;
            positions[tile][0] = level[2 * i];
            positions[tile][1] = level[2 * i + 1];
        }
        if (!c)
            break;
        below.SetCount(counts[c - 1] * 2);
        for (unsigned i = 0; i < counts[c - 1]; ++i) {
            const unsigned parent = i / 2;
            uint32_t x = level[2 * parent], y = level[2 * parent + 1];
            // Even children keep the parent's corner, odd ones take its second half. Odd classes
            // are twice as wide as high and split across x; even classes are square and split
            // across y. Both leave nodes with the shape of the class below.
            if (i & 1) {
                if (c & 1)
                    x += ClassWidth(c) / 2;
                else
                    y += ClassHeight(c) / 2;
            }
            below[2 * i] = x;
            below[2 * i + 1] = y;
        }
        level.SetCount(0);
        level.AddArray(below);
    }
    return true;
}

//===========================================================================
// The atlas
//===========================================================================
void ZonesBuildAtlas (CZones * zones) {
    ASSERT(zones);
    // Set before any work, so a zone without ground-cover models is not searched again for each
    // block. ZonesReleaseClusters clears it.
    zones->atlasBuilt = true;
    // The level-0 models of the referenced definitions, by their tile index.
    std::vector<const ModelTile *> tiles;
    for (unsigned d = 0; d < zones->defs.defArray.Count(); ++d) {
        const ZoneDef * def = zones->defs.defArray[d];
        if (!def || !def->refCount)
            continue;
        for (const ZoneLayer & layer : def->layers) {
            if (layer.level != 0)
                continue;
            for (uint32_t m = 0; m < layer.modelCount; ++m) {
                const ModelTile * tile = (const ModelTile *)def->info[layer.first + m];
                if (tile && std::find(tiles.begin(), tiles.end(), tile) == tiles.end())
                    tiles.push_back(tile);
            }
        }
    }
    // Indexed directly by tile index. The extra entry makes room for index 0, which placements use
    // for no tile. When no models are found the entries stay without geosets, and each block
    // becomes an empty cluster.
    zones->clusterTiles.assign(zones->defs.tileCount + 1, ClusterTile());
    if (tiles.empty())
        return;
    const unsigned n = (unsigned)tiles.size();
    std::vector<const wchar_t *> names(n);
    for (unsigned i = 0; i < n; ++i)
        names[i] = tiles[i]->name.c_str();
    std::vector<HGrGeoset> geosets(n);
    std::vector<uint32_t> texIndex(n), flags(n);
    // Room for the models' textures and, appended behind them, one placeholder per model.
    std::vector<HGrTexture> textures(n + n);
    uint32_t texCount = 0;
    ModelGetClusterInfo(n, names.data(), geosets.data(), &texCount, texIndex.data(), textures.data(), flags.data());
    for (unsigned i = 0; i < n; ++i) {
        if (geosets[i])
            continue;
        // A model without cluster data is drawn as a white quad of its tile's size.
        geosets[i] = PlaceholderQuad();
        // Going through the class gives the placeholder a size the packer can place, even for a
        // tile with irregular dimensions.
        PlaceholderTexture(ClassWidth(TileClass(tiles[i]->width, tiles[i]->height)),
            ClassHeight(TileClass(tiles[i]->width, tiles[i]->height)), &textures[texCount]);
        texIndex[i] = texCount++;
        flags[i] = 0;
    }
    // Each texture takes the tile size of the last model that uses it.
    std::vector<uint32_t> texSizes(texCount * 2, 8);
    for (unsigned i = 0; i < n; ++i) {
        ASSERT(texIndex[i] < texCount && "texIndex[index] < texCount");
        const unsigned c = TileClass(tiles[i]->width, tiles[i]->height);
        texSizes[texIndex[i] * 2] = ClassWidth(c);
        texSizes[texIndex[i] * 2 + 1] = ClassHeight(c);
    }
    std::vector<uint32_t> positions(texCount * 2);
    uint32_t atlas[2];
    ZonesPackAtlas(texCount, (const uint32_t (*)[2])texSizes.data(), (uint32_t (*)[2])positions.data(), atlas);
    zones->atlasDims[0] = atlas[0];
    zones->atlasDims[1] = atlas[1];
    if (atlas[0] && atlas[1])
        zones->atlas = GrTextureCreateBlank(GR_FORMAT_DXT3, { atlas[0], atlas[1] }, 0, 0);
    for (unsigned t = 0; t < texCount; ++t) {
        if (zones->atlas && textures[t])
            GrTextureCopy(zones->atlas, { positions[t * 2], positions[t * 2 + 1] }, textures[t], 0);
        // The atlas now holds the texels, so the source textures can go.
        GrTextureDestroy(textures[t]);
    }
    for (unsigned i = 0; i < n; ++i) {
        ClusterTile & entry = zones->clusterTiles[tiles[i]->index];
        CloseHandle(entry.geoset);
        // The tile table takes ownership of the geoset; clusters only borrow it while merging, and
        // ZonesReleaseClusters closes it.
        entry.geoset = geosets[i];
        const float W = (float)atlas[0], H = (float)atlas[1];
        const float tw = (float)texSizes[texIndex[i] * 2], th = (float)texSizes[texIndex[i] * 2 + 1];
        // Each row is a scale for u, a scale for v and an offset. A 16 x 8 tile at (16, 0) in a 32
        // x 16 atlas gives u = { 0.5, 0, 0.5 } and v = { 0, 0.5, 0 }, so 0..1 across the tile
        // becomes 0.5..1 across the atlas.
        entry.u[0] = tw / W;
        entry.u[1] = 0;
        entry.u[2] = (float)positions[texIndex[i] * 2] / W;
        entry.v[0] = 0;
        entry.v[1] = th / H;
        entry.v[2] = (float)positions[texIndex[i] * 2 + 1] / H;
        entry.flags = flags[i];
    }
}

//===========================================================================
// Clusters
//===========================================================================
Cluster * ZonesBuildCluster (CZones * zones, int32_t bx, int32_t by) {
    ASSERT(zones);
    if (!zones->atlasBuilt)
        ZonesBuildAtlas(zones);
    if (!s_scratch) {
        s_scratch = new TArray<const Placement *>;
        s_scratch->SetGrowth(64);
    }
    TArray<const Placement *> & records = *s_scratch;
    // Emptied rather than freed, so the scratch is reused from block to block. The pointers in it
    // are only read during this call.
    records.SetCount(0);
    float altitude = 0;
    for (int32_t y = by; y < by + (int32_t)CLUSTER_BLOCK; ++y) {
        for (int32_t x = bx; x < bx + (int32_t)CLUSTER_BLOCK; ++x) {
            const uint32_t slot = ZonesGetSlot(zones, 0, x, y);
            // The top three bits of a slot are its record count, at most 7; 0x60000000 and above,
            // below 0x80000000, means 3. Slot 0 means the cell has no records.
            for (unsigned i = 0; slot && i < slot >> 29; ++i) {
                const Placement * P = ZonesGetRecord(zones, slot, i);
                // Placements whose tile has no geoset are left out here, so the merge below can
                // use every record without checks.
                if (P->tile && P->tile < zones->clusterTiles.size() && zones->clusterTiles[P->tile].geoset) {
                    records.Add(P);
                    altitude += P->position.z;
                }
            }
        }
    }
    Cluster * cluster = new Cluster;
    cluster->bx = bx;
    cluster->by = by;
    const float side = (float)ZONE_LEVEL_SIDE[0];
    cluster->centre = { (float)bx * side + 2 * side, (float)by * side + 2 * side };
    if (!records.Count() || !zones->atlas)
        return cluster;
    // The average height of the placements; dividing is possible because empty blocks have
    // returned above.
    cluster->altitude = altitude / (float)records.Count();
    // The terrain chunk holding the block: columns from level 0's left bound, rows from
    // its top bound downwards.
    const ZoneLevel & lv = zones->levels[0];
    // Integer division and multiplication round down to the first cell of the chunk: 70 cells from
    // the left bound gives column 64, and the offset is -64 cell sides.
    const int32_t column = (bx - lv.bounds[0]) / (int32_t)CHUNK_CELLS * (int32_t)CHUNK_CELLS;
    const int32_t row = (lv.bounds[3] - 1 - by) / (int32_t)CHUNK_CELLS * (int32_t)CHUNK_CELLS;
    cluster->lightOffset = { -side * (float)column, -side * (float)row };

    const unsigned n = records.Count();
    std::vector<HGrGeoset> geosets(n);
    std::vector<float> xw(n * 4), yw(n * 4), zw(n * 4), ut(n * 3), vt(n * 3);
    for (unsigned i = 0; i < n; ++i) {
        const Placement & P = *records[i];
        const ClusterTile & tile = zones->clusterTiles[P.tile];
        geosets[i] = tile.geoset;
        const MathVec3 & f = P.forward, & u = P.up, & p = P.position;
        // The side axis is forward x up. For perpendicular unit vectors the three rows form a
        // rotation, and as two columns are negated, not one, nothing is mirrored and the triangles
        // keep their winding. With forward (1, 0, 0) and up (0, 0, 1), the model's z axis points
        // down in the world. The fourth entry of each row is the position.
        const MathVec3 s = { f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x };
        const float rows[3][4] = { { -s.x, s.y, -s.z, p.x }, { -f.x, f.y, -f.z, p.y }, { -u.x, u.y, -u.z, p.z } };
        memcpy(&xw[i * 4], rows[0], sizeof(rows[0]));
        memcpy(&yw[i * 4], rows[1], sizeof(rows[1]));
        memcpy(&zw[i * 4], rows[2], sizeof(rows[2]));
        memcpy(&ut[i * 3], tile.u, sizeof(tile.u));
        memcpy(&vt[i * 3], tile.v, sizeof(tile.v));
        // One swaying model makes the whole cluster animated, since it has a single material and a
        // single vertex fill.
        cluster->flags |= tile.flags & CLUSTER_FLAG_ANIMATED;
    }
    // A block at the edge can start outside the bounds; clamping at 0 keeps a negative cell from
    // turning into a huge unsigned one.
    const uint32_t vertex[2] = { (uint32_t)std::max(column, 0), (uint32_t)std::max(row, 0) };
    if (MapIsCreated())
        cluster->lightMap = MapTerrainGetLightTexture(vertex);
    // Has to follow the light map and the animated flag, because ClusterMaterial chooses by both.
    cluster->material = ClusterMaterial(zones, cluster);
    cluster->model = GrModelCreateMerged(n, geosets.data(), cluster->material, (const float (*)[4])xw.data(),
        (const float (*)[4])yw.data(), (const float (*)[4])zw.data(), (const float (*)[3])ut.data(),
        (const float (*)[3])vt.data(), (cluster->flags & CLUSTER_FLAG_ANIMATED) ? FILL_ANIMATED : FILL_STILL);
    if (!cluster->model)
        return cluster;
    // Matches the opaque white set next. ZonesRenderClusters compares with this value and sends a
    // new colour only on a change.
    cluster->alpha = 255;
    GrModelSetSubmodelColor(cluster->model, 0, WHITE);
    // The placements' transforms are already part of the merged geometry, so the model itself gets
    // the identity; the push and pop leave the caller's world transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetLayer(cluster->model, CLUSTER_LAYER);
    return cluster;
}

// Drops the clusters whose blocks left level 0's active rectangle and builds the
// blocks that entered it.
void ZonesSyncClusters (CZones * zones) {
    const ZoneLevel & lv = zones->levels[0];
    const int32_t B = (int32_t)CLUSTER_BLOCK;
    // A block that only partly overlaps the rectangle (clipped at the map's edge) stays.
    auto inside = [&lv, B] (int32_t bx, int32_t by) {
        return bx + B > lv.active[0] && bx < lv.active[2] && by + B > lv.active[1] && by < lv.active[3];
    };
    // Dropping comes before building, so when the clusters are stale all of them go and the loop
    // below finds every key free to build again.
    for (auto it = zones->clusters.begin(); it != zones->clusters.end(); ) {
        if (inside(it->first.first, it->first.second) && !zones->clustersStale) {
            ++it;
            continue;
        }
        ReleaseCluster(it->second);
        it = zones->clusters.erase(it);
    }
    zones->clustersStale = false;
    // Rounds down to a multiple of 4 for negative cells too, where % alone would round towards
    // zero: 6 becomes 4 and -3 becomes -4. The same block then has the same key however the
    // rectangle moves.
    const int32_t x0 = lv.active[0] - ((lv.active[0] % B) + B) % B, y0 = lv.active[1] - ((lv.active[1] % B) + B) % B;
    for (int32_t by = y0; by < lv.active[3]; by += B) {
        for (int32_t bx = x0; bx < lv.active[2]; bx += B) {
            const std::pair<int32_t, int32_t> key(bx, by);
            if (!zones->clusters.count(key))
                zones->clusters.emplace(key, ZonesBuildCluster(zones, bx, by));
        }
    }
}

// Tests each cluster's bit in the direct and the reflection grid and appends it to the list of
// each pass that sees it. The lists are not emptied here.
void ZonesCollectClusters (CZones * zones, int32_t eyeBlockX, int32_t eyeBlockY) {
    // A block has the side of a level-2 cell; visibility level 1 answers for it.
    const unsigned visLevel = 1, k = 2;
    const int32_t cells = (int32_t)(MAP_CX >> visLevel);
    // A row of the grid is padded to whole 32-bit words.
    const unsigned rowWords = (unsigned)(cells + 31) >> 5;
    const uint32_t * grids[2] = { MapVisGetLevel(MAP_VIS_DIRECT, visLevel, nullptr),
        MapVisGetLevel(MAP_VIS_REFLECTION, visLevel, nullptr) };
    const int32_t perBlock = 1 << (5 - k);
    // Shifts zone blocks into the grid, which is laid out around the eye's chunk: 8 blocks for
    // every chunk between the eye and MAP_VIS_CAMERA_CHUNK.
    const int32_t offX = (eyeBlockX - (int32_t)MAP_VIS_CAMERA_CHUNK) * perBlock;
    const int32_t offY = (eyeBlockY - (int32_t)MAP_VIS_CAMERA_CHUNK) * perBlock;
    const ZoneLevel & lv = zones->levels[0];
    const int32_t bounds2[4] = { lv.bounds[0] >> k, lv.bounds[1] >> k, lv.bounds[2] >> k, lv.bounds[3] >> k };
    for (auto & entry : zones->clusters) {
        Cluster * cluster = entry.second;
        if (!cluster->model)
            continue;
        const int32_t x = cluster->bx >> k, y = cluster->by >> k;
        // Columns count from the left bound, rows from the top bound downwards, hence the reversed
        // y. Clusters outside the grid are not visible in either pass.
        const int32_t column = (x - bounds2[0]) - offX, row = (bounds2[3] - 1 - y) - offY;
        if (column < 0 || column >= cells || row < 0 || row >= cells)
            continue;
        for (unsigned pass = 0; pass < 2; ++pass) {
            const uint32_t * grid = grids[pass];
            // Bits are packed 32 to a word: column 37 is bit 5 of the row's second word. A missing
            // grid adds nothing to its pass.
            if (grid && (grid[(unsigned)row * rowWords + ((unsigned)column >> 5)] >> (column & 31) & 1))
                zones->clusterVisible[pass].Add(cluster);
        }
    }
}

// Fades the clusters of one pass by the distance of their centre from the eye and appends the
// models still visible. Height is ignored, and a cluster fades as a whole.
void ZonesRenderClusters (CZones * zones, unsigned pass, TArray<GrModelHandle *> * models) {
    const unsigned D = zones->detail;
    // Detail 1 gives (20 + 3) * 96 = 2208, detail 2 gives (80 + 3) * 96 = 7968. Detail 0 leaves
    // 288, less than the ramp, so even a cluster at the eye reaches only 0.375.
    const float R0 = (float)(((D < 2 ? D * 1920 : D * 3840) / 96 + 3) * 96);
    TArray<Cluster *> & list = zones->clusterVisible[pass];
    for (unsigned i = 0; i < list.Count(); ++i) {
        Cluster * cluster = list[i];
        const float dx = cluster->centre.x - zones->eye.x, dy = cluster->centre.y - zones->eye.y;
        const float d = sqrtf(dx * dx + dy * dy);
        // At detail 1 clusters are opaque up to 1440 and gone from 2208; at 1824 alpha is 0.5,
        // which rounds to 128.
        const float alpha = d >= R0 ? 0 : d <= R0 - ALPHA_RAMP ? 1 : std::max(0.0f, 1 - (d - (R0 - ALPHA_RAMP)) / ALPHA_RAMP);
        const uint8_t byte = (uint8_t)lroundf(alpha * 255);
        if (byte != cluster->alpha) {
            // Stored before the zero test, so a cluster that has faded out is remembered as such
            // and gets its colour back when the eye returns.
            cluster->alpha = byte;
            GrModelSetSubmodelColor(cluster->model, 0, (WHITE & 0x00FFFFFF) | (uint32_t)byte << 24);
        }
        if (!cluster->alpha)
            continue;
        if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED) {
            // The light map spans the cluster's terrain chunk, rows from its top down.
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { 1 / LIGHT_MAP_SIDE, -1 / LIGHT_MAP_SIDE, 1 });
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, { cluster->lightOffset.x, cluster->lightOffset.y, 0 });
            GrModelSetTextureTransform(cluster->model, LIGHT_MAP_TRANSFORM);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
        models->Add(cluster->model);
    }
}

// Gives back everything the clusters use, so the next ZonesBuildCluster starts over with a new
// atlas. clusterMaterialFlags is kept, so the driver's verdict on the programs stands.
void ZonesReleaseClusters (CZones * zones) {
    ASSERT(zones);
    for (auto & entry : zones->clusters)
        ReleaseCluster(entry.second);
    zones->clusters.clear();
    // These lists hold plain pointers to the clusters just deleted.
    for (TArray<Cluster *> & list : zones->clusterVisible)
        list.SetCount(0);
    for (ClusterTile & tile : zones->clusterTiles)
        CloseHandle(tile.geoset);
    zones->clusterTiles.clear();
    GrTextureDestroy(zones->atlas);
    zones->atlas = nullptr;
    // Taken by reference so the slots themselves become null, which is what makes ClusterProgram
    // create the programs anew.
    for (GrMaterialProgramHandle *& program : zones->clusterPrograms) {
        GrMaterialProgramDestroy(program);
        program = nullptr;
    }
    zones->atlasBuilt = false;
    zones->propsInvalid = true;
    // The scratch belongs to the whole process, not to this zone map; with the pointer back at
    // null, the next block built for any map allocates it again.
    delete s_scratch;
    s_scratch = nullptr;
}
