// Vertex formats, the render-state shadow and shader objects on one Direct3D device of
// the test's own (non-pure, software vertex processing), put into a driver context and
// seen through a device of the test's that counts and refuses calls.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "base/rtl/hash.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grperf.h"
#include "support/loglines.h"
#include "support/pageend.h"
#include "dxforward.h"
#include "dxshaderblob.h"
#include "dxshadergen.h"
#include "dxtest.h"

namespace {

// The suite's device is created, looked up, commanded and destroyed under this one index, so the
// create command, DxContextGet, Command and the destroy command have to agree on it.
const uint32_t DRAW_INDEX = 1;

// Counts the state and resource calls the driver makes; refuses some on request.
class CRecordDevice : public CDxCountDevice {
public:
    using CDxCountDevice::CDxCountDevice;

    // These counters rise before the inner device answers, so they tell how often the driver's
    // call was passed on, not how often Direct3D succeeded. A declaration creation refused here
    // does not raise declsCreated.
    unsigned fvfs = 0, decls = 0, declsCreated = 0, vsConstants = 0, vertexShaders = 0;
    // Falls by one with each refused call: set to 1, it makes the next creation fail and the one
    // after it go through. Clear leaves it as it is.
    unsigned failDecls = 0;                 // CreateVertexDeclaration calls to refuse
    // createTries rises for refused and forwarded buffer creations alike, buffersMade only for
    // forwarded ones. With failCreates at 2 and a driver that tries three times, they end at 3 and
    // 1.
    unsigned buffersMade = 0, evictions = 0, createTries = 0;
    UINT     lastLength = 0;
    D3DPOOL  lastPool = D3DPOOL_DEFAULT;
    // A count left over when the driver gives up early would refuse buffers in later tests,
    // because neither Clear nor SetUp resets it or failResult. A test that sets them has to put
    // them back itself.
    unsigned failCreates = 0;               // buffer creations to refuse with failResult
    HRESULT  failResult = E_FAIL;

    // Starts a new counting phase in the middle of a test and lifts the vertex shader length
    // limit. It leaves failDecls, failCreates, failResult, lastLength and lastPool alone. It also
    // hides the inherited Clear that paints the target, which is why the drawing helpers go
    // through an IDirect3DDevice9 pointer.
    void Clear () {
        ClearStates();
        fvfs = decls = declsCreated = vsConstants = vertexShaders = 0;
        buffersMade = evictions = createTries = vsCreated = vsRefused = psCreated = 0;
        vsMaxTokens = ~0u;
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
        // S_OK is zero, so the condition holds just for a refusal and the declared value is then
        // returned as the call's result. The record of length and pool is made either way.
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
    unsigned vsCreated = 0, vsRefused = 0, psCreated = 0;
    unsigned vsMaxTokens = ~0u;             // longer vertex shaders are refused
    HRESULT STDMETHODCALLTYPE CreateVertexShader (const DWORD * tokens, IDirect3DVertexShader9 ** shader) override {
        // Shader code carries no length, so it is measured up to its end token, 0x0000FFFF. The
        // comparison adds that token back: s_vsPass has 7 words before it and counts as 8, which
        // matches the Count() of a generated token array that a test may use as the limit.
        unsigned count = 0;
        while (tokens[count] != 0x0000FFFF)
            ++count;
        if (count + 1 > vsMaxTokens) {
            ++vsRefused;
            return D3DERR_INVALIDCALL;
        }
        ++vsCreated;
        return m_inner->CreateVertexShader(tokens, shader);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader (const DWORD * tokens, IDirect3DPixelShader9 ** shader) override {
        ++psCreated;
        return m_inner->CreatePixelShader(tokens, shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader (IDirect3DVertexShader9 * shader) override {
        ++vertexShaders;
        return m_inner->SetVertexShader(shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF (UINT reg, const float * data, UINT count) override {
        // Counts registers rather than calls. Two uploads of one register each give 2, and a full
        // reset of the register file gives SHADER_MAX_VS_CONST, however the driver splits its
        // uploads.
        vsConstants += count;
        return m_inner->SetVertexShaderConstantF(reg, data, count);
    }

private:
    // Shared gate of both buffer creators. Length and pool are noted before the refusal is
    // decided, so after a failed series lastPool shows the pool of the driver's final try.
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
// Points at a vector the test owns, whose size has to be a multiple of 4 floats because
// GetConstants reports it in constants. The test must set it back to null before the vector goes
// away, or the next query reads freed memory.
std::vector<float> * s_deviceValues;       // in place of those when set
void GetConstants (uint32_t, uint32_t * count, const float ** values) {
    *count  = s_deviceValues ? (uint32_t)s_deviceValues->size() / 4 : ARRSIZE(s_deviceConstants);
    *values = s_deviceValues ? s_deviceValues->data() : s_deviceConstants[0];
}

// A compiled shader kind of the test's: a pass count chosen per program id and the
// vertex program it names (generated when none).
class CTestShader : public DxShader {
public:
    // The pass count and program id are fixed when the object is made, as CreateBinary copies them
    // from the world. Changing the world later affects objects made afterwards, not existing ones.
    CTestShader (DxContext * context, uint32_t shaderId, uint32_t passes, uint32_t programId)
        : DxShader(context, shaderId), m_passes(passes), m_programId(programId) {}
    // Hands the pass number back in the flags, so a test can see which pass reached the object. It
    // accepts whatever pass it is given, so the range is not checked here.
    uint32_t ApplyPass (uint32_t pass, DxPassInfo * info) override {
        info->flags = pass;
        return 1;
    }
    uint32_t PassCount () override { return m_passes; }
    void VertexNeeds (uint32_t, DxVertexNeeds * needs) override {
        needs->programId     = m_programId;
        needs->keyFlags      = 0x5;
        needs->texCoordCount = 0;
    }
    // An object without passes reports itself invalid, and that is what sends DxShaderGet on to a
    // stage program for the same id.
    bool IsValid () override { return m_passes != 0; }

    uint32_t m_passes;
    uint32_t m_programId;
};

// The core's stage definitions: each pass is the world's definitions, the budget the
// core was offered is recorded, and a budget below the definitions' count ends the pass
// with the texture stages that fit.
struct ShaderWorld {
    // Read by CreateBinary at the moment a shader object is made. 0 makes the compiled object
    // invalid and so selects a stage program for an odd id too.
    uint32_t              binaryPasses = 0;     // passes of compiled programs
    uint32_t              programId    = DDI_INVALID_ID;
    uint32_t              stagePasses  = 1;     // 0: the core produces no pass
    std::vector<DdiStage> stages;               // of every pass; the last is the frame-buffer stage
    uint32_t              materialFlags = 0;
    // Besides the budgets themselves, the length of this list tells which kind of shader was
    // built: a stage program asks the core and makes it grow, a compiled one leaves it as it was.
    // Several tests compare the size before and after.
    std::vector<uint32_t> budgets;              // offered per call
    unsigned              held = 0;
    // Cleared by the first call that gets as far as answering with definitions, so a driver that
    // asks again receives a list trimmed to its budget.
    bool                  overBudgetOnce = false; // the first answer ignores the budget
    bool                  metricSet = false;    // metric 12 (texture filtering) and its value
    uint32_t              filterMetric = 0;
    std::vector<uint8_t>  chunk;                // compiled data handed out by slot 26, empty: none
    // Takes precedence over chunk. The fuzz test uses it to hand out bytes placed right before a
    // no-access page, which a vector could not guarantee.
    const uint8_t *       chunkAt = nullptr;    // handed out instead when set
    std::vector<uint32_t> transformIds;
    uint32_t              capsMetric = 0;       // metric 19 when non-zero
};
// World of the running test: set in SetUp and taken away in TearDown. Callbacks that can run while
// the suite's device is being created or destroyed, such as DrawGetMetric, test it for null first.
ShaderWorld * s_world;

// The pointers lead into the world's own vectors, so the test has to keep those unchanged while
// the driver reads them. A null result means the material carries no compiled data.
const void * ShaderGetBinary (uint32_t, uint32_t, uint32_t * flags, uint32_t * transformCount,
                              const uint32_t ** transformIds) {
    *flags          = s_world->materialFlags;
    *transformCount = (uint32_t)s_world->transformIds.size();
    *transformIds   = s_world->transformIds.data();
    if (s_world->chunkAt)
        return s_world->chunkAt;
    return s_world->chunk.empty() ? nullptr : s_world->chunk.data();
}

// A stage that modulates colour and alpha (operation 13) with texture layer 0 and texture set 0,
// and has no transform (-1).
const DdiStage DEFAULT_TEXTURE_STAGE = { 0x3, 13, 13, 0, 0, 0, -1, { 0, 0 } };
// The closing entry describes the frame-buffer operation instead of a texture, so its layer is -1.
// Its last two words have to be -1 as well: BudgetsAndRetries changes one of them to 0 and the
// program no longer compiles.
const DdiStage DEFAULT_FINAL_STAGE   = { 0, 0, 0, 0, -1, 0, -1, { -1, -1 } };

// Plays the core's part in building a stage program. stageCounts[pass] goes in as the driver's
// budget and comes out as the number of definitions written, so the budget must be recorded before
// anything is stored there. The result is 1 for a pass and 0 for none.
uint32_t ShaderGetStage (uint32_t, uint32_t pass, uint32_t * stageCounts, DdiStage * stages, uint32_t * flags,
                         uint32_t * lastPass) {
    s_world->budgets.push_back(stageCounts[pass]);
    std::vector<DdiStage> defs = s_world->stages;
    if (defs.empty())
        defs = { DEFAULT_TEXTURE_STAGE, DEFAULT_FINAL_STAGE };
    // A pass needs at least one texture stage and the frame-buffer stage, so a budget below 2
    // cannot be met. The answer is then the plain pair of default stages together with 0, the same
    // as for a pass beyond stagePasses.
    if (pass >= s_world->stagePasses || stageCounts[pass] < 2) {
        stageCounts[pass] = 2;
        stages[0] = DEFAULT_TEXTURE_STAGE;
        stages[1] = DEFAULT_FINAL_STAGE;
        return 0;
    }
    // The frame-buffer stage has to stay last, so it is set aside while the texture stages are
    // cut. Three definitions with a budget of 2 are resized to 1 and the last is put back, which
    // leaves texture stage 0 followed by the final stage.
    if (defs.size() > stageCounts[pass] && !s_world->overBudgetOnce) {
        const DdiStage last = defs.back();
        defs.resize(stageCounts[pass] - 1);
        defs.push_back(last);
    }
    // One answer may exceed the budget; from here on the trimming above applies again.
    s_world->overBudgetOnce = false;
    stageCounts[pass] = (uint32_t)defs.size();
    std::copy(defs.begin(), defs.end(), stages);
    *flags    = s_world->materialFlags;
    *lastPass = pass + 1 == s_world->stagePasses;
    return 1;
}

// Returns 1 with a value or 0 when the core has none. Metric 19 is answered only for a non-zero
// setting, while metric 12 has a separate flag because zero would be a legal value for it.
uint32_t DrawGetMetric (uint32_t, uint32_t metric, uint32_t * value) {
    if (metric == 19 && s_world && s_world->capsMetric) {
        *value = s_world->capsMetric;
        return 1;
    }
    if (metric != 12 || !s_world || !s_world->metricSet)
        return 0;
    *value = s_world->filterMetric;
    return 1;
}

// Installed through IDxSetShaderBinaryProc in SetUp, so odd ids get this kind until a test
// installs DxShaderBinaryMake instead.
DxShader * CreateBinary (DxContext * context, uint32_t shaderId) {
    return new CTestShader(context, shaderId, s_world->binaryPasses, s_world->programId);
}

// Odd program ids carry compiled data.
uint32_t IsBinary (uint32_t shaderId) {
    return shaderId & 1;
}

// Geometry of the test's core: geoset 3 is a quad of two triangles with a colour per
// vertex, geoset 4 the same with group words (3 and 1), geoset 5 the same with a group,
// a normal, tangent, bitangent and a texture set (a tangent-frame mesh), dynaset 6 one
// triangle.
struct Vertex {
    // 16 bytes, in the order the core stores position and colour. The buffers are filled by plain
    // copies of this struct, so it has to match the stride the driver derives from the format.
    float    x, y, z;
    uint32_t color;
};
struct GroupVertex {
    float    x, y, z;
    uint32_t group;
    uint32_t color;
};
// With identity matrices these are clip coordinates, so the quad covers the whole target and the
// centre pixel shows its colour. The corners run clockwise on the screen, which Direct3D's default
// counter-clockwise culling keeps.
const Vertex s_quad[] = {
    { -1, -1, 0.5f, 0xFF00FF00 }, { -1, 1, 0.5f, 0xFF00FF00 }, { 1, 1, 0.5f, 0xFF00FF00 }, { 1, -1, 0.5f, 0xFF00FF00 },
};
// The same square in blue with a group word in front of the colour. The largest group, 3, is on
// the first corner, so a search that looked just at the last vertices would take it for 1.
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
// The attributes are chosen so that each element looks different when a shader shows it as a
// colour: once packed, the normal reads as 0x808000, the tangent as 0xFF8080 and the bitangent as
// 0x80FF80. A wrong offset therefore changes the pixel.
constexpr FrameVertex FrameCorner (float x, float y) {
    return FrameVertex{ x, y, 0.5f, 2, { 0, 0, -1 }, 0xFF20A040, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 1 } };
}
const FrameVertex s_frameQuad[] = { FrameCorner(-1, -1), FrameCorner(-1, 1), FrameCorner(1, 1), FrameCorner(1, -1) };
const uint16_t s_quadIndices[] = { 0, 1, 2, 0, 2, 3 };
struct Geometry {
    // Rises each time the driver reads the core's vertices, which makes it the number of times a
    // geoset's buffer was built. A cached geoset leaves it alone.
    unsigned vertexReads = 0;
    unsigned held = 0;
    uint32_t software = 0, hardware = 0;     // vertex counters
};
// Geometry counters of the running test, null between tests, in the same way as s_world.
Geometry * s_geometry;

// All geosets share one index list of two clockwise triangles over four vertices, so the id does
// not matter here.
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
    // Tangents are packed by the core's real ConvertFvf, not by a copy of its rules in the test.
    // PackedFrameGeosetsDrawEveryElement relies on that to show that the driver's declaration fits
    // what the core writes.
    if (destFormat & GR_FVF_TANGENT_FRAME) {
        ConvertFvf(dest, 0, destFormat, source, sourceFormat, count, transforms, false);
        return;
    }
    // For this stage of the conversion the driver may ask for nothing but position and colour. On
    // a mismatch the assertion returns before a vertex is written, so a wrong format fails the
    // test without overrunning the locked range.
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
    // The texture set of dynaset 7 is set 1 alone, so the core's vertex is shorter than a Direct3D
    // format counting two sets would read. The driver is expected to leave such an item undrawn.
    return GR_FVF_POSITION | GR_FVF_DIFFUSE | (id == 7 ? GR_FVF_TEXCOORD0 << 1 : 0);
}
// Writes one red triangle whose corners at 3 lie far outside the target, so it covers every pixel.
// The copy takes count vertices from an array of three, so count must not be larger than that.
void DynasetFill (uint32_t count, void * vertices, uint32_t, uint32_t, uint16_t *, uint32_t, uint32_t,
                  const GrMatrix *, uint32_t * changed, uint32_t) {
    const Vertex triangle[] = { { -1, -1, 0.5f, 0xFFFF0000 }, { -1, 3, 0.5f, 0xFFFF0000 }, { 3, -1, 0.5f, 0xFFFF0000 } };
    memcpy(vertices, triangle, count * sizeof(Vertex));
    *changed = 1;
}
// Counts holds by type. A hold on another type, or one that arrives while no test has its world in
// place, falls through to the failure.
void DrawIdSetHeld (uint32_t, uint32_t type, uint32_t) {
    if (type == DDI_TYPE_SHADER && s_world)
        ++s_world->held;
    else if (type == DDI_TYPE_GEOSET && s_geometry)
        ++s_geometry->held;
    else
        ADD_FAILURE() << "held type " << type;
}
// Just the two vertex counters matter to the tests. Counts that arrive between tests, with no
// geometry in place, are dropped.
void PerfAddCounter (uint32_t counter, uint32_t delta) {
    if (!s_geometry)
        return;
    if (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM)
        s_geometry->software += delta;
    if (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM)
        s_geometry->hardware += delta;
}

// Starts from the table shared by the device tests and replaces the entries for shaders, geometry
// and metrics, so the remaining callbacks keep the shared behaviour.
DdiCallbacks DrawCoreCallbacks () {
    DdiCallbacks table = DxTestCallbacks();
    table.DdiDeviceGetConstants = GetConstants;
    table.DdiDeviceGetMetric    = DrawGetMetric;
    table.DdiShaderIsBinary     = IsBinary;
    table.DdiShaderGetStage     = ShaderGetStage;
    table.DdiShaderGetBinary    = ShaderGetBinary;
    table.DdiMatConstGetId      = DdiMatConstGetId;
    table.DdiGeosetGetIndices   = GeosetGetIndices;
    table.DdiGeosetGetVertices  = GeosetGetVertices;
    table.DdiFvfConvert         = FvfConvert;
    table.DdiDynasetGetFormat   = DynasetGetFormat;
    table.DdiDynasetGetVertexCount = DxTestDynasetGetVertexCount;
    table.DdiDynasetGetIndexCount  = DxTestDynasetGetIndexCount;
    table.DdiDynasetFill        = DynasetFill;
    table.DdiModelGetWorldTransforms = DxTestModelGetWorldTransforms;
    table.DdiIdSetHeld          = DrawIdSetHeld;
    table.DdiPerfAddCounter     = PerfAddCounter;
    return table;
}
// The create command stores this table's address, so it has to live as long as the device; at
// namespace scope it outlasts the suite.
const DdiCallbacks s_drawCallbacks = DrawCoreCallbacks();

// What a fresh device holds, read before the driver touches it.
struct FreshStates {
    // Indexed directly by Direct3D's state numbers, so slots that name no state stay at zero. The
    // stage array has one row more than SHADER_MAX_STAGES because the loops that fill and compare
    // it run up to and including that number.
    DWORD render[SHADER_RS_COUNT];
    DWORD sampler[SHADER_SAMPLER_STATE_COUNT];
    DWORD stage[SHADER_MAX_STAGES + 1][SHADER_TSS_COUNT];
};

class DrawTest : public ::testing::Test {
protected:
    // A reference of the suite's keeps Direct3D loaded until its own device is gone.
    static void SetUpTestSuite () {
        DxBindAcquire();
        ASSERT_EQ(DDI_RESULT_OK, DxDdiEntry(DRAW_INDEX, sizeof(DdiCmdCreateDevice), &s_create));
        s_context = DxContextGet(DRAW_INDEX);
        ASSERT_TRUE(s_context);
        // A 64 x 64 X8R8G8B8 back buffer without a depth buffer. ReadTarget creates its copy with
        // the same size and format, so both places have to change together.
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth  = 64;
        params.BackBufferHeight = 64;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount  = 1;
        params.SwapEffect       = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow    = s_context->devWindow;
        params.Windowed         = TRUE;
        // Created straight through Direct3D, without the pure-device flag, because the tests read
        // states, constants and shaders back with Get calls, which a pure device does not support.
        IDirect3DDevice9 * inner = nullptr;
        ASSERT_EQ(D3D_OK, DxBindGet()->CreateDevice(0, D3DDEVTYPE_HAL, s_context->devWindow,
            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &inner));
        // The values must be read now. Once DxShaderResetState below has written the driver's own
        // defaults, comparing them with the device would prove nothing.
        s_fresh = new FreshStates{};
        for (DWORD state = 0; state < SHADER_RS_COUNT; ++state)
            inner->GetRenderState((D3DRENDERSTATETYPE)state, &s_fresh->render[state]);
        for (DWORD state = D3DSAMP_ADDRESSU; state <= D3DSAMP_DMAPOFFSET; ++state)
            inner->GetSamplerState(0, (D3DSAMPLERSTATETYPE)state, &s_fresh->sampler[state]);
        for (DWORD stage = 0; stage <= SHADER_MAX_STAGES; ++stage) {
            for (DWORD state = D3DTSS_COLOROP; state < SHADER_TSS_COUNT; ++state)
                inner->GetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, &s_fresh->stage[stage][state]);
        }
        // From here on the driver's calls pass through the counting device. The reset then brings
        // the shadow and the new device into agreement, which the shadow needs before it can skip
        // unchanged states.
        s_device = new CRecordDevice(inner);
        s_context->device = s_device;
        DxShaderResetState(s_context);
    }
    // The order matters: the driver destroys its objects first, then the messages are pumped, then
    // the test drops its own device reference, and Direct3D is let go last.
    static void TearDownTestSuite () {
        const DdiCommand destroy = { sizeof(DdiCommand), DDI_CMD_DESTROY_DEVICE };
        DxDdiEntry(DRAW_INDEX, sizeof(destroy), &destroy);
        DxTestPump();
        if (s_device) {
            // Direct3D resources keep a reference on their device. A count of 0 here therefore
            // shows that the driver released all the buffers, shaders and declarations it made in
            // the suite.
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
        // A failed assertion in the suite's set-up does not stop its tests from starting, so each
        // one checks that the device exists before using it.
        ASSERT_TRUE(s_device);
        s_device->Clear();
        DxBufferReleaseAll(s_context);
        s_context->rebuildRequested = false;
        // Four matrices cover group words 0 to 3, the largest group in the test's quads. Tests
        // that need another limit set it after this.
        s_context->skinMatrixLimit  = 4;
        s_world    = &m_world;
        s_geometry = &m_geometry;
        IDxSetShaderBinaryProc(CreateBinary);
    }
    // The shader objects go before the cache is made anew, since they hold programs in it. With a
    // fresh cache the next test can compare entry and program counts with exact numbers. The world
    // and geometry pointers are cleared last, so callbacks made during the clean-up still find
    // them.
    void TearDown () override {
        DxShaderDestroyAll(s_context);
        DxBufferReleaseAll(s_context);
        s_context->rebuildRequested = false;
        DxShaderCacheCreate(s_context);
        IDxSetShaderBinaryProc(nullptr);
        s_world    = nullptr;
        s_geometry = nullptr;
    }
    static uint32_t Command (const void * record, uint32_t bytes) { return DxDdiEntry(DRAW_INDEX, bytes, record); }
    // Allocates vertices from the context's blocks and gives them a format, which DxBufferAllocate
    // is not told. Null comes back unchanged when no buffer could be made, and the creation tests
    // check for that.
    static DxBufferAlloc * Vertices (uint32_t stride, uint32_t count, bool dynamic = false) {
        DxBufferAlloc * alloc = DxBufferAllocate(s_context, false, stride, count, dynamic);
        if (alloc)
            alloc->fvf = D3DFVF_XYZ;
        return alloc;
    }
    // Draws a prepared item over a black target, through a vertex shader when given, and
    // reads the centre pixel back.
    static uint32_t DrawAndRead (const DxPrepared & prepared, IDirect3DVertexShader9 * shader = nullptr) {
        // The order follows a real draw: clear, begin, format, stream, draw, end, read back. Going
        // through the base interface reaches the full set of device calls, including the Clear
        // that paints the target.
        IDirect3DDevice9 * device = s_context->device;
        EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
        EXPECT_EQ(D3D_OK, device->BeginScene());
        // Set directly on the device, without the shadow knowing. The shader in the shadow is put
        // back after the draw, since later binds trust the shadow and would skip a shader they
        // believe is already set.
        device->SetVertexShader(shader);
        // With lighting on, the fixed-function pipeline would compute the colour from lights and
        // materials instead of passing on the vertex colour that the tests compare.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        // The bind path remembers the format it sent last and does not send it again. This helper
        // sets a format directly, so that memory has to be dropped or a later bind could skip a
        // call it needs.
        DxDrawStateForgetFormat(s_context);
        DxFvfSet(s_context, prepared.fvf);
        DxBufferBindVertices(s_context, prepared.vertices);
        uint32_t first = 0, count = 0;
        // Allocations share blocks, so the data rarely has to start at the buffer's beginning. The
        // range is in whole elements: an allocation at byte 32 with stride 32 starts at vertex 1.
        DxBufferGetRange(prepared.vertices, &first, &count);
        if (prepared.indices) {
            DxBufferBindIndices(s_context, prepared.indices);
            uint32_t firstIndex = 0, indexCount = 0;
            DxBufferGetRange(prepared.indices, &firstIndex, &indexCount);
            // The index values count from the geoset's own first vertex, so the start of its range
            // goes in as the base vertex. The minimum index is 0 and the last argument counts
            // triangles, 6 / 3 = 2 for the quad.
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

        // Row 32, column 32 of 64 is the centre. The top byte of an X8R8G8B8 pixel has no defined
        // content, so it is masked off.
        return ReadTarget()[32 * 64 + 32] & 0xFFFFFF;
    }
    // The 64 x 64 target's pixels, row by row.
    static std::vector<uint32_t> ReadTarget () {
        // The render target cannot be locked itself, so it is copied to a system-memory surface of
        // the same size and format. If a step fails, the pixels stay zero and the failed
        // expectation tells why.
        IDirect3DDevice9 * device = s_context->device;
        std::vector<uint32_t> pixels(64 * 64);
        IDirect3DSurface9 * back = nullptr, * copy = nullptr;
        EXPECT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        EXPECT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
            nullptr));
        D3DLOCKED_RECT lock;
        if (back && copy && device->GetRenderTargetData(back, copy) == D3D_OK &&
            copy->LockRect(&lock, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            // Copied row by row because Pitch, the distance between rows in the locked surface,
            // may be larger than the 256 bytes of 64 pixels.
            for (unsigned y = 0; y < 64; ++y)
                memcpy(&pixels[64 * y], (const uint8_t *)lock.pBits + y * lock.Pitch, 64 * 4);
            copy->UnlockRect();
        }
        if (copy)
            copy->Release();
        if (back)
            back->Release();
        return pixels;
    }


    // Asks the inner device, so the answer is what Direct3D holds and not what the shadow
    // believes, and the reading does not disturb the counters.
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

    // Each test runs on a new fixture object, so the world and the geometry counters start from
    // their initial values without any clearing.
    ShaderWorld m_world;
    Geometry    m_geometry;

    static const DdiCmdCreateDevice s_create;
    static DxContext *     s_context;
    static CRecordDevice * s_device;
    static FreshStates *   s_fresh;
};
const DdiCmdCreateDevice DrawTest::s_create = { { sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE }, 0,
    &s_drawCallbacks };
DxContext *     DrawTest::s_context;
CRecordDevice * DrawTest::s_device;
FreshStates *   DrawTest::s_fresh;

//===========================================================================
// Vertex formats
//===========================================================================
TEST(DxFvf, FromGr) {
    // In the codes, 0x002 is position, 0x010 normal, 0x040 diffuse, and bits 8 to 11 hold the
    // number of texture sets. 0x0112 is thus position, normal and one set. The extra bits 0x30000
    // stand for tangent and bitangent, and 0x40000 for the packed frame. A highest set of 7 gives
    // a count of 8, hence 0x0802.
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
    // The result counts the end marker too: seven elements and the marker give 8. The offsets
    // follow from the sizes: 12 bytes of position, four packed words of 4 bytes up to 28, then two
    // sets of 8 bytes, for a stride of 44.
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
    // Stream 0xFF is Direct3D's end marker; CreateVertexDeclaration reads on until it finds one.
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
    // Position, normal, tangent and bitangent as three floats each come to 48 bytes. The unpacked
    // tangents here take 12 bytes apiece, against 4 in the packed frame above.
    EXPECT_EQ(12u + 12 + 12 + 12, DxFvfGetStride(0x30012));
}

// Codes Direct3D's own FVF bits express get the declaration the system's helper library
// derives from them.
TEST(DxFvf, ElementsMatchHelperLibrary) {
    HMODULE library = LoadLibraryA("d3dx9_43.dll");
    ASSERT_TRUE(library);
    // The function is looked up at run time, so the test program does not have to link with the
    // library. The typedef has to repeat its calling convention and parameters exactly.
    typedef HRESULT (WINAPI * DeclaratorProc) (DWORD fvf, D3DVERTEXELEMENT9 * elements);
    const DeclaratorProc declarator = (DeclaratorProc)(void *)GetProcAddress(library, "D3DXDeclaratorFromFVF");
    ASSERT_TRUE(declarator);
    const uint32_t codes[] = { 0x0002, 0x0012, 0x0042, 0x0112, 0x0152, 0x0852, 0x8006, 0x8156, 0x8046 };
    for (uint32_t code : codes) {
        D3DVERTEXELEMENT9 mine[DX_DECL_ELEMENTS_MAX];
        D3DVERTEXELEMENT9 theirs[MAXD3DDECLLENGTH + 1];
        // The count includes the end marker, so the comparison below also fails when the library's
        // declaration is longer than the driver's. The element struct has no padding, which makes
        // a byte comparison meaningful.
        const unsigned count = DxFvfBuildElements(code, mine);
        ASSERT_EQ(D3D_OK, declarator(code, theirs)) << std::hex << code;
        EXPECT_EQ(0, memcmp(mine, theirs, count * sizeof(D3DVERTEXELEMENT9))) << std::hex << "code 0x" << code;
    }
    FreeLibrary(library);
}

TEST_F(DrawTest, FvfPlainCodesUseSetFvf) {
    // A code that Direct3D's own bits can express goes through SetFVF, and no declaration object
    // is created or set for it.
    DxFvfSet(s_context, 0x0112);
    EXPECT_EQ(1u, s_device->fvfs);
    EXPECT_EQ(0u, s_device->declsCreated + s_device->decls);
    DWORD fvf = 0;
    s_device->Inner()->GetFVF(&fvf);
    EXPECT_EQ(0x0112u, fvf);
}

TEST_F(DrawTest, FvfDeclarationsAreCachedOnlyWhenMade) {
    // SetUp does not empty the declaration cache, so an earlier test may have left this format
    // there. Without this call no creation would take place and there would be nothing to refuse.
    DxFvfFreeDecls(s_context);
    s_device->failDecls = 1;
    DxFvfSet(s_context, 0x48206);        // refused: nothing set, nothing kept
    EXPECT_EQ(0u, s_device->decls);
    DxFvfSet(s_context, 0x48206);
    DxFvfSet(s_context, 0x48206);
    // One creation serves both sets, while SetVertexDeclaration was called twice: DxFvfSet looks
    // the object up in its cache but does not skip a repeated format. The bind path does that.
    EXPECT_EQ(1u, s_device->declsCreated);
    EXPECT_EQ(2u, s_device->decls);

    IDirect3DVertexDeclaration9 * decl = nullptr;
    ASSERT_EQ(D3D_OK, s_device->Inner()->GetVertexDeclaration(&decl));
    ASSERT_TRUE(decl);
    D3DVERTEXELEMENT9 set[MAXD3DDECLLENGTH + 1];
    // In and out parameter: the room in the array goes in, the number of elements including the
    // end marker comes out. The driver's own count uses the same rule, so the two can be compared.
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
    // The shadow returns a state to its table default when a block leaves it out, and it assumes
    // that an untouched device already holds that value. A wrong table entry would make it skip a
    // call the device needs. States marked NODEF have no default and are passed over.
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
    // A render-state block is two mask words followed by one value per set bit, in ascending state
    // order. Stencil function, state 56, is bit 24 of the second word, so its value comes after
    // those of cull mode (22) and alpha blending (27).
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
    // Two calls: cull mode goes back to its default and the stencil function changes from less to
    // greater. Alpha blending keeps its value and is not sent.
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
    // The mask marks states that differ from their default. After the default has been set the
    // mark has to be gone, or the next block would send the default a second time.
    EXPECT_EQ(0u, s_context->shadow.rsMask[0] & (1u << D3DRS_CULLMODE));
    // Two empty mask words name no state, so whatever is still marked returns to its default. It
    // is the shortest way to clean up after another block.
    const uint32_t none[] = { 0, 0 };
    DxShaderApplyRsBlock(s_context, ARRSIZE(none), none);
    EXPECT_EQ((DWORD)FALSE, RenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ((DWORD)D3DCMP_ALWAYS, RenderState(D3DRS_STENCILFUNC));
}

TEST_F(DrawTest, StageBlocksReturnToTheStageColumn) {
    // Stage blocks have a single mask word. The default of the coordinate index depends on the
    // stage, 3 for stage 3, so the value 0 is a real change here and the empty block has to bring
    // back 3, not 0.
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
    // The second application finds the value in the shadow, so the device sees one call for the
    // two.
    DxShaderApplySamplerBlock(s_context, 2, ARRSIZE(filters), filters);
    EXPECT_EQ(1u, s_device->samplerStates);
    DxShaderApplySamplerBlock(s_context, 2, ARRSIZE(none), none);
    DWORD mag = 0;
    s_device->Inner()->GetSamplerState(2, D3DSAMP_MAGFILTER, &mag);
    EXPECT_EQ((DWORD)D3DTEXF_POINT, mag);
}

TEST_F(DrawTest, BasicStateAndResetLeaveOnlyDefaults) {
    // The first call brings the device to the basic state. The second finds it there already and
    // sends nothing, which shows that the shadow recorded each value of the first.
    DxShaderSetBasicState(s_context);
    EXPECT_EQ((DWORD)D3DBLEND_SRCALPHA, RenderState(D3DRS_SRCBLEND));
    EXPECT_EQ((DWORD)D3DTA_DIFFUSE, StageState(0, D3DTSS_COLORARG2));
    s_device->Clear();
    DxShaderSetBasicState(s_context);
    EXPECT_EQ(0u, s_device->StateCalls());

    // The fog colour is filtered like other states but not marked in the mask. A render-state
    // block therefore does not reset it, and whoever changes it has to send the new colour.
    DxShaderSetFogColor(s_context, 0xFF102030);
    DxShaderSetFogColor(s_context, 0xFF102030);
    EXPECT_EQ(1u, s_device->renderStates);
    EXPECT_EQ(0u, s_context->shadow.rsMask[1] & (1u << (D3DRS_FOGCOLOR - 32)));

    DxShaderResetState(s_context);
    EXPECT_EQ((DWORD)D3DBLEND_ONE, RenderState(D3DRS_SRCBLEND));
    EXPECT_EQ((DWORD)0, RenderState(D3DRS_FOGCOLOR));
    EXPECT_EQ(7u, StageState(7, D3DTSS_TEXCOORDINDEX));
    // The reset uploads the whole constant register file once, so the registers the shadow covers
    // hold known values on the device.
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
    EXPECT_TRUE(dynamic_cast<CTestShader *>(binary));
    EXPECT_EQ(binary, DxShaderGet(s_context, 5));
    // The array grows to the highest id asked for plus one: id 5 gives six slots, and the unused
    // ones, such as 2, stay null.
    EXPECT_EQ(6u, s_context->shaderArray.Count());
    EXPECT_FALSE(s_context->shaderArray[2]);
    m_world.binaryPasses = 0;
    EXPECT_FALSE(dynamic_cast<CTestShader *>(DxShaderGet(s_context, 7)));
    // The test's compiled kind holds nothing, so this one hold comes from the stage program made
    // for id 7. Id 9, prepared below, adds the second and id 4 the third.
    EXPECT_EQ(1u, m_world.held);

    const DdiCmdPrepareShader prepare = { { sizeof(DdiCmdPrepareShader), DDI_CMD_PREPARE_SHADER }, 9 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&prepare, sizeof(prepare)));
    // A first pass the core never produces: not valid, held all the same.
    m_world.stagePasses = 0;
    const DdiCmdPrepareShader empty = { { sizeof(DdiCmdPrepareShader), DDI_CMD_PREPARE_SHADER }, 4 };
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, Command(&empty, sizeof(empty)));
    EXPECT_EQ(3u, m_world.held);
    DxPassInfo info = {};
    bool last = false;
    // An id whose program is not valid draws nothing: the result is 0 passes applied. Shader 5
    // reports its second pass as the last because its pass count is 2.
    EXPECT_EQ(0u, DxShaderApplyPass(s_context, 4, 0, &info, &last));
    EXPECT_EQ(1u, DxShaderApplyPass(s_context, 5, 1, &info, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(1u, info.flags);
    EXPECT_EQ(1u, DxShaderApplyPass(s_context, 5, 0, &info, &last));
    EXPECT_FALSE(last);

    const DdiCmdDestroy destroy = { { sizeof(DdiCmdDestroy), DDI_CMD_DESTROY }, DDI_TYPE_SHADER, 5 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&destroy, sizeof(destroy)));
    EXPECT_FALSE(s_context->shaderArray[5]);
    // An id beyond the array is accepted without an error. The core may destroy a material the
    // driver was never asked to draw.
    const DdiCmdDestroy outside = { { sizeof(DdiCmdDestroy), DDI_CMD_DESTROY }, DDI_TYPE_SHADER, 500 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&outside, sizeof(outside)));
    // Ids 4, 5, 7 and 9 were made and 5 is destroyed, which leaves three objects in the list.
    EXPECT_EQ(3u, s_context->shaderList.Count());
    DxShaderDestroyAll(s_context);
    EXPECT_TRUE(s_context->shaderList.Empty());
    for (unsigned id = 0; id < s_context->shaderArray.Count(); ++id)
        EXPECT_FALSE(s_context->shaderArray[id]) << id;
}

// vs_1_1: dcl_position v0; mov oPos, v0
const std::vector<uint32_t> s_vsPass = { 0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x00000001, 0xC00F0000,
    0x90E40000, 0x0000FFFF };
// ps_1_1: mov r0, c0 / mov r0, c1
const std::vector<uint32_t> s_psC0 = { 0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40000, 0x0000FFFF };
// Differs from s_psC0 in the number of the source register alone, the last digit of 0xA0E40001.
// One different word has to be enough for the cache to see another program.
const std::vector<uint32_t> s_psC1 = { 0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40001, 0x0000FFFF };

TEST_F(DrawTest, VertexProgramBindsShaderFormatAndConstants) {
    // A material's vertex program: grWorld at c10 (3 registers); material constants 1
    // (overridden), 2 (the device's), 40 (neither: not sent) at c60, c61, c62.
    const uint32_t first = DdiMatConstGetId("DrawTestConstA", 1);
    // The test counts on the ids being consecutive: the device's values are sized to end right
    // after constant B, so the third constant, registered later, lies past them and has no value
    // to send.
    ASSERT_EQ(first + 1, DdiMatConstGetId("DrawTestConstB", 1));
    const std::vector<uint8_t> record = ShadRecord(s_vsPass, { 10 | 3 << 16, 60 | 1 << 16, 61 | 1 << 16, 62 | 1 << 16 },
        { "grWorld", "DrawTestConstA", "DrawTestConstB", "DrawTestConstFar" });
    const uint32_t farId = DdiMatConstGetId("DrawTestConstFar", 1);
    m_world.programId    = DxShaderCacheAddProgram(s_context, record.data());
    m_world.binaryPasses = 1;
    // The first entry replaces the value of constant A. The second names an id the program does
    // not use and has to be ignored.
    DxConstOverride overrides[] = { { first, { -1, -2, -3, -4 } }, { first + 5, { 0, 0, 0, 0 } } };
    float deviceValue[4] = {};
    // Room for ids 0 to first + 1 at four floats each. Constant B is the last that fits, and its
    // third component is set to 11 so that it can be recognised in register 61.
    std::vector<float> deviceValues(4 * (first + 2), 0.0f);
    deviceValues[4 * (first + 1) + 2] = 11.0f;
    s_deviceValues = &deviceValues;
    DxShaderGet(s_context, 1);
    uint32_t map[SHADER_BUILT_IN_CONSTS];
    // On success the map tells for each built-in constant where the program expects it: the
    // register in the low half, the register count in the high half, 0xFFFFFFFF for one it does
    // not read. grWorld at c10 with three registers gives 10 | 3 << 16. The draw code uploads
    // those itself.
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 1, 0x800, 0, 0x0112, 3, 2, overrides, 2, map));
    EXPECT_EQ(10u | 3 << 16, map[3]);
    EXPECT_EQ(0xFFFFFFFFu, map[0]);
    EXPECT_EQ(1u, s_device->vertexShaders);
    EXPECT_EQ(1u, s_device->vsCreated);
    EXPECT_EQ(1u, s_device->fvfs);
    // Registers 60 and 61 are sent. Register 62 has neither an override nor a device value, and
    // grWorld is left to the caller through the map.
    EXPECT_EQ(2u, s_device->vsConstants);
    s_device->Inner()->GetVertexShaderConstantF(60, deviceValue, 1);
    EXPECT_EQ(-3.0f, deviceValue[2]);
    s_device->Inner()->GetVertexShaderConstantF(61, deviceValue, 1);
    EXPECT_EQ(11.0f, deviceValue[2]);
    EXPECT_GT(farId, first + 1);

    // The same again, with other lights and format: one entry serves the program; the
    // registers above the shadow are sent again.
    s_device->Clear();
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 1, 0, 0, 0x0112, 1, 0, overrides, 2, map));
    EXPECT_EQ(0u, s_device->vertexShaders + s_device->fvfs + s_device->vsCreated);
    EXPECT_EQ(2u, s_device->vsConstants);
    // A declaration the device refuses is asked for again by the next draw.
    DxFvfFreeDecls(s_context);
    s_device->Clear();
    // The bind succeeds although the declaration was refused, so the format must not be remembered
    // as set. Otherwise the second bind below would skip it and draw with the old layout.
    s_device->failDecls = 1;
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 1, 0, 0, 0x48206, 0, 0, overrides, 2, map));
    EXPECT_EQ(0u, s_device->decls);
    ASSERT_TRUE(DxShaderBindVertexProgram(s_context, 1, 0, 0, 0x48206, 0, 0, overrides, 2, map));
    EXPECT_EQ(1u, s_device->declsCreated);
    EXPECT_EQ(1u, s_device->decls);
    // The vector is local to this test, so the callback has to stop using it before the test ends.
    s_deviceValues = nullptr;

    // Released by its last user, the program's entries go and its id is given out next.
    DxShaderDestroyAll(s_context);
    // With a fresh cache, the program ids handed out below depend only on this sequence of adds
    // and releases.
    DxShaderCacheCreate(s_context);
    const uint32_t again = DxShaderCacheAddProgram(s_context, record.data());
    const std::vector<uint8_t> other = ShadRecord(s_psC0, { 0 | 1 << 16 }, { "DrawTestConstA" });
    const uint32_t pixel = DxShaderCacheAddProgram(s_context, other.data());
    DxShaderCacheReleaseProgram(s_context, again);
    EXPECT_EQ(again, DxShaderCacheAddProgram(s_context, ShadRecord(s_psC1, {}, {}).data()));
    EXPECT_NE(pixel, again);
}

// Freed ids come back last freed first; a vertex program's entries go with it, and the
// device lets go of the shader first.
TEST_F(DrawTest, ReleasedProgramsTakeTheirEntriesAndGiveIdsBackLastFirst) {
    const uint32_t vs = DxShaderCacheAddProgram(s_context, ShadRecord(s_vsPass, {}, {}).data());
    const uint32_t ps = DxShaderCacheAddProgram(s_context, ShadRecord(s_psC0, {}, {}).data());
    const uint32_t * bindings = nullptr;
    uint32_t count = 0;
    // For an authored program the key and the vertex format do not select an entry: the request
    // after this one passes others and gets the same shader. Generated shaders depend on both.
    IDirect3DVertexShader9 * shader = DxShaderCacheGetVertexShader(s_context, vs, 0x12, D3DFVF_XYZ, 0, nullptr, 4,
        &bindings, &count);
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader, DxShaderCacheGetVertexShader(s_context, vs, 0x80, D3DFVF_XYZ | D3DFVF_NORMAL, 0, nullptr, 4,
        &bindings, &count));
    // Puts the shader on the device and in the shadow, as a draw would leave it. Releasing the
    // program then has to unbind it in both places, or the shadow would keep a pointer to a freed
    // shader.
    ASSERT_EQ(D3D_OK, s_device->SetVertexShader(shader));
    s_context->shadow.vertexShader = shader;
    unsigned entries = 0, programs = 0, entriesAfter = 0, programsAfter = 0;
    IDxShaderCacheCounts(s_context, &entries, &programs);

    s_device->Clear();
    DxShaderCacheReleaseProgram(s_context, vs);
    IDxShaderCacheCounts(s_context, &entriesAfter, &programsAfter);
    EXPECT_EQ(entries - 1, entriesAfter);
    EXPECT_EQ(programs - 1, programsAfter);
    EXPECT_EQ(nullptr, s_context->shadow.vertexShader);
    EXPECT_EQ(1u, s_device->vertexShaders);
    IDirect3DVertexShader9 * bound = nullptr;
    s_device->Inner()->GetVertexShader(&bound);
    EXPECT_EQ(nullptr, bound);

    DxShaderCacheReleaseProgram(s_context, ps);
    // The vertex program was released first and the pixel program second, so the pixel program's
    // id comes back first, then the other. With both taken again, the next program gets a new
    // number.
    EXPECT_EQ(ps, DxShaderCacheAddProgram(s_context, ShadRecord(s_psC1, {}, {}).data()));
    EXPECT_EQ(vs, DxShaderCacheAddProgram(s_context, ShadRecord(s_psC0, { 0 | 1 << 16 }, { "DrawTestPs" }).data()));
    const uint32_t fresh = DxShaderCacheAddProgram(s_context, ShadRecord(s_vsPass, {}, {}).data());
    EXPECT_NE(vs, fresh);
    EXPECT_NE(ps, fresh);
}

// Generated shaders: the key, format and coordinates name the entry; a device that
// refuses a long program gets fewer point lights, then directional lights, under the
// key first asked for, and one that refuses even the bare form gets null once.
TEST_F(DrawTest, GeneratedVertexShadersAreCachedAndSimplified) {
    CLogLines log;
    const uint32_t * bindings = nullptr;
    uint32_t count = 0;
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    // A stage-program key with 3 point and 2 directional lights. It is the heavy case that the
    // smaller token limits below force through the simplification.
    const uint32_t key = DxShaderSelectionKey(1, 0, false, false, 3, 2);
    unsigned entries = 0, programs = 0;
    IDirect3DVertexShader9 * shader = DxShaderCacheGetVertexShader(s_context, DDI_INVALID_ID, key, fvf, 0, nullptr,
        4, &bindings, &count);
    ASSERT_TRUE(shader);
    EXPECT_EQ(1u, s_device->vsCreated);
    EXPECT_EQ(shader, DxShaderCacheGetVertexShader(s_context, DDI_INVALID_ID, key, fvf, 0, nullptr, 4, &bindings,
        &count));
    EXPECT_NE(shader, DxShaderCacheGetVertexShader(s_context, DDI_INVALID_ID, key, fvf | D3DFVF_DIFFUSE, 0, nullptr,
        4, &bindings, &count));
    IDxShaderCacheCounts(s_context, &entries, &programs);
    EXPECT_EQ(2u, entries);

    // The device takes no program longer than the one for a single directional light.
    TArray<uint32_t> tokens, expected;
    const uint32_t oneLight = DxShaderSelectionKey(1, 0, false, false, 0, 1) | 0x1000;
    // Generated here just for its length. The count includes the end token, as the length check in
    // CreateVertexShader does, so this very program fits exactly while a longer one is refused.
    ASSERT_TRUE(DxShaderGenGenerate(&tokens, &expected, oneLight, fvf, 0, nullptr, 4));
    s_device->Clear();
    s_device->vsMaxTokens = tokens.Count();
    const uint32_t asked = key | 0x1000;            // halved: another entry
    // The cache lowers the light counts until the device accepts: 3, 2, 1 and 0 points with two
    // directional lights are refused, then none with one directional light fits. The result is
    // stored under the key asked for, so the search is not repeated on each draw.
    ASSERT_TRUE(DxShaderCacheGetVertexShader(s_context, DDI_INVALID_ID, asked, fvf, 0, nullptr, 4, &bindings,
        &count));
    EXPECT_EQ(1u, s_device->vsCreated);
    EXPECT_EQ(4u, s_device->vsRefused);             // 3 and 2 points, 1 and 0 points with 2 lights
    // The bindings are pairs of constant id and register word. Counting over the flat list is
    // exact, because a register word carries its count from bit 16 up and so cannot equal 15 or
    // 16.
    std::vector<uint32_t> bound(bindings, bindings + 2 * count);
    EXPECT_EQ(std::count(bound.begin(), bound.end(), 16u), 0);    // no grLightDirDir1
    EXPECT_EQ(std::count(bound.begin(), bound.end(), 15u), 1);
    unsigned lines = 0;
    for (const std::wstring & line : log.Take())
        lines += line.find(L"reducing complexity") != std::wstring::npos;
    EXPECT_EQ(4u, lines);

    // Refused in every form: null, remembered, and the bind skips with one line per key.
    s_device->Clear();
    // No generated program is this short, so the whole ladder is refused. The extra 0x800 makes a
    // new key, since the one above already has an accepted shader.
    s_device->vsMaxTokens = 4;
    EXPECT_FALSE(DxShaderCacheGetVertexShader(s_context, DDI_INVALID_ID, asked | 0x800, fvf, 0, nullptr, 4,
        &bindings, &count));
    EXPECT_EQ(6u, s_device->vsRefused);             // as asked, 2, 1, 0 points, then 1 and 0 lights
    const unsigned tries = s_device->vsRefused;
    // The failure is cached as well: the second request returns null without trying the device
    // again.
    EXPECT_FALSE(DxShaderCacheGetVertexShader(s_context, DDI_INVALID_ID, asked | 0x800, fvf, 0, nullptr, 4,
        &bindings, &count));
    EXPECT_EQ(tries, s_device->vsRefused);
    // Shader 2 is a stage program, so its vertex shader has to be generated. The bind then fails
    // before it sets a shader or a format, and the key is noted once for the two attempts.
    DxShaderGet(s_context, 2);
    uint32_t map[SHADER_BUILT_IN_CONSTS];
    const unsigned noted = s_context->vsFailedKeys.Count();
    log.Take();
    EXPECT_FALSE(DxShaderBindVertexProgram(s_context, 2, 0, 0, D3DFVF_XYZ, 1, 0, nullptr, 0, map));
    EXPECT_FALSE(DxShaderBindVertexProgram(s_context, 2, 0, 0, D3DFVF_XYZ, 1, 0, nullptr, 0, map));
    EXPECT_EQ(noted + 1, s_context->vsFailedKeys.Count());
    EXPECT_EQ(0u, s_device->vertexShaders + s_device->fvfs);
}

// A record's hash: the byte hash from its seed over the tokens, the constant entries and
// each name with its terminating zero, computed here from the shared mixing table.
TEST(DxShaderCacheHash, CoversTokensEntriesAndNames) {
    const std::vector<uint8_t> record = ShadRecord(s_psC0, { 0 | 1 << 16, 1 | 1 << 16 }, { "DrawTestPs", "grTime" });
    std::vector<uint8_t> bytes;
    // Collects the bytes in the order the hash has to read them: tokens, then binding words, then
    // names. The lengths 11 and 7 include each name's terminating zero.
    auto feed = [&] (const void * data, size_t count) {
        bytes.insert(bytes.end(), (const uint8_t *)data, (const uint8_t *)data + count);
    };
    feed(s_psC0.data(), 4 * s_psC0.size());
    const uint32_t entries[] = { 0 | 1 << 16, 1 | 1 << 16 };
    feed(entries, sizeof(entries));
    feed("DrawTestPs", 11);
    feed("grTime", 7);
    uint32_t h = 0x325D1EAE;
    // One step per byte. The top byte of the running value and the input byte each pick a mixing
    // word, and the value shifted right by 6 is folded in, all in 32-bit arithmetic that wraps.
    for (uint8_t b : bytes)
        h += g_hashMix[h >> 24] ^ g_hashMix[b] ^ (h >> 6);
    EXPECT_EQ(h, DxShaderCacheHashProgram(record.data()));
    // The names' zeros count: "ab" + "c" differs from "a" + "bc".
    EXPECT_NE(DxShaderCacheHashProgram(ShadRecord(s_psC0, { 0, 0 }, { "ab", "c" }).data()),
        DxShaderCacheHashProgram(ShadRecord(s_psC0, { 0, 0 }, { "a", "bc" }).data()));
}

// Identical pixel programs share an id and one Direct3D shader; bindings are sorted.
TEST_F(DrawTest, PixelProgramsAreShared) {
    const std::vector<uint8_t> a = ShadRecord(s_psC0, { 0 | 1 << 16, 1 | 1 << 16 }, { "DrawTestPs", "grTime" });
    const std::vector<uint8_t> b = a;
    // Same tokens and registers, but one letter of a constant's name differs. Sharing the program
    // would feed it the wrong value, so it needs an id of its own.
    const std::vector<uint8_t> c = ShadRecord(s_psC0, { 0 | 1 << 16, 1 | 1 << 16 }, { "DrawTestPs", "grTimf" });
    const uint32_t idA = DxShaderCacheAddProgram(s_context, a.data());
    EXPECT_EQ(idA, DxShaderCacheAddProgram(s_context, b.data()));
    EXPECT_NE(idA, DxShaderCacheAddProgram(s_context, c.data()));
    const uint32_t * bindings = nullptr;
    uint32_t count = 0;
    IDirect3DPixelShader9 * shader = DxShaderCacheGetPixelShader(s_context, idA, &bindings, &count);
    EXPECT_TRUE(shader);
    EXPECT_EQ(shader, DxShaderCacheGetPixelShader(s_context, idA, &bindings, &count));
    // The Direct3D shader is created by the first request; the second returns the same object.
    EXPECT_EQ(1u, s_device->psCreated);
    ASSERT_EQ(2u, count);
    // The bindings are sorted by constant id, not in the order of the record. Built-in constants
    // come first, and the core's ids follow after SHADER_BUILT_IN_CONSTS, so grTime with its
    // register c1 precedes DrawTestPs.
    EXPECT_EQ(49u, bindings[0]);                    // grTime first
    EXPECT_EQ(1u | 1 << 16, bindings[1]);
    EXPECT_EQ(SHADER_BUILT_IN_CONSTS + DdiMatConstGetId("DrawTestPs", 1), bindings[2]);
    // One reference left after the first release.
    DxShaderCacheReleaseProgram(s_context, idA);
    EXPECT_EQ(shader, DxShaderCacheGetPixelShader(s_context, idA, &bindings, &count));
}

// The compiled kind on the test chunk: two passes of technique "high", the first with
// its vertex program, two samplers and a render block; the second generated.
TEST_F(DrawTest, CompiledShaderBuildsItsPasses) {
    dxtest::Chunk chunk;
    // The word combines index 2 with the flag 0x100, while the material has transforms 0 and 1.
    // The pass reports the first transform, 40, with the flag kept, so a bad index in the data
    // does not read past the material's list.
    chunk.out.Set(chunk.transforms, 0x102);         // index past the material's two transforms
    m_world.chunk        = chunk.out.Bytes();
    m_world.transformIds = { 40, 41 };
    // SetUp does not set the quality, so each test that builds compiled shaders chooses its own.
    // Here 3 selects the technique "high".
    s_context->shaderQuality = 3;
    // Replaces the test's compiled kind with the driver's own, so the chunk is really parsed.
    // SetUp installs the test's kind again for the next test.
    IDxSetShaderBinaryProc(DxShaderBinaryMake);
    {
        DxShader * shader = DxShaderGet(s_context, 9);
        ASSERT_TRUE(shader->IsValid());
        ASSERT_EQ(2u, shader->PassCount());
        EXPECT_EQ(1u, m_world.held);
        DxVertexNeeds needs = {};
        shader->VertexNeeds(0, &needs);
        EXPECT_NE(DDI_INVALID_ID, needs.programId);
        EXPECT_EQ(2u, needs.texCoordCount);
        shader->VertexNeeds(1, &needs);
        // No program id means that the bind generates a vertex shader from the pass's key and
        // coordinates.
        EXPECT_EQ(DDI_INVALID_ID, needs.programId);

        DxPassInfo info = {};
        EXPECT_EQ(1u, shader->ApplyPass(0, &info));
        EXPECT_EQ(2u, info.samplerCount);
        EXPECT_EQ(0, info.samplerLayer[0]);
        EXPECT_EQ(1, info.samplerLayer[1]);
        EXPECT_EQ(-1, info.texTransform[0]);
        EXPECT_EQ(40 | 0x100, info.texTransform[1]);
        EXPECT_EQ(1u, info.flags);
        DWORD cull = 0;
        s_device->Inner()->GetRenderState(D3DRS_CULLMODE, &cull);
        EXPECT_EQ((DWORD)D3DCULL_CCW, cull);
        // The shader has two passes, so index 2 is past the end and the answer is 0 instead of a
        // read beyond the pass list.
        EXPECT_EQ(0u, shader->ApplyPass(2, &info));
        unsigned entries = 0, programs = 0;
        IDxShaderCacheCounts(s_context, &entries, &programs);
        EXPECT_EQ(3u, programs);
        DxShaderDestroy(s_context, 9);
        IDxShaderCacheCounts(s_context, &entries, &programs);
        // Destroying the object releases all three programs, and since nothing else uses them the
        // cache is empty again.
        EXPECT_EQ(0u, programs);
    }
    // Each broken chunk: one line, and DxShaderGet takes a stage program. Chunks whose
    // size runs past the material's data never get here: the core's walk drops them.
    CLogLines log;
    for (const dxtest::BrokenCase & entry : dxtest::BrokenCases()) {
        dxtest::Chunk broken;
        entry.breakIt(broken);
        // Repeats the limits of the core's walk: 8 bytes of chunk header plus the size stored at
        // byte 4 must fit in the data, and the tag must be right. Cases that break those rules are
        // skipped, because the driver is not meant to see such chunks.
        if (8 + (size_t)broken.out.Get(4) > broken.out.Bytes().size() || broken.out.Get(0) != dxtest::Tag("DX9S"))
            continue;
        m_world.chunk = broken.out.Bytes();
        DxShader * shader = DxShaderGet(s_context, 9);
        EXPECT_TRUE(shader->IsValid()) << entry.name;
        EXPECT_EQ(1u, shader->PassCount()) << entry.name;
        uint32_t stageCount = 0, wordCount = 0;
        // Reading stage words succeeds for a stage program, so this tells that the broken chunk
        // was replaced by one and not half accepted.
        EXPECT_TRUE(IDxShaderStageWords(shader, 0, &stageCount, &wordCount)) << entry.name;
        EXPECT_EQ(std::vector<std::wstring>{ L"2:Invalid shader data for 9." }, log.Take()) << entry.name;
        DxShaderDestroy(s_context, 9);
    }
}

// Seeded mutations of the test chunk built into the compiled kind, each chunk ending at
// a no-access page. The core's walk hands over only chunks that lie in the material's
// data, so a mutated size is kept within the bytes, as a cut chunk's is. Nothing here
// creates a Direct3D shader: the device sees authored programs only.
TEST_F(DrawTest, CompiledShaderFuzzStaysInside) {
    CPageEndBuffer page(16384);
    const dxtest::Chunk good;
    m_world.transformIds = { 40, 41 };
    s_context->shaderQuality = 3;
    IDxSetShaderBinaryProc(DxShaderBinaryMake);
    CLogLines log;
    // A fixed seed, so a failing run can be repeated with the same mutations.
    std::mt19937 random(4343);
    unsigned compiled = 0;
    for (unsigned run = 0; run < 1500; ++run) {
        std::vector<uint8_t> bytes = const_cast<dxtest::Chunk &>(good).out.Bytes();
        dxtest::MutateChunk(random, &bytes);
        // Too little is left to hold a chunk header and some content, so the run is skipped. It
        // also makes the read of the size word below valid.
        if (bytes.size() < 16)
            continue;
        uint32_t size = 0;
        memcpy(&size, &bytes[4], 4);
        // A stored size larger than the data is cut to what follows the 8-byte header: 100
        // remaining bytes give a size of 92. The parser may then trust the size as it can in the
        // program, and any read past it hits the no-access page.
        if (8 + (uint64_t)size > bytes.size()) {
            size = (uint32_t)bytes.size() - 8;
            memcpy(&bytes[4], &size, 4);
        }
        m_world.chunkAt = page.Place(bytes.data(), bytes.size());
        // Compared after the build: if the core was asked for stages, the chunk was turned down
        // and a stage program took its place. Otherwise the mutated chunk itself was compiled.
        const size_t stageCalls = m_world.budgets.size();     // a stage program asks the core
        DxShader * shader = DxShaderGet(s_context, 9);
        ASSERT_TRUE(shader->IsValid());
        if (m_world.budgets.size() == stageCalls)
            ++compiled;
        for (uint32_t pass = 0; pass < shader->PassCount(); ++pass) {
            DxVertexNeeds needs = {};
            shader->VertexNeeds(pass, &needs);
            // The coordinate count comes from the mutated data and is used to fill a fixed list,
            // so it has to be bounded whatever the chunk says.
            ASSERT_LE(needs.texCoordCount, SHADER_TEXGEN_MAX);
        }
        DxShaderDestroy(s_context, 9);
        log.Take();
    }
    m_world.chunkAt = nullptr;
    unsigned entries = 0, programs = 0;
    IDxShaderCacheCounts(s_context, &entries, &programs);
    // A build that gives up half-way must return the programs it had already added. A single
    // forgotten release in 1500 runs would show here.
    EXPECT_EQ(0u, programs);
    EXPECT_GT(compiled, 0u);                        // some mutations leave the chunk usable
}

// Cull modes come from the material flags first, then the pass bits; pass bits 7-9
// force the fog colour while fog is on.
TEST_F(DrawTest, CompiledShaderCullAndFogColours) {
    // The first two rows set a pass bit that asks for the other direction, to show that the
    // material flag wins. Without either the cull mode is none. Pass bits 0x80, 0x100 and 0x200
    // give black, mid grey and white fog; without them the context's colour is used.
    const struct { uint32_t materialFlags, passFlags, cull, fog; } cases[] = {
        { 0x4, 0x2, D3DCULL_CCW, 0xFF102030 },
        { 0x8, 0x1, D3DCULL_CW, 0xFF102030 },
        { 0x10, 0x1 | 0x80, D3DCULL_NONE, 0xFF000000 },
        { 0, 0x1 | 0x100, D3DCULL_CCW, 0xFF7F7F7F },
        { 0, 0x2 | 0x200, D3DCULL_CW, 0xFFFFFFFF },
        { 0, 0, D3DCULL_NONE, 0xFF102030 },
    };
    s_context->shaderQuality = 3;
    const bool fogOn = s_context->fogOn;
    const uint32_t fogColor = s_context->fogColorArgb;
    s_context->fogOn        = true;
    s_context->fogColorArgb = 0xFF102030;
    IDxSetShaderBinaryProc(DxShaderBinaryMake);
    for (const auto & entry : cases) {
        dxtest::Chunk chunk;
        // Byte 48 of the pass record holds the pass flags, so one authored chunk serves all the
        // rows.
        chunk.out.Set(chunk.pass[0] + 48, entry.passFlags);
        m_world.chunk         = chunk.out.Bytes();
        m_world.materialFlags = entry.materialFlags;
        DxPassInfo info = {};
        ASSERT_EQ(1u, DxShaderGet(s_context, 9)->ApplyPass(0, &info));
        EXPECT_EQ(entry.cull, RenderState(D3DRS_CULLMODE)) << std::hex << entry.materialFlags << " " << entry.passFlags;
        EXPECT_EQ(entry.fog, RenderState(D3DRS_FOGCOLOR)) << std::hex << entry.passFlags;
        // Objects are kept by id, so the shader must go before the next row or DxShaderGet would
        // return the one built from the old chunk.
        DxShaderDestroy(s_context, 9);
    }
    s_context->fogOn        = fogOn;
    s_context->fogColorArgb = fogColor;
    DxShaderSetFogColor(s_context, 0);
}

// The technique the compiled kind takes on test-made adapter records and qualities
// (each technique's first pass marked by its key flags), and a name of another letter
// taken at once with one line.
TEST_F(DrawTest, CompiledShaderTakesItsTechniqueForTheAdapter) {
    dxtest::BlobDesc desc = dxtest::AuthoredBlob();
    ASSERT_FALSE(desc.programs[dxtest::PROGRAM_HIGH].tokens.empty()) << "tokens under VD_TEST_DIR";
    // Marks the techniques 1, 2 and 4 in their stored order "high", "medium", "low". The key flags
    // that VertexNeeds reports then tell which one was chosen.
    for (uint32_t index = 0; index < 3; ++index)
        desc.techniques[index].passes[0].keyFlags = 1u << index;
    const DxAdapter adapter = s_context->adapter;
    IDxSetShaderBinaryProc(DxShaderBinaryMake);
    // Quality 3 starts at "high", 2 at "medium" and 1 at "low". A technique that needs more than
    // the adapter offers is passed over for the next one: pixel shader 1.1 cannot take the 1.4 and
    // 1.2 versions, so quality 3 ends at "low". A zero in the last column means that a stage
    // program is expected.
    const struct { uint32_t ps, vs, quality, keyFlags; } cases[] = {
        { 0xFFFF0104, 0xFFFE0101, 1, 4 },           // "low"
        { 0xFFFF0104, 0xFFFE0101, 3, 1 },           // "high"
        { 0xFFFF0104, 0xFFFE0101, 2, 2 },           // "medium"
        { 0xFFFF0101, 0xFFFE0101, 3, 4 },           // 1.4 and 1.2 do not fit
        { 0xFFFF0300, 0, 3, 0 },                    // no vertex shaders: a stage program
        { 0xFFFF0300, 0xFFFE0300, 0, 0 },           // quality 0: a stage program
    };
    m_world.chunk = dxtest::ShaderChunk(desc);
    for (const auto & entry : cases) {
        s_context->adapter.psVersion = entry.ps;
        s_context->adapter.vsVersion = entry.vs;
        s_context->shaderQuality     = entry.quality;
        const size_t stageCalls = m_world.budgets.size();
        DxShader * shader = DxShaderGet(s_context, 9);
        DxVertexNeeds needs = {};
        shader->VertexNeeds(0, &needs);
        if (entry.keyFlags)
            EXPECT_EQ(entry.keyFlags, needs.keyFlags) << std::hex << entry.ps << " q" << entry.quality;
        else
            EXPECT_NE(stageCalls, m_world.budgets.size()) << std::hex << entry.ps << " q" << entry.quality;
        DxShaderDestroy(s_context, 9);
    }
    {
        // "low" needing no vertex shaders fits an adapter without them; its pass without
        // a vertex program has its vertex shader generated.
        dxtest::BlobDesc noVs = desc;
        // Technique 2 is "low". Both changes are needed: the technique must not ask for vertex
        // shaders, and its pass must not name a vertex program, which 0xFFFFFFFF expresses.
        noVs.techniques[2].vsVersion        = 0;
        noVs.techniques[2].passes[0].vertex = 0xFFFFFFFF;
        m_world.chunk = dxtest::ShaderChunk(noVs);
        s_context->adapter.psVersion = 0xFFFF0104;
        s_context->adapter.vsVersion = 0;
        s_context->shaderQuality     = 3;
        DxShader * shader = DxShaderGet(s_context, 9);
        ASSERT_EQ(2u, shader->PassCount());
        DxVertexNeeds needs = {};
        shader->VertexNeeds(0, &needs);
        EXPECT_EQ(4u, needs.keyFlags);
        EXPECT_EQ(DDI_INVALID_ID, needs.programId);
        DxShaderDestroy(s_context, 9);
    }
    CLogLines log;
    // Quality 1 looks for "low" and passes over "high", but a name that starts with none of the
    // known letters ends the search. The second technique is used although it is not the one
    // wanted, hence key flags 2.
    desc.techniques[1].name = "x";
    m_world.chunk = dxtest::ShaderChunk(desc);
    s_context->adapter.psVersion = 0xFFFF0104;
    s_context->adapter.vsVersion = 0xFFFE0101;
    s_context->shaderQuality     = 1;
    DxVertexNeeds needs = {};
    DxShaderGet(s_context, 9)->VertexNeeds(0, &needs);
    EXPECT_EQ(2u, needs.keyFlags);
    EXPECT_EQ(std::vector<std::wstring>{ L"2:Invalid shader technique name for 9." }, log.Take());
    s_context->adapter = adapter;
}

// Two materials whose passes hold one pixel program make one Direct3D shader; the
// program ids go when both are destroyed.
TEST_F(DrawTest, CompiledMaterialsShareTheirPixelProgram) {
    const dxtest::BlobDesc desc = dxtest::AuthoredBlob();
    ASSERT_FALSE(desc.programs[dxtest::PROGRAM_HIGH].tokens.empty()) << "tokens under VD_TEST_DIR";
    m_world.chunk = dxtest::ShaderChunk(desc);
    s_context->shaderQuality = 3;
    IDxSetShaderBinaryProc(DxShaderBinaryMake);
    for (uint32_t shaderId : { 9u, 11u }) {
        DxPassInfo info = {};
        ASSERT_EQ(1u, DxShaderGet(s_context, shaderId)->ApplyPass(0, &info));
    }
    // Both materials apply their first pass, yet the device created one pixel shader. Pixel
    // shaders are made when a pass is first applied, so the second pass's program has none yet.
    EXPECT_EQ(1u, s_device->psCreated);
    unsigned entries = 0, programs = 0;
    IDxShaderCacheCounts(s_context, &entries, &programs);
    EXPECT_EQ(3u, programs);                        // "high", the shared vertex program, "add"
    // Each program counts its users. After the first material is gone the second still holds all
    // three; destroying that one empties the cache.
    DxShaderDestroy(s_context, 9);
    IDxShaderCacheCounts(s_context, &entries, &programs);
    EXPECT_EQ(3u, programs);
    DxShaderDestroy(s_context, 11);
    IDxShaderCacheCounts(s_context, &entries, &programs);
    EXPECT_EQ(0u, programs);
}

// Stronger filtering upgrades every sampler whose block allows it; coordinate bit 8
// projects its stage; pass bits 7-9 force the fog colour.
TEST_F(DrawTest, CompiledShaderSamplersStagesAndFog) {
    dxtest::Chunk chunk;
    // The second coordinate word: texture set 1 with the flag that marks a projected coordinate.
    // Stage 0 keeps its plain word, so its transform flags have to stay 0.
    chunk.out.Set(chunk.coordWords + 4, 1 | TEXGEN_FOUR);
    chunk.out.Set(chunk.pass[0] + 48, 0x100);
    m_world.chunk     = chunk.out.Bytes();
    // Metric 12 at 1 asks for stronger filtering and metric 19 supplies the capability bits from
    // which the anisotropy of 16 is derived.
    m_world.metricSet = true;
    m_world.filterMetric = 1;
    m_world.capsMetric   = 0x8 | 0x4;
    s_context->shaderQuality = 3;
    const bool fogOn = s_context->fogOn;
    s_context->fogOn = true;
    IDxSetShaderBinaryProc(DxShaderBinaryMake);
    DxPassInfo info = {};
    ASSERT_EQ(1u, DxShaderGet(s_context, 9)->ApplyPass(0, &info));
    IDirect3DDevice9 * inner = s_device->Inner();
    DWORD value = 0;
    // Sampler 0 has a block that does not allow the upgrade, so its point filter stays. Sampler 1
    // allows it and goes to anisotropic minification with linear mip filtering.
    inner->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ((DWORD)D3DTEXF_POINT, value);
    const DWORD upgraded[][2] = { { D3DSAMP_MINFILTER, 3 }, { D3DSAMP_MIPFILTER, 2 }, { D3DSAMP_MAXANISOTROPY, 16 } };
    for (const auto & state : upgraded) {
        inner->GetSamplerState(1, (D3DSAMPLERSTATETYPE)state[0], &value);
        EXPECT_EQ(state[1], value) << "state " << state[0];
    }
    inner->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &value);
    EXPECT_EQ(0u, value);
    inner->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &value);
    EXPECT_EQ((DWORD)D3DTTFF_PROJECTED, value);
    inner->GetRenderState(D3DRS_FOGCOLOR, &value);
    EXPECT_EQ(0xFF7F7F7Fu, value);
    s_context->fogOn = fogOn;
}

//===========================================================================
// Stage programs
//===========================================================================

// A block from (state, value) pairs: its mask word(s), then the values in state order.
std::vector<uint32_t> Block (unsigned maskWords, std::vector<std::pair<uint32_t, uint32_t>> states) {
    // The driver reads values in bit order, so the pairs are sorted by state first and a test may
    // list them in any order. With one mask word, { 11, 0 } and { 1, 7 } become 0x802, 7, 0. A
    // state's number divided by 32 has to be below maskWords.
    std::sort(states.begin(), states.end());
    std::vector<uint32_t> out(maskWords, 0);
    for (const auto & state : states)
        out[state.first / 32] |= 1u << (state.first % 32);
    for (const auto & state : states)
        out.push_back(state.second);
    return out;
}
typedef std::vector<std::pair<uint32_t, uint32_t>> States;

// Stage programs on a test-made adapter record: 4 texture stages, no capabilities and no
// compatibility flags unless a case sets them.
class StageTest : public DrawTest {
protected:
    void SetUp () override {
        DrawTest::SetUp();
        // Saved after the base set-up and restored in TearDown, since the adapter record belongs
        // to the context, which all tests of the suite share.
        m_adapter   = s_context->adapter;
        m_trilinear = s_context->trilinear;
        s_context->adapter.textureStages = 4;
        s_context->adapter.capFlags      = 0;
        s_context->adapter.compatFlags   = 0;
        s_context->trilinear             = false;
    }
    void TearDown () override {
        s_context->adapter   = m_adapter;
        s_context->trilinear = m_trilinear;
        // Fog is switched off and its colour returned to 0 here too, so a test that stops at a
        // failed assertion does not pass them on.
        s_context->fogOn     = false;
        DxShaderSetFogColor(s_context, 0);
        DrawTest::TearDown();
    }
    // The program of the world's definitions under a fresh stage-program (even) id.
    DxShader * Compile () {
        // Shader objects are kept by id, so a new program needs a new id. Steps of 2 from 0 keep
        // the ids even, which makes IsBinary answer no and the driver ask for stages. The budget
        // list is emptied so that it shows this compilation alone.
        m_nextId += 2;
        m_world.budgets.clear();
        return DxShaderGet(s_context, m_nextId);
    }
    // A pass split into its head (operation, flags, key bits and the three lists) and
    // its blocks: per stage the stage block and the sampler block, then the render states.
    struct PassWords {
        // Number of entries in each of the pass's lists: its texture stages plus the frame-buffer
        // stage.
        uint32_t                           stages = 0;
        std::vector<uint32_t>              head;
        std::vector<std::vector<uint32_t>> blocks;
    };
    static PassWords Words (DxShader * shader, uint32_t pass) {
        PassWords out;
        uint32_t count = 0;
        const uint32_t * words = IDxShaderStageWords(shader, pass, &out.stages, &count);
        const uint32_t * end   = words + count;
        // Three words and three lists with one word per stage. A pass with one texture stage and
        // the final stage has 3 + 3 * 2 = 9 head words.
        out.head.assign(words, words + 3 + 3 * out.stages);
        const uint32_t * at = words + out.head.size();
        for (uint32_t block = 0; block <= 2 * out.stages && at < end; ++block) {
            const bool     rs = block == 2 * out.stages;
            // A block does not store its length; it follows from the mask. Stage and sampler
            // blocks have one mask word and the render-state block two, each followed by one value
            // per set bit.
            const uint32_t n  = rs ? 2 + MathBitCount(at[0]) + MathBitCount(at[1]) : 1 + MathBitCount(at[0]);
            out.blocks.emplace_back(at, at + n);
            at += n;
        }
        // Reaching the end exactly shows that the block lengths add up to the word count the
        // driver reports, with nothing left over.
        EXPECT_EQ(end, at) << "the blocks end the pass";
        return out;
    }

    DxAdapter m_adapter;
    bool      m_trilinear = false;
    uint32_t  m_nextId    = 0;
};

// As the default texture stage, but reading layer 1 and texture set 1. Tests that use vertices
// with a single set change the set to 0.
const DdiStage TEXTURE_STAGE_1 = { 0x3, 13, 13, 0, 1, 1, -1, { 0, 0 } };
// Just the alpha operation appears, because modulating the colour is already the default of stage
// 0. Blocks hold nothing but differences from the defaults.
const uint32_t DEFAULT_STAGE_BLOCK[]   = { 1u << D3DTSS_ALPHAOP, D3DTOP_MODULATE };
const uint32_t DEFAULT_SAMPLER_BLOCK[] = { 0xE0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT };

// Every frame-buffer row, the alpha references, cull, wire-frame and stencil, and the fog
// colour each row forces while the pass draws (else the context's).
TEST_F(StageTest, FinalStageRows) {
    const uint32_t OWN = 0x12345678;         // the context's fog colour
    // States each pass gets when the material sets no cull or stencil flag. The helper below joins
    // them to a row's own, and Block sorts the result.
    const States plain = { { D3DRS_CULLMODE, D3DCULL_NONE }, { D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE } };
    auto with = [&] (States states) {
        states.insert(states.end(), plain.begin(), plain.end());
        return states;
    };
    // States that equal their default are left out of the rows: the blend factors one and zero,
    // and the alpha reference 0 of row 5. The less-equal rows compare against 255 minus the
    // reference, so 128 becomes 127 and 1 becomes 254.
    const uint32_t ATE = D3DRS_ALPHATESTENABLE, SRC = D3DRS_SRCBLEND, DST = D3DRS_DESTBLEND, REF = D3DRS_ALPHAREF,
        FUNC = D3DRS_ALPHAFUNC, ABE = D3DRS_ALPHABLENDENABLE, GE = D3DCMP_GREATEREQUAL, LE = D3DCMP_LESSEQUAL;
    // The forced fog colours are the ones that leave the target alone when fog hides the surface.
    // Adding rows use black, since adding 0 changes nothing; the multiplying row 13 uses white;
    // row 14 computes twice source times target, for which about one half, 0x7F, is neutral.
    const struct { uint32_t op; uint32_t stageFlags, finalFlags, material; States states; uint32_t fog; } rows[] = {
        { 0,  0, 0, 0, with({}), OWN },
        { 1,  0, 0, 0, with({ { ATE, 1 }, { REF, 128 }, { FUNC, GE }, { ABE, 1 } }), OWN },
        { 2,  0, 0, 0, with({ { ATE, 1 }, { REF, 127 }, { FUNC, LE }, { ABE, 1 } }), OWN },
        { 3,  0, 0, 0, with({ { DST, D3DBLEND_ONE }, { ABE, 1 } }), 0 },
        { 4,  0, 0, 0, with({ { ATE, 1 }, { SRC, D3DBLEND_SRCALPHA }, { DST, D3DBLEND_ONE }, { REF, 1 }, { FUNC, GE },
            { ABE, 1 } }), 0 },
        { 5,  0, 0, 0, with({ { ATE, 1 }, { DST, D3DBLEND_SRCALPHA }, { FUNC, GE }, { ABE, 1 } }), 0 },
        { 6,  0, 0, 0, with({ { DST, D3DBLEND_INVSRCCOLOR }, { ABE, 1 } }), 0 },
        { 7,  0, 0, 0, with({ { ATE, 1 }, { SRC, D3DBLEND_SRCALPHA }, { DST, D3DBLEND_INVSRCALPHA }, { REF, 1 },
            { FUNC, GE }, { ABE, 1 } }), OWN },
        { 8,  0, 0, 0, with({ { ATE, 1 }, { SRC, D3DBLEND_INVSRCALPHA }, { DST, D3DBLEND_SRCALPHA }, { REF, 254 },
            { FUNC, LE }, { ABE, 1 } }), OWN },
        { 9,  0, 0, 0, with({ { SRC, D3DBLEND_SRCCOLOR }, { DST, D3DBLEND_INVSRCCOLOR }, { ABE, 1 } }), 0 },
        { 10, 0, 0, 0, with({ { SRC, D3DBLEND_INVSRCCOLOR }, { DST, D3DBLEND_SRCCOLOR }, { ABE, 1 } }), 0xFFFFFFFF },
        { 11, 0, 0, 0, with({ { DST, D3DBLEND_INVSRCALPHA }, { ABE, 1 } }), 0 },
        { 12, 0, 0, 0, with({ { ATE, 1 }, { SRC, D3DBLEND_INVSRCALPHA }, { DST, D3DBLEND_ONE }, { REF, 1 },
            { FUNC, GE }, { ABE, 1 } }), 0 },
        { 13, 0, 0, 0, with({ { SRC, D3DBLEND_DESTCOLOR }, { ABE, 1 } }), 0xFFFFFFFF },
        { 14, 0, 0, 0, with({ { SRC, D3DBLEND_DESTCOLOR }, { DST, D3DBLEND_SRCCOLOR }, { ABE, 1 } }), 0xFF7F7F7F },
        { 15, 0, 0, 0, with({ { SRC, D3DBLEND_ZERO }, { DST, D3DBLEND_INVSRCCOLOR }, { ABE, 1 } }), 0 },
        { 16, 0, 0, 0, with({ { SRC, D3DBLEND_ZERO }, { DST, D3DBLEND_ONE }, { ABE, 1 } }), OWN },
        { 17, 0, 0, 0, with({ { ATE, 1 }, { REF, 1 }, { FUNC, GE }, { ABE, 1 } }), OWN },
        { 18, 0, 0, 0, with({ { ATE, 1 }, { REF, 1 }, { FUNC, GE }, { ABE, 1 } }), OWN },
        { 19, 0, 0, 0, with({ { ATE, 1 }, { SRC, D3DBLEND_SRCALPHA }, { DST, D3DBLEND_ONE }, { REF, 1 }, { FUNC, GE },
            { ABE, 1 } }), 0 },
        { 20, 0, 0, 0, with({ { ATE, 1 }, { DST, D3DBLEND_SRCALPHA }, { REF, 1 }, { FUNC, GE }, { ABE, 1 } }), 0 },
        { 21, 0, 0, 0, with({ { ATE, 1 }, { SRC, D3DBLEND_SRCALPHA }, { DST, D3DBLEND_INVSRCALPHA }, { REF, 1 },
            { FUNC, GE }, { ABE, 1 } }), OWN },
        { 22, 0, 0, 0, with({ { ATE, 1 }, { SRC, D3DBLEND_INVSRCALPHA }, { DST, D3DBLEND_SRCALPHA }, { REF, 1 },
            { FUNC, GE }, { ABE, 1 } }), OWN },
        { 23, 0, 0, 0, with({ { SRC, D3DBLEND_ZERO }, { ABE, 1 } }), OWN },
        // The high alpha reference: 192, so 63 for the less-equal rows.
        { 2,  0x40000, 0, 0, with({ { ATE, 1 }, { REF, 63 }, { FUNC, LE }, { ABE, 1 } }), OWN },
        { 7,  0x40000, 0, 0, with({ { ATE, 1 }, { SRC, D3DBLEND_SRCALPHA }, { DST, D3DBLEND_INVSRCALPHA },
            { REF, 192 }, { FUNC, GE }, { ABE, 1 } }), OWN },
        { 5,  0x40000, 0, 0, with({ { ATE, 1 }, { DST, D3DBLEND_SRCALPHA }, { FUNC, GE }, { ABE, 1 } }), 0 },
        // Cull (counter-clockwise is the default), wire-frame, stencil.
        { 0,  0, 0, 0x4, { { D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE } }, OWN },
        { 0,  0, 0, 0x8, { { D3DRS_CULLMODE, D3DCULL_CW }, { D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE } }, OWN },
        { 0,  0, 0x400000, 0, with({ { D3DRS_FILLMODE, D3DFILL_WIREFRAME } }), OWN },
        { 0,  0, 0, 0x800000, { { D3DRS_CULLMODE, D3DCULL_NONE }, { D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT } }, OWN },
        { 0,  0, 0, 0x1000000, { { D3DRS_CULLMODE, D3DCULL_NONE }, { D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT } },
          OWN },
        { 0,  0, 0, 0x2000000, { { D3DRS_CULLMODE, D3DCULL_NONE }, { D3DRS_STENCILFUNC, D3DCMP_LESS } }, OWN },
    };
    s_context->fogColorArgb = OWN;
    for (const auto & row : rows) {
        DdiStage texture = DEFAULT_TEXTURE_STAGE, final = DEFAULT_FINAL_STAGE;
        texture.texFlags    = row.stageFlags;
        final.colorOp       = row.op;
        final.texFlags      = row.finalFlags;
        m_world.stages        = { texture, final };
        m_world.materialFlags = row.material;
        DxShader * shader = Compile();
        ASSERT_EQ(1u, shader->PassCount()) << row.op;
        const PassWords pass = Words(shader, 0);
        // Two blocks for each of the two stages and one for the render states.
        ASSERT_EQ(5u, pass.blocks.size());
        EXPECT_EQ(row.op, pass.head[0]);
        EXPECT_EQ((std::vector<uint32_t>{ 0 }), pass.blocks[2]) << "the final stage's blocks are empty";
        EXPECT_EQ((std::vector<uint32_t>{ 0 }), pass.blocks[3]);
        EXPECT_EQ(Block(2, row.states), pass.blocks[4]) << "op " << row.op << std::hex << " material " << row.material;

        // Fog on: the row's colour, else the context's, is on the device while it draws.
        s_context->fogOn = true;
        DxPassInfo info = {};
        bool last = false;
        // The fog colour is not part of the pass's blocks. It is set while the pass is applied, so
        // it has to be read from the device after the apply.
        ASSERT_EQ(1u, DxShaderApplyPass(s_context, m_nextId, 0, &info, &last));
        EXPECT_EQ(row.fog, RenderState(D3DRS_FOGCOLOR)) << "op " << row.op;
        s_context->fogOn = false;
        DxShaderSetFogColor(s_context, 0);
    }
}

// Texture operations at stage 1 (arguments from the colour flags, alpha one bit up):
// the table's operation, swap and sense; unsupported operations drop the stage.
TEST_F(StageTest, TextureOperationRows) {
    // KEEP is operation 16, which selects the second argument and so passes the current alpha
    // through. It lets the colour column vary without the alpha part of the block changing.
    const uint32_t OP = D3DTSS_COLOROP, A1 = D3DTSS_COLORARG1, A2 = D3DTSS_COLORARG2, AOP = D3DTSS_ALPHAOP,
        AA1 = D3DTSS_ALPHAARG1, AA2 = D3DTSS_ALPHAARG2, KEEP = 16;
    const uint32_t TEX = D3DTA_TEXTURE, CUR = D3DTA_CURRENT, DIF = D3DTA_DIFFUSE, TF = D3DTA_TFACTOR,
        INV = D3DTA_COMPLEMENT;
    // Colour flags and alpha flags alternate: 0x1 picks the texture for colour, 0x2 for alpha.
    // Operation 15 complements its first argument, so flag 0x40 cancels that, while with operation
    // 13 the same flag adds the complement. Operation 19 swaps its arguments, which is why factor
    // and diffuse change places in its alpha row.
    const struct { uint32_t args, colorOp, alphaOp, compat; bool dropped; States states; } rows[] = {
        { 0x3, 0,  KEEP, 0, false, { { OP, D3DTOP_SELECTARG1 }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 3,  KEEP, 0, false, { { OP, D3DTOP_ADD }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 5,  KEEP, 0, false, { { OP, D3DTOP_MODULATEALPHA_ADDCOLOR }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 6,  KEEP, 0, false, { { OP, D3DTOP_ADDSMOOTH }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 7,  KEEP, 0, false, { { OP, D3DTOP_BLENDTEXTUREALPHA }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 11, KEEP, 0, false, { { OP, D3DTOP_BLENDTEXTUREALPHAPM }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 13, KEEP, 0, false, { { OP, D3DTOP_MODULATE }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 14, KEEP, 0, false, { { OP, D3DTOP_MODULATE2X }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 15, KEEP, 0, false, { { OP, D3DTOP_MODULATE }, { A1, TEX | INV }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 16, KEEP, 0, false, { { OP, D3DTOP_SELECTARG2 }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 19, KEEP, 0, false, { { OP, D3DTOP_MODULATEALPHA_ADDCOLOR }, { A1, CUR }, { A2, TEX },
            { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 21, KEEP, 0, false, { { OP, D3DTOP_BLENDCURRENTALPHA }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 22, KEEP, 0, false, { { OP, D3DTOP_BLENDCURRENTALPHA }, { A1, CUR }, { A2, TEX },
            { AOP, D3DTOP_SELECTARG2 } } },
        { 0x3, 23, KEEP, 0, false, { { OP, D3DTOP_BUMPENVMAP }, { AOP, D3DTOP_SELECTARG2 } } },
        // The complement flag against the table's sense.
        { 0x43, 15, KEEP, 0, false, { { OP, D3DTOP_MODULATE }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x43, 13, KEEP, 0, false, { { OP, D3DTOP_MODULATE }, { A1, TEX | INV }, { AOP, D3DTOP_SELECTARG2 } } },
        // Argument sources: diffuse, factor, current, each complement.
        { 0x10 | 0x100 | 0x1000, 13, KEEP, 0, false, { { OP, D3DTOP_MODULATE }, { A1, DIF }, { A2, TF | INV },
            { AOP, D3DTOP_SELECTARG2 } } },
        { 0x4 | 0x400, 13, KEEP, 0, false, { { OP, D3DTOP_MODULATE }, { A1, TF }, { A2, DIF },
            { AOP, D3DTOP_SELECTARG2 } } },
        { 0, 13, KEEP, 0, false, { { OP, D3DTOP_MODULATE }, { A1, CUR }, { AOP, D3DTOP_SELECTARG2 } } },
        { 0x1 | 0x20 | 0x80 | 0x200 | 0x2000, 13, 13, 0, false, { { OP, D3DTOP_MODULATE }, { AOP, D3DTOP_MODULATE },
            { AA1, DIF | INV }, { AA2, TF | INV } } },
        { 0x1 | 0x8 | 0x800, 13, 19, 0, false, { { OP, D3DTOP_MODULATE }, { AOP, D3DTOP_MODULATEALPHA_ADDCOLOR },
            { AA1, DIF }, { AA2, TF } } },
        { 0x3, 13, 0, 0, false, { { OP, D3DTOP_MODULATE }, { AOP, D3DTOP_SELECTARG1 } } },
        // Unsupported as either operation, and bump-environment mapping where the adapter
        // cannot: the stage is dropped.
        { 0x3, 1,  KEEP, 0, true, {} }, { 0x3, 2,  KEEP, 0, true, {} }, { 0x3, 4,  KEEP, 0, true, {} },
        { 0x3, 8,  KEEP, 0, true, {} }, { 0x3, 9,  KEEP, 0, true, {} }, { 0x3, 10, KEEP, 0, true, {} },
        { 0x3, 12, KEEP, 0, true, {} }, { 0x3, 17, KEEP, 0, true, {} }, { 0x3, 18, KEEP, 0, true, {} },
        { 0x3, 20, KEEP, 0, true, {} }, { 0x3, 13, 12,   0, true, {} },
        { 0x3, 23, KEEP, COMPAT_NO_BUMP_ENV_MAP, true, {} }, { 0x3, 13, 23, COMPAT_NO_BUMP_ENV_MAP, true, {} },
    };
    for (const auto & row : rows) {
        DdiStage stage1 = TEXTURE_STAGE_1;
        stage1.argFlags = row.args;
        stage1.colorOp  = row.colorOp;
        stage1.alphaOp  = row.alphaOp;
        // Set per row, because whether bump-environment mapping compiles depends on the adapter's
        // compatibility flags at that moment.
        s_context->adapter.compatFlags = row.compat;
        m_world.stages = { DEFAULT_TEXTURE_STAGE, stage1, DEFAULT_FINAL_STAGE };
        DxShader * shader = Compile();
        ASSERT_EQ(1u, shader->PassCount());
        const PassWords pass = Words(shader, 0);
        const std::string what = "colour op " + std::to_string(row.colorOp) + ", alpha op " +
            std::to_string(row.alphaOp) + ", args " + std::to_string(row.args);
        // Four texture stages allow 5 definitions. When stage 1 fails, the driver asks again for a
        // pass that ends before it, one texture stage and the final one, so the budgets read 5, 2.
        if (row.dropped) {
            EXPECT_EQ(2u, pass.stages) << what;
            EXPECT_EQ((std::vector<uint32_t>{ 5, 2 }), m_world.budgets) << what;
            continue;
        }
        ASSERT_EQ(3u, pass.stages) << what;
        EXPECT_EQ(std::vector<uint32_t>(std::begin(DEFAULT_STAGE_BLOCK), std::end(DEFAULT_STAGE_BLOCK)),
            pass.blocks[0]);
        EXPECT_EQ(Block(1, row.states), pass.blocks[2]) << what;
        // The third head word asks the vertex shader for a lit or vertex colour. In these rows it
        // is set when the stage takes its first argument, for colour or alpha, from diffuse.
        EXPECT_EQ((row.args & 0x30) ? 1u : 0u, pass.head[2]) << what << ": vertex colour wanted";
    }
}

// Samplers: filtering by flag, metric 12, capabilities and the context's trilinear
// setting; bias; clamping and projection only with a texture.
TEST_F(StageTest, SamplerRows) {
    const uint32_t MAG = D3DSAMP_MAGFILTER, MIN = D3DSAMP_MINFILTER, MIP = D3DSAMP_MIPFILTER,
        ANISO = D3DSAMP_MAXANISOTROPY, BIAS = D3DSAMP_MIPMAPLODBIAS;
    const uint32_t LIN = D3DTEXF_LINEAR, PT = D3DTEXF_POINT, AN = D3DTEXF_ANISOTROPIC;
    // caps bit 0x2 permits anisotropic filtering, with an anisotropy of 4 that bits 0x4 and 0x8
    // raise to 8 and 16. Without 0x2 the other bits have no effect. The bias values are the bit
    // patterns of -0.5 and 0.5, since Direct3D takes that float in a DWORD.
    const struct { uint32_t texFlags, caps; int metric; bool trilinear; uint32_t colorOp; int32_t layer, texArray;
                   States sampler; States stage; uint32_t word; } rows[] = {
        { 0,       0,   -1, false, 13, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, PT } }, {}, 0 },
        { 0,       0,   -1, true,  13, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, LIN } }, {}, 0 },
        { 0x20000, 0,   -1, false, 13, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, LIN } }, {}, 0 },
        { 0x10000, 0,   -1, true,  13, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, PT } }, {}, 0 },
        { 0x2000,  0x2, -1, false, 13, 0, 0, { { MAG, LIN }, { MIN, AN }, { MIP, PT }, { ANISO, 4 } }, {}, 0 },
        { 0x2000,  0x6, -1, false, 13, 0, 0, { { MAG, LIN }, { MIN, AN }, { MIP, PT }, { ANISO, 8 } }, {}, 0 },
        { 0x2000,  0xE, -1, false, 13, 0, 0, { { MAG, LIN }, { MIN, AN }, { MIP, PT }, { ANISO, 16 } }, {}, 0 },
        { 0x2000,  0xC, -1, false, 13, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, PT } }, {}, 0 },
        { 0,       0xE,  1, false, 13, 0, 0, { { MAG, LIN }, { MIN, AN }, { MIP, LIN }, { ANISO, 16 } }, {}, 0 },
        { 0,       0xE,  2, false, 13, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, PT } }, {}, 0 },
        { 0x2000,  0xE, -1, false, 23, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, PT } },
          { { D3DTSS_COLOROP, D3DTOP_BUMPENVMAP } }, 0 },
        { 0x8000,  0,   -1, false, 13, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, PT }, { BIAS, 0xBF000000 } }, {}, 0 },
        { 0x4000,  0,   -1, false, 13, 0, 0, { { MAG, LIN }, { MIN, LIN }, { MIP, PT }, { BIAS, 0x3F000000 } }, {}, 0 },
        { 0x180,   0,   -1, false, 13, 0, 2, { { D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP },
          { D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP }, { MAG, LIN }, { MIN, LIN }, { MIP, PT } }, {}, 2 },
        { 0x180,   0,   -1, false, 13, -1, 2, { { MAG, LIN }, { MIN, LIN }, { MIP, PT } }, {}, TEXGEN_NONE },
        { 0x1001000, 0, -1, false, 13, 0, -1, { { MAG, LIN }, { MIN, LIN }, { MIP, PT } },
          { { D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED } }, 0x2C | 0x100 | 0x200 },
    };
    for (const auto & row : rows) {
        s_context->adapter.capFlags = row.caps;
        s_context->trilinear        = row.trilinear;
        // A metric of -1 in the table means that the core has no answer. The cast below then
        // stores a meaningless number, which is not read.
        m_world.metricSet    = row.metric >= 0;
        m_world.filterMetric = (uint32_t)row.metric;
        DdiStage stage = DEFAULT_TEXTURE_STAGE;
        stage.texFlags = row.texFlags;
        stage.colorOp  = row.colorOp;
        stage.layer    = row.layer;
        stage.texArray = row.texArray;
        m_world.stages = { stage, DEFAULT_FINAL_STAGE };
        DxShader * shader = Compile();
        ASSERT_EQ(1u, shader->PassCount());
        const PassWords pass = Words(shader, 0);
        States stageStates = row.stage;
        // Each row's stage keeps modulating its alpha, so that state is added here and not
        // repeated in the table.
        stageStates.push_back({ D3DTSS_ALPHAOP, D3DTOP_MODULATE });
        EXPECT_EQ(Block(1, stageStates), pass.blocks[0]) << std::hex << row.texFlags;
        EXPECT_EQ(Block(1, row.sampler), pass.blocks[1]) << std::hex << row.texFlags << " caps " << row.caps;
        // The first word after the three leading ones is stage 0's entry in the coordinate list.
        // Without a layer it is TEXGEN_NONE, so no coordinate is produced for a stage that samples
        // nothing.
        EXPECT_EQ(row.word, pass.head[3]) << std::hex << row.texFlags;
    }
}

// The lists and pass flags of a three-stage pass: generated sources, transforms (3-D
// with the procedural flag, perturbation), vertex colour; later passes test less-equal
// unless a textured stage keeps the equal test; material flags pick the colour writes.
TEST_F(StageTest, ListsAndPassFlags) {
    // Negative texture sets ask for generated coordinates: -1, -2 and -3 appear in the head below
    // as 0x2C, 0x2B and 0x2028, each combined with the flag bits of its transform or stage.
    DdiStage s0 = { 0x3, 13, 13, 0x20, 0, -1, 2, { 0, 0 } };
    DdiStage s1 = { 0x3, 13, 13, 0x80000, 1, -2, -1, { 0, 0 } };
    DdiStage s2 = { 0x3, 13, 13, 0x800000 | 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D, 2, -3, 5, { 0, 0 } };
    const uint32_t NONE = TEXGEN_NONE;
    // In the first two rows the difference is flag 0x80000 on stage 1. With it both passes keep
    // the same flags; without it the second pass gains 0x10, the less-equal depth test.
    const struct { uint32_t s1Flags, material; uint32_t flags0, flags1; } rows[] = {
        { 0x80000, 0x04000000 | 0x40, 0xC08, 0xC08 },
        { 0,       0x40000000 | 0x40, 0xC08, 0xC18 },
        { 0,       0x00800000 | 0x40, 0xC04, 0xC04 },
        { 0,       0x20,              0xC04, 0xC04 },
    };
    for (const auto & row : rows) {
        s1.texFlags = row.s1Flags;
        m_world.stages        = { s0, s1, s2, DEFAULT_FINAL_STAGE };
        m_world.materialFlags = row.material;
        m_world.stagePasses   = 2;
        DxShader * shader = Compile();
        ASSERT_EQ(2u, shader->PassCount());
        for (uint32_t p = 0; p < 2; ++p) {
            // The order of the head: operation, flags and key bits, then the coordinate, layer and
            // transform lists. Each list has four entries, the last one for the frame-buffer
            // stage, where it is empty.
            const std::vector<uint32_t> head = { 0, p ? row.flags1 : row.flags0, 1,
                0x2C | 0x8000, 0x2B | 0x200, 0x2028 | 0x100 | 0x10000, NONE,
                0, 1, 2, NONE,
                2, NONE, 5 | 0x100, NONE };
            EXPECT_EQ(head, Words(shader, p).head) << std::hex << "material " << row.material << " pass " << p;
        }
        DxVertexNeeds needs = {};
        shader->VertexNeeds(1, &needs);
        EXPECT_EQ(DDI_INVALID_ID, needs.programId);
        EXPECT_EQ(1u, needs.keyFlags);
        ASSERT_EQ(3u, needs.texCoordCount);
        EXPECT_EQ(0x2028u | 0x100 | 0x10000, needs.texCoords[2]);
    }
}

// Budgets: min(stages + 1, 7); a pass past the device's stages or failing to compile is
// asked for again with one stage fewer; one that never compiles leaves the program
// without passes (command 32 answers 7).
TEST_F(StageTest, BudgetsAndRetries) {
    DdiStage bump = DEFAULT_TEXTURE_STAGE;
    bump.colorOp = 23;
    const DdiStage two[] = { DEFAULT_TEXTURE_STAGE, TEXTURE_STAGE_1, DEFAULT_FINAL_STAGE };
    // The first budget is the smaller of texture stages + 1 and 7: 4 stages give 5 and 8 stages
    // give 7. In the last row the unsupported operation is at stage 0, so no shorter pass is left
    // to ask for and the program ends without passes.
    const struct { uint32_t textureStages, compat; std::vector<DdiStage> stages; bool overBudget;
                   std::vector<uint32_t> budgets; uint32_t stageCount; } rows[] = {
        { 4, 0, { std::begin(two), std::end(two) }, false, { 5 }, 3 },
        { 8, 0, { std::begin(two), std::end(two) }, false, { 7 }, 3 },
        // A core that answers past the budget: asked again within the device's stages.
        { 1, 0, { std::begin(two), std::end(two) }, true, { 2, 2 }, 2 },
        { 4, COMPAT_NO_BUMP_ENV_MAP, { DEFAULT_TEXTURE_STAGE, bump, DEFAULT_FINAL_STAGE }, false, { 5, 2 }, 2 },
        { 4, 0, { bump, DEFAULT_FINAL_STAGE }, false, { 5 }, 2 },
        { 4, COMPAT_NO_BUMP_ENV_MAP, { bump, DEFAULT_FINAL_STAGE }, false, { 5 }, 0 },
    };
    for (const auto & row : rows) {
        s_context->adapter.textureStages = row.textureStages;
        s_context->adapter.compatFlags   = row.compat;
        m_world.stages         = row.stages;
        m_world.overBudgetOnce = row.overBudget;
        const unsigned held = m_world.held;
        m_world.budgets.clear();
        m_nextId += 2;
        // Goes through the prepare command and not through Compile, so the command's result code
        // is tested along with the budgets.
        const DdiCmdPrepareShader prepare = { { sizeof(DdiCmdPrepareShader), DDI_CMD_PREPARE_SHADER }, m_nextId };
        EXPECT_EQ(row.stageCount ? DDI_RESULT_OK : DDI_RESULT_NOT_SUPPORTED, Command(&prepare, sizeof(prepare)));
        EXPECT_EQ(row.budgets, m_world.budgets) << row.textureStages << " stages";
        // The material is held once per object, however often the stages were asked for and even
        // when the program came out invalid.
        EXPECT_EQ(held + 1, m_world.held);
        DxShader * shader = DxShaderGet(s_context, m_nextId);
        if (row.stageCount) {
            uint32_t stages = 0, words = 0;
            IDxShaderStageWords(shader, 0, &stages, &words);
            EXPECT_EQ(row.stageCount, stages);
        }
        else {
            EXPECT_FALSE(shader->IsValid());
        }
    }
    // A final definition whose last two words are not -1 never compiles.
    DdiStage badFinal = DEFAULT_FINAL_STAGE;
    badFinal.reserved[1] = 0;
    s_context->adapter.compatFlags = 0;
    m_world.stages = { DEFAULT_TEXTURE_STAGE, badFinal };
    EXPECT_FALSE(Compile()->IsValid());
}

// Applying a pass: its blocks reach the stages and the render states, the outputs are its
// lists, and a pixel shader left set is unset.
TEST_F(StageTest, ApplySetsStatesAndUnsetsThePixelShader) {
    DdiStage stage1 = TEXTURE_STAGE_1;
    stage1.colorOp   = 19;
    stage1.transform = 3;
    DdiStage final = DEFAULT_FINAL_STAGE;
    final.colorOp = 7;
    m_world.stages = { DEFAULT_TEXTURE_STAGE, stage1, final };
    Compile();
    IDirect3DPixelShader9 * ps = nullptr;
    // Made on the inner device and set behind the driver's back, then entered in the shadow, as if
    // a compiled pass had just drawn. A stage program uses the fixed-function stages, which a
    // pixel shader left in place would override.
    ASSERT_EQ(D3D_OK, s_device->Inner()->CreatePixelShader((const DWORD *)s_psC0.data(), &ps));
    s_device->Inner()->SetPixelShader(ps);
    s_context->shadow.pixelShader = ps;
    DxPassInfo info = {};
    bool last = false;
    ASSERT_EQ(1u, DxShaderApplyPass(s_context, m_nextId, 0, &info, &last));
    EXPECT_TRUE(last);
    EXPECT_FALSE(s_context->shadow.pixelShader);
    IDirect3DPixelShader9 * set = nullptr;
    s_device->Inner()->GetPixelShader(&set);
    EXPECT_FALSE(set);
    ps->Release();
    EXPECT_EQ(2u, info.samplerCount);
    EXPECT_EQ(2u, info.texCoordCount);
    EXPECT_EQ(1, info.samplerLayer[1]);
    // Stage 1 has a transform, so its coordinate word carries the matrix flag next to texture set
    // 1, and the transform's index is handed to the draw code.
    EXPECT_EQ(1u | TEXGEN_MATRIX_2D, info.texCoords[1]);
    EXPECT_EQ(3, info.texTransform[1]);
    EXPECT_EQ(-1, info.texTransform[0]);
    EXPECT_EQ(DX_PASS_TEX_TRANSFORMS, info.flags);
    EXPECT_EQ((DWORD)D3DTOP_MODULATEALPHA_ADDCOLOR, StageState(1, D3DTSS_COLOROP));
    EXPECT_EQ((DWORD)D3DTA_CURRENT, StageState(1, D3DTSS_COLORARG1));
    // Stage 2 belongs to the final definition. Disabling it ends Direct3D's chain of texture
    // stages after stage 1.
    EXPECT_EQ((DWORD)D3DTOP_DISABLE, StageState(2, D3DTSS_COLOROP));
    EXPECT_EQ((DWORD)D3DBLEND_INVSRCALPHA, RenderState(D3DRS_DESTBLEND));
    EXPECT_EQ((DWORD)D3DCULL_NONE, RenderState(D3DRS_CULLMODE));
    s_device->Clear();
    ASSERT_EQ(1u, DxShaderApplyPass(s_context, m_nextId, 0, &info, &last));
    // Applying the same pass again costs no device call, since the shadow already holds every
    // value.
    EXPECT_EQ(0u, s_device->StateCalls());
    DxShaderResetState(s_context);
}

//===========================================================================
// Stage programs and generated shaders drawn on the device
//===========================================================================

// A colour as four channels 0..1 (r, g, b, a) and back.
struct Rgba {
    float c[4];
};
Rgba RgbaOf (uint32_t argb) {
    // Red, green and blue come first because the tests loop over channels 0 to 2; alpha is kept as
    // the fourth for the blend and texture models.
    return Rgba{ { (argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
        (argb >> 24) / 255.0f } };
}
// True when the pixel's r, g, b are within `tolerance` of the model's (clamped to 0..1).
::testing::AssertionResult Near (uint32_t pixel, const Rgba & model, int tolerance) {
    for (unsigned ch = 0; ch < 3; ++ch) {
        // The model is clamped like the frame buffer, then scaled and rounded to the nearest step:
        // 0.5 becomes 128. Channel 0 is red, found at bit 16 of the pixel.
        const int expected = (int)(std::min(std::max(model.c[ch], 0.0f), 1.0f) * 255.0f + 0.5f);
        const int got      = (int)(pixel >> (16 - 8 * ch) & 0xFF);
        if (std::abs(expected - got) > tolerance) {
            char text[96];
            snprintf(text, sizeof(text), "pixel %06X, model %.3f %.3f %.3f", pixel & 0xFFFFFF, model.c[0], model.c[1],
                model.c[2]);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class RenderTest : public StageTest {
protected:
    struct PlainVertex {
        float    x, y, z;
        uint32_t color;
    };
    struct TexVertex {
        float x, y, z, u, v;
    };
    // Sets a built-in constant the bound shader reads (rows of 4 floats).
    static void SetBuiltIn (const uint32_t map[], uint32_t id, const float * rows) {
        // A constant the shader does not read has the map value 0xFFFFFFFF and is skipped.
        // Otherwise the map decides how many registers are sent, so rows must hold at least that
        // many groups of four floats.
        if (map[id] != 0xFFFFFFFF)
            s_device->Inner()->SetVertexShaderConstantF(map[id] & 0xFFFF, rows, map[id] >> 16);
    }
    // Draws a triangle list through stage program `shaderId`'s pass 0 and the vertex
    // shader generated for it, over a target cleared to `background`; `constants` sets
    // what the draw code would, from the built-in map. Returns the target's pixels.
    template <class SetConstants>
    static std::vector<uint32_t> Draw (uint32_t shaderId, uint32_t fvf, const void * vertices, uint32_t stride,
                                       uint32_t vertexCount, uint32_t background, uint32_t dirLights,
                                       uint32_t pointLights, SetConstants constants, uint32_t drawFlags = 0) {
        // The pass is applied before the vertex program is bound and the constants are set last,
        // because their registers are known only from the map the bind fills in.
        IDirect3DDevice9 * device = s_context->device;
        EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0));
        EXPECT_EQ(D3D_OK, device->BeginScene());
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        DxPassInfo info = {};
        bool last = false;
        EXPECT_EQ(1u, DxShaderApplyPass(s_context, shaderId, 0, &info, &last));
        DxDrawStateForgetFormat(s_context);
        uint32_t map[SHADER_BUILT_IN_CONSTS];
        EXPECT_TRUE(DxShaderBindVertexProgram(s_context, shaderId, drawFlags, 0, fvf, dirLights, pointLights, nullptr,
            0, map));
        // Positions in the tests are clip coordinates already, so the combined matrix has to leave
        // them unchanged. The skinned test transforms by the bones instead and supplies its own
        // matrices through the callback.
        const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
        SetBuiltIn(map, 5, identity);           // grWorldViewProj
        constants(map);
        // The vertices are read straight from the caller's memory, so no buffer of the driver's is
        // involved in these pictures.
        EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, vertexCount / 3, vertices, stride));
        EXPECT_EQ(D3D_OK, device->EndScene());
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        return ReadTarget();
    }
    static IDirect3DTexture9 * SolidTexture (uint32_t argb) {
        // All texels are equal, so filtering and the exact coordinates cannot influence the
        // result. The caller has to release the texture after taking it off the device.
        IDirect3DTexture9 * texture = nullptr;
        EXPECT_EQ(D3D_OK, s_device->Inner()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
            nullptr));
        D3DLOCKED_RECT lock;
        if (texture && texture->LockRect(0, &lock, nullptr, 0) == D3D_OK) {
            for (unsigned y = 0; y < 4; ++y) {
                for (unsigned x = 0; x < 4; ++x)
                    ((uint32_t *)((uint8_t *)lock.pBits + y * lock.Pitch))[x] = argb;
            }
            texture->UnlockRect(0);
        }
        return texture;
    }
    static void NoConstants (const uint32_t *) {}
};

// Each frame-buffer operation draws a colour with alpha 0x60 over a known background:
// the blend factors and the alpha test against the CPU's reading of the table.
TEST_F(RenderTest, FrameBufferOperationsMatchTheModel) {
    // The alpha 0x60, 96, separates the tests: it fails 96 >= 128 for operation 1, so the
    // background stays, and passes 96 <= 127 for operation 2.
    const uint32_t background = 0xFF3080C0, source = 0x60E05020;
    const Rgba dst = RgbaOf(background), src = RgbaOf(source);
    enum Factor { ZERO, ONE, SC, ISC, SA, ISA, DC };
    // Indexed by the operation, one entry for each of the 24. It is written out by hand from the
    // table and does not read the driver's blocks, so the comparison is independent.
    const struct { Factor src, dest; int test; } model[24] = {      // test: 0 none, 1 >= ref, -1 <= 255 - ref
        { ONE, ZERO, 0 }, { ONE, ZERO, 1 }, { ONE, ZERO, -1 }, { ONE, ONE, 0 }, { SA, ONE, 1 }, { ONE, SA, 1 },
        { ONE, ISC, 0 }, { SA, ISA, 1 }, { ISA, SA, -1 }, { SC, ISC, 0 }, { ISC, SC, 0 }, { ONE, ISA, 0 },
        { ISA, ONE, 1 }, { DC, ZERO, 0 }, { DC, SC, 0 }, { ZERO, ISC, 0 }, { ZERO, ONE, 0 }, { ONE, ZERO, 1 },
        { ONE, ZERO, 1 }, { SA, ONE, 1 }, { ONE, SA, 1 }, { SA, ISA, 1 }, { ISA, SA, -1 }, { ZERO, ZERO, 0 },
    };
    auto factor = [&] (Factor f, unsigned ch) {
        switch (f) {
        case ZERO: return 0.0f;
        case ONE:  return 1.0f;
        case SC:   return src.c[ch];
        case ISC:  return 1 - src.c[ch];
        case SA:   return src.c[3];
        case ISA:  return 1 - src.c[3];
        case DC:   return dst.c[ch];
        }
        return 0.0f;
    };
    const PlainVertex quad[] = { { -1, -1, 0.5f, source }, { -1, 1, 0.5f, source }, { 1, 1, 0.5f, source },
        { -1, -1, 0.5f, source }, { 1, 1, 0.5f, source }, { 1, -1, 0.5f, source } };
    // A stage without a texture that selects the diffuse colour and alpha, so the vertex colour
    // reaches the blending unchanged.
    const DdiStage diffuse = { 0x10 | 0x20, 0, 0, 0, -1, 0, -1, { 0, 0 } };
    for (uint32_t op = 0; op < 24; ++op) {
        DdiStage final = DEFAULT_FINAL_STAGE;
        final.colorOp  = op;
        m_world.stages = { diffuse, final };
        Compile();
        // The references of the rows: 128 for 1 and 2, 0 for 5, else 1.
        const uint32_t ref   = op == 1 || op == 2 ? 128 : op == 5 ? 0 : 1;
        const uint32_t alpha = source >> 24;
        const bool passes = model[op].test == 0 || (model[op].test > 0 ? alpha >= ref : alpha <= 255 - ref);
        Rgba expected = dst;
        if (passes) {
            // Source times its factor plus target times its factor, channel by channel. For
            // operation 4, red is 224 * 96 / 255 + 48, about 132. Sums above one, such as
            // operation 3's 224 + 48, are clamped in Near.
            for (unsigned ch = 0; ch < 3; ++ch)
                expected.c[ch] = src.c[ch] * factor(model[op].src, ch) + dst.c[ch] * factor(model[op].dest, ch);
        }
        const std::vector<uint32_t> pixels = Draw(m_nextId, D3DFVF_XYZ | D3DFVF_DIFFUSE, quad, sizeof(PlainVertex), 6,
            background, 0, 0, NoConstants);
        EXPECT_TRUE(Near(pixels[32 * 64 + 32], expected, 2)) << "frame-buffer operation " << op;
    }
    DxShaderResetState(s_context);
}

// Stage 1's texture operations over two textures (stage 0 selects the first, with its
// alpha as the current alpha): the Direct3D operations the table names, modelled on the CPU.
TEST_F(RenderTest, TextureOperationsMatchTheModel) {
    const uint32_t first = 0x90406080, second = 0x50C02070;
    const Rgba cur = RgbaOf(first), tex = RgbaOf(second);
    IDirect3DTexture9 * textures[] = { SolidTexture(first), SolidTexture(second) };
    ASSERT_TRUE(textures[0] && textures[1]);
    // Textures are the draw code's task and not the pass's, so the test sets them itself, on the
    // inner device.
    s_device->Inner()->SetTexture(0, textures[0]);
    s_device->Inner()->SetTexture(1, textures[1]);
    const TexVertex quad[] = { { -1, -1, 0.5f, 0, 1 }, { -1, 1, 0.5f, 0, 0 }, { 1, 1, 0.5f, 1, 0 },
        { -1, -1, 0.5f, 0, 1 }, { 1, 1, 0.5f, 1, 0 }, { 1, -1, 0.5f, 1, 1 } };
    // Selects the first texture for colour and alpha. Stage 1 then finds a known current colour
    // and the current alpha 0x90.
    const DdiStage stage0 = { 0x3, 0, 0, 0, 0, 0, -1, { 0, 0 } };
    const uint32_t ops[] = { 0, 3, 5, 6, 7, 11, 13, 14, 15, 16, 19, 21, 22 };
    for (uint32_t op : ops) {
        DdiStage stage1 = TEXTURE_STAGE_1;
        // The vertices have one coordinate set, so stage 1 reads set 0 instead of its usual set 1.
        stage1.texArray = 0;
        stage1.colorOp  = op;
        stage1.alphaOp  = 16;
        m_world.stages  = { stage0, stage1, DEFAULT_FINAL_STAGE };
        Compile();
        Rgba expected = {};
        for (unsigned ch = 0; ch < 3; ++ch) {
            const float t = tex.c[ch], c = cur.c[ch];
            float out = 0;
            // Direct3D's definitions with the texture as first and the current colour as second
            // argument. Operations 5, 7 and 11 weight by the texture's alpha, 19, 21 and 22 by the
            // current alpha. For red, operation 3 gives 192 + 64 and is clamped, while operation
            // 14 gives 2 * 192 * 64 / 255, about 96.
            switch (op) {
            case 0:  out = t; break;
            case 3:  out = t + c; break;
            case 5:  out = t + tex.c[3] * c; break;
            case 6:  out = t + c - t * c; break;
            case 7:  out = t * tex.c[3] + c * (1 - tex.c[3]); break;
            case 11: out = t + c * (1 - tex.c[3]); break;
            case 13: out = t * c; break;
            case 14: out = 2 * t * c; break;
            case 15: out = (1 - t) * c; break;
            case 16: out = c; break;
            case 19: out = c + cur.c[3] * t; break;
            case 21: out = t * cur.c[3] + c * (1 - cur.c[3]); break;
            case 22: out = c * cur.c[3] + t * (1 - cur.c[3]); break;
            }
            expected.c[ch] = out;
        }
        const std::vector<uint32_t> pixels = Draw(m_nextId, D3DFVF_XYZ | D3DFVF_TEX1, quad, sizeof(TexVertex), 6,
            0xFF000000, 0, 0, NoConstants);
        EXPECT_TRUE(Near(pixels[32 * 64 + 32], expected, 2)) << "texture operation " << op;
    }
    s_device->Inner()->SetTexture(0, nullptr);
    s_device->Inner()->SetTexture(1, nullptr);
    for (IDirect3DTexture9 * texture : textures)
        texture->Release();
    DxShaderResetState(s_context);
}

// The authored blob on Wine's device: the "high" pass reads the texture and scales it
// by "TransferAmount", as a CPU reading of its pixel program says; the second pass,
// drawn with a generated vertex shader, adds its green through its render block.
TEST_F(RenderTest, AuthoredHighPassesDrawTheirColours) {
    const dxtest::BlobDesc desc = dxtest::AuthoredBlob();
    ASSERT_FALSE(desc.programs[dxtest::PROGRAM_HIGH].tokens.empty()) << "tokens under VD_TEST_DIR";
    const std::vector<uint8_t> amat = dxtest::AmatBlob(desc);
    // The material data starts with an 8-byte header of its own. What follows is the one chunk, in
    // the form the core would hand to the driver.
    m_world.chunk.assign(amat.begin() + 8, amat.end());      // its only chunk
    s_context->shaderQuality = 3;
    IDxSetShaderBinaryProc(DxShaderBinaryMake);
    const uint32_t shaderId = 9;
    ASSERT_EQ(2u, DxShaderGet(s_context, shaderId)->PassCount());

    const uint32_t texel = 0xFF806040;
    const float    transfer[4] = { 0.5f, 0.75f, 0.25f, 1.0f };
    // Constants in a binding list are numbered with the built-in ones first, so the core's id has
    // to be shifted by their number before it can be compared.
    const uint32_t transferId = SHADER_BUILT_IN_CONSTS + DdiMatConstGetId("TransferAmount", 1);
    IDirect3DTexture9 * texture = SolidTexture(texel);
    ASSERT_TRUE(texture);
    const TexVertex quad[] = { { -1, -1, 0.5f, 0, 1 }, { -1, 1, 0.5f, 0, 0 }, { 1, 1, 0.5f, 1, 0 },
        { -1, -1, 0.5f, 0, 1 }, { 1, 1, 0.5f, 1, 0 }, { 1, -1, 0.5f, 1, 1 } };
    IDirect3DDevice9 * device = s_context->device;
    // Draws the first one or two passes over black and returns the centre pixel. Testing with one
    // pass first separates an error in the first from one in the second.
    const auto drawPasses = [&] (uint32_t passes) {
        EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
        EXPECT_EQ(D3D_OK, device->BeginScene());
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        for (uint32_t pass = 0; pass < passes; ++pass) {
            DxPassInfo info = {};
            bool last = false;
            EXPECT_EQ(1u, DxShaderApplyPass(s_context, shaderId, pass, &info, &last));
            EXPECT_EQ(pass == 1, last);
            // What the draw code does with the pass's outputs: layers and constants.
            for (uint32_t sampler = 0; sampler < info.samplerCount; ++sampler)
                device->SetTexture(sampler, info.samplerLayer[sampler] == 0 ? texture : nullptr);
            // The list holds pairs: a constant's id, then its register in the low half of the
            // second word. Just the transfer amount gets a value here.
            for (uint32_t pair = 0; pair < info.psConstantCount; ++pair) {
                if (info.psConstants[2 * pair] == transferId)
                    device->SetPixelShaderConstantF(info.psConstants[2 * pair + 1] & 0xFFFF, transfer, 1);
            }
            DxDrawStateForgetFormat(s_context);
            uint32_t map[SHADER_BUILT_IN_CONSTS];
            EXPECT_TRUE(DxShaderBindVertexProgram(s_context, shaderId, 0, pass, D3DFVF_XYZ | D3DFVF_TEX1, 0, 0,
                nullptr, 0, map));
            const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
            SetBuiltIn(map, 5, identity);
            EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexVertex)));
        }
        EXPECT_EQ(D3D_OK, device->EndScene());
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        return ReadTarget()[32 * 64 + 32];
    };
    const Rgba tex = RgbaOf(texel);
    // The texture scaled channel by channel: red is 0x80 / 255 * 0.5, about 0.25. The second pass
    // then adds 0.25 to green alone, which shows that its blending left the first pass's picture
    // in place.
    const Rgba high = { { tex.c[0] * transfer[0], tex.c[1] * transfer[1], tex.c[2] * transfer[2], 1 } };
    EXPECT_TRUE(Near(drawPasses(1), high, 2));
    const Rgba added = { { high.c[0], high.c[1] + 0.25f, high.c[2], 1 } };
    EXPECT_TRUE(Near(drawPasses(2), added, 2));

    device->SetTexture(0, nullptr);
    texture->Release();
    // The reset forgets the pixel shader as a device reset would: take it off first.
    device->SetPixelShader(nullptr);
    s_context->shadow.pixelShader = nullptr;
    DxShaderResetState(s_context);
}

// A lit, skinned, textured geoset: two quads, one on bone 0 and one (turned) on bone 66,
// the last bone of 67; two directional lights with wrap lighting, a point light whose
// range reaches only the second quad, ambient light and height haze; stage 0 selects
// the texture, stage 1 modulates it by the lit colour. Pixels inside each quad match a
// CPU model of the lighting and haze equations, interpolated over the triangle.
TEST_F(RenderTest, LitSkinnedGeosetMatchesTheModel) {
    struct SkinVertex {
        float    x, y, z;
        uint32_t bone;
        float    nx, ny, nz;
        float    u, v;
    };
    const uint32_t fvf = 0x8006 | D3DFVF_NORMAL | D3DFVF_TEX1;
    ASSERT_EQ(sizeof(SkinVertex), DxFvfGetStride(fvf));
    // Each corner has the normal (0, 0, -1), facing the viewer, and texture coordinate 0. The
    // texture has one colour, so the coordinate does not matter.
    auto corner = [] (float x, float y, uint32_t bone) { return SkinVertex{ x, y, 0, bone, 0, 0, -1, 0, 0 }; };
    std::vector<SkinVertex> mesh;
    for (uint32_t bone : { 0u, 66u }) {
        const SkinVertex q[] = { corner(-0.35f, -0.8f, bone), corner(-0.35f, 0.8f, bone), corner(0.35f, 0.8f, bone),
            corner(0.35f, -0.8f, bone) };
        for (unsigned index : { 0, 1, 2, 0, 2, 3 })
            mesh.push_back(q[index]);
    }
    // Bones as three rows of (rotation | translation); every other bone throws its
    // vertices off the target, so that a misread index shows.
    const float turn = 0.5f, cosT = std::cos(turn), sinT = std::sin(turn);
    // Three rows of four floats for each of 67 bones. The rows lie one after another because they
    // are uploaded in a single call as 201 registers.
    std::vector<float> bones(4 * 3 * 67);
    for (unsigned b = 0; b < 67; ++b) {
        const float rows[12] = { 1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0.5f };
        memcpy(&bones[12 * b], rows, sizeof(rows));
    }
    const float bone0[12]  = { 1, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0.5f };
    // A turn of 0.5 radians about the vertical axis with an offset of (0.5, 0.1, 0.5). It tilts
    // the normal, so this quad gets other light than the first one, and gives its corners
    // different depths and so different haze.
    const float bone66[12] = { cosT, 0, sinT, 0.5f, 0, 1, 0, 0.1f, -sinT, 0, cosT, 0.5f };
    memcpy(&bones[0], bone0, sizeof(bone0));
    memcpy(&bones[12 * 66], bone66, sizeof(bone66));

    const float ambient[4]   = { 0.1f, 0.12f, 0.08f, 1 };
    const float dirDir[2][4] = { { 0, 0, 1, 0 }, { -1, 0, 0, 0 } };          // the way each light travels
    const float dirColor[2][4] = { { 0.35f, 0.25f, 0.15f, 1 }, { 0.2f, 0.3f, 0.45f, 1 } };
    const float ptPos[4]     = { 0.55f, 0.1f, 0.25f, 0.3f };                 // xyz, intensity scale
    const float ptColor[4]   = { 0.5f, 0.4f, 0.3f, 0.7f };                   // rgb, range
    const float hazeParams[4] = { 0, 2, 0.5f, 1 };
    const float hazeHeight[4] = { 0, 0.9f, 0.5f, 0.75f };
    const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const uint32_t textureColor = 0xFFC0E0A0, fogColor = 0xFF204060, background = 0xFF000000;

    // The model of one vertex: clip position (the view and projection are the identity),
    // its clamped colour and its haze factor.
    struct Lit {
        float x, y;
        float color[3];
        float fog;
    };
    auto light = [&] (const SkinVertex & v) {
        const float * m = &bones[12 * v.bone];
        float world[3], normal[3];
        // Positions take the whole row with its translation, normals just the rotation part. The
        // normal is scaled back to length one, as the lighting terms expect.
        for (unsigned r = 0; r < 3; ++r) {
            world[r]  = m[4 * r] * v.x + m[4 * r + 1] * v.y + m[4 * r + 2] * v.z + m[4 * r + 3];
            normal[r] = m[4 * r] * v.nx + m[4 * r + 1] * v.ny + m[4 * r + 2] * v.nz;
        }
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (float & n : normal)
            n /= length;
        float acc[3] = { ambient[0], ambient[1], ambient[2] };
        for (unsigned n = 0; n < 2; ++n) {
            // The direction is the way the light travels, so the sign is turned. Wrap lighting
            // maps -1..1 to 0..1 and squares it. On the first quad the light along z gives 1 and
            // the sideways one 0.25, so red is 0.1 + 0.35 + 0.25 * 0.2 = 0.5.
            float t = -(normal[0] * dirDir[n][0] + normal[1] * dirDir[n][1] + normal[2] * dirDir[n][2]);
            t = (0.5f * t + 0.5f) * (0.5f * t + 0.5f);
            t = std::max(t, 0.0f);
            for (unsigned ch = 0; ch < 3; ++ch)
                acc[ch] += t * dirColor[n][ch];
        }
        float toLight[3] = { ptPos[0] - world[0], ptPos[1] - world[1], ptPos[2] - world[2] };
        const float d = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        float t = std::max((normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2]) / d, 0.0f);
        t = t / d * ptPos[3] * (d < ptColor[3] ? 1.0f : 0.0f);
        for (unsigned ch = 0; ch < 3; ++ch)
            acc[ch] += t * ptColor[ch];
        Lit out = { world[0], world[1], {}, 0 };
        for (unsigned ch = 0; ch < 3; ++ch)
            out.color[ch] = std::min(std::max(acc[ch], 0.0f), 1.0f);
        const float depth = world[2];
        // The smaller of the distance and height terms, but at least the third term. On the first
        // quad at depth 0.5 the two are 0.75 and 0.5 and the third is 0.55, so the factor is 0.55:
        // that share of the surface colour and 0.45 of the fog colour.
        const float fog = std::max(std::min(-depth * hazeParams[2] + hazeParams[3],
            -world[2] * hazeHeight[2] + hazeHeight[3]), -depth * hazeHeight[1] + 1.0f);
        out.fog = std::min(std::max(fog, 0.0f), 1.0f);
        return out;
    };
    // The model at a pixel's centre: the triangle holding it, its vertices' values
    // interpolated, the texture modulated, the haze blended in; null outside the mesh.
    auto model = [&] (unsigned px, unsigned py, Rgba * out) {
        const float x = (px + 0.5f) / 32 - 1, y = 1 - (py + 0.5f) / 32;
        for (size_t t = 0; t + 2 < mesh.size(); t += 3) {
            const Lit a = light(mesh[t]), b = light(mesh[t + 1]), c = light(mesh[t + 2]);
            const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            // Barycentric weights from signed areas. Dividing by the triangle's own signed area
            // makes them positive inside for either winding, and the three add up to 1.
            const float wb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / area;
            const float wc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / area;
            const float wa = 1 - wb - wc;
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            const Rgba tex = RgbaOf(textureColor), fog = RgbaOf(fogColor);
            const float f = wa * a.fog + wb * b.fog + wc * c.fog;
            for (unsigned ch = 0; ch < 3; ++ch) {
                const float lit = wa * a.color[ch] + wb * b.color[ch] + wc * c.color[ch];
                // A factor of 1 shows the plain surface and 0 the plain fog colour.
                out->c[ch] = f * tex.c[ch] * lit + (1 - f) * fog.c[ch];
            }
            return true;
        }
        return false;
    };

    IDirect3DTexture9 * texture = SolidTexture(textureColor);
    ASSERT_TRUE(texture);
    s_device->Inner()->SetTexture(0, texture);
    s_device->Inner()->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // The limit decides how many bone registers the generated shader declares. It has to be 67
    // before the shader is made, or bone 66 would lie outside the range.
    s_context->skinMatrixLimit = 67;
    s_context->fogOn        = true;
    s_context->hazeOn       = true;
    s_context->fogColorArgb = fogColor;
    const DdiStage stage0 = { 0x3, 0, 0, 0, 0, 0, -1, { 0, 0 } };
    // Modulates the texture from stage 0 with the diffuse input, which here is the lit colour the
    // vertex shader writes. Alpha operation 16 keeps the texture's alpha, and layer -1 means no
    // texture of its own.
    const DdiStage stage1 = { 0x10, 13, 16, 0, -1, 0, -1, { 0, 0 } };
    m_world.stages = { stage0, stage1, DEFAULT_FINAL_STAGE };
    Compile();
    const std::vector<uint32_t> pixels = Draw(m_nextId, fvf, mesh.data(), sizeof(SkinVertex), (uint32_t)mesh.size(),
        background, 2, 1, [&] (const uint32_t map[]) {
            // The position comes from the bones and this matrix instead of the combined one that
            // Draw sets, so the world positions of the model are the clip positions.
            SetBuiltIn(map, 2, identity);                   // grViewProj
            SetBuiltIn(map, 1, identity);                   // grView
            SetBuiltIn(map, 6, ambient);
            for (unsigned n = 0; n < 2; ++n) {
                SetBuiltIn(map, 7 + n, dirColor[n]);
                SetBuiltIn(map, 15 + n, dirDir[n]);
            }
            SetBuiltIn(map, 23, ptColor);
            SetBuiltIn(map, 31, ptPos);
            SetBuiltIn(map, 51, hazeHeight);
            SetBuiltIn(map, 52, hazeParams);
            SetBuiltIn(map, 53, bones.data());
            // Register 53 onwards, 67 bones of three registers each. Indexing starts at that base,
            // so a shorter range would leave the last bone without its rows.
            EXPECT_EQ(53u | 201u << 16, map[53]);
        }, 0x800);
    // States set past the driver are undone the same way, and the context's fields are put back by
    // hand, since the fixture's clean-up covers just some of them.
    s_device->Inner()->SetRenderState(D3DRS_FOGENABLE, FALSE);
    s_device->Inner()->SetTexture(0, nullptr);
    texture->Release();
    s_context->fogOn  = false;
    s_context->hazeOn = false;
    s_context->skinMatrixLimit = 4;
    DxShaderResetState(s_context);

    // Inside each quad (two pixels from its edges), and the gap between them.
    unsigned inside = 0;
    for (unsigned py = 8; py < 56; py += 6) {
        for (unsigned px = 2; px < 62; px += 3) {
            Rgba expected;
            bool covered = model(px, py, &expected);
            // The four diagonal neighbours two pixels away have to be covered too. That keeps the
            // samples off the quads' edges, where coverage rules and not lighting would decide the
            // pixel.
            for (int dy = -2; dy <= 2 && covered; dy += 4) {
                for (int dx = -2; dx <= 2 && covered; dx += 4) {
                    Rgba around;
                    covered = model(px + dx, py + dy, &around);
                }
            }
            if (!covered)
                continue;
            ++inside;
            EXPECT_TRUE(Near(pixels[64 * py + px], expected, 3)) << "pixel " << px << ", " << py;
        }
    }
    // Guards against an empty comparison: if the model found no covered pixel, the loop would pass
    // without testing anything.
    EXPECT_GT(inside, 40u);
    EXPECT_EQ(background & 0xFFFFFF, pixels[32 * 64 + 32] & 0xFFFFFF) << "nothing between the quads";
}

// The generator's sweep: light counts, hazes, key bits, five formats and every kind and
// space; each program reads one constant and one input register per instruction at most,
// keeps to 12 temporaries, and the device creates it. Programs past 128 slots are the
// heavy-light keys the cache reduces.
TEST_F(DrawTest, GeneratorSweepKeepsVs11LimitsAndIsCreated) {
    const uint32_t formats[] = { D3DFVF_XYZ, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, 0x8006 | D3DFVF_NORMAL | D3DFVF_TEX1, 0x48146 };
    const uint32_t flagSets[] = { 0x1, 0x3, 0x5, 0xF, 0x1F, 0x2 };
    // Pairs of directional and point light counts, as the key below places them. 7 is the largest
    // number that each 3-bit field can hold.
    const uint32_t lights[][2] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 7, 0 }, { 0, 7 }, { 3, 3 }, { 7, 7 } };
    std::vector<std::vector<uint32_t>> wordSets = { {}, { 0, 1 }, { TEXGEN_NONE, 0x2C, 0x2B, 0x2228 } };
    // For each of the six kinds there are two sets: one with the kind in all four spaces and one
    // that combines it with flag bits. With the three sets above that makes 15, and 5 formats * 3
    // hazes * 6 flag sets * 7 light pairs * 15 gives 9450 programs.
    for (uint32_t kind = 8; kind <= 13; ++kind) {
        std::vector<uint32_t> words;
        for (uint32_t space = 0; space < 4; ++space)
            words.push_back(kind | space << 4);
        wordSets.push_back(words);
        wordSets.push_back({ kind | 0x2000 | 0x10, kind | 0x400 | 0x20, kind | 0x8000 | 0x30, kind | 0x10000 | 0x200,
            kind | 0x20000, kind | 0x60000 | 0x100, kind | 0x100 });
    }
    unsigned programs = 0, failed = 0;
    std::set<uint32_t> heavy;
    TArray<uint32_t> tokens, bindings;
    for (uint32_t fvf : formats) {
        for (uint32_t haze = 0; haze < 3; ++haze) {
            for (uint32_t flags : flagSets) {
                for (const auto & light : lights) {
                    for (const auto & words : wordSets) {
                        // Built by hand in the layout of DxShaderSelectionKey: key bits from bit
                        // 8, haze at bit 6, point lights at bit 3 and directional lights lowest.
                        const uint32_t key = (flags << 8) | haze << 6 | light[1] << 3 | light[0];
                        ++programs;
                        if (!DxShaderGenGenerate(&tokens, &bindings, key, fvf, (uint32_t)words.size(), words.data(),
                                67)) {
                            ++failed;
                            // Keeps the two light fields of the key. The generator may refuse a
                            // program, but the loop after the sweep accepts that only for
                            // light-heavy combinations.
                            heavy.insert(key & 0x3F);
                            continue;
                        }
                        const DxTestShaderUse use = DxTestShaderRead(tokens);
                        ASSERT_TRUE(use.wellFormed) << std::hex << key;
                        EXPECT_EQ(0u, use.constPortFaults) << std::hex << "key " << key << " fvf " << fvf;
                        EXPECT_EQ(0u, use.inputPortFaults) << std::hex << "key " << key << " fvf " << fvf;
                        EXPECT_LE(use.temps, 12u) << std::hex << key;
                        if (use.slots > 128)
                            heavy.insert(key & 0x3F);
                        IDirect3DVertexShader9 * shader = nullptr;
                        // Created on the real device, so its own validation judges the code in
                        // addition to the test's reading of it.
                        EXPECT_EQ(D3D_OK, s_device->Inner()->CreateVertexShader((const DWORD *)tokens.Ptr(), &shader))
                            << std::hex << "key " << key << " fvf " << fvf;
                        if (shader)
                            shader->Release();
                    }
                }
            }
        }
    }
    // Only keys with many lights go past vs_1_1's budgets.
    for (uint32_t lightBits : heavy)
        EXPECT_GE((lightBits & 7) + (lightBits >> 3), 6u) << std::hex << lightBits;
    // The totals are printed, not checked, so a change in how many programs are refused can be
    // seen in the test's output.
    printf("%u programs, %u refused by the generator, %zu light combinations past the limits\n", programs, failed,
        heavy.size());
}

//===========================================================================
// Buffers
//===========================================================================

TEST_F(DrawTest, SmallAllocationsShareBlocksAlignedToTheirStride) {
    // One byte below the limit still goes into a shared block, so the buffer made has the block's
    // full length. Exactly the limit, reached here as half as many elements of 2 bytes, gets a
    // buffer of just that length.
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
    // The size includes the gap left for alignment: the first allocation ends at 12, the second
    // starts at 32, so 20 bytes are added to its 64. Counting them keeps the block's record of
    // used bytes exact.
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
    // Two buffers from the first part of the test, which were not cleared from the counter, and
    // three after the release: static vertices, indices and dynamic vertices.
    EXPECT_EQ(2u + 3, s_device->buffersMade);
}

TEST_F(DrawTest, ReleasesTakeEffectAtTheFrameEnd) {
    DxBufferAlloc * alloc = Vertices(12, 10);
    DxBufferAlloc * keep  = Vertices(12, 10);
    // The release is only noted here. The allocation and its block stay usable until the frame
    // ends, so items already prepared with it can still be drawn.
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
    // The earlier dynamic data is gone, so the block may be filled from its beginning again in the
    // new frame.
    EXPECT_EQ(0u, Vertices(12, 4, true)->offset);
}

TEST_F(DrawTest, IdleBlocksGoAndMostlyFreeBlocksAreEmptied) {
    // Made (and so used) in frame 1, then unused in frames 2 to 602.
    DxBufferAlloc * idle = Vertices(4, 16);
    // Up to and including the idle limit the block stays; the frame end after that frees it. The
    // allocation record survives with a null block, which is how its owner learns that the data
    // has to be made again.
    for (uint32_t frame = 1; frame <= DX_BUFFER_IDLE_FRAMES; ++frame)
        DxBufferFrameEnd(s_context);
    EXPECT_TRUE(idle->block);
    DxBufferFrameEnd(s_context);
    EXPECT_FALSE(idle->block);

    // 70000 + 70000 + 60000 bytes: two released leave a quarter of the block live and the
    // write position beyond three quarters.
    DxBufferReleaseAll(s_context);
    // With a stride of 4 these are the 70000, 70000 and 60000 bytes named above. All three must
    // land in one block, which the assertion below checks, or releasing two of them would not
    // leave it mostly free.
    DxBufferAlloc * a = Vertices(4, 17500);
    DxBufferAlloc * b = Vertices(4, 17500);
    DxBufferAlloc * c = Vertices(4, 15000);
    ASSERT_EQ(a->block, c->block);
    DxBufferRelease(s_context, a);
    DxBufferRelease(s_context, b);
    DxBufferFrameEnd(s_context);
    EXPECT_FALSE(c->block);
    // c was not released, so its record stays valid, but it has lost its block: the few live bytes
    // are given up so that the space can be reused.
    EXPECT_EQ(BUFFER_GUARD_VALUE, c->guardValue);
    s_device->Clear();
    // The new allocation starts at 0 and no buffer is made, so the emptied block itself is used
    // again.
    EXPECT_EQ(0u, Vertices(4, 10)->offset);
    EXPECT_EQ(0u, s_device->buffersMade);
}

TEST_F(DrawTest, CreationTriesThreeTimes) {
    // Refusing all three tries shows the sequence: the managed resources are evicted once on the
    // way and the last try is in system memory. An ordinary failure does not ask for a rebuild of
    // the device.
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
    // Three refusals are armed but the driver stops after one, so two remain. They are cleared
    // below, since the following tests would run into them.
    s_device->failCreates = 3;
    s_device->failResult  = D3DERR_DRIVERINTERNALERROR;
    EXPECT_FALSE(DxBufferAllocate(s_context, true, 2, 6, false));
    EXPECT_EQ(1u, s_device->createTries);
    EXPECT_TRUE(s_context->rebuildRequested);
    s_device->failCreates = 0;
    s_device->failResult  = E_FAIL;
    // A size past 32 bits asks for no buffer at all.
    s_device->Clear();
    // 16 * 0x10000001 is 0x100000010, which cut to 32 bits would be 16. Without the check a tiny
    // buffer would be made for a huge request and written past its end.
    EXPECT_FALSE(DxBufferAllocate(s_context, false, 16, 0x10000001, true));
    EXPECT_EQ(0u, s_device->createTries);
}

TEST_F(DrawTest, LockedDataIsDrawnFromTheBoundBlock) {
    DxBufferAlloc * alloc = Vertices(12, 3, true);
    // The pointer leads to the allocation's own place in the block, so the caller writes from
    // index 0. The driver has to unlock before the data is drawn or read.
    float * data = (float *)DxBufferLock(s_context, alloc);
    ASSERT_TRUE(data);
    const float triangle[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    memcpy(data, triangle, sizeof(triangle));
    DxBufferUnlock(alloc);
    DxBufferBindVertices(s_context, alloc);
    IDirect3DVertexBuffer9 * bound = nullptr;
    UINT offset = 0, stride = 0;
    // GetStreamSource adds a reference to the buffer it returns, so it has to be released at the
    // end, or the device would not reach zero references in the suite's clean-up.
    ASSERT_EQ(D3D_OK, s_device->Inner()->GetStreamSource(0, &bound, &offset, &stride));
    ASSERT_TRUE(bound);
    EXPECT_EQ(12u, stride);
    void * check = nullptr;
    // This is the first dynamic allocation after the buffers were released, so its data lies at
    // byte 0 of the block and the first 36 bytes are the three vertices.
    ASSERT_EQ(D3D_OK, bound->Lock(0, 36, &check, D3DLOCK_READONLY));
    EXPECT_EQ(0, memcmp(check, triangle, sizeof(triangle)));
    bound->Unlock();
    bound->Release();
}

//===========================================================================
// Draw items
//===========================================================================

TEST_F(DrawTest, GeosetsAreMadeOnceAndDrawn) {
    // The third field names the geometry, here geoset 3; the later tests change that one field.
    const DxDrawItem item = { 1, 0, 3, 0, 0 };
    DxPrepared prepared;
    DxGeosetPrepare(s_context, item, 0, &prepared);
    ASSERT_TRUE(prepared.vertices && prepared.indices);
    // Position 0x002 and diffuse 0x040. The group word is absent because geoset 3 has none.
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
    // The counter rises on each prepare, whether or not the buffer was cached: it measures what is
    // drawn, while vertexReads measures what is built.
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
    EXPECT_EQ(DDI_RESULT_OK, DxDdiEntry(DRAW_INDEX, sizeof(destroy), &destroy));
    // The cache slot is cleared at once, while the buffer itself follows at the frame end like any
    // other release.
    EXPECT_FALSE(s_context->geosetVbArray[3].vertex);
    DxBufferFrameEnd(s_context);
    EXPECT_EQ(BUFFER_GUARD_RELEASED, vertices->guardValue);
}

// Group 3 at the limit of 4 matrices is fine; the largest group decides, wherever it lies.
TEST_F(DrawTest, GeosetsPastTheSkinningLimitAreSkinnedInSoftware) {
    const DxDrawItem item = { 1, 0, 4, 0, 0 };
    DxPrepared prepared;
    // Group word 3 needs four matrices, one more than the limit. The driver then transforms the
    // vertices itself and drops the group word, so the format is plain position and colour and the
    // quad draws in blue.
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
    // Earlier tests may have left this format's declaration in the cache; without emptying it the
    // count of one creation below would not hold.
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
    // The element under test is bound to the second input by putting its usage number into the
    // declaration token. The shader copies the position through and the element to the colour
    // output, so the centre pixel shows the element's four bytes as a colour.
    for (const auto & e : elements) {
        // vs_1_1: dcl_position v0; dcl_<usage> v1; mov oPos, v0; mov oD0, v1
        const DWORD code[] = { 0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x80000000u | e.usage,
            0x900F0001, 0x00000001, 0xC00F0000, 0x90E40000, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF };
        IDirect3DVertexShader9 * shader = nullptr;
        ASSERT_EQ(D3D_OK, s_device->Inner()->CreateVertexShader(code, &shader));
        EXPECT_EQ(e.pixel, DrawAndRead(prepared, shader)) << std::hex << "usage " << (unsigned)e.usage;
        shader->Release();
    }
    // The draws above all used this format, and the declaration made for the first one served them
    // all.
    EXPECT_EQ(1u, s_device->declsCreated);
}

TEST_F(DrawTest, DynasetsAreWrittenEveryFrame) {
    DxPrepared prepared;
    // Dynaset 6 is written anew into dynamic memory each time. It comes without indices, so the
    // triangle is drawn directly, and it counts as transformed in software.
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
    // The limit passed below is 8 matrices: a largest group of 7 fits and 8 does not. Software
    // skinning removes the group from the format. A mesh without groups is not skinned at all,
    // whatever the largest group says. In the tangent-frame row the one packed frame replaces
    // normal, tangent and bitangent.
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
        // Starts with the opposite of the expected answer, so the test fails if the function
        // leaves the flag unwritten.
        bool software = !c.software;
        EXPECT_EQ(c.format, DxGeosetFormat(c.source, c.batch, c.compat, c.maxGroup, 8, &software)) << std::hex
            << c.source << " " << c.batch;
        EXPECT_EQ(c.software, software) << std::hex << c.source;
    }
}

TEST(DxBufferLock, Flags) {
    // A dynamic buffer is discarded on its first write and appended to after that; static data is
    // written with no-overwrite. The compatibility flag drops all hints, which leaves a plain
    // lock.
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
    // Triangles are ordered from the largest key to the smallest, which is back to front. By
    // minimum depth B (2) comes before A (1) and C (0); by maximum depth A (9) comes before B (8)
    // and C (5).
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
    // A single triangle has nothing to be compared with and must come back with its indices in
    // their order, not sorted among themselves.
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
        // Whole numbers below 16 add up exactly in a float, so equal sums are really equal and the
        // tie rule is exercised often.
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
        // DxTriangleBefore is the driver's own order, with the indices deciding ties. Triangles
        // that still compare equal are identical, so the result does not depend on std::sort being
        // unstable.
        std::sort(expected.begin(), expected.end(), DxTriangleBefore);
        DxTriangleSort(indices.data(), (uint32_t)indices.size(), depths.data(), DX_SORT_SUM_DEPTH);
        for (unsigned t = 0; t < triangles; ++t)
            ASSERT_TRUE(std::equal(expected[t].index, expected[t].index + 3, &indices[3 * t])) << round << " " << t;
    }
}

TEST(DxShaderBlocks, FileBlocksAreChecked) {
    // The check compares the length with the mask: two mask words and one value per set bit. One
    // word alone is too short, and extraWord has two values for one bit. A state without a default
    // is refused, since a later block that leaves it out could not bring it back.
    const uint32_t good[] = { 1u << D3DRS_CULLMODE, 1u << (D3DRS_STENCILPASS - 32), D3DCULL_NONE, 2 };
    const uint32_t extraWord[] = { 1u << D3DRS_CULLMODE, 0, D3DCULL_NONE, 2 };
    const uint32_t noDefault[] = { 1u << D3DRS_ZENABLE, 0, 1 };
    EXPECT_TRUE(DxShaderCheckRsBlock(ARRSIZE(good), good));
    EXPECT_FALSE(DxShaderCheckRsBlock(1, good));
    EXPECT_FALSE(DxShaderCheckRsBlock(ARRSIZE(extraWord), extraWord));
    EXPECT_FALSE(DxShaderCheckRsBlock(ARRSIZE(noDefault), noDefault));
    // Two bits and two values fit. For stages and samplers there is one mask word, so a block of
    // zero words lacks even that and is refused.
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
    // Id 54 is the answer for a name that is not known. A bare prefix, a name without the prefix
    // and one cut short by a letter all get it, so the match has to cover the whole name. Numbered
    // constants add their index to the first: grLightPtPos3 is 31 + 3.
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
    // Eight lights of a kind (as many as a draw lists) keep seven, never wrapping to none.
    EXPECT_EQ((((2u << 3) | 7) << 3) | 7, DxShaderSelectionKey(0, 0, false, true, 8, 7));
    // The two counts are limited independently: 6 stays, 8 becomes 7. Written unlimited, 8 would
    // spill out of its three bits into the neighbouring field.
    EXPECT_EQ((((2u << 3) | 6) << 3) | 7, DxShaderSelectionKey(0, 0, false, true, 6, 8));
    EXPECT_EQ(((2u << 3) << 3), DxShaderSelectionKey(0, 0x100, true, true, 0, 0));      // fog off per draw
    // With fog on and haze off the haze field is 0. The lines above with fog off, from the context
    // or by the draw's 0x100 flag, have 2 there.
    EXPECT_EQ(0u, DxShaderSelectionKey(0, 0, true, false, 0, 0));
}

} // namespace
