// The item tooltips of the inventory interface. Least form: each shows nothing of its
// own; the item image sets them as the inventory interface will fill them.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Create params: {item id, 255}; the flags form {item id, count, 255}; the pair form (a
// weapon and its off-hand item) {item id, second item id, 255}.
uint32_t GmTipItemProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemPairProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemFlagsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemPvpProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTipItemUnlockProc (const FrameMsgHdr & hdr, void * data, void * result);
