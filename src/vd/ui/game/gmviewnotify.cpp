// Child notifications of the game view, drops on the world, the party window and tags,
// the merchant and promotion windows and the item prompts.
#include "vd/char/charcli.h"
#include "vd/ui/game/gmviewlocal.h"

void GmViewOnChildNotify (FrameId, const FrameNotifyMsg &) {}

void GmViewOnDialogNotify (FrameId, uint32_t, const FrameNotifyMsg &) {}

void GmViewOnDragOver (FrameId, const FrameDragMsg &) {}

void GmViewOnDrop (FrameId, const FrameDragMsg &) {}

void GmViewShowPartyTag (FrameId, uint32_t) {}

void GmViewShowPartyWindow (FrameId, bool) {}

void GmViewPartyWindowAction (FrameId) {}

void GmViewOpenVendor (FrameId, const CharCliDialogHeader *) {}

void GmViewShowPromotion (FrameId, uint32_t, void *) {}

void GmViewItemPrompt (FrameId, const uint32_t[5]) {}

void GmViewMoveItem (FrameId, const GmViewMoveItemRequest &) {}

void GmViewDropItemPrompt (FrameId, uint32_t) {}

void GmViewSplitItemPrompt (FrameId, uint32_t, uint32_t, uint32_t) {}

void GmViewTradeBegin (FrameId, const uint32_t[2]) {}
