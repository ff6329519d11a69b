// The gadget client on server messages handed to its receive procedures: kinds, gadget
// agents and their views, texts to the interface (traced), the props' commands
// (recorded in place of the map's) and the team texture on the recording driver; bad
// server data logged and dropped; and a seeded fuzz of the messages through the message
// layer.
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/agent/agenttest.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexlocal.h"
#include "vd/char/charfeed.h"
#include "gadgettest.h"
#include "support/ddirecorder.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/composite/composite.h"
#include "vd/guild/guildcli.h"
#include "vd/agentview/agentview.h"
#include "vd/const/constcolor.h"
#include "vd/gadget/gadgetcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/gclocal.h"

namespace {

using agenttest::Bits;
using gadgettest::s_props;
using gadgettest::s_teamProc;
using gadgettest::s_recorder;

// The interface messages' payloads, as text.
std::vector<std::wstring> s_ui;

void TraceGadgetUi (uint32_t msgId, const void * data) {
    switch (msgId) {
        case GADGET_UI_MSG_TEXT: {
            const GadgetCliText & t = *(const GadgetCliText *)data;
            s_ui.push_back(L"a2 " + std::to_wstring(t.value) + L" " + t.text);
            break;
        }
        case GADGET_UI_MSG_TEXT2: {
            const GadgetCliText2 & t = *(const GadgetCliText2 *)data;
            s_ui.push_back(L"a1 " + std::to_wstring(t.value) + L" " + t.text + L" " + std::to_wstring(t.value2) + L" " +
                std::to_wstring(t.value3));
            break;
        }
        case GADGET_UI_MSG_LONG_TEXT: {
            const GadgetCliLongText & t = *(const GadgetCliLongText *)data;
            s_ui.push_back(L"a4 " + std::to_wstring(t.value) + L" " + (t.text ? t.text : L"(null)"));
            break;
        }
        default:
            ADD_FAILURE() << std::hex << msgId;
    }
}

std::vector<uint32_t> Name (const wchar_t text[], unsigned chars) {
    std::vector<uint32_t> words(chars / 2, 0);
    for (unsigned i = 0; text[i] && i + 1 < chars; ++i)
        words[i / 2] |= (uint32_t)(uint16_t)text[i] << (i % 2 * 16);
    return words;
}

// A record: the words, then a string slot of chars units (optional), then more words.
std::vector<uint32_t> Record (std::vector<uint32_t> head, const wchar_t * text = nullptr, unsigned chars = 0,
    std::vector<uint32_t> tail = {}) {
    if (text) {
        const std::vector<uint32_t> words = Name(text, chars);
        head.insert(head.end(), words.begin(), words.end());
    }
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

int Send (const std::vector<uint32_t> & record) {
    EXPECT_EQ(1, agenttest::Dispatch(record)) << record[0];
    return 1;
}

void Kind (uint32_t kind, uint32_t flags, const wchar_t name[]) {
    Send(Record({ 266, kind, 0x7E00 + kind, flags, 100 }, name, GADGET_CLI_NAME_CHARS));
}

class GadgetTest : public ::testing::Test {
protected:
    void SetUp () override {
        // The handlers are the channel's: a realm test before this one took them away.
        m_rowsOwned = charfeed::RegisterGameRows();
        // Interactive: the team textures' device needs it.
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContext(116444736000000000ull, 1000);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GadgetCliSetUiTrace(TraceGadgetUi);
        const float rect[4] = { 0, 0, 6144, 6144 };
        AgentSetWorldRect(rect);
        AvCallsReset();
        AvCreate();
        missiontest::ResetContext();
        MissionCliGameReset();
        GadgetCliSetMapOps(&s_recorder);
        s_props.clear();
        s_ui.clear();
        s_teamProc = nullptr;
    }
    void TearDown () override {
        GadgetCliSetMapOps(nullptr);
        MissionCliGameReset();
        GadgetCliSetUiTrace(nullptr);
        AvDestroy();
        GrDeviceDestroy(m_device);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        AvCallsReset();
        if (m_rowsOwned)
            NetCliGameUnregister();
    }
    // An agent of the definition and kind, created and announced to its client.
    void Agent (uint32_t agent, uint32_t kind, uint32_t def = VD_AGENTDEF_GADGET) {
        agenttest::Create c;
        c.agent = agent;
        c.dataWord = kind;
        c.agentDef = def;
        c.x = c.y = 100;
        ASSERT_EQ(1, agenttest::Send(c));
        AgentUpdate(0);
    }
    // The gadget views' calls since the last take, as "call agent value".
    std::vector<std::string> TakeViews () {
        std::vector<std::string> lines = gadgettest::ViewCalls(m_viewsSeen);
        AvCallsGet(&m_viewsSeen);
        return lines;
    }
    ddirec::CRecorder m_driver;
    PropContext *     m_context = nullptr;
    bool              m_rowsOwned = false;
    HGrDevice         m_device = nullptr;
    unsigned          m_viewsSeen = 0;
};

TEST_F(GadgetTest, KindsGrowAndKeepTheirNames) {
    EXPECT_EQ(0u, GadgetCliGetKindCount());
    Kind(5, 0, L"Chest");
    ASSERT_EQ(6u, GadgetCliGetKindCount());
    for (uint32_t k = 0; k < 5; ++k) {
        const GadgetCliKind & kind = GadgetCliGetKind(k);
        EXPECT_EQ(0u, kind.modelFileId);
        EXPECT_EQ(0u, kind.kindFlags);
        EXPECT_EQ(0u, kind.scale);
        EXPECT_FALSE(kind.announced);
        EXPECT_EQ(nullptr, kind.name);
    }
    EXPECT_EQ(0x7E05u, GadgetCliGetKind(5).modelFileId);
    EXPECT_EQ(100u, GadgetCliGetKind(5).scale);
    EXPECT_STREQ(L"Chest", GadgetCliGetKind(5).name);
    // Described again without a name: the name stays, the rest changes.
    Send(Record({ 266, 5, 0x7F00, 0, 50 }, L"", GADGET_CLI_NAME_CHARS));
    EXPECT_STREQ(L"Chest", GadgetCliGetKind(5).name);
    EXPECT_EQ(0x7F00u, GadgetCliGetKind(5).modelFileId);
    Kind(5, 0, L"Lever");
    EXPECT_STREQ(L"Lever", GadgetCliGetKind(5).name);
    // 267: no view, the table grown to reach it.
    Send({ 267, 9 });
    ASSERT_EQ(10u, GadgetCliGetKindCount());
    EXPECT_EQ(GADGET_CLI_KIND_NO_VIEW, GadgetCliGetKind(9).kindFlags);
    // Kind ids past the limit are dropped.
    CLogLines log;
    Kind(GADGET_CLI_KINDS_MAX, 0, L"Far");
    Send({ 267, 0xFFFFFFFF });
    EXPECT_EQ(10u, GadgetCliGetKindCount());
    EXPECT_TRUE(log.Saw(L"kind 4294967295 past 8192 ignored"));
}

TEST_F(GadgetTest, AgentsGetViewsUnlessTheirKindHasNone) {
    Kind(1, 0, L"Door");
    Kind(2, GADGET_CLI_KIND_NO_VIEW, L"Trap");
    Agent(10, 1);
    Agent(11, 2);
    {
        CLogLines log;
        Agent(12, 7);                           // a kind never described
        EXPECT_TRUE(log.Saw(L"Gadget agent 12 of kind 7, which the server never described: no view"));
    }
    Agent(13, 0, VD_AGENTDEF_GADGET_NONE);      // definition 3 makes no object
    EXPECT_EQ((std::vector<std::string> { "create 10 1" }), TakeViews());
    EXPECT_TRUE(AvGetType(10) == AV_TYPE_GADGET);
    EXPECT_FALSE(AvGetType(11) == AV_TYPE_GADGET);
    EXPECT_FALSE(AvGetType(12) == AV_TYPE_GADGET);
    uint32_t def = 0;
    void * object = (void *)1;
    EXPECT_TRUE(AgentGetDefObject(13, &def, &object));
    EXPECT_EQ(nullptr, object);

    // Names: the kind's until 278 gives one; an empty one is ignored.
    EXPECT_STREQ(L"Door", GadgetCliAgentGetName(10));
    Send(Record({ 278, 10 }, L"Gate of Dawn", GADGET_CLI_NAME_CHARS));
    EXPECT_STREQ(L"Gate of Dawn", GadgetCliAgentGetName(10));
    Send(Record({ 278, 10 }, L"", GADGET_CLI_NAME_CHARS));
    EXPECT_STREQ(L"Gate of Dawn", GadgetCliAgentGetName(10));
    Send(Record({ 278, 11 }, L"Snare", GADGET_CLI_NAME_CHARS));
    EXPECT_STREQ(L"Snare", GadgetCliAgentGetName(11));
    EXPECT_EQ(nullptr, GadgetCliAgentGetName(12));

    // 280: the sequence by bit 0, the display switch when bit 0x20 changes.
    for (uint32_t flags : { 0x1u, 0x21u, 0x20u, 0x0u, 0x0u })
        Send({ 280, 10, flags });
    EXPECT_EQ((std::vector<std::string> { "open 10 1", "open 10 33", "unselectable 10 1", "close 10 32", "close 10 0",
        "unselectable 10 0", "close 10 0" }), TakeViews());
    // 272 launches and clears bit 0; 277 hands the value.
    Send({ 280, 10, 0x5 });
    TakeViews();
    Send({ 272, 10 });
    Send({ 277, 10, 9 });
    EXPECT_EQ((std::vector<std::string> { "launch 10 0", "team 10 9" }), TakeViews());
    uint32_t kind = 0, state = 0;
    ASSERT_TRUE(GadgetCliAgentGetState(10, &kind, &state));
    EXPECT_EQ(1u, kind);
    EXPECT_EQ(0x4u, state);

    // Gadgets without a view keep their state but tell no view; non-gadgets are ignored.
    CLogLines log;
    for (uint32_t agent : { 11u, 12u, 13u, 999u }) {
        Send({ 280, agent, 0x21 });
        Send({ 272, agent });
        Send({ 277, agent, 3 });
    }
    EXPECT_TRUE(TakeViews().empty());
    ASSERT_TRUE(GadgetCliAgentGetState(11, &kind, &state));
    EXPECT_EQ(0x21u, state);
    EXPECT_FALSE(GadgetCliAgentGetState(13, &kind, &state));
    EXPECT_TRUE(log.Saw(L"Gadget message 280 for agent 999 ignored: no gadget"));

    // The agent goes: its view goes with it.
    Send({ 34, 10 });
    Send({ 34, 11 });
    AgentUpdate(0);
    EXPECT_EQ((std::vector<std::string> { "destroy 10 512" }), TakeViews());
    EXPECT_FALSE(AvGetType(10) == AV_TYPE_GADGET);
}

TEST_F(GadgetTest, TeamsMustBeTheGamesParties) {
    Kind(1, 0, L"Flag");
    Agent(20, 1);
    TakeViews();
    {
        CLogLines log;
        Send({ 279, 20, 77 });
        EXPECT_TRUE(log.Saw(L"token 77 names no party of the game"));
        EXPECT_TRUE(TakeViews().empty());
    }
    // Party 4 of team 77, colour 2.
    Send(Record({ 434, 4, 77, TEAM_PARTY_FLAG_ACCOUNT, 2, 1 }, L"Reds", 20));
    Send({ 279, 20, 77 });
    EXPECT_EQ((std::vector<std::string> { "party 20 77" }), TakeViews());
}

TEST_F(GadgetTest, TextsReachTheInterface) {
    Send(Record({ 268, 7 }, L"Locked", GADGET_CLI_TEXT_CHARS));
    Send(Record({ 269, 3 }, L"Pull", GADGET_CLI_TEXT_CHARS, { 70000, 65535 }));
    Send(Record({ 270 }, L"ab", GADGET_CLI_TEXT_CHARS));
    Send(Record({ 270 }, L"cd", GADGET_CLI_TEXT_CHARS));
    Send({ 271, 5 });
    Send({ 271, 6 });
    EXPECT_EQ((std::vector<std::wstring> { L"a2 7 Locked", L"a1 3 Pull 70000 65535", L"a4 5 abcd", L"a4 6 (null)" }),
        s_ui);
    // A long text without end is cut at the limit, the fragments past it dropped.
    s_ui.clear();
    const std::wstring fragment(GADGET_CLI_TEXT_CHARS - 1, L'x');
    CLogLines log;
    for (unsigned i = 0; i < 2 * GADGET_CLI_LONG_TEXT_MAX / fragment.size(); ++i)
        Send(Record({ 270 }, fragment.c_str(), GADGET_CLI_TEXT_CHARS));
    Send({ 271, 8 });
    ASSERT_EQ(1u, s_ui.size());
    EXPECT_LE(s_ui[0].size() - 5, GADGET_CLI_LONG_TEXT_MAX);
    EXPECT_GT(s_ui[0].size() - 5, GADGET_CLI_LONG_TEXT_MAX - fragment.size());
    EXPECT_TRUE(log.Saw(L"Gadget long text past 8192 characters: fragment dropped"));
}

TEST_F(GadgetTest, PropsFollowTheirMessages) {
    CLogLines log;
    Send({ 273, 300, 5, 0 });
    Send({ 273, 300, 5, 1 });
    Send({ 273, 300, 23, 2 });
    Send({ 273, 300, 0, 0xFFFFFFFF });
    Send({ 273, 300, 24, 1 });                  // past the table: dropped
    Send({ 274, 301, 2 });
    Send({ 274, 301, 0 });
    Send({ 275, 302, 77 });
    Send({ 275, 302, 0 });
    // Bits 0, 3 and 31 changed: 0 and 31 set, 3 clear.
    Send({ 276, 303, 0x80000001 | 0x4, 0x80000009 });
    char shift[96];
    float s[5];
    ConstColorGetTeamColorShift(2, s);
    snprintf(shift, sizeof(shift), "shift 301 %g %g %g %g %g", s[0], s[1], s[2], s[3], s[4]);
    EXPECT_EQ((std::vector<std::string> {
        "sequence 300 0x47410005 0", "sequence 300 0x47410005 3", "sequence 300 0x47410017 4", "sequence 300 0 7",
        shift, "reset 301 1", "reset 301 2", "team 302 77 1", "team 302 0 0",
        "path 303 0 0", "sight 303 2", "path 303 3 1", "sight 303 1", "path 303 31 0", "sight 303 2" }), s_props);
    EXPECT_TRUE(log.Saw(L"Gadget animation 24 of prop 300 past the table: ignored"));
    EXPECT_EQ(0u, GadgetCliGetAnimation(0));
}

uint32_t Pixel (HGrTexture texture) {
    const CIGrTexture2dData * data = IGrTexture2dFromHandle(texture);
    return data->m_bits ? ((const uint32_t *)data->m_bits[0])[0] : 0;
}

// The team texture in the colour of the token's party, or its guild's cape design when
// the props ask for it; nothing for a token of no party.
TEST_F(GadgetTest, TeamTexturesTakeThePartysColour) {
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    Send(Record({ 434, 1, 50, TEAM_PARTY_FLAG_ACCOUNT, 1, 0 }, L"Blues", 20));
    Send(Record({ 434, 2, 60, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_GUILD_INFO, 2, 0 }, L"Reds", 20));
    // The guild block: five bytes, a u16 and a byte; the cape's first colour word is 0x33.
    Send(Record({ 435, 2, 1, 0x33, 3, 4, 5, 6, 7, 1500, 0 }, L"Crimson Order", 32, Name(L"CRO", 6)));
    const Coord2u dims = { 4, 4 };
    // A reddish texture: the team colours turn its hue.
    const uint32_t base = 0xFFC06060;
    const auto plain = [&] {
        std::vector<uint32_t> * pixels = new std::vector<uint32_t>(16, base);
        void * bits = pixels->data();
        HGrTexture texture = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
        delete pixels;
        return texture;
    };
    const auto settle = [&] {
        for (unsigned i = 0; i < 4; ++i)
            GrDeviceEndFrame(m_device);
    };
    HGrTexture blue = plain(), red = plain(), cape = plain(), none = plain();
    GadgetCliBuildTeamTexture(blue, 50, true);          // no guild: the colour whatever the flag
    GadgetCliBuildTeamTexture(red, 60, false);
    GadgetCliBuildTeamTexture(cape, 60, true);
    {
        CLogLines log;
        GadgetCliBuildTeamTexture(none, 99, false);
        EXPECT_TRUE(log.Saw(L"Team texture of token 99 left as it is: no party of the game"));
    }
    settle();
    const auto channels = [] (uint32_t argb) { return std::to_string(argb >> 16 & 0xFF) + "," +
        std::to_string(argb >> 8 & 0xFF) + "," + std::to_string(argb & 0xFF); };
    const uint32_t b = Pixel(blue), r = Pixel(red);
    EXPECT_GT(b & 0xFF, b >> 16 & 0xFF) << "blue: " << channels(b);
    EXPECT_GT(r >> 16 & 0xFF, r & 0xFF) << "red: " << channels(r);
    // The party's team colour colours a guild cape's cloth (this program's archive holds no
    // cape art to lay under it).
    EXPECT_EQ(r, Pixel(cape)) << "cape: " << channels(Pixel(cape));
    EXPECT_EQ(base, Pixel(none));
    for (HGrTexture t : { blue, red, cape, none })
        GrTextureDestroy(t);
}

TEST_F(GadgetTest, SeededFuzzOfGadgetMessages) {
    Kind(1, 0, L"Door");
    Agent(10, 1);
    Agent(11, 0xFFFF);
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    charfeed::CFeed feed;
    unsigned kept = 0, dropped = 0;
    for (unsigned step = 0; step < 4000; ++step) {
        const uint32_t messageId = 266 + rng() % 15;
        (feed.Feed(charfeed::RandomMessage(rng, messageId)) ? kept : dropped) += 1;
        if (step % 500 == 0) {
            // Agents the fuzz names exist now and then.
            Send({ 280, 10, (uint32_t)rng() });
            Send({ 278, 10 + rng() % 3 });
        }
    }
    std::printf("%u gadget messages kept the connection, %u dropped it\n", kept, dropped);
    // Both outcomes happen: the generator is neither all valid nor all broken.
    EXPECT_GT(kept, 1000u);
    EXPECT_GT(dropped, 50u);
    EXPECT_LE(GadgetCliGetKindCount(), GADGET_CLI_KINDS_MAX);
}

} // namespace
