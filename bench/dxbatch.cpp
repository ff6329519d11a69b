// Draw batches of the Direct3D driver: a frame of N batches of small items (one
// geoset triangle each, two shaders, lit and unlit) through DxBatchExecute, against the same
// draws issued straight to the device with every state and constant sent for each
// item. Prints the frame times, their ratio and the state and constant calls per frame
// of each path (what the shadow and the constant caches saved).
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "benchtime.h"
#include "../tests/engine/gr/dx9/dxforward.h"
#include "../tests/engine/gr/dx9/dxtest.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"

namespace {

// Sets up a driver context on a real Direct3D 9 device, then times the same number of triangle
// draws by two routes. BatchMake encodes one batch as a byte stream, and the driver executes it
// BATCHES times a frame, asking the callbacks here for geometry, matrices and constants. The
// straight route then replays the first item's shader and buffers by hand, so it must run after
// the batched one. A counting wrapper around the device tallies both routes' calls, and main
// resets it at the start of each frame.
const uint32_t INDEX   = 1;
const uint32_t BATCHES = 50;
const uint32_t ITEMS   = 16;                 // per batch

// The state and constant calls of a frame. Sampler states are left out: the straight
// path sends none.
class CCountDevice : public CDxCountDevice {
public:
    using CDxCountDevice::CDxCountDevice;
    unsigned constants = 0;

    void Clear () {
        ClearStates();
        constants = 0;
    }
    // Shader, declaration, stream and draw calls are not part of this sum.
    unsigned Calls () const { return renderStates + stageStates + constants; }

    // Counts one per call, however many registers it sets, then forwards to the wrapped device.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF (UINT reg, const float * data, UINT count) override {
        ++constants;
        return m_inner->SetVertexShaderConstantF(reg, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF (UINT reg, const float * data, UINT count) override {
        ++constants;
        return m_inner->SetPixelShaderConstantF(reg, data, count);
    }
};

// A one-pass shader with no vertex program of its own: VertexNeeds reports DDI_INVALID_ID.
// ApplyPass writes -1 to every sampler layer and texture transform, so no index from an earlier
// pass stays in info.
class CBenchShader : public DxShader {
public:
    CBenchShader (DxContext * context, uint32_t shaderId) : DxShader(context, shaderId) {}
    uint32_t ApplyPass (uint32_t, DxPassInfo * info) override {
        for (int32_t & layer : info->samplerLayer)
            layer = -1;
        for (int32_t & transform : info->texTransform)
            transform = -1;
        return 1;
    }
    uint32_t PassCount () override { return 1; }
    void VertexNeeds (uint32_t, DxVertexNeeds * needs) override {
        needs->programId = DDI_INVALID_ID;
        needs->keyFlags  = 0x1;
    }
    bool IsValid () override { return true; }
};
DxShader * CreateShader (DxContext * context, uint32_t shaderId) { return new CBenchShader(context, shaderId); }
uint32_t IsBinary (uint32_t) { return 1; }

// Geosets (drawn from buffers made once): even ids with a vertex colour, odd ones with
// a normal (lit).
struct BenchVertex {
    float    x, y, z;
    uint32_t word;                           // colour, or the normal's first float
    float    rest[2];
};
const BenchVertex s_vertices[3] = {
    { -0.1f, -0.1f, 0.5f, 0xFF808080, { 0, -1 } }, { -0.1f, 0.1f, 0.5f, 0xFF808080, { 0, -1 } },
    { 0.1f, -0.1f, 0.5f, 0xFF808080, { 0, -1 } },
};
const uint16_t s_indices[3] = { 0, 1, 2 };
// Every geoset id gets the same triangle. The pointers lead to static storage, so they stay valid
// after the return.
void GeosetGetIndices (uint32_t, uint32_t * count, const uint16_t ** indices, uint32_t * drawVertexCount) {
    *count           = 3;
    *indices         = s_indices;
    *drawVertexCount = 3;
}
// The low bit of the id picks the format. BatchMake uses ids 10 to 25, so coloured and lit items
// alternate, eight of each per batch.
void GeosetGetVertices (uint32_t id, uint32_t * count, const void ** vertices, uint32_t * format) {
    *count    = 3;
    *vertices = s_vertices;
    *format   = GR_FVF_POSITION | ((id & 1) ? GR_FVF_NORMAL : GR_FVF_DIFFUSE);
}
void FvfConvert (void * dest, uint32_t destFormat, const void * source, uint32_t sourceFormat, uint32_t count,
                 const GrMatrix * transforms) {
    ConvertFvf(dest, 0, destFormat, source, sourceFormat, count, transforms, false);
}
void IdSetHeld (uint32_t, uint32_t, uint32_t) {}
void ModelGetWorldTransforms (uint32_t, uint32_t, const GrMatrix ** transforms) { *transforms = nullptr; }
// The matrix is static because the caller receives its address, which must outlive this call.
void ModelGetWorldMatrices (uint32_t, uint32_t, uint32_t * count, const DdiMatrix4 ** matrices) {
    static DdiMatrix4 s_identity;
    DxMatrixIdentity(&s_identity);
    *count    = 1;
    *matrices = &s_identity;
}
// With identity view and projection, vertex positions are already clip coordinates: the triangle
// spans 0.1 either side of the centre at depth 0.5.
void FrustumGetTransforms (uint32_t, DdiMatrix4 * view, DdiMatrix4 * projection, float eye[3]) {
    DxMatrixIdentity(view);
    DxMatrixIdentity(projection);
    eye[0] = eye[1] = eye[2] = 0;
}
// Reports no constants but still hands out a valid pointer.
void GetConstants (uint32_t, uint32_t * count, const float ** values) {
    static const float s_none[4] = {};
    *count  = 0;
    *values = s_none;
}

// Starts from the shared test table and replaces the entries this bench answers itself.
DdiCallbacks Callbacks () {
    DdiCallbacks table = DxTestCallbacks();
    table.DdiShaderIsBinary          = IsBinary;
    table.DdiGeosetGetIndices        = GeosetGetIndices;
    table.DdiGeosetGetVertices       = GeosetGetVertices;
    table.DdiFvfConvert              = FvfConvert;
    table.DdiIdSetHeld               = IdSetHeld;
    table.DdiModelGetWorldTransforms = ModelGetWorldTransforms;
    table.DdiFrustumGetTransforms    = FrustumGetTransforms;
    table.DdiModelGetWorldMatrices   = ModelGetWorldMatrices;
    table.DdiDeviceGetConstants      = GetConstants;
    return table;
}
// Its address goes into the create command, so the table lives for the whole program and not on
// main's stack.
const DdiCallbacks s_callbacks = Callbacks();

// Copies the object's raw bytes, so T must be trivially copyable. Records follow each other with
// no gap.
template <class T>
void Append (std::vector<uint8_t> * bytes, const T & record) {
    bytes->insert(bytes->end(), (const uint8_t *)&record, (const uint8_t *)&record + sizeof(record));
}

// One batch: two shaders, each over half the items, every item on light slots 0 and 1.
std::vector<uint8_t> BatchMake () {
    std::vector<uint8_t> bytes;
    // The total is not known yet; the 0 is overwritten once all items are appended.
    Append(&bytes, DdiCmdDrawBatch{ { sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH }, 0xFF202020, 0 });
    for (uint32_t item = 0; item < ITEMS; ++item) {
        // True for items 0 and 8, which puts shader 3 before the first eight draws and shader 4
        // before the rest.
        if (item % (ITEMS / 2) == 0)
            Append(&bytes, DdiCmdShader{ { sizeof(DdiCmdShader), DDI_CMD_SHADER }, 3 + item / (ITEMS / 2), 0x80000 });
        DdiCmdDraw draw = {};
        draw.hdr        = DdiCommand{ sizeof(DdiCmdDraw), DDI_CMD_DRAW_GEOSET };
        draw.modelId    = 1;
        draw.geometryId = 10 + item;
        draw.frustumId  = 1;
        draw.color      = 0xFF808080;
        // Bits 0 and 1 name the two light slots that main fills.
        draw.lightMask  = 0x3;
        Append(&bytes, draw);
    }
    const uint32_t total = (uint32_t)bytes.size();
    // Patched by offset, since a pointer to the header taken earlier would dangle once the vector
    // grew. The total includes the header itself.
    memcpy(bytes.data() + offsetof(DdiCmdDrawBatch, totalBytes), &total, sizeof(total));
    return bytes;
}

} // namespace

int main () {
    DxBindAcquire();
    const DdiCmdCreateDevice create = { { sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE }, 0, &s_callbacks };
    DxDdiEntry(INDEX, sizeof(create), &create);
    DxContext * context = DxContextGet(INDEX);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth        = 64;
    params.BackBufferHeight       = 64;
    params.BackBufferFormat       = D3DFMT_X8R8G8B8;
    params.SwapEffect             = D3DSWAPEFFECT_DISCARD;
    // The context may be null here; the test below stops before CreateDevice in that case.
    params.hDeviceWindow          = context ? context->devWindow : nullptr;
    params.Windowed               = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9 * inner = nullptr;
    if (!context || FAILED(DxBindGet()->CreateDevice(0, D3DDEVTYPE_HAL, context->devWindow,
            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &inner))) {
        printf("draw batches: no device\n");
        return 1;
    }
    // The driver draws through the wrapper so that its calls are counted; inner stays at hand for
    // calls that should bypass it.
    CCountDevice * device = new CCountDevice(inner);
    context->device = device;
    context->skinMatrixLimit = 4;
    IDxSetShaderBinaryProc(CreateShader);
    DxShaderResetState(context);
    DxDrawStateReset(context);
    const float light[11] = { 0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 0.1f, 0, 0, 1, 0, 10 };
    DxLightSet(context, 0, DX_LIGHT_DIRECTIONAL, light);
    DxLightSet(context, 1, DX_LIGHT_OMNI, light);
    const std::vector<uint8_t> batch = BatchMake();

    // Through the driver.
    unsigned batchCalls = 0;
    // One call is one frame. The counters restart each time, so batchCalls ends up with the last
    // frame's count, not a sum over all frames.
    const double batched = BenchTime([&] {
        device->Clear();
        inner->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        for (uint32_t b = 0; b < BATCHES; ++b)
            DxBatchExecute(context, batch.data(), (uint32_t)batch.size());
        DxSceneEnd(context);
        DxBufferFrameEnd(context);
        batchCalls = device->Calls();
    });

    // Straight: the first item's vertex shader and buffers and the same indexed draws,
    // every state and constant sent for every item.
    const DxPrepared prepared = context->batchItems[0].prepared;
    uint32_t first = 0, count = 0, firstIndex = 0, indexCount = 0;
    DxBufferGetRange(prepared.vertices, &first, &count);
    DxBufferGetRange(prepared.indices, &firstIndex, &indexCount);
    uint32_t map[SHADER_BUILT_IN_CONSTS];
    DxShaderGet(context, 3);
    // Binds through the driver once, outside the timing, so that the shader and declaration it
    // selects can be read back and reused.
    DxShaderBindVertexProgram(context, 3, 0, 0, prepared.fvf, 0, 0, nullptr, 0, map);
    IDirect3DVertexShader9 * shader = context->shadow.vertexShader;
    IDirect3DVertexDeclaration9 * decl = nullptr;
    // This call adds a reference to the declaration, which main releases at the end.
    inner->GetVertexDeclaration(&decl);
    DxBufferBindVertices(context, prepared.vertices);
    DxBufferBindIndices(context, prepared.indices);
    // These pointers are borrowed without a reference, so the straight frames must finish before
    // the driver's buffers are released.
    IDirect3DVertexBuffer9 * vertexBuffer = context->boundVertexBuffer;
    IDirect3DIndexBuffer9 *  indexBuffer  = context->boundIndexBuffer;
    const UINT stride = context->boundStride;
    const float matrix[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const float vector[4]  = { 0.5f, 0.5f, 0.5f, 1 };
    unsigned straightCalls = 0;
    const double straight = BenchTime([&] {
        device->Clear();
        inner->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        inner->BeginScene();
        for (uint32_t b = 0; b < BATCHES; ++b) {
            device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
            for (uint32_t item = 0; item < ITEMS; ++item) {
                // Shader, declaration and buffers go directly to inner, which keeps the wrapper's
                // cost out of them.
                inner->SetVertexShader(shader);
                if (decl)
                    inner->SetVertexDeclaration(decl);
                else
                    inner->SetFVF(prepared.fvf);
                device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
                device->SetRenderState(D3DRS_FOGENABLE, FALSE);
                device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
                device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
                device->SetRenderState(D3DRS_ZENABLE, TRUE);
                device->SetRenderState(D3DRS_DEPTHBIAS, 0);
                // A matrix takes four registers, so these six calls fill registers 0 to 23 and the
                // loop below fills 24 to 33. An item sends 6 render states and 16 constant calls;
                // with one ambient state per batch, a frame makes 50 * (1 + 16 * 22) = 17650
                // calls.
                for (unsigned entry : { 0u, 1u, 2u, 3u, 4u, 5u })
                    device->SetVertexShaderConstantF(4 * entry, matrix, 4);
                for (unsigned reg = 24; reg < 34; ++reg)
                    device->SetVertexShaderConstantF(reg, vector, 1);
                inner->SetStreamSource(0, vertexBuffer, 0, stride);
                inner->SetIndices(indexBuffer);
                inner->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (INT)first, 0, prepared.vertexCount, firstIndex,
                    indexCount / 3);
            }
        }
        inner->EndScene();
        straightCalls = device->Calls();
    });

    printf("draw batches, %u of %u items: %.3f ms a frame; straight to the device: %.3f ms; ratio %.2f\n", BATCHES,
        ITEMS, batched * 1e3, straight * 1e3, batched / straight);
    // The comparison keeps the unsigned difference from wrapping to a huge number when the batches
    // make more calls.
    printf("state and constant calls a frame: %u through the batches, %u straight; %u saved\n", batchCalls,
        straightCalls, straightCalls > batchCalls ? straightCalls - batchCalls : 0);

    if (decl)
        decl->Release();
    // Shaders and buffers go first, while the context still has its device.
    DxShaderDestroyAll(context);
    DxBufferReleaseAll(context);
    IDxSetShaderBinaryProc(nullptr);
    // Detached before the destroy command because main owns the device: it releases inner and
    // deletes the wrapper itself.
    context->device = nullptr;
    const DdiCommand destroy = { sizeof(DdiCommand), DDI_CMD_DESTROY_DEVICE };
    DxDdiEntry(INDEX, sizeof(destroy), &destroy);
    inner->Release();
    delete device;
    DxBindRelease();
    return 0;
}
