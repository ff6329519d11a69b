// The turn's hooks for input and for recording and playback; tests put their own in.
#include "engine/event/evt_local.h"

static const EventHooks s_hooksDefault = {
    EventInputPoll,
    EventInputUpdate,
    EventRecord,
    EventRecordFlushStream,
    EventRecordSaveFile,
    EventRecordClear,
    EventPlaybackTurn,
};
static std::atomic<const EventHooks *> s_hooks(&s_hooksDefault);

const EventHooks & EventHooksGet () {
    return *s_hooks.load();
}

void EventHooksSet (const EventHooks * hooks) {
    s_hooks = hooks ? hooks : &s_hooksDefault;
}
