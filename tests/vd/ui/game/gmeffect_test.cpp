#include "vd/ui/uitest.h"
#include <cmath>
#include <string>
#include <vector>
#include "base/rtl/time.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "support/loglines.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"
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

} // namespace gmeffecttest
