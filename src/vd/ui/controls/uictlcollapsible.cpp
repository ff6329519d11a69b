// Collapsible groups (see uictlcollapsible.h).
#include "vd/ui/controls/uictlcollapsible.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/controls/uictlsmall.h"

// Both children must exist before SetOpen, which messages the header and shows or hides the body.
// The header's create param is the address of a pointer to the name, and the body is returned for
// the caller to fill.
FrameId UiCtlCollapsible::Build (const wchar_t codedName[], uint32_t styles, FrameProc bodyProc, bool open) {
    const wchar_t * name = codedName;
    const FrameId header = FrameCreate(m_frameId, styles, UI_CTLCOLLAPSIBLE_CHILD_HEADER, UiCtlGroupHeaderProc,
        (void *)&name, nullptr);
    const FrameId body = FrameCreate(m_frameId, styles, UI_CTLCOLLAPSIBLE_CHILD_BODY, bodyProc, nullptr, nullptr);
    SetOpen(header, open);
    return body;
}

// Opening from code updates header and body but doesn't itself call OnToggled.
void UiCtlCollapsible::SetOpen (FrameId header, bool open) {
    m_open = open;
    FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)open, nullptr);
    ShowBody(open);
}

const FrameNotifyMsg * UiCtlCollapsible::HeaderNotify (const FrameNotifyMsg & notify) const {
    return notify.childCode == UI_CTLCOLLAPSIBLE_CHILD_HEADER ? &notify : nullptr;
}

void UiCtlCollapsible::ShowBody (bool open) {
    FrameShow(Body(), open);
    // A hidden body takes no height, so showing or hiding it needs a new layout.
    FrameInvalidateLayout(m_frameId);
}

void UiCtlCollapsible::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    const FrameNotifyMsg * header = HeaderNotify(notify);
    if (!header || header->notifyId != UI_CTLGROUP_NOTIFY_OPEN) {
        OnGroupNotify(notify);
        return;
    }
    // State and body are updated first, so OnToggled already sees the new state.
    m_open = header->value1 != 0;
    ShowBody(m_open);
    OnToggled(m_open);
}

void UiCtlCollapsible::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    FrameRectF r = { 0, 0, layout.width, layout.height };
    // The header goes first: it takes its height off the top of r, and the body fills what
    // remains.
    FrameSetMargins(Header(), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V, &r, nullptr);
    if (FrameIsShown(Body()))
        FrameSetMargins(Body(), FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &r, nullptr);
}

void UiCtlCollapsible::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    // Both start at zero, so a hidden body adds nothing: header 20 and body 80 give 100 open and
    // 20 closed.
    FrameSizeF header = {}, body = {};
    FrameMeasure(Header(), &header, { measure.width, 0 });
    if (FrameIsShown(Body()))
        FrameMeasure(Body(), &body, { measure.width, 0 });
    *measure.answer = { measure.width, header.h + body.h };
}
