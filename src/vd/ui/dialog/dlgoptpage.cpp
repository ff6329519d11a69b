// The option pages' base and controls (see dlgoptlocal.h).
#include "vd/ui/dialog/dlgoptlocal.h"
#include <algorithm>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"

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
    const CtlSliderRange range = { minimum, maximum };
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
    return slider;
}

bool DlgOptIsChecked (FrameId box) {
    uint32_t checked = 0;
    FrameSendMsg(box, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

void DlgOptSetChecked (FrameId box, bool checked) {
    FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)checked, nullptr);
}

void DlgOptSetSlider (FrameId slider, int32_t value) {
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)value, nullptr);
}

float DlgOptWidest (FrameId page, unsigned count, const uint32_t codes[]) {
    float widest = 0;
    for (unsigned i = 0; i < count; ++i) {
        FrameSizeF size = { 0, 0 };
        FrameMeasure(FrameGetChild(page, codes[i]), &size, { Ui::CLayout::UNBOUNDED, Ui::CLayout::UNBOUNDED });
        widest = std::max(widest, size.w);
    }
    return widest;
}

void DlgOptListAdd (FrameId list, const wchar_t codedText[], uint32_t value) {
    CtlDropListItemMsg item = { codedText, value };
    FrameSendMsg(list, CTL_DROPLIST_MSG_ADD_ITEM, &item, nullptr);
    CtlMsgPair pair = { 0xFFFFFFFF, value };
    FrameSendMsg(list, CTL_DROPLIST_MSG_SET_VALUE, &pair, nullptr);
}

uint32_t DlgOptListSelection (FrameId list) {
    uint32_t index = CTL_DROPLIST_INDEX_NULL;
    FrameSendMsg(list, CTL_DROPLIST_MSG_GET_SELECTION, &index, nullptr);
    return index;
}

void DlgOptListSelect (FrameId list, uint32_t index) {
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)index, nullptr);
}

uint32_t DlgOptListValue (FrameId list, uint32_t index) {
    CtlMsgValueAnswer msg = { index, 0 };
    FrameSendMsg(list, CTL_DROPLIST_MSG_GET_VALUE, &msg, nullptr);
    return msg.answer;
}

bool DlgOptListSelectValue (FrameId list, uint32_t value) {
    uint32_t count = 0;
    FrameSendMsg(list, CTL_DROPLIST_MSG_COUNT, &count, nullptr);
    for (uint32_t index = 0; index < count; ++index) {
        if (DlgOptListValue(list, index) == value) {
            DlgOptListSelect(list, index);
            return true;
        }
    }
    return false;
}
