#include <gtest/gtest.h>
#include "msgtest.h"
#include "base/rtl/prop.h"

using namespace msgtest;

// Rates come from 512-ms buckets over the last 4096 ms. The test's clock runs far from
// the real one, so traffic of other tests never falls inside its window.
TEST(MsgPerf, RatesOverTheLastBuckets) {
    CContextTime clock(0x40000000);
    EXPECT_EQ(0u, MsgPerfGetBytesPerSec(MSG_PERF_SENT));
    MsgPerfAddBytes(MSG_PERF_SENT, 1000);
    clock.Advance(512);
    MsgPerfAddBytes(MSG_PERF_SENT, 1000);
    clock.Advance(100);
    MsgPerfAddBytes(MSG_PERF_SENT, 500);            // the same bucket
    EXPECT_EQ(1500u * 1000 / 512, MsgPerfGetBytesPerSec(MSG_PERF_SENT));
    clock.Advance(412);
    EXPECT_EQ(1500u * 1000 / 1024, MsgPerfGetBytesPerSec(MSG_PERF_SENT));

    // Each receive call counts its bytes and 52 more, from interactive contexts only.
    MsgConn * conn = MsgConnCreate(nullptr, TEST_CHANNEL, Callback, NO_RECORD_BYTES, nullptr, 0, nullptr);
    const uint8_t junk[100] = { 3, 2 };
    EXPECT_EQ(0, MsgConnReceive(conn, junk, sizeof(junk), nullptr));
    clock.Advance(512);
    PropContext * current = PropContextGet();
    PropContextSet(PropContextNone());
    EXPECT_EQ(0, MsgConnReceive(conn, junk, sizeof(junk), nullptr));
    PropContextSet(current);
    EXPECT_EQ(0, MsgConnReceive(conn, junk, sizeof(junk), nullptr));
    clock.Advance(512);
    EXPECT_EQ(152u * 1000 / 1024, MsgPerfGetBytesPerSec(MSG_PERF_RECEIVED));
    MsgConnDestroy(conn, false, 0);

    // Nothing for more than 4096 ms: no rate.
    clock.Advance(4096 + 512);
    EXPECT_EQ(0u, MsgPerfGetBytesPerSec(MSG_PERF_SENT));
    EXPECT_EQ(0u, MsgPerfGetBytesPerSec(MSG_PERF_RECEIVED));
}
