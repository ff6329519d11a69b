// The skill card: the large description card of a skill (icon, name, tag, description,
// up to four stat badges) that the skill lists and the capture dialog show, and a drag
// source of skills (drag kind GM_SKBAR_DRAG_SKILL, hot key GM_SKBAR_HOTKEY_LIST). The
// card's frame takes the form "GmCtlSkList-Description-Tag" while a tag shows, else
// "GmCtlSkList-Description-NoTag".
//
// Before a drag the card asks its parent: notification GM_CTL_SK_CARD_NOTIFY_CAN_DRAG
// {uint32_t * allowed, initially 0}, then GM_CTL_SK_CARD_NOTIFY_ICON_SIZE {FrameSizeF *
// size, initially 56 x 56}.
//
// Contract: game thread only. Skill ids are below SKILLS (the owner's; asserted). A row
// with both an energy and an adrenaline cost, or an energy upkeep and a health sacrifice,
// is a game-data fault: logged, and the first badge of the pair shown.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

const uint32_t GM_CTL_SK_CARD_MSG_SET_AGENT = 70;   // value: agent (0 none)
const uint32_t GM_CTL_SK_CARD_MSG_SET_FLAGS = 71;   // value: GM_CTL_SK_CARD_FLAG_*
const uint32_t GM_CTL_SK_CARD_MSG_SET_SKILL = 72;   // value: skill (0 none)

const uint32_t GM_CTL_SK_CARD_FLAG_DESATURATED = 0x1;
const uint32_t GM_CTL_SK_CARD_FLAG_TAG_A       = 0x2;   // tag text 903 (wins over B)
const uint32_t GM_CTL_SK_CARD_FLAG_TAG_B       = 0x4;   // tag text 904

const uint32_t GM_CTL_SK_CARD_NOTIFY_ICON_SIZE = 6;
const uint32_t GM_CTL_SK_CARD_NOTIFY_CAN_DRAG  = 7;

const uint32_t GM_CTL_SK_CARD_CHILD_ICON  = 0;
const uint32_t GM_CTL_SK_CARD_CHILD_STAT2 = 1;      // energy, else adrenaline
const uint32_t GM_CTL_SK_CARD_CHILD_STAT3 = 2;      // activation
const uint32_t GM_CTL_SK_CARD_CHILD_STAT4 = 3;      // recharge
const uint32_t GM_CTL_SK_CARD_CHILD_STAT1 = 4;      // upkeep, else sacrifice, else extra cost
const uint32_t GM_CTL_SK_CARD_CHILD_DESC  = 5;
const uint32_t GM_CTL_SK_CARD_CHILD_TAG   = 6;
const uint32_t GM_CTL_SK_CARD_CHILD_NAME  = 7;

const TextId   GM_CTL_SK_CARD_TEXT_TAG_A = 903;
const TextId   GM_CTL_SK_CARD_TEXT_TAG_B = 904;

uint32_t GmCtlSkCardProc (const FrameMsgHdr & hdr, void * data, void * result);
