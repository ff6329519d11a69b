// The login screen "ActFrLogin" (child 0 of the pre-game frame) and its dialogs: the
// login dialog, the terms, the matrix card, the game-account choice and the security
// code. The screen walks a login through its follow-up steps (terms, then matrix card)
// and raises ACTFRLOGIN_NOTIFY_DONE to its parent once the login is complete.
//
// Every outcome of the login server arrives as a network result (frame message 66);
// records from the servers are read within their size and a result that does not fit
// the screen's state is logged and dropped, never asserted.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/net/cli/netcli.h"

//===========================================================================
// The login screen
//===========================================================================
uint32_t ActFrLoginProc (const FrameMsgHdr & hdr, void * data, void * result);
// Hands a password to the login dialog (its message 70), which logs in with it and the
// account it holds; nothing without a login dialog.
void     ActFrLoginSubmitPassword (FrameId frame, const wchar_t password[]);

// The dialogs, created as child ACTFRLOGIN_CHILD_DIALOG + n.
enum EActDialog : uint32_t {
    DLG_EULA,
    DLG_LOGIN,
    DLG_MATRIX_CARD,
    DLG_RENAME,
    DLG_VALIDATION_ERROR,
    DLG_CHOOSE_ACCOUNT,
    DLG_SECURITY_CODE,
    DIALOGS
};

const uint32_t ACTFRLOGIN_CHILD_BOTTOM_BAR    = 0;
const uint32_t ACTFRLOGIN_CHILD_HIDE_UI       = 1;
const uint32_t ACTFRLOGIN_CHILD_RATING        = 2;
const uint32_t ACTFRLOGIN_CHILD_RATING_REASON = 3;
const uint32_t ACTFRLOGIN_CHILD_MOTD          = 4;
const uint32_t ACTFRLOGIN_CHILD_OPTIONS       = 5;
const uint32_t ACTFRLOGIN_CHILD_NOTICE        = 6;    // confirms a validation notice
const uint32_t ACTFRLOGIN_CHILD_MATRIX_ERROR  = 7;
const uint32_t ACTFRLOGIN_CHILD_RATING_TEXT   = 9;
const uint32_t ACTFRLOGIN_CHILD_DIALOG        = 10;   // + EActDialog

// Raised to the parent: the login is complete (value1: the address of a pointer to the
// screen's copy of the login result), or an account is to be created (value1: the
// address of the effective territory, int32_t).
const uint32_t ACTFRLOGIN_NOTIFY_DONE         = 6;
const uint32_t ACTFRLOGIN_NOTIFY_CREATE       = 7;

// Territories of the terms table; the server's account territory is outside data.
const unsigned ACT_TERRITORIES = 7;

//===========================================================================
// The login dialog ("ActDlgLogin"), its "Login" container and the login control
// ("ActCtlLogin"); the re-authentication dialog ("ActDlgAuth") shares the container.
//===========================================================================
uint32_t ActDlgLoginProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActDlgAuthProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActLoginPagesProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActCtlLoginProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActCtlLoginAccountEditProc (const FrameMsgHdr & hdr, void * data, void * result);
// The container's notification: a page was shown or its fields changed (value1: 1 when
// a login can start). The re-authentication dialog's: logged in again, or cancelled.
const uint32_t ACTCTLLOGIN_NOTIFY_READY  = 6;
const uint32_t ACTDLGAUTH_NOTIFY_DONE      = 6;
const uint32_t ACTDLGAUTH_NOTIFY_CANCELLED = 7;

const unsigned ACT_ACCOUNT_CHARS   = 64;
const unsigned ACT_PASSWORD_AREA   = 202;     // of which ACT_PASSWORD_CHARS and the terminator are written
const unsigned ACT_PASSWORD_CHARS  = 100;
const unsigned ACT_CHARACTER_CHARS = 20;

struct LoginCredentials {
    wchar_t account[ACT_ACCOUNT_CHARS];       // with the implicit suffix
    wchar_t password[ACT_PASSWORD_AREA];
    wchar_t character[ACT_CHARACTER_CHARS];   // the security character name
};

// The login control's start values (its create param).
struct ActLoginDefaults {
    const wchar_t * account;
    const wchar_t * character;
};
// From the remembered preferences and the email and character switches.
void ActDlgLoginGetDefaults (ActLoginDefaults * out);

// Messages of the login dialog.
const uint32_t ACTDLGLOGIN_MSG_LOGIN           = 70;   // data: the password
const uint32_t ACTDLGLOGIN_MSG_CLEAR           = 71;
const uint32_t ACTDLGLOGIN_MSG_CLEAR_PASSWORD  = 72;
const uint32_t ACTDLGLOGIN_MSG_GET_CREDENTIALS = 73;   // data: LoginCredentials *
// The login running no longer waits: the player left a step of the login library (a
// game-account choice or a security code), which answers nothing once cancelled.
const uint32_t ACTDLGLOGIN_MSG_ABANDON         = 74;
// A login goes on after a game-account choice: the dialog waits for its result again.
const uint32_t ACTDLGLOGIN_MSG_RESUME          = 75;
// Its children.
const uint32_t ACTDLGLOGIN_CHILD_LOGIN         = 1;
const uint32_t ACTDLGLOGIN_CHILD_BTN_LOGIN     = 2;
const uint32_t ACTDLGLOGIN_CHILD_BTN_CREATE    = 3;
const uint32_t ACTDLGLOGIN_CHILD_TERRITORY     = 4;
const uint32_t ACTDLGLOGIN_CHILD_TXT_TERRITORY = 5;
const uint32_t ACTDLGLOGIN_CHILD_BTN_FORGOT    = 6;
const uint32_t ACTDLGLOGIN_CHILD_SUPPORT       = 8;
const uint32_t ACTDLGLOGIN_CHILD_NET_DIAG      = 9;
const uint32_t ACTDLGLOGIN_CHILD_ERROR         = 10;
const uint32_t ACTDLGLOGIN_CHILD_WAIT          = 11;
const uint32_t ACTDLGLOGIN_CHILD_BOX           = 12;
// Its notifications: done (value1: the address of ActLoginDone), create an account,
// choose a game account, a security code is asked (value1: its kind).
const uint32_t ACTDLGLOGIN_NOTIFY_DONE         = 6;
const uint32_t ACTDLGLOGIN_NOTIFY_CREATE       = 7;
const uint32_t ACTDLGLOGIN_NOTIFY_CHOOSE       = 9;
const uint32_t ACTDLGLOGIN_NOTIFY_SECURITY     = 10;

struct ActLoginDone {
    const NetCliLoginResult * result;
    uint32_t                  emailStatus;
};

// Messages of the login control, through the container.
const uint32_t ACTCTLLOGIN_MSG_GET_CREDENTIALS = 1070;  // data: LoginCredentials *
const uint32_t ACTCTLLOGIN_MSG_CLEAR           = 1071;
const uint32_t ACTCTLLOGIN_MSG_CLEAR_PASSWORD  = 1072;
const uint32_t ACTCTLLOGIN_MSG_IS_READY        = 1073;  // result: uint32_t
const uint32_t ACTCTLLOGIN_MSG_FOCUS_ACCOUNT   = 1074;
const uint32_t ACTCTLLOGIN_MSG_FOCUS           = 1075;
const uint32_t ACTCTLLOGIN_MSG_SET_TERRITORY   = 1076;  // value: 0..2
const uint32_t ACTCTLLOGIN_CHILD_TXT_ACCOUNT   = 0;
const uint32_t ACTCTLLOGIN_CHILD_ACCOUNT       = 1;
const uint32_t ACTCTLLOGIN_CHILD_REMEMBER      = 2;
const uint32_t ACTCTLLOGIN_CHILD_TXT_PASSWORD  = 3;
const uint32_t ACTCTLLOGIN_CHILD_PASSWORD      = 4;
const uint32_t ACTCTLLOGIN_CHILD_TXT_SECURITY  = 5;
const uint32_t ACTCTLLOGIN_CHILD_SECURITY_DESC = 6;
const uint32_t ACTCTLLOGIN_CHILD_SECURITY      = 7;
const uint32_t ACTCTLLOGIN_STYLE_NO_ACCOUNT    = 0x1000;
const uint32_t ACTCTLLOGIN_STYLE_NO_SECURITY   = 0x2000;
const uint32_t ACTCTLLOGIN_STYLE_NO_REMEMBER   = 0x4000;

// The login territories of the account field: none of them is LOGIN_TERRITORIES.
const unsigned LOGIN_TERRITORIES = 3;
// The suffix the account field adds for a suffix territory, null for none.
const wchar_t * ActLoginGetSuffix (unsigned suffixTerritory);
// The suffix territory: login territory 2 gives 6, 1 gives 5; else the text language
// (1, 6, 8 give 1, 3, 4), else the server's territory when 1, 3 or 4; else 7 (none).
unsigned ActLoginSuffixTerritory (unsigned loginTerritory, int32_t language, int32_t serverTerritory);
// Ready: an account, and a password or a backslash in the account.
bool     ActLoginIsReady (const wchar_t account[], const wchar_t password[]);

//===========================================================================
// Terms, matrix card, game-account choice and security code.
//===========================================================================
// Create param: the territory (below ACT_TERRITORIES). Notifications: accepted or
// declined.
uint32_t ActDlgEulaProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTDLGEULA_NOTIFY_ACCEPTED = 6;      // value1: the version
const uint32_t ACTDLGEULA_NOTIFY_DECLINED = 7;
const uint32_t ACTDLGEULA_CHILD_TITLE   = 0;
const uint32_t ACTDLGEULA_CHILD_TEXT    = 1;
const uint32_t ACTDLGEULA_CHILD_ACCEPT  = 2;
const uint32_t ACTDLGEULA_CHILD_DECLINE = 3;
// The terms file of a territory for a text language (language 11 and up reads 0).
uint32_t ActEulaGetFile (unsigned territory, unsigned language);

// Create param: the address of three u32 cell numbers. Notifications: cancelled or
// submitted.
uint32_t ActDlgMatrixCardProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActMatrixCellProc (const FrameMsgHdr & hdr, void * data, void * result);
const unsigned MATRIX_ROW_COUNT    = 10;
const unsigned MATRIX_COLUMN_COUNT = 10;
const unsigned MATRIX_CELLS        = 81;      // challenge numbers 0..80
const unsigned MATRIX_ANSWER_CHARS = 31;
const uint32_t ACTMATRIX_CHILD_CANCEL = 1;
const uint32_t ACTMATRIX_CHILD_SUBMIT = 2;
const uint32_t ACTMATRIX_CHILD_ANSWER = 3;
const uint32_t ACTMATRIX_CHILD_GRID   = 5;
const uint32_t ACTMATRIX_CHILD_KEYPAD = 6;
const uint32_t ACTMATRIX_KEY_CLEAR    = 10;
const uint32_t ACTMATRIX_NOTIFY_CANCELLED = 6;
const uint32_t ACTMATRIX_NOTIFY_SUBMITTED = 7;      // value1: the answer text
// Cell messages: the character, as a header (70) or a challenged cell (71).
const uint32_t ACTMATRIXCELL_MSG_HEADER     = 70;
const uint32_t ACTMATRIXCELL_MSG_CHALLENGED = 71;
const uint32_t ACTMATRIXCELL_MSG_GET        = 72;    // result: uint32_t (type << 16 | character)
// The grid item of a challenge number (below MATRIX_CELLS).
unsigned ActMatrixCellItem (unsigned challenge);
// Whether the three challenge numbers are on the card.
bool     ActMatrixIsValid (const uint32_t challenge[3]);
// The keypad's order of digits for one layout (a shuffle by RandRange(0, 9)).
void     ActMatrixShuffle (unsigned order[10]);

// Notifications: chosen or cancelled.
uint32_t ActDlgChooseAccountProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActDlgChooseAccountItemProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTCHOOSE_CHILD_LIST   = 1;
const uint32_t ACTCHOOSE_CHILD_CANCEL = 2;
const uint32_t ACTCHOOSE_CHILD_CHOOSE = 3;
const uint32_t ACTCHOOSE_NOTIFY_CHOSEN    = 6;      // value1: the name
const uint32_t ACTCHOOSE_NOTIFY_CANCELLED = 7;
const unsigned ACT_GAME_ACCOUNT_CHARS = 64;

// Create param: the kind of request. Notifies closed when cancelled or when the login
// result arrives.
uint32_t ActDlgSecurityCodeProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActDlgSecurityCodeEntryProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTSECURITY_CHILD_CODE     = 3;
const uint32_t ACTSECURITY_CHILD_REMEMBER = 4;
const uint32_t ACTSECURITY_CHILD_SEND     = 5;
const uint32_t ACTSECURITY_CHILD_CANCEL   = 6;
const uint32_t ACTSECURITY_NOTIFY_CLOSED  = 6;      // value1: 1 when the player cancelled
const unsigned ACT_SECURITY_CODE_CHARS    = 8;
