// The game view's developer keys (see gmviewlocal.h).
//
// Least form until the developer keys exist: none is registered or handled. Examining
// the target (examine mode's request) is whole.
#include "vd/ui/game/gmviewlocal.h"
#include <cwchar>
#include "vd/agentview/agentview.h"
#include "vd/comm/commcli.h"
#include "vd/mission/missioncli.h"

void GmViewExamineTarget () {
    const uint32_t target = AvGetTarget();
    if (!MissionCliIsGameMaster() || !target)
        return;
    wchar_t command[16 + 10];
    swprintf(command, 16 + 10, L"/.examine %u", target);
    CommCliSendText(command, 0);
}

void GmViewRegisterDevKeys (FrameId) {}

bool GmViewOnDevKey (FrameId, uint32_t, uint32_t) {
    return false;
}

void GmViewOnDevKeyUp (FrameId, uint32_t, uint32_t) {}
