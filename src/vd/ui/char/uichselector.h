// The character cards of the select screen (frame "Selector"): one card per character
// slot inside a card carousel (uicardselect.h), each with a background picked by where
// the character last was, and a live 128 x 128 portrait of each character on screen,
// drawn from its scene model (uichmodel.h) into one of 8 render targets every frame.
//
// No two cards share a render target within a frame: when more than 8 cards are on
// screen the rest keep the placeholder until they get a target. Without render targets
// every card keeps the placeholder. A summary that cannot be read, a map id of 877 or
// more, or an art group of 27 or more uses the art of group 7.
//
// Contract: game thread only. Create it with UiCharSelectorProc (no create param). Card
// indexes of the carousel's notification are asserted below the card count.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct NetCliCharacterInfo;
class CUiCharModel;

uint32_t UiCharSelectorProc (const FrameMsgHdr & hdr, void * data, void * result);

// Messages.
const uint32_t UI_CHAR_SELECTOR_MSG_ADD          = 70;  // const UiCharSelectorAdd *
const uint32_t UI_CHAR_SELECTOR_MSG_CLEAR        = 71;
const uint32_t UI_CHAR_SELECTOR_MSG_SELECT       = 72;  // data: const wchar_t * name, null: none
const uint32_t UI_CHAR_SELECTOR_MSG_GET_SELECTED = 73;  // result: uint32_t, -1 none
const uint32_t UI_CHAR_SELECTOR_MSG_REMOVE       = 74;  // data: const wchar_t * name
const uint32_t UI_CHAR_SELECTOR_MSG_RENAME       = 75;  // const UiCharSelectorRename *

struct UiCharSelectorAdd {
    const NetCliCharacterInfo * character;  // null with model null: an empty slot
    CUiCharModel *              model;      // the card takes a reference
};
struct UiCharSelectorRename {
    const wchar_t * oldName;
    const wchar_t * newName;
};

// Notification to the parent: a card was picked (value1 points to it).
const uint32_t UI_CHAR_SELECTOR_NOTIFY_SELECTED = 7;
struct UiCharSelectorNotify {
    const wchar_t * name;       // the card's character, null for an empty slot
    uint32_t        activate;   // the carousel's click flag
    uint32_t        index;
};

// Portraits.
const unsigned UI_CHAR_SELECTOR_TARGETS     = 8;
const unsigned UI_CHAR_SELECTOR_TARGET_SIZE = 128;
// Card art by art group (archive file ids), the fallback group and the placeholder.
const unsigned UI_CHAR_SELECTOR_ART_GROUPS  = 27;
const unsigned UI_CHAR_SELECTOR_ART_FALLBACK = 7;
const uint32_t UI_CHAR_SELECTOR_PLACEHOLDER_FILE = 164398;
const uint32_t UI_CHAR_SELECTOR_BAND_FILE   = 200570;
// The art of an art group (group 7's beyond the table).
uint32_t UiCharSelectorGetArt (uint32_t artGroup);
// The art of a character record: by its summary's map, group 7's when unreadable.
uint32_t UiCharSelectorGetCardArt (const NetCliCharacterInfo & character);

// What a selector holds, for tests: its card count (empty slots too), whether a slot
// holds a card, and the render target index its card was drawn into last frame (-1:
// none, the card shows the placeholder) and that target's material, which lets a test
// draw the portrait where it can read it back.
unsigned UiCharSelectorGetCardCount (FrameId selector);
bool     UiCharSelectorHasCard (FrameId selector, unsigned index);
int      UiCharSelectorGetCardTarget (FrameId selector, unsigned index);
bool     UiCharSelectorHasPortraits (FrameId selector);
struct GrMaterialHandle;
GrMaterialHandle * UiCharSelectorGetCardMaterial (FrameId selector, unsigned index);
