#include "vd/ui/uitest.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/time.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "support/loglines.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/controls/gmctlskprogress.h"
#include "vd/ui/game/gmeffect.h"
#include "vd/ui/game/gmeffectfloater.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/game/gmskevent.h"
#include "vd/ui/game/gmskmonitor.h"
#include "vd/ui/game/gmwindows.h"

// The effects and upkeep panels, the effect floater, the skill monitor and the warm-up on
// the interface's fixture. The character client's buff state is set in its context and
// its broadcasts are sent as it sends them.

using namespace uitest;

namespace gmeffecttest {

const uint32_t ME    = 10;
const uint32_t OTHER = 11;
// Skill rows the tests stand in, by type: the first skill of each is FIRST_SKILL + i.
const uint32_t FIRST_SKILL = 40;
const uint32_t TYPES[]     = { 8, 4, 22, 5, 10, 3, 19, 12, 6, 1, 29, 0, 30 };
const unsigned SKILL_ROWS  = sizeof(TYPES) / sizeof(TYPES[0]);

uint32_t SkillOfType (uint32_t type) {
    for (unsigned i = 0; i < SKILL_ROWS; ++i)
        if (TYPES[i] == type)
            return FIRST_SKILL + i;
    return 0;
}

// A parent that counts its children's notifications.
struct Notices {
    unsigned done = 0, gone = 0;
};
Notices s_notices;
uint32_t CountingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
        s_notices.done += notify->notifyId == 6;
        s_notices.gone += notify->notifyId == 7;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmEffectTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        // The stand-ins draw with the first icon the tables have.
        uint32_t icon = 0;
        for (uint32_t skill = 1; skill < SKILLS && !icon; ++skill)
            icon = ConstSkillGetData(skill).icon;
        for (unsigned i = 0; i < SKILL_ROWS; ++i) {
            m_saved.push_back(ConstSkillGetData(FIRST_SKILL + i));
            ConstSkill row = ConstSkillGetData(FIRST_SKILL + i);
            row.type = TYPES[i];
            row.icon = icon;
            ConstSkillStandIn(row);
        }
        CharCliGetContext()->valueAgent = ME;
        m_parent = FrameCreate(Root(), 0, 962, CountingProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { (float)WIDTH, (float)HEIGHT });
        s_notices = {};
        Turn();
    }
    void TearDown () override {
        FrameDestroy(m_parent);
        for (const ConstSkill & row : m_saved)
            ConstSkillStandIn(row);
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    FrameId Panel (uint32_t styles, const FramePointF & at, const FrameSizeF & size, uint32_t agent = ME) {
        const FrameId panel = FrameCreate(m_parent, styles, 75, GmEffectProc, nullptr, nullptr);
        FrameSetRect(panel, at, size);
        FrameSendMsg(panel, GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        Turn();
        return panel;
    }
    // A buff on the agent as the character client adds and broadcasts it.
    void AddBuff (uint32_t agent, uint32_t skill, uint32_t buff, uint32_t rank = 1, float duration = 0,
                  uint32_t source = 0) {
        const CharCliBuffTarget record = { skill, rank, buff, source, duration, TimeGetMs() };
        CharCliBuffTargetAdded added = { agent, &record };
        FrameBroadcastMsg(CHAR_UI_MSG_BUFF_TARGET_ADD, &added, nullptr);
    }
    void RemoveBuff (uint32_t buff) {
        FrameBroadcastMsg(CHAR_UI_MSG_BUFF_TARGET_GONE, (void *)(uintptr_t)buff, nullptr);
    }
    void Extend (uint32_t buff, uint32_t rank, float duration) {
        CharCliBuffExtended extended = { buff, rank, duration };
        FrameBroadcastMsg(CHAR_UI_MSG_BUFF_EXTENDED, &extended, nullptr);
    }
    void SetMorale (uint32_t agent, uint32_t morale) {
        THash<CharCliMorale> & nodes = CharCliGetContext()->morale;
        CharCliMorale * node = nodes.FindU32(agent);
        if (!node) {
            node = new CharCliMorale();
            node->agent = agent;
            nodes.Add(node, HashU32(agent));
        }
        node->morale = morale;
        CharCliAgentPair pair = { agent, morale };
        FrameBroadcastMsg(CHAR_UI_MSG_MORALE, &pair, nullptr);
    }
    static std::vector<uint32_t> Codes (FrameId panel) {
        std::vector<uint32_t> codes;
        for (FrameId c = FrameGetRelative(panel, FRAME_REL_CHILD_FIRST, 0); c;
             c = FrameGetRelative(panel, FRAME_REL_CHILD_NEXT, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }
    static GmEffectSkillState State (FrameId panel, uint32_t skill) {
        GmEffectSkillState state = {};
        FrameSendMsg(FrameGetChild(panel, CTL_EFFECT_SKILL_FIRST + skill), GM_EFFECT_CHILD_MSG_STATE, nullptr, &state);
        return state;
    }
    static float IconOpacity (FrameId panel, uint32_t skill) {
        return FrameGetOpacity(FrameGetChild(FrameGetChild(panel, CTL_EFFECT_SKILL_FIRST + skill),
                                             GM_EFFECT_SKILL_CHILD_ICON));
    }
    static FramePointF At (FrameId frame) {
        FramePointF at = {};
        FrameGetRects(frame, &at, nullptr, nullptr, nullptr);
        return at;
    }

    FrameId                 m_parent = 0;
    std::vector<ConstSkill> m_saved;
};

//===========================================================================
// Floater
//===========================================================================
// The panel's pop-in read from its tracks: opacity by the cube root over 0.2 s, the scale
// by the cube root to the peak and back by the cube over 0.3 s, held after the end.
TEST_F(GmEffectTest, FloaterTracksRunOnCumulativeKeyTimes) {
    const GmFloaterKey opacity[] = { { 9, 0, { 0, 0 } }, { 0.2f, GM_FLOATER_KEY_CUBE_ROOT, { 1, 0 } } };
    const GmFloaterKey scale[] = {
        { 0, 0, { 0.25f, 0 } }, { 0.2f, GM_FLOATER_KEY_CUBE_ROOT, { 4, 0 } }, { 0.3f, GM_FLOATER_KEY_CUBIC, { 1, 0 } },
    };
    const GmFloaterKey steps[] = {
        { 0, 0, { 2, 0 } }, { 0.1f, GM_FLOATER_KEY_LINEAR, { 4, 0 } }, { 0.1f, GM_FLOATER_KEY_HOLD, { 9, 0 } },
        { 0.1f, 77, { 5, 0 } },
    };
    const float root = std::cbrt(0.5f);
    const struct {
        const GmFloaterKey * keys;
        uint32_t count;
        float t, value;
    } cases[] = {
        { opacity, 2, 0, 0 },                                   // the first key's time counts as 0
        { opacity, 2, 0.1f, root },                             // about 0.79
        { opacity, 2, 0.2f, 1 },
        { opacity, 2, 7, 1 },
        { scale, 3, 0, 0.25f },
        { scale, 3, 0.1f, 0.25f + 3.75f * root },
        { scale, 3, 0.35f, 3.625f },                            // 4 + (1 - 4) x 0.5^3
        { scale, 3, 0.5f, 1 },
        { scale, 3, 3, 1 },
        { steps, 4, 0.05f, 3 },                                 // linear
        { steps, 4, 0.15f, 4 },                                 // held until its key's time
        { steps, 4, 0.25f, 9 },                                 // an unknown curve holds too
        { steps, 4, 0.3f, 5 },
    };
    for (const auto & c : cases)
        EXPECT_NEAR(c.value, GmFloaterTrackValue({ c.keys, c.count }, c.t), 1e-4f) << c.t;
}

// A frame that jumps past the end ends the floater at once with its last values; its
// owner hears 6 once, however many frames follow.
TEST_F(GmEffectTest, FloaterEndsOnceWithItsFinalValues) {
    const GmFloaterKey opacity[] = { { 0, 0, { 0, 0 } }, { 0.2f, GM_FLOATER_KEY_CUBE_ROOT, { 1, 0 } } };
    const GmFloaterKey point[] = { { 0, 0, { 0.5f, 0.5f } } };
    const GmFloaterKey scale[] = {
        { 0, 0, { 0.25f, 0 } }, { 0.2f, GM_FLOATER_KEY_CUBE_ROOT, { 4, 0 } }, { 0.3f, GM_FLOATER_KEY_CUBIC, { 1, 0 } },
    };
    GmEffectFloaterParams params = { nullptr, { 0, 0, 1, 1 }, { 1, 1 }, { { opacity, 2 }, { point, 1 }, { scale, 3 } } };
    const FrameId floater = FrameCreate(m_parent, 0x1080, 5, GmEffectFloaterProc, &params, nullptr);
    float state[3] = {};
    FrameSendMsg(floater, GM_FLOATER_MSG_STATE, nullptr, state);
    EXPECT_FLOAT_EQ(0, state[0]);
    EXPECT_FLOAT_EQ(0.25f, state[1]);
    Turn(900);
    Turn(16);
    Turn(16);
    FrameSendMsg(floater, GM_FLOATER_MSG_STATE, nullptr, state);
    EXPECT_FLOAT_EQ(1, state[0]);
    EXPECT_FLOAT_EQ(1, state[1]);
    EXPECT_FLOAT_EQ(0.5f, state[2]);
    float centre[2] = {};
    FrameSendMsg(floater, GM_FLOATER_MSG_POSITION, nullptr, centre);
    EXPECT_FLOAT_EQ(0.5f, centre[0]);
    EXPECT_EQ(1u, s_notices.done);
}

//===========================================================================
// Effects panel
//===========================================================================
// Measures: a single row when only one icon fits across; two lines of six; nothing for a
// side below one icon. A panel that fills measures as offered.
TEST_F(GmEffectTest, MeasureHoldsEveryIconAcrossAndAlong) {
    const FrameId panel = Panel(0, { 0, 0 }, { 600, 200 });
    for (uint32_t i = 0; i < 12; ++i)
        AddBuff(ME, FIRST_SKILL + i, 100 + i);
    Turn();
    ASSERT_EQ(12u, Codes(panel).size());
    const struct {
        FrameSizeF offered, measured;
    } cases[] = {
        { { 520, 60 }, { 624, 52 } },
        { { 200, 120 }, { 312, 104 } },
        { { 60, 520 }, { 52, 624 } },
        { { 520, 0.5f }, { 0, 0 } },
    };
    for (const auto & c : cases) {
        FrameSizeF size = { -1, -1 };
        FrameMeasure(panel, &size, c.offered);
        EXPECT_EQ(c.measured.w, size.w) << c.offered.w << " x " << c.offered.h;
        EXPECT_EQ(c.measured.h, size.h) << c.offered.w << " x " << c.offered.h;
    }
}

// In the lower right and wider than tall: the first icon in the lower-right corner, the
// row growing leftwards and wrapping upwards. The tips open towards the screen's centre.
TEST_F(GmEffectTest, IconsGrowFromTheScreenCorner) {
    const FrameId panel = Panel(0, { WIDTH - 160.0f, 0 }, { 160, 120 });
    uint32_t quadrant = 0;
    FrameSendMsg(panel, GM_EFFECT_MSG_QUADRANT, nullptr, &quadrant);
    EXPECT_EQ(GM_EFFECT_QUAD_RIGHT | GM_EFFECT_QUAD_LOWER, quadrant);
    for (uint32_t i = 0; i < 4; ++i)
        AddBuff(ME, SkillOfType(1), 200 + i);   // one skill: one icon
    AddBuff(ME, SkillOfType(29), 210);
    AddBuff(ME, SkillOfType(6), 211);
    AddBuff(ME, SkillOfType(12), 212);
    AddBuff(ME, SkillOfType(19), 213);
    Turn();
    const std::vector<uint32_t> codes = Codes(panel);
    ASSERT_EQ(5u, codes.size());
    const FramePointF expected[] = { { 108, 0 }, { 56, 0 }, { 4, 0 }, { 108, 52 }, { 56, 52 } };
    for (unsigned i = 0; i < codes.size(); ++i) {
        const FrameId icon = FrameGetChild(panel, codes[i]);
        EXPECT_EQ(expected[i].x, At(icon).x) << i;
        EXPECT_EQ(expected[i].y, At(icon).y) << i;
    }
    const struct {
        uint32_t quadrant, anchor, align;
    } tips[] = {
        { 0, 5, 12 }, { 2, 12, 5 }, { 1, 3, 10 }, { 3, 10, 3 }, { 4, 5, 3 }, { 6, 12, 10 }, { 5, 3, 5 }, { 7, 10, 12 },
    };
    for (const auto & t : tips) {
        uint32_t anchor = 0, align = 0;
        GmEffectTipOptions(t.quadrant, &anchor, &align);
        EXPECT_EQ(t.anchor, anchor) << t.quadrant;
        EXPECT_EQ(t.align, align) << t.quadrant;
    }
}

// Icons sort by group (morale, counter, then skills by type, unknown types last and
// logged each time); a renewed icon moves to the end of its group, one already last
// stays.
TEST_F(GmEffectTest, GroupsOrderIconsAndRenewalMovesToTheGroupsEnd) {
    const FrameId panel = Panel(0, { 0, 400 }, { 600, 60 });
    CLogLines log;
    AddBuff(ME, SkillOfType(0), 1);
    AddBuff(ME, SkillOfType(6), 2);
    AddBuff(ME, SkillOfType(8), 3);
    AddBuff(ME, SkillOfType(1), 4);
    AddBuff(ME, SkillOfType(4), 5);
    AddBuff(ME, SkillOfType(29), 6);
    SetMorale(ME, 90);
    const uint32_t S = CTL_EFFECT_SKILL_FIRST;
    EXPECT_EQ((std::vector<uint32_t> { CTL_EFFECT_MORALE, S + SkillOfType(8), S + SkillOfType(4),
              S + SkillOfType(6), S + SkillOfType(1), S + SkillOfType(29), S + SkillOfType(0) }), Codes(panel));
    EXPECT_TRUE(log.Saw(L"2:GmEffect::ActivateEffect() ERROR: Skill type 0 could not be assigned to a sort group."
                        L" (Skill: " + std::to_wstring(SkillOfType(0)) + L") \n PLEASE REPORT THIS ERROR IN THE FORUMS!"));
    EXPECT_EQ(GM_EFFECT_GROUP_NONE, FrameGetUserData(FrameGetChild(panel, S + SkillOfType(0))));
    EXPECT_EQ(12u, FrameGetUserData(FrameGetChild(panel, S + SkillOfType(6))));
    EXPECT_EQ(13u, FrameGetUserData(FrameGetChild(panel, S + SkillOfType(29))));

    // Renewing type 1 moves it behind type 29 (both group 13); renewing it again, now
    // last in the group, leaves the order.
    Extend(4, 1, 5);
    const std::vector<uint32_t> renewed = { CTL_EFFECT_MORALE, S + SkillOfType(8), S + SkillOfType(4),
                                            S + SkillOfType(6), S + SkillOfType(29), S + SkillOfType(1),
                                            S + SkillOfType(0) };
    EXPECT_EQ(renewed, Codes(panel));
    Extend(4, 2, 6);
    EXPECT_EQ(renewed, Codes(panel));
}

// Two casters, one icon showing the higher rank less 100; removing one keeps it,
// removing the last takes it. Skill 1912 shows the tally instead of an icon. The help
// guide hears every effect skill but those of type 8, re-broadcasts too.
TEST_F(GmEffectTest, InstancesByRankTallyAndHelpGuide) {
    const FrameId panel = Panel(0, { 0, 400 }, { 600, 60 });
    const uint32_t skill = SkillOfType(5);
    AddBuff(ME, skill, 7, 115, 0, OTHER);
    AddBuff(ME, skill, 8, 5, 0, 12);
    AddBuff(ME, skill, 8, 5, 0, 12);            // told twice: held once
    EXPECT_EQ(1u, Codes(panel).size());
    EXPECT_EQ(15u, State(panel, skill).rank);
    EXPECT_EQ(2u, State(panel, skill).instances);
    RemoveBuff(7);
    EXPECT_EQ(5u, State(panel, skill).rank);
    RemoveBuff(99);                             // not there: nothing
    AddBuff(ME, skill, 9, 99);
    EXPECT_EQ(99u, State(panel, skill).rank);
    RemoveBuff(8);
    RemoveBuff(9);
    EXPECT_TRUE(Codes(panel).empty());

    AddBuff(ME, GM_EFFECT_TALLY_SKILL, 20);
    AddBuff(OTHER, skill, 21);                  // another agent's
    EXPECT_EQ(std::vector<uint32_t> { CTL_EFFECT_TALLY }, Codes(panel));

    // The tally pops in, then shows its count and bar.
    CharCliGetContext()->effectValues[0] = 3;
    CharCliGetContext()->effectValues[1] = 2;
    CharCliEffectValues values = { 3, 2 };
    FrameBroadcastMsg(CHAR_UI_MSG_EFFECT_VALUES, &values, nullptr);
    const FrameId tally = FrameGetChild(panel, CTL_EFFECT_TALLY);
    for (unsigned i = 0; i < 200 && FrameGetChild(tally, GM_EFFECT_PART_FLOATER); ++i)
        Turn(50);
    EXPECT_FALSE(FrameGetChild(tally, GM_EFFECT_PART_FLOATER));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tally, GM_EFFECT_TALLY_TEXT)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tally, GM_EFFECT_TALLY_BAR)));

    AddBuff(ME, SkillOfType(8), 22);
    AddBuff(ME, SkillOfType(4), 23);
    unsigned cursor = 0;
    std::vector<uint32_t> recent;
    while (const uint32_t id = HelpGuideEnumRecentSkill(&cursor))
        recent.push_back(id);
    EXPECT_EQ(SkillOfType(4), recent.at(0));
    EXPECT_EQ(recent.end(), std::find(recent.begin(), recent.end(), SkillOfType(8)));
    EXPECT_NE(recent.end(), std::find(recent.begin(), recent.end(), skill));
}

// Timers only lengthen; the last 20 % (2 to 4 s) blink, faster towards the end; past the
// end the icon stays at a quarter.
TEST_F(GmEffectTest, TimersLengthenAndBlinkNearTheEnd) {
    const FrameId panel = Panel(0, { 0, 400 }, { 600, 60 });
    const struct {
        float duration, blink;
    } blinks[] = { { 10, 8 }, { 30, 26 }, { 1, 0 }, { 15, 12 } };
    uint32_t buff = 30;
    for (const auto & b : blinks) {
        const uint32_t skill = SkillOfType(22);
        AddBuff(ME, skill, ++buff, 1, b.duration);
        EXPECT_FLOAT_EQ(b.blink, State(panel, skill).nextBlink) << b.duration;
        RemoveBuff(buff);
    }
    const uint32_t skill = SkillOfType(10);
    AddBuff(ME, skill, 40, 1, 10);
    Turn(1000);
    Turn(1000);
    const float elapsed = State(panel, skill).elapsed;
    EXPECT_GT(elapsed, 1.5f);
    Extend(40, 1, 5);                           // shorter than what is left
    EXPECT_FLOAT_EQ(elapsed, State(panel, skill).elapsed);
    EXPECT_FLOAT_EQ(10, State(panel, skill).duration);
    Extend(40, 1, NAN);
    Extend(40, 1, INFINITY);
    EXPECT_FLOAT_EQ(10, State(panel, skill).duration);
    Extend(40, 1, 12);                          // longer: restarts
    EXPECT_FLOAT_EQ(0, State(panel, skill).elapsed);
    EXPECT_FLOAT_EQ(12, State(panel, skill).longest);
    EXPECT_FLOAT_EQ(1, IconOpacity(panel, skill));
    while (State(panel, skill).elapsed < 9.5f)
        Turn(250);
    EXPECT_FLOAT_EQ(1, IconOpacity(panel, skill));
    Turn(250);
    Turn(250);
    float low = 1;
    for (int i = 0; i < 8; ++i) {
        Turn(100);
        low = std::min(low, IconOpacity(panel, skill));
    }
    EXPECT_FLOAT_EQ(0.25f, low);
    while (State(panel, skill).elapsed <= 12)
        Turn(250);
    Turn(250);
    EXPECT_FLOAT_EQ(0.25f, IconOpacity(panel, skill));
    EXPECT_EQ(1u, Codes(panel).size());         // until the server removes it
}

// Morale shows its difference from 100 with the up or down image and goes at 100; the
// counter shows its value and goes at 0. Neither shows in upkeep mode.
TEST_F(GmEffectTest, MoraleAndCounter) {
    const FrameId panel = Panel(0, { 0, 400 }, { 600, 60 });
    const FrameId upkeep = Panel(0x2000, { 0, 300 }, { 600, 60 });
    SetMorale(ME, 90);
    const FrameId morale = FrameGetChild(panel, CTL_EFFECT_MORALE);
    ASSERT_TRUE(morale);
    const struct {
        uint32_t morale;
        const wchar_t * text;
        uint32_t image;
    } cases[] = { { 90, L"-10%", 1 }, { 110, L"+10%", 0 }, { 40, L"-60%", 1 } };
    for (const auto & c : cases) {
        SetMorale(ME, c.morale);
        TArray<wchar_t> text;
        CtlTextGetText(FrameGetChild(morale, GM_EFFECT_PART_TEXT), &text);
        EXPECT_EQ(std::wstring(c.text), std::wstring(text.Ptr())) << c.morale;
        uint32_t index = 0;
        CtlImageListGetImage(FrameGetChild(morale, GM_EFFECT_PART_IMAGE), nullptr, &index);
        EXPECT_EQ(c.image, index) << c.morale;
    }
    SetMorale(OTHER, 50);
    SetMorale(ME, 100);
    EXPECT_FALSE(FrameGetChild(panel, CTL_EFFECT_MORALE));

    CharCliGetContext()->agentWords.Add(CharCliAgentWord { ME, 3 });
    uint32_t word[2] = { ME, 3 };
    FrameBroadcastMsg(CHAR_UI_MSG_AGENT_WORD, word, nullptr);
    const FrameId counter = FrameGetChild(panel, CTL_EFFECT_COUNTER);
    ASSERT_TRUE(counter);
    TArray<wchar_t> coded;
    CtlTextGetCodedText(FrameGetChild(counter, GM_EFFECT_PART_TEXT), &coded);
    EXPECT_EQ(std::wstring(TextEncode(4, TEXT_PARAM_NUM_FIRST, 3, 0)), std::wstring(coded.Ptr()));
    CharCliGetContext()->agentWords[0].value = 0;
    word[1] = 0;
    FrameBroadcastMsg(CHAR_UI_MSG_AGENT_WORD, word, nullptr);
    EXPECT_FALSE(FrameGetChild(panel, CTL_EFFECT_COUNTER));
    EXPECT_TRUE(Codes(upkeep).empty());
}

// The upkeep panel shows the buffs the agent maintains, one icon each, and drops one
// when it ends; a panel shown another agent rebuilds from the client's state.
TEST_F(GmEffectTest, UpkeepsAndRebuildFromState) {
    const FrameId upkeep = Panel(0x3000, { 0, 300 }, { 600, 60 });
    const CharCliBuffSource records[] = { { SkillOfType(4), 0, 3, OTHER }, { SkillOfType(5), 0, 4, 0 } };
    for (const CharCliBuffSource & record : records) {
        CharCliBuffSourceAdded added = { ME, &record };
        FrameBroadcastMsg(CHAR_UI_MSG_BUFF_SOURCE_ADD, &added, nullptr);
    }
    EXPECT_EQ((std::vector<uint32_t> { CTL_EFFECT_UPKEEP_FIRST + 3, CTL_EFFECT_UPKEEP_FIRST + 4 }), Codes(upkeep));
    CharCliBuffRemoved removed = { ME, 3 };
    FrameBroadcastMsg(CHAR_UI_MSG_BUFF_SOURCE_GONE, &removed, nullptr);
    EXPECT_EQ(std::vector<uint32_t> { CTL_EFFECT_UPKEEP_FIRST + 4 }, Codes(upkeep));

    // The state the client holds for another agent.
    CharCliBuffState state;
    state.agent = OTHER;
    state.targets.Add(CharCliBuffTarget { SkillOfType(19), 2, 1, 0, 0, 0 });
    state.targets.Add(CharCliBuffTarget { SkillOfType(3), 2, 2, 0, 0, 0 });
    state.sources.Add(CharCliBuffSource { SkillOfType(3), 0, 9, ME });
    CharCliGetContext()->buffStates.Add(state);
    const FrameId panel = Panel(0, { 0, 400 }, { 600, 60 });
    FrameSendMsg(panel, GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)OTHER, nullptr);
    FrameSendMsg(upkeep, GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)OTHER, nullptr);
    EXPECT_EQ((std::vector<uint32_t> { CTL_EFFECT_SKILL_FIRST + SkillOfType(3), CTL_EFFECT_SKILL_FIRST + SkillOfType(19) }),
              Codes(panel));
    EXPECT_EQ(std::vector<uint32_t> { CTL_EFFECT_UPKEEP_FIRST + 9 }, Codes(upkeep));
    FrameSendMsg(panel, GM_EFFECT_MSG_SET_AGENT, nullptr, nullptr);
    EXPECT_TRUE(Codes(panel).empty());
}

// Ids beyond what the panel can hold are logged and dropped where they come in.
TEST_F(GmEffectTest, OutOfRangeIdsAreLoggedAndDropped) {
    const FrameId panel = Panel(0, { 0, 400 }, { 600, 60 });
    const FrameId upkeep = Panel(0x3000, { 0, 300 }, { 600, 60 });
    CLogLines log;
    AddBuff(ME, SKILLS, 1);
    AddBuff(ME, 0xFFFFFFFF, 2);
    AddBuff(ME, 0, 3);
    AddBuff(ME, SkillOfType(4), 0x1000000);
    const CharCliBuffSource source = { SkillOfType(4), 0, 0x1000000, OTHER };
    CharCliBuffSourceAdded added = { ME, &source };
    FrameBroadcastMsg(CHAR_UI_MSG_BUFF_SOURCE_ADD, &added, nullptr);
    EXPECT_TRUE(Codes(panel).empty());
    // An icon already shown hears the broadcast itself: it drops the buff as the panel does.
    AddBuff(ME, SkillOfType(5), 4);
    AddBuff(ME, SkillOfType(5), 0x1000001, 7);
    EXPECT_EQ(1u, State(panel, SkillOfType(5)).instances);
    EXPECT_EQ(1u, State(panel, SkillOfType(5)).rank);
    RemoveBuff(4);
    FrameSendMsg(panel, GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)0xFFFFFF, nullptr);
    EXPECT_TRUE(Codes(panel).empty());
    EXPECT_TRUE(Codes(upkeep).empty());
    EXPECT_TRUE(log.Saw(L"2:Effect of skill 3422, buff 1 on agent 10 is out of range: dropped"));
    EXPECT_TRUE(log.Saw(L"2:Upkeep of skill " + std::to_wstring(SkillOfType(4)) + L", buff 16777216 by agent 10 is out"
                        L" of range: dropped"));
    EXPECT_TRUE(log.Saw(L"2:Effects of agent 16777215 asked for: no such agent"));
}

// Maps of type 5 or 6 by region; other regions, other types and no map cannot be
// completed.
TEST_F(GmEffectTest, MissionStateByRegion) {
    const uint32_t map = 100;
    const ConstMissionClientData saved = ConstMissionGetClientData(map);
    missiontest::Context().mapId = map;
    const struct {
        uint32_t type, region;
        bool can, medals;
    } cases[] = {
        { 5, 0, true, false }, { 6, 2, true, true }, { 5, 4, true, true }, { 6, 6, true, true }, { 5, 1, false, false },
        { 5, 3, false, false }, { 6, 7, false, false }, { 4, 0, false, false },
    };
    for (const auto & c : cases) {
        ConstMissionClientData row = saved;
        row.mapType = c.type;
        row.region = c.region;
        ConstMissionStandIn(map, row);
        bool can = true, medals = true, complete = true;
        GmEffectGetMissionState(&can, &medals, &complete);
        EXPECT_EQ(c.can, can) << c.type << "/" << c.region;
        EXPECT_EQ(c.medals, medals) << c.type << "/" << c.region;
        EXPECT_FALSE(complete);
    }
    ConstMissionStandIn(map, saved);
}

//===========================================================================
// Skill monitor and warm-up
//===========================================================================
void Skill (uint32_t msg, uint32_t agent, uint32_t skill, float seconds = 0) {
    struct {
        uint32_t agent, skill;
        float seconds, length;
    } event = { agent, skill, seconds, seconds };
    FrameBroadcastMsg(msg, &event, nullptr);
}

TEST_F(GmEffectTest, MonitorRowsPerAgentShowOnlyTheTarget) {
    const FrameId monitor = FrameCreate(m_parent, 0, 102, GmSkMonitorProc, nullptr, nullptr);
    FrameSetRect(monitor, { 100, 100 }, { 200, 40 });
    const uint32_t skill = SkillOfType(4);
    Skill(AV_UI_MSG_SKILL_STARTED, OTHER, skill, 2);
    Skill(AV_UI_MSG_SKILL_STARTED, OTHER, skill, 3);    // back to back: the next code
    Skill(AV_UI_MSG_SKILL_INSTANT, OTHER, skill);
    Skill(AV_UI_MSG_SKILL_INSTANT, OTHER, skill);
    const FrameId row = FrameGetChild(monitor, CHILD_MONITOR_FIRST + OTHER);
    ASSERT_TRUE(row);
    EXPECT_FLOAT_EQ(0, FrameGetOpacity(row));
    for (uint32_t code : { CHILD_WARMUP_FIRST, CHILD_WARMUP_FIRST + 1, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_FIRST + 1 })
        EXPECT_TRUE(FrameGetChild(row, code)) << std::hex << code;
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(row, CHILD_WARMUP_FIRST + 1), GM_CTL_SK_PROGRESS_MSG_GET_SKILL, nullptr, &shown);
    EXPECT_EQ(skill, shown);

    AvUiTargets targets = { OTHER, 1, 0, 0, OTHER, 1 };
    FrameBroadcastMsg(AV_UI_MSG_TARGETS, &targets, nullptr);
    for (int i = 0; i < 8; ++i)
        Turn(50);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(row));
    targets.manual = 0;
    FrameBroadcastMsg(AV_UI_MSG_TARGETS, &targets, nullptr);
    for (int i = 0; i < 8; ++i)
        Turn(50);
    EXPECT_FLOAT_EQ(0, FrameGetOpacity(row));

    // Each entry fades out 5 s after its length (instants after 5 s): the 2-second one
    // goes before the 3-second one.
    for (int i = 0; i < 100 && FrameGetChild(row, CHILD_WARMUP_FIRST); ++i)
        Turn(250);
    EXPECT_FALSE(FrameGetChild(row, CHILD_WARMUP_FIRST));
    EXPECT_FALSE(FrameGetChild(row, CHILD_FAST_BOOST_FIRST));
    EXPECT_TRUE(FrameGetChild(row, CHILD_WARMUP_FIRST + 1));

    CLogLines log;
    Skill(AV_UI_MSG_SKILL_STARTED, 0xFFFFFF, skill, 2);
    Skill(AV_UI_MSG_SKILL_INSTANT, OTHER, SKILLS);
    Skill(AV_UI_MSG_SKILL_STARTED, 12, skill, NAN);     // no length: an instant
    EXPECT_FALSE(FrameGetChild(monitor, CHILD_MONITOR_FIRST + 0xFFFFFF));
    EXPECT_TRUE(log.Saw(L"2:Skill event 0x10000027 of agent 16777215, skill " + std::to_wstring(skill)
                        + L": out of range, dropped"));
    EXPECT_TRUE(FrameGetChild(FrameGetChild(monitor, CHILD_MONITOR_FIRST + 12), CHILD_WARMUP_FIRST));
    FrameBroadcastMsg(AV_UI_MSG_VIEW_DESTROYED, (void *)(uintptr_t)OTHER, nullptr);
    EXPECT_FALSE(FrameGetChild(monitor, CHILD_MONITOR_FIRST + OTHER));
    FrameDestroy(monitor);
}

TEST_F(GmEffectTest, EntryCodesWrapAtTheirRangesEnd) {
    const struct {
        uint32_t code, first, term, next;
    } cases[] = {
        { 0x2000000, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM, 0x2000001 },
        { 0x2FFFFFD, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM, 0x2FFFFFE },
        { 0x2FFFFFE, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM, 0x2000000 },
        { 0x1FFFFFE, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM, 0x1000000 },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.next, GmSkMonitorNextCode(c.code, c.first, c.term)) << std::hex << c.code;
}

// A click on an entry's icon with the first button while the callout key is held calls
// the skill out for the row's agent (42 {agent, skill}); another button, or no key, does
// not. The click the frame layer tells carries the press's record, not its button.
std::vector<std::string> s_calledOut;
void OnCalloutSend (const void * record, unsigned bytes) {
    uint32_t words[3] = {};
    memcpy(words, record, std::min<unsigned>(bytes, sizeof(words)));
    if (words[0] == 42)
        s_calledOut.push_back(std::to_string(words[1]) + " " + std::to_string(words[2]));
}

TEST_F(GmEffectTest, AFirstButtonClickOnAMonitorEntryWithTheCalloutKeyCallsTheSkillOut) {
    const uint32_t KEY_CALLOUT = 148, OS_KEY_CALLOUT = OS_KEY_F1 + 10;
    const CKeyBinding callout(OS_KEY_CALLOUT, KEY_CALLOUT);
    CharMsgSetSendTrace(OnCalloutSend);
    s_calledOut.clear();
    const FrameId monitor = FrameCreate(m_parent, 0, 102, GmSkMonitorProc, nullptr, nullptr);
    FrameSetRect(monitor, { 100, 100 }, { 200, 40 });
    const uint32_t skill = SkillOfType(4);
    Skill(AV_UI_MSG_SKILL_STARTED, OTHER, skill, 2);
    const FrameId entry = FrameGetChild(FrameGetChild(monitor, CHILD_MONITOR_FIRST + OTHER), CHILD_WARMUP_FIRST);
    ASSERT_TRUE(entry);
    const FrameId icon = FrameGetChild(entry, GM_CTL_SK_PROGRESS_CHILD_ICON);
    ASSERT_TRUE(icon);
    auto click = [icon] (uint32_t button) {
        const FrameMouseMsg press = { button, 0, 5, 5, 1, 1u << button, 0 };
        FrameMsgNotify(FrameFromPublicId(icon), FRAME_NOTIFY_CLICKED, (uintptr_t)&press, 0);
    };
    click(0);
    EXPECT_TRUE(s_calledOut.empty()) << "no callout key";
    const EventKeyData down = { OS_KEY_CALLOUT, 0, 0 }, up = { OS_KEY_CALLOUT, 0, 0 };
    Raise(EVENT_KEY_DOWN, sizeof(down), &down);
    click(2);
    EXPECT_TRUE(s_calledOut.empty()) << "the third button";
    click(0);
    EXPECT_EQ(std::vector<std::string> { std::to_string(OTHER) + " " + std::to_string(skill) }, s_calledOut);
    Raise(EVENT_KEY_UP, sizeof(up), &up);
    CharMsgSetSendTrace(nullptr);
    FrameDestroy(monitor);
}

// The controlled character's activations of 1.5 s and up; 1.4 s is the monitor's only.
TEST_F(GmEffectTest, WarmupShowsLongActivationsOfTheControlledCharacter) {
    const FrameId warmup = FrameCreate(m_parent, 0, 104, GmSkWarmupProc, nullptr, nullptr);
    FrameSetRect(warmup, { 300, 300 }, { 400, 30 });
    const uint32_t skill = SkillOfType(4);
    Skill(AV_UI_MSG_SKILL_STARTED, ME, skill, 1.4f);
    Skill(AV_UI_MSG_SKILL_STARTED, OTHER, skill, 3);
    EXPECT_FALSE(FrameGetRelative(warmup, FRAME_REL_CHILD_FIRST, 0));
    Skill(AV_UI_MSG_SKILL_STARTED, ME, skill, 1.5f);
    const FrameId entry = FrameGetChild(warmup, 0x1000001);
    ASSERT_TRUE(entry);
    Skill(AV_UI_MSG_SKILL_DONE, ME, skill);
    for (int i = 0; i < 4; ++i)
        Turn(500);
    EXPECT_FALSE(FrameIsValid(entry));
    Skill(AV_UI_MSG_SKILL_STARTED, ME, skill, 2);
    EXPECT_TRUE(FrameGetChild(warmup, 0x1000003));
    const struct {
        FrameSizeF offered;
        float height;
    } cases[] = { { { 400, 100 }, 32 }, { { 400, 25 }, 25 }, { { 100, 100 }, 20 }, { { 400, 10 }, 20 } };
    for (const auto & c : cases) {
        FrameSizeF size = {};
        FrameMeasure(warmup, &size, c.offered);
        EXPECT_FLOAT_EQ(c.height, size.h) << c.offered.w << " x " << c.offered.h;
    }
    FrameDestroy(warmup);
}

// A second long activation started before the first one's finish: the first entry still
// goes when its own bar runs out, the second stays until its own does.
TEST_F(GmEffectTest, AWarmupEntryOvertakenByTheNextStillGoesWhenItsBarRunsOut) {
    const FrameId warmup = FrameCreate(m_parent, 0, 104, GmSkWarmupProc, nullptr, nullptr);
    FrameSetRect(warmup, { 300, 300 }, { 400, 30 });
    const uint32_t skill = SkillOfType(4);
    Skill(AV_UI_MSG_SKILL_STARTED, ME, skill, 1.5f);
    const FrameId first = FrameGetChild(warmup, 0x1000001);
    Skill(AV_UI_MSG_SKILL_STARTED, ME, skill, 10);
    const FrameId second = FrameGetChild(warmup, 0x1000002);
    ASSERT_TRUE(first && second);
    for (int i = 0; i < 8; ++i)
        Turn(500);
    EXPECT_FALSE(FrameIsValid(first)) << "its bar ran out 1.5 s in, its fade took 1 s";
    EXPECT_TRUE(FrameIsValid(second));
    FrameDestroy(warmup);
}

//===========================================================================
// Fuzz
//===========================================================================
// Seeded random UI messages of the kinds the panels, the monitor and the warm-up follow:
// agents near and far out of range, skill and buff ids in and out of the tables, lengths
// that are no numbers. Nothing asserts, and what is left is only what may be shown.
TEST_F(GmEffectTest, RandomMessagesNeverAssert) {
    const FrameId panel = Panel(0, { WIDTH - 300.0f, 0 }, { 300, 120 });
    const FrameId upkeep = Panel(0x3000, { 0, 300 }, { 600, 60 });
    const FrameId monitor = FrameCreate(m_parent, 0, 102, GmSkMonitorProc, nullptr, nullptr);
    FrameSetRect(monitor, { 100, 100 }, { 200, 40 });
    const FrameId warmup = FrameCreate(m_parent, 0, 104, GmSkWarmupProc, nullptr, nullptr);
    FrameSetRect(warmup, { 300, 300 }, { 400, 30 });
    std::mt19937 random(147);
    auto pick = [&random] (uint32_t n) { return (uint32_t)(random() % n); };
    const float seconds[] = { 0, 0.5f, 1.4f, 1.5f, 10, 30, -3, NAN, INFINITY, -INFINITY, 1e30f, 3e-39f };
    auto agent = [&] () -> uint32_t {
        const uint32_t agents[] = { ME, OTHER, 0, 0xFFFFFF, 0x1000000, 0xFFFFFFFF, 12 };
        return agents[pick(7)];
    };
    // The tally's skill has no icon in the tests' tables: drawn as no skill where it is
    // drawn at all (the monitor, an upkeep).
    auto skill = [&] () -> uint32_t {
        const uint32_t odd[] = { 0, SKILLS, 0xFFFFFF, 0x1000000, 0xFFFFFFFF, GM_EFFECT_TALLY_SKILL };
        return pick(3) ? FIRST_SKILL + pick(SKILL_ROWS) : odd[pick(6)];
    };
    auto buff = [&] () -> uint32_t {
        return pick(4) ? pick(40) : (pick(2) ? 0x1000000 + pick(3) : 0xFFFFFFFF - pick(3));
    };
    for (int i = 0; i < 3000; ++i) {
        switch (pick(12)) {
            case 0: {
                AddBuff(agent(), skill(), buff(), pick(200), seconds[pick(12)], agent());
                break;
            }
            case 1: Extend(buff(), pick(200), seconds[pick(12)]); break;
            case 2: RemoveBuff(buff()); break;
            case 3: {
                const CharCliBuffSource record = { skill(), pick(5), buff(), agent() };
                CharCliBuffSourceAdded added = { agent(), &record };
                FrameBroadcastMsg(CHAR_UI_MSG_BUFF_SOURCE_ADD, &added, nullptr);
                break;
            }
            case 4: {
                CharCliBuffRemoved removed = { agent(), buff() };
                FrameBroadcastMsg(CHAR_UI_MSG_BUFF_SOURCE_GONE, &removed, nullptr);
                break;
            }
            case 5: SetMorale(pick(2) ? ME : OTHER, pick(3) ? 100 : pick(200)); break;
            case 6: {
                const uint32_t msgs[] = { AV_UI_MSG_SKILL_DONE, AV_UI_MSG_SKILL_INSTANT, AV_UI_MSG_SKILL_INTERRUPTED,
                                          AV_UI_MSG_SKILL_STARTED };
                Skill(msgs[pick(4)], agent(), skill(), seconds[pick(12)]);
                break;
            }
            case 7: {
                AvUiTargets targets = { agent(), 1, 0, 0, agent(), 1 };
                FrameBroadcastMsg(AV_UI_MSG_TARGETS, &targets, nullptr);
                break;
            }
            case 8: FrameBroadcastMsg(AV_UI_MSG_VIEW_DESTROYED, (void *)(uintptr_t)agent(), nullptr); break;
            case 9: {
                CharCliEffectValues values = { pick(5), pick(5) };
                CharCliGetContext()->effectValues[0] = values.first;
                CharCliGetContext()->effectValues[1] = values.second;
                FrameBroadcastMsg(CHAR_UI_MSG_EFFECT_VALUES, &values, nullptr);
                break;
            }
            case 10: {
                const float size = seconds[pick(12)] * 5;
                FrameSendMsg(panel, GM_EFFECT_MSG_ICON_SIZE, (void *)&size, nullptr);
                if (!pick(20))
                    FrameSendMsg(pick(2) ? panel : upkeep, GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)agent(),
                                 nullptr);
                break;
            }
            default: Turn(pick(3) ? 16 : 700); break;
        }
    }
    Turn();
    for (FrameId c = FrameGetRelative(panel, FRAME_REL_CHILD_FIRST, 0); c;
         c = FrameGetRelative(panel, FRAME_REL_CHILD_NEXT, c))
        EXPECT_LT(FrameGetChildCode(c), CTL_EFFECT_SKILL_FIRST + SKILLS);
    FrameDestroy(monitor);
    FrameDestroy(warmup);
}

} // namespace gmeffecttest
