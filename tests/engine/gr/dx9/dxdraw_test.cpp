// Vertex formats, the render-state shadow and shader objects on one Direct3D device of
// the test's own (non-pure, software vertex processing), put into a driver context and
// seen through a device of the test's that counts and refuses calls.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grperf.h"
#include "dxforward.h"
#include "dxtest.h"

namespace {

const uint32_t INDEX = 1;

// Counts the state and resource calls the driver makes; refuses some on request.
class CRecordDevice : public CDxForwardDevice {
public:
    using CDxForwardDevice::CDxForwardDevice;

    unsigned renderStates = 0, samplerStates = 0, stageStates = 0;
    unsigned fvfs = 0, decls = 0, declsCreated = 0, vsConstants = 0, vertexShaders = 0;
    unsigned failDecls = 0;                 // CreateVertexDeclaration calls to refuse
    unsigned buffersMade = 0, evictions = 0, createTries = 0;
    UINT     lastLength = 0;
    D3DPOOL  lastPool = D3DPOOL_DEFAULT;
    unsigned failCreates = 0;               // buffer creations to refuse with failResult
    HRESULT  failResult = E_FAIL;

    void Clear () { renderStates = samplerStates = stageStates = fvfs = decls = declsCreated = vsConstants = 0;
        vertexShaders = buffersMade = evictions = createTries = 0; }
    unsigned StateCalls () const { return renderStates + samplerStates + stageStates; }

    HRESULT STDMETHODCALLTYPE SetRenderState (D3DRENDERSTATETYPE state, DWORD value) override {
        ++renderStates;
        return m_inner->SetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState (DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) override {
        ++samplerStates;
        return m_inner->SetSamplerState(sampler, state, value);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState (DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
        ++stageStates;
        return m_inner->SetTextureStageState(stage, state, value);
    }
    HRESULT STDMETHODCALLTYPE SetFVF (DWORD fvf) override {
        ++fvfs;
        return m_inner->SetFVF(fvf);
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration (IDirect3DVertexDeclaration9 * decl) override {
        ++decls;
        return m_inner->SetVertexDeclaration(decl);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration (const D3DVERTEXELEMENT9 * elements,
                                                       IDirect3DVertexDeclaration9 ** decl) override {
        if (failDecls) {
            --failDecls;
            return E_OUTOFMEMORY;
        }
        ++declsCreated;
        return m_inner->CreateVertexDeclaration(elements, decl);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer (UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                  IDirect3DVertexBuffer9 ** buffer, HANDLE * shared) override {
        if (const HRESULT refused = Refuse(length, pool))
            return refused;
        return m_inner->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer (UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                 IDirect3DIndexBuffer9 ** buffer, HANDLE * shared) override {
        if (const HRESULT refused = Refuse(length, pool))
            return refused;
        return m_inner->CreateIndexBuffer(length, usage, format, pool, buffer, shared);
    }
    HRESULT STDMETHODCALLTYPE EvictManagedResources () override {
        ++evictions;
        return m_inner->EvictManagedResources();
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader (IDirect3DVertexShader9 * shader) override {
        ++vertexShaders;
        return m_inner->SetVertexShader(shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF (UINT reg, const float * data, UINT count) override {
        vsConstants += count;
        return m_inner->SetVertexShaderConstantF(reg, data, count);
    }

private:
    HRESULT Refuse (UINT length, D3DPOOL pool) {
        ++createTries;
        lastLength = length;
        lastPool   = pool;
        if (failCreates) {
            --failCreates;
            return failResult;
        }
        ++buffersMade;
        return S_OK;
    }
};

// The core's material constants of the device.
const float s_deviceConstants[][4] = { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 9, 10, 11, 12 } };
void GetConstants (uint32_t, uint32_t * count, const float ** values) {
    *count  = ARRSIZE(s_deviceConstants);
    *values = s_deviceConstants[0];
}

// Shader kinds of the test's: a pass count and validity chosen per program id, and a
// cache that hands out one real vertex shader, or none.
class CTestShader : public DxShader {
public:
    CTestShader (DxContext * context, uint32_t shaderId, uint32_t passes, bool binary)
        : DxShader(context, shaderId), m_passes(passes), m_binary(binary) {}
    uint32_t ApplyPass (uint32_t pass, DxPassInfo * info) override {
        info->flags = pass;
        return 1;
    }
    uint32_t PassCount () override { return m_passes; }
    void VertexNeeds (uint32_t, DxVertexNeeds * needs) override {
        needs->programId = DDI_INVALID_ID;
        needs->keyFlags  = 0x5;
    }
    bool IsValid () override { return m_passes != 0; }

    uint32_t m_passes;
    bool     m_binary;
};

struct ShaderWorld {
    uint32_t                 binaryPasses = 0;     // passes of compiled programs
    uint32_t                 stagePasses  = 1;
    IDirect3DVertexShader9 * vertexShader = nullptr;
    std::vector<uint32_t>    bindings;
    std::vector<uint32_t>    keys;                  // asked of the cache
    unsigned                 cachesMade   = 0;
};
ShaderWorld * s_world;

DxShader * CreateStage (DxContext * context, uint32_t shaderId) {
    return new CTestShader(context, shaderId, s_world->stagePasses, false);
}
DxShader * CreateBinary (DxContext * context, uint32_t shaderId) {
    return new CTestShader(context, shaderId, s_world->binaryPasses, true);
}
void CacheCreate (DxContext *) {
    ++s_world->cachesMade;
}
void CacheDestroy (DxContext *) {}
IDirect3DVertexShader9 * CacheGetVertexShader (DxContext *, uint32_t, uint32_t key, uint32_t, uint32_t,
                                              const uint32_t [], uint32_t, const uint32_t ** bindings,
                                              uint32_t * bindingCount) {
    s_world->keys.push_back(key);
    *bindings     = s_world->bindings.data();
    *bindingCount = (uint32_t)s_world->bindings.size() / 2;
    return s_world->vertexShader;
}
const DxShaderSteps s_shaderSteps = { CreateStage, CreateBinary, CacheCreate, CacheDestroy, CacheGetVertexShader };

// Odd program ids carry compiled data.
uint32_t IsBinary (uint32_t shaderId) {
    return shaderId & 1;
}

// Geometry of the test's core: geoset 3 is a quad of two triangles with a colour per
// vertex, geoset 4 the same with group words (3 and 1), geoset 5 the same with a group,
// a normal, tangent, bitangent and a texture set (a tangent-frame mesh), dynaset 6 one
// triangle.
struct Vertex {
    float    x, y, z;
    uint32_t color;
};
struct GroupVertex {
    float    x, y, z;
    uint32_t group;
    uint32_t color;
};
const Vertex s_quad[] = {
    { -1, -1, 0.5f, 0xFF00FF00 }, { -1, 1, 0.5f, 0xFF00FF00 }, { 1, 1, 0.5f, 0xFF00FF00 }, { 1, -1, 0.5f, 0xFF00FF00 },
};
const GroupVertex s_groupQuad[] = {
    { -1, -1, 0.5f, 3, 0xFF0000FF }, { -1, 1, 0.5f, 1, 0xFF0000FF }, { 1, 1, 0.5f, 1, 0xFF0000FF },
    { 1, -1, 0.5f, 1, 0xFF0000FF },
};
struct FrameVertex {
    float    x, y, z;
    uint32_t group;
    float    normal[3];
    uint32_t color;
    float    tangent[3], bitangent[3], uv[2];
};
const uint32_t FRAME_FORMAT = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TANGENT |
    GR_FVF_BITANGENT | GR_FVF_TEXCOORD0;
constexpr FrameVertex FrameCorner (float x, float y) {
    return FrameVertex{ x, y, 0.5f, 2, { 0, 0, -1 }, 0xFF20A040, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 1 } };
}
const FrameVertex s_frameQuad[] = { FrameCorner(-1, -1), FrameCorner(-1, 1), FrameCorner(1, 1), FrameCorner(1, -1) };
const uint16_t s_quadIndices[] = { 0, 1, 2, 0, 2, 3 };
struct Geometry {
    unsigned vertexReads = 0;
    unsigned held = 0;
    uint32_t software = 0, hardware = 0;     // vertex counters
};
Geometry * s_geometry;

void GeosetGetIndices (uint32_t, uint32_t * count, const uint16_t ** indices, uint32_t * drawVertexCount) {
    *count           = ARRSIZE(s_quadIndices);
    *indices         = s_quadIndices;
    *drawVertexCount = 4;
}
void GeosetGetVertices (uint32_t id, uint32_t * count, const void ** vertices, uint32_t * format) {
    ++s_geometry->vertexReads;
    *count    = 4;
    *vertices = id == 4 ? (const void *)s_groupQuad : id == 5 ? (const void *)s_frameQuad : (const void *)s_quad;
    *format   = id == 5 ? FRAME_FORMAT : GR_FVF_POSITION | GR_FVF_DIFFUSE | (id == 4 ? GR_FVF_GROUP : 0);
}
// Position and colour, the group word dropped (the matrices are the identity here); the
// frame is packed by the core's own conversion, whose layout the buffers must describe.
void FvfConvert (void * dest, uint32_t destFormat, const void * source, uint32_t sourceFormat, uint32_t count,
                 const GrMatrix * transforms) {
    if (destFormat & GR_FVF_TANGENT_FRAME) {
        ConvertFvf(dest, 0, destFormat, source, sourceFormat, count, transforms, false);
        return;
    }
    ASSERT_EQ(GR_FVF_POSITION | GR_FVF_DIFFUSE, destFormat);
    for (uint32_t v = 0; v < count; ++v) {
        if (sourceFormat & GR_FVF_GROUP) {
            const GroupVertex & in = ((const GroupVertex *)source)[v];
            ((Vertex *)dest)[v] = Vertex{ in.x, in.y, in.z, in.color };
        }
        else {
            ((Vertex *)dest)[v] = ((const Vertex *)source)[v];
        }
    }
}
// Dynaset 7 has texture set 1 without set 0.
uint32_t DynasetGetFormat (uint32_t id) {
    return GR_FVF_POSITION | GR_FVF_DIFFUSE | (id == 7 ? GR_FVF_TEXCOORD0 << 1 : 0);
}
uint32_t DynasetGetVertexCount (uint32_t) { return 3; }
uint32_t DynasetGetIndexCount (uint32_t) { return 0; }
void DynasetFill (uint32_t count, void * vertices, uint32_t, uint32_t, uint16_t *, uint32_t, uint32_t,
                  const GrMatrix *, uint32_t * changed, uint32_t) {
    const Vertex triangle[] = { { -1, -1, 0.5f, 0xFFFF0000 }, { -1, 3, 0.5f, 0xFFFF0000 }, { 3, -1, 0.5f, 0xFFFF0000 } };
    memcpy(vertices, triangle, count * sizeof(Vertex));
    *changed = 1;
}
void ModelGetWorldTransforms (uint32_t, uint32_t, const GrMatrix ** transforms) {
    *transforms = nullptr;
}
void IdSetHeld (uint32_t, uint32_t type, uint32_t) {
    EXPECT_EQ(DDI_TYPE_GEOSET, type);
    if (s_geometry)
        ++s_geometry->held;
}
void PerfAddCounter (uint32_t counter, uint32_t delta) {
    if (!s_geometry)
        return;
    if (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM)
        s_geometry->software += delta;
    if (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM)
        s_geometry->hardware += delta;
}

DdiCallbacks CoreCallbacks () {
    DdiCallbacks table = DxTestCallbacks();
    table.DdiDeviceGetConstants = GetConstants;
    table.DdiShaderIsBinary     = IsBinary;
    table.DdiGeosetGetIndices   = GeosetGetIndices;
    table.DdiGeosetGetVertices  = GeosetGetVertices;
    table.DdiFvfConvert         = FvfConvert;
    table.DdiDynasetGetFormat   = DynasetGetFormat;
    table.DdiDynasetGetVertexCount = DynasetGetVertexCount;
    table.DdiDynasetGetIndexCount  = DynasetGetIndexCount;
    table.DdiDynasetFill        = DynasetFill;
    table.DdiModelGetWorldTransforms = ModelGetWorldTransforms;
    table.DdiIdSetHeld          = IdSetHeld;
    table.DdiPerfAddCounter     = PerfAddCounter;
    return table;
}
const DdiCallbacks s_callbacks = CoreCallbacks();

// What a fresh device holds, read before the driver touches it.
struct FreshStates {
    DWORD render[SHADER_RS_COUNT];
    DWORD sampler[SHADER_SAMPLER_STATE_COUNT];
    DWORD stage[SHADER_MAX_STAGES + 1][SHADER_TSS_COUNT];
};

class DrawTest : public ::testing::Test {
protected:
    // A reference of the suite's keeps Direct3D loaded until its own device is gone.
    static void SetUpTestSuite () {
        DxBindAcquire();
        ASSERT_EQ(DDI_RESULT_OK, DxDdiEntry(INDEX, sizeof(DdiCmdCreateDevice), &s_create));
        s_context = DxContextGet(INDEX);
        ASSERT_TRUE(s_context);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth  = 64;
        params.BackBufferHeight = 64;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount  = 1;
        params.SwapEffect       = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow    = s_context->devWindow;
        params.Windowed         = TRUE;
        IDirect3DDevice9 * inner = nullptr;
        ASSERT_EQ(D3D_OK, DxBindGet()->CreateDevice(0, D3DDEVTYPE_HAL, s_context->devWindow,
            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &inner));
        s_fresh = new FreshStates{};
        for (DWORD state = 0; state < SHADER_RS_COUNT; ++state)
            inner->GetRenderState((D3DRENDERSTATETYPE)state, &s_fresh->render[state]);
        for (DWORD state = D3DSAMP_ADDRESSU; state <= D3DSAMP_DMAPOFFSET; ++state)
            inner->GetSamplerState(0, (D3DSAMPLERSTATETYPE)state, &s_fresh->sampler[state]);
        for (DWORD stage = 0; stage <= SHADER_MAX_STAGES; ++stage) {
            for (DWORD state = D3DTSS_COLOROP; state < SHADER_TSS_COUNT; ++state)
                inner->GetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, &s_fresh->stage[stage][state]);
        }
        s_device = new CRecordDevice(inner);
        s_context->device = s_device;
        DxShaderResetState(s_context);
    }
    static void TearDownTestSuite () {
        const DdiCommand destroy = { sizeof(DdiCommand), DDI_CMD_DESTROY_DEVICE };
        DxDdiEntry(INDEX, sizeof(destroy), &destroy);
        DxTestPump();
        if (s_device) {
            EXPECT_EQ(0u, s_device->Inner()->Release());
            delete s_device;
        }
        delete s_fresh;
        DxBindRelease();
        s_device  = nullptr;
        s_fresh   = nullptr;
        s_context = nullptr;
    }
    // Each test starts without buffers, shader objects or a rebuild request, with the
    // test's shader kinds and geometry.
    void SetUp () override {
        ASSERT_TRUE(s_device);
        s_device->Clear();
        DxBufferReleaseAll(s_context);
        s_context->rebuildRequested = false;
        s_context->skinMatrixLimit  = 4;
        s_world    = &m_world;
        s_geometry = &m_geometry;
        IDxSetShaderSteps(&s_shaderSteps);
    }
    void TearDown () override {
        DxShaderDestroyAll(s_context);
        DxBufferReleaseAll(s_context);
        s_context->rebuildRequested = false;
        if (m_world.vertexShader) {
            s_device->Inner()->SetVertexShader(nullptr);
            s_context->shadow.vertexShader = nullptr;
            m_world.vertexShader->Release();
        }
        IDxSetShaderSteps(nullptr);
        s_world    = nullptr;
        s_geometry = nullptr;
    }
    static uint32_t Command (const void * record, uint32_t bytes) { return DxDdiEntry(INDEX, bytes, record); }
    static DxBufferAlloc * Vertices (uint32_t stride, uint32_t count, bool dynamic = false) {
        DxBufferAlloc * alloc = DxBufferAllocate(s_context, false, stride, count, dynamic);
        if (alloc)
            alloc->fvf = D3DFVF_XYZ;
        return alloc;
    }
    // Draws a prepared item over a black target, through a vertex shader when given, and
    // reads the centre pixel back.
    static uint32_t DrawAndRead (const DxPrepared & prepared, IDirect3DVertexShader9 * shader = nullptr) {
        IDirect3DDevice9 * device = s_context->device;
        EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
        EXPECT_EQ(D3D_OK, device->BeginScene());
        device->SetVertexShader(shader);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        DxDrawStateForgetFormat(s_context);
        DxFvfSet(s_context, prepared.fvf);
        DxBufferBindVertices(s_context, prepared.vertices);
        uint32_t first = 0, count = 0;
        DxBufferGetRange(prepared.vertices, &first, &count);
        if (prepared.indices) {
            DxBufferBindIndices(s_context, prepared.indices);
            uint32_t firstIndex = 0, indexCount = 0;
            DxBufferGetRange(prepared.indices, &firstIndex, &indexCount);
            EXPECT_EQ(D3D_OK, device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, first, 0, prepared.vertexCount,
                firstIndex, indexCount / 3));
        }
        else {
            EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, first, count / 3));
        }
        EXPECT_EQ(D3D_OK, device->EndScene());
        device->SetVertexShader(s_context->shadow.vertexShader);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);

        IDirect3DSurface9 * back = nullptr, * copy = nullptr;
        EXPECT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        EXPECT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
            nullptr));
        uint32_t pixel = 0;
        if (back && copy && device->GetRenderTargetData(back, copy) == D3D_OK) {
            D3DLOCKED_RECT lock;
            if (copy->LockRect(&lock, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                pixel = ((const uint32_t *)((const uint8_t *)lock.pBits + 32 * lock.Pitch))[32] & 0xFFFFFF;
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        if (back)
            back->Release();
        return pixel;
    }


    static DWORD RenderState (D3DRENDERSTATETYPE state) {
        DWORD value = 0;
        s_device->Inner()->GetRenderState(state, &value);
        return value;
    }
    static DWORD StageState (DWORD stage, D3DTEXTURESTAGESTATETYPE state) {
        DWORD value = 0;
        s_device->Inner()->GetTextureStageState(stage, state, &value);
        return value;
    }

    ShaderWorld m_world;
    Geometry    m_geometry;

    static const DdiCmdCreateDevice s_create;
    static DxContext *     s_context;
    static CRecordDevice * s_device;
    static FreshStates *   s_fresh;
};
const DdiCmdCreateDevice DrawTest::s_create = { { sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE }, 0,
    &s_callbacks };
DxContext *     DrawTest::s_context;
CRecordDevice * DrawTest::s_device;
FreshStates *   DrawTest::s_fresh;

//===========================================================================
// Vertex formats
//===========================================================================
TEST(DxFvf, FromGr) {
    const struct { uint32_t grfvf, fvf; } cases[] = {
        { GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, 0x0112 },
        { GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(2), 0x48206 },
        { GR_FVF_POSITION | GR_FVF_DIFFUSE, 0x0042 },
        { GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT, 0x30012 },
        // Sets 0 and 2: the count runs to the highest set.
        { GR_FVF_POSITION | GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 2), 0x0302 },
        { GR_FVF_POSITION | (GR_FVF_TEXCOORD0 << 7), 0x0802 },
        // No Direct3D form: skipped.
        { GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_NORMAL, 0 },
        { GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_BITANGENT, 0 },
        { GR_FVF_GROUP | GR_FVF_NORMAL, 0 },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.fvf, DxFvfFromGr(c.grfvf)) << std::hex << "GR_FVF 0x" << c.grfvf;
}

TEST(DxFvf, PackedFrameLayout) {
    D3DVERTEXELEMENT9 elements[DX_DECL_ELEMENTS_MAX];
    ASSERT_EQ(8u, DxFvfBuildElements(0x48206, elements));
    const struct { WORD offset; BYTE type, usage, index; } expected[] = {
        { 0,  D3DDECLTYPE_FLOAT3,   D3DDECLUSAGE_POSITION,     0 },
        { 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0 },
        { 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL,       0 },
        { 20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT,      0 },
        { 24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL,     0 },
        { 28, D3DDECLTYPE_FLOAT2,   D3DDECLUSAGE_TEXCOORD,     0 },
        { 36, D3DDECLTYPE_FLOAT2,   D3DDECLUSAGE_TEXCOORD,     1 },
    };
    for (unsigned i = 0; i < ARRSIZE(expected); ++i) {
        EXPECT_EQ(0, elements[i].Stream) << i;
        EXPECT_EQ(expected[i].offset, elements[i].Offset) << i;
        EXPECT_EQ(expected[i].type, elements[i].Type) << i;
        EXPECT_EQ(expected[i].usage, elements[i].Usage) << i;
        EXPECT_EQ(expected[i].index, elements[i].UsageIndex) << i;
    }
    EXPECT_EQ(0xFF, elements[7].Stream);
    EXPECT_EQ(44u, DxFvfGetStride(0x48206));

    // The colour sits where the core's vertices hold it: right after the normal, before
    // the tangents (position 0, normal 12, colour 24, tangent 28, bitangent 40, set 52).
    ASSERT_EQ(7u, DxFvfBuildElements(0x30152, elements));
    const struct { WORD offset; BYTE usage; } colourFirst[] = {
        { 0, D3DDECLUSAGE_POSITION }, { 12, D3DDECLUSAGE_NORMAL }, { 24, D3DDECLUSAGE_COLOR },
        { 28, D3DDECLUSAGE_TANGENT }, { 40, D3DDECLUSAGE_BINORMAL }, { 52, D3DDECLUSAGE_TEXCOORD },
    };
    for (unsigned i = 0; i < ARRSIZE(colourFirst); ++i) {
        EXPECT_EQ(colourFirst[i].offset, elements[i].Offset) << i;
        EXPECT_EQ(colourFirst[i].usage, elements[i].Usage) << i;
    }
    EXPECT_EQ(60u, DxFvfGetStride(0x30152));
    EXPECT_EQ(32u, DxFvfGetStride(0x0112));
    EXPECT_EQ(12u + 12 + 12 + 12, DxFvfGetStride(0x30012));
}

// Codes Direct3D's own FVF bits express get the declaration the system's helper library
// derives from them.
TEST(DxFvf, ElementsMatchHelperLibrary) {
    HMODULE library = LoadLibraryA("d3dx9_43.dll");
    ASSERT_TRUE(library);
    typedef HRESULT (WINAPI * DeclaratorProc) (DWORD fvf, D3DVERTEXELEMENT9 * elements);
    const DeclaratorProc declarator = (DeclaratorProc)(void *)GetProcAddress(library, "D3DXDeclaratorFromFVF");
    ASSERT_TRUE(declarator);
    const uint32_t codes[] = { 0x0002, 0x0012, 0x0042, 0x0112, 0x0152, 0x0852, 0x8006, 0x8156, 0x8046 };
    for (uint32_t code : codes) {
        D3DVERTEXELEMENT9 mine[DX_DECL_ELEMENTS_MAX];
        D3DVERTEXELEMENT9 theirs[MAXD3DDECLLENGTH + 1];
        const unsigned count = DxFvfBuildElements(code, mine);
        ASSERT_EQ(D3D_OK, declarator(code, theirs)) << std::hex << code;
        EXPECT_EQ(0, memcmp(mine, theirs, count * sizeof(D3DVERTEXELEMENT9))) << std::hex << "code 0x" << code;
    }
    FreeLibrary(library);
}

TEST_F(DrawTest, FvfPlainCodesUseSetFvf) {
    DxFvfSet(s_context, 0x0112);
    EXPECT_EQ(1u, s_device->fvfs);
    EXPECT_EQ(0u, s_device->declsCreated + s_device->decls);
    DWORD fvf = 0;
    s_device->Inner()->GetFVF(&fvf);
    EXPECT_EQ(0x0112u, fvf);
}

TEST_F(DrawTest, FvfDeclarationsAreCachedOnlyWhenMade) {
    DxFvfFreeDecls(s_context);
    s_device->failDecls = 1;
    DxFvfSet(s_context, 0x48206);        // refused: nothing set, nothing kept
    EXPECT_EQ(0u, s_device->decls);
    DxFvfSet(s_context, 0x48206);
    DxFvfSet(s_context, 0x48206);
    EXPECT_EQ(1u, s_device->declsCreated);
    EXPECT_EQ(2u, s_device->decls);

    IDirect3DVertexDeclaration9 * decl = nullptr;
    ASSERT_EQ(D3D_OK, s_device->Inner()->GetVertexDeclaration(&decl));
    ASSERT_TRUE(decl);
    D3DVERTEXELEMENT9 set[MAXD3DDECLLENGTH + 1];
    UINT count = ARRSIZE(set);
    decl->GetDeclaration(set, &count);
    decl->Release();
    D3DVERTEXELEMENT9 built[DX_DECL_ELEMENTS_MAX];
    ASSERT_EQ(DxFvfBuildElements(0x48206, built), count);
    EXPECT_EQ(0, memcmp(built, set, count * sizeof(D3DVERTEXELEMENT9)));

    DxFvfFreeDecls(s_context);
    EXPECT_FALSE(s_context->declCache);
    DxFvfSet(s_context, 0x48206);
    EXPECT_EQ(2u, s_device->declsCreated);
}

//===========================================================================
// Render-state shadow
//===========================================================================
TEST_F(DrawTest, DefaultsAreAFreshDevicesValues) {
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        if (DxShaderRsDefault(state) != NODEF) {
            EXPECT_EQ(s_fresh->render[state], DxShaderRsDefault(state)) << "render state " << state;
        }
    }
    for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state) {
        if (DxShaderSamplerDefault(state) != NODEF) {
            EXPECT_EQ(s_fresh->sampler[state], DxShaderSamplerDefault(state)) << "sampler state " << state;
        }
    }
    for (uint32_t stage = 0; stage <= SHADER_MAX_STAGES; ++stage) {
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state) {
            if (DxShaderTssDefault(stage, state) != NODEF) {
                EXPECT_EQ(s_fresh->stage[stage][state], DxShaderTssDefault(stage, state))
                    << "stage " << stage << " state " << state;
            }
        }
    }
}

TEST_F(DrawTest, BlocksSendOnlyChanges) {
    const uint32_t cullAndBlend[] = { (1u << D3DRS_CULLMODE) | (1u << D3DRS_ALPHABLENDENABLE),
        1u << (D3DRS_STENCILFUNC - 32), D3DCULL_NONE, TRUE, D3DCMP_LESS };
    DxShaderApplyRsBlock(s_context, ARRSIZE(cullAndBlend), cullAndBlend);
    EXPECT_EQ(3u, s_device->renderStates);
    EXPECT_EQ((DWORD)D3DCMP_LESS, RenderState(D3DRS_STENCILFUNC));
    s_device->Clear();
    DxShaderApplyRsBlock(s_context, ARRSIZE(cullAndBlend), cullAndBlend);
    EXPECT_EQ(0u, s_device->renderStates);

    // Cull mode left out returns to its default; a changed value is sent.
    const uint32_t blendOnly[] = { 1u << D3DRS_ALPHABLENDENABLE, 1u << (D3DRS_STENCILFUNC - 32), TRUE,
        D3DCMP_GREATER };
    DxShaderApplyRsBlock(s_context, ARRSIZE(blendOnly), blendOnly);
    EXPECT_EQ(2u, s_device->renderStates);
    EXPECT_EQ((DWORD)D3DCULL_CCW, RenderState(D3DRS_CULLMODE));
    EXPECT_EQ((DWORD)D3DCMP_GREATER, RenderState(D3DRS_STENCILFUNC));

    // Single states: a repeat is not sent, and the default clears the mark.
    s_device->Clear();
    DxShaderSetRenderState(s_context, D3DRS_CULLMODE, D3DCULL_CW);
    DxShaderSetRenderState(s_context, D3DRS_CULLMODE, D3DCULL_CW);
    EXPECT_EQ(1u, s_device->renderStates);
    DxShaderSetRenderState(s_context, D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(0u, s_context->shadow.rsMask[0] & (1u << D3DRS_CULLMODE));
    const uint32_t none[] = { 0, 0 };
    DxShaderApplyRsBlock(s_context, ARRSIZE(none), none);
    EXPECT_EQ((DWORD)FALSE, RenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ((DWORD)D3DCMP_ALWAYS, RenderState(D3DRS_STENCILFUNC));
}

TEST_F(DrawTest, StageBlocksReturnToTheStageColumn) {
    const uint32_t stage3[] = { (1u << D3DTSS_COLOROP) | (1u << D3DTSS_TEXCOORDINDEX), D3DTOP_ADD, 0 };
    DxShaderApplyTssBlock(s_context, 3, ARRSIZE(stage3), stage3);
    EXPECT_EQ(0u, StageState(3, D3DTSS_TEXCOORDINDEX));
    const uint32_t none[] = { 0 };
    DxShaderApplyTssBlock(s_context, 3, ARRSIZE(none), none);
    EXPECT_EQ(3u, StageState(3, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ((DWORD)D3DTOP_DISABLE, StageState(3, D3DTSS_COLOROP));

    const uint32_t filters[] = { 1u << D3DSAMP_MAGFILTER, D3DTEXF_LINEAR };
    s_device->Clear();
    DxShaderApplySamplerBlock(s_context, 2, ARRSIZE(filters), filters);
    DxShaderApplySamplerBlock(s_context, 2, ARRSIZE(filters), filters);
    EXPECT_EQ(1u, s_device->samplerStates);
    DxShaderApplySamplerBlock(s_context, 2, ARRSIZE(none), none);
    DWORD mag = 0;
    s_device->Inner()->GetSamplerState(2, D3DSAMP_MAGFILTER, &mag);
    EXPECT_EQ((DWORD)D3DTEXF_POINT, mag);
}

TEST_F(DrawTest, BasicStateAndResetLeaveOnlyDefaults) {
    DxShaderSetBasicState(s_context);
    EXPECT_EQ((DWORD)D3DBLEND_SRCALPHA, RenderState(D3DRS_SRCBLEND));
    EXPECT_EQ((DWORD)D3DTA_DIFFUSE, StageState(0, D3DTSS_COLORARG2));
    s_device->Clear();
    DxShaderSetBasicState(s_context);
    EXPECT_EQ(0u, s_device->StateCalls());

    DxShaderSetFogColor(s_context, 0xFF102030);
    DxShaderSetFogColor(s_context, 0xFF102030);
    EXPECT_EQ(1u, s_device->renderStates);
    EXPECT_EQ(0u, s_context->shadow.rsMask[1] & (1u << (D3DRS_FOGCOLOR - 32)));

    DxShaderResetState(s_context);
    EXPECT_EQ((DWORD)D3DBLEND_ONE, RenderState(D3DRS_SRCBLEND));
    EXPECT_EQ((DWORD)0, RenderState(D3DRS_FOGCOLOR));
    EXPECT_EQ(7u, StageState(7, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(SHADER_MAX_VS_CONST, s_device->vsConstants);
    for (uint32_t mask : s_context->shadow.tssMask)
        EXPECT_EQ(0u, mask);
}

//===========================================================================
// Shader objects
//===========================================================================

TEST_F(DrawTest, ObjectsAreMadeOnFirstUseAndDestroyedById) {
    // A compiled program with passes keeps its compiled object; one without falls back
    // to a stage object; a stage object without passes is not valid.
    m_world.binaryPasses = 2;
    DxShader * binary = DxShaderGet(s_context, 5);
    EXPECT_TRUE(static_cast<CTestShader *>(binary)->m_binary);
    EXPECT_EQ(binary, DxShaderGet(s_context, 5));
    EXPECT_EQ(6u, s_context->shaderArray.Count());
    EXPECT_FALSE(s_context->shaderArray[2]);
    m_world.binaryPasses = 0;
    EXPECT_FALSE(static_cast<CTestShader *>(DxShaderGet(s_context, 7))->m_binary);

    const DdiCmdPrepareShader prepare = { { sizeof(DdiCmdPrepareShader), DDI_CMD_PREPARE_SHADER }, 9 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&prepare, sizeof(prepare)));
    m_world.stagePasses = 0;
    const DdiCmdPrepareShader empty = { { sizeof(DdiCmdPrepareShader), DDI_CMD_PREPARE_SHADER }, 4 };
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, Command(&empty, sizeof(empty)));
    DxPassInfo info = {};
    bool last = false;
    EXPECT_EQ(0u, DxShaderApplyPass(s_context, 4, 0, &info, &last));
    EXPECT_EQ(1u, DxShaderApplyPass(s_context, 5, 1, &info, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(1u, info.flags);
    EXPECT_EQ(1u, DxShaderApplyPass(s_context, 5, 0, &info, &last));
    EXPECT_FALSE(last);

    const DdiCmdDestroy destroy = { { sizeof(DdiCmdDestroy), DDI_CMD_DESTROY }, DDI_TYPE_SHADER, 5 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&destroy, sizeof(destroy)));
    EXPECT_FALSE(s_context->shaderArray[5]);
    const DdiCmdDestroy outside = { { sizeof(DdiCmdDestroy), DDI_CMD_DESTROY }, DDI_TYPE_SHADER, 500 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&outside, sizeof(outside)));
    EXPECT_EQ(3u, s_context->shaderList.Count());
    DxShaderDestroyAll(s_context);
    EXPECT_TRUE(s_context->shaderList.Empty());
    for (unsigned id = 0; id < s_context->shaderArray.Count(); ++id)
        EXPECT_FALSE(s_context->shaderArray[id]) << id;
}

TEST_F(DrawTest, VertexProgramBindsShaderFormatAndConstants) {
    // vs_1_1: dcl_position v0; mov oPos, v0
    const DWORD code[] = { 0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x00000001, 0xC00F0000, 0x90E40000,
        0x0000FFFF };
    ASSERT_EQ(D3D_OK, s_device->Inner()->CreateVertexShader(code, &m_world.vertexShader));
    // grWorld at c10 (3 registers); material constants 1 (overridden), 2 (the device's),
    // 40 (neither: not sent) at c60, c61, c62.
    m_world.bindings = { 3, 10 | 3 << 16, SHADER_BUILT_IN_CONSTS + 1, 60, SHADER_BUILT_IN_CONSTS + 2, 61,
        SHADER_BUILT_IN_CONSTS + 40, 62 };
    const DxConstOverride overrides[] = { { 0, { 0, 0, 0, 0 } }, { 1, { -1, -2, -3, -4 } } };
    DxShaderGet(s_context, 2);
    uint32_t map[SHADER_BUILT_IN_CONSTS];
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 2, 0x800, 0, 0x0112, 3, 2, overrides, 2, map));
    EXPECT_EQ(DxShaderSelectionKey(0x5, 0x800, s_context->fogOn, s_context->hazeOn, 2, 3), m_world.keys.at(0));
    EXPECT_EQ(10u | 3 << 16, map[3]);
    EXPECT_EQ(0xFFFFFFFFu, map[0]);
    EXPECT_EQ(1u, s_device->vertexShaders);
    EXPECT_EQ(1u, s_device->fvfs);
    EXPECT_EQ(2u, s_device->vsConstants);
    float value[4] = {};
    s_device->Inner()->GetVertexShaderConstantF(60, value, 1);
    EXPECT_EQ(-3.0f, value[2]);
    s_device->Inner()->GetVertexShaderConstantF(61, value, 1);
    EXPECT_EQ(11.0f, value[2]);

    // The same again: shader and format stay; registers above the shadow are sent again.
    s_device->Clear();
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 2, 0x800, 0, 0x0112, 3, 2, overrides, 2, map));
    EXPECT_EQ(0u, s_device->vertexShaders + s_device->fvfs);
    EXPECT_EQ(2u, s_device->vsConstants);
    // Registers within the shadow are sent only when they change.
    m_world.bindings = { SHADER_BUILT_IN_CONSTS + 1, 40 };
    s_device->Clear();
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 2, 0, 0, 0x0112, 0, 0, overrides, 2, map));
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 2, 0, 0, 0x0112, 0, 0, overrides, 2, map));
    EXPECT_EQ(1u, s_device->vsConstants);
    // A declaration the device refuses is asked for again by the next draw.
    DxFvfFreeDecls(s_context);
    s_device->Clear();
    s_device->failDecls = 1;
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 2, 0, 0, 0x48206, 0, 0, overrides, 2, map));
    EXPECT_EQ(0u, s_device->decls);
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 2, 0, 0, 0x48206, 0, 0, overrides, 2, map));
    EXPECT_EQ(1u, s_device->declsCreated);
    EXPECT_EQ(1u, s_device->decls);
}

// A shader the device refuses in every form skips the draw; the key is noted once.
TEST_F(DrawTest, RefusedVertexShaderSkipsTheDraw) {
    DxShaderGet(s_context, 2);
    uint32_t map[SHADER_BUILT_IN_CONSTS];
    const unsigned noted = s_context->vsFailedKeys.Count();
    EXPECT_FALSE(DxShaderBindVertexProgram(s_context, 2, 0, 0, 0x0112, 1, 0, nullptr, 0, map));
    EXPECT_FALSE(DxShaderBindVertexProgram(s_context, 2, 0, 0, 0x0112, 1, 0, nullptr, 0, map));
    EXPECT_EQ(noted + 1, s_context->vsFailedKeys.Count());
    EXPECT_EQ(0u, s_device->vertexShaders + s_device->fvfs);
}

//===========================================================================
// Buffers
//===========================================================================

TEST_F(DrawTest, SmallAllocationsShareBlocksAlignedToTheirStride) {
    DxBufferAlloc * shared = Vertices(1, DX_BUFFER_SHARED_LIMIT - 1);
    ASSERT_TRUE(shared);
    EXPECT_EQ(DX_BUFFER_BLOCK_BYTES, s_device->lastLength);
    DxBufferAlloc * dedicated = Vertices(2, DX_BUFFER_SHARED_LIMIT / 2);
    ASSERT_TRUE(dedicated);
    EXPECT_EQ(DX_BUFFER_SHARED_LIMIT, s_device->lastLength);
    EXPECT_EQ(2u, s_device->buffersMade);

    // Strides 12 then 32 in a fresh block: the second starts at 32.
    DxBufferReleaseAll(s_context);
    DxBufferAlloc * first  = Vertices(12, 1);
    DxBufferAlloc * second = Vertices(32, 2);
    EXPECT_EQ(first->block, second->block);
    EXPECT_EQ(32u, second->offset);
    EXPECT_EQ(64u + 20, second->size);
    uint32_t start = 0, count = 0;
    DxBufferGetRange(second, &start, &count);
    EXPECT_EQ(1u, start);
    EXPECT_EQ(2u, count);
    // Indices have blocks of their own; dynamic data never shares a static block.
    DxBufferAlloc * indices = DxBufferAllocate(s_context, true, 2, 3, false);
    DxBufferAlloc * dynamic = Vertices(12, 1, true);
    EXPECT_NE(first->block, indices->block);
    EXPECT_NE(first->block, dynamic->block);
    EXPECT_EQ(2u + 3, s_device->buffersMade);
}

TEST_F(DrawTest, ReleasesTakeEffectAtTheFrameEnd) {
    DxBufferAlloc * alloc = Vertices(12, 10);
    DxBufferAlloc * keep  = Vertices(12, 10);
    DxBufferRelease(s_context, alloc);
    EXPECT_EQ(BUFFER_GUARD_VALUE, alloc->guardValue);
    EXPECT_TRUE(alloc->block);
    DxBufferFrameEnd(s_context);
    EXPECT_EQ(BUFFER_GUARD_RELEASED, alloc->guardValue);
    EXPECT_EQ(BUFFER_GUARD_VALUE, keep->guardValue);
    // Dynamic data lives for one frame, and its block is written from the start again.
    DxBufferAlloc * dynamic = Vertices(12, 10, true);
    EXPECT_EQ(0u, dynamic->offset);
    DxBufferFrameEnd(s_context);
    EXPECT_EQ(BUFFER_GUARD_RELEASED, dynamic->guardValue);
    EXPECT_EQ(0u, Vertices(12, 4, true)->offset);
}

TEST_F(DrawTest, IdleBlocksGoAndMostlyFreeBlocksAreEmptied) {
    // Made (and so used) in frame 1, then unused in frames 2 to 602.
    DxBufferAlloc * idle = Vertices(4, 16);
    for (uint32_t frame = 1; frame <= DX_BUFFER_IDLE_FRAMES; ++frame)
        DxBufferFrameEnd(s_context);
    EXPECT_TRUE(idle->block);
    DxBufferFrameEnd(s_context);
    EXPECT_FALSE(idle->block);

    // 70000 + 70000 + 60000 bytes: two released leave a quarter of the block live and the
    // write position beyond three quarters.
    DxBufferReleaseAll(s_context);
    DxBufferAlloc * a = Vertices(4, 17500);
    DxBufferAlloc * b = Vertices(4, 17500);
    DxBufferAlloc * c = Vertices(4, 15000);
    ASSERT_EQ(a->block, c->block);
    DxBufferRelease(s_context, a);
    DxBufferRelease(s_context, b);
    DxBufferFrameEnd(s_context);
    EXPECT_FALSE(c->block);
    EXPECT_EQ(BUFFER_GUARD_VALUE, c->guardValue);
    s_device->Clear();
    EXPECT_EQ(0u, Vertices(4, 10)->offset);
    EXPECT_EQ(0u, s_device->buffersMade);
}

TEST_F(DrawTest, CreationTriesThreeTimes) {
    s_device->failCreates = 3;
    EXPECT_FALSE(Vertices(12, 3));
    EXPECT_EQ(3u, s_device->createTries);
    EXPECT_EQ(1u, s_device->evictions);
    EXPECT_EQ(D3DPOOL_SYSTEMMEM, s_device->lastPool);
    EXPECT_FALSE(s_context->rebuildRequested);
    // Two refusals: the third try, in system memory, makes the block.
    s_device->Clear();
    s_device->failCreates = 2;
    EXPECT_TRUE(Vertices(12, 3));
    EXPECT_EQ(1u, s_device->buffersMade);
    // An internal driver error ends the tries and asks for a rebuild.
    DxBufferReleaseAll(s_context);
    s_device->Clear();
    s_device->failCreates = 3;
    s_device->failResult  = D3DERR_DRIVERINTERNALERROR;
    EXPECT_FALSE(DxBufferAllocate(s_context, true, 2, 6, false));
    EXPECT_EQ(1u, s_device->createTries);
    EXPECT_TRUE(s_context->rebuildRequested);
    s_device->failCreates = 0;
    s_device->failResult  = E_FAIL;
    // A size past 32 bits asks for no buffer at all.
    s_device->Clear();
    EXPECT_FALSE(DxBufferAllocate(s_context, false, 16, 0x10000001, true));
    EXPECT_EQ(0u, s_device->createTries);
}

TEST_F(DrawTest, LockedDataIsDrawnFromTheBoundBlock) {
    DxBufferAlloc * alloc = Vertices(12, 3, true);
    float * data = (float *)DxBufferLock(s_context, alloc);
    ASSERT_TRUE(data);
    const float triangle[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    memcpy(data, triangle, sizeof(triangle));
    DxBufferUnlock(alloc);
    DxBufferBindVertices(s_context, alloc);
    IDirect3DVertexBuffer9 * bound = nullptr;
    UINT offset = 0, stride = 0;
    ASSERT_EQ(D3D_OK, s_device->Inner()->GetStreamSource(0, &bound, &offset, &stride));
    ASSERT_TRUE(bound);
    EXPECT_EQ(12u, stride);
    void * check = nullptr;
    ASSERT_EQ(D3D_OK, bound->Lock(0, 36, &check, D3DLOCK_READONLY));
    EXPECT_EQ(0, memcmp(check, triangle, sizeof(triangle)));
    bound->Unlock();
    bound->Release();
}

//===========================================================================
// Draw items
//===========================================================================

TEST_F(DrawTest, GeosetsAreMadeOnceAndDrawn) {
    const DxDrawItem item = { 1, 0, 3, 0, 0 };
    DxPrepared prepared;
    DxGeosetPrepare(s_context, item, 0, &prepared);
    ASSERT_TRUE(prepared.vertices && prepared.indices);
    EXPECT_EQ(0x42u, prepared.fvf);
    EXPECT_FALSE(prepared.softwareTransformed);
    EXPECT_EQ(4u, prepared.vertexCount);
    EXPECT_EQ(1u, m_geometry.held);
    EXPECT_EQ(0x00FF00u, DrawAndRead(prepared));

    // Cached: the next frame reads nothing; a reset rebuilds once.
    DxBufferFrameEnd(s_context);
    DxGeosetPrepare(s_context, item, 0, &prepared);
    EXPECT_EQ(1u, m_geometry.vertexReads);
    DxBufferReleaseAll(s_context);
    DxGeosetPrepare(s_context, item, 0, &prepared);
    DxGeosetPrepare(s_context, item, 0, &prepared);
    EXPECT_EQ(2u, m_geometry.vertexReads);
    EXPECT_EQ(4u * 4, m_geometry.hardware);      // four prepares of four vertices

    // Emptying its mostly free block makes the geoset rebuild once too.
    DxBufferAlloc * filler[] = { Vertices(4, 43000), Vertices(4, 7000) };
    ASSERT_EQ(prepared.vertices->block, filler[1]->block);
    for (DxBufferAlloc * alloc : filler)
        DxBufferRelease(s_context, alloc);
    DxBufferFrameEnd(s_context);
    DxGeosetPrepare(s_context, item, 0, &prepared);
    DxGeosetPrepare(s_context, item, 0, &prepared);
    EXPECT_EQ(3u, m_geometry.vertexReads);
    EXPECT_EQ(0x00FF00u, DrawAndRead(prepared));

    // Command 28 releases the cached buffers.
    DxBufferAlloc * vertices = prepared.vertices;
    const DdiCmdDestroy destroy = { { sizeof(DdiCmdDestroy), DDI_CMD_DESTROY }, DDI_TYPE_GEOSET, 3 };
    EXPECT_EQ(DDI_RESULT_OK, DxDdiEntry(INDEX, sizeof(destroy), &destroy));
    EXPECT_FALSE(s_context->geosetVbArray[3].vertex);
    DxBufferFrameEnd(s_context);
    EXPECT_EQ(BUFFER_GUARD_RELEASED, vertices->guardValue);
}

// Group 3 at the limit of 4 matrices is fine; the largest group decides, wherever it lies.
TEST_F(DrawTest, GeosetsPastTheSkinningLimitAreSkinnedInSoftware) {
    const DxDrawItem item = { 1, 0, 4, 0, 0 };
    DxPrepared prepared;
    s_context->skinMatrixLimit = 3;
    DxGeosetPrepare(s_context, item, 0, &prepared);
    ASSERT_TRUE(prepared.vertices);
    EXPECT_TRUE(prepared.softwareTransformed);
    EXPECT_EQ(0x42u, prepared.fvf);
    EXPECT_FALSE(s_context->geosetVbArray[4].vertex);       // dynamic: made every frame
    EXPECT_EQ(4u, m_geometry.software);
    EXPECT_EQ(0x0000FFu, DrawAndRead(prepared));
}

// A tangent-frame mesh widened to the packed frame by its batch draws from a declaration:
// a vertex shader shows each element in turn as its colour, so every offset of the
// layout and every packed word is seen on the target.
TEST_F(DrawTest, PackedFrameGeosetsDrawEveryElement) {
    const DxDrawItem item = { 1, 0, 5, 0, 0 };
    DxPrepared prepared;
    DxFvfFreeDecls(s_context);
    DxGeosetPrepare(s_context, item, DX_BATCH_TANGENT_FRAME, &prepared);
    ASSERT_TRUE(prepared.vertices && prepared.indices);
    EXPECT_EQ(0x48146u, prepared.fvf);          // position and group, colour, frame, one set
    EXPECT_FALSE(prepared.softwareTransformed);
    EXPECT_EQ(0x20A040u, DrawAndRead(prepared));
    EXPECT_EQ(1u, s_device->declsCreated);

    // Packed words read as colours are x << 16 | y << 8 | z, 0 for -1, 128 for 0, 255 for 1.
    const struct { BYTE usage; uint32_t pixel; } elements[] = {
        { D3DDECLUSAGE_BLENDINDICES, 0x000002 },     // the group word's low byte reads as blue
        { D3DDECLUSAGE_COLOR,        0x20A040 },
        { D3DDECLUSAGE_NORMAL,       0x808000 },
        { D3DDECLUSAGE_TANGENT,      0xFF8080 },
        { D3DDECLUSAGE_BINORMAL,     0x80FF80 },
        { D3DDECLUSAGE_TEXCOORD,     0x00FF00 },
    };
    for (const auto & e : elements) {
        // vs_1_1: dcl_position v0; dcl_<usage> v1; mov oPos, v0; mov oD0, v1
        const DWORD code[] = { 0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x80000000u | e.usage,
            0x900F0001, 0x00000001, 0xC00F0000, 0x90E40000, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF };
        IDirect3DVertexShader9 * shader = nullptr;
        ASSERT_EQ(D3D_OK, s_device->Inner()->CreateVertexShader(code, &shader));
        EXPECT_EQ(e.pixel, DrawAndRead(prepared, shader)) << std::hex << "usage " << (unsigned)e.usage;
        shader->Release();
    }
    EXPECT_EQ(1u, s_device->declsCreated);
}

TEST_F(DrawTest, DynasetsAreWrittenEveryFrame) {
    DxPrepared prepared;
    DxDynasetPrepare(s_context, DxDrawItem{ 1, 0, 6, 0, 0 }, &prepared);
    ASSERT_TRUE(prepared.vertices);
    EXPECT_FALSE(prepared.indices);
    EXPECT_TRUE(prepared.softwareTransformed);
    EXPECT_EQ(0xFF0000u, DrawAndRead(prepared));
    DxBufferFrameEnd(s_context);
    EXPECT_EQ(BUFFER_GUARD_RELEASED, prepared.vertices->guardValue);

    // Its own layout is shorter than Direct3D's count of sets would read: not drawn.
    DxDynasetPrepare(s_context, DxDrawItem{ 1, 0, 7, 0, 0 }, &prepared);
    EXPECT_FALSE(prepared.vertices);
    // Only geosets count their vertices.
    EXPECT_EQ(0u, m_geometry.software + m_geometry.hardware);
}

TEST(DxGeosetFormat, WideningAndSkinning) {
    const uint32_t P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL, D = GR_FVF_DIFFUSE;
    const uint32_t T = GR_FVF_TANGENT, B = GR_FVF_BITANGENT, F = GR_FVF_TANGENT_FRAME;
    const struct { uint32_t source, batch, compat, maxGroup, format; bool software; } cases[] = {
        { P | D,         DX_BATCH_NORMALS_UNLESS_DIFFUSE, 0, 0, P | D,     false },
        { P,             DX_BATCH_NORMALS_UNLESS_DIFFUSE, 0, 0, P | N,     false },
        { P | D,         DX_BATCH_NORMALS,                0, 0, P | D | N, false },
        { P | N | T | B, DX_BATCH_TANGENT_FRAME,          0, 0, P | F,     false },
        { P | G | N,     0,                               0, 7, P | G | N, false },
        { P | G | N,     0,                               0, 8, P | N,     true },    // at the limit
        { P | G,         0,        COMPAT_SOFTWARE_SKINNING, 0, P,         true },
        { P,             0,                               0, 9, P,         false },
        // A missing set below the highest is filled in, as Direct3D counts it.
        { P | GR_FVF_TEXCOORD0 << 2, 0,                   0, 0, P | GR_FVF_TEXCOORDS(3), false },
    };
    for (const auto & c : cases) {
        bool software = !c.software;
        EXPECT_EQ(c.format, DxGeosetFormat(c.source, c.batch, c.compat, c.maxGroup, 8, &software)) << std::hex
            << c.source << " " << c.batch;
        EXPECT_EQ(c.software, software) << std::hex << c.source;
    }
}

TEST(DxBufferLock, Flags) {
    EXPECT_EQ((DWORD)(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), DxBufferLockFlags(true, false, 0));
    EXPECT_EQ((DWORD)(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), DxBufferLockFlags(true, true, 0));
    EXPECT_EQ((DWORD)(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), DxBufferLockFlags(false, false, 0));
    EXPECT_EQ(0u, DxBufferLockFlags(true, false, COMPAT_NO_LOCK_HINTS));
}

//===========================================================================
// Triangle sort
//===========================================================================

TEST(DxTriangleSort, KeysAndTies) {
    //                     0  1  2  3  4  5  6
    const float depths[] = { 1, 9, 5, 5, 2, 8, 0 };
    // Triangle A (0 1 2): min 1, sum 15, max 9; B (3 4 5): min 2, sum 15, max 8; C (6 2 3): 0, 10, 5.
    const uint16_t mesh[] = { 0, 1, 2, 3, 4, 5, 6, 2, 3 };
    const struct { uint32_t flags; uint16_t order[9]; } cases[] = {
        { DX_SORT_MIN_DEPTH, { 3, 4, 5, 0, 1, 2, 6, 2, 3 } },
        { DX_SORT_SUM_DEPTH, { 0, 1, 2, 3, 4, 5, 6, 2, 3 } },    // A and B tie: smaller indices first
        { DX_SORT_MAX_DEPTH, { 0, 1, 2, 3, 4, 5, 6, 2, 3 } },
        { DX_SORT_MIN_DEPTH | DX_SORT_MAX_DEPTH, { 3, 4, 5, 0, 1, 2, 6, 2, 3 } },   // the first bit wins
    };
    for (const auto & c : cases) {
        uint16_t indices[9];
        memcpy(indices, mesh, sizeof(mesh));
        DxTriangleSort(indices, 9, depths, c.flags);
        EXPECT_TRUE(std::equal(indices, indices + 9, c.order)) << std::hex << c.flags;
    }
    uint16_t one[] = { 6, 2, 1 };
    DxTriangleSort(one, 3, depths, DX_SORT_MAX_DEPTH);
    EXPECT_EQ(6, one[0]);
    EXPECT_EQ(1, one[2]);
}

TEST(DxTriangleSort, MatchesTheStandardSort) {
    std::mt19937 random(37);
    for (unsigned round = 0; round < 20; ++round) {
        const unsigned vertices  = 3 + random() % 200;
        const unsigned triangles = 2 + random() % 500;
        std::vector<float> depths(vertices);
        for (float & depth : depths)
            depth = (float)(random() % 16);      // few values: many ties
        std::vector<uint16_t> indices(triangles * 3);
        for (uint16_t & index : indices)
            index = (uint16_t)(random() % vertices);
        std::vector<DxSortTriangle> expected(triangles);
        for (unsigned t = 0; t < triangles; ++t) {
            memcpy(expected[t].index, &indices[3 * t], 6);
            expected[t].key = depths[indices[3 * t]] + depths[indices[3 * t + 1]] + depths[indices[3 * t + 2]];
        }
        std::sort(expected.begin(), expected.end(), DxTriangleBefore);
        DxTriangleSort(indices.data(), (uint32_t)indices.size(), depths.data(), DX_SORT_SUM_DEPTH);
        for (unsigned t = 0; t < triangles; ++t)
            ASSERT_TRUE(std::equal(expected[t].index, expected[t].index + 3, &indices[3 * t])) << round << " " << t;
    }
}

TEST(DxShaderBlocks, FileBlocksAreChecked) {
    const uint32_t good[] = { 1u << D3DRS_CULLMODE, 1u << (D3DRS_STENCILPASS - 32), D3DCULL_NONE, 2 };
    const uint32_t extraWord[] = { 1u << D3DRS_CULLMODE, 0, D3DCULL_NONE, 2 };
    const uint32_t noDefault[] = { 1u << D3DRS_ZENABLE, 0, 1 };
    EXPECT_TRUE(DxShaderCheckRsBlock(ARRSIZE(good), good));
    EXPECT_FALSE(DxShaderCheckRsBlock(1, good));
    EXPECT_FALSE(DxShaderCheckRsBlock(ARRSIZE(extraWord), extraWord));
    EXPECT_FALSE(DxShaderCheckRsBlock(ARRSIZE(noDefault), noDefault));
    const uint32_t stage[] = { (1u << D3DTSS_TEXCOORDINDEX) | (1u << D3DTSS_ALPHAOP), 1, D3DTOP_ADD };
    const uint32_t stageNoDefault[] = { 1u << D3DTSS_RESULTARG, D3DTA_TEMP };
    EXPECT_TRUE(DxShaderCheckTssBlock(ARRSIZE(stage), stage));
    EXPECT_FALSE(DxShaderCheckTssBlock(0, stage));
    EXPECT_FALSE(DxShaderCheckTssBlock(ARRSIZE(stageNoDefault), stageNoDefault));
    const uint32_t sampler[] = { 1u << D3DSAMP_MAXANISOTROPY, 4 };
    const uint32_t samplerNoDefault[] = { 1u << D3DSAMP_BORDERCOLOR, 0 };
    EXPECT_TRUE(DxShaderCheckSamplerBlock(ARRSIZE(sampler), sampler));
    EXPECT_FALSE(DxShaderCheckSamplerBlock(ARRSIZE(samplerNoDefault), samplerNoDefault));
}

TEST(DxShaderConst, FromName) {
    const struct { const char * name; uint32_t id; } cases[] = {
        { "grProjection", 0 }, { "grWorldViewProj", 5 }, { "grLightDirDiffuse0", 7 }, { "grLightDirDir7", 22 },
        { "grLightPtPos3", 34 }, { "grTexTrans7", 46 }, { "grCameraPosition", 47 }, { "grBones", 53 },
        { "grHazeParams", 52 }, { "grUnknown", 54 }, { "gr", 54 }, { "Projection", 54 }, { "grProjectio", 54 },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.id, DxShaderConstFromName(c.name)) << c.name;
}

TEST(DxShaderKey, Selection) {
    // key word 0x5 | wrap 0x8, haze by height, 2 point, 3 directional lights
    EXPECT_EQ((((0xDu << 2 | 1) << 3 | 2) << 3) | 3, DxShaderSelectionKey(0x5, 0x800, true, true, 2, 3));
    EXPECT_EQ(((2u << 3) << 3) | 7, DxShaderSelectionKey(0, 0, false, true, 8, 7));      // counts masked to 3 bits
    EXPECT_EQ(((2u << 3) << 3), DxShaderSelectionKey(0, 0x100, true, true, 0, 0));      // fog off per draw
    EXPECT_EQ(0u, DxShaderSelectionKey(0, 0, true, false, 0, 0));
}

} // namespace
