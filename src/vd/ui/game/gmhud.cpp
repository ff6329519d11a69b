// The game view's heads-up display and floating dialogs.
//
// Least form until the HUD windows and the dialog table exist: nothing is created or
// reopened, and the NPC interaction dialogs (rows 25 and 55) are closed when they exist.
#include "vd/ui/game/gmviewlocal.h"

namespace {

const uint32_t NPC_DIALOG_ROWS[] = { 25, 55 };

} // namespace

void GmViewCreateHud (FrameId) {}

void GmViewCloseNpcDialogs (FrameId view) {
    for (uint32_t row : NPC_DIALOG_ROWS)
        if (const FrameId dialog = FrameGetChild(view, GM_VIEW_DIALOG_CHILD_BASE + row))
            FrameDestroy(dialog);
}

void GmViewShowPartyTag (FrameId, uint32_t) {}
