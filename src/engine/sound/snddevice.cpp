// The null device (the base behaviour of SndDevice) and the mute device.
#include <atomic>
#include <new>
#include "base/os/win32/oscritsect.h"
#include "base/rtl/mem.h"
#include "base/rtl/pool.h"
#include "base/rtl/str.h"
#include "engine/sound/sndlocal.h"

//============================================================================
// The null device: nothing, everywhere.
//============================================================================
void             SndDevice::AddRefSound (SndDeviceSound *) {}
SndDeviceSound * SndDevice::CreateSound (uint32_t, const WAVEFORMATEX *, uint32_t, const void *) { return nullptr; }
void             SndDevice::Shutdown () {}
SndDeviceSound * SndDevice::DuplicateSound (SndDeviceSound *) { return nullptr; }
bool             SndDevice::HasFailed () { return false; }
int              SndDevice::GetHardwareSoundCount () { return 0; }
const char *     SndDevice::GetDeviceName () { return "Unknown Device"; }
int              SndDevice::GetEaxLevel () { return 0; }
int              SndDevice::Get2dChannels () { return 0; }
int              SndDevice::Get3dChannels () { return 0; }
bool             SndDevice::GetPosition (SndDeviceSound *, uint32_t *) { return false; }
int              SndDevice::GetSpeakerMode () { return 0; }
const char *     SndDevice::GetVendorName () { return "Unknown Vendor"; }
bool             SndDevice::Init () { return false; }
// A false return leaves the output arguments as they were, so a caller has to test the result
// before it uses the pointers or the sizes.
bool             SndDevice::LockSound (SndDeviceSound *, uint32_t, uint32_t, void **, uint32_t *, void **, uint32_t *) {
    return false;
}
void SndDevice::PlaySound (const SndPlayInfo &, const WAVEFORMATEX *, SndDeviceSound *) {}
bool SndDevice::IsPlaying (SndDeviceSound *) { return false; }
void SndDevice::ReleaseSound (SndDeviceSound *) {}
void SndDevice::SetMaxEaxLevel (int) {}
void SndDevice::SetMaxHardwareSounds (int) {}
void SndDevice::SetForceStereo (bool) {}
void SndDevice::SetListenerParams (float, float, float, float) {}
void SndDevice::ClearFailure () {}
void SndDevice::StopLooping (SndDeviceSound *) {}
void SndDevice::Update () {}
void SndDevice::SetFrequency (SndDeviceSound *, uint32_t) {}
void SndDevice::UpdateListener (const float *, const float *) {}
void SndDevice::SetEnvironment (const SndEnvironment &) {}
void SndDevice::SetPan (SndDeviceSound *, float) {}
void SndDevice::SetSoundPosition (SndDeviceSound *, const float *) {}
void SndDevice::SetSoundEnvironment (SndDeviceSound *, const SndSoundEnvironment &) {}
void SndDevice::SetVolume (SndDeviceSound *, int) {}
void SndDevice::UnlockSound (SndDeviceSound *, void *, uint32_t, void *, uint32_t) {}

//============================================================================
// The mute device
//============================================================================
namespace {

const uint32_t MUTE_SCRATCH_BYTES = 4410000;   // 25 seconds of 44.1 kHz 16-bit stereo
// Added whenever a lock outgrows the scratch block, so that slightly larger requests afterwards
// fit without another reallocation: a request of 5000000 bytes makes the block 5004096 bytes long.
const uint32_t MUTE_SCRATCH_SLACK = 4096;

// Play state of one silent sound. m_position and m_size count bytes, and m_position stays below
// m_size, or at 0 when m_size is 0. The reference count is atomic and changes outside s_muteLock;
// m_playing, m_repeats and m_position change under it.
struct CMuteSound : SndDeviceSound {
    std::atomic<int32_t> m_refCount;
    TLink<CMuteSound>    m_link;
    WAVEFORMATEX         m_format;
    uint32_t             m_flags;
    bool                 m_playing;
    bool                 m_repeats;
    uint32_t             m_size;
    uint32_t             m_position;
};

// Operations not overridden here keep the null behaviour: volume, pan and placement calls do
// nothing, HasFailed stays false, and the channel, hardware sound and EAX queries return 0.
class CSndMuteDevice : public SndDevice {
public:
    void             AddRefSound (SndDeviceSound * sound) override;
    SndDeviceSound * CreateSound (uint32_t flags, const WAVEFORMATEX * format, uint32_t bytes, const void * data) override;
    void             Shutdown () override;
    SndDeviceSound * DuplicateSound (SndDeviceSound * sound) override;
    bool             GetPosition (SndDeviceSound * sound, uint32_t * position) override;
    bool             Init () override;
    bool             LockSound (SndDeviceSound * sound, uint32_t offset, uint32_t bytes, void ** ptr1, uint32_t * bytes1,
                         void ** ptr2, uint32_t * bytes2) override;
    void             PlaySound (const SndPlayInfo & info, const WAVEFORMATEX * format, SndDeviceSound * sound) override;
    bool             IsPlaying (SndDeviceSound * sound) override;
    void             ReleaseSound (SndDeviceSound * sound) override;
    void             StopLooping (SndDeviceSound * sound) override;
    void             Update () override;
    void             UnlockSound (SndDeviceSound * sound, void * ptr1, uint32_t bytes1, void * ptr2, uint32_t bytes2) override;
};

SndDevice      s_nullDevice;
CSndMuteDevice s_muteDevice;
// Plain pointers, zeroed before any constructor runs, so a device that registers itself from a
// static initialiser elsewhere finds the table ready and its entry is not cleared afterwards.
SndDevice *    s_devices[SND_DEVICE_SETTINGS];

// Mute sounds come from a pool: a released sound's count stays readable as 0, so that a
// second release asserts rather than reading freed memory.
CCritSect          s_muteLock;          // the sound list and every sound's play state
CPool              s_mutePool;
TList<CMuteSound>  s_muteSounds;
uint8_t *          s_scratch;
uint32_t           s_scratchBytes;
// Set from LockSound until UnlockSound. One flag covers all mute sounds because they share
// s_scratch, so locks on two different sounds may not overlap either.
std::atomic<bool>  s_bufferLocked;

CMuteSound * Mute (SndDeviceSound * sound) {
    ASSERT(sound);
    return static_cast<CMuteSound *>(sound);
}

// Reallocation may move the block and leave earlier pointers into it stale, so it must not grow
// while a caller still holds a lock. Requests up to the current size leave the block alone.
void GrowScratch (uint32_t bytes) {
    if (bytes <= s_scratchBytes)
        return;
    s_scratch = (uint8_t *)MemRealloc(s_scratch, bytes, 0, __FILE__, __LINE__);
    s_scratchBytes = bytes;
}

// The list must know where m_link sits before the first link or walk. CreateSound and Update both
// call this, since either may come first; they hold s_muteLock, and a repeated call changes
// nothing.
void InitList () {
    if (s_muteSounds.LinkOffset() == LINK_OFFSET_UNINIT)
        s_muteSounds.SetLinkOffset(&CMuteSound::m_link);
}

void CSndMuteDevice::AddRefSound (SndDeviceSound * sound) {
    Mute(sound)->m_refCount.fetch_add(1);
}

// The sample data is ignored: size and format are enough for Update to work out a position. The
// sound is filled in before it is linked, all under the lock, so Update cannot meet a half-set
// one.
SndDeviceSound * CSndMuteDevice::CreateSound (uint32_t flags, const WAVEFORMATEX * format, uint32_t bytes, const void *) {
    ASSERT(format);
    s_muteLock.Enter();
    InitList();
    CMuteSound * sound = new (s_mutePool.Alloc(sizeof(CMuteSound), "CMuteSound")) CMuteSound();
    sound->m_refCount.store(1);
    sound->m_format   = *format;
    sound->m_flags    = flags;
    sound->m_playing  = false;
    sound->m_repeats  = (flags & SND_DEVICE_REPEAT_FLAGS) != 0;
    sound->m_size     = bytes;
    sound->m_position = 0;
    s_muteSounds.LinkTail(sound);
    s_muteLock.Leave();
    return sound;
}

// The size has to go to 0 with the pointer, or the next GrowScratch would take the block as still
// present. Sounds stay in the list until their holders release them.
void CSndMuteDevice::Shutdown () {
    MemFree(s_scratch);
    s_scratch = nullptr;
    s_scratchBytes = 0;
}

// Hands back the same object with one more reference, so the result needs a ReleaseSound of its
// own.
SndDeviceSound * CSndMuteDevice::DuplicateSound (SndDeviceSound * sound) {
    Mute(sound)->m_refCount.fetch_add(1);
    return sound;
}

bool CSndMuteDevice::GetPosition (SndDeviceSound * sound, uint32_t * position) {
    s_muteLock.Enter();
    *position = Mute(sound)->m_position;
    s_muteLock.Leave();
    return true;
}

bool CSndMuteDevice::Init () {
    GrowScratch(MUTE_SCRATCH_BYTES);
    return true;
}

bool CSndMuteDevice::LockSound (SndDeviceSound *, uint32_t, uint32_t bytes, void ** ptr1, uint32_t * bytes1,
                                void ** ptr2, uint32_t * bytes2) {
    // Every lock hands out the same scratch memory: what is written there is discarded.
    ASSERT(!s_bufferLocked.load());
    s_bufferLocked.store(true);
    // Equality counts as too small: a lock of 4410000 bytes after Init grows the block to 4414096.
    // The region is handed out as one piece from the start of the block, whatever the offset.
    if (bytes >= s_scratchBytes)
        GrowScratch(bytes + MUTE_SCRATCH_SLACK);
    *ptr1 = s_scratch;
    *bytes1 = bytes;
    if (ptr2)
        *ptr2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    return true;
}

void CSndMuteDevice::UnlockSound (SndDeviceSound *, void *, uint32_t, void *, uint32_t) {
    ASSERT(s_bufferLocked.load());
    s_bufferLocked.store(false);
}

void CSndMuteDevice::PlaySound (const SndPlayInfo &, const WAVEFORMATEX *, SndDeviceSound * sound) {
    s_muteLock.Enter();
    Mute(sound)->m_position = 0;
    Mute(sound)->m_playing = true;
    s_muteLock.Leave();
}

bool CSndMuteDevice::IsPlaying (SndDeviceSound * sound) {
    s_muteLock.Enter();
    const bool playing = Mute(sound)->m_playing;
    s_muteLock.Leave();
    return playing;
}

void CSndMuteDevice::ReleaseSound (SndDeviceSound * sound) {
    CMuteSound * mute = Mute(sound);
    // fetch_sub returns the count before the decrement: 2 means another holder remains, 1 means
    // this call dropped the last reference. A single thread can see that 1, so the block is freed
    // once.
    const int32_t prevCount = mute->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount != 1)
        return;
    ASSERT(!mute->m_refCount.load());
    s_muteLock.Enter();
    s_muteSounds.Unlink(mute);
    // The pool's link takes the first word (the operations' table) only: the count
    // keeps reading 0 while the block is free.
    mute->~CMuteSound();
    s_mutePool.Free(mute);
    s_muteLock.Leave();
}

// The sound plays on: with m_repeats cleared, Update takes its stop branch when the position next
// reaches m_size.
void CSndMuteDevice::StopLooping (SndDeviceSound * sound) {
    s_muteLock.Enter();
    Mute(sound)->m_repeats = false;
    s_muteLock.Leave();
}

// The mute clock: every update moves the playing sounds on by the update's elapsed time.
void CSndMuteDevice::Update () {
    const uint64_t elapsed = SndGetElapsedMs();
    s_muteLock.Enter();
    InitList();
    for (CMuteSound * sound = s_muteSounds.Head(); sound; sound = s_muteSounds.Next(sound)) {
        if (!sound->m_playing)
            continue;
        // At 176400 bytes per second, 16 ms add 2822 bytes. The 64-bit product matters after a
        // long gap: 25000 ms at that rate give 4410000000, past the 32-bit range. With m_size
        // 10000 and m_position 9000, those 2822 bytes lead to 11822: a repeating sound wraps to
        // 1822, any other stops at 9999.
        const uint64_t position = sound->m_position + elapsed * sound->m_format.nAvgBytesPerSec / 1000;
        if (position < sound->m_size)
            sound->m_position = (uint32_t)position;
        else if (sound->m_repeats && sound->m_size)
            sound->m_position = (uint32_t)(position % sound->m_size);
        else {
            // An empty sound ends here even when it repeats, which keeps the modulo above from
            // dividing by zero. The position rests on the last byte because m_size itself lies
            // outside the data.
            sound->m_playing = false;
            sound->m_position = sound->m_size ? sound->m_size - 1 : 0;
        }
    }
    s_muteLock.Leave();
}

} // namespace

void SndAppendDeviceCounts (TArray<char> * report, int voices3d, int voices2d, int eaxLevel, int devices) {
    static const char * const s_eaxNames[] = { "None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5" };
    // The cast turns a negative level into a huge one, so -1 and 6 both fail the range test and
    // read as "None".
    const unsigned level = (unsigned)eaxLevel < ARRSIZE(s_eaxNames) ? (unsigned)eaxLevel : 0;
    StrAppendPrintfA(report, "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
        voices3d, voices2d, s_eaxNames[level], devices);
}

SndDevice * SndGetNullDevice () { return &s_nullDevice; }
SndDevice * SndGetMuteDevice () { return &s_muteDevice; }

void SndRegisterDevice (int setting, SndDevice * device) {
    ASSERT(setting == SND_DEVICE_FMOD || setting == SND_DEVICE_DSOUND);
    s_devices[setting] = device;
}

// An empty entry is replaced by the null device, so callers need no null test. The unsigned cast
// lets the assert catch negative settings too.
SndDevice * SndGetRegisteredDevice (int setting) {
    ASSERT((unsigned)setting < SND_DEVICE_SETTINGS);
    return s_devices[setting] ? s_devices[setting] : &s_nullDevice;
}
