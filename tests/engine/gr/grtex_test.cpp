/*
 * Drives the texture code through its public calls and plays the graphics driver by hand. A
 * fixture creates a device on a recording driver; the tests ask that driver's callbacks for a
 * texture's format, description and pixels, as a real driver would, and read the commands recorded
 * for the device. Texture files are written to disk or to an archive first, and loading moves on
 * when a test ends frames or when the driver asks for a description. Order matters throughout: a
 * file must be read before the frame that polls it, and a texture must be reported as held before
 * changes to it are recorded.
 */
#include <windows.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/exe/exefile_local.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "support/diskfile.h"
#include "support/loglines.h"
#include "support/scopeddevice.h"

using ddirec::CRecorder;
using ddirec::Record;
using ddirec::Words;

namespace {

// The folder comes from the helper with its separator in place, since callers append a bare file
// name to the result.
std::wstring Folder () {
    return diskfile::ExeFolder(L"grtex_files");
}

// An ARGB 8888 image of one colour, `levels` levels (0: the whole chain).
void ** Solid (Coord2u dims, unsigned levels, uint32_t color) {
    // The levels come as one allocation behind a table of level pointers: a caller either frees
    // the whole with a single MemFree of the table or hands it to a texture with
    // GR_TEXTURE_TRANSFER_OWNERSHIP, and must not do both.
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    const unsigned count = levels ? levels : ImgCalcLevelCount(dims);
    for (unsigned level = 0; level < count; ++level) {
        // The size is in bytes and a pixel takes four, so a 16 x 16 level of 1024 bytes gets 256
        // writes.
        const uint64_t bytes = ImgCalcLevelSizeFmt(GR_FORMAT_ARGB8888, dims, level);
        uint32_t * pixels = (uint32_t *)bits[level];
        for (uint64_t i = 0; i < bytes / 4; ++i)
            pixels[i] = color;
    }
    return bits;
}

// Builds a whole DDS file in memory: Solid makes the image, the library's own writer encodes it,
// and the image is freed here because the writer has already put its output in the array. For one
// level the size is 128 bytes of header plus four bytes a pixel, so 16 x 16 gives 1152.
std::vector<uint8_t> DdsBytes (Coord2u dims, unsigned levels, uint32_t color) {
    void ** bits = Solid(dims, levels, color);
    TArray<uint8_t> out;
    EXPECT_TRUE(ImgDdsWrite(bits, nullptr, GR_FORMAT_ARGB8888, dims, levels, &out));
    MemFree(bits);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// A DDS cube map: the 2-D file's header marked as a cube with all faces, then its
// levels six times.
std::vector<uint8_t> CubeBytes (Coord2u dims, unsigned levels) {
    std::vector<uint8_t> file = DdsBytes(dims, levels, 0xFF102030);
    // A DDS file starts with a 4-byte magic and a 124-byte header, so the pixel data begins at
    // byte 128. The face is copied out before the file grows, because inserting a vector's own
    // range into itself is not allowed.
    const std::vector<uint8_t> face(file.begin() + 128, file.end());
    // The caps words lie at bytes 108 and 112 of the file. In the first, 0x8 marks a file of more
    // than one surface and is added to the bits already there; the second is replaced by 0xFE00,
    // which is the cube bit 0x200 with the six face bits 0xFC00.
    uint32_t caps, caps2 = 0xFE00;
    memcpy(&caps, &file[108], 4);
    caps |= 0x8;
    memcpy(&file[108], &caps, 4);
    memcpy(&file[112], &caps2, 4);
    // Five copies are enough, as the 2-D file already holds the first face. The faces are thus
    // identical, and each carries its full run of levels before the next begins.
    for (int i = 0; i < 5; ++i)
        file.insert(file.end(), face.begin(), face.end());
    return file;
}

// Returns the full path even when the write fails; the failure is reported and the test goes on,
// so later checks on that file may fail as well.
std::wstring WriteFile (const wchar_t name[], const std::vector<uint8_t> & bytes) {
    const std::wstring path = Folder() + name;
    EXPECT_TRUE(diskfile::Write(path, bytes.data(), bytes.size())) << "cannot write the test file";
    return path;
}

// Waits until the platform has read the file that a texture's load opened: a second
// handle on the same file shares its read and its lock waits for it.
void WaitRead (const std::wstring & path) {
    // The file must exist: the assertion here ends this helper but not the calling test. Call it
    // outside the scope of a CReadsHeld, since a read that cannot complete would leave the lock
    // below waiting.
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    unsigned bytes;
    const void * data = FileLock(file, &bytes);
    FileUnlock(file, data);
    FileClose(file);
}

// Holds the file manager's lock while in scope: reads started meanwhile cannot complete,
// so a texture requested now finds its file still being read.
class CReadsHeld {
public:
    // Taking the lock in the constructor and leaving it in the destructor ties it to a block, so
    // an early return from a failed assertion releases it too.
    CReadsHeld () { ExeFileMgrLock().Enter(); }
    ~CReadsHeld () { ExeFileMgrLock().Leave(); }
};

// Gives the 2-D data behind a handle, through which the tests look at the bits, format and size
// directly. Fetch it again after a modification, because copy on write can move a handle to other
// data.
CIGrTexture2dData * Data (HGrTexture texture) {
    return IGrTexture2dFromHandle(texture);
}

// The id belongs to the data and not to the handle, so two handles that share data give the driver
// the same id.
uint32_t Id (HGrTexture texture) {
    return IGrTextureGetData(texture)->GetId();
}

// Reads the stored bits as 32-bit pixels, so it suits the 8888 formats alone. The index runs along
// the rows: pixel (x, y) is y times the level's width plus x. With no bits present it reports a
// failure and returns 0 rather than reading through a null pointer.
uint32_t Pixel (HGrTexture texture, unsigned level, unsigned index) {
    CIGrTexture2dData * data = Data(texture);
    EXPECT_TRUE(data->m_bits);
    return data->m_bits ? ((const uint32_t *)data->m_bits[level])[index] : 0;
}

// A device on the recording driver.
class TextureTest : public ::testing::Test {
protected:
    // The device is validated before the recorder is cleared, so whatever creation and validation
    // recorded does not count in a test's records. Limiting modifications and resetting the budget
    // gives each test the same starting point, whatever the test before it spent.
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        ASSERT_TRUE(GrDeviceValidate(m_device));
        m_driver.Clear();
        GrTextureLimitModifications(true);
        GrTextureResetBudget();
    }
    // Tests destroy their own textures before this point; the fixture owns nothing but the device
    // and the recorder.
    void TearDown () override {
        GrDeviceDestroy(m_device);
    }

    // The callbacks are the driver's way into the texture code, so calling them here stands for a
    // request by the driver.
    const DdiCallbacks & Cb () { return m_driver.Callbacks(); }
    // The end of a frame is where the loader polls files and where queued modifications get a new
    // budget, so the tests count time in these calls.
    void EndFrames (unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            GrDeviceEndFrame(m_device);
    }
    struct Desc {
        Coord2u  dims;
        uint32_t levels, flags, format;
    };
    // What the driver learns of a texture before it builds its copy: the format, then
    // the description (which makes the texture final).
    Desc DriverDesc (uint32_t id) {
        // The format has to be asked first to match the order a driver uses. Entry 0 is the
        // texture's own format, and a result of 1 means there was such an entry. As the
        // description makes the texture final, the tests also call this just to finish a load
        // without counting frames.
        Desc desc = {};
        uint32_t bpp;
        EXPECT_EQ(1u, Cb().DdiTextureGetFormat(id, 0, &desc.format, &bpp));
        Cb().DdiTextureGetDesc(id, &desc.dims, &desc.levels, &desc.flags);
        return desc;
    }

    // A member of the fixture, so it is constructed before SetUp creates the device and destroyed
    // after TearDown has removed it.
    CRecorder m_driver;
    HGrDevice m_device = nullptr;
    uint32_t  m_deviceId = 0;
};

//===========================================================================
// Flags and fall-back formats
//===========================================================================
TEST(GrTexture, FlagImplications) {
    // Each row gives flags as a caller passes them and as they are stored. Ownership transfer
    // concerns the call alone and vanishes; the cursor flag becomes 0x34 and the render target
    // flag 0x10030, both gaining the 0x30 that a single level gives. The last row shows flags that
    // pass through unchanged.
    static const struct { uint32_t in, out; } s_cases[] = {
        { GR_TEXTURE_TRANSFER_OWNERSHIP, 0 },
        { GR_TEXTURE_CURSOR, 0x4 | 0x20 | 0x10 },
        { DDI_TEXTURE_RENDER_TARGET, 0x10000 | 0x20 | 0x10 },
        { GR_TEXTURE_SINGLE_LEVEL, 0x30 },
        { GR_TEXTURE_ENABLE_MODIFICATION, 0x42 },
        { 0x100 | 0x20000, 0x100 | 0x20000 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.out, IGrTextureNormalizeFlags(c.in)) << std::hex << c.in;
}

// Walks the list of formats the driver may use in place of a texture's own. The order in a row
// counts, since the vectors are compared element by element, and one row may name its own format
// again, as AL88 does.
TEST_F(TextureTest, FallbackFormatsFollowTheTable) {
    typedef EGrFormat F;
    static const struct { F format; std::vector<F> list; } s_rows[] = {
        { GR_FORMAT_ARGB8888, { GR_FORMAT_ARGB4444 } },
        { GR_FORMAT_XRGB8888, { GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_ARGB4444, { GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_ARGB1555, { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_RGB888, { GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444 } },
        { GR_FORMAT_RGB565, { GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_RGB555, { GR_FORMAT_ARGB1555, GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_R32F, { GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_DXTL, { GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_DXTN, { GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_L8, { GR_FORMAT_AL88, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_AL88, { GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_AL44, { GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_AL8, { GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_A8, { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_DXT2, { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_DXT3, { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_DXT4, { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_DXT5, { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_VU88, {} },
        { GR_FORMAT_DXT1, { GR_FORMAT_DXT3, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
        { GR_FORMAT_DXTA, { GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 } },
    };
    // One 4 x 4 level is a whole block for the compressed formats, so the same size works for
    // every row. The pixels are zeroed so that they are defined, but the formats asked for do not
    // depend on them.
    const Coord2u dims = { 4, 4 };
    for (const auto & row : s_rows) {
        void ** bits = ImgAlloc(row.format, dims, 1, nullptr);
        memset(bits[0], 0, (size_t)ImgCalcLevelSizeFmt(row.format, dims, 0));
        // The texture takes over the bits here, so there is no MemFree in this loop.
        HGrTexture texture = GrTextureCreate(bits, row.format, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
        std::vector<F> got;
        uint32_t format, bpp;
        ASSERT_EQ(1u, Cb().DdiTextureGetFormat(Id(texture), 0, &format, &bpp));
        EXPECT_EQ((uint32_t)row.format, format);
        // Entry 0 was checked above, so the fall-backs start at 1 and end when the callback
        // returns 0. VU88 has none: the loop body does not run and an empty list is compared with
        // an empty list.
        for (uint32_t n = 1; Cb().DdiTextureGetFormat(Id(texture), n, &format, &bpp); ++n) {
            got.push_back((F)format);
            EXPECT_EQ(ImgFmtGetBitCount((F)format), bpp);
        }
        EXPECT_EQ(row.list, got) << "format " << row.format;
        GrTextureDestroy(texture);
    }
}

//===========================================================================
// Files
//===========================================================================
TEST_F(TextureTest, CacheSharesByNameAndLevelChoice) {
    // An archive file with no archive open stays pending: the driver sees the placeholder.
    wchar_t idPath[FILE_ID_MAX_PATH];
    // The id's path form makes the texture code look in an archive. None is open in this fixture,
    // so the request neither fails nor completes.
    FileIdToPath(0x1234, idPath);
    HGrTexture a = GrTextureCreateFromFile(idPath, 0);
    HGrTexture b = GrTextureCreateFromFile(idPath, 0);
    HGrTexture single = GrTextureCreateFromFile(idPath, GR_TEXTURE_SINGLE_LEVEL);
    // Equal requests share one texture object, not just equal contents. The single-level request
    // must get data of its own, because it would keep a different number of levels from the same
    // file.
    EXPECT_EQ(IGrTextureFromHandle(a), IGrTextureFromHandle(b));
    EXPECT_NE(IGrTextureGetData(a), IGrTextureGetData(single));

    const Desc desc = DriverDesc(Id(a));
    EXPECT_EQ(4u, desc.dims.x);
    EXPECT_EQ(4u, desc.dims.y);
    EXPECT_EQ(1u, desc.levels);
    EXPECT_EQ((uint32_t)GR_FORMAT_DXT1, desc.format);
    uint32_t pixels[16];
    // The buffer is filled with 0x55 first so that a pixel the callback leaves alone fails the
    // check: its alpha would be 0x55, not 0. The pitch of 16 is four pixels of four bytes.
    memset(pixels, 0x55, sizeof(pixels));
    Cb().DdiTextureBlt(Id(a), pixels, GR_FORMAT_ARGB8888, 16, 0);
    for (uint32_t pixel : pixels)
        EXPECT_EQ(0u, pixel >> 24) << "the placeholder is transparent";
    GrTextureDestroy(a);
    GrTextureDestroy(b);
    GrTextureDestroy(single);
}

TEST_F(TextureTest, BadFilesGiveOneWarningAndThePlaceholder) {
    std::vector<uint8_t> truncated = DdsBytes({ 16, 16 }, 1, 0xFF0000FF);
    // Half of 1152 bytes is 576, so the header survives whole and 448 of the 1024 pixel bytes
    // follow it. This differs from the garbled file, which has no valid header at all.
    truncated.resize(truncated.size() / 2);
    const std::vector<uint8_t> garbled(300, 0x5A);
    const Coord2u sixByEight = { 6, 8 }, twoByEight = { 2, 8 };
    static const struct { const wchar_t * name; int kind; const wchar_t * problem; } s_cases[] = {
        { L"missing.dds", 0, L"file not found" },
        { L"truncated.dds", 1, L"format unrecognized" },
        { L"garbled.dds", 2, L"format unrecognized" },
        { L"six.dds", 3, L"dimensions not a power of two" },
        { L"two.dds", 4, L"dimensions too small" },
    };
    for (const auto & c : s_cases) {
        std::wstring path = Folder() + c.name;
        switch (c.kind) {
            // The file is deleted in case one of that name is there, since the row needs it
            // absent.
            case 0: DeleteFileW(path.c_str()); break;
            case 1: WriteFile(c.name, truncated); break;
            case 2: WriteFile(c.name, garbled); break;
            case 3: WriteFile(c.name, DdsBytes(sixByEight, 1, 0xFFFFFFFF)); break;
            case 4: WriteFile(c.name, DdsBytes(twoByEight, 1, 0xFFFFFFFF)); break;
        }
        CLogLines log;
        HGrTexture texture = GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_ENABLE_MODIFICATION);
        // A missing file has nothing to wait for, and WaitRead would fail to open it. For the
        // others the read must be over before the frames are counted, or the poll could come too
        // early.
        if (c.kind)
            WaitRead(path);
        EndFrames(GR_TEXTURE_POLL_FRAMES + 1);
        const std::wstring expected = L"2:Texture '" + path + L"' " + c.problem;
        // Comparing the whole list shows that the warning comes exactly once, even though the
        // frames run past the poll.
        EXPECT_EQ(std::vector<std::wstring>{ expected }, log.Take()) << c.name;
        // Modifications of a texture without a source are ignored; the placeholder stays.
        GrTextureAdjustColor(texture, 0.5f, 2, 0, 1, 1);
        EXPECT_TRUE(IGrTextureIsFinal(texture));
        CIGrTexture2dData * data = Data(texture);
        ASSERT_TRUE(data->m_bits) << c.name;
        EXPECT_EQ((uint32_t)GR_FORMAT_DXT1, (uint32_t)data->m_format);
        // The placeholder is a 4 x 4 DXT1 image, which is one block of 8 bytes, so this compares
        // all of its first level. The adjustment above would have altered it had it not been
        // ignored.
        EXPECT_EQ(0, memcmp(data->m_bits[0], g_grTexturePlaceholder, 8)) << c.name;
        EXPECT_EQ(0u, GrTextureSampleAlpha(texture, 0.5f, 0.5f, 0));
        GrTextureDestroy(texture);
    }
}

TEST_F(TextureTest, SingleLevelForcedAndCursorFilesLoad) {
    // The reader's block holds the whole chain; textures that keep fewer levels adopt
    // or copy it without complaint.
    const std::wstring full = WriteFile(L"full64.dds", DdsBytes({ 64, 64 }, 7, 0xFF00FF00));
    // A 64 x 64 image has seven levels in full, 64 down to 1. This file stops after three, at 16 x
    // 16, so the load must either make the other four or be told to do without them.
    const std::wstring three = WriteFile(L"three64.dds", DdsBytes({ 64, 64 }, 3, 0xFF00FF00));
    const std::wstring cursor = WriteFile(L"cursor32.dds", DdsBytes({ 32, 32 }, 1, 0xFF00FF00));
    static const struct { const std::wstring * path; uint32_t flags; uint32_t levels; } s_cases[] = {
        { &full, 0, 7 },
        { &full, GR_TEXTURE_SINGLE_LEVEL, 1 },
        { &three, 0, 7 },                               // missing levels generated
        { &three, GR_TEXTURE_FORCE_MIP_LEVELS, 3 },
        { &cursor, GR_TEXTURE_CURSOR, 1 },
    };
    for (const auto & c : s_cases) {
        HGrTexture texture = GrTextureCreateFromFile(c.path->c_str(), c.flags);
        const Desc desc = DriverDesc(Id(texture));          // waits for the file
        EXPECT_EQ(c.levels, desc.levels) << std::hex << c.flags;
        // Reads the last level kept, which is the one a wrong level count or a bad adoption of the
        // reader's block would spoil. For seven levels that is index 6, a single pixel.
        EXPECT_EQ(0xFF00FF00u, Pixel(texture, c.levels - 1, 0));
        GrTextureDestroy(texture);
    }
}

// At 128 x 64 pixels of four bytes a file holds 32768 bytes after its header. The low byte of the
// colour is the file's number, so a mix-up between files would show in the pixel.
TEST_F(TextureTest, LoaderKeepsItsByteBudget) {
    // Four files of 32 KiB and a header each: two arrive per frame once they are due.
    const unsigned count = 4;
    HGrTexture textures[count];
    std::wstring paths[count];
    for (unsigned i = 0; i < count; ++i) {
        const std::wstring name = L"budget" + std::to_wstring(i) + L".dds";
        paths[i] = WriteFile(name.c_str(), DdsBytes({ 128, 64 }, 1, 0xFF000000 + i));
    }
    // Every file is still being read when it is requested: the loader takes them in
    // request order once they are due.
    {
        CReadsHeld held;
        for (unsigned i = 0; i < count; ++i) {
            textures[i] = GrTextureCreateFromFile(paths[i].c_str(), GR_TEXTURE_SINGLE_LEVEL);
            EXPECT_FALSE(IGrTextureIsFinal(textures[i]));
        }
    }
    // The waits come after the block that holds the lock, because the reads can complete only once
    // it is released. From here the files are in memory, and what delays them is the poll and the
    // byte budget.
    for (unsigned i = 0; i < count; ++i)
        WaitRead(paths[i]);
    EndFrames(GR_TEXTURE_POLL_FRAMES - 1);
    for (unsigned i = 0; i < count; ++i)
        EXPECT_FALSE(IGrTextureIsFinal(textures[i])) << "a file is polled 10 frames after its request";
    // The frame that makes the files due takes the first two, and the next frame takes the rest.
    // The order follows the requests, so the split falls between index 1 and index 2.
    EndFrames(1);
    for (unsigned i = 0; i < count; ++i)
        EXPECT_EQ(i < 2, IGrTextureIsFinal(textures[i])) << "file " << i;
    EndFrames(1);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_TRUE(IGrTextureIsFinal(textures[i])) << i;
        EXPECT_EQ(0xFF000000u + i, Pixel(textures[i], 0, 0));
        GrTextureDestroy(textures[i]);
    }
}

TEST_F(TextureTest, ATextureMayGoWhileItsFileIsRead) {
    const std::wstring path = WriteFile(L"gone.dds", DdsBytes({ 16, 16 }, 1, 0xFF123456));
    // The count is taken before the request and compared straight after the destroy: the texture
    // must be gone at once and not linger until its read ends.
    const unsigned before = IGrTextureGetCount();
    {
        CReadsHeld held;
        GrTextureDestroy(GrTextureCreateFromFile(path.c_str(), 0));
    }
    EXPECT_EQ(before, IGrTextureGetCount());
    // Lets the abandoned read finish and runs past the poll that would have been due for it, so
    // that a leftover pointer to the destroyed texture would be used here and not in a later test.
    WaitRead(path);
    EndFrames(GR_TEXTURE_POLL_FRAMES);
    // The name is looked for afresh and loads.
    HGrTexture texture = GrTextureCreateFromFile(path.c_str(), 0);
    DriverDesc(Id(texture));
    EXPECT_EQ(0xFF123456u, Pixel(texture, 0, 0));
    GrTextureDestroy(texture);
}

TEST_F(TextureTest, ReleasedBitsComeBackFromTheFile) {
    const std::wstring path = WriteFile(L"device.dds", DdsBytes({ 16, 16 }, 5, 0x80FF0000));
    // With this flag the driver may take the bits over for good: releasing them frees the
    // texture's copy, and the file becomes the source for any later need.
    HGrTexture texture = GrTextureCreateFromFile(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE);
    const uint32_t id = Id(texture);
    DriverDesc(id);
    ASSERT_TRUE(Data(texture)->m_bits);
    Cb().DdiTextureReleaseBits(id);
    EXPECT_FALSE(Data(texture)->m_bits) << "the driver holds its own copy";

    // The driver asking again gets the file's bits back.
    const Desc desc = DriverDesc(id);
    EXPECT_EQ(16u, desc.dims.x);
    EXPECT_EQ(5u, desc.levels);
    // 16 x 16 with five levels goes 16, 8, 4, 2, 1, so level 4 has a single pixel and index 0 is
    // its only valid one.
    EXPECT_EQ(0x80FF0000u, Pixel(texture, 4, 0));

    // A request to read it back keeps the bits for good: a released copy is loaded again.
    Cb().DdiTextureReleaseBits(id);
    // The second request shares the data and changes it for both handles: the device transfer flag
    // goes, and as the bits were just released the texture stops being final until the file has
    // been loaded again.
    HGrTexture readBack = GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_BLIT_SOURCE);
    EXPECT_EQ(IGrTextureGetData(texture), IGrTextureGetData(readBack));
    EXPECT_FALSE(Data(texture)->GetFlags() & DDI_TEXTURE_TRANSFER_DEVICE);
    EXPECT_FALSE(IGrTextureIsFinal(texture));
    DriverDesc(id);
    EXPECT_EQ(0x80FF0000u, Pixel(texture, 0, 0));
    // The same call that emptied the texture earlier now leaves the bits in place, because the
    // flag that allowed it has been removed.
    Cb().DdiTextureReleaseBits(id);
    EXPECT_TRUE(Data(texture)->m_bits);
    GrTextureDestroy(texture);
    GrTextureDestroy(readBack);
}

TEST_F(TextureTest, ResizedRenderTargetsAreRebuilt) {
    HGrTexture target = GrTextureCreateRenderTarget({ 64, 64 }, true);
    const uint32_t id = Id(target);
    Desc desc = DriverDesc(id);
    EXPECT_EQ((uint32_t)GR_FORMAT_ARGB8888, desc.format);
    EXPECT_EQ(64u, desc.dims.x);
    EXPECT_EQ(1u, desc.levels);
    // These are the 0x10030 that the render target flag turns into, together with 0x100.
    EXPECT_EQ(0x10130u, desc.flags);
    // Reports that the device holds a copy. This is what makes the resize below produce a command,
    // so it has to come before the resize, and the recorder is cleared in between so that nothing
    // else is counted.
    m_driver.SetHeld(m_deviceId, DDI_TYPE_TEXTURE, id);
    m_driver.Clear();
    GrTextureResizeRenderTarget(target, { 128, 32 }, GR_FORMAT_XRGB8888);
    GrDeviceFlush(m_device);
    const std::vector<Record> records = m_driver.Records();
    ASSERT_EQ(1u, records.size());
    // A record starts with its own length in bytes: four words make 16. The id stays the same over
    // the resize, so the driver drops its copy under that id and asks for the new description
    // under it.
    EXPECT_EQ(Words({ 16, DDI_CMD_DESTROY, DDI_TYPE_TEXTURE, id }), records[0].bytes);
    desc = DriverDesc(id);
    EXPECT_EQ((uint32_t)GR_FORMAT_XRGB8888, desc.format);
    EXPECT_EQ(128u, desc.dims.x);
    EXPECT_EQ(32u, desc.dims.y);
    GrTextureDestroy(target);
}

//===========================================================================
// Changes and the driver
//===========================================================================
TEST_F(TextureTest, ChangesReachOnlyTheDevicesHoldingTheTexture) {
    // Both devices run on the same recorder, so a command sent to this one by mistake would appear
    // among the records. It is never reported as holding the texture.
    CScopedDevice other(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(other);
    ASSERT_TRUE(GrDeviceValidate(other));
    const Coord2u dims = { 16, 16 };
    HGrTexture texture = GrTextureCreate(Solid(dims, 0, 0xFF000000), GR_FORMAT_ARGB8888, dims, 5,
        GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    HGrTexture source = GrTextureCreate(Solid(dims, 0, 0xFFFFFFFF), GR_FORMAT_ARGB8888, dims, 5,
        GR_TEXTURE_TRANSFER_OWNERSHIP);
    const uint32_t id = Id(texture);
    DriverDesc(id);
    m_driver.SetHeld(m_deviceId, DDI_TYPE_TEXTURE, id);
    m_driver.Clear();

    const Rect2u a = { 0, 0, 4, 4 }, b = { 4, 4, 8, 12 };
    // A source rectangle gives the size and the point gives the place: the first is 4 x 4 at (8,
    // 0), ending at (12, 4); the second is 4 x 8 at (0, 4), ending at (4, 12). They do not touch,
    // so each gets a record of seven words, 28 bytes.
    GrTextureBlt(texture, { 8, 0 }, source, a, 0, 0);
    GrTextureBlt(texture, { 0, 4 }, source, b, 0, 0);
    GrDeviceFlush(m_device);
    GrDeviceFlush(other);
    std::vector<Record> records = m_driver.Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(m_deviceId, records[0].deviceId);
    EXPECT_EQ(Words({ 28, DDI_CMD_TEXTURE_CHANGED, id, 8, 0, 12, 4 }), records[0].bytes);
    EXPECT_EQ(Words({ 28, DDI_CMD_TEXTURE_CHANGED, id, 0, 4, 4, 12 }), records[1].bytes);
    EXPECT_EQ(0xFFFFFFFFu, Pixel(texture, 0, 8));

    // A change of the whole texture: the holder drops its copy (queue 0) and is not
    // told again until it reports holding the rebuilt one.
    m_driver.Clear();
    // Dropping the top level changes the size from 16 to 8 and the level count from 5 to 4, so no
    // rectangle could bring the old copy up to date. The blit after it must add no record, as the
    // device no longer counts as a holder.
    GrTextureRemoveLevel(texture, true);
    GrTextureBlt(texture, { 0, 0 }, source, a, 0, 0);
    GrDeviceFlush(m_device);
    GrDeviceFlush(other);
    records = m_driver.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(Words({ 16, DDI_CMD_DESTROY, DDI_TYPE_TEXTURE, id }), records[0].bytes);
    const Desc desc = DriverDesc(id);
    EXPECT_EQ(8u, desc.dims.x);
    EXPECT_EQ(4u, desc.levels);

    GrTextureDestroy(texture);
    GrTextureDestroy(source);
}

// The rectangles a frame changed reach the device apart, so that what lies between them
// is not uploaded: touching ones (overlapping or side by side) merge, a corner alone does
// not; past four, a new one joins the rectangle it grows least.
TEST_F(TextureTest, AFramesChangedRectanglesReachTheDeviceApart) {
    const Coord2u dims = { 64, 64 }, sourceDims = { 16, 16 };
    HGrTexture source = GrTextureCreate(Solid(sourceDims, 0, 0xFFFFFFFF), GR_FORMAT_ARGB8888, sourceDims, 1,
        GR_TEXTURE_TRANSFER_OWNERSHIP);
    struct Case {
        const char *        name;
        std::vector<Rect2u> changed;        // 4 x 4 blocks written, in their order
        std::vector<Rect2u> told;           // the rectangles the device is told, in order
    };
    // In the last case the fifth block grows { 40, 40, 44, 44 } to { 40, 40, 48, 52 }, from 16 to
    // 96 pixels. Joining { 40, 0, 44, 4 } instead would give 8 x 52, or 416, and the other two
    // more still. In the bridge case the third block touches both earlier ones, so three become
    // one.
    const Case cases[] = {
        { "apart", { { 0, 0, 4, 4 }, { 40, 40, 44, 44 } }, { { 0, 0, 4, 4 }, { 40, 40, 44, 44 } } },
        { "side by side", { { 0, 0, 4, 4 }, { 4, 0, 8, 4 } }, { { 0, 0, 8, 4 } } },
        { "overlapping", { { 0, 0, 4, 4 }, { 2, 2, 6, 6 } }, { { 0, 0, 6, 6 } } },
        { "a corner alone", { { 0, 0, 4, 4 }, { 4, 4, 8, 8 } }, { { 0, 0, 4, 4 }, { 4, 4, 8, 8 } } },
        { "a bridge joins two", { { 0, 0, 4, 4 }, { 8, 0, 12, 4 }, { 4, 0, 8, 4 } }, { { 0, 0, 12, 4 } } },
        { "a fifth joins the nearest",
          { { 0, 0, 4, 4 }, { 40, 0, 44, 4 }, { 0, 40, 4, 44 }, { 40, 40, 44, 44 }, { 44, 48, 48, 52 } },
          { { 0, 0, 4, 4 }, { 40, 0, 44, 4 }, { 0, 40, 4, 44 }, { 40, 40, 48, 52 } } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        HGrTexture texture = GrTextureCreate(Solid(dims, 0, 0xFF000000), GR_FORMAT_ARGB8888, dims, 1,
            GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
        const uint32_t id = Id(texture);
        DriverDesc(id);
        // Set anew for each case, because every case has a new texture with its own id. Without it
        // the flush would record nothing.
        m_driver.SetHeld(m_deviceId, DDI_TYPE_TEXTURE, id);
        m_driver.Clear();
        GrTextureResetBudget();
        for (const Rect2u & r : c.changed)
            GrTextureBlt(texture, { r.x0, r.y0 }, source, { 0, 0, r.x1 - r.x0, r.y1 - r.y0 }, 0, 0);
        GrDeviceFlush(m_device);
        const std::vector<Record> records = m_driver.Records();
        std::vector<std::vector<uint8_t>> expected;
        for (const Rect2u & r : c.told)
            expected.push_back(Words({ 28, DDI_CMD_TEXTURE_CHANGED, id, r.x0, r.y0, r.x1, r.y1 }));
        std::vector<std::vector<uint8_t>> got;
        for (const Record & record : records)
            got.push_back(record.bytes);
        // Both lists are sorted by their bytes, so the test fixes which rectangles are sent and
        // how many, but not the order in which they arrive.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(expected, got);
        GrTextureDestroy(texture);
        // Flushes what the end of the texture may have queued, so that it is recorded now and
        // dropped by the next case's Clear, not mixed with that case's rectangles.
        GrDeviceFlush(m_device);
    }
    GrTextureDestroy(source);
}

//===========================================================================
// Modifications
//===========================================================================
TEST_F(TextureTest, BudgetQueuesInOrderAcrossTexturesSharingASource) {
    const Coord2u small = { 16, 16 }, large = { 128, 128 };
    HGrTexture big = GrTextureCreate(Solid(large, 1, 0x80FFFFFF), GR_FORMAT_ARGB8888, large, 1,
        GR_TEXTURE_TRANSFER_OWNERSHIP);
    HGrTexture source = GrTextureCreate(Solid(small, 1, 0xFF0000FF), GR_FORMAT_ARGB8888, small, 1,
        GR_TEXTURE_TRANSFER_OWNERSHIP);
    HGrTexture first = GrTextureCreateBlank(GR_FORMAT_ARGB8888, small, 0, GR_TEXTURE_SINGLE_LEVEL);
    HGrTexture second = GrTextureCreateBlank(GR_FORMAT_ARGB8888, small, 0, GR_TEXTURE_SINGLE_LEVEL);
    HGrTexture sink = GrTextureCreateBlank(GR_FORMAT_ARGB8888, large, 0, GR_TEXTURE_SINGLE_LEVEL);
    // The sink exists to use up the budget: the copy without blending is free, while six blends at
    // 10 units leave nothing for this frame. All of them still run at once, so the sink is final.
    GrTextureCopy(sink, { 0, 0 }, big, 0);                          // plain blits cost nothing
    for (int i = 0; i < 6; ++i)
        GrTextureCopy(sink, { 0, 0 }, big, GR_BLT_BLEND);            // 6 x 10: the budget is spent
    EXPECT_TRUE(IGrTextureIsFinal(sink));

    // Both targets now wait on the same source, which ties them together: work on one can bring
    // the other's queue forward. Within one texture the operations must still run in the order
    // they were asked for.
    GrTextureCopy(first, { 0, 0 }, source, 0);                      // queued behind nothing but the budget
    GrTextureCopy(second, { 0, 0 }, source, 0);
    GrTextureAdjustColor(first, 0, 1, 0, 0, 1);                     // grey: blue 0xFF becomes its mean
    // These settings leave the colours as they are, so the adjustments cost units without hiding
    // the result of the blit. Six blends of 10 already exhaust a frame, so 70 units cannot fit
    // into one.
    for (int i = 0; i < 70; ++i)
        GrTextureAdjustColor(second, 0, 1, 0, 1, 1);                // 70 units: one more frame
    EXPECT_FALSE(IGrTextureIsFinal(first));
    EXPECT_FALSE(IGrTextureIsFinal(second));

    // The first blit draws the second (same source) and its 70 units after it; the
    // adjustment of the first waits for the next frame's budget.
    EndFrames(1);
    EXPECT_FALSE(IGrTextureIsFinal(first));
    EXPECT_FALSE(IGrTextureIsFinal(second));
    // The pixel is still pure blue: the free blit has been applied but the change to grey has not.
    EXPECT_EQ(0xFF0000FFu, Pixel(first, 0, 0));
    EXPECT_EQ(0xFF0000FFu, Pixel(second, 0, 0)) << "the blit came before the neutral adjustments";
    EndFrames(1);
    EXPECT_TRUE(IGrTextureIsFinal(first));
    EXPECT_TRUE(IGrTextureIsFinal(second));
    // Grey is recognised by equal green and blue, without fixing the exact value, since that
    // depends on rounding. Alpha must come through the adjustment untouched.
    const uint32_t grey = Pixel(first, 0, 0);
    EXPECT_EQ(0xFFu, grey >> 24);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF) << std::hex << grey;

    for (HGrTexture t : { big, source, first, second, sink })
        GrTextureDestroy(t);
}

// Runs requests that cannot be carried out and checks that each gives its own warning and leaves
// the target alone. The target is black and the source white, so a blit that went through would
// show.
TEST_F(TextureTest, WarningsChangeNothing) {
    const Coord2u dims = { 16, 16 };
    HGrTexture target = GrTextureCreate(Solid(dims, 1, 0xFF000000), GR_FORMAT_ARGB8888, dims, 1,
        GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_TRANSFER_OWNERSHIP);
    HGrTexture source = GrTextureCreate(Solid(dims, 1, 0xFFFFFFFF), GR_FORMAT_ARGB8888, dims, 1,
        GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_TRANSFER_OWNERSHIP);
    void ** dxt = ImgAlloc(GR_FORMAT_DXT1, { 4, 4 }, 1, nullptr);
    // A 4 x 4 DXT1 image is a single block of 8 bytes. It is the smallest the test can use with
    // one level, which leaves nothing to remove.
    memset(dxt[0], 0, 8);
    HGrTexture smallest = GrTextureCreate(dxt, GR_FORMAT_DXT1, { 4, 4 }, 1,
        GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    void ** blocks = ImgAlloc(GR_FORMAT_DXT1, { 8, 8 }, 0, nullptr);
    // An 8 x 8 chain has four levels: 8, 4, 2 and 1. The last two are smaller than a block but are
    // still stored as whole ones, so the sizes are asked for and not worked out from the pixels.
    for (unsigned level = 0; level < 4; ++level)
        memset(blocks[level], 0, (size_t)ImgCalcLevelSizeFmt(GR_FORMAT_DXT1, { 8, 8 }, level));
    HGrTexture dxtSource = GrTextureCreate(blocks, GR_FORMAT_DXT1, { 8, 8 }, 4, GR_TEXTURE_TRANSFER_OWNERSHIP);
    // Starts collecting after the textures are made, so the list compared below covers the
    // requests alone, in the order they are issued.
    CLogLines log;
    const Rect2u outside = { 20, 20, 24, 24 }, inside = { 0, 0, 4, 4 };
    GrTextureBlt(target, { 0, 0 }, source, outside, 0, 0);
    // The source has one level, so a level offset of 3 points past its data. The rectangle is
    // valid, which leaves the offset as the reason for the warning.
    GrTextureBlt(target, { 0, 0 }, source, inside, 3, 0);
    GrTextureRemoveLevel(smallest, true);
    GrTextureBlt(target, { 0, 0 }, dxtSource, inside, 2, 0);       // level 2 is 2 x 2: part of a block
    // A 2 x 2 rectangle covers a quarter of the target's only block, and compressed data can be
    // replaced by whole blocks alone.
    GrTextureBlt(smallest, { 0, 0 }, source, { 0, 0, 2, 2 }, 0, 0);
    // A 32-bit picture from a file taking a dye mask or a tinted layer: the library has
    // no conversion keeping one half of a 32-bit pixel, whole or in part, direct or
    // through two passes.
    GrTextureCopy(target, { 0, 0 }, source, GR_BLT_PRESERVE_DEST_RGB);
    GrTextureBlt(target, { 4, 4 }, source, inside, 0, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    GrTextureCopy(target, { 0, 0 }, dxtSource, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    const std::wstring noConversion = L"2:ProcessBlt(): No conversion for these formats and flags";
    EXPECT_EQ((std::vector<std::wstring>{ L"2:ProcessBlt(): Rectangle entirely outside bounds",
        L"2:ProcessBlt(): Level offset beyond available level data",
        L"2:ProcessRemoveLevel(): Attempted to remove last level",
        L"2:ProcessBlt(): Rectangle not on block boundaries",
        L"2:ProcessBlt(): Rectangle not on block boundaries", noConversion, noConversion, noConversion }), log.Take());
    EXPECT_EQ(0xFF000000u, Pixel(target, 0, 0));
    // The width is still 4, so the refused removal did not touch the size.
    EXPECT_EQ(4u, Data(smallest)->m_dims.x);
    for (HGrTexture t : { target, source, smallest, dxtSource })
        GrTextureDestroy(t);
}

TEST_F(TextureTest, ABlankNothingWasWrittenIntoBlitsNothing) {
    // A tinted copy made of placeholders: the blank took nothing from them, and a blit of
    // it leaves the target as it was.
    const Coord2u dims = { 16, 16 };
    HGrTexture target = GrTextureCreate(Solid(dims, 1, 0xFF102030), GR_FORMAT_ARGB8888, dims, 1,
        GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_TRANSFER_OWNERSHIP);
    // A blank has a size and a format but no bits until something is written into it, so a blit
    // from it has nothing to read. It is tried both with blending and as a plain copy.
    HGrTexture blank = GrTextureCreateBlank(GR_FORMAT_DXT5, dims, 0, GR_TEXTURE_SINGLE_LEVEL);
    GrTextureBlt(target, { 0, 0 }, blank, { 0, 0, 16, 16 }, 0, GR_BLT_BLEND);
    GrTextureCopy(target, { 0, 0 }, blank, 0);
    EXPECT_EQ(0xFF102030u, Pixel(target, 0, 0));
    // Index 255 is the bottom right pixel; with the first one it shows that neither end of the
    // image was written.
    EXPECT_EQ(0xFF102030u, Pixel(target, 0, 15 * 16 + 15));
    GrTextureDestroy(blank);
    GrTextureDestroy(target);
}

TEST_F(TextureTest, BlitsFromFewerLevelsRebuildTheRest) {
    // A single-level source into part of a full chain: the levels it lacks are made from
    // the levels above, never read past its one level.
    const Coord2u dims = { 64, 64 };
    HGrTexture target = GrTextureCreate(Solid(dims, 0, 0xFF000000), GR_FORMAT_ARGB8888, dims, 7,
        GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    HGrTexture source = GrTextureCreate(Solid(dims, 1, 0xFFFFFFFF), GR_FORMAT_ARGB8888, dims, 1,
        GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_TRANSFER_OWNERSHIP);
    GrTextureBlt(target, { 0, 0 }, source, { 0, 0, 32, 32 }, 0, 0);
    // The white square covers 32 x 32 of the 64 x 64 level: index 31 * 64 + 31 is its last corner,
    // and index 32 is the first black pixel to its right. Level 1 is half as wide, so the same two
    // places are 15 * 32 + 15 and 16.
    EXPECT_EQ(0xFFFFFFFFu, Pixel(target, 0, 31 * 64 + 31));
    EXPECT_EQ(0xFF000000u, Pixel(target, 0, 32));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(target, 1, 15 * 32 + 15));
    EXPECT_EQ(0xFF000000u, Pixel(target, 1, 16));
    // Level 5 is 2 x 2, and the white quarter has shrunk to the pixel at index 0. Index 3 is the
    // opposite corner and must stay black.
    EXPECT_EQ(0xFFFFFFFFu, Pixel(target, 5, 0));
    EXPECT_EQ(0xFF000000u, Pixel(target, 5, 3));
    GrTextureDestroy(target);
    GrTextureDestroy(source);
}

TEST_F(TextureTest, CopyOnWriteLeavesTheOtherHandle) {
    const Coord2u dims = { 8, 8 };
    HGrTexture original = GrTextureCreate(Solid(dims, 0, 0xFF000000), GR_FORMAT_ARGB8888, dims, 4,
        GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    // Duplicating makes a second handle to the same data; no bits are copied until one of the two
    // is modified.
    HGrTexture copy = GrTextureDuplicate(original);
    EXPECT_EQ(IGrTextureGetData(original), IGrTextureGetData(copy));
    const unsigned copies = IGrTextureGetCopyCount();
    // Adding full brightness turns black into white, so the two handles are easy to tell apart.
    // The change goes to every level: level 3 of an 8 x 8 image is the last, one pixel.
    GrTextureAdjustColor(copy, 1.0f, 1, 0, 1, 1);
    EXPECT_EQ(copies + 1, IGrTextureGetCopyCount());
    EXPECT_NE(IGrTextureGetData(original), IGrTextureGetData(copy));
    EXPECT_EQ(0xFF000000u, Pixel(original, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(copy, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(copy, 3, 0));
    // The adjustment is neutral, but it is still a modification and would be counted if it made a
    // copy. None is needed, as no other handle shares this data now.
    GrTextureAdjustColor(copy, 0, 1, 0, 1, 1);                     // now its own: no further copy
    EXPECT_EQ(copies + 1, IGrTextureGetCopyCount());
    GrTextureDestroy(original);
    GrTextureDestroy(copy);
}

// A small default archive: files named by archive id arrive when a test adds them.
class ArchiveTextureTest : public TextureTest {
protected:
    // The base sets up the device first; the archive is then opened for writing and made the
    // default, which is what lets an id path be found.
    void SetUp () override {
        TextureTest::SetUp();
        m_archivePath = diskfile::TempPath(L"gta");
        unsigned error = 0;
        m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
    }
    // Undoes SetUp in reverse. The archive stops being the default before it is closed, and the
    // file can be deleted only after the system has let go of it, hence the wait.
    void TearDown () override {
        FileSetDefaultArchive(nullptr);
        FileCloseArchive(m_archive);
        diskfile::WaitClosed(m_archivePath.c_str());
        DeleteFileW(m_archivePath.c_str());
        TextureTest::TearDown();
    }
    // Waits for the writes before closing, so that a later poll finds a complete file. It may be
    // called in the middle of a test, which is how a file arrives late.
    void Add (uint32_t fileId, const std::vector<uint8_t> & bytes) {
        HFile file = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileWrite(file, bytes.data(), (unsigned)bytes.size()));
        EXPECT_TRUE(FileWaitWrites(file));
        FileClose(file);
    }

    std::wstring m_archivePath;
    // Null until SetUp has opened it; TearDown closes it.
    HArchive     m_archive = nullptr;
};

TEST_F(ArchiveTextureTest, BlitWaitsForItsSourcesFile) {
    // The source's archive file is not there yet: it is looked for again every 10 frames.
    wchar_t idPath[FILE_ID_MAX_PATH];
    FileIdToPath(0x321, idPath);
    HGrTexture source = GrTextureCreateFromFile(idPath, 0);
    HGrTexture target = GrTextureCreateBlank(GR_FORMAT_ARGB8888, { 16, 16 }, 0, 0);
    // Both operations queue on the target. The second would work without the source, but it must
    // wait behind the copy, so the target cannot become final before the source's file has
    // arrived.
    GrTextureCopy(target, { 0, 0 }, source, 0);
    GrTextureUnpackAlpha(target, 1);
    EndFrames(GR_TEXTURE_POLL_FRAMES);
    EXPECT_FALSE(IGrTextureIsFinal(target)) << "applied before the source had its image";
    Add(0x321, DdsBytes({ 16, 16 }, 5, 0xFF00FF00));
    EndFrames(GR_TEXTURE_POLL_FRAMES);                      // the poll opens the file and starts its read
    WaitRead(idPath);
    if (!IGrTextureIsFinal(target))                         // still being read at that poll: 10 frames on
        EndFrames(GR_TEXTURE_POLL_FRAMES);
    EXPECT_TRUE(IGrTextureIsFinal(target));
    // The mask leaves alpha out, since the unpacking that follows the copy works on it; the green
    // shows that the copy was applied. Level 4 is the single pixel at the end of a 16 x 16 chain,
    // so the copy reached all levels.
    EXPECT_EQ(0x00FF00u, Pixel(target, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(0x00FF00u, Pixel(target, 4, 0) & 0xFFFFFF);
    GrTextureDestroy(source);
    GrTextureDestroy(target);
}

TEST_F(ArchiveTextureTest, ArchiveFilesAreNamedByTheirId) {
    // A hundred bytes are fewer than a DDS header takes, so the file is found and read but cannot
    // be recognised.
    Add(0x4A5, std::vector<uint8_t>(100, 0xA5));
    wchar_t idPath[FILE_ID_MAX_PATH];
    FileIdToPath(0x4A5, idPath);
    CLogLines log;
    HGrTexture texture = GrTextureCreateFromFile(idPath, 0);
    DriverDesc(Id(texture));                                  // waits for the file
    // The warning names the file by its id, in six hexadecimal digits, and not by the path it was
    // requested with.
    EXPECT_EQ(std::vector<std::wstring>{ L"2:Texture '0x0004a5' format unrecognized" }, log.Take());
    GrTextureDestroy(texture);
}

//===========================================================================
// Cube textures
//===========================================================================
TEST_F(TextureTest, CubeFilesLoadInTheBackground) {
    // The log opened below is first read in the loop over the bad files, and its first list must
    // hold one line, so a warning about this good file would fail the test there.
    const std::wstring good = WriteFile(L"cube16.dds", CubeBytes({ 16, 16 }, 5));
    CLogLines log;
    HGrTextureCube cube = GrTextureCubeCreateFromFile(good.c_str(), 0);
    // The request with a further flag joins the cube already being loaded and adds its flag to it.
    // The description checked later must therefore show GR_TEXTURE_BLIT_SOURCE, though the first
    // request did not ask for it.
    HGrTextureCube again = GrTextureCubeCreateFromFile(good.c_str(), GR_TEXTURE_BLIT_SOURCE);
    const uint32_t id = IGrTextureFromHandle((HGrTexture)cube)->m_data->GetId();
    EXPECT_EQ(IGrTextureFromHandle((HGrTexture)cube), IGrTextureFromHandle((HGrTexture)again));
    EXPECT_EQ(DDI_TEXTURE_CUBE, Cb().DdiTextureGetType(id));
    // Polled like a 2-D file: the read ends first, then the frames up to the poll let the loader
    // take it.
    WaitRead(good);
    EndFrames(GR_TEXTURE_POLL_FRAMES);
    Coord2u dims;
    uint32_t levels, flags;
    Cb().DdiTextureGetDesc(id, &dims, &levels, &flags);
    EXPECT_EQ(16u, dims.x);
    EXPECT_EQ(5u, levels);
    EXPECT_TRUE(flags & GR_TEXTURE_BLIT_SOURCE);
    uint32_t pixels[16 * 16];
    // Face 5 is the last in the file, so a wrong face size or a lost level would shift its data.
    // The pitch is 16 pixels of four bytes, and index 255 is the last pixel of the face.
    Cb().DdiTextureCubeBlt(id, 5, pixels, GR_FORMAT_ARGB8888, 16 * 4, 0);
    EXPECT_EQ(0xFF102030u, pixels[255]);

    static const struct { const wchar_t * name; Coord2u dims; const wchar_t * problem; } s_bad[] = {
        { L"cube2.dds", { 2, 2 }, L"dimensions too small" },
        { L"cube12.dds", { 12, 16 }, L"dimensions not a power of two" },
    };
    for (const auto & c : s_bad) {
        const std::wstring path = WriteFile(c.name, CubeBytes(c.dims, 1));
        HGrTextureCube bad = GrTextureCubeCreateFromFile(path.c_str(), 0);
        WaitRead(path);
        EndFrames(GR_TEXTURE_POLL_FRAMES);
        EXPECT_EQ(std::vector<std::wstring>{ L"2:Cube texture '" + path + L"' " + c.problem }, log.Take());
        GrTextureCubeDestroy(bad);
    }
    const std::wstring missing = Folder() + L"nocube.dds";
    // A missing file is reported by the request itself: no frame ends between creating the cube
    // and reading the log.
    GrTextureCubeDestroy(GrTextureCubeCreateFromFile(missing.c_str(), 0));
    EXPECT_EQ(std::vector<std::wstring>{ L"2:Cube texture '" + missing + L"' file not found" }, log.Take());
    GrTextureCubeDestroy(cube);
    GrTextureCubeDestroy(again);
}

TEST_F(TextureTest, CubePlaceholderAndLevels) {
    wchar_t idPath[FILE_ID_MAX_PATH];
    FileIdToPath(0x4321, idPath);
    // As with a 2-D texture, an archive id with no archive open leaves the cube pending, and the
    // driver is given the placeholder.
    HGrTextureCube pending = GrTextureCubeCreateFromFile(idPath, 0);
    const uint32_t pendingId = IGrTextureFromHandle((HGrTexture)pending)->m_data->GetId();
    uint32_t pixels[4];
    memset(pixels, 0x55, sizeof(pixels));
    // The buffer has room for four pixels but the level has one, so the second must keep its 0x55
    // fill; a larger write would show there.
    Cb().DdiTextureCubeBlt(pendingId, 0, pixels, GR_FORMAT_ARGB8888, 4, 3);
    EXPECT_EQ(0u, pixels[0] >> 24);
    EXPECT_EQ(0x55555555u, pixels[1]) << "level 3 of the placeholder is one pixel";

    const Coord2u dims = { 64, 64 };
    void ** faces[IMG_CUBE_FACES];
    // Each face gets its number as its colour, and four levels: 64, 32, 16 and 8. The cube must
    // make the remaining 4, 2 and 1 itself.
    for (unsigned face = 0; face < IMG_CUBE_FACES; ++face)
        faces[face] = Solid(dims, 4, 0xFF000000 + face);
    HGrTextureCube cube = GrTextureCubeCreate(faces, GR_FORMAT_ARGB8888, dims, 4, 0);
    const uint32_t id = IGrTextureFromHandle((HGrTexture)cube)->m_data->GetId();
    Coord2u got;
    uint32_t levels, flags;
    Cb().DdiTextureGetDesc(id, &got, &levels, &flags);
    EXPECT_EQ(7u, levels);
    Cb().DdiTextureCubeBlt(id, 2, pixels, GR_FORMAT_ARGB8888, 4, 6);
    // Level 6 is one pixel, and for face 2 it must be 0xFF000002: the generated levels come from
    // their own face and do not mix with its neighbours.
    EXPECT_EQ(0xFF000002u, pixels[0]) << "level 6 generated from the given ones";
    // The cube was created with flags of 0, so the ownership of the faces stayed here and each is
    // freed by the test.
    for (void ** face : faces)
        MemFree(face);
    GrTextureCubeDestroy(cube);
    GrTextureCubeDestroy(pending);
}

} // namespace
