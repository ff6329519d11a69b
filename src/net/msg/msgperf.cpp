// Byte-rate statistics of all message connections.
#include "net/msg/msg.h"
#include <atomic>
#include "base/os/win32/oscritsect.h"
#include "base/rtl/err.h"
#include "base/rtl/time.h"

const unsigned MSG_PERF_BUCKETS   = 8;
const unsigned MSG_PERF_BUCKET_MS = 512;
const unsigned MSG_PERF_SPAN_MS   = MSG_PERF_BUCKETS * MSG_PERF_BUCKET_MS;

// A bucket holds the counter's running total (mod 2^32) as of its time.
struct MsgPerfBucket {
    std::atomic<uint32_t> time;     // a multiple of 512 ms
    std::atomic<uint32_t> total;
};

struct MsgPerfTable {
    MsgPerfBucket         buckets[MSG_PERF_BUCKETS];
    std::atomic<unsigned> current;
};

static MsgPerfTable s_tables[MSG_PERF_COUNTERS];
static CCritSect    s_lock;         // rotation and rates; additions to the current bucket take none

static inline uint32_t MsgPerfNow () {
    return TimeGetMs() & ~(MSG_PERF_BUCKET_MS - 1);
}

void MsgPerfAddBytes (unsigned counter, unsigned bytes) {
    ASSERT(counter < ARRSIZE(s_tables));
    MsgPerfTable * table = &s_tables[counter];
    const uint32_t t = MsgPerfNow();
    unsigned current = table->current.load();
    if (table->buckets[current].time.load() != t) {
        s_lock.Enter();
        current = table->current.load();
        if (table->buckets[current].time.load() != t) {
            const unsigned next = (current + 1) % MSG_PERF_BUCKETS;
            table->buckets[next].total.store(table->buckets[current].total.load());
            table->buckets[next].time.store(t);
            table->current.store(next);
            current = next;
        }
        s_lock.Leave();
    }
    table->buckets[current].total.fetch_add(bytes);
}

unsigned MsgPerfGetBytesPerSec (unsigned counter) {
    ASSERT(counter < ARRSIZE(s_tables));
    MsgPerfTable * table = &s_tables[counter];
    s_lock.Enter();
    const uint32_t t = MsgPerfNow();
    const unsigned current = table->current.load();
    unsigned rate = 0;
    // The oldest bucket still within the span gives the longest base.
    for (unsigned k = 1; k < MSG_PERF_BUCKETS; ++k) {
        const MsgPerfBucket & oldest = table->buckets[(current + k) % MSG_PERF_BUCKETS];
        const uint32_t age = t - oldest.time.load();
        if (age > MSG_PERF_SPAN_MS)
            continue;
        if (age) {
            // 64-bit product: a 32-bit one wraps above about 1 MB/s.
            const uint32_t delta = table->buckets[current].total.load() - oldest.total.load();
            rate = (unsigned)((uint64_t)delta * 1000 / age);
        }
        break;
    }
    s_lock.Leave();
    return rate;
}
