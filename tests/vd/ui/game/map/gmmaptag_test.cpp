// The world map's location tags on the interface's test fixture: the icon's tokens by the
// map's row, progress and the party mode; what a hover, a guild's change and the far
// style touch; the name and its tooltip; the hit rules and clicks; the pulse's timing.
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/framestate.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partycli.h"
#include "vd/party/partylocal.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "vd/ui/uitest.h"

using namespace uitest;

namespace gmmaptagtest {

const uint32_t TAG_FIRST = 8;
const uint32_t IMAGE_FIRST = 0x1000000;
const uint32_t PARTY_MODE = 0x10000118;
const uint32_t SUCCESSOR = 22;

struct Tok {
    uint32_t type, list, image, pulse;
    bool operator== (const Tok & o) const {
        return type == o.type && list == o.list && image == o.image && pulse == o.pulse;
    }
};
std::ostream & operator<< (std::ostream & os, const Tok & t) {
    return os << "{" << t.type << ", " << t.list << ", " << t.image << ", " << t.pulse << "}";
}
Tok L (uint32_t list, uint32_t image = 0, uint32_t pulse = 0) { return { 3, list, image, pulse }; }
const Tok PLACEHOLDER = { 2, 0, 0, 0 };
const Tok FILL_BACK = { 0, 58, 0, 0 };
const Tok FILL_EMBLEM = { 1, 58, 0, 0 };

struct Notified {
    uint32_t childCode, notifyId;
};
std::vector<Notified> s_notified;

uint32_t ParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg * n = (const FrameNotifyMsg *)data;
        if (n->childCode >= TAG_FIRST)
            s_notified.push_back({ n->childCode, n->notifyId });
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmMapTagTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        m_parent = FrameCreate(Root(), 0, 901, ParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 800, 600 });
        s_notified.clear();
        missiontest::Context().mapId = 860;
        // The map that the maps standing for a successor stand for.
        ConstMissionStandIn(SUCCESSOR, Row(1));
        Reach(SUCCESSOR);
    }
    void TearDown () override {
        FrameDestroy(m_parent);
        PartyMode(false);
        for (CBitArray & bits : CharCliGetContext()->missionBits)
            bits.Clear();
        CharCliGetContext()->challengeSortArray.Clear();
        CharCliGetContext()->activeQuest = 0;
        GuildLocationsClear();
        ConstMissionStandInReset();
        UiTest::TearDown();
    }
    // A reached map of world w with an icon point.
    static ConstMissionClientData Row (uint32_t type, uint32_t world = 1, uint32_t flags = 0) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.world = world;
        row.mapType = type;
        row.flags = flags;
        row.position[0] = 300;
        row.position[1] = 400;
        row.nameText = 687;
        return row;
    }
    static void Reach (uint32_t map) { CharCliGetContext()->missionBits[4].Set(map); }
    FrameId Tag (uint32_t map, const ConstMissionClientData & row, uint32_t style = 0) {
        ConstMissionStandIn(map, row);
        Reach(map);
        const FrameId tag = FrameCreate(m_parent, 0x100, TAG_FIRST + map, GmMapLocationTagProc,
            (void *)(uintptr_t)map, nullptr);
        FrameSendMsg(tag, GM_MAP_TAG_MSG_STYLE, &style, nullptr);
        // The name decodes on the text thread: measured before its text came, the tag
        // is a line short (a loaded machine met it).
        if (const FrameId name = FrameGetChild(tag, 1)) {
            EXPECT_TRUE(Until([name] {
                TArray<wchar_t> text;
                CtlTextGetText(name, &text);
                return text.Count() && text[0];
            })) << "the tag's name decoded";
        }
        FrameSizeF size;
        FrameMeasure(tag, &size, { 1000, 1000 });
        FrameSetRect(tag, { 100, 100 }, size);
        Turn();
        return tag;
    }
    static FrameId Image (FrameId tag) { return FrameGetChild(tag, 0); }
    static std::vector<Tok> Tokens (FrameId tag) {
        TArray<GmMapImageToken> tokens(8);
        std::vector<Tok> out;
        if (!GmMapLocationImageTokensForTests(Image(tag), &tokens))
            return out;
        for (unsigned i = 0; i < tokens.Count(); ++i)
            out.push_back({ tokens[i].type, tokens[i].listIndex, tokens[i].imageIndex, tokens[i].pulse });
        return out;
    }
    static std::vector<FrameId> Children (FrameId tag) {
        std::vector<FrameId> ids;
        for (uint32_t i = 0; FrameId c = FrameGetChild(Image(tag), IMAGE_FIRST + i); ++i)
            ids.push_back(c);
        return ids;
    }
    static void Hover (FrameId frame, bool on) {
        Frame * f = FrameFromPublicId(frame);
        FrameStateChange(f, on ? FRAME_STATE_MOUSE_OVER : 0, on ? 0 : FRAME_STATE_MOUSE_OVER, 0);
        uint32_t value = on ? 1 : 0;
        FrameMsgSend(f, FRAME_MSG_MOUSE_OVER, (void *)(uintptr_t)value, nullptr);
    }
    // The party client's mode flag as its server message leaves it.
    static void PartyMode (bool on) {
        uint32_t & flags = PartyCliGetContext().m_flags;
        flags = on ? flags | PARTY_FLAG_MODE : flags & ~PARTY_FLAG_MODE;
    }
    static void SetParty (bool on) {
        PartyMode(on);
        Broadcast(PARTY_MODE);
    }
    static uint32_t Hit (FrameId frame) {
        uint32_t answer = 1;
        FrameMsgHit hit = { 1, 1, 2, 2, &answer };
        FrameMsgSend(FrameFromPublicId(frame), FRAME_MSG_HIT_CLIENT, &hit, nullptr);
        return answer;
    }
    FrameId m_parent = 0;
};

// The class's 58 image lists live while a tag's icon class is registered.
TEST_F(GmMapTagTest, TheImageListsAreBuiltWithTheClass) {
    Tag(21, Row(1));
    EXPECT_EQ(58u, GmMapLocationImageListsForTests());
}

// The tokens of a map by its row, its progress (mission bit sets), the party mode and
// the style (0 near, 1 far). Map types 0, 1 and 3 follow the general rules; 5 the
// type-5 rules with the status overlays; the maps standing for a successor their own.
TEST_F(GmMapTagTest, TokensByRowProgressPartyAndStyle) {
    struct Case {
        const char * name;
        uint32_t map, type, world, flags;
        std::vector<unsigned> bits;             // sets holding the map
        bool party;
        uint32_t style;
        std::vector<Tok> tokens;
    };
    const Case cases[] = {
        { "kind 1", 21, 1, 1, 0, {}, false, 0, { L(11) } },
        { "kind 0: no rule", 21, 0, 1, 0, {}, false, 0, { PLACEHOLDER } },
        { "harbour", 21, 1, 1, 0x10000, {}, false, 0, { L(3) } },
        { "harbour far", 21, 1, 1, 0x10000, {}, false, 1, { L(4) } },
        { "kind 1 far: 10 + 21 mod 5", 21, 1, 1, 0, {}, false, 1, { L(1, 11) } },
        { "kind 0 far: nothing", 21, 0, 1, 0, {}, false, 1, {} },
        { "kind 5 world 2, nothing done", 30, 5, 2, 0, {}, false, 0, { L(39), L(24, 0, 1) } },
        { "kind 5 world 2, status 2", 30, 5, 2, 0, { 0 }, false, 0, { L(39), L(40), L(41) } },
        { "kind 5 world 2, status 3", 30, 5, 2, 0, { 0, 1 }, false, 0, { L(39), L(40), L(41), L(42) } },
        { "kind 5 world 2, status 1", 30, 5, 2, 0, { 1 }, false, 0, { L(39), L(40) } },
        { "kind 5 party, nothing done", 30, 5, 2, 0, {}, true, 0, { L(51, 0, 1), L(50) } },
        { "kind 5 party, status 3", 30, 5, 2, 0, { 2, 3 }, true, 0, { L(52), L(53), L(54), L(55) } },
        { "kind 5 party ignores sets 0 and 1", 30, 5, 2, 0, { 0, 1 }, true, 0, { L(51, 0, 1), L(50) } },
        { "kind 5 world 1: never not done", 30, 5, 1, 0, {}, false, 0, { L(39) } },
        { "kind 5 far, not done", 30, 5, 2, 0, {}, false, 1, { L(1, 0), L(2, 0, 1) } },
        { "kind 5 far, 5 ids on", 35, 5, 2, 0, { 0, 1 }, false, 1, { L(1, 0) } },
        { "kind 5 far world 0, set 0", 31, 5, 0, 0, { 0 }, false, 1, { L(1, 1) } },
        { "kind 5 far world 0, party set 2", 31, 5, 0, 0, { 0 }, true, 1, { L(1, 1), L(2, 1, 1) } },
        { "374 stands for its successor", 374, 1, 1, 0x8000000, {}, false, 0, { L(25), L(26) } },
        { "383 far", 383, 1, 1, 0x8000000, {}, false, 1, { L(27), L(28) } },
        { "757", 757, 1, 1, 0x8000000, {}, false, 0, { L(45) } },
        { "758 far", 758, 1, 1, 0x8000000, {}, false, 1, { L(46) } },
        { "another successor map: magenta", 100, 1, 1, 0x8000000, {}, false, 0, { PLACEHOLDER } },
        { "map type 6 and up: magenta", 21, 7, 1, 0, {}, false, 0, { PLACEHOLDER } },
    };
    for (const Case & c : cases) {
        for (unsigned set = 0; set < 4; ++set)
            CharCliGetContext()->missionBits[set].Clear();
        for (unsigned set : c.bits)
            CharCliGetContext()->missionBits[set].Set(c.map);
        PartyMode(c.party);
        ConstMissionClientData row = Row(c.type, c.world, c.flags);
        row.successor = SUCCESSOR;
        const FrameId tag = Tag(c.map, row, c.style);
        ASSERT_TRUE(Image(tag)) << c.name;
        EXPECT_EQ(c.tokens, Tokens(tag)) << c.name;
        EXPECT_EQ(c.tokens.size(), Children(tag).size()) << c.name;
        FrameDestroy(tag);
    }
}

// A map of type 2 shows no icon of its own; in party mode one flagged 0x10000000 does
// (without a tooltip). Locked (tag kind 10), on world 2 with a faction, it carries the
// faction fill; a guild holding it has its emblem in the fill.
TEST_F(GmMapTagTest, TypeTwoInPartyModeShowsTheFill) {
    ConstMissionClientData row = Row(2, 2, 0x10000000 | CONST_MISSION_NEEDS_QUEST);
    row.region = 4;
    row.questId = 5;
    row.value11 = 0;                        // faction 0
    const FrameId tag = Tag(40, row);
    EXPECT_FALSE(Image(tag)) << "no icon outside party mode";
    SetParty(true);
    ASSERT_TRUE(Image(tag));
    EXPECT_FALSE(FrameHasTip(Image(tag)));
    EXPECT_EQ((std::vector<Tok> { L(22), FILL_BACK, FILL_EMBLEM }), Tokens(tag));
    SetParty(false);
    EXPECT_FALSE(Image(tag)) << "the icon goes with the party mode";
}

// A hover switches every hover token to image 1 (the placeholder to its bright magenta)
// on the same children; leaving switches back.
TEST_F(GmMapTagTest, HoverSwitchesTokensWithoutNewChildren) {
    struct Case { uint32_t type; Tok rest, hovered; };
    for (const Case & c : { Case { 1, L(11, 0), L(11, 1) }, Case { 0, PLACEHOLDER, { 2, 0, 1, 0 } } }) {
        const FrameId tag = Tag(21, Row(c.type));
        const std::vector<FrameId> before = Children(tag);
        Hover(Image(tag), true);
        EXPECT_EQ(std::vector<Tok> { c.hovered }, Tokens(tag)) << c.type;
        EXPECT_EQ(before, Children(tag)) << c.type;
        Hover(Image(tag), false);
        EXPECT_EQ(std::vector<Tok> { c.rest }, Tokens(tag)) << c.type;
        EXPECT_EQ(before, Children(tag)) << c.type;
        FrameDestroy(tag);
    }
}

// A tag under the pointer, destroyed (the world map closing, or the program ending with it
// open): its image frame loses the pointer after its children went, and makes no image of
// its own again (it had asserted on a missing child).
TEST_F(GmMapTagTest, HoveredTagIsDestroyedWithoutRebuildingItsImages) {
    const FrameId tag = Tag(21, Row(0));
    float box[4];
    FramePointF at;
    FrameSizeF size;
    FrameRectF parent;
    FrameGetRects(Image(tag), &at, &size, &parent, nullptr);
    box[0] = parent.x0 + at.x + size.w / 2;
    box[1] = parent.y0 + at.y + size.h / 2;
    FrameSizeF root;
    FrameGetRootSize(&root);
    EventMouseData event = { EVENT_BUTTON_NONE, 0, box[0] / root.w, box[1] / root.h, 0, 0 };
    Raise(EVENT_MOUSE_MOVE, sizeof(event), &event);
    Turn();
    ASSERT_TRUE(FrameIsMouseOver(Image(tag))) << "the pointer over the tag's image";
    ASSERT_EQ((std::vector<Tok> { { 2, 0, 1, 0 } }), Tokens(tag)) << "hovered";
    FrameDestroy(tag);
    EXPECT_FALSE(FrameGetChild(m_parent, TAG_FIRST + 21));
}

// An image's anchor, a point counted from the picture's top-left corner, lies on the
// tag's centre: list 11's pictures (64 x 64, anchor 30, 40) stand above the name, which
// the tag lays out along its bottom, not over it.
TEST_F(GmMapTagTest, TheAnchorIsCountedFromThePicturesTopAndTheNameStaysClear) {
    const FrameId tag = Tag(21, Row(1));
    ASSERT_EQ((std::vector<Tok> { L(11) }), Tokens(tag));
    // Rectangles on the screen (y upward): a frame's place in its parent plus the parent's.
    struct Box { float y0, y1, x0; };
    auto box = [] (FrameId frame) {
        FramePointF at;
        FrameSizeF size;
        FrameRectF parent;
        FrameGetRects(frame, &at, &size, &parent, nullptr);
        return Box { parent.y0 + at.y, parent.y0 + at.y + size.h, parent.x0 + at.x };
    };
    const Box whole = box(tag), picture = box(FrameGetChild(Image(tag), IMAGE_FIRST));
    EXPECT_FLOAT_EQ(64, picture.y1 - picture.y0);
    EXPECT_FLOAT_EQ((whole.y0 + whole.y1) / 2, picture.y1 - 40) << "40 below the picture's top on the centre";
    const FrameId name = FrameGetChild(tag, 1);
    ASSERT_TRUE(name);
    // The name takes the bottom line; the picture's visible part (its margins 8, 2, 8, 2
    // are clear) starts above it.
    const Box line = box(name);
    EXPECT_FLOAT_EQ(whole.y0, line.y0);
    EXPECT_GE(picture.y0 + 2, line.y1) << "the name is drawn below the picture";
    FrameDestroy(tag);
}

// On a place a guild can hold (a faction threshold), the frontier data's change makes
// every image again though no token changed; elsewhere nothing is touched.
TEST_F(GmMapTagTest, AGuildPlaceIsRecreatedOnFrontierData) {
    for (uint32_t threshold : { 3u, 0u }) {
        ConstMissionClientData row = Row(1);
        row.value10 = threshold;
        const FrameId tag = Tag(21, row);
        const std::vector<FrameId> before = Children(tag);
        GuildLocation held = {};
        held.key = 21;
        held.cape[5] = 0;
        GuildLocationAdd(held);
        GuildLocationBatchEnd(1, 1);
        Broadcast(0x100000CB);
        EXPECT_EQ(std::vector<Tok> { L(11) }, Tokens(tag)) << threshold;
        ASSERT_EQ(1u, Children(tag).size());
        if (threshold)
            EXPECT_NE(before, Children(tag)) << "re-created";
        else
            EXPECT_EQ(before, Children(tag)) << "untouched";
        GuildLocationsClear();
        FrameDestroy(tag);
    }
}

// Access 0x2 and 0x4: the name in style 8 with the icon; a map with an icon but no name
// (type 17) has the name as the icon's tooltip and no text; the far style hides the name.
TEST_F(GmMapTagTest, NameTextTooltipAndFarStyle) {
    const FrameId both = Tag(21, Row(1));
    const FrameId name = FrameGetChild(both, 1);
    ASSERT_TRUE(name);
    EXPECT_EQ(8u, FrameGetTextStyle(name));
    EXPECT_FALSE(FrameHasTip(Image(both)));
    uint32_t style = 1;
    FrameSendMsg(both, GM_MAP_TAG_MSG_STYLE, &style, nullptr);
    EXPECT_FALSE(FrameIsShown(name));
    style = 0;
    FrameSendMsg(both, GM_MAP_TAG_MSG_STYLE, &style, nullptr);
    EXPECT_TRUE(FrameIsShown(name));
    uint32_t mapId = 0;
    FrameSendMsg(both, FRAME_MSG_EX, nullptr, &mapId);
    EXPECT_EQ(21u, mapId);

    // Measured without the margins: list 11's 64 x 64 images keep 8, 2, 8, 2 clear; the tag
    // is as wide as the wider child and two text lines taller than the icon.
    FrameSizeF icon, text, tag;
    FrameMeasure(Image(both), &icon, { 1000, 1000 });
    EXPECT_FLOAT_EQ(48, icon.w);
    EXPECT_FLOAT_EQ(60, icon.h);
    FrameMeasure(name, &text, { 1000, 1000 });
    FrameMeasure(both, &tag, { 1000, 1000 });
    EXPECT_FLOAT_EQ(std::max(text.w, icon.w), tag.w);
    EXPECT_FLOAT_EQ(text.h * 2 + icon.h, tag.h);

    const FrameId iconOnly = Tag(22, Row(17));
    EXPECT_FALSE(FrameGetChild(iconOnly, 1));
    ASSERT_TRUE(Image(iconOnly));
    EXPECT_TRUE(FrameHasTip(Image(iconOnly)));
}

// Map 17's name turns green while the active quest lies on 17 or on 837.
TEST_F(GmMapTagTest, NameColourOfTheQuestsMap) {
    const FrameId tag = Tag(17, Row(1));
    const FrameId name = FrameGetChild(tag, 1);
    ASSERT_TRUE(name);
    CharCliQuest * quest = CharCliGetContext()->challengeSortArray.AddCount(1);
    *quest = CharCliQuest {};
    quest->quest = 4;
    for (const auto & c : { std::pair<uint32_t, uint32_t> { 837, 0xFF00FF00 }, { 17, 0xFF00FF00 }, { 30, 0 } }) {
        quest->markerMap = c.first;
        CharCliGetContext()->activeQuest = 4;
        Broadcast(0x1000014E);
        uint32_t colour = 1;
        FrameSendMsg(name, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
        EXPECT_EQ(c.second, colour) << c.first;
    }
}

// Hit rules: a tag of kind 2 is never hit; in the far style only maps flagged 0x10000 or
// 0x8000000 are. Only the left button clicks: 6 for a press, 7 for a double click,
// raised by the tag to its parent.
TEST_F(GmMapTagTest, HitRulesAndClicks) {
    struct Case { const char * name; uint32_t type, flags, style, hit; };
    const Case cases[] = {
        { "near", 1, 0, 0, 1 },
        { "far", 1, 0, 1, 0 },
        { "far harbour", 1, 0x10000, 1, 1 },
        { "far successor", 1, 0x8000000, 1, 1 },
        { "kind 2, party icon", 2, 0x10000000, 0, 0 },
    };
    SetParty(true);
    for (const Case & c : cases) {
        ConstMissionClientData row = Row(c.type, 1, c.flags);
        row.successor = SUCCESSOR;
        const FrameId tag = Tag(21, row, c.style);
        ASSERT_TRUE(Image(tag)) << c.name;
        EXPECT_EQ(c.hit, Hit(Image(tag))) << c.name;
        FrameDestroy(tag);
    }
    const FrameId tag = Tag(21, Row(1));
    s_notified.clear();
    for (const auto & press : { std::pair<uint32_t, uint32_t> { 0, 0 }, { 0, 1 }, { 1, 0 }, { 2, 1 } }) {
        FrameMouseMsg m = {};
        m.button = press.first;
        m.flag = press.second;
        FrameMsgSend(FrameFromPublicId(Image(tag)), FRAME_MSG_BUTTON_DOWN, &m, nullptr);
    }
    ASSERT_EQ(2u, s_notified.size());
    EXPECT_EQ(TAG_FIRST + 21, s_notified[0].childCode);
    EXPECT_EQ(6u, s_notified[0].notifyId);
    EXPECT_EQ(7u, s_notified[1].notifyId);
}

// A pulsing overlay rests at 0.2, first rises after a random delay below 1.3 s, reaches
// 0.5 in 0.2 s and sinks back to 0.2 in 1.1 s; once nothing pulses the timers stop.
TEST_F(GmMapTagTest, PulseTimingOnTheTestClock) {
    const uint32_t map = 30;
    const FrameId tag = Tag(map, Row(5, 2));
    ASSERT_EQ((std::vector<Tok> { L(39), L(24, 0, 1) }), Tokens(tag));
    const FrameId pulse = Children(tag)[1];
    EXPECT_FLOAT_EQ(0.2f, FrameGetOpacity(pulse));
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(Children(tag)[0]));
    // The opacity every 10 ms of the test clock.
    std::vector<float> trace;
    for (unsigned step = 0; step < 300; ++step) {
        Turn(10);
        trace.push_back(FrameGetOpacity(pulse));
    }
    unsigned rise = 0;
    while (rise < trace.size() && trace[rise] <= 0.2001f)
        ++rise;
    EXPECT_LT(rise, 130u) << "the first rise within 1.3 s";
    unsigned peak = rise;
    for (unsigned i = rise; i < std::min<size_t>(trace.size(), rise + 60); ++i)
        if (trace[i] > trace[peak])
            peak = i;
    ASSERT_LT(peak, trace.size());
    EXPECT_NEAR(0.5f, trace[peak], 0.03f) << "the top of the rise";
    EXPECT_NEAR(20.0f, (float)(peak - rise), 3.0f) << "0.2 s up";
    unsigned low = peak;
    while (low + 1 < trace.size() && trace[low + 1] < trace[low])
        ++low;
    EXPECT_NEAR(0.2f, trace[low], 0.03f) << "the bottom";
    // The fall's last steps land on 0.2 within a frame or so of the test clock.
    EXPECT_NEAR(110.0f, (float)(low - peak), 10.0f) << "1.1 s down";

    // Done: the overlay goes, and nothing fades any more.
    CharCliGetContext()->missionBits[0].Set(map);
    missiontest::Context().mapId = map;
    Broadcast(0x10000152);
    EXPECT_EQ((std::vector<Tok> { L(39), L(40), L(41) }), Tokens(tag));
    const std::vector<FrameId> now = Children(tag);
    Turn(1400);
    for (FrameId child : now)
        EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(child));
}

// Seeded fuzz: rows, mission bits, the party mode, the holding guilds (their emblems
// anything the server may send) and the messages a tag hears, in any order, never
// assert; every image frame's children match its tokens.
TEST_F(GmMapTagTest, SeededRowsBitsAndGuildsNeverAssert) {
    std::mt19937 rng(160);
    const uint32_t flagChoices[] = { 0, 0x10000, 0x8000000, 0x10000000, 0x100, 0x20 };
    const uint32_t messages[] = { 0x10000118, 0x100000CB, 0x1000014D, 0x10000152, 0x10000153, 0x1000014B };
    for (unsigned round = 0; round < 60; ++round) {
        const uint32_t map = 1 + rng() % 870;
        if (map == SUCCESSOR)
            continue;
        ConstMissionClientData row = Row(rng() % 9, rng() % 6, flagChoices[rng() % 6] | flagChoices[rng() % 6]);
        row.region = rng() % 6;
        row.questId = rng() % 2 ? 5 : CONST_MISSION_NO_QUEST;
        row.value10 = rng() % 3;
        row.value11 = rng() % 5;
        row.successor = rng() % 4 ? SUCCESSOR : MISSIONS;
        for (unsigned set = 0; set < 4; ++set)
            if (rng() % 2)
                CharCliGetContext()->missionBits[set].Set(map);
        PartyMode(rng() % 2);
        GuildLocationsClear();
        if (rng() % 2) {
            GuildLocation held = {};
            held.key = map;
            held.kind = rng() % 2;
            held.cape[5] = rng() % 1000;
            GuildLocationAdd(held);
            GuildLocationBatchEnd(rng(), rng() % 256);
        }
        const FrameId tag = Tag(map, row, rng() % 2);
        for (unsigned step = 0; step < 6; ++step) {
            const uint32_t pick = rng() % 8;
            if (pick < 6) {
                uint32_t quest = 5;
                Broadcast(messages[pick], &quest);
            }
            else if (Image(tag))
                Hover(Image(tag), pick == 6);
            if (rng() % 3 == 0) {
                uint32_t style = rng() % 2;
                FrameSendMsg(tag, GM_MAP_TAG_MSG_STYLE, &style, nullptr);
            }
            if (Image(tag)) {
                ASSERT_EQ(Tokens(tag).size(), Children(tag).size()) << "round " << round << " step " << step;
            }
        }
        Turn(400);
        FrameDestroy(tag);
        for (unsigned set = 0; set < 4; ++set)
            CharCliGetContext()->missionBits[set].Clear();
    }
}

} // namespace gmmaptagtest
