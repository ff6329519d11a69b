// The guild windows over the recording driver: the guild client filled as the server
// fills it (records handed to its receive procedures), the window and its pages built
// under the root, the requests it sends and the texts it shows read back.
#include "vd/ui/uitest.h"
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildtest.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/guild/guild.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/guild/guildlocal.h"
#include "vd/ui/uimsg.h"

using namespace uitest;
using guildtest::CRecord;

namespace guildwndtest {

// Guild ids for the records. Each also goes, as a byte, into the record's Id field, and OWN is the
// one Join makes the player's guild.
const uint32_t OWN = 1, ALLY = 2, OTHER = 3;
const uint32_t MAP = 100;

// One message kept by RecorderProc. For a chat post, channel is the post's channel. For the guild
// hall message it is the first byte of the data, or 0 when there is none.
struct Heard {
    uint32_t     msgId;
    std::wstring coded;
    uint32_t     channel;
};
// Both lists are global because the frame procedure and the send trace that fill them are plain
// functions without a context pointer. SetUp clears them for each test.
std::vector<Heard> s_heard;
std::vector<std::vector<uint32_t>> s_sent;

// Procedure of the frame standing above the guild window. It records the messages the guild
// interface raises and returns 0 for them without the default procedure; the rest goes to
// FrameDefProc.
uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // These are subscribed at creation, so messages raised at any time after FrameCreate
            // in SetUp are recorded.
            for (uint32_t id : { UI_MSG_CHAT_POST, UI_MSG_TRAVEL_GUILD_HALL, UI_MSG_TRAVEL_OUTPOST, 0x10000090u })
                FrameSubscribeMsg(hdr.frameId, id);
            break;
        case UI_MSG_CHAT_POST: {
            const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
            // A null text is kept as an empty string, since building a wstring from a null pointer
            // is undefined.
            s_heard.push_back({ hdr.msgId, post.coded ? post.coded : L"", post.channel });
            return 0;
        }
        case UI_MSG_TRAVEL_GUILD_HALL:
            s_heard.push_back({ hdr.msgId, L"", data ? *(const uint8_t *)data : 0u });
            return 0;
        case UI_MSG_TRAVEL_OUTPOST:
        case 0x10000090:
            // Of the two messages sharing this branch, the text is read for 0x10000090 alone, and
            // its data is taken as a null-terminated wide string.
            s_heard.push_back({ hdr.msgId, hdr.msgId == 0x10000090 && data ? (const wchar_t *)data : L"", 0 });
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Send trace: keeps at most the first two words of a request, its message id and the word after
// it, which for most requests here is the transaction id. A 12 byte message has 12 / 4 = 3 words
// and is cut to 2; a 4 byte one keeps its single word.
void OnSend (unsigned bytes, const void * msg) {
    const uint32_t * words = (const uint32_t *)msg;
    s_sent.push_back(std::vector<uint32_t>(words, words + (bytes / 4 < 2 ? bytes / 4 : 2)));
}

// Turns a coded text into a string that EXPECT_EQ can compare by content and not by pointer; null
// gives an empty string.
std::wstring Coded (const CodedString * coded) {
    return coded ? std::wstring(coded) : std::wstring();
}

// Reads the coded text of a single line text control. The multi-line controls answer
// CTL_TEXTML_MSG_GET_CODED_TEXT instead, so their tests ask directly. An unanswered message gives
// an empty string.
std::wstring TextOf (FrameId text) {
    TArray<wchar_t> coded;
    FrameSendMsg(text, CTLTEXT_MSG_GET_CODED, nullptr, &coded);
    return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
}

class GuildUiTest : public UiTest {
protected:
    // The root has to run before m_parent can be created under it, and the client, the item data,
    // the guild context and the map rows are reset before any window exists. The send trace goes
    // in after that, and the lists are cleared last so that nothing from the setup counts.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        GuildCliReset();
        ItemCliReset();
        GuildContextReset();       // the interface's root made it with the game context
        ConstMissionStandInReset();
        // Region 2 and type 1 is the neutral map: outside region 1 and not a hall, so the travel
        // button shows for a guild of status 40.
        Map(2, 1);
        missiontest::Context().mapId = MAP;
        m_parent = FrameCreate(Root(), 0, 961, RecorderProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 640, 480 });
        GuildCliSetTraces(nullptr, OnSend);
        s_heard.clear();
        s_sent.clear();
    }
    // The trace is taken off first so that nothing sent during destruction is recorded. The frames
    // go before the client is reset, so the reset finds no window of the test listening.
    void TearDown () override {
        GuildCliSetTraces(nullptr, nullptr);
        FrameDestroy(m_parent);
        // Not every test opens a window or makes the transaction state itself, so it is destroyed
        // here just when one is left.
        if (GuildTransactionExists())
            GuildTransactionDestroy();
        GuildCliReset();
        ItemCliReset();
        ConstMissionStandInReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // The current map's region and type.
    static void Map (uint32_t region, uint32_t type) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.region = region;
        row.mapType = type;
        ConstMissionStandIn(MAP, row);
    }
    // Feeds a guild's record. The tag is the first four characters of the name, so L"Wardens" gets
    // L"Ward". Feeding the same id again updates that guild, which the alliance test uses to
    // rename one.
    static void Guild (uint32_t id, const std::wstring & name, uint32_t status = 40, uint32_t flags = 0,
        uint32_t faction = 1) {
        CRecord(291).W(id).Id((uint8_t)id).S(name, 32).S(name.substr(0, 4), 6).W(status).Cape().W(faction).W(100)
            .W(flags).Feed();
    }
    // Record 283 makes OWN the player's guild at this rank, and 288 then gives the player's rank
    // by itself. Rank sends 288 alone to promote or demote later.
    static void Join (uint32_t rank) {
        CRecord(283).W(OWN).Id(OWN).W(rank).Feed();
        CRecord(288).W(rank).Feed();
    }
    // The window builds no content until this record has arrived.
    static void Ready () {
        CRecord(287).Feed();
    }
    static void Rank (uint32_t rank) {
        CRecord(288).W(rank).Feed();
    }
    // Adds a member. A status of 0 is offline and 1 online; minutes is the time since an offline
    // member was last seen. On the wire the status and the rank come last.
    static void Member (const std::wstring & name, uint32_t rank, uint32_t status = 1, uint32_t minutes = 0) {
        CRecord(298).S(name, 20).S(name, 20).S(L"", 20).S(L"", 64).W(0).W(minutes).W(0).W(status).W(rank).Feed();
    }
    // Changes a member's rank as a bracketed sequence: 300 names the member, 304 carries the new
    // rank and 301 names the member again at the end. The 304 has no name of its own, so it
    // depends on the 300 before it.
    static void Update (const std::wstring & name, uint32_t rank) {
        CRecord(300).S(name, 20).Feed();
        CRecord(304).W(rank).Feed();
        CRecord(301).S(name, 20).Feed();
    }
    // Puts a guild into the alliance. Role 3 is the leading guild, 2 a member guild and 1 an
    // invited one.
    static void Alliance (uint32_t guild, uint32_t role) {
        CRecord(281).W(guild).Id((uint8_t)guild).W(role).W(0).Feed();
    }
    // fill is the byte that identifies the inviting guild, and a withdrawal (295) has to repeat it
    // together with the kind. Kind 1 lands in the guest list and kind 2 in the membership list.
    static void Invite (uint8_t fill, uint32_t kind, uint32_t minutes = 0, const std::wstring & name = L"Inviters") {
        CRecord(294).Id(fill).S(name, 32).S(L"INV", 6).S(L"Dara", 20).W(0).W(minutes).W(kind).Feed();
    }
    // The server's answer to a request: 0 is success, anything else is a refusal code of the kind
    // GuildTransactionErrorText looks up.
    static void Result (uint32_t transaction, uint32_t result) {
        CRecord(309).W(transaction).W(result).Feed();
    }
    // The player's guild OWN at rank, ready.
    static void Guilded (uint32_t rank, uint32_t status = 40) {
        Guild(OWN, L"Wardens", status);
        Join(rank);
        Ready();
    }
    // Lays the window out under the recorder and runs a turn, so positions and sizes can be read
    // afterwards. m_window is overwritten, so a test that opens again destroys the earlier window
    // first.
    FrameId Open () {
        m_window = FrameCreate(m_parent, 0, 1, GuildWndProc, nullptr, L"Guild");
        FrameSetRect(m_window, { 0, 0 }, { 600, 440 });
        Turn();
        return m_window;
    }
    // Looked up afresh on each call because the window replaces its content when the player gains
    // or loses a guild. It is 0 until the guild data is ready.
    FrameId Content () const {
        return FrameGetChild(m_window, GUILD_WND_CHILD_CONTENT);
    }
    // The page number travels in the message's pointer argument itself, not behind it. The result
    // stays 0 if the page control does not answer.
    FrameId Page (uint32_t page) const {
        FrameId frame = 0;
        const FrameId pages = FrameGetChild(Content(), GUILD_NAV_CHILD_PAGES);
        FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)page, &frame);
        return frame;
    }
    // Selects the page in the control and then hands the navigation frame the selected
    // notification itself, so its handler for a page change is sure to run.
    void ShowPage (uint32_t page) {
        const FrameId pages = FrameGetChild(Content(), GUILD_NAV_CHILD_PAGES);
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)page, nullptr);
        Notify(Content(), GUILD_NAV_CHILD_PAGES, CTL_PAGE_NOTIFY_SELECTED, page);
    }
    // Delivers a child's notification straight to the parent. The child takes no part in it, so
    // its enabled or shown state does not hold the notification back.
    static void Notify (FrameId frame, uint32_t childCode, uint32_t notifyId, uintptr_t value1 = 0) {
        FrameNotifyMsg notify = { FrameGetChild(frame, childCode), childCode, notifyId, value1, 0, 0 };
        FrameMsgSend(FrameFromPublicId(frame), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    // Goes through Notify, so the click reaches the parent even when the button is disabled. The
    // test that accepts twice depends on this.
    static void Click (FrameId frame, uint32_t childCode) {
        Notify(frame, childCode, CTLBTN_NOTIFY_CLICKED);
    }
    // Hands over what was sent since the last call and leaves the list empty. Calling it without
    // using the result drops the requests made while a window was being set up.
    static std::vector<std::vector<uint32_t>> TakeSent () {
        std::vector<std::vector<uint32_t>> sent;
        sent.swap(s_sent);
        return sent;
    }
    // The roster's category frames by rank (the member list's view's page).
    FrameId Categories () const {
        // Roster page, its child 0 the member list, that one's child 0 the view, and the view's
        // page is the frame list holding the categories.
        return CtlViewGetPage(FrameGetChild(FrameGetChild(Page(GUILD_PAGE_ROSTER), 0), 0));
    }
    FrameId Category (uint32_t rank) const {
        return CtlFrameListGetItemFrameId(Categories(), rank);
    }
    // A category's child 0 is a frame list of its own with fixed item ids: 0 the header, 1 the
    // invitation edit, 2 the list of members, 3 the information text.
    FrameId CategoryItem (uint32_t rank, uint32_t item) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Category(rank), 0), item);
    }
    // Collects the item ids in the order the list shows them, which lets a test check presence and
    // sorting in one comparison.
    static std::vector<uint32_t> Items (FrameId list) {
        std::vector<uint32_t> ids;
        FrameId frame = 0;
        uint32_t id = 0;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &frame, &id);
        while (frame) {
            ids.push_back(id);
            // The id is copied because the same variable receives the next one, and frame is
            // zeroed so that the loop ends when no further item is filled in.
            const uint32_t after = id;
            frame = 0;
            CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, after, &frame, &id);
        }
        return ids;
    }
    bool HasBox (FrameId parent, uint32_t code) const {
        return FrameGetChild(parent, code) != 0;
    }

    // Parent of everything a test builds. TearDown destroys this one frame, and a window still
    // open under it goes with it.
    FrameId m_parent = 0;
    // The last window opened. It keeps its old id after FrameDestroy unless a test clears it.
    FrameId m_window = 0;
};

//===========================================================================
// Transactions
//===========================================================================
TEST_F(GuildUiTest, ErrorTableEveryRow) {
    // Each row is transaction type, result code, expected text id. Type 3 has a default of its
    // own: 11 and 99 both give 641, where 11 under types 1 and 14 gives the server's text 71292
    // and 99 under type 9 the generic 617.
    const struct { uint32_t type, result, text; } s_cases[] = {
        { 1, 25, 619 }, { 1, 26, 620 }, { 1, 29, 621 }, { 2, 25, 622 }, { 2, 26, 623 },
        { 3, 10, 1852 }, { 3, 19, 643 }, { 3, 11, 641 }, { 3, 99, 641 },
        { 4, 3, 34372 }, { 4, 17, 642 }, { 7, 3, 34372 }, { 7, 17, 642 }, { 5, 17, 1835 }, { 8, 17, 1835 },
        { 6, 3, 1842 }, { 6, 4, 32230 }, { 6, 5, 1843 }, { 6, 6, 32926 }, { 6, 7, 28236 }, { 6, 13, 28234 },
        { 6, 15, 28235 }, { 6, 22, 31698 }, { 6, 23, 28237 }, { 6, 25, 632 },
        { 9, 12, 629 }, { 9, 14, 625 }, { 9, 15, 626 }, { 9, 16, 628 }, { 9, 18, 627 }, { 9, 21, 630 },
        { 9, 23, 631 }, { 9, 25, 632 }, { 9, 26, 633 }, { 10, 12, 629 }, { 10, 26, 633 },
        { 11, 19, 643 }, { 11, 25, 634 }, { 11, 26, 635 }, { 13, 19, 643 }, { 13, 25, 634 }, { 13, 26, 635 },
        { 12, 13, 28239 }, { 12, 25, 28238 }, { 14, 20, 28240 }, { 15, 19, 643 }, { 15, 20, 28241 },
        { 16, 25, 637 }, { 16, 26, 638 }, { 16, 29, 639 }, { 17, 17, 1838 }, { 17, 25, 1839 },
        { 18, 17, 27928 }, { 18, 25, 27929 },
        // Outside the table: 11 is the server's own text, anything else the generic one.
        { 1, 11, 71292 }, { 14, 11, 71292 }, { 9, 99, 617 }, { 5, 3, 617 }, { 18, 1, 617 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.text, GuildTransactionErrorText(c.type, c.result)) << c.type << " " << c.result;
}

TEST_F(GuildUiTest, TransactionsCompleteInEitherOrderAndRefusalsReturnZero) {
    Guilded(5);
    // The window has to be open here because the transactions rely on state that exists along with
    // it. The invitation edit test, which has no guild window, creates that state by hand.
    Open();
    TakeSent();
    const uint32_t a = GuildTransactionRequest(TRANSACTION_PROMOTE, { 0, L"Bran" }, L"Bran");
    const uint32_t b = GuildTransactionRequest(TRANSACTION_KICK, { 0, L"Cora" }, L"Cora");
    EXPECT_EQ(1u, a);
    EXPECT_EQ(2u, b);
    // Each request carries its message id and then the transaction id just returned: 196 with 1
    // for the promotion, 193 with 2 for the kick.
    EXPECT_EQ((std::vector<std::vector<uint32_t>> { { 196, 1 }, { 193, 2 } }), TakeSent());
    // The second request is answered first, so the chat lines follow the order of the answers:
    // Cora's kick (1849) before Bran's promotion (1851).
    Result(b, 0);
    Result(a, 0);
    Result(a, 0);       // finished already: nothing more
    ASSERT_EQ(2u, s_heard.size());
    EXPECT_EQ(Coded(TextEncode(1849, TEXT_PARAM_STR_FIRST, L"Cora", 0)), s_heard[0].coded);
    EXPECT_EQ(Coded(TextEncode(1851, TEXT_PARAM_STR_FIRST, L"Bran", 0)), s_heard[1].coded);
    EXPECT_EQ(10u, s_heard[0].channel);

    // A member asking to kick: the client refuses at once, the box shows and no id is kept.
    Rank(3);
    EXPECT_EQ(0u, GuildTransactionRequest(TRANSACTION_KICK, { 0, L"Cora" }, L"Cora"));
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(HasBox(m_window, GUILD_WND_CHILD_ERROR));
    // Ids are not reused while the window stays open.
    EXPECT_EQ(0u, GuildTransactionRequest(TRANSACTION_PROMOTE, { 0, L"X" }, L"X"));
    Rank(5);
    // 1 and 2 were the accepted requests, and the two refused ones used up 3 and 4 although they
    // returned 0, so this one is 5.
    EXPECT_EQ(5u, GuildTransactionRequest(TRANSACTION_PROMOTE, { 0, L"X" }, L"X"));
}

//===========================================================================
// Window and navigation
//===========================================================================
TEST_F(GuildUiTest, WindowBeforeReadyAndAfter) {
    Open();
    EXPECT_EQ(0u, Content()) << "nothing before the guild data is ready";
    Ready();
    // The window was already open when the record arrived, so the content is built in answer to
    // the data and not just at creation.
    ASSERT_NE(0u, Content());
    EXPECT_FALSE(FrameHasClass(Content(), GuildNavProc)) << "without a guild: the invitation page";
    EXPECT_NE(0u, FrameGetChild(Content(), 2)) << "its membership list";
    Guild(OWN, L"Wardens");
    Join(5);
    ASSERT_TRUE(FrameHasClass(Content(), GuildNavProc));
    // The title is text 510 with two string parameters, the guild's name and its tag. The second
    // is numbered TEXT_PARAM_STR_FIRST + 1.
    EXPECT_EQ(Coded(TextEncode(510, TEXT_PARAM_STR_FIRST, L"Wardens", TEXT_PARAM_STR_FIRST + 1, L"Ward", 0)),
        TextOf(FrameGetChild(Content(), GUILD_NAV_CHILD_TITLE)));
    CRecord(284).Feed();        // left the guild
    EXPECT_FALSE(FrameHasClass(Content(), GuildNavProc));
    EXPECT_TRUE(FrameHasClass(Content(), GuildInviteIncomingProc));
}

TEST_F(GuildUiTest, PageKeptAcrossOpeningsAndReset) {
    Guilded(5);
    Open();
    ShowPage(GUILD_PAGE_ALLIANCE);
    // The chosen page outlives the window: destroying and reopening keeps it, while resetting the
    // guild context brings back the roster.
    FrameDestroy(m_window);
    Open();
    // Starts at -1, which is no page, so an unanswered message cannot pass. For the second query
    // it still holds the alliance page, which fails against the roster in the same way.
    int32_t current = -1;
    FrameSendMsg(FrameGetChild(Content(), GUILD_NAV_CHILD_PAGES), CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ((int32_t)GUILD_PAGE_ALLIANCE, current);
    FrameDestroy(m_window);
    GuildContextReset();
    Open();
    FrameSendMsg(FrameGetChild(Content(), GUILD_NAV_CHILD_PAGES), CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ((int32_t)GUILD_PAGE_ROSTER, current);
}

TEST_F(GuildUiTest, TravelButton) {
    // One row per map and guild state. A row with shown false expects no message, so its heard
    // value is not compared.
    const struct { uint32_t region, type, status, flags; bool shown; TextId label; uint32_t heard; } s_cases[] = {
        { 2, 1, 40, 0, true, 511, UI_MSG_TRAVEL_GUILD_HALL },
        { 1, 1, 40, 0, false, 511, 0 },                     // region 1
        { 2, 1, 39, 0, false, 511, 0 },                     // status below 40
        { 2, 4, 40, 0, true, 512, UI_MSG_TRAVEL_OUTPOST },  // inside the own hall
        { 2, 4, 40, 1, true, 511, UI_MSG_TRAVEL_GUILD_HALL },  // a hall, but guild flag 4 set
    };
    for (const auto & c : s_cases) {
        Map(c.region, c.type);
        Guild(OWN, L"Wardens", c.status, c.flags);
        Join(5);
        Ready();
        Open();
        const FrameId travel = FrameGetChild(Content(), GUILD_NAV_CHILD_TRAVEL);
        EXPECT_EQ(c.shown, FrameIsShown(travel)) << c.region << " " << c.status;
        // The label column is checked through the condition behind it: 512 stands for being in the
        // own hall and 511 for any other case.
        EXPECT_EQ(c.label == 512, GuildIsInOwnHall()) << c.type;
        // Cleared before the click so that the count of one below concerns this case alone.
        s_heard.clear();
        if (c.shown) {
            Click(Content(), GUILD_NAV_CHILD_TRAVEL);
            ASSERT_EQ(1u, s_heard.size());
            EXPECT_EQ(c.heard, s_heard[0].msgId);
            EXPECT_FALSE(FrameIsEnabled(travel)) << "disabled after a click";
        }
        FrameDestroy(m_window);
        // Takes the guild away again, so the next row starts from an empty client and its window
        // is built from that row's data.
        GuildCliReset();
    }
    // Observing: the region of the last map entered as a player counts.
    Map(2, 1);
    ConstMissionClientData own = ConstMissionEmptyRow();
    own.region = 1;
    ConstMissionStandIn(MAP + 1, own);
    // The current map is region 2 and the last one entered as a player is region 1. With the
    // observer flag set the answer comes from ownMapId and is false; without it the current map
    // counts and it is true.
    missiontest::Context().ownMapId = MAP + 1;
    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    EXPECT_FALSE(GuildIsOutsideRegion1());
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
    EXPECT_TRUE(GuildIsOutsideRegion1());
}

TEST_F(GuildUiTest, StatusLineNoneTexts) {
    // The last argument is faction 4, which gives the alliance no faction name in the status line.
    Guild(OWN, L"Wardens", 40, 0, 4);
    Join(5);
    Ready();
    Open();
    TArray<wchar_t> coded;
    FrameSendMsg(FrameGetChild(Content(), GUILD_NAV_CHILD_STATUS), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    ASSERT_TRUE(coded.Count());
    const std::wstring text(coded.Ptr());
    const std::wstring none = Coded(TextFromId(537));
    // Standing 1 is 0 (a 291 record) and the alliance has no faction: both parameters read 537.
    size_t count = 0;
    // Parameters are embedded in the line's coded form, so the coded form of 537 can be searched
    // for inside it. Moving on by one character after each hit finds every occurrence.
    for (size_t at = text.find(none); at != std::wstring::npos; at = text.find(none, at + 1))
        ++count;
    EXPECT_EQ(2u, count) << "first standing 0 and faction 4";
}

//===========================================================================
// Roster
//===========================================================================
TEST_F(GuildUiTest, RosterCategoriesByRankAndDemotion) {
    Guilded(4);
    Member(L"Ayla", 5);
    Member(L"Bran", 3);
    Open();
    // An officer sees the invited and guest categories even when empty, with their texts.
    EXPECT_EQ((std::vector<uint32_t> { 5, 3, 1, 2 }), Items(Categories()));
    EXPECT_NE(0u, CategoryItem(1, 1)) << "membership invitation edit";
    EXPECT_NE(0u, CategoryItem(2, 1)) << "guest invitation edit at status 40";
    TArray<wchar_t> info;
    FrameSendMsg(CategoryItem(1, 3), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &info);
    EXPECT_EQ(Coded(TextFromId(516)), info.Count() ? std::wstring(info.Ptr()) : std::wstring());
    // Promotion of a member: from the members to the officers, which are created.
    Update(L"Bran", 4);
    EXPECT_EQ((std::vector<uint32_t> { 5, 4, 1, 2 }), Items(Categories()));
    // Demoted below 4: the empty invited and guest categories go.
    Rank(3);
    EXPECT_EQ((std::vector<uint32_t> { 5, 4 }), Items(Categories()));
    // A removal: the category empties and goes.
    CRecord(299).S(L"Bran", 20).Feed();
    // Rank 4 goes with its last member, because the keeping of empty categories concerns the
    // invited and the guests, and those for an officer.
    EXPECT_EQ((std::vector<uint32_t> { 5 }), Items(Categories()));
}

// A rank's category closed by its header stays closed, its members hidden under it, when
// the window opens again in the session.
TEST_F(GuildUiTest, AClosedRankStaysClosedWhenTheRosterOpensAgain) {
    Guilded(4);
    Member(L"Ayla", 5);
    Member(L"Bran", 3);
    Open();
    // Sends the real click message to the header's open button, since the header itself has to
    // toggle. The Click helper would just notify a parent.
    FrameSendMsg(FrameGetChild(CategoryItem(3, 0), UI_CTLGROUP_CHILD_OPEN), CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_FALSE(FrameIsShown(CategoryItem(3, 2))) << "closed by its header";
    FrameDestroy(m_window);
    Open();
    // Starts as open, so a header that leaves the message unanswered fails the check for closed.
    uint32_t open = 1;
    FrameSendMsg(CategoryItem(3, 0), UI_CTLGROUP_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(0u, open);
    EXPECT_FALSE(FrameIsShown(CategoryItem(3, 2))) << "the members of a closed rank";
    EXPECT_TRUE(FrameIsShown(CategoryItem(5, 2))) << "the other ranks stay open";
}

TEST_F(GuildUiTest, CategoryItemsIndentedUnderTheHeaderAndTheMenuFaceIsTheSmallButton) {
    Guilded(4);
    // Status 0 makes the leader offline, which leaves an officer no action on her row and so greys
    // its menu.
    Member(L"Ayla", 5, 0);
    Member(L"Bran", 3);
    // Gives the invited category a member, so its list has a row and a height to compare with the
    // edit above it.
    Member(L"Cora", 1);
    Open();
    Turn();
    // The header across, the invitation edit and the member list 16 in.
    FramePointF header = {}, edit = {}, list = {};
    FrameGetRects(CategoryItem(1, 0), &header, nullptr, nullptr, nullptr);
    FrameGetRects(CategoryItem(1, 1), &edit, nullptr, nullptr, nullptr);
    FrameGetRects(CategoryItem(3, 2), &list, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(0.0f, header.x);
    EXPECT_FLOAT_EQ(16.0f, edit.x);
    EXPECT_FLOAT_EQ(16.0f, list.x);
    // Top to bottom (y upward) whatever order they were made in: the information text, the
    // invitation edit, the list.
    FramePointF info = {}, invited = {};
    FrameGetRects(CategoryItem(1, 3), &info, nullptr, nullptr, nullptr);
    FrameGetRects(CategoryItem(1, 2), &invited, nullptr, nullptr, nullptr);
    EXPECT_GT(info.y, edit.y);
    EXPECT_GT(edit.y, invited.y);
    // A member's row: its menu button measures 32 by 16, greyed for an offline member the
    // officer cannot act on (a leader, rank 5), live for one below.
    const FrameId rows = CategoryItem(3, 2);
    FrameId row = 0;
    uint32_t key = 0;
    CtlFrameListGetRelativeItem(rows, CTL_FLIST_REL_FIRST, 0, &row, &key);
    ASSERT_TRUE(row);
    FrameId face = 0;
    // The menu control is asked for its button frame, because the measured size belongs to that
    // face and not to the control around it.
    FrameSendMsg(FrameGetChild(row, 0), UI_CTLMENU_MSG_BUTTON, nullptr, &face);
    ASSERT_TRUE(face);
    FrameSizeF size = {};
    FrameMeasure(face, &size, { 0, 0 });
    EXPECT_FLOAT_EQ(32.0f, size.w);
    EXPECT_FLOAT_EQ(16.0f, size.h);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(row, 0))) << "rank 3 under an officer";
    FrameId leaderRow = 0;
    CtlFrameListGetRelativeItem(CategoryItem(5, 2), CTL_FLIST_REL_FIRST, 0, &leaderRow, &key);
    ASSERT_TRUE(leaderRow);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(leaderRow, 0))) << "the offline leader";
}

// A category's parts (header, information text, invitation edit, members) stand half a
// text line apart, none over another, and each member row holds its parts.
TEST_F(GuildUiTest, CategoryPartsStandApartAndRowsHoldTheirParts) {
    Guilded(5);
    Member(L"Ayla", 5, 0);
    Member(L"Bran", 3);
    Member(L"Cora", 1);
    Member(L"Dara", 1);
    Open();
    Turn();
    // The expected distance is worked out from the header's text height, so the test holds for
    // whatever font the driver supplies.
    const float gap = FrameGetTextHeight(FrameGetChild(Category(1), 0)) / 2;
    ASSERT_GT(gap, 0);
    // Lower edge of the last part seen; -1 means none yet, so the first visible part is compared
    // with nothing.
    float above = -1;
    // Item ids in the order they stand from top to bottom: header, information text, invitation
    // edit, members.
    for (uint32_t item : { 0u, 3u, 1u, 2u }) {
        FramePointF at = {};
        FrameSizeF size = {};
        FrameGetRects(CategoryItem(1, item), &at, &size, nullptr, nullptr);
        // A part without height, as the information text can be when the category has members,
        // takes no place and must not add a gap.
        if (size.h <= 0)
            continue;
        if (above >= 0) {
            // y runs upward, so at.y + size.h is a part's top edge. With the part above ending at
            // 100 and a gap of 8, this top edge has to be at 92.
            EXPECT_FLOAT_EQ(above - gap, at.y + size.h) << "item " << item << " under the one above";
        }
        above = at.y;
    }
    for (uint32_t rank : { 5u, 3u, 1u }) {
        const FrameId rows = CategoryItem(rank, 2);
        FrameId row = 0;
        uint32_t key = 0;
        CtlFrameListGetRelativeItem(rows, CTL_FLIST_REL_FIRST, 0, &row, &key);
        while (row) {
            FrameSizeF rowSize = {};
            FrameGetRects(row, nullptr, &rowSize, nullptr, nullptr);
            for (FrameId part = FrameGetRelative(row, FRAME_REL_CHILD_FIRST, 0); part;
                 part = FrameGetRelative(row, FRAME_REL_CHILD_NEXT, part)) {
                FramePointF at = {};
                FrameSizeF size = {}, wants = {};
                FrameGetRects(part, &at, &size, nullptr, nullptr);
                // Asks for the height the part wants at the width it was given. Checking it as
                // well as the actual height catches a part squeezed into the row whose contents
                // need more.
                FrameMeasure(part, &wants, { size.w, 0 });
                EXPECT_GE(at.y, 0) << "rank " << rank << " part " << FrameGetChildCode(part);
                EXPECT_LE(at.y + size.h, rowSize.h) << "rank " << rank << " part " << FrameGetChildCode(part);
                EXPECT_LE(wants.h, rowSize.h) << "rank " << rank << " part " << FrameGetChildCode(part);
            }
            // The menu button at its own 32 x 16, centred on the row.
            FramePointF menuAt = {};
            FrameSizeF menu = {};
            FrameGetRects(FrameGetChild(row, 0), &menuAt, &menu, nullptr, nullptr);
            EXPECT_EQ(32, menu.w) << "rank " << rank;
            EXPECT_EQ(16, menu.h) << "rank " << rank;
            // Equal space above and below: in a row 20 high the 16 high button starts at (20 - 16)
            // / 2 = 2.
            EXPECT_FLOAT_EQ((rowSize.h - menu.h) / 2, menuAt.y) << "rank " << rank;
            const uint32_t after = key;
            row = 0;
            CtlFrameListGetRelativeItem(rows, CTL_FLIST_REL_AFTER, after, &row, &key);
        }
    }
}

// A member's tooltip opens by where the row stands: from a row whose centre lies in the
// left half of the screen with options (5, 10), in the right half with (3, 12), so that
// it never lies over the row's end at the screen's right edge.
TEST_F(GuildUiTest, AMemberTipOpensByTheSideOfTheScreenItsRowIsOn) {
    Guilded(5);
    Member(L"Ayla", 5);
    Open();
    Turn();
    FrameSizeF root = {};
    FrameGetRootSize(&root);
    // Makes sure the two windows fall on different halves. At a width of 700 a 300 wide window has
    // its centre at 150 on the left and at 550 on the right, either side of 350.
    ASSERT_GT(root.w, 700);
    const struct { float x; uint32_t anchor, align; } s_cases[] = { { 0, 5, 10 }, { root.w - 300, 3, 12 } };
    for (const auto & c : s_cases) {
        // Parent and window are both narrowed to 300, so the row's centre follows the window's
        // place on the screen.
        FrameSetRect(m_parent, { c.x, 0 }, { 300, 480 });
        FrameSetRect(m_window, { 0, 0 }, { 300, 440 });
        Turn();
        Turn();
        FrameId row = 0;
        uint32_t key = 0;
        CtlFrameListGetRelativeItem(CategoryItem(5, 2), CTL_FLIST_REL_FIRST, 0, &row, &key);
        ASSERT_TRUE(row);
        const FrameTipView tip = FrameTipGetView(FrameFromPublicId(row));
        EXPECT_TRUE(tip.proc);
        EXPECT_EQ(c.anchor, tip.anchorFlags) << "window at " << c.x;
        EXPECT_EQ(c.align, tip.alignFlags) << "window at " << c.x;
    }
}

// The roster's members leave the right quarter to the guild's cape while it shows, and
// have the whole page without one (a status below the cape's).
TEST_F(GuildUiTest, TheMembersTakeTheCapesRoomWhenThereIsNone) {
    // GUILD_STATUS_CAPE - 1 is the highest status without a cape, which tests the limit itself.
    const struct { uint32_t status; bool cape; } cases[] = { { 40, true }, { GUILD_STATUS_CAPE - 1, false } };
    for (const auto & c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        GuildCliReset();
        Guilded(5, c.status);
        Member(L"Ayla", 5, 0);
        Open();
        Turn();
        const FrameId roster = Page(GUILD_PAGE_ROSTER);
        FrameRectF client = {};
        FrameSizeF members = {};
        FrameGetClientRect(&client, roster);
        FrameGetRects(FrameGetChild(roster, 0), nullptr, &members, nullptr, nullptr);
        const float width = client.x1 - client.x0;
        ASSERT_GT(width, 0);
        EXPECT_EQ(c.cape, FrameIsShown(FrameGetChild(roster, 1)));
        // With the cape showing, a page 600 wide gives the members 450; without it they get all
        // 600.
        EXPECT_FLOAT_EQ(c.cape ? width * 3 / 4 : width, members.w);
        FrameDestroy(m_window);
        m_window = 0;
    }
}

TEST_F(GuildUiTest, MemberOrderAndTimes) {
    GuildMember a = {}, b = {};
    // Builds a member from nothing but the fields the order depends on: name, status in valueH,
    // minutes since last seen in valueF, and the time those minutes were received, 1000.
    auto set = [] (GuildMember * m, const wchar_t name[], uint32_t status, uint32_t minutes) {
        *m = {};
        wcscpy(m->displayName, name);
        m->valueH = status;
        m->valueF = minutes;
        m->updateTime = 1000;
    };
    // after is true when a belongs below b. The comparison is made at clock 1000, equal to
    // updateTime, so no time is added to the minutes given. Zero minutes for an offline member
    // means no known time, which sorts below even 120.
    const struct { const wchar_t * a; uint32_t sa, ma; const wchar_t * b; uint32_t sb, mb; bool after; } s_cases[] = {
        { L"Zed", 1, 0, L"Ann", 0, 5, false },      // online first
        { L"Ann", 0, 5, L"Zed", 1, 0, true },
        { L"Zed", 0, 5, L"Ann", 0, 120, false },    // 5 minutes before 2 hours
        { L"Ann", 0, 0, L"Zed", 0, 120, true },     // never seen last
        { L"Bob", 0, 3, L"Ann", 0, 4, false },      // 3 before 4 minutes
        { L"Bob", 0, 3, L"Ann", 0, 3, true },       // equal: by name
        { L"Bob", 2, 0, L"Ann", 3, 0, true },       // online among themselves: by name
    };
    for (const auto & c : s_cases) {
        set(&a, c.a, c.sa, c.ma);
        set(&b, c.b, c.sb, c.mb);
        EXPECT_EQ(c.after, GuildMemberSortsAfter(a, b, 1000)) << c.a << " " << c.b;
    }
    // 59 minutes turning into 1 hour on the clock.
    set(&a, L"Ann", 0, 59);
    TimeDuration seen;
    // The time since the record arrived is added to its minutes. 59 minutes and 59999 ms is still
    // 59 minutes; one millisecond more makes 60, shown as 1 hour.
    ASSERT_TRUE(GuildMemberLastSeen(a, 1000 + 59999, &seen));
    EXPECT_EQ(TIME_UNIT_MINUTES, seen.unit);
    EXPECT_EQ(59u, seen.count);
    ASSERT_TRUE(GuildMemberLastSeen(a, 1000 + 60000, &seen));
    EXPECT_EQ(TIME_UNIT_HOURS, seen.unit);
    EXPECT_EQ(1u, seen.count);
    // Outside the tables: a status beyond 3 and a rank beyond 5 read plainly.
    EXPECT_EQ(TEXT_ID_NONE, GuildMemberStatusText(7));
    EXPECT_EQ(TEXT_ID_NONE, GuildRankHeaderText(9));
    // An unknown rank still gets a sort key, 5, so it has a definite place in the order.
    EXPECT_EQ(5u, GuildRankSortKey(9));
}

TEST_F(GuildUiTest, ActionMenuByRank) {
    Guilded(5);
    Member(L"Bran", 3);
    GuildMember member = {};
    GuildMenuEntry entries[GUILD_MENU_ENTRIES];
    // Runs the menu for one member and packs each entry into a number, code * 1000 + text, with
    // 100000000 added when it is disabled. 19443 is code 19 with text 443. The packing keeps the
    // entries in menu order.
    auto codes = [&] (uint32_t memberRank, uint32_t status, bool own, uint32_t playerRank) {
        member.rank = memberRank;
        member.valueH = status;
        std::vector<uint32_t> out;
        const unsigned count = GuildMemberMenu(member, own, playerRank, entries);
        for (unsigned i = 0; i < count; ++i)
            out.push_back(entries[i].code * 1000 + entries[i].text + (entries[i].disabled ? 100000000 : 0));
        return out;
    };
    EXPECT_EQ((std::vector<uint32_t> { 19443, 16568, 13562, 2561 }), codes(3, 1, false, 5));
    // Compared with the row above, the member is offline and of rank 4: entry 19 is gone and 1
    // takes the place of 16.
    EXPECT_EQ((std::vector<uint32_t> { 13562, 2561, 1560 }), codes(4, 0, false, 5));
    EXPECT_EQ((std::vector<uint32_t> { 18548 }), codes(1, 0, false, 4));
    EXPECT_EQ((std::vector<uint32_t> { 11563 }), codes(2, 0, false, 4));
    EXPECT_EQ((std::vector<uint32_t> { 19443 }), codes(4, 1, false, 3));
    EXPECT_EQ((std::vector<uint32_t> { 15564 }), codes(4, 0, true, 4));
    // A guest's own row for a guest has no entries at all.
    EXPECT_EQ((std::vector<uint32_t> {}), codes(2, 0, true, 2));
    // The leader of a guild with other members cannot disband it: 641 ...
    Member(L"Ayla", 5);
    EXPECT_EQ((std::vector<uint32_t> { 100000000 + 3641 }), codes(5, 1, true, 5));
    // ... and in an alliance it leads with another guild: 1852.
    Guild(ALLY, L"Northern");
    Alliance(OWN, 3);
    Alliance(ALLY, 2);
    // This is still code 3: 3 * 1000 + 1852 = 4852, because a text id above 999 carries into the
    // thousands.
    EXPECT_EQ((std::vector<uint32_t> { 100000000 + 4852 }), codes(5, 1, true, 5));
}

//===========================================================================
// Invitations
//===========================================================================
TEST_F(GuildUiTest, GuestTimeLeft) {
    GuildInvite invite = {};
    invite.arrivalTime = 5000;
    TextId text;
    uint32_t count;
    // A guest invitation lasts 8 hours, 480 minutes. 421 elapsed leaves 59, shown in minutes
    // (520); 419 leaves 61, shown in hours rounded up to 2 (519). Past the end the count stays at
    // 0 and does not wrap.
    const struct { uint32_t minutes; uint32_t elapsedMs; TextId text; uint32_t count; } s_cases[] = {
        { 7 * 60 + 1, 0, 520, 59 },         // 7 h 1 min ago: 59 minutes
        { 6 * 60 + 59, 0, 519, 2 },         // 6 h 59 min ago: 61 minutes, 2 hours
        { 0, 0, 519, 8 },
        { 420, 60000, 520, 59 },            // a minute on the clock since it arrived
        { 900, 0, 520, 0 },                 // long gone: 0
    };
    for (const auto & c : s_cases) {
        invite.valueA = c.minutes;         // the second word on the wire is the date
        // Fills the date word with all ones, so a calculation that read it in place of the minutes
        // would give a different result.
        invite.valueB = 0xFFFFFFFF;
        GuildGuestTimeLeft(invite, invite.arrivalTime + c.elapsedMs, &text, &count);
        EXPECT_EQ(c.text, text) << c.minutes;
        EXPECT_EQ(c.count, count) << c.minutes;
    }
}

// The invitation message carries the minutes already elapsed first and the date second.
TEST_F(GuildUiTest, GuestInvitationReadsItsWordsFromTheWire) {
    Ready();
    Open();
    // Two 16 bit halves, 600 in the upper and 45000 in the lower. The value is neither 0 nor close
    // to the minutes, so swapped words would show.
    const uint32_t date = (600u << 16) | 45000u;
    CRecord(294).Id(0x55).S(L"Western", 32).S(L"WEST", 6).S(L"Dara", 20).W(7 * 60 + 1).W(date).W(1).Feed();
    const FrameId list = FrameGetChild(Content(), 3);
    // Child 3 of the invitation page is the guest list; child 2 is the membership list.
    ASSERT_NE(0u, list);
    const FrameId flist = CtlViewGetPage(FrameGetChild(list, GUILD_INVITE_LIST_CHILD_LIST));
    ASSERT_EQ((std::vector<uint32_t> { 1 }), Items(flist));
    const FrameId item = CtlFrameListGetItemFrameId(flist, 1);
    // 7 * 60 + 1 = 421 minutes have passed out of 480, which leaves 59.
    EXPECT_EQ(Coded(TextEncode(520, TEXT_PARAM_NUM_FIRST, 59, 0)), TextOf(FrameGetChild(item, 2)));
    EXPECT_EQ(Coded(TextEncode(522, TEXT_PARAM_STR_FIRST, L"Dara", TEXT_PARAM_CODED_FIRST + 1, GuildDate(date), 0)),
        TextOf(FrameGetChild(item, 1)));
}

TEST_F(GuildUiTest, UnguildedAcceptSendsOnceAndRefusalFreesTheButtons) {
    Ready();
    // Kind 2 is a membership invitation, so it appears in child 2 of the page.
    Invite(0x44, 2);
    Open();
    const FrameId list = FrameGetChild(Content(), 2);
    ASSERT_NE(0u, list);
    const FrameId flist = CtlViewGetPage(FrameGetChild(list, GUILD_INVITE_LIST_CHILD_LIST));
    EXPECT_EQ((std::vector<uint32_t> { 1 }), Items(flist));
    const FrameId accept = FrameGetChild(list, GUILD_INVITE_LIST_CHILD_ACCEPT);
    EXPECT_TRUE(FrameIsEnabled(accept)) << "the first invitation comes selected";
    TakeSent();
    Click(list, GUILD_INVITE_LIST_CHILD_ACCEPT);
    // The first click has disabled the button, but the helper notifies the list regardless, so it
    // is the list's own check for a running request that is tested.
    Click(list, GUILD_INVITE_LIST_CHILD_ACCEPT);
    EXPECT_EQ((std::vector<std::vector<uint32_t>> { { 189, 1 } }), TakeSent()) << "Accept twice sends once";
    EXPECT_FALSE(FrameIsEnabled(accept));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(list, GUILD_INVITE_LIST_CHILD_DECLINE)));
    // Refuses transaction 1, the id sent with the accept above. The invitation itself stays in the
    // list and can be accepted again.
    Result(1, 17);
    EXPECT_TRUE(FrameIsEnabled(accept)) << "a refusal re-enables";
    EXPECT_TRUE(HasBox(m_window, GUILD_WND_CHILD_ERROR));
    // The invitation withdrawn while selected: accepting does nothing, logged.
    CRecord(295).Id(0x44).W(2).Feed();
    EXPECT_TRUE(Items(flist).empty());
    Click(list, GUILD_INVITE_LIST_CHILD_ACCEPT);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(GuildUiTest, InviteEditGoldAndConfirmation) {
    Guilded(5);
    Guild(OTHER, L"Eastern");
    // The creation parameter is the address of the kind, 0 here.
    uintptr_t kind = 0;
    const FrameId edit = FrameCreate(m_parent, 0, 2, GuildInviteEditProc, &kind, nullptr);
    // No guild window is open in this test, so it makes the transaction state under m_parent and
    // destroys it again at the end.
    GuildTransactionCreate(m_parent);
    itemfeed::Inventory(itemfeed::INVENTORY);
    // Record 323 adds to the gold held: 999 here and 1 more further down make the 1000 an
    // invitation costs.
    ASSERT_EQ(1, itemfeed::Words({ 323, itemfeed::INVENTORY, 999 }));
    ASSERT_EQ(999u, ItemCliGetGold());
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_BUTTON)));
    CtlEditSetText(FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_EDIT), L"Eastern");
    // The edit's parent enables the button when told that the text changed, so the notification is
    // sent by hand after setting the text.
    Notify(edit, GUILD_INVITE_EDIT_CHILD_EDIT, CTL_EDIT_NOTIFY_CHANGED);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_BUTTON)));
    TakeSent();
    Click(edit, GUILD_INVITE_EDIT_CHILD_BUTTON);
    EXPECT_TRUE(HasBox(edit, GUILD_INVITE_EDIT_CHILD_BOX)) << "999 gold: 28231 with 1 missing";
    EXPECT_FALSE(HasBox(edit, GUILD_INVITE_EDIT_CHILD_CONFIRM));
    EXPECT_TRUE(TakeSent().empty());
    ASSERT_EQ(1, itemfeed::Words({ 323, itemfeed::INVENTORY, 1 }));
    Click(edit, GUILD_INVITE_EDIT_CHILD_BUTTON);
    // The second attempt has removed the box left by the first.
    EXPECT_FALSE(HasBox(edit, GUILD_INVITE_EDIT_CHILD_BOX));
    ASSERT_TRUE(HasBox(edit, GUILD_INVITE_EDIT_CHILD_CONFIRM)) << "confirmation 523 first";
    EXPECT_TRUE(TakeSent().empty());
    Notify(edit, GUILD_INVITE_EDIT_CHILD_CONFIRM, GUILD_DLG_NOTIFY_OK);
    // The transaction id is 1, so the attempt that failed for lack of gold used up none.
    EXPECT_EQ((std::vector<std::vector<uint32_t>> { { 188, 1 } }), TakeSent());
    // Starts with a character in it, so the check for an emptied edit cannot pass merely because
    // nothing was written to the buffer.
    wchar_t typed[8] = { L'x' };
    CtlEditGetText(FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_EDIT), 8, typed);
    EXPECT_EQ(std::wstring(), std::wstring(typed));
    GuildTransactionDestroy();
}

//===========================================================================
// Alliance
//===========================================================================
TEST_F(GuildUiTest, AllianceButtonsPerSelection) {
    Guilded(5);
    Guild(ALLY, L"Northern", 30);
    Guild(OTHER, L"Eastern");
    Alliance(OWN, 3);
    Alliance(ALLY, 2);
    Alliance(OTHER, 1);
    GuildAllianceButtonState s;
    // Writes the five buttons as one string: E shown and enabled, d shown but disabled, - hidden.
    auto shown = [&] {
        std::string out;
        for (unsigned i = 0; i < GUILD_ALLIANCE_BUTTONS; ++i)
            out += s.shown[i] ? (s.enabled[i] ? "E" : "d") : "-";
        return out;
    };
    // Order: cancel invite, remove, leave, leave hall, travel.
    GuildAllianceButtons(OWN, false, false, true, &s);
    EXPECT_EQ("--d-E", shown()) << "own guild leading: leave shown but disabled";
    GuildAllianceButtons(ALLY, false, false, true, &s);
    EXPECT_EQ("-E--d", shown()) << "a member guild below status 40";
    GuildAllianceButtons(OTHER, false, false, true, &s);
    EXPECT_EQ("E---d", shown()) << "an invited guild";
    // The second argument says that a transaction is pending. The remove button stays visible but
    // cannot be used until the answer comes.
    GuildAllianceButtons(ALLY, true, false, true, &s);
    EXPECT_EQ("-d--d", shown()) << "a transaction pending";
    // The third argument says the player is in the own hall, where leave hall takes the place of
    // travel.
    GuildAllianceButtons(OWN, false, true, true, &s);
    EXPECT_EQ("--dE-", shown()) << "inside the own hall";
}

TEST_F(GuildUiTest, AlliancePageRowsAndRefill) {
    Guilded(5);
    Alliance(OWN, 3);
    Open();
    ShowPage(GUILD_PAGE_ALLIANCE);
    const FrameId page = Page(GUILD_PAGE_ALLIANCE);
    ASSERT_NE(0u, page);
    // The same nesting as in the roster: list, view, and the view's page holding the categories,
    // here keyed by alliance role.
    const FrameId categories = CtlViewGetPage(FrameGetChild(FrameGetChild(page, 0), 0));
    EXPECT_EQ((std::vector<uint32_t> { 3, 1 }), Items(categories)) << "leader and the kept invited category";
    Guild(ALLY, L"Northern");
    Alliance(ALLY, 2);
    EXPECT_EQ((std::vector<uint32_t> { 3, 2, 1 }), Items(categories));
    // The guild's record updated: its row refills in place.
    Guild(ALLY, L"Nordic");
    const FrameId members = CtlFrameListGetItemFrameId(categories, 2);
    const FrameId rows = CtlFrameListGetItemFrameId(FrameGetChild(members, 0), 2);
    // The rows are keyed by guild id, so the renamed guild is found under the id it had before.
    const FrameId row = CtlFrameListGetItemFrameId(rows, ALLY);
    ASSERT_NE(0u, row);
    EXPECT_EQ(Coded(TextEncode(510, TEXT_PARAM_STR_FIRST, L"Nordic", TEXT_PARAM_STR_FIRST + 1, L"Nord", 0)),
        TextOf(FrameGetChild(row, 3)));
    // Removes ALLY from the alliance. Role 2 goes with its last guild, while the invited category
    // stays although it is empty.
    CRecord(282).Id(ALLY).Feed();
    EXPECT_EQ((std::vector<uint32_t> { 3, 1 }), Items(categories));
}

//===========================================================================
// Status page
//===========================================================================
TEST_F(GuildUiTest, MotdEditingByRankAndRefusal) {
    Guilded(4);
    // Record 306 is the message of the day followed by its author's name.
    CRecord(306).S(L"Meet", 256).S(L"Ayla", 20).Feed();
    Open();
    ShowPage(GUILD_PAGE_STATUS);
    const FrameId motd = FrameGetChild(Page(GUILD_PAGE_STATUS), 0);
    ASSERT_NE(0u, motd);
    const FrameId author = FrameGetChild(motd, 1);
    EXPECT_EQ(Coded(TextEncode(579, TEXT_PARAM_STR_FIRST, L"Ayla", 0)), TextOf(author));
    // Child 3 starts the editing. Of the others, 1 is the author line, 2 the edit, 4 is enabled
    // while editing, 5 submits, and 6 is the error box.
    Click(motd, 3);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(motd, 4))) << "editing";
    EXPECT_EQ(Coded(TextFromId(578)), TextOf(author));
    // 0x100000DA while editing leaves the typed text alone.
    CtlEditSetText(FrameGetChild(motd, 2), L"Typed");
    // The new message is stored even though the edit is not touched: after the demotion below, the
    // author line names Bran.
    CRecord(306).S(L"Other", 256).S(L"Bran", 20).Feed();
    wchar_t text[16] = {};
    CtlEditGetText(FrameGetChild(motd, 2), 16, text);
    EXPECT_EQ(std::wstring(L"Typed"), text);
    // Demoted while editing: back to viewing, buttons gone.
    Rank(3);
    // The end of the editing shows in child 4 being disabled. Child 3 is hidden altogether, since
    // rank 3 may not edit.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(motd, 4)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(motd, 3)));
    EXPECT_EQ(Coded(TextEncode(579, TEXT_PARAM_STR_FIRST, L"Bran", 0)), TextOf(author));

    // Submitted by an officer and refused by the server: the author line comes back and
    // the error shows.
    Rank(4);
    Click(motd, 3);
    CtlEditSetText(FrameGetChild(motd, 2), L"New text");
    TakeSent();
    Click(motd, 5);
    // The word after the id is 0, and the refusal that follows names transaction 0 as well, unlike
    // the numbered requests in the tests above.
    EXPECT_EQ((std::vector<std::vector<uint32_t>> { { 197, 0 } }), TakeSent());
    Result(0, 26);
    EXPECT_EQ(Coded(TextEncode(579, TEXT_PARAM_STR_FIRST, L"Bran", 0)), TextOf(author));
    EXPECT_TRUE(HasBox(motd, 6));
}

TEST_F(GuildUiTest, HistoryNewestFirst) {
    Guilded(3);
    // The events are fed oldest first, each with its number as the item id, so the list has to
    // reverse them.
    for (uint32_t i = 1; i <= 3; ++i)
        CRecord(290).W(i).S(L"e" + std::to_wstring(i), 64).Feed();
    Open();
    ShowPage(GUILD_PAGE_STATUS);
    const FrameId history = FrameGetChild(Page(GUILD_PAGE_STATUS), 1);
    const FrameId list = CtlViewGetPage(FrameGetChild(history, 1));
    EXPECT_EQ((std::vector<uint32_t> { 3, 2, 1 }), Items(list));
    // An event arriving while the page is open goes in at the top, with the earlier ones left in
    // their order.
    CRecord(290).W(4).S(L"e4", 64).Feed();
    EXPECT_EQ((std::vector<uint32_t> { 4, 3, 2, 1 }), Items(list));
}

//===========================================================================
// Fuzz: seeded guild messages with each page open
//===========================================================================
TEST_F(GuildUiTest, SeededMessagesWithEachPageOpen) {
    const uint32_t ids[] = { 281, 282, 283, 284, 287, 288, 290, 291, 292, 293, 294, 295, 297, 298, 299, 300, 301,
                             302, 303, 304, 306, 308, 309, 311 };
    // The fixed seed repeats the same messages on each run, so a failure can be reproduced. The
    // generator runs on from page to page, so each page meets a different sequence.
    std::mt19937 random(1580);
    for (uint32_t page = 0; page < GUILD_PAGES; ++page) {
        GuildCliReset();
        Guilded(5);
        Member(L"Ayla", 5);
        Open();
        ShowPage(page);
        for (unsigned step = 0; step < 300; ++step) {
            // Drawn without regard to order, so a 304 may come with no 300 before it, and a 284
            // may take the guild away with its page open.
            const uint32_t id = ids[random() % ARRSIZE(ids)];
            CRecord record(id);
            // Reduced to 0 to 3 for guild ids and to two names for members, so that later records
            // often hit something that already exists.
            const uint32_t small = random() % 8;
            switch (id) {
                case 281: record.W(small % 4).Id((uint8_t)(small % 4)).W(random() % 6).W(random()); break;
                case 282: case 295: record.Id((uint8_t)(small % 4)); if (id == 295) record.W(random() % 4); break;
                // Ranks run to 7 where 5 is the highest in use, so values beyond the tables occur
                // too.
                case 283: record.W(small % 4).Id((uint8_t)(small % 4)).W(random() % 8); break;
                case 288: case 304: record.W(random() % 8); break;
                case 290: record.W(random()).S(L"event", 64); break;
                case 291: record.W(small % 4).Id((uint8_t)(small % 4)).S(L"Fz", 32).S(L"FZ", 6).W(random() % 64)
                              .Cape(random()).W(random() % 8).W(random()).W(random() % 4); break;
                case 292: record.W(small % 4).Id((uint8_t)(small % 4)).S(L"Fz", 32).S(L"FZ", 6).W(random() % 64)
                              .W(random() % 9).Cape().W(random() % 8).W(random()).W(random()).W(random()).W(random())
                              .W(random() % 4); break;
                case 293: record.W(small % 4).W(random() % 8).W(random()); break;
                case 294: record.Id((uint8_t)small).S(L"Inv", 32).S(L"IN", 6).S(L"Who", 20).W(random()).W(random())
                              .W(random() % 5); break;
                case 297: record.W(small % 4).W(random() % 64); break;
                case 298: record.S(small % 2 ? L"Bran" : L"Cora", 20).S(L"B", 20).S(L"", 20).S(L"n", 64).W(0)
                              .W(random() % 2000).W(random()).W(random() % 6).W(random() % 8); break;
                case 299: case 300: case 301: record.S(small % 2 ? L"Bran" : L"Cora", 20); break;
                case 302: record.W(random()).S(L"t", 64); break;
                case 303: record.W(random() % 500).W(random() % 6); break;
                case 306: record.S(small % 2 ? L"motd" : L"", 256).S(L"Au", 20); break;
                // No request is made in this test, so these answers name transactions that were
                // not started here.
                case 309: record.W(random() % 6).W(random() % 30); break;
                default: break;
            }
            record.Feed();
            // Messages pile up between the turns: of 300 steps, 0, 50, 100, 150, 200 and 250 run
            // one, so many changes meet a window not yet laid out again.
            if (step % 50 == 0)
                Turn();
        }
        // Has to go before the next round, which resets the client and opens a new window.
        FrameDestroy(m_window);
    }
}

} // namespace guildwndtest
