// The mission status and progress panels of the view's HUD against the realm's game
// server (tests/realm/servers/missionshow.py): its clock appears as the game clock card and
// follows the server's correction; its bar appears as a progress card, filled from the
// server's fraction, and follows the server's update. A bundle the server puts in the
// character's hands shows the bundle button (also in a panel made while it is carried),
// whose press asks the server to drop it (52).
#include "gmviewtest.h"
#include "vd/item/itemcli.h"
#include "vd/ui/game/gmbundle.h"
#include "vd/ui/game/gmdmgmonitor.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmmissionprogress.h"
#include "vd/ui/game/gmmissionstatus.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/ui/game/gmeffect.h"

namespace gmpanelsrealmtest {

using namespace gmviewtest;

// The view on the recording driver: no desktop needed.
class GmPanelsRealmTest : public GmViewUiTest {};

FrameId StatusPanel () {
    UiCtlInstance * panel = nullptr;
    FrameBroadcastMsg(UI_MSG_MISSION_STATUS_GET, nullptr, &panel);
    return panel ? panel->m_frameId : 0;
}

double CardSeconds (FrameId card) {
    double t = -1;
    FrameSendMsg(card, MISSION_STATUS_ITEM_MSG_TIME, nullptr, &t);
    return t;
}

// A text control's decoded text.
std::wstring Decoded (FrameId text) {
    TArray<wchar_t> decoded;
    if (text)
        CtlTextGetText(text, &decoded);
    return decoded.Count() ? std::wstring(decoded.Ptr()) : std::wstring();
}

std::string WStr (const std::wstring & text) {
    return std::string(text.begin(), text.end());
}

struct Box {
    float x0, y0, x1, y1;
};
// A frame's rectangle on the screen.
Box BoxOf (FrameId frame) {
    FramePointF at;
    FrameSizeF size;
    FrameRectF insets;
    FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
    FrameGetInsets(&insets, frame);
    FrameMapPointBetween(&at, frame, { 0, 0 }, 0);
    return { at.x - insets.x0, at.y - insets.y0, at.x - insets.x0 + size.w, at.y - insets.y0 + size.h };
}

uint32_t BarFill (FrameId card) {
    const FrameId fill = FrameGetChild(FrameGetChild(card, MISSION_PROGRESS_ITEM_BAR), MISSION_PROGRESS_BAR_FILL);
    uint32_t value = 0;
    FrameSendMsg(fill, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
    return value;
}

TEST_F(GmPanelsRealmTest, TheServersClockAndBarShowAndFollowItsCorrections) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId status = StatusPanel();
    ASSERT_TRUE(status);
    const FrameId progress = FrameGetChild(View(), GM_VIEW_CHILD_MISSION_PROGRESS);
    ASSERT_TRUE(progress);

    ASSERT_EQ("", Realm("game show clock 2000 0 1 Hold_the_relic"));
    ASSERT_EQ("", Realm("game show bar add 3 0 0.25 0 Shrines_held -"));
    ASSERT_TRUE(UntilPosted([&] {
        return FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK) && FrameGetChild(progress, 3);
    }));
    const FrameId clock = FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK);
    EXPECT_TRUE(FrameGetChild(clock, MISSION_STATUS_ITEM_CLOCK));
    const double first = CardSeconds(clock);
    EXPECT_GE(first, 2.0);
    EXPECT_LT(first, 30.0);
    EXPECT_EQ(512u, BarFill(FrameGetChild(progress, 3)));
    // What the cards show once their texts are decoded: the server's text and the clock
    // on the clock's card, the caption over the bar, each inside its card.
    const FrameId bar = FrameGetChild(progress, 3);
    ASSERT_TRUE(UntilPosted([&] {
        return !Decoded(FrameGetChild(clock, MISSION_STATUS_ITEM_TEXT)).empty()
            && !Decoded(FrameGetChild(clock, MISSION_STATUS_ITEM_CLOCK)).empty()
            && !Decoded(FrameGetChild(bar, MISSION_PROGRESS_ITEM_TEXT)).empty();
    }));
    Turn();
    EXPECT_EQ(L"Hold the relic", Decoded(FrameGetChild(clock, MISSION_STATUS_ITEM_TEXT)));
    const std::wstring time = Decoded(FrameGetChild(clock, MISSION_STATUS_ITEM_CLOCK));
    EXPECT_TRUE(time.size() == 5 && time[2] == L':') << "the game's running time as mm:ss";
    EXPECT_EQ(L"Shrines held", Decoded(FrameGetChild(bar, MISSION_PROGRESS_ITEM_TEXT)));
    for (FrameId text : { FrameGetChild(clock, MISSION_STATUS_ITEM_TEXT), FrameGetChild(clock, MISSION_STATUS_ITEM_CLOCK),
                          FrameGetChild(bar, MISSION_PROGRESS_ITEM_TEXT) }) {
        const Box shown = BoxOf(text), card = BoxOf(FrameGetParent(text));
        const std::wstring what = Decoded(text);
        EXPECT_GE(shown.x1 - shown.x0, 4.0f * (float)what.size()) << "the text's width: " << WStr(what);
        EXPECT_GE(shown.y1 - shown.y0, 8.0f) << WStr(what);
        EXPECT_TRUE(shown.x0 >= card.x0 && shown.x1 <= card.x1 && shown.y0 >= card.y0 && shown.y1 <= card.y1)
            << "inside its card: " << WStr(what) << " " << shown.x0 << "," << shown.y0 << "," << shown.x1 << ","
            << shown.y1 << " in " << card.x0 << "," << card.y0 << "," << card.x1 << "," << card.y1;
    }

    ASSERT_EQ("", Realm("game show clock fix 90000"));
    ASSERT_EQ("", Realm("game show bar update 3 0 0.75 0"));
    ASSERT_TRUE(UntilPosted([&] {
        const FrameId card = FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK);
        const FrameId bar = FrameGetChild(progress, 3);
        return card && CardSeconds(card) >= 90.0 && bar && BarFill(bar) == 1536;
    }));
    ASSERT_EQ("", Realm("game show clock gone"));
    ASSERT_EQ("", Realm("game show bar remove 3"));
    ASSERT_TRUE(UntilPosted([&] {
        return !FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK) && !FrameGetChild(progress, 3);
    }));
}

TEST_F(GmPanelsRealmTest, ABundleInHandShowsTheButtonThatDropsIt) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId panel = FrameGetChild(View(), GM_VIEW_CHILD_BUNDLE);
    ASSERT_TRUE(panel);
    const FrameId button = FrameGetChild(panel, BUNDLE_CHILD_BUTTON);
    EXPECT_FALSE(FrameIsEnabled(button));

    // An item of type 6 (a bundle), then in hand: slot 0 of the character.
    ASSERT_EQ("", Realm("game items send 355 9100 0x7100 6 0 0 0 0 0 10"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(9100); }));
    ASSERT_EQ("", Realm("game char 111 21 0 9100"));
    ASSERT_TRUE(UntilPosted([&] { return CharCliAgentGetBundle(OWN_AGENT) == 9100 && FrameIsEnabled(button); }));
    for (int i = 0; i < 20; ++i)
        Turn();
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(button));

    const FrameId late = FrameCreate(Root(), 0, 964, GmBundleProc, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(late, BUNDLE_CHILD_BUTTON))) << "carried at creation";
    FrameDestroy(late);

    RealmRequests({ "52" });
    FrameNotifyParent(button, 6, 0, 0);
    EXPECT_EQ(std::vector<std::string> { "52" }, RealmRequests({ "52" }));
}

// The realm's monster hurts the character with a skill (agent value 10 names the skill,
// real value 16 the damage): the damage monitor shows the skill's row, counting a second
// hit. The row holds while the character is dead and while the pointer rests on its
// icon; alive again and left alone, it fades.
TEST_F(GmPanelsRealmTest, ADamagingSkillAddsARowThatDeathAndHoverHold) {
    const uint32_t SKILL = 1;
    const AgentId  MONSTER = 23;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId monitor = FrameGetChild(View(), GM_VIEW_CHILD_DAMAGE_MONITOR);
    ASSERT_TRUE(monitor);
    const FrameId list = FrameGetChild(monitor, DMG_MONITOR_CHILD_LIST);
    auto row = [&] { return FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); };
    auto count = [] (FrameId r) {
        uint32_t n = 0;
        FrameSendMsg(r, DMG_ROW_MSG_GET_COUNT, nullptr, &n);
        return n;
    };
    auto hurt = [&] {
        ASSERT_EQ("", Realm("game agents value 10 " + std::to_string(OWN_AGENT) + " " + std::to_string(SKILL)));
        ASSERT_EQ("", Realm("game agents real 16 " + std::to_string(OWN_AGENT) + " -0.05 " + std::to_string(MONSTER)));
    };
    ASSERT_NO_FATAL_FAILURE(hurt());
    ASSERT_TRUE(UntilPosted([&] { return row() != 0; }));
    uint32_t skill[2] = {};
    FrameSendMsg(row(), DMG_ROW_MSG_GET_SKILL, nullptr, skill);
    EXPECT_EQ(SKILL, skill[1]);
    EXPECT_GT(skill[0], 0u) << "the damage in points";
    ASSERT_NO_FATAL_FAILURE(hurt());
    ASSERT_TRUE(UntilPosted([&] { return count(row()) == 2; }));
    EXPECT_EQ(FrameGetRelative(list, FRAME_REL_CHILD_LAST, 0), row()) << "one row for the skill";

    auto age = [&] (uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 100)
            Turn(100);
    };
    // Dead: no fading however long.
    ASSERT_EQ("", Realm("game char 241 " + std::to_string(OWN_AGENT) + " 16"));
    ASSERT_TRUE(UntilPosted([] { return (AvGetCharFlags(OWN_AGENT) & AV_CHAR_STATUS_DEAD) != 0; }));
    age(6000);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(row())) << "dead, the row holds";

    // Alive with the pointer on the icon: still held; the pointer gone, it fades at once
    // (its age went on growing).
    ASSERT_EQ("", Realm("game char 241 " + std::to_string(OWN_AGENT) + " 0"));
    ASSERT_TRUE(UntilPosted([] { return (AvGetCharFlags(OWN_AGENT) & AV_CHAR_STATUS_DEAD) == 0; }));
    const FrameId icon = FrameGetChild(row(), DMG_ROW_CHILD_ICON);
    FramePointF centre;
    FrameSizeF root;
    FrameMapPointBetween(&centre, icon, { 16, 16 }, 0);
    FrameGetRootSize(&root);
    Mouse(EVENT_MOUSE_MOVE, centre.x / root.w, centre.y / root.h, 0, 0);
    Turn();
    ASSERT_TRUE(FrameIsMouseOver(icon));
    age(1000);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(row())) << "hovered, the row holds";
    Mouse(EVENT_MOUSE_MOVE, 0.5f, 0.5f, 0, 0);
    age(500);
    EXPECT_LT(FrameGetOpacity(row()), 0.05f) << "left alone, it fades";
}

// Twelve timed buffs the realm puts on the character lay out in the Effects panel, one
// icon each in a grid of equal cells, each timer running from its buff's length; an
// upkeep the character keeps on the monster shows in the upkeep panel, a double click on
// it asks the server to drop it (47), and its end takes the icon.
TEST_F(GmPanelsRealmTest, RealmBuffsLayOutAndADoubleClickDropsAnUpkeep) {
    const AgentId MONSTER = 23;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId effects = FrameGetChild(View(), GM_VIEW_CHILD_EFFECTS);
    const FrameId upkeeps = FrameGetChild(View(), GM_VIEW_CHILD_SKILL_UPKEEP);
    ASSERT_TRUE(effects);
    ASSERT_TRUE(upkeeps);
    auto icons = [] (FrameId panel) {
        std::vector<FrameId> found;
        for (FrameId c = FrameGetRelative(panel, FRAME_REL_CHILD_FIRST, 0); c;
             c = FrameGetRelative(panel, FRAME_REL_CHILD_NEXT, c))
            if (FrameGetChildCode(c) < CTL_EFFECT_UPKEEP_TERM)
                found.push_back(c);
        return found;
    };
    ASSERT_EQ("", Realm("game progress buffs " + std::to_string(OWN_AGENT) + " 12 5"));
    ASSERT_TRUE(UntilPosted([&] { return icons(effects).size() == 12; }));
    for (int i = 0; i < 5; ++i)
        Turn();
    std::vector<std::pair<float, float>> cells;
    float side = 0;
    for (FrameId icon : icons(effects)) {
        const uint32_t skill = FrameGetChildCode(icon) - CTL_EFFECT_SKILL_FIRST;
        GmEffectSkillState state = {};
        FrameSendMsg(icon, GM_EFFECT_CHILD_MSG_STATE, nullptr, &state);
        // Buff b is skill 100 + b lasting b + 0.5 s.
        EXPECT_NEAR(skill - 100 + 0.5f, state.longest, 0.3f) << skill;
        EXPECT_GT(state.duration, 0) << skill;
        const Box box = BoxOf(icon);
        if (!side)
            side = box.x1 - box.x0;
        EXPECT_FLOAT_EQ(side, box.x1 - box.x0);
        EXPECT_FLOAT_EQ(side, box.y1 - box.y0);
        cells.push_back({ box.x0, box.y0 });
    }
    EXPECT_GT(side, 0);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells.end(), std::adjacent_find(cells.begin(), cells.end())) << "each icon in a cell of its own";

    ASSERT_EQ("", Realm("game progress upkeep " + std::to_string(OWN_AGENT) + " " + std::to_string(MONSTER)
                        + " 7 5"));
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(upkeeps, CTL_EFFECT_UPKEEP_FIRST + 5) != 0; }));
    const FrameId upkeep = FrameGetChild(upkeeps, CTL_EFFECT_UPKEEP_FIRST + 5);
    RealmRequests({ "47" });
    FrameMouseMsg press = { 0, 1, 5, 5, 1, 1, 0 };
    FrameMsgSend(FrameFromPublicId(upkeep), FRAME_MSG_BUTTON_DOWN, &press, nullptr);
    EXPECT_EQ(std::vector<std::string> { "47 5" }, RealmRequests({ "47" }));
    ASSERT_EQ("", Realm("game progress unkeep " + std::to_string(OWN_AGENT) + " 5"));
    ASSERT_TRUE(UntilPosted([&] { return !FrameGetChild(upkeeps, CTL_EFFECT_UPKEEP_FIRST + 5); }));
    ASSERT_EQ("", Realm("game progress removed " + std::to_string(OWN_AGENT) + " 3"));
    ASSERT_TRUE(UntilPosted([&] { return icons(effects).size() == 11; }));
}

} // namespace gmpanelsrealmtest
