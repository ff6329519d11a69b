// The multi-column list: rows of cells, the header row, selection and the row
// operations, and the procedure. Placing, drawing and the pointer are the list's layout
// (ctllistlayout.cpp).
#include "engine/controls/ctllist.h"
#include "engine/controls/ctl_local.h"
#include "engine/controls/ctllist_local.h"
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <new>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grtrans.h"

namespace ICtlList {

namespace {

// Every decode request of every list takes the next id: a late answer for a text that
// was replaced meanwhile matches no cell.
uint32_t s_decodeId;

} // namespace

// Create stores the pointer behind hdr.param and Destroy clears it. Code that has just notified
// the parent fetches the list again instead of keeping its old pointer.
CtlList * List (const FrameMsgHdr & hdr) {
    return (CtlList *)CtlInstanceGet(hdr);
}

bool HasHeader (const FrameMsgHdr & hdr) {
    return (hdr.styles & CTL_LIST_STYLE_HEADER) != 0;
}

uint32_t RowCount (const CtlList * list) {
    return list->rows.Count();
}

// The column test guarantees that cell 0 exists, which Selectable reads. InvalidateRow and GetItem
// pass the selection in unchecked, so the null index has to fail the range test here.
bool IsItem (const CtlList * list, uint32_t row) {
    return row < RowCount(list) && list->widths.Count() > 0;
}

// Does no range check of its own: callers check the row with IsItem or loop below RowCount, and
// take the column from ItemColumn.
CtlListCell * Cell (const CtlList * list, uint32_t row, uint32_t column) {
    return (*list->rows[row])[column];
}

// The state of column 0 decides for the whole row; the same flag on other columns has no effect
// here.
bool Selectable (const CtlList * list, uint32_t row) {
    return !(Cell(list, row, 0)->state & CTL_LIST_STATE_UNSELECTABLE);
}

// The cell must hold its id and be marked unresolved before the request goes out, because Decoded
// looks the cell up by that id and asserts the mark, possibly before FrameDecodeText returns.
void StartDecode (FrameId frameId, CtlListCell * cell) {
    cell->decodeId = ++s_decodeId;
    cell->offsetResolved = LIST_UNRESOLVED;
    cell->measured = false;
    FrameDecodeText(frameId, cell->text.Ptr(), cell->decodeId);
}

// The fields of an item other than images and data, whose storage is fixed. A new text
// is decoded by the caller once the cell is in its row: the answer may come at once.
void ApplyFields (CtlListCell * cell, const CtlListItem & item) {
    if (item.fieldMask & FIELD_STATE)
        cell->state = item.state;
    if (item.fieldMask & FIELD_VALUE)
        cell->value = item.value;
    if (item.fieldMask & FIELD_STYLE) {
        cell->color = item.color;
        cell->drawFlags = item.drawFlags;
    }
    if (item.fieldMask & FIELD_TEXT) {
        ASSERT(item.text);
        // The terminator is stored too, so even an empty text has a count of 1 and a count of 0
        // means the cell has no text. Any decoded text behind the old source goes with it.
        cell->text.Assign(item.text, StrLen(item.text) + 1);
        cell->offsetResolved = LIST_UNRESOLVED;
    }
    cell->fieldMask = item.fieldMask;
    cell->measured = false;
}

// Cell, image ids and data bytes share one allocation, so their capacity is fixed for the cell's
// life. With 2 images and 10 data bytes the block is sizeof(CtlListCell) + 8 + 10 bytes. SetItem
// may later overwrite these parts but not enlarge them.
CtlListCell * NewCell (const CtlListItem & item) {
    const uint32_t images = (item.fieldMask & FIELD_IMAGES) ? item.imageCount : 0;
    const uint32_t bytes = (item.fieldMask & FIELD_DATA) ? item.dataBytes : 0;
    ASSERT(!images || item.images);
    ASSERT(!bytes || item.data);
    void * block = ::operator new(sizeof(CtlListCell) + images * sizeof(uint32_t) + bytes);
    // Built in place in a raw block, so the cell must be released with FreeCell; a plain delete
    // would not match the allocation.
    CtlListCell * cell = new (block) CtlListCell;
    cell->imageCount = images;
    if (images)
        memcpy(cell->Images(), item.images, images * sizeof(uint32_t));
    cell->dataBytes = bytes;
    // The data starts right after the last image id. It is a byte pointer with no alignment
    // promise for larger types.
    cell->data = (uint8_t *)(cell->Images() + images);
    if (bytes)
        memcpy(cell->data, item.data, bytes);
    ApplyFields(cell, item);
    return cell;
}

// Closes the model handles the cell holds. Clearing the array keeps a second call, such as the one
// from FreeCell, from closing them twice.
void ReleaseModels (CtlListCell * cell) {
    for (unsigned i = 0; i < cell->models.Count(); ++i)
        HandleClose((HHandle)cell->models[i]);
    cell->models.Clear();
}

// The counterpart of NewCell: handles first, then the destructor by hand, then the raw block.
// Images and data lie in that block and need no release of their own.
void FreeCell (CtlListCell * cell) {
    ReleaseModels(cell);
    cell->~CtlListCell();
    ::operator delete(cell);
}

// Does nothing while the frame has no scroll bar child, so callers need not check for one.
void SendScroll (FrameId frameId, uint32_t msgId, void * data) {
    if (const FrameId bar = FrameGetChild(frameId, LIST_CHILD_SCROLL))
        FrameSendMsg(bar, msgId, data, nullptr);
}

// The rows below the header.
uint32_t ScrolledRows (const FrameMsgHdr & hdr, const CtlList * list) {
    // The test of count keeps an empty list with the header style from wrapping to a huge number;
    // 5 rows with a header give 4.
    const uint32_t count = RowCount(list);
    return HasHeader(hdr) && count ? count - 1 : count;
}

// The position travels in the data pointer itself. With the origin at the bottom it is counted
// from the end: with 100 rows and visibleFromEnd 10, firstRow 90 gives 0 and firstRow 60 gives 30.
void SendScrollPos (const FrameMsgHdr & hdr, const CtlList * list) {
    int64_t pos = list->firstRow;
    if (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) {
        // Computed in 64 signed bits, because fewer rows than visibleFromEnd give a negative
        // result, which is then raised to 0.
        pos = (int64_t)RowCount(list) - list->visibleFromEnd - list->firstRow;
        if (pos < 0)
            pos = 0;
    }
    SendScroll(hdr.frameId, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)pos);
}

// The range ends at the last row's index, so 5 rows give 0 to 4, and no rows give 0 to 0.
void SendScrollRange (const FrameMsgHdr & hdr, const CtlList * list) {
    const uint32_t rows = ScrolledRows(hdr, list);
    CtlScrollRange range = { 0, rows ? (int32_t)rows - 1 : 0 };
    SendScroll(hdr.frameId, CTL_SCROLL_MSG_SET_RANGE, &range);
    // A position counted from the end depends on the row count, so it changes even when firstRow
    // does not.
    if (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)
        SendScrollPos(hdr, list);
}

// Every change of firstRow after creation in these functions goes through here. The value counts
// from the first row below the header, and callers may pass one out of range, even negative.
void SetFirstRow (const FrameMsgHdr & hdr, int64_t first) {
    CtlList * list = List(hdr);
    // The last position that still fills the view: 21 rows including a header, with visibleFromEnd
    // 8, give 21 - 8 - 1 = 12.
    const int64_t last = (int64_t)RowCount(list) - list->visibleFromEnd - (HasHeader(hdr) ? 1 : 0);
    if (first > last)
        first = last;
    // Must follow the upper limit: when the rows do not fill the view, last is negative and the
    // result has to end at 0.
    if (first < 0)
        first = 0;
    if ((uint32_t)first == list->firstRow)
        return;
    list->firstRow = (uint32_t)first;
    // Zero means the number of shown rows is not known. Select then skips its downward scroll
    // instead of using a stale count.
    list->visibleRows = 0;
    FrameInvalidateContent(hdr.frameId);
    SendScrollPos(hdr, list);
}

// Makes the row's cells be measured again. A row out of range is ignored, so Select can pass the
// old selection even when there was none.
void InvalidateRow (CtlList * list, uint32_t row) {
    if (!IsItem(list, row))
        return;
    const CtlListRow & cells = *list->rows[row];
    for (unsigned i = 0; i < cells.Count(); ++i)
        cells[i]->measured = false;
}

void NotifySelection (FrameId frameId, uint32_t selection) {
    FrameNotifyParent(frameId, CTL_LIST_NOTIFY_SELECTION, selection, 0);
}

// The null index clears the selection, and so does an unselectable row. With notify the parent is
// told even when the selection did not change, but under the no-select style nothing happens at
// all.
void Select (const FrameMsgHdr & hdr, uint32_t row, bool notify) {
    if (hdr.styles & CTL_LIST_STYLE_NO_SELECT)
        return;
    CtlList * list = List(hdr);
    if (row != CTL_LIST_INDEX_NULL) {
        ASSERT(IsItem(list, row));
        if (!Selectable(list, row))
            row = CTL_LIST_INDEX_NULL;
    }
    if (row != list->selection) {
        InvalidateRow(list, list->selection);
        list->selection = row;
        if (row != CTL_LIST_INDEX_NULL) {
            // The first row counts below the header: a row above the first shown one
            // becomes the first shown.
            const uint32_t below = HasHeader(hdr) ? 1 : 0;
            // Row 1 is position 0 when there is a header. With firstRow 4, row 5 is the first
            // shown and stays put, while row 3 scrolls to position 2. Downward without a header,
            // firstRow 0 and 10 visible rows, row 10 scrolls to 1.
            if (row < list->firstRow + below)
                SetFirstRow(hdr, (int64_t)row - below);
            else if (list->visibleRows && row >= list->firstRow + list->visibleRows)
                SetFirstRow(hdr, (int64_t)row - list->visibleRows + 1);
        }
        FrameInvalidateContent(hdr.frameId);
    }
    // Sent last, since the parent may destroy the frame while handling it. Callers that go on
    // afterwards must check FrameIsValid first.
    if (notify)
        NotifySelection(hdr.frameId, list->selection);
}

// Row heights may change with the same frame size: the layout is forced.
void AfterRowsChanged (const FrameMsgHdr & hdr) {
    FrameInvalidateLayout(hdr.frameId);
    FrameInvalidateContent(hdr.frameId);
    SendScrollRange(hdr, List(hdr));
}

// Expects one item for each column, in column order. Only the first item's index counts, and an
// index at or past the end appends the row.
void AddRow (const FrameMsgHdr & hdr, const CtlListItem * items) {
    ASSERT(items);
    CtlList * list = List(hdr);
    const uint32_t count = RowCount(list);
    uint32_t at = count;
    if ((items[0].fieldMask & FIELD_INDEX) && items[0].index < count)
        at = items[0].index;
    // The header stays row 0: only an empty list takes a row there.
    if (HasHeader(hdr) && at == 0 && count)
        at = count;
    CtlListRow * row = new CtlListRow(LIST_CELL_GROWTH);
    list->rows.Insert(row, at);
    const uint32_t columns = list->widths.Count();
    for (uint32_t column = 0; column < columns; ++column)
        row->Add(NewCell(items[column]));
    // Keeps the same row selected: with row 4 selected, an insert at 4 or earlier makes it row 5.
    // The parent is not notified of the new number.
    if (list->selection != CTL_LIST_INDEX_NULL && list->selection >= at)
        ++list->selection;
    // A separate loop, run once the row is in the list with all its cells, so that an immediate
    // answer finds its cell in Decoded.
    for (uint32_t column = 0; column < columns; ++column) {
        if (items[column].fieldMask & FIELD_TEXT)
            StartDecode(hdr.frameId, (*row)[column]);
    }
    AfterRowsChanged(hdr);
}

// Releases a row's cells, telling the parent first when any holds data or a value.
void FreeRow (FrameId frameId, CtlList * list, uint32_t index) {
    CtlListRow * row = list->rows[index];
    bool tell = false;
    for (unsigned i = 0; i < row->Count(); ++i)
        tell = tell || (*row)[i]->dataBytes || (*row)[i]->value;
    // The notice goes out before anything is freed, so the parent can still read the row under
    // this index. One notice covers the whole row, however many cells hold something.
    if (tell)
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_REMOVING, index, 0);
    for (unsigned i = 0; i < row->Count(); ++i)
        FreeCell((*row)[i]);
    delete row;
    list->rows.RemoveAt(index);
}

// The first selectable row among the one now at index, those before it backward, then
// those after it.
uint32_t NearestSelectable (const CtlList * list, uint32_t index) {
    // With 6 rows and index 3 the order is 3, 2, 1, 0, 4, 5. Index may equal the count, as after
    // removing the last row; the search then starts at the new last row. A header row is passed
    // over because Create marks it unselectable.
    const uint32_t count = RowCount(list);
    if (index < count && Selectable(list, index))
        return index;
    for (uint32_t row = index < count ? index : count; row-- > 0; ) {
        if (Selectable(list, row))
            return row;
    }
    for (uint32_t row = index + 1; row < count; ++row) {
        if (Selectable(list, row))
            return row;
    }
    return CTL_LIST_INDEX_NULL;
}

// The null index stands for the selected row; with nothing selected the assert below fails. The
// header cannot be removed this way.
void RemoveRow (const FrameMsgHdr & hdr, uint32_t index) {
    CtlList * list = List(hdr);
    if (index == CTL_LIST_INDEX_NULL)
        index = list->selection;
    ASSERT(IsItem(list, index));
    ASSERT(!(HasHeader(hdr) && index == CTL_LIST_INDEX_HEADER));
    const FrameId frameId = hdr.frameId;
    // Cleared before the row goes, because the removal shifts the rows behind it and the stored
    // indexes would then name other cells.
    list->hover = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    FreeRow(frameId, list, index);
    // The parent may have destroyed the frame during the removal notice; the list is then gone and
    // must not be touched.
    if (!FrameIsValid(frameId))
        return;
    list = List(hdr);
    // Passing the unchanged value applies the limit again, which is lower now that there is one
    // row less.
    SetFirstRow(hdr, list->firstRow);
    list = List(hdr);
    if (list->selection != CTL_LIST_INDEX_NULL && index < list->selection)
        --list->selection;
    else if (index == list->selection) {
        // Cleared first so that Select sees a change even when the replacement has the same
        // number: after removing selected row 3, the former row 4 is row 3.
        list->selection = CTL_LIST_INDEX_NULL;
        Select(hdr, NearestSelectable(list, index), false);
        // Sent here rather than by Select, which stays silent under the no-select style. The
        // parent also learns of a null selection when no selectable row is left.
        NotifySelection(frameId, List(hdr)->selection);
        if (!FrameIsValid(frameId))
            return;
    }
    List(hdr)->visibleRows = 0;
    AfterRowsChanged(hdr);
}

// Removes everything but the header, with a removal notice for each row that needs one. The
// selection is dropped without a selection notice.
void RemoveAll (const FrameMsgHdr & hdr) {
    const uint32_t keep = HasHeader(hdr) ? 1 : 0;
    const FrameId frameId = hdr.frameId;
    // Runs backward so that each removal leaves the remaining indexes valid. The list is fetched
    // anew each turn because FreeRow may call the parent.
    for (uint32_t row = RowCount(List(hdr)); row-- > keep; ) {
        FreeRow(frameId, List(hdr), row);
        if (!FrameIsValid(frameId))
            return;
    }
    CtlList * list = List(hdr);
    list->selection = CTL_LIST_INDEX_NULL;
    list->visibleRows = 0;
    list->hover = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    // What is left, such as the header, has to be measured again for the new layout.
    for (uint32_t row = 0; row < RowCount(list); ++row)
        InvalidateRow(list, row);
    FrameInvalidateLayout(frameId);
    FrameInvalidateContent(frameId);
    FrameUpdateLayout(frameId);
    CtlScrollRange range = { 0, 0 };
    SendScroll(frameId, CTL_SCROLL_MSG_SET_RANGE, &range);
}

// dst is the row's index after the move, not a gap between rows: moving 1 to 3 turns A B C D into
// A C D B.
void MoveRow (const FrameMsgHdr & hdr, const CtlMsgPair & move) {
    CtlList * list = List(hdr);
    const uint32_t src = move.a, dst = move.b;
    ASSERT(IsItem(list, src) && IsItem(list, dst));
    ASSERT(!HasHeader(hdr) || (src != CTL_LIST_INDEX_HEADER && dst != CTL_LIST_INDEX_HEADER));
    CtlListRow * row = list->rows[src];
    list->rows.RemoveAt(src);
    list->rows.Insert(row, dst);
    // The selection stays with its row. Moving 1 to 3 shifts a selection of 2 or 3 down by one;
    // moving 3 to 1 shifts 1 or 2 up by one. No selection notice is sent.
    uint32_t & sel = list->selection;
    if (sel == src)
        sel = dst;
    else if (sel != CTL_LIST_INDEX_NULL) {
        if (src < sel && sel <= dst)
            --sel;
        else if (dst <= sel && sel < src)
            ++sel;
    }
    FrameInvalidateContent(hdr.frameId);
}

// A list of one column ignores the given column, so callers may leave it unset; with more columns
// it must be in range.
uint32_t ItemColumn (const CtlList * list, uint32_t column) {
    if (list->widths.Count() < 2)
        return 0;
    ASSERT(column < list->widths.Count());
    return column;
}

// Only fields named in the item's mask are compared, and all of them must agree. An empty mask
// matches any cell.
bool Matches (const CtlListCell * cell, const CtlListItem & item) {
    const uint32_t mask = item.fieldMask;
    if (mask & FIELD_TEXT) {
        // The comparison uses the source text at the start of the buffer, not the decoded text
        // behind it. A cell still waiting for its decoding does not match.
        if (!cell->Decoded() || !item.text || StrCmp(cell->text.Ptr(), item.text) != 0)
            return false;
    }
    if ((mask & FIELD_STATE) && cell->state != item.state)
        return false;
    if (mask & FIELD_IMAGES) {
        ASSERT(!item.imageCount || item.images);
        // The item's images need only be a prefix of the cell's: 2 ids match a cell with 5 when
        // the first two are equal. The data bytes below follow the same rule.
        if (item.imageCount > cell->imageCount
            || memcmp(cell->Images(), item.images, item.imageCount * sizeof(uint32_t)) != 0)
            return false;
    }
    if (mask & FIELD_DATA) {
        ASSERT(!item.dataBytes || item.data);
        if (item.dataBytes > cell->dataBytes || memcmp(cell->data, item.data, item.dataBytes) != 0)
            return false;
    }
    if ((mask & FIELD_VALUE) && cell->value != item.value)
        return false;
    if ((mask & FIELD_STYLE) && (cell->color != item.color || cell->drawFlags != item.drawFlags))
        return false;
    return true;
}

// The answer is written to item->index, whose old value is ignored: the first matching row below
// the header, or the null index.
void Find (const FrameMsgHdr & hdr, CtlListItem * item) {
    ASSERT(item);
    const CtlList * list = List(hdr);
    const uint32_t column = ItemColumn(list, item->column);
    item->index = CTL_LIST_INDEX_NULL;
    for (uint32_t row = HasHeader(hdr) ? 1 : 0; row < RowCount(list); ++row) {
        if (Matches(Cell(list, row, column), *item)) {
            item->index = row;
            return;
        }
    }
}

// The null index asks for the selected row, and the index is replaced by the row really read. If
// there is no such row, the index becomes null and the other fields stay as they were.
void GetItem (const FrameMsgHdr & hdr, CtlListItem * item) {
    ASSERT(item);
    const CtlList * list = List(hdr);
    const uint32_t row = item->index == CTL_LIST_INDEX_NULL ? list->selection : item->index;
    if (!IsItem(list, row)) {
        item->index = CTL_LIST_INDEX_NULL;
        return;
    }
    item->index = row;
    const CtlListCell * cell = Cell(list, row, ItemColumn(list, item->column));
    const uint32_t mask = item->fieldMask;
    if ((mask & FIELD_TEXT) && item->text && item->textChars) {
        // This is the decoded text, unlike the source text that Find compares. While the decoding
        // is pending the caller gets an empty string.
        const wchar_t * decoded = cell->Decoded();
        StrCopy(item->text, decoded ? decoded : L"", item->textChars);
    }
    if (mask & FIELD_STATE)
        item->state = cell->state;
    if (mask & FIELD_IMAGES) {
        // The count is a capacity going in and the number copied coming out: room for 8 and a cell
        // with 3 gives 3. The data bytes work the same way.
        item->imageCount = item->imageCount < cell->imageCount ? item->imageCount : cell->imageCount;
        ASSERT(!item->imageCount || item->images);
        memcpy(item->images, cell->Images(), item->imageCount * sizeof(uint32_t));
    }
    if (mask & FIELD_DATA) {
        item->dataBytes = item->dataBytes < cell->dataBytes ? item->dataBytes : cell->dataBytes;
        ASSERT(!item->dataBytes || item->data);
        memcpy(item->data, cell->data, item->dataBytes);
    }
    if (mask & FIELD_VALUE)
        item->value = cell->value;
    if (mask & FIELD_STYLE) {
        item->color = cell->color;
        item->drawFlags = cell->drawFlags;
    }
}

// Changes only the fields in the mask. Images and data are written over the storage NewCell
// reserved, so a larger count asserts, and a smaller one leaves the tail and the cell's count
// unchanged.
void SetItem (const FrameMsgHdr & hdr, const CtlListItem * item) {
    ASSERT(item);
    CtlList * list = List(hdr);
    ASSERT(IsItem(list, item->index));
    CtlListCell * cell = Cell(list, item->index, ItemColumn(list, item->column));
    if (item->fieldMask & FIELD_IMAGES) {
        ASSERT(item->imageCount <= cell->imageCount);
        ASSERT(!item->imageCount || item->images);
        memcpy(cell->Images(), item->images, item->imageCount * sizeof(uint32_t));
    }
    if (item->fieldMask & FIELD_DATA) {
        ASSERT(item->dataBytes <= cell->dataBytes);
        ASSERT(!item->dataBytes || item->data);
        memcpy(cell->data, item->data, item->dataBytes);
    }
    ApplyFields(cell, *item);
    // Must follow ApplyFields, because the request is made from the text stored in the cell.
    if (item->fieldMask & FIELD_TEXT)
        StartDecode(hdr.frameId, cell);
    FrameInvalidateContent(hdr.frameId);
    // Only a new text forces a layout, as it can change the row's height; the other fields just
    // need a redraw.
    if (item->fieldMask & FIELD_TEXT)
        FrameInvalidateLayout(hdr.frameId);
}

// Finds the cell by the id StartDecode gave it, searching every row. If the text was replaced or
// its row removed, no cell matches and the answer is dropped.
void Decoded (const FrameMsgHdr & hdr, const FrameMsgTextDecoded & decoded) {
    CtlList * list = List(hdr);
    for (unsigned r = 0; r < list->rows.Count(); ++r) {
        CtlListRow * row = list->rows[r];
        for (unsigned c = 0; c < row->Count(); ++c) {
            CtlListCell * cell = (*row)[c];
            if (cell->decodeId != decoded.key || !cell->text.Count())
                continue;
            ASSERT(cell->offsetResolved == LIST_UNRESOLVED);
            // The decoded text is appended behind the source and its terminator: for the source
            // "ab" the count is 3, so the decoded text starts at 3. Keeping the source lets
            // DecodeAll ask again.
            cell->offsetResolved = cell->text.Count();
            cell->text.AddRange(decoded.text, StrLen(decoded.text) + 1);
            cell->measured = false;
            FrameInvalidateLayout(hdr.frameId);
            FrameInvalidateContent(hdr.frameId);
            return;
        }
    }
}

// A language change: every text is decoded again.
void DecodeAll (const FrameMsgHdr & hdr) {
    CtlList * list = List(hdr);
    for (unsigned r = 0; r < list->rows.Count(); ++r) {
        CtlListRow * row = list->rows[r];
        for (unsigned c = 0; c < row->Count(); ++c) {
            CtlListCell * cell = (*row)[c];
            if (!cell->text.Count())
                continue;
            // Cuts the old decoded text off, leaving the source with its terminator. Otherwise the
            // next answer would be appended behind the old one.
            if (cell->offsetResolved != LIST_UNRESOLVED)
                cell->text.SetCount(cell->offsetResolved);
            StartDecode(hdr.frameId, cell);
        }
    }
}

void Create (const FrameMsgHdr & hdr, const CtlListCreate * create) {
    ASSERT(!*hdr.param);
    // A header cannot be combined with the bottom origin.
    ASSERT(!(HasHeader(hdr) && (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)));
    const FrameId frameId = hdr.frameId;
    CtlList * list = new CtlList;
    list->frameId = frameId;
    *hdr.param = list;
    FrameSetMouseFlags(frameId, FRAME_MOUSE_WHEEL | FRAME_MOUSE_RIGHT, 0);
    // This subscription brings the message on which DecodeAll renews the texts.
    FrameSubscribeMsg(frameId, FRAME_MSG_FONT_SET);
    FrameCreate(frameId, 0, LIST_CHILD_SCROLL, CtlScrollProc, nullptr, nullptr);
    // The frame's layout keeps the bar along its edge.
    const uint32_t edge = (hdr.styles & CTL_LIST_STYLE_SCROLL_ON_LEFT) ? FRAME_LAYOUT_LEFT : FRAME_LAYOUT_RIGHT;
    FrameAddLayoutElement(frameId, LIST_CHILD_SCROLL, FRAME_LAYOUT_FIRST | edge, 0xFFFFFFFF);
    if (create) {
        ASSERT(create->columnCount);
        float rest = 1.0f;
        // Widths are shares of 1. The last column takes the rest and its given width is not read:
        // 0.5 and 0.3 in a list of three columns leave 0.2.
        for (uint32_t i = 0; i + 1 < create->columnCount; ++i) {
            const float width = create->widths[i];
            // Allows for a tiny negative width from rounding, but the widths so far may not exceed
            // the whole.
            ASSERT(width > -FLT_EPSILON && width <= rest);
            list->widths.Add(width);
            rest -= width;
        }
        list->widths.Add(rest);
    }
    else
        list->widths.Add(1.0f);
    if (HasHeader(hdr)) {
        ASSERT(create && create->headerItems);
        // Works on a copy, because the caller's items are const and each needs its state and index
        // changed.
        TArray<CtlListItem> items;
        items.AddRange(create->headerItems, create->columnCount);
        for (unsigned i = 0; i < items.Count(); ++i) {
            CtlListItem & item = items[i];
            // The given state is used only if its mask bit is set; otherwise the field may hold
            // nothing meaningful.
            item.state = (item.fieldMask & FIELD_STATE) ? item.state | CTL_LIST_STATE_UNSELECTABLE
                                                        : CTL_LIST_STATE_UNSELECTABLE;
            item.fieldMask |= FIELD_INDEX | FIELD_STATE;
            item.index = CTL_LIST_INDEX_HEADER;
        }
        // The list is still empty here, so the row becomes row 0, where AddRow then keeps it.
        AddRow(hdr, items.Ptr());
    }
}

// The rows are freed one by one, header included, so the parent still gets its removal notices.
// The list itself must outlive that loop.
void Destroy (const FrameMsgHdr & hdr) {
    CtlList * list = List(hdr);
    const FrameId frameId = hdr.frameId;
    if (list->imageList)
        FrameImageListDestroy(list->imageList);
    list->imageList = nullptr;
    for (uint32_t row = RowCount(list); row-- > 0; )
        FreeRow(frameId, List(hdr), row);
    delete List(hdr);
    *hdr.param = nullptr;
}

const uint32_t KEY_DOWN  = 28;
const uint32_t KEY_LEFT  = 29;
const uint32_t KEY_RIGHT = 30;
const uint32_t KEY_UP    = 31;

// Arrows move to the next or previous selectable row; every key ends by selecting the
// resulting row with notification 17, also when nothing moved.
void Key (const FrameMsgHdr & hdr, const FrameKeyMsg & key) {
    const CtlList * list = List(hdr);
    const uint32_t count = RowCount(list), sel = list->selection;
    uint32_t row = sel;
    if (key.key == KEY_DOWN || key.key == KEY_RIGHT) {
        // With no selection, down starts at row 0 and up at the last row. With row 2 selected and
        // row 3 unselectable, down goes to 4. There is no wrap: when nothing is found, row keeps
        // the old selection.
        for (uint32_t r = sel == CTL_LIST_INDEX_NULL ? 0 : sel + 1; r < count; ++r) {
            if (Selectable(list, r)) {
                row = r;
                break;
            }
        }
    }
    else if (key.key == KEY_LEFT || key.key == KEY_UP) {
        for (uint32_t r = sel == CTL_LIST_INDEX_NULL ? count : sel; r-- > 0; ) {
            if (Selectable(list, r)) {
                row = r;
                break;
            }
        }
    }
    Select(hdr, row, true);
}

void Answer (void * result, uint32_t value) {
    ASSERT(result);
    *(uint32_t *)result = value;
}

} // namespace ICtlList

using namespace ICtlList;

namespace {

// The frame layer's messages: life, layout, drawing and text.
uint32_t OnFrameMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CREATE:
            // The message data points to a pointer, which may be null; Create then uses its
            // default column.
            Create(hdr, *(const CtlListCreate * const *)data);
            return 0;

        case FRAME_MSG_CREATED: {
            // Zeroed first, so that a request nobody answers leaves no scroll class to add.
            CtlListMetrics metrics = {};
            FrameSendMsg(frameId, CTL_LIST_MSG_METRICS, &metrics, nullptr);
            if (metrics.scrollClass && FrameIsValid(frameId))
                FrameAddClass(FrameGetChild(frameId, LIST_CHILD_SCROLL), metrics.scrollClass, 0);
            break;
        }

        // The default procedure still runs after this, with the list already deleted.
        case FRAME_MSG_DESTROY:
            Destroy(hdr);
            break;

        case FRAME_MSG_TEXT_DECODED:
            Decoded(hdr, *(const FrameMsgTextDecoded *)data);
            return 0;

        case FRAME_MSG_FONT_SET:
            DecodeAll(hdr);
            break;

        case FRAME_MSG_LAYOUT:
            Layout(hdr, *(const FrameMsgLayout *)data);
            return 0;

        case FRAME_MSG_RENDER:
            PlaceRows(hdr, *(const FrameRenderMsg *)data);
            break;

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            const FrameSizeF size = MeasureList(hdr, measure);
            // The answer is written only if the frame outlived the measuring.
            if (FrameIsValid(frameId))
                *measure.answer = size;
            return 0;
        }

        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // Both the child code and the frame id must be the scroll bar's; other notifications
            // go to the default procedure.
            if (notify.childCode == LIST_CHILD_SCROLL && notify.childId == FrameGetChild(frameId, LIST_CHILD_SCROLL)) {
                ScrollNotify(hdr, notify);
                return 0;
            }
            break;
        }

        case FRAME_MSG_TEXT_STYLE:
            // Stored measurements belong to the old text style, so they are dropped before the
            // layout is forced.
            ClearMeasured(List(hdr));
            FrameInvalidateLayout(frameId);
            FrameInvalidateContent(frameId);
            FrameUpdateLayout(frameId);
            break;

        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Keys, the mouse, the wheel and drags over the rows.
uint32_t OnInputMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN:
            Key(hdr, *(const FrameKeyMsg *)data);
            // Selecting notifies the parent, which may destroy the frame; the default procedure
            // must not run for it then.
            if (!FrameIsValid(frameId))
                return 0;
            break;

        case FRAME_MSG_BUTTON_DOWN:
            ButtonDown(hdr, *(const FrameMouseMsg *)data);
            return 0;

        case FRAME_MSG_BUTTON_UP:
            ButtonUp(hdr, *(const FrameMouseMsg *)data);
            return 0;

        case FRAME_MSG_MOUSE_MOVE: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // Hover does not follow the mouse while a button is held.
            if (!mouse.buttonState)
                Hover(hdr, HitTest(hdr, { mouse.x, mouse.y }), { mouse.x, mouse.y });
            break;
        }

        case FRAME_MSG_MOUSE_OVER:
            // Null data clears the hovered cell.
            if (!data)
                Hover(hdr, { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL }, { 0, 0 });
            break;

        case FRAME_MSG_WHEEL: {
            // The button field carries the wheel step as a signed value, of which only the
            // direction is used: one row per message. From firstRow 5 a value of 1 leads to 4, or
            // to 6 with the origin at the bottom.
            const int64_t back = (int32_t)((const FrameMouseMsg *)data)->button >= 1 ? -1 : 1;
            const int64_t g = (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
            SetFirstRow(hdr, (int64_t)List(hdr)->firstRow + back * g);
            return 0;
        }

        // The four drag messages share one handler and differ only in the notification code passed
        // to it.
        case FRAME_MSG_DRAG_END:
            Drag(hdr, *(const FrameDragMsg *)data, CTL_LIST_NOTIFY_DRAG_END);
            break;

        case FRAME_MSG_DRAG_MOVE:
            Drag(hdr, *(const FrameDragMsg *)data, CTL_LIST_NOTIFY_DRAG_MOVE);
            break;

        case FRAME_MSG_DROP:
            Drag(hdr, *(const FrameDragMsg *)data, CTL_LIST_NOTIFY_DROP);
            break;

        case FRAME_MSG_DROP_QUERY:
            Drag(hdr, *(const FrameDragMsg *)data, CTL_LIST_NOTIFY_DROP_QUERY);
            break;

        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The list's own messages.
uint32_t OnListMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        // The three text states are drawn alike here: the record is added to the frame's content
        // as it came.
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
            FrameContentAddTextRec(frameId, *(const FrameTextDrawMsg *)data);
            return 0;

        case CTL_LIST_MSG_INVALIDATE:
            ASSERT(data);
            InvalidateCells(hdr, *(const CtlMsgPair *)data);
            return 0;

        case CTL_LIST_MSG_IMAGE_LIST: {
            CtlList * list = List(hdr);
            // The list holds its own duplicate of the handle, so it releases the old one here and
            // in Destroy. Null data leaves the list without images.
            if (list->imageList)
                FrameImageListDestroy(list->imageList);
            list->imageList = data ? (HFrameImageList)HandleDuplicate((HHandle)data) : nullptr;
            FrameInvalidateContent(frameId);
            return 0;
        }

        case CTL_LIST_MSG_HIT_TEST:
            ASSERT(data && result);
            *(CtlMsgPair *)result = HitTest(hdr, *(const FramePointF *)data);
            return 0;

        case CTL_LIST_MSG_LEFT_UP:
            ASSERT(data);
            Action(hdr, *(const CtlListAction *)data, CTL_LIST_NOTIFY_ACTIVATE);
            return 0;

        case CTL_LIST_MSG_RIGHT_UP:
            ASSERT(data);
            Action(hdr, *(const CtlListAction *)data, CTL_LIST_NOTIFY_CONTEXT);
            return 0;

        case CTL_LIST_MSG_SCROLL_TO:
            // The row number travels in the data pointer itself, and SetFirstRow brings it into
            // range.
            SetFirstRow(hdr, (uint32_t)(uintptr_t)data);
            return 0;

        case CTL_LIST_MSG_ADD_ROW:
            AddRow(hdr, (const CtlListItem *)data);
            return 0;

        case CTL_LIST_MSG_REMOVE_ALL:
            RemoveAll(hdr);
            return 0;

        case CTL_LIST_MSG_REMOVE_ROW:
            RemoveRow(hdr, (uint32_t)(uintptr_t)data);
            return 0;

        case CTL_LIST_MSG_FIND:
            Find(hdr, (CtlListItem *)data);
            return 0;

        case CTL_LIST_MSG_GET_ITEM:
            GetItem(hdr, (CtlListItem *)data);
            return 0;

        case CTL_LIST_MSG_ROW_COUNT:
            Answer(result, RowCount(List(hdr)));
            return 0;

        case CTL_LIST_MSG_FIRST_ROW:
            Answer(result, List(hdr)->firstRow);
            return 0;

        case CTL_LIST_MSG_SELECTION:
            Answer(result, List(hdr)->selection);
            return 0;

        case CTL_LIST_MSG_MOVE_ROW:
            ASSERT(data);
            MoveRow(hdr, *(const CtlMsgPair *)data);
            return 0;

        case CTL_LIST_MSG_SET_ITEM:
            SetItem(hdr, (const CtlListItem *)data);
            return 0;

        case CTL_LIST_MSG_SCROLL_CLASS:
            FrameAddClass(FrameGetChild(frameId, LIST_CHILD_SCROLL), (FrameProc)data, 0);
            return 0;

        case CTL_LIST_MSG_SELECT:
            // A selection set by message does not notify the parent; the null index clears it.
            Select(hdr, (uint32_t)(uintptr_t)data, false);
            return 0;

        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

// Each handler hands messages it has no case for to FrameDefProc, so a new case must stand in the
// handler that the dispatch picks for its message.
uint32_t CtlListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static const CtlMsgGroups s_groups = { OnFrameMsg, OnInputMsg, OnListMsg };
    return CtlMsgGroupsDispatch(s_groups, hdr, data, result);
}
