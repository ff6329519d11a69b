// The chat window of the game view (HUD child 12): the state button, the message and
// whisper name lines, the channel filters, the log of the last 512 chat lines and the
// channel tabs. What the player types goes out through the comm client (game message
// 106) with its channel designator; the client's own slash commands and a game master's
// developer commands are handled here. The log follows the chat line messages
// 0x1000007E to 0x10000081 that any module may post.
//
// Also the friends window (floating dialog "Friends") and the callout key test that the
// HUD asks before turning a click into a callout.
//
// Lines, names and template codes in other players' lines are outside data: a line that
// is no valid coded text, an unknown comm type (15 and up) or unbalanced markup is
// logged and dropped or shown plainly, never asserted.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GMCHAT_COMM_TYPES       = 15;
const uint32_t GMCHAT_COMM_NONE        = 15;
const uint32_t GMCHAT_COMM_NOTICE      = 7;      // never shown in the log
const uint32_t CHAT_TABS               = 6;      // tab 6: none
const uint32_t GMCHAT_TAB_WHISPER      = 5;
const unsigned CHAT_LOG_SIZE           = 512;    // line frames of the log
// The log's line frames alive (each with its text frame below it): the log keeps one a
// line until CHAT_LOG_SIZE, then reuses the oldest. For diagnostics.
unsigned GmChatLogGetLineCount ();

const uint32_t GMCHAT_STATE_IDLE       = 0;
const uint32_t GMCHAT_STATE_OPEN       = 1;
const uint32_t GMCHAT_STATE_TYPING     = 2;
const uint32_t GMCHAT_STATE_NONE       = 3;

// Children of the chat window.
const uint32_t GMCHAT_CHILD_STATE      = 0;
const uint32_t GMCHAT_CHILD_MESSAGE    = 1;
const uint32_t GMCHAT_CHILD_NAME       = 2;
const uint32_t GMCHAT_CHILD_FILTERS    = 3;
const uint32_t GMCHAT_CHILD_LOG        = 4;
const uint32_t GMCHAT_CHILD_TABS       = 5;

// Messages of the chat window (GmChatProc).
const uint32_t GMCHAT_MSG_IDLE         = 70;     // state 0, tab kept
const uint32_t GMCHAT_MSG_FOCUS        = 71;
const uint32_t GMCHAT_MSG_IS_IDLE      = 72;     // result: uint32_t
const uint32_t GMCHAT_MSG_OPEN         = 73;     // from idle: open
const uint32_t GMCHAT_MSG_TYPE         = 74;     // from idle: typing
const uint32_t GMCHAT_MSG_WHISPER      = 75;     // data: a name or null

// UI messages the window follows or broadcasts.
const uint32_t GMCHAT_UI_MSG_INSERT    = 0x10000189;   // data: wide text to append to the line
const uint32_t GMCHAT_UI_MSG_EXAMINE   = 0x10000191;
const uint32_t GMCHAT_UI_MSG_EXAMINE_TOGGLE = 0x10000192;
const uint32_t GMCHAT_UI_MSG_HELP      = 0x10000196;
const uint32_t GMCHAT_UI_MSG_WHISPER   = 0x10000090;   // data: the name (const wchar_t *)

uint32_t GmChatProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmChatFiltersProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmChatEditProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmChatEditTipProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmChatLogProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmChatLogLineProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmChatBtnProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmChatPageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmChatPageTabProc (const FrameMsgHdr & hdr, void * data, void * result);

// Log messages.
const uint32_t GMCHAT_LOG_MSG_EXPAND   = 70;     // value: the chat window is open
// Line messages.
const uint32_t GMCHAT_LINE_MSG_DECODE  = 70;
const uint32_t GMCHAT_LINE_MSG_EXPIRED = 71;     // result: uint32_t
const uint32_t GMCHAT_LINE_MSG_EXPIRE  = 72;     // value
const uint32_t GMCHAT_LINE_MSG_SET     = 73;     // data: const GmChatLineSet *
const uint32_t GMCHAT_LINE_MSG_SHOWABLE = 74;    // answers 1
struct GmChatLineSet {
    const wchar_t * coded;
    uint32_t        commType;
    uint64_t        time;
};

// The friends window and its parts.
uint32_t GmFriendsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmFriendsListProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmFriendsStatusProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmFriendsGroupProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmFriendsEntryProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmFriendsRenameProc (const FrameMsgHdr & hdr, void * data, void * result);

// True when the player does not observe and a key bound to the callout command is held.
bool     GmChatIsCalloutKeyDown ();
// The comm type of a tab; 15 for any other value.
uint32_t GmChatTabGetCommType (uint32_t tab);
// The tab of a hot key (framework key code), 6 for any other key.
uint32_t GmChatKeyGetTab (uint32_t key);
// Comm types whose text a territory may restrict: 3, 11 and 12.
bool     GmChatCommTypeIsRestricted (uint32_t commType);
// Colours of a line (ARGB) by comm type; any other comm type gets 0xFFCCCCCC.
uint32_t GmChatGetTextColor (uint32_t commType);
uint32_t GmChatGetChannelColor (uint32_t commType);
// Extra space below a log line: 6 units for text languages 1, 6, 7 and 8, else 2.
float    GmChatGetLineSpacing (unsigned textLanguage);
// The new-player hint of the message line shows: an outpost and flag preference 47.
bool     GmChatIsHintShown ();
