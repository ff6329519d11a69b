// Attribute changes against the realm's game server, which owns the ranks and points and
// confirms each request in order (tests/realm/servers/attribs.py): a raise shows at
// once, goes out with sequence 0 and is settled by the server's answer; while the server
// holds a request, its old rank shows with the pending raise on top until it confirms.
#include <windows.h>
#include <string>
#include "charrealmtest.h"
#include "vd/char/charlocal.h"
#include "vd/net/cli/netclitest.h"

using namespace netclitest;

namespace {

// On the game thread: the entries 0x10000030 showed, as {attrib, base}.
std::vector<std::pair<uint32_t, uint32_t>> s_shown;

void OnAttribChanged (uint32_t msgId, const void * data) {
    if (msgId == CHAR_UI_MSG_ATTRIB_CHANGED) {
        const CharCliAttribChanged * changed = (const CharCliAttribChanged *)data;
        s_shown.push_back({ changed->entry->attrib, changed->entry->baseValue });
    }
}

class CharBuildRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        Start();
        ConnectGame();
        OnGame([] {
            s_shown.clear();
            CharCliSetUiTrace(OnAttribChanged);
        });
    }
    void TearDown () override {
        OnGame([] {
            CharCliSetUiTrace(nullptr);
            CharCliContextReset();
        });
        CharRealmTest::TearDown();
    }
    // Sends what the calls queued and waits until the realm logged one more message than
    // before (counted ahead of the calls: a full buffer may go out at once).
    std::string SendOne (unsigned before) {
        OnGame([] { MsgConnFlush(NetCliGetGameConn()); });
        EXPECT_EQ(before + 1, RealmWait("game", "chars", before + 1));
        const std::string all = Realm("game chars");
        return all.substr(all.rfind('|') == std::string::npos ? 0 : all.rfind('|') + 1);
    }
    static uint32_t Base (uint32_t attrib) {
        const CharCliAttribEntry * entry = CharCliAttribGet(OWN_AGENT, attrib);
        return entry ? entry->baseValue : ~0u;
    }
    static unsigned Pending () {
        unsigned index;
        const CharCliAttribState * state = CharCliGetContext()->attribStates.FindSorted(OWN_AGENT, &index);
        return state ? state->mods.Count() : ~0u;
    }
};

TEST_F(CharBuildRealmTest, RaisesSettleAndHeldOnesStayPending) {
    ASSERT_EQ("", Realm("game attribs attribs 17,18,19,20,21,22,24,25"));
    ASSERT_EQ("", Realm("game attribs give 21 1 2 20"));
    ASSERT_TRUE(Until([] { return CharCliAttribGet(OWN_AGENT, 25) && CharCliAttribGet(OWN_AGENT, 25)->cost == 1; }));

    // Shown at once, sent with sequence 0, settled by 60, 57 and 55.
    unsigned before = RealmCount("game", "chars");
    OnGame([] {
        s_shown.clear();
        CharCliAttribIncrease(OWN_AGENT, 18);
        ASSERT_EQ(1u, s_shown.size());
        EXPECT_EQ(18u, s_shown[0].first);
        EXPECT_EQ(1u, s_shown[0].second);
    });
    EXPECT_EQ("15 21 0 18", SendOne(before));
    ASSERT_TRUE(Until([] { return Pending() == 0; }));
    OnGame([] {
        EXPECT_EQ(1u, Base(18));
        EXPECT_EQ(19, CharCliAttribGetPointsAvail(OWN_AGENT));
    });
    EXPECT_EQ("rank=1 points=19 held=0 answered=1", Realm("game attribs info 18"));

    // Held: the server's old rank comes back with the pending raise on top.
    ASSERT_EQ("", Realm("game attribs hold on"));
    before = RealmCount("game", "chars");
    OnGame([] { CharCliAttribIncrease(OWN_AGENT, 18); });
    EXPECT_EQ("15 21 0 18", SendOne(before));
    OnGame([] { s_shown.clear(); });
    ASSERT_EQ("", Realm("game attribs resend 18"));
    ASSERT_TRUE(Until([] { return !s_shown.empty(); }));
    OnGame([] {
        EXPECT_EQ(2u, Base(18));
        EXPECT_EQ(1u, Pending());
        EXPECT_EQ(17, CharCliAttribGetPointsAvail(OWN_AGENT));
    });
    ASSERT_EQ("", Realm("game attribs hold off"));
    ASSERT_TRUE(Until([] { return Pending() == 0; }));
    OnGame([] {
        EXPECT_EQ(2u, Base(18));
        EXPECT_EQ(17, CharCliAttribGetPointsAvail(OWN_AGENT));
    });
}

// What the server sends on its own: a score of 4 slices in columns 0 and 2 from the 24
// words sent ahead in two 192s, one more slice, and a hero of the pool activated and
// deactivated, with a pet beside it.
TEST_F(CharBuildRealmTest, ScoreHeroesAndPetsFromTheServer) {
    std::string first, second;
    for (unsigned i = 0; i < 24; ++i)
        (i < 16 ? first : second) += (i % 16 ? "," : "") + std::to_string(100 + i);
    ASSERT_EQ("", Realm("game char 192 " + first));
    ASSERT_EQ("", Realm("game char 192 " + second));
    ASSERT_EQ("", Realm("game char 194 4 5"));
    ASSERT_TRUE(Until([] { return CharCliScoreGetSliceCount() == 4; }));
    OnGame([] {
        TArray<uint32_t> column;
        CharCliScoreGetColumn(2, 2, &column);
        ASSERT_EQ(4u, column.Count());
        EXPECT_EQ(114u, column[0]);
        EXPECT_EQ(123u, column[3]);
        EXPECT_EQ(0u, CharCliGetContext()->scoreData.Count());
    });
    ASSERT_EQ("", Realm("game char 192 7,8,9"));
    ASSERT_EQ("", Realm("game char 195 4 2"));
    ASSERT_TRUE(Until([] { return CharCliScoreGetSliceCount() == 5; }));
    OnGame([] {
        TArray<uint32_t> column;
        CharCliScoreGetColumn(1, 1, &column);
        ASSERT_EQ(5u, column.Count());
        EXPECT_EQ(8u, column[4]);
        unsigned cursor = 1;
        EXPECT_EQ(1u, CharCliScoreEnum(&cursor));
        EXPECT_EQ(2u, CharCliScoreEnum(&cursor));
        EXPECT_EQ(0u, CharCliScoreEnum(&cursor));
    });

    ASSERT_EQ("", Realm("game char 115 12 20 1 2 3 4 5 0"));
    ASSERT_EQ("", Realm("game char 114 12 40 900 1"));
    ASSERT_EQ("", Realm("game char 179 41 40 Rex 1 2 0"));
    ASSERT_TRUE(Until([] {
        unsigned cursor = 0;
        return CharCliHeroFindByAgent(40) && CharCliPetEnum(&cursor) == 41;
    }));
    OnGame([] {
        EXPECT_EQ(40u, CharCliHeroFind(12)->agentId);
        EXPECT_EQ(900u, CharCliHeroFindByAgent(40)->inventory);
        CharCliPetInfo pet;
        ASSERT_TRUE(CharCliPetGet(41, &pet));
        EXPECT_EQ(std::wstring(L"Rex"), std::wstring(pet.name));
        EXPECT_EQ(40u, pet.owner);
    });
    ASSERT_EQ("", Realm("game char 117 40"));
    ASSERT_TRUE(Until([] { return !CharCliHeroFindByAgent(40); }));
    OnGame([] { EXPECT_EQ(0u, CharCliHeroFind(12)->agentId); });
}

} // namespace
