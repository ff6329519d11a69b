// Expansion of stored model files into their expanded and collision streams, for the
// loader and for the download layer as files arrive: not built yet, so nothing is
// expanded.
#include "engine/model/model_local.h"

namespace IModel {

int MdlBloat (const wchar_t name[], unsigned bytes, const void * data) {
    (void)name;
    (void)bytes;
    (void)data;
    return 0;
}

} // namespace IModel

int MdlDownloadBloat (uint32_t fileId, unsigned bytes, const void * data, void ** state) {
    (void)fileId;
    (void)bytes;
    (void)data;
    if (state)
        *state = nullptr;
    return 1;
}
