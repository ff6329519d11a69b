// The character action menu: a button that, pressed, pops up up to CHAR_ACTIONS actions
// concerning one character, each labelled with a text naming it. The owner chooses the
// actions offered (a mask, bit a for action a) and hears the chosen one as notification
// 9; it carries the action out itself. Press on the button, drag onto an entry and
// release, or click an entry.
//
// Names come from servers: one longer than the labels hold is cut, logged.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

const uint32_t CHAR_ACTIONS              = 6;       // also "none"
const unsigned GM_CHAR_ACTION_NAME_CHARS = 20;      // with the terminator

// Create param of the button; the name is copied.
struct GmCharActionParam {
    uint32_t        mask;           // only bits 0..5 count
    const wchar_t * name;
};

const uint32_t GM_CHAR_ACTION_CHILD_LIST   = 0;
const uint32_t GM_CHAR_ACTION_NOTIFY_CHOSE = 9;     // value1: the action

uint32_t GmCharActionProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmCharActionItemProc (const FrameMsgHdr & hdr, void * data, void * result);

// The label of an action (below CHAR_ACTIONS) naming a character, as a coded string.
const CodedString * GmCharActionLabel (uint32_t action, const wchar_t name[]);
