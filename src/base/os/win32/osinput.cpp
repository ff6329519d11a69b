// The input layer's message queue. Records stay readable for two frames: each frame end
// drops what was queued before the end mark of two frames ago, read or not.
#include "base/os/win32/osinput.h"
#include "base/os/win32/ime/ime.h"
#include "base/rtl/array.h"

namespace {

const unsigned QUEUE_GROWTH = 64;

TArray<OsMsgRecord> s_queue(QUEUE_GROWTH);
unsigned            s_read;          // records taken
unsigned            s_marks[2];      // queue ends at the last two frame ends
unsigned            s_toggle;

bool Translate (const OsMsgRecord & msg, OsInputRecord * record) {
    switch (msg.message) {
        case OS_MSG_APP_0: record->kind = OS_INPUT_APP_0; break;
        case OS_MSG_APP_1: record->kind = OS_INPUT_APP_1; break;
        default:                   return false;
    }
    record->x = record->y = 0;
    record->value = record->value2 = 0;
    record->payload = msg.payload;
    return true;
}

} // namespace

bool OsInputQueueMessage (HWND__ * window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    OsMsgRecord msg = { window, message, wParam, lParam, 0 };
    const bool filtered = ImeFilterMessage(&msg);
    s_queue.Add(msg);
    return filtered;
}

bool OsInputGetRecord (OsInputRecord * record) {
    while (s_read < s_queue.Count()) {
        if (Translate(s_queue[s_read++], record))
            return true;
    }
    s_queue.SetCount(0);
    s_read = 0;
    s_marks[0] = s_marks[1] = 0;
    return false;
}

void OsInputEndFrame (HWND__ *) {
    s_toggle ^= 1;
    unsigned cut = s_marks[s_toggle] > s_read ? s_marks[s_toggle] : s_read;
    s_marks[s_toggle] = s_queue.Count();
    if (!cut)
        return;
    const unsigned rest = s_queue.Count() - cut;
    memmove(s_queue.Ptr(), s_queue.Ptr() + cut, rest * sizeof(OsMsgRecord));
    s_queue.SetCount(rest);
    s_read = 0;
    for (unsigned & mark : s_marks)
        mark = mark > cut ? mark - cut : 0;
}
