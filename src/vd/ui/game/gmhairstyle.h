// The hair stylist (GmHairStyleProc, the floating dialog "HairStyle"): the player picks a
// face, hair style, hair colour, skin colour and height, optionally the other sex, sees
// the result on a large doll in the own equipment, and spends a stylist credit of the
// account on it (CharCliChangeAppearance). No create parameter.
//
// Choices are stored with wrapping: one past the highest becomes 0, anything larger (-1
// seen unsigned) the highest. A picker's click past its icons asserts.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmHairStyleProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmStylistPreviewProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmStylistPickerProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmStylistIconProc (const FrameMsgHdr & hdr, void * data, void * result);

// Children of the dialog (both labels of height and skin carry code 8).
const uint32_t GM_HAIR_CHILD_APPLY        = 0;
const uint32_t GM_HAIR_CHILD_CANCEL       = 1;
const uint32_t GM_HAIR_CHILD_RANDOM       = 3;
const uint32_t GM_HAIR_CHILD_PREVIEW      = 4;
const uint32_t GM_HAIR_CHILD_INFO         = 10;
const uint32_t GM_HAIR_CHILD_COST         = 11;
const uint32_t GM_HAIR_CHILD_SEX          = 12;
const uint32_t GM_HAIR_CHILD_HELM         = 13;
const uint32_t GM_HAIR_CHILD_STYLE_PICKER = 14;
const uint32_t GM_HAIR_CHILD_COLOR_PICKER = 15;
const uint32_t GM_HAIR_CHILD_FACE_PICKER  = 16;
const uint32_t GM_HAIR_CHILD_SKIN_PICKER  = 17;
const uint32_t GM_HAIR_CHILD_SIZE         = 18;
const uint32_t GM_HAIR_CHILD_PROMPT       = 19;     // the confirmation or the no-credit notice

// Account features whose credits the stylist spends: a look, or a look with another sex.
const uint32_t GM_HAIR_FEATURE_LOOK       = 101;
const uint32_t GM_HAIR_FEATURE_SEX        = 102;
const uint32_t GM_HAIR_HEIGHTS            = 16;

// The appearance word base with the choices written in (hair style below 64, hair
// colour, skin and face below 32, height below 16 stored as (height & 15) - 8; an
// out-of-range choice keeps base's value) and, with sexChange, the other sex.
uint32_t GmStylistComposeAppearance (uint32_t base, uint32_t hairStyle, uint32_t hairColor, uint32_t skinColor,
             uint32_t face, uint32_t height, bool sexChange);
// The style the hair colour icons show for a (profession, sex, style): a few styles hide
// the hair and stand in for another; any other comes back as it is.
uint32_t GmHairStyleSubstituteStyle (uint32_t profession, uint32_t sex, uint32_t style);
// value stored against highest: highest + 1 wraps to 0, anything larger to highest.
uint32_t GmHairStyleWrap (uint32_t value, uint32_t highest);
// The cost text for a change: the sex credit's when the sex changes or only sex credits
// are left, else the look credit's.
uint32_t GmHairStyleCostText (bool sexChange, uint32_t lookCredits, uint32_t sexCredits);
