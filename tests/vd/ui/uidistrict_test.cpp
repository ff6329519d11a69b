// District counts: one request per map and kind while one is pending or fresh, replies
// stored and broadcast, failed and lost replies that do not block the next request, and
// the purge and reset; then account features by unlock type.
#include "uitest.h"
#include <cstring>
#include <vector>
#include "engine/event/event.h"
#include "vd/account/accountlocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/uiaccount.h"
#include "vd/ui/uidistrict.h"

using namespace uitest;

namespace {

struct Sent {
    uint32_t gameType, kind, map;
};
std::vector<Sent> s_sent;
unsigned          s_logins;
bool              s_sessionActive;

const UiNetCalls s_recorder = {
    [] { return s_sessionActive; },
    [] { ++s_logins; },
    [] (uint32_t gameType, uint32_t kind, uint32_t map) { s_sent.push_back({ gameType, kind, map }); },
    [] (const wchar_t *, const uint8_t *, unsigned, const void *) {},
};

class UiDistrictTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        s_sent.clear();
        DistrictBroadcasts().clear();
        s_logins = 0;
        s_sessionActive = true;
        UiSetNetCalls(&s_recorder);
        StartRoot();
        FrameCreate(Game(), 0, 40, DistrictCountsProc, nullptr, nullptr);
    }
    void TearDown () override {
        UiTest::TearDown();
        UiSetNetCalls(nullptr);
    }
    // The login-server client's reply as it posts it: {code, key, bytes} and the record.
    void Reply (uint32_t map, uint32_t kind, uint32_t error, uint32_t base, unsigned recordBytes = 64) {
        struct {
            uint32_t             header[3];
            NetCliDistrictCounts counts;
        } post = { { NET_RESULT_DISTRICT_COUNTS, 0, recordBytes }, {} };
        post.counts.error = error;
        post.counts.values[0] = 1;
        post.counts.values[1] = map;
        post.counts.values[2] = kind;
        for (unsigned i = 0; i < NET_DISTRICT_SLOTS; ++i)
            post.counts.counts[i] = base + i;
        Raise(EVENT_NET, 12 + recordBytes, &post);
    }
};

TEST_F(UiDistrictTest, OneRequestWhilePendingOrFresh) {
    EXPECT_EQ(0u, DistrictCountsGetStatus(40, 1));
    DistrictCountsRequest(40, 1);
    DistrictCountsRequest(40, 1);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(40u, s_sent[0].map);
    EXPECT_EQ(1u, s_sent[0].kind);
    EXPECT_EQ(0u, s_logins) << "the session renews itself";
    EXPECT_EQ(1u, DistrictCountsGetStatus(40, 1));
    EXPECT_EQ(0u, DistrictCountsGet(40, 1, 10));

    // Another kind of the same map is another record.
    DistrictCountsRequest(40, 2);
    EXPECT_EQ(2u, s_sent.size());

    Reply(40, 1, 0, 100);
    ASSERT_EQ(1u, DistrictBroadcasts().size());
    EXPECT_EQ(40u, DistrictBroadcasts()[0].map);
    EXPECT_EQ(1u, DistrictBroadcasts()[0].kind);
    for (unsigned language = 0; language < DISTRICT_COUNTS_LANGUAGES; ++language)
        EXPECT_EQ(100 + language, DistrictCountsGet(40, 1, language));

    // Fresh for 31 s; status 2 after 30999 ms, the counts still readable.
    Turn(30000);
    DistrictCountsRequest(40, 1);
    EXPECT_EQ(2u, s_sent.size());
    EXPECT_EQ(1u, DistrictCountsGetStatus(40, 1));
    Turn(1000);
    EXPECT_EQ(2u, DistrictCountsGetStatus(40, 1));
    EXPECT_EQ(105u, DistrictCountsGet(40, 1, 5));
    DistrictCountsRequest(40, 1);
    EXPECT_EQ(3u, s_sent.size());

    // Without a session that renews itself, a login goes first.
    s_sessionActive = false;
    DistrictCountsRequest(41, 1);
    EXPECT_EQ(1u, s_logins);
    EXPECT_EQ(4u, s_sent.size());

    // Eleven languages, and the program's own callers never ask past them.
    EXPECT_DEATH(DistrictCountsGet(40, 1, DISTRICT_COUNTS_LANGUAGES),
        "language < marrsize\\(DistrictCounts::QueryRecord, districtCounts\\)");
}

// A lost reply: the request is sent again once it has waited 31 s; a failed reply ends
// the wait at once and is broadcast with the counts held before.
TEST_F(UiDistrictTest, FailedAndLostRepliesDoNotBlockTheNextRequest) {
    DistrictCountsRequest(40, 1);
    Turn(30000);
    DistrictCountsRequest(40, 1);
    EXPECT_EQ(1u, s_sent.size());
    Turn(1000);
    DistrictCountsRequest(40, 1);
    EXPECT_EQ(2u, s_sent.size());

    Reply(40, 1, 0, 7);
    Turn(31000);
    DistrictCountsRequest(40, 1);
    ASSERT_EQ(3u, s_sent.size());
    Reply(40, 1, 5, 900);
    ASSERT_EQ(2u, DistrictBroadcasts().size());
    EXPECT_EQ(7u, DistrictCountsGet(40, 1, 0)) << "the old counts stay";
    DistrictCountsRequest(40, 1);
    EXPECT_EQ(4u, s_sent.size()) << "no longer pending";
}

TEST_F(UiDistrictTest, PurgeAndResetDropRecords) {
    DistrictCountsRequest(40, 1);      // never answered
    DistrictCountsRequest(41, 1);
    Reply(41, 1, 0, 1);
    DistrictCountsPurge();
    EXPECT_EQ(0u, DistrictCountsGetStatus(40, 1)) << "unanswered records go";
    EXPECT_EQ(1u, DistrictCountsGetStatus(41, 1)) << "a recent answer stays";
    DistrictCountsRequest(40, 1);
    EXPECT_EQ(3u, s_sent.size()) << "the purged record is asked again";

    // A reply for a purged record is dropped without a broadcast.
    DistrictCountsPurge();
    DistrictBroadcasts().clear();
    Reply(40, 1, 0, 50);
    EXPECT_TRUE(DistrictBroadcasts().empty());
    EXPECT_EQ(0u, DistrictCountsGetStatus(40, 1));

    Turn(301000);
    DistrictCountsPurge();
    EXPECT_EQ(0u, DistrictCountsGetStatus(41, 1)) << "old answers go";

    DistrictCountsRequest(42, 3);
    DistrictCountsReset();
    EXPECT_EQ(0u, DistrictCountsGetStatus(42, 3));
}

// Replies that are not what the client posts for district counts change nothing.
TEST_F(UiDistrictTest, MalformedRepliesAreDropped) {
    DistrictCountsRequest(40, 1);
    Reply(40, 1, 0, 3, 60);             // short of a record
    Reply(40, 2, 0, 3);                 // a kind never asked for
    EXPECT_TRUE(DistrictBroadcasts().empty());
    EXPECT_EQ(0u, DistrictCountsGet(40, 1, 0));
    EXPECT_EQ(1u, DistrictCountsGetStatus(40, 1));
}

TEST(UiAccountFeature, UnlockTypesNameAndCountTheirFeatures) {
    AccountCliReset();
    // Each feature as the game server sends it: {feature, total, used}.
    const uint32_t available[][2] = { { 5, 4 }, { 36, 6 }, { 4, 1 }, { 2, 2 }, { 44, 1 }, { 3, 7 }, { 45, 9 }, { 1, 8 } };
    for (const auto & a : available) {
        const uint32_t msg[] = { 16, a[0], a[1] + 3, 3 };
        EXPECT_EQ(1, AccountCliRecvDef(16)->dispatch(msg, nullptr));
    }
    const struct Case { uint32_t type; uint32_t name; uint32_t count; } cases[] = {
        { 0, 2076, 4 }, { 1, 78987, 6 }, { 2, 2077, 1 }, { 3, 2074, 3 }, { 4, 2075, 16 },
    };
    for (const Case & c : cases) {
        EXPECT_EQ(c.name, UiAccountFeatureGetName(c.type)) << c.type;
        EXPECT_EQ(c.count, UiAccountFeatureGetCount(c.type)) << c.type;
    }
    const uint32_t types[][2] = { { 2, 3 }, { 44, 3 }, { 3, 4 }, { 45, 4 }, { 4, 2 }, { 5, 0 }, { 36, 1 }, { 1, 5 },
                                  { 0, 5 }, { 131, 5 }, { 0xFFFFFFFF, 5 } };
    for (const auto & t : types)
        EXPECT_EQ(t[1], UiAccountFeatureGetType(t[0])) << t[0];
    AccountCliReset();
}

} // namespace
