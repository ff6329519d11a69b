// The book's art sets, its buttons' images and the turning sheet's strips on the
// interface's test fixture (the recording driver): which files a book type loads, what
// is drawn without its set, the image a button shows in each state, and where a sheet
// side puts its strips and its right half's inside.
#include <string>
#include <vector>
#include "engine/frame/frame.h"
#include "support/loglines.h"
#include "vd/ui/game/book/bklocal.h"
#include "vd/ui/uitest.h"

namespace bkarttest {

using namespace uitest;

class BookArtTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
    }
    void TearDown () override {
        BkArtRelease();
        UiTest::TearDown();
    }
    static uint32_t LoadedMask () {
        uint32_t mask = 0;
        for (unsigned art = 0; art < BK_ART_FILES; ++art)
            if (BkArtIsLoaded(art))
                mask |= 1u << art;
        return mask;
    }
};

TEST_F(BookArtTest, ATypeLoadsExactlyItsFilesAndFreesTheSetBefore) {
    struct Case {
        int32_t  type;
        uint32_t arts;
    };
    // Albums: the left pages, the missing mark, the right page, the strips and art 10;
    // scrolls: their page, end piece, slot and the right page; documents: their sheet.
    const Case cases[] = {
        { BOOK_TYPE_ALBUM, 0x778 }, { BOOK_TYPE_SCROLL, 0x47 }, { BOOK_TYPE_COLLECTION, 0 },
        { BOOK_TYPE_DOCUMENT, 0x80 }, { BOOK_TYPE_ALBUM, 0x778 },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.type);
        BkArtLoad(c.type);
        EXPECT_EQ(c.arts, LoadedMask());
    }
    BkArtRelease();
    EXPECT_EQ(0u, LoadedMask());
}

// A frame that draws s_paintArt over itself as its content is built.
unsigned s_paintArt;
uint32_t PaintProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER && (((const FrameRenderMsg *)data)->layers & 1))
        BkPaintArt(hdr.frameId, ((const FrameRenderMsg *)data)->frame, s_paintArt, { 0, 0 }, { 1, 1 });
    return FrameDefProc(hdr, data, result);
}

TEST_F(BookArtTest, ArtOutsideTheSetDrawsNothingAndIsLoggedOnceASet) {
    CLogLines log;
    BkArtLoad(BOOK_TYPE_SCROLL);
    const FrameId frame = FrameCreate(Root(), 0, 0x7100, PaintProc, nullptr, nullptr);
    FrameSetRect(frame, { 10, 10 }, { 64, 64 });
    auto paint = [this, frame] (unsigned art) {
        s_paintArt = art;
        FrameInvalidateContent(frame);
        Turn();
    };
    auto logged = [&log] {
        unsigned count = 0;
        for (const std::wstring & line : log.Take())
            count += line.find(L"not in the set") != std::wstring::npos;
        return count;
    };
    log.Take();
    for (unsigned i = 0; i < 3; ++i)
        paint(BK_ART_STRIP_A);
    EXPECT_EQ(1u, logged()) << "an album's strip in a scroll";
    paint(BK_ART_SCROLL_PAGE);
    EXPECT_EQ(0u, logged());
    BkArtLoad(BOOK_TYPE_DOCUMENT);
    paint(BK_ART_STRIP_A);
    EXPECT_EQ(1u, logged()) << "a new set logs again";
    FrameDestroy(frame);
}

TEST(BookButtonTest, TheImageIsTheStatePlusThreeTimesTheStyleShown) {
    struct Case {
        const char * what;
        bool         enabled, over, pressed;
        uint32_t     style, hoverStyle, image;
    };
    const Case cases[] = {
        { "normal",                 true, false, false, 3, 4, 9 },
        { "mouse over: hover style", true, true, false, 3, 4, 13 },
        { "pressed over it",        true, true, true, 3, 4, 14 },
        { "disabled: its own style", false, true, false, 3, 5, 11 },
        { "style 0 disabled",       false, false, false, 0, 3, 2 },
        { "a style past the art",   true, false, false, 9, 0, 12 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.image, BkButtonImage(c.enabled, c.over, c.pressed, c.style, c.hoverStyle)) << c.what;
    EXPECT_EQ(0u, BkButtonWideImage(true, false, false));
    EXPECT_EQ(1u, BkButtonWideImage(true, true, false));
    EXPECT_EQ(2u, BkButtonWideImage(true, true, true));
    EXPECT_EQ(2u, BkButtonWideImage(false, true, false));
}

// The strips fade out over the last 64 units at either end of the turn (20 units in from
// the edge) and are whole between.
TEST(BookSheetTest, TheStripsFadeNearEitherEdge) {
    struct Case {
        float      angle;
        EBkTurnDir dir;
        float      opacity;
    };
    const Case cases[] = {
        { 428, BK_TURN_FORWARD, 1 },    { 429, BK_TURN_FORWARD, 63 / 64.0f },
        { 460, BK_TURN_FORWARD, 0.5f }, { 492, BK_TURN_FORWARD, 0 },
        { 84, BK_TURN_FORWARD, 1 },     { 83, BK_TURN_FORWARD, 63 / 64.0f },
        { 52, BK_TURN_BACKWARD, 0.5f }, { 20, BK_TURN_BACKWARD, 0 },
        { 256, BK_TURN_BACKWARD, 1 },
    };
    for (const Case & c : cases) {
        const BkSheetLayout l = BkSheetPlace(c.angle, BK_SHEET_TURNING, c.dir);
        ASSERT_TRUE(l.stripsShown) << c.angle;
        EXPECT_NEAR(c.opacity, l.stripOpacity, 1e-5) << c.angle;
    }
}

// A sheet side placed turning: its right half's children go left by 256 - c (the frame
// system adds the offset to their places), and the strips swap places going backward.
TEST_F(BookArtTest, ASideShiftsItsRightHalfLeftAndSwapsItsStripsBackward) {
    BkArtLoad(BOOK_TYPE_ALBUM);
    const FrameId side = FrameCreate(Root(), 0, 0x7101, BkSheetProc, nullptr, nullptr);
    FrameSetRect(side, { 100, 100 }, { BK_ALBUM_WIDTH, BK_ALBUM_HEIGHT });
    FrameSendMsg(side, BK_SHEET_MSG_PAGE, (void *)(intptr_t)0, nullptr);
    auto x = [side] (uint32_t child) {
        FramePointF position;
        FrameSizeF size;
        FrameGetRects(FrameGetChild(side, child), &position, &size, nullptr, nullptr);
        return position.x;
    };
    struct Case {
        float      angle;
        EBkTurnDir dir;
        float      fold, c;
    };
    const Case cases[] = { { 300, BK_TURN_FORWARD, 406, 106 }, { 200, BK_TURN_BACKWARD, 100, 100 } };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.angle);
        const BkSheetPlaceMsg place = { c.angle, BK_SHEET_TURNING, (uint32_t)c.dir };
        FrameSendMsg(side, BK_SHEET_MSG_PLACE, (void *)&place, nullptr);
        Turn();
        EXPECT_FLOAT_EQ(c.fold, x(1));
        EXPECT_FLOAT_EQ(-(BK_PAGE_WIDTH - c.c), FrameGetScrollOffset(FrameGetChild(side, 1)).x);
        EXPECT_FLOAT_EQ(0, FrameGetScrollOffset(FrameGetChild(side, 0)).x);
        const bool forward = c.dir == BK_TURN_FORWARD;
        EXPECT_FLOAT_EQ(forward ? c.fold - c.c : c.fold, x(2)) << "art 8's strip";
        EXPECT_FLOAT_EQ(forward ? c.fold : c.fold - c.c, x(3)) << "art 9's strip";
    }
    FrameDestroy(side);
}

} // namespace bkarttest
