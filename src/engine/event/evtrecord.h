// Event log records: the compact form in which a context records the events it raises
// and a playback feeds them back. Little-endian, back to back, no padding:
//     u8 id (bits 0-6; bit 7 set when the event was produced live),
//     u16 data bytes (only for the ids of variable size), data.
// A log file starts with {u32 "rtve", u32 build}. Private to the event module.
#pragma once
#include <cstdint>

class CEventRecordStream;

const uint32_t EVENT_LOG_SIGNATURE   = 0x65767472;   // "rtve"
const unsigned EVENT_LOG_HEADER_BYTES = 8;
const unsigned EVENT_LOG_SOURCE_FLAG = 0x80;
const unsigned EVENT_LOG_VARIABLE    = 0xFFFFFFFF;
const unsigned EVENT_RECORDER_BUFFER_BYTES = 8192;
const unsigned EVENT_RECORDER_NO_LIMIT = 0xFFFFFFFF;

// Data bytes of an id, or EVENT_LOG_VARIABLE; ids of EVENT_IDS and above have none.
unsigned EventLogSizeof (unsigned id);

struct EventRecorderBuffer;

// Records appended in memory, then saved to a file or flushed into a record stream.
class CEventRecorder {
public:
    CEventRecorder ();
    ~CEventRecorder ();
    CEventRecorder (const CEventRecorder &) = delete;
    CEventRecorder & operator= (const CEventRecorder &) = delete;

    void SetLimit (unsigned bytes) { m_limit = bytes; }
    // False when the record would take the buffered bytes past the limit.
    bool Append (unsigned id, unsigned bytes, const void * data, bool source);
    // Header and every record; false when the file cannot be made or a write fails.
    bool SaveFile (const wchar_t fileName[]);
    // The header the first time, then the records; the recorder is empty afterwards.
    void Flush (CEventRecordStream * stream);
    void Clear ();
    unsigned Buffered () const { return m_buffered; }

private:
    EventRecorderBuffer * m_head;
    EventRecorderBuffer * m_tail;
    unsigned              m_buffered;
    unsigned              m_limit;
    bool                  m_headerWritten;
};

// The next complete record at *ptr: true with its id, source bit, size and data, *ptr
// moved past it. False at the end, for a record cut by the end (not consumed) and for
// an id of EVENT_IDS or more (logged "Event log file invalid").
bool EventLogReadRecord (const uint8_t ** ptr, const uint8_t * term, unsigned * id, bool * source,
    unsigned * bytes, const uint8_t ** data);
// The file header: false when fewer than 8 bytes remain or the signature differs; else
// *build is the file's and the result whether it is this program's.
bool EventLogReadHeader (const uint8_t ** ptr, const uint8_t * term, unsigned * build);
// Checks what follows the header: known ids, whole records, the heads of the variable
// records, one start event with a non-zero time before any tick or render. 0 when sound, else a description, with
// the offset of the bad record (from data) in *offset.
const char * EventLogCheck (const uint8_t * data, const uint8_t * term, unsigned * offset);
