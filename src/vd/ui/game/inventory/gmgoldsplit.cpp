// The gold split prompt (see gmitem.h).
#include "vd/ui/game/inventory/gmitem.h"
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/inventory/gminvlocal.h"

namespace {

const uint32_t MAX_STYLES     = 0x20000;
const uint32_t OK_STYLES      = 0x24000;
const uint32_t CANCEL_STYLES  = 0x22000;
const TextId   TEXT_MAX       = 963;
const TextId   TEXT_CANCEL    = 24;
const uint32_t CLOSE_TIMER    = 1;

// Runs the prompt by messages to its children, keeping no amount of its own: the edit holds the
// value and the limit, and both are asked for when needed. OnCreate builds the children and primes
// the OK button and the maximum's label, then OnChildNotify follows the edit and the buttons. OK
// reports the amount to the parent before closing; Cancel and an edit with nothing to move close
// without reporting.
class CGoldSplit : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The create parameter is the address of a pointer to the record, hence the double
        // indirection; a null at either level asserts.
        const GmGoldSplit * create = data ? *(const GmGoldSplit * const *)data : nullptr;
        ASSERT(create && "msg.createParam");
        // Deposit is tested first, so it wins if both styles are set; with neither, the edit is
        // limited by the gold on hand.
        const uint32_t styles = FrameTestStyles(m_frameId, GM_GOLD_SPLIT_STYLE_DEPOSIT | GM_GOLD_SPLIT_STYLE_WITHDRAW);
        uint32_t editStyles = GM_GOLD_EDIT_STYLE_ON_HAND;
        if (styles & GM_GOLD_SPLIT_STYLE_DEPOSIT)
            editStyles = GM_GOLD_EDIT_STYLE_DEPOSIT;
        else if (styles & GM_GOLD_SPLIT_STYLE_WITHDRAW)
            editStyles = GM_GOLD_EDIT_STYLE_WITHDRAW;

        const CodedString * prompt = create->prompt;
        FrameCreate(m_frameId, 0, GM_GOLD_SPLIT_CHILD_PROMPT, CtlTextProc, (void *)&prompt, L"TxtPrompt");
        const FrameId edit = FrameCreate(m_frameId, editStyles, GM_GOLD_SPLIT_CHILD_EDIT, GmGoldEditProc, nullptr,
            L"GoldEdit");
        const CtlBtnCreateParam max = { nullptr }, ok = { create->okLabel }, cancel = { TextFromId(TEXT_CANCEL) };
        FrameCreate(m_frameId, MAX_STYLES, GM_GOLD_SPLIT_CHILD_MAX, UiCtlBtnProc, (void *)&max, L"BtnMax");
        const FrameId okButton = FrameCreate(m_frameId, OK_STYLES, GM_GOLD_SPLIT_CHILD_OK, UiCtlBtnProc, (void *)&ok,
            L"BtnOk");
        FrameCreate(m_frameId, CANCEL_STYLES, GM_GOLD_SPLIT_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, L"BtnCancel");
        FrameSetName(m_frameId, L"GmGoldSplit");
        // OK starts disabled and follows the edit's value from then on, so an amount of 0 cannot
        // be accepted by a click before anything is entered.
        FrameEnable(okButton, false);
        // Less than 1 gold is nothing to move: the edit says so (8) when its maximum falls
        // below this.
        FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, (void *)(uintptr_t)1, nullptr);
        // Starts at 0 so that an unanswered query counts as nothing to move and closes the prompt.
        uint32_t maximum = 0;
        FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM, nullptr, &maximum);
        LabelMax(maximum);
        FrameSetFocus(edit);
        // Nothing to move (a full storage, say): the prompt goes as soon as it is made.
        if (!maximum)
            FrameTimerSet(m_frameId, CLOSE_TIMER, 0);
    }

    // Closing from the timer lets OnCreate finish first instead of destroying the frame in the
    // middle of its own creation.
    void OnTimer (void * data) override {
        if (data && ((const FrameMsgTimer *)data)->code == CLOSE_TIMER)
            FrameDestroy(m_frameId);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const FrameId edit = FrameGetChild(m_frameId, GM_GOLD_SPLIT_CHILD_EDIT);
        const FrameId ok = FrameGetChild(m_frameId, GM_GOLD_SPLIT_CHILD_OK);
        switch (notify.childCode) {
            case GM_GOLD_SPLIT_CHILD_EDIT:
                // The edit is created before the OK button, so a notification sent in between
                // finds no button to enable.
                if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE && ok)
                    FrameEnable(ok, notify.value1 != 0);
                else if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_MAXIMUM)
                    LabelMax((uint32_t)notify.value1);
                else if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_NOTHING)
                    FrameDestroy(m_frameId);
                return;
            case GM_GOLD_SPLIT_CHILD_MAX:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && edit) {
                    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_TAKE_MAXIMUM, nullptr, nullptr);
                    if (ok)
                        FrameEnable(ok, true);
                }
                return;
            case GM_GOLD_SPLIT_CHILD_OK:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && edit) {
                    uint32_t amount = 0;
                    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &amount);
                    // The parent may destroy this prompt while handling the notification, and
                    // m_frameId would go with it. The id is therefore copied to a local first, and
                    // from there on only the copy is used, destroying the frame only if it is
                    // still valid and not already on its way out.
                    const FrameId frame = m_frameId;
                    FrameNotifyParent(frame, GM_SPLIT_NOTIFY_ACCEPT, amount, 0);
                    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
                        FrameDestroy(frame);
                }
                return;
            case GM_GOLD_SPLIT_CHILD_CANCEL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameDestroy(m_frameId);
                return;
            default:
                return;
        }
    }

private:
    // Puts the formatted gold maximum into the Max button's text. Without the button it does
    // nothing, which is harmless during creation because OnCreate asks for the maximum again once
    // all children exist.
    void LabelMax (uint32_t maximum) {
        if (const FrameId max = FrameGetChild(m_frameId, GM_GOLD_SPLIT_CHILD_MAX))
            CtlBtnSetText(max, TextEncode(TEXT_MAX, TEXT_PARAM_CODED_FIRST, ItemCliFormatGold(maximum, 1), 0));
    }
};

} // namespace

uint32_t GmGoldSplitProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGoldSplit, GmSplitPromptPre>(hdr, data, result);
}
