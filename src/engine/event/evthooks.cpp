// The turn's hooks for input and for recording and playback. Until that layer installs
// its own, interactive turns poll no input and nothing is recorded or replayed.
#include "engine/event/evt_local.h"

static void NoInputPoll (EventContext *) {
}

static void NoInputUpdate (unsigned, unsigned, const void *) {
}

static void NoRecord (EventContext *, unsigned, unsigned, const void *, bool) {
}

static void NoContextStep (EventContext *) {
}

static const EventHooks s_emptyHooks = {
    NoInputPoll,
    NoInputUpdate,
    NoRecord,
    NoContextStep,   // flushStream
    NoContextStep,   // saveFile
    NoContextStep,   // clearRecorders
    NoContextStep,   // playbackTurn
};
static std::atomic<const EventHooks *> s_hooks(&s_emptyHooks);

const EventHooks & EventHooksGet () {
    return *s_hooks.load();
}

void EventHooksSet (const EventHooks * hooks) {
    s_hooks = hooks ? hooks : &s_emptyHooks;
}
