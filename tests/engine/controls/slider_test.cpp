// The slider and the progress bar driven by posted input and game time: thumb drags
// that snap on release, paging toward a held press on frame timer 0, keys; the progress
// bar's texts, drawing record and automatic run.
#include <windows.h>
#include <cstdio>
#include "inputtest.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frame_local.h"
#include "engine/gr/grmodellocal.h"
#include "engine/text/text.h"
#include "support/death.h"

using namespace ctlinput;

namespace {

// %g drops trailing zeros, so whole coordinates read as plain integers, and it keeps the sign of a
// negative zero: the "-0" expected for the turned vertical bar comes from here.
std::string Rect (const FrameRectF & r) {
    char text[96];
    snprintf(text, sizeof(text), "%g,%g,%g,%g", r.x0, r.y0, r.x1, r.y1);
    return text;
}

// Logs "req <part> L<layer> <rect>" for part requests and "text '<text>'" for the
// progress bar's text-draw records, then passes them on.
uint32_t PartSkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Requests with selector 0 are left out of the log, so only requests for a single part show up
    // in the expected strings.
    if (hdr.msgId == FRAME_MSG_CONTENT && ((const FrameMsgContent *)data)->selector != 0) {
        const FrameMsgContent & r = *(const FrameMsgContent *)data;
        g_log.lines.push_back("req " + std::to_string(r.selector) + " L" + std::to_string(r.layer) + " " + Rect(r.rect));
    }
    else if (hdr.msgId == CTL_PROGRESS_MSG_DRAW_TEXT && FrameHasClass(hdr.frameId, CtlProgressProc)) {
        const FrameTextDrawMsg & rec = *(const FrameTextDrawMsg *)data;
        std::string text;
        // Each character is narrowed by a plain cast, which keeps ASCII intact; the texts expected
        // here stay within that range.
        for (const wchar_t * p = rec.text; *p; ++p)
            text += (char)*p;
        g_log.lines.push_back("text '" + text + "' f" + std::to_string(rec.formatFlags) + " d"
            + std::to_string(rec.drawFlags));
    }
    // Logging never consumes the message, so the control still gets its parts and text as it would
    // without this skin.
    return FrameDefProc(hdr, data, result);
}

// Logs "n <id> <value1>" for its children's notifications.
uint32_t SliderParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Ids below FRAME_NOTIFY_EX are dropped. The value is logged as signed, so a slider value
        // below zero would read as such.
        if (notify.notifyId >= FRAME_NOTIFY_EX)
            g_log.lines.push_back("n " + std::to_string(notify.notifyId) + " " + std::to_string((int32_t)notify.value1));
    }
    return FrameDefProc(hdr, data, result);
}

// Fixture for both controls: one parent that logs notifications, and controls under it that log
// what they ask to have drawn. Tests clear g_log before the step they check, then compare the
// whole sequence, so an extra or missing entry fails as well as a wrong one.
class SliderTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_parent = FrameCreate(0, 0, 0, SliderParentProc, nullptr, nullptr);
        // With the parent's corner at 0,0, a rectangle given to Make is in the same coordinates as
        // the points given to Press and Move.
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 800 });
    }
    // The rectangle comes as two corners and is turned into position and size. The param goes to
    // the control's creation: sliders take their CtlSliderRange through it, progress bars pass
    // null.
    FrameId Make (FrameProc proc, uint32_t styles, void * param, const FrameRectF & rect) {
        const FrameId id = FrameCreate(m_parent, styles, 1, proc, param, nullptr);
        FrameAddClass(id, PartSkinProc, 0);
        FrameSetRect(id, { rect.x0, rect.y0 }, { rect.x1 - rect.x0, rect.y1 - rect.y0 });
        return id;
    }
    static int32_t Value (FrameId slider) {
        // Starts at -1, so a query that leaves the result unwritten does not pass for a value of
        // 0.
        int32_t value = -1;
        FrameSendMsg(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // World transform 0 of the first model of a content layer.
    static const GrMatrix & LayerTransform (FrameId frameId, unsigned layer) {
        // Reads the frame's internal content directly, so the layer must already hold a model:
        // call it only after a Turn has built the content.
        return *IGrModelGetTransform(IGrModelFromHandle(FrameFromId(frameId)->content.layers[layer][0]), 0);
    }
    static uint32_t Current (FrameId progress) {
        uint32_t value = 0;
        FrameSendMsg(progress, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
        return value;
    }

    FrameId m_parent = 0;
};

// A horizontal slider 208 x 16 at (100, 100) over 0..10: thumb 8 wide, track 200, 20 a value.
const FrameRectF HSLIDER = { 100, 100, 308, 116 };

TEST_F(SliderTest, GeometryAndMeasure) {
    CtlSliderRange range = { 0, 10 };
    const FrameId h = Make(CtlSliderProc, 0, &range, HSLIDER);
    Turn();
    // The thumb is asked for before the track. The track piece is 4 high and centred in the 16 of
    // the control, (16 - 4) / 2 = 6, and runs the full 208, not just the 200 the thumb travels.
    EXPECT_EQ("req 2 L5 0,0,8,16 | req 1 L4 0,6,208,10", g_log.Of("req "));
    FrameSizeF size;
    FrameMeasure(h, &size, { 0, 0 });
    EXPECT_EQ(80, size.w);          // 10 values x 16 x 0.5
    EXPECT_EQ(16, size.h);
    FrameDestroy(h);

    g_log.Clear();
    const FrameId v = Make(CtlSliderProc, CTL_SLIDER_STYLE_VERTICAL, &range, { 100, 100, 120, 316 });
    Turn();
    // The same pieces upright in a width of 20: the 8 wide thumb starts at (20 - 8) / 2 = 6, the 4
    // wide track at 8.
    EXPECT_EQ("req 2 L5 6,0,14,16 | req 1 L4 8,0,12,216", g_log.Of("req "));
    FrameMeasure(v, &size, { 0, 0 });
    EXPECT_EQ(8, size.w);
    // The horizontal rule with the measured width of 8 in place of 16: 10 values x 8 x 0.5.
    EXPECT_EQ(40, size.h);
}

TEST_F(SliderTest, DragSnapsOnRelease) {
    CtlSliderRange range = { 0, 10 };
    const FrameId slider = Make(CtlSliderProc, 0, &range, HSLIDER);
    Turn();
    g_log.Clear();
    // The press lands 4 into the thumb, and that grab offset is what the move below subtracts
    // before working out the fraction.
    Press(104, 108);                // the thumb's centre
    Turn();
    Move(172, 108, true);           // fraction (68 - 4) / 200 = 0.32: value 3
    Turn();
    Release(172, 108);
    Turn();
    // Notification 6 marks the press, 7 a changed value and 8 the release with the final value.
    EXPECT_EQ("n 6 0 | n 7 3 | n 8 3", g_log.Of("n "));
    EXPECT_EQ(3, Value(slider));
    Turn();
    // The thumb's place is read from its model's transform: 3 / 10 of the 200 track is 60, where
    // the unsnapped 0.32 would give 64.
    EXPECT_EQ(60, LayerTransform(slider, 5).m[0][3]) << "the thumb 3 values along";

    // Snapped to 0.3, the thumb spans 60..68: a press at 62 grabs it instead of paging.
    g_log.Clear();
    // 62 from the slider's left edge tells the two apart: a thumb left at 64 would span 64..72 and
    // the press would miss it, paging down with an "n 7".
    Press(162, 108);
    Turn();
    Release(162, 108);
    Turn();
    EXPECT_EQ("n 6 0 | n 8 3", g_log.Of("n "));
}

TEST_F(SliderTest, PagingTowardAHeldPressRepeatsOnTimer) {
    CtlSliderRange range = { 0, 10 };
    const FrameId slider = Make(CtlSliderProc, 0, &range, HSLIDER);
    Turn();
    g_log.Clear();
    Press(250, 108);                // target (150 - 4) / 200 = 0.73
    Turn();
    // The first step comes with the press itself; the timer only drives the later ones.
    EXPECT_EQ("n 6 0 | n 7 1", g_log.Of("n "));
    Turns(10);                      // 0.16 s: the first repeat waits 0.25 s
    EXPECT_EQ(1, Value(slider));
    // At 16 ms a turn this makes about 0.26 s since the press: past the first repeat, but well
    // short of a second one 0.1 s later.
    Turns(6);
    EXPECT_EQ(2, Value(slider));
    // Then one value every 0.1 s, stopping at 7: 8 is farther from 0.73.
    ASSERT_TRUE(TurnUntil([&] { return Value(slider) == 7; }));
    // 0.32 s more covers three repeat periods, enough for a step past 7 or a swing between 7 and 8
    // to show.
    Turns(20);
    EXPECT_EQ(7, Value(slider));
    Release(250, 108);
    Turn();
    EXPECT_EQ("n 6 0 | n 7 1 | n 7 2 | n 7 3 | n 7 4 | n 7 5 | n 7 6 | n 7 7 | n 8 7", g_log.Of("n "));
}

TEST_F(SliderTest, KeysValuesAndEmptyRange) {
    CtlSliderRange range = { -5, 5 };
    const FrameId slider = Make(CtlSliderProc, 0, &range, HSLIDER);
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)2, nullptr);
    EXPECT_EQ(2, Value(slider));
    FrameSetFocus(slider);
    Turn();
    g_log.Clear();
    // Right and Down both raise the value and Left lowers it: 2, 3, 4, then back to 3.
    Key(VK_RIGHT);
    Key(VK_DOWN);
    Key(VK_LEFT);
    EXPECT_EQ("n 7 3 | n 7 4 | n 7 3", g_log.Of("n "));

    // The value is clamped at the ends; a range without steps never moves.
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)5, nullptr);
    g_log.Clear();
    Key(VK_RIGHT);
    // A key that cannot change the value raises no notification, not even one repeating the old
    // value.
    EXPECT_EQ("", g_log.Of("n "));
    // Minimum equals maximum, so the span is 0 and no fraction can be formed from it; keys and a
    // press must both cope.
    const CtlSliderRange none = { 4, 4 };
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&none, nullptr);
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)4, nullptr);
    EXPECT_EQ(4, Value(slider));
    Key(VK_LEFT);
    Press(250, 108);
    // 0.48 s, long enough for a held press to reach its first repeat if it were paging.
    Turns(30);
    Release(250, 108);
    Turn();
    EXPECT_EQ(4, Value(slider));
    // The log still covers VK_LEFT, which added nothing. The press reports 0 although the value is
    // 4, so notification 6 does not carry the value; the release does.
    EXPECT_EQ("n 6 0 | n 8 4", g_log.Of("n "));
}

TEST_F(SliderTest, ProgressTexts) {
    // The expected string is the entire log of one turn, so a case without a text entry also
    // proves that no text was drawn. The vertical case has the same style as the percent cases:
    // the taller than wide rectangle alone turns the bar.
    struct Case {
        const char * what;
        uint32_t     styles;
        uint32_t     current, maximum;
        FrameRectF   rect;
        const char * expected;
    } cases[] = {
        { "percent of a byte count past 32 bits x 100", CTL_PROGRESS_STYLE_PERCENT, 3000000000u, 4000000000u,
          { 0, 0, 200, 20 }, "req 1 L4 0,0,150,20 | text '75%' f21 d16" },
        { "maximum 0: an empty bar and 0%", CTL_PROGRESS_STYLE_PERCENT, 7, 0, { 0, 0, 200, 20 },
          "req 1 L4 0,0,0,20 | text '0%' f21 d16" },
        { "fraction", CTL_PROGRESS_STYLE_FRACTION, 3, 12, { 0, 0, 200, 20 }, "req 1 L4 0,0,50,20 | text '3 / 12' f21 d16" },
        { "too low for a line of text", CTL_PROGRESS_STYLE_PERCENT, 1, 2, { 0, 0, 200, 10 }, "req 1 L4 0,0,100,10" },
        { "vertical: the bar laid out turned, no text", CTL_PROGRESS_STYLE_PERCENT, 1, 4, { 0, 0, 20, 200 },
          "req 1 L4 0,-20,50,-0" },
        { "no text", 0, 1, 4, { 0, 0, 200, 20 }, "req 1 L4 0,0,50,20" },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        const FrameId bar = Make(CtlProgressProc, c.styles, nullptr, c.rect);
        // The maximum goes first, so that a current such as 3000000000 is set against the case's
        // own maximum and not the initial 100.
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)c.maximum, nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)c.current, nullptr);
        // Cleared after the setup, so the log holds just what the next turn draws.
        g_log.Clear();
        Turn();
        EXPECT_EQ(c.expected, g_log.Joined());
        FrameDestroy(bar);
        Turn();
    }
}

TEST_F(SliderTest, ProgressDrawingRecordAndVerticalBar) {
    // A skin that answers the drawing record sees the render's layers and rectangles.
    static std::string s_seen;
    // A local struct's function can use the enclosing function's static variables but not its
    // automatic ones, which is why s_seen is static.
    struct Skin {
        static uint32_t Proc (const FrameMsgHdr & hdr, void * data, void * result) {
            if (hdr.msgId == CTL_PROGRESS_MSG_DRAW) {
                const CtlProgressDrawRecord & rec = *(const CtlProgressDrawRecord *)data;
                std::string text;
                // The text pointer is tested before it is read, so a record without text gives an
                // empty string.
                for (const wchar_t * p = rec.text; p && *p; ++p)
                    text += (char)*p;
                s_seen = std::to_string(rec.layers) + " " + Rect(rec.frame) + " " + std::to_string(rec.current) + "/"
                    + std::to_string(rec.maximum) + " '" + text + "'";
                // Returning here without FrameDefProc replaces the bar's own drawing, hence no
                // part requests in the log below.
                return 0;
            }
            return FrameDefProc(hdr, data, result);
        }
    };
    const FrameId skinned = Make(CtlProgressProc, CTL_PROGRESS_STYLE_FRACTION, nullptr, { 0, 0, 200, 20 });
    FrameAddClass(skinned, Skin::Proc, 0);
    FrameSendMsg(skinned, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)7, nullptr);
    Turn();
    // No maximum was set, so the 100 is the one a new bar starts with.
    EXPECT_EQ("1023 0,0,200,20 7/100 '7 / 100'", s_seen);
    EXPECT_EQ("", g_log.Of("req "));

    // A vertical bar's model turned a quarter back from the horizontal layout.
    const FrameId bar = Make(CtlProgressProc, 0, nullptr, { 300, 0, 320, 200 });
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)50, nullptr);
    Turn();
    const GrMatrix & m = LayerTransform(bar, 4);
    // The matrix takes (x, y) to (-y, x). At 50 of 100 the bar is laid out over x 0..100, y
    // -20..0; its corner (100, -20) lands on (20, 100), filling the lower half of the 20 x 200
    // frame.
    const float expected[3][4] = { { 0, -1, 0, 0 }, { 1, 0, 0, 0 }, { 0, 0, 1, 0 } };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(expected[r][c], m.m[r][c]) << r << "," << c;
}

TEST_F(SliderTest, ProgressOwnTextAndPercentMessage) {
    const FrameId bar = Make(CtlProgressProc, 0, nullptr, { 0, 0, 200, 20 });
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)4000000000u, nullptr);
    // 75 x 4000000000 does not fit 32 bits, so the product needs a wider type to give 3000000000.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_PERCENT, (void *)(uintptr_t)75, nullptr);
    EXPECT_EQ(3000000000u, Current(bar));
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, (void *)TextFromId(TEXT_HELLO), nullptr);
    // The text is decoded asynchronously and may take several turns to appear, so the test waits
    // for it instead of counting turns.
    ASSERT_TRUE(TurnUntil([] { return !g_log.Of("text ").empty(); }));
    EXPECT_EQ("text 'Hello' f21 d16", g_log.Of("text "));
    // The text is not set again: the bar has to redraw it by itself when the language changes.
    SetLanguage(1);
    ASSERT_TRUE(TurnUntil([] { return g_log.Of("text ").find("Hallo") != std::string::npos; }));
    // A text cleared while a decode is pending stays cleared.
    SetLanguage(0);
    // The language change above starts a new decode; clearing the text right after it means a late
    // result must not bring the old text back.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, nullptr, nullptr);
    g_log.Clear();
    Turns(2);
    EXPECT_EQ("", g_log.Of("text "));
}

TEST_F(SliderTest, ProgressAutomaticRun) {
    // 2.5 a second toward 5: whole increments, 5 after two seconds of game time, one 6.
    const FrameId bar = Make(CtlProgressProc, 0, nullptr, { 0, 0, 200, 20 });
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)5, nullptr);
    const float rate = 2.5f;
    // The rate is passed by pointer, unlike the maximum and current, which travel in the pointer
    // value itself.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_RATE, (void *)&rate, nullptr);
    g_log.Clear();
    std::string seen;
    uint32_t last = 0;
    unsigned turns = 0;
    // Runs until the first notification; the cap of 200 turns, 3.2 s, ends the loop if none comes.
    for (; turns < 200 && g_log.Of("n ").empty(); ++turns) {
        Turn();
        // Each change is appended once, so a skipped value, a step back or an overshoot would
        // alter the "12345" expected below.
        if (Current(bar) != last) {
            last = Current(bar);
            seen += std::to_string(last);
        }
        if (turns == 118) {         // 1.9 s
            // 119 turns have passed: 1.904 s x 2.5 = 4.76, of which only the whole 4 is shown.
            EXPECT_EQ(4u, Current(bar));
        }
    }
    EXPECT_EQ("12345", seen);
    EXPECT_NEAR(125, turns, 3);     // two seconds of 16 ms turns
    // Further turns prove that the end is notified once and not again on every tick.
    Turns(30);
    EXPECT_EQ("n 6 0", g_log.Of("n "));

    // Downward from 3 to 0; setting the same rate again does nothing.
    const float down = -10;
    // Set before the rate, so the run starts from 3 and not from the 5 left by the first run; at
    // 10 a second it takes 0.3 s.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)3, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_RATE, (void *)&down, nullptr);
    g_log.Clear();
    ASSERT_TRUE(TurnUntil([] { return !g_log.Of("n ").empty(); }));
    EXPECT_EQ(0u, Current(bar));
    // The value is unsigned, so a run that went on below 0 would wrap; it has to stop there and
    // notify once.
    Turns(10);
    EXPECT_EQ("n 6 0", g_log.Of("n "));
}

TEST_F(SliderTest, MisuseAsserts) {
    CtlSliderRange range = { 0, 10 };
    const FrameId slider = Make(CtlSliderProc, 0, &range, HSLIDER);
    // EXPECT_EXIT runs the statement in a child process, so the slider here lives on. 11 is one
    // past the maximum: the message asserts on such a value instead of clamping it, unlike the
    // keys.
    EXPECT_EXIT(FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)11, nullptr),
        ::testing::ExitedWithCode(1), death::Prints("value <= slider->range.max"));
    const FrameId bar = Make(CtlProgressProc, CTL_PROGRESS_STYLE_PERCENT, nullptr, { 0, 0, 200, 20 });
    // A bar with the percent style makes its own text, so giving it another one asserts; the bar
    // with style 0 above accepts it.
    EXPECT_EXIT(FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, (void *)TextFromId(TEXT_HELLO), nullptr),
        ::testing::ExitedWithCode(1), death::Prints("CTL_PROGRESS_AUTO_TEXT_STYLE_MASK"));
}

} // namespace
