// The pre-game frame's helpers that other modules use.
//
// Threads: any (pure functions).
#pragma once
#include "base/rtl/mathutil.h"

// in scaled to unit length by the table reciprocal root of its squared length (within
// 0.4 %); returns out, which may be in.
MathVec3 * UiVec3NormalizeTo (MathVec3 * out, const MathVec3 & in);

//===========================================================================
// The pre-game frame (child 5 of the Game frame): login, character selection and the
// page that prepares character creation over a 3-D scene.
//
// Least form: a frame bound to the form "UiPregame" whose current screen is one text:
// the login screen (child 0) when created with the account address, else character
// selection (child 1); message 80 (login succeeded) moves from the one to the other.
// It answers message 78 as the full frame does, from the screens that exist.
//===========================================================================
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t UiPregameProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t UI_PREGAME_CHILD_LOGIN       = 0;
const uint32_t UI_PREGAME_CHILD_CHAR_SELECT = 1;
const uint32_t UI_PREGAME_CHILD_CHOICE      = 2;   // the page that prepares creation
const uint32_t UI_PREGAME_CHILD_DNSTAT      = 3;

const uint32_t UI_PREGAME_MSG_CREATION_LEFT  = 70;
const uint32_t UI_PREGAME_MSG_BEGIN_CREATION = 71;
const uint32_t UI_PREGAME_MSG_GET_SCREEN     = 78;   // result: uint32_t EUiState
const uint32_t UI_PREGAME_MSG_AUTO_LOGIN     = 79;   // UiPregameAutoLogin
const uint32_t UI_PREGAME_MSG_LOGGED_IN      = 80;   // the account record
const uint32_t UI_PREGAME_MSG_STORE_LEFT     = 82;
const uint32_t UI_PREGAME_MSG_SHOW           = 83;   // value: shown

struct UiPregameAutoLogin {
    const wchar_t * address;
    const wchar_t * password;
    const wchar_t * character;
};
