/*
 * Compares generated boxes, cylinders, discs, rectangles and single-colour textures with tables
 * worked out by hand. The fixture supplies a device and one material; a test builds a shape, one
 * of the Read overloads follows the handle to its geoset and copies the buffers out, and the copy
 * is compared bit for bit. Vertex order, winding and the sign of zero are therefore all part of
 * what is fixed here. Reference counts are checked as well, to show that the builders give up
 * their own references.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/img/imgdxt.h"
#include "support/materialdevice.h"

namespace {

// Must match the memory layout of a GR_BUILD_FVF vertex, because Read casts the vertex buffer to
// it. Eight floats leave no padding for memcmp to trip over.
struct V {
    float x, y, z, nx, ny, nz, u, v;
    // Bitwise, so -0 and 0 differ and expected values must be computed with the same single
    // precision steps as the builder's.
    bool operator== (const V & o) const { return memcmp(this, &o, sizeof(V)) == 0; }
};

// googletest finds this overload by its argument type and uses it to print failed comparisons in
// place of raw bytes.
void PrintTo (const V & v, std::ostream * os) {
    *os << "(" << v.x << "," << v.y << "," << v.z << " n " << v.nx << "," << v.ny << "," << v.nz << " uv " << v.u
        << "," << v.v << ")";
}

// Holds copies, so it stays valid after the geoset's handle is closed.
struct Geometry {
    std::vector<V>        vertices;
    std::vector<uint16_t> indices;
};

Geometry Read (const CIGrGeoset * geoset) {
    const GrGeosetData & d = geoset->Data();
    // The casts below only make sense for this vertex format.
    EXPECT_EQ(GR_BUILD_FVF, d.m_fvf);
    Geometry g;
    g.vertices.assign((const V *)d.m_vertex, (const V *)d.m_vertex + d.m_vertexCount);
    g.indices.assign(d.m_index, d.m_index + d.m_indexCount);
    return g;
}

Geometry Read (HGrGeoset geoset) {
    return Read(IGrGeosetFromHandle(geoset));
}

// The model builders make a single submodel, and its drawn geoset is the one read.
Geometry Read (HGrModel model) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    EXPECT_EQ(1u, ptr->m_submodel.Count());
    return Read(ptr->m_submodel.Ptr()[0].drawGeoset);
}

class GrBuildTest : public CMaterialDeviceTest {
protected:
    void SetUp () override {
        // The base comes first because the material is created on its device from m_tex; TearDown
        // goes in the reverse order.
        CMaterialDeviceTest::SetUp();
        const uint32_t op = 0;
        m_material = GrMaterialCreate(1, m_tex, &op, nullptr, nullptr, nullptr, 0, 12);
    }
    void TearDown () override {
        GrMaterialDestroy(m_material);
        CMaterialDeviceTest::TearDown();
    }
    HGrMaterial m_material = nullptr;
};

// The two caps have a centre and four corners each, the four sides four vertices each: 2 * 5 + 4 *
// 4 = 26. Corners are repeated because each face needs its own normal. Around the sides u grows by
// a quarter per edge, and the corner (1, 2) appears with u = 0 on the first side and u = 1 on the
// last, so the texture closes without running backwards.
TEST_F(GrBuildTest, BoxVerticesAndIndices) {
    HGrGeoset box = GrBuildBox({ 1, 2, 3 }, { 5, 8, 13 });
    ASSERT_TRUE(box);
    const Geometry g = Read(box);
    // m = (1, 2, 3), M = (5, 8, 13), centre (3, 5).
    const std::vector<V> expected = {
        { 3, 5, 3, 0, 0, -1, 0, 0 }, { 1, 2, 3, 0, 0, -1, 0, .25f }, { 5, 2, 3, 0, 0, -1, .25f, .25f },
        { 5, 8, 3, 0, 0, -1, .5f, .25f }, { 1, 8, 3, 0, 0, -1, .75f, .25f },
        { 3, 5, 13, 0, 0, 1, 0, 1 }, { 1, 2, 13, 0, 0, 1, 0, .75f }, { 5, 2, 13, 0, 0, 1, .25f, .75f },
        { 5, 8, 13, 0, 0, 1, .5f, .75f }, { 1, 8, 13, 0, 0, 1, .75f, .75f },
        { 1, 2, 3, 0, -1, 0, 0, .25f }, { 5, 2, 3, 0, -1, 0, .25f, .25f },
        { 1, 2, 13, 0, -1, 0, 0, .75f }, { 5, 2, 13, 0, -1, 0, .25f, .75f },
        { 5, 2, 3, 1, 0, 0, .25f, .25f }, { 5, 8, 3, 1, 0, 0, .5f, .25f },
        { 5, 2, 13, 1, 0, 0, .25f, .75f }, { 5, 8, 13, 1, 0, 0, .5f, .75f },
        { 5, 8, 3, 0, 1, 0, .5f, .25f }, { 1, 8, 3, 0, 1, 0, .75f, .25f },
        { 5, 8, 13, 0, 1, 0, .5f, .75f }, { 1, 8, 13, 0, 1, 0, .75f, .75f },
        { 1, 8, 3, -1, 0, 0, .75f, .25f }, { 1, 2, 3, -1, 0, 0, 1, .25f },
        { 1, 8, 13, -1, 0, 0, .75f, .75f }, { 1, 2, 13, -1, 0, 0, 1, .75f },
    };
    EXPECT_EQ(expected, g.vertices);
    // The two caps wind in opposite directions, (0, 2, 1) against (5, 6, 7), since they face
    // opposite ways. The 16 triangles give 48 indices.
    const std::vector<uint16_t> indices = {
        0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4,  5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6,
        10, 11, 12, 12, 11, 13,  14, 15, 16, 16, 15, 17,  18, 19, 20, 20, 19, 21,  22, 23, 24, 24, 23, 25,
    };
    EXPECT_EQ(indices, g.indices);
    HandleClose((HHandle)box);

    // A point box still has every vertex and triangle.
    box = GrBuildBox({ 1, 1, 1 }, { 1, 1, 1 });
    ASSERT_TRUE(box);
    const Geometry point = Read(box);
    // Triangles without area are kept, so the counts never depend on the size of the box.
    EXPECT_EQ(26u, point.vertices.size());
    EXPECT_EQ(48u, point.indices.size());
    HandleClose((HHandle)box);
}

// Centre (1, 2), radius 2, z from -1 to 1. Three segments need four ring vertices, the last
// repeating the first with u = 1. Each cap then has 5 vertices and the side 2 * 4, making 18, and
// the indices are 9 + 9 + 18 = 36.
TEST_F(GrBuildTest, CylinderOfThreeRingsClosesItsSeam) {
    HGrGeoset cylinder = GrBuildCylinder(1, 2, 2, -1, 1, 3);
    ASSERT_TRUE(cylinder);
    const Geometry g = Read(cylinder);
    ASSERT_EQ(18u, g.vertices.size());
    ASSERT_EQ(36u, g.indices.size());
    // Ring angles accumulate in single precision; the last one is exactly 0.
    const float step = 6.2831855f / 3;
    const float a[4] = { 0, step, step + step, 0 };
    // Half the height against the radius, as a fraction of pi: atan2(1, 2) / pi = 0.148. The rims
    // thus lie at v = 0.648 and 0.352, between the cap centres at 1 and 0.
    const float L = atan2f(1, 2) / 3.14159265f;
    const float high = 0.5f + L;
    const float low = 0.5f - L;
    // The top cap comes first here, unlike the box, which starts with its low z face.
    std::vector<V> expected = { { 1, 2, 1, 0, 0, 1, 0.5f, 1 } };
    for (unsigned i = 0; i <= 3; ++i)
        expected.push_back({ 1 + 2 * cosf(a[i]), 2 + 2 * sinf(a[i]), 1, 0, 0, 1, (float)i / 3.f, high });
    expected.push_back({ 1, 2, -1, 0, 0, -1, 0.5f, 0 });
    for (unsigned i = 0; i <= 3; ++i)
        expected.push_back({ 1 + 2 * cosf(a[i]), 2 + 2 * sinf(a[i]), -1, 0, 0, -1, (float)i / 3.f, low });
    // The side repeats the rim positions with radial normals, top and bottom alternating, so each
    // pair of columns makes two triangles.
    for (unsigned i = 0; i <= 3; ++i) {
        expected.push_back({ 1 + 2 * cosf(a[i]), 2 + 2 * sinf(a[i]), 1, cosf(a[i]), sinf(a[i]), 0, (float)i / 3.f, high });
        expected.push_back({ 1 + 2 * cosf(a[i]), 2 + 2 * sinf(a[i]), -1, cosf(a[i]), sinf(a[i]), 0, (float)i / 3.f, low });
    }
    EXPECT_EQ(expected, g.vertices);
    // First and last vertex of the top ring. Their positions must have equal bits, or a crack
    // could show where the ring closes.
    EXPECT_EQ(0, memcmp(&g.vertices[1].x, &g.vertices[4].x, 3 * sizeof(float))) << "seam";
    const std::vector<uint16_t> indices = {
        0, 1, 2, 0, 2, 3, 0, 3, 4,
        5, 7, 6, 5, 8, 7, 5, 9, 8,
        10, 11, 12, 12, 11, 13, 12, 13, 14, 14, 13, 15, 14, 15, 16, 16, 15, 17,
    };
    EXPECT_EQ(indices, g.indices);
    HandleClose((HHandle)cylinder);

    // Height 0: the side is one v line at 0.5.
    cylinder = GrBuildCylinder(0, 0, 1, 2, 2, 5);
    ASSERT_TRUE(cylinder);
    const Geometry flat = Read(cylinder);
    // Vertex 0 is the top centre, whose v stays 1, so the loop starts after it.
    for (unsigned i = 1; i < flat.vertices.size(); ++i) {
        // Five segments give a top cap of 1 + 6 vertices, which puts the bottom centre at index 7.
        const bool bottomCentre = i == 5 + 2;
        EXPECT_EQ(bottomCentre ? 0.f : 0.5f, flat.vertices[i].v) << i;
    }
    HandleClose((HHandle)cylinder);
}

TEST_F(GrBuildTest, ModelsHoldTheLastGeosetReference) {
    HGrModel model = GrBuildCylinderModel(0, 0, 1, 0, 1, 4, m_material);
    ASSERT_TRUE(model);
    CIGrGeoset * geoset = IGrModelFromHandle(model)->m_submodel.Ptr()[0].drawGeoset;
    // A third reference would be the builder's own, and it would keep the geoset alive after the
    // model is closed.
    EXPECT_EQ(2, geoset->RefCount()) << "draw and hit references only";
    HandleClose((HHandle)model);
}

TEST_F(GrBuildTest, DiscAndRectangleLayouts) {
    // Discs: layout 1 in the unit square around (0.5, 0.5), others from -1 to 1.
    for (uint32_t layout : { 1u, 0u, 2u }) {
        HGrModel disc = GrBuildDiscModel({ 1, 2, 3 }, 2, 4, layout, m_material);
        ASSERT_TRUE(disc);
        const Geometry g = Read(disc);
        const float step = 6.2831855f / 4;
        float a = 0;
        const float c = layout == 1 ? 0.5f : 0;
        std::vector<V> expected = { { 1, 2, 3, 0, 0, -1, c, c } };
        // The angle is summed rather than multiplied out, since i * step may round differently and
        // the comparison is by bits. Unlike the cylinder's ring there is no repeated last vertex;
        // the final triangle (0, 1, 4) goes back to vertex 1.
        for (unsigned i = 0; i < 4; ++i, a += step) {
            const float u = layout == 1 ? 0.5f + 0.5f * cosf(a) : cosf(a);
            // Layout 1 turns v over: a point at the largest y gets v = 0, where the other layouts
            // give it 1.
            const float v = layout == 1 ? 0.5f - 0.5f * sinf(a) : sinf(a);
            expected.push_back({ 1 + 2 * cosf(a), 2 + 2 * sinf(a), 3, 0, 0, -1, u, v });
        }
        EXPECT_EQ(expected, g.vertices) << layout;
        const std::vector<uint16_t> indices = { 0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4 };
        EXPECT_EQ(indices, g.indices);
        HandleClose((HHandle)disc);
    }

    // Four u, v pairs in vertex order.
    struct Case { uint32_t layout; float uv[8]; };
    const Case cases[] = {
        { 1, { 0, 1, 0, 0, 1, 1, 1, 0 } },
        { 0, { -1, -1, -1, 1, 1, -1, 1, 1 } },
    };
    for (const Case & c : cases) {
        // The arguments are x and y of one corner, x and y of the opposite one, then z.
        HGrModel rect = GrBuildRectModel(1, 2, 3, 4, 5, c.layout, m_material);
        ASSERT_TRUE(rect);
        const Geometry g = Read(rect);
        const std::vector<V> expected = {
            { 1, 2, 5, 0, 0, -1, c.uv[0], c.uv[1] }, { 1, 4, 5, 0, 0, -1, c.uv[2], c.uv[3] },
            { 3, 2, 5, 0, 0, -1, c.uv[4], c.uv[5] }, { 3, 4, 5, 0, 0, -1, c.uv[6], c.uv[7] },
        };
        EXPECT_EQ(expected, g.vertices) << c.layout;
        EXPECT_EQ((std::vector<uint16_t>{ 0, 1, 2, 2, 1, 3 }), g.indices);
        HandleClose((HHandle)rect);
    }
}

TEST_F(GrBuildTest, SolidTexturesAndMaterials) {
    // Colours carry alpha in the top byte. The expected op is 7 for an alpha below 0xFF and 0 for
    // opaque colours; decoded is what each of the 16 texels must give back.
    struct Case { uint32_t color; EGrFormat format; uint32_t op; uint32_t decoded; };
    const Case cases[] = {
        { 0x00FF0000, GR_FORMAT_DXT1, 7, 0x00000000 },     // transparent (alpha compared only)
        { 0x80FF0000, GR_FORMAT_DXT5, 7, 0x80FF0000 },
        { 0xFF00FF00, GR_FORMAT_DXT1, 0, 0xFF00FF00 },
        { 0xFF0000FF, GR_FORMAT_DXT1, 0, 0xFF0000FF },
    };
    for (const Case & c : cases) {
        // Room for a 16-byte DXT5 block; DXT1 fills only the first two words.
        uint32_t block[4];
        ASSERT_EQ(c.format, GrBuildSolidBlock(c.color, block));
        unsigned alphaEnc, colorEnc;
        ImgDxtGetCoding(c.format, &alphaEnc, &colorEnc);
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, block, alphaEnc, colorEnc);
        // The colour of a fully transparent texel is not visible, so for that row only alpha
        // counts.
        const uint32_t mask = c.decoded ? 0xFFFFFFFF : 0xFF000000;
        for (uint32_t p : pixels)
            EXPECT_EQ(c.decoded, p & mask) << std::hex << c.color;
        // In DXT1, two equal end colours select the mode where index 3 is transparent, so a block
        // of all ones is transparent throughout.
        if (!(c.color >> 24)) {
            EXPECT_EQ(0xFFFFFFFFu, block[0]);
            EXPECT_EQ(0xFFFFFFFFu, block[1]);
        }

        HGrMaterial material = GrBuildSolidMaterial(c.color);
        ASSERT_TRUE(material);
        CIGrTextureSet * set = Mat(material)->m_textureSet;
        ASSERT_EQ(1u, set->m_textures.Count());
        CIGrTexture * texture = set->m_textures[0];
        EXPECT_EQ(1, texture->RefCount()) << "the material holds the last reference";
        auto * data = static_cast<CIGrTexture2dData *>(texture->m_data);
        EXPECT_EQ(c.format, data->m_format);
        EXPECT_EQ(3u, data->m_levels);
        EXPECT_EQ(0, memcmp(data->m_bits[0], block, c.format == GR_FORMAT_DXT1 ? 8 : 16));

        // The layer operation, by the shader a plain layer of that op shares.
        HGrTexture same = GrBuildSolidTexture(c.color);
        // A plain material with the expected op serves as the reference: if both get the same
        // shader, the solid material chose that operation.
        HGrMaterial reference = GrMaterialCreate(1, &same, &c.op, nullptr, nullptr, nullptr, 0, 0);
        EXPECT_EQ(ShaderId(reference), ShaderId(material)) << std::hex << c.color;
        GrMaterialDestroy(reference);
        GrTextureDestroy(same);
        GrMaterialDestroy(material);
    }
    HGrTextureCube cube = GrBuildSolidTextureCube(0xFF102030, 0);
    EXPECT_TRUE(cube);
    GrTextureCubeDestroy(cube);
}

} // namespace
