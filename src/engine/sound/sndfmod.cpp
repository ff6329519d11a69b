// The FMOD device: every sound mixed in software by the audio kit (ext/fmod), raw 16-bit
// PCM from memory, one kit channel per playing voice, the kit's 3-D model for the
// listener and 3-D voices, no reverb.
//
// The kit is not safe for two threads: the game thread and the decode thread both call
// this device, so every kit call is made inside s_lock. Sounds and the kit sound they
// share with their duplicates are counted with atomic operations.
#include <winsock2.h>
#include <windows.h>
#include <mmreg.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "base/rtl/str.h"
#include "engine/sound/sndlocal.h"
#include "ext/fmod/fmod.h"

namespace {

const unsigned NAME_CHARS         = 48;
const int      DRIVER_NAME_CHARS  = 128;
const int      EAX_CAP_DEFAULT    = 3;
const int      SOFTWARE_CHANNELS  = 128;
const int      KIT_CHANNELS       = 128;
// Buffer length and count multiply into latency: 1024 frames times 10 buffers is 10240 frames,
// about 213 ms if the mix runs at 48 kHz, against 4096 frames or 85 ms with 4 buffers.
const unsigned MIX_BUFFER_LENGTH  = 1024;
const int      MIX_BUFFERS_LONG   = 10;   // emulated drivers and wave-out
const int      MIX_BUFFERS_FAST   = 4;
const float    METRES_PER_UNIT    = 0.025400052f;
const uint32_t SILENCE_BYTES      = 1411200;   // 8 seconds of 44.1 kHz 16-bit stereo
const char     PRIMARY_DRIVER[]   = "Primary Sound Driver";
const char     INIT_FAILED[]      = "Unable to initialize FMod.";

const FMOD_MODE MODE_BASE = FMOD_OPENRAW | FMOD_OPENMEMORY | FMOD_SOFTWARE;
const FMOD_MODE MODE_3D   = FMOD_3D | FMOD_3D_WORLDRELATIVE;
// Pins the kit header's flag values: a one-shot 2-D sound must come to 0x1849 and a looping 3-D
// one to 0x81852, so a kit header with other values stops the build.
static_assert((MODE_BASE | FMOD_2D | FMOD_LOOP_OFF) == 0x1849 && (MODE_BASE | MODE_3D | FMOD_LOOP_NORMAL) == 0x81852,
    "kit modes drifted");

// Mixer buffers by quality level.
const int s_qualityBuffers[] = { 8, 8, 6, 4, 4 };
// InitSteps indexes the table with SndGetQuality() unchecked, so a new quality level needs its own
// entry here.
static_assert(ARRSIZE(s_qualityBuffers) == SND_QUALITIES, "s_qualityBuffers out of step with the qualities");

// The kit sound that a sound and its duplicates play.
struct CFmodShared {
    // Counts the CFmodSound objects pointing here, not the references to each; the one that takes
    // it to 0 releases the kit sound and deletes this block.
    std::atomic<int32_t> m_refCount;
    FMOD::Sound *        m_sound;
};

struct CFmodSound : SndDeviceSound {
    // References held by callers on this one sound. It starts at 1 for whoever created or
    // duplicated it.
    std::atomic<int32_t> m_refCount;
    CFmodShared *        m_shared;
    // Null until a play succeeds. Volume, pan, frequency and position calls go through it and do
    // nothing while it is null, so settings made before the first play are lost.
    FMOD::Channel *      m_channel;      // of the last PlaySound
    uint32_t             m_blockAlign;   // bytes per sample frame of its 16-bit data

    FMOD::Sound *   GetSound () const   { return m_shared ? m_shared->m_sound : nullptr; }
    FMOD::Channel * GetChannel () const { return m_channel; }
};

class CSndFmodDevice : public SndDevice {
public:
    // Runs while globals are constructed, because s_device is a global, so SndRegisterDevice must
    // not depend on globals of other files being ready.
    CSndFmodDevice () { SndRegisterDevice(SND_DEVICE_FMOD, this); }

    void             AddRefSound (SndDeviceSound * sound) override;
    SndDeviceSound * CreateSound (uint32_t flags, const WAVEFORMATEX * format, uint32_t bytes, const void * data) override;
    void             Shutdown () override;
    SndDeviceSound * DuplicateSound (SndDeviceSound * sound) override;
    bool             HasFailed () override     { return m_failed.load(); }
    const char *     GetDeviceName () override { return m_deviceName; }
    int              GetEaxLevel () override   { return m_effectiveEax; }
    int              Get2dChannels () override { return m_voices2d; }
    int              Get3dChannels () override { return m_voices3d; }
    bool             GetPosition (SndDeviceSound * sound, uint32_t * position) override;
    int              GetSpeakerMode () override { return m_speaker; }
    const char *     GetVendorName () override  { return m_vendorName; }
    bool             Init () override;
    bool             LockSound (SndDeviceSound * sound, uint32_t offset, uint32_t bytes, void ** ptr1, uint32_t * bytes1,
                         void ** ptr2, uint32_t * bytes2) override;
    void             PlaySound (const SndPlayInfo & info, const WAVEFORMATEX * format, SndDeviceSound * sound) override;
    bool             IsPlaying (SndDeviceSound * sound) override;
    void             ReleaseSound (SndDeviceSound * sound) override;
    // Only stores the cap; FindDriver applies it, so a change shows in GetEaxLevel after the next
    // Init.
    void             SetMaxEaxLevel (int level) override   { m_eaxCap = level; }
    // Read only while the system is being set up, so it too waits for the next Init.
    void             SetForceStereo (bool stereo) override { m_forceStereo = stereo; }
    void             SetListenerParams (float rolloff, float minScale, float maxScale, float defaultRange) override;
    void             ClearFailure () override              { m_failed.store(false); }
    void             StopLooping (SndDeviceSound * sound) override;
    void             Update () override;
    void             SetFrequency (SndDeviceSound * sound, uint32_t samplesPerSec) override;
    void             UpdateListener (const float position[3], const float forward[3]) override;
    void             SetPan (SndDeviceSound * sound, float pan) override;
    void             SetSoundPosition (SndDeviceSound * sound, const float position[3]) override;
    void             SetVolume (SndDeviceSound * sound, int level) override;
    void             UnlockSound (SndDeviceSound * sound, void * ptr1, uint32_t bytes1, void * ptr2, uint32_t bytes2) override;

private:
    bool InitSteps ();
    void FindDriver ();
    CFmodSound * NewSound (CFmodShared * shared, uint32_t blockAlign);

    FMOD::System *    m_system = nullptr;
    std::atomic<bool> m_failed{ false };
    char              m_deviceName[NAME_CHARS] = "Unknown Device";
    char              m_vendorName[NAME_CHARS] = "Unknown Vendor";
    int               m_detectedEax = 0;
    int               m_effectiveEax = 0;
    int               m_driverCount = 0;
    int               m_voices2d = 0;
    int               m_voices3d = 0;
    int               m_speaker = 0;
    bool              m_forceStereo = false;
    int               m_eaxCap = EAX_CAP_DEFAULT;
    float             m_rolloff = 1.0f;
    float             m_minScale = 0.15f;
    float             m_maxScale = 15.0f;
    float             m_defaultRange = 600.0f;
    // Stays set for the life of the process, so a repeated Init does not add a second section to
    // the error report.
    bool              m_reportMade = false;
};

CSndFmodDevice s_device;
// CreateSound calls NewSound with the lock already held, so the lock must let one thread enter it
// again.
CCritSect      s_lock;                      // every kit call; the pool
CPool          s_pool;                      // sounds: a released sound's count stays readable
uint8_t        s_silence[SILENCE_BYTES];    // the data of sounds created without any

// Holds s_lock to the end of the scope, which covers the early returns. Declare it before the
// first use of a channel or of m_system.
class CKitLock {
public:
    CKitLock ()  { s_lock.Enter(); }
    ~CKitLock () { s_lock.Leave(); }
    CKitLock (const CKitLock &) = delete;
    CKitLock & operator= (const CKitLock &) = delete;
};

FMOD_VECTOR Vector (const float v[3]) {
    return FMOD_VECTOR{ v[0], v[1], v[2] };
}

// An unchecked downcast: it holds only for sounds that this device created or duplicated.
CFmodSound * Fmod (SndDeviceSound * sound) {
    ASSERT(sound && "fmodsound");
    return static_cast<CFmodSound *>(sound);
}

// The sound's channel, or null when it never played (a refused play leaves none).
FMOD::Channel * Channel (SndDeviceSound * sound) {
    // Call it with s_lock held and keep the lock while using the result, since PlaySound can
    // replace the channel from the other thread.
    return Fmod(sound)->GetChannel();
}

// Takes over one reference on the shared block, which the caller has already counted; it does not
// raise that count itself. The new sound has no channel until it is played.
CFmodSound * CSndFmodDevice::NewSound (CFmodShared * shared, uint32_t blockAlign) {
    s_lock.Enter();
    // Built in place in pool memory, so ReleaseSound has to run the destructor by hand and give
    // the block back to s_pool; delete would be wrong here.
    CFmodSound * sound = new (s_pool.Alloc(sizeof(CFmodSound), "CFmodSound")) CFmodSound();
    s_lock.Leave();
    sound->m_refCount.store(1);
    sound->m_shared = shared;
    sound->m_channel = nullptr;
    sound->m_blockAlign = blockAlign;
    return sound;
}

//============================================================================
// Init
//============================================================================
bool CSndFmodDevice::Init () {
    if (!InitSteps()) {
        LogMsg(SND_LOG_WARNING, "%s", INIT_FAILED);
        return false;
    }
    return true;
}

// The driver behind the primary driver: the first other driver whose caps, frequency
// range and speaker mode equal the primary's. It names the device and tells its reverb.
void CSndFmodDevice::FindDriver () {
    // The primary driver has to be listed before its match, because drivers met earlier are
    // compared with these starting values. If nothing matches, the name stays "Unknown Device" and
    // both EAX levels stay 0.
    FMOD_CAPS refCaps = 0;
    int refMin = 0;
    int refMax = 0;
    FMOD_SPEAKERMODE refMode = FMOD_SPEAKERMODE_STEREO;
    for (int i = 0; i < m_driverCount; ++i) {
        char name[DRIVER_NAME_CHARS] = {};
        if (m_system->getDriverInfo(i, name, DRIVER_NAME_CHARS, nullptr) != FMOD_OK)
            continue;
        // Ends the name even if the kit filled the whole buffer, so the compare and copy below
        // cannot run past it.
        name[DRIVER_NAME_CHARS - 1] = 0;
        FMOD_CAPS caps = 0;
        int minFrequency = 0;
        int maxFrequency = 0;
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
        if (m_system->getDriverCaps(i, &caps, &minFrequency, &maxFrequency, &mode) != FMOD_OK)
            continue;
        // StrCmpA gives 0 for equal strings. The primary entry only supplies the values to match
        // and is never chosen as the device itself.
        if (!StrCmpA(name, PRIMARY_DRIVER)) {
            refCaps = caps;
            refMin = minFrequency;
            refMax = maxFrequency;
            refMode = mode;
            continue;
        }
        if (caps != refCaps || minFrequency != refMin || maxFrequency != refMax || mode != refMode)
            continue;
        StrCopyA(m_deviceName, name, NAME_CHARS);
        // The highest reverb flag wins: a driver with both the EAX2 and EAX4 flags counts as 4,
        // and one with none of the three as 0.
        m_detectedEax = (caps & FMOD_CAPS_REVERB_EAX4) ? 4 : (caps & FMOD_CAPS_REVERB_EAX3) ? 3
            : (caps & FMOD_CAPS_REVERB_EAX2) ? 2 : 0;
        // The lower of the two: a detected 4 under the default cap of 3 gives 3, while a detected
        // 2 stays 2.
        m_effectiveEax = m_detectedEax < m_eaxCap ? m_detectedEax : m_eaxCap;
        return;
    }
}

// The order matters: the kit accepts software channels, speaker mode, buffer size and output type
// only before its init call, so these are all set first. FindDriver runs inside the lock taken
// here and does not take it itself.
bool CSndFmodDevice::InitSteps () {
    CKitLock hold;

    // 1.
    if (!SndGetWindow())
        return false;
    // Init may be called again. Releasing the old system also frees the kit sounds it made, so
    // device sounds should be let go before that.
    if (m_system) {
        m_system->release();
        m_system = nullptr;
    }
    if (FMOD::System_Create(&m_system) != FMOD_OK) {
        // Keeps the pointer null after a failed create, so that Shutdown and the asserts see no
        // system.
        m_system = nullptr;
        return false;
    }

    // 2, 3.
    StrCopyA(m_deviceName, "Unknown Device", NAME_CHARS);
    // The names and levels are reset because an earlier Init may have filled them and FindDriver
    // writes them only on a match.
    StrCopyA(m_vendorName, "Unknown Vendor", NAME_CHARS);
    m_detectedEax = 0;
    m_effectiveEax = 0;
    m_driverCount = 0;
    // A failed or negative count becomes 0, which makes FindDriver's loop do nothing; setup still
    // goes on with driver 0.
    if (m_system->getNumDrivers(&m_driverCount) != FMOD_OK || m_driverCount < 0)
        m_driverCount = 0;
    FindDriver();

    // 4, 5. The speakers.
    FMOD_CAPS caps = 0;
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_STEREO;
    if (m_system->setSoftwareChannels(SOFTWARE_CHANNELS) != FMOD_OK
        || m_system->getDriverCaps(0, &caps, nullptr, nullptr, &mode) != FMOD_OK)
        return false;
    // Stereo and the modes not listed report 0. The value describes the driver's own setting, so
    // forcing stereo below changes the mix but not what GetSpeakerMode returns.
    switch (mode) {
        case FMOD_SPEAKERMODE_SURROUND: m_speaker = 2; break;
        case FMOD_SPEAKERMODE_5POINT1:  m_speaker = 3; break;
        case FMOD_SPEAKERMODE_7POINT1:  m_speaker = 4; break;
        default:                        m_speaker = 0; break;
    }
    m_system->setSpeakerMode(m_forceStereo ? FMOD_SPEAKERMODE_STEREO : mode);

    // 6, 7. Latency and output.
    int buffers = s_qualityBuffers[SndGetQuality()];
    // An emulated driver takes the long setting even when fast buffers are asked for; the quality
    // table counts only when neither case applies.
    if (caps & FMOD_CAPS_HARDWARE_EMULATED)
        buffers = MIX_BUFFERS_LONG;
    else if (SndGetGlobalValue(SND_KEY_FAST_BUFFER))
        buffers = MIX_BUFFERS_FAST;
    m_system->setDSPBufferSize(MIX_BUFFER_LENGTH, buffers);
    // Wave-out replaces whatever buffer count was chosen above, and it wins over ASIO when both
    // keys are set.
    if (SndGetGlobalValue(SND_KEY_WAVE_OUT)) {
        m_system->setOutput(FMOD_OUTPUTTYPE_WINMM);
        m_system->setDSPBufferSize(MIX_BUFFER_LENGTH, MIX_BUFFERS_LONG);
    }
    else if (SndGetGlobalValue(SND_KEY_ASIO))
        m_system->setOutput(FMOD_OUTPUTTYPE_ASIO);

    // 8. A failure here leaves the system open until Shutdown.
    int total = 0;
    // The 2-D and 3-D counts stored here are the driver's hardware voices, though sounds are mixed
    // in software; they can be 0 while sound still plays.
    if (m_system->init(KIT_CHANNELS, FMOD_INIT_NORMAL, nullptr) != FMOD_OK
        || m_system->getHardwareChannels(&m_voices2d, &m_voices3d, &total) != FMOD_OK)
        return false;

    // 9.
    if (!m_reportMade) {
        m_reportMade = true;
        TArray<char> report;
        SndAppendDeviceCounts(&report, m_voices3d, m_voices2d, m_detectedEax, m_driverCount);
        // The report is handed on as a plain char pointer, so it needs its own terminating zero.
        report.Add(0);
        ErrAddReportSection("DirectSound Device Info", report.Ptr());
    }
    return true;
}

// Calling it twice is harmless because the pointer is cleared. Sounds should be released first:
// ReleaseSound still calls into kit sounds and channels that belonged to the system.
void CSndFmodDevice::Shutdown () {
    CKitLock hold;
    if (m_system) {
        m_system->release();
        m_system = nullptr;
    }
}

//============================================================================
// Sounds
//============================================================================
void CSndFmodDevice::AddRefSound (SndDeviceSound * sound) {
    // The caller must already hold a reference; raising a count that has reached 0 does not bring
    // the sound back.
    Fmod(sound)->m_refCount.fetch_add(1);
}

// Makes the kit sound, a shared block with a count of 1, and the first CFmodSound on it. Returns
// null if the kit refuses, in which case nothing has been allocated on this side.
SndDeviceSound * CSndFmodDevice::CreateSound (uint32_t flags, const WAVEFORMATEX * format, uint32_t bytes, const void * data) {
    ASSERT(format);
    FMOD_MODE mode = MODE_BASE | ((flags & SND_DEVICE_REPEAT_FLAGS) ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    mode |= (flags & SND_FLAG_3D) ? MODE_3D : FMOD_2D;

    // The data is always taken as 16-bit: the format's other fields are not read.
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    // Raw data has no header, so length, channels, rate and sample format must all be given here;
    // the length is in bytes.
    info.length = bytes;
    info.numchannels = format->nChannels;
    info.defaultfrequency = (int)format->nSamplesPerSec;
    info.format = FMOD_SOUND_FORMAT_PCM16;

    CKitLock hold;
    ASSERT(m_system && "s_system");
    // With no data the sound starts as silence and can be filled later through LockSound and
    // UnlockSound. The request must fit in s_silence.
    if (!data) {
        ASSERT(ARRSIZE(s_silence) >= bytes && "arrsize(buffer) >= bytes");
        memset(s_silence, 0, sizeof(s_silence));
        data = s_silence;
    }
    FMOD::Sound * kitSound = nullptr;
    // In this mode the kit copies the memory, so the caller may free its buffer on return, as
    // CDecodeTask::Decode does with its local array.
    if (m_system->createSound((const char *)data, mode, &info, &kitSound) != FMOD_OK || !kitSound)
        return nullptr;
    CFmodShared * shared = new CFmodShared;
    shared->m_refCount.store(1);
    shared->m_sound = kitSound;
    // Bytes per frame follow from the forced 16-bit format, not from nBlockAlign: 2 for mono, 4
    // for stereo.
    return NewSound(shared, 2u * format->nChannels);
}

SndDeviceSound * CSndFmodDevice::DuplicateSound (SndDeviceSound * sound) {
    CFmodSound * old = Fmod(sound);
    ASSERT(old->GetSound() && "fmodsound && fmodsound->GetSound()");
    // Counted before the new sound exists, so the kit sound cannot go while it is being made; the
    // caller's reference on the old sound keeps the count above 0 until then. Each duplicate gets
    // its own channel, so volume and pan are separate.
    old->m_shared->m_refCount.fetch_add(1);
    return NewSound(old->m_shared, old->m_blockAlign);
}

void CSndFmodDevice::ReleaseSound (SndDeviceSound * sound) {
    CFmodSound * fmod = Fmod(sound);
    // What each decrement returns decides, not a count read before it: two threads that
    // let go at once (the decode thread and the game thread) leave exactly one of them
    // to free what they shared.
    const int32_t prevCount = fmod->m_refCount.fetch_sub(1);
    // A previous count of 0 means one release too many.
    ASSERT(prevCount);
    if (prevCount != 1)
        return;
    CFmodShared * shared = fmod->m_shared;
    fmod->m_shared = nullptr;
    s_lock.Enter();
    // The last sound on the kit sound releases it, before its own voice stops.
    if (shared && shared->m_refCount.fetch_sub(1) == 1) {
        if (shared->m_sound)
            shared->m_sound->release();
        delete shared;
    }
    // Stops only this sound's last voice; duplicates keep theirs. If releasing the kit sound has
    // already ended the voice, the kit just returns an error, which is ignored.
    if (FMOD::Channel * channel = fmod->GetChannel())
        channel->stop();
    // The pool's link takes the first word (the operations' table) only: the count keeps
    // reading 0 while the block is free.
    fmod->~CFmodSound();
    s_pool.Free(fmod);
    s_lock.Leave();
}

// Returns false and leaves the position untouched when the sound has never played or the kit no
// longer accepts its channel.
bool CSndFmodDevice::GetPosition (SndDeviceSound * sound, uint32_t * position) {
    CFmodSound * fmod = Fmod(sound);
    CKitLock hold;
    if (!fmod->GetChannel())
        return false;
    // The kit counts sample frames; the streams refill by bytes.
    unsigned frames = 0;
    // Frames are turned into bytes below: frame 1000 of a stereo sound, at 4 bytes a frame, gives
    // 4000.
    if (fmod->GetChannel()->getPosition(&frames, FMOD_TIMEUNIT_PCM) != FMOD_OK)
        return false;
    *position = frames * fmod->m_blockAlign;
    return true;
}

// A range that runs past the end of the buffer comes back in two parts, the second starting at the
// buffer's beginning. On failure the byte counts are not written. The lock on s_lock ends on
// return, so it does not cover the caller's writing.
bool CSndFmodDevice::LockSound (SndDeviceSound * sound, uint32_t offset, uint32_t bytes, void ** ptr1, uint32_t * bytes1,
                                void ** ptr2, uint32_t * bytes2) {
    CFmodSound * fmod = Fmod(sound);
    ASSERT(fmod->GetSound() && "fmodsound && fmodsound->GetSound()");
    CKitLock hold;
    unsigned len1 = 0;
    unsigned len2 = 0;
    // The kit takes both pointers first and then both lengths, unlike this method's own parameter
    // order. A caller may pass null for bytes2.
    if (fmod->GetSound()->lock(offset, bytes, ptr1, ptr2, &len1, bytes2 ? &len2 : nullptr) != FMOD_OK)
        return false;
    *bytes1 = len1;
    if (bytes2)
        *bytes2 = len2;
    return true;
}

void CSndFmodDevice::UnlockSound (SndDeviceSound * sound, void * ptr1, uint32_t bytes1, void * ptr2, uint32_t bytes2) {
    CFmodSound * fmod = Fmod(sound);
    ASSERT(fmod->GetSound() && "fmodsound && fmodsound->GetSound()");
    CKitLock hold;
    // Pass back the same pointers and lengths that LockSound gave; the order differs here as well.
    fmod->GetSound()->unlock(ptr1, ptr2, bytes1, bytes2);
}

// Starts the voice paused, applies the settings and only then lets it run, so nothing is heard at
// the wrong volume, pitch or place. The format is read only when a pitch is given.
void CSndFmodDevice::PlaySound (const SndPlayInfo & info, const WAVEFORMATEX * format, SndDeviceSound * sound) {
    CFmodSound * fmod = Fmod(sound);
    ASSERT(fmod->GetSound() && "fmodsound && fmodsound->GetSound()");
    FMOD::Channel * channel = nullptr;
    s_lock.Enter();
    ASSERT(m_system && "s_system");
    // The kit picks the channel. Playing a sound again does not stop its earlier voice, which runs
    // on without being reachable through this sound.
    const FMOD_RESULT result = m_system->playSound(FMOD_CHANNEL_FREE, fmod->GetSound(), true, &channel);
    s_lock.Leave();
    if (result != FMOD_OK || !channel)
        return;   // the sound keeps its old channel
    s_lock.Enter();
    // Must be stored before SetVolume is called, because SetVolume finds the channel through the
    // sound.
    fmod->m_channel = channel;
    s_lock.Leave();

    SetVolume(sound, info.level);

    CKitLock hold;
    // A count of -1 loops without end. Streams need it as well, since their buffer is played round
    // and round while it is refilled.
    if (info.flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING))
        channel->setLoopCount(-1);
    if (info.flags & SND_FLAG_PAN)
        channel->setPan(info.pan);
    // Pitch is a factor on the recorded rate: 22050 Hz with a pitch of 1.5 plays at 33075 Hz.
    if (info.flags & SND_FLAG_PITCH)
        channel->setFrequency((float)format->nSamplesPerSec * info.pitch);
    if (!m_failed.load() && (info.flags & SND_FLAG_3D)) {
        // With the starting values, a sound without its own range uses 600, giving a minimum
        // distance of 600 * 0.15 = 90 and a maximum of 600 * 15 = 9000.
        const float range = (info.flags & SND_FLAG_RANGE) ? info.range : m_defaultRange;
        channel->set3DMinMaxDistance(range * m_minScale, range * m_maxScale);
        const FMOD_VECTOR position = Vector(info.position);
        // Voices and listener are always given zero velocity, so movement causes no Doppler shift.
        const FMOD_VECTOR still = { 0, 0, 0 };
        channel->set3DAttributes(&position, &still);
    }
    channel->setPaused(false);
}

// A sound whose play the kit refused has no channel: it is not playing.
bool CSndFmodDevice::IsPlaying (SndDeviceSound * sound) {
    CFmodSound * fmod = Fmod(sound);
    CKitLock hold;
    bool playing = false;
    // A kit error, such as a channel that has ended and been reused, also counts as not playing.
    if (!fmod->GetChannel() || fmod->GetChannel()->isPlaying(&playing) != FMOD_OK)
        return false;
    return playing;
}

// The voice is not cut off: it plays its current pass to the end and then finishes.
void CSndFmodDevice::StopLooping (SndDeviceSound * sound) {
    CKitLock hold;
    if (FMOD::Channel * channel = Channel(sound))
        channel->setLoopCount(0);
}

// Takes an absolute rate, not a factor, so it replaces any pitch that PlaySound applied.
void CSndFmodDevice::SetFrequency (SndDeviceSound * sound, uint32_t samplesPerSec) {
    CKitLock hold;
    if (FMOD::Channel * channel = Channel(sound))
        channel->setFrequency((float)samplesPerSec);
}

void CSndFmodDevice::SetPan (SndDeviceSound * sound, float pan) {
    CKitLock hold;
    if (FMOD::Channel * channel = Channel(sound))
        channel->setPan(pan);
}

void CSndFmodDevice::SetVolume (SndDeviceSound * sound, int level) {
    // Levels are attenuations with 0 as the loudest: 50 becomes 0, and anything under
    // SND_LEVEL_SILENT is raised to it before the conversion.
    level = level < SND_LEVEL_SILENT ? SND_LEVEL_SILENT : level > 0 ? 0 : level;
    CKitLock hold;
    if (FMOD::Channel * channel = Channel(sound))
        channel->setVolume(SndLevelToVolume(level));
}

void CSndFmodDevice::SetSoundPosition (SndDeviceSound * sound, const float position[3]) {
    CKitLock hold;
    ASSERT(m_system && "s_system");
    const FMOD_VECTOR at = Vector(position);
    const FMOD_VECTOR still = { 0, 0, 0 };
    if (FMOD::Channel * channel = Channel(sound))
        channel->set3DAttributes(&at, &still);
}

//============================================================================
// The system
//============================================================================
void CSndFmodDevice::SetListenerParams (float rolloff, float minScale, float maxScale, float defaultRange) {
    CKitLock hold;
    ASSERT(m_system && "s_system");
    // The rolloff takes effect at once through the kit call below, while the scales and the
    // default range are read only by PlaySound, so voices already playing keep their distances.
    m_rolloff = rolloff;
    m_minScale = minScale;
    m_maxScale = maxScale;
    m_defaultRange = defaultRange;
    m_system->set3DSettings(1.0f, METRES_PER_UNIT, rolloff);
}

void CSndFmodDevice::Update () {
    CKitLock hold;
    ASSERT(m_system && "s_system");
    // The kit needs this call regularly, normally once a frame, to apply 3-D changes and look
    // after its channels.
    m_system->update();
}

void CSndFmodDevice::UpdateListener (const float position[3], const float forward[3]) {
    CKitLock hold;
    ASSERT(m_system && "s_system");
    const FMOD_VECTOR at = Vector(position);
    const FMOD_VECTOR still = { 0, 0, 0 };
    const FMOD_VECTOR ahead = Vector(forward);
    // Up is the negative z axis. The kit expects forward and up to have length 1 and stand at
    // right angles, so the caller's forward vector should be level and normalised.
    const FMOD_VECTOR up = { 0, 0, -1 };
    m_system->set3DListenerAttributes(0, &at, &still, &ahead, &up);
}

} // namespace

// The same object that registered itself under SND_DEVICE_FMOD. It is a global, so callers must
// not delete it.
SndDevice * SndGetFmodDevice () { return &s_device; }
