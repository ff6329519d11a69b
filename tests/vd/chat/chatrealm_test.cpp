// The friend list, whispers and the comm client against the realm's login and game
// servers: what the client sends arrives, and what the servers push comes back as the
// chat's and the friend list's messages.
#include <windows.h>
#include <cstring>
#include "chattest.h"
#include "support/realm.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "vd/chat/chat.h"
#include "net/msg/msg.h"
#include "vd/ui/uimsg.h"

using namespace chattest;

namespace {

std::string Hex (const std::wstring & text) {
    static const char s_digits[] = "0123456789abcdef";
    std::string hex;
    for (wchar_t c : text) {
        for (uint8_t b : { (uint8_t)c, (uint8_t)(c >> 8) }) {
            hex += s_digits[b >> 4];
            hex += s_digits[b & 15];
        }
    }
    return hex;
}

// One field of "<server> info" or "game chat".
std::string Field (const std::string & reply, const std::string & name) {
    const size_t at = reply.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    const size_t begin = at + name.size() + 2;
    return reply.substr(begin, reply.find(' ', begin) - begin);
}

bool HasPost (void * msg) {
    for (const Post & post : Posts()) {
        if (post.msg == *(const uint32_t *)msg)
            return true;
    }
    return false;
}

class ChatRealmTest : public CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        if (strcmp(::testing::UnitTest::GetInstance()->current_test_info()->name(), "TheProfileFiltersOnceItArrived"))
            StartNet();
    }
    bool WaitPost (uint32_t msg) {
        return Pump(HasPost, &msg);
    }
};

// Added by name: the login server's answer brings the identifier; its status push
// changes the record; an error becomes the friend channel's line.
TEST_F(ChatRealmTest, FriendsFollowTheLoginServer) {
    FriendAdd(L"Pal", L"Pal", FRIEND_CATEGORY_FRIEND);
    ASSERT_TRUE(WaitPost(FRIEND_UI_MSG_ADDED));
    ASSERT_TRUE(WaitPost(FRIEND_UI_MSG_CHANGED)) << "the request's own completion";
    const FriendRecord * record = FriendFindByName(L"Pal");
    ASSERT_TRUE(record);
    EXPECT_EQ(FRIEND_CATEGORY_FRIEND, record->category);
    EXPECT_EQ(FRIEND_STATUSES, record->status);
    const std::string listed = realm::Control("auth friends");
    EXPECT_EQ(0u, listed.find("ok Pal:1:")) << listed;
    EXPECT_EQ(record, FriendFindByGuid(record->userId));
    std::string idHex;
    for (uint8_t b : record->userId) {
        char two[3];
        snprintf(two, sizeof(two), "%02x", b);
        idHex += two;
    }
    EXPECT_NE(std::string::npos, listed.find(idHex)) << listed;

    Posts().clear();
    ASSERT_EQ("ok", realm::Control("auth push status Pal 1 PalChar"));
    ASSERT_TRUE(WaitPost(FRIEND_UI_MSG_CHANGED));
    EXPECT_EQ(FRIEND_STATUS_ONLINE, record->status);
    EXPECT_EQ(std::wstring(L"PalChar"), record->characterName);
    EXPECT_EQ(FRIEND_STATUSES, PostsOf(FRIEND_UI_MSG_CHANGED)[0].words[2]) << "the previous status";

    Posts().clear();
    ASSERT_EQ("ok", realm::Control("auth reply error 28"));
    FriendAdd(L"Me", L"Cy", FRIEND_CATEGORY_FRIEND);
    ASSERT_TRUE(WaitPost(FRIEND_UI_MSG_ERROR));
    const std::vector<Post> lines = PostsOf(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(COMM_CHANNEL_FRIEND, lines[0].channel);
    EXPECT_EQ(std::wstring(TextEncode(715, TEXT_PARAM_STR_FIRST, L"Cy", 0)), lines[0].coded);
    EXPECT_EQ(nullptr, FriendFindByName(L"Cy"));
    ASSERT_EQ("ok", realm::Control("auth reply ok"));

    // A local record moved to the server's list goes at once and comes back answered.
    FriendAdd(L"Eve Char", L"Eve", FRIEND_CATEGORY_LOCAL);
    FriendSetCategory(FriendFindByName(L"Eve")->friendId, FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(nullptr, FriendFindByName(L"Eve"));
    EXPECT_TRUE(Pump([] (void *) { return FriendFindByName(L"Eve") != nullptr; }));
    EXPECT_EQ(2u, FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND));
    EXPECT_EQ(0u, FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL));
}

TEST_F(ChatRealmTest, StatusGoesOutAndStopLeavesItZero) {
    FriendSetStatus(2);
    EXPECT_TRUE(Pump([] (void *) { return Field(realm::Control("auth info"), "friendstatus") == "2"; }));
    FriendStop();
    EXPECT_EQ(FRIEND_STATUS_OFFLINE, FriendGetStatus());
    EXPECT_TRUE(Pump([] (void *) { return Field(realm::Control("auth info"), "friendstatus") == "0"; }));
    FriendStart();
}

// A whisper pushed by the login server is held, then shown on release as text 1645 on
// the whisper channel, and the chat window's line enters the log.
TEST_F(ChatRealmTest, AWhisperIsShownOnRelease) {
    ASSERT_EQ("ok", realm::Control("auth push whisper Ana hello"));
    ASSERT_EQ("ok", realm::Control("auth push result 118 3 Bo hi"));
    ASSERT_TRUE(WaitPost(UI_MSG_CHAT_POST)) << "the whisper result is not held";
    EXPECT_EQ(2u, PostsOf(UI_MSG_CHAT_POST).size());
    Posts().clear();
    ChatLogRelease();
    const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, posts.size());
    const std::wstring expected = TextEncode(1645, TEXT_PARAM_STR_FIRST, L"Ana", TEXT_PARAM_STR_FIRST + 1, L"hello", 0);
    EXPECT_EQ(COMM_CHANNEL_WHISPER, posts[0].channel);
    EXPECT_EQ(expected, posts[0].coded);
    unsigned position = 0;
    uint32_t type = 0;
    uint64_t time = 0;
    const wchar_t * line = nullptr;
    std::wstring last;
    uint32_t lastType = 0;
    while ((line = ChatLogGetLine(&position, &type, &time)) != nullptr) {
        last = line;
        lastType = type;
    }
    EXPECT_EQ(expected, last);
    EXPECT_EQ(COMM_CHANNEL_WHISPER, lastType);
}

// At levels 1 to 3 the message-of-the-day profile's words apply once this run's file
// arrived; level 0 never reads it. (No realm test before this one sends a file.)
TEST_F(ChatRealmTest, TheProfileFiltersOnceItArrived) {
    wchar_t text[64];
    wcscpy(text, L"darn it");
    ChatFilterText(text, 1);
    EXPECT_EQ(std::wstring(L"darn it"), text) << "no file yet";
    StartNet("auth motd profile");
    ASSERT_TRUE(Pump([] (void *) { return !NetCliGetNotReady(); }));
    static const struct { const wchar_t * text, * out; unsigned level; uint32_t result; } s_cases[] = {
        { L"darn it", L"darn it", 0, 0 }, { L"darn it, darn", L"---- it, ----", 1, 0 },
        { L"darned", L"darned", 3, 0 }, { L"a scam!", L"", 2, 1 },
    };
    for (const auto & c : s_cases) {
        wcscpy(text, c.text);
        EXPECT_EQ(c.result, ChatFilterText(text, c.level)) << c.text;
        EXPECT_EQ(std::wstring(c.out), text) << c.text << " at level " << c.level;
    }
}

// The 17th text takes slot 0; the game server's 265 for slot 0 (through the comm
// client's table) has the login server relay exactly that text.
TEST_F(ChatRealmTest, ARelayedSlotReachesTheLoginServer) {
    std::wstring texts[17];
    for (unsigned i = 0; i < 17; ++i) {
        texts[i] = TextEncode(8, TEXT_PARAM_STR_FIRST, (L"line " + std::to_wstring(i)).c_str(), 0);
        CommCliSendText(texts[i].c_str(), i);
    }
    unsigned maxBytes = 0;
    MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes);
    ASSERT_TRUE(channel);
    const uint32_t relay[2] = { COMM_MSG_RELAY, 0 };
    MsgChannelGetRecvDef(channel, COMM_MSG_RELAY)->dispatch(relay, nullptr);
    MsgChannelRelease(channel);
    ASSERT_TRUE(Pump([] (void *) { return realm::Control("auth relayed") != "ok -"; }));
    EXPECT_EQ("ok " + Hex(texts[16]), realm::Control("auth relayed"));
}

// A dump read back by the realm's own reader: UTF-16LE with its zero, CRLF line ends,
// every line as written (an empty one and characters past ASCII kept).
TEST_F(ChatRealmTest, ADumpReadsBackAsItsLines) {
    wchar_t path[PATH_CHARS];
    ASSERT_TRUE(ChatLogDumpPath(path, ARRSIZE(path)));
    ChatLogDumpWrite(L"first line\nzweite Zeile \u00e4\u20ac\n\nlast");
    const std::string folder = realm::Folder();
    ASSERT_NE("", folder);
    const std::string name = "chatdump" + std::to_string(GetCurrentProcessId()) + ".txt";
    const std::string copy = folder + name;
    ASSERT_TRUE(CopyFileW(path, std::wstring(copy.begin(), copy.end()).c_str(), FALSE));
    DeleteFileW(path);
    std::string expected;
    for (const wchar_t * line : { L"first line", L"zweite Zeile \u00e4\u20ac", L"", L"last" })
        expected += std::string(expected.empty() ? "ok " : " ") + (*line ? Hex(line) : "-");
    EXPECT_EQ(expected, realm::Control("auth chatdump " + name));
}

// Turns past two minutes of context time with the login connection open: its
// keep-alive, which sets its own timer again, goes out once per 120 s and the turn ends.
// The realm's count runs across tests, and it reads a connection's messages in order: a
// friend request answered marks the point up to which every earlier message is counted
// (the keep-alive of the connection's start among them, late on a loaded machine).
TEST_F(ChatRealmTest, TheKeepAliveGoesOutOncePerTwoMinutes) {
    static std::string s_before;
    static unsigned s_barriers;
    const auto barrier = [this] () {
        Posts().clear();
        const std::wstring name = L"Barrier" + std::to_wstring(++s_barriers);
        FriendAdd(name.c_str(), name.c_str(), FRIEND_CATEGORY_FRIEND);
        return WaitPost(FRIEND_UI_MSG_CHANGED);
    };
    ASSERT_TRUE(barrier());
    s_before = realm::Control("auth count keepalives");
    TimeAdvance(120000);                                  // the next turn is past its due time
    ASSERT_TRUE(Pump([] (void *) { return realm::Control("auth count keepalives") != s_before; }));
    static unsigned s_turns;
    s_turns = 0;
    Pump([] (void *) { return ++s_turns > 50; });
    ASSERT_TRUE(barrier());
    EXPECT_EQ("ok " + std::to_string(std::stoul(s_before.substr(3)) + 1), realm::Control("auth count keepalives"));
}

// A line sent on a live game connection reaches the game server as 106 (in history slot
// 0) and comes back as its two fragments and the player text: 0x1000007E on the server's
// channel with the line as sent.
TEST_F(ChatRealmTest, ASentLineComesBackAsAPlayerText) {
    ConnectGame();
    // Past one fragment of 121 characters, within the 137 that 106 carries.
    const std::wstring line = TextEncode(8, TEXT_PARAM_STR_FIRST, std::wstring(125, L'z').c_str(), 0);
    ASSERT_GT(line.size(), 121u);
    ASSERT_LT(line.size(), 138u);
    CommCliSendText(line.c_str(), 9);
    ASSERT_TRUE(WaitPost(UI_MSG_CHAT_POST));
    const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(2u, posts[0].channel);
    EXPECT_EQ(line, posts[0].coded);
    EXPECT_EQ("ok texts=1 slot=0 target=9 text=" + Hex(line), realm::Control("game chat"));
}

} // namespace
