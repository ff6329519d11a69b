// On Wine's Direct3D 9 device: an album (the realm's book 7) opened on its contents, its
// right half grabbed and pulled to x = 300 and held there, captured mid-turn
// (ui_book.png), then on page 1 its left half pulled back to x = 212 (ui_book_back.png),
// each with the album's 512 x 450 rectangle, the angle, the direction and the corner
// buttons' rectangles (.args) for bookshot.py, which finds the page beneath, the turning
// sheet's halves and its shadow strips where the angle puts them, and the buttons' art.
#include <gtest/gtest.h>
#include "controls/gmctltest.h"
#include "engine/frame/frameservice.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/book/bklocal.h"

namespace gmbookshottest {

using namespace gmctltest;

// The realm's game data (tests/realm/gen_gamedata_items.py): book 7, an album.
const uint32_t ALBUM_BOOK = 7, MOD_BOOK = 647, MOD_BOOK_PAGE = 648;
const uint32_t INV = 1, BACKPACK = 11, BOOK_ITEM = 700;
const float    GRAB_X = 480, HOLD_X = 300, BACK_GRAB_X = 30, BACK_HOLD_X = 212, ROW_Y = 200;
const float    PAPER_Y = 6;      // up from the album's foot: the pages' foot margin
const uint32_t SIDE_RIGHT_HALF = 1, ALBUM_CORNER_CLOSE = 2, ALBUM_CORNER_CONTENTS = 3;

std::vector<uint32_t> s_bookPixels;

uint32_t BookCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_bookPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_bookPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t Wide (uint32_t modifier, uint32_t value) {
    return modifier << 20 | (value & 0x3FFFF);
}

class GmViewUiBookShotTest : public GmViewUiControlTest {
protected:
    GmViewUiBookShotTest () : GmViewUiControlTest(true) {}
    void SetUp () override {
        GmViewUiControlTest::SetUp();
        ItemCliReset();
        itemfeed::Inventory(INV);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 8);
    }
    void TearDown () override {
        ItemCliReset();
        GmViewUiControlTest::TearDown();
    }
    // A point of the album in the root's units.
    static FramePointF At (FrameId album, float x) {
        const FrameRectF r = RootRect(album);
        return { r.x0 + x, r.y0 + ROW_Y };
    }
    // Pressed at grabX and dragged to holdX with the button held, until the turning side's
    // right half rests at the fold (its inside shifted left); m_turning is that side.
    void Hold (FrameId album, float grabX, float holdX, float fold) {
        Press(At(album, grabX));
        MoveTo(At(album, holdX), 1);
        m_turning = 0;
        ASSERT_TRUE(Until([&] {
            Turn(17);
            Pump();
            for (uint32_t side = 0; side < 2; ++side) {
                const FrameId half = FrameGetChild(FrameGetChild(album, side), SIDE_RIGHT_HALF);
                if (half && FrameIsShown(half) && FrameGetScrollOffset(half).x < 0) {
                    FramePointF position;
                    FrameSizeF size;
                    FrameGetRects(half, &position, &size, nullptr, nullptr);
                    if (position.x == fold)
                        m_turning = FrameGetChild(album, side);
                }
            }
            return m_turning != 0;
        })) << "the sheet never came to rest at " << holdX;
        // Past the art's loading and the strips' opacity settling.
        for (int i = 0; i < 30; ++i) {
            Turn(17);
            Pump();
        }
    }
    // NAME.png and NAME.args for bookshot.py.
    void Capture (FrameId album, const std::wstring & name, float angle, const char direction[]) {
        s_bookPixels.clear();
        ASSERT_TRUE(Until([] {
            Pump();
            return s_bookPixels.size() == (size_t)WIDTH * HEIGHT;
        }));
        ASSERT_TRUE(pngfile::Write(diskfile::ExeFile((name + L".png").c_str()).c_str(), s_bookPixels.data(), WIDTH, HEIGHT));
        FILE * args = _wfopen(diskfile::ExeFile((name + L".args").c_str()).c_str(), L"w");
        ASSERT_TRUE(args);
        const float scale = WIDTH / m_root.w;
        const FrameRectF r = RootRect(m_turning);
        fprintf(args, "--scale %.4f\n--angle %.1f\n--direction %s\n--album %.2f %.2f %.2f %.2f\n", scale, angle,
            direction, r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale, HEIGHT - r.y0 * scale);
        for (uint32_t corner : { ALBUM_CORNER_CLOSE, ALBUM_CORNER_CONTENTS }) {
            const FrameRectF b = RootRect(FrameGetChild(album, corner));
            fprintf(args, "--button %.2f %.2f %.2f %.2f\n", b.x0 * scale, HEIGHT - b.y1 * scale, b.x1 * scale,
                HEIGHT - b.y0 * scale);
        }
        fclose(args);
    }

    FrameId m_turning = 0;
};

TEST_F(GmViewUiBookShotTest, AnAlbumHeldMidTurnShowsItsHalvesAndStripsWhereTheAngleSays) {
    for (const wchar_t * file : { L"ui_book.png", L"ui_book.args", L"ui_book_back.png", L"ui_book_back.args" })
        DeleteFileW(diskfile::ExeFile(file).c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, BookCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    itemfeed::Summary summary;
    summary.type = ITEM_TYPE_BOOK;
    itemfeed::DescribeDetail(BOOK_ITEM, summary, 1, L"", { Wide(MOD_BOOK, ALBUM_BOOK), Wide(MOD_BOOK_PAGE, 0) }, 0);
    const FrameId window = FrameCreate(m_parent, 0x20, 941, BkMainProc, nullptr, L"Book");
    FrameSetRect(window, { 200, 120 }, { BK_ALBUM_WIDTH, BK_ALBUM_HEIGHT });
    const uint32_t open[2] = { BOOK_ITEM, 0 };
    FrameSendMsg(window, BOOK_MSG_OPEN, (void *)open, nullptr);
    Turn();
    const FrameId album = FrameGetChild(window, 0);
    ASSERT_TRUE(album) << "the album did not open";

    // Over its pages' foot margin (the contents' list takes the mouse for its wheel) the
    // album itself is the frame under the mouse: its cursor shows.
    MoveTo({ At(album, 100).x, RootRect(album).y0 + PAPER_Y });
    EXPECT_EQ(album, FrameGetMouseFrame());
    // The right half pulled to 300 and held, forward from the contents.
    ASSERT_NO_FATAL_FAILURE(Hold(album, GRAB_X, HOLD_X, HOLD_X + (BK_ALBUM_WIDTH - HOLD_X) / 2));
    ASSERT_NO_FATAL_FAILURE(Capture(album, L"ui_book", HOLD_X, "forward"));
    // Let go below 332.8 the sheet turns over; on page 1 the left half pulled to 212 and
    // held turns it back.
    Release(At(album, HOLD_X));
    ASSERT_TRUE(Until([this, window] {
        Turn(17);
        BookProbe probe;
        BookProbeForTests(window, &probe);
        return probe.albumFront == 1 && probe.albumTurning < 0;
    }));
    ASSERT_NO_FATAL_FAILURE(Hold(album, BACK_GRAB_X, BACK_HOLD_X, BACK_HOLD_X / 2));
    ASSERT_NO_FATAL_FAILURE(Capture(album, L"ui_book_back", BACK_HOLD_X, "backward"));
    Release(At(album, BACK_HOLD_X));
    FrameDestroy(window);
    Turn();
}

} // namespace gmbookshottest
