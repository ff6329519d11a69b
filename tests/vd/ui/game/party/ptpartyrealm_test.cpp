// Forming a party through the realm's game server: in an outpost the player invites the
// peer by name and the peer joins, accepts another party's invitation, enters (a refusal
// shown), asks for the formation and chooses a map, and leaves. What the client sends is
// read back from the realm ("game parties sent").
#include "vd/ui/uitest.h"
#include <cstring>
#include <string>
#include "engine/controls/ctlbtn.h"
#include "vd/char/charcli.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "support/realm.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/party/partylocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmselectmission.h"
#include "vd/ui/game/party/ptlocal.h"
#include "vd/ui/game/tourn/atn.h"
#include "vd/ui/uimsg.h"

using namespace uitest;

namespace ptrealmtest {

const uint32_t PLAYER        = 1;      // mapentry.PLAYER_ID
const uint32_t PEER          = 2;      // agents.OTHER_PLAYER
const uint32_t OWN_PARTY     = 5;
const uint32_t PEER_PARTY    = 21;
const uint32_t MAP           = 300;
const uint32_t REALM_MAPS[]  = { 12, 30, 41 };       // party.FORMATION_VALUES
const uint32_t FOE_VALUES[]  = { 10, 20 };

std::vector<FrameNotifyMsg> s_notes;
uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId >= 6)
        s_notes.push_back(*(const FrameNotifyMsg *)data);
    return FrameDefProc(hdr, data, result);
}

class PtPartyRealmTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        // The realm's board and the requests it read start empty: an earlier test's own
        // entry would answer this one's advertisement without naming the entry, and its
        // requests would stand in this one's list.
        ASSERT_EQ("", Realm("game reset"));
        PartyCliReset();
        s_notes.clear();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        missiontest::Context().mapId = MAP;
        SetMapFlags(0);
        m_parent = FrameCreate(Root(), 0, 961, RecorderProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 400, 600 });
    }
    void TearDown () override {
        FrameDestroy(m_parent);
        if (m_netStarted)
            NetCliShutdown();
        PartyCliReset();
        CharCliContextReset();
        ConstMissionStandInReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // The map's party holds 8, players as many unless maxPlayers says fewer.
    static void SetMapFlags (uint32_t flags, uint32_t maxPlayers = 8) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.mapType = 1;
        row.flags = flags;
        row.maxPartySize = 8;
        row.minPartySize = 1;
        row.partySizeValue = maxPlayers;
        ConstMissionStandIn(MAP, row);
    }
    void ConnectRealm () {
        const std::string auth = realm::Address("auth1");
        NetCliSetAuthServer(std::wstring(auth.begin(), auth.end()).c_str());
        ASSERT_TRUE(NetCliInit(6112));
        m_netStarted = true;
        ASSERT_TRUE(UntilPosted([] { return NetCliGetAuthState() == 0; }));
        ExeAddr address = {};
        sockaddr_in in;
        ASSERT_TRUE(realm::SplitAddress(realm::Address("game"), &in));
        memcpy(&address, &in, sizeof(in));
        ExeAddrSetPort(&address, 7777);
        // The realm's commands find the connection only once the realm has agreed its
        // keys, which comes after the client holds it: wait for the realm's count.
        const unsigned agreed = (unsigned)std::stoul("0" + Realm("game count keys"));
        NetCliConnectGameServer(1, 2, address, 3, 4, 5);
        ASSERT_TRUE(UntilPosted([] { return NetCliGetGameConn() != nullptr; }));
        ASSERT_TRUE(UntilPosted([agreed] { return (unsigned)std::stoul("0" + Realm("game count keys")) > agreed; }));
    }
    // The realm received that party request (its line, as "game parties sent" lists them).
    bool UntilSent (const std::string & line) {
        return UntilPosted([&] { return Realm("game parties sent").find(line) != std::string::npos; });
    }
    static void Click (FrameId button) {
        ASSERT_TRUE(button);
        FrameNotifyMsg notify = { button, FrameGetChildCode(button), CTLBTN_NOTIFY_CLICKED, 0, 0, 0 };
        uint32_t handled = 0;
        FrameMsgSend(FrameFromPublicId(button), FRAME_MSG_NOTIFY, &notify, &handled);
        if (!notify.handled)
            FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0);
    }

    FrameId     m_parent = 0;
    bool        m_netStarted = false;
};

TEST_F(PtPartyRealmTest, ThePeerJoinsByNameAndThePartyEntersThroughTheMapChoice) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    for (const char * command : { "471 5", "464 5 1 1", "472 5", "439 5 1" })
        ASSERT_EQ("", Realm(std::string("game parties send ") + command));
    ASSERT_TRUE(UntilPosted([] { return PartyCliGetPartyId() == OWN_PARTY && PartyCliIsLeader(); }));

    const FrameId window = FrameCreate(m_parent, 0, 89, PtFrameProc, nullptr, L"Party");
    const FrameId formation = FrameGetChild(window, PT_FRAME_CHILD_FORMATION);
    ASSERT_TRUE(formation);
    const FrameId leave = FrameGetChild(formation, PT_FORM_CHILD_LEAVE);
    EXPECT_FALSE(FrameIsShown(leave)) << "alone";

    // Inviting the peer by name: 168, then the peer's party joins the own one.
    const FrameId members = FrameGetChild(formation, PT_FORM_CHILD_MEMBERS);
    const FrameId edit = FrameGetChild(members, PT_MEMBERS_CHILD_NAME);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)L"Other Player", nullptr);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Click(FrameGetChild(members, PT_MEMBERS_CHILD_INVITE));
    EXPECT_TRUE(UntilSent("168 Other~Player"));
    const FrameId roster = PtViewContent(FrameGetChild(members, PT_MEMBERS_CHILD_VIEW));
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), PEER) != 0; }));
    EXPECT_TRUE(FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), PLAYER));
    EXPECT_TRUE(FrameIsShown(leave)) << "a party of two";

    // Another party invites: the join panel lists it and Accept sends 163.
    ASSERT_EQ("", Realm("game parties inviting " + std::to_string(PEER_PARTY)));
    const FrameId join = FrameGetChild(formation, PT_FORM_CHILD_JOIN);
    ASSERT_TRUE(UntilPosted([&] { return FrameIsShown(join); }));
    uint32_t placement = 0;
    FrameSendMsg(window, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(4u, placement);
    const FrameId accept = FrameGetChild(join, PT_JOIN_CHILD_ACCEPT);
    EXPECT_TRUE(FrameIsEnabled(accept)) << "the invitation selected at once";
    FrameNotifyParent(accept, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(UntilSent("163 " + std::to_string(PEER_PARTY)));
    ASSERT_TRUE(UntilPosted([&] { return !FrameIsShown(join); })) << "the server took the invitation off";

    // A scripted refusal: entering sends 172 and the server's battle notice comes back as
    // a dialog (its own refusals, source 8, are the game view's to show).
    ASSERT_EQ("", Realm("game parties script battle 3"));
    const FrameId enter = FrameGetChild(formation, PT_FORM_CHILD_ENTER);
    FrameNotifyParent(enter, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(UntilSent("172 1"));
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(formation, PT_FORM_CHILD_REFUSAL) != 0; }));
    EXPECT_TRUE(FrameIsEnabled(enter));
    FrameDestroy(FrameGetChild(formation, PT_FORM_CHILD_REFUSAL));

    // On a map that forms its parties the enter asks for the formation (161); its answer
    // opens the map choice, whose choice goes out as 173.
    SetMapFlags(0x100000);
    s_notes.clear();
    FrameNotifyParent(enter, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(UntilSent("161"));
    ASSERT_TRUE(UntilPosted([] {
        for (const FrameNotifyMsg & note : s_notes)
            if (note.notifyId == PT_FRAME_NOTIFY_FORMATION)
                return true;
        return false;
    }));
    const PartyUiFormation * offered = nullptr;
    for (const FrameNotifyMsg & note : s_notes)
        if (note.notifyId == PT_FRAME_NOTIFY_FORMATION)
            offered = (const PartyUiFormation *)note.value1;
    ASSERT_TRUE(offered);
    ASSERT_EQ(3u, offered->valueCount);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(REALM_MAPS[i], offered->values[i]);
    ASSERT_EQ(2u, offered->recordCount);
    s_notes.clear();
    const FrameId choice = FrameCreate(m_parent, 0, 42, GmSelectMissionProc, (void *)offered, nullptr);
    const FrameId list = CtlViewGetPage(FrameGetChild(choice, GM_SELECT_CHILD_LIST));
    CtlFrameListSelect(list, REALM_MAPS[1]);
    FrameNotifyParent(FrameGetChild(choice, GM_SELECT_CHILD_SELECT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_EQ(1u, s_notes.size());
    EXPECT_EQ(REALM_MAPS[1], s_notes[0].value1);
    EXPECT_TRUE(s_notes[0].value2 == FOE_VALUES[0] || s_notes[0].value2 == FOE_VALUES[1]) << s_notes[0].value2;
    const uintptr_t words[2] = { s_notes[0].value1, s_notes[0].value2 };
    FrameSendMsg(window, PT_FRAME_MSG_ENTER_MISSION, (void *)words, nullptr);
    EXPECT_TRUE(UntilSent("173 " + std::to_string(REALM_MAPS[1]) + " " + std::to_string(s_notes[0].value2)));

    // Leaving: 169.
    Click(leave);
    EXPECT_TRUE(UntilSent("169"));
    FrameDestroy(window);
}

// Invitations in the join panel: an entry shows its party's first player and, from two
// members on, the party's size and its members as the tip. The left button over an entry
// targets that player (a double click also interacts with it) and selects the
// invitation; the right button, or a press not over the entry, does neither.
std::vector<UiMsgGameSelect> s_selects;
uint32_t SelectSpyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_GAME_SELECT_PLAYER && data)
        s_selects.push_back(*(const UiMsgGameSelect *)data);
    return FrameDefProc(hdr, data, result);
}

TEST_F(PtPartyRealmTest, ClickingAnInvitationSelectsTheInvitingLeaderOnlyWithTheLeftButton) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    for (const char * command : { "471 5", "464 5 1 1", "472 5", "439 5 1" })
        ASSERT_EQ("", Realm(std::string("game parties send ") + command));
    ASSERT_TRUE(UntilPosted([] { return PartyCliGetPartyId() == OWN_PARTY && PartyCliIsLeader(); }));
    const FrameId window = FrameCreate(m_parent, 0, 89, PtFrameProc, nullptr, L"Party");
    const FrameId join = FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), PT_FORM_CHILD_JOIN);
    ASSERT_TRUE(join);
    s_selects.clear();
    const FrameId spy = FrameCreate(m_parent, 0, 962, SelectSpyProc, nullptr, nullptr);
    FrameSubscribeMsg(spy, UI_MSG_GAME_SELECT_PLAYER);

    // The peer's party (its leader the peer) invites first, then one of the outside player.
    const uint32_t OUTSIDE = 9, OTHER_PARTY = 22;         // party.OUTSIDE_PLAYER
    ASSERT_EQ("", Realm("game parties inviting " + std::to_string(PEER_PARTY)));
    for (const std::string command : { "471 22", "464 22 9 0", "472 22", "458 22" })
        ASSERT_EQ("", Realm("game parties send " + command));
    const FrameId list = FrameGetChild(PtViewContent(FrameGetChild(join, PT_JOIN_CHILD_VIEW)), PT_ROSTER_CHILD_INVITES_IN);
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(list, OTHER_PARTY) != 0; }));
    const FrameId peers = FrameGetChild(list, PEER_PARTY), others = FrameGetChild(list, OTHER_PARTY);
    ASSERT_TRUE(peers);
    auto selected = [&] {
        PtSelection selection = {};
        FrameSendMsg(FrameGetParent(list), PT_ROSTER_MSG_GET_SELECTION, nullptr, &selection);
        return selection.id;
    };
    EXPECT_EQ(PEER_PARTY, selected()) << "the first invitation selected at once";
    EXPECT_TRUE(FrameGetChild(others, PT_PARTY_ENTRY_CHILD_SELECTION));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(others, PT_PARTY_ENTRY_CHILD_COUNT))) << "a party of one";
    EXPECT_FALSE(FrameHasTip(others));

    auto press = [] (FrameId entry, uint32_t button, uint32_t dbl, uint32_t over) {
        FrameMouseMsg mouse = { button, dbl, 4, 4, over, 0, 0 };
        FrameMsgSend(FrameFromPublicId(entry), FRAME_MSG_BUTTON_DOWN, &mouse, nullptr);
    };
    press(others, 1, 0, 1);
    press(others, 0, 0, 0);
    EXPECT_TRUE(s_selects.empty());
    EXPECT_EQ(PEER_PARTY, selected());
    press(others, 0, 0, 1);
    ASSERT_EQ(1u, s_selects.size());
    EXPECT_EQ(UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT, s_selects[0].selectFlags);
    EXPECT_EQ(OUTSIDE, s_selects[0].agent) << "the inviting party's first player";
    EXPECT_EQ(OTHER_PARTY, selected());
    press(peers, 0, 1, 1);
    ASSERT_EQ(2u, s_selects.size());
    EXPECT_EQ(UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_DBL_CLICK, s_selects[1].selectFlags);
    EXPECT_EQ(PEER, s_selects[1].agent);
    EXPECT_EQ(PEER_PARTY, selected());

    // A second member: the size and the member list.
    ASSERT_EQ("", Realm("game parties send 464 22 2 0"));
    ASSERT_TRUE(UntilPosted([&] { return FrameIsShown(FrameGetChild(others, PT_PARTY_ENTRY_CHILD_COUNT)); }));
    EXPECT_TRUE(FrameHasTip(others));
    FrameDestroy(spy);
    FrameDestroy(window);
}

// The add-hero list offers the heroes not summoned by primary profession 1 to 10 (record
// order within one), each by its professions and its name: the hero's own (its table's
// text) or a hired look's custom one. A hero of no profession 1 to 10 is not offered.
TEST_F(PtPartyRealmTest, TheAddHeroListNamesEachHeroByProfessionInProfessionOrder) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    for (const char * command : { "471 5", "464 5 1 1", "472 5", "439 5 1" })
        ASSERT_EQ("", Realm(std::string("game parties send ") + command));
    // Heroes 5 (Maren) and 6 (Tobin) by the realm's hero table, 7 a hired look, 8 of
    // profession 12.
    for (const char * command : { "115 6 3 3 0 0 0 0 0", "115 8 2 12 0 0 0 0 0", "115 5 4 1 2 0 0 0 0",
                                  "116 7 9 3 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 Hired~One" })
        ASSERT_EQ("", Realm(std::string("game char ") + command));
    ASSERT_TRUE(UntilPosted([] { return PartyCliGetPartyId() == OWN_PARTY && CharCliHeroDataGetCount() == 4; }));
    const FrameId window = FrameCreate(m_parent, 0, 89, PtFrameProc, nullptr, L"Party");
    const FrameId members = FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), PT_FORM_CHILD_MEMBERS);
    const FrameId roster = PtViewContent(FrameGetChild(members, PT_MEMBERS_CHILD_VIEW));
    const FrameId list = FrameGetChild(FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), PLAYER),
        PT_PLAYER_CHILD_ADD_HERO);
    ASSERT_TRUE(list);
    uint32_t count = 0;
    FrameSendMsg(list, CTL_DROPLIST_MSG_COUNT, &count, nullptr);
    ASSERT_EQ(4u, count) << "the prompt and three heroes";
    auto item = [list] (uint32_t index) {
        CtlMsgValueAnswer value = { index, 0 };
        FrameSendMsg(list, CTL_DROPLIST_MSG_GET_VALUE, &value, nullptr);
        return value.answer;
    };
    auto text = [list] (uint32_t index) {
        wchar_t buffer[64] = {};
        CtlDropListTextMsg get = { index, 64, buffer };
        FrameSendMsg(list, CTL_DROPLIST_MSG_GET_TEXT, &get, nullptr);
        return std::wstring(buffer);
    };
    EXPECT_EQ((std::vector<uint32_t> { 0, 5, 6, 7 }), (std::vector<uint32_t> { item(0), item(1), item(2), item(3) }));
    const std::wstring names[] = { L"Maren (", L"Tobin (", L"Hired One (" };
    for (uint32_t index = 1; index <= 3; ++index) {
        EXPECT_TRUE(UntilPosted([&] { return text(index).rfind(names[index - 1], 0) == 0; }));
        const std::wstring shown = text(index);
        EXPECT_GT(shown.size(), names[index - 1].size() + 1) << index << ": " << std::string(shown.begin(), shown.end())
            << " (the professions between the brackets)";
    }
    FrameDestroy(window);
}

// On a map of two players in a party of eight, the invite button and the name line go
// once the peer has joined, though henchmen would still fit; Enter in the name line then
// invites nobody (one 168 before the leave's 169).
TEST_F(PtPartyRealmTest, TheInviteGoesWhenThePlayersAreFullThoughThePartyHasRoom) {
    SetMapFlags(0, 2);
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    for (const char * command : { "471 5", "464 5 1 1", "472 5", "439 5 1" })
        ASSERT_EQ("", Realm(std::string("game parties send ") + command));
    ASSERT_TRUE(UntilPosted([] { return PartyCliGetPartyId() == OWN_PARTY && PartyCliIsLeader(); }));
    const FrameId window = FrameCreate(m_parent, 0, 89, PtFrameProc, nullptr, L"Party");
    const FrameId formation = FrameGetChild(window, PT_FRAME_CHILD_FORMATION);
    const FrameId members = FrameGetChild(formation, PT_FORM_CHILD_MEMBERS);
    const FrameId invite = FrameGetChild(members, PT_MEMBERS_CHILD_INVITE);
    const FrameId edit = FrameGetChild(members, PT_MEMBERS_CHILD_NAME);
    ASSERT_TRUE(FrameIsShown(invite)) << "one player of two";

    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)L"Other Player", nullptr);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Click(invite);
    EXPECT_TRUE(UntilSent("168 Other~Player"));
    ASSERT_TRUE(UntilPosted([] { return PartyCliPartyGetPlayerCount(0) == 2; }));
    EXPECT_FALSE(FrameIsShown(invite)) << "the players are full";
    EXPECT_FALSE(FrameIsShown(edit));

    // Past the second that one invitation waits for the next.
    for (unsigned i = 0; i < 12; ++i)
        Turn(100);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)L"Third Player", nullptr);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    Click(FrameGetChild(formation, PT_FORM_CHILD_LEAVE));
    ASSERT_TRUE(UntilSent("169"));
    const std::string sent = Realm("game parties sent");
    EXPECT_EQ(std::string::npos, sent.find("168 Third")) << sent;
    FrameDestroy(window);
}

// The search board through the realm: advertising sends 177 and the realm's board lists
// the own entry; a request to join another entry sends 179, the realm's mark comes back
// and the buttons turn to cancelling it; its own request too leaves nothing to press.
TEST_F(PtPartyRealmTest, TheSearchWindowAdvertisesAndRequestsThroughTheBoard) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    for (const char * command : { "471 5", "464 5 1 1", "472 5", "439 5 1" })
        ASSERT_EQ("", Realm(std::string("game parties send ") + command));
    ASSERT_TRUE(UntilPosted([] { return PartyCliGetPartyId() == OWN_PARTY && PartyCliIsLeader(); }));

    const FrameId window = FrameCreate(m_parent, 0, 29, PtSearchProc, nullptr, L"PartySearch");
    FrameSetRect(window, { 0, 0 }, { 700, 500 });
    const FrameId editor = FrameGetChild(window, PT_SEARCH_CHILD_EDITOR);
    CtlEditSetText(FrameGetChild(editor, PT_SEARCH_EDITOR_CHILD_EDIT), L"Swamp run");
    const FrameId advertise = FrameGetChild(window, PT_SEARCH_CHILD_ADVERTISE);
    FrameSendMsg(advertise, CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
    FrameNotifyParent(advertise, CTLBTN_NOTIFY_CHECKED, 0, 0);
    auto searchSent = [this] (const std::string & line) {
        return UntilPosted([&] { return Realm("game search sent").find(line) != std::string::npos; });
    };
    EXPECT_TRUE(searchSent("177 1 Swamp run 0"));
    ASSERT_TRUE(UntilPosted([] { return PartyCliSearchGetOwnEntryId() != 0; }));
    const uint32_t own = PartyCliSearchGetOwnEntryId();
    const FrameId parties = [&] {
        FrameId page = 0;
        FrameSendMsg(FrameGetChild(window, PT_SEARCH_CHILD_TABS), CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
        return page;
    }();
    auto list = [&] (uint32_t category) {
        return FrameGetChild(FrameGetChild(parties, (uint32_t)PtUtilGetCategoryIndex(category)),
            PT_SEARCH_CATEGORY_CHILD_LIST);
    };
    ASSERT_TRUE(UntilPosted([&] { return CtlFrameListGetItemFrameId(list(1), own) != 0; })) << "the own entry listed";

    ASSERT_EQ("", Realm("game search add 7 2 Looking~for~two"));
    ASSERT_TRUE(UntilPosted([&] { return CtlFrameListGetItemFrameId(list(2), 7) != 0; }));
    FrameNotifyParent(CtlFrameListGetItemFrameId(list(2), 7), CTL_FLIST_ITEM_NOTIFY_SELECT, 7, 0);
    const FrameId request = FrameGetChild(window, PT_SEARCH_BTN_REQUEST);
    ASSERT_TRUE(FrameIsShown(request) && FrameIsEnabled(request));
    FrameNotifyParent(request, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(searchSent("179 7"));
    const FrameId cancel = FrameGetChild(window, PT_SEARCH_BTN_CANCEL);
    ASSERT_TRUE(UntilPosted([&] { return FrameIsShown(cancel); })) << "the realm's mark came back";
    EXPECT_FALSE(FrameIsShown(request));
    EXPECT_TRUE(PartyCliSearchIsMarked(7));

    ASSERT_EQ("", Realm("game search mark 7 " + std::to_string(own)));
    ASSERT_TRUE(UntilPosted([&] { return !FrameIsShown(cancel); })) << "requests both ways: nothing to press";
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, PT_SEARCH_BTN_MESSAGE)));
    FrameDestroy(window);
}

// The battle guide through the realm: in a tournament outpost with the party queued (159
// answered by 446), the realm's battle chosen in the guide goes out as 171 and the guide
// closes without leaving the queue; the guide opened again and closed by the player sends
// 160.
TEST_F(PtPartyRealmTest, TheBattleGuideJoinsAndOnlyThePlayersCloseLeavesTheQueue) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    ConstMissionClientData row = ConstMissionEmptyRow();
    row.mapType = 4;
    row.maxPartySize = 8;
    row.partySizeValue = 8;
    row.minPartySize = 1;
    ConstMissionStandIn(MAP, row);
    for (const char * command : { "471 5", "464 5 1 1", "472 5", "439 5 1" })
        ASSERT_EQ("", Realm(std::string("game parties send ") + command));
    ASSERT_TRUE(UntilPosted([] { return PartyCliGetPartyId() == OWN_PARTY && PartyCliIsLeader(); }));
    ASSERT_EQ("", Realm("game parties battle 3 0 0"));
    ASSERT_EQ("", Realm("game parties battle 4 3 0"));
    ASSERT_TRUE(UntilPosted([] { return PartyCliBattleGet(3) && PartyCliBattleGet(4); }));
    PartyCliRequestWait();
    ASSERT_TRUE(UntilSent("159"));
    ASSERT_TRUE(UntilPosted([] { return PartyCliTestClientBit6(); })) << "queued";

    FrameId guide = FrameCreate(m_parent, 0, 27, PtBattleGuideProc, nullptr, L"PartyBattle");
    FrameSetRect(guide, { 0, 0 }, { 400, 500 });
    FrameId list = CtlViewGetPage(FrameGetChild(guide, PT_BATTLE_CHILD_LIST));
    ASSERT_TRUE(CtlFrameListGetItemFrameId(list, 3));
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 3), CTL_FLIST_ITEM_NOTIFY_SELECT, 3, 0);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(guide, PT_BATTLE_CHILD_MAIN)));
    FrameNotifyParent(FrameGetChild(guide, PT_BATTLE_CHILD_MAIN), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(UntilSent("171 3"));
    EXPECT_FALSE(FrameGetChild(m_parent, 27)) << "closed on the join";

    // The realm's answer (490) ends the pending join; the guide again, closed by the
    // player: 160, the first since the join.
    ASSERT_TRUE(UntilPosted([] { return (PartyCliGetContext().m_flags & PARTY_FLAG_REQUESTS) == 0; }));
    guide = FrameCreate(m_parent, 0, 27, PtBattleGuideProc, nullptr, L"PartyBattle");
    list = CtlViewGetPage(FrameGetChild(guide, PT_BATTLE_CHILD_LIST));
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(3u, selected) << "the battle of last time";
    FrameClose(guide);
    EXPECT_TRUE(UntilSent("160"));
    const std::string sent = Realm("game parties sent");
    EXPECT_EQ("159|171 3 -|160", sent.substr(sent.find("159"))) << sent;
}

// The tournaments window opened on one of the realm's tournaments, chosen, and the
// parties page's list view.
FrameId OpenTournament (FrameId parent, uint32_t tournament, FrameId * parties) {
    const FrameId window = FrameCreate(parent, 0, 9, AtnMainProc, nullptr, L"AutoTourn");
    FrameSetRect(window, { 0, 0 }, { 600, 600 });
    const FrameId page = FrameGetChild(window, ATN_MAIN_CHILD_LIST_PAGE);
    const FrameId list = CtlViewGetPage(FrameGetChild(FrameGetChild(page, ATN_SELECT_CHILD_LIST), ATN_LIST_CHILD_VIEW));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, tournament));
    CtlFrameListSelect(list, tournament);
    FrameNotifyParent(FrameGetChild(page, ATN_SELECT_CHILD_CHOOSE), CTLBTN_NOTIFY_CLICKED, 0, 0);
    *parties = CtlViewGetPage(FrameGetChild(FrameGetChild(FrameGetChild(window, ATN_MAIN_CHILD_PARTIES),
        ATN_PARTIES_CHILD_LIST), ATN_PLIST_CHILD_VIEW));
    return window;
}

// "index:position " for each row of a category (its kind), in order.
std::string Rows (FrameId parties, uint32_t kind) {
    std::string s;
    const FrameId category = CtlFrameListGetItemFrameId(parties, kind + 1);
    const FrameId items = category ? FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS) : 0;
    for (FrameId row = items ? FrameGetRelative(items, FRAME_REL_CHILD_FIRST, 0) : 0; row;
         row = FrameGetRelative(items, FRAME_REL_CHILD_NEXT, row)) {
        AtnRowInfo info = {};
        FrameSendMsg(row, ATN_ROW_MSG_GET, nullptr, &info);
        s += std::to_string(info.index) + ":" + std::to_string(info.position) + " ";
    }
    return s;
}

// The tournaments window through the realm: a tournament of the realm's, chosen, asks
// for its shown instance (157) at once and again on the 5 s poll, and the realm's
// parties come back in pairs of mutual opponents with the unpaired after them.
TEST_F(PtPartyRealmTest, TheTournamentsWindowPollsTheShownInstanceAndListsThePairs) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    const uint32_t before = (uint32_t)std::stoul("0" + Realm("game count m157"));
    ASSERT_EQ("", Realm("game games tourn parties 1:1,0:1,-:2,4:3,3:3"));
    ASSERT_EQ("", Realm("game games tourn make 40 1 2 3 4 2"));
    ASSERT_TRUE(UntilPosted([] { return MissionCliTournGet(40) != nullptr; }));

    const uint32_t filter = PrefGetValue(ATN_PREF_FILTER);
    PrefSetValue(ATN_PREF_FILTER, 0);       // pairs, not every party alone
    FrameId parties = 0;
    const FrameId window = OpenTournament(m_parent, 40, &parties);
    EXPECT_TRUE(UntilPosted([this] { return Realm("game games rounds").find("40:1:0") != std::string::npos; }));
    EXPECT_TRUE(UntilPosted([&] { return Rows(parties, 2) == "0:0 1:1 3:2 4:3 2:4 "; })) << Rows(parties, 2);

    // The poll: the round again after 5 s, with the round value the realm gave (1).
    EXPECT_TRUE(UntilPosted([this] { return Realm("game games rounds").find("40:1:1") != std::string::npos; }));
    EXPECT_GE((uint32_t)std::stoul("0" + Realm("game count m157")), before + 2);
    FrameDestroy(window);
    PrefSetValue(ATN_PREF_FILTER, filter);
}

// Before the first round (state 1) the standing lists only parties whose flag is set:
// a party whose opponent is left out stands alone after the pairs, and the pairs that
// remain alternate their shades from the first.
TEST_F(PtPartyRealmTest, PartiesLeftOutOfTheStandingLeaveTheirOpponentsUnpaired) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    ASSERT_EQ("", Realm("game games tourn parties 1:1,0:1:0,3:1,2:1,5:1:0,4:1:0"));
    ASSERT_EQ("", Realm("game games tourn make 41 1 2 3 0 2"));
    ASSERT_TRUE(UntilPosted([] { return MissionCliTournGet(41) != nullptr; }));
    const uint32_t filter = PrefGetValue(ATN_PREF_FILTER);
    PrefSetValue(ATN_PREF_FILTER, 0);
    FrameId parties = 0;
    const FrameId window = OpenTournament(m_parent, 41, &parties);
    EXPECT_TRUE(UntilPosted([&] { return Rows(parties, 1) == "2:0 3:1 0:4 "; })) << Rows(parties, 1);
    FrameDestroy(window);
    PrefSetValue(ATN_PREF_FILTER, filter);
}

} // namespace ptrealmtest
