// The social interface's contexts in their least form and the call-out modifier (see
// gmsocial.h).
#include "vd/ui/game/gmsocial.h"
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/mission/missioncli.h"

namespace {

const uint32_t KEY_CALLOUT = 148;

} // namespace

void AtnContextCreate () {}
void AtnContextDestroy () {}
void AtnContextReset () {}
void GuildContextCreate () {}
void GuildContextDestroy () {}
void GuildContextReset () {}
void ObContextCreate () {}
void ObContextDestroy () {}
void ObContextReset () {}

bool GmChatIsCalloutKeyDown () {
    if (MissionCliIsObserver())
        return false;
    unsigned index = 0;
    uint32_t osKey;
    while (FrameKeyEnumOsKeys(KEY_CALLOUT, &index, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}
