// The event queue: variable-size records {u16 id, u16 bytes, data} back to back in
// nodes of 8 KiB (larger for a larger record), each record starting 4-byte aligned.
// Any thread posts under the queue's lock; the owning context's thread takes every node
// at once and reads them without the lock. Emptied nodes are kept for the next posts.
// Private to the event module (and its tests).
#pragma once
#include <cstdint>
#include "base/os/win32/oscritsect.h"
#include "base/rtl/list.h"

const unsigned EVENT_SOURCE_FLAG      = 0x8000;   // record id bit: produced live in this run
const unsigned EVENT_QUEUE_NODE_BYTES = 8192;     // data area of a node
const unsigned EVENT_RECORD_MAX_BYTES = 0xFFFF;   // a record's data

struct EventHdr {
    uint16_t id;
    uint16_t bytes;
};

struct EventQueueNode {
    TLink<EventQueueNode> link;
    uint8_t *             curr;       // read position
    uint8_t *             term;       // end of the written records
    unsigned              dataSize;   // capacity of the data area that follows
    uint8_t * Data () { return (uint8_t *)(this + 1); }
};

struct EventPart {
    unsigned     bytes;
    const void * data;
};

class CEventQueueReader;

class CEventQueue {
public:
    CEventQueue ();
    ~CEventQueue ();

    // One record whose data is the parts back to back, with SOURCE_FLAG when source.
    // false when the queue is closed or the data does not fit the size field (logged).
    // Posting event 6 closes the queue; the closing record itself is stored.
    bool PostParts (unsigned id, bool source, unsigned partCount, const EventPart parts[]);
    bool Post (unsigned id, unsigned bytes, const void * data, unsigned bytes2 = 0, const void * data2 = nullptr);
    bool PostSource (unsigned id, unsigned bytes, const void * data, bool source);
    // Event 35 {code, key, bytes} + the parts' payload.
    bool PostNet (unsigned code, unsigned key, unsigned partCount, const EventPart parts[]);

    // Event log records (evtrecord.h), each with its recorded source bit, up to the first
    // incomplete or invalid one; *bytes in: available, out: consumed. False when a post
    // was refused.
    bool PostRecords (const void * data, unsigned * bytes);

    bool     IsEmpty ();
    bool     IsClosed ();
    unsigned PendingBytes ();
    void     SetSource (bool on);
    bool     Source ();
    // Diagnostics and tests: the data capacity of the last queued node (0 when none).
    unsigned TailNodeBytes ();

private:
    friend class CEventQueueReader;
    EventQueueNode * TakeNode (unsigned recordBytes);   // under the lock
    void             Recycle (EventQueueNode * node);   // under the lock

    unsigned                 m_state;     // EVENT_QUEUE_CLOSED, EVENT_QUEUE_SOURCE
    TList<EventQueueNode>    m_nodes;
    TList<EventQueueNode>    m_free;
    TList<CEventQueueReader> m_readers;
    CCritSect                m_lock;
};

// One sweep over a queue on the owning thread: takes every queued node at construction
// and gives back what was not read at destruction, ahead of records posted meanwhile.
class CEventQueueReader {
public:
    explicit CEventQueueReader (CEventQueue * queue);
    ~CEventQueueReader ();
    CEventQueueReader (const CEventQueueReader &) = delete;
    CEventQueueReader & operator= (const CEventQueueReader &) = delete;

    // The next record: id without SOURCE_FLAG, its source bit, data size and data.
    bool Next (unsigned * id, bool * source, unsigned * bytes, const void ** data);
    // Puts the record just read back, to be read again (by this or a later sweep).
    void StepBack ();

    TLink<CEventQueueReader> m_link;

private:
    CEventQueue *         m_queue;
    TList<EventQueueNode> m_nodes;
    unsigned              m_lastBytes;   // the last record's size with header and padding; 0: none
};
