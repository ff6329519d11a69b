// Event timers: one-shot calls on the context's thread, measured on game time and fired
// in the turn between the queued events and the render.
#include "engine/event/evt_local.h"
#include "base/rtl/err.h"

// Shared by every timer call: no stop flag, no result.
static const EventHandlerHdr s_timerHdr = { 0, EVENT_TIMER, sizeof(EventTimerData), nullptr, nullptr };

void EventTimerSet (float seconds, EventHandler handler, unsigned key) {
    EventContext * context = EventContextFromThread();
    ASSERT(handler);
    // Whole milliseconds, truncated toward zero, added as 32-bit values.
    uint32_t delay = (uint32_t)(int64_t)(seconds * 1000.0f);
    EventTimer * timer = new EventTimer;
    timer->handler = handler;
    timer->key     = key;
    timer->setTime = context->gameTime;
    timer->SetPriority((int32_t)(context->gameTime + delay));
    context->timers.Add(timer);

    EventTimer * first = context->timers.Head();
    ASSERT(first);
    EventContextDueNoLater(context, (uint32_t)first->Priority());
}

void EventTimerKill (EventHandler handler, unsigned key) {
    EventContext * context = EventContextFromThread();
    for (unsigned i = 0; i < context->timers.Count(); ++i) {
        EventTimer * timer = context->timers.At(i);
        if (timer->handler == handler && timer->key == key) {
            context->timers.Remove(i);
            delete timer;
            return;
        }
    }
}

void EventTimersFire (EventContext * context, uint32_t gameTime) {
    // Timers set by a handler with a due time not after gameTime fire in this loop too.
    while (EventTimer * timer = context->timers.Head()) {
        if ((int32_t)((uint32_t)timer->Priority() - gameTime) > 0)
            break;
        context->timers.Remove(0);
        EventHandler handler = timer->handler;
        EventTimerData data = { timer->key, (float)(uint32_t)(gameTime - timer->setTime) / 1000.0f };
        delete timer;
        ASSERT(handler);
        handler(s_timerHdr, &data);
    }
}

bool EventTimersFirstDue (EventContext * context, uint32_t * due) {
    EventTimer * timer = context->timers.Head();
    if (!timer)
        return false;
    *due = (uint32_t)timer->Priority();
    return true;
}

void EventTimersFree (EventContext * context) {
    while (EventTimer * timer = context->timers.Head()) {
        context->timers.Remove(0);
        delete timer;
    }
}
