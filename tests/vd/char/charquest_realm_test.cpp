// The quest log and the explored area against the realm's game server
// (tests/realm/servers/quests.py): a quest the realm adds is described when the client
// asks, marked and completed; an area the realm draws and encodes with its own encoder
// decodes to the realm's bitmap, cell for cell.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "charrealmtest.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/net/cli/netclitest.h"

using namespace netclitest;

namespace {

// Each test gets its own started client and game connection. Code that looks at the client's state
// after that runs inside OnGame, and progress caused by the realm is awaited with Until.
class CharQuestRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        Start();
        ConnectGame();
    }
    void TearDown () override {
        // The client context is reset through OnGame before the base fixture takes its own things
        // down, so no quest or area is carried into the next test.
        OnGame([] { CharCliContextReset(); });
        CharRealmTest::TearDown();
    }
    // Walks the log from cursor 0 until the enumerator returns CHAR_QUEST_NONE. It reads the
    // client's context, so it is called from inside OnGame.
    static bool HasQuest (uint32_t quest) {
        unsigned cursor = 0;
        for (uint32_t q; (q = CharCliQuestEnum(&cursor)) != CHAR_QUEST_NONE;)
            if (q == quest)
                return true;
        return false;
    }
};

TEST_F(CharQuestRealmTest, AQuestIsAddedDescribedMarkedAndCompleted) {
    const uint32_t Q = 40;
    // The tilde arrives as a space (L"Qst one" below), because the command's own words are parted
    // by spaces. An empty answer means the realm took the command, not that the client has the
    // quest yet; hence the wait that follows.
    ASSERT_EQ("", Realm("game quests add 40 Qst~one 100,200 12"));
    ASSERT_TRUE(Until([] {
        uint32_t active;
        return CharCliQuestGetActive(&active, nullptr, nullptr) && active == 40;
    }));
    OnGame([] {
        CharCliQuestInfo info;
        CharCliQuestGetInfo(40, &info);
        EXPECT_STREQ(L"Qst one", info.name);
        CharCliPoint marker;
        uint32_t map;
        CharCliQuestGetActive(nullptr, &marker, &map);
        EXPECT_EQ(100.0f, marker.x);
        EXPECT_EQ(200.0f, marker.y);
        EXPECT_EQ(12u, map);
        // The description comes only on request. The flush pushes the request out now, and the
        // next Until waits for the answer to fill the description.
        CharCliQuestRequestInfo(40);
        MsgConnFlush(NetCliGetGameConn());
    });
    ASSERT_TRUE(Until([] {
        CharCliQuestDescription desc;
        return CharCliQuestGetDescription(40, &desc);
    }));
    OnGame([] {
        CharCliQuestDescription desc;
        ASSERT_TRUE(CharCliQuestGetDescription(40, &desc));
        EXPECT_STREQ(L"desc 40", desc.desc);
        EXPECT_STREQ(L"more 40", desc.desc2);
        EXPECT_STREQ(L"ex", desc.extra);
    });
    // A marker with new coordinates, plane and map, so each value checked below must come from
    // this message and not from the quest's first marker (100, 200 on map 12).
    ASSERT_EQ("", Realm("game char 77 40 300,400 3 14"));
    ASSERT_TRUE(Until([] {
        CharCliQuestInfo info;
        CharCliQuestGetInfo(40, &info);
        return (info.flags & CHAR_CHALLENGE_FLAG_MARKED) != 0;
    }));
    OnGame([] {
        CharCliPoint marker;
        uint32_t map;
        CharCliQuestGetActive(nullptr, &marker, &map);
        EXPECT_EQ(300.0f, marker.x);
        EXPECT_EQ(3u, marker.plane);
        EXPECT_EQ(14u, map);
    });
    ASSERT_EQ("", Realm("game char 74 40"));
    ASSERT_TRUE(Until([] { return CharCliIsQuestCompleted(40); }));
    OnGame([Q] {
        EXPECT_FALSE(HasQuest(Q));
        EXPECT_FALSE(CharCliQuestGetActive(nullptr, nullptr, nullptr));
    });
    // The realm's own count: it still knows the one quest, answered one description request and
    // saw no abandon, so the completion was not taken for one.
    EXPECT_EQ("quests=40 described=1 abandoned=0", Realm("game quests info"));
}

TEST_F(CharQuestRealmTest, AnExploredAreaEqualsTheRealmsBitmap) {
    for (const char * area : { "128 64 7", "256 32 8" }) {
        const std::string hex = Realm(std::string("game quests area ") + area);
        unsigned width = 0, height = 0;
        sscanf(area, "%u %u", &width, &height);
        // One hex digit holds four cells: 128 x 64 = 8192 cells give 2048 digits, or 1024 bytes.
        ASSERT_EQ((size_t)width * height / 4, hex.size()) << area;
        std::vector<uint8_t> expect(hex.size() / 2);
        for (size_t i = 0; i < expect.size(); ++i)
            expect[i] = (uint8_t)std::stoul(hex.substr(2 * i, 2), nullptr, 16);
        // The dimensions alone would not prove that the data is in. The reception buffer is empty
        // again once the area has been decoded, so both conditions are needed.
        ASSERT_TRUE(Until([&] {
            uint32_t dims[2];
            CharCliGetMapDims(dims);
            return dims[0] == width && dims[1] == height && CharCliGetContext()->accumMapInitData.Count() == 0;
        })) << area;
        OnGame([&] {
            unsigned words;
            const uint32_t * bits = CharCliGetMapBits(&words);
            ASSERT_EQ(expect.size(), (size_t)words * 4);
            // The client keeps 32-bit words and the realm sends bytes. They compare directly on a
            // little-endian machine, where cell 8 is bit 0 of byte 1 in both.
            EXPECT_EQ(0, memcmp(expect.data(), bits, expect.size())) << area;
        });
    }
}

} // namespace
