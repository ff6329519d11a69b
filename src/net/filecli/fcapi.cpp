#include <cstring>
#include "net/filecli/filecli.h"
#include "base/rtl/err.h"

bool FileCliUpdate () {
    return false;
}

EFileCliState FileCliGetProgress (FileCliProgress * progress) {
    ASSERT(progress);
    memset(progress, 0, sizeof(*progress));
    return FILECLI_STATE_LOOKUP;
}
