// The battle guide: its sort, text and button rules as tables, and the window over the
// party client's battles (440 rows) and the mission client's tournaments, with the party
// client's requests traced: joining keeps the party queued, the player's own close or
// the leave button takes it out, and a seeded fuzz of battle and tournament messages.
#include "vd/ui/uitest.h"
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frametext.h"
#include "support/fuzzseed.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partycli.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/party/ptlocal.h"

using namespace uitest;

namespace ptbattletest {

// Shared ids that must agree across the helpers: SetUp writes PLAYER and MAP into the mission
// context, SetMapType gives the row for MAP, and Lead builds OWN_PARTY with PLAYER in it.
const uint32_t PLAYER    = 1;
const uint32_t OWN_PARTY = 5;
const uint32_t MAP       = 310;
const uint32_t TOURN     = 40;

// Each record the party client sends, oldest first. SetUp empties it; a test that goes on to a
// second round clears it itself if it wants to count from zero.
inline std::vector<std::vector<uint8_t>> s_sent;

// Copies the bytes, so a test can still read a record after the sending call has returned.
void OnSend (unsigned bytes, const void * record) {
    const uint8_t * b = (const uint8_t *)record;
    s_sent.push_back(std::vector<uint8_t>(b, b + bytes));
}
// Word 0 is the message id and word 1 of a 171 the battle. A record too short gives 0 instead of a
// read past its end: word 1 needs at least 8 bytes.
uint32_t Word (const std::vector<uint8_t> & record, unsigned at) {
    uint32_t w = 0;
    if (record.size() >= (at + 1) * 4)
        memcpy(&w, record.data() + at * 4, 4);
    return w;
}
// Comparing the whole id list checks number and order together, so an extra request fails a test
// as surely as a missing one.
std::vector<uint32_t> SentIds () {
    std::vector<uint32_t> ids;
    for (const auto & r : s_sent)
        ids.push_back(Word(r, 0));
    return ids;
}
// 171's team name: the characters after the id and the battle.
std::wstring JoinName (const std::vector<uint8_t> & record) {
    std::wstring name;
    // Byte 8 is just past two 32-bit words. The name ends at its first zero character or with the
    // record, so an empty name gives an empty string.
    for (size_t at = 8; at + 1 < record.size(); at += sizeof(wchar_t)) {
        wchar_t c;
        memcpy(&c, record.data() + at, sizeof(c));
        if (!c)
            break;
        name += c;
    }
    return name;
}

// Finds the row whose command equals the record's first word and calls its handler directly, so no
// connection is needed. Returns the handler's result, or -1 when no row has that id. The caller
// must lay the record out as that handler reads it.
int PartyDeliver (const void * record) {
    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == *(const uint32_t *)record)
            return defs[i].dispatch(record, nullptr);
    return -1;
}
// Suits messages made only of 32-bit words, the id first. The result is dropped, so an id missing
// from the table shows only in a test's later expectations.
void PartyMsg (std::vector<uint32_t> words) {
    PartyDeliver(words.data());
}

// 440 as the receive table lays it out.
struct BattleMsg {
    // The handler reads this struct as raw bytes, so member order and sizes must stay as they are.
    // battleId and type have no default and must be set before delivery.
    uint32_t id = 440;
    uint32_t battleId;
    uint32_t type;
    wchar_t  name[PARTY_BATTLE_NAME_CHARS] = {};
    uint32_t value1 = 7;
    uint32_t value2 = 8;
    uint32_t tournamentId = 0;
};
// With tournament 0 the battle stands alone. Any other value refers to the index given to
// Tournament(), and a battle whose tournament is unknown is not shown.
void Battle (uint32_t battleId, uint32_t type, uint32_t tournament = 0) {
    BattleMsg msg;
    msg.battleId = battleId;
    msg.type = type;
    msg.tournamentId = tournament;
    wcscpy(msg.name, L"Arena");
    PartyDeliver(&msg);
}

// The mission client's tournament rows as its receive procedures read them.
struct TournMsg {
    // f[n] is word n + 1 of the record, because the id takes word 0.
    uint32_t id = 374;
    uint32_t f[23] = {};
};
struct EntryMsg {
    uint32_t id = 378;
    uint32_t tournIndex, type, state;
    wchar_t  name[64] = {};
};
// Calls the mission client's receive procedure directly, without a table lookup. f[0] is the index
// that Battle() and Entered() refer to, and f[17] the ticket type that can disable the main
// button. f[2] differs per tournament: index 40 gives 5040.
void Tournament (uint32_t index, uint32_t ticketType, uint32_t type = 0) {
    TournMsg msg;
    msg.f[0] = index;
    msg.f[1] = type;
    msg.f[2] = 5000 + index;
    msg.f[3] = 100298;
    msg.f[10] = 4;
    msg.f[12] = 1;
    msg.f[8] = 2;
    msg.f[16] = 9;
    msg.f[17] = ticketType;
    msg.f[22] = 2;
    MissionCliRecvTournAdd(&msg, nullptr);
}
// Adds an entry for the tournament with this index; the tests that expect its battle in the list
// call Tournament() first.
void Entered (uint32_t index) {
    EntryMsg msg;
    msg.tournIndex = index;
    msg.type = 1;
    msg.state = 1;
    MissionCliRecvTournEntryAdd(&msg, nullptr);
}

//===========================================================================
// Rules
//===========================================================================
TEST(PtBattleRules, SortCodesListedTypesAndTexts) {
    // Indexed by battle type, the value being its place in the list: type 6 has 0 and type 7 has
    // 1, so they come first, followed by 0, 1, 3, 2, 5 and 4.
    const uint32_t codes[8] = { 2, 3, 5, 4, 7, 6, 0, 1 };
    for (uint32_t type = 0; type < 8; ++type)
        EXPECT_EQ(codes[type], PtBattleSortCode(type)) << type;
    // Type 10 has texts and is listed all the same; it merely shares code 0 with type 6.
    EXPECT_EQ(0u, PtBattleSortCode(10)) << "unknown to the order: logged, first";
    EXPECT_EQ(0u, PtBattleSortCode(200));

    // The texts depend on both type and map type: type 0 has title 59785 on map type 4 but 59787
    // on 15, and type 1 is listed only on 15. The zeros of unlisted rows are not compared.
    static const struct { uint32_t type, mapType; bool listed; uint32_t title, description, icon; } s_cases[] = {
        { 0, 4, true, 59785, 59786, 1 },   { 0, 15, true, 59787, 59788, 1 },
        { 1, 4, false, 0, 0, 0 },          { 1, 15, true, 59892, 59893, 0 },
        { 3, 4, true, 59805, 59806, 0 },   { 3, 15, true, 59809, 59810, 0 },
        { 6, 4, true, 59795, 59796, 2 },   { 7, 15, true, 59803, 59804, 3 },
        { 8, 4, false, 0, 0, 0 },          { 9, 15, false, 0, 0, 0 },
        { 10, 4, true, 63135, 63136, 2 },  { 11, 4, false, 0, 0, 0 },
        { 255, 15, false, 0, 0, 0 },       { 0, 1, false, 0, 0, 0 },     // not a tournament map
    };
    for (const auto & c : s_cases) {
        PtBattleTexts texts = {};
        EXPECT_EQ(c.listed, PtBattleEntryTexts(c.type, c.mapType, &texts)) << c.type << " on " << c.mapType;
        // The filter and the text lookup must give the same answer, or the list would hold an
        // entry without texts or drop one that has them.
        EXPECT_EQ(c.listed, PtBattleListed(c.type, c.mapType));
        if (c.listed) {
            EXPECT_EQ(c.title, texts.title) << c.type;
            EXPECT_EQ(c.description, texts.description) << c.type;
            EXPECT_EQ(c.icon, texts.icon) << c.type;
        }
    }
}

TEST(PtBattleRules, TheMainButtonFollowsTheTypeTheTeamNameAndTheTicket) {
    // The type picks the text and the extra controls. An empty name matters to type 3 alone here,
    // and ticket type 1 turns type 7's button off while its details stay available.
    static const struct {
        uint32_t type; bool nameEmpty; uint32_t ticket;
        uint32_t text; bool enabled, details, nameRow;
    } s_cases[] = {
        { PT_BATTLE_TYPE_NONE, false, 0, 59780, false, false, false },
        { 0, true, 0, 59871, true, false, false },
        { 4, true, 0, 59871, true, false, false },
        { 3, true, 0, 63140, false, false, true },     // a team name is needed
        { 3, false, 0, 63140, true, false, true },
        { 5, true, 0, 63140, true, false, false },
        { 6, true, 0, 59783, true, true, false },
        { 7, true, 0, 59784, true, true, false },
        { 7, true, 1, 59784, false, true, false },     // ticket type 1
        { 10, true, 0, 59783, false, true, false },
    };
    for (const auto & c : s_cases) {
        const PtBattleButtons b = PtBattleButtonState(c.type, c.nameEmpty, c.ticket);
        EXPECT_EQ(c.text, b.mainText) << c.type;
        EXPECT_EQ(c.enabled, b.mainEnabled) << c.type << " ticket " << c.ticket;
        EXPECT_EQ(c.details, b.details) << c.type;
        EXPECT_EQ(c.nameRow, b.nameRow) << c.type;
    }
    // The two map types have separate slots for the remembered team name, with separate length
    // limits; -1 means that a map type has no slot.
    EXPECT_EQ(1, PtBattleNameSlot(4));
    EXPECT_EQ(0, PtBattleNameSlot(15));
    EXPECT_EQ(-1, PtBattleNameSlot(1));
    EXPECT_EQ(32u, PtBattleNameChars(4));
    EXPECT_EQ(20u, PtBattleNameChars(15));
}

//===========================================================================
// The window
//===========================================================================
class PtBattleTest : public UiTest {
protected:
    // The resets come before the trace and the emptied s_sent, so each test starts with no
    // requests counted. The player id and the map are in place before Lead() delivers its party
    // messages and before any window opens.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        PartyCliReset();
        GmContextReset();
        PartyCliSetTraces(nullptr, OnSend);
        s_sent.clear();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        missiontest::Context().mapId = MAP;
        SetMapType(4);
        m_parent = FrameCreate(Root(), 0, 962, FrameDefProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 500, 500 });
        Lead();
    }
    // The parent goes first and takes a window still open with it, while the clients' data that
    // the window shows is still there. Only then are the trace and the contexts reset.
    void TearDown () override {
        FrameDestroy(m_parent);
        PartyCliSetTraces(nullptr, nullptr);
        PartyCliReset();
        GmContextReset();
        CharCliContextReset();
        ConstMissionStandInReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // The player leads a party that waits in the queue.
    static void Lead () {
        // The player's 464 stands between 471 and 472, which name the same party. The tests send
        // 446 again, after a 447, when they reopen the window following a leave.
        PartyMsg({ 471, OWN_PARTY });
        PartyMsg({ 464, OWN_PARTY, PLAYER, PARTY_PLAYER_FLAG_0 });
        PartyMsg({ 472, OWN_PARTY });
        PartyMsg({ 439, OWN_PARTY, 1 });
        PartyMsg({ 446 });
    }
    // Replaces the whole row for MAP, so only the map type varies between calls. The tests close
    // the window first and look for the effect after the next Open().
    static void SetMapType (uint32_t mapType) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.mapType = mapType;
        row.maxPartySize = 8;
        row.partySizeValue = 8;
        row.minPartySize = 1;
        ConstMissionStandIn(MAP, row);
    }
    // Child code 27 is what Open_() looks for, so an earlier window must be gone before this is
    // called again. The 500 by 500 size is what the layout test measures the buttons against.
    void Open () {
        m_window = FrameCreate(m_parent, 0, 27, PtBattleGuideProc, nullptr, L"PartyBattle");
        FrameSetRect(m_window, { 0, 0 }, { 500, 500 });
        Turn();
    }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_window, code); }
    // The entries are children of the scrolled page, not of the view around it, so walking the
    // view's own children would not find them.
    FrameId List () const { return CtlViewGetPage(Child(PT_BATTLE_CHILD_LIST)); }
    // Reads the entries in sibling order, which is the sorted order. Each entry's child code is
    // its battle id.
    std::vector<uint32_t> Order () const {
        std::vector<uint32_t> ids;
        for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
            ids.push_back(FrameGetChildCode(item));
        return ids;
    }
    // Sends the notice from the entry's own frame, as if it had been picked, so the battle must be
    // in the list.
    void Select (uint32_t battleId) {
        FrameNotifyParent(CtlFrameListGetItemFrameId(List(), battleId), CTL_FLIST_ITEM_NOTIFY_SELECT, battleId, 0);
    }
    // Stays 0 when the list has no selection to write, which is why no test uses 0 as the id of a
    // battle it selects by hand.
    uint32_t Selected () const {
        uint32_t id = 0;
        CtlFrameListGetSelection(List(), &id);
        return id;
    }
    // The change notice is sent explicitly because it is what makes the guide look at the name
    // again and enable or disable the main button.
    void Type (const wchar_t text[]) {
        CtlEditSetText(Child(PT_BATTLE_CHILD_NAME), text);
        FrameNotifyParent(Child(PT_BATTLE_CHILD_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // 40 characters hold the longest name, 32 on map type 4, with its terminator.
    std::wstring Typed () const {
        wchar_t text[40] = {};
        CtlEditGetText(Child(PT_BATTLE_CHILD_NAME), 40, text);
        return text;
    }
    // The notice goes straight to the guide, past the button's own input handling, so a test that
    // cares whether the button is enabled must check that separately. Turn() lets a resulting
    // close take effect.
    void Click (uint32_t code) {
        FrameNotifyParent(Child(code), CTLBTN_NOTIFY_CLICKED, 0, 0);
        Turn();
    }
    // m_window keeps its old value after a close, so the handle alone proves nothing; the parent
    // must still have that very frame under code 27.
    bool Open_ () const { return m_window && FrameGetChild(m_parent, 27) == m_window; }

    FrameId m_parent = 0;
    FrameId m_window = 0;
};

TEST_F(PtBattleTest, BattlesSortTheTeamNameGatesAndAJoinClosesWithoutLeaving) {
    Battle(1, 0);
    Battle(2, 3);
    Battle(3, 8);       // never listed
    Battle(4, 5);
    Battle(5, 2);
    Battle(6, 1);       // no line on type-4 maps
    Battle(7, 42);      // unknown to the guide
    Open();
    // Types 0, 3, 2 and 5 have sort codes 2, 4, 5 and 6. Battle 5 therefore stands before battle
    // 4: the type decides, not the id or the order of arrival.
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2, 5, 4 }), Order()) << "by sort code, types 8, 9 and unknown ones left out";
    EXPECT_FALSE(FrameIsEnabled(Child(PT_BATTLE_CHILD_MAIN))) << "nothing selected";
    uint32_t icon = 0;
    FrameSendMsg(CtlFrameListGetItemFrameId(List(), 1), PT_BATTLE_ENTRY_MSG_ICON, nullptr, &icon);
    EXPECT_EQ(1u, icon) << "type 0's icon";
    // Starts as "no index", so a message that nobody answers fails the check below.
    uint32_t image = CTL_IMAGELIST_NO_INDEX;
    FrameSendMsg(FrameGetChild(CtlFrameListGetItemFrameId(List(), 1), PT_BATTLE_ENTRY_CHILD_ICON),
        CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &image);
    EXPECT_EQ(1u, image) << "drawn from the battle icons";

    Select(2);
    EXPECT_TRUE(FrameIsShown(Child(PT_BATTLE_CHILD_NAME)));
    EXPECT_TRUE(FrameIsShown(Child(PT_BATTLE_CHILD_LABEL)));
    EXPECT_FALSE(FrameIsEnabled(Child(PT_BATTLE_CHILD_MAIN))) << "type 3 without a team name";
    Type(L"Blue Oxen");
    EXPECT_TRUE(FrameIsEnabled(Child(PT_BATTLE_CHILD_MAIN)));
    Click(PT_BATTLE_CHILD_MAIN);
    // A close by the player sends 160, so a lone 171 shows that closing after a join takes another
    // path.
    ASSERT_EQ((std::vector<uint32_t>{ 171 }), SentIds()) << "joined, and not taken out of the queue";
    EXPECT_EQ(2u, Word(s_sent[0], 1));
    EXPECT_EQ(L"Blue Oxen", JoinName(s_sent[0]));
    EXPECT_FALSE(Open_()) << "the window closes on a join";

    // Reopened: the battle of last time and the name of this map type.
    Open();
    // Both values outlive the destroyed window; GmContextReset() in SetUp keeps them from leaking
    // into the next test.
    EXPECT_EQ(2u, Selected());
    EXPECT_EQ(L"Blue Oxen", Typed());
    FrameDestroy(m_window);

    // A type-15 map keeps its own name.
    SetMapType(15);
    Open();
    // Map type 15 uses name slot 0, still empty here, while "Blue Oxen" is in slot 1. Going back
    // and forth below shows that neither overwrites the other.
    EXPECT_EQ(L"", Typed());
    Type(L"Red");
    FrameDestroy(m_window);
    SetMapType(4);
    Open();
    EXPECT_EQ(L"Blue Oxen", Typed());
    FrameDestroy(m_window);
    SetMapType(15);
    Open();
    EXPECT_EQ(L"Red", Typed());
    FrameDestroy(m_window);
    EXPECT_EQ((std::vector<uint32_t>{ 171 }), SentIds()) << "the game view's destroy sends nothing";
}

// Taken apart with the game view (a map change, the game's end), the list goes before
// the name box, whose focus loss can still report a change: the guide drops it.
TEST_F(PtBattleTest, ANameChangeWhileTheWindowIsTakenApartIsDropped) {
    Battle(2, 3);
    Open();
    Select(2);
    Type(L"Marsh Wolves");
    // Destroying the list by hand puts the window in the half-dismantled state. Both notices below
    // then arrive with no list to ask for the selected battle.
    FrameDestroy(Child(PT_BATTLE_CHILD_LIST));
    FrameNotifyParent(Child(PT_BATTLE_CHILD_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    FrameNotifyParent(Child(PT_BATTLE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_TRUE(SentIds().empty()) << "nothing joined";
    FrameDestroy(m_window);
}

TEST_F(PtBattleTest, ThePlayersCloseOrLeaveTakesThePartyOutOfTheQueue) {
    Battle(1, 0);
    Open();
    // FrameClose stands for the player's own close and sends 160, unlike FrameDestroy, which takes
    // the window away silently.
    FrameClose(m_window);
    Turn();
    EXPECT_EQ((std::vector<uint32_t>{ 160 }), SentIds());
    EXPECT_FALSE(Open_());

    PartyMsg({ 447 });
    PartyMsg({ 446 });
    s_sent.clear();
    Open();
    Click(PT_BATTLE_CHILD_LEAVE);
    // Leaving also closes the window, and that close must not send a second 160.
    EXPECT_EQ((std::vector<uint32_t>{ 160 }), SentIds()) << "once";
    EXPECT_FALSE(Open_());
}

TEST_F(PtBattleTest, AMissionTournamentAsksFirstAndJoinsWithoutATeamName) {
    // The two tournaments differ in ticket type, 0 and 1, so battles 8 and 9, both of type 7, show
    // its effect on the button.
    Tournament(TOURN, 0);
    Entered(TOURN);
    Tournament(TOURN + 1, 1);
    Entered(TOURN + 1);
    Battle(8, 7, TOURN);
    Battle(9, 7, TOURN + 1);
    Battle(10, 6, 99);      // its tournament is unknown: the party client hides it
    Open();
    EXPECT_EQ(2u, Order().size());
    Select(9);
    EXPECT_FALSE(FrameIsEnabled(Child(PT_BATTLE_CHILD_MAIN))) << "ticket type 1";
    EXPECT_TRUE(FrameIsShown(Child(PT_BATTLE_CHILD_DETAILS)));
    Select(8);
    EXPECT_TRUE(FrameIsEnabled(Child(PT_BATTLE_CHILD_MAIN)));
    Click(PT_BATTLE_CHILD_MAIN);
    const FrameId confirm = Child(PT_BATTLE_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(SentIds().empty()) << "nothing before the answer";
    // Notice 11 from the confirmation is the accepting answer; the 171 goes out only after it,
    // with battle 8 and an empty name.
    FrameNotifyParent(confirm, 11, 0, 0);
    Turn();
    ASSERT_EQ((std::vector<uint32_t>{ 171 }), SentIds());
    EXPECT_EQ(8u, Word(s_sent[0], 1));
    EXPECT_EQ(L"", JoinName(s_sent[0]));
    EXPECT_FALSE(Open_());

    // A confirmation whose tournament loses its battle goes with it.
    PartyCliReset();
    // The reset dropped the battles but not the mission client's tournaments, so battle 8 can
    // refer to TOURN again without a new Tournament(). s_sent still holds the earlier 171, so this
    // part checks frames only.
    Lead();
    Battle(8, 7, TOURN);
    Open();
    Select(8);
    Click(PT_BATTLE_CHILD_MAIN);
    ASSERT_TRUE(Child(PT_BATTLE_CHILD_CONFIRM));
    // 441 empties the battle list, and the open confirmation must not outlive the battle it asks
    // about.
    PartyMsg({ 441 });
    Turn();
    EXPECT_FALSE(Child(PT_BATTLE_CHILD_CONFIRM));
    EXPECT_TRUE(Order().empty());
    FrameDestroy(m_window);
}

// The main button's other ways in: an entry's activation (a double click) and Enter in
// the team name box press it, and only while it is enabled.
TEST_F(PtBattleTest, ActivatingAnEntryOrEnterInTheNamePressesTheMainButton) {
    Battle(1, 0);
    Battle(2, 10);      // type 10: its main button stays disabled
    Open();
    Select(2);
    // Notice 8 is an entry's activation, carrying the battle id.
    FrameNotifyParent(CtlFrameListGetItemFrameId(List(), 2), 8, 2, 0);
    Turn();
    EXPECT_TRUE(SentIds().empty()) << "a disabled main button is not pressed";
    Select(1);
    FrameNotifyParent(CtlFrameListGetItemFrameId(List(), 1), 8, 1, 0);
    Turn();
    ASSERT_EQ((std::vector<uint32_t>{ 171 }), SentIds());
    EXPECT_EQ(1u, Word(s_sent[0], 1));
    EXPECT_EQ(L"", JoinName(s_sent[0]));
    EXPECT_FALSE(Open_());

    // A fresh party client: Enter on a type-3 battle joins only once a name is typed.
    PartyCliReset();
    s_sent.clear();
    Lead();
    Battle(3, 3);
    // Forgets the battle and team names remembered so far, so the name box starts empty and the
    // first Enter has nothing to join with.
    GmContextReset();
    Open();
    Select(3);
    FrameNotifyParent(Child(PT_BATTLE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    Turn();
    EXPECT_TRUE(SentIds().empty()) << "no team name yet";
    Type(L"Gold");
    FrameNotifyParent(Child(PT_BATTLE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    Turn();
    ASSERT_EQ((std::vector<uint32_t>{ 171 }), SentIds());
    EXPECT_EQ(3u, Word(s_sent[0], 1));
    EXPECT_EQ(L"Gold", JoinName(s_sent[0]));
    EXPECT_FALSE(Open_());
}

// What the entries' highlights were told of the mouse over them, by frame.
std::vector<std::pair<FrameId, uintptr_t>> s_highlights;
// Added as a class to the highlight frame, it notes the message and passes it on, so the frame
// behaves as before. The data is the state itself, 1 or 0, not a pointer to it.
uint32_t HighlightSpy (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == 70)        // GM_CTL_SELECTION_MSG_HIGHLIGHT
        s_highlights.push_back({ hdr.frameId, (uintptr_t)data });
    return FrameDefProc(hdr, data, result);
}

struct Box {
    float x, y, w, h;
};
// Position and size as FrameGetRects gives them, with y growing upwards: the buttons along the
// bottom are at y 0, and an upper edge is y + h.
Box BoxOf (FrameId frame) {
    FramePointF at = {};
    FrameSizeF size = {};
    FrameGetRects(frame, &at, &size, nullptr, nullptr);
    return { at.x, at.y, size.w, size.h };
}

// Leave, then the main button, then details stand along the bottom from the right edge,
// each at least 100 wide; an entry answers the left button alone, lights its highlight
// while the mouse is over it and is as tall as its icon or its texts with their insets.
TEST_F(PtBattleTest, TheButtonsStandAtTheBottomRightAndAnEntryFollowsTheMouse) {
    Battle(1, 0);
    Battle(2, 10);      // types 6 to 10 show the details button
    Open();
    Select(2);
    Turn();
    const Box leave = BoxOf(Child(PT_BATTLE_CHILD_LEAVE)), main = BoxOf(Child(PT_BATTLE_CHILD_MAIN));
    const Box details = BoxOf(Child(PT_BATTLE_CHILD_DETAILS)), list = BoxOf(Child(PT_BATTLE_CHILD_LIST));
    EXPECT_EQ(500, leave.x + leave.w) << "leave at the right edge";
    EXPECT_LE(main.x + main.w, leave.x) << "the main button left of it";
    EXPECT_LE(details.x + details.w, main.x) << "details left of that";
    for (const Box & b : { leave, main, details }) {
        EXPECT_GE(b.w, 100);
        EXPECT_EQ(0, b.y);
        EXPECT_EQ(leave.h, b.h);
    }
    EXPECT_GE(list.y, leave.h) << "the list above the buttons";

    const FrameId first = CtlFrameListGetItemFrameId(List(), 1);
    // Battle 2 is selected at this point, so a right press that wrongly selected the first entry
    // would change Selected() to 1.
    FrameMouseMsg right = { 1, 0, 5, 5, 1, 4, 0 };
    FrameMsgSend(FrameFromPublicId(first), FRAME_MSG_BUTTON_DOWN, &right, nullptr);
    Turn();
    EXPECT_EQ(2u, Selected()) << "the right button selects nothing";
    FrameMouseMsg left = { 0, 0, 5, 5, 1, 1, 0 };
    FrameMsgSend(FrameFromPublicId(first), FRAME_MSG_BUTTON_DOWN, &left, nullptr);
    Turn();
    EXPECT_EQ(1u, Selected());

    s_highlights.clear();
    const FrameId highlight = FrameGetChild(first, 1);
    ASSERT_TRUE(highlight);
    // Attached after the clicks, so only the two mouse messages below are recorded: non-null data
    // for the mouse coming over the entry, null for its leaving.
    FrameAddClass(highlight, HighlightSpy, 0);
    FrameMsgSend(FrameFromPublicId(first), FRAME_MSG_MOUSE_OVER, (void *)1, nullptr);
    FrameMsgSend(FrameFromPublicId(first), FRAME_MSG_MOUSE_OVER, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::pair<FrameId, uintptr_t>>{ { highlight, 1 }, { highlight, 0 } }), s_highlights);

    // Half a text line (rounded up) around the 64-unit icon, the texts beside it.
    const Box entry = BoxOf(first), icon = BoxOf(FrameGetChild(first, PT_BATTLE_ENTRY_CHILD_ICON));
    const Box title = BoxOf(FrameGetChild(first, PT_BATTLE_ENTRY_CHILD_TITLE));
    const Box desc = BoxOf(FrameGetChild(first, PT_BATTLE_ENTRY_CHILD_DESC));
    const float inset = std::ceil(FrameGetTextHeight(first) / 2);
    EXPECT_EQ(inset, icon.x);
    EXPECT_EQ(entry.h - inset, icon.y + icon.h);
    // The taller of icon and texts decides. With a text height of 15 the inset is 8: texts 50 high
    // give 64 + 16 = 80, texts 90 high give 90 + 16 = 106.
    EXPECT_EQ(std::max(64.0f, title.h + desc.h) + 2 * inset, entry.h);
    EXPECT_EQ(icon.x + icon.w, title.x);
    EXPECT_EQ(entry.h - inset, title.y + title.h) << "the title at the top";
    EXPECT_EQ(title.y, desc.y + desc.h) << "the description under it";
}

// Runs 400 random steps against one window, reopening it whenever a step has closed it. There are
// no expectations on the contents; the test passes by getting through.
TEST_F(PtBattleTest, AFuzzOfBattlesAndTournamentsNeverBreaksTheWindow) {
    const unsigned seed = FuzzSeed();
    std::mt19937 rng(seed);
    Open();
    for (unsigned step = 0; step < 400; ++step) {
        switch (rng() % 9) {
            case 0: case 1: case 2:
                // Ids below 40 make repeats likely. Two types in three are below 12, the rest any
                // 32-bit value, and half the battles name a tournament from 0 to 5, the range that
                // the next two cases add.
                Battle(rng() % 40, rng() % 3 ? rng() % 12 : rng(), rng() % 2 ? 0 : rng() % 6);
                break;
            case 3:
                Tournament(rng() % 6, rng() % 3 ? rng() % 40 : rng(), rng() % 3);
                break;
            case 4:
                Entered(rng() % 6);
                break;
            case 5:
                PartyMsg({ rng() % 2 ? 441u : 443u });
                break;
            case 6:
                // The list may be empty, after a 441 for example, and then nothing is selected.
                if (const FrameId first = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0))
                    Select(FrameGetChildCode(first));
                break;
            case 7:
                Type(rng() % 2 ? L"" : L"Team");
                break;
            default:
                // Reached only for 8. An open confirmation is accepted; otherwise details is
                // pressed, even when the selected battle does not show that button.
                if (Child(PT_BATTLE_CHILD_CONFIRM))
                    FrameNotifyParent(Child(PT_BATTLE_CHILD_CONFIRM), 11, 0, 0);
                else
                    Click(PT_BATTLE_CHILD_DETAILS);
                break;
        }
        // Brings the party client back to a state in which the guide can open, so the remaining
        // steps do not act on a window that is gone.
        if (!Open_()) {
            PartyMsg({ 447 });
            PartyMsg({ 490, 0 });
            PartyMsg({ 446 });
            Open();
        }
        Turn();
    }
    SUCCEED() << "seed " << seed;
}

} // namespace ptbattletest
