// Screenshots in their least form (see uiscreen.h).
#include "vd/ui/uiscreen.h"
#include "base/rtl/err.h"

static bool s_waitComplete;

void UiScreenCaptureBegin (bool withInterface) {
    (void)withInterface;
    s_waitComplete = true;
}

void UiScreenCaptureEnd () {
    ASSERT(s_waitComplete);
    s_waitComplete = false;
}

bool UiScreenCaptureIsWaiting () {
    return s_waitComplete;
}
