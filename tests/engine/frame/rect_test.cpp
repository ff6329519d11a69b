// Frame rectangles: placement records, the layout queue and pass, clipping, hit tests,
// snapping and the drawing projection.
#include "frametest.h"
#include "engine/gr/grtrans.h"

using namespace frametest;

namespace {

const uint32_t L = FRAME_PLACE_LEFT;
const uint32_t B = FRAME_PLACE_BOTTOM;
const uint32_t R = FRAME_PLACE_RIGHT;
const uint32_t T = FRAME_PLACE_TOP;

// A frame at (x, y) of w x h from its parent's lower-left corner.
FrameId Placed (FrameId parent, char proc, float x, float y, float w, float h, uint32_t styles = 0) {
    const FrameId id = FrameCreate(parent, styles, 0, Proc(proc), nullptr, nullptr);
    FrameSetRect(id, { x, y }, { w, h });
    return id;
}

} // namespace

TEST(FrameRectPlace, EdgeFlagsAndTheLowEdgeNeverPassingTheHighOne) {
    struct Case { uint32_t flags; float a, b, c, d, W, H; FrameRectF expected; };
    const Case cases[] = {
        { L | R, 10, 0, 10, 0, 100, 50, { 10, 25, 90, 25 } },
        { L | R, 10, 0, 10, 0, 15, 50,  { 10, 25, 10, 25 } },     // x1 never below a
        { L, 10, 0, 40, 0, 100, 50,     { 10, 25, 40, 25 } },
        { R, 30, 0, 10, 0, 100, 50,     { 70, 25, 90, 25 } },
        { 0, 20, 0, 5, 0, 100, 50,      { 30, 25, 55, 25 } },     // from the centre
        { B | T, 0, 5, 0, 5, 100, 50,   { 50, 5, 50, 45 } },
        { T, 0, 20, 0, 20, 100, 50,     { 50, 30, 50, 30 } },
        { L, 50, 0, 40, 0, 100, 50,     { 40, 25, 40, 25 } },     // x0 lowered to x1
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.flags);
        ExpectRect(c.expected, FrameRectPlace({ c.flags, c.a, c.b, c.c, c.d }, c.W, c.H));
    }
}

TEST_F(LayoutTest, EdgesWithinAHundredthOfAPixelKeepToTheGrid) {
    ASSERT_EQ(1.0f, FrameGetPixelScale());
    ExpectRect({ 5, 4, 5, 6 }, FrameRectSnapOutward({ 4.995f, 4.98f, 5.005f, 5.02f }));
    EXPECT_TRUE(FrameRectNear({ 0, 0, 1, 1 }, { 0.09f, -0.09f, 1, 1 }));
    EXPECT_FALSE(FrameRectNear({ 0, 0, 1, 1 }, { 0.1f, 0, 1, 1 }));
}

TEST_F(LayoutTest, AnchoredRectanglesRoundTripThroughThePlacement) {
    const FrameId parent = Placed(0, 'P', 100, 100, 300, 200);
    const FrameId child = Create(parent, 'C');
    FrameLayoutUpdate();
    for (uint32_t flags = 0; flags < 0x20; flags += 2) {
        SCOPED_TRACE(flags);
        FrameSetRectAnchored(child, { 20, 30 }, { 50, 40 }, flags);
        FramePlacement placement;
        FrameGetPlacement(child, &placement);
        EXPECT_EQ(flags, placement.flags);
        ExpectRect({ 20, 30, 70, 70 }, FrameRectPlace(placement, 300, 200));
    }
    // The flags decide what a new parent size keeps: the right edge's distance here.
    FrameSetRectAnchored(child, { 20, 30 }, { 50, 40 }, R | B);
    FrameSetSize(parent, { 400, 200 });
    FrameLayoutUpdate();
    ExpectRect({ 100 + 120, 100 + 30, 100 + 170, 100 + 70 }, Outer(child));
}

TEST_F(LayoutTest, WidthSettersKeepTheAnchoringAndTakeNegativeLengthsAsOne) {
    const FrameId f = Create(0, 'A');
    FramePlacement p;
    FrameSetPlacement(f, { L | B, 10, 0, 50, 20 });
    FrameSetWidth(f, -5);
    FrameGetPlacement(f, &p);
    EXPECT_EQ(11, p.c);
    FrameSetPlacement(f, { R | B, 50, 0, 10, 20 });
    FrameSetWidth(f, 30);
    FrameGetPlacement(f, &p);
    EXPECT_EQ(40, p.a);
    // A centred frame keeps its centre: the offset (c - a) / 2 stays.
    FrameSetPlacement(f, { B, 10, 0, 30, 20 });
    FrameSetWidth(f, 60);
    FrameGetPlacement(f, &p);
    EXPECT_EQ(20, p.a);
    EXPECT_EQ(40, p.c);
    // Anchored on both sides: the margins give the width.
    FrameSetPlacement(f, { L | R | B, 10, 0, 10, 20 });
    FrameSetWidth(f, 60);
    FrameGetPlacement(f, &p);
    EXPECT_EQ(10, p.a);
    EXPECT_EQ(10, p.c);
}

TEST_F(LayoutTest, ContentSizedFramesGrowDownFromATopAnchorAndRightFromARightOne) {
    Geometry('A', { 50, 30 });
    const FrameId top = Create(0, 'A');
    FrameSetPlacement(top, { L | T, 10, 20, 10, 20 });
    const FrameId right = Create(0, 'A');
    FrameSetPlacement(right, { R | B, 100, 10, 100, 10 });
    FrameLayoutUpdate();
    ExpectRect({ 10, 800 - 20 - 30, 60, 800 - 20 }, Outer(top));
    ExpectRect({ 900, 10, 950, 40 }, Outer(right));
}

TEST_F(LayoutTest, APopupDraggedOffTheInterfaceComesBackWhole) {
    const FrameId popup = Placed(0, 'A', -30, 700, 100, 200, FRAME_STYLE_POPUP);
    FrameLayoutUpdate();
    ExpectRect({ 0, 600, 100, 800 }, Outer(popup));
    // Larger than the interface: clamped to it.
    FrameSetRect(popup, { 950, -10 }, { 1200, 100 });
    FrameLayoutUpdate();
    ExpectRect({ 0, 0, 1000, 100 }, Outer(popup));
}

TEST_F(LayoutTest, AFrameOutsideItsParentsClipIsClippedUntilItMovesBack) {
    const FrameId parent = Placed(0, 'P', 100, 100, 200, 200, FRAME_STYLE_CLIP_CHILDREN);
    const FrameId child = Placed(parent, 'C', -150, 10, 100, 50);
    FrameLayoutUpdate();
    EXPECT_TRUE(FrameFromId(child)->state.Test(FRAME_STATE_CLIPPED));
    EXPECT_FALSE(FrameIsVisible(child));
    // Touching the clip's edge is not overlapping it.
    FrameMove(child, { -100, 10 });
    FrameLayoutUpdate();
    EXPECT_TRUE(FrameFromId(child)->state.Test(FRAME_STATE_CLIPPED));
    FrameMove(child, { -99, 10 });
    FrameLayoutUpdate();
    EXPECT_FALSE(FrameFromId(child)->state.Test(FRAME_STATE_CLIPPED));
    EXPECT_TRUE(FrameIsVisible(child));
    // Without style 0x40 the parent's own clip (the interface) applies.
    const FrameId open = Placed(0, 'Q', 100, 100, 200, 200);
    const FrameId inside = Placed(open, 'D', -50, 10, 40, 50);
    FrameLayoutUpdate();
    EXPECT_TRUE(FrameIsVisible(inside));
}

TEST_F(LayoutTest, MessagesOfAContentSizedFrameAndItsLaterPasses) {
    Geometry('A', { 40, 20 }, { 1, 2, 3, 4 });
    const FrameId f = Create(0, 'A');
    FrameSetPlacement(f, { L | B, 10, 10, 10, 10 });
    FrameLayoutUpdate();
    // Measured (insets and content), then its insets for the client, then the new
    // client size and its place.
    EXPECT_EQ("A19 A52 A19 A51 A48", g_trace.Of({ 19, 20, 21, 48, 51, 52 }));
    ExpectRect({ 10, 10, 54, 36 }, Outer(f));
    FrameRectF client;
    FrameGetClientRect(&client, f);
    ExpectRect({ 11, 12, 51, 32 }, client);

    // A pass over an unchanged tree says nothing (the content-sized frame is measured
    // again, as every computation of it is).
    g_trace.Clear();
    FrameRectQueue(FrameGetRoot(), false);
    FrameRectQueue(FrameFromId(f), false);
    FrameLayoutUpdate();
    EXPECT_EQ("A19 A52 A19", g_trace.Of({ 19, 20, 21, 48, 51, 52 }));
    // A move without a new size: 48 alone. A forced layout: 51 alone.
    FrameMove(f, { 20, 10 });
    FrameLayoutUpdate();
    FrameInvalidateLayout(f);
    FrameLayoutUpdate();
    EXPECT_EQ("A48 A51", g_trace.Of({ 48, 51 }));
}

TEST_F(LayoutTest, QueueingTwiceComputesOnceAndChildrenWaitForTheirParents) {
    const FrameId a = Placed(0, 'A', 0, 0, 10, 10);
    const FrameId b = Placed(0, 'B', 0, 0, 10, 10);
    FrameSetWidth(a, 20);           // a moves behind b
    FrameLayoutUpdate();
    EXPECT_EQ("B48 A48", g_trace.Of({ 48 }));

    g_trace.Clear();
    const FrameId parent = Placed(0, 'P', 100, 100, 50, 50);
    Placed(parent, 'C', 5, 5, 10, 10);
    FrameRectQueue(FrameFromId(parent), false);   // the child is now ahead of it
    FrameLayoutUpdate();
    EXPECT_EQ("P48 C48", g_trace.Of({ 48 }));
    ExpectRect({ 105, 105, 115, 115 }, Outer(FrameGetChild(parent, 0)));
    (void)b;
}

TEST_F(LayoutTest, UpdateLayoutNotifiesAndReachesTheParentByStyle) {
    const FrameId parent = Placed(0, 'P', 0, 0, 100, 100);
    const FrameId item = Placed(parent, 'C', 0, 0, 10, 10, FRAME_STYLE_INVALIDATE_PARENT | FRAME_STYLE_RELAYOUT_PARENT);
    FrameLayoutUpdate();
    g_trace.Clear();
    FrameUpdateLayout(item);
    // The parent first (0x200), then the item's own notification 4.
    EXPECT_EQ("P47:4 C47:4 P46:4", g_trace.WithValues({ 46, 47 }));
    FrameLayoutUpdate();
    EXPECT_EQ(1u, g_trace.Count('P', FRAME_MSG_LAYOUT));   // forced by 0x100
}

// A list item going down relays its parent out; the parent's own handling of that may
// destroy the parent, which must not find the dying item still among its children.
TEST_F(LayoutTest, DestroyingAListItemReachesItsParentOutsideTheTree) {
    const FrameId parent = Placed(0, 'P', 0, 0, 100, 100);
    const FrameId item = Placed(parent, 'C', 0, 0, 10, 10, FRAME_STYLE_INVALIDATE_PARENT | FRAME_STYLE_RELAYOUT_PARENT);
    FrameLayoutUpdate();
    g_trace.Clear();
    FrameDestroy(item);
    EXPECT_EQ("C47:3 P47:4", g_trace.WithValues({ 47 }));
    FrameLayoutUpdate();
    EXPECT_EQ(1u, g_trace.Count('P', FRAME_MSG_LAYOUT));   // forced by 0x100

    const FrameId item2 = Placed(parent, 'C', 0, 0, 10, 10, FRAME_STYLE_INVALIDATE_PARENT);
    FrameLayoutUpdate();
    Behave('P').react = [parent] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId == FRAME_NOTIFY_RECT)
            FrameDestroy(parent);
        return 0;
    };
    FrameDestroy(item2);
    EXPECT_FALSE(FrameIdIsValid(item2));
    EXPECT_FALSE(FrameIdIsValid(parent));
    FrameLayoutUpdate();
}

TEST_F(LayoutTest, HitTestsAreHalfOpenAndAskTheFrameThenItsClient) {
    Geometry('A', { 0, 0 }, { 5, 5, 5, 5 });
    const FrameId f = Placed(0, 'A', 100, 100, 50, 40);
    FrameLayoutUpdate();
    struct HitCase { float x, y; uint32_t answer; };
    const HitCase hits[] = { { 100, 100, 1 }, { 149.9f, 139.9f, 1 }, { 150, 120, 0 }, { 120, 140, 0 } };
    for (const HitCase & hit : hits)
        EXPECT_EQ(hit.answer, FrameRectHitTest(FrameFromId(f), { hit.x, hit.y })) << hit.x << "," << hit.y;
    g_trace.Clear();
    FrameRectHitTest(FrameFromId(f), { 110, 110 });
    FrameRectHitTest(FrameFromId(f), { 150, 110 });
    EXPECT_EQ("A21 A20 A21", g_trace.Of({ 20, 21 }));

    // A frame may claim points outside it.
    Behave('B').react = [] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_HIT_FRAME)
            *((FrameMsgHit *)data)->answer = 2;
        return 0;
    };
    const FrameId claims = Placed(0, 'B', 300, 300, 10, 10);
    FrameLayoutUpdate();
    EXPECT_EQ(2u, FrameRectHitTest(FrameFromId(claims), { 500, 500 }));
    EXPECT_EQ(0u, FrameRectHitTest(FrameFromId(claims), { 1000, 500 }));     // off the interface
}

TEST_F(LayoutTest, TheOwnClipProjectionMapsTheClipOntoTheDeviceSquare) {
    // Insets 5, 10, 15, 20: the client, and with style 0x40 the clip, is {105, 210, 385, 280}.
    Geometry('A', { 0, 0 }, { 5, 10, 15, 20 });
    const FrameId f = Placed(0, 'A', 100, 200, 300, 100, FRAME_STYLE_CLIP_CHILDREN);
    FrameLayoutUpdate();
    ExpectRect({ 105, 210, 385, 280 }, FrameFromId(f)->rect.clip);
    FrameRectDrawSetup(FrameFromId(f));
    // The client's corners as a model gives them, in the frame's own coordinates, through
    // the view to camera space and on to the driver's clip space: they land on the device
    // square's corners, on the near plane (depth 0), where the interface draws.
    const FramePointF corners[2] = { { 5, 10 }, { 285, 80 } };
    for (const FramePointF & corner : corners) {
        MathVec3 camera = { corner.x, corner.y, 0 };
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &camera);
        MathVec4 clip = { camera.x, camera.y, camera.z, 1 };
        GrTransformClipPlanes(1, &clip);
        const float edge = corner.x > 5 ? 1.0f : -1.0f;
        EXPECT_NEAR(edge, clip.x / clip.w, 1e-4) << corner.x;
        EXPECT_NEAR(edge, clip.y / clip.w, 1e-4) << corner.x;
        EXPECT_NEAR(0, clip.z / clip.w, 1e-4) << corner.x;
    }
    // Under either projection the view moves to the frame's corner at depth 1, not the
    // client's: content is built in the frame's own coordinates.
    for (int parentClip = 0; parentClip < 2; ++parentClip) {
        if (parentClip)
            FrameRectDrawSetupParentClip(FrameFromId(f));
        else
            FrameRectDrawSetup(FrameFromId(f));
        MathVec3 local = { 0, 0, 0 };
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &local);
        EXPECT_EQ(100, local.x) << parentClip;
        EXPECT_EQ(200, local.y) << parentClip;
        EXPECT_EQ(1, local.z) << parentClip;
    }
}

TEST_F(LayoutTest, ScrollOffsetsShiftTheChildrenAndClipThem) {
    const FrameId list = Placed(0, 'P', 100, 100, 200, 200);
    const FrameId item = Placed(list, 'C', 0, 0, 50, 50);
    FrameLayoutUpdate();
    FrameSetScrollOffset(list, { 0, 179.6f });
    FrameLayoutUpdate();
    ExpectRect({ 100, 280, 150, 330 }, Outer(item));
    EXPECT_TRUE(FrameIsVisible(item));
    FrameSetScrollOffset(list, { 0, 250 });
    FrameLayoutUpdate();
    EXPECT_FALSE(FrameIsVisible(item));
}

TEST_F(LayoutTest, ConversionsAndPointMapping) {
    const FrameId a = Placed(0, 'A', 100, 100, 200, 100);
    const FrameId b = Placed(0, 'B', 300, 50, 10, 10);
    FrameLayoutUpdate();
    FramePointF out;
    FrameNormalizedToLocal(&out, a, { 0.5f, -1 });
    EXPECT_EQ(150, out.x);
    EXPECT_EQ(0, out.y);
    FrameMapPointBetween(&out, a, { 10, 20 }, b);
    EXPECT_EQ(-190, out.x);
    EXPECT_EQ(70, out.y);
    FrameMapPointBetween(&out, a, { 10, 20 }, 0);
    EXPECT_EQ(110, out.x);
    FramePointF pos;
    FrameSizeF size;
    FrameRectF parentRect;
    FrameGetRects(a, &pos, &size, &parentRect, nullptr);
    EXPECT_EQ(100, pos.x);
    EXPECT_EQ(200, size.w);
    EXPECT_EQ(1000, parentRect.x1);
}
