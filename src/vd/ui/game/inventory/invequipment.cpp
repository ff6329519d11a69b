// The equipment pane (see inv.h): the nine equipment cells of the agent the inventory
// window shows, through which items are worn by drops.
#include "vd/ui/game/inventory/gminvlocal.h"
#include <initializer_list>
#include "base/rtl/str.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/templates/templates.h"
#include "vd/ui/uitip.h"

namespace {

// Indexed by equipment slot, in the order of the cell names in OnMsg: slot 0, the primary hand,
// takes 6 and slot 4, the helm, takes 0. Refresh uses an entry while its cell is empty; a filled
// cell takes BACKGROUND_WORN whatever its slot.
const uint32_t s_emptyBackgrounds[ITEM_EQUIP_SLOTS] = { 6, 7, 1, 3, 0, 5, 2, 14, 9 };
const uint32_t BACKGROUND_WORN = 16;
const float    CELL_STEP_X     = 41;
const float    CELL_STEP_Y     = 50;
const float    STRIP_HEIGHT    = 24;
const float    STRIP_GAP       = 4;
const float    BUTTON_WIDTH    = 80;
const float    GOLD_WIDTH      = 100;
const float    VIS_SIDE        = 24;
const uint32_t TEXT_CONFIGURE  = 1160;
const uint32_t TEXT_PVP_ITEM   = 50515;
const uint32_t TEXT_SAVE_LOAD  = 54245;
const uint32_t TEXT_CAPE       = 804;
const uint32_t TEXT_NO_CAPE    = 805;
const uint32_t CAPE_BACKGROUND = 18;
const uint32_t NO_CAPE_BACKGROUND = 17;
const uint32_t CAPE_STATUS     = 20;     // guild status from which a cape is worn
const uint32_t GOLD_STYLES     = 0x9000;
// The pane's art: the controlled character's, or a hero's.
const uint32_t FILE_BACKGROUND_OWN  = 134757;
const uint32_t FILE_BACKGROUND_HERO = 229440;
const uint32_t BACKGROUND_TEXOP     = 7;
const uint32_t BACKGROUND_LAYERFLAGS = 0x12;
const uint32_t BACKGROUND_MATERIAL  = 0x3E0;

// Children other than the cells.
const uint32_t CHILD_CONFIGURE = 1;
const uint32_t CHILD_DOLL      = 2;
const uint32_t CHILD_GOLD      = 13;
const uint32_t CHILD_PVP_ITEM  = 14;
const uint32_t CHILD_CAPE      = 15;
const uint32_t CHILD_SAVE_LOAD = 16;
// First of INV_VIS_GROUPS consecutive codes: group g is child 17 + g, so the four groups take 17
// to 20 and a new child needs a code outside that run.
const uint32_t CHILD_VIS_FIRST = 17;
// Shown for the controlled character only.
const uint32_t s_ownOnly[] = {
    CHILD_CONFIGURE, CHILD_GOLD, CHILD_CAPE, CHILD_VIS_FIRST, CHILD_VIS_FIRST + 1, INV_EQUIP_CHILD_FIRST_CELL + 7,
    INV_EQUIP_CHILD_FIRST_CELL + 8, CHILD_VIS_FIRST + 2, CHILD_VIS_FIRST + 3,
};

// The tip data is the text with its terminator, counted in bytes: a text of 5 characters passes 6
// * sizeof(wchar_t). A null text sets no tip but the options are still applied; a null frame does
// nothing.
void SetTextTip (FrameId frame, const CodedString * text) {
    if (frame && text)
        FrameSetTip(frame, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
    if (frame)
        FrameSetTipOptions(frame, 10, 5, nullptr);
}

// Show picks the agent, and the Refresh methods read its state again and push it to the child
// frames. A drop does not change a cell directly: it goes out as a broadcast request, and the
// cells follow when the item messages come back and run RefreshAll.
class CInvEquipment : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Refresh (uint32_t slot);
    void RefreshAll () {
        // The agent's inventory may arrive after the agent was shown.
        if (m_agent && !m_inventory)
            m_inventory = GmItemGetAgentInventory(m_agent);
        // The loop runs without an inventory too, since that is what empties the cells when no
        // agent is shown.
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            Refresh(slot);
    }
    void Show (uint32_t agent);
    void Build ();
    void RefreshCape ();
    void ShowBackground (bool own);

    // 0 while no agent is shown.
    uint32_t m_agent = 0;
    // 0 while there is no agent or its inventory is not known yet. RefreshAll looks it up again as
    // long as it is 0.
    uint32_t m_inventory = 0;
    // The item last sent to each cell, 0 for none. OnMsg compares a drop with it to skip an item
    // that is already worn there.
    uint32_t m_items[ITEM_EQUIP_SLOTS] = {};
};

// Sends one cell its item, flags and background together, so that the three agree. Without an
// inventory the item is 0, which clears the cell and brings back its empty picture.
void CInvEquipment::Refresh (uint32_t slot) {
    uint32_t visible = 0;
    const uint32_t item = m_inventory ? ItemCliInvGetEquipped(m_inventory, slot, &visible) : 0;
    m_items[slot] = item;
    const FrameId cell = FrameGetChild(m_frameId, INV_EQUIP_CHILD_FIRST_CELL + slot);
    FrameSendMsg(cell, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)item, nullptr);
    // An item whose visible value came back 0 is marked as not in effect; an empty cell does not
    // get the mark.
    uint32_t flags = item && !visible ? INV_CELL_NOT_IN_EFFECT : 0;
    // Slots 0 and 1 are the primary and secondary hand.
    if (slot < 2)
        flags |= INV_CELL_HAND;
    // The mask is the slot's single bit, for example 1 << 4 = 16 for the helm. Armor cells are
    // locked when the agent is found among the heroes; the other cells stay open.
    if (GmItemEquipMaskIsArmor(1u << slot) && m_agent && CharCliHeroFindByAgent(m_agent))
        flags |= INV_CELL_LOCKED;
    FrameSendMsg(cell, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)flags, nullptr);
    const uint32_t background = item ? BACKGROUND_WORN : s_emptyBackgrounds[slot];
    FrameSendMsg(cell, INV_SLOT_MSG_BACKGROUND, (void *)(uintptr_t)background, nullptr);
}

// Calling again with the same agent costs nothing once its inventory is known. While the inventory
// is still 0 the whole switch runs again. Agent 0 is allowed and empties the pane.
void CInvEquipment::Show (uint32_t agent) {
    if (agent == m_agent && m_inventory)
        return;
    m_agent = agent;
    m_inventory = agent ? GmItemGetAgentInventory(agent) : 0;
    // Agent 0 never counts as own, so an empty pane hides the own-only children and takes the hero
    // art.
    const bool own = agent && agent == CharCliAgentGetControlled();
    for (uint32_t code : s_ownOnly)
        if (const FrameId child = FrameGetChild(m_frameId, code))
            FrameShow(child, own);
    // Has to follow the loop and the setting of m_agent. The loop shows the first visibility
    // button for the own character regardless of guild; RefreshCape, which reads m_agent, then
    // hides it again if there is no cape.
    if (own)
        RefreshCape();
    ShowBackground(own);
    RefreshAll();
    FrameSendMsg(FrameGetChild(m_frameId, CHILD_DOLL), AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    FrameSendMsg(FrameGetChild(m_frameId, CHILD_SAVE_LOAD), TEMPLATES_MENU_MSG_AGENT, (void *)(uintptr_t)agent,
        nullptr);
}

// Art that cannot be read leaves the background empty (the texture's placeholder shows).
void CInvEquipment::ShowBackground (bool own) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(own ? FILE_BACKGROUND_OWN : FILE_BACKGROUND_HERO, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    if (!texture)
        return;
    HGrMaterial material = GrMaterialCreate(1, &texture, &BACKGROUND_TEXOP, &BACKGROUND_LAYERFLAGS, nullptr, nullptr,
        BACKGROUND_MATERIAL, 0);
    // Closed before the material is checked, so the handle is released whether or not the material
    // was made. The drawing from here on relies on the material holding the texture itself.
    HandleClose((HHandle)texture);
    if (!material)
        return;
    FrameSizeF size = {};
    FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
    const CtlImgImage image = { material, { 1, 1 }, { 0, 0 }, size };
    // The image is a local and the material handle is closed right after, so the receiver must
    // take what it needs during this call.
    FrameSendMsg(FrameGetChild(m_frameId, INV_EQUIP_CHILD_BACKGROUND), CTL_IMG_MSG_SET_IMAGE, (void *)&image, nullptr);
    HandleClose((HHandle)material);
}

// A cape needs a guild and a status of at least 20 in it; with guild id 0 the status is not asked
// for. The cell's picture and tip follow the player's guild whichever agent is shown.
void CInvEquipment::RefreshCape () {
    const uint32_t guild = GuildCliGetPlayerGuildId();
    const bool cape = guild && GuildCliGetGuildStatus(guild) >= CAPE_STATUS;
    // Checked here as well as in Show, because guild messages can arrive while a hero is shown and
    // must not bring the visibility button back.
    const bool own = m_agent && m_agent == CharCliAgentGetControlled();
    if (const FrameId vis = FrameGetChild(m_frameId, CHILD_VIS_FIRST))
        FrameShow(vis, cape && own);
    const FrameId cell = FrameGetChild(m_frameId, CHILD_CAPE);
    FrameSendMsg(cell, INV_SLOT_MSG_BACKGROUND, (void *)(uintptr_t)(cape ? CAPE_BACKGROUND : NO_CAPE_BACKGROUND),
        nullptr);
    SetTextTip(cell, TextFromId(cape ? TEXT_CAPE : TEXT_NO_CAPE));
}

// Makes the children other than the nine cells. Layers run from 0 for the background through 1 for
// the doll and 2 for the cells and cape, up to 5 for the gold.
void CInvEquipment::Build () {
    const FrameId background = FrameCreate(m_frameId, 0, INV_EQUIP_CHILD_BACKGROUND, CtlImgProc, nullptr, L"Background");
    FrameSetMouseFlags(background, 0, FRAME_MOUSE_ALL);
    FrameSetLayer(background, 0);
    const CtlBtnCreateParam configure = { TextFromId(TEXT_CONFIGURE) };
    FrameSetLayer(FrameCreate(m_frameId, 0, CHILD_CONFIGURE, UiCtlBtnProc, (void *)&configure, L"ConfigEquipSets"), 4);
    FrameSetLayer(FrameCreate(m_frameId, 0, CHILD_DOLL, GmAgentDollProc, nullptr, L"Doll"), 1);
    const FrameId gold = FrameCreate(m_frameId, GOLD_STYLES, CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
    FrameAddClass(gold, UiCtlBorderProc, 0);
    FrameSetLayer(gold, 5);
    // Decided once, at creation. Where the button is not made, the layout finds no such child and
    // skips it.
    if (CharCliIsPvpCharacter() && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST) {
        const CtlBtnCreateParam pvp = { TextFromId(TEXT_PVP_ITEM) };
        FrameSetLayer(FrameCreate(m_frameId, 0, CHILD_PVP_ITEM, UiCtlBtnProc, (void *)&pvp, L"PvpItem"), 3);
    }
    const FrameId cape = FrameCreate(m_frameId, 0, CHILD_CAPE, InvSlotProc, nullptr, L"Cape");
    FrameSetLayer(cape, 2);
    const FrameId menu = FrameCreate(m_frameId, CharCliIsPvpCharacter() ? 0 : 1, CHILD_SAVE_LOAD,
        TemplatesStorageMenuProc, nullptr, L"SaveLoad");
    FrameSendMsg(menu, TEMPLATES_MENU_MSG_TYPE, (void *)1, nullptr);
    SetTextTip(menu, TextFromId(TEXT_SAVE_LOAD));
    FrameSetLayer(menu, 3);
    static const wchar_t * const s_visNames[INV_VIS_GROUPS] = { L"VisCape", L"VisHelm", L"VisCostume1",
                                                                L"VisCostume2" };
    // The group number is passed as the creation parameter and also picks the child code and name.
    // A further group needs a name above and an entry in s_ownOnly, or it would stay visible for
    // heroes.
    for (uint32_t group = 0; group < INV_VIS_GROUPS; ++group)
        FrameSetLayer(FrameCreate(m_frameId, 0, CHILD_VIS_FIRST + group, InvVisibilityStatusProc,
            (void *)(uintptr_t)group, s_visNames[group]), 3);
}

// Cases that return 0 end the message here; those that break, such as creation, layout and
// notifications not used here, go on to the base class.
uint32_t CInvEquipment::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            static const wchar_t * const s_names[ITEM_EQUIP_SLOTS] = {
                L"PrimaryHand", L"SecondaryHand", L"ChestArmor", L"LegArmor", L"Helm", L"Boots", L"Gloves",
                L"Costume1", L"Costume2",
            };
            // The cells must exist before RefreshAll below, which sends to them. Each accepts just
            // its own slot bit, for example 1 << 3 = 8 for the leg armor.
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
                const FrameId cell = FrameCreate(m_frameId, 0, INV_EQUIP_CHILD_FIRST_CELL + slot, InvSlotProc, nullptr,
                    s_names[slot]);
                FrameSendMsg(cell, INV_SLOT_MSG_EQUIP_MASK, (void *)(uintptr_t)(1u << slot), nullptr);
                FrameSetLayer(cell, 2);
            }
            Build();
            FrameSetName(m_frameId, L"Inventory-Equipment");
            // Each of these has a case below; a further broadcast message needs both the
            // subscription and the case. INV_EQUIPMENT_MSG_SHOW is not subscribed to, as it is
            // sent to this frame directly.
            for (uint32_t msg : { INV_UI_MSG_EQUIP_AGENT, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED,
                                  UI_MSG_ITEM_UPDATED, GUILD_UI_MSG_JOINED, GUILD_UI_MSG_LEFT, GUILD_UI_MSG_STATUS })
                FrameSubscribeMsg(m_frameId, msg);
            RefreshAll();
            RefreshCape();
            break;
        }
        case INV_EQUIPMENT_MSG_SHOW:
            Show((uint32_t)(uintptr_t)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
            // Both buttons are merely passed up to the parent, as notification 6 for this one and
            // 7 for the next.
            if (note.notifyId == CTLBTN_NOTIFY_CLICKED && note.childCode == CHILD_CONFIGURE) {
                FrameNotifyParent(m_frameId, 6, 0, 0);
                return 0;
            }
            if (note.notifyId == CTLBTN_NOTIFY_CLICKED && note.childCode == CHILD_PVP_ITEM) {
                FrameNotifyParent(m_frameId, 7, 0, 0);
                return 0;
            }
            // The subtraction is unsigned: a child code one below the first cell becomes
            // 0xFFFFFFFF and fails the slot test, so one comparison covers both ends of the range.
            const uint32_t slot = note.childCode - INV_EQUIP_CHILD_FIRST_CELL;
            if (slot < ITEM_EQUIP_SLOTS && note.notifyId == INV_SLOT_NOTIFY_EQUIP && note.value1 != m_items[slot]) {
                // Item first, then the agent that is to wear it. m_items stays as it is until
                // Refresh reads the new state.
                uint32_t request[2] = { (uint32_t)note.value1, m_agent };
                FrameBroadcastMsg(GM_VIEW_UI_MSG_EQUIP, request, nullptr);
            }
            break;
        }
        // With no agent shown the result is left untouched, so the asker keeps the value it put
        // there.
        case INV_UI_MSG_EQUIP_AGENT:
            // Whoever equips from a bag wears it on the agent shown here.
            if (result && m_agent)
                *(uint32_t *)result = m_agent;
            return 0;
        // The message data is not looked at: all the cells are read again, whichever item or
        // inventory changed.
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
        case UI_MSG_ITEM_UPDATED:
            RefreshAll();
            return 0;
        case GUILD_UI_MSG_JOINED:
        case GUILD_UI_MSG_LEFT:
            RefreshCape();
            return 0;
        // Status changes of other guilds are ignored; the id is the first word of the data.
        case GUILD_UI_MSG_STATUS:
            if (data && *(const uint32_t *)data == GuildCliGetPlayerGuildId())
                RefreshCape();
            return 0;
        case FRAME_MSG_LAYOUT: {
            // Buttons along the top; the cape, weapons and costumes on the left, armour in a
            // column on the right and the doll between them; gold and visibility below.
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            const float gridTop = STRIP_HEIGHT + STRIP_GAP;
            // Takes a distance from the top and turns it into the frame's bottom-up coordinate. In
            // a pane 312 high, a strip at top 0 and 24 high lands at y = 312 - 0 - 24 = 288.
            // Children that do not exist are skipped.
            auto place = [&](uint32_t code, float x, float top, float w, float h) {
                if (const FrameId child = FrameGetChild(m_frameId, code))
                    FrameSetRect(child, { x, layout.height - top - h }, { w, h });
            };
            // Column and row by slot, in cell steps. The boots, slot 5, are at { 4, 4 }: x = 4 + 4
            // * 41 = 168, top = 28 + 4 + 4 * 50 = 232. Column 0, row 0 is left for the cape.
            static const float s_places[ITEM_EQUIP_SLOTS][2] = {
                { 0, 1 }, { 0, 2 }, { 4, 1 }, { 4, 2 }, { 4, 0 }, { 4, 4 }, { 4, 3 }, { 0, 3 }, { 0, 4 },
            };
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
                place(INV_EQUIP_CHILD_FIRST_CELL + slot, 4 + s_places[slot][0] * CELL_STEP_X,
                    gridTop + 4 + s_places[slot][1] * CELL_STEP_Y, INV_CELL_WIDTH, INV_CELL_HEIGHT);
            place(INV_EQUIP_CHILD_BACKGROUND, 0, 0, layout.width, layout.height);
            place(CHILD_CAPE, 4, gridTop + 4, INV_CELL_WIDTH, INV_CELL_HEIGHT);
            // Fills columns 1 to 3 over all five rows: x = 45, 121 wide and 248 high.
            place(CHILD_DOLL, 4 + CELL_STEP_X, gridTop + 4, 3 * CELL_STEP_X - 2, 5 * CELL_STEP_Y - 2);
            // The strip runs left to right with gaps of 4: this button covers 4 to 84, the save
            // and load menu 88 to 112, the PvP item button 116 to 196.
            place(CHILD_CONFIGURE, 4, 0, BUTTON_WIDTH, STRIP_HEIGHT);
            place(CHILD_SAVE_LOAD, 8 + BUTTON_WIDTH, 0, STRIP_HEIGHT, STRIP_HEIGHT);
            place(CHILD_PVP_ITEM, 12 + BUTTON_WIDTH + STRIP_HEIGHT, 0, BUTTON_WIDTH, STRIP_HEIGHT);
            // 28 + 250 + 6 = 284. With the strip of 24 and a margin of 4 this gives the 312 of the
            // measured height, so the two sums must change together.
            const float bottom = gridTop + 5 * CELL_STEP_Y + 6;
            place(CHILD_GOLD, 4, bottom, GOLD_WIDTH, STRIP_HEIGHT);
            // The buttons start at x = 108 and step by 26, so the fourth covers 186 to 210, just
            // inside the measured width of 211.
            for (uint32_t group = 0; group < INV_VIS_GROUPS; ++group)
                place(CHILD_VIS_FIRST + group, 8 + GOLD_WIDTH + (float)group * (VIS_SIDE + 2), bottom, VIS_SIDE,
                    VIS_SIDE);
            break;
        }
        // The answer is fixed at 211 by 312, whatever space is offered.
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { 5 * CELL_STEP_X + 6, STRIP_HEIGHT + STRIP_GAP + 5 * CELL_STEP_Y + 6 + STRIP_HEIGHT + 4 };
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
