// The PvP item list (pvpitem.h): the items or upgrades a page of the creation dialog
// offers, the usable first, each entry coloured by whether the account may use it.
#include "vd/ui/game/pvpitem/pvpitem.h"
#include <algorithm>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "base/rtl/str.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

// Child codes double as paint or layout handles: OnLayout, OnMeasure and the text setters find
// their frames by these numbers, so creation and lookup have to use the same ones.
const uint32_t CHILD_HEADER        = 0;
const uint32_t CHILD_ENTRIES       = 1;
const uint32_t ENTRY_CHILD_IMAGE   = 0;
const uint32_t ENTRY_CHILD_NAME    = 1;
const uint32_t ENTRY_CHILD_DESC    = 2;
// An entry's messages and its notifications to the list.
const uint32_t ENTRY_MSG_GET_INDEX = 70;    // result: uint32_t
const uint32_t ENTRY_MSG_SELECT    = 71;    // value: selected; answers whether it is highlighted
const uint32_t ENTRY_MSG_REFRESH   = 72;
const uint32_t ENTRY_MSG_GET_KEY   = 73;    // result: PvpItemEntryKey
// These reach the list wrapped in the frame list's own item notification, not directly;
// CPvpItemList::OnChildNotify unwraps them.
const uint32_t ENTRY_NOTIFY_CLICK  = 6;
const uint32_t ENTRY_NOTIFY_DOUBLE = 7;
const uint32_t ENTRY_NOTIFY_TEXTS  = 8;     // both texts decoded
const uint32_t ENTRY_NOTIFY_AGENT  = 9;     // value1: uint32_t * for the list's agent
// Bits rather than a counter, so a name decoded twice still leaves the description outstanding: 1
// | 1 is 1, and only 1 | 2 gives 3.
const uint32_t DECODED_NAME        = 1;
const uint32_t DECODED_DESC        = 2;
const uint32_t DECODED_BOTH        = DECODED_NAME | DECODED_DESC;
const TextId   TEXT_NOT_OWNED      = 373;
const TextId   TEXT_ITEMS          = 394;
const TextId   TEXT_NO_UPGRADE     = 410;
const TextId   TEXT_UPGRADES       = 54505;
const uint32_t COLOR_NAME          = 0xFFFFEAB8;
const uint32_t COLOR_DESC          = 0xFFF0F0F0;
const uint32_t COLOR_DESC_UNMET    = 0xFFACACAC;
const uint32_t COLOR_NAME_OFF      = 0xFFB4B4B4;
const uint32_t COLOR_DESC_OFF      = 0xFFA0A0A0;
const uint32_t NAME_FLAGS          = 0x100;
const float    IMAGE_ITEM          = 52;
const float    IMAGE_UNLOCK        = 26;
const uint32_t ALL_ITEMS           = 0xFFFFFFFF;
const uint32_t SOUND_CLICK         = 175330;
const uint32_t TIMER_SCROLL        = 0;
const float    SCROLL_DELAY        = 0.25f;
const unsigned HIGHLIGHT_LAYER     = 0;
const unsigned HEADER_TEXT_STYLE   = 8;
// An entry's picture: without a slot's frame, a locked upgrade's as the placeholder.
const uint32_t IMAGE_PLAIN         = GM_ITEM_NO_FRAME_B;
const uint32_t IMAGE_LOCKED        = GM_ITEM_NO_FRAME_B | GM_ITEM_PLACEHOLDER;

// Errs towards locked: when the account hands out no unlock array, every upgrade counts as locked.
bool UnlockLocked (uint32_t unlock) {
    const CBitArray * unlocks = nullptr;
    AccountCliGetPvpUnlocks(&unlocks);
    return !unlocks || !unlocks->Test(unlock);
}

// Bit n of the mask stands for campaign n, so campaign 3 tests 1 << 3 = 8. The bound comes first
// because shifting a 32-bit value by 32 or more is undefined.
bool CampaignOwned (uint32_t campaign) {
    return campaign < 32 && (MissionCliGetPvpCampaignMask() & (1u << campaign));
}

// A PvP item's attribute requirement against the agent's modified rank, which may lie
// below 0 (and then meets no requirement).
enum ERequirement { REQUIREMENT_NONE, REQUIREMENT_MET, REQUIREMENT_UNMET };
ERequirement Requirement (uint32_t agent, uint32_t pvpItem) {
    uint32_t attribute = 0, rank = 0;
    // Index 0, the entry for the worn item or for no upgrade, has no row to ask about and so no
    // requirement.
    if (!pvpItem || !ItemCliGetPvpItemRequirement(pvpItem, &attribute, &rank))
        return REQUIREMENT_NONE;
    const CharCliAttribEntry * entry = CharCliAttribGet(agent, attribute);
    // Both sides are compared as signed. A stored 0xFFFFFFFF reads as -1 and fails rank 0, where
    // an unsigned compare would let it pass every rank. An agent without an entry for the
    // attribute is unmet too.
    return entry && (int32_t)entry->value >= (int32_t)rank ? REQUIREMENT_MET : REQUIREMENT_UNMET;
}

// Built on the stack in Fill for one entry at a time, so CEntry::OnCreate copies the fields out
// and keeps no pointer to it. wornItem is set only for index 0 of an item list.
struct EntryParam {
    uint32_t agent;
    uint32_t index;
    uint32_t wornItem;
    bool     unlock;
};

// One row of the list. m_index and m_unlock decide what it shows: a PvP item, an upgrade, or at
// index 0 the worn item or, without one, the text for no upgrade. It holds its own colours, lock
// picture and tip, and tells the list about clicks and decoded texts; the list tells it whether it
// is selected.
class CEntry : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The message data points at the creation parameter's pointer, hence the two dereferences.
        const EntryParam & param = **(const EntryParam * const *)data;
        m_index = param.index;
        m_worn = param.wornItem;
        m_unlock = param.unlock;
        m_agent = param.agent;
        GmCtlItemCreate image = { 0, 0, IMAGE_PLAIN, GM_CTL_ITEM_TYPES };
        if (m_index)
            image = { m_index, 0, IMAGE_PLAIN, m_unlock ? GM_CTL_ITEM_UNLOCK : GM_CTL_ITEM_PVP };
        else if (m_worn)
            image = { m_worn, 0, IMAGE_PLAIN, GM_CTL_ITEM_INVENTORY };
        const FrameId picture = FrameCreate(m_frameId, 0, ENTRY_CHILD_IMAGE, GmCtlItemImageProc, &image, nullptr);
        // Picture and texts give up their mouse flags, so that a press anywhere on the row goes to
        // the entry and its OnButtonDown.
        FrameSetMouseFlags(picture, 0, FRAME_MOUSE_ALL);
        for (uint32_t code : { ENTRY_CHILD_NAME, ENTRY_CHILD_DESC }) {
            const CtlTextCreateParam text = { nullptr };
            FrameSetMouseFlags(FrameCreate(m_frameId, 0, code, CtlTextProc, (void *)&text, nullptr), 0, FRAME_MOUSE_ALL);
        }
        // Has to come before Refresh, which picks the description's colour from m_requirement.
        // Upgrades keep REQUIREMENT_NONE.
        if (!m_unlock)
            m_requirement = Requirement(m_agent, m_index);
        FrameSubscribeMsg(m_frameId, ACCOUNT_UI_MSG_UNLOCK);
        Refresh();
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (!mouse || mouse->button != 0)
            return;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(SOUND_CLICK, path);
        UiPlaySound(path, false);
        // Bit 0 of the flag tells a double click from a single one. The list currently selects on
        // either.
        FrameNotifyParent(m_frameId, (mouse->flag & 1) ? ENTRY_NOTIFY_DOUBLE : ENTRY_NOTIFY_CLICK, 0, 0);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == CTLTEXT_NOTIFY_DECODED)
            Decoded(notify.childCode == ENTRY_CHILD_NAME ? DECODED_NAME : DECODED_DESC);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (m_selected && (render.layers & (1u << HIGHLIGHT_LAYER)))
            UiArtDrawHighlight(m_frameId, render.client, HIGHLIGHT_LAYER, true, false, nullptr);
    }
    // The texts are stacked beside the picture: width is the picture plus the wider text, height
    // the larger of the picture and both texts together. With a name of 80 by 14 and a description
    // of 120 by 30, an item needs 52 + 120 = 172 by 52, an upgrade 26 + 120 = 146 by 44.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float image = m_unlock ? IMAGE_UNLOCK : IMAGE_ITEM;
        FrameSizeF name = {}, desc = {};
        FrameMeasure(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), &name, { 0, 0 });
        FrameMeasure(FrameGetChild(m_frameId, ENTRY_CHILD_DESC), &desc, { 0, 0 });
        *measure.answer = { image + std::max(name.w, desc.w), std::max(image, name.h + desc.h) };
    }
    // Heights count from the bottom, so the name sits on top and the description fills what is
    // left below it. In a row 52 high with a name 14 high, the name starts at 38 and the
    // description covers 0 to 38. The max and min calls keep sizes from going negative, or the
    // picture from leaving the row, when there is too little room.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float image = m_unlock ? IMAGE_UNLOCK : IMAGE_ITEM;
        FrameSizeF name = {};
        FrameMeasure(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), &name, { 0, 0 });
        FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE), { 0, std::max(0.0f, layout.height - image) },
            { image, std::min(image, layout.height) });
        const float width = std::max(0.0f, layout.width - image);
        FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), { image, std::max(0.0f, layout.height - name.h) }, { width, name.h });
        FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_DESC), { image, 0 }, { width, std::max(0.0f, layout.height - name.h) });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case ENTRY_MSG_GET_INDEX:
                ASSERT(result);
                *(uint32_t *)result = m_index;
                return 0;
            case ENTRY_MSG_SELECT:
                // The value is used as a flag only. The answer is the state the entry ended in,
                // which CPvpItemList::Select needs to learn of a refusal.
                return Select(data != nullptr);
            case ENTRY_MSG_GET_KEY:
                ASSERT(result);
                *(PvpItemEntryKey *)result = Key();
                return 0;
            case ENTRY_MSG_REFRESH: {
                // The agent as the list has it now: its ranks decide the requirement.
                uint32_t agent = m_agent;
                // The list writes its agent through the pointer before the call returns. Starting
                // from m_agent keeps the old agent if nobody writes.
                FrameNotifyParent(m_frameId, ENTRY_NOTIFY_AGENT, (uintptr_t)&agent, 0);
                m_agent = agent;
                const ERequirement requirement = m_unlock ? REQUIREMENT_NONE : Requirement(m_agent, m_index);
                // Names, colours and tip are rebuilt only when the verdict changed; a rank going
                // from 10 to 11 against a requirement of 9 costs nothing more than the check.
                if (requirement != m_requirement) {
                    m_requirement = requirement;
                    Refresh();
                }
                return 0;
            }
            case ACCOUNT_UI_MSG_UNLOCK:
                Refresh();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    // Where the entry sorts: an unlock's lock and sort value are read as they are now.
    PvpItemEntryKey Key () const {
        // Must agree with the keys Fill builds, or a later sort would order the rows differently
        // from the fill. The second member is true for an item whose requirement is not met or
        // that has none; entry 0 never carries it.
        if (!m_unlock)
            return { m_index, m_index && m_requirement != REQUIREMENT_MET, 0 };
        return { m_index, m_index && UnlockLocked(m_index), m_index ? ConstItemPvpGetUnlock(m_index).sortValue : 0 };
    }
    // A locked or unowned entry is never highlighted.
    bool Select (bool selected) {
        // The enabled state is the gate, so Refresh has to have run FrameEnable for the current
        // lock and campaign before a selection is tried.
        if (selected && !FrameIsEnabled(m_frameId))
            selected = false;
        if (selected != m_selected) {
            m_selected = selected;
            FrameInvalidateLayers(m_frameId, 1u << HIGHLIGHT_LAYER);
        }
        return m_selected;
    }
    // Reports to the list once in the entry's life, at the step that completes both bits.
    // m_decoded is never cleared, so texts decoded again after a later Refresh do not raise the
    // list's count a second time.
    void Decoded (uint32_t text) {
        const uint32_t before = m_decoded;
        m_decoded |= text;
        if (before != DECODED_BOTH && m_decoded == DECODED_BOTH)
            FrameNotifyParent(m_frameId, ENTRY_NOTIFY_TEXTS, 0, 0);
    }
    // Rebuilds everything that depends on the account or the agent's ranks: enabled state,
    // colours, picture flags, tip and texts. It can run any number of times, and does so at
    // creation, on an unlock and when the requirement changes.
    void Refresh () {
        uint32_t nameColor = COLOR_NAME, descColor = COLOR_DESC, campaign = 0;
        bool enabled = true, owned = true;
        if (m_index && !m_unlock) {
            // Campaign 0 marks an item tied to no campaign, which counts as owned. An item of an
            // unowned campaign is disabled, while an unmet requirement only dims the description
            // and leaves the item selectable.
            campaign = ConstItemPvpGetItem(m_index).campaign;
            owned = !campaign || CampaignOwned(campaign);
            if (!owned) {
                enabled = false;
                nameColor = COLOR_NAME_OFF;
                descColor = COLOR_DESC_OFF;
            }
            else if (m_requirement == REQUIREMENT_UNMET)
                descColor = COLOR_DESC_UNMET;
        }
        else if (m_index) {
            // An upgrade has no exemption for campaign 0; its number is looked up in the mask
            // whatever it is. It also has to be unlocked to be enabled.
            campaign = ConstItemPvpGetUnlock(m_index).campaign;
            owned = CampaignOwned(campaign);
            enabled = owned && !UnlockLocked(m_index);
            if (!enabled) {
                nameColor = COLOR_NAME_OFF;
                descColor = COLOR_DESC_OFF;
            }
        }
        // An entry that has just been disabled must also lose a highlight it already had, since
        // Select only checks the enabled state when asked to select.
        FrameEnable(m_frameId, enabled);
        if (!enabled)
            Select(false);
        // Read with the lock at every refresh: an upgrade unlocked meanwhile shows its own.
        const bool locked = m_unlock && m_index && UnlockLocked(m_index);
        // The flags travel in the pointer argument itself. They follow the lock alone, so an
        // unlocked upgrade of an unowned campaign is greyed but keeps its own picture.
        FrameSendMsg(FrameGetChild(m_frameId, ENTRY_CHILD_IMAGE), GM_ITEM_MSG_SET_FLAGS,
            (void *)(uintptr_t)(locked ? IMAGE_LOCKED : IMAGE_PLAIN), nullptr);
        // Only a missing campaign is explained, with the campaign's name put into the text. A
        // locked upgrade of an owned campaign gets no tip, and a tip left from an earlier refresh
        // is cleared.
        if (!owned) {
            const CodedString * tip = TextEncode(TEXT_NOT_OWNED, TEXT_PARAM_CODED_FIRST,
                TextFromId(ConstChapterGetMessageText(campaign)), 0);
            FrameSetTip(m_frameId, 0, UiTipProc, tip, StrBytes(tip));
        }
        else
            FrameClearTip(m_frameId);
        // The worn item and the text for no upgrade fill only the name; desc stays empty and
        // SetText then hides the description.
        TArray<wchar_t> name, desc;
        if (m_index && !m_unlock)
            ItemCliGetPvpItemName(m_index, 0, &name, &desc);
        else if (m_index)
            AccountCliUnlockGetName(m_index, 0, &name, &desc);
        else if (m_worn)
            ItemCliBuildNameSimple(m_worn, NAME_FLAGS, 1, &name, nullptr);
        else
            TextEncodeToBuffer(&name, TEXT_NO_UPGRADE);
        SetText(ENTRY_CHILD_NAME, DECODED_NAME, name, nameColor);
        SetText(ENTRY_CHILD_DESC, DECODED_DESC, desc, descColor);
    }
    // A text the entry has none of counts as decoded.
    void SetText (uint32_t code, uint32_t decoded, const TArray<wchar_t> & coded, uint32_t color) {
        const FrameId text = FrameGetChild(m_frameId, code);
        // Both an empty array and one holding just a terminator mean there is no text.
        const bool shown = coded.Count() && coded.Ptr()[0];
        if (shown) {
            CtlTextSetCodedText(text, coded.Ptr());
            FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
        }
        // A hidden text will send no decoded notification, so it is marked here. Otherwise the
        // entry would never report, the list's count would stay short of m_count and the scroll to
        // the selection would not happen.
        FrameShow(text, shown);
        if (!shown)
            Decoded(decoded);
    }

    uint32_t     m_index = 0;
    // Item id shown by entry 0 of an item list; 0 for every other row.
    uint32_t     m_worn = 0;
    uint32_t     m_agent = 0;
    uint32_t     m_decoded = 0;
    // The verdict as of the last check. Key reads this rather than asking again, so the entry has
    // to be refreshed before the list sorts.
    ERequirement m_requirement = REQUIREMENT_NONE;
    bool         m_unlock = false;
    bool         m_selected = false;
};

// The frame list hands its sort function frames, not entries, so the key is fetched by message for
// each comparison.
PvpItemEntryKey KeyOf (FrameId entry) {
    PvpItemEntryKey key = {};
    FrameSendMsg(entry, ENTRY_MSG_GET_KEY, nullptr, &key);
    return key;
}
// The frame list's sort function answers whether a comes after b, the reverse of the comparison
// std::sort uses in Fill. Swapping the arguments turns one into the other, and equal keys still
// give false.
bool ItemAfter (FrameId a, FrameId b) {
    return PvpItemItemBefore(KeyOf(b), KeyOf(a));
}
bool UnlockAfter (FrameId a, FrameId b) {
    return PvpItemUnlockBefore(KeyOf(b), KeyOf(a));
}

// The list itself: a header over a scrolling frame list of CEntry rows. SetContext says what to
// offer, Fill builds and sorts the rows, and Select moves the highlight and tells the page. Rows
// are addressed by their table index, which serves as child code, selection and notification value
// alike.
class CPvpItemList : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const PvpItemListCreate * param = data ? *(const PvpItemListCreate * const *)data : nullptr;
        ASSERT(param && "msg.createParam");
        m_agent = param->agent;
        m_filterMask = param->filterMask;
        m_unlockList = param->unlockList != 0;
        const CtlTextCreateParam header = { nullptr };
        FrameSetTextStyle(FrameCreate(m_frameId, 0, CHILD_HEADER, CtlTextProc, (void *)&header, nullptr), HEADER_TEXT_STYLE);
        const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        // The rows live in a frame list that is the page of a scroll view, so Entries() works only
        // once this frame exists.
        FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, CHILD_ENTRIES, UiCtlViewProc, (void *)&page, nullptr);
        const CtlFrameListSortFunc after = m_unlockList ? UnlockAfter : ItemAfter;
        FrameSendMsg(Entries(), CTL_FLIST_MSG_SORT_FUNC, (void *)after, nullptr);
        for (uint32_t msg : { CHAR_UI_MSG_ATTRIB_CHANGED, ACCOUNT_UI_MSG_UNLOCK })
            FrameSubscribeMsg(m_frameId, msg);
        // Only an item list has an entry for the worn item, so an upgrade list need not follow
        // changes of equipment.
        if (!m_unlockList)
            for (uint32_t msg : { UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_BAG_LEFT, UI_MSG_ITEM_UNEQUIPPED })
                FrameSubscribeMsg(m_frameId, msg);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHILD_ENTRIES || notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        // value1 carries the entry's own notification. Its childCode is the index given to
        // CtlFrameListAddItem, which is what Select expects.
        const FrameNotifyMsg & entry = *(const FrameNotifyMsg *)notify.value1;
        switch (entry.notifyId) {
            case ENTRY_NOTIFY_CLICK:
            case ENTRY_NOTIFY_DOUBLE:
                Select(entry.childCode, true);
                return;
            case ENTRY_NOTIFY_TEXTS:
                // Each entry reports once, so this counts finished entries of the current fill;
                // Fill sets it back to 0.
                ++m_decoded;
                ScrollSoon();
                return;
            case ENTRY_NOTIFY_AGENT:
                if (entry.value1)
                    *(uint32_t *)entry.value1 = m_agent;
                return;
            default:
                return;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId header = FrameGetChild(m_frameId, CHILD_HEADER);
        FrameSizeF size = {};
        // A hidden header leaves size at 0 and the rows get the whole height. With a height of 300
        // and a header of 20, the header starts at 280 and the rows take 0 to 280.
        if (FrameIsShown(header))
            FrameMeasure(header, &size, { layout.width, 0 });
        FrameSetRect(header, { 0, std::max(0.0f, layout.height - size.h) }, { layout.width, size.h });
        FrameSetRect(FrameGetChild(m_frameId, CHILD_ENTRIES), { 0, 0 }, { layout.width, std::max(0.0f, layout.height - size.h) });
        // New widths or heights can move the selected row out of view, so the scroll is asked for
        // again.
        ScrollSoon();
    }
    void OnTimer (void * data) override {
        if (data && ((const FrameMsgTimer *)data)->code == TIMER_SCROLL)
            ScrollToSelection();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    FrameId  View () const { return FrameGetChild(m_frameId, CHILD_ENTRIES); }
    FrameId  Entries () const { return CtlViewGetPage(View()); }
    // Answers 0 for an agent without an inventory, and before the first context, when m_equipSlot
    // is still PVP_ITEM_NOT_WORN and no slot could be looked up.
    uint32_t Worn () const {
        const uint32_t inventory = GmItemGetAgentInventory(m_agent);
        return inventory && m_equipSlot < PVP_ITEM_NOT_WORN ? ItemCliInvGetEquipped(inventory, m_equipSlot) : 0;
    }
    // Once every entry of the fill has its texts, the selection is brought into view.
    void     ScrollSoon () {
        // Waits for the texts because they decide the rows' heights: scrolling earlier would aim
        // at a position that still shifts. An empty list never sets the timer.
        if (m_count && m_decoded >= m_count)
            FrameTimerSet(m_frameId, TIMER_SCROLL, SCROLL_DELAY);
    }
    void     ScrollToSelection ();
    void     SetContext (const PvpItemListContext & context);
    void     Fill ();
    void     Select (uint32_t code, bool notify);

    uint32_t m_agent = 0;
    // Page, profession and slot start one past their valid ranges, which SetContext asserts
    // against. The first context therefore always differs, and a Fill before it offers nothing.
    uint32_t m_page = PVP_ITEM_PAGES;
    uint32_t m_filterMask = ALL_ITEMS;
    uint32_t m_itemType = PVP_ITEM_TYPE_NONE;
    uint32_t m_profession = CHAR_PROFESSIONS;
    uint32_t m_equipSlot = PVP_ITEM_NOT_WORN;
    // Wider than the codes so that -1 can mean no selection: 0 is a real entry, and every uint32_t
    // code fits beside it.
    int64_t  m_selected = -1;
    unsigned m_count = 0;
    unsigned m_decoded = 0;
    bool     m_unlockList = false;
};

void CPvpItemList::SetContext (const PvpItemListContext & context) {
    ASSERT(context.equipSlot < PVP_ITEM_NOT_WORN && context.profession < CHAR_PROFESSIONS && context.page < PVP_ITEM_PAGES);
    // Repeating the same context keeps rows, selection and scroll position. The item type matters
    // here only for upgrades.
    if (context.equipSlot == m_equipSlot && context.profession == m_profession && context.agent == m_agent
        && (!m_unlockList || context.itemType == m_itemType))
        return;
    m_agent = context.agent;
    m_page = context.page;
    m_itemType = context.itemType;
    m_profession = context.profession;
    m_equipSlot = context.equipSlot;
    const FrameId header = FrameGetChild(m_frameId, CHILD_HEADER);
    if (!m_unlockList) {
        CtlTextSetCodedText(header, TextFromId(TEXT_ITEMS));
        FrameShow(header, true);
    }
    else {
        const TextId kind = GmApiGetItemTypeUpgradeText(m_itemType, m_filterMask);
        // The upgrade header names the kind of upgrade; where the item type has none, the header
        // is hidden and OnLayout gives its space to the rows.
        if (kind != TEXT_ID_NONE)
            CtlTextSetCodedText(header, TextEncode(TEXT_UPGRADES, TEXT_PARAM_CODED_FIRST, TextFromId(kind), 0));
        FrameShow(header, kind != TEXT_ID_NONE);
    }
    // Cleared before Fill, so that a new context starts without a selection and Fill neither
    // restores one nor notifies the page. The other callers of Fill leave m_selected alone to have
    // it kept.
    m_selected = -1;
    Fill();
}

// The rows the context offers, in list order; the selection kept when it still shows.
void CPvpItemList::Fill () {
    // m_selected still holds the old code after this, and the end of Fill compares it with the new
    // rows.
    FrameSendMsg(Entries(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    m_count = m_decoded = 0;
    if (m_profession >= CHAR_PROFESSIONS)
        return;
    const PvpItemListFacts facts = { m_filterMask, m_profession, m_equipSlot, m_page, m_itemType,
                                     MissionCliGetPvpCampaignMask(), CharCliHeroFindByAgent(m_agent) != nullptr };
    // Both loops below start at 1, as index 0 is reserved for the worn item or the choice of no
    // upgrade.
    std::vector<PvpItemEntryKey> keys;
    if (!m_unlockList) {
        // Usable first: the items whose requirement the agent meets; those without one
        // and those it does not meet after them.
        for (uint32_t index = 1; index < ITEM_PVP_ITEM_COUNT; ++index) {
            const ConstItemPvp & row = ConstItemPvpGetItem(index);
            if (PvpItemItemOffered(row, ItemCliTypeGetSlotKind(row.itemType), facts))
                keys.push_back({ index, Requirement(m_agent, index) != REQUIREMENT_MET, 0 });
        }
        // The worn item: shown while it is a PvP item that keeps its place, or a hero's armour.
        const uint32_t worn = Worn();
        // Without a worn item or its data the flags are 0, and only the hero condition can add
        // entry 0.
        const ItemData * wornData = worn ? ItemCliGetData(worn) : nullptr;
        const uint32_t flags = wornData ? wornData->flags : 0;
        if ((worn && (flags & ITEM_FLAG_PVP) && (flags & 0x10)) || (facts.hero && m_page >= PVP_ITEM_WEAPON_PAGES))
            keys.push_back({ 0, false, 0 });
        std::sort(keys.begin(), keys.end(), PvpItemItemBefore);
    }
    else {
        for (uint32_t index = 1; index < ITEM_PVP_UNLOCK_COUNT; ++index) {
            const ConstItemUnlock & row = ConstItemPvpGetUnlock(index);
            if (PvpItemUnlockOffered(row, facts))
                keys.push_back({ index, UnlockLocked(index), row.sortValue });
        }
        // No upgrade is a choice only beside real ones. With none offered the list stays empty,
        // and PVP_ITEM_LIST_MSG_HAS_ENTRIES answers 0.
        if (!keys.empty())
            keys.push_back({ 0, false, 0 });
        std::sort(keys.begin(), keys.end(), PvpItemUnlockBefore);
    }
    const uint32_t worn = m_unlockList ? 0 : Worn();
    // Set before any entry is created, because an entry may report its texts while the loop still
    // runs. With three rows the first report is then 1 of 3; a count growing with the loop would
    // read 1 of 1 and start the scroll too early.
    m_count = (unsigned)keys.size();
    bool found = false;
    for (const PvpItemEntryKey & key : keys) {
        const EntryParam param = { m_agent, key.index, key.index ? 0 : worn, m_unlockList };
        CtlFrameListAddItem(Entries(), 0, key.index, UiCtlInstanceProc<CEntry>, (void *)&param);
        found |= m_selected >= 0 && key.index == (uint32_t)m_selected;
    }
    // A selection that survived is highlighted again without telling the page, unless Select has
    // to fall back. One whose row is gone passes to the first row, and the page is told.
    if (found)
        Select((uint32_t)m_selected, false);
    else if (m_selected >= 0 && m_count)
        Select(keys.front().index, true);
    FrameUpdateLayout(m_frameId);
}

void CPvpItemList::Select (uint32_t code, bool notify) {
    // The old highlight goes first, also when the same code is chosen again. After a Fill the old
    // row may no longer exist, which the lookup answers with 0.
    if (m_selected >= 0)
        if (const FrameId old = CtlFrameListGetItemFrameId(Entries(), (uint32_t)m_selected))
            FrameSendMsg(old, ENTRY_MSG_SELECT, nullptr, nullptr);
    // Only an entry that shows and may be chosen takes the selection.
    const FrameId item = CtlFrameListGetItemFrameId(Entries(), code);
    if (!item || !FrameIsShown(item) || !FrameSendMsg(item, ENTRY_MSG_SELECT, (void *)1, nullptr)) {
        // Not offered: the first entry stands in, and the page is told.
        FrameId first = 0;
        uint32_t firstCode = 0;
        CtlFrameListGetRelativeItem(Entries(), CTL_FLIST_REL_FIRST, 0, &first, &firstCode);
        // An empty list has nothing to stand in: m_selected keeps its value and the page hears
        // nothing.
        if (!first)
            return;
        code = firstCode;
        FrameSendMsg(first, ENTRY_MSG_SELECT, (void *)1, nullptr);
        // Overrides a silent request, since the page would otherwise go on believing in the code
        // it asked for.
        notify = true;
    }
    m_selected = code;
    if (notify)
        FrameNotifyParent(m_frameId, PVP_ITEM_LIST_NOTIFY_CHOSEN, code, 0);
}

void CPvpItemList::ScrollToSelection () {
    const FrameId item = m_selected >= 0 ? CtlFrameListGetItemFrameId(Entries(), (uint32_t)m_selected) : 0;
    if (!item)
        return;
    FramePointF at = {};
    FrameSizeF size = {};
    FrameGetRects(item, &at, &size, nullptr, nullptr);
    // Turns position and size into two corners: a row at (0, 104) of 200 by 52 becomes 0, 104,
    // 200, 156.
    CtlViewScrollToRect(View(), { at.x, at.y, at.x + size.w, at.y + size.h });
}

uint32_t CPvpItemList::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case PVP_ITEM_LIST_MSG_GET_SELECTION:
            // No selection answers 0, the same as entry 0; a caller that has to tell them apart
            // can ask PVP_ITEM_LIST_MSG_HAS_ENTRIES whether there are rows at all.
            ASSERT(result);
            *(uint32_t *)result = m_selected >= 0 ? (uint32_t)m_selected : 0;
            return 0;
        case PVP_ITEM_LIST_MSG_HAS_ENTRIES:
            ASSERT(result);
            *(uint32_t *)result = m_count != 0;
            return 0;
        case PVP_ITEM_LIST_MSG_SELECT:
            // The code travels in the pointer itself. The sender is not notified of its own
            // choice, only of a fallback to the first entry.
            Select((uint32_t)(uintptr_t)data, false);
            return 0;
        case PVP_ITEM_LIST_MSG_CONTEXT:
            ASSERT(data);
            SetContext(*(const PvpItemListContext *)data);
            return 0;
        case PVP_ITEM_LIST_MSG_REFRESH:
        case CHAR_UI_MSG_ATTRIB_CHANGED:
            // The agent's ranks decide the items' requirements: each entry looks again.
            for (FrameId entry = FrameGetRelative(Entries(), FRAME_REL_CHILD_FIRST, 0); entry;
                 entry = FrameGetRelative(Entries(), FRAME_REL_CHILD_NEXT, entry))
                FrameSendMsg(entry, ENTRY_MSG_REFRESH, nullptr, nullptr);
            // Has to follow the loop: the comparison asks each entry for its key, and an item's
            // key uses the requirement the loop has just brought up to date.
            FrameSendMsg(Entries(), CTL_FLIST_MSG_SORT, nullptr, nullptr);
            return 0;
        // Sorting does not depend on whether the entries got this message first, since an
        // upgrade's key reads the lock at the moment it is asked.
        case ACCOUNT_UI_MSG_UNLOCK:
            // The entries refresh themselves; the unlocked go first.
            FrameSendMsg(Entries(), CTL_FLIST_MSG_SORT, nullptr, nullptr);
            return 0;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_BAG_LEFT:
        case UI_MSG_ITEM_UNEQUIPPED:
            // The worn item decides entry 0 and whether it shows: fill again.
            Fill();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

// The list stands on the art panel.
uint32_t PvpItemListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPvpItemList, UiCtlBasePre<UiArtPanelProc>>(hdr, data, result);
}
