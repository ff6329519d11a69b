// Frame ids, class chains and message delivery.
//
// A send allocates nothing: the header lives on the caller's stack and the target class
// is found by a backward scan of a short array. Procedures may create and destroy frames
// while they handle any message, so every step that follows a call re-checks its ids.
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame_local.h"

namespace {

// The id space. A slot holds null (never used, or reclaimed), the dead value (freed
// since the last flush) or the record. Slot 0 stays null, so id 0 never names anything
// and the first id handed out is 1. Freed ids come back last-in first-out, and only
// after a flush, so a stale id reads as invalid rather than naming a newer frame.
template <class T>
class TIdMgr {
public:
    TIdMgr () { m_refArray.Add(nullptr); }
    TIdMgr (const TIdMgr &) = delete;
    TIdMgr & operator= (const TIdMgr &) = delete;

    static T * Dead () { return (T *)~(uintptr_t)0; }

    unsigned Alloc (T * ref) {
        if (!m_freeStack.Count())
            return m_refArray.Add(ref);
        unsigned index = m_freeStack.Last();
        m_freeStack.Pop();
        m_refArray[index] = ref;
        return index;
    }

    void Release (unsigned index) {
        if (!index)
            return;
        ASSERT(index < m_refArray.Count());
        ASSERT(m_refArray[index] != Dead());
        m_refArray[index] = Dead();
        m_pending.Add(index);
    }

    void Flush () {
        for (unsigned i = 0; i < m_pending.Count(); ++i) {
            unsigned index = m_pending[i];
            ASSERT(m_refArray[index]);
            m_refArray[index] = nullptr;
            m_freeStack.Add(index);
        }
        m_pending.SetCount(0);
    }

    T * Get (unsigned index) const {
        ASSERT(index < m_refArray.Count());
        return m_refArray[index];
    }

    bool IsValid (unsigned index) const {
        if (index >= m_refArray.Count())
            return false;
        T * ref = m_refArray[index];
        return ref && ref != Dead();
    }

private:
    TArray<T *>      m_refArray;
    TArray<unsigned> m_freeStack;
    TArray<unsigned> m_pending;
};

// The subscribers of one message id, in subscription order. An entry stays, empty,
// when its subscribers leave.
struct MsgEntry {
    MsgEntry () { subscribers.SetLinkOffset(&FrameSubscription::msgLink); }
    uint32_t GetValue () const { return msgId; }

    THashLink<MsgEntry>      hash;
    uint32_t                 msgId = 0;
    TList<FrameSubscription> subscribers;
};

class CMsgTable {
public:
    CMsgTable () { m_table.Init(&MsgEntry::hash, &MsgEntry::msgId); }
    CMsgTable (const CMsgTable &) = delete;
    CMsgTable & operator= (const CMsgTable &) = delete;
    ~CMsgTable () {
        while (MsgEntry * entry = m_table.Head()) {
            m_table.Remove(entry);
            delete entry;
        }
    }

    MsgEntry * Find (uint32_t msgId) const { return m_table.FindU32(msgId); }

    MsgEntry * FindOrAdd (uint32_t msgId) {
        MsgEntry * entry = Find(msgId);
        if (!entry) {
            entry = new MsgEntry;
            entry->msgId = msgId;
            m_table.Add(entry, HashU32(msgId));
        }
        return entry;
    }

private:
    THash<MsgEntry> m_table;
};

TIdMgr<Frame>     s_ids;
unsigned          s_liveFrames;
// Every procedure used since the frame system started (or since the last class
// shutdown), sorted by address for bisection.
TArray<FrameProc> s_registry;
CMsgTable         s_subscriptions;

bool Validate (FrameId id) {
    return s_ids.IsValid(id);
}

uintptr_t ProcKey (FrameProc proc) {
    return reinterpret_cast<uintptr_t>(proc);
}

// Sends message 5 to a procedure that no frame has used yet, and remembers it.
void FrameClassRegister (FrameProc proc) {
    unsigned lo = 0;
    unsigned hi = s_registry.Count();
    while (lo < hi) {
        unsigned mid = lo + (hi - lo) / 2;
        if (ProcKey(s_registry[mid]) < ProcKey(proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < s_registry.Count() && s_registry[lo] == proc)
        return;
    *s_registry.InsertAt(lo) = proc;
    FrameClassRegisterSend(proc, FRAME_MSG_CLASS_REGISTER);
}

// After the last frame: message 6 to every registered procedure, once.
void FrameClassShutdown () {
    TArray<FrameProc> procs(s_registry);
    s_registry.Clear();
    for (unsigned i = procs.Count(); i-- > 0; ) {
        FrameProc proc = procs[i];
        ASSERT(proc);
        FrameClassRegisterSend(proc, FRAME_MSG_CLASS_SHUTDOWN);
    }
}

// Message 9 or 11 straight to one class, as creation and destruction send them.
void SendLifeMsg (Frame * frame, FrameClass * curr, uint32_t msgId, uint32_t classFlags, void * data) {
    FrameMsgHdr hdr = { frame->msg.m_id, msgId, &curr->param, frame->styles, classFlags, 0 };
    curr->proc(hdr, data, nullptr);
}

template <class T>
void Reverse (TArray<T> & array) {
    for (unsigned lo = 0, hi = array.Count(); lo + 1 < hi; ++lo, --hi) {
        T swap = array[lo];
        array[lo] = array[hi - 1];
        array[hi - 1] = swap;
    }
}

} // namespace

CMsg::CMsg () : m_id(0) {
    m_subscriptions.SetLinkOffset(&FrameSubscription::frameLink);
}

unsigned CFrameClasses::IndexOf (const FrameClass * entry) const {
    for (unsigned block = 0; block < m_blocks.Count(); ++block) {
        const FrameClass * first = m_blocks[block];
        if (entry >= first && entry < first + FRAME_CLASS_GROWTH) {
            const unsigned index = block * FRAME_CLASS_GROWTH + (unsigned)(entry - first);
            ASSERT(index < m_count);
            return index;
        }
    }
    ASSERTMSG("entry in m_classes");
}

FrameClass * CFrameClasses::New () {
    if (m_count == m_blocks.Count() * FRAME_CLASS_GROWTH)
        m_blocks.Add(new FrameClass[FRAME_CLASS_GROWTH]);
    FrameClass * entry = &m_blocks[m_count / FRAME_CLASS_GROWTH][m_count % FRAME_CLASS_GROWTH];
    ++m_count;
    entry->proc = nullptr;
    entry->param = nullptr;
    entry->flags = 0;
    return entry;
}

void CFrameClasses::Pop () {
    ASSERT(m_count);
    --m_count;
}

void CFrameClasses::Reverse () {
    for (unsigned lo = 0, hi = m_count; lo + 1 < hi; ++lo, --hi) {
        FrameClass swap = (*this)[lo];
        (*this)[lo] = (*this)[hi - 1];
        (*this)[hi - 1] = swap;
    }
}

void CFrameClasses::Clear () {
    for (unsigned block = 0; block < m_blocks.Count(); ++block)
        delete [] m_blocks[block];
    m_blocks.Clear();
    m_count = 0;
}

//===========================================================================
// Ids
//===========================================================================
bool FrameIdIsValid (FrameId id) {
    return Validate(id);
}

Frame * FrameFromId (FrameId id) {
    ASSERT(Validate(id));
    return s_ids.Get(id);
}

void FrameIdReclaim () {
    s_ids.Flush();
}

void FrameMsgPartInit (Frame * frame) {
    frame->msg.m_id = s_ids.Alloc(frame);
    ++s_liveFrames;
}

void FrameMsgPartFree (Frame * frame) {
    s_ids.Release(frame->msg.m_id);
    while (FrameSubscription * node = frame->msg.m_subscriptions.Head())
        delete node;                            // its links leave both lists
    ASSERT(s_liveFrames);
    if (!--s_liveFrames)
        FrameClassShutdown();
    frame->msg.m_classes.Clear();
}

//===========================================================================
// Class chains
//===========================================================================
void FrameClassRegisterSend (FrameProc proc, uint32_t msgId) {
    FrameMsgHdr hdr = {};
    hdr.msgId = msgId;
    proc(hdr, nullptr, nullptr);
}

void FramePushClass (Frame * frame, FrameProc proc, void * param) {
    CFrameClasses & classes = frame->msg.m_classes;
    ASSERT(!classes.Count());
    const Frame * parent = FrameRelationGetParent(frame);

    // Top class first: each names its base until one names none.
    FrameMsgBaseClass rec;
    rec.parentId = parent ? parent->msg.m_id : 0;
    rec.styles = &frame->styles;
    TArray<void *> params(FRAME_CLASS_GROWTH);
    uint32_t flags = 0;
    while (proc) {
        FrameClassRegister(proc);
        FrameClass * entry = classes.New();
        entry->proc = proc;
        entry->flags = flags;
        params.Add(param);

        rec.createParam = param;
        rec.baseProc = nullptr;
        rec.baseFlags = 0;
        rec.baseParam = param;
        FrameMsgHdr hdr = {};
        hdr.msgId = FRAME_MSG_BASE_CLASS;
        proc(hdr, &rec, nullptr);
        FrameProc baseProc = rec.baseProc;
        uint32_t baseFlags = rec.baseFlags;
        ASSERT(!(baseFlags & CLASS_FLAG_DISPATCHABLE));
        ASSERT(baseProc != proc);
        proc = baseProc;
        param = rec.baseParam;
        flags = baseFlags;
    }
    classes.Reverse();
    Reverse(params);

    // The parts react to the chain and to styles its classes may have changed, in this
    // order: content, key, mouse and rectangle parts, popups and overlays, the initial
    // state, then the render cache.
    FrameRectChainChanged(frame);
    FramePopupRegister(frame);
    FrameStateFromStyles(frame);

    // Base first; each class is in dispatch from its own message 9, so a message sent
    // meanwhile reaches the highest class whose creation has started.
    const unsigned count = params.Count();
    for (unsigned index = 0; index < count && index < classes.Count(); ++index) {
        FrameClass * curr = &classes[index];
        const uint32_t classFlags = curr->flags;
        curr->flags |= CLASS_FLAG_DISPATCHABLE;
        SendLifeMsg(frame, curr, FRAME_MSG_CREATE, classFlags, &params[index]);
    }
}

unsigned FrameClassesAppend (Frame * frame) {
    frame->msg.m_classes.New();
    return frame->msg.m_classes.Count() - 1;
}

void FrameClassesSet (Frame * frame, unsigned index, FrameProc proc, uint32_t flags) {
    CFrameClasses & classes = frame->msg.m_classes;
    if (index >= classes.Count())
        ASSERTMSG("index < m_classes.Count()");
    if (classes[index].param)
        ASSERTMSG("!m_classes[index].param");
    if (classes[index].proc)
        FrameMsgSendClass(frame, &classes[index], FRAME_MSG_DESTROY, nullptr, nullptr);
    classes[index].proc = proc;
    classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    if (!proc)
        return;
    FrameClassRegister(proc);
    void * createParam = nullptr;
    FrameMsgSendClass(frame, &classes[index], FRAME_MSG_CREATE, &createParam, nullptr);
    classes[index].flags |= CLASS_FLAG_DISPATCHABLE;
}

void FrameClassesPop (Frame * frame, unsigned index) {
    CFrameClasses & classes = frame->msg.m_classes;
    if (index != classes.Count() - 1)
        ASSERTMSG("index == m_classes.Count() - 1");
    classes.Pop();
}

void FrameClassesSetFlags (Frame * frame, FrameProc proc, uint32_t set, uint32_t clear) {
    ASSERT(!(set & CLASS_FLAG_DISPATCHABLE));
    ASSERT(!(clear & CLASS_FLAG_DISPATCHABLE));
    CFrameClasses & classes = frame->msg.m_classes;
    for (unsigned i = 0; i < classes.Count(); ++i) {
        if (classes[i].proc == proc)
            classes[i].flags = set | (classes[i].flags & ~clear);
    }
}

bool FrameClassesHas (const Frame * frame, FrameProc proc) {
    const CFrameClasses & classes = frame->msg.m_classes;
    for (unsigned i = 0; i < classes.Count(); ++i) {
        if (classes[i].proc == proc)
            return true;
    }
    return false;
}

void FrameClassesDestroy (Frame * frame) {
    CFrameClasses & classes = frame->msg.m_classes;
    // While a class handles its message 11 the classes above it are out of dispatch and
    // it is still in, so messages sent meanwhile reach it.
    for (unsigned index = classes.Count(); index-- > 0; ) {
        if (index >= classes.Count() || !classes[index].proc)
            continue;
        SendLifeMsg(frame, &classes[index], FRAME_MSG_DESTROY, classes[index].flags, nullptr);
        if (index < classes.Count())
            classes[index].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    classes.Clear();
}

//===========================================================================
// Delivery
//===========================================================================
uint32_t FrameMsgSend (Frame * frame, uint32_t msgId, void * data, void * result) {
    ASSERT(msgId != FRAME_MSG_CREATE);
    ASSERT(msgId != FRAME_MSG_DESTROY);
    CFrameClasses & classes = frame->msg.m_classes;
    for (unsigned index = classes.Count(); index-- > 0; ) {
        FrameClass * curr = &classes[index];
        if (curr->proc && (curr->flags & CLASS_FLAG_DISPATCHABLE))
            return FrameMsgSendClass(frame, curr, msgId, data, result);
    }
    return 0;
}

uint32_t FrameMsgSendClass (Frame * frame, FrameClass * curr, uint32_t msgId, void * data, void * result) {
    ASSERT(curr);
    ASSERT(curr->proc);
    const uint32_t index = frame->msg.m_classes.IndexOf(curr);
    FrameMsgHdr hdr = { frame->msg.m_id, msgId, &curr->param, frame->styles, curr->flags, index };
    return curr->proc(hdr, data, result);
}

uint32_t FrameCallBase (const FrameMsgHdr & hdr, void * data, void * result) {
    // Class-wide messages carry frame id 0 and stop here; 9 and 11 reach each class
    // itself and nobody reads their answer.
    if (!hdr.frameId || !Validate(hdr.frameId))
        return 0;
    if (hdr.msgId == FRAME_MSG_CREATE || hdr.msgId == FRAME_MSG_DESTROY)
        return hdr.msgId;
    Frame * frame = FrameFromId(hdr.frameId);
    ASSERT(frame);
    ASSERT(hdr.reserved < frame->msg.m_classes.Count());
    CFrameClasses & classes = frame->msg.m_classes;
    for (unsigned index = hdr.reserved; index-- > 0; ) {
        FrameClass * base = &classes[index];
        if (!base->proc)
            continue;
        FrameMsgHdr baseHdr = hdr;
        baseHdr.param = &base->param;
        baseHdr.classFlags = base->flags;
        baseHdr.reserved = index;
        return base->proc(baseHdr, data, result);
    }
    return 0;
}

uint32_t FrameMsgNotify (Frame * frame, uint32_t notifyId, uintptr_t value1, uintptr_t value2) {
    if (!FrameRelationGetParent(frame))
        return 0;
    const FrameId id = frame->msg.m_id;
    FrameNotifyMsg rec = { id, frame->relation.m_keyCode.m_childCode, notifyId, value1, value2, 0 };
    FrameMsgSend(frame, FRAME_MSG_NOTIFY, &rec, &rec.handled);
    if (!Validate(id) || rec.handled)
        return 0;
    return FrameMsgSend(FrameRelationGetParent(frame), FRAME_MSG_CHILD_NOTIFY, &rec, nullptr);
}

void FrameSubscribe (Frame * frame, uint32_t msgId) {
    TList<FrameSubscription> & own = frame->msg.m_subscriptions;
    for (FrameSubscription * node = own.Head(); node; node = own.Next(node)) {
        if (node->id == msgId)
            return;
    }
    MsgEntry * entry = s_subscriptions.FindOrAdd(msgId);
    FrameSubscription * node = new FrameSubscription;
    node->frame = frame;
    node->id = msgId;
    entry->subscribers.LinkTail(node);
    own.LinkTail(node);
}

void FrameUnsubscribe (Frame * frame, uint32_t msgId) {
    TList<FrameSubscription> & own = frame->msg.m_subscriptions;
    for (FrameSubscription * node = own.Head(); node; node = own.Next(node)) {
        if (node->id == msgId) {
            delete node;                        // its links leave both lists
            return;
        }
    }
}

// Each subscriber goes back into the entry as it is called: one that leaves (or dies)
// before its turn leaves the private list and is not called, and one that joins goes
// to the entry and waits for the next broadcast.
static void FrameMsgDeliver (MsgEntry * entry, void * data, void * result) {
    TList<FrameSubscription> pending;
    pending.SetLinkOffset(&FrameSubscription::msgLink);
    pending.LinkRange(&entry->subscribers, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (FrameSubscription * node = pending.Head()) {
        ASSERT(node->id == entry->GetValue());
        entry->subscribers.LinkTail(node);
        FrameMsgSend(node->frame, node->id, data, result);
    }
}

void FrameMsgBroadcast (uint32_t msgId, void * data, void * result) {
    if (MsgEntry * entry = s_subscriptions.Find(msgId))
        FrameMsgDeliver(entry, data, result);
}

//===========================================================================
// Public calls
//===========================================================================
bool FrameIsValid (FrameId frameId) {
    return Validate(frameId);
}

void FrameValidate (FrameId frameId) {
    FrameFromPublicId(frameId);
}

uint32_t FrameDefProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameCallBase(hdr, data, result);
}

unsigned FrameAddClass (FrameId frameId, FrameProc proc, uint32_t flags) {
    Frame * frame = FrameFromPublicId(frameId);
    unsigned index = FrameClassesAppend(frame);
    FrameClassesSet(frame, index, proc, flags);
    return index;
}

void FrameSetClass (FrameId frameId, unsigned index, FrameProc proc, uint32_t flags) {
    FrameClassesSet(FrameFromPublicId(frameId), index, proc, flags);
}

void FramePopClass (FrameId frameId, unsigned index) {
    FrameClassesPop(FrameFromPublicId(frameId), index);
}

void FrameSetClassFlags (FrameId frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(subclassFrameProc);
    FrameClassesSetFlags(frame, subclassFrameProc, set, clear);
}

bool FrameHasClass (FrameId frameId, FrameProc proc) {
    return FrameClassesHas(FrameFromPublicId(frameId), proc);
}

uint32_t FrameSendMsg (FrameId frameId, uint32_t msgId, void * data, void * result) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(msgId >= FRAME_MSG_EX);
    return FrameMsgSend(frame, msgId, data, result);
}

uint32_t FrameForwardMsg (FrameId frameId, uint32_t msgId, void * data, void * result) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(msgId == FRAME_MSG_FOCUS || msgId >= FRAME_MSG_EX);
    return FrameMsgSend(frame, msgId, data, result);
}

uint32_t FrameSendTextDrawMsg (FrameId frameId, uint32_t msgId, const wchar_t text[], int length,
    const FrameRectF & rect, uint32_t formatFlags, uint32_t drawFlags, uint32_t value,
    const void * layout0, const void * layout1) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(msgId >= FRAME_MSG_EX);
    ASSERT(text);
    FrameTextDrawMsg rec = { text, length, rect, formatFlags, drawFlags, value, { layout0, layout1 } };
    return FrameMsgSend(frame, msgId, &rec, nullptr);
}

void FrameNotifyParent (FrameId childId, uint32_t notifyId, uintptr_t value1, uintptr_t value2) {
    ASSERT(childId);
    ASSERT(notifyId >= FRAME_NOTIFY_EX);
    FrameMsgNotify(FrameFromId(childId), notifyId, value1, value2);
}

void FrameSubscribeMsg (FrameId frameId, uint32_t msgId) {
    FrameSubscribe(FrameFromPublicId(frameId), msgId);
}

void FrameUnsubscribeMsg (FrameId frameId, uint32_t msgId) {
    FrameUnsubscribe(FrameFromPublicId(frameId), msgId);
}

void FrameBroadcastMsg (uint32_t msgId, void * data, void * result) {
    ASSERT(msgId >= FRAME_MSG_EX);
    FrameMsgBroadcast(msgId, data, result);
}
