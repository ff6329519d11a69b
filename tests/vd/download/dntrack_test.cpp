#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "vd/download/dntrack.h"
#include "vd/download/download.h"

namespace {

unsigned s_now;
std::vector<bool> s_commits;

unsigned TestClock () {
    return s_now;
}

void RecordCommit (bool on) {
    s_commits.push_back(on);
}

// The tracker on a clock the test moves (starting near a wrap of the millisecond
// counter) and with the archive's commit switch recorded. The file client has not
// started, so every run begins from zero counters.
class DnTrackTest : public ::testing::Test {
protected:
    void SetUp () override {
        s_now = 0xFFFFF000;
        s_commits.clear();
        DnTrackSetHooks(TestClock, RecordCommit);
        DownloadSetEnabled(true);
        DnTrackStart(false, false);
    }
    void TearDown () override {
        DnTrackStop();
        DnTrackSetHooks(nullptr, nullptr);
        DownloadSetEnabled(true);
    }
    static DnTrackProgress At (unsigned ms, EFileCliState state, const FileCliProgress & progress) {
        s_now = 0xFFFFF000 + ms;
        DnTrackProgress out;
        DnTrackGetProgress(state, progress, &out);
        return out;
    }
};

FileCliProgress Files (uint32_t total, uint32_t downloaded, uint32_t stored, uint32_t bytes) {
    FileCliProgress p = {};
    p.totalFileCount = total;
    p.downloadIndex = downloaded;
    p.bloatIndex = stored;
    p.totalBytesReceived = bytes;
    return p;
}

TEST_F(DnTrackTest, CommitsEveryFiveSecondsWhileTracking) {
    EXPECT_EQ(std::vector<bool>{ false }, s_commits);
    EXPECT_FALSE(ITrackIsLoadingScreenActive());
    At(4999, FILECLI_STATE_CONNECTED, Files(1, 0, 0, 0));
    EXPECT_EQ(1u, s_commits.size());
    At(5000, FILECLI_STATE_CONNECTED, Files(1, 0, 0, 0));
    At(9999, FILECLI_STATE_CONNECTED, Files(1, 0, 0, 0));
    EXPECT_EQ((std::vector<bool>{ false, false }), s_commits);
    At(10000, FILECLI_STATE_CONNECTED, Files(1, 0, 0, 0));
    DnTrackStop();
    EXPECT_EQ((std::vector<bool>{ false, false, false, true }), s_commits);

    DnTrackStart(true, true);
    EXPECT_TRUE(ITrackIsLoadingScreenActive());
    DnTrackStop();
    EXPECT_FALSE(ITrackIsLoadingScreenActive());
}

TEST_F(DnTrackTest, DisabledDownloadsShowLoadingAtOnce) {
    DownloadSetEnabled(false);
    DnTrackProgress shown = At(100, FILECLI_STATE_LOOKUP, Files(5, 0, 0, 0));
    EXPECT_EQ((uint32_t)DNTRACK_STAGE_LOADING, shown.stage);
    EXPECT_EQ(100u, shown.percent);
    EXPECT_EQ(100u, shown.signature);
    EXPECT_EQ(DNTRACK_VALUE_MAX, shown.value);
    EXPECT_EQ(-1, shown.filesLeft);
    DnTrackStart(true, false);
    shown = At(200, FILECLI_STATE_LOOKUP, Files(5, 0, 0, 0));
    EXPECT_EQ((uint32_t)DNTRACK_STAGE_LOADING, shown.stage);
    EXPECT_EQ(0u, shown.percent);
    EXPECT_EQ(0u, shown.signature);
    EXPECT_EQ(0u, shown.value);
    EXPECT_EQ(1u, s_commits.size() - 1);    // only the second start's
}

TEST_F(DnTrackTest, FullOnlyOnceEveryFileIsStored) {
    // Ten files of 10000 bytes arrive at 2000 bytes every 100 ms; each file is stored the
    // step after it arrives.
    uint32_t previous = 0;
    for (unsigned step = 1; step <= 50; ++step) {
        const uint32_t bytes = step * 2000;
        const uint32_t downloaded = bytes / 10000;
        FileCliProgress p = Files(10, downloaded, step > 5 ? (bytes - 2000) / 10000 : 0, bytes);
        p.fileTransferBytes = downloaded < 10 ? 10000 : 0;
        p.fileBytesReceived = downloaded < 10 ? bytes % 10000 : 0;
        DnTrackProgress shown = At(step * 100, FILECLI_STATE_CONNECTED, p);
        ASSERT_GE(shown.value, previous) << "step " << step;
        ASSERT_LE(shown.value, 4095u) << "step " << step;
        EXPECT_EQ(shown.value * 100 / 4096, shown.percent);
        EXPECT_EQ(bytes, shown.bytes);
        EXPECT_EQ((uint32_t)(downloaded < 10 ? DNTRACK_STAGE_DOWNLOADING : DNTRACK_STAGE_DECOMPRESSING), shown.stage);
        EXPECT_EQ((int32_t)(10 - p.bloatIndex), shown.filesLeft);
        previous = shown.value;
    }
    // Everything received, one file still being stored: the last step before full.
    DnTrackProgress shown = At(5100, FILECLI_STATE_CONNECTED, Files(10, 10, 9, 100000));
    EXPECT_EQ(4095u, shown.value);
    EXPECT_EQ(99u, shown.percent);
    shown = At(5200, FILECLI_STATE_FINISHED, Files(10, 10, 10, 100000));
    EXPECT_EQ(DNTRACK_VALUE_MAX, shown.value);
    EXPECT_EQ(100u, shown.percent);
    EXPECT_EQ((uint32_t)DNTRACK_STAGE_LOADING, shown.stage);
    EXPECT_EQ(0, shown.filesLeft);
}

TEST_F(DnTrackTest, EachStepIsPaidForByReceivedBytes) {
    // Nothing yet: ten files at the assumed 15360 bytes plus the overhead are to come.
    EXPECT_EQ(0u, At(100, FILECLI_STATE_CONNECTED, Files(10, 0, 0, 0)).value);
    const double estimate = 10 * 15360 + 0x20000;
    const uint32_t received = 14234;
    uint32_t value = At(200, FILECLI_STATE_CONNECTED, Files(10, 0, 0, received)).value;
    EXPECT_NEAR(4095.0 * received / (received + estimate), value, 2.0);
}

TEST_F(DnTrackTest, FilesStoredFasterThanOneATickDoNotCount) {
    // Every byte is in; five of ten files are stored at once, within the same 10 ms: the
    // cap moves as if one had been.
    EXPECT_EQ(819u, At(0, FILECLI_STATE_CONNECTED, Files(10, 10, 5, 100000)).value);
    EXPECT_EQ(819u, At(1000, FILECLI_STATE_CONNECTED, Files(10, 10, 5, 100000)).value);

    // The same five files stored 100 ms apart: 6/10 of the way.
    DnTrackStart(false, false);
    uint32_t value = 0;
    for (uint32_t stored = 1; stored <= 5; ++stored)
        value = At(2000 + stored * 100, FILECLI_STATE_CONNECTED, Files(10, 10, stored, 100000)).value;
    EXPECT_EQ(2458u, value);     // (6 x 4096 + 5) / 10
}

TEST_F(DnTrackTest, RateOverTheSampleRing) {
    EXPECT_EQ(0u, At(1000, FILECLI_STATE_CONNECTED, Files(10, 0, 0, 1000)).rate);
    EXPECT_EQ(2000u, At(2000, FILECLI_STATE_CONNECTED, Files(10, 0, 0, 3000)).rate);
    EXPECT_EQ(2000u, At(3000, FILECLI_STATE_CONNECTED, Files(10, 0, 0, 5000)).rate);
    // Stalled: the wait beyond twice the mean gap counts, (4000 x 1000 + 2500) / 5000.
    DnTrackProgress stalled = At(8000, FILECLI_STATE_CONNECTED, Files(10, 0, 0, 5000));
    EXPECT_EQ(800u, stalled.rate);
    EXPECT_EQ(5000u, stalled.bytes);
    // Only the last eight samples count.
    for (unsigned i = 1; i <= 10; ++i)
        At(8000 + i * 100, FILECLI_STATE_CONNECTED, Files(10, 0, 0, 5000 + i * 500));
    EXPECT_EQ(5000u, At(9000, FILECLI_STATE_CONNECTED, Files(10, 0, 0, 10000)).rate);
}

TEST_F(DnTrackTest, StagesByTheFileClientsState) {
    FileCliProgress p = Files(4, 1, 0, 3000);
    DnTrackProgress shown = At(100, FILECLI_STATE_CONNECTING, p);
    EXPECT_EQ((uint32_t)DNTRACK_STAGE_CONNECTING, shown.stage);
    EXPECT_EQ(0u, shown.bytes);
    EXPECT_EQ(0u, shown.rate);
    EXPECT_EQ(-1, shown.filesLeft);
    EXPECT_EQ(0u, DnTrackGetBytesDone(FILECLI_STATE_CONNECTING, p));
    EXPECT_EQ(3000u, DnTrackGetBytesDone(FILECLI_STATE_FINISHED, p));
    EXPECT_EQ((uint32_t)DNTRACK_STAGE_FAILED, At(200, FILECLI_STATE_CONNECT_FAILURE, p).stage);
    // Waiting for the list of files: the count left is not known, the value holds.
    uint32_t before = At(300, FILECLI_STATE_CONNECTED, p).value;
    p.waiting = 1;
    p.totalBytesReceived = 9000;
    shown = At(400, FILECLI_STATE_CONNECTED, p);
    EXPECT_EQ(-1, shown.filesLeft);
    EXPECT_EQ(before, shown.value);
    // A change of what is shown changes the signature.
    DnTrackProgress again = At(500, FILECLI_STATE_CONNECTED, p);
    p.totalBytesReceived = 9500;
    EXPECT_NE(again.signature, At(600, FILECLI_STATE_CONNECTED, p).signature);
}

TEST_F(DnTrackTest, CountersThatJumpAboutNeverWrapOrRecede) {
    std::mt19937 rng(20261213);
    uint32_t previous = 0;
    unsigned now = 0;
    for (int step = 0; step < 20000; ++step) {
        FileCliProgress p = {};
        p.totalFileCount = rng() % 50;
        p.downloadIndex = rng() % (p.totalFileCount + 3);    // may pass the total
        p.skippedCount = rng() % 60;                       // may exceed the downloads
        p.bloatIndex = rng() % (p.totalFileCount + 3);
        p.fileTransferBytes = rng() % 3 ? rng() % 100000 : 0;
        p.fileBytesReceived = rng() % 200000;              // may exceed the transfer size
        p.totalBytesReceived = rng() % 5 ? rng() % 10000000 : rng();
        p.waiting = rng() % 10 == 0;
        now += (rng() % 7 == 0) ? (unsigned)-(int)(rng() % 1000) : rng() % 500;   // sometimes back in time
        const EFileCliState state = (EFileCliState)(rng() % FILECLI_STATES);
        DnTrackProgress shown = At(now, state, p);
        ASSERT_GE(shown.value, previous) << "step " << step;
        ASSERT_LE(shown.value, DNTRACK_VALUE_MAX) << "step " << step;
        ASSERT_LE(shown.percent, 100u) << "step " << step;
        ASSERT_LE(shown.bytes, p.totalBytesReceived) << "step " << step;
        previous = shown.value;
        if (rng() % 500 == 0) {
            DnTrackStart(rng() % 2, false);
            previous = 0;
        }
    }
}

TEST(DnTrackDeath, ContractViolations) {
    EXPECT_EXIT(DownloadArchiveSetAutoCommit(false), ::testing::ExitedWithCode(1), "s_archive");
    EXPECT_EXIT({
        DnTrackSetHooks(TestClock, RecordCommit);
        DnTrackStart(false, false);
        DnTrackProgress out;
        DnTrackGetProgress(FILECLI_STATES, FileCliProgress(), &out);
    }, ::testing::ExitedWithCode(1), "No valid case for switch variable 'state'");
}

} // namespace
