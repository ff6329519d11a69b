#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/gr/grmat.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"
#include "support/materialdevice.h"

using ddirec::CRecorder;

namespace {

// Words 1 to 4 of a compiled stage: what the compiler decides.
struct Stage {
    uint32_t colorOp, alphaOp, flags;
    int32_t  layer;
    bool operator== (const Stage & o) const {
        return colorOp == o.colorOp && alphaOp == o.alphaOp && flags == o.flags && layer == o.layer;
    }
};
std::ostream & operator<< (std::ostream & os, const Stage & s) {
    return os << "{" << s.colorOp << "," << s.alphaOp << ",0x" << std::hex << s.flags << std::dec << "," << s.layer << "}";
}

// Every pass, asked in order with the same room, until the last.
std::vector<std::vector<Stage>> CompileAll (std::vector<uint32_t> ops, std::vector<uint32_t> flags, uint32_t room,
    uint32_t * passes) {
    std::vector<std::vector<Stage>> out;
    uint32_t counts[16];
    for (uint32_t pass = 0; pass < 16; ++pass) {
        counts[pass] = room;
        DdiStage stages[16];
        uint32_t last = 0;
        GrStageCompile((uint32_t)ops.size(), ops.data(), flags.data(), pass, counts, stages, &last);
        std::vector<Stage> got;
        for (uint32_t i = 0; i < counts[pass]; ++i)
            got.push_back({ stages[i].colorOp, stages[i].alphaOp, stages[i].texFlags, stages[i].layer });
        out.push_back(got);
        if (last)
            break;
    }
    *passes = (uint32_t)out.size();
    return out;
}

TEST(GrStageCompile, PassesOfTheTable) {
    static const struct {
        std::vector<uint32_t> ops, flags;
        uint32_t room;
        std::vector<std::vector<Stage>> passes;
    } s_cases[] = {
        // One load layer: its load and the final stage.
        { { 0 }, { 0 }, 4, { { { 0, 16, 0, 0 }, { 0, 24, 0, -1 } } } },
        // 0, 13, 13: one pass when it fits, else the third layer goes on.
        { { 0, 13, 13 }, { 0, 0, 0 }, 4, { { { 0, 16, 0, 0 }, { 13, 16, 0, 1 }, { 13, 16, 0, 2 }, { 0, 24, 0, -1 } } } },
        { { 0, 13, 13 }, { 0, 0, 0 }, 3, { { { 0, 16, 0, 0 }, { 13, 16, 0, 1 }, { 0, 24, 0, -1 } },
                                           { { 0, 16, 0, 2 }, { 13, 24, 0, -1 } } } },
        // 0x400000 starts a pass and ends it; 0x80000 is carried through every later pass.
        { { 0, 13, 0, 13 }, { 0, 0x80000, 0x400000, 0 }, 3, {
            { { 0, 16, 0, 0 }, { 13, 16, 0x80000, 1 }, { 0, 24, 0x80000, -1 } },
            { { 0, 16, 0x480000, 2 }, { 0, 24, 0x480000, -1 } },
            { { 0, 16, 0x80000, 3 }, { 13, 24, 0x80000, -1 } } } },
        // Argument operations: the non-commutative argument first, the commutative one last.
        { { 0, 13 }, { 2, 2 }, 4, { { { 13, 16, 2, 0 }, { 13, 16, 2, 1 }, { 13, 16, 2, -1 }, { 0, 24, 0, -1 } } } },
        { { 0, 13 }, { 2, 2 }, 3, { { { 13, 16, 2, 0 }, { 13, 16, 2, 1 }, { 0, 24, 0, -1 } },
                                    { { 0, 16, 2, -1 }, { 13, 24, 0, -1 } } } },
        // The argument of a later layer comes first; the load follows as the reversed op.
        { { 0, 13 }, { 0, 2 }, 4, { { { 13, 16, 2, 1 }, { 13, 16, 0, 0 }, { 0, 24, 0, -1 } } } },
        // An op that does not chain ends its pass at once.
        { { 5, 5 }, { 0, 0 }, 7, { { { 0, 0, 0, 0 }, { 5, 24, 0, -1 } }, { { 0, 0, 0, 1 }, { 5, 24, 0, -1 } } } },
    };
    for (const auto & c : s_cases) {
        uint32_t passes;
        std::vector<std::vector<Stage>> got = CompileAll(c.ops, c.flags, c.room, &passes);
        ASSERT_EQ(c.passes.size(), got.size()) << "ops " << c.ops.size() << " room " << c.room;
        for (size_t p = 0; p < got.size(); ++p)
            EXPECT_EQ(c.passes[p], got[p]) << "pass " << p << " of ops " << c.ops.size() << " room " << c.room;
    }
}

TEST(GrStageCompile, RefusesWhatTheRulesForbid) {
    const uint32_t ops[] = { 0, 13, 13 };
    const uint32_t flags[] = { 0, 0, 0 };
    // Pass 1 asked with a pass-0 count that pass 0 does not produce.
    uint32_t counts[2] = { 5, 7 };
    DdiStage stages[8];
    uint32_t last;
    const char * failure = nullptr;
    EXPECT_EQ(GR_STAGE_BROKEN, IGrStageCompile(3, ops, flags, 1, counts, stages, &last, &failure));
    EXPECT_STREQ("(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])",
        failure);
    // An identity layer without an argument operation, and no room for any stage.
    const uint32_t identity[] = { 0, GR_TEXFLAG_TEXTURE_IDENTITY };
    counts[0] = 7;
    EXPECT_EQ(GR_STAGE_BROKEN, IGrStageCompile(2, ops, identity, 0, counts, stages, &last, &failure));
    EXPECT_STREQ("colorOp != GR_TEXOPS", failure);
    counts[0] = 1;
    EXPECT_EQ(GR_STAGE_BROKEN, IGrStageCompile(1, ops, flags, 0, counts, stages, &last, &failure));
    // Past the last pass is no broken rule: the layers of one pass have no pass 1.
    counts[0] = 4;
    counts[1] = 4;
    EXPECT_EQ(GR_STAGE_OK, IGrStageCompile(3, ops, flags, 0, counts, stages, &last, &failure));
    EXPECT_EQ(1u, last);
    EXPECT_EQ(nullptr, failure);
    EXPECT_EQ(GR_STAGE_NO_PASS, IGrStageCompile(3, ops, flags, 1, counts, stages, &last, &failure));
    EXPECT_EXIT({ counts[0] = 5; counts[1] = 7; GrStageCompile(3, ops, flags, 1, counts, stages, &last); },
        ::testing::ExitedWithCode(1), "currentStage == stageCount");
}

//===========================================================================
// Materials on the recording driver
//===========================================================================
class MaterialTest : public CMaterialDeviceTest {
protected:
    // Slot 23 with a room of 7.
    std::vector<DdiStage> Pass (HGrMaterial m, uint32_t pass, uint32_t * counts, uint32_t * result, uint32_t * last) {
        DdiStage stages[DDI_STAGES_MAX];
        uint32_t flags;
        counts[pass] = DDI_STAGES_MAX;
        *result = Cb().DdiShaderGetStage(ShaderId(m), pass, counts, stages, &flags, last);
        return std::vector<DdiStage>(stages, stages + counts[pass]);
    }

};

void ExpectStages (const std::vector<std::vector<int64_t>> & want, const std::vector<DdiStage> & got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const DdiStage & s = got[i];
        const std::vector<int64_t> words = { s.argFlags, s.colorOp, s.alphaOp, s.texFlags, s.layer, s.texArray,
            s.transform, s.reserved[0], s.reserved[1] };
        EXPECT_EQ(want[i], words) << "record " << i;
    }
}

TEST_F(MaterialTest, LayeredTrimsSharesAndGivesCompletedPasses) {
    // {3, 0, 5}: the load on layer 1 drops layer 0.
    const uint32_t ops[] = { 3, 0, 5 };
    const uint32_t flags[] = { 0, 0x8 | 0x1, 0x800 };
    const int32_t texArray[] = { 0, 1, 0 };
    const int32_t texTransform[] = { 0, 0, 2 };
    HGrMaterial a = GrMaterialCreate(3, m_tex, ops, flags, texArray, texTransform, 0, 0);
    HGrMaterial b = GrMaterialCreate(3, m_tex, ops, flags, texArray, texTransform, 0, 0);
    EXPECT_EQ(Mat(a), Mat(b)) << "equal content is one material";
    EXPECT_EQ(2u, Mat(a)->m_textureSet->m_textures.Count());
    HGrMaterial c = GrMaterialCreate(3, m_tex, ops, flags, texArray, texTransform, 0, 3);
    EXPECT_NE(Mat(a), Mat(c));
    EXPECT_EQ(Mat(a)->m_shader, Mat(c)->m_shader);
    EXPECT_EQ(Mat(a)->m_textureSet, Mat(c)->m_textureSet);
    EXPECT_EQ(2u, IGrMaterialGetTexArrayRange(Mat(a)));
    EXPECT_EQ(3u, IGrMaterialGetTexTransformRange(Mat(a)));

    uint32_t counts[4], result, last;
    // Layer 0's argument (op 3 with the constant colour) loads, layer 1 applies op 5.
    std::vector<DdiStage> pass0 = Pass(a, 0, counts, &result, &last);
    EXPECT_EQ(1u, result);
    EXPECT_EQ(1u, last);
    ExpectStages({ { 0x101, 3, 16, 0x9, 0, 1, -1, -1, -1 },
                   { 0x1, 5, 16, 0x800, 1, 0, 2, -1, -1 },
                   { 0, 0, 24, 0, -1, 0x7FFFFFFF, -1, -1, -1 } }, pass0);

    // Texture ids follow the textures; the set's call-back gives them.
    uint32_t count;
    const uint32_t * ids;
    Cb().DdiTextureSetGetTextures(Mat(a)->m_textureSet->GetId(), &count, &ids);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(IGrTextureGetData(m_tex[1])->GetId(), ids[0]);
    EXPECT_EQ(0u, Cb().DdiShaderIsBinary(ShaderId(a)));

    // Without a transform array a layer with the transform flag uses transform 0.
    const uint32_t load[] = { 0 };
    const uint32_t transformFlag[] = { GR_TEXFLAG_TRANSFORM };
    HGrMaterial d = GrMaterialCreate(1, m_tex, load, transformFlag, nullptr, nullptr, 0, 0);
    EXPECT_EQ(1u, IGrMaterialGetTexTransformRange(Mat(d)));
    EXPECT_EQ(0, Pass(d, 0, counts, &result, &last)[0].transform);
    GrMaterialDestroy(d);
    GrMaterialDestroy(a);
    GrMaterialDestroy(b);
    GrMaterialDestroy(c);
}

TEST_F(MaterialTest, SortOrdersAndAnalyses) {
    CLogLines log;
    const uint32_t opaque[] = { 0 };
    const uint32_t blend[] = { 13 };
    const uint32_t none[] = { 0 };
    static const struct { const uint32_t * op; uint32_t flags, sort, want; const wchar_t * line; } s_cases[] = {
        { opaque, 0, 0, 2, nullptr },
        { opaque, 0x100000, 0, 12, nullptr },
        { opaque, 0x200000, 0, 13, nullptr },
        { opaque, 0x400000, 0, 14, nullptr },
        { opaque, 0, 5, 2, L"2:Sort order 5 not valid for opaque material" },
        { blend, 0, 0, 11, nullptr },
        { blend, 0, 3, 11, L"2:Sort order 3 not valid for translucent material" },
        { blend, 0, 9, 9, nullptr },
    };
    for (const auto & c : s_cases) {
        HGrMaterial m = GrMaterialCreate(1, m_tex, c.op, none, nullptr, nullptr, c.flags, c.sort);
        EXPECT_EQ(c.want, Mat(m)->m_sortOrder) << "op " << c.op[0] << " sort " << c.sort;
        std::vector<std::wstring> lines = log.Take();
        EXPECT_EQ(c.line ? std::vector<std::wstring>{ c.line } : std::vector<std::wstring>{}, lines);
        GrMaterialDestroy(m);
    }

    // Translucency and the derived bits of a layered shader.
    static const struct { std::vector<uint32_t> ops, flags; std::vector<int32_t> texArray; uint32_t derived; } s_shaders[] = {
        { { 13 }, { 0 }, { 0 }, 0x8000000 | 0x4000000 },
        { { 5 }, { 0 }, { 0 }, 0x8000000 | 0x4000000 | 0x400000 },
        { { 5 }, { GR_TEXFLAG_NO_BLEND_ALPHA }, { 0 }, 0x8000000 },
        { { 0, 13 }, { 0x9, 0x61 }, { -2, 0 }, 0x100000 | 0x20000 | 0x80000 },
        { { 0 }, { 0x400000 }, { 0 }, 0x40000000 },
    };
    for (const auto & c : s_shaders) {
        HGrTexture textures[] = { m_tex[0], m_tex[1] };
        HGrMaterial m = GrMaterialCreate((uint32_t)c.ops.size(), textures, c.ops.data(), c.flags.data(),
            c.texArray.data(), nullptr, 0x80, 0);
        EXPECT_EQ(c.derived | 0x10, Mat(m)->m_shader->m_flags) << "ops " << c.ops[0] << " flags " << c.flags[0];
        GrMaterialDestroy(m);
    }
}

TEST_F(MaterialTest, MultiPassAndProgrammableRecords) {
    // Two passes; stage 1 has no texture and takes no slot; op 23 and a negative source mark their stages.
    const uint32_t bufferOp[] = { 0, 17 };
    const uint32_t stageCount[] = { 2, 1 };
    const uint32_t argMask[] = { 0x1, 0x4, 0x3 };
    const HGrTexture textures[] = { m_tex[0], nullptr, m_tex[2] };
    const uint32_t colorOp[] = { 0, 23, 13 };
    const uint32_t alphaOp[] = { 16, 16, 0 };
    const uint32_t flags[] = { 0x80000 | 0x1000, 0, 0x800 };
    const int32_t texArray[] = { 0, 1, -1 };
    const int32_t texTransform[] = { 5, 5, 4 };
    HGrMaterial m = GrMaterialCreateMultiPass(2, bufferOp, stageCount, 3, argMask, textures, colorOp, alphaOp, flags,
        texArray, texTransform, 0x800000, 0);
    EXPECT_EQ(2u, Mat(m)->m_textureSet->m_textures.Count());
    uint32_t counts[2], result, last;
    ExpectStages({ { 0x1, 0, 16, 0x80000, 0, 0, -1, -1, -1 },
                   { 0x4, 23, 16, 0x880000, -1, 1, -1, -1, -1 },
                   { 0x7FFFFFFF, 0, 24, 0x80000, -1, 0x7FFFFFFF, 0x7FFFFFFF, -1, -1 } }, Pass(m, 0, counts, &result, &last));
    EXPECT_EQ(0u, last);
    ExpectStages({ { 0x3, 13, 0, 0x1000800, 1, -1, 4, -1, -1 },
                   { 0x7FFFFFFF, 1, 24, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF, -1, -1 } }, Pass(m, 1, counts, &result, &last));
    EXPECT_EQ(1u, last);
    // Shader flags 0x20000 comes from content only (arg mask 0x4), never from material flag 0x800000.
    const uint32_t shaderFlags = Mat(m)->m_shader->m_flags;
    EXPECT_EQ(0x4000u | 0x20000u, shaderFlags & (0x4000 | 0x20000 | 0x80000));

    // A room below the pass's records: the two default records and 0.
    DdiStage stages[DDI_STAGES_MAX];
    uint32_t f;
    counts[0] = 2;
    EXPECT_EQ(0u, Cb().DdiShaderGetStage(ShaderId(m), 0, counts, stages, &f, &last));
    EXPECT_EQ(2u, counts[0]);
    ExpectStages({ { 0x10, 0, 0x10, 0, -1, -1, -1, -1, -1 }, { 0, 0, 24, 0, -1, -1, -1, -1, -1 } },
        std::vector<DdiStage>(stages, stages + 2));
    GrMaterialDestroy(m);

    // A programmable pass: the pass-end record names its programs; flag 0x800000 is kept.
    const uint8_t code[] = { 1, 2, 3, 4 };
    const char * names[] = { "a", "b" };
    HGrMaterialProgram pixel = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, code, 2, names);
    HGrMaterialProgram vertex = GrMaterialProgramCreate(GR_PROGRAM_VERTEX, 4, code, 0, nullptr);
    const uint32_t textureCount[] = { 1 };
    const uint32_t blend[] = { 13 };
    const HGrMaterialProgram vertices[] = { vertex };
    HGrMaterial p = GrMaterialCreateProgrammable(1, &pixel, vertices, textureCount, m_tex, nullptr, nullptr, nullptr,
        blend, 0x800000, 0);
    const int32_t pixelId = (int32_t)IGrMaterialProgramFromHandle(pixel)->GetId();
    const int32_t vertexId = (int32_t)IGrMaterialProgramFromHandle(vertex)->GetId();
    ExpectStages({ { 0x3, 0, 16, 0, 0, 0, -1, -1, -1 },
                   { 0x7FFFFFFF, 13, 24, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF, pixelId, vertexId } },
        Pass(p, 0, counts, &result, &last));
    EXPECT_EQ(0x10000000u | 0x20000000u | 0x20000u | GR_SHADER_TRANSLUCENT,
        Mat(p)->m_shader->m_flags & (0x10000000 | 0x20000000 | 0x20000 | GR_SHADER_TRANSLUCENT));
    uint32_t bytes, constantCount;
    const void * got;
    const char * const * gotNames;
    Cb().DdiProgram8GetInfo((uint32_t)pixelId, &bytes, &got, &constantCount, &gotNames);
    EXPECT_EQ(4u, bytes);
    ASSERT_EQ(2u, constantCount);
    EXPECT_STREQ("b", gotNames[1]);
    // Equal code and kind: the same program, with the first names.
    const char * other[] = { "x" };
    HGrMaterialProgram again = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, code, 1, other);
    EXPECT_EQ(IGrMaterialProgramFromHandle(pixel), IGrMaterialProgramFromHandle(again));
    Cb().DdiProgram9GetInfo((uint32_t)vertexId, &bytes, &got, &constantCount, &gotNames);
    EXPECT_EQ(0u, constantCount);
    EXPECT_EQ(nullptr, gotNames);
    GrMaterialDestroy(p);
    GrMaterialProgramDestroy(again);
    GrMaterialProgramDestroy(pixel);
    GrMaterialProgramDestroy(vertex);
}

TEST_F(MaterialTest, ReadinessMarkingAndRelease) {
    const uint32_t ops[] = { 0 };
    HGrMaterial always = GrMaterialCreate(1, m_tex, ops, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_TRUE(GrMaterialIsReady(always));
    // A texture still loading: flag 0x2 waits for it, and latches once it is ready.
    HGrTexture pending = m_tex[1];
    CIGrTextureData * data = static_cast<CIGrTextureData *>(IGrTextureGetData(pending));
    data->m_ready = 0;
    HGrMaterial waiting = GrMaterialCreate(1, &pending, ops, nullptr, nullptr, nullptr, 0x2, 0);
    EXPECT_FALSE(GrMaterialIsReady(waiting));
    HGrMaterial loose = GrMaterialCreate(1, &pending, ops, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_TRUE(GrMaterialIsReady(loose));
    data->m_ready = 1;
    EXPECT_TRUE(GrMaterialIsReady(waiting));

    // The device learns the shader, then loses it when its last material goes.
    const uint32_t shaderId = ShaderId(always);
    m_driver.SetHeld(m_deviceId, DDI_TYPE_SHADER, shaderId);
    IGrMaterialMarkTexturesUsed(Mat(always), m_deviceId, 0, 0.0f);
    GrMaterialDestroy(always);
    m_driver.Clear();
    GrDeviceFlush(m_device);
    bool destroyed = false;
    for (const ddirec::Record & r : m_driver.Records())
        if (r.command == DDI_CMD_DESTROY && r.Word(2) == DDI_TYPE_SHADER && r.Word(3) == shaderId)
            destroyed = true;
    EXPECT_FALSE(destroyed) << "another material still holds the shader";
    GrMaterialDestroy(loose);
    GrMaterialDestroy(waiting);
    GrDeviceFlush(m_device);
    for (const ddirec::Record & r : m_driver.Records())
        if (r.command == DDI_CMD_DESTROY && r.Word(2) == DDI_TYPE_SHADER && r.Word(3) == shaderId)
            destroyed = true;
    EXPECT_TRUE(destroyed);
}

TEST(GrMaterial, LayerFlagReencoding) {
    static const struct { uint32_t in, out; } s_cases[] = {
        { 0x1 | 0x4, 0x1 | 0x8 },           // an op argument with a constant colour
        { 0x1 | 0x2 | 0x4, 0 },             // two op arguments: both dropped, then the colour with them
        { 0x4, 0 },                         // a colour argument without an op argument
        { 0x200000 | 0x8, 0x4 | 0x10 },     // modulate 2x with a constant alpha
        { 0x2 | 0x4 | 0x8 | 0x10, 0x2 | 0x10 },   // 0x8 and 0x20 together cancel
        { 0x1 | 0x8 | 0x20, 0 },            // so do 0x10 and 0x40, leaving the op argument alone
        { 0x400, 0x800 },
        { 0x4000 | 0x10000 | 0x20000 | 0x100000, 0x8000 | 0x20000 | 0x40000 | 0x200000 },
        { 0x800000 | 0x400000 | 0x8000, 0 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.out, GrMaterialConvertLayerFlags(c.in)) << std::hex << c.in;
}

} // namespace
