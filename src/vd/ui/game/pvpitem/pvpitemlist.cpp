// The PvP item list (pvpitem.h): the items or upgrades a page of the creation dialog
// offers, the usable first, each entry coloured by whether the account may use it.
#include "vd/ui/game/pvpitem/pvpitem.h"
#include <algorithm>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "base/rtl/str.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uitip.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

const uint32_t CHILD_HEADER        = 0;
const uint32_t CHILD_ENTRIES       = 1;
const uint32_t ENTRY_CHILD_IMAGE   = 0;
const uint32_t ENTRY_CHILD_NAME    = 1;
const uint32_t ENTRY_CHILD_DESC    = 2;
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

bool UnlockLocked (uint32_t unlock) {
    const CBitArray * unlocks = nullptr;
    AccountCliGetPvpUnlocks(&unlocks);
    return !unlocks || !unlocks->Test(unlock);
}

bool CampaignOwned (uint32_t campaign) {
    return campaign < 32 && (MissionCliGetPvpCampaignMask() & (1u << campaign));
}

// Whether the agent meets a PvP item's attribute requirement.
bool RequirementMet (uint32_t agent, uint32_t pvpItem) {
    uint32_t attribute = 0, value = 0;
    if (!pvpItem || !ItemCliGetPvpItemRequirement(pvpItem, &attribute, &value))
        return true;
    const CharCliAttribEntry * entry = CharCliAttribGet(agent, attribute);
    return entry && entry->value >= value;
}

struct EntryParam {
    uint32_t index;
    uint32_t wornItem;
    bool     unlock;
    uint32_t agent;
};

class CEntry : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const EntryParam & param = **(const EntryParam * const *)data;
        m_index = param.index;
        m_worn = param.wornItem;
        m_unlock = param.unlock;
        m_agent = param.agent;
        GmCtlItemCreate image = { 0, 0, 0, GM_CTL_ITEM_TYPES };
        if (m_index)
            image = { m_index, 0, 0, m_unlock ? GM_CTL_ITEM_UNLOCK : GM_CTL_ITEM_PVP };
        else if (m_worn)
            image = { m_worn, 0, 0, GM_CTL_ITEM_INVENTORY };
        const FrameId picture = FrameCreate(m_frameId, 0, ENTRY_CHILD_IMAGE, GmCtlItemImageProc, &image, nullptr);
        FrameSetMouseFlags(picture, 0, FRAME_MOUSE_ALL);
        for (uint32_t code : { ENTRY_CHILD_NAME, ENTRY_CHILD_DESC }) {
            const CtlTextCreateParam text = { nullptr };
            FrameSetMouseFlags(FrameCreate(m_frameId, 0, code, CtlTextProc, (void *)&text, nullptr), 0, FRAME_MOUSE_ALL);
        }
        Refresh();
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (mouse && mouse->button == 0 && FrameIsEnabled(m_frameId))
            FrameNotifyParent(m_frameId, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float image = m_unlock ? IMAGE_UNLOCK : IMAGE_ITEM;
        FrameSizeF name = {}, desc = {};
        FrameMeasure(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), &name, { 0, 0 });
        FrameMeasure(FrameGetChild(m_frameId, ENTRY_CHILD_DESC), &desc, { 0, 0 });
        *measure.answer = { image + std::max(name.w, desc.w), std::max(image, name.h + desc.h) };
    }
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
    // A locked unlock is never highlighted.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == ACCOUNT_UI_MSG_UNLOCK) {
            Refresh();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    bool Late () const {
        return m_unlock ? (m_index && UnlockLocked(m_index)) : !RequirementMet(m_agent, m_index);
    }

private:
    void Refresh () {
        uint32_t nameColor = COLOR_NAME, descColor = COLOR_DESC, campaign = 0;
        bool enabled = true, owned = true;
        if (m_index && !m_unlock) {
            campaign = ConstItemPvpGetItem(m_index).campaign;
            owned = !campaign || CampaignOwned(campaign);
            if (!owned) {
                enabled = false;
                nameColor = COLOR_NAME_OFF;
                descColor = COLOR_DESC_OFF;
            }
            else if (!RequirementMet(m_agent, m_index))
                descColor = COLOR_DESC_UNMET;
        }
        else if (m_index) {
            campaign = ConstItemPvpGetUnlock(m_index).campaign;
            owned = CampaignOwned(campaign);
            enabled = owned && !UnlockLocked(m_index);
            if (!enabled) {
                nameColor = COLOR_NAME_OFF;
                descColor = COLOR_DESC_OFF;
            }
        }
        FrameEnable(m_frameId, enabled);
        if (!owned) {
            const CodedString * tip = TextEncode(TEXT_NOT_OWNED, TEXT_PARAM_CODED_FIRST,
                TextFromId(ConstChapterGetMessageText(campaign)), 0);
            FrameSetTip(m_frameId, 0, UiTipProc, tip, StrBytes(tip));
        }
        TArray<wchar_t> name, desc;
        if (m_index && !m_unlock)
            ItemCliGetPvpItemName(m_index, 0, &name, &desc);
        else if (m_index)
            AccountCliUnlockGetName(m_index, 0, &name, &desc);
        else if (m_worn)
            ItemCliBuildNameSimple(m_worn, NAME_FLAGS, 1, &name, nullptr);
        else
            TextEncodeToBuffer(&name, TEXT_NO_UPGRADE);
        SetText(ENTRY_CHILD_NAME, name, nameColor);
        SetText(ENTRY_CHILD_DESC, desc, descColor);
    }
    void SetText (uint32_t code, const TArray<wchar_t> & coded, uint32_t color) {
        const FrameId text = FrameGetChild(m_frameId, code);
        const bool shown = coded.Count() && coded.Ptr()[0];
        if (shown) {
            CtlTextSetCodedText(text, coded.Ptr());
            FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
        }
        FrameShow(text, shown);
    }

    uint32_t m_index = 0;
    uint32_t m_worn = 0;
    uint32_t m_agent = 0;
    bool     m_unlock = false;
};

class CPvpItemList : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const PvpItemListCreate * param = data ? *(const PvpItemListCreate * const *)data : nullptr;
        ASSERT(param && "msg.createParam");
        m_agent = param->agent;
        m_filterMask = param->filterMask;
        m_unlockList = param->unlockList != 0;
        const CtlTextCreateParam header = { nullptr };
        FrameCreate(m_frameId, 0, CHILD_HEADER, CtlTextProc, (void *)&header, nullptr);
        FrameCreate(m_frameId, 0, CHILD_ENTRIES, CtlFrameListSelProc, nullptr, nullptr);
        for (uint32_t msg : { CHAR_UI_MSG_ATTRIB_CHANGED, ACCOUNT_UI_MSG_UNLOCK })
            FrameSubscribeMsg(m_frameId, msg);
        if (!m_unlockList)
            for (uint32_t msg : { UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_BAG_LEFT, UI_MSG_ITEM_UNEQUIPPED })
                FrameSubscribeMsg(m_frameId, msg);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == CHILD_ENTRIES && notify.notifyId == CTL_FLIST_NOTIFY_SELECTED && !m_filling) {
            m_selected = (int64_t)notify.value1;
            FrameNotifyParent(m_frameId, PVP_ITEM_LIST_NOTIFY_CHOSEN, (uintptr_t)notify.value1, 0);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId header = FrameGetChild(m_frameId, CHILD_HEADER);
        FrameSizeF size = {};
        if (FrameIsShown(header))
            FrameMeasure(header, &size, { layout.width, 0 });
        FrameSetRect(header, { 0, std::max(0.0f, layout.height - size.h) }, { layout.width, size.h });
        FrameSetRect(FrameGetChild(m_frameId, CHILD_ENTRIES), { 0, 0 }, { layout.width, std::max(0.0f, layout.height - size.h) });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    FrameId  Entries () const { return FrameGetChild(m_frameId, CHILD_ENTRIES); }
    uint32_t Worn () const {
        const uint32_t inventory = GmItemGetAgentInventory(m_agent);
        return inventory && m_equipSlot < PVP_ITEM_NOT_WORN ? ItemCliInvGetEquipped(inventory, m_equipSlot) : 0;
    }
    void     SetContext (const PvpItemListContext & context);
    void     Fill ();
    void     Select (uint32_t code, bool notify);

    uint32_t m_agent = 0;
    uint32_t m_page = PVP_ITEM_PAGES;
    uint32_t m_filterMask = ALL_ITEMS;
    uint32_t m_itemType = PVP_ITEM_TYPE_NONE;
    uint32_t m_profession = CHAR_PROFESSIONS;
    uint32_t m_equipSlot = PVP_ITEM_NOT_WORN;
    int64_t  m_selected = -1;
    unsigned m_count = 0;
    bool     m_unlockList = false;
    bool     m_filling = false;
};

void CPvpItemList::SetContext (const PvpItemListContext & context) {
    ASSERT(context.equipSlot < PVP_ITEM_NOT_WORN && context.profession < CHAR_PROFESSIONS && context.page < PVP_ITEM_PAGES);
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
        if (kind != TEXT_ID_NONE)
            CtlTextSetCodedText(header, TextEncode(TEXT_UPGRADES, TEXT_PARAM_CODED_FIRST, TextFromId(kind), 0));
        FrameShow(header, kind != TEXT_ID_NONE);
    }
    m_selected = -1;
    Fill();
}

// The rows the context offers, in list order; the selection kept when it still shows.
void CPvpItemList::Fill () {
    m_filling = true;
    FrameSendMsg(Entries(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    m_count = 0;
    if (m_profession >= CHAR_PROFESSIONS) {
        m_filling = false;
        return;
    }
    const PvpItemListFacts facts = { m_filterMask, m_profession, m_equipSlot, m_page, m_itemType,
                                     MissionCliGetPvpCampaignMask(), CharCliHeroFindByAgent(m_agent) != nullptr };
    std::vector<PvpItemEntryKey> keys;
    if (!m_unlockList) {
        for (uint32_t index = 1; index < ITEM_PVP_ITEM_COUNT; ++index) {
            const ConstItemPvp & row = ConstItemPvpGetItem(index);
            if (PvpItemItemOffered(row, ItemCliTypeGetSlotKind(row.itemType), facts))
                keys.push_back({ index, !RequirementMet(m_agent, index), 0 });
        }
        // The worn item: shown while it is a PvP item that keeps its place, or a hero's armour.
        const uint32_t worn = Worn();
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
        if (!keys.empty())
            keys.push_back({ 0, false, 0 });
        std::sort(keys.begin(), keys.end(), PvpItemUnlockBefore);
    }
    const uint32_t worn = m_unlockList ? 0 : Worn();
    bool found = false;
    for (const PvpItemEntryKey & key : keys) {
        const EntryParam param = { key.index, key.index ? 0 : worn, m_unlockList, m_agent };
        CtlFrameListAddItem(Entries(), 0, key.index, UiCtlInstanceProc<CEntry>, (void *)&param);
        found |= m_selected >= 0 && key.index == (uint32_t)m_selected;
    }
    m_count = (unsigned)keys.size();
    if (found)
        CtlFrameListSelect(Entries(), (uint32_t)m_selected);
    m_filling = false;
    if (m_selected >= 0 && !found && m_count)
        Select(keys.front().index, true);
    FrameUpdateLayout(m_frameId);
}

void CPvpItemList::Select (uint32_t code, bool notify) {
    // Only an entry that shows and may be chosen is selected.
    bool shown = false;
    FrameId item = 0;
    uint32_t itemCode = 0;
    for (CtlFrameListGetRelativeItem(Entries(), CTL_FLIST_REL_FIRST, 0, &item, &itemCode); item && !shown;
         CtlFrameListGetRelativeItem(Entries(), CTL_FLIST_REL_AFTER, itemCode, &item, &itemCode))
        shown = itemCode == code && FrameIsEnabled(item);
    if (!shown) {
        // Not offered: the first entry stands in, and the page is told.
        FrameId first = 0;
        uint32_t firstCode = 0;
        CtlFrameListGetRelativeItem(Entries(), CTL_FLIST_REL_FIRST, 0, &first, &firstCode);
        if (!first)
            return;
        code = firstCode;
        notify = true;
    }
    m_filling = true;
    CtlFrameListSelect(Entries(), code);
    m_filling = false;
    m_selected = code;
    if (notify)
        FrameNotifyParent(m_frameId, PVP_ITEM_LIST_NOTIFY_CHOSEN, code, 0);
}

uint32_t CPvpItemList::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case PVP_ITEM_LIST_MSG_GET_SELECTION:
            ASSERT(result);
            *(uint32_t *)result = m_selected >= 0 ? (uint32_t)m_selected : 0;
            return 0;
        case PVP_ITEM_LIST_MSG_HAS_ENTRIES:
            ASSERT(result);
            *(uint32_t *)result = m_count != 0;
            return 0;
        case PVP_ITEM_LIST_MSG_SELECT:
            Select((uint32_t)(uintptr_t)data, false);
            return 0;
        case PVP_ITEM_LIST_MSG_CONTEXT:
            ASSERT(data);
            SetContext(*(const PvpItemListContext *)data);
            return 0;
        case PVP_ITEM_LIST_MSG_REFRESH:
        case CHAR_UI_MSG_ATTRIB_CHANGED:
        case ACCOUNT_UI_MSG_UNLOCK:
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_BAG_LEFT:
        case UI_MSG_ITEM_UNEQUIPPED:
            // Requirements, unlocks and the worn item decide entries and order: fill again.
            Fill();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t PvpItemListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPvpItemList>(hdr, data, result);
}
