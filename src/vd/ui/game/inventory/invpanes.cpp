// The inventory's smaller floating panes (see inv.h): the carried bags together
// (InvAggregateProc), the items waiting to be accepted (InvAuxiliaryProc), the
// equipment-set options (InvEquipSetProc) and the upgrade confirmation (InvUpgradeProc).
#include "vd/ui/game/inventory/gminvlocal.h"
#include <initializer_list>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlitem.h"

namespace {

const uint32_t CARRIED_BAGS       = 4;              // bag slots 0-3
const float    BAG_GAP            = 4;
const FrameSizeF AGGREGATE_MIN    = { 240, 200 };
const FrameSizeF AGGREGATE_MAX    = { 665, 765 };
const uint32_t PANE_STYLES_PACKED = 0x7000;
const uint32_t PANE_STYLES        = 0x2000;
const uint32_t VIEW_STYLES        = 0x20000;

// Takes the first word of the data as an inventory id and compares it with the player's. Null
// data, or no player inventory yet, counts as not the player's; the id is asked for only after
// that test.
bool PlayerMsg (const void * data) {
    return data && ItemCliHasPlayerInventory() && *(const uint32_t *)data == ItemCliGetPlayerInventoryId();
}

//===========================================================================
// Aggregate: the list of bag panes, stacked at full width.
//===========================================================================
class CInvAggregateList : public UiCtlInstance {
public:
    // Subscribes, then builds the panes from the bags as they are now; later changes come through
    // OnMsg and build them afresh.
    void OnCreate (void *) override {
        for (uint32_t msg : { UI_MSG_ITEM_BAG_ATTACHED, UI_MSG_ITEM_BAGS_SWAPPED, UI_MSG_ITEM_BAG_DETACHED,
                              UI_MSG_PREF_FLAG_CHANGED })
            FrameSubscribeMsg(m_frameId, msg);
        Rebuild();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case UI_MSG_ITEM_BAG_ATTACHED:
            case UI_MSG_ITEM_BAGS_SWAPPED:
            case UI_MSG_ITEM_BAG_DETACHED:
                // Bag changes in other inventories, such as a hero's, leave the panes alone.
                if (PlayerMsg(data))
                    Rebuild();
                return 0;
            case UI_MSG_PREF_FLAG_CHANGED:
                // The packed preference changes the panes' styles as well as the gap, and the
                // styles are given at creation, so a new layout alone would not do.
                if (data && *(const uint32_t *)data == INV_PREF_FLAG_PACKED)
                    Rebuild();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        // A pane that changed its size is laid out again (rebuilding would destroy it
        // while it is still telling of its change).
        if (((const FrameNotifyMsg *)data)->notifyId == INV_BAG_NOTIFY_RESIZED)
            FrameInvalidateLayout(m_frameId);
    }
    // Stacks downward from the top edge, with y counted from the bottom. In a height of 300, panes
    // of 100 and 60 with a gap of 4 land at y = 200 and y = 300 - 100 - 4 - 60 = 136.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float top = layout.height;
        for (FrameId pane : Panes()) {
            FrameSizeF size = { 0, 0 };
            // Each pane is asked for its height at the full width, as in OnMeasure. The two must
            // ask alike, or the stack would not fit the height that was reported.
            FrameMeasure(pane, &size, { layout.width, 0 });
            top -= size.h;
            FrameSetRect(pane, { 0, top }, { layout.width, size.h });
            top -= Gap();
        }
    }
    // Reports the widest pane and the summed heights. Panes of 100 and 60 with a gap of 4 give 104
    // + 64 - 4 = 164.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float height = 0, width = 0;
        const std::vector<FrameId> panes = Panes();
        for (FrameId pane : panes) {
            FrameSizeF size = { 0, 0 };
            FrameMeasure(pane, &size, { measure.width, 0 });
            height += size.h + Gap();
            width = size.w > width ? size.w : width;
        }
        // Takes off the gap counted after the last pane. With no panes nothing was added, and the
        // height must stay 0 rather than become -4.
        if (!panes.empty())
            height -= Gap();
        *measure.answer = { width, height };
    }

private:
    // Read from the preference at each call, so layout and measuring follow it without a stored
    // copy.
    static float Gap () {
        return PrefGetFlag(INV_PREF_FLAG_PACKED) ? 0 : BAG_GAP;
    }
    // A pane's child code is its bag slot, so this gives the panes in slot order and passes over
    // slots without a bag.
    std::vector<FrameId> Panes () const {
        std::vector<FrameId> panes;
        for (uint32_t slot = 0; slot < CARRIED_BAGS; ++slot)
            if (const FrameId pane = FrameGetChild(m_frameId, slot))
                panes.push_back(pane);
        return panes;
    }
    // The old panes go first because the new ones reuse the child codes 0 to 3. It must not be
    // called from a pane's own notification, since that pane would be destroyed while sending it.
    void Rebuild () {
        FrameDestroyChildren(m_frameId);
        const uint32_t styles = PrefGetFlag(INV_PREF_FLAG_PACKED) ? PANE_STYLES_PACKED : PANE_STYLES;
        // Without a player inventory the loop ends at once and the list stays empty. The slot
        // serves both as child code and as the creation parameter of the bag pane.
        for (uint32_t slot = 0; slot < CARRIED_BAGS && ItemCliHasPlayerInventory(); ++slot)
            if (ItemCliInvGetBagId((int)slot))
                FrameCreate(m_frameId, styles, slot, InvBagProc, (void *)(uintptr_t)slot, nullptr);
        FrameInvalidateLayout(m_frameId);
    }
};

uint32_t InvAggregateListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvAggregateList>(hdr, data, result);
}

class CInvAggregate : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // The list is the page of a view rather than a direct child, so it can be taller than this
        // pane, whose measured height is capped by InvAggregateBound.
        const CtlViewChildParams page = { 0, InvAggregateListProc, nullptr };
        FrameCreate(m_frameId, VIEW_STYLES, INV_AGGREGATE_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, INV_AGGREGATE_CHILD_VIEW), { 0, 0 }, { layout.width, layout.height });
    }
    // Takes the size the view asks for and clamps it: 205 by 900 becomes 240 by 765.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF size = { 0, 0 };
        FrameMeasure(FrameGetChild(m_frameId, INV_AGGREGATE_CHILD_VIEW), &size, { measure.width, measure.height });
        *measure.answer = InvAggregateBound(size);
    }
};

//===========================================================================
// Auxiliary bag: its items with Accept all; gone with the last item.
//===========================================================================
const uint32_t TEXT_ACCEPT_ALL = 803;
const uint32_t AUX_CELL_FLAGS  = INV_CELL_MARKER;
const unsigned AUX_COLUMNS     = 4;

// Works on a copy of the bag's contents taken at creation; items added later do not appear. Accept
// all merely sends a request: cells empty, and the pane finally goes, as the messages about items
// leaving the bag arrive.
class CInvAuxiliary : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const bool inventory = ItemCliHasPlayerInventory();
        // Without a player inventory the count is 0 and no cells are made, so the accept button
        // has nothing to send for.
        m_left = inventory ? ItemCliInvGetBagItemCount((int)INV_AUX_BAG_SLOT) : 0;
        if (inventory)
            ItemCliInvGetBagContents((int)INV_AUX_BAG_SLOT, &m_items);
        for (unsigned index = 0; index < m_items.Count(); ++index) {
            // The item at index i is shown by child i + 1; OnMsg and OnLayout count on the same
            // offset.
            const FrameId cell = FrameCreate(m_frameId, 0, index + 1, InvSlotProc, nullptr, nullptr);
            FrameSendMsg(cell, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)m_items[index], nullptr);
            FrameSendMsg(cell, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)AUX_CELL_FLAGS, nullptr);
        }
        const CtlBtnCreateParam accept = { TextFromId(TEXT_ACCEPT_ALL) };
        FrameCreate(m_frameId, 0, INV_AUX_CHILD_ACCEPT, UiCtlBtnProc, (void *)&accept, L"AcceptAll");
        FrameSetName(m_frameId, L"Inventory-Aux");
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != UI_MSG_ITEM_BAG_LEFT)
            return UiCtlInstance::OnMsg(hdr, data, result);
        // The words are the inventory id, the item and the bag slot. PlayerMsg comes first in the
        // test, as it also rejects null data before words[2] is read.
        const uint32_t * words = (const uint32_t *)data;
        if (!PlayerMsg(data) || words[2] != INV_AUX_BAG_SLOT)
            return 0;
        bool held = false;
        for (unsigned index = 0; index < m_items.Count(); ++index) {
            // Entries of 0 are items already gone; skipping them keeps an item word of 0 from
            // matching one.
            if (!m_items[index] || m_items[index] != words[1])
                continue;
            // Zeroed rather than removed, so the other items keep their index and cell. A repeated
            // message for the same item then finds nothing and is not counted twice.
            m_items[index] = 0;
            held = true;
            FrameSendMsg(FrameGetChild(m_frameId, index + 1), INV_SLOT_MSG_ITEM, nullptr, nullptr);
            FrameSendMsg(FrameGetChild(m_frameId, index + 1), INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)AUX_CELL_FLAGS,
                nullptr);
        }
        if (!held)
            return 0;
        // The count is unsigned and comes from a different call than the contents, so it is kept
        // from wrapping below 0. With two items it goes 2, 1, 0 and the pane is destroyed at 0.
        if (m_left)
            --m_left;
        if (!m_left)
            FrameDestroy(m_frameId);
        return 0;
    }
    // Nothing is sent once no items are left. The cells are not touched here; they wait for the
    // messages handled in OnMsg.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
        if (note.childCode == INV_AUX_CHILD_ACCEPT && note.notifyId == CTLBTN_NOTIFY_CLICKED && m_left)
            ItemCliSendMsg121(INV_AUX_BAG_SLOT);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        for (unsigned index = 0; index < m_items.Count(); ++index) {
            // Four to a row: index 5 is column 1, row 1, so x = 4 + 41 = 45 and top = 50.
            const float x = 4 + (float)(index % AUX_COLUMNS) * 41, top = (float)(index / AUX_COLUMNS) * 50;
            FrameSetRect(FrameGetChild(m_frameId, index + 1), { x, layout.height - top - INV_CELL_HEIGHT },
                { INV_CELL_WIDTH, INV_CELL_HEIGHT });
        }
    }

private:
    // Items still waiting; the pane destroys itself when a departure brings this to 0.
    uint32_t         m_left = 0;
    // Item ids in cell order, with 0 for one that has left.
    TArray<uint32_t> m_items;
};

//===========================================================================
// Upgrade confirmation: accept once, or any other way out declines once.
//===========================================================================
const uint32_t TEXT_QUESTION    = 52391;
const uint32_t TEXT_NO          = 24;
const uint32_t TEXT_UPGRADE     = 39909;
const uint32_t CHILD_QUESTION   = 2;
const uint32_t CHILD_PICTURE    = 4;
const uint32_t CHILD_NAME       = 5;
const uint32_t CHILD_DESCRIPTION = 3;
const uint32_t NAME_FLAGS       = 65;

// Every way out goes through Answer, which sends one message at most. That lets the close query
// and the destruction both decline without caring whether an answer was already given.
class CInvUpgrade : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The data points to a pointer to the parameters. If either is null, m_create stays all
        // zero and the names, picture and description have no item.
        const InvUpgradeCreate * create = data ? *(const InvUpgradeCreate * const *)data : nullptr;
        if (create)
            m_create = *create;
        // The items come from the server's answers: one gone meanwhile is named blank.
        const CodedString * component = Name(m_create.component, 1);
        const CodedString * target = Name(m_create.target, NAME_FLAGS);
        // Copy turns a null name into an empty string, so TextEncode gets a valid pointer for both
        // parameters. The vectors must live until it has read them.
        std::vector<wchar_t> componentName = Copy(component), targetName = Copy(target);
        const CtlTextCreateParam question = { TextEncode(TEXT_QUESTION, TEXT_PARAM_CODED_FIRST, componentName.data(),
                                                         TEXT_PARAM_CODED_FIRST + 1, targetName.data(), 0) };
        FrameCreate(m_frameId, 0, CHILD_QUESTION, CtlTextProc, (void *)&question, nullptr);
        // The question above names the component and the target; the picture, name and description
        // from here on show the reported item.
        const GmCtlItemCreate picture = { m_create.reported, 0, 0, 0 };
        FrameCreate(m_frameId, 0, CHILD_PICTURE, GmCtlItemImageProc, (void *)&picture, nullptr);
        const CtlTextCreateParam name = { Name(m_create.reported, NAME_FLAGS) };
        FrameCreate(m_frameId, 0, CHILD_NAME, CtlTextProc, (void *)&name, nullptr);
        // The description is asked for only when the item's details are known; otherwise the text
        // control is created with null text.
        const CtlTextCreateParam description = { m_create.reported && ItemCliIsDetailKnown(m_create.reported)
            ? ItemCliGetDescription(m_create.reported, INV_UPGRADE_DESCRIPTION_FLAGS, 0) : nullptr };
        FrameCreate(m_frameId, 0, CHILD_DESCRIPTION, CtlTextProc, (void *)&description, nullptr);
        const CtlBtnCreateParam no = { TextFromId(TEXT_NO) };
        FrameCreate(m_frameId, 0, INV_UPGRADE_CHILD_DECLINE, UiCtlBtnProc, (void *)&no, nullptr);
        const CtlBtnCreateParam yes = { TextFromId(TEXT_UPGRADE) };
        FrameCreate(m_frameId, 0, INV_UPGRADE_CHILD_ACCEPT, UiCtlBtnProc, (void *)&yes, nullptr);
    }
    void OnCloseQuery (void *) override {
        Answer(false);
    }
    void OnDestroy () override {
        // A way out that passed by neither the close query nor Accept still answers.
        Answer(false);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
        if (note.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        // Sends no answer itself: closing the frame leads to the close query, or at the latest to
        // OnDestroy, and that declines.
        if (note.childCode == INV_UPGRADE_CHILD_DECLINE) {
            FrameClose(m_frameId);
        }
        else if (note.childCode == INV_UPGRADE_CHILD_ACCEPT) {
            // Must come before the destruction. OnDestroy calls Answer(false), which does nothing
            // once the acceptance is recorded but would decline the upgrade if it ran first.
            Answer(true);
            FrameDestroy(m_frameId);
        }
    }

private:
    // Null when there is no item or its details are not known, so ItemCliGetName is called only
    // for a known item.
    static const CodedString * Name (uint32_t item, uint32_t flags) {
        return item && ItemCliIsDetailKnown(item) ? ItemCliGetName(item, flags, 0) : nullptr;
    }
    // The copy has its terminator even for null text, where it is that single 0, so data() can be
    // used as a string.
    static std::vector<wchar_t> Copy (const CodedString * text) {
        std::vector<wchar_t> copy;
        for (const wchar_t * c = text; c && *c; ++c)
            copy.push_back(*c);
        copy.push_back(0);
        return copy;
    }
    void Answer (bool accept) {
        if (m_answered)
            return;
        // Set before sending, so that a call made while the message goes out finds the question
        // already answered.
        m_answered = true;
        if (accept)
            ItemCliSendMsg136();
        else
            ItemCliSendMsg135();
    }

    InvUpgradeCreate m_create = {};
    bool             m_answered = false;
};

} // namespace

// Clamps width and height independently: 700 by 100 becomes 665 by 200.
FrameSizeF InvAggregateBound (const FrameSizeF & size) {
    FrameSizeF bounded = size;
    bounded.w = bounded.w < AGGREGATE_MIN.w ? AGGREGATE_MIN.w : bounded.w > AGGREGATE_MAX.w ? AGGREGATE_MAX.w : bounded.w;
    bounded.h = bounded.h < AGGREGATE_MIN.h ? AGGREGATE_MIN.h : bounded.h > AGGREGATE_MAX.h ? AGGREGATE_MAX.h : bounded.h;
    return bounded;
}

uint32_t InvAggregateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvAggregate>(hdr, data, result);
}

uint32_t InvAuxiliaryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvAuxiliary>(hdr, data, result);
}

uint32_t InvUpgradeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvUpgrade>(hdr, data, result);
}

//===========================================================================
// Equipment-set options: four check boxes over flag preferences 13-16.
//===========================================================================
uint32_t InvEquipSetProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // No instance class stands behind this pane. The preferences themselves are its state: read
    // once to set the boxes, and written at each click.
    const uint32_t TEXT_TITLE = 1161, TEXT_INTRO = 1162, TEXT_OPTION = 1163;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            FrameSetTitle(hdr.frameId, TextFromId(TEXT_TITLE));
            const CtlTextCreateParam intro = { TextFromId(TEXT_INTRO) };
            FrameCreate(hdr.frameId, 0, 0, CtlTextProc, (void *)&intro, L"Text");
            static const wchar_t * const s_names[INV_EQUIPSET_OPTIONS] = {
                L"CheckF1", L"CheckF2", L"CheckF3", L"CheckF4",
            };
            // Options count from 1 because child 0 is the introductory text. Option n belongs to
            // preference INV_EQUIPSET_PREF_FIRST + n - 1, so box 1 is the first flag and box 4 the
            // fourth.
            for (uint32_t option = 1; option <= INV_EQUIPSET_OPTIONS; ++option) {
                const CtlBtnCreateParam label = { TextEncode(TEXT_OPTION, TEXT_PARAM_NUM_FIRST, option, 0) };
                const FrameId box = FrameCreate(hdr.frameId, CTLBTN_STYLE_CHECKBOX, option, UiCtlBtnProc,
                    (void *)&label, s_names[option - 1]);
                FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED,
                    (void *)(uintptr_t)(PrefGetFlag(INV_EQUIPSET_PREF_FIRST + option - 1) ? 1 : 0), nullptr);
            }
            FrameAddClass(hdr.frameId, CtlDefDlgProc, 0);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
            // The lower bound matters as much as the upper: child 0, the text, would otherwise map
            // to the preference just before the first option.
            if (note.childCode >= 1 && note.childCode <= INV_EQUIPSET_OPTIONS
                && (note.notifyId == CTLBTN_NOTIFY_CHECKED || note.notifyId == CTLBTN_NOTIFY_UNCHECKED))
                PrefSetFlag(INV_EQUIPSET_PREF_FIRST + note.childCode - 1,
                    note.notifyId == CTLBTN_NOTIFY_CHECKED ? 1 : 0);
            break;
        }
        default:
            break;
    }
    // Creation and notifications come here too after their own work, so the default handling sees
    // every message.
    return FrameDefProc(hdr, data, result);
}
