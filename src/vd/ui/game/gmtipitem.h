// The item tooltips: frame procedures for FrameSetTip that describe an item with the
// item client's name builders. Each lays out a name (child 1, text style 7) above a
// description (child 0; text 1 when there is none), within 400 units, and builds them
// again when the item changes (0x10000104). They keep ids only, never item data: an
// item that went keeps the text it had.
//
// Create records (32-bit words; name flags 255 give everything):
//   GmTipItemProc          {item id, name flags}; tip style 0x1000 describes the item
//                          for the level of the character wearing its inventory
//   GmTipItemPvpProc       {PvP item index, name flags}
//   GmTipItemUnlockProc    {account unlock index, name flags}
//   GmTipItemFlagsProc     {item id, quantity, name flags}
//   GmTipItemStackProc     {item id, stack size (non-zero), name flags}: adds a line with
//                          how many stacks the item makes (child 2)
//   GmTipItemPairProc      {item id, second item id, name flags}: a second name (child 3)
//                          and description (child 2) below
//   GmTipItemElementProc   {element index}: a material's name and kind
//
// Game thread only. A missing record, a second create, a zero item id or stack size
// assert; indexes the tables do not hold are logged and show nothing.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_TIP_ITEM_STYLE_OWNER_LEVEL = 0x1000;
const float    GM_TIP_ITEM_WIDTH_MAX        = 400;
const float    GM_TIP_ITEM_GAP              = 5;

const uint32_t GM_TIP_ITEM_CHILD_DESC        = 0;
const uint32_t GM_TIP_ITEM_CHILD_NAME        = 1;
const uint32_t GM_TIP_ITEM_CHILD_DESC2       = 2;   // the pair's; the stack line
const uint32_t GM_TIP_ITEM_CHILD_STACK       = 2;
const uint32_t GM_TIP_ITEM_CHILD_NAME2       = 3;

uint32_t GmTipItemProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemPairProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemFlagsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemPvpProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemUnlockProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemStackProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemElementProc (const FrameMsgHdr & hdr, void * data, void * result);
