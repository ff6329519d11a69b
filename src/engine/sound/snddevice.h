// Sound output devices. Every sound leaves the system through the current SndDevice
// (SndGetDevice): an interface of 33 operations in a fixed order, implemented by the
// FMOD and DirectSound devices, the mute device and the null device. Each device is one
// static object. A device hands out sounds of its own (SndDeviceSound: a reference-
// counted buffer of PCM data played as one voice); the core never looks inside them.
//
// The base class is the null device: every operation does nothing and reports that
// there is nothing (no sounds, no voices, Init fails). The mute device keeps sounds and
// their play positions, so that everything above it behaves as with a real device, and
// outputs nothing; its clock is the sound system's elapsed time, advanced in Update.
//
// Threads: the game thread calls every operation; the decode thread calls CreateSound,
// LockSound, UnlockSound, GetPosition, SetVolume, StopLooping and HasFailed. Reference
// counts are interlocked. Levels are hundredths of a decibel, -10000..0.
#pragma once
#include <cstdint>

struct tWAVEFORMATEX;
typedef struct tWAVEFORMATEX WAVEFORMATEX;
struct SndPlayInfo;

// Base of every device's sounds; each device casts to its own kind.
struct SndDeviceSound {
    virtual ~SndDeviceSound () {}
};

// Listener reverb: the 23 values of a reverb environment, in this order.
struct SndEnvironment {
    int   roomEffect;
    int   roomEffectHF;
    int   roomEffectLF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int   reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    int   reverb;
    float reverbDelay;
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};
static_assert(sizeof(SndEnvironment) == 23 * 4, "SndEnvironment holds 23 values");

// Per-voice reverb, occlusion and obstruction: 12 values, starting at their defaults.
struct SndSoundEnvironment {
    int   direct = 0;
    int   directHF = 0;
    int   room = 0;
    int   roomHF = 0;
    float roomRolloffFactor = 0;
    int   obstruction = 0;
    float reserved = 1.5f;               // not read by the devices
    float obstructionLFRatio = 0.25f;
    int   occlusion = 0;
    float occlusionLFRatio = 0.25f;
    int   exclusion = 0;
    float exclusionLFRatio = 1.0f;
};
static_assert(sizeof(SndSoundEnvironment) == 12 * 4, "SndSoundEnvironment holds 12 values");

// Play flags a device is told at CreateSound: what the sound will need.
const uint32_t SND_DEVICE_REPEAT_FLAGS = 0x40004010;   // looping, timed, streaming: the sound repeats

class SndDevice {
public:
    // Operations in their fixed order. The defaults are the null device's.
    virtual void             AddRefSound (SndDeviceSound * sound);
    // A sound of bytes in the format holding one reference, filled from data when given.
    virtual SndDeviceSound * CreateSound (uint32_t flags, const WAVEFORMATEX * format, uint32_t bytes, const void * data);
    virtual void             Shutdown ();
    // An independently playable sound on the same data, or none.
    virtual SndDeviceSound * DuplicateSound (SndDeviceSound * sound);
    virtual bool             HasFailed ();
    virtual int              GetHardwareSoundCount ();
    virtual const char *     GetDeviceName ();
    virtual int              GetEaxLevel ();
    virtual int              Get2dChannels ();
    virtual int              Get3dChannels ();
    // The play position as a byte offset into the sound's data.
    virtual bool             GetPosition (SndDeviceSound * sound, uint32_t * position);
    virtual int              GetSpeakerMode ();        // 0 stereo, 1 quad, 2 surround, 3 5.1, 4 7.1
    virtual const char *     GetVendorName ();
    virtual bool             Init ();                  // after SetForceStereo
    // Writable memory for a region: two pieces when it wraps (the second pair optional).
    virtual bool             LockSound (SndDeviceSound * sound, uint32_t offset, uint32_t bytes, void ** ptr1,
                                 uint32_t * bytes1, void ** ptr2, uint32_t * bytes2);
    // Level, pan, rate and 3-D placement from the info, then plays; repeats with
    // SND_DEVICE_REPEAT_FLAGS.
    virtual void             PlaySound (const SndPlayInfo & info, const WAVEFORMATEX * format, SndDeviceSound * sound);
    virtual bool             IsPlaying (SndDeviceSound * sound);
    virtual void             ReleaseSound (SndDeviceSound * sound);   // freed at the last reference
    virtual void             SetMaxEaxLevel (int level);
    virtual void             SetMaxHardwareSounds (int count);
    virtual void             SetForceStereo (bool stereo);
    virtual void             SetListenerParams (float rolloff, float minScale, float maxScale, float defaultRange);
    virtual void             ClearFailure ();
    // Plays on to the end of its data, then stops.
    virtual void             StopLooping (SndDeviceSound * sound);
    virtual void             Update ();                // once per SndUpdate
    virtual void             SetFrequency (SndDeviceSound * sound, uint32_t samplesPerSec);
    virtual void             UpdateListener (const float position[3], const float forward[3]);
    virtual void             SetEnvironment (const SndEnvironment & environment);
    virtual void             SetPan (SndDeviceSound * sound, float pan);
    virtual void             SetSoundPosition (SndDeviceSound * sound, const float position[3]);
    virtual void             SetSoundEnvironment (SndDeviceSound * sound, const SndSoundEnvironment & environment);
    virtual void             SetVolume (SndDeviceSound * sound, int level);
    virtual void             UnlockSound (SndDeviceSound * sound, void * ptr1, uint32_t bytes1, void * ptr2, uint32_t bytes2);
};

SndDevice * SndGetNullDevice ();
SndDevice * SndGetMuteDevice ();
// The two output devices. Each registers itself for its setting; these reach them
// whatever is registered (tests register doubles in their place).
SndDevice * SndGetDsDevice ();
SndDevice * SndGetFmodDevice ();

// The DirectSound device creates its object through "DirectSoundCreate8" of dsound.dll;
// tests put fakes of the DirectSound interfaces behind the same entry point. Null
// restores the library's.
struct _GUID;
struct IDirectSound8;
struct IUnknown;
typedef long (__stdcall * SndDsCreateProc) (const _GUID * device, IDirectSound8 ** object, IUnknown * outer);
void SndDsSetCreateProc (SndDsCreateProc proc);
// The buffer behind a sound of the DirectSound device, for tests that read it back.
struct IDirectSoundBuffer8;
IDirectSoundBuffer8 * SndDsGetBuffer (SndDeviceSound * sound);

// The device object behind a device setting (SND_DEVICE_FMOD or SND_DEVICE_DSOUND),
// registered by that device from a static initialiser, or by a test. A setting with no
// device registered takes the null device, whose Init fails.
void        SndRegisterDevice (int setting, SndDevice * device);
SndDevice * SndGetRegisteredDevice (int setting);
