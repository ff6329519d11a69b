// The gold edit (see gmgold.h).
#include "vd/ui/game/inventory/gmgold.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/inventory/gminvlocal.h"
#include "vd/ui/uitip.h"

// Splits one gold amount over a platinum and a gold box and keeps it within limits as the user
// types, steps a spinner or the player's gold changes. The two free functions do the arithmetic on
// a GmGoldEditRange, and CGoldEdit holds that range and feeds them. User input goes through
// SetValue, which tells the parent of a change, while the set messages write the range directly
// and stay silent. Refresh then brings the boxes in line, using each box's user data as the number
// it last stood for.
bool GmGoldEditTyped (const GmGoldEditRange & range, bool platinum, uint32_t number, uint32_t * total) {
    ASSERT(total);
    uint64_t sum;
    // The typed number replaces one part and the other is kept. With a value of 12,345, typing 7
    // as platinum makes 7,345 and typing 50 as gold makes 12,050. The 64-bit sum keeps a large
    // platinum number from wrapping into the range.
    if (platinum)
        sum = (uint64_t)number * GM_GOLD_PER_PLATINUM + range.value % GM_GOLD_PER_PLATINUM;
    else
        sum = (uint64_t)number + (uint64_t)(range.value / GM_GOLD_PER_PLATINUM) * GM_GOLD_PER_PLATINUM;
    // On failure *total is left untouched. If the minimum is above the maximum, no number passes.
    if (sum < range.minimum || sum > range.maximum)
        return false;
    *total = (uint32_t)sum;
    return true;
}

uint32_t GmGoldEditStep (const GmGoldEditRange & range, uint32_t unit, int direction) {
    ASSERT(direction == 1 || direction == -1);
    if (direction > 0) {
        // Tested in 64 bits before the 32-bit addition below, which could otherwise wrap to a
        // small value.
        if ((uint64_t)range.value + unit > 0xFFFFFFFFull)
            return range.maximum;
        // A step that overshoots lands on the limit: from 2,500 with a maximum of 3,000, a
        // platinum step up gives 3,000. The minimum is applied last, so it wins if the maximum
        // lies below it.
        return std::max(range.minimum, std::min(range.maximum, range.value + unit));
    }
    // A value smaller than the unit stays as it is instead of dropping to 0, so a platinum step
    // down from 500 leaves 500.
    if (range.value < unit)
        return range.value;
    return std::max(range.minimum, std::min(range.maximum, range.value - unit));
}

namespace {

const uint32_t BOX_STYLES      = CTL_EDIT_STYLE_NUMERIC;
const uint32_t GOLD_DIGITS     = 3;
const uint32_t PLAT_DIGITS     = 4;
const TextId   TEXT_TIP_GOLD   = 765;
const TextId   TEXT_TIP_PLAT   = 766;
const unsigned NUMBER_CHARS    = 16;

// Owns the range; the boxes only mirror it. Code that changes m_range must call Refresh afterwards
// or the boxes show an old amount.
class CGoldEdit : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_GOLD_EDIT_MSG_FOLLOW:
                Follow(hdr.styles, data != nullptr);
                return 0;
            case GM_GOLD_EDIT_MSG_GET_VALUE:
                ASSERT(result);
                *(uint32_t *)result = m_range.value;
                return 0;
            case GM_GOLD_EDIT_MSG_GET_MAXIMUM:
                ASSERT(result);
                *(uint32_t *)result = m_range.maximum;
                return 0;
            case GM_GOLD_EDIT_MSG_SET_VALUE:
                m_range.value = std::max(m_range.minimum, std::min(m_range.maximum, (uint32_t)(uintptr_t)data));
                Refresh(false);
                return 0;
            case GM_GOLD_EDIT_MSG_TAKE_MAXIMUM:
                // Jumps to the largest allowed value, or to the minimum when the maximum lies
                // below it.
                m_range.value = std::max(m_range.maximum, m_range.minimum);
                Refresh(false);
                return 0;
            case GM_GOLD_EDIT_MSG_SET_MAXIMUM:
                // In an edit that follows the player's gold, a maximum set here lasts only until a
                // gold message brings a different limit.
                m_range.maximum = (uint32_t)(uintptr_t)data;
                Clamp();
                Refresh(false);
                return 0;
            case GM_GOLD_EDIT_MSG_SET_MINIMUM:
                m_range.minimum = (uint32_t)(uintptr_t)data;
                Clamp();
                Refresh(false);
                return 0;
            case UI_MSG_ITEM_GOLD:
            case UI_MSG_ITEM_STORAGE_GOLD:
                UpdateMaximum(hdr.styles);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnCreate (void *) override {
        const FrameId gold = FrameCreate(m_frameId, BOX_STYLES, GM_GOLD_EDIT_CHILD_GOLD, UiCtlEditBoxProc, nullptr,
            L"EditGold");
        FrameSendMsg(gold, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(GOLD_DIGITS + 1), nullptr);
        const FrameId plat = FrameCreate(m_frameId, BOX_STYLES, GM_GOLD_EDIT_CHILD_PLAT, UiCtlEditBoxProc, nullptr,
            L"EditPlat");
        FrameSendMsg(plat, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(PLAT_DIGITS + 1), nullptr);
        GmGoldCoinCreate(m_frameId, GM_GOLD_EDIT_CHILD_GOLD_ICON, 0, GM_GOLD_COIN_GOLD, TEXT_TIP_GOLD, L"IconGold");
        GmGoldCoinCreate(m_frameId, GM_GOLD_EDIT_CHILD_PLAT_ICON, 0, GM_GOLD_COIN_PLAT, TEXT_TIP_PLAT, L"IconPlat");
        FrameCreate(m_frameId, 0, GM_GOLD_EDIT_CHILD_GOLD_SPIN, UiCtlSpinnerProc, nullptr, L"SpinGold");
        FrameCreate(m_frameId, 0, GM_GOLD_EDIT_CHILD_PLAT_SPIN, UiCtlSpinnerProc, nullptr, L"SpinPlat");
        FrameSetName(m_frameId, L"GmGoldEdit");
        // No message header is at hand here, so testing against all bits fetches the whole style
        // word.
        const uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
        // Without a follow style the maximum stays 0, which holds the value at the minimum until a
        // maximum is set by message.
        if (Follows(styles)) {
            Follow(styles, true);
            m_range.maximum = Limit(styles);
        }
        // Forced so that both boxes get their text whatever user data they start with.
        Refresh(true);
    }

    // Null data means the edit is being disabled. A box that still had the focus would go on
    // taking keys, so the focus is dropped.
    void OnEnable (void * data) override {
        if (data)
            return;
        for (uint32_t code : { GM_GOLD_EDIT_CHILD_GOLD, GM_GOLD_EDIT_CHILD_PLAT })
            if (const FrameId box = FrameGetChild(m_frameId, code))
                if (FrameIsFocused(box))
                    FrameSetFocus(0);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case GM_GOLD_EDIT_CHILD_GOLD:
            case GM_GOLD_EDIT_CHILD_PLAT:
                if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Typed(notify.childId, notify.childCode == GM_GOLD_EDIT_CHILD_PLAT);
                else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER || notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
                    // Enter and Escape both just end the editing. The value was already updated
                    // with each change, so nothing is committed or undone here.
                    if (FrameIsFocused(notify.childId))
                        FrameSetFocus(0);
                }
                return;
            case GM_GOLD_EDIT_CHILD_GOLD_SPIN:
            case GM_GOLD_EDIT_CHILD_PLAT_SPIN: {
                if (notify.notifyId != CTL_SCROLL_NOTIFY_STEP_END && notify.notifyId != CTL_SCROLL_NOTIFY_STEP_START)
                    return;
                const uint32_t unit = notify.childCode == GM_GOLD_EDIT_CHILD_PLAT_SPIN ? GM_GOLD_PER_PLATINUM : 1;
                // The start notification steps up and the end notification steps down.
                const int direction = notify.notifyId == CTL_SCROLL_NOTIFY_STEP_START ? 1 : -1;
                SetValue(GmGoldEditStep(m_range, unit, direction), false);
                return;
            }
            default:
                return;
        }
    }

private:
    static bool Follows (uint32_t styles) {
        return (styles & (GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW | GM_GOLD_EDIT_STYLE_ON_HAND)) != 0;
    }
    // Checked in the order deposit, withdraw, on hand, so the first matching style decides.
    // Callers check Follows first, because without a follow style this would return the gold on
    // hand.
    static uint32_t Limit (uint32_t styles) {
        if (styles & GM_GOLD_EDIT_STYLE_DEPOSIT)
            return GmGoldGetDepositLimit();
        if (styles & GM_GOLD_EDIT_STYLE_WITHDRAW)
            return GmGoldGetWithdrawLimit();
        return ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0;
    }
    void Follow (uint32_t styles, bool on) {
        if (!Follows(styles))
            return;
        // Both transfer limits depend on carried and stored gold, so they need both messages; the
        // on-hand limit needs only one.
        const bool storage = (styles & (GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW)) != 0;
        if (on) {
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
            if (storage)
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
        }
        else {
            FrameUnsubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
            FrameUnsubscribeMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
        }
    }
    void Clamp () {
        m_range.value = std::max(m_range.minimum, std::min(m_range.maximum, m_range.value));
    }
    void UpdateMaximum (uint32_t styles) {
        if (!Follows(styles))
            return;
        const uint32_t maximum = Limit(styles);
        // An unchanged limit ends here, so the parent hears nothing about gold messages that make
        // no difference.
        if (maximum == m_range.maximum)
            return;
        m_range.maximum = maximum;
        const uint32_t before = m_range.value;
        Clamp();
        // The range and the boxes are settled before the parent is told, so a parent that asks for
        // the value in reply gets the new one. If the maximum falls from 1,000 to 600 with a value
        // of 800 and a minimum of 700, the value becomes 700 and the parent gets 6, 7 and 8 in
        // that order.
        Refresh(false);
        if (m_range.value != before)
            FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_range.value, 0);
        FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_MAXIMUM, maximum, 0);
        if (maximum < m_range.minimum)
            FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_NOTHING, 0, 0);
    }
    void SetValue (uint32_t value, bool force) {
        const bool changed = value != m_range.value;
        m_range.value = value;
        Refresh(force);
        if (changed)
            FrameNotifyParent(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, value, 0);
    }
    void Typed (FrameId box, bool platinum) {
        wchar_t text[NUMBER_CHARS] = {};
        CtlEditGetText(box, ARRSIZE(text), text);
        // The box takes digits only; an empty box is 0.
        uint64_t number = 0;
        // The loop stops once the number is past 32 bits, so the 64-bit number itself cannot
        // overflow.
        for (const wchar_t * c = text; *c && number <= 0xFFFFFFFFull; ++c)
            if (*c >= L'0' && *c <= L'9')
                number = number * 10 + (uint64_t)(*c - L'0');
        uint32_t total = 0;
        if (number > 0xFFFFFFFFull || !GmGoldEditTyped(m_range, platinum, (uint32_t)number, &total)) {
            // The box's user data still matches the old value although its text has changed, so
            // only a forced refresh puts the old number back.
            Refresh(true);
            return;
        }
        // Recording what was typed makes Refresh see the box as up to date and leave the text
        // alone, so an emptied box stays empty instead of turning into 0. If the total carries
        // over, as with 1500 typed as gold, the part is 500 and both boxes may be rewritten.
        FrameSetUserData(box, (uint32_t)number);
        SetValue(total, false);
    }
    // Each box shows its part; rewritten only when its number differs, unless forced.
    void Refresh (bool force) {
        const uint32_t parts[2][2] = {
            { GM_GOLD_EDIT_CHILD_PLAT, m_range.value / GM_GOLD_PER_PLATINUM },
            { GM_GOLD_EDIT_CHILD_GOLD, m_range.value % GM_GOLD_PER_PLATINUM },
        };
        for (const auto & part : parts) {
            const FrameId box = FrameGetChild(m_frameId, part[0]);
            if (!box || (!force && FrameGetUserData(box) == part[1]))
                continue;
            FrameSetUserData(box, part[1]);
            wchar_t text[NUMBER_CHARS];
            StrPrintf(text, ARRSIZE(text), L"%u", part[1]);
            CtlEditSetText(box, text);
        }
    }

    // The value is kept at or above the minimum, and within the maximum as long as that is not
    // below the minimum.
    GmGoldEditRange m_range = { 0, 0, 0 };
};

} // namespace

uint32_t GmGoldEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGoldEdit, UiCtlBasePre<CtlDefProc>>(hdr, data, result);
}
