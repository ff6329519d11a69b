// The character info panel of the select screen (frame "Info"): the selected character's
// name, kind, chapter, level, professions and last location, read from the summary kept
// with its record, and the answers to the screen's questions about that summary.
//
// A summary that cannot be read, or one of the oldest version whose chapter is only
// guessed, shows one line in place of the details (text 460) and answers chapter -1,
// no professions (11) and flags 0.
//
// Contract: game thread only. Create it with UiCharInfoProc; the create param is the
// name of the character to show (null: none yet). A name (of message 75 or the create
// param) that the login client does not list is logged and changes nothing.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t UiCharInfoProc (const FrameMsgHdr & hdr, void * data, void * result);

// Messages; each question asserts that an answer place (uint32_t *, the result) is given.
const uint32_t UI_CHAR_INFO_MSG_GET_CHAPTER        = 70;   // -1 unknown
const uint32_t UI_CHAR_INFO_MSG_GET_PVP            = 71;
const uint32_t UI_CHAR_INFO_MSG_GET_PROF_PRIMARY   = 72;   // 11 none
const uint32_t UI_CHAR_INFO_MSG_GET_PROF_SECONDARY = 73;   // 11 none
const uint32_t UI_CHAR_INFO_MSG_GET_SUMMARY_VALID  = 74;
const uint32_t UI_CHAR_INFO_MSG_SHOW               = 75;   // data: const wchar_t * name

// Flags of the shown summary.
const uint32_t UI_CHAR_INFO_FLAG_PVP      = 0x1;
const uint32_t UI_CHAR_INFO_FLAG_VALID    = 0x2;
const uint32_t UI_CHAR_INFO_FLAG_VISIBLE  = 0x4;    // the summary's visFlag
const uint32_t UI_CHAR_INFO_PROF_NONE     = 11;
const uint32_t UI_CHAR_INFO_CHAPTER_NONE  = (uint32_t)-1;

// Child codes of its lines.
const uint32_t UI_CHAR_INFO_CHILD_CHAPTER     = 0;
const uint32_t UI_CHAR_INFO_CHILD_LEVEL       = 1;
const uint32_t UI_CHAR_INFO_CHILD_LOCATION    = 2;
const uint32_t UI_CHAR_INFO_CHILD_NAME        = 3;
const uint32_t UI_CHAR_INFO_CHILD_PROFESSIONS = 4;
const uint32_t UI_CHAR_INFO_CHILD_UNREADABLE  = 5;
const uint32_t UI_CHAR_INFO_CHILD_KIND        = 6;

// The panel's smallest measured size.
const float UI_CHAR_INFO_MIN_WIDTH  = 256;
const float UI_CHAR_INFO_MIN_HEIGHT = 140;
