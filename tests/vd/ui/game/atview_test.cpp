// Text over agents in the game view, over agents and a camera of the test's own: name
// tags stacked and kept inside the view, hidden behind the camera, their hit area,
// clicks and distance fade; party tags; floaters' sizes, spreading and fading; the
// speech bubble's time; and a seeded fuzz of the records the view turns into frames.
#include "gmviewtest.h"
#include <map>
#include <random>
#include "engine/controls/controls.h"
#include "engine/controls/ctlstatic.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/agenttext/atlocal.h"
#include "vd/ui/uimsg.h"

namespace atviewtest {
namespace {

using namespace gmviewtest;

const TextId   TEXT_LITERAL = 8;                // "%str1%"
const uint32_t MSG_FLOAT_TEXT   = 0x1000000D;
const uint32_t MSG_FLOAT_NUMBER = 0x1000000F;
const uint32_t MSG_MODEL_TEXT   = 0x10000011;
const uint32_t MSG_BUBBLE       = 0x10000017;
const uint32_t MSG_NAME         = 0x10000019;
const uint32_t MSG_NAME_CHANGED = 0x1000001B;
const uint32_t MSG_NAME_GONE    = 0x1000001A;

// The test's world: agents standing where the test puts them, seen by a camera that
// maps x and height straight onto the screen (1000 units from the middle to the edge),
// in front of the eye or, with s_depth below 0, behind it.
struct FakeAgent {
    MathVec3 position;
    float    height;
    uint32_t flags;
    uint32_t allegiance;
};
std::map<uint32_t, FakeAgent> s_agents;
std::map<uint32_t, uint32_t>  s_players;
float    s_depth = 1;
MathVec3 s_eye = { 0, 0, 0 };

const AtServices s_fake = {
    [] (uint32_t agent) { return s_agents.count(agent) != 0; },
    [] (MathVec3 * out, uint32_t agent) { *out = s_agents.count(agent) ? s_agents[agent].position : MathVec3{}; },
    [] (uint32_t agent) { return s_agents.count(agent) ? s_agents[agent].height : 0.0f; },
    [] (uint32_t agent) { return s_agents.count(agent) ? s_agents[agent].flags : 0u; },
    [] (uint32_t agent) { return s_agents.count(agent) ? s_agents[agent].allegiance : 7u; },
    [] (MathVec3 * p) { *p = { p->x / 1000 * s_depth, -p->z / 1000 * s_depth, s_depth }; },
    [] (MathVec3 * out) { *out = s_eye; },
    GmViewGetSize,
    [] (uint32_t player) { return s_players.count(player) ? s_players[player] : 0u; },
};

// The selections the text frames broadcast.
std::vector<UiMsgGameSelect> s_selects;
uint32_t SelectProbeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_GAME_SELECT && data)
        s_selects.push_back(*(const UiMsgGameSelect *)data);
    return FrameDefProc(hdr, data, result);
}

// The view on the recording driver: no desktop needed.
class AgentTextViewTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        s_agents.clear();
        s_players.clear();
        s_selects.clear();
        s_depth = 1;
        s_eye = { 0, 0, 0 };
        PrefSetFlag(AT_PREF_NO_NAME_FADE, 0);
        AtSetServicesForTest(&s_fake);
        Enter(GameMap("flat.map"));
    }
    void TearDown () override {
        GmViewUiTest::TearDown();
        AtSetServicesForTest(nullptr);
    }
    static std::wstring Literal (const std::wstring & text) {
        return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text.c_str(), 0);
    }
    void Run (float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.05f)
            Turn(50);
    }
    static float ViewWidth () {
        float size[2];
        GmViewGetSize(size);
        return size[0];
    }
    // An agent standing at screen fraction x (-1..1) with its head at fraction y.
    static void Stand (uint32_t agent, float x, float y = 0) {
        s_agents[agent] = { { x * 1000, 0, -(y * 1000 - 112) }, 100, 0, 1 };
    }
    FrameId NameTag (uint32_t agent, const wchar_t description[] = nullptr) {
        m_names.push_back(Literal(L"Name " + std::to_wstring(agent)));
        if (description)
            m_names.push_back(Literal(description));
        AtNameCreate label = { agent, 1, 1, m_names[m_names.size() - (description ? 2 : 1)].c_str(), -6, 0xFFFFFFFF,
            0, 0, description ? m_names.back().c_str() : nullptr, 0xFFC0C0C0, 0 };
        Broadcast(MSG_NAME, &label);
        return FrameGetChild(View(), AT_CODE_NAME + agent);
    }
    // Placed by the avoidance pass with its text measured.
    bool Placed (FrameId frame) {
        return Until([frame] {
            const CAtBase * object = AtFindForTest(frame);
            return object && !(object->m_flags & AT_FLAG_HIDDEN) && object->m_rect.y1 - object->m_rect.y0 > 4;
        });
    }
    static CAtBase & Object (FrameId frame) {
        CAtBase * object = AtFindForTest(frame);
        EXPECT_TRUE(object);
        static CAtBase none;
        return object ? *object : none;
    }
    std::vector<std::wstring> m_names;
};

//===========================================================================
// Name tags
//===========================================================================
// The second of two tags over one point sits on the first: its bottom edge is the
// first's top edge, and the pass keeps it there frame after frame.
TEST_F(AgentTextViewTest, TagsAtOneAnchorStackByTheFirstOnesHeight) {
    Stand(5, 0);
    Stand(6, 0);
    const FrameId first = NameTag(5), second = NameTag(6);
    ASSERT_TRUE(Placed(first) && Placed(second));
    Turn();
    const CAtBase & a = Object(first), & b = Object(second);
    EXPECT_FLOAT_EQ(a.m_rect.y1, b.m_rect.y0);
    EXPECT_FLOAT_EQ(a.m_rect.x0, b.m_rect.x0);
    // A name tag's anchor is 2 below the agent's feet (the world's z points down).
    FramePointF anchor;
    FrameNormalizedToLocal(&anchor, View(), { 0, -0.114f });
    EXPECT_NEAR(anchor.y, (a.m_rect.y0 + a.m_rect.y1) / 2, 0.01f);
    // A third agent elsewhere overlaps neither and stays on its anchor.
    Stand(7, -0.5f);
    const FrameId third = NameTag(7);
    ASSERT_TRUE(Placed(third));
    EXPECT_FLOAT_EQ(a.m_rect.y0, Object(third).m_rect.y0);
}

TEST_F(AgentTextViewTest, TagsStayOneUnitInsideTheViewsEdges) {
    Stand(5, 0.999f);
    Stand(6, -0.999f);
    const FrameId right = NameTag(5), left = NameTag(6);
    ASSERT_TRUE(Placed(right) && Placed(left));
    EXPECT_FLOAT_EQ(ViewWidth() - 1, Object(right).m_rect.x1);
    EXPECT_FLOAT_EQ(1, Object(left).m_rect.x0);
    EXPECT_FLOAT_EQ(1, Object(left).m_position.x);
}

// Behind the camera, off the screen or gone, the tag hides; it comes back with its agent.
TEST_F(AgentTextViewTest, TagsHideBehindTheCameraAndComeBack) {
    Stand(5, 0.2f);
    const FrameId tag = NameTag(5);
    ASSERT_TRUE(Placed(tag));
    EXPECT_TRUE(FrameIsShown(tag));
    s_depth = -1;
    Turn();
    EXPECT_FALSE(FrameIsShown(tag));
    EXPECT_TRUE(Object(tag).m_flags & AT_FLAG_HIDDEN);
    s_depth = 1;
    Turn();
    EXPECT_TRUE(FrameIsShown(tag));
    Stand(5, 1.5f);
    Turn();
    EXPECT_FALSE(FrameIsShown(tag));
    Stand(5, 0.2f);
    Turn();
    EXPECT_TRUE(FrameIsShown(tag));
    s_agents.erase(5);
    Turn();
    EXPECT_FALSE(FrameIsShown(tag));
    Broadcast(MSG_NAME_GONE, (void *)(uintptr_t)5);
    EXPECT_FALSE(FrameGetChild(View(), AT_CODE_NAME + 5));
    EXPECT_EQ(0u, AtAvoidCountForTest());
}

// An engine message to a tag's procedure, as the frame layer delivers it.
void Deliver (FrameProc proc, FrameId frame, uint32_t msgId, void * data) {
    void * slot = AtFindForTest(frame);
    const FrameMsgHdr hdr = { frame, msgId, &slot, 0, 0, 0 };
    proc(hdr, data, nullptr);
}

uint32_t Hit (FrameId tag, float x, float y) {
    FrameSizeF size;
    FrameGetRects(tag, nullptr, &size, nullptr, nullptr);
    uint32_t answer = 1;
    FrameMsgHit hit = { x, y, size.w, size.h, &answer };
    Deliver(AtNameProc, tag, FRAME_MSG_HIT_CLIENT, &hit);
    return answer;
}

// With a description only the name line and 10 units around it take the mouse.
TEST_F(AgentTextViewTest, ADescribedTagTakesClicksOnItsNameLineOnly) {
    Stand(5, -0.4f);
    Stand(6, 0.4f);
    const FrameId described = NameTag(5, L"A longer description line under the name"), plain = NameTag(6);
    ASSERT_TRUE(Placed(described) && Placed(plain));
    Turn();
    FrameSizeF whole, name;
    FrameGetRects(described, nullptr, &whole, nullptr, nullptr);
    FrameMeasure(FrameGetChild(described, 0), &name, { 0, 0 });
    ASSERT_GT(whole.h, name.h + 5);
    EXPECT_EQ(1u, Hit(described, 1, whole.h - 1));
    EXPECT_EQ(1u, Hit(described, name.w + 9, whole.h - name.h - 9));
    EXPECT_EQ(0u, Hit(described, name.w + 11, whole.h - 1));
    EXPECT_EQ(0u, Hit(described, 1, whole.h - name.h - 11));
    EXPECT_EQ(1u, Hit(plain, 1, 1));
}

TEST_F(AgentTextViewTest, ClicksSelectTheAgentAsClickOrDoubleClick) {
    Stand(5, 0);
    const FrameId tag = NameTag(5);
    ASSERT_TRUE(Placed(tag));
    const FrameId probe = FrameCreate(0, 0, 0x7F00, SelectProbeProc, nullptr, nullptr);
    FrameSubscribeMsg(probe, UI_MSG_GAME_SELECT);
    const struct { uint32_t button, flag, over; } presses[] = { { 0, 0, 1 }, { 0, 1, 1 }, { 1, 0, 1 }, { 0, 0, 0 } };
    for (const auto & p : presses) {
        FrameMouseMsg mouse = { p.button, p.flag, 2, 2, p.over, 1, 0 };
        Deliver(AtNameProc, tag, FRAME_MSG_BUTTON_DOWN, &mouse);
    }
    ASSERT_EQ(2u, s_selects.size());
    EXPECT_EQ(2u, s_selects[0].selectFlags);
    EXPECT_EQ(3u, s_selects[1].selectFlags);
    EXPECT_EQ(5u, s_selects[0].agent);
    // An agent that is gone takes no click.
    s_agents.erase(5);
    FrameMouseMsg mouse = { 0, 0, 2, 2, 1, 1, 0 };
    Deliver(AtNameProc, tag, FRAME_MSG_BUTTON_DOWN, &mouse);
    EXPECT_EQ(2u, s_selects.size());
    FrameDestroy(probe);
}

// Full opacity up to 1000 from the eye, 0.55 from 3000, linear in the squared distance.
TEST_F(AgentTextViewTest, TagsFadeWithTheSquaredDistance) {
    const struct { float distance, opacity; } cases[] = {
        { 500, 1 }, { 1000, 1 }, { 2000, 0.83125f }, { 3000, 0.55f }, { 5000, 0.55f },
    };
    uint32_t agent = 5;
    for (const auto & c : cases) {
        s_agents[agent] = { { 0, c.distance, 0 }, 100, 0, 1 };
        const FrameId tag = NameTag(agent++);
        Turn();
        EXPECT_NEAR(c.opacity, FrameGetOpacity(tag), 1e-4) << "at " << c.distance;
    }
    // The preference turns the fade off and back on.
    PrefSetFlag(AT_PREF_NO_NAME_FADE, 1);
    const FrameId distant = FrameGetChild(View(), AT_CODE_NAME + 7);
    Turn();
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(distant));
    PrefSetFlag(AT_PREF_NO_NAME_FADE, 0);
    Turn();
    EXPECT_NEAR(0.83125f, FrameGetOpacity(distant), 1e-4);
}

TEST_F(AgentTextViewTest, AnEmptyDescriptionHidesTheSecondLine) {
    Stand(5, 0);
    const FrameId tag = NameTag(5, L"Description");
    ASSERT_TRUE(Placed(tag));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tag, 1)));
    const std::wstring name = Literal(L"Renamed");
    AtNameCreate update = { 5, 1, 1, name.c_str(), -6, 0, 0, 0, L"", 0, 0 };
    Broadcast(MSG_NAME_CHANGED, &update);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(tag, 1)));
    ASSERT_TRUE(Until([tag] {
        TArray<wchar_t> shown;
        CtlTextMlGetText(FrameGetChild(tag, 0), &shown);
        return shown.Count() && std::wstring(shown.Ptr()).find(L"Renamed") != std::wstring::npos;
    }));
    FrameSizeF whole, line;
    FrameMeasure(tag, &whole, { 0, 0 });
    FrameMeasure(FrameGetChild(tag, 0), &line, { 0, 0 });
    EXPECT_FLOAT_EQ(line.h + 1, whole.h);
    EXPECT_FLOAT_EQ(line.w + 2, whole.w);
}

// The mark beside a tag follows the character's flag bit 31, from creation and on the
// status message.
TEST_F(AgentTextViewTest, TheMarkFollowsTheCharactersFlag) {
    Stand(5, 0);
    s_agents[5].flags = 0x80000000;
    const FrameId tag = NameTag(5);
    EXPECT_TRUE(Object(tag).m_flags & AT_FLAG_MARKED);
    const uint32_t status[3] = { 5, 0, 0x80000000 };
    Broadcast(AV_UI_MSG_STATUS, status);
    EXPECT_FALSE(Object(tag).m_flags & AT_FLAG_MARKED);
}

//===========================================================================
// Party tags
//===========================================================================
TEST_F(AgentTextViewTest, PartyTagsShowTheLeaderAloneOrTheGroupsCount) {
    Stand(5, -0.3f);
    Stand(6, 0.3f);
    s_players = { { 2, 5 }, { 3, 6 } };
    const AtPartyCreate alone = { 2, 1, 0xFFFFFFFF }, group = { 3, 3, 0xFF00FFFF };
    const FrameId one = FrameCreate(View(), 0x100, AT_CODE_PARTY + 5, AtPartyProc, (void *)&alone, nullptr);
    const FrameId three = FrameCreate(View(), 0x100, AT_CODE_PARTY + 6, AtPartyProc, (void *)&group, nullptr);
    EXPECT_TRUE(FrameGetChild(one, 5));
    EXPECT_FALSE(FrameGetChild(one, 4));
    EXPECT_FALSE(FrameGetChild(one, 6));
    EXPECT_FALSE(FrameGetChild(three, 5));
    ASSERT_TRUE(FrameGetChild(three, 4));
    EXPECT_TRUE(FrameGetChild(three, 6));
    EXPECT_EQ(std::wstring(TextEncode(4, TEXT_PARAM_NUM_FIRST, 3u, 0)), CodedText(FrameGetChild(three, 4)));
    uint32_t color = 0;
    FrameSendMsg(FrameGetChild(three, 4), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(0xFF00FFFFu, color);
    EXPECT_EQ(6u, Object(three).m_agent);
    EXPECT_TRUE(Object(one).m_flags & AT_FLAG_CLICKABLE);
    ASSERT_TRUE(Placed(three));
    // The icon sits right of the count, both inside the tag's 2-unit border.
    FramePointF textAt, iconAt;
    FrameSizeF textSize, tagSize;
    FrameGetRects(FrameGetChild(three, 4), &textAt, &textSize, nullptr, nullptr);
    FrameGetRects(FrameGetChild(three, 6), &iconAt, nullptr, nullptr, nullptr);
    FrameGetRects(three, nullptr, &tagSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(2, textAt.x);
    EXPECT_FLOAT_EQ(textSize.w + 3, iconAt.x);
    EXPECT_FLOAT_EQ(textSize.w + 17 + 4, tagSize.w);
}

//===========================================================================
// Floaters
//===========================================================================
AtModelNumberCreate Number (uint32_t agent, int32_t value, uint32_t skill = 0, uint32_t iconMode = 0,
        const wchar_t label[] = nullptr) {
    return { agent, 0, label, 0, 0, 0, skill, iconMode, 0, value, 0 };
}

CAtModelNumber * NumberOf (FrameId view, uint32_t agent) {
    return (CAtModelNumber *)AtFindForTest(FrameGetChild(view, AT_CODE_FLOATER + agent));
}

// Sixteen units a character, a 42-unit icon beside them, or a label 20 below the
// digits' origin; set 0 for gains, set 1 for the rest.
TEST_F(AgentTextViewTest, NumberFloatersAreSizedByTheirCharacters) {
    const struct { int32_t value; float width; uint32_t spline; } cases[] = {
        { 0, 16, 1 }, { -1234, 80, 1 }, { 123456, 112, 0 }, { 42, 48, 0 },
    };
    uint32_t agent = 10;
    for (const auto & c : cases) {
        Stand(agent, 0);
        const AtModelNumberCreate record = Number(agent, c.value);
        Broadcast(MSG_FLOAT_NUMBER, &record);
        const CAtModelNumber * number = NumberOf(View(), agent++);
        ASSERT_TRUE(number);
        EXPECT_FLOAT_EQ(c.width, number->m_size.w) << c.value;
        EXPECT_FLOAT_EQ(52, number->m_size.h) << c.value;
        EXPECT_EQ(c.spline, number->m_spline) << c.value;
    }
    Stand(20, 0);
    const AtModelNumberCreate icon = Number(20, 42, 1, 1);
    Broadcast(MSG_FLOAT_NUMBER, &icon);
    ASSERT_TRUE(NumberOf(View(), 20));
    EXPECT_FLOAT_EQ(48 + 42, NumberOf(View(), 20)->m_size.w);

    Stand(21, 0);
    const std::wstring label = Literal(L"A skill of some length");
    const AtModelNumberCreate named = Number(21, 42, 1, 2, label.c_str());
    Broadcast(MSG_FLOAT_NUMBER, &named);
    const CAtModelNumber * withLabel = NumberOf(View(), 21);
    ASSERT_TRUE(withLabel);
    const FrameId text = FrameGetChild(withLabel->m_frameId, 2);
    ASSERT_TRUE(text);
    Turn();
    FramePointF at;
    FrameSizeF size;
    FrameGetRects(text, &at, &size, nullptr, nullptr);
    FrameSizeF measured;
    FrameMeasure(text, &measured, { 0, 0 });
    EXPECT_FLOAT_EQ(-20, at.y);
    EXPECT_FLOAT_EQ(std::max(48.0f, measured.w), withLabel->m_size.w);
}

// Floaters born on top of one another go to alternate sides, each until it overlaps
// none of those already there.
TEST_F(AgentTextViewTest, FloatersBornTogetherSpreadToAlternateSides) {
    for (uint32_t agent = 30; agent < 33; ++agent) {
        Stand(agent, 0);
        const AtModelNumberCreate record = Number(agent, 1234);
        Broadcast(MSG_FLOAT_NUMBER, &record);
    }
    const CAtModelNumber * first = NumberOf(View(), 30), * second = NumberOf(View(), 31),
        * third = NumberOf(View(), 32);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(0, first->m_offset.x);
    EXPECT_NE(0, second->m_offset.x);
    EXPECT_LT(second->m_offset.x * third->m_offset.x, 0) << "both on one side";
    for (const CAtModelNumber * a : { first, second, third })
        for (const CAtModelNumber * b : { first, second, third })
            if (a != b) {
                EXPECT_FALSE(a->m_rect.x0 < b->m_rect.x1 && b->m_rect.x0 < a->m_rect.x1);
            }
    // They rise, fade and are gone after their 1.25 s.
    Run(0.6f);
    EXPECT_GT(second->m_offset.y, second->m_startOffset.y);
    Run(0.8f);
    EXPECT_FALSE(FrameGetChild(View(), AT_CODE_FLOATER + 30));
    EXPECT_EQ(nullptr, AtFloatList().Head());
}

// A rising text's alpha follows its motion: in over the first quarter, out over the last
// (the slow motion), and it is gone once it has risen 50 units.
TEST_F(AgentTextViewTest, RisingTextsFadeInAndOut) {
    Stand(5, 0);
    const std::wstring text = Literal(L"Rising");
    const AtFloatCreate record = { 5, 0, text.c_str(), 0xFF20C040, 0, 0 };
    Broadcast(MSG_FLOAT_TEXT, &record);
    const FrameId floater = FrameGetChild(View(), AT_CODE_FLOATER + 5);
    ASSERT_TRUE(floater);
    const CAtFloat & object = (const CAtFloat &)Object(floater);
    EXPECT_FALSE(FrameIsEnabled(floater));
    Turn(100);
    const float early = object.m_offset.y + 15;
    const uint32_t expectedEarly = (uint32_t)std::lround(early / 50 * 255 / 0.25f);
    EXPECT_NEAR(expectedEarly, object.m_color >> 24, 1);
    EXPECT_EQ(0x20C040u, object.m_color & 0xFFFFFF);
    Run(0.9f);
    EXPECT_EQ(255u, object.m_color >> 24);
    Run(0.8f);
    const float late = (object.m_offset.y + 15) / 50;
    EXPECT_NEAR(std::lround((1 - late) * 255 / 0.25f), object.m_color >> 24, 1);
    Run(0.4f);
    EXPECT_FALSE(FrameIsValid(floater));
}

// Model floaters shrink with the camera's distance and the floater preference.
TEST_F(AgentTextViewTest, ModelFloatersScaleByDistanceAndPreference) {
    const uint32_t pref = PrefGetValue(PREF_VALUE_FLOATER_SCALE);
    const float fontScale = std::min(1 / FrameFontGetScale(), 1.0f);
    const struct { float distance; uint32_t pref; } cases[] = { { 0, 50 }, { 1000, 100 }, { 2500, 0 }, { 4000, 0 } };
    uint32_t agent = 40;
    for (const auto & c : cases) {
        PrefSetValue(PREF_VALUE_FLOATER_SCALE, c.pref);
        s_agents[agent] = { { 0, c.distance, 0 }, 100, 0, 1 };
        const AtModelNumberCreate record = Number(agent, 5);
        Broadcast(MSG_FLOAT_NUMBER, &record);
        const float s = c.distance * c.distance;
        const float expected = std::max(fontScale * (c.pref / 100.0f * 0.8f + 0.7f) * (1.1f - s / 3000000 * 0.3f), 0.5f);
        ASSERT_TRUE(NumberOf(View(), agent));
        EXPECT_NEAR(expected, NumberOf(View(), agent)->m_scale, 1e-5) << c.distance;
        ++agent;
    }
    PrefSetValue(PREF_VALUE_FLOATER_SCALE, pref);
}

//===========================================================================
// Speech bubbles
//===========================================================================
// Twenty characters read in 1 + 0.075 x 20 = 2.5 s; then a second's fade.
TEST_F(AgentTextViewTest, ABubbleStaysItsReadingTimeAndFades) {
    Stand(5, 0);
    const std::wstring text = Literal(L"Twenty characters!!!");
    const AtMonologCreate record = { 5, text.c_str(), 0, 0 };
    Broadcast(MSG_BUBBLE, &record);
    const FrameId bubble = FrameGetChild(View(), AT_CODE_MONOLOG + 5);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(Placed(bubble));
    EXPECT_TRUE(FrameIsShown(bubble));
    Run(2.3f);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(bubble));
    Run(0.5f);
    EXPECT_LT(FrameGetOpacity(bubble), 1);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(bubble));
}

// A second bubble for the agent replaces the first; a player's line is cut to 31.
TEST_F(AgentTextViewTest, ANewBubbleReplacesTheOldOne) {
    Stand(5, 0);
    const std::wstring first = Literal(L"First"), second = Literal(std::wstring(40, L'w'));
    const AtMonologCreate a = { 5, first.c_str(), 0, 0 }, b = { 5, second.c_str(), 3000, 1 };
    Broadcast(MSG_BUBBLE, &a);
    const FrameId old = FrameGetChild(View(), AT_CODE_MONOLOG + 5);
    Broadcast(MSG_BUBBLE, &b);
    const FrameId bubble = FrameGetChild(View(), AT_CODE_MONOLOG + 5);
    EXPECT_NE(old, bubble);
    ASSERT_TRUE(Placed(bubble));
    EXPECT_TRUE(Object(bubble).m_flags & AT_FLAG_MARKED);
    EXPECT_EQ(1u, AtAvoidCountForTest());
}

//===========================================================================
// Bad input
//===========================================================================
// Records with texts of any length, unknown kinds and values, and agents gone, never
// made or past the view's range: shown or hidden, never an assertion.
TEST_F(AgentTextViewTest, FuzzedRecordsNeverAssert) {
    std::mt19937 random(162);
    auto pick = [&random] (uint32_t n) { return (uint32_t)(random() % n); };
    std::vector<std::wstring> texts;
    for (unsigned i = 0; i < 200; ++i) {
        const uint32_t agent = pick(4) == 0 ? (uint32_t)random() : 1 + pick(12);
        if (pick(3) == 0)
            s_agents.erase(agent);
        else if (agent < 100)
            Stand(agent, (float)pick(300) / 100 - 1.5f, (float)pick(200) / 100 - 1);
        texts.push_back(Literal(std::wstring(pick(3) == 0 ? pick(600) : pick(40), (wchar_t)(L'a' + pick(26)))));
        const wchar_t * text = texts.back().c_str();
        switch (pick(6)) {
            case 0: {
                const AtNameCreate label = { agent, pick(2), pick(2), text, (int32_t)pick(12) - 8, (uint32_t)random(),
                    pick(4), (uint32_t)random(), pick(2) ? text : nullptr, (uint32_t)random(), pick(4) };
                Broadcast(pick(2) ? MSG_NAME : MSG_NAME_CHANGED, &label);
                break;
            }
            case 1: {
                const AtFloatCreate record = { agent, (uint32_t)random(), text, (uint32_t)random(), pick(4), pick(2) };
                Broadcast(MSG_FLOAT_TEXT, &record);
                break;
            }
            case 2: {
                AtModelNumberCreate record = Number(agent, (int32_t)random(), pick(3) ? 0 : pick(1500), pick(4),
                    pick(2) ? text : nullptr);
                record.kind = (uint32_t)random() % 5;
                record.source = pick(2) ? 1 + pick(12) : (uint32_t)random();
                Broadcast(MSG_FLOAT_NUMBER, &record);
                break;
            }
            case 3: {
                const AtModelTextCreate record = { agent, (uint32_t)random(), text, (uint32_t)random(), pick(4),
                    (uint32_t)random() };
                Broadcast(MSG_MODEL_TEXT, &record);
                break;
            }
            case 4: {
                const AtMonologCreate record = { agent, text, pick(2) ? 0 : pick(5000), pick(2) };
                Broadcast(MSG_BUBBLE, &record);
                break;
            }
            default:
                Broadcast(MSG_NAME_GONE, (void *)(uintptr_t)agent);
                break;
        }
        if (pick(4) == 0)
            Turn(pick(400));
    }
    Run(3);
}

// A floater places itself in its own tick, after other frames have moved and set the
// frame system's transforms: it must still project by the view's camera. With the
// world's projection, a number over an agent of no height standing 12 units under the
// point the camera looks at (its anchor) sits in the view's middle through its ticks.
TEST_F(AgentTextViewTest, FloatersProjectByTheViewsCameraInTheirTicks) {
    // Static: the services stay in force until the fixture's tear-down restores them.
    AtSetServicesForTest(nullptr);
    static AtServices world;
    world = s_fake;
    world.project = AtWorld().project;
    AtSetServicesForTest(&world);
    // The flat map's start, where the view's camera looks until its first update.
    s_agents[8] = { { 100, -200, -268 }, 0, 0, 1 };
    const AtModelNumberCreate record = Number(8, -120);
    Broadcast(MSG_FLOAT_NUMBER, &record);
    const CAtModelNumber * number = NumberOf(View(), 8);
    ASSERT_TRUE(number);
    float view[2];
    GmViewGetSize(view);
    for (int turn = 0; turn < 5; ++turn) {
        Turn(50);
        ASSERT_TRUE(NumberOf(View(), 8)) << turn;
        EXPECT_FALSE(number->m_flags & AT_FLAG_HIDDEN) << turn;
        EXPECT_TRUE(FrameIsShown(number->m_frameId)) << turn;
        EXPECT_NEAR(view[0] / 2, number->m_anchor.x, 0.01f) << turn;
        EXPECT_NEAR(view[1] / 2, number->m_anchor.y, 0.01f) << turn;
    }
}

} // namespace
} // namespace atviewtest
