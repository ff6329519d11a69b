// Text over agents: the registry of avoiding frames and the per-frame pass that pushes
// them apart (see agenttext.h).
//
// Each pass re-sorts the visible frames by insertion into the other of two lists, by
// the mid-point height of their rectangles (ties keep registry order), then walks the
// list from the bottom: each frame is pushed up to just above the first lower frame it
// overlaps, and checked again against all of them, until it overlaps none.
#include "vd/ui/game/agenttext/atlocal.h"
#include "base/rtl/err.h"

namespace {

TList<CAtAvoid> s_registry;
TList<CAtAvoid> s_lists[2];
TList<CAtAvoid> * s_sortedList;
unsigned        s_avoidCount;

float MidY (const CAtAvoid & object) {
    return object.m_rect.y0 + (object.m_rect.y1 - object.m_rect.y0) * 0.5f;
}

void Insert (CAtAvoid * object) {
    const float mid = MidY(*object);
    for (CAtAvoid * other = s_sortedList->Head(); other; other = s_sortedList->Next(other)) {
        if (MidY(*other) > mid) {
            s_sortedList->Link(object, LIST_LINK_BEFORE, other);
            return;
        }
    }
    s_sortedList->LinkTail(object);
}

// Pushes b up until it overlaps none of the frames before it.
void Resolve (CAtAvoid * b) {
    for (CAtAvoid * a = s_sortedList->Prev(b); a;) {
        if (AtRectsOverlap(a->m_rect, b->m_rect)) {
            const float d = a->m_rect.y1 - b->m_rect.y0;
            b->m_rect.y0 += d;
            b->m_rect.y1 += d;
            b->m_position.y += d;
            a = s_sortedList->Prev(b);
        }
        else
            a = s_sortedList->Prev(a);
    }
    b->MoveFrame();
}

} // namespace

void AtAvoidStartup () {
    ASSERT(!s_avoidCount);
    if (s_sortedList)
        return;
    s_registry.SetLinkOffset(&CAtAvoid::m_registryLink);
    for (TList<CAtAvoid> & list : s_lists)
        list.SetLinkOffset(&CAtAvoid::m_sortedLink);
    s_sortedList = &s_lists[0];
}

#if defined(VD_TEST_BUILD)
unsigned AtAvoidCountForTest () {
    return s_avoidCount;
}

CAtBase * AtFindForTest (FrameId frameId) {
    for (CAtAvoid * object = s_registry.Head(); object; object = s_registry.Next(object))
        if (object->m_frameId == frameId)
            return object;
    for (CAtFloat * floater = AtFloatList().Head(); floater; floater = AtFloatList().Next(floater))
        if (floater->m_frameId == frameId)
            return floater;
    return nullptr;
}
#endif

CAtAvoid::CAtAvoid () {
    ASSERT(s_sortedList);
    s_registry.LinkTail(this);
    ++s_avoidCount;
}

CAtAvoid::~CAtAvoid () {
    ASSERT(s_avoidCount);
    --s_avoidCount;
    m_registryLink.Unlink();
    m_sortedLink.Unlink();
}

void AtAvoidUpdate () {
    if (!s_sortedList)
        return;
    s_sortedList = s_sortedList == &s_lists[0] ? &s_lists[1] : &s_lists[0];
    ASSERT(!s_sortedList->Head());
    for (CAtAvoid * object = s_registry.Head(); object; object = s_registry.Next(object)) {
        object->Reposition();
        object->m_sortedLink.Unlink();
        if (!(object->m_flags & AT_FLAG_HIDDEN))
            Insert(object);
    }
    CAtAvoid * head = s_sortedList->Head();
    if (!head)
        return;
    head->MoveFrame();
    for (CAtAvoid * b = s_sortedList->Next(head); b; b = s_sortedList->Next(b))
        Resolve(b);
}
