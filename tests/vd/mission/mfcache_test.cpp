// The mission cache in archive file 5: its times, damaged files, marks, and the file as
// saved for the independent reader (cache_reader.py).
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "base/services/riff.h"
#include "support/fuzzseed.h"
#include "support/testclock.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const unsigned DAY_MS  = 24 * 60 * 60 * 1000;
const unsigned HOUR_MS = 60 * 60 * 1000;

Bytes ReadCacheFile () {
    Bytes bytes;
    if (HFile file = FileOpenById(MISSION_CACHE_FILE, FILE_OPEN_READ, nullptr)) {
        unsigned count = 0;
        const uint8_t * data = (const uint8_t *)FileLock(file, &count);
        bytes.assign(data, data + count);
        FileUnlock(file, data);
        FileClose(file);
    }
    return bytes;
}

void WriteCacheFile (const Bytes & bytes) {
    HFile file = FileOpenById(MISSION_CACHE_FILE, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    FileWaitWrites(file);
    FileClose(file);
}

// A cache container of the given chunk sizes (0: the chunk left out) and stamp count.
Bytes Container (unsigned type, unsigned headBytes, uint32_t count, unsigned maskBytes, unsigned stampBytes) {
    HRiff riff = RiffCreate(type);
    const uint64_t time = TimeGetFileTime();
    if (headBytes) {
        CByteArray * head = RiffChunkLockWrite(riff, MISSION_CACHE_CHUNK_HEAD);
        head->AddBytes(&time, 8);
        head->AddBytes(&count, headBytes - 8);
        RiffChunkUnlockWrite(riff, MISSION_CACHE_CHUNK_HEAD);
    }
    if (maskBytes) {
        CByteArray * mask = RiffChunkLockWrite(riff, MISSION_CACHE_CHUNK_MASK);
        for (unsigned i = 0; i < maskBytes; ++i)
            mask->AddByte(0xFF);
        RiffChunkUnlockWrite(riff, MISSION_CACHE_CHUNK_MASK);
    }
    if (stampBytes) {
        CByteArray * stamps = RiffChunkLockWrite(riff, MISSION_CACHE_CHUNK_STAMPS);
        for (unsigned i = 0; i < stampBytes; ++i)
            stamps->AddByte(0x11);
        RiffChunkUnlockWrite(riff, MISSION_CACHE_CHUNK_STAMPS);
    }
    CByteArray bytes;
    RiffSave(riff, &bytes);
    RiffClose(riff);
    return Bytes(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

bool MaskBit (uint32_t mapId) {
    return MissionCliGetContext()->missionCache.mask[mapId / 8] >> (mapId % 8) & 1;
}

class MissionCacheTest : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(FileHasDefaultArchive());
        FileDelete(nullptr, MISSION_CACHE_FILE);
        MissionCliManifestForget();
    }
    void TearDown () override {
        MissionCliManifestForget();
        FileDelete(nullptr, MISSION_CACHE_FILE);
    }
};

// The cache saved at one time and loaded later (or earlier): the stamps always survive,
// the mask only within a day that is not in the future.
TEST_F(MissionCacheTest, OldAndFutureCachesKeepTheirStampsButLoseTheirMask) {
    static const struct Case {
        const char * what;
        unsigned     savedAfterMs;
        unsigned     loadedAfterMs;
        bool         maskKept;
    } s_cases[] = {
        { "an hour old", 0, HOUR_MS, true },
        { "a day old to the tick", 0, DAY_MS, true },
        { "a day and a second old", 0, DAY_MS + 1000, false },
        { "two days old", 0, 2 * DAY_MS, false },
        { "an hour in the future", HOUR_MS, 0, false },
    };
    for (const Case & c : s_cases) {
        {
            CTestClock clock(0);
            clock.Advance(c.savedAfterMs);
            MissionCliManifestClearMask();                  // dated now, saved
            MissionCliCacheMarkMap(40, 0xABCD);
            MissionCliCacheSave();
        }
        MissionCliManifestForget();
        CTestClock clock(0);
        clock.Advance(c.loadedAfterMs);
        MissionCliCacheLoad();
        const MissionCliCache & cache = MissionCliGetContext()->missionCache;
        EXPECT_EQ(0xABCDu, cache.stamps[40]) << c.what;
        EXPECT_EQ(c.maskKept, MaskBit(40)) << c.what;
        // A cache that lost its mask is dated now and saved so at the next save.
        EXPECT_EQ(!c.maskKept, cache.changed) << c.what;
        if (!c.maskKept) {
            EXPECT_EQ(TimeGetFileTime(), cache.time) << c.what;
        }
        MissionCliManifestForget();
    }
}

TEST_F(MissionCacheTest, DamagedCacheFilesBecomeAnEmptyCache) {
    static const struct Case {
        const char * what;
        Bytes        bytes;
    } s_cases[] = {
        { "no container", Bytes(20, 0x42) },
        { "another type", Container(3, 12, MISSIONS, MISSION_MASK_BYTES, MISSION_CACHE_STAMP_BYTES) },
        { "another count", Container(4, 12, MISSIONS - 1, MISSION_MASK_BYTES, MISSION_CACHE_STAMP_BYTES) },
        { "a short head", Container(4, 11, MISSIONS, MISSION_MASK_BYTES, MISSION_CACHE_STAMP_BYTES) },
        { "a short mask", Container(4, 12, MISSIONS, MISSION_MASK_BYTES - 1, MISSION_CACHE_STAMP_BYTES) },
        { "no stamps", Container(4, 12, MISSIONS, MISSION_MASK_BYTES, 0) },
        { "a stamp too many", Container(4, 12, MISSIONS, MISSION_MASK_BYTES, MISSION_CACHE_STAMP_BYTES + 4) },
    };
    // The whole container is taken as it is.
    WriteCacheFile(Container(4, 12, MISSIONS, MISSION_MASK_BYTES, MISSION_CACHE_STAMP_BYTES));
    MissionCliCacheLoad();
    EXPECT_EQ(0x11111111u, MissionCliGetContext()->missionCache.stamps[876]);
    EXPECT_TRUE(MaskBit(876));
    EXPECT_FALSE(MissionCliGetContext()->missionCache.changed);

    for (const Case & c : s_cases) {
        MissionCliManifestForget();
        WriteCacheFile(c.bytes);
        MissionCliCacheLoad();
        const MissionCliCache & cache = MissionCliGetContext()->missionCache;
        EXPECT_TRUE(cache.loaded) << c.what;
        EXPECT_TRUE(cache.changed) << c.what;
        EXPECT_EQ(0u, cache.time) << c.what;
        EXPECT_EQ(0u, cache.stamps[0]) << c.what;
        EXPECT_EQ(0u, cache.stamps[876]) << c.what;
        EXPECT_FALSE(MaskBit(876)) << c.what;
    }
    // Saved, the empty cache replaces the damaged file: a whole container of three chunks.
    MissionCliCacheSave();
    EXPECT_EQ(RIFF_HEADER_BYTES + 3 * sizeof(ChunkHdr) + MISSION_CACHE_HEAD_BYTES + MISSION_MASK_BYTES
        + MISSION_CACHE_STAMP_BYTES, ReadCacheFile().size());
}

// A saved cache with bytes flipped, cut or added, seeded: every one loads, as what it
// holds when it is still a whole cache, else as an empty one; none asserts.
TEST_F(MissionCacheTest, SeededFuzzOfTheCacheFileNeverAsserts) {
    const unsigned seed = FuzzSeed();
    printf("VD_FUZZ_SEED=%u\n", seed);
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    MissionCliManifestClearMask();
    MissionCliCacheMarkMap(5, 7);
    MissionCliCacheSave();
    const Bytes saved = ReadCacheFile();
    ASSERT_FALSE(saved.empty());
    for (unsigned round = 0; round < 200; ++round) {
        Bytes bytes = saved;
        switch (rng() % 3) {
            case 0:
                for (unsigned n = 1 + rng() % 4; n--;)
                    bytes[rng() % bytes.size()] ^= (uint8_t)(1 + rng() % 255);
                break;
            case 1:
                bytes.resize(rng() % bytes.size());
                break;
            default:
                bytes.insert(bytes.begin() + rng() % bytes.size(), 1 + rng() % 8, (uint8_t)rng());
                break;
        }
        MissionCliManifestForget();
        WriteCacheFile(bytes);
        MissionCliCacheLoad();
        const MissionCliCache & cache = MissionCliGetContext()->missionCache;
        EXPECT_TRUE(cache.loaded) << round;
        if (cache.time == 0) {
            EXPECT_TRUE(cache.changed) << round;
            EXPECT_EQ(0u, cache.stamps[5]) << round;
        }
    }
}

TEST_F(MissionCacheTest, MarkingChangesTheCacheOnlyForANewBitOrStamp) {
    MissionCliCacheMarkMap(7, 3);                           // loads an empty cache first
    MissionCliCacheSave();
    EXPECT_FALSE(MissionCliGetContext()->missionCache.changed);
    MissionCliCacheMarkMap(7, 3);
    EXPECT_FALSE(MissionCliGetContext()->missionCache.changed) << "the same map and stamp";
    MissionCliCacheMarkMap(7, 4);
    EXPECT_TRUE(MissionCliGetContext()->missionCache.changed) << "a new stamp";
    MissionCliCacheSave();
    MissionCliCacheMarkMap(MISSIONS, 1);                    // no map: logged, nothing marked
    EXPECT_FALSE(MissionCliGetContext()->missionCache.changed);
    // The reset saves and forgets; the next use reads the file again.
    MissionCliCacheMarkMap(8, 5);
    MissionCliManifestReset();
    EXPECT_FALSE(MissionCliGetContext()->missionCache.loaded);
    MissionCliCacheLoad();
    EXPECT_EQ(4u, MissionCliGetContext()->missionCache.stamps[7]);
    EXPECT_EQ(5u, MissionCliGetContext()->missionCache.stamps[8]);
}

// The file as saved goes to VD_MISSION_CACHE for cache_reader.py, which knows this scenario.
TEST_F(MissionCacheTest, SavedFileForTheIndependentReader) {
    {
        CTestClock clock(0);
        MissionCliManifestClearMask();
        MissionCliCacheMarkMap(5, 7);
        MissionCliCacheMarkMap(300, 0x12345678);
        MissionCliCacheMarkMap(876, 0xFFFFFFFF);
        MissionCliCacheSave();
    }
    const Bytes bytes = ReadCacheFile();
    ASSERT_FALSE(bytes.empty());
    char path[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VD_MISSION_CACHE", path, MAX_PATH))
        GTEST_SKIP() << "VD_MISSION_CACHE is not set";
    FILE * out = fopen(path, "wb");
    ASSERT_TRUE(out) << path;
    EXPECT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), out));
    fclose(out);
}

} // namespace
