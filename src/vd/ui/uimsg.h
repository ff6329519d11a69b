// The game's global UI messages that the client shell sends or handles: frame messages
// 0x10000000 + n broadcast to every frame that subscribed to them, with a data and a
// result pointer. A query initialises its result before it broadcasts, so an unanswered
// query keeps the initial value. The data records are as listed; outside data in them
// (codes, records from servers) is checked where it is read.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct MathVec3;

// The screens.
const uint32_t UI_MSG_AGENT_INIT_REPORTING = 0x10000013;   // none: the agents are reported
const uint32_t UI_MSG_GAME_ENTERED         = 0x10000050;   // UiMsgGameEntered
const uint32_t UI_MSG_MISSION_RESUME       = 0x1000008D;   // none: passed to the mission client
const uint32_t UI_MSG_CHAR_CREATE_READY    = 0x10000093;   // none: character creation may start
const uint32_t UI_MSG_MAP_LOAD             = 0x10000096;   // UiMsgMapLoad
const uint32_t UI_MSG_CHAR_SUMMARY         = 0x10000099;   // UiMsgCharSummary
const uint32_t UI_MSG_LEAVE_GAME           = 0x1000009B;   // UiMsgLeaveGame
const uint32_t UI_MSG_SERVER_MESSAGE       = 0x100000A8;   // const wchar_t * coded message
const uint32_t UI_MSG_MAP_LEFT             = 0x1000010E;   // uint32_t code
const uint32_t UI_MSG_LOADING              = 0x1000010F;   // UiLoadingParams
const uint32_t UI_MSG_ERROR                = 0x10000110;   // UiMsgError
const uint32_t UI_MSG_SKILL_IMAGES         = 0x10000111;   // UiMsgSkillImages
const uint32_t UI_MSG_PARTY_MESSAGE        = 0x1000013C;   // UiMsgPartyMessage
const uint32_t UI_MSG_CHAR_SELECT_SHOWN    = 0x10000142;   // none
const uint32_t UI_MSG_PREGAME_SHOWN        = 0x10000143;   // none
const uint32_t UI_MSG_CREATION_KEEPS_CONN  = 0x10000167;   // query, result uint32_t (0)
const uint32_t UI_MSG_MAP_LEFT_TAKEN       = 0x10000168;   // query, result uint32_t (0)
const uint32_t UI_MSG_GET_STATE            = 0x10000170;   // query, result EUiState (10)
const uint32_t UI_MSG_TRAVEL_ABANDONED     = 0x10000171;   // none

// Travel requests (vd/ui/uitravel.h).
const uint32_t UI_MSG_TRAVEL_DEFAULT_MAP   = 0x10000176;   // none
const uint32_t UI_MSG_TRAVEL_GUILD_HALL    = 0x10000177;   // const uint8_t[16] key
const uint32_t UI_MSG_TRAVEL_OWN_MAP       = 0x10000178;   // none
const uint32_t UI_MSG_TRAVEL_OUTPOST       = 0x10000179;   // none
const uint32_t UI_MSG_TRAVEL_DISTRICT      = 0x1000017A;   // UiMsgTravelDistrict

// The root frame: chat, web pages, the leave prompt.
const uint32_t UI_MSG_CHAT_POST            = 0x1000007E;   // UiMsgChatPost
const uint32_t UI_MSG_CHAT_SAY             = 0x1000007F;   // UiMsgChatSay
const uint32_t UI_MSG_CHAT_GUILD           = 0x10000080;   // UiMsgChatGuild
const uint32_t UI_MSG_CHAT_PLAYER          = 0x10000081;   // UiMsgChatPlayer
const uint32_t UI_MSG_OPEN_URL             = 0x1000017B;   // const char * address
const uint32_t UI_MSG_URL_DECLINED         = 0x1000017C;   // const char * address
const uint32_t UI_MSG_URL_OPENED           = 0x1000017D;   // const char * address
const uint32_t UI_MSG_LEAVE_PROMPT         = 0x1000017E;   // uint32_t value
const uint32_t UI_MSG_LEAVE_PROMPT_ANSWER  = 0x10000180;   // query, result uint32_t

// The screen state answered to the whole interface (UiGetState).
enum EUiState {
    UI_STATE_ACCOUNT_EDIT,
    UI_STATE_PREGAME_LOGIN,
    UI_STATE_PREGAME_CHAR_SELECT,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE,
    UI_STATE_CHAR_CREATE,
    UI_STATE_PREGAME,
    UI_STATE_STORE,
    UI_STATE_LOADING,
    UI_STATE_GAME,
    UI_STATE_GAME_LEAVING,
    UI_STATE_NONE,
    UI_STATES
};

// The data of UI_MSG_LOADING, and the loading screen's create param.
struct UiLoadingParams {
    uint32_t mapId;
    uint32_t sameMap;           // 1: the client re-enters the map it is on
    uint32_t downloadTracking;  // handed to the tracker (its hidden flag)
};

struct UiMsgGameEntered {
    uint32_t entering;          // 1 a game is entered, 0 it is left
    uint32_t zero;
};
struct UiMsgLeaveGame {
    uint32_t leave;             // 0: nothing
    uint32_t toCharSelect;      // else to the login screen
};
// The travel's start point on a map: a point of one of its planes, and its height.
struct UiStartPos {
    float    x, y;
    uint32_t plane;
    float    height;
};
struct UiMsgMapLoad {
    const wchar_t * path;       // the map file
    uint32_t        mapId;
    uint32_t        musicKind;
    UiStartPos      start;
    float           facing;
    uint32_t        connectFlags;   // bit 0: the loading screen is not told when the agents arrive
    uint32_t *      result;     // out: whether the map loaded
};
struct UiMsgCharSummary {
    uint32_t mapId;
    uint32_t unused;
    uint32_t value;
};
const unsigned UI_ADDRESS_WORDS = 6;    // a socket address
struct UiMsgError {
    uint32_t code;
    uint32_t address[UI_ADDRESS_WORDS];
    uint32_t value;
};
struct UiMsgSkillImages {
    uint32_t     count;
    const void * data;
};
struct UiMsgPartyMessage {
    uint32_t        textIndex;
    const wchar_t * coded;
};
struct UiMsgTravelDistrict {
    uint32_t map;
    int32_t  territory;
    int32_t  language;
    uint32_t district;
};
struct UiMsgChatPost {
    uint32_t        channel;
    const wchar_t * coded;
};
// The character client's records (CharCliAgentText, CharCliNamedText): the text before
// the speaker's name. An agent's name comes coded, a player's name plain.
struct UiMsgChatSay {
    uint32_t        channel;
    const wchar_t * coded;
    const wchar_t * codedName;
};
struct UiMsgChatGuild {
    uint32_t        channel;
    const wchar_t * coded;
    const wchar_t * name;       // wide, plain
    const wchar_t * tag;        // wide, plain
};
struct UiMsgChatPlayer {
    uint32_t        channel;
    const wchar_t * coded;
    uint32_t        playerId;
};

// The camera's current view, asked of the game view (the cinematic camera starts from it):
// the three outputs are filled.
const uint32_t UI_MSG_CAMERA_VIEW          = 0x1000006E;   // const UiMsgCameraView *
struct UiMsgCameraView {
    MathVec3 * position;
    MathVec3 * target;
    float *    fov;
};

// A selection request: the agent becomes the target and, unless the flags say otherwise,
// the character performs its default action on it. Any part of the interface selects an
// agent by broadcasting it.
const uint32_t UI_MSG_GAME_SELECT          = 0x100000B1;   // const UiMsgGameSelect *
struct UiMsgGameSelect {
    static const uint32_t FLAG_DBL_CLICK    = 1;
    static const uint32_t FLAG_DUE_TO_CLICK = 2;
    static const uint32_t FLAG_NO_INTERACT  = 4;
    uint32_t selectFlags;
    uint32_t agent;
};
// The same for a player's character: {selectFlags, player id}.
const uint32_t UI_MSG_GAME_SELECT_PLAYER   = 0x100000B2;   // const UiMsgGameSelect *

// Hints: short tutorial boxes the game view queues. Ids with the client bit are the
// interface's own; the server's never carry it.
const uint32_t UI_MSG_HINT                 = 0x100000DF;   // UiMsgHint
struct UiMsgHint {
    static const uint32_t HINT_ID_BIT_CLIENT = 0x10000000;
    uint32_t        hint;
    const wchar_t * coded;
    uint32_t        value;
    uint32_t        durationMs;
    uint32_t        flags;
};
// The hint is done: its box goes.
const uint32_t UI_MSG_HINT_DONE            = 0x100000E0;   // uint32_t[1] {hint}

// Shakes of the game view's camera, which the cinematics, the agent views and the
// character client ask for: a jitter, a smooth swing, and a jitter that weakens with the
// distance from the focus character (in space to an agent, in the plane to a point).
const uint32_t UI_MSG_CAMERA_SHAKE          = 0x10000070;
const uint32_t UI_MSG_CAMERA_SHAKE_SMOOTH   = 0x10000071;
const uint32_t UI_MSG_CAMERA_SHAKE_AT_AGENT = 0x10000072;
const uint32_t UI_MSG_CAMERA_SHAKE_AT_POINT = 0x10000073;

// The vote dialog for a player: the server asks for a vote, or the player reports one
// (chat's report command, the party search's entry menu; flag 0).
const uint32_t UI_MSG_OPEN_VOTE            = 0x1000006D;   // const UiMsgOpenVote *
struct UiMsgOpenVote {
    uint32_t        value;      // the server's flag
    const wchar_t * name;       // the player's name
};

// Queued frames and item icons (vd/ui/queue, vd/ui/icon).
const uint32_t UI_MSG_QUEUE_ITEM_SHOWN     = 0x1000009A;   // value 1: a queued frame shows; 0: it hides
const uint32_t UI_MSG_ITEM_ICON_CHANGED    = 0x10000172;   // value: the item id whose icon is made again
