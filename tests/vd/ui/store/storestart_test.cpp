// The start page: its banner by store flags and content bits and the product its click
// opens, the featured slots, rows without tiles while nothing is listed, the product tile
// and its highlight, pictures that are not images, and the category list's slide.
#include <string>
#include "base/rtl/file.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "vd/const/conststore.h"
#include "storetest.h"

using namespace storetest;

namespace {

// Drives the store's start page and checks the result through frame children, the store's status
// and recorded messages. SetUp installs the recorder's network calls over the base fixture, so
// these tests need no login server. Some tests call the banner and featured-slot rules directly
// with flags, others open the whole store, and others build a tile, banner, picture or list alone.
// Broadcasts() and ParentNotes() accumulate, so a test clears them just before the click it
// measures.
class StoreStartTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(&RecorderCalls());
    }
    void CloseStore () {
        // The handle is zeroed because the frame is gone, and the turn lets the destruction finish
        // before a loop opens the next store.
        FrameDestroy(m_store);
        m_store = 0;
        Turn();
    }
    FrameId StartChild (uint32_t code) const {
        // Gives 0 when the start page is not up, so callers assert on the result instead of
        // looking up a child of no frame.
        const FrameId start = Page(STORE_CHILD_START_PAGE);
        return start ? FrameGetChild(start, code) : 0;
    }
    // The frame list of a start row.
    FrameId RowList (uint32_t kind) const {
        // The row kind doubles as the item id in the page's frame list. The start page must
        // already be open, since the view lookup is not checked here.
        const FrameId rows = CtlViewGetPage(StartChild(STORE_START_CHILD_VIEW));
        const FrameId row = CtlFrameListGetItemFrameId(rows, kind);
        return row ? FrameGetChild(row, STORE_START_ROW_CHILD_LIST) : 0;
    }
    static bool WasHeard (uint32_t msgId, uint32_t value) {
        // Id and value must match in the same broadcast. Position is ignored, so this proves that
        // a message was sent but not its order.
        for (const Heard & heard : Broadcasts())
            if (heard.msgId == msgId && heard.value == value)
                return true;
        return false;
    }
};

TEST_F(StoreStartTest, TheBannerFollowsTheFirstRuleThatHolds) {
    // Bit 17 of the content mask (1 << 17). With it set, flag 0x100 no longer leads to store index
    // 17.
    const uint64_t OWNS_17 = 0x20000;
    const struct {
        uint32_t flags;
        uint64_t content;
        uint32_t kind;
        uint32_t target;
    } cases[] = {
        { 0, 0, 12, STORE_INDEX_NONE },
        { 0x100, 0, 10, 17 },
        { 0x100, OWNS_17, 10, STORE_INDEX_NONE },       // the later 0x100 rule: no product
        { 0x100 | 0x200, OWNS_17, 10, 83 },             // the click falls through to 0x200
        { 0x100 | 0x80, 0, 10, 17 },
        { 0x100 | 0x80, OWNS_17, 9, 79 },
        { 0x8 | 0x20, 0, 4, 73 },                       // kinds and targets rank flags apart
        { 0x4 | 0x8, 0, 1, 61 },
        { 0x40000 | 0x40, 0, 8, 76 },
        { 0x4000, 0, 16, STORE_INDEX_NONE },
        { 0x20000, 0, 19, 92 },
        { 0x10, 0, 12, STORE_INDEX_NONE },
    };
    // Kind and target are checked separately because two flags can each win one of them. For 0x8 |
    // 0x20 the kind is 4, which belongs to 0x8, while the target is 73, which 0x20 also gives
    // alone.
    for (const auto & c : cases) {
        EXPECT_EQ(c.kind, StoreBannerKind(c.flags, c.content)) << std::hex << c.flags << " " << c.content;
        EXPECT_EQ(c.target, StoreBannerTarget(c.flags, c.content)) << std::hex << c.flags << " " << c.content;
    }
}

TEST_F(StoreStartTest, FeaturedSlotsByTheFirstFlagSet) {
    uint32_t slots[STORE_FEATURED_SLOTS];
    StoreGetFeaturedSlots(0x1000, slots);
    const std::vector<uint32_t> packOffer(slots, slots + STORE_FEATURED_SLOTS);
    // Comparing the whole array also fixes STORE_FEATURED_SLOTS at six, which the slots + 6 ranges
    // below rely on. Slots an offer does not use hold STORE_INDEX_NONE.
    EXPECT_EQ((std::vector<uint32_t> { 70, 79, 98, STORE_INDEX_NONE, STORE_INDEX_NONE, STORE_INDEX_NONE }), packOffer);
    StoreGetFeaturedSlots(0, slots);
    EXPECT_EQ((std::vector<uint32_t> { 61, 58, 49, 87, 89, 19 }), std::vector<uint32_t>(slots, slots + 6));
    // With both flags set the 0x800 list comes back, not the 70, 79, 98 of 0x1000, so 0x800 is
    // tested first.
    StoreGetFeaturedSlots(0x1000 | 0x800, slots);
    EXPECT_EQ((std::vector<uint32_t> { 87, 49, 50, 51, 52, 53 }), std::vector<uint32_t>(slots, slots + 6));
}

TEST_F(StoreStartTest, TheStartPageShowsItsBannerAndRowsWithoutTiles) {
    OpenToStart(true, { 7, 0x1000, 0 });
    Turn();
    const FrameId banner = StartChild(STORE_START_CHILD_BANNER);
    ASSERT_TRUE(banner);
    // Flag 0x1000 names no banner: kind 12 with its one text.
    EXPECT_EQ(std::wstring(TextFromId(94066)), uitest::CodedText(FrameGetChild(banner, STORE_BANNER_CHILD_MAIN)));
    EXPECT_FALSE(FrameGetChild(banner, STORE_BANNER_CHILD_SECOND));
    EXPECT_FALSE(FrameGetChild(banner, STORE_BANNER_CHILD_MORE));
    EXPECT_TRUE(StartChild(STORE_START_CHILD_TITLE));
    EXPECT_FALSE(FrameIsShown(StartChild(STORE_START_CHILD_NOTICE)));
    // Nothing is listed: the rows keep their headers and no tile.
    for (uint32_t kind = STORE_START_ROW_FULL; kind <= STORE_START_ROW_FEATURED; ++kind) {
        const FrameId list = RowList(kind);
        ASSERT_TRUE(list) << kind;
        // Starts at 0 so that a list which does not answer the message fails the check.
        uint32_t empty = 0;
        FrameSendMsg(list, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
        EXPECT_TRUE(empty) << kind;
        // The header is a sibling of the list, so it is looked up through the list's parent, the
        // row.
        EXPECT_TRUE(FrameGetChild(FrameGetParent(list), STORE_START_ROW_CHILD_HEADER)) << kind;
    }
}

TEST_F(StoreStartTest, ABannerClickOpensItsProductWhileItsRuleHolds) {
    const struct {
        uint32_t flags;
        uint64_t content;
        uint32_t target;
    } cases[] = {
        { 0, 0, STORE_INDEX_NONE },
        { 0x100, 0, 17 },
        { 0x100, 0x20000, STORE_INDEX_NONE },
        { 0x20, 0, 73 },
    };
    for (const auto & c : cases) {
        // The content bits are set before the store opens, so the banner rule sees them. In the
        // third case 0x20000 cancels the product of flag 0x100 and the click must do nothing.
        SetAccount(0, c.content, {});
        OpenToStart(true, { 7, c.flags, 0 });
        // Opening the store may broadcast too; clearing here leaves just what the click causes.
        Broadcasts().clear();
        FrameNotifyParent(StartChild(STORE_START_CHILD_BANNER), STORE_NOTIFY_DONE, 0, 0);
        Turn();
        if (c.target == STORE_INDEX_NONE) {
            EXPECT_EQ(0u, CountHeard(STORE_MSG_OPEN_CATEGORY)) << std::hex << c.flags;
            EXPECT_EQ(0u, CountHeard(STORE_MSG_FEATURED)) << std::hex << c.flags;
            EXPECT_EQ(STORE_STATE_START_PAGE, State()) << std::hex << c.flags;
        }
        else {
            const uint32_t category = ConstStoreGetEntry(c.target).category;
            EXPECT_TRUE(WasHeard(STORE_MSG_OPEN_CATEGORY, category)) << std::hex << c.flags;
            EXPECT_TRUE(WasHeard(STORE_MSG_FEATURED, c.target)) << std::hex << c.flags;
            // Category states follow STORE_STATE_STORE_START in category order, so the expected
            // state is that base plus the product's category.
            EXPECT_EQ(STORE_STATE_STORE_START + (int)category, State()) << std::hex << c.flags;
            EXPECT_EQ(c.target, Status().featured) << std::hex << c.flags;
        }
        CloseStore();
    }
}

TEST_F(StoreStartTest, ATileOpensItsProductAndHighlightsWhenFeatured) {
    const FrameId holder = Holder(960, { 0, 0 }, { 600, 400 });
    // The store index travels by value inside the creation pointer; 17 is not an address.
    const FrameId tile = FrameCreate(holder, 0x300, 0, StoreTileProc, (void *)(uintptr_t)17, nullptr);
    ASSERT_TRUE(tile);
    FrameSetRect(tile, { 10, 10 }, { 500, 300 });
    Turn();
    uint32_t index = STORE_INDEX_NONE;
    FrameSendMsg(tile, STORE_TILE_MSG_INDEX, nullptr, &index);
    EXPECT_EQ(17u, index);
    EXPECT_TRUE(FrameGetChild(tile, STORE_TILE_CHILD_MARK));
    EXPECT_EQ(std::wstring(TextFromId(ConstStoreGetEntry(17).nameText)),
        uitest::CodedText(FrameGetChild(tile, STORE_TILE_CHILD_NAME)));

    Broadcasts().clear();
    Click(tile);
    // Exactly two messages, checked by position: the category opens first, then the product is
    // featured in it.
    ASSERT_EQ(2u, Broadcasts().size());
    EXPECT_EQ(STORE_MSG_OPEN_CATEGORY, Broadcasts()[0].msgId);
    EXPECT_EQ((uint32_t)ConstStoreGetEntry(17).category, Broadcasts()[0].value);
    EXPECT_EQ(STORE_MSG_FEATURED, Broadcasts()[1].msgId);
    EXPECT_EQ(17u, Broadcasts()[1].value);
    // Its own broadcast highlights it; another product's removes the highlight.
    EXPECT_TRUE(FrameGetChild(tile, STORE_TILE_CHILD_HIGHLIGHT));
    FrameSendMsg(tile, STORE_TILE_MSG_SELECT, StoreMsgValue(18), nullptr);
    Turn();
    const FrameId left = FrameGetChild(tile, STORE_TILE_CHILD_HIGHLIGHT);
    // A removed highlight may still be on its way out, so a frame already being destroyed counts
    // as gone.
    EXPECT_TRUE(!left || FrameIsDestroying(left));

    // A stacked tile has no mark and shows no highlight.
    const FrameId stacked = FrameCreate(holder, 0x300 | STORE_TILE_STYLE_STACKED, 1, StoreTileProc,
        (void *)(uintptr_t)19, nullptr);
    EXPECT_FALSE(FrameGetChild(stacked, STORE_TILE_CHILD_MARK));
    // Sends the tile's own index, 19, so a missing highlight comes from the stacked style and not
    // from a mismatch.
    FrameSendMsg(stacked, STORE_TILE_MSG_SELECT, StoreMsgValue(19), nullptr);
    EXPECT_FALSE(FrameGetChild(stacked, STORE_TILE_CHILD_HIGHLIGHT));
    // Picture sizes by index and kind.
    EXPECT_FLOAT_EQ(230, StoreTilePictureSize(54).w);
    EXPECT_FLOAT_EQ(185, StoreTilePictureSize(40).w);
    EXPECT_FLOAT_EQ(256, StoreTilePictureSize(56).h);
    FrameDestroy(holder);
}

TEST_F(StoreStartTest, APressOnTheBannerNotifiesItsPage) {
    const FrameId holder = Holder(964, { 0, 0 }, { 1024, 300 });
    const StoreBannerParam param = { 2 };
    const FrameId banner = FrameCreate(holder, 0x300, 0, StoreBannerProc, (void *)&param, nullptr);
    FrameSetRect(banner, { 0, 0 }, { 1024, 256 });
    Turn();
    // Kind 2: both texts and the "more" button.
    EXPECT_EQ(std::wstring(TextFromId(80949)), uitest::CodedText(FrameGetChild(banner, STORE_BANNER_CHILD_MAIN)));
    EXPECT_EQ(std::wstring(TextFromId(80948)), uitest::CodedText(FrameGetChild(banner, STORE_BANNER_CHILD_SECOND)));
    EXPECT_TRUE(FrameGetChild(banner, STORE_BANNER_CHILD_MORE));
    ParentNotes().clear();
    // The click lands on the picture inside the banner, yet the notification must reach the
    // banner's parent.
    Click(FrameGetChild(banner, STORE_BANNER_CHILD_PICTURE));
    // Counts just the STORE_NOTIFY_DONE notes, so other notifications do no harm but a doubled
    // press fails.
    unsigned presses = 0;
    for (const uitest::Notified & note : ParentNotes())
        presses += note.notifyId == STORE_NOTIFY_DONE;
    EXPECT_EQ(1u, presses);
    FrameDestroy(holder);
}

TEST_F(StoreStartTest, APictureThatIsNotAnImageShowsNothing) {
    const uint32_t NOT_AN_IMAGE = 0x7E01, AN_IMAGE = 0x7E02;
    ASSERT_TRUE(PutArchiveFile(NOT_AN_IMAGE, NotAnImage()));
    ASSERT_TRUE(PutArchiveFile(AN_IMAGE, WhiteTga()));
    const CtlImgCreateParam none = { nullptr };
    const FrameId image = FrameCreate(Root(), 0, 962, CtlImgProc, (void *)&none, nullptr);
    // The same frame is used throughout: after refusing bad data and id 0 it must still accept a
    // real image.
    EXPECT_FALSE(StoreSetPicture(image, NOT_AN_IMAGE, { 256, 256 }));
    EXPECT_FALSE(StoreSetPicture(image, 0, { 256, 256 }));
    EXPECT_TRUE(StoreSetPicture(image, AN_IMAGE, { 256, 256 }));
    FrameDestroy(image);
}

TEST_F(StoreStartTest, ACategoryChangeSlidesTheListOutAndBackIn) {
    OpenToStart();
    Browse(0);
    ASSERT_EQ(STORE_STATE_STORE_START, State());
    // A list of the test's own, made under the open store, so its position can be followed
    // directly.
    const FrameId list = FrameCreate(m_store, 0x300, 963, StoreCategoryListProc, nullptr, nullptr);
    FrameSetRect(list, { 0, 0 }, { 300, 400 });
    const FrameId view = FrameGetChild(list, 0);
    ASSERT_TRUE(view);
    auto viewY = [view] {
        FramePointF position = {};
        FrameGetRects(view, &position, nullptr, nullptr, nullptr);
        return position.y;
    };
    // The list counts as in place once its y is within one unit of 0; it is at negative y while
    // slid out.
    ASSERT_TRUE(Until([&] { return viewY() > -1; })) << "slid in";
    // Nothing is listed: the view holds no tile.
    uint32_t empty = 0;
    FrameSendMsg(CtlViewGetPage(view), CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_TRUE(empty);

    // The store was opened on category 0, so 1 is a real change and starts the slide.
    FrameBroadcastMsg(STORE_MSG_CATEGORY, StoreMsgValue(1), nullptr);
    FrameSizeF screen = {};
    FrameGetRootSize(&screen);
    float lowest = 0;
    // The lowest y seen is kept across polls, because the view already rests near 0 before the
    // slide begins and a check of the current position alone would pass at once. On a screen 600
    // high the view must go below -588 and then return above -1.
    ASSERT_TRUE(Until([&] {
        if (viewY() < lowest)
            lowest = viewY();
        return lowest < -screen.h * 0.98f && viewY() > -1;
    })) << "out to " << lowest << " and back";
    FrameDestroy(list);
}

} // namespace
