// Reading the skill events (see gmskevent.h).
#include "vd/ui/game/gmskevent.h"
#include <cmath>
#include <cstring>
#include "base/rtl/log.h"
#include "vd/const/constskill.h"

namespace {

// Turns a raw broadcast into a GmSkEvent: two id words, then a float for a start message.
const uint32_t AGENT_TERM = 0xFFFFFF;

} // namespace

// The ids are stored before they are checked, so after a false result the event may hold bad ones.
bool GmSkEventRead (uint32_t msgId, const void * data, GmSkEvent * event) {
    *event = {};
    if (!data)
        return false;
    const uint32_t * words = (const uint32_t *)data;
    event->agent = words[0];
    event->skill = words[1];
    if (!event->agent || event->agent >= AGENT_TERM || !event->skill || event->skill >= SKILLS) {
        LogMsg(2, "Skill event %#x of agent %u, skill %u: out of range, dropped", msgId, event->agent, event->skill);
        return false;
    }
    if (msgId == AV_UI_MSG_SKILL_STARTED) {
        float seconds;
        // The third word holds float bits; memcpy reads them without breaking aliasing rules.
        memcpy(&seconds, words + 2, sizeof(seconds));
        if (!std::isfinite(seconds) || seconds < 0) {
            LogMsg(2, "Skill event of agent %u, skill %u: length %g read as 0", event->agent, event->skill,
                   (double)seconds);
            seconds = 0;
        }
        event->seconds = seconds;
    }
    return true;
}
