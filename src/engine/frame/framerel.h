// Frame relations: the parent, the children in creation order and in depth order by
// layer, lookups by child code and by name, the popup stacking order with its active
// popup, and the overlays.
//
// Iteration markers: an empty FrameRelation (no parent) may be put into a child or
// depth list as a bookmark with FrameRelationStep; every walk skips markers. Starting
// with FRAME_REL_CHILD_FIRST and going on with FRAME_REL_CHILD_NEXT (or DEPTH_FIRST and
// DEPTH_NEXT, CHILD_LAST and CHILD_PREV, DEPTH_LAST and DEPTH_PREV) visits each child
// once while children are created, destroyed or moved behind the marker.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"

struct Frame;
struct FrameRelation;

// The key of a frame in the code table.
struct FrameKeyCode {
    FrameRelation * m_parent;       // null for the root and for markers
    uint32_t        m_childCode;
};

// The relation part of the frame record; on its own, an iteration marker.
struct FrameRelation {
    FrameRelation ();
    FrameRelation (const FrameRelation &) = delete;
    FrameRelation & operator= (const FrameRelation &) = delete;

    FrameRelation * GetParent () const { return m_keyCode.m_parent; }

    Frame *                  m_frame;       // null in a marker
    FrameKeyCode             m_keyCode;
    uint64_t                 m_codeKey;     // (parent id, child code)
    THashLink<FrameRelation> m_codeLink;
    uint64_t                 m_nameKey;     // (parent id, name hash); 0 without a name
    THashLink<FrameRelation> m_nameLink;    // linked only while the frame holds the name
    TList<FrameRelation>     m_childList;   // children in creation order
    TList<FrameRelation>     m_depthList;   // children by ascending layer
    TLink<FrameRelation>     m_childLink;
    TLink<FrameRelation>     m_depthLink;
    int32_t                  m_layer;
};

// Links a frame under parent (null only for the root, the first frame) at the end of
// its creation order and by layer in its depth order, and keys it by code and name.
void    FrameRelationInit (Frame * frame, Frame * parent, uint32_t childCode, const wchar_t name[]);
// Unlinks a frame whose children are gone and that has left the popup and overlay tables.
void    FrameRelationDestroy (Frame * frame);

// The child of parent related by relation (FRAME_REL_*) to child; null past either end.
Frame * FrameRelationGet (Frame * parent, unsigned relation, const Frame * child);
// As FrameRelationGet; layerChanged tells whether the found frame's layer differs from
// the sibling's.
Frame * FrameRelationGetLayered (Frame * parent, unsigned relation, const Frame * sibling, bool * layerChanged);
// Finds the child related to the marker, moves the marker past it in the walk's
// direction and answers it; null at the end.
Frame * FrameRelationStep (Frame * parent, unsigned relation, FrameRelation * marker);

Frame * FrameRelationGetParent (const Frame * frame);
Frame * FrameGetRoot ();                        // asserts that it exists
bool    FrameRelationIsAncestor (const Frame * a, const Frame * b);   // b is a or lies below it
Frame * FrameRelationFindChild (const Frame * parent, uint32_t childCode);  // earliest live
Frame * FrameRelationFindNamed (const Frame * parent, uint32_t nameHash);   // StrHashI of the name
int32_t FrameRelationGetLayer (const Frame * frame);
void    FrameRelationSetLayer (Frame * frame, int32_t layer);
void    FrameRelationSetSiblingOrder (Frame * frame, unsigned mode, Frame * sibling);

// Popups (style 0x20) and overlays (style 0x400), once the class chain is built; a new
// popup goes to the front and is activated.
void    FramePopupRegister (Frame * frame);
// Before the classes are destroyed: a dying front popup hands activation to the one behind.
void    FramePopupUnregister (Frame * frame);
// Activates the frame's popup ancestor (or only deactivates the front popup when it has none).
void    FrameRelationActivate (Frame * frame);
void    FramePopupsCollect (TArray<Frame *> * array);    // back to front
void    FrameOverlaysCollect (TArray<Frame *> * array);  // creation order
