// Vertex formats: sizes, packing, the fast converter registry, the general conversion
// path and the driver's conversion and depth call-backs.
#include <cstring>
#include "engine/gr/grfvf.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatrix.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"

namespace {

//===========================================================================
// Layouts
//===========================================================================
// Byte offsets of the components of a format, -1 for those absent.
struct FvfLayout {
    // Offsets count from the start of the vertex. Presence is tested with the sign and not against
    // 0, because 0 is a valid place: a present position lies there.
    int32_t  position;
    int32_t  group;
    int32_t  normal;
    int32_t  diffuse;
    int32_t  tangent;
    int32_t  bitangent;
    int32_t  frame;
    int32_t  texCoord[GR_FVF_TEXCOORD_SETS];
    // Sum of the sizes of the components present, and so also the step from one vertex to the
    // next.
    uint32_t bytes;
};

// Gives a component the next free place and moves the running offset past it, or leaves the offset
// alone when the bit is clear. The order of the calls in MakeLayout is therefore the order of the
// components in memory.
constexpr int32_t Place (uint32_t fvf, uint32_t bit, uint32_t size, uint32_t * offset) {
    if (!(fvf & bit))
        return -1;
    const int32_t at = (int32_t)*offset;
    *offset += size;
    return at;
}

// Being constexpr, it serves the fast converters at compile time and the general path at run time
// from one definition. For 0x0105 the position lands at 0, the normal at 12 and set 0 at 24, which
// makes 32 bytes.
constexpr FvfLayout MakeLayout (uint32_t fvf) {
    FvfLayout layout = {};
    uint32_t offset = 0;
    layout.position  = Place(fvf, GR_FVF_POSITION, 12, &offset);
    layout.group     = Place(fvf, GR_FVF_GROUP, 4, &offset);
    layout.normal    = Place(fvf, GR_FVF_NORMAL, 12, &offset);
    layout.diffuse   = Place(fvf, GR_FVF_DIFFUSE, 4, &offset);
    layout.tangent   = Place(fvf, GR_FVF_TANGENT, 12, &offset);
    layout.bitangent = Place(fvf, GR_FVF_BITANGENT, 12, &offset);
    layout.frame     = Place(fvf, GR_FVF_TANGENT_FRAME, 12, &offset);
    for (unsigned k = 0; k < GR_FVF_TEXCOORD_SETS; ++k)
        layout.texCoord[k] = Place(fvf, GR_FVF_TEXCOORD0 << k, 8, &offset);
    layout.bytes = offset;
    return layout;
}

//===========================================================================
// One vertex. The fast converters and the general path share this code, so that they
// give the same bytes; with constant layouts every test below folds away.
//===========================================================================
inline void Read3 (float v[3], const uint8_t * at) {
    // Copied with memcpy because the source is raw bytes: the address need not be aligned for a
    // float.
    memcpy(v, at, 12);
}

inline void MapPoint (float v[3], const GrMatrix & m) {
    // The inputs are saved first, since the loop overwrites v row by row while the later rows
    // still need the old values.
    const float x = v[0], y = v[1], z = v[2];
    for (unsigned r = 0; r < 3; ++r)
        v[r] = m.m[r][0] * x + m.m[r][1] * y + m.m[r][2] * z + m.m[r][3];
}

// Leaves out column 3, the translation, which must not change a direction.
inline void MapDirection (float v[3], const GrMatrix & m) {
    const float x = v[0], y = v[1], z = v[2];
    for (unsigned r = 0; r < 3; ++r)
        v[r] = m.m[r][0] * x + m.m[r][1] * y + m.m[r][2] * z;
}

// A direction of the source (zero when absent), mapped under a transform.
inline void ReadDirection (float v[3], const uint8_t * source, int32_t offset, const GrMatrix * m) {
    if (offset < 0) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    Read3(v, source + offset);
    if (m)
        MapDirection(v, *m);
}

// A component the source lacks is written as zeros and not skipped, so the destination memory may
// be uninitialised.
inline void CopyOrZero (uint8_t * dest, int32_t destOffset, const uint8_t * source, int32_t sourceOffset,
                        uint32_t bytes) {
    if (destOffset < 0)
        return;
    if (sourceOffset >= 0)
        memcpy(dest + destOffset, source + sourceOffset, bytes);
    else
        memset(dest + destOffset, 0, bytes);
}

// Unlike CopyOrZero this goes through a float vector, so that the matrix can be applied between
// reading and writing.
inline void WriteDirection (uint8_t * dest, int32_t destOffset, const uint8_t * source, int32_t sourceOffset,
                            const GrMatrix * m) {
    if (destOffset < 0)
        return;
    float v[3];
    ReadDirection(v, source, sourceOffset, m);
    memcpy(dest + destOffset, v, 12);
}

// The destination layout decides what is written, the source layout what can be read. Reads and
// writes alternate, so a destination that overlaps the source can overwrite components that are
// still to be read.
[[gnu::always_inline]] inline void ConvertVertex (uint8_t * dest, const FvfLayout & dl, const uint8_t * source,
                                                  const FvfLayout & sl, bool transform, const GrMatrix * matrices) {
    // A null m stands for "no transform" in all the steps below.
    const GrMatrix * m = nullptr;
    if (transform) {
        uint32_t index = 0;
        if (sl.group >= 0) {
            // The index is the low byte of the group word: a word of 0x0102 picks matrix 2.
            // Without groups the index stays 0, so a transform needs at least one matrix.
            memcpy(&index, source + sl.group, 4);
            index &= 0xFF;
        }
        m = &matrices[index];
    }
    if (dl.position >= 0) {
        // A missing source position stays at zero and is not mapped, so it does not pick up the
        // matrix's translation.
        float p[3] = { 0, 0, 0 };
        if (sl.position >= 0) {
            Read3(p, source + sl.position);
            if (m)
                MapPoint(p, *m);
        }
        memcpy(dest + dl.position, p, 12);
    }
    if (dl.group >= 0) {
        // Under a transform the vertex has already been moved by its group's matrix, so the word
        // becomes 0 and the old index is dropped. ConvertFvf asserts against this combination;
        // IGrFvfConvertGeneral lets it through.
        uint32_t group = 0;
        if (!m && sl.group >= 0)
            memcpy(&group, source + sl.group, 4);
        memcpy(dest + dl.group, &group, 4);
    }
    WriteDirection(dest, dl.normal, source, sl.normal, m);
    CopyOrZero(dest, dl.diffuse, source, sl.diffuse, 4);
    WriteDirection(dest, dl.tangent, source, sl.tangent, m);
    WriteDirection(dest, dl.bitangent, source, sl.bitangent, m);
    if (dl.frame >= 0) {
        // A frame already packed in the source wins over separate vectors and is copied word for
        // word. Packing needs all three vectors; if one is missing the whole frame is zero.
        if (sl.frame >= 0)
            memcpy(dest + dl.frame, source + sl.frame, 12);
        else if (sl.normal >= 0 && sl.tangent >= 0 && sl.bitangent >= 0) {
            // This order fixes the order of the three words in the frame: normal, tangent,
            // bitangent.
            const int32_t offsets[3] = { sl.normal, sl.tangent, sl.bitangent };
            uint32_t packed[3];
            for (unsigned i = 0; i < 3; ++i) {
                float v[3];
                ReadDirection(v, source, offsets[i], m);
                // Packing comes after the mapping, because the packed bytes can no longer be
                // multiplied by a matrix.
                packed[i] = GrFvfPackVector({ v[0], v[1], v[2] });
            }
            memcpy(dest + dl.frame, packed, 12);
        }
        else
            memset(dest + dl.frame, 0, 12);
    }
    // Texture coordinates are copied unchanged even under a transform; GrFvfTransformTexCoords is
    // the separate step that moves them.
    for (unsigned k = 0; k < GR_FVF_TEXCOORD_SETS; ++k)
        CopyOrZero(dest, dl.texCoord[k], source, sl.texCoord[k], 8);
}

//===========================================================================
// Fast converters
//===========================================================================
template <uint32_t DEST, uint32_t SOURCE, bool TRANSFORM>
void FastConvert (uint8_t * dest, uint8_t * destTerm, const uint8_t * source, uint32_t count,
                  const GrMatrix * matrices) {
    // Constant layouts are what turn the shared per-vertex code into a straight loop for this pair
    // of formats.
    static constexpr FvfLayout s_dest = MakeLayout(DEST);
    static constexpr FvfLayout s_source = MakeLayout(SOURCE);
    for (uint32_t i = 0; i < count; ++i) {
        ConvertVertex(dest, s_dest, source, s_source, TRANSFORM, matrices);
        dest += s_dest.bytes;
        source += s_source.bytes;
    }
    // The caller works out destTerm from GrFvfGetVertexBytes while the loop steps by MakeLayout's
    // size, so this catches a disagreement between the two.
    ASSERT(dest == destTerm);
}

// Names the pair once and uses it both as the record's search fields and as the template
// arguments, so a record cannot point to a converter for other formats.
#define FAST(dest, source, transform) { dest, source, transform, FastConvert<dest, source, transform> }

// In the order of registration.
const GrFvfConverter s_converters[] = {
    FAST(0x0001, 0x0005, false),
    FAST(0x0005, 0x0001, false),
    FAST(0x0005, 0x0007, true),
    FAST(0x0101, 0x0105, false),
    FAST(0x0105, 0x0101, false),
    FAST(0x0105, 0x0105, true),
    FAST(0x0101, 0x0103, true),
    FAST(0x0105, 0x0107, true),
    FAST(0x0301, 0x0305, false),
    FAST(0x0305, 0x0301, false),
    FAST(0x0305, 0x0305, true),
    FAST(0x0305, 0x0307, true),
    FAST(0x0701, 0x0705, false),
    FAST(0x0705, 0x0701, false),
    FAST(0x0705, 0x0705, true),
    FAST(0x0705, 0x0707, true),
    FAST(0x0F01, 0x0F05, false),
    FAST(0x0F05, 0x0F01, false),
    FAST(0x0F05, 0x0F05, true),
    FAST(0x0F05, 0x0F07, true),
    FAST(0x0005, 0x0105, false),
    FAST(0x0005, 0x0305, false),
    FAST(0x0005, 0x0705, false),
    FAST(0x0005, 0x0F05, false),
    FAST(0x0005, 0x0107, true),
    FAST(0x0005, 0x0307, true),
    FAST(0x0005, 0x0707, true),
    FAST(0x0005, 0x0F07, true),
    FAST(0x0705, 0x0105, false),
    FAST(0x0705, 0x0305, false),
    FAST(0x0105, 0x0305, false),
    FAST(0x0705, 0x0105, true),
    FAST(0x0705, 0x0305, true),
    FAST(0x0105, 0x0305, true),
    FAST(0x0141, 0x0135, false),
    FAST(0x0341, 0x0335, false),
    FAST(0x0341, 0x0337, true),
    FAST(0x0343, 0x0337, false),
    FAST(0x0741, 0x0735, false),
    FAST(0x0741, 0x0737, true),
    FAST(0x0743, 0x0737, false),
    FAST(0x0F41, 0x0F37, true),
    FAST(0x0F43, 0x0F37, false),
    FAST(0x0F41, 0x0F35, false),
};
// The array takes its length from its entries, so adding or removing one must be matched in
// GR_FVF_FAST_CONVERTERS.
static_assert(ARRSIZE(s_converters) == GR_FVF_FAST_CONVERTERS, "the fast converter table drifted");

#undef FAST

// A registry entry; entries with the same hash hang off the first in a chain.
struct CFvfEntry {
    THashLink<CFvfEntry>   m_hash;
    uint32_t               m_key;           // the table's key: the hash itself
    // Next entry with an equal hash, null at the end. Entries reached through this link are not in
    // the table themselves.
    CFvfEntry *            m_sameHash;
    // Points into the static s_converters array and is not freed with the entry.
    const GrFvfConverter * m_converter;
};

struct GrFvfState {
    THash<CFvfEntry> m_table;

    GrFvfState () { m_table.Init(&CFvfEntry::m_hash, &CFvfEntry::m_key); }
    ~GrFvfState () {
        // Empties the table entry by entry. Each chain is freed before its first entry, because
        // the chained entries can be reached through that entry alone.
        while (CFvfEntry * entry = m_table.Head()) {
            m_table.Remove(entry);
            while (CFvfEntry * same = entry->m_sameHash) {
                // The link is moved on before the delete, since it has to be read from the entry
                // about to go.
                entry->m_sameHash = same->m_sameHash;
                delete same;
            }
            delete entry;
        }
    }
};

// Null before start-up and after shutdown. Register and IGrFvfFindConverter use it without a test,
// so neither may run outside that span.
GrFvfState * s_fvf;

// Not unique. Destination 0x0005 from 0x0007 with a transform gives 0xE ^ 0 ^ 1 ^ 5 = 0xA, and
// destination 0 from 0x0005 without one gives 0xA as well. A lookup must therefore compare the
// formats and the flag too.
uint32_t KeyHash (uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return (sourceFvf * 2) ^ (destFvf >> 4) ^ transform ^ destFvf;
}

// Keeps the pointer, so the record must outlive the registry.
void Register (const GrFvfConverter * converter) {
    const uint32_t destFvf = converter->destFvf;
    const uint32_t sourceFvf = converter->sourceFvf;
    const uint32_t transform = converter->transform;
    // A converter that drops groups must move the vertices by their group's matrix.
    ASSERT(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP));
    CFvfEntry * entry = new CFvfEntry;
    entry->m_key = KeyHash(destFvf, sourceFvf, transform);
    entry->m_sameHash = nullptr;
    entry->m_converter = converter;
    if (CFvfEntry * first = s_fvf->m_table.FindU32Direct(entry->m_key)) {
        // Appends at the end of the chain, so entries with one hash are searched in the order of
        // their registration.
        while (first->m_sameHash)
            first = first->m_sameHash;
        first->m_sameHash = entry;
        return;
    }
    s_fvf->m_table.Add(entry, entry->m_key);
}

//===========================================================================
// Sizes
//===========================================================================
const uint8_t s_lowBytes[16] = { 0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32 };   // bits 0-3
// Tangent, bitangent and packed frame take 12 bytes each, so the value is 12 times the number of
// set bits.
const uint8_t s_frameBytes[8] = { 0, 12, 12, 24, 12, 24, 24, 36 };                             // bits 4-6
// Serves both nibbles of the set bits at 8 bytes a set; a nibble of 5 names two sets and gives 16.
const uint8_t s_setBytes[16] = { 0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32 };   // a nibble of sets

//===========================================================================
// The general path
//===========================================================================
void ConvertGeneral (uint8_t * dest, uint32_t destFvf, const uint8_t * source, uint32_t sourceFvf, uint32_t count,
                     const GrMatrix * matrices, bool transform) {
    // The layouts are worked out once per call, but the presence tests in ConvertVertex then run
    // for each vertex.
    const FvfLayout dl = MakeLayout(destFvf);
    const FvfLayout sl = MakeLayout(sourceFvf);
    for (uint32_t i = 0; i < count; ++i) {
        ConvertVertex(dest, dl, source, sl, transform, matrices);
        dest += dl.bytes;
        source += sl.bytes;
    }
}

} // namespace

//===========================================================================
// Start-up
//===========================================================================
void IGrFvfStartup () {
    // The registry must exist before the loop, as Register adds to it through s_fvf.
    s_fvf = new GrFvfState;
    for (const GrFvfConverter & converter : s_converters)
        Register(&converter);
}

void IGrFvfShutdown () {
    delete s_fvf;
    s_fvf = nullptr;
}

// The array has no end mark; its length is GR_FVF_FAST_CONVERTERS.
const GrFvfConverter * IGrFvfGetConverters () {
    return s_converters;
}

// The hash finds a chain, and the comparison of all three values then picks the entry. The
// comparison is exact, so formats must come in already cut to GR_FVF_MASK, as ConvertFvf does.
// Null means that no fast converter is registered.
const GrFvfConverter * IGrFvfFindConverter (uint32_t destFvf, uint32_t sourceFvf, bool transform) {
    for (const CFvfEntry * entry = s_fvf->m_table.FindU32Direct(KeyHash(destFvf, sourceFvf, transform)); entry;
         entry = entry->m_sameHash) {
        const GrFvfConverter * converter = entry->m_converter;
        if (converter->destFvf == destFvf && converter->sourceFvf == sourceFvf
            && converter->transform == (uint32_t)transform)
            return converter;
    }
    return nullptr;
}

// Runs the general path just as asked: unlike ConvertFvf it has no plain copy for equal formats
// and does not switch a transform on for grouped sources. dest is the first vertex written.
void IGrFvfConvertGeneral (void * dest, uint32_t destFvf, const void * source, uint32_t sourceFvf, uint32_t count,
                           const GrMatrix * matrices, bool transform) {
    ConvertGeneral((uint8_t *)dest, destFvf & GR_FVF_MASK, (const uint8_t *)source, sourceFvf & GR_FVF_MASK, count,
        matrices, transform);
}

//===========================================================================
// Formats
//===========================================================================
uint32_t GrFvfGetVertexBytes (uint32_t fvf) {
    // Adds the sizes a nibble at a time. For 0x0337 that is 28 for position, group and normal, 24
    // for tangent and bitangent and 16 for two sets, together 68. Bit 7 adds nothing. The result
    // must agree with MakeLayout.
    return s_lowBytes[fvf & 0xF] + s_frameBytes[(fvf >> 4) & 0x7] + s_setBytes[(fvf >> 8) & 0xF]
        + s_setBytes[(fvf >> 12) & 0xF];
}

// With normals, two sets and one group this gives 0x0305 and 40 bytes.
uint32_t GrFvfMake (bool normals, unsigned texCoordSets, unsigned groupCount, uint32_t * vertexBytes) {
    ASSERT(texCoordSets <= GR_FVF_TEXCOORD_SETS);
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordSets);
    if (normals)
        fvf |= GR_FVF_NORMAL;
    // A single group needs no word in the vertex, because conversion takes matrix 0 when the word
    // is absent.
    if (groupCount > 1)
        fvf |= GR_FVF_GROUP;
    if (vertexBytes)
        *vertexBytes = GrFvfGetVertexBytes(fvf);
    return fvf;
}

// The factor is just under 0.5 so that a component of 1 stays below 2.0; at 2.0 the fraction bits
// would be 0 and the byte would wrap to 0. The vector (1, 0, -1) packs to 0xFF8000.
uint32_t GrFvfPackVector (const MathVec3 & v) {
    // 1.5 puts every value of -1..1 into one binade: the top 8 fraction bits are then
    // floor((c x 0.49999952 + 0.5) x 256).
    const float c[3] = { v.x * 0.49999952f + 1.5f, v.y * 0.49999952f + 1.5f, v.z * 0.49999952f + 1.5f };
    uint32_t packed = 0;
    for (unsigned i = 0; i < 3; ++i) {
        uint32_t bits;
        memcpy(&bits, &c[i], 4);
        // A float has 23 fraction bits, so a shift by 15 leaves the top 8. For a component of 0
        // the sum is 1.5, whose fraction starts with a single set bit: 128.
        packed = (packed << 8) | ((bits >> 15) & 0xFF);
    }
    return packed;
}

//===========================================================================
// Conversion
//===========================================================================
void ConvertFvf (void * destBase, uint32_t destStart, uint32_t destFvf, const void * source, uint32_t sourceFvf,
                 uint32_t count, const GrMatrix * matrices, bool transform) {
    // Both formats are masked first, as the equality test and the converter search below compare
    // them exactly.
    destFvf &= GR_FVF_MASK;
    sourceFvf &= GR_FVF_MASK;
    const uint32_t destBytes = GrFvfGetVertexBytes(destFvf);
    // Widened to size_t before the multiplication, so that a large start does not wrap at 32 bits.
    uint8_t * dest = (uint8_t *)destBase + (size_t)destStart * destBytes;
    ASSERT(!transform || !(destFvf & GR_FVF_GROUP));
    if (!transform) {
        // Equal formats are copied whole, group words included, which needs no matrices.
        if (destFvf == sourceFvf) {
            memcpy(dest, source, (size_t)count * destBytes);
            return;
        }
        // Grouped vertices lose their groups only by being moved into place.
        transform = (sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP);
    }

    if (const GrFvfConverter * converter = IGrFvfFindConverter(destFvf, sourceFvf, transform)) {
        converter->convert(dest, dest + (size_t)count * destBytes, (const uint8_t *)source, count, matrices);
        return;
    }
    char text[96];
    StrPrintfA(text, ARRSIZE(text), "ConvertFvf(): No fast path for conversion from 0x%x to 0x%x transform %s",
        sourceFvf, destFvf, transform ? "true" : "false");
    // The fallback is correct but slower, so the trace names pairs that might deserve a fast
    // converter.
    DdiTrace(text);
    ConvertGeneral(dest, destFvf, (const uint8_t *)source, sourceFvf, count, matrices, transform);
}

void GrFvfTransformTexCoords (void * vertices, uint32_t start, uint32_t fvf, unsigned set, uint32_t count,
                              const GrMatrix & matrix) {
    const unsigned texCoord = set;
    const uint32_t destFvf = fvf & GR_FVF_MASK;
    ASSERT(texCoord < GR_FVF_TEXCOORD_COUNT(destFvf));
    const uint32_t stride = GrFvfGetVertexBytes(destFvf);
    // Skips the components below the sets, then the lower sets at 8 bytes each. In 0x0305, set 1
    // starts at 24 + 8 = 32.
    uint8_t * at = (uint8_t *)vertices + (size_t)start * stride + GrFvfGetVertexBytes(destFvf & 0xFF) + 8 * set;
    const float (* m)[4] = matrix.m;
    // Flags of 0 mean that the 2 x 2 part is not read, so without a translation there is nothing
    // to change.
    if (!matrix.flags && !m[0][3] && !m[1][3])
        return;
    for (uint32_t i = 0; i < count; ++i, at += stride) {
        float uv[2];
        memcpy(uv, at, 8);
        if (!matrix.flags) {
            uv[0] += m[0][3];
            uv[1] += m[1][3];
        }
        else if (matrix.flags == GR_MATRIX_SCALE) {
            uv[0] = uv[0] * m[0][0] + m[0][3];
            uv[1] = uv[1] * m[1][1] + m[1][3];
        }
        else {
            // Both old values are kept, because uv[0] is overwritten before uv[1] is worked out
            // from it.
            const float u = uv[0], v = uv[1];
            uv[0] = u * m[0][0] + v * m[0][1] + m[0][3];
            uv[1] = u * m[1][0] + v * m[1][1] + m[1][3];
        }
        memcpy(at, uv, 8);
    }
}

//===========================================================================
// Driver call-backs
//===========================================================================
void DdiFvfConvert (void * dest, uint32_t destFormat, const void * source, uint32_t sourceFormat, uint32_t count,
                    const GrMatrix * transforms) {
    // Passes no explicit transform, so the matrices come into play just when the source has groups
    // and the destination has none.
    ConvertFvf(dest, 0, destFormat, source, sourceFormat, count, transforms, false);
}

// Writes one value per vertex: its position put into the plane equation of its group. A format
// without a position yields the plane's constant term.
void DdiFvfPlaneDistances (float * distances, const void * vertices, uint32_t format, uint32_t count,
                           const float * planes) {
    const FvfLayout layout = MakeLayout(format & GR_FVF_MASK);
    const uint8_t * vertex = (const uint8_t *)vertices;
    for (uint32_t i = 0; i < count; ++i, vertex += layout.bytes) {
        float p[3] = { 0, 0, 0 };
        if (layout.position >= 0)
            Read3(p, vertex + layout.position);
        uint32_t group = 0;                     // the whole word
        if (layout.group >= 0)
            memcpy(&group, vertex + layout.group, 4);
        // A plane is four floats, so group 2 starts at float 8. planes must reach up to the
        // highest group word in the vertices.
        const float * plane = planes + (size_t)group * 4;
        distances[i] = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
    }
}
