// The equipment pane (see inv.h): the nine equipment cells of the agent the inventory
// window shows, through which items are worn by drops.
#include "vd/ui/game/inventory/inv.h"
#include <initializer_list>
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

const uint32_t s_emptyBackgrounds[ITEM_EQUIP_SLOTS] = { 6, 7, 1, 3, 0, 5, 2, 14, 9 };
const uint32_t BACKGROUND_WORN = 16;
const float    CELL_STEP_X     = 41;
const float    CELL_STEP_Y     = 50;

class CInvEquipment : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Refresh (uint32_t slot);
    void RefreshAll () {
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            Refresh(slot);
    }
    void Show (uint32_t agent);

    uint32_t m_agent = 0;
    uint32_t m_inventory = 0;
    uint32_t m_items[ITEM_EQUIP_SLOTS] = {};
};

void CInvEquipment::Refresh (uint32_t slot) {
    uint32_t visible = 0;
    const uint32_t item = m_inventory ? ItemCliInvGetEquipped(m_inventory, slot, &visible) : 0;
    m_items[slot] = item;
    const FrameId cell = FrameGetChild(m_frameId, INV_EQUIP_CHILD_FIRST_CELL + slot);
    FrameSendMsg(cell, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)item, nullptr);
    uint32_t flags = item && !visible ? INV_CELL_NOT_IN_EFFECT : 0;
    if (slot < 2)
        flags |= INV_CELL_HAND;
    if (GmItemEquipMaskIsArmor(1u << slot) && m_agent && CharCliHeroFindByAgent(m_agent))
        flags |= INV_CELL_LOCKED;
    FrameSendMsg(cell, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)flags, nullptr);
    const uint32_t background = item ? BACKGROUND_WORN : s_emptyBackgrounds[slot];
    FrameSendMsg(cell, INV_SLOT_MSG_BACKGROUND, (void *)(uintptr_t)background, nullptr);
}

void CInvEquipment::Show (uint32_t agent) {
    if (agent == m_agent && m_inventory)
        return;
    m_agent = agent;
    m_inventory = agent ? GmItemGetAgentInventory(agent) : 0;
    RefreshAll();
}

uint32_t CInvEquipment::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            static const wchar_t * const s_names[ITEM_EQUIP_SLOTS] = {
                L"PrimaryHand", L"SecondaryHand", L"ChestArmor", L"LegArmor", L"Helm", L"Boots", L"Gloves",
                L"Costume1", L"Costume2",
            };
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
                const FrameId cell = FrameCreate(m_frameId, 0, INV_EQUIP_CHILD_FIRST_CELL + slot, InvSlotProc, nullptr,
                    s_names[slot]);
                FrameSendMsg(cell, INV_SLOT_MSG_EQUIP_MASK, (void *)(uintptr_t)(1u << slot), nullptr);
            }
            FrameSetName(m_frameId, L"Inventory-Equipment");
            for (uint32_t msg : { INV_UI_MSG_EQUIP_AGENT, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED,
                                  UI_MSG_ITEM_UPDATED })
                FrameSubscribeMsg(m_frameId, msg);
            RefreshAll();
            break;
        }
        case INV_EQUIPMENT_MSG_SHOW:
            Show((uint32_t)(uintptr_t)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
            const uint32_t slot = note.childCode - INV_EQUIP_CHILD_FIRST_CELL;
            if (slot < ITEM_EQUIP_SLOTS && note.notifyId == INV_SLOT_NOTIFY_EQUIP && note.value1 != m_items[slot]) {
                uint32_t request[2] = { (uint32_t)note.value1, m_agent };
                FrameBroadcastMsg(INV_UI_MSG_EQUIP, request, nullptr);
            }
            break;
        }
        case INV_UI_MSG_EQUIP_AGENT:
            // Whoever equips from a bag wears it on the agent shown here.
            if (result && m_agent)
                *(uint32_t *)result = m_agent;
            return 0;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
        case UI_MSG_ITEM_UPDATED:
            RefreshAll();
            return 0;
        case FRAME_MSG_LAYOUT: {
            // Weapons on the left, armour in a column on the right, costumes below.
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            static const float s_places[ITEM_EQUIP_SLOTS][2] = {
                { 0, 1 }, { 0, 2 }, { 4, 1 }, { 4, 2 }, { 4, 0 }, { 4, 4 }, { 4, 3 }, { 0, 3 }, { 0, 4 },
            };
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
                const float x = 4 + s_places[slot][0] * CELL_STEP_X, top = 4 + s_places[slot][1] * CELL_STEP_Y;
                FrameSetRect(FrameGetChild(m_frameId, INV_EQUIP_CHILD_FIRST_CELL + slot),
                    { x, layout.height - top - INV_CELL_HEIGHT }, { INV_CELL_WIDTH, INV_CELL_HEIGHT });
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { 5 * CELL_STEP_X + 6, 5 * CELL_STEP_Y + 6 };
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t InvEquipmentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvEquipment>(hdr, data, result);
}
