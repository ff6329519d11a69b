// What the multi-column list's files share: its records and the operations one file
// gives the other (ctllist.cpp: rows, cells, selection and the procedure;
// ctllistlayout.cpp: measuring, scrolling, placing, drawing and the pointer). Not for
// other modules.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grmodel.h"

namespace ICtlList {

// Keeps the state of one list and declares the calls through which rows, layout and pointer
// handling work on it. Layout turns the frame size and the column fractions into a content area,
// measures cells and sets the scroll page. Rendering then counts the rows that fit and writes a
// position and row height into their cells. Hit tests, clicks, hovering and drags read those
// stored positions, so they answer for the rows as last placed.
const unsigned LIST_ROW_GROWTH  = 16;
const unsigned LIST_CELL_GROWTH = 64;
const unsigned LIST_TEXT_GROWTH = 128;
const uint32_t LIST_CHILD_SCROLL = 0;
const uint32_t LIST_UNRESOLVED = 0xFFFFFFFF;

// One allocation: the cell, then its image indices, then its data bytes.
struct CtlListCell {
    FramePointF       pos = { 0, 0 };
    FrameSizeF        size = { 0, 0 };
    // Written when a row is placed. rowHeight spans the highlight; rowHeightGap adds the row gap,
    // except for row 0, and is the height hit tests use.
    float             rowHeight = 0, rowHeightGap = 0;
    // While false, size is stale and RowHeight measures the cell again.
    bool              measured = false;
    TArray<HGrModel>  models;
    uint32_t          state = 0;
    uint32_t          value = 0;
    uint32_t          color = 0, drawFlags = 0;
    uint32_t          fieldMask = 0;
    uint32_t          decodeId = 0;
    TArray<wchar_t>   text { LIST_TEXT_GROWTH };
    // An offset and not a pointer, so it stays right if the text buffer moves. 0 is a valid
    // offset, hence the all-ones mark for text not yet decoded.
    uint32_t          offsetResolved = LIST_UNRESOLVED;
    uint32_t          dataBytes = 0;
    uint8_t *         data = nullptr;
    uint32_t          imageCount = 0;

    // The indices start right behind the cell, so the cell must sit in an allocation enlarged for
    // them; a plain copy of the struct would lose them.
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
    // Counts scrolled rows without the header: with a header, 0 means row 1 is shown first.
    uint32_t              firstRow = 0;
    TArray<CtlListRow *>  rows { LIST_ROW_GROWTH };
    float                 scrollWidth = 0;
    uint32_t              selection = CTL_LIST_INDEX_NULL;
    // a is the column and b the row, as HitTest returns them.
    CtlMsgPair            hover = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    // Counts the header too; recomputed at each render.
    uint32_t              visibleRows = 0;
    TArray<float>         widths { LIST_CELL_GROWTH };
    FrameId               frameId = 0;
};

// Rows, cells and selection (ctllist.cpp).
CtlList * List (const FrameMsgHdr & hdr);
bool HasHeader (const FrameMsgHdr & hdr);
uint32_t RowCount (const CtlList * list);
bool IsItem (const CtlList * list, uint32_t row);
CtlListCell * Cell (const CtlList * list, uint32_t row, uint32_t column);
bool Selectable (const CtlList * list, uint32_t row);
void ReleaseModels (CtlListCell * cell);
void SendScroll (FrameId frameId, uint32_t msgId, void * data);
void SendScrollPos (const FrameMsgHdr & hdr, const CtlList * list);
void SetFirstRow (const FrameMsgHdr & hdr, int64_t first);
void InvalidateRow (CtlList * list, uint32_t row);
void Select (const FrameMsgHdr & hdr, uint32_t row, bool notify);

// Measuring, scrolling, placing, drawing and the pointer (ctllistlayout.cpp).
void ClearMeasured (CtlList * list);
void Layout (const FrameMsgHdr & hdr, const FrameMsgLayout & layout);
void ScrollNotify (const FrameMsgHdr & hdr, const FrameNotifyMsg & notify);
void PlaceRows (const FrameMsgHdr & hdr, const FrameRenderMsg & render);
CtlMsgPair HitTest (const FrameMsgHdr & hdr, const FramePointF & point);
void ButtonDown (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse);
void ButtonUp (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse);
void Action (const FrameMsgHdr & hdr, const CtlListAction & action, uint32_t notifyId);
void Hover (const FrameMsgHdr & hdr, const CtlMsgPair & field, const FramePointF & point);
void InvalidateCells (const FrameMsgHdr & hdr, const CtlMsgPair & which);
FrameSizeF MeasureList (const FrameMsgHdr & hdr, const FrameMsgMeasure & measure);
void Drag (const FrameMsgHdr & hdr, const FrameDragMsg & drag, uint32_t notifyId);

} // namespace ICtlList
