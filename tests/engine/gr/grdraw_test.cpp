#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodellocal.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"

namespace {

const float FAR_DEPTH = std::numeric_limits<float>::infinity();

GrSubmodel MakeItem (uint32_t sortOrder, uint32_t shaderId, uint32_t textureSetId, float depth = 0) {
    GrSubmodel item{};
    item.modelId        = 7;
    item.dynasetId      = DDI_INVALID_ID;
    item.geosetId       = 3;
    item.sortOrder      = sortOrder;
    item.viewDistance   = depth;
    item.shaderId       = shaderId;
    item.textureSetId   = textureSetId;
    item.frustumId      = 1;
    item.color          = 0xFFFFFFFF;
    item.enabled        = 1;
    return item;
}

// Depth arrays covering ids below `ids`, every entry far.
void FillDepths (GrDrawDepths * depths, unsigned ids) {
    depths->shader.SetCount(ids);
    depths->textureSet.SetCount(ids);
    for (unsigned id = 0; id < ids; ++id)
        depths->shader.Ptr()[id] = depths->textureSet.Ptr()[id] = FAR_DEPTH;
}

// The sort keys of an item under its kind, compared as a tuple.
std::vector<float> Keys (EGrSortKind kind, const GrSubmodel * item, const GrDrawDepths & depths) {
    const float shader  = (float)item->shaderId;
    const float texture = (float)item->textureSetId;
    const float frustum = (float)item->frustumId;
    switch (kind) {
        case GR_SORT_KIND_GROUPED:
            return { depths.shader.Ptr()[item->shaderId], shader, depths.textureSet.Ptr()[item->textureSetId],
                     texture, frustum };
        case GR_SORT_KIND_DEPTH:
            return { -item->viewDistance, shader, texture, frustum };
        default:
            return { shader, texture, frustum };
    }
}

TEST(GrDrawSort, EachKindOrdersAsStdSortForTheSameKeys) {
    std::mt19937 random(40);
    GrDrawDepths depths;
    FillDepths(&depths, 8);
    for (unsigned id = 0; id < 8; ++id) {
        depths.shader.Ptr()[id]     = (float)(random() % 4);
        depths.textureSet.Ptr()[id] = (float)(random() % 4);
    }
    for (EGrSortKind kind : { GR_SORT_KIND_GROUPED, GR_SORT_KIND_DEPTH, GR_SORT_KIND_STATE }) {
        for (unsigned count : { 0u, 1u, 2u, 3u, 17u, 1000u }) {
            std::vector<GrSubmodel> items;
            for (unsigned index = 0; index < count; ++index) {
                GrSubmodel item = MakeItem(1, random() % 8, random() % 8, (float)(random() % 16));
                item.frustumId = random() % 3;
                items.push_back(item);
            }
            std::vector<GrSubmodel *> sorted;
            for (GrSubmodel & item : items)
                sorted.push_back(&item);
            std::vector<GrSubmodel *> expected = sorted;
            IGrDrawSortList(kind, sorted.data(), count, depths);
            std::sort(expected.begin(), expected.end(), [&](const GrSubmodel * a, const GrSubmodel * b) {
                return Keys(kind, a, depths) < Keys(kind, b, depths);
            });
            for (unsigned index = 0; index < count; ++index)
                ASSERT_EQ(Keys(kind, expected[index], depths), Keys(kind, sorted[index], depths))
                    << "kind " << kind << ", " << count << " items, at " << index;
        }
    }
}

TEST(GrDrawSort, SortKindsOfTheOrders) {
    const EGrSortKind kinds[GR_SORTS] = {
        GR_SORT_KIND_NONE, GR_SORT_KIND_GROUPED, GR_SORT_KIND_GROUPED, GR_SORT_KIND_GROUPED,
        GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH,
        GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_STATE, GR_SORT_KIND_STATE,
        GR_SORT_KIND_STATE, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH,
    };
    for (unsigned order = 0; order < GR_SORTS; ++order)
        EXPECT_EQ(kinds[order], IGrDrawGetSortKind(order)) << "order " << order;
}

// Batches written to a device on the recording driver.
class GrDrawBatchTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_id = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        FillDepths(&m_depths, 16);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        m_driver.Clear();
    }
    void TearDown () override {
        GrDeviceDestroy(m_device);
    }
    // Writes the items as batches and hands them to the driver; the batch records.
    std::vector<ddirec::Record> Write (std::vector<GrSubmodel> & items) {
        std::vector<GrSubmodel *> list;
        for (GrSubmodel & item : items)
            list.push_back(&item);
        IGrDrawWriteBatches(m_id, list.data(), (unsigned)list.size(), m_depths, nullptr);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<ddirec::Record> records;
        for (const ddirec::Record & record : m_driver.Records())
            if (record.command >= DDI_CMD_DRAW_BATCH && record.command <= DDI_CMD_SHADER)
                records.push_back(record);
        return records;
    }

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    uint32_t          m_id = 0;
    GrDrawDepths      m_depths;
};

TEST_F(GrDrawBatchTest, StateRecordsOnlyOnChangeAndTheHeaderTotal) {
    m_depths.textureSet.Ptr()[5] = 2.5f;
    std::vector<GrSubmodel> items = {
        MakeItem(12, 4, 5), MakeItem(12, 4, 5), MakeItem(12, 4, 6), MakeItem(13, 9, 6),
    };
    items[1].submodelIndex = 1;
    const std::vector<ddirec::Record> records = Write(items);
    const std::vector<uint32_t> expected = {
        DDI_CMD_DRAW_BATCH,
        DDI_CMD_SHADER, DDI_CMD_TEXTURE_SET, DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_GEOSET,
        DDI_CMD_TEXTURE_SET, DDI_CMD_DRAW_GEOSET,
        DDI_CMD_SHADER, DDI_CMD_DRAW_GEOSET,
    };
    std::vector<uint32_t> commands;
    uint32_t total = 0;
    for (const ddirec::Record & record : records) {
        commands.push_back(record.command);
        total += record.Word(0);
    }
    ASSERT_EQ(expected, commands);
    const DdiCmdDrawBatch header = records[0].As<DdiCmdDrawBatch>();
    EXPECT_EQ(total, header.totalBytes);
    EXPECT_EQ(IGrLightGetBatchWord(), header.ambient);
    EXPECT_EQ(4u, records[1].As<DdiCmdShader>().shaderId);
    const DdiCmdTextureSet set = records[2].As<DdiCmdTextureSet>();
    EXPECT_EQ(5u, set.textureSetId);
    EXPECT_EQ(2.5f, set.depth);

    // Orders 12 and 13 (state-sorted): one group each.
    const DdiCmdDraw first = records[3].As<DdiCmdDraw>();
    EXPECT_EQ(48u + DDI_ADDRESS_EXTRA, first.hdr.bytes);
    EXPECT_EQ(7u, first.modelId);
    EXPECT_EQ(0u, first.submodel);
    EXPECT_EQ(3u, first.geometryId);
    EXPECT_EQ(1u, first.drawGroup);
    EXPECT_EQ(1u, records[4].As<DdiCmdDraw>().submodel);
    EXPECT_EQ(1u, records[4].As<DdiCmdDraw>().drawGroup);
    EXPECT_EQ(1u, records[6].As<DdiCmdDraw>().drawGroup);
    EXPECT_EQ(2u, records[8].As<DdiCmdDraw>().drawGroup);
}

TEST_F(GrDrawBatchTest, DepthSortedItemsEachGetAGroup) {
    std::vector<GrSubmodel> items = { MakeItem(5, 1, 1, 30), MakeItem(5, 1, 1, 20), MakeItem(5, 1, 1, 10) };
    const std::vector<ddirec::Record> records = Write(items);
    std::vector<uint32_t> groups;
    for (const ddirec::Record & record : records)
        if (record.command == DDI_CMD_DRAW_GEOSET)
            groups.push_back(record.As<DdiCmdDraw>().drawGroup);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2, 3 }), groups);
}

TEST_F(GrDrawBatchTest, DynasetsColoursAndOverrides) {
    std::vector<GrSubmodel> items = { MakeItem(12, 1, 1), MakeItem(12, 1, 1) };
    items[0].materialFlags = GR_MATERIAL_FLAG_HALF_COLOR;
    items[0].color         = 0xFF808080;   // opaque mid-grey
    items[1].dynasetId     = 11;
    items[1].color         = 0xFF808080;
    DdiConstOverride value = { 42, { 1, 2, 3, 4 } };
    items[1].overrides.Add(value);
    const std::vector<ddirec::Record> records = Write(items);
    ASSERT_EQ(5u, records.size());
    const DdiCmdDraw halved = records[3].As<DdiCmdDraw>();
    EXPECT_EQ(DDI_CMD_DRAW_GEOSET, halved.hdr.command);
    EXPECT_EQ(0x7F404040u, halved.color);
    EXPECT_EQ(GR_MATERIAL_FLAG_HALF_COLOR, halved.materialFlags);
    EXPECT_EQ(0u, halved.overrideCount);
    const DdiCmdDraw dynamic = records[4].As<DdiCmdDraw>();
    EXPECT_EQ(DDI_CMD_DRAW_DYNASET, dynamic.hdr.command);
    EXPECT_EQ(11u, dynamic.geometryId);
    EXPECT_EQ(0xFF808080u, dynamic.color);
    EXPECT_EQ(1u, dynamic.overrideCount);
    EXPECT_EQ(items[1].overrides.Ptr(), dynamic.overrides);
}

TEST_F(GrDrawBatchTest, LightsRunningOutStartANewBatch) {
    // Eight lights a zone: four lit items fill the 32 driver slots, the fifth opens a
    // second batch with its own shader and texture-set records.
    std::vector<HGrLightZone> zones;
    std::vector<HGrLight> lights;
    std::vector<GrSubmodel> items;
    for (unsigned index = 0; index < 5; ++index) {
        zones.push_back(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        for (unsigned light = 0; light < 8; ++light)
            lights.push_back(GrLightCreateInZone(zones.back(), GR_LIGHT_DIRECTIONAL, 0xFF000000 | light, 1));
        items.push_back(MakeItem(12, 1, 1));
        items.back().shaderFlags = GR_SHADER_FLAG_LIT;
        items.back().lightZone   = IGrLightZoneFromHandle(zones.back());
    }
    const std::vector<ddirec::Record> records = Write(items);
    std::vector<uint32_t> commands;
    std::vector<uint32_t> masks;
    for (const ddirec::Record & record : records) {
        commands.push_back(record.command);
        if (record.command == DDI_CMD_DRAW_GEOSET)
            masks.push_back(record.As<DdiCmdDraw>().lightMask);
    }
    const std::vector<uint32_t> expected = {
        DDI_CMD_DRAW_BATCH, DDI_CMD_SHADER, DDI_CMD_TEXTURE_SET,
        DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_GEOSET,
        DDI_CMD_DRAW_BATCH, DDI_CMD_SHADER, DDI_CMD_TEXTURE_SET, DDI_CMD_DRAW_GEOSET,
    };
    EXPECT_EQ(expected, commands);
    ASSERT_EQ(5u, masks.size());
    uint32_t taken = 0;
    for (unsigned index = 0; index < 4; ++index) {
        EXPECT_EQ(8, __builtin_popcount(masks[index])) << index;
        EXPECT_EQ(0u, taken & masks[index]) << "slots shared inside one batch";
        taken |= masks[index];
    }
    EXPECT_EQ(8, __builtin_popcount(masks[4]));
    EXPECT_EQ(1u, records[10].As<DdiCmdDraw>().drawGroup) << "groups count from each batch start";
    for (HGrLight light : lights)
        HandleClose((HHandle)light);
    for (HGrLightZone zone : zones)
        HandleClose((HHandle)zone);
}

// Draws of the lists of the module state: the shader ids in the order drawn and the
// depth sent with each texture set.
struct Drawn {
    std::vector<uint32_t> shaders;
    std::vector<float>    textureSetDepths;
};

class GrDrawListsTest : public GrDrawBatchTest {
protected:
    Drawn Draw (std::vector<GrSubmodel> & items, uint32_t flags) {
        GrDrawState * state = IGrDrawGetState();
        for (CGrSortList & list : state->lists)
            list.SetCount(0);
        for (GrSubmodel & item : items)
            state->lists[item.sortOrder].Add(&item);
        IGrDrawListsToBatches(m_id, flags, nullptr);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        Drawn drawn;
        for (const ddirec::Record & record : m_driver.Records()) {
            if (record.command == DDI_CMD_SHADER)
                drawn.shaders.push_back(record.As<DdiCmdShader>().shaderId);
            if (record.command == DDI_CMD_TEXTURE_SET)
                drawn.textureSetDepths.push_back(record.As<DdiCmdTextureSet>().depth);
        }
        m_driver.Clear();
        return drawn;
    }
};

TEST_F(GrDrawListsTest, GroupedOrdersFollowTheNearestDepthOfTheirShader) {
    // Shader 1 is nearest at 5 through its order-5 item, so its order-2 item at 50
    // goes before shader 2's at 40; order 5 draws far first.
    std::vector<GrSubmodel> items = {
        MakeItem(2, 1, 1, 50), MakeItem(2, 2, 2, 40), MakeItem(5, 3, 3, 10), MakeItem(5, 1, 1, 5),
        MakeItem(5, 4, 4, 20),
    };
    Drawn drawn = Draw(items, 0);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2, 4, 3, 1 }), drawn.shaders);
    EXPECT_EQ((std::vector<float>{ 5, 40, 20, 10, 5 }), drawn.textureSetDepths);

    // Without the order-5 items shader 2 is the nearer, unless the last depths are kept.
    items.resize(2);
    drawn = Draw(items, GR_DRAW_KEEP_DEPTHS);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2 }), drawn.shaders);
    drawn = Draw(items, 0);
    EXPECT_EQ((std::vector<uint32_t>{ 2, 1 }), drawn.shaders);
    // Kept depths grow with zero entries for ids not seen before.
    items.push_back(MakeItem(2, 9, 9, 1));
    drawn = Draw(items, GR_DRAW_KEEP_DEPTHS);
    EXPECT_EQ((std::vector<uint32_t>{ 9, 2, 1 }), drawn.shaders);
    EXPECT_EQ((std::vector<float>{ 0, 40, 50 }), drawn.textureSetDepths);
    for (CGrSortList & list : IGrDrawGetState()->lists)
        list.SetCount(0);
}

TEST_F(GrDrawBatchTest, NoItemsNoBatch) {
    std::vector<GrSubmodel> items;
    EXPECT_TRUE(Write(items).empty());
}

} // namespace
