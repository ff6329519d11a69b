// The scroll's whole and the page collection on the interface's test fixture: where the
// scroll's parts sit as it unrolls, its contents before and after a page item is
// dropped, the page view beside the close button, the page slot's drag, and the
// collection's grid and drop.
#include <initializer_list>
#include <string>
#include <vector>
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/controls/ctlbtn.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/book/bklocal.h"
#include "vd/ui/uitest.h"

namespace bkscrolltest {

using namespace uitest;

// The realm's game data (tests/realm/gen_gamedata_items.py): book 1 a scroll of three
// pages (items 64010 up, page 2 with a picture), book 21 a page collection of seven
// pages (items 64200 up).
const uint32_t SCROLL_BOOK = 1, SCROLL_PAGE_ITEM = 64010;
const uint32_t COLLECTION_BOOK = 21, COLLECTION_PAGE_ITEM = 64200, COLLECTION_PAGES = 7;
const uint32_t MOD_BOOK = 647, MOD_BOOK_PAGE = 648;
const uint32_t INV = 1, BACKPACK = 11;
const uint32_t BOOK_ITEM = 800, PAGE_ITEM = 810;
const uint32_t CHILD_CLOSE = 0, CHILD_CONTENTS = 2, CHILD_PAGE = 3;

std::vector<std::vector<uint32_t>> s_sent;

void RecordSend (unsigned bytes, const void * msg) {
    std::vector<uint32_t> words(bytes / 4);
    memcpy(words.data(), msg, words.size() * 4);
    s_sent.push_back(words);
}

void Describe (uint32_t item, std::vector<uint32_t> codes, uint32_t definition = 0) {
    itemfeed::Summary s;
    s.type = ITEM_TYPE_BOOK;
    itemfeed::DescribeDetail(item, s, 1, L"", codes, definition);
}

void Book (uint32_t item, uint32_t book, uint32_t mask) {
    Describe(item, { MOD_BOOK << 20 | book, MOD_BOOK_PAGE << 20 | mask });
}

// A page's title and text as the server sends them (315): coded texts of ids 64570 + page
// and 64650 + page.
void PageTexts (uint32_t book, uint32_t page) {
    struct Record {
        uint32_t id, book, page;
        wchar_t  text[4][8];
    } record = { 315, book, page, {} };
    const uint32_t ids[2] = { 64570 + page, 64650 + page };
    for (unsigned i = 0; i < 2; ++i) {
        record.text[i == 0 ? 0 : 2][0] = (wchar_t)(0x8100 + ids[i] / 0x7F00);
        record.text[i == 0 ? 0 : 2][1] = (wchar_t)(0x100 + ids[i] % 0x7F00);
    }
    itemfeed::Deliver(&record);
}

class BookScrollTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        s_sent.clear();
        ItemMsgSetSendTrace(RecordSend);
        itemfeed::Inventory(INV);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 8);
    }
    void TearDown () override {
        FrameDragCancel();
        if (FrameGetChild(Root(), 941))
            FrameDestroy(FrameGetChild(Root(), 941));
        ItemMsgSetSendTrace(nullptr);
        ItemCliReset();
        UiTest::TearDown();
    }
    bool Open (uint32_t item) {
        if (!FrameGetChild(Root(), 941))
            FrameSetRect(FrameCreate(Root(), 0x20, 941, BkMainProc, nullptr, L"Book"), { 100, 50 }, { 512, 490 });
        const uint32_t msg[2] = { item, 0 };
        FrameSendMsg(FrameGetChild(Root(), 941), BOOK_MSG_OPEN, (void *)msg, nullptr);
        Turn();
        return BookFrame() != 0;
    }
    FrameId BookFrame () {
        return FrameGetChild(FrameGetChild(Root(), 941), 0);
    }
    // The contents or the page view inside its box.
    FrameId Inside (uint32_t code) {
        return FrameGetChild(FrameGetChild(BookFrame(), code), 0);
    }
    BookProbe Probe () {
        BookProbe probe;
        BookProbeForTests(FrameGetChild(Root(), 941), &probe);
        return probe;
    }
    void Seconds (float seconds) {
        for (float t = 0; t < seconds; t += 0.05f)
            Turn(50);
    }
    static std::vector<std::vector<uint32_t>> Sent () {
        std::vector<std::vector<uint32_t>> out;
        out.swap(s_sent);
        return out;
    }
    uint32_t DropOn (FrameId frame, uint32_t item, bool drop) {
        uint32_t answer = 0;
        FrameDragMsg drag = { 10, 10, 5, &item, (uintptr_t)&answer, 0, 0 };
        FrameMsgSend(FrameFromPublicId(frame), drop ? FRAME_MSG_DROP : FRAME_MSG_DROP_QUERY, &drag, nullptr);
        return answer;
    }
    uint32_t Listed () {
        uint32_t count = 99;
        FrameSendMsg(Inside(CHILD_CONTENTS), BK_CONTENTS_MSG_COUNT, nullptr, &count);
        return count;
    }
    // A frame's rectangle in the book frame's units (a position is from its parent's
    // client corner, inside the parent's insets).
    FrameRectF InBook (FrameId frame) {
        FramePointF at = { 0, 0 };
        FrameSizeF size = { 0, 0 };
        FrameGetRects(frame, &at, &size, nullptr, nullptr);
        for (FrameId up = FrameGetParent(frame); up && up != BookFrame(); up = FrameGetParent(up)) {
            FramePointF more = { 0, 0 };
            FrameGetRects(up, &more, nullptr, nullptr, nullptr);
            FrameRectF insets = {};
            FrameGetInsets(&insets, up);
            at.x += more.x + insets.x0;
            at.y += more.y + insets.y0;
        }
        return { at.x, at.y, at.x + size.w, at.y + size.h };
    }
    // A scroll page (page view or contents) answers the page's margins as its insets, and
    // its texts keep the text margins from its left and top edges and from the right edge
    // of its paper (the page art's width, narrower than the unrolled page).
    void ExpectTextMargins (FrameId page, std::initializer_list<uint32_t> codes) {
        FrameRectF insets = {};
        FrameGetInsets(&insets, page);
        EXPECT_EQ(8.0f, insets.x0);
        EXPECT_EQ(12.0f, insets.y0);
        EXPECT_EQ(16.0f, insets.x1);
        EXPECT_EQ(24.0f, insets.y1);
        const FrameRectF outer = InBook(page);
        for (uint32_t code : codes) {
            const FrameRectF text = InBook(FrameGetChild(page, code));
            EXPECT_NEAR(outer.x0 + BK_SCROLL_TEXT_MARGINS.x0, text.x0, 0.5f) << "child " << code;
            EXPECT_LE(text.y1, outer.y1 - BK_SCROLL_TEXT_MARGINS.y1 + 0.5f) << "child " << code;
            EXPECT_LE(text.x1, outer.x0 + BK_PAGE_WIDTH - BK_SCROLL_TEXT_MARGINS.x1 + 0.5f) << "child " << code
                                                                                         << ": off the paper";
        }
    }
};

bool Overlap (const FrameRectF & a, const FrameRectF & b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

TEST(BookScrollPlaceTest, TheEndPieceAndTheContentFollowTheUnrolling) {
    struct Case {
        float u;
        bool  endShown;
        float endWidth, endShift, contentX, contentWidth, contentShift, closeX;
    };
    const Case cases[] = {
        { 1.0f,   true,  128,   0,    255.5f, 384,   0,      500.5f },
        { 0.9f,   true,  76.8f, 12.8f, 204.3f, 384,  0,      449.3f },
        { 0.78f,  true,  15.36f, 28.16f, 142.86f, 384, 0,    387.86f },  // t = 0.12: just shown
        { 0.77f,  false, 10.24f, 29.44f, 137.74f, 384, 0,    382.74f },
        { 0.5f,   false, 0,     64,   127.5f, 256,   128,    244.5f },
        { 0.1f,   false, 0,     115.2f, 127.5f, 51.2f, 332.8f, 39.7f },
    };
    for (const Case & c : cases) {
        const BkScrollLayout l = BkScrollPlace(512, 490, c.u);
        EXPECT_EQ(c.endShown, l.endShown) << c.u;
        EXPECT_FLOAT_EQ(128, l.endX) << c.u;
        EXPECT_NEAR(c.endWidth, l.endWidth, 1e-3f) << c.u;
        EXPECT_NEAR(c.endShift, l.endShift, 1e-3f) << c.u;
        EXPECT_NEAR(c.contentX, l.contentX, 1e-3f) << c.u;
        EXPECT_NEAR(c.contentWidth, l.contentWidth, 1e-3f) << c.u;
        EXPECT_NEAR(c.contentShift, l.contentShift, 1e-3f) << c.u;
        EXPECT_FLOAT_EQ(450, l.height) << c.u;
        EXPECT_NEAR(c.closeX, l.closeX, 1e-3f) << c.u;
        EXPECT_FLOAT_EQ(400, l.closeY) << c.u;
    }
}

TEST_F(BookScrollTest, TheContentsWaitForADroppedPageItemAndForgetItWhenItLeaves) {
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM + 1);      // fills page 2
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    PageTexts(SCROLL_BOOK, 1);
    ASSERT_TRUE(Open(BOOK_ITEM));
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, Probe().scrollShows);
    const FrameId contents = Inside(CHILD_CONTENTS);
    const FrameId slot = FrameGetChild(contents, SCROLL_CONTENTS_CHILD_SLOT);
    const FrameId held = FrameGetChild(contents, SCROLL_CONTENTS_CHILD_HELD);
    EXPECT_EQ(0u, Listed());
    EXPECT_FALSE(FrameIsShown(held));
    BkSlotProbe probe = {};
    FrameSendMsg(slot, BK_SLOT_MSG_PROBE, nullptr, &probe);
    EXPECT_EQ(1u, probe.page) << "nothing listed: the range's first page";

    // Dropped: the page it fits is listed and in the slot, bright; the item is held.
    EXPECT_EQ(3u, DropOn(BookFrame(), PAGE_ITEM, false));
    EXPECT_EQ(3u, DropOn(BookFrame(), PAGE_ITEM, true));
    EXPECT_EQ(0u, DropOn(BookFrame(), PAGE_ITEM, false)) << "the item already dropped";
    ASSERT_EQ(1u, Listed());
    FrameSendMsg(slot, BK_SLOT_MSG_PROBE, nullptr, &probe);
    EXPECT_EQ(2u, probe.page);
    EXPECT_TRUE(probe.picture);
    EXPECT_FALSE(probe.dim);
    EXPECT_TRUE(FrameIsShown(held));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(contents, SCROLL_CONTENTS_CHILD_HINT))) << "the page's title";

    // The item leaves the inventory: forgotten, the list empty again.
    itemfeed::KeptRemoved(0, PAGE_ITEM);
    Turn();
    EXPECT_EQ(0u, Listed());
    EXPECT_FALSE(FrameIsShown(held));
    FrameSendMsg(slot, BK_SLOT_MSG_PROBE, nullptr, &probe);
    EXPECT_EQ(1u, probe.page);
    EXPECT_FALSE(probe.picture) << "page 1 has none";
}

TEST_F(BookScrollTest, APutPageUnrollsOnItsTextClearOfTheCloseButtonAndATakenOneBackOnTheContents) {
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM + 1);
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    PageTexts(SCROLL_BOOK, 1);
    ASSERT_TRUE(Open(BOOK_ITEM));
    DropOn(BookFrame(), PAGE_ITEM, true);
    Sent();
    FrameNotifyParent(FrameGetChild(Inside(CHILD_CONTENTS), SCROLL_CONTENTS_CHILD_ENTRY), 6, 0, 0);
    ASSERT_EQ(1u, Sent().size());
    EXPECT_TRUE(Probe().scrollRolledUp);
    Seconds(2);
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, Probe().scrollShows) << "rolled up until the answer";
    Book(BOOK_ITEM, SCROLL_BOOK, 0x2);
    Seconds(4);
    BookProbe book = Probe();
    ASSERT_EQ((uint32_t)BK_SCROLL_SHOW_PAGE, book.scrollShows);
    EXPECT_FALSE(book.scrollRolledUp);
    EXPECT_GT(book.scrollValue, 0.95f);

    const FrameId view = Inside(CHILD_PAGE);
    BkScrollPageProbe page = {};
    FrameSendMsg(view, BK_SCROLL_PAGE_MSG_PROBE, nullptr, &page);
    EXPECT_EQ(2u, page.page);
    EXPECT_TRUE(page.titleShown);
    EXPECT_TRUE(page.textShown);
    EXPECT_TRUE(page.takeEnabled);
    // The close button keeps its place; the title and the text keep clear of it.
    FrameUpdateLayout(BookFrame());
    Turn();
    const FrameRectF close = InBook(FrameGetChild(BookFrame(), CHILD_CLOSE));
    EXPECT_NEAR(BK_SCROLL_CLOSE_Y, close.y0, 0.5f);
    for (uint32_t code : { 4u, 2u }) {
        const FrameRectF text = InBook(FrameGetChild(view, code));
        EXPECT_FALSE(Overlap(close, text)) << "child " << code << " at " << text.x0 << "," << text.y0 << " - "
                                           << text.x1 << "," << text.y1;
        EXPECT_GT(text.x1 - text.x0, 40.0f) << code;
    }
    // The page background keeps the scroll page's margins as its insets; the texts keep
    // their margins from the page's edges once, not again inside the insets.
    ExpectTextMargins(view, { 4u, 2u });

    // Taken out: rolled up until the mask is empty, then the contents.
    FrameNotifyParent(FrameGetChild(view, SCROLL_PAGE_CHILD_TAKE), CTLBTN_NOTIFY_CLICKED, 0, 0);
    const auto take = Sent();
    ASSERT_EQ(1u, take.size());
    EXPECT_EQ(109u, take[0][0]);
    FrameSendMsg(view, BK_SCROLL_PAGE_MSG_PROBE, nullptr, &page);
    EXPECT_FALSE(page.takeEnabled) << "no second take while rolled up";
    Seconds(2);
    EXPECT_TRUE(Probe().scrollRolledUp);
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    Seconds(0.2f);
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, Probe().scrollShows);
    EXPECT_FALSE(Probe().scrollRolledUp);
    FrameUpdateLayout(BookFrame());
    ExpectTextMargins(Inside(CHILD_CONTENTS), { SCROLL_CONTENTS_CHILD_HEADING, SCROLL_CONTENTS_CHILD_HINT });
}

// The window keeps the scroll frame for the next scroll it opens: one left rolled up with
// a dropped item opens the next unrolled, its dropped item forgotten, its parts enabled.
TEST_F(BookScrollTest, AnotherScrollOpensInTheSameFrameUnrolledWithNothingOfTheLast) {
    const uint32_t OTHER_BOOK_ITEM = 801;
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    Book(OTHER_BOOK_ITEM, SCROLL_BOOK, 0x1);
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM + 1);
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    PageTexts(SCROLL_BOOK, 1);
    ASSERT_TRUE(Open(BOOK_ITEM));
    DropOn(BookFrame(), PAGE_ITEM, true);
    FrameNotifyParent(FrameGetChild(Inside(CHILD_CONTENTS), SCROLL_CONTENTS_CHILD_ENTRY), 6, 0, 0);
    Seconds(0.3f);
    ASSERT_TRUE(Probe().scrollRolledUp);
    const FrameId frame = BookFrame();

    ASSERT_TRUE(Open(OTHER_BOOK_ITEM));
    ASSERT_EQ(frame, BookFrame()) << "the frame is kept";
    BookProbe book = Probe();
    EXPECT_FALSE(book.scrollRolledUp);
    EXPECT_FLOAT_EQ(1.0f, book.scrollValue);
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_PAGE, book.scrollShows);
    EXPECT_EQ(1u, book.scrollPage);
    uint32_t dropped = 99;
    FrameSendMsg(BookFrame(), BK_SCROLL_MSG_DROPPED, nullptr, &dropped);
    EXPECT_EQ(0u, dropped);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(BookFrame(), CHILD_CONTENTS)));
    BkScrollPageProbe page = {};
    FrameSendMsg(Inside(CHILD_PAGE), BK_SCROLL_PAGE_MSG_PROBE, nullptr, &page);
    EXPECT_TRUE(page.takeEnabled);
    // Nothing waits on the last scroll's page: it stays unrolled on this one's.
    Seconds(1.5f);
    book = Probe();
    EXPECT_FALSE(book.scrollRolledUp);
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_PAGE, book.scrollShows);
    EXPECT_EQ(1u, book.scrollPage);
}

// A page's texts may come after it is shown: a reload or a refresh reads them again into
// the book's scrolling text view.
TEST_F(BookScrollTest, AReloadOrRefreshRereadsTheShownPage) {
    // Each on a page whose texts have not come yet.
    const struct {
        uint32_t msg, page;
    } cases[] = { { BK_BOOK_MSG_RELOAD, 2 }, { BK_BOOK_MSG_REFRESH, 3 } };
    for (const auto & c : cases) {
        const uint32_t msg = c.msg;
        Book(BOOK_ITEM, SCROLL_BOOK, 1u << (c.page - 1));
        ASSERT_TRUE(Open(BOOK_ITEM)) << msg;
        ASSERT_EQ((uint32_t)BK_SCROLL_SHOW_PAGE, Probe().scrollShows) << msg;
        const FrameId view = Inside(CHILD_PAGE);
        const FrameId text = FrameGetChild(view, 2);
        BkScrollPageProbe page = {};
        FrameSendMsg(view, BK_SCROLL_PAGE_MSG_PROBE, nullptr, &page);
        EXPECT_EQ(c.page, page.page) << msg;
        EXPECT_FALSE(page.textShown) << msg << ": no text yet";

        PageTexts(SCROLL_BOOK, c.page - 1);     // the record counts pages from 0
        FrameSendMsg(BookFrame(), msg, nullptr, nullptr);
        Turn();
        FrameSendMsg(view, BK_SCROLL_PAGE_MSG_PROBE, nullptr, &page);
        EXPECT_TRUE(page.titleShown) << msg;
        EXPECT_TRUE(page.textShown) << msg;
        uint32_t hasText = 99;
        FrameSendMsg(text, BK_PAGE_TEXT_MSG_HAS_TEXT, nullptr, &hasText);
        EXPECT_EQ(1u, hasText) << msg << ": the book's text view";
        FrameDestroy(FrameGetChild(Root(), 941));
    }
}

TEST_F(BookScrollTest, TheSlotDragsItsItemFromThreeUnitsOnAndADropPutsThePageIn) {
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM + 1);
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    ASSERT_TRUE(Open(BOOK_ITEM));
    const FrameId slot = FrameGetChild(Inside(CHILD_CONTENTS), SCROLL_CONTENTS_CHILD_SLOT);
    auto mouse = [&](uint32_t msg, float x, float y) {
        FrameMouseMsg m = { 0, 0, x, y, 1, msg == FRAME_MSG_BUTTON_UP ? 0u : 1u, 0 };
        FrameMsgSend(FrameFromPublicId(slot), msg, &m, nullptr);
    };
    auto dragging = [&]() {
        BkSlotProbe probe = {};
        FrameSendMsg(slot, BK_SLOT_MSG_PROBE, nullptr, &probe);
        return probe.dragging;
    };
    // Nothing dropped: the slot stands for no item and never drags.
    mouse(FRAME_MSG_BUTTON_DOWN, 10, 10);
    mouse(FRAME_MSG_MOUSE_MOVE, 30, 10);
    EXPECT_FALSE(dragging());
    mouse(FRAME_MSG_BUTTON_UP, 30, 10);

    DropOn(BookFrame(), PAGE_ITEM, true);
    mouse(FRAME_MSG_BUTTON_DOWN, 10, 10);
    mouse(FRAME_MSG_MOUSE_MOVE, 12, 10);
    mouse(FRAME_MSG_MOUSE_MOVE, 10, 12);
    EXPECT_FALSE(dragging()) << "2 units";
    mouse(FRAME_MSG_MOUSE_MOVE, 10, 13);
    EXPECT_TRUE(dragging()) << "3 units";

    // The drop lands: the slot reports it and the scroll puts its page in.
    Sent();
    FrameDragMsg end = { 0, 0, 5, nullptr, 3, 0, 0 };
    FrameMsgSend(FrameFromPublicId(slot), FRAME_MSG_DRAG_END, &end, nullptr);
    FrameDragCancel();
    EXPECT_FALSE(dragging());
    const auto sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{ 108, BOOK_ITEM, PAGE_ITEM, 1 }), sent[0]);
    EXPECT_TRUE(Probe().scrollRolledUp);
}

TEST_F(BookScrollTest, TheCollectionGridsItsPagesThreeToARowAndTakesAnAbsentPage) {
    Book(BOOK_ITEM, COLLECTION_BOOK, 0x2);                       // page 2 in
    Describe(PAGE_ITEM, {}, COLLECTION_PAGE_ITEM + 4);            // fills page 5
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    const uint32_t PRESENT_ITEM = 811;
    Describe(PRESENT_ITEM, {}, COLLECTION_PAGE_ITEM + 1);         // a second page 2
    itemfeed::Place(INV, PRESENT_ITEM, BACKPACK, 1);
    ASSERT_TRUE(Open(BOOK_ITEM));
    ASSERT_EQ(BOOK_TYPE_COLLECTION, Probe().type);
    BkCollectionProbe grid = {};
    FrameSendMsg(BookFrame(), BK_COLLECTION_MSG_PROBE, nullptr, &grid);
    ASSERT_EQ(COLLECTION_PAGES, grid.count);
    for (uint32_t i = 0; i < grid.count; ++i) {
        EXPECT_EQ(i + 1, grid.pages[i]);
        // Left to right, the first row at the top (y upward).
        EXPECT_FLOAT_EQ(64.0f * (i % 3), grid.at[i].x) << i;
        EXPECT_FLOAT_EQ(grid.at[0].y - 64.0f * (i / 3), grid.at[i].y) << i;
    }

    // A page in the book shows bright, an absent one faded.
    const FrameId gridFrame = FrameGetChild(BookFrame(), BK_COLLECTION_CHILD_GRID);
    for (uint32_t page : { 1u, 2u }) {
        BkSlotProbe slot = {};
        FrameSendMsg(FrameGetChild(gridFrame, page), BK_SLOT_MSG_PROBE, nullptr, &slot);
        EXPECT_TRUE(slot.picture) << page;
        EXPECT_EQ(page == 1, slot.dim) << page;
        EXPECT_FLOAT_EQ(page == 1 ? 0.5f : 1.0f, FrameGetOpacity(FrameGetChild(FrameGetChild(gridFrame, page), 0)));
    }

    EXPECT_EQ(0u, DropOn(BookFrame(), PRESENT_ITEM, false)) << "its page is in";
    EXPECT_EQ(3u, DropOn(BookFrame(), PAGE_ITEM, false));
    Sent();
    DropOn(BookFrame(), PAGE_ITEM, true);
    const auto sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{ 108, BOOK_ITEM, PAGE_ITEM, 4 }), sent[0]);

    // Closing the dialog closes the window.
    FrameClose(BookFrame());
    Turn();
    EXPECT_EQ(0u, FrameGetChild(Root(), 941));
}

} // namespace bkscrolltest
