// Expansion of stored model files: the two codings, the packed vectors, coordinate runs
// and rotations, the chunk map with its failure report, the stored writer files
// expanded and loaded, the two-call form, two threads on one file, the loader's
// expansion of a file without stream 2, and seeded fuzz of stored chunks.
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include "base/rtl/err.h"
#include "modeltest.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlexpand.h"
#include "engine/model/mesh.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "support/pageend.h"

using namespace modeltest;

namespace {

typedef std::vector<uint8_t> Bytes;

// Appends the four bytes in the machine's own order, which on Windows is little-endian. The low
// byte therefore comes first, and a chunk id or size written here can be read back with MdlU32.
void Put32 (Bytes * out, uint32_t v) {
    out->insert(out->end(), (const uint8_t *)&v, (const uint8_t *)&v + 4);
}

// Keeps the low 16 bits of the value. A negative run base cast to uint16_t, such as -1, is
// therefore stored as 0xFFFF.
void Put16 (Bytes * out, uint32_t v) {
    const uint16_t w = (uint16_t)v;
    out->insert(out->end(), (const uint8_t *)&w, (const uint8_t *)&w + 2);
}

void PutF (Bytes * out, float v) {
    out->insert(out->end(), (const uint8_t *)&v, (const uint8_t *)&v + 4);
}

// Lets a test write a run of 32-bit fields as one literal. Words({ 2, 0 }), for example, is eight
// bytes: 2, 0, 0, 0, 0, 0, 0, 0.
Bytes Words (std::initializer_list<uint32_t> words) {
    Bytes out;
    for (uint32_t w : words)
        Put32(&out, w);
    return out;
}

// Takes the first operand by value, so the caller's bytes stay as they were and nested calls can
// build a chunk piece by piece.
Bytes Concat (Bytes a, const Bytes & b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Chunk {
    uint32_t id;
    Bytes    data;
};

// Writes the tag and a one-byte type, five bytes in all, then id, size and data for each chunk
// with no padding between them. The tests pass 2 for a model and 5 for an animation file. ChunksOf
// depends on the same layout.
Bytes Container (unsigned type, const std::vector<Chunk> & chunks) {
    Bytes out = { 'f', 'f', 'v', 'r', (uint8_t)type };
    for (const Chunk & c : chunks) {
        Put32(&out, c.id);
        Put32(&out, (uint32_t)c.data.size());
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    return out;
}

// The inverse of Container, also used on expanded streams. It starts behind the five header bytes
// and stops at the first chunk whose size runs past the data. An id met twice keeps the last one's
// bytes. A chunk of size 0 still gets an entry, so count() tells an empty chunk from an absent
// one.
std::map<uint32_t, Bytes> ChunksOf (const Bytes & data) {
    std::map<uint32_t, Bytes> chunks;
    for (size_t at = 5; at + 8 <= data.size(); ) {
        const uint32_t id = MdlU32(&data[at]), size = MdlU32(&data[at + 4]);
        if (at + 8 + size > data.size())
            break;
        chunks[id] = Bytes(data.begin() + at + 8, data.begin() + at + 8 + size);
        at += 8 + (size_t)size;
    }
    return chunks;
}

// The chunks a source container expands to, with MdlBloatExpand's result.
struct Expansion {
    int                        result;
    std::map<uint32_t, Bytes>  model, collision;
};

// Runs the expansion on containers in memory, with no archive involved, and saves both results so
// that ChunksOf can take them apart again. Both outputs are created with the model type, whatever
// type the source has.
Expansion Expand (const Bytes & stored) {
    HRiff source = RiffOpen(RIFF_OPEN_USE_BUFFER, (unsigned)stored.size(), stored.data());
    HRiff model = RiffCreate(MDL_RIFF_TYPE_MODEL), collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
    Expansion out;
    // The name is used for reporting: the log lines that the chunk tests compare quote
    // 'stored.mdl'.
    out.result = MdlBloatExpand(L"stored.mdl", source, model, collision);
    CByteArray m, c;
    RiffSave(model, &m);
    RiffSave(collision, &c);
    out.model = ChunksOf(Bytes(m.Ptr(), m.Ptr() + m.Count()));
    out.collision = ChunksOf(Bytes(c.Ptr(), c.Ptr() + c.Count()));
    RiffClose(model);
    RiffClose(collision);
    RiffClose(source);
    return out;
}

//===========================================================================
// Stored geometry and skeleton chunks built here
//===========================================================================
// A stored geometry header: version 38, the section flags and the two error limits.
Bytes GeometryHeader (uint32_t sections, float middle = 0, float coarsest = 0) {
    // Six words fill bytes 0 to 23 and the resize adds zeros up to the fixed 48. Tests patch
    // further fields by offset: byte 24 is the layered material count and the word at 36 holds the
    // class flags. Word 2, the section flags, decides which sections are expected behind the
    // header.
    Bytes h = Words({ 38, 0, sections, 0, 0, 0 });
    h.resize(48);
    // The limits sit at offsets 40 (middle level) and 44 (coarsest level). With both 0 no reduced
    // level is built, which is what tests of other features rely on.
    memcpy(&h[40], &middle, 4);
    memcpy(&h[44], &coarsest, 4);
    return h;
}

// A stored mesh of one coordinate set and one group over V vertices.
struct MeshSpec {
    // The defaults describe the smallest mesh the tests use: one triangle over three vertices in
    // one group with one bone. A test changes the single property it is about and keeps the rest
    // valid.
    std::vector<uint16_t> indices = { 0, 1, 2 };
    unsigned vertices = 3;
    // Each pair is a run length and a whole-number base. The run's base is added to the fractions
    // of as many coordinates as its length says, so { 3, 0 } covers the three default vertices
    // with base 0.
    std::vector<std::pair<uint16_t, int16_t>> uRuns = { { 3, 0 } }, vRuns = { { 3, 0 } };
    std::vector<uint16_t> uFractions = { 0, 0, 0 };
    std::vector<uint16_t> groupSizes = { 3 };
    // groupTable holds the number of bones of each group, and boneTable the bones of the groups
    // one after another. The length of boneTable must equal the sum of groupTable: 1 and one entry
    // here.
    std::vector<uint8_t>  groupTable = { 1 }, boneTable = { 0 };
    std::vector<uint16_t> seams;
    uint32_t flags = 0;
    unsigned gridSide = 0;     // not 0: the vertices lie on a flat grid of this side, 1 apart
};

// Serializes the mesh in stored order: eight counts, indices, positions, packed normals,
// coordinate runs, fractions, group sizes, group table, bone table, seams. Nothing is validated,
// because MeshesRefused needs to write meshes that break the rules.
Bytes StoredMesh (const MeshSpec & m) {
    const unsigned V = m.vertices;
    // The counts are taken from the vectors themselves, so an inconsistent mesh comes from vectors
    // that disagree with each other, not from a wrong count. The constant 1 is the single
    // coordinate set.
    Bytes out = Words({ m.flags, 0, (uint32_t)m.indices.size(), V, 1, (uint32_t)m.groupSizes.size(),
                        (uint32_t)m.boneTable.size(), (uint32_t)m.seams.size() });
    for (uint16_t i : m.indices)
        Put16(&out, i);
    for (unsigned v = 0; v < V; ++v) {
        // Without a grid the position is made from remainders, which scatters the vertices: vertex
        // 8 lands at (1, 1, 2), from 8 % 7, 8 / 7 and 8 % 3. On a grid of side 12, vertex 13 lands
        // at (1, 1, 0).
        PutF(&out, (float)(m.gridSide ? v % m.gridSide : v % 7));
        PutF(&out, (float)(m.gridSide ? v / m.gridSide : v / 7));
        PutF(&out, (float)(m.gridSide ? 0 : v % 3));
    }
    // In memory the low word 0x8000 comes first and 0x4000 second. That is the first pair decoded
    // in UnitVectors, so the normal is (0, 0, 1) up to rounding.
    for (unsigned v = 0; v < V; ++v)
        Put32(&out, 0x40008000);         // (0, 0, 1)
    // Both run counts come before the run data. After them come the lengths of u, the lengths of
    // v, the bases of u and the bases of v, as four separate arrays and not as pairs.
    Put16(&out, (uint32_t)m.uRuns.size());
    Put16(&out, (uint32_t)m.vRuns.size());
    for (auto & r : m.uRuns) Put16(&out, r.first);
    for (auto & r : m.vRuns) Put16(&out, r.first);
    for (auto & r : m.uRuns) Put16(&out, (uint16_t)r.second);
    for (auto & r : m.vRuns) Put16(&out, (uint16_t)r.second);
    // Fractions are interleaved, u then v, for each vertex. Vertices beyond the end of uFractions
    // get 0, so the 144-vertex grid can keep the default list of three; v is 0 throughout.
    for (unsigned v = 0; v < V; ++v) {
        Put16(&out, v < m.uFractions.size() ? m.uFractions[v] : 0);
        Put16(&out, 0);
    }
    for (uint16_t g : m.groupSizes) Put16(&out, g);
    out.insert(out.end(), m.groupTable.begin(), m.groupTable.end());
    out.insert(out.end(), m.boneTable.begin(), m.boneTable.end());
    // A seam record is 12 bytes: the vertex index in the first two and ten zeros here.
    // LevelsKeptBelowNineTenths builds the same records by hand.
    for (uint16_t s : m.seams) {
        Put16(&out, s);
        out.resize(out.size() + 10);
    }
    return out;
}

// A geometry chunk with just the mesh section (flag 0x8), whose first word is the number of
// meshes. The two limits go to the header and decide whether reduced index lists are built.
Bytes MeshChunk (const MeshSpec & m, float middle = 0, float coarsest = 0) {
    return Concat(Concat(GeometryHeader(0x8, middle, coarsest), Words({ 1 })), StoredMesh(m));
}

// Places the chunk so that its last byte is the last accessible one; a parser that reads one byte
// too far faults instead of passing unnoticed. The buffer is asked for one byte more than the
// chunk, so the requested size is at least 1 even for an empty chunk. The flags are dropped.
int ExpandGeometry (const Bytes & chunk, CByteArray * out) {
    CPageEndBuffer page(chunk.size() + 1);
    const uint8_t * at = page.Place(chunk.data(), chunk.size());
    uint32_t flags;
    return MdlExpandGeometry(at, at + chunk.size(), out, &flags);
}

// The u of every vertex of the first expanded mesh (format position, normal, set 0).
std::vector<float> ExpandedU (const CByteArray & out) {
    // The mesh starts with a 36-byte header, followed by the full index list and then vertices of
    // 32 bytes: position 12, normal 12, u at offset 24, v at 28. This holds when no reduced level
    // was built, since a reduced list would lie between the full list and the vertices.
    const uint8_t * mesh = out.Ptr() + MDL_GEOMETRY_HEADER_BYTES;
    const uint32_t I = MdlWord(mesh, 1), V = MdlWord(mesh, 4);
    const uint8_t * vertices = mesh + 36 + 2 * I;
    std::vector<float> u;
    for (uint32_t v = 0; v < V; ++v)
        u.push_back(MdlF32(vertices + 32 * v + 24));
    return u;
}

// A stored skeleton header: version 38, the section flags, L cylinders, Q sequences.
Bytes SkeletonHeader (uint32_t sections, uint32_t sequences, uint32_t classFlags = 0) {
    // Eight words and zeros up to the fixed 44 bytes. Word 3 (offset 12) is the model signature
    // that StoredSkeletonChunk can replace, word 6 the sequence count and word 7 the class flags.
    // The cylinder count in word 5 stays 0, so no cylinders are expected behind the header.
    Bytes h = Words({ 38, 0, sections, 0x5151, 0x6262, 0, sequences, classFlags });
    h.resize(44);
    return h;
}

// Builds a 22-byte stored record: id, two more words, the first and end marker, then 8 bytes. The
// expanded record has one byte more, a file index in front, which is why CombinedSequences finds
// the id at offset 1 and the markers at 13 and 14.
Bytes StoredSequence (uint32_t id, uint8_t first = 0, uint8_t end = 0) {
    Bytes s = Words({ id, 0, 1000 });
    s.push_back(first);
    s.push_back(end);
    PutF(&s, 1.0f);
    Put32(&s, 0);
    return s;
}

// What the skeleton tests look at after a direct call. The cylinder bytes, the joined count and
// the joined names that the expansion also returns are discarded by ExpandSkeleton.
struct SkeletonResult {
    int      result;
    Bytes    chunk;
    uint32_t classFlags, cylinders;
};

// Like ExpandGeometry, it places the input against the end of an accessible page, so a read past
// the chunk faults.
SkeletonResult ExpandSkeleton (const Bytes & stored) {
    CPageEndBuffer page(stored.size() + 1);
    const uint8_t * at = page.Place(stored.data(), stored.size());
    CByteArray out, cylinders, names;
    SkeletonResult r;
    uint32_t joined;
    r.result = MdlExpandSkeleton(at, at + stored.size(), &out, L"skeleton.mdl", &r.classFlags, &r.cylinders,
        nullptr, &cylinders, &joined, &names);
    r.chunk.assign(out.Ptr(), out.Ptr() + out.Count());
    return r;
}

// The expanded skeleton chunk's parts, walked as its layout lays them out.
const uint8_t * BonesOf (const Bytes & chunk, uint32_t * count) {
    // Two blocks of variable size lie between the header and the bones: 16 bytes for each item
    // counted at offset 20 and 24 bytes for each counted at offset 52. Both must be skipped before
    // the pointer is right. The bone count itself is at offset 44.
    const uint8_t * h = chunk.data();
    *count = MdlU32(h + 44);
    return h + MDL_SKELETON_HEADER_BYTES + 16 * MdlU32(h + 20) + 24 * MdlU32(h + 52);
}

// Rotation key `key` of bone `bone` (x y z w), or nothing.
std::vector<float> RotationKey (const Bytes & chunk, unsigned bone, unsigned key) {
    // The bones come as an array of 16-byte records followed by one track block per bone. The
    // blocks differ in length, so reaching one means walking over those before it. A bone or key
    // outside the range gives an empty vector, and callers check the size before they use it.
    uint32_t count;
    const uint8_t * at = BonesOf(chunk, &count);
    at += 16 * count;
    for (unsigned b = 0; b < count; ++b) {
        // Three 16-bit counts open a block. The first kind of key takes 16 bytes, a rotation 20 (4
        // of time, 16 of quaternion) and the third kind 16.
        const unsigned t = MdlU16(at), r = MdlU16(at + 2), s = MdlU16(at + 4);
        at += 6 + 16 * t;
        if (b == bone) {
            if (key >= r)
                return {};
            // The rotation times are stored together ahead of the quaternions, hence the jump over
            // 4 * r. With two keys of the first kind and three rotations, rotation 1 begins 6 + 32
            // + 12 + 16 = 66 bytes into the block.
            const uint8_t * q = at + 4 * r + 16 * key;
            return { MdlF32(q), MdlF32(q + 4), MdlF32(q + 8), MdlF32(q + 12) };
        }
        at += 20 * r + 16 * s;
    }
    return {};
}

// After the bones: the visibility tracks, the markers, the sequences.
const uint8_t * MarkersOf (const Bytes & chunk) {
    // Walks the same bone blocks as RotationKey, then the visibility tracks counted at offset 56.
    // A track is 12 bytes plus 4 for each key, with its key count at offset 4. The result points
    // at the marker times and is only right if every count before it is.
    uint32_t count;
    const uint8_t * at = BonesOf(chunk, &count);
    at += 16 * count;
    for (unsigned b = 0; b < count; ++b)
        at += 6 + 16 * MdlU16(at) + 20 * MdlU16(at + 2) + 16 * MdlU16(at + 4);
    for (uint32_t v = MdlU32(chunk.data() + 56); v; --v)
        at += 12 + 4 * MdlU32(at + 4);
    return at;
}

// "id:file:first:end" of each sequence.
std::vector<std::string> CombinedSequences (const Bytes & chunk) {
    // A marker takes five bytes in total, four of time and one more, so 5 times the 16-bit count
    // at offset 60 leads to the sequences. Their number is the word at offset 24.
    const uint8_t * at = MarkersOf(chunk) + 5 * MdlU16(chunk.data() + 60);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < MdlU32(chunk.data() + 24); ++i, at += MDL_SEQUENCE_BYTES)
        out.push_back(std::to_string(MdlU32(at + 1)) + ":" + std::to_string(at[0]) + ":" + std::to_string(at[13])
                      + ":" + std::to_string(at[14]));
    return out;
}

std::vector<std::string> CombinedMarkers (const Bytes & chunk) {
    // The marker times form one array with the single bytes behind it, so the step from one time
    // to the next is 4 and not 5.
    const uint8_t * at = MarkersOf(chunk);
    std::vector<std::string> out;
    for (unsigned i = 0; i < MdlU16(chunk.data() + 60); ++i)
        out.push_back(std::to_string(MdlU32(at + 4 * i)));
    return out;
}

//===========================================================================
// The archive the stored files live in
//===========================================================================
class BloatTest : public ArchiveModelTest {
protected:
    // Copies a whole stream out of the archive. A missing stream and an empty one both give an
    // empty vector, so tests that must tell them apart use FileExists or assert that the result is
    // not empty. The copy is made before the unlock, after which the pointer is no longer used.
    static Bytes ReadStream (uint32_t fileId, unsigned stream) {
        HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file)
            return Bytes();
        unsigned bytes = 0;
        const void * data = FileLock(file, &bytes);
        Bytes out((const uint8_t *)data, (const uint8_t *)data + bytes);
        FileUnlock(file, data);
        FileClose(file);
        return out;
    }
    // Every stored writer file in stream 0 of its id; the list in manifest order.
    std::vector<std::pair<std::string, uint32_t>> StoreWriterFiles () {
        std::vector<std::pair<std::string, uint32_t>> files;
        for (const std::string & name : m_manifest.Files()) {
            // A negative number marks a file without a stored id, and such files are skipped. The
            // first "stored" number is the file id; the second, read with index 1 further down, is
            // the container type.
            if (m_manifest.Number(name, "stored") < 0)
                continue;
            const uint32_t fileId = (uint32_t)m_manifest.Number(name, "stored");
            StoreStream(nullptr, fileId, MDL_STREAM_STORED, modelfiles::Read(Wide(name)));
            files.push_back({ name, fileId });
        }
        return files;
    }
    // Passing null instead of a state pointer asks for the form that does the whole expansion in
    // one call, images included. AnimationFileInTwoCalls covers the other form.
    static int BloatStored (uint32_t fileId) {
        const Bytes stored = ReadStream(fileId, MDL_STREAM_STORED);
        return MdlBloat(fileId, (unsigned)stored.size(), stored.data(), nullptr);
    }
};

//===========================================================================
// Codings
//===========================================================================
TEST(BloatCoding, SignedDeltaWords) {
    // Each case is decoded against a previous value of 10. The first byte gives six bits of
    // magnitude, 0x40 for minus and 0x80 for more to come; the second gives seven bits and a
    // continuation bit; the third may add three bits. So 0x81 0x01 is 1 + (1 << 6) = 65, and 0x80
    // 0x80 0x07 is 7 << 13 = 0xE000. A third byte of 8 no longer fits 16 bits and is refused.
    static const struct Case {
        std::vector<uint8_t> bytes;
        bool     ok;
        uint16_t value;
        int      level;
    } s_cases[] = {
        { { 0x45 }, true, 5, 0 },                     // 10 - 5
        { { 0x05 }, true, 15, 0 },
        { { 0x81, 0x01 }, true, 75, 0 },              // 10 + 65
        { { 0x80, 0x80, 0x07 }, true, 0xE00A, 0 },
        { { 0xC0, 0x80, 0x07 }, true, (uint16_t)(10 - 0xE000), 0 },
        { {}, false, 0, 0 },
        { { 0x80 }, false, 0, 1 },
        { { 0x80, 0x80 }, false, 0, 2 },
        { { 0x80, 0x80, 0x08 }, false, 0, 3 },
    };
    for (const Case & c : s_cases) {
        CLogLines log;
        const uint8_t * cursor = c.bytes.data();
        // A marker value: a failed decode has to leave both the output and the cursor untouched,
        // and the else branch below checks both.
        uint16_t value = 0xDEAD;
        const int ok = ExpandSignedDeltaVLEToWord(&cursor, c.bytes.data() + c.bytes.size(), &value, 10);
        EXPECT_EQ(c.ok, ok != 0) << "case of " << c.bytes.size() << " bytes, first " << (c.bytes.empty() ? -1 : c.bytes[0]);
        if (c.ok) {
            EXPECT_EQ(c.value, value);
            EXPECT_EQ(c.bytes.data() + c.bytes.size(), cursor);
        }
        else {
            EXPECT_EQ(0xDEAD, value);
            EXPECT_EQ(c.bytes.data(), cursor);
            // In this coding the level in the message is the number of bytes consumed before the
            // failure. An empty input reports 0, and a third byte that is too large reports 3.
            const std::wstring line = L"2:ExpandSignedDeltaVLEToWord() parse error lvl(" + std::to_wstring(c.level) + L")";
            EXPECT_EQ(std::vector<std::wstring>{ line }, log.Take());
        }
    }
}

TEST(BloatCoding, DeltaDeltaDwords) {
    // These numbers are second differences: a decoded number changes the step, and the step is
    // added to the value. Here 0x40 means plus and its absence minus, the reverse of the signed
    // coding above. 0x41 0x41 0x40 gives steps 1, 2, 2 and values 1, 3, 5. With 0x45 0x05 0x05 the
    // steps are 5, 0, -5, so the third value would fall and is refused. A fifth byte has room for
    // five bits, hence 0x1F passes and 0x20 does not.
    static const struct Case {
        std::vector<uint8_t>  bytes;
        uint32_t              count;
        std::vector<uint32_t> values;    // those decoded, also before an error
        const wchar_t *       error;     // the last line logged, or null
    } s_cases[] = {
        { { 0x41, 0x41, 0x40 }, 3, { 1, 3, 5 }, nullptr },
        { { 0x45, 0x00, 0x00 }, 3, { 5, 10, 15 }, nullptr },
        { { 0x45, 0x05, 0x05 }, 3, { 5, 5 }, L"2:ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)" },
        { { 0xC0, 0x81, 0x82, 0x83, 0x1F }, 1, { 0xF8000000u | (3u << 20) | (2u << 13) | (1u << 6) }, nullptr },
        { {}, 0, {}, nullptr },
        { {}, 1, {}, nullptr },                       // no byte at all: no message
        { { 0x80 }, 1, {}, L"2:ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(0)" },
        { { 0x80, 0x80 }, 1, {}, L"2:ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(1)" },
        { { 0x80, 0x80, 0x80 }, 1, {}, L"2:ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(2)" },
        { { 0x80, 0x80, 0x80, 0x80 }, 1, {}, L"2:ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(3)" },
        { { 0x80, 0x80, 0x80, 0x80, 0x20 }, 1, {}, L"2:ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(4)" },
    };
    for (const Case & c : s_cases) {
        CLogLines log;
        // One element more than needed, so that a case with count 0 still has a real buffer to
        // point into.
        std::vector<uint32_t> out(c.count + 1, 0xDEADBEEF);
        uint32_t * at = out.data();
        const uint8_t * cursor = c.bytes.data();
        // Failure does not imply a message: a missing first byte fails silently. With count 0,
        // having no bytes is no failure, as nothing is to be decoded.
        const bool failed = c.error || (c.count && c.bytes.empty());
        EXPECT_EQ(!failed, ExpandUnsignedDeltaDeltaVLEToDword(&at, &cursor, c.bytes.data() + c.bytes.size(), c.count) != 0)
            << "case of " << c.bytes.size() << " bytes, count " << c.count;
        // The output cursor moves past each value written, so the range up to it is what was
        // decoded. Values from before an error stay: 5 and 5 in the third case.
        EXPECT_EQ(c.values, std::vector<uint32_t>(out.data(), at));
        const std::vector<std::wstring> lines = log.Take();
        if (c.error) {
            ASSERT_FALSE(lines.empty());
            // Just the last line is compared, because a decreasing value logs two lines. The first
            // of them is checked after the loop.
            EXPECT_EQ(c.error, lines.back());
        }
        else
            EXPECT_TRUE(lines.empty());
    }
    // A decreasing value names its numbers first.
    CLogLines log;
    // After 5 and 5 the step is 0, and the last byte makes it -5, so the third value would be 0,
    // below the 5 before it.
    const uint8_t bytes[] = { 0x45, 0x05, 0x05 };
    uint32_t out[3];
    uint32_t * at = out;
    const uint8_t * cursor = bytes;
    ExpandUnsignedDeltaDeltaVLEToDword(&at, &cursor, bytes + 3, 3);
    EXPECT_EQ(L"2:ExpandUnsignedDeltaDeltaVLEToDword() decomp error 0 5 5 5", log.Take()[0]);
}

TEST(BloatCoding, FailureReportAndChecksum) {
    EXPECT_EQ(0x105ABCF6u, MdlBloatChecksum("abc", 3));
    EXPECT_EQ(0xA20B56F5u, MdlBloatChecksum("", 0));
    CLogLines log;
    CByteArray dest;
    // The destination holds bytes as if an expansion had stopped halfway. The report has to empty
    // it, so that a failed chunk leaves no partial output behind.
    dest.AddRange((const uint8_t *)"xyz", 3);
    wchar_t name[FILE_ID_MAX_PATH];
    FileIdToPath(0x1234, name);
    // The path of an archive file is reported as its id, padded to six hex digits. The flags
    // appear in hex without a prefix (0x70 as 70), while chunk id and size are decimal.
    MdlBloatReportFailure(name, 3001, &dest, 3, "abc", 0x70);
    EXPECT_EQ(0u, dest.Count());
    EXPECT_EQ((std::vector<std::wstring>{ L"2:Model Decomp failed on '0x001234' chunk 3001 size 3 flags 70",
                                          L"2:checksum 105abcf6" }), log.Take());
}

//===========================================================================
// Geometry
//===========================================================================
TEST(BloatGeometry, UnitVectors) {
    // The first word spreads x from -1 at 0 to 1 at 0xFFFF. The second does the same for y in its
    // low 15 bits and keeps the sign of z in the top bit. z is the root of 1 minus the squares, s
    // being their sum. No word gives exactly 0: 0x8000 is half a step above it, which explains the
    // small x and y in the first two rows.
    static const struct Case {
        uint16_t w0, w1;
        float    x, y, z;
    } s_cases[] = {
        { 0x8000, 0x4000, 0.0000152588f, 0.0000305176f, 1.0f },
        { 0x8000, 0xC000, 0.0000152588f, 0.0000305176f, -1.0f },
        { 0, 0, -1.0f, -1.0f, 0.0f },           // s = 2 is taken as 1: not of unit length
        { 0xFFFF, 0x4000, 1.0f, 0.0000305176f, 0.0f },
    };
    for (const Case & c : s_cases) {
        uint8_t packed[4];
        memcpy(packed, &c.w0, 2);
        memcpy(packed + 2, &c.w1, 2);
        float v[3];
        MdlDecodeUnitVectors(1, packed, v);
        EXPECT_NEAR(c.x, v[0], 1e-9) << c.w0 << " " << c.w1;
        EXPECT_NEAR(c.y, v[1], 2e-5) << c.w0 << " " << c.w1;
        EXPECT_NEAR(c.z, v[2], 1e-6) << c.w0 << " " << c.w1;
    }
}

TEST(BloatGeometry, CoordinateRuns) {
    // One run {3, base 2}: the fractions 0, 32767, 65535.
    MeshSpec m;
    // A coordinate is its run's base plus fraction / 65535: 2 + 32767 / 65535 = 2.4999924, and
    // 65535 reaches the next whole number, 3.
    m.uRuns = { { 3, 2 } };
    m.uFractions = { 0, 32767, 65535 };
    CByteArray out;
    ASSERT_TRUE(ExpandGeometry(MeshChunk(m), &out));
    EXPECT_EQ((std::vector<float>{ 2.0f, 2.4999924f, 3.0f }), ExpandedU(out));

    // A run of length 0 never ends: every coordinate takes its base.
    m.uRuns = { { 0, -1 }, { 5, 7 } };
    // The second run is there to be noticed: if the run of length 0 were ever left, its base 7
    // would show up in the result.
    m.uFractions = { 65535, 0, 65535 };
    out.Clear();
    ASSERT_TRUE(ExpandGeometry(MeshChunk(m), &out));
    // The fraction 65535 does not reach 0 from base -1. The float nearest to 1 / 65535 times 65535
    // is 1 - 2^-32, and adding -1 leaves -2^-32, which a float can hold. In the case before, 2
    // plus the same number rounds to 3.
    const float below = (float)(-1.0 / 4294967296.0);
    EXPECT_EQ((std::vector<float>{ below, -1.0f, below }), ExpandedU(out));

    // Runs that end before the coordinates: refused, not read past.
    m.uRuns = { { 1, 0 }, { 1, 0 } };
    // The two runs cover two coordinates while the mesh has three vertices, so the third has no
    // run to take a base from.
    out.Clear();
    EXPECT_FALSE(ExpandGeometry(MeshChunk(m), &out));
}

TEST(BloatGeometry, MeshesRefused) {
    // Each entry changes one property of a mesh that is otherwise accepted, so the refusal can be
    // put down to that property. Lambdas without captures convert to plain function pointers,
    // which is what lets them stand in a static table.
    static const struct Case {
        const char * what;
        void (* change) (MeshSpec * m);
    } s_cases[] = {
        { "an index not below the vertex count", [] (MeshSpec * m) { m->indices[2] = 3; } },
        { "group sizes that do not cover the vertices", [] (MeshSpec * m) { m->groupSizes = { 2 }; } },
        { "a group of no bones", [] (MeshSpec * m) { m->groupTable = { 0 }; } },
        { "a group of five bones", [] (MeshSpec * m) { m->groupTable = { 5 }; m->boneTable.assign(5, 0); } },
        { "a bone table longer than the groups name", [] (MeshSpec * m) { m->boneTable = { 0, 1 }; } },
        { "a seam vertex not below the vertex count", [] (MeshSpec * m) { m->seams = { 3 }; } },
        { "no indices", [] (MeshSpec * m) { m->indices.clear(); } },
    };
    for (const Case & c : s_cases) {
        // A fresh mesh for each case keeps one change from leaking into the next.
        MeshSpec m;
        c.change(&m);
        CByteArray out;
        EXPECT_FALSE(ExpandGeometry(MeshChunk(m), &out)) << c.what;
    }
    // A mesh that is not whole triangles cannot be reduced.
    MeshSpec m;
    // Four indices pass as long as nothing has to be reduced. The middle limit of 0.5 in the
    // second call asks for a reduced level, and then the whole chunk is refused rather than
    // expanded without that level.
    m.indices = { 0, 1, 2, 0 };
    CByteArray out;
    EXPECT_TRUE(ExpandGeometry(MeshChunk(m), &out));
    out.Clear();
    EXPECT_FALSE(ExpandGeometry(MeshChunk(m, 0.5f, 0.0f), &out));
}

TEST(BloatGeometry, Sections) {
    CByteArray out;
    // Starts at 1 so that the check for 0 proves the call has written the flags. A chunk of four
    // bytes counts as a model without geometry: success, and no output at all.
    uint32_t flags = 1;
    const uint8_t four[4] = {};
    EXPECT_TRUE(MdlExpandGeometry(four, four + 4, &out, &flags));
    EXPECT_EQ(0u, out.Count());
    EXPECT_EQ(0u, flags);

    // The third header word names the section being tried, and the data behind it is in that
    // section's layout. The lights come with all their 28-byte records in both cases, so five
    // differ from four in the count alone; the 33 streaks likewise bring their full data. A chunk
    // of 47 bytes is one short of the header.
    static const struct Case {
        const char * what;
        Bytes        chunk;
        bool         ok;
    } s_cases[] = {
        { "five lights", Concat(GeometryHeader(0x2), Concat(Words({ 5 }), Bytes(5 * 28))), false },
        { "four lights", Concat(GeometryHeader(0x2), Concat(Words({ 4 }), Bytes(4 * 28))), true },
        { "47 bytes", Bytes(47), false },
        { "a byte after the last section", Concat(GeometryHeader(0), Bytes(1)), false },
        { "lightnings with a zero count", Concat(GeometryHeader(0x80), Words({ 1, 0, 1 })), false },
        { "33 streaks", Concat(GeometryHeader(0x200), Concat(Words({ 33, 1 }), Bytes(33 * 16 + 84))), false },
        { "clouds without emitters", Concat(GeometryHeader(0x4), Words({ 0, 1, 0, 0 })), false },
        { "a cloth section of no cloths", Concat(GeometryHeader(0x20), Words({ 0, 0 })), false },
        { "255 meshes", Concat(GeometryHeader(0x8), Words({ 255 })), false },
        { "a collision mesh of no indices", Concat(GeometryHeader(0x10), Words({ 1, 0, 1 })), false },
    };
    for (const Case & c : s_cases) {
        out.Clear();
        EXPECT_EQ(c.ok, ExpandGeometry(c.chunk, &out) != 0) << c.what;
    }

    // A layered material count of 255 fails even with no layers.
    Bytes h = GeometryHeader(0);
    // Byte 24 of the header is the layered material count. The section flags stay 0, so nothing
    // else in the chunk could be the cause of the refusal.
    h[24] = 255;
    out.Clear();
    EXPECT_FALSE(ExpandGeometry(h, &out));

    // Visibility lists are copied without their count, which goes to offset 72.
    const Bytes lists = Concat(Words({ 1, 7, 8 }), Words({ 0 }));
    out.Clear();
    // The count word 2 is taken out of the data and the 16 bytes of the two lists follow the
    // expanded header directly, unchanged.
    ASSERT_TRUE(ExpandGeometry(Concat(Concat(GeometryHeader(0x100), Words({ 2 })), lists), &out));
    EXPECT_EQ(2u, MdlU32(out.Ptr() + 72));
    EXPECT_EQ(lists, Bytes(out.Ptr() + MDL_GEOMETRY_HEADER_BYTES, out.Ptr() + out.Count()));
}

TEST(BloatGeometry, ReducedLevels) {
    // A flat 12 x 12 grid: both limits 0 keep the full list alone.
    MeshSpec m;
    // The grid has 144 vertices and 11 * 11 cells of two triangles each: 242 triangles, 726
    // indices.
    const unsigned side = 12;
    m.gridSide = side;
    m.vertices = side * side;
    m.indices.clear();
    for (unsigned y = 0; y + 1 < side; ++y) {
        for (unsigned x = 0; x + 1 < side; ++x) {
            // A cell is split along one diagonal. With side 12 the first cell gives (0, 1, 12) and
            // (1, 13, 12), both wound the same way.
            const uint16_t a = (uint16_t)(y * side + x);
            for (uint16_t i : { a, (uint16_t)(a + 1), (uint16_t)(a + side), (uint16_t)(a + 1),
                                (uint16_t)(a + side + 1), (uint16_t)(a + side) })
                m.indices.push_back(i);
        }
    }
    // The run and the group must each cover the 144 vertices exactly, otherwise the mesh would be
    // refused for that and not reach the reduction.
    m.uRuns = m.vRuns = { { (uint16_t)m.vertices, 0 } };
    m.groupSizes = { (uint16_t)m.vertices };
    const uint32_t I = (uint32_t)m.indices.size();
    CByteArray out;
    ASSERT_TRUE(ExpandGeometry(MeshChunk(m), &out));
    const uint8_t * mesh = out.Ptr() + MDL_GEOMETRY_HEADER_BYTES;
    // Words 2 and 3 of the mesh header are the index counts of the middle and coarsest level. A
    // count equal to the full one means that no list of its own was stored, which the size below
    // confirms: there is room for one index list.
    EXPECT_EQ(I, MdlWord(mesh, 2));
    EXPECT_EQ(I, MdlWord(mesh, 3));
    EXPECT_EQ(MDL_GEOMETRY_HEADER_BYTES + 36 + 2 * I + 32 * m.vertices + 8, out.Count());

    // A coarsest level alone (the middle one switched off by its mesh flag), its
    // corners locked: reduced from the full list, below 0.9 of it, the corners kept.
    m.flags = 0x2;
    // The corners are vertices 0, 11, 132 and 143. Listed as seams, they may not be removed by the
    // reduction.
    m.seams = { 0, (uint16_t)(side - 1), (uint16_t)(side * (side - 1)), (uint16_t)(side * side - 1) };
    out.Clear();
    ASSERT_TRUE(ExpandGeometry(MeshChunk(m, 1.0f, 1.0f), &out));
    mesh = out.Ptr() + MDL_GEOMETRY_HEADER_BYTES;
    const uint32_t middle = MdlWord(mesh, 2), coarsest = MdlWord(mesh, 3);
    EXPECT_EQ(I, middle);
    // 0.9 of 726 is 653.4, so a level that was taken has at most 651 indices, the next lower whole
    // number of triangles.
    EXPECT_LT(coarsest, 0.9f * I);
    ASSERT_GT(coarsest, 0u);
    EXPECT_EQ(0u, coarsest % 3);
    // The coarsest list follows the full one and is the only extra list, as the middle level was
    // switched off. The four seam records keep their 12 bytes each.
    EXPECT_EQ(MDL_GEOMETRY_HEADER_BYTES + 36 + 2 * (I + coarsest) + 32 * m.vertices + 4 * 12 + 8, out.Count());
    const uint8_t * reduced = mesh + 36 + 2 * I;
    for (uint16_t seam : m.seams) {
        bool used = false;
        // A locked vertex must still be used by some triangle of the reduced list, so each corner
        // is searched for among the reduced indices.
        for (uint32_t i = 0; i < coarsest; ++i)
            used |= MdlU16(reduced + 2 * i) == seam;
        EXPECT_TRUE(used) << "seam vertex " << seam;
    }

    // A reduction that leaves no triangle is no level (the loader refuses empty lists):
    // the vertices scattered, nothing locked, any collapse allowed.
    m.gridSide = 0;
    m.seams.clear();
    out.Clear();
    // The triangles still join the vertices as on the grid, while the positions now come from the
    // remainders in StoredMesh. With a limit this large a reduction may remove everything, and the
    // level count must then not become 0.
    ASSERT_TRUE(ExpandGeometry(MeshChunk(m, 1e30f, 1e30f), &out));
    mesh = out.Ptr() + MDL_GEOMETRY_HEADER_BYTES;
    EXPECT_GT(MdlWord(mesh, 3), 0u);
}

// A level is taken only below 0.9 of the full list: a 12 x 12 grid, rough but for a flat
// patch in its middle. A small limit collapses only the patch (a few percent of the
// triangles, so that level is discarded); a large one reduces the whole grid and is taken.
TEST(BloatGeometry, LevelsKeptBelowNineTenths) {
    const unsigned side = 12;
    uint32_t storedFormat = 0;
    unsigned vertexBytes = 0;
    MdlFvfMake(true, false, false, false, 1, 1, &storedFormat, &vertexBytes);
    // The reducer works on the converted format, whereas the stride comes from the stored one.
    // Both are needed for the direct calls below and for MdlBuildLodIndices.
    const uint32_t fvf = MdlConvertVertexFormat(storedFormat);
    std::vector<uint8_t> vertices(side * side * vertexBytes);
    // A fixed seed, and the raw output of mt19937 that the C++ standard prescribes, give the same
    // rough surface in each run. The limits below are chosen for this surface, so another seed may
    // break the ASSERTs.
    std::mt19937 rng(12);
    for (unsigned v = 0; v < side * side; ++v) {
        const unsigned x = v % side, y = v / side;
        // The patch is 4 x 4 vertices, thus 3 x 3 cells or 18 of the 242 triangles. Even if it
        // vanished whole, 224 triangles would remain, 92.6 percent and still above the nine
        // tenths. The other vertices get heights from 1 to 5.
        const bool flat = x >= 4 && x <= 7 && y >= 4 && y <= 7;
        const float position[3] = { (float)x, (float)y, flat ? 0.0f : (float)(1 + rng() % 5) };
        memcpy(&vertices[v * vertexBytes], position, 12);
    }
    std::vector<uint16_t> indices;
    for (unsigned y = 0; y + 1 < side; ++y) {
        for (unsigned x = 0; x + 1 < side; ++x) {
            const uint16_t a = (uint16_t)(y * side + x);
            for (uint16_t i : { a, (uint16_t)(a + 1), (uint16_t)(a + side), (uint16_t)(a + 1),
                                (uint16_t)(a + side + 1), (uint16_t)(a + side) })
                indices.push_back(i);
        }
    }
    const unsigned I = (unsigned)indices.size();
    const float small = 1e-4f, large = 1e30f;
    auto List = [] (const TArray<uint16_t> & a) { return std::vector<uint16_t>(a.Ptr(), a.Ptr() + a.Count()); };

    // The corners locked, so that the large limit leaves a level to take.
    const uint16_t corners[] = { 0, side - 1, side * (side - 1), side * side - 1 };
    // The same 12-byte layout as the seams of a stored mesh, with the vertex index in the first
    // two bytes. MdlBuildLodIndices takes these records, while the direct reducer call takes the
    // bare corner indices.
    uint8_t seams[4 * 12] = {};
    for (unsigned k = 0; k < 4; ++k)
        memcpy(seams + 12 * k, &corners[k], 2);

    // The full list reduced with each limit. The small limit does reduce, but keeps 0.9
    // of the list or more.
    MeshAdjacency adjacency;
    // Built once from the full list and shared by the three direct reductions, so that they differ
    // in their limit alone.
    MeshBuildAdjacency(vertexBytes, side * side, vertices.data(), I, indices.data(), MESH_WELD_DISTANCE, &adjacency);
    const float medium = 1.0f;
    // The expected lists come from the reducer itself. What is under test is which list
    // MdlBuildLodIndices reduces, with which limit, and whether it keeps the result, not the
    // quality of the reduction.
    TArray<uint16_t> direct[3];
    const float limits[3] = { small, medium, large };
    for (unsigned k = 0; k < 3; ++k) {
        MeshReduceByError(fvf, side * side, vertices.data(), I, indices.data(), 4, corners, adjacency, limits[k],
            MESH_CONSTRAINT_WEIGHT, MESH_CONSTRAINT_WEIGHT, &direct[k]);
    }
    // These are conditions on the test data. The small limit must remove something and yet stay at
    // or above 653.4 indices, the medium one must fall below that, and the large one must give a
    // shorter list than the medium one. Without this the comparisons below could not tell the
    // levels apart.
    ASSERT_LT(direct[0].Count(), I);
    ASSERT_GE((float)direct[0].Count(), 0.9f * (float)I);
    ASSERT_LT((float)direct[1].Count(), 0.9f * (float)I);
    ASSERT_GT(direct[1].Count(), direct[2].Count());

    TArray<uint16_t> middle, coarsest;
    unsigned middleCount = 0, coarsestCount = 0;
    ASSERT_TRUE(MdlBuildLodIndices(small, large, side * side, fvf, vertexBytes, vertices.data(), I, indices.data(),
        &middle, &coarsest, &middleCount, &coarsestCount, 4, seams));
    // The middle level was built but kept too much, so its count falls back to the full 726. The
    // coarsest level is judged on its own and taken.
    EXPECT_EQ(I, middleCount);
    EXPECT_EQ(List(direct[2]), List(coarsest));
    EXPECT_EQ(coarsestCount, coarsest.Count());

    // Both levels taken: the coarsest is reduced from the full list too, not from the
    // middle level.
    ASSERT_TRUE(MdlBuildLodIndices(medium, large, side * side, fvf, vertexBytes, vertices.data(), I, indices.data(),
        &middle, &coarsest, &middleCount, &coarsestCount, 4, seams));
    // The same arrays are passed a second time, and exact equality also shows that their earlier
    // contents were replaced and not extended.
    EXPECT_EQ(List(direct[1]), List(middle));
    EXPECT_EQ(direct[1].Count(), middleCount);
    EXPECT_EQ(List(direct[2]), List(coarsest));
    EXPECT_EQ(direct[2].Count(), coarsestCount);
}

//===========================================================================
// Skeleton
//===========================================================================
TEST(BloatSkeleton, RotationKeys) {
    // The words are differences from 0, three bytes each where needed: 0x80 0x80 0x04 is 0x8000,
    // angle 0, and 0x80 0x80 0x06 is 0xC000, a quarter turn further. The first word turns about x
    // and the third about z. In the last row the words are 0, a half turn about each axis, and
    // three half turns about perpendicular axes cancel out to the identity.
    static const struct Case {
        std::vector<uint8_t> bytes;     // one key time (0), then three words
        float q[4];
    } s_cases[] = {
        { { 0x40, 0x80, 0x80, 0x04, 0x80, 0x80, 0x04, 0x80, 0x80, 0x06 }, { 0, 0, 0.7071f, 0.7071f } },
        { { 0x40, 0x80, 0x80, 0x06, 0x80, 0x80, 0x04, 0x80, 0x80, 0x04 }, { 0.7071f, 0, 0, 0.7071f } },
        { { 0x40, 0x00, 0x00, 0x00 }, { 0, 0, 0, 1 } },
    };
    for (const Case & c : s_cases) {
        CByteArray out;
        const uint8_t * at = c.bytes.data();
        ASSERT_TRUE(MdlExpandRotationKeys(&at, c.bytes.data() + c.bytes.size(), 1, &out));
        EXPECT_EQ(c.bytes.data() + c.bytes.size(), at);
        // One key is 20 bytes: a 4-byte time, then x, y, z, w as floats.
        ASSERT_EQ(20u, out.Count());
        EXPECT_EQ(0u, MdlU32(out.Ptr()));
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_NEAR(c.q[k], MdlF32(out.Ptr() + 4 + 4 * k), 1e-4) << "component " << k;
    }
}

// Random angle triples against scipy's quaternions of the same matrices, as one key
// list: each key equals scipy's up to sign, and the list stays on one hemisphere.
TEST(BloatSkeleton, RotationKeysAgainstReference) {
    wchar_t path[MAX_PATH] = L"";
    // The reference file is required. Without the variable the test fails rather than passing with
    // nothing compared.
    ASSERT_TRUE(GetEnvironmentVariableW(L"VD_ROTATIONS", path, MAX_PATH)) << "VD_ROTATIONS names scipy's cases";
    const Bytes text = diskfile::Read(path);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<std::array<uint32_t, 3>> words;
    std::vector<std::array<double, 4>> expected;
    uint32_t w[3];
    double q[4];
    // A line holds three angle words and the quaternion x y z w. Reading ends at the first record
    // that is not complete, and the ASSERT below catches a file that ended early or could not be
    // parsed.
    while (lines >> w[0] >> w[1] >> w[2] >> q[0] >> q[1] >> q[2] >> q[3]) {
        words.push_back({ w[0], w[1], w[2] });
        expected.push_back({ q[0], q[1], q[2], q[3] });
    }
    ASSERT_GT(words.size(), 100u);
    // The key times 0, 1, 2, ...: a first value of 0 then second differences of 0 after a 1.
    Bytes stored = { 0x40, 0x41 };
    // Key times use the second-difference coding, where 0x40 is plus 0. After the steps 0 and 1 it
    // keeps the step at 1, so time k is k.
    stored.resize(words.size(), 0x40);
    uint32_t previous[3] = { 0, 0, 0 };
    for (const auto & key : words) {
        for (unsigned j = 0; j < 3; ++j) {
            // The difference is taken modulo 65536 and sent in the shorter direction. Going from 1
            // to 0xFFFF gives d = 0xFFFE, which is written as minus 2; the decoder's 16-bit
            // arithmetic wraps back to the same word.
            const uint16_t d = (uint16_t)(key[j] - previous[j]);
            const bool minus = d >= 0x8000;
            const uint32_t m = minus ? 0x10000 - d : d;
            // Three bytes are written even for small magnitudes: six bits with the sign, seven
            // bits, then the rest. The magnitude is at most 0x8000, so the last byte is at most 4
            // and stays within the three bits the decoder allows.
            stored.push_back((uint8_t)((m & 0x3F) | (minus ? 0x40 : 0) | 0x80));
            stored.push_back((uint8_t)(((m >> 6) & 0x7F) | 0x80));
            stored.push_back((uint8_t)(m >> 13));
            previous[j] = key[j];
        }
    }
    CByteArray out;
    const uint8_t * at = stored.data();
    ASSERT_TRUE(MdlExpandRotationKeys(&at, stored.data() + stored.size(), (unsigned)words.size(), &out));
    ASSERT_EQ(20 * words.size(), out.Count());
    // In the output the times of the list come first, 4 bytes each, and the quaternions follow as
    // a second array.
    const uint8_t * quats = out.Ptr() + 4 * words.size();
    for (size_t k = 0; k < words.size(); ++k) {
        EXPECT_EQ(k, MdlU32(out.Ptr() + 4 * k));
        double dot = 0, previousDot = 0;
        for (unsigned c = 0; c < 4; ++c) {
            dot += MdlF32(quats + 16 * k + 4 * c) * expected[k][c];
            if (k)
                previousDot += MdlF32(quats + 16 * k + 4 * c) * MdlF32(quats + 16 * (k - 1) + 4 * c);
        }
        // A quaternion and its negative are the same rotation, so the absolute value of the dot
        // product must be 1. The sign is tested separately: neighbouring keys must have a dot
        // product of at least 0, so that blending between them takes the short way, and the first
        // key fixes the side with w not negative.
        EXPECT_NEAR(1.0, std::fabs(dot), 1e-5) << "words " << words[k][0] << " " << words[k][1] << " " << words[k][2];
        if (k)
            EXPECT_GE(previousDot, 0.0) << "key " << k;
        else
            EXPECT_GE(MdlF32(quats + 12), 0.0f);
    }
}

TEST(BloatSkeleton, SoundEventsFindTheirSequence) {
    // Sequences of ids 5, 7, 7, 9.
    Bytes sequences;
    // Expanded sequence records of 23 bytes: the file index, the id, and 18 bytes left at 0. The
    // linker gets them in this form, not as stored.
    for (uint32_t id : { 5, 7, 7, 9 }) {
        sequences.push_back(0);
        Put32(&sequences, id);
        sequences.resize(sequences.size() + 18);
    }
    // A stored event in its 21-byte form: time, sequence id, a 16-bit variant, one byte, a float,
    // and zeros up to the full size.
    auto event = [] (int32_t time, uint32_t id, uint16_t variant) {
        Bytes e = Words({ (uint32_t)time, id });
        Put16(&e, variant);
        e.push_back(3);
        PutF(&e, 0.5f);
        e.resize(21);
        return e;
    };
    // The variant picks among sequences of the same id, counted from 0. With ids 5, 7, 7, 9, id 7
    // variant 1 is index 2 and variant 0 is index 1. There is no variant 2, and id 6 has no
    // sequence, so both are dropped with a log. The any-sequence event is kept but loses its time:
    // 500 becomes 0.
    static const struct Case {
        uint32_t id;
        uint16_t variant;
        int32_t  time;
        uint32_t index;       // ~0: dropped
        int32_t  linkedTime;
    } s_cases[] = {
        { 7, 1, 40, 2, 40 }, { 7, 0, -5, 1, -5 }, { 7, 2, 0, ~0u, 0 }, { 9, 0, 3, 3, 3 }, { 6, 0, 0, ~0u, 0 },
        { SOUND_EVENT_ANY_SEQUENCE, 0, 500, MDL_SOUND_ANY_INDEX, 0 },
    };
    for (const Case & c : s_cases) {
        CLogLines log;
        const Bytes e = event(c.time, c.id, c.variant);
        CByteArray out;
        // Starts at 9 so that a dropped event proves that the count is written and not just left
        // alone.
        uint32_t resolved = 9;
        MdlLinkSoundEvents(L"sounds.mdl", 1, e.data(), 0, nullptr, 4, sequences.data(), &out, &resolved);
        if (c.index == ~0u) {
            EXPECT_EQ(0u, resolved) << c.id << ":" << c.variant;
            EXPECT_EQ(L"2:Model (sounds.mdl): Sound effect missing sequence " + std::to_wstring(c.id) + L":"
                          + std::to_wstring(c.variant), log.Take().at(0));
            continue;
        }
        ASSERT_EQ(1u, resolved) << c.id << ":" << c.variant;
        // The index comes first and is followed by the 18-byte event: its time at offset 4 of this
        // output, the stored byte widened to a word at 8, and the float at 12.
        EXPECT_EQ(c.index, MdlU32(out.Ptr()));
        EXPECT_EQ(c.linkedTime, (int32_t)MdlU32(out.Ptr() + 4));
        EXPECT_EQ(3u, MdlU32(out.Ptr() + 8));
        EXPECT_EQ(0.5f, MdlF32(out.Ptr() + 12));
    }
    // Sorted by index, then by signed time; the any-sequence event last.
    const Bytes events = Concat(Concat(Concat(event(500, SOUND_EVENT_ANY_SEQUENCE, 0), event(10, 9, 0)),
        event(-20, 9, 0)), event(0, 5, 0));
    CByteArray out;
    uint32_t resolved = 0;
    // The events are given out of order on purpose, with the any-sequence event first. Sorting the
    // times as unsigned numbers would put -20 behind 10.
    MdlLinkSoundEvents(L"sounds.mdl", 4, events.data(), 0, nullptr, 4, sequences.data(), &out, &resolved);
    ASSERT_EQ(4u, resolved);
    std::vector<std::pair<uint32_t, int32_t>> order;
    for (unsigned i = 0; i < 4; ++i)
        order.push_back({ MdlU32(out.Ptr() + 4 * i), (int32_t)MdlU32(out.Ptr() + 16 + 18 * i) });
    EXPECT_EQ((std::vector<std::pair<uint32_t, int32_t>>{ { 0, 0 }, { 3, -20 }, { 3, 10 }, { MDL_SOUND_ANY_INDEX, 0 } }),
        order);
}

TEST(BloatSkeleton, Sections) {
    // Four bytes stand for a model without a skeleton, as with geometry: success, no output, and
    // both counts set to 0.
    SkeletonResult r = ExpandSkeleton(Bytes(4));
    EXPECT_TRUE(r.result);
    EXPECT_TRUE(r.chunk.empty());
    EXPECT_EQ(0u, r.cylinders);
    EXPECT_EQ(0u, r.classFlags);

    // No sequences: refused even with nothing after the header.
    EXPECT_FALSE(ExpandSkeleton(SkeletonHeader(0, 0)).result);
    // One byte short of the 44-byte header is refused, and so is one byte left over behind a
    // complete chunk: the sections must use up the data exactly.
    EXPECT_FALSE(ExpandSkeleton(Bytes(43)).result);
    EXPECT_FALSE(ExpandSkeleton(Concat(Concat(SkeletonHeader(0, 1), StoredSequence(1)), Bytes(1))).result);

    // Sound events of 20 and of 21 bytes.
    for (bool wide : { false, true }) {
        // Bit 0x10000 of the count word selects the 21-byte events. The low part is the count, 2
        // in both passes.
        Bytes stored = Concat(Concat(SkeletonHeader(0x200, 1, 0x70), StoredSequence(4)),
            Words({ 2u | (wide ? 0x10000u : 0u), 0 }));
        for (int32_t time : { 30, 20 }) {
            Put32(&stored, (uint32_t)time);
            Put32(&stored, 4);
            stored.push_back(0);
            // The longer event has a 16-bit variant where the shorter has a single byte. This one
            // byte is the difference between 20 and 21, and both forms must expand to the same
            // output.
            if (wide)
                stored.push_back(0);
            stored.push_back(6);
            PutF(&stored, 1.0f);
            stored.resize(stored.size() + 6);
        }
        r = ExpandSkeleton(stored);
        ASSERT_TRUE(r.result) << (wide ? "21" : "20") << "-byte events";
        EXPECT_EQ(0x70u, r.classFlags);
        EXPECT_EQ(2u, MdlU32(&r.chunk[64]));
        // There are no bones or markers here, so the sound block comes right after the one
        // sequence: two indices (8 bytes), then two events of 18 bytes. That makes the 2 * 22
        // bytes in the size check.
        const uint8_t * block = &r.chunk[MDL_SKELETON_HEADER_BYTES + MDL_SEQUENCE_BYTES];
        EXPECT_EQ(20u, MdlU32(block + 8));      // sorted by time
        EXPECT_EQ(6u, MdlU32(block + 12));
        EXPECT_EQ(MDL_SKELETON_HEADER_BYTES + MDL_SEQUENCE_BYTES + 2 * 22, r.chunk.size());
    }

    // Spawn events: times, then each event's two bytes widened.
    Bytes stored = Concat(Concat(SkeletonHeader(0x8000, 1), StoredSequence(1)), Words({ 2, 10, 20 }));
    // The stored bytes are two arrays, { 1, 0 } and { 3, 4 }, the first values of both events
    // before the second values. Expanded, the pairs stand together, (1, 3) and (0, 4), behind the
    // times 10 and 20.
    for (uint8_t b : { 1, 0, 3, 4 })
        stored.push_back(b);
    r = ExpandSkeleton(stored);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(2u, MdlU16(&r.chunk[62]));
    EXPECT_EQ(Words({ 10, 20, 1, 3, 0, 4 }),
        Bytes(r.chunk.end() - 24, r.chunk.end()));
}

//===========================================================================
// The chunk map
//===========================================================================
TEST(BloatChunks, SimpleChunks) {
    // A version word of 1 and two bytes of content, small enough to see whether a chunk is copied
    // whole or without its version.
    const Bytes six = { 1, 0, 0, 0, 0xAA, 0xBB };
    // The two collision chunks treat short data differently. 3002 with less than its two leading
    // words is skipped without a failure, and 3007 is skipped at 4 bytes but refused at 6. Bytes
    // behind the last record are cut off in both. The 3002 record shown has 16 bytes. The 3007
    // record has two words, the second of which counts 16-byte items; it is 1 here, so the four
    // nines belong to it.
    static const struct Case {
        const char * what;
        uint32_t     stored;
        Bytes        data;
        bool         ok;
        uint32_t     expanded;
        bool         collision;
        Bytes        result;      // empty: the chunk is absent
    } s_cases[] = {
        { "3006 keeps its version", 3006, six, true, 4009, false, six },
        { "3003 drops it", 3003, six, true, MDL_CHUNK_TEXTURES, false, { 0xAA, 0xBB } },
        { "3003 of version 2", 3003, Words({ 2, 0 }), false, MDL_CHUNK_TEXTURES, false, {} },
        { "3009 of 3 bytes", 3009, { 1, 0, 0 }, false, MDL_CHUNK_SPAWNS, false, {} },
        { "3002 {2, 0}", 3002, Words({ 2, 0 }), true, MDL_CHUNK_COL_RECORDS, true, Words({ 2, 0 }) },
        { "3002 {2, 1} short", 3002, Words({ 2, 1 }), false, MDL_CHUNK_COL_RECORDS, true, {} },
        { "3002 of 7 bytes", 3002, Bytes(7, 1), true, MDL_CHUNK_COL_RECORDS, true, {} },
        { "3002 with bytes after", 3002, Concat(Words({ 2, 1, 1, 2, 3, 4 }), Bytes(3)), true,
          MDL_CHUNK_COL_RECORDS, true, Words({ 2, 1, 1, 2, 3, 4 }) },
        { "3007 of 4 bytes", 3007, Words({ 1 }), true, MDL_CHUNK_COL_PLANES, true, {} },
        { "3007 {1, 0}", 3007, Words({ 1, 0 }), false, MDL_CHUNK_COL_PLANES, true, {} },
        { "3007 of 6 bytes", 3007, Bytes(6, 1), false, MDL_CHUNK_COL_PLANES, true, {} },
        { "3007 past its end", 3007, Words({ 1, 1, 0, 1 }), false, MDL_CHUNK_COL_PLANES, true, {} },
        { "3007 one record", 3007, Concat(Words({ 1, 1, 3, 1, 9, 9, 9, 9 }), Bytes(2)), true, MDL_CHUNK_COL_PLANES,
          true, Words({ 1, 1, 3, 1, 9, 9, 9, 9 }) },
    };
    for (const Case & c : s_cases) {
        CLogLines log;
        const Expansion e = Expand(Container(2, { { c.stored, c.data } }));
        EXPECT_EQ(c.ok, e.result != 0) << c.what;
        const auto & chunks = c.collision ? e.collision : e.model;
        const auto found = chunks.find(c.expanded);
        // An absent chunk compares as empty bytes, so one expectation covers the refused chunks
        // and the skipped ones.
        EXPECT_EQ(c.result, found == chunks.end() ? Bytes() : found->second) << c.what;
        // The collision summary is always written.
        EXPECT_EQ(Words({ 1, 0, 0 }), e.collision.at(MDL_CHUNK_COL_FLAGS)) << c.what;
        const std::vector<std::wstring> lines = log.Take();
        if (!c.ok) {
            // One failure gives exactly two lines: the report with chunk, decimal size and hex
            // flags, then the checksum. A skipped chunk gives none, which is how it differs from a
            // refused one.
            ASSERT_EQ(2u, lines.size()) << c.what;
            EXPECT_EQ(L"2:Model Decomp failed on 'stored.mdl' chunk " + std::to_wstring(c.stored) + L" size "
                          + std::to_wstring(c.data.size()) + L" flags 0", lines[0]);
            EXPECT_EQ(0u, lines[1].find(L"2:checksum "));
        }
        else
            EXPECT_TRUE(lines.empty()) << c.what;
    }
    // A failed name list leaves the others.
    const Expansion e = Expand(Container(2, { { 3003, Words({ 2, 0 }) }, { 3004, six } }));
    EXPECT_FALSE(e.result);
    EXPECT_FALSE(e.model.count(MDL_CHUNK_TEXTURES));
    EXPECT_EQ((Bytes{ 0xAA, 0xBB }), e.model.at(MDL_CHUNK_SOUNDS));
}

// A failed geometry or skeleton chunk is reported with its own class flags, which the
// collision summary keeps.
TEST(BloatChunks, FailedChunksNameTheirFlags) {
    // Both chunks are built to be refused, the geometry for its fifth light and the skeleton for
    // having no sequences. Their flags differ, so a mix-up of the two would show in the log and in
    // the summary.
    Bytes geometry = Concat(GeometryHeader(0x2), Concat(Words({ 5 }), Bytes(5 * 28)));
    const uint32_t geometryFlags = 0x70, skeletonFlags = 0x5;
    // The class flags of stored geometry are at offset 36. They are read before the light section
    // is refused, otherwise the report could not name them.
    memcpy(&geometry[36], &geometryFlags, 4);
    const Bytes skeleton = SkeletonHeader(0, 0, skeletonFlags);
    CLogLines log;
    const Expansion e = Expand(Container(2, { { 3000, geometry }, { 3001, skeleton } }));
    EXPECT_FALSE(e.result);
    EXPECT_FALSE(e.model.count(MDL_CHUNK_GEOMETRY));
    EXPECT_FALSE(e.model.count(MDL_CHUNK_SKELETON));
    const std::vector<std::wstring> lines = log.Take();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(L"2:Model Decomp failed on 'stored.mdl' chunk 3000 size " + std::to_wstring(geometry.size())
                  + L" flags 70", lines[0]);
    EXPECT_EQ(L"2:Model Decomp failed on 'stored.mdl' chunk 3001 size 44 flags 5", lines[2]);
    // The summary holds a leading 1, then the geometry flags and the skeleton flags. It is written
    // even though neither chunk made it into the model.
    EXPECT_EQ(Words({ 1, geometryFlags, skeletonFlags }), e.collision.at(MDL_CHUNK_COL_FLAGS));
}

//===========================================================================
// Whole files in the archive
//===========================================================================
TEST_F(BloatTest, NotAModelContainer) {
    // A container of type 3 is not an error: the call returns 1 and writes neither stream,
    // although the chunk inside would expand in a model.
    const Bytes stored = Container(3, { { 3003, Words({ 1, 0 }) } });
    EXPECT_EQ(1, MdlBloat(0x500, (unsigned)stored.size(), stored.data(), nullptr));
    EXPECT_FALSE(FileExists(nullptr, 0x500, MDL_STREAM_EXPANDED));
    EXPECT_FALSE(FileExists(nullptr, 0x500, MDL_STREAM_COLLISION));
}

// Every stored writer file expands to the expanded form of the same contents, and
// loads with the manifest's counts.
TEST_F(BloatTest, WriterFilesExpandAndLoad) {
    const auto files = StoreWriterFiles();
    ASSERT_FALSE(files.empty());
    // The animation files first, as their lists are followed through stream 2.
    for (const auto & file : files) {
        if (m_manifest.Number(file.first, "stored", 1) == MDL_RIFF_TYPE_ANIMATION) {
            EXPECT_EQ(1, BloatStored(file.second)) << file.first;
        }
    }
    for (const auto & file : files) {
        const std::string & name = file.first;
        const uint32_t fileId = file.second;
        // The id of the chunk that is expected to be refused, or a negative number if the file
        // expands completely. In the first case MdlBloat returns 0 but still writes both streams
        // with the remaining chunks, which the checks below depend on.
        const long long failed = m_manifest.Number(name, "failed");
        if (m_manifest.Number(name, "stored", 1) == MDL_RIFF_TYPE_MODEL) {
            CLogLines log;
            EXPECT_EQ(failed < 0 ? 1 : 0, BloatStored(fileId)) << name;
            if (failed >= 0) {
                EXPECT_TRUE(log.Saw(L"chunk " + std::to_wstring(failed))) << name;
            }
        }
        const Bytes model = ReadStream(fileId, MDL_STREAM_EXPANDED), collision = ReadStream(fileId, MDL_STREAM_COLLISION);
        ASSERT_FALSE(model.empty()) << name;
        ASSERT_FALSE(collision.empty()) << name;
        // Byte 4 of a container is its type, and an expanded file keeps the type of the stored
        // one.
        EXPECT_EQ(m_manifest.Number(name, "stored", 1), model[4]) << name;
        if (m_manifest.Number(name, "bytes") == 1) {
            const auto expected = ChunksOf(modelfiles::Read(Wide(name + ".expanded")));
            const auto got = ChunksOf(model);
            for (const auto & chunk : expected) {
                ASSERT_TRUE(got.count(chunk.first)) << name << " chunk " << chunk.first;
                const Bytes & g = got.at(chunk.first);
                EXPECT_EQ(chunk.second.size(), g.size()) << name << " chunk " << chunk.first;
                // Compares up to the shorter length and stops at the first difference, so a wrong
                // chunk gives one position and not thousands of failures. A difference in length
                // has been reported just before.
                for (size_t i = 0; i < std::min(g.size(), chunk.second.size()); ++i) {
                    if (g[i] != chunk.second[i]) {
                        ADD_FAILURE() << name << " chunk " << chunk.first << " differs at byte " << i;
                        break;
                    }
                }
            }
            // The loop visits expected chunks only; comparing the counts catches a chunk that
            // should not be there.
            EXPECT_EQ(expected.size(), got.size()) << name;
            EXPECT_EQ(ChunksOf(modelfiles::Read(Wide(name + ".collision"))), ChunksOf(collision)) << name;
        }
        if (failed >= 0) {
            // The refused chunk costs the model its collision records, while the geometry stays.
            EXPECT_FALSE(ChunksOf(collision).count(MDL_CHUNK_COL_RECORDS)) << name;
            EXPECT_TRUE(ChunksOf(model).count(MDL_CHUNK_GEOMETRY)) << name;
        }
        if (m_manifest.Number(name, "stored", 1) == MDL_RIFF_TYPE_ANIMATION) {
            // An animation file has no model to load, so its checks end here. Its image stream
            // must exist exactly when the manifest says so.
            EXPECT_EQ(m_manifest.Number(name, "image") == 1, FileExists(nullptr, fileId, MDL_STREAM_IMAGE)) << name;
            continue;
        }
        if (m_manifest.Number(name, "part") == 1) {
            // A composite's part: geometry that only loads joined on a skeleton.
            CRecords part(Wide(name), model);
            ASSERT_TRUE(part.opened) << name;
            EXPECT_EQ(0u, part.geometryResult) << name;
            for (const auto & line : m_manifest.Lines(name, "mesh")) {
                ASSERT_LT(std::stoul(line[0]), part.geometry->d.meshCount) << name;
                const Mesh & mesh = part.geometry->d.meshes[std::stoul(line[0])];
                EXPECT_EQ(std::stoul(line[1]), mesh.indexCount[0]) << name;
                EXPECT_EQ(std::stoul(line[2]), mesh.vertexCount) << name;
            }
            continue;
        }
        HModel instance = ModelCreate(IdPath(fileId).c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        EXPECT_TRUE(ModelIsLoaded(instance)) << name;
        const CGeometry * geometry = Object(instance)->m_geom;
        const CSkeleton * skeleton = Object(instance)->m_skel;
        if (m_manifest.Count(name, "meshes") >= 0) {
            EXPECT_EQ(m_manifest.Count(name, "meshes"), geometry->d.meshCount) << name;
            EXPECT_EQ(m_manifest.Count(name, "cloths"), geometry->d.cloths.count) << name;
        }
        for (const auto & line : m_manifest.Lines(name, "mesh")) {
            const unsigned index = std::stoul(line[0]);
            ASSERT_LT(index, geometry->d.meshCount);
            EXPECT_EQ(std::stoul(line[1]), geometry->d.meshes[index].indexCount[0]) << name;
            EXPECT_EQ(std::stoul(line[2]), geometry->d.meshes[index].vertexCount) << name;
        }
        const Bytes skeletonChunk = ChunksOf(model)[MDL_CHUNK_SKELETON];
        for (const auto & line : m_manifest.Lines(name, "rotation")) {
            // A manifest line gives bone, key and then the quaternion x y z w, so the components
            // start at element 2. A bone or key that does not exist comes back empty and is caught
            // by the size check.
            const std::vector<float> q = RotationKey(skeletonChunk, std::stoul(line[0]), std::stoul(line[1]));
            ASSERT_EQ(4u, q.size()) << name;
            for (unsigned c = 0; c < 4; ++c)
                EXPECT_NEAR(std::stof(line[2 + c]), q[c], 1e-6) << name << " bone " << line[0] << " key " << line[1];
        }
        if (!m_manifest.Lines(name, "joined").empty()) {
            // Builds the expected lineage chunk: the number of names, then each path as 16-bit
            // characters with a closing zero. Base 0 in stoul lets the manifest write ids in hex
            // with 0x.
            Bytes names;
            Put32(&names, (uint32_t)m_manifest.Lines(name, "joined")[0].size());
            for (const std::string & id : m_manifest.Lines(name, "joined")[0]) {
                const std::wstring path = IdPath((uint32_t)std::stoul(id, nullptr, 0));
                for (wchar_t ch : path)
                    Put16(&names, ch);
                Put16(&names, 0);
            }
            EXPECT_EQ(names, ChunksOf(model)[MDL_CHUNK_LINEAGE]) << name;
            EXPECT_EQ(m_manifest.Lines(name, "combined")[0], CombinedSequences(skeletonChunk)) << name;
            EXPECT_EQ(m_manifest.Lines(name, "markers")[0], CombinedMarkers(skeletonChunk)) << name;
            EXPECT_EQ(m_manifest.Lines(name, "combined")[0].size(), skeleton->d.sequenceCount) << name;
            EXPECT_EQ(2u, skeleton->d.lineageNames.count) << name;
            // The sound event of sequence 7 follows it to its place in the combined list.
            EXPECT_EQ(1u, skeleton->d.soundEventCount) << name;
            EXPECT_EQ(1u, MdlU32(skeleton->d.soundSequences)) << name;
        }
        Close(instance);
    }
}

// An animation file in two calls: streams 2 and 11 first, the image streams at the
// second call.
TEST_F(BloatTest, AnimationFileInTwoCalls) {
    const Bytes stored = modelfiles::Read(L"StoredAnimA.anm");
    const uint32_t fileId = 0x600;
    MdlBloatState * state = nullptr;
    // A state pointer asks for the two-call form. It must start as null; after the first call it
    // is set and marks the work still to be done.
    EXPECT_EQ(1, MdlBloat(fileId, (unsigned)stored.size(), stored.data(), &state));
    ASSERT_TRUE(state);
    EXPECT_TRUE(FileExists(nullptr, fileId, MDL_STREAM_EXPANDED));
    EXPECT_TRUE(FileExists(nullptr, fileId, MDL_STREAM_COLLISION));
    EXPECT_FALSE(FileExists(nullptr, fileId, MDL_STREAM_IMAGE));
    EXPECT_FALSE(FileExists(nullptr, fileId, MDL_STREAM_IMAGE_MASK));
    // The second call gets the same bytes again, writes the image streams and sets the pointer
    // back to null, which tells the caller that nothing is left.
    EXPECT_EQ(1, MdlBloat(fileId, (unsigned)stored.size(), stored.data(), &state));
    EXPECT_FALSE(state);
    const auto chunks = ChunksOf(stored);
    // The image chunks are passed on unchanged, so the stored bytes themselves are the expected
    // streams.
    EXPECT_EQ(chunks.at(MDL_CHUNK_IMAGE), ReadStream(fileId, MDL_STREAM_IMAGE));
    EXPECT_EQ(chunks.at(MDL_CHUNK_IMAGE_MASK), ReadStream(fileId, MDL_STREAM_IMAGE_MASK));
    EXPECT_EQ(MDL_RIFF_TYPE_ANIMATION, ReadStream(fileId, MDL_STREAM_EXPANDED).at(4));

    // The download layer's entry, the same way.
    void * downloadState = nullptr;
    EXPECT_EQ(1, MdlDownloadBloat(fileId + 1, (unsigned)stored.size(), stored.data(), &downloadState));
    EXPECT_TRUE(downloadState);
    EXPECT_EQ(1, MdlDownloadBloat(fileId + 1, (unsigned)stored.size(), stored.data(), &downloadState));
    EXPECT_FALSE(downloadState);
    EXPECT_TRUE(FileExists(nullptr, fileId + 1, MDL_STREAM_IMAGE));
}

// The loader (game thread) and the download layer (timer thread) meeting on one file:
// the streams are those of one expansion, and a loader that waited takes the stream
// written meanwhile rather than expanding again.
TEST_F(BloatTest, TwoThreadsOnOneFile) {
    const Bytes stored = modelfiles::Read(L"StoredFull.mdl");
    const uint32_t reference = 0x700, shared = 0x701;
    StoreStream(nullptr, shared, MDL_STREAM_STORED, stored);
    // A file expanded on one thread gives the reference. Expansion of the same bytes under another
    // id must give the same streams.
    ASSERT_EQ(1, MdlBloat(reference, (unsigned)stored.size(), stored.data(), nullptr));
    const Bytes model = ReadStream(reference, MDL_STREAM_EXPANDED), collision = ReadStream(reference, MDL_STREAM_COLLISION);
    // The first round starts without expanded streams and the later ones replace existing ones, so
    // both situations are raced. Both threads are joined before the streams are read.
    for (unsigned round = 0; round < 8; ++round) {
        std::thread download([&] { MdlBloat(shared, (unsigned)stored.size(), stored.data(), nullptr); });
        std::thread loader([&] { MdlBloat(shared, (unsigned)stored.size(), stored.data(), nullptr); });
        download.join();
        loader.join();
        EXPECT_EQ(model, ReadStream(shared, MDL_STREAM_EXPANDED)) << "round " << round;
        EXPECT_EQ(collision, ReadStream(shared, MDL_STREAM_COLLISION)) << "round " << round;
    }
    // Stream 2 there: the loader's call leaves it; asked to expand again, it does.
    StoreStream(nullptr, shared, MDL_STREAM_EXPANDED, { 'x' });
    // The second argument names a stream whose presence makes the expansion unnecessary. With 0
    // there is no such stream, and the file is expanded regardless.
    EXPECT_TRUE(MdlBloatStored(shared, MDL_STREAM_EXPANDED));
    EXPECT_EQ(Bytes{ 'x' }, ReadStream(shared, MDL_STREAM_EXPANDED));
    EXPECT_TRUE(MdlBloatStored(shared, 0));
    EXPECT_EQ(model, ReadStream(shared, MDL_STREAM_EXPANDED));
}

// A model file with its stored stream alone is expanded when it is loaded, and its
// collision data when that is opened.
TEST_F(BloatTest, LoaderExpandsMissingStreams) {
    const uint32_t fileId = 0x800;
    StoreStream(nullptr, fileId, MDL_STREAM_STORED, modelfiles::Read(L"StoredFull.mdl"));
    HModel model = ModelCreate(IdPath(fileId).c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    EXPECT_TRUE(ModelIsLoaded(model));
    EXPECT_EQ(2u, Object(model)->m_geom->d.meshCount);
    EXPECT_TRUE(FileExists(nullptr, fileId, MDL_STREAM_EXPANDED));
    Close(model);

    const uint32_t other = 0x801;
    StoreStream(nullptr, other, MDL_STREAM_STORED, modelfiles::Read(L"StoredFull.mdl"));
    // This file gets its expanded model stream from the first one but no collision stream. Opening
    // the collision data has to create it even though stream 2 is already there.
    StoreStream(nullptr, other, MDL_STREAM_EXPANDED, ReadStream(fileId, MDL_STREAM_EXPANDED));
    HFile collision = ModelOpenCollision(IdPath(other).c_str(), nullptr);
    ASSERT_TRUE(collision);
    FileClose(collision);
    EXPECT_EQ(ReadStream(fileId, MDL_STREAM_COLLISION), ReadStream(other, MDL_STREAM_COLLISION));
}

// Seeded fuzz of stored files: cut, flipped, counts made huge in chunks 3000, 3001 and
// 3005, the last byte at the end of an accessible page. Each expansion ends, with a
// report for each chunk it refuses, and never reads past the bytes.
TEST_F(BloatTest, Fuzz) {
    const unsigned seed = FuzzSeed();
    // Puts the seed into the message of a failure, so that the same sequence of damaged files can
    // be run again.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<Bytes> files;
    for (const auto & file : StoreWriterFiles())
        files.push_back(modelfiles::Read(Wide(file.first)));
    ASSERT_FALSE(files.empty());
    static const uint32_t s_values[] = { 0xFFFFFFFF, 0x7FFFFFFF, 0x10000, 0xFFFF, 0xFF, 0x80000000, 255, 254, 0 };
    static const uint32_t s_chunks[] = { 3000, 3001, 3005 };
    CLogLines log;
    for (unsigned round = 0; round < 400; ++round) {
        Bytes file = files[rng() % files.size()];
        switch (rng() % 3) {
            case 0:
                // Cuts to between 6 bytes and one less than the whole, so the header and one byte
                // more remain.
                file.resize(6 + rng() % (file.size() - 6));
                break;
            case 1:
                for (unsigned n = 1 + rng() % 8; n--; )
                    file[5 + rng() % (file.size() - 5)] ^= (uint8_t)(1u << (rng() % 8));
                break;
            default: {
                const auto chunks = ChunksOf(file);
                const uint32_t id = s_chunks[rng() % 3];
                // A chunk without a whole word is left alone, and the file is then tried
                // undamaged. This also keeps the word count below from being 0 as a divisor.
                if (!chunks.count(id) || chunks.at(id).size() < 4)
                    break;
                // The chunk's place: search its header.
                for (size_t at = 5; at + 8 <= file.size(); at += 8 + MdlU32(&file[at + 4])) {
                    if (MdlU32(&file[at]) != id)
                        continue;
                    // Picks one of the chunk's whole words, counted from its start. In a chunk of
                    // 10 bytes that is word 0 or 1.
                    const size_t offset = at + 8 + 4 * (rng() % (MdlU32(&file[at + 4]) / 4));
                    const uint32_t v = s_values[rng() % ARRSIZE(s_values)];
                    memcpy(&file[offset], &v, 4);
                    break;
                }
                break;
            }
        }
        CPageEndBuffer page(file.size());
        const uint8_t * data = page.Place(file.data(), file.size());
        // The result is not checked, since a damaged file may still expand. What counts is that
        // the call returns without reading past the page. Four ids are used in turn, so later
        // rounds also overwrite existing streams.
        MdlBloat(0x900 + round % 4, (unsigned)file.size(), data, nullptr);
        // Empties the captured log, which would otherwise grow over the 400 rounds.
        log.Take();
    }
}

// A stored skeleton of still bones, markers at times 0, 1, ... and sequences
// {id, first marker, end marker}.
Bytes StoredSkeletonChunk (unsigned bones, unsigned markers, const std::vector<std::array<uint32_t, 3>> & sequences,
    uint32_t signature = 0x5151) {
    // Flag 0x10 announces the bones and 0x100 the markers; the marker flag is set only if there
    // are some, as no marker data is written otherwise.
    Bytes out = SkeletonHeader(0x10 | (markers ? 0x100 : 0), (uint32_t)sequences.size());
    memcpy(&out[12], &signature, 4);
    Put32(&out, bones);
    Put32(&out, 0);
    // A still bone is 22 zero bytes. Its key counts are among them, so no keys follow.
    for (unsigned b = 0; b < bones; ++b)
        out.resize(out.size() + 22);
    if (markers) {
        Put32(&out, markers);
        // The times come first as words, then one byte per marker, the same split as in the
        // expanded chunk.
        for (unsigned m = 0; m < markers; ++m)
            Put32(&out, m);
        out.resize(out.size() + markers);
    }
    for (const auto & s : sequences)
        out = Concat(out, StoredSequence(s[0], (uint8_t)s[1], (uint8_t)s[2]));
    return out;
}

// Writes a version, a count and the names as 16-bit characters. With terminated false the last
// name alone loses its closing zero. It is recognized by its address and not by its text, since a
// list may hold the same name twice.
Bytes NameListChunk (uint32_t version, const std::vector<std::wstring> & names, bool terminated = true) {
    Bytes out = Words({ version, (uint32_t)names.size() });
    for (const std::wstring & name : names) {
        for (wchar_t ch : name)
            Put16(&out, ch);
        if (terminated || &name != &names.back())
            Put16(&out, 0);
    }
    return out;
}

// Lists of animation files that cannot be followed, or files that do not fit: each is
// left out with its log, and the model expands without it.
TEST_F(BloatTest, AnimationFilesLeftOut) {
    // Animation files 0xA01 (fits), 0xA02 (another bone count), 0xA03 (another model
    // signature), 0xA04 (markers that would pass 255 with the model's), 0xA05 (stored only).
    const struct {
        uint32_t id;
        Bytes    skeleton;
    } s_files[] = {
        { 0xA01, StoredSkeletonChunk(2, 2, { { 7, 0, 2 } }) },
        { 0xA02, StoredSkeletonChunk(3, 0, { { 8, 0, 0 } }) },
        { 0xA03, StoredSkeletonChunk(2, 0, { { 8, 0, 0 } }, 0x7777) },
        { 0xA04, StoredSkeletonChunk(2, 200, { { 8, 0, 200 } }) },
    };
    for (const auto & f : s_files) {
        // Type 5 is an animation file. Expanding it here writes the stream 2 that a model listing
        // the file reads its skeleton from.
        const Bytes stored = Container(5, { { 3001, f.skeleton } });
        ASSERT_EQ(1, MdlBloat(f.id, (unsigned)stored.size(), stored.data(), nullptr));
    }
    // The same skeleton as the file that fits, but without stream 2, so the missing stream is the
    // one reason for leaving it out.
    StoreStream(nullptr, 0xA05, MDL_STREAM_STORED, Container(5, { { 3001, s_files[0].skeleton } }));

    // The model has 2 bones, 100 markers and the default signature. 0xA01 brings the markers to
    // 102. 0xA04 would bring them to 300, more than the byte-sized marker numbers of a sequence
    // can address.
    const Bytes model = StoredSkeletonChunk(2, 100, { { 5, 0, 100 } });
    static const struct Case {
        const char *              what;
        Bytes                     list;
        std::vector<std::wstring> logged;     // in this order
        bool                      joins;      // 0xA01 joins
    } s_cases[] = {
        { "a list of version 2", NameListChunk(2, { IdPath(0xA01) }), {}, false },
        { "a fitting file", NameListChunk(1, { IdPath(0xA01) }), {}, true },
        { "listed twice", NameListChunk(1, { IdPath(0xA01), IdPath(0xA01) }),
          { L"MdlBloat: animation file 0x000a01 already combined" }, true },
        { "the model itself", NameListChunk(1, { IdPath(0xB00), IdPath(0xA01) }),
          { L"MdlBloat: animation file 0x000b00 already combined" }, true },
        { "another bone count", NameListChunk(1, { IdPath(0xA02) }),
          { L"MdlBloat: Animation counts differ", L"failed to combine skeleton 0x000a02" }, false },
        { "another model signature", NameListChunk(1, { IdPath(0xA03) }),
          { L"MdlBloat: Model signatures differ", L"failed to combine skeleton 0x000a03" }, false },
        { "too many markers", NameListChunk(1, { IdPath(0xA04), IdPath(0xA01) }),
          { L"left out: too many markers", L"failed to combine skeleton 0x000a04" }, true },
        { "no stream 2", NameListChunk(1, { IdPath(0xA05) }),
          { L"MdlBloat: unable to find anim file 0xa05", L"MdlBloat: Parse error",
            L"failed to combine skeleton 0x000a05" }, false },
        { "a relative path", NameListChunk(1, { L"walk.anm", IdPath(0xA01) }),
          { L"names a file that is no archive file" }, true },
        { "an absolute path", NameListChunk(1, { L"C:\\walk.anm" }), { L"names a file that is no archive file" },
          false },
        { "an unterminated name", NameListChunk(1, { IdPath(0xA01) }, false), { L"unterminated" }, false },
    };
    for (const Case & c : s_cases) {
        CLogLines log;
        const Bytes stored = Container(2, { { 3001, model }, { 3005, c.list } });
        // The result stays 1: a list or a file that cannot be used is no failure of the model. A
        // list of another version is passed over in the same way.
        EXPECT_EQ(1, MdlBloat(0xB00, (unsigned)stored.size(), stored.data(), nullptr)) << c.what;
        const auto chunks = ChunksOf(ReadStream(0xB00, MDL_STREAM_EXPANDED));
        ASSERT_TRUE(chunks.count(MDL_CHUNK_SKELETON)) << c.what;
        EXPECT_EQ(c.joins, chunks.count(MDL_CHUNK_LINEAGE) == 1) << c.what;
        // The word at offset 24 is the sequence count: the model's sequence 5 alone, or 5 and the
        // 7 that 0xA01 adds.
        EXPECT_EQ(c.joins ? 2u : 1u, MdlU32(&chunks.at(MDL_CHUNK_SKELETON)[24])) << c.what;
        const std::vector<std::wstring> lines = log.Take();
        size_t at = 0;
        for (const std::wstring & text : c.logged) {
            // The search goes forward from the line last matched, so the texts must appear in the
            // order given, with other lines allowed between them.
            while (at < lines.size() && lines[at].find(text) == std::wstring::npos)
                ++at;
            EXPECT_LT(at, lines.size()) << c.what << ": no line with " << std::string(text.begin(), text.end());
        }
    }
}

// An animation file whose skeleton holds every block (the writer's full skeleton: tracks
// of every kind, deformer sets, sound events, spawn events of 12 bytes) validates block
// by block to its exact end, and joins a model of the same skeleton.
TEST_F(BloatTest, FullSkeletonJoins) {
    // Takes the stored skeleton out of the writer's file as it is and uses it twice, once as an
    // animation file and once as the model. Bone count and signature therefore agree, and nothing
    // but the validation of the blocks could keep the two apart.
    const Bytes skeleton = ChunksOf(modelfiles::Read(L"StoredFull.mdl")).at(MDL_STORED_SKELETON);
    const Bytes anim = Container(5, { { MDL_STORED_SKELETON, skeleton } });
    ASSERT_EQ(1, MdlBloat(0xC01, (unsigned)anim.size(), anim.data(), nullptr));
    const Bytes expanded = ChunksOf(ReadStream(0xC01, MDL_STREAM_EXPANDED)).at(MDL_CHUNK_SKELETON);
    // Makes sure that the skeleton really has spawn events, so that the join exercises that block
    // too.
    ASSERT_NE(0u, MdlU16(&expanded[62]));        // spawn events

    CLogLines log;
    const Bytes model = Container(2, { { MDL_STORED_SKELETON, skeleton },
                                       { MDL_STORED_ANIM_FILES, NameListChunk(1, { IdPath(0xC01) }) } });
    ASSERT_EQ(1, MdlBloat(0xC00, (unsigned)model.size(), model.data(), nullptr));
    EXPECT_FALSE(log.Saw(L"failed to combine")) << "the full skeleton did not validate";
    const auto chunks = ChunksOf(ReadStream(0xC00, MDL_STREAM_EXPANDED));
    // The lineage chunk shows that the file was joined, although it adds no sequences. The
    // comparison below could not show that by itself.
    EXPECT_TRUE(chunks.count(MDL_CHUNK_LINEAGE));
    // Every id is the model's own: its sequences stay as they were.
    EXPECT_EQ(CombinedSequences(expanded), CombinedSequences(chunks.at(MDL_CHUNK_SKELETON)));
}

// A combination names its skeletons in a byte: a model listing 300 animation files takes
// the first 255 (256 skeletons with its own) and leaves the others out with a log.
TEST_F(BloatTest, AtMost256Skeletons) {
    const Bytes anim = Container(5, { { MDL_STORED_SKELETON, StoredSkeletonChunk(2, 0, { { 7, 0, 0 } }) } });
    ASSERT_EQ(1, MdlBloat(0xD00, (unsigned)anim.size(), anim.data(), nullptr));
    const Bytes expanded = ReadStream(0xD00, MDL_STREAM_EXPANDED);
    std::vector<std::wstring> names;
    for (uint32_t id = 0xD01; id <= 0xD01 + 299; ++id) {
        // The expanded stream is copied to 300 ids, 0xD01 to 0xE2C, which is all that a join reads
        // and spares 300 expansions.
        StoreStream(nullptr, id, MDL_STREAM_EXPANDED, expanded);
        names.push_back(IdPath(id));
    }
    CLogLines log;
    const Bytes model = Container(2, { { MDL_STORED_SKELETON, StoredSkeletonChunk(2, 0, { { 5, 0, 0 } }) },
                                       { MDL_STORED_ANIM_FILES, NameListChunk(1, names) } });
    ASSERT_EQ(1, MdlBloat(0xF00, (unsigned)model.size(), model.data(), nullptr));
    const auto chunks = ChunksOf(ReadStream(0xF00, MDL_STREAM_EXPANDED));
    ASSERT_TRUE(chunks.count(MDL_CHUNK_LINEAGE));
    // The model itself is skeleton 0 and the files are 1 to 255, the largest number a byte can
    // hold. The chunk counts the joined files, without the model.
    EXPECT_EQ(255u, MdlU32(chunks.at(MDL_CHUNK_LINEAGE).data()));
    EXPECT_TRUE(log.Saw(L"MdlBloat: animation file 0x000e00 left out: too many skeletons"));   // 0xD01 + 255
    // Sequence 5 of the model, then 7 of the first file: the others' 7 are dropped.
    EXPECT_EQ((std::vector<std::string>{ "5:0:0:0", "7:1:0:0" }), CombinedSequences(chunks.at(MDL_CHUNK_SKELETON)));
}

} // namespace
