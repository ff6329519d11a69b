// The HUD panels on the interface's fixture and the test clock: the mission status cards
// (countdown, blink, clock, layout about the centre, party wait), the mission progress
// cards (orientation by shape, stacking by halves, fills, the smoothed bar of map 467 and
// a bar withdrawn while its card fades), the damage monitor's rows, the level progress
// bar and its tip, the animation monitor and the performance panel. The mission
// client's state is fed through its own receive procedures, as the server's messages do.
#include "vd/ui/uitest.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/handle.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "support/loglines.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"
#include "vd/const/consttime.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partycli.h"
#include "vd/party/partytest.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/game/gmanim.h"
#include "vd/ui/game/gmdmgmonitor.h"
#include "vd/ui/game/gmlevelprogress.h"
#include "vd/ui/game/gmmissionprogress.h"
#include "vd/ui/game/gmmissionstatus.h"
#include "vd/ui/game/gmperf.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/uiicon.h"

using namespace uitest;

namespace gmpanelstest {

const uint32_t PLAYER   = 1;
const uint32_t LEADER   = 2;
const uint32_t PARTY    = 5;
const unsigned WIRE_TEXT = 122;

// The mission client's bar messages as its receive procedures take them.
struct BarAdd {
    uint32_t id, barId;
    wchar_t  text1[WIRE_TEXT];
    wchar_t  text2[WIRE_TEXT];
    uint32_t orientation, rate, fill, value1, value2;
};
struct BarUpdate {
    uint32_t id, barId, orientation, rate, fill, value1, value2;
};
struct Word {
    uint32_t id, value;
};

uint32_t Bits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void AddBar (uint32_t barId, float fill, float rate = 0) {
    BarAdd msg = { 421, barId, {}, {}, 0, Bits(rate), Bits(fill), 11, 12 };
    const CodedString * text = TextEncode(8, TEXT_PARAM_STR_FIRST, L"Shrines held", 0);
    wcsncpy(msg.text1, text, WIRE_TEXT - 1);
    ASSERT_EQ(1, MissionCliRecvProgressAdd(&msg, nullptr));
}

void UpdateBar (uint32_t barId, float fill, float rate = 0) {
    BarUpdate msg = { 423, barId, 0, Bits(rate), Bits(fill), 21, 22 };
    ASSERT_EQ(1, MissionCliRecvProgressUpdate(&msg, nullptr));
}

void RemoveBar (uint32_t barId) {
    Word msg = { 422, barId };
    ASSERT_EQ(1, MissionCliRecvProgressRemove(&msg, nullptr));
}

struct Rect {
    float x0, y0, x1, y1;
};
// A frame's rectangle on the screen.
Rect RectOf (FrameId frame) {
    FramePointF at;
    FrameSizeF size;
    FrameRectF insets;
    FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
    FrameGetInsets(&insets, frame);
    FrameMapPointBetween(&at, frame, { 0, 0 }, 0);
    at.x -= insets.x0;
    at.y -= insets.y0;
    return { at.x, at.y, at.x + size.w, at.y + size.h };
}

class GmPanelsTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        PartyCliReset();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        m_parent = FrameCreate(Root(), 0, 961, FrameDefProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { (float)WIDTH, (float)HEIGHT });
        Turn();
    }
    void TearDown () override {
        FrameDestroy(m_parent);
        PartyCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    FrameId Make (FrameProc proc, uint32_t code, const FramePointF & at, const FrameSizeF & size) {
        const FrameId frame = FrameCreate(m_parent, 0, code, proc, nullptr, nullptr);
        FrameSetRect(frame, at, size);
        Turn();
        return frame;
    }
    // Turns of ms until the total has passed.
    void Run (uint32_t totalMs, uint32_t stepMs = 50) {
        for (uint32_t t = 0; t < totalMs; t += stepMs)
            Turn(stepMs);
    }

    FrameId m_parent = 0;
};

//===========================================================================
// Mission status
//===========================================================================
uint32_t Flags (FrameId card) {
    uint32_t flags = 0;
    FrameSendMsg(card, MISSION_STATUS_ITEM_MSG_FLAGS, nullptr, &flags);
    return flags;
}
double Seconds (FrameId card) {
    double t = -1;
    FrameSendMsg(card, MISSION_STATUS_ITEM_MSG_TIME, nullptr, &t);
    return t;
}

// A redirect notice counting down from 31 with its enter button: the button blinks once
// 30 s are left; at 0 the clock stays at 0 and keeps refreshing; a withdrawn notice goes.
TEST_F(GmPanelsTest, CountdownBlinksAtThirtyAndRestsAtZero) {
    const FrameId panel = Make(GmMissionStatusProc, 85, { 200, 400 }, { 600, 300 });
    const CodedString * text = TextEncode(8, TEXT_PARAM_STR_FIRST, L"Your match is ready", 0);
    UiMsgTournNotice notice = { text, 1, 3, 31 };
    Broadcast(UI_MSG_TOURN_NOTICE, &notice);
    const FrameId card = FrameGetChild(panel, MISSION_STATUS_CHILD_REDIRECT);
    ASSERT_TRUE(card);
    EXPECT_TRUE(FrameGetChild(card, MISSION_STATUS_ITEM_ENTER));
    EXPECT_EQ(0u, Flags(card) & MISSION_STATUS_FLAG_BLINK);
    EXPECT_EQ(std::wstring(ConstTimeFormatDuration(31)), CodedText(FrameGetChild(card, MISSION_STATUS_ITEM_CLOCK)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE))) << "a redirect hides the score box";

    Run(600);
    EXPECT_EQ(0u, Flags(card) & MISSION_STATUS_FLAG_BLINK) << Seconds(card) << " s left";
    Run(500);
    EXPECT_NE(0u, Flags(card) & MISSION_STATUS_FLAG_BLINK) << Seconds(card) << " s left";
    EXPECT_TRUE(FrameGetChild(card, MISSION_STATUS_ITEM_ENTER)) << "the button rebuilt";

    Run(32000, 250);
    EXPECT_EQ(0.0, Seconds(card));
    EXPECT_EQ(std::wstring(ConstTimeFormatDuration(0)), CodedText(FrameGetChild(card, MISSION_STATUS_ITEM_CLOCK)));
    Run(1000, 250);
    EXPECT_EQ(0.0, Seconds(card)) << "no wrap below 0";

    notice = { nullptr, 0, 0, 0 };
    Broadcast(UI_MSG_TOURN_NOTICE, &notice);
    EXPECT_FALSE(FrameGetChild(panel, MISSION_STATUS_CHILD_REDIRECT));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE)));
}

// The game clock card: with noClock only its text, else a clock that follows the
// mission clock (elapsed time); gone with the clock.
TEST_F(GmPanelsTest, GameClockCardWithAndWithoutItsClock) {
    const FrameId panel = Make(GmMissionStatusProc, 85, { 200, 400 }, { 600, 300 });
    static const struct { uint32_t noClock; bool clock; } s_cases[] = { { 1, false }, { 0, true } };
    for (const auto & c : s_cases) {
        UiMsgClock msg = { 1, c.noClock, TextEncode(8, TEXT_PARAM_STR_FIRST, L"Time in game", 0) };
        Broadcast(UI_MSG_CLOCK_CHANGED, &msg);
        const FrameId card = FrameGetChild(panel, MISSION_STATUS_CHILD_CLOCK);
        ASSERT_TRUE(card);
        EXPECT_TRUE(FrameGetChild(card, MISSION_STATUS_ITEM_TEXT)) << c.noClock;
        EXPECT_EQ(c.clock, FrameGetChild(card, MISSION_STATUS_ITEM_CLOCK) != 0) << c.noClock;
        EXPECT_NE(0u, Flags(card) & MISSION_STATUS_FLAG_TIP_BACK);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE))) << "the clock leaves the box";
    }
    Broadcast(UI_MSG_CLOCK_GONE);
    EXPECT_FALSE(FrameGetChild(panel, MISSION_STATUS_CHILD_CLOCK));
}

// A status message and the clock share the band: the message right-aligned left of the
// centre, the clock right of it, both at the upper edge; the score box (shown again
// once the message goes) sits below the band. A redirect on top of both is logged and
// laid out beside them, never asserted.
TEST_F(GmPanelsTest, CardsEitherSideOfTheCentreAndAThirdLogged) {
    const FrameId panel = Make(GmMissionStatusProc, 85, { 200, 400 }, { 600, 300 });
    UiMsgClock clock = { 1, 0, TextEncode(8, TEXT_PARAM_STR_FIRST, L"Clock", 0) };
    Broadcast(UI_MSG_CLOCK_CHANGED, &clock);
    PartyUiServerText status = { TextEncode(8, TEXT_PARAM_STR_FIRST, L"Waiting for the other team", 0), 0, 0 };
    Broadcast(PARTY_UI_MSG_SERVER_TEXT, &status);
    Turn();
    const Rect p = RectOf(panel);
    const float centre = (p.x0 + p.x1) / 2;
    const Rect message = RectOf(FrameGetChild(panel, MISSION_STATUS_CHILD_MESSAGE));
    const Rect time = RectOf(FrameGetChild(panel, MISSION_STATUS_CHILD_CLOCK));
    EXPECT_NEAR(centre - 5, message.x1, 0.5f);
    EXPECT_NEAR(centre + 5, time.x0, 0.5f);
    EXPECT_NEAR(p.y1, message.y1, 0.5f);
    EXPECT_NEAR(p.y1, time.y1, 0.5f);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE)));

    status.text = nullptr;
    Broadcast(PARTY_UI_MSG_SERVER_TEXT, &status);
    Turn();
    const FrameId score = FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE);
    EXPECT_TRUE(FrameIsShown(score));
    const Rect box = RectOf(score);
    const Rect alone = RectOf(FrameGetChild(panel, MISSION_STATUS_CHILD_CLOCK));
    EXPECT_NEAR(centre, (alone.x0 + alone.x1) / 2, 0.5f) << "one card is centred";
    EXPECT_NEAR(p.y1 - (alone.y1 - alone.y0) - 10, box.y1, 0.5f);

    CLogLines log;
    Broadcast(PARTY_UI_MSG_SERVER_TEXT, &status);
    status.text = TextEncode(8, TEXT_PARAM_STR_FIRST, L"Again", 0);
    Broadcast(PARTY_UI_MSG_SERVER_TEXT, &status);
    UiMsgTournNotice notice = { TextEncode(8, TEXT_PARAM_STR_FIRST, L"Go", 0), 4, 0, 0 };
    Broadcast(UI_MSG_TOURN_NOTICE, &notice);
    Turn();
    EXPECT_TRUE(log.Saw(L"all three laid out"));
    const Rect a = RectOf(FrameGetChild(panel, MISSION_STATUS_CHILD_MESSAGE));
    const Rect b = RectOf(FrameGetChild(panel, MISSION_STATUS_CHILD_CLOCK));
    const Rect c = RectOf(FrameGetChild(panel, MISSION_STATUS_CHILD_REDIRECT));
    EXPECT_LE(a.x1, b.x0);
    EXPECT_LE(b.x1, c.x0) << "message, clock, redirect from left to right";
}

// The party wait names the leader; the leader himself never sees it; 0 takes it away.
TEST_F(GmPanelsTest, PartyWaitForAllButTheLeader) {
    const FrameId panel = Make(GmMissionStatusProc, 85, { 200, 400 }, { 600, 300 });
    partytest::SetOwnParty(PARTY, { LEADER, PLAYER });
    static const struct { bool leader; bool shown; } s_cases[] = { { true, false }, { false, true } };
    for (const auto & c : s_cases) {
        partytest::SetServerState(false, false, c.leader);
        FrameSendMsg(panel, MISSION_STATUS_MSG_PARTY_WAIT, (void *)1, nullptr);
        const FrameId card = FrameGetChild(panel, MISSION_STATUS_CHILD_MESSAGE);
        EXPECT_EQ(c.shown, card != 0) << "leader " << c.leader;
        if (card) {
            const std::wstring text = CodedText(FrameGetChild(card, MISSION_STATUS_ITEM_TEXT));
            EXPECT_EQ(std::wstring(TextEncode(MISSION_STATUS_TEXT_PARTY_WAIT, TEXT_PARAM_CODED_FIRST, TextFromId(3), 0)),
                      text) << "no name known for the leader";
            EXPECT_FALSE(FrameGetChild(card, MISSION_STATUS_ITEM_CLOCK));
        }
    }
    uint32_t off = 0;
    Broadcast(PARTY_UI_MSG_WAITING, &off);
    EXPECT_FALSE(FrameGetChild(panel, MISSION_STATUS_CHILD_MESSAGE));
}

//===========================================================================
// Mission progress
//===========================================================================
uint32_t FillValue (FrameId item, uint32_t msg = CTL_PROGRESS_MSG_GET_CURRENT) {
    const FrameId fill = FrameGetChild(FrameGetChild(item, MISSION_PROGRESS_ITEM_BAR), MISSION_PROGRESS_BAR_FILL);
    uint32_t value = 0xDEAD;
    FrameSendMsg(fill, msg, nullptr, &value);
    return value;
}
float Secondary (FrameId item) {
    const FrameId fill = FrameGetChild(FrameGetChild(item, MISSION_PROGRESS_ITEM_BAR), MISSION_PROGRESS_BAR_FILL);
    float value = -99;
    FrameSendMsg(fill, UI_CTL_FILL_MSG_GET_SECONDARY, nullptr, &value);
    return value;
}

// A wide panel lays wide cards one above the other away from its nearer edges; a tall
// or square panel stands tall bars side by side. Placed in each quarter of the screen,
// the first card sits in the corner nearest the screen's edges.
TEST_F(GmPanelsTest, OrientationByShapeAndStackingByHalves) {
    AddBar(0, 0.5f);
    AddBar(1, 0.25f);
    static const struct Case {
        FramePointF at;
        FrameSizeF  size;
        bool        tall, lower, left;
    } s_cases[] = {
        { { 10, 10 },   { 300, 100 }, false, true,  true },
        { { 700, 600 }, { 300, 100 }, false, false, false },
        { { 10, 500 },  { 200, 200 }, true,  false, true },     // square: tall
        { { 800, 20 },  { 100, 200 }, true,  true,  false },
    };
    for (const Case & c : s_cases) {
        const FrameId panel = Make(GmMissionProgressProc, 84, c.at, c.size);
        uint32_t ids[] = { 0, 1 };
        for (uint32_t & id : ids)
            Broadcast(UI_MSG_PROGRESS_ADDED, &id);
        Turn();
        Turn();
        const FrameId first = FrameGetChild(panel, 0), second = FrameGetChild(panel, 1);
        ASSERT_TRUE(first && second);
        const Rect p = RectOf(panel), a = RectOf(first), b = RectOf(second);
        const std::string where = std::to_string((int)c.at.x) + "," + std::to_string((int)c.at.y);
        if (c.tall) {
            EXPECT_NEAR(16, a.x1 - a.x0, 0.5f) << where;
            EXPECT_NEAR(c.size.h, a.y1 - a.y0, 0.5f) << where;
            EXPECT_FALSE(FrameIsShown(FrameGetChild(first, MISSION_PROGRESS_ITEM_TEXT))) << where;
            EXPECT_NEAR(c.left ? p.x0 : p.x1, c.left ? a.x0 : a.x1, 0.5f) << where;
            EXPECT_NEAR(c.left ? a.x1 + 2 : a.x0 - 2, c.left ? b.x0 : b.x1, 0.5f) << where;
        }
        else {
            EXPECT_NEAR(c.size.w, a.x1 - a.x0, 0.5f) << where;
            EXPECT_TRUE(FrameIsShown(FrameGetChild(first, MISSION_PROGRESS_ITEM_TEXT))) << where;
            EXPECT_NEAR(c.lower ? p.y0 : p.y1, c.lower ? a.y0 : a.y1, 0.5f) << where;
            EXPECT_NEAR(c.lower ? a.y1 + 3 : a.y0 - 3, c.lower ? b.y0 : b.y1, 0.5f) << where;
        }
        FrameDestroy(panel);
    }
}

// Fills from the mission client's fractions: a main fraction below 0 is an empty bar, the
// secondary one goes unclamped; a change refreshes the bar; hiding a bar that is not
// shown does nothing; a shown bar fades out and closes.
TEST_F(GmPanelsTest, FillsChangesAndFades) {
    const FrameId panel = Make(GmMissionProgressProc, 84, { 10, 10 }, { 300, 100 });
    AddBar(2, -0.5f, 1.5f);
    const FrameId item = FrameGetChild(panel, 2);
    ASSERT_TRUE(item);
    EXPECT_EQ(2048u, FillValue(item, CTL_PROGRESS_MSG_GET_MAXIMUM));
    EXPECT_EQ(0u, FillValue(item));
    EXPECT_FLOAT_EQ(1.5f * 2048, Secondary(item));
    EXPECT_EQ(std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, L"Shrines held", 0)),
              CodedText(FrameGetChild(item, MISSION_PROGRESS_ITEM_TEXT)));
    EXPECT_FLOAT_EQ(0, FrameGetOpacity(item));
    Run(300);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(item));

    UpdateBar(2, 0.75f);
    EXPECT_EQ(1536u, FillValue(item));

    uint32_t unknown = 9;
    Broadcast(UI_MSG_PROGRESS_REMOVED, &unknown);
    EXPECT_TRUE(FrameIsValid(item));
    RemoveBar(2);
    EXPECT_EQ(1536u, FillValue(item)) << "the card fading out keeps its fill";
    Run(600);
    EXPECT_FALSE(FrameIsValid(item));
}

// On map 467 a jump of the target from 0 to 1 glides: one 16 ms tick is the follower's
// closed-form step; the bar shows it. Once the bar is withdrawn, its card fades out with
// the last values and the bar stops moving, with no objective to read.
TEST_F(GmPanelsTest, SmoothedBarOnMap467AndItsWithdrawal) {
    missiontest::Context().mapId = MISSION_PROGRESS_SMOOTH_MAP;
    const FrameId panel = Make(GmMissionProgressProc, 84, { 10, 10 }, { 300, 100 });
    AddBar(4, 0);
    const FrameId item = FrameGetChild(panel, 4);
    const FrameId bar = FrameGetChild(item, MISSION_PROGRESS_ITEM_BAR);
    UpdateBar(4, 1);
    float state[3];
    FrameSendMsg(bar, MISSION_PROGRESS_BAR_MSG_GET, nullptr, state);
    EXPECT_EQ(0, state[0]);
    EXPECT_EQ(1, state[1]);

    Turn(16);
    const double omega = 2 / 0.5, x = omega * 0.016;
    const double decay = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const double d = -1, g = 0.016 * (omega * d);
    const double current = 1 + decay * (d + g), velocity = decay * (-omega * g);
    FrameSendMsg(bar, MISSION_PROGRESS_BAR_MSG_GET, nullptr, state);
    EXPECT_NEAR(current, state[0], 1e-6);
    EXPECT_NEAR(velocity, state[2], 1e-5);
    EXPECT_GT(state[0], 0);
    EXPECT_LT(state[0], 0.01f) << "a small step toward 1";
    EXPECT_EQ((uint32_t)std::lround(current * 2048), FillValue(item));

    Run(2000, 16);
    FrameSendMsg(bar, MISSION_PROGRESS_BAR_MSG_GET, nullptr, state);
    EXPECT_GT(state[0], 0.9f);
    EXPECT_LE(state[0], 1.0f) << "no overshoot";

    CLogLines log;
    RemoveBar(4);
    const uint32_t shown = FillValue(item);
    float before[3];
    FrameSendMsg(bar, MISSION_PROGRESS_BAR_MSG_GET, nullptr, before);
    Turn(16);
    FrameSendMsg(bar, MISSION_PROGRESS_BAR_MSG_GET, nullptr, state);
    EXPECT_EQ(before[0], state[0]) << "fading out, the bar rests";
    EXPECT_EQ(shown, FillValue(item));
    uint32_t gone = 4;
    Broadcast(UI_MSG_PROGRESS_CHANGED, &gone);
    EXPECT_TRUE(log.Saw(L"Mission progress 4 is not known"));
    EXPECT_EQ(shown, FillValue(item));
    Run(600, 16);
    EXPECT_FALSE(FrameIsValid(item));
}

//===========================================================================
// Damage monitor
//===========================================================================
const uint32_t SKILL_A = 1, SKILL_B = 2, SKILL_C = 3, SKILL_D = 4;

std::vector<uint32_t> RowSkills (FrameId monitor) {
    std::vector<uint32_t> skills;
    const FrameId list = FrameGetChild(monitor, DMG_MONITOR_CHILD_LIST);
    for (FrameId row = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); row;
         row = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, row)) {
        uint32_t skill[2] = {};
        FrameSendMsg(row, DMG_ROW_MSG_GET_SKILL, nullptr, skill);
        skills.push_back(skill[1]);
    }
    return skills;
}
FrameId Row (FrameId monitor, unsigned index) {
    const FrameId list = FrameGetChild(monitor, DMG_MONITOR_CHILD_LIST);
    FrameId row = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0);
    while (row && index--)
        row = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, row);
    return row;
}
void Hit (uint32_t damage, uint32_t skill) {
    GmDmgEvent event = { damage, skill };
    FrameBroadcastMsg(AV_UI_MSG_DAMAGE_TAKEN, &event, nullptr);
}

// No skill, no row; the same skill three times keeps one row counting 3 (the count
// hidden at 1) and adds up the damage; the skill goes first in the help guide.
TEST_F(GmPanelsTest, DamageRowsPerSkillAndTheirCount) {
    const FrameId probe = Make(GmDmgMonitorProc, 14, { 10, 10 }, { 300, 100 });
    const float row = GmDmgMonitorRowHeight(probe);
    FrameSetRect(probe, { 10, 10 }, { 300, 3 * row });
    Turn();
    Hit(40, 0);
    EXPECT_TRUE(RowSkills(probe).empty());
    CLogLines log;
    Hit(40, SKILLS + 5);
    EXPECT_TRUE(RowSkills(probe).empty());
    EXPECT_TRUE(log.Saw(L"no row"));

    Hit(10, SKILL_A);
    const FrameId first = Row(probe, 0);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(first, DMG_ROW_CHILD_COUNT)));
    Hit(15, SKILL_A);
    Hit(20, SKILL_A);
    EXPECT_EQ(std::vector<uint32_t> { SKILL_A }, RowSkills(probe));
    uint32_t count = 0, skill[2] = {};
    FrameSendMsg(first, DMG_ROW_MSG_GET_COUNT, nullptr, &count);
    FrameSendMsg(first, DMG_ROW_MSG_GET_SKILL, nullptr, skill);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(45u, skill[0]);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(first, DMG_ROW_CHILD_COUNT)));
    EXPECT_EQ(std::wstring(TextEncode(DMG_TEXT_COUNT, TEXT_PARAM_NUM_FIRST, 3, 0)),
              CodedText(FrameGetChild(first, DMG_ROW_CHILD_COUNT)));
    unsigned cursor = 0;
    EXPECT_EQ(SKILL_A, HelpGuideEnumRecentSkill(&cursor));

    // The icon pops from 8 to 48 and settles at 32.
    const FrameId icon = FrameGetChild(first, DMG_ROW_CHILD_ICON);
    float size = 0;
    FrameSendMsg(icon, GM_FLOATER_MSG_SIZE, nullptr, &size);
    EXPECT_FLOAT_EQ(8, size);
    Run(200, 20);
    FrameSendMsg(icon, GM_FLOATER_MSG_SIZE, nullptr, &size);
    EXPECT_FLOAT_EQ(32, size);
}

// The hit count is at least 25 wide: "x100" takes the width it measures and is not cut.
TEST_F(GmPanelsTest, ADamageCountWiderThanItsMinimumKeepsItsWidth) {
    const FrameId monitor = Make(GmDmgMonitorProc, 14, { 10, 10 }, { 300, 100 });
    const float height = GmDmgMonitorRowHeight(monitor);
    FrameSetRect(monitor, { 10, 10 }, { 300, height });
    Turn();
    for (unsigned i = 0; i < 100; ++i)
        Hit(1, SKILL_A);
    const FrameId row = Row(monitor, 0);
    ASSERT_TRUE(row);
    const FrameId count = FrameGetChild(row, DMG_ROW_CHILD_COUNT);
    FrameSizeF wants = {};
    ASSERT_TRUE(Until([&] {
        FrameMeasure(count, &wants, { 0, 0 });
        return wants.w > 25;
    })) << "the count decodes wider than its minimum";
    FrameInvalidateLayout(row);
    Turn();
    FrameSizeF placed = {};
    FrameGetRects(count, nullptr, &placed, nullptr, nullptr);
    EXPECT_NEAR(wants.w, placed.w, 0.1f) << "the count of 100 hits";
}

// Three rows fill the window: a fourth skill takes the row longest without a hit. Rows
// not hit for 4.75 s fade out and are freed for the next skill. Shrinking the window
// removes rows from the bottom.
TEST_F(GmPanelsTest, DamageRowsReusedFadedAndCut) {
    const FrameId monitor = Make(GmDmgMonitorProc, 14, { 10, 10 }, { 300, 100 });
    const float row = GmDmgMonitorRowHeight(monitor);
    FrameSetRect(monitor, { 10, 10 }, { 300, 3 * row });
    Turn();
    Hit(1, SKILL_A);
    Run(200);
    Hit(1, SKILL_B);
    Run(200);
    Hit(1, SKILL_C);
    Run(200);
    Hit(1, SKILL_A);           // A again: B is now the oldest
    Hit(1, SKILL_D);
    EXPECT_EQ((std::vector<uint32_t> { SKILL_A, SKILL_D, SKILL_C }), RowSkills(monitor));
    uint32_t count = 0;
    FrameSendMsg(Row(monitor, 1), DMG_ROW_MSG_GET_COUNT, nullptr, &count);
    EXPECT_EQ(1u, count) << "a reused row counts afresh";

    Run(4500);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(Row(monitor, 0)));
    Run(800);
    EXPECT_LT(FrameGetOpacity(Row(monitor, 0)), 0.05f);
    Turn();
    EXPECT_EQ((std::vector<uint32_t> { 0, 0, 0 }), RowSkills(monitor)) << "faded rows are free";
    Hit(1, SKILL_B);
    EXPECT_EQ((std::vector<uint32_t> { SKILL_B, 0, 0 }), RowSkills(monitor));
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(Row(monitor, 0))) << "a reused row shows at once";

    FrameSetRect(monitor, { 10, 10 }, { 300, 1 * row });
    Turn();
    EXPECT_EQ(std::vector<uint32_t> { SKILL_B }, RowSkills(monitor));
}

// Every hit floats the skill's icon in again: the row builds the icon's model, hands it to
// the new floater, which keeps its own, and gives its own back; a row hit over and over
// holds no more handles than it began with.
TEST_F(GmPanelsTest, DamageRowsGiveBackTheIconModelOfEveryHit) {
    UiIconInitSkillOverlays();
    const FrameId monitor = Make(GmDmgMonitorProc, 14, { 10, 10 }, { 300, 100 });
    // The icon is read in the background: the row builds a model once it is there.
    const auto floated = [monitor] {
        const FrameId icon = FrameGetChild(Row(monitor, 0), DMG_ROW_CHILD_ICON);
        const FrameContentPart & content = FrameFromId(icon)->content;
        return content.layers.Count() > 1 && content.layers[1].Count() > 0;
    };
    for (unsigned i = 0; i < 100 && !(Row(monitor, 0) && floated()); ++i) {
        Hit(1, SKILL_A);
        Turn(20);
    }
    ASSERT_TRUE(floated()) << "the row's icon never floated in";
    const auto live = [] {
        unsigned chunks = 0, records = 0;
        HandleGetCounts(&chunks, &records);
        return records;
    };
    const unsigned HITS = 40;
    const unsigned before = live();
    for (unsigned i = 0; i < HITS; ++i) {
        Hit(1, SKILL_A);
        Turn();
    }
    EXPECT_LT(live(), before + HITS / 2) << "a model handle kept at each hit";
    FrameDestroy(monitor);
    UiIconDestroyAll();
}

//===========================================================================
// Level progress
//===========================================================================
class GmLevelTest : public GmPanelsTest {
protected:
    void SetUp () override {
        GmPanelsTest::SetUp();
        m_tip = PrefGetFlag(LEVEL_PROGRESS_PREF_TIP);
        PrefSetFlag(LEVEL_PROGRESS_PREF_TIP, 0);
    }
    void TearDown () override {
        PrefSetFlag(LEVEL_PROGRESS_PREF_TIP, m_tip);
        GmPanelsTest::TearDown();
    }
    uint32_t m_tip = 0;
};

uint32_t BarValue (FrameId window, uint32_t msg) {
    uint32_t value = 0xDEAD;
    FrameSendMsg(FrameGetChild(window, LEVEL_PROGRESS_CHILD_BAR), msg, nullptr, &value);
    return value;
}

// The bar runs from the bracket's start to its end; at the last bracket it is full.
TEST_F(GmLevelTest, BracketBarFullAtTheLast) {
    uint32_t low = 0, high = 0;
    CharCliExperienceGetSkillRange(5000, &low, &high);
    static const struct { uint32_t xp; bool last; } s_cases[] = { { 5000, false }, { 0xFFFFFF00u, true } };
    for (const auto & c : s_cases) {
        CharCliGetContext()->stat[0].reported = c.xp;
        const FrameId window = Make(GmLevelProgressProc, 79, { 100, 10 }, { 400, 12 });
        EXPECT_EQ(c.last ? 1u : high - low, BarValue(window, CTL_PROGRESS_MSG_GET_MAXIMUM)) << c.xp;
        EXPECT_EQ(c.last ? 1u : c.xp - low, BarValue(window, CTL_PROGRESS_MSG_GET_CURRENT)) << c.xp;
        FrameDestroy(window);
    }
}

// A change of the level shows the tip; dismissing it clears the stored preference, so a
// window made again (a restart) has none until the level changes again. The tip sits
// above a bar in the lower half and below one in the upper half.
TEST_F(GmLevelTest, TipAfterALevelUntilDismissed) {
    FrameId window = Make(GmLevelProgressProc, 79, { 100, 10 }, { 400, 12 });
    EXPECT_FALSE(FrameGetChild(window, LEVEL_PROGRESS_CHILD_TIP));
    FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)CHAR_STAT_LEVEL, nullptr);
    Turn();
    FrameId tip = FrameGetChild(window, LEVEL_PROGRESS_CHILD_TIP);
    ASSERT_TRUE(tip);
    EXPECT_EQ(1u, PrefGetFlag(LEVEL_PROGRESS_PREF_TIP));
    const Rect bar = RectOf(window);
    EXPECT_GT(RectOf(tip).y0, bar.y1) << "lower half: above the bar";

    FrameSetRect(window, { 100, 700 }, { 400, 12 });
    Turn();
    Turn();
    EXPECT_LT(RectOf(tip).y1, RectOf(window).y0) << "upper half: below the bar";

    FrameNotifyParent(tip, 6, 0, 0);
    Turn();
    EXPECT_EQ(0u, PrefGetFlag(LEVEL_PROGRESS_PREF_TIP));
    EXPECT_FALSE(FrameGetChild(window, LEVEL_PROGRESS_CHILD_TIP));
    FrameDestroy(window);
    window = Make(GmLevelProgressProc, 79, { 100, 10 }, { 400, 12 });
    EXPECT_FALSE(FrameGetChild(window, LEVEL_PROGRESS_CHILD_TIP)) << "after a restart too";
    FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)0, nullptr);
    EXPECT_FALSE(FrameGetChild(window, LEVEL_PROGRESS_CHILD_TIP)) << "experience alone shows no tip";
}

//===========================================================================
// Animation monitor and performance panel
//===========================================================================
// Two reports of one agent keep one row with the latest texts; the window shows with its
// first row, hides with its last, and closing it only hides it while it keeps listening.
// The animation column ends at the right edge.
TEST_F(GmPanelsTest, AnimationMonitorRowsByAgent) {
    const FrameId monitor = Make(GmAnimMonitorProc, 0, { 100, 100 }, { 600, 300 });
    EXPECT_FALSE(FrameIsShown(monitor));
    auto coded = [] (const wchar_t text[]) { return std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, text, 0)); };
    const std::wstring name = coded(L"Ranger"), walk = coded(L"walk"), run = coded(L"run"), anim = coded(L"a1");
    GmAnimReport report = { 21, name.c_str(), walk.c_str(), anim.c_str() };
    Broadcast(UI_MSG_ANIM_REPORT, &report);
    EXPECT_TRUE(FrameIsShown(monitor));
    report.sequence = run.c_str();
    Broadcast(UI_MSG_ANIM_REPORT, &report);
    const FrameId list = GmAnimMonitorGetList(monitor);
    const FrameId row = CtlFrameListGetItemFrameId(list, 21);
    ASSERT_TRUE(row);
    EXPECT_EQ(row, FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0));
    EXPECT_FALSE(FrameGetRelative(list, FRAME_REL_CHILD_NEXT, row)) << "one row";
    EXPECT_EQ(run, CodedText(FrameGetChild(row, ANIM_ROW_SEQUENCE)));

    Broadcast(UI_MSG_ANIM_GONE, (const void *)(uintptr_t)21);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 21));
    EXPECT_FALSE(FrameIsShown(monitor));
    Broadcast(UI_MSG_ANIM_REPORT, &report);
    EXPECT_TRUE(FrameIsShown(monitor));
    FrameClose(monitor);
    Turn();
    EXPECT_TRUE(FrameIsValid(monitor));
    EXPECT_FALSE(FrameIsShown(monitor));
    report.agent = 22;
    Broadcast(UI_MSG_ANIM_REPORT, &report);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 22)) << "still listening";

    float columns[4][2];
    GmAnimMonitorColumns(400, columns);
    EXPECT_FLOAT_EQ(400, columns[3][0] + columns[3][1]);
    EXPECT_FLOAT_EQ(150, columns[3][1]);
}

// Two "Perf" frames share one graph, which goes with the last; sound memory is plotted in
// mebibytes.
TEST_F(GmPanelsTest, PerfFramesShareOneGraph) {
    EXPECT_EQ(0u, GmPerfGetPanelCount());
    const FrameId a = Make(GmPerfProc, 7, { 0, 0 }, { 400, 20 });
    const HGrPerfGraph graph = GmPerfGetGraph();
    EXPECT_TRUE(graph);
    const FrameId b = Make(GmPerfProc, 8, { 0, 30 }, { 400, 20 });
    EXPECT_EQ(graph, GmPerfGetGraph());
    EXPECT_EQ(2u, GmPerfGetPanelCount());
    Run(1100);
    FrameDestroy(a);
    EXPECT_EQ(graph, GmPerfGetGraph());
    FrameDestroy(b);
    EXPECT_FALSE(GmPerfGetGraph());
    EXPECT_EQ(0u, GmPerfGetPanelCount());

    const unsigned stats[GM_PERF_SERIES] = { 4, 1, 2, 3 * 1048576, 7 };
    float samples[GM_PERF_SERIES];
    GmPerfSample(stats, samples);
    const float expected[GM_PERF_SERIES] = { 4, 1, 2, 3, 7 };
    for (unsigned i = 0; i < GM_PERF_SERIES; ++i)
        EXPECT_FLOAT_EQ(expected[i], samples[i]) << "series " << i;
}

} // namespace gmpanelstest
