// The book's pages on the interface's test fixture (the recording driver): the contents
// pages of an album and their entries (button, title, leader, number), the page views'
// children for present, absent and held pages, the page background's art and margins,
// the page picture control and the single document.
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "support/loglines.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/book/bklocal.h"
#include "vd/ui/uitest.h"

namespace bkpagestest {

using namespace uitest;

// The realm's game data (tests/realm/gen_gamedata_items.py): book 1 a scroll of three
// pages, book 7 an album of twelve (items 64070 up, page 4 takeable, pages 1..10 with
// pictures 274450 up, the extra button's flag), book 22 a single document.
const uint32_t SCROLL_BOOK = 1, ALBUM_BOOK = 7, DOCUMENT_BOOK = 22, ALBUM_ITEM_FIRST = 64070;
const uint32_t ALBUM_PICTURE_FIRST = 274450;
const uint32_t MOD_BOOK = 647, MOD_BOOK_PAGE = 648;
const uint32_t INV = 1, BACKPACK = 11;
const uint32_t BOOK_ITEM = 800, PAGE_ITEM = 810;
const uint32_t WINDOW = 943;

uint32_t Wide (uint32_t modifier, uint32_t value) {
    return modifier << 20 | (value & 0x3FFFF);
}

// The parent of the frames under test: what they report, {notification, value}.
typedef std::vector<std::pair<uint32_t, uint32_t>> Reports;
Reports s_reports;

class CListener : public UiCtlInstance {
public:
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId >= FRAME_NOTIFY_EX)
            s_reports.push_back({ notify.notifyId, (uint32_t)notify.value1 });
    }
};

class BookPagesTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        itemfeed::Inventory(INV);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 8);
        m_listener = FrameCreate(Root(), 0, 949, UiCtlInstanceProc<CListener>, nullptr, nullptr);
        FrameSetRect(m_listener, { 0, 0 }, { 512, 450 });
        s_reports.clear();
    }
    void TearDown () override {
        FrameDestroy(m_listener);
        if (const FrameId window = FrameGetChild(Root(), WINDOW))
            FrameDestroy(window);
        ItemCliReset();
        UiTest::TearDown();
    }
    static void Book (uint32_t book, uint32_t mask) {
        itemfeed::Summary s;
        s.type = ITEM_TYPE_BOOK;
        itemfeed::DescribeDetail(BOOK_ITEM, s, 1, L"", { Wide(MOD_BOOK, book), Wide(MOD_BOOK_PAGE, mask) }, 0);
    }
    // The player holds the item of the album's page.
    static void Hold (uint32_t page) {
        itemfeed::Summary s;
        itemfeed::DescribeDetail(PAGE_ITEM, s, 1, L"", {}, ALBUM_ITEM_FIRST + page - 1);
        itemfeed::Place(INV, PAGE_ITEM, BACKPACK, 0);
    }
    // The server's page texts (315) of page index page - 1: title and page text as coded texts.
    static void PageTexts (uint32_t book, uint32_t page, TextId title, TextId text) {
        struct Record {
            uint32_t id, book, page;
            wchar_t  text[4][8];
        } record = { 315, book, page - 1, {} };
        wcsncpy(record.text[0], TextFromId(title), 7);
        wcsncpy(record.text[2], TextFromId(text), 7);
        ASSERT_EQ(1, itemfeed::Deliver(&record));
    }
    FrameId Window () {
        if (!FrameGetChild(Root(), WINDOW)) {
            const FrameId window = FrameCreate(Root(), 0x20, WINDOW, BkMainProc, nullptr, L"Book");
            FrameSetRect(window, { 100, 50 }, { 512, 490 });
        }
        return FrameGetChild(Root(), WINDOW);
    }
    // The book item opened in a new window, as the game's interface opens it.
    void Open () {
        if (const FrameId window = FrameGetChild(Root(), WINDOW)) {
            FrameDestroy(window);
            Turn();
        }
        const uint32_t msg[2] = { BOOK_ITEM, 0 };
        FrameSendMsg(Window(), BOOK_MSG_OPEN, (void *)msg, nullptr);
        Turn();
    }
    FrameId Make (FrameProc proc, FrameSizeF size = { BK_PAGE_WIDTH, BK_ALBUM_HEIGHT }) {
        const FrameId frame = FrameCreate(m_listener, 0, m_made++, proc, nullptr, nullptr);
        FrameSetRect(frame, { 0, 0 }, size);
        return frame;
    }
    static Reports Heard () {
        Reports out;
        out.swap(s_reports);
        return out;
    }
    static FrameId Entry (FrameId contents, uint32_t page) {
        return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(contents, BK_CONTENTS_CHILD_LIST)), page);
    }
    static BkPageLook Look (FrameId page) {
        BkPageLook look = {};
        FrameSendMsg(page, BK_PAGE_MSG_GET, nullptr, &look);
        return look;
    }
    static std::vector<bool> Shown (FrameId frame, std::initializer_list<uint32_t> children) {
        std::vector<bool> shown;
        for (uint32_t child : children)
            shown.push_back(FrameIsShown(FrameGetChild(frame, child)));
        return shown;
    }
    FrameId  m_listener = 0;
    uint32_t m_made = 0;
};

// A page background draws nothing until it knows its half; then the album's art of
// that half (a left half without a picture its bare art) or, in a scroll, the scroll's
// paper, with the half's margins as its insets.
TEST_F(BookPagesTest, ThePageBackgroundDrawsItsHalfsArtWithinItsMargins) {
    struct Case {
        int32_t  type;
        uint32_t half;
        bool     bare;
        bool     drawn;
        unsigned art;
        float    left, bottom, right, top;
    };
    const Case cases[] = {
        { BOOK_TYPE_ALBUM,  BK_HALF_UNSET, false, false, 0, 0, 0, 0, 0 },
        { BOOK_TYPE_ALBUM,  BK_HALF_LEFT,  false, true, BK_ART_LEFT, 20, 12, 8, 24 },
        { BOOK_TYPE_ALBUM,  BK_HALF_LEFT,  true,  true, BK_ART_LEFT_BARE, 20, 12, 8, 24 },
        { BOOK_TYPE_ALBUM,  BK_HALF_RIGHT, true,  true, BK_ART_RIGHT, 8, 20, 20, 24 },
        { BOOK_TYPE_SCROLL, BK_HALF_LEFT,  true,  true, BK_ART_SCROLL_PAGE, 8, 12, 16, 24 },
        { BOOK_TYPE_SCROLL, BK_HALF_RIGHT, false, true, BK_ART_SCROLL_PAGE, 8, 12, 16, 24 },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " half " << c.half << " bare " << c.bare);
        const BkPageLook look = BkPageLookFor(c.type, c.half, c.bare);
        EXPECT_EQ(c.drawn, look.drawn);
        if (!c.drawn)
            continue;
        EXPECT_EQ(c.art, look.art);
        EXPECT_EQ(c.left, look.margins.x0);
        EXPECT_EQ(c.bottom, look.margins.y0);
        EXPECT_EQ(c.right, look.margins.x1);
        EXPECT_EQ(c.top, look.margins.y1);
    }

    // On a frame: unset at creation, then set by the contents page's side; the insets follow.
    Book(ALBUM_BOOK, 0x1);
    Open();
    const FrameId page = Make(BkContentsPageProc);
    EXPECT_FALSE(Look(page).drawn);
    const BkRangeMsg right = BkAlbumContentsRange(13, 1);
    FrameSendMsg(page, BK_CONTENTS_MSG_FILL, (void *)&right, nullptr);
    EXPECT_EQ((unsigned)BK_ART_RIGHT, Look(page).art);
    FrameRectF insets = {};
    FrameGetInsets(&insets, page);
    EXPECT_EQ(20, insets.x1);
    EXPECT_EQ(8, insets.x0);
}

// An album of four pages (page count 5): its left contents page lists pages 1 to 4, the
// right one is empty and shows the book's picture, undimmed, and its title.
TEST_F(BookPagesTest, AnAlbumOfFourPagesListsThemLeftAndShowsItsPictureRight) {
    Book(ALBUM_BOOK, 0x1);
    Open();
    const FrameId left = Make(BkContentsPageProc), right = Make(BkContentsPageProc);
    const BkRangeMsg leftRange = BkAlbumContentsRange(5, 0), rightRange = BkAlbumContentsRange(5, 1);
    FrameSendMsg(left, BK_CONTENTS_MSG_FILL, (void *)&leftRange, nullptr);
    FrameSendMsg(right, BK_CONTENTS_MSG_FILL, (void *)&rightRange, nullptr);
    Turn();

    BkViewProbe probe = {};
    FrameSendMsg(left, BK_VIEW_MSG_PROBE, nullptr, &probe);
    EXPECT_EQ(4u, probe.entries);
    EXPECT_FALSE(probe.picture || probe.title);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(left, BK_CONTENTS_CHILD_LIST)));
    for (uint32_t page = 1; page <= 4; ++page)
        EXPECT_TRUE(Entry(left, page)) << page;
    EXPECT_FALSE(Entry(left, 5));

    FrameSendMsg(right, BK_VIEW_MSG_PROBE, nullptr, &probe);
    EXPECT_EQ(0u, probe.entries);
    EXPECT_TRUE(probe.picture && probe.title);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BK_CONTENTS_CHILD_LIST))) << "the list only with entries";
    BkPictureMsg picture = {};
    FrameSendMsg(FrameGetChild(right, BK_CONTENTS_CHILD_PICTURE), BK_PICTURE_MSG_GET, nullptr, &picture);
    EXPECT_EQ(BkContextGet().fileId, picture.fileId);
    EXPECT_EQ(1u, picture.source);
    EXPECT_EQ((uint32_t)BK_PICTURE_PAGE, picture.layout);
    EXPECT_EQ(0u, picture.dim);
    TArray<wchar_t> title;
    CtlTextGetCodedText(FrameGetChild(right, BK_CONTENTS_CHILD_TITLE), &title);
    EXPECT_EQ(std::wstring(TextFromId(BkContextGet().titleText)), std::wstring(title.Ptr()));
}

// An entry's button takes a press only for an absent page the player holds; the same
// contents page filled again after the page went in finds its entry and disables it.
// Its button and title report upward through the contents page.
TEST_F(BookPagesTest, AContentsEntryFollowsThePageGoingIn) {
    Book(ALBUM_BOOK, 0x1);
    Hold(2);
    Open();
    const FrameId contents = Make(BkContentsPageProc);
    const BkRangeMsg range = BkAlbumContentsRange(BkContextGet().pageCount, 0);
    FrameSendMsg(contents, BK_CONTENTS_MSG_FILL, (void *)&range, nullptr);
    const FrameId entry = Entry(contents, 2);
    ASSERT_TRUE(entry);
    const FrameId button = FrameGetChild(entry, BK_ENTRY_CHILD_BUTTON);
    uint32_t styles[2] = {};
    FrameSendMsg(button, BK_BUTTON_MSG_GET_STYLES, nullptr, styles);
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(3u, styles[0]);
    EXPECT_EQ(4u, styles[1]);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Entry(contents, 1), BK_ENTRY_CHILD_BUTTON))) << "present";
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Entry(contents, 3), BK_ENTRY_CHILD_BUTTON))) << "absent, not held";

    // The entry's reports reach the contents page's parent as 6 (button) and 7 (title),
    // with the page; a disabled button reports nothing.
    FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0);
    FrameNotifyParent(FrameGetChild(Entry(contents, 3), BK_ENTRY_CHILD_BUTTON), CTLBTN_NOTIFY_CLICKED, 0, 0);
    FrameNotifyParent(FrameGetChild(Entry(contents, 3), BK_ENTRY_CHILD_TITLE), CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ((Reports{ { 6, 2 }, { 7, 3 } }), Heard());

    Book(ALBUM_BOOK, 0x3);
    Turn();
    FrameSendMsg(contents, BK_CONTENTS_MSG_FILL, (void *)&range, nullptr);
    EXPECT_EQ(entry, Entry(contents, 2)) << "found again, not made anew";
    FrameSendMsg(button, BK_BUTTON_MSG_GET_STYLES, nullptr, styles);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(0u, styles[0]);
    EXPECT_EQ(3u, styles[1]);
}

// The entry's row: the number at the right edge 4 units wider than its text, the title
// beside the button, the leader between them only while the number shows and the space
// is wider than two lines; a scroll's entries show no number.
TEST_F(BookPagesTest, AnEntrysLeaderFillsTheSpaceBetweenItsTitleAndNumber) {
    struct Case {
        const char * what;
        float        title, number;
        bool         numberShown;
        bool         leader;
        float        titleWidth, numberX;
    };
    const Case cases[] = {
        { "a short title",             60, 12, true,  true,  60, 184 },
        { "a title filling the row",   155, 12, true, false, 155, 184 },
        { "a title past the number",   400, 12, true, false, 160, 184 },
        { "no number (a scroll)",      60, 12, false, false, 60, 200 },
        { "just over two lines",       60 + 16, 12, true, true, 76, 184 },
        { "exactly two lines",         60 + 70, 12, true, false, 130, 184 },
    };
    const float width = 200, line = 15;
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        const BkEntryLayout l = BkEntryPlace(width, c.title, c.number, c.numberShown, line);
        EXPECT_EQ(BK_ENTRY_BUTTON_SIDE + 2, l.titleX);
        EXPECT_EQ(c.titleWidth, l.titleWidth);
        EXPECT_EQ(c.numberX, l.numberX);
        EXPECT_EQ(c.leader, l.leaderShown);
        if (c.leader) {
            EXPECT_EQ(l.titleX + l.titleWidth + line / 2, l.leaderX);
            EXPECT_EQ(l.numberX - line / 2, l.leaderX + l.leaderWidth);
        }
    }

    // On the control: an album's entry shows its number and leader, a scroll's neither.
    struct Book_ {
        uint32_t book;
        bool     number;
    };
    for (const Book_ & b : { Book_{ ALBUM_BOOK, true }, Book_{ SCROLL_BOOK, false } }) {
        SCOPED_TRACE(b.book);
        Book(b.book, 0x1);
        PageTexts(b.book, 1, 64570, 64620);
        Open();
        const FrameId entry = Make(BkContentsEntryProc, { 228, 30 });
        FrameSendMsg(entry, BK_ENTRY_MSG_PAGE, (void *)1, nullptr);
        ASSERT_TRUE(Until([&] {
            Turn();
            FrameUpdateLayout(entry);
            return !b.number || FrameIsShown(FrameGetChild(entry, BK_ENTRY_CHILD_LEADER));
        }));
        EXPECT_EQ(b.number, FrameIsShown(FrameGetChild(entry, BK_ENTRY_CHILD_NUMBER)));
        EXPECT_EQ(b.number, FrameIsShown(FrameGetChild(entry, BK_ENTRY_CHILD_LEADER)));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(entry, BK_ENTRY_CHILD_TITLE)));
        FrameDestroy(entry);
    }
}

// The text half shows a present page's title, rule and text; an absent one its mark and
// "missing" text, and the put-in button with its text only when the player holds the
// page. The picture half shows a present page's picture (its background then the
// picture art) and its take-out button when the page can be taken out.
TEST_F(BookPagesTest, ThePageViewsShowWhatThePageHas) {
    Book(ALBUM_BOOK, 0x9);                  // pages 1 and 4 in
    Hold(2);
    PageTexts(ALBUM_BOOK, 1, 64570, 64620);
    Open();
    const FrameId text = Make(BkTextViewProc), picture = Make(BkPictureViewProc);
    struct Case {
        uint32_t          page;
        std::vector<bool> present;      // rule, text, title
        std::vector<bool> absent;       // mark, "missing", put-in button, "you hold"
        bool              picture, takeOut;
    };
    const Case cases[] = {
        { 1, { true, true, true },    { false, false, false, false }, true, false },
        { 4, { true, false, false },  { false, false, false, false }, true, true },     // no texts sent
        { 2, { false, false, false }, { true, true, true, true },     false, false },   // absent, held
        { 3, { false, false, false }, { true, true, false, false },   false, false },   // absent
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.page);
        FrameSendMsg(text, BK_VIEW_MSG_SHOW, (void *)(uintptr_t)c.page, nullptr);
        FrameSendMsg(picture, BK_VIEW_MSG_SHOW, (void *)(uintptr_t)c.page, nullptr);
        EXPECT_EQ(c.present, Shown(text, { BK_TEXT_CHILD_RULE, BK_TEXT_CHILD_TEXT, BK_TEXT_CHILD_TITLE }));
        EXPECT_EQ(c.absent, Shown(text, { BK_TEXT_CHILD_MISSING, BK_TEXT_CHILD_ABSENT, BK_TEXT_CHILD_PUT,
                                          BK_TEXT_CHILD_HELD }));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(text, BK_TEXT_CHILD_NUMBER)));
        EXPECT_EQ(c.picture, FrameIsShown(FrameGetChild(picture, BK_PICTURE_CHILD_PICTURE)));
        EXPECT_EQ(c.takeOut, FrameIsShown(FrameGetChild(picture, BK_PICTURE_CHILD_TAKE)));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(picture, BK_PICTURE_CHILD_EXTRA))) << "the album's flag";
        EXPECT_EQ(c.picture ? (unsigned)BK_ART_LEFT : (unsigned)BK_ART_LEFT_BARE, Look(picture).art);
        EXPECT_EQ((unsigned)BK_ART_RIGHT, Look(text).art);
        if (c.picture) {
            BkPictureMsg shown = {};
            FrameSendMsg(FrameGetChild(picture, BK_PICTURE_CHILD_PICTURE), BK_PICTURE_MSG_GET, nullptr, &shown);
            EXPECT_EQ(ALBUM_PICTURE_FIRST + c.page - 1, shown.fileId);
            EXPECT_EQ((uint32_t)BK_PICTURE_PAGE, shown.layout);
            EXPECT_EQ(0u, shown.dim);
        }
    }
    // Page 1's text is the page text the server sent.
    FrameSendMsg(text, BK_VIEW_MSG_SHOW, (void *)1, nullptr);
    const FrameId view = FrameGetChild(FrameGetChild(text, BK_TEXT_CHILD_TEXT), 0);
    TArray<wchar_t> coded;
    FrameSendMsg(CtlViewGetPage(view), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    EXPECT_EQ(std::wstring(TextFromId(64620)), std::wstring(coded.Ptr()));
}

// The book text view keeps the reader's place on its page and starts a new page at its
// top; a page without text hides it.
TEST_F(BookPagesTest, ThePageTextReturnsToTheTopOnANewPage) {
    Book(ALBUM_BOOK, 0x3);
    PageTexts(ALBUM_BOOK, 1, 64570, 64640);     // the long letter, in a small view
    PageTexts(ALBUM_BOOK, 2, 64571, 64621);
    Open();
    const FrameId text = Make(BkPageTextProc, { 160, 60 });
    const FrameId view = FrameGetChild(text, 0);
    auto position = [&] {
        CtlViewScrollData data = {};
        CtlViewGetScrollRange(view, &data);
        return data;
    };
    FrameSendMsg(text, BK_PAGE_TEXT_MSG_SHOW, (void *)1, nullptr);
    ASSERT_TRUE(Until([&] {
        FrameUpdateLayout(text);
        return position().max > position().min + 40;
    })) << "the letter outgrows the view";
    CtlViewSetVScrollPos(view, position().min + 40);
    Turn();
    const int32_t kept = position().pos;
    ASSERT_GT(kept, position().min);
    FrameSendMsg(text, BK_PAGE_TEXT_MSG_SHOW, (void *)1, nullptr);
    Turn();
    EXPECT_EQ(kept, position().pos) << "the same page keeps its place";
    FrameSendMsg(text, BK_PAGE_TEXT_MSG_SHOW, (void *)2, nullptr);
    Turn();
    EXPECT_EQ(position().min, position().pos) << "a new page starts at its top";
    EXPECT_TRUE(FrameIsShown(text));
    FrameSendMsg(text, BK_PAGE_TEXT_MSG_SHOW, (void *)3, nullptr);
    EXPECT_FALSE(FrameIsShown(text)) << "page 3 has no text";
}

// The page views' buttons report to the sheet side: put in 6, extra 7 (only while
// enabled: in an outpost), take out 8, each with the page.
TEST_F(BookPagesTest, ThePageViewsButtonsReportTheirPage) {
    Book(ALBUM_BOOK, 0x9);
    Hold(2);
    Open();
    const FrameId text = Make(BkTextViewProc), picture = Make(BkPictureViewProc);
    FrameSendMsg(picture, BK_VIEW_MSG_SHOW, (void *)4, nullptr);
    FrameSendMsg(text, BK_VIEW_MSG_SHOW, (void *)2, nullptr);
    Heard();
    FrameNotifyParent(FrameGetChild(picture, BK_PICTURE_CHILD_TAKE), CTLBTN_NOTIFY_CLICKED, 0, 0);
    FrameNotifyParent(FrameGetChild(text, BK_TEXT_CHILD_PUT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    const FrameId extra = FrameGetChild(picture, BK_PICTURE_CHILD_EXTRA);
    FrameEnable(extra, true);
    FrameNotifyParent(extra, CTLBTN_NOTIFY_CLICKED, 0, 0);
    FrameEnable(extra, false);
    FrameNotifyParent(extra, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ((Reports{ { 8, 4 }, { 6, 2 }, { 7, 4 } }), Heard());
}

// An album sheet lying flat shows its page's picture whole: centred on the page's art,
// reaching into the margins beside the text column, and drawn in a viewport that holds
// it (the half once cropped it at the margins, cutting its edges off). Turning, the
// narrowed half still crops its page at its own edges; the page's buttons report
// through it to the sheet's parent.
TEST_F(BookPagesTest, ASheetShowsItsPagePictureWholeAndCropsATurningHalfAtItsEdges) {
    Book(ALBUM_BOOK, 0x1);
    Open();
    const FrameId side = Make(BkSheetProc, { BK_ALBUM_WIDTH, BK_ALBUM_HEIGHT });
    FrameSendMsg(side, BK_SHEET_MSG_PAGE, (void *)1, nullptr);
    const FrameId view = FrameGetChild(FrameGetChild(side, 0), BK_BOX_INSIDE);
    const FrameId title = FrameGetChild(view, BK_PICTURE_CHILD_TITLE);
    const FrameId picture = FrameGetChild(view, BK_PICTURE_CHILD_PICTURE);
    ASSERT_TRUE(title && picture);
    CtlTextSetCodedText(title, TextFromId(64570));      // the heading's viewport is the page's
    FrameRectF sideRect = {};
    FrameGetClientRect(&sideRect, side);
    // The viewport the page's heading is drawn in, from the sheet's left edge.
    auto viewport = [&] (FrameRectF * clip) {
        return Until([&] {
            TArray<FrameDrawnText> texts;
            FrameGetDrawnTexts(&texts);
            for (unsigned i = 0; i < texts.Count(); ++i)
                if (texts[i].frameId == title) {
                    *clip = texts[i].clip;
                    clip->x0 -= sideRect.x0;
                    clip->x1 -= sideRect.x0;
                    return true;
                }
            return false;
        });
    };

    const BkSheetPlaceMsg flat = { BK_ALBUM_WIDTH, BK_SHEET_BENEATH, BK_TURN_NONE };
    FrameSendMsg(side, BK_SHEET_MSG_PLACE, (void *)&flat, nullptr);
    FrameRectF clip = {};
    ASSERT_TRUE(viewport(&clip)) << "the heading is drawn";
    ASSERT_TRUE(FrameIsShown(picture));
    FrameRectF shown = {};
    FrameGetClientRect(&shown, picture);
    shown.x0 -= sideRect.x0;
    shown.x1 -= sideRect.x0;
    EXPECT_FLOAT_EQ((BK_PAGE_WIDTH - BK_PICTURE_PAGE_SIZE.w) / 2, shown.x0) << "centred on the page";
    EXPECT_FLOAT_EQ(BK_PICTURE_PAGE_SIZE.w, shown.x1 - shown.x0);
    EXPECT_LE(clip.x0, shown.x0) << "its left edge is cut";
    EXPECT_GE(clip.x1, shown.x1) << "its right edge is cut";
    EXPECT_LE(clip.y0, shown.y0);
    EXPECT_GE(clip.y1, shown.y1);

    // Turning forward at 300: the left half lies from 300, 106 wide, and its page, laid
    // out 256 wide, shows only there.
    const BkSheetPlaceMsg turning = { 300, BK_SHEET_TURNING, BK_TURN_FORWARD };
    FrameSendMsg(side, BK_SHEET_MSG_PLACE, (void *)&turning, nullptr);
    Turn();
    ASSERT_TRUE(viewport(&clip));
    EXPECT_LE(300, clip.x0);
    EXPECT_GE(406, clip.x1) << "the page shows over its neighbour";

    Heard();
    const FrameId extra = FrameGetChild(view, BK_PICTURE_CHILD_EXTRA);
    FrameEnable(extra, true);
    FrameNotifyParent(extra, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ((Reports{ { 6, 1 } }), Heard()) << "the extra button: use the book";
    FrameDestroy(side);
}

// Each message 70 replaces the picture; a picture that cannot be read is logged and
// nothing is drawn, with no assertion; the measure follows the layout.
TEST_F(BookPagesTest, ThePictureControlReplacesItsPictureAndSurvivesBadFiles) {
    const FrameId control = Make(BkPictureProc, { 240, 330 });
    struct Step {
        const char *    what;
        BkPictureMsg    picture;
        bool            loaded;
        FrameSizeF      measured;
        const wchar_t * log;
    };
    const Step steps[] = {
        { "a page picture",         { 1, ALBUM_PICTURE_FIRST, BK_PICTURE_PAGE, 0 },     true,  { 240, 330 }, nullptr },
        { "replaced, dimmed icon",  { 1, ALBUM_PICTURE_FIRST + 1, BK_PICTURE_ICON, 1 }, true,  { 64, 64 }, nullptr },
        { "no file",                { 1, 0, BK_PICTURE_PAGE, 0 },                       false, { 240, 330 }, L"no file" },
        { "a file id past the ids", { 1, 0xFFFFFFFF, BK_PICTURE_ICON, 0 },              false, { 64, 64 }, L"no file" },
        { "no layout",              { 1, ALBUM_PICTURE_FIRST, 7, 0 },                   false, { 64, 64 }, nullptr },
        { "a composite file",       { 0, 0x7119, BK_PICTURE_ICON, 0 },                  true,  { 64, 64 }, nullptr },
    };
    for (const Step & s : steps) {
        SCOPED_TRACE(s.what);
        CLogLines log;
        FrameSendMsg(control, BK_PICTURE_MSG_SET, (void *)&s.picture, nullptr);
        Turn();                             // drawn (or not) without an assertion
        BkPictureMsg kept = {};
        FrameSendMsg(control, BK_PICTURE_MSG_GET, nullptr, &kept);
        EXPECT_EQ(s.picture.fileId, kept.fileId);
        EXPECT_EQ(s.picture.dim, kept.dim);
        uint32_t loaded = 9;
        FrameSendMsg(control, BK_PICTURE_MSG_LOADED, nullptr, &loaded);
        EXPECT_EQ(s.loaded, loaded != 0);
        FrameSizeF size = {};
        FrameMeasure(control, &size, { 0, 0 });
        EXPECT_EQ(s.measured.w, size.w);
        EXPECT_EQ(s.measured.h, size.h);
        if (s.log) {
            EXPECT_TRUE(log.Saw(s.log));
        }
    }
}

// A single document opens on its one page's text; its close button closes the window.
TEST_F(BookPagesTest, TheDocumentShowsItsPageAndCloses) {
    Book(DOCUMENT_BOOK, 0x1);
    PageTexts(DOCUMENT_BOOK, 1, 64570, 64640);
    Open();
    const FrameId document = FrameGetChild(Window(), 0);
    ASSERT_TRUE(document);
    FrameSizeF size = {};
    FrameMeasure(document, &size, { 0, 0 });
    EXPECT_EQ(400, size.w);
    EXPECT_EQ(500, size.h);
    const FrameId text = FrameGetChild(document, BK_DOCUMENT_CHILD_TEXT);
    uint32_t hasText = 0;
    FrameSendMsg(text, BK_PAGE_TEXT_MSG_HAS_TEXT, nullptr, &hasText);
    EXPECT_EQ(1u, hasText);
    EXPECT_TRUE(FrameIsShown(text));
    TArray<wchar_t> coded;
    FrameSendMsg(CtlViewGetPage(FrameGetChild(text, 0)), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    EXPECT_EQ(std::wstring(TextFromId(64640)), std::wstring(coded.Ptr()));
    FramePointF at = {};
    FrameSizeF inside = {};
    FrameUpdateLayout(document);
    FrameGetRects(text, &at, &inside, nullptr, nullptr);
    EXPECT_EQ(30, at.x);
    EXPECT_EQ(80, at.y);
    EXPECT_EQ(340, inside.w);
    EXPECT_EQ(340, inside.h);

    FrameNotifyParent(FrameGetChild(document, BK_DOCUMENT_CHILD_CLOSE), CTLBTN_NOTIFY_CLICKED, 0, 0);
    Turn();
    EXPECT_FALSE(FrameGetChild(Root(), WINDOW));
}

} // namespace bkpagestest
