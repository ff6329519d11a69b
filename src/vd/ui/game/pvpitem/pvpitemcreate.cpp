// The PvP item creation dialog (pvpitem.h): a page per kind of item, each with its item
// list, three upgrade lists and a dye; create asks the server for the chosen item for
// the roster's agent, equipped or into the inventory.
#include "vd/ui/game/pvpitem/pvpitem.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include <cstring>
#include "vd/account/accountcli.h"
#include "vd/account/accttemplate.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmposseroster.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

// Runs the creation dialog: a roster picks the agent, eight pages hold the choices, and the create
// button turns the current page's choice into a server request. The dialog talks to its pages by
// messages, and they answer with notifications relayed by the pages control. Choosing an agent
// requests its equipment record; once the unlocks are ready, a record's arrival refills the pages
// and enables the button. A press gathers the choice, lets PvpItemCreatePlan() decide, then sends,
// asks or refuses. Sending disables the button until another record arrives.
const TextId   TEXT_CREATE       = 50505;
const TextId   TEXT_EQUIP        = 50504;
const TextId   TEXT_PAGE_HEADER  = 50506;
const TextId   TEXT_NO_EQUIP     = 70165;
const TextId   TEXT_REPLACE      = 55532;
const TextId   TEXT_CANCEL       = 26;
const TextId   TEXT_KEPT         = 70164;
const TextId   TEXT_OK           = 23;
// Indexed by page number, so the order must match the page numbering: three weapon tabs, then five
// armour tabs.
const TextId   s_tabs[PVP_ITEM_PAGES] = { 54107, 54108, 50509, 54109, 54110, 54111, 54112, 54113 };
// The picker works in positions in this table, while the server request and the page colour
// message carry the values: position 0 is dye 9, position 1 is dye 2.
const uint32_t s_dyes[]          = { 9, 2, 3, 4, 5, 6, 7, 8 };
const uint32_t DYES              = sizeof(s_dyes) / sizeof(s_dyes[0]);
// Not below DYES, so the range checks on a picker position turn it into colour 0, meaning no dye.
const uint32_t NO_SELECTION      = 0xFFFFFFFF;
const float    BUTTON_WIDTH      = 120;
const float    GAP               = 6;
const FrameSizeF NATURAL         = { 560, 480 };

// The upgrade lists in the order their choices are read, with their kinds.
const struct { uint32_t child, mask; } s_upgradeLists[3] = {
    { PVP_ITEM_PAGE_CHILD_UPGRADE_1, 0x10000 }, { PVP_ITEM_PAGE_CHILD_UPGRADE_2, 0x100000 },
    { PVP_ITEM_PAGE_CHILD_INSCRIPTION, 0x4000000 },
};

// An unknown profession comes back as CHAR_PROFESSIONS, so callers need a single test before they
// use it in a list context, which asserts its range.
uint32_t Profession (uint32_t agent) {
    const uint32_t profession = CharCliAgentGetPrimaryProfession(agent);
    return profession < CHAR_PROFESSIONS ? profession : CHAR_PROFESSIONS;
}

bool IsHero (uint32_t agent) {
    return CharCliHeroFindByAgent(agent) != nullptr;
}

// Item 0 and an item the client has no data for both give 0, so neither counts as having any flag.
uint32_t ItemFlags (uint32_t item) {
    const ItemData * data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->flags : 0;
}

//============================================================================
// A page
//============================================================================
struct PageParam {
    uint32_t agent;
    uint32_t page;
};

// One page of the dialog. It stores just its page number and agent; what the player has chosen
// lives in the child lists and the colour picker, and Choice() reads it back on demand. The page
// number is fixed at creation, while the agent follows the roster.
class CPage : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The data points to the creation parameter's pointer, hence the two dereferences. The
        // parameter is a loop local of the dialog's OnCreate(), so its values are copied and the
        // pointer is not kept.
        const PageParam & param = **(const PageParam * const *)data;
        ASSERT(param.page < PVP_ITEM_PAGES);
        m_page = param.page;
        const CtlTextCreateParam header = { TextFromId(TEXT_PAGE_HEADER) };
        FrameCreate(m_frameId, 0, PVP_ITEM_PAGE_CHILD_HEADER, CtlTextProc, (void *)&header, nullptr);
        const PvpItemListCreate items = { param.agent, 0xFFFFFFFF, 0 };
        FrameSetLayer(FrameCreate(m_frameId, 0, PVP_ITEM_PAGE_CHILD_ITEMS, PvpItemListProc, (void *)&items, nullptr), 1);
        // The upgrade lists start hidden, as there is no item type to fill them for yet.
        // SetUpgrades() shows those that turn out to have entries, and until then Choice() reports
        // 0 for them.
        for (const auto & list : s_upgradeLists) {
            const PvpItemListCreate upgrades = { param.agent, list.mask, 1 };
            FrameShow(FrameCreate(m_frameId, 0, list.child, PvpItemListProc, (void *)&upgrades, nullptr), false);
        }
        const GmColorPickCreate colors = { s_dyes, GM_COLOR_KIND_ITEM, 0, DYES, 1, NO_SELECTION };
        FrameCreate(m_frameId, 0, PVP_ITEM_PAGE_CHILD_COLORS, GmCtlColorPickProc, (void *)&colors, nullptr);
        // Comes after the children are built, because it shows or hides the colour picker.
        SetAgent(param.agent);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == PVP_ITEM_PAGE_CHILD_COLORS) {
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, PVP_ITEM_PAGE_NOTIFY_COLOR, notify.value1, 0);
            return;
        }
        // Only the lists' choices (the header tells of its decoded text with the same id).
        const bool list = notify.childCode == PVP_ITEM_PAGE_CHILD_ITEMS || notify.childCode == PVP_ITEM_PAGE_CHILD_UPGRADE_1
            || notify.childCode == PVP_ITEM_PAGE_CHILD_UPGRADE_2 || notify.childCode == PVP_ITEM_PAGE_CHILD_INSCRIPTION;
        if (!list || notify.notifyId != PVP_ITEM_LIST_NOTIFY_CHOSEN)
            return;
        // Entry 0 is the worn item and no row of the PvP item table, so choosing it leaves the
        // upgrade lists as they are.
        if (notify.childCode == PVP_ITEM_PAGE_CHILD_ITEMS && notify.value1) {
            // Another item: its upgrades, none chosen yet.
            const uint32_t type = ConstItemPvpGetItem((uint32_t)notify.value1).itemType;
            const uint32_t none[3] = {};
            SetUpgrades(type, none);
        }
        // Sent after the upgrade lists are updated, because the dialog reacts by asking this page
        // for its whole choice. That is also why the notification carries no value.
        FrameNotifyParent(m_frameId, PVP_ITEM_PAGE_NOTIFY_CHOICE, 0, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSizeF header = {};
        FrameMeasure(Child(PVP_ITEM_PAGE_CHILD_HEADER), &header, { layout.width, 0 });
        // Vertical positions grow upwards from the bottom edge, so the header sits at the height
        // less its own. With a height of 480, a header of 20 and a picker of 40, the lists start
        // at 46 and are 480 - 20 - 6 - 46 = 408 high.
        float top = layout.height - header.h;
        FrameSetRect(Child(PVP_ITEM_PAGE_CHILD_HEADER), { 0, top }, { layout.width, header.h });
        FrameSizeF colors = {};
        const FrameId pick = Child(PVP_ITEM_PAGE_CHILD_COLORS);
        // A hidden picker is not measured, so its height stays 0 and the lists reach down to the
        // bottom edge without a gap.
        if (FrameIsShown(pick))
            FrameMeasure(pick, &colors, { layout.width, 0 });
        FrameSetRect(pick, { 0, 0 }, { layout.width, colors.h });
        const float bottom = colors.h ? colors.h + GAP : 0;
        const float height = std::max(0.0f, top - GAP - bottom);
        // The items on the left half; the shown upgrade lists share the right half.
        const float half = layout.width / 2;
        FrameSetRect(Child(PVP_ITEM_PAGE_CHILD_ITEMS), { 0, bottom }, { std::max(0.0f, half - GAP), height });
        // Counted before placing, since each list's height depends on how many share the column.
        // The division below is reached only for a shown list, so the count is at least 1 there.
        unsigned shown = 0;
        for (const auto & list : s_upgradeLists)
            shown += FrameIsShown(Child(list.child)) ? 1 : 0;
        // Starts at the upper edge and steps down before each placement: two lists sharing 408
        // above a bottom of 46 land at 250 and 46, the first in the table on top.
        float y = bottom + height;
        for (const auto & list : s_upgradeLists) {
            if (!FrameIsShown(Child(list.child)))
                continue;
            const float h = height / shown;
            y -= h;
            FrameSetRect(Child(list.child), { half, y }, { layout.width - half, h });
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PVP_ITEM_PAGE_MSG_REFRESH:
                Refresh();
                return 0;
            case PVP_ITEM_PAGE_MSG_CHOICE:
                ASSERT(result);
                *(PvpItemChoice *)result = Choice();
                return 0;
            case PVP_ITEM_PAGE_MSG_AGENT:
                SetAgent((uint32_t)(uintptr_t)data);
                return 0;
            case PVP_ITEM_PAGE_MSG_COLOR: {
                const uint32_t color = (uint32_t)(uintptr_t)data;
                // Turns the dye back into a palette position: dye 2 selects position 1. A colour
                // not in the table, such as 0 for no dye, selects NO_SELECTION.
                const uint32_t * at = std::find(s_dyes, s_dyes + DYES, color);
                FrameSendMsg(Child(PVP_ITEM_PAGE_CHILD_COLORS), GM_COLOR_MSG_SELECT,
                    (void *)(uintptr_t)(at == s_dyes + DYES ? NO_SELECTION : (uint32_t)(at - s_dyes)), nullptr);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The agent is stored even when its profession is unknown; only the picker's visibility then
    // stays as it was. The lists are not refilled here, that waits for Refresh().
    void SetAgent (uint32_t agent) {
        m_agent = agent;
        const uint32_t profession = Profession(agent);
        if (profession >= CHAR_PROFESSIONS)
            return;
        // A hero's armour keeps its look; two professions wear no dyed helm.
        const bool armour = m_page >= PVP_ITEM_WEAPON_PAGES;
        // A hero sees the picker on pages 0 to 2 but not on 3 to 7. The controlled character with
        // profession 6 or 9 misses it on page 3 alone.
        FrameShow(Child(PVP_ITEM_PAGE_CHILD_COLORS),
            !(armour && IsHero(agent)) && !(m_page == 3 && (profession == 6 || profession == 9)));
    }
    // Fills the three upgrade lists for an item type and preselects the item's own upgrades. The
    // chosen ids may come in any order: each is matched to a list by the flags of its unlock row,
    // not by its place in the array. Zeros mean no upgrade.
    void SetUpgrades (uint32_t type, const uint32_t chosen[3]) {
        const uint32_t profession = Profession(m_agent);
        const uint32_t slotKind = ItemCliTypeGetSlotKind(type);
        for (const auto & list : s_upgradeLists) {
            const FrameId frame = Child(list.child);
            // An agent no longer described (it left between the list's fill and the
            // choice) has no profession whose upgrades could be offered.
            if (profession >= CHAR_PROFESSIONS) {
                FrameShow(frame, false);
                continue;
            }
            FrameShow(frame, true);
            // The type's own slot is used when it is worn in one; otherwise the page's slot stands
            // in, since the list asserts a slot below 9.
            const PvpItemListContext context = { m_agent, m_page, type, profession,
                                                 slotKind < PVP_ITEM_NOT_WORN ? slotKind : PvpItemPageSlot(m_page) };
            FrameSendMsg(frame, PVP_ITEM_LIST_MSG_CONTEXT, (void *)&context, nullptr);
            uint32_t pick = 0;
            // The first id whose flags carry the list's mask wins. Zero and out-of-range ids are
            // dropped before the unlock table is read.
            for (unsigned i = 0; i < 3 && !pick; ++i)
                if (chosen[i] && chosen[i] < ITEM_PVP_UNLOCK_COUNT && (ConstItemPvpGetUnlock(chosen[i]).itemFlags & list.mask))
                    pick = chosen[i];
            // Nothing of the item's own: a list that kept its entries (the same type)
            // keeps the player's choice; "no upgrade" only for one without a choice.
            uint32_t held = 0;
            if (!pick)
                FrameSendMsg(frame, PVP_ITEM_LIST_MSG_GET_SELECTION, nullptr, &held);
            // held is still 0 whenever the item has an upgrade of this kind, so that upgrade
            // replaces whatever the list had selected. With no such upgrade, a list holding 5
            // keeps 5, and a list holding 0 is sent 0.
            if (!held)
                FrameSendMsg(frame, PVP_ITEM_LIST_MSG_SELECT, (void *)(uintptr_t)pick, nullptr);
            uint32_t has = 0;
            FrameSendMsg(frame, PVP_ITEM_LIST_MSG_HAS_ENTRIES, nullptr, &has);
            // Known only once the list is filled. A list without entries is hidden, which takes it
            // out of both the layout and Choice().
            FrameShow(frame, has != 0);
        }
        // The number of shown lists may have changed, and with it the height of each.
        FrameUpdateLayout(m_frameId);
    }
    // Brings the page in line with the agent's equipment record: fills the item list, sets the
    // upgrade lists for the recorded item, then selects that item. Without a known profession
    // nothing changes, as the list contexts need one.
    void Refresh () {
        const uint32_t profession = Profession(m_agent);
        if (profession >= CHAR_PROFESSIONS)
            return;
        const uint32_t slot = PvpItemPageSlot(m_page);
        // The item list is not tied to one type; the page and slot decide what it offers.
        const PvpItemListContext context = { m_agent, m_page, PVP_ITEM_TYPE_NONE, profession, slot };
        FrameSendMsg(Child(PVP_ITEM_PAGE_CHILD_ITEMS), PVP_ITEM_LIST_MSG_CONTEXT, (void *)&context, nullptr);
        // The equipment record's item of this page's slot: one of upgrades only, or one
        // whose PvP item is offered on this page.
        const uint32_t inventory = GmItemGetAgentInventory(m_agent);
        uint32_t block[ITEM_EQUIP_SPEC_WORDS] = {};
        const AccountTemplateItem * found = nullptr;
        AccountTemplateItem rows[7];
        if (inventory && ItemCliGetEquipSpec(inventory, block)) {
            // The first word is the row count and the rows follow it. The count is capped at the
            // seven that fit the local array; all seven are copied, but only the counted ones are
            // looked at, and the first match ends the search.
            const uint32_t count = std::min(block[0], 7u);
            memcpy(rows, block + 1, sizeof(rows));
            for (uint32_t i = 0; i < count && !found; ++i)
                if (rows[i].slot == slot && (!rows[i].pvpItem || (rows[i].pvpItem < ITEM_PVP_ITEM_COUNT
                        && PvpItemTypeIsOnPage(ConstItemPvpGetItem(rows[i].pvpItem).itemType, m_page))))
                    found = &rows[i];
        }
        if (found) {
            const uint32_t type = found->pvpItem ? ConstItemPvpGetItem(found->pvpItem).itemType : PvpItemSlotType(slot);
            SetUpgrades(type, found->unlock);
        }
        const uint32_t worn = inventory ? ItemCliInvGetEquipped(inventory, slot) : 0;
        const uint32_t flags = ItemFlags(worn);
        // Both flags are needed. Such an item is not replaced, so the list goes to entry 0, the
        // worn item, even if the record names a PvP item.
        const bool keepsPlace = worn && (flags & ITEM_FLAG_PVP) && (flags & 0x10);
        // Selected last, on the list filled above. No matching row, a row of upgrades only and a
        // worn item that keeps its place all select entry 0.
        FrameSendMsg(Child(PVP_ITEM_PAGE_CHILD_ITEMS), PVP_ITEM_LIST_MSG_SELECT,
            (void *)(uintptr_t)(found && !keepsPlace ? found->pvpItem : 0), nullptr);
    }
    // Collects the page's state from its children. A hidden upgrade list or picker leaves its
    // field at 0, so a leftover selection in a list the player cannot see is not sent.
    PvpItemChoice Choice () const {
        PvpItemChoice choice = {};
        FrameSendMsg(Child(PVP_ITEM_PAGE_CHILD_ITEMS), PVP_ITEM_LIST_MSG_GET_SELECTION, nullptr, &choice.pvpItem);
        for (unsigned i = 0; i < 3; ++i) {
            const FrameId list = Child(s_upgradeLists[i].child);
            if (FrameIsShown(list))
                FrameSendMsg(list, PVP_ITEM_LIST_MSG_GET_SELECTION, nullptr, &choice.upgrades[i]);
        }
        const FrameId pick = Child(PVP_ITEM_PAGE_CHILD_COLORS);
        if (FrameIsShown(pick)) {
            uint32_t index = NO_SELECTION;
            FrameSendMsg(pick, GM_COLOR_MSG_GET_SELECTED, nullptr, &index);
            // Position 3 gives dye 4; NO_SELECTION gives 0.
            choice.color = index < DYES ? s_dyes[index] : 0;
        }
        return choice;
    }

    uint32_t m_page = 0;
    uint32_t m_agent = 0;
};

//============================================================================
// The dialog
//============================================================================
class CPvpItemCreate : public UiCtlInstance {
public:
    void OnCreate (void *) override;
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override;
    void OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = NATURAL; }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // The unlocks and the equipment record can arrive in either order. A record that comes
            // first is ignored below, and Ready() finds it through ItemCliHasEquipSpec(); one that
            // comes later refreshes the pages from its own message.
            case ACCOUNT_UI_MSG_UNLOCKS_COMMITTED:
                Ready();
                return 0;
            case UI_MSG_ITEM_EQUIP_SPEC:
                // Whatever inventory it names: the pages read their agent's.
                if (m_ready) {
                    RefreshPages();
                    FrameEnable(Child(PVP_ITEM_CHILD_CREATE), true);
                    // Selecting an entry by message does not normally notify, so the check is
                    // updated here by hand after the refresh.
                    UpdateCheck();
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The roster writes its answer through the data argument, unlike the lists, which use the
    // result. An empty dialog has no roster and gives agent 0.
    uint32_t Agent () const {
        uint32_t agent = 0;
        if (const FrameId roster = Child(PVP_ITEM_CHILD_ROSTER))
            FrameSendMsg(roster, POSSE_MSG_GET_SELECTION, &agent, nullptr);
        return agent;
    }
    FrameId  Page (uint32_t page) const { return page < PVP_ITEM_PAGES ? m_pages[page] : 0; }
    // Does nothing for a page that does not exist, so callers set their result to a sensible value
    // first, as UpdateCheck() does with an empty choice.
    void     SendPage (uint32_t page, uint32_t msg, void * data, void * result) const {
        if (const FrameId frame = Page(page))
            FrameSendMsg(frame, msg, data, result);
    }
    uint32_t CurrentPage () const {
        int32_t page = CTL_PAGE_NONE;
        FrameSendMsg(Child(PVP_ITEM_CHILD_PAGES), CTL_PAGE_MSG_GET_CURRENT, nullptr, &page);
        // Falls back to page 0 when the control has no current page, so the result can be used as
        // a page number without a check.
        return page >= 0 && page < (int32_t)PVP_ITEM_PAGES ? (uint32_t)page : 0;
    }
    void Ready () {
        m_ready = true;
        const uint32_t inventory = GmItemGetAgentInventory(Agent());
        if (inventory && ItemCliHasEquipSpec(inventory)) {
            RefreshPages();
            FrameEnable(Child(PVP_ITEM_CHILD_CREATE), true);
        }
    }
    // Refreshes hidden pages too, because switching pages later only updates the equip check and
    // refills nothing.
    void RefreshPages () {
        for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
            SendPage(page, PVP_ITEM_PAGE_MSG_REFRESH, nullptr, nullptr);
    }
    void SelectWeaponPage () {
        const uint32_t inventory = GmItemGetAgentInventory(Agent());
        // A slot that is empty, or whose item has no data, stays at PVP_ITEM_TYPE_NONE. Slot 0
        // decides the page if it can, then slot 1, and otherwise page 3 opens.
        uint32_t types[2] = { PVP_ITEM_TYPE_NONE, PVP_ITEM_TYPE_NONE };
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const uint32_t item = inventory ? ItemCliInvGetEquipped(inventory, slot) : 0;
            const ItemData * data = item ? ItemCliGetData(item) : nullptr;
            if (data)
                types[slot] = data->type;
        }
        FrameSendMsg(Child(PVP_ITEM_CHILD_PAGES), CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)PvpItemWeaponPage(types[0], types[1]), nullptr);
    }
    // The check shows for the controlled character with an item chosen; else text 70165.
    void UpdateCheck () {
        PvpItemChoice choice = {};
        SendPage(CurrentPage(), PVP_ITEM_PAGE_MSG_CHOICE, nullptr, &choice);
        const bool check = Agent() == CharCliAgentGetControlled() && choice.pvpItem;
        // Pages tell of choices while the dialog is still being built.
        if (!Child(PVP_ITEM_CHILD_EQUIP) || !Child(PVP_ITEM_CHILD_NO_EQUIP))
            return;
        FrameShow(Child(PVP_ITEM_CHILD_EQUIP), check);
        FrameShow(Child(PVP_ITEM_CHILD_NO_EQUIP), !check);
        FrameUpdateLayout(m_frameId);
    }
    void Create (bool confirmed);
    void Ask (uint32_t code, TextId text, TextId first, TextId second);

    // Set by Ready() and not cleared again; until then equipment records do not touch the pages.
    bool    m_ready = false;
    // Filled as each page is added and 0 before that, which SendPage() skips.
    FrameId m_pages[PVP_ITEM_PAGES] = {};
};

void CPvpItemCreate::OnCreate (void *) {
    // Leaves the dialog without children. OnLayout() recognises this by the missing roster.
    if (!CharCliIsPvpCharacter() || !CharCliAgentGetControlled())
        return;
    // Built first, because Agent() reads its selection and everything below depends on that agent.
    FrameSetLayer(FrameCreate(m_frameId, 0, PVP_ITEM_CHILD_ROSTER, GmPosseRosterProc, nullptr, nullptr), 1);
    const uint32_t agent = Agent();
    if (const uint32_t inventory = GmItemGetAgentInventory(agent))
        ItemCliRequestEquipSpec(inventory);
    const FrameId pages = FrameCreate(m_frameId, 0, PVP_ITEM_CHILD_PAGES, UiCtlPagesProc, nullptr, nullptr);
    for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page) {
        const PageParam param = { agent, page };
        const CtlPageItem item = { TextFromId(s_tabs[page]), 0, (int32_t)page, UiCtlInstanceProc<CPage>, (void *)&param };
        // The page number doubles as the page's code, so the codes in later page notifications can
        // be compared with indexes into m_pages.
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, (void *)&item, &m_pages[page]);
    }
    const CtlBtnCreateParam create = { TextFromId(TEXT_CREATE) };
    // Disabled until an equipment record has been read into the pages.
    FrameEnable(FrameCreate(m_frameId, 0, PVP_ITEM_CHILD_CREATE, UiCtlBtnProc, (void *)&create, nullptr), false);
    const CtlBtnCreateParam equip = { TextFromId(TEXT_EQUIP) };
    const FrameId check = FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX, PVP_ITEM_CHILD_EQUIP, UiCtlBtnProc, (void *)&equip, nullptr);
    FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)1, nullptr);
    // Only the controlled character gets a say in whether the item is equipped.
    FrameEnable(check, agent == CharCliAgentGetControlled());
    const CtlTextCreateParam noEquip = { TextFromId(TEXT_NO_EQUIP) };
    FrameShow(FrameCreate(m_frameId, 0, PVP_ITEM_CHILD_NO_EQUIP, CtlTextProc, (void *)&noEquip, nullptr), false);
    FrameSubscribeMsg(m_frameId, ACCOUNT_UI_MSG_UNLOCKS_COMMITTED);
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_EQUIP_SPEC);
    // The unlocks may already be there when the dialog opens, so the message is not waited for.
    // This has to follow the pages and the create button, which Ready() refreshes and enables.
    if (AccountCliUnlocksReady())
        Ready();
    SelectWeaponPage();
}

// A modal question or notice over the dialog (the engine's message dialog).
void CPvpItemCreate::Ask (uint32_t code, TextId text, TextId first, TextId second) {
    // Replaces an open prompt of the same kind, so pressing create twice does not stack two under
    // one child code.
    if (const FrameId old = Child(code))
        FrameDestroy(old);
    const CodedString * coded = TextFromId(text);
    const FrameId prompt = FrameCreate(m_frameId, 0, code, UiCtlMsgDlgProc, (void *)&coded, nullptr);
    FrameAddClass(prompt, UiCtlDlgProc, 0);
    // Label 6 belongs to the button whose notification OnChildNotify() takes as consent. A notice
    // passes 0 as its second text and gets no label 4.
    FrameSendMsg(prompt, DLG_MSG_MSG_LABEL6, (void *)TextFromId(first), nullptr);
    if (second)
        FrameSendMsg(prompt, DLG_MSG_MSG_LABEL4, (void *)TextFromId(second), nullptr);
}

// Reads the page, agent and worn item afresh on each call, also after the question was answered,
// so the plan judges the state of that moment. confirmed tells the plan that the player has agreed
// to the replacement.
void CPvpItemCreate::Create (bool confirmed) {
    const uint32_t page = CurrentPage();
    PvpItemChoice choice = {};
    SendPage(page, PVP_ITEM_PAGE_MSG_CHOICE, nullptr, &choice);
    const uint32_t agent = Agent();
    const uint32_t inventory = GmItemGetAgentInventory(agent);
    if (!inventory)
        return;
    const FrameId check = Child(PVP_ITEM_CHILD_EQUIP);
    uint32_t checked = 0;
    FrameSendMsg(check, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    // A hidden check counts as equip. It is hidden for a hero or when entry 0 is chosen, so its
    // last state must not matter there; for the controlled character with an item chosen, an
    // unchecked box sends the item to the inventory.
    const bool equip = !FrameIsShown(check) || checked;
    const uint32_t wornItem = ItemCliInvGetEquipped(inventory, PvpItemPageSlot(page));
    const PvpItemWorn worn = { wornItem, ItemFlags(wornItem) };
    // Left unset here and read only after the plan answers PVP_ITEM_CREATE_SEND; the other two
    // answers return first.
    PvpItemCreateRequest request;
    switch (PvpItemCreatePlan(page, equip, confirmed, worn, choice.pvpItem, choice.upgrades, &request)) {
        case PVP_ITEM_CREATE_ASK:
            Ask(PVP_ITEM_CHILD_QUESTION, TEXT_REPLACE, TEXT_CREATE, TEXT_CANCEL);
            return;
        case PVP_ITEM_CREATE_REFUSE:
            Ask(PVP_ITEM_CHILD_NOTICE, TEXT_KEPT, TEXT_OK, 0);
            return;
        case PVP_ITEM_CREATE_SEND:
            break;
    }
    // The upgrades come from the request, which holds just the non-zero ones: a choice of 0, 17, 9
    // goes out as two, 17 and 9. Item and dye come straight from the choice.
    ItemCliCreatePvpItem(inventory, choice.pvpItem, request.unlockCount, request.unlocks, choice.color,
        request.equipSlot, request.value);
    // The next equipment record enables it again.
    FrameEnable(Child(PVP_ITEM_CHILD_CREATE), false);
}

void CPvpItemCreate::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.childCode) {
        case PVP_ITEM_CHILD_CREATE:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Create(false);
            return;
        case PVP_ITEM_CHILD_QUESTION:
            // Notifications below the button ids are ignored. Any button closes the question, but
            // only button 6 goes on to create.
            if (notify.notifyId >= DLG_MSG_NOTIFY_BUTTON2) {
                FrameDestroy(Child(PVP_ITEM_CHILD_QUESTION));
                if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON6)
                    Create(true);
            }
            return;
        case PVP_ITEM_CHILD_NOTICE:
            if (notify.notifyId >= DLG_MSG_NOTIFY_BUTTON2)
                FrameDestroy(Child(PVP_ITEM_CHILD_NOTICE));
            return;
        case PVP_ITEM_CHILD_ROSTER:
            if (notify.notifyId == POSSE_NOTIFY_SELECTED) {
                const uint32_t agent = (uint32_t)notify.value1;
                if (const uint32_t inventory = GmItemGetAgentInventory(agent))
                    ItemCliRequestEquipSpec(inventory);
                // Changes each page's agent and picker visibility only. The lists still show the
                // previous agent's rows until the requested record arrives.
                for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
                    SendPage(page, PVP_ITEM_PAGE_MSG_AGENT, (void *)(uintptr_t)agent, nullptr);
                FrameEnable(Child(PVP_ITEM_CHILD_EQUIP), agent == CharCliAgentGetControlled());
                // Keeps the player from creating out of lists not yet refilled; the record's
                // message enables it again.
                FrameEnable(Child(PVP_ITEM_CHILD_CREATE), false);
                SelectWeaponPage();
                UpdateCheck();
            }
            return;
        case PVP_ITEM_CHILD_PAGES:
            if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED)
                UpdateCheck();
            else if (notify.notifyId == CTL_PAGE_NOTIFY_PAGE && notify.value1) {
                // A page's own notification arrives wrapped: value1 points to a record with the
                // page's code, its notification id and its value.
                const CtlPageNotify & page = *(const CtlPageNotify *)notify.value1;
                if (page.notifyId == PVP_ITEM_PAGE_NOTIFY_COLOR) {
                    // One dye for every page.
                    const uint32_t index = (uint32_t)page.value;
                    // A position outside the palette becomes 0, which clears the dye on the other
                    // pages. The page that sent it is skipped, as it already shows the choice.
                    const uint32_t color = index < DYES ? s_dyes[index] : 0;
                    for (uint32_t other = 0; other < PVP_ITEM_PAGES; ++other)
                        if ((int32_t)other != page.code)
                            SendPage(other, PVP_ITEM_PAGE_MSG_COLOR, (void *)(uintptr_t)color, nullptr);
                }
                else if (page.notifyId == PVP_ITEM_PAGE_NOTIFY_CHOICE)
                    UpdateCheck();
            }
            return;
        default:
            return;
    }
}

void CPvpItemCreate::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const FrameId roster = Child(PVP_ITEM_CHILD_ROSTER);
    if (!roster)
        return;
    // The origin is at the bottom left: the roster goes on top, the buttons form the bottom row,
    // and the pages take what remains. At a height of 480 with a roster of 60 and a row of 24, the
    // pages start at 30 and are 384 high, leaving GAP on both sides.
    FrameSizeF rosterSize = {}, button = {}, check = {}, note = {};
    FrameMeasure(roster, &rosterSize, { layout.width, 0 });
    FrameMeasure(Child(PVP_ITEM_CHILD_CREATE), &button, { 0, 0 });
    FrameMeasure(Child(PVP_ITEM_CHILD_EQUIP), &check, { 0, 0 });
    FrameMeasure(Child(PVP_ITEM_CHILD_NO_EQUIP), &note, { 0, 0 });
    const float top = layout.height - rosterSize.h;
    FrameSetRect(roster, { 0, top }, { layout.width, rosterSize.h });
    // The tallest of the three sets the row, so swapping the check for its note does not move the
    // pages.
    const float row = std::max({ button.h, check.h, note.h });
    FrameSetRect(Child(PVP_ITEM_CHILD_CREATE), { std::max(0.0f, layout.width - BUTTON_WIDTH), 0 }, { BUTTON_WIDTH, row });
    // The check and the note share the left corner, as UpdateCheck() shows one of them at a time.
    FrameSetRect(Child(PVP_ITEM_CHILD_EQUIP), { 0, 0 }, { check.w, row });
    FrameSetRect(Child(PVP_ITEM_CHILD_NO_EQUIP), { 0, 0 }, { note.w, row });
    FrameSetRect(Child(PVP_ITEM_CHILD_PAGES), { 0, row + GAP }, { layout.width, std::max(0.0f, top - row - 2 * GAP) });
    for (uint32_t code : { PVP_ITEM_CHILD_QUESTION, PVP_ITEM_CHILD_NOTICE })
        if (const FrameId prompt = Child(code)) {
            // Prompts are centred at their own size: one of 300 by 100 in a dialog of 560 by 480
            // lands at 130, 190.
            FrameSizeF size = {};
            FrameMeasure(prompt, &size, { layout.width, 0 });
            FrameSetRect(prompt, { (layout.width - size.w) / 2, (layout.height - size.h) / 2 }, size);
        }
}

} // namespace

uint32_t PvpItemCreateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPvpItemCreate>(hdr, data, result);
}
