// Class chains: creation and destruction order, base params, dispatch windows, chain
// changes after creation, class registration and shutdown, and the id space.
#include <memory>
#include "frametest.h"

using namespace frametest;

namespace {

// P names base B, B names base C: the chain is [C, B, P].
void ChainPBC () {
    Behave('P').base = 'B';
    Behave('B').base = 'C';
}

} // namespace

TEST_F(FrameTest, ChainCreatesBaseFirstAndDestroysTopFirst) {
    ChainPBC();
    int pParam = 0;
    int bParam = 0;
    Behave('P').setBaseParam = true;
    Behave('P').baseParam = &bParam;
    Behave('B').baseFlags = 0x5;
    const FrameId id = FrameCreate(0, 0, 7, Proc('P'), &pParam, nullptr);

    // Registration and base queries top down, then creation base up, the notification
    // to the frame itself and message 10 to the top.
    EXPECT_EQ("P5 P4 B5 B4 C5 C4 C9 B9 P9 P47 P10", g_trace.Of());
    // The create param given to FrameCreate reaches P only; P's base param reaches B
    // and, as B chose none, C as well.
    EXPECT_EQ("C9:" + std::to_string((uintptr_t)&bParam) + " B9:" + std::to_string((uintptr_t)&bParam) +
        " P9:" + std::to_string((uintptr_t)&pParam), g_trace.WithValues({ FRAME_MSG_CREATE }));
    // The base flags named by B are C's; message 9 shows each class's flags without bit 31.
    for (const Call & call : g_trace.calls) {
        if (call.msg == FRAME_MSG_CREATE) {
            EXPECT_EQ(0u, call.classIndex) << call.proc;
            EXPECT_EQ(call.proc == 'C' ? 0x5u : 0u, call.classFlags) << call.proc;
        }
        if (call.msg == FRAME_MSG_BASE_CLASS) {
            EXPECT_EQ(0u, call.frame) << call.proc;
        }
    }
    EXPECT_TRUE(FrameHasClass(id, Proc('C')));
    EXPECT_FALSE(FrameHasClass(id, Proc('D')));
    EXPECT_EQ(FrameGetChildCode(id), 7u);

    g_trace.Clear();
    FrameDestroy(id);
    EXPECT_EQ("P47 P11 B11 C11", g_trace.Of());
    EXPECT_FALSE(FrameIsValid(id));
    FrameDestroy(id);                           // a dead id is ignored
    EXPECT_EQ(4u, g_trace.calls.size());
}

TEST_F(FrameTest, SendsReachTheTopAndPassDownToTheBottom) {
    ChainPBC();
    for (char name : { 'P', 'B', 'C' })
        Behave(name).react = PassDown;
    const FrameId id = Create(0, 'P');
    g_trace.Clear();

    // Each class adds 1 to what the class below answered; FrameDefProc at C answers 0.
    EXPECT_EQ(3u, FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr));
    EXPECT_EQ("P70 B70 C70", g_trace.Of());
    std::vector<uint32_t> indexes;
    for (const Call & call : g_trace.calls)
        indexes.push_back(call.classIndex);
    EXPECT_EQ((std::vector<uint32_t> { 2, 1, 0 }), indexes);

    // Messages 9 and 11 (answered with their id), frame id 0 and dead frames are not
    // passed down.
    g_trace.Clear();
    FrameMsgHdr hdr = { id, FRAME_MSG_CREATE, nullptr, 0, 0, 2 };
    EXPECT_EQ(FRAME_MSG_CREATE, FrameDefProc(hdr, nullptr, nullptr));
    hdr.msgId = FRAME_MSG_DESTROY;
    EXPECT_EQ(FRAME_MSG_DESTROY, FrameDefProc(hdr, nullptr, nullptr));
    EXPECT_EQ("", g_trace.Of());
    hdr.msgId = FRAME_MSG_EX;
    hdr.frameId = 0;
    EXPECT_EQ(0u, FrameDefProc(hdr, nullptr, nullptr));
    FrameDestroy(id);
    g_trace.Clear();
    hdr.frameId = id;
    EXPECT_EQ(0u, FrameDefProc(hdr, nullptr, nullptr));
    EXPECT_EQ("", g_trace.Of());
}

TEST_F(FrameTest, MessagesDuringCreateAndDestroyReachTheClassesInDispatch) {
    ChainPBC();
    // Each class answers a send of 71 with its own name, so the answer tells who got it.
    std::vector<std::string> got;
    auto react = [&got] (char self, uint32_t sendOn) {
        return [&got, self, sendOn] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
            if (hdr.msgId == 71)
                return (uint32_t)self;
            if (hdr.msgId == sendOn)
                got.push_back(std::string(1, self) + std::to_string(sendOn) + ">" +
                    (char)FrameSendMsg(hdr.frameId, 71, nullptr, nullptr));
            return 0;
        };
    };
    Behave('B').react = react('B', FRAME_MSG_CREATE);
    const FrameId id = Create(0, 'P');
    Behave('P').react = react('P', FRAME_MSG_DESTROY);
    Behave('B').react = react('B', FRAME_MSG_DESTROY);
    FrameDestroy(id);

    // In B's create P is not dispatchable yet; in P's destroy P still is; in B's destroy
    // P has left dispatch.
    EXPECT_EQ((std::vector<std::string> { "B9>B", "P11>P", "B11>B" }), got);
}

TEST_F(FrameTest, ClassesAddedSetAndPoppedAfterCreation) {
    ChainPBC();
    Behave('D').react = PassDown;
    Behave('P').react = PassDown;
    const FrameId id = Create(0, 'P');
    g_trace.Clear();

    // A new top class: registration, then message 9 with a null create param.
    EXPECT_EQ(3u, FrameAddClass(id, Proc('D'), 0x2));
    EXPECT_EQ("D5:0 D9:0", g_trace.WithValues({ FRAME_MSG_CLASS_REGISTER, FRAME_MSG_CREATE }));
    g_trace.Clear();
    EXPECT_EQ(2u, FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr));     // D, then P
    EXPECT_EQ("D70 P70 B70", g_trace.Of());
    EXPECT_EQ(0x80000002u, g_trace.calls[0].classFlags);

    FrameSetClassFlags(id, Proc('D'), 0x10, 0x2);
    g_trace.Clear();
    FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(0x80000010u, g_trace.calls[0].classFlags);

    // Replacing it: 11 to the old procedure, 5 and 9 to the new one.
    g_trace.Clear();
    FrameSetClass(id, 3, Proc('E'), 0);
    EXPECT_EQ("D11 E5 E9", g_trace.Of());

    // Popping sends nothing; the next send reaches P again.
    g_trace.Clear();
    FramePopClass(id, 3);
    EXPECT_EQ("", g_trace.Of());
    EXPECT_FALSE(FrameHasClass(id, Proc('E')));
    FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ("P70 B70", g_trace.Of());

    // An empty slot is skipped by sends and by FrameDefProc.
    EXPECT_EQ(3u, FrameAddClass(id, nullptr, 0));
    g_trace.Clear();
    FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ("P70 B70", g_trace.Of());
}

TEST_F(FrameTest, AClassAddingClassesWhileItRunsKeepsItsParamSlot) {
    // P mixes classes into its own frame during its create message, with other blocks
    // allocated in between so that storage that grows cannot grow in place, and only
    // then stores its object through the header it was given.
    int object = 0;
    void ** slotAtCreate = nullptr;
    std::vector<std::unique_ptr<char[]>> clutter;
    Behave('D').react = PassDown;
    Behave('P').react = [&] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_CREATE) {
            slotAtCreate = hdr.param;
            for (unsigned i = 0; i < 50; ++i) {
                FrameAddClass(hdr.frameId, Proc('D'), 0);
                clutter.emplace_back(new char[96]);
            }
            *hdr.param = &object;
        }
        if (hdr.msgId == FRAME_MSG_EX || hdr.msgId == FRAME_MSG_DESTROY) {
            EXPECT_EQ(slotAtCreate, hdr.param) << hdr.msgId;
            EXPECT_EQ((void *)&object, *hdr.param) << hdr.msgId;
        }
        if (hdr.msgId == FRAME_MSG_DESTROY)
            *hdr.param = nullptr;
        return 0;
    };
    const FrameId id = Create(0, 'P');
    EXPECT_EQ(51u, FrameFromId(id)->msg.m_classes.Count());
    EXPECT_EQ(50u, FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr));   // down 50 mixed-in classes to P
    FrameDestroy(id);
    EXPECT_EQ(1u, g_trace.Count('P', FRAME_MSG_EX));
    EXPECT_EQ(1u, g_trace.Count('P', FRAME_MSG_DESTROY));
}

TEST_F(FrameTest, RegistrationOncePerProcedureAndShutdownAfterTheRoot) {
    ChainPBC();
    const FrameId a = Create(0, 'P');
    const FrameId b = Create(a, 'P');
    Create(0, 'B');
    EXPECT_EQ("P5 B5 C5", g_trace.Of({ FRAME_MSG_CLASS_REGISTER }));

    FrameDestroy(a);
    FrameDestroy(b);
    EXPECT_EQ("", g_trace.Of({ FRAME_MSG_CLASS_SHUTDOWN }));
    FrameRootDestroy();                         // takes the last frame with it
    for (char name : { 'P', 'B', 'C' })
        EXPECT_EQ(1u, g_trace.Count(name, FRAME_MSG_CLASS_SHUTDOWN)) << name;
    for (const Call & call : g_trace.calls) {
        if (call.msg == FRAME_MSG_CLASS_SHUTDOWN || call.msg == FRAME_MSG_CLASS_REGISTER) {
            EXPECT_EQ(0u, call.frame);
        }
    }

    // A new frame system registers again, and its root takes id 1 again.
    FrameIdReclaim();
    m_root = FrameGetId(FrameRootCreate());
    EXPECT_EQ(1u, m_root);
    g_trace.Clear();
    Create(0, 'C');
    EXPECT_EQ("C5", g_trace.Of({ FRAME_MSG_CLASS_REGISTER }));
}

TEST_F(FrameTest, FreedIdsStayInvalidUntilReclaimedThenComeBackLastFirst) {
    EXPECT_EQ(1u, m_root);
    EXPECT_FALSE(FrameIsValid(0));
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'A');
    FrameDestroy(a);
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
    const FrameId c = Create(0, 'A');           // not within the same tick
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_FALSE(FrameIsValid(a));

    FrameIdReclaim();
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_EQ(b, Create(0, 'A'));
    EXPECT_EQ(a, Create(0, 'A'));
}

TEST_F(FrameTest, DestructionOrderAndNestedDestroys) {
    // Children last first; the parent hears 3 from each; message 11 still sees the parent.
    const FrameId parent = Create(0, 'P');
    const FrameId x = Create(parent, 'X');
    const FrameId y = Create(parent, 'Y');
    FrameId parentSeen = 0;
    Behave('X').react = [&parentSeen] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_DESTROY)
            parentSeen = FrameGetParent(hdr.frameId);
        return 0;
    };
    g_trace.Clear();
    FrameDestroy(parent);
    EXPECT_EQ("P47:3 Y47:3 P46:3 Y11:0 X47:3 P46:3 X11:0 P11:0",
        g_trace.WithValues({ FRAME_MSG_NOTIFY, FRAME_MSG_CHILD_NOTIFY, FRAME_MSG_DESTROY }));
    EXPECT_EQ(parent, parentSeen);
    EXPECT_FALSE(FrameIsValid(x));
    EXPECT_FALSE(FrameIsValid(y));

    // A class that destroys its own frame while it is torn down: every class still
    // gets message 11 once.
    Behave('Q').base = 'R';
    Behave('Q').react = [] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_DESTROY)
            FrameDestroy(hdr.frameId);
        return 0;
    };
    const FrameId q = Create(0, 'Q');
    g_trace.Clear();
    FrameDestroy(q);
    EXPECT_EQ("Q11 R11", g_trace.Of({ FRAME_MSG_DESTROY }));

    // A frame destroyed by its own destroying notification, and children destroyed
    // from a child's notification.
    Behave('Z').react = [] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_NOTIFY && ((FrameNotifyMsg *)data)->notifyId == FRAME_NOTIFY_DESTROYING)
            FrameDestroy(hdr.frameId);
        return 0;
    };
    const FrameId z = Create(0, 'Z');
    const FrameId zChild = Create(z, 'A');
    g_trace.Clear();
    FrameDestroy(z);
    EXPECT_FALSE(FrameIsValid(z));
    EXPECT_FALSE(FrameIsValid(zChild));
    EXPECT_EQ("A11 Z11", g_trace.Of({ FRAME_MSG_DESTROY }));

    // FrameDestroyChildren keeps the frame.
    const FrameId keep = Create(0, 'K');
    Create(keep, 'A');
    Create(keep, 'A');
    FrameDestroyChildren(keep);
    EXPECT_TRUE(FrameIsValid(keep));
    EXPECT_EQ(0u, FrameGetRelative(keep, FRAME_REL_CHILD_FIRST, 0));
}

TEST_F(FrameTest, MisuseAsserts) {
    // Each statement starts a process of its own: one per behaviour.
    EXPECT_EXIT({
        Behave('S').base = 'S';
        Create(0, 'S');
    }, ::testing::ExitedWithCode(1), "baseProc != proc");
    EXPECT_EXIT({
        const FrameId id = Create(0, 'P');
        Behave('P').react = [] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
            *hdr.param = (void *)&hdr;
            return 0;
        };
        FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr);
        FrameSetClass(id, 0, Proc('Q'), 0);
    }, ::testing::ExitedWithCode(1), "!m_classes\\[index\\].param");
    EXPECT_EXIT({
        FrameSendMsg(Create(0, 'P'), FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    }, ::testing::ExitedWithCode(1), "msgId >= FRAME_MSG_EX");
    EXPECT_EXIT({
        const FrameId id = Create(0, 'P');
        FrameDestroy(id);
        FrameGetParent(id);
    }, ::testing::ExitedWithCode(1), "Validate\\(id\\)");
    EXPECT_EXIT({
        Behave('P').react = [] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_CREATE)
                FrameDestroy(hdr.frameId);
            return 0;
        };
        Create(0, 'P');
    }, ::testing::ExitedWithCode(1), "FRAME_STATE_CREATED");
}
