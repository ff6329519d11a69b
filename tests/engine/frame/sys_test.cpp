// The frame system on an event context of its own: start-up, the tick's smoothing, the
// render sequence, minimised windows and the playback capture. The context runs on a
// platform of the test's (no workers); the test raises its ticks and renders itself.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <string>
#include <vector>
#include "support/ddirecorder.h"
#include "support/framesys.h"
#include "frametest.h"

using namespace frametest;

namespace {

class SysTest : public ::testing::Test {
protected:
    void SetUp () override { Start(EVENT_CONTEXT_FLAG_INTERACTIVE); }
    void Start (unsigned flags) {
        for (char name = 'A'; name <= 'Z'; ++name)
            Behave(name) = ProcSetup();
        g_trace.Clear();
        FrameIdReclaim();
        FrameFontSetScale(0);
        m_sys.Start(flags);
        m_context = m_sys.m_context;
        m_device = m_sys.m_device;
    }
    void TearDown () override {
        g_trace.Clear();
        m_sys.Stop();
        FrameIdReclaim();
        for (char name = 'A'; name <= 'Z'; ++name)
            Behave(name) = ProcSetup();
    }
    void Raise (unsigned id, uint32_t value) { m_sys.Raise(id, value); }
    void Resize (uint32_t width, uint32_t height) { m_sys.Resize(width, height); }
    void Turn (uint32_t ms) { m_sys.Turn(ms); }
    // A frame of procedure `name` that records the broadcasts it subscribes to.
    FrameId Listener (char name, std::initializer_list<uint32_t> msgs) {
        Behave(name).react = [this] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_TICK)
                m_ticks.push_back(*(const FrameMsgTick *)data);
            else if (hdr.msgId == FRAME_MSG_BEFORE_DRAW)
                m_drawn.push_back(((const FrameMsgBeforeDraw *)data)->elapsed);
            return 0;
        };
        const FrameId id = FrameCreate(0, 0, 0, Proc(name), nullptr, nullptr);
        for (uint32_t msg : msgs)
            FrameSubscribeMsg(id, msg);
        return id;
    }

    ddirec::CRecorder          m_driver;
    framesys::CFrameSystem     m_sys;
    EventContext *             m_context = nullptr;
    HGrDevice                  m_device = nullptr;
    std::vector<FrameMsgTick>  m_ticks;
    std::vector<float>         m_drawn;
};

TEST_F(SysTest, TicksAreSmoothedAndTheCarryKeepsTheSum) {
    Listener('A', { FRAME_MSG_TICK });
    double raw = 0, smoothed = 0;
    for (int i = 0; i < 40; ++i) {
        Raise(EVENT_TICK, 16);
        raw += 0.016;
        smoothed += m_ticks.back().smoothed;
    }
    EXPECT_NEAR(0.03f + (0.016f - 0.03f) * 0.125f, m_ticks[0].smoothed, 1e-6) << "an eighth of the way from 0.03";
    EXPECT_NEAR(0.016, m_ticks.back().smoothed, 0.002);
    EXPECT_NEAR(raw, smoothed, 0.02) << "the carry gives back what smoothing held";

    // A long step passes through with the carry.
    Raise(EVENT_TICK, 300);
    raw += 0.3;
    smoothed += m_ticks.back().smoothed;
    EXPECT_NEAR(raw, smoothed, 1e-4);
    EXPECT_NEAR(0.3f, m_ticks.back().raw, 1e-6);

    // A tick of 0 ms still broadcasts while the average is positive.
    const size_t before = m_ticks.size();
    Raise(EVENT_TICK, 0);
    ASSERT_EQ(before + 1, m_ticks.size());
    EXPECT_GT(m_ticks.back().smoothed, 0);
}

TEST_F(SysTest, NothingIsDrawnWithoutAScreenAndTheTimeMeanwhileIsOneStepOfAtMostASecond) {
    Listener('A', { FRAME_MSG_BEFORE_DRAW });
    float width = 0, height = 0;
    FrameScreenGetUnits(&width, &height);
    EXPECT_FLOAT_EQ(1024, width) << "no screen size known: 1024 x 768";
    EXPECT_FLOAT_EQ(768, height);
    Turn(16);
    EXPECT_TRUE(m_drawn.empty()) << "nothing drawn until the first resize";

    Resize(1000, 800);
    Turn(16);
    ASSERT_EQ(1u, m_drawn.size());
    Resize(0, 0);
    for (int i = 0; i < 5; ++i)
        Turn(100);
    EXPECT_EQ(1u, m_drawn.size()) << "a minimised window draws nothing";
    Resize(1000, 800);
    Turn(16);
    ASSERT_EQ(2u, m_drawn.size());
    EXPECT_GT(m_drawn.back(), 0.3f) << "the time spent minimised";
    for (int i = 0; i < 20; ++i)
        Turn(100);
    Resize(0, 0);
    for (int i = 0; i < 30; ++i)
        Turn(100);
    Resize(1000, 800);
    Turn(16);
    EXPECT_FLOAT_EQ(1, m_drawn.back()) << "at most one second";
}

TEST_F(SysTest, TheRenderSequence) {
    Resize(1000, 800);
    Turn(16);
    // A frame that draws, a timer due now and a child waiting for its layout.
    const FrameId a = Listener('A', { FRAME_MSG_RENDER_TICK, FRAME_MSG_BEFORE_DRAW, FRAME_MSG_AFTER_DRAW });
    FrameSetRect(a, { 10, 10 }, { 100, 100 });
    Turn(16);
    const FrameId b = FrameCreate(a, 0, 0, Proc('B'), nullptr, nullptr);
    FrameSetRect(b, { 0, 0 }, { 10, 10 });
    FrameInvalidateContent(a);
    FrameTimerSet(a, 7, 0);
    Resize(900, 700);
    g_trace.Clear();
    m_driver.Clear();
    Turn(16);
    EXPECT_EQ("A60 A55 A48 B48 A67 A8 B8 A68", g_trace.Of({ FRAME_MSG_RENDER_TICK, FRAME_MSG_TIMER, FRAME_MSG_PLACED,
        FRAME_MSG_BEFORE_DRAW, FRAME_MSG_RENDER, FRAME_MSG_AFTER_DRAW })) << "60, timers, layout, 67, content, 68";
    // On the device: the clear, then the interface, then the present.
    std::string device;
    for (const ddirec::Record & record : m_driver.Records()) {
        if (record.command == DDI_CMD_CLEAR)
            device += 'c';
        else if (record.command == DDI_CMD_DRAW_BATCH)
            device += 'd';
        else if (record.command == DDI_CMD_PRESENT)
            device += 'p';
    }
    EXPECT_EQ('c', device.front()) << device;
    EXPECT_EQ('p', device.back()) << device;
    EXPECT_NE(std::string::npos, device.find('d')) << device;
    // The device discards its back buffer at each present: every render clears, with
    // or without a resize.
    g_trace.Clear();
    m_driver.Clear();
    Turn(16);
    device.clear();
    for (const ddirec::Record & record : m_driver.Records())
        device += record.command == DDI_CMD_CLEAR ? "c" : "";
    EXPECT_EQ("c", device) << "a render without a resize clears too";
}

// A frame laid out under a pointer that has not moved learns that the pointer is over it
// in the render that lays it out, before anything is drawn.
TEST_F(SysTest, TheMouseIsRoutedAgainAfterTheLayoutPass) {
    Resize(1000, 800);
    Turn(16);
    m_sys.Raise(EVENT_MOUSE_MOVE, EventMouseData { EVENT_BUTTON_NONE, 0, 0.5f, 0.5f, 0, 0 });
    Turn(16);
    const FrameId a = Listener('A', { FRAME_MSG_BEFORE_DRAW });
    FrameSetRect(a, { 450, 350 }, { 100, 100 });
    g_trace.Clear();
    Turn(16);
    EXPECT_EQ("A48 A35 A67", g_trace.Of({ FRAME_MSG_PLACED, FRAME_MSG_MOUSE_OVER, FRAME_MSG_BEFORE_DRAW }));
}

// The pointer's place belongs to the window it moved on: a frame system started again
// routes nothing to a frame under it until the pointer moves on the new one.
TEST_F(SysTest, AFrameSystemStartedAgainHasSeenNoPointer) {
    Resize(1000, 800);
    Turn(16);
    m_sys.Raise(EVENT_MOUSE_MOVE, EventMouseData { EVENT_BUTTON_NONE, 0, 0.5f, 0.5f, 0, 0 });
    Turn(16);
    TearDown();
    Start(EVENT_CONTEXT_FLAG_INTERACTIVE);
    Resize(1000, 800);
    Turn(16);
    const FrameId a = Listener('A', { FRAME_MSG_BEFORE_DRAW });
    FrameSetRect(a, { 450, 350 }, { 100, 100 });
    g_trace.Clear();
    Turn(16);
    EXPECT_EQ("A48 A67", g_trace.Of({ FRAME_MSG_PLACED, FRAME_MSG_MOUSE_OVER, FRAME_MSG_BEFORE_DRAW }));
    m_sys.Raise(EVENT_MOUSE_MOVE, EventMouseData { EVENT_BUTTON_NONE, 0, 0.5f, 0.5f, 0, 0 });
    EXPECT_TRUE(FrameIsMouseOver(a)) << "once it moves";
}

// A playback in a folder holding "Capture" writes every frame there (checked by
// capture_check.py, which runs this test in a folder of its own).
class CaptureTest : public SysTest {
protected:
    void SetUp () override {
        if (GetFileAttributesW(L"Capture") == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no Capture folder here";
        m_driver.backBufferDims = { FRAME_CAPTURE_WIDTH, FRAME_CAPTURE_HEIGHT };
        Start(EVENT_CONTEXT_FLAG_INTERACTIVE | EVENT_CONTEXT_FLAG_PLAYBACK);
    }
    void TearDown () override {
        if (m_context)
            SysTest::TearDown();
    }
};

TEST_F(CaptureTest, ReplayedFramesAreWrittenAsBitmaps) {
    EXPECT_EQ(FRAME_CAPTURE_WIDTH, GrDeviceGetModeMetric(m_device, 1, 10));
    EXPECT_EQ(FRAME_CAPTURE_HEIGHT, GrDeviceGetModeMetric(m_device, 1, 11));
    Resize(FRAME_CAPTURE_WIDTH, FRAME_CAPTURE_HEIGHT);
    for (int i = 0; i < 3; ++i)
        Turn(16);
    for (unsigned n = 0; n < 3; ++n) {
        wchar_t path[32];
        swprintf(path, 32, L"Capture\\%08u.bmp", n);
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path)) << n;
    }
}

} // namespace
