// The friends window, the person queue and the help guide's recent lists.
#include "gmchattest.h"
#include <cstring>
#include "engine/controls/ctldrop.h"
#include "vd/friend/friendcli.h"
#include "vd/guild/guildcli.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmcharaction.h"
#include "vd/ui/game/gmperson.h"

using namespace gmchattest;

namespace {

//===========================================================================
// The person queue and the help guide
//===========================================================================
class GmPersonTest : public ::testing::Test {
protected:
    void SetUp () override {
        // This fixture makes only the two contexts, with no root frame or chat, so the tests drive
        // the queue and the guide by direct calls and PersonUpdate's argument is the whole clock.
        PersonCreateContext();
        HelpGuideCreateContext();
    }
    void TearDown () override {
        PersonDestroyContext();
        HelpGuideDestroyContext();
    }
    // One name fills both fields and the rest of the record stays zero. The copies are unbounded,
    // so a test's name must fit the record's arrays.
    static FriendRecord Friend (const wchar_t name[]) {
        FriendRecord record = {};
        wcscpy(record.friendName, name);
        wcscpy(record.characterName, name);
        return record;
    }
    // Each entry becomes type:character:friend:guild member, with type 1 for coming online and 0
    // for going offline. A field with no name leaves its colon, so an entry without a guild member
    // ends in one.
    static std::vector<std::wstring> Entries () {
        std::vector<std::wstring> out;
        PersonEntry entry;
        for (unsigned i = 0; PersonGetEntry(i, &entry); ++i)
            out.push_back(std::to_wstring(entry.type) + L":" + entry.characterName + L":" + entry.friendName + L":"
                          + entry.guildMemberName);
        return out;
    }
};

// The online entry is made at 0 s and the offline one at 1.5 s. The first goes at 1.5 + 0.5 = 2 s.
// The second has then lived 0.5 s, still stands at 1.99 s and goes at 2 s of its own, so the
// update steps can't be changed singly.
TEST_F(GmPersonTest, MergesWithinTwoSeconds) {
    const FriendRecord ann = Friend(L"Ann Friend");
    GuildMember member = {};
    wcscpy(member.name, L"Guildy");
    PersonNotifyFriendOnline(ann, L"Ann Char");
    PersonUpdate(1.5f);
    PersonNotifyFriendOnline(ann, L"ANN CHAR");         // the same kind merges, its delay runs on
    PersonNotifyGuildOnline(member, L"ann char");        // a guild member of that character too
    PersonNotifyFriendOffline(ann, L"Ann Char");          // the other kind is an entry of its own
    // The merged entry keeps the spelling of its first notice, "Ann Char", and gains the guild
    // member's name; "ANN CHAR" and "ann char" replace nothing.
    EXPECT_EQ((std::vector<std::wstring> { L"1:Ann Char:Ann Friend:Guildy", L"0:Ann Char:Ann Friend:" }), Entries());
    PersonUpdate(0.5f);
    EXPECT_EQ((std::vector<std::wstring> { L"0:Ann Char:Ann Friend:" }), Entries()) << "2 s after its creation";
    PersonUpdate(1.49f);
    EXPECT_EQ(1u, Entries().size());
    PersonUpdate(0.01f);
    EXPECT_TRUE(Entries().empty());

    PersonNotifyFriendOnline(ann, L"");                  // no character known: the friend name
    EXPECT_EQ((std::vector<std::wstring> { L"1:Ann Friend:Ann Friend:" }), Entries());
    PersonResetContext();
    EXPECT_TRUE(Entries().empty());

    // The servers' names: none at all is dropped, not queued.
    PersonNotifyFriendOnline(Friend(L""), L"");
    GuildMember nameless = {};
    PersonNotifyGuildOffline(nameless, L"");
    EXPECT_TRUE(Entries().empty());
}

TEST_F(GmPersonTest, RecentMapsAndSkills) {
    const auto maps = [] {
        std::vector<uint32_t> out;
        unsigned cursor = 0;
        uint32_t map, kind;
        while (HelpGuideEnumRecentMission(&cursor, &map, &kind))
            out.push_back(map * 10 + kind);
        return out;
    };
    struct Step {
        uint32_t              map, kind;
        std::vector<uint32_t> after;
    };
    // The rows run on one context, each starting from the list the row before left, so they can't
    // be reordered or run alone. The lists read from the newest.
    const Step steps[] = {
        { 1, 0, { 10 } },
        { 1, 0, { 10 } },                       // the newest again: nothing
        { 1, 1, { 11, 10 } },                   // another kind is another entry
        { 2, 0, { 20, 11, 10 } },
        { 3, 0, { 30, 20, 11, 10 } },
        { 4, 0, { 40, 30, 20, 11, 10 } },
        { 1, 0, { 10, 40, 30, 20, 11 } },       // the oldest of five moves up, none dropped
        { 5, 1, { 51, 10, 40, 30, 20 } },       // a sixth drops the oldest
    };
    for (const Step & step : steps) {
        HelpGuideAddMission(step.map, step.kind);
        EXPECT_EQ(step.after, maps()) << step.map << "/" << step.kind;
    }
    for (uint32_t skill = 1; skill <= 19; ++skill)
        HelpGuideAddSkill(skill);
    std::vector<uint32_t> skills;
    unsigned cursor = 0;
    // A skill of 0 ends the walk, which is why the loop above adds from 1. Nineteen adds leave 19
    // down to 2, eighteen in all.
    while (const uint32_t skill = HelpGuideEnumRecentSkill(&cursor))
        skills.push_back(skill);
    ASSERT_EQ(HELP_GUIDE_SKILLS, skills.size()) << "the nineteenth drops the oldest";
    EXPECT_EQ(19u, skills.front());
    EXPECT_EQ(2u, skills.back());
}

// The broadcasts go out only when a list changed; the interface's game context holds
// the lists.
class GmHelpGuideTest : public ChatTest {
protected:
    void SetUp () override {
        ChatTest::SetUp();
        // Emptied after the base has set up the interface, so that a test's first add is a change
        // whatever the lists held before.
        HelpGuideResetContext();
    }
    // The recorder subscribes to a fixed list of ids (s_heardIds), so a message must stand in that
    // list to be counted here.
    static unsigned Count (uint32_t msgId) {
        unsigned n = 0;
        for (const gmchattest::Heard & h : HeardMsgs())
            n += h.msgId == msgId;
        return n;
    }
};

TEST_F(GmHelpGuideTest, BroadcastsOnlyOnChange) {
    // Three of these four adds change the list: map 7 is new, its repeat is already the newest,
    // map 8 is new, and the last add moves map 7 back to the front.
    HelpGuideAddMission(7, 0);
    HelpGuideAddMission(7, 0);
    HelpGuideAddMission(8, 1);
    HelpGuideAddMission(7, 0);
    EXPECT_EQ(3u, Count(HELP_GUIDE_UI_MSG_MISSIONS));
    HelpGuideAddSkill(100);
    HelpGuideAddSkill(100);
    EXPECT_EQ(1u, Count(HELP_GUIDE_UI_MSG_SKILLS));
    HelpGuideResetContext();
    EXPECT_EQ(3u, Count(HELP_GUIDE_UI_MSG_MISSIONS)) << "emptied without a broadcast";
    unsigned cursor = 0;
    EXPECT_EQ(0u, HelpGuideEnumRecentSkill(&cursor));
}

//===========================================================================
// The friends window
//===========================================================================
class GmFriendsTest : public ChatTest {
protected:
    void SetUp () override {
        ChatTest::SetUp();
        FriendStart();
    }
    void TearDown () override {
        // The window goes before the friend client stops, since its entries are looked up from the
        // client's records.
        if (m_window)
            FrameDestroy(m_window);
        FriendStop();
        ChatTest::TearDown();
    }
    // A result of the login server as its client posts it.
    template <class T>
    static void Result (uint32_t code, const T & record) {
        // Header and record lie back to back in one buffer, as FriendOnNotify gets them, and the
        // event header carries the size of both. The record is copied byte by byte, so T must be a
        // plain struct.
        std::vector<uint8_t> event(sizeof(EventNetHdr) + sizeof(T));
        const EventNetHdr net = { code, 0, sizeof(T) };
        memcpy(event.data(), &net, sizeof(net));
        memcpy(event.data() + sizeof(net), &record, sizeof(T));
        EventHandlerHdr hdr = {};
        hdr.bytes = (unsigned)event.size();
        FriendOnNotify(hdr, event.data());
    }
    static void ServerFriend (uint32_t category, const wchar_t name[], const wchar_t character[] = nullptr) {
        NetCliFriend record = {};
        record.category = category;
        // The id is made of the name's first two letters, so "Zed" has 'Z', 'e' and zeros after.
        // Names in one test must differ in these letters; the same name sent again with another
        // category means the same friend and moves it.
        record.friendId[0] = (uint8_t)name[0];
        record.friendId[1] = (uint8_t)name[1];
        wcscpy(record.name, name);
        wcscpy(record.character, character ? character : name);
        Result(NET_RESULT_FRIEND, record);
    }
    static void Status (const wchar_t name[], uint32_t status, const wchar_t character[]) {
        NetCliFriendInfo info = {};
        // The id is built as in ServerFriend, so the status reaches the friend that was listed
        // under this name. Status 0 is offline; the tests use 1 and 3 for friends who are online.
        info.friendId[0] = (uint8_t)name[0];
        info.friendId[1] = (uint8_t)name[1];
        wcscpy(info.text1, name);
        wcscpy(info.text2, character);
        info.value = status;
        Result(NET_RESULT_FRIEND_INFO, info);
    }
    FrameId OpenFriends () {
        m_window = FrameCreate(Root(), 0, 902, GmFriendsProc, nullptr, L"Friends");
        FrameSetRect(m_window, { 100, 100 }, { 300, 500 });
        Turn();
        return m_window;
    }
    // The window with its list: without a login session it offers the re-login panel
    // until a session result says one can log in again.
    void OpenList () {
        OpenFriends();
        if (List())
            return;
        // A failed check in a helper doesn't end the calling test, so each test asserts List()
        // itself after this.
        EXPECT_TRUE(FrameGetChild(m_window, 1));
        const uint32_t again = 1;
        Post(NET_RESULT_SESSION, &again, sizeof(again));
        // Post only queues the session result; RaisePosted delivers it, and the turn lets the
        // window swap the panel for the list.
        RaisePosted();
        Turn();
        EXPECT_FALSE(FrameGetChild(m_window, 1));
    }
    FrameId List () const { return FrameGetChild(m_window, 0); }
    FrameId Group (uint32_t index) const {
        FrameId item = 0;
        // The groups' item ids start at 2, so group 0 is item 2 and group 4 is item 6. The items
        // belong to the scroll view's page, not to the view.
        FrameSendMsg(CtlViewGetPage(FrameGetChild(List(), 0)), CTL_FLIST_MSG_ITEM_FRAME,
            (void *)(uintptr_t)(2 + index), &item);
        return item;
    }
    // Item ids inside a group, as the tests use them: 1 is the friends' add line, 2 the ignored
    // players' add line, 3 the list of entries and 4 the control that collapses the group.
    FrameId GroupItem (uint32_t index, uint32_t itemId) const {
        FrameId item = 0;
        FrameSendMsg(FrameGetChild(Group(index), 0), CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)itemId, &item);
        return item;
    }
    // The friend names a group lists, in its order.
    std::vector<std::wstring> Names (uint32_t index) const {
        std::vector<std::wstring> names;
        const FrameId entries = GroupItem(index, 3);
        FrameId item = 0;
        uint32_t itemId = 0;
        CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &item, &itemId);
        while (item) {
            const wchar_t * name = nullptr;
            // Message 70 asks an entry for its friend name. An entry that gives none is kept as
            // "?", so it still shows in the comparison instead of shortening the list.
            FrameSendMsg(item, 70, nullptr, &name);
            names.push_back(name ? name : L"?");
            FrameId next = 0;
            uint32_t nextId = 0;
            CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_AFTER, itemId, &next, &nextId);
            item = next;
            itemId = nextId;
        }
        return names;
    }
    std::wstring ShownName (uint32_t index, const wchar_t friendName[]) const {
        // "?" means that the client has no such friend, "-" that the friend exists but is not
        // listed in this group, so a failure tells the two apart.
        const FriendRecord * record = FriendFindByName(friendName);
        if (!record)
            return L"?";
        FrameId entry = 0;
        FrameSendMsg(GroupItem(index, 3), CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)record->friendId, &entry);
        return entry ? CodedText(FrameGetChild(entry, 1)) : L"-";
    }

    FrameId m_window = 0;
};

TEST_F(GmFriendsTest, FriendsMoveGroupsInNameOrder) {
    OpenList();
    ASSERT_TRUE(List());
    // The names arrive out of order and in mixed case on purpose: by plain character codes "bob"
    // would come after "Zed".
    ServerFriend(1, L"Zed");
    ServerFriend(1, L"bob");
    ServerFriend(1, L"Amy");
    Turn();
    EXPECT_EQ((std::vector<std::wstring> { L"Amy", L"bob", L"Zed" }), Names(1)) << "offline, by name ignoring case";
    EXPECT_TRUE(Names(0).empty());
    Status(L"bob", 1, L"Bob Char");
    Status(L"Zed", 3, L"Zed");
    Turn();
    EXPECT_EQ((std::vector<std::wstring> { L"bob", L"Zed" }), Names(0));
    EXPECT_EQ((std::vector<std::wstring> { L"Amy" }), Names(1));
    // Text 489 takes both names, the friend's and the character's; text 8 below takes a single
    // one.
    EXPECT_EQ(std::wstring(TextEncode(489, TEXT_PARAM_STR_FIRST, L"bob", TEXT_PARAM_STR_FIRST + 1, L"Bob Char", 0)),
              ShownName(0, L"bob"));
    EXPECT_EQ(std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, L"Zed", 0)), ShownName(0, L"Zed"))
        << "a character name equal to the friend name shows once";
    Status(L"bob", 0, L"Bob Char");
    Turn();
    EXPECT_EQ((std::vector<std::wstring> { L"Amy", L"bob" }), Names(1));

    // A typed name already listed in another category is moved, not added again.
    ServerFriend(2, L"Mal");
    Turn();
    EXPECT_EQ((std::vector<std::wstring> { L"Mal" }), Names(2));
    const FrameId add = GroupItem(0, 1);
    ASSERT_TRUE(add);
    // "mal" differs from the listed "Mal" in case, so the lookup must ignore case to find the
    // record and ask for a move.
    CtlEditSetText(add, L"mal");
    FrameNotifyParent(add, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(add)) << "disabled until the client answers";
    EXPECT_EQ(0u, FriendGetCategoryCount(3)) << "no local record was made";
    EXPECT_EQ(1u, FriendGetCategoryCount(2)) << "the move waits for the login server";
}

// At 20 ignored players the second add line stays disabled (the server would refuse one
// more), also after the answer that resets the lines and after a refused request; one
// fewer enables it again.
TEST_F(GmFriendsTest, TheAddLineStaysDisabledAtTheLimit) {
    OpenList();
    ASSERT_TRUE(List());
    // The letters 'a' to 's' give 19 names with 19 different second letters and so 19 ids. 'z' is
    // outside that run, which makes "Izx" the twentieth.
    for (wchar_t c = L'a'; c < L'a' + 19; ++c) {
        const wchar_t name[] = { L'I', c, L'x', 0 };
        ServerFriend(2, name);
    }
    Turn();
    const FrameId add = GroupItem(2, 2);
    ASSERT_TRUE(add);
    EXPECT_TRUE(FrameIsEnabled(add)) << "19 of 20";
    ServerFriend(2, L"Izx");
    Turn();
    EXPECT_EQ(20u, FriendGetCategoryCount(2));
    EXPECT_FALSE(FrameIsEnabled(add)) << "at the limit";
    NetCliFriend refused = {};
    refused.error = 1;
    wcscpy(refused.name, L"Another");
    Result(NET_RESULT_FRIEND, refused);
    Turn();
    EXPECT_FALSE(FrameIsEnabled(add)) << "a refused request leaves it at the limit";
    EXPECT_TRUE(FrameIsEnabled(GroupItem(0, 1))) << "the friends' line has room";
    // The same id with category 0 takes the player out of the ignored list, from 20 down to 19.
    ServerFriend(0, L"Izx");
    Turn();
    EXPECT_TRUE(FrameIsEnabled(add)) << "one fewer";
}

TEST_F(GmFriendsTest, LocalGroupsCollapseAndEmptyGroupsHide) {
    OpenList();
    ASSERT_TRUE(List());
    EXPECT_FALSE(FrameIsShown(Group(3))) << "empty, no add line";
    EXPECT_TRUE(FrameIsShown(Group(0))) << "its add line is enabled";
    EXPECT_TRUE(FrameIsShown(Group(2)));
    FriendAdd(L"Trader Joe", L"Joe", 4);
    FriendAdd(L"Pal", L"Pal", 3);
    Turn();
    EXPECT_EQ((std::vector<std::wstring> { L"Pal" }), Names(3));
    EXPECT_EQ((std::vector<std::wstring> { L"Joe" }), Names(4));
    EXPECT_TRUE(FrameIsShown(Group(3)));

    // Collapsing group 3 holds for the next window.
    FrameNotifyParent(GroupItem(3, 4), UI_CTLGROUP_NOTIFY_OPEN, 0, 0);
    Turn();
    // Set to the opposite of the expected answer, so a query that nobody answers fails the check.
    uint32_t shown = 1;
    FrameSendMsg(FrameGetChild(Group(3), 0), CTL_FLIST_MSG_IS_SHOWN, (void *)(uintptr_t)3, &shown);
    EXPECT_EQ(0u, shown);
    FrameDestroy(m_window);
    m_window = 0;
    Turn();
    OpenList();
    ASSERT_TRUE(List());
    shown = 1;
    FrameSendMsg(FrameGetChild(Group(3), 0), CTL_FLIST_MSG_IS_SHOWN, (void *)(uintptr_t)3, &shown);
    EXPECT_EQ(0u, shown) << "collapse kept";
    // The collapsed state outlives the window, so the group is opened again before the test goes
    // on.
    FrameNotifyParent(GroupItem(3, 4), UI_CTLGROUP_NOTIFY_OPEN, 1, 0);

    // The whisper action asks the chat window for a whisper to the character.
    const FriendRecord * joe = FriendFindByName(L"Joe");
    ASSERT_TRUE(joe);
    FrameId entry = 0;
    FrameSendMsg(GroupItem(4, 3), CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)joe->friendId, &entry);
    ASSERT_TRUE(entry);
    // Cleared so that the whisper found below can only come from this choice.
    HeardMsgs().clear();
    FrameNotifyParent(FrameGetChild(entry, 0), GM_CHAR_ACTION_NOTIFY_CHOSE, 0, 0);
    EXPECT_TRUE(Heard(GMCHAT_UI_MSG_WHISPER));
    // Remove (action 2 for a local friend acts at once).
    FrameNotifyParent(FrameGetChild(entry, 0), GM_CHAR_ACTION_NOTIFY_CHOSE, 1, 0);
    Turn();
    EXPECT_TRUE(Names(4).empty());
    EXPECT_FALSE(FriendFindByName(L"Joe"));
}

TEST_F(GmFriendsTest, RenameMarksAndErrors) {
    ServerFriend(1, L"Old Name");
    const FriendRecord * record = FriendFindByName(L"Old Name");
    ASSERT_TRUE(record);
    // The dialog gets the record itself as its creation parameter, so the record must stay in the
    // client's list while the dialog is open. A successful rename closes the dialog, so the test
    // destroys nothing.
    const FrameId dialog = FrameCreate(Root(), 0x30, 903, GmFriendsRenameProc, (void *)record, nullptr);
    Turn();
    const FrameId ok = FrameGetChild(dialog, 0);
    const FrameId line = FrameGetChild(dialog, 5);
    const FrameId error = FrameGetChild(dialog, 6);
    EXPECT_FALSE(FrameIsEnabled(ok));
    // U+E000 is a private-use character, which the dialog refuses in a name. The change notice is
    // sent by hand, and the check of the text runs on it.
    CtlEditSetText(line, L"New\xE000");
    FrameNotifyParent(line, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(ok));
    EXPECT_TRUE(FrameIsShown(error));
    EXPECT_EQ(std::wstring(TextEncode(715, TEXT_PARAM_STR_FIRST, L"New\xE000", 0)), CodedText(error));
    CtlEditSetText(line, L"New Name");
    FrameNotifyParent(line, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(ok));
    EXPECT_FALSE(FrameIsShown(error));

    // A refused rename shows the error and lets the player retry; success closes.
    FrameNotifyParent(ok, 6, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(line));
    // A code other than 0 is a refusal and 0 is success. The name is the one that was asked for,
    // and the error text repeats it.
    FriendMsgRenamed refused = { L"New Name", 23 };
    FrameBroadcastMsg(FRIEND_UI_MSG_RENAMED, &refused, nullptr);
    EXPECT_TRUE(FrameIsEnabled(line));
    EXPECT_TRUE(FrameIsShown(error));
    EXPECT_EQ(std::wstring(TextEncode(501, TEXT_PARAM_STR_FIRST, L"New Name", 0)), CodedText(error));
    FriendMsgRenamed done = { L"New Name", 0 };
    FrameBroadcastMsg(FRIEND_UI_MSG_RENAMED, &done, nullptr);
    Turn();
    EXPECT_FALSE(FrameIsValid(dialog));
}

} // namespace
