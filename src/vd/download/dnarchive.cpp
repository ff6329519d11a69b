// The local archive as the download layer holds it, from its opening at start-up to its
// closing at shutdown.
#include "vd/download/download.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile.h"

static CExeArchive * s_archive;

void DownloadArchiveSet (CExeArchive * archive) {
    s_archive = archive;
}

CExeArchive * DownloadArchiveGet () {
    ASSERT(s_archive);
    return s_archive;
}

void DownloadArchiveSetAutoCommit (bool on) {
    ASSERT(s_archive);
    ExeFileSetAutoCommit(s_archive, on);
}
