// The game's item image and colour pick controls.
//
// The item image shows an inventory item, a PvP item or a PvP unlock as a slot: frame
// art, the icon from the icon cache, state overlays, a key label, a stack count and a
// tooltip. While the item's model file is not in the archive, a placeholder child
// covers it and fades out once the file has arrived. Item ids, PvP and unlock indexes
// reach it from servers through its callers: one the tables do not hold shows the
// placeholder icon (logged by the icon cache); a stack count is shown up to 9999.
//
// The colour pick shows a grid of colour swatches (item dyes or guild colours) as one
// radio group and reports the chosen one with notification 6 and its index.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"

//===========================================================================
// Item image
//===========================================================================
const uint32_t GM_CTL_ITEM_INVENTORY = 0;
const uint32_t GM_CTL_ITEM_PVP       = 1;
const uint32_t GM_CTL_ITEM_UNLOCK    = 2;
const uint32_t GM_CTL_ITEM_TYPES     = 3;       // also "none"

const uint32_t ITEM_STACK_SIZE_MAX   = 250;
const uint32_t GM_CTL_ITEM_COUNT_MAX = 9999;    // four digits
const uint32_t GM_CTL_ITEM_NO_OVERRIDE = 0xFFFFFFFF;

// Display flags (message 73).
const uint32_t GM_ITEM_NO_FRAME_A    = 0x0001;
const uint32_t GM_ITEM_NO_FRAME_B    = 0x0002;
const uint32_t GM_ITEM_DISABLED      = 0x0004;  // frame art 3, overlay 3, no tooltip
const uint32_t GM_ITEM_FADED         = 0x0008;  // overlay 2, icon alpha 192, no tooltip
const uint32_t GM_ITEM_COUNT         = 0x0020;
const uint32_t GM_ITEM_MARK          = 0x0040;
const uint32_t GM_ITEM_BADGE         = 0x0080;
const uint32_t GM_ITEM_TIP_ALT       = 0x0100;
const uint32_t GM_ITEM_PLACEHOLDER   = 0x0200;
const uint32_t GM_ITEM_NO_TIP        = 0x0400;
const uint32_t GM_ITEM_OVERLAY_1     = 0x0800;
const uint32_t GM_ITEM_FRAME_2       = 0x1000;

// Messages.
const uint32_t GM_ITEM_MSG_GET_ID       = 70;   // result: uint32_t
const uint32_t GM_ITEM_MSG_GET_COUNT    = 71;   // result: uint32_t
const uint32_t GM_ITEM_MSG_SET_COUNT    = 72;   // value: count or GM_CTL_ITEM_NO_OVERRIDE
const uint32_t GM_ITEM_MSG_SET_FLAGS    = 73;   // value
const uint32_t GM_ITEM_MSG_SET_KEY      = 74;   // value: key code
const uint32_t GM_ITEM_MSG_SET_ITEM     = 75;   // data: GmCtlItemSet
const uint32_t GM_ITEM_MSG_SET_SIZE     = 76;   // data: FrameSizeF

struct GmCtlItemSet {
    uint32_t second;            // PvP items: their icon key's second value
    uint32_t itemId;
    uint32_t type;
};
struct GmCtlItemCreate {
    uint32_t itemId;
    uint32_t second;
    uint32_t flags;
    uint32_t type;
};

uint32_t GmCtlItemImageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmCtlItemImagePendingProc (const FrameMsgHdr & hdr, void * data, void * result);

// How the slot is drawn, for the control and its tests.
// The label cell of a key code, -1 for none.
int      GmCtlItemKeyCell (uint32_t key);
// The digits of a stack count, most significant first; answers how many.
unsigned GmCtlItemCountDigits (uint32_t count, unsigned digits[4]);
// The frame art's colour by the item's flags.
uint32_t GmCtlItemRarityColor (uint32_t itemFlags);
// Whether the item's model file is in the archive.
bool     GmCtlItemFileExists (uint32_t itemId, uint32_t type);

// The tooltip an item image sets.
struct GmCtlItemTip {
    FrameProc proc;             // null: none
    uint32_t  param[3];
    unsigned  paramBytes;
    uint32_t  anchor, align;
};
void GmCtlItemChooseTip (uint32_t flags, uint32_t itemId, uint32_t type, uint32_t override, GmCtlItemTip * tip);

//===========================================================================
// Colour pick
//===========================================================================
const uint32_t GM_COLOR_KIND_ITEM  = 0;
const uint32_t GM_COLOR_KIND_GUILD = 1;

const uint32_t GM_COLOR_MSG_GET_SELECTED = 70;  // result: uint32_t
const uint32_t GM_COLOR_MSG_SELECT       = 71;  // value: index
const uint32_t GM_COLOR_MSG_SET_COLORS   = 72;  // data: GmColorSetColors
const uint32_t GM_SWATCH_MSG_SET         = 81;  // data: GmColorSwatchSet

struct GmColorPickCreate {
    const uint32_t * colors;
    uint32_t         kind;
    uint32_t         noColorFirst;
    uint32_t         count;
    uint32_t         rows;
    uint32_t         selected;      // 0xFFFFFFFF none
};
struct GmColorSetColors {
    const uint32_t * colors;
    uint32_t         selected;
};
struct GmColorSwatchSet {
    HFrameImageList  art;
    HFrameImageList  colors;
    uint32_t         noColor;
};

uint32_t GmCtlColorPickProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmCtlColorSwatchBaseProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmCtlColorSwatchProc (const FrameMsgHdr & hdr, void * data, void * result);
// The swatch art: four 32 x 32 images.
const uint32_t GM_COLOR_FILE_SWATCH = 175123;
