// The character select screen "UiCharSelect": the account's characters on cards, one
// per character slot (2 + the account's unlock 1), the selected one's info panel, and
// the buttons to play, create, delete, rename, edit the account or log out. The
// pre-game frame creates it as its child 1 (style 128) and learns from its
// notifications (uipregame.h, UI_PREGAME_SELECT_*) which characters to stand in its
// scene and which one is selected.
//
// The list is built afresh from the login client's character records at every change;
// the screen keeps no list between rebuilds. Slot order mode keeps each character in
// the slot the account preference SlotOrder names: one byte (slot + 1) per character in
// name order, two bytes to a character of the string (low first), zero-terminated. A
// stored order that names a slot twice or past the list is repaired and written back.
//
// Playing: a character with play block code 107 must be renamed first (uichrename.h),
// any other code is shown as an error; the account's current character is played at
// once, any other is first made current through the login server (result 35). Deleting
// goes through the delete dialog (uichdelete.h), paid renames through theirs, offered
// only while some are left. An offer the login server makes (result 193 without an
// error) gets the purchase panel (uichpurchase.h). Server results that name no listed
// character, and results out of turn, are logged and dropped.
//
// Contract: game thread only. Play and delete without a selection, and a status
// override of 4 or more, are the screen's own invariants and asserted.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "vd/net/cli/netcli.h"

uint32_t UiCharSelectProc (const FrameMsgHdr & hdr, void * data, void * result);
// The sort mode chooser (child 23): a drop list of the three modes and its label; the
// chosen mode reaches the screen as notification 6 {mode}.
uint32_t CharSelectSortProc (const FrameMsgHdr & hdr, void * data, void * result);

// Messages.
const uint32_t UI_CHAR_SELECT_MSG_SELECTED = 70;     // result: uint32_t, the selected slot
const uint32_t UI_CHAR_SELECT_MSG_PLAY     = 71;     // data: const wchar_t * name or null
const uint32_t UI_CHAR_SELECT_MSG_SELECT   = 72;     // data: const wchar_t * name or null
// Global: answered with three words {0, the last purchase-offer value, 0} in the result.
const uint32_t UI_MSG_CHAR_SELECT_OFFER    = 0x1000017F;

// Children.
const uint32_t UI_CHAR_SELECT_CHILD_TITLE            = 0;
const uint32_t UI_CHAR_SELECT_CHILD_ACCT_RESTRICT    = 1;
const uint32_t UI_CHAR_SELECT_CHILD_CHAR_RESTRICT    = 2;
const uint32_t UI_CHAR_SELECT_CHILD_LOGOUT           = 6;
const uint32_t UI_CHAR_SELECT_CHILD_PLAY             = 7;
const uint32_t UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR     = 8;
const uint32_t UI_CHAR_SELECT_CHILD_PURCHASE         = 9;
const uint32_t UI_CHAR_SELECT_CHILD_CREATE           = 10;
const uint32_t UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR   = 11;
const uint32_t UI_CHAR_SELECT_CHILD_DELETE           = 12;
const uint32_t UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT     = 13;
const uint32_t UI_CHAR_SELECT_CHILD_INFO             = 14;
const uint32_t UI_CHAR_SELECT_CHILD_DELETE_DIALOG    = 15;
const uint32_t UI_CHAR_SELECT_CHILD_RENAME           = 16;
const uint32_t UI_CHAR_SELECT_CHILD_STATUS           = 17;
const uint32_t UI_CHAR_SELECT_CHILD_PAID_RENAME_DIALOG = 19;
const uint32_t UI_CHAR_SELECT_CHILD_RENAME_DIALOG    = 20;
const uint32_t UI_CHAR_SELECT_CHILD_SELECTOR         = 21;
const uint32_t UI_CHAR_SELECT_CHILD_SLOT_COUNT       = 22;
const uint32_t UI_CHAR_SELECT_CHILD_SORT             = 23;
const uint32_t UI_CHAR_SELECT_CHILD_WAIT_DELETE      = 24;
const uint32_t UI_CHAR_SELECT_CHILD_WAIT_SELECT      = 25;
const uint32_t UI_CHAR_SELECT_CHILD_ERROR            = 26;

// Sort modes (the preference CharSortOrder, enumeration 0).
const uint32_t UI_CHAR_SELECT_SORT_SLOTS = 0;
const uint32_t UI_CHAR_SELECT_SORT_NAMES = 1;
const uint32_t UI_CHAR_SELECT_SORT_KINDS = 2;   // readable PvP, readable role-playing, unreadable
const unsigned UI_CHAR_SELECT_SORT_MODES = 3;

// The most character slots shown; an account's unlock count beyond it is logged.
const unsigned UI_CHAR_SELECT_SLOTS_MAX = 40;

// The status overrides of "StatusOverride" (below FRIEND_STATUSES = 4).
const uint32_t UI_CHAR_SELECT_STATUSES = 4;

// The play request of notification 14 (value1 points to it).
struct UiCharSelectPlay {
    uint8_t  characterId[16];
    wchar_t  name[NET_NAME_CHARS];
    uint32_t summaryBytes;
    uint8_t  summary[NET_SUMMARY_BYTES];
    uint32_t status;
};

// A slot of the list: its slot number (-1 while not assigned) and a copy of the
// character's record, all zero for an empty slot.
struct UiCharSelectEntry {
    uint32_t            index;
    NetCliCharacterInfo record;
};
// The list in name order with the empty slots at its end gets its slot numbers from
// SlotOrder; false when the stored order was inconsistent (then repaired in the list).
bool UiCharSelectLoadSlotOrder (TArray<UiCharSelectEntry> * list);
// Writes the slot numbers of the list's characters, in list order up to the first empty
// slot, as SlotOrder.
void UiCharSelectSaveSlotOrder (const TArray<UiCharSelectEntry> & list);
// Orders a list built in name order by a sort mode; slot order writes a repaired
// SlotOrder back at once.
void UiCharSelectSortList (TArray<UiCharSelectEntry> * list, uint32_t mode);
