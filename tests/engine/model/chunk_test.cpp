// The chunk readers against the writer's files: every file reads to the result code the
// manifest gives (one file broken in each section, and the values a reader must
// refuse), the complete file holds what the manifest says, and the conversions of the
// stored values follow their tables.
#include <cmath>
#include "modeltest.h"

using namespace modeltest;

namespace {

class ChunkTest : public ModelTest {};

// The manifest holds flags and hashes as text, so the tests compare text with text. The form must
// match the writer's digit for digit: lower case and no leading zeros, so 34 becomes 0x22 and 0
// becomes 0x0.
std::string Hex (uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

TEST_F(ChunkTest, EachFileReadsToItsResultCode) {
    unsigned checked = 0;
    for (const std::string & file : m_manifest.Files()) {
        // A negative number means that the manifest gives no code for that chunk. A file with
        // neither code is skipped and not counted; a file with one has only that one compared.
        const long long geometry = m_manifest.Number(file, "geometry");
        const long long skeleton = m_manifest.Number(file, "skeleton");
        if (geometry < 0 && skeleton < 0)
            continue;
        // The log must be watched before the records are made: the chunks are read while CRecords
        // is constructed, and the failure line is written then.
        CLogLines log;
        CRecords records(File(file), modelfiles::Read(Wide(file)));
        ASSERT_TRUE(records.opened) << file;
        if (geometry >= 0) {
            EXPECT_EQ(geometry, records.geometryResult) << file;
        }
        if (skeleton >= 0) {
            EXPECT_EQ(skeleton, records.skeletonResult) << file;
        }
        // A refused chunk is logged with its code and leaves its record empty.
        if (records.geometryResult) {
            // The expected line is built from the manifest's code, not from the result. A geometry
            // chunk that fails in a file with only a skeleton code is therefore caught here as
            // well, since the text then asks for a negative number.
            EXPECT_TRUE(log.Saw(L"Model: load failed on '" + File(file) + L"' (" + std::to_wstring(geometry) + L")"))
                << file;
            EXPECT_EQ(0u, records.geometry->ComponentCount()) << file;
        }
        if (records.skeletonResult) {
            EXPECT_FALSE(records.skeleton->IsValid()) << file;
        }
        ++checked;
    }
    // Without this the test would pass on an empty or badly parsed manifest, where the loop
    // compares nothing.
    EXPECT_GT(checked, 60u);
}

TEST_F(ChunkTest, CompleteFileHoldsWhatTheManifestSays) {
    const std::string file = "Full.mdl";
    CRecords records(File(file), modelfiles::Read(L"Full.mdl"));
    // Both chunks must have been read before going on, because a refused chunk leaves its record
    // empty and the code below indexes straight into the runs.
    ASSERT_EQ(0u, records.geometryResult);
    ASSERT_EQ(0u, records.skeletonResult);
    const GeomData & g = records.geometry->d;
    const SkelData & s = records.skeleton->d;
    const struct { const char * name; uint32_t value; } counts[] = {
        { "lights", g.lightCount }, { "lighttracks", g.lightTracks.count }, { "layered", g.layeredCount },
        { "layers", g.layerCount }, { "binary", g.binaryCount }, { "cloths", g.cloths.count },
        { "lightnings", g.lightnings.count }, { "meshes", g.meshCount }, { "collision", g.collisionCount },
        { "extra", g.extraCollision.count }, { "streaks", g.streakCount }, { "segments", g.segmentCount },
        { "vislists", g.visLists.count }, { "clouds", g.clouds.count }, { "emitters", g.clouds.emitterCount },
        { "bones", s.boneCount }, { "sequences", s.sequenceCount }, { "attach", s.attachCount },
        { "markers", s.markerCount }, { "textracks", s.texTrackCount }, { "colortracks", s.colorTracks.count },
        { "soundevents", s.soundEventCount }, { "spawns", s.spawnCount },
    };
    for (const auto & count : counts)
        EXPECT_EQ(m_manifest.Count(file, count.name), count.value) << count.name;
    EXPECT_EQ(m_manifest.Number(file, "boneneed"), g.boneNeed);
    // Read from disk: flag 0x40 besides what the file's parts and layers give.
    EXPECT_EQ(m_manifest.Number(file, "geomflags") | MODEL_GEOMETRY_FLAG_FROM_DISK, g.geometryFlags);
    EXPECT_EQ(m_manifest.Number(file, "skelflags"), s.skeletonFlags);

    // A layer line begins with the layer's own number, so the order of the lines does not matter.
    // The number is checked against the layer count before it is used as an index. The third value
    // is parsed as signed, the flags and hashes stay text.
    for (const auto & line : m_manifest.Lines(file, "layer")) {
        const unsigned i = std::stoul(line[0]);
        ASSERT_LT(i, g.layerCount);
        const Layer & layer = g.layers[i];
        EXPECT_EQ(line[1], Hex(layer.texFlags)) << "layer " << i;
        EXPECT_EQ(std::stoi(line[2]), layer.texArray) << "layer " << i;
        EXPECT_EQ(line[3], Hex(layer.hash)) << "layer " << i;
        EXPECT_EQ(std::stoul(line[4]), layer.texOp) << "layer " << i;
        EXPECT_EQ(line[5], Hex(layer.texPathIndex)) << "layer " << i;
        EXPECT_EQ(line[6], Hex(layer.texArg)) << "layer " << i;
    }
    for (const auto & line : m_manifest.Lines(file, "material")) {
        const unsigned i = std::stoul(line[0]);
        // Materials are numbered through both runs, the layered ones first. With 3 layered
        // materials, number 2 is layered[2] and number 4 is binary[1]. A sort order is compared
        // for the layered ones only.
        const bool layered = i < g.layeredCount;
        const uint32_t flags = layered ? g.layered[i].flags : g.binary[i - g.layeredCount].flags;
        const uint32_t flags2 = layered ? g.layered[i].flags2 : g.binary[i - g.layeredCount].flags2;
        EXPECT_EQ(line[1], Hex(flags)) << "material " << i;
        EXPECT_EQ(line[2], Hex(flags2)) << "material " << i;
        if (layered) {
            EXPECT_EQ(std::stoul(line[3]), g.layered[i].sortOrder) << "material " << i;
        }
    }
    // Emitters by their key byte, with their clouds and places within them.
    const auto & emitters = m_manifest.Lines(file, "emitters")[0];
    // The line holds three blocks of n values, with the clouds in the second and the places within
    // them in the third. For n = 4, emitter 1 has its cloud at 5 and its place at 9.
    const uint32_t n = g.clouds.emitterCount;
    ASSERT_EQ(3 * n, emitters.size());
    for (uint32_t e = 0; e < n; ++e) {
        EXPECT_EQ(std::stoul(emitters[n + e]), g.clouds.emitterCloud[e]) << "emitter " << e;
        EXPECT_EQ(std::stoul(emitters[2 * n + e]), g.clouds.emitterIndex[e]) << "emitter " << e;
        // Emitter records are 80 bytes long with the key at byte 16. The keys must not fall from
        // one record to the next; equal neighbours are fine, and the first is compared with 0.
        EXPECT_LE(e ? g.clouds.emitters[80 * (e - 1) + 16] : 0, g.clouds.emitters[80 * e + 16]);
    }
    for (const auto & line : m_manifest.Lines(file, "cylinder")) {
        const Cylinder & c = s.cylinders[std::stoul(line[0])];
        EXPECT_FLOAT_EQ(std::stof(line[1]), c.radius);
        EXPECT_FLOAT_EQ(std::stof(line[2]), c.top);
        EXPECT_FLOAT_EQ(std::stof(line[3]), c.bottom);
    }
    // The distance is worked out in floating point and the manifest holds it as decimal text,
    // hence a tolerance instead of equality.
    EXPECT_NEAR(std::stod(m_manifest.Lines(file, "impostor")[0][0]), s.impostorDistance, 0.01);
    for (const auto & line : m_manifest.Lines(file, "sequence")) {
        const Sequence & q = s.sequences[std::stoul(line[0])];
        EXPECT_EQ(std::stoul(line[1]), q.id);
        EXPECT_EQ(std::stoul(line[2]), q.fileIndex);
        EXPECT_EQ(std::stoul(line[3]), q.start);
        EXPECT_EQ(std::stoul(line[4]), q.end);
        EXPECT_EQ(std::stoul(line[5]), q.markerCount);
    }
    const auto & keys = m_manifest.Lines(file, "attach")[0];
    // The sizes must agree first, as the loop indexes the manifest's keys by the record's count.
    // Each attach point takes 24 bytes with its key in the first four, so point 2 is read at byte
    // 48.
    ASSERT_EQ(keys.size(), s.attachCount);
    for (uint32_t a = 0; a < s.attachCount; ++a)
        EXPECT_EQ(keys[a], Hex(MdlU32(s.attachPoints + 24 * a)));
    EXPECT_EQ(m_manifest.Number(file, "names", 1), g.textureNames.count);
    EXPECT_EQ(std::stoul(m_manifest.Lines(file, "names")[1][1]), s.soundNames.count);
    // Light track key times became model time; the lineage file was loaded and held.
    const uint8_t * track = g.lightTracks.items[0];
    EXPECT_EQ(0, MdlI32(track + 24));
    EXPECT_EQ(50000, MdlI32(track + 28));
    ASSERT_EQ(1u, records.skeleton->m_lineage.Count());
    EXPECT_TRUE(records.skeleton->m_lineage[0]->IsValid());
    EXPECT_EQ(1, records.skeleton->m_lineage[0]->m_instanceCount);
    // The extra collision items are read (and kept), not refused.
    EXPECT_EQ(7u, MdlU32(g.extraCollision.items[0]));
}

TEST_F(ChunkTest, CylindersByLayer) {
    // Without entries every layer is 36 wide and 72 high; one entry for layer 0 alone
    // gives layers 1 and 2 its values.
    CRecords empty(File("Empty.mdl"), modelfiles::Read(L"Empty.mdl"));
    for (const Cylinder & c : empty.skeleton->d.cylinders) {
        EXPECT_EQ(36, c.radius);
        EXPECT_EQ(72, c.top);
        EXPECT_EQ(0, c.bottom);
    }
    CRecords cube(File("Cube.mdl"), modelfiles::Read(L"Cube.mdl"));
    for (const Cylinder & c : cube.skeleton->d.cylinders) {
        EXPECT_EQ(1.5f, c.radius);
        EXPECT_EQ(1.0f, c.top);
        EXPECT_EQ(-1.0f, c.bottom);
    }
}

// The list is dropped whole: the count is 0 and the pointer null, with no names kept from before
// the point where it breaks off.
TEST_F(ChunkTest, UnterminatedNameListIsEmpty) {
    CRecords records(File("Unterminated.mdl"), modelfiles::Read(L"Unterminated.mdl"));
    EXPECT_EQ(0u, records.geometry->d.textureNames.count);
    EXPECT_EQ(nullptr, records.geometry->d.textureNames.names);
}

TEST_F(ChunkTest, ImpostorOfSmallAndFlatModels) {
    // Below 300 coarse indices (and one part) or less than 2 high: no impostor.
    const struct { const char * file; bool kept; } cases[] = {
        { "Small299.mdl", false }, { "Small300.mdl", true }, { "Flat.mdl", false }, { "Full.mdl", true },
    };
    // The table is held against both sides, the flag the reader sets and the second value of the
    // writer's impostor line, so a rule changed on one side alone shows up here.
    for (const auto & c : cases) {
        CRecords records(File(c.file), modelfiles::Read(Wide(c.file)));
        EXPECT_EQ(c.kept, (records.skeleton->d.skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0) << c.file;
        EXPECT_EQ(c.kept, m_manifest.Number(c.file, "impostor", 1) == 1) << c.file;
    }
}

// The operation bits 0x1 and 0x2 and the argument pairs 0x4 with 0x8 and 0x800 with 0x1000 depend
// on each other: a pair with both bits set counts as none, and an operation needs an argument to
// survive. So 0xA becomes 0x22, while 0xB becomes 0. The bits in the last rows simply move.
TEST(ModelConversions, TextureFlags) {
    const struct { uint32_t file, converted; } cases[] = {
        { 0x0002 | 0x0008, 0x2 | 0x20 },            // operation with a colour argument
        { 0x0001, 0 },                              // an operation without an argument is dropped
        { 0x0008, 0 },                              // an argument without an operation too
        { 0x0003 | 0x0008, 0 },                     // both operations cancel
        { 0x0002 | 0x0004 | 0x0008, 0 },            // both colour arguments cancel, leaving none
        { 0x0001 | 0x0800 | 0x1000, 0 },            // both alpha arguments cancel
        { 0x0001 | 0x0800, 0x1 | 0x10 },
        { 0x0010 | 0x0040 | 0x2000, 0x200000 | 0x800 | 0x4000 },
        { 0x10000 | 0x8000 | 0x4000, 0x80000 | 0x20000 | 0x8000 },
        { 0x0020 | 0x0080 | 0x0100 | 0x0200 | 0x0400, 0x40000 | 0x80 | 0x100 | 0x200 | 0x400 },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.converted, MdlConvertTexFlags(c.file)) << std::hex << c.file;
}

TEST(ModelConversions, MaterialFlagsAndTables) {
    const struct { uint32_t h, flags, flags2; } materials[] = {
        { 0x01, 0x80, 0 }, { 0x02, 0x20000, 0x2 }, { 0x04, 0x80000, 0 }, { 0x06, 0xE0000, 0x2 },
        { 0x08, 0x40, 0 }, { 0x30, 0, 0xC }, { 0x3F, 0xE00C0, 0xE },
    };
    // Bits mostly add up, but 0x02 and 0x04 together give more than their sum: 0x20000 and 0x80000
    // make 0xA0000, while 0x06 must give 0xE0000, so 0x40000 appears only for the pair.
    for (const auto & m : materials) {
        uint32_t flags, flags2;
        MdlConvertMtlFlags(m.h, &flags, &flags2);
        EXPECT_EQ(m.flags, flags) << std::hex << m.h;
        EXPECT_EQ(m.flags2, flags2) << std::hex << m.h;
    }
    // The position in the table is the stored value: 1 becomes 3 and 12 becomes 6. Values 13 and
    // 14 are there to show that numbers past the last known operation give 0.
    const uint32_t ops[] = { 0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6, 0, 0 };
    for (uint32_t v = 0; v < ARRSIZE(ops); ++v)
        EXPECT_EQ(ops[v], MdlConvertTexOp(v)) << v;
    const uint32_t orders[] = { 0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15, 0 };
    for (uint32_t v = 0; v < ARRSIZE(orders); ++v)
        EXPECT_EQ(orders[v], MdlConvertSortOrder(v)) << v;
    // Arguments: none or a blit slot, bit 0x20 kept; slot 4 only with bit 7 of the path.
    const struct { uint32_t file, path, arg; } args[] = {
        { 0, 0, 6 }, { 1, 0, 0 }, { 4, 0, 3 }, { 5, 0, 6 }, { 5, 0x80, 4 }, { 6, 0, 5 }, { 7, 0, 6 },
        { 0x21, 0, 0x20 }, { 0x3F, 0, 6 },
    };
    // An argument that ends up as none loses bit 0x20 too: 0x21 is slot 0 with the bit kept,
    // giving 0x20, but 0x3F gives plain 6.
    for (const auto & a : args)
        EXPECT_EQ(a.arg, MdlConvertTexArg(a.file, a.path)) << a.file << " path " << a.path;
    // Stored kinds 3 and 4 change places, and 5 and 6 fall back to 4.
    const uint32_t kinds[] = { 0, 1, 2, 4, 3, 4, 4 };
    for (uint32_t v = 0; v < ARRSIZE(kinds); ++v)
        EXPECT_EQ(kinds[v], MdlConvertEmitterKind(v)) << v;
    // Vertex formats: bits 0-3 stay, 4-11 move to 8-15, 12-13 to 4-5.
    EXPECT_EQ(0x105u, MdlConvertVertexFormat(0x15));
    // With all fourteen bits set, bits 0-3 give 0xF, bits 4-11 give 0xFF00 and bits 12-13 give
    // 0x30, together 0xFF3F.
    EXPECT_EQ(0xFF3Fu, MdlConvertVertexFormat(0x3FFF));
    EXPECT_EQ(0x107u, MdlConvertVertexFormat(0x17));
}

TEST(ModelConversions, DefaultImpostorDistance) {
    // 72 x 5.2083335 / 0.767327 is about 488.7: clamped to 3000; the top wins when higher.
    EXPECT_EQ(3000.0f, MdlDefaultImpostorDistance({ 36, 72, 0 }));
    EXPECT_NEAR(1000 * 5.2083335 / 0.767327, MdlDefaultImpostorDistance({ 10, 1000, 0 }), 0.01);
    // A radius counts as a diameter: 2 x 500 is 1000, more than the top of 10, so the distance is
    // the same 6787.6 as for a top of 1000.
    EXPECT_NEAR(1000 * 5.2083335 / 0.767327, MdlDefaultImpostorDistance({ 500, 10, 0 }), 0.01);
    // A diameter of 10000 would give about 67876, which is cut to the upper limit of 16000.
    EXPECT_EQ(16000.0f, MdlDefaultImpostorDistance({ 5000, 0, 0 }));
}

TEST(ModelConversions, EffectRecords) {
    EffectLayer layers[] = { { 1, 0x0002 | 0x0008, -3 }, { 12, 0x0001, 0 }, { 2, 0, -4 }, { 3, 0, 0 } };
    // The records are converted in place and in order. The third one, with -4, is refused and ends
    // the walk, by which time the first two are already converted: operation 1 became 3 and 12
    // became 6, and the lone operation flag of the second was dropped.
    EXPECT_FALSE(MdlConvertEffectRecords(ARRSIZE(layers), layers));
    EXPECT_EQ(3u, layers[0].texOp);
    EXPECT_EQ(0x22u, layers[0].texFlags);
    EXPECT_EQ(6u, layers[1].texOp);
    EXPECT_EQ(0u, layers[1].texFlags);
    EXPECT_EQ(2u, layers[2].texOp) << "records from the refused one on are left as they were";
    EXPECT_EQ(3u, layers[3].texOp);
}

} // namespace
