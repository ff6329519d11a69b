// Intrusive containers: doubly linked lists (TList/TLink), binary-heap priority
// queues (TPriQueue/TPriority), owner circles (TRing) and ring buffers of pointers
// (TFifo). Nodes carry their own links, so linking never allocates. None of these
// containers locks: the owner guards each one with its own lock.
//
// Lists: a node's TLink lives at the same offset inside every node of one list; a
// node may carry several links and sit in several lists. Set the offset once:
//     struct CNode { unsigned m_id; TLink<CNode> m_link; };
//     TList<CNode> list;
//     list.SetLinkOffset(&CNode::m_link);        // or SetLinkOffset(offsetof(...))
//     list.LinkTail(node);
//     for (CNode * n = list.Head(); n; n = list.Next(n)) ...
#pragma once
#include <cstdint>
#include <type_traits>
#include "base/rtl/array.h"
#include "base/rtl/err.h"

typedef uintptr_t unsigned_ptr;

const unsigned LINK_OFFSET_UNINIT = 0xDDDDDDDD;
const unsigned LIST_LINK_AFTER    = 1;
const unsigned LIST_LINK_BEFORE   = 2;

// A next-node word with bit 0 set stands for a list's terminator, not a node.
inline bool TermCheck (const void * ptr) { return ((unsigned_ptr)ptr & 1) != 0; }

// Byte offset of a member inside T, for types where offsetof is not allowed
// (classes with virtual operations). Works through base classes of T.
template <class T, class M, class Owner>
inline unsigned MemberOffset (M Owner::* member) {
    // Any suitably aligned non-null address serves: nothing is read or written.
    const unsigned_ptr base = 0x10000;
    T * object = reinterpret_cast<T *>(base);
    return (unsigned)(reinterpret_cast<unsigned_ptr>(&(object->*member)) - base);
}

//===========================================================================
// Links and lists
//===========================================================================
class CBaseList;

// One link: the previous link and the next node. When the next element is the
// list's terminator the next-node word holds (terminator - link offset) | 1, so the
// link after any link L lies at L + (next node of L - next node of L's previous link).
// A lone link points back to itself and holds its own address | 1.
class CBaseLink {
public:
    CBaseLink ();
    ~CBaseLink () { Unlink(); }                     // a dead node never stays in a list
    CBaseLink (const CBaseLink &) = delete;
    CBaseLink & operator= (const CBaseLink &) = delete;

    bool IsLinked () const { return m_prevLink != this; }
    void Unlink ();                                 // harmless on a lone link

protected:
    friend class CBaseList;

    CBaseLink *  NextLink () const;
    uint8_t *    NextNode () const { return TermCheck(m_nextNode) ? nullptr : m_nextNode; }
    uint8_t *    PrevNode () const { return m_prevLink->m_prevLink->NextNode(); }  // the node of the previous link
    unsigned_ptr CalcLinkOffset () const;
    void         SetNextNode (uint8_t * ptr) { ASSERT(!TermCheck(ptr)); m_nextNode = ptr; }
    void         SetNextTerm (uint8_t * ptr) { ASSERT(!TermCheck(ptr)); m_nextNode = (uint8_t *)((unsigned_ptr)ptr | 1); }
    void         MakeLone () { m_prevLink = this; SetNextTerm((uint8_t *)this); }
    // Links `link` (of `node`) after or before this link.
    void         LinkAfterThis (CBaseLink * link, uint8_t * node, unsigned_ptr linkOffset);
    void         LinkBeforeThis (CBaseLink * link, uint8_t * node);

    CBaseLink * m_prevLink;
    uint8_t *   m_nextNode;                         // tagged, see above
};

template <class T>
class TLink : public CBaseLink {
public:
    // The neighbours in the list that holds this link; null at either end or when lone.
    T * Next () const { return (T *)NextNode(); }
    T * Prev () const { return (T *)PrevNode(); }
};

class CBaseList {
public:
    CBaseList () : m_linkOffset(LINK_OFFSET_UNINIT) {}
    // Lists in arrays get copied while empty: the copy is empty with the same offset.
    CBaseList (const CBaseList & source);
    CBaseList & operator= (const CBaseList &) = delete;
    ~CBaseList () { UnlinkAll(); }

    void     SetLinkOffset (unsigned offset);       // the list must be empty
    unsigned LinkOffset () const { return m_linkOffset; }
    bool     Empty () const      { return !m_terminator.NextNode(); }
    unsigned Count () const;                        // walks the list
    void     UnlinkAll ();                          // every node's link becomes lone

protected:
    CBaseLink * GetLink (const void * node) const { return (CBaseLink *)((uint8_t *)node + m_linkOffset); }
    // Untyped; TList hides these with typed versions.
    uint8_t *   Head () const { return m_terminator.NextNode(); }
    uint8_t *   Tail () const { return m_terminator.PrevNode(); }
    uint8_t *   Next (const void * node) const { ASSERT(node); return GetLink(node)->NextNode(); }
    uint8_t *   Prev (const void * node) const { ASSERT(node); return GetLink(node)->PrevNode(); }
    void        BaseLink (void * node, unsigned linkType, void * existingNode);
    void        BaseUnlink (void * node);
    void        BaseLinkRange (CBaseList * list, void * afterNode, void * beforeNode, unsigned linkType, void * existingNode);

private:
    void ResetTerminator ();

    unsigned  m_linkOffset;
    CBaseLink m_terminator;
};

template <class T>
class TList : public CBaseList {
public:
    using CBaseList::SetLinkOffset;
    template <class Owner>
    void SetLinkOffset (TLink<T> Owner::* member) { SetLinkOffset(MemberOffset<T>(member)); }

    T * Head () const               { return (T *)CBaseList::Head(); }     // null when empty
    T * Tail () const               { return (T *)CBaseList::Tail(); }
    T * Next (const T * node) const { return (T *)CBaseList::Next(node); } // null at the end
    T * Prev (const T * node) const { return (T *)CBaseList::Prev(node); }
    TLink<T> * GetLink (const T * node) const { return (TLink<T> *)CBaseList::GetLink(node); }

    // Unlinks node from whatever list holds it, then links it after or before
    // existingNode; a null existingNode stands for the terminator, so "after" puts
    // the node at the head and "before" at the tail.
    void Link (T * node, unsigned linkType, T * existingNode) { BaseLink(node, linkType, existingNode); }
    void LinkHead (T * node) { BaseLink(node, LIST_LINK_AFTER, nullptr); }
    void LinkTail (T * node) { BaseLink(node, LIST_LINK_BEFORE, nullptr); }
    void Unlink (T * node)   { BaseUnlink(node); }

    // Moves the nodes strictly between afterNode and beforeNode of list (null means
    // that end of it) into this list after or before existingNode, in order.
    void LinkRange (TList * list, T * afterNode, T * beforeNode, unsigned linkType, T * existingNode) {
        BaseLinkRange(list, afterNode, beforeNode, linkType, existingNode);
    }
};

// Initialises two list heads that stand next to each other in raw storage.
template <class T>
void ListInitPair (TList<T> * first) {
    new (first) TList<T>();
    new (first + 1) TList<T>();
}

//===========================================================================
// Priority queues
//===========================================================================
class CBasePriQueue;

// Base of every node that can be queued. Smaller priorities run first; priorities
// are compared by signed difference, so millisecond times keep their order across a
// wrap of the clock. To change a queued node's priority, remove it, set, add again.
class TPriority {
public:
    TPriority () : m_queue(nullptr), m_index(0), m_priority(0) {}
    TPriority (const TPriority &) = delete;
    TPriority & operator= (const TPriority &) = delete;
    virtual ~TPriority ();                          // leaves its queue

    // Whether this node runs before other. Queues with a tie-break override it.
    virtual bool Precedes (const TPriority * other) const {
        return (int32_t)((uint32_t)m_priority - (uint32_t)other->m_priority) < 0;
    }

    bool            IsLinked () const { return m_queue != nullptr; }
    CBasePriQueue * Queue () const    { return m_queue; }
    unsigned        Index () const    { return m_index; }
    int32_t         Priority () const { return m_priority; }
    void            SetPriority (int32_t priority) { ASSERT(!IsLinked()); m_priority = priority; }

private:
    friend class CBasePriQueue;
    CBasePriQueue * m_queue;                        // null when not queued
    unsigned        m_index;                        // heap index while queued
    int32_t         m_priority;
};

class CBasePriQueue {
public:
    CBasePriQueue () : m_linkOffset(LINK_OFFSET_UNINIT) {}
    CBasePriQueue (const CBasePriQueue &) = delete;
    CBasePriQueue & operator= (const CBasePriQueue &) = delete;
    ~CBasePriQueue () { Clear(); }

    void     SetLinkOffset (unsigned offset);       // once
    unsigned Count () const { return m_heap.Count(); }
    void     Remove (unsigned index);               // the node at a heap index
    void     Clear ();                              // dequeues every node, frees the heap

    TPriority * GetLink (const void * node) const { return (TPriority *)((uint8_t *)node + m_linkOffset); }
    void        SetNodeIndex (uint8_t * node, unsigned index);
    void        ClearNodeLink (uint8_t * node);

protected:
    void      BaseAdd (void * node);
    uint8_t * BaseHead () const { return m_heap.Count() ? m_heap[0] : nullptr; }
    uint8_t * BaseAt (unsigned index) const { return m_heap[index]; }

private:
    bool Precedes (const uint8_t * a, const uint8_t * b) const { return GetLink(a)->Precedes(GetLink(b)); }
    void SiftUp (uint8_t * node, unsigned index);

    unsigned          m_linkOffset;
    TArray<uint8_t *> m_heap;                       // min-heap: children of i at 2i+1, 2i+2
};

template <class T>
class TPriQueue : public CBasePriQueue {
public:
    using CBasePriQueue::SetLinkOffset;
    // The offset of T's TPriority base.
    void SetLinkOffset () {
        const unsigned_ptr base = 0x10000;
        SetLinkOffset((unsigned)((unsigned_ptr)static_cast<TPriority *>(reinterpret_cast<T *>(base)) - base));
    }

    void Add (T * node)             { BaseAdd(node); }
    T *  Head () const              { return (T *)BaseHead(); }        // null when empty
    T *  At (unsigned index) const  { return (T *)BaseAt(index); }
};

//===========================================================================
// Owner circles
//===========================================================================
// Members that share an owner form a circle; a lone member points to itself.
class CBaseRing {
public:
    CBaseRing () : m_prev(this), m_next(this), m_owner(nullptr) {}
    CBaseRing (const CBaseRing &) = delete;
    CBaseRing & operator= (const CBaseRing &) = delete;
    ~CBaseRing () { Leave(); }

    bool IsLone () const { return m_next == this; }
    void Join (CBaseRing * member);                 // into member's circle, after it, taking its owner
    void Leave ();                                  // joins the neighbours to each other
    void Dissolve ();                               // every member lone, with no owner

protected:
    void SetBaseOwner (void * owner);               // in every member of the circle

    CBaseRing * m_prev;
    CBaseRing * m_next;
    void *      m_owner;
};

template <class T>
class TRing : public CBaseRing {
public:
    void    Join (TRing * member)   { CBaseRing::Join(member); }
    void    SetOwner (T * owner)    { SetBaseOwner(owner); }
    T *     Owner () const          { return (T *)m_owner; }
    TRing * Next () const           { return (TRing *)m_next; }
    TRing * Prev () const           { return (TRing *)m_prev; }
};

//===========================================================================
// Ring buffers of pointers
//===========================================================================
class CBaseFifo {
public:
    CBaseFifo () : m_start(nullptr), m_alloc(0), m_growth(0), m_count(0), m_read(nullptr), m_write(nullptr), m_end(nullptr) {}
    CBaseFifo (const CBaseFifo &) = delete;
    CBaseFifo & operator= (const CBaseFifo &) = delete;
    ~CBaseFifo ();

    unsigned Count () const { return m_count; }
    unsigned Alloc () const { return m_alloc; }
    void     SetGrowth (unsigned growth) { m_growth = growth; }
    // Storage for at least alloc elements (never shrinks); a count below the
    // current one drops the oldest elements, a count above it adds room at the end.
    void     SetAllocCount (unsigned alloc, unsigned count);
    void     Pop ();                                // drops the oldest element

protected:
    void   BasePush (void * ptr);
    void * BaseFront () const { ASSERT(m_count); return *m_read; }
    void * BaseAt (unsigned index) const;           // 0 is the oldest

private:
    unsigned CalcAlloc (unsigned request);

    void **   m_start;
    unsigned  m_alloc;
    unsigned  m_growth;
    unsigned  m_count;
    void **   m_read;                               // oldest element
    void **   m_write;                              // next free element
    void **   m_end;                                // m_start + m_alloc
};

template <class T>
class TFifo : public CBaseFifo {
    static_assert(std::is_pointer<T>::value, "a ring buffer holds pointers");
public:
    void Push (T ptr)                { BasePush((void *)ptr); }
    T    Front () const              { return (T)BaseFront(); }
    T    At (unsigned index) const   { return (T)BaseAt(index); }
};
