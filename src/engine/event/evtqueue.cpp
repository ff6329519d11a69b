// The event queue and its readers.
#include <cstring>
#include <new>
#include "engine/event/evtqueue.h"
#include "engine/event/event.h"
#include "engine/event/evtrecord.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

// Passes event records from posting threads to a reading thread. Each post function goes through
// PostParts, which copies header and data under m_lock into the last node or a new one. A
// CEventQueueReader moves the whole node list to itself, walks it with Next, and on destruction
// puts the unread rest back in front. Drained nodes go to m_free, where TakeNode looks before it
// allocates. A queued node holds at least one unread record, so an empty m_nodes means nothing
// waits outside a running reader.
const unsigned EVENT_QUEUE_CLOSED = 1;
const unsigned EVENT_QUEUE_SOURCE = 2;
const unsigned EVENT_QUEUE_MAX_PARTS = 4;

static unsigned Align4 (unsigned bytes) {
    return (bytes + 3) & ~3u;
}

static EventQueueNode * NodeCreate (unsigned recordBytes) {
    // An oversized record gets a node rounded up to 1024: the largest, 4 + 65535 = 65539 bytes,
    // gives 66560.
    unsigned dataSize = recordBytes > EVENT_QUEUE_NODE_BYTES ? (recordBytes + 1023) & ~1023u : EVENT_QUEUE_NODE_BYTES;
    void * block = MEMALLOC(sizeof(EventQueueNode) + dataSize, 0);
    EventQueueNode * node = new (block) EventQueueNode;
    node->dataSize = dataSize;
    node->curr = node->term = node->Data();
    return node;
}

static void NodeDestroy (EventQueueNode * node) {
    node->~EventQueueNode();
    MemFree(node);
}

static bool NodeExhausted (EventQueueNode * node) {
    return node->curr >= node->term;
}

//============================================================================
// Queue
//============================================================================

CEventQueue::CEventQueue () : m_state(0) {
    m_nodes.SetLinkOffset(&EventQueueNode::link);
    m_free.SetLinkOffset(&EventQueueNode::link);
    m_readers.SetLinkOffset(&CEventQueueReader::m_link);
}

CEventQueue::~CEventQueue () {
    // A reader still alive would later hand its nodes to a destroyed queue.
    ASSERT(m_readers.Empty());
    while (EventQueueNode * node = m_nodes.Head())
        NodeDestroy(node);
    while (EventQueueNode * node = m_free.Head())
        NodeDestroy(node);
}

EventQueueNode * CEventQueue::TakeNode (unsigned recordBytes) {
    EventQueueNode * node = m_nodes.Tail();
    // Only the tail is tried, since filling an earlier node would break the posting order. The
    // unpadded size is enough here: free room is a multiple of 4, so a 9-byte record that fits
    // also has its 12.
    if (node && (unsigned)(node->Data() + node->dataSize - node->term) >= recordBytes)
        return node;
    for (node = m_free.Head(); node; node = m_free.Next(node)) {
        if (node->dataSize >= recordBytes)
            break;
    }
    if (node)
        node->curr = node->term = node->Data();
    else
        node = NodeCreate(recordBytes);
    ASSERT(node->dataSize >= recordBytes);
    m_nodes.LinkTail(node);
    return node;
}

void CEventQueue::Recycle (EventQueueNode * node) {
    node->curr = node->term = node->Data();
    m_free.LinkTail(node);
}

bool CEventQueue::PostParts (unsigned id, bool source, unsigned partCount, const EventPart parts[]) {
    ASSERT(id < EVENT_SOURCE_FLAG);
    ASSERT(partCount <= EVENT_QUEUE_MAX_PARTS);
    // Summed in 64 bits so that huge part sizes cannot wrap to a small total that passes the
    // limit.
    uint64_t bytes = 0;
    for (unsigned i = 0; i < partCount; ++i) {
        ASSERT(!parts[i].bytes || parts[i].data);
        bytes += parts[i].bytes;
    }
    if (bytes > EVENT_RECORD_MAX_BYTES) {
        // The size field would keep a cut size and the reader would lose its place.
        LogMsg(2, "Event %u refused: %llu data bytes exceed the record limit", id, (unsigned long long)bytes);
        return false;
    }
    EventHdr hdr;
    hdr.id    = (uint16_t)(id | (source ? EVENT_SOURCE_FLAG : 0));
    hdr.bytes = (uint16_t)bytes;
    unsigned recordBytes = (unsigned)sizeof(hdr) + (unsigned)bytes;

    m_lock.Enter();
    if (m_state & EVENT_QUEUE_CLOSED) {
        m_lock.Leave();
        return false;
    }
    // Set in the same lock hold that stores the quit record, which makes that record the last one;
    // no method clears the flag again.
    if (id == EVENT_QUIT)
        m_state |= EVENT_QUEUE_CLOSED;
    EventQueueNode * node = TakeNode(recordBytes);
    memcpy(node->term, &hdr, sizeof(hdr));
    uint8_t * write = node->term + sizeof(hdr);
    for (unsigned i = 0; i < partCount; ++i) {
        // An empty part may come with a null pointer, which memcpy must not get even for zero
        // bytes.
        if (parts[i].bytes)
            memcpy(write, parts[i].data, parts[i].bytes);
        write += parts[i].bytes;
    }
    // The header keeps the true size and term moves by the padded one: 5 data bytes make 9, stored
    // as 12. Next rounds the same way to find the following header.
    node->term += Align4(recordBytes);
    // The data area is a multiple of 1024 bytes, so rounding never passes its end.
    ASSERT(node->term <= node->Data() + node->dataSize);
    m_lock.Leave();
    return true;
}

bool CEventQueue::Post (unsigned id, unsigned bytes, const void * data, unsigned bytes2, const void * data2) {
    ASSERT(!bytes || data);
    ASSERT(!bytes2 || data2);
    EventPart parts[] = { { bytes, data }, { bytes2, data2 } };
    return PostParts(id, Source(), ARRSIZE(parts), parts);
}

bool CEventQueue::PostSource (unsigned id, unsigned bytes, const void * data, bool source) {
    ASSERT(!bytes || data);
    EventPart part = { bytes, data };
    return PostParts(id, source, 1, &part);
}

bool CEventQueue::PostNet (unsigned code, unsigned key, unsigned partCount, const EventPart parts[]) {
    ASSERT(partCount < EVENT_QUEUE_MAX_PARTS);
    EventNetHdr head = { code, key, 0 };
    uint64_t payload = 0;
    EventPart all[EVENT_QUEUE_MAX_PARTS];
    all[0] = { (unsigned)sizeof(head), &head };
    for (unsigned i = 0; i < partCount; ++i) {
        payload += parts[i].bytes;
        all[i + 1] = parts[i];
    }
    if (payload > EVENT_POST_MAX_BYTES) {
        LogMsg(2, "Event post refused: %llu payload bytes exceed %u (code %u, key %u)",
            (unsigned long long)payload, EVENT_POST_MAX_BYTES, code, key);
        return false;
    }
    // all[0] points at head instead of copying it, so the count filled in here still reaches the
    // record.
    head.bytes = (uint32_t)payload;
    return PostParts(EVENT_NET, Source(), partCount + 1, all);
}

// A record counts as consumed only once it is posted. With three 5-byte records and the second
// refused, *bytes becomes 5 and the caller can resume at the refused one. A cut or invalid record
// also stops the loop uncounted, but the result is then still true.
bool CEventQueue::PostRecords (const void * data, unsigned * bytes) {
    const uint8_t * read = (const uint8_t *)data;
    const uint8_t * term = read + *bytes;
    const uint8_t * consumed = read;
    bool posted = true;
    unsigned id, size;
    bool source;
    const uint8_t * record;
    while (EventLogReadRecord(&read, term, &id, &source, &size, &record)) {
        if (!PostSource(id, size, record, source)) {
            posted = false;
            break;
        }
        consumed = read;
    }
    *bytes = (unsigned)(consumed - (const uint8_t *)data);
    return posted;
}

bool CEventQueue::IsEmpty () {
    m_lock.Enter();
    bool empty = m_nodes.Empty();
    m_lock.Leave();
    return empty;
}

bool CEventQueue::IsClosed () {
    m_lock.Enter();
    bool closed = (m_state & EVENT_QUEUE_CLOSED) != 0;
    m_lock.Leave();
    return closed;
}

// Includes headers and padding, and leaves out nodes that a reader holds at the moment.
unsigned CEventQueue::PendingBytes () {
    m_lock.Enter();
    unsigned bytes = 0;
    for (EventQueueNode * node = m_nodes.Head(); node; node = m_nodes.Next(node))
        bytes += (unsigned)(node->term - node->curr);
    m_lock.Leave();
    return bytes;
}

void CEventQueue::SetSource (bool on) {
    m_lock.Enter();
    m_state = on ? m_state | EVENT_QUEUE_SOURCE : m_state & ~EVENT_QUEUE_SOURCE;
    m_lock.Leave();
}

bool CEventQueue::Source () {
    m_lock.Enter();
    bool source = (m_state & EVENT_QUEUE_SOURCE) != 0;
    m_lock.Leave();
    return source;
}

unsigned CEventQueue::TailNodeBytes () {
    m_lock.Enter();
    EventQueueNode * node = m_nodes.Tail();
    unsigned bytes = node ? node->dataSize : 0;
    m_lock.Leave();
    return bytes;
}

//============================================================================
// Reader
//============================================================================

CEventQueueReader::CEventQueueReader (CEventQueue * queue) : m_queue(queue), m_lastBytes(0) {
    ASSERT(queue);
    m_nodes.SetLinkOffset(&EventQueueNode::link);
    queue->m_lock.Enter();
    // Spare nodes that the posts since the last sweep did not need are freed here; when nothing is
    // queued they are kept.
    if (!queue->m_nodes.Empty()) {
        while (EventQueueNode * node = queue->m_free.Head())
            NodeDestroy(node);
    }
    queue->m_readers.LinkTail(this);
    // With m_nodes emptied, later posts start another node, so no poster touches the nodes being
    // read without the lock.
    m_nodes.LinkRange(&queue->m_nodes, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    queue->m_lock.Leave();
}

CEventQueueReader::~CEventQueueReader () {
    m_queue->m_lock.Enter();
    EventQueueNode * head = m_nodes.Head();
    // Only the head can be exhausted, as Next recycles such a node before it moves on. Queued
    // again, it would make IsEmpty report records that are not there.
    if (head && NodeExhausted(head))
        m_queue->Recycle(head);
    // What was not read goes back in front of what was posted meanwhile.
    m_queue->m_nodes.LinkRange(&m_nodes, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    m_queue->m_readers.Unlink(this);
    m_queue->m_lock.Leave();
}

bool CEventQueueReader::Next (unsigned * id, bool * source, unsigned * bytes, const void ** data) {
    ASSERT(id && source && bytes && data);
    EventQueueNode * node;
    // A drained node is recycled one call late because the last *data points into it. That pointer
    // is therefore good only until the next call or the end of the reader.
    while ((node = m_nodes.Head()) != nullptr && NodeExhausted(node)) {
        m_queue->m_lock.Enter();
        m_queue->Recycle(node);
        m_queue->m_lock.Leave();
        m_lastBytes = 0;
    }
    if (!node)
        return false;
    ASSERT(node->curr != nullptr);
    EventHdr hdr;
    memcpy(&hdr, node->curr, sizeof(hdr));
    *id     = hdr.id & ~EVENT_SOURCE_FLAG;
    *source = (hdr.id & EVENT_SOURCE_FLAG) != 0;
    *bytes  = hdr.bytes;
    *data   = node->curr + sizeof(hdr);
    m_lastBytes = Align4((unsigned)sizeof(hdr) + hdr.bytes);
    node->curr += m_lastBytes;
    ASSERT(node->curr <= node->term);
    return true;
}

// Works once for each record read, as m_lastBytes is cleared. The last record of a node can be put
// back too, since its node stays at the head until the following Next.
void CEventQueueReader::StepBack () {
    EventQueueNode * node = m_nodes.Head();
    ASSERT(node && m_lastBytes);
    ASSERT((int)m_lastBytes <= node->curr - node->Data());
    node->curr -= m_lastBytes;
    m_lastBytes = 0;
}
