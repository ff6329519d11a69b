/*
 * Builds compiled material data in memory and checks how the engine accepts, refuses and
 * translates it. Small helpers write words, frame tagged chunks and join them into one image,
 * which the tests pass to GrMaterialCreateFromData directly or through a disk file. Results are
 * read from two sides: the material object, and the driver callbacks reached by the material's
 * shader id. Log lines are collected until Take empties them, so each step must drain its own
 * lines before the next one counts.
 */
#include <windows.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/gr/grmat.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/materialdevice.h"
#include "support/pageend.h"

using ddirec::CRecorder;

namespace {

// Low byte first whatever the host's order: 0x54414D41 becomes 41 4D 41 54, the characters AMAT.
void Put (std::vector<uint8_t> * out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// The size word counts the payload alone, not the eight bytes of tag and size before it. No
// padding follows, so the next chunk starts directly after the payload. The fifth character of tag
// is the terminator and is not written.
void Chunk (std::vector<uint8_t> * out, const char tag[5], const std::vector<uint8_t> & payload) {
    uint32_t t;
    memcpy(&t, tag, 4);
    Put(out, t);
    Put(out, (uint32_t)payload.size());
    out->insert(out->end(), payload.begin(), payload.end());
}

// Amat reads these members as five consecutive words starting at op, and their order is the order
// of the arrays in GRSN. Moving or inserting a member changes the data that is written.
struct Layer { int32_t op, texArray, slot, flags, texture; };

// AMAT data: GRMT (texture count, transform range, sort code, flags), GRSN of the
// layers when any, and a driver chunk.
std::vector<uint8_t> Amat (uint8_t textures, uint8_t transforms, uint8_t sortCode, uint16_t flags,
    const std::vector<Layer> & layers) {
    std::vector<uint8_t> data;
    Put(&data, 0x54414D41);
    Put(&data, 4);
    // This payload starts at byte 16 of the data, after the 8-byte file header and the 8-byte
    // chunk header. Byte 16 is therefore the leading 1, byte 18 the transform range and byte 22
    // the first of the two closing zeros; other tests patch these positions directly.
    std::vector<uint8_t> grmt = { 1, textures, transforms, sortCode, (uint8_t)flags, (uint8_t)(flags >> 8), 0, 0 };
    // These words are distinct so that a read by index can be told apart: GetBinaryValue(2) has to
    // return 0x33.
    for (uint32_t v : { 0x11u, 0x22u, 0x33u, 0x44u })
        Put(&grmt, v);
    Chunk(&data, "GRMT", grmt);
    if (!layers.empty()) {
        const uint32_t n = (uint32_t)layers.size();
        std::vector<uint8_t> grsn;
        Put(&grsn, n);
        // The arrays start at byte 24 of the payload, after the count and five offset words. With
        // two layers, field 0 at byte 4 holds 20 and so points to 24, and field 1 at byte 8 holds
        // 24 and points to 32.
        for (uint32_t i = 0; i < 5; ++i)
            Put(&grsn, 24 + 4 * n * i - (4 + 4 * i));     // each array after the header, counted from its field
        // Stored by member rather than by layer: every op first, then every texArray, and so on.
        for (uint32_t a = 0; a < 5; ++a)
            for (const Layer & l : layers)
                Put(&grsn, (uint32_t)(&l.op)[a]);
        Chunk(&data, "GRSN", grsn);
    }
    // This chunk stays last with a 4-byte payload, so its size word is always 8 bytes before the
    // end of the data. The test that corrupts the size relies on that.
    Chunk(&data, "DX9S", { 'c', 'o', 'd', 'e' });
    return data;
}

class BinaryMaterialTest : public CMaterialDeviceTest {
protected:
    // The entry of counts for this pass is used both ways: it carries the room in stages to the
    // call and the number of records back. The caller's counts array must therefore have more than
    // pass elements.
    uint32_t Pass (HGrMaterial m, uint32_t pass, uint32_t counts[], uint32_t room, DdiStage stages[], uint32_t * last) {
        uint32_t flags;
        counts[pass] = room;
        return Cb().DdiShaderGetStage(ShaderId(m), pass, counts, stages, &flags, last);
    }
};

TEST_F(BinaryMaterialTest, CompiledLayersReachTheDriver) {
    // Layer 0 loads set -5 (generated: -2) through transform slot 1; layer 1 (op 13 as
    // its own number 12) multiplies texture 0 from set 0.
    const std::vector<Layer> layers = { { 0, -5, 1, 0, 1 }, { 12, 0, -1, 0, 0 } };
    const std::vector<uint8_t> data = Amat(2, 2, 4, 0x1, layers);
    const uint32_t transforms[] = { 7, 9 };
    HGrMaterial m = GrMaterialCreateFromData((uint32_t)data.size(), data.data(), 2, m_tex, 2, transforms, 0);
    EXPECT_TRUE(IGrMaterialIsValid(Mat(m)));
    // The sort code is translated, not copied: 4 gives order 7 here, and 12 gives order 2 in the
    // file test below.
    EXPECT_EQ(7u, Mat(m)->m_sortOrder) << "sort code 4";
    EXPECT_TRUE(Mat(m)->m_shader->m_flags & 0x4000);
    EXPECT_EQ(1u, Cb().DdiShaderIsBinary(ShaderId(m)));
    EXPECT_EQ(0x33u, Mat(m)->m_shader->GetBinaryValue(2));

    uint32_t counts[4], last;
    DdiStage stages[DDI_STAGES_MAX];
    ASSERT_EQ(1u, Pass(m, 0, counts, DDI_STAGES_MAX, stages, &last));
    // Two layers come back as three records; stages[2] follows the ones made from the layers.
    ASSERT_EQ(3u, counts[0]);
    EXPECT_EQ(1u, last);
    EXPECT_EQ(-2, stages[0].texArray);
    // The record's layer is the texture the layer names, not its position: the first layer uses
    // texture 1 and the second texture 0. Slot 1 is likewise resolved through the caller's table,
    // giving transforms[1], which is 9, while slot -1 stays -1.
    EXPECT_EQ(1, stages[0].layer);
    EXPECT_EQ(9, stages[0].transform);
    EXPECT_EQ(13u, stages[1].colorOp);
    EXPECT_EQ(0, stages[1].layer);
    EXPECT_EQ(-1, stages[1].transform);
    EXPECT_EQ(24u, stages[2].alphaOp);

    // Slot 26 finds the driver's chunk and hands back the transform table.
    uint32_t flags, count;
    const uint32_t * table;
    const uint8_t * chunk = (const uint8_t *)Cb().DdiShaderGetBinary(ShaderId(m), 0x53395844, &flags, &count, &table);
    ASSERT_TRUE(chunk);
    // The returned pointer is at the chunk's header, so the payload begins 8 bytes further on.
    EXPECT_EQ(0, memcmp(chunk + 8, "code", 4));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(9u, table[1]);
    GrMaterialDestroy(m);
}

TEST_F(BinaryMaterialTest, BadDataIsRefusedWithOneLine) {
    CLogLines log;
    // A payload running past the end is never found, by validation or by the driver.
    std::vector<uint8_t> cut = Amat(0, 0, 0, 0, {});
    // Changes the low byte of the last chunk's size from 4 to 200 while only 4 payload bytes
    // remain. The GRMT chunk lies before it and must still be found.
    cut[cut.size() - 8] = 200;
    EXPECT_EQ(nullptr, IGrMaterialFindChunk(cut.data(), (uint32_t)cut.size(), 0x53395844));
    EXPECT_TRUE(IGrMaterialFindChunk(cut.data(), (uint32_t)cut.size(), GR_CHUNK_GRMT));
    {
        // Nor does slot 26 hand it to the driver, which trusts the chunk's size.
        HGrMaterial m = GrMaterialCreateFromData((uint32_t)cut.size(), cut.data(), 0, nullptr, 0, nullptr, 0);
        uint32_t flags, count;
        const uint32_t * table;
        EXPECT_EQ(nullptr, Cb().DdiShaderGetBinary(ShaderId(m), 0x53395844, &flags, &count, &table));
        GrMaterialDestroy(m);
        // Drops whatever was logged so far, because the cases below count their lines exactly.
        log.Take();
    }

    // Amat declares two textures and no transforms for every case, while textures is the number
    // given to the create call. Slot 5 and texture 2 are therefore both out of range, the latter
    // by one. A null reason marks the case whose log lines are not checked.
    static const struct { std::vector<Layer> layers; uint32_t textures; const char * why; } s_cases[] = {
        { { { 0, 0, 5, 0, 0 } }, 2, "transform slot out of range" },
        { { { 0, 0, -1, 0, 2 } }, 2, "texture index out of range" },
        { { { 0, 8, -1, 0, 0 } }, 2, "texture-coordinate set out of range" },
        { { { 0, 0, -1, 0x100000, 0 } }, 2, "GR_TEXFLAG_TEXTURE_IDENTITY" },   // identity without an argument
        { { { 0, 0, -1, 0, 0 } }, 1, nullptr },                                  // fewer textures than expected
    };
    for (const auto & c : s_cases) {
        const std::vector<uint8_t> data = Amat(2, 0, 0, 0, c.layers);
        HGrMaterial m = GrMaterialCreateFromData((uint32_t)data.size(), data.data(), c.textures, m_tex, 0, nullptr, 0);
        EXPECT_FALSE(IGrMaterialIsValid(Mat(m)));
        EXPECT_FALSE(GrMaterialIsReady(m));
        // Taken for the case without a reason too, or its lines would be counted with a later
        // case.
        std::vector<std::wstring> lines = log.Take();
        if (c.why) {
            ASSERT_EQ(1u, lines.size());
            EXPECT_NE(std::wstring::npos, lines[0].find(std::wstring(c.why, c.why + strlen(c.why)))) << lines[0];
        }
        // The driver gets the default records for a pass it cannot be told.
        uint32_t counts[2], last;
        DdiStage stages[DDI_STAGES_MAX];
        // strcmp is nonzero for a different string, so this block is skipped for the texture index
        // case as well as for the null reason. In the others the call returns 0 but still reports
        // two records.
        if (c.why && strcmp(c.why, "texture index out of range")) {
            EXPECT_EQ(0u, Pass(m, 0, counts, DDI_STAGES_MAX, stages, &last));
            EXPECT_EQ(2u, counts[0]);
        }
        GrMaterialDestroy(m);
    }
}

TEST_F(BinaryMaterialTest, GrmtChecksLogTheirLines) {
    CLogLines log;
    // Byte patches of the GRMT payload (at 16): ranges above 8 refuse the material;
    // texture types that differ from the set's are only logged.
    static const struct { unsigned at; uint8_t value; bool valid; const wchar_t * line; } s_cases[] = {
        { 16, 9, false, L"0:Material texArrayRange 9 invalid." },
        { 18, 9, false, L"0:Material texTransformRange 9 invalid." },
        { 22, 0x2, true, L"2:Embedded material texture types 0x2 don't match collage 0x0!" },
    };
    for (const auto & c : s_cases) {
        std::vector<uint8_t> data = Amat(2, 0, 0, 0, {});
        data[c.at] = c.value;
        HGrMaterial m = GrMaterialCreateFromData((uint32_t)data.size(), data.data(), 2, m_tex, 0, nullptr, 0);
        EXPECT_EQ(c.valid, IGrMaterialIsValid(Mat(m)) != 0) << c.line;
        // The whole list is compared, so an extra line fails just as a missing one does.
        EXPECT_EQ(std::vector<std::wstring>{ c.line }, log.Take());
        GrMaterialDestroy(m);
    }
}

TEST_F(BinaryMaterialTest, FilesLoadByPollOrWhenNeeded) {
    CLogLines log;
    const std::wstring missing = diskfile::TempPath(L"gmm");
    DeleteFileW(missing.c_str());
    HGrMaterial m = GrMaterialCreateFromFile(missing.c_str(), 0, nullptr, 0, nullptr, 0);
    // Several frame ends give the poll repeated chances, yet the missing file has to be logged
    // once and not once a frame.
    for (int i = 0; i < 3; ++i)
        GrDeviceEndFrame(m_device);
    EXPECT_FALSE(IGrMaterialIsValid(Mat(m)));
    const std::vector<std::wstring> lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"file not found")) << lines[0];
    GrMaterialDestroy(m);

    // An archive id with no archive: silent, and invalid.
    wchar_t idPath[FILE_ID_MAX_PATH];
    FileIdToPath(0x777, idPath);
    HGrMaterial byId = GrMaterialCreateFromFile(idPath, 0, nullptr, 0, nullptr, 0);
    EXPECT_FALSE(IGrMaterialIsValid(Mat(byId)));
    EXPECT_TRUE(log.Take().empty());
    GrMaterialDestroy(byId);

    // Two materials on one file share its entry; the poll or a waiting load takes it up.
    const std::vector<uint8_t> data = Amat(0, 0, 12, 0, {});
    const std::wstring path = diskfile::TempPath(L"gmf");
    ASSERT_TRUE(diskfile::Write(path, data.data(), data.size()));
    // Counts are compared with this starting value, so entries that existed before do not disturb
    // the test.
    const unsigned files = IGrMaterialFileCount();
    HGrMaterial a = GrMaterialCreateFromFile(path.c_str(), 0, nullptr, 0, nullptr, 0);
    HGrMaterial b = GrMaterialCreateFromFile(path.c_str(), 0, nullptr, 0, nullptr, 0x1);
    EXPECT_EQ(files + 1, IGrMaterialFileCount());
    EXPECT_TRUE(IGrMaterialIsValid(Mat(a))) << "needed now: a waiting load";
    EXPECT_EQ(2u, Mat(a)->m_sortOrder) << "sort code 12";
    GrDeviceEndFrame(m_device);
    EXPECT_TRUE(IGrMaterialIsValid(Mat(b)));
    GrMaterialDestroy(a);
    GrMaterialDestroy(b);
    // With both materials destroyed the shared entry has to be gone as well; a reference left
    // behind shows up here.
    EXPECT_EQ(files, IGrMaterialFileCount());

    // A file still being read when it is asked for is taken up by the frame-end poll,
    // with no waiting load; its texture types are checked against the set by name.
    std::vector<uint8_t> big = Amat(1, 0, 0, 0, {});
    big[22] = 0x1;
    // 4 << 20 is 4,194,304 bytes of padding. It makes the read long enough to be still pending
    // when the create call returns, which the next assertion needs.
    Chunk(&big, "PADS", std::vector<uint8_t>(4 << 20, 0x5A));
    const std::wstring bigPath = diskfile::TempPath(L"gml");
    ASSERT_TRUE(diskfile::Write(bigPath, big.data(), big.size()));
    const unsigned pending = IGrMaterialPendingCount();
    HGrMaterial later = GrMaterialCreateFromFile(bigPath.c_str(), 1, m_tex, 0, nullptr, 0);
    ASSERT_EQ(pending + 1, IGrMaterialPendingCount()) << "4 MB are still being read";
    unsigned frames = 0;
    // The deadline turns a read that never finishes into a failed check below instead of a hang.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         IGrMaterialPendingCount() > pending && std::chrono::steady_clock::now() < until; ++frames)
        GrDeviceEndFrame(m_device);
    EXPECT_EQ(pending, IGrMaterialPendingCount());
    EXPECT_LE(1u, frames);
    // Emptied before validity is asked for, so the single line taken afterwards must come from
    // that query and not from the poll.
    log.Take();
    EXPECT_TRUE(IGrMaterialIsValid(Mat(later)));
    const std::vector<std::wstring> typeLines = log.Take();
    ASSERT_EQ(1u, typeLines.size());
    EXPECT_NE(std::wstring::npos, typeLines[0].find(L"2:Material '" + bigPath + L"' texture types 0x1 don't match collage 0x0!"))
        << typeLines[0];
    GrMaterialDestroy(later);
    DeleteFileW(bigPath.c_str());

    // Headers that are refused keep the material without data.
    static const struct { std::vector<uint8_t> bytes; const wchar_t * reason; } s_bad[] = {
        { { 'A', 'M' }, L"No or insufficient data" },
        { { 'X', 'M', 'A', 'T', 4, 0, 0, 0 }, L"Incorrect signature" },
        { { 'A', 'M', 'A', 'T', 3, 0, 0, 0 }, L"Incorrect version" },
    };
    for (const auto & c : s_bad) {
        // Each case rewrites the same path. That works because the materials made from it earlier
        // are destroyed, so the next create reads the new bytes.
        ASSERT_TRUE(diskfile::Write(path, c.bytes.data(), c.bytes.size()));
        log.Take();
        HGrMaterial bad = GrMaterialCreateFromFile(path.c_str(), 0, nullptr, 0, nullptr, 0);
        EXPECT_FALSE(IGrMaterialIsValid(Mat(bad)));
        const std::vector<std::wstring> got = log.Take();
        ASSERT_EQ(1u, got.size());
        EXPECT_NE(std::wstring::npos, got[0].find(c.reason)) << got[0];
        GrMaterialDestroy(bad);
    }
    DeleteFileW(path.c_str());
}

// Valid data cut, flipped and bent at random, placed at the end of a readable page:
// refusal or sound records, never a fault.
TEST_F(BinaryMaterialTest, FuzzedDataIsRefusedOrSound) {
    const unsigned seed = FuzzSeed();
    // The seed repeats the sequence of edits, but the number of rounds depends on how many fit
    // into three seconds.
    std::printf("material fuzz seed %u (VD_FUZZ_SEED=%u repeats it)\n", seed, seed);
    SCOPED_TRACE(testing::Message() << "VD_FUZZ_SEED=" << seed);
    std::mt19937 random(seed);
    const std::vector<Layer> layers = { { 0, 0, 0, 0x1 | 0x4, 0 }, { 12, 1, -1, 0, 1 }, { 3, -3, 1, 0x400000, 0 } };
    const std::vector<uint8_t> valid = Amat(2, 2, 3, 0x1FF, layers);
    const uint32_t transforms[] = { 1, 2 };
    // Rounds only shorten the data or edit it in place, so it never outgrows this buffer.
    CPageEndBuffer page(valid.size() + 64);
    CLogLines log;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned round = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++round) {
        std::vector<uint8_t> data = valid;
        // The first rounds cut the data at each length from zero up. The valid data is 144 bytes:
        // 8 of header, 32 for GRMT, 92 for GRSN with three layers and 12 for the driver chunk.
        // Rounds 0 to 143 are therefore cuts, and the empty round 0 is skipped.
        if (round < valid.size())
            data.resize(round);
        else {
            const unsigned edits = 1 + random() % 4;
            for (unsigned e = 0; e < edits; ++e) {
                const size_t at = random() % data.size();
                switch (random() % 3) {
                    case 0: data[at] ^= (uint8_t)(1 << (random() % 8)); break;
                    case 1: data[at] = (uint8_t)random(); break;
                    // Writes a small word, from -8 to 55 when read as signed, which is in the
                    // range of plausible counts and offsets. Near the end, where four bytes do not
                    // fit, the edit does nothing.
                    default: if (at + 4 <= data.size()) { const uint32_t v = (uint32_t)random() % 64 - 8; memcpy(&data[at], &v, 4); } break;
                }
            }
        }
        if (data.empty())
            continue;
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The copy the material keeps is checked; the driver's chunk search reads at the page end.
        const uint8_t * placed = page.Place(data.data(), data.size());
        IGrMaterialFindChunk(placed, (uint32_t)data.size(), 0x53395844);
        HGrMaterial m = GrMaterialCreateFromData((uint32_t)data.size(), placed, 2, m_tex, 2, transforms, 0);
        const bool valid = IGrMaterialIsValid(Mat(m)) != 0;
        const bool hasLayers = IGrMaterialFindChunk(data.data(), (uint32_t)data.size(), GR_CHUNK_GRSN) != nullptr;
        // Pass writes at the index of the pass, which reaches 69 in the loop below, so 80 entries
        // are enough.
        uint32_t counts[80], last = 0;
        DdiStage stages[DDI_STAGES_MAX];
        for (uint32_t room : { 2u, 3u, 7u }) {
            for (uint32_t pass = 0; pass < 70; ++pass) {
                const uint32_t got = Pass(m, pass, counts, room, stages, &last);
                // Success is demanded only with the full room; with less, a refusal is accepted
                // too.
                if (room == DDI_STAGES_MAX && valid && hasLayers) {
                    ASSERT_EQ(1u, got) << "an accepted material compiles pass " << pass;
                }
                ASSERT_LE(counts[pass], room < 2 ? 2 : room);
                // The last flag ends the walk normally; the limit of 70 passes ends it if bent
                // data never reports a last pass.
                if (!got || last)
                    break;
            }
        }
        uint32_t flags, count;
        const uint32_t * table;
        for (uint32_t tag : { GR_CHUNK_GRMT, GR_CHUNK_GRSN, 0x53395844u }) {
            const uint8_t * chunk = (const uint8_t *)Cb().DdiShaderGetBinary(ShaderId(m), tag, &flags, &count, &table);
            if (chunk) {
                uint32_t found;
                // Reading the tag back shows that the pointer is at a real header of the chunk
                // that was asked for.
                memcpy(&found, chunk, 4);
                EXPECT_EQ(tag, found);
            }
        }
        GrMaterialDestroy(m);
        log.Take();
    }
}

} // namespace
