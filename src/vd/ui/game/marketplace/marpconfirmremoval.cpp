// The marketplace removal prompt (see marpconfirmremoval.h).
#include "vd/ui/game/marketplace/marpconfirmremoval.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Runs a two-button prompt about an item: creation copies the request, builds the buttons and a
// text naming the item, and the outcome goes to the parent as one notification. Button clicks and
// a close query both end in Answer, which shares the answered flag between them. Set and get
// messages let the owner park an agent id and an inventory slot in the window, and each must be
// set before it is read. Measuring and layout use the same button height, so the requested size
// and the placement agree.
const uint32_t DIALOG_STYLES    = 0x30;
const uint32_t ACCEPT_STYLES    = 0x24300;
const uint32_t CANCEL_STYLES    = 0x22300;
const TextId   TEXT_ACCEPT      = 32;
const TextId   TEXT_CANCEL      = 24;
const uint32_t NAME_FLAGS       = 0xF7;
const float    BUTTON_WIDTH     = 120;
const float    TEXT_WIDTH       = 300;

class CConfirmRemoval : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Reports the cancel without destroying the frame here, then breaks so that the base
            // class still handles the message.
            case FRAME_MSG_CLOSE_QUERY:
                Answer(MARP_NOTIFY_CANCEL, false);
                break;
            case FRAME_MSG_CREATED:
                FrameAddClass(m_frameId, UiCtlDlgProc, 1);
                break;
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout *)data);
                return 0;
            // The width comes out as 300, since two buttons of 120 need only 240. The height
            // stacks the text, half a line of gap and the buttons: a text 40 high, a line of 16
            // and buttons of 24 give 40 + 8 + 24 = 72. Without a text child its share is 0.
            case FRAME_MSG_MEASURE: {
                const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
                const float line = FrameGetTextHeight(m_frameId);
                FrameSizeF text = { 0, 0 };
                if (const FrameId child = FrameGetChild(m_frameId, MARP_CHILD_TEXT))
                    FrameMeasure(child, &text, { TEXT_WIDTH, 0 });
                *measure.answer = { std::max(TEXT_WIDTH, 2 * BUTTON_WIDTH), text.h + line / 2 + ButtonHeight() };
                return 0;
            }
            case MARP_MSG_GET_TARGET:
                ASSERT(result);
                *(uint32_t *)result = m_targetItemId;
                return 0;
            // The flag decides whether an agent was attached, not the value, so a stored id of 0
            // can be read back.
            case MARP_MSG_GET_AGENT:
                ASSERT(m_hasAgent && "m_contextAgentId");
                ASSERT(result);
                *(uint32_t *)result = m_contextAgentId;
                return 0;
            case MARP_MSG_GET_SLOT:
                ASSERT(m_hasSlot && "m_contextInventorySlot");
                ASSERT(result);
                *(MarpInventorySlot *)result = m_contextInventorySlot;
                return 0;
            // The id travels in the data pointer itself and is never dereferenced, so a null
            // pointer simply means id 0.
            case MARP_MSG_SET_AGENT:
                m_contextAgentId = (uint32_t)(uintptr_t)data;
                m_hasAgent = true;
                return 0;
            case MARP_MSG_SET_SLOT:
                ASSERT(data);
                // Copied by value: the sender's structure need not outlive the message.
                m_contextInventorySlot = *(const MarpInventorySlot *)data;
                m_hasSlot = true;
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    // The create parameter is a pointer to a pointer to the record, hence the double indirection.
    // The target and reason are copied because later messages need them; the display id is used
    // only here, for the name.
    void OnCreate (void * data) override {
        const MarpConfirmRemoval * create = data ? *(const MarpConfirmRemoval * const *)data : nullptr;
        ASSERT(create && "msg.createParam");
        m_targetItemId = create->targetItemId;
        m_removalReason = create->removalReason;
        ASSERT(m_targetItemId);
        // This range check lets reason 1 through; MarpReasonText, called below for the text, is
        // what asserts on it.
        ASSERT(m_removalReason < MARKETPLACE_CONFIRM_REMOVAL_REASONS);

        const CtlBtnCreateParam accept = { TextFromId(TEXT_ACCEPT) }, cancel = { TextFromId(TEXT_CANCEL) };
        const FrameId acceptButton = FrameCreate(m_frameId, ACCEPT_STYLES, MARP_CHILD_ACCEPT, UiCtlBtnProc,
            (void *)&accept, nullptr);
        FrameSetClassFlags(acceptButton, UiCtlBtnProc, UI_CTLBTN_WIDTH_100, 0);
        const FrameId cancelButton = FrameCreate(m_frameId, CANCEL_STYLES, MARP_CHILD_CANCEL, UiCtlBtnProc,
            (void *)&cancel, nullptr);
        FrameSetClassFlags(cancelButton, UiCtlBtnProc, UI_CTLBTN_WIDTH_100, 0);

        // The item may be gone by now (the server took it): its name is then empty.
        const uint32_t named = create->displayItemId ? create->displayItemId : m_targetItemId;
        // The description is only an output that ItemCliBuildName fills; the prompt shows the name
        // alone.
        TArray<wchar_t> name, description;
        if (ItemCliIsDetailKnown(named))
            ItemCliBuildName(named, NAME_FLAGS, 0, 0, &name, &description);
        // An empty name is passed as a literal empty string, so the encoder does not depend on
        // what Ptr() gives for an empty array.
        const CodedString * text = TextEncode(MarpReasonText(m_removalReason), TEXT_PARAM_CODED_FIRST,
            name.Count() ? name.Ptr() : L"", 0);
        FrameCreate(m_frameId, 0, MARP_CHILD_TEXT, CtlTextMlProc, (void *)&text, nullptr);
    }

    // Both buttons ask Answer to destroy the window as well, unlike the close query. Notifications
    // other than a click are dropped.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode == MARP_CHILD_ACCEPT)
            Answer(MARP_NOTIFY_ACCEPT, true);
        else if (notify.childCode == MARP_CHILD_CANCEL)
            Answer(MARP_NOTIFY_CANCEL, true);
    }

private:
    // Every way out answers once.
    void Answer (uint32_t notifyId, bool destroy) {
        // The id is kept in a local because the notification runs the owner's code, which may
        // destroy this window; from then on no member may be touched.
        const FrameId frame = m_frameId;
        if (!m_answered) {
            // Set before notifying, so that an owner who closes the window from its handler
            // re-enters here without causing a second answer.
            m_answered = true;
            FrameNotifyParent(frame, notifyId, m_targetItemId, 0);
        }
        // The owner may already have destroyed the frame, or begun to. This step runs even when
        // the answer was given earlier, so a click after a close query still removes the window.
        if (destroy && FrameIsValid(frame) && !FrameIsDestroying(frame))
            FrameDestroy(frame);
    }
    // Takes the taller of the two buttons, each measured at width 120, so that both get the same
    // height. A missing button is skipped, and with neither the result is 0.
    float ButtonHeight () const {
        float height = 0;
        for (uint32_t code : { MARP_CHILD_ACCEPT, MARP_CHILD_CANCEL })
            if (const FrameId button = FrameGetChild(m_frameId, code)) {
                FrameSizeF size = { 0, 0 };
                FrameMeasure(button, &size, { BUTTON_WIDTH, 0 });
                height = std::max(height, size.h);
            }
        return height;
    }
    // Buttons start at y 0 and the text half a line beyond them, taking the remaining height. The
    // buttons meet at the middle: at width 300, accept covers x 30 to 150 and cancel 150 to 270.
    void Layout (const FrameMsgLayout & layout) {
        const float buttons = ButtonHeight();
        const float line = FrameGetTextHeight(m_frameId);
        if (const FrameId text = FrameGetChild(m_frameId, MARP_CHILD_TEXT)) {
            const float y = buttons + line / 2;
            // The clamp keeps the text height from going negative when the frame is shorter than
            // the buttons and gap.
            FrameSetRect(text, { 0, y }, { layout.width, std::max(layout.height - y, 0.0f) });
        }
        const float half = layout.width / 2;
        if (const FrameId accept = FrameGetChild(m_frameId, MARP_CHILD_ACCEPT))
            FrameSetRect(accept, { half - BUTTON_WIDTH, 0 }, { BUTTON_WIDTH, buttons });
        if (const FrameId cancel = FrameGetChild(m_frameId, MARP_CHILD_CANCEL))
            FrameSetRect(cancel, { half, 0 }, { BUTTON_WIDTH, buttons });
    }

    uint32_t          m_targetItemId = 0;
    // Starts out of range because 0 is a real reason (customize).
    uint32_t          m_removalReason = MARKETPLACE_CONFIRM_REMOVAL_REASONS;
    uint32_t          m_contextAgentId = 0;
    MarpInventorySlot m_contextInventorySlot = { 0, 0 };
    bool              m_hasAgent = false;
    bool              m_hasSlot = false;
    bool              m_answered = false;
};

// Adds the dialog bits to the styles the message points at, keeping those already set, and returns
// true for that message alone.
bool ConfirmRemovalPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    *((FrameMsgBaseClass *)data)->styles |= DIALOG_STYLES;
    *answer = 0;
    return true;
}

} // namespace

// Use, apply, dye and sell share one message. A value without a case, 1 included, reaches the
// assert, with 0 as the return value after it.
uint32_t MarpReasonText (uint32_t removalReason) {
    switch (removalReason) {
        case MARP_REASON_CUSTOMIZE: return 78775;
        case MARP_REASON_DESTROY:   return 79421;
        case MARP_REASON_EQUIP:     return 78776;
        case MARP_REASON_STORAGE:   return 78777;
        case MARP_REASON_SPLIT:     return 78778;
        case MARP_REASON_USE:
        case MARP_REASON_APPLY:
        case MARP_REASON_DYE:
        case MARP_REASON_SELL:      return 78779;
        default:
            ASSERT_SWITCH(removalReason);
            return 0;
    }
}

bool MarpIsItemListed (uint32_t) {
    return false;
}

uint32_t MarpConfirmRemovalProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CConfirmRemoval, ConfirmRemovalPre>(hdr, data, result);
}
