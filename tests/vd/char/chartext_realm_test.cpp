// Server texts and dialogs against the realm's game server (tests/realm/servers/texts.py):
// a player's text sent in two fragments reaches the chat window's message once, with the
// player's name in it and the grammatical form of the speaker appended, and nothing when
// the player is ignored; a dialog turns the controlled character toward the agent that
// opened it, and only its first post is marked new.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "charrealmtest.h"
#include "support/charplayers.h"
#include "engine/agent/agentlocal.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "vd/char/charlocal.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/net/cli/netcli.h"
#include "vd/net/cli/netclitest.h"

using namespace netclitest;

namespace {

const uint32_t OTHER = 22;              // the other player's agent (agents.py)
const uint32_t OTHER_PLAYER = 2;

// On the game thread: the chat window's texts and the dialog headers posted.
std::vector<std::wstring>        s_texts;
std::vector<CharCliDialogHeader> s_dialogs;

void OnTextPost (uint32_t msgId, const void * data) {
    if (msgId == UI_MSG_CHAT_POST) {
        const UiMsgChatPost * post = (const UiMsgChatPost *)data;
        s_texts.push_back(post->coded ? post->coded : L"");
    }
    else if (msgId == CHAR_UI_MSG_DIALOG)
        s_dialogs.push_back(*(const CharCliDialogHeader *)data);
}

std::string Hex (const std::wstring & text) {
    std::string hex;
    char unit[8];
    for (wchar_t c : text) {
        snprintf(unit, sizeof(unit), "%04x", (unsigned)c);
        hex += unit;
    }
    return hex;
}

class CharTextRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        StartInCharRoom();
        OnGame([] {
            s_texts.clear();
            s_dialogs.clear();
            FriendReset();
            CharCliSetUiTrace(OnTextPost);
        });
        ASSERT_EQ("", Realm("game agents enter -"));
        ASSERT_TRUE(Until([] {
            const CharCliCharacter * me = CharCliGetContext()->playerControlledChar;
            return me && me->m_agent == OWN_AGENT && CharCliPlayerGetName(OTHER_PLAYER) && AgentIsValid(OTHER);
        }));
    }
    void TearDown () override {
        OnGame([] {
            CharCliSetUiTrace(nullptr);
            FriendReset();
            AgentClearAll(true);
            CharCliContextReset();
            MapUnload();
        });
        CharRealmTest::TearDown();
    }
};

TEST_F(CharTextRealmTest, PlayerTextInTwoFragmentsNamesThePlayer) {
    std::wstring coded, expected;
    OnGame([&] {
        coded = TextEncode(500, TEXT_PARAM_PLAYER_FIRST, OTHER_PLAYER, TEXT_PARAM_STR_FIRST, L"a line long enough", 0);
        const std::wstring resolved = TextFilterParams(coded.c_str(), TEXT_PARAM_PLAYER_FIRST, TEXT_PARAM_LAST,
            [] (unsigned player) { return CharCliPlayerGetDisplayName(player); });
        // The realm's players are of sex 0: text 11.
        expected = TextConcatId(resolved.c_str(), 11);
    });
    ASSERT_EQ("", Realm("game texts say 2 6 " + Hex(coded)));
    ASSERT_TRUE(Until([] { return !s_texts.empty(); }));
    OnGame([&] {
        ASSERT_EQ(1u, s_texts.size());
        EXPECT_EQ(expected, s_texts[0]);
        EXPECT_NE(std::wstring::npos, s_texts[0].find(L"Other Player"));
        EXPECT_EQ(0u, CharCliGetContext()->codedText.Count());
        s_texts.clear();
        CharTestIgnore(L"Other Player");
        ASSERT_TRUE(FriendIsIgnored(L"Other Player"));
    });
    // Ignored: nothing; the local player's line after it shows that both were handled.
    ASSERT_EQ("", Realm("game texts say 2 6 " + Hex(coded)));
    ASSERT_EQ("", Realm("game texts say 0 7 " + Hex(coded)));
    ASSERT_TRUE(Until([] { return !s_texts.empty(); }));
    OnGame([&] {
        EXPECT_EQ(1u, s_texts.size());
        EXPECT_EQ(0u, CharCliGetContext()->codedText.Count());
    });
}

TEST_F(CharTextRealmTest, DialogTurnsTheControlledCharacterAndIsNewOnce) {
    ASSERT_EQ("", Realm("game texts dialog 22 3 44"));
    ASSERT_TRUE(Until([] { return s_dialogs.size() == 2; }));
    OnGame([] {
        EXPECT_EQ(OTHER, CharCliDialogGetAgent());
        EXPECT_EQ(3u, s_dialogs[0].kind);
        EXPECT_EQ(OTHER, s_dialogs[0].agent);
        EXPECT_EQ(44u, s_dialogs[0].value);
        EXPECT_EQ(1u, s_dialogs[0].isNew);
        EXPECT_EQ(0u, s_dialogs[1].isNew);
        MapPoint me, other;
        AgentGetPosition(&me, OWN_AGENT);
        AgentGetPosition(&other, OTHER);
        const CAgent * agent = AgentFind(AgentGetContext(), WORLD_ASYNC, OWN_AGENT);
        ASSERT_NE(nullptr, agent);
        EXPECT_NEAR(atan2f(other.y - me.y, other.x - me.x), agent->m_targetAngle, 1e-5f);
        EXPECT_NEAR(2.0943952f, agent->m_rotationRate, 1e-5f);
    });
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace
