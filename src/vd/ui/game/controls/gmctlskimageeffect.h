// The overlays a skill image lays over its icon (gmctlskimage.h): each is a child frame
// with a procedure of its own, created and destroyed by the skill image as its owner
// switches states. Pictures are image lists made at class registration.
//
// Contract: game thread only. Values out of their ranges (a key above KEYS, a weapon type
// above SKILL_STIPULATIONS_WEAPON_TYPES, a download wait without a file id) are the skill
// image's own bookkeeping and assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmSkImageMarkerProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageChargeProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageDurationProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageUnavailableProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageDimProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageHotKeyProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageDownloadProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageHoverProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImagePendingProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageActiveProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageIdleProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageRechargeProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageRequirementProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkImageDropHighlightProc (const FrameMsgHdr & hdr, void * data, void * result);

// Messages.
const uint32_t GM_SK_CHARGE_MSG_FILL        = 70;   // data: const float * fraction
const uint32_t GM_SK_CHARGE_MSG_FLASH       = 71;   // data: const float * seconds
const uint32_t GM_SK_DURATION_MSG_COLOR     = 70;   // data: const uint32_t * ARGB
const uint32_t GM_SK_DURATION_MSG_TIMES     = 71;   // data: const GmCtlSkImageTimes *
const uint32_t GM_SK_HOTKEY_MSG_KEY         = 70;   // value: key code
const uint32_t GM_SK_RECHARGE_MSG_TIMES     = 70;   // data: const GmCtlSkImageTimes *
const uint32_t GM_SK_REQUIREMENT_MSG_QUERY  = 70;   // result: uint32_t failed
const uint32_t GM_SK_REQUIREMENT_MSG_SET    = 71;   // data: const GmSkRequirementSet *; result: uint32_t changed

struct GmSkRequirementSet {
    uint32_t providedLink, requiredLink, weaponType, failed;
};

// The animated strips: 16 frames of 1/16 s.
const unsigned GM_SK_STRIP_FRAMES = 16;
const float    GM_SK_STRIP_STEP   = 1.0f / 16;

// The charge bar's flash: a countdown that leaves the bar steady until the next toggle
// time (at most 4 s before the end) and then blinks faster as it runs out.
struct GmSkChargeFlash {
    float left;                 // seconds; +infinity: no flash
    float nextToggle;
    bool  flag;                 // drawn full
};
void GmSkChargeFlashStart (GmSkChargeFlash * flash, float seconds);
// One tick; true when the bar must be drawn again.
bool GmSkChargeFlashTick (GmSkChargeFlash * flash, float elapsed);

// The charge bar's two bands in the content rectangle r (y up): the upper band from the
// fill line to the top, drawn from the picture rectangle {0, 0, 1, 1 - f}, and the lower
// from the bottom to the line, from {0, 1 - f, 1, 1}; the flag puts the line at the bottom.
struct GmSkChargeBand {
    FrameRectF rect;
    float      v0, v1;          // picture rows, 0 at the top
};
void GmSkChargeBands (const FrameRectF & r, float fill, bool flag, GmSkChargeBand bands[2]);

// The duration bar's value and rate (per second) for {remaining, total}.
void GmSkDurationValue (float remaining, float total, float maximum, float * value, float * rate);

// Images of the badges, -1 for none; the key labels are the item image's (GmCtlItemKeyCell).
int  GmSkProvidedLinkImage (uint32_t link);
int  GmSkRequiredLinkImage (uint32_t link);
int  GmSkWeaponImage (uint32_t weaponType);
