// The score chart window (see scorecharttop.h).
#include "vd/ui/game/score/scorecharttop.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlscroll.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/score/scorehistory.h"

namespace {

// Runs a chart window made of a type list, a score history and a scroll bar, with the window
// passing news between them. A chosen type goes from the list to the history. Scroll moves go to
// the bar first, and its resulting position to the history. An extent reported by the history sets
// the bar's range and may pull the view to the new end.
struct ScoreChartType {
    uint32_t type;
    uint32_t text;
};
// Order of the rows in the list, which differs from the type values: row 0 is type 2.
// ScoreChartRowType and ScoreChartTypeRow convert between the two.
const ScoreChartType SCORE_CHART_TYPES[] = { { 2, 53736 }, { 0, 53227 }, { 1, 53228 } };
const uint32_t SCORE_CHART_ROWS = sizeof(SCORE_CHART_TYPES) / sizeof(SCORE_CHART_TYPES[0]);
const uint32_t SCROLLBAR_STYLES = 0x2000;

// Outlives the window, so a chart opened again starts with the type last chosen.
uint32_t s_lastScoreType = 0;

int32_t Position (FrameId scrollbar) {
    int32_t position = 0;
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_POS, nullptr, &position);
    return position;
}

// Reads the position back after setting it, so the history gets what the bar accepted and not a
// value beyond its range. A negative position becomes 0 before the cast, which would otherwise
// make it a huge one.
void Scroll (FrameId window, FrameId scrollbar, int32_t position) {
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)position, nullptr);
    uint32_t shown = (uint32_t)std::max(Position(scrollbar), 0);
    FrameSendMsg(FrameGetChild(window, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_SCROLL, &shown, nullptr);
}

void OnCreate (FrameId window) {
    const FrameId types = FrameCreate(window, 0, SCORE_CHART_CHILD_TYPES, UiCtlDropListProc, nullptr, L"ScoreDroplist");
    for (const ScoreChartType & row : SCORE_CHART_TYPES)
        CtlDropListAddItem(types, TextFromId(row.text), row.type);
    // The items have to be there before one is selected. The message takes a row, not a type, in
    // the pointer value itself.
    FrameSendMsg(types, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)ScoreChartTypeRow(s_lastScoreType), nullptr);
    const uint32_t * type = &s_lastScoreType;
    FrameCreate(window, 0, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc, (void *)type, L"History");
    const FrameId scrollbar = FrameCreate(window, SCROLLBAR_STYLES, SCORE_CHART_CHILD_SCROLLBAR, UiCtlSpinnerProc,
        nullptr, L"Scrollbar");
    const CtlScrollRange range = { 0, 0 };
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    FrameSendMsg(scrollbar, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)0, nullptr);
    FrameSetName(window, L"ScoreChart");
}

void OnNotify (FrameId window, const FrameNotifyMsg & notify) {
    const FrameId scrollbar = FrameGetChild(window, SCORE_CHART_CHILD_SCROLLBAR);
    switch (notify.childCode) {
        case SCORE_CHART_CHILD_TYPES:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN) {
                s_lastScoreType = ScoreChartRowType((uint32_t)notify.value1);
                ASSERT(s_lastScoreType < SCORE_HISTORY_TYPES && "s_lastScoreType < CHAR_SCORES_TEAM");
                FrameSendMsg(FrameGetChild(window, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_TYPE,
                    &s_lastScoreType, nullptr);
            }
            return;
        case SCORE_CHART_CHILD_SCROLLBAR: {
            if (!scrollbar)
                return;
            const int32_t position = Position(scrollbar);
            switch (notify.notifyId) {
                case CTL_SCROLL_NOTIFY_STEP_END:    Scroll(window, scrollbar, position + SCORE_CHART_STEP); return;
                case CTL_SCROLL_NOTIFY_STEP_START:  Scroll(window, scrollbar, position - SCORE_CHART_STEP); return;
                case CTL_SCROLL_NOTIFY_PAGE_END:    Scroll(window, scrollbar, position + SCORE_CHART_PAGE); return;
                case CTL_SCROLL_NOTIFY_PAGE_START:  Scroll(window, scrollbar, position - SCORE_CHART_PAGE); return;
                case CTL_SCROLL_NOTIFY_POS:         Scroll(window, scrollbar, (int32_t)notify.value1); return;
            }
            return;
        }
        case SCORE_CHART_CHILD_HISTORY: {
            if (notify.notifyId != SCORE_HISTORY_NOTIFY_EXTENT || !scrollbar)
                return;
            const CtlScrollRange old = CtlScrollGetRange(scrollbar);
            int32_t maximum = old.max, position = 0;
            const bool follow = ScoreChartFollow(Position(scrollbar), old.max, (uint32_t)notify.value1, &maximum,
                &position);
            if (maximum != old.max) {
                const CtlScrollRange range = { 0, maximum };
                // The range has to change before Scroll runs, or the bar would clamp the new
                // position to the old maximum.
                FrameSendMsg(scrollbar, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
            }
            if (follow)
                Scroll(window, scrollbar, position);
            return;
        }
    }
}

} // namespace

// Sets the maximum to the extent plus one step and returns whether the view should jump to the new
// end: it does if the maximum changed and the view stood within a step of the old one and before
// the new extent. If the step were 10, the old maximum 110 and the extent 200, the maximum becomes
// 210; position 100 follows to 210, while 99 stays.
bool ScoreChartFollow (int32_t position, int32_t oldMaximum, uint32_t extent, int32_t * maximum,
        int32_t * newPosition) {
    // Added in 64 bits, since an extent near the top of uint32_t would wrap; the result is then
    // capped at INT32_MAX.
    const int64_t wanted = (int64_t)extent + SCORE_CHART_STEP;
    *maximum = wanted > INT32_MAX ? INT32_MAX : (int32_t)wanted;
    *newPosition = position;
    if (*maximum == oldMaximum)
        return false;
    if (position + SCORE_CHART_STEP < oldMaximum || (int64_t)position >= (int64_t)extent)
        return false;
    // Past the new end: the scroll bar clamps it to its maximum.
    *newPosition = *maximum;
    return true;
}

// A row outside the table falls back to row 0, so the result is a listed type.
uint32_t ScoreChartRowType (uint32_t row) {
    return row < SCORE_CHART_ROWS ? SCORE_CHART_TYPES[row].type : SCORE_CHART_TYPES[0].type;
}

// Type 0 gives row 1; an unlisted type gives row 0.
uint32_t ScoreChartTypeRow (uint32_t type) {
    for (uint32_t row = 0; row < SCORE_CHART_ROWS; ++row)
        if (SCORE_CHART_TYPES[row].type == type)
            return row;
    return 0;
}

uint32_t ScoreChartGetLastType () {
    return s_lastScoreType;
}

uint32_t ScoreChartProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(hdr.frameId);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            OnNotify(hdr.frameId, *(const FrameNotifyMsg *)data);
            return 0;
        // Passed on as the history's enable message with the data untouched; dropped if there is
        // no history child.
        case FRAME_MSG_EX:
            if (const FrameId history = FrameGetChild(hdr.frameId, SCORE_CHART_CHILD_HISTORY))
                FrameSendMsg(history, SCORE_HISTORY_MSG_ENABLE, data, nullptr);
            return 0;
    }
    return FrameDefProc(hdr, data, result);
}
