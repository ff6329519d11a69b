// The models frames draw with: a quad of a material, a region cut from an art file, a
// nine-slice panel of an art file and a dotted outline; and the cache of art textures,
// loaded once per file name whatever its letter case.
#include <cmath>
#include <string>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/frame/framecontent.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtrans.h"

namespace {

// Builds small textured models for frames, each from a vertex list, an index list and one
// material. The creation functions work out positions and texture coordinates, then share one
// finishing step that makes the geoset and the model. Art textures come from a cache that owns
// them until it is cleared, while materials made along the way are released once their model
// exists. The finished model is handed to the caller.
const uint32_t FRAME_MODEL_FVF      = GR_FVF_POSITION | 0x100;     // x, y, z, u, v
const uint32_t FRAME_MODEL_DEBUG_ID = HandleKey("frme");
const uint32_t FRAME_MODEL_LAYER    = 6;
const uint32_t ART_TEXTURE_FLAGS    = 48;
const uint32_t MATERIAL_FLAGS       = 0x3E0;

// The array goes to GrGeosetCreate as raw memory described by FRAME_MODEL_FVF, so field order and
// types have to change together with that constant.
struct Vertex {
    float x, y, z, u, v;
};

struct ArtEntry {
    unsigned     hash;
    std::wstring name;
    HGrTexture   texture;
};

std::vector<ArtEntry> s_artTextureCache;

// The returned handle still belongs to the cache, so callers do not destroy it. The search is
// linear and the first spelling of a name is the one stored.
HGrTexture ArtTexture (const wchar_t artFilename[]) {
    const unsigned hash = StrHashI(artFilename);
    for (const ArtEntry & entry : s_artTextureCache) {
        // The hash is a cheap filter; the string comparison settles names that share a hash.
        if (entry.hash == hash && !StrCmpI(entry.name.c_str(), artFilename))
            return entry.texture;
    }
    // A missing or corrupt file still gives a texture (the loader's placeholder).
    HGrTexture texture = GrTextureCreateFromFile(artFilename, ART_TEXTURE_FLAGS);
    ASSERT(texture);
    s_artTextureCache.push_back({ hash, artFilename, texture });
    return texture;
}

// Takes over nothing from the caller: the material remains the caller's to release, and only the
// geoset created here is closed before returning.
HGrModel FinishModel (unsigned vertexCount, const Vertex vertices[], unsigned indexCount, const uint16_t indices[],
                      HGrMaterial material) {
    HGrGeoset geoset = GrGeosetCreate(vertexCount, FRAME_MODEL_FVF, vertices, indexCount, indices, 0);
    ASSERT(geoset);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    GrModelSetDebugId(model, FRAME_MODEL_DEBUG_ID);
    GrModelSetLayer(model, FRAME_MODEL_LAYER);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    HandleClose((HHandle)geoset);
    return model;
}

// One texture-band edge of a nine-slice axis: grid positions P1, P2 and coordinates
// C1, C2 between the outer edges a and b, with borders first (at a) and last (at b).
void NineSliceAxis (float a, float b, float first, float last, float artSize, float half, bool vertical,
                    float grid[4], float tex[4]) {
    // The axis may run either way, so borders are added or subtracted to point inwards. From 0 to
    // 100 with borders 10 and 20 the grid is 0, 10, 80, 100; from 100 to 0 it is 100, 90, 20, 0.
    grid[0] = a;
    grid[1] = a < b ? a + first : a - first;
    grid[2] = a < b ? b - last : b + last;
    grid[3] = b;
    // True when the two inner lines have not met or crossed, for either direction. With
    // non-negative borders, failing this test means their sum is above zero, so the divisions by
    // first + last below are defined.
    const bool ordered = (grid[2] <= grid[1]) == (a >= b);
    if (!vertical) {
        // The outer coordinates are pulled in by half a texel, to texel centres, and the inner
        // ones are rescaled to the shortened range. For art 64 wide, half is 1/128 and a border of
        // 8 maps to about 0.131 instead of 0.125.
        tex[0] = half;
        tex[3] = 1 - half;
        if (ordered) {
            tex[1] = half + (1 - 2 * half) * first / artSize;
            tex[2] = half + (1 - 2 * half) * (1 - last / artSize);
            return;
        }
        // Borders too large for the space share it in proportion, and the middle band shrinks to
        // nothing. Over 0 to 30 with borders 20 and 40, both inner lines land on 10; for art 100
        // wide the coordinates become 0.1 and 0.8, so the borders are cropped rather than
        // squeezed.
        const float split = a + first / (first + last) * (b - a);
        grid[1] = grid[2] = split;
        tex[1] = std::fabs(split - a) / artSize;
        tex[2] = 1 - std::fabs(b - split) / artSize;
        return;
    }
    // Rows run from the art's bottom at a up to its top at b; the first row's border
    // is measured from the art's top, the last row's from its bottom.
    tex[0] = 1 - half;
    tex[3] = half;
    if (ordered) {
        tex[1] = half + (1 - 2 * half) * (1 - last / artSize);
        tex[2] = half + (1 - 2 * half) * first / artSize;
        return;
    }
    const float split = a + first / (first + last) * (b - a);
    grid[1] = grid[2] = split;
    tex[1] = 1 - std::fabs(b - split) / artSize;
    tex[2] = std::fabs(split - a) / artSize;
}

} // namespace

// The caller must destroy the returned material; its texture stays in the cache. Flags carrying
// bit 0x100000 are used as given, while others have 0x12 added.
HGrMaterial FrameModelGetArtMaterial (const wchar_t artFilename[], uint32_t operation, uint32_t flags) {
    HGrTexture texture = ArtTexture(artFilename);
    const uint32_t texFlags = (flags & 0x100000) ? flags : flags | 0x12;
    return GrMaterialCreate(1, &texture, &operation, &texFlags, nullptr, nullptr, MATERIAL_FLAGS,
                            operation >= 13 ? 12 : 0);
}

// The vertical coordinate is flipped: uvNear.y goes to the y1 edge and uvFar.y to the y0 edge. The
// material is borrowed and is not released here.
HGrModel FrameModelCreateQuad (const FrameRectF & rect, const FramePointF & uvNear, const FramePointF & uvFar,
                               HGrMaterial material) {
    const Vertex vertices[4] = {
        { rect.x0, rect.y0, 0, uvNear.x, uvFar.y },
        { rect.x1, rect.y0, 0, uvFar.x,  uvFar.y },
        { rect.x0, rect.y1, 0, uvNear.x, uvNear.y },
        { rect.x1, rect.y1, 0, uvFar.x,  uvNear.y },
    };
    static const uint16_t indices[6] = { 0, 2, 1, 1, 2, 3 };
    return FinishModel(4, vertices, 6, indices, material);
}

HGrModel FrameModelCreateArt (const FrameRectF & rect, const wchar_t artFilename[], Coord2u artDims,
                              Coord2u regionPos, Coord2u regionDims, uint32_t operation, uint32_t flags) {
    const float aw = (float)artDims.x;
    const float ah = (float)artDims.y;
    // Half a texel is taken off each side of the region so that filtering does not pull in
    // neighbouring art. In art 256 wide, a region at 64 that is 32 wide spans 64.5/256 to
    // 95.5/256.
    const float hu = 0.5f / aw;
    const float hv = 0.5f / ah;
    const float uA = (float)regionPos.x / aw + hu;
    const float uB = (float)(regionPos.x + regionDims.x) / aw - hu;
    const float vA = (float)regionPos.y / ah + hv;
    const float vB = (float)(regionPos.y + regionDims.y) / ah - hv;
    const Vertex vertices[4] = {
        { rect.x0, rect.y0, 0, uA, vB },
        { rect.x1, rect.y0, 0, uB, vB },
        { rect.x1, rect.y1, 0, uB, vA },
        { rect.x0, rect.y1, 0, uA, vA },
    };
    static const uint16_t indices[6] = { 0, 2, 1, 0, 3, 2 };
    HGrMaterial material = FrameModelGetArtMaterial(artFilename, operation, flags | 0x180);
    HGrModel model = FinishModel(4, vertices, 6, indices, material);
    GrMaterialDestroy(material);
    return model;
}

HGrModel FrameModelCreateNineSlice (const FrameRectF & rect, const float borders[4], const wchar_t artFilename[],
                                    Coord2u artDims, uint32_t operation, uint32_t flags) {
    float X[4], U[4], Y[4], V[4];
    // Borders are ordered x0 side, y0 side, x1 side, y1 side, in the same units as the rectangle.
    NineSliceAxis(rect.x0, rect.x1, borders[0], borders[2], (float)artDims.x, 0.5f / (float)artDims.x, false, X, U);
    NineSliceAxis(rect.y0, rect.y1, borders[1], borders[3], (float)artDims.y, 0.5f / (float)artDims.y, true, Y, V);
    // Grid column and row of each vertex.
    static const uint8_t cells[16][2] = {
        { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 2, 0 }, { 3, 0 }, { 3, 1 }, { 2, 1 },
        { 2, 2 }, { 3, 2 }, { 3, 3 }, { 2, 3 }, { 0, 2 }, { 1, 2 }, { 1, 3 }, { 0, 3 },
    };
    Vertex vertices[16];
    // Vertices follow the cells table, not row order, and the index list depends on that
    // numbering. Vertex 7 is cell { 2, 1 } and takes X[2], Y[1], U[2] and V[1]. The 54 indices are
    // two triangles for each of the nine cells.
    for (unsigned index = 0; index < 16; ++index) {
        const unsigned i = cells[index][0];
        const unsigned j = cells[index][1];
        vertices[index] = { X[i], Y[j], 0, U[i], V[j] };
    }
    static const uint16_t indices[54] = {
        0, 2, 1,    0, 3, 2,    1, 7, 4,    1, 2, 7,    2, 8, 7,    2, 13, 8,
        3, 13, 2,   3, 12, 13,  4, 6, 5,    4, 7, 6,    7, 9, 6,    7, 8, 9,
        8, 10, 9,   8, 11, 10,  12, 14, 13, 12, 15, 14, 13, 11, 8,  13, 14, 11,
    };
    HGrMaterial material = FrameModelGetArtMaterial(artFilename, operation, flags | 0x180);
    HGrModel model = FinishModel(16, vertices, 54, indices, material);
    GrMaterialDestroy(material);
    return model;
}

// Bit n of the pattern colours column n of a 32 by 32 texture and a clear bit leaves it at zero.
// Pattern 0x0000FFFF gives 16 coloured columns followed by 16 empty ones.
HGrModel FrameModelCreateOutline (const FrameRectF & rect, uint32_t color, uint32_t pattern) {
    const unsigned side = 32;
    std::vector<uint32_t> texels(side * side);
    for (unsigned column = 0; column < side; ++column) {
        const uint32_t texel = (pattern >> column & 1) ? color : 0;
        for (unsigned row = 0; row < side; ++row)
            texels[row * side + column] = texel;
    }
    void * bits[1] = { texels.data() };
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { side, side }, 1, ART_TEXTURE_FLAGS);
    ASSERT(texture);
    const uint32_t operation = 7;
    const uint32_t texFlags = 0x400312;
    HGrMaterial material = GrMaterialCreate(1, &texture, &operation, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // This texture is made for one outline and is not in the cache, so the local handle is
    // released as soon as the material has been created.
    GrTextureDestroy(texture);

    // One texel per unit: the pattern repeats every 32 units along each edge.
    const float du = (rect.x1 - rect.x0) / (float)side;
    const float dv = (rect.y1 - rect.y0) / (float)side;
    // Corners are repeated because each edge starts its own pattern at 0: horizontal edges run to
    // du and vertical ones to dv. An edge 64 units long ends at 2, which is two repeats.
    const Vertex vertices[8] = {
        { rect.x0, rect.y0, 0, 0,  0 }, { rect.x1, rect.y0, 0, du, 0 },
        { rect.x0, rect.y1, 0, 0,  0 }, { rect.x1, rect.y1, 0, du, 0 },
        { rect.x0, rect.y0, 0, 0,  0 }, { rect.x0, rect.y1, 0, dv, 0 },
        { rect.x1, rect.y0, 0, 0,  0 }, { rect.x1, rect.y1, 0, dv, 0 },
    };
    // Each edge one triangle whose third corner repeats the second.
    static const uint16_t indices[12] = { 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7 };
    HGrModel model = FinishModel(8, vertices, 12, indices, material);
    GrMaterialDestroy(material);
    return model;
}

// Drops the textures and the vector's memory; a later request for the same art loads it from file
// again.
void FrameModelCacheClear () {
    for (const ArtEntry & entry : s_artTextureCache)
        GrTextureDestroy(entry.texture);
    s_artTextureCache.clear();
    s_artTextureCache.shrink_to_fit();
}
