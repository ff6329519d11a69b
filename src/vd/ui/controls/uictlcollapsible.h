// Collapsible groups: a group header (UiCtlGroupHeaderProc) whose open button shows or
// hides what the group holds, with the open state kept where the group says (a flag
// preference, a bit of the session's mask, a table by name).
//
// A group derives from UiCtlCollapsible. The plain form stacks two children: the header
// (UI_CTLCOLLAPSIBLE_CHILD_HEADER) across the top and the body (UI_CTLCOLLAPSIBLE_CHILD_BODY)
// under it while the group is open; the group measures as the two. A group whose header
// stands elsewhere (an item of a frame list inside it) names it through HeaderNotify and
// shows and hides its own parts in ShowBody.
//
// On a click of the open button the group shows or hides the body (ShowBody), then keeps
// the new state and tells whom it concerns (OnToggled); every other notification of its
// children reaches OnGroupNotify.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/controls/uictlinstance.h"

const uint32_t UI_CTLCOLLAPSIBLE_CHILD_HEADER = 0;
const uint32_t UI_CTLCOLLAPSIBLE_CHILD_BODY   = 1;

class UiCtlCollapsible : public UiCtlInstance {
public:
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override;
    void OnMeasure (void * data) override;

protected:
    // The plain form: the header named codedName and the body (bodyProc without create
    // param), both with styles, in the state given; the body's id.
    FrameId Build (const wchar_t codedName[], uint32_t styles, FrameProc bodyProc, bool open);
    // The header's open button set to the state, and the body shown or hidden to match.
    void    SetOpen (FrameId header, bool open);
    bool    IsOpen () const { return m_open; }
    FrameId Header () const { return FrameGetChild(m_frameId, UI_CTLCOLLAPSIBLE_CHILD_HEADER); }
    FrameId Body () const { return FrameGetChild(m_frameId, UI_CTLCOLLAPSIBLE_CHILD_BODY); }

    // The header's own notification within a child's, null when it is none.
    virtual const FrameNotifyMsg * HeaderNotify (const FrameNotifyMsg & notify) const;
    // The user opened or closed the group, the body already shown or hidden: keep the
    // state.
    virtual void OnToggled (bool open) = 0;
    // Show or hide what the group holds (the plain form: the body, and a new layout).
    virtual void ShowBody (bool open);
    // Every child notification but the header's open or close.
    virtual void OnGroupNotify (const FrameNotifyMsg & /*notify*/) {}

private:
    bool m_open = true;
};
