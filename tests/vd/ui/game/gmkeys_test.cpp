// The game view's key commands on the interface's fixture: a table of commands and what
// each did to the windows it names (recorded by stand-ins at their child codes, and by a
// listener of the selection and commander broadcasts), the held keys and their release,
// and the order of the dispatch: the world map's toggle over the world map, a walking
// key closing the NPC dialogs, the clearing key pressed twice, the party's members by
// position and in turn.
#include "gmviewtest.h"
#include "engine/map/maplocal.h"
#include "engine/map/mapvislocal.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproclocal.h"
#include "vd/char/charskill.h"
#include "vd/comm/commcli.h"
#include "vd/const/constskill.h"
#include "vd/party/partytest.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcamlocal.h"
#include "vd/ui/game/gmcontext.h"

namespace gmviewtest {
namespace {

inline std::vector<std::string> s_keyRecords;

std::string KeyRecord (uint32_t code, uint32_t msg, uintptr_t value) {
    return std::to_string(code) + " " + std::to_string(msg) + " " + std::to_string(value);
}

// Stands in for a HUD window: records the messages it is sent.
uint32_t KeyWindowRecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < FRAME_MSG_GAME)
        s_keyRecords.push_back(KeyRecord(FrameGetChildCode(hdr.frameId), hdr.msgId, (uintptr_t)data));
    return FrameDefProc(hdr, data, result);
}

const uint32_t KEY_UI_COMMANDER = 0x10000199;
const uint32_t KEY_UI_PET       = 0x100001AF;

// Listens to the broadcasts the commands make.
uint32_t KeyBroadcastRecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_GAME_SELECT || hdr.msgId == UI_MSG_GAME_SELECT_PLAYER) {
        const UiMsgGameSelect & select = *(const UiMsgGameSelect *)data;
        s_keyRecords.push_back((hdr.msgId == UI_MSG_GAME_SELECT ? "agent " : "player ") + std::to_string(select.selectFlags)
            + " " + std::to_string(select.agent));
    }
    else if (hdr.msgId == KEY_UI_COMMANDER || hdr.msgId == KEY_UI_PET)
        s_keyRecords.push_back((hdr.msgId == KEY_UI_COMMANDER ? "commander " : "pet ") + std::to_string((uintptr_t)data));
    return FrameDefProc(hdr, data, result);
}

class GmViewUiKeyTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ResetWindows();
        // A map the constant tables know, of no particular type: the start menu's items
        // and the shell read its row.
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
        s_keyRecords.clear();
    }
    void TearDown () override {
        ResetWindows();
        PartyCliReset();
        GmViewUiTest::TearDown();
    }
    static void ResetWindows () {
        for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref)
            PrefResetWindow(pref);
    }
    // The view entered, with recorders in place of the weapon bar, the compass and the
    // chat window, and a listener of the broadcasts.
    void EnterRecorded () {
        Enter(GameMap("flat.map"));
        for (uint32_t code : { GM_VIEW_CHILD_WEAPON_BAR, GM_VIEW_CHILD_COMPASS, GM_VIEW_CHILD_CHAT }) {
            if (const FrameId old = FrameGetChild(View(), code))
                FrameDestroy(old);
            FrameCreate(View(), 0, code, KeyWindowRecorderProc, nullptr, nullptr);
        }
        const FrameId listener = FrameCreate(Root(), 0, 300, KeyBroadcastRecorderProc, nullptr, nullptr);
        for (uint32_t msg : { UI_MSG_GAME_SELECT, UI_MSG_GAME_SELECT_PLAYER, KEY_UI_COMMANDER, KEY_UI_PET })
            FrameSubscribeMsg(listener, msg);
        s_keyRecords.clear();
    }
    void Press (uint32_t key, uint32_t modifiers = 0) {
        GmViewOnKeyCommand(View(), FrameKeyMsg { key, 0, modifiers });
    }
    void Release (uint32_t key) {
        GmViewOnKeyUp(View(), FrameKeyMsg { key, 0, 0 });
    }
    bool Open (uint32_t row) const {
        return FrameGetChild(View(), GM_VIEW_DIALOG_CHILD_BASE + row) != 0;
    }
    std::vector<std::string> Records () {
        std::vector<std::string> records;
        records.swap(s_keyRecords);
        return records;
    }
};

//===========================================================================
// The command table
//===========================================================================
// Commands aimed at the weapon bar, the compass and the chat window send them their
// messages; reversing (modifier 0x4) cycles the weapon sets back.
TEST_F(GmViewUiKeyTest, CommandsReachTheWindowsTheyName) {
    EnterRecorded();
    typedef std::vector<std::string> R;
    static const struct { uint32_t key, modifiers; R records; } s_cases[] = {
        { 129, 0, R { "113 70 0" } },
        { 132, 0, R { "113 70 3" } },
        { 134, 0, R { "113 71 1" } },
        { 134, 4, R { "113 71 0" } },
        { 214, 0, R { "13 74 0" } },
        { 217, 0, R { "13 74 3" } },
        { 258, 0, R { "13 74 4" } },
        { 261, 0, R { "13 74 7" } },
        { 219, 0, R { "13 75 0" } },
        { 175, 0, R { "13 74 8" } },
        { 136, 0, R { "12 74 0", "12 71 0" } },
        { 136, 2, R {} },                               // a reply needs a player targeted
        { 161, 0, R { "12 72 0", "12 70 0" } },
        { 190, 0, R { "12 74 0", "12 75 0" } },
        { 135, 0, R {} },
        { 299, 0, R {} },
    };
    for (const auto & c : s_cases) {
        Press(c.key, c.modifiers);
        EXPECT_EQ(c.records, Records()) << "key " << c.key << " modifiers " << c.modifiers;
    }
    // A missing window makes its command do nothing.
    FrameDestroy(FrameGetChild(View(), GM_VIEW_CHILD_WEAPON_BAR));
    Press(130);
    EXPECT_EQ(R {}, Records());
    // The start button opens its list (its child 0) and closes it.
    const FrameId button = FrameGetChild(View(), GM_VIEW_CHILD_START_MENU);
    ASSERT_TRUE(button);
    Press(GM_KEY_START_MENU);
    EXPECT_TRUE(FrameGetChild(button, 0));
    Press(GM_KEY_START_MENU);
    EXPECT_FALSE(FrameGetChild(button, 0));
}

// Each dialog command toggles its row; in an outpost 191 is the party search; the bag
// keys open the inventory only while it is closed; the templates keys open and close
// their dialogs through the view's messages, the player-versus-player ones only for
// such a character.
TEST_F(GmViewUiKeyTest, DialogCommandsToggleTheirRows) {
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    partytest::SetOwnParty(7, { 11 });          // the party search is for a party's members
    EnterRecorded();
    static const struct { uint32_t key, row; } s_cases[] = {
        { 138, DLG_ATTRIBUTES }, { 139, DLG_INVENTORY }, { 142, DLG_QUEST }, { 143, DLG_DECK_BUILDER },
        { 182, DLG_MAP_WINDOW }, { 184, DLG_INV_AGGREGATE }, { 185, DLG_FRIENDS }, { 186, DLG_GUILD },
        { 228, DLG_HELP_GUIDE }, { 253, DLG_PARTY_MINIONS }, { 194, DLG_OBSERVE_SELECT },
        { 191, DLG_PARTY_SEARCH }, { 210, DLG_TEMPLATE_LOAD_SKILL }, { 211, DLG_TEMPLATES_MANAGE },
        { 213, DLG_TEMPLATE_SAVE_SKILL },
    };
    for (const auto & c : s_cases) {
        Press(c.key);
        EXPECT_TRUE(Open(c.row)) << "key " << c.key;
        Press(c.key);
        for (int i = 0; i < 2; ++i)
            Turn();
        EXPECT_FALSE(Open(c.row)) << "key " << c.key;
    }
    for (uint32_t key : { 209u, 212u, 218u }) {
        Press(key);
        EXPECT_FALSE(Open(DLG_TEMPLATE_LOAD_EQUIP) || Open(DLG_TEMPLATE_SAVE_EQUIP) || Open(DLG_PVP_ITEM_CREATE))
            << key << " is for player-versus-player characters";
    }
    Press(179);
    EXPECT_TRUE(Open(DLG_INVENTORY));
    Press(180);
    EXPECT_TRUE(Open(DLG_INVENTORY)) << "a bag key does not close the inventory";
    // Through the key map: a key bound to the inventory's command toggles it.
    uint32_t table[FRAME_KEYS], saved[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, saved);
    memcpy(table, saved, sizeof(table));
    table[OS_KEY_A + ('I' - 'A')] = GM_KEY_INVENTORY;
    FrameKeySetRemapTable(FRAME_KEYS, table);
    Key(OS_KEY_A + ('I' - 'A'), true);
    Turn();
    Key(OS_KEY_A + ('I' - 'A'), false);
    Turn();
    EXPECT_FALSE(Open(DLG_INVENTORY));
    FrameKeySetRemapTable(FRAME_KEYS, saved);
}

// Held keys set view flags while down and put them back from the preferences on
// release, applying the name masks.
TEST_F(GmViewUiKeyTest, HeldKeysLastUntilReleased) {
    EnterRecorded();
    uint32_t & flags = GmViewGetState().flags;
    static const struct { uint32_t key, flag; } s_cases[] = {
        { 137, GM_VIEW_FLAG_SHOW_NAMES }, { 148, GM_VIEW_FLAG_SHOW_OTHER_NAMES },
        { 304, GM_VIEW_FLAG_SHOW_NAMES | GM_VIEW_FLAG_SHOW_OTHER_NAMES }, { 208, GM_VIEW_FLAG_NO_ACTIONS },
    };
    for (const auto & c : s_cases) {
        ASSERT_EQ(0u, flags & c.flag);
        Press(c.key);
        EXPECT_EQ(c.flag, flags & c.flag) << c.key;
        Release(c.key);
        EXPECT_EQ(0u, flags & c.flag) << c.key;
    }
    PrefSetFlag(89, 1);
    Press(137);
    EXPECT_EQ(0u, flags & GM_VIEW_FLAG_SHOW_NAMES) << "held, the key reverses the preference";
    Release(137);
    EXPECT_NE(0u, flags & GM_VIEW_FLAG_SHOW_NAMES);
    PrefSetFlag(89, 0);
}

// Key commands 300..306 bound to keys reach the view from the keyboard: a press of each
// bound key arrives as its command (and its release too); 302 closes the dialogs without
// a target, 303 toggles the start menu, 304 shows the names while held.
std::vector<uint32_t> s_viewKeys;
uint32_t ViewKeySpyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if ((hdr.msgId == FRAME_MSG_KEY_DOWN || hdr.msgId == FRAME_MSG_KEY_UP) && data)
        s_viewKeys.push_back((hdr.msgId == FRAME_MSG_KEY_UP ? 1000u : 0u) + ((const FrameKeyMsg *)data)->key);
    return FrameDefProc(hdr, data, result);
}

TEST_F(GmViewUiKeyTest, TheCommandsPast297AreReachedFromTheKeyboard) {
    EnterRecorded();
    if (const FrameId old = FrameGetChild(View(), GM_VIEW_CHILD_START_MENU))
        FrameDestroy(old);
    FrameCreate(View(), 0, GM_VIEW_CHILD_START_MENU, KeyWindowRecorderProc, nullptr, nullptr);
    uint32_t saved[FRAME_KEYS], keys[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, saved);
    FrameKeyGetRemapTable(FRAME_KEYS, keys);
    for (uint32_t command = 300; command <= 306; ++command)
        keys[OS_KEY_F1 + command - 300] = command;
    FrameKeySetRemapTable(FRAME_KEYS, keys);
    s_viewKeys.clear();
    FrameAddClass(View(), ViewKeySpyProc, 0);
    GmViewShowDialog(View(), DLG_QUEST, true, nullptr);
    Records();
    const uint32_t & flags = GmViewGetState().flags;
    const uint32_t names = GM_VIEW_FLAG_SHOW_NAMES | GM_VIEW_FLAG_SHOW_OTHER_NAMES;
    for (uint32_t command = 300; command <= 306; ++command) {
        SCOPED_TRACE(command);
        s_viewKeys.clear();
        Key(OS_KEY_F1 + command - 300, true);
        Turn();
        if (command == 304) {
            EXPECT_EQ(names, flags & names) << "held";
        }
        Key(OS_KEY_F1 + command - 300, false);
        Turn();
        EXPECT_EQ((std::vector<uint32_t> { command, 1000 + command }), s_viewKeys);
    }
    EXPECT_EQ(0u, flags & names) << "released";
    EXPECT_FALSE(Open(DLG_QUEST)) << "302 without a target";
    const std::vector<std::string> records = Records();
    EXPECT_EQ(1, std::count(records.begin(), records.end(), KeyRecord(GM_VIEW_CHILD_START_MENU, 81, 0)))
        << "303: " << testing::PrintToString(records);
    FrameKeySetRemapTable(FRAME_KEYS, saved);
}

//===========================================================================
// The order of the dispatch
//===========================================================================
// Over the fully shown world map only its own toggle works; a walking key closes the
// NPC dialogs, another key does not.
TEST_F(GmViewUiKeyTest, TheWorldMapTakesKeysAndWalkingClosesNpcDialogs) {
    GmWalkSetServices(&s_walkRecorder);
    EnterRecorded();
    GmViewShowWorldMap(View(), true);
    ASSERT_TRUE(Until([this] { return GmViewIsWorldMapShown(View()); }));
    Press(GM_KEY_INVENTORY);
    Press(129);
    EXPECT_FALSE(Open(DLG_INVENTORY));
    EXPECT_EQ(std::vector<std::string> {}, Records());
    Press(GM_KEY_WORLD_MAP);
    EXPECT_FALSE(GmViewIsWorldMapShown(View()));
    Press(GM_KEY_INVENTORY);
    EXPECT_TRUE(Open(DLG_INVENTORY));

    Broadcast(CHAR_UI_MSG_CONTROLLED, (const void *)(uintptr_t)1);
    GmViewShowDialog(View(), DLG_NPC_INTERACT, true, nullptr);
    GmViewShowDialog(View(), DLG_NPC_INTERACT_MERCHANT, true, nullptr);
    Press(GM_KEY_ATTRIBUTES);
    EXPECT_TRUE(Open(DLG_NPC_INTERACT));
    Press(GM_WALK_KEY_FORWARD);
    Turn();
    EXPECT_FALSE(s_walked.empty());
    EXPECT_FALSE(Open(DLG_NPC_INTERACT));
    EXPECT_FALSE(Open(DLG_NPC_INTERACT_MERCHANT));
    EXPECT_TRUE(Open(DLG_ATTRIBUTES));
    Release(GM_WALK_KEY_FORWARD);
}

// A command that is a start-menu item's hotkey goes on only while one of its items is
// available: the observe key (items 10 and 11) outside an outpost, where item 10 is not
// enabled and item 11 not shown, does nothing; in an outpost it opens its dialog. The
// score chart's key does nothing while there are no scores.
TEST_F(GmViewUiKeyTest, StartMenuHotkeysGoOnOnlyWhileAnItemIsAvailable) {
    EnterRecorded();
    Press(GM_KEY_OBSERVE);
    EXPECT_FALSE(Open(DLG_OBSERVE_SELECT));
    Press(GM_KEY_SCORE_CHART);
    EXPECT_FALSE(Open(DLG_SCORE_CHART));
    Press(GM_KEY_MAP_WINDOW);
    EXPECT_TRUE(Open(DLG_MAP_WINDOW)) << "item 9 is available";
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    Press(GM_KEY_OBSERVE);
    EXPECT_TRUE(Open(DLG_OBSERVE_SELECT));
}

// 302 with a manual target clears it and leaves the dialogs; pressed again, with no
// target, it closes them.
TEST_F(GmViewUiKeyTest, TheClearingKeyTwice) {
    AgentMsgRegister();
    CharMsgRegister();
    EnterRecorded();
    CreateOwnAgent();
    ASSERT_EQ(AV_TYPE_CHAR, AvGetType(OWN_AGENT));
    AvSetTarget(OWN_AGENT);
    ASSERT_EQ(OWN_AGENT, AvGetManualTarget());
    GmViewShowDialog(View(), DLG_QUEST, true, nullptr);
    Press(GM_KEY_CLEAR_TARGET);
    EXPECT_EQ(0u, AvGetManualTarget());
    EXPECT_TRUE(Open(DLG_QUEST));
    Press(GM_KEY_CLEAR_TARGET);
    Turn();
    EXPECT_FALSE(Open(DLG_QUEST));
    // Targeting oneself needs a controlled character; clearing the target always works.
    Press(GM_KEY_TARGET_SELF);
    EXPECT_EQ(0u, AvGetTarget());
}

// Party members by display position (a player entry asks for the player, without
// interacting; no entry, nothing), and the next and previous member from outside the
// party wrapping to the first and the last; reversed by modifier 0x4.
TEST_F(GmViewUiKeyTest, PartyMembersByPositionAndInTurn) {
    EnterRecorded();
    partytest::SetOwnParty(7, { 11, 12, 13 });
    typedef std::vector<std::string> R;
    static const struct { uint32_t key, modifiers; R records; } s_cases[] = {
        { 150, 0, R { "player 4 11" } },
        { 152, 0, R { "player 4 13" } },
        { 153, 0, R {} },
        { 198, 0, R {} },
        { 202, 0, R { "player 4 11" } },
        { 203, 0, R { "player 4 13" } },
        { 202, 4, R { "player 4 13" } },
        { 203, 4, R { "player 4 11" } },
    };
    for (const auto & c : s_cases) {
        Press(c.key, c.modifiers);
        EXPECT_EQ(c.records, Records()) << "key " << c.key << " modifiers " << c.modifiers;
    }
}

// A hero's skill key finds the commander by the hero's roster index, not its slot, and
// uses the slot of that hero's bar: on the target, or as active when it is the bar's
// active slot, in a game map only; held 208 turns it into a call-out, outside a game map
// too. An empty slot or a hero without a commander sends nothing.
inline std::vector<std::vector<uint32_t>> s_heroKeySent;

void HeroKeyOnSend (const void * record, unsigned bytes) {
    std::vector<uint32_t> words(bytes / 4);
    memcpy(words.data(), record, words.size() * 4);
    s_heroKeySent.push_back(words);
}

TEST_F(GmViewUiKeyTest, HeroSkillKeysUseTheHerosBarOrCallOut) {
    EnterRecorded();
    const uint32_t HERO = 5, HERO_AGENT = 44, SKILL = 7;
    CharCliHeroData hero = {};
    hero.hero = HERO;
    hero.agentId = HERO_AGENT;
    CharCliGetContext()->heroes.data.Add(hero);
    GmContextGet()->heroCommanders.Add({ 1, 0, HERO });         // roster index 1 in slot 0
    GmContextGet()->heroCommanderSlot[0] = HERO;
    CharCliHotKeyState * bar = CharCliSkillBarCreate(HERO_AGENT);
    bar->hotKey[2].skill = SKILL;
    bar->hotKey[2].copy = 1;
    CharMsgSetSendTrace(HeroKeyOnSend);
    const uint32_t HERO1_SLOT2 = GM_KEY_HERO_SKILL_FIRST + GM_KEY_SKILLS + 2;
    typedef std::vector<std::vector<uint32_t>> S;
    const struct { uint32_t map; bool held; bool active; uint32_t key; S sent; } s_cases[] = {
        { MISSION_CLI_MAP_OUTPOST, false, false, HERO1_SLOT2,     S {} },
        { MISSION_CLI_MAP_OUTPOST, true,  false, HERO1_SLOT2,     S { { 28, HERO_AGENT, 2 } } },
        { MISSION_CLI_MAP_GAME,    true,  false, HERO1_SLOT2,     S { { 28, HERO_AGENT, 2 } } },
        { MISSION_CLI_MAP_GAME,    false, false, HERO1_SLOT2,     S { { 32, HERO_AGENT, SKILL, 1, AvGetTarget() } } },
        { MISSION_CLI_MAP_GAME,    false, true,  HERO1_SLOT2,     S { { 33, HERO_AGENT, SKILL, 1 } } },
        { MISSION_CLI_MAP_GAME,    false, false, HERO1_SLOT2 + 1, S {} },
        { MISSION_CLI_MAP_GAME,    true,  false, GM_KEY_HERO_SKILL_FIRST + 2, S {} },
        { MISSION_CLI_MAP_GAME,    true,  false, GM_KEY_HERO_SKILL_FOURTH + 2, S {} },
    };
    for (const auto & c : s_cases) {
        missiontest::Context().map = c.map;
        bar->active = c.active ? 2 : CHAR_SKILL_HOTKEY_NONE;
        if (c.held)
            Press(GM_KEY_HOLD_ACTIONS);
        s_heroKeySent.clear();
        Press(c.key);
        if (c.held)
            Release(GM_KEY_HOLD_ACTIONS);
        EXPECT_EQ(c.sent, s_heroKeySent) << "key " << c.key << " map " << c.map << " held " << c.held;
    }
    CharMsgSetSendTrace(nullptr);
    GmContextGet()->heroCommanders.Clear();
    GmContextGet()->heroCommanderSlot[0] = 0;
    CharCliGetContext()->heroes.data.Clear();
}

// The player's skill keys ask to use the controlled character's slot (76, or 45 for an
// active skill) on the target, the hero messages never; an empty slot sends nothing.
TEST_F(GmViewUiKeyTest, SkillKeysUseTheControlledCharactersBar) {
    AgentMsgRegister();
    CharMsgRegister();
    EnterRecorded();
    CreateOwnAgent();
    CharCliContext * c = CharCliGetContext();
    c->valueAgent = OWN_AGENT;
    c->playerControlledChar = CharCliCharacterFind(OWN_AGENT);
    ASSERT_TRUE(c->playerControlledChar);
    ASSERT_EQ(OWN_AGENT, CharCliAgentGetControlled());
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    uint32_t & owned = missiontest::Context().campaignMasks[MISSION_CAMPAIGN_OWNED];
    const uint32_t ownedBefore = owned;
    owned = 1;                                  // the row's campaign 0
    const uint32_t SKILL = 7;
    const ConstSkill saved = ConstSkillGetData(SKILL);
    ConstSkill row = ConstSkillEmptyRow(SKILL);
    row.campaign = 0;
    row.type = 1;
    ConstSkillStandIn(row);
    CharCliHotKeyState * bar = CharCliSkillBarCreate(OWN_AGENT);
    bar->hotKey[1].skill = SKILL;
    bar->hotKey[1].copy = 2;
    CharMsgSetSendTrace(HeroKeyOnSend);
    s_heroKeySent.clear();
    Press(GM_KEY_SKILL_FIRST + 1);
    Press(GM_KEY_SKILL_FIRST + 2);
    typedef std::vector<std::vector<uint32_t>> S;
    EXPECT_EQ((S { { 76, SKILL, 2, AvGetTarget(), 0 } }), s_heroKeySent);
    CharMsgSetSendTrace(nullptr);
    ConstSkillStandIn(saved);
    owned = ownedBefore;
    c->playerControlledChar = nullptr;
    c->valueAgent = 0;
}

//===========================================================================
// The developer keys
//===========================================================================
const uint32_t DEV = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;

// The chat lines posted: "channel coded text".
inline std::vector<std::wstring> s_posts;
uint32_t PostRecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CHAT_POST) {
        const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
        s_posts.push_back(std::to_wstring(post.channel) + L" " + post.coded);
    }
    return FrameDefProc(hdr, data, result);
}
// A typed line as the chat sends it, coded.
std::wstring Literal (const wchar_t text[]) {
    return TextEncode(8, TEXT_PARAM_STR_FIRST, text, 0);
}

class GmViewUiDevKeyTest : public GmViewUiKeyTest {
protected:
    void SetUp () override {
        GmViewUiKeyTest::SetUp();
        missiontest::Context().playerFlags |= MISSION_PLAYER_GAME_MASTER;
        CommCliResetHistory();
        s_posts.clear();
    }
    void TearDown () override {
        if (GmCamTestMode(GM_CAM_MODE_FREE))
            GmCamSetMode(GM_CAM_MODE_FREE, false);
        CamFreeKeys() = 0;
        missiontest::Context().playerFlags &= ~MISSION_PLAYER_GAME_MASTER;
        GmViewUiKeyTest::TearDown();
    }
    void Listen () {
        const FrameId listener = FrameCreate(Root(), 0, 301, PostRecorderProc, nullptr, nullptr);
        FrameSubscribeMsg(listener, UI_MSG_CHAT_POST);
    }
    static std::wstring Sent (unsigned slot) {
        const wchar_t * coded = CommCliGetHistory(slot);
        return coded ? coded : L"";
    }
};

TEST_F(GmViewUiDevKeyTest, OnlyCtrlShiftExactlyMakesAKeyADeveloperKey) {
    EnterRecorded();
    for (uint32_t modifiers : { 0u, 1u, 2u, 4u, 5u, 7u })
        EXPECT_FALSE(GmViewOnDevKey(View(), 'E', modifiers)) << modifiers;
    EXPECT_TRUE(GmViewOnDevKey(View(), 'E', DEV));
    // Registered but not handled, and not registered at all.
    EXPECT_FALSE(GmViewOnDevKey(View(), 'R', DEV));
    EXPECT_FALSE(GmViewOnDevKey(View(), 'Q', DEV));
}

TEST_F(GmViewUiDevKeyTest, TheQuickToggleFlipsThePreferenceOnlyWhileHeld) {
    EnterRecorded();
    const uint32_t before = PrefGetFlag(50);
    Press('D', DEV);
    EXPECT_NE(before != 0, PrefGetFlag(50) != 0);
    EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_FLAG_QUICK_TOGGLE);
    Press('D', DEV);                        // held on: no second flip
    EXPECT_NE(before != 0, PrefGetFlag(50) != 0);
    Release('D');
    EXPECT_EQ(before != 0, PrefGetFlag(50) != 0);
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_FLAG_QUICK_TOGGLE);
}

TEST_F(GmViewUiDevKeyTest, F7ShowsThePresetsInTurnAndThenNone) {
    EnterRecorded();
    for (int i = 0; i < 10 && GmViewGetDevPresetForTests() != -1; ++i)
        Press(0x26, DEV);
    ASSERT_EQ(-1, GmViewGetDevPresetForTests());
    for (int press = 0; press < 9; ++press) {
        Press(0x26, DEV);
        EXPECT_EQ(press, GmViewGetDevPresetForTests());
    }
    Press(0x26, DEV);
    EXPECT_EQ(-1, GmViewGetDevPresetForTests());
}

// A preset at half strength: the saturation pair (a x s, 1 + (b - 1) x s) drives the
// motion blur's amount and zoom, the tint keeps its saturation whole, the distortion
// follows; faded in, the effects stand at those values.
TEST_F(GmViewUiDevKeyTest, APresetsSaturationPairReachesThePasses) {
    EnterRecorded();
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    GmViewApplyPostPreset(0, 0.5f);
    for (int i = 0; i < 100; ++i)
        PostProcUpdate(0.1f);
    PostProcEffective effective;
    IPostProcGetEffective(&effective);
    EXPECT_NEAR(1, effective.fade, 1e-3f);
    EXPECT_NEAR(0.3f, effective.motionBlurAmount, 1e-3f);
    EXPECT_NEAR(1.005f, effective.motionBlurZoom, 1e-4f);
    EXPECT_NEAR(0.375f, effective.tintAmount, 1e-3f);
    EXPECT_NEAR(1, effective.saturation, 1e-3f);
    EXPECT_NE(0u, effective.settings & POSTPROC_SET_DISTORTION);
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    PostProcReset();
}

// The map core's developer switches, one a key: F2 the terrain's chunk borders, F8 the
// props' display modes, K the map's precomputed visibility, O the walkable area and P
// the path's outline; F4 the model layer's switch. A second press of each undoes it
// (the props' modes go round).
TEST_F(GmViewUiDevKeyTest, EachDebugKeyFlipsItsOwnSwitch) {
    EnterRecorded();
    CMap * map = MapGetCurrent();
    ASSERT_TRUE(map && map->terrain && map->path && map->props);
    const auto outline = [map] {
        TArray<HGrModel> models;
        PathAddDebugModel(map->path, &models);
        return models.Count() != 0;
    };
    const bool borders = TerrainChunkBordersShown(map->terrain), visData = IMapVisUsesVisData();
    const bool walkable = MapPathDisplayShown(), modelSwitch = ModelGetDebugSwitch();
    const unsigned mode = PropsGetVisMode(map->props);
    ASSERT_FALSE(outline());
    const uint32_t keys[] = { 0x21, 0x27, 'K', 'O', 'P', 0x23 };
    for (uint32_t key : keys)
        EXPECT_TRUE(GmViewOnDevKey(View(), key, DEV)) << key;
    EXPECT_NE(borders, TerrainChunkBordersShown(map->terrain));
    EXPECT_EQ((mode + 1) % 7, PropsGetVisMode(map->props));
    EXPECT_NE(visData, IMapVisUsesVisData());
    EXPECT_NE(walkable, MapPathDisplayShown());
    EXPECT_TRUE(outline());
    EXPECT_NE(modelSwitch, ModelGetDebugSwitch());
    for (uint32_t key : keys)
        Press(key, DEV);
    EXPECT_EQ(borders, TerrainChunkBordersShown(map->terrain));
    EXPECT_EQ((mode + 2) % 7, PropsGetVisMode(map->props));
    EXPECT_EQ(visData, IMapVisUsesVisData());
    EXPECT_EQ(walkable, MapPathDisplayShown());
    EXPECT_FALSE(outline());
    EXPECT_EQ(modelSwitch, ModelGetDebugSwitch());
}

// V flips the visibility display and has the map's visibility made afresh: the next
// update sweeps again where the same camera would not.
TEST_F(GmViewUiDevKeyTest, VFlipsTheVisibilityDisplayAndMakesTheVisibilityAfresh) {
    EnterRecorded();
    Turn();
    const MathVec3 eye = { 100, -200, -600 };
    bool changed = true, reflection = false;
    MapVisUpdate(eye, 0, &changed, &reflection);
    MapVisUpdate(eye, 0, &changed, &reflection);
    ASSERT_FALSE(changed);
    const uint32_t shown = MapPrefGet(MAP_PREF_VIS_DEBUG);
    Press('V', DEV);
    EXPECT_EQ(shown ? 0u : 1u, MapPrefGet(MAP_PREF_VIS_DEBUG));
    MapVisUpdate(eye, 0, &changed, &reflection);
    EXPECT_TRUE(changed);
    Press('V', DEV);
    EXPECT_EQ(shown, MapPrefGet(MAP_PREF_VIS_DEBUG));
}

TEST_F(GmViewUiDevKeyTest, ChatCommandsAndTheExamineMode) {
    AgentMsgRegister();
    CharMsgRegister();
    EnterRecorded();
    Listen();
    CreateOwnAgent();
    Press(0x29, DEV);                       // F10
    Press('Z', DEV);
    EXPECT_EQ(Literal(L"/.write"), Sent(0));
    EXPECT_EQ(Literal(L"/.hotkey 1 4"), Sent(1));
    // Examine mode: said on channel 8; every new target is examined.
    Broadcast(0x10000192);
    ASSERT_EQ(1u, s_posts.size());
    EXPECT_EQ(L"8 " + Literal(L"Examine mode enabled."), s_posts[0]);
    AvSetTarget(OWN_AGENT);
    EXPECT_EQ(Literal(L"/.examine 21"), Sent(2));
    // Losing the game master's flag ends it.
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_GAME_MASTER;
    Broadcast(UI_MSG_PLAYER_FLAGS_CHANGED);
    ASSERT_EQ(2u, s_posts.size());
    EXPECT_EQ(L"8 " + Literal(L"Examine mode disabled."), s_posts[1]);
    AvTargetClear();
    AvSetTarget(OWN_AGENT);
    EXPECT_EQ(L"", Sent(3));
}

TEST_F(GmViewUiDevKeyTest, FTogglesTheFreeCameraWhichTakesItsKeysFirst) {
    AgentMsgRegister();
    CharMsgRegister();
    EnterRecorded();
    Listen();
    CreateOwnAgent();
    GmCamSetAgent(OWN_AGENT);
    Press('F', DEV);
    ASSERT_EQ(1u, GmCamTestMode(GM_CAM_MODE_FREE));
    ASSERT_TRUE(dynamic_cast<CCamFree *>(CamGetController()));
    s_walked.clear();
    Press('W');
    EXPECT_EQ(CAM_FREE_KEY_FORWARD, CamFreeKeys());
    EXPECT_TRUE(s_walked.empty());
    Release('W');
    EXPECT_EQ(0u, CamFreeKeys());
    // Alt held over many frames posts one line, and one more for the next press.
    MathVec3 eye, lookAt;
    float fov;
    for (int press = 1; press <= 2; ++press) {
        Press(FRAME_KEY_CODE_ALT);
        for (int frame = 0; frame < 5; ++frame)
            GmCamUpdate(0.016f, &eye, &lookAt, &fov);
        Release(FRAME_KEY_CODE_ALT);
        GmCamUpdate(0.016f, &eye, &lookAt, &fov);
        ASSERT_EQ((size_t)press, s_posts.size());
        EXPECT_EQ(0u, s_posts.back().rfind(L"10 ", 0));
        EXPECT_NE(std::wstring::npos, s_posts.back().find(L"TargetPos: (")) << s_posts.back();
    }
    Press('F', DEV);
    EXPECT_EQ(0u, GmCamTestMode(GM_CAM_MODE_FREE));
}

} // namespace
} // namespace gmviewtest
