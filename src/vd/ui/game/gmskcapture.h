// The skill capture dialog (floating row "DlgSkillCapture"): the skills of the bosses the
// player defeated, one to capture. Capturing sends the choice (client message 97); every
// other way of closing declines the offer (96). A skill learned meanwhile turns its entry
// into a known one; the end of the offer (0x10000053) closes the dialog.
//
// The offer comes from the server: an offer without bosses and skills ids past the skill
// table are logged; the dialog shows the rest, or declines and closes when nothing is left.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The create record, as the character client posts the offer.
struct GmSkCaptureCreate {
    uint32_t         bossCount;
    const uint32_t * bosses;        // agent ids
    uint32_t         skillCount;
    const uint32_t * skills;
};

const uint32_t GM_SK_CAPTURE_CHILD_CAPTURE = 0;
const uint32_t GM_SK_CAPTURE_CHILD_CANCEL  = 1;
const uint32_t GM_SK_CAPTURE_CHILD_BOSSES  = 2;
const uint32_t GM_SK_CAPTURE_CHILD_LIST    = 3;
const uint32_t GM_SK_CAPTURE_CHILD_TEXT    = 4;
const uint32_t GM_SK_CAPTURE_CHILD_STATUS  = 5;

// Entry flags of the acquisition dialogs: a skill the character knows is shown
// desaturated and tagged.
const uint32_t GM_SK_ENTRY_KNOWN = 3;
const uint32_t GM_SK_ENTRY_NEW   = 0;

uint32_t GmSkCaptureProc (const FrameMsgHdr & hdr, void * data, void * result);
