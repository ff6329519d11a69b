// Multi-column list: a grid of rows by columns whose cells hold a coded text, image
// indices from an image list, a block of caller data, a user value and state bits, with
// an optional fixed header row, one selected row and a vertical scroll bar child that
// scrolls whole rows. Rows keep the order they are inserted or moved in; the list never
// sorts. The parent hears of clicks, hovering, selection and removals by notifications.
//
// Its base is CtlDefProc. A skin class above it answers the metrics (message 78), draws
// the selection highlight (content part 1) and may draw the texts (messages 89 to 91).
//
// Contract: game thread only. Out-of-range indexes and masked fields without their
// pointers assert; texts are outside data and are copied and compared by length.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

// Styles.
const uint32_t CTL_LIST_STYLE_HEADER         = 0x2000;  // row 0 is a header: never scrolled, selected, removed or moved
const uint32_t CTL_LIST_STYLE_SCROLL_ON_LEFT = 0x4000;
const uint32_t CTL_LIST_STYLE_NO_SELECT      = 0x8000;
const uint32_t CTL_LIST_STYLE_ORIGIN_BOTTOM  = 0x10000; // rows stack upward (not with the header)
const uint32_t CTL_LIST_STYLE_OWNER_CELLS    = 0x20000; // the parent draws and measures cells (9, 11)
const uint32_t CTL_LIST_STYLE_SCROLL_ALWAYS  = 0x40000;

const uint32_t CTL_LIST_INDEX_HEADER = 0;
const uint32_t CTL_LIST_INDEX_NULL   = 0xFFFFFFFF;

// Cell state bits.
const uint32_t CTL_LIST_STATE_UNSELECTABLE = 0x1;      // of column 0: the row is skipped and never selected
const uint32_t CTL_LIST_STATE_SINGLE_LINE  = 0x2;

// Field-mask bits of CtlListItem.
const uint32_t FIELD_DATA   = 0x01;
const uint32_t FIELD_STATE  = 0x02;
const uint32_t FIELD_IMAGES = 0x04;
const uint32_t FIELD_INDEX  = 0x08;     // add row: insert at index
const uint32_t FIELD_VALUE  = 0x10;
const uint32_t FIELD_TEXT   = 0x20;
const uint32_t FIELD_STYLE  = 0x40;     // colour and draw flags

// Messages.
const uint32_t CTL_LIST_MSG_ADD_ROW     = 70;   // data: CtlListItem[column count]
const uint32_t CTL_LIST_MSG_REMOVE_ALL  = 71;
const uint32_t CTL_LIST_MSG_REMOVE_ROW  = 72;   // value: row, -1 the selected one
const uint32_t CTL_LIST_MSG_INVALIDATE  = 73;   // data: CtlMsgPair {row, column}, -1 = all
const uint32_t CTL_LIST_MSG_FIND        = 74;   // data: CtlListItem; answers in its index (-1 none)
const uint32_t CTL_LIST_MSG_HIT_TEST    = 75;   // data: FramePointF; result: CtlMsgPair {column, row}
const uint32_t CTL_LIST_MSG_GET_ITEM    = 76;   // data: CtlListItem with index (-1 selected) and column
const uint32_t CTL_LIST_MSG_ROW_COUNT   = 77;   // result: uint32_t
const uint32_t CTL_LIST_MSG_METRICS     = 78;   // CtlListMetrics, zeroed; answered by a skin
const uint32_t CTL_LIST_MSG_FIRST_ROW   = 79;   // result: uint32_t
const uint32_t CTL_LIST_MSG_SELECTION   = 80;   // result: uint32_t
const uint32_t CTL_LIST_MSG_LEFT_UP     = 81;   // CtlListAction: default raises 10
const uint32_t CTL_LIST_MSG_MOVE_ROW    = 82;   // data: CtlMsgPair {src, dst}
const uint32_t CTL_LIST_MSG_RIGHT_UP    = 83;   // CtlListAction: default raises 16
const uint32_t CTL_LIST_MSG_IMAGE_LIST  = 84;   // HFrameImageList or null
const uint32_t CTL_LIST_MSG_SET_ITEM    = 85;   // data: CtlListItem
const uint32_t CTL_LIST_MSG_SCROLL_TO   = 86;   // value: the row to show first
const uint32_t CTL_LIST_MSG_SCROLL_CLASS = 87;  // FrameProc added on top of the scroll bar
const uint32_t CTL_LIST_MSG_SELECT      = 88;   // value: row, -1 none; no notification
const uint32_t CTL_LIST_MSG_DRAW_TEXT          = 89;   // FrameTextDrawMsg
const uint32_t CTL_LIST_MSG_DRAW_TEXT_DISABLED = 90;
const uint32_t CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91;

// Notifications to the parent.
const uint32_t CTL_LIST_NOTIFY_DOUBLE_CLICK = 6;
const uint32_t CTL_LIST_NOTIFY_REMOVING     = 7;    // value1: the row; one of its cells has data or a value
const uint32_t CTL_LIST_NOTIFY_CLICK        = 8;
const uint32_t CTL_LIST_NOTIFY_OWNER_DRAW   = 9;
const uint32_t CTL_LIST_NOTIFY_ACTIVATE     = 10;
const uint32_t CTL_LIST_NOTIFY_OWNER_MEASURE = 11;
const uint32_t CTL_LIST_NOTIFY_DRAG_END     = 12;
const uint32_t CTL_LIST_NOTIFY_DRAG_MOVE    = 13;
const uint32_t CTL_LIST_NOTIFY_DROP         = 14;
const uint32_t CTL_LIST_NOTIFY_DROP_QUERY   = 15;
const uint32_t CTL_LIST_NOTIFY_CONTEXT      = 16;
const uint32_t CTL_LIST_NOTIFY_SELECTION    = 17;   // value1: the selection, changed or not
const uint32_t CTL_LIST_NOTIFY_HOVER_ENTER  = 18;
const uint32_t CTL_LIST_NOTIFY_HOVER_LEAVE  = 19;

// The request record of messages 70, 74, 76 and 85.
struct CtlListItem {
    uint32_t         fieldMask;
    uint32_t         dataBytes;
    void *           data;
    uint32_t         state;
    uint32_t         imageCount;
    uint32_t *       images;
    uint32_t         index;         // row
    uint32_t         column;
    uint32_t         value;
    uint32_t         textChars;     // of the buffer when reading
    wchar_t *        text;          // coded text, or the buffer when reading
    uint32_t         color;         // ARGB
    uint32_t         drawFlags;
};

// The optional create param.
struct CtlListCreate {
    uint32_t            columnCount;
    const float *       widths;         // fractions; the last column takes what is left
    const CtlListItem * headerItems;    // one per column, required with CTL_LIST_STYLE_HEADER
};

struct CtlListMetrics {
    FrameProc scrollClass;      // added on top of the scroll bar
    uint32_t  leftBorder, bottomBorder, rightBorder, topBorder;
    uint32_t  rowGap, columnGap;
};

// Data of messages 81 and 83.
struct CtlListAction {
    uint32_t    row;            // -1: the selected row
    uint32_t    unused;
    FramePointF point;          // in the list
};

// Records of the notifications (value1 points to them).
struct CtlListClickRec {            // 8
    uint32_t    row, column, value;
    FramePointF parentPoint, cellPoint;
    FrameSizeF  cellSize;
    uint32_t    buttons, modifiers;
};
struct CtlListDoubleClickRec {      // 6
    uint32_t    row, column;
    FramePointF parentPoint;
};
struct CtlListHoverRec {            // 18, 19
    uint32_t    row, column, value;
    FramePointF parentPoint, cellPoint;
};
struct CtlListActionRec {           // 10, 16
    uint32_t    row, unused;
    FramePointF parentPoint;
};

struct CtlListDragRec {             // 12 to 15
    uint32_t    row, value;         // row -1 when none; value only over a row
    FramePointF parentPoint, cellPoint;
    const void * drag;              // the drag message's data (FrameDragMsg)
};

// Owner-drawn and owner-measured cells (9, 11): the parent adds the cell's models to
// layer 6 in the cell's own coordinates (rect {0, 0, w, h}) and appends a handle on each
// to models; the list moves them to the cell. The measured size is preset to {0, 0}.
struct CtlListOwnerDraw {            // 9
    uint32_t           row, column;
    FrameRectF         rect;
    FramePointF        cellPos;
    TArray<HGrModel> * models;
};
struct CtlListOwnerMeasure {         // 11
    uint32_t     row, column;
    float        maxW, maxH;
    FrameSizeF * size;
};

uint32_t CtlListProc (const FrameMsgHdr & hdr, void * data, void * result);
