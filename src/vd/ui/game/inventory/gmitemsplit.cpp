// The item split prompt (see gmitem.h).
#include "vd/ui/game/inventory/gmitem.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/inventory/gminvlocal.h"
#include "vd/ui/controls/uictlsmall.h"

// Takes decimal digits and nothing else: a sign, a space or an empty text gives false. "12" runs
// through 1 to 12, and leading zeros are allowed, so "007" gives 7. The count is written only on
// success.
bool GmItemSplitParseCount (const wchar_t text[], uint32_t * count) {
    ASSERT(text);
    ASSERT(count);
    if (!text[0])
        return false;
    uint64_t number = 0;
    for (const wchar_t * c = text; *c; ++c) {
        if (*c < L'0' || *c > L'9')
            return false;
        number = number * 10 + (uint64_t)(*c - L'0');
        // Tested after each digit, so the number is at most 0xFFFFFFFF before the next one and ten
        // times that still fits 64 bits. "4294967295" passes, while "4294967296" fails on its last
        // digit.
        if (number > 0xFFFFFFFFull)
            return false;
    }
    *count = (uint32_t)number;
    return true;
}

namespace {

const uint32_t EDIT_STYLES     = CTL_EDIT_STYLE_NUMERIC;
const uint32_t EDIT_CHARS      = 7;
const uint32_t SPINNER_STYLES  = 0x8000;
const uint32_t OK_STYLES       = 0x224000;
const uint32_t MAX_STYLES      = 0x220000;
const uint32_t CANCEL_STYLES   = 0x222000;
const TextId   TEXT_MAX        = 962;
const TextId   TEXT_CANCEL     = 24;
// A 32-bit number printed with %d takes at most 11 characters with its sign, so this holds it and
// the terminator.
const unsigned COUNT_CHARS     = 16;

// The prompt for how many of a stack to take. The edit box, the spinner and the maximum button all
// lead to SetCount; OK hands the item and the count to the parent, which does the actual work.
// Item broadcasts keep the maximum current through RefreshMaximum or close the prompt when the
// item is gone.
class CItemSplit : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_ITEM_SPLIT_MSG_GET_TARGET: {
                GmItemSplitTarget * inventorySlot = (GmItemSplitTarget *)result;
                ASSERT(inventorySlot);
                *inventorySlot = m_target;
                return 0;
            }
            // Null data leaves the stored target as it was.
            case GM_ITEM_SPLIT_MSG_SET_TARGET:
                if (data)
                    m_target = *(const GmItemSplitTarget *)data;
                return 0;
            // The first word is the item's id. An update for another item is ignored; one after
            // which the client no longer knows the item closes the prompt.
            case UI_MSG_ITEM_UPDATED: {
                const uint32_t * words = (const uint32_t *)data;
                if (!words || words[0] != m_item)
                    return 0;
                if (!ItemCliValidate(m_item)) {
                    FrameDestroy(m_frameId);
                    return 0;
                }
                RefreshMaximum();
                return 0;
            }
            case UI_MSG_ITEM_BAG_LEFT:
            case UI_MSG_ITEM_REMOVED: {
                // The item went (sold, moved, used): the prompt goes without an answer.
                const uint32_t * words = (const uint32_t *)data;
                // The item's id is the second word when an item left a bag and the first when it
                // was removed. Without data the id is taken as 0, which can't match, since
                // OnCreate asserts a nonzero item.
                const uint32_t item = words ? words[hdr.msgId == UI_MSG_ITEM_BAG_LEFT ? 1 : 0] : 0;
                if (item == m_item)
                    FrameDestroy(m_frameId);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnCreate (void * data) override {
        // The data points to a pointer to the create parameters, hence the double indirection.
        const GmItemSplit * create = data ? *(const GmItemSplit * const *)data : nullptr;
        ASSERT(create && "msg.createParam");
        ASSERT(create->item);
        m_item = create->item;
        m_count = 1;
        // No real quantity equals -1, so the first RefreshMaximum can't return early and labels
        // the maximum button even when the quantity is 0.
        m_maxCount = -1;

        const CodedString * prompt = create->prompt;
        FrameCreate(m_frameId, 0, GM_ITEM_SPLIT_CHILD_PROMPT, CtlTextProc, (void *)&prompt, L"TxtPrompt");
        const FrameId edit = FrameCreate(m_frameId, EDIT_STYLES, GM_ITEM_SPLIT_CHILD_EDIT, UiCtlEditBoxProc, nullptr,
            L"EditValue");
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(EDIT_CHARS + 1), nullptr);
        const FrameId spinner = FrameCreate(m_frameId, SPINNER_STYLES, GM_ITEM_SPLIT_CHILD_SPINNER, UiCtlSpinnerProc,
            nullptr, L"Spinner");
        // The spinner doesn't hold the count: OnChildNotify uses only its step notifications, so
        // this range says nothing about the stack.
        CtlScrollRange range = { 0, 1 };
        FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
        // The maximum button starts without a label because RefreshMaximum writes it, number
        // included.
        const CtlBtnCreateParam ok = { create->okLabel }, max = { nullptr }, cancel = { TextFromId(TEXT_CANCEL) };
        FrameCreate(m_frameId, OK_STYLES, GM_ITEM_SPLIT_CHILD_OK, UiCtlBtnProc, (void *)&ok, L"BtnOk");
        FrameCreate(m_frameId, MAX_STYLES, GM_ITEM_SPLIT_CHILD_MAX, UiCtlBtnProc, (void *)&max, L"BtnMax");
        FrameCreate(m_frameId, CANCEL_STYLES, GM_ITEM_SPLIT_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, L"BtnCancel");
        FrameSetName(m_frameId, L"GmItemSplit");
        // OnMsg follows the item through these three broadcasts while the prompt is open.
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_REMOVED);

        // The callers open it for stacks; one the server shrank meanwhile still opens.
        RefreshMaximum();
        if (m_maxCount <= 1)
            LogMsg(2, "Items: split prompt for item %u, which holds %d", m_item, (int)m_maxCount);
        // The count is 1 already, but the edit box has had no text so far; this writes it and sets
        // the OK button's state.
        SetCount(1);
        FrameSetFocus(edit);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case GM_ITEM_SPLIT_CHILD_EDIT: {
                if (notify.notifyId != CTL_EDIT_NOTIFY_CHANGED || FrameIsDestroying(m_frameId))
                    return;
                wchar_t text[COUNT_CHARS] = {};
                CtlEditGetText(notify.childId, ARRSIZE(text), text);
                // An empty or unreadable text counts as 0, which turns the OK button off until a
                // number is typed.
                uint32_t count = 0;
                if (!GmItemSplitParseCount(text, &count))
                    count = 0;
                // A number above the maximum is refused, not clamped: with 20 held and 5 chosen,
                // typing 50 brings the 5 back.
                if ((int64_t)count > m_maxCount)
                    count = m_count;
                // Called even when the count is unchanged, since SetCount also rewrites the text:
                // a refused number is replaced, and "007" becomes "7".
                SetCount(count);
                return;
            }
            case GM_ITEM_SPLIT_CHILD_SPINNER: {
                int delta;
                if (notify.notifyId == CTL_SCROLL_NOTIFY_STEP_START)
                    delta = 1;
                else if (notify.notifyId == CTL_SCROLL_NOTIFY_STEP_END)
                    delta = -1;
                else
                    return;
                const int64_t count = (int64_t)m_count + delta;
                if (count != 0 && count <= m_maxCount)
                    SetCount((uint32_t)count);
                return;
            }
            case GM_ITEM_SPLIT_CHILD_OK:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    // The parent gets a pointer to this local, which is good only during the
                    // notification, so it has to copy what it wants to keep. The frame id is
                    // copied as well, because the parent may destroy the prompt while it handles
                    // the answer, and then m_frameId must not be read.
                    const GmItemSplitResult chosen = { m_item, m_count };
                    const FrameId frame = m_frameId;
                    FrameNotifyParent(frame, GM_SPLIT_NOTIFY_ACCEPT, (uintptr_t)&chosen, 0);
                    // Destroys the prompt only if the parent hasn't done so already.
                    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
                        FrameDestroy(frame);
                }
                return;
            case GM_ITEM_SPLIT_CHILD_MAX:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    // With nothing left of the item the count becomes 0, and SetCount turns OK
                    // off.
                    SetCount(m_maxCount > 0 ? (uint32_t)m_maxCount : 0);
                    if (const FrameId edit = FrameGetChild(m_frameId, GM_ITEM_SPLIT_CHILD_EDIT))
                        FrameSetFocus(edit);
                }
                return;
            case GM_ITEM_SPLIT_CHILD_CANCEL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameDestroy(m_frameId);
                return;
            default:
                return;
        }
    }

private:
    // Reads the quantity again, taking 0 for an item the client no longer holds, and does nothing
    // if it hasn't changed. A shrinking stack pulls the count down with it: with 15 chosen, a drop
    // from 20 to 8 leaves 8. A growing stack changes only the button's label.
    void RefreshMaximum () {
        const int64_t quantity = ItemCliValidate(m_item) ? (int64_t)ItemCliGetQuantity(m_item) : 0;
        if (quantity == m_maxCount)
            return;
        m_maxCount = quantity;
        if (const FrameId max = FrameGetChild(m_frameId, GM_ITEM_SPLIT_CHILD_MAX))
            CtlBtnSetText(max, TextEncode(TEXT_MAX, TEXT_PARAM_NUM_FIRST, (uint32_t)quantity, 0));
        if ((int64_t)m_count > m_maxCount)
            SetCount((uint32_t)m_maxCount);
    }
    // After OnCreate's first assignment the count changes only here, which keeps the number, the
    // edit text and the OK button in step. Zero shows as an empty box, not as "0", and can't be
    // accepted. Children that don't exist are skipped.
    void SetCount (uint32_t count) {
        m_count = count;
        if (const FrameId edit = FrameGetChild(m_frameId, GM_ITEM_SPLIT_CHILD_EDIT)) {
            wchar_t text[COUNT_CHARS] = {};
            if (count)
                StrPrintf(text, ARRSIZE(text), L"%d", (int)count);
            CtlEditSetText(edit, text);
        }
        if (const FrameId ok = FrameGetChild(m_frameId, GM_ITEM_SPLIT_CHILD_OK))
            FrameEnable(ok, count != 0);
    }

    uint32_t          m_item = 0;
    uint32_t          m_count = 1;
    // Signed and 64 bits wide, so that it can hold -1 for "not read yet" beside every 32-bit
    // quantity.
    int64_t           m_maxCount = -1;
    // Kept for whoever opened the prompt: it is set and read back by message, and nothing else in
    // the class uses it.
    GmItemSplitTarget m_target = { -1, 0 };
};

} // namespace

// Answers only the base class message, where it adds its style bits to those already set and names
// the dialog procedure as the base. For other messages it returns false and leaves the answer
// untouched.
bool GmSplitPromptPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    *base.styles |= 0x30;
    base.baseProc = CtlDefDlgProc;
    *answer = 0;
    return true;
}

uint32_t GmItemSplitProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CItemSplit, GmSplitPromptPre>(hdr, data, result);
}
