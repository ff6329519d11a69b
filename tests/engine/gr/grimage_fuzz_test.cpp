// Texture and image files from the network or the archive: cut at every length, bytes
// flipped and header fields set to telling values, every detector, every reader into
// levels that end at a no-access page, and GrImageRead / GrImageReadCube over data that
// ends at one. A file is refused or read with wrong pixels, never a fault. Seeded
// (VD_FUZZ_SEED repeats a run; the seed is printed) and bounded in runs and time.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "base/rtl/array.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"
#include "support/dxtblocks.h"
#include "support/fuzzseed.h"
#include "support/pageend.h"

namespace {

// A base file gets changed copies until this count or its time limit is reached, whichever comes
// first.
const unsigned MUTATIONS_PER_FILE = 20000;
const double   SECONDS_PER_FILE   = 3.0;
const double   SECONDS_PER_COMMON_FILE = 1.0;      // the common image files: many small bases

// Levels of each face, each in a buffer of its own whose end is a no-access page.
class CPageEndLevels {
public:
    // Returns a table of level pointers for one face, valid until the next call for that face.
    // Each level is placed so that its last byte lies right before the no-access page, and a
    // reader that writes one byte too many faults at once. The count must not exceed LEVELS, since
    // n indexes the arrays directly.
    void * const * Levels (EGrFormat format, Coord2u dims, unsigned levels, unsigned face) {
        for (unsigned n = 0; n < levels; ++n) {
            const size_t size = (size_t)ImgCalcLevelSizeFmt(format, dims, n);
            std::unique_ptr<CPageEndBuffer> & buffer = m_buffers[face][n];
            // A buffer is replaced only when it is too small. A larger one serves as well, because
            // Tail measures back from the end.
            if (!buffer || m_capacity[face][n] < size) {
                buffer.reset(new CPageEndBuffer(size));
                m_capacity[face][n] = size;
            }
            m_table[face][n] = buffer->Tail(size);
        }
        return m_table[face];
    }
    void * const * const * Faces () const { return m_faces; }
    void * const * const * Faces (EGrFormat format, Coord2u dims, unsigned levels) {
        for (unsigned k = 0; k < IMG_CUBE_FACES; ++k)
            m_faces[k] = Levels(format, dims, levels, k);
        return m_faces;
    }

private:
    // Sixteen levels are a full chain for sides up to 32768, which reaches 1 after fifteen
    // halvings.
    static const unsigned LEVELS = 16;
    std::unique_ptr<CPageEndBuffer> m_buffers[IMG_CUBE_FACES][LEVELS];
    size_t                          m_capacity[IMG_CUBE_FACES][LEVELS] = {};
    void *                          m_table[IMG_CUBE_FACES][LEVELS] = {};
    void * const *                  m_faces[IMG_CUBE_FACES] = {};
};

// Neither the file nor the field list may be empty when Mutate gets it, as it picks from both with
// a modulo by their size.
struct Base {
    const char *         name;
    std::vector<uint8_t> file;
    std::vector<unsigned> fields;       // offsets of 32-bit header fields worth setting
};

// Fills an image with content from the generator and returns it coded as a file of the given
// extension. With mostlyUniform the content is largely constant, which gives run-length coders
// long runs and keeps the file small.
std::vector<uint8_t> Written (const wchar_t extension[], EGrFormat format, Coord2u dims, unsigned levels,
                              std::mt19937 & rng, bool mostlyUniform = false) {
    uint32_t * palette = nullptr;
    void ** bits = ImgAlloc(format, dims, levels, format == GR_FORMAT_P8 ? &palette : nullptr);
    // Two of three palette entries are made opaque; entries 0, 3, 6 and so on keep a random alpha.
    if (palette)
        for (unsigned i = 0; i < 256; ++i)
            palette[i] = (uint32_t)rng() | (i % 3 ? 0xFF000000u : 0);
    for (unsigned n = 0; n < levels; ++n) {
        // A side that has been halved to 0 counts as 1: level 6 of a 64 x 32 image is 1 x 1.
        const uint32_t blocks = dxtblocks::Blocks({ dims.x >> n ? dims.x >> n : 1, dims.y >> n ? dims.y >> n : 1 });
        const size_t bytes = (size_t)ImgCalcLevelSizeFmt(format, dims, n);
        if (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) {
            dxtblocks::Fill(format, (uint8_t *)bits[n], blocks, rng);
            // Every 61st block keeps its random content, so 68 of the 4096 blocks in a 256 x 256
            // level stay random. The copy assumes 16-byte blocks, so this flag must not be
            // combined with DXT1, whose blocks have 8.
            if (mostlyUniform)                      // a small file: runs of one block between long runs
                for (uint32_t i = 0; i < blocks; ++i)
                    if (i % 61)
                        memcpy((uint8_t *)bits[n] + 16 * i, "\x99\x99\x99\x99\x99\x99\x99\x99\xEF\x7B\x00\x00\x00\x00\x00\x00", 16);
        }
        else {
            // Runs now and then, so that the coded forms have runs to damage.
            for (size_t i = 0; i < bytes; ++i)
                ((uint8_t *)bits[n])[i] = mostlyUniform && i % 9 ? 7 : (uint8_t)rng();
        }
    }
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageWrite(&out, extension, bits, palette, format, dims, levels));
    MemFree(bits);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Collects the offsets of two words in the fixed header and of the first two words of each chunk.
// A chunk starts with its length, which counts from the chunk's own start, so adding it leads to
// the next chunk. Use it on intact files alone: a length of 0 would keep the loop in place
// forever.
std::vector<unsigned> AtexFields (const std::vector<uint8_t> & file) {
    std::vector<unsigned> fields = { 4, 8 };
    for (uint32_t offset = 12; offset + 8 <= file.size(); ) {
        fields.push_back(offset);
        fields.push_back(offset + 4);
        uint32_t bytes;
        memcpy(&bytes, &file[offset], 4);
        offset += bytes;
    }
    return fields;
}

// Offsets count from the start of the file, including the 4-byte magic, so 12 and 16 are the
// height and the width.
const std::vector<unsigned> DDS_FIELDS = { 4, 8, 12, 16, 28, 76, 80, 84, 88, 92, 96, 100, 104, 112 };

const uint32_t TELLING[] = {
    0, 1, 2, 3, 4, 8, 9, 12, 31, 32, 120, 124, 125, 255, 256, 0x1006, 0x20000, 0xFC00, 0xFE00, 0x200000, 8192, 8193,
    0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFC, 0xFFFFFFFF,
    0x31545844, 0x35545844, 0x4E545844, 0xFF000000, 0xFF00, 0xFF,
};

// Owns the generator and the guarded buffers that are reused from run to run. The data buffer
// holds 1 MB; the test keeps base files far below that, and Mutate never makes a file longer.
class CFuzz {
public:
    explicit CFuzz (unsigned seed) : m_rng(seed), m_data(1 << 20) {}

    std::mt19937 & Rng () { return m_rng; }

    // Every detector and reader over `bytes` bytes that end at a no-access page.
    void Check (const std::vector<uint8_t> & file, size_t bytes) {
        // The reader sees a placed copy rather than the vector, so a read beyond a cut faults even
        // though the vector still holds the bytes that follow.
        const uint8_t * data = m_data.Place(file.data(), bytes);
        const unsigned n = (unsigned)bytes;
        EGrFormat format;
        Coord2u dims;
        unsigned levels, kind;
        // A reader is called just with the format, size and level count that its own detector
        // reported, and the levels are sized from the same values. Its result is ignored, because
        // refusing the file is as good as reading it.
        if (ImgAtexQuery(data, n, &format, &dims, &levels)) {
            ExpectSane(format, dims, levels);
            ImgAtexRead(data, n, format, dims, levels, m_levels.Levels(format, dims, levels, 0), nullptr);
        }
        if (ImgDdsQuery(data, n, &format, &dims, &levels, &kind)) {
            ExpectSane(format, dims, levels);
            ImgDdsRead(data, n, format, dims, levels, m_levels.Levels(format, dims, levels, 0), nullptr);
            // A cube goes through the flat reader above as well, then through the cube reader with
            // levels for all faces.
            if (kind == IMG_DDS_CUBE)
                ImgDdsReadCube(data, n, format, dims, levels, m_levels.Faces(format, dims, levels));
        }
        // All detectors run on every file, whatever kind it was made from, since a changed header
        // can pass for another kind.
        Common(ImgBmpQuery, ImgBmpRead, data, n);
        Common(ImgDcxQuery, ImgDcxRead, data, n);
        Common(ImgPcxQuery, ImgPcxRead, data, n);
        Common(ImgPsdQuery, ImgPsdRead, data, n);
        Common(ImgTgaQuery, ImgTgaRead, data, n);
        // Starts as null and is freed on both paths, whether the file was read or refused.
        void ** bits = nullptr;
        if (GrImageRead(n, data, &bits, nullptr, &format, &dims, &levels)) {
            ExpectSane(format, dims, levels);
            EXPECT_NE(nullptr, bits);
        }
        MemFree(bits);
        void *** faces = nullptr;
        GrImageReadCube(n, data, &faces, &format, &dims, &levels);
        MemFree(faces);
    }

    // A copy with one to three changes: a byte flipped, a header field set to a telling
    // value or to any value, and now and then a cut.
    std::vector<uint8_t> Mutate (const Base & base) {
        std::vector<uint8_t> file = base.file;
        for (unsigned k = 1 + Below(3); k; --k) {
            switch (Below(3)) {
                case 0:
                    // The value is 1 to 255, never 0, so the byte really changes.
                    file[Below((unsigned)file.size())] ^= (uint8_t)(1 + Below(255));
                    break;
                default: {
                    const unsigned at = base.fields[Below((unsigned)base.fields.size())];
                    // Three times in four the value comes from the table, otherwise it is any
                    // 32-bit number. As two of the three switch outcomes lead here, half of all
                    // changes set a table value.
                    const uint32_t value = Below(4) ? TELLING[Below((unsigned)std::size(TELLING))] : (uint32_t)m_rng();
                    // Four bytes are written even where the header word has two. At offset 12 of a
                    // TGA file this sets width and height together.
                    if (at + 4 <= file.size())
                        memcpy(&file[at], &value, 4);
                    break;
                }
            }
        }
        // One file in four is cut, to any length from 0 to its full size. The cut comes last
        // because the changes above need a file that is not empty.
        if (!Below(4))
            file.resize(Below((unsigned)file.size() + 1));
        return file;
    }

    // n must not be 0. The standard fixes the output of mt19937 but not that of its distributions,
    // so a plain modulo gives the same picks with any library.
    unsigned Below (unsigned n) { return (unsigned)(m_rng() % n); }

private:
    // A detector of the common files, and its reader into levels and a palette that end
    // at no-access pages.
    void Common (ImgFileQueryProc query, ImgFileReadProc read, const uint8_t * data, unsigned bytes) {
        EGrFormat format;
        Coord2u dims;
        unsigned levels;
        if (!query(data, bytes, &format, &dims, &levels))
            return;
        ExpectSane(format, dims, levels);
        // Just the paletted format gets a palette, of 256 entries of 4 bytes; the other formats
        // pass null.
        uint32_t * palette = format == GR_FORMAT_P8 ? (uint32_t *)m_palette.Tail(1024) : nullptr;
        read(data, bytes, format, dims, levels, m_levels.Levels(format, dims, levels, 0), palette);
    }

    // These checks do not stop the run by themselves. The mutation loop looks at HasFailure after
    // each file and ends the test there.
    static void ExpectSane (EGrFormat format, Coord2u dims, unsigned levels) {
        EXPECT_LT(format, GR_FORMATS);
        EXPECT_TRUE(dims.x && dims.y && dims.x <= IMG_FILE_MAX_SIDE && dims.y <= IMG_FILE_MAX_SIDE);
        EXPECT_TRUE(levels >= 1 && levels <= ImgCalcLevelCount(dims));
    }

    std::mt19937   m_rng;
    CPageEndBuffer m_data;
    CPageEndLevels m_levels;
    CPageEndBuffer m_palette { 1024 };
};

} // namespace

TEST(GrImageFuzz, DamagedFilesAreRefusedOrRead) {
    const unsigned seed = FuzzSeed();
    // The seed is printed before the first file is tried, so it is known even if a fault ends the
    // process.
    printf("image file fuzz seed %u (VD_FUZZ_SEED=%u repeats it)\n", seed, seed);
    SCOPED_TRACE(testing::Message() << "VD_FUZZ_SEED=" << seed);
    CFuzz fuzz(seed);
    std::mt19937 & rng = fuzz.Rng();

    // The files are all built before any mutation, from one generator in this order. Adding or
    // moving a base therefore changes the content of those after it for the same seed.
    std::vector<Base> bases;
    bases.push_back({ "ATEX DXT1", Written(L"atex", GR_FORMAT_DXT1, { 64, 32 }, 7, rng), {} });
    bases.push_back({ "ATEX DXT5", Written(L"atex", GR_FORMAT_DXT5, { 16, 12 }, 4, rng), {} });
    bases.push_back({ "ATTX DXT3", Written(L"attx", GR_FORMAT_DXT3, { 256, 256 }, 9, rng, true), {} });
    // This must run while the list holds just the ATEX and ATTX files, or it would overwrite the
    // DDS field lists.
    for (Base & base : bases)
        base.fields = AtexFields(base.file);
    bases.push_back({ "DDS DXT1", Written(L"dds", GR_FORMAT_DXT1, { 32, 32 }, 6, rng), DDS_FIELDS });
    bases.push_back({ "DDS ARGB 8888", Written(L"dds", GR_FORMAT_ARGB8888, { 8, 8 }, 4, rng), DDS_FIELDS });
    Base cube = { "DDS cube", Written(L"dds", GR_FORMAT_AL88, { 4, 4 }, 3, rng), DDS_FIELDS };
    // The pixels start at byte 128, after the 4-byte magic and the 124-byte header. One face of 4
    // x 4, 2 x 2 and 1 x 1 pixels at 2 bytes takes 42 bytes, and five more copies make the six
    // faces.
    const std::vector<uint8_t> face(cube.file.begin() + 128, cube.file.end());
    for (unsigned k = 1; k < IMG_CUBE_FACES; ++k)
        cube.file.insert(cube.file.end(), face.begin(), face.end());
    // Byte 113 is the second byte of the word at 112, which becomes 0xFE00: the cube flag and the
    // flags of all six faces.
    cube.file[113] = 0xFE;
    bases.push_back(cube);

    // The common image files, each coded form: fields are their header words.
    const std::vector<unsigned> bmpFields = { 2, 10, 14, 18, 22, 26, 28, 30, 34, 46, 54, 58, 62 };
    const std::vector<unsigned> pcxFields = { 0, 4, 8, 64, 66, 68 };
    const std::vector<unsigned> psdFields = { 0, 4, 12, 14, 18, 22, 24, 26, 30, 34, 38, 40 };
    const std::vector<unsigned> tgaFields = { 0, 3, 7, 12, 14, 16 };
    // Bases from this index on get the shorter time limit, so it is taken before the first of them
    // is added.
    const size_t firstCommon = bases.size();
    bases.push_back({ "BMP P 8", Written(L"bmp", GR_FORMAT_P8, { 7, 5 }, 1, rng), bmpFields });
    bases.push_back({ "BMP RLE8", Written(L"rle", GR_FORMAT_P8, { 30, 9 }, 1, rng, true), bmpFields });
    bases.push_back({ "BMP XRGB", Written(L"bmp", GR_FORMAT_XRGB8888, { 5, 3 }, 1, rng), bmpFields });
    bases.push_back({ "BMP RGB 888", Written(L"bmp", GR_FORMAT_RGB888, { 5, 3 }, 1, rng), bmpFields });
    bases.push_back({ "PCX RGB", Written(L"pcx", GR_FORMAT_RGB888, { 9, 4 }, 1, rng, true), pcxFields });
    bases.push_back({ "PCX P 8", Written(L"pcx", GR_FORMAT_P8, { 9, 4 }, 1, rng, true), pcxFields });
    // A DCX file starts with a magic word and a table of page offsets, so it has a field list of
    // its own instead of the PCX one.
    bases.push_back({ "DCX L 8", Written(L"dcx", GR_FORMAT_L8, { 8, 4 }, 4, rng, true), { 0, 4, 8, 12, 16, 20 } });
    bases.push_back({ "PSD ARGB", Written(L"psd", GR_FORMAT_ARGB8888, { 6, 3 }, 1, rng), psdFields });
    bases.push_back({ "PSD P 8", Written(L"psd", GR_FORMAT_P8, { 6, 3 }, 1, rng), psdFields });
    {
        // RLE: five channels of two rows, each row a run of 3 and 3 literals.
        std::vector<uint8_t> rle = { '8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 6, 0, 8,
            0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
        // The table of coded row lengths, one 16-bit big-endian 6 for each of the 5 x 2 rows.
        for (unsigned r = 0; r < 10; ++r)
            rle.insert(rle.end(), { 0, 6 });
        // 0xFE means repeat the next byte 3 times, and 2 means 3 literal bytes follow. That gives
        // the 6 pixels of a row from 6 coded bytes, as the table says.
        for (unsigned r = 0; r < 10; ++r)
            rle.insert(rle.end(), { 0xFE, (uint8_t)r, 2, 1, 2, 3 });
        bases.push_back({ "PSD RLE", rle, psdFields });
    }
    bases.push_back({ "TGA ARGB RLE", Written(L"tga", GR_FORMAT_ARGB8888, { 9, 5 }, 1, rng, true), tgaFields });
    bases.push_back({ "TGA P 8", Written(L"tga", GR_FORMAT_P8, { 9, 5 }, 1, rng), tgaFields });
    bases.push_back({ "TGA RGB 555", Written(L"tga", GR_FORMAT_RGB555, { 9, 5 }, 1, rng), tgaFields });
    {
        // Grey, top to bottom and right to left, with a footer whose offsets follow the pixels.
        std::vector<uint8_t> tga = Written(L"tga", GR_FORMAT_L8, { 9, 5 }, 1, rng, true);
        // Bits 4 and 5 of the descriptor byte turn the direction of the columns and of the rows.
        // The pixels themselves stay as written.
        tga[17] |= 0x30;
        // The footer is the last 26 bytes, so its own position is also the first offset after the
        // pixels. It goes into the footer's first word.
        const uint32_t offset = (uint32_t)tga.size() - 26;
        memcpy(&tga[tga.size() - 26], &offset, 4);
        bases.push_back({ "TGA L 8 with footer", tga, { 0, 3, 7, 12, 14, 16, (unsigned)tga.size() - 26,
            (unsigned)tga.size() - 22 } });
    }

    for (size_t k = 0; k < bases.size(); ++k) {
        const Base & base = bases[k];
        const double seconds = k < firstCommon ? SECONDS_PER_FILE : SECONDS_PER_COMMON_FILE;
        SCOPED_TRACE(base.name);
        // The loop over the cuts checks each file once per byte of length, so the work grows with
        // the square of the size.
        ASSERT_LT(base.file.size(), 8192u);
        {
            // The intact file is read.
            void ** bits = nullptr;
            // The changed files are of use only if the base is valid, as most would otherwise be
            // refused at the first check.
            EXPECT_TRUE(GrImageRead((unsigned)base.file.size(), base.file.data(), &bits, nullptr, nullptr, nullptr, nullptr));
            MemFree(bits);
        }
        // Both ends are included, the empty file and the whole one, which makes size + 1 checks.
        for (size_t bytes = 0; bytes <= base.file.size(); ++bytes)
            fuzz.Check(base.file, bytes);
        const auto start = std::chrono::steady_clock::now();
        unsigned runs = 0;
        for (; runs < MUTATIONS_PER_FILE; ++runs) {
            const std::vector<uint8_t> file = fuzz.Mutate(base);
            fuzz.Check(file, file.size());
            // Stops at the first failing file, with the seed and the base's name in the trace,
            // instead of repeating the failure for thousands more.
            if (HasFailure())
                return;
            // The clock is read after a file has been checked, so even a slow machine tries at
            // least one changed file per base.
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
                break;
        }
        printf("%s: %zu cuts, %u changed files\n", base.name, base.file.size() + 1, runs);
    }
}
