// The Game frame: the screen states that the game-state clients' UI messages and the
// children's notifications walk, the creation, error and resume flows, and the messages
// of the servers taken as they come.
#include "uitest.h"
#include <cmath>
#include <cstring>
#include "base/os/win32/exe/exeheapcli.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/map/map.h"
#include "support/loglines.h"
#include "vd/const/constskill.h"
#include "vd/char/charcli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/travelrecord.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/loading/uiloading.h"
#include "vd/ui/uipregame.h"
#include "vd/ui/uireconnect.h"
#include "vd/ui/uistatus.h"
#include "vd/ui/uitravel.h"
#include "vd/mission/missiontest.h"

using namespace uitest;

namespace {

class UiGameTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
    }
    void TearDown () override {
        UiTest::TearDown();
        for (unsigned id : { PREF_VALUE_DISTRICT_LANGUAGE, PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE })
            PrefSetValue(id, 18);
        for (unsigned id : { PREF_VALUE_DISTRICT_TERRITORY, PREF_VALUE_DISTRICT_NON_INTL_TERRITORY })
            PrefSetValue(id, 7);
    }
    FrameId Pregame () const { return Child(UI_GAME_CHILD_PREGAME); }
    void Loading () {
        UiLoadingParams params = { 100, 0, 1 };
        Broadcast(UI_MSG_LOADING, &params);
    }
    void MapLeft (uint32_t code) { Broadcast(UI_MSG_MAP_LEFT, &code); }
    void Leave (uint32_t leave, uint32_t toCharSelect) {
        UiMsgLeaveGame msg = { leave, toCharSelect };
        Broadcast(UI_MSG_LEAVE_GAME, &msg);
    }
    void Error (uint32_t code) {
        UiMsgError error = { code, { 0x7F000001, 6112, 0, 0, 0, 0 }, 9 };
        Broadcast(UI_MSG_ERROR, &error);
    }
    // The loading screen, then the game view (the agents reported).
    void EnterGame () {
        Loading();
        Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    }
    // The creation choice page the pre-game would open, as its child 2.
    void OpenChoicePage () {
        ASSERT_TRUE(Pregame());
        FrameCreate(Pregame(), 0, UI_PREGAME_CHILD_CHOICE, [] (const FrameMsgHdr & hdr, void * data, void * result) {
            return FrameDefProc(hdr, data, result);
        }, nullptr, nullptr);
    }
};

// A character record as the login server lists it.
NetCliCharacterInfo GameCharacter () {
    NetCliCharacterInfo info = {};
    wcscpy(info.name, L"Aria");
    return info;
}

TEST_F(UiGameTest, TheScreensFollowTheGameStateClients) {
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, UiGetState()) << "an account address: the login screen";
    EXPECT_TRUE(DnStatIsEnabled());

    Loading();
    EXPECT_EQ(UI_STATE_LOADING, UiGetState());
    EXPECT_FALSE(Pregame()) << "the screens before it go";
    EXPECT_FALSE(DnStatIsEnabled());

    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    EXPECT_EQ(UI_STATE_GAME, UiGetState());
    EXPECT_TRUE(DnStatIsEnabled());
    const FrameId loading = Child(UI_GAME_CHILD_LOADING);
    ASSERT_TRUE(loading) << "the loading screen stays while it fades out";
    // It fades over 1.5 s, then goes; meanwhile the state is the game's.
    for (int i = 0; i < 8 && FrameIsValid(loading); ++i)
        Turn(250);
    EXPECT_FALSE(FrameIsValid(loading));
    EXPECT_EQ(UI_STATE_GAME, UiGetState());

    Leave(0, 1);
    EXPECT_EQ(UI_STATE_GAME, UiGetState()) << "{0, x} changes nothing";
    Leave(1, 1);
    EXPECT_EQ(UI_STATE_GAME_LEAVING, UiGetState());

    MapLeft(0);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState()) << "back to character selection";
    EXPECT_FALSE(Child(UI_GAME_CHILD_MESSAGE2)) << "code 0 shows no error";

    // Leaving to the login screen, and a code that is an error.
    EnterGame();
    Leave(1, 0);
    MapLeft(42);
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, UiGetState());
    EXPECT_TRUE(Child(UI_GAME_CHILD_MESSAGE2)) << "the map-left error";

    // Code 1 is no error either.
    EnterGame();
    MapLeft(1);
    EXPECT_FALSE(Child(UI_GAME_CHILD_MESSAGE2));
}

TEST_F(UiGameTest, EveryStateIsAnswered) {
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, UiGetState());
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_ACCOUNT_EDIT);
    EXPECT_EQ(UI_STATE_ACCOUNT_EDIT, UiGetState());
    FrameDestroy(Child(UI_GAME_CHILD_ACCOUNT_EDIT));

    FrameSendMsg(Pregame(), UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState());
    OpenChoicePage();
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_CREATE_PREPARE, UiGetState());
    NetCliCharacterInfo character = GameCharacter();
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_CREATE, (uintptr_t)&character);
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    EXPECT_EQ(UI_STATE_CHAR_CREATE, UiGetState());
    FrameDestroy(Child(UI_GAME_CHILD_CHAR_CREATE));
    FrameDestroyChildren(Pregame());
    EXPECT_EQ(UI_STATE_PREGAME, UiGetState()) << "the pre-game with none of its screens";

    const uint32_t storeValues[3] = { 1, 2, 3 };
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_STORE, (uintptr_t)storeValues);
    EXPECT_EQ(UI_STATE_STORE, UiGetState());
    Notify(UI_GAME_CHILD_STORE, FRAME_NOTIFY_EX);
    FrameDestroy(Child(UI_GAME_CHILD_STORE));

    // Loading, game and leaving are walked above; without a Game frame there is none.
    EnterGame();
    EXPECT_EQ(UI_STATE_GAME, UiGetState());
    Leave(1, 1);
    EXPECT_EQ(UI_STATE_GAME_LEAVING, UiGetState());
    FrameDestroy(Game());
    EXPECT_EQ(UI_STATE_NONE, UiGetState());
}

TEST_F(UiGameTest, CharacterCreationComesAndGoesThroughItsWait) {
    FrameSendMsg(Pregame(), UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    OpenChoicePage();
    NetCliCharacterInfo character = GameCharacter();
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_CREATE, (uintptr_t)&character);
    ASSERT_TRUE(Child(UI_GAME_CHILD_CREATE_WAIT));
    EXPECT_EQ(UI_GAME_FLAG_CREATION | UI_GAME_FLAG_CREATION_CHAR, UiGameGetFlags());
    EXPECT_FALSE(FrameIsEnabled(Pregame())) << "the screens wait with the dialog";
    EXPECT_EQ(1u, MissionCliTravelGetCalls().creations);
    EXPECT_TRUE(MissionCliTravelGetCalls().creationPvp);

    // A loading screen while the visit is pending is not shown.
    Loading();
    EXPECT_FALSE(Child(UI_GAME_CHILD_LOADING));

    Broadcast(UI_MSG_CHAR_CREATE_READY);
    EXPECT_FALSE(Child(UI_GAME_CHILD_CREATE_WAIT));
    EXPECT_TRUE(FrameIsEnabled(Pregame()));
    const FrameId create = Child(UI_GAME_CHILD_CHAR_CREATE);
    ASSERT_TRUE(create);
    EXPECT_EQ(UI_STATE_CHAR_CREATE, UiGetState());

    // Creation cancelled: the visit ends and the Game frame says creation closed.
    Notify(UI_GAME_CHILD_CHAR_CREATE, FRAME_NOTIFY_EX + 1);
    EXPECT_EQ(0u, UiGameGetFlags() & UI_GAME_FLAG_CREATION);
    Loading();
    EXPECT_TRUE(Child(UI_GAME_CHILD_LOADING));
}

// The answer that creation may begin comes when the server sends it: twice, or once the
// page that prepared the creation is gone, it is logged and dropped.
TEST_F(UiGameTest, ACreationAnswerOutOfTurnIsDropped) {
    FrameSendMsg(Pregame(), UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    NetCliCharacterInfo character = GameCharacter();
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_CREATE, (uintptr_t)&character);
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    EXPECT_FALSE(Child(UI_GAME_CHILD_CHAR_CREATE)) << "character selection shows, not the choice page";
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState());

    OpenChoicePage();
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_CREATE, (uintptr_t)&character);
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    const FrameId create = Child(UI_GAME_CHILD_CHAR_CREATE);
    ASSERT_TRUE(create);
    Broadcast(UI_MSG_CHAR_CREATE_READY);
    EXPECT_EQ(create, Child(UI_GAME_CHILD_CHAR_CREATE)) << "a second answer changes nothing";
    EXPECT_EQ(UI_STATE_CHAR_CREATE, UiGetState());
}

// Cancelling the creation's wait ends the visit: the next loading screen is shown.
TEST_F(UiGameTest, CancellingTheCreationWaitEndsTheVisit) {
    NetCliCharacterInfo character = GameCharacter();
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_CREATE, (uintptr_t)&character);
    const FrameId wait = Child(UI_GAME_CHILD_CREATE_WAIT);
    ASSERT_TRUE(wait);
    FrameNotifyParent(wait, DLG_MSG_NOTIFY_BUTTON2, 0, 0);     // its Cancel
    EXPECT_FALSE(FrameIsValid(wait));
    EXPECT_EQ(1u, MissionCliTravelGetCalls().cancels);
    EXPECT_EQ(0u, UiGameGetFlags() & (UI_GAME_FLAG_CREATION | UI_GAME_FLAG_CREATION_CHAR));
    EXPECT_TRUE(FrameIsEnabled(Pregame()));
    Loading();
    EXPECT_TRUE(Child(UI_GAME_CHILD_LOADING));
    EXPECT_EQ(UI_STATE_LOADING, UiGetState());
}

TEST_F(UiGameTest, ErrorsAndResumableGames) {
    // A lost game connection with a saved game offers to rejoin it.
    travelrecord::WriteValid(MissionCliGetContext()->characterId);
    Error(5);
    const FrameId reconnect = Child(UI_GAME_CHILD_RECONNECT);
    ASSERT_TRUE(reconnect);
    EXPECT_EQ(0u, MissionCliTravelGetCalls().deletes);
    // Rejoining when the saved game is gone: back to the login screen with a message.
    MissionCliReconnectForget();
    FrameNotifyParent(reconnect, FRAME_NOTIFY_EX, 0, 0);      // its Yes
    EXPECT_EQ(1u, MissionCliTravelGetCalls().rejoins);
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, UiGetState());
    EXPECT_TRUE(Child(UI_GAME_CHILD_MESSAGE2));

    // Declining deletes it and returns to the login screen.
    travelrecord::WriteValid(MissionCliGetContext()->characterId);
    Error(187);
    ASSERT_TRUE(Child(UI_GAME_CHILD_RECONNECT));
    FrameNotifyParent(Child(UI_GAME_CHILD_RECONNECT), FRAME_NOTIFY_EX + 1, 0, 0);     // its No
    EXPECT_EQ(1u, MissionCliTravelGetCalls().deletes);
    EXPECT_FALSE(MissionCliHasResumableGame());

    // Account errors open account editing with a message.
    Error(106);
    EXPECT_EQ(UI_STATE_ACCOUNT_EDIT, UiGetState());
    EXPECT_TRUE(Child(UI_GAME_CHILD_MESSAGE));

    // Any other code, however large, is an error dialog; code 0 is nothing.
    const uint32_t codes[] = { 42, 0xFFFFFFFF, 0x80000000, 7 };
    for (uint32_t code : codes) {
        FrameDestroyChildren(Game());
        Error(code);
        EXPECT_TRUE(Child(UI_GAME_CHILD_ERROR)) << code;
    }
    FrameDestroyChildren(Game());
    Error(0);
    EXPECT_FALSE(Child(UI_GAME_CHILD_ERROR));

    // The error dialog's continue waits for the mission client again.
    Error(42);
    FrameNotifyParent(Child(UI_GAME_CHILD_ERROR), FRAME_NOTIFY_EX + 1, 0, 0);
    EXPECT_TRUE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
    EXPECT_EQ(1u, MissionCliTravelGetCalls().continues);
}

// A map left with code 7 and a saved game offers to rejoin it, without an error dialog.
TEST_F(UiGameTest, AMapLeftWithASavedGameOffersToRejoin) {
    EnterGame();
    travelrecord::WriteValid(MissionCliGetContext()->characterId);
    MapLeft(7);
    EXPECT_TRUE(Child(UI_GAME_CHILD_RECONNECT));
    EXPECT_FALSE(Child(UI_GAME_CHILD_MESSAGE2));
    // While the mission client is busy with the game connection nothing else happens.
    FrameDestroyChildren(Game());
    EnterGame();
    missiontest::Context().travelFlags |= MISSION_TRAVEL_CONNECTING;
    MapLeft(42);
    EXPECT_FALSE(Child(UI_GAME_CHILD_PREGAME));
    EXPECT_FALSE(Child(CONTROL_GAME_VIEW));
}

// Every block freed while a test watches is overwritten first: a procedure that reads its
// object after the object was freed reads this and fails at once.
static void PoisonFreed (const void * block, size_t bytes) {
    memset(const_cast<void *>(block), 0xFE, bytes);
}

// The dialog's own buttons answer it: the Game frame destroys the dialog inside the
// dialog's notification (Yes rejoins, No goes back to the login screen), and the dialog's
// procedure must not touch itself afterwards.
TEST_F(UiGameTest, TheRejoinDialogsButtonsEndTheDialogWithinTheirClick) {
    static const struct { uint32_t button; unsigned rejoins; bool toLogin; } s_cases[] = {
        { DLG_RECONNECT_CHILD_YES, 1, false },
        { DLG_RECONNECT_CHILD_NO, 0, true },
    };
    for (const auto & c : s_cases) {
        FrameDestroyChildren(Game());
        EnterGame();
        travelrecord::WriteValid(MissionCliGetContext()->characterId);
        const unsigned rejoins = MissionCliTravelGetCalls().rejoins;
        MapLeft(7);
        const FrameId dialog = Child(UI_GAME_CHILD_RECONNECT);
        ASSERT_TRUE(dialog);
        Turn(DLG_RECONNECT_COUNTDOWN_S * 1000 + 100);
        const FrameId button = FrameGetChild(dialog, c.button);
        ASSERT_TRUE(button && FrameIsEnabled(button)) << c.button;
        HeapClientWatchFreesForTest(PoisonFreed);
        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
        HeapClientWatchFreesForTest(nullptr);
        EXPECT_FALSE(FrameIsValid(dialog)) << c.button;
        EXPECT_EQ(rejoins + c.rejoins, MissionCliTravelGetCalls().rejoins) << c.button;
        EXPECT_EQ(c.toLogin, UiGetState() == UI_STATE_PREGAME_LOGIN) << c.button;
        MissionCliReconnectForget();
        // The network layer does not run in this program's game tests: the rejoin's connect
        // would stay queued and its record make every later connect wait (a later test's
        // creation map never connected).
        NetCliTransDestroyAll();
        NetCliGameStop();
        missiontest::Context().travelFlags = 0;
    }
}

// The servers decide when the agents are reported: a second report, or one without a
// loading screen, is logged and handled; a district outside the tables is not kept.
TEST_F(UiGameTest, AgentReportsAreTakenAsTheyCome) {
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    const FrameId view = Child(CONTROL_GAME_VIEW);
    EXPECT_TRUE(view) << "no loading screen: the view comes all the same";
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    Broadcast(AV_UI_MSG_FOCUS_MARKER);
    EXPECT_EQ(view, Child(CONTROL_GAME_VIEW)) << "a second report changes nothing";

    struct Case {
        uint32_t language;
        uint32_t language3, language5;      // values 3 and 5 after it
    } cases[] = {
        { 4, 4, 18 },          // territory 0 is not the game server's (which is international here)
        { 99, 4, 18 },         // out of the tables: not kept
    };
    const uint32_t outpost = 148;
    ConstMissionStandInSetType(outpost, 0);
    missiontest::Context().mapId = outpost;
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    NetCliSetTerritory((unsigned)-2);
    for (const Case & c : cases) {
        FrameDestroy(Child(CONTROL_GAME_VIEW));
        missiontest::Context().districtLanguage = c.language;
        Broadcast(UI_MSG_AGENT_INIT_REPORTING);
        EXPECT_EQ(c.language3, PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE)) << c.language;
        EXPECT_EQ(c.language5, PrefGetValue(PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE)) << c.language;
    }
    EXPECT_EQ((uint32_t)-2, PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY));
    NetCliSetTerritory(0);
    ConstMissionStandInReset();
}

TEST_F(UiGameTest, AccountDataAreReadWithinTheirSize) {
    NetCliLoginResult account = {};
    wcscpy(account.email, L"new@realm.example");
    account.territory = 0xFFFFFFFF;
    account.accountId[0] = 7;

    // A record of another size is dropped.
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_ACCOUNT_DATA, (uintptr_t)&account, sizeof(account) - 4);
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, UiGetState());
    EXPECT_STREQ(L"player@realm.example", MissionCliGetAccountAddress());

    travelrecord::WriteValid(MissionCliGetContext()->characterId);
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_ACCOUNT_DATA, (uintptr_t)&account, sizeof(account));
    EXPECT_STREQ(L"new@realm.example", MissionCliGetAccountAddress());
    EXPECT_EQ(7u, UiContextGet().accountKey[0]);
    EXPECT_TRUE(Child(UI_GAME_CHILD_ACCOUNT_EDIT)) << "territory -1 without access: account editing";
    EXPECT_TRUE(Child(UI_GAME_CHILD_RESUME));
    EXPECT_FALSE(Child(UI_GAME_CHILD_SKILL_OFFER)) << "the account reset cleared the offer's flag";
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_TERRITORY)) << "the preference keeps to its range";
    // The login moved the pre-game on to character selection.
    FrameDestroy(Child(UI_GAME_CHILD_ACCOUNT_EDIT));
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState());
}

TEST_F(UiGameTest, PlayingACharacterTravelsThroughTheWait) {
    FrameSendMsg(Pregame(), UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    NetCliCharacterInfo character = GameCharacter();
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_PLAY, (uintptr_t)&character, 1);
    EXPECT_STREQ(L"Aria", MissionCliGetCharacterName());
    ASSERT_TRUE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
    EXPECT_FALSE(FrameIsEnabled(Pregame()));
    const MissionCliTravelCalls & calls = MissionCliTravelGetCalls();
    const MissionCliMapRequest & last = MissionCliGetContext()->travel.lastRequest;
    EXPECT_EQ(1u, calls.mapRequests);
    EXPECT_EQ(0u, last.mapId) << "no map remembered: the server's choice";

    // Its cancel drops the request and gives the screens back.
    FrameNotifyParent(Child(UI_GAME_CHILD_TRAVEL_WAIT), DLG_MSG_NOTIFY_BUTTON2, 0, 0);
    EXPECT_EQ(1u, calls.cancels);
    EXPECT_TRUE(FrameIsEnabled(Pregame()));

    // The travel messages build their requests.
    Broadcast(UI_MSG_TRAVEL_DEFAULT_MAP);
    EXPECT_EQ(TRAVEL_DEFAULT_MAP, last.mapId);
    UiMsgTravelDistrict district = { 12, 2, 3, 4 };
    Broadcast(UI_MSG_TRAVEL_DISTRICT, &district);
    EXPECT_EQ(12u, last.mapId);
    EXPECT_EQ(2, last.territory);
    EXPECT_EQ(3u, last.value);
    EXPECT_EQ(4u, last.district);
    const unsigned requests = calls.mapRequests;
    Broadcast(UI_MSG_TRAVEL_OWN_MAP);
    EXPECT_EQ(requests, calls.mapRequests) << "no map entered as a player yet";
    Broadcast(UI_MSG_TRAVEL_OUTPOST);
    EXPECT_EQ(1u, calls.outpostRequests);
}

// The start password serves the first automatic login only, and never stays.
TEST_F(UiGameTest, TheStartPasswordIsWipedAfterItsUse) {
    Stop();
    MainLoginParams params = Params(L"player@realm.example", L"realm-secret");
    wcscpy(params.securityCharacterName, L"Aria");
    StartRoot(params);
    EXPECT_STREQ(L"", UiGetStartParams().password);
    EXPECT_STREQ(L"Aria", UiGetStartParams().securityCharacterName);
}

TEST_F(UiGameTest, MessagesOfTheServersAreCheckedBeforeTheyShow) {
    Broadcast(UI_MSG_SERVER_MESSAGE, L"plain text, no coded string");
    EXPECT_FALSE(Child(UI_GAME_CHILD_SERVER_MESSAGE));
    Broadcast(UI_MSG_SERVER_MESSAGE, TextFromId(1272));
    EXPECT_TRUE(Child(UI_GAME_CHILD_SERVER_MESSAGE));
    Broadcast(UI_MSG_SERVER_MESSAGE, nullptr);
    UiMsgPartyMessage party = { 0, TextFromId(1272) };
    Broadcast(UI_MSG_PARTY_MESSAGE, &party);
    EXPECT_TRUE(Child(UI_GAME_CHILD_PARTY_MESSAGE));
}

// A download mode is applied on the second frame tick after it was armed.
TEST_F(UiGameTest, DownloadModesWaitTwoTicks) {
    Loading();
    EXPECT_EQ(3, GameGetPendingDownloadMode());
    Turn();
    EXPECT_EQ(3, GameGetPendingDownloadMode());
    Turn();
    EXPECT_EQ(-1, GameGetPendingDownloadMode());
}

} // namespace

namespace {

// Codes and records of the servers, whatever they hold, are taken without an assertion:
// unknown codes get the default handling, records without data are dropped.
TEST_F(UiGameTest, HostileMessagesAreTakenWithoutAssertion) {
    const struct { uint32_t code; bool dialog; } leftCodes[] = {
        { 0, false }, { 1, false }, { 2, true }, { 7, true }, { 0x7FFFFFFF, true }, { 0xFFFFFFFF, true },
    };
    for (const auto & left : leftCodes) {
        FrameDestroyChildren(Game());
        EnterGame();
        MapLeft(left.code);
        EXPECT_EQ(left.dialog, Child(UI_GAME_CHILD_MESSAGE2) != 0) << left.code;
        EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState()) << left.code;
    }
    Broadcast(UI_MSG_ERROR, nullptr);
    Broadcast(UI_MSG_CHAR_SUMMARY, nullptr);
    Broadcast(UI_MSG_PARTY_MESSAGE, nullptr);
    Broadcast(UI_MSG_TRAVEL_GUILD_HALL, nullptr);
    Broadcast(UI_MSG_TRAVEL_DISTRICT, nullptr);
    Broadcast(UI_MSG_MAP_LOAD, nullptr);
    // A map file the archive lacks loads as the empty default map, reported through the
    // message's result; leaving the map destroys it.
    uint32_t loaded = 7;
    UiMsgMapLoad load = { L"\x0101\x0101", 3, 0, {}, 0, 0, &loaded };
    Broadcast(UI_MSG_MAP_LOAD, &load);
    EXPECT_EQ(1u, loaded);
    EXPECT_TRUE(MapIsCreated());
    EXPECT_EQ(3, MapGetId());
    MapLeft(0);
    EXPECT_FALSE(MapIsCreated());
    Broadcast(UI_MSG_LOADING, nullptr);
    EXPECT_EQ(UI_STATE_LOADING, UiGetState());
    FrameDestroyChildren(Game());
    Broadcast(UI_MSG_LEAVE_GAME, nullptr);
    EXPECT_EQ(0u, UiGameGetFlags() & UI_GAME_FLAG_LEAVING);
}

// The game screen: once the agents are reported, the game view updates the loaded map
// every turn from the camera's start view of the map load's start. A request without a
// map file loads nothing and says so; a view whose map went draws nothing, and leaving
// the map takes view and map away.
TEST_F(UiGameTest, TheGameViewUpdatesTheLoadedMapFromTheStart) {
    Loading();
    uint32_t loaded = 7;
    UiMsgMapLoad load = { nullptr, 3, 0, { 100, -200, 0, 0 }, 0.5f, 0, &loaded };
    {
        CLogLines log;
        Broadcast(UI_MSG_MAP_LOAD, &load);
        EXPECT_TRUE(log.Saw(L"Map load without a map file"));
    }
    EXPECT_EQ(0u, loaded);
    EXPECT_FALSE(MapIsCreated());
    EXPECT_EQ(UI_STATE_LOADING, UiGetState());
    EXPECT_FALSE(Child(CONTROL_GAME_VIEW));

    load.path = L"(null)";
    Broadcast(UI_MSG_MAP_LOAD, &load);
    ASSERT_EQ(1u, loaded);
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    ASSERT_TRUE(Child(CONTROL_GAME_VIEW));
    auto expectStartView = [&] (const char what[]) {
        MathVec3 expectedEye, expectedTarget;
        GmCamComputeStart(load.start, load.facing, &expectedEye, &expectedTarget);
        for (int turn = 0; turn < 2; ++turn) {
            Turn();
            MathVec3 eye, target;
            MapGetCamera(&eye, &target);
            EXPECT_EQ(0, std::memcmp(&expectedEye, &eye, sizeof(eye))) << what << ", turn " << turn;
            EXPECT_EQ(0, std::memcmp(&expectedTarget, &target, sizeof(target))) << what << ", turn " << turn;
        }
    };
    expectStartView("the first map");

    MapUnload();
    Turn();
    Turn();
    EXPECT_TRUE(Child(CONTROL_GAME_VIEW)) << "the view stays, drawing nothing";
    // A map loaded again under the view, with another start.
    load.start = { -300, 50, 0, 0 };
    load.facing = 2;
    Broadcast(UI_MSG_MAP_LOAD, &load);
    expectStartView("the map loaded again");
    MapLeft(0);
    EXPECT_FALSE(Child(CONTROL_GAME_VIEW));
    EXPECT_FALSE(MapIsCreated());
    Turn();
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState());
}

// The played character's summary, as the login server listed it, is outside data: one
// missing from the list, too long or garbled is logged and the character drawn plain; a
// race past the drawn ones is drawn plain without a word. None ends the client.
TEST_F(UiGameTest, ThePlayedCharactersBadSummaryIsDrawnPlain) {
    static const struct { const wchar_t * name; bool listed; uint32_t bytes; uint32_t word; bool logged; } s_cases[] = {
        { L"ViewNotListed", false, 0, 0, true },
        { L"ViewTooLong", true, 200, 0, true },
        { L"ViewGarbled", true, 5, 0xFFFFFFFF, true },
        { L"ViewFarRace", true, 8, CharCliAppearanceEncode(4, 7), false },
    };
    for (const auto & c : s_cases) {
        NetCliCharacterInfo info = {};
        wcscpy(info.name, c.name);
        if (c.listed) {
            NetCliCharacterInfo * listed = NetCliFindOrAddCharacter(c.name);
            listed->summaryBytes = c.bytes;
            memset(listed->summary, 0xFF, sizeof(listed->summary));
            memcpy(listed->summary, &c.word, sizeof(c.word));
            info = *listed;
        }
        MissionCliSetCharacter(info);
        Loading();
        uint32_t loaded = 0;
        UiMsgMapLoad load = { L"(null)", 3, 0, { 100, -200, 0, 0 }, 0.5f, 0, &loaded };
        Broadcast(UI_MSG_MAP_LOAD, &load);
        ASSERT_EQ(1u, loaded);
        CLogLines log;
        Broadcast(UI_MSG_AGENT_INIT_REPORTING);
        ASSERT_TRUE(Child(CONTROL_GAME_VIEW));
        Turn();
        Turn();
        EXPECT_EQ(c.logged, log.Saw(L"it is shown plain")) << c.name;
        MapLeft(0);
        Turn();
    }
}

// The server's start is taken as it comes: a point off the map or not a number is logged
// and moved to the map's nearest edge, a facing not a number becomes 0; the map loads and
// the view draws it from there.
TEST_F(UiGameTest, AStartOffTheMapIsMovedOntoIt) {
    const float LOW = -1, HIGH = -2;    // stand for the map's lower and upper edge
    static const struct { float x, y, facing, x1, y1, facing1; } s_cases[] = {
        { NAN, 50, 0.5f, LOW, 50, 0.5f },
        { INFINITY, -INFINITY, 1, HIGH, LOW, 1 },
        { 1e30f, 50, NAN, HIGH, 50, 0 },
        { 100, -1e30f, INFINITY, 100, LOW, 0 },
    };
    for (const auto & c : s_cases) {
        Loading();
        uint32_t loaded = 0;
        UiMsgMapLoad load = { L"(null)", 3, 0, { c.x, c.y, 0, 0 }, c.facing, 0, &loaded };
        {
            CLogLines log;
            Broadcast(UI_MSG_MAP_LOAD, &load);
            EXPECT_TRUE(log.Saw(L"outside the map")) << c.x << ", " << c.y << ", " << c.facing;
        }
        ASSERT_EQ(1u, loaded);
        float rect[4];
        MapGetRect(rect);
        const auto edge = [=] (float v, float low, float high) { return v == LOW ? low : v == HIGH ? high : v; };
        const UiStartPos start = { edge(c.x1, rect[0], rect[2]), edge(c.y1, rect[1], rect[3]), 0, 0 };
        Broadcast(UI_MSG_AGENT_INIT_REPORTING);
        ASSERT_TRUE(Child(CONTROL_GAME_VIEW));
        MathVec3 expectedEye, expectedTarget, eye, target;
        GmCamComputeStart(start, c.facing1, &expectedEye, &expectedTarget);
        Turn();
        MapGetCamera(&eye, &target);
        EXPECT_EQ(0, std::memcmp(&expectedEye, &eye, sizeof(eye))) << c.x << ", " << c.y << ", " << c.facing;
        EXPECT_EQ(0, std::memcmp(&expectedTarget, &target, sizeof(target))) << c.x << ", " << c.y;
        MapLeft(0);
        Turn();
    }
}

} // namespace

namespace {

// The camera's start on a map looks at the point 80 units above the start from 400 units
// behind it along the facing, 0.224 rad above the horizon (z grows downwards).
TEST(GmCamera, TheStartLooksAlongTheFacing) {
    const float level = 400 * std::cos(0.224f), rise = 400 * std::sin(0.224f);
    const struct { float x, y, facing; MathVec3 eye; } cases[] = {
        { 100, 200, 0, { 100 - level, 200, -80 - rise } },
        { 100, 200, 3.14159265f / 2, { 100, 200 - level, -80 - rise } },
        { -50, 0, 3.14159265f, { -50 + level, 0, -80 - rise } },
    };
    for (const auto & c : cases) {
        MathVec3 eye, target;
        GmCamComputeStart({ c.x, c.y, 1, 30 }, c.facing, &eye, &target);
        EXPECT_FLOAT_EQ(c.x, target.x);
        EXPECT_FLOAT_EQ(c.y, target.y);
        EXPECT_FLOAT_EQ(-80, target.z);
        EXPECT_NEAR(c.eye.x, eye.x, 1e-3) << "facing " << c.facing;
        EXPECT_NEAR(c.eye.y, eye.y, 1e-3) << "facing " << c.facing;
        EXPECT_NEAR(c.eye.z, eye.z, 1e-3) << "facing " << c.facing;
        // The pre-game scene's orbit view of the same point and yaw is the same view.
        MathVec3 orbitEye, orbitTarget;
        GmCamCalcOrbitView({ c.x, c.y }, c.facing, &orbitEye, &orbitTarget);
        EXPECT_EQ(0, std::memcmp(&eye, &orbitEye, sizeof(eye))) << "facing " << c.facing;
        EXPECT_EQ(0, std::memcmp(&target, &orbitTarget, sizeof(target))) << "facing " << c.facing;
    }
}

// The pre-game screens' skill descriptions: rank 12, or 15 for a skill tied to a title,
// in the form asked for (a value scaling from 0 at rank 0 to 15 at rank 15 shows its
// range up to the rank); a skill id past the table builds nothing.
TEST_F(UiGameTest, SkillDescriptionFormsTakeTheRankOfTheSkillsTitle) {
    const ConstSkill saved[] = { ConstSkillGetData(345), ConstSkillGetData(346) };
    ConstSkill titled = ConstSkillEmptyRow(345);
    titled.title = 7;
    titled.type = 3;
    titled.firstValue[1] = 15;
    titled.shortDescText = 2001;
    titled.fullDescText = 2002;
    ConstSkillStandIn(titled);
    ConstSkill plain = titled;
    plain.skillId = 346;
    plain.title = CONST_SKILL_NO_TITLE;
    ConstSkillStandIn(plain);
    static const struct Case {
        uint32_t skillId;
        bool     concise;
        uint32_t rank;
    } s_cases[] = { { 345, true, 15 }, { 345, false, 15 }, { 346, true, 12 }, { 346, false, 12 } };
    for (const Case & c : s_cases) {
        const std::wstring form = GmSkGetDescriptionForm(c.skillId, c.concise);
        EXPECT_EQ(std::wstring(GmSkBuildDescription(c.skillId, 0, c.rank, c.concise)), form) << c.skillId;
        // The body's id and the range's high end are in it.
        const std::wstring range = GmSkFormatValueRange(0, c.rank, 0, 15);
        EXPECT_NE(std::wstring::npos, form.find(range)) << c.skillId;
        EXPECT_NE(std::wstring(GmSkBuildDescription(c.skillId, 0, c.rank, !c.concise)), form) << c.skillId;
    }
    ConstSkillStandIn(saved[0]);
    ConstSkillStandIn(saved[1]);
    CLogLines log;
    EXPECT_EQ(std::wstring(TextFromId(TEXT_ID_NONE)), std::wstring(GmSkGetDescriptionForm(SKILLS, true)));
    EXPECT_TRUE(log.Saw(L"Skill description: skill 3422 outside the skill table"));
    EXPECT_EQ(std::wstring(TextFromId(TEXT_ID_NONE)), std::wstring(GmSkGetDescriptionForm(0, true)));
    EXPECT_TRUE(log.Saw(L"Skill description: skill 0 outside the skill table"));
}

} // namespace
