// The inventory window (see inv.h): the hero selector, the equipment pane of the chosen
// agent, the bags bar and one open bag pane; it cooperates with the aggregate pane
// through its dialog host (notifications 7 and 8, messages 70 and 71).
#include "vd/ui/game/inventory/gminvlocal.h"
#include <initializer_list>
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmposseroster.h"

namespace {

// One past the last bag slot, so it can't be taken for a slot.
const uint32_t NO_BAG             = ITEM_BAG_SLOTS;
// Keys 178 to 181 open bags 0 to 3, the bag being the key less 178; bag 4 has no key here.
const uint32_t KEY_OPEN_BAG_FIRST = 178;
const uint32_t KEY_OPEN_BAG_LAST  = 181;
const uint32_t KEY_FLAGS          = 4;
const uint32_t PANE_STYLES        = 0x300;
const uint32_t TEXT_INVENTORY     = 849;
const uint32_t TEXT_AGENT_INVENTORY = 51772;
const uint32_t PREF_NONE_LEGACY   = 22;

// A bag pane is a child whose code is its bag slot, so the selected slot is all the state needed
// to find the open pane. Clicks, keys and messages end in SelectBag, which opens, replaces or
// closes the pane, while Stack lays out whichever children exist and are shown.
struct InvWindow : public UiCtlInstance {
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;

    // May still name a pane that has destroyed itself, so the child is looked up and tested before
    // use.
    uint32_t selected = NO_BAG;
};

// The parent answers through the pointer in value2 during the call; if it doesn't, the aggregate
// pane counts as closed.
bool AggregateOpen (FrameId window) {
    uint32_t open = 0;
    FrameNotifyParent(window, INV_NOTIFY_ASK_AGGREGATE, 0, (uintptr_t)&open);
    return open != 0;
}

// Only the carried bag slots open here: their child codes are the panes' (a stored
// preference naming another slot would otherwise collide with the bags bar or others).
bool HasBag (uint32_t bagSlot) {
    return bagSlot < INV_BAR_CELLS && ItemCliHasPlayerInventory() && ItemCliInvGetBagItem((int)bagSlot) != 0;
}
// Every inventory's changes are broadcast with the inventory's id as the first word; this lets
// through the player's own and turns down null data.
bool PlayerInventory (const uint32_t * words) {
    return words && ItemCliHasPlayerInventory() && words[0] == ItemCliGetPlayerInventoryId();
}

void Relayout (FrameId window) {
    FrameInvalidateLayout(window);
    FrameUpdateLayout(window);
}

// remember false: bag 4 opened in place of the aggregate pane, which leaves the bag the
// player chose remembered for when the aggregate pane closes.
void SelectBag (InvWindow & w, uint32_t bagSlot, bool remember = true) {
    // The pane may be gone already: it destroys itself when its bag is swapped or removed.
    if (w.selected != NO_BAG)
        if (const FrameId pane = FrameGetChild(w.m_frameId, w.selected))
            FrameDestroy(pane);
    // Asking for the selected slot closes it, so a caller that only wants it open must compare
    // with w.selected first. A slot without a bag closes the open pane too. Closing doesn't touch
    // the remembered preference.
    if (bagSlot == w.selected || !HasBag(bagSlot)) {
        w.selected = NO_BAG;
        FrameSendMsg(FrameGetChild(w.m_frameId, INV_CHILD_BAGS), INV_BAGS_MSG_HIGHLIGHT, (void *)(uintptr_t)NO_BAG, nullptr);
        Relayout(w.m_frameId);
        return;
    }
    w.selected = bagSlot;
    FrameSendMsg(FrameGetChild(w.m_frameId, INV_CHILD_BAGS), INV_BAGS_MSG_HIGHLIGHT, (void *)(uintptr_t)bagSlot, nullptr);
    Relayout(w.m_frameId);
    // A pane hidden by a hover during a drag may still exist under this code; it is shown again
    // instead of a second child being created with the same code.
    if (const FrameId hidden = FrameGetChild(w.m_frameId, bagSlot))
        FrameShow(hidden, true);
    else
        FrameCreate(w.m_frameId, PANE_STYLES, bagSlot, InvBagProc, (void *)(uintptr_t)bagSlot, nullptr);
    Relayout(w.m_frameId);
    FrameNotifyParent(w.m_frameId, INV_NOTIFY_BAG_OPENED, bagSlot, 0);
    if (remember)
        PrefSetValue(INV_PREF_LAST_BAG, bagSlot + 1);
}

// The preference holds the slot plus one, so that 0 can mean nothing stored: bag 0 is kept as 1
// and bag 3 as 4. The value 22, which is NO_BAG plus one, also reads as none.
uint32_t RememberedBag () {
    const uint32_t value = PrefGetValue(INV_PREF_LAST_BAG);
    return value && value != PREF_NONE_LEGACY ? value - 1 : NO_BAG;
}

void ShowAgent (InvWindow & w, uint32_t agent) {
    // A selector that has chosen nobody (its party not yet heard of) leaves the player's
    // own equipment on show rather than none.
    if (!agent)
        agent = CharCliAgentGetControlled();
    FrameSendMsg(FrameGetChild(w.m_frameId, INV_CHILD_EQUIPMENT), INV_EQUIPMENT_MSG_SHOW, (void *)(uintptr_t)agent,
        nullptr);
    // No character is controlled yet, so there is no name to put in the title.
    if (!agent) {
        FrameSetTitle(w.m_frameId, TextFromId(TEXT_INVENTORY));
        return;
    }
    // The name may be null; the encoded title then gets an empty string in its place.
    const wchar_t * name = CharCliAgentGetName(agent);
    FrameSetTitle(w.m_frameId, TextEncode(TEXT_AGENT_INVENTORY, TEXT_PARAM_CODED_FIRST, TextFromId(TEXT_INVENTORY),
        TEXT_PARAM_CODED_FIRST + 1, name ? name : L"", 0));
}

// The hero selector needs the controlled character: a window opened before it is known
// (a remembered window at a map's start) adds it when it is.
void AddHeroSelector (InvWindow & w) {
    // Called from Create and again whenever the controlled character changes, so the child test
    // keeps it from adding a second selector.
    if (CharCliAgentGetControlled() && !FrameGetChild(w.m_frameId, INV_CHILD_HEROES))
        FrameCreate(w.m_frameId, PANE_STYLES, INV_CHILD_HEROES, GmPosseRosterProc, nullptr, nullptr);
}

// The agent starts as the controlled character, which stands when there is no selector to
// overwrite it.
void ShowSelected (InvWindow & w) {
    uint32_t agent = CharCliAgentGetControlled();
    if (const FrameId heroes = FrameGetChild(w.m_frameId, INV_CHILD_HEROES))
        FrameSendMsg(heroes, POSSE_MSG_GET_SELECTION, &agent, nullptr);
    ShowAgent(w, agent);
}

// The order matters: SelectBag sends the highlight to the bags bar and ShowSelected sends the
// agent to the equipment pane, so both must exist first. Nothing is selected at this point, so
// SelectBag can't close a bag by toggling.
void Create (InvWindow & w) {
    FrameCreate(w.m_frameId, PANE_STYLES, INV_CHILD_BAGS, InvBagsProc, nullptr, nullptr);
    FrameCreate(w.m_frameId, PANE_STYLES, INV_CHILD_EQUIPMENT, InvEquipmentProc, nullptr, nullptr);
    FrameCreate(w.m_frameId, PANE_STYLES, INV_CHILD_SEPARATOR, UiCtlGapProc, nullptr, nullptr);
    AddHeroSelector(w);
    const uint32_t remembered = RememberedBag();
    const bool aggregate = AggregateOpen(w.m_frameId);
    if (remembered != NO_BAG && !aggregate)
        SelectBag(w, remembered);
    else if (aggregate)
        SelectBag(w, 4, false);
    ShowSelected(w);
    for (uint32_t key = KEY_OPEN_BAG_FIRST; key <= KEY_OPEN_BAG_LAST; ++key)
        FrameRegisterKey(w.m_frameId, key, KEY_FLAGS);
    FrameSubscribeMsg(w.m_frameId, UI_MSG_ITEM_BAGS_SWAPPED);
    FrameSubscribeMsg(w.m_frameId, UI_MSG_ITEM_BAG_DETACHED);
    FrameSubscribeMsg(w.m_frameId, CHAR_UI_MSG_CONTROLLED);
}

void ChildNotify (InvWindow & w, const FrameNotifyMsg & note) {
    const uint32_t bag = (uint32_t)note.value1;
    switch (note.childCode) {
        case INV_CHILD_BAGS:
            if (note.notifyId == INV_BAGS_NOTIFY_OPEN) {
                // Bag 4 may be open beside the aggregate pane; opening another bag closes that
                // pane first.
                if (bag != 4)
                    FrameNotifyParent(w.m_frameId, INV_NOTIFY_CLOSE_AGGREGATE, 0, 0);
                // Compared only after the notification: if the parent answers it with
                // INV_MSG_AGGREGATE_CLOSED, the remembered bag is opened meanwhile, and selecting
                // that one again would close it. A click on the bag already open does nothing.
                if (bag != w.selected)
                    SelectBag(w, bag);
            }
            else if (note.notifyId == INV_BAGS_NOTIFY_HOVER) {
                // Hovering never closes: the open bag, a slot without a bag and an open aggregate
                // pane are all left alone.
                if (bag == w.selected || !HasBag(bag) || AggregateOpen(w.m_frameId))
                    break;
                // The open pane may be the drag's source: hidden, it lives until the drag ends.
                if (w.selected != NO_BAG)
                    FrameShow(FrameGetChild(w.m_frameId, w.selected), false);
                // Cleared before SelectBag, which would otherwise destroy the pane just hidden.
                // Dragging from bag 0 over bag 2 hides pane 0 and creates pane 2; hovering back
                // over bag 0 finds the hidden pane and shows it again.
                w.selected = NO_BAG;
                Relayout(w.m_frameId);
                SelectBag(w, bag);
            }
            break;
        case INV_CHILD_EQUIPMENT:
            if (note.notifyId == 6)
                FrameNotifyParent(w.m_frameId, INV_NOTIFY_EQUIP_SETS, 0, 0);
            else if (note.notifyId == 7)
                FrameNotifyParent(w.m_frameId, INV_NOTIFY_PVP_ITEM, 0, 0);
            break;
        case INV_CHILD_HEROES:
            if (note.notifyId == POSSE_NOTIFY_SELECTED)
                ShowAgent(w, (uint32_t)note.value1);
            break;
        default:
            // Child codes 0 to 4 are the bag panes; other codes are ignored.
            if (note.childCode > 4)
                break;
            if (note.notifyId == INV_BAG_NOTIFY_DRAG_END) {
                // The panes that hovering hid were kept for the drag; now all but the selected one
                // can go.
                for (uint32_t slot = 0; slot <= 4; ++slot)
                    if (slot != w.selected)
                        if (const FrameId pane = FrameGetChild(w.m_frameId, slot))
                            FrameDestroy(pane);
            }
            else if (note.notifyId == INV_BAG_NOTIFY_RESIZED) {
                Relayout(w.m_frameId);
            }
            break;
    }
}

// Children above the bag panes set the width; from the top: heroes, a gap of 2, the
// separator, the equipment, a gap of 5, the bags bar, then a gap of 8 and the open bag.
FrameSizeF Stack (const InvWindow & w, float width, float height, bool place) {
    float content = 0;
    FrameSizeF sizes[10] = {};
    // First pass: the widest of these three sets the content width. The heroes and the open bag
    // have no say in it and are measured later against the result.
    for (uint32_t code : { INV_CHILD_BAGS, INV_CHILD_EQUIPMENT, INV_CHILD_SEPARATOR }) {
        if (const FrameId child = FrameGetChild(w.m_frameId, code)) {
            FrameMeasure(child, &sizes[code], { width, 0 });
            content = sizes[code].w > content ? sizes[code].w : content;
        }
    }
    // A given width only narrows: content of 200 becomes 150 in a width of 150 but stays 200 in
    // 300. A width of 0 sets no limit.
    if (width > 0 && width < content)
        content = width;
    struct Part { uint32_t code; float gapBefore; };
    const Part parts[] = {
        { INV_CHILD_HEROES, 0 }, { INV_CHILD_SEPARATOR, 2 }, { INV_CHILD_EQUIPMENT, 0 }, { INV_CHILD_BAGS, 5 },
        { w.selected, 8 },
    };
    float top = 0;
    for (const Part & part : parts) {
        const FrameId child = part.code < NO_BAG || part.code >= INV_CHILD_BAGS ? FrameGetChild(w.m_frameId, part.code) : 0;
        // A missing or hidden part takes no height, and its gap goes with it.
        if (!child || !FrameIsShown(child))
            continue;
        // Sizes from the first pass are reused for codes 5 to 9. The heroes, a bag pane and
        // anything still without a height are measured here at the final width.
        FrameSizeF size = sizes[part.code < 10 && part.code > 4 ? part.code : 0];
        if (part.code == INV_CHILD_HEROES || part.code < 5 || !size.h)
            FrameMeasure(child, &size, { content, 0 });
        top += part.gapBefore;
        // Rectangles count up from the bottom while the stack is built from the top: at a height
        // of 500, with 100 used, a part 50 high starts at 350. Measuring passes false, so it moves
        // nothing.
        if (place)
            FrameSetRect(child, { 0, height - top - size.h }, { content, size.h });
        top += size.h;
    }
    return { content, top };
}

} // namespace

// Preset to NO_BAG, so a window that doesn't answer reads as having no bag open.
uint32_t InvGetSelectedBag (FrameId window) {
    uint32_t selected = NO_BAG;
    FrameSendMsg(window, INV_MSG_GET_SELECTED, nullptr, &selected);
    return selected;
}

void InvWindow::OnCreate (void *) {
    Create(*this);
}

uint32_t InvWindow::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = ((const FrameKeyMsg *)data)->key;
            if (key < KEY_OPEN_BAG_FIRST || key > KEY_OPEN_BAG_LAST)
                break;
            const uint32_t bag = key - KEY_OPEN_BAG_FIRST;
            if (HasBag(bag)) {
                // The aggregate pane is closed before the comparison, as for a click on the bags
                // bar, so a bag that this reopens isn't toggled shut again.
                FrameNotifyParent(m_frameId, INV_NOTIFY_CLOSE_AGGREGATE, 0, 0);
                if (bag != selected)
                    SelectBag(*this, bag);
            }
            // The key counts as handled even when there is no bag in that slot; keys outside the
            // range go on to the base class.
            return 1;
        }
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            // Only gold dragged from the storage is accepted by the window itself; for other drags
            // the answer stays as it was.
            if (drag.value == INV_DRAG_GOLD_STORAGE && drag.answer)
                *(uint32_t *)drag.answer = INV_ANSWER_ACCEPT;
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            ChildNotify(*this, *(const FrameNotifyMsg *)data);
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Stack(*this, layout.width, layout.height, true);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = Stack(*this, measure.width, 0, false);
            return 0;
        }
        case INV_MSG_AGGREGATE_OPENED:
            // The open bag makes way for bag 4: the first call toggles it closed, the second opens
            // bag 4 without remembering it, so the preference still names the player's choice.
            // With no bag open, or bag 4 open already, nothing changes.
            if (selected != NO_BAG && selected != 4) {
                SelectBag(*this, selected);
                SelectBag(*this, 4, false);
            }
            return 0;
        case INV_MSG_AGGREGATE_CLOSED: {
            const uint32_t remembered = RememberedBag();
            // Without the second test SelectBag would close the remembered bag if it were already
            // open.
            if (remembered != NO_BAG && remembered != selected)
                SelectBag(*this, remembered);
            return 0;
        }
        case INV_MSG_OPEN_BAG: {
            const uint32_t bag = (uint32_t)(uintptr_t)data;
            // This message only opens, so the selected bag is left out; INV_MSG_TOGGLE_BAG skips
            // that test and lets SelectBag close it.
            if (!AggregateOpen(m_frameId) && bag != selected)
                SelectBag(*this, bag);
            return 0;
        }
        case INV_MSG_TOGGLE_BAG:
            if (!AggregateOpen(m_frameId))
                SelectBag(*this, (uint32_t)(uintptr_t)data);
            return 0;
        case INV_MSG_GET_SELECTED:
            if (result)
                *(uint32_t *)result = selected;
            return 0;
        case CHAR_UI_MSG_CONTROLLED:
            // The selector is added first, so that ShowSelected can ask it for its choice.
            AddHeroSelector(*this);
            ShowSelected(*this);
            FrameInvalidateLayout(m_frameId);
            return 0;
        case UI_MSG_ITEM_BAGS_SWAPPED: {
            const uint32_t * words = (const uint32_t *)data;
            // The second and third words are the two slots swapped. If either is the open one,
            // selecting it again closes it, since its pane was opened for the bag that was there
            // before.
            if (PlayerInventory(words) && selected != NO_BAG && (words[1] == selected || words[2] == selected))
                SelectBag(*this, selected);
            return 0;
        }
        case UI_MSG_ITEM_BAG_DETACHED: {
            const uint32_t * words = (const uint32_t *)data;
            // Here the second word is the slot that lost its bag; selecting the open slot again
            // closes it and clears the highlight.
            if (PlayerInventory(words) && selected != NO_BAG && words[1] == selected)
                SelectBag(*this, selected);
            return 0;
        }
        default:
            break;
    }
    // Cases that break, such as layout and child notifications, are passed on to the base class
    // after the window has done its part; those that return are finished here.
    return UiCtlInstance::OnMsg(hdr, data, result);
}

uint32_t InventoryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<InvWindow>(hdr, data, result);
}
