// The option pages' base and controls (see dlgoptlocal.h).
#include "vd/ui/dialog/dlgoptlocal.h"
#include <algorithm>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"

// Gives the option pages a common message route and a set of small helpers for their controls. The
// created, child notification and layout messages go to the page's virtual methods, and each
// message then continues to UiCtlInstance::OnMsg, whose answer is returned. The helpers keep no
// state: they work on the frame ids and child codes they are given.
uint32_t CDlgOptPage::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATED:
            Build();
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*(const FrameNotifyMsg *)data);
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Layout(layout.width, layout.height);
            break;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

void CDlgOptPage::Layout (float width, float height) {
    m_layout.Arrange({ 0, 0, width, height });
}

FrameId DlgOptText (FrameId page, uint32_t code, uint32_t styles, uint32_t text, const wchar_t name[]) {
    // Text id 0 creates the control without a text.
    const CtlTextCreateParam param = { text ? TextFromId(text) : nullptr };
    return FrameCreate(page, styles, code, CtlTextProc, (void *)&param, name);
}

FrameId DlgOptButton (FrameId page, uint32_t code, uint32_t styles, uint32_t text, const wchar_t name[]) {
    const FrameId button = FrameCreate(page, styles, code, UiCtlBtnProc, nullptr, name);
    FrameSendMsg(button, CTLBTN_MSG_SET_TEXT, (void *)TextFromId(text), nullptr);
    return button;
}

FrameId DlgOptSlider (FrameId page, uint32_t code, int32_t minimum, int32_t maximum, const wchar_t name[]) {
    const FrameId slider = FrameCreate(page, 0, code, UiCtlSliderProc, nullptr, name);
    // The range is set before the slider is handed back, so a caller's first value meets the right
    // limits.
    const CtlSliderRange range = { minimum, maximum };
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
    return slider;
}

bool DlgOptIsChecked (FrameId box) {
    // Starts at 0, so a box that writes no answer reads as unchecked.
    uint32_t checked = 0;
    FrameSendMsg(box, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

void DlgOptSetChecked (FrameId box, bool checked) {
    // The flag itself travels in the pointer argument, as 0 or 1; it is not an address.
    FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)checked, nullptr);
}

void DlgOptSetSlider (FrameId slider, int32_t value) {
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)value, nullptr);
}

float DlgOptWidest (FrameId page, unsigned count, const uint32_t codes[]) {
    float widest = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Zeroed for each child, so one that writes no size counts as 0 and does not inherit its
        // neighbour's width. Widths 40, 75 and 60 give 75; a count of 0 gives 0.
        FrameSizeF size = { 0, 0 };
        FrameMeasure(FrameGetChild(page, codes[i]), &size, { Ui::CLayout::UNBOUNDED, Ui::CLayout::UNBOUNDED });
        widest = std::max(widest, size.w);
    }
    return widest;
}
