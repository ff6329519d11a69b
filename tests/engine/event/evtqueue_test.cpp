// The event queue: node sizes, the size limit, closing, readers, and timers on game time.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "evttest.h"
#include "support/loglines.h"

using namespace evttest;

namespace {

// Queue behaviour is checked first on a bare CEventQueue and then through whole contexts. ReadAll
// drains a queue into QueueRecord copies, so a test can compare ids, source flags and bytes after
// the reader is gone. The context tests create a context, run a pass to deliver its start event,
// then post, signal or move the fake clock before the next pass. What the handlers saw is
// collected in the shared s_log, which is cleared between steps.
struct QueueRecord {
    unsigned             id;
    bool                 source;
    std::vector<uint8_t> data;
};

// Reading consumes the records, so a second call on the same queue finds only what was posted
// since.
std::vector<QueueRecord> ReadAll (CEventQueue * queue) {
    std::vector<QueueRecord> records;
    CEventQueueReader reader(queue);
    unsigned id, bytes;
    bool source;
    const void * data;
    while (reader.Next(&id, &source, &bytes, &data)) {
        // Record data must start on a 4-byte boundary, because handlers read it through struct
        // pointers.
        EXPECT_EQ(0u, (uintptr_t)data % 4);
        records.push_back({ id, source, std::vector<uint8_t>((const uint8_t *)data, (const uint8_t *)data + bytes) });
    }
    return records;
}

} // namespace

// A record costs 4 bytes beyond its data: 8188 + 4 fills the 8192-byte node exactly. 8189 + 4 no
// longer fits and the node becomes 9216 bytes, 9 * 1024. 0xFFFF + 4 is 65539, which rounds up to
// 65 * 1024 = 66560.
TEST(EventQueue, ARecordOfAFullNodeFitsAndOneByteMoreGetsALargerNode) {
    struct Case {
        unsigned bytes;
        unsigned nodeBytes;
    } cases[] = { { 8188, 8192 }, { 8189, 9216 }, { 0xFFFF, 66560 } };
    for (const Case & c : cases) {
        // A new queue for each case, so the tail node is the one made for this record.
        CEventQueue queue;
        std::vector<uint8_t> data(c.bytes, 0x5A);
        ASSERT_TRUE(queue.Post(10, c.bytes, data.data()));
        EXPECT_EQ(c.nodeBytes, queue.TailNodeBytes()) << c.bytes;
        std::vector<QueueRecord> records = ReadAll(&queue);
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(data, records[0].data);
    }
}

TEST(EventQueue, RecordsTooLargeForTheSizeFieldAreRefusedAndTheQueueStaysReadable) {
    CEventQueue queue;
    CLogLines log;
    std::vector<uint8_t> big(0x10000, 1);
    ASSERT_TRUE(queue.Post(10, 4, "abcd"));
    EXPECT_FALSE(queue.Post(10, 0x10000, big.data()));
    // Each piece would fit alone; the limit applies to their sum, 65535 + 1 = 65536.
    EXPECT_FALSE(queue.Post(10, 0xFFFF, big.data(), 1, big.data()));
    // Event 35: 12 bytes of head plus the payload.
    EventPart part = { EVENT_POST_MAX_BYTES + 1, big.data() };
    EXPECT_FALSE(queue.PostNet(1, 2, 1, &part));
    EXPECT_EQ((std::vector<std::wstring>{
        L"2:Event 10 refused: 65536 data bytes exceed the record limit",
        L"2:Event 10 refused: 65536 data bytes exceed the record limit",
        L"2:Event post refused: 65524 payload bytes exceed 65523 (code 1, key 2)" }), log.Take());
    // The largest post that fits: 65523 payload bytes plus the 12-byte head are 65535, the most a
    // 16-bit size can hold.
    part.bytes = EVENT_POST_MAX_BYTES;
    EXPECT_TRUE(queue.PostNet(1, 2, 1, &part));
    ASSERT_TRUE(queue.Post(11, 2, "ef"));

    std::vector<QueueRecord> records = ReadAll(&queue);
    // Only the accepted posts are found, in posting order; the four refusals left no partial
    // record between them.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(10u, records[0].id);
    EXPECT_EQ(35u, records[1].id);
    ASSERT_EQ(0xFFFFu, records[1].data.size());
    EventNetHdr head;
    memcpy(&head, records[1].data.data(), sizeof(head));
    EXPECT_EQ(1u, head.code);
    EXPECT_EQ(2u, head.key);
    EXPECT_EQ(EVENT_POST_MAX_BYTES, head.bytes);
    EXPECT_EQ(11u, records[2].id);
    EXPECT_EQ((std::vector<uint8_t>{ 'e', 'f' }), records[2].data);
}

TEST(EventQueue, EventSixClosesTheQueueAndIsItselfDelivered) {
    CEventQueue queue;
    // Records posted from now on carry the source flag, which is checked on the quit record below.
    queue.SetSource(true);
    ASSERT_TRUE(queue.Post(10, 0, nullptr));
    ASSERT_TRUE(queue.Post(EVENT_QUIT, 0, nullptr));
    // Once event 6 is queued, the plain, net and source posts are refused alike.
    EXPECT_FALSE(queue.Post(10, 0, nullptr));
    EventPart part = { 1, "x" };
    EXPECT_FALSE(queue.PostNet(1, 1, 1, &part));
    EXPECT_FALSE(queue.PostSource(10, 0, nullptr, false));
    std::vector<QueueRecord> records = ReadAll(&queue);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ((unsigned)EVENT_QUIT, records[1].id);
    EXPECT_TRUE(records[1].source);
}

TEST(EventQueue, UnreadRecordsGoBackAheadOfRecordsPostedDuringTheSweep) {
    CEventQueue queue;
    // Two records of 6000 bytes do not fit in 8192, so each gets a node of its own and the sweep
    // crosses node borders.
    std::string big(6000, 'b');
    for (unsigned id = 1; id <= 3; ++id)
        ASSERT_TRUE(queue.Post(id, (unsigned)big.size(), big.data()));   // three nodes
    {
        // The inner block ends the reader's life before ReadAll starts; its unread records have to
        // be back in the queue by then.
        CEventQueueReader reader(&queue);
        unsigned id, bytes;
        bool source;
        const void * data;
        ASSERT_TRUE(reader.Next(&id, &source, &bytes, &data));
        EXPECT_EQ(1u, id);
        ASSERT_TRUE(reader.Next(&id, &source, &bytes, &data));
        EXPECT_EQ(2u, id);
        reader.StepBack();                             // 2 is read again
        ASSERT_TRUE(queue.Post(4, 1, "4"));            // posted during the sweep
    }
    std::vector<QueueRecord> records = ReadAll(&queue);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(2u, records[0].id);
    EXPECT_EQ(3u, records[1].id);
    EXPECT_EQ(4u, records[2].id);
    EXPECT_EQ(0u, queue.PendingBytes());
    EXPECT_TRUE(queue.IsEmpty());
}

//============================================================================
// EventPost and sync points
//============================================================================

namespace {
void LogAny (const EventHandlerHdr & hdr, const void *) {
    Log("event " + std::to_string(hdr.id) + " mode " + std::to_string(hdr.mode));
}
// Ticks and renders come from the turns themselves and would add lines to a log that is compared
// whole.
void RegisterAll (const EventHandlerHdr &, const void *) {
    for (unsigned id = 0; id < EVENTS; ++id) {
        if (id != EVENT_TIMER && id != EVENT_TICK && id != EVENT_RENDER)
            EventRegisterHandler(id, LogAny, 0);
    }
}
} // namespace

TEST_F(EventTest, PostsAreLiveAndSyncPointsNeverReachHandlers) {
    EventContext * context = Create(0, RegisterAll);
    Pass();
    s_log.clear();
    EventSyncPoint(context, 5);
    EventContextSignal(context, 6);
    // A post without payload is valid: null data with a count of 0.
    ASSERT_TRUE(EventPost(context, 1, 1, nullptr, 0));
    std::vector<uint8_t> big(EVENT_POST_MAX_BYTES + 1);
    EXPECT_FALSE(EventPost(context, 1, 1, big.data(), (unsigned)big.size()));
    s_platform.nowMs += 1;
    Pass();
    // One line only: the sync point, the signal and the oversized post leave no trace in the
    // handlers' log.
    EXPECT_EQ(std::vector<std::string>{ "event 35 mode 2" }, s_log);
}

TEST_F(EventTest, SignalsInAPlaybackContextSetTheirBits) {
    EventContext * context = Create(EVENT_CONTEXT_FLAG_PLAYBACK);
    // Set by hand, so that no recording is needed to make the context wait for a marker.
    context->awaitedMarker = 70;
    EXPECT_FALSE(EventMarkerReached(context));
    EventContextSignal(context, 3);
    EXPECT_FALSE(EventMarkerReached(context));
    EventContextSignal(context, 70);
    EXPECT_TRUE(EventMarkerReached(context));
    // Markers are bits in 32-bit words. Marker 3 is bit 3 of word 0, value 8. Marker 70 is 2 * 32
    // + 6, so bit 6 of word 2, value 64, and the array grows to three words with word 1 zero.
    EXPECT_EQ(3u, context->reachedMarkers.Count());
    EXPECT_EQ(8u, context->reachedMarkers[0]);
    EXPECT_EQ(0u, context->reachedMarkers[1]);
    EXPECT_EQ(64u, context->reachedMarkers[2]);
    EXPECT_TRUE(context->queue.IsEmpty());
}

//============================================================================
// Timers
//============================================================================

namespace {

// Kept by the start handler so that the test can kill timers between turns.
EventContext * s_timerContext;

void TimerLog (const EventHandlerHdr & hdr, const void * data) {
    ASSERT_EQ((unsigned)EVENT_TIMER, hdr.id);
    const EventTimerData * timer = (const EventTimerData *)data;
    char text[64];
    // The seconds printed are the time since the timer was set, not the delay asked for.
    snprintf(text, sizeof(text), "timer %u %.3f", timer->key, timer->seconds);
    Log(text);
}

void TimerSetsMore (const EventHandlerHdr & hdr, const void * data) {
    TimerLog(hdr, data);
    EventTimerSet(0.0f, TimerLog, 100);       // due now: fires in the same step
    EventTimerSet(0.010f, TimerLog, 101);     // later
}

void StartTimers (const EventHandlerHdr &, const void *) {
    s_timerContext = EventContextGetActive();
    EventTimerSet(1.9999f, TimerLog, 1);      // 1999 ms
    EventTimerSet(0.0004f, TimerSetsMore, 2); // 0 ms: the next turn
    EventTimerSet(0.5f, TimerLog, 3);
    // Same handler and delay as key 3, so killing 3 must leave this one alone.
    EventTimerSet(0.5f, TimerLog, 4);
}

} // namespace

TEST_F(EventTest, TimersFireOnGameTimeInTheTurn) {
    Create(EVENT_CONTEXT_FLAG_INTERACTIVE, StartTimers);
    Pass();
    EXPECT_TRUE(s_log.empty());

    // Returns a copy of the log, so clearing it in the next call does not disturb the result being
    // compared.
    auto turn = [this] (unsigned ms) {
        s_log.clear();
        s_platform.nowMs += ms;
        Pass();
        return s_log;
    };
    EXPECT_EQ((std::vector<std::string>{ "timer 2 0.000", "timer 100 0.000" }), turn(0));
    EXPECT_EQ((std::vector<std::string>{ "timer 101 0.020" }), turn(20));   // late: counts from its set time
    {
        CUseContext use(s_timerContext);
        EventTimerKill(TimerLog, 101);        // already fired: nothing
        EventTimerKill(TimerLog, 3);
        EventTimerKill(TimerLog, 99);         // never set: nothing
    }
    // Game time is now 20 + 480 = 500 ms. Timer 3 was due as well, but it was killed.
    EXPECT_EQ((std::vector<std::string>{ "timer 4 0.500" }), turn(480));
    // One millisecond short of timer 1: its 1.9999 s was cut to 1999 ms, not rounded to 2000.
    EXPECT_TRUE(turn(1498).empty());          // 1998 ms
    EXPECT_EQ((std::vector<std::string>{ "timer 1 1.999" }), turn(1));
    EXPECT_EQ(0u, s_timerContext->timers.Count());
}
