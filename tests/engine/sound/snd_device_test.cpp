// The null and mute devices: what the null device reports, and the mute device's sounds,
// clock, scratch buffer and reference counts.
#include "engine/sound/sndtest.h"

using namespace sndtest;

namespace {

uint32_t Position (SndDevice * device, SndDeviceSound * sound) {
    uint32_t position = 0xDEAD;
    EXPECT_TRUE(device->GetPosition(sound, &position));
    return position;
}

} // namespace

TEST(SndNullDevice, ReportsNothing) {
    SndDevice * device = SndGetNullDevice();
    const WAVEFORMATEX format = Pcm16(22050, 1);
    EXPECT_EQ(nullptr, device->CreateSound(0, &format, 100, nullptr));
    EXPECT_EQ(nullptr, device->DuplicateSound(nullptr));
    EXPECT_FALSE(device->Init());
    EXPECT_FALSE(device->HasFailed());
    EXPECT_EQ(0, device->GetHardwareSoundCount() + device->GetEaxLevel() + device->Get2dChannels()
        + device->Get3dChannels() + device->GetSpeakerMode());
    EXPECT_STREQ("Unknown Device", device->GetDeviceName());
    EXPECT_STREQ("Unknown Vendor", device->GetVendorName());
    uint32_t position = 7;
    void * ptr = &position;
    uint32_t bytes = 9;
    EXPECT_FALSE(device->GetPosition(nullptr, &position));
    EXPECT_FALSE(device->LockSound(nullptr, 0, 10, &ptr, &bytes, nullptr, nullptr));
    EXPECT_FALSE(device->IsPlaying(nullptr));
    EXPECT_EQ(7u, position);
    EXPECT_EQ(&position, ptr);
    EXPECT_EQ(9u, bytes);
    EXPECT_STREQ("Unknown Device", SndGetMuteDevice()->GetDeviceName());
    EXPECT_STREQ("Unknown Vendor", SndGetMuteDevice()->GetVendorName());
}

// The mute clock is the sound system's elapsed time, advanced in each update whether or
// not the listener moves.
TEST_F(SoundTest, MuteSoundEndsByItsUpdates) {
    SndSetDeviceSetting(SND_DEVICE_MUTE);
    Start();
    SndDevice * mute = SndGetDevice();
    ASSERT_EQ(SndGetMuteDevice(), mute);
    Update(20);

    // Two seconds of 22,050 Hz 16-bit mono: 88,200 bytes at 44,100 a second.
    const WAVEFORMATEX format = Pcm16(22050, 1);
    SndPlayInfo info;
    SndDeviceSound * once = mute->CreateSound(0, &format, 88200, nullptr);
    SndDeviceSound * looping = mute->CreateSound(SND_FLAG_LOOPING, &format, 88200, nullptr);
    SndDeviceSound * timed = mute->CreateSound(SND_FLAG_TIMED, &format, 88200, nullptr);
    for (SndDeviceSound * sound : { once, looping, timed }) {
        EXPECT_FALSE(mute->IsPlaying(sound));
        mute->PlaySound(info, &format, sound);
    }
    Run(1980);
    EXPECT_TRUE(mute->IsPlaying(once));
    EXPECT_EQ(87318u, Position(mute, once));
    Update(20);
    EXPECT_FALSE(mute->IsPlaying(once));
    EXPECT_EQ(88199u, Position(mute, once));

    // Repeating sounds wrap; one told to stop looping ends at the end of its data.
    Run(3000, 30);
    EXPECT_TRUE(mute->IsPlaying(looping));
    EXPECT_TRUE(mute->IsPlaying(timed));
    EXPECT_EQ((5000u * 44100 / 1000) % 88200, Position(mute, looping));
    mute->StopLooping(looping);
    Run(900, 50);
    EXPECT_TRUE(mute->IsPlaying(looping));
    Run(200, 50);
    EXPECT_FALSE(mute->IsPlaying(looping));
    EXPECT_EQ(88199u, Position(mute, looping));

    // An update's elapsed time is rounded down per update: 16 ms adds 705 bytes.
    mute->PlaySound(info, &format, once);
    Update(16);
    EXPECT_EQ(705u, Position(mute, once));
    for (SndDeviceSound * sound : { once, looping, timed })
        mute->ReleaseSound(sound);
}

TEST_F(SoundTest, MuteSoundsShareOneScratchBuffer) {
    SndSetDeviceSetting(SND_DEVICE_MUTE);
    Start();
    SndDevice * mute = SndGetDevice();
    const WAVEFORMATEX format = Pcm16(44100, 2);
    SndDeviceSound * a = mute->CreateSound(SND_FLAG_STREAMING, &format, 1000, nullptr);
    SndDeviceSound * b = mute->DuplicateSound(a);
    EXPECT_EQ(a, b);

    void * first = nullptr;
    void * second = &first;
    uint32_t bytes1 = 0, bytes2 = 5;
    ASSERT_TRUE(mute->LockSound(a, 100, 4000, &first, &bytes1, &second, &bytes2));
    EXPECT_EQ(4000u, bytes1);
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(0u, bytes2);
    memset(first, 0x55, bytes1);
    mute->UnlockSound(a, first, bytes1, nullptr, 0);

    // A lock as large as the buffer grows it; the second pair may be left out.
    void * big = nullptr;
    ASSERT_TRUE(mute->LockSound(b, 0, 5000000, &big, &bytes1, nullptr, nullptr));
    EXPECT_EQ(5000000u, bytes1);
    memset(big, 0x66, bytes1);
    mute->UnlockSound(b, big, bytes1, nullptr, 0);
    mute->ReleaseSound(b);
    mute->ReleaseSound(a);
}

TEST_F(SoundTest, MuteReleaseAndLockMisuseAssert) {
    SndSetDeviceSetting(SND_DEVICE_MUTE);
    Start();
    SndDevice * mute = SndGetDevice();
    const WAVEFORMATEX format = Pcm16(22050, 1);
    EXPECT_DEATH({
        SndDeviceSound * sound = mute->CreateSound(0, &format, 100, nullptr);
        mute->AddRefSound(sound);
        mute->ReleaseSound(sound);
        mute->ReleaseSound(sound);   // the last reference: freed
        mute->ReleaseSound(sound);
    }, "prevCount");
    EXPECT_DEATH({
        SndDeviceSound * sound = mute->CreateSound(0, &format, 100, nullptr);
        void * p;
        uint32_t n;
        mute->LockSound(sound, 0, 10, &p, &n, nullptr, nullptr);
        mute->LockSound(sound, 0, 10, &p, &n, nullptr, nullptr);
    }, "s_bufferLocked");
}
