/*
 * Exercises models from creation through drawing, merging, cloning, changes and hit tests, on a
 * recording driver. Tests change a model through its handle, then read the object behind it, the
 * driver's callbacks or the recorded commands. Reference counts run through many of them: a
 * submodel holds its geoset twice, draws and caches count their uses, and a model must have no
 * cache references left when it is closed. Commands reach the recorder at a flush, so tests flush
 * before they look at them.
 */
#include <gtest/gtest.h>
#include "engine/gr/grdynaset.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "support/loglines.h"
#include "support/modeldevice.h"
#include <cstring>

namespace {

class GrModelTest : public CModelDeviceTest {};

TEST_F(GrModelTest, CreationDefaultsAndGeosetReferences) {
    CIGrGeoset * geoset = IGrGeosetFromHandle(m_geoset);
    const int32_t before = geoset->RefCount();
    HGrModel model = Create(2);
    ASSERT_TRUE(model);
    CIGrModel * ptr = Model(model);
    // Two submodels, each holding the geoset for drawing and for hit tests, make 2 x 2 = 4
    // references; closing the model has to return all four.
    EXPECT_EQ(before + 4, geoset->RefCount()) << "a geoset is held as draw and as hit-test geometry";
    ASSERT_EQ(2u, ptr->m_submodel.Count());
    for (unsigned index = 0; index < 2; ++index) {
        const GrSubmodel & submodel = ptr->m_submodel.Ptr()[index];
        EXPECT_EQ(ptr->GetId(), submodel.modelId);
        EXPECT_EQ(index, submodel.submodelIndex);
        EXPECT_EQ(geoset->GetId(), submodel.geosetId);
        // A static geoset leaves the dynaset id invalid, and the frustum id stays invalid until
        // the model is given a frustum.
        EXPECT_EQ(DDI_INVALID_ID, submodel.dynasetId);
        EXPECT_EQ(DDI_INVALID_ID, submodel.frustumId);
        // This order comes from the fixture's material. The queue test below relies on it when it
        // looks in lists[12].
        EXPECT_EQ(12u, submodel.sortOrder);
        EXPECT_EQ(0xFFFFFFFFu, submodel.color);
        EXPECT_EQ(1u, submodel.enabled);
    }
    GrModelSetDebugId(model, 0x1234);
    EXPECT_EQ(0x1234u, m_driver.Callbacks().DdiModelGetDebugId(ptr->GetId()));
    HandleClose((HHandle)model);
    EXPECT_EQ(before, geoset->RefCount());
}

TEST_F(GrModelTest, ColoursAlphaAndConstantOverrides) {
    HGrModel model = Create(2);
    CIGrModel * ptr = Model(model);
    GrModelSetSubmodelColor(model, 1, 0xFF123456);
    // Replaces only the top byte in each submodel's colour, so the blue, green and red set just
    // before survive: 0xFF123456 becomes 0x80123456.
    GrModelSetAlpha(model, 0x80);
    EXPECT_EQ(0x80FFFFFFu, ptr->m_submodel.Ptr()[0].color);
    EXPECT_EQ(0x80123456u, ptr->m_submodel.Ptr()[1].color);

    // Ids compared unsigned; an id set again keeps its place with the new value.
    const float first[4] = { 1, 1, 1, 1 };
    const float second[4] = { 2, 2, 2, 2 };
    // Added out of order on purpose. The list is kept sorted by id, and 0x80000000 must come last;
    // a signed comparison would put it first.
    for (uint32_t id : { 5u, 2u, 0x80000000u, 9u })
        GrModelSetSubmodelConstant(model, 0, id, first);
    GrModelSetSubmodelConstant(model, 0, 2, second);
    const TArray<DdiConstOverride> & overrides = ptr->m_submodel.Ptr()[0].overrides;
    ASSERT_EQ(4u, overrides.Count());
    const uint32_t ids[] = { 2, 5, 9, 0x80000000u };
    for (unsigned index = 0; index < 4; ++index)
        EXPECT_EQ(ids[index], overrides.Ptr()[index].id);
    EXPECT_EQ(2.0f, overrides.Ptr()[0].value[3]);
    EXPECT_EQ(1.0f, overrides.Ptr()[1].value[0]);
    // Overrides belong to one submodel; the second one must not see them.
    EXPECT_EQ(0u, ptr->m_submodel.Ptr()[1].overrides.Count());
    HandleClose((HHandle)model);
}

// Collection under an identity view and projection with the model at the identity.
TEST_F(GrModelTest, LayersMasksAndTheDrawQueue) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    HGrModel model = Create(1);
    CIGrModel * ptr = Model(model);
    GrModelSetFrustum(model);
    IGrCombinerSetTransform(&ptr->m_combiner, 0, 0);

    // The layer's bit in the mask decides whether the model is listed, and summedLayer names the
    // total that receives its 1.0, with -1 for none. Layer 36 uses bit 36 mod 32 = 4 but is past
    // the totals, so it is drawn without being summed.
    struct Case { uint32_t layer, mask; unsigned listed; int summedLayer; } cases[] = {
        { 4,  1u << 4,     1, 4 },
        { 4,  ~(1u << 4),  0, -1 },
        { 20, 1u << 20,    1, -1 },     // drawn, but past the nine totals
        { 36, 1u << 4,     1, -1 },     // mask bit of layer mod 32
        { 8,  0xFFFFFFFF,  1, 8 },
    };
    CGrSortList lists[GR_SORTS];
    for (const Case & c : cases) {
        float sums[GR_LAYERS] = {};
        // The lists are emptied and the sums start at zero for each case, because queuing adds to
        // both.
        for (CGrSortList & list : lists)
            list.SetCount(0);
        GrModelSetLayer(model, c.layer);
        IGrModelQueueForDraw(m_deviceId, ptr, sums, c.mask, 0, lists);
        EXPECT_EQ(c.listed, lists[12].Count()) << "layer " << c.layer;
        for (unsigned layer = 0; layer < GR_LAYERS; ++layer)
            EXPECT_EQ((int)layer == c.summedLayer ? 1.0f : 0.0f, sums[layer]) << "layer " << c.layer << ", sum " << layer;
        if (c.listed) {
            EXPECT_EQ(ptr->m_submodel.Ptr(), lists[12].Ptr()[0]);
            EXPECT_NE(DDI_INVALID_ID, lists[12].Ptr()[0]->frustumId);
        }
    }
    // Queued once per case, released as often; the device releases its queue when it
    // closes a sub-frame.
    EXPECT_EQ(5u, ptr->m_renderRefCount);
    IGrModelReleaseDrawQueue(m_deviceId);
    EXPECT_EQ(0u, ptr->m_renderRefCount);
    IGrModelReleaseDrawQueue(m_deviceId + 100);     // no queue: nothing
    HandleClose((HHandle)model);
}

// The batch commands that reached the driver at the flush after a draw.
std::vector<uint32_t> BatchCommands (const ddirec::CRecorder & driver) {
    std::vector<uint32_t> commands;
    for (const ddirec::Record & record : driver.Records())
        if (record.command >= DDI_CMD_DRAW_BATCH && record.command <= DDI_CMD_SHADER)
            commands.push_back(record.command);
    return commands;
}

TEST_F(GrModelTest, DrawingModelsQueuesBatchesForEnabledSubmodelsOfTheRightOrders) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    HGrGeoset geometry[] = { m_geoset, m_geoset };
    HGrMaterial material[] = { m_material, m_material };
    HGrModel model = GrModelCreate(2, geometry, material, nullptr, nullptr);
    // Puts the two submodels on opposite sides of the split: a plain draw takes only the first and
    // GR_DRAW_ONLY_LAST_SORT only the second. Each enabled case therefore yields exactly one
    // batch.
    IGrModelFromHandle(model)->m_submodel.Ptr()[1].sortOrder = GR_SORT_LAST;
    GrModelSetFrustum(model);
    IGrCombinerSetTransform(&IGrModelFromHandle(model)->m_combiner, 0, 0);
    const std::vector<uint32_t> one = { DDI_CMD_DRAW_BATCH, DDI_CMD_SHADER, DDI_CMD_TEXTURE_SET, DDI_CMD_DRAW_GEOSET };

    struct Case { uint32_t enabled, flags; std::vector<uint32_t> commands; uint32_t submodel; } cases[] = {
        { 1, 0,                      one, 0 },
        { 1, GR_DRAW_ONLY_LAST_SORT, one, 1 },
        { 0, 0,                      {},  0 },
        { 0, GR_DRAW_ONLY_LAST_SORT, {},  0 },
    };
    for (const Case & c : cases) {
        GrModelSetEnabled(model, c.enabled);
        // Sends whatever is still pending before the record is cleared, so that only this case's
        // draw is counted.
        ASSERT_TRUE(GrDeviceFlush(m_device));
        m_driver.Clear();
        GrDeviceDrawModels(m_device, 1, &model, c.flags);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        EXPECT_EQ(c.commands, BatchCommands(m_driver)) << "enabled " << c.enabled << ", flags " << c.flags;
        // With the model disabled no draw is recorded, so the submodel column has no effect in
        // those rows.
        for (const ddirec::Record & record : m_driver.Records()) {
            if (record.command == DDI_CMD_DRAW_GEOSET) {
                EXPECT_EQ(c.submodel, record.As<DdiCmdDraw>().submodel);
            }
        }
    }
    EXPECT_EQ(0u, IGrModelFromHandle(model)->m_renderRefCount) << "a flush closes the sub-frame";
    HandleClose((HHandle)model);
}

//===========================================================================
// Merged models
//===========================================================================
struct MergeSource {
    uint32_t           fvf;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    float              world[3][4];
    float              u[3];
    float              v[3];
};

// Point i of the source in its own format's layout, the components it lacks zero.
struct SourceVertex {
    float position[3] = {};
    float normal[3] = {};
    float set[3][2] = {};
    // Tells a set that is missing from one whose values are zero; the fill codes apply only to the
    // former.
    bool  hasSet[3] = {};
};

// The stride follows from the format: 3 + 3 + 2 = 8 floats for the first source and 3 + 4 = 7 for
// the second. The format must include a position and at most three sets, the size of the arrays in
// SourceVertex.
SourceVertex ReadSource (const MergeSource & source, unsigned index) {
    const unsigned sets = GR_FVF_TEXCOORD_COUNT(source.fvf);
    const unsigned floats = 3 + ((source.fvf & GR_FVF_NORMAL) ? 3 : 0) + 2 * sets;
    const float * at = source.vertices.data() + index * floats;
    SourceVertex vertex;
    std::copy(at, at + 3, vertex.position);
    at += 3;
    if (source.fvf & GR_FVF_NORMAL) {
        std::copy(at, at + 3, vertex.normal);
        at += 3;
    }
    for (unsigned set = 0; set < sets; ++set, at += 2) {
        vertex.set[set][0] = at[0];
        vertex.set[set][1] = at[1];
        vertex.hasSet[set] = true;
    }
    return vertex;
}

TEST_F(GrModelTest, AMergedModelHoldsItsSourcesTransformedAndFilled) {
    const MergeSource sources[] = {
        // Position, normal and set 0, turned a quarter about z and moved; set 0 scaled
        // unevenly and moved.
        { GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0,
          { 0, 0, 0,  0, 0, 1,  0.5f, 0.25f,
            1, 0, 0,  1, 0, 0,  1, 0,
            0, 1, 0,  0, 1, 0,  0, 1 },
          { 0, 1, 2 },
          { { 0, -1, 0, 5 }, { 1, 0, 0, 6 }, { 0, 0, 1, 7 } },
          { 2, 0, 0.5f }, { 0, 1, 0.25f } },
        // Position and sets 0 and 1, scaled by 2 and moved; set 0's axes swapped.
        { GR_FVF_POSITION | GR_FVF_TEXCOORDS(2),
          { 1, 2, 3,  0.1f, 0.2f,  0.3f, 0.4f,
            4, 5, 6,  0.5f, 0.6f,  0.7f, 0.8f,
            7, 8, 9,  0.9f, 1.0f,  1.1f, 1.2f,
            2, 2, 2,  0, 0,        0, 0 },
          { 0, 1, 2,  1, 3, 2 },
          { { 2, 0, 0, -3 }, { 0, 2, 0, 1 }, { 0, 0, 2, 0 } },
          { 0, 1, 0 }, { 1, 0, 0.5f } },
    };
    // Digit 1 (set 1): zeros where missing; digit 2 (set 2): the world translation's x
    // and y. Three sets, more than the material reads.
    const uint32_t fillCodes = 0x120;
    std::vector<HGrGeoset> geosets;
    float x[2][4], y[2][4], z[2][4], u[2][3], v[2][3];
    for (unsigned index = 0; index < 2; ++index) {
        const MergeSource & source = sources[index];
        const unsigned floats = (unsigned)source.vertices.size();
        const unsigned perVertex = 3 + ((source.fvf & GR_FVF_NORMAL) ? 3 : 0) + 2 * GR_FVF_TEXCOORD_COUNT(source.fvf);
        // 24 floats at 8 each make 3 vertices, and 28 at 7 make 4, which gives the 7 vertices and
        // 3 + 6 = 9 indices expected below.
        geosets.push_back(GrGeosetCreate(floats / perVertex, source.fvf, source.vertices.data(),
            (uint32_t)source.indices.size(), source.indices.data(), 0));
        ASSERT_TRUE(geosets.back());
        // The merge takes the world matrices split by row: x holds the first row of every source,
        // y the second and z the third.
        std::copy(source.world[0], source.world[0] + 4, x[index]);
        std::copy(source.world[1], source.world[1] + 4, y[index]);
        std::copy(source.world[2], source.world[2] + 4, z[index]);
        std::copy(source.u, source.u + 3, u[index]);
        std::copy(source.v, source.v + 3, v[index]);
    }
    HGrModel model = GrModelCreateMerged(2, geosets.data(), m_material, x, y, z, u, v, fillCodes);
    ASSERT_TRUE(model);
    CIGrModel * ptr = Model(model);
    ASSERT_EQ(1u, ptr->m_submodel.Count());
    const GrSubmodel & submodel = ptr->m_submodel.Ptr()[0];
    ASSERT_TRUE(submodel.drawGeoset);
    // One geoset serves for both uses, so hits are tested against the transformed vertices.
    EXPECT_EQ(submodel.drawGeoset, submodel.hitGeoset);
    EXPECT_EQ(0xFFFFFFFFu, submodel.color);
    EXPECT_EQ(1u, submodel.enabled);
    const GrGeosetData & data = submodel.drawGeoset->Data();
    // The merged format is the union of the sources' formats plus the filled third set: 3 + 3 + 2
    // x 3 = 12 floats, the stride used when reading the vertices back.
    ASSERT_EQ(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(3), data.m_fvf);
    ASSERT_EQ(7u, data.m_vertexCount);
    ASSERT_EQ(9u, data.m_indexCount);
    EXPECT_EQ(1u, IGrGeosetGetGroupCount(submodel.drawGeoset));

    const float * merged = (const float *)data.m_vertex;
    unsigned first = 0;
    unsigned indexAt = 0;
    for (const MergeSource & source : sources) {
        const unsigned count = (unsigned)source.vertices.size()
            / (3 + ((source.fvf & GR_FVF_NORMAL) ? 3 : 0) + 2 * GR_FVF_TEXCOORD_COUNT(source.fvf));
        for (unsigned i = 0; i < count; ++i) {
            const SourceVertex in = ReadSource(source, i);
            const float * out = merged + (first + i) * 12;
            for (unsigned r = 0; r < 3; ++r) {
                const float * row = source.world[r];
                // The second vertex of the first source, (1, 0, 0), lands at (0 + 5, 1 + 6, 0 + 7)
                // = (5, 7, 7).
                EXPECT_FLOAT_EQ(row[0] * in.position[0] + row[1] * in.position[1] + row[2] * in.position[2] + row[3],
                    out[r]) << "vertex " << first + i << ", position " << r;
                // Normals take the 3x3 part without the translation. A source without normals
                // gives zeros.
                EXPECT_FLOAT_EQ(row[0] * in.normal[0] + row[1] * in.normal[1] + row[2] * in.normal[2], out[3 + r])
                    << "vertex " << first + i << ", normal " << r;
            }
            const float * s0 = in.set[0];
            // For the same vertex, set 0 is (1, 0) and becomes 2 x 1 + 0.5 = 2.5 and 0 + 0.25 =
            // 0.25.
            EXPECT_FLOAT_EQ(source.u[0] * s0[0] + source.u[1] * s0[1] + source.u[2], out[6]) << "vertex " << first + i;
            EXPECT_FLOAT_EQ(source.v[0] * s0[0] + source.v[1] * s0[1] + source.v[2], out[7]) << "vertex " << first + i;
            EXPECT_EQ(in.hasSet[1] ? in.set[1][0] : 0.0f, out[8]) << "vertex " << first + i;
            EXPECT_EQ(in.hasSet[1] ? in.set[1][1] : 0.0f, out[9]) << "vertex " << first + i;
            // Neither source has a third set, so all vertices of a source carry its world
            // translation here: (5, 6) for the first and (-3, 1) for the second.
            EXPECT_EQ(source.world[0][3], out[10]) << "vertex " << first + i;
            EXPECT_EQ(source.world[1][3], out[11]) << "vertex " << first + i;
        }
        // Each source's indices move up by the vertices placed before it; the second source's 0,
        // 1, 2, 1, 3, 2 become 3, 4, 5, 4, 6, 5.
        for (uint16_t index : source.indices)
            EXPECT_EQ(first + index, data.m_index[indexAt++]);
        first += count;
    }
    HandleClose((HHandle)model);
    for (HGrGeoset geoset : geosets)
        HandleClose((HHandle)geoset);
}

// The merged geoset's 16-bit indices reach 65536 vertices; past that the merge is
// refused rather than drawing wrong triangles.
TEST_F(GrModelTest, AMergePastSixteenBitIndicesIsRefusedWithALogLine) {
    const uint16_t indices[] = { 0, 1, 2 };
    HGrGeoset geosets[3];
    // The first two add up to 65536 vertices, whose highest index is 65535, the largest that 16
    // bits hold. The third is raised to three vertices when it is created, so all together make
    // the 65539 named in the log line.
    const uint32_t counts[] = { 32768, 32768, 1 };
    for (unsigned index = 0; index < 3; ++index) {
        // Nine extra floats cover the geoset raised from one vertex to three.
        std::vector<float> positions(counts[index] * 3 + 9, 0.0f);
        geosets[index] = GrGeosetCreate(std::max(counts[index], 3u), GR_FVF_POSITION, positions.data(), 3, indices, 0);
        ASSERT_TRUE(geosets[index]);
    }
    const float x[3][4] = { { 1, 0, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 } };
    const float y[3][4] = { { 0, 1, 0, 0 }, { 0, 1, 0, 0 }, { 0, 1, 0, 0 } };
    const float z[3][4] = { { 0, 0, 1, 0 }, { 0, 0, 1, 0 }, { 0, 0, 1, 0 } };
    const float u[3][3] = { { 1, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 } };
    const float v[3][3] = { { 0, 1, 0 }, { 0, 1, 0 }, { 0, 1, 0 } };

    HGrModel atLimit = GrModelCreateMerged(2, geosets, m_material, x, y, z, u, v, 0);
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(65536u, Model(atLimit)->m_submodel.Ptr()[0].drawGeoset->Data().m_vertexCount);
    HandleClose((HHandle)atLimit);

    CLogLines log;
    EXPECT_EQ(nullptr, GrModelCreateMerged(3, geosets, m_material, x, y, z, u, v, 0));
    EXPECT_TRUE(log.Saw(L"65539 vertices"));
    for (HGrGeoset geoset : geosets)
        HandleClose((HHandle)geoset);
}

//===========================================================================
// Clones, changes and references
//===========================================================================
TEST_F(GrModelTest, AClonesStartsWithNoDebugIdLayerOrCountsAndCopiesItsExtraZone) {
    HGrModel model = Create(2);
    CIGrModel * ptr = Model(model);
    GrModelSetDebugId(model, 0x55);
    GrModelSetLayer(model, 7);
    const float value[4] = { 1, 2, 3, 4 };
    GrModelSetSubmodelConstant(model, 1, 3, value);
    GrModelSetSubmodelColor(model, 0, 0x11223344);
    GrModelSetFrustum(model);
    HGrModel models[] = { model };
    GrModelAddCacheRef(1, models);
    HGrLightZone zone = GrLightZoneCreate(0);
    // A zone of the model's own, besides the one behind the handle. The count is taken after this,
    // so the increase seen later is the clone's copy.
    ptr->m_extraLightZone = GrLightZoneClone(IGrLightZoneFromHandle(zone));
    const unsigned zones = IGrLightGetZoneCount();
    CIGrGeoset * geoset = IGrGeosetFromHandle(m_geoset);
    const int32_t geosetRefs = geoset->RefCount();

    HGrModel clone = GrModelClone(model);
    CIGrModel * copy = Model(clone);
    EXPECT_NE(ptr->GetId(), copy->GetId());
    EXPECT_EQ(0u, copy->m_debugId);
    EXPECT_EQ(0u, copy->m_layer);
    EXPECT_EQ(0u, copy->m_cachedCount);
    // The frustum is shared by pointer, whereas the extra light zone is copied.
    EXPECT_EQ(ptr->m_frustum, copy->m_frustum);
    EXPECT_NE(ptr->m_extraLightZone, copy->m_extraLightZone);
    EXPECT_EQ(zones + 1, IGrLightGetZoneCount());
    EXPECT_EQ(geosetRefs + 4, geoset->RefCount());
    ASSERT_EQ(2u, copy->m_submodel.Count());
    // The submodels are copied but must name the clone as their model; with the old id the driver
    // would look up the source.
    EXPECT_EQ(copy->GetId(), copy->m_submodel.Ptr()[1].modelId);
    EXPECT_EQ(0x11223344u, copy->m_submodel.Ptr()[0].color);
    ASSERT_EQ(1u, copy->m_submodel.Ptr()[1].overrides.Count());
    EXPECT_EQ(4.0f, copy->m_submodel.Ptr()[1].overrides.Ptr()[0].value[3]);
    // Equal values in separate storage, so changing an override in one model leaves the other
    // alone.
    EXPECT_NE(ptr->m_submodel.Ptr()[1].overrides.Ptr(), copy->m_submodel.Ptr()[1].overrides.Ptr());

    HandleClose((HHandle)clone);
    EXPECT_EQ(geosetRefs, geoset->RefCount());
    EXPECT_EQ(zones, IGrLightGetZoneCount());
    // The cache reference has to go before the handle is closed, since closing a cached model
    // asserts.
    GrModelReleaseCacheRef(1, models);
    HandleClose((HHandle)model);
    HandleClose((HHandle)zone);
}

TEST_F(GrModelTest, GeometryChangesKeepTheTransformsAndIdAndTellTheDevices) {
    HGrModel model = Create(2);
    CIGrModel * ptr = Model(model);
    const uint32_t id = ptr->GetId();
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { 1, 2, 3 });
    GrModelSetTransform(model, 0);
    // Marks the id as held on the device, which is the state in which the driver has to be told to
    // drop its copy.
    m_driver.Callbacks().DdiIdSetHeld(m_deviceId, DDI_TYPE_MODEL, id);

    // A geoset of two groups on world transforms 0 and 1.
    struct Vertex { float position[3]; uint32_t group; } vertices[] = {
        { { 0, 0, 0 }, 0 }, { { 1, 0, 0 }, 0 }, { { 0, 1, 0 }, 0 }, { { 0, 0, 1 }, 1 },
    };
    const uint16_t indices[] = { 0, 1, 2, 1, 3, 2 };
    const uint32_t transformIndexes[] = { 0, 1 };
    HGrGeoset grouped = GrGeosetCreateGrouped(4, GR_FVF_POSITION | GR_FVF_GROUP, vertices, 6, indices, 2, nullptr, 2,
        transformIndexes, 0);
    ASSERT_TRUE(grouped);
    GrModelSetSubmodelGeoset(model, 1, grouped);
    EXPECT_EQ(id, ptr->GetId());
    EXPECT_EQ(IGrGeosetFromHandle(grouped)->GetId(), ptr->m_submodel.Ptr()[1].geosetId);
    EXPECT_EQ(IGrGeosetFromHandle(grouped), ptr->m_submodel.Ptr()[1].hitGeoset);
    // The new geoset names world transforms 0 and 1, so the combiner now covers two where only
    // transform 0 had been set.
    ASSERT_EQ(2u, ptr->m_combiner.m_worldToCombined.Count());
    EXPECT_EQ(3.0f, IGrModelGetTransform(ptr, 0)->m[2][3]) << "world transform 0 restored after the rebuild";
    ASSERT_TRUE(GrDeviceFlush(m_device));
    unsigned releases = 0;
    // Adds one for each destroy command that names this model's type and id. Exactly one is
    // expected: the id stays in use, but the driver's data for it is out of date.
    for (const ddirec::Record & record : m_driver.Records())
        releases += record.command == DDI_CMD_DESTROY && record.Word(2) == DDI_TYPE_MODEL && record.Word(3) == id;
    EXPECT_EQ(1u, releases);

    // Every submodel's geometry at once; the same geoset again keeps its references.
    CIGrGeoset * geoset = IGrGeosetFromHandle(m_geoset);
    // At this point only submodel 0 holds the fixture's geoset, with two references. Giving it to
    // both submodels adds two for submodel 1 and nothing for submodel 0; closing the model then
    // ends two below this value.
    const int32_t refs = geoset->RefCount();
    HGrGeoset both[] = { m_geoset, m_geoset };
    GrModelSetGeosets(model, 2, both);
    EXPECT_EQ(refs + 2, geoset->RefCount());
    HandleClose((HHandle)model);
    HandleClose((HHandle)grouped);
    EXPECT_EQ(refs - 2, geoset->RefCount());
}

TEST_F(GrModelTest, MaterialChangesRefreshTheDrawInfoAndGrowTheTransforms) {
    HGrModel model = Create(2);
    CIGrModel * ptr = Model(model);
    const uint32_t ops[] = { 0 };
    const uint32_t texFlags[] = { GR_TEXFLAG_TRANSFORM };
    // The layer names texture transform 2, so a model that takes this material needs 2 + 1 = 3
    // entries.
    const int32_t transform[] = { 2 };
    HGrMaterial other = GrMaterialCreate(1, m_tex, ops, texFlags, nullptr, transform, 0, 5);
    ASSERT_TRUE(other);
    uint32_t shader, shaderFlags, textureSet, materialFlags, sortOrder;
    IGrMaterialGetDrawInfo(Mat(other), &shader, &shaderFlags, &textureSet, &materialFlags, &sortOrder);
    // The new order must differ from the old one, or the checks below could not tell a refreshed
    // submodel from a stale one.
    ASSERT_NE(12u, sortOrder);
    GrModelSetSubmodelMaterial(model, 1, other);
    EXPECT_EQ(12u, ptr->m_submodel.Ptr()[0].sortOrder);
    EXPECT_EQ(sortOrder, ptr->m_submodel.Ptr()[1].sortOrder);
    EXPECT_EQ(shader, ptr->m_submodel.Ptr()[1].shaderId);
    EXPECT_EQ(textureSet, ptr->m_submodel.Ptr()[1].textureSetId);
    EXPECT_EQ(3u, ptr->m_textureTransforms.Count());
    GrModelSetMaterial(model, other);
    EXPECT_EQ(Mat(other), ptr->m_submodel.Ptr()[0].material);
    HandleClose((HHandle)model);
    GrMaterialDestroy(other);
}

TEST_F(GrModelTest, TextureAndBumpTransformsGrowZeroFilled) {
    HGrModel model = Create(1);
    CIGrModel * ptr = Model(model);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model, 1);
    ASSERT_EQ(2u, ptr->m_textureTransforms.Count());
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, { 0.5f, 0.25f, 0 });
    // Setting entry 5 grows the array from 2 to 6. Entries 2 to 4 are created on the way and must
    // be all zero bytes, not identity matrices.
    GrModelSetTextureTransform(model, 5);
    ASSERT_EQ(6u, ptr->m_textureTransforms.Count());
    const GrMatrix zero = {};
    for (unsigned index = 2; index <= 4; ++index)
        EXPECT_EQ(0, memcmp(&zero, ptr->m_textureTransforms.Ptr() + index, sizeof(GrMatrix))) << index;
    EXPECT_EQ(0.5f, ptr->m_textureTransforms.Ptr()[5].m[0][3]);

    GrTransformIdentity(GR_TRANSFORM_BUMP);
    GrModelSetBumpTransform(model, 2);
    ASSERT_EQ(3u, ptr->m_bumpTransforms.Count());
    EXPECT_EQ(1.0f, ptr->m_bumpTransforms.Ptr()[2].m[1][1]);

    // The driver reads them by model id: index 5's translation in the 2-D form.
    const int32_t indexes[] = { 5 };
    const int32_t threeD[] = { 0 };
    const DdiMatrix4 * matrices;
    // In the 2-D form the translation moves from the fourth column to the third row, so 0.5 and
    // 0.25 appear at [2][0] and [2][1].
    m_driver.Callbacks().DdiModelGetTextureMatrices(ptr->GetId(), 1, indexes, threeD, &matrices);
    EXPECT_EQ(0.5f, matrices[0].m[2][0]);
    EXPECT_EQ(0.25f, matrices[0].m[2][1]);
    const int32_t bumpIndexes[] = { 2 };
    const float * bump;
    m_driver.Callbacks().DdiModelGetBumpMatrices(ptr->GetId(), 1, bumpIndexes, &bump);
    // Only the upper-left 2x2 part is handed out, so an identity gives 1, 0, 0, 1.
    EXPECT_EQ(std::vector<float>({ 1, 0, 0, 1 }), std::vector<float>(bump, bump + 4));
    // And the world transforms of a submodel: the combiner's own array, and the driver
    // form of each.
    const GrMatrix * world;
    m_driver.Callbacks().DdiModelGetWorldTransforms(ptr->GetId(), 0, &world);
    uint32_t count;
    const GrMatrix * combined;
    IGrModelGetSubmodelTransforms(ptr, 0, &count, &combined);
    // The pointers themselves are equal: the driver reads the combiner's array, not a copy.
    EXPECT_EQ(combined, world);
    const DdiMatrix4 * driverForm;
    uint32_t driverCount = 0;
    m_driver.Callbacks().DdiModelGetWorldMatrices(ptr->GetId(), 0, &driverCount, &driverForm);
    EXPECT_EQ(count, driverCount);
    HandleClose((HHandle)model);
}

TEST_F(GrModelTest, LightZonesAndCacheReferences) {
    HGrModel models[] = { Create(1), Create(1) };
    HGrLightZone zone = GrLightZoneCreate(0);
    CGrLightZone * zonePtr = IGrLightZoneFromHandle(zone);
    GrModelSetLightZone(2, models, zone);
    EXPECT_EQ(zonePtr, Model(models[0])->m_lightZone);
    EXPECT_EQ(zonePtr, Model(models[1])->m_lightZone);
    GrModelSetLightZoneDefault(1, models);
    EXPECT_EQ(GrLightZoneGetCurrent(), Model(models[0])->m_lightZone);
    GrModelSetLightZone(1, models + 1, nullptr);
    EXPECT_EQ(nullptr, Model(models[1])->m_lightZone);

    // The zone outlives its handle while a model holds it.
    GrModelSetLightZone(1, models, zone);
    // Counted while both the handle and the first model hold the zone. Closing the handle must
    // leave the count alone, and only closing the model lowers it by one.
    const unsigned zones = IGrLightGetZoneCount();
    HandleClose((HHandle)zone);
    EXPECT_EQ(zones, IGrLightGetZoneCount());

    // The first model is counted by both calls and the second by one. The releases mirror this, so
    // both reach zero before their handles are closed.
    GrModelAddCacheRef(2, models);
    GrModelAddCacheRef(1, models);
    EXPECT_EQ(2u, Model(models[0])->m_cachedCount);
    GrModelReleaseCacheRef(2, models);
    GrModelReleaseCacheRef(1, models);
    EXPECT_EQ(0u, Model(models[0])->m_cachedCount);
    for (HGrModel model : models)
        HandleClose((HHandle)model);
    EXPECT_EQ(zones - 1, IGrLightGetZoneCount());
}

//===========================================================================
// Hit tests
//===========================================================================
// Two one-triangle submodels facing +z at depths 0 and 2 (world transforms 0 and 1),
// hit from above along -z; each answer is compared with the geoset's own test under
// the same transform.
TEST_F(GrModelTest, RayAndConeHitsAgreeWithTheGeosetsUnderTheirTransforms) {
    const float vertices[] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
    const uint16_t indices[] = { 0, 1, 2 };
    // Binds the upper geoset's one group to world transform 1, while the fixture's geoset uses
    // transform 0, so each submodel can be placed separately.
    const uint32_t one[] = { 1 };
    HGrGeoset upper = GrGeosetCreateGrouped(3, GR_FVF_POSITION, vertices, 3, indices, 1, nullptr, 1, one, 0);
    ASSERT_TRUE(upper);
    HGrGeoset geometry[] = { m_geoset, upper };
    HGrMaterial material[] = { m_material, m_material };
    HGrModel model = GrModelCreate(2, geometry, material, nullptr, nullptr);
    CIGrModel * ptr = Model(model);
    GrMatrix transforms[2];
    for (unsigned index = 0; index < 2; ++index) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, { 0.5f, 0, 2.0f * index });
        GrModelSetTransform(model, index);
        // Kept so that the geosets can be tested later under exactly the transforms the model was
        // given.
        transforms[index] = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    }
    const MathVec3 down = { 0, 0, -1 };
    // Expected: the nearest of the geosets' own answers over the taking-part submodels.
    auto expected = [&] (const MathVec3 & origin, float slope, bool lowerTakes, float * distance) {
        bool hit = false;
        HGrGeoset sources[] = { m_geoset, upper };
        for (unsigned index = 0; index < 2; ++index) {
            if (index == 0 && !lowerTakes)
                continue;
            GrTransformLoad(GR_TRANSFORM_WORLD, transforms[index]);
            // The distance goes in as the limit and comes out as the hit, so the second geoset can
            // only shorten what the first one found. A slope of zero is tested as a cylinder of
            // radius zero. The compound assignment evaluates both geosets even after a hit.
            hit |= slope == 0 ? GrGeosetIntersectCylinder(sources[index], origin, down, 0, distance)
                              : GrGeosetIntersectCone(sources[index], origin, down, slope, distance);
        }
        return hit;
    };
    // The ray at x = 0.75 is at 0.25 inside the triangles, which are moved by 0.5; from height 10
    // it meets the upper one, at height 2, after 8. From height 1 only the lower one is below, at
    // distance 1. A miss leaves the limit unchanged, and a nearest of -1 skips the fixed check.
    struct Case { const char * name; MathVec3 origin; float slope; float distance; bool lowerEnabled, lowerNoHit;
                  uint32_t flags; float nearest; } cases[] = {
        { "ray onto the upper",           { 0.75f, 0.25f, 10 }, 0,    100, true,  false, 0, 8 },
        { "ray past the upper's corner",  { 1.75f, 0.25f, 10 }, 0,    100, true,  false, 0, 100 },
        { "ray stopped short",            { 0.75f, 0.25f, 10 }, 0,    5,   true,  false, 0, 5 },
        { "cone beside both",             { 1.6f,  0.25f, 10 }, 0.1f, 100, true,  false, 0, -1 },
        { "cone far beside both",         { 9.0f,  0.25f, 10 }, 0.1f, 100, true,  false, 0, 100 },
        { "lower disabled",               { 0.75f, 0.25f, 1 },  0,    100, false, false, 0, 100 },
        { "lower excluded by flag",       { 0.75f, 0.25f, 1 },  0,    100, true,  true,  GR_HIT_SKIP_EXCLUDED, 100 },
        { "lower exclusion unasked",      { 0.75f, 0.25f, 1 },  0,    100, true,  true,  0, 1 },
    };
    for (const Case & c : cases) {
        GrSubmodel & lower = ptr->m_submodel.Ptr()[0];
        GrModelSetSubmodelEnabled(model, 0, c.lowerEnabled);
        // The flag is set directly in the submodel, so the old value has to be put back for the
        // next case.
        const uint32_t savedFlags = lower.shaderFlags;
        if (c.lowerNoHit)
            lower.shaderFlags |= GR_SHADER_FLAG_NO_HIT;
        float distance = c.distance;
        const bool hit = GrModelIntersectRay(model, c.origin, down, c.slope, &distance, c.flags);
        lower.shaderFlags = savedFlags;
        float want = c.distance;
        const bool lowerTakes = c.lowerEnabled && !(c.lowerNoHit && c.flags);
        const bool wantHit = expected(c.origin, c.slope, lowerTakes, &want);
        EXPECT_EQ(wantHit, hit) << c.name;
        EXPECT_FLOAT_EQ(want, distance) << c.name;
        if (c.nearest >= 0) {   // the table's own reading, so the agreement is not vacuous
            EXPECT_FLOAT_EQ(c.nearest, distance) << c.name;
        }
    }
    // A unit direction is allowed a little slack.
    float distance = 100;
    // The length of 1.005 is accepted, while the misuse test shows that 1.2 asserts.
    EXPECT_TRUE(GrModelIntersectRay(model, { 0.75f, 0.25f, 10 }, { 0, 0, -1.005f }, 0, &distance, 0));
    HandleClose((HHandle)model);
    HandleClose((HHandle)upper);

    // Dynamic geometry has no hit-test geoset: the same triangle as a dynaset is never hit.
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
    memcpy(GrDynasetLockVertices(dynaset, 3), vertices, sizeof(vertices));
    GrDynasetUnlockVertices(dynaset, { 0, 0, 0 }, { 1, 1, 0 });
    GrDynasetSetIndices(dynaset, 3, indices);
    // A dynaset is passed to the create call through a geoset handle, hence the cast.
    GrGeosetHandle * dynamic[] = { (GrGeosetHandle *)dynaset };
    HGrModel dynamicModel = GrModelCreate(1, dynamic, material, nullptr, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(dynamicModel, 0);
    distance = 100;
    // Under the identity transform this ray passes through the triangle at distance 1, so a miss
    // with the distance untouched shows that the geometry is not tested at all.
    EXPECT_FALSE(GrModelIntersectRay(dynamicModel, { 0.25f, 0.25f, 1 }, down, 0, &distance, 0));
    EXPECT_EQ(100.0f, distance);
    HandleClose((HHandle)dynamicModel);
    HandleClose((HHandle)dynaset);
}

TEST_F(GrModelTest, MisuseAsserts) {
    // A merge whose material does not resolve fails its check even with no geosets.
    const float row[1][4] = {};
    const float uv[1][3] = {};
    // EXPECT_DEATH runs its statement in a child process, so this process goes on with its state
    // unchanged, and the model below is still open after the HandleClose that asserts.
    EXPECT_DEATH(GrModelCreateMerged(0, &m_geoset, nullptr, row, row, row, uv, uv, 0), "result");

    HGrModel model = Create(1);
    CIGrModel * ptr = Model(model);
    float distance = 10;
    EXPECT_DEATH(GrModelIntersectRay(model, { 0, 0, 0 }, { 0, 0, 1.2f }, 0, &distance, 0), "Invalid unit vector");
    // While queued the colour may change, the material may not.
    ++ptr->m_renderRefCount;
    GrModelSetColor(model, 0xFF000000);
    EXPECT_DEATH(GrModelSetSubmodelMaterial(model, 0, m_material), "m_renderRefCount == 0");
    --ptr->m_renderRefCount;
    ++ptr->m_cachedCount;
    EXPECT_DEATH(HandleClose((HHandle)model), "Model closed while cached");
    --ptr->m_cachedCount;
    HandleClose((HHandle)model);
}

TEST_F(GrModelTest, AMergeOfNoGeosetsIsAnEmptyModel) {
    const float row[1][4] = {};
    const float uv[1][3] = {};
    HGrModel model = GrModelCreateMerged(0, &m_geoset, m_material, row, row, row, uv, uv, 0);
    ASSERT_TRUE(model);
    // The result has one submodel with an empty geoset rather than none, so code that reads the
    // first submodel of a merged model still works.
    ASSERT_EQ(1u, Model(model)->m_submodel.Count());
    EXPECT_EQ(0u, Model(model)->m_submodel.Ptr()[0].drawGeoset->Data().m_vertexCount);
    HandleClose((HHandle)model);
}

} // namespace
