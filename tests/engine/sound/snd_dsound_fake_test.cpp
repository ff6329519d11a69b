// The DirectSound device over a fake of the DirectSound interfaces: the paths Wine never
// takes (refused levels and buffers, the older descriptor, hardware copies, EAX, driver
// loss, faults in the commit), under the real sound system.
#include "sndtest.h"
#include "dsfake.h"

using namespace sndtest;
using dsfake::CBuffer;

namespace {

const std::string FULL = std::to_string(sizeof(DSBUFFERDESC));
const std::string OLD  = std::to_string(sizeof(DSBUFFERDESC1));

// The EAX listener and buffer sets written at levels 2 and 3, as the log shows them.
const char EAX2_LISTENER[] = "0306A6A8-B224-11D2";
const char EAX2_BUFFER[]   = "0306A6A7-B224-11D2";
const char EAX3_LISTENER[] = "A8FA6882-B476-11D3";
const char EAX3_BUFFER[]   = "A8FA6881-B476-11D3";

class DsFakeTest : public SoundTest {
protected:
    std::unique_ptr<dsfake::CWorld> fake;
    HWND window = nullptr;
    SndDevice * ds = SndGetDsDevice();

    void SetUp () override {
        SoundTest::SetUp();
        fake = std::make_unique<dsfake::CWorld>();
        SndRegisterDevice(SND_DEVICE_DSOUND, ds);
        window = CreateWindowExW(0, L"STATIC", L"ds", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window);
        SndSetWindow(window);
    }
    void TearDown () override {
        SoundTest::TearDown();
        EXPECT_EQ("", fake->Leaks());
        fake.reset();
        // What the device keeps across Shutdown.
        ds->SetMaxEaxLevel(5);
        ds->SetMaxHardwareSounds(256);
        ds->SetListenerParams(1.0f, 0.15f, 15.0f, 600.0f);
        SndSetWindow(nullptr);
        DestroyWindow(window);
    }
    // Opens the system on the fake; voice mode 2 without hardware 3-D, else 0 or 1 by
    // the card's voices.
    void Open (bool hardware3d = false) {
        SndSetHardware3d(hardware3d);
        Start();
        ASSERT_EQ(ds, SndGetDevice());
        ASSERT_FALSE(SndIsNullDevice());
    }
    void Close () {
        SndShutdown();
        EXPECT_EQ("", fake->Leaks());
        fake->ClearCalls();
    }
    CBuffer * Fake (SndDeviceSound * sound) { return fake->Of(sound); }
    SndDeviceSound * Sound (uint32_t flags, uint8_t fill = 0) {
        const WAVEFORMATEX format = Pcm16(22050, 1);
        std::vector<uint8_t> data(400);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (uint8_t)(fill + i);
        SndDeviceSound * sound = ds->CreateSound(flags, &format, (uint32_t)data.size(), fill ? data.data() : nullptr);
        EXPECT_TRUE(sound);
        return sound;
    }
    static std::string Create (const std::string & size, DWORD flags) {
        return Format("DS.CreateSoundBuffer %s %#lx ", size.c_str(), flags);
    }
};

// Only the priority level may set the mixer's format; the normal level keeps the card's.
TEST_F(DsFakeTest, NormalLevelKeepsThePrimaryFormat) {
    for (bool refused : { false, true }) {
        SCOPED_TRACE(refused);
        if (refused)
            fake->Fail("DS.SetCooperativeLevel 2", DSERR_ALLOCATED);
        Open();
        CBuffer * primary = fake->Primary();
        ASSERT_TRUE(primary);
        EXPECT_EQ(refused ? DSSCL_NORMAL : DSSCL_PRIORITY, fake->cooperativeLevel);
        EXPECT_EQ(refused ? 2u : 1u, fake->Count("DS.SetCooperativeLevel"));
        EXPECT_EQ(!refused, primary->formatSet);
        EXPECT_EQ(refused ? 0u : 1u, fake->Count(primary->Name() + ".SetFormat"));
        if (!refused) {
            EXPECT_EQ(std::vector<std::string>{ primary->Name() + ".SetFormat 1 2 44100 176400 4 16" },
                fake->Matching(primary->Name() + ".SetFormat"));
        }
        EXPECT_TRUE(primary->playing);
        EXPECT_EQ((DWORD)DSBPLAY_LOOPING, primary->playFlags);
        Close();
    }
}

// A card without a 3-D primary buffer opens without a listener: every 3-D request is
// ignored, and no reverb is written though the card has EAX.
TEST_F(DsFakeTest, WithoutAListenerThreeDIsIgnored) {
    const DWORD primary3d = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    fake->Fail(Create(FULL, primary3d), DSERR_CONTROLUNAVAIL);
    fake->Fail(Create(OLD, primary3d), DSERR_CONTROLUNAVAIL);
    Open(true);
    ASSERT_TRUE(fake->Primary());
    EXPECT_EQ((DWORD)DSBCAPS_PRIMARYBUFFER, fake->Primary()->flags);
    EXPECT_EQ(0u, fake->Count(fake->Primary()->Name() + ".QueryInterface IDirectSound3DListener"));
    EXPECT_EQ(5, ds->GetEaxLevel());

    SndDeviceSound * sound = Sound(SND_FLAG_3D | SND_FLAG_PAN | SND_FLAG_STREAMING, 1);
    CBuffer * b = Fake(sound);
    EXPECT_EQ(0u, b->flags & (DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE));
    EXPECT_TRUE(b->flags & DSBCAPS_CTRLPAN);
    SndPlayInfo info;
    info.flags = SND_FLAG_3D | SND_FLAG_PAN;
    info.pan = 0.5f;
    const float at[3] = { 1, 2, 3 };
    fake->ClearCalls();
    const unsigned commits = fake->commits;
    ds->PlaySound(info, &b->format, sound);
    ds->SetSoundPosition(sound, at);
    ds->UpdateListener(at, at);
    ds->SetListenerParams(2, 0.5f, 5, 100);
    ds->SetEnvironment(SndEnvironment{});
    ds->SetSoundEnvironment(sound, SndSoundEnvironment{});
    EXPECT_EQ(0u, fake->Count(b->Name() + ".QueryInterface IDirectSound3DBuffer"));
    EXPECT_EQ(0u, fake->Count(b->Name() + ".3d"));
    EXPECT_EQ(commits, fake->commits);
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_EQ(5000, b->pan);
    EXPECT_TRUE(b->playing);
    ds->ReleaseSound(sound);
}

// On a card with every EAX set, the cap decides the detected level; writes stop at 3.
TEST_F(DsFakeTest, EaxCapGivesDetectedAndWrittenLevels) {
    const struct {
        int  cap;
        bool onlyEax2;
        int  voices;
        int  detected;
        const char * listenerSet;   // null: nothing written
        size_t listenerBytes;
        const char * bufferSet;
        size_t bufferBytes;
    } cases[] = {
        { 5, false, 64, 5, EAX3_LISTENER, 112, EAX3_BUFFER, 72 },
        { 4, false, 64, 4, EAX3_LISTENER, 112, EAX3_BUFFER, 72 },
        { 3, false, 64, 3, EAX3_LISTENER, 112, EAX3_BUFFER, 72 },
        { 2, false, 64, 2, EAX2_LISTENER, 56, EAX2_BUFFER, 52 },
        { 1, false, 64, 0, nullptr, 0, nullptr, 0 },
        { 5, true, 64, 2, EAX2_LISTENER, 56, EAX2_BUFFER, 52 },
        { 5, false, 0, 0, nullptr, 0, nullptr, 0 },   // no hardware buffer for the probe
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(Format("cap %d, only EAX 2 %d, voices %d", c.cap, c.onlyEax2, c.voices));
        ds->SetMaxEaxLevel(c.cap);
        fake->hardwareVoices = c.voices;
        fake->supports = [&] (REFGUID set, ULONG) {
            const std::string name = dsfake::GuidText(set);
            return !c.onlyEax2 || name.compare(0, 18, EAX2_LISTENER) == 0 || name.compare(0, 18, EAX2_BUFFER) == 0;
        };
        Open(true);
        EXPECT_EQ(c.detected, ds->GetEaxLevel());
        // A hardware 3-D sound: a stream in voice mode 0, or a software one without voices.
        SndDeviceSound * sound = Sound(SND_FLAG_3D | SND_FLAG_STREAMING);
        fake->writes.clear();
        ds->SetEnvironment(SndEnvironment{});
        ds->SetSoundEnvironment(sound, SndSoundEnvironment{});
        if (!c.listenerSet)
            EXPECT_TRUE(fake->writes.empty());
        else {
            ASSERT_EQ(2u, fake->writes.size());
            EXPECT_EQ(c.listenerSet, dsfake::GuidText(fake->writes[0].set).substr(0, 18));
            EXPECT_EQ(c.listenerBytes, fake->writes[0].data.size());
            EXPECT_EQ(c.bufferSet, dsfake::GuidText(fake->writes[1].set).substr(0, 18));
            EXPECT_EQ(c.bufferBytes, fake->writes[1].data.size());
            EXPECT_EQ(Fake(sound)->id, fake->writes[1].buffer);
            EXPECT_EQ(1u, fake->writes[1].id);
            EXPECT_EQ(1, Fake(sound)->refs);   // the property set was let go
        }
        ds->ReleaseSound(sound);
        Close();
    }
}

// A cached sound's copy per voice mode: a hardware copy while allowed, else a duplicate
// sharing the old memory, except in voice mode 0, where there is then no sound at all.
TEST_F(DsFakeTest, CopyFallbacksPerVoiceMode) {
    enum { COPY, SHARED, NONE };
    const struct {
        bool hardware3d;
        int  voices;        // 28 or more 2-D voices make mode 0
        int  mode;
        uint32_t flags;     // of the old sound
        bool copyRefused;
        int  maxHardware;
        int  result;
    } cases[] = {
        { true, 64, SND_VOICE_MODE_HARDWARE, SND_FLAG_3D, false, 256, COPY },
        { true, 64, SND_VOICE_MODE_HARDWARE, 0, false, 256, COPY },
        { true, 64, SND_VOICE_MODE_HARDWARE, SND_FLAG_3D, true, 256, NONE },
        { true, 64, SND_VOICE_MODE_HARDWARE, SND_FLAG_3D, false, 0, NONE },
        { true, 8, SND_VOICE_MODE_HARDWARE_FEW, SND_FLAG_3D, false, 256, COPY },
        { true, 8, SND_VOICE_MODE_HARDWARE_FEW, SND_FLAG_3D, true, 256, SHARED },
        { true, 8, SND_VOICE_MODE_HARDWARE_FEW, 0, false, 256, SHARED },
        { true, 8, SND_VOICE_MODE_HARDWARE_FEW, SND_FLAG_3D, false, 0, SHARED },
        { false, 64, SND_VOICE_MODE_SOFTWARE, SND_FLAG_3D, false, 256, SHARED },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(Format("mode %d, flags %#x, refused %d, max %d", c.mode, c.flags, c.copyRefused, c.maxHardware));
        fake->hardwareVoices = c.voices;
        Open(c.hardware3d);
        ASSERT_EQ(c.mode, SndGetVoiceMode());
        ds->SetMaxHardwareSounds(c.maxHardware);
        SndDeviceSound * old = Sound(c.flags, 7);
        CBuffer * o = Fake(old);
        const DWORD copyFlags = (o->flags & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE;
        if (c.copyRefused)
            fake->Fail(Create(FULL, copyFlags), DSERR_ALLOCATED);
        const int hardware = ds->GetHardwareSoundCount();
        fake->ClearCalls();

        SndDeviceSound * copy = ds->DuplicateSound(old);
        const bool tried = c.maxHardware && !(c.mode == SND_VOICE_MODE_HARDWARE_FEW && !(c.flags & SND_FLAG_3D))
            && c.mode != SND_VOICE_MODE_SOFTWARE;
        EXPECT_EQ(tried ? 1u : 0u, fake->Count(Create(FULL, copyFlags)));
        EXPECT_EQ(c.result == SHARED ? 1u : 0u, fake->Count("DS.DuplicateSoundBuffer"));
        EXPECT_EQ(hardware + (c.result == COPY), ds->GetHardwareSoundCount());
        if (c.result == NONE)
            EXPECT_EQ(nullptr, copy);
        else {
            ASSERT_TRUE(copy);
            CBuffer * b = Fake(copy);
            if (c.result == COPY) {
                EXPECT_EQ(copyFlags, b->flags);
                EXPECT_NE(o->data, b->data);
                EXPECT_EQ(*o->data, *b->data);
                EXPECT_EQ(0, o->locks);
                EXPECT_EQ(0, b->locks);
            }
            else {
                EXPECT_EQ(o->id, b->duplicateOf);
                EXPECT_EQ(o->data, b->data);
            }
            ds->ReleaseSound(copy);
            EXPECT_EQ(hardware, ds->GetHardwareSoundCount());
        }
        EXPECT_EQ(1, o->refs);
        ds->ReleaseSound(old);
        Close();
    }
}

// A lock that fails during a hardware copy releases the copy only: the old buffer stays
// its owner's, unlocked and still counted once.
TEST_F(DsFakeTest, FailedLockReleasesOnlyTheCopy) {
    for (int voices : { 64, 8 }) {
        for (bool oldFails : { true, false }) {
            SCOPED_TRACE(Format("voices %d, old lock fails %d", voices, oldFails));
            fake->hardwareVoices = voices;
            Open(true);
            SndDeviceSound * old = Sound(SND_FLAG_3D, 9);
            CBuffer * o = Fake(old);
            const std::string copyName = fake->NextName();
            fake->Fail((oldFails ? o->Name() : copyName) + ".Lock", DSERR_INVALIDCALL);
            const int hardware = ds->GetHardwareSoundCount();
            fake->ClearCalls();

            SndDeviceSound * result = ds->DuplicateSound(old);
            CBuffer * copy = fake->buffers[std::stoul(copyName.substr(1)) - 1].get();
            EXPECT_EQ(0, copy->refs);
            EXPECT_EQ(0, copy->locks);
            EXPECT_EQ(oldFails ? 1u : 0u, fake->Count(copyName + ".Unlock"));
            EXPECT_EQ(oldFails ? 1u : 0u, fake->Count(o->Name() + ".Lock"));
            EXPECT_EQ(0u, fake->Count(o->Name() + ".Unlock"));
            EXPECT_EQ(0u, fake->Count(o->Name() + ".Release"));
            EXPECT_EQ(1, o->refs);
            EXPECT_EQ(0, o->locks);
            EXPECT_EQ(hardware, ds->GetHardwareSoundCount());
            if (voices >= 28)
                EXPECT_EQ(nullptr, result);
            else {
                ASSERT_TRUE(result);
                EXPECT_EQ(o->id, Fake(result)->duplicateOf);
                ds->ReleaseSound(result);
            }
            ds->ReleaseSound(old);
            Close();
        }
    }
}

// DSERR_NODRIVER from creation, duplication, play or status sets the failure flag; other
// errors fail the call only.
TEST_F(DsFakeTest, NoDriverSetsTheFailureFlag) {
    Open();
    SndDeviceSound * sound = Sound(SND_FLAG_3D, 3);
    const std::string name = Fake(sound)->Name();
    SndPlayInfo info;
    const struct {
        const char * what;
        std::function<std::string ()> prefix;
        std::function<void ()> call;
    } cases[] = {
        { "create", [&] { return std::string("DS.CreateSoundBuffer"); },
            [&] { EXPECT_EQ(nullptr, ds->CreateSound(0, &Fake(sound)->format, 100, nullptr)); } },
        { "create query", [&] { return fake->NextName() + ".QueryInterface IDirectSoundBuffer8"; },
            [&] { EXPECT_EQ(nullptr, ds->CreateSound(0, &Fake(sound)->format, 100, nullptr)); } },
        { "duplicate", [&] { return std::string("DS.DuplicateSoundBuffer"); },
            [&] { EXPECT_EQ(nullptr, ds->DuplicateSound(sound)); } },
        { "play", [&] { return name + ".Play"; }, [&] { ds->PlaySound(info, &Fake(sound)->format, sound); } },
        { "status", [&] { return name + ".GetStatus"; }, [&] { EXPECT_FALSE(ds->IsPlaying(sound)); } },
    };
    for (const auto & c : cases) {
        for (HRESULT hr : { DSERR_NODRIVER, DSERR_OUTOFMEMORY }) {
            SCOPED_TRACE(Format("%s %#lx", c.what, hr));
            fake->Fail(c.prefix(), hr);
            c.call();
            EXPECT_EQ(hr == DSERR_NODRIVER, ds->HasFailed());
            ds->ClearFailure();
            EXPECT_FALSE(ds->HasFailed());
        }
    }
    ds->ReleaseSound(sound);
}

// A driver that faults in the commit once is forgiven; from its second fault in the
// process on, each one sets the failure flag. (The count lives as long as the process:
// this is the one test that faults there.)
TEST_F(DsFakeTest, SecondCommitFaultSetsTheFailureFlag) {
    Open();
    ASSERT_TRUE(fake->Primary());
    const std::string commit = fake->Primary()->Name() + ".Listener.CommitDeferredSettings";
    fake->Raise(commit, EXCEPTION_ACCESS_VIOLATION, 3);
    const float at[3] = { 1, 2, 3 };
    const float forward[3] = { 0, 1, 0 };
    const unsigned commits = fake->commits;
    for (bool failed : { false, true, true, false }) {
        ds->UpdateListener(at, forward);
        EXPECT_EQ(failed, ds->HasFailed());
        ds->ClearFailure();
    }
    EXPECT_EQ(4u, fake->Count(commit));
    EXPECT_EQ(commits + 1, fake->commits);   // the one that did not fault
}

// A refused reverb write lets go of the property set and the test buffer; no reverb is
// written until the next Init, which brings it back.
TEST_F(DsFakeTest, FailedEaxWriteStopsReverbUntilInit) {
    Open(true);
    ASSERT_EQ(5, ds->GetEaxLevel());
    SndDeviceSound * sound = Sound(SND_FLAG_3D | SND_FLAG_STREAMING);
    CBuffer * test = nullptr;
    for (auto & b : fake->buffers)
        if (b->refs && b->flags == (DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE))
            test = b.get();
    ASSERT_TRUE(test);
    fake->Fail(test->Name() + ".Props.Set", E_FAIL);
    ds->SetEnvironment(SndEnvironment{});
    EXPECT_EQ(0, test->refs);
    fake->writes.clear();
    fake->ClearCalls();
    ds->SetEnvironment(SndEnvironment{});
    ds->SetSoundEnvironment(sound, SndSoundEnvironment{});
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_EQ(0u, fake->Count(Fake(sound)->Name() + ".QueryInterface IKsPropertySet"));
    EXPECT_EQ(5, ds->GetEaxLevel());   // the detected level is still reported
    ds->ReleaseSound(sound);

    SndReinit();
    ds->SetEnvironment(SndEnvironment{});
    ASSERT_EQ(1u, fake->writes.size());
    EXPECT_EQ(EAX3_LISTENER, dsfake::GuidText(fake->writes[0].set).substr(0, 18));
}

// A driver that takes only the older descriptor gets it for every buffer of the device
// from then on; the next Init tries the full one again.
TEST_F(DsFakeTest, OlderDescriptorLastsOnceTheFullOneIsRefused) {
    fake->refuseFullDescriptor = true;
    SndSetQuality(4);
    Open(true);
    SndDeviceSound * sound = Sound(SND_FLAG_3D, 5);
    std::vector<std::string> creations = fake->Matching("DS.CreateSoundBuffer");
    ASSERT_GE(creations.size(), 3u);
    EXPECT_EQ(0u, creations[0].find(Create(FULL, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D)));
    for (size_t i = 1; i < creations.size(); ++i)
        EXPECT_EQ(0u, creations[i].find("DS.CreateSoundBuffer " + OLD + " ")) << creations[i];
    for (auto & b : fake->buffers)
        EXPECT_EQ(sizeof(DSBUFFERDESC1), b->descSize);
    EXPECT_TRUE(Fake(sound)->flags & DSBCAPS_CTRL3D);
    EXPECT_GT(ds->Get3dChannels(), 0);
    EXPECT_EQ(5, ds->GetEaxLevel());
    ds->ReleaseSound(sound);
    Close();

    fake->refuseFullDescriptor = false;
    Open(true);
    SndDeviceSound * again = Sound(SND_FLAG_3D, 5);
    EXPECT_EQ(sizeof(DSBUFFERDESC), Fake(again)->descSize);
    ds->ReleaseSound(again);
}

// Every 3-D setting of a frame waits for UpdateListener, which commits them all at once.
TEST_F(DsFakeTest, ThreeDSettingsWaitForUpdateListener) {
    Open();
    CBuffer * primary = fake->Primary();
    ds->SetListenerParams(2.0f, 0.5f, 10.0f, 100.0f);
    EXPECT_EQ(2.0f, primary->rolloff.now[0]);   // at once

    SndDeviceSound * ranged = Sound(SND_FLAG_3D, 1);
    SndDeviceSound * plain = Sound(SND_FLAG_3D, 2);
    SndPlayInfo info;
    info.flags = SND_FLAG_3D | SND_FLAG_RANGE;
    info.range = 40;
    info.position[0] = 1;
    info.position[1] = 2;
    info.position[2] = 3;
    const unsigned commits = fake->commits;
    ds->PlaySound(info, &Fake(ranged)->format, ranged);
    info.flags = SND_FLAG_3D;
    ds->PlaySound(info, &Fake(plain)->format, plain);
    const float moved[3] = { 4, 5, 6 };
    ds->SetSoundPosition(plain, moved);
    const float at[3] = { 7, 8, 9 };
    const float forward[3] = { 0, 1, 0 };
    for (SndDeviceSound * s : { ranged, plain }) {
        CBuffer * b = Fake(s);
        EXPECT_TRUE(b->position.due && b->minDistance.due && b->maxDistance.due);
        EXPECT_EQ(0.0f, b->position.now[0]);
        EXPECT_EQ(0.0f, b->minDistance.now[0]);
        EXPECT_EQ(1, b->refs);   // the 3-D interface was let go
    }
    EXPECT_EQ(commits, fake->commits);

    ds->UpdateListener(at, forward);
    EXPECT_EQ(commits + 1, fake->commits);
    const struct {
        SndDeviceSound * sound;
        float min, max, position[3];
    } expected[] = { { ranged, 20, 400, { 1, 2, 3 } }, { plain, 50, 1000, { 4, 5, 6 } } };
    for (const auto & e : expected) {
        CBuffer * b = Fake(e.sound);
        EXPECT_EQ(e.min, b->minDistance.now[0]);
        EXPECT_EQ(e.max, b->maxDistance.now[0]);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(e.position[i], b->position.now[i]);
    }
    const float orientation[6] = { 0, 1, 0, 0, 0, -1 };
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(at[i], primary->listenerPosition.now[i]);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(orientation[i], primary->orientation.now[i]);

    // A failed device places nothing.
    fake->Fail(Fake(plain)->Name() + ".GetStatus", DSERR_NODRIVER);
    EXPECT_FALSE(ds->IsPlaying(plain));
    fake->ClearCalls();
    ds->PlaySound(info, &Fake(plain)->format, plain);
    EXPECT_EQ(0u, fake->Count(Fake(plain)->Name() + ".3d"));
    ds->ClearFailure();
    ds->ReleaseSound(ranged);
    ds->ReleaseSound(plain);
}

} // namespace
