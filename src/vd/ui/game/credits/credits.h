// The credits: the rolling credits over the game view (child 2, from 0x10000097) and the
// chapter credits in a dialog (child 3, from 0x1000016B, frame style 0x1000). Message 70
// {const uint32_t * chapter} fills the list with the chapter's categories from the
// constant credits table; the dialog's drop list chooses among chapters 1 to 5.
//
// The rolling form lets the mouse through, rises at 16 units a second from below the
// window's bottom edge and destroys itself once the whole list has passed its top. A
// category shows its title, its subtitle, its centred names and its names in two
// columns, the names split at ";"; a category with only a single two-column name shows
// it centred.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t CREDITS_MSG_FILL        = 70;        // const uint32_t * chapter
const uint32_t CREDITS_MSG_GET_SCROLL  = 71;        // data float * offset, result float * limit
const uint32_t CREDITS_STYLE_CHAPTERS  = 0x1000;    // the chapter dialog's form
const uint32_t CREDITS_CHILD_LIST      = 0;         // the list (the dialog: its view)
const uint32_t CREDITS_CHILD_CHAPTERS  = 1;         // the dialog's drop list
const float    CREDITS_UNITS_PER_S     = 16.0f;
const uint32_t CREDITS_CHAPTER_FIRST   = 1;
const uint32_t CREDITS_CHAPTER_LAST    = 5;

// A category's child codes.
const uint32_t CREDITS_CODE_TITLE      = 0;
const uint32_t CREDITS_CODE_SUBTITLE   = 1;
const uint32_t CREDITS_CODE_CENTRED    = 2;             // up to 0x1000001
const uint32_t CREDITS_CODE_CENTRED_END = 0x1000002;
const uint32_t CREDITS_CODE_COLUMNS    = 0x1000003;     // odd offsets left, even right
const uint32_t CREDITS_CODE_COLUMNS_END = 0x11000003;

uint32_t GmCreditsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CreditsCategoryProc (const FrameMsgHdr & hdr, void * data, void * result);

#ifdef VD_TEST_BUILD
// The rolling form's offset and limit.
void CreditsGetScrollForTests (FrameId credits, float * offset, float * limit);
#endif
