#include "vd/download/download.h"

static bool s_enabled = true;

void DownloadSetEnabled (bool enable) {
    s_enabled = enable;
}

bool DownloadIsEnabled () {
    return s_enabled;
}
