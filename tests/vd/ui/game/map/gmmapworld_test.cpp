// The world map on the interface's test fixture (the recording driver): how it opens by
// the world's size and the player's position, the hold that zooms out against the move
// that drags, the zoom animations, the tags it shows and the travel it asks for, and the
// port list's rules.
#include <cmath>
#include <cstdio>
#include <vector>
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/oddpicture.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "vd/ui/ui.h"
#include "vd/ui/uitest.h"

using namespace uitest;

namespace gmmapworldtest {

const uint32_t MAP = 860;                       // the player's map
const uint32_t TRAVEL_DISTRICT = 0x1000017A;
const uint32_t TRAVEL_HALL = 0x10000177;
const uint32_t TAG_FIRST = 8;

struct Sent {
    uint32_t msgId;
    GmTravelRequest request;
};
std::vector<Sent> s_sent;

// The world map's parent: records the travel broadcasts.
uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == TRAVEL_DISTRICT || hdr.msgId == TRAVEL_HALL) {
        Sent sent = { hdr.msgId, {} };
        if (hdr.msgId == TRAVEL_DISTRICT && data)
            sent.request = *(const GmTravelRequest *)data;
        s_sent.push_back(sent);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A map chooser (the world map's child 3): answers message 80 with its map.
uint32_t s_chosen = MISSIONS;
uint32_t ChooserProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_EX + 10 && result) {
        uint32_t * choice = (uint32_t *)result;
        choice[0] = s_chosen;
        choice[1] = 1;
        choice[2] = 0;
        choice[3] = 4;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmMapWorldTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
        missiontest::Context().mapId = MAP;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        s_sent.clear();
        s_chosen = MISSIONS;
    }
    void TearDown () override {
        if (m_parent)
            FrameDestroy(m_parent);
        for (CBitArray & bits : CharCliGetContext()->missionBits)
            bits.Clear();
        ConstMissionStandInReset();
        MapUnload();
        UiTest::TearDown();
    }
    // A row of a map on world w at icon point (x, y) with an outpost rectangle around it.
    static ConstMissionClientData Row (uint32_t world, uint32_t x, uint32_t y, uint32_t type = 0,
        uint32_t flags = 0) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.world = world;
        row.mapType = type;
        row.flags = flags;
        row.position[0] = x;
        row.position[1] = y;
        const uint32_t rect[4] = { x - 20, y - 20, x + 20, y + 20 };
        for (unsigned i = 0; i < 4; ++i)
            row.rect[0][i] = rect[i];
        return row;
    }
    static void Reach (uint32_t map) { CharCliGetContext()->missionBits[4].Set(map); }
    // The world map of a world, 800 x 600, laid out.
    FrameId Open (uint32_t world) {
        m_parent = FrameCreate(Root(), 0, 900, RecorderProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 800, 600 });
        for (uint32_t msg : { TRAVEL_DISTRICT, TRAVEL_HALL })
            FrameSubscribeMsg(m_parent, msg);
        const FrameId w = FrameCreate(m_parent, 0xA0, 133, GmMapWorldProc, (void *)(uintptr_t)world, nullptr);
        FrameSetRect(w, { 0, 0 }, { 800, 600 });
        Turn();
        return w;
    }
    static GmMapWorldProbe Probe (FrameId w) {
        GmMapWorldProbe p = {};
        EXPECT_TRUE(GmMapWorldProbeForTests(w, &p));
        return p;
    }
    static void Tick (FrameId w, float seconds) {
        FrameMsgSend(FrameFromPublicId(w), FRAME_MSG_TICK, &seconds, nullptr);
    }
    static void Mouse (FrameId w, uint32_t msgId, float fx, float fy, uint32_t button, uint32_t held,
        uint32_t dbl = 0) {
        // Frame units to the -1..1 the world map's mouse messages carry.
        FrameMouseMsg m = {};
        m.x = fx / 800 * 2 - 1;
        m.y = fy / 600 * 2 - 1;
        m.button = button;
        m.buttonState = held;
        m.flag = dbl;
        FrameMsgSend(FrameFromPublicId(w), msgId, &m, nullptr);
    }
    FrameId m_parent = 0;
};

// World 0 (8192 x 9216 view units) zooms; world 1 (1536 x 1440) does not. The player's
// position on a map below the world is its icon point, unknown when a coordinate is 0.
// A detail chunk's file is outside data: a picture of sides no texture takes is logged
// and gives no texture (the chunk is left out); a texture's sides give its texture. A
// table of sides, then a seeded fuzz.
TEST_F(GmMapWorldTest, ChunkPicturesOfOddSidesGiveNoTexture) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    const std::vector<oddpicture::Sides> sides = oddpicture::TableAndFuzzSides(seed, 40, 600);
    for (const oddpicture::Sides & c : sides) {
        for (bool dxt1 : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (dxt1 ? " DXT1" : " ARGB"));
            const std::vector<uint8_t> file = oddpicture::Dds(c.w, c.h, 0xFF305070, dxt1);
            CLogLines log;
            EXPECT_EQ(nullptr, GmMapChunkTexture(0, 3, 4, (unsigned)file.size(), file.data()));
            // The log drops a repeat of the same line: the ARGB picture says it.
            if (!dxt1) {
                EXPECT_TRUE(log.Saw(L"no texture"));
            }
        }
    }
    const std::vector<uint8_t> good = oddpicture::Dds(8, 16, 0xFF305070, true);
    HGrTexture texture = GmMapChunkTexture(0, 3, 4, (unsigned)good.size(), good.data());
    EXPECT_TRUE(texture) << "a texture's sides";
    GrTextureDestroy(texture);
    const uint8_t junk[16] = { 1, 2, 3 };
    EXPECT_EQ(nullptr, GmMapChunkTexture(0, 3, 4, sizeof(junk), junk)) << "no picture";
}

TEST_F(GmMapWorldTest, OpensByTheWorldsSizeAndThePlayersPosition) {
    struct Case {
        const char * name;
        uint32_t world, x, y, belowY;           // belowY: the rectangle's top, 0 for the icon's
        uint32_t state;
        bool     zoomable;
    };
    const Case cases[] = {
        { "small world, position unknown", 1, 300, 400, 0, 2, false },
        { "large world, position unknown", 0, 3000, 3600, 0, 3, true },
        { "large world, map below it", 0, 400, 9400, 9300, 2, true },
        { "large world, below it at x 0", 0, 0, 9400, 9300, 3, true },
    };
    for (const Case & c : cases) {
        ConstMissionClientData row = Row(c.world, c.x, c.y);
        if (c.belowY) {
            row.rect[0][1] = c.belowY;
            row.rect[0][3] = c.belowY + 100;
            row.rect[0][0] = 300;
            row.rect[0][2] = 500;
        }
        ConstMissionStandIn(MAP, row);
        const FrameId w = Open(c.world);
        const GmMapWorldProbe p = Probe(w);
        EXPECT_EQ(c.state, p.state) << c.name;
        EXPECT_EQ(c.zoomable, p.zoomable) << c.name;
        EXPECT_FLOAT_EQ(c.state == 2 ? 1.0f : 0.0f, p.t) << c.name;
        if (c.world == 1) {
            // A world smaller than the frame centres on the world.
            const ConstWorldData & world = ConstWorldGetData(1);
            EXPECT_FLOAT_EQ(world.x + world.width / 2.0f, p.centre[0]) << c.name;
            EXPECT_FLOAT_EQ(world.y + world.height / 2.0f, p.centre[1]) << c.name;
        }
        FrameDestroy(m_parent);
        m_parent = 0;
    }
}

// Zoomed in on a zoomable world: a left press held 0.2 s zooms out over 0.4 s; a move of 3
// frame units while held drags instead (2.9 does not); a press let go early stays; a
// click zoomed out zooms in at that point, easing by 3p^2 - 2p^3.
TEST_F(GmMapWorldTest, HoldZoomsOutMoveDragsAndClickZoomsIn) {
    ConstMissionClientData row = Row(0, 400, 9400);
    row.rect[0][1] = 9300;
    row.rect[0][3] = 9400;
    ConstMissionStandIn(MAP, row);
    const FrameId w = Open(0);
    ASSERT_EQ(2u, Probe(w).state);

    Mouse(w, FRAME_MSG_MOUSE_MOVE, 400, 300, 0, 0);
    Mouse(w, FRAME_MSG_BUTTON_DOWN, 400, 300, 0, 1);
    Mouse(w, FRAME_MSG_MOUSE_MOVE, 402.9f, 300, 0, 1);
    EXPECT_EQ(2u, Probe(w).state) << "2.9 units";
    Mouse(w, FRAME_MSG_MOUSE_MOVE, 400, 303, 0, 1);
    EXPECT_EQ(0u, Probe(w).state) << "3 units";
    const float before = Probe(w).centre[0];
    Mouse(w, FRAME_MSG_MOUSE_MOVE, 350, 303, 0, 1);
    EXPECT_NEAR(before + 50, Probe(w).centre[0], 0.01f) << "the map follows the hand";
    Turn(300);
    EXPECT_EQ(0u, Probe(w).state) << "a drag never zooms out";
    Mouse(w, FRAME_MSG_BUTTON_UP, 350, 303, 0, 0);
    EXPECT_EQ(2u, Probe(w).state);

    // A click let go before the hold time leaves the map zoomed in.
    Mouse(w, FRAME_MSG_BUTTON_DOWN, 350, 303, 0, 1);
    Turn(100);
    Mouse(w, FRAME_MSG_BUTTON_UP, 350, 303, 0, 0);
    Turn(300);
    EXPECT_EQ(2u, Probe(w).state);

    Mouse(w, FRAME_MSG_BUTTON_DOWN, 350, 303, 0, 1);
    Turn(210);
    EXPECT_EQ(5u, Probe(w).state);
    float last = 1;
    for (unsigned i = 0; i < 3; ++i) {
        Turn(50);
        const GmMapWorldProbe p = Probe(w);
        ASSERT_EQ(5u, p.state) << i;
        EXPECT_LT(p.t, last) << i;
        EXPECT_GT(p.t, 0) << i;
        last = p.t;
    }
    Turn(250);
    EXPECT_EQ(3u, Probe(w).state);
    EXPECT_FLOAT_EQ(0, Probe(w).t);
    Mouse(w, FRAME_MSG_BUTTON_UP, 350, 303, 0, 0);

    // Zooming in: t follows the smoothstep of the progress, which each tick advances by
    // its elapsed time over 0.4 s.
    Mouse(w, FRAME_MSG_BUTTON_DOWN, 200, 200, 0, 1);
    EXPECT_EQ(4u, Probe(w).state);
    for (const float p : { 0.25f, 0.5f, 0.75f }) {
        Tick(w, 0.1f);
        EXPECT_NEAR(3 * p * p - 2 * p * p * p, Probe(w).t, 1e-4f) << p;
        EXPECT_EQ(4u, Probe(w).state) << p;
    }
    Tick(w, 0.1f);
    EXPECT_EQ(2u, Probe(w).state);
    EXPECT_FLOAT_EQ(1, Probe(w).t);
}

// Tags and travel on world 1 (it does not zoom): a reached map of every kind shows a tag;
// a guild hall only when it is the player's, a port-only map only beside a port. A tag's
// double click travels with the preferred district (a map that stands for its successor
// travels there); the travel dialog's Travel does the same; a chosen guild hall travels
// with the guild record and a port-only map not at all.
TEST_F(GmMapWorldTest, TagsAndTravel) {
    enum : uint32_t { PLAIN = 8, STANDS_FOR = 15, SUCCESSOR = 22, HALL = 29, PORT_ONLY = 36, UNREACHED = 43 };
    ConstMissionStandIn(MAP, Row(1, 300, 400));
    ConstMissionStandIn(PLAIN, Row(1, 500, 500));
    ConstMissionClientData standsFor = Row(1, 600, 600, 0, CONST_MISSION_SHOW_SUCCESSOR);
    standsFor.successor = SUCCESSOR;
    ConstMissionStandIn(STANDS_FOR, standsFor);
    ConstMissionStandIn(SUCCESSOR, Row(1, 700, 700));
    ConstMissionStandIn(HALL, Row(1, 800, 800, 4));
    ConstMissionStandIn(PORT_ONLY, Row(1, 900, 900, 0, 0x10000));
    ConstMissionStandIn(UNREACHED, Row(1, 1000, 1000));
    for (uint32_t map : { PLAIN, STANDS_FOR, SUCCESSOR, HALL })
        Reach(map);
    const FrameId w = Open(1);
    ASSERT_EQ(2u, Probe(w).state);
    for (uint32_t map : { PLAIN, STANDS_FOR, SUCCESSOR })
        EXPECT_TRUE(FrameGetChild(w, TAG_FIRST + map)) << map;
    for (uint32_t map : { HALL, PORT_ONLY, UNREACHED })
        EXPECT_FALSE(FrameGetChild(w, TAG_FIRST + map)) << map;

    struct Case { uint32_t tag; uint32_t map; };
    for (const Case & c : { Case { PLAIN, PLAIN }, Case { STANDS_FOR, SUCCESSOR } }) {
        s_sent.clear();
        Mouse(FrameGetChild(FrameGetChild(w, TAG_FIRST + c.tag), 0), FRAME_MSG_BUTTON_DOWN, 0, 0, 0, 1, 1);
        ASSERT_EQ(1u, s_sent.size()) << c.tag;
        int32_t territory = -1, language = -1;
        UiGetPreferredDistrict(c.map, &territory, &language);
        EXPECT_EQ(TRAVEL_DISTRICT, s_sent[0].msgId);
        EXPECT_EQ(c.map, s_sent[0].request.mapId) << c.tag;
        EXPECT_EQ(territory, s_sent[0].request.territory) << c.tag;
        EXPECT_EQ((uint32_t)language, s_sent[0].request.language) << c.tag;
        EXPECT_EQ(0u, s_sent[0].request.district) << c.tag;
    }

    // The travel dialog: a single click opens it, its Travel sends and closes it.
    s_sent.clear();
    Mouse(FrameGetChild(FrameGetChild(w, TAG_FIRST + PLAIN), 0), FRAME_MSG_BUTTON_DOWN, 0, 0, 0, 1);
    const FrameId info = FrameGetChild(w, 5);
    ASSERT_TRUE(info);
    EXPECT_TRUE(s_sent.empty());
    FrameNotifyParent(FrameGetChild(info, 2), 6, 0, 0);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(PLAIN, s_sent[0].request.mapId);
    EXPECT_FALSE(FrameGetChild(w, 5));

    // A chosen map (child 3): the guild hall travels as a hall, a port-only map not at all.
    const FrameId chooser = FrameCreate(w, 0, 3, ChooserProc, nullptr, nullptr);
    struct Chosen { uint32_t map; size_t sent; uint32_t msgId; };
    for (const Chosen & c : { Chosen { HALL, 1, TRAVEL_HALL }, Chosen { PORT_ONLY, 0, 0 },
                              Chosen { PLAIN, 1, TRAVEL_DISTRICT } }) {
        s_sent.clear();
        s_chosen = c.map;
        FrameNotifyParent(chooser, 11, 0, 0);
        ASSERT_EQ(c.sent, s_sent.size()) << c.map;
        if (c.sent) {
            EXPECT_EQ(c.msgId, s_sent[0].msgId) << c.map;
        }
    }
    EXPECT_EQ(4u, s_sent[0].request.district) << "the chooser's district";
}

// The port list of a role-playing character: each owned chapter's hub that the player has
// reached, then chapter 0's; map 857 only beside a port of its own world (the realm's
// hubs: chapters 0 and 1 map 12 on world 1, chapter 2 map 60 on world 2; 857 on world 1,
// or as a stand-in on world 3).
TEST_F(GmMapWorldTest, PortListAndMap857) {
    struct Case { uint32_t campaigns; std::vector<uint32_t> reached; uint32_t world857; std::vector<uint32_t> ports; };
    const Case cases[] = {
        { 0x2, { 12, 857 }, 1, { 12, 12, 857 } },
        { 0x2, { 12 }, 1, { 12, 12 } },
        { 0x4, { 60, 857 }, 1, { 60, 12, 857 } },
        { 0x2, { 12, 857 }, 3, { 12, 12 } },
        { 0x4, { 857 }, 1, {} },
        { 0x1, { 12, 857 }, 1, {} },            // bit 0 is no chapter
    };
    const ConstMissionClientData realm857 = ConstMissionGetClientData(857);
    for (const Case & c : cases) {
        uint32_t * masks = missiontest::Context().campaignMasks;
        masks[MISSION_CAMPAIGN_OWNED] = c.campaigns;
        masks[MISSION_CAMPAIGN_EXTRA] = 0;
        ConstMissionClientData row = realm857;
        row.world = c.world857;
        ConstMissionStandIn(857, row);
        CharCliGetContext()->missionBits[4].Clear();
        for (uint32_t map : c.reached)
            Reach(map);
        TArray<uint32_t> ports(8);
        GmMapGetPortList(1, &ports);
        std::vector<uint32_t> got(ports.Ptr(), ports.Ptr() + ports.Count());
        EXPECT_EQ(c.ports, got) << c.campaigns << " " << c.reached.size() << " " << c.world857;
    }
}

// A world index the game has no world for opens nothing and logs; with no current map
// (between maps) the world opens without the player's place.
TEST_F(GmMapWorldTest, AWorldPastTheLastOpensNothingAndNoMapOpensTheWorld) {
    ConstMissionStandIn(MAP, Row(1, 300, 400));
    const FrameId w = Open(CONST_WORLDS);
    GmMapWorldProbe p = {};
    EXPECT_FALSE(GmMapWorldProbeForTests(w, &p));
    Turn();
    FrameDestroy(m_parent);
    m_parent = 0;
    missiontest::Context().mapId = MISSIONS;
    const FrameId none = Open(1);
    ASSERT_TRUE(GmMapWorldProbeForTests(none, &p));
    EXPECT_EQ(2u, p.state);
    EXPECT_FALSE(FrameGetChild(none, 1)) << "no guild hall's Leave button";
    Turn();
}

} // namespace gmmapworldtest
