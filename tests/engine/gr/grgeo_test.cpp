#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/gr/grcombiner.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "support/combinergeometry.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"
#include "grtest.h"

using ddirec::CRecorder;
using ddirec::Words;

namespace {

typedef std::vector<std::wstring> Lines;

// Vertices of position and group word (format 0x3), or position only.
struct GeosetVertices {
    std::vector<float> floats;                  // 4 per grouped vertex, 3 otherwise
    uint32_t           fvf;

    explicit GeosetVertices (bool grouped) : fvf(grouped ? 0x3u : 0x1u) {}
    void Add (float x, float y, float z, uint32_t group = 0) {
        floats.insert(floats.end(), { x, y, z });
        if (fvf & GR_FVF_GROUP) {
            float word;
            memcpy(&word, &group, 4);
            floats.push_back(word);
        }
    }
    uint32_t Count () const { return (uint32_t)(floats.size() / ((fvf & GR_FVF_GROUP) ? 4 : 3)); }
};

// Groups of 10, 10 and 10 vertices.
GeosetVertices ThreeGroups () {
    GeosetVertices mesh(true);
    for (uint32_t i = 0; i < 30; ++i)
        mesh.Add((float)i, 0, 0, i / 10);
    return mesh;
}

CIGrGeoset * Object (HGrGeoset geoset) {
    return IGrGeosetFromHandle(geoset);
}

// The device holds a copy of the geoset, as the driver reports after building one.
class GeosetTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
    }
    void TearDown () override { GrDeviceDestroy(m_device); }

    // The records of the next flush, without the flush's own.
    std::vector<ddirec::Record> Flush () {
        m_driver.Clear();
        GrDeviceDisableCaps(m_device, 0);
        std::vector<ddirec::Record> records = m_driver.Records();
        records.pop_back();
        return records;
    }

    CRecorder m_driver;
    HGrDevice m_device = nullptr;
    uint32_t  m_deviceId = 0;
};

//===========================================================================
// Creation
//===========================================================================
TEST_F(GeosetTest, CreationAndTheDriversCallbacks) {
    GeosetVertices mesh(false);
    for (int i = 0; i < 4; ++i)
        mesh.Add((float)i, 1, 2);
    const uint16_t indices[5] = { 0, 1, 2, 3, 2 };
    HGrGeoset geoset = GrGeosetCreate(4, 0x0001, mesh.floats.data(), 5, indices, 0);
    ASSERT_TRUE(geoset);
    const CIGrGeoset * object = Object(geoset);
    const uint32_t id = object->GetId();
    EXPECT_EQ((uint32_t)DDI_TYPE_GEOSET, object->GetType());

    // One group of every vertex, one transform slot.
    EXPECT_EQ(1u, IGrGeosetGetGroupCount(object));
    EXPECT_EQ(1u, IGrGeosetGetTransformSlotCount(object));
    EXPECT_EQ(4u, IGrGeosetGetDrawVertexCount(object));
    EXPECT_EQ(5u, IGrGeosetGetIndexCount(object));
    EXPECT_EQ(4u, object->Data().m_groupVertexCount[0]);

    const DdiCallbacks & callbacks = m_driver.Callbacks();
    uint32_t indexCount, drawCount, vertexCount, format;
    const uint16_t * outIndices;
    const void * outVertices;
    callbacks.DdiGeosetGetIndices(id, &indexCount, &outIndices, &drawCount);
    callbacks.DdiGeosetGetVertices(id, &vertexCount, &outVertices, &format);
    EXPECT_EQ(5u, indexCount);
    EXPECT_EQ(4u, drawCount);
    EXPECT_EQ(0, memcmp(indices, outIndices, sizeof(indices)));
    EXPECT_NE(indices, outIndices);            // copied
    EXPECT_EQ(4u, vertexCount);
    EXPECT_EQ(0x0001u, format);
    EXPECT_EQ(0, memcmp(mesh.floats.data(), outVertices, 48));
    HandleClose((HHandle)geoset);
    EXPECT_DEATH(callbacks.DdiGeosetGetIndices(id, &indexCount, &outIndices, &drawCount),
        "failed: ptr");

    // Handed-over blocks become the geoset's arrays.
    void * vertexBlock = MEMALLOC(48, 0);
    uint16_t * indexBlock = (uint16_t *)MEMALLOC(6, 0);
    memcpy(vertexBlock, mesh.floats.data(), 48);
    memcpy(indexBlock, indices, 6);
    geoset = GrGeosetCreate(4, 0x0001, vertexBlock, 3, indexBlock,
        GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(vertexBlock, Object(geoset)->Data().m_vertex);
    EXPECT_EQ(indexBlock, Object(geoset)->Data().m_index);
    HandleClose((HHandle)geoset);
}

TEST_F(GeosetTest, GroupsAndTransformTables) {
    const GeosetVertices mesh = ThreeGroups();
    // A count below the group count still reads one entry per group.
    const uint32_t one[3] = { 5, 0, 0 };
    HGrGeoset geoset = GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 0, nullptr, 3, nullptr, 1, one, 0);
    ASSERT_TRUE(geoset);
    const GrGeosetData & data = Object(geoset)->Data();
    EXPECT_EQ(3u, data.m_transformIndex.Count());
    EXPECT_EQ(5u, data.m_transformIndex[0]);
    EXPECT_EQ(0u, data.m_transformIndex[2]);
    EXPECT_EQ(6u, data.m_slotCount);
    EXPECT_EQ(10u, data.m_groupVertexCount[2]);
    HandleClose((HHandle)geoset);

    // Blends: the second group reads two transforms, so the table holds four.
    const uint32_t counts[3] = { 1, 2, 1 };
    const uint32_t indexes[4] = { 0, 1, 2, 3 };
    geoset = GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 0, nullptr, 3, counts, 4, indexes, 0);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(4u, IGrGeosetGetTransformSlotCount(Object(geoset)));

    // Group bounds, one per group in order.
    GrBound bounds[3];
    Object(geoset)->CalcGroupBounds(bounds);
    EXPECT_FLOAT_EQ(4.5f, bounds[0].m_center.x);
    EXPECT_FLOAT_EQ(24.5f, bounds[2].m_center.x);
    EXPECT_FLOAT_EQ(4.5f, bounds[2].m_boxExtent.x);
    HandleClose((HHandle)geoset);
}

// Model-file geometry that does not fit is refused with a log line: no geoset, or no
// change, and never an assertion.
TEST_F(GeosetTest, BadGeometryIsRefused) {
    CLogLines log;
    GeosetVertices mesh = ThreeGroups();
    const uint16_t good[3] = { 0, 1, 29 };
    const uint16_t past[3] = { 0, 30, 1 };
    const uint32_t zeroCount[3] = { 1, 0, 1 };
    const uint32_t fiveCount[3] = { 1, 5, 1 };
    const uint32_t twoEach[3] = { 2, 2, 2 };
    const uint32_t hugeIndex[3] = { 0, 0x10000, 0 };
    static const struct Case {
        const char * line;
    } s_lines[] = {
        { "2:Geoset refused: index 30 at 1 is not below the vertex count 30" },
        { "2:Geoset refused: vertex 20 names group 2 of 2" },
        { "2:Geoset refused: format 0x2 has no position" },
        { "2:Geoset refused: 3 groups and no group words (format 0x1, 4 vertices)" },
        { "2:Geoset refused: 2 groups and no group words (format 0x3, 0 vertices)" },
        { "2:Geoset refused: group 1 blends 0 transforms" },
        { "2:Geoset refused: group 1 blends 5 transforms" },
        { "2:Geoset refused: the groups name 6 transforms, the table holds 4" },
        { "2:Geoset refused: transform index 65536 at 1" },
        { "2:Geoset refused: 131072 groups, 0 transform indexes" },
    };
    std::vector<HGrGeoset> results = {
        GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 3, past, 3, nullptr, 0, nullptr, 0),
        GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 3, good, 2, nullptr, 0, nullptr, 0),
        GrGeosetCreate(0, 0x0002, nullptr, 0, nullptr, 0),
        GrGeosetCreateGrouped(4, 0x0001, mesh.floats.data(), 0, nullptr, 3, nullptr, 0, nullptr, 0),
        GrGeosetCreateGrouped(0, 0x0003, nullptr, 0, nullptr, 2, nullptr, 0, nullptr, 0),
        GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 3, good, 3, zeroCount, 3, nullptr, 0),
        GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 3, good, 3, fiveCount, 8, nullptr, 0),
        GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 3, good, 3, twoEach, 4, nullptr, 0),
        GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 3, good, 3, nullptr, 3, hugeIndex, 0),
        GrGeosetCreateGrouped(0, 0x0003, nullptr, 0, nullptr, 0x20000, nullptr, 0, nullptr, 0),
    };
    const Lines lines = log.Take();
    ASSERT_EQ(ARRSIZE(s_lines), lines.size());
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(nullptr, results[i]) << i;
        EXPECT_EQ(std::wstring(s_lines[i].line, s_lines[i].line + strlen(s_lines[i].line)), lines[i]);
    }

    // Handed-over blocks of a refused geoset are the module's to free.
    uint16_t * block = (uint16_t *)MEMALLOC(6, 0);
    memcpy(block, past, 6);
    EXPECT_EQ(nullptr, GrGeosetCreate(30, 0x1, mesh.floats.data(), 3, block, GR_GEOSET_TRANSFER_INDICES));
    log.Take();

    // New indices and draw counts: refused ones change nothing.
    HGrGeoset geoset = GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 3, good, 3, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(geoset);
    const GrGeosetData * before = &Object(geoset)->Data();
    EXPECT_FALSE(GrGeosetSetIndices(geoset, 3, past, 30, 0));
    EXPECT_FALSE(GrGeosetSetIndices(geoset, 3, good, 31, 0));
    EXPECT_EQ(nullptr, GrGeosetCreateWithIndices(geoset, 3, past, 0));
    EXPECT_EQ((Lines{
        L"2:Geoset indices refused: index 30 at 1 is not below the vertex count 30",
        L"2:Geoset indices refused: draw count 31 above the vertex count 30",
        L"2:Geoset refused: index 30 at 1 is not below the vertex count 30",
    }), log.Take());
    EXPECT_EQ(before, &Object(geoset)->Data());
    EXPECT_EQ(29, before->m_index[2]);
    EXPECT_EQ(30u, before->m_drawVertexCount);
    HandleClose((HHandle)geoset);
}

//===========================================================================
// Index changes
//===========================================================================
TEST_F(GeosetTest, NewIndicesAreCopyOnWriteAndTellTheDevicesHoldingACopy) {
    const GeosetVertices mesh = ThreeGroups();
    const uint16_t first[3] = { 0, 1, 2 };
    HGrGeoset geoset = GrGeosetCreateGrouped(30, mesh.fvf, mesh.floats.data(), 3, first, 3, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(geoset);
    CIGrGeoset * object = Object(geoset);
    const uint32_t id = object->GetId();
    m_driver.SetHeld(m_deviceId, DDI_TYPE_GEOSET, id);

    // Someone else still holds the old record: it stays as it was.
    GrGeosetData * old = const_cast<GrGeosetData *>(&object->Data());
    old->m_refCount.fetch_add(1);
    const uint16_t second[6] = { 29, 28, 27, 3, 4, 5 };
    EXPECT_TRUE(GrGeosetSetIndices(geoset, 6, second, 15, 0));
    EXPECT_NE(old, &object->Data());
    EXPECT_EQ(3u, old->m_indexCount);
    EXPECT_EQ(2, old->m_index[2]);
    EXPECT_EQ(3u, old->m_activeGroupCount);
    EXPECT_EQ(6u, object->Data().m_indexCount);
    EXPECT_EQ(15u, object->Data().m_drawVertexCount);
    EXPECT_EQ(2u, object->Data().m_activeGroupCount);      // groups start at 0 and 10
    old->m_refCount.fetch_sub(1);
    delete old;

    // The device that held a copy is told to drop it, once, in queue 0.
    const std::vector<ddirec::Record> records = Flush();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(Words({ 16, DDI_CMD_DESTROY, DDI_TYPE_GEOSET, id }), records[0].bytes);
    EXPECT_TRUE(Flush().empty());

    // A group that starts exactly at the draw count stays active.
    EXPECT_TRUE(GrGeosetSetIndices(geoset, 3, first, 20, 0));
    EXPECT_EQ(3u, object->Data().m_activeGroupCount);
    EXPECT_TRUE(GrGeosetSetIndices(geoset, 3, first, 9, 0));
    EXPECT_EQ(1u, object->Data().m_activeGroupCount);

    // A new geoset over the same data keeps the draw count and the active groups.
    HGrGeoset copy = GrGeosetCreateWithIndices(geoset, 6, second, 0);
    ASSERT_TRUE(copy);
    EXPECT_NE(id, Object(copy)->GetId());
    EXPECT_EQ(9u, Object(copy)->Data().m_drawVertexCount);
    EXPECT_EQ(1u, Object(copy)->Data().m_activeGroupCount);
    EXPECT_EQ(6u, Object(copy)->Data().m_indexCount);
    EXPECT_EQ(3u, object->Data().m_indexCount);

    // Destroying a held geoset tells the device too.
    m_driver.SetHeld(m_deviceId, DDI_TYPE_GEOSET, id);
    HandleClose((HHandle)geoset);
    const std::vector<ddirec::Record> destroyed = Flush();
    ASSERT_EQ(1u, destroyed.size());
    EXPECT_EQ(Words({ 16, DDI_CMD_DESTROY, DDI_TYPE_GEOSET, id }), destroyed[0].bytes);
    HandleClose((HHandle)copy);
}

//===========================================================================
// Appending into a combined geoset
//===========================================================================
TEST_F(GeosetTest, AppendConvertsMovesAndOffsets) {
    // Two triangles of position, normal and one set.
    const float a[3][8] = { { 0, 0, 0, 0, 0, 1, 0, 0 }, { 1, 0, 0, 0, 0, 1, 1, 0 }, { 0, 1, 0, 0, 0, 1, 0, 1 } };
    const uint16_t triangle[3] = { 0, 1, 2 };
    CIGrGeoset * first = IGrGeosetCreate(3, 0x0105, a, 3, triangle, 0, nullptr, 0, nullptr, 0);
    CIGrGeoset * second = IGrGeosetCreate(3, 0x0105, a, 3, triangle, 0, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(1, first->RefCount());

    GrMatrix world, texture;
    GrMatrixIdentity(&world);
    world.m[0][3] = 10;
    GrMatrixIdentity(&texture);
    texture.m[1][3] = 0.5f;
    // Destination: position, normal and two sets.
    float vertices[6][10];
    memset(vertices, 0xFF, sizeof(vertices));
    uint16_t indices[6];
    uint32_t vertexOffset = 0, indexOffset = 0;
    IGrGeosetAppend(first, vertices, 0x0305, indices, &vertexOffset, &indexOffset, nullptr, texture);
    IGrGeosetAppend(second, vertices, 0x0305, indices, &vertexOffset, &indexOffset, &world, texture);
    EXPECT_EQ(6u, vertexOffset);
    EXPECT_EQ(6u, indexOffset);
    const uint16_t expected[6] = { 0, 1, 2, 3, 4, 5 };
    EXPECT_EQ(0, memcmp(expected, indices, sizeof(indices)));
    EXPECT_EQ(1, vertices[1][0]);
    EXPECT_EQ(11, vertices[4][0]);
    EXPECT_EQ(1, vertices[4][5]);               // the normal is not moved
    EXPECT_EQ(1.5f, vertices[5][7]);            // set 0 through the texture transform
    EXPECT_EQ(0, vertices[5][9]);               // set 1 was not in the source

    // Set 1 filled from the geoset's own format: only where it lacked the set.
    IGrGeosetFillTexCoords(second, vertices[3], 0x0305, 40, 7, 8, 1);
    EXPECT_EQ(7, vertices[5][8]);
    EXPECT_EQ(8, vertices[3][9]);
    IGrGeosetClearTexCoords(second, vertices[3], 0x0305, 40, 1);
    EXPECT_EQ(0, vertices[4][8]);
    IGrGeosetFillTexCoords(second, vertices[3], 0x0305, 40, 7, 8, 0);
    EXPECT_EQ(1.5f, vertices[5][7]);            // the geoset carried set 0
    first->Release();
    second->Release();
}

//===========================================================================
// The combiner over geosets and dynasets
//===========================================================================
using grtest::Array;

TEST_F(GeosetTest, TheCombinerReadsGeosetsAndDynasetsAsItsOwnDescriptions) {
    // A geoset of four groups blending {0, 1, 2, 3}, {1, 2}, {2} and {3, 0, 1}, and a
    // dynaset following transform 2.
    GeosetVertices mesh(true);
    std::mt19937 rng(142);
    for (uint32_t i = 0; i < 40; ++i)
        mesh.Add((float)(rng() % 100), (float)(rng() % 50), (float)i, i / 10);
    const uint32_t counts[4] = { 4, 2, 1, 3 };
    const uint32_t indexes[10] = { 0, 1, 2, 3, 1, 2, 2, 3, 0, 1 };
    CIGrGeoset * geoset = IGrGeosetCreate(40, mesh.fvf, mesh.floats.data(), 0, nullptr, 4, counts, 10, indexes, 0);
    ASSERT_TRUE(geoset);
    HGrDynaset dynaset = GrDynasetCreate(0x0001, 2);
    GrDynasetLockVertices(dynaset, 0);
    GrDynasetUnlockVertices(dynaset, { -1, -2, -3 }, { 1, 2, 3 });
    const CGrCombinerGeometry * real[2] = {
        geoset,
        static_cast<CIGrDynamicGeometry *>(GrIdFromHandle((HHandle)dynaset, HANDLE_KEY_GR_GEOM, DDI_TYPE_DYNASET)),
    };

    std::vector<GrBound> groupBounds(4);
    geoset->CalcGroupBounds(groupBounds.data());
    GrBound dynamicBound;
    real[1]->GetCurrentBound(&dynamicBound);
    // The same groups as the combiner's own tests describe them.
    const CTestGeometry described[2] = {
        CTestGeometry({ { 0, 1, 2, 3 }, { 1, 2 }, { 2 }, { 3, 0, 1 } }, false, groupBounds),
        CTestGeometry({ { 2 } }, true, { dynamicBound }),
    };
    const CGrCombinerGeometry * descriptions[2] = { &described[0], &described[1] };

    GrCombiner fromReal, fromDescribed;
    IGrCombinerBuild(&fromReal, 2, real);
    IGrCombinerBuild(&fromDescribed, 2, descriptions);
    EXPECT_EQ(Array(fromDescribed.m_worldToCombined), Array(fromReal.m_worldToCombined));
    EXPECT_EQ(Array(fromDescribed.m_instructions), Array(fromReal.m_instructions));
    EXPECT_EQ(Array(fromDescribed.m_groupRange), Array(fromReal.m_groupRange));

    for (unsigned round = 0; round < 3; ++round) {
        for (uint32_t k = 0; k < 4; ++k) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, { (float)(rng() % 20), (float)k, (float)round });
            GrTransformRotate(GR_TRANSFORM_WORLD, 0.1f * (float)(rng() % 30), { 0, 0, 1 });
            IGrCombinerSetTransform(&fromReal, k, 1);
            IGrCombinerSetTransform(&fromDescribed, k, 1);
        }
        GrBound worldReal[2], worldDescribed[2];
        IGrCombinerUpdate(&fromReal, 2, real, worldReal, 1);
        IGrCombinerUpdate(&fromDescribed, 2, descriptions, worldDescribed, 1);
        const std::vector<GrMatrix> a = Array(fromReal.m_combinedTransform);
        const std::vector<GrMatrix> b = Array(fromDescribed.m_combinedTransform);
        ASSERT_EQ(b.size(), a.size());
        EXPECT_EQ(0, memcmp(b.data(), a.data(), a.size() * sizeof(GrMatrix))) << round;
        EXPECT_EQ(0, memcmp(worldDescribed, worldReal, sizeof(worldReal))) << round;
    }
    // A later box moves the dynaset's bound at the next update.
    GrDynasetLockVertices(dynaset, 0);
    GrDynasetUnlockVertices(dynaset, { 5, 5, 5 }, { 7, 7, 7 });
    GrBound world[2];
    IGrCombinerUpdate(&fromReal, 2, real, world, 1);
    unsigned count;
    const GrMatrix * m;
    IGrCombinerGetSubmodelTransforms(&fromReal, 1, &count, &m);
    ASSERT_EQ(1u, count);
    EXPECT_NEAR(m->m[0][0] * 6 + m->m[0][1] * 6 + m->m[0][2] * 6 + m->m[0][3], world[1].m_center.x, 1e-4);
    EXPECT_NEAR(m->m[1][0] * 6 + m->m[1][1] * 6 + m->m[1][2] * 6 + m->m[1][3], world[1].m_center.y, 1e-4);
    geoset->Release();
    HandleClose((HHandle)dynaset);
}

} // namespace
