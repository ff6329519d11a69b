// Public placement: margins, snapping, interface size presets, anchor lists and layout
// elements.
#include "frametest.h"
#include "engine/frame/frameservice.h"

using namespace frametest;

namespace {

// The measured size belongs to the class letter, not to the frame, so children that need different
// sizes at the same time need different letters. The code is what anchor and layout element
// records use to name the child.
FrameId Child (FrameId parent, char proc, uint32_t code, FrameSizeF measures, uint32_t styles = 0) {
    Geometry(proc, measures);
    return FrameCreate(parent, styles, code, Proc(proc), nullptr, nullptr);
}

// A container of 300 x 200 at the interface's lower-left corner.
FrameId Container (char proc) {
    // Created without a measured size of its own; FrameSetRect fixes it, so the children's
    // expected positions can be worked out from 300 x 200.
    const FrameId id = FrameCreate(0, 0, 0, Proc(proc), nullptr, nullptr);
    FrameSetRect(id, { 0, 0 }, { 300, 200 });
    return id;
}

// Spacing between anchored frames is expected to equal LINE_HEIGHT, so these tests register a font
// of that height first. The registry is emptied before and after, which keeps fonts from one test
// out of the next.
class AnchorTest : public LayoutTest {
protected:
    void SetUp () override {
        LayoutTest::SetUp();
        // Font style 0 on the built-in font at LINE_HEIGHT pixels: one unit each here.
        FrameFontRegistryClear();
        FrameFontRegister(0, 0, 0, 0, (uint32_t)LINE_HEIGHT, (uint32_t)LINE_HEIGHT, 0, nullptr, nullptr);
    }
    void TearDown () override {
        FrameFontRegistryClear();
        LayoutTest::TearDown();
    }
};

TEST_F(LayoutTest, MarginsStackFramesInsideARectangle) {
    // Set once for the letter A: every frame created from it below measures 30 x 10.
    Geometry('A', { 30, 10 });
    struct Case {
        uint32_t   flags;
        uint32_t   inputMask;
        float      value;
        FrameRectF expected;        // the frame
        FrameRectF margins;         // afterwards
    };
    // All cases start from margins of 100 x 50. Centring gives (100 - 30) / 2 = 35 and (50 - 10) /
    // 2 = 20. An advance moves the used margin past the frame, as in 0 to 30 on the left or 50 to
    // 40 at the top; a frame that fills the width leaves both side margins at the middle, 50.
    // Without an advance the margins stay as they were.
    const Case cases[] = {
        { 0x85, 0, 0,    { 0, 0, 30, 10 },    { 30, 0, 100, 50 } },
        { 0x02, 0, 0,    { 35, 20, 65, 30 },  { 0, 0, 100, 50 } },
        { FRAME_MARGINS_FILL_H | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_ADVANCE_H, 0, 0,
                         { 0, 0, 100, 10 },   { 50, 0, 50, 50 } },
        { 0x05, FrameMarginsParams::INPUT_WIDTH_MAX, 20, { 0, 0, 20, 10 }, { 0, 0, 100, 50 } },
        { 0x05, FrameMarginsParams::INPUT_WIDTH_MIN, 20, { 0, 0, 30, 10 }, { 0, 0, 100, 50 } },
        { FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_ADVANCE_V, 0, 0,
                         { 70, 40, 100, 50 }, { 0, 0, 100, 40 } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.flags);
        const FrameId f = Create(0, 'A');
        // Both an input and an output, so each case needs a fresh copy.
        FrameRectF margins = { 0, 0, 100, 50 };
        // The one value serves as either limit, depending on the mask: as a maximum, 20 cuts the
        // measured 30, and as a minimum it changes nothing. The out fields are filled in by the
        // call.
        FrameMarginsParams params = { c.inputMask, c.value, 0, 0, 0, 0, 0 };
        FrameSetMargins(f, c.flags, &margins, &params);
        FramePlacement p;
        FrameGetPlacement(f, &p);
        // Whatever the alignment asked for, the stored placement is a plain rectangle from the
        // lower-left corner, because the margins are resolved during the call.
        EXPECT_EQ(FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, p.flags);
        ExpectRect(c.expected, { p.a, p.b, p.c, p.d });
        ExpectRect(c.expected, { params.outX, params.outY, params.outX + params.outWidth, params.outY + params.outHeight });
        ExpectRect(c.margins, margins);
    }

    // A second frame with the advanced margins goes beside the first.
    const FrameId first = Create(0, 'A');
    const FrameId second = Create(0, 'A');
    FrameRectF margins = { 0, 0, 100, 50 };
    FrameSetMargins(first, 0x85, &margins, nullptr);
    // Continues from the margins the first call left behind, so this frame starts at x = 30 and
    // moves the left margin on to 60. The params pointer may be null.
    FrameSetMargins(second, 0x85, &margins, nullptr);
    FrameLayoutUpdate();
    ExpectRect({ 30, 0, 60, 10 }, Outer(second));
    ExpectRect({ 60, 0, 100, 50 }, margins);

    // Measuring only: the occupied size grows, the frame stays where it is.
    FrameSizeF occupied = { 5, 40 };
    margins = { 0, 0, 100, 50 };
    // Advancing sideways adds the frame's width, 5 + 30 = 35, while the height stays at 40 because
    // the frame's 10 is already covered.
    FrameMarginsMeasure(first, 0x85, &margins, &occupied, nullptr);
    EXPECT_EQ(35, occupied.w);
    EXPECT_EQ(40, occupied.h);
    // Adds a gap of 10 on both axes: the occupied size goes from 35 x 40 to 45 x 50, the left
    // margin from 30 to 40 and the top one from 50 to 40.
    FrameMarginsAdjust(10, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &margins, &occupied);
    EXPECT_EQ(45, occupied.w);
    EXPECT_EQ(50, occupied.h);
    ExpectRect({ 40, 0, 100, 40 }, margins);
}

TEST(FrameMargins, InsetEdgesStopAtTheOppositeEdge) {
    FrameRectF margins = { 0, 0, 100, 50 };
    // The left edge moves first, to 80. The right edge would land on 100 - 80 = 20, beyond it, so
    // it stops at 80 and the width becomes zero, not negative. Vertically the bottom goes to 30
    // and the top, due at 20, stops there.
    FrameMarginsInset(80, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
    ExpectRect({ 80, 0, 80, 50 }, margins);
    FrameMarginsInset(30, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP, &margins);
    ExpectRect({ 80, 30, 80, 30 }, margins);
}

TEST_F(LayoutTest, LengthsKeepToPixelsWithinAHundredth) {
    // The numbers below hold only while one unit is one pixel, so any other scale ends the test
    // here.
    ASSERT_EQ(1.0f, FrameGetPixelScale());
    // Lengths round up to a whole pixel, except that an excess under a hundredth is dropped:
    // 10.005 gives 10, 10.02 gives 11.
    EXPECT_EQ(10, FrameSnapToPixel(10.005f));
    EXPECT_EQ(11, FrameSnapToPixel(10.02f));
    FramePointF point;
    // Points go to the nearest pixel instead of up, so 4.4 becomes 4.
    FrameSnapPointToPixel(&point, { 4.4f, 4.6f });
    EXPECT_EQ(4, point.x);
    EXPECT_EQ(5, point.y);
}

TEST_F(LayoutTest, MinimumSizesAndInterfaceSizePresets) {
    Geometry('A', { 5, 5 });
    const FrameId f = Create(0, 'A');
    FrameSetPlacement(f, { FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, 0, 0, 0, 0 });
    // Values are kept in 16 bits: 0x10014 is 20.
    FrameSetMinSize(f, { 0x10014, 0 });
    FrameSizeI minimum;
    FrameGetMinSize(&minimum, f);
    EXPECT_EQ(20, minimum.w);
    EXPECT_EQ(0, minimum.h);
    FrameLayoutUpdate();
    // The minimum widens the measured 5 to 20; a minimum of 0 leaves the height at 5.
    ExpectRect({ 0, 0, 20, 5 }, Outer(f));

    // A smaller interface: units grow by 1 / 0.9 and every frame is laid out again.
    FrameSetInterfaceSize(-1);
    EXPECT_EQ(-1, FrameGetInterfaceSize());
    EXPECT_EQ(0, FrameIsInterfaceSizeAuto());
    // Changing the preset only clears the laid-out state; the new layout waits for the next
    // FrameLayoutUpdate.
    EXPECT_FALSE(FrameFromId(f)->state.Test(FRAME_STATE_LAID_OUT));
    FrameLayoutUpdate();
    FrameSizeF root;
    FrameGetRootSize(&root);
    EXPECT_NEAR(1000 / 0.9f, root.w, 0.01f);
    EXPECT_TRUE(FrameFromId(f)->state.Test(FRAME_STATE_LAID_OUT));
    FrameSetInterfaceSize(0);
}

TEST_F(AnchorTest, FillingWinsOverAlignmentAndMeasuredChildrenRelayTheirParent) {
    struct Case { uint32_t flags; FrameRectF expected; };
    // The child measures 16 x 50 in a 300 x 200 container. An axis with neither a fill nor an
    // alignment is centred, (200 - 50) / 2 = 75; right alignment gives 300 - 16 = 284 and top
    // alignment 200 - 50 = 150.
    const Case cases[] = {
        { FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_FILL_W, { 0, 75, 300, 125 } },
        { FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_FILL_H, { 284, 0, 300, 200 } },
        { FRAME_ANCHOR_TOP | FRAME_ANCHOR_LEFT,     { 0, 150, 16, 200 } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.flags);
        const FrameId parent = Container('P');
        // Created with no styles, so the two parent styles tested below must have been added
        // since.
        const FrameId child = Child(parent, 'C', 1, { 16, 50 });
        // With no earlier record to refer to, the previous sibling stands for the container
        // itself.
        FrameAddAnchor(parent, 1, c.flags, FRAME_ANCHOR_SIBLING_PREV);
        FrameLayoutUpdate();
        ExpectRect(c.expected, Outer(child));
        // Measured, so its size changes reach the parent.
        EXPECT_EQ(FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_INVALIDATE_PARENT, FrameTestStyles(child, 0x300));
        FrameDestroy(parent);
    }

    // The child measures wider and says so: the parent lays out again and places it anew.
    const FrameId parent = Container('P');
    // Captured by reference, so setting w to 40 below changes what D answers the next time it is
    // measured.
    FrameSizeF measures = { 16, 50 };
    Behave('D').react = [&measures] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_MEASURE)
            *((FrameMsgMeasure *)data)->answer = measures;
        return 0;
    };
    const FrameId child = FrameCreate(parent, 0, 7, Proc('D'), nullptr, nullptr);
    FrameAddAnchor(parent, 7, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_FILL_H, FRAME_ANCHOR_SIBLING_PREV);
    FrameLayoutUpdate();
    ExpectRect({ 284, 0, 300, 200 }, Outer(child));
    g_trace.Clear();
    measures.w = 40;
    // Only the child is asked to lay out again. P's single layout message shows that the request
    // was passed up, and the new left edge is 300 - 40 = 260.
    FrameUpdateLayout(child);
    FrameLayoutUpdate();
    EXPECT_EQ(1u, g_trace.Count('P', FRAME_MSG_LAYOUT));
    ExpectRect({ 260, 0, 300, 200 }, Outer(child));
}

TEST_F(AnchorTest, SiblingsStackWithSpacingAndHiddenOnesMayTakeNoSpace) {
    const FrameId parent = Container('P');
    const FrameId first = Child(parent, 'A', 1, { 40, 20 });
    const FrameId second = Child(parent, 'B', 2, { 30, 10 });
    const FrameId third = Child(parent, 'C', 3, { 10, 10 });
    FrameAddAnchor(parent, 1, FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_LEFT, FRAME_ANCHOR_SIBLING_PREV);
    // Stacked on the first child with one line height between them. No horizontal alignment is
    // given, and the left edges line up at x = 0.
    FrameAddAnchor(parent, 2, FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_SPACED, FRAME_ANCHOR_SIBLING_PREV);
    // Right of the first by code, aligned with its top.
    FrameAddAnchor(parent, 3, FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_TOP, 1);
    FrameLayoutUpdate();
    ExpectRect({ 0, 0, 40, 20 }, Outer(first));
    ExpectRect({ 0, 20 + LINE_HEIGHT, 30, 30 + LINE_HEIGHT }, Outer(second));
    ExpectRect({ 40, 10, 50, 20 }, Outer(third));

    // A hidden child keeps its size unless its record says otherwise.
    for (uint32_t skip : { 0u, FRAME_ANCHOR_SKIP_HIDDEN }) {
        SCOPED_TRACE(skip);
        const FrameId box = Container('Q');
        Child(box, 'D', 1, { 40, 20 }, FRAME_STYLE_HIDDEN);
        const FrameId next = Child(box, 'E', 2, { 10, 10 });
        FrameAddAnchor(box, 1, FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_LEFT | skip, FRAME_ANCHOR_SIBLING_PREV);
        FrameAddAnchor(box, 2, FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_SIBLING_PREV);
        FrameLayoutUpdate();
        // The hidden child's 40 units push its neighbour along, unless the skip flag reduces them
        // to nothing.
        EXPECT_EQ(skip ? 0 : 40, Outer(next).x0);
        FrameDestroy(box);
    }
}

TEST_F(AnchorTest, AContentSizedFrameMeasuresItsAnchorRegions) {
    struct Record { uint32_t flags; uint32_t sibling; FrameSizeF size; };
    struct Case { const char * name; std::vector<Record> records; FrameSizeF expected; };
    const uint32_t C = FRAME_ANCHOR_CONTAINER;
    // Frames in one region stack: 40 x 20 with 30 x 10 above it takes 40 x 30. A centred region
    // stays in the middle only if both sides get equal room, which is why the left one counts
    // twice. In the last case the uncounted width drops the whole record, including its height of
    // 20.
    const Case cases[] = {
        // Two stacked bottom left, one bottom right: the two regions' widths and a spacing.
        { "corners", { { C | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_LEFT, FRAME_ANCHOR_SIBLING_PREV, { 40, 20 } },
                       { FRAME_ANCHOR_ABOVE, FRAME_ANCHOR_SIBLING_PREV, { 30, 10 } },
                       { C | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_RIGHT, FRAME_ANCHOR_SIBLING_PREV, { 25, 15 } } },
          { 40 + 25 + LINE_HEIGHT, 30 } },
        // The centre and the middle left: the centre and twice the left, and a spacing.
        { "centre", { { C, FRAME_ANCHOR_SIBLING_PREV, { 50, 20 } },
                      { C | FRAME_ANCHOR_LEFT, FRAME_ANCHOR_SIBLING_PREV, { 30, 20 } } },
          { 50 + 2 * 30 + LINE_HEIGHT, 20 } },
        // A record beside its sibling in the container: both regions and a spacing.
        { "beside", { { C | FRAME_ANCHOR_LEFT, FRAME_ANCHOR_SIBLING_PREV, { 30, 20 } },
                      { C | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_RIGHT_OF, FRAME_ANCHOR_SIBLING_PREV, { 20, 20 } } },
          { 30 + 20 + LINE_HEIGHT, 20 } },
        // A width that does not count when measuring leaves its region empty.
        { "uncounted", { { C | FRAME_ANCHOR_LEFT | FRAME_ANCHOR_NO_MEASURE_W, FRAME_ANCHOR_SIBLING_PREV, { 30, 20 } },
                         { C | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_LEFT, FRAME_ANCHOR_SIBLING_PREV, { 10, 10 } } },
          { 10, 10 } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId parent = FrameCreate(0, 0, 0, Proc('P'), nullptr, nullptr);
        // Gives a corner but no extent, so the size has to come from the anchored children.
        FrameSetPlacement(parent, { FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, 0, 0, 0, 0 });
        uint32_t code = 1;
        for (const Record & record : c.records) {
            // Letters start at B for code 1 and differ within a case, so each child keeps its own
            // measured size.
            Child(parent, (char)('A' + code), code, record.size);
            FrameAddAnchor(parent, code, record.flags, record.sibling);
            ++code;
        }
        FrameLayoutUpdate();
        const FrameRectF outer = Outer(parent);
        EXPECT_NEAR(c.expected.w, outer.x1 - outer.x0, 0.001f);
        EXPECT_NEAR(c.expected.h, outer.y1 - outer.y0, 0.001f);
        FrameDestroy(parent);
    }
}

TEST_F(LayoutTest, LayoutElementsDockAlongTheirEdge) {
    const FrameId parent = Container('P');
    const FrameId bar = Child(parent, 'A', 1, { 20, 50 });
    const FrameId left = Child(parent, 'B', 2, { 10, 5 });
    const FrameId inner = Child(parent, 'C', 3, { 15, 5 });
    // Elements on the same edge are placed in the order they are added: the bar takes 280 to 300
    // and the later one the next 15 units, 265 to 280.
    FrameAddLayoutElement(parent, 1, FRAME_LAYOUT_RIGHT, 0xFFFFFFFF);
    FrameAddLayoutElement(parent, 2, FRAME_LAYOUT_LEFT, 0xFFFFFFFF);
    FrameAddLayoutElement(parent, 3, FRAME_LAYOUT_RIGHT, 0xFFFFFFFF);
    FrameLayoutUpdate();
    // Each its measured width and the full height; one edge's elements stack inward.
    ExpectRect({ 280, 0, 300, 200 }, Outer(bar));
    ExpectRect({ 0, 0, 10, 200 }, Outer(left));
    ExpectRect({ 265, 0, 280, 200 }, Outer(inner));

    // They follow the frame's size; a hidden element takes no room.
    FrameSetRect(parent, { 0, 0 }, { 400, 100 });
    FrameShow(bar, false);
    FrameLayoutUpdate();
    // With the bar hidden, the inner element moves out to the edge itself: 400 - 15 = 385.
    ExpectRect({ 385, 0, 400, 100 }, Outer(inner));

    // A content-sized frame takes its size from its elements.
    const FrameId sized = FrameCreate(0, 0, 0, Proc('Q'), nullptr, nullptr);
    FrameSetPlacement(sized, { FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, 0, 0, 0, 0 });
    Child(sized, 'D', 1, { 20, 50 });
    Child(sized, 'E', 2, { 10, 60 });
    FrameAddLayoutElement(sized, 2, FRAME_LAYOUT_LEFT, 0xFFFFFFFF);
    FrameAddLayoutElement(sized, 1, FRAME_LAYOUT_RIGHT, 0);
    FrameLayoutUpdate();
    // Widths of elements on the left and right edges add up, 10 + 20 = 30, and the height is the
    // larger of 50 and 60.
    ExpectRect({ 0, 0, 30, 60 }, Outer(sized));
}

} // namespace
