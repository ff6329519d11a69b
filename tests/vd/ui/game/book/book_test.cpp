// The book reader on the interface's test fixture (the recording driver): which items
// open, the page mask as the server sends it, the item requests the window sends, the
// scroll rolled up until the mask agrees (or a refused request lets it unroll), the
// album's turning rules and sheet halves, and random book traffic without an assertion.
#include <random>
#include <string>
#include <vector>
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "support/loglines.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/book/bklocal.h"
#include "vd/ui/uitest.h"

namespace booktest {

using namespace uitest;

// The realm's game data (tests/realm/gen_gamedata_items.py): book 1 a scroll of three
// pages (items 64010 up), book 3 a row without pages, book 7 an album of twelve pages
// (items 64070 up, page 4 takeable), book 8 an album of nineteen pages.
const uint32_t SCROLL_BOOK = 1, SCROLL_PAGE_ITEM = 64010, EMPTY_BOOK = 3;
const uint32_t ALBUM_BOOK = 7, ALBUM_PAGES = 12, LONG_BOOK = 8;
// Wide puts these ids in a code's upper bits: a 647 code carries the book's row number, a 648 code
// its page mask.
const uint32_t MOD_BOOK = 647, MOD_BOOK_PAGE = 648;
const uint32_t INV = 1, BACKPACK = 11;
const uint32_t BOOK_ITEM = 700, OTHER_BOOK_ITEM = 701, PAGE_ITEM = 710, PLAIN_ITEM = 720;

// One entry per sent message, cut into 32-bit words. Word 0 is the request number (107, 108 or 109
// in these tests) and word 1 the book item. RecordSend appends and BookTest::Sent empties it.
std::vector<std::vector<uint32_t>> s_sent;

// Copies the message, so the tests can compare it after the sender's buffer is gone. The division
// drops any trailing bytes that do not fill a word.
void RecordSend (unsigned bytes, const void * msg) {
    std::vector<uint32_t> words(bytes / 4);
    memcpy(words.data(), msg, words.size() * 4);
    s_sent.push_back(words);
}

// Packs a code with the modifier from bit 20 up and the value in the low 18 bits, so Wide(647, 1)
// is 0x28700001. The mask cuts a larger value instead of letting it spill into the modifier, and
// leaves one bit for each of pages 1 to 18.
uint32_t Wide (uint32_t modifier, uint32_t value) {
    return modifier << 20 | (value & 0x3FFFF);
}

// Gives every item the book type, page items and plain ones too, so it is the codes that decide
// whether the window takes an item as a book. The definition is what matches an item to a page.
// Describing the same id again is how the tests change an item while the window is open.
void Describe (uint32_t item, std::vector<uint32_t> codes, uint32_t definition = 0) {
    itemfeed::Summary s;
    s.type = ITEM_TYPE_BOOK;
    itemfeed::DescribeDetail(item, s, 1, L"", codes, definition);
}

// Called on an open book, this stands for the server's answer: the tests never feed one for a
// recorded request, so a mask changes only when they call Book again.
void Book (uint32_t item, uint32_t book, uint32_t mask) {
    Describe(item, { Wide(MOD_BOOK, book), Wide(MOD_BOOK_PAGE, mask) });
}

class BookTest : public UiTest {
protected:
    // Starts each test with nothing held over: the item client is reset before the inventory and
    // bag are fed, and sounds and log lines gathered up to here are taken and dropped, so later
    // counts begin at zero.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        s_sent.clear();
        ItemMsgSetSendTrace(RecordSend);
        itemfeed::Inventory(INV);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 8);
        uint32_t sounds[64];
        BookTakeSoundsForTests(sounds, 64);
        m_log.Take();
    }
    // Many tests close the window themselves, which leaves m_window holding an old id, so child
    // 941 is looked up before anything is destroyed. The send trace is removed before the item
    // client is reset.
    void TearDown () override {
        if (m_window && FrameGetChild(Root(), 941))
            FrameDestroy(m_window);
        ItemMsgSetSendTrace(nullptr);
        ItemCliReset();
        UiTest::TearDown();
    }
    // Finds the window by its child id and not by m_window, so a test that has closed it gets a
    // new one on the next call.
    FrameId Window () {
        if (!FrameGetChild(Root(), 941)) {
            m_window = FrameCreate(Root(), 0x20, 941, BkMainProc, nullptr, L"Book");
            FrameSetRect(m_window, { 100, 50 }, { 512, 490 });
        }
        return m_window;
    }
    // The message carries the item and a sound, with 0 for none. The result says only whether the
    // window exists after the turn: false can mean that the item was refused or that using the
    // open book again closed it.
    bool Open (uint32_t item, uint32_t sound = 0) {
        const uint32_t msg[2] = { item, sound };
        FrameSendMsg(Window(), BOOK_MSG_OPEN, (void *)msg, nullptr);
        Turn();
        return FrameGetChild(Root(), 941) != 0;
    }
    // Looks the window up afresh. Once it is closed the probe is asked about frame 0, and the
    // first test counts on bookItem then reading 0.
    BookProbe Probe () {
        BookProbe probe;
        BookProbeForTests(FrameGetChild(Root(), 941), &probe);
        return probe;
    }
    // The book frame is the window's child 0, and the window is its parent, so a notification sent
    // from this frame reaches the window as a player's choice.
    FrameId BookFrame () {
        return FrameGetChild(FrameGetChild(Root(), 941), 0);
    }
    // The book frame's child reports a notification, as its contents or page view would.
    void ChildReports (uint32_t child, uint32_t notify, uint32_t page) {
        FrameNotifyParent(FrameGetChild(BookFrame(), child), notify, page, 0);
    }
    // Empties the record as it returns it, so a bare call drops earlier requests and the next call
    // shows just what was sent in between.
    static std::vector<std::vector<uint32_t>> Sent () {
        std::vector<std::vector<uint32_t>> out;
        out.swap(s_sent);
        return out;
    }
    // Takes the whole log, so lines that do not match are gone as well; a second call sees only
    // what was logged after the first.
    bool Logged (const std::wstring & text) {
        bool found = false;
        for (const std::wstring & line : m_log.Take())
            found = found || line.find(text) != std::wstring::npos;
        return found;
    }
    // The page a sheet side's half shows, inside the half's box.
    static FrameId HalfPage (FrameId side, uint32_t half) {
        return FrameGetChild(FrameGetChild(side, half), BK_BOX_INSIDE);
    }
    // The entry of the page on a contents page.
    static FrameId Entry (FrameId contents, uint32_t page) {
        return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(contents, BK_CONTENTS_CHILD_LIST)), page);
    }
    // Runs the clock in 50 ms steps instead of one long jump, so rolling, turning and waiting pass
    // through their middle states. Seconds(0.2f) is about four turns.
    void Seconds (float seconds) {
        for (float t = 0; t < seconds; t += 0.05f)
            Turn(50);
    }

    FrameId   m_window = 0;
    CLogLines m_log;
};

typedef std::vector<std::vector<uint32_t>> Sends;

TEST_F(BookTest, OnlyABookOpensAndItsMaskKeepsToItsPages) {
    struct Case {
        const char *          what;
        std::vector<uint32_t> codes;
        bool                  opens;
        uint32_t              mask;
        const wchar_t *       log;
    };
    // The masks are cut to the pages the book has: 0x3F2 for a scroll of three pages keeps only
    // the low three bits, giving 0x2, and 0x3FFFF for twelve pages gives 0xFFF. Such stray bits
    // are logged but do not stop the book from opening.
    const Case cases[] = {
        { "no book modifier",          { Wide(MOD_BOOK_PAGE, 1) },                                   false, 0, L"names no book" },
        { "an index past the table",   { Wide(MOD_BOOK, ITEM_BOOKS + 4) },                           false, 0, L"names no book" },
        { "a row without pages",       { Wide(MOD_BOOK, EMPTY_BOOK) },                               false, 0, L"which is no book" },
        // Page 19 could never be taken out: the item request names pages 0..17 only.
        { "nineteen pages",            { Wide(MOD_BOOK, LONG_BOOK) },                                false, 0, L"19 pages" },
        { "a scroll",                  { Wide(MOD_BOOK, SCROLL_BOOK), Wide(MOD_BOOK_PAGE, 0x5) },    true, 0x5, nullptr },
        { "bits past its three pages", { Wide(MOD_BOOK, SCROLL_BOOK), Wide(MOD_BOOK_PAGE, 0x3F2) },  true, 0x2, L"past its 3 pages" },
        { "an album",                  { Wide(MOD_BOOK, ALBUM_BOOK), Wide(MOD_BOOK_PAGE, 0x3FFFF) }, true, 0xFFF, L"past its 12 pages" },
    };
    uint32_t item = BOOK_ITEM;
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        // Each case describes an item id of its own, so the codes of one case cannot carry over
        // into the next.
        Describe(++item, c.codes);
        Open(item);
        const BookProbe probe = Probe();
        EXPECT_EQ(c.opens ? item : 0u, probe.bookItem);
        if (c.opens) {
            EXPECT_EQ(c.mask, probe.pageMask);
        }
        if (c.log) {
            EXPECT_TRUE(Logged(c.log));
        }
        // The window must go between cases, or a refused item would find the book of the case
        // before still open, which it leaves as it was.
        if (FrameGetChild(Root(), 941))
            FrameDestroy(m_window);
        Turn();
    }

    // An item that is no book leaves the open book as it was.
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    // The item has the book type but no codes, so the missing book modifier is what refuses it.
    Describe(PLAIN_ITEM, {});
    ASSERT_TRUE(Open(BOOK_ITEM));
    EXPECT_TRUE(Open(PLAIN_ITEM));
    EXPECT_EQ(BOOK_ITEM, Probe().bookItem);
    EXPECT_TRUE(Open(OTHER_BOOK_ITEM)) << "an item the client never heard of";
    EXPECT_EQ(BOOK_ITEM, Probe().bookItem);
}

TEST_F(BookTest, TheWindowTogglesClosesWithItsBookAndReloadsTheNewMask) {
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    ASSERT_TRUE(Open(BOOK_ITEM, 145000));
    uint32_t sounds[4];
    ASSERT_EQ(1u, BookTakeSoundsForTests(sounds, 4));
    EXPECT_EQ(145000u, sounds[0]);
    EXPECT_TRUE(BkArtIsLoaded(BK_ART_SCROLL_PAGE) && !BkArtIsLoaded(BK_ART_STRIP_A)) << "the scroll's art set";
    EXPECT_FALSE(Open(BOOK_ITEM)) << "the open book used again closes the window";
    EXPECT_FALSE(BkArtIsLoaded(BK_ART_SCROLL_PAGE)) << "the art goes with the window";

    // Opened without a sound this time, so that the sound count after the reload can be expected
    // to be zero.
    ASSERT_TRUE(Open(BOOK_ITEM));
    Book(BOOK_ITEM, SCROLL_BOOK, 0x4);          // the server's new page mask (0x10000104)
    Turn();
    EXPECT_EQ(0x4u, Probe().pageMask);
    // The count covers everything since the last take: the closing, the silent reopening and the
    // reload.
    EXPECT_EQ(0u, BookTakeSoundsForTests(sounds, 4)) << "a reload plays no sound";

    // Another item leaving the bag refreshes; the book leaving it closes the window.
    const uint32_t other[4] = { INV, PAGE_ITEM, 0, 0 };
    // Word 0 names the inventory and word 1 the item that left; the window compares the item with
    // its open book.
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_LEFT, (void *)other, nullptr);
    EXPECT_EQ(BOOK_ITEM, Probe().bookItem);
    const uint32_t left[4] = { INV, BOOK_ITEM, 0, 0 };
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_LEFT, (void *)left, nullptr);
    Turn();
    EXPECT_FALSE(FrameGetChild(Root(), 941));

    // The item client's notice 0x100000F1: its sound, then the window closes.
    ASSERT_TRUE(Open(BOOK_ITEM));
    // For this notice word 0 is the sound to play, not an inventory as in the bag messages.
    const uint32_t notice[1] = { 145001 };
    FrameBroadcastMsg(UI_MSG_ITEM_NOTICE_F1, (void *)notice, nullptr);
    Turn();
    EXPECT_FALSE(FrameGetChild(Root(), 941));
    ASSERT_EQ(1u, BookTakeSoundsForTests(sounds, 4));
    EXPECT_EQ(145001u, sounds[0]);

    // The book turning into something else while open closes it.
    ASSERT_TRUE(Open(BOOK_ITEM));
    // The same id is described again without its book codes. The item still exists and still has
    // the book type, so this is a different way out from being removed.
    Describe(BOOK_ITEM, {});
    Turn();
    EXPECT_FALSE(FrameGetChild(Root(), 941));
}

TEST_F(BookTest, ChoicesBecomeTheItemRequests) {
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    // The scroll's page items run from 64010 for page 1, so definition 64011 fills page 2.
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM + 1);      // fills page 2
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 3);
    ASSERT_TRUE(Open(BOOK_ITEM));
    Sent();

    // Notifications count pages from 1 and requests from 0. Of the six choices three are sent:
    // putting page 2 gives 108 with index 1, taking page 3 gives 109 with index 2, and using the
    // book gives 107. A put without a matching item, a put past the book and a take of page 0 send
    // nothing. The take of page 3 goes out although the mask is 0.
    FrameNotifyParent(BookFrame(), BK_NOTIFY_PUT, 2, 0);
    FrameNotifyParent(BookFrame(), BK_NOTIFY_PUT, 1, 0);   // no item fills page 1
    FrameNotifyParent(BookFrame(), BK_NOTIFY_PUT, 9, 0);   // past the book
    FrameNotifyParent(BookFrame(), BK_NOTIFY_TAKE, 3, 0);
    FrameNotifyParent(BookFrame(), BK_NOTIFY_TAKE, 0, 0);
    FrameNotifyParent(BookFrame(), BK_NOTIFY_USE, 0, 0);
    const Sends sent = Sent();
    ASSERT_EQ(3u, sent.size());
    // Comparing the whole vector fixes the length of the request as well as its words: book, page
    // item, page index.
    EXPECT_EQ((std::vector<uint32_t>{ 108, BOOK_ITEM, PAGE_ITEM, 1 }), sent[0]);
    EXPECT_EQ(109u, sent[1][0]);
    EXPECT_EQ(BOOK_ITEM, sent[1][1]);
    EXPECT_EQ(2u, sent[1][2]) << "page 3 is index 2";
    EXPECT_EQ((std::vector<uint32_t>{ 107, BOOK_ITEM }), sent[2]);

    FrameNotifyParent(BookFrame(), BK_NOTIFY_CLOSE, 0, 0);
    Turn();
    EXPECT_FALSE(FrameGetChild(Root(), 941));
}

// A book in no bag leaves without a bag notice: a choice made on it afterwards sends no
// request for an item the client no longer holds, and the window closes.
TEST_F(BookTest, ABookTheServerRemovedSendsNoRequest) {
    Book(BOOK_ITEM, SCROLL_BOOK, 0x4);
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM + 1);
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 3);
    for (uint32_t notify : { BK_NOTIFY_TAKE, BK_NOTIFY_PUT, BK_NOTIFY_USE }) {
        SCOPED_TRACE(notify);
        // Described again on every pass, because the pass before removed the book from the client.
        Book(BOOK_ITEM, SCROLL_BOOK, 0x4);
        ASSERT_TRUE(Open(BOOK_ITEM));
        Sent();
        itemfeed::KeptRemoved(0, BOOK_ITEM);
        Turn();
        // The choices are ones that would otherwise send a request: mask 0x4 has page 3 to take
        // out, and the held item fills page 2. Only the missing book can hold them back.
        FrameNotifyParent(BookFrame(), notify, notify == BK_NOTIFY_TAKE ? 3 : 2, 0);
        Turn();
        EXPECT_TRUE(Sent().empty());
        EXPECT_FALSE(FrameGetChild(Root(), 941));
        EXPECT_TRUE(Logged(L"is gone"));
    }
}

TEST_F(BookTest, TheScrollStaysRolledUpUntilTheMaskAgreesOrTheRequestIsPlainlyRefused) {
    // The first two are children of the book frame; PUT is the notification by which the contents
    // ask for a page to be put in.
    const uint32_t CONTENTS = 2, PAGE_VIEW = 3, PUT = 6;
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM + 1);
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    ASSERT_TRUE(Open(BOOK_ITEM));
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, Probe().scrollShows) << "an empty mask opens on the contents";
    Sent();

    // Page 2 goes in: rolled up, waiting while the server has not answered; the page
    // view's take-out button takes no press meanwhile.
    ChildReports(CONTENTS, PUT, 2);
    ASSERT_EQ(1u, Sent().size());
    // The page view sits in a box of its own.
    const FrameId takeOut = FrameGetChild(FrameGetChild(FrameGetChild(BookFrame(), PAGE_VIEW), 0),
        SCROLL_PAGE_CHILD_TAKE);
    // The notification goes straight to the button's parent, past any disabling of the button
    // itself, so it is the page view or a frame above it that must drop the press while the scroll
    // is rolled up.
    FrameNotifyParent(takeOut, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(Sent().empty());
    // Long enough to roll up fully but shorter than the wait for an answer, which the refused case
    // below shows to last more than four seconds.
    Seconds(3);
    BookProbe probe = Probe();
    EXPECT_TRUE(probe.scrollRolledUp);
    EXPECT_LT(probe.scrollValue, BK_SCROLL_ROLLED);
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, probe.scrollShows);
    // The answer: the mask has page 2, the scroll unrolls on it.
    Book(BOOK_ITEM, SCROLL_BOOK, 0x2);
    // Enough turns for the new mask to be noticed and the page to be switched. The unrolling
    // itself takes longer and is checked after four more seconds.
    Seconds(0.2f);
    probe = Probe();
    EXPECT_FALSE(probe.scrollRolledUp);
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_PAGE, probe.scrollShows);
    EXPECT_EQ(2u, probe.scrollPage);
    Seconds(4);
    EXPECT_GT(Probe().scrollValue, 0.9f);

    // Taken out by its button: rolled up until the mask is empty, then the contents.
    FrameNotifyParent(takeOut, CTLBTN_NOTIFY_CLICKED, 0, 0);
    const Sends take = Sent();
    ASSERT_EQ(1u, take.size());
    EXPECT_EQ(109u, take[0][0]);
    EXPECT_EQ(1u, take[0][2]);
    // Still waiting at this point: the mask has page 2 until the Book call below empties it.
    Seconds(2);
    EXPECT_TRUE(Probe().scrollRolledUp);
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    Seconds(0.2f);
    probe = Probe();
    EXPECT_FALSE(probe.scrollRolledUp);
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, probe.scrollShows);

    // Refused: the mask never changes; after the wait the scroll unrolls on it as it is.
    Seconds(3);
    ChildReports(CONTENTS, PUT, 2);
    Seconds(4);     // waits a few seconds, not for ever
    EXPECT_TRUE(Probe().scrollRolledUp);
    // Together with the check above this brackets the wait: still rolled up after four seconds,
    // unrolling by eight.
    Seconds(4);
    probe = Probe();
    EXPECT_FALSE(probe.scrollRolledUp);
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, probe.scrollShows);
    EXPECT_TRUE(Logged(L"never came"));
}

TEST_F(BookTest, AScrollWithPagesOpensOnItsHighestPage) {
    // Mask 0x5 holds pages 1 and 3, with a gap at 2, so opening on page 3 shows that the highest
    // page is chosen and not the count of pages.
    Book(BOOK_ITEM, SCROLL_BOOK, 0x5);
    ASSERT_TRUE(Open(BOOK_ITEM));
    const BookProbe probe = Probe();
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_PAGE, probe.scrollShows);
    EXPECT_EQ(3u, probe.scrollPage);
}

TEST_F(BookTest, TheScrollsContentsListOnlyThePagesADroppedItemFits) {
    Book(BOOK_ITEM, SCROLL_BOOK, 0);
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM + 2);      // fills page 3
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    Describe(PLAIN_ITEM, {}, 5);
    itemfeed::Place(INV, PLAIN_ITEM, BACKPACK, 1);
    ASSERT_TRUE(Open(BOOK_ITEM));
    const FrameId contents = FrameGetChild(FrameGetChild(BookFrame(), 2), 0);    // inside its box
    // Starts at a value the list cannot hold, so a message that went unanswered would fail the
    // check for zero.
    uint32_t count = 99;
    FrameSendMsg(contents, BK_CONTENTS_MSG_COUNT, nullptr, &count);
    EXPECT_EQ(0u, count) << "nothing dropped: an empty list";

    // Hovering: only a page item of this book is accepted.
    for (uint32_t item : { PLAIN_ITEM, PAGE_ITEM }) {
        uint32_t answer = 0;
        FrameDragMsg drag = { 10, 10, 5, &item, (uintptr_t)&answer, 0, 0 };
        // The drag message carries the address of the item id and the address of the answer. The
        // plain item, whose definition 5 fills no page of this book, must leave the answer at 0.
        FrameMsgSend(FrameFromPublicId(BookFrame()), FRAME_MSG_DROP_QUERY, &drag, nullptr);
        EXPECT_EQ(item == PAGE_ITEM ? 3u : 0u, answer) << item;
    }
    uint32_t item = PAGE_ITEM, answer = 0;
    FrameDragMsg drag = { 10, 10, 5, &item, (uintptr_t)&answer, 0, 0 };
    // Unlike hovering, the drop fills the contents: the list goes from empty to the one page the
    // item fits, which is page 3 for definition 64012.
    FrameMsgSend(FrameFromPublicId(BookFrame()), FRAME_MSG_DROP, &drag, nullptr);
    FrameSendMsg(contents, BK_CONTENTS_MSG_COUNT, nullptr, &count);
    ASSERT_EQ(1u, count);
    uint32_t pages[BOOK_PAGES_MAX] = {};
    FrameSendMsg(contents, BK_CONTENTS_MSG_PAGES, nullptr, pages);
    EXPECT_EQ(3u, pages[0]);

    // Its entry pressed: the scroll rolls up and the window sends 108 for page 3.
    Sent();
    // The list holds a single entry, so the press can only mean page 3, which goes out as index 2.
    // The item sent is the one dropped above.
    FrameNotifyParent(FrameGetChild(contents, 10), 6, 0, 0);
    const Sends sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{ 108, BOOK_ITEM, PAGE_ITEM, 2 }), sent[0]);
    EXPECT_TRUE(Probe().scrollRolledUp);
}

TEST_F(BookTest, AContentsEntryTakesAPressOnlyForAnAbsentPageThePlayerHolds) {
    Book(BOOK_ITEM, ALBUM_BOOK, 0x1);
    Describe(PAGE_ITEM, {}, 64070 + 1);                 // the album's page 2
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    ASSERT_TRUE(Open(BOOK_ITEM));
    const BkContext & ctx = BkContextGet();
    struct Case {
        uint32_t page;
        bool     scroll;
        uint32_t style, hover;
        bool     enabled;
    };
    // Page 1 is in the mask 0x1, page 2 is absent with its item in the backpack, and page 3 is
    // absent with no item for it. For page 2 the scroll flag changes only the hover style, 2
    // instead of 4.
    const Case cases[] = {
        { 1, false, 0, 3, false },      // present
        { 2, false, 3, 4, true },       // absent, held
        { 2, true,  3, 2, true },
        { 3, false, 3, 5, false },      // absent, not held
    };
    for (const Case & c : cases) {
        const BkEntryButton button = BkContentsEntryButton(ctx, c.page, c.scroll);
        EXPECT_EQ(c.style, button.style) << c.page;
        EXPECT_EQ(c.hover, button.hoverStyle) << c.page;
        EXPECT_EQ(c.enabled, button.enabled) << c.page;
    }
    // After the page is put in, the refreshed entry is disabled.
    Book(BOOK_ITEM, ALBUM_BOOK, 0x3);
    Turn();
    EXPECT_FALSE(BkContentsEntryButton(BkContextGet(), 2, false).enabled);
}

//===========================================================================
// The album's turning
//===========================================================================
std::vector<uint32_t> s_sounds;
// The turning reports its sounds through a callback, so these tests need neither a window nor a
// sound device. Each case clears s_sounds before it starts.
void RecordSound (uint32_t id) {
    s_sounds.push_back(id);
}

// Ticks until no sheet is turning and the front has reached its target; both are asked, so that a
// pause between two sheets does not end the loop. The limit of 2000 ticks, 32 seconds at 16 ms,
// makes a turn that never ends fail its checks instead of hanging. Sheets are counted as changes
// of the front during the ticks, so pages skipped at once by GoTo are left out.
void Settle (CBkAlbumTurn * turn, unsigned * sheets = nullptr) {
    int32_t front = turn->Front();
    for (unsigned i = 0; i < 2000 && (turn->Direction() != BK_TURN_NONE || turn->Front() != turn->Target()); ++i) {
        turn->Tick(0.016f);
        if (sheets && turn->Front() != front)
            ++*sheets;
        front = turn->Front();
    }
}

TEST(BookAlbumTest, AReleasedSheetTurnsPastItsLineOrFallsBack) {
    struct Case {
        const char * what;
        int32_t      page;
        unsigned     grab;
        float        grabX, releaseX;
        unsigned     release;
        uint32_t     heldMs;
        int32_t      front;
        uint32_t     sound;
    };
    // Element 5 is the right half and turns forward, element 4 the left half and turns back. From
    // the right, a release at 300 turns and one at 340 falls back; from the left, 200 turns and
    // 170 falls back. A corner turns when it is released on the corner where it was grabbed. The
    // slow sound marks a sheet that falls back, and also one that turns after being held for 1500
    // ms.
    const Case cases[] = {
        { "right half pulled to 300",     1, 5, 480, 300, BK_ELEMENT_NONE, 400, 2, BK_SOUND_PAGE },
        { "right half released at 340",   1, 5, 480, 340, BK_ELEMENT_NONE, 400, 1, BK_SOUND_PAGE_SLOW },
        { "right half, a slow turn",      1, 5, 480, 100, BK_ELEMENT_NONE, 1500, 2, BK_SOUND_PAGE_SLOW },
        { "left half pulled to 200",      3, 4, 30, 200, BK_ELEMENT_NONE, 300, 2, BK_SOUND_PAGE },
        { "left half released at 170",    3, 4, 30, 170, BK_ELEMENT_NONE, 300, 3, BK_SOUND_PAGE_SLOW },
        { "a corner clicked in place",    1, 1, 500, 500, 1, 100, 2, BK_SOUND_PAGE },
        { "a corner released elsewhere",  1, 3, 500, 490, 5, 100, 1, BK_SOUND_PAGE_SLOW },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        s_sounds.clear();
        CBkAlbumTurn turn(RecordSound);
        // The contents count as position 0, so twelve pages make thirteen positions.
        turn.Reset(c.page, ALBUM_PAGES + 1);
        ASSERT_TRUE(turn.Grab(c.grab, c.grabX, 1000));
        turn.Drag(c.releaseX);
        // Gives the sheet time to follow the pointer before it is let go.
        turn.Tick(0.2f);
        turn.Release(c.release, c.releaseX, 1000 + c.heldMs);
        Settle(&turn);
        EXPECT_EQ(c.front, turn.Front());
        // Exactly one sound per release, whether the sheet turns or falls back.
        EXPECT_EQ((std::vector<uint32_t>{ c.sound }), s_sounds);
    }

    CBkAlbumTurn turn(RecordSound);
    // Three positions, 0 to 2: a backward grab at 0 and a forward grab at 2 have nowhere to go and
    // must be refused, not merely fall back later.
    turn.Reset(0, 3);
    EXPECT_FALSE(turn.Grab(4, 10, 0)) << "nothing before the contents";
    turn.Reset(2, 3);
    EXPECT_FALSE(turn.Grab(5, 500, 0)) << "nothing after the last page";
    // The point at x 600 lies outside the spread, which is 512 wide. Element 3 is a lower right
    // corner, and 4 the left half away from the corners.
    EXPECT_EQ(BK_ELEMENT_NONE, BkAlbumElementAt(600, 10));
    EXPECT_EQ(3u, BkAlbumElementAt(500, 400));
    EXPECT_EQ(4u, BkAlbumElementAt(100, 200));
}

TEST(BookAlbumTest, GoingToAFarPageShowsMostOfTheWayAtOnceAndRiffles) {
    struct Case {
        const char * what;
        int32_t      from, to;
        bool         fast;
        int32_t      shownAtOnce;
        unsigned     sheets;
        std::vector<uint32_t> sounds;
    };
    // The sheets that still turn are the distance left after the jump: page 9 from 6 is three, the
    // contents from 3 is three. Two pages on has no jump, and neither has the case that is not
    // fast, which turns all five. Three sheets or more share one riffle; two have a page sound
    // each.
    const Case cases[] = {
        { "page 9 from page 1, fast", 1, 9, true, 6, 3, { BK_SOUND_RIFFLE } },
        { "the contents from page 8", 8, 0, true, 3, 3, { BK_SOUND_RIFFLE } },
        { "two pages on",             1, 3, true, 1, 2, { BK_SOUND_PAGE, BK_SOUND_PAGE } },
        { "five on, not fast",        1, 6, false, 1, 5, { BK_SOUND_RIFFLE } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        s_sounds.clear();
        CBkAlbumTurn turn(RecordSound);
        turn.Reset(c.from, ALBUM_PAGES + 1);
        turn.GoTo(c.to, c.fast);
        // Read before the first tick, so it is the jump made by GoTo itself.
        EXPECT_EQ(c.shownAtOnce, turn.Front());
        unsigned sheets = 0;
        Settle(&turn, &sheets);
        EXPECT_EQ(c.to, turn.Front());
        EXPECT_EQ(c.sheets, sheets);
        EXPECT_EQ(c.sounds, s_sounds);
    }
}

TEST(BookAlbumTest, TheTurningSheetsHalvesAndStripsFollowTheAngle) {
    struct Case {
        float      angle;
        EBkTurnDir dir;
        bool       shown;
        float      leftX, rightX, width, shift, strip, opacity;
    };
    // Forward, a half is (512 - angle) / 2 wide and starts at the angle: at 100 that is 206, with
    // the fold at 100 + 206 = 306. Backward it is angle / 2 wide and starts at 0: at 100 it is 50.
    // The shift is 256 less the width, and the strip is as wide as the half up to 128. Opacity is
    // the visible span less 20, over 64, held at 1: at 450 forward that is 42 / 64.
    const Case cases[] = {
        { 256, BK_TURN_FORWARD, true, 256, 384, 128, 128, 128, 1 },
        { 100, BK_TURN_FORWARD, true, 100, 306, 206, 50, 128, 1 },
        { 450, BK_TURN_FORWARD, true, 450, 481, 31, 225, 31, (512 - 450 - 20) / 64.0f },
        { 500, BK_TURN_FORWARD, false, 0, 0, 0, 0, 0, 0 },          // c = 6: hidden
        { 100, BK_TURN_BACKWARD, true, 0, 50, 50, 206, 50, 1 },
        { 30, BK_TURN_BACKWARD, true, 0, 15, 15, 241, 15, (30 - 20) / 64.0f },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " dir " << c.dir);
        const BkSheetLayout l = BkSheetPlace(c.angle, BK_SHEET_TURNING, c.dir);
        EXPECT_EQ(c.shown, l.halvesShown[0]);
        EXPECT_EQ(c.shown, l.stripsShown);
        // A hidden sheet's places mean nothing, so the zeros in its row are not compared.
        if (!c.shown)
            continue;
        EXPECT_FLOAT_EQ(c.leftX, l.x[0]);
        EXPECT_FLOAT_EQ(c.rightX, l.x[1]);
        EXPECT_FLOAT_EQ(c.width, l.width);
        EXPECT_FLOAT_EQ(c.shift, l.rightShift);
        EXPECT_FLOAT_EQ(c.strip, l.stripWidth);
        EXPECT_FLOAT_EQ(l.x[1], l.stripX[0] + l.stripWidth) << "one strip ends at the fold";
        EXPECT_FLOAT_EQ(l.x[1], l.stripX[1]) << "one starts there";
        EXPECT_NEAR(c.opacity, l.stripOpacity, 1e-5);
    }
    // A sheet beneath lies flat, its right half at the middle, 256, although the angle given is
    // 300. A turning sheet with no direction is not shown.
    const BkSheetLayout beneath = BkSheetPlace(300, BK_SHEET_BENEATH, BK_TURN_FORWARD);
    EXPECT_TRUE(beneath.halvesShown[0] && beneath.halvesShown[1]);
    EXPECT_FLOAT_EQ(256, beneath.x[1]);
    EXPECT_FALSE(BkSheetPlace(300, BK_SHEET_TURNING, BK_TURN_NONE).halvesShown[0]);
}

TEST_F(BookTest, AnAlbumOpensOnItsContentsAndTurnsToAChosenPage) {
    // Mask 0x1FF has pages 1 to 9, so the album opens on its contents even when pages are in,
    // unlike the scroll, which opens on its highest page.
    Book(BOOK_ITEM, ALBUM_BOOK, 0x1FF);
    ASSERT_TRUE(Open(BOOK_ITEM));
    EXPECT_EQ(0, Probe().albumFront);
    EXPECT_TRUE(BkArtIsLoaded(BK_ART_STRIP_A) && !BkArtIsLoaded(BK_ART_SCROLL_PAGE)) << "the album's art set";
    const uint32_t TURN_TO = 13;
    // Sent as an entry of the contents would send it: the notification goes from the album's side
    // to the book frame, with the page counted from 1.
    FrameNotifyParent(FrameGetChild(BookFrame(), 0), TURN_TO, 9, 0);
    EXPECT_EQ(6, Probe().albumFront) << "from the contents to 9: page 6 at once";
    uint32_t sounds[8];
    ASSERT_EQ(1u, BookTakeSoundsForTests(sounds, 8));
    EXPECT_EQ(BK_SOUND_RIFFLE, sounds[0]);
    Seconds(3);
    EXPECT_EQ(9, Probe().albumFront);
    // Reads -1 while no sheet is turning, so the album has come to rest and not just reached page
    // 9.
    EXPECT_EQ(-1, Probe().albumTurning);
    EXPECT_EQ(0u, BookTakeSoundsForTests(sounds, 8)) << "the last sheets turn silently";
}

// Page titles come from the server (315): one that is no coded text is logged and the
// page shows none; a good one beside it shows.
TEST_F(BookTest, APageTitleThatIsNoCodedTextShowsNone) {
    Book(BOOK_ITEM, ALBUM_BOOK, 0x1FF);
    // Laid out as the message is delivered: message number, book, page and the text units. The
    // page counts from 0 here, while BkPageInfoGet counts from 1, so the bad title belongs to page
    // 1 and the good one to page 2.
    struct Record {
        uint32_t id, book, page;
        wchar_t  text[4][8];
    };
    Record bad = { 315, ALBUM_BOOK, 0, {} }, good = { 315, ALBUM_BOOK, 1, {} };
    bad.text[0][0] = 0x8101;                    // a digit that promises another, then the end
    good.text[0][0] = 0x8101;                   // text 64570, whole
    good.text[0][1] = 0x7E3A;
    CLogLines log;
    // The bad record is delivered with the same result as the good one; its title is held back
    // when the page is shown.
    ASSERT_EQ(1, itemfeed::Deliver(&bad));
    ASSERT_EQ(1, itemfeed::Deliver(&good));
    ASSERT_TRUE(Open(BOOK_ITEM));
    BkPageInfo info;
    ASSERT_TRUE(BkPageInfoGet(1, &info));
    EXPECT_EQ(nullptr, BkPageShownTitle(info));
    EXPECT_TRUE(log.Saw(L"no coded text"));
    ASSERT_TRUE(BkPageInfoGet(2, &info));
    ASSERT_NE(nullptr, BkPageShownTitle(info));
    // What comes back is the coded text itself, not yet turned into readable words.
    EXPECT_EQ(std::wstring(L"\x8101\x7E3A"), std::wstring(BkPageShownTitle(info)));
}

TEST_F(BookTest, TheAlbumsSidesReportTheirPagesUpward) {
    // The first three are notifications an album side sends to the book frame; the last is the
    // child id of the corner that closes the window.
    const uint32_t SIDE_PUT_HELD = 12, SIDE_TAKE = 10, SIDE_TURN_TO = 13, CORNER_CLOSE = 2;
    Book(BOOK_ITEM, ALBUM_BOOK, 0x8);                   // page 4 in, which can be taken out
    Describe(PAGE_ITEM, {}, 64070 + 1);                 // page 2's item
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    ASSERT_TRUE(Open(BOOK_ITEM));
    FrameNotifyParent(FrameGetChild(BookFrame(), 0), SIDE_TURN_TO, 4, 0);
    Seconds(3);
    ASSERT_EQ(4, Probe().albumFront);
    Sent();
    // The side lying beneath shows page 4: its take-out becomes 109 for index 3.
    for (uint32_t side = 0; side < 2; ++side) {
        int32_t page = -1;
        FrameSendMsg(FrameGetChild(BookFrame(), side), BK_SHEET_MSG_GET, nullptr, &page);
        if (page == 4)
            FrameNotifyParent(FrameGetChild(BookFrame(), side), SIDE_TAKE, 0, 0);
    }
    // The put names its page itself, so it works from either side: page 2 goes out as 108 with
    // index 1, together with the held item that fills it.
    FrameNotifyParent(FrameGetChild(BookFrame(), 1), SIDE_PUT_HELD, 2, 0);
    const Sends sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(109u, sent[0][0]);
    EXPECT_EQ(3u, sent[0][2]);
    EXPECT_EQ((std::vector<uint32_t>{ 108, BOOK_ITEM, PAGE_ITEM, 1 }), sent[1]);
    FrameNotifyParent(FrameGetChild(BookFrame(), CORNER_CLOSE), 6, 0, 0);
    Turn();
    EXPECT_FALSE(FrameGetChild(Root(), 941));
}

TEST(BookAlbumTest, TheContentsSpreadListsNineToASideAndLeavesASidePastTheBookEmpty) {
    struct Case {
        uint32_t count;
        uint32_t left[2], right[2];
    };
    // The ranges exclude their end, and the count includes the contents: 13 stands for twelve
    // pages, 1 to 9 on the left and 10 to 12 on the right. With 5 the right side is {5, 5}, which
    // is empty, and 19 fills both sides.
    const Case cases[] = {
        { 5,  { 1, 5 },  { 5, 5 } },        // four pages: the right side empty
        { 13, { 1, 10 }, { 10, 13 } },
        { 19, { 1, 10 }, { 10, 19 } },
    };
    for (const Case & c : cases) {
        const BkRangeMsg left = BkAlbumContentsRange(c.count, 0), right = BkAlbumContentsRange(c.count, 1);
        EXPECT_EQ(c.left[0], left.first) << c.count;
        EXPECT_EQ(c.left[1], left.end) << c.count;
        EXPECT_EQ(c.right[0], right.first) << c.count;
        EXPECT_EQ(c.right[1], right.end) << c.count;
    }
}

TEST_F(BookTest, TheAlbumsSpreadsHoldItsContentsAndItsPageViews) {
    Book(BOOK_ITEM, ALBUM_BOOK, 0x9);                   // pages 1 and 4 in
    Describe(PAGE_ITEM, {}, 64070 + 1);                 // page 2's item
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    ASSERT_TRUE(Open(BOOK_ITEM));
    Turn();
    // The side showing the contents: pages 1 to 9 on the left, 10 to 12 on the right;
    // only page 2's button (absent, held) takes a press.
    FrameId spread = 0;
    // Either side may be the one showing the contents, which answers as page 0.
    for (uint32_t side = 0; side < 2; ++side) {
        int32_t page = -1;
        FrameSendMsg(FrameGetChild(BookFrame(), side), BK_SHEET_MSG_GET, nullptr, &page);
        if (page == 0)
            spread = FrameGetChild(BookFrame(), side);
    }
    ASSERT_TRUE(spread);
    BkViewProbe left = {}, right = {};
    FrameSendMsg(HalfPage(spread, 0), BK_VIEW_MSG_PROBE, nullptr, &left);
    FrameSendMsg(HalfPage(spread, 1), BK_VIEW_MSG_PROBE, nullptr, &right);
    EXPECT_EQ(9u, left.entries);
    EXPECT_EQ(3u, right.entries);
    // Bit 1 stands for page 2. Pages 1 and 4 are present and the others have no item in the
    // backpack, so their bits stay clear.
    EXPECT_EQ(0x2u, left.enabledMask);
    EXPECT_EQ(0u, right.enabledMask);
    Sent();
    // The press travels from the entry's button through the contents page and the album's side to
    // the window, and comes out as the same 108 a direct notification gives.
    FrameNotifyParent(FrameGetChild(Entry(HalfPage(spread, 0), 2), BK_ENTRY_CHILD_BUTTON), CTLBTN_NOTIFY_CLICKED,
        0, 0);
    const Sends put = Sent();
    ASSERT_EQ(1u, put.size());
    EXPECT_EQ((std::vector<uint32_t>{ 108, BOOK_ITEM, PAGE_ITEM, 1 }), put[0]);

    // An empty contents side shows the book's picture and title.
    const FrameId page = FrameCreate(Root(), 0, 942, BkContentsPageProc, nullptr, nullptr);
    const BkRangeMsg empty = { 5, 5, 1 };
    FrameSendMsg(page, BK_CONTENTS_MSG_FILL, (void *)&empty, nullptr);
    BkViewProbe probe = {};
    FrameSendMsg(page, BK_VIEW_MSG_PROBE, nullptr, &probe);
    EXPECT_EQ(0u, probe.entries);
    EXPECT_TRUE(probe.picture && probe.title);
    FrameDestroy(page);

    // Page 4: present and takeable, its take-out reports to the window as 109.
    FrameNotifyParent(FrameGetChild(Entry(HalfPage(spread, 0), 4), BK_ENTRY_CHILD_TITLE),
        CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
    // Pressing the title of an entry turns the album to that page, where pressing its button asks
    // to put the page in.
    Seconds(3);
    ASSERT_EQ(4, Probe().albumFront);
    FrameId pictureHalf = 0;
    for (uint32_t side = 0; side < 2; ++side) {
        int32_t shown = -1;
        FrameSendMsg(FrameGetChild(BookFrame(), side), BK_SHEET_MSG_GET, nullptr, &shown);
        if (shown == 4)
            pictureHalf = HalfPage(FrameGetChild(BookFrame(), side), 0);
    }
    ASSERT_TRUE(pictureHalf);
    FrameSendMsg(pictureHalf, BK_VIEW_MSG_PROBE, nullptr, &probe);
    // Page 4 is the album's takeable page and is in the mask, so its picture half offers the
    // take-out.
    EXPECT_TRUE(probe.state.present && probe.state.takeOut && probe.state.extraShown);
    Sent();
    FrameNotifyParent(FrameGetChild(pictureHalf, 0), CTLBTN_NOTIFY_CLICKED, 0, 0);
    const Sends take = Sent();
    ASSERT_EQ(1u, take.size());
    EXPECT_EQ(109u, take[0][0]);
    EXPECT_EQ(3u, take[0][2]);
    // Page 3: absent, not held: no put-in on its text half.
    EXPECT_FALSE(BkPageViewStateFor(BkContextGet(), 3, true).putIn);
    // Page 2 differs from page 3 only in that its item is in the backpack, which is what brings
    // the put-in.
    EXPECT_TRUE(BkPageViewStateFor(BkContextGet(), 2, true).putIn);
    EXPECT_FALSE(BkPageViewStateFor(BkContextGet(), 4, false).extraEnabled) << "only in an outpost";
}

//===========================================================================
// Bad input
//===========================================================================
TEST_F(BookTest, RandomBookTrafficNeverReachesAnAssertion) {
    // The fixed seed lets a failing run be repeated with the same build.
    std::mt19937 random(166);
    Describe(PAGE_ITEM, {}, SCROLL_PAGE_ITEM);
    itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 1);
    // Mixes rows used by the other tests, the row without pages, the album that is too long and
    // 0x3FFFF, the largest value a code can carry.
    const uint32_t books[] = { 0, 1, 2, 3, 5, 7, 8, 20, 32, 33, 0x3FFFF };
    const uint32_t globals[] = { UI_MSG_ITEM_BAG_ENTERED, UI_MSG_ITEM_BAG_LEFT, UI_MSG_ITEM_UPDATED,
                                 UI_MSG_ITEM_NOTICE_F1 };
    for (unsigned round = 0; round < 400; ++round) {
        // Just three ids, so that rounds keep meeting on one item: it is opened twice, described
        // anew or removed while its book is open.
        const uint32_t item = BOOK_ITEM + random() % 3;
        switch (random() % 6) {
            // Page masks are random too; Wide cuts them to 18 bits, which still leaves bits past
            // the pages of most books.
            case 0:
                if (random() % 5 == 0)
                    itemfeed::KeptRemoved(0, item);     // the server takes the item away
                else
                    Describe(item, { Wide(MOD_BOOK, books[random() % 11]), Wide(MOD_BOOK_PAGE, (uint32_t)random()) });
                break;
            case 1:
                // One time in four the id is random, which will nearly always be an item the
                // client does not hold.
                Open(random() % 4 ? item : (uint32_t)random());
                break;
            case 2: {
                // One array serves every message in globals. UI_MSG_ITEM_NOTICE_F1 reads word 0 as
                // its sound, so it gets INV there.
                uint32_t words[4] = { INV, random() % 2 ? item : (uint32_t)random(), (uint32_t)random(), 0 };
                FrameBroadcastMsg(globals[random() % 4], words, nullptr);
                break;
            }
            case 3:
                // With no window open there is no book frame, and the round does nothing.
                if (const FrameId book = BookFrame()) {
                    const uint32_t child = random() % 5;
                    const FrameId from = FrameGetChild(book, child);
                    // Notifications run from 6 to 13, which covers the numbers the tests above
                    // use. When the child does not exist the book frame reports instead, so the
                    // window gets the same traffic directly. Half of the page values are below 20,
                    // close to real pages, and the rest are any 32-bit number.
                    FrameNotifyParent(from ? from : book, 6 + random() % 8, random() % 2 ? random() % 20 : random(), 0);
                }
                break;
            case 4:
                Seconds(0.3f);
                break;
            default:
                Turn();
                break;
        }
    }
    // Nothing is compared at the end: the test passes by getting here without an assertion on the
    // way.
    SUCCEED();
}

} // namespace booktest
