// Stand-ins for the parts of the sound system that come later: the decode thread, sound
// scripts, music, reverb environments and lip sync. Each keeps the interface its callers
// use (sndlocal.h), so that the real parts replace this file without touching them.
//
// What stands in: a whole-file decode runs at once on the calling thread and its task is
// complete at the first poll; a stream task never completes (its sound waits); a fade-out
// lets its sound go at once; script files compile to no code (their entries keep no
// data); music, environments and lip sync do nothing.
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/sndlocal.h"

namespace {

const uint8_t  HEADER_MAGIC[3]    = { 'A', 'M', 'P' };
const uint32_t HEADER_BYTES       = 11;
const uint32_t DECODE_BLOCK_BYTES = 4608;   // one frame at most
const uint32_t PCM_RESERVE_FACTOR = 16;

unsigned s_inFlight;                        // whole-file decodes whose tasks live

uint32_t ReadU32 (const uint8_t * p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

class CDecodeTask : public CRefObject {
public:
    CDecodeTask (bool stream) : m_sound(nullptr), m_bufferSize(0), m_format(), m_complete(false), m_stream(stream) {
        if (!m_stream)
            ++s_inFlight;
    }
    ~CDecodeTask () override {
        if (m_sound)
            SndGetDevice()->ReleaseSound(m_sound);
        if (!m_stream)
            --s_inFlight;
    }

    void Decode (const void * data, uint32_t bytes, uint32_t flags);

    SndDeviceSound * m_sound;
    uint32_t         m_bufferSize;
    WAVEFORMATEX     m_format;
    bool             m_complete;
    bool             m_stream;
};

// The whole file into PCM, less the header's skips, into a device sound.
void CDecodeTask::Decode (const void * data, uint32_t bytes, uint32_t flags) {
    m_complete = true;
    const uint8_t * frames = (const uint8_t *)data;
    uint32_t frameBytes = bytes;
    uint32_t lead = 0, trail = 0;
    SndReadFileHeader(&frames, &frameBytes, &lead, &trail);

    Mp3Stream * mp = (Mp3Stream *)MemAlloc(sizeof(Mp3Stream), 0, __FILE__, __LINE__);
    CByteArray pcm;
    bool tooLong = false;
    if (Mp3Open(mp, frames, frameBytes, &m_format)) {
        // The file's data decides how much PCM comes: it is bounded before it is made.
        const uint32_t limit = SndGetDecodeLimit();
        const uint64_t reserve = (uint64_t)bytes * PCM_RESERVE_FACTOR;
        pcm.SetAllocCount(reserve < limit ? (unsigned)reserve : limit, 0);
        for (;;) {
            if ((uint64_t)pcm.Count() + DECODE_BLOCK_BYTES > limit) {
                tooLong = true;
                break;
            }
            void * dst = pcm.AddCount(DECODE_BLOCK_BYTES);
            unsigned left = DECODE_BLOCK_BYTES;
            const int result = Mp3Decode(mp, &dst, &left);
            pcm.SetCount(pcm.Count() - left);
            if (result != 1)
                break;
        }
    }
    MemFree(mp);
    if (tooLong) {
        LogMsg(SND_LOG_WARNING, "Sound: decoded data exceeds %u bytes", SndGetDecodeLimit());
        return;
    }

    const uint64_t sampleBytes = m_format.wBitsPerSample / 8;
    const uint64_t leadBytes = lead * sampleBytes;
    const uint64_t trailBytes = trail * sampleBytes;
    if (leadBytes + trailBytes > pcm.Count()) {
        LogMsg(SND_LOG_WARNING, "Sound: skips of %u and %u samples exceed the %u decoded bytes", lead, trail, pcm.Count());
        return;
    }
    m_bufferSize = pcm.Count() - (uint32_t)(leadBytes + trailBytes);
    if (m_bufferSize)
        m_sound = SndGetDevice()->CreateSound(flags, &m_format, m_bufferSize, pcm.Ptr() + leadBytes);
}

} // namespace

//============================================================================
// Decoding and sound files
//============================================================================
bool SndDecodeStart () {
    Mp3Startup();
    return true;
}

void SndDecodeStop () {}
void SndDecodeCollect () {}

unsigned SndDecodeGetInFlight () {
    return s_inFlight;
}

HDecodeTask SndDecodeCreate (HFile, const void * data, uint32_t bytes, uint32_t flags, SndLipAnalyser *) {
    ASSERT(data);
    CDecodeTask * task = new CDecodeTask((flags & SND_FLAG_STREAMING) != 0);
    if (!task->m_stream)
        task->Decode(data, bytes, flags);
    return HandleCreate(task, "HDecodeTask", HANDLE_KEY_DECODE);
}

bool SndDecodePoll (HDecodeTask * handle, SndDeviceSound ** sound, uint32_t * bufferSize, WAVEFORMATEX * format) {
    ASSERT(format);
    *sound = nullptr;
    CDecodeTask * task = static_cast<CDecodeTask *>(HandleGetObject(*handle, HANDLE_KEY_DECODE));
    if (!task) {
        HandleCloseSafe(*handle);
        *handle = nullptr;
        return true;
    }
    if (!task->m_complete)
        return false;
    if (task->m_sound) {
        SndGetDevice()->AddRefSound(task->m_sound);
        *sound = task->m_sound;
        *bufferSize = task->m_bufferSize;
        *format = task->m_format;
    }
    if (!task->m_stream || !task->m_sound) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return true;
}

void SndDecodeFadeOut (SndDeviceSound * sound, uint32_t, int) {
    ASSERT(sound);
    // The task's own reference, let go at once: the sound stops with its last owner.
    SndGetDevice()->AddRefSound(sound);
    SndGetDevice()->ReleaseSound(sound);
}

bool SndReadFileHeader (const uint8_t ** data, uint32_t * bytes, uint32_t * lead, uint32_t * trail) {
    *lead = *trail = 0;
    if (*bytes < HEADER_BYTES || MemCmp(*data, HEADER_MAGIC, sizeof(HEADER_MAGIC)))
        return false;
    *lead  = ReadU32(*data + 3);
    *trail = ReadU32(*data + 7);
    *data  += HEADER_BYTES;
    *bytes -= HEADER_BYTES;
    return true;
}

bool SndDecodeShouldStream (const void * data, uint32_t bytes, uint32_t flags) {
    if (bytes <= SND_STREAM_MIN_BYTES)
        return false;
    const uint8_t * frames = (const uint8_t *)data;
    uint32_t lead, trail;
    SndReadFileHeader(&frames, &bytes, &lead, &trail);
    // Skips cannot be applied to a stream: looping or timed sounds with skips decode whole.
    return !((lead || trail) && (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)));
}

//============================================================================
// Scripts
//============================================================================
HSndScriptCode    SndScriptCompile (const wchar_t *, HRiff) { return nullptr; }
HSndScriptContext SndScriptCreateContext (HSndScriptCode, const float *, float, uint32_t) { return nullptr; }
uint32_t          SndScriptRun (HSndScriptContext) { return 0; }
void              SndScriptStop (HSndScriptContext, uint32_t) {}
void              SndScriptSetPosition (HSndScriptContext, const float *) {}
void              SndScriptSetVolume (HSndScriptContext, float) {}
void              SndScriptSetVariable (HSndScriptContext, uint32_t, int) {}
bool              SndScriptTakeEvent (HSndScriptContext) { return false; }
float             SndScriptGetLipLevel (HSndScriptContext) { return 0; }
void              SndScriptReset (HSndScriptContext) {}

//============================================================================
// Music
//============================================================================
HMusic SndPlayMusic (const wchar_t *, const SndPlayInfo & info) {
    ASSERT(!(info.flags & SND_FLAG_NO_HANDLE));
    return nullptr;
}
void SndMusicStep () {}
void SndStopMusic () {}
void SndStopMusicFade (uint32_t) {}
void SndDestroyAllMusic () {}
void SndMusicRelevel (unsigned) {}

//============================================================================
// Reverb environments and occlusion
//============================================================================
bool SndLoadEnvironments (const wchar_t *) { return false; }
void SndResetEnvironment () {}
void SndAddEnvironmentSound (CSoundImp *) {}
void SndRemoveEnvironmentSound (CSoundImp *) {}
void SndBlendEnvironment () {}
void SndComputeSoundEnvironment (const float *, int, SndSoundEnvironment *, float *, float *) {}
void SndStepReverbFader () {}
void SndFreeEnvironments () {}

//============================================================================
// Lip sync and the outside music library
//============================================================================
SndLipAnalyser * SndCreateLipAnalyser () { return nullptr; }
void  SndLipRelease (SndLipAnalyser *) {}
void  SndLipResetRead (SndLipAnalyser *) {}
float SndLipRead (SndLipAnalyser *, uint32_t) { return 0; }
void  SndMusicLibrarySetValue (uint32_t, int) {}
