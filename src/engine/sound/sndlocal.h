// Private to engine/sound: the state and interfaces the sound system's parts share (the
// system, sounds and voices, categories, the cache, decoding, scripts, music, reverb and
// lip sync).
// Game thread only unless a line says otherwise.
#pragma once
#include <windows.h>
#include <mmreg.h>
#include <cstdint>
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/random.h"
#include "base/services/riff.h"
#include "engine/sound/snd.h"
#include "engine/sound/snddevice.h"

const int SND_LOG_WARNING = 2;

typedef HHandle HDecodeTask;
typedef HHandle HSndScriptCode;
typedef HHandle HSndScriptContext;
typedef HHandle HMusic;

class CSoundImp;
class CSoundHandle;
class CSndCacheImp;
class SndCategory;
struct SndLipAnalyser;
struct SndFileData;

//============================================================================
// The system (snd.cpp)
//============================================================================
struct SndQualityPreset {
    uint32_t decodesAllowed;              // whole-file decodes in flight at once
    uint32_t faderIntervalMs;             // also the envelope step
    uint32_t listenerIntervalSoftwareMs;
    uint32_t listenerIntervalOtherMs;
    uint32_t decodeBlocks;                // per decode-thread pass
    float    moveThresholdSq;             // squared units
    float    turnThreshold;               // cosine
};
const unsigned SND_QUALITIES = 5;

// A level that fades towards a scale of 0..1 over time (the type faders, the reverb fader).
struct SndTypeFader {
    float    masterScale = 1.0f;
    float    fadeStart = 1.0f;
    float    fadeTarget = 1.0f;
    uint32_t fadeStartMs = 0;
    uint32_t fadeEndMs = 0;
    int      level = 0;
    bool     changed = false;
};
void SndFaderFade (SndTypeFader * fader, float scale, uint32_t ms);
void SndFaderUpdate (SndTypeFader * fader);

// The sound clock read now (any thread), not the update's time.
uint32_t      SndReadClockMs ();

const SndQualityPreset & SndGetPreset ();
void          SndMarkPassDue ();
const float * SndGetListenerPosition ();
float         SndGetMaxScaleSq ();           // maximum-distance scale squared
float         SndGetMaxDistanceSq ();        // (maximum-distance scale x default range) squared
CRandom *     SndGetRandom ();
bool          SndIsFmodDevice ();
// 0 all hardware, 1 hardware with few 2-D voices, 2 software (SndSetHardware3d).
const int SND_VOICE_MODE_HARDWARE     = 0;
const int SND_VOICE_MODE_HARDWARE_FEW = 1;
const int SND_VOICE_MODE_SOFTWARE     = 2;
int           SndGetVoiceMode ();
// The closing lines of a device's report: voice counts, the reverb level's name and the
// device count.
void          SndAppendDeviceCounts (TArray<char> * report, int voices3d, int voices2d, int eaxLevel, int devices);
// -10000 while the window is inactive without global focus; else type level + user
// volume + volume offset + category volume, clamped to -10000..0.
int           SndGetSoundLevel (const SndPlayInfo & info);
unsigned      SndGetPhysicalMemoryMb ();
// A path as logs show it: an archive file id as "%#08x", a file path as it is.
const unsigned SND_PATH_TEXT_CHARS = 16;
const wchar_t * SndPathText (const wchar_t path[], wchar_t buffer[SND_PATH_TEXT_CHARS]);

//============================================================================
// Categories (sndcategory.cpp)
//============================================================================
const uint32_t SND_CATEGORY_DEFAULT = 0xD2FA8D3F;   // sounds without a category
const uint32_t SND_CATEGORY_MUSIC   = 0x300A2B5B;
const unsigned SND_CATEGORY_NAME_BYTES = 8;

class SndCategory {
public:
    uint32_t               m_id;
    THashLink<SndCategory> m_link;
    int                    m_volume;          // added to every sound's level
    int                    m_effects;         // reverb send, -10000 none
    int                    m_playing;         // counted sounds that play
    int                    m_maxSounds;
    int                    m_limit;           // current limit
    int                    m_minSounds;
    int                    m_soundType;       // for sounds that arrive with type 0
    int                    m_3dMode;          // 0 2-D, 1 3-D, 2 3-D and moving
    int                    m_solo;
    int                    m_mute;
    char                   m_name[SND_CATEGORY_NAME_BYTES];

    int  GetVolume () const     { return m_volume; }
    int  GetEffects () const    { return m_effects; }
    int  GetLimit () const      { return m_limit; }
    int  GetNumPlaying () const { return m_playing; }
    void AddPlaying ()          { ++m_playing; }
    void RemovePlaying ()       { ASSERT(m_playing > 0); --m_playing; }
    int  GetSoundType () const  { return m_soundType; }
    int  Get3dMode () const     { return m_3dMode; }
    void UpdateLimit (float fraction, bool soloActive);
};

SndCategory * SndGetCategory (uint32_t id);          // unknown ids: the default category
SndCategory * SndFindOrCreateCategory (uint32_t id);
void          SndUpdateCategoryLimits (float fraction);
void          SndDestroyCategories ();

//============================================================================
// Sounds and voices (sndsound.cpp)
//============================================================================
class CSoundImp {
public:
    static void * operator new (size_t bytes);
    static void   operator delete (void * block);

    CSoundImp (CSndCacheImp * entry, CSoundHandle * handle, const SndPlayInfo & info, uint32_t flags);
    ~CSoundImp ();
    CSoundImp (const CSoundImp &) = delete;
    CSoundImp & operator= (const CSoundImp &) = delete;

    void  DetachHandle ();
    void  SetPosition (const float position[3]);
    void  SetVolume (float volume);
    bool  IsVirtual () const          { return m_virtual; }
    bool  HasDeviceSound () const     { return m_buffer != nullptr; }
    bool  HasScript () const          { return m_context != nullptr; }
    bool  StartStream ();
    bool  Start ();
    bool  IsPlaying ();
    void  StartScript (HSndScriptCode code);
    void  UpdateTypeVolume (unsigned type);
    float GetLipLevel ();
    void  Relevel ();
    uint32_t Flags () const           { return m_info.flags; }
    void  ComputeEnvironment ();

    TLink<CSoundImp>    m_entryLink;       // in the cache entry's sounds
    TLink<CSoundImp>    m_checkLink;       // s_checkSnd: non-looping sounds that started
    TLink<CSoundImp>    m_envelopeLink;
    TLink<CSoundImp>    m_loop3dLink;
    TPriority           m_voiceItem;       // priority: the voice rank
    TPriority           m_timerItem;       // priority: the script's wake time
    SndPlayInfo         m_info;
    float               m_distSq;          // to the listener, at the last voice pass
    CSoundHandle *      m_handle;
    SndDeviceSound *    m_buffer;
    HSndScriptContext   m_context;
    CSndCacheImp *      m_entry;
    uint32_t            m_startMs;
    uint32_t            m_envelopeMs;
    uint32_t            m_lipMs;
    HDecodeTask         m_decodeTask;      // own stream
    bool                m_virtual;
    SndSoundEnvironment m_environment;
    float               m_nextTestTime;    // seconds; 0: never tested
    float               m_occlusionTarget;
    SndCategory *       m_category;
    unsigned            m_startSerial;     // the cache's start pass that last tried it

private:
    friend void SndVoicePass ();
    void MakeVirtual ();
    void SetBuffer (SndDeviceSound * buffer);
    void PlayVoice ();
};

CSoundImp * SndCreateSound (CSndCacheImp * entry, CSoundHandle * handle, const SndPlayInfo & info, uint32_t flags);
bool  SndIsAudible (const SndPlayInfo & info, float * distSq);
int   SndVoiceRank (uint32_t flags);
void  SndVoicePass ();
void  SndCheckFinished ();
void  SndRunScripts ();
void  SndStepEnvelopes ();
void  SndUpdateVoiceEnvironments ();
void  SndDestroyAllSounds ();
void  SndResetSounds ();
void  SndFadeOutVoices (uint32_t fadeMs);
void  SndRelevelVoices ();
unsigned SndGetVoiceCount ();         // voices that are not streams
unsigned SndGetStreamCount ();
unsigned SndGetScriptCount ();
void  SndAddStreamCount (int delta);

//============================================================================
// The cache (sndcache.cpp)
//============================================================================
const unsigned SND_PATH_CHARS = 260;
const uint32_t SND_CACHE_KEY_FLAGS = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;
const uint32_t SND_STREAM_MIN_BYTES = 262144;   // larger data is streamed
// Sound files are archived data: a file decoded whole may make no more PCM than this
// (about twelve minutes of 44.1 kHz stereo), else its sound is dropped with a warning.
const uint32_t SND_DECODE_MAX_BYTES = 128 * 1024 * 1024;
uint32_t SndGetDecodeLimit ();

class CSndCacheImp {
public:
    static void * operator new (size_t bytes);
    static void   operator delete (void * block);

    CSndCacheImp (const wchar_t path[], uint32_t key, uint32_t flags);
    ~CSndCacheImp ();
    CSndCacheImp (const CSndCacheImp &) = delete;
    CSndCacheImp & operator= (const CSndCacheImp &) = delete;

    void   AttachSound (CSoundImp * sound);
    void   DetachSound (CSoundImp * sound);
    void   ReleaseStreamBytes ();
    const WAVEFORMATEX & GetFormat () const { return m_format; }
    const wchar_t * GetPath () const        { return m_path; }
    uint32_t GetFlags () const              { return m_flags; }
    SndDeviceSound * CreateVoiceSound ();
    HDecodeTask CreateDecodeTask ();
    bool   PollDecodeTask (HDecodeTask * task, SndDeviceSound ** sound);
    void   MarkNoData ();
    void   AddStreamBytes ();
    void   LipTick (uint32_t ms);
    float  GetLipLevel () const             { return m_lipLevel; }
    bool   HasScript () const               { return m_script != nullptr; }

    void   Open ();
    void   LoadStep ();
    void   Relevel (unsigned type);
    bool   Matches (const wchar_t path[], uint32_t key, uint32_t flags) const;

    THashLink<CSndCacheImp> m_hash;
    uint32_t                m_key;             // case-insensitive path hash and the 0x700 bits
    TLink<CSndCacheImp>     m_pendingLink;
    TLink<CSndCacheImp>     m_lruLink;         // s_lru, or s_drop
    TList<CSoundImp>        m_sounds;
    HFile                   m_file;
    bool                    m_valid;
    WAVEFORMATEX            m_format;
    uint32_t                m_flags;
    SndDeviceSound *        m_buffer;
    uint32_t                m_cacheBytes;
    HSndScriptCode          m_script;
    SndFileData *           m_fileData;        // the locked file, shared with streams
    const void *            m_data;            // its bytes
    unsigned                m_dataBytes;
    uint32_t                m_bufferSize;
    HDecodeTask             m_decodeTask;      // whole-file decode
    SndLipAnalyser *        m_lip;
    float                   m_lipLevel;
    bool                    m_dropWhenUnused;  // no data for a passing reason: not kept once unused
    wchar_t                 m_path[SND_PATH_CHARS];

private:
    void LoadData ();
    bool FinishDecode ();
    void StartSounds ();
    bool HasWaitingSound ();
    void CloseFile ();
    void DropBuffer ();
};

void     SndCachePlay (const wchar_t path[], CSoundHandle * handle, uint32_t flags, const SndPlayInfo & info);
void     SndCachePollPending ();
void     SndCacheEvict ();
void     SndCacheFlush ();
void     SndCacheShutdown ();
void     SndCacheSetBudget ();
uint32_t SndCacheGetBudget ();
void     SndCacheRelevelType (unsigned type);
uint32_t SndCacheGetBytes ();

//============================================================================
// Decoding and sound files (snddecode.cpp)
//============================================================================
typedef void (* SndDecodeDoneProc) (void * user);

bool        SndDecodeStart ();
void        SndDecodeStop ();
// A task over file data: with shared (data being its bytes) the task holds a reference
// to it, the one copy of the file; without, it keeps a copy of data of its own.
HDecodeTask SndDecodeCreate (SndFileData * shared, const void * data, uint32_t bytes, uint32_t flags,
    SndLipAnalyser * lip);
HDecodeTask SndDecodeCreateLibraryStream (uint32_t instance);
// A finished task hands over its sound (a reference of the caller's own), buffer size
// and format; a task that is not a stream, or has no sound, has its handle closed.
bool        SndDecodePoll (HDecodeTask * task, SndDeviceSound ** sound, uint32_t * bufferSize, WAVEFORMATEX * format);
// Called on the game thread when the task is destroyed (at once when it is gone); a task
// with one is collected as soon as it is done.
void        SndDecodeSetCallback (HDecodeTask task, SndDecodeDoneProc proc, void * user);
void        SndDecodeFadeOut (SndDeviceSound * sound, uint32_t ms, int baseLevel);
void        SndDecodeCollect ();
unsigned    SndDecodeGetInFlight ();
// Whether data (a sound file, header included) is streamed rather than decoded whole.
bool        SndDecodeShouldStream (const void * data, uint32_t bytes, uint32_t flags);
// Skips the optional "AMP" header: data and bytes move past it; the skips in samples.
bool        SndReadFileHeader (const uint8_t ** data, uint32_t * bytes, uint32_t * lead, uint32_t * trail);
#if defined(VD_TEST_BUILD)
// Wakes the decode thread and waits until a whole pass has run after the wake (tests and
// benches); false when no thread runs or the time ran out.
bool        SndDecodeSyncForTest (uint32_t timeoutMs);
// Whole-file decodes run to their end inside SndDecodeCreate, on the calling thread: for
// tests of the parts above decoding, which look at sounds right after playing them.
void        SndDecodeSetSynchronousForTest (bool on);
#endif

// A sound file's locked data, held once by the cache entry or music track that locked
// it and by every decode task that reads it: the file is unlocked and closed when the
// last holder lets go. References are taken and dropped on the game thread; the decode
// thread only reads the bytes.
SndFileData *   SndFileDataLock (HFile file);      // takes the file over (never null)
void            SndFileDataAddRef (SndFileData * data);
void            SndFileDataRelease (SndFileData * data);   // null is ignored
// The bytes (null when the file could not be read) and their count.
const void *    SndFileDataGet (const SndFileData * data, unsigned * bytes);

//============================================================================
// Scripts (sndscript.cpp)
//============================================================================
HSndScriptCode    SndScriptCompile (const wchar_t path[], HRiff riff);
HSndScriptContext SndScriptCreateContext (HSndScriptCode code, const float position[3], float range, uint32_t flags);
uint32_t          SndScriptRun (HSndScriptContext context);   // delay in ms; 0: finished
void              SndScriptStop (HSndScriptContext context, uint32_t fadeMs);
void              SndScriptSetPosition (HSndScriptContext context, const float position[3]);
void              SndScriptSetVolume (HSndScriptContext context, float volume);
void              SndScriptSetVariable (HSndScriptContext context, uint32_t key, int value);
int               SndScriptGetEvent (HSndScriptContext context);
bool              SndScriptTakeEvent (HSndScriptContext context);
float             SndScriptGetLipLevel (HSndScriptContext context);
void              SndScriptReset (HSndScriptContext context);

//============================================================================
// Music (sndmusic.cpp)
//============================================================================
HMusic SndPlayMusic (const wchar_t path[], const SndPlayInfo & info);
void   SndMusicStep ();
void   SndStopMusic ();
void   SndStopMusicFade (uint32_t ms);
void   SndDestroyAllMusic ();
void   SndMusicRelevel (unsigned type);
void   SndSetMusicVolume (HMusic music, float volume);
bool   SndIsMusicPlaying (HMusic music);

//============================================================================
// Reverb environments and occlusion (sndreverb.cpp)
//============================================================================
void SndResetEnvironment ();
void SndAddEnvironmentSound (CSoundImp * sound);
void SndRemoveEnvironmentSound (CSoundImp * sound);
void SndBlendEnvironment ();
void SndComputeSoundEnvironment (const float position[3], int effects, SndSoundEnvironment * environment,
         float * occlusionTarget, float * nextTestTime);
void SndFadeReverb (float scale, uint32_t ms);
void SndStepReverbFader ();
void SndFreeEnvironments ();
const SndEnvironment & SndGetCurrentEnvironment ();
bool SndMapIsCreated ();
bool SndMapQueryLineOfSight (const float from[3], const float to[3], uint32_t flags, float * fraction, float radius);

//============================================================================
// Lip sync and the outside music library (sndlip.cpp)
//============================================================================
SndLipAnalyser * SndCreateLipAnalyser ();
void  SndLipAddRef (SndLipAnalyser * lip);
void  SndLipRelease (SndLipAnalyser * lip);
void  SndLipPrepare (SndLipAnalyser * lip, const WAVEFORMATEX * format, uint32_t ringSize);
void  SndLipProcess (SndLipAnalyser * lip, const void * pcm, uint32_t bytes);   // decode thread
void  SndLipResetRead (SndLipAnalyser * lip);
float SndLipRead (SndLipAnalyser * lip, uint32_t advanceMs);

const int SND_LIBRARY_NONE     = 0;   // no library configured
const int SND_LIBRARY_UNUSABLE = 1;   // configured, not usable
const int SND_LIBRARY_READY    = 2;
const int SND_LIBRARY_STARTED  = 3;   // an instance was started

bool     SndMusicLibraryLoad ();
void     SndMusicLibraryUnload ();
int      SndGetMusicLibraryState ();
// The parameter block's last three words (script instruction 26).
void     SndMusicLibrarySetParams (int p1, int p2, int p3);
void     SndMusicLibrarySetValue (uint32_t key, int value);
const uint32_t * SndMusicLibraryGetBlock ();   // six words
// Operations on an instance that is not the current one do nothing and return 0.
uint32_t SndMusicLibraryStart ();
void     SndMusicLibraryStop (uint32_t instance);
bool     SndMusicLibraryGetFormat (uint32_t instance, WAVEFORMATEX * format);   // decode thread
uint32_t SndMusicLibraryGetData (uint32_t instance, void * buffer, uint32_t bytes);   // decode thread
int      SndMusicLibraryGetVolume (uint32_t instance);
