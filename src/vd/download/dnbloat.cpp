// File expansion after download. So far no file type is expanded: every file is stored
// as it arrived.
#include "vd/download/download.h"

unsigned DownloadBloatFlags (unsigned bytes, const void * data) {
    (void)bytes;
    (void)data;
    return 0;
}

bool DownloadBloat (uint32_t fileId, unsigned bytes, const void * data, bool * failed, CByteArray * newData,
    void ** state) {
    (void)fileId;
    (void)bytes;
    (void)data;
    (void)newData;
    *failed = false;
    if (state)
        *state = nullptr;
    return true;
}
