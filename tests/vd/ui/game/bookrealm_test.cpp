// The book reader against the realm's game server (tests/realm/servers/itembooks.py): a
// scroll used (132) opens with its pages' texts; a page put in sends 108, and the scroll
// shows the page once the realm's answer has changed the book's page mask; taken out (109) the
// page item returns to the backpack and the scroll to its contents. A refused put leaves
// the scroll rolled up only until it gives up waiting. Used (132), the realm's album
// opens on its contents with its pages' titles.
#include "gmviewtest.h"
#include <string>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/game/book/bklocal.h"
#include "vd/ui/game/gmview.h"

namespace bookrealmtest {

using namespace gmviewtest;

const uint32_t BOOK_ITEM = 9100, PAGE_ITEM = 9101;
const uint32_t SCROLL_BOOK = 1, PAGE = 2, PAGE_DEFINITION = 64011;     // gen_gamedata_items.BOOK_PAGES
const uint32_t CHILD_BOOK = 10, CONTENTS = 2, PAGE_VIEW = 3, PUT = 6;

class GmViewUiBookRealmTest : public GmViewUiTest {
protected:
    FrameId Window () const { return FrameGetChild(View(), CHILD_BOOK); }
    BookProbe Probe () const {
        BookProbe probe;
        BookProbeForTests(Window(), &probe);
        return probe;
    }
    void Reports (uint32_t child, uint32_t notify, uint32_t page) {
        FrameNotifyParent(FrameGetChild(FrameGetChild(Window(), 0), child), notify, page, 0);
    }
    bool Sent (const std::string & request) {
        return UntilPosted([request] {
            MsgConnFlush(NetCliGetGameConn());
            return Realm("game items sent").find(request) != std::string::npos;
        });
    }
};

TEST_F(GmViewUiBookRealmTest, APagePutInShowsAfterTheAnswerAndTakenOutReturnsToTheContents) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game items enter"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(9003); }));
    ASSERT_EQ("", Realm("game items book " + std::to_string(BOOK_ITEM) + " " + std::to_string(SCROLL_BOOK) + " 0 " +
                        std::to_string(PAGE_ITEM) + " " + std::to_string(PAGE_DEFINITION) + " " + std::to_string(PAGE)));
    ASSERT_TRUE(UntilPosted([] { return ItemCliInvFindByDef(PAGE_DEFINITION, 0) == PAGE_ITEM; }));

    // Used (132): the realm sends the pages' titles and texts, then opens the scroll.
    ItemCliSendMsg132(BOOK_ITEM);
    ASSERT_TRUE(Sent("132 9100")) << Realm("game items sent");
    ASSERT_TRUE(UntilPosted([this] { return Probe().bookItem == BOOK_ITEM; }));
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, Probe().scrollShows);

    // Put in: 108, then the realm's new mask unrolls the scroll on the page.
    Reports(CONTENTS, PUT, PAGE);
    ASSERT_TRUE(Sent("108 9100 9101 1")) << Realm("game items sent");
    ASSERT_TRUE(UntilPosted([this] {
        Turn(50);
        const BookProbe probe = Probe();
        return probe.pageMask == 0x2 && !probe.scrollRolledUp;
    }));
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_PAGE, Probe().scrollShows);
    EXPECT_EQ(PAGE, Probe().scrollPage);
    EXPECT_FALSE(ItemCliValidate(PAGE_ITEM)) << "the page item went into the book";
    const FrameId view = FrameGetChild(FrameGetChild(FrameGetChild(Window(), 0), PAGE_VIEW), 0);   // in its box
    BkScrollPageProbe shown = {};
    FrameSendMsg(view, BK_SCROLL_PAGE_MSG_PROBE, nullptr, &shown);
    EXPECT_EQ(PAGE, shown.page);
    EXPECT_TRUE(shown.titleShown && shown.textShown) << "the realm's title and text of the page";

    // Taken out: 109, the mask empties, a page item returns, the contents show.
    const FrameId takeOut = FrameGetChild(view, SCROLL_PAGE_CHILD_TAKE);
    FrameNotifyParent(takeOut, CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_TRUE(Sent("109 9100 1")) << Realm("game items sent");
    ASSERT_TRUE(UntilPosted([this] {
        Turn(50);
        const BookProbe probe = Probe();
        return probe.pageMask == 0 && !probe.scrollRolledUp;
    }));
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, Probe().scrollShows);
    EXPECT_NE(0u, ItemCliInvFindByDef(PAGE_DEFINITION, 0));

    // Refused: the mask never comes; the scroll unrolls on the contents after its wait.
    const uint32_t page = ItemCliInvFindByDef(PAGE_DEFINITION, 0);
    ASSERT_EQ("", Realm("game items refuse 1"));
    Reports(CONTENTS, PUT, PAGE);
    ASSERT_TRUE(Sent("108 9100 " + std::to_string(page) + " 1")) << Realm("game items sent");
    for (unsigned i = 0; i < 40; ++i)
        Turn(50);
    EXPECT_TRUE(Probe().scrollRolledUp);
    ASSERT_TRUE(UntilPosted([this] {
        Turn(100);
        return !Probe().scrollRolledUp;
    }));
    EXPECT_EQ((uint32_t)BK_SCROLL_SHOW_CONTENTS, Probe().scrollShows);
    EXPECT_EQ(0u, Probe().pageMask);
    ASSERT_EQ("", Realm("game items refuse 0"));
    FrameDestroy(Window());
    Turn();
}

// The inventory's use of the realm's album (132) answers with its pages' titles (315) and
// opens it (314): the album shows its contents with each page's number and title.
TEST_F(GmViewUiBookRealmTest, UsingAnAlbumOpensItOnItsContentsWithThePagesTitles) {
    const uint32_t ALBUM_ITEM = 9110, ALBUM_PAGE_ITEM = 9111;
    const uint32_t ALBUM_BOOK = 7, ALBUM_PAGE_DEFINITION = 64073;    // gen_gamedata_items.ALBUM_*
    const uint32_t CONTENTS_SIDE = 1, LEFT_HALF = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game items enter"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(9003); }));
    ASSERT_EQ("", Realm("game items book " + std::to_string(ALBUM_ITEM) + " " + std::to_string(ALBUM_BOOK) + " 7 " +
                        std::to_string(ALBUM_PAGE_ITEM) + " " + std::to_string(ALBUM_PAGE_DEFINITION) + " 4"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliInvFindByDef(ALBUM_PAGE_DEFINITION, 0) == ALBUM_PAGE_ITEM; }));

    ItemCliSendMsg132(ALBUM_ITEM);
    ASSERT_TRUE(Sent("132 9110")) << Realm("game items sent");
    ASSERT_TRUE(UntilPosted([this] { return Probe().bookItem == ALBUM_ITEM; }));
    EXPECT_EQ(0, Probe().type);
    EXPECT_EQ(0x7u, Probe().pageMask);
    const FrameId contents = FrameGetChild(FrameGetChild(FrameGetChild(FrameGetChild(Window(), 0), CONTENTS_SIDE),
        LEFT_HALF), BK_BOX_INSIDE);     // in its half's box
    ASSERT_TRUE(contents);
    BkViewProbe view = {};
    FrameSendMsg(contents, BK_VIEW_MSG_PROBE, nullptr, &view);
    EXPECT_EQ(9u, view.entries) << "pages 1 to 9 on the left";
    EXPECT_EQ(0x8u, view.enabledMask) << "page 4 is absent and its item held";
    // Each page's entry in the contents' list (item id: the page).
    auto entry = [contents] (uint32_t page) {
        return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(contents, BK_CONTENTS_CHILD_LIST)), page);
    };
    auto shown = [&] (uint32_t page) {
        wchar_t text[64] = {};
        CtlTextBtnTextBuffer buffer = { text, 64 };
        if (const FrameId title = FrameGetChild(entry(page), BK_ENTRY_CHILD_TITLE))
            FrameSendMsg(title, CTL_TEXTBTN_MSG_GET_TEXT, &buffer, nullptr);
        return std::wstring(text);
    };
    ASSERT_TRUE(entry(1) && entry(9));
    std::wstring first;
    EXPECT_TRUE(UntilPosted([&] {
        Turn();
        first = shown(1);
        return first == L"The Harbour";
    })) << Hex(first);
    EXPECT_TRUE(UntilPosted([&] { Turn(); return shown(9) == L"North Gate"; }));
    const std::wstring number = CodedText(FrameGetChild(entry(9), BK_ENTRY_CHILD_NUMBER));
    EXPECT_EQ(std::wstring(TextEncode(4, TEXT_PARAM_NUM_FIRST, 9, 0)), number) << "page 9's number";
    // The heading, made with "Contents", names the book item once the page is filled.
    const CodedString * name = ItemCliGetName(ALBUM_ITEM, ITEM_NAME_CACHED, 0);
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(std::wstring(name), CodedText(FrameGetChild(contents, BK_CONTENTS_CHILD_HEADING)));
    FrameDestroy(Window());
    Turn();
}

// A page item dropped on the realm's page collection goes in (108): the realm's answer
// sets its bit, and the collection's reload shows the page's slot bright.
TEST_F(GmViewUiBookRealmTest, APageDroppedOnACollectionGoesInAndItsSlotBrightens) {
    const uint32_t COLLECTION_ITEM = 9130, COLLECTION_PAGE_ITEM = 9131;
    const uint32_t COLLECTION_BOOK = 21, COLLECTION_PAGE = 5, COLLECTION_PAGE_DEFINITION = 64204;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game items enter"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(9003); }));
    ASSERT_EQ("", Realm("game items book " + std::to_string(COLLECTION_ITEM) + " " + std::to_string(COLLECTION_BOOK) +
                        " 1 " + std::to_string(COLLECTION_PAGE_ITEM) + " " +
                        std::to_string(COLLECTION_PAGE_DEFINITION) + " " + std::to_string(COLLECTION_PAGE)));
    ASSERT_TRUE(UntilPosted([] { return ItemCliInvFindByDef(COLLECTION_PAGE_DEFINITION, 0) == COLLECTION_PAGE_ITEM; }));
    ASSERT_EQ("", Realm("game items use " + std::to_string(COLLECTION_ITEM)));
    ASSERT_TRUE(UntilPosted([this] { return Probe().bookItem == COLLECTION_ITEM; }));
    ASSERT_EQ(2, Probe().type);
    const FrameId collection = FrameGetChild(Window(), 0);
    ASSERT_TRUE(FrameGetChild(FrameGetChild(collection, BK_COLLECTION_CHILD_GRID), COLLECTION_PAGE));
    auto slot = [collection] (uint32_t page) {
        BkSlotProbe probe = {};
        FrameSendMsg(FrameGetChild(FrameGetChild(collection, BK_COLLECTION_CHILD_GRID), page), BK_SLOT_MSG_PROBE,
            nullptr, &probe);
        return probe;
    };
    EXPECT_TRUE(slot(COLLECTION_PAGE).dim);

    uint32_t item = COLLECTION_PAGE_ITEM, answer = 0;
    FrameDragMsg drag = { 10, 10, 5, &item, (uintptr_t)&answer, 0, 0 };
    FrameMsgSend(FrameFromPublicId(collection), FRAME_MSG_DROP, &drag, nullptr);
    EXPECT_EQ(3u, answer);
    ASSERT_TRUE(Sent("108 9130 9131 4")) << Realm("game items sent");
    ASSERT_TRUE(UntilPosted([this] {
        Turn(50);
        return Probe().pageMask == 0x11;
    }));
    EXPECT_FALSE(slot(COLLECTION_PAGE).dim);
    FrameDestroy(Window());
    Turn();
}

} // namespace bookrealmtest
