// Frame relations, depth order, popups and overlays.
//
// Lookups by child code and by name are hash lookups on (parent id, key); inserting by
// layer walks one parent's children; popups keep a list of their own, so activation and
// drawing never scan the tree.
#include <cstdint>
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_local.h"

namespace {

// A table of frames in an order of its own, found by frame id (a frame leaves it before
// its id dies, so the id names it for as long as it is in the table).
struct TableNode {
    THashLink<TableNode> hash;
    uint32_t             frameId = 0;
    TLink<TableNode>     orderLink;
    Frame *              frame = nullptr;
};

class CFrameTable {
public:
    CFrameTable () {
        m_hash.Init(&TableNode::hash, &TableNode::frameId);
        m_order.SetLinkOffset(&TableNode::orderLink);
    }
    CFrameTable (const CFrameTable &) = delete;
    CFrameTable & operator= (const CFrameTable &) = delete;
    ~CFrameTable () {
        while (TableNode * node = m_order.Head())
            delete node;                        // its links leave the table
    }

    TableNode * Find (const FrameRelation * rel) const { return FindId(rel->m_frame->msg.m_id); }
    TableNode * FindId (FrameId id) const { return m_hash.FindU32(id); }

    TableNode * Add (Frame * frame) {
        TableNode * node = new TableNode;
        node->frameId = frame->msg.m_id;
        node->frame = frame;
        m_hash.Add(node, HashU32(node->frameId));
        m_order.LinkTail(node);
        return node;
    }

    // In order from the back: the last entry is the front.
    TableNode * Back () const                       { return m_order.Head(); }
    TableNode * Front () const                      { return m_order.Tail(); }
    TableNode * InFront (const TableNode * n) const { return m_order.Next(n); }
    TableNode * Behind (const TableNode * n) const  { return m_order.Prev(n); }

    // Moves node right in front of other (null: to the back); whether its place changed.
    bool MoveInFrontOf (TableNode * node, TableNode * other) {
        const TableNode * behind = Behind(node);
        const TableNode * inFront = InFront(node);
        m_order.Link(node, LIST_LINK_AFTER, other);
        return Behind(node) != behind || InFront(node) != inFront;
    }
    bool MoveToFront (TableNode * node) { return node != Front() && MoveInFrontOf(node, Front()); }

private:
    THash<TableNode> m_hash;
    TList<TableNode> m_order;
};

class CRelationTable : public THash<FrameRelation> {
public:
    CRelationTable (THashLink<FrameRelation> FrameRelation::* link, uint64_t FrameRelation::* key) { Init(link, key); }
};

// Every frame keyed by (parent id, child code); the root is the first entry.
CRelationTable s_codeTable(&FrameRelation::m_codeLink, &FrameRelation::m_codeKey);
// Frames keyed by (parent id, name hash): only the first sibling with a name holds it.
CRelationTable s_nameTable(&FrameRelation::m_nameLink, &FrameRelation::m_nameKey);
CFrameTable    s_popupTable;        // style 0x20, back to front
CFrameTable    s_overlayTable;      // style 0x400, in creation order

uint64_t RelationKey (const Frame * parent, uint32_t value) {
    return (uint64_t)FrameGetId(parent) << 32 | value;
}

bool IsMarker (const FrameRelation * rel) {
    return !rel->GetParent();
}

// What each relation code walks: the list, the direction, and whether it starts at an
// end of the list or at the given child.
struct RelationCode {
    bool depth;
    bool backward;
    bool fromEnd;
};
const RelationCode s_relationCodes[] = {
    { true,  false, true  },    // FRAME_REL_DEPTH_FIRST
    { false, false, true  },    // FRAME_REL_CHILD_FIRST
    { true,  false, false },    // FRAME_REL_DEPTH_NEXT
    { false, true,  true  },    // FRAME_REL_CHILD_LAST
    { true,  true,  false },    // FRAME_REL_DEPTH_PREV
    { false, false, false },    // FRAME_REL_CHILD_NEXT
    { false, true,  false },    // FRAME_REL_CHILD_PREV
    { true,  true,  true  },    // FRAME_REL_DEPTH_LAST
};
static_assert(ARRSIZE(s_relationCodes) == FRAME_RELATIONS, "s_relationCodes out of step with FRAME_REL_*");

const RelationCode & CodeOf (unsigned relation) {
    if (relation >= FRAME_RELATIONS)
        ASSERT_SWITCH(relation);
    return s_relationCodes[relation];
}

TList<FrameRelation> & ListOf (FrameRelation * parent, const RelationCode & code) {
    return code.depth ? parent->m_depthList : parent->m_childList;
}

FrameRelation * Neighbour (const FrameRelation * rel, const RelationCode & code) {
    const TLink<FrameRelation> & link = code.depth ? rel->m_depthLink : rel->m_childLink;
    return code.backward ? link.Prev() : link.Next();
}

// The relation record related to given (a child or a marker) by the code, markers skipped.
FrameRelation * Related (FrameRelation * parent, const RelationCode & code, const FrameRelation * given) {
    FrameRelation * rel;
    if (code.fromEnd) {
        TList<FrameRelation> & list = ListOf(parent, code);
        rel = code.backward ? list.Tail() : list.Head();
    }
    else {
        ASSERT(given);
        rel = Neighbour(given, code);
    }
    while (rel && IsMarker(rel))
        rel = Neighbour(rel, code);
    return rel;
}

// After every sibling of an equal or lower layer.
void InsertByLayer (FrameRelation * parent, FrameRelation * rel) {
    TList<FrameRelation> & list = parent->m_depthList;
    FrameRelation * next = list.Head();
    while (next && (IsMarker(next) || next->m_layer <= rel->m_layer))
        next = list.Next(next);
    list.Link(rel, LIST_LINK_BEFORE, next);
}

bool IsRootChild (const Frame * frame, uint32_t childCode) {
    const FrameRelation * parent = frame->relation.GetParent();
    return parent && !parent->GetParent() && frame->relation.m_keyCode.m_childCode == childCode;
}

bool IsTooltip (const TableNode * node) { return IsRootChild(node->frame, FRAME_CODE_TOOLTIP); }
bool IsDrag (const TableNode * node)    { return IsRootChild(node->frame, FRAME_CODE_DRAG); }

// Deactivates the front popup and activates node's popup (none for null). The tooltip
// frame stays in front of everything, the drag frame right behind it, and an activated
// popup goes in front of every other popup.
void FramePopupActivate (TableNode * node) {
    const FrameId id = node ? node->frameId : 0;
    if (TableNode * front = s_popupTable.Front())
        FrameMsgSend(front->frame, FRAME_MSG_ACTIVATE, (void *)(uintptr_t)0, nullptr);
    if (!node)
        return;
    // The deactivated popup may have destroyed frames: find the node again.
    node = s_popupTable.FindId(id);
    if (!node)
        return;

    bool moved = false;
    if (IsTooltip(node)) {
        moved = s_popupTable.MoveToFront(node);
    }
    else if (IsDrag(node)) {
        // A new drag frame arrives at the front: the tooltip goes back in front of it.
        TableNode * front = s_popupTable.Front();
        TableNode * second = s_popupTable.Behind(front);
        if (second && second != node && IsTooltip(second))
            moved = s_popupTable.MoveToFront(second);
    }
    else {
        TableNode * testNode = s_popupTable.Front();
        ASSERT(testNode);
        while (testNode && (testNode == node || IsTooltip(testNode) || IsDrag(testNode)))
            testNode = s_popupTable.Behind(testNode);
        // With no other popup it goes to the back, behind the tooltip and drag frames.
        moved = s_popupTable.MoveInFrontOf(node, testNode);
    }
    Frame * frame = node->frame;
    FrameMsgSend(frame, FRAME_MSG_ACTIVATE, (void *)(uintptr_t)1, nullptr);
    if (moved)
        FrameCacheInvalidateOrder();
}

} // namespace

//===========================================================================
// Relation parts
//===========================================================================
FrameRelation::FrameRelation ()
    : m_frame(nullptr), m_keyCode { nullptr, 0 }, m_codeKey(0), m_nameKey(0), m_layer(0) {
    m_childList.SetLinkOffset(&FrameRelation::m_childLink);
    m_depthList.SetLinkOffset(&FrameRelation::m_depthLink);
}

void FrameRelationInit (Frame * frame, Frame * parent, uint32_t childCode, const wchar_t name[]) {
    FrameRelation & rel = frame->relation;
    rel.m_frame = frame;
    rel.m_keyCode.m_parent = parent ? &parent->relation : nullptr;
    rel.m_keyCode.m_childCode = childCode;
    rel.m_layer = 0;
    // Only the root, the first frame, has no parent.
    ASSERT(rel.m_keyCode.m_parent || !s_codeTable.Head());
    if (parent) {
        parent->relation.m_childList.LinkTail(&rel);
        InsertByLayer(&parent->relation, &rel);
    }
    rel.m_codeKey = RelationKey(parent, childCode);
    s_codeTable.Add(&rel, HashU64(rel.m_codeKey));
    if (name) {
        rel.m_nameKey = RelationKey(parent, StrHashI(name));
        if (!s_nameTable.FindU64(rel.m_nameKey))
            s_nameTable.Add(&rel, HashU64(rel.m_nameKey));
    }
}

void FrameRelationDestroy (Frame * frame) {
    FrameRelation & rel = frame->relation;
    ASSERT(!rel.m_keyCode.m_parent || rel.m_childLink.IsLinked());
    ASSERT(!rel.m_keyCode.m_parent || rel.m_depthLink.IsLinked());
    ASSERT(!s_overlayTable.Find(&rel));
    ASSERT(!s_popupTable.Find(&rel));
    // Children are destroyed first; markers of running walks may remain and are let go
    // with the lists.
    ASSERT(!Related(&rel, CodeOf(FRAME_REL_CHILD_FIRST), nullptr));
    ASSERT(!Related(&rel, CodeOf(FRAME_REL_DEPTH_FIRST), nullptr));
    rel.m_childList.UnlinkAll();
    rel.m_depthList.UnlinkAll();
    rel.m_childLink.Unlink();
    rel.m_depthLink.Unlink();
    s_codeTable.Remove(&rel);
    rel.m_nameLink.Unlink();
}

Frame * FrameRelationGet (Frame * parent, unsigned relation, const Frame * child) {
    const RelationCode & code = CodeOf(relation);
    const FrameRelation * given = nullptr;
    if (!code.fromEnd) {
        ASSERT(child);
        ASSERT(child->relation.GetParent() == &parent->relation);
        given = &child->relation;
    }
    FrameRelation * found = Related(&parent->relation, code, given);
    return found ? found->m_frame : nullptr;
}

Frame * FrameRelationGetLayered (Frame * parent, unsigned relation, const Frame * sibling, bool * layerChanged) {
    ASSERT(sibling);
    ASSERT(layerChanged);
    Frame * found = FrameRelationGet(parent, relation, sibling);
    *layerChanged = found && found->relation.m_layer != sibling->relation.m_layer;
    return found;
}

Frame * FrameRelationStep (Frame * parent, unsigned relation, FrameRelation * marker) {
    ASSERT(marker);
    ASSERT(IsMarker(marker));
    const RelationCode & code = CodeOf(relation);
    FrameRelation * found = Related(&parent->relation, code, marker);
    if (!found)
        return nullptr;
    ListOf(&parent->relation, code).Link(marker, code.backward ? LIST_LINK_BEFORE : LIST_LINK_AFTER, found);
    return found->m_frame;
}

Frame * FrameRelationGetParent (const Frame * frame) {
    const FrameRelation * parent = frame->relation.GetParent();
    return parent ? parent->m_frame : nullptr;
}

Frame * FrameGetRoot () {
    ASSERT(s_codeTable.Head());
    return s_codeTable.Head()->m_frame;
}

bool FrameRelationIsAncestor (const Frame * a, const Frame * b) {
    for (const FrameRelation * rel = &b->relation; rel; rel = rel->GetParent()) {
        if (rel == &a->relation)
            return true;
    }
    return false;
}

Frame * FrameRelationFindChild (const Frame * parent, uint32_t childCode) {
    FrameRelation * found = s_codeTable.FindU64(RelationKey(parent, childCode));
    return found ? found->m_frame : nullptr;
}

Frame * FrameRelationFindNamed (const Frame * parent, uint32_t nameHash) {
    FrameRelation * found = s_nameTable.FindU64(RelationKey(parent, nameHash));
    return found ? found->m_frame : nullptr;
}

int32_t FrameRelationGetLayer (const Frame * frame) {
    return frame->relation.m_layer;
}

void FrameRelationSetLayer (Frame * frame, int32_t layer) {
    FrameRelation & rel = frame->relation;
    if (rel.m_layer == layer)
        return;
    rel.m_layer = layer;
    if (FrameRelation * parent = rel.GetParent()) {
        rel.m_depthLink.Unlink();
        InsertByLayer(parent, &rel);
    }
    FrameCacheInvalidateOrder();
}

void FrameRelationSetSiblingOrder (Frame * frame, unsigned mode, Frame * sibling) {
    FrameRelation * parent = frame->relation.GetParent();
    ASSERT(parent);
    ASSERT(!sibling || sibling->relation.GetParent() == parent);
    if (sibling == frame)
        return;
    FrameRelation * existing = sibling ? &sibling->relation : nullptr;
    switch (mode) {
        case FRAME_ORDER_AFTER:
            parent->m_childList.Link(&frame->relation, LIST_LINK_AFTER, existing);
        break;
        case FRAME_ORDER_BEFORE:
            parent->m_childList.Link(&frame->relation, LIST_LINK_BEFORE, existing);
        break;
        default:
        break;
    }
}

//===========================================================================
// Popups and overlays
//===========================================================================
void FramePopupRegister (Frame * frame) {
    const uint32_t styles = frame->styles;
    if ((styles & FRAME_STYLE_POPUP) && (styles & FRAME_STYLE_OVERLAY))
        ASSERTMSG("A frame cannot be both a popup and an overlay.");
    if (styles & FRAME_STYLE_POPUP)
        FramePopupActivate(s_popupTable.Add(frame));
    else if (styles & FRAME_STYLE_OVERLAY)
        s_overlayTable.Add(frame);
}

void FramePopupUnregister (Frame * frame) {
    const FrameRelation * rel = &frame->relation;
    if (frame->styles & FRAME_STYLE_POPUP) {
        TableNode * thisNode = s_popupTable.Find(rel);
        ASSERT(thisNode);
        if (thisNode == s_popupTable.Front()) {
            // It gets the deactivation, and the popup behind it becomes active.
            FramePopupActivate(s_popupTable.Behind(thisNode));
            thisNode = s_popupTable.Find(rel);
            ASSERT(thisNode);
        }
        delete thisNode;
    }
    else if (frame->styles & FRAME_STYLE_OVERLAY) {
        TableNode * thisNode = s_overlayTable.Find(rel);
        ASSERT(thisNode);
        delete thisNode;
    }
}

void FrameRelationActivate (Frame * frame) {
    while (!(frame->styles & FRAME_STYLE_POPUP) && FrameRelationGetParent(frame))
        frame = FrameRelationGetParent(frame);
    FramePopupActivate((frame->styles & FRAME_STYLE_POPUP) ? s_popupTable.Find(&frame->relation) : nullptr);
}

void FramePopupsCollect (TArray<Frame *> * array) {
    ASSERT(array);
    for (TableNode * node = s_popupTable.Back(); node; node = s_popupTable.InFront(node))
        array->Add(node->frame);
}

void FrameOverlaysCollect (TArray<Frame *> * array) {
    ASSERT(array);
    for (TableNode * node = s_overlayTable.Back(); node; node = s_overlayTable.InFront(node))
        array->Add(node->frame);
}

//===========================================================================
// Public calls
//===========================================================================
FrameId FrameGetParent (FrameId frameId) {
    return FrameGetId(FrameRelationGetParent(FrameFromPublicId(frameId)));
}

FrameId FrameGetChild (FrameId parentId, uint32_t childCode) {
    const Frame * parent = parentId ? FrameFromId(parentId) : FrameGetRoot();
    return FrameGetId(FrameRelationFindChild(parent, childCode));
}

uint32_t FrameGetChildCode (FrameId frameId) {
    return FrameFromPublicId(frameId)->relation.m_keyCode.m_childCode;
}

FrameId FrameGetRelative (FrameId frameId, unsigned relation, FrameId childId) {
    Frame * parent = FrameFromPublicId(frameId);
    const Frame * child = childId ? FrameFromId(childId) : nullptr;
    return FrameGetId(FrameRelationGet(parent, relation, child));
}

bool FrameIsAncestor (FrameId frameId, FrameId otherId) {
    const Frame * frame = FrameFromPublicId(frameId);
    return otherId && FrameRelationIsAncestor(frame, FrameFromId(otherId));
}

void FrameSetLayer (FrameId frameId, int layer) {
    FrameRelationSetLayer(FrameFromPublicId(frameId), layer);
}

void FrameSetSiblingOrder (FrameId frameId, unsigned mode, FrameId siblingId) {
    Frame * frame = FrameFromPublicId(frameId);
    FrameRelationSetSiblingOrder(frame, mode, siblingId ? FrameFromId(siblingId) : nullptr);
}

void FrameActivate (FrameId frameId) {
    FrameRelationActivate(FrameFromPublicId(frameId));
}
