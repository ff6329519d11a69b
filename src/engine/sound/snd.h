// The sound system: the one public face of engine/sound. The client shell starts it
// once the game window exists; world, agent and interface code play, move and stop
// sounds; the options screen changes its settings; the game thread calls SndUpdate once
// per turn. Everything behind it (sounds and voices, categories, the cache of decoded
// sounds, scripts, decoding, music, reverb and the output devices) is reached only
// through these operations.
//
// Contract: game thread only, one sound system per process. Sound levels are integers
// in hundredths of a decibel, SND_LEVEL_SILENT (-10000) to 0. A path is a file path or
// the path form of an archive file id. Out-of-range types and volumes, refused flags,
// null paths and invalid handles are caller errors and assert.
//
// An HSound outlives its sound: once the sound has ended the handle reads as finished
// until the caller closes it (HandleClose). Closing the handle of a looping sound or of
// a script player ends the sound; any other sound plays to its end without a handle.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/handle.h"

class SndDevice;

typedef HHandle HSound;

//============================================================================
// Sound types and play flags
//============================================================================
const unsigned SND_TYPE_BACKGROUND = 0;   // takes its category's SoundType
const unsigned SND_TYPE_EFFECT     = 1;
const unsigned SND_TYPE_INTERFACE  = 2;
const unsigned SND_TYPE_MUSIC      = 3;
const unsigned SND_TYPE_DIALOG     = 4;
const unsigned SND_NUM_TYPES       = 5;

const uint32_t SND_FLAG_TYPE_MASK        = 0x0000000F;
const uint32_t SND_FLAG_LOOPING          = 0x00000010;
const uint32_t SND_FLAG_SINGLE_INSTANCE  = 0x00000020;   // not started while the file sounds with the same 0x700 bits
const uint32_t SND_FLAG_NO_HANDLE        = 0x00000040;   // fire and forget; may not loop
const uint32_t SND_FLAG_VOLUME_OFFSET    = 0x00000080;   // keep the info's volume offset
const uint32_t SND_FLAG_PAN              = 0x00000100;   // 2-D with a pan; wins over 3-D
const uint32_t SND_FLAG_PITCH            = 0x00000200;   // rate = pitch x the file's rate
const uint32_t SND_FLAG_3D               = 0x00000400;
const uint32_t SND_FLAG_MOVING           = 0x00000800;   // position updates are accepted
const uint32_t SND_FLAG_RANGE            = 0x00001000;   // the info's range, not the default one
const uint32_t SND_FLAG_PRIORITY         = 0x00002000;
const uint32_t SND_FLAG_TIMED            = 0x00004000;   // ends after its duration
const uint32_t SND_FLAG_NOT_INTERRUPTING = 0x00008000;
const uint32_t SND_FLAG_LIP_SYNC         = 0x00010000;
const uint32_t SND_FLAG_CATEGORY         = 0x00040000;   // the info's category id is valid
const uint32_t SND_FLAG_VOLUME_ENVELOPE  = 0x00080000;
const uint32_t SND_FLAG_PITCH_ENVELOPE   = 0x00100000;
const uint32_t SND_FLAG_PAN_ENVELOPE     = 0x00200000;
const uint32_t SND_FLAG_MUSIC_FROM_FILE  = 0x10000000;
const uint32_t SND_FLAG_COUNTED          = 0x20000000;   // internal: holds a place in its category
const uint32_t SND_FLAG_STREAMING        = 0x40000000;   // internal: streamed, not decoded whole
const uint32_t SND_FLAG_HANDLELESS       = 0x80000000;   // internal: played with SND_FLAG_NO_HANDLE

const uint32_t SND_FLAG_ENVELOPES  = SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_PITCH_ENVELOPE | SND_FLAG_PAN_ENVELOPE;
// Flags that SndPlay and SndPlayAt refuse (they have no info to go with them).
const uint32_t SND_PLAY_NOT_ALLOWED    = 0xF0001F80;
const uint32_t SND_PLAY_AT_NOT_ALLOWED = 0xF0000380;

const float SND_MIN_VOLUME   = 0.0f;
const float SND_MAX_VOLUME   = 1.0f;
const int   SND_LEVEL_SILENT = -10000;

//============================================================================
// Envelopes: keys {value, time in ms} in time order, evaluated by stepping.
//============================================================================
template <class V>
struct SndEnvelopeKey {
    V        value;
    uint32_t time;
};

template <class V>
class TSndEnvelope {
public:
    TSndEnvelope () : m_keys(32), m_index(0), m_elapsed(0) {}

    // False (nothing added) for a time before the last key's. A first key after 0 ms
    // is preceded by the same value at 0 ms.
    bool AddKey (V value, uint32_t time);
    // Advances by dt ms and returns the value there (integer values truncate). The
    // envelope must hold a key.
    V    Step (uint32_t dt);
    bool AtLastKey () const { return m_index + 1 >= m_keys.Count(); }
    bool Empty () const     { return !m_keys.Count(); }
    void Clear ()           { m_keys.Clear(); m_index = 0; m_elapsed = 0; }

private:
    TArray<SndEnvelopeKey<V>> m_keys;
    unsigned                  m_index;     // the current key
    uint32_t                  m_elapsed;   // ms since the envelope started
};

// A named variable of a sound's script and the value it starts with.
struct SndScriptValue {
    uint32_t key;
    int      value;
};
const unsigned SND_SCRIPT_START_VALUES = 4;

// The description of a sound to play: a new info is all zero; set what the flags say
// is given.
struct SndPlayInfo {
    uint32_t             flags = 0;
    int                  volumeOffset = 0;   // with SND_FLAG_VOLUME_OFFSET; the volume envelope writes it
    int                  userVolume = 0;     // SndSetVolume
    int                  level = 0;          // the level last handed to the device
    float                pan = 0;            // -1..1, with SND_FLAG_PAN
    float                pitch = 0;          // with SND_FLAG_PITCH
    float                range = 0;          // with SND_FLAG_RANGE
    uint32_t             duration = 0;      // ms, with SND_FLAG_TIMED
    float                position[3] = {};   // with SND_FLAG_3D
    uint32_t             categoryId = 0;     // with SND_FLAG_CATEGORY
    TSndEnvelope<int>    volumeEnvelope;     // levels
    TSndEnvelope<float>  pitchEnvelope;
    TSndEnvelope<float>  panEnvelope;
    // Set in the sound's script before it first runs: a sound loads before its script
    // exists, so SndSetScriptValue on a new handle would come too late.
    SndScriptValue       startValues[SND_SCRIPT_START_VALUES] = {};
    unsigned             startValueCount = 0;   // at most SND_SCRIPT_START_VALUES
};

//============================================================================
// Life cycle
//============================================================================
const int SND_DEVICE_AUTO   = 0;   // DirectSound with hardware 3-D voices, else FMOD
const int SND_DEVICE_FMOD   = 1;
const int SND_DEVICE_DSOUND = 2;
const int SND_DEVICE_MUTE   = 3;   // keeps sounds and positions, outputs nothing
const int SND_DEVICE_NULL   = 4;   // nothing is created
const int SND_DEVICE_SETTINGS = 5;

// The id by which sound data names a category: the name's first seven characters,
// lowercase letters as digits of base 23 (distinct names may share an id).
uint32_t SndCategoryId (const wchar_t name[]);
// A category's developer volume (millibels, by SndCategoryId), for the developer sound
// dialog. This build keeps none: setting does nothing and reading answers 0.
void     SndDevSetCategoryVolume (uint32_t category, int volume);
int      SndDevGetCategoryVolume (uint32_t category);

// Before SndInit.
void   SndSetDeviceSetting (int setting);
int    SndGetDeviceSetting ();
void   SndSetWindow (void * window);
void * SndGetWindow ();
// Category and environment init files (profiles); loaded before SndInit.
void   SndLoadCategories (const wchar_t path[]);
bool   SndLoadEnvironments (const wchar_t path[]);

// Starts sound on the chosen device; seed 0 takes a random seed for the sound random
// generator. A failure is logged and leaves the null device current.
void SndInit (uint32_t seed);
// Reopens the device after a hardware 3-D or stereo change (the settings call it).
void SndReinit ();
// Once per game turn.
void SndUpdate ();
// Stops everything and returns to the null device.
void SndShutdown ();

//============================================================================
// Settings: each takes effect at once.
//============================================================================
void  SndSetQuality (int quality);          // clamped to 0..4
int   SndGetQuality ();
void  SndSetHardware3d (bool on);
bool  SndGetHardware3d ();
void  SndSetOptimizeStereo (bool on);
bool  SndGetOptimizeStereo ();
void  SndSetEax (bool on);
bool  SndGetEax ();
void  SndSetGlobalFocus (bool on);           // keep sounding while the window is inactive
bool  SndGetGlobalFocus ();
void  SndSetActive (bool active);            // the game window's activation
bool  SndIsActive ();
void  SndSetMasterVolume (float volume);     // clamped to 0..1
void  SndSetTypeVolume (unsigned type, float volume);   // volume clamped to 0..1
float SndGetTypeVolume (unsigned type);
void  SndFadeType (int type, float scale, uint32_t ms); // scale 0..1
void  SndResetSettings ();
// Distance model: rolloff 0..10; a 3-D sound is heard up to maxScale x its range.
void  SndSetListenerParams (float rolloff, float minScale, float maxScale, float defaultRange);
void  SndSetListener (const float position[3], const float forward[3]);

//============================================================================
// Playing
//============================================================================
HSound SndPlay (const wchar_t path[], uint32_t flags);
HSound SndPlayAt (const wchar_t path[], uint32_t flags, const float position[3], float range);
// None with SND_FLAG_NO_HANDLE; else a handle, even when nothing plays.
HSound SndPlayEx (const wchar_t path[], const SndPlayInfo & info);
// The sound ends (a device sound fades out over fadeMs); the handle stays open.
void   SndStop (HSound sound, uint32_t fadeMs);
void   SndStopAll (uint32_t fadeMs);
// The sound plays on without its handle, which reads as finished.
void   SndDetach (HSound sound);
bool   SndIsPlaying (HSound sound);          // whether the handle still has its sound
void   SndSetVolume (HSound sound, float volume);   // SND_MIN_VOLUME..SND_MAX_VOLUME
bool   SndSetPosition (HSound sound, const float position[3]);   // false when the sound is gone
void   SndSetScriptValue (HSound sound, uint32_t key, int value);
float  SndGetLipLevel (HSound sound);        // 0 when the sound is gone

//============================================================================
// Global values and script callbacks
//============================================================================
const uint32_t SND_KEY_INIT        = 0x30001F5E;
const uint32_t SND_KEY_FAST_BUFFER = 0x636FFF0F;   // switch sndfastbuf
const uint32_t SND_KEY_WAVE_OUT    = 0x30311CD0;   // switch sndwinmm
const uint32_t SND_KEY_ASIO        = 0x30027BEA;   // switch sndasio
const uint32_t SND_KEY_MUSIC_VALUE = 0x4DD95B92;
const uint32_t SND_KEY_MUSIC_STATE = 0x9735747C;
const uint32_t SND_KEY_MUSIC_AREA  = 0x9F0460BA;

int  SndSetGlobalValue (uint32_t key, int value);   // returns value
int  SndGetGlobalValue (uint32_t key);              // 0 when never set
int  SndGetMusicValue ();
void SndSetMusicValues (int value, int state);
void SndSetMusicArea (int area);

typedef void (* SndCallback) (void * user);
// Lookups find the first entry of a key.
void SndRegisterCallback (SndCallback fn, uint32_t key, void * user);
void SndUnregisterCallback (uint32_t key);
void SndInvokeCallback (uint32_t key);

//============================================================================
// Queries
//============================================================================
SndDevice * SndGetDevice ();
bool     SndIsNullDevice ();
int      SndGetSpeakerMode ();
bool     SndHasEax ();
bool     SndHasHardware3dVoices ();
// What the options pages show: the output's kind (SND_DEVICE_FMOD..SND_DEVICE_NULL, the
// null output when none opened), whether it offers EAX and more than 15 hardware 3-D
// voices, and the outside music library's state (1 unusable, 2 ready, 3 playing; 0 when
// none is configured).
int      SndGetOutputKind ();
bool     SndCanEax ();
bool     SndCanHardware3d ();
int      SndGetMusicLibraryStatus ();
int      SndGetTypeLevel (unsigned type);           // fader level + type volume
unsigned SndGetVoiceLimit ();
uint32_t SndGetNowMs ();
uint32_t SndGetElapsedMs ();                        // since the previous update, at most 200
float    SndGetNowSeconds ();
float    SndGetElapsedSeconds ();

const unsigned SND_STAT_VOICES        = 0;   // voices that are not streams
const unsigned SND_STAT_STREAMS       = 1;   // streams playing
const unsigned SND_STAT_SCRIPTS       = 2;   // sounds whose scripts run
const unsigned SND_STAT_CACHE_BYTES   = 3;
const unsigned SND_STAT_DECODES       = 4;   // whole-file decodes in flight
unsigned SndGetStat (unsigned stat);         // 0 for any other stat

//============================================================================
// Level conversion: a linear volume 0..1 becomes trunc(2000 x log10 v), or
// SND_LEVEL_SILENT below 0.01; the way back is 10^(level / 2000).
//============================================================================
int   SndVolumeToLevel (float volume);
float SndLevelToVolume (int level);

//============================================================================
// Platform readings, replaceable so that tests drive them: the sound clock
// (ExeTimeGetMs) and the machine's physical memory in MiB (which sets the cache's
// budget at SndInit), and the map's line-of-sight answers. Null restores the platform's.
// The decode limit (0 restores the default) is the most PCM a whole-file decode may
// make before its sound is dropped.
//============================================================================
typedef unsigned (* SndClockProc) ();
typedef unsigned (* SndMemoryProc) ();
void SndSetClockProc (SndClockProc proc);
void SndSetMemoryProc (SndMemoryProc proc);
void SndSetDecodeLimit (uint32_t bytes);
// The map's answers for occlusion (MapIsCreated, MapQueryLineOfSight). The sound lies
// below the map, so the map registers them as it starts (from a static initialiser);
// while none are registered there is no map to occlude anything. SndSetMapProcs puts a
// test's own over them; null restores the registered ones.
typedef bool (* SndMapCreatedProc) ();
typedef bool (* SndSightProc) (const float from[3], const float to[3], uint32_t flags, float * fraction, float radius);
void SndRegisterMapProcs (SndMapCreatedProc created, SndSightProc sight);
void SndSetMapProcs (SndMapCreatedProc created, SndSightProc sight);

//============================================================================
// Envelope implementation
//============================================================================
template <class V>
bool TSndEnvelope<V>::AddKey (V value, uint32_t time) {
    if (m_keys.Count() && time < m_keys.Last().time)
        return false;
    if (!m_keys.Count() && time > 0)
        m_keys.Add(SndEnvelopeKey<V>{ value, 0 });
    m_keys.Add(SndEnvelopeKey<V>{ value, time });
    return true;
}

template <class V>
V TSndEnvelope<V>::Step (uint32_t dt) {
    ASSERT(m_keys.Count());
    m_elapsed += dt;
    while (m_index + 1 < m_keys.Count()) {
        const SndEnvelopeKey<V> & key  = m_keys[m_index];
        const SndEnvelopeKey<V> & next = m_keys[m_index + 1];
        if (m_elapsed < next.time) {
            const float t = (float)(m_elapsed - key.time) / (float)(next.time - key.time);
            return (V)((float)key.value + t * (float)(next.value - key.value));
        }
        ++m_index;
    }
    return m_keys[m_index].value;
}
