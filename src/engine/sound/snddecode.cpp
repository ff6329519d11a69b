// The decode thread, "DsDecodeThread": whole-file decodes, streams through ring buffers
// (from sound files or from the outside music library) and fade-outs run there, so that
// the game thread never waits for MPEG decoding. The game thread creates tasks, queues
// them and polls them through handles; the thread steps each queued task once per pass
// and sleeps until the nearest task wants its next step.
//
// The decode lock guards the queue, the done list and their links only: no task steps
// under it. The decode thread touches a task only while it is queued; the game thread
// destroys tasks from the done list, or after the thread has ended.
#include <objbase.h>
#include <atomic>
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/sndlocal.h"

namespace {

const uint8_t  HEADER_MAGIC[3]       = { 'A', 'M', 'P' };
const uint32_t HEADER_BYTES          = 11;
const uint32_t DECODE_BLOCK_BYTES    = 4608;   // one frame at most
const uint32_t PCM_RESERVE_FACTOR    = 16;
const uint32_t WAIT_WHOLE_MS         = 1;
const uint32_t WAIT_STREAM_MS        = 166;
const uint32_t WAIT_FADE_MS          = 50;
const uint32_t COLLECT_INTERVAL_MS   = 166;
const uint32_t STREAM_BLOCKS         = 152;
const uint32_t REFILL_GAP_BYTES      = 32;
const uint32_t LIBRARY_BUFFER_MS     = 4000;
const uint32_t LIBRARY_BLOCKS        = 100;
const uint32_t WAIT_FOREVER          = 0xFFFFFFFF;

SndDevice * Device () {
    return SndGetDevice();
}

class CDecodeRef;

//============================================================================
// Tasks
//============================================================================
class CDecodeTask {
public:
    explicit CDecodeTask (uint32_t flags, SndLipAnalyser * lip);
    virtual ~CDecodeTask ();
    CDecodeTask (const CDecodeTask &) = delete;
    CDecodeTask & operator= (const CDecodeTask &) = delete;

    virtual bool     Step () = 0;          // decode thread: whether more work is wanted
    virtual uint32_t GetWaitMs () = 0;

    TLink<CDecodeTask>        m_link;
    std::atomic<CDecodeRef *> m_handle;    // cleared when the handle closes
    uint32_t                  m_flags;
    SndDeviceSound *          m_sound;
    std::atomic<bool>         m_complete;
    uint32_t                  m_bufferSize;
    WAVEFORMATEX              m_format;
    SndLipAnalyser *          m_lip;
    std::atomic<SndDecodeDoneProc> m_doneProc;
    void *                    m_doneUser;
};

// The object behind an HDecodeTask: closing the handle lets go of it, which clears the
// task's back-pointer; the task lives on until it is collected.
class CDecodeRef : public CRefObject {
public:
    explicit CDecodeRef (CDecodeTask * task) : m_task(task) {}
    ~CDecodeRef () override {
        if (m_task)
            m_task->m_handle.store(nullptr);
    }
    CDecodeTask * m_task;
};

// A queue marker: never stepped.
class CMarkerTask : public CDecodeTask {
public:
    CMarkerTask () : CDecodeTask(0, nullptr) {}
    bool     Step () override      { return false; }
    uint32_t GetWaitMs () override { return WAIT_FOREVER; }
};

CCritSect          s_lock;             // s_queue, s_done and their links
TList<CDecodeTask> s_queue;
TList<CDecodeTask> s_done;
HANDLE             s_wake;             // auto-reset
void *             s_decodeThread;
std::atomic<bool>  s_running;
uint32_t           s_lastCollectMs;
bool               s_collectedOnce;
unsigned           s_inFlight;         // whole-file decodes whose tasks live
#if defined(VD_TEST_BUILD)
HANDLE             s_passEvent;        // manual-reset: set after every pass (SndDecodeSyncForTest)
std::atomic<unsigned> s_passesStarted;
std::atomic<unsigned> s_passesDone;
bool               s_synchronous;      // whole-file decodes run inside SndDecodeCreate
#endif

void InitLists () {
    if (s_queue.LinkOffset() == LINK_OFFSET_UNINIT) {
        s_queue.SetLinkOffset(&CDecodeTask::m_link);
        s_done.SetLinkOffset(&CDecodeTask::m_link);
    }
}

CDecodeTask::CDecodeTask (uint32_t flags, SndLipAnalyser * lip)
    : m_handle(nullptr), m_flags(flags), m_sound(nullptr), m_complete(false), m_bufferSize(0), m_format(), m_lip(lip),
      m_doneProc(nullptr), m_doneUser(nullptr) {
    if (m_lip)
        SndLipAddRef(m_lip);
}

CDecodeTask::~CDecodeTask () {
    if (m_lip)
        SndLipRelease(m_lip);
    if (m_sound)
        Device()->ReleaseSound(m_sound);
    if (CDecodeRef * ref = m_handle.load())
        ref->m_task = nullptr;
}

// Destroys a task on the game thread, with its completion function when the thread runs.
void DestroyTask (CDecodeTask * task, bool callDone) {
    const SndDecodeDoneProc proc = task->m_doneProc.load();
    void * user = task->m_doneUser;
    task->m_link.Unlink();
    delete task;
    if (proc && callDone)
        proc(user);
}

void Enqueue (CDecodeTask * task) {
    s_lock.Enter();
    InitLists();
    s_queue.LinkTail(task);
    s_lock.Leave();
    if (s_wake)
        SetEvent(s_wake);
}

//============================================================================
// The file data a task reads: a reference to its owner's, or a copy of its own (data
// handed over without an owner). The owner may let go of its reference while the thread
// is still inside a step of the task: the task's reference keeps the data.
//============================================================================
class CTaskData {
public:
    CTaskData (SndFileData * shared, const void * data, uint32_t bytes) : m_shared(shared), m_copy(nullptr),
        m_bytes(bytes) {
        if (m_shared) {
            SndFileDataAddRef(m_shared);
            m_data = (const uint8_t *)data;
        }
        else
            m_data = m_copy = (uint8_t *)MemDup(data, bytes ? bytes : 1, 0, __FILE__, __LINE__);
    }
    ~CTaskData () {                        // game thread: the task is being destroyed
        SndFileDataRelease(m_shared);
        MemFree(m_copy);
    }
    CTaskData (const CTaskData &) = delete;
    CTaskData & operator= (const CTaskData &) = delete;

    const uint8_t * Ptr () const   { return m_data; }
    uint32_t        Bytes () const { return m_bytes; }

private:
    SndFileData *   m_shared;
    uint8_t *       m_copy;
    const uint8_t * m_data;
    uint32_t        m_bytes;
};

//============================================================================
// Whole-file MP3 decode
//============================================================================
class CWholeTask : public CDecodeTask {
public:
    CWholeTask (SndFileData * shared, const uint8_t * data, uint32_t bytes, uint32_t flags, SndLipAnalyser * lip);
    ~CWholeTask () override;
    bool     Step () override;
    uint32_t GetWaitMs () override { return WAIT_WHOLE_MS; }

private:
    bool DecodeBlock ();
    void Finish ();

    CByteArray  m_pcm;
    uint32_t    m_lead;
    uint32_t    m_trail;
    Mp3Stream * m_mp;
    CTaskData   m_data;
    bool        m_opened;
    bool        m_tooLong;
};

CWholeTask::CWholeTask (SndFileData * shared, const uint8_t * data, uint32_t bytes, uint32_t flags,
    SndLipAnalyser * lip)
    : CDecodeTask(flags, lip), m_lead(0), m_trail(0), m_data(shared, data, bytes), m_tooLong(false) {
    ++s_inFlight;
    const uint8_t * frames = m_data.Ptr();
    uint32_t frameBytes = bytes;
    SndReadFileHeader(&frames, &frameBytes, &m_lead, &m_trail);
    m_mp = (Mp3Stream *)MemAlloc(sizeof(Mp3Stream), 0, __FILE__, __LINE__);
    m_opened = Mp3Open(m_mp, frames, frameBytes, &m_format) != 0;
    if (m_opened) {
        // The file's data decides how much PCM comes: the reserve is bounded like the PCM.
        const uint64_t reserve = (uint64_t)bytes * PCM_RESERVE_FACTOR;
        const uint32_t limit = SndGetDecodeLimit();
        m_pcm.SetAllocCount(reserve < limit ? (unsigned)reserve : limit, 0);
        if (m_lip)
            SndLipPrepare(m_lip, &m_format, bytes);
    }
}

CWholeTask::~CWholeTask () {
    ASSERT(s_inFlight);
    --s_inFlight;
    MemFree(m_mp);
}

bool CWholeTask::DecodeBlock () {
    if ((uint64_t)m_pcm.Count() + DECODE_BLOCK_BYTES > SndGetDecodeLimit()) {
        m_tooLong = true;
        return false;
    }
    void * dst = m_pcm.AddCount(DECODE_BLOCK_BYTES);
    unsigned left = DECODE_BLOCK_BYTES;
    const int result = Mp3Decode(m_mp, &dst, &left);
    m_pcm.SetCount(m_pcm.Count() - left);
    return result == 1;
}

void CWholeTask::Finish () {
    if (m_tooLong) {
        LogMsg(SND_LOG_WARNING, "Sound: decoded data exceeds %u bytes", SndGetDecodeLimit());
        m_pcm.Clear();
    }
    // Skips are counted in 64 bits: a header may name any 32-bit count. Skips beyond the
    // decoded data leave nothing.
    const uint64_t sampleBytes = m_format.wBitsPerSample / 8;
    const uint64_t lead = (uint64_t)m_lead * sampleBytes;
    const uint64_t trail = (uint64_t)m_trail * sampleBytes;
    uint32_t begin = 0;
    uint32_t size = m_pcm.Count();
    if (lead + trail > size)
        LogMsg(SND_LOG_WARNING, "Sound: skips of %u and %u samples exceed the %u decoded bytes", m_lead, m_trail, size);
    if (lead + trail >= size)
        size = 0;
    else {
        begin = (uint32_t)lead;
        size -= (uint32_t)(lead + trail);
    }
    m_bufferSize = size;
    if (size) {
        m_sound = Device()->CreateSound(m_flags, &m_format, size, m_pcm.Ptr() + begin);
        if (m_lip)
            SndLipProcess(m_lip, m_pcm.Ptr() + begin, size);
    }
    m_pcm.SetAllocCount(0, 0);
    m_complete.store(true);
}

bool CWholeTask::Step () {
    bool more = m_opened;
    for (uint32_t i = 0; more && i < SndGetPreset().decodeBlocks; ++i)
        more = DecodeBlock();
    if (more)
        return true;
    Finish();
    return false;
}

//============================================================================
// Streams: a ring buffer of the device's, refilled in whole blocks behind the play
// position with a gap before it.
//============================================================================
class CStreamTask : public CDecodeTask {
public:
    CStreamTask (uint32_t flags, SndLipAnalyser * lip) : CDecodeTask(flags, lip), m_cursor(0), m_blockBytes(0) {}
    bool     Step () override;
    uint32_t GetWaitMs () override { return WAIT_STREAM_MS; }

protected:
    virtual bool OpenSource () = 0;                         // format, block bytes, buffer size
    virtual bool ReadPiece (uint8_t * dst, uint32_t bytes) = 0;   // false: the data has ended

    bool Refill ();
    bool OpenStream ();
    bool Piece (void * dst, uint32_t bytes);

    uint32_t m_cursor;
    uint32_t m_blockBytes;
};

bool CStreamTask::Piece (void * dst, uint32_t bytes) {
    const bool more = ReadPiece((uint8_t *)dst, bytes);
    if (m_lip)
        SndLipProcess(m_lip, dst, bytes);
    return more;
}

bool CStreamTask::OpenStream () {
    if (!OpenSource() || !m_bufferSize || !m_blockBytes)
        return false;
    m_sound = Device()->CreateSound(m_flags, &m_format, m_bufferSize, nullptr);
    if (!m_sound)
        return false;
    if (m_lip)
        SndLipPrepare(m_lip, &m_format, m_bufferSize);
    void * p1 = nullptr;
    void * p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (!Device()->LockSound(m_sound, 0, m_bufferSize, &p1, &b1, &p2, &b2)) {
        Device()->ReleaseSound(m_sound);
        m_sound = nullptr;
        return false;
    }
    Piece(p1, b1);
    if (p2 && b2)
        MemZero(p2, b2);
    Device()->UnlockSound(m_sound, p1, b1, p2, b2);
    m_cursor = 0;
    return true;
}

bool CStreamTask::Refill () {
    if (!m_sound)
        return false;
    uint32_t position = 0;
    if (!Device()->GetPosition(m_sound, &position))
        return true;
    uint32_t space = position - m_cursor;
    if (position < m_cursor)
        space += m_bufferSize;
    if (space <= m_blockBytes + REFILL_GAP_BYTES)
        return true;
    const uint32_t n = (space - REFILL_GAP_BYTES) / m_blockBytes * m_blockBytes;

    void * p1 = nullptr;
    void * p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (!Device()->LockSound(m_sound, m_cursor, n, &p1, &b1, &p2, &b2))
        return false;
    bool more = Piece(p1, b1);
    uint32_t written = b1;
    if (p2 && b2 && more) {
        more = Piece(p2, b2);
        written += b2;
    }
    Device()->UnlockSound(m_sound, p1, b1, p2, b2);
    if (more || m_cursor + n < m_bufferSize) {
        m_cursor = (m_cursor + written) % m_bufferSize;
        return true;
    }
    Device()->StopLooping(m_sound);
    return false;
}

bool CStreamTask::Step () {
    bool ok;
    if (!m_sound) {
        ok = OpenStream();
        if (ok)
            m_complete.store(true);
    }
    else
        ok = Refill();
    return ok && m_handle.load() && !m_doneProc.load();
}

// A sound file's frames, decoded as the ring asks.
class CMp3StreamTask : public CStreamTask {
public:
    CMp3StreamTask (SndFileData * shared, const uint8_t * data, uint32_t bytes, uint32_t flags, SndLipAnalyser * lip);
    ~CMp3StreamTask () override {
        MemFree(m_mp);
    }

private:
    bool OpenSource () override;
    bool ReadPiece (uint8_t * dst, uint32_t bytes) override;

    Mp3Stream * m_mp;
    CTaskData   m_data;
};

CMp3StreamTask::CMp3StreamTask (SndFileData * shared, const uint8_t * data, uint32_t bytes, uint32_t flags,
    SndLipAnalyser * lip)
    : CStreamTask(flags, lip), m_data(shared, data, bytes) {
    m_mp = (Mp3Stream *)MemAlloc(sizeof(Mp3Stream), 0, __FILE__, __LINE__);
}

bool CMp3StreamTask::OpenSource () {
    if (!Mp3Open(m_mp, m_data.Ptr(), m_data.Bytes(), &m_format))
        return false;
    m_flags |= SND_FLAG_STREAMING;
    m_blockBytes = Mp3GetFrameBytes(m_format.nSamplesPerSec, m_format.nChannels, m_format.wBitsPerSample / 8);
    m_bufferSize = STREAM_BLOCKS * m_blockBytes;
    return true;
}

bool CMp3StreamTask::ReadPiece (uint8_t * dst, uint32_t bytes) {
    void * cursor = dst;
    unsigned left = bytes;
    // A restart that gives no samples before the next end would restart for ever: such
    // a stream ends like a one-shot.
    bool gaveSinceRestart = true;
    bool more = true;
    while (left) {
        const unsigned before = left;
        const int result = Mp3Decode(m_mp, &cursor, &left);
        if (result == 1) {
            gaveSinceRestart |= left != before;
            continue;
        }
        if (result == 0 && (m_flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) && gaveSinceRestart
            && Mp3Open(m_mp, m_data.Ptr(), m_data.Bytes(), nullptr)) {
            gaveSinceRestart = false;
            continue;
        }
        more = false;
        break;
    }
    if (left)
        MemZero(cursor, left);
    return more;
}

// The outside music library's output for one instance.
class CLibraryStreamTask : public CStreamTask {
public:
    CLibraryStreamTask (uint32_t instance) : CStreamTask(SND_FLAG_STREAMING, nullptr), m_instance(instance) {}
    ~CLibraryStreamTask () override { SndMusicLibraryStop(m_instance); }

private:
    bool OpenSource () override;
    bool ReadPiece (uint8_t * dst, uint32_t bytes) override;

    uint32_t m_instance;
};

bool CLibraryStreamTask::OpenSource () {
    if (!SndMusicLibraryGetFormat(m_instance, &m_format))
        return false;
    const uint32_t align = m_format.nBlockAlign;
    m_bufferSize = (uint32_t)((uint64_t)m_format.nAvgBytesPerSec * LIBRARY_BUFFER_MS / 1000) / align * align;
    m_blockBytes = m_bufferSize / LIBRARY_BLOCKS / align * align;   // whole samples
    return true;
}

bool CLibraryStreamTask::ReadPiece (uint8_t * dst, uint32_t bytes) {
    const uint32_t given = SndMusicLibraryGetData(m_instance, dst, bytes);
    if (!given) {
        MemZero(dst, bytes);
        return false;
    }
    return true;
}

//============================================================================
// Fade-out
//============================================================================
class CFadeTask : public CDecodeTask {
public:
    CFadeTask (SndDeviceSound * sound, uint32_t ms, int baseLevel)
        : CDecodeTask(0, nullptr), m_ms(ms), m_startMs(SndReadClockMs()), m_baseLevel(baseLevel) {
        Device()->AddRefSound(sound);
        m_sound = sound;
    }
    bool Step () override {
        const uint32_t elapsed = SndReadClockMs() - m_startMs;
        float t = m_ms ? 1.0f - (float)elapsed / (float)m_ms : 0.0f;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        Device()->SetVolume(m_sound, SndVolumeToLevel(t) + m_baseLevel);
        if (t > 0)
            return true;
        m_complete.store(true);
        return false;
    }
    uint32_t GetWaitMs () override { return WAIT_FADE_MS; }

private:
    uint32_t m_ms;
    uint32_t m_startMs;
    int      m_baseLevel;
};

//============================================================================
// The thread
//============================================================================
uint32_t DecodePass () {
    CMarkerTask marker;
    uint32_t result = WAIT_FOREVER;
    s_lock.Enter();
    s_queue.LinkTail(&marker);
    while (CDecodeTask * task = s_queue.Prev(&marker)) {
        s_lock.Leave();
        const bool more = task->Step();
        const uint32_t wait = more ? task->GetWaitMs() : 0;
        s_lock.Enter();
        if (more) {
            result = wait < result ? wait : result;
            s_queue.LinkTail(task);
        }
        else
            s_done.LinkTail(task);
    }
    marker.m_link.Unlink();
    s_lock.Leave();
    return result;
}

unsigned DecodeThreadProc (ExeThread *) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    DWORD timeout = INFINITE;
    for (;;) {
        WaitForSingleObject(s_wake, timeout);
        // Stopping wakes the thread: no pass starts once it is asked to end (a pass
        // already under way finishes), and the stop destroys the queued tasks.
        if (!s_running.load())
            break;
#if defined(VD_TEST_BUILD)
        s_passesStarted.fetch_add(1);
#endif
        const uint32_t wait = DecodePass();
        timeout = wait == WAIT_FOREVER ? INFINITE : wait;
#if defined(VD_TEST_BUILD)
        s_passesDone.fetch_add(1);
        SetEvent(s_passEvent);
#endif
        if (!s_running.load() || Device()->HasFailed())
            break;
    }
    CoUninitialize();
    return 0;
}

CDecodeTask * TaskOf (HDecodeTask handle) {
    CDecodeRef * ref = static_cast<CDecodeRef *>(HandleGetObject(handle, HANDLE_KEY_DECODE));
    return ref ? ref->m_task : nullptr;
}

HDecodeTask MakeHandle (CDecodeTask * task) {
    CDecodeRef * ref = new CDecodeRef(task);
    task->m_handle.store(ref);
    return HandleCreate(ref, "HDecodeTask", HANDLE_KEY_DECODE);
}

} // namespace

//============================================================================
// Game thread
//============================================================================
bool SndDecodeStart () {
    ASSERT(!s_decodeThread);
    Mp3Startup();
    InitLists();
    SndMusicLibraryLoad();
    if (!s_wake)
        s_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
#if defined(VD_TEST_BUILD)
    if (!s_passEvent)
        s_passEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
#endif
    s_running.store(true);
    s_collectedOnce = false;
    s_decodeThread = ExeThreadCreate(DecodeThreadProc, nullptr, L"DsDecodeThread");
    return true;
}

void SndDecodeStop () {
    InitLists();
    if (s_decodeThread) {
        s_running.store(false);
        SetEvent(s_wake);
        ExeThreadWait(s_decodeThread);
        s_decodeThread = nullptr;
    }
    // The thread has ended: nothing steps any more. Completion functions still run
    // (music waits for them), the thread being stopped by the game thread's choice.
    while (CDecodeTask * task = s_queue.Head())
        DestroyTask(task, true);
    while (CDecodeTask * task = s_done.Head())
        DestroyTask(task, true);
    SndMusicLibraryUnload();
}

HDecodeTask SndDecodeCreate (SndFileData * shared, const void * data, uint32_t bytes, uint32_t flags,
    SndLipAnalyser * lip) {
    ASSERT(data && "fileDataPtr");
    CDecodeTask * task;
    if (flags & SND_FLAG_STREAMING)
        task = new CMp3StreamTask(shared, (const uint8_t *)data, bytes, flags, lip);
    else
        task = new CWholeTask(shared, (const uint8_t *)data, bytes, flags, lip);
    HDecodeTask handle = MakeHandle(task);
#if defined(VD_TEST_BUILD)
    if (s_synchronous && !(flags & SND_FLAG_STREAMING)) {
        while (task->Step()) {}
        s_lock.Enter();
        s_done.LinkTail(task);
        s_lock.Leave();
        return handle;
    }
#endif
    Enqueue(task);
    return handle;
}

HDecodeTask SndDecodeCreateLibraryStream (uint32_t instance) {
    ASSERT(instance);
    CDecodeTask * task = new CLibraryStreamTask(instance);
    HDecodeTask handle = MakeHandle(task);
    Enqueue(task);
    return handle;
}

void SndDecodeFadeOut (SndDeviceSound * sound, uint32_t ms, int baseLevel) {
    ASSERT(sound);
    Enqueue(new CFadeTask(sound, ms, baseLevel));
}

bool SndDecodePoll (HDecodeTask * handle, SndDeviceSound ** sound, uint32_t * bufferSize, WAVEFORMATEX * format) {
    ASSERT(format);
    *sound = nullptr;
    CDecodeTask * task = TaskOf(*handle);
    if (!task) {
        HandleCloseSafe(*handle);
        *handle = nullptr;
        return true;
    }
    if (!task->m_complete.load())
        return false;
    if (task->m_sound) {
        Device()->AddRefSound(task->m_sound);
        *sound = task->m_sound;
        *bufferSize = task->m_bufferSize;
        *format = task->m_format;
    }
    if (!(task->m_flags & SND_FLAG_STREAMING) || !task->m_sound) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return true;
}

void SndDecodeSetCallback (HDecodeTask handle, SndDecodeDoneProc proc, void * user) {
    CDecodeTask * task = TaskOf(handle);
    if (!task) {
        if (proc)
            proc(user);
        return;
    }
    task->m_doneUser = user;
    task->m_doneProc.store(proc);
}

void SndDecodeCollect () {
    const uint32_t now = SndGetNowMs();
    if (s_collectedOnce && now - s_lastCollectMs < COLLECT_INTERVAL_MS)
        return;
    s_collectedOnce = true;
    s_lastCollectMs = now;
    TList<CDecodeTask> dead;
    dead.SetLinkOffset(&CDecodeTask::m_link);
    s_lock.Enter();
    InitLists();
    while (CDecodeTask * task = s_done.Head()) {
        if (task->m_handle.load() && !task->m_doneProc.load()) {
            s_done.LinkTail(task);
            break;
        }
        dead.LinkTail(task);
    }
    s_lock.Leave();
    while (CDecodeTask * task = dead.Head())
        DestroyTask(task, s_running.load());
}

unsigned SndDecodeGetInFlight () {
    return s_inFlight;
}

#if defined(VD_TEST_BUILD)
void SndDecodeSetSynchronousForTest (bool on) {
    s_synchronous = on;
}

bool SndDecodeSyncForTest (uint32_t timeoutMs) {
    if (!s_decodeThread)
        return false;
    // A pass that starts after the wake: the one after any pass under way (the wake
    // stays set until the thread waits again).
    const unsigned target = s_passesStarted.load() + 1;
    const uint32_t start = GetTickCount();
    ResetEvent(s_passEvent);
    SetEvent(s_wake);
    while ((int)(s_passesDone.load() - target) < 0) {
        const uint32_t spent = GetTickCount() - start;
        if (spent >= timeoutMs || WaitForSingleObject(s_passEvent, timeoutMs - spent) == WAIT_TIMEOUT)
            return false;
        ResetEvent(s_passEvent);
    }
    return true;
}
#endif

//============================================================================
// Shared file data
//============================================================================
struct SndFileData {
    unsigned     refs;
    HFile        file;
    const void * data;
    unsigned     bytes;
};

SndFileData * SndFileDataLock (HFile file) {
    ASSERT(file);
    SndFileData * shared = new SndFileData;
    shared->refs  = 1;
    shared->file  = file;
    shared->bytes = 0;
    shared->data  = FileLock(file, &shared->bytes);
    return shared;
}

void SndFileDataAddRef (SndFileData * shared) {
    ASSERT(shared->refs);
    ++shared->refs;
}

void SndFileDataRelease (SndFileData * shared) {
    if (!shared)
        return;
    ASSERT(shared->refs);
    if (--shared->refs)
        return;
    if (shared->data)
        FileUnlock(shared->file, shared->data);
    FileClose(shared->file);
    delete shared;
}

const void * SndFileDataGet (const SndFileData * shared, unsigned * bytes) {
    *bytes = shared->bytes;
    return shared->data;
}

//============================================================================
// Sound files
//============================================================================
bool SndReadFileHeader (const uint8_t ** data, uint32_t * bytes, uint32_t * lead, uint32_t * trail) {
    *lead = *trail = 0;
    if (*bytes < HEADER_BYTES || MemCmp(*data, HEADER_MAGIC, sizeof(HEADER_MAGIC)))
        return false;
    *lead  = MemGetLe32(*data + 3);
    *trail = MemGetLe32(*data + 7);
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
