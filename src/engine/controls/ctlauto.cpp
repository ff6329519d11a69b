// The autocomplete edit: an edit whose candidate list opens below it while the user
// types, showing the candidates that begin with the typed text.
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"

namespace {

const uint32_t KEY_DOWN = 28;
const uint32_t KEY_UP   = 31;
// The 0xE000 part is the three CTL_TEXTSEL styles together: 0x2000 activates on release, 0x4000
// gives the single-line layout and 0x8000 selects on hover.
const uint32_t ITEM_STYLES = 0xE001;
const uint32_t LIST_STYLES = 0x20128;

// A candidate stays in the table whether or not a list is open. The table's key, name, points into
// the candidate's own text buffer, so text must not change while the candidate is linked.
struct CtlAutoCompleteCandidate {
    TArray<wchar_t>                      text{ 128 };
    const wchar_t *                      name = nullptr;     // the text: the table's key
    // Compared with the owner's flag: Replace deletes the candidates whose flag was not brought up
    // to date by the newest set.
    bool                                 generation = false;
    // The child code of the candidate's list item, by which Replace takes the item out of an open
    // list.
    uint32_t                             itemId = 0;
    THashLink<CtlAutoCompleteCandidate>  link;
};

// The object in the class's param slot. It owns the candidates, and they outlive the list, which
// is destroyed and built again from them as focus and text change.
struct CtlEditAutoComplete {
    explicit CtlEditAutoComplete (FrameId id) : frameId(id) {
        candidates.Init(&CtlAutoCompleteCandidate::link, &CtlAutoCompleteCandidate::name);
        // A lone terminator stands for "nothing typed", so that Count() - 1 is a valid length from
        // the start.
        lastTyped.Add(0);
    }
    ~CtlEditAutoComplete () {
        while (CtlAutoCompleteCandidate * c = candidates.Head()) {
            candidates.Remove(c);
            delete c;
        }
    }
    FrameId                            frameId;
    // The text as the user typed it, without the completion, terminator included. Filter compares
    // its length with the new text's to tell typing from deleting, and Move puts it back.
    TArray<wchar_t>                    lastTyped{ 128 };
    uint32_t                           counter = 0;
    THash<CtlAutoCompleteCandidate>    candidates;
    bool                               generation = false;
};

CtlEditAutoComplete * Auto (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param && *hdr.param);
    return (CtlEditAutoComplete *)*hdr.param;
}

// The defaults are filled in before the message goes out, so a class above needs to change only
// the fields it cares about, and an unanswered message leaves usable values.
CtlAutoCompleteMetrics Metrics (FrameId frameId) {
    CtlAutoCompleteMetrics m = { CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100.0f };
    FrameSendMsg(frameId, CTL_AUTOCOMPLETE_MSG_METRICS, &m, nullptr);
    return m;
}

FrameId List (FrameId frameId) {
    return FrameGetChild(frameId, CTL_AUTOCOMPLETE_CHILD_LIST);
}

void DestroyList (FrameId frameId) {
    if (const FrameId list = List(frameId))
        FrameDestroy(list);
}

// Message 72 sizes the buffer; the count is then cut to what really arrived, so it is the length
// plus the terminator: "ab" gives 3. Callers count on Count() - 1 being the length.
void EditText (FrameId frameId, TArray<wchar_t> * text) {
    uint32_t length = CtlGetMsg72OrZero(frameId);
    text->SetCount(length + 1);
    CtlEditGetText(frameId, length + 1, text->Ptr());
    text->SetCount(StrLen(text->Ptr()) + 1);
}

// The item takes the candidate as a coded text and answers "" until it is decoded. ListNotify
// sorts and filters it when the decoded text is reported.
void AddItem (FrameId page, const CtlAutoCompleteMetrics & m, const CtlAutoCompleteCandidate * c) {
    const wchar_t * param[1] = { c->text.Ptr() };
    CtlFrameListAddItem(page, ITEM_STYLES, c->itemId, m.itemProc, param);
}

void OpenList (FrameId frameId, CtlEditAutoComplete * ac) {
    ASSERT(!List(frameId));
    const CtlAutoCompleteMetrics m = Metrics(frameId);
    CtlViewChildParams page = { 0, CtlFrameListSelProc, nullptr };
    const FrameId list = FrameCreate(frameId, LIST_STYLES, CTL_AUTOCOMPLETE_CHILD_LIST, m.listProc, &page, nullptr);
    FrameSetLayer(list, -1);
    const FrameId pageId = CtlViewGetPage(list);
    // Every candidate gets an item, whether it matches the typed text or not; showing and hiding
    // is left to ListNotify and to later calls of Filter.
    for (CtlAutoCompleteCandidate * c = ac->candidates.Head(); c; c = ac->candidates.Next(c))
        AddItem(pageId, m, c);
    CtlFrameListSetSortFunc(pageId, CtlTextSelectableSortFunc);
}

// True when the item's text begins with the typed one, ignoring case: "Ab" matches "abc" but not
// "a". An empty typed text matches everything, and an item still decoding matches nothing else.
bool Matches (FrameId item, const TArray<wchar_t> & typed) {
    TArray<wchar_t> shown;
    CtlTextSelectableGetText(item, &shown);
    const unsigned length = typed.Count() - 1;
    return StrLen(shown.Ptr()) >= length && !StrCmpI(shown.Ptr(), typed.Ptr(), length);
}

// The edit shows the text with the cursor at its end and the other end of the selection
// at anchor.
void SetEdit (FrameId frameId, const wchar_t text[], uint32_t anchor) {
    CtlEditSetText(frameId, text);
    TArray<wchar_t> now;
    // The text is read back because both ends of the selection must lie within what the edit now
    // holds, not within what was passed in.
    EditText(frameId, &now);
    const uint32_t length = now.Count() - 1;
    CtlEditSelection sel = { length, std::min(anchor, length) };
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_SELECTION, &sel, nullptr);
}

// Runs after each change of the edit's text: it drops, filters or opens the list, then completes
// the text from the first item shown. The completed part is selected, so typing on replaces it:
// "ab" completed to "abcd" has anchor 2 and cursor 4.
void Filter (FrameId frameId, CtlEditAutoComplete * ac, uint32_t styles) {
    TArray<wchar_t> typed;
    EditText(frameId, &typed);
    const bool empty = typed.Count() <= 1;
    if (empty && !(styles & CTL_AUTOCOMPLETE_STYLE_SHOW_ALL)) {
        DestroyList(frameId);
        ac->lastTyped = typed;
        return;
    }
    // Without focus a change of text neither opens a list nor filters one.
    if (FrameIsFocused(frameId)) {
        if (const FrameId list = List(frameId)) {
            const FrameId page = CtlViewGetPage(list);
            for (FrameId item = FrameGetRelative(page, FRAME_REL_CHILD_FIRST, 0); item;
                    item = FrameGetRelative(page, FRAME_REL_CHILD_NEXT, item))
                CtlFrameListShowItem(page, FrameGetChildCode(item), Matches(item, typed));
        }
        else
            OpenList(frameId, ac);
    }
    if (const FrameId list = List(frameId)) {
        const FrameId page = CtlViewGetPage(list);
        // Completes only when the text grew. After a deletion, "ab" to "a" (counts 3 and 2),
        // completing would put back what the user has just removed, so only the selection is
        // cleared.
        if (typed.Count() > ac->lastTyped.Count()) {
            FrameId first = 0;
            CtlFrameListGetRelativeShownItem(page, CTL_FLIST_REL_FIRST, 0, &first, nullptr);
            if (first) {
                TArray<wchar_t> shown;
                CtlTextSelectableGetText(first, &shown);
                // A text shorter than the typed one cannot complete it; this also passes over an
                // item that is still decoding and answers "".
                if (shown.Count() >= typed.Count())
                    SetEdit(frameId, shown.Ptr(), typed.Count() - 1);
            }
        }
        else
            CtlFrameListClearSelection(page);
    }
    // typed was read before SetEdit, so the completion does not get into lastTyped.
    ac->lastTyped = typed;
}

// Steps through the shown items and copies each one's text to the edit. With nothing selected,
// down starts at the first item and up at the last.
void Move (FrameId frameId, CtlEditAutoComplete * ac, bool down) {
    const FrameId list = List(frameId);
    if (!list)
        return;
    const FrameId page = CtlViewGetPage(list);
    uint32_t selected = 0;
    FrameId item = 0;
    if (CtlFrameListGetSelection(page, &selected))
        CtlFrameListGetRelativeShownItem(page, down ? CTL_FLIST_REL_AFTER : CTL_FLIST_REL_BEFORE, selected, &item,
            nullptr);
    else
        CtlFrameListGetRelativeShownItem(page, down ? CTL_FLIST_REL_FIRST : CTL_FLIST_REL_LAST, 0, &item, nullptr);
    // Past either end the selection goes and the user's own text returns, so the next key press
    // enters the list again from its first or last item.
    if (!item) {
        CtlFrameListClearSelection(page);
        SetEdit(frameId, ac->lastTyped.Ptr(), ac->lastTyped.Count() - 1);
        return;
    }
    CtlFrameListSelect(page, FrameGetChildCode(item));
    TArray<wchar_t> shown;
    CtlTextSelectableGetText(item, &shown);
    SetEdit(frameId, shown.Ptr(), shown.Count() - 1);
    FrameRectF rect;
    FramePointF pos;
    FrameSizeF size;
    FrameGetRects(item, &pos, &size, nullptr, nullptr);
    rect = { pos.x, pos.y, pos.x + size.w, pos.y + size.h };
    CtlViewScrollToRect(list, rect);
}

// Candidates arrive as consecutive zero-terminated strings, read within their total.
void Replace (FrameId frameId, CtlEditAutoComplete * ac, const CtlAutoCompleteStrings & in) {
    const FrameId list = List(frameId);
    const FrameId page = list ? CtlViewGetPage(list) : 0;
    const CtlAutoCompleteMetrics m = Metrics(frameId);
    const bool next = !ac->generation;
    const wchar_t * s = in.strings;
    uint32_t left = s ? in.chars : 0;
    while (left) {
        uint32_t n = 0;
        while (n < left && s[n])
            ++n;
        if (n) {
            // The copy supplies the terminator that the last string may lack.
            TArray<wchar_t> text;
            text.Assign(s, n);
            text.Add(0);
            // The search ignores case and also finds strings added earlier in this call, so of
            // "Bob" and "bob" the first spelling stays.
            if (CtlAutoCompleteCandidate * found = ac->candidates.FindStrI(text.Ptr()))
                found->generation = next;
            else {
                CtlAutoCompleteCandidate * c = new CtlAutoCompleteCandidate;
                c->text = text;
                c->name = c->text.Ptr();
                c->generation = next;
                // The counter only goes up, so a new item does not take the code of a removed one.
                c->itemId = ac->counter++;
                ac->candidates.Add(c, StrHashI(c->name));
                if (page)
                    AddItem(page, m, c);
            }
        }
        // Steps over the terminator but never past the total: "ab", a zero and "cd" make 5
        // characters, used as min(3, 5) = 3 and then min(3, 2) = 2.
        const uint32_t used = std::min(n + 1, left);
        s += used;
        left -= used;
    }
    for (CtlAutoCompleteCandidate * c = ac->candidates.Head(); c;) {
        // Fetched first, because c may be deleted below.
        CtlAutoCompleteCandidate * after = ac->candidates.Next(c);
        if (c->generation != next) {
            if (page)
                FrameSendMsg(page, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)c->itemId, nullptr);
            ac->candidates.Remove(c);
            delete c;
        }
        c = after;
    }
    ac->generation = next;
}

// The list wraps its items' notifications: value1 of the outer one points to the item's own, whose
// childId and childCode name the item.
void ListNotify (FrameId frameId, CtlEditAutoComplete * ac, const FrameNotifyMsg & notify) {
    if (notify.childCode != CTL_AUTOCOMPLETE_CHILD_LIST || notify.notifyId != CTL_FLIST_NOTIFY_ITEM)
        return;
    const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
    if (item.notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED) {
        TArray<wchar_t> shown;
        CtlTextSelectableGetText(item.childId, &shown);
        // Anchor 0 selects the whole text. The text is copied before the list, and the item with
        // it, is destroyed.
        SetEdit(frameId, shown.Ptr(), 0);
        FrameDestroy(notify.childId);
    }
    else if (item.notifyId == CTL_TEXTSEL_NOTIFY_DECODED && !item.value1) {
        const FrameId page = CtlViewGetPage(notify.childId);
        // The sort compares shown texts, so an item can take its proper place only once it is
        // decoded.
        FrameSendMsg(page, CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)item.childCode, nullptr);
        TArray<wchar_t> typed;
        EditText(frameId, &typed);
        CtlFrameListShowItem(page, item.childCode, Matches(item.childId, typed));
    }
    (void)ac;
}

// Puts the list below the edit, or above it when there is no room. Y grows upwards from the edit's
// bottom edge: with offsets of 0 and a list 80 high, y is -80. If the edit lies 50 above the
// root's bottom, that maps to -30, so the list goes to y = layout.height instead.
void Place (FrameId frameId, const FrameMsgLayout & layout) {
    const FrameId list = List(frameId);
    if (!list)
        return;
    const CtlAutoCompleteMetrics m = Metrics(frameId);
    const float width = std::max(0.0f, layout.width - m.leftOffset + m.widthAdjust);
    FrameSizeF size;
    FrameMeasure(list, &size, { width, m.maxHeight });
    size.w = width;
    float y = m.offsetBelow - size.h;
    FramePointF root;
    FrameMapPointBetween(&root, frameId, { m.leftOffset, y }, 0);
    if (root.y < 0)
        y = layout.height + m.offsetAbove;
    FrameSetRect(list, { m.leftOffset, y }, size);
}

} // namespace

uint32_t CtlEditAutoCompleteProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlEditProc;
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT(hdr.param && !*hdr.param);
            *hdr.param = new CtlEditAutoComplete(frameId);
            return 0;
        case FRAME_MSG_DESTROY:
            delete Auto(hdr);
            *hdr.param = nullptr;
            return 0;
        case FRAME_MSG_KEY_DOWN: {
            const FrameKeyMsg & key = *(const FrameKeyMsg *)data;
            // The arrows are consumed even when no list is open, so the edit below does not see
            // them.
            if (key.key == KEY_DOWN || key.key == KEY_UP) {
                Move(frameId, Auto(hdr), key.key == KEY_DOWN);
                return 0;
            }
            break;
        }
        case FRAME_MSG_FOCUS: {
            const uint32_t answer = FrameDefProc(hdr, data, result);
            // The default handling may destroy this frame, and the object with it, hence the check
            // before either is used.
            if (!FrameIsValid(frameId))
                return answer;
            // Null data means the focus was lost, which closes the list.
            if (!data)
                DestroyList(frameId);
            else if ((hdr.styles & CTL_AUTOCOMPLETE_STYLE_SHOW_ALL) && !List(frameId))
                OpenList(frameId, Auto(hdr));
            return answer;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            ListNotify(frameId, Auto(hdr), *(const FrameNotifyMsg *)data);
            break;
        case FRAME_MSG_NOTIFY:
            if (((const FrameNotifyMsg *)data)->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Filter(frameId, Auto(hdr), hdr.styles);
            break;
        case FRAME_MSG_LAYOUT: {
            // The base lays out first; the list is then placed from the same layout values.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            Place(frameId, *(const FrameMsgLayout *)data);
            return answer;
        }
        case CTL_AUTOCOMPLETE_MSG_CANDIDATES:
            Replace(frameId, Auto(hdr), *(const CtlAutoCompleteStrings *)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
