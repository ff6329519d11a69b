// The interface image of a model file (an item's icon) and its mask. Chunk 4003 holds a
// 16-byte head {1, -, 1, head size} and then an image file, in stored archive files as
// in disk files; the expansion copies the chunk unchanged into stream 1, so stream 1 and
// a disk file's chunk are read alike. The mask (chunk 4010, stream 12) is an image file
// as it stands. Game thread.
#include "engine/model/mdlmtl_local.h"
#include "engine/model/mdlbloat.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"

namespace IModel {

namespace {

const unsigned IMAGE_HEAD_BYTES = 16;
const uint32_t WHITE_IMAGE_FLAGS = 64;

// The image of a chunk-4003 body: null when its head is bad, white when the image
// cannot be decoded or its sides are no texture's (logged).
HGrTexture ImageFromChunk (const uint8_t * data, unsigned bytes, uint32_t flags) {
    if (bytes < IMAGE_HEAD_BYTES)
        return nullptr;
    const uint32_t head = MdlU32(data + 12);
    if (MdlU32(data) != 1 || MdlU32(data + 8) != 1 || head < IMAGE_HEAD_BYTES || head > bytes)
        return nullptr;
    void ** bits = nullptr;
    EGrFormat format = GR_FORMATS;
    Coord2u dims = { 0, 0 };
    unsigned levels = 0;
    if (!GrImageRead(bytes - head, data + IMAGE_HEAD_BYTES, &bits, nullptr, &format, &dims, &levels))
        return MdlCreateWhiteTexture(WHITE_IMAGE_FLAGS);
    if (!GrTextureDimsValid(dims)) {
        LogMsg(2, "Interface image of %u x %u texels: no texture; shown white", dims.x, dims.y);
        GrImageFree(bits);
        return MdlCreateWhiteTexture(WHITE_IMAGE_FLAGS);
    }
    return GrTextureCreate(bits, format, dims, levels, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The image of the chunk in a model container file (a disk file, or a stream).
HGrTexture ImageFromFile (HFile file, bool container, uint32_t flags) {
    unsigned bytes = 0;
    const void * data = FileLock(file, &bytes);
    HGrTexture texture = nullptr;
    if (data && bytes && !container)
        texture = ImageFromChunk((const uint8_t *)data, bytes, flags);
    else if (data && bytes) {
        const unsigned type = RiffGetType(bytes, data);
        if (type == MDL_RIFF_TYPE_MODEL || type == MDL_RIFF_TYPE_ANIMATION) {
            if (HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data)) {
                unsigned chunkBytes = 0;
                if (const void * chunk = RiffChunkLockRead(riff, MDL_CHUNK_IMAGE, &chunkBytes)) {
                    texture = ImageFromChunk((const uint8_t *)chunk, chunkBytes, flags);
                    RiffChunkUnlockRead(riff, MDL_CHUNK_IMAGE);
                }
                RiffClose(riff);
            }
        }
    }
    FileUnlock(file, data);
    return texture;
}

} // namespace

int IMdlDecompUnpackUiImpostor (uint32_t fileId) {
    HFile file = FileOpenById(fileId, FILE_OPEN_READ, nullptr);
    if (!file)
        return 0;
    unsigned bytes = 0;
    const void * data = FileLock(file, &bytes);
    int result = 0;
    if (!data || !bytes)
        LogMsg(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    else if (HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data)) {
        result = MdlBloatWriteImageStreams(fileId, riff);
        RiffClose(riff);
    }
    FileUnlock(file, data);
    FileClose(file);
    return result;
}

} // namespace IModel

using namespace IModel;

void MdlLoadUiImage (const wchar_t name[], HGrTexture * image, uint32_t imageFlags, HGrTexture * mask,
    uint32_t maskFlags) {
    if (image)
        *image = nullptr;
    if (mask)
        *mask = nullptr;
    if (const uint32_t fileId = ExtractArchiveFileId(name, nullptr)) {
        // The streams are an expansion's output: read whole, while none is written.
        CMdlBloatGuard guard(fileId);
        if (!FileExists(nullptr, fileId, MDL_STREAM_IMAGE) && !IMdlDecompUnpackUiImpostor(fileId))
            return;
        if (image && FileExists(nullptr, fileId, MDL_STREAM_IMAGE)) {
            if (HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_IMAGE, FILE_OPEN_READ, nullptr)) {
                *image = ImageFromFile(file, false, imageFlags);
                FileClose(file);
            }
        }
        if (mask && FileExists(nullptr, fileId, MDL_STREAM_IMAGE_MASK)) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdStreamToPath(fileId, MDL_STREAM_IMAGE_MASK, path);
            *mask = GrTextureCreateFromFile(path, maskFlags);
        }
        return;
    }
    if (!image)
        return;          // a disk file has no mask
    if (HFile file = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_NO_WRITE_ACCESS, nullptr)) {
        *image = ImageFromFile(file, true, imageFlags);
        FileClose(file);
    }
}
