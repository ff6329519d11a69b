/*
 * Checks how lights are gathered for a draw, using a recording driver. Lights live in zones;
 * GrLightGather picks those that reach a bounding box, gives each one of 32 driver slots and
 * returns the slots as a mask, while the values go out as records at the flush, and again after a
 * change or a release of the slots. The fixture's Gather joins both steps, so a test can tell
 * lights in use (the mask) from lights sent (the records). The batch mask collects the slots of
 * one batch and is set to 0 to begin another.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "grtest.h"

using ddirec::FloatWord;
using ddirec::Record;
using ddirec::Words;

namespace {

using grtest::INF;

// What one gather did: its result, its draw mask and the lights it sent (command 29
// records, in order).
struct Gathered {
    bool                ok;
    uint32_t            drawMask;
    std::vector<Record> sent;
};

GrBound Around (float x, float y, float z, float half) {
    GrBound bound;
    GrBoundFromBox(&bound, { x - half, y - half, z - half }, { x + half, y + half, z + half });
    return bound;
}

class LightTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        // Slots keep their lights after a gather, so they are emptied here and the first gather of
        // a test has to send its lights.
        GrLightReleaseSlots();
        // TearDown expects this same count again, so each test must close every light and zone it
        // made and release its clones.
        m_zones = IGrLightGetZoneCount();
    }
    void TearDown () override {
        GrDeviceDestroy(m_device);
        EXPECT_EQ(m_zones, IGrLightGetZoneCount()) << "a zone outlived its handles and lights";
    }

    // One gather for a draw in `zone` (null: the current zone), then a flush that
    // keeps the slots.
    Gathered Gather (CGrLightZone * zone, uint32_t * batchMask, const GrBound & bound = Around(0, 0, 0, 1),
                     CGrLightZone * extra = nullptr) {
        Gathered gathered;
        gathered.ok = GrLightGather(m_deviceId, zone, extra, bound, 1, &gathered.drawMask, batchMask);
        // The light records come out of the flush, not the gather, so the recorder is cleared in
        // between: this drops earlier commands without losing a light. The call disables no caps,
        // the 0, and serves for the flush it causes.
        m_driver.Clear();
        GrDeviceDisableCaps(m_device, 0);
        for (const Record & record : m_driver.Records()) {
            if (record.command == DDI_CMD_LIGHT)
                gathered.sent.push_back(record);
        }
        return gathered;
    }
    Gathered Gather (HGrLightZone zone) {
        uint32_t batch = 0;
        return Gather(IGrLightZoneFromHandle(zone), &batch);
    }

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    uint32_t          m_deviceId = 0;
    unsigned          m_zones = 0;
};

// Word 2 of a light record is the slot number, and bit n of a draw mask stands for slot n.
uint32_t Bit (const Record & record) {
    return 1u << record.Word(2);
}

TEST_F(LightTest, CommandTwentyNineCarriesTheLightsValues) {
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 0xFF102030, 2);
    GrLightSetAmbient(light, 0x00FF0080, 0.5f);
    GrLightSetPosition(light, { 1, 2, 3 }, false);
    GrLightSetRange(light, 4, 40);

    const Gathered first = Gather(zone);
    EXPECT_TRUE(first.ok);
    ASSERT_EQ(1u, first.sent.size());
    // The record is 15 words, the 60 bytes given in word 0: size, command, slot, type, three
    // diffuse and three ambient colours from blue to red, position, then the two range distances.
    // Diffuse blue 0x30 at intensity 2 is 48 x 2 / 255, about 0.376; the ambient colour has its
    // own intensity of 0.5.
    const Record & record = first.sent[0];
    EXPECT_EQ(first.drawMask, Bit(record));
    // Blue, green, red: byte x intensity / 255, worked out in double precision.
    EXPECT_EQ(Words({ 60, DDI_CMD_LIGHT, record.Word(2), GR_LIGHT_OMNI,
        FloatWord((float)(0x30 * 2.0 / 255)), FloatWord((float)(0x20 * 2.0 / 255)), FloatWord((float)(0x10 * 2.0 / 255)),
        FloatWord((float)(0x80 * 0.5 / 255)), FloatWord(0), FloatWord((float)(0xFF * 0.5 / 255)),
        FloatWord(1), FloatWord(2), FloatWord(3), FloatWord(4), FloatWord(40) }), record.bytes);

    // Unchanged, the driver still has it.
    EXPECT_TRUE(Gather(zone).sent.empty());
    // An equal position or range changes nothing; an equal colour sends it again.
    GrLightSetPosition(light, { 1, 2, 3 }, false);
    GrLightSetRange(light, 4, 40);
    EXPECT_TRUE(Gather(zone).sent.empty());
    GrLightSetDiffuse(light, 0xFF102030, 2);
    EXPECT_EQ(1u, Gather(zone).sent.size());
    GrLightSetPosition(light, { 1, 2, 4 }, false);
    EXPECT_EQ(1u, Gather(zone).sent.size());
    // Releasing every slot sends it again.
    GrLightReleaseSlots();
    EXPECT_EQ(1u, Gather(zone).sent.size());

    HandleClose((HHandle)light);
    HandleClose((HHandle)zone);
}

TEST_F(LightTest, AlternatingLightsKeepTheirSlots) {
    HGrLightZone a = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    HGrLightZone b = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    HGrLight first = GrLightCreateInZone(a, GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 1);
    HGrLight second = GrLightCreateInZone(b, GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 1);
    // Both gathers start a fresh batch, so the batch mask does not keep B off A's slot; the
    // different masks show that a slot still holding another light is passed over while others are
    // free.
    const Gathered fromA = Gather(a);
    const Gathered fromB = Gather(b);
    ASSERT_EQ(1u, fromA.sent.size());
    ASSERT_EQ(1u, fromB.sent.size());
    EXPECT_NE(fromA.drawMask, fromB.drawMask);
    for (unsigned round = 0; round < 5; ++round) {
        const Gathered againA = Gather(a);
        const Gathered againB = Gather(b);
        EXPECT_TRUE(againA.sent.empty() && againB.sent.empty()) << round;
        EXPECT_EQ(fromA.drawMask, againA.drawMask);
        EXPECT_EQ(fromB.drawMask, againB.drawMask);
    }
    HandleClose((HHandle)first);
    HandleClose((HHandle)second);
    HandleClose((HHandle)a);
    HandleClose((HHandle)b);
}

TEST_F(LightTest, TheThirtyThirdLightOfABatchFindsNoSlot) {
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    std::vector<HGrLight> lights;
    for (unsigned i = 0; i < 33; ++i)
        lights.push_back(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 0xFF000000 | i, 1));
    uint32_t batch = 0;
    const Gathered full = Gather(IGrLightZoneFromHandle(zone), &batch);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(0xFFFFFFFFu, full.drawMask);
    EXPECT_EQ(0xFFFFFFFFu, batch);
    EXPECT_EQ(32u, full.sent.size());
    // A disabled light gives its slot back: the one left over takes it, and only it
    // is sent.
    GrLightDisable(lights[5]);
    // A new batch must begin at 0; the old mask marks all 32 slots as used by the batch.
    batch = 0;
    const Gathered next = Gather(IGrLightZoneFromHandle(zone), &batch);
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(0xFFFFFFFFu, next.drawMask);
    // Directional lights are put at the front, so lights[32] is gathered first and lights[0] last,
    // which is why the one left over has colour 0.
    ASSERT_EQ(1u, next.sent.size());
    EXPECT_EQ(FloatWord(0), next.sent[0].Word(4));     // the first light, colour 0
    for (HGrLight light : lights)
        HandleClose((HHandle)light);
    HandleClose((HHandle)zone);
}

TEST_F(LightTest, RangesCullByBoxUnlessTheNearDistanceIsInfinite) {
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    HGrLight unculled = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
    HGrLight ranged = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
    GrLightSetPosition(unculled, { 100, 0, 0 }, false);
    GrLightSetRange(unculled, INF, 1);
    GrLightSetPosition(ranged, { 100, 0, 0 }, false);
    GrLightSetRange(ranged, 1, 5);
    uint32_t batch = 0;
    // The lights at x = 100 are 99 units from this box, which ends at x = 1, beyond the far range
    // of 5; the second box ends at 98, just 2 units away. The infinite near distance keeps the
    // other light in both times despite its far value of 1.
    const Gathered distant = Gather(IGrLightZoneFromHandle(zone), &batch, Around(0, 0, 0, 1));
    EXPECT_EQ(1u, distant.sent.size());
    EXPECT_EQ(1, __builtin_popcount(distant.drawMask));
    batch = 0;
    const Gathered close = Gather(IGrLightZoneFromHandle(zone), &batch, Around(97, 0, 0, 1));
    EXPECT_EQ(2, __builtin_popcount(close.drawMask));
    // Omni lights only when the caller wants them.
    uint32_t draw = 7;
    batch = 0;
    EXPECT_TRUE(GrLightGather(m_deviceId, IGrLightZoneFromHandle(zone), nullptr, Around(97, 0, 0, 1), 0, &draw,
        &batch));
    // The preset 7 has to be overwritten: with omni lights not wanted there is nothing to gather,
    // which counts as success with an empty mask.
    EXPECT_EQ(0u, draw);
    HandleClose((HHandle)unculled);
    HandleClose((HHandle)ranged);
    HandleClose((HHandle)zone);
}

TEST_F(LightTest, ZonesDefaultCurrentAndExclusive) {
    EXPECT_EQ(nullptr, GrLightZoneGetCurrent());
    // The first light in no zone makes the default zone, current.
    HGrLight sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 1);
    CGrLightZone * defaultZone = GrLightZoneGetCurrent();
    ASSERT_TRUE(defaultZone);
    HGrLight moon = GrLightCreate(GR_LIGHT_DIRECTIONAL, 0xFF808080, 1);
    EXPECT_EQ(defaultZone, GrLightZoneGetCurrent());

    HGrLightZone open = GrLightZoneCreate(0);
    HGrLightZone exclusive = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    HGrLight lamp = GrLightCreateInZone(open, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
    HGrLight torch = GrLightCreateInZone(exclusive, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
    // The default zone, gathered once for its own draws; after an open zone's lights;
    // never for an exclusive zone.
    uint32_t batch = 0;
    EXPECT_EQ(2u, Gather(nullptr, &batch).sent.size());
    batch = 0;
    EXPECT_EQ(2, __builtin_popcount(Gather(nullptr, &batch).drawMask));
    batch = 0;
    // One lamp plus the default zone's two directional lights make 3; the exclusive zone below
    // yields its torch alone.
    EXPECT_EQ(3, __builtin_popcount(Gather(IGrLightZoneFromHandle(open), &batch).drawMask));
    batch = 0;
    EXPECT_EQ(1, __builtin_popcount(Gather(IGrLightZoneFromHandle(exclusive), &batch).drawMask));
    // An extra zone comes first.
    batch = 0;
    GrLightReleaseSlots();
    // The lamp of the extra zone and the torch make 2, so an open zone passed as the extra one
    // does not bring in the default zone's lights. The slots were released to get a record for
    // both.
    const Gathered withExtra = Gather(IGrLightZoneFromHandle(exclusive), &batch, Around(0, 0, 0, 1),
        IGrLightZoneFromHandle(open));
    ASSERT_EQ(2u, withExtra.sent.size());
    EXPECT_EQ(GR_LIGHT_OMNI, withExtra.sent[0].Word(3));
    EXPECT_EQ(2, __builtin_popcount(withExtra.drawMask));

    // Selecting zones; destroying the current zone makes the default current.
    GrLightZoneSelect(open);
    EXPECT_EQ(IGrLightZoneFromHandle(open), GrLightZoneGetCurrent());
    HandleClose((HHandle)lamp);
    HandleClose((HHandle)open);
    EXPECT_EQ(defaultZone, GrLightZoneGetCurrent());
    // The default zone lives while its lights do; when it goes, nothing is current.
    HandleClose((HHandle)sun);
    HandleClose((HHandle)moon);
    EXPECT_EQ(nullptr, GrLightZoneGetCurrent());
    GrLightZoneSelect(exclusive);
    // With no default zone left, selecting the default clears the current zone and does not create
    // a new one.
    GrLightZoneSelectDefault();
    EXPECT_EQ(nullptr, GrLightZoneGetCurrent());
    HandleClose((HHandle)torch);
    HandleClose((HHandle)exclusive);
}

TEST_F(LightTest, DirectionalLightsGoFirstAndReturnThere) {
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    HGrLight omni = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
    HGrLight first = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 0xFF000001, 1);
    HGrLight second = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 0xFF000002, 1);
    // Each directional light goes to the front of the list: creating both gives second, first, and
    // turning the first off and on moves it ahead again. The omni light stays behind them although
    // it was created before.
    GrLightDisable(first);
    GrLightEnable(first);
    GrLightEnable(first);                       // already on: nothing
    const Gathered gathered = Gather(zone);
    ASSERT_EQ(3u, gathered.sent.size());
    EXPECT_EQ(FloatWord((float)(1 / 255.0)), gathered.sent[0].Word(4));
    EXPECT_EQ(FloatWord((float)(2 / 255.0)), gathered.sent[1].Word(4));
    EXPECT_EQ(GR_LIGHT_OMNI, gathered.sent[2].Word(3));
    GrLightDisable(second);
    EXPECT_EQ(2, __builtin_popcount(Gather(zone).drawMask));

    // Directions are normalised, through the world transform when asked.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformRotate(GR_TRANSFORM_WORLD, 1.5707964f, { 0, 0, 1 });
    GrLightSetDirection(first, { 3, 0, 0 }, true);
    const Gathered turned = Gather(zone);
    ASSERT_EQ(1u, turned.sent.size());
    float direction[3];
    // Byte 40 is word 10, which holds the direction for this type where an omni light has its
    // position.
    memcpy(direction, turned.sent[0].bytes.data() + 40, sizeof(direction));
    const GrMatrix & world = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    EXPECT_NEAR(world.m[0][0], direction[0], 1e-5);     // row i of the rotation . (1, 0, 0)
    EXPECT_NEAR(world.m[1][0], direction[1], 0.005);
    // A quarter turn about z takes x onto the y axis, and the absolute value leaves the sense of
    // the turn open. `world` refers to the top of the transform stack, so these checks have to
    // come before the reset below.
    EXPECT_NEAR(1, fabs(direction[1]), 0.005);
    GrTransformIdentity(GR_TRANSFORM_WORLD);

    // A death test runs its call in a child process, so the lights here are unchanged and can
    // still be closed; the text is a pattern matched against the failed assertion's output.
    EXPECT_DEATH(GrLightSetDirection(omni, { 1, 0, 0 }, false), "m_type == GR_LIGHT_DIRECTIONAL");
    EXPECT_DEATH(GrLightSetRange(first, 1, 2), "m_type != GR_LIGHT_DIRECTIONAL");
    HandleClose((HHandle)omni);
    HandleClose((HHandle)first);
    HandleClose((HHandle)second);
    HandleClose((HHandle)zone);
}

TEST_F(LightTest, PartitionsHoldRangedOmniLights) {
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    // Tiles of 2 x 96 units over 0..1536: 8 x 8 tiles.
    GrLightZoneSetPartition(zone, { 0, 0, 1536, 1536 }, 2);
    HGrLight everywhere = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
    HGrLight wide = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
    HGrLight small = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
    // With a reach of 300 around 384 the wide light spans 84 to 684, which is tiles 0 to 3 on each
    // axis, 4 x 4; the small one spans 1180 to 1220, inside tile 6.
    GrLightSetPosition(wide, { 384, 384, 0 }, false);
    GrLightSetRange(wide, 0, 300);             // over 16 tiles around (384, 384)
    GrLightSetPosition(small, { 1200, 1200, 0 }, false);
    GrLightSetRange(small, 0, 20);

    // A draw over many of the wide light's tiles gathers it once.
    uint32_t batch = 0;
    // The box runs from 234 to 534 on both axes and touches tiles 1 and 2 of each, so the wide
    // light is met in four tiles yet must take one slot.
    const Gathered close = Gather(IGrLightZoneFromHandle(zone), &batch, Around(384, 384, 0, 150));
    EXPECT_EQ(2u, close.sent.size());
    EXPECT_EQ(2, __builtin_popcount(close.drawMask));
    batch = 0;
    const Gathered corner = Gather(IGrLightZoneFromHandle(zone), &batch, Around(1200, 1210, 0, 5));
    EXPECT_EQ(2, __builtin_popcount(corner.drawMask));
    batch = 0;
    const Gathered nowhere = Gather(IGrLightZoneFromHandle(zone), &batch, Around(1000, 100, 0, 5));
    EXPECT_EQ(1, __builtin_popcount(nowhere.drawMask));      // the unranged light only

    // Moving and disabling take lights in and out of the partition.
    GrLightSetPosition(small, { 1000, 100, 0 }, false);
    batch = 0;
    EXPECT_EQ(2, __builtin_popcount(Gather(IGrLightZoneFromHandle(zone), &batch, Around(1000, 100, 0, 5)).drawMask));
    GrLightDisable(small);
    batch = 0;
    EXPECT_EQ(1, __builtin_popcount(Gather(IGrLightZoneFromHandle(zone), &batch, Around(1000, 100, 0, 5)).drawMask));
    // The light is switched on before the partition is replaced, so it is one of those to carry
    // over. The new tiles are 4 x 96 = 384 units, again 8 x 8 over 3072.
    GrLightEnable(small);

    // A new partition takes over the lights of the old one.
    GrLightZoneSetPartition(zone, { 0, 0, 3072, 3072 }, 4);
    batch = 0;
    EXPECT_EQ(2, __builtin_popcount(Gather(IGrLightZoneFromHandle(zone), &batch, Around(1000, 100, 0, 5)).drawMask));
    batch = 0;
    EXPECT_EQ(2, __builtin_popcount(Gather(IGrLightZoneFromHandle(zone), &batch, Around(384, 384, 0, 5)).drawMask));

    // A clone copies every light, in the list and in the partition, and owns them.
    CGrLightZone * clone = GrLightZoneClone(IGrLightZoneFromHandle(zone));
    EXPECT_EQ(m_zones + 2, IGrLightGetZoneCount());
    HandleClose((HHandle)small);
    batch = 0;
    const Gathered cloned = Gather(clone, &batch, Around(1000, 100, 0, 5));
    EXPECT_EQ(2, __builtin_popcount(cloned.drawMask));
    EXPECT_EQ(2u, cloned.sent.size());        // copies are lights of their own
    // The clone came back as a zone and not as a handle, so it is released directly; skipping this
    // would leave the zone count too high in TearDown.
    IGrLightZoneRelease(clone);

    HandleClose((HHandle)everywhere);
    HandleClose((HHandle)wide);
    HandleClose((HHandle)zone);
}

TEST_F(LightTest, TheFramesStatisticGoesToTheCounters) {
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    std::vector<HGrLight> lights;
    for (unsigned i = 0; i < 3; ++i)
        lights.push_back(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 1));
    GrLightEndFrame();
    const uint32_t before = GrPerfGetCounter(GR_COUNTER_ZONE_LIGHTS, GR_PERIOD_CURRENT);
    Gather(zone);
    // The two gathers of this frame take 3 and 2 lights; the counter rises by 3, not 5, so the
    // draws of one zone are not summed.
    GrLightDisable(lights[0]);
    Gather(zone);
    GrLightEndFrame();
    EXPECT_EQ(before + 3, GrPerfGetCounter(GR_COUNTER_ZONE_LIGHTS, GR_PERIOD_CURRENT));
    GrLightEndFrame();
    EXPECT_EQ(before + 3, GrPerfGetCounter(GR_COUNTER_ZONE_LIGHTS, GR_PERIOD_CURRENT));
    for (HGrLight light : lights)
        HandleClose((HHandle)light);
    HandleClose((HHandle)zone);
}

} // namespace
