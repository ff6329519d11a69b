/*
 * Drives an interactive event context by hand, on clocks that Turn moves. SetUp opens the window
 * with this platform and runs a first turn; the tests then post messages and call Turn, which runs
 * the scheduler once and puts the context's property context back. TearDown destroys the frames
 * before it ends the event context.
 */
#include "inputtest.h"
#include "base/rtl/prop.h"
#include "engine/event/evt_local.h"

namespace frametest {

namespace {

unsigned s_nowMs;
uint64_t s_counter;

void IdleAdd (unsigned (*) (unsigned, unsigned)) {}
void IdleRemove (unsigned (*) (unsigned, unsigned)) {}
void Quit () {}
unsigned NowMs () { return s_nowMs; }
uint64_t Counter () { return s_counter; }
uint64_t CounterToUs (uint64_t ticks) { return ticks; }
void NoSleep (unsigned) {}
void Wake () {}

const EventPlatform s_platform = { IdleAdd, IdleRemove, Quit, NowMs, Counter, CounterToUs, NoSleep, Wake };

void Start (const EventHandlerHdr &, const void *) {
    FrameInputRegisterHandlers();
}

const wchar_t CLASS_NAME[] = L"VdFrameInputTest";
const int WIDTH = 100;
const int HEIGHT = 80;

} // namespace

void InputTest::SetUp () {
    LayoutTest::SetUp();
    s_nowMs = 1000;
    s_counter = 0;
    ASSERT_NO_FATAL_FAILURE(Open(s_platform, CLASS_NAME, WIDTH, HEIGHT, Start));
    Turn();
    g_trace.Clear();
}

void InputTest::TearDown () {
    // Frames go while the context's handlers may still see them.
    for (char name = 'A'; name <= 'Z'; ++name)
        Behave(name) = ProcSetup();
    // The reactions were cleared first because they may refer to locals of the finished test body.
    if (FrameIsValid(m_root))
        FrameRootDestroy();
    EventQuit();
    // The limit lets a context that will not end fail the check below instead of hanging the run.
    for (int i = 0; i < 10 && EventContextCount(); ++i)
        Turn();
    EXPECT_EQ(0u, EventContextCount());
    PropContextSet(m_previous);
    Close();
    LayoutTest::TearDown();
}

void InputTest::Post (UINT message, WPARAM wParam, float x, float y) {
    // x units = pixel x * 10; y units = 800 - 10 * (pixel y + 1).
    const int px = (int)(x / 10);
    // For example y 150 gives pixel 64, and 800 - 10 * 65 is 150 again.
    const int py = (int)((790 - y) / 10);
    PostMessageW(m_window, message, wParam, MAKELPARAM(px, py));
}

void InputTest::PostKey (UINT message, WPARAM key) {
    // Bits 30 and 31 mark a key that was down and is now going up.
    const LPARAM up = message == WM_KEYUP ? (LPARAM)0xC0000000 : 0;
    PostMessageW(m_window, message, key, up | (LPARAM)MapVirtualKeyW((UINT)key, 0) << 16 | 1);
}

void InputTest::Turn () {
    // 16 ms and 16000 ticks are the same step, as CounterToUs counts a tick as 1 us.
    s_nowMs += 16;
    s_counter += 16000;
    EventSchedulerIdleProc(s_nowMs, 1);
    // A turn leaves the thread without a context: calls between turns act in the test's.
    if (EventContextCount())
        PropContextSet(m_context->property);
}

void AnswerElement (char name, uint32_t element) {
    ProcSetup & setup = Behave(name);
    auto previous = setup.react;
    setup.react = [element, previous] (const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_HIT_FRAME && *((FrameMsgHit *)data)->answer)
            *((FrameMsgHit *)data)->answer = element;
        return previous ? previous(hdr, data, result) : 0;
    };
}

} // namespace frametest
