// Type-the-name-to-confirm prompts (see gmnameconfirm.h).
#include "vd/ui/game/gmnameconfirm.h"
#include <algorithm>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "net/gamelib/gamelib.h"

namespace {

const unsigned TYPED_CHARS   = 64;      // more than any name: a longer text never matches
const uint32_t ROW_PLACE     = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;       // 276
const uint32_t BUTTON_PLACE  = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM;   // 137

// The confirm or cancel result, then the prompt goes unless its parent already took it.
void Finish (FrameId frame, uint32_t notifyId, uintptr_t value) {
    FrameNotifyParent(frame, notifyId, value, 0);
    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
        FrameDestroy(frame);
}

} // namespace

void GmNameConfirmNotify (FrameId frame, const wchar_t expectedName[], const void * data) {
    ASSERT(data);
    ASSERT(expectedName);
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.childCode) {
        case GMNAMECONFIRM_CHILD_EDIT: {
            // The edit box also reports as the prompt is torn down, its buttons gone first.
            const FrameId confirm = FrameGetChild(frame, GMNAMECONFIRM_CHILD_CONFIRM);
            if (notify.notifyId != CTL_EDIT_NOTIFY_CHANGED || !confirm || FrameIsDestroying(frame))
                return;
            wchar_t typed[TYPED_CHARS] = {};
            CtlEditGetText(notify.childId, ARRSIZE(typed), typed);
            GameNameNormalize(typed);
            FrameEnable(confirm, !StrCmp(typed, expectedName));
            return;
        }
        case GMNAMECONFIRM_CHILD_CONFIRM:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Finish(frame, GMNAMECONFIRM_NOTIFY_CONFIRMED, (uintptr_t)expectedName);
            return;
        case GMNAMECONFIRM_CHILD_CANCEL:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Finish(frame, GMNAMECONFIRM_NOTIFY_CANCELLED, 0);
            return;
        default:
            return;
    }
}

void GmNameConfirmMeasure (FrameId frame, const void * data) {
    ASSERT(data);
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    ASSERT(measure.answer);
    const float line = FrameGetTextHeight(frame);
    FrameRectF rows = { 0, 0, GMNAMECONFIRM_TEXT_WIDTH, measure.height > 0 ? measure.height : 1e6f };
    FrameSizeF occupied = { 0, 0 };
    if (const FrameId text = FrameGetChild(frame, GMNAMECONFIRM_CHILD_TEXT))
        FrameMarginsMeasure(text, ROW_PLACE, &rows, &occupied, nullptr);
    FrameMarginsAdjust(line, FRAME_MARGINS_TOP, &rows, &occupied);
    if (const FrameId edit = FrameGetChild(frame, GMNAMECONFIRM_CHILD_EDIT))
        FrameMarginsMeasure(edit, ROW_PLACE, &rows, &occupied, nullptr);
    FrameMarginsAdjust(line, FRAME_MARGINS_TOP, &rows, &occupied);

    FrameRectF buttons = { 0, 0, 2 * GMNAMECONFIRM_BUTTON_WIDTH, rows.y1 };
    FrameSizeF row = { 0, 0 };
    for (uint32_t code : { GMNAMECONFIRM_CHILD_CANCEL, GMNAMECONFIRM_CHILD_CONFIRM }) {
        if (const FrameId button = FrameGetChild(frame, code)) {
            FrameMarginsParams params = {};
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT;
            params.width = GMNAMECONFIRM_BUTTON_WIDTH;
            FrameMarginsMeasure(button, BUTTON_PLACE, &buttons, &row, &params);
        }
    }
    *measure.answer = { std::max(GMNAMECONFIRM_TEXT_WIDTH, row.w), occupied.h + row.h };
}
