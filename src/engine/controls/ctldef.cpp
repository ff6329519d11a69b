// The default procedures of controls and dialogs, and the focus walk behind Tab.
#include "engine/controls/ctldef.h"
#include "base/rtl/err.h"
#include "engine/controls/ctl_local.h"
#include "engine/frame/frameservice.h"

namespace {

struct FocusWalk {
    unsigned        firstRelation;      // of a parent's children in the walk's direction
    unsigned        nextRelation;
    CtlFocusVisitor visitor;
    void *          userData;
};

// Children come into question only inside a dialog's enabled and visible part.
bool IsCandidate (FrameId frameId) {
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledInherited(frameId) && FrameIsVisible(frameId);
}

// The subtree of frameId, children before their parent; meeting stopId ends the walk
// with 1 and nobody focused.
uint32_t CtlFocusVisit (FrameId frameId, FrameId stopId, const FocusWalk & walk) {
    ASSERT(frameId);
    if (frameId == stopId)
        return 1;
    for (FrameId child = FrameGetRelative(frameId, walk.firstRelation, 0); child;
         child = FrameGetRelative(frameId, walk.nextRelation, child)) {
        if (const uint32_t answer = CtlFocusVisit(child, stopId, walk))
            return answer;
        // A visitor may have destroyed frames on the way.
        if (!FrameIsValid(frameId) || !FrameIsValid(child))
            return 0;
    }
    if (IsCandidate(frameId))
        return walk.visitor(frameId, walk.userData);
    return 0;
}

FrameId FindDialog (FrameId frameId) {
    for (FrameId id = FrameGetParent(frameId); id; id = FrameGetParent(id)) {
        if (FrameHasClass(id, CtlDefDlgProc))
            return id;
    }
    return 0;
}

// Every control below the frame takes its enabled state, except the subtrees of
// top-level frames (style 0x20), which keep their own.
void CtlEnableDescendants (FrameId frameId, bool enable) {
    for (FrameId child = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, child)) {
        if (FrameTestStyles(child, FRAME_STYLE_POPUP))
            continue;
        FrameEnable(child, enable);
        if (!FrameIsValid(child))
            return;                     // its handler changed the tree: the walk cannot go on
        CtlEnableDescendants(child, enable);
    }
}

// The focus goes to the dialog's first focus stop.
void FocusFirstStop (FrameId dialogId) {
    CtlFocusStep(FrameGetRelative(dialogId, FRAME_REL_CHILD_FIRST, 0), 0, CtlFocusTry, nullptr);
}

} // namespace

void * CtlInstanceGet (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param);
    ASSERT(*hdr.param);
    return *hdr.param;
}

uint32_t CtlFocusTry (FrameId frameId, void * /*userData*/) {
    if (!FrameTestStyles(frameId, CTL_STYLE_FOCUS_STOP))
        return 0;
    FrameSetFocus(frameId);
    return 1;
}

uint32_t CtlFocusStep (FrameId startId, uint32_t flags, CtlFocusVisitor visitor, void * userData) {
    if (!startId)
        return 0;
    const bool backward = (flags & CTL_FOCUS_BACKWARD) != 0;
    const FocusWalk walk = {
        backward ? FRAME_REL_CHILD_LAST : FRAME_REL_CHILD_FIRST,
        backward ? FRAME_REL_CHILD_PREV : FRAME_REL_CHILD_NEXT,
        visitor, userData,
    };
    if (!(flags & CTL_FOCUS_SKIP_START)) {
        if (const uint32_t answer = CtlFocusVisit(startId, 0, walk))
            return answer;
    }

    FrameId currentId = startId;
    for (;;) {
        if (!FrameIsValid(currentId))
            return 0;
        const FrameId parentId = FrameGetParent(currentId);
        if (!parentId)
            return 0;
        FrameId frameId = FrameGetRelative(parentId, walk.nextRelation, currentId);
        if (!frameId) {
            if (!FrameHasClass(parentId, CtlDefDlgProc)) {
                currentId = parentId;   // climb out of a nested container
                continue;
            }
            frameId = FrameGetRelative(parentId, walk.firstRelation, 0);   // wrap around the dialog
        }
        if (frameId == startId)
            return startId;
        if (const uint32_t answer = CtlFocusVisit(frameId, startId, walk))
            return answer;
        currentId = frameId;
    }
}

uint32_t CtlDefProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = FrameDefaultProc;
            return 0;

        case FRAME_MSG_CONTENT:
            // The background is the skin's: a control without one has none.
            if (((const FrameMsgContent *)data)->selector == 0)
                return 0;
            break;

        case FRAME_MSG_CREATE:
            ASSERT(FrameHasClass(hdr.frameId, CtlDefProc));
            break;

        case FRAME_MSG_KEY_DOWN: {
            const FrameKeyMsg * key = (const FrameKeyMsg *)data;
            if (key->key != CTL_KEY_TAB || !FindDialog(hdr.frameId))
                break;
            if (key->modifiers == CTL_MODIFIER_NONE)
                CtlFocusStep(hdr.frameId, CTL_FOCUS_SKIP_START, CtlFocusTry, nullptr);
            else if (key->modifiers == CTL_MODIFIER_SHIFT)
                CtlFocusStep(hdr.frameId, CTL_FOCUS_SKIP_START | CTL_FOCUS_BACKWARD, CtlFocusTry, nullptr);
            break;
        }

        case FRAME_MSG_BUTTON_DOWN:
            if (((const FrameMouseMsg *)data)->button == 0 && FrameTestStyles(hdr.frameId, CTL_STYLE_FOCUS_STOP))
                FrameSetFocus(hdr.frameId);
            break;
    }
    if (!FrameIsValid(hdr.frameId))
        return 0;
    return FrameDefProc(hdr, data, result);
}

uint32_t CtlMsgGroupsDispatch (const CtlMsgGroups & groups, const FrameMsgHdr & hdr, void * data, void * result) {
    if (groups.input && hdr.msgId >= FRAME_MSG_KEY_DOWN && hdr.msgId <= FRAME_MSG_WHEEL)
        return groups.input(hdr, data, result);
    if (hdr.msgId >= FRAME_MSG_EX)
        return groups.own(hdr, data, result);
    return groups.frame(hdr, data, result);
}

uint32_t CtlDefDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_ACTIVATE:
        case FRAME_MSG_BUTTON_DOWN: {
            if (hdr.msgId == FRAME_MSG_ACTIVATE && !data)
                break;
            // A focus already inside the dialog stays where it is.
            const FrameId focusId = FrameGetFocus();
            if (!FrameIsAncestor(hdr.frameId, focusId))
                FocusFirstStop(hdr.frameId);
            break;
        }

        case FRAME_MSG_CREATE:
            ASSERT(FrameHasClass(hdr.frameId, CtlDefDlgProc));
            break;

        case FRAME_MSG_ENABLED:
            CtlEnableDescendants(hdr.frameId, data != nullptr);
            break;

        case FRAME_MSG_FOCUS:
            // The dialog itself holds no focus: it passes it on, or clears it. A class
            // above that placed the focus inside the dialog already has the last word.
            if (!data || FrameGetFocus() != hdr.frameId)
                break;
            FocusFirstStop(hdr.frameId);
            if (FrameIsValid(hdr.frameId) && FrameGetFocus() == hdr.frameId)
                FrameSetFocus(0);
            break;
    }
    if (!FrameIsValid(hdr.frameId))
        return 0;
    return FrameDefProc(hdr, data, result);
}
