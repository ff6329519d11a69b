// Event recording and playback: the recorders of a context, the event log's reader and
// checks, the file playback source and the playback turn.
#include <cstdio>
#include <cstring>
#include <new>
#include "engine/event/evt_local.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/program.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

// Records the events of a context as compact log records and plays such logs back. EventRecord
// appends to the file and stream recorders in use, and SaveFile and Flush write them out behind
// the same 8-byte header. For playback, CEventFileSource checks the whole file, Feed posts its
// records into the context's stream queue, and EventPlaybackTurn raises them, at most one render a
// turn. Recorder and reader both split records by s_sizeof.
const unsigned V = EVENT_LOG_VARIABLE;
// Indexed by event id: the exact data size, or V when the record carries its own u16 length. A
// fixed record stores no length, so id 3 takes 1 + 12 = 13 bytes, and changing an entry changes
// how existing logs are split.
static const unsigned s_sizeof[EVENT_IDS] = {
    4, 4, 4, 12, V, 4, 0, 16, 0, 0,         //  0- 9
    4, 4, 28, 8, 8, V, 0, V, 12, 12,        // 10-19
    V, 0, 12, V, 4, 12, 12, 0, 24, 24,      // 20-29
    0, 24, 24, 24, 8, V, 0, 8, 0, 8,        // 30-39
    4, 8,                                   // 40-41
};

// An unknown id and a known one without data both give 0, so the result cannot tell them apart.
unsigned EventLogSizeof (unsigned id) {
    return id < EVENT_IDS ? s_sizeof[id] : 0;
}

//============================================================================
// Recorder
//============================================================================

struct EventRecorderBuffer {
    EventRecorderBuffer * next;
    unsigned              used;
    // A record is never split over two buffers, so the end of a buffer may stay unused.
    unsigned              capacity;
    uint8_t * Data () { return (uint8_t *)(this + 1); }
};

CEventRecorder::CEventRecorder ()
    : m_head(nullptr), m_tail(nullptr), m_buffered(0), m_limit(EVENT_RECORDER_NO_LIMIT), m_headerWritten(false) {
}

CEventRecorder::~CEventRecorder () {
    Clear();
}

// m_headerWritten stays as it is, so a cleared stream recorder does not send its header a second
// time.
void CEventRecorder::Clear () {
    while (EventRecorderBuffer * buffer = m_head) {
        m_head = buffer->next;
        MemFree(buffer);
    }
    m_tail = nullptr;
    m_buffered = 0;
}

bool CEventRecorder::Append (unsigned id, unsigned bytes, const void * data, bool source) {
    ASSERT(id < ARRSIZE(s_sizeof));
    ASSERT(s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes);
    ASSERT(id < EVENT_LOG_SOURCE_FLAG);
    ASSERT(bytes <= EVENT_RECORD_MAX_BYTES);
    bool variable = s_sizeof[id] == EVENT_LOG_VARIABLE;
    // Id byte, length if variable, data: 5 bytes under a variable id take 1 + 2 + 5 = 8.
    unsigned size = 1 + (variable ? 2 : 0) + bytes;
    // Compared in 64 bits so the sum cannot wrap, and before any allocation, so a refused record
    // leaves the recorder unchanged.
    if ((uint64_t)m_buffered + size > m_limit)
        return false;
    EventRecorderBuffer * buffer = m_tail;
    if (!buffer || buffer->capacity - buffer->used < size) {
        unsigned capacity = size > EVENT_RECORDER_BUFFER_BYTES ? (size + 1023) & ~1023u : EVENT_RECORDER_BUFFER_BYTES;
        buffer = (EventRecorderBuffer *)MEMALLOC(sizeof(EventRecorderBuffer) + capacity, 0);
        buffer->next = nullptr;
        buffer->used = 0;
        buffer->capacity = capacity;
        if (m_tail)
            m_tail->next = buffer;
        else
            m_head = buffer;
        m_tail = buffer;
    }
    uint8_t * write = buffer->Data() + buffer->used;
    *write++ = (uint8_t)(id | (source ? EVENT_LOG_SOURCE_FLAG : 0));
    if (variable) {
        uint16_t size16 = (uint16_t)bytes;
        memcpy(write, &size16, sizeof(size16));
        write += sizeof(size16);
    }
    if (bytes)
        memcpy(write, data, bytes);
    buffer->used += size;
    m_buffered += size;
    return true;
}

static void MakeHeader (uint8_t header[EVENT_LOG_HEADER_BYTES]) {
    uint32_t words[2] = { EVENT_LOG_SIGNATURE, ProgramGetBuild() };
    memcpy(header, words, sizeof(words));
}

// Writes the header every time, as m_headerWritten concerns Flush alone, and keeps the records in
// memory.
bool CEventRecorder::SaveFile (const wchar_t fileName[]) {
    ASSERT(fileName);
    FILE * file = _wfopen(fileName, L"wb");
    if (!file)
        return false;
    uint8_t header[EVENT_LOG_HEADER_BYTES];
    MakeHeader(header);
    bool ok = fwrite(header, sizeof(header), 1, file) == 1;
    // Empty buffers are passed over because fwrite returns 0 for a size of 0, which would look
    // like a failure.
    for (EventRecorderBuffer * buffer = m_head; buffer && ok; buffer = buffer->next)
        ok = !buffer->used || fwrite(buffer->Data(), buffer->used, 1, file) == 1;
    // Closing writes out what stdio still holds, so a full disk may show only here.
    if (fclose(file))
        ok = false;
    return ok;
}

void CEventRecorder::Flush (CEventRecordStream * stream) {
    ASSERT(stream);
    if (!m_headerWritten) {
        uint8_t header[EVENT_LOG_HEADER_BYTES];
        MakeHeader(header);
        stream->Write(sizeof(header), header);
        m_headerWritten = true;
    }
    for (EventRecorderBuffer * buffer = m_head; buffer; buffer = buffer->next) {
        if (buffer->used)
            stream->Write(buffer->used, buffer->Data());
    }
    // One emptied buffer is kept for the next turn's records.
    EventRecorderBuffer * keep = m_head;
    // The head is taken off the chain before Clear frees the rest. Clear also nulls m_tail, so
    // both ends are set again afterwards.
    if (keep) {
        m_head = keep->next;
        keep->next = nullptr;
        Clear();
        keep->used = 0;
        m_head = m_tail = keep;
    }
    m_buffered = 0;
}

//============================================================================
// Reader
//============================================================================

bool EventLogReadRecord (const uint8_t ** ptr, const uint8_t * term, unsigned * id, bool * source,
    unsigned * bytes, const uint8_t ** data) {
    ASSERT(ptr);
    ASSERT(term);
    ASSERT(id);
    ASSERT(bytes);
    // Parsing uses a copy: *ptr moves only on success, so a cut record can be read again from its
    // id byte when more data is there.
    const uint8_t * read = *ptr;
    if (read >= term)
        return false;
    // Bit 7 is the source bit: 0x83 is id 3, produced live.
    unsigned recordId = *read & ~EVENT_LOG_SOURCE_FLAG;
    if (recordId >= EVENT_IDS) {
        LogMsgW(2, L"Event log file invalid");
        return false;
    }
    ++read;
    unsigned size = s_sizeof[recordId];
    if (size == EVENT_LOG_VARIABLE) {
        if (term - read < 2)
            return false;
        uint16_t size16;
        memcpy(&size16, read, sizeof(size16));
        size = size16;
        read += 2;
    }
    // Past this test the outputs are written. The source bit is still read through *ptr, so *ptr
    // has to move last.
    if ((unsigned)(term - read) < size)
        return false;
    *id     = recordId;
    *source = (**ptr & EVENT_LOG_SOURCE_FLAG) != 0;
    *bytes  = size;
    *data   = read;
    *ptr    = read + size;
    return true;
}

bool EventLogReadHeader (const uint8_t ** ptr, const uint8_t * term, unsigned * build) {
    ASSERT(build);
    // When the result is false, *ptr tells the cases apart: unmoved for a short or foreign header,
    // with *build unset, and moved for a log of another build. CEventFileSource::Open relies on
    // this.
    if (term - *ptr < (ptrdiff_t)EVENT_LOG_HEADER_BYTES || MemGetLe32(*ptr) != EVENT_LOG_SIGNATURE)
        return false;
    *build = MemGetLe32(*ptr + 4);
    *ptr += EVENT_LOG_HEADER_BYTES;
    return *build == ProgramGetBuild();
}

// Whether a variable record's data holds its head and exactly what the head announces:
// a head of headBytes whose u32 at countOffset gives the bytes that follow.
static bool HeadFits (unsigned bytes, const uint8_t * data, unsigned headBytes, unsigned countOffset) {
    // The size test comes first so that the subtraction cannot wrap and the count is not read past
    // the data. With headBytes 16 and countOffset 12, a 40-byte record must hold 24 at offset 12.
    return bytes >= headBytes && bytes - headBytes == MemGetLe32(data + countOffset);
}

const char * EventLogCheck (const uint8_t * data, const uint8_t * term, unsigned * offset) {
    bool started = false;
    for (const uint8_t * read = data; read < term;) {
        *offset = (unsigned)(read - data);
        unsigned id, bytes;
        bool source;
        const uint8_t * record;
        // EventLogReadRecord fails on an unknown id too; testing it first means a failure below
        // can only be a cut record.
        if ((*read & ~EVENT_LOG_SOURCE_FLAG) >= EVENT_IDS)
            return "unknown event id";
        if (!EventLogReadRecord(&read, term, &id, &source, &bytes, &record))
            return "record cut by the end of the file";
        switch (id) {
            case EVENT_START:
                if (!HeadFits(bytes, record, 16, 12))
                    return "start event of the wrong size";
                // Either half of the time may be zero, but not both.
                if (!MemGetLe32(record) && !MemGetLe32(record + 4))
                    return "start event without a time";
                if (started)
                    return "second start event";
                started = true;
                break;
            case EVENT_NET:
                if (!HeadFits(bytes, record, sizeof(EventNetHdr), 8))
                    return "post of the wrong size";
                break;
            case EVENT_IME_CANDIDATES:
            case EVENT_IME_CANDIDATES_OPEN:
                if (!HeadFits(bytes, record, 32, 28))
                    return "candidate list of the wrong size";
                break;
            case EVENT_IME_READING:
                if (!HeadFits(bytes, record, 16, 12))
                    return "reading string of the wrong size";
                break;
            case EVENT_IME_COMPOSITION:
                // The counts at 24 and 28 must add up to the total at 32. In 32 bits, 0xFFFFFFFF +
                // 2 would wrap and match a total of 1.
                if (!HeadFits(bytes, record, 36, 32)
                    || (uint64_t)MemGetLe32(record + 24) + MemGetLe32(record + 28) != MemGetLe32(record + 32))
                    return "composition of the wrong size";
                break;
            case EVENT_TICK:
            case EVENT_RENDER:
                // The replayed clock only runs once a start event has set it.
                if (!started)
                    return "tick or render before the start event";
                break;
        }
    }
    return nullptr;
}

//============================================================================
// Recording hooks
//============================================================================

static bool IsCharacterKey (unsigned code) {
    switch (code) {
        case OS_KEY_QUOTE: case OS_KEY_BACKSLASH: case OS_KEY_COMMA: case OS_KEY_MINUS: case OS_KEY_EQUALS:
        case OS_KEY_LEFT_BRACKET: case OS_KEY_PERIOD: case OS_KEY_RIGHT_BRACKET: case OS_KEY_SEMICOLON:
        case OS_KEY_SLASH: case OS_KEY_BACK_QUOTE: case OS_KEY_SPACE: case OS_KEY_PAD_MINUS:
            return true;
    }
    // The ranges take the codes between their ends to be consecutive in the key enumeration.
    return (code >= OS_KEY_0 && code <= OS_KEY_0 + 9) || (code >= OS_KEY_A && code <= OS_KEY_A + 25)
        || (code >= OS_KEY_PAD_PLUS && code <= OS_KEY_PAD_0 + 9);
}

void EventRecord (EventContext * context, unsigned id, unsigned bytes, const void * data, bool source) {
    if (!context->recordFileName[0] && !context->recordStream)
        return;
    // What is typed while a secret is entered keeps its count and its editing keys only.
    EventCharData charData;
    // Both copies live outside the block below because data may point at one of them until the
    // last Append.
    EventKeyData keyData;
    if (context->secretInput) {
        // The event belongs to the caller, so the change is made on a copy; the size test keeps
        // memcpy within the caller's data.
        if ((id == EVENT_CHAR || id == EVENT_IME_CHAR) && bytes == sizeof(charData)) {
            memcpy(&charData, data, sizeof(charData));
            charData.character = '*';
            data = &charData;
        }
        else if ((id == EVENT_KEY_DOWN || id == EVENT_KEY_UP) && bytes == sizeof(keyData)) {
            memcpy(&keyData, data, sizeof(keyData));
            if (IsCharacterKey(keyData.code))
                keyData.code = OS_KEY_OTHER;
            data = &keyData;
        }
    }
    // Past the limit, the records are dropped and the name is emptied, which ends file recording
    // while stream recording goes on. The message comes before Clear, which would set Buffered()
    // to 0.
    if (context->recordFileName[0] && !context->fileRecorder.Append(id, bytes, data, source)) {
        LogMsgW(2, L"Event recording to '%s' stopped: it reached %u bytes; no file will be written",
            context->recordFileName, context->fileRecorder.Buffered());
        context->fileRecorder.Clear();
        context->recordFileName[0] = 0;
    }
    if (context->recordStream)
        context->streamRecorder.Append(id, bytes, data, source);
}

// recordStream must be set, as Flush asserts it. The first flush sends the header even when no
// event was recorded.
void EventRecordFlushStream (EventContext * context) {
    context->streamRecorder.Flush(context->recordStream);
}

void EventRecordSaveFile (EventContext * context) {
    if (!context->fileRecorder.SaveFile(context->recordFileName))
        LogMsgW(2, L"Event log file '%s' could not be written", context->recordFileName);
}

void EventRecordClear (EventContext * context) {
    context->fileRecorder.Clear();
    context->streamRecorder.Clear();
}

// Acts on the calling thread's context. EventRecord looks at the flag as each event is recorded,
// so events recorded earlier are not changed.
void EventSetSecretInput (bool on) {
    EventContextFromThread()->secretInput = on;
}

//============================================================================
// Feeding and the playback turn
//============================================================================

bool EventContextFeedPlayback (EventContext * contextPtr, const void * streamData, unsigned * streamBytes) {
    ASSERT(contextPtr);
    ASSERT(streamData);
    ASSERT(streamBytes);
    // The records are copied into the stream queue and raised later by EventPlaybackTurn.
    // *streamBytes comes back as the bytes taken; the caller has to offer the rest again.
    bool posted = contextPtr->stream.PostRecords(streamData, streamBytes);
    EventContextWake(contextPtr);
    return posted;
}

void EventPlaybackTurn (EventContext * context) {
    {
        // The inner block ends the reader before PendingBytes is asked below; until then the
        // unread nodes would be missing from the count.
        CEventQueueReader reader(&context->stream);
        unsigned id, bytes;
        bool source;
        const void * data;
        bool more = true;
        while (more && reader.Next(&id, &source, &bytes, &data)) {
            switch (id) {
                case EVENT_RENDER:
                    // Live input and posts come first; one recorded render per turn.
                    EventContextDispatchQueue(context, false);
                    more = false;
                    // Tested after the dispatch, so a context that started ending during it is
                    // noticed. The render then goes back unraised.
                    if (context->flags & EVENT_CONTEXT_FLAG_ENDING) {
                        reader.StepBack();
                        break;
                    }
                    EventContextRaise(context, id, bytes, data, true, source);
                    break;
                // Consumed without being raised. A quit record closed the stream queue when it was
                // posted, so no record follows it.
                case EVENT_QUIT:
                case EVENT_INIT:
                case 38:
                    break;
                case EVENT_SYNC: {
                    uint32_t marker = 0;
                    if (bytes >= sizeof(marker))
                        memcpy(&marker, data, sizeof(marker));
                    context->markerLock.Enter();
                    context->awaitedMarker = marker;
                    context->markerLock.Leave();
                    // Until the marker is reached the record goes back and the turn ends, so
                    // everything behind it waits. The next turn reads the same record and asks
                    // again.
                    if (!EventMarkerReached(context)) {
                        reader.StepBack();
                        more = false;
                        break;
                    }
                    context->markerLock.Enter();
                    context->awaitedMarker = 0;
                    context->markerLock.Leave();
                    EventContextRaise(context, id, bytes, data, true, source);
                    break;
                }
                default:
                    EventContextRaise(context, id, bytes, data, true, source);
                    break;
            }
        }
    }
    // Feed returning false ends the source, not the replay: records already posted stay in the
    // stream for later turns.
    if (context->playback && !context->playback->Feed(context->stream.PendingBytes())) {
        context->playback->Destroy();
        context->playback = nullptr;
    }
}

//============================================================================
// File playback source
//============================================================================

namespace {
// Feeds one log file: m_data is the start of the locked file, m_curr the next byte to post, m_term
// the end. Attach comes once, before Feed. Create it with new, since Destroy deletes it.
class CEventFileSource final : public CEventPlaybackSource {
public:
    explicit CEventFileSource (const wchar_t fileName[]);
    void Destroy () override;
    void Attach (EventContext * context) override;
    bool Feed (unsigned pendingBytes) override;

private:
    bool Open ();

    EventContext *  m_context;
    const uint8_t * m_data;
    const uint8_t * m_curr;
    const uint8_t * m_term;
    HFile           m_file;
    wchar_t         m_fileName[EVENT_RECORD_NAME_CHARS];
};
} // namespace

CEventFileSource::CEventFileSource (const wchar_t fileName[])
    : m_context(nullptr), m_data(nullptr), m_curr(nullptr), m_term(nullptr), m_file(nullptr), m_fileName{} {
    StrCopy(m_fileName, fileName, ARRSIZE(m_fileName));
}

void CEventFileSource::Destroy () {
    if (m_file) {
        if (m_data)
            FileUnlock(m_file, m_data);
        FileClose(m_file);
    }
    delete this;
}

// Opens and checks the whole file: a file that fails any check replays nothing.
bool CEventFileSource::Open () {
    // On any failure below the file stays open and is released by Destroy.
    m_file = FileOpen(m_fileName, FILE_OPEN_READ | FILE_OPEN_NO_WRITE_ACCESS, nullptr);
    unsigned bytes = 0;
    if (m_file)
        m_data = (const uint8_t *)FileLock(m_file, &bytes);
    if (!m_file || FileLockFailed(m_file, m_data)) {
        LogMsgW(2, L"Failed to open playback file '%s'", m_fileName);
        return false;
    }
    ASSERT(m_data);
    m_curr = m_data;
    m_term = m_data + bytes;
    unsigned build = 0;
    bool sameBuild = EventLogReadHeader(&m_curr, m_term, &build);
    if (!sameBuild && m_curr == m_data) {
        LogMsgW(2, L"Invalid playback file '%s'", m_fileName);
        return false;
    }
    if (!sameBuild) {
        LogMsgW(2, L"Incorrect build id for playback file '%s': found %u, expected %u", m_fileName, build, ProgramGetBuild());
        return false;
    }
    unsigned offset = 0;
    if (const char * fault = EventLogCheck(m_curr, m_term, &offset)) {
        LogMsgW(2, L"Invalid playback file '%s'", m_fileName);
        // The check counts from the first record, so the header's 8 bytes are added: a fault in
        // the first record is logged at offset 8.
        LogMsg(2, "Event log file invalid at offset %u: %s", offset + EVENT_LOG_HEADER_BYTES, fault);
        return false;
    }
    return true;
}

void CEventFileSource::Attach (EventContext * context) {
    ASSERT(!m_context);
    ASSERT(!m_file);
    m_context = context;
    if (!Open())
        m_curr = m_term;   // nothing to feed: the playback ends at once
}

// Offers all that is left, whatever is pending. If the first call posts the whole file, it returns
// true, and the second finds m_curr at m_term and returns false.
bool CEventFileSource::Feed (unsigned) {
    ASSERT(m_context);
    if (m_curr >= m_term)
        return false;
    ASSERT(m_file);
    unsigned bytes = (unsigned)(m_term - m_curr);
    EventContextFeedPlayback(m_context, m_curr, &bytes);
    m_curr += bytes;
    ASSERT(m_curr <= m_term);
    // Taking nothing also ends the playback, for instance when a quit record has closed the stream
    // and later records are refused.
    return bytes != 0;
}

void EventContextCreatePlayback (EventHandler startHandler, const wchar_t fileName[]) {
    ASSERT(PropIsDefault());
    EventHandler createHandler = startHandler;
    ASSERT(createHandler);
    const wchar_t * recordFilename = fileName;
    ASSERT(recordFilename);
    EventContextCreateParams params = {};
    params.flags          = EVENT_CONTEXT_FLAG_INTERACTIVE | EVENT_CONTEXT_FLAG_PLAYBACK | EVENT_CONTEXT_FLAG_END_WITH_PLAYBACK;
    params.startHandler   = startHandler;
    // The file is opened in Attach, not here, so a bad file shows as a logged message and a source
    // with nothing to feed.
    params.playbackSource = new CEventFileSource(fileName);
    EventContextInit(params);
}
