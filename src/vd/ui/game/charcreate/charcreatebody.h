// The body state's pages of character creation: the body scale slider (wizard row
// "BodyScale") that stands beside the previewed character and spans its height on
// screen, and the equipment colour group (row "ItemColor"): five pickers, one per
// creation slot 0..4, each with the slot's item and a row of the eight creation dyes.
//
// The slider sets the height property (-8..7) of the creation context; it follows the
// character's extent that the pre-game scene reports (uipregame.h, message 73), moving
// only when the bottom moved by more than 10 %, and fades out while the scene has no
// answer. The pickers set slot dyes through the context and the helmet option: a head
// dye turns the helmet preview on. A head item of profession 6 or 9 has no dye row.
//
// Contract: game thread only. The pages take the creation context (CharCreateContext *)
// as create param (the colour group asserts "m_context"); a picker's slot must be below
// EQUIPMENT_SLOTS ("m_slot < EQUIPMENT_SLOTS"). Items and colours from the server that
// the pickers do not know are shown empty and unselected.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t CharCreateBodyScaleProc (const FrameMsgHdr & hdr, void * data, void * result);
// The slider, in front of the engine slider (vertical); create param CtlSliderRange *.
uint32_t CharCreateScaleSliderProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CharCreateItemColorProc (const FrameMsgHdr & hdr, void * data, void * result);
// A picker; create param: the creation slot as a value.
uint32_t CharCreateColorPickerProc (const FrameMsgHdr & hdr, void * data, void * result);

// Body scale page.
const uint32_t CHARCREATE_BODY_CHILD_LABEL   = 0;
const uint32_t CHARCREATE_BODY_CHILD_SLIDER  = 1;
const uint32_t CHARCREATE_BODY_CHILD_MARKER  = 2;
const uint32_t CHARCREATE_BODY_MSG_TRACK     = 71;   // data: HGrModel, the slider's track (a duplicate)
const int32_t  CHARCREATE_HEIGHT_MIN         = -8;
const int32_t  CHARCREATE_HEIGHT_MAX         = 7;
// The track's sway: amplitude (texture units) and pace (radians a second).
const float    CHARCREATE_SWAY_AMPLITUDE     = 0.011021f;
const float    CHARCREATE_SWAY_PACE          = 5.737337f;
const float    CHARCREATE_BODY_MOVE          = 0.1f;    // relative change of the bottom that moves the slider

// The height property of a packed appearance word as the slider shows it, -8..7.
int32_t CharCreateHeightOf (uint32_t appearance);

// Colour group: pickers are children 0..4 (the creation slot), labels 5..9.
const unsigned CHARCREATE_COLOR_PICKERS      = 5;
const uint32_t CHARCREATE_COLOR_CHILD_LABEL  = 5;    // + slot
const float    CHARCREATE_COLOR_DIM          = 0.1f;
// The picker that starts bright: the torso's for profession 6, else the head's.
uint32_t CharCreateColorBrightSlot (uint32_t profession);
// Professions whose head picker has no dye row.
bool CharCreateColorNoHelmColor (uint32_t profession);

// Colour picker.
const uint32_t CHARCREATE_PICKER_CHILD_SHOW_HEAD = 0;   // the head picker only
const uint32_t CHARCREATE_PICKER_CHILD_ICON      = 1;
const uint32_t CHARCREATE_PICKER_CHILD_COLORS    = 2;
const uint32_t CHARCREATE_PICKER_MSG_COLOR       = 70;  // value: colour id
const uint32_t CHARCREATE_PICKER_MSG_ITEM        = 71;  // value: item id, 0 none
const uint32_t CHARCREATE_PICKER_MSG_REFRESH     = 72;
// Notifications of a picker to the group.
const uint32_t CHARCREATE_PICKER_NOTIFY_SHOW_HEAD = 6;  // value1: 1 shown, 0 not
const uint32_t CHARCREATE_PICKER_NOTIFY_DYE       = 7;  // value1: slot, value2: dye index
