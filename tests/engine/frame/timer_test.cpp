// Frame timers: expiry by rendered time, repeats, kills, frames dying in their handlers,
// the order of frames and timers set while timers advance.
#include <string>
#include "frametest.h"

using namespace frametest;

namespace {

struct Expiry {
    char     proc;
    uint32_t code;
    float    elapsed;
};

std::vector<Expiry> s_expiries;

// The procedure records its timer messages and then runs then (when given).
void Timers (char name, std::function<void (const FrameMsgHdr & hdr, const FrameMsgTimer & msg)> then = nullptr) {
    Behave(name).react = [name, then] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_TIMER) {
            const FrameMsgTimer & msg = *(const FrameMsgTimer *)data;
            s_expiries.push_back({ name, msg.code, msg.elapsed });
            if (then)
                then(hdr, msg);
        }
        return 0;
    };
}

std::string Fired () {
    std::string out;
    for (const Expiry & e : s_expiries)
        out += (out.empty() ? "" : " ") + std::string(1, e.proc) + std::to_string(e.code);
    s_expiries.clear();
    return out;
}

class TimerTest : public FrameTest {
protected:
    void SetUp () override {
        FrameTest::SetUp();
        s_expiries.clear();
    }
};

TEST_F(TimerTest, TimersCountRenderedTimeAndFireOnce) {
    Timers('A');
    const FrameId a = Create(0, 'A');
    FrameTimerSet(a, 7, 0.5f);
    FrameTimersUpdateAll(0.2f);
    FrameTimersUpdateAll(0.2f);
    EXPECT_EQ("", Fired());
    FrameTimersUpdateAll(0.2f);
    ASSERT_EQ(1u, s_expiries.size());
    EXPECT_NEAR(0.6f, s_expiries[0].elapsed, 1e-5);
    EXPECT_EQ("A7", Fired());
    FrameTimersUpdateAll(1);
    EXPECT_EQ("", Fired());

    // The same id twice runs twice, in the order set; a kill takes both.
    FrameTimerSet(a, 1, 0);
    FrameTimerSet(a, 2, 0);
    FrameTimerSet(a, 1, 0);
    FrameTimersUpdateAll(0.01f);
    EXPECT_EQ("A1 A2 A1", Fired());
    FrameTimerSet(a, 1, 0);
    FrameTimerSet(a, 1, 0.1f);
    FrameTimerSet(a, 3, 0);
    FrameTimerKill(a, 1);
    FrameTimerKill(a, 99);
    FrameTimersUpdateAll(1);
    EXPECT_EQ("A3", Fired());
}

TEST_F(TimerTest, FramesRunInTheOrderTheyLastSetATimer) {
    Timers('A');
    Timers('B');
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'B');
    FrameTimerSet(a, 1, 0);
    FrameTimerSet(b, 2, 0);
    FrameTimerSet(a, 3, 0.5f);      // a moves behind b
    FrameTimersUpdateAll(0.5f);
    EXPECT_EQ("B2 A1 A3", Fired());
}

TEST_F(TimerTest, AFrameDestroyedByItsHandlerGetsNoMoreTimers) {
    Timers('A', [] (const FrameMsgHdr & hdr, const FrameMsgTimer &) { FrameDestroy(hdr.frameId); });
    Timers('B');
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'B');
    FrameTimerSet(a, 1, 0);
    FrameTimerSet(a, 2, 0);
    FrameTimerSet(b, 3, 0);
    FrameTimersUpdateAll(0.1f);
    EXPECT_EQ("A1 B3", Fired());
    EXPECT_FALSE(FrameIsValid(a));

    // A handler that destroys another frame with timers due in this render.
    const FrameId c = Create(0, 'C');
    Timers('D', [c] (const FrameMsgHdr &, const FrameMsgTimer &) { FrameDestroy(c); });
    Timers('C');
    const FrameId d = Create(0, 'D');
    FrameTimerSet(d, 4, 0);
    FrameTimerSet(c, 5, 0);
    FrameTimersUpdateAll(0.1f);
    EXPECT_EQ("D4", Fired());
    (void)d;
}

TEST_F(TimerTest, ATimerSetWhileTimersAdvanceCountsFromTheNextRender) {
    // The handler of timer 1 rearms it: no second expiry in the same render, and the
    // frame's other timer advances once per render, not once per visit.
    Timers('A', [] (const FrameMsgHdr & hdr, const FrameMsgTimer & msg) {
        if (msg.code == 1)
            FrameTimerSet(hdr.frameId, 1, 0);
    });
    const FrameId a = Create(0, 'A');
    FrameTimerSet(a, 1, 0);
    FrameTimerSet(a, 2, 0.5f);
    FrameTimersUpdateAll(0.2f);
    EXPECT_EQ("A1", Fired());
    FrameTimersUpdateAll(0.2f);
    EXPECT_EQ("A1", Fired());
    FrameTimersUpdateAll(0.2f);
    // The rearmed timer lies behind timer 2 now.
    ASSERT_EQ(2u, s_expiries.size());
    EXPECT_NEAR(0.6f, s_expiries[0].elapsed, 1e-5);
    EXPECT_EQ("A2 A1", Fired());
    FrameTimerKill(a, 1);
    FrameTimersUpdateAll(0.2f);
    EXPECT_EQ("", Fired());
}

} // namespace
