/*
 * Checks how draw items are sorted and turned into batch records for the driver, down to the
 * bytes. Sorting is tested directly against std::sort over the same keys. Above that, items travel
 * through a device on a recording driver: written straight as batches, put by hand in the sort
 * lists of the shared draw state, or collected from real models. A device flush then hands the
 * records to the recorder, which the tests read back. The recorder has to be cleared between draws
 * that are compared separately, and the lists hold pointers, so the items must stay in place until
 * the draw is over.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>
#include "engine/gr/grdev.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodellocal.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "support/modeldevice.h"
#include "support/ddirecorder.h"

namespace {

// Infinity loses to every finite distance in std::min, so the first item seen with an id replaces
// it.
const float FAR_DEPTH = std::numeric_limits<float>::infinity();

// The fields not set here start out value-initialised. Tests rely on that for submodelIndex,
// materialFlags and lightMask being 0 and for the override list being empty, and set what they
// need afterwards.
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
    // Ids become floats so that one vector can hold depths and ids together; the small ids used
    // here convert exactly.
    const float shader  = (float)item->shaderId;
    const float texture = (float)item->textureSetId;
    const float frustum = (float)item->frustumId;
    switch (kind) {
        case GR_SORT_KIND_GROUPED:
            // The id follows its depth so that two shaders at the same nearest depth still form
            // separate runs instead of mixing. The texture set is ranked the same way inside one
            // shader.
            return { depths.shader.Ptr()[item->shaderId], shader, depths.textureSet.Ptr()[item->textureSetId],
                     texture, frustum };
        case GR_SORT_KIND_DEPTH:
            // Negated so that an ascending compare puts the far item first: distances 20 and 10
            // become -20 and -10, and -20 sorts lower.
            return { -item->viewDistance, shader, texture, frustum };
        default:
            return { shader, texture, frustum };
    }
}

TEST(GrDrawSort, EachKindOrdersAsStdSortForTheSameKeys) {
    // A fixed seed gives the same number sequence on every run, so a failure can be repeated.
    std::mt19937 random(40);
    GrDrawDepths depths;
    FillDepths(&depths, 8);
    for (unsigned id = 0; id < 8; ++id) {
        // Eight ids share four possible depths, so some ids must tie and the compare has to fall
        // through to the id.
        depths.shader.Ptr()[id]     = (float)(random() % 4);
        depths.textureSet.Ptr()[id] = (float)(random() % 4);
    }
    for (EGrSortKind kind : { GR_SORT_KIND_GROUPED, GR_SORT_KIND_DEPTH, GR_SORT_KIND_STATE }) {
        // Covers the empty list, a single item and sizes on both sides of a small sort. With 8
        // shaders, 8 texture sets and 3 frustums there are 192 state combinations, so 1000 items
        // are certain to contain equal keys under the grouped and state kinds.
        for (unsigned count : { 0u, 1u, 2u, 3u, 17u, 1000u }) {
            std::vector<GrSubmodel> items;
            for (unsigned index = 0; index < count; ++index) {
                GrSubmodel item = MakeItem(1, random() % 8, random() % 8, (float)(random() % 16));
                item.frustumId = random() % 3;
                items.push_back(item);
            }
            // Pointers are taken after the items vector is complete, because a push_back that
            // reallocates would leave earlier pointers dangling.
            std::vector<GrSubmodel *> sorted;
            for (GrSubmodel & item : items)
                sorted.push_back(&item);
            std::vector<GrSubmodel *> expected = sorted;
            IGrDrawSortList(kind, sorted.data(), count, depths);
            std::sort(expected.begin(), expected.end(), [&](const GrSubmodel * a, const GrSubmodel * b) {
                return Keys(kind, a, depths) < Keys(kind, b, depths);
            });
            // Keys are compared, not pointers: std::sort is not stable, so items with equal keys
            // may come out in either order and both results are right.
            for (unsigned index = 0; index < count; ++index)
                ASSERT_EQ(Keys(kind, expected[index], depths), Keys(kind, sorted[index], depths))
                    << "kind " << kind << ", " << count << " items, at " << index;
        }
    }
}

// Ordered, reversed, equal and organ-pipe depths, the patterns that unbalance a
// quicksort's parts, still sort far first (and within the range stack).
TEST(GrDrawSort, DegenerateDepthPatternsSortFarFirst) {
    // A const with a constant initialiser can be read inside the lambdas without a capture.
    // Passing it by reference, for example straight to std::min, would need one; count - i is a
    // temporary and does not.
    const unsigned count = 20000;
    const std::function<float (unsigned)> patterns[] = {
        [](unsigned i) { return (float)i; },
        [](unsigned i) { return (float)(count - i); },
        [](unsigned) { return 1.0f; },
        [](unsigned i) { return (float)std::min(i, count - i); },
    };
    // Left unsized on purpose of the kind under test: depth sorting works from each item's
    // viewDistance, so no per-id depth is needed here.
    GrDrawDepths depths;
    for (const auto & depth : patterns) {
        std::vector<GrSubmodel> items;
        for (unsigned index = 0; index < count; ++index)
            items.push_back(MakeItem(5, 1, 1, depth(index)));
        std::vector<GrSubmodel *> sorted;
        for (GrSubmodel & item : items)
            sorted.push_back(&item);
        IGrDrawSortList(GR_SORT_KIND_DEPTH, sorted.data(), count, depths);
        // Neighbours are compared, starting at 1 so that index - 1 exists. Greater-or-equal is
        // needed because the constant pattern has equal depths throughout and the organ pipe has
        // each height twice.
        for (unsigned index = 1; index < count; ++index)
            ASSERT_GE(sorted[index - 1]->viewDistance, sorted[index]->viewDistance) << index;
    }
}

TEST(GrDrawSort, SortKindsOfTheOrders) {
    // Indexed by sort order: 0 has no sort, 1 to 3 are grouped, 4 to 11 go by depth, 12 to 14 by
    // state, 15 and 16 by depth again. If GR_SORTS grows, the table still compiles with zero
    // entries at its end, so extend it together with the constant.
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
    // Batch functions take the device's id, not its handle, so the id is looked up once here. The
    // flush and clear at the end drop whatever creating the device queued, leaving the recorder
    // empty for the test. The depth arrays cover ids 0 to 15, which bounds the shader and
    // texture-set ids a test may pass to Write.
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_id = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        FillDepths(&m_depths, 16);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        m_driver.Clear();
    }
    // Runs after the test body and before the members are destroyed, so m_driver is still there
    // while the device goes away.
    void TearDown () override {
        GrDeviceDestroy(m_device);
    }
    // Writes the items as batches and hands them to the driver; the batch records.
    std::vector<ddirec::Record> Write (std::vector<GrSubmodel> & items) {
        // The items are written in the order given, with no sorting, so a test must list them in
        // the order it wants drawn.
        std::vector<GrSubmodel *> list;
        for (GrSubmodel & item : items)
            list.push_back(&item);
        IGrDrawWriteBatches(m_id, list.data(), (unsigned)list.size(), m_depths, nullptr);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<ddirec::Record> records;
        // Keeps the batch, draw, texture-set and shader commands, which lie in one range of
        // numbers. Light records fall outside it, so tests with lit items do not see them here.
        for (const ddirec::Record & record : m_driver.Records())
            if (record.command >= DDI_CMD_DRAW_BATCH && record.command <= DDI_CMD_SHADER)
                records.push_back(record);
        return records;
    }
    // Puts the items in the lists of their orders, as collection does, and draws the
    // lists; the lists are left empty.
    void DrawAsCollected (std::vector<GrSubmodel> & items, uint32_t flags) {
        // The lists belong to module state shared by all devices and tests, so they are emptied
        // first in case something was left in them.
        GrDrawState * state = IGrDrawGetState();
        for (CGrSortList & list : state->lists)
            list.SetCount(0);
        // Items are appended in vector order, which is the order that GR_DRAW_QUEUE_ORDER later
        // keeps. The sort order is used as an index and must be below GR_SORTS.
        for (GrSubmodel & item : items)
            state->lists[item.sortOrder].Add(&item);
        IGrDrawListsToBatches(m_id, flags, nullptr);
        // The lists point into the caller's vector; emptying them lets the caller resize or
        // destroy it afterwards.
        for (CGrSortList & list : state->lists)
            list.SetCount(0);
    }

    // Constructed with the fixture, so it exists before SetUp creates the device.
    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    uint32_t          m_id = 0;
    GrDrawDepths      m_depths;
};

TEST_F(GrDrawBatchTest, StateRecordsOnlyOnChangeAndTheHeaderTotal) {
    // A value no item carries, which shows that the depth in the texture-set record comes from the
    // depth arrays and not from the item's own distance.
    m_depths.textureSet.Ptr()[5] = 2.5f;
    std::vector<GrSubmodel> items = {
        MakeItem(12, 4, 5), MakeItem(12, 4, 5), MakeItem(12, 4, 6), MakeItem(13, 9, 6),
    };
    // The first two items are otherwise identical; the index tells their draws apart.
    items[1].submodelIndex = 1;
    const std::vector<ddirec::Record> records = Write(items);
    // Item 0 sets shader 4 and texture set 5, item 1 changes nothing, item 2 changes the set to 6,
    // and item 3 changes the shader to 9 but keeps set 6. A new shader therefore does not repeat
    // the texture-set record.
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
        // Word 0 of a record is its size in bytes. The sum includes the header itself: 16 + 2 * 16
        // + 2 * 16 + 4 * 48 = 272, plus DDI_ADDRESS_EXTRA for each of the four draws.
        total += record.Word(0);
    }
    // Fatal on a mismatch, because the checks below pick records by fixed position.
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
    // Shader and texture set are the same for all three, so the differing groups can come from
    // nothing but the depth-sorted order.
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
    // The flag halves each channel, alpha included, rounding down: 0xFF becomes 0x7F and 0x80
    // becomes 0x40. The second item has the same colour without the flag and must pass through
    // unchanged.
    items[0].materialFlags = GR_MATERIAL_FLAG_HALF_COLOR;
    items[0].color         = 0xFF808080;   // opaque mid-grey
    items[1].dynasetId     = 11;
    items[1].color         = 0xFF808080;
    DdiConstOverride value = { 42, { 1, 2, 3, 4 } };
    items[1].overrides.Add(value);
    const std::vector<ddirec::Record> records = Write(items);
    // Batch, shader, texture set and two draws: switching from a geoset to a dynaset changes the
    // draw command but needs no new state records.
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
    // The record carries the address of the item's own override array, not a copy, so the item has
    // to stay alive and unmoved for as long as the record is read.
    EXPECT_EQ(items[1].overrides.Ptr(), dynamic.overrides);
}

// Lit items of order 12, each in a light zone of its own with eight lights: four
// fill the 32 driver slots.
class CLitItems {
public:
    // Each item gets its own zone, so no lights are shared between items and the slots needed grow
    // by eight per item. The item stores a pointer to the zone while m_zones keeps the handle, so
    // items are for use within the lifetime of this object.
    explicit CLitItems (unsigned count) {
        for (unsigned index = 0; index < count; ++index) {
            m_zones.push_back(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
            for (unsigned light = 0; light < 8; ++light)
                m_lights.push_back(GrLightCreateInZone(m_zones.back(), GR_LIGHT_DIRECTIONAL, 0xFF000000 | light, 1));
            items.push_back(MakeItem(12, 1, 1));
            items.back().submodelIndex = index;
            items.back().frustumId     = index;     // a fixed order among equal state
            items.back().shaderFlags   = GR_SHADER_FLAG_LIT;
            items.back().lightZone     = IGrLightZoneFromHandle(m_zones.back());
        }
    }
    // Lights are closed before the zones they were created in.
    ~CLitItems () {
        for (HGrLight light : m_lights)
            HandleClose((HHandle)light);
        for (HGrLightZone zone : m_zones)
            HandleClose((HHandle)zone);
    }
    // A copy would close the same handles a second time in its destructor.
    CLitItems (const CLitItems &) = delete;
    CLitItems & operator= (const CLitItems &) = delete;

    std::vector<GrSubmodel> items;

private:
    std::vector<HGrLightZone> m_zones;
    std::vector<HGrLight>     m_lights;
};

TEST_F(GrDrawBatchTest, LightsRunningOutStartANewBatch) {
    // Four lit items fill the 32 driver slots, the fifth opens a second batch with its
    // own shader and texture-set records.
    CLitItems litItems(5);
    std::vector<GrSubmodel> & items = litItems.items;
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
    // Collects the slots used so far in the first batch. Four masks of eight bits with no overlap
    // account for all 32, which is why the fifth item cannot join them.
    uint32_t taken = 0;
    for (unsigned index = 0; index < 4; ++index) {
        EXPECT_EQ(8, __builtin_popcount(masks[index])) << index;
        EXPECT_EQ(0u, taken & masks[index]) << "slots shared inside one batch";
        taken |= masks[index];
    }
    // The new batch has its slots free again, so this mask may overlap the earlier ones and is
    // checked for its size alone.
    EXPECT_EQ(8, __builtin_popcount(masks[4]));
    EXPECT_EQ(1u, records[10].As<DdiCmdDraw>().drawGroup) << "groups count from each batch start";
}

// Draws of the lists of the module state: the shader ids in the order drawn and the
// depth sent with each texture set.
struct Drawn {
    // One entry per shader record, not per draw: neighbouring draws with the same shader add a
    // single entry.
    std::vector<uint32_t> shaders;
    std::vector<float>    textureSetDepths;
};

class GrDrawListsTest : public GrDrawBatchTest {
protected:
    // Runs the lists through the nearest-depth pass, the sorts and the batch writer, then flushes.
    // Clearing the recorder at the end makes each call return just its own draw, so one test can
    // call it repeatedly.
    Drawn Draw (std::vector<GrSubmodel> & items, uint32_t flags) {
        DrawAsCollected(items, flags);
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
    // The depth sent is the nearest over all lists: texture set 1 goes out with 5 both times, even
    // for its order-2 item at distance 50.
    EXPECT_EQ((std::vector<float>{ 5, 40, 20, 10, 5 }), drawn.textureSetDepths);

    // Without the order-5 items shader 2 is the nearer, unless the last depths are kept.
    items.resize(2);
    // The calls from here on depend on their order, since kept depths are those of the call
    // before. Here shader 1 still counts as 5 from the removed order-5 item and stays ahead of
    // shader 2 at 40.
    drawn = Draw(items, GR_DRAW_KEEP_DEPTHS);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2 }), drawn.shaders);
    // Worked out afresh, shader 1 is at 50 and shader 2 at 40, so the order turns round. These are
    // the depths the next call keeps.
    drawn = Draw(items, 0);
    EXPECT_EQ((std::vector<uint32_t>{ 2, 1 }), drawn.shaders);
    // Kept depths grow with zero entries for ids not seen before.
    items.push_back(MakeItem(2, 9, 9, 1));
    drawn = Draw(items, GR_DRAW_KEEP_DEPTHS);
    // Shader 9 has a kept depth of 0, not its item's distance of 1, so it comes first and its
    // texture set is sent with 0.
    EXPECT_EQ((std::vector<uint32_t>{ 9, 2, 1 }), drawn.shaders);
    EXPECT_EQ((std::vector<float>{ 0, 40, 50 }), drawn.textureSetDepths);
    for (CGrSortList & list : IGrDrawGetState()->lists)
        list.SetCount(0);
}

TEST_F(GrDrawListsTest, QueueOrderKeepsEachSortOrdersItemsAsCollected) {
    // Ids that the sorts would turn round. The sort orders still go lowest first, and
    // order 5 far first: only its items at one depth keep the order they came in.
    std::vector<GrSubmodel> items = {
        MakeItem(5, 1, 1, 10), MakeItem(2, 3, 3), MakeItem(5, 4, 4, 20), MakeItem(2, 1, 1), MakeItem(5, 3, 3, 10),
        MakeItem(2, 2, 2), MakeItem(5, 2, 2, 10),
    };
    // Order 2 keeps 3, 1, 2 as collected. In order 5 the item at 20 goes first and the three at 10
    // follow as 1, 3, 2.
    EXPECT_EQ((std::vector<uint32_t>{ 3, 1, 2, 4, 1, 3, 2 }), Draw(items, GR_DRAW_QUEUE_ORDER).shaders);
    // The order-2 items have distance 0, so shaders 1, 2 and 3 tie at a nearest depth of 0 and
    // their ids decide. In order 5 the three items at 10 fall back to the shader id in the same
    // way.
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2, 3, 4, 1, 2, 3 }), Draw(items, 0).shaders);
}

// An empty list must not even produce a batch header.
TEST_F(GrDrawBatchTest, NoItemsNoBatch) {
    std::vector<GrSubmodel> items;
    EXPECT_TRUE(Write(items).empty());
}

//===========================================================================
// Queue 2 byte for byte
//===========================================================================
// Queue-2 bytes as the driver must receive them, written word by word in the wire
// layout of the records (the override address pointer-sized); each batch header's
// total is filled in from the records that follow it.
class CQueueBytes {
public:
    // Remembers where the header starts and leaves its fourth word, the total, as 0 for Bytes to
    // fill in.
    CQueueBytes & Batch () {
        m_batches.push_back(m_bytes.size());
        return Words({ 16, DDI_CMD_DRAW_BATCH, IGrLightGetBatchWord(), 0 });
    }
    CQueueBytes & Shader (uint32_t id, uint32_t flags = 0) { return Words({ 16, DDI_CMD_SHADER, id, flags }); }
    CQueueBytes & TextureSet (uint32_t id, float depth) {
        uint32_t bits;
        // The record holds the float's bit pattern, so the bits are copied; a conversion would
        // turn 2.5 into 2.
        memcpy(&bits, &depth, sizeof(bits));
        return Words({ 16, DDI_CMD_TEXTURE_SET, id, bits });
    }
    CQueueBytes & Draw (const GrSubmodel & item, uint32_t group) { return Draw(item, group, item.color); }
    CQueueBytes & Draw (const GrSubmodel & item, uint32_t group, uint32_t color) {
        // A valid dynaset id takes precedence over the geoset id and also picks the draw command.
        const bool dynamic = item.dynasetId != DDI_INVALID_ID;
        // Ten words, then the override address and the override count. That makes 48 bytes with a
        // 4-byte address; DDI_ADDRESS_EXTRA stands for what a wider one adds to the size.
        Words({ 48 + DDI_ADDRESS_EXTRA, dynamic ? DDI_CMD_DRAW_DYNASET : DDI_CMD_DRAW_GEOSET, item.modelId,
                item.submodelIndex, dynamic ? item.dynasetId : item.geosetId, item.frustumId, item.materialFlags,
                color, group, item.lightMask });
        const DdiConstOverride * overrides = item.overrides.Ptr();
        // The address itself goes into the bytes, so the expected queue must be built from the
        // very items that are drawn, not from copies of them.
        const uint8_t * address = (const uint8_t *)&overrides;
        m_bytes.insert(m_bytes.end(), address, address + sizeof(overrides));
        return Words({ item.overrides.Count() });
    }
    // Works on a copy, so the builder stays unchanged. A batch runs to the next header or to the
    // end of the bytes, and its total includes the header: a batch with one shader, one texture
    // set and one draw comes to 16 + 16 + 16 + 48 = 96 plus DDI_ADDRESS_EXTRA. Without batches the
    // result is empty.
    std::vector<uint8_t> Bytes () const {
        std::vector<uint8_t> bytes = m_bytes;
        for (size_t index = 0; index < m_batches.size(); ++index) {
            const size_t end = index + 1 < m_batches.size() ? m_batches[index + 1] : bytes.size();
            const uint32_t total = (uint32_t)(end - m_batches[index]);
            memcpy(&bytes[m_batches[index] + 12], &total, sizeof(total));
        }
        return bytes;
    }

private:
    CQueueBytes & Words (std::initializer_list<uint32_t> words) {
        for (uint32_t word : words) {
            // Words are copied in the machine's own byte order.
            const uint8_t * bytes = (const uint8_t *)&word;
            m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(word));
        }
        return *this;
    }

    std::vector<uint8_t> m_bytes;
    std::vector<size_t>  m_batches;
};

// The bytes of the one buffer that carried batches at the device's next flush (queue
// 2 of that flush), empty when none did.
std::vector<uint8_t> FlushedBatchQueue (HGrDevice device, ddirec::CRecorder * driver) {
    EXPECT_TRUE(GrDeviceFlush(device));
    std::vector<uint8_t> queue;
    for (const ddirec::Buffer & buffer : driver->buffers) {
        for (const ddirec::Record & record : ddirec::CRecorder::Split(buffer)) {
            // The first batch record identifies the buffer; the break keeps a buffer with two
            // batches from being reported as two buffers. The whole buffer is returned, so any
            // unexpected record in it shows up in a byte comparison.
            if (record.command == DDI_CMD_DRAW_BATCH) {
                EXPECT_TRUE(queue.empty()) << "batches in two buffers";
                queue = buffer.bytes;
                break;
            }
        }
    }
    driver->Clear();
    return queue;
}

class GrDrawBytesTest : public GrDrawBatchTest {
protected:
    std::vector<uint8_t> DrawLists (std::vector<GrSubmodel> & items, uint32_t flags = 0) {
        DrawAsCollected(items, flags);
        return FlushedBatchQueue(m_device, &m_driver);
    }
};

TEST_F(GrDrawBytesTest, SortedBatchesByteForByte) {
    // setUp may be null. expected gets the items after setUp has changed them and refers to them
    // by their original index, whatever order they are drawn in.
    struct Case {
        const char *                                          name;
        std::vector<GrSubmodel>                               items;
        std::function<void (std::vector<GrSubmodel> &)>       setUp;
        std::function<CQueueBytes (const std::vector<GrSubmodel> &)> expected;
    } cases[] = {
        { "nothing collected, no batch", {}, nullptr,
          [](const std::vector<GrSubmodel> &) { return CQueueBytes(); } },
        { "order 5 far first, a group per depth-sorted item",
          { MakeItem(5, 1, 1, 10), MakeItem(5, 1, 1, 20), MakeItem(5, 1, 1, 15) }, nullptr,
          [](const std::vector<GrSubmodel> & i) {
              return CQueueBytes().Batch().Shader(1).TextureSet(1, 10).Draw(i[1], 1).Draw(i[2], 2).Draw(i[0], 3);
          } },
        { "order 2 by the nearest depth of the shader, not of the item",
          { MakeItem(2, 1, 1, 50), MakeItem(2, 2, 2, 40), MakeItem(5, 1, 3, 5) }, nullptr,
          [](const std::vector<GrSubmodel> & i) {
              // Shader 1 leads because its order-5 item is at 5, yet texture set 1 is sent with
              // 50, as that item uses set 3. Shader 1 is then sent again because shader 2 came in
              // between.
              return CQueueBytes().Batch().Shader(1).TextureSet(1, 50).Draw(i[0], 1)
                  .Shader(2).TextureSet(2, 40).Draw(i[1], 1)
                  .Shader(1).TextureSet(3, 5).Draw(i[2], 2);
          } },
        { "one run of state: one 25, one 22, one group, frustums ascending",
          { MakeItem(12, 4, 5, 3), MakeItem(12, 4, 5, 2), MakeItem(12, 4, 5, 1) },
          [](std::vector<GrSubmodel> & i) { i[0].frustumId = 3; i[1].frustumId = 1; i[2].frustumId = 2; },
          [](const std::vector<GrSubmodel> & i) {
              // State sorting ignores the distances and leaves the frustum as the deciding key.
              // Set 5 is sent with 1, the nearest of 3, 2 and 1.
              return CQueueBytes().Batch().Shader(4).TextureSet(5, 1).Draw(i[1], 1).Draw(i[2], 1).Draw(i[0], 1);
          } },
        { "order 12 then order 13: two groups",
          { MakeItem(13, 1, 1), MakeItem(12, 1, 1) }, nullptr,
          [](const std::vector<GrSubmodel> & i) {
              // The change of sort order starts a new group, while shader and texture set stay the
              // same and are not sent again.
              return CQueueBytes().Batch().Shader(1).TextureSet(1, 0).Draw(i[1], 1).Draw(i[0], 2);
          } },
        { "halved colour, a dynaset and constant overrides",
          { MakeItem(12, 1, 1), MakeItem(12, 1, 1) },
          [](std::vector<GrSubmodel> & i) {
              i[0].materialFlags = GR_MATERIAL_FLAG_HALF_COLOR;
              i[0].color         = 0xFF808080;   // opaque mid-grey
              // MakeItem gives frustum 1, so 2 puts this item second and leaves the first item to
              // supply the shader flags.
              i[1].frustumId     = 2;
              i[1].dynasetId     = 11;
              i[1].shaderFlags   = 0x10;
              i[1].color         = 0xFF808080;
              DdiConstOverride value = { 42, { 1, 2, 3, 4 } };
              i[1].overrides.Add(value);
          },
          [](const std::vector<GrSubmodel> & i) {
              // Half alpha, a quarter of full intensity; the shader's flags are the
              // first item's.
              return CQueueBytes().Batch().Shader(1).TextureSet(1, 0).Draw(i[0], 1, 0x7F404040).Draw(i[1], 1);
          } },
    };
    for (Case & c : cases) {
        // Numbers the items so that draws with otherwise equal fields differ in their bytes.
        for (unsigned index = 0; index < c.items.size(); ++index)
            c.items[index].submodelIndex = index;
        if (c.setUp)
            c.setUp(c.items);
        EXPECT_EQ(c.expected(c.items).Bytes(), DrawLists(c.items)) << c.name;
    }
}

TEST_F(GrDrawBytesTest, LightsRunningOutAtTheFifthItemByteForByte) {
    CLitItems litItems(5);
    std::vector<GrSubmodel> & items = litItems.items;
    // Each batch's lights (command 29, the light module's records) go ahead of it.
    std::vector<uint8_t> queue;
    std::vector<uint32_t> commands;
    for (const ddirec::Record & record : ddirec::CRecorder::Split({ m_id, DrawLists(items) })) {
        // Light records are left out of the byte comparison; their number and their place ahead of
        // each batch are checked through the command list instead.
        if (record.command != DDI_CMD_LIGHT)
            queue.insert(queue.end(), record.bytes.begin(), record.bytes.end());
        if (record.command == DDI_CMD_LIGHT || record.command == DDI_CMD_DRAW_BATCH)
            commands.push_back(record.command);
    }
    // Four items with eight lights each give 32 records before the first batch, and the fifth
    // item's eight come before the second.
    std::vector<uint32_t> expectedCommands(32, DDI_CMD_LIGHT);
    expectedCommands.push_back(DDI_CMD_DRAW_BATCH);
    expectedCommands.insert(expectedCommands.end(), 8, DDI_CMD_LIGHT);
    expectedCommands.push_back(DDI_CMD_DRAW_BATCH);
    EXPECT_EQ(expectedCommands, commands);
    // The masks are the light module's to choose; each drawn mask is the item's.
    const uint32_t lit = GR_SHADER_FLAG_LIT;
    // Built after the draw, because Draw copies each item's lightMask and the masks are filled in
    // while drawing.
    CQueueBytes expected;
    expected.Batch().Shader(1, lit).TextureSet(1, 0).Draw(items[0], 1).Draw(items[1], 1).Draw(items[2], 1)
        .Draw(items[3], 1).Batch().Shader(1, lit).TextureSet(1, 0).Draw(items[4], 1);
    EXPECT_EQ(expected.Bytes(), queue);
    for (unsigned index = 0; index < 5; ++index)
        EXPECT_EQ(8, __builtin_popcount(items[index].lightMask)) << index;
}

TEST_F(GrDrawBytesTest, RandomItemsDrawInStdSortOrderOfEachList) {
    // Items spread over every drawn order; the test works out the nearest depths
    // itself, sorts each order's items with std::sort and expects the draws in that
    // order, list after list (ties compared by their keys).
    std::mt19937 random(106);
    std::vector<GrSubmodel> items;
    for (unsigned index = 0; index < 3000; ++index) {
        // Sort orders start at 1, as order 0 is not drawn. Distances are quarters from 0 to 15.75,
        // which floats hold exactly, and 64 values over 3000 items give plenty of ties.
        GrSubmodel item = MakeItem(1 + random() % (GR_SORTS - 1), random() % 12, random() % 12,
                                   (float)(random() % 64) / 4);
        item.frustumId     = random() % 3;
        // The draw record carries this index back, which is how a drawn record is matched to its
        // item further down.
        item.submodelIndex = index;
        items.push_back(item);
    }
    GrDrawDepths nearest;
    FillDepths(&nearest, 12);
    for (const GrSubmodel & item : items) {
        nearest.shader.Ptr()[item.shaderId] = std::min(nearest.shader.Ptr()[item.shaderId], item.viewDistance);
        nearest.textureSet.Ptr()[item.textureSetId] =
            std::min(nearest.textureSet.Ptr()[item.textureSetId], item.viewDistance);
    }
    std::vector<std::vector<float>> expected;
    for (unsigned order = 1; order < GR_SORTS; ++order) {
        const EGrSortKind kind = IGrDrawGetSortKind(order);
        std::vector<const GrSubmodel *> list;
        for (const GrSubmodel & item : items)
            if (item.sortOrder == order)
                list.push_back(&item);
        std::sort(list.begin(), list.end(), [&](const GrSubmodel * a, const GrSubmodel * b) {
            return Keys(kind, a, nearest) < Keys(kind, b, nearest);
        });
        for (const GrSubmodel * item : list) {
            std::vector<float> keys = Keys(kind, item, nearest);
            // The sort order leads the tuple, so an item drawn from the wrong list cannot pass for
            // one with equal keys.
            keys.insert(keys.begin(), (float)order);
            expected.push_back(keys);
        }
    }
    const std::vector<uint8_t> queue = DrawLists(items);
    std::vector<std::vector<float>> drawn;
    for (const ddirec::Record & record : ddirec::CRecorder::Split({ m_id, queue })) {
        // The items have no dynaset, so each of them is drawn with the geoset command.
        if (record.command != DDI_CMD_DRAW_GEOSET)
            continue;
        const GrSubmodel & item = items.at(record.As<DdiCmdDraw>().submodel);
        std::vector<float> keys = Keys(IGrDrawGetSortKind(item.sortOrder), &item, nearest);
        keys.insert(keys.begin(), (float)item.sortOrder);
        drawn.push_back(keys);
    }
    ASSERT_EQ(expected.size(), drawn.size());
    for (size_t index = 0; index < drawn.size(); ++index)
        ASSERT_EQ(expected[index], drawn[index]) << "draw " << index;
}

//===========================================================================
// Drawing models on a device
//===========================================================================
class GrDrawModelsTest : public CModelDeviceTest {
protected:
    // Models are closed before the base class takes down what they were created on.
    void TearDown () override {
        for (HGrModel model : m_models)
            HandleClose((HHandle)model);
        CModelDeviceTest::TearDown();
    }
    // The fixture owns the handle and closes it in TearDown; a test must not close it as well.
    HGrModel Add (uint32_t submodels) {
        m_models.push_back(CreateVisible(submodels));
        return m_models.back();
    }

    std::vector<HGrModel> m_models;
};

TEST_F(GrDrawModelsTest, CollectedSubmodelsByteForByte) {
    HGrModel model = Add(2);
    GrSubmodel * submodels = Model(model)->m_submodel.Ptr();
    // With one submodel in the last order and one outside it, each flag value picks a different
    // submodel.
    submodels[1].sortOrder = GR_SORT_LAST;
    ASSERT_TRUE(GrDeviceFlush(m_device));
    m_driver.Clear();
    struct Case { uint32_t enabled, flags; int drawn; } cases[] = {
        { 1, 0,                      0 },
        { 1, GR_DRAW_ONLY_LAST_SORT, 1 },    // order 16 only with flag 2
        { 0, 0,                      -1 },   // no enabled submodel: no batch at all
        { 0, GR_DRAW_ONLY_LAST_SORT, -1 },
    };
    for (const Case & c : cases) {
        // Set in every case, because the value stays on the model from one case to the next.
        GrModelSetEnabled(model, c.enabled);
        GrDeviceDrawModels(m_device, 1, &model, c.flags);
        CQueueBytes expected;
        if (c.drawn >= 0) {
            // The collected record: its depth is also its texture set's nearest.
            const GrSubmodel & item = submodels[c.drawn];
            expected.Batch().Shader(item.shaderId, item.shaderFlags).TextureSet(item.textureSetId, item.viewDistance)
                .Draw(item, 1);
        }
        // With no submodel drawn, expected is still empty, so this also checks that no buffer
        // carried a batch.
        EXPECT_EQ(expected.Bytes(), FlushedBatchQueue(m_device, &m_driver))
            << "enabled " << c.enabled << ", flags " << c.flags;
    }
}

TEST_F(GrDrawModelsTest, DrawQueuesEndWithTheSubFrameAndWithTheDevice) {
    HGrModel model = Add(1);
    CIGrModel * ptr = Model(model);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    EXPECT_EQ(2u, ptr->m_renderRefCount) << "held once per draw until the sub-frame closes";
    // Ending the frame releases both holds at once; the flush at the end of the test shows the
    // same for a single one.
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(0u, ptr->m_renderRefCount);

    // A device destroyed while drawing lets go of its queue; the other device's stays.
    HGrDevice other = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(other);
    GrDeviceDrawModels(other, 1, &model, 0);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    EXPECT_EQ(2u, ptr->m_renderRefCount);
    GrDeviceDestroy(other);
    // One hold from each device made two; destroying the other device gives back its own and
    // leaves this one's until the flush.
    EXPECT_EQ(1u, ptr->m_renderRefCount);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(0u, ptr->m_renderRefCount);
}

TEST_F(GrDrawModelsTest, TenThousandSubmodelsAllocateNothingAfterAWarmUpFrame) {
    std::vector<HGrModel> models;
    for (unsigned index = 0; index < 100; ++index)
        models.push_back(Add(100));
    // The warm-up draws the same 100 models of 100 submodels, so the arrays reach the size the
    // measured frame needs.
    GrDeviceDrawModels(m_device, (uint32_t)models.size(), models.data(), 0);
    GrDeviceEndFrame(m_device);
    m_driver.Clear();

    const unsigned before = MemGetAllocCount();
    GrDeviceDrawModels(m_device, (uint32_t)models.size(), models.data(), 0);
    // Read before the frame ends, so the figure covers the draw call and not the hand-over to the
    // driver. Keep other work out from between the two readings.
    EXPECT_EQ(before, MemGetAllocCount()) << "collection, sorting and batches in the steady state";
    GrDeviceEndFrame(m_device);
    unsigned draws = 0;
    for (const ddirec::Record & record : m_driver.Records())
        draws += record.command == DDI_CMD_DRAW_GEOSET;
    EXPECT_EQ(10000u, draws);
}

using GrDrawModelsDeathTest = GrDrawModelsTest;

// The alias gives the suite a name ending in DeathTest, which googletest runs ahead of other
// suites. The statement in EXPECT_DEATH runs in a child process, so the handle made there does not
// exist in this one. The patterns match the text of the failing assertions and have to follow any
// change to it.
TEST_F(GrDrawModelsDeathTest, MisuseFails) {
    // A geoset behind a model's tag: its type is checked, not assumed.
    EXPECT_DEATH({
        HGrModel model = (HGrModel)HandleCreate(IGrGeosetFromHandle(m_geoset), "HGrModel", HANDLE_KEY_GR_MODEL);
        GrDeviceDrawModels(m_device, 1, &model, 0);
    }, "ptr->m_type == type");
    // Sort order 0 is never drawn: a submodel collected into its list is an error.
    HGrModel model = Add(1);
    // Set outside EXPECT_DEATH, so that the draw call is the one thing that can end the child
    // process.
    Model(model)->m_submodel.Ptr()[0].sortOrder = GR_SORT_DEFAULT;
    EXPECT_DEATH(GrDeviceDrawModels(m_device, 1, &model, 0), "!array\\[GR_SORT_DEFAULT\\].Count\\(\\)");
}

} // namespace
