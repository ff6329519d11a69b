// The game's user interface: its start and stop on the client context, the root frame
// "Root" under the screen frame and its "Game" frame, which owns one full-screen part
// of the interface at a time (pre-game, loading screen, game view, the account,
// character-creation and store screens) with the dialogs of their transitions, and the
// small services many screens use.
//
// Threads: the game thread (the client context's), from UiStart to UiStop.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "vd/main/mainclient.h"
#include "vd/ui/uimsg.h"

struct EventHandlerHdr;
struct GrDeviceHandle;

//===========================================================================
// Start, stop and the frame cap
//===========================================================================
// The graphics device in the saved display mode (with fall-backs), the hardware
// check, the frame system, languages, fonts and forms, and the saved settings handed to
// the graphics, map, camera, agent and sound layers. 0 when it failed: the player has
// been told and the client context has been ended.
int  UiStart (const MainLoginParams & params);
// Takes down what UiStart brought up, in reverse; nothing before it.
void UiStop ();
// Creates the default device and sets its mode; false when no mode could be set (the
// device, if made, is left in *device for the caller to close).
bool UiCreateDevice (GrDeviceHandle ** device, bool safeMode);
// Turns a second (0: as fast as allowed) within the switch or preference limit.
void UiSetFrameCap (unsigned rate);
// Creates the root frame "Root" and names the screen frame "SCREEN".
void UiCreateRoot ();

// The start record as UiStart received it. Its password is there for the first
// automatic login only: UiWipeStartPassword clears it once it has been handed on.
const MainLoginParams & UiGetStartParams ();
void UiWipeStartPassword ();

// Event 8: the graphics driver failed. Tells the player and ends the context.
void UiOnDriverError (const EventHandlerHdr & hdr, const void * data);

// Why the interface ended the client context, for the program's exit code; UI_END_NONE
// while it has not. UiStart clears it.
enum EUiEnd {
    UI_END_NONE,
    UI_END_NO_DEVICE,          // no graphics device could be set up (the player was told)
    UI_END_HARDWARE_DECLINED,  // the player would not go on with a questioned graphics card
    UI_END_DRIVER_ERROR,       // the graphics driver failed during the run (the player was told)
    UI_ENDS
};
EUiEnd UiGetEnd ();

//===========================================================================
// Services
//===========================================================================
EUiState UiGetState ();                        // UI_STATE_NONE without a Game frame
HSound   UiPlaySound (const wchar_t file[], bool priority);
// Web pages: each broadcasts UI_MSG_OPEN_URL with the narrow address, which the root
// frame opens (after asking, when the player wants to be asked).
void     UiOpenUrl (unsigned urlId);           // 1..51
void     UiOpenUrlA (const char url[]);
void     UiOpenUrlW (const wchar_t url[]);
bool     UiUrlIsWiki (const char url[]);       // the address holds "wiki."
TextId   UiGetTerritoryTextId (int territory);
// The icon file of a skill (below 3422): its regional icon in login territories 5 and 6
// when it has one, else its icon.
uint32_t UiSkillGetTerritoryInfo (uint32_t skill);
// The district to travel to on a map: the last visited one's, else the game server's or
// the account's territory, with a language that territory offers.
void     UiGetPreferredDistrict (uint32_t map, int32_t * territory, int32_t * language);
// Which edges a rectangle of the container lies nearest (FRAME_PLACE_* bits: 2 left,
// 8 right, 4 bottom, 16 top); none for an axis where it is centred, unless noCentre.
uint32_t UiGetAnchorFlags (const FramePointF & position, const FrameSizeF & size, const FrameSizeF & container,
             bool noCentre);
// The allowed values of a mapped value preference: pairs {client value, stored value}.
struct GmPrefValueMapping;
void     UiPrefGetValueTable (unsigned pref, const GmPrefValueMapping ** table, unsigned * count);

//===========================================================================
// The root frame and the UI context
//===========================================================================
uint32_t UiRootProc (const FrameMsgHdr & hdr, void * data, void * result);
// Opens a web address in the system browser (minimising a full-screen window first).
// Only http and https addresses free of control characters are opened; others are logged.
void     UiRootOpenUrl (const char url[]);
uint32_t UiRatingPanelProc (const FrameMsgHdr & hdr, void * data, void * result);

// Children of the root frame.
const uint32_t UI_ROOT_CHILD_OPTIONS      = 0;
const uint32_t UI_ROOT_CHILD_EXIT_QUESTION = 1;
const uint32_t UI_ROOT_CHILD_GAME         = 2;
const uint32_t UI_ROOT_CHILD_BTN_EXIT     = 3;
const uint32_t UI_ROOT_CHILD_BTN_RESTORE  = 4;
const uint32_t UI_ROOT_CHILD_BTN_MIN      = 5;
const uint32_t UI_ROOT_CHILD_RATING       = 6;
const uint32_t UI_ROOT_CHILD_URL_CONFIRM  = 8;
const uint32_t UI_ROOT_CHILD_LEAVE_PROMPT = 9;

// One per process, from UiStart to UiStop: the account's key and the play clock
// (minutes since 2001).
struct UiContext {
    uint32_t accountKey[4];
    uint32_t startMinute;
    uint32_t noticeMinute;
};
void        UiContextCreate ();
void        UiContextDestroy ();                // nothing without one
// A new account's key resets the district counts and the game interface and restarts
// the play clock; the same key changes nothing.
void        UiContextSetAccount (const uint8_t key[16]);
UiContext & UiContextGet ();

//===========================================================================
// The Game frame
//===========================================================================
uint32_t UiGameProc (const FrameMsgHdr & hdr, void * data, void * result);

// Children of the Game frame, by child code.
const uint32_t UI_GAME_CHILD_LOADING       = 0;
const uint32_t UI_GAME_CHILD_ACCOUNT_CREATE = 1;
const uint32_t UI_GAME_CHILD_ACCOUNT_EDIT  = 2;
const uint32_t UI_GAME_CHILD_CHAR_CREATE   = 3;
const uint32_t UI_GAME_CHILD_STORE         = 4;
const uint32_t UI_GAME_CHILD_PREGAME       = 5;
const uint32_t CONTROL_GAME_VIEW           = 6;
const uint32_t UI_GAME_CHILD_SKILL_OFFER   = 7;
const uint32_t UI_GAME_CHILD_CREATE_WAIT   = 8;
const uint32_t UI_GAME_CHILD_RECONNECT     = 9;
const uint32_t UI_GAME_CHILD_RESUME        = 10;
const uint32_t UI_GAME_CHILD_SERVER_MESSAGE = 11;
const uint32_t UI_GAME_CHILD_PARTY_MESSAGE = 12;
const uint32_t UI_GAME_CHILD_TRAVEL_WAIT   = 13;
const uint32_t UI_GAME_CHILD_MESSAGE       = 14;
const uint32_t UI_GAME_CHILD_OTHER         = 15;
const uint32_t UI_GAME_CHILD_ERROR         = 16;
const uint32_t UI_GAME_CHILD_MESSAGE2      = 17;
const uint32_t UI_GAME_CHILDREN            = 18;

// s_flags of the Game frame.
const uint32_t UI_GAME_FLAG_CREATION       = 0x1;   // a character-creation visit is pending
const uint32_t UI_GAME_FLAG_CREATION_CHAR  = 0x2;   // ... asked for with a character record
const uint32_t UI_GAME_FLAG_TO_LOGIN       = 0x4;   // leaving goes back to the login screen
const uint32_t UI_GAME_FLAG_LEAVING        = 0x8;   // leaving was requested
const uint32_t UI_GAME_FLAG_CREATION_ECHO  = 0x10;  // a cancelled creation's connect has yet to report its end
uint32_t UiGameGetFlags ();

// Notifications of the pre-game frame (child 5) to the Game frame.
const uint32_t UI_PREGAME_NOTIFY_ACCOUNT_CREATE = 6;    // value1: the value
const uint32_t UI_PREGAME_NOTIFY_ACCOUNT_EDIT   = 7;
const uint32_t UI_PREGAME_NOTIFY_ACCOUNT_CREATE2 = 8;
const uint32_t UI_PREGAME_NOTIFY_ACCOUNT_EDIT2  = 9;
const uint32_t UI_PREGAME_NOTIFY_STORE          = 10;   // value1: const StoreCreateParam * (store.h)
const uint32_t UI_PREGAME_NOTIFY_ACCOUNT_DATA   = 11;   // value1: NetCliLoginResult *, value2: 0 or its bytes
const uint32_t UI_PREGAME_NOTIFY_PLAY           = 12;   // value1: const NetCliCharacterInfo *, value2: kind
const uint32_t UI_PREGAME_NOTIFY_ADDRESS        = 13;   // value1: const wchar_t * address
const uint32_t UI_PREGAME_NOTIFY_CREATE         = 14;   // value1: const NetCliCharacterInfo * or 0

// The dialogs of a server's message (child 11) and a party's (child 12). The party's
// raises its buttons' notifications: repeat the travel, or give it up.
uint32_t GameServerMessageDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GamePartyMessageDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GAME_PARTY_MESSAGE_NOTIFY_ABANDON = 9;    // the message dialog's button 4
const uint32_t GAME_PARTY_MESSAGE_NOTIFY_REPEAT  = 11;   // its button 6

// Child 15, a dialog other modules place under the Game frame, leaves the game with
// one of these.
const uint32_t UI_GAME_OTHER_NOTIFY_TO_LOGIN       = 6;
const uint32_t UI_GAME_OTHER_NOTIFY_TO_CHAR_SELECT = 7;

// The account record of the login server (NetCliLoginResult); GameOnAccountData reads
// it within bytes, and drops a record of another size.
void GameOnAccountData (FrameId gameFrame, const void * record, unsigned bytes);
