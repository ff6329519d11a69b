// Sounds and voices: stealing, 3-D sounds in and out of range, the voice pass against a
// category's limit, timed sounds, envelopes, and stereo data played in 3-D.
#include "engine/sound/sndtest.h"

using namespace sndtest;

namespace {

// Plays sounds from files on disk and checks which of them hold a voice, judged by the playing
// state of their handles, the voice count and the calls logged by the device double. A looping
// sound can be playing without a voice, so the tests compare these views with each other. Setting
// the listener and then updating by 100 ms makes the voice pass run, which hands out voices and
// takes them back. The test of envelope interpolation works on the envelope type alone and needs
// no running system.
const float FORWARD[3] = { 0, 1, 0 };

bool Playing (HSound sound) {
    return SndIsPlaying(sound);
}

// The levels in the device's PlaySound calls.
std::vector<int> PlayedLevels (CDeviceDouble & device) {
    std::vector<int> levels;
    for (const std::string & call : device.Matching("PlaySound ")) {
        void * sound;
        unsigned flags;
        int level;
        if (sscanf(call.c_str(), "PlaySound %p %x %d", &sound, &flags, &level) == 3)
            levels.push_back(level);
    }
    return levels;
}

} // namespace

TEST_F(SoundTest, StealingAtTheQueueLimitFollowsRank) {
    // Category limits of 1000 lie far above 255, so the category cannot be what turns a sound
    // away.
    Start(L"[many]\r\nMinSounds = 1000\r\nMaxSounds = 1000\r\n");
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));
    SndPlayInfo info;
    info.flags = SND_TYPE_EFFECT | SND_FLAG_CATEGORY;
    info.categoryId = SndCategoryId(L"many");

    std::vector<HSound> effects;
    for (unsigned i = 0; i < 255; ++i) {
        effects.push_back(SndPlayEx(path.c_str(), info));
        ASSERT_TRUE(Playing(effects.back())) << i;
    }
    // The 256th sound is queued with them: an effect cannot outrank the least effect.
    HSound extra = SndPlayEx(path.c_str(), info);
    EXPECT_FALSE(Playing(extra));
    EXPECT_EQ(255u, SndGetStat(SND_STAT_VOICES));

    info.flags = SND_TYPE_DIALOG | SND_FLAG_CATEGORY;
    HSound dialog = SndPlayEx(path.c_str(), info);
    EXPECT_TRUE(Playing(dialog));
    // The dialog outranks the effects and takes exactly one voice, so the total stays at 255;
    // which effect loses is left open.
    unsigned stolen = 0;
    for (HSound effect : effects)
        stolen += !Playing(effect);
    EXPECT_EQ(1u, stolen);
    EXPECT_EQ(255u, SndGetStat(SND_STAT_VOICES));

    for (HSound effect : effects)
        HandleClose(effect);
    HandleClose(extra);
    HandleClose(dialog);
}

TEST_F(SoundTest, OutOfRangeSoundsEndOrWaitVirtual) {
    Start();
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));
    const float distant[3] = { 200000, 0, 0 };   // the default range reaches 108,000
    const float nearby[3] = { 199000, 0, 0 };
    const float origin[3] = { 0, 0, 0 };

    // A one-shot sound out of range is over at once, while the looping one below stays alive
    // without a device sound and waits for the listener.
    HSound once = SndPlayAt(path.c_str(), SND_TYPE_EFFECT, distant, 0);
    EXPECT_FALSE(Playing(once));
    const float close[3] = { 600, 0, 0 };
    HSound small = SndPlayAt(path.c_str(), SND_TYPE_EFFECT, close, 5);   // heard up to 500
    EXPECT_FALSE(Playing(small));

    HSound looping = SndPlayAt(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING, distant, 0);
    EXPECT_TRUE(Playing(looping));
    EXPECT_EQ(0u, device.Count("PlaySound"));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_VOICES));

    // The listener comes to 1000 units from the sound, well inside the range, and the pass after
    // 100 ms gives the loop its voice.
    SndSetListener(nearby, FORWARD);
    Update(100);
    EXPECT_EQ(1u, device.Count("PlaySound"));
    EXPECT_EQ(1u, SndGetStat(SND_STAT_VOICES));

    device.Take();
    SndSetListener(origin, FORWARD);
    Update(100);
    EXPECT_TRUE(Playing(looping));
    EXPECT_EQ(1u, device.Count("ReleaseSound"));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_VOICES));

    // Closing the handle of a looping sound ends it.
    HSound detached = SndPlayAt(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING, distant, 0);
    HandleClose(detached);
    HandleClose(looping);
    HandleClose(once);
    HandleClose(small);
    // The listener goes to where both loops would be heard, so a count of 0 proves that closing
    // ended them while they had no voice.
    SndSetListener(distant, FORWARD);
    Update(100);
    EXPECT_EQ(0u, SndGetStat(SND_STAT_VOICES));
}

TEST_F(SoundTest, VoicePassGivesTheLimitToTheNearest) {
    Start(L"[pair]\r\nMinSounds = 2\r\nMaxSounds = 2\r\n");
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));
    const float origin[3] = { 0, 0, 0 };

    // Five looping sounds at 100 .. 500 units; their volumes tell their voices apart.
    const float volumes[5] = { 1.0f, 0.9f, 0.8f, 0.7f, 0.6f };
    std::vector<HSound> sounds;
    for (unsigned i = 0; i < 5; ++i) {
        SndPlayInfo info;
        info.flags = SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_MOVING | SND_FLAG_CATEGORY;
        info.categoryId = SndCategoryId(L"pair");
        info.position[0] = 100.0f * (float)(i + 1);
        sounds.push_back(SndPlayEx(path.c_str(), info));
        // The second level logged below is that of 0.9, a volume set after SndPlayEx returned, so
        // that voice starts in the pass and not in the call.
        SndSetVolume(sounds.back(), volumes[i]);
    }
    SndSetListener(origin, FORWARD);
    Update(100);
    EXPECT_EQ((std::vector<int>{ SndVolumeToLevel(1.0f), SndVolumeToLevel(0.9f) }), PlayedLevels(device));
    EXPECT_EQ(2u, SndGetStat(SND_STAT_VOICES));

    // The farthest comes nearest: the next pass swaps it for the second.
    device.Take();
    const float nearest[3] = { 50, 0, 0 };
    EXPECT_TRUE(SndSetPosition(sounds[4], nearest));
    // The listener stays where it was, but setting it is what makes the next pass due.
    SndSetListener(origin, FORWARD);
    Update(100);
    // The nearest distances are now 50, 100 and 200, so the sound at 200 gives up its voice. The
    // one at 100 keeps its own and is not started again.
    EXPECT_EQ((std::vector<int>{ SndVolumeToLevel(0.6f) }), PlayedLevels(device));
    EXPECT_EQ(1u, device.Count("ReleaseSound"));
    EXPECT_EQ(2u, SndGetStat(SND_STAT_VOICES));
    for (HSound sound : sounds)
        EXPECT_TRUE(Playing(sound));

    // A move below the quality's threshold (24 units at quality 2) is ignored.
    device.Take();
    const float nudged[3] = { 60, 0, 0 };
    EXPECT_TRUE(SndSetPosition(sounds[4], nudged));
    EXPECT_EQ(0u, device.Count("SetSoundPosition"));
    for (HSound sound : sounds)
        HandleClose(sound);
}

TEST_F(SoundTest, TimedSoundEndsAfterItsDuration) {
    Start();
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));   // 2.7 s of data
    SndPlayInfo info;
    info.flags = SND_TYPE_EFFECT | SND_FLAG_TIMED;
    info.duration = 1500;
    HSound timed = SndPlayEx(path.c_str(), info);
    EXPECT_TRUE(Playing(timed));
    // 74 updates of 20 ms stop one step short; the next brings the total to exactly 1500, which
    // already ends the sound, before its data runs out.
    Run(1480);
    EXPECT_TRUE(Playing(timed));
    Update(20);
    EXPECT_FALSE(Playing(timed));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_VOICES));
    HandleClose(timed);
}

TEST(SndEnvelope, InterpolatesBetweenKeys) {
    TSndEnvelope<int> volume;
    EXPECT_TRUE(volume.AddKey(-10000, 0));
    EXPECT_TRUE(volume.AddKey(0, 1000));
    // Keys must come in order of time: 999 after 1000 is refused and leaves the envelope as it
    // was.
    EXPECT_FALSE(volume.AddKey(-5, 999));
    EXPECT_EQ(-10000, volume.Step(0));
    // Step takes the time since the last call and adds it up: 250 ms gives -10000 + 10000 * 0.25 =
    // -7500, the next 250 give -5000, and 600 more go past the last key, whose value holds.
    EXPECT_EQ(-7500, volume.Step(250));
    EXPECT_FALSE(volume.AtLastKey());
    EXPECT_EQ(-5000, volume.Step(250));
    EXPECT_EQ(0, volume.Step(600));
    EXPECT_TRUE(volume.AtLastKey());

    // A first key after 0 ms holds its value from 0 ms.
    TSndEnvelope<float> pitch;
    EXPECT_TRUE(pitch.AddKey(2.0f, 100));
    EXPECT_TRUE(pitch.AddKey(1.0f, 200));
    EXPECT_EQ(2.0f, pitch.Step(50));
    // 150 ms in all lies halfway between the keys at 100 and 200 ms, hence 1.5.
    EXPECT_EQ(1.5f, pitch.Step(100));
}

TEST_F(SoundTest, EnvelopesStepAtTheFaderInterval) {
    Start();
    SndSetQuality(0);   // 80 ms
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));
    SndPlayInfo info;
    info.flags = SND_TYPE_EFFECT | SND_FLAG_VOLUME_OFFSET | SND_FLAG_VOLUME_ENVELOPE;
    info.volumeEnvelope.AddKey(-10000, 0);
    info.volumeEnvelope.AddKey(0, 1000);
    HSound sound = SndPlayEx(path.c_str(), info);
    EXPECT_EQ((std::vector<int>{ -10000 }), PlayedLevels(device));

    std::vector<unsigned> times;
    std::vector<int> levels;
    const unsigned start = s_clockMs;
    for (unsigned t = 0; t < 1300; t += 10) {
        device.Take();
        Update(10);
        for (const std::string & call : device.Matching("SetVolume ")) {
            void * ptr;
            int level;
            ASSERT_EQ(2, sscanf(call.c_str(), "SetVolume %p %d", &ptr, &level));
            times.push_back(s_clockMs - start);
            levels.push_back(level);
        }
    }
    ASSERT_GE(times.size(), 10u);
    EXPECT_EQ(80u, times[0]);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 80u) << i;
        EXPECT_GT(levels[i], levels[i - 1]) << i;
    }
    EXPECT_EQ(0, levels.back());
    // The envelope ends at 1000 ms and is evaluated at least 80 ms apart, so the last change is
    // due within one interval, by 1080. With steps on exact multiples of 80 it falls at 1040.
    EXPECT_LE(times.back(), 1080u);
    HandleClose(sound);
}

TEST_F(SoundTest, StereoDataPlaysAs2d) {
    Start();
    std::wstring path = files.Disk(CorpusFile("m1_44k_joint_128"));
    const float distant[3] = { 200000, 0, 0 };
    HSound sound = SndPlayAt(path.c_str(), SND_TYPE_EFFECT, distant, 0);
    // The range test has a one-shot sound at this distance end at once; playing here shows that
    // the position is ignored for stereo data.
    EXPECT_TRUE(Playing(sound));
    std::vector<std::string> played = device.Matching("PlaySound ");
    ASSERT_EQ(1u, played.size());
    unsigned flags = 0;
    void * ptr;
    int level;
    ASSERT_EQ(3, sscanf(played[0].c_str(), "PlaySound %p %x %d", &ptr, &flags, &level));
    EXPECT_EQ(0u, flags & (SND_FLAG_3D | SND_FLAG_MOVING));
    HandleClose(sound);
}

TEST_F(SoundTest, HandlesOutliveTheirSounds) {
    Start();
    std::wstring path = files.Disk(CorpusFile("m1_44k_mono_32"));

    // Detached or closed, a one-shot sound plays on; a looping one ends with its handle.
    HSound detached = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    SndDetach(detached);
    EXPECT_FALSE(SndIsPlaying(detached));
    HandleClose(detached);
    HandleClose(SndPlay(path.c_str(), SND_TYPE_EFFECT));
    HandleClose(SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING));
    EXPECT_EQ(nullptr, SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE));
    // The three are the detached, the closed and the handleless one-shot sounds; the loop ended
    // with its handle.
    EXPECT_EQ(3u, SndGetStat(SND_STAT_VOICES));

    // Stopped with a fade, the sound is gone at once and its handle stays open.
    HSound stopped = SndPlay(path.c_str(), SND_TYPE_EFFECT);
    SndStop(stopped, 500);
    EXPECT_FALSE(SndIsPlaying(stopped));
    SndStop(stopped, 0);
    EXPECT_EQ(3u, SndGetStat(SND_STAT_VOICES));

    HSound looping = SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    SndStopAll(200);
    EXPECT_FALSE(SndIsPlaying(looping));
    // No update has run and the 200 ms fade is not over, yet the voices are free, including those
    // no handle reaches.
    EXPECT_EQ(0u, SndGetStat(SND_STAT_VOICES));
    Update(16);
    HandleClose(stopped);
    HandleClose(looping);
}
