// Intrusive lists, priority queues, owner circles and ring buffers.
#include <cstring>
#include "base/rtl/list.h"
#include "base/rtl/mem.h"

// Clears the terminator tag so that next-node words can be subtracted as plain addresses.
static inline unsigned_ptr Untag (const void * ptr) { return (unsigned_ptr)ptr & ~(unsigned_ptr)1; }

//===========================================================================
// CBaseLink
//===========================================================================
CBaseLink::CBaseLink () {
    // Bit 0 of a link's address must be free, because MakeLone stores that address with the bit
    // set as a tag.
    ASSERT(!((unsigned_ptr)this & 3));
    MakeLone();
}

// With link offset 0x10, nodes at 0x1000 and 0x2000 and the terminator at 0x5000, the first link
// is at 0x1010 and its successor at 0x1010 + (0x2000 - 0x1000) = 0x2010. The last link holds
// 0x4FF0 | 1, giving 0x2010 + (0x4FF0 - 0x2000) = 0x5000, the terminator. A lone link yields
// itself.
CBaseLink * CBaseLink::NextLink () const {
    // The previous link's next-node word is this link's own node (or, at the
    // terminator, the tagged terminator value); both next-node words carry the same
    // offset, so their difference is the distance between the two links.
    return (CBaseLink *)((unsigned_ptr)this + (Untag(m_nextNode) - Untag(m_prevLink->m_nextNode)));
}

// The previous link's next-node word names the node that owns this link, so the difference is the
// link's offset in that node. It also works for a terminator, whose untagged word is its address
// less the offset. A lone link gives 0.
unsigned_ptr CBaseLink::CalcLinkOffset () const {
    return (unsigned_ptr)this - Untag(m_prevLink->m_nextNode);
}

void CBaseLink::Unlink () {
    if (!IsLinked())
        return;
    // The successor must be found before any write, since NextLink reads both this link's word and
    // the previous link's. No list object is needed, which is why a node can leave on its own.
    CBaseLink * next = NextLink();
    next->m_prevLink = m_prevLink;
    m_prevLink->m_nextNode = m_nextNode;       // keeps the tag when this was the last node
    MakeLone();
}

void CBaseLink::LinkAfterThis (CBaseLink * link, uint8_t * node, unsigned_ptr linkOffset) {
    ASSERT(linkOffset == CalcLinkOffset());
    // Taken before SetNextNode below, which overwrites the word NextLink works from.
    CBaseLink * next = NextLink();
    link->m_prevLink = this;
    link->m_nextNode = m_nextNode;
    next->m_prevLink = link;
    SetNextNode(node);
}

// The new link inherits the previous link's word, which names this link's own node or, if this is
// the terminator, carries the tag. No successor has to be computed.
void CBaseLink::LinkBeforeThis (CBaseLink * link, uint8_t * node) {
    CBaseLink * prev = m_prevLink;
    link->m_prevLink = prev;
    link->m_nextNode = prev->m_nextNode;
    prev->SetNextNode(node);
    m_prevLink = link;
}

//===========================================================================
// CBaseList
//===========================================================================
CBaseList::CBaseList (const CBaseList & source) : m_linkOffset(LINK_OFFSET_UNINIT) {
    // Nodes can belong to only one terminator, so a list with nodes can't be copied. The new
    // terminator is set up from its own address, as the source's words refer to the source.
    ASSERT(!source.Head());
    if (source.m_linkOffset != LINK_OFFSET_UNINIT)
        SetLinkOffset(source.m_linkOffset);
}

void CBaseList::ResetTerminator () {
    m_terminator.m_prevLink = &m_terminator;
    // With no offset set the list still reads as empty, because the tag is all that Head tests.
    if (m_linkOffset == LINK_OFFSET_UNINIT)
        m_terminator.SetNextTerm((uint8_t *)&m_terminator);
    else
        // The address a node would have if the terminator were its link: never
        // dereferenced, so it is computed as a number rather than out of bounds.
        m_terminator.SetNextTerm((uint8_t *)((unsigned_ptr)&m_terminator - m_linkOffset));
}

void CBaseList::SetLinkOffset (unsigned offset) {
    // Nodes already linked would be looked up at the wrong place under a new offset.
    ASSERT(!Head());
    m_linkOffset = offset;
    ResetTerminator();
}

// Takes time in proportion to the length; CBaseHash::BaseAdd runs it on one slot at each add that
// the cap would still let double.
unsigned CBaseList::Count () const {
    unsigned count = 0;
    for (uint8_t * node = Head(); node; node = GetLink(node)->NextNode())
        ++count;
    return count;
}

void CBaseList::UnlinkAll () {
    // Walk by node: a link made lone can no longer locate its successor.
    uint8_t * node = m_terminator.NextNode();
    while (node) {
        CBaseLink * link = GetLink(node);
        // Read before MakeLone replaces the word with the link's own tagged address.
        node = link->NextNode();
        link->MakeLone();
    }
    // The terminator still names the former first node and must be made empty as well.
    ResetTerminator();
}

void CBaseList::BaseLink (void * node, unsigned linkType, void * existingNode) {
    // Besides refusing to link a node next to itself, this catches a null node given to LinkHead
    // or LinkTail, where existingNode is null too.
    ASSERT(node != existingNode);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    CBaseLink * link = GetLink(node);
    // Leaving the old place first lets a node move within the same list: the neighbours are looked
    // up only once it is out, so it can't turn up as its own neighbour.
    link->Unlink();
    CBaseLink * existing = existingNode ? GetLink(existingNode) : &m_terminator;
    if (linkType == LIST_LINK_AFTER)
        existing->LinkAfterThis(link, (uint8_t *)node, m_linkOffset);
    else
        existing->LinkBeforeThis(link, (uint8_t *)node);
}

void CBaseList::BaseUnlink (void * node) {
    ASSERT(node);
    GetLink(node)->Unlink();
}

// Moves a whole run by rewriting only its two ends and their neighbours, so the cost doesn't
// depend on its length. From A B C D, afterNode A and beforeNode D move B and C and leave A D.
// afterNode must come before beforeNode in the source list; this isn't checked.
void CBaseList::BaseLinkRange (CBaseList * list, void * afterNode, void * beforeNode, unsigned linkType, void * existingNode) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(m_linkOffset == list->m_linkOffset);
    CBaseLink * sourceTerminator = &list->m_terminator;
    ASSERT(sourceTerminator != &m_terminator);

    CBaseLink * afterLink  = afterNode ? GetLink(afterNode) : sourceTerminator;
    CBaseLink * beforeLink = beforeNode ? GetLink(beforeNode) : sourceTerminator;
    CBaseLink * firstLink  = afterLink->NextLink();
    // Covers two adjacent nodes as well as an empty source list, whose terminator is its own
    // successor.
    if (firstLink == beforeLink)
        return;                                 // empty range
    CBaseLink * lastLink     = beforeLink->m_prevLink;
    uint8_t *   firstNode    = afterLink->NextNode();
    // Kept with its tag: if the run reaches the end of the source list, this word stands for the
    // source terminator and must go to afterLink unchanged.
    uint8_t *   lastNextNode = lastLink->m_nextNode;
    ASSERT(firstNode);
    ASSERT(lastNextNode);

    // Find the destination neighbours before anything moves.
    CBaseLink * existing = existingNode ? GetLink(existingNode) : &m_terminator;
    CBaseLink * prevLink;
    CBaseLink * nextLink;
    switch (linkType) {
        case LIST_LINK_AFTER:
            prevLink = existing;
            nextLink = existing->NextLink();
        break;
        case LIST_LINK_BEFORE:
            prevLink = existing->m_prevLink;
            nextLink = existing;
        break;
        default:
            ASSERT_SWITCH(linkType);
    }

    // Close the gap in the source list.
    afterLink->m_nextNode = lastNextNode;
    // Together with the line above, this makes the source list whole without the run, whose own
    // links still hold their old values until the splice.
    beforeLink->m_prevLink = afterLink;

    // Splice [firstLink, lastLink] between prevLink and nextLink.
    firstLink->m_prevLink = prevLink;
    // Must come before SetNextNode on prevLink, which overwrites the word that lastLink takes
    // over, tag included when the run goes to the tail.
    lastLink->m_nextNode  = prevLink->m_nextNode;
    prevLink->SetNextNode(firstNode);
    nextLink->m_prevLink  = lastLink;
}

//===========================================================================
// Priority queues
//===========================================================================
TPriority::~TPriority () {
    // Remove and Clear both reset m_queue, so a node that was dequeued, or that outlives its
    // queue, does nothing here.
    if (m_queue)
        m_queue->Remove(m_index);
}

void CBasePriQueue::SetLinkOffset (unsigned offset) {
    ASSERT(m_linkOffset == LINK_OFFSET_UNINIT);
    m_linkOffset = offset;
}

// Every move of a node within the heap goes through here: the stored index is what lets the
// destructor remove the node without a search.
void CBasePriQueue::SetNodeIndex (uint8_t * node, unsigned index) {
    TPriority * link = GetLink(node);
    link->m_queue = this;
    link->m_index = index;
}

void CBasePriQueue::ClearNodeLink (uint8_t * node) {
    TPriority * link = GetLink(node);
    link->m_queue = nullptr;
    link->m_index = 0;
}

void CBasePriQueue::SiftUp (uint8_t * node, unsigned index) {
    // A node equal to its parent stays below it, so equal priorities run in the
    // order they were added as far as the heap allows.
    uint8_t ** heap = m_heap.Ptr();
    // Moves later parents down into the gap and writes node once at the end. Adding priority 5 at
    // index 3 of 10, 20, 15 moves 20 to index 3 and 10 to index 1, leaving 5, 10, 15, 20.
    while (index) {
        unsigned parent = (index - 1) / 2;
        if (!Precedes(node, heap[parent]))
            break;
        heap[index] = heap[parent];
        SetNodeIndex(heap[index], index);
        index = parent;
    }
    heap[index] = node;
    SetNodeIndex(node, index);
}

void CBasePriQueue::BaseAdd (void * node) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    TPriority * priority = GetLink(node);
    // A node has one queue pointer and one index per TPriority, so it can wait in one queue at a
    // time.
    ASSERT(!priority->IsLinked());
    unsigned index = m_heap.Add((uint8_t *)node);
    SiftUp((uint8_t *)node, index);
}

void CBasePriQueue::Remove (unsigned index) {
    // Pop first: it asserts on an empty heap. The popped entries stay in storage
    // (a pop never reallocates), so the removed and the last node are read after it.
    m_heap.Pop();
    unsigned count = m_heap.Count();
    ASSERT(index <= count);
    uint8_t ** heap = m_heap.Ptr();
    uint8_t * removed = heap[index];
    uint8_t * last = heap[count];
    ClearNodeLink(removed);
    // The removed node was the last entry, so the pop has already finished the job.
    if (index == count)
        return;

    // The last entry may come from another branch and run before the gap's parent. In 1, 10, 2,
    // 11, 12, 3, removing index 3 puts 3 below 10, so it has to rise and ends at index 1.
    if (index && Precedes(last, heap[(index - 1) / 2])) {
        SiftUp(last, index);
        return;
    }
    for (;;) {
        unsigned child = 2 * index + 1;
        if (child >= count)
            break;
        // Picks whichever child runs first, so that it may stand above its sibling; the last
        // parent may have no right child.
        if (child + 1 < count && Precedes(heap[child + 1], heap[child]))
            ++child;
        // On a tie the child moves up instead, so the relocated node goes below its equals.
        if (Precedes(last, heap[child]))
            break;
        heap[index] = heap[child];
        SetNodeIndex(heap[index], index);
        index = child;
    }
    heap[index] = last;
    SetNodeIndex(last, index);
}

// Detaches the nodes without freeing them, so their destructors won't call back into this queue.
void CBasePriQueue::Clear () {
    for (unsigned i = m_heap.Count(); i-- > 0; )
        ClearNodeLink(m_heap[i]);
    m_heap.Clear();
}

//===========================================================================
// CBaseRing
//===========================================================================
void CBaseRing::Join (CBaseRing * member) {
    ASSERT(member != this);
    // Leaving first also makes it work when both are already in one circle, because member's
    // neighbours are read afterwards. The other members of the old circle keep their owner.
    Leave();
    m_prev = member;
    m_next = member->m_next;
    member->m_next->m_prev = this;
    member->m_next = this;
    m_owner = member->m_owner;
}

// On a lone member the first two writes just store its own address again. m_owner is left
// unchanged.
void CBaseRing::Leave () {
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
    m_prev = this;
    m_next = this;
}

void CBaseRing::SetBaseOwner (void * owner) {
    CBaseRing * member = this;
    do {
        member->m_owner = owner;
        member = member->m_next;
    } while (member != this);
}

void CBaseRing::Dissolve () {
    CBaseRing * member = this;
    do {
        // Saved before the member's links are reset. The last member still points to the starting
        // one, which ends the loop.
        CBaseRing * next = member->m_next;
        member->m_prev  = member;
        member->m_next  = member;
        member->m_owner = nullptr;
        member = next;
    } while (member != this);
}

//===========================================================================
// CBaseFifo
//===========================================================================
CBaseFifo::~CBaseFifo () {
    // Frees the pointer storage alone; the objects pointed to are not touched.
    MemFree(m_start);
}

// Pushing one at a time from empty gives 1, 2, 4, 8 and so on to 64. The request for 65 then fixes
// m_growth at 64, and sizes go on as 128, 192, 256. A request of at least twice the size, and at
// least m_growth, is taken exactly.
unsigned CBaseFifo::CalcAlloc (unsigned request) {
    if (!m_alloc)
        return request;
    unsigned twice = 2 * m_alloc;
    if (request >= (twice > m_growth ? twice : m_growth))
        return request;
    if (request >= 64 || m_growth) {
        if (!m_growth)
            m_growth = 64;
        if (m_alloc + m_growth >= request)
            return m_alloc + m_growth;
        // One growth step isn't enough, so the request is rounded up to a multiple of it: from 100
        // with growth 64, a request for 190 gives 192.
        return (request + m_growth - 1) / m_growth * m_growth;
    }
    return twice >= request ? twice : request;
}

void CBaseFifo::SetAllocCount (unsigned alloc, unsigned count) {
    unsigned newAlloc = alloc > m_alloc ? CalcAlloc(alloc) : m_alloc;
    ASSERT(count <= newAlloc);

    if (count < m_count) {
        // Dropping the oldest elements only moves the read position. With 8 slots, read index 6
        // and 5 elements, keeping 2 gives 6 + 3 = 9, which wraps to 1. The sum stays below twice
        // m_alloc, so one subtraction is enough.
        unsigned readIndex = (unsigned)(m_read - m_start) + (m_count - count);
        if (readIndex >= m_alloc)
            readIndex -= m_alloc;
        m_read  = m_start + readIndex;
        m_count = count;
    }

    if (newAlloc != m_alloc) {
        size_t bytes = (size_t)newAlloc * sizeof(void *);
        // Dividing back detects an overflow in the byte count.
        ASSERT(bytes / sizeof(void *) == newAlloc && bytes < MAX_ALLOC);
        unsigned readIndex = m_start ? (unsigned)(m_read - m_start) : 0;
        void ** grown = m_start ? (void **)MEMREALLOC(m_start, bytes, MEM_IN_PLACE) : nullptr;
        if (grown) {
            // Same block, longer: a wrapped tail [read, old end) moves to the new end.
            unsigned tail = m_alloc - readIndex;
            m_start = grown;
            if (m_count > tail) {
                // With 4 full slots and read index 3, growing to 8 moves the one tail element from
                // 3 to 7, and reading goes on 7, 0, 1, 2. Source and target overlap when the
                // growth is smaller than the tail, hence memmove.
                memmove(m_start + newAlloc - tail, m_start + readIndex, tail * sizeof(void *));
                readIndex = newAlloc - tail;
                m_write = m_start + (m_count - tail);
            }
            else {
                // Recomputed because a write position that had wrapped to the start at the old end
                // now belongs just after the elements.
                m_write = m_start + readIndex + m_count;
            }
            m_read = m_start + readIndex;
        }
        else {
            void ** data = (void **)MEMALLOC(bytes, 0);
            if (m_count) {
                // The elements are copied in up to two pieces, from the read position to the old
                // end and then from the start, so the new block begins with the oldest and no
                // longer wraps.
                unsigned first = m_alloc - readIndex;
                if (first > m_count)
                    first = m_count;
                memcpy(data, m_start + readIndex, first * sizeof(void *));
                memcpy(data + first, m_start, (m_count - first) * sizeof(void *));
            }
            MemFree(m_start);
            m_start = data;
            m_read  = data;
            m_write = data + m_count;
        }
        m_alloc = newAlloc;
        m_end   = m_start + newAlloc;
        if (m_write == m_end)
            m_write = m_start;
    }

    if (count > m_count) {
        // Room for new elements at the end: the caller stores them.
        unsigned writeIndex = (unsigned)(m_write - m_start) + (count - m_count);
        if (writeIndex >= m_alloc)
            writeIndex -= m_alloc;
        m_write = m_start + writeIndex;
        m_count = count;
    }
}

void CBaseFifo::BasePush (void * ptr) {
    // Allocates only when the buffer is full; passing the current count keeps the elements in
    // place in the logical order.
    SetAllocCount(m_count + 1, m_count);
    *m_write = ptr;
    if (++m_write == m_end)
        m_write = m_start;
    ++m_count;
}

void CBaseFifo::Pop () {
    ASSERT(m_count);
    // The requested size equals the current one, so nothing is reallocated and only the read
    // position and count change.
    SetAllocCount(m_alloc, m_count - 1);
}

void * CBaseFifo::BaseAt (unsigned index) const {
    ASSERT(index < m_count);
    // The position counts from the oldest element: with 8 slots and read index 6, index 3 gives 9
    // and wraps to slot 1.
    unsigned pos = (unsigned)(m_read - m_start) + index;
    if (pos >= m_alloc)
        pos -= m_alloc;
    return m_start[pos];
}
