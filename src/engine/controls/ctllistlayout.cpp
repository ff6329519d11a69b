// The multi-column list's layout (see ctllist_local.h): row heights, the rows that fit,
// the scroll bar, placing and drawing the header and the visible rows, and the pointer
// over them: hit tests, clicks, hovering, dragging and the preferred size.
#include <cfloat>
#include <cstdio>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctllist_local.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grtrans.h"

namespace ICtlList {

//===========================================================================
// Measuring and scrolling
//===========================================================================
const float LIST_FIT_EPSILON    = 0.00001f;
// A row may overrun the content height by this much and still count as visible: at a height of
// 100, rows adding up to 100.2 are all shown.
const float LIST_RENDER_SLACK   = 0.25f;
const float LIST_BAR_SPACING    = 0.25f;    // of the text height, beside the scroll bar
// The placeholder strip is drawn from 1 to 2, which leaves one unit free on either side of it
// within this height.
const float LIST_UNDECODED_HEIGHT = 3;
const uint32_t LIST_UNDECODED_COLOR = 0xFF000000;
const unsigned LIST_CELL_LAYER      = 6;
const unsigned LIST_HIGHLIGHT_LAYER = 4;
const uint32_t LIST_HIGHLIGHT_PART  = 1;

// The record starts zeroed, so without a skin's answer the borders and gaps are all 0.
CtlListMetrics Metrics (FrameId frameId) {
    CtlListMetrics metrics = {};
    FrameSendMsg(frameId, CTL_LIST_MSG_METRICS, &metrics, nullptr);
    return metrics;
}

// Gives the size a cell wants within maxW by maxH. The parent answers for owner cells by writing
// through the record's size pointer; leaving it alone yields {0, 0}. Undecoded text gets a small
// placeholder height, which RowHeight then caches like a real one, so the cell's measured flag has
// to be cleared once its text arrives.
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
    // The images stand in squares of one line height before the text, so the text starts behind
    // them: two images at a line height of 12 put the pen at 24.
    FramePointF pen = { lineH * cell->imageCount, 0 };
    FrameTextParams params = { FRAME_TEXT_PARAM_PEN, nullptr, nullptr, nullptr, &pen };
    const uint32_t align = (cell->state & CTL_LIST_STATE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
    size = FrameMeasureText(frameId, text, FRAME_TEXT_ALL, { 0, 0, maxW, maxH }, align, FRAME_TEXT_STYLE_DEFAULT, 0,
        &params);
    // Keeps a row with empty text at least one line high, which also leaves room for the images.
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
            // A width fraction becomes a width in the content area: 0.25 of 400 measures the text
            // within 100. A change of contentW therefore makes cached sizes stale.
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
    // firstRow does not count the header, so with a header a firstRow of 3 means row 4 is the
    // first below it.
    return list->firstRow + (HasHeader(hdr) ? 1 : 0);
}

// How many whole rows fit when scrolled to the last one (at least 1).
void ComputeVisibleFromEnd (const FrameMsgHdr & hdr, float rowGap) {
    const bool header = HasHeader(hdr);
    const uint32_t count = RowCount(List(hdr));
    // The header takes its height from every scroll position, so it is charged before any scrolled
    // row.
    float sum = header && count ? RowHeight(hdr, 0) : 0;
    uint32_t fit = 0;
    // Walks from the last row up and stops before the header. With a header and 5 rows it visits
    // 4, 3, 2 and 1; with no rows the test fails at once.
    for (uint32_t row = count; row-- > (header ? 1u : 0u); ) {
        sum += RowHeight(hdr, row) + (row == FirstShown(hdr, List(hdr)) ? 0 : rowGap);
        // The epsilon absorbs float rounding, so rows that fill the height exactly still fit. With
        // no gap, a height of 100, a header of 20 and rows of 30, the sums run 50, 80, 110 and two
        // rows fit.
        if (sum > List(hdr)->contentH + LIST_FIT_EPSILON)
            break;
        ++fit;
    }
    // A last row taller than the content area, or an empty list, still gives a page of one row.
    if (fit < 1)
        fit = 1;
    CtlList * list = List(hdr);
    // The bar is told its page only when the number changes.
    if (fit != list->visibleFromEnd) {
        list->visibleFromEnd = fit;
        SendScroll(hdr.frameId, CTL_SCROLL_MSG_SET_PAGE, (void *)(uintptr_t)fit);
    }
}

// Works in two passes. The first measures at the full width and sets the scroll page, from which
// the need for a bar is judged. If the bar is shown, its width is taken from the columns and
// everything is measured again, since narrower cells can wrap into taller rows and fewer of them
// then fit.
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
    // Borders and one gap per column come off the width: 300 wide with borders of 4 and 4 and
    // three columns with a gap of 2 leaves 300 - (8 + 6) = 286.
    list->contentW = layout.width - (metrics.leftBorder + metrics.rightBorder + metrics.columnGap * columns);
    list->contentH = layout.height - (metrics.topBorder + metrics.bottomBorder);
    ComputeVisibleFromEnd(hdr, (float)metrics.rowGap);

    const FrameId bar = FrameGetChild(frameId, LIST_CHILD_SCROLL);
    // Asked after the first pass, because the bar must already have its page size to tell whether
    // scrolling is needed.
    const bool shown = (hdr.styles & CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollNeeded(bar);
    FrameShow(bar, shown);
    list = List(hdr);
    if (shown) {
        FrameSizeF barSize = { 0, 0 };
        FrameMeasure(bar, &barSize, { 0, layout.height });
        // Spacing is included: a bar 12 wide at a text height of 16 takes 12 + 4 = 16 from the
        // columns. PlaceRows shifts the cells by the same amount when the bar is on the left.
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
    // The page may have changed above, so the current first row is set again against it before the
    // bar gets its position.
    SetFirstRow(hdr, List(hdr)->firstRow);
    SendScrollPos(hdr, List(hdr));
    if (cleared)
        FrameInvalidateContent(frameId);
}

// How many rows, the header included, fit from the first row.
void ComputeVisibleRows (const FrameMsgHdr & hdr) {
    // Uses the render slack where the page count uses the tiny epsilon. With a height of 100, a
    // header of 20, rows of 25 and a gap of 2, the totals run 20, 45, 72, 99; the next row would
    // reach 126, so the result is 4, header included.
    const CtlListMetrics metrics = Metrics(hdr.frameId);
    const float limit = List(hdr)->contentH + LIST_RENDER_SLACK;
    const uint32_t count = RowCount(List(hdr));
    uint32_t visible = 0;
    float total = 0;
    if (HasHeader(hdr) && count) {
        total = RowHeight(hdr, 0);
        // A header that does not fit hides the scrolled rows too; with 0 visible rows HitTest
        // finds nothing.
        if (total > limit) {
            List(hdr)->visibleRows = 0;
            return;
        }
        visible = 1;
    }
    for (uint32_t row = FirstShown(hdr, List(hdr)); row < count; ++row) {
        // The first row below the header gets no gap, matching PlaceRows. The two must agree, or
        // the counted rows would not be the ones that fit when placed.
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
    // From first row 5, a step towards the end of the bar goes to row 6, or to row 4 when rows
    // stack from the bottom.
    const int64_t g = (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
    // Signed 64-bit, so a step back from row 0 reaches SetFirstRow as -1 and does not wrap to a
    // huge row.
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
            // With 20 rows and 6 fitting from the end, a bottom-stacked list maps bar position 0
            // to first row 14, 4 to 10 and 14 to 0.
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
    // The identity makes the translation the whole transform, whatever world transform was
    // current, and the pop restores that one. Models are built around the cell's own origin, so
    // pos alone moves them into place.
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
    // Must match the pen in MeasureCell, or the text would wrap differently from the height
    // reserved for it.
    FramePointF pen = { lineH * cell->imageCount, 0 };
    FrameTextParams params = { FRAME_TEXT_PARAM_PEN, nullptr, nullptr, nullptr, &pen };
    const uint32_t align = (cell->state & CTL_LIST_STATE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
    // A cell with its own style is drawn directly, so its text looks the same whether or not the
    // row is selected or unselectable. For the others, selected wins over disabled.
    if (cell->fieldMask & FIELD_STYLE)
        FrameContentAddText(frameId, text, FRAME_TEXT_ALL, rect, align, FRAME_TEXT_STYLE_DEFAULT, cell->drawFlags,
            cell->color, &params, &cell->models, LIST_CELL_LAYER);
    else {
        const uint32_t msgId = row == List(hdr)->selection ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
            : (cell->state & CTL_LIST_STATE_UNSELECTABLE) ? CTL_LIST_MSG_DRAW_TEXT_DISABLED : CTL_LIST_MSG_DRAW_TEXT;
        FrameSendTextDrawMsg(frameId, msgId, text, -1, rect, align, 0, row, &params, &cell->models);
        // A handler of the draw message can destroy the frame, and the list state with it, so
        // nothing of the list is touched after that.
        if (!FrameIsValid(frameId))
            return;
    }
    const HFrameImageList images = List(hdr)->imageList;
    for (uint32_t i = 0; images && i < cell->imageCount; ++i) {
        const float x = lineH * (float)i;
        // Images that would cross the right edge are left out: at a line height of 12 and a width
        // of 30 two are drawn, as a third would end at 36. The text still starts behind the full
        // image count.
        if (x + lineH > rect.x1)
            break;
        HGrModel image = nullptr;
        FrameContentAddImage(frameId, images, cell->Images()[i], { x, rect.y1 - lineH, x + lineH, rect.y1 },
            LIST_CELL_LAYER, &image);
        if (image)
            cell->models.Add(image);
    }
}

// Either way the handles end up in the cell's models, which is how TranslateModels and
// ReleaseModels reach them later. The cell's pos must be set before the call, as the parent
// receives it.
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
    // Comes first because it sets visibleRows, which decides below which rows keep their models.
    ComputeVisibleRows(hdr);
    CtlList * list = List(hdr);
    const bool header = HasHeader(hdr);
    const uint32_t first = FirstShown(hdr, list);
    // The header is subtracted only when something is visible; otherwise 0 - 1 would wrap and make
    // every row count as shown.
    const uint32_t scrolled = list->visibleRows - (header && list->visibleRows ? 1 : 0);
    for (uint32_t row = 0; row < RowCount(list); ++row) {
        const bool shown = (header && row == 0) || (row >= first && row < first + scrolled);
        if (!shown) {
            for (uint32_t column = 0; column < list->widths.Count(); ++column)
                ReleaseModels(Cell(list, row, column));
        }
    }
    const FrameId frameId = hdr.frameId;
    // Without bit 6 the rows still get new positions and heights, but their models are left as
    // they are.
    const bool draw = (render.layers & (1u << LIST_CELL_LAYER)) != 0;
    const bool bottom = (hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) != 0;
    const float xStart = ((hdr.styles & CTL_LIST_STYLE_SCROLL_ON_LEFT) ? list->scrollWidth : 0) + metrics.leftBorder;
    float offset = 0;
    auto place = [&] (uint32_t row, bool gapBefore) {
        if (gapBefore)
            offset += (float)metrics.rowGap;
        const float h = RowHeight(hdr, row);
        const CtlList * l = List(hdr);
        // y grows upward and is the row's lower edge. With a content height of 100, a bottom
        // border of 5, an offset of 30 and a row height of 20, y is 55 from the top; stacking from
        // the bottom gives 35.
        const float y = (bottom ? offset : l->contentH - offset - h) + metrics.bottomBorder;
        float x = xStart;
        for (uint32_t column = 0; column < l->widths.Count(); ++column) {
            CtlListCell * cell = Cell(l, row, column);
            // Only the stored position is snapped; x and offset keep their fractions, so rounding
            // does not add up across columns or rows.
            FrameSnapPointToPixel(&cell->pos, { x, y });
            cell->rowHeight = h;
            cell->rowHeightGap = h + (row ? (float)metrics.rowGap : 0);
            const float width = ColumnWidth(l, column);
            x += width + metrics.columnGap;
            if (!draw)
                continue;
            // Drawing appends to models, so the old ones go first; otherwise each redraw would
            // pile a further copy onto the cell.
            ReleaseModels(cell);
            DrawCell(hdr, cell, row, column, { 0, 0, width, h });
            // The parent or a skin runs during the draw and may destroy the frame; the loop that
            // places rows checks this again before going on.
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
    // No selection is the largest uint32_t, so it fails the upper bound and needs no test of its
    // own. A selected row scrolled out of view gets no highlight.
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
    // A code takes at most 12 characters, a comma and -2147483648. The last pass allowed starts at
    // 243 and ends at 255, leaving the final byte for the terminator.
    for (FrameId id = frameId; id && used + 12 < sizeof(chain); id = FrameGetParent(id))
        used += (size_t)snprintf(chain + used, sizeof(chain) - used, ",%d", (int)FrameGetChildCode(id));
    LogMsg(2, "Field out of bounds %s", chain);
}

// Returns the column in a and the row in b, both -1 for a miss. Cells are tested at the positions
// stored by the last PlaceRows, for the header and the visible rows only, since other rows keep
// old positions.
CtlMsgPair HitTest (const FrameMsgHdr & hdr, const FramePointF & point) {
    const CtlList * list = List(hdr);
    CtlMsgPair none = { CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL };
    if (!list->visibleRows)
        return none;
    // visibleRows dates from the last render while the row count is current. With 3 rows, first
    // row 2 and 2 visible rows, the loop below would ask for a row that does not exist.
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
            // The bounds are half open, so a point on the edge between two touching cells belongs
            // to one of them. Column gaps lie outside the cell width and hit nothing.
            if (cell->pos.x <= point.x && point.x < cell->pos.x + ColumnWidth(list, column)
                && cell->pos.y <= point.y && point.y < cell->pos.y + cell->rowHeightGap)
                return CtlMsgPair { column, row };
        }
        return none;
    };
    // Tested first, so the header wins where the gap counted to the first scrolled row reaches
    // into it.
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

// A press selects first and notifies second, so the parent already sees the new selection when the
// click arrives. Presses of any button select; only button 0 goes on to a click or double click.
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
    // The selection notification may have removed rows, so the list is fetched and the row checked
    // again before its cell is read.
    if (!IsItem(list, row))
        return;
    const CtlListCell * cell = Cell(list, row, column);
    if (mouse.flag) {
        CtlListDoubleClickRec rec = { row, column, InParent(frameId, point) };
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_DOUBLE_CLICK, (uintptr_t)&rec, 0);
    }
    else if (mouse.buttonState == 1) {
        // cellPoint is measured from the cell's lower left corner as placed, and cellSize leaves
        // out the row gap.
        CtlListClickRec rec = { row, column, cell->value, InParent(frameId, point),
            { point.x - cell->pos.x, point.y - cell->pos.y }, { ColumnWidth(list, column), cell->rowHeight },
            mouse.buttonState, mouse.modifiers };
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_CLICK, (uintptr_t)&rec, 0);
    }
}

void ButtonUp (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    if (List(hdr)->selection == CTL_LIST_INDEX_NULL)
        return;
    // Row -1 stands for the selected row and is resolved in Action, so a release acts on the
    // selection even when the pointer has left that row. Going through a message lets a class
    // above replace the default.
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
    // The row comes from the message's sender and may no longer exist; such an action is dropped
    // without a notification.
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
    // Stored before the parent is called, so a nested call with the same field returns at the
    // comparison above.
    list->hover = field;
    auto notify = [&] (const CtlMsgPair & f, uint32_t id) {
        const CtlList * l = List(hdr);
        // The field left may belong to a row removed since; it then gets no leave notification.
        if (f.b == CTL_LIST_INDEX_NULL || !IsItem(l, f.b))
            return;
        const CtlListCell * cell = Cell(l, f.b, f.a);
        // For the field being left, the point is the new pointer position, so cellPoint can lie
        // outside that cell.
        CtlListHoverRec rec = { f.b, f.a, cell->value, InParent(frameId, point),
            { point.x - cell->pos.x, point.y - cell->pos.y } };
        FrameNotifyParent(frameId, id, (uintptr_t)&rec, 0);
    };
    notify(old, CTL_LIST_NOTIFY_HOVER_LEAVE);
    // The leave handler may have destroyed the frame.
    if (FrameIsValid(frameId))
        notify(field, CTL_LIST_NOTIFY_HOVER_ENTER);
}

// Cells of a row (column -1: all), or of every row (row -1), are measured again.
void InvalidateCells (const FrameMsgHdr & hdr, const CtlMsgPair & which) {
    CtlList * list = List(hdr);
    // The pair is {row, column}, the reverse of what HitTest returns. With a single column, any
    // column given other than -1 is taken as column 0.
    const uint32_t column = list->widths.Count() < 2 ? 0 : which.b;
    for (uint32_t row = 0; row < RowCount(list); ++row) {
        if (which.a != CTL_LIST_INDEX_NULL && row != which.a)
            continue;
        if (which.b == CTL_LIST_INDEX_NULL)
            InvalidateRow(list, row);
        else
            Cell(list, row, column)->measured = false;
    }
    // Clearing the flags measures nothing by itself; the redraw asked for here reaches RowHeight,
    // which does.
    FrameInvalidateContent(hdr.frameId);
}

// The preferred size: rows from the first while they fit the offered height.
FrameSizeF MeasureList (const FrameMsgHdr & hdr, const FrameMsgMeasure & measure) {
    const CtlListMetrics metrics = Metrics(hdr.frameId);
    CtlList * list = List(hdr);
    const uint32_t columns = list->widths.Count();
    // Gaps lie between columns: three columns with a gap of 2 need 4, and no columns need none.
    const float gaps = (float)metrics.columnGap * (float)(columns ? columns - 1 : 0);
    const float availW = measure.width - metrics.leftBorder - metrics.rightBorder - gaps;
    const float availH = measure.height - metrics.topBorder - metrics.bottomBorder;
    const uint32_t firstShown = FirstShown(hdr, list);
    float widest = 0, total = 0;
    for (uint32_t row = 0; row < RowCount(list); ++row) {
        float w = 0, h = 0;
        for (uint32_t column = 0; column < columns; ++column) {
            // Measures against the offered size and leaves the cached size and measured flag
            // alone, so asking for a preferred size does not disturb the current layout.
            const FrameSizeF size = MeasureCell(hdr, Cell(List(hdr), row, column), row, column,
                List(hdr)->widths[column] * availW, availH);
            w += size.w;
            if (size.h > h)
                h = size.h;
        }
        if (row != firstShown && row)
            h += (float)metrics.rowGap;
        // Stops at the first row that does not fit: with 50 available and rows of 20 without a
        // gap, two rows give 40. If none fits, only borders and gaps remain.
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
    // Selectability is not checked, so the header and unselectable rows are reported as well; the
    // parent has to decide whether to accept a drop there.
    const uint32_t row = HitTest(hdr, point).b;
    CtlListDragRec rec = {};
    rec.row = row;
    rec.parentPoint = InParent(frameId, point);
    // Points at the caller's message, and the record itself is on the stack, so the parent must
    // copy what it wants to keep.
    rec.drag = &drag;
    const CtlList * list = List(hdr);
    if (IsItem(list, row)) {
        const CtlListCell * cell = Cell(list, row, 0);
        // Value and cellPoint come from column 0, whichever column the drag is over.
        rec.value = cell->value;
        rec.cellPoint = { point.x - cell->pos.x, point.y - cell->pos.y };
    }
    FrameNotifyParent(frameId, notifyId, (uintptr_t)&rec, 0);
}

} // namespace ICtlList
