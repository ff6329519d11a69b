// The bundle panel (see gmbundle.h).
#include "vd/ui/game/gmbundle.h"
#include <algorithm>
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Mirrors one fact, whether the controlled character holds a bundle, in m_bundle and in the state
// of a single button. OnCreate reads the present bundle and then subscribes, so later changes
// arrive as messages in OnMsg. A press only asks the character client to drop; the button goes
// when the dropped message comes back.
const uint32_t BUTTON_STYLES  = 0x20380;
const uint32_t NOTIFY_PRESSED = 6;

class CBundle : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void *) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const CodedString * label = TextFromId(BUNDLE_TEXT_DROP);
        const FrameId button = FrameCreate(m_frameId, BUTTON_STYLES, BUNDLE_CHILD_BUTTON, UiCtlTipBtnProc,
                                           (void *)&label, nullptr);
        // Starts disabled and transparent, the state Hide leaves behind; Set below fades the
        // button in if a bundle is already carried.
        FrameEnable(button, false);
        FrameSetOpacity(button, 0);
        Set(CharCliAgentGetBundle(CharCliAgentGetControlled()));
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_BUNDLE_TAKEN);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_BUNDLE_DROPPED);
    }
    void     OnChildNotify (void * data) override {
        const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
        if (notify->childCode == BUNDLE_CHILD_BUTTON && notify->notifyId == NOTIFY_PRESSED)
            CharCliBundleDrop();
    }
    void     OnMeasure (void * data) override {
        const FrameMsgMeasure * m = (const FrameMsgMeasure *)data;
        FrameSizeF size = { 0, 0 };
        // The button decides the height, while the width is at least the one on offer: a button
        // 120 wide offered 200 gives 200.
        FrameMeasure(FrameGetChild(m_frameId, BUNDLE_CHILD_BUTTON), &size, { 0, 0 });
        *m->answer = { std::max(size.w, m->width), size.h };
    }
    void     OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, BUNDLE_CHILD_BUTTON), { 0, 0 }, { layout->width, layout->height });
    }

private:
    void     Set (uint32_t item);
    void     Hide ();

    // The item carried as a bundle, 0 for none.
    uint32_t m_bundle = 0;
};

void CBundle::Hide () {
    const FrameId button = FrameGetChild(m_frameId, BUNDLE_CHILD_BUTTON);
    FrameEnable(button, false);
    FrameFade(button, 1, 0, BUNDLE_FADE_SECONDS, 0);
}

// Acts only on a change between none and some, so a swap of one bundle for another just stores the
// new item and does not fade the button again.
void CBundle::Set (uint32_t item) {
    if (!m_bundle && item) {
        const FrameId button = FrameGetChild(m_frameId, BUNDLE_CHILD_BUTTON);
        FrameEnable(button, true);
        FrameFade(button, 0, 1, BUNDLE_FADE_SECONDS, 0);
    }
    else if (m_bundle && !item)
        Hide();
    m_bundle = item;
}

uint32_t CBundle::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const CharCliBundleChange * change = (const CharCliBundleChange *)data;
    switch (hdr.msgId) {
        case CHAR_UI_MSG_BUNDLE_TAKEN:
            // The test for a non-zero agent keeps a change with agent 0 from matching when no
            // agent is controlled.
            if (change && change->agent && change->agent == CharCliAgentGetControlled())
                Set(change->item);
            return 0;
        case CHAR_UI_MSG_BUNDLE_DROPPED:
            if (change && change->agent && change->agent == CharCliAgentGetControlled()) {
                // Hide starts its fade at full opacity, so calling it with no bundle would flash
                // the button.
                if (m_bundle)
                    Hide();
                m_bundle = 0;
            }
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t GmBundleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBundle>(hdr, data, result);
}
