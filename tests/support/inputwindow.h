// A window of the test's own whose messages reach an interactive event context as real
// input: the window queues every message it receives for the platform's input poll,
// and the context (on a scheduler platform of the test, turned by hand) makes events
// of them each turn. Header only, for test programs linked with the event layer.
//
//     Open(platform, L"VdMyTest", 100, 80, Start);   // in SetUp: the thread then works
//                                                    // in the context's property context
//     ... EventQuit() and turns until the context has ended ...
//     Close();                                       // in TearDown
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include "base/os/win32/osinput.h"
#include "base/rtl/prop.h"
#include "engine/event/evt_local.h"

namespace inputwindow {

inline LRESULT CALLBACK QueueProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OsInputQueueMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

class CInputWindow {
protected:
    // Input reset, the platform at frame rate 0, a popup window of width x height pixels,
    // and an interactive context whose start event runs start; the window is then told
    // its size, which the context's first turn takes in. With a record stream the context
    // records its events into it; with a playback source it replays what the source feeds.
    void Open (const EventPlatform & platform, const wchar_t className[], int width, int height, EventHandler start,
        CEventRecordStream * record = nullptr, CEventPlaybackSource * playback = nullptr) {
        EventInputReset();
        EventSetPlatform(&platform);
        EventSetFrameRate(0);

        m_className = className;
        WNDCLASSW wc = {};
        wc.lpfnWndProc   = QueueProc;
        wc.hInstance     = GetModuleHandleW(nullptr);
        wc.lpszClassName = className;
        RegisterClassW(&wc);
        m_window = CreateWindowW(className, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, wc.hInstance,
            nullptr);
        ASSERT_TRUE(m_window);

        EventContextCreateParams params = {};
        params.flags        = EVENT_CONTEXT_FLAG_INTERACTIVE | (playback ? EVENT_CONTEXT_FLAG_PLAYBACK : 0);
        params.startHandler = start;
        params.recordStream = record;
        params.playbackSource = playback;
        m_context = EventContextInit(params);
        m_previous = PropContextGet();
        PropContextSet(m_context->property);
        PostMessageW(m_window, WM_SIZE, 0, MAKELPARAM(width, height));
    }

    // After the context has ended: the scheduler, platform and input reset, the window
    // and its class gone. The property context the thread had before Open is
    // m_previous, for the test to set back when it sees fit.
    void Close () {
        EventSchedulerReset();
        EventSetPlatform(nullptr);
        EventInputReset();
        if (m_window)
            DestroyWindow(m_window);
        UnregisterClassW(m_className.c_str(), GetModuleHandleW(nullptr));
        m_window = nullptr;
        m_context = nullptr;
    }

    HWND           m_window = nullptr;
    EventContext * m_context = nullptr;
    PropContext *  m_previous = nullptr;

private:
    std::wstring   m_className;
};

} // namespace inputwindow
