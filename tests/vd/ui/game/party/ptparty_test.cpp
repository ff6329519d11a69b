// The party windows over the recording driver: the helpers, the remove rules, the party
// window in an outpost, the roster's counts, selection and heroes, the formation panel's
// start paths and refusals, and the map selection and vote dialogs. The party client is
// filled by its own receive rows, as the server fills it; its requests are traced.
#include "vd/ui/uitest.h"
#include "engine/frame/frametext.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/text/text.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmagentcommander.h"
#include "vd/ui/game/gmherocmd.h"
#include "vd/ui/game/gmpetcommander.h"
#include "vd/ui/game/gmselectmission.h"
#include "vd/ui/game/gmvote.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/party/ptlocal.h"

using namespace uitest;

namespace pttest {

// The mission context reports this player as the local one. Own hero ids are built as PLAYER << 16
// | agent, so the value has to fit in sixteen bits and stay below 0xFFFF, which the packing helper
// refuses.
const uint32_t PLAYER     = 1;
const uint32_t OTHER      = 2;
// The local player's own agent. The heroes, henchmen and pets in these tests use agents from 30
// up, so none of them is mistaken for it.
const uint32_t OWN_AGENT  = 21;
const uint32_t OWN_PARTY  = 5;
// The one map id that SetMap gives a row to. The formation test relies on 877 and 900 having no
// row of their own here, so keep those numbers apart from this one.
const uint32_t MAP        = 300;
const uint32_t MAX_PARTY  = 8;

// One request the party client sent, cut into 32-bit words. The id is words[0] again, so the
// parameters start at words[1].
struct Sent {
    uint32_t              id;
    std::vector<uint32_t> words;
};
// Requests in the order they were sent. The list outlives a test, so SetUp empties it, and a test
// that counts the requests of a later step clears it again just before that step.
inline std::vector<Sent> s_sent;
// Notifications that reached the parent frame. The structs are copied one by one, but a pointer
// carried in value1 is copied only as a number, not with what it points to.
inline std::vector<FrameNotifyMsg> s_notes;

// Installed as the send trace by SetUp, so a test sees what the party client asks of the server
// without a connection. The record is copied at once, so nothing here holds on to the sender's
// buffer.
void OnSend (unsigned bytes, const void * record) {
    Sent sent = {};
    // The division rounds down: a record of 10 bytes gives two words and its last two bytes are
    // not kept. An empty record gives no words, skips the copy and is stored under id 0.
    std::vector<uint32_t> words(bytes / 4);
    if (!words.empty())
        memcpy(words.data(), record, words.size() * 4);
    sent.id = words.empty() ? 0 : words[0];
    sent.words = words;
    s_sent.push_back(sent);
}
std::vector<uint32_t> SentIds () {
    std::vector<uint32_t> ids;
    for (const Sent & sent : s_sent)
        ids.push_back(sent.id);
    return ids;
}

// The battle guide's open or close words the formation broadcast (the data is the word).
inline std::vector<uintptr_t> s_guideWords;

// The procedure of the fixture's parent frame. It only listens: after noting a message it still
// passes it to FrameDefProc, so the frames under test meet a parent that behaves like a plain one.
uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == PT_UI_MSG_BATTLE_GUIDE)
        s_guideWords.push_back((uintptr_t)data);
    // The message id is tested first because only a child notification has a FrameNotifyMsg behind
    // its data. Notifications numbered below 6 are left out, so tests that expect an exact size of
    // s_notes do not count them.
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId >= 6)
        s_notes.push_back(*(const FrameNotifyMsg *)data);
    return FrameDefProc(hdr, data, result);
}
// Counts the notifications where both the id and the first value match. Each comparison adds 0 or
// 1, so the roster's "not empty" (value 1) and "empty" (value 0) reports are counted apart.
unsigned Notes (uint32_t notifyId, uintptr_t value1) {
    unsigned count = 0;
    for (const FrameNotifyMsg & note : s_notes)
        count += note.notifyId == notifyId && note.value1 == value1;
    return count;
}

// The commander windows' and the game view's side of the commander messages, as their
// headers give it: a stand-in answers whether an agent's window is open (the agent as the
// value, the answer through the result) and the pet team query (into the record's
// pointer it asks with), and hears the requests (the hero or the pet as the value).
inline uint32_t s_openAgent;
// Each entry is the message id followed by its value, in the order heard, so one comparison checks
// the kind of request, its target and the sequence.
inline std::vector<std::vector<uint32_t>> s_commanderHeard;
uint32_t CommanderStandInProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The value travels in the pointer itself, so it is cast and never dereferenced.
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case GM_UI_MSG_COMMANDER_IS_OPEN:
        case GM_UI_MSG_PET_IS_OPEN:
            // The answer is written only for the open agent; otherwise the asker's own initial
            // value stands. The test for a non-zero value keeps agent 0 from matching while
            // s_openAgent is 0, meaning no window is open.
            if (result && value && value == s_openAgent)
                *(uint32_t *)result = 1;
            return 0;
        case GM_UI_MSG_HERO_COMMANDER_OPEN:
        case GM_UI_MSG_HERO_COMMANDER_CLOSE:
        case GM_UI_MSG_PET_COMMANDER_OPEN:
        case GM_UI_MSG_PET_COMMANDER_CLOSE:
            s_commanderHeard.push_back({ hdr.msgId, value });
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}
// The variable starts at zero, so a frame that does not answer the message reads as unchecked.
bool Checked (FrameId button) {
    uint32_t checked = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

// Plays the server: finds the party client's receive row whose first command equals the record's
// first word and runs its dispatch directly. The result is the dispatch's own, or -1 when no row
// takes the id, so tests compare it with 1 where the message has to be accepted.
int Deliver (const void * record) {
    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == *(const uint32_t *)record)
            return defs[i].dispatch(record, nullptr);
    return -1;
}
// Sends the words exactly as listed, with no padding, so a list has to hold every word its row
// reads. Messages with names or arrays use a struct and Deliver instead.
int PartyMsg (std::vector<uint32_t> words) {
    return Deliver(words.data());
}
int CharMsg (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    // Pads with zeros to 64 words, so a short list such as { 112, 1 } can be given to a row that
    // reads further. It also makes words[0] readable for an empty list.
    words.resize(64);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}
// The memory image of message 452. Deliver reads it as raw words beginning with the id, so the
// order and the widths of the fields are part of the message and must not change.
struct Henchman {
    uint32_t id = 452;
    uint32_t party;
    uint32_t agent;
    wchar_t  name[PARTY_NAME_CHARS] = {};
    uint32_t value1 = 0;
    uint32_t value2 = 0;
};
// The memory image of message 476. The arrays have a fixed size and the two counts say how much of
// each is in use. The map ids are 16 bits wide, while each record is three 32-bit words of which
// the tests fill the first, the foe.
struct FormationMsg {
    uint32_t id = 476;
    uint32_t valueCount;
    uint16_t values[16];
    uint32_t recordCount;
    uint32_t records[16][3];
};

// Drives the party frames from both ends: server messages go in through PartyMsg, CharMsg and
// Deliver, and the outcome is read from the child frames, from s_sent and from s_notes. Nothing
// answers a request by itself, so a test plays the server's reply where it needs one.
class PtPartyTest : public UiTest {
protected:
    // Builds the world before a frame exists, since the frames read the context, the player's row
    // and the map's row while they are made. The default is an outpost on a map that has an enter
    // button and lets parties form.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        PartyCliReset();
        // The second argument is the send trace. The first is left null because the tests do not
        // follow what is received.
        PartyCliSetTraces(nullptr, OnSend);
        s_sent.clear();
        s_notes.clear();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        missiontest::Context().mapId = MAP;
        // Ties the local player to an agent in the character client, the row the party code can
        // look the player up in.
        CharCliPlayerRow(PLAYER)->agent = OWN_AGENT;
        // Type 1 with no flags and a minimum of one is the plain case. Tests of other rules call
        // SetMap again before they make their window.
        SetMap(1, 0, 1, 0);
        // Frames made directly under this parent report to RecorderProc, which is how their
        // notifications land in s_notes.
        m_parent = FrameCreate(Root(), 0, 960, RecorderProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 400, 600 });
    }
    // The order matters: the frames go while the clients they read still hold their data, then the
    // trace comes off so that the resets add nothing to s_sent, and the mission context is put
    // back last.
    void TearDown () override {
        FrameDestroy(m_parent);
        PartyCliSetTraces(nullptr, nullptr);
        PartyCliReset();
        CharCliContextReset();
        ConstMissionStandInReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // Replaces the row of MAP as a whole. It starts from an empty row, so a field not set here
    // does not carry over from an earlier call in the same test, as in the loop over the map
    // types.
    static void SetMap (uint32_t type, uint32_t flags, uint32_t minSize, uint32_t nameText = 0) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.mapType = type;
        row.flags = flags;
        // Both size fields get the same maximum, so a size read from either of them agrees. Only
        // the minimum varies between tests.
        row.maxPartySize = MAX_PARTY;
        row.partySizeValue = MAX_PARTY;
        row.minPartySize = minSize;
        row.nameText = nameText;
        ConstMissionStandIn(MAP, row);
    }
    // The own party with these players, the local player leading or not.
    static void OwnParty (std::vector<uint32_t> players, bool leader) {
        // The server's sequence: 471 opens the party, a 464 adds each player, 472 closes it, and
        // 439 then names it as the own party and says whether the local player leads. Sending it
        // again for the same id builds the party anew, which the tests of a rebuilt party use.
        PartyMsg({ 471, OWN_PARTY });
        for (uint32_t player : players)
            PartyMsg({ 464, OWN_PARTY, player, PARTY_PLAYER_FLAG_0 });
        PartyMsg({ 472, OWN_PARTY });
        PartyMsg({ 439, OWN_PARTY, leader ? 1u : 0u });
    }
    // Another party led by that player, inviting the own party.
    static void InvitingParty (uint32_t party, uint32_t leader) {
        PartyMsg({ 471, party });
        PartyMsg({ 464, party, leader, PARTY_PLAYER_FLAG_0 });
        PartyMsg({ 472, party });
        // This makes the finished party an invitation to the own one. The matching withdrawal in
        // the tests is message 460 with the same party id.
        PartyMsg({ 458, party });
    }
    // The agent and the hero id are different numbers: the roster finds a hero's entry by its
    // agent, while requests to the commander windows carry the hero id. Message 456 with the owner
    // and the agent takes the hero out again.
    static void Hero (uint32_t owner, uint32_t agent, uint32_t heroId) {
        PartyMsg({ 455, OWN_PARTY, owner, agent, heroId, 0 });
    }
    static void AddHenchman (uint32_t agent) {
        // The id 452 comes from the struct's own initializer; the empty name and the zero values
        // are enough for these tests.
        Henchman h = {};
        h.party = OWN_PARTY;
        h.agent = agent;
        Deliver(&h);
    }
    // Makes a bare roster straight under the recorder, so its empty and non-empty reports are
    // recorded. The roster inside a party window is reached with FormationRoster instead. The
    // caller destroys it.
    FrameId Roster (uint32_t styles = 0) {
        const FrameId roster = FrameCreate(m_parent, styles, 0, PtRosterProc, nullptr, nullptr);
        FrameSetRect(roster, { 0, 0 }, { 300, 500 });
        return roster;
    }
    // The contents are chosen from the map and mission context at this moment, so set those first.
    // No rectangle is given; a test that measures the layout sets one and runs a turn.
    FrameId Window () {
        const FrameId window = FrameCreate(m_parent, 0, 89, PtFrameProc, nullptr, L"Party");
        return window;
    }
    // Entries use the player id as their child code. The result is 0 for a player who is not
    // listed, which tests use to see that someone left.
    static FrameId PlayerEntry (FrameId roster, uint32_t player) {
        return FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), player);
    }
    // Starts zeroed, so a roster with nothing chosen reads as not selected with id 0.
    static PtSelection Selection (FrameId roster) {
        PtSelection selection = {};
        FrameSendMsg(roster, PT_ROSTER_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }
    static FrameId Formation (FrameId window) {
        return FrameGetChild(window, PT_FRAME_CHILD_FORMATION);
    }
    // Imitates a press in two steps: the button's own procedure gets the notification first, and
    // only if it does not mark it handled does the parent get it. Both are needed because some
    // buttons act on their own press and others leave it to the panel.
    static void Click (FrameId button) {
        FrameNotifyMsg notify = { button, FrameGetChildCode(button), CTLBTN_NOTIFY_CLICKED, 0, 0, 0 };
        uint32_t handled = 0;
        FrameMsgSend(FrameFromPublicId(button), FRAME_MSG_NOTIFY, &notify, &handled);
        if (!notify.handled)
            FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0);
    }

    // Walks from the window to the formation panel, its member area, the view in there and at last
    // the roster that is the view's content. It only works for an outpost window that has a member
    // area.
    static FrameId FormationRoster (FrameId window) {
        return PtViewContent(FrameGetChild(FrameGetChild(Formation(window), PT_FORM_CHILD_MEMBERS), PT_MEMBERS_CHILD_VIEW));
    }
    // For the entries of team agents and pets. A hero's entry keeps its button under
    // PT_HERO_CHILD_COMMANDER.
    static FrameId FrameGetCommander (FrameId entry) {
        return FrameGetChild(entry, PT_AGENT_CHILD_COMMANDER);
    }
    // Create it before the entries: a commander button asks whether its window is open while it is
    // being made, and nobody would answer later. The agent given here counts as open, and earlier
    // requests are forgotten. The caller destroys the frame.
    FrameId CommanderStandIn (uint32_t openAgent) {
        s_openAgent = openAgent;
        s_commanderHeard.clear();
        const FrameId standIn = FrameCreate(m_parent, 0, 961, CommanderStandInProc, nullptr, nullptr);
        for (uint32_t msg : { GM_UI_MSG_COMMANDER_IS_OPEN, GM_UI_MSG_PET_IS_OPEN, GM_UI_MSG_HERO_COMMANDER_OPEN,
                              GM_UI_MSG_HERO_COMMANDER_CLOSE, GM_UI_MSG_PET_COMMANDER_OPEN, GM_UI_MSG_PET_COMMANDER_CLOSE })
            FrameSubscribeMsg(standIn, msg);
        return standIn;
    }

    FrameId m_parent = 0;
};

//===========================================================================
// Helpers and remove rules
//===========================================================================
TEST_F(PtPartyTest, HelpersPackHeroIdsAndTellMapsAndCategories) {
    // The player takes the upper sixteen bits and the agent the lower: 1 and 2 give 0x10002. The
    // largest half allowed is 0xFFFE; 0xFFFF or anything wider is refused on either side.
    static const struct { uint32_t player, agent; bool ok; uint32_t packed; } s_packs[] = {
        { 1, 2, true, 0x10002 }, { 0xFFFE, 0xFFFE, true, 0xFFFEFFFE },
        { 0xFFFF, 1, false, 0 }, { 1, 0xFFFF, false, 0 }, { 0x12345, 1, false, 0 },
    };
    for (const auto & c : s_packs) {
        // Starts at 7 rather than 0, so the refused cases prove that the helper writes 0 and does
        // not merely leave the value alone.
        uint32_t packed = 7;
        EXPECT_EQ(c.ok, PtUtilPackHeroId(c.player, c.agent, &packed)) << c.player << ", " << c.agent;
        EXPECT_EQ(c.packed, packed) << c.player << ", " << c.agent;
    }
    uint32_t player = 0, agent = 0;
    PtUtilUnpackHeroId(0x00070009, &player, &agent);
    EXPECT_EQ(7u, player);
    EXPECT_EQ(9u, agent);

    // Types 0, 1, 4-9, 11, 12 and 15 have an enter button, unless flag 0x1000000.
    for (uint32_t type = 0; type < 18; ++type) {
        SetMap(type, 0, 1);
        const bool expected = type <= 1 || (type >= 4 && type <= 9) || type == 11 || type == 12 || type == 15;
        EXPECT_EQ(expected, PtUtilHasEnterButton()) << "type " << type;
    }
    // Type 1 has the button in the loop above, so the flag alone takes it away here.
    SetMap(1, 0x1000000, 1);
    EXPECT_FALSE(PtUtilHasEnterButton());
    // The flag that stops parties from forming; the small window without buttons depends on it.
    SetMap(1, 0x80000, 1);
    EXPECT_FALSE(PtUtilCanFormParty());

    // Going from index to category and back must give the same index for all five. Past the end
    // the two directions differ: index 5 yields 5, while looking up 5 yields -1, so a caller has
    // to test for a negative index.
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ((int)i, PtUtilGetCategoryIndex(PtUtilGetCategoryByIndex(i)));
    EXPECT_EQ(5u, PtUtilGetCategoryByIndex(5));
    EXPECT_EQ(-1, PtUtilGetCategoryIndex(5));
    EXPECT_EQ(57833u, PtUtilGetCategoryTextId(4));
    EXPECT_EQ(100298u, PtUtilGetCategoryTextId(5));
    EXPECT_TRUE(PtUtilIsPartyMsg(0x10000130));
    EXPECT_FALSE(PtUtilIsPartyMsg(0x1000011E));
}

TEST_F(PtPartyTest, RemoveIsForTheLeaderOrTheOwnHeroesOnly) {
    // A hero is identified by its owner and agent together: the own one is 1 << 16 | 40 = 65576,
    // the other 2 << 16 | 41 = 131113. The remove rule can tell from the upper half whose hero it
    // is.
    const uint32_t ownHero = PLAYER << 16 | 40, otherHero = OTHER << 16 | 41;
    // The id means a player, a packed hero id, an agent or a party according to the type. For
    // heroes leading does not count, only ownership; for players and henchmen only the leader may
    // remove, and never himself.
    static const struct {
        bool leader; uint32_t type; uint32_t id; bool enabled; uint32_t tip;
    } s_cases[] = {
        { true,  PT_MEMBER_PLAYER,     PLAYER,   false, 1209 },    // never oneself
        { true,  PT_MEMBER_PLAYER,     OTHER,    true,  1209 },
        { false, PT_MEMBER_PLAYER,     OTHER,    false, 51806 },
        { false, PT_MEMBER_HERO,       ownHero,  true,  1209 },
        { false, PT_MEMBER_HERO,       otherHero, false, 51805 },
        { true,  PT_MEMBER_HERO,       otherHero, false, 51805 },
        { false, PT_MEMBER_HENCHMAN,   30,       false, 51806 },
        { true,  PT_MEMBER_HENCHMAN,   30,       true,  1209 },
        { true,  PT_MEMBER_INVITE_OUT, 9,        true,  1211 },
    };
    OwnParty({ PLAYER, OTHER }, true);
    for (const auto & c : s_cases) {
        // Changes who leads without building the party again, so the same members serve every
        // case.
        PartyMsg({ 463, c.leader ? 1u : 0u });
        const PtRemoveState state = PtButtonRemoveState({ c.type, 1, c.id });
        EXPECT_TRUE(state.shown);
        EXPECT_EQ(c.enabled, state.enabled) << "leader " << c.leader << " type " << c.type << " id " << c.id;
        EXPECT_EQ(c.tip, state.tipText) << "leader " << c.leader << " type " << c.type << " id " << c.id;
    }
    // With nothing selected the button keeps its ordinary tip but cannot be pressed.
    EXPECT_EQ(1209u, PtButtonRemoveState({}).tipText);
    EXPECT_FALSE(PtButtonRemoveState({}).enabled);
    PartyMsg({ 450, 0 });
}

//===========================================================================
// Party window
//===========================================================================
TEST_F(PtPartyTest, AnOutpostWithoutPartiesGetsTheSmallWindowWithNoButtons) {
    // Has to come before the window is made, because the window decides on its small form at
    // creation.
    SetMap(1, 0x80000, 1);
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    const FrameId formation = Formation(window);
    ASSERT_TRUE(formation);
    EXPECT_FALSE(FrameGetChild(formation, PT_FORM_CHILD_REMOVE));
    EXPECT_FALSE(FrameGetChild(formation, PT_FORM_CHILD_LEAVE));
    EXPECT_FALSE(FrameGetChild(formation, PT_FORM_CHILD_MEMBERS));
    uint32_t placement = 0;
    FrameSendMsg(window, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(3u, placement);
    FrameDestroy(window);
}

TEST_F(PtPartyTest, TheTitleCountsHeroesAndTheLeaveButtonNeedsTwo) {
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    // The button exists from the start and is only hidden, so the same frame can be asked again
    // once the party has grown.
    const FrameId leave = FrameGetChild(Formation(window), PT_FORM_CHILD_LEAVE);
    ASSERT_TRUE(leave);
    EXPECT_FALSE(FrameIsShown(leave)) << "a party of one";
    for (uint32_t hero = 0; hero < 3; ++hero)
        Hero(PLAYER, 40 + hero, 1 + hero);
    // One player and three heroes make four: heroes count towards the size, and the same size
    // decides whether the leave button shows.
    EXPECT_EQ(4u, PtUtilGetPartySize(0)) << "the title's four of eight";
    EXPECT_TRUE(FrameIsShown(leave));

    Click(leave);
    const std::vector<uint32_t> ids = SentIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(169u, ids[0]) << "leave";
    FrameDestroy(window);
}

//===========================================================================
// Roster
//===========================================================================
TEST_F(PtPartyTest, TheRosterTellsEmptyAndNonEmptyOnceAndCountsNoTeamAgents) {
    // Starts without any player, so the henchmen alone decide whether the roster is empty.
    OwnParty({}, true);
    const FrameId roster = Roster();
    AddHenchman(30);
    AddHenchman(31);
    PartyMsg({ 453, OWN_PARTY, 30 });
    PartyMsg({ 453, OWN_PARTY, 31 });
    PartyMsg({ 453, OWN_PARTY, 31 });          // gone already: nothing
    AddHenchman(32);
    // Traced: 30 arrives and the roster is no longer empty; 31 changes nothing; 30 leaves and 31
    // is still there; 31 leaves and the roster is empty; its second removal is silent; 32 arrives
    // and it is non-empty again. That is two reports with 1 and one with 0.
    EXPECT_EQ(2u, Notes(PT_ROSTER_NOTIFY_NONEMPTY, 1));
    EXPECT_EQ(1u, Notes(PT_ROSTER_NOTIFY_NONEMPTY, 0));
    EXPECT_TRUE(FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_HENCHMEN), 32));
    FrameDestroy(roster);
}

TEST_F(PtPartyTest, ServerListsTheRosterCannotHoldAreLoggedAndDropped) {
    OwnParty({ PLAYER }, true);
    const FrameId roster = Roster();
    // Collects log lines from here on, so it has to exist before the messages whose warnings are
    // checked.
    CLogLines logs;
    // A henchman the party client lists twice reaches the roster twice.
    Henchman h = {};
    h.party = OWN_PARTY;
    h.agent = 30;
    PartyUiEntry entry = { 0, &h.agent };
    PartyHenchman record = { 30, {}, 0, 0 };
    entry.entry = &record;
    // Broadcast by hand because the point is what the roster does when the same henchman reaches
    // it twice, whatever the party client would do with the second one.
    FrameBroadcastMsg(PARTY_UI_MSG_HENCH_ADDED, &entry, nullptr);
    FrameBroadcastMsg(PARTY_UI_MSG_HENCH_ADDED, &entry, nullptr);
    // Counts the entries by stepping from the first child to the next. Looking up child 30 would
    // find one entry and say nothing about a duplicate.
    unsigned henchmen = 0;
    for (FrameId item = FrameGetRelative(FrameGetChild(roster, PT_ROSTER_CHILD_HENCHMEN), FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelative(FrameGetChild(roster, PT_ROSTER_CHILD_HENCHMEN), FRAME_REL_CHILD_NEXT, item))
        ++henchmen;
    EXPECT_EQ(1u, henchmen);

    // Eight heroes of one player: the eighth is dropped; a hero whose agent id fills the
    // half is dropped.
    for (uint32_t i = 0; i < 8; ++i)
        Hero(PLAYER, 40 + i, 1 + i);
    // 0xFFFF is the value the packing helper refuses, so this hero cannot get an id for selecting
    // or removing it. The separate log line shows it was dropped for that and not for the limit of
    // seven.
    Hero(PLAYER, 0xFFFF, 20);
    const FrameId player = PlayerEntry(roster, PLAYER);
    ASSERT_TRUE(player);
    // Agents 40 to 46 are the seven that fit; 47 is the eighth and must have no entry.
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_TRUE(FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + 40 + i)) << "hero " << i;
    EXPECT_FALSE(FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + 47));
    EXPECT_FALSE(FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + 0xFFFF));
    EXPECT_TRUE(logs.Saw(L"listed again"));
    EXPECT_TRUE(logs.Saw(L"heroes already"));
    EXPECT_TRUE(logs.Saw(L"cannot be packed"));
    FrameDestroy(roster);
}

TEST_F(PtPartyTest, HeroesFollowTheirOwnerAndTheThirdBecomesSecond) {
    OwnParty({ PLAYER }, true);
    const FrameId roster = Roster();
    Hero(PLAYER, 40, 1);
    Hero(PLAYER, 41, 2);
    Hero(PLAYER, 42, 3);
    const FrameId player = PlayerEntry(roster, PLAYER);
    ASSERT_TRUE(player);
    // The user data is the hero's position counted from zero among its owner's heroes, so the
    // third hero holds 2 and its button shows 3. After hero 41 leaves, the same entry has to be
    // renumbered to 1.
    EXPECT_EQ(2u, FrameGetUserData(FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + 42)));

    // The second hero selected, then gone: the selection goes with it.
    const PtSelection select = { PT_MEMBER_HERO, 1, PLAYER << 16 | 41 };
    // Selects the hero the way an entry does: the parent gets a pointer to the selection as the
    // first value. The id is 1 << 16 | 41, so the roster can match the later removal of agent 41
    // against it.
    FrameNotifyParent(player, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&select, 0);
    EXPECT_EQ(PLAYER << 16 | 41, Selection(roster).id);
    PartyMsg({ 456, OWN_PARTY, PLAYER, 41 });
    EXPECT_FALSE(FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + 41));
    EXPECT_EQ(1u, FrameGetUserData(FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + 42))) << "its button reads 2";
    EXPECT_FALSE(Selection(roster).selected);
    FrameDestroy(roster);
}

TEST_F(PtPartyTest, TheJoinListHandsItsSelectionOnWhenAnInvitationGoes) {
    OwnParty({ PLAYER }, true);
    // Parties 11, 12 and 13 are led by players 111, 112 and 113. They exist before the roster
    // does, so it has to list them while it is being made.
    for (uint32_t party : { 11u, 12u, 13u })
        InvitingParty(party, 100 + party);
    const FrameId roster = Roster(PT_ROSTER_STYLE_INVITES_ONLY);
    EXPECT_FALSE(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS)) << "invitations only";
    PtSelection selection = Selection(roster);
    EXPECT_EQ(PT_MEMBER_INVITE_IN, selection.memberType);
    EXPECT_EQ(11u, selection.id) << "the first at once";

    // Traced from the selected 11: when 11 goes the selection moves to 12; 13 goes and 12 stays;
    // 12 goes and nothing is left. The second column is read only where the party that goes is the
    // selected one.
    static const struct { uint32_t gone, selected; } s_steps[] = {
        { 11, 12 },     // the next
        { 13, 0 },      // not selected: the selection stays
        { 12, 0 },      // the last one: none
    };
    for (const auto & step : s_steps) {
        // Read before the message, since the expected result depends on whether the party that
        // goes was the selected one.
        const uint32_t before = Selection(roster).id;
        PartyMsg({ 460, step.gone });
        const uint32_t expected = step.gone == before ? step.selected : before;
        EXPECT_EQ(expected, Selection(roster).selected ? Selection(roster).id : 0) << "party " << step.gone << " gone";
    }
    EXPECT_EQ(1u, Notes(PT_ROSTER_NOTIFY_NONEMPTY, 0));
    FrameDestroy(roster);
}

TEST_F(PtPartyTest, RemovingTheLastSelectedInvitationSelectsThePreviousOne) {
    OwnParty({ PLAYER }, true);
    for (uint32_t party : { 11u, 12u })
        InvitingParty(party, 100 + party);
    const FrameId roster = Roster(PT_ROSTER_STYLE_INVITES_ONLY);
    const PtSelection last = { PT_MEMBER_INVITE_IN, 1, 12 };
    FrameNotifyParent(FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_INVITES_IN), 12), PT_ENTRY_NOTIFY_SELECT,
        (uintptr_t)&last, 0);
    EXPECT_EQ(12u, Selection(roster).id);
    // Party 12 has no neighbour after it, so the selection falls back to 11 instead of being lost
    // while an invitation remains.
    PartyMsg({ 460, 12 });
    EXPECT_EQ(11u, Selection(roster).id);
    FrameDestroy(roster);
}

TEST_F(PtPartyTest, TheAddHeroListGoesWhenEveryHeroIsSummonedAndComesBack) {
    OwnParty({ PLAYER }, true);
    // Message 115 makes a hero known to the character client without bringing it out. Both are
    // known before the roster is made, so the list starts with both on offer.
    for (uint32_t hero : { 3u, 4u })
        ASSERT_EQ(1, CharMsg({ 115, hero, 3, 1, 0, 0, 0, 0, 0 }));     // level 3, profession 1
    const FrameId roster = Roster();
    const FrameId player = PlayerEntry(roster, PLAYER);
    const FrameId list = FrameGetChild(player, PT_PLAYER_CHILD_ADD_HERO);
    ASSERT_TRUE(list);
    EXPECT_TRUE(FrameIsShown(list));
    uint32_t items = 0;
    // The count comes back through the data argument; the result argument is not used by this
    // message.
    FrameSendMsg(list, CTL_DROPLIST_MSG_COUNT, &items, nullptr);
    EXPECT_EQ(3u, items) << "the prompt and two heroes";
    // A hero coming out is two messages: 114 gives hero 3 its agent in the character client, and
    // the party message then adds that agent to the party. Sending it first lets the list,
    // refreshed by the second, see the hero as summoned.
    ASSERT_EQ(1, CharMsg({ 114, 3, 40, 0x460, 1 }));
    Hero(PLAYER, 40, 3);
    EXPECT_TRUE(FrameIsShown(list)) << "one hero still to summon";
    ASSERT_EQ(1, CharMsg({ 114, 4, 41, 0x461, 1 }));
    Hero(PLAYER, 41, 4);
    EXPECT_FALSE(FrameIsShown(list)) << "both summoned";
    // Leaving takes both as well: 456 removes the agent from the party, and 117 tells the
    // character client that agent 41 is gone, which puts hero 4 on offer again.
    PartyMsg({ 456, OWN_PARTY, PLAYER, 41 });
    ASSERT_EQ(1, CharMsg({ 117, 41 }));
    EXPECT_TRUE(FrameIsShown(list)) << "one left";
    FrameDestroy(roster);
}

TEST_F(PtPartyTest, APetLeavesTheOtherAgentsForThePetsWithItsCommanderNumberedAfterTheHeroes) {
    OwnParty({ PLAYER }, true);
    const uint32_t AGENT = 60;
    // Added before the roster is made, so it starts out listed among the other agents and the test
    // can watch it move.
    PartyCliTeamAgentAdd(OWN_PARTY, AGENT);
    const FrameId roster = Roster();
    const FrameId agents = FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS);
    const FrameId pets = FrameGetChild(roster, PT_ROSTER_CHILD_PETS);
    ASSERT_TRUE(FrameGetChild(agents, AGENT));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS_HEADER)));
    EXPECT_FALSE(FrameIsShown(FrameGetCommander(FrameGetChild(agents, AGENT)))) << "no pet yet: no commander";

    // The character client now keeps it as a pet of the player's, who has one hero out.
    ASSERT_EQ(1, CharMsg({ 115, 3, 3, 0, 0, 0, 0, 0, 0 }));
    ASSERT_EQ(1, CharMsg({ 114, 3, 40, 0x460, 1 }));
    // Puts the pet into the character client's table directly. It has to be there before the
    // broadcast below, because what hears of the new pet looks up its owner there.
    CharCliGetContext()->pets.Insert(CharCliPet { AGENT, PLAYER, nullptr, 0, 0, 0, 0 }, 0);
    const uint32_t pair[2] = { AGENT, 0 };
    FrameBroadcastMsg(CHAR_UI_MSG_PET_ADDED, (void *)pair, nullptr);
    EXPECT_FALSE(FrameGetChild(agents, AGENT));
    const FrameId pet = FrameGetChild(pets, AGENT);
    ASSERT_TRUE(pet);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_PETS_HEADER)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS_HEADER))) << "its last agent went";
    EXPECT_TRUE(FrameIsShown(FrameGetCommander(pet)));
    // The pet's commander window asks for its team number as it makes its title.
    uint32_t index = 0;
    // The asker passes its agent and a pointer, and whoever knows the pet writes the number
    // through it. One hero is out, so the pet comes after it as 2; a value still 0 would mean that
    // no one answered.
    GmPetTeamQuery query = { AGENT, &index };
    FrameBroadcastMsg(GM_UI_MSG_PET_TEAM, &query, nullptr);
    EXPECT_EQ(2u, index) << "after the one hero out";
    // The pet's commander opening elsewhere checks the button.
    FrameBroadcastMsg(GM_UI_MSG_PET_OPENED, (void *)(uintptr_t)AGENT, nullptr);
    EXPECT_TRUE(Checked(FrameGetCommander(pet)));
    FrameDestroy(roster);
}

// A hero's commander button follows the hero's commander window as the windows tell it:
// asked at its making, then opened and closed (the agent as the value); a press asks the
// game view to open or close the window of the hero (the hero id as the value). A pet's
// button the same.
TEST_F(PtPartyTest, ACommanderButtonFollowsItsWindowAndAsksTheViewForIt) {
    OwnParty({ PLAYER }, true);
    // Agent 40 counts as open before the hero's entry exists, so the button has to come up checked
    // by asking and not through an opened message.
    const FrameId standIn = CommanderStandIn(40);
    const FrameId roster = Roster();
    Hero(PLAYER, 40, 7);
    const FrameId hero = FrameGetChild(PlayerEntry(roster, PLAYER), PT_PLAYER_CHILD_HERO_FIRST + 40);
    ASSERT_TRUE(hero);
    const FrameId button = FrameGetChild(hero, PT_HERO_CHILD_COMMANDER);
    ASSERT_TRUE(button);
    EXPECT_TRUE(Checked(button)) << "its window was open";
    FrameBroadcastMsg(GM_UI_MSG_COMMANDER_CLOSED, (void *)(uintptr_t)40, nullptr);
    EXPECT_FALSE(Checked(button));
    FrameBroadcastMsg(GM_UI_MSG_COMMANDER_OPENED, (void *)(uintptr_t)41, nullptr);
    EXPECT_FALSE(Checked(button)) << "another hero's window";
    FrameBroadcastMsg(GM_UI_MSG_COMMANDER_OPENED, (void *)(uintptr_t)40, nullptr);
    EXPECT_TRUE(Checked(button));
    // The button's own change of state is the request. The two expected records carry hero id 7
    // and not agent 40: windows report themselves by agent but are asked for by hero id.
    FrameNotifyParent(button, CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    FrameNotifyParent(button, CTLBTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{ { GM_UI_MSG_HERO_COMMANDER_CLOSE, 7 },
                                                    { GM_UI_MSG_HERO_COMMANDER_OPEN, 7 } }), s_commanderHeard);

    // The player's pet, its window open before its entry.
    const uint32_t PET = 60;
    // Set before the pet's entry is made, for the same reason as with the hero: the button asks
    // once while it is created.
    s_openAgent = PET;
    s_commanderHeard.clear();
    PartyCliTeamAgentAdd(OWN_PARTY, PET);
    CharCliGetContext()->pets.Insert(CharCliPet { PET, PLAYER, nullptr, 0, 0, 0, 0 }, 0);
    const uint32_t pair[2] = { PET, 0 };
    FrameBroadcastMsg(CHAR_UI_MSG_PET_ADDED, (void *)pair, nullptr);
    const FrameId pet = FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_PETS), PET);
    ASSERT_TRUE(pet);
    EXPECT_TRUE(Checked(FrameGetCommander(pet))) << "its window was open";
    FrameBroadcastMsg(GM_UI_MSG_PET_CLOSED, (void *)(uintptr_t)PET, nullptr);
    EXPECT_FALSE(Checked(FrameGetCommander(pet)));
    FrameNotifyParent(FrameGetCommander(pet), CTLBTN_NOTIFY_CHECKED, 0, 0);
    // A pet has no hero id, so its request carries the agent itself.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{ { GM_UI_MSG_PET_COMMANDER_OPEN, PET } }), s_commanderHeard);
    FrameDestroy(roster);
    FrameDestroy(standIn);
}

TEST_F(PtPartyTest, TheCallersAssistButtonShowsOnTheSideAwayFromTheScreensEdge) {
    OwnParty({ PLAYER, OTHER }, true);
    const FrameId window = Window();
    // At the left edge of the screen there is no room for the button on the entry's left side, so
    // it has to go right.
    FrameSetRect(window, { 0, 0 }, { 250, 300 });
    Turn();
    const FrameId roster = FormationRoster(window);
    ASSERT_TRUE(roster);
    const FrameId mine = FrameGetChild(PlayerEntry(roster, PLAYER), PT_PLAYER_CHILD_ASSIST);
    const FrameId theirs = FrameGetChild(PlayerEntry(roster, OTHER), PT_PLAYER_CHILD_ASSIST);
    ASSERT_TRUE(mine && theirs);
    EXPECT_FALSE(FrameIsShown(theirs)) << "no target called";

    // The value is the target the other player has called. Any non-zero one brings up the button
    // on that player's entry, and 0 takes it away again further down.
    PartyCliPlayerSetValue(OTHER, 77);
    EXPECT_TRUE(FrameIsShown(theirs));
    EXPECT_FALSE(FrameIsShown(mine));

    // Left of the middle the button goes on the entry's right side; right of it, on the left.
    FrameSizeF root = {};
    FrameGetRootSize(&root);
    // Goes left, right and left again: the last step shows that the side is worked out anew when
    // the window moves, not fixed at first.
    static const struct { bool atRight; uint32_t right; } s_places[] = { { false, 1 }, { true, 0 }, { false, 1 } };
    for (const auto & place : s_places) {
        // The parent moves and takes the window with it, so the entry itself gets no new position
        // within its parent. The button must still notice that it has crossed the middle.
        FrameSetRect(m_parent, { place.atRight ? root.w - 400 : 0, 0 }, { 400, 600 });
        Turn();
        Turn();
        EXPECT_EQ(place.right, FrameSendMsg(theirs, PT_ASSIST_MSG_GET_SIDE, nullptr, nullptr)) << place.atRight;
        // Drawn outside the entry on that side, 32 x 16, centred on the status bar, on screen.
        const FrameRectF entry = FrameFromPublicId(PlayerEntry(roster, OTHER))->rect.outer;
        const FrameRectF status = FrameFromPublicId(FrameGetChild(PlayerEntry(roster, OTHER), 0))->rect.outer;
        const FrameRectF button = FrameFromPublicId(theirs)->rect.outer;
        EXPECT_FLOAT_EQ(32, button.x1 - button.x0);
        EXPECT_FLOAT_EQ(16, button.y1 - button.y0);
        if (place.right)
            EXPECT_FLOAT_EQ(entry.x1, button.x0) << "starts at the entry's right edge";
        else
            EXPECT_FLOAT_EQ(entry.x0, button.x1) << "ends at the entry's left edge (no ready menu)";
        EXPECT_NEAR((status.y0 + status.y1) / 2, (button.y0 + button.y1) / 2, 0.5f);
        EXPECT_GE(button.x0, 0);
        EXPECT_LE(button.x1, root.w);
    }
    // The images differ by side: the plain one on the left is 0, and the latest caller's on the
    // right is 3.
    EXPECT_EQ(0u, PtAssistImage(0));
    EXPECT_EQ(3u, PtAssistImage(3)) << "the latest caller on the right";

    PartyCliPlayerSetValue(OTHER, 0);
    EXPECT_FALSE(FrameIsShown(theirs)) << "the call cleared";
    FrameDestroy(window);
}

TEST_F(PtPartyTest, TheReadyMenuIsTheLocalPlayersAndSendsOnlyAChange) {
    OwnParty({ PLAYER, OTHER }, true);
    const FrameId roster = Roster();
    const FrameId menu = FrameGetChild(PlayerEntry(roster, PLAYER), PT_PLAYER_CHILD_READY);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(FrameGetChild(PlayerEntry(roster, OTHER), PT_PLAYER_CHILD_READY));
    // Choosing the state the player is already in sends nothing. Otherwise one request 182 goes
    // out with the new state: from ready 0 it carries 1, from ready 1 it carries 0.
    static const struct { uint32_t ready, chosen, sent; } s_cases[] = {
        { 0, PT_READY_ITEM_NOT_READY, 0 },      // not ready already: nothing
        { 0, PT_READY_ITEM_READY, 1 },
        { 1, PT_READY_ITEM_READY, 0 },
        { 1, PT_READY_ITEM_NOT_READY, 1 },
    };
    for (const auto & c : s_cases) {
        // The state comes from the server's message 470, not from the player's choice, so each
        // case sets it first. The requests are cleared afterwards so that only the choice is
        // counted.
        PartyMsg({ 470, OWN_PARTY, PLAYER, c.ready });
        s_sent.clear();
        FrameNotifyParent(menu, UI_CTLMENU_NOTIFY_CHOSEN, c.chosen, 0);
        ASSERT_EQ(c.sent, s_sent.size()) << "ready " << c.ready << " chose " << c.chosen;
        if (c.sent) {
            EXPECT_EQ((std::vector<uint32_t>{ 182, c.ready ? 0u : 1u }), s_sent[0].words);
        }
    }
    // Image 19 needs both nothing chosen and the second argument true; changing either one gives
    // 20.
    EXPECT_EQ(19u, PtReadyMenuImage(0, true));
    EXPECT_EQ(20u, PtReadyMenuImage(0, false));
    EXPECT_EQ(20u, PtReadyMenuImage(PT_READY_ITEM_NOT_READY, true));
    FrameDestroy(roster);
}

TEST_F(PtPartyTest, AHeroOfAPlayerWhoStaysInARebuiltPartyShowsAtOnce) {
    OwnParty({ PLAYER, OTHER }, true);
    const FrameId window = Window();
    FrameSetRect(window, { 0, 0 }, { 250, 300 });
    Turn();
    const FrameId roster = FormationRoster(window);
    ASSERT_TRUE(roster);
    const FrameId other = PlayerEntry(roster, OTHER);
    ASSERT_TRUE(other);
    // The server builds the party again with a hero of the other player's.
    PartyMsg({ 471, OWN_PARTY });
    PartyMsg({ 464, OWN_PARTY, PLAYER, PARTY_PLAYER_FLAG_0 });
    PartyMsg({ 464, OWN_PARTY, OTHER, PARTY_PLAYER_FLAG_0 });
    // The hero arrives between the opening and the closing message. Player 2 was listed before and
    // stays listed, so nothing is made for that player again; the existing entry has to pick the
    // hero up from the finished party.
    PartyMsg({ 455, OWN_PARTY, OTHER, 45, 7, 0 });
    PartyMsg({ 472, OWN_PARTY });
    PartyMsg({ 439, OWN_PARTY, 1 });
    // Comparing the frame ids proves that the entry was kept. Were it replaced, the old id held in
    // this test would say nothing about the hero.
    EXPECT_EQ(other, PlayerEntry(roster, OTHER)) << "the entry stayed";
    EXPECT_TRUE(FrameGetChild(other, PT_PLAYER_CHILD_HERO_FIRST + 45));
    // Built again without it: gone.
    PartyMsg({ 471, OWN_PARTY });
    PartyMsg({ 464, OWN_PARTY, PLAYER, PARTY_PLAYER_FLAG_0 });
    PartyMsg({ 464, OWN_PARTY, OTHER, PARTY_PLAYER_FLAG_0 });
    // The same two players close the party without a 455, so the entry has to drop the hero by
    // comparing itself with the new party; no removal message is sent for it.
    PartyMsg({ 472, OWN_PARTY });
    PartyMsg({ 439, OWN_PARTY, 1 });
    EXPECT_FALSE(FrameGetChild(other, PT_PLAYER_CHILD_HERO_FIRST + 45));
    FrameDestroy(window);
}

// Leaving: the server builds the own party again of the player alone; the peer, the heroes
// and the henchman all go, and with a party of one the leave button.
TEST_F(PtPartyTest, APartyBuiltAgainOfThePlayerAloneEmptiesTheRoster) {
    OwnParty({ PLAYER, OTHER }, true);
    Hero(PLAYER, 40, 1);
    Hero(OTHER, 41, 2);
    AddHenchman(60);
    const FrameId window = Window();
    FrameSetRect(window, { 0, 0 }, { 250, 400 });
    Turn();
    const FrameId roster = FormationRoster(window);
    ASSERT_TRUE(roster);
    const FrameId henchmen = FrameGetChild(roster, PT_ROSTER_CHILD_HENCHMEN);
    ASSERT_TRUE(FrameGetChild(henchmen, 60));
    const FrameId leave = FrameGetChild(Formation(window), PT_FORM_CHILD_LEAVE);
    EXPECT_TRUE(FrameIsShown(leave));

    Click(leave);
    // The click only sends a request. The server's answer follows by hand: the party is built
    // again with player 1 alone, and no message says that the others left, so the roster has to
    // find that out itself.
    PartyMsg({ 471, OWN_PARTY });
    PartyMsg({ 464, OWN_PARTY, PLAYER, PARTY_PLAYER_FLAG_0 });
    PartyMsg({ 472, OWN_PARTY });
    PartyMsg({ 439, OWN_PARTY, 1 });
    Turn();
    EXPECT_TRUE(PlayerEntry(roster, PLAYER));
    EXPECT_FALSE(PlayerEntry(roster, OTHER));
    EXPECT_FALSE(FrameGetChild(PlayerEntry(roster, PLAYER), PT_PLAYER_CHILD_HERO_FIRST + 40));
    // Asks for the first child of any kind, so it would also catch an entry left under another
    // agent.
    EXPECT_FALSE(FrameGetRelative(henchmen, FRAME_REL_CHILD_FIRST, 0)) << "the henchman left with the party";
    EXPECT_EQ(1u, PtUtilGetPartySize(0));
    EXPECT_FALSE(FrameIsShown(leave)) << "a party of one";
    FrameDestroy(window);
}

// In an outpost the local player's entry holds the ready menu at its left and the status
// bar (the name) beside it, both inside the entry, laid out as often as the window is; the
// other player's bar spans its entry.
TEST_F(PtPartyTest, TheOwnEntryInAnOutpostHoldsItsBarBesideTheReadyMenu) {
    OwnParty({ PLAYER, OTHER }, true);
    const FrameId window = Window();
    FrameSetRect(window, { 0, 0 }, { 300, 400 });
    // Repeats the layout three times with the entry invalidated in between. A layout that started
    // from its own last result would shift the bar a little on each pass.
    for (int pass = 0; pass < 3; ++pass) {
        Turn();
        FrameInvalidateLayout(PlayerEntry(FormationRoster(window), PLAYER));
        Turn();
        for (uint32_t player : { PLAYER, OTHER }) {
            const FrameId entry = PlayerEntry(FormationRoster(window), player);
            FrameSizeF entrySize = {}, readySize = {}, barSize = {};
            FramePointF readyAt = {}, barAt = {};
            FrameGetRects(entry, nullptr, &entrySize, nullptr, nullptr);
            const FrameId ready = FrameGetChild(entry, PT_PLAYER_CHILD_READY);
            // Only the local player has the menu. For the other player the sizes stay zero, so the
            // checks below also hold for an entry without one: its bar has to start at x = 0 and
            // span the whole width.
            ASSERT_EQ(player == PLAYER, ready != 0);
            if (ready)
                FrameGetRects(ready, &readyAt, &readySize, nullptr, nullptr);
            FrameGetRects(FrameGetChild(entry, PT_PLAYER_CHILD_STATUS), &barAt, &barSize, nullptr, nullptr);
            SCOPED_TRACE(testing::Message() << "player " << player << " pass " << pass);
            EXPECT_GT(barSize.h, 0);
            EXPECT_EQ(readySize.w, barAt.x);
            EXPECT_EQ(entrySize.w, barAt.x + barSize.w);
            EXPECT_GE(barAt.y, 0);
            EXPECT_LE(barAt.y + barSize.h, entrySize.h);
            EXPECT_GE(readyAt.y, 0);
            EXPECT_LE(readyAt.y + readySize.h, entrySize.h);
        }
    }
    FrameDestroy(window);
}

TEST_F(PtPartyTest, TheGameMapWindowGrowsWhenItsRosterDoes) {
    // Set before the window is made, since the window picks the game map's roster in place of the
    // formation panel at creation.
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    // Starts at a height of 60, so the growth can be measured. The test compares two heights
    // instead of fixing one, which keeps it independent of the text size.
    FrameSetRect(window, { 0, 0 }, { 250, 60 });
    Turn();
    Turn();
    FrameSizeF before = {};
    FrameGetRects(window, nullptr, &before, nullptr, nullptr);
    for (uint32_t agent : { 30u, 31u, 32u, 33u })
        AddHenchman(agent);
    Turn();
    Turn();
    FrameSizeF after = {};
    FrameGetRects(window, nullptr, &after, nullptr, nullptr);
    EXPECT_GT(after.h, before.h) << "four henchmen more";
    FrameDestroy(window);
}

TEST_F(PtPartyTest, TheModePanelIsOfferedByTheServerAndOnlyTheLeaderChanges) {
    OwnParty({ PLAYER, OTHER }, true);
    const FrameId window = Window();
    const FrameId formation = Formation(window);
    EXPECT_FALSE(FrameGetChild(formation, PT_FORM_CHILD_MODE)) << "not offered";
    // The server offers the mode with 1 and withdraws it with 0. The panel is made and destroyed
    // with the offer, so it has to be looked up again after each change.
    ASSERT_EQ(1, CharMsg({ 112, 1 }));
    const FrameId panel = FrameGetChild(formation, PT_FORM_CHILD_MODE);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(FrameIsEnabled(panel));
    // Mode off: its button shows current (1); the other free (0, +3 for the mode-on button).
    EXPECT_EQ(1u, PtModeButtonImage(0));
    EXPECT_EQ(3u, PtModeButtonImage(1));
    s_sent.clear();
    FrameMouseMsg down = {};
    // These buttons act when the mouse goes down, so the message is sent to the button's frame
    // itself; Click would raise a different notification.
    FrameMsgSend(FrameFromPublicId(FrameGetChild(panel, PT_MODE_CHILD_ON)), FRAME_MSG_BUTTON_DOWN, &down, nullptr);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{ 162, 1 }), s_sent[0].words);
    PartyMsg({ 451, 1 });
    // With the mode on the second button becomes the current one: 1 for current plus 3 for that
    // button makes 4. The image follows message 451 from the server, not the request.
    EXPECT_EQ(4u, PtModeButtonImage(1)) << "the mode the server took";

    PartyMsg({ 463, 0 });
    EXPECT_FALSE(FrameIsEnabled(panel)) << "no longer leading";
    // Without the lead even the first button shows 2, the state in which it cannot be used. The
    // press below goes straight to the button and still must send nothing.
    EXPECT_EQ(2u, PtModeButtonImage(0));
    s_sent.clear();
    FrameMsgSend(FrameFromPublicId(FrameGetChild(panel, PT_MODE_CHILD_OFF)), FRAME_MSG_BUTTON_DOWN, &down, nullptr);
    EXPECT_TRUE(s_sent.empty());
    ASSERT_EQ(1, CharMsg({ 112, 0 }));
    EXPECT_FALSE(FrameGetChild(formation, PT_FORM_CHILD_MODE)) << "withdrawn";
    FrameDestroy(window);
}

//===========================================================================
// Formation panel
//===========================================================================
// The panel's parts from its bottom up, half a text line apart where the layout leaves
// room: the mode panel after that inset, then the join panel after another and its gap
// after a third; the buttons stack above, each centred, at least 120 wide.
TEST_F(PtPartyTest, TheFormationPanelsPartsStandHalfALineApart) {
    OwnParty({ PLAYER, OTHER }, true);
    InvitingParty(21, 121);
    ASSERT_EQ(1, CharMsg({ 112, 1 }));
    const FrameId window = Window();
    const FrameId formation = Formation(window);
    ASSERT_TRUE(FrameIsShown(FrameGetChild(formation, PT_FORM_CHILD_JOIN)));
    Turn();
    // Half a text line is the unit of every inset here, taken from the panel's own text height so
    // the checks hold for any font size.
    const float h = FrameGetTextHeight(formation) / 2;
    // Gives a child's rectangle in the panel's coordinates. Here y grows upwards, so y0 is the
    // lower edge and the checks below can climb from part to part.
    const auto rect = [&] (uint32_t code) {
        FramePointF at = {};
        FrameSizeF size = {};
        FrameGetRects(FrameGetChild(formation, code), &at, &size, nullptr, nullptr);
        return FrameRectF { at.x, at.y, at.x + size.w, at.y + size.h };
    };
    const FrameRectF mode = rect(PT_FORM_CHILD_MODE), join = rect(PT_FORM_CHILD_JOIN), gap = rect(PT_FORM_CHILD_GAP);
    const float width = rect(PT_FORM_CHILD_MEMBERS).x1;     // the member area spans the panel
    EXPECT_NEAR(h, mode.y0, 0.01f) << "the mode panel after an inset";
    EXPECT_NEAR(mode.y1 + h, join.y0, 0.01f) << "the join panel after another";
    EXPECT_NEAR(join.y1 + h, gap.y0, 0.01f) << "the gap after a third";
    // The top edge of the last part seen. Each shown button must start exactly there and then
    // moves it up; a hidden or absent one is skipped and so must leave no hole in the stack.
    float below = gap.y1;
    for (uint32_t code : { PT_FORM_CHILD_SEARCH, PT_FORM_CHILD_ENTER, PT_FORM_CHILD_LEAVE, PT_FORM_CHILD_REMOVE }) {
        const FrameId button = FrameGetChild(formation, code);
        if (!button || !FrameIsShown(button))
            continue;
        const FrameRectF r = rect(code);
        EXPECT_NEAR(below, r.y0, 0.01f) << "button " << code;
        EXPECT_GE(r.x1 - r.x0, 120) << "button " << code;
        EXPECT_NEAR(width / 2, (r.x0 + r.x1) / 2, 0.5f) << "button " << code << " centred";
        below = r.y1;
    }
    // The last button's top has to meet the member area, which proves that the stack fills the
    // space between the gap and the members.
    EXPECT_NEAR(below, rect(PT_FORM_CHILD_MEMBERS).y0, 0.01f) << "the member area above them all";
    FrameDestroy(window);
}

TEST_F(PtPartyTest, ANonLeaderHasNoEnterNorInviteButCanLeave) {
    // The other player is listed first and the own party is marked as not led by the local player.
    OwnParty({ OTHER, PLAYER }, false);
    const FrameId window = Window();
    const FrameId formation = Formation(window);
    ASSERT_TRUE(formation);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(formation, PT_FORM_CHILD_ENTER)));
    const FrameId members = FrameGetChild(formation, PT_FORM_CHILD_MEMBERS);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(members, PT_MEMBERS_CHILD_INVITE)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(formation, PT_FORM_CHILD_LEAVE)));
    // The lead can pass while the window is open. The enter button was hidden and not left out, so
    // it only needs to be shown.
    PartyMsg({ 463, 1 });
    EXPECT_TRUE(FrameIsShown(FrameGetChild(formation, PT_FORM_CHILD_ENTER))) << "leading now";
    FrameDestroy(window);
}

TEST_F(PtPartyTest, AloneOnAMapWithAMinimumTheWarningComesFirstThenTheStartWithOne) {
    // The minimum is four and the party has one member, which is what makes the panel ask before
    // it sends anything.
    SetMap(1, 0x100, 4, 0);
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    const FrameId formation = Formation(window);
    const FrameId enter = FrameGetChild(formation, PT_FORM_CHILD_ENTER);
    ASSERT_TRUE(enter);
    Click(enter);
    EXPECT_TRUE(SentIds().empty()) << "asked first";
    const FrameId warning = FrameGetChild(formation, PT_FORM_CHILD_WARNING);
    ASSERT_TRUE(warning);
    // Notification 11 is the dialog's consent. Raised from the warning it goes on with the start
    // and puts 1 in the request's last word; the refusal dialog in the next test uses the same
    // notification but leads to 0.
    FrameNotifyParent(warning, 11, 0, 0);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(172u, s_sent[0].id) << "enter the current map";
    EXPECT_EQ(1u, s_sent[0].words.back()) << "with 1";
    // The button stays off until an answer arrives, so a second press cannot send the same request
    // twice.
    EXPECT_FALSE(FrameIsEnabled(enter)) << "pending";
    Click(enter);
    EXPECT_EQ(1u, s_sent.size()) << "nothing more while pending";

    // A refusal the client raised itself (source 8) clears the pending state, no dialog.
    PartyUiEnterNotice own = { PARTY_NOTICE_NOT_NOW, PARTY_ENTER_NOTICE, L"x" };
    FrameBroadcastMsg(PARTY_UI_MSG_ENTER_ANSWER, &own, nullptr);
    EXPECT_TRUE(FrameIsEnabled(enter));
    EXPECT_FALSE(FrameGetChild(formation, PT_FORM_CHILD_REFUSAL));
    FrameDestroy(window);
}

TEST_F(PtPartyTest, TheServersRefusalShowsItsTextAndOneWithoutTextShowsNothing) {
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    const FrameId formation = Formation(window);
    CLogLines logs;
    // A missing text and an empty one are tried separately; neither may open a dialog with nothing
    // in it.
    PartyUiEnterNotice bare = { PARTY_NOTICE_ALLOWED, 0, nullptr };
    FrameBroadcastMsg(PARTY_UI_MSG_ENTER_ANSWER, &bare, nullptr);
    PartyUiEnterNotice empty = { PARTY_NOTICE_ALLOWED, 0, L"" };
    FrameBroadcastMsg(PARTY_UI_MSG_ENTER_ANSWER, &empty, nullptr);
    EXPECT_FALSE(FrameGetChild(formation, PT_FORM_CHILD_REFUSAL));
    EXPECT_TRUE(logs.Saw(L"without a text"));

    const wchar_t * text = TextFromId(1207);
    PartyUiEnterNotice refusal = { PARTY_NOTICE_ALLOWED, 0, text };
    FrameBroadcastMsg(PARTY_UI_MSG_ENTER_ANSWER, &refusal, nullptr);
    const FrameId dialog = FrameGetChild(formation, PT_FORM_CHILD_REFUSAL);
    ASSERT_TRUE(dialog);
    // Consenting here asks the server again. The last word is 0, unlike the 1 sent after the
    // minimum size warning.
    FrameNotifyParent(dialog, 11, 0, 0);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(0u, s_sent[0].words.back()) << "again with 0";
    FrameDestroy(window);
}

TEST_F(PtPartyTest, AFormationMapStartsByAskingAndItsAnswerNeedsAMapAndAFoe) {
    // With this flag the enter button does not send 172; it asks for the choice of maps with 161
    // and waits for the answer.
    SetMap(1, 0x100000, 1);
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    const FrameId formation = Formation(window);
    Click(FrameGetChild(formation, PT_FORM_CHILD_ENTER));
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(161u, s_sent[0].id);

    CLogLines logs;
    s_notes.clear();
    // Has a foe but no usable map, as neither 877 nor 900 has a row. The next message is the
    // reverse, a known map with no foe. Either one alone must not lead to a choice.
    FormationMsg bad = {};
    bad.valueCount = 2;
    bad.values[0] = 877;
    bad.values[1] = 900;
    bad.recordCount = 1;
    bad.records[0][0] = 3;
    Deliver(&bad);
    FormationMsg noFoe = {};
    noFoe.valueCount = 1;
    noFoe.values[0] = MAP;
    Deliver(&noFoe);
    // Adds the size of the whole list, so any recorded notification fails the check and not only
    // the one for the formation.
    EXPECT_EQ(0u, Notes(PT_FRAME_NOTIFY_FORMATION, 0) + s_notes.size()) << "no map choice";
    EXPECT_TRUE(logs.Saw(L"no map choice"));

    // Two maps are offered and one has a row, so the list handed on shrinks from two to one: 877
    // is dropped and MAP moves to the front.
    FormationMsg good = {};
    good.valueCount = 2;
    good.values[0] = 877;
    good.values[1] = MAP;
    good.recordCount = 1;
    good.records[0][0] = 3;
    Deliver(&good);
    ASSERT_EQ(1u, s_notes.size());
    EXPECT_EQ(PT_FRAME_NOTIFY_FORMATION, s_notes[0].notifyId);
    const PartyUiFormation & handed = *(const PartyUiFormation *)s_notes[0].value1;
    ASSERT_EQ(1u, handed.valueCount) << "the map that is none dropped";
    EXPECT_EQ(MAP, handed.values[0]);

    // The map choice reports back: 173 with that map.
    s_sent.clear();
    // The chosen map and foe, passed as a pair of words through the pointer. Request 173 then
    // carries the map in its first parameter.
    const uintptr_t choice[2] = { MAP, 3 };
    FrameSendMsg(window, PT_FRAME_MSG_ENTER_MISSION, (void *)choice, nullptr);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(173u, s_sent[0].id);
    EXPECT_EQ(MAP, s_sent[0].words[1]);
    FrameDestroy(window);
}

// The realm's wait (446) opens the battle guide and entering a battle while waiting closes
// it: the game view reads the word as the message's data, so a pointer there would open
// the guide on a close too.
TEST_F(PtPartyTest, TheWaitOpensTheBattleGuideAndAnEnteredBattleClosesIt) {
    SetMap(4, 0, 1);
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    // The word is broadcast, so the recorder only sees it while subscribed. The subscription ends
    // with the test, before the window is destroyed.
    FrameSubscribeMsg(m_parent, PT_UI_MSG_BATTLE_GUIDE);
    s_guideWords.clear();
    ASSERT_EQ(1, PartyMsg({ 446 }));
    EXPECT_EQ((std::vector<uintptr_t>{ 1 }), s_guideWords) << "the wait opens the guide";
    s_guideWords.clear();
    // Here the data really is a pointer, to the mission. It makes a good probe: if it were passed
    // on as the guide's word, the recorded value would be an address and not 0.
    uint32_t mission = 7;
    FrameBroadcastMsg(PT_UI_MSG_ENTER_BATTLE, &mission, nullptr);
    EXPECT_EQ((std::vector<uintptr_t>{ 0 }), s_guideWords) << "entering closes it";
    s_guideWords.clear();
    ASSERT_EQ(1, PartyMsg({ 447 }));
    EXPECT_TRUE(s_guideWords.empty()) << "the wait's end leaves the guide to its own close";
    FrameUnsubscribeMsg(m_parent, PT_UI_MSG_BATTLE_GUIDE);
    FrameDestroy(window);
}

TEST_F(PtPartyTest, TheTypedNameWinsAndInvitationsWaitASecond) {
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    const FrameId members = FrameGetChild(Formation(window), PT_FORM_CHILD_MEMBERS);
    ASSERT_TRUE(members);
    const FrameId edit = FrameGetChild(members, PT_MEMBERS_CHILD_NAME);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)L"Other Player", nullptr);
    // The change is announced by hand, as a typed text would do it. The invite button is switched
    // on by this notification.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    const FrameId invite = FrameGetChild(members, PT_MEMBERS_CHILD_INVITE);
    EXPECT_TRUE(FrameIsEnabled(invite));
    Click(invite);
    // Comes at once after the first, well inside the waiting time, so only one request may go out.
    Click(invite);
    ASSERT_EQ(1u, s_sent.size()) << "the second within a second is dropped";
    EXPECT_EQ(168u, s_sent[0].id);
    FrameDestroy(window);
}

// Enter invites the typed name and drops the keyboard focus; the line loses its name with
// the focus, and the invite button waits for a new name or a target.
TEST_F(PtPartyTest, EnterInvitesTheTypedNameAndTheLineEmptiesWithTheFocus) {
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    const FrameId members = FrameGetChild(Formation(window), PT_FORM_CHILD_MEMBERS);
    ASSERT_TRUE(members);
    const FrameId edit = FrameGetChild(members, PT_MEMBERS_CHILD_NAME);
    const FrameId invite = FrameGetChild(members, PT_MEMBERS_CHILD_INVITE);
    // The line has to hold the focus first, because it is the loss of focus that empties it.
    FrameSetFocus(edit);
    ASSERT_EQ(edit, FrameGetFocus());
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)L"Other Player", nullptr);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(invite));
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    // The request is made before the line is emptied; in the other order there would be no name
    // left to send.
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(168u, s_sent[0].id);
    EXPECT_NE(edit, FrameGetFocus());
    wchar_t shown[64] = {};
    CtlEditGetText(edit, ARRSIZE(shown), shown);
    EXPECT_EQ(std::wstring(), std::wstring(shown)) << "the name went with the focus";
    EXPECT_FALSE(FrameIsEnabled(invite)) << "no name and no target";
    FrameDestroy(window);
}

// A name as long as the line takes is sent as the line shows it: the line holds no more
// than the request carries (a twentieth character would be dropped on the way).
TEST_F(PtPartyTest, ALongTypedNameIsSentAsTheLineShowsIt) {
    OwnParty({ PLAYER }, true);
    const FrameId window = Window();
    const FrameId members = FrameGetChild(Formation(window), PT_FORM_CHILD_MEMBERS);
    ASSERT_TRUE(members);
    const FrameId edit = FrameGetChild(members, PT_MEMBERS_CHILD_NAME);
    // Ten letters, a space and nine more make 20 characters. The line cuts the last one, so 19
    // remain.
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)L"Abcdefghij Klmnopqrs", nullptr);     // 20 characters
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    wchar_t shown[64] = {};
    CtlEditGetText(edit, ARRSIZE(shown), shown);
    EXPECT_EQ(std::wstring(L"Abcdefghij Klmnopqr"), shown) << "the line takes what a name can be";
    Click(FrameGetChild(members, PT_MEMBERS_CHILD_INVITE));
    ASSERT_EQ(1u, s_sent.size());
    ASSERT_EQ(168u, s_sent[0].id);
    const std::vector<uint32_t> & words = s_sent[0].words;
    // One character longer than a name and filled with zeros, so the copy below always ends in a
    // terminator.
    wchar_t sent[PARTY_NAME_CHARS + 1] = {};
    // Copies what follows the id, limited both by the buffer without its last character and by the
    // length of the record, so neither is overrun by a longer or a shorter request.
    memcpy(sent, words.data() + 1, std::min(sizeof(sent) - sizeof(wchar_t), (words.size() - 1) * 4));
    EXPECT_EQ(std::wstring(shown), std::wstring(sent));
    FrameDestroy(window);
}

//===========================================================================
// Map selection and vote
//===========================================================================
TEST_F(PtPartyTest, TheRandomMapAndFoeAreAlwaysAmongThoseOffered) {
    const uint32_t maps[] = { 301, 302 };
    // Each foe is a record of three words with its number first, so these six words are the two
    // foes 7 and 9.
    const uint32_t foes[] = { 7, 0, 0, 9, 0, 0 };
    const PartyUiFormation formation = { maps, 2, foes, 2 };
    // The choice is random, so one dialog would prove little. Each round makes a new one, and
    // selecting closes it, so no frame is left over.
    for (int round = 0; round < 20; ++round) {
        s_notes.clear();
        const FrameId dialog = FrameCreate(m_parent, 0, 42, GmSelectMissionProc, (void *)&formation, nullptr);
        Click(FrameGetChild(dialog, GM_SELECT_CHILD_SELECT));
        ASSERT_EQ(1u, s_notes.size());
        EXPECT_TRUE(s_notes[0].value1 == 301 || s_notes[0].value1 == 302) << s_notes[0].value1;
        EXPECT_TRUE(s_notes[0].value2 == 7 || s_notes[0].value2 == 9) << s_notes[0].value2;
        EXPECT_FALSE(FrameIsValid(dialog));
    }
    CLogLines logs;
    // Foes without a map leave nothing to choose. The dialog hides at once but is only destroyed
    // in the next turn, which is why both states are checked.
    const PartyUiFormation none = { maps, 0, foes, 2 };
    const FrameId empty = FrameCreate(m_parent, 0, 42, GmSelectMissionProc, (void *)&none, nullptr);
    EXPECT_FALSE(FrameIsShown(empty));
    Turn();
    EXPECT_FALSE(FrameIsValid(empty)) << "closed";
    EXPECT_TRUE(logs.Saw(L"foe options offered"));
}

TEST_F(PtPartyTest, TheVoteKeepsItsReasonAndTheChatVoteCannotChooseThree) {
    const uint32_t leech = GmVoteReasonChild(GM_VOTE_REASON_LEECH);
    // The stored reason outlives a vote window, so it is set to a known value before the first one
    // opens.
    PrefSetValue(PREF_VALUE_VOTE, 0);
    const GmVoteCreate server = { 1, L"Other Player" };
    FrameId vote = FrameCreate(m_parent, 0, 56, GmVoteProc, (void *)&server, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(vote, leech)));
    Click(FrameGetChild(vote, leech));
    EXPECT_EQ(3u, PrefGetValue(PREF_VALUE_VOTE));
    FrameDestroy(vote);

    // The first field tells a vote asked for by the server (1) from one started in the chat (0).
    // The stored reason is still 3 from above, which the chat vote cannot use and therefore shows
    // as 2.
    const GmVoteCreate chat = { 0, L"Other Player" };
    vote = FrameCreate(m_parent, 0, 56, GmVoteProc, (void *)&chat, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(vote, leech)));
    EXPECT_TRUE(FrameHasTip(FrameGetChild(vote, leech)));
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(vote, GmVoteReasonChild(2)), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_TRUE(checked) << "a stored 3 shows 2";
    FrameDestroy(vote);

    CLogLines logs;
    // A vote needs a name. The window is made and closes itself in the next turn rather than
    // showing an empty question.
    const GmVoteCreate nameless = { 1, nullptr };
    vote = FrameCreate(m_parent, 0, 56, GmVoteProc, (void *)&nameless, nullptr);
    Turn();
    EXPECT_FALSE(FrameIsValid(vote));
    EXPECT_TRUE(logs.Saw(L"without a name"));
}

//===========================================================================
// Minions
//===========================================================================
// Team agents go to a group by their class: 0x100 to the first, 0x4000 to the second,
// neither to none; a compact roster also needs 0x400. A group's header shows only while
// its list holds someone.
TEST_F(PtPartyTest, MinionsAreGroupedByClassAndAHeaderGoesWithItsLastAgent) {
    OwnParty({ PLAYER }, true);
    const struct { uint32_t agent, flags; } agents[] = {
        { 40, 0x100 }, { 41, 0x4000 }, { 42, 0 }, { 43, 0x100 | 0x400 }, { 44, 0x4000 | 0x400 },
    };
    for (unsigned i = 0; i < ARRSIZE(agents); ++i) {
        // Each agent gets a class row of its own, counted from 1, with the flags in word 4.
        // Message 171 then ties the agent to it: agent 43 has i = 3 and so class row 4, with 0x100
        // and 0x400.
        CharCliMonsterClassRow(i + 1)->data.words[4] = agents[i].flags;
        ASSERT_EQ(1, CharMsg({ 171, agents[i].agent, 0, CHAR_CLASS_MONSTER_BASE + i + 1 }));
    }
    const FrameId full = FrameCreate(m_parent, 0, 1, PtMinionRosterProc, nullptr, nullptr);
    const FrameId compact = FrameCreate(m_parent, PT_ROSTER_STYLE_COMPACT, 2, PtMinionRosterProc, nullptr, nullptr);
    // The agents come after both rosters are open, so each is sorted as it arrives and not when
    // the roster is first filled. Their classes are known by then, since the grouping reads them.
    for (const auto & a : agents)
        PartyCliTeamAgentAdd(OWN_PARTY, a.agent);
    auto listed = [] (FrameId roster, uint32_t list, uint32_t agent) {
        return FrameGetChild(FrameGetChild(roster, list), agent) != 0;
    };
    // The compact roster takes 43 and 44, the ones with 0x400, and leaves out 40 and 41 although
    // their group fits.
    const struct { FrameId roster; uint32_t agent; bool summoned, spirit; } cases[] = {
        { full, 40, true, false }, { full, 41, false, true }, { full, 42, false, false },
        { full, 43, true, false }, { full, 44, false, true },
        { compact, 40, false, false }, { compact, 41, false, false }, { compact, 43, true, false },
        { compact, 44, false, true },
    };
    for (const auto & c : cases) {
        EXPECT_EQ(c.summoned, listed(c.roster, PT_MINION_CHILD_SUMMONED, c.agent)) << c.roster << " " << c.agent;
        EXPECT_EQ(c.spirit, listed(c.roster, PT_MINION_CHILD_SPIRITS, c.agent)) << c.roster << " " << c.agent;
    }
    EXPECT_TRUE(FrameIsShown(FrameGetChild(full, PT_MINION_CHILD_SPIRITS_HEADER)));
    // The full roster lists 41 and 44 as spirits, so the header stays after the first removal and
    // goes with the second. The compact one listed 44 alone and loses its header at the same
    // moment.
    PartyCliTeamAgentRemove(OWN_PARTY, 41);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(full, PT_MINION_CHILD_SPIRITS_HEADER))) << "44 is left";
    PartyCliTeamAgentRemove(OWN_PARTY, 44);
    EXPECT_FALSE(listed(full, PT_MINION_CHILD_SPIRITS, 44));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(full, PT_MINION_CHILD_SPIRITS_HEADER)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(compact, PT_MINION_CHILD_SPIRITS_HEADER)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(full, PT_MINION_CHILD_SUMMONED_HEADER)));
    FrameDestroy(full);
    FrameDestroy(compact);
}

//===========================================================================
// Fuzz
//===========================================================================
// Seeded random party messages over a few parties, players and agents, with every party
// frame open (both window contents, the join list, the minions window) and their buttons
// pressed now and then: no assertion (a count below zero is one) and no crash.
TEST_F(PtPartyTest, SeededPartyMessagesWithEveryPartyFrameOpen) {
    const unsigned seed = FuzzSeed();
    // Adds the seed to every failure message, so a failing run can be repeated with the same
    // numbers.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so n must not be zero.
    auto pick = [&rng] (uint32_t n) { return (uint32_t)(rng() % n); };
    OwnParty({ PLAYER, OTHER }, true);
    const FrameId outpost = Window();
    // Switched only while the second window is made, because a window fixes its contents at
    // creation. The assertion below checks that each map really gave its own kind of contents.
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    const FrameId gameMap = Window();
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    const FrameId invites = Roster(PT_ROSTER_STYLE_INVITES_ONLY);
    const FrameId minions = FrameCreate(m_parent, 0, 28, PtMinionsProc, nullptr, nullptr);
    const FrameId formation = Formation(outpost);
    ASSERT_TRUE(formation && FrameGetChild(gameMap, PT_FRAME_CHILD_ROSTER_VIEW));

    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    // Much longer than the eight words filled below, so a row that reads names or arrays finds
    // zeros there. It is cleared at every step, so nothing is left from the message before.
    std::vector<uint32_t> record(1024);
    for (unsigned step = 0; step < 10000; ++step) {
        const uint32_t id = defs[pick(count)].cmds[0];
        if (id >= 480 && id <= 487)
            continue;                                       // the search board is not shown here
        std::fill(record.begin(), record.end(), 0);
        record[0] = id;
        const uint32_t parties[] = { OWN_PARTY, 11, 12, 0 };
        // Two times out of three the party is one of four, counting 0; otherwise it is any number
        // under 300. This keeps most messages on parties that can exist and still tries unknown
        // ones.
        record[1] = pick(3) ? parties[pick(4)] : pick(300);
        // Three quarters of the words are 0 to 5 or 30 to 35, few enough for players and agents to
        // come up again and be removed as well as added. Of the rest, one in eight lies between
        // 0xFFFF and 0x10001, at the edge of what a packed hero id can hold.
        for (unsigned i = 2; i < 8; ++i)
            record[i] = pick(4) ? pick(6) + (pick(2) ? 30 : 0) : (pick(8) ? pick(300) : 0xFFFF + pick(3));
        Deliver(record.data());
        // Each action has a chance of one in 40. The reset also needs a one in ten draw, so it
        // comes about 25 times in the 10000 steps and the party has time to build up in between.
        switch (pick(40)) {
            case 0: FrameSendMsg(FrameGetChild(formation, PT_FORM_CHILD_LEAVE), PT_BUTTON_MSG_PRESS, nullptr, nullptr); break;
            case 1: {
                // The remove button acts on what a roster offers: a listed henchman.
                const FrameId members = FrameGetChild(formation, PT_FORM_CHILD_MEMBERS);
                const FrameId roster = members ? PtViewContent(FrameGetChild(members, PT_MEMBERS_CHILD_VIEW)) : 0;
                const FrameId listed = roster ? FrameGetRelative(FrameGetChild(roster, PT_ROSTER_CHILD_HENCHMEN),
                    FRAME_REL_CHILD_FIRST, 0) : 0;
                if (!listed)
                    break;
                const PtSelection selection = { PT_MEMBER_HENCHMAN, 1, FrameGetChildCode(listed) };
                // Selecting comes before the press, as the button acts on the selection it was
                // last given.
                FrameSendMsg(FrameGetChild(formation, PT_FORM_CHILD_REMOVE), PT_BUTTON_MSG_SELECT, (void *)&selection, nullptr);
                FrameSendMsg(FrameGetChild(formation, PT_FORM_CHILD_REMOVE), PT_BUTTON_MSG_PRESS, nullptr, nullptr);
                break;
            }
            case 2: if (FrameGetChild(formation, PT_FORM_CHILD_ENTER)) Click(FrameGetChild(formation, PT_FORM_CHILD_ENTER)); break;
            case 3: if (!pick(10)) PartyCliReset(); break;
            case 4: PartyCliTeamAgentAdd(pick(2) ? 0 : OWN_PARTY, pick(50)); break;
            case 5: Turn(); break;
            default: break;
        }
        // Stops at the first failure, so the log ends near the step that caused it.
        if (HasFailure())
            break;
    }
    for (FrameId frame : { outpost, gameMap, invites, minions })
        FrameDestroy(frame);
    s_sent.clear();
}

} // namespace pttest
