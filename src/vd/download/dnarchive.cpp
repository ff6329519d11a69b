// The local archive as the download layer holds it, from its opening at start-up to its
// closing at shutdown.
#include "vd/download/download.h"
#include "base/rtl/err.h"

// Set while the archive is open; opening and closing come with the archive start-up.
static void *   s_archive;
static unsigned s_archiveRefCount;

void DownloadArchiveSetAutoCommit (bool on) {
    ASSERT(s_archive);
    ASSERT(s_archiveRefCount);
    (void)on;
}
