// The DirectSound device: the sound system's buffers played through DirectSound 8, with
// hardware voices where the card offers them, 3-D placement through the 3-D listener and
// buffers, and reverb through the EAX property sets (levels 2 and 3 written, 4 and 5
// detected and reported). dsound.dll is loaded at Init.
//
// A device sound wraps one IDirectSoundBuffer8 whose reference count is the sound's.
// The device takes no lock: DirectSound objects are used from both threads as they are;
// the counters and the failure flag that both threads change are atomic.
#include <winsock2.h>
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
#undef PlaySound   // mmsystem.h's, not the device operation
#include <atomic>
#include <cstring>
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/os/win32/exe/errdump/errguard.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/sound/sndlocal.h"

namespace {

const unsigned NAME_CHARS            = 48;
// Ends a voice probe on a driver that keeps granting buffers, sizes the array that holds them, and
// is the starting limit for hardware copies in DuplicateSound.
const int      MAX_VOICE_PROBE       = 256;
const int      EAX_CAP_DEFAULT       = 5;
const int      EAX_LEVEL_WRITTEN_MAX = 3;     // EAX 4 and 5 are detected, never written
// In bytes. ReportDevice reads the version block into a stack array of this size and gives up on a
// larger one.
const DWORD    VERSION_INFO_MAX      = 8192;
// One inch in metres: DirectSound takes its distance factor as metres per unit. A range of 600
// units is therefore about 15.24 metres.
const float    METRES_PER_UNIT       = 0.025400052f;
const DWORD    PROPERTY_GET_SET      = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
// The code under which Visual C++ raises C++ exceptions. Its top two bits are set just as in a
// hardware fault's code, so TakeErrors has to test for it by value.
const DWORD    CXX_EXCEPTION_CODE    = 0xE06D7363;

// Descriptor sizes: the full one, and the older one without the 3-D algorithm that some
// drivers insist on (36 and 20 bytes in the 32-bit program).
const DWORD DESC_SIZE_FULL = sizeof(DSBUFFERDESC);
// The two sizes differ by the 16-byte algorithm GUID at the end of the full descriptor: 36 - 16 =
// 20.
const DWORD DESC_SIZE_OLD  = sizeof(DSBUFFERDESC1);
#ifndef _WIN64
static_assert(sizeof(DSBUFFERDESC) == 36 && sizeof(DSBUFFERDESC1) == 20, "descriptor sizes drifted");
#endif

// DSBCAPS_LOCHARDWARE makes creation fail once the card has no voice left, where a buffer without
// it could fall back to software mixing. That failure is what ends the count in ProbeVoices.
const DWORD VOICE_PROBE_FLAGS = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY
    | DSBCAPS_LOCHARDWARE;
// Serves twice: to create the test buffer, and as the mask in SetSoundEnvironment, where a sound
// lacking either flag gets no reverb write.
const DWORD EAX_TEST_FLAGS    = DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE;

// The 3-D algorithm of hardware streams and of software 3-D buffers at the higher qualities.
const GUID ALGORITHM_FIXED = { 0, 0, 0, { 0, 0, 0, 0xC0, 0, 0, 0, 0 } };
const GUID ALGORITHM_NO_VIRTUALIZATION =
    { 0xC241333F, 0x1C1B, 0x11D2, { 0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA } };
const GUID DEVID_DEFAULT_PLAYBACK =
    { 0xDEF00000, 0x9C6D, 0x47ED, { 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03 } };

// EAX property sets: the listener and buffer sets written at levels 2 and 3, and the sets
// whose support marks levels 4 and 5.
const GUID EAX20_LISTENER = { 0x0306A6A8, 0xB224, 0x11D2, { 0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22 } };
const GUID EAX20_BUFFER   = { 0x0306A6A7, 0xB224, 0x11D2, { 0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22 } };
const GUID EAX30_LISTENER = { 0xA8FA6882, 0xB476, 0x11D3, { 0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87 } };
const GUID EAX30_BUFFER   = { 0xA8FA6881, 0xB476, 0x11D3, { 0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87 } };

// One property to query for both reading and writing. A level counts as present when every entry
// of its table passes.
struct EaxProbe {
    GUID  set;
    ULONG property;
};
const EaxProbe s_eax5[] = {
    { { 0x57E13437, 0xB932, 0x4AB2, { 0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE } }, 1 },
    { { 0x91F9590F, 0xC388, 0x407A, { 0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC } }, 0x10001 },
    { { 0x8F5F7ACA, 0x9608, 0x4965, { 0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE } }, 0x10001 },
    { { 0x3C0F5252, 0x9834, 0x46F0, { 0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30 } }, 0x10001 },
    { { 0xE2EB0EAA, 0xE806, 0x45E7, { 0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3 } }, 0x10001 },
    { { 0x5EDF82F0, 0x24A7, 0x4F38, { 0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1 } }, 1 },
};
const EaxProbe s_eax4[] = {
    { { 0x1D4870AD, 0x0DEF, 0x43C0, { 0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42 } }, 1 },
    { { 0xC4D79F1E, 0xF1AC, 0x436B, { 0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69 } }, 0x10001 },
    { { 0x08C00E96, 0x74BE, 0x4491, { 0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17 } }, 0x10001 },
    { { 0x1D433B88, 0xF0F6, 0x4637, { 0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD } }, 0x10001 },
    { { 0xEFFF08EA, 0xC7D8, 0x44AB, { 0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64 } }, 0x10001 },
    { { 0x1B86B823, 0x22DF, 0x4EAE, { 0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27 } }, 1 },
};
const EaxProbe s_eax3[] = { { EAX30_LISTENER, 1 }, { EAX30_BUFFER, 1 } };
const EaxProbe s_eax2[] = { { EAX20_LISTENER, 1 }, { EAX20_BUFFER, 1 } };

// The records written as property 1 ("all parameters") of each set.
struct Eax2Listener {
    // The driver reads these records as raw memory, and SetEnvironment fills them by position, not
    // by name. Moving a field changes what the driver receives and needs the same move in the
    // initialiser.
    LONG  room, roomHF;
    float roomRolloffFactor, decayTime, decayHFRatio;
    LONG  reflections;
    float reflectionsDelay;
    LONG  reverb;
    float reverbDelay;
    DWORD environment;
    float environmentSize, environmentDiffusion, airAbsorptionHF;
    DWORD flags;
};
// The order differs from the level 2 record: the environment fields come first and the room values
// after them, so the two initialisers in SetEnvironment cannot be interchanged.
struct Eax3Listener {
    DWORD environment;
    float environmentSize, environmentDiffusion;
    LONG  room, roomHF, roomLF;
    float decayTime, decayHFRatio, decayLFRatio;
    LONG  reflections;
    float reflectionsDelay, reflectionsPan[3];
    LONG  reverb;
    float reverbDelay, reverbPan[3];
    float echoTime, echoDepth, modulationTime, modulationDepth, airAbsorptionHF;
    float hfReference, lfReference, roomRolloffFactor;
    DWORD flags;
};
struct Eax2Buffer {
    LONG  direct, directHF, room, roomHF;
    float roomRolloffFactor;
    LONG  obstruction;
    float obstructionLFRatio;
    LONG  occlusion;
    float occlusionLFRatio, occlusionRoomRatio;
    LONG  outsideVolumeHF;
    float airAbsorptionFactor;
    DWORD flags;
};
struct Eax3Buffer {
    LONG  direct, directHF, room, roomHF, obstruction;
    float obstructionLFRatio;
    LONG  occlusion;
    float occlusionLFRatio, occlusionRoomRatio, occlusionDirectRatio;
    LONG  exclusion;
    float exclusionLFRatio;
    LONG  outsideVolumeHF;
    float dopplerFactor, rolloffFactor, roomRolloffFactor, airAbsorptionFactor;
    DWORD flags;
};
// These catch a field added, dropped or padded, but not two fields swapped: 14 fields of 4 bytes
// make 56, 28 make 112, 13 make 52 and 18 make 72.
static_assert(sizeof(Eax2Listener) == 56 && sizeof(Eax3Listener) == 112, "EAX listener records drifted");
static_assert(sizeof(Eax2Buffer) == 52 && sizeof(Eax3Buffer) == 72, "EAX buffer records drifted");

const DWORD EAX_LISTENER_FLAGS = 0x20;
const DWORD EAX_BUFFER_FLAGS   = 7;

// Keeps no count of its own. All holders of a sound share one CDsSound, and ReleaseSound deletes
// it together with the buffer's last reference.
struct CDsSound : SndDeviceSound {
    IDirectSoundBuffer8 * m_dsb;
};

typedef HRESULT (WINAPI * EnumerateProc) (LPDSENUMCALLBACKA callback, void * context);
typedef HRESULT (WINAPI * DeviceIdProc) (const GUID * source, GUID * dest);

class CSndDsDevice : public SndDevice {
public:
    // Runs for the static s_device during static initialisation, so the device is registered
    // without a call from elsewhere.
    CSndDsDevice () { SndRegisterDevice(SND_DEVICE_DSOUND, this); }

    void             AddRefSound (SndDeviceSound * sound) override;
    SndDeviceSound * CreateSound (uint32_t flags, const WAVEFORMATEX * format, uint32_t bytes, const void * data) override;
    void             Shutdown () override;
    SndDeviceSound * DuplicateSound (SndDeviceSound * sound) override;
    bool             HasFailed () override             { return m_failed.load(); }
    int              GetHardwareSoundCount () override { return m_hardwareSounds.load(); }
    const char *     GetDeviceName () override         { return m_deviceName; }
    // The level ProbeEax found within the cap, which can be higher than the level written. It
    // keeps its value after DropEax has turned reverb off.
    int              GetEaxLevel () override           { return m_detectedEax; }
    int              Get2dChannels () override         { return m_voices2d; }
    int              Get3dChannels () override         { return m_voices3d; }
    bool             GetPosition (SndDeviceSound * sound, uint32_t * position) override;
    int              GetSpeakerMode () override        { return m_speaker; }
    const char *     GetVendorName () override         { return m_vendorName; }
    bool             Init () override;
    bool             LockSound (SndDeviceSound * sound, uint32_t offset, uint32_t bytes, void ** ptr1, uint32_t * bytes1,
                         void ** ptr2, uint32_t * bytes2) override;
    void             PlaySound (const SndPlayInfo & info, const WAVEFORMATEX * format, SndDeviceSound * sound) override;
    bool             IsPlaying (SndDeviceSound * sound) override;
    void             ReleaseSound (SndDeviceSound * sound) override;
    // Takes effect at the next Init, where ProbeEax and InitSteps read it.
    void             SetMaxEaxLevel (int level) override      { m_eaxCap = level; }
    // Compared with m_hardwareSounds in DuplicateSound before a hardware copy is made. Hardware
    // streams from CreateSound add to that count as well.
    void             SetMaxHardwareSounds (int count) override { m_maxHardwareSounds = count; }
    void             SetForceStereo (bool stereo) override    { m_forceStereo = stereo; }
    void             SetListenerParams (float rolloff, float minScale, float maxScale, float defaultRange) override;
    void             ClearFailure () override                  { m_failed.store(false); }
    void             StopLooping (SndDeviceSound * sound) override;
    void             SetFrequency (SndDeviceSound * sound, uint32_t samplesPerSec) override;
    void             UpdateListener (const float position[3], const float forward[3]) override;
    void             SetEnvironment (const SndEnvironment & environment) override;
    void             SetPan (SndDeviceSound * sound, float pan) override;
    void             SetSoundPosition (SndDeviceSound * sound, const float position[3]) override;
    void             SetSoundEnvironment (SndDeviceSound * sound, const SndSoundEnvironment & environment) override;
    void             SetVolume (SndDeviceSound * sound, int level) override;
    void             UnlockSound (SndDeviceSound * sound, void * ptr1, uint32_t bytes1, void * ptr2, uint32_t bytes2) override;

    static void InitProc (void * param);
    static void CommitProc (void * param);
    static BOOL CALLBACK EnumProc (GUID * guid, const char description[], const char module[], void * context);

private:
    bool  InitSteps ();
    bool  CreatePrimary (DWORD flags);
    int   ProbeVoices (DWORD flags);
    void  CreateEaxTestBuffer ();
    int   ProbeEax ();
    bool  Supported (const EaxProbe probes[], unsigned count);
    void  MakeReport ();
    void  ReportDevice (const GUID * guid, const char description[], const char module[]);
    void  ForgetInterfaces ();
    void  DropEax ();
    // Other errors leave the flag as it is, and a success does not clear it. Until ClearFailure,
    // HasFailed reports true and PlaySound skips its 3-D setup.
    void  NoteNoDriver (HRESULT hr) { if (hr == DSERR_NODRIVER) m_failed.store(true); }
    IDirectSoundBuffer8 * NewBuffer (DWORD flags, DWORD bytes, const WAVEFORMATEX * format, const GUID & algorithm,
                                     HRESULT * result);

    HMODULE                  m_library = nullptr;
    IDirectSound8 *          m_ds = nullptr;
    // Of the older interface type because DirectSound does not offer IDirectSoundBuffer8 on a
    // primary buffer.
    IDirectSoundBuffer *     m_primary = nullptr;
    // Stays null when the primary buffer could not be made 3-D. CreateSound then makes no 3-D
    // buffers, and SetSoundPosition, UpdateListener and SetEnvironment return at once.
    IDirectSound3DListener * m_listener = nullptr;
    IDirectSoundBuffer8 *    m_eaxBuffer = nullptr;
    // Obtained from m_eaxBuffer. The listener's reverb is written through it, so the test buffer
    // is kept after the probe and both go together.
    IKsPropertySet *         m_propertySet = nullptr;
    // The descriptor size the driver accepts. CreatePrimary settles it during Init, and NewBuffer
    // uses it for the buffers made afterwards.
    DWORD                    m_descSize = DESC_SIZE_FULL;
    std::atomic<bool>        m_failed{ false };
    std::atomic<int>         m_hardwareSounds{ 0 };
    char                     m_deviceName[NAME_CHARS] = "Unknown Device";
    char                     m_vendorName[NAME_CHARS] = "Unknown Vendor";
    int                      m_detectedEax = 0;
    // The level that writes go by: 0 turns them off, 3 selects the EAX 3 records and 2 the EAX 2
    // records.
    int                      m_effectiveEax = 0;
    int                      m_voices2d = 0;
    int                      m_voices3d = 0;
    int                      m_speaker = 0;
    bool                     m_forceStereo = false;
    int                      m_eaxCap = EAX_CAP_DEFAULT;
    int                      m_maxHardwareSounds = MAX_VOICE_PROBE;
    float                    m_rolloff = 1.0f;
    // This and m_maxScale multiply a sound's range to give its minimum and maximum distance, so a
    // louder or quieter falloff needs no change to the sounds themselves.
    float                    m_minScale = 0.15f;
    float                    m_maxScale = 15.0f;
    float                    m_defaultRange = 600.0f;
    int                      m_enumerated = 0;
    bool                     m_reportMade = false;
    std::atomic<int>         m_listenerExceptions{ 0 };
    TArray<char>             m_report;
};

CSndDsDevice    s_device;
SndDsCreateProc s_createProc;

// The sound must have been made by this device: the cast is unchecked, so another device's sound
// would be misread instead of refused.
IDirectSoundBuffer8 * Buffer (SndDeviceSound * sound) {
    ASSERT(sound);
    IDirectSoundBuffer8 * dsb = static_cast<CDsSound *>(sound)->m_dsb;
    ASSERT(dsb);
    return dsb;
}

// Takes over the caller's reference without adding one, so the first holder's ReleaseSound
// balances the buffer's creation.
SndDeviceSound * Wrap (IDirectSoundBuffer8 * dsb) {
    CDsSound * sound = new CDsSound;
    sound->m_dsb = dsb;
    return sound;
}

// Clearing the pointer makes a second call do nothing, so Shutdown can run twice or after an Init
// that stopped halfway.
template <class T>
void ReleaseInterface (T ** object) {
    if (*object) {
        (*object)->Release();
        *object = nullptr;
    }
}

// The derived fields must agree with the others or DirectSound refuses the format: one 16-bit
// channel is 2 bytes per sample, and 44100 * 2 = 88200 bytes per second.
WAVEFORMATEX ProbeFormat () {
    WAVEFORMATEX format = {};
    format.wFormatTag      = WAVE_FORMAT_PCM;
    format.nChannels       = 1;
    format.nSamplesPerSec  = 44100;
    format.nAvgBytesPerSec = 88200;
    format.nBlockAlign     = 2;
    format.wBitsPerSample  = 16;
    return format;
}

// A failed query reads as no flags, so callers treat the buffer as neither hardware nor 3-D.
DWORD Caps (IDirectSoundBuffer8 * dsb) {
    DSBCAPS caps = {};
    caps.dwSize = sizeof(caps);
    return SUCCEEDED(dsb->GetCaps(&caps)) ? caps.dwFlags : 0;
}

// Exceptions the guard takes: errors raised in the driver's code. A stack overflow and a
// C++ exception of another runtime go on to the process's crash report.
long TakeErrors (_EXCEPTION_POINTERS * pointers, void *) {
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    // Both top bits mark an error. An access violation, 0xC0000005, has them and is taken; a
    // breakpoint, 0x80000003, has just one and is passed on.
    if ((code & 0xC0000000) != 0xC0000000 || code == CXX_EXCEPTION_CODE || code == STATUS_STACK_OVERFLOW)
        return ERR_FILTER_CONTINUE_SEARCH;
    return ERR_FILTER_EXECUTE_HANDLER;
}

//============================================================================
// Init
//============================================================================
struct InitCall {
    // Carries the device and the answer through the single pointer that the guard hands to
    // InitProc.
    CSndDsDevice * device;
    bool           result;
};

void CSndDsDevice::InitProc (void * param) {
    InitCall * call = (InitCall *)param;
    call->result = call->device->InitSteps();
}

// All the steps run under the guard because nearly every one of them enters driver code. A fault
// cuts InitSteps short before it can give an answer, so that path returns false by itself.
bool CSndDsDevice::Init () {
    InitCall call = { this, false };
    if (!ErrGuardRun(InitProc, &call, TakeErrors, nullptr, nullptr)) {
        LogMsg(SND_LOG_WARNING, "DirectSound initialization exception caught");
        ForgetInterfaces();
        return false;
    }
    return call.result;
}

// Drops the pointers without releasing them: after a fault a Release would go back into the driver
// code that raised it, on objects in an unknown state. A later Shutdown then finds nothing to
// release.
void CSndDsDevice::ForgetInterfaces () {
    m_library = nullptr;
    m_ds = nullptr;
    m_primary = nullptr;
    m_listener = nullptr;
    m_eaxBuffer = nullptr;
    m_propertySet = nullptr;
}

// The order matters. The cooperative level has to be set before buffers are played, the listener
// comes from the primary buffer, and the report needs the voice and EAX results. A false return
// leaves what was obtained so far in the members, where Shutdown finds it.
bool CSndDsDevice::InitSteps () {
    // 1. A window to cooperate with comes first: without one nothing is loaded.
    m_enumerated = 0;
    m_hardwareSounds.store(0);
    HWND window = (HWND)SndGetWindow();
    if (!window)
        return false;

    // 2. The library and the object on the default device.
    m_library = LoadLibraryW(L"dsound.dll");
    if (!m_library)
        return false;
    // A procedure given to SndDsSetCreateProc wins over the library's. The library is loaded
    // either way, since the device report looks up its own entry points in it.
    SndDsCreateProc create = s_createProc;
    if (!create)
        create = (SndDsCreateProc)(void *)GetProcAddress(m_library, "DirectSoundCreate8");
    if (!create || FAILED(create(nullptr, &m_ds, nullptr)) || !m_ds)
        return false;
    m_descSize = DESC_SIZE_FULL;

    // 3. Caps and speakers.
    DSCAPS caps = {};
    caps.dwSize = sizeof(caps);
    m_ds->GetCaps(&caps);
    DWORD config = 0;
    m_speaker = 0;
    // DirectSound packs a speaker angle into the upper part of the value, and DSSPEAKER_CONFIG
    // strips it; the raw value would miss the cases. A failed query leaves m_speaker at 0.
    if (SUCCEEDED(m_ds->GetSpeakerConfig(&config))) {
        switch (DSSPEAKER_CONFIG(config)) {
            case DSSPEAKER_QUAD:     m_speaker = 1; break;
            case DSSPEAKER_SURROUND: m_speaker = 2; break;
            case DSSPEAKER_5POINT1:  m_speaker = 3; break;
            case DSSPEAKER_7POINT1:  m_speaker = 4; break;
            default:                 m_speaker = 0; break;
        }
    }
    // Comes after the query, so m_speaker keeps the layout that was set before stereo was forced.
    if (m_forceStereo)
        m_ds->SetSpeakerConfig(DSSPEAKER_STEREO);

    // 4. Priority when granted, else normal.
    bool priority = SUCCEEDED(m_ds->SetCooperativeLevel(window, DSSCL_PRIORITY));
    if (!priority)
        m_ds->SetCooperativeLevel(window, DSSCL_NORMAL);

    // 5. The primary buffer: 3-D when the card allows, else plain.
    const bool primary3d = CreatePrimary(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D);
    if (!primary3d && !CreatePrimary(DSBCAPS_PRIMARYBUFFER))
        return false;

    // 6. The listener, in game units.
    if (primary3d && SUCCEEDED(m_primary->QueryInterface(IID_IDirectSound3DListener, (void **)&m_listener))
        && m_listener) {
        // Deferred settings wait for CommitDeferredSettings, which UpdateListener calls, so both
        // values take effect with the first listener update.
        m_listener->SetDistanceFactor(METRES_PER_UNIT, DS3D_DEFERRED);
        m_listener->SetRolloffFactor(m_rolloff, DS3D_DEFERRED);
    }

    // 7. The mixer's format, which only the priority level may set.
    if (priority) {
        // Widens the mono probe format to stereo: 2 channels of 2 bytes make 4 bytes per frame,
        // and 44100 * 4 = 176400. A refusal is ignored, since sounds can still play in the mixer's
        // existing format.
        WAVEFORMATEX format = ProbeFormat();
        format.nChannels       = 2;
        format.nAvgBytesPerSec = 176400;
        format.nBlockAlign     = 4;
        m_primary->SetFormat(&format);
    }

    // 8.
    m_primary->Play(0, 0, DSBPLAY_LOOPING);

    // 9. Hardware voices.
    m_voices3d = ProbeVoices(VOICE_PROBE_FLAGS | DSBCAPS_CTRL3D);
    // Starts after the first probe has released its buffers, so both counts may cover the same
    // voices and must not be added together.
    m_voices2d = ProbeVoices(VOICE_PROBE_FLAGS | DSBCAPS_CTRLPAN);

    // 10, 11. Reverb.
    CreateEaxTestBuffer();
    m_detectedEax = ProbeEax();
    MakeReport();
    // Detected and written levels part here: a card at level 5 under a cap of 5 is reported as 5
    // but written at level 3. Under a cap of 2 both are 2, given that the card passes the level 2
    // probes.
    m_effectiveEax = m_detectedEax;
    if (m_effectiveEax > m_eaxCap)
        m_effectiveEax = m_eaxCap;
    if (m_effectiveEax > EAX_LEVEL_WRITTEN_MAX)
        m_effectiveEax = EAX_LEVEL_WRITTEN_MAX;
    return true;
}

// DirectSound wants no size and no format in a primary buffer's descriptor, so both stay zero.
// m_descSize changes just when the older size succeeds after the current one failed, and later
// buffers then start with the size that worked.
bool CSndDsDevice::CreatePrimary (DWORD flags) {
    DSBUFFERDESC desc = {};
    desc.dwSize  = m_descSize;
    desc.dwFlags = flags;
    if (SUCCEEDED(m_ds->CreateSoundBuffer(&desc, &m_primary, nullptr)) && m_primary)
        return true;
    m_primary = nullptr;
    desc.dwSize = DESC_SIZE_OLD;
    if (FAILED(m_ds->CreateSoundBuffer(&desc, &m_primary, nullptr)) || !m_primary) {
        m_primary = nullptr;
        return false;
    }
    m_descSize = DESC_SIZE_OLD;
    return true;
}

IDirectSoundBuffer8 * CSndDsDevice::NewBuffer (DWORD flags, DWORD bytes, const WAVEFORMATEX * format,
                                               const GUID & algorithm, HRESULT * result) {
    // The descriptor takes a pointer to a non-const format, so it gets a local copy and the
    // caller's stays untouched.
    WAVEFORMATEX copy = *format;
    DSBUFFERDESC desc = {};
    desc.dwSize        = m_descSize;
    desc.dwFlags       = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat   = &copy;
    // The older descriptor ends before the algorithm.
    if (m_descSize == DESC_SIZE_FULL)
        desc.guid3DAlgorithm = algorithm;
    IDirectSoundBuffer * first = nullptr;
    HRESULT hr = m_ds->CreateSoundBuffer(&desc, &first, nullptr);
    IDirectSoundBuffer8 * dsb = nullptr;
    if (SUCCEEDED(hr) && first) {
        // QueryInterface adds a reference of its own. Releasing the first interface afterwards
        // leaves the new buffer with one reference, which belongs to the caller.
        hr = first->QueryInterface(IID_IDirectSoundBuffer8, (void **)&dsb);
        first->Release();
        if (FAILED(hr))
            dsb = nullptr;
    }
    else if (SUCCEEDED(hr))
        hr = E_FAIL;
    // A creation that succeeds without yielding a buffer has been turned into E_FAIL above, so the
    // caller does not log a success code for it.
    if (result)
        *result = hr;
    return dsb;
}

// The buffers are held until the loop ends, because releasing each at once would free its voice
// and the count would run on to 256. Each is tiny: 16 bytes are 8 samples of the probe format.
int CSndDsDevice::ProbeVoices (DWORD flags) {
    const WAVEFORMATEX format = ProbeFormat();
    IDirectSoundBuffer8 * held[MAX_VOICE_PROBE];
    int count = 0;
    while (count < MAX_VOICE_PROBE) {
        IDirectSoundBuffer8 * dsb = NewBuffer(flags, 16, &format, GUID_NULL, nullptr);
        if (!dsb)
            break;
        held[count++] = dsb;
    }
    for (int i = 0; i < count; ++i)
        held[i]->Release();
    return count;
}

void CSndDsDevice::CreateEaxTestBuffer () {
    const WAVEFORMATEX format = ProbeFormat();
    m_eaxBuffer = NewBuffer(EAX_TEST_FLAGS, 16, &format, GUID_NULL, nullptr);
    if (!m_eaxBuffer)
        return;
    // Without a property set the test buffer has no use, so it is released and stops occupying a
    // hardware voice.
    if (FAILED(m_eaxBuffer->QueryInterface(IID_IKsPropertySet, (void **)&m_propertySet)) || !m_propertySet) {
        m_propertySet = nullptr;
        ReleaseInterface(&m_eaxBuffer);
    }
}

// m_propertySet must not be null here; ProbeEax checks it first. Support for reading alone is not
// enough: both bits must be present, and the first probe to fail settles the answer.
bool CSndDsDevice::Supported (const EaxProbe probes[], unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        ULONG support = 0;
        if (FAILED(m_propertySet->QuerySupport(probes[i].set, probes[i].property, &support))
            || (support & PROPERTY_GET_SET) != PROPERTY_GET_SET)
            return false;
    }
    return true;
}

// Tries the highest level first. With a cap of 3, a card that passes the level 5 and 4 probes is
// still turned down there and is judged by the level 3 probes. Level 1 is not probed, so a cap of
// 1 gives 0.
int CSndDsDevice::ProbeEax () {
    if (!m_propertySet)
        return 0;
    if (Supported(s_eax5, ARRSIZE(s_eax5)) && m_eaxCap > 4)
        return 5;
    if (Supported(s_eax4, ARRSIZE(s_eax4)) && m_eaxCap > 3)
        return 4;
    if (Supported(s_eax3, ARRSIZE(s_eax3)) && m_eaxCap > 2)
        return 3;
    if (Supported(s_eax2, ARRSIZE(s_eax2)) && m_eaxCap > 1)
        return 2;
    return 0;
}

//============================================================================
// The device report: once per process, a crash-report section
//============================================================================
BOOL CALLBACK CSndDsDevice::EnumProc (GUID * guid, const char description[], const char module[], void * context) {
    ((CSndDsDevice *)context)->ReportDevice(guid, description, module);
    // TRUE asks for the next device, so the enumeration goes on after the default device has been
    // found.
    return TRUE;
}

// Counts before any test, so m_enumerated includes the primary driver entry, which has a null
// guid: a machine with one output device gives 2. An early return leaves the names as they stand
// at that point.
void CSndDsDevice::ReportDevice (const GUID * guid, const char description[], const char module[]) {
    ++m_enumerated;
    // GetDeviceID turns the default playback constant into the GUID of the actual device, which
    // can then be compared with the enumerated one. If it is missing, no device is described.
    DeviceIdProc deviceId = (DeviceIdProc)(void *)GetProcAddress(m_library, "GetDeviceID");
    GUID defaultId;
    if (!guid || !deviceId || FAILED(deviceId(&DEVID_DEFAULT_PLAYBACK, &defaultId)) || !IsEqualGUID(*guid, defaultId))
        return;
    if (!description)
        description = "";
    if (!module)
        module = "";

    // The driver file's version block, bounded: a report never sizes memory by what a
    // driver file claims.
    wchar_t path[MAX_PATH];
    const UINT dirChars = GetSystemDirectoryW(path, MAX_PATH);
    // GetSystemDirectoryW returns 0 on failure and the size it needs when the buffer is too small,
    // so both ends are tested before the result serves as an index.
    if (!dirChars || dirChars >= MAX_PATH)
        return;
    wchar_t moduleW[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, module, -1, moduleW, MAX_PATH))
        return;
    // Writes over the directory's terminator. For C:\Windows\system32, which has 19 characters,
    // 241 of the 260 remain for the rest of the path.
    StrPrintf(path + dirChars, MAX_PATH - dirChars, L"\\drivers\\%s", moduleW);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (!size || size > VERSION_INFO_MAX)
        return;
    uint8_t info[VERSION_INFO_MAX];
    if (!GetFileVersionInfoW(path, 0, size, info))
        return;
    VS_FIXEDFILEINFO * fixed = nullptr;
    UINT fixedBytes = 0;
    // VerQueryValueW hands out pointers into info, so fixed, and later translations and company,
    // last no longer than that local array.
    if (!VerQueryValueW(info, L"\\", (void **)&fixed, &fixedBytes) || !fixed || fixedBytes < sizeof(*fixed))
        return;
    StrAppendPrintfA(&m_report, "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
        description, module, (unsigned)fixed->dwFileVersionMS, (unsigned)fixed->dwFileVersionLS);
    // Set before the company lookup, so the device name stands even if one of the returns below
    // leaves the vendor unknown.
    StrCopyA(m_deviceName, description, NAME_CHARS);

    // The company name, from the US English Unicode string table only.
    const WORD * translations = nullptr;
    UINT translationBytes = 0;
    if (!VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void **)&translations, &translationBytes) || !translations)
        return;
    bool english = false;
    // The words come in pairs of language and code page. 1033 is 0x0409 and 1200 is 0x04B0, which
    // together spell the 040904b0 in the query below. Testing i + 1 leaves out an unpaired last
    // word.
    for (UINT i = 0; i + 1 < translationBytes / sizeof(WORD); i += 2)
        english = english || (translations[i] == 1033 && translations[i + 1] == 1200);
    if (!english)
        return;
    const wchar_t * company = nullptr;
    UINT companyChars = 0;
    if (!VerQueryValueW(info, L"\\StringFileInfo\\040904b0\\CompanyName", (void **)&company, &companyChars) || !company)
        return;
    // The text's end is the file's word: read no further than the block.
    const uint8_t * at = (const uint8_t *)company;
    if (at < info || at >= info + size)
        return;
    // Counts whole wide characters, so a single byte left over at the end of the block is not
    // read.
    const size_t left = (size_t)(info + size - at) / sizeof(wchar_t);
    size_t chars = 0;
    while (chars < left && company[chars])
        ++chars;
    char companyA[NAME_CHARS * 4];
    // Given an explicit length, the conversion adds no terminator, so one byte is kept back for
    // it. A name that does not fit converts to 0 and the vendor stays unknown; an empty name skips
    // the conversion and is stored as empty.
    const int converted = chars ? WideCharToMultiByte(CP_ACP, 0, company, (int)chars, companyA, sizeof(companyA) - 1,
        nullptr, nullptr) : 0;
    if (chars && !converted)
        return;
    companyA[converted] = 0;
    StrAppendPrintfA(&m_report, "Company      = %s\r\n", companyA);
    StrCopyA(m_vendorName, companyA, NAME_CHARS);
}

void CSndDsDevice::MakeReport () {
    if (m_reportMade)
        return;
    // Set before the enumeration, so if a driver faults in there, the next Init does not enumerate
    // again and the names keep the defaults or whatever had been stored by then.
    m_reportMade = true;
    StrCopyA(m_deviceName, "Unknown Device", NAME_CHARS);
    StrCopyA(m_vendorName, "Unknown Vendor", NAME_CHARS);
    m_report.Clear();
    EnumerateProc enumerate = (EnumerateProc)(void *)GetProcAddress(m_library, "DirectSoundEnumerateA");
    if (enumerate)
        enumerate(EnumProc, this);
    // The callbacks have all run by the time the enumeration returns, so m_enumerated is final
    // here. It is 0 when the library lacks the enumeration function.
    SndAppendDeviceCounts(&m_report, m_voices3d, m_voices2d, m_detectedEax, m_enumerated);
    m_report.Add(0);
    ErrAddReportSection("DirectSound Device Info", m_report.Ptr());
    m_report.Clear();
}

//============================================================================
// Shutdown
//============================================================================
void CSndDsDevice::Shutdown () {
    // Interfaces go before the DirectSound object, and the library goes last because their code
    // lives in it. Stages that Init did not reach are null and are skipped. Buffers held by sounds
    // are not released here.
    ReleaseInterface(&m_eaxBuffer);
    ReleaseInterface(&m_propertySet);
    ReleaseInterface(&m_listener);
    ReleaseInterface(&m_primary);
    ReleaseInterface(&m_ds);
    if (m_library) {
        FreeLibrary(m_library);
        m_library = nullptr;
    }
}

// Clearing m_effectiveEax is what stops SetSoundEnvironment, which does not look at m_propertySet.
// Sounds go on playing, without further reverb writes.
void CSndDsDevice::DropEax () {
    ReleaseInterface(&m_propertySet);
    ReleaseInterface(&m_eaxBuffer);
    m_effectiveEax = 0;
}

//============================================================================
// Sounds
//============================================================================
void CSndDsDevice::AddRefSound (SndDeviceSound * sound) {
    Buffer(sound)->AddRef();
}

SndDeviceSound * CSndDsDevice::CreateSound (uint32_t flags, const WAVEFORMATEX * format, uint32_t bytes, const void * data) {
    ASSERT(format);
    if (!m_ds)
        return nullptr;
    DWORD dsFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    const GUID * algorithm = &GUID_NULL;
    bool hardware = false;
    // Hardware is requested here for streams in hardware mode alone. Other sounds start in
    // software and can reach the card later as copies made by DuplicateSound.
    if (flags & SND_FLAG_STREAMING) {
        dsFlags |= DSBCAPS_GETCURRENTPOSITION2;
        if (SndGetVoiceMode() == SND_VOICE_MODE_HARDWARE) {
            dsFlags |= DSBCAPS_LOCHARDWARE;
            algorithm = &ALGORITHM_FIXED;
            hardware = true;
        }
        else
            dsFlags |= DSBCAPS_LOCSOFTWARE;
    }
    else
        dsFlags |= DSBCAPS_LOCSOFTWARE;
    if (flags & SND_FLAG_PITCH)
        dsFlags |= DSBCAPS_CTRLFREQUENCY;
    // DirectSound refuses a buffer that has both 3-D and pan control, so the two are alternatives.
    // Without a listener a 3-D sound becomes a flat one, with pan control if it asks for that.
    if ((flags & SND_FLAG_3D) && m_listener) {
        dsFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
        // A hardware stream keeps the algorithm chosen above. For software buffers a quality of 2
        // still takes the variant without virtualization, and 3 takes the fixed one.
        if (!hardware)
            algorithm = SndGetQuality() <= 2 ? &ALGORITHM_NO_VIRTUALIZATION : &ALGORITHM_FIXED;
    }
    else if (flags & SND_FLAG_PAN)
        dsFlags |= DSBCAPS_CTRLPAN;

    HRESULT hr = S_OK;
    IDirectSoundBuffer8 * dsb = NewBuffer(dsFlags, bytes, format, *algorithm, &hr);
    if (!dsb) {
        LogMsg(SND_LOG_WARNING, "DsDevice::CreateSound() failed %#x", (unsigned)hr);
        NoteNoDriver(hr);
        return nullptr;
    }
    // Counted as soon as the buffer exists, so a failed lock below has to take it back.
    if (hardware)
        m_hardwareSounds.fetch_add(1);

    if (data) {
        void * ptr1 = nullptr;
        void * ptr2 = nullptr;
        DWORD bytes1 = 0;
        DWORD bytes2 = 0;
        hr = dsb->Lock(0, bytes, &ptr1, &bytes1, &ptr2, &bytes2, 0);
        if (FAILED(hr)) {
            LogMsg(SND_LOG_WARNING, "DsDev::CreateSound() lock failed %#x", (unsigned)hr);
            // No wrapper exists yet, so releasing the buffer is the whole clean-up.
            if (!dsb->Release() && hardware)
                m_hardwareSounds.fetch_sub(1);
            return nullptr;
        }
        // A lock of the whole buffer from offset 0 cannot wrap, so the first piece covers
        // everything and the second stays empty. The caller's data must hold at least that many
        // bytes.
        memcpy(ptr1, data, bytes1);
        hr = dsb->Unlock(ptr1, bytes1, ptr2, bytes2);
        if (FAILED(hr))
            LogMsg(0, "DsDev::CreateSound() unlock failed %#x", (unsigned)hr);
    }
    return Wrap(dsb);
}

// Tries a hardware buffer with its own copy of the samples first, then a DirectSound duplicate,
// which shares the original's sample memory but has its own play position.
SndDeviceSound * CSndDsDevice::DuplicateSound (SndDeviceSound * sound) {
    ASSERT(sound && "old_dsb");
    IDirectSoundBuffer8 * old = Buffer(sound);
    DSBCAPS caps = {};
    caps.dwSize = sizeof(caps);
    old->GetCaps(&caps);
    const int mode = SndGetVoiceMode();
    // Software mode rules out a hardware copy, SND_VOICE_MODE_HARDWARE_FEW allows one for 3-D
    // sounds alone, and the limit is exclusive: at a limit of 256, a count of 255 still permits
    // one more.
    const bool tryCopy = mode != SND_VOICE_MODE_SOFTWARE
        && !(mode == SND_VOICE_MODE_HARDWARE_FEW && !(caps.dwFlags & DSBCAPS_CTRL3D))
        && m_hardwareSounds.load() < m_maxHardwareSounds;

    if (tryCopy) {
        WAVEFORMATEX format = {};
        if (SUCCEEDED(old->GetFormat(&format, sizeof(format), nullptr))) {
            // The two location flags exclude each other, so the software bit is removed before the
            // hardware bit goes in. The other capabilities carry over, so the copy accepts the
            // same pan, pitch and 3-D calls.
            const DWORD flags = (caps.dwFlags & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE;
            if (IDirectSoundBuffer8 * copy = NewBuffer(flags, caps.dwBufferBytes, &format, GUID_NULL, nullptr)) {
                void * to = nullptr;
                void * from = nullptr;
                DWORD toBytes = 0;
                DWORD fromBytes = 0;
                HRESULT hr = copy->Lock(0, caps.dwBufferBytes, &to, &toBytes, nullptr, nullptr, 0);
                if (SUCCEEDED(hr)) {
                    hr = old->Lock(0, caps.dwBufferBytes, &from, &fromBytes, nullptr, nullptr, 0);
                    if (FAILED(hr))
                        copy->Unlock(to, toBytes, nullptr, 0);
                }
                if (FAILED(hr)) {
                    // Only the copy is ours to release: the old buffer stays with its owner.
                    LogMsg(0, "DsDev::DsLock() failed %#x", (unsigned)hr);
                    // Control then leaves the copy attempt and goes on to the shared duplicate
                    // below, unless the mode is SND_VOICE_MODE_HARDWARE.
                    copy->Release();
                }
                else {
                    memcpy(to, from, fromBytes < toBytes ? fromBytes : toBytes);
                    if (FAILED(hr = old->Unlock(from, fromBytes, nullptr, 0)))
                        LogMsg(0, "DsUnlock failed %#x", (unsigned)hr);
                    if (FAILED(hr = copy->Unlock(to, toBytes, nullptr, 0)))
                        LogMsg(0, "DsUnlock failed %#x", (unsigned)hr);
                    // Answers to the subtraction in ReleaseSound, which recognises the copy by its
                    // hardware flag.
                    m_hardwareSounds.fetch_add(1);
                    return Wrap(copy);
                }
            }
        }
    }

    // This mode accepts a separate hardware copy or nothing, so the caller gets null instead of a
    // buffer on shared memory.
    if (mode == SND_VOICE_MODE_HARDWARE)
        return nullptr;
    IDirectSoundBuffer * shared = nullptr;
    // With no DirectSound object E_FAIL takes the failure path. NoteNoDriver ignores that code, so
    // the device is not marked as failed.
    HRESULT hr = m_ds ? m_ds->DuplicateSoundBuffer((IDirectSoundBuffer *)old, &shared) : E_FAIL;
    if (FAILED(hr) || !shared) {
        NoteNoDriver(hr);
        return nullptr;
    }
    IDirectSoundBuffer8 * dsb = nullptr;
    hr = shared->QueryInterface(IID_IDirectSoundBuffer8, (void **)&dsb);
    shared->Release();
    if (FAILED(hr) || !dsb) {
        NoteNoDriver(hr);
        return nullptr;
    }
    return Wrap(dsb);
}

bool CSndDsDevice::GetPosition (SndDeviceSound * sound, uint32_t * position) {
    // Read into a local first, so a failed query leaves the caller's value unchanged.
    DWORD play = 0;
    if (FAILED(Buffer(sound)->GetCurrentPosition(&play, nullptr)))
        return false;
    *position = play;
    return true;
}

bool CSndDsDevice::LockSound (SndDeviceSound * sound, uint32_t offset, uint32_t bytes, void ** ptr1, uint32_t * bytes1,
                              void ** ptr2, uint32_t * bytes2) {
    IDirectSoundBuffer8 * dsb = Buffer(sound);
    DWORD b1 = 0;
    DWORD b2 = 0;
    HRESULT hr = dsb->Lock(offset, bytes, ptr1, &b1, ptr2, ptr2 ? &b2 : nullptr, 0);
    // A lost buffer gets one Restore and one more try. Restoring brings back the memory but not
    // the samples, so whatever lies outside the region being written has to be filled again too.
    if (hr == DSERR_BUFFERLOST) {
        dsb->Restore();
        hr = dsb->Lock(offset, bytes, ptr1, &b1, ptr2, ptr2 ? &b2 : nullptr, 0);
    }
    if (FAILED(hr))
        return false;
    *bytes1 = b1;
    if (bytes2)
        *bytes2 = b2;
    return true;
}

void CSndDsDevice::UnlockSound (SndDeviceSound * sound, void * ptr1, uint32_t bytes1, void * ptr2, uint32_t bytes2) {
    Buffer(sound)->Unlock(ptr1, bytes1, ptr2, bytes2);
}

// Level, pan and rate are set before Play, so the first samples already have them. The format is
// read for pitched sounds alone and must not be null for those.
void CSndDsDevice::PlaySound (const SndPlayInfo & info, const WAVEFORMATEX * format, SndDeviceSound * sound) {
    IDirectSoundBuffer8 * dsb = Buffer(sound);
    SetVolume(sound, info.level);
    if (info.flags & SND_FLAG_PAN)
        SetPan(sound, info.pan);
    // Pitch is a factor on the recorded rate: 0.5 on 44100 gives 22050. The buffer needs frequency
    // control, which CreateSound grants for the same flag.
    if (info.flags & SND_FLAG_PITCH)
        dsb->SetFrequency((DWORD)((float)format->nSamplesPerSec * info.pitch));
    IDirectSound3DBuffer * buffer3d = nullptr;
    if (!m_failed.load() && (info.flags & SND_FLAG_3D) && m_listener
        && SUCCEEDED(dsb->QueryInterface(IID_IDirectSound3DBuffer, (void **)&buffer3d)) && buffer3d) {
        // A sound without a range of its own takes the default: 600 units with scales of 0.15 and
        // 15 give 90 and 9000. These values are deferred, so they wait for the commit in
        // UpdateListener.
        const float range = (info.flags & SND_FLAG_RANGE) ? info.range : m_defaultRange;
        buffer3d->SetMinDistance(range * m_minScale, DS3D_DEFERRED);
        buffer3d->SetMaxDistance(range * m_maxScale, DS3D_DEFERRED);
        buffer3d->SetPosition(info.position[0], info.position[1], info.position[2], DS3D_DEFERRED);
        buffer3d->Release();
    }
    const bool looped = (info.flags & SND_DEVICE_REPEAT_FLAGS) != 0;
    NoteNoDriver(dsb->Play(0, 0, looped ? DSBPLAY_LOOPING : 0));
}

bool CSndDsDevice::IsPlaying (SndDeviceSound * sound) {
    DWORD status = 0;
    const HRESULT hr = Buffer(sound)->GetStatus(&status);
    // A missing driver marks the whole device as failed; any other error just makes this sound
    // read as stopped.
    if (hr == DSERR_NODRIVER) {
        m_failed.store(true);
        return false;
    }
    return SUCCEEDED(hr) && (status & DSBSTATUS_PLAYING);
}

void CSndDsDevice::ReleaseSound (SndDeviceSound * sound) {
    IDirectSoundBuffer8 * dsb = Buffer(sound);
    // The flags must be read before Release, because the buffer may no longer exist afterwards.
    const DWORD caps = Caps(dsb);
    // Release returns the references that remain. While there are some, other holders still use
    // this same wrapper, so it must not be deleted yet.
    if (dsb->Release())
        return;
    if (caps & DSBCAPS_LOCHARDWARE)
        m_hardwareSounds.fetch_sub(1);
    delete static_cast<CDsSound *>(sound);
}

void CSndDsDevice::StopLooping (SndDeviceSound * sound) {
    // Calling Play on a buffer that is already playing does not restart it but replaces its flags.
    // Without DSBPLAY_LOOPING it runs to the end of its data and stops.
    Buffer(sound)->Play(0, 0, 0);
}

void CSndDsDevice::SetFrequency (SndDeviceSound * sound, uint32_t samplesPerSec) {
    Buffer(sound)->SetFrequency(samplesPerSec);
}

void CSndDsDevice::SetPan (SndDeviceSound * sound, float pan) {
    // DirectSound pans in hundredths of a decibel from -10000 to 10000, so a pan of 1 gives 10000
    // and -0.25 gives -2500.
    Buffer(sound)->SetPan((LONG)(pan * 20000.0f * 0.5f));
}

void CSndDsDevice::SetVolume (SndDeviceSound * sound, int level) {
    IDirectSoundBuffer8 * dsb = Buffer(sound);
    ASSERT(level <= DSBVOLUME_MAX && "volume <= DSBVOLUME_MAX");
    // A level under the floor is raised to it, -12000 becoming -10000. A level above 0 is a
    // caller's error and asserts, since DirectSound cannot amplify.
    dsb->SetVolume(level < DSBVOLUME_MIN ? DSBVOLUME_MIN : level);
}

void CSndDsDevice::SetSoundPosition (SndDeviceSound * sound, const float position[3]) {
    IDirectSoundBuffer8 * dsb = Buffer(sound);
    IDirectSound3DBuffer * buffer3d = nullptr;
    // A sound made without 3-D control has no such interface, so the query fails and the call
    // leaves the sound alone.
    if (!m_listener || FAILED(dsb->QueryInterface(IID_IDirectSound3DBuffer, (void **)&buffer3d)) || !buffer3d)
        return;
    // Deferred, so the moves made since the last commit take effect together with the listener's,
    // not one by one.
    buffer3d->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
    buffer3d->Release();
}

//============================================================================
// The listener and reverb
//============================================================================
void CSndDsDevice::SetListenerParams (float rolloff, float minScale, float maxScale, float defaultRange) {
    m_rolloff = rolloff;
    m_minScale = minScale;
    m_maxScale = maxScale;
    m_defaultRange = defaultRange;
    // The values are stored even with no listener: InitSteps applies the rolloff once it has one,
    // and PlaySound reads the scales and the default range for each 3-D sound it starts.
    if (m_listener)
        m_listener->SetRolloffFactor(rolloff, DS3D_IMMEDIATE);
}

void CSndDsDevice::CommitProc (void * param) {
    ((IDirectSound3DListener *)param)->CommitDeferredSettings();
}

void CSndDsDevice::UpdateListener (const float position[3], const float forward[3]) {
    if (!m_listener)
        return;
    m_listener->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
    m_listener->SetOrientation(forward[0], forward[1], forward[2], 0, 0, -1, DS3D_DEFERRED);
    // The commit makes DirectSound apply all the deferred settings at once, those of the sounds
    // included. This call alone runs under the guard, which returns false when it has taken a
    // fault.
    if (ErrGuardRun(CommitProc, m_listener, TakeErrors, nullptr, nullptr))
        return;
    LogMsg(SND_LOG_WARNING, "DirectSound initialization exception caught");
    // One fault may pass; a driver that keeps faulting turns sound off.
    if (m_listenerExceptions.fetch_add(1) >= 1) {
        m_failed.store(true);
        LogMsg(SND_LOG_WARNING, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
    }
}

void CSndDsDevice::SetEnvironment (const SndEnvironment & e) {
    if (!m_listener || !m_propertySet || !m_effectiveEax)
        return;
    HRESULT hr;
    // Both records are filled by position, so each value must stand where its field is declared.
    // Fields that SndEnvironment does not carry get constants.
    if (m_effectiveEax >= 3) {
        Eax3Listener r = {
            0, 7.5f, e.environmentDiffusion, e.roomEffect, e.roomEffectHF, e.roomEffectLF,
            e.decayTime, e.decayHFRatio, e.decayLFRatio, e.reflections, e.reflectionsDelay,
            { e.reflectionsPan[0], e.reflectionsPan[1], e.reflectionsPan[2] }, e.reverb, e.reverbDelay,
            { e.reverbPan[0], e.reverbPan[1], e.reverbPan[2] }, e.echoTime, e.echoDepth, e.modulationTime,
            e.modulationDepth, e.airAbsorptionHF, 5000.0f, 250.0f, e.roomRolloffFactor, EAX_LISTENER_FLAGS,
        };
        hr = m_propertySet->Set(EAX30_LISTENER, 1, nullptr, 0, &r, sizeof(r));
    }
    else {
        Eax2Listener r = {
            e.roomEffect, e.roomEffectHF, e.roomRolloffFactor, e.decayTime, e.decayHFRatio, e.reflections,
            e.reflectionsDelay, e.reverb, e.reverbDelay, 0, 7.5f, e.environmentDiffusion, e.airAbsorptionHF,
            EAX_LISTENER_FLAGS,
        };
        hr = m_propertySet->Set(EAX20_LISTENER, 1, nullptr, 0, &r, sizeof(r));
    }
    // A card that refuses a write gets no more until the next Init.
    if (FAILED(hr))
        DropEax();
}

void CSndDsDevice::SetSoundEnvironment (SndDeviceSound * sound, const SndSoundEnvironment & e) {
    // A null sound is accepted here, unlike in the other operations on a sound, where Buffer
    // asserts.
    if (!sound || !m_effectiveEax)
        return;
    IDirectSoundBuffer8 * dsb = Buffer(sound);
    if ((Caps(dsb) & EAX_TEST_FLAGS) != EAX_TEST_FLAGS)
        return;
    IKsPropertySet * set = nullptr;
    if (FAILED(dsb->QueryInterface(IID_IKsPropertySet, (void **)&set)) || !set)
        return;
    if (m_effectiveEax >= 3) {
        Eax3Buffer r = {
            e.direct, e.directHF, e.room, e.roomHF, e.obstruction, e.obstructionLFRatio, e.occlusion,
            e.occlusionLFRatio, 1.5f, 1.0f, e.exclusion, e.exclusionLFRatio, 0, 0.0f, 0.0f, 0.0f, 1.0f,
            EAX_BUFFER_FLAGS,
        };
        // The result is not looked at, so a refusal for one sound leaves reverb on for the others;
        // a refused listener write turns it off altogether.
        set->Set(EAX30_BUFFER, 1, nullptr, 0, &r, sizeof(r));
    }
    else {
        Eax2Buffer r = {
            e.direct, e.directHF, e.room, e.roomHF, e.roomRolloffFactor, e.obstruction, e.obstructionLFRatio,
            e.occlusion, e.occlusionLFRatio, 0.5f, 0, 0.0f, EAX_BUFFER_FLAGS,
        };
        set->Set(EAX20_BUFFER, 1, nullptr, 0, &r, sizeof(r));
    }
    set->Release();
}

} // namespace

SndDevice * SndGetDsDevice () { return &s_device; }
// InitSteps reads the pointer, so a change takes effect at the next Init and not on an object
// already created.
void SndDsSetCreateProc (SndDsCreateProc proc) { s_createProc = proc; }
// Adds no reference, so the pointer is good for as long as the caller keeps the sound.
IDirectSoundBuffer8 * SndDsGetBuffer (SndDeviceSound * sound) { return Buffer(sound); }
