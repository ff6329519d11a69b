// The sound system: device choice and life cycle, settings, levels, the listener, the
// update's clock, faders, global values and callbacks.
#include "engine/sound/sndlocal.h"
#include "support/loglines.h"
#include "engine/sound/sndtest.h"

using namespace sndtest;

namespace {

// Drives the sound system through its public functions and checks what it reports back and which
// calls reach a logging device double. Start loads categories and initializes the system, and
// Update moves the test clock before it calls SndUpdate, so time passes by the amounts a test
// names. The double's log grows until Take empties it, so a test takes the log before a step whose
// calls it wants to count. Settings are shared by the whole process, and the fixture's teardown
// resets them.
bool Has (const std::vector<std::wstring> & lines, const std::wstring & line) {
    for (const std::wstring & l : lines)
        if (l == line)
            return true;
    return false;
}

} // namespace

// A handle is handed out even without a device, so callers need no special case: it reads as
// finished, refuses a position, reports a lip level of 0 and is closed as usual.
TEST_F(SoundTest, NoSoundStartsNothingAndHandlesReadFinished) {
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));
    SndSetDeviceSetting(SND_DEVICE_NULL);
    Start();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_TRUE(device.calls.empty());

    HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_FALSE(SndSetPosition(sound, std::vector<float>{ 1, 2, 3 }.data()));
    EXPECT_EQ(0.0f, SndGetLipLevel(sound));
    HandleClose(sound);
    EXPECT_EQ(nullptr, SndPlay(path.c_str(), SND_FLAG_NO_HANDLE));
    Update(16);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(SoundTest, SettingOutsideTheRangeFailsToInit) {
    CLogLines log;
    SndSetDeviceSetting(7);
    Start();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_TRUE(Has(log.Take(), L"2:Sound failed to init"));
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(SoundTest, FailuresTurnSoundOff) {
    CLogLines log;
    device.initResult = false;
    Start();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_TRUE(Has(log.Take(), L"2:Sound failed to init"));

    device.initResult = true;
    // No SndShutdown comes between the two starts: a failed init must leave the system able to
    // start again.
    Start();
    EXPECT_EQ(&device, SndGetDevice());
    device.failed = true;
    Update(16);
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_TRUE(Has(log.Take(), L"2:A serious sound error occurred, turning off sound."));
}

TEST_F(SoundTest, NoHandleMayNotLoop) {
    Start();
    // Without a handle nobody could stop the loop, so this pair of flags is fatal, and the dying
    // message must contain the flag's name.
    EXPECT_DEATH(SndPlay(L"x", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING), "SND_FLAG_LOOPING");
}

TEST_F(SoundTest, QualityIsClampedAndSetsTheVoiceLimit) {
    Start();
    // Asking for 9 gives 4 and for -3 gives 0. The row for 3 stands twice because setting the
    // current quality again must change nothing.
    static const struct Case { int asked; int quality; unsigned limit; } s_cases[] = {
        { 9, 4, 92 }, { -3, 0, 28 }, { 3, 3, 60 }, { 3, 3, 60 }, { 2, 2, 44 },
    };
    for (const Case & c : s_cases) {
        SndSetQuality(c.asked);
        EXPECT_EQ(c.quality, SndGetQuality()) << c.asked;
        EXPECT_EQ(c.limit, SndGetVoiceLimit()) << c.asked;
    }
}

TEST_F(SoundTest, ListenerKeepsSmallMovesAndTurns) {
    Start();
    Update(16);
    device.Take();
    // Quality 2: moves of 24 units and turns of 12 degrees count; a pass every 100 ms.
    static const struct Case { float position[3]; float forward[3]; const char * stored; } s_cases[] = {
        { { 10, 0, 0 }, { 0, 1, 0 }, "UpdateListener 0 0 0 0 1 0" },
        { { 25, 0, 0 }, { 0, 1, 0 }, "UpdateListener 25 0 0 0 1 0" },
        { { 25, 0, 0 }, { 0, -1, 0 }, "UpdateListener 25 0 0 0 1 0" },   // exactly about: |dot| is 1
        { { 25, 0, 0 }, { 1, 0, 0 }, "UpdateListener 25 0 0 1 0 0" },
        { { 25, 10, 10 }, { 1, 0, 0 }, "UpdateListener 25 0 0 1 0 0" },
    };
    for (const Case & c : s_cases) {
        // Thresholds are measured from the stored listener, not from the last one asked for: 10 is
        // ignored, and 25 then counts although it is just 15 further on. The last row moves by (0,
        // 10, 10), about 14 units, and is ignored.
        SndSetListener(c.position, c.forward);
        Update(100);
        EXPECT_EQ(std::vector<std::string>{ c.stored }, device.Matching("UpdateListener")) << c.stored;
        device.Take();
    }
    // Without a listener move no pass runs, however long it has been due.
    Update(500);
    EXPECT_EQ(0u, device.Count("UpdateListener"));
}

TEST_F(SoundTest, ElapsedIsZeroFirstAndCappedAfterAStall) {
    Start();
    // The clock moves before the first update, yet 1234 ms must not show up as elapsed time, since
    // there is no earlier update to measure from.
    s_clockMs += 1234;
    SndUpdate();
    EXPECT_EQ(0u, SndGetElapsedMs());
    // The excess of a stall is dropped, not carried over: 5000 gives 200, and the 200 after it
    // gives 200 again. The clock starts 4096 ms below 0x80000000, so the 5000 ms step also crosses
    // that boundary.
    static const unsigned s_steps[][2] = { { 16, 16 }, { 5000, 200 }, { 200, 200 }, { 201, 200 }, { 0, 0 }, { 33, 33 } };
    for (const auto & step : s_steps) {
        Update(step[0]);
        EXPECT_EQ(step[1], SndGetElapsedMs()) << step[0];
        EXPECT_EQ(s_clockMs.load(), SndGetNowMs());
    }
}

TEST_F(SoundTest, DeviceChoiceFollowsTheSettingAndHardware3d) {
    CDeviceDouble fmod;
    SndRegisterDevice(SND_DEVICE_FMOD, &fmod);
    SndDevice * mute = SndGetMuteDevice();
    static const struct Case {
        int  setting;
        bool hardware3dAtInit;
        bool hardware3dLater;
        int  atInit;         // 1 FMOD, 2 DirectSound, 3 mute
        int  afterChange;
    } s_cases[] = {
        { SND_DEVICE_AUTO,   false, true,  1, 2 },
        { SND_DEVICE_AUTO,   true,  false, 2, 1 },
        { SND_DEVICE_FMOD,   false, true,  1, 1 },
        { SND_DEVICE_DSOUND, true,  false, 2, 2 },
        { SND_DEVICE_MUTE,   false, true,  3, 3 },   // mute stays mute
    };
    for (const Case & c : s_cases) {
        SndDevice * devices[] = { nullptr, &fmod, &device, mute };
        SndSetHardware3d(c.hardware3dAtInit);
        SndSetDeviceSetting(c.setting);
        Start();
        EXPECT_EQ(devices[c.atInit], SndGetDevice()) << c.setting << c.hardware3dAtInit;
        fmod.Take();
        device.Take();
        // The switch is expected at once, with no update in between, and under the automatic
        // setting alone.
        SndSetHardware3d(c.hardware3dLater);
        EXPECT_EQ(devices[c.afterChange], SndGetDevice()) << c.setting << c.hardware3dLater;
        SndShutdown();
    }

    // A stereo change reopens the device, which is told before its Init.
    SndSetHardware3d(false);
    SndSetDeviceSetting(SND_DEVICE_FMOD);
    Start();
    fmod.Take();
    SndSetOptimizeStereo(true);
    std::vector<std::string> calls;
    for (const std::string & call : fmod.Take())
        if (call.compare(0, 14, "SetEnvironment"))   // the reverb reset that the change makes
            calls.push_back(call);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ("ClearFailure", calls[0]);
    EXPECT_EQ("Shutdown", calls[1]);
    EXPECT_EQ("SetForceStereo 1", calls[2]);
    EXPECT_EQ("Init", calls[3]);
    SndSetOptimizeStereo(true);   // no change: no reopening
    EXPECT_EQ(0u, fmod.Count("Init"));
    // fmod is a local and is destroyed before the fixture's teardown runs, so the system must let
    // go of it here.
    SndShutdown();
}

TEST_F(SoundTest, TypeVolumesBecomeLevels) {
    Start();
    // Levels are hundredths of a decibel, 2000 * log10(volume) cut toward zero: 0.5 gives -602.06,
    // so -602, and 0.8 gives -193.8, so -193. By that formula 0.005 would be about -4602, but so
    // small a volume counts as silence.
    static const struct Case { float volume; int level; } s_cases[] = {
        { 0.005f, -10000 }, { 0.0f, -10000 }, { 0.8f, -193 }, { 0.5f, -602 }, { 1.0f, 0 },
        { 1.5f, 0 }, { -1.0f, -10000 },
    };
    for (const Case & c : s_cases) {
        SndSetTypeVolume(SND_TYPE_DIALOG, c.volume);
        EXPECT_EQ(c.level, SndGetTypeLevel(SND_TYPE_DIALOG)) << c.volume;
        if (c.volume >= 0 && c.volume <= 1) {
            EXPECT_EQ(c.level, SndVolumeToLevel(c.volume)) << c.volume;
        }
    }
    SndSetTypeVolume(SND_TYPE_DIALOG, 0.8f);
    EXPECT_NEAR(0.8f, SndGetTypeVolume(SND_TYPE_DIALOG), 0.001f);
    EXPECT_EQ(-193, SndGetTypeLevel(SND_TYPE_MUSIC));
}

TEST_F(SoundTest, FadersStepAtTheirInterval) {
    Start();
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    // This lines the start of the fade up with a fader evaluation, so the next ones fall 40 and 80
    // ms into it.
    Update(40);
    SndFadeType(SND_TYPE_EFFECT, 0.0f, 1000);
    // Quality 2 re-evaluates faders every 40 ms: the level follows the fade in steps.
    Update(20);
    EXPECT_EQ(0, SndGetTypeLevel(SND_TYPE_EFFECT));
    Update(20);
    EXPECT_EQ(SndVolumeToLevel(0.96f), SndGetTypeLevel(SND_TYPE_EFFECT));
    // Eleven steps of 40 ms bring the fade to 480 ms, hence 1 - 0.48 = 0.52; the 600 ms after that
    // run past its end.
    Run(440, 40);
    EXPECT_EQ(SndVolumeToLevel(0.52f), SndGetTypeLevel(SND_TYPE_EFFECT));
    Run(600, 40);
    EXPECT_EQ(SND_LEVEL_SILENT, SndGetTypeLevel(SND_TYPE_EFFECT));

    // The master volume scales every fader.
    SndFadeType(SND_TYPE_EFFECT, 1.0f, 0);
    SndSetMasterVolume(0.5f);
    Update(40);
    EXPECT_EQ(SndVolumeToLevel(0.5f), SndGetTypeLevel(SND_TYPE_EFFECT));
    // Volumes multiply, so levels add: 0.5 * 0.8 becomes -602 - 193 = -795.
    EXPECT_EQ(SndVolumeToLevel(0.5f) - 193, SndGetTypeLevel(SND_TYPE_DIALOG));
}

TEST_F(SoundTest, GlobalValuesAndCallbacks) {
    Start();
    EXPECT_EQ(0, SndGetGlobalValue(0x12345678));
    SndSetGlobalValue(0x12345678, 5);
    SndSetGlobalValue(0x12345678, -7);
    EXPECT_EQ(-7, SndGetGlobalValue(0x12345678));
    SndSetMusicValues(3, 4);
    SndSetMusicArea(9);
    EXPECT_EQ(3, SndGetMusicValue());
    EXPECT_EQ(4, SndGetGlobalValue(SND_KEY_MUSIC_STATE));
    EXPECT_EQ(9, SndGetGlobalValue(SND_KEY_MUSIC_AREA));

    std::vector<int> calls;
    // The callbacks capture nothing and get the vector through the user pointer, so it must live
    // as long as they are registered.
    auto record = [](void * user) { static_cast<std::vector<int> *>(user)->push_back(1); };
    auto record2 = [](void * user) { static_cast<std::vector<int> *>(user)->push_back(2); };
    SndRegisterCallback(record, 77, &calls);
    SndRegisterCallback(record2, 77, &calls);
    SndInvokeCallback(77);
    SndInvokeCallback(78);
    // One call removes both callbacks under 77; unregistering an id that has none left is allowed.
    SndUnregisterCallback(77);
    SndInvokeCallback(77);
    SndUnregisterCallback(77);
    SndInvokeCallback(77);
    EXPECT_EQ((std::vector<int>{ 1, 2 }), calls);

    // Shutdown forgets them all.
    SndShutdown();
    EXPECT_EQ(0, SndGetGlobalValue(0x12345678));
    EXPECT_EQ(0u, SndGetStat(9));
}

TEST_F(SoundTest, InactiveWindowSilencesUnlessGlobalFocus) {
    Start();
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));
    HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    SndSetVolume(sound, 0.5f);
    // The level reaches the device when it changes.
    static const struct Step { bool focus; bool active; const char * sent; } s_steps[] = {
        { false, false, "-10000" }, { false, true, "-602" }, { true, false, nullptr }, { true, true, nullptr },
        { false, false, "-10000" },
    };
    for (const Step & step : s_steps) {
        device.Take();
        // Focus is set before activity so that going inactive under global focus never passes
        // through silence, which would send a level to the device.
        SndSetGlobalFocus(step.focus);
        SndSetActive(step.active);
        EXPECT_TRUE(SndIsPlaying(sound));
        std::vector<std::string> sent = device.Matching("SetVolume ");
        ASSERT_EQ(step.sent ? 1u : 0u, sent.size()) << step.focus << step.active;
        if (step.sent) {
            EXPECT_EQ(step.sent, sent[0].substr(sent[0].rfind(' ') + 1));
        }
    }
    // Closing the handle of a looping sound ends it.
    device.Take();
    HandleClose(sound);
    EXPECT_EQ(1u, device.Count("ReleaseSound"));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_VOICES));
}
