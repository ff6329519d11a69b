// The skill tome dialog (floating row "SkillTome"): the account's unlocked skills of the
// tome's profession, elite or not as the tome is, from campaigns the account owns; Learn
// uses the tome on the selected new skill (client message 115). It closes when the
// controlled character loses the tome's profession or the tome leaves its bag.
//
// The offer comes from the server: a tome item of 0 or a profession beyond the table is
// logged and the dialog closes.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct GmSkTomeCreate {
    uint32_t item;
    uint32_t profession;    // 1..10
    uint32_t elite;
};

const uint32_t GM_SK_TOME_CHILD_LEARN  = 0;
const uint32_t GM_SK_TOME_CHILD_CANCEL = 1;
const uint32_t GM_SK_TOME_CHILD_LIST   = 2;
const uint32_t GM_SK_TOME_CHILD_TEXT   = 3;

uint32_t GmSkTomeProc (const FrameMsgHdr & hdr, void * data, void * result);
