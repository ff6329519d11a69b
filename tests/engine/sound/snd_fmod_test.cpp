// The FMOD device over the audio kit: the driver search, the kit's settings, sound modes,
// levels and pans as the kit mixes them (captured on a clock the tests drive), duplicates,
// refused plays, the lock around the kit, and a stream through the real decode thread.
#include <cmath>
#include <thread>
#include "engine/sound/mp3/mp3.h"
#include "ext/fmod/fmodtest.h"
#include "mp3/corpus.h"
#include "support/loglines.h"
#include "sndtest.h"

using namespace sndtest;

namespace {

// Samples that fill the 16-bit range unevenly, so that a gain shows in every one.
std::vector<int16_t> Ramp (unsigned samples) {
    std::vector<int16_t> data(samples);
    for (unsigned i = 0; i < samples; ++i)
        data[i] = (int16_t)((int)(i * 7919 % 60001) - 30000);
    return data;
}

FmodKitDriver Driver (const char name[], FMOD_CAPS caps, int maxFrequency = 48000,
                      FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_STEREO) {
    FmodKitDriver driver = {};
    snprintf(driver.name, sizeof(driver.name), "%s", name);
    driver.caps = caps;
    driver.minFrequency = 8000;
    driver.maxFrequency = maxFrequency;
    driver.speakerMode = mode;
    return driver;
}

FmodKitState KitState () {
    FmodKitState state;
    FmodKitTestGetState(&state);
    return state;
}

// Mixes frames and returns them (interleaved stereo).
std::vector<int16_t> Mix (unsigned frames) {
    FmodKitTestClearCapture();
    EXPECT_EQ(frames, FmodKitTestMix(frames));
    const int16_t * captured = nullptr;
    const unsigned count = FmodKitTestCaptured(&captured);
    return std::vector<int16_t>(captured, captured + 2 * count);
}

class FmodTest : public SoundTest {
protected:
    void SetUp () override {
        SoundTest::SetUp();
        FmodKitTestReset();
        FmodKitTestSetCapture(true);
        SndRegisterDevice(SND_DEVICE_FMOD, SndGetFmodDevice());
        SndSetDeviceSetting(SND_DEVICE_FMOD);
        SndSetWindow(GetDesktopWindow());
    }
    void TearDown () override {
        SoundTest::TearDown();
        SndSetWindow(nullptr);
        SndSetOptimizeStereo(false);
        SndSetQuality(2);
        EXPECT_EQ(0, KitState().systems);
        FmodKitTestReset();
    }
    SndDevice * Fmod () {
        EXPECT_EQ(SndGetFmodDevice(), SndGetDevice());
        return SndGetDevice();
    }
    SndDeviceSound * Create (uint32_t flags, const WAVEFORMATEX & format, const std::vector<int16_t> & data) {
        SndDeviceSound * sound = Fmod()->CreateSound(flags, &format, (uint32_t)(data.size() * 2), data.data());
        EXPECT_TRUE(sound);
        return sound;
    }
    // Streams the file's frames through the decode thread, mixing stepMs of output between
    // refills, and expects the decoded pcm in the output.
    void PlayStream (const std::vector<uint8_t> & frames, const std::vector<int16_t> & pcm, unsigned stepMs);
    void Play (SndDeviceSound * sound, const WAVEFORMATEX & format, uint32_t flags, int level = 0, float pan = 0) {
        SndPlayInfo info;
        info.flags = flags;
        info.level = level;
        info.pan = pan;
        Fmod()->PlaySound(info, &format, sound);
    }
};

TEST_F(FmodTest, DeviceIsNamedByTheDriverBehindThePrimary) {
    const FmodKitDriver primary = Driver("Primary Sound Driver", 0);
    const std::string longName(60, 'n');
    FmodKitDriver early = Driver("Early", 0, 0);
    early.minFrequency = 0;
    const struct {
        std::vector<FmodKitDriver> drivers;
        const char * name;
        int eax;
    } cases[] = {
        { { primary, Driver("Card", 0) }, "Card", 0 },
        { { primary, Driver("Other card", 0, 96000) }, "Unknown Device", 0 },
        // The reference starts as {0, 0, 0, stereo}: a card before the primary matches that.
        { { early, primary, Driver("Card", 0) }, "Early", 0 },
        // Level 4 detected, the default cap of 3 in effect.
        { { Driver("Primary Sound Driver", FMOD_CAPS_REVERB_EAX4),
            Driver("Card", FMOD_CAPS_REVERB_EAX4) }, "Card", 3 },
        { { Driver("Primary Sound Driver", FMOD_CAPS_REVERB_EAX2),
            Driver("Card", FMOD_CAPS_REVERB_EAX2) }, "Card", 2 },
        { { primary, Driver(longName.c_str(), 0) }, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 0 },
    };
    for (const auto & c : cases) {
        FmodKitTestSetDrivers(c.drivers.data(), (int)c.drivers.size());
        Start();
        EXPECT_STREQ(c.name, Fmod()->GetDeviceName());
        EXPECT_STREQ("Unknown Vendor", Fmod()->GetVendorName());
        EXPECT_EQ(c.eax, Fmod()->GetEaxLevel());
        SndShutdown();
    }
}

TEST_F(FmodTest, EveryFailedStepOfInitLeavesSoundOff) {
    for (const char * call : { "System_Create", "System::setSoftwareChannels", "System::getDriverCaps", "System::init",
                               "System::getHardwareChannels" }) {
        CLogLines log;
        FmodKitTestFailCall(call);
        Start();
        EXPECT_TRUE(SndIsNullDevice()) << call;
        EXPECT_TRUE(log.Saw(L"2:Unable to initialize FMod.")) << call;
        EXPECT_EQ(0, KitState().systems) << call;   // a system left open is released at the shutdown
        FmodKitTestFailCall(nullptr);
    }
    // No window; and the ASIO output, which this kit cannot open.
    CLogLines log;
    SndSetWindow(nullptr);
    Start();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_TRUE(log.Saw(L"2:Unable to initialize FMod."));
    SndSetWindow(GetDesktopWindow());
    SndSetGlobalValue(SND_KEY_ASIO, 1);
    Start();
    EXPECT_TRUE(SndIsNullDevice());
}

TEST_F(FmodTest, MixerBuffersFollowTheSwitchesQualityAndDriver) {
    const struct {
        int quality;
        bool fast, waveOut, emulated;
        int buffers;
        FMOD_OUTPUTTYPE output;
    } cases[] = {
        { 0, false, false, false, 8, FMOD_OUTPUTTYPE_AUTODETECT },
        { 1, false, false, false, 8, FMOD_OUTPUTTYPE_AUTODETECT },
        { 2, false, false, false, 6, FMOD_OUTPUTTYPE_AUTODETECT },
        { 4, false, false, false, 4, FMOD_OUTPUTTYPE_AUTODETECT },
        { 0, true,  false, false, 4, FMOD_OUTPUTTYPE_AUTODETECT },
        { 0, true,  false, true, 10, FMOD_OUTPUTTYPE_AUTODETECT },
        { 4, false, true,  false, 10, FMOD_OUTPUTTYPE_WINMM },
    };
    for (const auto & c : cases) {
        const FmodKitDriver drivers[] = { Driver("Primary Sound Driver", c.emulated ? FMOD_CAPS_HARDWARE_EMULATED : 0) };
        FmodKitTestSetDrivers(drivers, 1);
        SndSetQuality(c.quality);
        SndSetGlobalValue(SND_KEY_FAST_BUFFER, c.fast);
        SndSetGlobalValue(SND_KEY_WAVE_OUT, c.waveOut);
        Start();
        ASSERT_FALSE(SndIsNullDevice());
        const FmodKitState state = KitState();
        EXPECT_EQ(c.buffers, state.numBuffers) << c.quality << c.fast << c.waveOut << c.emulated;
        EXPECT_EQ(1024u, state.bufferLength);
        EXPECT_EQ(c.output, state.output);
        EXPECT_EQ(128, state.softwareChannels);
        EXPECT_EQ(128, state.maxChannels);
        SndShutdown();
    }

    // Speakers: the driver's mode reported and kept, or stereo when asked.
    const FmodKitDriver surround[] = { Driver("Primary Sound Driver", 0, 48000, FMOD_SPEAKERMODE_5POINT1) };
    FmodKitTestSetDrivers(surround, 1);
    FmodKitTestSetHardwareChannels(32, 16);
    Start();
    EXPECT_EQ(3, SndGetSpeakerMode());
    EXPECT_EQ(FMOD_SPEAKERMODE_5POINT1, KitState().speakerMode);
    EXPECT_EQ(32, Fmod()->Get2dChannels());
    EXPECT_EQ(16, Fmod()->Get3dChannels());
    EXPECT_EQ(0, Fmod()->GetHardwareSoundCount());
    SndShutdown();
    SndSetOptimizeStereo(true);
    Start();
    EXPECT_EQ(FMOD_SPEAKERMODE_STEREO, KitState().speakerMode);
}

TEST_F(FmodTest, SoundsAreRawPcmFromMemoryInTheirModes) {
    Start();
    const WAVEFORMATEX format = Pcm16(22050, 2);
    const std::vector<int16_t> data = Ramp(400);
    const struct {
        uint32_t flags;
        FMOD_MODE mode;
    } cases[] = {
        { 0, 0x1849 },
        { SND_FLAG_LOOPING, 0x184A },
        { SND_FLAG_TIMED, 0x184A },
        { SND_FLAG_STREAMING | SND_FLAG_PAN, 0x184A },
        { SND_FLAG_3D, 0x81851 },
        { SND_FLAG_3D | SND_FLAG_LOOPING, 0x81852 },
    };
    for (const auto & c : cases) {
        SndDeviceSound * sound = Create(c.flags, format, data);
        const FmodKitState state = KitState();
        EXPECT_EQ(c.mode, state.lastMode) << std::hex << c.flags;
        EXPECT_EQ(108, state.lastInfo.cbsize);
        EXPECT_EQ(800u, state.lastInfo.length);
        EXPECT_EQ(2, state.lastInfo.numchannels);
        EXPECT_EQ(22050, state.lastInfo.defaultfrequency);
        EXPECT_EQ(FMOD_SOUND_FORMAT_PCM16, state.lastInfo.format);
        Fmod()->ReleaseSound(sound);
    }
    EXPECT_EQ(0, KitState().sounds);

    // A sound the kit refuses (an odd byte count for 16-bit stereo) is none.
    EXPECT_EQ(nullptr, Fmod()->CreateSound(0, &format, 801, data.data()));
}

// Levels become factors 10^(level / 2000) within -10000..0; pans scale the far side.
TEST_F(FmodTest, CapturedPcmIsTheDataByVolumeAndPan) {
    Start();
    const struct {
        unsigned channels;
        uint32_t flags;
        int level;
        float pan;
        float factor;
    } cases[] = {
        { 1, 0, 300, 0, 1.0f },
        { 1, 0, -2000, 0, 0.1f },
        { 1, 0, -20000, 0, 0.00001f },
        { 1, SND_FLAG_PAN, 0, -0.5f, 1.0f },
        { 1, SND_FLAG_PAN, -1000, 1.0f, 0.31622776f },
        { 2, SND_FLAG_PAN, -600, 0.25f, 0.50118723f },
    };
    for (const auto & c : cases) {
        const WAVEFORMATEX format = Pcm16(44100, c.channels);
        const std::vector<int16_t> data = Ramp(600 * c.channels);
        SndDeviceSound * sound = Create(c.flags, format, data);
        Play(sound, format, c.flags, c.level, c.pan);
        const std::vector<int16_t> out = Mix(700);
        const float left = c.factor * (c.pan > 0 ? 1 - c.pan : 1);
        const float right = c.factor * (c.pan < 0 ? 1 + c.pan : 1);
        unsigned wrong = 0;
        for (unsigned i = 0; i < 600; ++i) {
            const int16_t l = c.channels == 2 ? data[2 * i] : data[i];
            const int16_t r = c.channels == 2 ? data[2 * i + 1] : data[i];
            // Within one step of rounding of the expected product.
            wrong += std::abs(out[2 * i] - lrintf(l * left)) > 1 || std::abs(out[2 * i + 1] - lrintf(r * right)) > 1;
        }
        EXPECT_EQ(0u, wrong) << c.level << " " << c.pan;
        EXPECT_EQ(200u, (unsigned)std::count(out.begin() + 1200, out.end(), 0));   // then it ended
        EXPECT_FALSE(Fmod()->IsPlaying(sound));
        Fmod()->ReleaseSound(sound);
    }
}

TEST_F(FmodTest, LoopsPositionsInBytesAndStopLooping) {
    Start();
    const WAVEFORMATEX format = Pcm16(44100, 2);
    const std::vector<int16_t> data = Ramp(200);   // 100 frames
    SndDeviceSound * sound = Create(SND_FLAG_LOOPING, format, data);
    Play(sound, format, SND_FLAG_LOOPING);
    std::vector<int16_t> out = Mix(230);
    for (unsigned i = 0; i < 460; ++i)
        ASSERT_EQ(data[i % 200], out[i]) << i;
    // The kit counts frames; the device answers bytes.
    uint32_t position = 0;
    EXPECT_TRUE(Fmod()->GetPosition(sound, &position));
    EXPECT_EQ(30u * 4, position);
    EXPECT_TRUE(Fmod()->IsPlaying(sound));

    Fmod()->StopLooping(sound);
    out = Mix(100);
    EXPECT_TRUE(std::equal(data.begin() + 60, data.end(), out.begin()));
    EXPECT_EQ(60, std::count(out.begin() + 140, out.end(), 0));
    EXPECT_FALSE(Fmod()->IsPlaying(sound));
    EXPECT_FALSE(Fmod()->GetPosition(sound, &position));
    Fmod()->ReleaseSound(sound);
}

TEST_F(FmodTest, SilenceFillsSoundsWithoutData) {
    Start();
    const WAVEFORMATEX format = Pcm16(44100, 2);
    SndDeviceSound * sound = Fmod()->CreateSound(SND_FLAG_STREAMING, &format, 1411200, nullptr);
    ASSERT_TRUE(sound);
    EXPECT_EQ(1411200u, KitState().lastInfo.length);
    Play(sound, format, SND_FLAG_STREAMING);
    const std::vector<int16_t> out = Mix(4410);
    EXPECT_EQ(out.size(), (size_t)std::count(out.begin(), out.end(), 0));
    Fmod()->ReleaseSound(sound);
    EXPECT_DEATH(Fmod()->CreateSound(0, &format, 1411204, nullptr), "arrsize");
}

TEST_F(FmodTest, DuplicatesShareOneKitSound) {
    Start();
    const WAVEFORMATEX format = Pcm16(44100, 1);
    const std::vector<int16_t> data = Ramp(300);
    SndDeviceSound * first = Create(0, format, data);
    SndDeviceSound * second = Fmod()->DuplicateSound(first);
    ASSERT_TRUE(second);
    ASSERT_NE(first, second);
    Fmod()->AddRefSound(first);
    Fmod()->ReleaseSound(first);
    EXPECT_EQ(1, KitState().sounds);
    Play(first, format, 0);
    Play(second, format, 0);   // both voices on the same data
    EXPECT_EQ(2, KitState().channels);

    // The first sound's last reference goes: its voice stops, the kit sound stays.
    Fmod()->ReleaseSound(first);
    EXPECT_EQ(1, KitState().sounds);
    EXPECT_EQ(1, KitState().channels);
    const std::vector<int16_t> out = Mix(300);
    for (unsigned i = 0; i < 300; ++i)
        ASSERT_EQ(data[i], out[2 * i]) << i;
    Fmod()->ReleaseSound(second);
    EXPECT_EQ(0, KitState().sounds);
}

// Distance attenuation is the kit's, applied at its update: minimum distance = range x
// 0.3 and maximum = range x 100 with the system's listener parameters.
TEST_F(FmodTest, ThreeDSoundsAreAttenuatedAtTheUpdate) {
    Start();
    const WAVEFORMATEX format = Pcm16(44100, 1);
    const std::vector<int16_t> data(2000, 10000);
    SndDeviceSound * sound = Create(SND_FLAG_3D, format, data);
    SndPlayInfo info;
    info.flags = SND_FLAG_3D | SND_FLAG_RANGE;
    info.range = 100;
    info.position[1] = 60;   // twice the minimum distance: half the level at rolloff 1
    Fmod()->PlaySound(info, &format, sound);
    EXPECT_EQ(10000, Mix(10)[0]);
    Fmod()->Update();
    EXPECT_EQ(5000, Mix(10)[0]);
    const float nearer[3] = { 0, 30, 0 };
    Fmod()->SetSoundPosition(sound, nearer);
    Fmod()->Update();
    EXPECT_EQ(10000, Mix(10)[0]);
    EXPECT_FLOAT_EQ(0.025400052f, KitState().distanceFactor);
    Fmod()->ReleaseSound(sound);
}

// A play the kit refuses leaves the sound without a channel: it reads as not playing,
// and the operations on its voice do nothing.
TEST_F(FmodTest, RefusedPlayReadsAsNotPlaying) {
    Start();
    const WAVEFORMATEX format = Pcm16(44100, 1);
    SndDeviceSound * sound = Create(0, format, Ramp(100));
    FmodKitTestFailCall("System::playSound");
    Play(sound, format, SND_FLAG_PAN, -100, 0.5f);
    EXPECT_FALSE(Fmod()->IsPlaying(sound));
    uint32_t position = 77;
    EXPECT_FALSE(Fmod()->GetPosition(sound, &position));
    EXPECT_EQ(77u, position);
    Fmod()->SetVolume(sound, -500);
    Fmod()->SetPan(sound, 0.1f);
    Fmod()->StopLooping(sound);
    Fmod()->ReleaseSound(sound);
}

// The decode thread and the game thread call the device at once; the kit ends the
// process when two threads are inside it.
TEST_F(FmodTest, BothThreadsNeverMeetInsideTheKit) {
    Start();
    const WAVEFORMATEX format = Pcm16(44100, 2);
    const std::vector<int16_t> data = Ramp(2000);
    SndDeviceSound * shared = Create(SND_FLAG_LOOPING, format, data);
    Play(shared, format, SND_FLAG_LOOPING);
    std::atomic<bool> done{ false };
    std::thread decoder([&] {
        for (unsigned i = 0; i < 400; ++i) {
            SndDeviceSound * sound = Fmod()->CreateSound(SND_FLAG_STREAMING, &format, 4000, nullptr);
            void * p1 = nullptr;
            void * p2 = nullptr;
            uint32_t b1 = 0, b2 = 0, position = 0;
            if (Fmod()->LockSound(sound, 3000, 2000, &p1, &b1, &p2, &b2))
                Fmod()->UnlockSound(sound, p1, b1, p2, b2);
            Fmod()->GetPosition(shared, &position);
            Fmod()->SetVolume(shared, -(int)(i % 100));
            Fmod()->ReleaseSound(sound);
        }
        done = true;
    });
    while (!done) {
        SndDeviceSound * voice = Fmod()->DuplicateSound(shared);
        Play(voice, format, SND_FLAG_PAN, -300, 0.2f);
        Fmod()->IsPlaying(voice);
        Fmod()->Update();
        Fmod()->ReleaseSound(voice);
    }
    decoder.join();
    Fmod()->ReleaseSound(shared);

    // The holder lets go once the update returns, so a kit that missed the meeting fails
    // the expectation instead of hanging.
    EXPECT_DEATH({
        HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread holder([inside, release] {
            FmodKitTestEnter();
            SetEvent(inside);
            WaitForSingleObject(release, INFINITE);
            FmodKitTestLeave();
        });
        WaitForSingleObject(inside, INFINITE);
        SndGetDevice()->Update();
        SetEvent(release);
        holder.join();
    }, "two threads inside the kit");
}

// A stereo stream refilled by the decode thread from the device's positions: the kit's
// output is the decoder's PCM, in order, with nothing played before it was written. A
// position that lags the true cursor (sample frames read as bytes) still keeps up with
// refills 50 ms apart; refills 1.5 s apart, well within the 4-second ring, show it as
// stale audio in the third pass, hence a file of about 15 seconds.
TEST_F(FmodTest, StereoStreamPlaysTheDecodersPcmInOrder) {
    SndDecodeSetSynchronousForTest(false);
    const std::vector<uint8_t> frames = Repeated(CorpusFile("m1_44k_stereo_320_crc"), 600000);
    static Mp3Stream s_stream;
    Mp3Startup();
    const std::vector<int16_t> pcm = corpus::DecodeAll(&s_stream, frames);
    for (const unsigned stepMs : { 50u, 1500u }) {
        SCOPED_TRACE(stepMs);
        PlayStream(frames, pcm, stepMs);
        SndShutdown();
    }
}

void FmodTest::PlayStream (const std::vector<uint8_t> & frames, const std::vector<int16_t> & pcm, unsigned stepMs) {
    Start();
    HDecodeTask task = SndDecodeCreate(nullptr, frames.data(), (uint32_t)frames.size(), SND_FLAG_STREAMING, nullptr);
    SndDeviceSound * sound = nullptr;
    uint32_t size = 0;
    WAVEFORMATEX format = {};
    ASSERT_TRUE(SndDecodeSyncForTest(10000));
    ASSERT_TRUE(SndDecodePoll(&task, &sound, &size, &format));
    ASSERT_TRUE(sound);
    ASSERT_EQ(2u, format.nChannels);
    ASSERT_EQ(44100u, format.nSamplesPerSec);
    SndPlayInfo info;
    info.flags = SND_FLAG_STREAMING;
    Fmod()->PlaySound(info, &format, sound);

    // A step of output at a time, the decode thread refilling between them.
    FmodKitTestClearCapture();
    const unsigned wanted = (unsigned)pcm.size() / 2;
    const int16_t * captured = nullptr;
    for (unsigned i = 0; i < 2000 && FmodKitTestCaptured(&captured) < wanted; ++i) {
        FmodKitTestMix(44100 * stepMs / 1000);
        s_clockMs += stepMs;
        ASSERT_TRUE(SndDecodeSyncForTest(10000));
        SndUpdate();
    }
    const unsigned count = FmodKitTestCaptured(&captured);
    ASSERT_GE(count, wanted);
    unsigned firstWrong = 0;
    while (firstWrong < pcm.size() && captured[firstWrong] == pcm[firstWrong])
        ++firstWrong;
    EXPECT_EQ(pcm.size(), firstWrong) << "of " << pcm.size() << " samples";
    HandleClose(task);
    Fmod()->ReleaseSound(sound);
}

} // namespace
