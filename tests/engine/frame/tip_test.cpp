// Tooltips shown as the mouse router names the frame under the mouse.
#include "inputtest.h"

using namespace frametest;

namespace {

class TipTest : public InputTest {
protected:
    void SetUp () override {
        InputTest::SetUp();
        Geometry('T', { 50, 20 });
        m_a = Create(0, 'A');
        FrameSetRect(m_a, { 100, 100 }, { 200, 200 });
        m_b = Create(0, 'B');
        FrameSetRect(m_b, { 500, 100 }, { 200, 200 });
        Layout();
    }
    void MoveTo (float x, float y) {
        Post(WM_MOUSEMOVE, 0, x, y);
        Turn();
        Layout();
    }
    static FrameId Tip () { return FrameGetChild(0, FRAME_CODE_TOOLTIP); }
    FrameId m_a = 0, m_b = 0;
};

TEST_F(TipTest, ShownByTheOwnersTopRightCornerAndKeptOverItself) {
    FrameSetTip(m_a, 0, Proc('T'), nullptr, 0);
    EXPECT_TRUE(FrameHasTip(m_a));
    EXPECT_FALSE(FrameHasTip(m_b));
    MoveTo(150, 150);
    const FrameId tip = Tip();
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameTestStyles(tip, FRAME_STYLE_POPUP));
    // Default placement (12, 3): the tip's bottom-left corner on the owner's top-right one.
    ExpectRect({ 300, 300, 350, 320 }, Outer(tip));

    // Another placement: centred below the owner, 5 units lower still.
    const FramePointF offset = { 0, -5 };
    FrameSetTipOptions(m_a, FRAME_TIP_BOTTOM, FRAME_TIP_TOP, &offset);
    Layout();
    ASSERT_TRUE(Tip());
    ExpectRect({ 175, 75, 225, 95 }, Outer(Tip()));

    // Centred on the owner: the mouse over the tip (which takes no mouse) is still over
    // the owner, and the tip stays as it is.
    FrameSetTipOptions(m_a, 0, 0, nullptr);
    Layout();
    const FrameId centred = Tip();
    ExpectRect({ 175, 190, 225, 210 }, Outer(centred));
    MoveTo(200, 200);
    EXPECT_EQ(centred, Tip());
    EXPECT_EQ(m_a, FrameGetMouseFrame());

    // Over B, which has no tip: none.
    MoveTo(550, 150);
    EXPECT_EQ(0u, Tip());
}

TEST_F(TipTest, ReplacedInPlaceClearedAndGoneWithItsOwner) {
    struct Param {
        int text;
    } first = { 1 }, second = { 2 };
    int seen = 0;
    Behave('T').react = [&seen](const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_CREATE && *(void **)data)
            seen = (*(Param **)data)->text;
        return 0;
    };
    FrameSetTip(m_a, 0, Proc('T'), &first, sizeof(first));
    first.text = 9;                         // the record holds a copy
    MoveTo(150, 150);
    EXPECT_EQ(1, seen);
    FrameSetTip(m_a, 0, Proc('T'), &second, sizeof(second));
    EXPECT_EQ(2, seen);
    EXPECT_TRUE(Tip());

    // A tip may keep its param until it is destroyed: replacing it in place does not
    // change what the old tip sees.
    const Param * kept = nullptr;
    int seenAtDestroy = 0;
    Behave('T').react = [&](const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_CREATE)
            kept = *(Param **)data;
        else if (hdr.msgId == FRAME_MSG_DESTROY && kept)
            seenAtDestroy = kept->text;
        return 0;
    };
    FrameSetTip(m_a, 0, Proc('T'), &first, sizeof(first));
    FrameSetTip(m_a, 0, Proc('T'), &second, sizeof(second));
    EXPECT_EQ(9, seenAtDestroy);
    EXPECT_EQ(2, kept->text);

    // Cleared: gone, and back only after the mouse left and returned.
    FrameClearTip(m_a);
    EXPECT_EQ(0u, Tip());
    FrameSetTip(m_a, 0, Proc('T'), &second, sizeof(second));
    EXPECT_TRUE(Tip());
    FrameClearTip(m_a);
    MoveTo(160, 160);
    EXPECT_EQ(0u, Tip());
    FrameSetTip(m_a, 0, Proc('T'), nullptr, 0);
    MoveTo(550, 150);
    MoveTo(150, 150);
    EXPECT_TRUE(Tip());

    // Destroying the owner takes its tip frame along.
    FrameDestroy(m_a);
    EXPECT_EQ(0u, Tip());
    MoveTo(550, 150);
    EXPECT_EQ(0u, Tip());
}

} // namespace
