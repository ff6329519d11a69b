// Draw batches and the performance overlay on a Direct3D device of the test's own (with
// a depth buffer), seen through a device that records the calls the driver makes.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grperf.h"
#include "dxforward.h"
#include "dxtest.h"

namespace {

const uint32_t BATCH_INDEX  = 2;
const uint32_t BATCH_WIDTH  = 320;
const uint32_t BATCH_HEIGHT = 240;

// Counts the calls a frame costs; remembers the depth states of each draw and the last
// value of each constant register; answers draws with an internal error on request.
class CBatchDevice : public CDxCountDevice {
public:
    using CDxCountDevice::CDxCountDevice;

    struct DrawSeen {
        DWORD zfunc;
        float depthBias;
    };
    unsigned vsConstants = 0, psConstants = 0;
    std::vector<DrawSeen> draws;
    std::vector<std::vector<float>> vsRegs = std::vector<std::vector<float>>(256);
    std::vector<std::vector<float>> psRegs = std::vector<std::vector<float>>(32);
    unsigned failDraws = 0;

    void Clear () {
        ClearStates();
        vsConstants = psConstants = 0;
        draws.clear();
    }
    unsigned StateAndConstantCalls () const {
        return StateCalls() + vsConstants + psConstants;
    }

    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF (UINT reg, const float * data, UINT count) override {
        ++vsConstants;
        for (UINT i = 0; i < count && reg + i < vsRegs.size(); ++i)
            vsRegs[reg + i].assign(data + 4 * i, data + 4 * i + 4);
        return m_inner->SetVertexShaderConstantF(reg, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF (UINT reg, const float * data, UINT count) override {
        ++psConstants;
        for (UINT i = 0; i < count && reg + i < psRegs.size(); ++i)
            psRegs[reg + i].assign(data + 4 * i, data + 4 * i + 4);
        return m_inner->SetPixelShaderConstantF(reg, data, count);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive (D3DPRIMITIVETYPE type, UINT first, UINT count) override {
        if (const HRESULT refused = Seen())
            return refused;
        return m_inner->DrawPrimitive(type, first, count);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive (D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT vertices,
                                                    UINT start, UINT count) override {
        if (const HRESULT refused = Seen())
            return refused;
        return m_inner->DrawIndexedPrimitive(type, base, minIndex, vertices, start, count);
    }

private:
    HRESULT Seen () {
        DrawSeen seen = {};
        DWORD bias = 0;
        m_inner->GetRenderState(D3DRS_ZFUNC, &seen.zfunc);
        m_inner->GetRenderState(D3DRS_DEPTHBIAS, &bias);
        memcpy(&seen.depthBias, &bias, sizeof(bias));
        draws.push_back(seen);
        if (failDraws) {
            --failDraws;
            return D3DERR_DRIVERINTERNALERROR;
        }
        return S_OK;
    }
};

//===========================================================================
// The test's core
//===========================================================================
// A shader of the test's: its passes' flags and pixel-shader constants; pass 1 on adds
// to the target. Every pass draws the vertex colour.
struct ShaderPlan {
    uint32_t              passes = 1;
    uint32_t              passFlags = 0;
    std::vector<uint32_t> psConstants;          // pairs {id, register}
    std::vector<int32_t>  samplerLayers;        // the material layer of each sampler
};
ShaderPlan * s_plan;

class CPlanShader : public DxShader {
public:
    CPlanShader (DxContext * context, uint32_t shaderId) : DxShader(context, shaderId) {}
    uint32_t ApplyPass (uint32_t pass, DxPassInfo * info) override {
        if (pass >= s_plan->passes)
            return 0;
        static const uint32_t s_stage[] = {
            (1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1) | (1u << D3DTSS_ALPHAOP) | (1u << D3DTSS_ALPHAARG1),
            D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
        };
        static const uint32_t s_add[] = {
            (1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0,
            D3DBLEND_ONE, D3DBLEND_ONE, TRUE,
        };
        static const uint32_t s_replace[] = {
            (1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0,
            D3DBLEND_ONE, D3DBLEND_ZERO, FALSE,
        };
        DxShaderApplyTssBlock(m_context, 0, ARRSIZE(s_stage), s_stage);
        if (pass)
            DxShaderApplyRsBlock(m_context, ARRSIZE(s_add), s_add);
        else
            DxShaderApplyRsBlock(m_context, ARRSIZE(s_replace), s_replace);
        info->flags           = s_plan->passFlags;
        info->psConstants     = s_plan->psConstants.data();
        info->psConstantCount = (uint32_t)s_plan->psConstants.size() / 2;
        for (int32_t & layer : info->samplerLayer)
            layer = -1;
        info->samplerCount = (uint32_t)s_plan->samplerLayers.size();
        for (uint32_t s = 0; s < info->samplerCount; ++s)
            info->samplerLayer[s] = s_plan->samplerLayers[s];
        for (int32_t & transform : info->texTransform)
            transform = -1;
        return 1;
    }
    uint32_t PassCount () override { return s_plan->passes; }
    void VertexNeeds (uint32_t, DxVertexNeeds * needs) override {
        needs->programId = DDI_INVALID_ID;
        needs->keyFlags  = 0x1;             // the vertex colour out
    }
    bool IsValid () override { return true; }
};
DxShader * CreatePlanShader (DxContext * context, uint32_t shaderId) {
    return new CPlanShader(context, shaderId);
}
uint32_t BatchIsBinary (uint32_t) { return 1; }

// Dynasets: id d has format s_formats[d % 5] and is one triangle over the whole target
// at depth 0.5 (its other elements zero, the colour 0x40 grey).
const uint32_t s_formats[5] = {
    GR_FVF_POSITION | GR_FVF_DIFFUSE,
    GR_FVF_POSITION | GR_FVF_NORMAL,
    GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0,
    GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0,
    GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE,
};
// Dynaset SKINNED is skinned on the device, by the submodel's group matrices.
const uint32_t SKINNED = 100;
uint32_t BatchDynasetGetFormat (uint32_t id) {
    return id == SKINNED ? GR_FVF_POSITION | GR_FVF_GROUP : s_formats[id % 5];
}
void BatchDynasetFill (uint32_t count, void * vertices, uint32_t format, uint32_t, uint16_t *, uint32_t, uint32_t,
                  const GrMatrix *, uint32_t * changed, uint32_t) {
    const uint32_t stride = DxFvfGetStride(DxFvfFromGr(format));
    memset(vertices, 0, count * stride);
    const float corners[3][3] = { { -1, -1, 0.5f }, { -1, 3, 0.5f }, { 3, -1, 0.5f } };
    for (uint32_t v = 0; v < count; ++v) {
        uint8_t * vertex = (uint8_t *)vertices + v * stride;
        memcpy(vertex, corners[v % 3], sizeof(corners[0]));
        if (format & GR_FVF_DIFFUSE) {
            const uint32_t grey = 0xFF404040;
            memcpy(vertex + ((format & GR_FVF_NORMAL) ? 24 : 12), &grey, sizeof(grey));
        }
    }
    *changed = format & GR_FVF_GROUP ? 0 : 1;
}

// Ten group matrices; matrix g holds g + 1 in its last row.
const uint32_t GROUPS = 10;
DdiMatrix4 s_groups[GROUPS];
void ModelGetWorldMatrices (uint32_t, uint32_t, uint32_t * count, const DdiMatrix4 ** matrices) {
    for (uint32_t g = 0; g < GROUPS; ++g) {
        DxMatrixIdentity(&s_groups[g]);
        s_groups[g].m[3][0] = s_groups[g].m[3][1] = s_groups[g].m[3][2] = (float)(g + 1);
    }
    *count    = GROUPS;
    *matrices = s_groups;
}

// Transform 1: view and projection the identity, the eye at the origin. A transform of
// s_loseAt makes the device lost while the walk asks for it.
DxContext * s_lostContext;
uint32_t    s_loseAt = DDI_INVALID_ID;
// Transform 2: a view moved along x and a scaling projection with a depth offset.
void FrustumGetTransforms (uint32_t frustumId, DdiMatrix4 * view, DdiMatrix4 * projection, float eye[3]) {
    DxMatrixIdentity(view);
    DxMatrixIdentity(projection);
    eye[0] = eye[1] = eye[2] = 0;
    if (frustumId == 2) {
        view->m[3][0] = 1;
        projection->m[0][0] = 2;
        projection->m[1][1] = 4;
        projection->m[2][2] = 0.5f;
        projection->m[3][2] = 0.25f;
    }
    if (frustumId == s_loseAt && s_lostContext)
        s_lostContext->devLost = true;
}

const float s_batchDeviceConstants[][4] = { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 9, 10, 11, 12 } };
// Texture set 4 has one layer, without a texture.
const uint32_t s_layers[1] = { DDI_INVALID_ID };
void TextureSetGetTextures (uint32_t, uint32_t * count, const uint32_t ** ids) {
    *count = ARRSIZE(s_layers);
    *ids   = s_layers;
}

void BatchGetConstants (uint32_t, uint32_t * count, const float ** values) {
    *count  = ARRSIZE(s_batchDeviceConstants);
    *values = s_batchDeviceConstants[0];
}
std::vector<std::string> s_traces;
void BatchTrace (const char text[]) { s_traces.push_back(text); }
const char * MatConstName (uint32_t) { return "gUnknown"; }
unsigned s_drawCallCounter;
void BatchAddCounter (uint32_t counter, uint32_t delta) {
    if (counter == GR_COUNTER_DRAW_CALLS)
        s_drawCallCounter += delta;
}

// Performance graphs of the test's core: id 2 "Frame" with one series over 0..100 and
// two toggles, id 5 "Load" with ten series over 0..1.
std::vector<uint32_t> s_toggles;
const wchar_t * const s_seriesNames[10] = { L"ms", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j" };
const uint32_t s_seriesColors[10] = { 0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF,
    0xFF808000, 0xFF008080, 0xFF800080, 0xFF808080 };
const wchar_t * const s_toggleNames[2] = { L"Sync", L"Cull" };
void GraphGetInfo (uint32_t graphId, DdiPerfGraphInfo * info) {
    *info = DdiPerfGraphInfo{};
    info->seriesNames  = s_seriesNames;
    info->seriesColors = s_seriesColors;
    if (graphId == 2) {
        *info = DdiPerfGraphInfo{ L"Frame", 1, s_seriesNames, s_seriesColors, 0, 100, 2, s_toggleNames, 0x1 };
    }
    else if (graphId == 5) {
        *info = DdiPerfGraphInfo{ L"Load", 10, s_seriesNames, s_seriesColors, 0, 1, 0, nullptr, 0 };
    }
}
void GraphSetToggles (uint32_t, uint32_t toggle) { s_toggles.push_back(toggle); }
void BatchIdSetHeld (uint32_t, uint32_t, uint32_t) {}

DdiCallbacks BatchCoreCallbacks () {
    DdiCallbacks table = DxTestCallbacks();
    table.DdiDeviceGetConstants    = BatchGetConstants;
    table.DdiTextureSetGetTextures = TextureSetGetTextures;
    table.DdiShaderIsBinary        = BatchIsBinary;
    table.DdiDynasetGetFormat      = BatchDynasetGetFormat;
    table.DdiDynasetGetVertexCount = DxTestDynasetGetVertexCount;
    table.DdiDynasetGetIndexCount  = DxTestDynasetGetIndexCount;
    table.DdiDynasetFill           = BatchDynasetFill;
    table.DdiFrustumGetTransforms  = FrustumGetTransforms;
    table.DdiModelGetWorldTransforms = DxTestModelGetWorldTransforms;
    table.DdiModelGetWorldMatrices = ModelGetWorldMatrices;
    table.DdiMatConstGetName       = MatConstName;
    table.DdiTrace                 = BatchTrace;
    table.DdiPerfAddCounter        = BatchAddCounter;
    table.DdiPerfGraphGetInfo      = GraphGetInfo;
    table.DdiPerfGraphSetToggles   = GraphSetToggles;
    table.DdiIdSetHeld             = BatchIdSetHeld;
    return table;
}
const DdiCallbacks s_batchCallbacks = BatchCoreCallbacks();

// A batch as the core writes it.
class CBatch {
public:
    explicit CBatch (uint32_t ambient = 0) {
        const DdiCmdDrawBatch header = { { sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH }, ambient, 0 };
        Add(header);
    }
    CBatch & Shader (uint32_t shaderId, uint32_t flags) {
        return Add(DdiCmdShader{ { sizeof(DdiCmdShader), DDI_CMD_SHADER }, shaderId, flags });
    }
    CBatch & Material (uint32_t textureSetId) {
        return Add(DdiCmdTextureSet{ { sizeof(DdiCmdTextureSet), DDI_CMD_TEXTURE_SET }, textureSetId, 0 });
    }
    CBatch & Dynaset (uint32_t id, uint32_t layer = 0, uint32_t lightMask = 0, uint32_t flags = 0,
                      const DdiConstOverride * overrides = nullptr, uint32_t overrideCount = 0,
                      uint32_t frustumId = 1) {
        DdiCmdDraw draw = {};
        draw.hdr           = DdiCommand{ sizeof(DdiCmdDraw), DDI_CMD_DRAW_DYNASET };
        draw.modelId       = 1;
        draw.geometryId    = id;
        draw.frustumId     = frustumId;
        draw.materialFlags = flags;
        draw.color         = 0xFF808080;
        draw.drawGroup     = layer;
        draw.lightMask     = lightMask;
        draw.overrides     = overrides;
        draw.overrideCount = overrideCount;
        return Add(draw);
    }
    // The batch with its length filled in.
    const std::vector<uint8_t> & Bytes () {
        const uint32_t total = (uint32_t)m_bytes.size();
        memcpy(m_bytes.data() + offsetof(DdiCmdDrawBatch, totalBytes), &total, sizeof(total));
        return m_bytes;
    }

private:
    template <class T>
    CBatch & Add (const T & record) {
        const uint8_t * bytes = (const uint8_t *)&record;
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(record));
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

class BatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite () {
        DxBindAcquire();
        const DdiCmdCreateDevice create = { { sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE }, 0,
            &s_batchCallbacks };
        ASSERT_EQ(DDI_RESULT_OK, DxDdiEntry(BATCH_INDEX, sizeof(create), &create));
        s_context = DxContextGet(BATCH_INDEX);
        ASSERT_TRUE(s_context);
        IDirect3DDevice9 * inner = DxTestCreateDevice(s_context, BATCH_WIDTH, BATCH_HEIGHT);
        ASSERT_TRUE(inner);
        s_device = new CBatchDevice(inner);
        s_context->device = s_device;
        s_context->backBufferDesc.Width  = BATCH_WIDTH;
        s_context->backBufferDesc.Height = BATCH_HEIGHT;
        s_context->skinMatrixLimit = 4;
        DxShaderResetState(s_context);
        DxDrawStateReset(s_context);
    }
    static void TearDownTestSuite () {
        DxPerfOverlayFree(s_context);
        EXPECT_TRUE(DxTestDestroyDevice(BATCH_INDEX, s_device)) << "the device outlived its wrapper";
        s_context = nullptr;
    }
    void SetUp () override {
        ASSERT_TRUE(s_device);
        s_plan = &m_plan;
        IDxSetShaderBinaryProc(CreatePlanShader);
        s_context->rebuildRequested = false;
        s_context->devLost = false;
        s_traces.clear();
        s_drawCallCounter = 0;
        s_device->Clear();
    }
    void TearDown () override {
        if (s_context->inScene)
            DxSceneEnd(s_context);
        DxShaderDestroyAll(s_context);
        DxBufferReleaseAll(s_context);
        DxShaderCacheCreate(s_context);
        IDxSetShaderBinaryProc(nullptr);
        s_plan = nullptr;
        s_loseAt = DDI_INVALID_ID;
        s_lostContext = nullptr;
    }
    // Executes a batch inside a scene of a cleared target (colour and depth).
    static uint32_t Execute (CBatch & batch) {
        if (!s_context->inScene)
            s_device->Inner()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        const std::vector<uint8_t> & bytes = batch.Bytes();
        return DxBatchExecute(s_context, bytes.data(), (uint32_t)bytes.size());
    }
    static void Light (uint32_t slot, uint32_t type, float ambient, float range = 10) {
        const DdiCmdLight light = { { sizeof(DdiCmdLight), DDI_CMD_LIGHT }, slot, type, { 0.1f, 0.2f, 0.3f },
            { ambient, ambient, ambient }, { 0, 0, 1 }, 0, range };
        ASSERT_EQ(DDI_RESULT_OK, DxDdiEntry(BATCH_INDEX, sizeof(light), &light));
    }
    static std::vector<uint32_t> ReadTarget () {
        IDirect3DDevice9 * device = s_device->Inner();
        std::vector<uint32_t> pixels(BATCH_WIDTH * BATCH_HEIGHT);
        IDirect3DSurface9 * back = nullptr, * copy = nullptr;
        EXPECT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        EXPECT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(BATCH_WIDTH, BATCH_HEIGHT, D3DFMT_X8R8G8B8,
            D3DPOOL_SYSTEMMEM, &copy, nullptr));
        D3DLOCKED_RECT lock;
        if (back && copy && device->GetRenderTargetData(back, copy) == D3D_OK &&
            copy->LockRect(&lock, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (unsigned y = 0; y < BATCH_HEIGHT; ++y) {
                const uint32_t * row = (const uint32_t *)((const uint8_t *)lock.pBits + y * lock.Pitch);
                for (unsigned x = 0; x < BATCH_WIDTH; ++x)
                    pixels[BATCH_WIDTH * y + x] = row[x] & 0xFFFFFF;
            }
            copy->UnlockRect();
        }
        if (copy)
            copy->Release();
        if (back)
            back->Release();
        return pixels;
    }
    // The item order of the execution list, by dynaset id.
    static std::vector<uint32_t> ListOrder (int32_t first) {
        std::vector<uint32_t> order;
        for (int32_t index = first; index >= 0; index = s_context->batchItems[index].next) {
            DdiCmdDraw draw;
            DdiRecordRead(&draw, s_context->batchItems[index].draw);
            order.push_back(draw.geometryId);
        }
        return order;
    }

    ShaderPlan m_plan;

    static DxContext *    s_context;
    static CBatchDevice * s_device;
};
DxContext *    BatchTest::s_context;
CBatchDevice * BatchTest::s_device;

const uint32_t LIT = 0x80000;

//===========================================================================
// Execution list
//===========================================================================
// Layers keep their order; within one, items of a format follow each other, the fourth
// and fifth formats sharing the fourth chain in arrival order.
TEST_F(BatchTest, FormatsChainWithinEachLayer) {
    CBatch batch;
    batch.Shader(7, 0).Dynaset(10).Dynaset(11).Dynaset(15).Dynaset(12).Dynaset(13).Dynaset(14).Dynaset(16)
        .Dynaset(20, 1).Dynaset(21, 1).Dynaset(25, 1);
    const std::vector<uint8_t> & bytes = batch.Bytes();
    const int32_t first = DxBatchBuild(s_context, bytes.data(), (uint32_t)bytes.size());
    // Formats 0 1 0 2 3 4 1 in layer 0, then 0 1 0 in layer 1.
    EXPECT_EQ((std::vector<uint32_t>{ 10, 15, 11, 16, 12, 13, 14, 20, 25, 21 }), ListOrder(first));
    EXPECT_EQ(-1, DxBatchBuild(s_context, CBatch().Bytes().data(), sizeof(DdiCmdDrawBatch)));
}

//===========================================================================
// Walk
//===========================================================================
// Two passes of one item: the second with depth equal and the bias of pass 1; on the
// target the additive second pass doubles the colour everywhere.
TEST_F(BatchTest, TwoPassShaderDrawsTwiceWithEqualDepthAndBias) {
    m_plan.passes = 2;
    CBatch batch;
    batch.Shader(7, 0x40000000).Dynaset(10);
    ASSERT_EQ(DDI_RESULT_OK, Execute(batch));
    ASSERT_EQ(2u, s_device->draws.size());
    EXPECT_EQ((DWORD)D3DCMP_LESSEQUAL, s_device->draws[0].zfunc);
    EXPECT_EQ(0.0f, s_device->draws[0].depthBias);
    EXPECT_EQ((DWORD)D3DCMP_EQUAL, s_device->draws[1].zfunc);
    EXPECT_EQ(-1.0f / 65535.0f, s_device->draws[1].depthBias);
    EXPECT_EQ(2u, s_drawCallCounter);

    // Without the bias flag the second pass meets the first's depths exactly.
    CBatch plain;
    plain.Shader(8, 0).Dynaset(10);
    DxSceneEnd(s_context);
    ASSERT_EQ(DDI_RESULT_OK, Execute(plain));
    DxSceneEnd(s_context);
    const std::vector<uint32_t> pixels = ReadTarget();
    unsigned wrong = 0;
    for (uint32_t pixel : pixels)
        wrong += pixel != 0x808080;
    EXPECT_EQ(0u, wrong) << "first pixel " << std::hex << pixels[0];
}

// A second identical frame sends no state or constant the device already holds.
TEST_F(BatchTest, SecondIdenticalFrameSendsNothingNew) {
    Light(3, DX_LIGHT_DIRECTIONAL, 0.1f);
    Light(4, DX_LIGHT_OMNI, 0.2f);
    m_plan.psConstants = { 6, 0, 48, 1, 54 + 1, 2 };
    auto frame = [&] {
        CBatch batch(0xFF102030);
        batch.Shader(7, LIT | 0x20000).Dynaset(11, 0, 0x18).Dynaset(16, 0, 0x18).Shader(9, LIT).Dynaset(13, 1, 0x18);
        EXPECT_EQ(DDI_RESULT_OK, Execute(batch));
        DxSceneEnd(s_context);
    };
    frame();
    EXPECT_EQ(3u, s_device->draws.size());
    EXPECT_GT(s_device->StateAndConstantCalls(), 0u);
    s_device->Clear();
    frame();
    EXPECT_EQ(3u, s_device->draws.size());
    EXPECT_EQ(0u, s_device->StateAndConstantCalls()) << s_device->renderStates << " render states, "
        << s_device->vsConstants << " vertex and " << s_device->psConstants << " pixel constant calls";
}

// Nine directional lights: the eight highest slots are listed, all nine ambients summed;
// under item flag 0x1000 only the omni light is.
TEST_F(BatchTest, LightListsKeepTheHighestSlots) {
    uint32_t mask = 0;
    for (uint32_t slot = 1; slot <= 9; ++slot) {
        Light(slot, DX_LIGHT_DIRECTIONAL, 0.01f * (float)slot);
        mask |= 1u << slot;
    }
    Light(20, DX_LIGHT_OMNI, 0.5f, 2e20f);
    CBatch batch;
    batch.Shader(7, LIT).Dynaset(11, 0, mask);
    ASSERT_EQ(DDI_RESULT_OK, Execute(batch));
    const DxDrawState & ds = s_context->draw;
    ASSERT_EQ(8u, ds.dirCount);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(9 - i, ds.dirSlots[i]);
    EXPECT_EQ(0u, ds.omniCount);
    EXPECT_FLOAT_EQ(0.45f, ds.lightSum[0]);
    // The vertex shader lights the item with seven of them, as many as it holds.
    EXPECT_NE(0xFFFFFFFFu, ds.regMap[7 + 6]);
    EXPECT_NE(0xFFFFFFFFu, ds.regMap[15 + 6]);
    EXPECT_EQ(0xFFFFFFFFu, ds.regMap[7 + 7]);

    // A range above the largest stores the largest.
    EXPECT_EQ(DX_LIGHT_RANGE_MAX, s_context->lights[20].range);
    EXPECT_FLOAT_EQ(32.0f / 2e20f, s_context->lights[20].rangeScale);

    CBatch noDirectional;
    noDirectional.Shader(7, LIT).Dynaset(11, 0, mask | 1u << 20, 0x1000);
    DxSceneEnd(s_context);
    ASSERT_EQ(DDI_RESULT_OK, Execute(noDirectional));
    EXPECT_EQ(0u, ds.dirCount);
    ASSERT_EQ(1u, ds.omniCount);
    EXPECT_EQ(20u, ds.omniSlots[0]);
    EXPECT_FLOAT_EQ(0.95f, ds.lightSum[0]);

    // A vertex colour leaves the item unlit.
    CBatch coloured;
    coloured.Shader(7, LIT).Dynaset(10, 0, mask);
    DxSceneEnd(s_context);
    ASSERT_EQ(DDI_RESULT_OK, Execute(coloured));
    EXPECT_EQ(0u, ds.dirCount);
}

// Pixel constants: an override, the device's table, and zero (with the hook) for an
// index neither knows; the item colour / 255. Each binding word holds its register
// count above the register, as the shader cache writes it.
TEST_F(BatchTest, PixelConstantsComeFromOverridesTheDeviceOrZero) {
    const uint32_t ONE = 1u << 16;
    m_plan.psConstants = { 54 + 0, 0 | ONE, 54 + 1, 1 | ONE, 54 + 7, 2 | ONE, 48, 3 | ONE };
    const DdiConstOverride overrides[] = { { 0, { 0.5f, 0.25f, 0.125f, 1 } }, { 5, { 9, 9, 9, 9 } } };
    const float sevens[4] = { 7, 7, 7, 7 };
    DxPsConstantSend(s_context, 2, sevens);
    CBatch batch;
    batch.Shader(7, 0).Dynaset(10, 0, 0, 0, overrides, ARRSIZE(overrides));
    ASSERT_EQ(DDI_RESULT_OK, Execute(batch));
    EXPECT_EQ((std::vector<float>{ 0.5f, 0.25f, 0.125f, 1 }), s_device->psRegs[0]);
    EXPECT_EQ((std::vector<float>{ 5, 6, 7, 8 }), s_device->psRegs[1]);
    EXPECT_EQ((std::vector<float>{ 0, 0, 0, 0 }), s_device->psRegs[2]);
    EXPECT_EQ((std::vector<float>{ 128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1 }), s_device->psRegs[3]);
    EXPECT_EQ((std::vector<std::string>{ "gUnknown" }), s_traces);
}

// Without user clip planes the one plane becomes the near plane: a point's depth after
// view and projection is its distance from the plane.
TEST_F(BatchTest, OneClipPlaneFoldsIntoTheProjection) {
    const uint32_t compat = s_context->adapter.compatFlags;
    s_context->adapter.compatFlags |= COMPAT_NO_USER_CLIP_PLANES;
    s_context->clipPlanes = 1;
    s_context->clipPlaneArray.SetCount(1);
    s_context->clipPlaneArray[0] = MathPlane{ 0.6f, 0, 0.8f, -0.5f };
    CBatch batch;
    batch.Shader(7, 0).Dynaset(10, 0, 0, 0, nullptr, 0, 2);
    const uint32_t result = Execute(batch);
    s_context->adapter.compatFlags = compat;
    s_context->clipPlanes = 0;
    s_context->clipPlaneArray.SetCount(0);
    ASSERT_EQ(DDI_RESULT_OK, result);

    const DxDrawState & ds = s_context->draw;
    static const float s_points[][4] = { { 0.5f, 0.3f, 0.7f, 1 }, { -2, 1, 3, 1 }, { 0.3f, 9, 0.4f, 1 } };
    for (const float * p : s_points) {
        float clip[4] = {};
        for (unsigned c = 0; c < 4; ++c) {
            for (unsigned k = 0; k < 4; ++k)
                clip[c] += p[k] * ds.viewProjection.m[k][c];
        }
        EXPECT_NEAR(0.6f * p[0] + 0.8f * p[2] - 0.5f, clip[2], 1e-5f) << p[0] << ", " << p[1] << ", " << p[2];
        EXPECT_NEAR(2 * (p[0] + 1), clip[0], 1e-5f);         // x and y as the projection gives them
        EXPECT_NEAR(4 * p[1], clip[1], 1e-5f);
    }
}

// Group matrices go to the bone registers three rows each, as many as the shader
// declares and no more; the world matrix is the first of them.
TEST_F(BatchTest, BonesStayWithinTheShadersDeclaration) {
    for (std::vector<float> & reg : s_device->vsRegs)
        reg.clear();
    CBatch batch;
    batch.Shader(7, 0).Dynaset(SKINNED);
    ASSERT_EQ(DDI_RESULT_OK, Execute(batch));
    EXPECT_EQ(1u, s_device->draws.size());
    const uint32_t bones = s_context->draw.regMap[53];
    ASSERT_NE(0xFFFFFFFFu, bones);
    const uint32_t first = bones & 0xFFFF, declared = bones >> 16;
    ASSERT_EQ(3 * s_context->skinMatrixLimit, declared);
    ASSERT_LT(declared, 3 * GROUPS);
    for (uint32_t g = 0; g < declared / 3; ++g) {
        // Row r of group g is column r of its matrix: x, y and z moved by g + 1.
        EXPECT_EQ((std::vector<float>{ 1, 0, 0, (float)(g + 1) }), s_device->vsRegs[first + 3 * g]) << g;
        EXPECT_EQ((std::vector<float>{ 0, 0, 1, (float)(g + 1) }), s_device->vsRegs[first + 3 * g + 2]) << g;
    }
    EXPECT_TRUE(s_device->vsRegs[first + declared].empty()) << "a register past the declaration was written";
}

// A sampler of the compiled data that reads a layer the material lacks draws the item
// without that texture.
TEST_F(BatchTest, SamplerLayerBeyondTheMaterialsIsLeftUnbound) {
    m_plan.samplerLayers = { 0, 3, -1 };
    CBatch batch;
    batch.Shader(7, 0).Material(4).Dynaset(10);
    ASSERT_EQ(DDI_RESULT_OK, Execute(batch));
    EXPECT_EQ(1u, s_device->draws.size());
}

// An internal error in a draw ends the walk with 3 and asks for a rebuild, which the next
// present reports (message 0x8000 to the game); a lost device ends the walk too.
TEST_F(BatchTest, InternalErrorsAndLossEndTheWalk) {
    CBatch batch;
    batch.Shader(7, 0).Dynaset(10).Dynaset(15).Dynaset(20);
    s_device->failDraws = 1;
    EXPECT_EQ(DDI_RESULT_TARGET_LOST, Execute(batch));
    EXPECT_EQ(1u, s_device->draws.size());
    EXPECT_TRUE(s_context->rebuildRequested);
    EXPECT_FALSE(s_context->drawInBatch);

    const DdiCmdPresent present = { { sizeof(DdiCmdPresent), DDI_CMD_PRESENT }, 0 };
    ASSERT_EQ(DDI_RESULT_OK, DxDdiEntry(BATCH_INDEX, sizeof(present), &present));
    EXPECT_FALSE(s_context->rebuildRequested);
    EXPECT_EQ((std::vector<std::string>{ "" }), s_traces);     // the core's hook with the message
    DxTestPump();

    s_device->Clear();
    s_lostContext = s_context;
    s_loseAt      = 1;
    EXPECT_EQ(DDI_RESULT_OK, Execute(batch));
    EXPECT_EQ(1u, s_device->draws.size()) << "the item that met the loss, and no other";
    s_context->devLost = false;
}

// A draw item with no shader record before it stops at the check, never reading a
// shader record at null.
using BatchDeathTest = BatchTest;
TEST_F(BatchDeathTest, AnItemWithoutAShaderAsserts) {
    CBatch batch;
    batch.Dynaset(10);
    EXPECT_EXIT(Execute(batch), ::testing::ExitedWithCode(1), "ds.shader");
}

//===========================================================================
// Lights, matrices
//===========================================================================
TEST(DxLightDeathTest, SlotsFromThirtyTwoAreTheSendersFault) {
    DxContext * context = new DxContext();
    const float values[11] = {};
    DxLightSet(context, 31, DX_LIGHT_OMNI, values);
    EXPECT_EQ(DX_LIGHT_OMNI, context->lights[31].type);
    EXPECT_EXIT(DxLightSet(context, 32, DX_LIGHT_OMNI, values), ::testing::ExitedWithCode(1),
        "slot < DX_LIGHT_SLOTS");
    delete context;
}

// The 4 x 4 inverse refuses what the core's 3 x 4 inverse refuses: a determinant not
// above 1e-8, mirrored matrices among them.
TEST(DxMatrix, InverseKeepsTheCoresRule) {
    static const struct Case {
        const char * name;
        float        rows[3][4];      // rotation and scale | translation, as the core holds them
        bool         invertible;
    } s_cases[] = {
        { "identity",    { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } }, true },
        { "moved",       { { 0, -2, 0, 5 }, { 2, 0, 0, -3 }, { 0, 0, 2, 1 } }, true },
        { "mirrored",    { { -1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } }, false },
        { "flat",        { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 4 } }, false },
        { "tiny",        { { 1e-3f, 0, 0, 0 }, { 0, 1e-3f, 0, 0 }, { 0, 0, 1e-3f, 0 } }, false },
    };
    for (const Case & c : s_cases) {
        GrMatrix core = {};
        memcpy(core.m, c.rows, sizeof(c.rows));
        DdiMatrix4 m;                       // the driver's form: the transpose, widened
        for (unsigned r = 0; r < 4; ++r) {
            for (unsigned col = 0; col < 4; ++col)
                m.m[r][col] = col < 3 ? c.rows[col][r] : (r == 3 ? 1.0f : 0.0f);
        }
        DdiMatrix4 inverse;
        DxMatrixInvert(&inverse, m);
        GrMatrixInvert(&core);
        bool driverZero = true, coreZero = true;
        for (unsigned i = 0; i < 16; ++i)
            driverZero &= inverse.m[i / 4][i % 4] == 0.0f;
        for (unsigned i = 0; i < 12; ++i)
            coreZero &= core.m[i / 4][i % 4] == 0.0f;
        EXPECT_EQ(!c.invertible, driverZero) << c.name;
        EXPECT_EQ(!c.invertible, coreZero) << c.name;
        if (!c.invertible)
            continue;
        DdiMatrix4 product;
        DxMatrixMultiply(&product, m, inverse);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, product.m[i / 4][i % 4], 1e-5f) << c.name << " element " << i;
        for (unsigned r = 0; r < 3; ++r) {
            for (unsigned col = 0; col < 4; ++col)
                EXPECT_NEAR(core.m[r][col], inverse.m[col][r], 1e-5f) << c.name;
        }
    }
}

//===========================================================================
// Performance overlay
//===========================================================================
TEST(DxPerfOverlay, TextHeightsLabelsAndSampleRows) {
    EXPECT_EQ(16u, DxPerfTextHeight(1));
    EXPECT_EQ(64u, DxPerfTextHeight(3));
    EXPECT_EQ(256u, DxPerfTextHeight(10));
    EXPECT_EQ(256u, DxPerfTextHeight(16));

    wchar_t text[32];
    static const struct { float minValue, maxValue; unsigned step; const wchar_t * text; } s_labels[] = {
        { 0, 100, 1, L"10" }, { 0, 100, 10, L"100" }, { 0, 1, 1, L"0.10" }, { 0, 1, 10, L"1.00" },
        { 5, 15, 5, L"10" }, { 0, 3, 5, L"1.50" }, { 0, 1e20f, 10, L"1000000020040877" },
    };
    for (const auto & c : s_labels) {
        DxPerfLabelFormat(text, ARRSIZE(text), c.minValue, c.maxValue, c.step);
        EXPECT_STREQ(c.text, text) << c.minValue << ".." << c.maxValue << " step " << c.step;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct { float value, minValue, maxValue, y; } s_rows[] = {
        { 50, 0, 100, 150 }, { 150, 0, 100, 100 }, { -5, 0, 100, 200 }, { 5, 5, 5, 200 },
        { 0, 0, 100, 200 }, { 100, 0, 100, 100 },
    };
    for (const auto & c : s_rows)
        EXPECT_EQ(c.y, DxPerfSampleY(c.value, c.minValue, c.maxValue, 100, 200)) << c.value;
    EXPECT_EQ(200.0f, DxPerfSampleY(nan, 0, 100, 100, 200));
    EXPECT_EQ(200.0f, DxPerfSampleY(nan, 3, 3, 100, 200));
}

class OverlayTest : public BatchTest {
protected:
    static void Send (const void * record, uint32_t bytes) {
        ASSERT_EQ(DDI_RESULT_OK, DxDdiEntry(BATCH_INDEX, bytes, record));
    }
    static void Display (bool on) {
        const DdiCmdPerfDisplay cmd = { { sizeof(cmd), DDI_CMD_PERF_DISPLAY }, on ? 1u : 0u };
        Send(&cmd, sizeof(cmd));
    }
    static void Sample (uint32_t graphId, const float * values) {
        const DdiCmdPerfGraphSample cmd = { { sizeof(cmd), DDI_CMD_PERF_GRAPH_SAMPLE }, graphId, values };
        Send(&cmd, sizeof(cmd));
    }
    static void Draw () {
        s_device->Inner()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DxShaderSetBasicState(s_context);
        DxPerfOverlayDraw(s_context->overlay, s_context->device);
        DxDrawStateForgetFormat(s_context);
    }
};

TEST_F(OverlayTest, StepsKeysAndFreedGraphs) {
    Display(true);
    ASSERT_TRUE(s_context->overlay);
    DxPerfOverlay * overlay = s_context->overlay;
    // No graphs: nothing to show either way.
    DxPerfOverlayStep(overlay, false);
    EXPECT_EQ(0u, IDxPerfOverlayShown(overlay));
    DxPerfOverlayStep(overlay, true);
    EXPECT_EQ(0u, IDxPerfOverlayShown(overlay));

    const float values[10] = {};
    Sample(2, values);
    Sample(9, values);                       // unknown to the core: no graph
    Sample(5, values);
    DxPerfOverlayStep(overlay, false);
    EXPECT_EQ(2u, IDxPerfOverlayShown(overlay));
    DxPerfOverlayStep(overlay, false);
    EXPECT_EQ(5u, IDxPerfOverlayShown(overlay));
    DxPerfOverlayStep(overlay, false);
    EXPECT_EQ(2u, IDxPerfOverlayShown(overlay));      // wraps past the last
    DxPerfOverlayStep(overlay, true);
    EXPECT_EQ(5u, IDxPerfOverlayShown(overlay));      // Shift+Tab from the first shows the last

    s_toggles.clear();
    for (uint32_t character : { (uint32_t)'w', (uint32_t)'0', (uint32_t)'9', (uint32_t)'a', (uint32_t)'v',
                                (uint32_t)'z', (uint32_t)'A', (uint32_t)'-' })
        DxPerfOverlayKey(overlay, character);
    EXPECT_EQ((std::vector<uint32_t>{ 0, 0, 9, 10, 31, 3 }), s_toggles);

    // Destroying the shown graph shows the next one.
    const DdiCmdDestroy destroy = { { sizeof(destroy), DDI_CMD_DESTROY }, DDI_TYPE_PERF_GRAPH, 5 };
    Send(&destroy, sizeof(destroy));
    EXPECT_EQ(2u, IDxPerfOverlayShown(overlay));
    Send(&destroy, sizeof(destroy));                  // again: nothing held
    EXPECT_EQ(2u, IDxPerfOverlayShown(overlay));
    DxPerfOverlayFree(s_context);
    EXPECT_FALSE(s_context->overlay);
}

// After known samples: the plot frame, nine grey lines, the series and the legend frame
// in their rows, text in the labels' places; hidden, nothing.
TEST_F(OverlayTest, DrawsPlotGridSeriesLegendAndLabels) {
    Display(true);
    const float half[1] = { 50 };
    Sample(2, half);                    // before the first layout: no points yet
    Draw();
    for (unsigned i = 0; i < 40; ++i)
        Sample(2, half);
    Draw();
    const std::vector<uint32_t> pixels = ReadTarget();
    auto at = [&] (unsigned x, unsigned y) { return pixels[BATCH_WIDTH * y + x]; };
    // W = 320, H = 240: plot 4..132 across, rows 48..192; legend 196..316.
    const unsigned top = 48, bottom = 192, right = 132;
    EXPECT_EQ(0xFFFFFFu, at(60, top));
    EXPECT_EQ(0xFFFFFFu, at(60, bottom));
    EXPECT_EQ(0xFFFFFFu, at(4, 100));
    EXPECT_EQ(0xFFFFFFu, at(right, 100));
    for (unsigned i = 1; i <= 9; ++i) {
        // A line between two rows lies on either.
        const unsigned y = top + (bottom - top) * i / 10;
        const uint32_t onLine = at(30, y) ? at(30, y) : at(30, y + 1);
        if (i == 5)
            EXPECT_EQ(0x00FF00u, onLine) << "the series at 50 of 100 lies on the middle line";
        else
            EXPECT_EQ(0x7F7F7Fu, onLine) << "grid line " << i;
    }
    // Points not yet sampled lie on the bottom line, in the series' colour.
    EXPECT_EQ(0x00FF00u, at(120, bottom - 0));
    EXPECT_EQ(0xFFFFFFu, at(196, top + 8));             // legend frame, left edge
    EXPECT_EQ(0xFFFFFFu, at(316, top + 8));
    // A label beside the top line and beside line 5: some text pixels each.
    auto textIn = [&] (unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        unsigned lit = 0;
        for (unsigned y = y0; y < y1; ++y) {
            for (unsigned x = x0; x < x1; ++x)
                lit += at(x, y) != 0;
        }
        return lit;
    };
    EXPECT_GT(textIn(right + 2, top - 7, right + 40, top + 7), 10u);
    EXPECT_GT(textIn(right + 2, 120 - 7, right + 40, 120 + 7), 10u);
    EXPECT_GT(textIn(4, top - 16, 60, top - 1), 10u);   // the title
    EXPECT_EQ(0u, textIn(140, 200, 190, 236));          // below the plot, beside the legend

    Display(false);
    Draw();
    const std::vector<uint32_t> hidden = ReadTarget();
    EXPECT_EQ(0u, hidden[BATCH_WIDTH * top + 60]);
    DxPerfOverlayFree(s_context);
}

} // namespace
