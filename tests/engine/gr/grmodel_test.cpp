#include <gtest/gtest.h>
#include "engine/gr/grgeo.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtrans.h"
#include "support/modeldevice.h"

namespace {

class GrModelTest : public CModelDeviceTest {};

TEST_F(GrModelTest, CreationDefaultsAndGeosetReferences) {
    CIGrGeoset * geoset = IGrGeosetFromHandle(m_geoset);
    const int32_t before = geoset->RefCount();
    HGrModel model = Create(2);
    ASSERT_TRUE(model);
    CIGrModel * ptr = Model(model);
    EXPECT_EQ(before + 4, geoset->RefCount()) << "a geoset is held as draw and as hit-test geometry";
    ASSERT_EQ(2u, ptr->m_submodel.Count());
    for (unsigned index = 0; index < 2; ++index) {
        const GrSubmodel & submodel = ptr->m_submodel.Ptr()[index];
        EXPECT_EQ(ptr->GetId(), submodel.modelId);
        EXPECT_EQ(index, submodel.submodelIndex);
        EXPECT_EQ(geoset->GetId(), submodel.geosetId);
        EXPECT_EQ(DDI_INVALID_ID, submodel.dynasetId);
        EXPECT_EQ(DDI_INVALID_ID, submodel.frustumId);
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
    GrModelSetAlpha(model, 0x80);
    EXPECT_EQ(0x80FFFFFFu, ptr->m_submodel.Ptr()[0].color);
    EXPECT_EQ(0x80123456u, ptr->m_submodel.Ptr()[1].color);

    // Ids compared unsigned; an id set again keeps its place with the new value.
    const float first[4] = { 1, 1, 1, 1 };
    const float second[4] = { 2, 2, 2, 2 };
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
        ASSERT_TRUE(GrDeviceFlush(m_device));
        m_driver.Clear();
        GrDeviceDrawModels(m_device, 1, &model, c.flags);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        EXPECT_EQ(c.commands, BatchCommands(m_driver)) << "enabled " << c.enabled << ", flags " << c.flags;
        for (const ddirec::Record & record : m_driver.Records()) {
            if (record.command == DDI_CMD_DRAW_GEOSET) {
                EXPECT_EQ(c.submodel, record.As<DdiCmdDraw>().submodel);
            }
        }
    }
    EXPECT_EQ(0u, IGrModelFromHandle(model)->m_renderRefCount) << "a flush closes the sub-frame";
    HandleClose((HHandle)model);
}

} // namespace
