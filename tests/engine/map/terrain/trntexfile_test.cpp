// Tile texture files: conversion of the writer's tiles (tests/realm/attxwriter.py), the
// mask cells and colour it derives, reading with its one conversion and write-back
// (archive streams only), and damaged or foreign files, which read as solid white.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/terrain/trntexlocal.h"
#include "engine/gr/grimage.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/pageend.h"
#include "trntest.h"

using namespace ITerrain;

namespace {

// Handed to the maptest helpers for each writer file, for the manifest and for the output
// directory, so inputs are read and pictures are left under one setting.
const char TEX_FILES[] = "VD_TERRAIN_TEX";

// An empty result means the tile writer did not run. Tests assert on that first, because an empty
// file would also be refused by the converter and let the refusal cases pass without testing them.
std::vector<uint8_t> TileFile (const std::string & name) {
    return maptest::WriterFile(name + ".attx", TEX_FILES);
}

// The manifest holds hexadecimal RGB 565 words, one per quadrant. A missing entry gives 0, so a
// comparison against it fails for any colour but black instead of reading past the list.
uint16_t QuadrantColour (const std::string & name, unsigned q) {
    const std::vector<std::string> colours = maptest::CManifest("tiles.txt", TEX_FILES).Get(name, "colours");
    return q < colours.size() ? (uint16_t)strtoul(colours[q].c_str(), nullptr, 16) : 0;
}

// Refusal comes back as an empty vector, so callers can compare or parse the result directly
// without a separate status.
std::vector<uint8_t> Build (const std::vector<uint8_t> & data) {
    CByteArray out;
    if (!TerrainTexFileBuild((unsigned)data.size(), data.data(), &out))
        return {};
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Bytes());
}

// Copies the bytes because the offset need not be aligned: the trailer's words sit wherever the
// image and the chunks end. The caller must leave four bytes from the offset on.
uint32_t U32At (const std::vector<uint8_t> & data, size_t at) {
    uint32_t v;
    memcpy(&v, data.data() + at, sizeof(v));
    return v;
}

// A converted file with its chunk replaced.
std::vector<uint8_t> WithChunk (const std::vector<uint8_t> & file, uint32_t id, const std::vector<uint8_t> & data) {
    // A converted file is the image, then the RIFF data, then a 12-byte trailer whose first word
    // is the image's length. That word therefore also says where the RIFF data starts, and the
    // input must already be converted.
    const uint32_t imageBytes = U32At(file, file.size() - 12);
    HRiff in = RiffOpen(0, (unsigned)(file.size() - 12 - imageBytes), file.data() + imageBytes);
    // Must be the type the converter writes, which LayoutCellsAndColour checks as 7; otherwise the
    // file could be refused for its type and not for the replaced chunk.
    HRiff out = RiffCreate(7);
    for (uint32_t chunk = 1; chunk <= 2; ++chunk) {
        unsigned bytes = 0;
        const uint8_t * at = (const uint8_t *)RiffChunkLockRead(in, chunk, &bytes);
        CByteArray * dest = RiffChunkLockWrite(out, chunk);
        // Both chunks are written in either case, so the result differs from a good file in just
        // the one replaced. The source bytes are copied before the read lock is released.
        if (chunk == id)
            dest->AddBytes(data.data(), (unsigned)data.size());
        else
            dest->AddBytes(at, bytes);
        RiffChunkUnlockWrite(out, chunk);
        RiffChunkUnlockRead(in, chunk);
    }
    // The image and the trailer are copied unchanged around the new RIFF data. The stored offset
    // stays right whatever the new chunk's size, since it counts only the bytes in front of the
    // RIFF data.
    CByteArray saved;
    saved.AddBytes(file.data(), imageBytes);
    RiffSave(out, &saved);
    RiffClose(out);
    RiffClose(in);
    saved.AddBytes(file.data() + file.size() - 12, 12);
    return std::vector<uint8_t>(saved.Ptr(), saved.Ptr() + saved.Bytes());
}

// Frees the images on every way out of a test, including the early return of a failed ASSERT.
// Tests hand it on by pointer or reference, so one object stays responsible for the images.
struct Tile : TileTexture {
    ~Tile () { TileTextureFreeImages(this); }
};

// The extra byte keeps the buffer's size above zero for empty data. The buffer is gone on return
// while tests go on reading the tile, so the parser must not leave pointers into its input.
bool Parse (const std::vector<uint8_t> & data, Tile * tile, bool * trailer) {
    CPageEndBuffer buffer(data.size() + 1);
    return TerrainTexFileParse((unsigned)data.size(), buffer.Place(data.data(), data.size()), tile, trailer);
}

// The blocks of one cell lie together, 64 at level 0 down to 1 at level 3, at 16 bytes each. Level
// 0, cell 14, block 27 is at (14 * 64 + 27) * 16 = 14768. Levels above 3 would give a cell no
// blocks.
const uint8_t * CellBlock (const Tile & tile, unsigned level, unsigned cell, unsigned block) {
    const unsigned cellBlocks = (8 >> level) * (8 >> level);
    return (const uint8_t *)tile.ltile[level] + (cell * cellBlocks + block) * 16;
}

// A DXT3 block is 8 bytes of alpha, two 565 colours at 8 and 10, and the indices at 12. This
// returns the first colour, which is enough to recognise a solid block.
uint16_t BlockColour (const uint8_t * block) {
    uint16_t c;
    memcpy(&c, block + 8, sizeof(c));
    return c;
}

// Samples the tile instead of comparing all of it: the colour, one alpha byte at level 0 and the
// last cell at level 3. The pointers are tested before CellBlock reads through them.
bool IsWhite (const Tile & tile) {
    return tile.colour == 0xFFFF && tile.ltile && tile.htile && CellBlock(tile, 0, 5, 3)[0] == 0xFF
        && BlockColour(CellBlock(tile, 3, 15, 0)) == 0xFFFF;
}

} // namespace

TEST(TerrainTexFile, ConvertsOnlyTileImages) {
    static const struct { const char * name; bool builds; } s_cases[] = {
        { "quads", true }, { "onelevel", true }, { "plain", true },   // plain: its image, appended data ignored
        { "small", false }, { "dxt1", false },
    };
    for (const auto & c : s_cases) {
        const std::vector<uint8_t> file = TileFile(c.name);
        // Without this check a missing file would satisfy the cases that expect no conversion.
        ASSERT_FALSE(file.empty()) << c.name << ": the tile writer did not run";
        EXPECT_EQ(!Build(file).empty(), c.builds) << c.name;
    }
    // Input too short to hold an image is refused: nothing at all, and the four-byte tag alone.
    EXPECT_TRUE(Build({}).empty());
    EXPECT_TRUE(Build({ 'A', 'T', 'T', 'X' }).empty());
}

TEST(TerrainTexFile, LayoutCellsAndColour) {
    const std::vector<uint8_t> file = Build(TileFile("quads"));
    ASSERT_FALSE(file.empty());
    // The image first, whole: readers that ignore what follows still take it.
    void ** bits = nullptr;
    EGrFormat format;
    Coord2u dims;
    unsigned levels = 0;
    ASSERT_TRUE(GrImageRead((unsigned)file.size(), file.data(), &bits, nullptr, &format, &dims, &levels));
    GrImageFree(bits);
    // 256 x 256 halves eight times to reach 1 x 1, which makes nine levels.
    EXPECT_EQ(format, GR_FORMAT_DXT3);
    EXPECT_EQ(dims.x, 256u);
    EXPECT_EQ(levels, 9u);
    const size_t size = file.size();
    // Pins the ends of the file: the image's tag first, then the trailer's three words, which are
    // the image's length, zero and the reversed tag.
    EXPECT_EQ(memcmp(file.data(), "ATTX", 4), 0);
    EXPECT_EQ(memcmp(file.data() + size - 4, "XTTA", 4), 0);
    EXPECT_EQ(U32At(file, size - 8), 0u);
    const uint32_t imageBytes = U32At(file, size - 12);
    EXPECT_EQ(RiffGetType((unsigned)(size - 12 - imageBytes), file.data() + imageBytes), 7u);

    Tile tile;
    bool trailer = false;
    ASSERT_TRUE(Parse(file, &tile, &trailer));
    // Cells of one piece show that quadrant; the left and top edges of a quadrant are
    // transparent, so a turned piece shows them at the right and bottom instead.
    for (unsigned m = 0; m < TILE_CELLS; ++m) {
        // Only cells made of a single piece can be checked against one quadrant; the two-piece
        // cells follow the loop.
        if (g_tileMaskPieces[m][1] != TILE_PIECE_NONE)
            continue;
        const unsigned piece = g_tileMaskPieces[m][0];
        // The low two bits of a piece name its quadrant, and the rotation is a separate flag, so a
        // turned piece still has to show the same colour.
        const unsigned q = piece & 3;
        const uint8_t * first = CellBlock(tile, 0, m, 0), * last = CellBlock(tile, 0, m, 63);
        EXPECT_EQ(BlockColour(first), QuadrantColour("quads", q)) << "cell " << m;
        const bool turned = (piece & TILE_PIECE_ROTATED) != 0;
        if (!turned) {                          // a turned piece's small levels are scaled anew
            EXPECT_EQ(BlockColour(CellBlock(tile, 3, m, 0)), QuadrantColour("quads", q)) << "cell " << m;
        }
        // DXT3 alpha takes four bits a texel, low half first, so the low half of byte 0 is the
        // block's first texel and the high half of byte 7 its last. An upright piece reads 3 at
        // the top left and 15 at the bottom right; a turned one reads 15, then 3.
        EXPECT_EQ(first[0] & 0xF, turned ? 15 : 3) << "cell " << m << ": top-left texel";
        EXPECT_EQ(last[7] >> 4, turned ? 3 : 15) << "cell " << m << ": bottom-right texel";
    }
    // Cells of two pieces: the second over the first, an opaque middle shows the second.
    EXPECT_EQ(BlockColour(CellBlock(tile, 0, 14, 27)), QuadrantColour("quads", 1));
    EXPECT_EQ(BlockColour(CellBlock(tile, 0, 7, 27)), QuadrantColour("quads", 1));
    // 0xFFFF is the colour of the white substitute, so any other value shows that the colour came
    // from the image.
    EXPECT_NE(tile.colour, 0xFFFF);

    // Chunk 1 for Pillow: a 128 x 128 DXT3 picture in cell order.
    HRiff riff = RiffOpen(0, (unsigned)(size - 12 - imageBytes), file.data() + imageBytes);
    ASSERT_TRUE(riff);
    unsigned bytes = 0;
    const void * dds = RiffChunkLockRead(riff, 1, &bytes);
    const std::string dir = maptest::FilesDir(TEX_FILES);
    // Leaving the picture is optional: with no directory, or a file that cannot be opened, the
    // test goes on. The chunk must stay locked until the write is done, because the bytes are
    // written straight from it.
    if (dds && !dir.empty()) {
        if (FILE * f = fopen((dir + "\\quads.cells.dds").c_str(), "wb")) {
            fwrite(dds, bytes, 1, f);
            fclose(f);
        }
    }
    RiffChunkUnlockRead(riff, 1);
    RiffClose(riff);
}

// Index 2 between 0xF800 and 0x001F gives red (2 * 255 + 0) / 3 = 170 and blue 255 / 3 = 85. Back
// in five bits these are 21 and 10, which pack to 0xA80A. Index 3 swaps the weights and gives
// 0x5015.
TEST(TerrainTexFile, ColourOfTheSmallestLevel) {
    // A tile image whose 1 x 1 level uses index 2 for texel 0: the rounded two-thirds mix.
    static const struct { uint16_t c0, c1; uint32_t indices; uint16_t colour; } s_cases[] = {
        { 0xF800, 0x001F, 0, 0xF800 },
        { 0xF800, 0x001F, 1, 0x001F },
        { 0xF800, 0x001F, 2, 0xA80A },          // r 170, b 85
        { 0xF800, 0x001F, 3, 0x5015 },          // r 85, b 170
        { 0x8410, 0x8410, 0, 0x8410 },
    };
    for (const auto & c : s_cases) {
        void ** bits = GrImageAlloc(GR_FORMAT_DXT3, { 256, 256 }, 0, nullptr);
        ASSERT_TRUE(bits);
        for (unsigned k = 0; k < 9; ++k) {
            // Level 6 is 4 x 4 texels, a single block. The 2 x 2 and 1 x 1 levels still occupy a
            // whole block each, where the shift would give 0 and leave the smallest level, the one
            // under test, unfilled.
            const unsigned blocks = k < 7 ? (64 >> k) * (64 >> k) : 1;
            for (unsigned i = 0; i < blocks; ++i) {
                uint8_t * b = (uint8_t *)bits[k] + 16 * i;
                // Opaque alpha first, then the two colours and the indices in DXT3 order. The
                // lowest two index bits belong to texel 0, the only one a 1 x 1 level shows.
                memset(b, 0xFF, 8);
                memcpy(b + 8, &c.c0, 2);
                memcpy(b + 10, &c.c1, 2);
                memcpy(b + 12, &c.indices, 4);
            }
        }
        TArray<uint8_t> dds;
        ASSERT_TRUE(GrImageWrite(&dds, L"dds", bits, nullptr, GR_FORMAT_DXT3, { 256, 256 }, 0));
        GrImageFree(bits);
        Tile tile;
        bool trailer;
        ASSERT_TRUE(Parse(Build(std::vector<uint8_t>(dds.Ptr(), dds.Ptr() + dds.Bytes())), &tile, &trailer));
        EXPECT_EQ(tile.colour, c.colour) << std::hex << c.c0 << " " << c.c1 << " index " << c.indices;
    }
}

// Each case changes one thing in a good file. Besides the failure, the test checks whether the
// file was still recognised as converted, because the reader uses that to decide whether to try a
// conversion.
TEST(TerrainTexFile, DamagedConvertedFiles) {
    const std::vector<uint8_t> good = Build(TileFile("quads"));
    ASSERT_FALSE(good.empty());
    const size_t size = good.size();
    const uint32_t imageBytes = U32At(good, size - 12);
    // Works on a copy and replaces only the trailer's offset word, leaving the rest of the file
    // intact.
    auto withOffset = [&] (uint32_t a) { std::vector<uint8_t> d = good; memcpy(&d[size - 12], &a, 4); return d; };
    std::vector<uint8_t> noImage = good;
    // Wipes the start of the image but keeps the trailer, so the file still counts as converted
    // although its image cannot be read.
    memset(noImage.data(), 0, 12);
    // A 64 x 64 DXT3 picture in place of the cells.
    void ** bits = GrImageAlloc(GR_FORMAT_DXT3, { 64, 64 }, 0, nullptr);
    TArray<uint8_t> smallCells;
    GrImageWrite(&smallCells, L"dds", bits, nullptr, GR_FORMAT_DXT3, { 64, 64 }, 0);
    GrImageFree(bits);
    static const char * const s_names[] = { "offset 0", "offset past the end", "offset at the trailer",
        "chunk 2 of 3 bytes", "chunk 2 of 1 byte", "no image", "chunk 1 no image", "chunk 1 of 64 x 64" };
    // The last offset, size - 11, points one byte into the 12-byte trailer and leaves no room for
    // RIFF data. Chunk 2 is tried both too long and too short. The order must match the names
    // above and the flags below.
    const std::vector<uint8_t> s_files[] = { withOffset(0), withOffset((uint32_t)size), withOffset((uint32_t)size - 11),
        WithChunk(good, 2, { 1, 2, 3 }), WithChunk(good, 2, { 1 }), noImage, WithChunk(good, 1, { 'D', 'D', 'S', ' ' }),
        WithChunk(good, 1, std::vector<uint8_t>(smallCells.Ptr(), smallCells.Ptr() + smallCells.Bytes())) };
    // An unusable offset means there is no valid trailer; damage to the image or a chunk behind a
    // good offset leaves the trailer recognised.
    const bool s_trailer[] = { false, false, false, true, true, true, true, true };
    for (unsigned i = 0; i < 8; ++i) {
        Tile tile;
        // Starts as the opposite of the expected value, so a parser that returns without setting
        // the flag is caught.
        bool trailer = !s_trailer[i];
        EXPECT_FALSE(Parse(s_files[i], &tile, &trailer)) << s_names[i];
        EXPECT_EQ(trailer, s_trailer[i]) << s_names[i];
    }
    // An image whose last bytes happen to look like the trailer is taken as converted.
    Tile tile;
    bool trailer = false;
    // The offset put in is the one already there, so these are the undamaged bytes, and their
    // success shows that the eight failures come from the edits.
    EXPECT_TRUE(Parse(withOffset(imageBytes), &tile, &trailer));
}

TEST(TerrainTexFile, ReadConvertsOnceAndWritesBackToTheArchive) {
    maptest::CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const uint32_t quads = 0x7001, small = 0x7002, damaged = 0x7003;
    ASSERT_TRUE(archive.Write(quads, 0, TileFile("quads")));
    ASSERT_TRUE(archive.Write(small, 0, TileFile("small")));
    // Its trailer is intact and only chunk 2 has a wrong size, so it is recognised as converted
    // and then fails to load.
    const std::vector<uint8_t> bad = WithChunk(Build(TileFile("grey")), 2, { 1, 2, 3 });
    ASSERT_TRUE(archive.Write(damaged, 0, bad));

    // Each call captures its own log, so the flag tells of this read alone.
    auto read = [] (uint32_t id, Tile * tile, bool * bloated) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(id, path);
        // Opened for writing as well, since the reader stores the converted file through this same
        // handle.
        HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        CLogLines log;
        const bool loaded = TerrainTexFileRead(tile, file, path);
        *bloated = log.Saw(L"Bloating terrain texture");
        if (file) {
            // The write-back has to finish before the handle closes, or the archive checks below
            // could see the old bytes.
            FileWaitWrites(file);
            FileClose(file);
        }
        return loaded;
    };
    Tile tile;
    bool bloated = false;
    EXPECT_TRUE(read(quads, &tile, &bloated));
    EXPECT_TRUE(bloated);
    const std::vector<uint8_t> stored = archive.Read(quads, 0);
    // What is stored must equal a direct conversion byte for byte, so the read path adds nothing
    // of its own.
    EXPECT_EQ(stored, Build(TileFile("quads")));
    EXPECT_EQ(BlockColour(CellBlock(tile, 0, 12, 27)), QuadrantColour("quads", 0));
    Tile again;
    EXPECT_TRUE(read(quads, &again, &bloated));
    EXPECT_FALSE(bloated) << "a converted file is never converted again";
    EXPECT_EQ(again.colour, tile.colour);

    // A 128 x 128 image is tried once per read and stays as it is; a damaged converted
    // file is not converted at all.
    Tile white;
    EXPECT_FALSE(read(small, &white, &bloated));
    EXPECT_TRUE(bloated);
    EXPECT_TRUE(IsWhite(white));
    // A failed conversion must leave the stored file as it was, not replace it with the white
    // substitute.
    EXPECT_EQ(archive.Read(small, 0), TileFile("small"));
    Tile white2;
    EXPECT_FALSE(read(damaged, &white2, &bloated));
    EXPECT_FALSE(bloated);
    EXPECT_TRUE(IsWhite(white2));
    EXPECT_EQ(archive.Read(damaged, 0), bad);
    Tile none;
    // Without a file the read fails but still fills the tile, so callers have a texture to draw in
    // every case.
    EXPECT_FALSE(TerrainTexFileRead(&none, nullptr, nullptr));
    EXPECT_TRUE(IsWhite(none));
}

// A map's tile textures from the archive: a damaged or foreign file is solid white and
// named in the log by its id, its neighbours load as they are.
TEST(TerrainTexFile, TilesThatFailAreNamedAndWhite) {
    const std::vector<uint8_t> quads = TileFile("quads"), small = TileFile("small"), grey = Build(TileFile("grey"));
    ASSERT_FALSE(quads.empty() || small.empty() || grey.empty()) << "the tile writer did not run";
    maptest::CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    ASSERT_TRUE(archive.Write(0x7201, 0, quads));
    ASSERT_TRUE(archive.Write(0x7202, 0, small));
    ASSERT_TRUE(archive.Write(0x7203, 0, WithChunk(grey, 2, { 1, 2, 3 })));
    // The paths lie one after another, each with its own terminator, and an empty one ends the
    // list. The extra zeroed element keeps that end in place even if all three paths had full
    // length.
    wchar_t names[3 * FILE_ID_MAX_PATH + 1] = {};
    wchar_t * at = names;
    for (uint32_t id : { 0x7201u, 0x7202u, 0x7203u }) {
        FileIdToPath(id, at);
        at += StrLen(at) + 1;
    }
    CTerrain * terrain = TerrainCreate({ 0, -CHUNK_DIST, CHUNK_DIST, 0 }, 0);
    // Created after the terrain, so the comparison below covers only the lines that setting the
    // tiles writes.
    CLogLines log;
    TerrainTexSetTiles(terrain, 3, names);
    // The first two files have no trailer and are converted, but the second is too small and fails
    // after its attempt. The third is already in converted form, so it fails without one.
    const std::vector<std::wstring> expected = {
        L"1:Bloating terrain texture: '0x007201'",
        L"1:Bloating terrain texture: '0x007202'",
        L"2:Terrain texture '0x007202' failed to load.Solid texture substituted.",
        L"2:Terrain texture '0x007203' failed to load.Solid texture substituted.",
    };
    EXPECT_EQ(log.Take(), expected);
    unsigned count = 0;
    const uint16_t * colours = TerrainTexGetTileColours(terrain, &count);
    // Stops here on a wrong count, since the lines below index three colours.
    ASSERT_EQ(count, 3u);
    EXPECT_NE(colours[0], 0xFFFF);
    EXPECT_EQ(colours[1], 0xFFFF);
    EXPECT_EQ(colours[2], 0xFFFF);
    TerrainDestroy(terrain);
}

TEST(TerrainTexFile, DiskFilesAreReadButNeverRewritten) {
    const std::wstring path = diskfile::TempPath(L"tex");
    const std::vector<uint8_t> original = TileFile("onelevel");
    ASSERT_TRUE(diskfile::Write(path, original.data(), original.size()));
    // Write access is granted on purpose: the file must stay unchanged because it is on disk, not
    // because a write would be refused.
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    Tile tile;
    EXPECT_TRUE(TerrainTexFileRead(&tile, file, path.c_str()));
    FileWaitWrites(file);
    FileClose(file);
    // Compares only once pending writes and the close are over, so a late rewrite could not slip
    // past the check.
    diskfile::WaitClosed(path.c_str());
    EXPECT_EQ(diskfile::Read(path), original);
    DeleteFileW(path.c_str());
    // The tile did load, so the conversion took place in memory although nothing was written back.
    EXPECT_NE(tile.colour, 0xFFFF);
}

TEST(TerrainTexFile, ForeignFilesGiveTheSameWhite) {
    Tile a, b;
    TerrainTexSolidWhite(&a);
    EXPECT_TRUE(IsWhite(a));
    for (unsigned k = 0; k < 9; ++k) {
        const unsigned blocks = k < 7 ? (64 >> k) * (64 >> k) : 1;
        for (unsigned i = 0; i < blocks; ++i) {
            const uint8_t * block = (const uint8_t *)a.htile[k] + 16 * i;
            // Full alpha, first colour white, second black and all indices 0: every texel picks
            // the first colour and is opaque white. Here every block of every level is compared,
            // where IsWhite only samples.
            ASSERT_EQ(memcmp(block, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0\0\0\0", 16), 0) << k << " " << i;
        }
    }
    bool trailer;
    EXPECT_TRUE(Parse(TileFile("plain"), &b, &trailer)) << "a file converted by another writer";
    EXPECT_EQ(b.colour, QuadrantColour("plain", 0));
}

// The results are ignored, as damaged data may still be valid; the test is that both entry points
// return. The seed comes from FuzzSeed, and 60 steps give each of the three sources 20 turns.
TEST(TerrainTexFile, FuzzedFilesNeverCrash) {
    std::mt19937 rng(FuzzSeed());
    const std::vector<uint8_t> sources[] = { TileFile("quads"), Build(TileFile("grey")), TileFile("plain") };
    for (const std::vector<uint8_t> & source : sources)
        ASSERT_FALSE(source.empty());
    for (unsigned step = 0; step < 60; ++step) {
        std::vector<uint8_t> data = sources[step % 3];
        auto pick = [&] (size_t n) { return (size_t)(rng() % n); };
        switch (rng() % 3) {
            // Cuts the file to between one byte and its full length, so it is never empty.
            case 0: data.resize(1 + pick(data.size())); break;
            // Flips one to eight single bits, which may fall on the same place twice.
            case 1:
                for (unsigned n = 1 + (unsigned)pick(8); n--; )
                    data[pick(data.size())] ^= (uint8_t)(1 << pick(8));
                break;
            default: {
                // Aims at stored lengths and offsets: either a value so near the 32-bit limit that
                // adding 16 wraps to 0, or one below 200000 that may look plausible. Starting at
                // size - 4 at the latest keeps the four bytes inside the data.
                const uint32_t word = rng() % 2 ? 0xFFFFFFF0u : (uint32_t)(rng() % 200000);
                memcpy(data.data() + pick(data.size() - 3), &word, 4);
                break;
            }
        }
        Tile tile;
        bool trailer;
        Parse(data, &tile, &trailer);
        CPageEndBuffer buffer(data.size() + 1);
        CByteArray out;
        TerrainTexFileBuild((unsigned)data.size(), buffer.Place(data.data(), data.size()), &out);
    }
}

//===========================================================================
// Pictures for Pillow: a light map and a far chunk's blend, each beside what it is made
// of, which tex_pillow.py models with numpy
//===========================================================================
namespace {

// A failed ASSERT in here ends only this helper, and the calling test carries on to free its
// image. The facts are raw bytes without a header, so their order is an agreement with the script
// that reads them.
void WritePicture (const std::string & name, void * const bits[], EGrFormat format, unsigned side,
    const std::vector<uint8_t> & facts) {
    const std::string dir = maptest::FilesDir(TEX_FILES);
    TArray<uint8_t> dds;
    ASSERT_TRUE(GrImageWrite(&dds, L"dds", bits, nullptr, format, { side, side }, 1));
    for (const auto & file : { std::make_pair(std::string(".dds"), std::vector<uint8_t>(dds.Ptr(), dds.Ptr() + dds.Bytes())),
        std::make_pair(std::string(".facts"), facts) }) {
        if (FILE * f = fopen((dir + "\\" + name + file.first).c_str(), "wb")) {
            fwrite(file.second.data(), 1, file.second.size(), f);
            fclose(f);
        }
    }
}

} // namespace

// Level 3 (one texel a tile): a slope of intensities, tiles with 0 to 64 shadow bits, and
// masked tiles. Facts: 33 x 33 intensities, 32 x 32 shadow counts, 128 mask bytes.
TEST(TerrainTexPictures, LightMapForPillow) {
    // The vectors start zeroed, so only the bits set below are in shadow or masked. The steepest
    // intensity is 60 + 32 * 5 + 32 = 252, which still fits a byte.
    std::vector<uint8_t> intensity(LIGHT_GRID * LIGHT_GRID), shadow(SHADOW_MAP_BYTES), mask(SHADOW_MASK_BYTES);
    std::vector<uint8_t> counts(32 * 32);
    for (unsigned i = 0; i < intensity.size(); ++i)
        intensity[i] = (uint8_t)(60 + (i % LIGHT_GRID) * 5 + (i / LIGHT_GRID) * 1);
    for (unsigned y = 0; y < 32; ++y) {
        for (unsigned x = 0; x < 32; ++x) {
            // Spreads the counts over 0 to 64, the number of shadow bits in a tile: tile (1, 0)
            // gets 7, tile (10, 0) gets 70 % 65 = 5.
            const unsigned count = (x * 7 + y * 3) % 65;
            counts[y * 32 + x] = (uint8_t)count;
            for (unsigned b = 0; b < count; ++b) {
                // Fills the tile's 8 x 8 bits row by row behind the map's border, with the
                // leftmost column in a byte's highest bit. Tile (1, 0) with 7 bits sets columns 8
                // to 14 past the border in its first row.
                const unsigned column = SHADOW_BORDER + 8 * x + b % 8, row = SHADOW_BORDER + 8 * y + b / 8;
                shadow[row * SHADOW_MAP_STRIDE + column / 8] |= (uint8_t)(0x80 >> column % 8);
            }
        }
    }
    // The mask has four bytes a row, so byte 1 of row 5 covers tiles 8 to 15. The value sets both
    // end bits and is the same read from either side.
    mask[5 * 4 + 1] = 0x81;                     // tiles (8, 5) and (15, 5)
    std::vector<uint8_t> work(LIGHT_WORK_BYTES);
    const LightSource source = { shadow.data(), mask.data(), intensity.data() };
    // The rows are worked out into the work buffer first and packed into an image afterwards;
    // packing reads what this call leaves there.
    TerrainLightRows(source, 3, 0, 32, work.data());
    void ** image = TerrainLightPack(3, 0x29252925, work.data());
    std::vector<uint8_t> facts = intensity;
    facts.insert(facts.end(), counts.begin(), counts.end());
    facts.insert(facts.end(), mask.begin(), mask.end());
    WritePicture("light3", image, GR_FORMAT_DXT5, 32, facts);
    GrImageFree(image);
}

// A chunk's far blend at level 3 (128 x 128, 4 texels a tile) of two solid tile textures
// over a pattern of tile ids. Facts: 33 x 33 vertex tile ids (0 sand, 1 grey).
TEST(TerrainTexPictures, FarBlendForPillow) {
    maptest::CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    ASSERT_TRUE(archive.Write(0x7101, 0, TileFile("sand")));
    ASSERT_TRUE(archive.Write(0x7102, 0, TileFile("grey")));
    CTerrain * terrain = TerrainCreate({ 0, -CHUNK_DIST, CHUNK_DIST, 0 }, 0);
    const uint8_t types[2] = { 0, 1 };
    TerrainSetTileTypes(terrain, 2, types);
    // The cursor steps once per vertex, row after row, in the same order as the ids are collected,
    // so the list can be compared with the chunk's own ids below.
    CTileCursor<uint8_t> cursor;
    TerrainTileCursorBegin(terrain, { 0, 0, 33, 33 }, &cursor);
    std::vector<uint8_t> ids;
    for (uint32_t y = 0; y < 33; ++y)
        for (uint32_t x = 0; x < 33; ++x, cursor.Next())
            ids.push_back(*cursor = (uint8_t)((x / 6 + y / 9) % 2));
    wchar_t names[2 * FILE_ID_MAX_PATH + 1] = {};
    FileIdToPath(0x7101, names);
    FileIdToPath(0x7102, names + StrLen(names) + 1);
    TerrainTexSetTiles(terrain, 2, names);
    ASSERT_EQ(TerrainTexTileCount(terrain), 2u);
    EXPECT_EQ(terrain->tex.tiles[0]->colour, QuadrantColour("sand", 0));
    EXPECT_EQ(archive.Read(0x7101, 0), Build(TileFile("sand"))) << "converted and written back";

    CTexMgr & tex = terrain->tex;
    // These calls come before the source is put together, because the blend takes the corner codes
    // and the random state from the terrain's texture manager.
    TerrainTexBuildCornerCodes(&tex, terrain, 0, 0);
    TerrainTexSeedChunk(&tex, 0, 0);
    uint8_t vertexIds[LIGHT_GRID * LIGHT_GRID], variants[CHUNK_SIZE * CHUNK_SIZE];
    TerrainTexChunkSources(terrain, 0, 0, vertexIds, variants);
    // Confirms that the ids written through the cursor are the ones the blend will read; otherwise
    // the facts would describe another pattern than the picture.
    EXPECT_EQ(std::vector<uint8_t>(vertexIds, vertexIds + sizeof(vertexIds)), ids);
    const BlendSource source = { tex.cornerCodes, vertexIds, variants, terrain->mapMgr.tileTypes.Ptr(), 2,
        tex.tiles.Ptr(), tex.tiles.Count() };
    // 32 tiles of 4 texels make 128 a side. The rows fill the largest level, and the smaller ones
    // are made from it before the picture is written.
    void ** image = GrImageAlloc(GR_FORMAT_DXT1, { 128, 128 }, 0, nullptr);
    EXPECT_FALSE(TerrainBlendLoRows(source, &tex.random, 3, 3, 0, 32, image));
    TerrainBlendLoMips(image, 3);
    WritePicture("blend3", image, GR_FORMAT_DXT1, 128, ids);
    GrImageFree(image);
    TerrainDestroy(terrain);
}
