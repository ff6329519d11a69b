// The download tracker. Every difference of the file client's counters is taken as 0
// when it would be negative, so a counter that restarts or lags never makes the shown
// values wrap or go back.
#include <algorithm>
#include "vd/download/dntrack.h"
#include "vd/download/download.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/err.h"

namespace {

const unsigned COMMIT_INTERVAL_MS = 5000;
const unsigned RATE_SAMPLES       = 8;
const uint64_t AVERAGE_FILE_BYTES = 15360;   // assumed until files have arrived
const unsigned AVERAGE_BLEND      = 32;      // files until the measured average counts alone
const uint64_t FILE_OVERHEAD      = 0x20000; // added to the estimate while files are left
const unsigned STORE_TICK_MS      = 10;      // more than one file stored per tick is "too fast"
const uint32_t VALUE_LAST_STEP    = DNTRACK_VALUE_MAX - 1;

const uint32_t BIT_HIDDEN  = 1;
const uint32_t BIT_LOADING = 2;

struct Sample {
    uint32_t bytes;
    unsigned time;
};

struct Tracker {
    FileCliProgress snapshot;
    uint32_t        bits;
    unsigned        commitTime;
    Sample          samples[RATE_SAMPLES];
    unsigned        newest = RATE_SAMPLES - 1;
    unsigned        next;
    uint32_t        lastStored;    // bloat index at the last look
    unsigned        lastLook;
    uint32_t        tooFast;       // files stored faster than one a tick
    uint32_t        accounted;     // received bytes already paid into the value
    uint32_t        value;
    uint32_t        estimate;      // bytes still to come, as the last smoothing saw them
};

Tracker s_track;
unsigned (* s_clock) () = ExeTimeGetMs;
void (* s_setAutoCommit) (bool on) = DownloadArchiveSetAutoCommit;

uint32_t Minus (uint32_t a, uint32_t b) {
    return a > b ? a - b : 0;
}

uint32_t BytesSinceStart (const FileCliProgress & progress) {
    return Minus(progress.totalBytesReceived, s_track.snapshot.totalBytesReceived);
}

// Adds a sample when more bytes arrived, and gives the rate over the ring: the bytes
// and times between consecutive samples, with the time since the newest sample counted
// once it is more than twice the mean gap (a stalled transfer slows the rate down).
uint32_t UpdateRate (uint32_t bytes, unsigned now) {
    Tracker & t = s_track;
    if (bytes > t.samples[t.newest].bytes) {
        t.newest = t.next;
        t.samples[t.newest] = Sample{ bytes, now };
        t.next = (t.next + 1) % RATE_SAMPLES;
    }
    uint64_t byteSum = 0, timeSum = 0;
    unsigned pairs = 0;
    for (unsigned i = t.next; i != t.newest; i = (i + 1) % RATE_SAMPLES) {
        const Sample & first = t.samples[i];
        const Sample & second = t.samples[(i + 1) % RATE_SAMPLES];
        if (!first.bytes)
            continue;
        byteSum += Minus(second.bytes, first.bytes);
        timeSum += (unsigned)std::max(0, (int)(second.time - first.time));
        ++pairs;
    }
    if (!pairs)
        return 0;
    const uint64_t limit = 2 * timeSum / pairs;
    const int idle = (int)(now - t.samples[t.newest].time);
    if (idle > 0 && (uint64_t)idle > limit)
        timeSum += (uint64_t)idle - limit;
    if (!timeSum)
        return 0;
    return (uint32_t)std::min<uint64_t>((byteSum * 1000 + timeSum / 2) / timeSum, UINT32_MAX);
}

} // namespace

void DnTrackSetHooks (unsigned (* clock) (), void (* setAutoCommit) (bool on)) {
    s_clock = clock ? clock : ExeTimeGetMs;
    s_setAutoCommit = setAutoCommit ? setAutoCommit : DownloadArchiveSetAutoCommit;
}

void DnTrackStart (bool hidden, bool loadingScreen) {
    s_setAutoCommit(false);
    Tracker & t = s_track;
    t.bits = (hidden ? BIT_HIDDEN : 0) | (loadingScreen ? BIT_LOADING : 0);
    FileCliUpdate();
    FileCliGetProgress(&t.snapshot);
    const unsigned now = s_clock();
    t.lastStored = t.snapshot.bloatIndex;
    t.lastLook   = now;
    t.tooFast    = 0;
    t.accounted  = 0;
    t.value      = 0;
    t.estimate   = 0;
    t.commitTime = now;
    for (Sample & sample : t.samples)
        sample = Sample{ 0, 0 };
    t.newest = RATE_SAMPLES - 1;
    t.next   = 0;
}

void DnTrackStop () {
    s_setAutoCommit(true);
    s_track.bits = 0;
}

bool ITrackIsLoadingScreenActive () {
    return (s_track.bits & BIT_LOADING) != 0;
}

void DnTrackClearHidden () {
    s_track.bits &= ~BIT_HIDDEN;
}

uint32_t DnTrackGetBytesDone (EFileCliState state, const FileCliProgress & progress) {
    if (state != FILECLI_STATE_CONNECTED && state != FILECLI_STATE_FINISHED)
        return 0;
    return BytesSinceStart(progress);
}

uint32_t DnTrackSmooth (const FileCliProgress & p) {
    Tracker & t = s_track;
    const FileCliProgress & s = t.snapshot;
    if ((t.bits & BIT_HIDDEN) || p.waiting)
        return t.value;
    if (p.bloatIndex == p.totalFileCount) {
        t.estimate = 0;
        t.value = DNTRACK_VALUE_MAX;
        return t.value;
    }
    if (t.value == DNTRACK_VALUE_MAX)
        return t.value;

    // The average file size, blended with the assumed one while few files have arrived.
    const uint64_t files = Minus(Minus(p.downloadIndex, p.skippedCount), Minus(s.downloadIndex, s.skippedCount));
    const uint32_t received = BytesSinceStart(p);
    uint64_t average = files ? Minus(received, p.fileBytesReceived) / files : AVERAGE_FILE_BYTES;
    if (files && files < AVERAGE_BLEND)
        average = (average * files + AVERAGE_FILE_BYTES * (AVERAGE_BLEND - files)) / AVERAGE_BLEND;

    // What is still to come: the files not yet asked for at the average, the current one exactly.
    // A download index past the total (counters read between two updates) leaves nothing to come.
    const uint32_t downloading = p.downloadIndex < p.totalFileCount && p.fileTransferBytes ? 1 : 0;
    const uint64_t filesLeft = Minus(Minus(p.totalFileCount, p.downloadIndex), downloading);
    const uint64_t estimate = (filesLeft ? filesLeft * average + FILE_OVERHEAD : 0)
                            + Minus(p.fileTransferBytes, p.fileBytesReceived);
    t.estimate = (uint32_t)std::min<uint64_t>(estimate, UINT32_MAX);

    // Files stored faster than one a tick do not count towards the cap.
    const unsigned now = s_clock();
    const uint32_t ticks = (uint32_t)std::max(0, (int)(now - t.lastLook)) / STORE_TICK_MS;
    const uint32_t grew = Minus(p.bloatIndex, t.lastStored);
    if (grew > ticks)
        t.tooFast += grew - ticks;
    t.lastStored = p.bloatIndex;
    t.lastLook = now;

    const uint64_t spread = Minus(Minus(p.totalFileCount, t.tooFast), s.bloatIndex);
    const uint64_t cap = spread
        ? (((uint64_t)Minus(Minus(p.bloatIndex, t.tooFast), s.bloatIndex) + 1) * DNTRACK_VALUE_MAX + spread / 2) / spread
        : DNTRACK_VALUE_MAX;

    while (t.value < VALUE_LAST_STEP) {
        const uint64_t unpaid = Minus(received, t.accounted);
        const uint64_t left = VALUE_LAST_STEP - t.value;
        const uint64_t cost = (unpaid + estimate + left - 1) / left;
        if (unpaid < cost || t.value >= cap)
            break;
        ++t.value;
        t.accounted += (uint32_t)cost;
    }
    return t.value;
}

void DnTrackGetProgress (EFileCliState state, const FileCliProgress & progress, DnTrackProgress * out) {
    Tracker & t = s_track;
    const bool hidden = (t.bits & BIT_HIDDEN) != 0;
    *out = DnTrackProgress();
    out->filesLeft = -1;
    if (!DownloadIsEnabled()) {
        out->percent = out->signature = hidden ? 0 : 100;
        out->value = hidden ? 0 : DNTRACK_VALUE_MAX;
        out->stage = DNTRACK_STAGE_LOADING;
        return;
    }
    const unsigned now = s_clock();
    if ((int)(now - t.commitTime) >= (int)COMMIT_INTERVAL_MS) {
        t.commitTime = now;
        s_setAutoCommit(false);     // writes the archive's pending tables
    }

    const uint32_t value = DnTrackSmooth(progress);
    out->value = value;
    out->percent = value * 100 / DNTRACK_VALUE_MAX;
    const uint32_t received = BytesSinceStart(progress);
    const uint32_t rate = UpdateRate(received, now);

    switch (state) {
        case FILECLI_STATE_LOOKUP:
        case FILECLI_STATE_CONNECTING:
            out->stage = DNTRACK_STAGE_CONNECTING;
            break;
        case FILECLI_STATE_CONNECTED:
        case FILECLI_STATE_FINISHED:
            out->bytes = received;
            out->bytesLeft = t.estimate;
            out->rate = rate;
            out->stage = progress.downloadIndex != progress.totalFileCount ? DNTRACK_STAGE_DOWNLOADING
                       : progress.bloatIndex != progress.totalFileCount ? DNTRACK_STAGE_DECOMPRESSING
                       : value == DNTRACK_VALUE_MAX ? DNTRACK_STAGE_LOADING : DNTRACK_STAGE_CONNECTING;
            out->filesLeft = hidden || progress.waiting ? -1
                           : (int32_t)Minus(progress.totalFileCount, progress.bloatIndex);
            break;
        case FILECLI_STATE_CONNECT_FAILURE:
            out->stage = DNTRACK_STAGE_FAILED;
            break;
        case FILECLI_STATES:
        default:
            ASSERT_SWITCH(state);
    }
    // A cheap change detector over everything shown.
    out->signature = out->stage * 0x400000 + ((value * 0xC8000) & 0xFE000000) + out->bytes + out->rate
                   + (uint32_t)out->filesLeft;
}
