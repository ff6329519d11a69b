// Input events: the platform's records converted into events, the dispatched state, and
// posted window messages reaching handlers through the interactive context's poll.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "evttest.h"
#include "base/os/win32/osinput.h"
#include "support/inputwindow.h"

using namespace evttest;

namespace {

// Input is checked as lines of text: events are turned into strings and compared in order with the
// expected lists. The InputTest cases feed single platform records through Convert and drain the
// queue with Take, which also advances the dispatched state that the key and button queries read.
// PollTest instead posts real window messages and lets a scheduler pass carry them to LogInput.
// Input state outlives a single context, so both fixtures reset it before a test. Mouse events
// print button, value, x, y, held buttons and modifiers; other events print their 32-bit words.
std::string Describe (unsigned id, unsigned bytes, const void * data) {
    std::string text = std::to_string(id);
    if (bytes == sizeof(EventMouseData) && id >= EVENT_MOUSE_RELATIVE && id <= EVENT_WHEEL) {
        EventMouseData mouse;
        memcpy(&mouse, data, sizeof(mouse));
        char buffer[128];
        snprintf(buffer, sizeof(buffer), " %d %u %g %g %u %u", (int)mouse.button, mouse.value, mouse.x, mouse.y,
            mouse.buttons, mouse.modifiers);
        return text + buffer;
    }
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        memcpy(&word, (const uint8_t *)data + i, 4);
        text += " " + std::to_string(word);
    }
    return text;
}

// Works on the queue directly and runs no pass itself, so a test decides when queued events count
// as dispatched.
class InputTest : public EventTest {
protected:
    void SetUp () override {
        EventTest::SetUp();
        // The reset comes before the context is made, so keys or buttons left held by an earlier
        // test cannot turn a first press into a dropped one.
        EventInputReset();
        m_context = Create(0);
    }
    void TearDown () override {
        EventInputReset();
        EventTest::TearDown();
    }

    // The argument order differs from the record's: value comes before x and y here, but after
    // them in the record. Key tests can therefore leave the position out.
    void Convert (uint32_t kind, uint32_t value = 0, int32_t x = 0, int32_t y = 0, uint32_t value2 = 0) {
        OsInputRecord record = { kind, x, y, value, value2, 0 };
        EventOsInputConvert(m_context, record);
    }

    // The queued events, each applied to the dispatched state as a raise would.
    std::vector<std::string> Take () {
        std::vector<std::string> events;
        CEventQueueReader reader(&m_context->queue);
        unsigned id, bytes;
        bool source;
        const void * data;
        while (reader.Next(&id, &source, &bytes, &data)) {
            // The context is created but not run, so its own start event is still queued ahead of
            // the input.
            if (id == EVENT_START)
                continue;
            // Without this step EventIsKeyDown and EventIsButtonDown would keep answering from
            // before the conversion.
            EventInputUpdate(id, bytes, data);
            events.push_back(Describe(id, bytes, data));
        }
        return events;
    }

    EventContext * m_context;
};

typedef std::vector<std::string> Events;

// Key lines read id, key code, flags, modifiers. Shift gives modifier 4, and 16384 in the flags
// marks a repeat.
TEST_F(InputTest, KeysModifiersAndCharacters) {
    Convert(OS_INPUT_KEY_DOWN, OS_KEY_SHIFT);
    Convert(OS_INPUT_KEY_DOWN, OS_KEY_RIGHT_CTRL);                   // does not count
    Convert(OS_INPUT_KEY_DOWN, OS_KEY_A);
    Convert(OS_INPUT_KEY_DOWN, OS_KEY_A, 0, 0, OS_INPUT_REPEAT);
    Convert(OS_INPUT_CHAR, 'A', 0, 0, OS_INPUT_REPEAT);
    Convert(OS_INPUT_KEY_UP, OS_KEY_A);
    Convert(OS_INPUT_KEY_UP, OS_KEY_A + 1);                              // stray: dropped
    // The converter supplies the missing press, so this one record gives the pair 25 and 26 for
    // code 16.
    Convert(OS_INPUT_KEY_UP, OS_KEY_PRINT_SCREEN);                   // only its release is reported
    EXPECT_EQ((Events{ "25 2 0 4", "25 115 0 4", "25 65 0 4", "25 65 16384 4", "3 65 16384 4", "26 65 0 4", "25 16 0 4",
        "26 16 0 4" }), Take());
    EXPECT_TRUE(EventIsKeyDown(OS_KEY_SHIFT));
    EXPECT_FALSE(EventIsKeyDown(OS_KEY_A));
    // The release already carries the modifiers left after it, so the expected line ends in 0 and
    // not 4.
    Convert(OS_INPUT_KEY_UP, OS_KEY_SHIFT);
    EXPECT_EQ((Events{ "26 2 0 0" }), Take());
    EXPECT_FALSE(EventIsKeyDown(OS_KEY_SHIFT));

    // Deactivation releases every held key in code order with no modifiers.
    Convert(OS_INPUT_KEY_DOWN, OS_KEY_A);
    Convert(OS_INPUT_KEY_DOWN, OS_KEY_ALT);
    Convert(OS_INPUT_WINDOW_ACTIVATE, 1);                            // activation: nothing
    Convert(OS_INPUT_WINDOW_ACTIVATE, 0);
    // A key pressed after the deactivation must show modifiers 0, which proves that the held Alt
    // was forgotten too.
    Convert(OS_INPUT_KEY_DOWN, OS_KEY_A + 1);
    // Right Ctrl, code 115, is still held from the first part of the test, so it is released here
    // after codes 0 and 65.
    EXPECT_EQ((Events{ "25 65 0 0", "25 0 0 1", "26 0 0 0", "26 65 0 0", "26 115 0 0", "25 66 0 0" }), Take());
    EXPECT_FALSE(EventIsKeyDown(OS_KEY_ALT));

    // The nonzero value 5 is reported as 1.
    Convert(OS_INPUT_APP_ACTIVATE, 5);
    Convert(OS_INPUT_FOCUS_LOST);
    Convert(OS_INPUT_FOCUS_GAINED);
    // Describe prints unsigned words, so x = -3 appears as 4294967293.
    Convert(OS_INPUT_MOVED, 0, -3, 40);
    Convert(OS_INPUT_APP_0);
    Convert(OS_INPUT_DEVICE_CHANGE, 1);                              // no event
    Convert(OS_INPUT_IME_STATE, 1, 0, 0, 0x412);
    EXPECT_EQ((Events{ "0 1", "27", "36", "34 4294967293 40", "8", "19 0 1 1042" }), Take());
    EXPECT_EQ(1u, EventImeGetMode());
    EXPECT_EQ(0x412u, EventImeGetLanguage());
}

// With a 200 by 100 window, x is column / 200 and y is 1 - (row + 1) / 100, so y grows upwards.
// Row 49 gives 0.5. Held buttons form a mask of 1 << button: left is 1, right is 4, and both
// together are 5.
TEST_F(InputTest, MouseButtonsPositionsAndWheel) {
    Convert(OS_INPUT_RESIZED, 0, 200, 100);
    Convert(OS_INPUT_BUTTON_DOWN, OS_BUTTON_LEFT, 0, 99);            // bottom row: y 0
    Convert(OS_INPUT_BUTTON_DOWN, OS_BUTTON_LEFT, 5, 5);             // already held: dropped
    Convert(OS_INPUT_MOUSE_MOVE, 0, 0, 99);                          // same spot: dropped
    Convert(OS_INPUT_MOUSE_MOVE, 0, 100, 0);                         // top row: 1 - 1/100
    Convert(OS_INPUT_BUTTON_DOWN, OS_BUTTON_RIGHT, 100, 0, 1);       // double click
    Convert(OS_INPUT_BUTTON_UP, OS_BUTTON_MIDDLE, 1, 1);             // not held: dropped
    // The wheel amount travels in the button field, which Describe prints signed: -120.
    Convert(OS_INPUT_WHEEL, (uint32_t)-120, 50, 49);
    Convert(OS_INPUT_BUTTON_UP, OS_BUTTON_LEFT, 100, 49);
    EXPECT_EQ((Events{ "37 200 100", "29 0 0 0 0 1 0", "31 5 0 0.5 0.99 1 0", "29 2 1 0.5 0.99 5 0",
        "33 -120 0 0.25 0.5 5 0", "32 0 0 0.5 0.5 4 0" }), Take());
    EXPECT_EQ(200u, EventGetScreenSize().width);
    EXPECT_EQ(100u, EventGetScreenSize().height);
    EXPECT_TRUE(EventIsButtonDown(OS_BUTTON_RIGHT));
    EXPECT_FALSE(EventIsButtonDown(OS_BUTTON_LEFT));

    // Capture lost: every held button is released with no buttons left.
    Convert(OS_INPUT_BUTTON_DOWN, OS_BUTTON_X1, 0, 0);
    Convert(OS_INPUT_CAPTURE_LOST);
    // Right (4) and X1 (8) make the mask 12. On capture loss both releases carry mask 0, even the
    // first, while the other button has yet to be reported.
    EXPECT_EQ((Events{ "29 3 0 0 0.99 12 0", "32 2 0 0 0.99 0 0", "32 3 0 0 0.99 0 0" }), Take());
    EXPECT_FALSE(EventIsButtonDown(OS_BUTTON_RIGHT));
}

TEST_F(InputTest, RelativeModeReportsMovementUntilRelease) {
    Convert(OS_INPUT_RESIZED, 0, 200, 100);
    Convert(OS_INPUT_BUTTON_DOWN, OS_BUTTON_RIGHT, 20, 49);
    // Discards the setup events and also applies them, so the right button counts as held before
    // relative mode starts on it.
    Take();
    {
        // EventMouseBeginRelative takes no context argument; it works on the one made active here.
        CUseContext use(m_context);
        ASSERT_TRUE(EventMouseBeginRelative(OS_BUTTON_RIGHT));
    }
    // In relative mode the record holds a movement, not a position: 10 / 200 is 0.05, and 5 rows
    // down is -5 / 100, or -0.05.
    Convert(OS_INPUT_MOUSE_MOVE, 0, 10, 5);
    Convert(OS_INPUT_MOUSE_MOVE, 0, 10, 5);                          // always reported
    Convert(OS_INPUT_WHEEL, 120, 3, 3);                              // ignored
    Convert(OS_INPUT_BUTTON_DOWN, OS_BUTTON_LEFT, 3, 3);             // x infinite, y kept
    Convert(OS_INPUT_BUTTON_UP, OS_BUTTON_RIGHT, 90, 90);            // ends it, position kept
    Convert(OS_INPUT_MOUSE_MOVE, 0, 100, 49);
    // The release reports 0.1 and 0.5, which is column 20 and row 49 from before relative mode,
    // and not the 90, 90 in its record.
    EXPECT_EQ((Events{ "5 0", "28 5 0 0.05 -0.05 4 0", "28 5 0 0.05 -0.05 4 0", "29 0 0 inf 0.5 5 0", "5 1",
        "32 2 0 0.1 0.5 1 0", "31 5 0 0.5 0.5 1 0" }), Take());

    // Capture lost in relative mode: the cursor comes back, then the releases.
    {
        CUseContext use(m_context);
        ASSERT_TRUE(EventMouseBeginRelative(OS_BUTTON_LEFT));
    }
    Convert(OS_INPUT_CAPTURE_LOST);
    EXPECT_EQ((Events{ "5 0", "5 1", "32 0 0 0.5 0.5 0 0" }), Take());
}

//============================================================================
// Window messages through the poll
//============================================================================

void LogInput (const EventHandlerHdr & hdr, const void * data) {
    // The held note shows that the dispatched state is updated before the handler runs.
    std::string entry = Describe(hdr.id, hdr.bytes, data);
    if (hdr.id == EVENT_KEY_DOWN)
        entry += EventIsKeyDown(((const EventKeyData *)data)->code) ? " held" : " not held";
    Log(entry);
}

class PollTest : public EventTest {
protected:
    void SetUp () override {
        EventTest::SetUp();
        EventInputReset();
    }
};

// Registration happens in the start handler, while the new context is the active one.
void StartInput (const EventHandlerHdr &, const void *) {
    const unsigned ids[] = { EVENT_CHAR, EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_BUTTON_DOWN, EVENT_BUTTON_UP, EVENT_MOUSE_MOVE,
        EVENT_RESIZED, EVENT_QUIT };
    for (unsigned id : ids)
        EventRegisterHandler(id, LogInput, 0);
}

TEST_F(PollTest, PostedMessagesReachHandlersThroughTheTurn) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc   = inputwindow::QueueProc;
    wc.hInstance     = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VdEventInputTest";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window);

    Create(EVENT_CONTEXT_FLAG_INTERACTIVE, StartInput);
    Pass();
    s_log.clear();   // the size notice of the window's creation
    // Sets the 64 by 48 size that the later positions are scaled by: row 47 gives y 0, and row 0
    // gives 1 - 1/48, or 0.979167.
    PostMessageW(window, WM_SIZE, 0, MAKELPARAM(64, 48));
    PostMessageW(window, WM_KEYDOWN, 'A', 0x1E << 16 | 1);             // scan code of A
    PostMessageW(window, WM_CHAR, 'a', 0x1E << 16 | 1);
    PostMessageW(window, WM_KEYUP, 'A', 0xC0000000 | 0x1E << 16 | 1);
    // Posted directly, so the window class needs no CS_DBLCLKS style to see a double click.
    PostMessageW(window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(0, 47));
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, 47));          // same spot
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(32, 0));
    PostMessageW(window, WM_KEYUP, VK_SNAPSHOT, 0xC0000000 | 0x37 << 16 | 1);
    PostMessageW(window, WM_SYSKEYDOWN, VK_MENU, 0x20000000 | 0x38 << 16 | 1);
    PostMessageW(window, WM_SYSKEYDOWN, 'A', 0x20000000 | 0x1E << 16 | 1);
    PostMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
    // Windows hands out the quit message only when no posted messages are left, so the character
    // translated from the last key down still arrives before event 6.
    PostQuitMessage(0);
    s_platform.nowMs += 16;
    Pass();
    // The pump's translation adds a character for the posted key down; a key up reports
    // the key as already down; Print Screen's release comes with its press; leaving the
    // window releases Alt and A with no modifiers.
    EXPECT_EQ((std::vector<std::string>{ "37 64 48", "25 65 0 0 held", "3 97 0 0", "26 65 16384 0", "29 0 1 0 0 1 0",
        "32 0 0 0.5 0.979167 0 0", "25 16 0 0 held", "26 16 16384 0", "25 0 0 1 held", "25 65 0 1 held", "26 0 0 0",
        "26 65 0 0", "3 97 0 0", "6" }), s_log);
    EXPECT_EQ(0u, EventContextCount());
    EventSchedulerReset();
    // A class cannot be unregistered while one of its windows exists, so the window goes first.
    DestroyWindow(window);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

} // namespace
