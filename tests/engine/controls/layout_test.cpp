// The layout builder: trees of rows, columns, frames and spacers measured and arranged
// over real child frames that answer fixed sizes.
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "engine/controls/ctllayout.h"
#include "engine/frame/frame_local.h"
#include "support/death.h"

using Ui::CLayout;

namespace {

// Widths and heights are whole numbers, so expected edges can be worked out by hand. Y grows
// upward: the top edge is y 200, and a 10 high frame at the top spans 190 to 200.
const float PANEL_W = 300, PANEL_H = 200;

// A child frame that answers message 52 with its size and counts the questions.
struct Sized {
    FrameSizeF size;
    // Starts at -1, -1, so a frame that was never asked can't be mistaken for one offered zero.
    FrameSizeF lastOffer;
    unsigned   measures;
};

// On create, data points to the pointer handed to FrameCreate. It is kept in the frame's param
// slot, which is how later measure messages find their own Sized record.
uint32_t SizedProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        *hdr.param = *(void **)data;
    else if (hdr.msgId == FRAME_MSG_DESTROY)
        *hdr.param = nullptr;
    else if (hdr.msgId == FRAME_MSG_MEASURE) {
        Sized * sized = (Sized *)*hdr.param;
        FrameMsgMeasure * msg = (FrameMsgMeasure *)data;
        sized->lastOffer = { msg->width, msg->height };
        ++sized->measures;
        *msg->answer = sized->size;
    }
    // Handled messages go on to the default procedure as well.
    return FrameDefProc(hdr, data, result);
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp () override {
        FrameIdReclaim();
        FrameRootCreate();
        FrameFontSetScale(0);
        FrameSetScreenSize(1000, 800);
        m_panel = FrameCreate(0, 0, 0, nullptr, nullptr, nullptr);
        FrameSetRect(m_panel, { 0, 0 }, { PANEL_W, PANEL_H });
        // Arrange asserts on a layout with no frame. Clear keeps this binding, so tests can
        // rebuild trees without calling SetFrame again.
        m_layout.SetFrame(m_panel);
    }
    void TearDown () override {
        // The layout is emptied while the panel and its children still exist; the root goes after
        // it.
        m_layout.Clear();
        FrameRootDestroy();
        FrameIdReclaim();
    }

    // Child code n (1-based) answers sizes[n - 1].
    void Children (std::initializer_list<FrameSizeF> sizes, uint32_t hiddenCode = 0) {
        // Live children point into this vector, so those of an earlier call must be destroyed
        // before it is refilled.
        m_sized.clear();
        for (const FrameSizeF & size : sizes)
            m_sized.push_back({ size, { -1, -1 }, 0 });
        // Frames are created only once the vector is complete, because each keeps the address of
        // its element and a later push_back could move them all. Codes start at 1, so a hiddenCode
        // of 0 hides none.
        for (unsigned i = 0; i < m_sized.size(); ++i)
            FrameCreate(m_panel, i + 1 == hiddenCode ? FRAME_STYLE_HIDDEN : 0, i + 1, SizedProc, &m_sized[i], nullptr);
    }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_panel, code); }
    // For an arranged child the four placement values are the edges x0, y0, x1, y1. Check IsPlaced
    // first if the child may not have been arranged.
    FrameRectF Placed (uint32_t code) const {
        FramePlacement p;
        FrameGetPlacement(Child(code), &p);
        return { p.a, p.b, p.c, p.d };
    }
    bool IsPlaced (uint32_t code) const {
        FramePlacement p;
        FrameGetPlacement(Child(code), &p);
        return !(p.flags & FRAME_PLACE_FORM);
    }

    FrameId              m_panel = 0;
    CLayout              m_layout;
    std::vector<Sized>   m_sized;
};

// The tolerance absorbs float rounding in the arranged edges; what names the child in the failure
// text.
void ExpectRect (const FrameRectF & expected, const FrameRectF & actual, const char what[]) {
    EXPECT_NEAR(expected.x0, actual.x0, 0.001f) << what;
    EXPECT_NEAR(expected.y0, actual.y0, 0.001f) << what;
    EXPECT_NEAR(expected.x1, actual.x1, 0.001f) << what;
    EXPECT_NEAR(expected.y1, actual.y1, 0.001f) << what;
}

// The table loop recognises this by x0 below zero alone, so a real expected rectangle must not
// start left of the panel.
const FrameRectF NOT_PLACED = { -1, -1, -1, -1 };

// Codes 0 to 3 mean left, centre, right, fill horizontally and top, centre, bottom, fill
// vertically. Centring cancels the advance on its own axis only: { 1, 0, true } still advances
// vertically.
TEST(LayoutFlags, PlacementCodesBecomeMarginFlags) {
    const struct Case {
        unsigned hPlace, vPlace;
        bool     advance;
        uint32_t flags;
    } cases[] = {
        { 0, 2, true,  0x185 },                                           // LEFT | BOTTOM | both advances
        { 0, 0, false, CLayout::LEFT | CLayout::TOP },
        { 1, 1, true,  CLayout::CENTER },                                 // centred never advances
        { 1, 0, true,  CLayout::CENTER | CLayout::TOP | CLayout::ADVANCE_V },
        { 2, 1, true,  CLayout::RIGHT | CLayout::CENTER | CLayout::ADVANCE_H },
        { 3, 3, false, CLayout::FILL_H | CLayout::FILL_V },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.flags, CLayout::MakeMarginFlags(c.hPlace, c.vPlace, c.advance)) << c.hPlace << "," << c.vPlace;
    // 0x2E and 0x53 have only 0x02 in common, so a single bit counts for both axes. Neither mask
    // contains 0x80 or 0x100.
    EXPECT_EQ(CLayout::HORIZONTAL_MASK, 0x2Eu);
    EXPECT_EQ(CLayout::VERTICAL_MASK, 0x53u);

    // A spacer keeps the axes it advances on.
    CLayout layout;
    // TOP is dropped because ADVANCE_V is not set; LEFT stays because ADVANCE_H is.
    EXPECT_EQ(CLayout::LEFT | CLayout::ADVANCE_H,
        layout.FilterMarginFlags(CLayout::LEFT | CLayout::TOP | CLayout::ADVANCE_H));
    // With no advance flag neither axis survives.
    EXPECT_EQ(0u, layout.FilterMarginFlags(CLayout::LEFT | CLayout::CENTER));
}

TEST_F(LayoutTest, TreesMeasureAndArrange) {
    const FrameRectF SPACE = { 0, 0, PANEL_W, PANEL_H };
    struct Case {
        const char *                        name;
        std::function<void (CLayout &)>     build;
        uint32_t                            hidden;     // the child code created hidden, 0 for none
        FrameSizeF                          measured;   // Measure({0, 0})
        std::vector<FrameRectF>             placed;     // per child code; NOT_PLACED for none
    };
    const Case cases[] = {
        { "a row of three advancing frames with margins, then one that does not advance",
          [] (CLayout & l) {
              l.BeginColumn(0, 0, true);
              l.BeginRow(0, 0, true);
              // Margins are left, bottom, right, top. Frame 1 spans 2 to 32 and its right margin
              // moves the next start to 35; frame 2 then begins at 35 + 4 = 39.
              l.AddFrame(1, 0, 0, true)->SetMargins({ 2, 0, 3, 0 });
              l.AddFrame(2, 0, 0, true)->SetMargins({ 4, 0, 1, 0 });
              l.AddFrame(3, 0, 0, true)->SetMargins({ 1, 0, 6, 0 });
              // Frame 4 starts where the advancing ones end, at 107, but its own 5 is missing from
              // the measured width.
              l.AddFrame(4, 0, 0, false);
              l.End();
              l.End();
          }, 0, { 107, 10 },
          { { 2, 190, 32, 200 }, { 39, 190, 59, 200 }, { 61, 190, 101, 200 }, { 107, 195, 112, 200 } } },
        { "centred on both axes never consumes space",
          [] (CLayout & l) {
              l.BeginColumn(3, 3, true);
              // Centred in the filled column: (300 - 30) / 2 = 135 and (200 - 10) / 2 = 95. Frame
              // 2 still starts at the top edge, and the measured height counts only frames 2 and
              // 3.
              l.AddFrame(1, 1, 1, true);
              l.AddFrame(2, 0, 0, true);
              l.AddFrame(3, 0, 0, true);
              l.End();
          }, 0, { 40, 20 },
          { { 135, 95, 165, 105 }, { 0, 190, 20, 200 }, { 0, 180, 40, 190 } } },
        { "a hidden frame takes no space and is not placed",
          [] (CLayout & l) {
              l.BeginColumn(0, 0, true);
              l.AddFrame(1, 0, 0, true);
              l.AddFrame(2, 0, 0, true);
              l.AddFrame(3, 0, 0, true);
              l.End();
          }, 2, { 40, 20 },
          { { 0, 190, 30, 200 }, NOT_PLACED, { 0, 180, 40, 190 } } },
        { "a hidden frame that keeps its space is placed",
          [] (CLayout & l) {
              l.BeginColumn(0, 0, true);
              l.AddFrame(1, 0, 0, true);
              // The flag reserves the hidden frame's 10, so frame 3 starts at 180 instead of 190
              // and the measured height is 30, not 20.
              l.AddFrame(2, 0, 0, true)->SetFlag(true);
              l.AddFrame(3, 0, 0, true);
              l.End();
          }, 2, { 40, 30 },
          { { 0, 190, 30, 200 }, { 0, 180, 20, 190 }, { 0, 170, 40, 180 } } },
        { "a column is as high as its advancing children and its margins, as wide as the widest",
          [] (CLayout & l) {
              l.BeginColumn(0, 0, true);
              // The inner column measures 40 + 1 + 3 = 44 wide and 10 + 2 + 4 = 16 high. Frame 3
              // sets the width but adds no height, so frame 2, starting at 200 - 16 = 184,
              // overlaps it.
              l.BeginColumn(0, 0, true)->SetMargins({ 1, 2, 3, 4 });
              l.AddFrame(1, 0, 0, true);
              l.AddFrame(3, 0, 0, false);
              l.End();
              l.AddFrame(2, 0, 0, true);
              l.End();
          }, 0, { 44, 26 },
          { { 1, 186, 31, 196 }, { 0, 174, 20, 184 }, { 1, 176, 41, 186 } } },
        { "a spacer in a row moves the next frame",
          [] (CLayout & l) {
              l.BeginColumn(0, 0, true);
              l.BeginRow(0, 0, true);
              l.AddFrame(1, 0, 0, true);
              // Frame 1 ends at 30, so the next starts at 30 + 10 = 40.
              l.AddSpace(10, 0, 1);
              l.AddFrame(2, 0, 0, true);
              l.End();
              l.End();
          }, 0, { 60, 10 },
          { { 0, 190, 30, 200 }, { 40, 190, 60, 200 } } },
        { "right and bottom anchoring advance from the other edges",
          [] (CLayout & l) {
              l.BeginColumn(2, 2, true);
              // The second margin is the bottom one: frame 1 sits at 5 to 15 and frame 2 stacks
              // upward from 15. Right anchoring gives x0 = 300 - 30 = 270.
              l.AddFrame(1, 2, 2, true)->SetMargins({ 0, 5, 0, 0 });
              l.AddFrame(2, 2, 2, true);
              l.End();
          }, 0, { 30, 25 },
          { { 270, 5, 300, 15 }, { 280, 15, 300, 25 } } },
        { "dims: fixed width, minimum height, maximum width inside the margins",
          [] (CLayout & l) {
              l.BeginColumn(0, 0, true);
              // A zero in the dims leaves that axis to the measured size, so the height stays 10.
              l.AddFrame(1, 0, 0, true)->SetDims({ 50, 0 }, CLayout::DIMS_FIXED);
              l.AddFrame(2, 0, 0, true)->SetDims({ 0, 25 }, CLayout::DIMS_MINIMUM);
              CLayout::SizeNode * node = l.AddFrame(3, 0, 0, true);
              // The maximum includes the margins: 24 - 2 - 2 leaves 20 for the frame, which spans
              // 2 to 22. Fixed dims differ, as margins are added on top of them.
              node->SetDims({ 24, 0 }, CLayout::DIMS_MAXIMUM);
              node->SetMargins({ 2, 0, 2, 0 });
              l.End();
          }, 0, { 50, 45 },
          { { 0, 190, 50, 200 }, { 0, 165, 20, 190 }, { 2, 155, 22, 165 } } },
        { "fill on both axes takes the container's rectangle",
          [] (CLayout & l) {
              l.BeginColumn(3, 3, false);
              // Arranging ignores the frame's own 30 by 10 and insets the panel by the margins:
              // 300 - 3 = 297 and 200 - 4 = 196. Measuring still reports 30 + 1 + 3 = 34 wide.
              l.AddFrame(1, 3, 3, false)->SetMargins({ 1, 2, 3, 4 });
              l.End();
          }, 0, { 34, 0 },        // a column's height comes from advancing children only
          { { 1, 2, 297, 196 } } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        Children({ { 30, 10 }, { 20, 10 }, { 40, 10 }, { 5, 5 } }, c.hidden);
        c.build(m_layout);
        const FrameSizeF measured = m_layout.Measure({ 0, 0 });
        EXPECT_EQ(c.measured.w, measured.w);
        EXPECT_EQ(c.measured.h, measured.h);
        m_layout.Arrange(SPACE);
        // Only codes listed in placed are checked, although four children exist in each case.
        for (unsigned code = 1; code <= c.placed.size(); ++code) {
            const std::string what = "child " + std::to_string(code);
            if (c.placed[code - 1].x0 < 0)
                EXPECT_FALSE(IsPlaced(code)) << what;
            else
                ExpectRect(c.placed[code - 1], Placed(code), what.c_str());
        }
        m_layout.Clear();
        // The children must go before the next case, since Children reuses both their codes and
        // the records they point to.
        FrameDestroyChildren(m_panel);
    }
}

TEST_F(LayoutTest, MeasuringOffers) {
    Children({ { 30, 10 } });

    // Zero means unbounded.
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(1, 0, 0, true)->SetMargins({ 5, 0, 5, 0 });
    m_layout.End();
    m_layout.Measure({ 0, 0 });
    // The side margins, 5 + 5, come off even an unbounded offer. The height has no margins and is
    // passed on whole.
    EXPECT_EQ(CLayout::UNBOUNDED - 10, m_sized[0].lastOffer.w);
    EXPECT_EQ(CLayout::UNBOUNDED, m_sized[0].lastOffer.h);

    // No room left on an axis: the node reports the whole offer there.
    const FrameSizeF tight = m_layout.Measure({ 10, 50 });
    // The margins use up the whole 10, so the width is the offer itself, while the height is the
    // frame's own 10 and not the 50 offered.
    EXPECT_EQ(10, tight.w);
    EXPECT_EQ(10, tight.h);

    // Fixed on both axes: dims plus margins, nobody below is asked.
    m_layout.Clear();
    m_layout.BeginColumn(0, 0, true);
    CLayout::SizeNode * row = m_layout.BeginRow(0, 0, true);
    row->SetDims({ 50, 20 }, CLayout::DIMS_FIXED);
    row->SetMargins({ 1, 1, 1, 1 });
    m_layout.AddFrame(1, 0, 0, true);
    m_layout.End();
    m_layout.End();
    // Earlier measuring already raised the counter, so the check compares against this value
    // instead of zero. It has to be read before the next Measure.
    const unsigned asked = m_sized[0].measures;
    const FrameSizeF fixed = m_layout.Measure({ 0, 0 });
    // 50 + 1 + 1 = 52, and 20 + 1 + 1 = 22 for the height.
    EXPECT_EQ(52, fixed.w);
    EXPECT_EQ(22, fixed.h);
    EXPECT_EQ(asked, m_sized[0].measures);

    // Empty layouts measure nothing and arrange nothing.
    m_layout.Clear();
    const FrameSizeF empty = m_layout.Measure({ 0, 0 });
    EXPECT_EQ(0, empty.w);
    EXPECT_EQ(0, empty.h);
    m_layout.Arrange({ 0, 0, PANEL_W, PANEL_H });
}

// Each EXPECT_EXIT statement runs in its own process, so a tree built in one does not reach the
// next. In the first, a wrong measured size skips Arrange, the statement ends without exiting, and
// the test fails.
TEST_F(LayoutTest, MisuseAsserts) {
    // A spacer with only a horizontal placement has no effect on a column's size, and
    // arranging it is a usage error.
    EXPECT_EXIT({
        Children({ { 30, 10 } });
        m_layout.BeginColumn(0, 0, true);
        m_layout.AddSpace(10, 0, 1);
        m_layout.AddFrame(1, 0, 0, true);
        m_layout.End();
        const FrameSizeF size = m_layout.Measure({ 0, 0 });
        if (size.w == 30 && size.h == 10)
            m_layout.Arrange({ 0, 0, PANEL_W, PANEL_H });
    }, ::testing::ExitedWithCode(1), death::Prints("marginsFlags & FRAME_MARGINS_EDGE_FLAGS"));

    // One axis can't be anchored to both edges. The expected text is a regular expression, hence
    // the escaped brackets.
    EXPECT_EXIT(CLayout::ValidateMarginFlags(CLayout::LEFT | CLayout::RIGHT | CLayout::TOP),
        ::testing::ExitedWithCode(1), death::Prints("!\\(\\(\\(marginFlags\\) & \\(LEFT\\)\\) && \\(\\(marginFlags\\) & \\(RIGHT\\)\\)\\)"));

    // Two containers are opened and one is ended, so the column is still open when Measure runs.
    EXPECT_EXIT({
        m_layout.BeginColumn(0, 0, true);
        m_layout.BeginRow(0, 0, true);
        m_layout.End();
        m_layout.Measure({ 0, 0 });
    }, ::testing::ExitedWithCode(1), death::Prints("node == NULL"));

    // A tree that does not end on an end marker.
    EXPECT_EXIT({
        Children({ { 30, 10 } });
        m_layout.AddFrame(1, 0, 0, true);
        m_layout.Measure({ 0, 0 });
    }, ::testing::ExitedWithCode(1), death::Prints("\\*m_nodes.Top\\(\\) == NULL"));

    // The tree is properly closed here, which leaves the absent SetFrame call as the cause of the
    // assert.
    EXPECT_EXIT({
        CLayout unbound;
        unbound.BeginColumn(0, 0, true);
        unbound.End();
        unbound.Arrange({ 0, 0, PANEL_W, PANEL_H });
    }, ::testing::ExitedWithCode(1), death::Prints("m_frameId"));
}

} // namespace
