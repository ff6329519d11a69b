// The skill placement dialog (floating row "DlgSkillPlace"): a newly acquired skill is
// put into a slot of the controlled character's skill bar. Clicking a slot icon picks it
// (dimmed, the new skill shown just above it) and enables Equip, which sends the hot key
// (client message 66); closing it any other way sends -1 (later). Its forms:
// "GmSkillPlace" for a skill the account owns, "GmSkillPlace-NotOwned" otherwise.
//
// The prompt comes from the server: a skill id beyond the skill table is logged and the
// dialog answers "later" and closes.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The create record, as the character client posts the prompt.
struct GmSkPlaceCreate {
    uint32_t skill;
    uint32_t agent;         // who taught it
    uint32_t owned;
};

const uint32_t GM_SK_PLACE_CHILD_TITLE   = 0;
const uint32_t GM_SK_PLACE_CHILD_LEARNED = 1;
const uint32_t GM_SK_PLACE_CHILD_INFO    = 2;
const uint32_t GM_SK_PLACE_CHILD_NO_ROOM = 3;
const uint32_t GM_SK_PLACE_CHILD_LATER   = 4;
const uint32_t GM_SK_PLACE_CHILD_EQUIP   = 5;
const uint32_t GM_SK_PLACE_CHILD_CANCEL  = 6;
const uint32_t GM_SK_PLACE_CHILD_BORDER  = 7;
const uint32_t GM_SK_PLACE_CHILD_NEW     = 8;     // the new skill over the picked slot
const uint32_t GM_SK_PLACE_CHILD_SLOT0   = 9;     // 9..16: hot keys 0..7
const uint32_t GM_SK_PLACE_SLOTS         = 8;
const uint32_t GM_SK_PLACE_NONE          = 0xFFFFFFFF;

uint32_t GmSkPlaceProc (const FrameMsgHdr & hdr, void * data, void * result);
// A slot icon: a skill image that grows 10 % on each side under the mouse and gives its
// skill the skill tooltip.
uint32_t GmSkPlaceIconProc (const FrameMsgHdr & hdr, void * data, void * result);
