// The vendor's quantity control (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include <cwchar>
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

const uint32_t EDIT_STYLES    = 0x800000;
const uint32_t SPINNER_STYLES = 0x8000;
const uint32_t LABEL_STYLES   = 0x28000;
const TextId   TEXT_LABEL     = 1044;

// Holds the amount and shows it in an edit box with a spinner. Typing and spinner steps go through
// Change, which tells the parent. VN_QTY_MSG_SET and VN_QTY_MSG_MAXIMUM bypass Change, so an owner
// that sends them hears nothing back and has to read the amount itself.
class CQuantity : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t value = (uint32_t)(uintptr_t)data;
        switch (hdr.msgId) {
            case VN_QTY_MSG_GET:
                return m_amount;
            case VN_QTY_MSG_STEP:
                // The amount is not refitted here; a new step takes effect with the next maximum,
                // set, typing or spinner step.
                m_step = value ? value : 1;
                return 0;
            case VN_QTY_MSG_MAXIMUM: {
                m_maximum = value;
                // A lowered maximum pulls the amount down with it: 20 under a new maximum of 5
                // becomes 5. Raising it again does not bring 20 back.
                const uint32_t amount = VnQuantityRefit(m_amount, m_step, m_maximum);
                if (amount != m_amount) {
                    m_amount = amount;
                    Show();
                }
                return 0;
            }
            case VN_QTY_MSG_SET: {
                const uint32_t amount = VnQuantityFit(value, m_step, m_maximum);
                if (amount != m_amount) {
                    m_amount = amount;
                    Show();
                }
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        const FrameId edit = FrameCreate(m_frameId, EDIT_STYLES, VN_QTY_CHILD_EDIT, UiCtlEditBoxProc, nullptr, L"Edit");
        // Typed reads with this same count into a buffer one character larger, so change the two
        // together.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(VN_QTY_CHARS + 1), nullptr);
        const FrameId spinner = FrameCreate(m_frameId, SPINNER_STYLES, VN_QTY_CHILD_SPINNER, UiCtlSpinnerProc, nullptr,
            L"Spinner");
        // The spinner's position is not used. OnChildNotify looks at the direction of a step
        // alone, so the range need not follow m_maximum.
        const CtlScrollRange range = { 0, 1 };
        FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
        VnCreateText(m_frameId, LABEL_STYLES, VN_QTY_CHILD_LABEL, TextFromId(TEXT_LABEL), L"TxtLabel");
        FrameSetName(m_frameId, L"VnQuantity");
        // Looks up the edit box by child code, so it has to come after the box is created.
        Show();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == VN_QTY_CHILD_SPINNER) {
            if (notify.notifyId == CTL_SCROLL_NOTIFY_STEP_END || notify.notifyId == CTL_SCROLL_NOTIFY_STEP_START) {
                const bool up = notify.notifyId == CTL_SCROLL_NOTIFY_STEP_START;
                if (Change(VnQuantityStep(m_amount, m_step, m_maximum, up)))
                    Show();
            }
            return;
        }
        if (notify.childCode != VN_QTY_CHILD_EDIT)
            return;
        switch (notify.notifyId) {
            case CTL_EDIT_NOTIFY_CHANGED:
                // What the user types stays in the box until it loses the focus.
                Change(VnQuantityFit(Typed(notify.childId), m_step, m_maximum));
                break;
            case CTL_EDIT_NOTIFY_FOCUS_LOST:
                // Puts the amount in force in place of the typed text: with a step of 10, a typed
                // 37 was already taken as 30, and the box now says so.
                Show();
                break;
            case CTL_EDIT_NOTIFY_ENTER:
            case CTL_EDIT_NOTIFY_ESCAPE:
            case CTL_EDIT_NOTIFY_TAB:
                // Escape does not bring back the former amount, since each change was applied as
                // it was typed.
                FrameSetFocus(0);
                break;
            default:
                break;
        }
    }

private:
    // A typed number; digits past 32 bits saturate, anything else ends it.
    static uint32_t Typed (FrameId edit) {
        // An empty box, or text that starts with something other than a digit, reads as 0, which
        // VnQuantityFit then raises to the step.
        wchar_t text[VN_QTY_CHARS + 2] = {};
        CtlEditGetText(edit, VN_QTY_CHARS + 1, text);
        uint64_t number = 0;
        for (const wchar_t * c = text; *c >= L'0' && *c <= L'9'; ++c) {
            number = number * 10 + (uint64_t)(*c - L'0');
            // Tested after each digit, so the number fits 32 bits before the next multiplication
            // and the 64-bit sum cannot overflow.
            if (number > 0xFFFFFFFFu)
                return 0xFFFFFFFFu;
        }
        return (uint32_t)number;
    }
    // Stores the amount before notifying, so a parent that asks for it while handling the
    // notification gets the new one. The result tells the caller whether the text needs rewriting.
    bool Change (uint32_t amount) {
        if (amount == m_amount)
            return false;
        m_amount = amount;
        FrameNotifyParent(m_frameId, VN_QTY_NOTIFY_AMOUNT, amount, 0);
        return true;
    }
    void Show () const {
        wchar_t text[16];
        swprintf(text, 16, L"%u", m_amount);
        if (const FrameId edit = FrameGetChild(m_frameId, VN_QTY_CHILD_EDIT))
            CtlEditSetText(edit, text);
    }

    uint32_t m_step    = 1;
    // With the default step, the amount stays at 1 until the owner sends a maximum.
    uint32_t m_maximum = 1;
    uint32_t m_amount  = 1;
};

} // namespace

// With step 10 and maximum 250, a wanted 37 gives 30, 4 gives 10 and 999 gives 250.
uint32_t VnQuantityFit (uint32_t wanted, uint32_t step, uint32_t maximum) {
    if (!step)
        step = 1;
    if (wanted > maximum)
        return maximum;
    if (wanted < step)
        return step;
    return wanted - wanted % step;
}

uint32_t VnQuantityStep (uint32_t amount, uint32_t step, uint32_t maximum, bool up) {
    if (!step)
        step = 1;
    uint32_t wanted;
    // Compares before adding, because a sum past 32 bits would wrap to a small amount.
    if (up)
        wanted = amount > 0xFFFFFFFFu - step ? maximum : amount + step;
    else
        wanted = amount < step ? step : amount - step;
    // Stepping down from 10 by 10 wants 0, which this call raises back to 10.
    return VnQuantityFit(wanted, step, maximum);
}

uint32_t VnQuantityRefit (uint32_t amount, uint32_t step, uint32_t maximum) {
    if (!step)
        step = 1;
    if (maximum < amount)
        return maximum;
    if (amount < step)
        return step;
    return amount - amount % step;
}

uint32_t VnQuantityProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CQuantity>(hdr, data, result);
}
