// Building a shore cell: the strips of the chains that reach its chunk, their
// materials (the preferred one tested once per layer) and the two wave models.
#include <cstring>
#include "engine/map/shore/shrlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

namespace {

const uint32_t FALLBACK_OP    = 7;
const uint32_t FALLBACK_FLAGS = 0x2962;
const unsigned STRIP_VERTICES_MAX = 0x10000;

// The preferred material: the texture through its transform, scaled by the strip's
// vertex colour (its alpha fading to the outer edge) and the model's colour.
HGrMaterial PreferredMaterial (HGrTexture texture, int32_t transform) {
    // The arrays here run per stage, not per pass: one pass of two stages. The first stage samples
    // the strip's texture through the given transform; the second has no texture, and its
    // transform of -1 goes with that.
    const uint32_t bufferOp[]   = { 7 };
    const uint32_t stageCount[] = { 2 };
    const uint32_t argMask[]    = { 0x3, 0x10 };
    const HGrTexture textures[] = { texture, nullptr };
    const uint32_t colorOp[]    = { 0, 13 };
    const uint32_t alphaOp[]    = { 0, 13 };
    const uint32_t texFlags[]   = { GR_TEXFLAG_TRANSFORM, 0 };
    const int32_t  texArray[]   = { 0, 0 };
    const int32_t  transforms[] = { transform, -1 };
    return GrMaterialCreateMultiPass(1, bufferOp, stageCount, 2, argMask, textures, colorOp, alphaOp, texFlags,
        texArray, transforms, 0, 0);
}

// Chooses between the two materials by map->materialFlags, which outlives the call. It starts at
// 0x1 (untested): the first strip clears that bit and tests the preferred material, leaving 0x2 if
// it passed or 0 if not. From then on 0x2 builds the preferred material untested, while 0 goes
// straight to the fallback.
HGrMaterial StripMaterial (CShoreMap * map, const ShoreChain & chain, int32_t transform) {
    HGrTexture texture = GrTextureCreateFromFile(chain.texture.Ptr(), 0);
    HGrMaterial material = nullptr;
    if (map->materialFlags) {
        material = PreferredMaterial(texture, transform);
        if (map->materialFlags & SHORE_MATERIAL_UNTESTED) {
            map->materialFlags &= ~SHORE_MATERIAL_UNTESTED;
            if (GrDeviceValidateMaterial(nullptr, material))
                map->materialFlags |= SHORE_MATERIAL_PASSED;
            else {
                map->materialFlags &= ~SHORE_MATERIAL_PASSED;
                GrMaterialDestroy(material);
                material = nullptr;
            }
        }
    }
    if (!material) {
        const int32_t transforms[] = { transform };
        material = GrMaterialCreate(1, &texture, &FALLBACK_OP, &FALLBACK_FLAGS, nullptr, transforms, 0, 0);
    }
    // Released on both paths, and not before this point: after a failed test the fallback is still
    // made from the same texture.
    GrTextureDestroy(texture);
    return material;
}

// Matches the half-open rule of the strip builder: a chain whose largest x equals the chunk's left
// edge counts, one whose smallest x equals the right edge does not. This is a cheap rejection by
// bounds, so a chain that passes may still have no segment starting in the chunk.
bool Overlaps (const float bounds[4], const float rect[4]) {
    return bounds[0] < rect[2] && bounds[2] >= rect[0] && bounds[1] < rect[3] && bounds[3] >= rect[1];
}

} // namespace

void IShoreTextureSize (ShoreChain * chain) {
    ASSERT(chain->texture.Count());
    // A width other than 0 marks the size as known. The default is stored in the same fields, so a
    // texture that cannot be read is tried and logged once per chain.
    if (chain->textureWidth)
        return;
    Coord2u dims = { 0, 0 };
    if (!GrImageReadFile(chain->texture.Ptr(), nullptr, nullptr, nullptr, &dims, nullptr) || !dims.x) {
        dims = { SHORE_TEXTURE_DEFAULT_SIDE, SHORE_TEXTURE_DEFAULT_SIDE };
        LogMsg(2, "Could not get texture dimensions for shore texture.\n");
    }
    chain->textureWidth = dims.x;
    chain->textureHeight = dims.y;
}

// The cell must be empty on entry, because its model pointers are overwritten without being
// released. The geosets, materials and recipSpeeds grow in step, so one index names the same strip
// in all three, and Animate relies on that.
void IShoreBuildCell (CShoreMap * map, const CShore & shore, int32_t x, int32_t y, ShoreCell * cell) {
    ASSERT(!cell->modelA);
    const float rect[4] = { map->rect[0] + SHORE_CHUNK_DIMS * (float)x, map->rect[1] + SHORE_CHUNK_DIMS * (float)y,
                            map->rect[0] + SHORE_CHUNK_DIMS * (float)(x + 1),
                            map->rect[1] + SHORE_CHUNK_DIMS * (float)(y + 1) };
    TArray<GrGeosetHandle *> geosets;
    TArray<GrMaterialHandle *> materials;
    TArray<ShoreVertex> vertices;
    TArray<uint16_t> indices;
    cell->recipSpeeds.Clear();
    for (unsigned c = 0; c < shore.chains.Count(); ++c) {
        ShoreChain * chain = shore.chains[c];
        if (!Overlaps(chain->bounds, rect))
            continue;
        IShoreTextureSize(chain);
        // The builder clears both arrays first, so they can serve one chain after another.
        if (!IShoreBuildStrip(*chain, rect, chain->textureWidth, chain->textureHeight, &vertices, &indices))
            continue;
        // Indices are 16 bits wide: 0x10000 vertices still end at index 65535, but one pair more
        // would have wrapped while the strip was built, so such a strip is dropped whole.
        if (vertices.Count() > STRIP_VERTICES_MAX) {
            LogMsg(2, "Shore chain of %u points too long for one strip", chain->points.Count());
            continue;
        }
        // The geoset takes both blocks over.
        void * vertexBlock = MemAlloc(vertices.Count() * sizeof(ShoreVertex), 0, __FILE__, __LINE__);
        memcpy(vertexBlock, vertices.Ptr(), vertices.Count() * sizeof(ShoreVertex));
        uint16_t * indexBlock = (uint16_t *)MemAlloc(indices.Count() * sizeof(uint16_t), 0, __FILE__, __LINE__);
        memcpy(indexBlock, indices.Ptr(), indices.Count() * sizeof(uint16_t));
        HGrGeoset geoset = GrGeosetCreate(vertices.Count(), SHORE_FVF, vertexBlock, indices.Count(), indexBlock,
            GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
        // Leaving before any of the three lists has grown keeps them in step.
        if (!geoset)
            continue;
        geosets.Add(geoset);
        // The transform number is the strip's position in the model, the same number by which
        // AnimateWave later sets its texture transform.
        materials.Add(StripMaterial(map, *chain, (int32_t)materials.Count()));
        // Stored as seconds per cycle: a speed of 0.25 gives 4. A still chain keeps 0, which
        // Animate checks before dividing.
        cell->recipSpeeds.Add(chain->waveSpeed != 0 ? 1 / chain->waveSpeed : 0);
    }
    // With no strips both models stay null, and Animate passes over the cell.
    if (geosets.Count()) {
        cell->modelA = GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
        ASSERT(cell->modelA);
        cell->modelB = GrModelClone(cell->modelA);
        // The strip vertices are already in map coordinates, so both models start from the
        // identity, whatever world transform the caller has current.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(cell->modelA, 0);
        GrModelSetTransform(cell->modelB, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    // These are the local handles from the loop above. They are let go only after the model and
    // its clone have been made.
    for (unsigned i = 0; i < geosets.Count(); ++i)
        HandleClose((HHandle)geosets[i]);
    for (unsigned i = 0; i < materials.Count(); ++i)
        GrMaterialDestroy(materials[i]);
}
