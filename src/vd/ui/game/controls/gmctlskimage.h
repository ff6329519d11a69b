// The skill image control: a skill's icon inside a frame cell chosen by the skill's
// type, plain or desaturated, with up to fifteen overlay children (gmctlskimageeffect.h,
// the capture flash of gmctlskcapture.h) that its owner switches on and off with the
// control messages below. Icons come from the shared icon cache (skillimage.h); an icon
// not yet in the archive shows the download wait until it arrives.
//
// Contract: game thread only. Skill ids below SKILLS and key codes up to KEYS are the
// owners' (server ids reach them through their clients' checks): others assert, as do
// a missing model out pointer (71) and a missing flash duration (74). The requirement
// messages (style GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) reach only frames
// with that style.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

const uint32_t GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME                  = 0x1000;
const uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

const uint32_t GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE       = 70;  // none
const uint32_t GM_CTL_SKILL_IMAGE_MSG_GET_MODEL          = 71;  // data: GmCtlSkImageModel * (out)
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_AGENT          = 72;  // value: agent id
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_CHARGE         = 73;  // data: const GmCtlSkImageCharge * or null
const uint32_t GM_CTL_SKILL_IMAGE_MSG_FLASH_CHARGE       = 74;  // data: const float * seconds
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_MARKED         = 75;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED    = 76;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DURATION       = 77;  // data: const GmCtlSkImageTimes * or null
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE    = 78;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DIMMED         = 79;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY         = 80;  // value: key code, KEYS for none
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_HOVER          = 81;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_PENDING        = 82;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE         = 83;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE       = 84;  // data: const GmCtlSkImageTimes * or null
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DROP_HIGHLIGHT = 85;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY   = 86;  // value: boolean
const uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_SKILL          = 87;  // value: skill id
#if defined(VD_TEST_BUILD)
// Test builds, for a run driven from outside: what the image shows, GM_CTL_SKILL_IMAGE_
// WAITING while its icon's file has not come or its download wait still shows.
const uint32_t GM_CTL_SKILL_IMAGE_MSG_IS_SETTLED       = 88;  // result: uint32_t * (out)
const uint32_t GM_CTL_SKILL_IMAGE_WAITING = 0, GM_CTL_SKILL_IMAGE_NO_SKILL = 1, GM_CTL_SKILL_IMAGE_SHOWN = 2;
#endif

// The overlay children by child code.
enum EGmSkImageChild : uint32_t {
    GM_SK_IMAGE_CHILD_MARKER, GM_SK_IMAGE_CHILD_CHARGE, GM_SK_IMAGE_CHILD_CAPTURE, GM_SK_IMAGE_CHILD_DURATION,
    GM_SK_IMAGE_CHILD_UNAVAILABLE, GM_SK_IMAGE_CHILD_DIM, GM_SK_IMAGE_CHILD_HOTKEY, GM_SK_IMAGE_CHILD_DOWNLOAD,
    GM_SK_IMAGE_CHILD_HOVER, GM_SK_IMAGE_CHILD_PENDING, GM_SK_IMAGE_CHILD_ACTIVE, GM_SK_IMAGE_CHILD_IDLE,
    GM_SK_IMAGE_CHILD_RECHARGE, GM_SK_IMAGE_CHILD_REQUIREMENT, GM_SK_IMAGE_CHILD_DROP_HIGHLIGHT,
    GM_SK_IMAGE_CHILDREN
};

struct GmCtlSkImageCharge {
    uint32_t current, needed;
};
struct GmCtlSkImageTimes {
    float remaining, total;         // seconds
};
struct GmCtlSkImageModel {
    HGrModel model;                 // a clone the caller closes
    float    texRect[4];
};

uint32_t GmCtlSkImageProc (const FrameMsgHdr & hdr, void * data, void * result);
// Whether a skill id names a skill this control can show: below SKILLS, not 0, with an
// icon file id a path can hold. Ids that come from a server are checked with it first.
bool     GmCtlSkImageCanShow (uint32_t skillId);

namespace Controls {
namespace SkillImage {

const uint32_t ICON_FILE_EMPTY  = 265559;       // the empty skill's icon
const uint32_t ICON_FILE_FRAMES = 265556;       // the frames atlas: twelve 56 x 56 cells
const unsigned ICON_GEOSETS     = 12;
const unsigned FRAMES_ATLAS     = 256;
const unsigned FRAMES_CELL      = 56;

// The geoset (frame cell) a skill is drawn with under the control's styles.
unsigned GetIconGeoset (uint32_t skill, uint32_t styles);
// The atlas cell of a geoset: its texel origin (c, b).
void     GetGeosetCell (unsigned geoset, unsigned * c, unsigned * b);
// The bar colour of a skill's type (ARGB).
uint32_t GetTypeColor (uint32_t skill, uint32_t styles);

// What the requirement overlay shows: links 0..5 (6 none), weapon type 0..8 (9 none).
const uint32_t LINK_NONE   = 6;
const uint32_t WEAPON_NONE = 9;
struct Requirements {
    uint32_t providedLink, requiredLink, weaponType;
    bool     failed;
};
Requirements GetRequirements (uint32_t skill, uint32_t agent, uint32_t styles);

} // namespace SkillImage
} // namespace Controls
