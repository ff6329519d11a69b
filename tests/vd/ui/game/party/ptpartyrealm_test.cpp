// Forming a party through the realm's game server: in an outpost the player invites the
// peer by name and the peer joins, accepts another party's invitation, enters (a refusal
// shown), asks for the formation and chooses a map, and leaves. What the client sends is
// read back from the realm ("game parties sent").
#include "vd/ui/uitest.h"
#include <cstring>
#include <string>
#include "engine/controls/ctlbtn.h"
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
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/game/party/ptlocal.h"
#include "vd/ui/game/tourn/atn.h"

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
    static void SetMapFlags (uint32_t flags) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.mapType = 1;
        row.flags = flags;
        row.maxPartySize = 8;
        row.minPartySize = 1;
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
    const FrameId window = FrameCreate(m_parent, 0, 9, AtnMainProc, nullptr, L"AutoTourn");
    FrameSetRect(window, { 0, 0 }, { 600, 600 });
    const FrameId page = FrameGetChild(window, ATN_MAIN_CHILD_LIST_PAGE);
    const FrameId list = CtlViewGetPage(FrameGetChild(FrameGetChild(page, ATN_SELECT_CHILD_LIST), ATN_LIST_CHILD_VIEW));
    ASSERT_TRUE(CtlFrameListGetItemFrameId(list, 40));
    CtlFrameListSelect(list, 40);
    FrameNotifyParent(FrameGetChild(page, ATN_SELECT_CHILD_CHOOSE), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(UntilPosted([this] { return Realm("game games rounds").find("40:1:0") != std::string::npos; }));

    const FrameId parties = FrameGetChild(window, ATN_MAIN_CHILD_PARTIES);
    const FrameId view = CtlViewGetPage(FrameGetChild(FrameGetChild(parties, ATN_PARTIES_CHILD_LIST), ATN_PLIST_CHILD_VIEW));
    auto rows = [view] {
        std::string s;
        const FrameId category = CtlFrameListGetItemFrameId(view, 3);      // kind 2
        const FrameId items = category ? FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS) : 0;
        for (FrameId row = items ? FrameGetRelative(items, FRAME_REL_CHILD_FIRST, 0) : 0; row;
             row = FrameGetRelative(items, FRAME_REL_CHILD_NEXT, row)) {
            AtnRowInfo info = {};
            FrameSendMsg(row, ATN_ROW_MSG_GET, nullptr, &info);
            s += std::to_string(info.index) + ":" + std::to_string(info.position) + " ";
        }
        return s;
    };
    EXPECT_TRUE(UntilPosted([&] { return rows() == "0:0 1:1 3:2 4:3 2:4 "; })) << rows();

    // The poll: the round again after 5 s, with the round value the realm gave (1).
    EXPECT_TRUE(UntilPosted([this] { return Realm("game games rounds").find("40:1:1") != std::string::npos; }));
    EXPECT_GE((uint32_t)std::stoul("0" + Realm("game count m157")), before + 2);
    FrameDestroy(window);
    PrefSetValue(ATN_PREF_FILTER, filter);
}

} // namespace ptrealmtest
