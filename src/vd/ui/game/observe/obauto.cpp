// The observer panel: the observer camera switch and the hide-interface control (see
// observe.h).
#include "vd/ui/game/observe/observe.h"
#include <algorithm>
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmcam.h"

namespace {

// Shows an observer two stacked controls, a camera switch and a hide-interface control, and keeps
// their state in preferences. Creation restores the controls from there, and check or uncheck
// notifications write changes back. Layout and measuring visit the children in the same order and
// add up their heights, so the panel asks for the space it fills.
const TextId   TEXT_CAMERA    = 828;
const uint32_t PREF_CAMERA    = 24;
const uint32_t PREF_HIDE_UI   = 25;
const uint32_t BORDER_STYLE   = 4;
const float    PANEL_WIDTH    = 130;

class CObAuto : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameAddClass(m_frameId, UiCtlBorderProc, BORDER_STYLE);
        FrameAddClass(m_frameId, UiCtlFadeLayoutProc, 0);
        const CtlBtnCreateParam label = { TextFromId(TEXT_CAMERA) };
        const FrameId camera = FrameCreate(m_frameId, 0x8300, OB_PANEL_CHILD_CAMERA, UiCtlBtnProc, (void *)&label,
            nullptr);
        // The stored preference alone is not enough: with the camera mode off the button starts
        // unchecked, and neither the mode nor the preference is changed here.
        const bool on = GmCamGetMode(OB_CAMERA_MODE) && PrefGetFlag(PREF_CAMERA);
        FrameSendMsg(camera, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)on, nullptr);
        const FrameId hide = FrameCreate(m_frameId, 0x300, OB_PANEL_CHILD_HIDE_UI, UiCtlHideUiProc, nullptr, nullptr);
        if (PrefGetFlag(PREF_HIDE_UI))
            FrameSendMsg(hide, UI_CTLHIDEUI_MSG_ARM, (void *)(uintptr_t)1, nullptr);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Past this test only two notifications remain, so anything that is not "checked" below
        // means "unchecked".
        if (notify.notifyId != CTLBTN_NOTIFY_CHECKED && notify.notifyId != CTLBTN_NOTIFY_UNCHECKED)
            return;
        const bool on = notify.notifyId == CTLBTN_NOTIFY_CHECKED;
        if (notify.childCode == OB_PANEL_CHILD_CAMERA) {
            // The camera switch has to update three places together: the message sent through
            // CharCli, the local camera mode and the preference. The hide control only stores its
            // preference here.
            CharCliSendMsg37(on);
            GmCamSetMode(OB_CAMERA_MODE, on);
            PrefSetFlag(PREF_CAMERA, on);
        }
        else if (notify.childCode == OB_PANEL_CHILD_HIDE_UI) {
            PrefSetFlag(PREF_HIDE_UI, on);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        // The same rectangle is passed to each call and advanced past the child just placed, so
        // the order of this list is the stacking order.
        for (uint32_t code : { OB_PANEL_CHILD_CAMERA, OB_PANEL_CHILD_HIDE_UI })
            FrameSetMargins(FrameGetChild(m_frameId, code), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H
                | FRAME_MARGINS_ADVANCE_V, &r, nullptr);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Heights add up while the width stays fixed: children of 20 and 24 give a panel of 130 by
        // 44.
        float height = 0;
        for (uint32_t code : { OB_PANEL_CHILD_CAMERA, OB_PANEL_CHILD_HIDE_UI }) {
            FrameSizeF size = {};
            FrameMeasure(FrameGetChild(m_frameId, code), &size, { PANEL_WIDTH, 0 });
            height += size.h;
        }
        *measure.answer = { PANEL_WIDTH, height };
    }
};

} // namespace

uint32_t ObAutoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CObAuto>(hdr, data, result);
}
