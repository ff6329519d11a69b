// The pre-game frame, and the vector helper of its scene (uivec.h).
//
// Threads: UiVec3NormalizeTo any (pure); the frame the game thread.
#pragma once
#include "vd/ui/uivec.h"

//===========================================================================
// The pre-game frame "UiPregame" (child 5 of the Game frame, style 0x80): everything
// between start-up and entering the world, over a 3-D scene of its own.
//
// The scene (one at a time, from the frame's create message to its destroy message): a
// backdrop of nine models, lights, fog and wind, and one character model per character
// slot of the account standing on the backdrop's spot, seen through the orbit camera of
// uipregamecamera.h. Only the shown slot's character is drawn; the others are kept,
// lit and animated.
//
// The screens are its children: 0 the login screen (created when the create param, the
// account address, is not null), 1 character select, 2 the page that prepares character
// creation, 3 the download status control "DnStat". A null create param opens character
// select at once. The screens steer the scene with the notifications below (child code,
// then id) and the Game frame with the messages; the pre-game raises the Game frame's
// UI_PREGAME_NOTIFY_* (ui.h).
//
// Character records and names come from the login server: names are cut to 20
// characters and an unreadable summary is only logged (the slot keeps its model). The
// start password of message 79 is handed to the login screen once; the pre-game keeps
// and logs none of it.
//
// Contract: a second scene asserts "!s_scene"; slot indexes from the screens are the
// screens' own invariants and are asserted.
//===========================================================================
#include <cstdint>
#include "engine/frame/frame.h"

class CUiCharModel;
struct UiPregameCamera;
struct NetCliCharacterInfo;

uint32_t UiPregameProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t UI_PREGAME_CHILD_LOGIN       = 0;
const uint32_t UI_PREGAME_CHILD_CHAR_SELECT = 1;
const uint32_t UI_PREGAME_CHILD_CHOICE      = 2;   // the page that prepares creation
const uint32_t UI_PREGAME_CHILD_DNSTAT      = 3;

const uint32_t UI_PREGAME_MSG_CREATION_LEFT  = 70;
const uint32_t UI_PREGAME_MSG_BEGIN_CREATION = 71;
const uint32_t UI_PREGAME_MSG_CREATION_HEIGHT = 72;  // result: float
const uint32_t UI_PREGAME_MSG_CREATION_EXTENT = 73;  // result: float[2], smaller y first
const uint32_t UI_PREGAME_MSG_APPEARANCE     = 74;   // value: the packed appearance
const uint32_t UI_PREGAME_MSG_SET_PART       = 75;   // UiPregamePart
const uint32_t UI_PREGAME_MSG_SHOW_CREATION  = 76;   // value: shown
const uint32_t UI_PREGAME_MSG_GET_CREATION   = 77;   // result: uint32_t slot, -1 none
const uint32_t UI_PREGAME_MSG_GET_SCREEN     = 78;   // result: uint32_t EUiState
const uint32_t UI_PREGAME_MSG_AUTO_LOGIN     = 79;   // UiPregameAutoLogin
const uint32_t UI_PREGAME_MSG_LOGGED_IN      = 80;
const uint32_t UI_PREGAME_MSG_CAMERA_MODE    = 81;   // value: EUiPregameCameraMode
const uint32_t UI_PREGAME_MSG_STORE_LEFT     = 82;
const uint32_t UI_PREGAME_MSG_SHOW           = 83;   // value: shown

struct UiPregameAutoLogin {
    const wchar_t * address;
    const wchar_t * password;
    const wchar_t * character;
};
struct UiPregamePart {
    uint32_t value;
    uint32_t index;
};

// Notifications of character select (child 1) to the pre-game.
const uint32_t UI_PREGAME_SELECT_ACCOUNT_EDIT = 6;
const uint32_t UI_PREGAME_SELECT_ADD_SLOT     = 7;    // value1: const UiPregameSlotAdd *
const uint32_t UI_PREGAME_SELECT_NEW_CHAR     = 8;    // value1: the slot
const uint32_t UI_PREGAME_SELECT_CLEAR        = 9;
const uint32_t UI_PREGAME_SELECT_REMOVE       = 10;   // value1: const wchar_t * name
const uint32_t UI_PREGAME_SELECT_TO_LOGIN     = 11;
const uint32_t UI_PREGAME_SELECT_STORE        = 12;   // value1: passed on
const uint32_t UI_PREGAME_SELECT_RENAME       = 13;   // value1: const UiPregameRename *
const uint32_t UI_PREGAME_SELECT_PLAY         = 14;   // value1: const UiCharSelectPlay *, played as its record
const uint32_t UI_PREGAME_SELECT_SHOW         = 15;   // value1: const wchar_t * name, null none
const uint32_t UI_PREGAME_SELECT_ADDRESS      = 16;   // value1: passed on
// Notifications of the choice page (child 2).
const uint32_t UI_PREGAME_CHOICE_BACK         = 6;
const uint32_t UI_PREGAME_CHOICE_CREATE       = 7;    // value1: passed on

struct UiPregameSlotAdd {
    const NetCliCharacterInfo * character;   // null: an empty slot
    CUiCharModel *              model;       // null: an empty slot
};
const unsigned UI_PREGAME_NAME_CHARS = 20;   // with the terminator
struct UiPregameRename {
    wchar_t oldName[UI_PREGAME_NAME_CHARS];
    wchar_t newName[UI_PREGAME_NAME_CHARS];  // at byte 40
};

// The scene's files by archive id.
const uint32_t UI_PREGAME_FILE_MUSIC        = 134812;
const uint32_t UI_PREGAME_FILE_START_SOUND  = 96693;
const uint32_t UI_PREGAME_ANCHOR_KEY        = 36543;
const uint32_t UI_PREGAME_FOCUS_KEY         = 39456;
const unsigned UI_PREGAME_BACKDROP_MODELS   = 9;
extern const uint32_t UI_PREGAME_BACKDROP_FILES[UI_PREGAME_BACKDROP_MODELS];

// What the scene holds, for tests; false without a scene.
struct UiPregameSceneInfo {
    const UiPregameCamera * camera;
    MathVec3 anchor;
    MathVec3 anchorDirection;
    uint32_t shownSlot;
    uint32_t charCreation;
    uint32_t createSlot;
    unsigned slotCount;
    unsigned deferredCount;
    float    windTime;
};
bool UiPregameGetSceneInfo (UiPregameSceneInfo * info);
// The slot's model (null for an empty slot) and name; false past the slots.
bool UiPregameGetSlot (unsigned index, CUiCharModel ** model, const wchar_t ** name);
