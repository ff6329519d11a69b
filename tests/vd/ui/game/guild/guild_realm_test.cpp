// The guild window against the realm's game server (tests/realm/servers/guild.py): a player
// without a guild accepts the peer guild's invitation and the window turns into the
// guild's; an officer invites "Other Player", who is listed as invited; a message of the
// day comes back with its author; a scripted refusal shows its box.
#include "vd/ui/game/gmviewtest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/guild/guild.h"
#include "vd/ui/game/guild/guildlocal.h"

namespace guildrealmtest {

using namespace gmviewtest;

class GmViewUiGuildRealmTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        GuildCliReset();
        GuildContextReset();
    }
    void TearDown () override {
        if (m_window)
            FrameDestroy(m_window);
        Realm("game guild result 0");
        GuildCliReset();
        ItemCliReset();
        GmViewUiTest::TearDown();
    }
    static void Notify (FrameId frame, uint32_t childCode, uint32_t notifyId) {
        FrameNotifyMsg notify = { FrameGetChild(frame, childCode), childCode, notifyId, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(frame), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    FrameId Content () const {
        return FrameGetChild(m_window, GUILD_WND_CHILD_CONTENT);
    }
    FrameId ShowPage (uint32_t page) const {
        const FrameId pages = FrameGetChild(Content(), GUILD_NAV_CHILD_PAGES);
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)page, nullptr);
        FrameId frame = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)page, &frame);
        return frame;
    }
    FrameId Categories () const {
        const FrameId roster = ShowPage(GUILD_PAGE_ROSTER);
        return CtlViewGetPage(FrameGetChild(FrameGetChild(roster, 0), 0));
    }
    static std::wstring TextOf (FrameId text) {
        TArray<wchar_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_CODED, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }

    // A left click at the middle of a frame, as the input queue delivers it.
    void Click (FrameId frame) {
        FramePointF at, low;
        FrameSizeF size, root;
        FrameGetRects(frame, &at, &size, nullptr, nullptr);
        FrameMapPointBetween(&low, FrameGetParent(frame), at, 0);
        FrameGetRootSize(&root);
        const float x = (low.x + size.w / 2) / root.w, y = (low.y + size.h / 2) / root.h;
        Mouse(EVENT_MOUSE_MOVE, x, y, EVENT_BUTTON_NONE, 0);
        Turn();
        Mouse(EVENT_BUTTON_DOWN, x, y, 0, 1);
        Turn();
        Mouse(EVENT_BUTTON_UP, x, y, 0, 0);
        Turn();
    }
    // The realm's guild as "game guild setup RANK" sends it, once the connection's result
    // (which forgets the player's guild) has come.
    void SetUpGuild (unsigned rank) {
        ASSERT_TRUE(UntilPosted([] { return (missiontest::Context().playerFlags & MISSION_PLAYER_CONNECTED) != 0; }));
        ASSERT_EQ("", Realm("game guild setup " + std::to_string(rank)));
        ASSERT_TRUE(UntilPosted([rank] { return GuildCliGetPlayerRank() == rank && GuildCliGetHighMark() == 5; }));
    }

    FrameId m_window = 0;
};

TEST_F(GmViewUiGuildRealmTest, JoinInviteAnnounceAndRefuse) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    ASSERT_EQ("", Realm("game guild send 287"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliIsReady(); }));
    m_window = FrameCreate(Root(), 0, 964, GuildWndProc, nullptr, L"Guild");
    FrameSetRect(m_window, { 0, 0 }, { 600, 440 });

    // Without a guild, the peer guild's membership invitation shows, selected.
    ASSERT_EQ("", Realm("game guild invite"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetInviteCount(2) == 1; }));
    const FrameId list = FrameGetChild(Content(), 2);
    ASSERT_NE(0u, list);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(list, GUILD_INVITE_LIST_CHILD_ACCEPT)));
    Notify(list, GUILD_INVITE_LIST_CHILD_ACCEPT, CTLBTN_NOTIFY_CLICKED);
    // 309 prints 1845 with the guild's name; the joining turns the window into the guild's.
    ASSERT_TRUE(UntilPosted([this] { return GuildCliGetPlayerGuildId() && FrameHasClass(Content(), GuildNavProc); }));
    EXPECT_EQ("189 1 0102030405060708090a0b0c0d0e0f10 2", Realm("game guild sent"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetMemberCount() == 3; }));
    EXPECT_NE(0u, CtlFrameListGetItemFrameId(Categories(), 3)) << "the members";

    // An officer invites "Other Player": 188 after the confirmation, then listed as invited.
    Realm("game guild setup 4");
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetPlayerRank() == 4 && GuildCliGetHighMark() == 5; }));
    itemfeed::Inventory(itemfeed::INVENTORY);
    ASSERT_EQ(1, itemfeed::Words({ 323, itemfeed::INVENTORY, 500 }));
    // The joining again rebuilt the window: the roster is a new one.
    const FrameId invited = CtlFrameListGetItemFrameId(Categories(), 1);
    ASSERT_NE(0u, invited);
    const FrameId edit = CtlFrameListGetItemFrameId(FrameGetChild(invited, 0), 1);
    ASSERT_NE(0u, edit);
    CtlEditSetText(FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_EDIT), L"Other Player");
    Notify(edit, GUILD_INVITE_EDIT_CHILD_EDIT, CTL_EDIT_NOTIFY_CHANGED);
    Notify(edit, GUILD_INVITE_EDIT_CHILD_BUTTON, CTLBTN_NOTIFY_CLICKED);
    ASSERT_NE(0u, FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_CONFIRM));
    Notify(edit, GUILD_INVITE_EDIT_CHILD_CONFIRM, GUILD_DLG_NOTIFY_OK);
    // The scripted guild's invited member, Cora Vale, and now the peer.
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetRankCount(1) == 2; }));
    const FrameId rows = CtlFrameListGetItemFrameId(FrameGetChild(invited, 0), 2);
    std::vector<std::wstring> names;
    FrameId row = 0;
    uint32_t key = 0;
    CtlFrameListGetRelativeItem(rows, CTL_FLIST_REL_FIRST, 0, &row, &key);
    while (row) {
        if (const GuildMember * member = GuildCliFindMember(key))
            names.push_back(member->name);
        const uint32_t after = key;
        row = 0;
        CtlFrameListGetRelativeItem(rows, CTL_FLIST_REL_AFTER, after, &row, &key);
    }
    EXPECT_EQ((std::vector<std::wstring> { L"Cora Vale", L"Other Player" }), names);

    // A submitted message of the day comes back with its author.
    const FrameId motd = FrameGetChild(ShowPage(GUILD_PAGE_STATUS), 0);
    ASSERT_NE(0u, motd);
    Notify(motd, 3, CTLBTN_NOTIFY_CLICKED);
    CtlEditSetText(FrameGetChild(motd, 2), L"Gather at dawn");
    Notify(motd, 5, CTLBTN_NOTIFY_CLICKED);
    ASSERT_TRUE(UntilPosted([] { return std::wstring(GuildCliGetAnnouncement()) == L"Gather at dawn"; }));
    EXPECT_EQ(std::wstring(L"Ayla Stone"), GuildCliGetAnnouncementAuthor());
    EXPECT_EQ(std::wstring(TextEncode(579, TEXT_PARAM_STR_FIRST, L"Ayla Stone", 0)), TextOf(FrameGetChild(motd, 1)));

    // A scripted refusal: the box of the error table.
    ASSERT_EQ("", Realm("game guild result 26"));
    EXPECT_NE(0u, GuildTransactionRequest(TRANSACTION_PROMOTE, { 0, L"Bran Holt" }, L"Bran Holt"));
    ASSERT_TRUE(UntilPosted([this] { return FrameGetChild(m_window, GUILD_WND_CHILD_ERROR) != 0; }));
    EXPECT_EQ(638u, GuildTransactionErrorText(TRANSACTION_PROMOTE, 26));
}

// The realm's guild as seen by an officer: the history's events stand 4 units apart
// above and below their text; a message of the day as long as the box holds reaches the
// server whole (the box's 256 count its terminator, as the wire's text of 256 does), and
// the server's copy is the box's text.
TEST_F(GmViewUiGuildRealmTest, HistoryEventsArePaddedAndALongMessageReachesTheServerWhole) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    ASSERT_NO_FATAL_FAILURE(SetUpGuild(4));
    m_window = FrameCreate(Root(), 0, 964, GuildWndProc, nullptr, L"Guild");
    FrameSetRect(m_window, { 0, 0 }, { 600, 440 });
    const FrameId status = ShowPage(GUILD_PAGE_STATUS);
    ASSERT_NE(0u, status);
    const FrameId events = CtlViewGetPage(FrameGetChild(FrameGetChild(status, 1), 1));
    unsigned items = 0;
    for (FrameId item = FrameGetRelative(events, FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelative(events, FRAME_REL_CHILD_NEXT, item), ++items) {
        FrameRectF insets = {};
        FrameGetInsets(&insets, item);
        EXPECT_EQ(0, insets.x0);
        EXPECT_EQ(4, insets.y0) << "below the event";
        EXPECT_EQ(0, insets.x1);
        EXPECT_EQ(4, insets.y1) << "above it";
    }
    EXPECT_EQ(2u, items) << "the realm's two events";

    const FrameId motd = FrameGetChild(status, 0);
    Notify(motd, 3, CTLBTN_NOTIFY_CLICKED);
    const std::wstring typed(300, L'x');
    const FrameId edit = FrameGetChild(motd, 2);
    CtlEditSetText(edit, typed.c_str());
    wchar_t held[400] = {};
    CtlEditGetText(edit, ARRSIZE(held), held);
    EXPECT_EQ(255u, wcslen(held)) << "the box's 256 with the terminator";
    Notify(motd, 5, CTLBTN_NOTIFY_CLICKED);
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetAnnouncement()[0] == L'x'; }));
    EXPECT_EQ(std::wstring(held), GuildCliGetAnnouncement()) << "nothing of the box's text is lost";
}

// The realm's alliance: guild 2 comes to lead it (281 {2, role 3}) and the player's
// guild becomes its member (281 {1, role 2}); the player selects the own guild's row.
// When the server then drops guild 2 (282), the own guild leads again: its entry moves
// from the members to the leader's category. The row that moves is no longer marked, and
// the page then acts on no guild (travel disabled) rather than on one no row shows.
TEST_F(GmViewUiGuildRealmTest, AnAllianceRowThatMovesTakesThePagesSelectionWithIt) {
    const uint32_t own = 1;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    ASSERT_NO_FATAL_FAILURE(SetUpGuild(5));
    ASSERT_EQ("", Realm("game guild send 281 2 22222222222222222222222222222222 3 8"));
    ASSERT_EQ("", Realm("game guild send 281 1 0102030405060708090a0b0c0d0e0f10 2 7"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetAllianceRole(1) == 2 && GuildCliGetAllianceRole(2) == 3; }));
    // On a map outside region 1: the page offers travel to a guild's hall.
    ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
    missiontest::Context().mapId = GM_TEST_MAP;
    m_window = FrameCreate(Root(), 0, 964, GuildWndProc, nullptr, L"Guild");
    FrameSetRect(m_window, { 0, 0 }, { 600, 440 });
    const FrameId page = ShowPage(GUILD_PAGE_ALLIANCE);
    ASSERT_TRUE(page);
    const FrameId categories = CtlViewGetPage(FrameGetChild(FrameGetChild(page, 0), 0));
    // A category's rows, found afresh: a category emptied on the way is made anew.
    const auto rows = [&] (uint32_t role) {
        const FrameId category = CtlFrameListGetItemFrameId(categories, role);
        return category ? CtlFrameListGetItemFrameId(FrameGetChild(category, 0), 2) : 0;
    };
    const FrameId travel = FrameGetChild(page, 7);
    ASSERT_TRUE(travel);
    ASSERT_TRUE(rows(2) && CtlFrameListGetItemFrameId(rows(2), own));
    Turn();
    Click(CtlFrameListGetItemFrameId(rows(2), own));
    uint32_t marked = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(rows(2), &marked) && marked == own) << "the own guild chosen";
    ASSERT_TRUE(FrameIsEnabled(travel)) << "the own guild's hall, status 40";

    ASSERT_EQ("", Realm("game guild send 282 22222222222222222222222222222222"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetAllianceRole(2) == 0; }));
    Turn();
    ASSERT_TRUE(rows(3) && CtlFrameListGetItemFrameId(rows(3), own)) << "the own guild leads";
    marked = 0;
    const bool shown = CtlFrameListGetSelection(rows(3), &marked);
    EXPECT_EQ(shown, FrameIsEnabled(travel)) << "the page acts on a guild only while its row is marked";
    ConstMissionStandInReset();
}

} // namespace guildrealmtest
