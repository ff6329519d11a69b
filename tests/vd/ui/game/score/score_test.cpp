// The score windows on the interface's fixture: the box panel's placement by its place on
// the screen, a box's children by its record (icons, countdown, the pulse on a rename),
// the summary's one or two captions and their pulses, the chart window's remembered
// score type and its scroll bar following the newest scores.
#include "vd/ui/uitest.h"
#include <algorithm>
#include <string>
#include "base/rtl/array.h"
#include "engine/controls/ctlscroll.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "support/loglines.h"
#include "engine/frame/frametext.h"
#include "vd/const/constcolor.h"
#include "vd/ui/game/compass/compassint.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/score/scorebox.h"
#include "vd/ui/game/score/scorecharttop.h"
#include "vd/ui/game/score/scorehistory.h"
#include "vd/ui/game/score/scoresummary.h"

using namespace uitest;

namespace scoretest {

const TextId TEXT_LITERAL = 8;

std::wstring Coded (const wchar_t text[]) {
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

std::wstring Shown (FrameId text) {
    TArray<wchar_t> coded;
    CtlTextGetCodedText(text, &coded);
    return coded.Count() ? coded.Ptr() : L"";
}

// The panel's corner for each quadrant: a horizontal panel hugs the screen's edge with
// boxes 1, 0, 2 and puts box 3 one row toward the centre; a vertical one does the same
// across columns.
TEST(ScoreBoxPlacementTest, BoxesHugTheNearerEdgeAndBox3StepsInward) {
    const FrameSizeF wide = { 466, 208 }, tall = { 308, 316 };
    const FrameSizeF root = { 1024, 768 };
    EXPECT_EQ(SCORE_BOX_PANEL_LOWER, ScoreBoxPanelFlags({ 200, 100 }, root, wide));
    EXPECT_EQ(SCORE_BOX_PANEL_RIGHT, ScoreBoxPanelFlags({ 900, 700 }, root, wide));
    EXPECT_EQ(SCORE_BOX_PANEL_TALL | SCORE_BOX_PANEL_RIGHT | SCORE_BOX_PANEL_LOWER,
        ScoreBoxPanelFlags({ 900, 100 }, root, tall));
    const struct { uint32_t flags; FrameSizeF panel; uint32_t code; float height; FramePointF at; } cases[] = {
        // Lower half: the row on the bottom edge, box 3 above it (y grows upwards).
        { SCORE_BOX_PANEL_LOWER, wide, 1, 100, { 0, 0 } },
        { SCORE_BOX_PANEL_LOWER, wide, 0, 100, { 158, 0 } },
        { SCORE_BOX_PANEL_LOWER, wide, 2, 100, { 316, 0 } },
        { SCORE_BOX_PANEL_LOWER, wide, 3, 100, { 158, 108 } },
        { SCORE_BOX_PANEL_LOWER, wide, 4, 100, { 79, 0 } },
        { SCORE_BOX_PANEL_LOWER, wide, 5, 100, { 237, 0 } },
        { SCORE_BOX_PANEL_LOWER, wide, 0, 60, { 158, 40 } },     // against the slot's far edge
        // Upper half: the row on the top edge, box 3 below it.
        { 0, wide, 0, 100, { 158, 108 } },
        { 0, wide, 3, 100, { 158, 0 } },
        { SCORE_BOX_PANEL_RIGHT, wide, 3, 100, { 158, 0 } },
        // Columns: on the left edge box 3 to the right, on the right edge to the left.
        { SCORE_BOX_PANEL_TALL, tall, 1, 100, { 0, 0 } },
        { SCORE_BOX_PANEL_TALL, tall, 0, 100, { 0, 108 } },
        { SCORE_BOX_PANEL_TALL, tall, 3, 100, { 158, 108 } },
        { SCORE_BOX_PANEL_TALL | SCORE_BOX_PANEL_RIGHT, tall, 0, 100, { 158, 108 } },
        { SCORE_BOX_PANEL_TALL | SCORE_BOX_PANEL_RIGHT, tall, 3, 100, { 0, 108 } },
    };
    for (const auto & c : cases) {
        FramePointF at = { -1, -1 };
        ASSERT_TRUE(ScoreBoxPanelPosition(c.flags, c.panel, c.code, c.height, &at));
        EXPECT_FLOAT_EQ(c.at.x, at.x) << "flags " << c.flags << " box " << c.code;
        EXPECT_FLOAT_EQ(c.at.y, at.y) << "flags " << c.flags << " box " << c.code;
    }
    FramePointF at;
    EXPECT_FALSE(ScoreBoxPanelPosition(0, wide, 6, 100, &at)) << "box 6 is made but not placed";
    EXPECT_EQ(466, ScoreBoxPanelMeasure(false).w);
    EXPECT_EQ(316, ScoreBoxPanelMeasure(true).h);
}

class ScoreWindowTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        m_parent = FrameCreate(Root(), 0, 962, FrameDefProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { (float)WIDTH, (float)HEIGHT });
        Turn();
    }
    void TearDown () override {
        FrameDestroy(m_parent);
        UiTest::TearDown();
    }

    void Score (uint32_t index, uint32_t flags, const std::wstring & caption, const std::wstring & name,
            uint32_t icon, uint32_t team = 1) {
        MissionCliScoreValues values = { flags, 0, caption.c_str(), 0xFFFFFFFF, name.c_str(), 0xFFFFFF00, icon, team };
        UiMsgScore score = { index, &values };
        Broadcast(UI_MSG_SCORE_SET, &score);
        Turn();
    }

    FrameId m_parent = 0;
};

// Icons 0-10, 14, 16 and 17 show an image; 11-13, 15 and 18 take it away. The countdown
// shows while the record asks for it and no name takes its place. A rename pulses,
// creation and the same name do not.
TEST_F(ScoreWindowTest, BoxChildrenFollowTheirRecord) {
    const FrameId panel = FrameCreate(m_parent, 0, 1, ScoreBoxProc, nullptr, nullptr);
    FrameSetRect(panel, { 300, 20 }, { 466, 208 });
    Turn();
    const std::wstring caption = Coded(L"Relics"), red = Coded(L"Red"), blue = Coded(L"Blue");
    Score(0, 0, caption, red, 3);
    const FrameId box = FrameGetChild(panel, 0);
    ASSERT_TRUE(box);
    EXPECT_TRUE(FrameGetChild(box, 1)) << "icon 3";
    EXPECT_EQ(red, Shown(FrameGetChild(box, 3)));
    EXPECT_EQ(caption, Shown(FrameGetChild(box, 4)));
    EXPECT_FALSE(FrameGetChild(box, 0)) << "no pulse at creation";
    EXPECT_FALSE(FrameGetChild(box, 2)) << "no countdown without flag 0x02";

    const struct { uint32_t icon; bool shown; } icons[] = {
        { 0, true }, { 10, true }, { 11, false }, { 12, false }, { 13, false }, { 14, true }, { 15, false },
        { 16, true }, { 17, true }, { 18, false }, { 19, false }, { 0xFFFFFFFF, false },
    };
    for (const auto & c : icons) {
        Score(0, 0, caption, red, c.icon);
        EXPECT_EQ(c.shown, FrameGetChild(box, 1) != 0) << "icon " << c.icon;
    }
    EXPECT_FALSE(FrameGetChild(box, 0)) << "the same name does not pulse";

    Score(0, 0x02, caption, blue, 3);
    EXPECT_TRUE(FrameGetChild(box, 0)) << "a rename pulses";
    EXPECT_FLOAT_EQ(2 * FrameGetStyleTextHeight(0), CompassQuestEffectLastSizeForTests())
        << "the pulse twice the name's line";
    EXPECT_EQ(blue, Shown(FrameGetChild(box, 3)));
    ASSERT_TRUE(FrameGetChild(box, 2)) << "the countdown";
    EXPECT_FALSE(Shown(FrameGetChild(box, 2)).empty());
    Turn();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(box, 2))) << "the name has the countdown's place";
    Score(0, 0x02, caption, L"", 3);
    Turn();
    ASSERT_TRUE(FrameGetChild(box, 2));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(box, 2))) << "without a name the countdown is the text";
    Score(0, 0, L"", L"", 18);
    EXPECT_FALSE(FrameGetChild(box, 2)) << "the countdown goes with its flag";
    EXPECT_FALSE(FrameGetChild(box, 3)) << "an empty name takes the name away";
    EXPECT_FALSE(FrameGetChild(box, 4)) << "an empty caption takes the caption away";

    // Box 6 is made but not placed; a removal takes a box away.
    Score(6, 0, caption, red, 3);
    EXPECT_TRUE(FrameGetChild(panel, 6));
    uint32_t index = 6;
    Broadcast(UI_MSG_SCORE_REMOVED, &index);
    Turn();
    EXPECT_FALSE(FrameGetChild(panel, 6));

    CLogLines log;
    UiMsgScore empty = { 1, nullptr };
    Broadcast(UI_MSG_SCORE_SET, &empty);
    EXPECT_FALSE(FrameGetChild(panel, 1));
    EXPECT_TRUE(log.Saw(L"without values"));
    FrameDestroy(panel);
}

// In the lower half the row stands at the panel's bottom and box 3 above it.
TEST_F(ScoreWindowTest, PanelPlacesItsBoxesByItsPlaceOnTheScreen) {
    const FrameId panel = FrameCreate(m_parent, 0, 1, ScoreBoxProc, nullptr, nullptr);
    FrameSetRect(panel, { 300, 20 }, { 466, 208 });
    Turn();
    const std::wstring name = Coded(L"Team");
    for (uint32_t code : { 0u, 1u, 2u, 3u })
        Score(code, 0, L"", name, 3);
    FramePointF row, above;
    FrameSizeF size;
    FrameGetRects(FrameGetChild(panel, 0), &row, &size, nullptr, nullptr);
    FrameGetRects(FrameGetChild(panel, 3), &above, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(150, size.w);
    EXPECT_GT(above.y, row.y) << "box 3 one row toward the screen's middle";
    FrameSetRect(panel, { 300, 540 }, { 466, 208 });
    Turn();
    Turn();
    FrameGetRects(FrameGetChild(panel, 0), &row, &size, nullptr, nullptr);
    FrameGetRects(FrameGetChild(panel, 3), &above, &size, nullptr, nullptr);
    EXPECT_LT(above.y, row.y) << "in the upper half box 3 goes below";
    FrameDestroy(panel);
}

// A box stacks its text right under its caption; the caption's 4 units of room stay
// at the box's foot (y grows upwards).
TEST_F(ScoreWindowTest, BoxStacksItsTextRightUnderItsCaption) {
    const FrameId panel = FrameCreate(m_parent, 0, 1, ScoreBoxProc, nullptr, nullptr);
    FrameSetRect(panel, { 300, 20 }, { 466, 208 });
    Turn();
    const std::wstring caption = Coded(L"Relics"), name = Coded(L"Red");
    Score(0, 0, caption, name, SCORE_BOX_ICON_NONE);
    const FrameId box = FrameGetChild(panel, 0);
    ASSERT_TRUE(box);
    FramePointF boxAt, captionAt, textAt;
    FrameSizeF boxSize, captionSize, textSize;
    // The texts take their height once decoded.
    ASSERT_TRUE(Until([&] {
        FrameGetRects(box, &boxAt, &boxSize, nullptr, nullptr);
        FrameGetRects(FrameGetChild(box, 4), &captionAt, &captionSize, nullptr, nullptr);
        FrameGetRects(FrameGetChild(box, 3), &textAt, &textSize, nullptr, nullptr);
        return captionSize.h > 0 && textSize.h > 0;
    }));
    EXPECT_FLOAT_EQ(boxSize.h, captionAt.y + captionSize.h) << "the caption along the top";
    EXPECT_FLOAT_EQ(captionAt.y, textAt.y + textSize.h) << "the text right under the caption";
    EXPECT_FLOAT_EQ(4, textAt.y) << "the caption's room at the foot";
    FrameDestroy(panel);
}

TEST_F(ScoreWindowTest, SummaryShowsOneOrTwoCaptionsAndPulsesChanges) {
    const std::wstring one = Coded(L"12"), two = Coded(L"15"), three = Coded(L"16");
    ScoreSummaryCreate single = { 0, one.c_str(), 0, nullptr };
    const FrameId summary = FrameCreate(m_parent, 0x100, 100, ScoreSummaryProc, &single, nullptr);
    FrameSetRect(summary, { 300, 600 }, { 300, 80 });
    Turn();
    ASSERT_TRUE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_SINGLE));
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEAM1));
    uint32_t color = 0;
    FrameSendMsg(FrameGetChild(summary, SCORE_SUMMARY_CHILD_SINGLE), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(0xFFFFFFFFu, color);
    // The single caption at the summary's foot (y grows upwards), the teams above it.
    FramePointF at;
    FrameSizeF size;
    FrameGetRects(FrameGetChild(summary, SCORE_SUMMARY_CHILD_SINGLE), &at, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(0, at.y);
    EXPECT_FLOAT_EQ(300, size.w);

    ScoreSummaryCreate teams = { 2, one.c_str(), 3, two.c_str() };
    FrameSendMsg(summary, SCORE_SUMMARY_MSG_UPDATE, &teams, nullptr);
    Turn();
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_SINGLE));
    ASSERT_TRUE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEAM1));
    ASSERT_TRUE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEAM2));
    FrameSendMsg(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEAM1), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(ConstColorGetTeamColorLight(2), color);
    FrameSendMsg(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEAM2), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(ConstColorGetTeamColorLight(3), color);
    FrameGetRects(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEAM2), &at, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(150, at.x);
    EXPECT_FLOAT_EQ(0, at.y) << "no single caption below the teams";
    EXPECT_FLOAT_EQ(150, size.w);
    // Text 1 stayed "12": only side 1 changed ("" -> "15" is no change to pulse).
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_PULSE1));
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_PULSE2));
    teams.text2 = three.c_str();
    FrameSendMsg(summary, SCORE_SUMMARY_MSG_UPDATE, &teams, nullptr);
    Turn();
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_PULSE1));
    EXPECT_TRUE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_PULSE2)) << "the changed side pulses";
    FrameGetRects(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEAM2), &at, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(2 * std::max(size.h, 24.0f), CompassQuestEffectLastSizeForTests());
    FrameDestroy(summary);
}

// The scroll bar follows new scores while it stands at its end, and not when the player
// scrolled back.
TEST(ScoreChartFollowTest, FollowsOnlyFromTheEnd) {
    const struct { int32_t position, oldMax; uint32_t extent; int32_t max; bool follows; int32_t to; } cases[] = {
        { 0, 0, 0, 32, false, 0 },          // nothing to scroll yet
        { 0, 32, 10, 42, true, 42 },        // at the end: follows
        { 10, 42, 20, 52, true, 52 },
        { 0, 160, 200, 232, false, 0 },     // scrolled back: stays
        { 50, 82, 50, 82, false, 50 },      // same extent: nothing changes
        { 100, 232, 100, 132, false, 100 }, // a shorter series (reset) does not pull it
    };
    for (const auto & c : cases) {
        int32_t max = -1, to = -1;
        EXPECT_EQ(c.follows, ScoreChartFollow(c.position, c.oldMax, c.extent, &max, &to)) << c.position;
        EXPECT_EQ(c.max, max);
        EXPECT_EQ(c.to, to);
    }
}

// The score type chosen in the window is preselected when it opens again.
TEST_F(ScoreWindowTest, ChartRemembersTheScoreTypeAcrossWindows) {
    const FrameId chart = FrameCreate(m_parent, 0, 41, ScoreChartProc, nullptr, nullptr);
    FrameSetRect(chart, { 100, 100 }, { 560, 320 });
    Turn();
    const FrameId types = FrameGetChild(chart, SCORE_CHART_CHILD_TYPES);
    ASSERT_TRUE(types);
    ASSERT_TRUE(FrameGetChild(chart, SCORE_CHART_CHILD_HISTORY));
    ASSERT_TRUE(FrameGetChild(chart, SCORE_CHART_CHILD_SCROLLBAR));
    FrameNotifyParent(types, CTL_DROPLIST_NOTIFY_CHOSEN, 2, 0);     // row 2: score type 1
    Turn();
    EXPECT_EQ(1u, ScoreChartGetLastType());
    FrameDestroy(chart);
    Turn();
    const FrameId again = FrameCreate(m_parent, 0, 41, ScoreChartProc, nullptr, nullptr);
    Turn();
    uint32_t row = 99;
    FrameSendMsg(FrameGetChild(again, SCORE_CHART_CHILD_TYPES), CTL_DROPLIST_MSG_GET_SELECTION, &row, nullptr);
    EXPECT_EQ(2u, row);
    // A series index past the (empty) team list is logged and dropped.
    CLogLines log;
    uint32_t enable[2] = { 3, 0 };
    FrameSendMsg(again, FRAME_MSG_EX, enable, nullptr);
    EXPECT_TRUE(log.Saw(L"series 3"));
    FrameNotifyParent(FrameGetChild(again, SCORE_CHART_CHILD_TYPES), CTL_DROPLIST_NOTIFY_CHOSEN, 0, 0);
    EXPECT_EQ(2u, ScoreChartGetLastType());
    FrameDestroy(again);
}

// Disabling a team leaves its line out of the next draw without building any line again;
// enabling it brings it back the same way. A series past the team list is dropped.
TEST_F(ScoreWindowTest, ADisabledTeamIsLeftOutOfTheNextDrawWithoutARebuild) {
    CharCliContext * context = CharCliGetContext();
    context->score.entries.SetCount(3);
    for (unsigned i = 0; i < 40; ++i) {
        context->score.entries[1].Add(CharCliScoreSlice { { i, 0, 0 } });
        context->score.entries[2].Add(CharCliScoreSlice { { 40 - i, 0, 0 } });
    }
    context->score.m_timeSliceCount = 40;
    const FrameId history = FrameCreate(m_parent, 0, 42, ScoreHistoryProc, nullptr, nullptr);
    FrameSetRect(history, { 100, 100 }, { 512, 256 });
    Turn();
    Turn();
    auto drawn = [history] () {
        ScoreHistoryDrawnForTest state = {};
        FrameSendMsg(history, SCORE_HISTORY_MSG_DRAWN_FOR_TEST, nullptr, &state);
        return state;
    };
    ASSERT_EQ(2u, drawn().teamsDrawn);
    const uint32_t built = drawn().linesBuilt;
    EXPECT_GT(built, 0u);
    const struct { uint32_t series, enabled, teams; } steps[] = {
        { 1, 0, 1 }, { 0, 0, 0 }, { 7, 0, 0 } /* dropped */, { 1, 1, 1 }, { 0, 1, 2 },
    };
    for (const auto & step : steps) {
        const uint32_t msg[2] = { step.series, step.enabled };
        FrameSendMsg(history, SCORE_HISTORY_MSG_ENABLE, (void *)msg, nullptr);
        Turn();
        EXPECT_EQ(step.teams, drawn().teamsDrawn) << step.series << " " << step.enabled;
    }
    EXPECT_EQ(built, drawn().linesBuilt) << "no line was built again";
    FrameDestroy(history);
}

// The realm's score series reach the chart: 300 samples of two teams in a chart 512 wide
// tell the scroll bar an extent of 128 (maximum 160); standing at its end it follows.
TEST_F(ScoreWindowTest, ChartScrollBarTakesTheSeriesExtent) {
    CharCliContext * context = CharCliGetContext();
    context->score.entries.SetCount(3);
    for (unsigned i = 0; i < 300; ++i) {
        context->score.entries[1].Add(CharCliScoreSlice { { i % 256, 0, 0 } });
        context->score.entries[2].Add(CharCliScoreSlice { { 255 - i % 256, 0, 0 } });
    }
    context->score.m_timeSliceCount = 300;
    const FrameId chart = FrameCreate(m_parent, 0, 41, ScoreChartProc, nullptr, nullptr);
    FrameSetRect(chart, { 100, 100 }, { 560, 320 });
    const FrameId history = FrameGetChild(chart, SCORE_CHART_CHILD_HISTORY);
    const FrameId scrollbar = FrameGetChild(chart, SCORE_CHART_CHILD_SCROLLBAR);
    FrameSetRect(history, { 0, 40 }, { 512, 256 });
    Turn();
    Turn();
    EXPECT_EQ(160, CtlScrollGetRange(scrollbar).max);
    // Opened at its end, the scroll bar followed to it. New slices move it on once the
    // extent passes its position: 302 samples (extent 133) leave it at 160, 320 (171) move
    // it to the new end, 203.
    int32_t position = 0;
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_POS, nullptr, &position);
    EXPECT_EQ(160, position);
    uint32_t slices = 302;
    Broadcast(CHAR_UI_MSG_SCORE_SLICE, &slices);
    Turn();
    EXPECT_EQ(165, CtlScrollGetRange(scrollbar).max);
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_POS, nullptr, &position);
    EXPECT_EQ(160, position);
    slices = 320;
    Broadcast(CHAR_UI_MSG_SCORE_SLICE, &slices);
    Turn();
    EXPECT_EQ(203, CtlScrollGetRange(scrollbar).max);
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_POS, nullptr, &position);
    EXPECT_EQ(203, position);
    // Scrolled back, it stays.
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)64, nullptr);
    slices = 400;
    Broadcast(CHAR_UI_MSG_SCORE_SLICE, &slices);
    Turn();
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_POS, nullptr, &position);
    EXPECT_EQ(64, position);
    // Disabling a team is taken without a log; an index past the two teams is logged.
    CLogLines log;
    uint32_t enable[2] = { 1, 0 };
    FrameSendMsg(chart, FRAME_MSG_EX, enable, nullptr);
    enable[0] = 2;
    FrameSendMsg(chart, FRAME_MSG_EX, enable, nullptr);
    Turn();
    const auto lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"series 2 of 2"));
    FrameDestroy(chart);
    CharCliContextReset();
}

} // namespace scoretest
