// Notifications, subscriptions and broadcasts, closing, and the text-draw record.
#include <cwchar>
#include "frametest.h"

using namespace frametest;

namespace {

uint32_t SetHandled (const FrameMsgHdr & hdr, void *, void * result) {
    if (hdr.msgId == FRAME_MSG_NOTIFY)
        *(uint32_t *)result = 1;
    return 0;
}

} // namespace

TEST_F(FrameTest, NotificationsGoToTheFrameThenItsParent) {
    const FrameId parent = Create(0, 'P');
    const FrameId child = Create(parent, 'Q', 0, 9);
    FrameNotifyMsg seen = {};
    Behave('P').react = [&seen] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId != FRAME_MSG_CHILD_NOTIFY)
            return 0;
        seen = *(const FrameNotifyMsg *)data;
        return 42;
    };
    g_trace.Clear();
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 11, 22);
    EXPECT_EQ("Q47:6 P46:6", g_trace.WithValues({ FRAME_MSG_NOTIFY, FRAME_MSG_CHILD_NOTIFY }));
    EXPECT_EQ(child, seen.childId);
    EXPECT_EQ(9u, seen.childCode);
    EXPECT_EQ(11u, seen.value1);
    EXPECT_EQ(22u, seen.value2);
    EXPECT_EQ(0u, seen.handled);
    EXPECT_EQ(42u, FrameMsgNotify(FrameFromId(child), 7, 0, 0));   // the parent's answer

    // Handled by the frame itself: the parent hears nothing.
    Behave('Q').react = SetHandled;
    g_trace.Clear();
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ("Q47", g_trace.Of());

    // A frame destroyed by its own message 47: the parent hears only the destruction.
    Behave('Q').react = [] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_NOTIFY && ((FrameNotifyMsg *)data)->notifyId == FRAME_NOTIFY_EX)
            FrameDestroy(hdr.frameId);
        return 0;
    };
    g_trace.Clear();
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_EQ("P46:3", g_trace.WithValues({ FRAME_MSG_CHILD_NOTIFY }));
}

TEST_F(FrameTest, NotificationsAtTheTopOfTheTree) {
    // A top-level frame offers it to itself and then to the root, which has no class.
    const FrameId top = Create(0, 'T');
    g_trace.Clear();
    EXPECT_EQ(0u, FrameMsgNotify(FrameFromId(top), FRAME_NOTIFY_EX, 0, 0));
    EXPECT_EQ("T47", g_trace.Of());

    // The root has no parent: nothing at all, even with a class on it.
    FrameAddClass(m_root, Proc('R'), 0);
    g_trace.Clear();
    EXPECT_EQ(0u, FrameMsgNotify(FrameFromId(m_root), FRAME_NOTIFY_EX, 0, 0));
    EXPECT_EQ("", g_trace.Of());
    // Now the root hears its children.
    FrameNotifyParent(top, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ("T47 R46", g_trace.Of());
}

TEST_F(FrameTest, SubscribingTwiceIsOnceAndUnsubscribingEndsIt) {
    const uint32_t msg = FRAME_MSG_GAME + 5;
    const FrameId a = Create(0, 'A');
    FrameSubscribeMsg(a, msg);
    FrameSubscribeMsg(a, msg);
    g_trace.Clear();
    FrameBroadcastMsg(msg, nullptr, nullptr);
    EXPECT_EQ("A" + std::to_string(msg), g_trace.Of());

    FrameUnsubscribeMsg(a, msg);
    FrameUnsubscribeMsg(a, msg);                // nothing held: nothing happens
    g_trace.Clear();
    FrameBroadcastMsg(msg, nullptr, nullptr);
    FrameBroadcastMsg(FRAME_MSG_STORE + 1, nullptr, nullptr);   // never subscribed
    EXPECT_EQ("", g_trace.Of());

    // Engine broadcasts go through the same table; a destroyed frame leaves it.
    FrameSubscribeMsg(a, FRAME_MSG_TICK);
    FrameMsgBroadcast(FRAME_MSG_TICK, nullptr, nullptr);
    EXPECT_EQ("A61", g_trace.Of());
    FrameDestroy(a);
    g_trace.Clear();
    FrameMsgBroadcast(FRAME_MSG_TICK, nullptr, nullptr);
    EXPECT_EQ("", g_trace.Of());
}

TEST_F(FrameTest, BroadcastsSurviveChangesMadeByTheirSubscribers) {
    constexpr uint32_t msg = FRAME_MSG_EX + 3;
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'B');
    const FrameId c = Create(0, 'C');
    const FrameId d = Create(0, 'D');
    const FrameId e = Create(0, 'E');
    for (FrameId id : { a, b, c, d })
        FrameSubscribeMsg(id, msg);

    // A drops C, destroys D and adds E; B drops itself. Each subscriber adds 1 to the result.
    bool first = true;
    Behave('A').react = [&] (const FrameMsgHdr & hdr, void *, void * result) -> uint32_t {
        if (hdr.msgId != msg)
            return 0;
        ++*(unsigned *)result;
        if (first) {
            first = false;
            FrameUnsubscribeMsg(c, msg);
            FrameDestroy(d);
            FrameSubscribeMsg(e, msg);
        }
        return 0;
    };
    Behave('B').react = [&] (const FrameMsgHdr & hdr, void *, void * result) -> uint32_t {
        if (hdr.msgId != msg)
            return 0;
        ++*(unsigned *)result;
        FrameUnsubscribeMsg(hdr.frameId, msg);
        return 0;
    };
    for (char name : { 'C', 'D', 'E' }) {
        Behave(name).react = [] (const FrameMsgHdr & hdr, void *, void * result) -> uint32_t {
            if (hdr.msgId == msg)
                ++*(unsigned *)result;
            return 0;
        };
    }
    g_trace.Clear();
    unsigned count = 0;
    FrameBroadcastMsg(msg, nullptr, &count);
    EXPECT_EQ("A73 B73", g_trace.Of({ msg }));
    EXPECT_EQ(2u, count);

    g_trace.Clear();
    count = 0;
    FrameBroadcastMsg(msg, nullptr, &count);
    EXPECT_EQ("A73 E73", g_trace.Of({ msg }));
    EXPECT_EQ(2u, count);
}

TEST_F(FrameTest, SendsReachTheTopDispatchableClassOrNothing) {
    const FrameId id = Create(0, 'A');
    uint32_t result = 77;
    Behave('A').react = [] (const FrameMsgHdr &, void *, void * res) -> uint32_t {
        *(uint32_t *)res = 5;
        return 9;
    };
    EXPECT_EQ(9u, FrameSendMsg(id, FRAME_MSG_EX, nullptr, &result));
    EXPECT_EQ(5u, result);

    // A frame without classes answers 0 and leaves the result alone.
    const FrameId bare = Create(0, 0);
    result = 77;
    EXPECT_EQ(0u, FrameSendMsg(bare, FRAME_MSG_EX, nullptr, &result));
    EXPECT_EQ(77u, result);

    // The text-draw record carries the fields as given.
    FrameTextDrawMsg seen = {};
    Behave('A').react = [&seen] (const FrameMsgHdr &, void * data, void *) -> uint32_t {
        seen = *(const FrameTextDrawMsg *)data;
        return 1;
    };
    const FrameRectF rect = { 1, 2, 3, 4 };
    int layout = 0;
    EXPECT_EQ(1u, FrameSendTextDrawMsg(id, 77, L"label", -1, rect, 0x15, 0x10, 3, &layout, nullptr));
    EXPECT_EQ(0, wcscmp(L"label", seen.text));
    EXPECT_EQ(-1, seen.length);
    EXPECT_EQ(3.0f, seen.rect.x1);
    EXPECT_EQ(0x15u, seen.formatFlags);
    EXPECT_EQ(0x10u, seen.drawFlags);
    EXPECT_EQ(3u, seen.value);
    EXPECT_EQ(&layout, seen.layout[0]);
    EXPECT_EQ(nullptr, seen.layout[1]);
}

TEST_F(FrameTest, CloseQueriesTheFrameAndItsParent) {
    const FrameId parent = Create(0, 'P');

    // Vetoed by the frame's close query: no notification at all.
    const FrameId a = Create(parent, 'A');
    Behave('A').react = [] (const FrameMsgHdr & hdr, void *, void * result) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_CLOSE_QUERY)
            *(uint32_t *)result = 1;
        return 0;
    };
    g_trace.Clear();
    FrameClose(a);
    EXPECT_TRUE(FrameIsValid(a));
    EXPECT_EQ("A7", g_trace.Of());
    EXPECT_EQ(0u, FrameClosePtr(FrameFromId(a)));

    // Vetoed by the parent through notification 1's veto address.
    Behave('P').react = [] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        const FrameNotifyMsg * rec = (const FrameNotifyMsg *)data;
        if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId == FRAME_NOTIFY_CLOSE)
            *(uint32_t *)rec->value2 = 1;
        return 0;
    };
    const FrameId b = Create(parent, 'B');
    g_trace.Clear();
    FrameClose(b);
    EXPECT_TRUE(FrameIsValid(b));
    EXPECT_EQ("B7:0 B47:1 P46:1", g_trace.WithValues({ FRAME_MSG_CLOSE_QUERY, FRAME_MSG_NOTIFY, FRAME_MSG_CHILD_NOTIFY }));

    // Not vetoed: destroyed.
    Behave('P').react = nullptr;
    g_trace.Clear();
    EXPECT_EQ(1u, FrameClosePtr(FrameFromId(b)));
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_EQ("B7 B47 P46 B47 P46 B11", g_trace.Of());
}
