// Character creation: the six-step wizard that the Game frame creates as its child 3
// while the client is connected to a game server that hosts creation. The frame owns a
// CharCreateContext (charcreatectx.h), shows the rows of the current state, sends the
// creation request (game message 145), confirms the new character with the login
// server (network result 35) and tells its parent which character to play.
//
// Rows: the child code of each wizard frame is its row (CHAR_CREATE_ROW_*); every row
// is created the first time one of its states is shown, with the context's address as
// its create param (FrameCreate gets the CharCreateContext *; message 9's data is the
// address of that pointer, CharCreateContext * const *), and is then only
// hidden and shown. Pages change the character only through the context and hear of
// changes by the creation broadcasts below (FrameSubscribeMsg). A page asks the
// wizard for the next state by notifying its parent with 6.
//
// Notifications to the parent: 7 the player cancelled in state 0; 8 {value1: const
// CharCreateRecord *} the character was created and confirmed; 6 the confirmation
// ended with result 1 or its error dialog was closed.
//
// Contract: game thread only. Server answers out of turn, and bad ones (a summary of
// more than 64 bytes, unknown codes), are logged and leave the wizard usable.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/net/cli/netcli.h"

class CharCreateContext;

// Create param of the creation frame, given by the Game frame.
struct CharCreateParam {
    uint32_t pvp;               // 1 the character is created for PvP play, 0 role-playing
    FrameId  sceneFrame;        // the pre-game scene frame (messages 73-77, 81)
};

// The created character, as notification 8 hands it on: the game server's record.
struct CharCreateRecord {
    uint32_t block[4];          // passed on unchanged
    wchar_t  name[NET_NAME_CHARS];
    uint32_t value;             // passed on unchanged
    uint32_t summaryBytes;      // at most NET_SUMMARY_BYTES
    uint8_t  summary[NET_SUMMARY_BYTES];
};

uint32_t CharCreateProc (const FrameMsgHdr & hdr, void * data, void * result);
// Writes SlotOrder as before (the string read before the first request) with the new
// character's byte (slot + 1) put at its name's place among the account's listed
// characters (name order). A slot whose byte would be 0 leaves the string as before.
void CharCreateInsertSlotOrder (const wchar_t before[], const wchar_t name[], uint32_t slot);

// The state bar (row 9) and its step items.
uint32_t CharCreateStateBarProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CharCreateStateItemProc (const FrameMsgHdr & hdr, void * data, void * result);

// The wizard states; the context holds CREATE_STATES (none) until a mode is set.
const uint32_t CREATE_STATE_CHAPTER    = 0;
const uint32_t CREATE_STATE_PROFESSION = 1;
const uint32_t CREATE_STATE_SEX        = 2;
const uint32_t CREATE_STATE_APPEARANCE = 3;
const uint32_t CREATE_STATE_BODY       = 4;
const uint32_t CREATE_STATE_NAME       = 5;
const uint32_t CREATE_STATES           = 6;

// Wizard rows (child codes of the creation frame).
const uint32_t CHAR_CREATE_ROW_APPEARANCE   = 0;    // state 3
const uint32_t CHAR_CREATE_ROW_BODY_SCALE   = 1;    // state 4
const uint32_t CHAR_CREATE_ROW_CAMERA_HELP  = 2;    // state 5
const uint32_t CHAR_CREATE_ROW_CHAPTER      = 3;    // state 0
const uint32_t CHAR_CREATE_ROW_DOLL         = 4;    // states 3-5; created with the frame
const uint32_t CHAR_CREATE_ROW_ITEM_COLOR   = 5;    // state 4
const uint32_t CHAR_CREATE_ROW_NAME         = 6;    // state 5; focus
const uint32_t CHAR_CREATE_ROW_PROFESSION   = 7;    // state 1
const uint32_t CHAR_CREATE_ROW_SEX          = 8;    // state 2; focus
const uint32_t CHAR_CREATE_ROW_STATE        = 9;    // the state bar, all steps
const uint32_t CHAR_CREATE_ROW_CANCEL       = 10;   // state 0
const uint32_t CHAR_CREATE_ROW_CREATE       = 11;   // state 5
const uint32_t CHAR_CREATE_ROW_NEXT         = 12;   // states 0-4
const uint32_t CHAR_CREATE_ROW_PREV         = 13;   // states 1-5
const uint32_t CHAR_CREATE_ROW_TITLE        = 14;   // always
const uint32_t CHAR_CREATE_ROWS             = 15;
// Further children.
const uint32_t CHAR_CREATE_CHILD_WAIT       = 16;   // the login-server wait dialog
const uint32_t CHAR_CREATE_CHILD_NAME_ERROR = 17;   // the name-problem dialog
const uint32_t CHAR_CREATE_CHILD_ERROR      = 18;   // the confirmation's error dialog

// The creation frame's own message: its context (result: CharCreateContext **).
const uint32_t CHAR_CREATE_MSG_CONTEXT      = 70;

// Notifications of the creation frame to its parent.
const uint32_t CHAR_CREATE_NOTIFY_DONE      = 6;
const uint32_t CHAR_CREATE_NOTIFY_CANCELLED = 7;
const uint32_t CHAR_CREATE_NOTIFY_CREATED   = 8;    // value1: const CharCreateRecord *
// A page's notification to the creation frame: go to the next state.
const uint32_t CHAR_CREATE_PAGE_NOTIFY_NEXT = 6;

// The name page's message: copies the typed name. data: the buffer's characters with
// the terminator, as (void *)(uintptr_t); result: wchar_t[] buffer. The same form as
// the name-entry control's message 70, to which the page forwards it.
const uint32_t CHAR_CREATE_NAME_MSG_GET     = 70;

// Creation broadcasts (FrameBroadcastMsg; the context sends them, data as listed).
const uint32_t CR_MSG_APPEARANCE  = 0x20000000;   // const uint32_t * property
const uint32_t CR_MSG_SEX         = 0x20000001;   // none
const uint32_t CR_MSG_CHAPTER     = 0x20000002;   // const uint32_t * chapter
const uint32_t CR_MSG_CAN_CREATE  = 0x20000003;   // none
const uint32_t CR_MSG_EQUIPMENT   = 0x20000004;   // const uint32_t * creation slot
const uint32_t CR_MSG_FLAGS       = 0x20000005;   // none
const uint32_t CR_MSG_PROFESSION  = 0x20000006;   // none
// The in-game store's message of the same range (its featured product). Creation never
// sends it; the frames that follow the sex take it like CR_MSG_SEX.
const uint32_t CR_MSG_SEX_STORE   = 0x20000007;
const uint32_t CR_MSG_STATE       = 0x20000008;   // none

// The state bar's step items: create param, and message 70 {value: current state}. A
// left click on an item (the frame system's notification 5) selects its state.
struct CharCreateStateItemParam {
    uint32_t index;
    uint32_t state;
    uint32_t layoutType;        // below LAYOUT_TYPES
};
const uint32_t LAYOUT_TYPES                  = 3;
const uint32_t CHAR_CREATE_ITEM_MSG_STATE    = 70;   // data: const uint32_t * current state
const uint32_t CHAR_CREATE_ITEM_CHILD_LABEL  = 1;

// The sound that the wizard's buttons and steps play.
const uint32_t CHAR_CREATE_CLICK_SOUND_FILE  = 175328;
