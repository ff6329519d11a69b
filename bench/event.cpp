// The event loop against plain references, in the same run:
// - posts per second from 1 to 4 threads into a context's queue (EventPost) against a
//   std::mutex guarding a std::vector of the same records, each drained by a consumer
//   thread as the game thread drains its queue;
// - turn starts at 60 Hz: the scheduler on the platform's workers against a loop paced
//   by Sleep, with the jitter of the intervals and the process's CPU use.
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include "benchtime.h"
#include "engine/event/evt_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/prop.h"

namespace {

const unsigned POSTS_PER_THREAD = 200000;
const unsigned PAYLOAD_BYTES    = 16;
const unsigned TURNS            = 240;        // 4 s at 60 Hz
const double   PERIOD_S         = 1.0 / 60;

//============================================================================
// Posting
//============================================================================

// The reference: the same record layout appended to a byte vector under a mutex.
struct CMutexQueue {
    // Guards bytes, which producers append to and the consumer empties.
    std::mutex           lock;
    std::vector<uint8_t> bytes;

    void Post (unsigned code, unsigned key, const void * data, unsigned size) {
        // The first word holds the event in its low half and, in its high half, the bytes that
        // follow it: 12 for code, key and size, plus the payload. With 16 bytes of payload that is
        // 28, and the record takes 32.
        uint32_t head[4] = { EVENT_NET | (uint32_t)(12 + size) << 16, code, key, size };
        // Header, payload and padding go in under one lock, so records from different threads
        // cannot interleave.
        std::lock_guard<std::mutex> hold(lock);
        const uint8_t * h = (const uint8_t *)head;
        bytes.insert(bytes.end(), h, h + sizeof(head));
        bytes.insert(bytes.end(), (const uint8_t *)data, (const uint8_t *)data + size);
        // Pads to a multiple of 4 so that the next record starts aligned: a 5-byte payload makes
        // 21 bytes, stored as 24.
        bytes.resize((bytes.size() + 3) & ~(size_t)3);
    }
    size_t Drain () {
        std::vector<uint8_t> taken;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Swapping keeps the lock short: producers wait only for the exchange, and the records
            // are walked after it is released. The queue is left with an empty vector, which grows
            // again from nothing.
            taken.swap(bytes);
        }
        size_t records = 0;
        for (size_t at = 0; at + 4 <= taken.size(); ++records) {
            uint32_t head;
            memcpy(&head, &taken[at], 4);
            // Steps over the first word, the length from its high half and the padding. This must
            // round as Post does, or the walk would lose the record boundaries.
            at += (4 + (head >> 16) + 3) & ~3u;
        }
        return records;
    }
};

void NoIdle (unsigned (*) (unsigned, unsigned)) {
}
void NoQuit () {
}
unsigned NowMs () {
    return ExeTimeGetMs();
}
uint64_t Counter () {
    return 0;
}
uint64_t CounterToUs (uint64_t) {
    return 0;
}
void NoSleep (unsigned) {
}
// Stub callbacks that start no workers and never sleep, so the posting test measures the queue
// alone. Only the millisecond clock returns real time. The entries are matched by position, so
// their order must follow EventPlatform.
const EventPlatform s_noWorkers = { NoIdle, NoIdle, NoQuit, NowMs, Counter, CounterToUs, NoSleep, NoQuit };

size_t DrainContext (EventContext * context) {
    CEventQueueReader reader(&context->queue);
    unsigned id, bytes;
    bool source;
    const void * data;
    size_t records = 0;
    while (reader.Next(&id, &source, &bytes, &data))
        ++records;
    return records;
}

// Seconds for `threads` producers of POSTS_PER_THREAD each while a consumer drains.
template <class PostFn, class DrainFn>
double TimePosts (unsigned threads, PostFn post, DrainFn drain) {
    // Set to the full count before any thread starts, so the drain loop cannot see zero early.
    std::atomic<unsigned> running(threads);
    size_t drained = 0;
    double start = BenchSeconds();
    std::vector<std::thread> producers;
    for (unsigned t = 0; t < threads; ++t) {
        producers.emplace_back([&, t] {
            uint8_t payload[PAYLOAD_BYTES] = {};
            for (unsigned i = 0; i < POSTS_PER_THREAD; ++i) {
                memcpy(payload, &i, sizeof(i));
                // Each producer posts under its own key, starting from 1.
                post(t + 1, payload);
            }
            // Lowered only after the thread's last post, so zero means that every post has been
            // made.
            --running;
        });
    }
    // The calling thread is the consumer and drains without pausing while any producer is still
    // posting.
    while (running)
        drained += drain();
    for (std::thread & producer : producers)
        producer.join();
    // Records posted after the loop's last drain are still queued, so one more drain after the
    // joins collects them. It belongs to the measured time.
    drained += drain();
    double seconds = BenchSeconds() - start;
    // Every record must come out exactly once: four threads must yield 800,000.
    if (drained != (size_t)threads * POSTS_PER_THREAD)
        printf("  lost records: %zu of %u\n", drained, threads * POSTS_PER_THREAD);
    return seconds;
}

void BenchPosts () {
    // The stubs are installed before the context is created, so it never runs on the real
    // platform.
    EventSetPlatform(&s_noWorkers);
    EventContextCreateParams params = {};
    params.flags = EVENT_CONTEXT_FLAG_INTERACTIVE;         // posts do not wake it
    EventContext * context = EventContextInit(params);
    // A record left over from the context's creation would be counted with the posts and upset the
    // total checked in TimePosts.
    DrainContext(context);                                 // event 4

    printf("posts of %u bytes, %u per thread, drained by a consumer:\n", PAYLOAD_BYTES, POSTS_PER_THREAD);
    for (unsigned threads = 1; threads <= 4; ++threads) {
        double ours = TimePosts(threads,
            [context] (unsigned key, const uint8_t * payload) { EventPost(context, key, 35, payload, PAYLOAD_BYTES); },
            [context] { return DrainContext(context); });
        // A new queue for each thread count, so no capacity carries over from the previous round.
        CMutexQueue reference;
        double theirs = TimePosts(threads,
            [&reference] (unsigned key, const uint8_t * payload) { reference.Post(35, key, payload, PAYLOAD_BYTES); },
            [&reference] { return reference.Drain(); });
        double total = (double)threads * POSTS_PER_THREAD;
        printf("  %u thread%s: EventPost %6.2f M/s, mutex + vector %6.2f M/s, ratio %.2f\n", threads,
            threads > 1 ? "s" : " ", total / ours / 1e6, total / theirs / 1e6, theirs / ours);
    }
    PropContextDestroy(context->property);
    EventSchedulerReset();
    // The stubs stay in place until the scheduler has been reset, and are withdrawn here so that
    // the 60 Hz test does not run on them.
    EventSetPlatform(nullptr);
}

//============================================================================
// Turn starts at 60 Hz
//============================================================================

std::vector<double> s_starts;

// Kernel plus user time of the whole process, in units of 100 ns. It sums over all threads, so it
// can grow faster than the wall clock.
uint64_t CpuTime100ns () {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return ((uint64_t)kernel.dwHighDateTime << 32 | kernel.dwLowDateTime)
        + ((uint64_t)user.dwHighDateTime << 32 | user.dwLowDateTime);
}

void OnTick (const EventHandlerHdr &, const void *) {
    s_starts.push_back(BenchSeconds());
    // Quitting after the last wanted turn is what lets ExeRun return in BenchScheduler. Using >=
    // keeps the request standing if another tick still arrives.
    if (s_starts.size() >= TURNS)
        EventContextQuit();
}

void OnStart (const EventHandlerHdr &, const void *) {
    EventSetFrameRate(60);
    EventRegisterHandler(EVENT_TICK, OnTick, 0);
}

struct PacingResult {
    double meanUs;
    double rmsJitterUs;
    double maxJitterUs;
    double cpuPercent;     // of one core
};

PacingResult Summarise (const std::vector<double> & starts, double seconds, uint64_t cpu) {
    PacingResult result = {};
    double sum = 0, squares = 0, worst = 0;
    // Needs at least two starts: 240 starts give 239 intervals.
    size_t n = starts.size() - 1;
    for (size_t i = 1; i < starts.size(); ++i) {
        double interval = starts[i] - starts[i - 1];
        // Measured from the nominal period, not from the mean, so a steady wrong rate also counts
        // as jitter: an interval of 17 ms is off by about 333 us.
        double off = std::fabs(interval - PERIOD_S) * 1e6;
        sum += interval;
        squares += off * off;
        worst = std::max(worst, off);
    }
    result.meanUs      = sum / n * 1e6;
    result.rmsJitterUs = std::sqrt(squares / n);
    result.maxJitterUs = worst;
    // Dividing by 1e7 turns 100 ns units into seconds: 2,000,000 units are 0.2 s, which over 4 s
    // is 5%.
    result.cpuPercent  = (double)cpu / 1e7 / seconds * 100;
    return result;
}

PacingResult BenchScheduler () {
    s_starts.clear();
    // Reserved up front so that recording a tick does not reallocate and disturb the timing.
    s_starts.reserve(TURNS);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    uint64_t cpu = CpuTime100ns();
    double start = BenchSeconds();
    // Blocks while the turns run; OnStart sets the rate and OnTick ends the run.
    ExeRun();
    double seconds = BenchSeconds() - start;
    return Summarise(s_starts, seconds, CpuTime100ns() - cpu);
}

PacingResult BenchSleepLoop () {
    std::vector<double> starts;
    starts.reserve(TURNS);
    uint64_t cpu = CpuTime100ns();
    double start = BenchSeconds();
    double next = start;
    while (starts.size() < TURNS) {
        double now = BenchSeconds();
        if (now < next) {
            // The cast drops fractions of a millisecond, so the sleep asks for no more than the
            // time left. Below 1 ms it becomes Sleep(0), and the loop polls until the start is
            // due.
            Sleep((DWORD)((next - now) * 1000));
            continue;
        }
        starts.push_back(now);
        // Advances from the planned time, not from now, so one late start shortens the next
        // interval and the delay does not add up.
        next += PERIOD_S;
    }
    double seconds = BenchSeconds() - start;
    return Summarise(starts, seconds, CpuTime100ns() - cpu);
}

void Print (const char name[], const PacingResult & r) {
    printf("  %-16s interval %8.1f us, jitter rms %7.1f us, max %7.1f us, CPU %5.1f%% of a core\n", name, r.meanUs,
        r.rmsJitterUs, r.maxJitterUs, r.cpuPercent);
}

} // namespace

int main () {
    BenchPosts();

    // The timer period is held across both runs, so the scheduler and the Sleep loop work at the
    // same resolution; the same value is passed back to end it.
    unsigned period = ExeTimePeriodBegin();
    printf("turn starts at 60 Hz over %u turns (timer period %u ms):\n", TURNS, period);
    PacingResult scheduler = BenchScheduler();
    PacingResult sleeping = BenchSleepLoop();
    Print("event scheduler", scheduler);
    Print("Sleep-paced loop", sleeping);
    ExeTimePeriodEnd(period);
    return 0;
}
