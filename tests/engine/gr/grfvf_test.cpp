/*
 * Checks the vertex format code: the byte size of a format word, the packing of vectors into
 * bytes, and the conversion of vertices from one format to another. The converters are compared
 * with each other on random vertices from a seeded generator, and with small hand-computed
 * vertices where one rule is at stake. IGrFvfConvertGeneral acts as the reference: each fast
 * converter, the ConvertFvf entry point and the driver call-back must give its bytes exactly. The
 * size rule is checked against a separate table in SumOfComponents, so the two must change
 * together.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatrix.h"
#include "support/ddirecorder.h"
#include "grtest.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The size rule written out bit by bit.
uint32_t SumOfComponents (uint32_t fvf) {
    // Entry n is the size of the component at bit n; bit 7 adds nothing and bits 8 to 15 are the
    // texture sets. For example 0x0107 gives 12 + 4 + 12 + 8 = 36.
    static const uint32_t s_bytes[16] = { 12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8 };
    uint32_t bytes = 0;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (fvf & (1u << bit))
            bytes += s_bytes[bit];
    }
    return bytes;
}

// The generator is taken by reference, so each draw moves it on. An added or removed draw changes
// all data that later calls in the same test receive.
float Random (std::mt19937 & rng, float range) {
    return std::uniform_real_distribution<float>(-range, range)(rng);
}

// Vertices of random floats; group words name one of `groups` matrices in their low
// byte and carry noise above it.
Bytes RandomVertices (std::mt19937 & rng, uint32_t fvf, uint32_t count, uint32_t groups) {
    const uint32_t stride = GrFvfGetVertexBytes(fvf);
    Bytes bytes(stride * count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t * v = bytes.data() + i * stride;
        // Each component size is a multiple of 4, so this fills the whole vertex. The group word
        // and the diffuse colour are then written over their floats, which is why this loop comes
        // first.
        for (uint32_t offset = 0; offset < stride; offset += 4) {
            const float f = Random(rng, 2);
            memcpy(v + offset, &f, 4);
        }
        if (fvf & GR_FVF_GROUP) {
            // With groups = 7, draws that leave 5 and 3 give 0x305, which names matrix 5. groups
            // must lie in 1 to 256: zero would divide by zero, and a larger number would run into
            // the noise bits.
            const uint32_t group = (uint32_t)(rng() % groups) | (uint32_t)(rng() % 4) << 8;
            memcpy(v + 12, &group, 4);
        }
        if (fvf & GR_FVF_DIFFUSE) {
            const uint32_t color = rng();
            // The colour follows the position, the group word and the normal, so its offset
            // depends on which of them exist: 28 with both, 12 with neither. The position is taken
            // to be present, here and for the group word at 12.
            memcpy(v + 12 + ((fvf & GR_FVF_GROUP) ? 4 : 0) + ((fvf & GR_FVF_NORMAL) ? 12 : 0), &color, 4);
        }
    }
    return bytes;
}

std::vector<GrMatrix> RandomMatrices (std::mt19937 & rng, unsigned count) {
    std::vector<GrMatrix> matrices(count);
    for (GrMatrix & m : matrices) {
        for (unsigned r = 0; r < 3; ++r) {
            for (unsigned c = 0; c < 4; ++c)
                m.m[r][c] = Random(rng, c == 3 ? 10.0f : 1.5f);
        }
        // The flags tell the transform which elements to use, as the texture coordinate test below
        // shows, so a matrix with a random 3 x 3 part has to carry them.
        m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
    }
    return matrices;
}

using grtest::Translation;

// The offset is in bytes from the start of the buffer, not in vertices, and isn't checked: offset
// + 4 must not exceed the size. memcpy reads the float without alignment or aliasing trouble.
float FloatAt (const Bytes & bytes, size_t offset) {
    float f;
    memcpy(&f, bytes.data() + offset, 4);
    return f;
}

uint32_t WordAt (const Bytes & bytes, size_t offset) {
    uint32_t w;
    memcpy(&w, bytes.data() + offset, 4);
    return w;
}

} // namespace

//===========================================================================
// Formats
//===========================================================================
TEST(GrFvf, VertexBytes) {
    static const struct { uint32_t fvf, bytes; } s_cases[] = {
        { 0x0000, 0 }, { 0x0001, 12 }, { 0x0107, 36 }, { 0x0F43, 60 }, { 0x0F7F, 100 },
        { 0x8001, 20 },         // a lone set counts even without the sets below it
        { 0x0109, 24 }, { 0x10001, 12 },   // bits above 15 are ignored
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.bytes, GrFvfGetVertexBytes(c.fvf)) << std::hex << c.fvf;
    // Runs through each 16-bit format word, including combinations no converter uses; ASSERT stops
    // at the first mismatch instead of printing thousands.
    for (uint32_t fvf = 0; fvf <= 0xFFFF; ++fvf)
        ASSERT_EQ(SumOfComponents(fvf), GrFvfGetVertexBytes(fvf)) << std::hex << fvf;

    EXPECT_EQ(0u, GR_FVF_TEXCOORD_COUNT(0x0007));
    EXPECT_EQ(3u, GR_FVF_TEXCOORD_COUNT(0x0701));
    // The count follows the highest set bit, not the number of bits: 0x8001 counts 8 sets although
    // its vertex holds the bytes of one.
    EXPECT_EQ(8u, GR_FVF_TEXCOORD_COUNT(0x8001));
    EXPECT_EQ(0x0F00u, GR_FVF_TEXCOORDS(4));

    uint32_t bytes = 0;
    EXPECT_EQ(0x0001u, GrFvfMake(false, 0, 1, &bytes));
    EXPECT_EQ(12u, bytes);
    // Three matrices call for a group word, giving 12 + 4 + 12 + 2 x 8 = 44 bytes. With a last
    // count of 0 or 1 the group bit stays clear, and the size pointer may be null.
    EXPECT_EQ(0x0307u, GrFvfMake(true, 2, 3, &bytes));
    EXPECT_EQ(44u, bytes);
    EXPECT_EQ(0x0105u, GrFvfMake(true, 1, 0, nullptr));
}

TEST(GrFvf, PackVector) {
    EXPECT_EQ(0x00FF8000u, GrFvfPackVector({ 1, 0, -1 }));
    EXPECT_EQ(0x00808080u, GrFvfPackVector({ 0, 0, 0 }));
    // x lands in bits 16 to 23, y in 8 to 15 and z in the low byte. The factor just under one half
    // keeps 1 at 255 instead of 256, and so 0.5 gives 191.99994, cut to 0xBF, while -0.5 gives
    // 0x40.
    EXPECT_EQ(0x00BF4080u, GrFvfPackVector({ 0.5f, -0.5f, 0 }));
    // Through the whole range the byte is floor((v x 0.49999952 + 0.5) x 256).
    for (int i = -1000; i <= 1000; ++i) {
        const float v = i / 1000.0f;
        const uint32_t expected = (uint32_t)floor(((double)v * 0.49999952 + 0.5) * 256);
        // The expected value is computed in double, so close to a step between two bytes it may
        // differ by one. The shift alone isolates x because the top byte is zero.
        EXPECT_NEAR(expected, GrFvfPackVector({ v, 0, 0 }) >> 16, 1u) << v;
    }
}

//===========================================================================
// The fast converters
//===========================================================================
TEST(GrFvfConvert, RegistryHoldsTheFortyFourInOrder) {
    const GrFvfConverter * converters = IGrFvfGetConverters();
    for (unsigned i = 0; i < GR_FVF_FAST_CONVERTERS; ++i) {
        const GrFvfConverter & c = converters[i];
        // Finding the very same entry also proves that no two entries share target, source and
        // transform; the lookup could return only one of them.
        EXPECT_EQ(&c, IGrFvfFindConverter(c.destFvf, c.sourceFvf, c.transform != 0)) << i;
        // A converter without a transform never drops groups.
        EXPECT_TRUE(c.transform || (c.destFvf & GR_FVF_GROUP) || !(c.sourceFvf & GR_FVF_GROUP)) << i;
    }
    EXPECT_EQ(0x0005u, converters[0].sourceFvf);
    EXPECT_EQ(0x0F41u, converters[43].destFvf);
    // Converter 12 is found with a transform, none without.
    EXPECT_EQ(&converters[11], IGrFvfFindConverter(0x0305, 0x0307, true));
    EXPECT_EQ(nullptr, IGrFvfFindConverter(0x0305, 0x0307, false));
    EXPECT_EQ(nullptr, IGrFvfFindConverter(0x0107, 0x0105, false));
}

TEST(GrFvfConvert, EveryFastConverterWritesTheGeneralPathsBytes) {
    std::mt19937 rng(203);
    const uint32_t COUNT = 97;
    const std::vector<GrMatrix> matrices = RandomMatrices(rng, 256);
    const GrFvfConverter * converters = IGrFvfGetConverters();
    for (unsigned i = 0; i < GR_FVF_FAST_CONVERTERS; ++i) {
        const GrFvfConverter & c = converters[i];
        const Bytes source = RandomVertices(rng, c.sourceFvf, COUNT, 7);
        const uint32_t destBytes = GrFvfGetVertexBytes(c.destFvf) * COUNT;
        // The 16 extra bytes hold 0xCD in all three buffers. Comparing whole buffers therefore
        // also catches writes past the end and vertex bytes that only one path leaves unwritten.
        Bytes fast(destBytes + 16, 0xCD), general(destBytes + 16, 0xCD), dispatched(destBytes + 16, 0xCD);
        c.convert(fast.data(), fast.data() + destBytes, source.data(), COUNT, matrices.data());
        IGrFvfConvertGeneral(general.data(), c.destFvf, source.data(), c.sourceFvf, COUNT, matrices.data(),
            c.transform != 0);
        ConvertFvf(dispatched.data(), 0, c.destFvf, source.data(), c.sourceFvf, COUNT, matrices.data(),
            c.transform != 0);
        // The comparison is bit for bit, with no tolerance, so a fast converter has to round its
        // floats just as the general path does. Messages number converters from 1, the array from
        // 0.
        EXPECT_EQ(general, fast) << "converter " << i + 1;
        EXPECT_EQ(general, dispatched) << "converter " << i + 1;
        EXPECT_EQ(0xCD, fast[destBytes]) << "converter " << i + 1 << " writes past its end";
    }
}

//===========================================================================
// The general path
//===========================================================================
TEST(GrFvfConvert, IdenticalFormatsAreCopiedAndDroppedGroupsTransform) {
    std::mt19937 rng(7);
    // Identical formats: a byte copy, group words and all, whatever the matrices.
    const Bytes grouped = RandomVertices(rng, 0x0107, 5, 200);
    Bytes copy(grouped.size());
    ConvertFvf(copy.data(), 0, 0x0107, grouped.data(), 0x0107, 5, nullptr, false);
    EXPECT_EQ(grouped, copy);

    // Dropping the group transforms without being asked; word 0x102 takes matrix 2.
    std::vector<GrMatrix> matrices = { Translation(1, 0, 0), Translation(0, 2, 0), Translation(0, 0, 3) };
    matrices[2].m[0][0] = 2;
    const float source[7] = { 1, 1, 1, 0, 0, 1, 0 };
    uint8_t vertex[28];
    memcpy(vertex, source, 12);
    const uint32_t group = 0x102;
    memcpy(vertex + 12, &group, 4);
    memcpy(vertex + 16, source + 3, 12);
    float out[6];
    // The low byte of 0x102 picks matrix 2, which doubles x and adds 3 to z, although the
    // transform argument is false: the target has no group word to leave the choice to.
    ConvertFvf(out, 0, 0x0005, vertex, 0x0007, 1, matrices.data(), false);
    const float expected[6] = { 2, 1, 4, 0, 0, 1 };   // (2x, y, z + 3); the normal not moved
    EXPECT_EQ(0, memcmp(expected, out, sizeof(out)));

    // Depths of call-back 14 take the whole word: plane 258.
    std::vector<float> planes(4 * 259, 0);
    planes[4 * 258 + 2] = 1;
    planes[4 * 258 + 3] = 10;
    // Plane 2 is a decoy: masking the word to its low byte would yield 99, whereas plane 258
    // yields z + 10 = 11.
    planes[4 * 2 + 3] = 99;
    float depth = 0;
    DdiFvfPlaneDistances(&depth, vertex, 0x0007, 1, planes.data());
    EXPECT_EQ(11, depth);

    // A target that keeps its groups can't be transformed as well. The pattern is a regular
    // expression, hence the escaped bars and brackets, and the statement runs in a child process,
    // so copy is not changed.
    EXPECT_DEATH(ConvertFvf(copy.data(), 0, 0x0107, grouped.data(), 0x0107, 5, matrices.data(), true),
        "!transform \\|\\| !\\(destFvf & GR_FVF_GROUP\\)");
}

TEST(GrFvfConvert, MissingComponentsAreZeroAndFramesArePacked) {
    // Position only into position, diffuse and one set, from vertex 1 on.
    const float positions[6] = { 1, 2, 3, 4, 5, 6 };
    Bytes dest(3 * 24, 0xEE);
    // The start vertex shifts only the target: source vertex 0 goes to target vertex 1 at byte 24,
    // and source vertex 1 to byte 48.
    ConvertFvf(dest.data(), 1, 0x0109, positions, 0x0001, 2, nullptr, false);
    EXPECT_EQ(0xEE, dest[0]);                    // vertex 0 untouched
    EXPECT_EQ(4, FloatAt(dest, 48));
    EXPECT_EQ(0u, WordAt(dest, 24 + 12));        // diffuse
    EXPECT_EQ(0u, WordAt(dest, 24 + 16));        // u, v
    EXPECT_EQ(0u, WordAt(dest, 24 + 20));

    // Normal, tangent and bitangent packed into a frame, under a transform that swaps x
    // and y (and moves points, not directions); sets only in the source are skipped.
    GrMatrix swap = {};
    swap.m[0][1] = swap.m[1][0] = swap.m[2][2] = 1;
    swap.m[0][3] = 100;
    swap.flags = GR_MATRIX_ROTATION;
    const float vertex[3 + 9 + 4] = { 1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, -1, 0.25f, 0.5f, 7, 8 };
    Bytes frame(12 + 12 + 8);
    ConvertFvf(frame.data(), 0, 0x0141, vertex, 0x0335, 1, &swap, true);
    // x' = y + 100 = 102 and y' = x = 1. The directions below get the swap without the 100.
    EXPECT_EQ(102, FloatAt(frame, 0));
    EXPECT_EQ(1, FloatAt(frame, 4));
    EXPECT_EQ(0x0080FF80u, WordAt(frame, 12));   // (1, 0, 0) became (0, 1, 0)
    EXPECT_EQ(0x00FF8080u, WordAt(frame, 16));
    EXPECT_EQ(0x00808000u, WordAt(frame, 20));
    EXPECT_EQ(0.25f, FloatAt(frame, 24));

    // A frame is copied unchanged, also under a transform; absent, it is zero.
    const uint32_t packed[3] = { 0x11, 0x22, 0x33 };
    uint8_t withFrame[12 + 4 + 12];
    memcpy(withFrame, positions, 12);
    memset(withFrame + 12, 0, 4);
    memcpy(withFrame + 16, packed, 12);
    Bytes copied(24);
    // Dropping the group word applies the matrix even with transform false; word 0 picks swap, so
    // x becomes 2 + 100. The frame words aren't valid packed directions to rotate, just marks to
    // be recognised.
    ConvertFvf(copied.data(), 0, 0x0041, withFrame, 0x0043, 1, &swap, false);
    EXPECT_EQ(102, FloatAt(copied, 0));
    EXPECT_EQ(0, memcmp(packed, copied.data() + 12, 12));
    ConvertFvf(copied.data(), 0, 0x0041, positions, 0x0001, 1, nullptr, false);
    // The buffer still holds the frame of the previous conversion, so zeros here mean they were
    // written, not merely left over.
    EXPECT_EQ(0u, WordAt(copied, 12) | WordAt(copied, 16) | WordAt(copied, 20));
}

TEST(GrFvfConvert, TexCoordTransforms) {
    // Two vertices of position, normal and two sets; set 1 is transformed.
    const float base[2][10] = { { 0, 0, 0, 0, 0, 1, 1, 2, 3, 4 }, { 0, 0, 0, 0, 0, 1, 5, 6, 7, 8 } };
    GrMatrix m;
    GrMatrixIdentity(&m);
    m.m[0][0] = 2;
    m.m[0][1] = 10;
    m.m[1][0] = 20;
    m.m[1][1] = 3;
    m.m[0][3] = 0.5f;
    m.m[1][3] = -1;
    // The matrix keeps all its elements in each case and only the flags select them. For (3, 4), u
    // is 3 + 0.5 with no flags, 2 x 3 + 0.5 = 6.5 scaled, and 2 x 3 + 10 x 4 + 0.5 = 46.5 rotated.
    static const struct { uint32_t flags; float u0, v0, u1, v1; } s_cases[] = {
        { 0, 3.5f, 3, 7.5f, 7 },                                           // translation only
        { GR_MATRIX_SCALE, 6.5f, 11, 14.5f, 23 },                          // the axes scaled
        { GR_MATRIX_ROTATION, 46.5f, 71, 94.5f, 163 },                     // the whole 2 x 2 part
    };
    for (const auto & c : s_cases) {
        float v[2][10];
        memcpy(v, base, sizeof(v));
        m.flags = c.flags;
        GrFvfTransformTexCoords(v, 0, 0x0305, 1, 2, m);
        EXPECT_EQ(c.u0, v[0][8]) << c.flags;
        EXPECT_EQ(c.v0, v[0][9]) << c.flags;
        EXPECT_EQ(c.u1, v[1][8]) << c.flags;
        EXPECT_EQ(c.v1, v[1][9]) << c.flags;
        EXPECT_EQ(1, v[0][6]) << "set 0 untouched";
    }
    // Flags 0 with no translation changes nothing at all, even values that would not
    // survive an addition of zero.
    float v[10];
    memcpy(v, base[0], sizeof(v));
    v[8] = -0.0f;
    GrMatrixIdentity(&m);
    GrFvfTransformTexCoords(v, 0, 0x0305, 1, 1, m);
    // Adding +0 to -0 gives +0, and the two compare equal, so only the sign bit can show that the
    // value was left alone.
    EXPECT_TRUE(std::signbit(v[8]));
    // From vertex 1 only.
    float two[2][10];
    memcpy(two, base, sizeof(two));
    m.m[0][3] = 1;
    GrFvfTransformTexCoords(two, 1, 0x0305, 1, 1, m);
    EXPECT_EQ(3, two[0][8]);
    EXPECT_EQ(8, two[1][8]);
    // Format 0x0105 has a single set, so index 1 is already out of range.
    EXPECT_DEATH(GrFvfTransformTexCoords(two, 0, 0x0105, 1, 1, m), "texCoord < GR_FVF_TEXCOORD_COUNT\\(destFvf\\)");
}

//===========================================================================
// Driver call-backs
//===========================================================================
TEST(GrFvfConvert, TheDriverConvertsAndAsksDepthsThroughItsCallbacks) {
    ddirec::CRecorder driver;
    // The recorder is constructed before the device and outlives it, and its call-back table is
    // used only between creation and GrDeviceDestroy.
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    const DdiCallbacks & callbacks = driver.Callbacks();

    std::mt19937 rng(15);
    const std::vector<GrMatrix> matrices = RandomMatrices(rng, 4);
    const Bytes source = RandomVertices(rng, 0x0307, 10, 4);
    Bytes viaDriver(10 * 40), direct(10 * 40);
    callbacks.DdiFvfConvert(viaDriver.data(), 0x0305, source.data(), 0x0307, 10, matrices.data());
    // The call-back takes no transform argument. Its result must equal a transformed conversion,
    // with the group words of the source choosing among the four matrices.
    IGrFvfConvertGeneral(direct.data(), 0x0305, source.data(), 0x0307, 10, matrices.data(), true);
    EXPECT_EQ(direct, viaDriver);

    // Without groups every vertex takes the first plane.
    const float points[6] = { 1, 2, 3, -1, 0, 0 };
    const float plane[4] = { 1, 1, 1, 0.5f };
    float depths[2];
    callbacks.DdiFvfPlaneDistances(depths, points, 0x0001, 2, plane);
    // Distances are signed: 1 + 2 + 3 + 0.5 = 6.5 in front of the plane, -1 + 0.5 = -0.5 behind
    // it.
    EXPECT_EQ(6.5f, depths[0]);
    EXPECT_EQ(-0.5f, depths[1]);
    GrDeviceDestroy(device);
}
