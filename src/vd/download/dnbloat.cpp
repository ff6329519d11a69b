// File expansion after download: each file type has its own expansion, run by the
// storing pipeline before the file is written to the local archive. A type that no
// server sends (a server map, an unknown container type) is a failed expansion, so the
// file is treated as corrupt and fetched again rather than ending the process.
#include <cstring>
#include "vd/download/download.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/map/map.h"
#include "engine/model/model.h"

EDownloadFileType DownloadFileType (unsigned bytes, const void * data) {
    if (!bytes || !data)
        return DOWNLOAD_FILE_PLAIN;
    switch (RiffGetType(bytes, data)) {
        case RIFF_TYPE_INVALID: break;
        case 1: return DOWNLOAD_FILE_SERVER_MAP;
        case 2: return DOWNLOAD_FILE_MODEL;
        case 3: return DOWNLOAD_FILE_CLIENT_MAP;
        case 5: return DOWNLOAD_FILE_ANIMATION;
        case 8: return DOWNLOAD_FILE_STORED;
        default: return DOWNLOAD_FILE_INVALID;
    }
    uint32_t magic;
    if (bytes < sizeof(magic))
        return DOWNLOAD_FILE_PLAIN;
    memcpy(&magic, data, sizeof(magic));
    if (magic == ATEX_MAGIC)
        return DOWNLOAD_FILE_TEXTURE;
    if (magic == ATTX_MAGIC)
        return DOWNLOAD_FILE_TEXTURE_EXTRA;
    return DOWNLOAD_FILE_PLAIN;
}

unsigned DownloadBloatFlags (unsigned bytes, const void * data) {
    if (DownloadFileType(bytes, data) == DOWNLOAD_FILE_CLIENT_MAP)
        return DOWNLOAD_BLOAT_CLIENT_THREAD | DOWNLOAD_BLOAT_MAY_YIELD;
    return 0;
}

bool DownloadBloat (uint32_t fileId, unsigned bytes, const void * data, bool * failed, CByteArray * newData,
    void ** state) {
    EDownloadFileType type = DownloadFileType(bytes, data);
    *failed = false;
    bool expanded;
    switch (type) {
        case DOWNLOAD_FILE_PLAIN:
        case DOWNLOAD_FILE_STORED:
            if (state)
                *state = nullptr;
            return true;

        case DOWNLOAD_FILE_TEXTURE: {
            AtexBloatParams * params = state ? static_cast<AtexBloatParams *>(*state) : nullptr;
            expanded = GrImageBloatAtex(bytes, data, newData, state ? &params : nullptr) != 0;
            if (state)
                *state = params;
            break;
        }

        case DOWNLOAD_FILE_MODEL:
        case DOWNLOAD_FILE_ANIMATION:
            expanded = MdlDownloadBloat(fileId, bytes, data, state) != 0;
            break;

        case DOWNLOAD_FILE_CLIENT_MAP:
            expanded = MapBloat(fileId, bytes, data, nullptr, nullptr, nullptr);
            if (state)
                *state = nullptr;
            break;

        case DOWNLOAD_FILE_TEXTURE_EXTRA:
            // A file that cannot be converted is kept as it came; the terrain reads it
            // as solid white.
            MapBloatTerrainTexture(bytes, data, newData);
            expanded = true;
            if (state)
                *state = nullptr;
            break;

        default:
            LogMsg(2, type == DOWNLOAD_FILE_SERVER_MAP ? "File %#x: server map refused"
                : "File %#x: invalid container type refused", fileId);
            if (state)
                *state = nullptr;
            *failed = true;
            return true;
    }
    if (state && *state)
        return false;
    if (!expanded) {
        LogMsg(2, "File %#x type %u could not be expanded", fileId, (unsigned)type);
        newData->Clear();
        *failed = true;
        return true;
    }
    if (newData->Bytes() && (newData->Bytes() < bytes || memcmp(newData->Ptr(), data, bytes)))
        LogMsg(2, "Bloating mismatch %#x type %u", fileId, (unsigned)type);
    return true;
}

// The storing pipeline of the file client expands files through these.
namespace {
const FileCliExpansion s_expansion = { DownloadBloatFlags, DownloadBloat };
struct Registration {
    Registration () { FileCliSetExpansion(&s_expansion); }
} s_registration;
} // namespace
