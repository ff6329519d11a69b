// Frame records: creation complete in one call, destruction depth first.
//
// A frame is valid from the moment its message part takes an id until that part is torn
// down. Destruction sends messages (notification 3, deactivation, message 11) whose
// handlers may destroy other frames, this one included, so every step re-checks the id.
#include <cstdint>
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "engine/frame/frame_local.h"

namespace {

class CFrameList : public TList<Frame> {
public:
    CFrameList () { SetLinkOffset(&Frame::link); }
};

CFrameList s_frames;                // every frame, in creation order

// Builds the record's parts in the order of the record; the parts that the frame
// services add are built at their places.
Frame * FrameBuild (Frame * parent, uint32_t styles, uint32_t childCode, const wchar_t name[]) {
    Frame * frame = new Frame;
    FrameCacheInit(frame);
    FrameContentInit(frame);
    FrameCursorInit(frame);
    s_frames.LinkTail(frame);
    FrameMsgPartInit(frame);
    FrameRectInit(frame);
    FrameRelationInit(frame, parent, childCode, name);
    FrameStateInit(frame);
    frame->styles = styles;
    FrameTextInit(frame, parent);
    frame->timers.frame = frame;
    frame->userData = 0;
    return frame;
}

FrameId FrameCreateId (Frame * parent, uint32_t styles, uint32_t childCode, FrameProc frameProc,
    void * createParam, const wchar_t name[]) {
    Frame * frame = FrameBuild(parent ? parent : FrameGetRoot(), styles, childCode, name);
    const FrameId id = frame->msg.m_id;
    FramePushClass(frame, frameProc, createParam);
    FrameKeyClassesBuilt(frame);
    if (!FrameIdIsValid(id))
        return id;
    FrameMouseClassesBuilt(frame);
    if (!FrameIdIsValid(id))
        return id;
    FrameContentCreateDim(frame);
    FrameStateChange(frame, FRAME_STATE_CREATED, 0, 0);
    FrameMsgNotify(frame, FRAME_NOTIFY_CREATED, 0, 0);
    if (FrameIdIsValid(id))
        FrameMsgSend(frame, FRAME_MSG_CREATED, nullptr, nullptr);
    return id;
}

// Children go last first, each completely; false when the frame died meanwhile.
bool DestroyChildren (Frame * frame) {
    const FrameId id = frame->msg.m_id;
    while (Frame * child = FrameRelationGet(frame, FRAME_REL_CHILD_LAST, nullptr)) {
        // A child still tearing down has a destruction running further up the stack,
        // and one of its messages is destroying this ancestor.
        ASSERT(!child->teardown);
        FrameDestroyPtr(child);
        if (!FrameIdIsValid(id))
            return false;
    }
    return true;
}

} // namespace

Frame * FrameCreatePtr (Frame * parent, uint32_t styles, uint32_t childCode, FrameProc frameProc,
    void * createParam, const wchar_t name[]) {
    const FrameId id = FrameCreateId(parent, styles, childCode, frameProc, createParam, name);
    return FrameIdIsValid(id) ? FrameFromId(id) : nullptr;
}

void FrameDestroyPtr (Frame * frame) {
    if (frame->teardown)
        return;                             // the running destruction finishes it
    ASSERT(frame->state.Test(FRAME_STATE_CREATED));
    const FrameId id = frame->msg.m_id;
    if (!frame->state.Test(FRAME_STATE_DESTROYING)) {
        FrameStateChange(frame, FRAME_STATE_DESTROYING, 0, 0);
        FrameMsgNotify(frame, FRAME_NOTIFY_DESTROYING, 0, 0);
        if (!FrameIdIsValid(id))
            return;
    }
    if (!DestroyChildren(frame))
        return;

    // From here on nothing but this call frees the record.
    frame->teardown = true;
    // The input parts let go while the classes can still hear it.
    FrameKeyRelease(frame);
    FrameMouseRelease(frame);
    FrameTipDestroy(frame);
    FramePopupUnregister(frame);
    FrameClassesDestroy(frame);
    FrameKeyPartDestroy(frame);
    FrameMousePartDestroy(frame);
    FrameNonclientDestroy(frame);
    FrameCursorFree(frame);
    FrameContentFree(frame);
    FrameTextFree(frame);
    FrameTimersDestroy(&frame->timers);
    // Out of the tree first: the parent step of the rectangle part still knows the parent,
    // and whatever its messages do to the parent no longer finds this frame a child.
    FrameRelationDestroy(frame);
    FrameRectDestroy(frame);
    FrameMsgPartFree(frame);
    FrameAnchorListDestroy(frame);
    s_frames.Unlink(frame);
    FrameCacheFree(frame);
    delete frame;
}

unsigned FrameGetLiveCount () {
    return s_frames.Count();
}

unsigned FrameClosePtr (Frame * frame) {
    const FrameId id = frame->msg.m_id;
    uint32_t veto = 0;
    FrameMsgSend(frame, FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
    if (!FrameIdIsValid(id))
        return 1;
    if (veto)
        return 0;
    FrameMsgNotify(frame, FRAME_NOTIFY_CLOSE, 0, (uintptr_t)&veto);
    if (!FrameIdIsValid(id))
        return 1;
    if (veto)
        return 0;
    FrameDestroyPtr(frame);
    return 1;
}

Frame * FrameRootCreate () {
    Frame * root = FrameBuild(nullptr, 0, 0, nullptr);
    FrameStateChange(root, FRAME_STATE_CREATED, 0, 0);
    return root;
}

void FrameRootDestroy () {
    FrameDestroyPtr(FrameGetRoot());
}

//===========================================================================
// Public calls
//===========================================================================
FrameId FrameCreate (FrameId parentId, uint32_t styles, uint32_t childCode, FrameProc frameProc,
    void * createParam, const wchar_t name[]) {
    Frame * parent = parentId ? FrameFromId(parentId) : nullptr;
    return FrameCreateId(parent, styles, childCode, frameProc, createParam, name);
}

void FrameDestroy (FrameId frameId) {
    ASSERT(frameId);
    if (FrameIdIsValid(frameId))
        FrameDestroyPtr(FrameFromId(frameId));
}

void FrameDestroyChildren (FrameId frameId) {
    DestroyChildren(FrameFromPublicId(frameId));
}

void FrameClose (FrameId frameId) {
    FrameClosePtr(FrameFromPublicId(frameId));
}

uint32_t FrameTestStyles (FrameId frameId, uint32_t mask) {
    return FrameFromPublicId(frameId)->styles & mask;
}

uint32_t FrameGetUserData (FrameId frameId) {
    return FrameFromPublicId(frameId)->userData;
}

void FrameSetUserData (FrameId frameId, uint32_t value) {
    FrameFromPublicId(frameId)->userData = value;
}
