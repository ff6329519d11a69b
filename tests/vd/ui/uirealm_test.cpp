// The interface against the realm's login server: district counts asked, answered,
// failed and dropped, the district chooser waiting for them through answered, refused
// and lost replies, and the character summary of a played character, with the value the
// game server gave the current map.
#include "uitest.h"
#include <cstring>
#include <string>
#include <vector>
#include "base/os/win32/exe/exeaddr.h"
#include "engine/event/evt_local.h"
#include "support/realm.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "engine/controls/ctldrop.h"
#include "vd/ui/controls/uictldistrict.h"
#include "vd/ui/uidistrict.h"
#include "vd/ui/uitravel.h"

using namespace uitest;

namespace {

// The requests the login server received (its count goes on across tests).
unsigned Requests () {
    return (unsigned)atoi(Realm("auth count requests").c_str());
}

std::string Info (const char field[]) {
    return AuthInfo(field);
}

// The game server's key is agreed: the connection carries messages.
bool s_realmGameConnected;
void OnRealmGameConnected (const EventHandlerHdr & hdr, const void * data) {
    EventNetHdr net;
    if (data && hdr.bytes >= sizeof(net)) {
        memcpy(&net, data, sizeof(net));
        s_realmGameConnected = s_realmGameConnected || net.code == NET_RESULT_GAME_CONNECTED;
    }
}

class UiRealmTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        DistrictBroadcasts().clear();
        ASSERT_EQ("", Realm("auth reset"));
        StartRoot();
        FrameCreate(Game(), 0, 40, DistrictCountsProc, nullptr, nullptr);
        // Nothing of an earlier test's client: no run state, no account.
        NetCliForgetRunState();
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
        const std::string address = realm::Address("auth1");
        ASSERT_FALSE(address.empty());
        NetCliSetAuthServer(std::wstring(address.begin(), address.end()).c_str());
        ASSERT_TRUE(NetCliInit(6112));
        m_started = true;
        ASSERT_TRUE(Pump([] { return NetCliGetAuthState() == 0; })) << "the login server is current";
    }
    void TearDown () override {
        if (m_started)
            NetCliShutdown();
        UiTest::TearDown();
        ItemCliReset();
    }
    template <class Done>
    bool Pump (Done done) {
        return UntilPosted(done);
    }
    // As Pump, with no time passing for the frames: the district chooser gives up on its
    // counts after 31 s of frame time, which a loaded machine's login server can take in
    // Pump's 16 ms turns.
    template <class Done>
    bool PumpStill (Done done) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > UNTIL_MS)
                return false;
            Turn(0);
            RaisePosted();
            Flush();
            Sleep(1);
        }
        return true;
    }
    // A connection to the realm's game server, its key agreed.
    void ConnectGame () {
        sockaddr_in in;
        ASSERT_TRUE(realm::SplitAddress(realm::Address("game"), &in));
        ExeAddr address = {};
        memcpy(&address, &in, sizeof(in));
        ExeAddrSetPort(&address, 7777);
        s_realmGameConnected = false;
        EventRegisterHandler(EVENT_NET, OnRealmGameConnected, 0);
        NetCliConnectGameServer(1, 2, address, 3, 4, 5);
        const bool connected = Pump([] { return s_realmGameConnected && NetCliGetGameConn() != nullptr; });
        EventUnregisterHandler(EVENT_NET, OnRealmGameConnected);
        ASSERT_TRUE(connected);
    }
    // The controlled player: a composite of profession 3 wearing the realm's chest of its
    // profession (composite id 217) in slot 2, dyed 9.
    void ControlPlayer () {
        AddComposites();
        HCompositePlayer player = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, 3u << 20, { 0, 0, 0 }, nullptr,
            nullptr);
        itemfeed::Item(500, 217, ITEM_FLAG_COMPOSITE, 0);
        CompositeSetSlotItem(player, 2, 500, 9);
        CompositeSetControlledPlayer(player);
        HandleClose((HHandle)player);
    }
    bool m_started = false;
};

TEST_F(UiRealmTest, DistrictCountsAreAskedOnceAndAnswered) {
    const unsigned base = Requests();
    DistrictCountsRequest(40, 1);
    DistrictCountsRequest(40, 1);
    ASSERT_TRUE(Pump([] { return !DistrictBroadcasts().empty(); }));
    EXPECT_EQ(40u, DistrictBroadcasts()[0].map);
    EXPECT_EQ(1u, DistrictBroadcasts()[0].kind);
    EXPECT_EQ(base + 1, Requests()) << "two requests within 31 s send one";
    // The realm's entries: slots 0, 3 and 10; the others stay 0.
    EXPECT_EQ(5u, DistrictCountsGet(40, 1, 0));
    EXPECT_EQ(7u, DistrictCountsGet(40, 1, 3));
    EXPECT_EQ(1u, DistrictCountsGet(40, 1, 10));
    EXPECT_EQ(0u, DistrictCountsGet(40, 1, 1));
    DistrictCountsRequest(40, 1);
    EXPECT_EQ(1u, DistrictBroadcasts().size());

    // A failed reply ends the wait and is broadcast; the next request is sent at once.
    ASSERT_EQ("", Realm("auth reply error 40"));
    DistrictCountsRequest(41, 2);
    ASSERT_TRUE(Pump([] { return DistrictBroadcasts().size() == 2; }));
    EXPECT_EQ(41u, DistrictBroadcasts()[1].map);
    EXPECT_EQ(1u, DistrictCountsGetStatus(41, 2));
    DistrictCountsRequest(41, 2);
    ASSERT_TRUE(Pump([] { return DistrictBroadcasts().size() == 3; }));
    EXPECT_EQ(base + 3, Requests());
}

TEST_F(UiRealmTest, AReplyForAPurgedMapIsDropped) {
    const unsigned base = Requests();
    ASSERT_EQ("", Realm("auth reply late"));
    DistrictCountsRequest(42, 1);
    ASSERT_TRUE(Pump([base] { return Requests() == base + 1; }));
    DistrictCountsPurge();
    // The server counts a request before it holds its reply.
    ASSERT_TRUE(Pump([] { return Realm("auth release") == "1"; }));
    ASSERT_EQ("", Realm("auth reply ok"));
    // The purge let the next request go; its reply is the one broadcast.
    DistrictCountsRequest(43, 1);
    ASSERT_TRUE(Pump([] { return !DistrictBroadcasts().empty(); }));
    // The purged map's reply came first on the connection; a few more turns find no
    // other broadcast either.
    unsigned turns = 0;
    Pump([&turns] { return ++turns > 10; });
    ASSERT_EQ(1u, DistrictBroadcasts().size());
    EXPECT_EQ(43u, DistrictBroadcasts()[0].map);
    EXPECT_EQ(0u, DistrictCountsGetStatus(42, 1));
    DistrictCountsRequest(42, 1);
    ASSERT_TRUE(Pump([base] { return Requests() == base + 3; })) << "the purged map is asked again";
}

TEST_F(UiRealmTest, TheDistrictChooserWaitsForTheRealmsCounts) {
    const unsigned base = Requests();
    const FrameId chooser = FrameCreate(Game(), 0, 41, UiCtlDistrictProc, nullptr, nullptr);
    const UiDistrict current = { 44, 0, 0, 1 };
    FrameSendMsg(chooser, UI_CTLDISTRICT_MSG_SET, (void *)&current, nullptr);
    const FrameId list = FrameGetChild(chooser, UI_CTLDISTRICT_CHILD_LIST);
    auto open = [&] {
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
    };
    auto entries = [&] {
        uint32_t count = 0;
        FrameSendMsg(list, CTL_DROPLIST_MSG_COUNT, &count, nullptr);
        return count;
    };
    EXPECT_EQ(4u, entries()) << "any, district 1, international, other";

    // Answered: the realm's five players of language 0 give five districts.
    open();
    EXPECT_FALSE(FrameIsEnabled(list));
    ASSERT_TRUE(PumpStill([&] { return FrameIsEnabled(list); }));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(base + 1, Requests());
    EXPECT_EQ(8u, entries());

    // Refused: the reply ends the wait with the counts held.
    ASSERT_EQ("", Realm("auth reply error 40"));
    DistrictCountsReset();
    open();
    EXPECT_FALSE(FrameIsEnabled(list));
    ASSERT_TRUE(PumpStill([&] { return FrameIsEnabled(list); }));
    EXPECT_EQ(base + 2, Requests());

    // Lost: the chooser stops waiting after 31 s, and the next opening asks again.
    ASSERT_EQ("", Realm("auth reply none"));
    DistrictCountsReset();
    open();
    ASSERT_TRUE(Pump([base] { return Requests() == base + 3; }));
    for (int i = 0; i < 40 && !FrameIsEnabled(list); ++i)
        Turn(1000);
    EXPECT_TRUE(FrameIsEnabled(list));
    ASSERT_EQ("", Realm("auth reply ok"));
    open();
    EXPECT_FALSE(FrameIsEnabled(list));
    ASSERT_TRUE(PumpStill([&] { return FrameIsEnabled(list); }));
    EXPECT_EQ(base + 4, Requests());
    FrameDestroy(chooser);
}

TEST_F(UiRealmTest, ThePlayedCharacterSummaryReachesTheLoginServer) {
    NetCliCharacterInfo character = {};
    wcscpy(character.name, L"Aria");
    MissionCliSetCharacter(character);
    ControlPlayer();
    GameSendCharacterSummary(60, 0, 5);

    // Version 6: map 60, location code 5, the appearance, no guild key, chapter 0 (its
    // race) with the flag of a character outside a game map (bit 14), one item {217, 9,
    // 43: a custom dye of tint 0}.
    const std::string hex = "0600" "3c00" "05000000" "00003000" + std::string(32, '0') + "00400000" "01" "00000000"
        "d900" "0900" "2b";
    ASSERT_TRUE(Pump([] { return Info("play") != "-"; }));
    EXPECT_EQ("Aria/" + hex, Info("play"));
}

// Leaving the current map, the summary names it with the value its game server gave it
// (message 432), which the login server keeps with the character.
TEST_F(UiRealmTest, TheSummaryOfTheCurrentMapCarriesTheValueTheGameServerGaveIt) {
    ASSERT_EQ("", Realm("game reset"));
    NetCliCharacterInfo character = {};
    wcscpy(character.name, L"Aria");
    MissionCliSetCharacter(character);
    ControlPlayer();
    ConnectGame();
    ASSERT_EQ("", Realm("game map enter 3 148 0 0"));
    ASSERT_EQ("", Realm("game mission value 0x5A3C1"));
    ASSERT_TRUE(Pump([] { return MissionCliGetMapId() == 148 && MissionCliGetMapValue() == 0x5A3C1; }));
    GameSendCharacterSummary(MISSIONS, 0, 5);

    // Version 6, map 148, then its value.
    ASSERT_TRUE(Pump([] { return Info("play").compare(0, 13, "Aria/0600" "9400") == 0; })) << Info("play");
    EXPECT_EQ("Aria/0600" "9400" "c1a30500", Info("play").substr(0, 21));
    Realm("game reset");
}

} // namespace
