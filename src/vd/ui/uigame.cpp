// The "Game" frame: the client's screen state machine. Global UI messages of the
// game-state clients (map loaded, agents reported, map left, errors) and the
// notifications of its own children move it from one full-screen child to the next; it
// answers the screen-state query for the whole interface.
#include <cmath>
#include <initializer_list>
#include "vd/ui/uilocal.h"
#include "base/os/win32/install/install.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/controls/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/map/map.h"
#include "engine/sound/snd.h"
#include "net/gamelib/gamelib.h"
#include "vd/agentview/agentview.h"
#include "vd/chat/chat.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/composite/composite.h"
#include "vd/download/download.h"
#include "vd/friend/friendcli.h"
#include "vd/guild/guildcli.h"
#include "vd/lang/lang.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/account/account.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/controls/skillimage.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/loading/uiloading.h"
#include "vd/ui/store/store.h"
#include "vd/ui/uidistrict.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilanguage.h"
#include "vd/ui/uipregame.h"
#include "vd/ui/uireconnect.h"
#include "vd/ui/uistatus.h"
#include "vd/ui/uitravel.h"

namespace {

// The 20 UI messages of the Game frame.
const uint32_t s_subscriptions[] = {
    UI_MSG_AGENT_INIT_REPORTING, AV_UI_MSG_FOCUS_MARKER, CINEMATIC_UI_MSG_BEGIN, UI_MSG_MISSION_RESUME,
    UI_MSG_CHAR_CREATE_READY, UI_MSG_MAP_LOAD, UI_MSG_CHAR_SUMMARY, UI_MSG_LEAVE_GAME, UI_MSG_SERVER_MESSAGE,
    UI_MSG_MAP_LEFT, UI_MSG_LOADING, UI_MSG_ERROR, UI_MSG_SKILL_IMAGES, UI_MSG_PARTY_MESSAGE, UI_MSG_GET_STATE,
    UI_MSG_TRAVEL_DEFAULT_MAP, UI_MSG_TRAVEL_GUILD_HALL, UI_MSG_TRAVEL_OWN_MAP, UI_MSG_TRAVEL_OUTPOST,
    UI_MSG_TRAVEL_DISTRICT,
};
// A message added to the list also needs a case in UiGameProc; the five travel messages have none
// there and are taken by GameOnTravelMsg through the default branch.
static_assert(ARRSIZE(s_subscriptions) == 20, "the Game frame listens to 20 UI messages");

// Download modes.
const unsigned DOWNLOAD_MODE_PREGAME  = 1;
const unsigned DOWNLOAD_MODE_SCREENS  = 2;     // the store and character creation
const unsigned DOWNLOAD_MODE_LOADING  = 3;
const unsigned DOWNLOAD_MODE_MAP      = 4;

// Styles and layers of the children.
const uint32_t STYLE_SCREEN           = FRAME_STYLE_FILL_PARENT;
const uint32_t STYLE_STORE            = STORE_STYLE | FRAME_STYLE_FILL_PARENT;
const uint32_t STYLE_POPUP            = FRAME_STYLE_POPUP;
// Used when the player is taken to the account screen without asking for it: after the two
// account-edit errors, and after a login whose territory is -1 with neither access nor content.
const uint32_t STYLE_ACCOUNT_EDIT_FORCED = 0x4000;
const uint32_t STYLE_ACCOUNT_CREATE_ALT  = 0x8000;
const uint32_t STYLE_ACCOUNT_EDIT_ALT    = 0x2000;
const int      LAYER_GAME_VIEW        = -1;
const int      LAYER_LOADING          = 0;
const int      LAYER_CHAR_CREATE      = 1;

// Texts.
const TextId TEXT_RECONNECT_MAP_LEFT = 47342;
const TextId TEXT_RECONNECT_ERROR    = 47343;
const TextId TEXT_RESUME             = 47344;
const TextId TEXT_NO_SAVED_GAME      = 47358;
const TextId TEXT_ACCOUNT_EDIT       = 1260;
const TextId TEXT_LANGUAGE_REFUSED   = 1382;

// Map-left and error codes.
const uint32_t LEFT_CODE_RECONNECT   = 7;
const uint32_t ERROR_GAME_CONNECT    = 5;
const uint32_t ERROR_GAME_RESET      = 187;
const uint32_t ERROR_CANCELLED       = 1;
const uint32_t ERROR_ACCOUNT_EDIT_1  = 106;
const uint32_t ERROR_ACCOUNT_EDIT_2  = 116;
// Byte offsets in the error record that OnError builds: the code lies at 0, the value at 12 and
// the address at 56, within the record's 84 bytes.
const unsigned ERROR_RECORD_LAST_VALUE = 12;
const unsigned ERROR_RECORD_ADDRESS  = 56;

const uint32_t MAP_TYPE_GUILD_HALL    = 4;
const uint32_t MAP_TYPE_ALL_TERRITORIES = 19;
const uint32_t LANGUAGE_LIMIT         = 18;
const uint32_t STORE_URL              = 48;
const uint32_t REGIONAL_URL           = 26;
const uint32_t REGIONAL_LANGUAGE      = 7;
const uint32_t MUSIC_VALUE_DEFAULT    = 1;
const MathVec3 CAMERA_UP              = { 0, 0, -1 };     // z grows downwards
const uint32_t SOUND_FADE_MS          = 500;

unsigned s_instance;
// UI_GAME_FLAG bits of the current visit. Showing the pre-game, character select or a loading
// screen clears them, so whatever must outlast such a change has to be set afterwards.
uint32_t s_flags;
// Taken from the last map that loaded. Bit 0 decides who ends the loading screen: when clear,
// GameCreateView does it; when set, the screen stays until CINEMATIC_UI_MSG_BEGIN.
uint32_t s_missionConnectFlags;
unsigned s_downloadModeFrameCount;
unsigned s_downloadMode;
bool     s_downloadModeArmed;

// A child that is being destroyed counts as absent, so that GetState does not report a screen that
// is on its way out.
FrameId Child (FrameId frame, uint32_t code) {
    const FrameId child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

FrameId Pregame (FrameId frame) {
    return Child(frame, UI_GAME_CHILD_PREGAME);
}

void SendPregame (FrameId frame, uint32_t msgId, void * data) {
    if (FrameId pregame = Pregame(frame))
        FrameSendMsg(pregame, msgId, data, nullptr);
}

void BroadcastEntered (uint32_t entering) {
    UiMsgGameEntered entered = { entering, 0 };
    FrameBroadcastMsg(UI_MSG_GAME_ENTERED, &entered, nullptr);
}

// A query: true when someone answered it.
bool Ask (uint32_t msgId) {
    uint32_t answer = 0;
    FrameBroadcastMsg(msgId, nullptr, &answer);
    return answer != 0;
}

// The screens stay disabled for as long as the wait dialog exists. OnCreateWaitNotify and
// OnTravelWaitNotify enable them again, on Cancel and on FRAME_NOTIFY_DESTROYING, so that a dialog
// removed by another path does not leave the interface locked.
void CreateWaitDialog (FrameId frame, uint32_t code) {
    FrameCreate(frame, 0, code, DlgNetCancelProc, nullptr, nullptr);
    GameEnableScreens(frame, false);
}

// The reconnect dialogs: child 9 counts down before its Yes, child 10 does not.
void CreateReconnect (FrameId frame, uint32_t code, TextId text) {
    DlgReconnectParam param = { code == UI_GAME_CHILD_RECONNECT ? 1u : 0u, TextFromId(text) };
    FrameCreate(frame, STYLE_POPUP, code, DlgReconnectProc, &param, nullptr);
}

//===========================================================================
// Screens
//===========================================================================
void GameShowPregame (FrameId frame) {
    s_flags = 0;
    GameArmDownloadMode(frame, DOWNLOAD_MODE_PREGAME);
    // Every child goes, message boxes included. A caller that wants to show a message therefore
    // creates it after this function, as OnReconnectNotify and GameOnLeaveMap do.
    FrameDestroyChildren(frame);
    const wchar_t * address = MissionCliGetAccountAddress();
    const FrameId pregame = FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_PREGAME, UiPregameProc, (void *)address,
        nullptr);
    const MainLoginParams & start = UiGetStartParams();
    // The automatic login needs the address, the password and the character name; with one of them
    // empty no login message is sent.
    if (address[0] && start.password[0] && start.securityCharacterName[0]) {
        // The structure only points at the strings, so it is sent before the password is wiped.
        UiPregameAutoLogin login = { address, start.password, start.securityCharacterName };
        FrameSendMsg(pregame, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
    }
    // The start password serves the first automatic login only.
    UiWipeStartPassword();
    FrameBroadcastMsg(UI_MSG_PREGAME_SHOWN, nullptr, nullptr);
}

// Differs from GameReturnToLogin in keeping the session: there is no NetCliLogout, and the
// pre-game gets a null create param instead of the account address.
void GameShowCharSelect (FrameId frame) {
    FriendSetStatus(FRIEND_STATUS_OFFLINE);
    BroadcastEntered(0);
    s_flags = 0;
    GameArmDownloadMode(frame, DOWNLOAD_MODE_PREGAME);
    FrameDestroyChildren(frame);
    FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_PREGAME, UiPregameProc, nullptr, nullptr);
}

// The full way out: the log-out comes before the pre-game is built, and GameShowPregame then
// clears s_flags and destroys the children, a dialog whose answer led here among them.
void GameReturnToLogin (FrameId frame) {
    ChatLogClear();
    FriendSetStatus(FRIEND_STATUS_OFFLINE);
    NetCliLogout();
    BroadcastEntered(0);
    GameShowPregame(frame);
}

void GameShowAccountCreate (FrameId frame, uint32_t style, uintptr_t value) {
    // With this language in a regional territory a web page is opened instead: no screen is
    // created and the pre-game is left as it was.
    if (UiLanguageGet(UI_LANGUAGE_USE_TEXT) == (int32_t)REGIONAL_LANGUAGE && MissionCliIsRegionalTerritory()) {
        UiOpenUrl(REGIONAL_URL);
        return;
    }
    // A null value puts the pre-game away under the account screen; OnAccountCreateNotify sends 1
    // to bring it back when that screen closes.
    SendPregame(frame, UI_PREGAME_MSG_SHOW, nullptr);
    FrameCreate(frame, STYLE_SCREEN | style, UI_GAME_CHILD_ACCOUNT_CREATE, ActCreateProc, (void *)value, nullptr);
}

void GameShowAccountEdit (FrameId frame, uint32_t style) {
    SendPregame(frame, UI_PREGAME_MSG_SHOW, nullptr);
    FrameCreate(frame, STYLE_SCREEN | style, UI_GAME_CHILD_ACCOUNT_EDIT, ActEditProc, nullptr, nullptr);
}

//===========================================================================
// The game view
//===========================================================================
// The district of an outpost is remembered, as the server reports it: values outside
// the tables are logged and not stored.
void RememberDistrict () {
    if (MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST)
        return;
    const uint32_t type = MissionCliGetMapType();
    if (type == MAP_TYPE_GUILD_HALL || type == MAP_TYPE_ALL_TERRITORIES)
        return;
    const uint32_t language = MissionCliGetDistrictLanguage();
    const int32_t territory = (int32_t)NetCliGetTerritory();
    // The sign is tested before the cast, since a negative territory turned unsigned would be a
    // huge number. The international territory is accepted separately.
    const bool territoryValid = (territory >= 0 && (unsigned)territory < GAME_TERRITORIES)
        || territory == GAME_TERRITORY_INTERNATIONAL;
    if (language >= LANGUAGE_LIMIT || !territoryValid) {
        LogMsg(2, "District not remembered: language %u, territory %d", language, territory);
        return;
    }
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, language);
    PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY, (uint32_t)territory);
    // This second pair keeps the last district that was not international, so a visit to an
    // international one does not overwrite it.
    if (territory != GAME_TERRITORY_INTERNATIONAL) {
        PrefSetValue(PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE, language);
        PrefSetValue(PREF_VALUE_DISTRICT_NON_INTL_TERRITORY, (uint32_t)territory);
    }
}

// The agents are reported: the game view takes over. The servers decide when that is,
// so a second report, or one without a loading screen, is logged and handled as well
// as it can be.
void GameCreateView (FrameId frame) {
    if (Child(frame, CONTROL_GAME_VIEW)) {
        LogMsg(2, "The agents were reported again while the game view exists");
        return;
    }
    // Clears the children whose codes start at UI_GAME_CHILD_ACCOUNT_CREATE before the view is
    // created. The loading screen is looked up afterwards, so its code has to lie outside this
    // range.
    for (uint32_t code = UI_GAME_CHILD_ACCOUNT_CREATE; code < UI_GAME_CHILDREN; ++code)
        UiDestroyChild(frame, code);
    const FrameId view = FrameCreate(frame, STYLE_SCREEN, CONTROL_GAME_VIEW, GmViewProc,
        (void *)(uintptr_t)s_missionConnectFlags, nullptr);
    FrameSetLayer(view, LAYER_GAME_VIEW);
    if (!(s_missionConnectFlags & 1)) {
        if (FrameId loading = Child(frame, UI_GAME_CHILD_LOADING))
            FrameSendMsg(loading, UI_LOADING_MSG_DONE, nullptr, nullptr);
        else
            LogMsg(2, "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                "(s_missionConnectFlags = %u)", s_flags, s_missionConnectFlags);
    }
    DnStatSetEnabled(true);
    RememberDistrict();
}

void GameLeave () {
    // No summary goes out during a creation visit, whether known from the flag or from a frame
    // that answers UI_MSG_CREATION_KEEPS_CONN.
    if (!(s_flags & UI_GAME_FLAG_CREATION) && !Ask(UI_MSG_CREATION_KEEPS_CONN))
        GameSendCharacterSummary(MISSIONS, 0, 0);
    // The agent views hang on the map's partition, so they are destroyed before MapUnload. The map
    // test is needed because Destroy also comes here, possibly with no map loaded.
    CompositeSetControlledPlayer(nullptr);
    AvDestroy();
    if (MapIsCreated())
        MapUnload();
    GrFontCacheFlush();
}

// The start and facing of a map load come from the game server: a point off the map
// (or not a number) is logged and taken to the map's nearest edge, a facing that is not
// a number becomes 0, so that no camera or model is placed at an impossible point.
float ClampStart (float value, float low, float high) {
    // Written so that a value that is not a number fails the first comparison and becomes low. For
    // a range of -100 to 200, 250 gives 200, -150 gives -100, and NaN gives -100.
    return value >= low ? (value <= high ? value : high) : low;
}

void CheckStart (const UiMsgMapLoad & load, const float rect[4], UiStartPos * start, float * facing) {
    *start = load.start;
    // rect holds the low x, low y, high x and high y in that order. The other members of the start
    // are passed on unchanged.
    start->x = ClampStart(load.start.x, rect[0], rect[2]);
    start->y = ClampStart(load.start.y, rect[1], rect[3]);
    *facing = std::isfinite(load.facing) ? load.facing : 0;
    // NaN differs from every number, itself included, so a bad coordinate or facing also ends up
    // in the log.
    if (start->x != load.start.x || start->y != load.start.y || *facing != load.facing)
        LogMsg(2, "Map load: start (%f, %f) facing %f outside the map; taken as (%f, %f) facing %f",
            load.start.x, load.start.y, load.facing, start->x, start->y, *facing);
}

//===========================================================================
// Messages
//===========================================================================
void OnMapLoad (FrameId frame, const UiMsgMapLoad * load) {
    // A mode still waiting for its ticks is dropped, or OnTick would replace the map mode set here
    // one or two ticks later.
    FrameUnsubscribeMsg(frame, FRAME_MSG_TICK);
    s_downloadModeArmed = false;
    DownloadSetMode(DOWNLOAD_MODE_MAP);
    SndStopAll(SOUND_FADE_MS);
    if (!load || !load->path) {
        LogMsg(2, "Map load without a map file");
        if (load && load->result)
            *load->result = 0;
        return;
    }
    // The agent views are the map's: its partition, selection and context.
    AvDestroy();
    const bool loaded = MapLoad(load->path, nullptr, nullptr);
    // The sender learns the outcome through result, if it gave one. After a failure the old agent
    // views are gone and the previous s_missionConnectFlags stay in force.
    if (load->result)
        *load->result = loaded ? 1 : 0;
    if (!loaded)
        return;
    s_missionConnectFlags = load->connectFlags;
    MapSetId((int32_t)load->mapId);
    SndSetMusicArea((int)load->mapId);
    SndSetMusicValues(load->musicKind ? (int)load->musicKind : (int)MUSIC_VALUE_DEFAULT, 0);
    float rect[4];
    MapGetRect(rect);
    AgentSetWorldRect(rect);
    AvCreate();
    // One update and an off-screen render from the start's camera prepare the map's
    // first frame.
    UiStartPos start;
    float facing;
    CheckStart(*load, rect, &start, &facing);
    GmViewSetStart(start, facing);
    MathVec3 eye, target;
    GmCamComputeStart(start, facing, &eye, &target);
    MapRenderFrame(eye, target, CAMERA_UP, nullptr);
    GrDeviceFlush(nullptr);
}

void OnLoading (FrameId frame, const UiLoadingParams * params) {
    // A creation visit goes on without a loading screen: continuing here would clear its flag and
    // destroy the pre-game that OnCharCreateReady needs.
    if (s_flags & UI_GAME_FLAG_CREATION)
        return;
    s_flags = 0;
    DnStatSetEnabled(false);
    FrameDestroyChildren(frame);
    UiLoadingParams copy = {};
    if (params)
        copy = *params;
    const FrameId loading = FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_LOADING, UiLoadingProc, &copy, nullptr);
    FrameSetLayer(loading, LAYER_LOADING);
    GameArmDownloadMode(frame, DOWNLOAD_MODE_LOADING);
}

void OnCharCreateReady (FrameId frame) {
    // The wait dialog goes even when the visit has been given up meanwhile; destroying it also
    // enables the screens again through OnCreateWaitNotify.
    UiDestroyChild(frame, UI_GAME_CHILD_CREATE_WAIT);
    if (!(s_flags & UI_GAME_FLAG_CREATION))
        return;
    // The server's answer decides when this comes: a second one, or one that finds the
    // page preparing the creation gone, is logged and dropped.
    const uint32_t state = UiGetState();
    if (Child(frame, UI_GAME_CHILD_CHAR_CREATE) || state != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        LogMsg(2, "Character creation ready in screen state %u: ignored", state);
        return;
    }
    DownloadCancelAll();
    GameArmDownloadMode(frame, DOWNLOAD_MODE_SCREENS);
    const FrameId pregame = Pregame(frame);
    if (pregame)
        FrameSendMsg(pregame, UI_PREGAME_MSG_BEGIN_CREATION, nullptr, nullptr);
    // Tells the creation page whether UI_PREGAME_NOTIFY_CREATE came with a character record, and
    // which pre-game frame is there (0 if there is none).
    CharCreateParam param = { (s_flags & UI_GAME_FLAG_CREATION_CHAR) ? 1u : 0u, pregame };
    const FrameId create = FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc, &param, nullptr);
    FrameSetLayer(create, LAYER_CHAR_CREATE);
}

void GameOnLeaveMap (FrameId frame, uint32_t code) {
    // The view is destroyed first, while the map and the agent views still exist; GameLeave takes
    // those down.
    UiDestroyChild(frame, CONTROL_GAME_VIEW);
    Controls::SkillImage::CacheTrim();
    DistrictCountsPurge();
    GameLeave();
    // Somebody else has taken over or the mission client is already at work, so no screen is
    // changed and the code is not shown.
    if (Ask(UI_MSG_MAP_LEFT_TAKEN) || MissionCliIsBusy())
        return;
    if (Ask(UI_MSG_CREATION_KEEPS_CONN)) {
        // An answer that creation keeps the connection implies that both frames exist: creation is
        // taken down and the pre-game is told, without a log-out.
        const FrameId create = FrameGetChild(frame, UI_GAME_CHILD_CHAR_CREATE);
        ASSERT(create);
        FrameDestroy(create);
        const FrameId pregame = Pregame(frame);
        ASSERT(pregame);
        FrameSendMsg(pregame, UI_PREGAME_MSG_CREATION_LEFT, nullptr, nullptr);
        GameArmDownloadMode(frame, DOWNLOAD_MODE_PREGAME);
    }
    else if (code == LEFT_CODE_RECONNECT && MissionCliHasResumableGame()) {
        // The return keeps the map-left error from being laid over the question. Code 7 without a
        // resumable game falls through to the branches below and is shown as an error.
        CreateReconnect(frame, UI_GAME_CHILD_RECONNECT, TEXT_RECONNECT_MAP_LEFT);
        return;
    }
    else if (s_flags & (UI_GAME_FLAG_CREATION | UI_GAME_FLAG_TO_LOGIN)) {
        s_flags &= ~(UI_GAME_FLAG_CREATION | UI_GAME_FLAG_TO_LOGIN);
        GameReturnToLogin(frame);
    }
    else {
        GameShowCharSelect(frame);
    }
    // Created last because the screen changes above destroy the children. Code 0 and the cancelled
    // code show nothing.
    if (code != 0 && code != ERROR_CANCELLED) {
        const uint32_t record[UI_ERROR_RECORD_BYTES / 4] = { code };
        UiErrorShow(frame, UI_GAME_CHILD_MESSAGE2, UI_ERROR_CATEGORY_MAP_LEFT, record, sizeof(record));
    }
}

void OnError (FrameId frame, const UiMsgError * error) {
    UiDestroyChild(frame, UI_GAME_CHILD_TRAVEL_WAIT);
    // Whatever it reports, a connect cancelled with the creation's wait has ended.
    const bool creationEcho = (s_flags & UI_GAME_FLAG_CREATION_ECHO) != 0;
    // The flag serves one error report, so it is copied to a local and cleared before the early
    // return below.
    s_flags &= ~UI_GAME_FLAG_CREATION_ECHO;
    // Code 0 reports no error: it ends the travel wait and the echo, and leaves the creation wait
    // and the saved game alone.
    if (!error || !error->code)
        return;
    UiDestroyChild(frame, UI_GAME_CHILD_CREATE_WAIT);
    // This test stands before MissionCliDeleteSavedGame because the reconnect offer depends on the
    // saved game that the other errors throw away.
    if ((error->code == ERROR_GAME_CONNECT || error->code == ERROR_GAME_RESET) && MissionCliHasResumableGame()) {
        CreateReconnect(frame, UI_GAME_CHILD_RECONNECT, TEXT_RECONNECT_ERROR);
        return;
    }
    MissionCliDeleteSavedGame();
    switch (error->code) {
        case ERROR_CANCELLED:
            // The echo of the creation's own cancel ends the visit, and nothing else.
            if (!(s_flags & UI_GAME_FLAG_CREATION) && !creationEcho)
                GameReturnToLogin(frame);
            break;
        case ERROR_ACCOUNT_EDIT_1:
        case ERROR_ACCOUNT_EDIT_2:
            GameShowAccountEdit(frame, STYLE_ACCOUNT_EDIT_FORCED);
            UiMessageBoxCreate(frame, UI_GAME_CHILD_MESSAGE, TextFromId(TEXT_ACCOUNT_EDIT), false, false);
            break;
        default: {
            // Starts as zeros, so fields that are not filled read as empty. Copying bytes avoids
            // any alignment demand on the record.
            uint8_t record[UI_ERROR_RECORD_BYTES] = {};
            MemCopy(record, &error->code, sizeof(error->code));
            MemCopy(record + ERROR_RECORD_LAST_VALUE, &error->value, sizeof(error->value));
            MemCopy(record + ERROR_RECORD_ADDRESS, error->address, sizeof(error->address));
            UiErrorShow(frame, UI_GAME_CHILD_ERROR, UI_ERROR_CATEGORY_ERROR, record, sizeof(record));
            break;
        }
    }
}

// Only notes the wish: the screen changes when UI_MSG_MAP_LEFT arrives and GameOnLeaveMap reads
// UI_GAME_FLAG_TO_LOGIN. Until then the game view, while it exists, is reported as
// UI_STATE_GAME_LEAVING. A message with leave 0 changes nothing.
void OnLeaveGame (const UiMsgLeaveGame * leave) {
    if (!leave || !leave->leave)
        return;
    s_flags |= UI_GAME_FLAG_LEAVING;
    if (leave->toCharSelect)
        s_flags &= ~UI_GAME_FLAG_TO_LOGIN;
    else
        s_flags |= UI_GAME_FLAG_TO_LOGIN;
}

// A message of the servers for the player, shown when it is a sound coded string.
void ShowServerText (FrameId frame, uint32_t code, FrameProc proc, const wchar_t coded[]) {
    if (!coded)
        return;
    // The text comes from a server, so it is checked before a dialog gets it; a bad one is logged
    // and a dialog already on screen is kept.
    if (!TextValidateCoded(coded)) {
        LogMsg(2, "Invalid coded string received from server");
        return;
    }
    UiDestroyChild(frame, code);
    UiDlgCreate(frame, code, 0, proc, coded);
}

// The order of the tests is the order of precedence, since screens can exist together: the store,
// account edit and character creation leave the pre-game alive, and the game view can exist beside
// the loading screen, which then counts as the game. Account creation has no test of its own, so
// the pre-game answers for it.
uint32_t GetState (FrameId frame) {
    if (Child(frame, UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (Child(frame, UI_GAME_CHILD_STORE))
        return UI_STATE_STORE;
    if (Child(frame, CONTROL_GAME_VIEW))
        return (s_flags & UI_GAME_FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    if (Child(frame, UI_GAME_CHILD_LOADING))
        return UI_STATE_LOADING;
    if (Child(frame, UI_GAME_CHILD_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_EDIT;
    if (FrameId pregame = Pregame(frame)) {
        uint32_t state = UI_STATE_PREGAME;
        FrameSendMsg(pregame, UI_PREGAME_MSG_GET_SCREEN, nullptr, &state);
        return state;
    }
    return UI_STATE_NONE;
}

//===========================================================================
// Notifications of the children
//===========================================================================
void OnPregameNotify (FrameId frame, const FrameNotifyMsg & notify) {
    switch (notify.notifyId) {
        case UI_PREGAME_NOTIFY_ACCOUNT_CREATE:
            GameShowAccountCreate(frame, 0, notify.value1);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_EDIT:
            GameShowAccountEdit(frame, 0);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_CREATE2:
            GameShowAccountCreate(frame, STYLE_ACCOUNT_CREATE_ALT, notify.value1);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_EDIT2:
            GameShowAccountEdit(frame, STYLE_ACCOUNT_EDIT_ALT);
            break;
        case UI_PREGAME_NOTIFY_STORE: {
            DownloadCancelAll();
            GameArmDownloadMode(frame, DOWNLOAD_MODE_SCREENS);
            // Drawing is suppressed and the screen put away, but the pre-game stays alive;
            // OnStoreNotify undoes both when the store closes.
            FrameSuppressCustomDraw(notify.childId, true);
            FrameSendMsg(notify.childId, UI_PREGAME_MSG_SHOW, nullptr, nullptr);
            StoreCreateParam param = {};
            if (notify.value1)
                MemCopy(&param, (const void *)notify.value1, sizeof(param));
            FrameCreate(frame, STYLE_STORE, UI_GAME_CHILD_STORE, StoreProc, &param, nullptr);
            break;
        }
        case UI_PREGAME_NOTIFY_ACCOUNT_DATA:
            // The pre-game hands on the login screen's record as (record, 0); a size, when
            // given, is checked.
            GameOnAccountData(frame, (const void *)notify.value1,
                notify.value2 ? (unsigned)notify.value2 : (unsigned)sizeof(NetCliLoginResult));
            break;
        case UI_PREGAME_NOTIFY_PLAY: {
            const NetCliCharacterInfo * character = (const NetCliCharacterInfo *)notify.value1;
            if (!character)
                break;
            MissionCliSetCharacter(*character);
            UiEnterMap(frame, MISSIONS, nullptr, FRIEND_STATUS_ONLINE, (uint32_t)notify.value2, character);
            break;
        }
        case UI_PREGAME_NOTIFY_ADDRESS:
            MissionCliSetAccountAddress((const wchar_t *)notify.value1);
            break;
        case UI_PREGAME_NOTIFY_CREATE: {
            CreateWaitDialog(frame, UI_GAME_CHILD_CREATE_WAIT);
            const NetCliCharacterInfo * character = (const NetCliCharacterInfo *)notify.value1;
            // The flags are set before MissionCliPrepareCreation, so that loading, error and ready
            // messages caused by the request find the visit marked. UI_GAME_FLAG_CREATION_CHAR is
            // written either way, as a value from an earlier visit could otherwise survive.
            s_flags |= UI_GAME_FLAG_CREATION;
            if (character)
                s_flags |= UI_GAME_FLAG_CREATION_CHAR;
            else
                s_flags &= ~UI_GAME_FLAG_CREATION_CHAR;
            MissionCliPrepareCreation(character);
            break;
        }
        default:
            break;
    }
}

void OnAccountCreateNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == ACTCREATE_NOTIFY_CLOSED)
        SendPregame(frame, UI_PREGAME_MSG_SHOW, (void *)1);
}

void OnAccountEditNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == ACTEDIT_NOTIFY_CLOSED)
        SendPregame(frame, UI_PREGAME_MSG_SHOW, (void *)1);
    else if (notify.notifyId == ACTEDIT_NOTIFY_MORE_CONTENT)
        UiOpenUrl(STORE_URL);
}

// The created character's record, as a character-list record, is played at once.
void OnCharCreated (FrameId frame, const FrameNotifyMsg & notify) {
    // Cleared before UiEnterMap: with the flag still set OnLoading would skip the loading screen
    // and GameLeave would send no character summary.
    s_flags &= ~UI_GAME_FLAG_CREATION;
    const CharCreateRecord * created = (const CharCreateRecord *)notify.value1;
    NetCliCharacterInfo character = {};
    if (created) {
        MemCopy(character.characterId, created->block, sizeof(character.characterId));
        MemCopy(character.name, created->name, sizeof(character.name));
        // The copied name may fill the whole field, so its last character is forced to the
        // terminator before the name is used as a string.
        character.name[NET_NAME_CHARS - 1] = 0;
        character.summaryBytes = created->summaryBytes;
        MemCopy(character.summary, created->summary, sizeof(character.summary));
        character.value = created->value;
        MissionCliSetCharacter(character);
        // The login server's answer to the summary puts the new character in the
        // account's list, so that select shows it even when its first game connection
        // is lost before it enters a map.
        if (character.summaryBytes <= NET_SUMMARY_BYTES)
            UiGetNetCalls().playCharacter(character.name, character.characterId, character.summaryBytes,
                character.summary);
    }
    // Without a record the map is still entered, with a null character; the zeroed local is not
    // passed on in that case.
    UiEnterMap(frame, MISSIONS, nullptr, FRIEND_STATUS_ONLINE, (uint32_t)notify.value2, created ? &character : nullptr);
}

void OnCharCreateNotify (FrameId frame, const FrameNotifyMsg & notify) {
    switch (notify.notifyId) {
        case CHAR_CREATE_NOTIFY_DONE:
            GameReturnToLogin(frame);
            break;
        case CHAR_CREATE_NOTIFY_CANCELLED: {
            s_flags &= ~UI_GAME_FLAG_CREATION;
            // Tells the interface that the visit is over. The Game frame hears this too, and
            // OnLeaveGame ignores it because leave is 0.
            UiMsgLeaveGame closed = { 0, 0 };
            FrameBroadcastMsg(UI_MSG_LEAVE_GAME, &closed, nullptr);
            break;
        }
        case CHAR_CREATE_NOTIFY_CREATED:
            OnCharCreated(frame, notify);
            break;
        default:
            break;
    }
}

void OnStoreNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId != STORE_NOTIFY_CLOSED)
        return;
    // Reverses what UI_PREGAME_NOTIFY_STORE did: drawing is allowed again before the screen is
    // brought back, and UI_PREGAME_MSG_STORE_LEFT comes last.
    if (FrameId pregame = Pregame(frame)) {
        FrameSuppressCustomDraw(pregame, false);
        FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, (void *)1, nullptr);
        FrameSendMsg(pregame, UI_PREGAME_MSG_STORE_LEFT, nullptr, nullptr);
    }
}

void OnCreateWaitNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL) {
        // A connect being made reports its end (error 1) once cancelled: that echo is
        // the creation's, not a lost session.
        const bool connecting = (MissionCliGetTravelFlags() & MISSION_TRAVEL_CONNECTING) != 0;
        // The travel flags are read above this call, since cancelling may already clear the
        // connecting one.
        MissionCliCancelRequest();
        GameEnableScreens(frame, true);
        // The creation visit ends with its wait, or the next loading screen would be
        // taken for part of it and skipped.
        s_flags &= ~(UI_GAME_FLAG_CREATION | UI_GAME_FLAG_CREATION_CHAR);
        if (connecting)
            s_flags |= UI_GAME_FLAG_CREATION_ECHO;
        UiDestroyChild(frame, UI_GAME_CHILD_CREATE_WAIT);
    }
    else if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
        GameEnableScreens(frame, true);
}

// Child 9, after a lost connection: No gives the saved game up.
void OnReconnectNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == DLG_RECONNECT_NOTIFY_NO) {
        MissionCliDeleteSavedGame();
        GameReturnToLogin(frame);
    }
    else if (notify.notifyId == DLG_RECONNECT_NOTIFY_YES) {
        UiDestroyChild(frame, UI_GAME_CHILD_RECONNECT);
        // If the saved game cannot be rejoined, the way back to the login comes first and the
        // message second, because the screen change would destroy the message.
        if (!MissionCliRejoinSavedGame()) {
            GameReturnToLogin(frame);
            UiMessageBoxCreate(frame, UI_GAME_CHILD_MESSAGE2, TextFromId(TEXT_NO_SAVED_GAME), false, false);
        }
    }
}

// Child 10, after a login with a saved game.
void OnResumeNotify (FrameId frame, const FrameNotifyMsg & notify) {
    // Unlike child 9 this question stands over a logged-in pre-game, so No drops the saved game
    // without logging out, and the dialog has to be destroyed by name.
    if (notify.notifyId == DLG_RECONNECT_NOTIFY_NO) {
        UiDestroyChild(frame, UI_GAME_CHILD_RESUME);
        MissionCliDeleteSavedGame();
    }
    else if (notify.notifyId == DLG_RECONNECT_NOTIFY_YES) {
        UiDestroyChild(frame, UI_GAME_CHILD_RESUME);
        NetCliCharacterInfo character;
        NetCliFindCharacter(nullptr, &character);
        MissionCliSetCharacter(character);
        // This path does not pass through UiEnterMap, so the entering broadcast and the online
        // status are given here.
        BroadcastEntered(1);
        FriendSetStatus(FRIEND_STATUS_ONLINE);
        if (!MissionCliRejoinSavedGame())
            UiMessageBoxCreate(frame, UI_GAME_CHILD_MESSAGE2, TextFromId(TEXT_NO_SAVED_GAME), false, false);
    }
}

void OnPartyMessageNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == GAME_PARTY_MESSAGE_NOTIFY_REPEAT)
        GameTravelRepeat(frame);
    else if (notify.notifyId == GAME_PARTY_MESSAGE_NOTIFY_ABANDON)
        FrameBroadcastMsg(UI_MSG_TRAVEL_ABANDONED, nullptr, nullptr);
}

// Cancelling the wait also abandons the travel. The FRAME_NOTIFY_DESTROYING branch covers a dialog
// removed elsewhere, as OnError does, where the screens must come back but no abandoning is
// announced.
void OnTravelWaitNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL) {
        MissionCliCancelRequest();
        GameEnableScreens(frame, true);
        UiDestroyChild(frame, UI_GAME_CHILD_TRAVEL_WAIT);
        FrameBroadcastMsg(UI_MSG_TRAVEL_ABANDONED, nullptr, nullptr);
    }
    else if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
        GameEnableScreens(frame, true);
}

void OnOtherNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == UI_GAME_OTHER_NOTIFY_TO_LOGIN)
        GameReturnToLogin(frame);
    else if (notify.notifyId == UI_GAME_OTHER_NOTIFY_TO_CHAR_SELECT)
        GameShowCharSelect(frame);
}

// An error while travelling: OK gives up, the other answer tries again.
void OnErrorNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == UI_ERROR_NOTIFY_DONE) {
        GameReturnToLogin(frame);
        FrameBroadcastMsg(UI_MSG_TRAVEL_ABANDONED, nullptr, nullptr);
    }
    else if (notify.notifyId == UI_ERROR_NOTIFY_OTHER) {
        CreateWaitDialog(frame, UI_GAME_CHILD_TRAVEL_WAIT);
        MissionCliContinue();
    }
}

// The children whose notifications the Game frame takes; the others' are ignored.
typedef void (* ChildNotifyFunc) (FrameId frame, const FrameNotifyMsg & notify);
// Child codes are unique here, as OnChildNotify stops at the first match. Message boxes, the
// server message, the loading screen and the game view have no row.
const struct ChildNotifyRow {
    uint32_t        childCode;
    ChildNotifyFunc func;
} s_childNotify[] = {
    { UI_GAME_CHILD_ACCOUNT_CREATE, OnAccountCreateNotify },
    { UI_GAME_CHILD_ACCOUNT_EDIT,   OnAccountEditNotify },
    { UI_GAME_CHILD_CHAR_CREATE,    OnCharCreateNotify },
    { UI_GAME_CHILD_STORE,          OnStoreNotify },
    { UI_GAME_CHILD_PREGAME,        OnPregameNotify },
    { UI_GAME_CHILD_CREATE_WAIT,    OnCreateWaitNotify },
    { UI_GAME_CHILD_RECONNECT,      OnReconnectNotify },
    { UI_GAME_CHILD_RESUME,         OnResumeNotify },
    { UI_GAME_CHILD_PARTY_MESSAGE,  OnPartyMessageNotify },
    { UI_GAME_CHILD_TRAVEL_WAIT,    OnTravelWaitNotify },
    { UI_GAME_CHILD_OTHER,          OnOtherNotify },
    { UI_GAME_CHILD_ERROR,          OnErrorNotify },
};

void OnChildNotify (FrameId frame, const FrameNotifyMsg & notify) {
    for (const ChildNotifyRow & row : s_childNotify) {
        if (row.childCode == notify.childCode) {
            row.func(frame, notify);
            return;
        }
    }
}

//===========================================================================
// Create, destroy, tick
//===========================================================================
void Create (FrameId frame) {
    ASSERT(!s_instance++);
    // The friend, chat and mission clients are started before the subscriptions and the first
    // screen; Destroy takes them down in the reverse order.
    FriendStart();
    ChatStart();
    MissionCliNetAttach();
    ASSERT(!MapIsCreated());
    for (uint32_t msg : s_subscriptions)
        FrameSubscribeMsg(frame, msg);
    // Has to come before GameShowPregame, which reads the address back and uses it for the
    // automatic login.
    MissionCliSetAccountAddress(UiGetStartParams().email);
    Controls::SkillImage::CacheAddRef();
    GameShowPregame(frame);
}

void Destroy () {
    ASSERT(!--s_instance);
    s_downloadModeArmed = false;
    // Runs while the mission client is still attached, because it may send a character summary
    // before it destroys the views and the map.
    GameLeave();
    MissionCliNetDetach();
    ChatStop();
    FriendStop();
    Controls::SkillImage::CacheRelease();
    UiLoadingReleaseArt();
}

void OnTick (FrameId frame) {
    // Applies an armed mode on the second tick: the first raises the count from 0 to 1 and
    // returns, the second makes it 2, sets the mode and ends the subscription. The assertion holds
    // because another tick is due only after GameArmDownloadMode has put the count back to 0.
    ASSERT(s_downloadModeFrameCount < 2);
    if (++s_downloadModeFrameCount < 2)
        return;
    DownloadSetMode(s_downloadMode);
    if (s_downloadMode == DOWNLOAD_MODE_PREGAME)
        DownloadRequestStandardSet();
    FrameUnsubscribeMsg(frame, FRAME_MSG_TICK);
    s_downloadModeArmed = false;
}

} // namespace

// Arming again replaces the waiting mode and restarts the count: if the loading mode is armed one
// tick after the pre-game mode, it is set two ticks after that, and the pre-game mode is not set
// at all.
void GameArmDownloadMode (FrameId gameFrame, unsigned mode) {
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    s_downloadModeArmed = true;
    FrameSubscribeMsg(gameFrame, FRAME_MSG_TICK);
}

// -1 cannot be mistaken for a mode, as the modes start at 1. A mode that has been applied is no
// longer pending.
int GameGetPendingDownloadMode () {
    return s_downloadModeArmed ? (int)s_downloadMode : -1;
}

uint32_t UiGameGetFlags () {
    return s_flags;
}

void GameOnAccountData (FrameId frame, const void * record, unsigned bytes) {
    NetCliLoginResult account;
    // The size has to match exactly; a record of another size is dropped as a whole before
    // anything of the account is changed.
    if (!record || bytes != sizeof(account)) {
        LogMsg(2, "Account record of %u bytes dropped", bytes);
        return;
    }
    MemCopy(&account, record, sizeof(account));
    UiContextSetAccount(account.accountId);
    // The previous account's preferences and guild data are cleared first, so a login that brings
    // no preferences does not inherit them.
    PrefResetAccount();
    GuildCliReset();
    wchar_t address[NET_EMAIL_CHARS + 1];
    StrCopy(address, account.email, ARRSIZE(address));
    MissionCliSetAccountAddress(address);
    // The account's preferences came with the account data; a login that brought none
    // leaves the defaults.
    TArray<uint8_t> prefs;
    if (!NetCliIsAccountDataPending())
        NetCliGetAccountData(&prefs);
    else
        LogMsg(2, "The login brought no account preferences");
    PrefSetAcctData(prefs.Count(), prefs.Count() ? prefs.Ptr() : nullptr);
    SendPregame(frame, UI_PREGAME_MSG_LOGGED_IN, &account);
    if ((int32_t)account.territory == -1 && !account.access && !account.content)
        GameShowAccountEdit(frame, STYLE_ACCOUNT_EDIT_FORCED);
    // The registry keeps the server's territory; the preference keeps to its range.
    InstallSetTerritory((int)account.territory);
    PrefSetValue(PREF_VALUE_TERRITORY, account.territory < GAME_TERRITORIES ? account.territory : 0);
    unsigned reason;
    const int32_t language = UiLanguageGet(UI_LANGUAGE_USE_TEXT);
    // A negative language is not checked. reason is read only after a refusal; a refused language
    // is reset whatever the reason, but the player is told of the regional one alone.
    if (language >= 0 && !UiLanguageIsAllowed((uint32_t)language, UI_LANGUAGE_USE_TEXT, &reason)) {
        UiLanguageReset();
        if (reason == UI_LANGUAGE_REASON_REGIONAL)
            UiMessageBoxCreate(frame, UI_GAME_CHILD_MESSAGE, TextEncode(TEXT_LANGUAGE_REFUSED, TEXT_PARAM_CODED_FIRST,
                TextFromId(LangGetLanguageText((uint32_t)language)), 0), false, false);
    }
    if (MissionCliHasResumableGame())
        CreateReconnect(frame, UI_GAME_CHILD_RESUME, TEXT_RESUME);
    if (PrefGetFlag(PREF_FLAG_CONCISE_SKILL_OFFER))
        FrameCreate(frame, STYLE_POPUP, UI_GAME_CHILD_SKILL_OFFER, ActDlgConciseSkillTextOfferProc, nullptr, nullptr);
}

// Messages handled here return 0; the rest go to GameOnTravelMsg, and what it does not take goes
// to FrameDefProc. The data of a UI message may be null, and the handlers that read it test for
// that first.
uint32_t UiGameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            Create(frame);
            return 0;
        case FRAME_MSG_DESTROY:
            Destroy();
            return 0;
        case FRAME_MSG_TICK:
            OnTick(frame);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChildNotify(frame, *(const FrameNotifyMsg *)data);
            return 0;

        case UI_MSG_AGENT_INIT_REPORTING:
            GameCreateView(frame);
            return 0;
        case AV_UI_MSG_FOCUS_MARKER:
            // A focus marker can arrive before the agents' report and then creates the view
            // itself; the test keeps a later marker from being logged as a second report.
            if (!Child(frame, CONTROL_GAME_VIEW))
                GameCreateView(frame);
            return 0;
        case CINEMATIC_UI_MSG_BEGIN:
            if (s_missionConnectFlags & 1)
                if (FrameId loading = Child(frame, UI_GAME_CHILD_LOADING))
                    FrameSendMsg(loading, UI_LOADING_MSG_DONE, nullptr, nullptr);
            return 0;
        case UI_MSG_MISSION_RESUME:
            // Passed to the mission client, which has no reaction to it: nothing in the
            // client raises it.
            return 0;
        case UI_MSG_CHAR_CREATE_READY:
            OnCharCreateReady(frame);
            return 0;
        case UI_MSG_MAP_LOAD:
            OnMapLoad(frame, (const UiMsgMapLoad *)data);
            return 0;
        case UI_MSG_CHAR_SUMMARY:
            if (const UiMsgCharSummary * summary = (const UiMsgCharSummary *)data)
                GameSendCharacterSummary(summary->mapId, summary->unused, summary->value);
            return 0;
        case UI_MSG_LEAVE_GAME:
            OnLeaveGame((const UiMsgLeaveGame *)data);
            return 0;
        case UI_MSG_SERVER_MESSAGE:
            ShowServerText(frame, UI_GAME_CHILD_SERVER_MESSAGE, GameServerMessageDlgProc, (const wchar_t *)data);
            return 0;
        case UI_MSG_MAP_LEFT:
            // No data counts as code 0, which leaves the map without an error message.
            GameOnLeaveMap(frame, data ? *(const uint32_t *)data : 0);
            return 0;
        case UI_MSG_LOADING:
            OnLoading(frame, (const UiLoadingParams *)data);
            return 0;
        case UI_MSG_ERROR:
            OnError(frame, (const UiMsgError *)data);
            return 0;
        case UI_MSG_SKILL_IMAGES:
            if (const UiMsgSkillImages * images = (const UiMsgSkillImages *)data)
                Controls::SkillImage::PreloadIcons(images->count, (const uint32_t *)images->data);
            return 0;
        case UI_MSG_PARTY_MESSAGE:
            if (const UiMsgPartyMessage * message = (const UiMsgPartyMessage *)data)
                ShowServerText(frame, UI_GAME_CHILD_PARTY_MESSAGE, GamePartyMessageDlgProc, message->coded);
            return 0;
        case UI_MSG_GET_STATE:
            ASSERT(result);
            *(uint32_t *)result = GetState(frame);
            return 0;
        default:
            if (GameOnTravelMsg(frame, hdr.msgId, data))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The message dialogs of the servers and the party
//===========================================================================
uint32_t GameServerMessageDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Its child code has no row in s_childNotify, so the answer to it has no effect on the
    // screens.
    return UiDlgBaseProc(hdr, data, result, DLG_MSG_STYLE_BUTTON5, nullptr, 0);
}

uint32_t GamePartyMessageDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Two button styles where the server message has one; OnPartyMessageNotify takes the answer
    // and repeats or abandons the travel.
    return UiDlgBaseProc(hdr, data, result, DLG_MSG_STYLE_BUTTON6 | DLG_MSG_STYLE_BUTTON4, nullptr, 0);
}
