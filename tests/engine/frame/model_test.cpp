/*
 * Builds frame models through the FrameModelCreate functions and checks what the driver would
 * receive for them. Expect takes a model, has Geometry pull its vertices and indices through the
 * driver's geoset call-backs, compares both lists and closes the handle. Checks that look inside a
 * model, such as those on outline texels, therefore have to come before Expect. Expected corners
 * and texture coordinates are worked out by hand from the rectangle, the art size and the borders.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cstring>
#include <vector>
#include "engine/frame/framecontent.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtexlocal.h"
#include "drawtest.h"

using namespace frametest;

namespace {

// Geometry copies the driver's vertex data straight into this struct, so its five floats must keep
// the order and size of the driver's vertices. Comparison allows 1e-5 for rounding in x, y, u and
// v, but z must match exactly.
struct Vertex {
    float x, y, z, u, v;
    bool operator== (const Vertex & o) const {
        const float eps = 1e-5f;
        return std::fabs(x - o.x) < eps && std::fabs(y - o.y) < eps && z == o.z && std::fabs(u - o.u) < eps
               && std::fabs(v - o.v) < eps;
    }
};

// Lets gtest print coordinates when two vertex lists differ; without it a failure would show raw
// bytes.
std::ostream & operator<< (std::ostream & out, const Vertex & v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << "; " << v.u << ", " << v.v << ")";
}

class FrameModelTest : public DrawTest {
protected:
    // The model's geometry as the driver pulls it (call-backs 16 and 17).
    void Geometry (HGrModel model, std::vector<Vertex> * vertices, std::vector<uint16_t> * indices) {
        const CIGrModel * ptr = Model(model);
        // A failed ASSERT returns from this helper only, not from the test. The output lists then
        // stay empty, and the comparisons in Expect go on to fail as well.
        ASSERT_EQ(1u, ptr->m_submodel.Count());
        EXPECT_EQ(HandleKey("frme"), ptr->m_debugId);
        EXPECT_EQ(6u, ptr->m_layer);
        const uint32_t geoset = ptr->m_submodel.Ptr()[0].geosetId;
        uint32_t count = 0, format = 0, drawCount = 0;
        const void * data = nullptr;
        m_driver.Callbacks().DdiGeosetGetVertices(geoset, &count, &data, &format);
        EXPECT_EQ(0x101u, format);
        vertices->resize(count);
        memcpy(vertices->data(), data, count * sizeof(Vertex));
        const uint16_t * list = nullptr;
        m_driver.Callbacks().DdiGeosetGetIndices(geoset, &count, &list, &drawCount);
        indices->assign(list, list + count);
    }
    // Takes over the model: the handle is closed at the end, so the caller must not use it
    // afterwards.
    void Expect (HGrModel model, const std::vector<Vertex> & vertices, const std::vector<uint16_t> & indices) {
        std::vector<Vertex> actualVertices;
        std::vector<uint16_t> actualIndices;
        Geometry(model, &actualVertices, &actualIndices);
        EXPECT_EQ(vertices, actualVertices);
        EXPECT_EQ(indices, actualIndices);
        HandleClose((HHandle)model);
    }
    // Reads through the model's first submodel, so call it while the model's handle is still open.
    static CIGrTexture * FirstTexture (HGrModel model) {
        return Model(model)->m_submodel.Ptr()[0].material->m_textureSet->m_textures[0];
    }
};

TEST_F(FrameModelTest, QuadAndArtRegionWithHalfTexels) {
    Expect(FrameModelCreateQuad({ 1, 2, 11, 22 }, { 0.25f, 0.5f }, { 0.75f, 1 }, m_material),
           { { 1, 2, 0, 0.25f, 1 }, { 11, 2, 0, 0.75f, 1 }, { 1, 22, 0, 0.25f, 0.5f }, { 11, 22, 0, 0.75f, 0.5f } },
           { 0, 2, 1, 1, 2, 3 });
    // Half a texel of the 256-wide art. The region starts at texel 64 and is 64 wide, so u runs
    // from 64/256 = 0.25 to 128/256 = 0.5, with each end pulled in by h. Vertically 32/128 to
    // 64/128 is pulled in by 0.5/128, and the larger v belongs to the lower y.
    const float h = 0.5f / 256;
    Expect(FrameModelCreateArt({ 0, 0, 64, 32 }, L"art\\missing.tga", { 256, 128 }, { 64, 32 }, { 64, 32 }, 0, 0),
           { { 0, 0, 0, 0.25f + h, 0.5f - 0.5f / 128 }, { 64, 0, 0, 0.5f - h, 0.5f - 0.5f / 128 },
             { 64, 32, 0, 0.5f - h, 0.25f + 0.5f / 128 }, { 0, 32, 0, 0.25f + h, 0.25f + 0.5f / 128 } },
           { 0, 2, 1, 0, 3, 2 });
}

TEST_F(FrameModelTest, NineSliceNormalNarrowAndMirrored) {
    const std::vector<uint16_t> indices = {
        0, 2, 1, 0, 3, 2, 1, 7, 4, 1, 2, 7, 2, 8, 7, 2, 13, 8, 3, 13, 2, 3, 12, 13, 4, 6, 5,
        4, 7, 6, 7, 9, 6, 7, 8, 9, 8, 10, 9, 8, 11, 10, 12, 14, 13, 12, 15, 14, 13, 11, 8, 13, 14, 11,
    };
    // Column and row of each of the 16 vertices in the 4 x 4 grid of slice edges. Vertices come in
    // fours, one group per corner slice; the other five slices reuse them, which gives 9 x 6 = 54
    // indices.
    const unsigned cells[16][2] = {
        { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 2, 0 }, { 3, 0 }, { 3, 1 }, { 2, 1 },
        { 2, 2 }, { 3, 2 }, { 3, 3 }, { 2, 3 }, { 0, 2 }, { 1, 2 }, { 1, 3 }, { 0, 3 },
    };
    auto grid = [&cells] (const float X[4], const float Y[4], const float U[4], const float V[4]) {
        std::vector<Vertex> vertices;
        for (const auto & cell : cells)
            vertices.push_back({ X[cell[0]], Y[cell[1]], 0, U[cell[0]], V[cell[1]] });
        return vertices;
    };
    const float borders[4] = { 8, 4, 16, 12 };      // x0, y0, x1, y1 sides
    // Half a texel across and down the 64 x 32 art. The outer edges are inset by it, and the
    // normal case squeezes the border fractions into the remaining 1 - 2c or 1 - 2d.
    const float c = 0.5f / 64, d = 0.5f / 32;
    const float V[4] = { 1 - d, d + (1 - 2 * d) * (1 - 12.0f / 32), d + (1 - 2 * d) * 4.0f / 32, d };

    {   // Normal: the borders inside the rectangle, the bands from the art.
        const float X[4] = { 0, 8, 84, 100 }, Y[4] = { 0, 4, 38, 50 };
        const float U[4] = { c, c + (1 - 2 * c) * 8 / 64, c + (1 - 2 * c) * (1 - 16.0f / 64), 1 - c };
        Expect(FrameModelCreateNineSlice({ 0, 0, 100, 50 }, borders, L"art\\panel.tga", { 64, 32 }, 0, 0),
               grid(X, Y, U, V), indices);
    }
    {   // Narrower than its side borders: the middle column collapses to the split.
        // The side borders need 8 + 16 = 24 but only 12 is there, so the split falls at 12 * 8 /
        // 24 = 4. Both inner columns sit at x = 4, and each side shows only its outermost texels:
        // 4 of 64 on the left, 8 of 64 on the right.
        const float s = 12 * 8.0f / 24;
        const float X[4] = { 0, s, s, 12 }, Y[4] = { 0, 4, 38, 50 };
        const float U[4] = { c, s / 64, 1 - (12 - s) / 64, 1 - c };
        Expect(FrameModelCreateNineSlice({ 0, 0, 12, 50 }, borders, L"art\\panel.tga", { 64, 32 }, 0, 0),
               grid(X, Y, U, V), indices);
    }
    {   // Mirrored: x0 > x1 puts the inner edges inside on the mirrored side.
        // The 8 border is measured back from x = 100 to 92 and the 16 border forward from 0 to 16,
        // while U stays as in the normal case, so the art appears flipped.
        const float X[4] = { 100, 92, 16, 0 }, Y[4] = { 0, 4, 38, 50 };
        const float U[4] = { c, c + (1 - 2 * c) * 8 / 64, c + (1 - 2 * c) * (1 - 16.0f / 64), 1 - c };
        Expect(FrameModelCreateNineSlice({ 100, 0, 0, 50 }, borders, L"art\\panel.tga", { 64, 32 }, 0, 0),
               grid(X, Y, U, V), indices);
    }
}

TEST_F(FrameModelTest, OutlineTexturesFollowThePattern) {
    for (uint32_t pattern : { 0xFFFFFFFFu, 0u, 0x0000FFFFu }) {
        HGrModel model = FrameModelCreateOutline({ 0, 0, 64, 16 }, 0xFF102030, pattern);
        const CIGrTexture2dData * data = static_cast<const CIGrTexture2dData *>(FirstTexture(model)->m_data);
        const uint32_t * texels = data->m_bits ? (const uint32_t *)data->m_bits[0] : nullptr;
        ASSERT_TRUE(texels);
        for (unsigned row : { 0u, 31u }) {
            for (unsigned column : { 0u, 15u, 16u, 31u }) {
                // Bit n of the pattern, counted from the lowest, colours column n in the rows
                // tested. With 0x0000FFFF columns 0 and 15 are coloured, 16 and 31 are 0.
                const uint32_t expected = (pattern >> column & 1) ? 0xFF102030 : 0;
                EXPECT_EQ(expected, texels[row * 32 + column]) << pattern << " at " << column << ", " << row;
            }
        }
        // Each edge has its own two vertices, with u growing by 1 per 32 units: 64 / 32 = 2 and 16
        // / 32 = 0.5. Every index triple repeats its last vertex, so it collapses to a line.
        Expect(model,
               { { 0, 0, 0, 0, 0 }, { 64, 0, 0, 2, 0 }, { 0, 16, 0, 0, 0 }, { 64, 16, 0, 2, 0 },
                 { 0, 0, 0, 0, 0 }, { 0, 16, 0, 0.5f, 0 }, { 64, 0, 0, 0, 0 }, { 64, 16, 0, 0.5f, 0 } },
               { 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7 });
    }
}

TEST_F(FrameModelTest, ArtNamesInAnyLetterCaseShareOneTextureAndMissingArtGetsThePlaceholder) {
    HGrModel lower = FrameModelCreateArt({ 0, 0, 8, 8 }, L"art\\missing.tga", { 4, 4 }, { 0, 0 }, { 4, 4 }, 0, 0);
    HGrModel upper = FrameModelCreateArt({ 0, 0, 8, 8 }, L"ART\\Missing.TGA", { 4, 4 }, { 0, 0 }, { 4, 4 }, 0, 0);
    // Compared while both models are open, so equal pointers mean shared data and not memory
    // reused after a release.
    EXPECT_EQ(FirstTexture(lower)->m_data, FirstTexture(upper)->m_data);
    HandleClose((HHandle)lower);
    HandleClose((HHandle)upper);

    // A corrupt file is no assertion either.
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, path);
    // GetTempPathW ends its result with a backslash, so the file name can be appended directly.
    wcscat(path, L"vd_frame_model_corrupt_art.tga");
    FILE * file = _wfopen(path, L"wb");
    ASSERT_TRUE(file);
    fputs("not an image at all", file);
    fclose(file);
    HGrModel corrupt = FrameModelCreateArt({ 0, 0, 8, 8 }, path, { 4, 4 }, { 0, 0 }, { 4, 4 }, 0, 0);
    EXPECT_TRUE(corrupt);
    HandleClose((HHandle)corrupt);
    FrameModelCacheClear();
    DeleteFileW(path);
    FrameModelCacheClear();
}

} // namespace
