// Image files by path, through the file API: read whole, and written only once the
// image is encoded, waiting for the write so that its failure is seen.
#include "engine/gr/grimage.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"

bool GrImageReadFile (const wchar_t path[], void *** bits, uint32_t ** palette, EGrFormat * format, Coord2u * dims,
                      unsigned * levels) {
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return GrImageRead(0, nullptr, bits, palette, format, dims, levels);
    unsigned bytes = 0;
    const void * data = FileLock(file, &bytes);
    const bool result = GrImageRead(bytes, data, bits, palette, format, dims, levels);
    FileUnlock(file, data);
    FileClose(file);
    return result;
}

bool GrImageWriteFile (const wchar_t path[], const void * const bits[], const uint32_t * palette, EGrFormat format,
                       const Coord2u & dims, unsigned maxLevels) {
    TArray<uint8_t> fileData;
    if (!GrImageWrite(&fileData, path, bits, palette, format, dims, maxLevels))
        return false;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    // The write completes later: wait for it, so that a failure is the caller's 0.
    const bool written = FileWrite(file, fileData.Ptr(), fileData.Count()) && FileWaitWrites(file);
    FileClose(file);
    return written;
}
