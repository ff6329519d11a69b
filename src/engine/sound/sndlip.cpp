// Lip sync and the outside music library.
//
// The analyser turns the PCM that decode tasks make of a lip-synced sound into a mouth
// opening per millisecond: a spring follows each millisecond's peak, and the game
// thread reads the levels back at the pace the sound plays. Process runs on the decode
// thread, the reads on the game thread: one lock of the analyser's guards its ring.
//
// The music library is another vendor's optional program library, found through the
// registry and loaded by its full path. Everything it answers is checked: a format this
// system cannot play gives no stream, and data answers larger than asked are cut.
#include <windows.h>
#include <atomic>
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "engine/sound/sndlocal.h"

//============================================================================
// The analyser
//============================================================================
struct SndLipAnalyser {
    // Starts at one for the creator. The release that takes it from one to zero deletes the
    // analyser, so each holder must pair its own SndLipAddRef with one SndLipRelease.
    std::atomic<int32_t> m_refCount;
    CCritSect            m_lock;
    WAVEFORMATEX         m_format;
    // Slots in the ring, one level per closed block. Zero is legal and means no ring: the
    // positions are then not advanced, because the wrap would divide by zero.
    uint32_t             m_ringSize;
    uint32_t             m_advance;
    TArray<float>        m_ring;
    uint32_t             m_read;
    uint32_t             m_write;
    uint32_t             m_samplesPerBlock;
    uint32_t             m_blockSamples;
    float                m_peak;
    float                m_level;
    float                m_velocity;
    // Until the first SndLipProcess call sets this, SndLipRead answers m_level and leaves the read
    // position where it is.
    bool                 m_ready;
};

namespace {

// Slot at which reading begins, wrapped to the ring: 200 in a ring of 1000, but 50 in a ring of
// 150.
const uint32_t LIP_READ_START = 200;
const float    LIP_GAIN       = 0.9f;
// Both limits apply per block, so the mouth opens faster than it closes. From rest under a steady
// full-scale peak the speed grows by 0.00009 a block, and the level reaches 0.4 at the 94th block
// (0.00009 * 94 * 95 / 2 = 0.402, cut to 0.4).
const float    LIP_ACCEL_MIN  = -0.00004f;
const float    LIP_ACCEL_MAX  = 0.00009f;
const float    LIP_LEVEL_MAX  = 0.4f;

void ResetReadLocked (SndLipAnalyser * lip) {
    lip->m_read = lip->m_ringSize ? LIP_READ_START % lip->m_ringSize : 0;
}

// Ends one block: moves the spring a step towards the block's peak, stores the new level and
// clears the block's count and peak. Level and velocity carry over, which is what makes the curve
// smooth. The caller holds m_lock.
void CloseBlock (SndLipAnalyser * lip) {
    // The pull is the distance to the scaled peak less the current speed, which damps the motion.
    // A peak of 16384 asks for 0.45; from rest that is far above the limit, so the step becomes
    // 0.00009.
    float accel = LIP_GAIN * lip->m_peak / 32768.0f - lip->m_level - lip->m_velocity;
    accel = accel < LIP_ACCEL_MIN ? LIP_ACCEL_MIN : accel > LIP_ACCEL_MAX ? LIP_ACCEL_MAX : accel;
    lip->m_velocity += accel;
    lip->m_level += lip->m_velocity;
    if (lip->m_level < 0) {
        lip->m_level = 0;
        // Speed is dropped at either end stop. Kept, it would have to be worked off, a tiny step
        // per block, before the level could leave the stop again.
        lip->m_velocity = 0;
    }
    else if (lip->m_level > LIP_LEVEL_MAX) {
        lip->m_level = LIP_LEVEL_MAX;
        lip->m_velocity = 0;
    }
    if (lip->m_ringSize) {
        // The writer does not look at m_read, so a full turn of the ring overwrites levels that
        // were not read.
        lip->m_ring[lip->m_write] = lip->m_level;
        lip->m_write = (lip->m_write + 1) % lip->m_ringSize;
    }
    lip->m_blockSamples = 0;
    lip->m_peak = 0;
}

} // namespace

// The caller gets the first reference. Until SndLipPrepare sets a block length, that length is
// zero and each sample closes a block, with no ring to store the level in.
SndLipAnalyser * SndCreateLipAnalyser () {
    SndLipAnalyser * lip = new SndLipAnalyser();
    lip->m_refCount.store(1);
    lip->m_format = WAVEFORMATEX();
    lip->m_ringSize = 0;
    lip->m_advance = 0;
    lip->m_read = LIP_READ_START;
    lip->m_write = 0;
    lip->m_samplesPerBlock = 0;
    lip->m_blockSamples = 0;
    lip->m_peak = 0;
    lip->m_level = 0;
    lip->m_velocity = 0;
    lip->m_ready = false;
    return lip;
}

void SndLipAddRef (SndLipAnalyser * lip) {
    lip->m_refCount.fetch_add(1);
}

void SndLipRelease (SndLipAnalyser * lip) {
    // fetch_sub gives the count before the subtraction, so just one of several releasing threads
    // sees 1 and deletes.
    const int32_t prev = lip->m_refCount.fetch_sub(1);
    ASSERT(prev > 0);
    if (prev == 1) {
        ASSERT(!lip->m_refCount.load() && "!m_refCount");
        delete lip;
    }
}

void SndLipPrepare (SndLipAnalyser * lip, const WAVEFORMATEX * format, uint32_t ringSize) {
    ASSERT(format && "wfx");
    lip->m_lock.Enter();
    lip->m_format = *format;
    // Set before ResetReadLocked, which wraps the start position by this size.
    lip->m_ringSize = ringSize;
    ResetReadLocked(lip);
    lip->m_write = 0;
    // The ring is emptied and added anew as zeros, so a slot that is read before it is written
    // gives a closed mouth. Level and velocity are left as they were.
    lip->m_ring.SetAllocCount(0, 0);
    if (ringSize)
        MemZero(lip->m_ring.AddCount(ringSize), ringSize * sizeof(float));
    // Integer division: 44100 Hz gives 44 samples a block, 22050 Hz gives 22.
    lip->m_samplesPerBlock = format->nSamplesPerSec / 1000;
    lip->m_blockSamples = 0;
    lip->m_peak = 0;
    lip->m_lock.Leave();
}

// Cuts the PCM into blocks that may span calls: count and peak stay in the analyser, so a buffer
// can end in mid-block and the next call goes on from there. The lock is held for the whole
// buffer, and a reader waits that long.
void SndLipProcess (SndLipAnalyser * lip, const void * pcm, uint32_t bytes) {
    // Whole samples only: an odd last byte is not half a sample.
    const uint32_t n = bytes / 2;
    const uint8_t * p = (const uint8_t *)pcm;
    lip->m_lock.Enter();
    for (uint32_t i = 0; i < n; ++i) {
        // A full block is closed by the sample after it, so the last full block of a buffer
        // reaches the ring with the next call's first sample.
        if (lip->m_blockSamples >= lip->m_samplesPerBlock)
            CloseBlock(lip);
        // Built from two bytes, low one first, so pcm needs no alignment. Bytes 00 80 give -32768,
        // and since the negation below is done in int, its magnitude 32768 does not overflow.
        const int sample = (int16_t)(p[2 * i] | p[2 * i + 1] << 8);
        const float magnitude = (float)(sample < 0 ? -sample : sample);
        if (magnitude > lip->m_peak)
            lip->m_peak = magnitude;
        ++lip->m_blockSamples;
    }
    lip->m_ready = true;
    lip->m_lock.Leave();
}

void SndLipResetRead (SndLipAnalyser * lip) {
    lip->m_lock.Enter();
    ResetReadLocked(lip);
    lip->m_lock.Leave();
}

// Answers the level at the read position, then moves on by advanceMs slots, one slot standing for
// a millisecond.
float SndLipRead (SndLipAnalyser * lip, uint32_t advanceMs) {
    lip->m_lock.Enter();
    lip->m_advance = advanceMs;
    float level;
    // With no time passed, or no PCM seen yet, the spring's latest level is the answer and the
    // position stays.
    if (!lip->m_advance || !lip->m_ready)
        level = lip->m_level;
    else if (lip->m_read == lip->m_write || !lip->m_ringSize)
        level = 0;
    else {
        level = lip->m_ring[lip->m_read];
        // The advance stops at the write position. With read at 200, write at 205 and an advance
        // of 16, the answer is slot 200's level and the position ends at 205; further reads give 0
        // until more blocks are closed.
        for (uint32_t i = 0; i < lip->m_advance && lip->m_read != lip->m_write; ++i)
            lip->m_read = (lip->m_read + 1) % lip->m_ringSize;
    }
    lip->m_lock.Leave();
    return level;
}

//============================================================================
// The outside music library
//============================================================================
namespace {

typedef int      (* ArtistryInitializeProc) ();
typedef void     (* ArtistryDestroyProc) ();
typedef void     (* ArtistrySetLoggingProc) ();
typedef int      (* ArtistryStartProc) (const uint32_t * block);
typedef void     (* ArtistryStopProc) ();
typedef int      (* ArtistryGetFormatProc) (WAVEFORMATEX * format);
typedef uint32_t (* ArtistryGetDataProc) (void * buffer, uint32_t bytes);
typedef int      (* ArtistryGetVolumeProc) (int instance);

const wchar_t LIBRARY_PROGRAM[] = L"Aubrel";
const wchar_t LIBRARY_VALUE[]   = L"MusicPath";
const wchar_t LIBRARY_FILE[]    = L"ds_Veldrune.dll";
const unsigned BLOCK_WORDS      = 6;
const unsigned EXPORTS          = 8;
// The order must match the EXPORT_ indices below. Loading fails if one of these names is missing
// from the library.
const char * const s_exportNames[EXPORTS] = {
    "ArtistryInitialize", "ArtistryDestroy", "ArtistrySetLogging", "ArtistryStart",
    "ArtistryStop", "ArtistryGetFormat", "ArtistryGetData", "ArtistryGetVolume",
};
const unsigned EXPORT_INITIALIZE = 0, EXPORT_DESTROY = 1, EXPORT_START = 3, EXPORT_STOP = 4,
               EXPORT_GET_FORMAT = 5, EXPORT_GET_DATA = 6, EXPORT_GET_VOLUME = 7;

const uint32_t RATE_MIN = 8000;
const uint32_t RATE_MAX = 48000;

HMODULE               s_library;
FARPROC               s_exports[EXPORTS];
int                   s_state;
// The current instance, 0 for none. Atomic because the decode thread compares against it while the
// game thread starts and stops instances.
std::atomic<uint32_t> s_instance;
// Handed to the library by SndMusicLibraryStart. SndMusicLibrarySetValue fills words 1 and 2,
// SndMusicLibrarySetParams words 3 to 5.
uint32_t              s_block[BLOCK_WORDS] = { 1, 0, 0, 0, 0, 0 };

template <class P>
P Export (unsigned index) {
    return reinterpret_cast<P>(reinterpret_cast<void *>(s_exports[index]));
}

// The library's own shutdown must run before FreeLibrary, as the export pointers lead into its
// code. Pointers and handle are cleared, so a second call finds nothing to do.
void Unbind () {
    if (s_exports[EXPORT_DESTROY])
        Export<ArtistryDestroyProc>(EXPORT_DESTROY)();
    MemZero(s_exports, sizeof(s_exports));
    if (s_library)
        FreeLibrary(s_library);
    s_library = nullptr;
    s_instance.store(0);
}

bool IsCurrent (uint32_t instance) {
    // Zero is refused first: otherwise the 0 of a failed start would match the 0 that means no
    // instance.
    return instance && instance == s_instance.load();
}

} // namespace

bool SndMusicLibraryLoad () {
    s_state = SND_LIBRARY_NONE;
    wchar_t folder[MAX_PATH];
    OsRegReadProgramString(LIBRARY_PROGRAM, LIBRARY_VALUE, folder, MAX_PATH);
    if (!folder[0])
        return false;
    // Set ahead of the checks, so each failure from here on leaves this state; success alone
    // changes it to ready.
    s_state = SND_LIBRARY_UNUSABLE;
    // Only a full path: a relative one would be looked for in the working folder. Its
    // own dependencies are looked for beside it.
    if (PathIsRelative(folder) || StrLen(folder) + ARRSIZE(LIBRARY_FILE) + 1 > MAX_PATH) {
        LogMsg(SND_LOG_WARNING, "Sound: music library folder '%S' is not a full path", folder);
        return false;
    }
    // The length test left room: ARRSIZE(LIBRARY_FILE) is 16 with its terminator, plus one for a
    // separator, so a folder of 243 characters just fits the 260 of MAX_PATH.
    wchar_t path[MAX_PATH];
    PathCombine(path, folder, LIBRARY_FILE, MAX_PATH);
    s_library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    bool bound = s_library != nullptr;
    // Stops at the first name not found, and the library is initialised once all of them are
    // bound.
    for (unsigned i = 0; bound && i < EXPORTS; ++i) {
        s_exports[i] = GetProcAddress(s_library, s_exportNames[i]);
        bound = s_exports[i] != nullptr;
    }
    if (bound && Export<ArtistryInitializeProc>(EXPORT_INITIALIZE)()) {
        s_state = SND_LIBRARY_READY;
        return true;
    }
    Unbind();
    return false;
}

void SndMusicLibraryUnload () {
    Unbind();
    // The unusable state outlives the unload, so callers can still tell a library that failed from
    // one that was not configured.
    if (s_state != SND_LIBRARY_UNUSABLE)
        s_state = SND_LIBRARY_NONE;
}

int SndGetMusicLibraryState () {
    return s_state;
}

void SndMusicLibrarySetParams (int p1, int p2, int p3) {
    s_block[3] = (uint32_t)p1;
    s_block[4] = (uint32_t)p2;
    s_block[5] = (uint32_t)p3;
}

void SndMusicLibrarySetValue (uint32_t key, int value) {
    if (key == SND_KEY_MUSIC_VALUE)
        s_block[1] = (uint32_t)value;
    else if (key == SND_KEY_MUSIC_AREA)
        s_block[2] = (uint32_t)value;
}

const uint32_t * SndMusicLibraryGetBlock () {
    // This is the live block, not a copy: later set calls show through the pointer.
    return s_block;
}

uint32_t SndMusicLibraryStart () {
    // The export is tested because this may be called with no library loaded; the caller then gets
    // 0, as when the library refuses to start.
    if (!s_exports[EXPORT_START] || !Export<ArtistryStartProc>(EXPORT_START)(s_block))
        return 0;
    s_state = SND_LIBRARY_STARTED;
    // Starting again without a stop raises the number, and the earlier instance is no longer
    // current.
    const uint32_t instance = s_instance.load() + 1;
    s_instance.store(instance);
    return instance;
}

void SndMusicLibraryStop (uint32_t instance) {
    if (!IsCurrent(instance))
        return;
    // Needs no null test: a nonzero instance comes from SndMusicLibraryStart, which requires the
    // export table to be filled.
    Export<ArtistryStopProc>(EXPORT_STOP)();
    s_instance.store(0);
    s_state = SND_LIBRARY_READY;
}

bool SndMusicLibraryGetFormat (uint32_t instance, WAVEFORMATEX * format) {
    if (!IsCurrent(instance) || !Export<ArtistryGetFormatProc>(EXPORT_GET_FORMAT)(format))
        return false;
    // Only what the devices and the ring can take: 16-bit PCM, mono or stereo.
    const bool valid = format->wFormatTag == WAVE_FORMAT_PCM && format->wBitsPerSample == 16
        && (format->nChannels == 1 || format->nChannels == 2)
        && format->nSamplesPerSec >= RATE_MIN && format->nSamplesPerSec <= RATE_MAX;
    if (!valid) {
        LogMsg(SND_LOG_WARNING, "Sound: music library format refused (tag %u, %u channels, %u Hz, %u bits)",
            (unsigned)format->wFormatTag, (unsigned)format->nChannels, (unsigned)format->nSamplesPerSec,
            (unsigned)format->wBitsPerSample);
        return false;
    }
    // The derived fields are worked out here from the checked ones, not taken from the library:
    // 44100 Hz stereo gives a block of 4 bytes and 176400 bytes a second.
    format->nBlockAlign = (WORD)(format->nChannels * 2);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    format->cbSize = 0;
    return true;
}

// Asks again until the buffer is full or the library gives nothing, so a short return means it had
// no more for now. Asked for 4096 bytes and given 1500, it asks for the remaining 2596.
uint32_t SndMusicLibraryGetData (uint32_t instance, void * buffer, uint32_t bytes) {
    if (!IsCurrent(instance))
        return 0;
    uint8_t * dst = (uint8_t *)buffer;
    uint32_t written = 0;
    while (written < bytes) {
        const uint32_t left = bytes - written;
        uint32_t given = Export<ArtistryGetDataProc>(EXPORT_GET_DATA)(dst + written, left);
        if (!given)
            break;
        if (given > left) {
            LogMsg(SND_LOG_WARNING, "Sound: music library gave %u bytes for %u", given, left);
            // Without the cut the returned count could exceed bytes.
            given = left;
        }
        written += given;
    }
    return written;
}

int SndMusicLibraryGetVolume (uint32_t instance) {
    if (!IsCurrent(instance))
        return 0;
    // StepOpening in the music code takes this as the track's volume offset.
    return Export<ArtistryGetVolumeProc>(EXPORT_GET_VOLUME)((int)instance);
}
