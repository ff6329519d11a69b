// Expansion of stored model files into their expanded and collision streams: not built
// yet, so nothing is expanded. A library of its own: the download layer's programs link
// it without the rest of the models (and the sound system those need).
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
