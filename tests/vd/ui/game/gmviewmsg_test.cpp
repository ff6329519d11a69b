// The game view's global UI messages on the interface's fixture: the texts over agents
// in their ranges, dialogue lines to their queues or to speech bubbles, chat lines as
// bubbles, shakes by distance, the error text, death and revival, cinematics, the
// templates dialogs, presence, server values out of range; a seeded fuzz of every
// handled message, each in one family's table; and, against the realm, the map label
// after entry and the game server's dialogue line (159) and speech (166).
#include "gmviewtest.h"
#include "vd/ui/game/gmskcapture.h"
#include <map>
#include <random>
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charstats.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/agenttext/agenttext.h"
#include "vd/ui/game/gmlabel.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/gmnotice.h"
#include "vd/ui/game/party/party.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/game/gmvote.h"

namespace gmviewtest {
namespace {

const uint32_t MSG_DIALOGUE_LINE  = 0x1000000C;
const uint32_t MSG_FLOATER_GONE   = 0x1000000E;
const uint32_t MSG_SPEECH_BUBBLE  = 0x10000017;
const uint32_t MSG_BUBBLE_GONE    = 0x10000018;
const uint32_t MSG_SHAKE_AT_AGENT = 0x10000072;
const uint32_t MSG_SHAKE_AT_POINT = 0x10000073;
const uint32_t MSG_CINEMATIC_BEGINS = 0x10000075;
const uint32_t MSG_CINEMATIC_ENDS = 0x10000079;
const uint32_t MSG_NEVER          = 0x100000A2;
const uint32_t FLOATER_BASE       = 0x1000000;
const uint32_t BUBBLE_BASE        = 0x2000000;
const uint32_t NAME_TAG_BASE      = 0x3000000;
const uint32_t PARTY_TAG_BASE     = 0x4000000;
const uint32_t RANGE              = 0x1000000;

struct DialogueLine {
    uint32_t        agent;
    const wchar_t * name;
    const wchar_t * text;
    uint32_t        zero;
    uint32_t        second;
};

// The UI messages a recorder frame saw, with their first word (a channel, mostly).
std::vector<std::pair<uint32_t, uint32_t>> s_heard;

uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId >= FRAME_MSG_GAME)
        s_heard.push_back({ hdr.msgId, data ? *(const uint32_t *)data : 0 });
    return FrameDefProc(hdr, data, result);
}

std::vector<FrameId> Children (FrameId parent) {
    std::vector<FrameId> children;
    for (FrameId child = FrameGetRelative(parent, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, child))
        children.push_back(child);
    return children;
}

void DestroyBubbles (FrameId view) {
    while (const FrameId bubble = FrameGetChild(view, BUBBLE_BASE + OWN_AGENT))
        FrameDestroy(bubble);
}

unsigned CountCode (FrameId parent, uint32_t code) {
    unsigned count = 0;
    for (FrameId child : Children(parent))
        count += FrameGetChildCode(child) == code;
    return count;
}

class GmViewUiMsgTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ResetWindows();
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
        s_heard.clear();
    }
    void TearDown () override {
        ResetWindows();
        GmViewUiTest::TearDown();
    }
    static void ResetWindows () {
        for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref)
            PrefResetWindow(pref);
    }
    // A frame under the root that records the broadcasts of these messages.
    void Listen (std::initializer_list<uint32_t> msgs) {
        const FrameId recorder = FrameCreate(Root(), 0, 0x7777, RecorderProc, nullptr, nullptr);
        for (uint32_t msg : msgs)
            FrameSubscribeMsg(recorder, msg);
    }
    static void Send (uint32_t msgId, void * data, void * result = nullptr) {
        FrameBroadcastMsg(msgId, data, result);
    }
    // The played character at (100, -200), the focus of the camera.
    void EnterWithAgent () {
        AgentMsgRegister();
        CharMsgRegister();
        Enter(GameMap("flat.map"));
        CreateOwnAgent();
        agenttest::Dispatch({ 35, OWN_AGENT, 1 });
        ASSERT_EQ(OWN_AGENT, AvGetFocusAgent());
    }
    const wchar_t * Text () const { return TextFromId(1728); }

    CLogLines m_log;
};

//===========================================================================
// Texts over agents
//===========================================================================
// Floaters, floating numbers and model texts take 0x1000000 + code, name tags 0x3000000
// + code (style 0x100) and speech bubbles 0x2000000 + agent; their removals take every
// child of the code. A code of 0x1000000 or more, which would land in the next range, is
// logged and dropped.
TEST_F(GmViewUiMsgTest, TextsOverAgentsTakeTheirRangesAndCodesOutsideThemAreDropped) {
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    AvUiFloatText text = { 5, 0, Text(), 0, 0, 0 };
    AvUiFloatNumber number = {};
    number.agent = 6;
    AvUiFloatNotice notice = {};
    notice.agent = 7;
    AvUiLabel label = {};
    label.agent = 8;
    AtMonologCreate bubble = { 9, Text(), 0, 0 };
    const struct { uint32_t msg; void * data; uint32_t code; } made[] = {
        { AV_UI_MSG_FLOAT_TEXT, &text, FLOATER_BASE + 5 },
        { AV_UI_MSG_FLOAT_NUMBER, &number, FLOATER_BASE + 6 },
        { AV_UI_MSG_FLOAT_NOTICE, &notice, FLOATER_BASE + 7 },
        { AV_UI_MSG_LABEL_CREATED, &label, NAME_TAG_BASE + 8 },
        { MSG_SPEECH_BUBBLE, &bubble, BUBBLE_BASE + 9 },
    };
    for (const auto & row : made) {
        Send(row.msg, row.data);
        EXPECT_EQ(1u, CountCode(view, row.code)) << std::hex << row.msg;
    }
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(view, NAME_TAG_BASE + 8), 0x100));
    // A second floater of the same code, then one removal takes both.
    Send(AV_UI_MSG_FLOAT_TEXT, &text);
    EXPECT_EQ(2u, CountCode(view, FLOATER_BASE + 5));
    uint32_t code = 5;
    Send(MSG_FLOATER_GONE, &code);
    EXPECT_EQ(0u, CountCode(view, FLOATER_BASE + 5));
    // A new bubble of an agent replaces its old one.
    Send(MSG_SPEECH_BUBBLE, &bubble);
    EXPECT_EQ(1u, CountCode(view, BUBBLE_BASE + 9));
    code = 9;
    Send(MSG_BUBBLE_GONE, &code);
    Send(AV_UI_MSG_LABEL_REMOVED, (void *)(uintptr_t)8);
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + 9));
    EXPECT_FALSE(FrameGetChild(view, NAME_TAG_BASE + 8));

    text.agent = RANGE + 4;
    label.agent = RANGE;
    Send(AV_UI_MSG_FLOAT_TEXT, &text);
    Send(AV_UI_MSG_LABEL_CREATED, &label);
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + 4)) << "a floater in the bubbles' range";
    EXPECT_FALSE(FrameGetChild(view, PARTY_TAG_BASE)) << "a name tag in the party tags' range";
    EXPECT_TRUE(m_log.Saw(L"floater for code 0x1000004 dropped: out of range"));
    EXPECT_TRUE(m_log.Saw(L"name tag for code 0x1000000 dropped: out of range"));
}

//===========================================================================
// Dialogue and chat lines
//===========================================================================
// A dialogue line goes to the second queue (93) keyed by its agent, to the first (92)
// when it names the second window; each entry shown copies its line to the chat
// (0x1000007F on channel 11, flagged so that it makes no bubble). While the player hides
// that window the line is said aloud instead (0x1000007F on channel 11, unflagged),
// which the view shows as a bubble of 3000 ms.
TEST_F(GmViewUiMsgTest, HiddenDialogueBecomesABubbleOfThreeSeconds) {
    Enter(GameMap("flat.map"));
    Listen({ UI_MSG_CHAT_SAY });
    const FrameId view = View();
    DialogueLine line = { 7, L"Ilsa", Text(), 0, 0 };
    Send(MSG_DIALOGUE_LINE, &line);
    EXPECT_TRUE(FrameGetChild(FrameGetChild(view, GM_VIEW_CHILD_NPC_DIALOGUE_2), 7));
    line.second = 1;
    line.agent = 8;
    Send(MSG_DIALOGUE_LINE, &line);
    EXPECT_TRUE(FrameGetChild(FrameGetChild(view, GM_VIEW_CHILD_NPC_DIALOGUE_1), 8));
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + 7));
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + 8));
    // Each entry starts once its text is decoded.
    EXPECT_TRUE(UntilPosted([] { return s_heard.size() >= 2; }));
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + 7)) << "a chat copy makes no bubble";
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + 8));
    ASSERT_EQ(2u, s_heard.size()) << "one chat copy per entry shown";
    for (const auto & heard : s_heard)
        EXPECT_EQ(11u, heard.second);

    GmViewSetHide(view, GM_VIEW_CHILD_NPC_DIALOGUE_2, false, GM_VIEW_HIDE_PLAYER);
    line = { 12, L"Ilsa", Text(), 0, 0 };
    Send(MSG_DIALOGUE_LINE, &line);
    EXPECT_FALSE(FrameGetChild(FrameGetChild(view, GM_VIEW_CHILD_NPC_DIALOGUE_2), 12));
    ASSERT_EQ(3u, s_heard.size());
    EXPECT_EQ(11u, s_heard[2].second);
    const FrameId bubble = FrameGetChild(view, BUBBLE_BASE + 12);
    ASSERT_TRUE(bubble);
    EXPECT_EQ(3000u, FrameGetUserData(bubble));
}

// Chat lines become bubbles only on channels 1 and 11 (said, 0x1000007F, with flag 0) or
// 1, 3 and 11 (a player's, 0x10000081, over the player's character), and not in a game
// map whose flags have 0x40000; a text that is no coded string is logged and dropped.
TEST_F(GmViewUiMsgTest, ChatLinesBecomeBubblesOnTheirChannelsOnly) {
    EnterWithAgent();
    const FrameId view = View();
    CharCliPlayerRow(1)->agent = OWN_AGENT;
    const struct { uint32_t msg; uint32_t channel; uint32_t flag; bool bubble; } rows[] = {
        { UI_MSG_CHAT_SAY, 1, 0, true },
        { UI_MSG_CHAT_SAY, 11, 0, true },
        { UI_MSG_CHAT_SAY, 3, 0, false },
        { UI_MSG_CHAT_SAY, 1, 1, false },
        { UI_MSG_CHAT_PLAYER, 3, 0, true },
        { UI_MSG_CHAT_PLAYER, 2, 0, false },
    };
    for (const auto & row : rows) {
        DestroyBubbles(view);
        if (row.msg == UI_MSG_CHAT_SAY) {
            CharCliAgentText say = { row.channel, Text(), L"Ilsa", OWN_AGENT, row.flag };
            Send(row.msg, &say);
        }
        else {
            CharCliPlayerText say = { row.channel, Text(), 1 };
            Send(row.msg, &say);
        }
        const FrameId bubble = FrameGetChild(view, BUBBLE_BASE + OWN_AGENT);
        EXPECT_EQ(row.bubble, bubble != 0) << std::hex << row.msg << " channel " << row.channel;
        if (bubble) {
            EXPECT_EQ(3000u, FrameGetUserData(bubble));
        }
    }
    DestroyBubbles(view);
    CharCliAgentText bad = { 1, L"not coded", L"Ilsa", OWN_AGENT, 0 };
    Send(UI_MSG_CHAT_SAY, &bad);
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + OWN_AGENT));
    EXPECT_TRUE(m_log.Saw(L"invalid coded string received from server"));

    // Quiet game maps show none.
    ConstMissionClientData row = ConstMissionEmptyRow();
    row.flags = 0x40000;
    ConstMissionStandIn(GM_TEST_MAP, row);
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    CharCliAgentText say = { 1, Text(), L"Ilsa", OWN_AGENT, 0 };
    Send(UI_MSG_CHAT_SAY, &say);
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + OWN_AGENT));
}

//===========================================================================
// Examine mode
//===========================================================================
// While a game master's examine mode is on, each new target goes to the server as
// "/.examine <agent>"; a change of the player flags that leaves the player no game
// master turns the mode off, one that keeps him one leaves it on.
TEST_F(GmViewUiMsgTest, ExamineModeExaminesNewTargetsUntilTheGameMasterFlagGoes) {
    EnterWithAgent();
    GmViewState & state = GmViewGetState();
    missiontest::Context().playerFlags |= MISSION_PLAYER_GAME_MASTER;
    CommCliResetHistory();
    state.flags |= GM_VIEW_FLAG_EXAMINE;
    AvSetTarget(OWN_AGENT);
    ASSERT_TRUE(CommCliGetHistory(0));
    // Sent as typed text: a coded literal.
    EXPECT_EQ(std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, L"/.examine 21", 0)), CommCliGetHistory(0));
    AvUiTargets none = {};
    none.currentChanged = 1;
    Send(AV_UI_MSG_TARGETS, &none);
    EXPECT_FALSE(CommCliGetHistory(1)) << "no target, nothing examined";

    Send(UI_MSG_PLAYER_FLAGS_CHANGED, nullptr);
    EXPECT_TRUE(state.flags & GM_VIEW_FLAG_EXAMINE) << "still a game master";
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_GAME_MASTER;
    Send(UI_MSG_PLAYER_FLAGS_CHANGED, nullptr);
    EXPECT_FALSE(state.flags & GM_VIEW_FLAG_EXAMINE);
    AvSetTarget(0);
    AvSetTarget(OWN_AGENT);
    EXPECT_FALSE(CommCliGetHistory(1)) << "the mode is off";
    CommCliResetHistory();
}

//===========================================================================
// Dialogs and preferences
//===========================================================================
// The party redirect (0x1000012D) is "DlgRedirect", child 90 with the tooltip class; a
// second one replaces the first.
TEST_F(GmViewUiMsgTest, ThePartyRedirectReplacesTheLast) {
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    Send(0x1000012D, nullptr);
    const FrameId first = FrameGetChild(view, 90);
    ASSERT_TRUE(first);
    EXPECT_TRUE(FrameHasClass(first, PtRedirectProc));
    EXPECT_TRUE(FrameHasClass(first, UiCtlTipProc));
    Send(0x1000012D, nullptr);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(1u, CountCode(view, 90));
}

// Messages that open a floating dialog open their row (its child code row + 18); the
// toggles close it again. An NPC's skill offer (0x100000A3) and speech (0x100000A4)
// close the NPC dialogs first and make their agent the NPC dialog agent; speech without
// a text closes the NPC dialog.
TEST_F(GmViewUiMsgTest, MessagesOpenTheirDialogRowsAndTogglesCloseThem) {
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    uint32_t words[4] = { 1, 2, 3, 4 };
    // A capture offer carries its bosses and skills (the character client's offer).
    const uint32_t boss = 44, skill = 17;
    const GmSkCaptureCreate captureOffer = { 1, &boss, 1, &skill };
    const struct { uint32_t msg; uint32_t row; const void * data; } opens[] = {
        { 0x10000028, DLG_ANNOUNCEMENT, words }, { 0x10000040, DLG_INV_ACCOUNT, words },
        { 0x10000041, DLG_AUTO_TOURN, words }, { 0x10000042, DLG_FEAT_BOARD, words },
        { 0x10000043, DLG_HAIR_STYLE, words }, { 0x10000044, DLG_MERCENARY_ROSTER, words },
        { 0x10000052, DLG_SKILL_CAPTURE, &captureOffer }, { 0x10000187, DLG_AUTO_TOURN, words },
        { 0x10000190, DLG_DYE, words }, { 0x10000193, DLG_HAIR_STYLE, words },
        { 0x10000196, DLG_HELP_GUIDE, words },
    };
    for (const auto & row : opens) {
        Send(row.msg, (void *)row.data);
        EXPECT_TRUE(FrameGetChild(view, GM_VIEW_DIALOG_CHILD_BASE + row.row)) << std::hex << row.msg;
        GmViewShowDialog(view, row.row, false, nullptr);
    }
    // A report from the chat and a vote asked by the server both open the vote, never
    // the item creation that sits on another row.
    for (uint32_t flag : { 0u, 1u }) {
        const GmVoteCreate vote = { flag, L"Other Player" };
        Send(0x1000006D, (void *)&vote);
        EXPECT_TRUE(FrameGetChild(view, GM_VIEW_DIALOG_CHILD_BASE + DLG_VOTE)) << flag;
        EXPECT_FALSE(FrameGetChild(view, GM_VIEW_DIALOG_CHILD_BASE + DLG_PVP_ITEM_CREATE)) << flag;
        GmViewShowDialog(view, DLG_VOTE, false, nullptr);
    }
    const struct { uint32_t msg; uint32_t row; } toggles[] = {
        { 0x1000016A, DLG_AUTO_TOURN }, { 0x1000018D, DLG_DECK_BUILDER }, { 0x100001A8, DLG_PARTY_SEARCH },
    };
    for (const auto & row : toggles) {
        Send(row.msg, nullptr);
        EXPECT_TRUE(DialogGetFrame(view, row.row)) << std::hex << row.msg;
        Send(row.msg, nullptr);
        EXPECT_FALSE(DialogGetFrame(view, row.row)) << std::hex << row.msg;
    }

    uint32_t offer[3] = { 17, 44, 1 };
    Send(0x100000A3, offer);
    EXPECT_TRUE(DialogGetFrame(view, DLG_SKILL_PLACE));
    EXPECT_EQ(44u, GmViewGetState().npcDialogAgent);
    CharCliSpeech speech = { 1, 45, Text() };
    Send(CHAR_UI_MSG_SPEECH, &speech);
    EXPECT_TRUE(DialogGetFrame(view, DLG_NPC_INTERACT));
    EXPECT_EQ(45u, GmViewGetState().npcDialogAgent);
    speech.text = nullptr;
    Send(CHAR_UI_MSG_SPEECH, &speech);
    EXPECT_FALSE(DialogGetFrame(view, DLG_NPC_INTERACT));
}

// A changed flag preference sets the view's flags (21: 0x80 when off, 23: 0x400 when off,
// 89 and 90: 0x4000 and 0x8000 when on); a picked-up item outside region 1 clears the
// pick-up prompt preference (48) without a prompt; a locked party membership clears the
// party search's open state (window preference 73).
TEST_F(GmViewUiMsgTest, PreferenceMessagesSetTheViewsFlagsAndClearTheirPreferences) {
    Enter(GameMap("flat.map"));
    const struct { uint32_t pref, value, flag; bool set; } flags[] = {
        { 21, 0, GM_VIEW_FLAG_NO_SINGLE_ACTION, true }, { 21, 1, GM_VIEW_FLAG_NO_SINGLE_ACTION, false },
        { 23, 0, GM_VIEW_FLAG_NO_CLICK_MOVE, true }, { 23, 1, GM_VIEW_FLAG_NO_CLICK_MOVE, false },
        { 89, 1, GM_VIEW_FLAG_SHOW_NAMES, true }, { 90, 1, GM_VIEW_FLAG_SHOW_OTHER_NAMES, true },
        { 89, 0, GM_VIEW_FLAG_SHOW_NAMES, false },
    };
    for (const auto & row : flags) {
        uint32_t change[2] = { row.pref, row.value };
        Send(UI_MSG_PREF_FLAG_CHANGED, change);
        EXPECT_EQ(row.set, (GmViewGetState().flags & row.flag) != 0) << row.pref << " = " << row.value;
    }

    PrefSetFlag(48, 1);
    Send(AV_UI_MSG_ITEM_PICKED_UP, (void *)(uintptr_t)5);
    EXPECT_EQ(0u, PrefGetFlag(48));
    EXPECT_FALSE(DialogGetFrame(View(), DLG_INVENTORY));

    // A bag put into a carried slot starts chosen in the vendor pages' bag row; a slot
    // past the carried bags has no such choice.
    PrefSetFlag(63, 0);
    uint32_t bag[3] = { 1, 2, 500 };
    Send(UI_MSG_ITEM_BAG_ATTACHED, bag);
    EXPECT_EQ(1u, PrefGetFlag(63));
    uint32_t other[3] = { 1, 7, 501 };
    Send(UI_MSG_ITEM_BAG_ATTACHED, other);
    PrefSetFlag(63, 0);

    PrefSetWindowVisible(73, true);
    const FrameId search = GmViewShowDialog(View(), DLG_PARTY_SEARCH, true, nullptr);
    ASSERT_TRUE(search);
    uint32_t locked = 1;
    Send(PARTY_UI_MSG_MEMBERSHIP_LOCK, &locked);
    EXPECT_EQ(0u, PrefGetWindowVisible(73) & PREF_WINDOW_OPEN);
    EXPECT_FALSE(FrameIsValid(search));
}

//===========================================================================
// The camera
//===========================================================================
// A shake from an agent or a point loses 0.0032 of its amplitude per unit of distance
// from the focus agent: amplitude 1 at 400 units does nothing (1 - 1.28 < 0), 2 shakes
// by 0.72; an agent without a view shakes nothing.
TEST_F(GmViewUiMsgTest, ShakesFallOffWithDistanceFromTheFocus) {
    EnterWithAgent();
    struct ShakeAtPoint { float amplitude; float duration; float x; float y; };
    struct ShakeAtAgent { float amplitude; float duration; uint32_t agent; };
    const struct { float amplitude; float x; float jitter; } points[] = {
        { 1, 500, 0 }, { 2, 500, 0.72f }, { 1, 100, 1 }, { 0.5f, 256.25f, 0 },
    };
    float seconds, jitter;
    for (const auto & row : points) {
        GmCamShake(0, 0);
        ShakeAtPoint shake = { row.amplitude, 0.5f, row.x, -200 };
        Send(MSG_SHAKE_AT_POINT, &shake);
        CamGetShake(&seconds, &jitter);
        EXPECT_NEAR(row.jitter, jitter, 1e-4f) << row.amplitude << " at " << row.x;
        EXPECT_EQ(row.jitter ? 0.5f : 0.0f, seconds);
    }
    GmCamShake(0, 0);
    ShakeAtAgent close = { 1.5f, 2, OWN_AGENT };
    Send(MSG_SHAKE_AT_AGENT, &close);
    CamGetShake(&seconds, &jitter);
    EXPECT_FLOAT_EQ(1.5f, jitter);
    GmCamShake(0, 0);
    ShakeAtAgent unknown = { 1.5f, 2, 999 };
    Send(MSG_SHAKE_AT_AGENT, &unknown);
    CamGetShake(&seconds, &jitter);
    EXPECT_EQ(0.0f, jitter);
}

// Death raises the camera's death request and revival drops it; a cinematic hides the
// HUD for reason 1, takes the speech lines away and raises the cinematic request until it
// ends.
TEST_F(GmViewUiMsgTest, DeathAndCinematicsRaiseTheirRequestsAndEndsDropThem) {
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    Send(CHAR_UI_MSG_DIED, (void *)(uintptr_t)OWN_AGENT);
    EXPECT_NE(0u, GmCamGetMode(GM_CAM_MODE_DEATH));
    Send(AV_UI_MSG_RESURRECTED, (void *)(uintptr_t)OWN_AGENT);
    EXPECT_EQ(0u, GmCamGetMode(GM_CAM_MODE_DEATH));

    Send(MSG_CINEMATIC_BEGINS, nullptr);
    EXPECT_NE(0u, GmCamGetMode(GM_CAM_MODE_CINEMATIC));
    EXPECT_NE(0, GmViewGetState().hide[GM_VIEW_CHILD_CHAT] & (1 << GM_VIEW_HIDE_CINEMATIC));
    AtMonologCreate line = { 9, Text(), 0, 0 };
    Send(MSG_SPEECH_BUBBLE, &line);
    EXPECT_FALSE(FrameGetChild(view, BUBBLE_BASE + 9));
    Send(MSG_CINEMATIC_ENDS, nullptr);
    EXPECT_EQ(0u, GmCamGetMode(GM_CAM_MODE_CINEMATIC));
    EXPECT_EQ(0, GmViewGetState().hide[GM_VIEW_CHILD_CHAT]);
    Send(MSG_SPEECH_BUBBLE, &line);
    EXPECT_TRUE(FrameGetChild(view, BUBBLE_BASE + 9));
}

//===========================================================================
// The error text, templates and presence
//===========================================================================
// An error line (channel 7) replaces the error text "TxtError" (child 4) and goes after
// 1.5 s and its fade; other channels leave it.
TEST_F(GmViewUiMsgTest, TheErrorTextReplacesTheLastAndFadesAway) {
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    UiMsgChatPost post = { 7, Text() };
    Send(UI_MSG_CHAT_POST, &post);
    const FrameId first = FrameGetChild(view, GM_VIEW_CHILD_ERROR_TEXT);
    ASSERT_TRUE(first);
    EXPECT_EQ(CodedText(first), std::wstring(Text()));
    Send(UI_MSG_CHAT_POST, &post);
    const FrameId second = FrameGetChild(view, GM_VIEW_CHILD_ERROR_TEXT);
    EXPECT_NE(first, second);
    EXPECT_FALSE(FrameIsValid(first));
    UiMsgChatPost other = { 1, Text() };
    Send(UI_MSG_CHAT_POST, &other);
    EXPECT_EQ(second, FrameGetChild(view, GM_VIEW_CHILD_ERROR_TEXT));
    Turn(1000);
    EXPECT_EQ(1.0f, FrameGetOpacity(second)) << "it stays 1.5 s";
    EXPECT_TRUE(Until([&] { return !FrameIsValid(second); }));
}

// Outside game maps 0x100001B6 opens the skill (kind 0) or equipment (1) load dialog
// once: asked again it keeps the open one. 0x100001B9 closes an open code dialog and
// builds it again.
TEST_F(GmViewUiMsgTest, TemplatesLoadKeepsAnOpenDialogAndCodeRebuildsIt) {
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    uint32_t load[2] = { 0, OWN_AGENT };
    Send(TEMPLATES_UI_MSG_LOAD, load);
    const FrameId loaded = DialogGetFrame(view, GmViewTemplatesRow(GM_TEMPLATES_SKILL_LOAD));
    ASSERT_TRUE(loaded);
    Send(TEMPLATES_UI_MSG_LOAD, load);
    EXPECT_EQ(loaded, DialogGetFrame(view, GmViewTemplatesRow(GM_TEMPLATES_SKILL_LOAD)));

    // The whole record: the window reads its code and name.
    TemplatesCodeRequest code = { 0, TEMPLATES_TYPE_SKILL, L"", L"" };
    Send(TEMPLATES_UI_MSG_CODE, &code);
    const FrameId first = DialogGetFrame(view, GmViewTemplatesRow(1));
    ASSERT_TRUE(first);
    Send(TEMPLATES_UI_MSG_CODE, &code);
    const FrameId rebuilt = DialogGetFrame(view, GmViewTemplatesRow(1));
    EXPECT_TRUE(rebuilt);
    EXPECT_FALSE(FrameIsValid(first));
    uint32_t open = 0;
    Send(TEMPLATES_UI_MSG_IS_OPEN, (void *)(uintptr_t)1, &open);
    EXPECT_EQ(1u, open);
    Send(TEMPLATES_UI_MSG_CLOSE, (void *)(uintptr_t)1);
    EXPECT_FALSE(DialogGetFrame(view, GmViewTemplatesRow(1)));
    // In a game map the load dialogs stay shut.
    Send(TEMPLATES_UI_MSG_CLOSE, (void *)(uintptr_t)GM_TEMPLATES_SKILL_LOAD);
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    Send(TEMPLATES_UI_MSG_LOAD, load);
    EXPECT_FALSE(DialogGetFrame(view, GmViewTemplatesRow(GM_TEMPLATES_SKILL_LOAD)));
}

// The friend message carries the status before the change and the record the new one: a
// friend of category 1 going from 0 to a status queues an online entry, from a status
// other than 4 to 0 an offline one; other changes and categories none. A guild member's
// entries compare the online flag before (the message) and after (the member); the
// player's own name gives none.
TEST_F(GmViewUiMsgTest, PresenceOfFriendsAndGuildMembersIsQueued) {
    Enter(GameMap("flat.map"));
    const auto queued = [] () {
        std::wstring out;
        PersonEntry entry;
        for (unsigned i = 0; PersonGetEntry(i, &entry); ++i)
            out += std::to_wstring(entry.type) + L":" + entry.characterName + L" ";
        PersonResetContext();
        return out;
    };
    FriendRecord record = {};
    wcscpy(record.characterName, L"Ilsa");
    const struct { uint32_t category, before, after; const wchar_t * queued; } friends[] = {
        { 1, 0, 2, L"1:Ilsa " },
        { 1, 2, 0, L"0:Ilsa " },
        { 1, 4, 0, L"" },
        { 1, 0, 4, L"1:Ilsa " },
        { 1, 2, 3, L"" },
        { 2, 0, 2, L"" },
    };
    for (const auto & row : friends) {
        record.category = row.category;
        record.status = row.after;
        FriendMsgChanged msg = { &record, row.category, row.before };
        Send(FRIEND_UI_MSG_CHANGED, &msg);
        EXPECT_EQ(std::wstring(row.queued), queued()) << row.category << " " << row.before << " " << row.after;
    }
    GuildMember member = {};
    wcscpy(member.name, L"Tomas");
    member.valueH = 1;
    GuildMsgMemberUpdated update = { &member, 0, 0 };
    Send(GUILD_UI_MSG_MEMBER_UPDATED, &update);
    EXPECT_EQ(L"1:Tomas ", queued());
    member.valueH = 0;
    update.valueH = 1;
    Send(GUILD_UI_MSG_MEMBER_UPDATED, &update);
    EXPECT_EQ(L"0:Tomas ", queued());
    FriendMsgChanged none = { nullptr, 0, 0 };
    Send(FRIEND_UI_MSG_CHANGED, &none);
    EXPECT_TRUE(m_log.Saw(L"friend presence without a record dropped"));
}

// An activated hero with more than 9 unspent attribute points and more than half its
// total gets a reminder on chat channel 11; fewer, or half or less, none.
TEST_F(GmViewUiMsgTest, HeroesWithManyUnspentPointsAreReminded) {
    EnterWithAgent();
    Listen({ UI_MSG_CHAT_POST });
    CharCliContext * c = CharCliGetContext();
    c->attribStates.SetCount(1);
    c->attribStates[0].agent = OWN_AGENT;
    // A mercenary hero carries its own name.
    CharCliHeroData data = {};
    data.hero = 3;
    data.agentId = OWN_AGENT;
    data.source = 1;
    wcsncpy(data.name, L"Ilsa", CHAR_HERO_NAME_CHARS);
    c->heroes.data.Add(data);
    const struct { int32_t available; uint32_t total; bool reminded; } rows[] = {
        { 12, 20, true }, { 10, 20, false }, { 9, 10, false }, { 40, 79, true },
    };
    for (const auto & row : rows) {
        s_heard.clear();
        c->attribStates[0].attribPointsAvail = row.available;
        c->attribStates[0].attribPointsTotal = row.total;
        CharCliActiveHero hero = {};
        hero.hero = 3;
        hero.agent = OWN_AGENT;
        Send(CHAR_UI_MSG_HERO_ACTIVATED, &hero);
        const bool reminded = s_heard.size() == 1 && s_heard[0].second == 11;
        EXPECT_EQ(row.reminded, reminded) << row.available << " of " << row.total;
    }
    c->heroes.data.SetCount(0);
    c->attribStates.SetCount(0);
}

// Values from servers the view cannot use are logged and dropped, never asserted: an
// account feature of 132 or more, a hero behaviour of 3 or more, a guild invitation of an
// unknown kind, and the message no sender is expected to raise.
TEST_F(GmViewUiMsgTest, ServerValuesOutOfRangeAreLoggedAndDropped) {
    Enter(GameMap("flat.map"));
    Listen({ UI_MSG_CHAT_POST });
    AccountMsgFeature feature = { ACCOUNT_FEATURES, 1, 0 };
    CharCliActiveHero hero = {};
    hero.hero = 3;
    hero.agent = OWN_AGENT;
    hero.aiMode = 3;
    GuildInvite invite = {};
    invite.kind = 3;
    const struct { uint32_t msg; void * data; const wchar_t * logged; } rows[] = {
        { ACCOUNT_UI_MSG_FEATURE, &feature, L"account feature 132 dropped: out of range" },
        { CHAR_UI_MSG_HERO_AI_MODE, &hero, L"behaviour 3 of hero agent 21 dropped: out of range" },
        { GUILD_UI_MSG_INVITE_ADDED, &invite, L"guild invitation of kind 3 dropped: out of range" },
        { MSG_NEVER, nullptr, L"unexpected message 0x100000A2 ignored" },
    };
    for (const auto & row : rows) {
        Send(row.msg, row.data);
        EXPECT_TRUE(m_log.Saw(row.logged)) << std::hex << row.msg;
    }
    EXPECT_TRUE(s_heard.empty()) << "nothing posted to chat";
}

//===========================================================================
// Bad input
//===========================================================================
// The shape of each handled message's record, field by field in declaration order: w a
// random word (often past every range), f a random float, t a coded text (valid, not
// coded, or null), g the selection flags of an interface's request, n a record of random words whose wide texts end within 16 characters,
// c the count of a list that follows as n (records of up to eight words), z a zeroed record, v the value itself as the data, - no data. Pointers are never random.
const std::map<uint32_t, const char *> & Shapes () {
    static const std::map<uint32_t, const char *> s_shapes = {
        { 0x10000001, "www" }, { 0x10000007, "v" }, { 0x10000008, "v" }, { 0x10000009, "www" },
        { 0x1000000C, "wttww" }, { 0x1000000D, "wwtwww" }, { 0x1000000E, "w" }, { 0x1000000F, "wwtwwwwwwww" },
        { 0x10000010, "w" }, { 0x10000011, "wwtwwwwwww" }, { 0x10000012, "w" }, { 0x10000015, "wttt" },
        { 0x10000017, "wtww" }, { 0x10000018, "w" }, { 0x10000019, "wwwtwwwwtww" }, { 0x1000001A, "v" },
        { 0x1000001B, "wwwtwwwwtww" }, { 0x1000001F, "ww" }, { 0x10000020, "wwwwww" }, { 0x10000021, "v" },
        { 0x10000022, "v" }, { 0x10000023, "ww" }, { 0x10000024, "ww" }, { 0x10000025, "ww" },
        { 0x10000026, "ww" }, { 0x10000027, "ww" }, { 0x10000028, "T" }, { 0x10000029, "ttwfw" },
        { 0x1000002D, "ww" }, { 0x10000030, "wn" }, { 0x10000034, "wf" }, { 0x10000038, "wwwwffwww" },
        { 0x1000003A, "wwwwffwww" }, { 0x10000040, "wwww" }, { 0x10000041, "wwww" }, { 0x10000042, "wwww" },
        { 0x10000043, "-" }, { 0x10000044, "-" }, { 0x10000045, "-" }, { 0x10000048, "v" }, { 0x1000004F, "-" },
        { 0x10000052, "cncn" }, { 0x10000055, "wn" }, { 0x10000057, "v" }, { 0x10000066, "v" },
        { 0x1000006D, "wt" }, { 0x1000006E, "nnn" }, { 0x1000006F, "wffww" }, { 0x10000070, "ff" },
        { 0x10000071, "fff" }, { 0x10000072, "ffw" }, { 0x10000073, "ffff" }, { 0x10000075, "-" },
        { 0x10000079, "-" }, { 0x1000007E, "wt" }, { 0x1000007F, "wttww" }, { 0x10000081, "wtw" },
        { 0x10000083, "z" }, { 0x10000089, "nww" }, { 0x1000008A, "-" }, { 0x1000008B, "v" },
        { 0x1000008C, "v" }, { 0x10000090, "wwww" }, { 0x10000097, "wwww" }, { 0x100000A0, "T" },
        { 0x100000A2, "-" }, { 0x100000A3, "www" }, { 0x100000A4, "wwt" }, { 0x100000B1, "gw" },
        { 0x100000B2, "gw" }, { 0x100000B3, "wwww" }, { 0x100000BC, "wwww" }, { 0x100000BE, "wttw" },
        { 0x100000C0, "ww" }, { 0x100000C1, "ww" }, { 0x100000C3, "v" }, { 0x100000C9, "tt" },
        { 0x100000CA, "-" }, { 0x100000D3, "N" }, { 0x100000D8, "nww" }, { 0x100000DF, "wtwww" },
        { 0x100000E0, "w" }, { 0x100000E1, "www" }, { 0x100000EF, "wwww" }, { 0x100000F2, "ww" },
        { 0x100000F4, "v" }, { 0x100000F7, "w" }, { 0x100000FB, "wwwww" }, { 0x100000FC, "-" },
        { 0x100000FE, "-" }, { 0x100000FF, "w" }, { 0x10000100, "ww" }, { 0x10000101, "www" },
        { 0x10000104, "w" }, { 0x10000105, "w" }, { 0x10000106, "wwwww" }, { 0x10000107, "ww" },
        { 0x10000108, "-" }, { 0x10000112, "ww" }, { 0x10000116, "w" }, { 0x10000117, "wt" },
        { 0x1000011C, "wn" }, { 0x1000011D, "wwww" }, { 0x10000121, "wn" }, { 0x10000128, "w" },
        { 0x10000129, "-" }, { 0x1000012D, "-" }, { 0x1000012E, "w" }, { 0x10000135, "ww" },
        { 0x10000138, "wwt" }, { 0x1000013F, "ww" }, { 0x10000141, "wwffff" }, { 0x10000144, "wwww" },
        { 0x10000145, "wwww" }, { 0x10000146, "wwww" }, { 0x10000149, "v" }, { 0x10000150, "wcn" },
        { 0x10000151, "wcn" }, { 0x10000152, "tcnw" }, { 0x10000153, "wcnww" }, { 0x10000154, "wcn" },
        { 0x10000158, "wtwtw" }, { 0x10000160, "ww" }, { 0x10000169, "z" }, { 0x1000016A, "-" },
        { 0x1000016B, "-" }, { 0x10000185, "v" }, { 0x10000187, "ww" }, { 0x1000018D, "ww" },
        { 0x10000190, "ww" }, { 0x10000191, "-" }, { 0x10000192, "-" }, { 0x10000193, "-" },
        { 0x10000196, "-" }, { 0x10000197, "v" }, { 0x10000198, "v" }, { 0x10000199, "v" },
        { 0x1000019B, "-" }, { 0x1000019D, "ww" }, { 0x1000019E, "wwww" }, { 0x100001A0, "v" },
        { 0x100001A1, "wwww" }, { 0x100001A3, "v" }, { 0x100001A8, "-" }, { 0x100001AA, "v" },
        { 0x100001AD, "v" }, { 0x100001AF, "v" }, { 0x100001B4, "v" }, { 0x100001B5, "v" },
        { 0x100001B6, "ww" }, { 0x100001B7, "ww" }, { 0x100001B8, "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww" }, { 0x100001B9, "wwtt" },
    };
    return s_shapes;
}

// Selection flags as the interface sends them (a double click is always a click).
const uint32_t SELECT_FLAGS[] = { 0, 2, 3, 4, 6 };

// A record built from a shape, kept alive with what it points to.
class CFuzzRecord {
public:
    CFuzzRecord (const char shape[], std::mt19937 & random, const wchar_t * coded) {
        m_nested.resize(256);
        for (unsigned i = 0; i < m_nested.size(); ++i)
            m_nested[i] = i % 8 == 7 ? 0 : Word(random);
        m_zero.assign(256, 0);
        size_t at = 0;
        for (const char * field = shape; *field; ++field) {
            switch (*field) {
                case 'w': Put(&at, Word(random)); break;
                case 'g': Put(&at, SELECT_FLAGS[random() % 5]); break;
                case 'c': Put(&at, (uint32_t)(random() % (m_nested.size() / 8 + 1))); break;
                case 'f': Put(&at, std::uniform_real_distribution<float>(-1000, 1000)(random)); break;
                case 't': Put(&at, Text(random, coded)); break;
                case 'n': Put(&at, (const void *)m_nested.data()); break;
                case 'z': Put(&at, (const void *)m_zero.data()); break;
                case 'v': m_value = (void *)(uintptr_t)Word(random); return;
                case 'T': m_value = (void *)Text(random, coded); return;
                case 'N': m_value = m_nested.data(); return;
                default: m_value = nullptr; return;
            }
        }
        m_value = m_bytes;
    }
    void * Data () const { return m_value; }

private:
    // Words small and large: agents and codes near 0, and values past every range.
    static uint32_t Word (std::mt19937 & random) {
        const uint32_t word = random();
        switch (word % 4) {
            case 0: return word % 8;
            case 1: return word % 300;
            case 2: return 0x1000000 + word % 16;
            default: return word;
        }
    }
    const wchar_t * Text (std::mt19937 & random, const wchar_t * coded) {
        switch (random() % 3) {
            case 0: return coded;
            case 1: return L"not a coded text";
            default: return nullptr;
        }
    }
    template <class T>
    void Put (size_t * at, const T & value) {
        *at = (*at + alignof(T) - 1) / alignof(T) * alignof(T);
        memcpy(m_bytes + *at, &value, sizeof(T));
        *at += sizeof(T);
    }

    alignas(8) uint8_t    m_bytes[256] = {};
    std::vector<uint32_t> m_nested;
    std::vector<uint32_t> m_zero;
    void *                m_value = nullptr;
};

bool InRange (uint32_t msg, uint32_t code) {
    switch (msg) {
        case AV_UI_MSG_FLOAT_TEXT: case AV_UI_MSG_FLOAT_NUMBER: case AV_UI_MSG_FLOAT_NOTICE:
            return code >= FLOATER_BASE && code < FLOATER_BASE + RANGE;
        case AV_UI_MSG_LABEL_CREATED:
            return code >= NAME_TAG_BASE && code < NAME_TAG_BASE + RANGE;
        case MSG_SPEECH_BUBBLE: case UI_MSG_CHAT_SAY: case UI_MSG_CHAT_PLAYER: case MSG_DIALOGUE_LINE:
            return code >= BUBBLE_BASE && code < BUBBLE_BASE + RANGE;
        default:
            return code < GM_VIEW_HIDE_CODES || code == 270;
    }
}

// Every handled message, 40 times each with records of random words from a fixed seed,
// delivered to the view as a broadcast delivers it (the other subscribers read their
// own senders' records): nothing asserts, every child a message makes lies in that message's own range (the
// dialogs and HUD codes below 134 for the others), and each text over an agent refused
// for its code is logged.
TEST_F(GmViewUiMsgTest, EveryHandledMessageTakesRandomWordsSafely) {
    EnterWithAgent();
    const FrameId view = View();
    const uint32_t * msgs;
    const unsigned count = GmViewGetHandledMsgsForTests(&msgs);
    ASSERT_GT(count, 150u);
    GmViewSetSkillEventLog(view, true);
    std::mt19937 random(139);
    const wchar_t * coded = TextFromId(1728);
    std::wstring codedCopy = coded;
    for (unsigned i = 0; i < count; ++i) {
        const auto shape = Shapes().find(msgs[i]);
        ASSERT_NE(Shapes().end(), shape) << "no record shape for 0x" << std::hex << msgs[i];
        for (int round = 0; round < 40; ++round) {
            std::vector<FrameId> before = Children(view);
            std::sort(before.begin(), before.end());
            const CFuzzRecord record(shape->second, random, codedCopy.c_str());
            uint32_t result[8] = {};
            FrameSendMsg(view, msgs[i], record.Data(), result);
            for (FrameId child : Children(view)) {
                if (std::binary_search(before.begin(), before.end(), child))
                    continue;
                EXPECT_TRUE(InRange(msgs[i], FrameGetChildCode(child)))
                    << std::hex << "0x" << msgs[i] << " made child 0x" << FrameGetChildCode(child);
            }
            const bool overhead = msgs[i] == AV_UI_MSG_FLOAT_TEXT || msgs[i] == AV_UI_MSG_LABEL_CREATED;
            if (overhead && *(const uint32_t *)record.Data() >= RANGE) {
                EXPECT_TRUE(m_log.Saw(L"dropped: out of range")) << std::hex << msgs[i];
            }
        }
        Turn();
    }
    GmViewSetSkillEventLog(view, false);
}

// The families' tables are looked up in turn: an id a second family also lists would
// never reach that family's handler.
TEST(GmViewMsgFamilies, EveryHandledMessageBelongsToOneFamily) {
    const uint32_t * msgs;
    const unsigned count = GmViewGetHandledMsgsForTests(&msgs);
    for (unsigned i = 1; i < count; ++i)
        EXPECT_LT(msgs[i - 1], msgs[i]) << std::hex << "0x" << msgs[i] << " is handled twice";
}

//===========================================================================
// Against the realm
//===========================================================================
// After entry the map's arrival label is a child 0 of the view made by the label
// procedure; the realm's game server then says a dialogue line (159) that reaches the
// second dialogue queue keyed by its agent, and speech (166) that becomes the agent's
// bubble.
TEST_F(GmViewUiMsgTest, TheRealmsLinesReachTheQueueAndTheBubbleAfterTheArrivalLabel) {
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    bool labelled = false;
    for (FrameId child : Children(view))
        labelled = labelled || (FrameGetChildCode(child) == 0 && FrameHasClass(child, GmLabelProc));
    EXPECT_TRUE(labelled) << "the arrival label";
    ConnectRealm();
    EnterAgents();
    const std::string text = Hex(TextFromId(1728));
    ASSERT_EQ("", Realm("game texts line 31 0 Ilsa " + text));
    EXPECT_TRUE(UntilPosted([&] {
        return FrameGetChild(FrameGetChild(view, GM_VIEW_CHILD_NPC_DIALOGUE_2), 31) != 0;
    }));
    ASSERT_EQ("", Realm("game texts speech 32 " + text));
    EXPECT_TRUE(UntilPosted([&] { return FrameGetChild(view, BUBBLE_BASE + 32) != 0; }));
}

} // namespace
} // namespace gmviewtest
