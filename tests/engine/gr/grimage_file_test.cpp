// Image files by path through the file API: stand-alone files in a folder under the
// build folder, one archive file id, and write failures that reach the caller. Also the
// one run of image_files.py, which compares our DDS files with outside tools.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgjpeg.h"
#include "support/diskfile.h"
#include "support/dxtblocks.h"
#include "support/pixel.h"

namespace {

std::wstring ImageFilesFolder () {
    return diskfile::ExeFolder(L"grimage_files");
}

std::wstring IdPath (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return path;
}

// A picture with shading, flat areas, an alpha ramp and a transparent corner.
void ** Picture (Coord2u dims) {
    void ** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    for (unsigned n = 0; argb[n]; ++n) {
        const unsigned w = dims.x >> n ? dims.x >> n : 1, h = dims.y >> n ? dims.y >> n : 1;
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const bool flat = x >= w * 5 / 8 && x < w * 7 / 8 && y >= h / 4 && y < h * 3 / 4;
                const unsigned a = x < w / 8 && y < h / 4 ? 0 : std::min(255u, 60 + x * 3);
                ((uint32_t *)argb[n])[y * w + x] = flat ? pixel::Argb(a, 200, 120, 40)
                    : pixel::Argb(a, (x * 4) & 255, (y * 8) & 255, ((x + y) * 3) & 255);
            }
        }
    }
    return argb;
}

struct ReadImage {
    void **   bits = nullptr;
    EGrFormat format = GR_FORMATS;
    Coord2u   dims = {};
    unsigned  levels = 0;
    bool      ok;
    explicit ReadImage (const std::wstring & path) {
        ok = GrImageReadFile(path.c_str(), &bits, nullptr, &format, &dims, &levels);
    }
    ~ReadImage () { GrImageFree(bits); }
};

bool WriteBytes (const std::wstring & path, const void * data, unsigned bytes) {
    HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    const bool written = FileWrite(file, data, bytes) && FileWaitWrites(file);
    FileClose(file);
    return written;
}

} // namespace

//===========================================================================
// Written by extension and read back by content, as stand-alone files and from an
// archive file id; a path that opens no file clears every output.
TEST(GrImageFiles, WriteAndReadBack) {
    const std::wstring folder = ImageFilesFolder();
    const Coord2u dims = { 32, 16 };
    void ** picture = Picture(dims);
    void ** dxt5 = GrImageAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    GrImageBlt(dxt5, nullptr, GR_FORMAT_DXT5, picture, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0);
    for (const wchar_t * name : { L"picture.dds", L"picture.atex", L"picture.ATTX" }) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        const std::wstring path = folder + name;
        ASSERT_TRUE(GrImageWriteFile(path.c_str(), dxt5, nullptr, GR_FORMAT_DXT5, dims, 3));
        diskfile::WaitClosed(path.c_str());
        ReadImage read(path);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(GR_FORMAT_DXT5, read.format);
        EXPECT_EQ(3u, read.levels);
        EXPECT_TRUE(dxtblocks::SamePixels(GR_FORMAT_DXT5, dxt5[2], read.bits[2], 2));
    }

    // From an archive file id of the default archive.
    const std::wstring archivePath = diskfile::TempPath(L"gia");
    unsigned error = 99;
    HArchive archive = FileOpenArchive(archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive);
    FileSetDefaultArchive(archive);
    TArray<uint8_t> file;
    ASSERT_TRUE(GrImageWrite(&file, L"dds", picture, nullptr, GR_FORMAT_ARGB8888, dims, 0));
    ASSERT_TRUE(WriteBytes(IdPath(28), file.Ptr(), file.Count()));
    {
        ReadImage read(IdPath(28));
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(GR_FORMAT_ARGB8888, read.format);
        EXPECT_EQ(6u, read.levels);
        EXPECT_EQ(0, memcmp(picture[0], read.bits[0], 32 * 16 * 4));
    }

    // Nothing to open: an unknown id, a missing file.
    for (const std::wstring & path : { IdPath(29), folder + L"missing.dds" }) {
        void ** bits = (void **)1;
        uint32_t * palette = (uint32_t *)1;
        EGrFormat format = GR_FORMAT_A8;
        Coord2u got = { 1, 1 };
        unsigned levels = 1;
        EXPECT_FALSE(GrImageReadFile(path.c_str(), &bits, &palette, &format, &got, &levels));
        EXPECT_TRUE(!bits && !palette && format == GR_FORMATS && !got.x && !got.y && !levels);
    }
    FileCloseArchive(archive);
    diskfile::WaitClosed(archivePath.c_str());
    DeleteFileW(archivePath.c_str());
    GrImageFree(dxt5);
    GrImageFree(picture);
}

// 0 whenever the file is not written: an encoding that fails (touching nothing), a
// path that cannot be opened for writing, and a write that the system fails after it
// was queued.
TEST(GrImageFiles, WriteFailuresGiveZero) {
    const std::wstring folder = ImageFilesFolder();
    const Coord2u dims = { 8, 8 };
    void ** picture = Picture(dims);

    const std::wstring kept = folder + L"kept.atex";
    ASSERT_TRUE(diskfile::Write(kept, "kept", 4));
    EXPECT_FALSE(GrImageWriteFile(kept.c_str(), picture, nullptr, GR_FORMAT_ARGB8888, dims, 0));   // ATEX stores blocks only
    const std::wstring jpeg = folder + L"shot.jpeg";
    DeleteFileW(jpeg.c_str());
    EXPECT_FALSE(GrImageWriteFile(jpeg.c_str(), picture, nullptr, GR_FORMAT_ARGB8888, dims, 0));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(jpeg.c_str()));

    // Held by another handle that shares only reading; a missing folder; a folder.
    const std::wstring held = folder + L"held.dds";
    ASSERT_TRUE(diskfile::Write(held, "kept", 4));
    HANDLE other = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    for (const std::wstring & path : { held, folder + L"no such folder\\x.dds", folder + L"folder.dds" }) {
        CreateDirectoryW((folder + L"folder.dds").c_str(), nullptr);
        EXPECT_FALSE(GrImageWriteFile(path.c_str(), picture, nullptr, GR_FORMAT_ARGB8888, dims, 0))
            << testing::PrintToString(path);
    }
    CloseHandle(other);
    for (const std::wstring & path : { kept, held }) {
        const std::vector<uint8_t> content = diskfile::Read(path);
        EXPECT_EQ("kept", std::string(content.begin(), content.end()));
    }

    const std::wstring failing = folder + L"failing.dds";
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 1);
    EXPECT_FALSE(GrImageWriteFile(failing.c_str(), picture, nullptr, GR_FORMAT_ARGB8888, dims, 0));
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
    diskfile::WaitClosed(failing.c_str());
    EXPECT_TRUE(GrImageWriteFile(failing.c_str(), picture, nullptr, GR_FORMAT_ARGB8888, dims, 0));
    GrImageFree(picture);
}

//===========================================================================
// Run by image_files.py with VD_IMAGE_FILES naming its folder: reads the outside tool's
// DDS files (im_*.dds) and writes each back (NAME.ours.dds) with its level 0 in ARGB
// 8888 (NAME.argb); writes a picture in every format it stores (own_NN.dds, NN the
// format's number) with its level 0 in ARGB 8888 (own_NN.argb).
TEST(GrImageFiles, ForeignAndOwnDds) {
    const char * folderA = getenv("VD_IMAGE_FILES");
    if (!folderA)
        GTEST_SKIP() << "image_files.py runs this with its files";
    const std::wstring folder = std::wstring(folderA, folderA + strlen(folderA)) + L"\\";
    auto writeArgb = [] (const std::wstring & path, void * const bits[], EGrFormat format, Coord2u dims) {
        void ** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, bits, nullptr, format, dims, 1, 0);
        EXPECT_TRUE(WriteBytes(path, argb[0], dims.x * dims.y * 4));
        GrImageFree(argb);
    };

    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"im_*.dds").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    unsigned foreign = 0;
    do {
        const std::wstring path = folder + found.cFileName;
        if (path.size() > 9 && path.compare(path.size() - 9, 9, L".ours.dds") == 0)
            continue;
        SCOPED_TRACE(testing::PrintToString(path));
        ReadImage read(path);
        ASSERT_TRUE(read.ok);
        EXPECT_TRUE(GrImageWriteFile((path + L".ours.dds").c_str(), read.bits, nullptr, read.format, read.dims,
            read.levels));
        writeArgb(path + L".argb", read.bits, read.format, read.dims);
        ++foreign;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(4u, foreign);

    const Coord2u dims = { 64, 32 };
    void ** picture = Picture(dims);
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        const EGrFormat format = (EGrFormat)f;
        if (format == GR_FORMAT_P8)
            continue;
        wchar_t name[32];
        swprintf(name, 32, L"own_%02u", f);
        void ** image = GrImageAlloc(format, dims, 0, nullptr);
        if (format == GR_FORMAT_R32F) {                 // no converter makes it: values of its own
            for (unsigned n = 0; image[n]; ++n)
                for (uint64_t i = 0; i < ImgCalcLevelSizeFmt(format, dims, n) / 4; ++i)
                    ((float *)image[n])[i] = (float)i / 64.0f;
        }
        else {
            GrImageBlt(image, nullptr, format, picture, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0);
            writeArgb(folder + name + L".argb", image, format, dims);
        }
        EXPECT_TRUE(GrImageWriteFile((folder + name + L".dds").c_str(), image, nullptr, format, dims, 0)) << f;
        GrImageFree(image);
    }
    GrImageFree(picture);
}

//===========================================================================
// Run by image_files.py as above. Foreign files (fx_*): each read without a palette to
// NAME.argb (level 0 as ARGB 8888) and NAME.info ("format width height levels"), and a
// paletted one with its palette to NAME.idx and NAME.pal. Own files of a picture in
// each format that each writer stores (own_FORMAT.EXT) with their NAME.argb. JPEG: two
// threads' first writes, refusals, and jpeg.result ("1" written, "0" refused).
TEST(GrImageFiles, ForeignAndOwnCommon) {
    const char * folderA = getenv("VD_IMAGE_FILES");
    if (!folderA)
        GTEST_SKIP() << "image_files.py runs this with its files";
    const std::wstring folder = std::wstring(folderA, folderA + strlen(folderA)) + L"\\";
    auto writeArgb = [] (const std::wstring & path, void * const bits[], const uint32_t * palette, EGrFormat format,
                         Coord2u dims) {
        void ** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, bits, palette, format, dims, 1, 0);
        EXPECT_TRUE(WriteBytes(path, argb[0], dims.x * dims.y * 4));
        GrImageFree(argb);
    };

    // JPEG first: the first writes of the process come from two threads at once.
    const Coord2u dims = { 64, 32 };
    void ** picture = Picture(dims);
    void ** xrgb = GrImageAlloc(GR_FORMAT_XRGB8888, dims, 0, nullptr);
    GrImageBlt(xrgb, nullptr, GR_FORMAT_XRGB8888, picture, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0);
    struct Job { void ** bits; Coord2u dims; TArray<uint8_t> out; bool ok; };
    Job jobs[2] = { { xrgb, dims, {}, false }, { xrgb, dims, {}, false } };
    HANDLE threads[2];
    for (Job & job : jobs)
        threads[&job - jobs] = CreateThread(nullptr, 0, [] (void * param) -> DWORD {
            Job * job = (Job *)param;
            job->ok = GrImageWrite(&job->out, L"jpg", job->bits, nullptr, GR_FORMAT_XRGB8888, job->dims, 1);
            return 0;
        }, &job, 0, nullptr);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    EXPECT_EQ(jobs[0].ok, jobs[1].ok);
    EXPECT_EQ(jobs[0].ok, ImgJpegFindEncoder());          // the encoder stays found, or GDI+ is absent
    EXPECT_TRUE(WriteBytes(folder + L"jpeg.result", jobs[0].ok ? "1" : "0", 1));
    if (jobs[0].ok) {
        EXPECT_EQ(jobs[0].out.Count(), jobs[1].out.Count());
        EXPECT_TRUE(WriteBytes(folder + L"own.jpg", jobs[0].out.Ptr(), jobs[0].out.Count()));
        writeArgb(folder + L"own.jpg.argb", xrgb, nullptr, GR_FORMAT_XRGB8888, dims);
    }
    TArray<uint8_t> refused;
    EXPECT_FALSE(GrImageWrite(&refused, L"jpg", picture, nullptr, GR_FORMAT_ARGB8888, dims, 1));
    EXPECT_FALSE(GrImageWrite(&refused, L"jpg", xrgb, nullptr, GR_FORMAT_XRGB8888, dims, 2));
    GrImageFree(xrgb);
    if (getenv("VD_IMAGE_FILES_JPEG_ONLY")) {
        GrImageFree(picture);
        return;
    }

    // Foreign files.
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"fx_*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    unsigned foreign = 0;
    do {
        const std::wstring name = found.cFileName;
        if (name.find(L'.') != name.rfind(L'.'))            // our outputs beside it
            continue;
        const std::wstring path = folder + name;
        SCOPED_TRACE(testing::PrintToString(path));
        ReadImage read(path);
        EXPECT_TRUE(read.ok);
        if (!read.ok)
            continue;
        writeArgb(path + L".argb", read.bits, nullptr, read.format, read.dims);
        char info[64];
        snprintf(info, sizeof(info), "%u %u %u %u", read.format, read.dims.x, read.dims.y, read.levels);
        EXPECT_TRUE(WriteBytes(path + L".info", info, (unsigned)strlen(info)));
        void ** bits = nullptr;
        uint32_t * palette = nullptr;
        EGrFormat format;
        ASSERT_TRUE(GrImageReadFile(path.c_str(), &bits, &palette, &format, nullptr, nullptr));
        if (format == GR_FORMAT_P8) {
            EXPECT_TRUE(WriteBytes(path + L".idx", bits[0], read.dims.x * read.dims.y));
            EXPECT_TRUE(WriteBytes(path + L".pal", palette, 1024));
        }
        GrImageFree(bits);
        ++foreign;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_LT(20u, foreign);

    // Own files: the picture in each format of each writer.
    const struct { const wchar_t * extension; EGrFormat format; } own[] = {
        { L"bmp", GR_FORMAT_XRGB8888 }, { L"bmp", GR_FORMAT_RGB888 }, { L"bmp", GR_FORMAT_RGB565 },
        { L"bmp", GR_FORMAT_RGB555 }, { L"bmp", GR_FORMAT_P8 }, { L"rle", GR_FORMAT_P8 },
        { L"pcx", GR_FORMAT_RGB888 }, { L"pcx", GR_FORMAT_L8 }, { L"pcx", GR_FORMAT_P8 }, { L"dcx", GR_FORMAT_RGB888 },
        { L"psd", GR_FORMAT_ARGB8888 }, { L"psd", GR_FORMAT_RGB888 }, { L"psd", GR_FORMAT_L8 }, { L"psd", GR_FORMAT_P8 },
        { L"tga", GR_FORMAT_ARGB8888 }, { L"tga", GR_FORMAT_ARGB1555 }, { L"tga", GR_FORMAT_RGB888 },
        { L"tga", GR_FORMAT_RGB555 }, { L"tga", GR_FORMAT_L8 }, { L"tga", GR_FORMAT_P8 },
    };
    for (const auto & o : own) {
        uint32_t * palette = nullptr;
        void ** image = GrImageAlloc(o.format, dims, 0, o.format == GR_FORMAT_P8 ? &palette : nullptr);
        if (palette) {
            // A palette of its own: 256 colours, the picture's indices from its low bits.
            for (unsigned i = 0; i < 256; ++i)
                palette[i] = pixel::Argb(255, i, (i * 7) & 255, 255 - i);
            for (unsigned k = 0; k < dims.x * dims.y; ++k)
                ((uint8_t *)image[0])[k] = (uint8_t)(((uint32_t *)picture[0])[k] ^ (k / 3));
        }
        else {
            GrImageBlt(image, nullptr, o.format, picture, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0);
        }
        wchar_t name[32];
        swprintf(name, 32, L"own_%02u.%ls", o.format, o.extension);
        EXPECT_TRUE(GrImageWriteFile((folder + name).c_str(), image, palette, o.format, dims,
            o.extension[0] == L'd' ? 0 : 1)) << testing::PrintToString(std::wstring(name));
        writeArgb(folder + name + L".argb", image, palette, o.format, dims);
        GrImageFree(image);
    }
    GrImageFree(picture);
}
