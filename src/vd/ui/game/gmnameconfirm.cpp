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

// The confirm or cancel result, then the prompt goes unless its parent already took it.
void Finish (FrameId frame, uint32_t notifyId, uintptr_t value) {
    // The parent hears first, while the prompt still exists, and may destroy it in response; hence
    // the checks before destroying it here.
    FrameNotifyParent(frame, notifyId, value, 0);
    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
        FrameDestroy(frame);
}

// The taller of the two buttons, each measured within its width.
float ButtonHeight (FrameId frame) {
    float height = 0;
    for (uint32_t code : { GMNAMECONFIRM_CHILD_CANCEL, GMNAMECONFIRM_CHILD_CONFIRM }) {
        FrameSizeF size = { 0, 0 };
        if (const FrameId button = FrameGetChild(frame, code))
            FrameMeasure(button, &size, { GMNAMECONFIRM_BUTTON_WIDTH, 0 });
        height = std::max(height, size.h);
    }
    return height;
}

} // namespace

// Handles the prompt's child notifications: each edit change enables or disables confirm, and a
// click on either button ends the prompt. Only the typed text is normalized, so expectedName must
// already be in that form to match.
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
            // Runs on every change, so confirm is disabled again as soon as the text stops
            // matching.
            FrameEnable(confirm, !StrCmp(typed, expectedName));
            return;
        }
        case GMNAMECONFIRM_CHILD_CONFIRM:
            // The name is not compared again here; the enabled state set by the edit box is the
            // only gate. The parent receives the expectedName pointer, not the typed text.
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

// Adds up the heights that GmNameConfirmLayout later hands out. With a line of 16, text 40, edit
// 20 and buttons 24, the answer is 100 high.
void GmNameConfirmMeasure (FrameId frame, const void * data) {
    ASSERT(data);
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    ASSERT(measure.answer);
    const float line = FrameGetTextHeight(frame);
    float width = GMNAMECONFIRM_MIN_WIDTH, height = line;     // two half lines between the rows
    for (uint32_t code : { GMNAMECONFIRM_CHILD_TEXT, GMNAMECONFIRM_CHILD_EDIT }) {
        FrameSizeF size = { 0, 0 };
        if (const FrameId child = FrameGetChild(frame, code))
            FrameMeasure(child, &size, { GMNAMECONFIRM_TEXT_WIDTH, 0 });
        // Each child can widen the prompt only up to GMNAMECONFIRM_TEXT_WIDTH.
        width = std::max(width, std::min(size.w, GMNAMECONFIRM_TEXT_WIDTH));
        height += size.h;
    }
    height += ButtonHeight(frame);
    *measure.answer = { width, height };
}

void GmNameConfirmLayout (FrameId frame, const void * data) {
    ASSERT(data);
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    if (layout.width <= 0 || layout.height <= 0)
        return;
    const float half = FrameGetTextHeight(frame) / 2;
    // Works down from the top edge. In a height of 100 with those sizes, the text sits at 60 and
    // the edit box at 32, and the buttons fill 0 to 24, half a line of 8 below it.
    float top = layout.height;
    for (uint32_t code : { GMNAMECONFIRM_CHILD_TEXT, GMNAMECONFIRM_CHILD_EDIT }) {
        const FrameId child = FrameGetChild(frame, code);
        if (!child)
            continue;
        FrameSizeF size = { 0, 0 };
        FrameMeasure(child, &size, { layout.width, 0 });
        top -= size.h;
        FrameSetRect(child, { 0, top }, { layout.width, size.h });
        top -= half;
    }
    // Cancel rightmost, confirm left of it, along the bottom.
    const float buttons = ButtonHeight(frame);
    float right = layout.width;
    for (uint32_t code : { GMNAMECONFIRM_CHILD_CANCEL, GMNAMECONFIRM_CHILD_CONFIRM }) {
        if (const FrameId button = FrameGetChild(frame, code)) {
            // Moves only for a button that exists, so confirm takes the right end if cancel is
            // absent. In a prompt too narrow for both, the position stops at 0 and they overlap
            // instead of leaving the left edge.
            right -= GMNAMECONFIRM_BUTTON_WIDTH;
            FrameSetRect(button, { std::max(right, 0.0f), 0 }, { GMNAMECONFIRM_BUTTON_WIDTH, buttons });
        }
    }
}
