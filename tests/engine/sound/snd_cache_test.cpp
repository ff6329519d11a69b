// The sound cache: entries by path and kind of playback, files on disk and in the
// archive, single instance, what is decoded, streamed or not loaded, header skips, bad
// and missing files, the budget and eviction, and entries left without data for a
// passing reason.
#include <windows.h>
#include <psapi.h>
#include "engine/sound/sndlocal.h"
#include "engine/sound/mp3/corpus.h"
#include "support/loglines.h"
#include "engine/sound/sndtest.h"

using namespace sndtest;

namespace {

const char MONO[] = "m1_44k_mono_32";   // 44,100 Hz mono, about 2.5 s


// PCM bytes of a whole decode of the frames.
size_t DecodedBytes (const std::vector<uint8_t> & frames) {
    static Mp3Stream s_stream;
    Mp3Startup();
    return corpus::DecodeAll(&s_stream, frames).size() * 2;
}

// The byte counts of the device's CreateSound calls.
std::vector<unsigned> CreatedBytes (CDeviceDouble & device) {
    std::vector<unsigned> sizes;
    for (const std::string & call : device.Matching("CreateSound ")) {
        unsigned flags, rate, channels, bytes;
        if (sscanf(call.c_str(), "CreateSound %x %u %u %u", &flags, &rate, &channels, &bytes) == 4)
            sizes.push_back(bytes);
    }
    return sizes;
}

// The flags of the device's CreateSound calls.
std::vector<unsigned> CreatedFlags (CDeviceDouble & device) {
    std::vector<unsigned> flags;
    for (const std::string & call : device.Matching("CreateSound "))
        flags.push_back((unsigned)strtoul(call.c_str() + 12, nullptr, 16));
    return flags;
}

std::wstring Upper (std::wstring path) {
    for (wchar_t & ch : path)
        if (ch >= 'a' && ch <= 'z')
            ch = (wchar_t)(ch - 'a' + 'A');
    return path;
}

} // namespace

TEST_F(SoundTest, OneEntryPerFileAndKindOfPlayback) {
    Start();
    const std::vector<uint8_t> mono = CorpusFile(MONO);
    std::wstring path = files.Disk(mono);
    std::wstring archived = files.Archived(100, mono);
    const float nearby[3] = { 100, 0, 0 };

    std::vector<HSound> sounds = {
        SndPlay(path.c_str(), SND_TYPE_EFFECT),
        SndPlay(Upper(path).c_str(), SND_TYPE_EFFECT),   // paths compare without case
        SndPlayAt(path.c_str(), SND_TYPE_EFFECT, nearby, 0),
        SndPlay(archived.c_str(), SND_TYPE_INTERFACE),
    };
    for (HSound sound : sounds)
        EXPECT_TRUE(SndIsPlaying(sound));
    const size_t pcm = DecodedBytes(mono);
    EXPECT_EQ((std::vector<unsigned>{ (unsigned)pcm, (unsigned)pcm, (unsigned)pcm }), CreatedBytes(device));
    EXPECT_EQ(4u, device.Count("DuplicateSound"));
    EXPECT_EQ(4u, device.Count("PlaySound"));
    EXPECT_EQ(3 * pcm, SndGetStat(SND_STAT_CACHE_BYTES));
    EXPECT_EQ(4u, SndGetStat(SND_STAT_VOICES));
    for (HSound sound : sounds)
        HandleClose(sound);
}

TEST_F(SoundTest, SingleInstanceWaitsForTheFileToFallSilent) {
    Start();
    std::wstring path = files.Disk(CorpusFile(MONO));
    HSound first = SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_SINGLE_INSTANCE);
    HSound second = SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_SINGLE_INSTANCE);
    EXPECT_TRUE(SndIsPlaying(first));
    EXPECT_FALSE(SndIsPlaying(second));
    EXPECT_EQ(1u, device.Count("PlaySound"));
    SndStop(first, 0);
    HSound third = SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_SINGLE_INSTANCE);
    EXPECT_TRUE(SndIsPlaying(third));
    for (HSound sound : { first, second, third })
        HandleClose(sound);
}

// An effect played while its type is silent keeps no data; it plays once the volume is up.
TEST_F(SoundTest, SilentTypeIsNotDecodedUntilItIsHeard) {
    Start();
    std::wstring path = files.Disk(CorpusFile(MONO));
    SndSetTypeVolume(SND_TYPE_EFFECT, 0.0f);
    HSound silent = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    EXPECT_FALSE(SndIsPlaying(silent));
    EXPECT_EQ(0u, device.Count("CreateSound"));

    // Looping sounds and the music and dialog types are decoded whatever their volume.
    SndSetTypeVolume(SND_TYPE_DIALOG, 0.0f);
    std::wstring other = files.Disk(CorpusFile("m2_22k_mono_8"));
    HSound dialog = SndPlay(other.c_str(), SND_TYPE_DIALOG);
    EXPECT_TRUE(SndIsPlaying(dialog));
    EXPECT_EQ(1u, device.Count("CreateSound"));

    Update(16);
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    HSound heard = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    EXPECT_TRUE(SndIsPlaying(heard));
    EXPECT_EQ(2u, device.Count("CreateSound"));
    for (HSound sound : { silent, dialog, heard })
        HandleClose(sound);
}

// A device that cannot duplicate a decoded sound costs that entry its data; the file
// loads again once the entry's sounds are gone.
TEST_F(SoundTest, FailedDuplicateLoadsAgainLater) {
    Start();
    std::wstring path = files.Disk(CorpusFile(MONO));
    device.duplicateFails = true;
    HSound failed = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    EXPECT_FALSE(SndIsPlaying(failed));
    EXPECT_EQ(1u, device.Count("CreateSound"));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_CACHE_BYTES));

    device.duplicateFails = false;
    Update(16);
    HSound played = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    EXPECT_TRUE(SndIsPlaying(played));
    EXPECT_EQ(2u, device.Count("CreateSound"));
    HandleClose(failed);
    HandleClose(played);
}

TEST_F(SoundTest, LongFilesStreamUnlessSkipsMustBeCut) {
    Start();
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    const std::vector<uint8_t> frames = Repeated(CorpusFile("m1_44k_stereo_320_crc"), 300000 - 11);
    const std::vector<uint8_t> plain = WithHeader(frames, 0, 0);
    const std::vector<uint8_t> skipped = WithHeader(frames, 1105, 500);
    ASSERT_GE(plain.size(), 300000u);
    std::wstring plainPath = files.Disk(plain);
    std::wstring skippedPath = files.Disk(skipped);

    // Streamed: each sound has a stream of its own, made by the decode thread.
    SndDecodeSetSynchronousForTest(false);
    HSound streamed = SndPlay(plainPath.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    HSound notLooping = SndPlay(skippedPath.c_str(), SND_TYPE_EFFECT);
    Update(20);
    ASSERT_TRUE(SndDecodeSyncForTest(10000));
    Update(20);
    EXPECT_TRUE(SndIsPlaying(streamed));
    EXPECT_TRUE(SndIsPlaying(notLooping));
    EXPECT_EQ(2u, SndGetStat(SND_STAT_STREAMS));
    for (unsigned flags : CreatedFlags(device))
        EXPECT_TRUE(flags & SND_FLAG_STREAMING) << std::hex << flags;
    EXPECT_EQ(2u, device.Count("CreateSound"));
    device.Take();
    SndDecodeSetSynchronousForTest(true);

    // Looping or timed with skips: decoded whole, the skips cut (a skip is one 16-bit value).
    SndPlayInfo panned;
    panned.flags = SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_PAN;
    panned.pan = -0.5f;
    HSound looping = SndPlayEx(skippedPath.c_str(), panned);
    EXPECT_TRUE(SndIsPlaying(looping));
    const size_t pcm = DecodedBytes(frames);
    EXPECT_EQ((std::vector<unsigned>{ (unsigned)(pcm - 2 * (1105 + 500)) }), CreatedBytes(device));
    SndPlayInfo info;
    info.flags = SND_TYPE_EFFECT | SND_FLAG_TIMED | SND_FLAG_PITCH;
    info.duration = 1000;
    info.pitch = 1;
    HSound timed = SndPlayEx(skippedPath.c_str(), info);
    EXPECT_TRUE(SndIsPlaying(timed));
    EXPECT_EQ(2u, device.Count("CreateSound"));
    for (HSound sound : { streamed, notLooping, looping, timed })
        HandleClose(sound);
}

namespace {

// The process's committed private memory (what Wine reports reliably).
size_t PagefileUsage () {
    typedef BOOL (WINAPI * MemoryInfoFn) (HANDLE, PROCESS_MEMORY_COUNTERS *, DWORD);
    const MemoryInfoFn fn = (MemoryInfoFn)(void (*)(void))GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
        "K32GetProcessMemoryInfo");
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return fn && fn(GetCurrentProcess(), &counters, sizeof(counters)) ? counters.PagefileUsage : 0;
}

} // namespace

// A streamed file is held once, by its entry, however many of its sounds stream: the
// streams read the entry's data. The cache counts it with the streams' rings, so the
// statistic is what the sounds hold.
TEST_F(SoundTest, StreamedFilesAreHeldOnceAndCounted) {
    Start();
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    const std::vector<uint8_t> frames = Repeated(CorpusFile("m1_44k_stereo_320_crc"), 6 << 20);
    std::vector<std::wstring> paths;
    for (unsigned i = 0; i < 3; ++i)
        paths.push_back(files.Disk(WithHeader(frames, 0, 0)));
    const uint32_t fileBytes = (uint32_t)frames.size() + 11;

    SndDecodeSetSynchronousForTest(false);
    const size_t before = PagefileUsage();
    std::vector<HSound> sounds;
    for (const std::wstring * path : { &paths[0], &paths[0], &paths[1], &paths[2] })
        sounds.push_back(SndPlay(path->c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING));
    Update(20);
    ASSERT_TRUE(SndDecodeSyncForTest(10000));
    Update(20);
    for (HSound sound : sounds)
        EXPECT_TRUE(SndIsPlaying(sound));
    EXPECT_EQ(4u, SndGetStat(SND_STAT_STREAMS));
    uint32_t rings = 0;
    for (unsigned bytes : CreatedBytes(device))
        rings += bytes;
    const uint32_t held = 3 * fileBytes + rings;
    EXPECT_EQ(held, SndGetStat(SND_STAT_CACHE_BYTES));
    // A copy of its file for each stream would be four files more of the process's own
    // memory; the rings, the decoders' state and the heap's own growth stay well below two.
    const size_t grown = PagefileUsage() - before;
    EXPECT_LT(grown, 2 * (size_t)fileBytes);
    for (HSound sound : sounds)
        HandleClose(sound);
    SndDecodeSetSynchronousForTest(true);
}

TEST_F(SoundTest, BadAndMissingFilesEndTheirSounds) {
    CLogLines log;
    Start();
    std::wstring missing = diskfile::TempPath(L"snm");
    DeleteFileW(missing.c_str());
    const std::vector<uint8_t> noise(5000, 'x');   // no frame sync anywhere
    const std::vector<uint8_t> mono = CorpusFile(MONO);
    const size_t pcm = DecodedBytes(mono);
    const uint32_t samples = (uint32_t)(pcm / 2);
    wchar_t unknownId[FILE_ID_MAX_PATH];
    files.Archived(100, mono);   // a default archive, without file 999
    FileIdToPath(999, unknownId);

    const std::vector<std::wstring> paths = {
        missing,
        unknownId,
        files.Disk(noise),
        files.Disk(WithHeader(mono, samples, 1)),          // skips beyond the data
        files.Disk(WithHeader(mono, samples / 2, samples - samples / 2)),   // skips that take it all
        files.Disk({ 'A', 'M', 'P', 0, 0 }),
        files.Disk({}),
    };
    for (const std::wstring & path : paths) {
        HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
        EXPECT_FALSE(SndIsPlaying(sound));
        HandleClose(sound);
    }
    EXPECT_EQ(0u, device.Count("CreateSound"));
    const std::vector<std::wstring> lines = log.Take();
    EXPECT_TRUE(HasLine(lines, L"2:Sound '" + missing + L"' not found"));
    EXPECT_TRUE(HasLine(lines, L"2:Sound '0x0003e7' not found"));
    EXPECT_TRUE(HasLine(lines, L"2:Sound: skips of " + std::to_wstring(samples) + L" and 1 samples exceed the "
        + std::to_wstring(pcm) + L" decoded bytes"));

    // A file that could not be opened is not looked for again until its entry goes.
    HSound again = SndPlay(missing.c_str(), SND_TYPE_EFFECT);
    EXPECT_FALSE(SndIsPlaying(again));
    EXPECT_FALSE(HasLine(log.Take(), L"2:Sound '" + missing + L"' not found"));
    HandleClose(again);
}

// A file whose frames decode to more than a sound may hold (a long loop with skips is
// decoded whole whatever its length) is dropped with a warning before the PCM is made.
TEST_F(SoundTest, OverlongDecodeEndsItsSound) {
    CLogLines log;
    const std::vector<uint8_t> mono = CorpusFile(MONO);
    const size_t pcm = DecodedBytes(mono);
    SndSetDecodeLimit((uint32_t)pcm / 2);
    Start();
    std::wstring tooLong = files.Disk(WithHeader(mono, 1, 1));
    HSound sound = SndPlay(tooLong.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    EXPECT_FALSE(SndIsPlaying(sound));
    HandleClose(sound);
    EXPECT_EQ(0u, device.Count("CreateSound"));
    EXPECT_TRUE(HasLine(log.Take(), L"2:Sound: decoded data exceeds " + std::to_wstring(pcm / 2) + L" bytes"));

    // Within the limit the same data plays.
    SndSetDecodeLimit((uint32_t)pcm + 4608);
    std::wstring fits = files.Disk(WithHeader(mono, 1, 1));
    HSound fitting = SndPlay(fits.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    EXPECT_TRUE(SndIsPlaying(fitting));
    EXPECT_EQ(1u, device.Count("CreateSound"));
    HandleClose(fitting);
}

TEST(SndFileHeader, IsOptional) {
    static const struct Case { std::vector<uint8_t> data; bool header; uint32_t lead, trail, rest; } s_cases[] = {
        { { 'A', 'M', 'P', 1, 0, 0, 0, 2, 0, 0 }, false, 0, 0, 10 },           // ten bytes: frames
        { { 'A', 'M', 'P', 0x51, 4, 0, 0, 0xF4, 1, 0, 0 }, true, 1105, 500, 0 },
        { { 'A', 'M', 'P', 1, 0, 0, 0, 2, 0, 0, 0, 0xFF }, true, 1, 2, 1 },
        { { 'A', 'M', 'Q', 1, 0, 0, 0, 2, 0, 0, 0, 0xFF }, false, 0, 0, 12 },
        { {}, false, 0, 0, 0 },
    };
    for (const Case & c : s_cases) {
        const uint8_t * data = c.data.data();
        uint32_t bytes = (uint32_t)c.data.size();
        uint32_t lead = 9, trail = 9;
        EXPECT_EQ(c.header, SndReadFileHeader(&data, &bytes, &lead, &trail)) << c.data.size();
        EXPECT_EQ(c.lead, lead);
        EXPECT_EQ(c.trail, trail);
        EXPECT_EQ(c.rest, bytes);
        EXPECT_EQ(c.data.data() + c.data.size() - c.rest, data);
    }
}

TEST_F(SoundTest, BudgetFollowsPhysicalMemory) {
    static const struct Case { unsigned mb; uint32_t budget; } s_cases[] = {
        { 128, 16 }, { 271, 16 }, { 272, 32 }, { 399, 32 }, { 400, 64 }, { 65536, 64 },
    };
    for (const Case & c : s_cases) {
        s_memoryMb = c.mb;
        Start();
        EXPECT_EQ(c.budget << 20, SndCacheGetBudget()) << c.mb;
        SndShutdown();
    }
}

TEST_F(SoundTest, EvictionTakesTheOldestUnusedEntries) {
    s_memoryMb = 256;   // a budget of 16 MiB
    Start();
    const std::vector<uint8_t> frames = Repeated(CorpusFile(MONO), 100000);
    std::vector<std::wstring> paths;
    for (unsigned i = 0; i < 9; ++i)
        paths.push_back(files.Disk(frames));

    // The first stays in use; the others end in order, the oldest first.
    HSound kept = SndPlay(paths[0].c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    const uint32_t entryBytes = SndGetStat(SND_STAT_CACHE_BYTES);
    ASSERT_GT(entryBytes, 2000000u);
    for (unsigned i = 1; i < paths.size(); ++i) {
        HSound sound = SndPlay(paths[i].c_str(), SND_TYPE_EFFECT);
        EXPECT_TRUE(SndIsPlaying(sound)) << i;
        SndStop(sound, 0);
        HandleClose(sound);
    }
    ASSERT_EQ(9 * entryBytes, SndGetStat(SND_STAT_CACHE_BYTES));
    ASSERT_GT(9 * entryBytes, 16u << 20);

    Update(16);
    uint32_t left = 9;
    while (left * entryBytes >= (16u << 20))
        --left;
    EXPECT_EQ(left * entryBytes, SndGetStat(SND_STAT_CACHE_BYTES));
    EXPECT_TRUE(SndIsPlaying(kept));

    // Evicted entries decode again; kept ones do not.
    const unsigned evicted = 9 - left;
    device.Take();
    for (unsigned i = 1; i < paths.size(); ++i) {
        HSound sound = SndPlay(paths[i].c_str(), SND_TYPE_EFFECT);
        EXPECT_EQ(i <= evicted ? 1u : 0u, device.Count("CreateSound")) << i;
        device.Take();
        HandleClose(sound);
    }
    HandleClose(kept);
}

TEST_F(SoundTest, MuteSoundsEndUnderAStillListener) {
    SndSetDeviceSetting(SND_DEVICE_MUTE);
    Start();
    const std::vector<uint8_t> mono = CorpusFile(MONO);
    std::wstring path = files.Disk(mono);
    const unsigned durationMs = (unsigned)(DecodedBytes(mono) * 1000 / 88200);
    Update(20);
    HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    EXPECT_TRUE(SndIsPlaying(sound));
    unsigned played = 0;
    while (SndIsPlaying(sound) && played < 10000) {
        Update(20);
        played += 20;
    }
    EXPECT_GE(played, durationMs);
    EXPECT_LE(played, durationMs + 40);
    EXPECT_EQ(0u, SndGetStat(SND_STAT_VOICES));
    HandleClose(sound);
}

TEST_F(SoundTest, ReinitFlushesTheCache) {
    Start();
    std::wstring path = files.Disk(CorpusFile(MONO));
    HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    EXPECT_GT(SndGetStat(SND_STAT_CACHE_BYTES), 0u);
    SndSetHardware3d(true);
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_CACHE_BYTES));
    HandleClose(sound);
}
