// Selecting and acting on agents through the realm's game server: the account's
// character, the other player, a hostile monster and a non-player character to talk to
// (tests/realm/servers/agents.py, "company"), the character armed with the realm's sword.
// Clicks in the view become targets and the requests the realm reads back ("game chars"):
// 44 attack, 57 approach, 63 talk, 40 call-outs, 72 and 74 watching an agent or a player.
#include "gmviewtest.h"
#include "vd/const/constmission.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlsmall.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameservice.h"
#include "engine/controls/ctlstatic.h"
#include "support/loglines.h"
#include "vd/ui/game/gmagentselection.h"
#include "vd/ui/game/gmagentstatusdot.h"
#include "vd/ui/game/gmagentstatus.h"
#include "vd/ui/game/gmcoreaction.h"
#include "vd/ui/controls/uictlprogress.h"

namespace gmselecttest {

using namespace gmviewtest;

const AgentId  OTHER_AGENT   = 22;            // agents.OTHER_AGENT
const uint32_t OTHER_PLAYER  = 2;
const AgentId  NPC_AGENT     = 24;            // agents.NPC_AGENT
const AgentId  FOE_AGENT     = 25;            // agents.FOE_AGENT
const uint32_t SWORD         = 9001;          // items.FIXTURE's weapon
const uint32_t PICK_MASK     = 0x60026DB;
const unsigned PREF_SINGLE_CLICK = 21;
const uint32_t KEY_CALLOUT   = 148;
const uint32_t KEY_HOLD      = 208;
const uint32_t OS_KEY_CALLOUT = OS_KEY_F1 + 10;
const uint32_t OS_KEY_HOLD    = OS_KEY_F1 + 11;
const uint32_t BUNDLE_TYPE   = 6;             // a character's weapon type while it carries a bundle

class GmViewUiSelectTest : public GmViewUiTest {
protected:
    explicit GmViewUiSelectTest (bool realDevice = false) : GmViewUiTest(realDevice) {}
    void SetUp () override {
        GmViewUiTest::SetUp();
        FrameKeyGetRemapTable(FRAME_KEYS, m_keys);
        uint32_t keys[FRAME_KEYS];
        FrameKeyGetRemapTable(FRAME_KEYS, keys);
        keys[OS_KEY_CALLOUT] = KEY_CALLOUT;
        keys[OS_KEY_HOLD] = KEY_HOLD;
        FrameKeySetRemapTable(FRAME_KEYS, keys);
        m_singleClick = PrefGetFlag(PREF_SINGLE_CLICK);
        PrefSetFlag(PREF_SINGLE_CLICK, 1);
    }
    void TearDown () override {
        PrefSetFlag(PREF_SINGLE_CLICK, m_singleClick);
        FrameKeySetRemapTable(FRAME_KEYS, m_keys);
        GmViewUiTest::TearDown();
    }
    // The map, the players, the company and the armed character; the camera settled
    // behind the character.
    void EnterCompany () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        ASSERT_EQ("", Realm("game items enter"));
        ASSERT_EQ("", Realm("game agents company"));
        ASSERT_TRUE(UntilPosted([] {
            return AvGetType(FOE_AGENT) == AV_TYPE_CHAR && AvGetType(NPC_AGENT) == AV_TYPE_CHAR
                && ItemCliGetData(SWORD) != nullptr;
        }));
        for (int i = 0; i < 30; ++i)
            Step(50);
    }
    // A point on the window (fractions from its lower-left corner) where a press picks
    // the agent: the view itself under the pointer there (not a name tag or window in
    // front of it), and still the agent once the pointer has moved there.
    bool Aim (AgentId agent, float * fx, float * fy) {
        for (float y = 0.05f; y < 0.96f; y += 0.025f)
            for (float x = 0.05f; x < 0.96f; x += 0.025f) {
                if (GmViewPickAt(View(), PICK_MASK, { 2 * x - 1, 2 * y - 1 }) != agent)
                    continue;
                Mouse(EVENT_MOUSE_MOVE, x, y, 5, 0);
                Turn(16);
                if (FrameGetMouseFrame() == View() && GmViewPickAt(View(), PICK_MASK, { 2 * x - 1, 2 * y - 1 }) == agent) {
                    *fx = x;
                    *fy = y;
                    return true;
                }
            }
        return false;
    }
    void Click (AgentId agent, bool dbl) {
        float x = 0, y = 0;
        ASSERT_TRUE(Aim(agent, &x, &y)) << "agent " << agent << " is not on screen";
        const EventMouseData down = { 0, dbl ? 1u : 0u, x, y, 1, 0 };
        Raise(EVENT_BUTTON_DOWN, sizeof(down), &down);
        Mouse(EVENT_BUTTON_UP, x, y, 0, 0);
        Turn(16);
    }
    void HoldKey (uint32_t osKey, bool down) {
        Key(osKey, down);
        Turn(16);
    }
    // The selection requests the realm read since the last batch.
    std::vector<std::string> Requests () {
        return RealmRequests({ "44 ", "57 ", "63 ", "40 ", "72 ", "74 " });
    }

    uint32_t m_keys[FRAME_KEYS] = {};
    uint32_t m_singleClick = 0;
};

// Single clicks as the preference has it (single-click actions on): the monster is
// attacked, the non-player character talked to; a double click on the other player with the call-out key approaches it and calls it out;
// the own character is watched as its player.
TEST_F(GmViewUiSelectTest, ClicksTargetAndActThroughTheRealm) {
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    ASSERT_EQ(3u, AvGetCharAllegiance(FOE_AGENT));
    ASSERT_EQ(6u, AvGetCharAllegiance(NPC_AGENT));
    ASSERT_EQ(1u, AvGetCharAllegiance(OTHER_AGENT));
    ASSERT_TRUE(GmCoreActionHasUsableWeapon());
    Requests();

    ASSERT_NO_FATAL_FAILURE(Click(FOE_AGENT, false));
    EXPECT_EQ(FOE_AGENT, AvGetManualTarget());
    EXPECT_EQ((std::vector<std::string> { "44 25 0" }), Requests());

    ASSERT_NO_FATAL_FAILURE(Click(NPC_AGENT, false));
    EXPECT_EQ(NPC_AGENT, AvGetManualTarget());
    EXPECT_EQ((std::vector<std::string> { "63 24 0" }), Requests());

    // The own character (under the camera, not picked: selected as the party window would).
    UiMsgGameSelect own = { 0, OWN_AGENT };
    Broadcast(UI_MSG_GAME_SELECT, &own);
    EXPECT_EQ(OWN_AGENT, AvGetManualTarget());
    EXPECT_EQ((std::vector<std::string> { "74 1" }), Requests());

    // A single click on a friend only targets it.
    ASSERT_NO_FATAL_FAILURE(Click(OTHER_AGENT, false));
    EXPECT_EQ(OTHER_AGENT, AvGetManualTarget());
    EXPECT_EQ(std::vector<std::string> {}, Requests());
    HoldKey(OS_KEY_CALLOUT, true);
    ASSERT_NO_FATAL_FAILURE(Click(OTHER_AGENT, true));
    HoldKey(OS_KEY_CALLOUT, false);
    EXPECT_EQ((std::vector<std::string> { "57 22", "40 3 22" }), Requests());
    EXPECT_EQ("-", Realm("game faults"));
}

// With single-click actions off a single click on the monster only targets it, a double
// click attacks; while the hold key is down, or in map 467, a click on the ground does
// nothing; an
// observer watches the monster's agent and the other player's player without acting.
TEST_F(GmViewUiSelectTest, ThePreferenceTheHoldKeyAndObserving) {
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    Requests();
    PrefSetFlag(PREF_SINGLE_CLICK, 0);
    ASSERT_NO_FATAL_FAILURE(Click(FOE_AGENT, false));
    EXPECT_EQ(FOE_AGENT, AvGetManualTarget());
    EXPECT_EQ(std::vector<std::string> {}, Requests());
    ASSERT_NO_FATAL_FAILURE(Click(FOE_AGENT, true));
    EXPECT_EQ((std::vector<std::string> { "44 25 0" }), Requests());

    HoldKey(OS_KEY_HOLD, true);
    const size_t before = RealmChars().size();
    ASSERT_NO_FATAL_FAILURE(Click(FOE_AGENT, true));
    Mouse(EVENT_MOUSE_MOVE, 0.5f, 0.55f, 5, 0);
    Mouse(EVENT_BUTTON_DOWN, 0.5f, 0.55f, 0, 1);
    Mouse(EVENT_BUTTON_UP, 0.5f, 0.55f, 0, 0);
    Turn(16);
    HoldKey(OS_KEY_HOLD, false);
    EXPECT_EQ(std::vector<std::string> {}, Requests());
    // Nor does one in map 467.
    const uint32_t mapId = missiontest::Context().mapId;
    missiontest::Context().mapId = 467;
    Mouse(EVENT_BUTTON_DOWN, 0.5f, 0.55f, 0, 1);
    Mouse(EVENT_BUTTON_UP, 0.5f, 0.55f, 0, 0);
    Turn(16);
    missiontest::Context().mapId = mapId;
    Requests();
    std::vector<std::string> all = RealmChars();
    for (size_t i = before; i < all.size(); ++i)
        EXPECT_NE(0u, all[i].rfind("68 ", 0)) << "no walk while held or in map 467: " << all[i];

    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    UiMsgGameSelect foe = { 0, FOE_AGENT };
    Broadcast(UI_MSG_GAME_SELECT, &foe);
    UiMsgGameSelect other = { 0, OTHER_PLAYER };
    Broadcast(UI_MSG_GAME_SELECT_PLAYER, &other);
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
    EXPECT_EQ((std::vector<std::string> { "72 25", "74 2" }), Requests());
    EXPECT_EQ(OTHER_AGENT, AvGetManualTarget());
    EXPECT_EQ("-", Realm("game faults"));
}

// Five attacks in a map of type 7 show the hint once, and counting starts again.
TEST_F(GmViewUiSelectTest, FiveAttackClicksInAMapOfType7ShowTheHintOnce) {
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    Requests();
    const uint32_t mapId = 300, enteredMap = missiontest::Context().mapId;
    ConstMissionClientData row = ConstMissionGetClientData(mapId);
    row.mapType = 7;
    row.flags = 0;
    ConstMissionStandIn(mapId, row);
    missiontest::Context().mapId = mapId;
    static unsigned s_hints;
    s_hints = 0;
    const FrameId listener = FrameCreate(View(), 0, 0x1003, [] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId == UI_MSG_HINT)
            ++s_hints;
        return 0;
    }, nullptr, nullptr);
    FrameSubscribeMsg(listener, UI_MSG_HINT);
    for (int i = 0; i < 4; ++i) {
        UiMsgGameSelect attack = { UiMsgGameSelect::FLAG_DUE_TO_CLICK, FOE_AGENT };
        Broadcast(UI_MSG_GAME_SELECT, &attack);
    }
    EXPECT_EQ(0u, s_hints);
    UiMsgGameSelect attack = { UiMsgGameSelect::FLAG_DUE_TO_CLICK, FOE_AGENT };
    Broadcast(UI_MSG_GAME_SELECT, &attack);
    EXPECT_EQ(1u, s_hints);
    EXPECT_EQ(0.0f, GmViewGetState().attackClicks);
    Broadcast(UI_MSG_GAME_SELECT, &attack);
    EXPECT_EQ(1u, s_hints);
    FrameDestroy(listener);
    // The map as entered before the next turn draws the views.
    missiontest::Context().mapId = enteredMap;
    ConstMissionStandInReset();
    EXPECT_EQ(6u, Requests().size()) << "each click attacked";
}

// The menus: an armed player's hostile monster offers attack, go to and the call-out;
// the other player go to, trade; the non-player character talk first; the own character
// only the call-out. A bundle carried takes the attack away, as does the monster's death
// (go to its body). An observer's menu is empty. The button performs what is chosen, and
// a name of 20 characters or more (a server's) is cut, not refused.
TEST_F(GmViewUiSelectTest, MenusOfferWhatTheTargetAllowsAndTheButtonPerforms) {
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    Requests();
    const uint32_t W = CORE_ACTION_WORLD_FIRST, CALL = CORE_ACTION_CALL_TARGET;
    const auto list = [] (AgentId agent) {
        TArray<uint32_t> ids;
        GmCoreActionBuildList(agent, &ids);
        return std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count());
    };
    static const struct { AgentId agent; std::vector<uint32_t> ids; uint32_t byDefault; } s_cases[] = {
        { FOE_AGENT,   { W + WORLD_ACTION_ATTACK, W + WORLD_ACTION_GO_TO, CALL }, WORLD_ACTION_ATTACK },
        { OTHER_AGENT, { W + WORLD_ACTION_GO_TO, W + WORLD_ACTION_TRADE, CALL }, WORLD_ACTION_GO_TO },
        { NPC_AGENT,   { W + WORLD_ACTION_TALK, W + WORLD_ACTION_GO_TO, CALL }, WORLD_ACTION_TALK },
        { OWN_AGENT,   { CALL }, WORLD_ACTIONS },
    };
    for (const auto & c : s_cases) {
        EXPECT_EQ(c.ids, list(c.agent)) << "agent " << c.agent;
        if (c.agent != OWN_AGENT) {
            EXPECT_EQ(c.byDefault, GmCoreActionGetDefault(c.agent)) << "agent " << c.agent;
        }
    }
    EXPECT_EQ(std::vector<uint32_t> {}, list(999)) << "an agent without a view";

    // A bundle in the hands is no weapon.
    CharCliCharacter * own = CharCliCharacterFind(OWN_AGENT);
    ASSERT_TRUE(own);
    const uint32_t weaponType = own->m_weaponType, hand = own->m_equipment[0];
    own->m_weaponType = BUNDLE_TYPE;
    own->m_equipment[0] = SWORD;
    EXPECT_FALSE(GmCoreActionHasUsableWeapon());
    EXPECT_EQ((std::vector<uint32_t> { W + WORLD_ACTION_GO_TO, CALL }), list(FOE_AGENT));
    own->m_weaponType = weaponType;
    own->m_equipment[0] = hand;

    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    EXPECT_EQ(std::vector<uint32_t> {}, list(FOE_AGENT));
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;

    // The button: the attack and the call-out chosen from its menu.
    const FrameId button = FrameCreate(View(), 0x100, 0x1000, GmCoreActionProc, nullptr, nullptr);
    ASSERT_TRUE(button);
    const FrameId menu = FrameGetChild(button, 0);
    ASSERT_TRUE(menu);
    FrameSendMsg(button, GM_CORE_ACTION_MSG_SET_AGENT, (void *)(uintptr_t)FOE_AGENT, nullptr);
    // Its button checked, the menu opens its list, which the action button fills.
    FrameNotifyParent(FrameGetChild(menu, UI_CTLMENU_CHILD_BUTTON), 7, 0, 0);
    EXPECT_TRUE(FrameGetChild(menu, UI_CTLMENU_CHILD_LIST));
    FrameNotifyParent(menu, 7, W + WORLD_ACTION_ATTACK, 0);
    FrameNotifyParent(menu, 7, CALL, 0);
    EXPECT_EQ((std::vector<std::string> { "44 25 0", "40 10 25" }), Requests());
    CLogLines log;
    FrameSendMsg(button, GM_CORE_ACTION_MSG_SET_NAME, (void *)L"A Name Of Twenty Four Ch", nullptr);
    EXPECT_TRUE(log.Saw(L"cut to 19"));
    // A server's agent without a view leaves the button without a target: its menu
    // offers nothing to act on.
    FrameSendMsg(button, GM_CORE_ACTION_MSG_SET_AGENT, (void *)(uintptr_t)FOE_AGENT, nullptr);
    FrameSendMsg(button, GM_CORE_ACTION_MSG_SET_AGENT, (void *)(uintptr_t)999, nullptr);
    EXPECT_TRUE(log.Saw(L"has no view"));
    FrameNotifyParent(menu, 7, W + WORLD_ACTION_ATTACK, 0);
    EXPECT_EQ(std::vector<std::string> {}, Requests()) << "nothing attacked";
    FrameDestroy(button);

    // Dead, the monster offers the way to its body and the call-out, which names it dead.
    ASSERT_EQ("", Realm("game char 241 25 16"));
    ASSERT_TRUE(UntilPosted([] { return (AvGetCharFlags(FOE_AGENT) & AV_CHAR_STATUS_DEAD) != 0; }));
    EXPECT_EQ((std::vector<uint32_t> { W + WORLD_ACTION_GO_TO, CALL }), list(FOE_AGENT));
    EXPECT_EQ(WORLD_ACTION_GO_TO, GmCoreActionGetDefault(FOE_AGENT));
    HoldKey(OS_KEY_CALLOUT, true);
    UiMsgGameSelect dead = { UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_DBL_CLICK, FOE_AGENT };
    Broadcast(UI_MSG_GAME_SELECT, &dead);
    HoldKey(OS_KEY_CALLOUT, false);
    const std::vector<std::string> sent = Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ("40 3 25", sent.back()) << "walked to the body and called it out: " << ::testing::PrintToString(sent);
    EXPECT_EQ("-", Realm("game faults"));
}

// Without the realm's sword the monster is no one to attack: a click goes to it.
TEST_F(GmViewUiSelectTest, WithoutAWeaponTheMonsterIsApproached) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game agents company"));
    ASSERT_TRUE(UntilPosted([] { return AvGetType(FOE_AGENT) == AV_TYPE_CHAR; }));
    Requests();
    EXPECT_FALSE(GmCoreActionHasUsableWeapon());
    EXPECT_EQ(WORLD_ACTION_GO_TO, GmCoreActionGetDefault(FOE_AGENT));
    UiMsgGameSelect click = { UiMsgGameSelect::FLAG_DUE_TO_CLICK, FOE_AGENT };
    Broadcast(UI_MSG_GAME_SELECT, &click);
    EXPECT_EQ((std::vector<std::string> { "57 25" }), Requests());
}

// The texts drawn within a frame, as the display shows them.
std::vector<std::wstring> DrawnWithin (FrameId within) {
    TArray<FrameDrawnText> drawn;
    FrameGetDrawnTexts(&drawn);
    std::vector<std::wstring> texts;
    for (unsigned i = 0; i < drawn.Count(); ++i)
        for (FrameId frame = drawn[i].frameId; frame; frame = FrameGetParent(frame))
            if (frame == within) {
                texts.push_back(std::wstring(drawn[i].text, drawn[i].chars));
                break;
            }
    return texts;
}

uint32_t BarValue (FrameId status, uint32_t code) {
    uint32_t value = 0xFFFFFFFF;
    FrameSendMsg(FrameGetChild(status, code), CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
    return value;
}

bool Has (const std::vector<std::wstring> & texts, const std::wstring & text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The character's bars show the realm's values with their numbers; the panel waits for a
// manual target, then shows the clicked monster's name and health, and another player's
// name when he is clicked; its close button clears the target and the panel with it.
TEST_F(GmViewUiSelectTest, TheTargetPanelAndTheBarsShowTheRealmsValues) {
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    const FrameId health = FrameGetChild(View(), GM_VIEW_CHILD_STAT_HEALTH);
    const FrameId energy = FrameGetChild(View(), GM_VIEW_CHILD_STAT_ENERGY);
    const FrameId panel = FrameGetChild(View(), GM_VIEW_CHILD_TARGET);
    ASSERT_TRUE(health && energy && panel);
    EXPECT_EQ(1843u, BarValue(health, AGENT_STATUS_CHILD_HEALTH)) << "0.9 of 2048";
    EXPECT_EQ(1024u, BarValue(energy, AGENT_STATUS_CHILD_ENERGY)) << "0.5 of 2048";
    const FrameId status = FrameGetChild(panel, AGENT_SELECTION_CHILD_STATUS);
    ASSERT_TRUE(status);
    AvSetTarget(0);
    Turn(16);
    EXPECT_FALSE(FrameIsShown(status)) << "no manual target, whatever the automatic one";

    ASSERT_NO_FATAL_FAILURE(Click(FOE_AGENT, false));
    EXPECT_TRUE(FrameIsShown(status));
    EXPECT_EQ(1536u, BarValue(status, AGENT_STATUS_CHILD_HEALTH)) << "0.75 of 2048";
    EXPECT_TRUE(Until([&] { return Has(DrawnWithin(panel), L"Marsh Stalker"); }))
        << ::testing::PrintToString(DrawnWithin(panel));
    EXPECT_TRUE(Until([&] { return Has(DrawnWithin(health), L"288") && Has(DrawnWithin(energy), L"30"); }))
        << ::testing::PrintToString(DrawnWithin(health)) << ::testing::PrintToString(DrawnWithin(energy));
    ASSERT_NO_FATAL_FAILURE(Click(OTHER_AGENT, false));
    EXPECT_TRUE(Until([&] { return Has(DrawnWithin(panel), L"Other Player"); }))
        << ::testing::PrintToString(DrawnWithin(panel));

    FrameNotifyParent(FrameGetChild(panel, AGENT_SELECTION_CHILD_CLOSE), 6, 0, 0);
    Turn(16);
    EXPECT_EQ(0u, AvGetManualTarget());
    EXPECT_FALSE(FrameIsShown(status));
    EXPECT_EQ("-", Realm("game faults"));
}

// The status dot follows the monster's status word and combo state: 0x8882 shows the four
// markers, 0x10 alone none, a combo state its marker until another agent's combo message or a state past
// the table (logged); an offered height of 10 makes the markers 10 x 10.
TEST_F(GmViewUiSelectTest, TheStatusDotFollowsStatusAndCombo) {
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    const FrameId dot = FrameCreate(View(), 0x100, 0x1001, GmAgentStatusDotProc, (void *)(uintptr_t)FOE_AGENT, nullptr);
    ASSERT_TRUE(dot);
    const auto shown = [dot] {
        std::string marks;
        for (uint32_t child = 0; child < 5; ++child)
            marks += FrameIsShown(FrameGetChild(dot, child)) ? '1' : '0';
        return marks;
    };
    EXPECT_EQ("00000", shown());
    // Following the agent again reads its status; a status broadcast sets the markers.
    ASSERT_EQ("", Realm("game char 241 25 0x8882"));
    ASSERT_TRUE(UntilPosted([] { return AvGetCharFlags(FOE_AGENT) == 0x8882; }));
    FrameSendMsg(dot, GM_AGENT_DOT_MSG_SET_AGENT, (void *)(uintptr_t)FOE_AGENT, nullptr);
    EXPECT_EQ("01111", shown());
    AvUiStatus flags = { FOE_AGENT, 0x10, 0x8892 };
    Broadcast(AV_UI_MSG_STATUS, &flags);
    EXPECT_EQ("00000", shown()) << "0x10 alone shows none";
    flags = { FOE_AGENT, 0x8882, 0x8882 };
    Broadcast(AV_UI_MSG_STATUS, &flags);
    EXPECT_EQ("01111", shown());
    FrameSizeF size = {};
    FrameMeasure(dot, &size, { 100, 10 });
    EXPECT_EQ(40.0f, size.w);
    EXPECT_EQ(10.0f, size.h);

    AvUiCombo combo = { FOE_AGENT, 2 };
    Broadcast(AV_UI_MSG_STATUS_DOT, &combo);
    EXPECT_EQ("11111", shown());
    uint32_t image = 0;
    FrameSendMsg(FrameGetChild(dot, 0), CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &image);
    EXPECT_EQ(1u, image);
    AvUiCombo other = { OTHER_AGENT, 1 };
    Broadcast(AV_UI_MSG_STATUS_DOT, &other);
    EXPECT_EQ("01111", shown()) << "another agent's combo hides this one's";
    Broadcast(AV_UI_MSG_STATUS_DOT, &combo);
    CLogLines log;
    AvUiCombo past = { FOE_AGENT, CHAR_COMBO_STATES };
    Broadcast(AV_UI_MSG_STATUS_DOT, &past);
    EXPECT_EQ("01111", shown());
    EXPECT_TRUE(log.Saw(L"combo state 4"));

    FrameDestroy(dot);
    EXPECT_EQ("-", Realm("game faults"));
}

// A status control with numbers: 0.2 of a maximum of 3 shows 1 (health shows at least 1);
// status 0x20 draws the bar at 80 %; dead, the bar is empty and its number 0.
TEST_F(GmViewUiSelectTest, TheNumbersAndTheBarsOfAStatusControl) {
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    const FrameId status = FrameCreate(View(), AGENT_STATUS_STYLE_NUMBERS | AGENT_STATUS_STYLE_SHOW_HEALTH, 0x1002,
                                       GmAgentStatusProc, (void *)(uintptr_t)FOE_AGENT, nullptr);
    ASSERT_TRUE(status);
    FrameSetRect(status, { 100, 100 }, { 300, 22 });
    ASSERT_EQ("", Realm("game agents value 42 25 3"));
    ASSERT_EQ("", Realm("game agents real 34 25 0.2"));
    EXPECT_TRUE(UntilPosted([&] { return BarValue(status, AGENT_STATUS_CHILD_HEALTH) == 410 && Has(DrawnWithin(status), L"1"); }))
        << BarValue(status, AGENT_STATUS_CHILD_HEALTH) << " " << ::testing::PrintToString(DrawnWithin(status));
    ASSERT_EQ("", Realm("game char 241 25 0x20"));
    EXPECT_TRUE(UntilPosted([&] { return BarValue(status, AGENT_STATUS_CHILD_HEALTH) == 328; }))
        << "0.8 x 0.2 of 2048: " << BarValue(status, AGENT_STATUS_CHILD_HEALTH);
    ASSERT_EQ("", Realm("game char 241 25 16"));
    EXPECT_TRUE(UntilPosted([&] { return BarValue(status, AGENT_STATUS_CHILD_HEALTH) == 0 && Has(DrawnWithin(status), L"0"); }))
        << BarValue(status, AGENT_STATUS_CHILD_HEALTH) << " " << ::testing::PrintToString(DrawnWithin(status));
    FrameDestroy(status);
    EXPECT_EQ("-", Realm("game faults"));
}

// The lowered maximum: the server's share of the pool (158, the monster's energy at 0.4)
// caps the bar, and the marker shows where (round(0.4 x 2048)); a full share draws none.
uint32_t s_marker = 0;
uint32_t MarkerSpyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_CTL_PROGRESS_MSG_MARKER)
        s_marker = (uint32_t)(uintptr_t)data;
    return FrameDefProc(hdr, data, result);
}

TEST_F(GmViewUiSelectTest, TheServersShareOfAPoolMarksTheBarsLoweredMaximum) {
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    const FrameId status = FrameCreate(View(), AGENT_STATUS_STYLE_SHOW_ENERGY, 0x1003, GmAgentStatusProc,
                                       (void *)(uintptr_t)FOE_AGENT, nullptr);
    ASSERT_TRUE(status);
    FrameSetRect(status, { 100, 100 }, { 300, 22 });
    const FrameId bar = FrameGetChild(status, AGENT_STATUS_CHILD_ENERGY);
    ASSERT_TRUE(bar);
    s_marker = 0;
    FrameAddClass(bar, MarkerSpyProc, 0);
    EXPECT_TRUE(UntilPosted([] { return s_marker == AGENT_STATUS_BAR_UNITS; })) << s_marker;
    ASSERT_EQ("", Realm("game char 158 25 0x3ECCCCCD 0"));
    EXPECT_TRUE(UntilPosted([&] { return s_marker == 819 && BarValue(status, AGENT_STATUS_CHILD_ENERGY) <= 819; }))
        << s_marker << " " << BarValue(status, AGENT_STATUS_CHILD_ENERGY);
    ASSERT_EQ("", Realm("game char 158 25 0x3F800000 0"));
    EXPECT_TRUE(UntilPosted([] { return s_marker == AGENT_STATUS_BAR_UNITS; })) << s_marker;
    FrameDestroy(status);
    EXPECT_EQ("-", Realm("game faults"));
}

//===========================================================================
// On Wine's device
//===========================================================================
std::vector<uint32_t> s_targetShotPixels;

// Reads each drawn frame's back buffer before it is presented.
uint32_t TargetShotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_targetShotPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_targetShotPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A frame's rectangle, or its client rectangle, in window pixels from the top-left
// corner: "--NAME left top right bottom", one word a line.
std::string TargetShotRect (const char name[], FrameId frame, bool client = false) {
    FramePointF position = {};
    FrameSizeF size = {};
    FrameGetRects(frame, &position, &size, nullptr, nullptr);
    FramePointF at = {};
    FrameMapPointBetween(&at, FrameGetParent(frame), position, 0);
    FrameRectF rect = { at.x, at.y, at.x + size.w, at.y + size.h };
    if (client) {
        FrameRectF insets = {};
        FrameGetInsets(&insets, frame);
        rect = { rect.x0 + insets.x0, rect.y0 + insets.y0, rect.x1 - insets.x1, rect.y1 - insets.y1 };
    }
    const float scale = FrameGetPixelScale();
    char line[160];
    snprintf(line, sizeof(line), "--%s\n%g\n%g\n%g\n%g\n", name, rect.x0 / scale, (float)HEIGHT - rect.y1 / scale,
             rect.x1 / scale, (float)HEIGHT - rect.y0 / scale);
    return line;
}

class GmViewUiSelectDeviceTest : public GmViewUiSelectTest {
protected:
    GmViewUiSelectDeviceTest () : GmViewUiSelectTest(true) {}
    // The next frame drawn, written beside the program.
    void Shoot (const wchar_t name[]) {
        s_targetShotPixels.clear();
        const bool drawn = Until([] { return s_targetShotPixels.size() == (size_t)WIDTH * HEIGHT; });
        ASSERT_TRUE(drawn);
        ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(name).c_str(), s_targetShotPixels.data(), WIDTH, HEIGHT));
    }
};

// The clicked monster in the Target panel and the character's health and energy bars
// over the map, drawn on Wine's device: once with the panel and once, the target
// cleared, without it over the same view. How far each bar must be filled (from the
// realm's values), the label's colour and the panel's tint over the map (a foe's
// name colour at alpha 0x80, seen by comparing the two pictures) are
// tests/realm/targetshot.py's to check, from the rectangles left beside them.
TEST_F(GmViewUiSelectDeviceTest, TheTargetPanelAndTheBarsOverTheMap) {
    for (const wchar_t * name : { L"ui_target.png", L"ui_target_clear.png", L"ui_target.args" })
        DeleteFileW(diskfile::ExeFile(name).c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, TargetShotProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    // A click only targets: the character stays where it stands and the view stays still.
    PrefSetFlag(PREF_SINGLE_CLICK, 0);
    ASSERT_NO_FATAL_FAILURE(EnterCompany());
    const FrameId health = FrameGetChild(View(), GM_VIEW_CHILD_STAT_HEALTH);
    const FrameId energy = FrameGetChild(View(), GM_VIEW_CHILD_STAT_ENERGY);
    const FrameId panel = FrameGetChild(View(), GM_VIEW_CHILD_TARGET);
    ASSERT_TRUE(health && energy && panel);
    const FrameId status = FrameGetChild(panel, AGENT_SELECTION_CHILD_STATUS);
    ASSERT_TRUE(status);
    ASSERT_NO_FATAL_FAILURE(Click(FOE_AGENT, false));
    ASSERT_EQ(FOE_AGENT, AvGetManualTarget());
    const bool shown = Until([&] {
        return FrameIsShown(status) && BarValue(status, AGENT_STATUS_CHILD_HEALTH) == 1536
            && BarValue(health, AGENT_STATUS_CHILD_HEALTH) == 1843 && BarValue(energy, AGENT_STATUS_CHILD_ENERGY) == 1024
            && Has(DrawnWithin(panel), L"Marsh Stalker") && Has(DrawnWithin(health), L"288")
            && Has(DrawnWithin(energy), L"30");
    });
    ASSERT_TRUE(shown) << ::testing::PrintToString(DrawnWithin(panel));
    for (int i = 0; i < 10; ++i)
        Turn(16);
    ASSERT_NO_FATAL_FAILURE(Shoot(L"ui_target.png"));
    std::string args = TargetShotRect("panel", panel)
        + TargetShotRect("background", FrameGetChild(panel, AGENT_SELECTION_CHILD_BACKGROUND))
        + TargetShotRect("status", status)
        + TargetShotRect("target-bar", FrameGetChild(status, AGENT_STATUS_CHILD_HEALTH), true)
        + TargetShotRect("label", FrameGetChild(status, AGENT_STATUS_CHILD_LABEL))
        + TargetShotRect("close", FrameGetChild(panel, AGENT_SELECTION_CHILD_CLOSE))
        + TargetShotRect("health-bar", FrameGetChild(health, AGENT_STATUS_CHILD_HEALTH), true)
        + TargetShotRect("energy-bar", FrameGetChild(energy, AGENT_STATUS_CHILD_ENERGY), true);
    if (const FrameId dot = FrameGetChild(status, AGENT_STATUS_CHILD_DOT))
        args += TargetShotRect("dot", dot);

    // The same view without the panel.
    AvSetTarget(0);
    const bool gone = Until([&] { return !FrameIsShown(status); });
    ASSERT_TRUE(gone);
    for (int i = 0; i < 10; ++i)
        Turn(16);
    ASSERT_NO_FATAL_FAILURE(Shoot(L"ui_target_clear.png"));
    if (FILE * file = _wfopen(diskfile::ExeFile(L"ui_target.args").c_str(), L"w")) {
        fputs(args.c_str(), file);
        fclose(file);
    }
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace gmselecttest
