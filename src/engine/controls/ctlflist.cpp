// The frame list and its selection class.
#include "engine/controls/ctlflist.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frameservice.h"

namespace {

// Initial room for the collected items, to save repeated growth; it is no limit on their number.
const unsigned FLIST_COLLECT_RESERVE = 50;

// Per-list state. The items are not stored here: they are the list frame's children, and their
// sibling order is the list order. A null layout or measure function selects the default one, and
// a null sort function leaves the order as it is.
struct CtlFrameList {
    FrameId                 frameId = 0;
    CtlFrameListLayoutFunc  layoutFunc = nullptr;
    CtlFrameListMeasureFunc measureFunc = nullptr;
    CtlFrameListSortFunc    sortFunc = nullptr;
};

// State of the selecting list, kept beside the base list's own. The selected flag, not itemId,
// tells whether there is a selection, so an item with id 0 can be selected too.
struct CtlFrameListSel {
    FrameId  frameId = 0;
    bool     selected = false;
    uint32_t itemId = 0;
};

CtlFrameList * FrameList (const FrameMsgHdr & hdr) {
    return (CtlFrameList *)CtlInstanceGet(hdr);
}

// These four helpers walk the sibling order and include hidden items. A result of 0 means that
// there is no such item, which ends the loops built on them.
FrameId First (FrameId list) {
    return FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0);
}

FrameId Last (FrameId list) {
    return FrameGetRelative(list, FRAME_REL_CHILD_LAST, 0);
}

FrameId Next (FrameId list, FrameId item) {
    return FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item);
}

FrameId Prev (FrameId list, FrameId item) {
    return FrameGetRelative(list, FRAME_REL_CHILD_PREV, item);
}

// The items in sibling order, only the shown ones unless hidden items take part.
void CollectItems (FrameId list, uint32_t styles, TArray<FrameId> * items) {
    items->SetAllocCount(FLIST_COLLECT_RESERVE, 0);
    for (FrameId item = First(list); item; item = Next(list, item)) {
        // With the style set, hidden items keep their place in layout and measuring; without it
        // they take up no space.
        if ((styles & CTL_FLIST_STYLE_HIDDEN_ITEMS) || FrameIsShown(item))
            items->Add(item);
    }
}

// Stacks the items downward from the top at the full width. Since y grows upward, each height is
// subtracted before the item is placed: in a height of 100, items of 20 and 30 get y = 80 and y =
// 50.
void DefaultLayout (const TArray<FrameId> & items, const FrameMsgLayout & layout) {
    float y = layout.height;
    for (unsigned i = 0; i < items.Count(); ++i) {
        FrameSizeF size = { 0, 0 };
        FrameMeasure(items[i], &size, { layout.width, 0 });
        y -= size.h;
        FrameSetRect(items[i], { 0, y }, { layout.width, size.h });
    }
}

// The height is the sum of the items and the width their maximum: 40 by 20 and 60 by 30 give 60 by
// 50. Unless the list fits its width to the items, it answers with the width it was offered.
void DefaultMeasure (const TArray<FrameId> & items, uint32_t styles, const FrameMsgMeasure & measure) {
    FrameSizeF total = { 0, 0 };
    for (unsigned i = 0; i < items.Count(); ++i) {
        FrameSizeF size = { 0, 0 };
        FrameMeasure(items[i], &size, { measure.width, 0 });
        total.w = MathMaxFloat(total.w, size.w);
        total.h += size.h;
    }
    if (!(styles & CTL_FLIST_STYLE_FIT_WIDTH))
        total.w = measure.width;
    *measure.answer = total;
}

// The sort function must return true just when a has to come after b, and false for equal items.
// Returning true for equals would make them trade places and break the stable order of SortAll.
// Callers make sure that the function is not null.
bool SortsAfter (const CtlFrameList * list, FrameId a, FrameId b) {
    return list->sortFunc(a, b);
}

// Moves the item forward past every following item it sorts after, or backward before
// every preceding item that sorts after it.
void PlaceItem (const CtlFrameList * list, FrameId item) {
    // The other items are expected to be in order already, since each scan stops at the first
    // neighbour that does not call for a move.
    ASSERT(item);
    ASSERT(list->sortFunc);
    const FrameId listId = list->frameId;
    FrameId next = Next(listId, item);
    // With the order 1, 5, 3, 4, 6, the item 5 passes 3 and 4, stops at 6 and is placed after 4.
    // The scan only looks, so there is a single change of order however far the item goes.
    if (next && SortsAfter(list, item, next)) {
        FrameId last = next;
        for (FrameId later = Next(listId, next); later && SortsAfter(list, item, later); later = Next(listId, later))
            last = later;
        FrameSetSiblingOrder(item, FRAME_ORDER_AFTER, last);
        FrameInvalidateLayout(listId);
        return;
    }
    FrameId prev = Prev(listId, item);
    // Reached when the item did not have to move forward. In an otherwise sorted list it can be
    // out of place in one direction at most.
    if (prev && SortsAfter(list, prev, item)) {
        FrameId first = prev;
        for (FrameId earlier = Prev(listId, prev); earlier && SortsAfter(list, earlier, item);
             earlier = Prev(listId, earlier))
            first = earlier;
        FrameSetSiblingOrder(item, FRAME_ORDER_BEFORE, first);
        FrameInvalidateLayout(listId);
    }
}

// A new item goes straight to the front or the back when it belongs there.
void PlaceNewItem (const CtlFrameList * list, FrameId item) {
    // Saves the scan for the common ends of the list: one comparison decides the front, a second
    // the back. What belongs in between is left to PlaceItem.
    ASSERT(item);
    ASSERT(list->sortFunc);
    const FrameId listId = list->frameId;
    const FrameId first = First(listId);
    // A new item equal to the first one goes in front of it. The test against itself covers a list
    // that holds nothing else.
    if (first && first != item && !SortsAfter(list, item, first)) {
        FrameSetSiblingOrder(item, FRAME_ORDER_BEFORE, first);
        FrameInvalidateLayout(listId);
        return;
    }
    const FrameId last = Last(listId);
    // An item that is itself the last falls through, and PlaceItem then moves it back as far as
    // needed or leaves it there.
    if (last && last != item && !SortsAfter(list, last, item)) {
        FrameSetSiblingOrder(item, FRAME_ORDER_AFTER, last);
        FrameInvalidateLayout(listId);
        return;
    }
    PlaceItem(list, item);
}

// Returns the item the given number of steps further on, or 0 when the list ends first. SortAll
// uses it to find where runs begin.
FrameId Advance (FrameId listId, FrameId item, unsigned steps) {
    for (; item && steps; --steps)
        item = Next(listId, item);
    return item;
}

// Bottom-up merge sort on the sibling order: a later run's item moves in front of an
// earlier run's only when the earlier one sorts after it, so equal items keep their order.
void SortAll (const CtlFrameList * list) {
    ASSERT(list->sortFunc);
    const FrameId listId = list->frameId;
    bool moved = false;
    // Runs double in length with each pass. For 3, 1, 2 the first pass merges 3 with 1 and leaves
    // 2 alone, giving 1, 3, 2 and two pairs. The second merges 1, 3 with 2 into 1, 2, 3 as one
    // pair, and the sort ends.
    for (unsigned width = 1; ; width *= 2) {
        unsigned pairs = 0;
        FrameId p = First(listId);
        // A run left without a partner counts as a pair: the sort ends with one run.
        while (p) {
            ++pairs;
            FrameId q = Advance(listId, p, width);
            // The remaining items form a single run that is already in order from the pass before.
            if (!q)
                break;
            // The end of the second run is fixed before any merging. Items move forward, in front
            // of p, so r stays the boundary; it is 0 when the run reaches the end of the list.
            const FrameId r = Advance(listId, q, width);
            // The merge ends when p has walked up to q, which means the first run is used up, or
            // when q reaches r and the second run is.
            while (p != q && q != r) {
                if (SortsAfter(list, p, q)) {
                    // Read before the move, because afterwards the next sibling of q is p.
                    const FrameId successor = Next(listId, q);
                    FrameSetSiblingOrder(q, FRAME_ORDER_BEFORE, p);
                    q = successor;
                    moved = true;
                }
                else
                    p = Next(listId, p);
            }
            p = r;
        }
        if (pairs <= 1)
            break;
    }
    if (moved)
        FrameInvalidateLayout(listId);
}

// An item's id is its child code in the list frame, so ids have to be distinct within one list.
// The result is 0 for an unknown id.
FrameId ItemFrame (FrameId listId, uint32_t itemId) {
    return FrameGetChild(listId, itemId);
}

// Finds the item named by the relation, or 0 when there is none. The sibling given for a before or
// after relation must exist, but it may itself be hidden.
FrameId Relative (FrameId listId, const CtlFrameListRelativeMsg & msg, bool shownOnly) {
    FrameId item = 0;
    bool forward = true;
    switch (msg.relation) {
        case CTL_FLIST_REL_AFTER:
        case CTL_FLIST_REL_BEFORE: {
            const FrameId sibling = ItemFrame(listId, msg.siblingItemId);
            ASSERT(sibling);
            forward = msg.relation == CTL_FLIST_REL_AFTER;
            item = forward ? Next(listId, sibling) : Prev(listId, sibling);
            break;
        }
        case CTL_FLIST_REL_FIRST:
            item = First(listId);
            break;
        case CTL_FLIST_REL_LAST:
            item = Last(listId);
            forward = false;
            break;
        default:
            ASSERT_SWITCH(msg.relation);
            return 0;
    }
    // The walk over hidden items continues in the direction of the relation: toward the end for
    // first and after, toward the front for last and before. Turning round would return an item on
    // the wrong side.
    while (shownOnly && item && !FrameIsShown(item))
        item = forward ? Next(listId, item) : Prev(listId, item);
    return item;
}

void AnswerRelative (FrameId listId, const CtlFrameListRelativeMsg & msg, bool shownOnly) {
    const FrameId item = Relative(listId, msg, shownOnly);
    // Either output may be null when the caller does not want it.
    if (msg.frameId)
        *msg.frameId = item;
    if (msg.itemId)
        *msg.itemId = item ? FrameGetChildCode(item) : 0;
}

void MoveItem (FrameId listId, const CtlFrameListMoveMsg & msg) {
    // Moves the item as told without consulting the sort function, so a later sort or placement
    // can move it again.
    const FrameId item = ItemFrame(listId, msg.itemId);
    ASSERT(item);
    switch (msg.relation) {
        case CTL_FLIST_REL_AFTER:
        case CTL_FLIST_REL_BEFORE: {
            const FrameId sibling = ItemFrame(listId, msg.siblingItemId);
            ASSERT(sibling);
            FrameSetSiblingOrder(item, msg.relation == CTL_FLIST_REL_AFTER ? FRAME_ORDER_AFTER : FRAME_ORDER_BEFORE,
                sibling);
            break;
        }
        case CTL_FLIST_REL_FIRST:
            // With sibling 0, after means the front of the order and before means the back, which
            // is why the two constants look swapped here and in the next case.
            FrameSetSiblingOrder(item, FRAME_ORDER_AFTER, 0);
            break;
        case CTL_FLIST_REL_LAST:
            FrameSetSiblingOrder(item, FRAME_ORDER_BEFORE, 0);
            break;
        default:
            ASSERT_SWITCH(msg.relation);
            return;
    }
    FrameInvalidateLayout(listId);
}

// Gives the item's rectangle in root coordinates. The position from FrameGetRects is relative to
// the list and is therefore mapped from the list to frame 0, while the size is taken over
// unchanged.
void ItemRect (FrameId listId, uint32_t itemId, FrameRectF * rect) {
    ASSERT(rect);
    const FrameId item = ItemFrame(listId, itemId);
    ASSERT(item);
    FramePointF position = { 0, 0 };
    FrameSizeF size = { 0, 0 };
    FrameGetRects(item, &position, &size, nullptr, nullptr);
    FramePointF root = { 0, 0 };
    FrameMapPointBetween(&root, listId, position, 0);
    *rect = { root.x, root.y, root.x + size.w, root.y + size.h };
}

void ShowItem (const FrameMsgHdr & hdr, const CtlFrameListShowMsg & msg) {
    const FrameId item = ItemFrame(hdr.frameId, msg.itemId);
    ASSERT(item);
    // Read before FrameShow, to tell afterwards whether the state really changed.
    const bool was = FrameIsShown(item);
    FrameShow(item, msg.show != 0);
    // Layout is redone only when the item's visibility changed and hidden items take no part. If
    // they do, the item keeps its space either way. The list is checked first because showing or
    // hiding may have destroyed it.
    if (!(hdr.styles & CTL_FLIST_STYLE_HIDDEN_ITEMS) && FrameIsValid(hdr.frameId) && was != (msg.show != 0)) {
        FrameUpdateLayout(hdr.frameId);
        FrameInvalidateLayout(hdr.frameId);
    }
}

void SetAnswer (void * result, uint32_t value) {
    ASSERT(result);
    *(uint32_t *)result = value;
}

//===========================================================================
// Selection
//===========================================================================
CtlFrameListSel * Sel (const FrameMsgHdr & hdr) {
    return (CtlFrameListSel *)CtlInstanceGet(hdr);
}

void SelClear (CtlFrameListSel * sel) {
    if (!sel->selected)
        return;
    // The id is kept in a local because the fields are reset before the parent is told which item
    // it was.
    const uint32_t old = sel->itemId;
    const FrameId item = ItemFrame(sel->frameId, old);
    // The item must still exist to get its message, so the selection has to be cleared before the
    // item's frame is destroyed.
    ASSERT(item);
    // The state is reset before the messages go out, so a handler that asks for the selection
    // meanwhile finds none.
    sel->selected = false;
    sel->itemId = 0;
    FrameSendMsg(item, CTL_FLIST_ITEM_MSG_UNSELECT, nullptr, nullptr);
    FrameNotifyParent(sel->frameId, CTL_FLIST_NOTIFY_UNSELECTED, old, 0);
}

void SelSet (CtlFrameListSel * sel, uint32_t itemId) {
    // Selecting the selected item again sends neither messages nor notifications.
    if (sel->selected && sel->itemId == itemId)
        return;
    const FrameId listId = sel->frameId;
    // The old item is told and reported as unselected before the new one is set, so the parent
    // sees unselected first and selected second.
    SelClear(sel);
    const FrameId item = ItemFrame(listId, itemId);
    ASSERT(item);
    // A hidden item must not be selected; SelLost keeps to the same rule by choosing among shown
    // items.
    ASSERT(FrameIsShown(item));
    sel->selected = true;
    sel->itemId = itemId;
    FrameSendMsg(item, CTL_FLIST_ITEM_MSG_SELECT, nullptr, nullptr);
    FrameNotifyParent(listId, CTL_FLIST_NOTIFY_SELECTED, itemId, 0);
}

// The selected item can no longer be selected (it is hidden, removed or said so).
void SelLost (const FrameMsgHdr & hdr, CtlFrameListSel * sel) {
    if (!sel->selected)
        return;
    const FrameId listId = sel->frameId;
    if (hdr.styles & CTL_FLIST_STYLE_SEL_MOVES) {
        // The item's place in the order is the starting point of the search, so this has to run
        // while the frame still exists.
        const FrameId item = ItemFrame(listId, sel->itemId);
        FrameId other = 0;
        // Following items come first, then preceding ones. With A, B, C shown and B lost, the
        // selection goes to C; with C lost it goes to B.
        for (FrameId next = Next(listId, item); next && !other; next = Next(listId, next))
            other = FrameIsShown(next) ? next : 0;
        for (FrameId prev = Prev(listId, item); prev && !other; prev = Prev(listId, prev))
            other = FrameIsShown(prev) ? prev : 0;
        if (other) {
            SelSet(sel, FrameGetChildCode(other));
            return;
        }
    }
    // Reached when the style does not move the selection or when no other item is shown.
    SelClear(sel);
}

} // namespace

// The plain list. Data and result change type with the message: some messages pass a pointer to a
// structure, others an item id or a function in the pointer itself. Handlers that change the order
// or the set of items also ask for a new layout where one is needed.
uint32_t CtlFrameListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            return 0;

        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            CtlFrameList * list = new CtlFrameList;
            list->frameId = frameId;
            *hdr.param = list;
            return 0;
        }

        case FRAME_MSG_DESTROY:
            delete FrameList(hdr);
            *hdr.param = nullptr;
            return 0;

        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // Notifications below FRAME_NOTIFY_EX stay in the list. The others go up wrapped in
            // one list notification whose value is the address of a local copy, so the parent may
            // read it just during the call.
            if (notify.notifyId >= FRAME_NOTIFY_EX) {
                FrameNotifyMsg copy = notify;
                FrameNotifyParent(frameId, CTL_FLIST_NOTIFY_ITEM, (uintptr_t)&copy, 0);
            }
            return 0;
        }

        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            TArray<FrameId> items;
            CollectItems(frameId, hdr.styles, &items);
            // A custom function gets the same filtered items as the default, in sibling order.
            if (const CtlFrameListLayoutFunc func = FrameList(hdr)->layoutFunc)
                func(&items, layout);
            else
                DefaultLayout(items, layout);
            return 0;
        }

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            TArray<FrameId> items;
            CollectItems(frameId, hdr.styles, &items);
            if (const CtlFrameListMeasureFunc func = FrameList(hdr)->measureFunc)
                func(&items, measure);
            else
                DefaultMeasure(items, hdr.styles, measure);
            return 0;
        }

        case CTL_FLIST_MSG_REMOVE_ALL:
            FrameDestroyChildren(frameId);
            FrameInvalidateLayout(frameId);
            return 0;

        case CTL_FLIST_MSG_ADD: {
            const CtlFrameListAddMsg & msg = *(const CtlFrameListAddMsg *)data;
            const FrameId item = FrameCreate(frameId, msg.styles | 0x300, msg.itemId, msg.proc, msg.param, nullptr);
            // The result is optional here, and it is written before the item is placed in sort
            // order.
            if (result)
                *(FrameId *)result = item;
            // Creating the item runs its procedure, which could destroy the list, so the list's
            // state is read only after this check.
            if (FrameIsValid(frameId) && FrameList(hdr)->sortFunc)
                PlaceNewItem(FrameList(hdr), item);
            return 0;
        }

        case CTL_FLIST_MSG_REMOVE: {
            const FrameId item = ItemFrame(frameId, (uint32_t)(uintptr_t)data);
            ASSERT(item);
            // The frame goes first and the layout is asked for afterwards, so the new layout no
            // longer counts the item.
            FrameDestroy(item);
            FrameInvalidateLayout(frameId);
            return 0;
        }

        // The two messages differ only in whether hidden items are passed over.
        case CTL_FLIST_MSG_RELATIVE:
        case CTL_FLIST_MSG_RELATIVE_SHOWN:
            AnswerRelative(frameId, *(const CtlFrameListRelativeMsg *)data, hdr.msgId == CTL_FLIST_MSG_RELATIVE_SHOWN);
            return 0;

        case CTL_FLIST_MSG_ITEM_FRAME:
            ASSERT(result);
            *(FrameId *)result = ItemFrame(frameId, (uint32_t)(uintptr_t)data);
            return 0;

        case CTL_FLIST_MSG_ITEM_RECT:
            ItemRect(frameId, (uint32_t)(uintptr_t)data, (FrameRectF *)result);
            return 0;

        case CTL_FLIST_MSG_IS_EMPTY:
            // Hidden items count: a list whose items are hidden is not empty.
            SetAnswer(result, First(frameId) == 0);
            return 0;

        case CTL_FLIST_MSG_IS_SHOWN: {
            ASSERT(result);
            const FrameId item = ItemFrame(frameId, (uint32_t)(uintptr_t)data);
            ASSERT(item);
            SetAnswer(result, FrameIsShown(item));
            return 0;
        }

        case CTL_FLIST_MSG_MOVE:
            MoveItem(frameId, *(const CtlFrameListMoveMsg *)data);
            return 0;

        case CTL_FLIST_MSG_SORT:
            if (FrameList(hdr)->sortFunc)
                SortAll(FrameList(hdr));
            return 0;

        case CTL_FLIST_MSG_PLACE: {
            const FrameId item = ItemFrame(frameId, (uint32_t)(uintptr_t)data);
            ASSERT(item);
            // For an item whose sort key has changed while the rest is still in order. Without a
            // sort function the item stays where it is.
            if (FrameList(hdr)->sortFunc)
                PlaceItem(FrameList(hdr), item);
            return 0;
        }

        case CTL_FLIST_MSG_LAYOUT_FUNC: {
            const CtlFrameListLayoutFunc func = (CtlFrameListLayoutFunc)data;
            // Setting the same function again does not cause a new layout; the measure and sort
            // functions below are compared in the same way.
            if (func != FrameList(hdr)->layoutFunc) {
                FrameList(hdr)->layoutFunc = func;
                FrameInvalidateLayout(frameId);
            }
            return 0;
        }

        case CTL_FLIST_MSG_MEASURE_FUNC: {
            const CtlFrameListMeasureFunc func = (CtlFrameListMeasureFunc)data;
            if (func != FrameList(hdr)->measureFunc) {
                FrameList(hdr)->measureFunc = func;
                FrameUpdateLayout(frameId);
            }
            return 0;
        }

        case CTL_FLIST_MSG_SORT_FUNC: {
            const CtlFrameListSortFunc func = (CtlFrameListSortFunc)data;
            if (func != FrameList(hdr)->sortFunc) {
                FrameList(hdr)->sortFunc = func;
                // A new function sorts the existing items at once, because later additions and
                // placements expect a sorted list. Setting null keeps the present order.
                if (func)
                    SortAll(FrameList(hdr));
            }
            return 0;
        }

        case CTL_FLIST_MSG_SHOW:
            ShowItem(hdr, *(const CtlFrameListShowMsg *)data);
            return 0;
    }
    return 0;
}

// Adds a single selection to the plain list, which it names as its base. Cases that end in break
// do their selection work and then pass the message to the base; cases that return have finished
// with it. Where an item is about to be hidden or destroyed, the selection is settled first.
uint32_t CtlFrameListSelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlFrameListProc;
            return 0;

        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            CtlFrameListSel * sel = new CtlFrameListSel;
            sel->frameId = hdr.frameId;
            *hdr.param = sel;
            return 0;
        }

        case FRAME_MSG_DESTROY:
            delete Sel(hdr);
            *hdr.param = nullptr;
            return 0;

        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // Items ask for selection by notifying the list. This and the lost notification are
            // used up here, so the parent hears of them through the list's own selected and
            // unselected notifications.
            if (notify.notifyId == CTL_FLIST_ITEM_NOTIFY_SELECT) {
                SelSet(Sel(hdr), notify.childCode);
                return 0;
            }
            if (notify.notifyId == CTL_FLIST_ITEM_NOTIFY_LOST) {
                CtlFrameListSel * sel = Sel(hdr);
                // An item that is not selected may report itself lost without effect.
                if (sel->selected && sel->itemId == notify.childCode)
                    SelLost(hdr, sel);
                return 0;
            }
            break;
        }

        case CTL_FLIST_MSG_REMOVE_ALL:
            // Must come before the base destroys the items, because SelClear asserts that the
            // selected one exists. It does not move the selection to another item, as they are
            // going as well.
            SelClear(Sel(hdr));
            break;

        case CTL_FLIST_MSG_ADD: {
            FrameId item = 0;
            // The base creates the item first. A local receives the frame because the caller's
            // result may be null while the test below needs it.
            FrameDefProc(hdr, data, &item);
            if (result)
                *(FrameId *)result = item;
            // First and last being the same new item means that it is alone in the list. Items
            // added to a list that already has some do not take the selection.
            if ((hdr.styles & CTL_FLIST_STYLE_SEL_FIRST) && FrameIsValid(hdr.frameId) && item
                && First(hdr.frameId) == item && Last(hdr.frameId) == item)
                SelSet(Sel(hdr), FrameGetChildCode(item));
            return 0;
        }

        case CTL_FLIST_MSG_REMOVE: {
            CtlFrameListSel * sel = Sel(hdr);
            // Done before the base destroys the item: SelLost needs its neighbours and sends it
            // the unselect message.
            if (sel->selected && sel->itemId == (uint32_t)(uintptr_t)data)
                SelLost(hdr, sel);
            break;
        }

        case CTL_FLIST_MSG_SHOW: {
            const CtlFrameListShowMsg & msg = *(const CtlFrameListShowMsg *)data;
            CtlFrameListSel * sel = Sel(hdr);
            // Still shown at this point, but the search in SelLost starts from its neighbours, so
            // the item being hidden cannot be chosen again.
            if (!msg.show && sel->selected && sel->itemId == msg.itemId)
                SelLost(hdr, sel);
            break;
        }

        case CTL_FLIST_MSG_CLEAR_SEL:
            SelClear(Sel(hdr));
            return 0;

        case CTL_FLIST_MSG_GET_SEL: {
            ASSERT(result);
            const CtlFrameListSel * sel = Sel(hdr);
            *(CtlFrameListSelAnswer *)result = { sel->selected, sel->itemId };
            return 0;
        }

        case CTL_FLIST_MSG_SELECT:
            SelSet(Sel(hdr), (uint32_t)(uintptr_t)data);
            return 0;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Operations
//===========================================================================
FrameId CtlFrameListAddItem (FrameId frameId, uint32_t styles, uint32_t itemId, FrameProc proc, void * param) {
    CtlFrameListAddMsg msg = { styles, itemId, proc, param };
    // Starts at 0, which is what the caller gets if the frame does not answer the message. The
    // same holds for the frame lookup further down.
    FrameId item = 0;
    FrameSendMsg(frameId, CTL_FLIST_MSG_ADD, &msg, &item);
    return item;
}

// Shared by the two public functions below. The output pointers travel inside the message and are
// written by the list, so they are left untouched if the frame does not handle it.
static void GetRelative (FrameId frameId, uint32_t msgId, uint32_t relation, uint32_t siblingItemId,
    FrameId * outFrameId, uint32_t * outItemId) {
    CtlFrameListRelativeMsg msg = { relation, siblingItemId, outFrameId, outItemId };
    FrameSendMsg(frameId, msgId, &msg, nullptr);
}

void CtlFrameListGetRelativeItem (FrameId frameId, uint32_t relation, uint32_t siblingItemId,
    FrameId * outFrameId, uint32_t * outItemId) {
    GetRelative(frameId, CTL_FLIST_MSG_RELATIVE, relation, siblingItemId, outFrameId, outItemId);
}

void CtlFrameListGetRelativeShownItem (FrameId frameId, uint32_t relation, uint32_t siblingItemId,
    FrameId * outFrameId, uint32_t * outItemId) {
    GetRelative(frameId, CTL_FLIST_MSG_RELATIVE_SHOWN, relation, siblingItemId, outFrameId, outItemId);
}

FrameId CtlFrameListGetItemFrameId (FrameId frameId, uint32_t itemId) {
    FrameId item = 0;
    FrameSendMsg(frameId, CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)itemId, &item);
    return item;
}

void CtlFrameListGetItemRect (FrameId frameId, uint32_t itemId, FrameRectF * rect) {
    // Cleared up front so that the caller gets an empty rectangle rather than old contents if the
    // message is not answered. The item itself has to exist.
    ASSERT(rect);
    *rect = { 0, 0, 0, 0 };
    FrameSendMsg(frameId, CTL_FLIST_MSG_ITEM_RECT, (void *)(uintptr_t)itemId, rect);
}

// The sibling id matters for the before and after relations; it is not read for first and last.
void CtlFrameListMoveItem (FrameId frameId, uint32_t itemId, uint32_t relation, uint32_t siblingItemId) {
    CtlFrameListMoveMsg msg = { itemId, relation, siblingItemId };
    FrameSendMsg(frameId, CTL_FLIST_MSG_MOVE, &msg, nullptr);
}

void CtlFrameListSort (FrameId frameId) {
    // Has no effect on a list without a sort function. With one, equal items keep their relative
    // order.
    FrameSendMsg(frameId, CTL_FLIST_MSG_SORT, nullptr, nullptr);
}

void CtlFrameListSetSortFunc (FrameId frameId, CtlFrameListSortFunc func) {
    // Sorts the present items right away if the function is new and not null, so no separate sort
    // is needed.
    FrameSendMsg(frameId, CTL_FLIST_MSG_SORT_FUNC, (void *)func, nullptr);
}

void CtlFrameListShowItem (FrameId frameId, uint32_t itemId, bool show) {
    // On a selecting list, hiding the selected item also moves or clears the selection, depending
    // on the list's style.
    CtlFrameListShowMsg msg = { itemId, show };
    FrameSendMsg(frameId, CTL_FLIST_MSG_SHOW, &msg, nullptr);
}

void CtlFrameListClearSelection (FrameId frameId) {
    FrameSendMsg(frameId, CTL_FLIST_MSG_CLEAR_SEL, nullptr, nullptr);
}

bool CtlFrameListGetSelection (FrameId frameId, uint32_t * itemId) {
    ASSERT(itemId);
    // A plain list does not answer this message, so the zeros stand and the result is false.
    CtlFrameListSelAnswer answer = { 0, 0 };
    FrameSendMsg(frameId, CTL_FLIST_MSG_GET_SEL, nullptr, &answer);
    *itemId = answer.itemId;
    // The id is 0 when nothing is selected, so this return value is what tells such a list from
    // one whose item 0 is selected.
    return answer.selected != 0;
}

// The item has to exist and be shown, unless it is the selected one already, in which case nothing
// happens.
void CtlFrameListSelect (FrameId frameId, uint32_t itemId) {
    FrameSendMsg(frameId, CTL_FLIST_MSG_SELECT, (void *)(uintptr_t)itemId, nullptr);
}
