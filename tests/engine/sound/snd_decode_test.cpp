// The decode thread, music, reverb and occlusion, lip sync and the music library's
// loading, on the real thread with the device double.
#include "base/os/win32/osreg.h"
#include "base/rtl/path.h"
#include "engine/sound/mp3/mp3.h"
#include "base/services/riff.h"
#include "mp3/corpus.h"
#include "support/loglines.h"
#include "sndtest.h"

using namespace sndtest;

namespace {

const char STEREO[] = "m1_44k_stereo_320_crc";

class DecodeTest : public SoundTest {
protected:
    void SetUp () override {
        SoundTest::SetUp();
        SndDecodeSetSynchronousForTest(false);
    }
    // Advances the clock, lets the decode thread pass, then updates.
    void Step (unsigned ms) {
        s_clockMs += ms;
        ASSERT_TRUE(SndDecodeSyncForTest(10000));
        SndUpdate();
    }
};

std::vector<uint8_t> DecodeWhole (const std::vector<uint8_t> & frames) {
    static Mp3Stream s_stream;
    Mp3Startup();
    std::vector<int16_t> pcm = corpus::DecodeAll(&s_stream, frames);
    const uint8_t * p = (const uint8_t *)pcm.data();
    return std::vector<uint8_t>(p, p + pcm.size() * 2);
}

TEST(SoundFileTest, HeaderNeedsMoreThanTenBytes) {
    const uint8_t tenBytes[] = { 'A', 'M', 'P', 1, 0, 0, 0, 2, 0, 0 };
    const uint8_t * data = tenBytes;
    uint32_t bytes = sizeof(tenBytes), lead = 9, trail = 9;
    EXPECT_FALSE(SndReadFileHeader(&data, &bytes, &lead, &trail));
    EXPECT_EQ(tenBytes, data);
    EXPECT_EQ(0u, lead + trail);
    const uint8_t header[] = { 'A', 'M', 'P', 0x51, 4, 0, 0, 0xF4, 1, 0, 0, 0xFF };
    data = header;
    bytes = sizeof(header);
    EXPECT_TRUE(SndReadFileHeader(&data, &bytes, &lead, &trail));
    EXPECT_EQ(1105u, lead);
    EXPECT_EQ(500u, trail);
    EXPECT_EQ(1u, bytes);
}

TEST_F(DecodeTest, StreamPlaysTheDecodersPcmToItsEnd) {
    Start();
    const std::vector<uint8_t> frames = Repeated(CorpusFile(STEREO), 300000);
    const std::vector<uint8_t> pcm = DecodeWhole(frames);
    HDecodeTask task = SndDecodeCreate(nullptr, frames.data(), (uint32_t)frames.size(), SND_FLAG_STREAMING, nullptr);
    SndDeviceSound * sound = nullptr;
    uint32_t size = 0;
    WAVEFORMATEX format = {};
    ASSERT_TRUE(SndDecodeSyncForTest(10000));
    ASSERT_TRUE(SndDecodePoll(&task, &sound, &size, &format));
    ASSERT_TRUE(sound);
    ASSERT_TRUE(task);   // a stream keeps its handle
    EXPECT_EQ(0u, size % 4);

    // The stream ends with StopLooping after its last refill.
    SndPlayInfo info;
    device.PlaySound(info, &format, sound);
    for (unsigned i = 0; i < 200 && !device.Count("StopLooping"); ++i)
        Step(200);
    EXPECT_EQ(1u, device.Count("StopLooping"));
    // The ring was given exactly the decoder's PCM, then silence (a wrapped region's
    // second piece is left as it was once the data has ended: it is never played).
    const std::vector<uint8_t> streamed = device.Unlocked(sound);
    ASSERT_GE(streamed.size(), pcm.size() + 1000);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), streamed.begin()));
    EXPECT_EQ(1000, std::count(streamed.begin() + pcm.size(), streamed.begin() + pcm.size() + 1000, 0));

    // The sound stops by itself; the task is collected once its handle is gone.
    device.Take();
    HandleClose(task);
    for (unsigned i = 0; i < 200 && device.IsPlaying(sound); ++i)
        Step(200);
    EXPECT_FALSE(device.IsPlaying(sound));
    Step(200);
    EXPECT_EQ(1u, device.Count("ReleaseSound"));
    device.ReleaseSound(sound);
}

TEST_F(DecodeTest, LoopingStreamRunsUntilClosed) {
    Start();
    const std::vector<uint8_t> frames = Repeated(CorpusFile(STEREO), 300000);
    HDecodeTask task = SndDecodeCreate(nullptr, frames.data(), (uint32_t)frames.size(),
        SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr);
    SndDeviceSound * sound = nullptr;
    uint32_t size = 0;
    WAVEFORMATEX format = {};
    ASSERT_TRUE(SndDecodeSyncForTest(10000));
    ASSERT_TRUE(SndDecodePoll(&task, &sound, &size, &format));
    SndPlayInfo info;
    device.PlaySound(info, &format, sound);
    for (unsigned i = 0; i < 60; ++i)
        Step(200);   // 12 s: more than the data's 7.5 s
    EXPECT_EQ(0u, device.Count("StopLooping"));
    EXPECT_TRUE(device.IsPlaying(sound));
    HandleClose(task);
    Step(200);
    Step(200);
    device.Take();
    Step(200);
    EXPECT_EQ(0u, device.Count("LockSound"));
    device.ReleaseSound(sound);
}

// A looping or timed stream whose data never gives samples (its one frame's main data
// reach back before the data) must not restart for ever: it ends like a one-shot.
TEST_F(DecodeTest, StreamWithoutSamplesEndsDespiteLooping) {
    Start();
    std::vector<uint8_t> frame(417, 0);   // MPEG-1 Layer III, 44100 Hz, 128 kbit/s, mono
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0xC0;
    frame[4] = 0x32;                      // main_data_begin 100
    for (const uint32_t flag : { SND_FLAG_LOOPING, SND_FLAG_TIMED }) {
        SCOPED_TRACE(flag);
        device.Take();
        HDecodeTask task = SndDecodeCreate(nullptr, frame.data(), (uint32_t)frame.size(), SND_FLAG_STREAMING | flag,
            nullptr);
        SndDeviceSound * sound = nullptr;
        uint32_t size = 0;
        WAVEFORMATEX format = {};
        ASSERT_TRUE(SndDecodeSyncForTest(10000));
        ASSERT_TRUE(SndDecodePoll(&task, &sound, &size, &format));
        ASSERT_TRUE(sound);
        SndPlayInfo info;
        device.PlaySound(info, &format, sound);
        for (unsigned i = 0; i < 100 && !device.Count("StopLooping"); ++i)
            Step(200);
        EXPECT_EQ(1u, device.Count("StopLooping"));
        const std::vector<uint8_t> streamed = device.Unlocked(sound);
        EXPECT_EQ(std::count(streamed.begin(), streamed.end(), 0), (std::ptrdiff_t)streamed.size());
        HandleClose(task);
        device.ReleaseSound(sound);
    }
}

TEST_F(DecodeTest, FadeOutStepsToSilenceAndLetsGo) {
    Start();
    const WAVEFORMATEX format = { WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0 };
    SndDeviceSound * sound = device.CreateSound(0, &format, 1600, nullptr);
    SndDecodeFadeOut(sound, 1000, -500);
    device.ReleaseSound(sound);   // the fade holds its own reference
    device.Take();
    for (unsigned i = 0; i < 24; ++i)
        Step(50);
    const std::vector<std::string> levels = device.Matching("SetVolume");
    ASSERT_GE(levels.size(), 20u);
    EXPECT_EQ(Format("SetVolume %p -10500", (void *)sound), levels.back());
    EXPECT_EQ(1u, device.Count("ReleaseSound"));

    // Stopping destroys a queued task without stepping it again. Until the thread is
    // asked to end it steps the fade on its own 50 ms waits, which the test's clock does
    // not drive: steps may come up to the stop, but none once the task is destroyed.
    SndDeviceSound * other = device.CreateSound(0, &format, 1600, nullptr);
    SndDecodeFadeOut(other, 100000, 0);
    device.ReleaseSound(other);
    device.Take();
    ASSERT_TRUE(SndDecodeSyncForTest(10000));
    const std::string stepped = Format("SetVolume %p 0", (void *)other);
    ASSERT_EQ(stepped, device.Matching("SetVolume").at(0));
    SndShutdown();
    const std::vector<std::string> calls = device.Take();
    const std::string released = Format("ReleaseSound %p", (void *)other);
    ASSERT_EQ(1, std::count(calls.begin(), calls.end(), released));
    EXPECT_EQ(calls.end(), std::find(std::find(calls.begin(), calls.end(), released), calls.end(), stepped));
}

TEST_F(DecodeTest, NewestMusicPlaysAfterTheCurrentFades) {
    CLogLines log;
    Start();
    SndPlayInfo info;
    info.flags = SND_TYPE_MUSIC | SND_FLAG_MUSIC_FROM_FILE;
    const std::wstring a = files.Disk(Repeated(CorpusFile(STEREO), 300000));
    const std::wstring b = files.Disk(Repeated(CorpusFile("m1_44k_mono_32"), 100000));
    const std::wstring c = files.Disk(Repeated(CorpusFile("m2_22k_joint_64"), 100000));
    HMusic musicA = SndPlayMusic(a.c_str(), info);
    for (unsigned i = 0; i < 5 && !device.Count("PlaySound"); ++i)
        Step(20);
    ASSERT_EQ(1u, device.Count("PlaySound"));
    device.Take();

    HMusic musicB = SndPlayMusic(b.c_str(), info);
    HMusic musicC = SndPlayMusic(c.c_str(), info);
    for (unsigned i = 0; i < 20 && !device.Count("PlaySound"); ++i)
        Step(100);
    // A faded over its 1000 ms; B never played; C plays.
    EXPECT_GE(device.Count("SetVolume"), 1u);
    ASSERT_EQ(1u, device.Count("PlaySound"));
    EXPECT_NE(std::string::npos, device.Matching("CreateSound")[0].find(" 22050 2 "));
    EXPECT_FALSE(SndIsMusicPlaying(musicB));
    EXPECT_TRUE(SndIsMusicPlaying(musicC));

    // 10000 ms asked: 3500 ms of fade, still under way after 3400 ms.
    device.Take();
    SndStopMusicFade(10000);
    s_clockMs += 3400;
    ASSERT_TRUE(SndDecodeSyncForTest(10000));
    const std::vector<std::string> fading = device.Matching("SetVolume");
    ASSERT_FALSE(fading.empty());
    int level = 0;
    sscanf(fading.back().c_str(), "SetVolume %*p %d", &level);
    EXPECT_GT(level, SND_LEVEL_SILENT + SndGetTypeLevel(SND_TYPE_MUSIC) - 1);
    for (HMusic m : { musicA, musicB, musicC })
        HandleClose(m);
    for (unsigned i = 0; i < 10; ++i)
        Step(200);

    // A track that cannot open is logged; the next plays.
    const std::wstring missing = diskfile::TempPath(L"snm");
    DeleteFileW(missing.c_str());
    HMusic gone = SndPlayMusic(missing.c_str(), info);
    Step(20);
    HMusic next = SndPlayMusic(c.c_str(), info);
    device.Take();
    for (unsigned i = 0; i < 40 && !device.Count("PlaySound"); ++i)
        Step(100);
    EXPECT_EQ(1u, device.Count("PlaySound"));
    EXPECT_TRUE(HasLine(log.Take(), L"2:Music '" + missing + L"' failed to open (2)"));
    HandleClose(gone);
    HandleClose(next);
}

TEST_F(DecodeTest, NotInterruptingMusicIsNotFaded) {
    Start();
    SndPlayInfo info;
    info.flags = SND_TYPE_MUSIC | SND_FLAG_MUSIC_FROM_FILE | SND_FLAG_NOT_INTERRUPTING;
    const std::wstring a = files.Disk(Repeated(CorpusFile(STEREO), 300000));
    HMusic first = SndPlayMusic(a.c_str(), info);
    for (unsigned i = 0; i < 5 && !device.Count("PlaySound"); ++i)
        Step(20);
    device.Take();
    HMusic second = SndPlayMusic(a.c_str(), info);
    for (unsigned i = 0; i < 10; ++i)
        Step(100);
    EXPECT_EQ(0u, device.Count("SetVolume"));
    EXPECT_EQ(0u, device.Count("PlaySound"));
    EXPECT_TRUE(SndIsMusicPlaying(first));
    HandleClose(first);
    HandleClose(second);
}

//============================================================================
// Reverb and occlusion
//============================================================================
bool s_blocked;
bool MapCreated () { return true; }
bool Sight (const float *, const float *, uint32_t flags, float * fraction, float) {
    EXPECT_EQ(0x1Cu, flags);
    *fraction = 0.5f;
    return s_blocked;
}

TEST_F(DecodeTest, OcclusionFollowsTheMapAndTheFader) {
    SndSetHardware3d(true);
    Start();
    SndSetEax(true);
    SndSetQuality(3);
    SndSetMapProcs(MapCreated, Sight);
    SndFadeReverb(1, 0);
    s_blocked = true;
    Update(20);

    struct Case { float distance; float target; };
    for (const Case & c : { Case{ 200, 1.0f }, Case{ 6000, 0.2f } }) {
        SndSoundEnvironment env;
        float target = 1.0f, next = 0;
        const float position[3] = { c.distance, 0, -120 };
        SndComputeSoundEnvironment(position, -300, &env, &target, &next);
        EXPECT_FLOAT_EQ(c.target, target) << c.distance;
        EXPECT_EQ(c.distance < 240 ? 0.0f : next, next);
        EXPECT_EQ(-300, env.room);
        EXPECT_EQ(SndVolumeToLevel(c.target), env.occlusion);
    }

    // The reverb fader at 0: every voice silent in the room; reverb off: no room sends.
    SndFadeReverb(0, 0);
    SndStepReverbFader();
    SndSoundEnvironment env;
    float target = 1.0f, next = 0;
    const float close[3] = { 10, 0, 0 };
    SndComputeSoundEnvironment(close, -300, &env, &target, &next);
    EXPECT_EQ(-10000, env.occlusion);
    SndSetEax(false);
    SndComputeSoundEnvironment(close, -300, &env, &target, &next);
    EXPECT_EQ(-10000, env.room);
    EXPECT_EQ(-10000, env.roomHF);
    SndSetMapProcs(nullptr, nullptr);
    SndFadeReverb(1, 0);
    SndSetHardware3d(false);
}

TEST_F(DecodeTest, EnvironmentSoundsBlendByVolume) {
    const std::wstring envPath = CategoryFile(L"[hall]\r\nReverb = 1200\r\n[cave]\r\nReverb = 1000\r\n[x]\r\n");
    ASSERT_TRUE(SndLoadEnvironments(envPath.c_str()));
    DeleteFileW(envPath.c_str());
    SndSetHardware3d(true);
    Start();
    SndSetEax(true);
    // Each script raises its event with an environment index, then waits.
    auto script = [&](uint8_t index) {
        return files.Disk(ScriptFile({ 2, index, 0, 0, 0, 29, 2, 0xE0, 0x93, 0x04, 0, 11 }));   // event, wait 300 s
    };
    HSound hall = SndPlay(script(0).c_str(), SND_TYPE_EFFECT);
    HSound cave = SndPlay(script(1).c_str(), SND_TYPE_EFFECT);
    HSound none = SndPlay(script(9).c_str(), SND_TYPE_EFFECT);   // names no environment
    const float facing[3] = { 0, 1, 0 };
    for (unsigned i = 0; i < 10; ++i) {
        const float position[3] = { (float)(i * 100), 0, 0 };
        SndSetListener(position, facing);
        Update(100);
    }
    EXPECT_EQ(2000, SndGetCurrentEnvironment().reverb);
    SndSetVolume(hall, 0.5f);
    SndSetVolume(cave, 0.5f);
    for (unsigned i = 0; i < 10; ++i) {
        const float position[3] = { (float)(i * 100), 100, 0 };
        SndSetListener(position, facing);
        Update(100);
    }
    EXPECT_EQ(1100, SndGetCurrentEnvironment().reverb);

    // Values at the ends of their type blend without wrapping, then are clamped.
    const std::wstring widePath = CategoryFile(L"[a]\r\nReverb = 2147483647\r\n[b]\r\nReverb = 2147483647\r\n");
    ASSERT_TRUE(SndLoadEnvironments(widePath.c_str()));
    DeleteFileW(widePath.c_str());
    for (unsigned i = 0; i < 10; ++i) {
        const float position[3] = { (float)(i * 100), 200, 0 };
        SndSetListener(position, facing);
        Update(100);
    }
    EXPECT_EQ(2000, SndGetCurrentEnvironment().reverb);
    for (HSound s : { hall, cave, none })
        HandleClose(s);
    SndSetHardware3d(false);
}

//============================================================================
// Lip sync
//============================================================================
TEST(LipSyncTest, SpringFollowsThePeaks) {
    SndLipAnalyser * lip = SndCreateLipAnalyser();
    const WAVEFORMATEX format = { WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0 };
    SndLipPrepare(lip, &format, 1000);
    std::vector<int16_t> loud(45, 32767);
    SndLipProcess(lip, loud.data(), 45 * 2);         // a block of 44 closed by the 45th sample
    EXPECT_FLOAT_EQ(0.00009f, SndLipRead(lip, 0));
    SndLipProcess(lip, loud.data(), 44 * 2);
    EXPECT_FLOAT_EQ(0.00027f, SndLipRead(lip, 0));
    // An odd piece reads no extra byte: 3 bytes are one sample.
    std::vector<int16_t> quiet(44 * 400, 0);
    SndLipProcess(lip, quiet.data(), (uint32_t)quiet.size() * 2);
    EXPECT_EQ(0.0f, SndLipRead(lip, 0));          // floored at 0
    // Read index 200, write index at the blocks written: reads walk to the writer, then 0.
    EXPECT_EQ(0.0f, SndLipRead(lip, 1000));
    SndLipRelease(lip);

    SndLipAnalyser * odd = SndCreateLipAnalyser();
    const WAVEFORMATEX oneMs = { WAVE_FORMAT_PCM, 1, 1000, 2000, 2, 16, 0 };
    SndLipPrepare(odd, &oneMs, 8);
    uint8_t piece[4] = { 0xFF, 0x7F, 0xFF, 0x7F };   // the fourth byte lies past the piece
    SndLipProcess(odd, piece, 3);
    SndLipProcess(odd, piece, 2);                    // closes the block of the first sample only
    EXPECT_FLOAT_EQ(0.00009f, SndLipRead(odd, 0));
    SndLipRelease(odd);
}

//============================================================================
// The outside music library, with the stand-in's variants
//============================================================================
// MusicPath under the user's "Software\Aubrel": a variant's folder, any folder, or none.
void SetMusicPath (const std::wstring & folder) {
    HOsRegKey key = OsRegCreateKey(HKEY_CURRENT_USER, L"Software\\Aubrel", KEY_ALL_ACCESS);
    ASSERT_TRUE(key);
    if (folder.empty())
        OsRegDeleteValue(key, L"MusicPath");
    else
        OsRegWriteString(key, L"MusicPath", folder.c_str());
    OsRegCloseKey(key);
}

std::wstring Variant (const char name[]) {
    const char * dir = getenv("VD_VELDRUNE");
    EXPECT_TRUE(dir) << "VD_VELDRUNE is not set";
    return Widen(std::string(dir ? dir : "") + "\\" + name);
}

TEST(MusicLibraryTest, StatesFollowTheRegistryAndTheLibrary) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    struct Case { const char * name; std::wstring folder; int state; };
    const Case cases[] = {
        { "no value",        L"",                    SND_LIBRARY_NONE },
        { "no library",      temp,                   SND_LIBRARY_UNUSABLE },
        { "export missing",  Variant("NO_VOLUME"),   SND_LIBRARY_UNUSABLE },
        { "init fails",      Variant("INIT_FAILS"),  SND_LIBRARY_UNUSABLE },
        { "ready",           Variant("good"),        SND_LIBRARY_READY },
    };
    for (const Case & c : cases) {
        SetMusicPath(c.folder);
        EXPECT_EQ(c.state == SND_LIBRARY_READY, SndMusicLibraryLoad()) << c.name;
        EXPECT_EQ(c.state, SndGetMusicLibraryState()) << c.name;
        if (c.state == SND_LIBRARY_READY) {
            EXPECT_EQ(1u, SndMusicLibraryStart());
            EXPECT_EQ(SND_LIBRARY_STARTED, SndGetMusicLibraryState());
            EXPECT_EQ(-100, SndMusicLibraryGetVolume(1));
            SndMusicLibraryStop(1);
            EXPECT_EQ(SND_LIBRARY_READY, SndGetMusicLibraryState());
            uint8_t buffer[64];
            EXPECT_EQ(0u, SndMusicLibraryGetData(1, buffer, sizeof(buffer)));   // stopped
            EXPECT_EQ(1u, SndMusicLibraryStart());                               // 1 after a stop
            EXPECT_EQ(2u, SndMusicLibraryStart());
            EXPECT_EQ(0, SndMusicLibraryGetVolume(1));                           // not the current one
        }
        else
            EXPECT_EQ(0u, SndMusicLibraryStart()) << c.name;
        SndMusicLibraryUnload();
        EXPECT_EQ(c.state == SND_LIBRARY_UNUSABLE ? SND_LIBRARY_UNUSABLE : SND_LIBRARY_NONE, SndGetMusicLibraryState());
    }

    // A folder that is not a full path is refused, even where the working folder would
    // find a library through it.
    {
        CLogLines log;
        wchar_t cwd[MAX_PATH];
        ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, cwd));
        ASSERT_TRUE(SetCurrentDirectoryW(Variant("").c_str()));
        SetMusicPath(L"good");
        EXPECT_FALSE(SndMusicLibraryLoad());
        SetCurrentDirectoryW(cwd);
        EXPECT_EQ(SND_LIBRARY_UNUSABLE, SndGetMusicLibraryState());
        SndMusicLibraryUnload();
        EXPECT_TRUE(HasLine(log.Take(), L"2:Sound: music library folder 'good' is not a full path"));
    }

    // Another vendor's answers are checked: a format other than 16-bit PCM gives no
    // stream, data answers larger than asked are cut and logged.
    CLogLines log;
    SetMusicPath(Variant("8BIT"));
    ASSERT_TRUE(SndMusicLibraryLoad());
    WAVEFORMATEX format = {};
    EXPECT_FALSE(SndMusicLibraryGetFormat(SndMusicLibraryStart(), &format));
    SndMusicLibraryUnload();
    SetMusicPath(Variant("OVERSIZED"));
    ASSERT_TRUE(SndMusicLibraryLoad());
    const uint32_t instance = SndMusicLibraryStart();
    EXPECT_TRUE(SndMusicLibraryGetFormat(instance, &format));
    std::vector<uint8_t> buffer(1000);
    EXPECT_EQ(1000u, SndMusicLibraryGetData(instance, buffer.data(), 1000));
    SndMusicLibraryUnload();
    SetMusicPath(L"");
    const std::vector<std::wstring> lines = log.Take();
    EXPECT_TRUE(HasLine(lines, L"2:Sound: music library format refused (tag 1, 1 channels, 22050 Hz, 8 bits)"));
    EXPECT_TRUE(HasLine(lines, L"2:Sound: music library gave 118 bytes for 54"));

    // The parameter block follows the global values at once.
    SndSetMusicValues(7, 0);
    SndSetMusicArea(3);
    SndMusicLibrarySetParams(4, 5, 6);
    const uint32_t * block = SndMusicLibraryGetBlock();
    EXPECT_EQ((std::vector<uint32_t>{ 1, 7, 3, 4, 5, 6 }), std::vector<uint32_t>(block, block + 6));
    SndShutdown();
}

TEST_F(DecodeTest, ScriptMusicPlaysTheLibraryWhenInstalled) {
    const std::wstring file = files.Disk(Repeated(CorpusFile(STEREO), 100000));
    wchar_t name[MAX_PATH];
    PathCopyFileName(name, file.c_str(), MAX_PATH);
    // Music with parameters 1, 2, 3 of string 0, then wait for it.
    const std::vector<uint8_t> code = { 2, 3, 0, 0, 0, 2, 2, 0, 0, 0, 2, 1, 0, 0, 0, 2, 0, 0, 0, 0, 26, 27 };
    const std::wstring script = files.Disk(ScriptFile(code, { name }));

    struct Case { std::wstring folder; const char * created; };
    for (const Case & c : { Case{ Variant("good"), " 22050 1 " }, Case{ L"", " 44100 2 " } }) {
        SetMusicPath(c.folder);
        Start();
        device.Take();
        HSound player = SndPlay(script.c_str(), SND_TYPE_EFFECT);
        for (unsigned i = 0; i < 20 && !device.Count("PlaySound"); ++i)
            Step(50);
        const std::vector<std::string> created = device.Matching("CreateSound");
        ASSERT_EQ(1u, created.size());
        EXPECT_NE(std::string::npos, created[0].find(c.created)) << created[0];
        if (!c.folder.empty()) {
            EXPECT_EQ((std::vector<uint32_t>{ 1, 0, 0, 1, 2, 3 }),
                std::vector<uint32_t>(SndMusicLibraryGetBlock(), SndMusicLibraryGetBlock() + 6));
            EXPECT_EQ(SND_LIBRARY_STARTED, SndGetMusicLibraryState());
        }
        HandleClose(player);
        SndShutdown();
    }
    SetMusicPath(L"");
}

} // namespace
