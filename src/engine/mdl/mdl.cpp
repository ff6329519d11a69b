/*
 * Finishes in one call: the state is cleared and success returned.
 */
#include "engine/mdl/mdl.h"

int MdlDownloadBloat (uint32_t fileId, unsigned bytes, const void * data, void ** state) {
    (void)fileId;
    (void)bytes;
    (void)data;
    if (state)
        *state = nullptr;
    return 1;
}
