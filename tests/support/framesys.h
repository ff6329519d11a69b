// The frame system started on an event context of the test's own: the context runs on a
// platform of the test (no workers, a clock the test moves), and the test raises its
// events itself: ticks, renders, resizes and input reach the frame system's handlers as
// they would in a turn. Header only, for test programs linked with the frame layer.
#pragma once
#include <gtest/gtest.h>
#include "base/rtl/prop.h"
#include "engine/event/evt_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"

namespace framesys {

inline unsigned & NowMs () {
    static unsigned s_nowMs = 1000;
    return s_nowMs;
}

inline const EventPlatform & Platform () {
    static const EventPlatform s_platform = {
        [] (unsigned (*) (unsigned, unsigned)) {},
        [] (unsigned (*) (unsigned, unsigned)) {},
        [] () {},
        [] () { return NowMs(); },
        [] () { return (uint64_t)NowMs() * 1000; },
        [] (uint64_t ticks) { return ticks; },
        [] (unsigned) {},
        [] () {},
    };
    return s_platform;
}

class CFrameSystem {
public:
    // A context of the flags current on this thread, started, with the frame system on
    // a new device of the installed driver.
    void Start (unsigned flags) {
        OpenContext(flags);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        FrameInit(m_device);
    }
    // Shuts the frame system down and ends the context.
    void Stop () {
        if (!m_context)
            return;
        FrameShutdown();
        CloseContext();
        GrDeviceDestroy(m_device);
        m_device = nullptr;
    }
    // The context alone, started and current on this thread, for a test that starts
    // the frame system its own way.
    void OpenContext (unsigned flags) {
        EventSetPlatform(&Platform());
        EventSetFrameRate(0);
        EventContextCreateParams params = {};
        params.flags = flags;
        m_context = EventContextInit(params);
        PropContextSet(m_context->property);
        const struct { uint64_t realTime; uint32_t clockMs, paramBytes; } start = { 116444736000000000ull, 1000, 0 };
        EventContextRaise(m_context, EVENT_START, sizeof(start), &start, false, true);
    }
    // Ends the context and the scheduler's platform.
    void CloseContext () {
        PropContextSet(nullptr);
        EventQuit();
        for (int i = 0; i < 10 && EventContextCount(); ++i) {
            NowMs() += 1000;
            EventSchedulerIdleProc(NowMs(), 1);
        }
        EXPECT_EQ(0u, EventContextCount());
        EventSchedulerReset();
        EventSetPlatform(nullptr);
        m_context = nullptr;
    }
    template <class T>
    void Raise (unsigned id, const T & data) {
        EventContextRaise(m_context, id, sizeof(data), &data, false, true);
    }
    void Resize (uint32_t width, uint32_t height) {
        Raise(EVENT_RESIZED, EventScreenSize { width, height });
    }
    // A tick and a render of ms.
    void Turn (uint32_t ms) {
        Raise(EVENT_TICK, ms);
        Raise(EVENT_RENDER, ms);
    }
    // A press and release of button 0 at a point of the screen (fractions from its
    // lower-left corner).
    void Click (float x, float y) {
        EventMouseData mouse = { EVENT_BUTTON_NONE, 0, x, y, 0, 0 };
        Raise(EVENT_MOUSE_MOVE, mouse);
        mouse.button = 0;
        mouse.buttons = 1;
        Raise(EVENT_BUTTON_DOWN, mouse);
        mouse.buttons = 0;
        Raise(EVENT_BUTTON_UP, mouse);
    }

    EventContext * m_context = nullptr;
    HGrDevice      m_device = nullptr;
};

} // namespace framesys
