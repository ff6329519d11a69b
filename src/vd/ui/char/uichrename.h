// The rename dialogs of the character select screen, created as its children (style
// 0x30, with UiCtlDlgProc added) with the address of the character's name as create
// param:
// - CharRenameDlgProc, the rename a character with play block code 107 must go through
//   before it is played (network result 37);
// - CharPaidRenameDlgProc, a rename paid for with the account's paid renames (unlock 89
//   bought, less those the login client counts as used; result 203). The player types
//   the old name again and confirms once more; a success counts one more used, so the
//   next dialog offers one fewer without a new login.
// Both tell the select screen 6 {UiPregameRename: old name, new name} on success and 7
// when cancelled. While the server is asked they are disabled and show the waiting
// dialog, whose cancel they ignore: the request runs to its result. A server error is
// shown and the dialog stays for another try; error 1 (cancelled) is silent. A result
// that names another rename than the one asked is logged and dropped.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t CharRenameDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CharPaidRenameDlgProc (const FrameMsgHdr & hdr, void * data, void * result);

// Notifications of both to the select screen.
const uint32_t UI_CHAR_RENAME_NOTIFY_DONE      = 6;    // value1: const UiPregameRename *
const uint32_t UI_CHAR_RENAME_NOTIFY_CANCELLED = 7;

// Children of both.
const uint32_t UI_CHAR_RENAME_CHILD_CANCEL  = 0;
const uint32_t UI_CHAR_RENAME_CHILD_CONFIRM = 1;
const uint32_t UI_CHAR_RENAME_CHILD_WAIT    = 2;
const uint32_t UI_CHAR_RENAME_CHILD_ERROR   = 3;
// The rename dialog's.
const uint32_t UI_CHAR_RENAME_CHILD_ENTRY   = 4;    // UiNameCreatorProc
const uint32_t UI_CHAR_RENAME_CHILD_TEXT    = 5;
// The paid rename dialog's.
const uint32_t UI_CHAR_PAID_RENAME_CHILD_RETYPE      = 4;   // the old name typed again
const uint32_t UI_CHAR_PAID_RENAME_CHILD_ENTRY       = 5;   // UiNameCreatorProc
const uint32_t UI_CHAR_PAID_RENAME_CHILD_TEXT        = 6;
const uint32_t UI_CHAR_PAID_RENAME_CHILD_RETYPE_TEXT = 7;
const uint32_t UI_CHAR_PAID_RENAME_CHILD_ENTRY_TEXT  = 8;
const uint32_t UI_CHAR_PAID_RENAME_CHILD_LEFT_MARK   = 9;    // a paid rename left
const uint32_t UI_CHAR_PAID_RENAME_CHILD_LEFT_TEXT   = 10;
const uint32_t UI_CHAR_PAID_RENAME_CHILD_MATCH_MARK  = 11;   // the old name retyped
const uint32_t UI_CHAR_PAID_RENAME_CHILD_MATCH_TEXT  = 12;
const uint32_t UI_CHAR_PAID_RENAME_CHILD_CONFIRM_DLG = 13;

// The marks' images: a condition met, and one not met.
const uint32_t UI_CHAR_PAID_RENAME_IMAGE_MET     = 1;
const uint32_t UI_CHAR_PAID_RENAME_IMAGE_NOT_MET = 3;

// The account unlock that counts the paid renames bought.
const unsigned UI_CHAR_PAID_RENAME_UNLOCK = 89;
// Paid renames left: those bought (unlock 89) less those used, never below 0.
unsigned UiCharPaidRenamesLeft ();
