// The multi-column list: rows of cells, the header row, selection and the row
// operations. Placing, drawing and input come with the list's layout.
#include "engine/controls/ctllist.h"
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
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grtrans.h"

namespace {

const unsigned LIST_ROW_GROWTH  = 16;
const unsigned LIST_CELL_GROWTH = 64;
const unsigned LIST_TEXT_GROWTH = 128;
const uint32_t LIST_CHILD_SCROLL = 0;
const uint32_t LIST_UNRESOLVED = 0xFFFFFFFF;

// Every decode request of every list takes the next id: a late answer for a text that
// was replaced meanwhile matches no cell.
uint32_t s_decodeId;

// One allocation: the cell, then its image indices, then its data bytes.
struct CtlListCell {
    FramePointF       pos = { 0, 0 };
    FrameSizeF        size = { 0, 0 };
    float             rowHeight = 0, rowHeightGap = 0;
    bool              measured = false;
    TArray<HGrModel>  models;
    uint32_t          state = 0;
    uint32_t          value = 0;
    uint32_t          color = 0, drawFlags = 0;
    uint32_t          fieldMask = 0;
    uint32_t          decodeId = 0;
    TArray<wchar_t>   text { LIST_TEXT_GROWTH };
    uint32_t          offsetResolved = LIST_UNRESOLVED;
    uint32_t          dataBytes = 0;
    uint8_t *         data = nullptr;
    uint32_t          imageCount = 0;

    uint32_t *        Images () { return (uint32_t *)(this + 1); }
    const uint32_t *  Images () const { return (const uint32_t *)(this + 1); }
    const wchar_t *   Decoded () const {
        return offsetResolved == LIST_UNRESOLVED ? nullptr : text.Ptr() + offsetResolved;
    }
};

typedef TArray<CtlListCell *> CtlListRow;

struct CtlList {
    FrameSizeF            dims = { 0, 0 };
    float                 contentW = 0, contentH = 0;
    HFrameImageList       imageList = nullptr;
    uint32_t              visibleFromEnd = 1;
    uint32_t              firstRow = 0;
    TArray<CtlListRow *>  rows { LIST_ROW_GROWTH };
    float                 scrollWidth = 0;
    uint32_t              selection = CTL_LIST_INDEX_NULL;
    CtlMsgPair            hover = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    uint32_t              visibleRows = 0;
    TArray<float>         widths { LIST_CELL_GROWTH };
    FrameId               frameId = 0;
};

CtlList * List (const FrameMsgHdr & hdr) {
    return (CtlList *)CtlInstanceGet(hdr);
}

bool HasHeader (const FrameMsgHdr & hdr) {
    return (hdr.styles & CTL_LIST_STYLE_HEADER) != 0;
}

uint32_t RowCount (const CtlList * list) {
    return list->rows.Count();
}

bool IsItem (const CtlList * list, uint32_t row) {
    return row < RowCount(list) && list->widths.Count() > 0;
}

CtlListCell * Cell (const CtlList * list, uint32_t row, uint32_t column) {
    return (*list->rows[row])[column];
}

bool Selectable (const CtlList * list, uint32_t row) {
    return !(Cell(list, row, 0)->state & CTL_LIST_STATE_UNSELECTABLE);
}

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
        cell->text.Assign(item.text, StrLen(item.text) + 1);
        cell->offsetResolved = LIST_UNRESOLVED;
    }
    cell->fieldMask = item.fieldMask;
    cell->measured = false;
}

CtlListCell * NewCell (const CtlListItem & item) {
    const uint32_t images = (item.fieldMask & FIELD_IMAGES) ? item.imageCount : 0;
    const uint32_t bytes = (item.fieldMask & FIELD_DATA) ? item.dataBytes : 0;
    ASSERT(!images || item.images);
    ASSERT(!bytes || item.data);
    void * block = ::operator new(sizeof(CtlListCell) + images * sizeof(uint32_t) + bytes);
    CtlListCell * cell = new (block) CtlListCell;
    cell->imageCount = images;
    if (images)
        memcpy(cell->Images(), item.images, images * sizeof(uint32_t));
    cell->dataBytes = bytes;
    cell->data = (uint8_t *)(cell->Images() + images);
    if (bytes)
        memcpy(cell->data, item.data, bytes);
    ApplyFields(cell, item);
    return cell;
}

void ReleaseModels (CtlListCell * cell) {
    for (unsigned i = 0; i < cell->models.Count(); ++i)
        HandleClose((HHandle)cell->models[i]);
    cell->models.Clear();
}

void FreeCell (CtlListCell * cell) {
    ReleaseModels(cell);
    cell->~CtlListCell();
    ::operator delete(cell);
}

void SendScroll (FrameId frameId, uint32_t msgId, void * data) {
    if (const FrameId bar = FrameGetChild(frameId, LIST_CHILD_SCROLL))
        FrameSendMsg(bar, msgId, data, nullptr);
}

// The rows below the header.
uint32_t ScrolledRows (const FrameMsgHdr & hdr, const CtlList * list) {
    const uint32_t count = RowCount(list);
    return HasHeader(hdr) && count ? count - 1 : count;
}

void SendScrollPos (const FrameMsgHdr & hdr, const CtlList * list) {
    int64_t pos = list->firstRow;
    if (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) {
        pos = (int64_t)RowCount(list) - list->visibleFromEnd - list->firstRow;
        if (pos < 0)
            pos = 0;
    }
    SendScroll(hdr.frameId, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)pos);
}

void SendScrollRange (const FrameMsgHdr & hdr, const CtlList * list) {
    const uint32_t rows = ScrolledRows(hdr, list);
    CtlScrollRange range = { 0, rows ? (int32_t)rows - 1 : 0 };
    SendScroll(hdr.frameId, CTL_SCROLL_MSG_SET_RANGE, &range);
    if (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)
        SendScrollPos(hdr, list);
}

void SetFirstRow (const FrameMsgHdr & hdr, int64_t first) {
    CtlList * list = List(hdr);
    const int64_t last = (int64_t)RowCount(list) - list->visibleFromEnd - (HasHeader(hdr) ? 1 : 0);
    if (first > last)
        first = last;
    if (first < 0)
        first = 0;
    if ((uint32_t)first == list->firstRow)
        return;
    list->firstRow = (uint32_t)first;
    list->visibleRows = 0;
    FrameInvalidateContent(hdr.frameId);
    SendScrollPos(hdr, list);
}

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
            if (row < list->firstRow + below)
                SetFirstRow(hdr, (int64_t)row - below);
            else if (list->visibleRows && row >= list->firstRow + list->visibleRows)
                SetFirstRow(hdr, (int64_t)row - list->visibleRows + 1);
        }
        FrameInvalidateContent(hdr.frameId);
    }
    if (notify)
        NotifySelection(hdr.frameId, list->selection);
}

// Row heights may change with the same frame size: the layout is forced.
void AfterRowsChanged (const FrameMsgHdr & hdr) {
    FrameInvalidateLayout(hdr.frameId);
    FrameInvalidateContent(hdr.frameId);
    SendScrollRange(hdr, List(hdr));
}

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
    if (list->selection != CTL_LIST_INDEX_NULL && list->selection >= at)
        ++list->selection;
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

void RemoveRow (const FrameMsgHdr & hdr, uint32_t index) {
    CtlList * list = List(hdr);
    if (index == CTL_LIST_INDEX_NULL)
        index = list->selection;
    ASSERT(IsItem(list, index));
    ASSERT(!(HasHeader(hdr) && index == CTL_LIST_INDEX_HEADER));
    const FrameId frameId = hdr.frameId;
    list->hover = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    FreeRow(frameId, list, index);
    if (!FrameIsValid(frameId))
        return;
    list = List(hdr);
    SetFirstRow(hdr, list->firstRow);
    list = List(hdr);
    if (list->selection != CTL_LIST_INDEX_NULL && index < list->selection)
        --list->selection;
    else if (index == list->selection) {
        list->selection = CTL_LIST_INDEX_NULL;
        Select(hdr, NearestSelectable(list, index), false);
        NotifySelection(frameId, List(hdr)->selection);
        if (!FrameIsValid(frameId))
            return;
    }
    List(hdr)->visibleRows = 0;
    AfterRowsChanged(hdr);
}

void RemoveAll (const FrameMsgHdr & hdr) {
    const uint32_t keep = HasHeader(hdr) ? 1 : 0;
    const FrameId frameId = hdr.frameId;
    for (uint32_t row = RowCount(List(hdr)); row-- > keep; ) {
        FreeRow(frameId, List(hdr), row);
        if (!FrameIsValid(frameId))
            return;
    }
    CtlList * list = List(hdr);
    list->selection = CTL_LIST_INDEX_NULL;
    list->visibleRows = 0;
    list->hover = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    for (uint32_t row = 0; row < RowCount(list); ++row)
        InvalidateRow(list, row);
    FrameInvalidateLayout(frameId);
    FrameInvalidateContent(frameId);
    FrameUpdateLayout(frameId);
    CtlScrollRange range = { 0, 0 };
    SendScroll(frameId, CTL_SCROLL_MSG_SET_RANGE, &range);
}

void MoveRow (const FrameMsgHdr & hdr, const CtlMsgPair & move) {
    CtlList * list = List(hdr);
    const uint32_t src = move.a, dst = move.b;
    ASSERT(IsItem(list, src) && IsItem(list, dst));
    ASSERT(!HasHeader(hdr) || (src != CTL_LIST_INDEX_HEADER && dst != CTL_LIST_INDEX_HEADER));
    CtlListRow * row = list->rows[src];
    list->rows.RemoveAt(src);
    list->rows.Insert(row, dst);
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

uint32_t ItemColumn (const CtlList * list, uint32_t column) {
    if (list->widths.Count() < 2)
        return 0;
    ASSERT(column < list->widths.Count());
    return column;
}

bool Matches (const CtlListCell * cell, const CtlListItem & item) {
    const uint32_t mask = item.fieldMask;
    if (mask & FIELD_TEXT) {
        if (!cell->Decoded() || !item.text || StrCmp(cell->text.Ptr(), item.text) != 0)
            return false;
    }
    if ((mask & FIELD_STATE) && cell->state != item.state)
        return false;
    if (mask & FIELD_IMAGES) {
        ASSERT(!item.imageCount || item.images);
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
        const wchar_t * decoded = cell->Decoded();
        StrCopy(item->text, decoded ? decoded : L"", item->textChars);
    }
    if (mask & FIELD_STATE)
        item->state = cell->state;
    if (mask & FIELD_IMAGES) {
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
    if (item->fieldMask & FIELD_TEXT)
        StartDecode(hdr.frameId, cell);
    FrameInvalidateContent(hdr.frameId);
    if (item->fieldMask & FIELD_TEXT)
        FrameInvalidateLayout(hdr.frameId);
}

void Decoded (const FrameMsgHdr & hdr, const FrameMsgTextDecoded & decoded) {
    CtlList * list = List(hdr);
    for (unsigned r = 0; r < list->rows.Count(); ++r) {
        CtlListRow * row = list->rows[r];
        for (unsigned c = 0; c < row->Count(); ++c) {
            CtlListCell * cell = (*row)[c];
            if (cell->decodeId != decoded.key || !cell->text.Count())
                continue;
            ASSERT(cell->offsetResolved == LIST_UNRESOLVED);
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
            if (cell->offsetResolved != LIST_UNRESOLVED)
                cell->text.SetCount(cell->offsetResolved);
            StartDecode(hdr.frameId, cell);
        }
    }
}

void Create (const FrameMsgHdr & hdr, const CtlListCreate * create) {
    ASSERT(!*hdr.param);
    ASSERT(!(HasHeader(hdr) && (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)));
    const FrameId frameId = hdr.frameId;
    CtlList * list = new CtlList;
    list->frameId = frameId;
    *hdr.param = list;
    FrameSetMouseFlags(frameId, FRAME_MOUSE_WHEEL | FRAME_MOUSE_RIGHT, 0);
    FrameSubscribeMsg(frameId, FRAME_MSG_FONT_SET);
    FrameCreate(frameId, 0, LIST_CHILD_SCROLL, CtlScrollProc, nullptr, nullptr);
    // The frame's layout keeps the bar along its edge.
    const uint32_t edge = (hdr.styles & CTL_LIST_STYLE_SCROLL_ON_LEFT) ? FRAME_LAYOUT_LEFT : FRAME_LAYOUT_RIGHT;
    FrameAddLayoutElement(frameId, LIST_CHILD_SCROLL, FRAME_LAYOUT_FIRST | edge, 0xFFFFFFFF);
    if (create) {
        ASSERT(create->columnCount);
        float rest = 1.0f;
        for (uint32_t i = 0; i + 1 < create->columnCount; ++i) {
            const float width = create->widths[i];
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
        TArray<CtlListItem> items;
        items.AddRange(create->headerItems, create->columnCount);
        for (unsigned i = 0; i < items.Count(); ++i) {
            CtlListItem & item = items[i];
            item.state = (item.fieldMask & FIELD_STATE) ? item.state | CTL_LIST_STATE_UNSELECTABLE
                                                        : CTL_LIST_STATE_UNSELECTABLE;
            item.fieldMask |= FIELD_INDEX | FIELD_STATE;
            item.index = CTL_LIST_INDEX_HEADER;
        }
        AddRow(hdr, items.Ptr());
    }
}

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

//===========================================================================
// Measuring and scrolling
//===========================================================================
const float LIST_FIT_EPSILON    = 0.00001f;
const float LIST_RENDER_SLACK   = 0.25f;
const float LIST_BAR_SPACING    = 0.25f;    // of the text height, beside the scroll bar
const float LIST_UNDECODED_HEIGHT = 3;
const uint32_t LIST_UNDECODED_COLOR = 0xFF000000;
const unsigned LIST_CELL_LAYER      = 6;
const unsigned LIST_HIGHLIGHT_LAYER = 4;
const uint32_t LIST_HIGHLIGHT_PART  = 1;

CtlListMetrics Metrics (FrameId frameId) {
    CtlListMetrics metrics = {};
    FrameSendMsg(frameId, CTL_LIST_MSG_METRICS, &metrics, nullptr);
    return metrics;
}

FrameSizeF MeasureCell (const FrameMsgHdr & hdr, const CtlListCell * cell, uint32_t row, uint32_t column,
            float maxW, float maxH) {
    const FrameId frameId = hdr.frameId;
    FrameSizeF size = { 0, 0 };
    if (hdr.styles & CTL_LIST_STYLE_OWNER_CELLS) {
        CtlListOwnerMeasure rec = { row, column, maxW, maxH, &size };
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_OWNER_MEASURE, (uintptr_t)&rec, 0);
        return size;
    }
    const wchar_t * text = cell->Decoded();
    if (!text)
        return { 0, LIST_UNDECODED_HEIGHT };
    const float lineH = FrameGetTextHeight(frameId);
    FramePointF pen = { lineH * cell->imageCount, 0 };
    FrameTextParams params = { FRAME_TEXT_PARAM_PEN, nullptr, nullptr, nullptr, &pen };
    const uint32_t align = (cell->state & CTL_LIST_STATE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
    size = FrameMeasureText(frameId, text, FRAME_TEXT_ALL, { 0, 0, maxW, maxH }, align, FRAME_TEXT_STYLE_DEFAULT, 0,
        &params);
    if (size.h < lineH)
        size.h = lineH;
    return size;
}

// The tallest cell of the row, measuring those not yet measured.
float RowHeight (const FrameMsgHdr & hdr, uint32_t row) {
    CtlList * list = List(hdr);
    float height = 0;
    for (uint32_t column = 0; column < list->widths.Count(); ++column) {
        CtlListCell * cell = Cell(list, row, column);
        if (!cell->measured) {
            cell->size = MeasureCell(hdr, cell, row, column, list->widths[column] * list->contentW, list->contentH);
            list = List(hdr);
            cell->measured = true;
        }
        if (cell->size.h > height)
            height = cell->size.h;
    }
    return height;
}

void ClearMeasured (CtlList * list) {
    for (uint32_t row = 0; row < RowCount(list); ++row)
        InvalidateRow(list, row);
}

// The first row shown below the header.
uint32_t FirstShown (const FrameMsgHdr & hdr, const CtlList * list) {
    return list->firstRow + (HasHeader(hdr) ? 1 : 0);
}

// How many whole rows fit when scrolled to the last one (at least 1).
void ComputeVisibleFromEnd (const FrameMsgHdr & hdr, float rowGap) {
    const bool header = HasHeader(hdr);
    const uint32_t count = RowCount(List(hdr));
    float sum = header && count ? RowHeight(hdr, 0) : 0;
    uint32_t fit = 0;
    for (uint32_t row = count; row-- > (header ? 1u : 0u); ) {
        sum += RowHeight(hdr, row) + (row == FirstShown(hdr, List(hdr)) ? 0 : rowGap);
        if (sum > List(hdr)->contentH + LIST_FIT_EPSILON)
            break;
        ++fit;
    }
    if (fit < 1)
        fit = 1;
    CtlList * list = List(hdr);
    if (fit != list->visibleFromEnd) {
        list->visibleFromEnd = fit;
        SendScroll(hdr.frameId, CTL_SCROLL_MSG_SET_PAGE, (void *)(uintptr_t)fit);
    }
}

void Layout (const FrameMsgHdr & hdr, const FrameMsgLayout & layout) {
    const FrameId frameId = hdr.frameId;
    CtlList * list = List(hdr);
    bool cleared = false;
    if (layout.width != list->dims.w || layout.height != list->dims.h) {
        ClearMeasured(list);
        cleared = true;
    }
    list->dims = { layout.width, layout.height };
    const CtlListMetrics metrics = Metrics(frameId);
    list = List(hdr);
    const float columns = (float)list->widths.Count();
    list->contentW = layout.width - (metrics.leftBorder + metrics.rightBorder + metrics.columnGap * columns);
    list->contentH = layout.height - (metrics.topBorder + metrics.bottomBorder);
    ComputeVisibleFromEnd(hdr, (float)metrics.rowGap);

    const FrameId bar = FrameGetChild(frameId, LIST_CHILD_SCROLL);
    const bool shown = (hdr.styles & CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollNeeded(bar);
    FrameShow(bar, shown);
    list = List(hdr);
    if (shown) {
        FrameSizeF barSize = { 0, 0 };
        FrameMeasure(bar, &barSize, { 0, layout.height });
        list->scrollWidth = barSize.w + FrameGetTextHeight(frameId) * LIST_BAR_SPACING;
        if (list->scrollWidth) {
            list->contentW -= list->scrollWidth;
            ClearMeasured(list);
            cleared = true;
        }
        ComputeVisibleFromEnd(hdr, (float)metrics.rowGap);
    }
    else
        list->scrollWidth = 0;
    SetFirstRow(hdr, List(hdr)->firstRow);
    SendScrollPos(hdr, List(hdr));
    if (cleared)
        FrameInvalidateContent(frameId);
}

// How many rows, the header included, fit from the first row.
void ComputeVisibleRows (const FrameMsgHdr & hdr) {
    const CtlListMetrics metrics = Metrics(hdr.frameId);
    const float limit = List(hdr)->contentH + LIST_RENDER_SLACK;
    const uint32_t count = RowCount(List(hdr));
    uint32_t visible = 0;
    float total = 0;
    if (HasHeader(hdr) && count) {
        total = RowHeight(hdr, 0);
        if (total > limit) {
            List(hdr)->visibleRows = 0;
            return;
        }
        visible = 1;
    }
    for (uint32_t row = FirstShown(hdr, List(hdr)); row < count; ++row) {
        const float h = RowHeight(hdr, row) + (row == FirstShown(hdr, List(hdr)) ? 0 : (float)metrics.rowGap);
        if (total + h > limit)
            break;
        total += h;
        ++visible;
    }
    List(hdr)->visibleRows = visible;
}

// Steps and pages of the scroll bar, reversed for a list that stacks from the bottom.
void ScrollNotify (const FrameMsgHdr & hdr, const FrameNotifyMsg & notify) {
    const CtlList * list = List(hdr);
    const int64_t g = (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
    const int64_t first = list->firstRow, visible = list->visibleRows;
    switch (notify.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_END:   SetFirstRow(hdr, first + g);                   break;
        case CTL_SCROLL_NOTIFY_STEP_START: SetFirstRow(hdr, first - g);                   break;
        case CTL_SCROLL_NOTIFY_PAGE_END:   SetFirstRow(hdr, first + g * (visible - 1));   break;
        case CTL_SCROLL_NOTIFY_PAGE_START: SetFirstRow(hdr, first - g * (visible + 1));   break;
        case CTL_SCROLL_NOTIFY_POS: {
            // The inverse of the position sent to the bar: visible rows are unknown
            // between a scroll and the next render.
            const int64_t pos = (int32_t)notify.value1;
            SetFirstRow(hdr, g > 0 ? pos : (int64_t)RowCount(list) - list->visibleFromEnd - pos);
            break;
        }
    }
}

//===========================================================================
// Placing rows and finding them under the mouse
//===========================================================================
float ColumnWidth (const CtlList * list, uint32_t column) {
    return list->widths[column] * list->contentW;
}

// The cell's models are placed by a world translation to the cell's position.
void TranslateModels (const CtlListCell * cell) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { cell->pos.x, cell->pos.y, 0 });
    for (unsigned i = 0; i < cell->models.Count(); ++i)
        GrModelSetTransform(cell->models[i], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The default drawing of a cell into layer 6, in the cell's own coordinates: a thin
// black strip while its text decodes; else its text (in its own style, or through the
// text-draw messages a skin may answer) and as many of its images as fit.
void DrawCellDefault (const FrameMsgHdr & hdr, CtlListCell * cell, uint32_t row, const FrameRectF & rect) {
    const FrameId frameId = hdr.frameId;
    const wchar_t * text = cell->Decoded();
    if (!text) {
        HGrModel strip = nullptr;
        FrameContentAddColor({ frameId, { rect.x0, rect.y0 + 1, rect.x1, rect.y0 + 2 }, 0, LIST_UNDECODED_COLOR,
            LIST_CELL_LAYER, &strip });
        if (strip)
            cell->models.Add(strip);
        return;
    }
    const float lineH = FrameGetTextHeight(frameId);
    FramePointF pen = { lineH * cell->imageCount, 0 };
    FrameTextParams params = { FRAME_TEXT_PARAM_PEN, nullptr, nullptr, nullptr, &pen };
    const uint32_t align = (cell->state & CTL_LIST_STATE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
    if (cell->fieldMask & FIELD_STYLE)
        FrameContentAddText(frameId, text, FRAME_TEXT_ALL, rect, align, FRAME_TEXT_STYLE_DEFAULT, cell->drawFlags,
            cell->color, &params, &cell->models, LIST_CELL_LAYER);
    else {
        const uint32_t msgId = row == List(hdr)->selection ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
            : (cell->state & CTL_LIST_STATE_UNSELECTABLE) ? CTL_LIST_MSG_DRAW_TEXT_DISABLED : CTL_LIST_MSG_DRAW_TEXT;
        FrameSendTextDrawMsg(frameId, msgId, text, -1, rect, align, 0, row, &params, &cell->models);
        if (!FrameIsValid(frameId))
            return;
    }
    const HFrameImageList images = List(hdr)->imageList;
    for (uint32_t i = 0; images && i < cell->imageCount; ++i) {
        const float x = lineH * (float)i;
        if (x + lineH > rect.x1)
            break;
        HGrModel image = nullptr;
        FrameContentAddImage(frameId, images, cell->Images()[i], { x, rect.y1 - lineH, x + lineH, rect.y1 },
            LIST_CELL_LAYER, &image);
        if (image)
            cell->models.Add(image);
    }
}

void DrawCell (const FrameMsgHdr & hdr, CtlListCell * cell, uint32_t row, uint32_t column, const FrameRectF & rect) {
    if (hdr.styles & CTL_LIST_STYLE_OWNER_CELLS) {
        CtlListOwnerDraw rec = { row, column, rect, cell->pos, &cell->models };
        FrameNotifyParent(hdr.frameId, CTL_LIST_NOTIFY_OWNER_DRAW, (uintptr_t)&rec, 0);
    }
    else
        DrawCellDefault(hdr, cell, row, rect);
}

// The header and the visible scrolled rows are placed (cell positions snapped to the
// pixel grid) and, when layer 6 is rebuilt, drawn anew; the models of every other row
// are released. The selected row gets the highlight in layer 4.
void PlaceRows (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    const CtlListMetrics metrics = Metrics(hdr.frameId);
    ComputeVisibleRows(hdr);
    CtlList * list = List(hdr);
    const bool header = HasHeader(hdr);
    const uint32_t first = FirstShown(hdr, list);
    const uint32_t scrolled = list->visibleRows - (header && list->visibleRows ? 1 : 0);
    for (uint32_t row = 0; row < RowCount(list); ++row) {
        const bool shown = (header && row == 0) || (row >= first && row < first + scrolled);
        if (!shown) {
            for (uint32_t column = 0; column < list->widths.Count(); ++column)
                ReleaseModels(Cell(list, row, column));
        }
    }
    const FrameId frameId = hdr.frameId;
    const bool draw = (render.layers & (1u << LIST_CELL_LAYER)) != 0;
    const bool bottom = (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) != 0;
    const float xStart = ((hdr.styles & CTL_LIST_STYLE_SCROLL_ON_LEFT) ? list->scrollWidth : 0) + metrics.leftBorder;
    float offset = 0;
    auto place = [&] (uint32_t row, bool gapBefore) {
        if (gapBefore)
            offset += (float)metrics.rowGap;
        const float h = RowHeight(hdr, row);
        const CtlList * l = List(hdr);
        const float y = (bottom ? offset : l->contentH - offset - h) + metrics.bottomBorder;
        float x = xStart;
        for (uint32_t column = 0; column < l->widths.Count(); ++column) {
            CtlListCell * cell = Cell(l, row, column);
            FrameSnapPointToPixel(&cell->pos, { x, y });
            cell->rowHeight = h;
            cell->rowHeightGap = h + (row ? (float)metrics.rowGap : 0);
            const float width = ColumnWidth(l, column);
            x += width + metrics.columnGap;
            if (!draw)
                continue;
            ReleaseModels(cell);
            DrawCell(hdr, cell, row, column, { 0, 0, width, h });
            if (!FrameIsValid(frameId))
                return;
            l = List(hdr);
            TranslateModels(Cell(l, row, column));
        }
        offset += h;
    };
    if (header && list->visibleRows)
        place(0, false);
    for (uint32_t i = 0; i < scrolled && FrameIsValid(frameId); ++i)
        place(first + i, i > 0);
    if (!FrameIsValid(frameId) || !(render.layers & (1u << LIST_HIGHLIGHT_LAYER)))
        return;
    list = List(hdr);
    const uint32_t selection = list->selection;
    if (selection >= first && selection < first + scrolled) {
        const CtlListCell * cell = Cell(list, selection, 0);
        FrameRequestContent(frameId, LIST_HIGHLIGHT_PART, 0,
            { cell->pos.x, cell->pos.y, cell->pos.x + list->contentW, cell->pos.y + cell->rowHeight },
            LIST_HIGHLIGHT_LAYER, nullptr);
    }
}

// The chain of child codes from the frame up to the root, each as ",%d".
void LogOutOfBounds (FrameId frameId) {
    char chain[256] = "";
    size_t used = 0;
    for (FrameId id = frameId; id && used + 12 < sizeof(chain); id = FrameGetParent(id))
        used += (size_t)snprintf(chain + used, sizeof(chain) - used, ",%d", (int)FrameGetChildCode(id));
    LogMsg(2, "Field out of bounds %s", chain);
}

CtlMsgPair HitTest (const FrameMsgHdr & hdr, const FramePointF & point) {
    const CtlList * list = List(hdr);
    CtlMsgPair none = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    if (!list->visibleRows)
        return none;
    if (RowCount(list) < list->firstRow + list->visibleRows) {
        LogOutOfBounds(hdr.frameId);
        ASSERT(!"Field out of bounds");
        return none;
    }
    const bool header = HasHeader(hdr);
    const uint32_t first = FirstShown(hdr, list);
    const uint32_t scrolled = list->visibleRows - (header ? 1 : 0);
    auto test = [&] (uint32_t row) {
        for (uint32_t column = 0; column < list->widths.Count(); ++column) {
            const CtlListCell * cell = Cell(list, row, column);
            if (cell->pos.x <= point.x && point.x < cell->pos.x + ColumnWidth(list, column)
                && cell->pos.y <= point.y && point.y < cell->pos.y + cell->rowHeightGap)
                return CtlMsgPair { column, row };
        }
        return none;
    };
    if (header) {
        const CtlMsgPair hit = test(0);
        if (hit.b != CTL_LIST_INDEX_NULL)
            return hit;
    }
    for (uint32_t i = 0; i < scrolled; ++i) {
        const CtlMsgPair hit = test(first + i);
        if (hit.b != CTL_LIST_INDEX_NULL)
            return hit;
    }
    return none;
}

FramePointF InParent (FrameId frameId, const FramePointF & point) {
    FramePointF out;
    FrameMapPointBetween(&out, frameId, point, FrameGetParent(frameId));
    return out;
}

void ButtonDown (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    const FrameId frameId = hdr.frameId;
    const FramePointF point = { mouse.x, mouse.y };
    const CtlMsgPair hit = HitTest(hdr, point);
    const uint32_t column = hit.a, row = hit.b;
    if (row == CTL_LIST_INDEX_NULL || !Selectable(List(hdr), row))
        return;
    Select(hdr, row, true);
    if (!FrameIsValid(frameId) || mouse.button != 0)
        return;
    const CtlList * list = List(hdr);
    if (!IsItem(list, row))
        return;
    const CtlListCell * cell = Cell(list, row, column);
    if (mouse.flag) {
        CtlListDoubleClickRec rec = { row, column, InParent(frameId, point) };
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_DOUBLE_CLICK, (uintptr_t)&rec, 0);
    }
    else if (mouse.buttonState == 1) {
        CtlListClickRec rec = { row, column, cell->value, InParent(frameId, point),
            { point.x - cell->pos.x, point.y - cell->pos.y }, { ColumnWidth(list, column), cell->rowHeight },
            mouse.buttonState, mouse.modifiers };
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_CLICK, (uintptr_t)&rec, 0);
    }
}

void ButtonUp (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    if (List(hdr)->selection == CTL_LIST_INDEX_NULL)
        return;
    CtlListAction action = { CTL_LIST_INDEX_NULL, 0, { mouse.x, mouse.y } };
    if (mouse.button == 0)
        FrameSendMsg(hdr.frameId, CTL_LIST_MSG_LEFT_UP, &action, nullptr);
    else if (mouse.button == 2)
        FrameSendMsg(hdr.frameId, CTL_LIST_MSG_RIGHT_UP, &action, nullptr);
}

// Default of messages 81 and 83: the row's action goes to the parent.
void Action (const FrameMsgHdr & hdr, const CtlListAction & action, uint32_t notifyId) {
    const CtlList * list = List(hdr);
    const uint32_t row = action.row == CTL_LIST_INDEX_NULL ? list->selection : action.row;
    if (!IsItem(list, row))
        return;
    CtlListActionRec rec = { row, 0, InParent(hdr.frameId, action.point) };
    FrameNotifyParent(hdr.frameId, notifyId, (uintptr_t)&rec, 0);
}

// The hovered field: 19 for the one left, 18 for the one entered, only on a change.
void Hover (const FrameMsgHdr & hdr, const CtlMsgPair & field, const FramePointF & point) {
    const FrameId frameId = hdr.frameId;
    CtlList * list = List(hdr);
    const CtlMsgPair old = list->hover;
    if (old.a == field.a && old.b == field.b)
        return;
    list->hover = field;
    auto notify = [&] (const CtlMsgPair & f, uint32_t id) {
        const CtlList * l = List(hdr);
        if (f.b == CTL_LIST_INDEX_NULL || !IsItem(l, f.b))
            return;
        const CtlListCell * cell = Cell(l, f.b, f.a);
        CtlListHoverRec rec = { f.b, f.a, cell->value, InParent(frameId, point),
            { point.x - cell->pos.x, point.y - cell->pos.y } };
        FrameNotifyParent(frameId, id, (uintptr_t)&rec, 0);
    };
    notify(old, CTL_LIST_NOTIFY_HOVER_LEAVE);
    if (FrameIsValid(frameId))
        notify(field, CTL_LIST_NOTIFY_HOVER_ENTER);
}

// Cells of a row (column -1: all), or of every row (row -1), are measured again.
void InvalidateCells (const FrameMsgHdr & hdr, const CtlMsgPair & which) {
    CtlList * list = List(hdr);
    const uint32_t column = list->widths.Count() < 2 ? 0 : which.b;
    for (uint32_t row = 0; row < RowCount(list); ++row) {
        if (which.a != CTL_LIST_INDEX_NULL && row != which.a)
            continue;
        if (which.b == CTL_LIST_INDEX_NULL)
            InvalidateRow(list, row);
        else
            Cell(list, row, column)->measured = false;
    }
    FrameInvalidateContent(hdr.frameId);
}

// The preferred size: rows from the first while they fit the offered height.
FrameSizeF MeasureList (const FrameMsgHdr & hdr, const FrameMsgMeasure & measure) {
    const CtlListMetrics metrics = Metrics(hdr.frameId);
    CtlList * list = List(hdr);
    const uint32_t columns = list->widths.Count();
    const float gaps = (float)metrics.columnGap * (float)(columns ? columns - 1 : 0);
    const float availW = measure.width - metrics.leftBorder - metrics.rightBorder - gaps;
    const float availH = measure.height - metrics.topBorder - metrics.bottomBorder;
    const uint32_t firstShown = FirstShown(hdr, list);
    float widest = 0, total = 0;
    for (uint32_t row = 0; row < RowCount(list); ++row) {
        float w = 0, h = 0;
        for (uint32_t column = 0; column < columns; ++column) {
            const FrameSizeF size = MeasureCell(hdr, Cell(List(hdr), row, column), row, column,
                List(hdr)->widths[column] * availW, availH);
            w += size.w;
            if (size.h > h)
                h = size.h;
        }
        if (row != firstShown && row)
            h += (float)metrics.rowGap;
        if (total + h > availH + LIST_FIT_EPSILON)
            break;
        total += h;
        if (w > widest)
            widest = w;
    }
    return { widest + metrics.leftBorder + metrics.rightBorder + gaps, total + metrics.topBorder + metrics.bottomBorder };
}

// Drag and drop over the list: the row under the drag's point goes to the parent.
void Drag (const FrameMsgHdr & hdr, const FrameDragMsg & drag, uint32_t notifyId) {
    const FrameId frameId = hdr.frameId;
    const FramePointF point = { drag.x, drag.y };
    const uint32_t row = HitTest(hdr, point).b;
    CtlListDragRec rec = {};
    rec.row = row;
    rec.parentPoint = InParent(frameId, point);
    rec.drag = &drag;
    const CtlList * list = List(hdr);
    if (IsItem(list, row)) {
        const CtlListCell * cell = Cell(list, row, 0);
        rec.value = cell->value;
        rec.cellPoint = { point.x - cell->pos.x, point.y - cell->pos.y };
    }
    FrameNotifyParent(frameId, notifyId, (uintptr_t)&rec, 0);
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

} // namespace

uint32_t CtlListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CREATE:
            Create(hdr, *(const CtlListCreate * const *)data);
            return 0;

        case FRAME_MSG_CREATED: {
            CtlListMetrics metrics = {};
            FrameSendMsg(frameId, CTL_LIST_MSG_METRICS, &metrics, nullptr);
            if (metrics.scrollClass && FrameIsValid(frameId))
                FrameAddClass(FrameGetChild(frameId, LIST_CHILD_SCROLL), metrics.scrollClass, 0);
            break;
        }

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

        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
            FrameContentAddTextRec(frameId, *(const FrameTextDrawMsg *)data);
            return 0;

        case FRAME_MSG_BUTTON_DOWN:
            ButtonDown(hdr, *(const FrameMouseMsg *)data);
            return 0;

        case FRAME_MSG_BUTTON_UP:
            ButtonUp(hdr, *(const FrameMouseMsg *)data);
            return 0;

        case FRAME_MSG_MOUSE_MOVE: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (!mouse.buttonState)
                Hover(hdr, HitTest(hdr, { mouse.x, mouse.y }), { mouse.x, mouse.y });
            break;
        }

        case FRAME_MSG_MOUSE_OVER:
            if (!data)
                Hover(hdr, { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL }, { 0, 0 });
            break;

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            const FrameSizeF size = MeasureList(hdr, measure);
            if (FrameIsValid(frameId))
                *measure.answer = size;
            return 0;
        }

        case CTL_LIST_MSG_INVALIDATE:
            ASSERT(data);
            InvalidateCells(hdr, *(const CtlMsgPair *)data);
            return 0;

        case CTL_LIST_MSG_IMAGE_LIST: {
            CtlList * list = List(hdr);
            if (list->imageList)
                FrameImageListDestroy(list->imageList);
            list->imageList = data ? (HFrameImageList)HandleDuplicate((HHandle)data) : nullptr;
            FrameInvalidateContent(frameId);
            return 0;
        }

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

        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == LIST_CHILD_SCROLL && notify.childId == FrameGetChild(frameId, LIST_CHILD_SCROLL)) {
                ScrollNotify(hdr, notify);
                return 0;
            }
            break;
        }

        case FRAME_MSG_WHEEL: {
            const int64_t back = (int32_t)((const FrameMouseMsg *)data)->button >= 1 ? -1 : 1;
            const int64_t g = (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
            SetFirstRow(hdr, (int64_t)List(hdr)->firstRow + back * g);
            return 0;
        }

        case FRAME_MSG_TEXT_STYLE:
            ClearMeasured(List(hdr));
            FrameInvalidateLayout(frameId);
            FrameInvalidateContent(frameId);
            FrameUpdateLayout(frameId);
            break;

        case CTL_LIST_MSG_SCROLL_TO:
            SetFirstRow(hdr, (uint32_t)(uintptr_t)data);
            return 0;

        case FRAME_MSG_KEY_DOWN:
            Key(hdr, *(const FrameKeyMsg *)data);
            if (!FrameIsValid(frameId))
                return 0;
            break;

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
            Select(hdr, (uint32_t)(uintptr_t)data, false);
            return 0;
    }
    return FrameDefProc(hdr, data, result);
}
