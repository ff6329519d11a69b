// Chatting through the realm: the chat window's lines reach the game server and the
// realm's peer ("Other Player", player 2) answers on the channel or by whisper through
// the login server; the peer added as a friend reaches the login server and its status
// push moves it online. Also a seeded fuzz of posted lines into the open window.
#include "gmchattest.h"
#include <random>
#include "base/os/win32/exe/exeaddr.h"
#include "net/msg/msg.h"
#include "support/realm.h"
#include "vd/char/charlocal.h"
#include "vd/friend/friendcli.h"
#include "vd/net/cli/netcli.h"

using namespace gmchattest;

namespace {

const wchar_t PEER[] = L"Other Player";

std::string Field (const std::string & reply, const std::string & name) {
    const size_t at = (" " + reply).find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    const size_t begin = at + name.size() + 1;
    return reply.substr(begin, reply.find(' ', begin) - begin);
}

std::string Hex (const std::wstring & text) {
    std::string hex;
    char two[3];
    for (wchar_t c : text)
        for (uint8_t b : { (uint8_t)c, (uint8_t)(c >> 8) }) {
            snprintf(two, sizeof(two), "%02x", b);
            hex += two;
        }
    return hex;
}

// The game server's key is agreed: the connection carries messages.
bool s_gameConnected;
void OnGameConnected (const EventHandlerHdr & hdr, const void * data) {
    EventNetHdr net;
    if (data && hdr.bytes >= sizeof(net)) {
        memcpy(&net, data, sizeof(net));
        s_gameConnected = s_gameConnected || net.code == NET_RESULT_GAME_CONNECTED;
    }
}

class GmChatRealmTest : public ChatTest {
protected:
    void SetUp () override {
        ChatTest::SetUp();
        ASSERT_EQ("", Realm("auth reset"));
        ASSERT_EQ("", Realm("game reset"));
        ASSERT_TRUE(StartRealmNet(L"chat"));
        CommCliRegister();          // the login client's start took the game channel whole
        CharMsgRegister();
        FriendStart();
        sockaddr_in in;
        ASSERT_TRUE(realm::SplitAddress(realm::Address("game"), &in));
        ExeAddr address = {};
        memcpy(&address, &in, sizeof(in));
        ExeAddrSetPort(&address, 7777);
        s_gameConnected = false;
        EventRegisterHandler(EVENT_NET, OnGameConnected, 0);
        NetCliConnectGameServer(1, 2, address, 3, 4, 5);
        const bool connected = UntilPosted([] { return s_gameConnected && NetCliGetGameConn() != nullptr; });
        EventUnregisterHandler(EVENT_NET, OnGameConnected);
        ASSERT_TRUE(connected);
    }
    void TearDown () override {
        FriendStop();
        ChatTest::TearDown();
    }
    // The newest chat text the game server received (its UTF-16LE bytes in hex), once
    // it arrived.
    std::string ServerText () {
        MsgConnFlush(NetCliGetGameConn());
        std::string chat;
        EXPECT_TRUE(UntilPosted([&] {
            chat = Realm("game chat");
            return Field(chat, "texts") == "1";
        })) << chat;
        return Field(chat, "text");
    }
    // The log's line frames whose text holds the words, with their comm types.
    std::vector<std::pair<uint32_t, std::wstring>> LinesWith (const std::wstring & words) const {
        std::vector<std::pair<uint32_t, std::wstring>> found;
        for (FrameId line : Lines()) {
            const std::wstring coded = LineCoded(line);
            if (coded.find(words) != std::wstring::npos)
                found.push_back({ FrameGetUserData(line), coded });
        }
        return found;
    }
};

TEST_F(GmChatRealmTest, TheTeamLineReachesTheServerAndThePeerAnswers) {
    Open(GMCHAT_STATE_OPEN, 1);
    Say(L"hello team");
    ASSERT_EQ(L"%hello team", LastSent());
    EXPECT_EQ(Hex(L"%hello team"), ServerText());
    EXPECT_EQ("0", Field(Realm("game chat"), "target"));

    // The peer's answer shows on the team channel (the capture checks its colours).
    std::vector<std::pair<uint32_t, std::wstring>> answers;
    ASSERT_TRUE(UntilPosted([&] { return !(answers = LinesWith(L"heard hello team")).empty(); }));
    EXPECT_EQ(0u, answers[0].first);

    // A line the peer says on its own, on the guild channel.
    ASSERT_EQ("", Realm("game peer say 9 guild news"));
    ASSERT_TRUE(UntilPosted([&] { return !(answers = LinesWith(L"guild news")).empty(); }));
    EXPECT_EQ(9u, answers[0].first);
}

TEST_F(GmChatRealmTest, AWhisperToThePeerComesBackAsAWhisper) {
    Open(GMCHAT_STATE_IDLE, 0);
    FrameSendMsg(m_chat, GMCHAT_MSG_WHISPER, (void *)PEER, nullptr);
    Turn();
    Say(L"psst");
    EXPECT_EQ(Hex(L"\"Other Player,psst"), ServerText());
    std::vector<std::pair<uint32_t, std::wstring>> answers;
    ASSERT_TRUE(UntilPosted([&] { return !(answers = LinesWith(L"heard psst")).empty(); }));
    EXPECT_EQ(14u, answers[0].first) << "a whisper's comm type";
}

TEST_F(GmChatRealmTest, WikiRecordsTheSearchAddress) {
    PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 0);
    Open(GMCHAT_STATE_OPEN, 0);
    Say(L"/wiki text");
    ASSERT_EQ(1u, Urls().size());
    EXPECT_NE(std::wstring::npos, Urls()[0].find(L"?search=text"));
    MsgConnFlush(NetCliGetGameConn());
    EXPECT_EQ("0", Field(Realm("game chat"), "texts")) << "a client command never reaches the server";
}

TEST_F(GmChatRealmTest, ThePeerAsAFriendGoesOnline) {
    FriendAdd(PEER, PEER, FRIEND_CATEGORY_FRIEND);
    const FriendRecord * record = nullptr;
    ASSERT_TRUE(UntilPosted([&] { return (record = FriendFindByName(PEER)) != nullptr; }));
    std::string listed = Realm("auth friends");
    EXPECT_EQ(0u, listed.find("Other Player:1:")) << listed;
    EXPECT_FALSE(record->status == FRIEND_STATUS_ONLINE);
    ASSERT_EQ("", Realm("game peer status 1"));
    ASSERT_TRUE(UntilPosted([&] {
        record = FriendFindByName(PEER);
        return record && record->status == FRIEND_STATUS_ONLINE;
    }));
}

// Posted lines of every kind, well-formed or not, into the open window: nothing
// asserts, and the log never holds more than its 512 line frames.
TEST_F(ChatTest, FuzzedPostsIntoTheOpenWindow) {
    Open(GMCHAT_STATE_OPEN, 0);
    std::mt19937 random(0x5eed);
    const wchar_t * pieces[] = { L"[", L"]", L";", L"<quote>", L"<p>", L"<a=1>", L"</a>", L"<quote=", L"x",
                                 L"SKILL", L" ", L"<", L">", L"\\", L"=" };
    for (unsigned i = 0; i < 700; ++i) {
        std::wstring text;
        const unsigned count = random() % 12;
        for (unsigned p = 0; p < count; ++p)
            text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
        const uint32_t commType = random() % 20;
        switch (random() % 4) {
            case 0: PostLine(commType, Literal(text.c_str())); break;
            case 1: {
                std::wstring raw = text;
                for (wchar_t & c : raw)
                    c = (wchar_t)(random() % 0x10000);
                PostLine(commType, raw.c_str());
                break;
            }
            case 2: {
                CharCliAgentText say = { commType, Literal(text.c_str()), Literal(L"Name"), 0, 0 };
                FrameBroadcastMsg(UI_MSG_CHAT_SAY, &say, nullptr);
                break;
            }
            default: {
                CharCliPlayerText player = { commType, Literal(text.c_str()), (uint32_t)(random() % 4) };
                FrameBroadcastMsg(UI_MSG_CHAT_PLAYER, &player, nullptr);
                break;
            }
        }
        if (i % 50 == 0)
            Turn();
    }
    Turn();
    EXPECT_GE(CHAT_LOG_SIZE, Lines().size());
    EXPECT_LT(100u, Lines().size());
}

} // namespace
