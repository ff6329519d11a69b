// The DirectSound device on Wine's dsound (the ALSA null device, a hidden window as the
// game window): opening, what Wine reports, sounds that play, loop and stop, and the
// values DirectSound is given.
#include "sndtest.h"
#include <mmsystem.h>
#include <dsound.h>
#undef PlaySound   // mmsystem.h's, not the device operation

using namespace sndtest;

namespace {

// Waits on the buffer's own state (its play cursor or status), bounded.
template <class Done>
bool WaitFor (Done done, unsigned ms = 5000) {
    for (DWORD start = GetTickCount(); !done(); Sleep(1))
        if (GetTickCount() - start > ms)
            return false;
    return true;
}

class DsTest : public SoundTest {
protected:
    HWND window = nullptr;

    void SetUp () override {
        SoundTest::SetUp();
        SndRegisterDevice(SND_DEVICE_DSOUND, SndGetDsDevice());
        window = CreateWindowExW(0, L"STATIC", L"ds", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window);
        SndSetWindow(window);
    }
    void TearDown () override {
        SoundTest::TearDown();
        SndSetWindow(nullptr);
        DestroyWindow(window);
    }
    SndDevice * Ds () {
        EXPECT_EQ(SndGetDsDevice(), SndGetDevice());
        return SndGetDevice();
    }
};

TEST_F(DsTest, WithoutAWindowNothingIsLoaded) {
    SndSetWindow(nullptr);
    ASSERT_EQ(nullptr, GetModuleHandleW(L"dsound.dll"));
    EXPECT_FALSE(SndGetDsDevice()->Init());
    EXPECT_EQ(nullptr, GetModuleHandleW(L"dsound.dll"));
}

// What Wine's dsound reports on the null device, as the device reads it.
TEST_F(DsTest, OpensOnWineAndReportsWhatItFinds) {
    Start();
    ASSERT_FALSE(SndIsNullDevice());
    SndDevice * ds = Ds();
    printf("device \"%s\" vendor \"%s\", hardware voices 2-D %d 3-D %d, EAX %d, speakers %d\n", ds->GetDeviceName(),
        ds->GetVendorName(), ds->Get2dChannels(), ds->Get3dChannels(), ds->GetEaxLevel(), ds->GetSpeakerMode());
    EXPECT_GE(ds->Get2dChannels(), 0);
    EXPECT_LE(ds->Get2dChannels(), 256);
    EXPECT_LE(ds->Get3dChannels(), 256);
    EXPECT_LE(ds->GetEaxLevel(), 5);
    EXPECT_FALSE(ds->HasFailed());
    EXPECT_STRNE("", ds->GetDeviceName());
    EXPECT_LT(strlen(ds->GetDeviceName()), 48u);
}

TEST_F(DsTest, SoundsPlayLoopAndStop) {
    Start();
    SndDevice * ds = Ds();
    const WAVEFORMATEX format = Pcm16(44100, 2);
    std::vector<int16_t> data(2 * 4410, 1000);   // 100 ms
    const uint32_t bytes = (uint32_t)data.size() * 2;

    // A one-shot plays to its end and stops.
    SndDeviceSound * once = ds->CreateSound(0, &format, bytes, data.data());
    ASSERT_TRUE(once);
    SndPlayInfo info;
    ds->PlaySound(info, &format, once);
    EXPECT_TRUE(ds->IsPlaying(once));
    EXPECT_TRUE(WaitFor([&] { return !ds->IsPlaying(once); }));

    // A looping sound wraps (its cursor comes back) and plays on; StopLooping lets it end.
    SndDeviceSound * loop = ds->CreateSound(SND_FLAG_LOOPING, &format, bytes, data.data());
    ASSERT_TRUE(loop);
    info.flags = SND_FLAG_LOOPING;
    ds->PlaySound(info, &format, loop);
    uint32_t last = 0;
    bool wrapped = false;
    EXPECT_TRUE(WaitFor([&] {
        uint32_t position = 0;
        EXPECT_TRUE(ds->GetPosition(loop, &position));
        wrapped = wrapped || position < last;
        last = position;
        return wrapped;
    }));
    EXPECT_TRUE(ds->IsPlaying(loop));
    ds->StopLooping(loop);
    EXPECT_TRUE(WaitFor([&] { return !ds->IsPlaying(loop); }));

    // A duplicate shares the data and plays on its own.
    SndDeviceSound * copy = ds->DuplicateSound(once);
    ASSERT_TRUE(copy);
    ds->ReleaseSound(once);
    info.flags = 0;
    ds->PlaySound(info, &format, copy);
    EXPECT_TRUE(ds->IsPlaying(copy));
    ds->ReleaseSound(copy);
    ds->ReleaseSound(loop);
}

TEST_F(DsTest, PanAndVolumeReachDirectSoundScaled) {
    Start();
    SndDevice * ds = Ds();
    const WAVEFORMATEX format = Pcm16(22050, 1);
    SndDeviceSound * sound = ds->CreateSound(SND_FLAG_PAN | SND_FLAG_PITCH, &format, 4410, nullptr);
    ASSERT_TRUE(sound);
    IDirectSoundBuffer8 * dsb = SndDsGetBuffer(sound);
    const struct {
        float pan;
        LONG expected;
    } pans[] = { { 1.0f, 10000 }, { -0.5f, -5000 }, { 0.33333f, 3333 }, { -0.00001f, 0 } };
    for (const auto & p : pans) {
        ds->SetPan(sound, p.pan);
        LONG pan = 1;
        EXPECT_EQ(DS_OK, dsb->GetPan(&pan));
        EXPECT_EQ(p.expected, pan) << p.pan;
    }
    for (int level : { -12000, -10000, -2500, 0 }) {
        ds->SetVolume(sound, level);
        LONG volume = 1;
        EXPECT_EQ(DS_OK, dsb->GetVolume(&volume));
        EXPECT_EQ(level < -10000 ? -10000 : level, volume);
    }
    ds->SetFrequency(sound, 11025);
    DWORD frequency = 0;
    EXPECT_EQ(DS_OK, dsb->GetFrequency(&frequency));
    EXPECT_EQ(11025u, frequency);
    EXPECT_DEATH(ds->SetVolume(sound, 1), "DSBVOLUME_MAX");
    ds->ReleaseSound(sound);
}

// A file streamed through the decode thread on DirectSound plays to its end.
TEST_F(DsTest, StreamedFilePlaysToItsEnd) {
    SndDecodeSetSynchronousForTest(false);
    Start();
    const std::vector<uint8_t> frames = Repeated(CorpusFile("m1_44k_stereo_320_crc"), 300000);
    HDecodeTask task = SndDecodeCreate(nullptr, frames.data(), (uint32_t)frames.size(), SND_FLAG_STREAMING, nullptr);
    SndDeviceSound * sound = nullptr;
    uint32_t size = 0;
    WAVEFORMATEX format = {};
    ASSERT_TRUE(SndDecodeSyncForTest(10000));
    ASSERT_TRUE(SndDecodePoll(&task, &sound, &size, &format));
    ASSERT_TRUE(sound);
    SndPlayInfo info;
    info.flags = SND_FLAG_STREAMING;
    Ds()->PlaySound(info, &format, sound);
    // About 7.5 seconds of audio, played in real time; the decode thread refills as the
    // cursor moves and stops the loop after the last block.
    EXPECT_TRUE(WaitFor([&] {
        SndDecodeSyncForTest(1000);
        return !Ds()->IsPlaying(sound);
    }, 30000));
    HandleClose(task);
    Ds()->ReleaseSound(sound);
}

} // namespace
