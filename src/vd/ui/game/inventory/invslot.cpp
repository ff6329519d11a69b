// The inventory slot: one cell of a bag pane, the equipment pane or the bags bar (see
// inv.h). It paints its background under the item image (its base class), starts drags
// of its item, answers drop queries by the drag-and-drop rules and tells its pane what a
// drop or a click means; the pane turns that into requests.
#include "vd/ui/game/inventory/gminvlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/inventory/gmdye.h"
#include "vd/ui/ui.h"
#include "vd/ui/uimsg.h"

namespace {

const unsigned BACKGROUND_LAYER      = 0;
// Compared with a squared distance to avoid a square root, so a drag starts three units away from
// the press.
const float    DRAG_DISTANCE_SQUARED = 9;
const float    HOVER_OPEN_SECONDS    = 0.5f;
const uint32_t HOVER_TIMER           = 0;
// Bag slots 0 to 4 count as carried; the trade cart rule takes back items from these only.
const uint32_t CARRIED_BAG_LAST      = 4;
const FramePointI CURSOR_HOT_SPOT     = { 7, 14 };     // of every cursor a cell shows

// Salvage rule flags of the target's data.
const uint32_t DATA_NO_SALVAGE       = 0x10000000;
const uint32_t DATA_SALVAGE_CHEAP    = 0x1100;
const uint32_t DATA_SALVAGE_RARE     = 0x800000;
const uint32_t DATA_SALVAGE_ANY      = 0x4110000;
const uint32_t DATA_SALVAGE_UPGRADES = 0x420000;
const uint32_t FORMULA_NONE          = 1498;
const uint32_t TOOL_EXPERT_SALVAGE   = 3;
const uint32_t TOOL_SALVAGE_BASIC    = 6;
// Upgrade rule flags.
const uint32_t DATA_COMPONENT_STRICT = 0x4000000;
const uint32_t DATA_TARGET_OPEN      = 0x8000000;

// One image list serves every cell. The first cell created makes it and the last one destroyed
// frees it, with s_cells as the count.
HFrameImageList s_backgrounds;
unsigned        s_cells;

uint32_t DataFlags (uint32_t item) {
    const ItemData * data = ItemCliGetData(item);
    return data ? data->flags : 0;
}
uint32_t TypeOf (uint32_t item) {
    const ItemData * data = ItemCliGetData(item);
    // ITEM_TYPES, the count of types, stands for "unknown", so an item without data matches no
    // real type in the comparisons.
    return data ? data->type : ITEM_TYPES;
}
bool Detailed (uint32_t item) {
    return ItemCliIsDetailKnown(item);
}
// A bag item's bag slot (21 when not in use) and how many items its bag holds.
void BagOf (uint32_t bagItem, uint32_t * slot, uint32_t * count) {
    *slot = ITEM_BAG_SLOTS;
    *count = 0;
    // The defaults above stay for an item that is gone or is not a bag. Callers can therefore
    // compare the slot with ITEM_BAG_SLOTS without testing the item first.
    if (ItemCliValidate(bagItem) && TypeOf(bagItem) == ITEM_TYPE_BAG)
        ItemCliGetBagInfo(bagItem, slot, count);
}
bool CanEquip (uint32_t item) {
    return Detailed(item) && ItemCliCanEquip(item);
}

} // namespace

UiArtImages GmInvCellImages () {
    CompositeSummary summary = {};
    CompositeGetSummary(nullptr, &summary);
    // The appearance is read on each call, so the result suits the character of that moment. A
    // list already made from it keeps its art until it is destroyed and made again.
    const uint32_t file = CharCliAppearanceDecode(6, summary.appearance) ? 157726 : 157728;
    return { file, GR_FORMAT_ARGB4444, GM_INV_ART_OP, GM_INV_ART_ARG, { 52, 64 }, { 512, 256 }, 20 };
}

void InvPlaySound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

//===========================================================================
// Rules
//===========================================================================
uint32_t InvSalvageAnswer (uint32_t toolKind, uint32_t target) {
    // Decides in two stages: first what no tool may salvage, then what this tool may. An item
    // whose details are not known is refused, since its flags and type would be guesses.
    if (!Detailed(target))
        return INV_ANSWER_NONE;
    const uint32_t d = DataFlags(target);
    const uint32_t type = TypeOf(target);
    if (d & DATA_NO_SALVAGE)
        return INV_ANSWER_NONE;
    if (type == 3 || type == 9 || type == 18 || type == 29 || type == 31)
        return INV_ANSWER_NONE;
    // ITEM_TYPES here means the item upgrades nothing. Anything with a real upgrade target is
    // itself a component and is refused.
    if (ItemCliGetUpgradeTarget(target) != ITEM_TYPES)
        return INV_ANSWER_NONE;
    // While m is 1 the target needs no special flag. Tool kind 6, the formula 1498 or a
    // DATA_SALVAGE_CHEAP flag clear it, and then the target must carry a DATA_SALVAGE_ANY flag and
    // lack DATA_SALVAGE_RARE. Kind 6 on flags 0 is refused; on flags 0x10000 it gets as far as
    // INV_ANSWER_SALVAGE_RARE.
    uint32_t m = 1;
    if (ItemCliGetFormula(target) == FORMULA_NONE || toolKind == TOOL_SALVAGE_BASIC || (d & DATA_SALVAGE_CHEAP))
        m = 0;
    if ((d & DATA_SALVAGE_RARE) && !m)
        return INV_ANSWER_NONE;
    if (!(d & DATA_SALVAGE_ANY) && !m)
        return INV_ANSWER_NONE;
    // Tool kind 3 gets the plain answer for whatever passed the refusals, even where another kind
    // gets the rare one.
    if (toolKind == TOOL_EXPERT_SALVAGE)
        return INV_ANSWER_SALVAGE;
    // For other kinds the rare answer marks a target that passed by its flags or has an upgrade
    // flag. With m still 1, flags 0x400000 give the rare answer and flags 0 the plain one.
    if (!m || (d & DATA_SALVAGE_ANY) || (d & DATA_SALVAGE_UPGRADES))
        return INV_ANSWER_SALVAGE_RARE;
    return INV_ANSWER_SALVAGE;
}

// The rules alone, without changing any state, so Query can ask on every move. The drag payload
// starts with the item id. The candidate is written in the plain move case only, so the caller
// must set it beforehand.
uint32_t InvSlotDropAnswer (const InvCell & cell, uint32_t kind, const void * data, uint32_t * candidate) {
    const uint32_t dragged = data ? *(const uint32_t *)data : 0;
    uint32_t cellBagSlot, cellBagCount;
    BagOf(cell.item, &cellBagSlot, &cellBagCount);
    const bool other = cell.item && dragged != cell.item;
    uint32_t answer = INV_ANSWER_NONE;
    // A cell that holds a bag in use starts from the hover answer, which lets the bag be opened by
    // waiting over it. The cases below replace it when the drop itself means something, and a case
    // that just breaks leaves it standing.
    if (kind != INV_DRAG_BOOK && cellBagSlot != ITEM_BAG_SLOTS)
        answer = INV_ANSWER_HOVER;
    // An item that cannot be equipped never goes into the bag worn in slot 4.
    auto bagSlot4Rule = [&] {
        // Runs after the move and equip rules, so it also takes back an answer they have given,
        // including the hover answer.
        if (cellBagSlot == 4 && !CanEquip(dragged))
            answer = INV_ANSWER_NONE;
    };
    switch (kind) {
        case INV_DRAG_BOOK:
            if (!cell.item && dragged)
                answer = INV_ANSWER_MOVE;
            break;
        case INV_DRAG_ITEM:
            if (!ItemCliValidate(dragged))
                return INV_ANSWER_NONE;
            // Equipping is tried first: a cell whose mask shares a bit with the item's slots takes
            // it as worn, unless the cell is locked. If that fails, the cell may still accept the
            // item as plain storage.
            if (CanEquip(dragged) && (ItemCliGetEquipSlotMask(dragged) & cell.equipMask) &&
                !(cell.flags & INV_CELL_LOCKED)) {
                answer = INV_ANSWER_EQUIP;
            }
            else if (cell.flags & INV_CELL_ITEMS) {
                const bool own = dragged == cell.item;
                const bool worn = ItemCliGetEquipSlot(dragged) != ITEM_EQUIP_SLOTS;
                // An item is not moved onto itself. A worn item is also refused by an occupied
                // cell flagged INV_CELL_NO_WORN, while an empty cell with the same flag accepts
                // it.
                if (!own && !(cell.item && (cell.flags & INV_CELL_NO_WORN) && worn)) {
                    answer = INV_ANSWER_MOVE;
                    if (candidate)
                        *candidate = dragged;
                }
            }
            bagSlot4Rule();
            break;
        case INV_DRAG_BAG_ITEM: {
            // Breaking out instead of returning keeps the hover answer for a bag held over its own
            // cell.
            if (!ItemCliValidate(dragged) || dragged == cell.item)
                break;
            uint32_t slot, count;
            BagOf(dragged, &slot, &count);
            // Cells say separately whether they take empty and filled bags. A bag with no items
            // needs INV_CELL_EMPTY_BAGS and one with three needs INV_CELL_FULL_BAGS; otherwise the
            // starting answer stays.
            if (((cell.flags & INV_CELL_EMPTY_BAGS) && !count) || ((cell.flags & INV_CELL_FULL_BAGS) && count))
                answer = INV_ANSWER_MOVE;
            bagSlot4Rule();
            break;
        }
        case INV_DRAG_TRADE_CART:
            // An offered item never left its bag: a bag cell takes it back out of the
            // offer (the cart drops it on this answer) and nothing moves.
            if ((cell.flags & INV_CELL_ITEMS) && ItemCliValidate(dragged) &&
                ItemCliGetBagSlot(dragged) <= CARRIED_BAG_LAST) {
                answer = INV_ANSWER_ACCEPT;
            }
            break;
        case INV_DRAG_COMPONENT:
            // Both items must be described before the upgrade rule is asked. A component flagged
            // DATA_COMPONENT_STRICT additionally needs a target flagged DATA_TARGET_OPEN.
            if (other && Detailed(cell.item) && Detailed(dragged) && ItemCliCanApplyUpgrade(cell.item, dragged) &&
                (!(DataFlags(dragged) & DATA_COMPONENT_STRICT) || (DataFlags(cell.item) & DATA_TARGET_OPEN))) {
                answer = INV_ANSWER_UPGRADE;
            }
            break;
        case INV_DRAG_DYE:
            if (cell.item && GmDyeCanDye(cell.item))
                answer = INV_ANSWER_DYE;
            break;
        case INV_DRAG_TOOL:
            if (other)
                answer = INV_ANSWER_TOOL;
            break;
        case INV_DRAG_SALVAGE:
            // This replaces even a hover answer, so a bag that cannot be salvaged answers none
            // under a salvage tool.
            if (other && Detailed(dragged))
                answer = InvSalvageAnswer(ItemCliGetModifierArg606(dragged), cell.item);
            break;
        default:
            break;
    }
    return answer;
}

// Turns a drag kind and an answer into a cursor: the art, whether the refusal mark is shown and
// whether the drag's own texture is laid over it.
InvCursor InvSlotDragCursor (uint32_t kind, uint32_t answer) {
    switch (kind) {
        case INV_DRAG_ITEM:
        case INV_DRAG_BAG_ITEM:
            // Hovering is a nonzero answer, so an item over a bag in use shows the accepting
            // cursor even though letting go there does nothing.
            return answer ? InvCursor{ INV_CURSOR_ITEM, false, false } : InvCursor{ INV_CURSOR_NO_ITEM, true, false };
        case INV_DRAG_COMPONENT:
        case INV_DRAG_DYE:
        case INV_DRAG_TOOL:
        case INV_DRAG_TARGETED:
            return { INV_CURSOR_TARGETED, !answer, true };
        case INV_DRAG_SALVAGE:
            if (answer == INV_ANSWER_SALVAGE_RARE)
                return { INV_CURSOR_SALVAGE_RARE, false, false };
            // Salvage lists the accepted answers by name, so any answer other than hover or the
            // plain salvage one shows the refusal mark; the rare answer was handled above.
            return { INV_CURSOR_SALVAGE, answer != INV_ANSWER_HOVER && answer != INV_ANSWER_SALVAGE, false };
        default:
            ASSERT(!"a drag kind no cell starts");
            return { 0, false, false };
    }
}

// Translates the cell's flags and state into the flags of the item image. It depends on its
// arguments alone, so Display can call it again after any change.
uint32_t InvSlotDisplayFlags (uint32_t cellFlags, bool dropHighlight, bool dragging, bool traded, uint32_t background,
        bool empty) {
    uint32_t flags = 0;
    if (cellFlags & 0x20)
        flags |= 0x40;
    if (cellFlags & 0x40)
        flags |= 0x80;
    if (cellFlags & INV_CELL_HAND)
        flags |= 0x100;
    if (cellFlags & INV_CELL_MARKER)
        flags |= 0x20;
    if ((cellFlags & INV_CELL_HIGHLIGHT) || dropHighlight)
        flags |= 0x800;
    if (dragging || traded)
        flags |= 0x1000;
    // A dragged or traded cell gets none of the low bits. Otherwise the first match decides: not
    // in effect gives 6 whatever the background, backgrounds 13 and 16 give 3 even with an item,
    // and another background gives 1 while the cell is empty.
    if (!(flags & 0x1000)) {
        if (cellFlags & INV_CELL_NOT_IN_EFFECT)
            flags |= 6;
        else if (background == 13 || background == 16)
            flags |= 3;
        else if (empty && background != INV_BACKGROUND_NONE)
            flags |= 1;
    }
    return flags;
}

uint32_t InvComponentKind (uint32_t componentFlags) {
    // The order matters when several bits are set: a component with both 0x10000 and 0x100000 is
    // kind 0, and InvComponentSound ranks these two bits the same way.
    if (componentFlags & 0x10000)
        return 0;
    if (componentFlags & 0x100000)
        return 1;
    if (componentFlags & DATA_COMPONENT_STRICT)
        return 2;
    return 3;
}

uint32_t InvComponentSound (uint32_t upgradeTarget, uint32_t componentFlags) {
    struct Row {
        // Two target types can share a row; a row for one type repeats it. Target 32 with flag
        // 0x100000 finds the row for 27 and 32 and plays 144772, while a target outside the table
        // falls back to the plain sound.
        uint32_t kinds[2];
        uint32_t sounds[2];     // flag 0x10000; 0x100000 without 0x10000
    };
    static const Row s_rows[] = {
        { { 2, 2 }, { 144763, 144764 } },
        { { 5, 5 }, { 144765, 144766 } },
        { { 15, 15 }, { 144767, 144768 } },
        { { 26, 26 }, { 144769, 144770 } },
        { { 27, 32 }, { 144771, 144772 } },
        { { 35, 36 }, { 144770, 144770 } },
    };
    const uint32_t plain = 144762;
    const int column = componentFlags & 0x10000 ? 0 : componentFlags & 0x100000 ? 1 : -1;
    if (column < 0)
        return plain;
    for (const Row & row : s_rows)
        if (upgradeTarget == row.kinds[0] || upgradeTarget == row.kinds[1])
            return row.sounds[column];
    return plain;
}

//===========================================================================
// The cell
//===========================================================================
namespace {

class CInvSlot : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    ~CInvSlot ();

private:
    void Display ();
    void SetItem (uint32_t item);
    void Draw (const FrameRenderMsg & render);
    void Press (const FrameMouseMsg & mouse);
    void Move (const FrameMouseMsg & mouse);
    void Drop (const FrameDragMsg & drag);
    uint32_t Query (const FrameDragMsg & drag);
    void EndDragState ();
    void Notify (uint32_t id, uintptr_t value1 = 0, uintptr_t value2 = 0) {
        FrameNotifyParent(m_frameId, id, value1, value2);
    }
    InvCell Cell () const {
        return { m_item, m_flags, m_equipMask };
    }

    uint32_t    m_background = INV_BACKGROUND_NONE;
    FramePointF m_press = { 0, 0 };
    // Set between a press and its release while no drag has begun. It separates a click from the
    // end of a drag, because Move clears it when the drag starts.
    bool        m_pressed = false;
    bool        m_dragging = false;
    // Owned by the cell: a duplicate of the texture it was handed for a targeted use.
    HGrTexture  m_overlay = nullptr;
    uint32_t    m_equipMask = 0;
    uint32_t    m_item = 0;
    uint32_t    m_flags = 0;
    bool        m_highlight = false;
    bool        m_traded = false;
    // The dragged item that last met the plain move rule here. The hover timer checks it before it
    // lets the bag in this cell open.
    uint32_t    m_candidate = 0;
};

CInvSlot::~CInvSlot () {
    // EndDragState releases the overlay after a normal drag; this covers a cell destroyed while it
    // still holds one.
    GrTextureDestroy(m_overlay);
}

void CInvSlot::Display () {
    // Every member passed here affects the picture, so each place that changes one of them has to
    // call Display afterwards.
    const uint32_t flags = InvSlotDisplayFlags(m_flags, m_highlight, m_dragging, m_traded, m_background, !m_item);
    FrameSendMsg(m_frameId, GM_ITEM_MSG_SET_FLAGS, (void *)(uintptr_t)flags, nullptr);
    FrameInvalidateContent(m_frameId);
}

void CInvSlot::SetItem (uint32_t item) {
    m_item = item;
    // The trade mark belonged to the item shown before, so it is dropped with it. Display comes
    // last because the flags depend on whether the cell is now empty.
    m_traded = false;
    const GmCtlItemSet set = { 0, item, GM_CTL_ITEM_INVENTORY };
    FrameSendMsg(m_frameId, GM_ITEM_MSG_SET_ITEM, (void *)&set, nullptr);
    InvSlotShowItemCursor(m_frameId, item);
    Display();
}

void CInvSlot::Draw (const FrameRenderMsg & render) {
    if (!(render.layers & 1u << BACKGROUND_LAYER) || !s_backgrounds)
        return;
    // In these states the cell draws no background: while its item is dragged or offered in trade,
    // when it is not in effect, or when no background was set.
    if (m_dragging || m_traded || (m_flags & INV_CELL_NOT_IN_EFFECT) || m_background == INV_BACKGROUND_NONE)
        return;
    // Backgrounds 13 and 16 are drawn beneath an item as well; the others show in an empty cell
    // only. InvSlotDisplayFlags singles out the same two numbers.
    if (m_background != 13 && m_background != 16 && m_item)
        return;
    FrameContentAddImage(m_frameId, s_backgrounds, m_background, render.frame, BACKGROUND_LAYER, nullptr);
}

void CInvSlot::Press (const FrameMouseMsg & mouse) {
    if (mouse.button != 0)
        return;
    // A double press on an item is reported at once and does not arm m_pressed, so this press
    // leads to neither a click nor a drag. The point is a local variable, valid for the receiver
    // only during the call.
    if (mouse.flag && m_item) {
        FramePointF point = { mouse.x, mouse.y };
        Notify(INV_SLOT_NOTIFY_DOUBLE, (uintptr_t)&point, m_item);
        return;
    }
    m_press = { mouse.x, mouse.y };
    m_pressed = true;
}

void CInvSlot::Move (const FrameMouseMsg & mouse) {
    if (!m_pressed || m_dragging)
        return;
    const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
    // Moving by 2 and 2 gives 8 and starts nothing, while 3 and 0 gives 9 and does. The distance
    // counts from the press point, so slow movement adds up. An empty or locked cell starts no
    // drag.
    if (dx * dx + dy * dy < DRAG_DISTANCE_SQUARED || !m_item || (m_flags & INV_CELL_LOCKED))
        return;
    m_dragging = true;
    // Cleared so that the button's release at the end of the drag is not reported as a click.
    m_pressed = false;
    InvSlotBeginDrag(m_frameId, m_item);
    Display();
}

void CInvSlot::EndDragState () {
    m_dragging = false;
    m_pressed = false;
    GrTextureDestroy(m_overlay);
    // Set to null after the release so the destructor does not free the texture a second time, and
    // so the assertion for the next targeted use holds.
    m_overlay = nullptr;
    Display();
}

uint32_t CInvSlot::Query (const FrameDragMsg & drag) {
    uint32_t candidate = 0;
    const uint32_t answer = InvSlotDropAnswer(Cell(), drag.value, drag.data, &candidate);
    // Recorded even if the rule for bag slot 4 has since turned the answer into a refusal; the
    // timer needs the item in exactly that case.
    if (candidate)
        m_candidate = candidate;
    // Hovering offers to open a bag and not to take the drop, so it does not light up the cell.
    // The picture is renewed only when the highlight changes, as queries repeat during a drag.
    const bool highlight = answer && answer != INV_ANSWER_HOVER;
    if (highlight != m_highlight) {
        m_highlight = highlight;
        Display();
    }
    return answer;
}

void CInvSlot::Drop (const FrameDragMsg & drag) {
    // The answer that came with the drop is used when there is one; otherwise the rules are asked
    // again, which may set the highlight that the end of this method clears.
    const uint32_t answer = drag.answer ? *(const uint32_t *)drag.answer : Query(drag);
    const uint32_t dragged = drag.data ? *(const uint32_t *)drag.data : 0;
    const uint32_t split = (drag.modifiers & 4) ? 1 : 0;
    // The item may have vanished or be the cell's own since the answer was given, so the cases
    // that act on two items test this again before they send anything.
    const bool other = m_item && dragged != m_item && ItemCliValidate(dragged);
    if (answer && answer != INV_ANSWER_HOVER) {
        switch (drag.value) {
            case INV_DRAG_BOOK:
                Notify(INV_SLOT_NOTIFY_BOOK, (uintptr_t)drag.data);
                break;
            case INV_DRAG_ITEM:
                // The same drag kind leads to two requests, told apart by the answer. Modifier bit
                // 4 travels along as 1 with a move, and equipping ignores it.
                if (answer == INV_ANSWER_EQUIP)
                    Notify(INV_SLOT_NOTIFY_EQUIP, dragged);
                else if (m_flags & INV_CELL_ITEMS)
                    Notify(INV_SLOT_NOTIFY_MOVE, dragged, split);
                break;
            case INV_DRAG_BAG_ITEM:
                Notify(INV_SLOT_NOTIFY_MOVE, dragged, split);
                break;
            case INV_DRAG_COMPONENT:
                if (other) {
                    const uint32_t flags = DataFlags(dragged);
                    InvPlaySound(InvComponentSound(ItemCliGetUpgradeTarget(dragged), flags));
                    // The kind comes from the component's flags, followed by the target and then
                    // the component. The array is local, so receivers must take what they need
                    // during the broadcast.
                    uint32_t request[4] = { 0, InvComponentKind(flags), m_item, dragged };
                    FrameBroadcastMsg(INV_UI_MSG_UPGRADE, request, nullptr);
                }
                break;
            case INV_DRAG_DYE:
                if (other) {
                    // A type that belongs to no equipment slot is dyed at once. Anything wearable
                    // is instead broadcast as a pair of dye and target, and no dye request is sent
                    // from here.
                    if (ItemCliTypeGetSlotKind(TypeOf(m_item)) == ITEM_EQUIP_SLOTS) {
                        ItemCliDyeItem(m_item, 1, &dragged);
                        InvPlaySound(INV_SOUND_DYE_DONE);
                    }
                    else {
                        uint32_t request[2] = { dragged, m_item };
                        FrameBroadcastMsg(INV_UI_MSG_DYE, request, nullptr);
                    }
                }
                break;
            case INV_DRAG_TOOL:
                if (other) {
                    ItemCliApplyItem(dragged, m_item);
                    InvPlaySound(INV_SOUND_TOOL);
                }
                break;
            case INV_DRAG_SALVAGE:
                if (other) {
                    // Target first, then tool. The broadcast goes out before message 125, so the
                    // pair is on record before the server can answer the request.
                    uint32_t request[2] = { m_item, dragged };
                    FrameBroadcastMsg(INV_UI_MSG_SALVAGE, request, nullptr);
                    ItemCliSendMsg125(dragged, ItemCliGetInventoryId(m_item), m_item);
                    InvPlaySound(INV_SOUND_TOOL);
                }
                break;
            default:
                break;
        }
    }
    // Also reached after a refused or hovering drop, so the highlight ends with the drop whatever
    // came of it.
    if (m_highlight) {
        m_highlight = false;
        Display();
    }
}

uint32_t CInvSlot::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // Cases that break go on to the base handling at the end, which is how the item image still
    // gets creation, drawing and mouse messages. Cases that return 0 end the message here.
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            if (!s_cells++) {
                ASSERT(!s_backgrounds && "!s_backgrounds");
                s_backgrounds = UiArtCreateImageList(GmInvCellImages());
            }
            FrameSetDragTarget(m_frameId, true);
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
            break;
        case FRAME_MSG_CREATED:
            Display();
            break;
        case FRAME_MSG_DESTROY:
            // The cell is the source of the drag, so a drag still running has to be cancelled
            // before the cell goes away.
            if (m_dragging)
                FrameDragCancel();
            ASSERT(s_cells && "s_cells");
            if (!--s_cells) {
                FrameImageListDestroy(s_backgrounds);
                s_backgrounds = nullptr;
            }
            break;
        case FRAME_MSG_RENDER:
            Draw(*(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_BUTTON_DOWN:
            Press(*(const FrameMouseMsg *)data);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            Move(*(const FrameMouseMsg *)data);
            break;
        case FRAME_MSG_BUTTON_UP: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (mouse.button != 0)
                break;
            // A click needs the press and the release on this cell with no drag between them. The
            // flag is cleared before the pane is told, so the pane finds the cell at rest.
            if (m_pressed && !m_dragging && mouse.over) {
                FramePointF point = { mouse.x, mouse.y };
                m_pressed = false;
                Notify(INV_SLOT_NOTIFY_CLICK, (uintptr_t)&point);
            }
            m_pressed = false;
            break;
        }
        case FRAME_MSG_DRAG_END:
            // Removes the picture made by InvSlotBeginDrag. The cell returns to its resting state
            // and cursor before the pane hears of the end.
            FrameDragDestroyFrame();
            EndDragState();
            InvSlotShowItemCursor(m_frameId, m_item);
            Notify(INV_SLOT_NOTIFY_DRAG_END);
            return 0;
        case FRAME_MSG_DRAG_MOVE: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            // In this message drag.answer is the answer itself, whereas the drop and query
            // messages carry the address of one.
            InvSlotShowDragCursor(m_frameId, drag.value, (uint32_t)drag.answer, m_overlay);
            return 0;
        }
        case FRAME_MSG_DROP:
            Drop(*(const FrameDragMsg *)data);
            return 0;
        case FRAME_MSG_DROP_HOVER:
            // Entering with data starts the half-second wait that can open a bag. Leaving stops
            // it, so passing over quickly opens nothing, and also drops the highlight.
            if (data) {
                FrameTimerSet(m_frameId, HOVER_TIMER, HOVER_OPEN_SECONDS);
            }
            else {
                FrameTimerKill(m_frameId, HOVER_TIMER);
                if (m_highlight) {
                    m_highlight = false;
                    Display();
                }
            }
            return 0;
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            const uint32_t answer = Query(drag);
            if (drag.answer)
                *(uint32_t *)drag.answer = answer;
            return 0;
        }
        case FRAME_MSG_TIMER: {
            uint32_t slot, count;
            BagOf(m_item, &slot, &count);
            // Mirrors the rule for bag slot 4 in InvSlotDropAnswer: that bag is not opened for an
            // item that may not go into it.
            if (slot == 4 && m_candidate && !CanEquip(m_candidate))
                return 0;
            Notify(INV_SLOT_NOTIFY_HOVER, m_item);
            return 0;
        }
        case INV_SLOT_MSG_TARGETED: {
            const InvTargetedUse & use = *(const InvTargetedUse *)data;
            // An overlay still held would be lost by the assignment below, so the previous drag
            // must have ended through EndDragState.
            ASSERT(!m_overlay && "!m_dragOverlayTexture");
            m_overlay = use.texture ? GrTextureDuplicate(use.texture) : nullptr;
            m_dragging = true;
            Display();
            const uint32_t item = m_item;
            // A targeted use follows the pointer without a held button and drops on the next
            // press. Its payload is this cell's item, the one being used on the target.
            FrameDragBegin(m_frameId, 0, FRAME_DRAG_DROP_ON_PRESS, use.kind, &item, sizeof(item));
            return 0;
        }
        case INV_SLOT_MSG_BACKGROUND:
            m_background = (uint32_t)(uintptr_t)data;
            Display();
            return 0;
        case INV_SLOT_MSG_EQUIP_MASK:
            m_equipMask = (uint32_t)(uintptr_t)data;
            return 0;
        case INV_SLOT_MSG_FLAGS:
            // The dragging bit is stripped because the cell tracks that state itself in
            // m_dragging; the pane's value cannot overrule it.
            m_flags = (uint32_t)(uintptr_t)data & ~INV_CELL_DRAGGING;
            Display();
            return 0;
        case INV_SLOT_MSG_KEY:
            FrameSendMsg(m_frameId, GM_ITEM_MSG_SET_KEY, data, nullptr);
            FrameInvalidateContent(m_frameId);
            return 0;
        case INV_SLOT_MSG_ITEM:
            SetItem((uint32_t)(uintptr_t)data);
            return 0;
        case INV_SLOT_MSG_TRADED:
            m_traded = data != nullptr;
            Display();
            return 0;
        case UI_MSG_ITEM_BAG_LEFT: {
            const uint32_t * words = (const uint32_t *)data;
            // The second word names the item that left its bag. If it is the one being dragged
            // from here, the drag would carry an item no longer in place, so it is cancelled.
            if (words && m_item && words[1] == m_item && m_dragging)
                FrameDragCancel();
            return 0;
        }
        case UI_MSG_ITEM_ICON_CHANGED:
            if (m_item && (uint32_t)(uintptr_t)data == m_item)
                FrameInvalidateContent(m_frameId);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

bool SlotPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Static because its address is handed out as the creation parameter and must still be valid
    // after this function returns.
    static const GmCtlItemCreate s_empty = { 0, 0, 0, GM_CTL_ITEM_INVENTORY };
    // Only the question for the base class is answered here, which makes the item image the base
    // of each cell. False lets all other messages go on to CInvSlot.
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    base.baseProc = GmCtlItemImageProc;
    base.baseParam = (void *)&s_empty;
    *answer = 0;
    return true;
}

} // namespace

uint32_t InvSlotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvSlot, SlotPre>(hdr, data, result);
}

void InvSlotBeginDrag (FrameId source, uint32_t item) {
    const GmCtlItemCreate image = { item, 0, 0, GM_CTL_ITEM_INVENTORY };
    // The picture is one cell in size with its hot spot at half the width and height, so it hangs
    // centred on the pointer. It is freed when the drag end message reaches the cell.
    FrameDragCreateFrame(0, GmCtlItemImageProc, (void *)&image, { INV_CELL_WIDTH, INV_CELL_HEIGHT },
        { INV_CELL_WIDTH / 2, INV_CELL_HEIGHT / 2 });
    // The type chooses the drag kind, so a bag follows the separate rules for empty and filled
    // bags in InvSlotDropAnswer.
    FrameDragBegin(source, 0, 0, TypeOf(item) == ITEM_TYPE_BAG ? INV_DRAG_BAG_ITEM : INV_DRAG_ITEM, &item,
        sizeof(item));
}

namespace {

// The drag cursor a cell shows now: made again only when the answer changes it, not on
// every move.
struct ShownDragCursor {
    FrameId    source = 0;
    InvCursor  cursor = {};
    HGrTexture overlay = nullptr;
};
// A single record for all cells; it names the cell it belongs to, so a drag from another cell does
// not match it. The overlay is kept for comparison and is not owned here.
ShownDragCursor s_dragCursor;

} // namespace

void InvSlotShowItemCursor (FrameId cell, uint32_t item) {
    // The cell's cursor is about to be replaced, so the record must be forgotten. Otherwise the
    // next drag with the same cursor would count as unchanged and keep the resting cursor.
    if (s_dragCursor.source == cell)
        s_dragCursor = {};
    if (!item) {
        FrameClearCursor(cell);
        return;
    }
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(INV_CURSOR_OVER_ITEM, path);
    FrameSetCursorFile(cell, path, CURSOR_HOT_SPOT);
}

void InvSlotShowDragCursor (FrameId source, uint32_t kind, uint32_t answer, HGrTexture overlay) {
    const InvCursor cursor = InvSlotDragCursor(kind, answer);
    ShownDragCursor & shown = s_dragCursor;
    const bool same = shown.source == source && shown.overlay == overlay && shown.cursor.art == cursor.art
        && shown.cursor.refused == cursor.refused && shown.cursor.overlay == cursor.overlay;
    if (!same) {
        shown = { source, cursor, overlay };
        wchar_t path[FILE_ID_MAX_PATH], mark[FILE_ID_MAX_PATH];
        FileIdToPath(cursor.art, path);
        FileIdToPath(INV_CURSOR_REFUSED, mark);
        // The texture is used only when this cursor asks for an overlay. Layers are set up when
        // there is a texture or a refusal mark to add; a plain cursor needs just its file.
        const HGrTexture picture = cursor.overlay ? overlay : nullptr;
        if (picture || cursor.refused)
            FrameSetCursorLayers(source, path, picture, cursor.refused ? mark : nullptr, CURSOR_HOT_SPOT);
        else
            FrameSetCursorFile(source, path, CURSOR_HOT_SPOT);
    }
    // Done on every call, also when the cursor is unchanged and the setup above was skipped.
    FrameCursorActivate(source);
}
