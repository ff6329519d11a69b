/*
 * Runs the alert dialogs in real windows: a test posts key, mouse and timer messages to the
 * dialog's window, pumps the queue, then checks control flags, m_done, m_result and the recorded
 * page ids. Posted input changes nothing until it is handled, so a check on its effect comes after
 * PumpAll. The alert calls that block their thread are answered from a worker thread started by
 * CScript, which must exist before the call; what its script captured is read only after Join.
 * Some tests also check captured pixels of the window.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>
#include "vd/alert/alert.h"
#include "vd/alert/alert_local.h"
#include "base/os/win32/osinput.h"
#include "base/services/url.h"
#include "support/alertsurface.h"

using surface::PumpAll;

namespace {

const unsigned PAGE_ID = 3;
// The wrapping test relies on the length: at 200 pixels wide the text must fill at least three
// lines.
const char MESSAGE[] = "The graphics device could not be created. Please check that the newest driver for "
                       "your video card is installed, then start the game again.";

// Page ids in the order they were asked for, so a test can check both which page opened and how
// often. The vector outlives each test, hence the clear in SetUp.
std::vector<unsigned> s_pagesOpened;

uintptr_t RecordPage (unsigned pageId) {
    s_pagesOpened.push_back(pageId);
    return 33;
}

// Every alert test: English page addresses, pages recorded instead of opened, the
// pointer parked where no alert lies, and no key held.
class AlertTest : public ::testing::Test {
protected:
    void SetUp () override {
        UrlSetLanguage(0);
        AlertSetPageOpener(RecordPage);
        s_pagesOpened.clear();
        // Windows may send a mouse move to a window that appears under a resting pointer, and that
        // would hover a control the test never touched.
        SetCursorPos(0, 0);
        SetShift(false);
    }
    void TearDown () override {
        AlertSetPageOpener(nullptr);
        SetShift(false);
        // The priority class belongs to the whole process, so a change made during one test would
        // carry over into the next.
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    }
    // Posted key messages do not update the key state table, so a held Shift has to be written
    // there directly. The high bit, 0x80, means down. The call replaces the calling thread's whole
    // table, which also marks all other keys as up.
    static void SetShift (bool down) {
        BYTE state[256] = {};
        state[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(state);
    }
};

// Keys as the system reports them: virtual key, scan code, extended flag.
struct Key {
    WPARAM   vKey;
    unsigned scan;
    bool     extended;
};
const Key ENTER = { VK_RETURN, 0x1C, false };
const Key SPACE = { VK_SPACE, 0x39, false };
const Key TAB   = { VK_TAB, 0x0F, false };
// The arrow keys share their scan codes with the numeric pad; the extended flag tells the two
// apart.
const Key RIGHT = { VK_RIGHT, 0x4D, true };
const Key LEFT  = { VK_LEFT, 0x4B, true };

// Packs the lParam of a key message: repeat count 1 in the low word, scan code from bit 16,
// extended flag in bit 24, and for a release bits 30 and 31 (was down, now going up). Enter gives
// 0x001C0001 down and 0xC01C0001 up; the right arrow gives 0x014D0001 down.
LPARAM KeyData (Key key, bool up) {
    return (LPARAM)(1 | key.scan << 16 | (key.extended ? 1u << 24 : 0) | (up ? 3u << 30 : 0));
}

// Posting returns before the window has handled the key, and it works from another thread too,
// which the scripts need.
void KeyDown (HWND window, Key key) {
    PostMessageA(window, WM_KEYDOWN, key.vKey, KeyData(key, false));
}

void KeyUp (HWND window, Key key) {
    PostMessageA(window, WM_KEYUP, key.vKey, KeyData(key, true));
}

// Queues both halves with no pumping between them. A test that wants to see the pressed state in
// the middle calls KeyDown and KeyUp itself.
void Press (HWND window, Key key) {
    KeyDown(window, key);
    KeyUp(window, key);
}

// Coordinates are relative to the client area, x in the low word and y in the high one: (258, 178)
// becomes 0x00B20102. Only the button-down message carries MK_LBUTTON.
void Mouse (HWND window, UINT message, int x, int y) {
    PostMessageA(window, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
}

// Centres of the Yes/No alert's controls.
const POINT YES_CENTRE  = { 258, 178 };
const POINT NO_CENTRE   = { 342, 178 };
const POINT LINK_POINT  = { 40, 104 };
// A spot on the background with no control to hover or press.
const POINT PANEL_POINT = { 5, 5 };

// The first control with the id wins; null when there is none, which callers that use the result
// directly must rule out.
CAlertCtl * ById (CAlertDlg & dialog, int id) {
    for (unsigned i = 0; i < dialog.m_controls.Count(); ++i) {
        if (dialog.m_controls[i]->m_id == id)
            return dialog.m_controls[i];
    }
    return nullptr;
}

// True only if all the given flags are set; further flags on the control do not matter. A false
// result can therefore mean that just one flag is missing, or that the control does not exist.
bool Has (CAlertDlg & dialog, int id, uint32_t flags) {
    CAlertCtl * control = ById(dialog, id);
    return control && (control->m_flags & flags) == flags;
}

TEST_F(AlertTest, YesNoStartsOnYesAndEnterAnswersYes) {
    CAlertYesNoDlg dialog(MESSAGE, "Continue?", PAGE_ID);
    HWND window = OsWindowGetHandle(&dialog);
    ASSERT_TRUE(window);
    char title[32];
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ("Veldrune", title);
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_FOCUSED | ALERT_CTL_DEFLOOK));
    EXPECT_FALSE(Has(dialog, ALERT_CMD_NO, ALERT_CTL_FOCUSED));
    char address[260];
    // The expected text comes from UrlGet itself, so the test does not depend on the address as
    // such, only on the link showing the one for its page.
    UrlGet(PAGE_ID, sizeof(address), address);
    EXPECT_STREQ(address, ById(dialog, ALERT_CMD_LINK)->Text());

    // Enter is split in two to show that going down only presses the button, while the answer
    // comes with the release.
    KeyDown(window, ENTER);
    PumpAll();
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_PRESSED));
    EXPECT_FALSE(dialog.m_done);
    KeyUp(window, ENTER);
    PumpAll();
    EXPECT_TRUE(dialog.m_done);
    EXPECT_TRUE(dialog.m_result);
    // Answering destroys the window, but the dialog object lives on in this scope, so its result
    // can still be read.
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(AlertTest, TabThenEnterAnswersNo) {
    CAlertYesNoDlg dialog(MESSAGE, "Continue?", PAGE_ID);
    HWND window = OsWindowGetHandle(&dialog);
    // Only the down half is posted, since the focus moves on it.
    KeyDown(window, TAB);
    PumpAll();
    // Moving the focus by keyboard takes the default look along, unlike hovering.
    EXPECT_TRUE(Has(dialog, ALERT_CMD_NO, ALERT_CTL_FOCUSED | ALERT_CTL_DEFLOOK));
    EXPECT_FALSE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_DEFLOOK));
    Press(window, ENTER);
    PumpAll();
    EXPECT_TRUE(dialog.m_done);
    EXPECT_FALSE(dialog.m_result);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(AlertTest, ShiftTabReachesTheLinkWhichOpensThePageAndStays) {
    CAlertYesNoDlg dialog(MESSAGE, "Continue?", PAGE_ID);
    HWND window = OsWindowGetHandle(&dialog);
    // Shift has to stay set until the pump has handled the Tab; clearing it right after posting
    // would turn this into a plain Tab. Going back from Yes lands on the link.
    SetShift(true);
    KeyDown(window, TAB);
    PumpAll();
    SetShift(false);
    EXPECT_TRUE(Has(dialog, ALERT_CMD_LINK, ALERT_CTL_FOCUSED | ALERT_CTL_DEFLOOK));
    Press(window, ENTER);
    PumpAll();
    // Comparing the whole vector also shows that one press opens the page once, not on both the
    // down and the up.
    EXPECT_EQ(std::vector<unsigned>{ PAGE_ID }, s_pagesOpened);
    EXPECT_FALSE(dialog.m_done);
    EXPECT_TRUE(IsWindow(window));

    // Arrows move the focus too, wrapping: right from the link is Yes, left goes back.
    KeyDown(window, RIGHT);
    PumpAll();
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_FOCUSED));
    KeyDown(window, LEFT);
    PumpAll();
    EXPECT_TRUE(Has(dialog, ALERT_CMD_LINK, ALERT_CTL_FOCUSED));
}

TEST_F(AlertTest, AClickFiresOnlyWhereItWentDown) {
    CAlertYesNoDlg dialog(MESSAGE, "Continue?", PAGE_ID);
    HWND window = OsWindowGetHandle(&dialog);
    Mouse(window, WM_LBUTTONDOWN, YES_CENTRE.x, YES_CENTRE.y);
    PumpAll();
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_PRESSED));
    // The press began on Yes and ends on No, so neither may fire.
    Mouse(window, WM_MOUSEMOVE, NO_CENTRE.x, NO_CENTRE.y);
    Mouse(window, WM_LBUTTONUP, NO_CENTRE.x, NO_CENTRE.y);
    PumpAll();
    EXPECT_FALSE(dialog.m_done);
    // No press may be left behind, or the next click would start from a stale one.
    EXPECT_EQ(nullptr, dialog.FindControl(ALERT_CTL_PRESSED));

    // Down and up on No: that one fires.
    Mouse(window, WM_LBUTTONDOWN, NO_CENTRE.x, NO_CENTRE.y);
    Mouse(window, WM_LBUTTONUP, NO_CENTRE.x, NO_CENTRE.y);
    PumpAll();
    EXPECT_TRUE(dialog.m_done);
    EXPECT_FALSE(dialog.m_result);
}

TEST_F(AlertTest, SpaceFiresWhenItComesUp) {
    CAlertYesNoDlg dialog(MESSAGE, "Continue?", PAGE_ID);
    HWND window = OsWindowGetHandle(&dialog);
    KeyDown(window, SPACE);
    PumpAll();
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_PRESSED));
    // No focus moves while a control is held down.
    KeyDown(window, TAB);
    PumpAll();
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_FOCUSED));
    EXPECT_FALSE(dialog.m_done);
    // The ignored Tab must not have cancelled the press either: the release still answers Yes.
    KeyUp(window, SPACE);
    PumpAll();
    EXPECT_TRUE(dialog.m_done);
    EXPECT_TRUE(dialog.m_result);
}

TEST_F(AlertTest, HoveringMovesTheFocusButNotTheDefaultLook) {
    CAlertYesNoDlg dialog(MESSAGE, "Continue?", PAGE_ID);
    HWND window = OsWindowGetHandle(&dialog);
    // The move marks the link as hovered at once, but the focus follows only on the timer's tick.
    Mouse(window, WM_MOUSEMOVE, LINK_POINT.x, LINK_POINT.y);
    PumpAll();
    EXPECT_TRUE(Has(dialog, ALERT_CMD_LINK, ALERT_CTL_HOVERED));
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_FOCUSED));
    // Posting the tick by hand saves waiting for the real timer.
    PostMessageA(window, WM_TIMER, 1, 0);      // the hover timer's tick
    PumpAll();
    EXPECT_TRUE(Has(dialog, ALERT_CMD_LINK, ALERT_CTL_FOCUSED | ALERT_CTL_HOVERED));
    EXPECT_FALSE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_FOCUSED));
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_DEFLOOK));
    // Away over the background: the hover ends, the focus stays.
    Mouse(window, WM_MOUSEMOVE, PANEL_POINT.x, PANEL_POINT.y);
    PumpAll();
    EXPECT_EQ(nullptr, dialog.FindControl(ALERT_CTL_HOVERED));
    EXPECT_TRUE(Has(dialog, ALERT_CMD_LINK, ALERT_CTL_FOCUSED));
    // Enter now works on the focused link; the alert stays.
    Press(window, ENTER);
    PumpAll();
    EXPECT_EQ(1u, s_pagesOpened.size());
    EXPECT_FALSE(dialog.m_done);
}

TEST_F(AlertTest, OkAlertClosesOnlyThroughOk) {
    CAlertOkDlg dialog(MESSAGE, PAGE_ID);
    HWND window = OsWindowGetHandle(&dialog);
    EXPECT_TRUE(Has(dialog, ALERT_CMD_YES, ALERT_CTL_FOCUSED | ALERT_CTL_DEFLOOK));
    // Tab and Space are queued together; messages are handled in order, so the focus is already on
    // the link when Space arrives.
    KeyDown(window, TAB);
    Press(window, SPACE);        // on the link
    PumpAll();
    EXPECT_EQ(1u, s_pagesOpened.size());
    EXPECT_FALSE(dialog.m_done);
    // The focus is on the link, so Enter works the link, not the default button.
    Press(window, ENTER);
    PumpAll();
    EXPECT_EQ(2u, s_pagesOpened.size());
    // A second Tab wraps from the link back to OK.
    KeyDown(window, TAB);
    Press(window, ENTER);
    PumpAll();
    EXPECT_TRUE(dialog.m_done);
}

TEST_F(AlertTest, LongMessagesWrapAndStopAtTheRectangleBottom) {
    // One text control of three lines' height over a white panel: lines are not clipped,
    // but none starts at or below the bottom.
    class CTextDlg : public CAlertDlg {
    public:
        // The panel comes first so that the text is drawn over it.
        CTextDlg () : CAlertDlg("wrap", 200, 100, false) {
            AddControls({ new CAlertPanel(0, OsRect{ 0, 0, 200, 100 }, 0xFFFFFFFF),
                          new CAlertText(0, OsRect{ 0, 0, 200, 40 }, 0xFF000000, ALERT_TEXT_WRAP, MESSAGE) });
        }
    } dialog;
    PumpAll();
    std::vector<uint32_t> pixels = surface::CaptureClient(OsWindowGetHandle(&dialog), 200, 100);
    // Tells whether a row in [from, to) has a pixel that is not white. Captured pixels are
    // 0xRRGGBB without alpha, so white is 0xFFFFFF here although the panel was given 0xFFFFFFFF.
    auto inkInRows = [&] (unsigned from, unsigned to) {
        for (unsigned y = from; y < to; ++y) {
            for (unsigned x = 0; x < 200; ++x) {
                if (pixels[y * 200 + x] != 0xFFFFFF)
                    return true;
            }
        }
        return false;
    };
    // Lines are 15 pixels high and start at 0, 15 and 30. The third begins above the bottom at 40
    // and is drawn in full, down to row 44.
    EXPECT_TRUE(inkInRows(0, 15));
    EXPECT_TRUE(inkInRows(30, 45));      // the third line starts at 30, inside
    EXPECT_FALSE(inkInRows(50, 100));    // a fourth would start at 45, at or below 40
}

// Drives an alert that blocks this thread: finds its window, runs the script, then
// waits for the alert to close by itself (closing it otherwise after a bound).
class CScript {
public:
    // Must be constructed on the thread that will show the alert, because that thread's id is what
    // the worker searches by.
    explicit CScript (std::function<void (HWND)> script) : m_thread(GetCurrentThreadId()) {
        m_worker = std::thread([this, script] {
            HWND window = nullptr;
            // Tries for about ten seconds, 1000 times 10 ms. If no window turns up, the script
            // never runs.
            for (int i = 0; i < 1000 && !window; ++i) {
                window = FindWindow();
                if (!window)
                    Sleep(10);
            }
            if (!window)
                return;
            script(window);
            for (int i = 0; i < 1000 && IsWindow(window); ++i)
                Sleep(10);
            // The script did not get the alert answered. Closing it lets the blocked thread
            // return, and the flag lets the test fail instead of hanging.
            if (IsWindow(window)) {
                m_closedByScript = true;
                PostMessageA(window, WM_CLOSE, 0, 0);
            }
        });
    }
    // Destroying a std::thread that is still joinable ends the process, and the worker uses this
    // object and the test's locals by reference.
    ~CScript () { Join(); }
    // May be called twice: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing.
    void Join () {
        if (m_worker.joinable())
            m_worker.join();
    }
    std::atomic<bool> m_closedByScript{ false };

private:
    HWND FindWindow () {
        struct Search { HWND found; } search = { nullptr };
        // The callback captures nothing, as a plain function pointer requires, so the result
        // travels through the LPARAM. Returning TRUE goes on to the next window, FALSE stops the
        // search. A dialog that is not visible yet is passed over and found on a later try.
        EnumThreadWindows(m_thread, [] (HWND window, LPARAM param) -> BOOL {
            char name[64];
            GetClassNameA(window, name, sizeof(name));
            if (strcmp(name, "Tolvaren_Dialog_Class") || !IsWindowVisible(window))
                return TRUE;
            ((Search *)param)->found = window;
            return FALSE;
        }, (LPARAM)&search);
        return search.found;
    }
    DWORD       m_thread;
    std::thread m_worker;
};

// Waits until the alert shows its panel, then takes its picture.
std::vector<uint32_t> Screenshot (HWND window, const char name[]) {
    std::vector<uint32_t> pixels;
    // Waits up to about five seconds for the panel colour at (5, 5). After that the last capture
    // is returned as it is, and the caller's pixel checks decide.
    for (int i = 0; i < 500; ++i) {
        pixels = surface::CaptureClient(window, ALERT_WIDTH, ALERT_HEIGHT);
        if (pixels[5 * ALERT_WIDTH + 5] == 0xECE9D8)
            break;
        Sleep(10);
    }
    surface::SaveBmp(surface::ExeFolder() + name, pixels, ALERT_WIDTH, ALERT_HEIGHT);
    return pixels;
}

TEST_F(AlertTest, AlertAskYesNoBlocksUntilAnswered) {
    {
        std::vector<uint32_t> shot;
        CScript script([&] (HWND window) {
            shot = Screenshot(window, "alert_yesno.bmp");
            Press(window, ENTER);
        });
        EXPECT_TRUE(AlertAskYesNo(MESSAGE, "Continue with this video card?", PAGE_ID));
        script.Join();
        EXPECT_FALSE(script.m_closedByScript);
        // If the script never ran, the picture is empty; stopping here keeps the indexing below in
        // range.
        ASSERT_EQ(ALERT_WIDTH * ALERT_HEIGHT, shot.size());
        // Yes is centred on x 258 and its left frame column is 220, 38 to the left. The same step
        // from No's centre, 342, gives 304, so 305 lies just inside its edge, where the face shows
        // if there is no frame.
        EXPECT_EQ(0u, shot[178 * ALERT_WIDTH + 220]);      // Yes has the default frame
        EXPECT_EQ(0xECE9D8u, shot[178 * ALERT_WIDTH + 305]); // No has none
    }
    {
        CScript script([] (HWND window) {
            KeyDown(window, TAB);
            Press(window, ENTER);
        });
        EXPECT_FALSE(AlertAskYesNo(MESSAGE, "Continue?", PAGE_ID));
        script.Join();
        EXPECT_FALSE(script.m_closedByScript);
    }
}

TEST_F(AlertTest, AlertShowPicture) {
    std::vector<uint32_t> shot;
    CScript script([&] (HWND window) {
        shot = Screenshot(window, "alert_ok.bmp");
        Press(window, ENTER);
    });
    AlertShow(MESSAGE, PAGE_ID);
    script.Join();
    EXPECT_FALSE(script.m_closedByScript);
    ASSERT_EQ(ALERT_WIDTH * ALERT_HEIGHT, shot.size());
    auto at = [&] (int x, int y) { return shot[y * ALERT_WIDTH + x]; };
    // OK at (262, 167)-(338, 190): the black default frame, the light top edge inside
    // it, and the button face.
    EXPECT_EQ(0u, at(262, 178));
    EXPECT_EQ(0u, at(300, 167));
    // Right and bottom are exclusive, so (337, 189) is the last pixel of the button.
    EXPECT_EQ(0u, at(337, 189));
    EXPECT_EQ(0xFFFFFFu, at(270, 168));      // 0xECE9D8 + 64, clamped
    EXPECT_EQ(0xECE9D8u, at(270, 176));
    // The link's text and underline in its colour.
    unsigned linkPixels = 0;
    // Only pixels of exactly the link's colour count, each comparison adding 0 or 1. The limit is
    // a lower bound, so it does not depend on the exact shape of the letters.
    for (int y = 128; y < 148; ++y) {
        for (int x = 16; x < 584; ++x)
            linkPixels += at(x, y) == 0x003399;
    }
    EXPECT_GT(linkPixels, 50u);
    // The message in black.
    unsigned textPixels = 0;
    for (int y = 16; y < 60; ++y) {
        for (int x = 16; x < 584; ++x)
            textPixels += at(x, y) == 0;
    }
    EXPECT_GT(textPixels, 100u);
}

TEST_F(AlertTest, AnAlertClosedOtherwiseAnswersNo) {
    // The script closes the window itself, with no button pressed, and the blocked call must still
    // return, with false.
    CScript script([] (HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); });
    EXPECT_FALSE(AlertAskYesNo(MESSAGE, "Continue?", PAGE_ID));
    EXPECT_TRUE(s_pagesOpened.empty());
}

} // namespace
