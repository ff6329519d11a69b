// Procedural geometry builders and solid textures and materials.
#include <cmath>
#include <cstring>
#include "engine/gr/grbuild.h"
#include "engine/gr/img/imgdxt.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

// One vertex of GR_BUILD_FVF.
struct BuildVertex {
    // The order is the vertex format's: position, normal, texture coordinates, with no padding
    // between the eight floats. The array goes to GrGeosetCreate as raw memory, so a field added
    // or moved here must match a change of GR_BUILD_FVF.
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

const float TWO_PI = 6.2831855f;
const float PI = 3.14159265f;   // nearest float to pi

void Set (BuildVertex * v, float x, float y, float z, float nx, float ny, float nz, float u, float s) {
    *v = { x, y, z, nx, ny, nz, u, s };
}

HGrGeoset Create (const TArray<BuildVertex> & vertices, const TArray<uint16_t> & indices) {
    return GrGeosetCreate(vertices.Count(), GR_BUILD_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
}

// Vertex numbers are cut to 16 bits, so a builder has to stay within 65536 vertices. A cylinder
// uses 4 * rings + 6, which allows up to 16382 rings.
void AddTriangle (TArray<uint16_t> * indices, unsigned a, unsigned b, unsigned c) {
    const uint16_t triangle[3] = { (uint16_t)a, (uint16_t)b, (uint16_t)c };
    indices->AddRange(triangle, 3);
}

// A one-submodel model on the geometry; the geoset handle is closed either way.
HGrModel ModelOf (HGrGeoset geoset, HGrMaterial material) {
    // Lets the model builders pass a geometry builder's result straight in: a refused shape
    // arrives as null and comes out as a null model.
    if (!geoset)
        return nullptr;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose((HHandle)geoset);
    return model;
}

// Ring angles accumulated in single precision, as the seam test expects.
void RingAngles (uint32_t rings, TArray<float> * angles) {
    // Callers reject fewer than three rings first, so the division is never by zero.
    const float step = TWO_PI / (float)rings;
    // One entry more than there are rings: the last is the full turn, which only the cylinder
    // uses. Rounding adds up on the way, so it need not equal the first angle exactly.
    angles->SetCount(rings + 1);
    float a = 0;
    for (uint32_t i = 0; i <= rings; ++i) {
        (*angles)[i] = a;
        a += step;
    }
}

} // namespace

HGrGeoset GrBuildBox (const MathVec3 & m, const MathVec3 & M) {
    ASSERT(M.x >= m.x);
    ASSERT(M.y >= m.y);
    ASSERT(M.z >= m.z);
    // Repeats the asserts as a test that returns null. Written as a negated "at least", it refuses
    // NaN as well; a box flat on some axis passes.
    if (!(M.x >= m.x && M.y >= m.y && M.z >= m.z))
        return nullptr;
    const float cx = (m.x + M.x) / 2;
    const float cy = (m.y + M.y) / 2;
    TArray<BuildVertex> v;
    // Five vertices for each cap (a centre and four corners) and four for each side: 5 + 5 + 16.
    // Corners are not shared between faces because each face needs its own normal.
    v.SetCount(26);
    BuildVertex * p = v.Ptr();
    Set(p + 0, cx, cy, m.z, 0, 0, -1, 0, 0);
    Set(p + 1, m.x, m.y, m.z, 0, 0, -1, 0, 0.25f);
    Set(p + 2, M.x, m.y, m.z, 0, 0, -1, 0.25f, 0.25f);
    Set(p + 3, M.x, M.y, m.z, 0, 0, -1, 0.5f, 0.25f);
    Set(p + 4, m.x, M.y, m.z, 0, 0, -1, 0.75f, 0.25f);
    Set(p + 5, cx, cy, M.z, 0, 0, 1, 0, 1);
    Set(p + 6, m.x, m.y, M.z, 0, 0, 1, 0, 0.75f);
    Set(p + 7, M.x, m.y, M.z, 0, 0, 1, 0.25f, 0.75f);
    Set(p + 8, M.x, M.y, M.z, 0, 0, 1, 0.5f, 0.75f);
    Set(p + 9, m.x, M.y, M.z, 0, 0, 1, 0.75f, 0.75f);
    // The four sides run once around the texture in u, bottom at v 0.25, top at 0.75.
    struct Side { float x0, y0, x1, y1, nx, ny, u0, u1; };
    const Side sides[4] = {
        { m.x, m.y, M.x, m.y, 0, -1, 0, 0.25f },
        { M.x, m.y, M.x, M.y, 1, 0, 0.25f, 0.5f },
        { M.x, M.y, m.x, M.y, 0, 1, 0.5f, 0.75f },
        { m.x, M.y, m.x, m.y, -1, 0, 0.75f, 1 },
    };
    for (unsigned s = 0; s < 4; ++s) {
        const Side & d = sides[s];
        // The sides follow the ten cap vertices: side 2 starts at 10 + 8 = 18. Within a side the
        // order is bottom pair, then top pair, which the index loop below relies on.
        BuildVertex * q = p + 10 + 4 * s;
        Set(q + 0, d.x0, d.y0, m.z, d.nx, d.ny, 0, d.u0, 0.25f);
        Set(q + 1, d.x1, d.y1, m.z, d.nx, d.ny, 0, d.u1, 0.25f);
        Set(q + 2, d.x0, d.y0, M.z, d.nx, d.ny, 0, d.u0, 0.75f);
        Set(q + 3, d.x1, d.y1, M.z, d.nx, d.ny, 0, d.u1, 0.75f);
    }
    TArray<uint16_t> ix;
    // The caps are fans round their centres, wound in opposite directions so that each triangle's
    // cross product agrees with its stored normal. The remainder closes the fan: k = 3 joins
    // corner 4 back to corner 1.
    for (unsigned k = 0; k < 4; ++k)
        AddTriangle(&ix, 0, (k + 1) % 4 + 1, k + 1);
    for (unsigned k = 0; k < 4; ++k)
        AddTriangle(&ix, 5, k + 6, (k + 1) % 4 + 6);
    for (unsigned s = 10; s <= 22; s += 4) {
        AddTriangle(&ix, s, s + 1, s + 2);
        AddTriangle(&ix, s + 2, s + 1, s + 3);
    }
    return Create(v, ix);
}

HGrGeoset GrBuildCylinder (float cx, float cy, float r, float z0, float z1, uint32_t rings) {
    ASSERT(rings >= 3);
    if (rings < 3)
        return nullptr;
    const uint32_t n = rings;
    TArray<float> a;
    RingAngles(n, &a);
    // The last ring vertex then lands on the first one's position bit for bit. It still has to be
    // a separate vertex, because u is 1 there and 0 at the start.
    a[n] = 0;      // closes the seam exactly
    // Half the angle the side spans as seen from the cylinder's middle, as a share of pi, so the
    // rims sit at their latitude between the cap centres at v = 0 and 1. Radius 1 and height 2
    // give atan2(1, 1) / pi = 0.25, with rims at v = 0.25 and 0.75.
    const float L = atan2f(fabsf(z1 - z0) / 2, r) / PI;
    const float low = 0.5f - L;
    const float high = 0.5f + L;
    TArray<BuildVertex> v;
    // Top centre at 0, top ring from 1, bottom centre at n + 2, bottom ring from n + 3, then side
    // pairs from 2n + 4. Each ring holds n + 1 vertices, so the total is 4n + 6; the index loops
    // repeat these offsets and must change with them.
    v.SetCount(4 * n + 6);
    BuildVertex * p = v.Ptr();
    Set(p, cx, cy, z1, 0, 0, 1, 0.5f, 1);
    Set(p + n + 2, cx, cy, z0, 0, 0, -1, 0.5f, 0);
    for (uint32_t i = 0; i <= n; ++i) {
        const float c = cosf(a[i]);
        const float s = sinf(a[i]);
        const float x = cx + r * c;
        const float y = cy + r * s;
        const float u = (float)i / (float)n;
        Set(p + 1 + i, x, y, z1, 0, 0, 1, u, high);
        Set(p + n + 3 + i, x, y, z0, 0, 0, -1, u, low);
        Set(p + 2 * n + 4 + 2 * i, x, y, z1, c, s, 0, u, high);
        Set(p + 2 * n + 5 + 2 * i, x, y, z0, c, s, 0, u, low);
    }
    TArray<uint16_t> ix;
    for (uint32_t j = 0; j < n; ++j)
        AddTriangle(&ix, 0, j + 1, j + 2);
    for (uint32_t k = 0; k < n; ++k)
        AddTriangle(&ix, n + 2, n + k + 4, n + k + 3);
    for (uint32_t k = 0; k < n; ++k) {
        // Pair k holds top then bottom, and pair k + 1 follows directly. The extra seam pair lets
        // the last quad use the same formula without wrapping round.
        const uint32_t R = 2 * n + 4 + 2 * k;
        AddTriangle(&ix, R, R + 1, R + 2);
        AddTriangle(&ix, R + 2, R + 1, R + 3);
    }
    return Create(v, ix);
}

HGrModel GrBuildCylinderModel (float cx, float cy, float radius, float z0, float z1, uint32_t rings,
                               HGrMaterial material) {
    return ModelOf(GrBuildCylinder(cx, cy, radius, z0, z1, rings), material);
}

HGrModel GrBuildDiscModel (const MathVec3 & centre, float radius, uint32_t rings, uint32_t layout,
                           HGrMaterial material) {
    ASSERT(rings >= 3);
    ASSERT(material);
    if (rings < 3 || !material)
        return nullptr;
    const bool unit = layout == GR_BUILD_LAYOUT_UNIT;
    const float c = unit ? 0.5f : 0;
    TArray<float> a;
    RingAngles(rings, &a);
    TArray<BuildVertex> v;
    v.SetCount(rings + 1);
    BuildVertex * p = v.Ptr();
    Set(p, centre.x, centre.y, centre.z, 0, 0, -1, c, c);
    for (uint32_t i = 0; i < rings; ++i) {
        const float cs = cosf(a[i]);
        const float sn = sinf(a[i]);
        // The unit layout halves the circle and moves it to the middle of the square. It also
        // turns t over, so +y is at t = 0, as in the unit layout of GrBuildRect.
        const float u = unit ? 0.5f + 0.5f * cs : cs;
        const float t = unit ? 0.5f - 0.5f * sn : sn;
        Set(p + 1 + i, centre.x + radius * cs, centre.y + radius * sn, centre.z, 0, 0, -1, u, t);
    }
    TArray<uint16_t> ix;
    for (uint32_t k = 1; k <= rings; ++k)
        AddTriangle(&ix, 0, k % rings + 1, k);
    return ModelOf(Create(v, ix), material);
}

HGrGeoset GrBuildRect (float x0, float y0, float x1, float y1, float z, uint32_t layout) {
    const bool unit = layout == GR_BUILD_LAYOUT_UNIT;
    TArray<BuildVertex> v;
    v.SetCount(4);
    BuildVertex * p = v.Ptr();
    Set(p + 0, x0, y0, z, 0, 0, -1, unit ? 0.f : -1.f, unit ? 1.f : -1.f);
    Set(p + 1, x0, y1, z, 0, 0, -1, unit ? 0.f : -1.f, unit ? 0.f : 1.f);
    Set(p + 2, x1, y0, z, 0, 0, -1, 1, unit ? 1.f : -1.f);
    Set(p + 3, x1, y1, z, 0, 0, -1, 1, unit ? 0.f : 1.f);
    TArray<uint16_t> ix;
    // Both triangles share the diagonal from vertex 1 to 2 and wind to suit the -z normal,
    // provided x0 is below x1 and y0 below y1.
    AddTriangle(&ix, 0, 1, 2);
    AddTriangle(&ix, 2, 1, 3);
    return Create(v, ix);
}

HGrModel GrBuildRectModel (float x0, float y0, float x1, float y1, float z, uint32_t layout, HGrMaterial material) {
    return ModelOf(GrBuildRect(x0, y0, x1, y1, z, layout), material);
}

EGrFormat GrBuildSolidBlock (uint32_t color, uint32_t block[4]) {
    const uint32_t alpha = color >> 24;
    // The colour bits are ignored here: any word with alpha 0 gives the same block. DXT1 uses its
    // transparent mode when the first end colour is not above the second, which equal colours
    // satisfy.
    if (alpha == 0) {
        // Both end colours 0xFFFF and every index 3: transparent black in DXT1.
        block[0] = 0xFFFFFFFF;
        block[1] = 0xFFFFFFFF;
        return GR_FORMAT_DXT1;
    }
    if (alpha == 255) {
        ImgDxtEncodeSolidColor(block, color & 0xFFFFFF, true);
        return GR_FORMAT_DXT1;
    }
    // A DXT5 block is eight bytes of alpha followed by eight of colour, hence the colour at word
    // 2. In the DXT1 cases words 2 and 3 stay unwritten, so callers must go by the returned
    // format.
    ImgDxtSolidAlphaBlock(block, alpha);
    ImgDxtEncodeSolidColor(block + 2, color & 0xFFFFFF, false);
    return GR_FORMAT_DXT5;
}

HGrTexture GrBuildSolidTexture (uint32_t color) {
    return GrBuildSolidTextureEx(color, 0);
}

HGrTexture GrBuildSolidTextureEx (uint32_t color, uint32_t textureFlags) {
    uint32_t block[4];
    const EGrFormat format = GrBuildSolidBlock(color, block);
    // The levels are 4 x 4, 2 x 2 and 1 x 1, and a compressed level takes at least one whole
    // block, so one block serves all three.
    void * levels[3] = { block, block, block };
    return GrTextureCreate(levels, format, { 4, 4 }, 3, textureFlags);
}

HGrTextureCube GrBuildSolidTextureCube (uint32_t color, uint32_t textureFlags) {
    uint32_t block[4];
    const EGrFormat format = GrBuildSolidBlock(color, block);
    void * levels[3] = { block, block, block };
    // All six faces point to the same list of levels, so the one block also serves the whole cube.
    void ** const faces[6] = { levels, levels, levels, levels, levels, levels };
    return GrTextureCubeCreate(faces, format, { 4, 4 }, 3, textureFlags);
}

HGrMaterial GrBuildSolidMaterial (uint32_t color) {
    return GrBuildSolidMaterialEx(color, 0, 0);
}

HGrMaterial GrBuildSolidMaterialEx (uint32_t color, uint32_t materialFlags, uint32_t textureFlags) {
    HGrTexture texture = GrBuildSolidTextureEx(color, textureFlags);
    const uint32_t op = (color >> 24) == 255 ? 0 : 7;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    // Only the local handle is given up here, after the material has been created with the
    // texture; the other order would hand over a dead handle.
    GrTextureDestroy(texture);
    return material;
}

HGrMaterial GrBuildLitMaterial (HGrTexture texture) {
    // One pass of two stages: the arrays for the pass have one entry and those for the stages two,
    // matching the counts 1 and 2 in the call. Stage 1 has no texture of its own, so its entry is
    // null.
    const uint32_t bufferOp[]   = { 0 };
    const uint32_t stageCount[] = { 2 };
    const uint32_t argMask[]    = { 0x3, 0x10 };
    const HGrTexture textures[] = { texture, nullptr };
    const uint32_t colorOp[]    = { 0, 13 };
    const uint32_t alphaOp[]    = { 0, 16 };
    const int32_t  texArray[]   = { 0, 0 };
    return GrMaterialCreateMultiPass(1, bufferOp, stageCount, 2, argMask, textures, colorOp, alphaOp, nullptr,
        texArray, nullptr, 0, 0);
}
