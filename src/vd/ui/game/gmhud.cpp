// The game view's heads-up display and floating dialogs.
//
// Least form until the HUD windows and the dialog table exist: the character's energy
// and health bars and the selection panel are created (the view's form places them by
// name); no dialog is reopened, and the NPC interaction dialogs (rows 25 and 55) are
// closed when they exist.
#include <initializer_list>
#include "base/rtl/err.h"
#include "vd/char/charcli.h"
#include "vd/ui/game/gmagentselection.h"
#include "vd/ui/game/gmagentstatus.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/gmviewlocal.h"

namespace {

const uint32_t NPC_DIALOG_ROWS[] = { 25, 55 };

const struct HudWindow {
    uint32_t        code;
    uint32_t        styles;
    FrameProc       proc;
    const wchar_t * name;
} s_hudWindows[] = {
    { GM_VIEW_CHILD_STAT_ENERGY, 0x92000, GmAgentStatusProc, L"StatEnergy" },
    { GM_VIEW_CHILD_STAT_HEALTH, 0xA2000, GmAgentStatusProc, L"StatHealth" },
    { GM_VIEW_CHILD_TARGET,      0,       GmAgentSelectionProc, L"Target" },
    { GM_VIEW_CHILD_START_MENU,  0x20,    GmStartMenuBarProc, L"StartMenuBar" },
};

} // namespace

void GmViewCreateHud (FrameId view) {
    for (const HudWindow & window : s_hudWindows)
        if (!FrameGetChild(view, window.code))
            FrameCreate(view, window.styles, window.code, window.proc, nullptr, window.name);
    GmViewHudSetCharacter(view);
}

void GmViewHudSetCharacter (FrameId view) {
    const uintptr_t agent = CharCliAgentGetControlled();
    for (uint32_t code : { GM_VIEW_CHILD_STAT_ENERGY, GM_VIEW_CHILD_STAT_HEALTH })
        if (const FrameId bar = FrameGetChild(view, code))
            FrameSendMsg(bar, AGENT_STATUS_MSG_SET_AGENT, (void *)agent, nullptr);
}

FrameId DialogGetFrame (FrameId view, uint32_t row) {
    return FrameGetChild(view, GM_VIEW_DIALOG_CHILD_BASE + row);
}

FrameId GmViewShowDialog (FrameId view, uint32_t row, bool show, void *) {
    ASSERT(row < GM_VIEW_DIALOGS && "dialog < arrsize(s_floatingDialogs)");
    const FrameId open = DialogGetFrame(view, row);
    if (!show && open)
        FrameDestroy(open);
    return show ? open : 0;
}

void GmViewToggleDialog (FrameId view, uint32_t row, void * createData) {
    GmViewShowDialog(view, row, !DialogGetFrame(view, row), createData);
}

void GmViewCloseAllDialogs (FrameId) {}

void GmViewCreatePlayHud (FrameId) {}

void GmViewRestoreHudWindow (FrameId, unsigned) {}

void GmViewCreateStartMenuIcons (FrameId) {}

void GmViewActivateStartMenuItem (FrameId, uint32_t) {}

void GmViewCloseNpcDialogs (FrameId view) {
    for (uint32_t row : NPC_DIALOG_ROWS)
        if (const FrameId dialog = FrameGetChild(view, GM_VIEW_DIALOG_CHILD_BASE + row))
            FrameDestroy(dialog);
}

void GmViewShowPartyTag (FrameId, uint32_t) {}
