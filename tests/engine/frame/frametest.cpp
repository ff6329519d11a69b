/*
 * Gives each letter from 'A' to 'Z' a frame procedure that logs its messages and then acts as its
 * setup says. These procedures end in Handle, which appends to g_trace and looks up s_setups;
 * Behave and Geometry change those setups, and Trace turns the log into strings for comparison.
 * Log and setups are global, so the fixtures reset them around each test.
 */
#include "frametest.h"
#include <array>
#include <utility>

namespace frametest {

Trace g_trace;

namespace {

ProcSetup s_setups[26];

uint32_t Handle (char name, const FrameMsgHdr & hdr, void * data, void * result) {
    Call call = { name, hdr.frameId, hdr.msgId, hdr.reserved, hdr.classFlags, 0 };
    // What data means depends on the message: here it points at the create param, below it is
    // itself the value or points at a notify record.
    if (hdr.msgId == FRAME_MSG_CREATE)
        call.value = (uintptr_t)*(void **)data;
    else if (hdr.msgId == FRAME_MSG_ACTIVATE || hdr.msgId == FRAME_MSG_ENABLED || hdr.msgId == FRAME_MSG_SHOWN)
        call.value = (uintptr_t)data;
    else if (hdr.msgId == FRAME_MSG_NOTIFY || hdr.msgId == FRAME_MSG_CHILD_NOTIFY)
        call.value = ((const FrameNotifyMsg *)data)->notifyId;
    // Logged before the reaction runs, so messages that the reaction sends come after this one in
    // the trace.
    g_trace.calls.push_back(call);

    ProcSetup & setup = s_setups[name - 'A'];
    // The base is filled in before the reaction, which can therefore still change it.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS && setup.base) {
        FrameMsgBaseClass * rec = (FrameMsgBaseClass *)data;
        rec->baseProc = Proc(setup.base);
        rec->baseFlags = setup.baseFlags;
        // Without setBaseParam the record keeps the param it came with.
        if (setup.setBaseParam)
            rec->baseParam = setup.baseParam;
    }
    return setup.react ? setup.react(hdr, data, result) : 0;
}

template <char NAME>
uint32_t TraceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return Handle(NAME, hdr, data, result);
}

// A plain function pointer can't carry a letter, so each letter gets an instance of its own: index
// 0 is 'A', index 25 is 'Z'.
template <size_t... I>
std::array<FrameProc, 26> MakeProcs (std::index_sequence<I...>) {
    return { { &TraceProc<(char)('A' + I)>... } };
}

const std::array<FrameProc, 26> s_procs = MakeProcs(std::make_index_sequence<26>());

bool Wanted (const Call & call, std::initializer_list<uint32_t> msgs) {
    if (!msgs.size())
        return true;
    for (uint32_t msg : msgs) {
        if (call.msg == msg)
            return true;
    }
    return false;
}

std::string Join (const std::vector<Call> & calls, std::initializer_list<uint32_t> msgs, bool values, FrameId frame) {
    std::string out;
    for (const Call & call : calls) {
        // Frame 0 means calls to any frame count.
        if (!Wanted(call, msgs) || (frame && call.frame != frame))
            continue;
        if (!out.empty())
            out += ' ';
        out += call.proc;
        out += std::to_string(call.msg);
        if (values)
            out += ':' + std::to_string(call.value);
    }
    return out;
}

} // namespace

std::string Trace::Of (std::initializer_list<uint32_t> msgs) const {
    return Join(calls, msgs, false, 0);
}

std::string Trace::WithValues (std::initializer_list<uint32_t> msgs) const {
    return Join(calls, msgs, true, 0);
}

std::string Trace::OfFrame (FrameId frame, std::initializer_list<uint32_t> msgs) const {
    return Join(calls, msgs, false, frame);
}

unsigned Trace::Count (char proc, uint32_t msg) const {
    unsigned count = 0;
    for (const Call & call : calls)
        count += call.proc == proc && call.msg == msg;
    return count;
}

FrameProc Proc (char name) {
    return s_procs[name - 'A'];
}

ProcSetup & Behave (char name) {
    return s_setups[name - 'A'];
}

void Geometry (char name, FrameSizeF size, FrameRectF insets) {
    ProcSetup & setup = Behave(name);
    // A copy, not a reference: the new reaction replaces setup.react and would otherwise call
    // itself without end.
    auto previous = setup.react;
    // The latest geometry wins over an earlier one.
    setup.react = [size, insets, previous] (const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
        // The earlier reaction runs first, so its size or insets are overwritten below, yet its
        // return value is kept.
        const uint32_t answer = previous ? previous(hdr, data, result) : 0;
        if (hdr.msgId == FRAME_MSG_MEASURE)
            *((FrameMsgMeasure *)data)->answer = size;
        else if (hdr.msgId == FRAME_MSG_INSETS)
            *(FrameRectF *)result = insets;
        return answer;
    };
}

void ScreenReset () {
    FrameFontSetScale(0);
    FrameSetScreenSize(1000, 800);
}

uint32_t PassDown (const FrameMsgHdr & hdr, void * data, void * result) {
    // Each such procedure in the chain adds its own 1: two of them above a base that answers 5
    // give 7.
    return hdr.msgId >= FRAME_MSG_EX ? FrameDefProc(hdr, data, result) + 1 : 0;
}

void FrameTest::SetUp () {
    for (ProcSetup & setup : s_setups)
        setup = ProcSetup();
    FrameIdReclaim();
    // The root is destroyed last, so after a reclaim it takes id 1 again.
    m_root = FrameGetId(FrameRootCreate());
    ASSERT_EQ(1u, m_root);
    g_trace.Clear();
}

void FrameTest::TearDown () {
    // Reactions may hold references to the test's locals: drop them first.
    for (ProcSetup & setup : s_setups)
        setup = ProcSetup();
    // A test may have destroyed the root itself.
    if (FrameIsValid(m_root))
        FrameRootDestroy();
    FrameIdReclaim();
    g_trace.Clear();
}

void LayoutTest::SetUp () {
    FrameTest::SetUp();
    ScreenReset();
    FrameLayoutUpdate();
    // Leaves out anything the first layout logged, so a trace starts with the test's own messages.
    g_trace.Clear();
}

void LayoutTest::TearDown () {
    FrameTest::TearDown();
    // Undoes a screen size or font scale set by the test, so the next one doesn't inherit it.
    ScreenReset();
}

FrameRectF Outer (FrameId id) {
    return FrameFromId(id)->rect.outer;
}

void ExpectRect (const FrameRectF & expected, const FrameRectF & actual) {
    EXPECT_NEAR(expected.x0, actual.x0, 0.001f);
    EXPECT_NEAR(expected.y0, actual.y0, 0.001f);
    EXPECT_NEAR(expected.x1, actual.x1, 0.001f);
    EXPECT_NEAR(expected.y1, actual.y1, 0.001f);
}

FrameId FrameTest::Create (FrameId parent, char proc, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parent, styles, childCode, proc ? Proc(proc) : nullptr, nullptr, nullptr);
}

} // namespace frametest
