// The drop-down list: items, the open list child, keys with type-ahead, and sorting.
#include "engine/controls/ctldrop.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl_local.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"

namespace {

// Implements a drop-down list as a field that owns its items and creates a separate list child
// while it is open. Messages are split into three handlers: frame life and drawing, input, and the
// control's own numbered messages, which the public functions at the end merely send. Item text is
// stored coded, requested through the frame and drawn once its decoded form arrives, so measuring,
// sorting and type-ahead must cope with items that have no text yet. Handlers outside may destroy
// the frame during a notification, which is why validity is tested after many calls.
const unsigned DROP_ITEM_GROWTH = 8;
const unsigned DROP_TEXT_GROWTH = 128;
const uint32_t DROP_UNDECODED   = 0xFFFFFFFF;
const float    DROP_MAX_HEIGHT  = 2000;
const float    DROP_BUTTON_W    = 16;       // the button area at the field's right end
const float    DROP_TYPE_PAUSE  = 1.0f;     // seconds of game time
const unsigned DROP_SORT_STACK  = 32;
const unsigned TEXT_LAYER = 6;

const uint32_t KEY_DOWN  = 28;
const uint32_t KEY_LEFT  = 29;
const uint32_t KEY_RIGHT = 30;
const uint32_t KEY_UP    = 31;

// Every item added and every new decoding of every drop list takes the next id: a late
// answer for a text decoded again meanwhile matches no item.
uint32_t s_decodeId;

// One item. Both forms of the text share one array, and the decoded one is found by offset, not
// pointer, because appending may move the storage. The coded text "ab" takes 3 characters with its
// 0, so its decoded text starts at offset 3.
struct CtlDropListItem {
    uint32_t        decodeId = 0;
    uint32_t        decoded = DROP_UNDECODED;   // start of the decoded text in text
    uint32_t        value = 0;
    TArray<wchar_t> text { DROP_TEXT_GROWTH };  // the coded text and its 0, then the decoded one
    uint32_t        selectable = 1;

    const wchar_t * Decoded () const { return decoded == DROP_UNDECODED ? nullptr : text.Ptr() + decoded; }
};

// The per-frame instance. Items are held by pointer, so sorting swaps pointers and an item keeps
// its address when the array grows. The selection is an index into items, or the null index for
// none.
struct CtlDropList {
    TArray<CtlDropListItem *> items { DROP_ITEM_GROWTH };
    wchar_t                   typed[CTL_DROPLIST_TYPE_CHARS + 1] = {};
    unsigned                  typedCount = 0;
    float                     maxHeight = DROP_MAX_HEIGHT;
    uint32_t                  selection = CTL_DROPLIST_INDEX_NULL;
    CtlDropListSortFunc       sortFunc = nullptr;
    bool                      sortHeld = false;    // while every item is asked for again
};

// Valid between create and destroy of the frame; destroy clears the slot, after which
// CtlInstanceGet asserts.
CtlDropList * Drop (const FrameMsgHdr & hdr) {
    return (CtlDropList *)CtlInstanceGet(hdr);
}

// The existence of this child is the whole open state: no flag is kept, so the two cannot disagree
// when the list closes by itself.
FrameId ListOf (FrameId frameId) {
    return FrameGetChild(frameId, CTL_DROPLIST_CHILD_LIST);
}

bool FocusStop (const FrameMsgHdr & hdr) {
    return (hdr.styles & CTL_STYLE_FOCUS_STOP) != 0;
}

// The id is stored before the request, since the answer may come inside the call and Decoded finds
// the item by it. Counting starts at 1, which leaves 0 to mean that no answer is awaited.
void StartDecode (FrameId frameId, CtlDropListItem * item) {
    item->decodeId = ++s_decodeId;
    FrameDecodeText(frameId, item->text.Ptr(), item->decodeId);
}

// Copies the coded text with its 0, so the caller's string is needed only during the call. The
// selection is not touched: items added to an empty drop list leave it at none until something
// selects one.
void AddItem (FrameId frameId, CtlDropList * drop, const wchar_t coded[], uint32_t value, uint32_t selectable) {
    ASSERT(coded);
    CtlDropListItem * item = new CtlDropListItem;
    item->value = value;
    item->selectable = selectable;
    item->text.Assign(coded, StrLen(coded) + 1);
    drop->items.Add(item);
    // The answer may come at once: the item is in place first.
    StartDecode(frameId, item);
}

void FreeItems (CtlDropList * drop) {
    for (unsigned index = 0; index < drop->items.Count(); ++index)
        delete drop->items[index];
    drop->items.Clear();
}

// The record starts zeroed and OnDropListMsg has no case for this message. Unless another class of
// the frame fills it in, the offsets stay 0 and Open falls back to CtlDropListDefListProc.
CtlDropListMetrics Metrics (FrameId frameId) {
    CtlDropListMetrics metrics = {};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_METRICS, &metrics, nullptr);
    return metrics;
}

// Moves only the highlight in the list child; the drop list's own selection is the caller's
// business. Does nothing while closed.
void SelectInList (FrameId frameId, uint32_t index) {
    if (const FrameId list = ListOf(frameId))
        FrameSendMsg(list, CTL_LIST_MSG_SELECT, (void *)(uintptr_t)index, nullptr);
}

// May be called with no list open; then it just releases the keys of a focus stop. Destroying the
// list leads to OnChildNotify, which tells the parent, so the frame itself may be gone afterwards.
// Callers that go on using the frame must test it again.
void Close (const FrameMsgHdr & hdr) {
    if (const FrameId list = ListOf(hdr.frameId))
        FrameDestroy(list);
    if (FocusStop(hdr) && FrameIsValid(hdr.frameId))
        FrameReleaseKeys(hdr.frameId);
}

// Must not be called while a list exists. The list is rebuilt from the items on each opening, so
// nothing has to keep a closed list up to date. It sends no opened notification: the click and key
// paths do that themselves.
void Open (const FrameMsgHdr & hdr) {
    const FrameId frameId = hdr.frameId;
    ASSERT(!ListOf(frameId));
    const CtlDropListMetrics metrics = Metrics(frameId);
    const FrameId list = FrameCreate(frameId, FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL,
        CTL_DROPLIST_CHILD_LIST, metrics.listProc ? metrics.listProc : CtlDropListDefListProc, nullptr, nullptr);
    // Added on top of whichever list class was chosen, so a list class supplied through the
    // metrics gets the hover highlight too.
    FrameAddClass(list, CtlDropListHoverProc, 0);
    // The messages sent here run handlers of other classes, so the list is tested and the instance
    // and item count are read afresh in each round.
    for (unsigned index = 0; FrameIsValid(list) && index < Drop(hdr)->items.Count(); ++index) {
        const CtlDropListItem * item = Drop(hdr)->items[index];
        CtlListItem row = {};
        row.fieldMask = FIELD_STATE | FIELD_TEXT;
        // Points at the start of the array, which is the coded text; its 0 ends the string before
        // the decoded part.
        row.text = (wchar_t *)item->text.Ptr();
        row.state = (item->selectable ? 0 : CTL_LIST_STATE_UNSELECTABLE)
            | ((hdr.styles & CTL_DROPLIST_STYLE_SINGLE_LINE) ? CTL_LIST_STATE_SINGLE_LINE : 0);
        FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, &row, nullptr);
    }
    // Shows the current choice highlighted from the start. This goes after the rows, since the
    // index refers to them.
    if (FrameIsValid(list) && Drop(hdr)->selection != CTL_DROPLIST_INDEX_NULL)
        SelectInList(frameId, Drop(hdr)->selection);
    // Paired with the releases in Close and OnChildNotify, which test the same style. Without the
    // focus stop style no keys are captured, and OnKey takes no type-ahead either.
    if (FocusStop(hdr))
        FrameCaptureKeys(frameId, FRAME_KEY_CAPTURE_ALL);
}

// Below the field when the list fits on the screen there, else above it.
void PlaceList (const FrameMsgHdr & hdr, const FrameRectF & rect) {
    const FrameId frameId = hdr.frameId;
    const FrameId list = ListOf(frameId);
    if (!list)
        return;
    const CtlDropListMetrics metrics = Metrics(frameId);
    ASSERT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1);
    const float width = rect.x1 - rect.x0;
    FrameSizeF size = { 0, 0 };
    // The list may ask for any height up to maxHeight; its answer decides below on which side of
    // the field it goes.
    FrameMeasure(list, &size, { width, Drop(hdr)->maxHeight });
    // The y axis points up and pos is the list's lower left corner. For a field from y 100 to 120
    // in a frame at the screen's origin, with offsets of 0, a list 80 high goes to y 20. One 150
    // high would start at -50, below the screen, and goes to y 120 instead.
    FramePointF pos = { rect.x0 + metrics.leftOffset, rect.y0 - size.h + metrics.offsetBelow };
    FramePointF onScreen;
    FrameMapPointBetween(&onScreen, frameId, pos, 0);
    if (onScreen.y < 0)
        pos.y = rect.y1 + metrics.offsetAbove;
    // The left offset is taken off the width again, so that the right edges line up before
    // widthAdjust: a field 200 wide with an offset of 10 gives a list 190 wide starting 10 further
    // right.
    FrameSetRect(list, pos, { width - metrics.leftOffset + metrics.widthAdjust, size.h });
}

// The row of the open list under a point of the drop list, -1 for none.
uint32_t RowAt (FrameId frameId, const FramePointF & point) {
    const FrameId list = ListOf(frameId);
    if (!list)
        return CTL_LIST_INDEX_NULL;
    FramePointF inList;
    FrameMapPointBetween(&inList, frameId, point, list);
    // Preset to none, so a list that does not answer the hit test counts as no row hit. The row is
    // read from the second word.
    CtlMsgPair hit = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &inList, &hit);
    return hit.b;
}

// A row chosen by the user: a new selection is told to the parent; the list closes.
void Choose (const FrameMsgHdr & hdr, uint32_t row) {
    const FrameId frameId = hdr.frameId;
    CtlDropList * drop = Drop(hdr);
    // The range test also turns away the null index. Choosing the row that is already selected
    // tells the parent nothing and merely closes the list.
    if (row < drop->items.Count() && row != drop->selection) {
        // The selection is stored before the parent hears of it, so a handler that asks for the
        // selection gets the new one.
        drop->selection = row;
        FrameInvalidateContent(frameId);
        FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_CHOSEN, row, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    Close(hdr);
}

// The first item whose text begins with what was typed (case ignored), -1 for none.
// Texts are fetched through message 77 so that a class above may supply them.
uint32_t FindTyped (FrameId frameId, const CtlDropList * drop) {
    // Items are tried in list order and the first match wins. Only the typed length is compared:
    // "ne" finds "New" and "Nevada", whichever stands first. An item still decoding gives an empty
    // text here, which does not match a typed prefix.
    for (uint32_t index = 0; index < drop->items.Count(); ++index) {
        wchar_t text[CTL_DROPLIST_TYPE_CHARS];
        CtlDropListGetText(frameId, index, text, CTL_DROPLIST_TYPE_CHARS);
        if (!StrCmpI(text, drop->typed, drop->typedCount))
            return index;
    }
    return CTL_DROPLIST_INDEX_NULL;
}

// Answers whether the key was used up.
bool OnKey (const FrameMsgHdr & hdr, const FrameKeyMsg & key) {
    // A false answer lets OnInputMsg pass the key down to the base classes; a true one ends it
    // here. Arrow keys and type-ahead work out a new selection, and the common tail below stores
    // and announces it.
    const FrameId frameId = hdr.frameId;
    CtlDropList * drop = Drop(hdr);
    const uint32_t count = drop->items.Count();
    const uint32_t old = drop->selection;
    uint32_t selection = old;
    const bool open = ListOf(frameId) != 0;
    switch (key.key) {
        case CTL_KEY_ESCAPE:
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            if (!open)
                return false;
            // Escape and Enter act alike: they close the list and keep the selection. The arrow
            // keys have already stored and announced each step, so there is nothing left to
            // confirm or undo.
            Close(hdr);
            return true;
        case KEY_DOWN:
        case KEY_RIGHT:
            if (!open) {
                Open(hdr);
                FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
                return true;
            }
            // Stops at the end without wrapping. With 3 items, none goes to 0, 1 goes to 2 and 2
            // stays at 2; the last case still uses up the key but announces nothing.
            if (count)
                selection = old == CTL_DROPLIST_INDEX_NULL ? 0 : old + 1 < count ? old + 1 : old;
            break;
        case KEY_LEFT:
        case KEY_UP:
            if (!open)
                return false;
            // The mirror of the step down: with 3 items, none goes to the last, 2, and 0 stays at
            // 0.
            if (count)
                selection = old == CTL_DROPLIST_INDEX_NULL ? count - 1 : old ? old - 1 : 0;
            break;
        default: {
            if (!FocusStop(hdr) || !open)
                return false;
            // Once the buffer is full, further keys add nothing but still search and restart the
            // pause. The array has one extra place for the closing 0.
            if (drop->typedCount < CTL_DROPLIST_TYPE_CHARS) {
                // Space has a key code of its own, 21, and must be turned into its character; the
                // other codes are used as characters as they are.
                drop->typed[drop->typedCount++] = key.key == CTL_KEY_SPACE ? L' ' : (wchar_t)key.key;
                drop->typed[drop->typedCount] = 0;
            }
            // Keys typed within the pause build one prefix: "n" then "e" looks for "ne", not for
            // an item starting with "e". When nothing matches, the selection stays and the
            // characters are kept until the timer clears them.
            const uint32_t found = FindTyped(frameId, drop);
            if (!FrameIsValid(frameId))
                return true;
            if (found != CTL_DROPLIST_INDEX_NULL)
                selection = found;
            // Each key restarts the pause.
            FrameTimerKill(frameId, CTL_DROPLIST_TIMER_TYPED);
            FrameTimerSet(frameId, CTL_DROPLIST_TIMER_TYPED, DROP_TYPE_PAUSE);
            break;
        }
    }
    drop = Drop(hdr);
    // The list child is updated last and only if the frame outlived the parent's handler. With the
    // list closed, SelectInList has no effect.
    if (selection != drop->selection) {
        drop->selection = selection;
        FrameInvalidateContent(frameId);
        FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_CHOSEN, selection, 0);
        if (FrameIsValid(frameId))
            SelectInList(frameId, selection);
    }
    return true;
}

// Quicksort of the decoded items among themselves: an item still decoding is never
// compared and keeps its place until its text arrives.
void Sort (CtlDropList * drop) {
    ASSERT(drop->sortFunc);
    // Pointers to the decoded items are gathered here, sorted, and put back, so the undecoded ones
    // never reach the sort function with a null text.
    TArray<CtlDropListItem *> items(DROP_ITEM_GROWTH);
    for (unsigned index = 0; index < drop->items.Count(); ++index) {
        if (drop->items[index]->Decoded())
            items.Add(drop->items[index]);
    }
    if (items.Count() < 2)
        return;
    // A non-zero answer of the sort function means that the first item belongs after the second.
    // Equal items must answer zero both ways; their order among themselves is not kept.
    auto after = [drop] (const CtlDropListItem * a, const CtlDropListItem * b) {
        return drop->sortFunc(a->Decoded(), a->value, b->Decoded(), b->value);
    };
    auto swap = [&items] (int a, int b) {
        CtlDropListItem * item = items[(unsigned)a];
        items[(unsigned)a] = items[(unsigned)b];
        items[(unsigned)b] = item;
    };
    // The middle item is the pivot; the smaller part is sorted first, the larger waits.
    struct Range { int lo, hi; };          // empty when lo >= hi
    Range stack[DROP_SORT_STACK];
    unsigned pending = 0;
    Range range = { 0, (int)items.Count() - 1 };
    for (;;) {
        while (range.lo < range.hi) {
            const int lo = range.lo, hi = range.hi;
            // The pivot is parked at lo while the rest is split, then moved to its final place j.
            // Taking the middle item keeps an already sorted list from splitting off one item at a
            // time.
            swap(lo, lo + (hi - lo) / 2);
            const CtlDropListItem * pivot = items[(unsigned)lo];
            int i = lo + 1, j = hi;
            for (;;) {
                // Both scans pass over items equal to the pivot and are bounded by the range. For
                // 3, 1, 2 the middle item 1 is parked first, giving 1, 3, 2; i stops at index 1
                // and j runs down to 0, so 1 is in place and the range from 1 to 2 remains.
                while (i <= hi && !after(items[(unsigned)i], pivot))
                    ++i;
                while (j > lo && !after(pivot, items[(unsigned)j]))
                    --j;
                if (i >= j)
                    break;
                swap(i++, j--);
            }
            swap(lo, j);
            const Range left = { lo, j - 1 }, right = { j + 1, hi };
            const bool leftSmaller = j - lo < hi - j;
            ASSERT(pending < DROP_SORT_STACK);
            // Continuing with the smaller part at least halves the range at each push. An
            // int-sized count can therefore never need more than the 32 places; waiting with the
            // smaller part instead would lose that bound.
            stack[pending++] = leftSmaller ? right : left;
            range = leftSmaller ? left : right;
        }
        if (!pending)
            break;
        range = stack[--pending];
    }
    // Back into the places of the decoded items, in order.
    for (unsigned index = 0, next = 0; index < drop->items.Count(); ++index) {
        if (drop->items[index]->Decoded())
            drop->items[index] = items[next++];
    }
}

// Takes the answer to StartDecode, whether it comes inside the request or later. Ids are shared by
// all drop lists and used once, so at most one item matches.
void Decoded (const FrameMsgHdr & hdr, const FrameMsgTextDecoded & decoded) {
    CtlDropList * drop = Drop(hdr);
    for (unsigned index = 0; index < drop->items.Count(); ++index) {
        CtlDropListItem * item = drop->items[index];
        if (item->decodeId != decoded.key)
            continue;
        ASSERT(item->decoded == DROP_UNDECODED);
        // The array holds just the coded text and its 0 at this point, so its count is where the
        // decoded text will begin.
        item->decoded = item->text.Count();
        item->text.AddRange(decoded.text, StrLen(decoded.text) + 1);
        if (drop->sortFunc && !drop->sortHeld)
            Sort(drop);
        FrameInvalidateContent(hdr.frameId);
        // Measure skips items without text, so each arrival may widen the field.
        FrameUpdateLayout(hdr.frameId);
        return;
    }
    // An outdated decode id: the item was decoded again or removed meanwhile.
}

// Texts already cached come back inside the decode call: every item forgets its old
// text before any is asked for, and nothing moves until all are, so that the walk by
// index asks for each item once.
void DecodeAgain (const FrameMsgHdr & hdr) {
    CtlDropList * drop = Drop(hdr);
    for (unsigned index = 0; index < drop->items.Count(); ++index) {
        CtlDropListItem * item = drop->items[index];
        // An item that never got its text has no decoded part to cut off, and its marker value
        // must not be used as a length.
        if (item->decoded != DROP_UNDECODED)
            item->text.SetCount(item->decoded);
        item->decoded = DROP_UNDECODED;
        item->decodeId = 0;              // a late answer of the old language matches no item
    }
    drop->sortHeld = true;
    for (unsigned index = 0; index < drop->items.Count(); ++index)
        StartDecode(hdr.frameId, drop->items[index]);
    drop->sortHeld = false;
    // One sort covers all the texts that came back at once; those that arrive later are sorted in
    // one by one by Decoded.
    if (drop->sortFunc)
        Sort(drop);
}

// The width is that of the widest decoded item, not of the selected one, so the field keeps its
// size when the choice changes. With a line height of 14 and texts 60 and 85 wide the answer is 85
// by 14; with no text it is 14 by 14. The button's room is reported apart, as an inset.
FrameSizeF Measure (const FrameMsgHdr & hdr, const FrameMsgMeasure & measure) {
    const CtlDropList * drop = Drop(hdr);
    const float line = FrameGetTextHeight(hdr.frameId);
    float width = line;
    for (unsigned index = 0; index < drop->items.Count(); ++index) {
        const wchar_t * text = drop->items[index]->Decoded();
        if (!text)
            continue;
        const FrameSizeF size = FrameMeasureText(hdr.frameId, text, FRAME_TEXT_ALL,
            { 0, 0, measure.width, measure.height }, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        if (size.w > width)
            width = size.w;
    }
    return { width, line };
}

// The default look: the field, and the button square at its right end.
void Background (const FrameMsgHdr & hdr, const FrameMsgContent & request) {
    const FrameRectF & r = request.rect;
    // The button is as wide as the field is high: in a field 200 by 20 it covers x 180 to 200. Its
    // colour depends on whether the list is open, so opening and closing must invalidate the
    // content.
    const float h = r.y1 - r.y0;
    const uint32_t button = ListOf(hdr.frameId) ? 0xFF8080FF : 0xFF404040;
    FrameContentAddColor({ hdr.frameId, { r.x1 - h, r.y0, r.x1, r.y1 }, 0, button, request.layer, nullptr });
    FrameContentAddColor({ hdr.frameId, { r.x0, r.y0, r.x1 - h, r.y1 }, 0, 0xFF202020, request.layer, nullptr });
}

// The null index stands for the last item, so a caller can address an item it has just added
// without counting: with 3 items it becomes 2. With no items it stays null. Once a sort function
// is set, the last item need not be the newest.
uint32_t IndexOrLast (const CtlDropList * drop, uint32_t index) {
    return index == CTL_DROPLIST_INDEX_NULL && drop->items.Count() ? drop->items.Count() - 1 : index;
}

void Answer (void * out, uint32_t value) {
    ASSERT(out);
    *(uint32_t *)out = value;
}

void OnChildNotify (const FrameMsgHdr & hdr, const FrameNotifyMsg & notify) {
    const FrameId frameId = hdr.frameId;
    if (notify.childCode != CTL_DROPLIST_CHILD_LIST)
        return;
    switch (notify.notifyId) {
        case FRAME_NOTIFY_CREATED:
            // The button changes its look, and the new layout pass reaches PlaceList, which gives
            // the list its position and size.
            FrameInvalidateContent(frameId);
            FrameInvalidateLayout(frameId);
            break;
        case FRAME_NOTIFY_DESTROYING:
            // However the list went (an ephemeral list closes on a click outside), a
            // capture of the keys ends with it.
            if (FocusStop(hdr))
                FrameReleaseKeys(frameId);
            FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_CLOSED, 0, 0);
            if (FrameIsValid(frameId)) {
                FrameInvalidateContent(frameId);
                FrameInvalidateLayout(frameId);
            }
            break;
        case CTL_LIST_NOTIFY_ACTIVATE:
        case CTL_LIST_NOTIFY_CONTEXT:
            // value1 points to the row number, which is read before Choose runs, as Choose
            // destroys the list that sent it.
            Choose(hdr, *(const uint32_t *)notify.value1);
            break;
        default:
            break;
    }
}

// The frame layer's messages: life, drawing, layout and text.
uint32_t OnFrameMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE: {
            // The instance goes into the slot before any item is added: a text answered at once
            // comes back as a message to this frame, and Decoded reads the slot.
            CtlDropList * drop = new CtlDropList;
            *hdr.param = drop;
            // The create param is a record whose first word points to the sequence.
            const wchar_t * const * record = data ? *(const wchar_t * const * const *)data : nullptr;
            const wchar_t * coded = record ? *record : nullptr;
            // The strings follow one another, each with its 0, and an empty one ends the sequence:
            // "a", "b", "" gives two items. They are selectable and have the value 0. Without a
            // create param the drop list starts empty.
            for (; coded && *coded; coded += StrLen(coded) + 1)
                AddItem(frameId, drop, coded, 0, 1);
            drop->selection = drop->items.Count() ? 0 : CTL_DROPLIST_INDEX_NULL;
            FrameSubscribeMsg(frameId, FRAME_MSG_FONT_SET);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            FreeItems(Drop(hdr));
            delete Drop(hdr);
            *hdr.param = nullptr;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & request = *(const FrameMsgContent *)data;
            if (request.selector != 0)
                break;
            Background(hdr, request);
            return 0;
        }
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            const CtlDropList * drop = Drop(hdr);
            // The test against the count also covers the null selection, so nothing is drawn when
            // nothing is chosen. An item without its text draws nothing either, until Decoded
            // invalidates the content.
            if (!(render.layers & 1u << TEXT_LAYER) || drop->selection >= drop->items.Count())
                break;
            // The text layer draws in the client: laid out from the frame's edge, a left
            // inset would cut the start of the chosen item.
            if (const wchar_t * text = drop->items[drop->selection]->Decoded())
                FrameSendTextDrawMsg(frameId, CTL_DROPLIST_MSG_DRAW_TEXT, text, -1, render.client, 0, 0, 0, nullptr,
                    nullptr);
            break;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, 0, DROP_BUTTON_W, 0 };
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChildNotify(hdr, *(const FrameNotifyMsg *)data);
            break;
        case FRAME_MSG_SHOWN:
            // Null data means the frame was hidden; an open list must not outlive that.
            if (!data)
                Close(hdr);
            break;
        case FRAME_MSG_LAYOUT:
            PlaceList(hdr, ((const FrameMsgLayout *)data)->outer);
            break;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = Measure(hdr, measure);
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(frameId);
            FrameUpdateLayout(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED:
            Decoded(hdr, *(const FrameMsgTextDecoded *)data);
            return 0;
        case FRAME_MSG_TIMER:
            // The pause after the last key has run out, so the next key starts a new prefix.
            if (((const FrameMsgTimer *)data)->code == CTL_DROPLIST_TIMER_TYPED) {
                Drop(hdr)->typedCount = 0;
                Drop(hdr)->typed[0] = 0;
            }
            break;
        case FRAME_MSG_FONT_SET:
            DecodeAgain(hdr);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Keys, focus and the mouse: the field opens, walks and chooses from its list.
uint32_t OnInputMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN:
            // Keys not used here go on to the base, where CtlDefProc moves the focus on Tab.
            if (OnKey(hdr, *(const FrameKeyMsg *)data))
                return 0;
            break;
        case FRAME_MSG_FOCUS:
            // Losing the focus closes the list. Closing notifies the parent, hence the test of the
            // frame after it.
            if (!data)
                Close(hdr);
            if (FrameIsValid(frameId))
                FrameInvalidateContent(frameId);
            break;
        case FRAME_MSG_BUTTON_DOWN:
            if (((const FrameMouseMsg *)data)->button != 0)
                break;
            if (ListOf(frameId)) {
                Close(hdr);
            }
            else {
                Open(hdr);
                FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
            }
            if (!FrameIsValid(frameId))
                return 0;
            FrameInvalidateContent(frameId);
            break;                          // a focus stop takes the focus on a click
        case FRAME_MSG_MOUSE_MOVE: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // While the left button is held, the row under the mouse is only highlighted; the drop
            // list's selection changes on release. Moving off the rows leaves the last highlight
            // in place.
            if (!(mouse.buttonState & 1) || !ListOf(frameId))
                break;
            const uint32_t row = RowAt(frameId, { mouse.x, mouse.y });
            if (row != CTL_LIST_INDEX_NULL)
                SelectInList(frameId, row);
            break;
        }
        case FRAME_MSG_BUTTON_UP: {
            // Pressed on the field and released over a row: that row is chosen. Released
            // over no row, the list stays open.
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (mouse.button != 0 || !ListOf(frameId))
                break;
            const uint32_t row = RowAt(frameId, { mouse.x, mouse.y });
            if (row != CTL_LIST_INDEX_NULL)
                Choose(hdr, row);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The drop list's own messages.
uint32_t OnDropListMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case CTL_DROPLIST_MSG_DRAW_TEXT:
            FrameContentAddTextRec(frameId, *(const FrameTextDrawMsg *)data);
            return 0;
        case CTL_DROPLIST_MSG_ADD_ITEM:
        case CTL_DROPLIST_MSG_ADD_UNSELECTABLE: {
            const CtlDropListItemMsg & msg = *(const CtlDropListItemMsg *)data;
            AddItem(frameId, Drop(hdr), msg.codedText, msg.value, hdr.msgId == CTL_DROPLIST_MSG_ADD_ITEM);
            return 0;
        }
        case CTL_DROPLIST_MSG_CLEAR:
            // The list goes before the items, since its rows were handed pointers into their
            // texts. The close notification may destroy the frame, so the instance is read only
            // after the test.
            Close(hdr);
            if (!FrameIsValid(frameId))
                return 0;
            FreeItems(Drop(hdr));
            Drop(hdr)->selection = CTL_DROPLIST_INDEX_NULL;
            FrameInvalidateContent(frameId);
            FrameUpdateLayout(frameId);
            return 0;
        case CTL_DROPLIST_MSG_CLOSE:
            Close(hdr);
            return 0;
        case CTL_DROPLIST_MSG_COUNT:
            Answer(data, Drop(hdr)->items.Count());
            return 0;
        case CTL_DROPLIST_MSG_GET_SELECTION:
            Answer(data, Drop(hdr)->selection);
            return 0;
        case CTL_DROPLIST_MSG_GET_TEXT: {
            const CtlDropListTextMsg & msg = *(const CtlDropListTextMsg *)data;
            const CtlDropList * drop = Drop(hdr);
            ASSERT(msg.index < drop->items.Count());
            // With room for no characters the buffer may be null and is not touched. An item still
            // decoding answers with an empty string.
            if (!msg.chars)
                return 0;
            const wchar_t * text = drop->items[msg.index]->Decoded();
            StrCopy(msg.buffer, text ? text : L"", msg.chars);
            return 0;
        }
        case CTL_DROPLIST_MSG_GET_VALUE: {
            CtlMsgValueAnswer & msg = *(CtlMsgValueAnswer *)data;
            ASSERT(msg.value < Drop(hdr)->items.Count());
            // The answer goes into the record, where CtlDropListGetValue reads it, and also to the
            // result word when the sender gave one.
            msg.answer = Drop(hdr)->items[msg.value]->value;
            if (result)
                *(uint32_t *)result = msg.answer;
            return 0;
        }
        case CTL_DROPLIST_MSG_OPEN:
            if (!ListOf(frameId)) {
                // Unlike a click or a key, this sends no opened notification. It takes the focus
                // itself, because no click reaches the base class to do so.
                Open(hdr);
                if (FocusStop(hdr) && FrameIsValid(frameId))
                    FrameSetFocus(frameId);
            }
            return 0;
        case CTL_DROPLIST_MSG_MAX_HEIGHT:
            ASSERT(data);
            Drop(hdr)->maxHeight = *(const float *)data;
            // An open list is placed again at once; a closed one picks up the new limit when it is
            // next laid out.
            if (ListOf(frameId))
                FrameInvalidateLayout(frameId);
            return 0;
        case CTL_DROPLIST_MSG_SELECT: {
            CtlDropList * drop = Drop(hdr);
            // A null index selects the last item while there are items; it leaves the selection at
            // none only when the drop list is empty. The parent is not notified, so it can call
            // this from its own handler without being called back.
            const uint32_t selection = IndexOrLast(drop, (uint32_t)(uintptr_t)data);
            ASSERT(selection == CTL_DROPLIST_INDEX_NULL || selection < drop->items.Count());
            if (selection != drop->selection) {
                drop->selection = selection;
                FrameInvalidateContent(frameId);
                SelectInList(frameId, selection);
            }
            return 0;
        }
        case CTL_DROPLIST_MSG_SORT: {
            CtlDropList * drop = Drop(hdr);
            const CtlDropListSortFunc func = (CtlDropListSortFunc)data;
            // Setting the same function again does not sort again. A null function ends the
            // sorting and leaves the items in their present order.
            if (func == drop->sortFunc)
                return 0;
            drop->sortFunc = func;
            if (func) {
                Sort(drop);
                FrameInvalidateContent(frameId);
            }
            return 0;
        }
        case CTL_DROPLIST_MSG_SET_VALUE: {
            const CtlMsgPair & msg = *(const CtlMsgPair *)data;
            CtlDropList * drop = Drop(hdr);
            const uint32_t index = IndexOrLast(drop, msg.a);
            ASSERT(index < drop->items.Count());
            drop->items[index]->value = msg.b;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t CtlDropListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Messages from key down to wheel go to OnInputMsg, those from FRAME_MSG_EX up to
    // OnDropListMsg and the rest to OnFrameMsg.
    static const CtlMsgGroups s_groups = { OnFrameMsg, OnInputMsg, OnDropListMsg };
    return CtlMsgGroupsDispatch(s_groups, hdr, data, result);
}

// The list class used when the metrics name none: CtlListProc with a plain background of its own.
// Other parts are left to the base.
uint32_t CtlDropListDefListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlListProc;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & request = *(const FrameMsgContent *)data;
            if (request.selector != 0)
                break;
            FrameContentAddColor({ hdr.frameId, request.rect, 0, 0xFF000000, request.layer, nullptr });
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Highlights the row under the mouse while no button is held; with the left button held,
// OnInputMsg of the drop list does it. Only the list's highlight moves, so hovering neither
// changes the drop list's selection nor notifies the parent.
uint32_t CtlDropListHoverProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_MOUSE_MOVE && !((const FrameMouseMsg *)data)->buttonState) {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        FramePointF point = { mouse.x, mouse.y };
        CtlMsgPair hit = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
        FrameSendMsg(hdr.frameId, CTL_LIST_MSG_HIT_TEST, &point, &hit);
        if (hit.b != CTL_LIST_INDEX_NULL)
            FrameSendMsg(hdr.frameId, CTL_LIST_MSG_SELECT, (void *)(uintptr_t)hit.b, nullptr);
    }
    return FrameDefProc(hdr, data, result);
}

void CtlDropListAddItem (FrameId frameId, const wchar_t codedText[], uint32_t value) {
    ASSERT(codedText);
    CtlDropListItemMsg msg = { codedText, value };
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD_ITEM, &msg, nullptr);
}

void CtlDropListAddUnselectableItem (FrameId frameId, const wchar_t codedText[], uint32_t value) {
    ASSERT(codedText);
    CtlDropListItemMsg msg = { codedText, value };
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD_UNSELECTABLE, &msg, nullptr);
}

void CtlDropListGetText (FrameId frameId, uint32_t index, wchar_t buffer[], uint32_t chars) {
    ASSERT(buffer || !chars);
    CtlDropListTextMsg msg = { index, chars, buffer };
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_TEXT, &msg, nullptr);
}

void CtlDropListSetMaxHeight (FrameId frameId, float height) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_MAX_HEIGHT, &height, nullptr);
}

void CtlDropListOpen (FrameId frameId) {
    CtlSendMsg79(frameId);
}

bool CtlDropListIsOpen (FrameId frameId) {
    ASSERT(frameId);
    return ListOf(frameId) != 0;
}

void CtlDropListClose (FrameId frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
}

void CtlDropListClear (FrameId frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
}

uint32_t CtlDropListGetCount (FrameId frameId) {
    // Preset so that a frame whose classes do not answer counts as empty.
    uint32_t count = 0;
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_COUNT, &count, nullptr);
    return count;
}

uint32_t CtlDropListGetSelection (FrameId frameId) {
    uint32_t index = CTL_DROPLIST_INDEX_NULL;
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_SELECTION, &index, nullptr);
    return index;
}

void CtlDropListSelect (FrameId frameId, uint32_t index) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)index, nullptr);
}

uint32_t CtlDropListGetValue (FrameId frameId, uint32_t index) {
    CtlMsgValueAnswer msg = { index, 0 };
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_VALUE, &msg, nullptr);
    return msg.answer;
}

void CtlDropListSetValue (FrameId frameId, uint32_t index, uint32_t value) {
    CtlMsgPair pair = { index, value };
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_VALUE, &pair, nullptr);
}

// With duplicate values the first item in list order is selected. When no item has the value, the
// answer is false and the selection stays as it was.
bool CtlDropListSelectValue (FrameId frameId, uint32_t value) {
    const uint32_t count = CtlDropListGetCount(frameId);
    for (uint32_t index = 0; index < count; ++index) {
        if (CtlDropListGetValue(frameId, index) == value) {
            CtlDropListSelect(frameId, index);
            return true;
        }
    }
    return false;
}
