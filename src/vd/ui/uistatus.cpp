// The download status display's least form (see uistatus.h).
#include "vd/ui/uistatus.h"

static bool s_enabled;

void DnStatSetEnabled (bool enable) {
    s_enabled = enable;
}

bool DnStatIsEnabled () {
    return s_enabled;
}
