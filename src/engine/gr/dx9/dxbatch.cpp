// Draw batches: the items of command 21 regrouped by vertex format within each layer,
// then walked pass by pass with only the changed states, textures and constants sent;
// the light slots of command 29; the draw state that remembers what was sent.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/dx9/dxtex.h"
#include "engine/gr/grperf.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"

namespace {

// Shader flags of record 25 that the walk reads.
const uint32_t SHADER_NO_DEPTH_TEST      = 0x80;
const uint32_t SHADER_NO_DEPTH_WRITES    = 0x100;
const uint32_t SHADER_TEX_FACTOR_COLOR   = 0x20000;
const uint32_t SHADER_TEX_FACTOR_ZERO    = 0x40000;
const uint32_t SHADER_LIT                = 0x80000;
const uint32_t SHADER_DEPTH_WRITES_KEPT  = 0x400000;
// Three separate bits tested together: any one of them turns depth writes off.
const uint32_t SHADER_NO_DEPTH_WRITES_ANY = 0x3800000;
const uint32_t SHADER_SORTED_NO_WRITES   = 0x4000000;
const uint32_t SHADER_DEPTH_BIAS         = 0x40000000;

// Item flags of records 23 and 24.
const uint32_t ITEM_DEPTH_EQUAL          = 0x4;
const uint32_t ITEM_DEPTH_LESS_EQUAL     = 0x40;
const uint32_t ITEM_NO_FOG               = 0x100;
const uint32_t ITEM_NO_MULTISAMPLE       = 0x200;
const uint32_t ITEM_NO_DIRECTIONAL       = 0x1000;

// Register-map entries.
const unsigned ENTRY_PROJECTION     = 0;
const unsigned ENTRY_VIEW           = 1;
const unsigned ENTRY_VIEW_PROJ      = 2;
const unsigned ENTRY_WORLD          = 3;
const unsigned ENTRY_WORLD_VIEW     = 4;
const unsigned ENTRY_WORLD_VIEW_PROJ = 5;
const unsigned ENTRY_LIGHT_SUM      = 6;
// This entry and the next three start runs of eight, one per light: colours 7 to 14, directions 15
// to 22, and the same for omni lights at 23 and 31. The texture matrices fill 39 to 46 likewise.
// An index above 7 would land in the neighbouring run.
const unsigned ENTRY_DIR_COLOR      = 7;
const unsigned ENTRY_DIR_DIRECTION  = 15;
const unsigned ENTRY_OMNI_COLOR     = 23;
const unsigned ENTRY_OMNI_POSITION  = 31;
const unsigned ENTRY_TEX_MATRIX     = 39;
const unsigned ENTRY_EYE            = 47;
const unsigned ENTRY_ITEM_COLOR     = 48;
const unsigned ENTRY_TIME           = 49;
const unsigned ENTRY_FOG_COLOR      = 50;
const unsigned ENTRY_HAZE           = 51;
const unsigned ENTRY_FOG            = 52;
// One entry covers the matrices of all groups, three registers each, so its register count limits
// how many groups reach the shader.
const unsigned ENTRY_GROUPS         = 53;

const uint64_t TIME_WRAP_UNITS  = 288000000000ull;   // 8 hours of 100 ns
const float    SECOND_UNITS = 10000000.0f;       // 100 ns units a second
const float    DETERMINANT_MIN = 1e-8f;

const uint32_t UNMAPPED = 0xFFFFFFFF;

// DxBatchExecute casts the record's override array straight to the shader module's type, which
// holds only while both layouts match.
static_assert(sizeof(DdiConstOverride) == sizeof(DxConstOverride) &&
    offsetof(DdiConstOverride, value) == offsetof(DxConstOverride, value), "overrides pass as they are");

// Copies the fields out of the byte stream into a local, so the caller does not read through a
// cast pointer.
template <class T>
T RecordFields (const uint8_t * record) {
    T fields;
    DdiRecordRead(&fields, record);
    return fields;
}

// Order changes from ARGB to RGBA: 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void ColorToFloats (uint32_t argb, float out[4]) {
    out[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(argb & 0xFF) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

// The held value mirrors the device, so a state changed elsewhere without updating it would make a
// later needed call be skipped. A value no caller sends, as DxDrawStateReset stores for some
// states, forces the first call.
void RenderStateSend (DxContext * context, uint32_t * held, D3DRENDERSTATETYPE state, uint32_t value) {
    if (*held == value)
        return;
    DxStat(GR_STAT_STATE_CALLS, 1);
    DX_CHECK(context->device->SetRenderState(state, value));
    *held = value;
}

// A register-map entry's registers: `count` rows of the values, never more than the
// shader declares (a bone run longer than its declaration, or one declared empty).
void EntrySend (DxContext * context, unsigned entry, const float * values, uint32_t count) {
    // The low 16 bits are the first register and the high 16 the number declared. For 0x000C0014
    // that is 12 registers from 20, so a run of 30 rows is cut to 12; a declared count of 0 sends
    // nothing.
    const uint32_t word = context->draw.regMap[entry];
    if (word == UNMAPPED)
        return;
    const uint32_t mapped = word >> 16;
    if (mapped < count)
        count = mapped;
    DxVsConstantsSend(context, word & 0xFFFF, values, count);
}

// Matrices are kept for row vectors, so after transposing, each register holds one column and a
// shader gets one output component by a dot product. An entry declared with three registers loses
// the fourth column.
void EntrySendMatrix (DxContext * context, unsigned entry, const DdiMatrix4 & m) {
    DdiMatrix4 t;
    DxMatrixTranspose(&t, m);
    EntrySend(context, entry, t.m[0], 4);
}

//===========================================================================
// Walk steps
//===========================================================================
void LightsCollect (DxContext * context, uint32_t lightMask, uint32_t itemFlags, bool lit) {
    // Sorts the item's lights by kind into slot lists and sums their ambient colours. The counts
    // go on to choose the vertex program, so this has to run before the program is bound, for
    // unlit items too, which need the counts at zero.
    DxDrawState & ds = context->draw;
    ds.dirCount  = 0;
    ds.omniCount = 0;
    memset(ds.lightSum, 0, sizeof(ds.lightSum));
    if (!lit)
        return;
    // Runs from the highest slot down, so when a kind has more lights than fit, the lowest slots
    // are the ones left out. With slots 1, 4 and 6 set, the list reads 6, 4, 1.
    for (uint32_t slot = DX_LIGHT_SLOTS; slot-- > 0; ) {
        if (!(lightMask & (1u << slot)))
            continue;
        const DxLight & light = context->lights[slot];
        if (light.type == DX_LIGHT_DIRECTIONAL) {
            if (ds.dirCount < DX_LIGHTS_PER_KIND && !(itemFlags & ITEM_NO_DIRECTIONAL))
                ds.dirSlots[ds.dirCount++] = slot;
        }
        else if (light.type == DX_LIGHT_OMNI) {
            if (ds.omniCount < DX_LIGHTS_PER_KIND)
                ds.omniSlots[ds.omniCount++] = slot;
        }
        else {
            ASSERTMSG("(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        }
        // Ambient is added even for a light that found no place in its list, or a directional one
        // the item refuses, so those still brighten the item.
        for (unsigned ch = 0; ch < 4; ++ch)
            ds.lightSum[ch] += light.ambient[ch];
    }
}

// Sends the lights in list order. The register map must be that of the program just bound, since
// the entries are looked up through it.
void LightConstants (DxContext * context) {
    const DxDrawState & ds = context->draw;
    for (uint32_t i = 0; i < ds.dirCount; ++i) {
        const DxLight & light = context->lights[ds.dirSlots[i]];
        EntrySend(context, ENTRY_DIR_DIRECTION + i, light.position, 1);
        EntrySend(context, ENTRY_DIR_COLOR + i, light.color, 1);
    }
    for (uint32_t i = 0; i < ds.omniCount; ++i) {
        const DxLight & light = context->lights[ds.omniSlots[i]];
        // The unused fourth components carry the range figures: the scale goes with the position
        // and the range itself with the colour.
        const float position[4] = { light.position[0], light.position[1], light.position[2], light.rangeScale };
        const float color[4]    = { light.color[0], light.color[1], light.color[2], light.range };
        EntrySend(context, ENTRY_OMNI_POSITION + i, position, 1);
        EntrySend(context, ENTRY_OMNI_COLOR + i, color, 1);
    }
    // Without this the first directional entry would keep the light of an earlier item. There is
    // no such reset for omni lights.
    if (!ds.dirCount) {
        const float zero[4] = {};
        EntrySend(context, ENTRY_DIR_DIRECTION, zero, 1);
        EntrySend(context, ENTRY_DIR_COLOR, zero, 1);
    }
    EntrySend(context, ENTRY_LIGHT_SUM, ds.lightSum, 1);
}

void TransformConstants (DxContext * context, const DdiCmdDraw & draw, bool softwareTransformed) {
    DxDrawState & ds = context->draw;
    // The frustum's matrices are fetched once and reused while consecutive items share its id.
    // BatchEnd and DxDrawStateReset clear the id, so a new batch picks up matrices that changed
    // under the same id.
    if (draw.frustumId != ds.transformId) {
        ds.transformId = draw.frustumId;
        DdiMatrix4 view, projection;
        float eye[3];
        DxCallbacks().DdiFrustumGetTransforms(draw.frustumId, &view, &projection, eye);
        ds.eye[0] = eye[0];
        ds.eye[1] = eye[1];
        ds.eye[2] = eye[2];
        ds.eye[3] = 1.0f;
        DdiMatrix4 viewProjection;
        DxMatrixMultiply(&viewProjection, view, projection);
        if (context->clipPlanes && (context->adapter.compatFlags & COMPAT_NO_USER_CLIP_PLANES)) {
            // Without user clip planes the one plane becomes the near plane.
            ASSERT(context->clipPlanes == 1);
            DdiMatrix4 inverse, inverseTranspose;
            // A plane moves to clip space by the inverse of the view-projection; the transposed
            // copy only changes how the sum below indexes it.
            DxMatrixInvert(&inverse, viewProjection);
            DxMatrixTranspose(&inverseTranspose, inverse);
            const MathPlane & plane = context->clipPlaneArray[0];
            const float in[4] = { plane.nx, plane.ny, plane.nz, plane.d };
            DdiMatrix4 clip;
            DxMatrixIdentity(&clip);
            for (unsigned j = 0; j < 4; ++j) {
                // Replaces the z column, so a vertex's new z is its distance from the plane, and
                // clipping at z = 0 cuts there. With identity matrices and the plane (0, 0, 1,
                // -5), z = 7 becomes 2, while z = 3 becomes -2 and is cut.
                clip.m[j][2] = in[0] * inverseTranspose.m[0][j] + in[1] * inverseTranspose.m[1][j] +
                    in[2] * inverseTranspose.m[2][j] + in[3] * inverseTranspose.m[3][j];
            }
            DdiMatrix4 clipped;
            DxMatrixMultiply(&clipped, projection, clip);
            projection = clipped;
            // Recomputed because the projection changed; the cached view-projection and the later
            // world-view-projection must contain the same clip step or vertices would not match
            // between programs.
            DxMatrixMultiply(&viewProjection, view, projection);
        }
        ds.view           = view;
        ds.projection     = projection;
        ds.viewProjection = viewProjection;
        // Devices with real clip planes take them in clip space when a vertex shader runs, so they
        // depend on the frustum and are set again when it differs from the one the context holds.
        if (context->clipPlanes && !(context->adapter.compatFlags & COMPAT_NO_USER_CLIP_PLANES) &&
            context->frustumId != draw.frustumId) {
            DdiMatrix4 inverse, inverseTranspose;
            DxMatrixInvert(&inverse, viewProjection);
            DxMatrixTranspose(&inverseTranspose, inverse);
            DxClipPlanesSetFrustum(context, &inverseTranspose, draw.frustumId);
        }
    }
    // Sent for each item even when the frustum is unchanged, because another program may map the
    // entries to other registers. The constant cache drops what the device already has.
    EntrySendMatrix(context, ENTRY_VIEW, ds.view);
    EntrySendMatrix(context, ENTRY_PROJECTION, ds.projection);
    EntrySendMatrix(context, ENTRY_VIEW_PROJ, ds.viewProjection);

    DdiMatrix4 world;
    // Stays identity for vertices transformed in software, so their world-view matrix is just the
    // view matrix.
    DxMatrixIdentity(&world);
    if (!softwareTransformed) {
        uint32_t groupCount = 0;
        const DdiMatrix4 * groups = nullptr;
        DxCallbacks().DdiModelGetWorldMatrices(draw.modelId, draw.submodel, &groupCount, &groups);
        ASSERT(groupCount);
        // Three registers a group: row r is column r of the row-vector matrix.
        static TArray<float> s_rows;
        // Twelve floats a group: two groups take 24, and the second starts at index 12. The fourth
        // column, constant for such matrices, is dropped, and the translation ends up in the
        // fourth component of each register.
        s_rows.SetCount(12 * groupCount);
        for (uint32_t g = 0; g < groupCount; ++g) {
            for (unsigned r = 0; r < 3; ++r) {
                for (unsigned c = 0; c < 4; ++c)
                    s_rows[12 * g + 4 * r + c] = groups[g].m[c][r];
            }
        }
        EntrySend(context, ENTRY_GROUPS, s_rows.Ptr(), 3 * groupCount);
        // Programs that use a single world matrix get the first group's. Only three columns are
        // copied; the last keeps its identity values of 0, 0, 0, 1.
        for (unsigned r = 0; r < 4; ++r) {
            for (unsigned c = 0; c < 3; ++c)
                world.m[r][c] = groups[0].m[r][c];
        }
    }
    EntrySend(context, ENTRY_EYE, ds.eye, 1);
    EntrySendMatrix(context, ENTRY_WORLD, world);
    DdiMatrix4 worldView, worldViewProjection;
    DxMatrixMultiply(&worldView, world, ds.view);
    DxMatrixMultiply(&worldViewProjection, worldView, ds.projection);
    EntrySendMatrix(context, ENTRY_WORLD_VIEW, worldView);
    EntrySendMatrix(context, ENTRY_WORLD_VIEW_PROJ, worldViewProjection);
}

void PixelConstants (DxContext * context, const DxPassInfo & info, const DdiCmdDraw & draw, const float itemColor[4]) {
    const DxDrawState & ds = context->draw;
    const float zero[4] = {};
    // The bindings come as pairs of an id and a register word. Ids below SHADER_BUILT_IN_CONSTS
    // are register-map entries and the rest are material constants counted from there.
    for (uint32_t pair = 0; pair < info.psConstantCount; ++pair) {
        const uint32_t id  = info.psConstants[2 * pair];
        // The binding's register word holds the count above the first register.
        const uint32_t reg = info.psConstants[2 * pair + 1] & 0xFFFF;
        const float * value = nullptr;
        // LightsCollect leaves no directional lights for an unlit item, so such an item gets zero
        // here and not a light from an earlier draw.
        const bool firstDir = ds.dirCount && !(draw.materialFlags & ITEM_NO_DIRECTIONAL);
        switch (id) {
            case ENTRY_LIGHT_SUM:     value = ds.lightSum; break;
            case ENTRY_DIR_COLOR:     value = firstDir ? context->lights[ds.dirSlots[0]].color : zero; break;
            case ENTRY_DIR_DIRECTION: value = firstDir ? context->lights[ds.dirSlots[0]].position : zero; break;
            case ENTRY_ITEM_COLOR:    value = itemColor; break;
            case ENTRY_FOG_COLOR:     value = context->fogColor; break;
            default:
                // A built-in entry with no pixel value leaves the pointer null, and the register
                // is not written.
                if (id < SHADER_BUILT_IN_CONSTS)
                    break;
                {
                    const uint32_t material = id - SHADER_BUILT_IN_CONSTS;
                    const DdiConstOverride * end = draw.overrides + draw.overrideCount;
                    // The binary search relies on the overrides being sorted by ascending id; an
                    // unsorted list could miss an entry that is there.
                    const DdiConstOverride * found = std::lower_bound(draw.overrides, end, material,
                        [] (const DdiConstOverride & entry, uint32_t wanted) { return entry.id < wanted; });
                    uint32_t deviceCount = 0;
                    const float * deviceValues = nullptr;
                    DxCallbacks().DdiDeviceGetConstants(context->ddiIndex, &deviceCount, &deviceValues);
                    // The item's override comes first, then the device-wide value, four floats to
                    // a constant, and zero only when neither exists.
                    if (found != end && found->id == material) {
                        value = found->value;
                    }
                    else if (material < deviceCount) {
                        value = deviceValues + 4 * material;
                    }
                    else {
                        // The core's hook sees which constant nobody set.
                        const DdiCallbacks & callbacks = DxCallbacks();
                        const char * name = callbacks.DdiMatConstGetName ? callbacks.DdiMatConstGetName(material) : "";
                        callbacks.DdiTrace(name ? name : "");
                        value = zero;
                    }
                }
                break;
        }
        if (value)
            DxPsConstantSend(context, reg, value);
    }
}

void TextureMatrices (DxContext * context, const DxPassInfo & info, const DdiCmdDraw & draw) {
    const DdiCallbacks & callbacks = DxCallbacks();
    if (!callbacks.DdiModelGetTextureMatrices)
        return;
    int32_t threeD[SHADER_MAX_STAGES];
    ASSERT(info.texCoordCount <= ARRSIZE(threeD));
    // A coordinate the vertex program multiplies as (x, y, z, 1) needs the whole matrix:
    // the two-dimensional form keeps the translation in the row that z meets.
    for (uint32_t i = 0; i < info.texCoordCount; ++i)
        threeD[i] = (info.texCoords[i] & (TEXGEN_THREE | TEXGEN_MATRIX_3D)) ? 1 : 0;
    const DdiMatrix4 * matrices = nullptr;
    // The callback gets the transform ids along with the flags saying which coordinates need the
    // full matrix. It may leave the pointer null, and then nothing is sent.
    callbacks.DdiModelGetTextureMatrices(draw.modelId, info.texCoordCount, info.texTransform, threeD, &matrices);
    for (uint32_t i = 0; i < info.texCoordCount && matrices; ++i) {
        // -1 marks a coordinate without a transform; its matrix is not read.
        if (info.texTransform[i] != -1)
            EntrySendMatrix(context, ENTRY_TEX_MATRIX + i, matrices[i]);
    }
}

void PerturbationMatrices (DxContext * context, const DxPassInfo & info, const DdiCmdDraw & draw) {
    const DdiCallbacks & callbacks = DxCallbacks();
    if (!callbacks.DdiModelGetBumpMatrices)
        return;
    const float * matrices = nullptr;
    callbacks.DdiModelGetBumpMatrices(draw.modelId, info.texCoordCount, info.texTransform, &matrices);
    static const D3DTEXTURESTAGESTATETYPE s_elements[4] = {
        D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11,
    };
    for (uint32_t i = 0; i < info.texCoordCount && matrices; ++i) {
        // Only transforms carrying the 0x100 bit have a perturbation matrix; the others leave the
        // stage's values as they were.
        if (info.texTransform[i] == -1 || !(info.texTransform[i] & 0x100))
            continue;
        const float * m = matrices + 4 * i;
        uint32_t first;
        memcpy(&first, &m[0], sizeof(first));
        // An all-ones pattern is a NaN and must not reach the device; it is checked as bits
        // because comparing a NaN with == does not work.
        ASSERT(first != 0xFFFFFFFF);
        for (unsigned e = 0; e < 4; ++e) {
            ASSERT(m[e] >= -1.0f && m[e] <= 1.0f);
            uint32_t word;
            memcpy(&word, &m[e], sizeof(word));
            // Direct3D takes these floats as raw bits in a DWORD, hence the copy: a plain
            // conversion would turn 0.5 into 0.
            DX_CHECK(context->device->SetTextureStageState(i, s_elements[e], word));
        }
    }
}

// Binds the material's textures for the pass's samplers.
void MaterialBind (DxContext * context, const uint8_t * material, const DxPassInfo & info) {
    uint32_t        layerCount = 0;
    const uint32_t * layers    = nullptr;
    float           distance   = 0;
    // Without a material the layer count stays 0, so each sampler that names a layer ends up with
    // no texture.
    if (material) {
        const DdiCmdTextureSet fields = RecordFields<DdiCmdTextureSet>(material);
        DxCallbacks().DdiTextureSetGetTextures(fields.textureSetId, &layerCount, &layers);
        distance = fields.depth;
    }
    uint32_t ids[SHADER_MAX_STAGES];
    ASSERT(info.samplerCount <= SHADER_MAX_STAGES);
    for (uint32_t s = 0; s < info.samplerCount; ++s) {
        const int32_t layer = info.samplerLayer[s];
        if (layer < 0) {
            // A negative layer means the sampler takes nothing from the material. Its place is
            // still filled, so that the ids stay in step with the sampler numbers.
            ids[s] = DDI_INVALID_ID;
            continue;
        }
        // The sampler's layer comes from compiled shader data, checked only against the
        // largest layer count: a material with fewer layers draws without that texture.
        if ((uint32_t)layer >= layerCount) {
            LogMsgSrc(2, __FILE__, __LINE__, "Sampler %u reads layer %d of a material with %u layers", s, layer,
                layerCount);
            ids[s] = DDI_INVALID_ID;
            continue;
        }
        ids[s] = layers[layer];
    }
    DxTexBind(context, info.samplerCount, ids, distance);
}

// Issues an item's draw; false on an internal driver error.
bool ItemDraw (DxContext * context, const DxPrepared & prepared) {
    uint32_t firstVertex = 0, vertexAllocCount = 0;
    DxBufferBindVertices(context, prepared.vertices);
    DxBufferGetRange(prepared.vertices, &firstVertex, &vertexAllocCount);
    HRESULT result;
    DxStat(GR_STAT_DRAW_CALLS, 1);
    DxStat(GR_STAT_VERTICES, prepared.vertexCount);
    if (!prepared.indices) {
        DxStat(GR_STAT_PRIMITIVES, prepared.vertexCount / 3);
        // The vertices are a plain triangle list: 36 of them make 12 triangles.
        result = context->device->DrawPrimitive(D3DPT_TRIANGLELIST, firstVertex, prepared.vertexCount / 3);
    }
    else {
        uint32_t firstIndex = 0, indexCount = 0;
        DxBufferBindIndices(context, prepared.indices);
        DxBufferGetRange(prepared.indices, &firstIndex, &indexCount);
        DxStat(GR_STAT_PRIMITIVES, indexCount / 3);
        // The first vertex is passed as the base that is added to each index, so indices count
        // from the start of the item's own range and the lowest is given as 0.
        result = context->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (INT)firstVertex, 0, prepared.vertexCount,
            firstIndex, indexCount / 3);
    }
    // This error is handed back, not passed to DX_CHECK, so that the caller can stop the batch and
    // ask for a rebuild.
    if (result == D3DERR_DRIVERINTERNALERROR)
        return false;
    DX_CHECK(result);
    return true;
}

// Chains of one layer: the items of each, in arrival order.
struct Chain {
    // Links are indexes into the item array, since its storage may move as it grows; -1 means
    // none, and a negative head marks a free chain.
    int32_t  head;
    int32_t  tail;
    uint32_t fvf;
};

// Joins the chains end to end onto the list in chain order and frees them. It runs at each change
// of draw group, so no item can move across one.
void ChainsFlush (DxContext * context, Chain chains[DX_BATCH_CHAINS], int32_t * first, int32_t * last) {
    TArray<DxBatchItem> & items = context->batchItems;
    for (unsigned c = 0; c < DX_BATCH_CHAINS; ++c) {
        Chain & chain = chains[c];
        if (chain.head < 0)
            continue;
        if (*last < 0)
            *first = chain.head;
        else
            items[*last].next = chain.head;
        *last = chain.tail;
        chain.head = chain.tail = -1;
    }
}

} // namespace

//===========================================================================
// Matrices
//===========================================================================
void DxMatrixIdentity (DdiMatrix4 * m) {
    memset(m->m, 0, sizeof(m->m));
    for (unsigned i = 0; i < 4; ++i)
        m->m[i][i] = 1.0f;
}

// Built in a local, so the result may be one of the inputs. For row vectors the product applies a
// first and then b.
void DxMatrixMultiply (DdiMatrix4 * result, const DdiMatrix4 & a, const DdiMatrix4 & b) {
    DdiMatrix4 out;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    }
    *result = out;
}

void DxMatrixTranspose (DdiMatrix4 * result, const DdiMatrix4 & m) {
    DdiMatrix4 out;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            out.m[r][c] = m.m[c][r];
    }
    *result = out;
}

void DxMatrixInvert (DdiMatrix4 * result, const DdiMatrix4 & m) {
    // Reads the 16 elements as one run, row by row, and finishes the inverse in a local before
    // writing, so the result may be the input itself.
    const float * a = m.m[0];
    float inv[16];
    inv[0]  =  a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4]  = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8]  =  a[4] * a[9]  * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9]  * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Mirrored matrices (a negative determinant) are refused as the core's inverse does.
    if (!(det > DETERMINANT_MIN)) {
        memset(result->m, 0, sizeof(result->m));
        return;
    }
    inv[1]  = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5]  =  a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9]  = -a[0] * a[9]  * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] =  a[0] * a[9]  * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2]  =  a[1] * a[6]  * a[15] - a[1] * a[7]  * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7]  - a[13] * a[3] * a[6];
    inv[6]  = -a[0] * a[6]  * a[15] + a[0] * a[7]  * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7]  + a[12] * a[3] * a[6];
    inv[10] =  a[0] * a[5]  * a[15] - a[0] * a[7]  * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7]  - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5]  * a[14] + a[0] * a[6]  * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6]  + a[12] * a[2] * a[5];
    inv[3]  = -a[1] * a[6]  * a[11] + a[1] * a[7]  * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9]  * a[2] * a[7]  + a[9]  * a[3] * a[6];
    inv[7]  =  a[0] * a[6]  * a[11] - a[0] * a[7]  * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8]  * a[2] * a[7]  - a[8]  * a[3] * a[6];
    inv[11] = -a[0] * a[5]  * a[11] + a[0] * a[7]  * a[9]  + a[4] * a[1] * a[11] - a[4] * a[3] * a[9]  - a[8]  * a[1] * a[7]  + a[8]  * a[3] * a[5];
    inv[15] =  a[0] * a[5]  * a[10] - a[0] * a[6]  * a[9]  - a[4] * a[1] * a[10] + a[4] * a[2] * a[9]  + a[8]  * a[1] * a[6]  - a[8]  * a[2] * a[5];
    const float scale = 1.0f / det;
    for (unsigned i = 0; i < 16; ++i)
        result->m[i / 4][i % 4] = inv[i] * scale;
}

//===========================================================================
// Constant caches
//===========================================================================
void DxVsConstantsSend (DxContext * context, uint32_t reg, const float * values, uint32_t count) {
    if (!count)
        return;
    float (* cache)[4] = context->shadow.vsConst;
    // A run reaching past the cache counts as changed at once, which also keeps the comparison
    // from reading beyond it. Otherwise one differing row sends the whole run.
    bool differs = reg + count > SHADER_MAX_VS_CONST;
    // Compared as bytes, so 0 and -0 differ and cost one extra call, but a row holding a NaN still
    // matches itself.
    for (uint32_t i = 0; i < count && !differs; ++i)
        differs = memcmp(cache[reg + i], values + 4 * i, sizeof(cache[0])) != 0;
    if (!differs)
        return;
    DX_CHECK(context->device->SetVertexShaderConstantF(reg, values, count));
    // Only rows that fit are remembered; the device has received them all.
    for (uint32_t i = 0; i < count && reg + i < SHADER_MAX_VS_CONST; ++i)
        memcpy(cache[reg + i], values + 4 * i, sizeof(cache[0]));
}

void DxPsConstantSend (DxContext * context, uint32_t reg, const float value[4]) {
    // Registers beyond the cache are sent on each call.
    if (reg < SHADER_MAX_PS_CONST) {
        float * cached = context->shadow.psConst[reg];
        if (cached[0] == value[0] && cached[1] == value[1] && cached[2] == value[2] && cached[3] == value[3])
            return;
        memcpy(cached, value, sizeof(context->shadow.psConst[0]));
    }
    DX_CHECK(context->device->SetPixelShaderConstantF(reg, value, 1));
}

//===========================================================================
// Draw state
//===========================================================================
void DxDrawStateReset (DxContext * context) {
    DxDrawState & ds = context->draw;
    memset(&ds, 0, sizeof(ds));
    // The memset left it 0, and the eye position is sent as a point, with a last component of 1.
    ds.eye[3]       = 1.0f;
    // The first batch after a reset always sends these two.
    ds.colorWrite   = 0xFFFFFFFF;
    ds.texFactor    = 0xFFFFFFFF;
    // A fresh device: depth less-or-equal, written and tested, no fog, multisampling on.
    ds.depthFunc    = D3DCMP_LESSEQUAL;
    ds.depthWrite   = TRUE;
    ds.depthTest    = TRUE;
    ds.renderFlags  = ITEM_NO_FOG;
    ds.transformId  = DDI_INVALID_ID;
    // The memset's zero would read as a valid word for register 0, so the entries are marked
    // unmapped until a program fills them.
    for (uint32_t & word : ds.regMap)
        word = UNMAPPED;
    context->boundVertexBuffer = nullptr;
    context->boundStride       = 0;
    context->boundIndexBuffer  = nullptr;
}

// The overlay set a format of its own: the next draw sets its format again.
void DxDrawStateForgetFormat (DxContext * context) {
    context->shadow.fvf = 0;
}

//===========================================================================
// Depth states
//===========================================================================
void DxDepthStates (DxContext * context, uint32_t pass, uint32_t passFlags, uint32_t shaderFlags, uint32_t itemFlags) {
    DxDrawState & ds = context->draw;
    // The first pass draws what is nearest or level with it. Later passes default to EQUAL, so
    // they touch only pixels where the earlier pass left its depth, unless the pass or item asks
    // for less-or-equal.
    uint32_t func;
    if (context->depthDisabled)
        func = D3DCMP_ALWAYS;
    else if (pass == 0 || (passFlags & DX_PASS_LATER_LESS_EQUAL) || (itemFlags & ITEM_DEPTH_LESS_EQUAL))
        func = D3DCMP_LESSEQUAL;
    else
        func = D3DCMP_EQUAL;
    // Tested last, so it overrides each of the choices above.
    if (itemFlags & ITEM_DEPTH_EQUAL)
        func = D3DCMP_EQUAL;
    RenderStateSend(context, &ds.depthFunc, D3DRS_ZFUNC, func);

    if (!context->depthDisabled) {
        const bool sorted = (itemFlags & DX_SORT_MASK) != 0;
        bool write = true;
        // SHADER_SORTED_NO_WRITES alone stops writes. With SHADER_DEPTH_WRITES_KEPT as well, an
        // unsorted item still writes and a sorted one does not.
        if ((shaderFlags & SHADER_NO_DEPTH_WRITES_ANY) ||
            ((shaderFlags & SHADER_SORTED_NO_WRITES) && (!(shaderFlags & SHADER_DEPTH_WRITES_KEPT) || sorted)) ||
            (shaderFlags & SHADER_NO_DEPTH_WRITES) || (passFlags & DX_PASS_NO_DEPTH_WRITES))
            write = false;
        RenderStateSend(context, &ds.depthWrite, D3DRS_ZWRITEENABLE, write ? TRUE : FALSE);
    }

    const bool test = !((shaderFlags & SHADER_NO_DEPTH_TEST) || (passFlags & DX_PASS_NO_DEPTH_TEST));
    RenderStateSend(context, &ds.depthTest, D3DRS_ZENABLE, test ? D3DZB_TRUE : D3DZB_FALSE);

    // Each later pass is pulled a little nearer than the one before: pass 2 gets -2/65535, about
    // -0.00003. The first pass gets none.
    const float bias = (pass && (shaderFlags & SHADER_DEPTH_BIAS)) ? -(float)pass / 65535.0f : 0.0f;
    if (bias != ds.depthBias) {
        uint32_t word;
        // The render state takes the float's bits, not its value converted to an integer.
        memcpy(&word, &bias, sizeof(word));
        DX_CHECK(context->device->SetRenderState(D3DRS_DEPTHBIAS, word));
        ds.depthBias = bias;
    }
}

//===========================================================================
// Lights
//===========================================================================
void DxLightSet (DxContext * context, uint32_t slot, uint32_t type, const float values[11]) {
    // The sender keeps slots below the table's size: a larger one is its fault.
    ASSERT(slot < DX_LIGHT_SLOTS);
    DxLight & light = context->lights[slot];
    light.type = type;
    // For a directional light these three hold the direction; LightConstants sends them as such.
    light.position[0] = values[6];
    light.position[1] = values[7];
    light.position[2] = values[8];
    light.position[3] = 0.0f;
    // Diffuse and ambient arrive in the opposite channel order, so the first and third are swapped
    // here.
    light.color[0]    = values[2];
    light.color[1]    = values[1];
    light.color[2]    = values[0];
    light.color[3]    = 0.0f;
    light.ambient[0]  = values[5];
    light.ambient[1]  = values[4];
    light.ambient[2]  = values[3];
    light.ambient[3]  = 0.0f;
    // A far distance of 64 gives 0.5. The scale uses the distance as sent; only the range is
    // capped.
    light.rangeScale  = 32.0f / values[10];
    light.range       = std::min(values[10], DX_LIGHT_RANGE_MAX);
}

// Flattens the record into the order DxLightSet indexes: diffuse 0 to 2, ambient 3 to 5, position
// 6 to 8, then the near and far distances.
uint32_t DxCmdLight (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdLight cmd = DxRecordRead<DdiCmdLight>(record, bytes);
    const float values[11] = {
        cmd.diffuse[0], cmd.diffuse[1], cmd.diffuse[2], cmd.ambient[0], cmd.ambient[1], cmd.ambient[2],
        cmd.position[0], cmd.position[1], cmd.position[2], cmd.nearDistance, cmd.farDistance,
    };
    DxLightSet(context, cmd.slot, cmd.type, values);
    return DDI_RESULT_OK;
}

//===========================================================================
// Execution list
//===========================================================================
int32_t DxBatchBuild (DxContext * context, const uint8_t batch[], uint32_t bytes) {
    // Items keep pointers into the batch, not copies, so the batch memory must stay in place until
    // the list has been walked. The result is the index of the first item, or -1 if there were no
    // draws.
    TArray<DxBatchItem> & items = context->batchItems;
    items.SetCount(0);
    const DdiCmdDrawBatch header = RecordFields<DdiCmdDrawBatch>(batch);
    ASSERT(header.hdr.bytes >= sizeof(DdiCmdDrawBatch) && header.hdr.bytes <= header.totalBytes);
    const uint8_t * curr = batch + header.hdr.bytes;
    // The smaller of the header's total and the bytes received, so the walk stays inside both.
    const uint8_t * term = batch + std::min(header.totalBytes, bytes);

    Chain chains[DX_BATCH_CHAINS];
    for (Chain & chain : chains)
        chain = Chain{ -1, -1, 0 };
    int32_t first = -1, last = -1;
    bool     runOpen = false;
    uint32_t runKey  = 0;
    const uint8_t * material = nullptr;
    const uint8_t * shader   = nullptr;

    while (curr < term) {
        ASSERT((size_t)(term - curr) >= sizeof(DdiCommand));
        const DdiCommand rec = RecordFields<DdiCommand>(curr);
        ASSERT(rec.bytes >= sizeof(DdiCommand) && rec.bytes <= (size_t)(term - curr));
        if (rec.command == DDI_CMD_SHADER || rec.command == DDI_CMD_TEXTURE_SET) {
            // A shader or texture record applies to the draws after it until the next of its kind,
            // so one that ends the batch has nothing to apply to and is refused.
            ASSERT(rec.bytes >= (rec.command == DDI_CMD_SHADER ? sizeof(DdiCmdShader) : sizeof(DdiCmdTextureSet)));
            (rec.command == DDI_CMD_SHADER ? shader : material) = curr;
            curr += rec.bytes;
            ASSERT(curr != term);
            continue;
        }
        ASSERT(rec.command == DDI_CMD_DRAW_DYNASET || rec.command == DDI_CMD_DRAW_GEOSET);
        ASSERT(rec.bytes >= sizeof(DdiCmdDraw));
        const DdiCmdDraw draw = RecordFields<DdiCmdDraw>(curr);
        // A new draw group closes the chains of the old one first. Grouping by format happens only
        // inside a group, so the order between groups is kept.
        if (runOpen && draw.drawGroup != runKey)
            ChainsFlush(context, chains, &first, &last);
        runOpen = true;
        runKey  = draw.drawGroup;

        const DxDrawItem drawItem = { draw.modelId, draw.submodel, draw.geometryId, draw.frustumId, draw.materialFlags };
        DxPrepared prepared = {};
        if (rec.command == DDI_CMD_DRAW_DYNASET) {
            DxDynasetPrepare(context, drawItem, &prepared);
        }
        else {
            // Preparing this kind of draw reads the shader's flags, so a shader record must have
            // come before it. The other kind is prepared without one.
            ASSERT(shader);
            DxGeosetPrepare(context, drawItem, RecordFields<DdiCmdShader>(shader).shaderFlags, &prepared);
        }
        const int32_t index = (int32_t)items.Count();
        DxBatchItem * item = items.New();
        item->draw     = curr;
        item->material = material;
        item->shader   = shader;
        item->prepared = prepared;
        item->next     = -1;

        unsigned c = 0;
        // Stops at a chain of the same format, a free one or the last. Formats A, B, A become
        // items 0, 2, 1, which saves a format change. Once the others are taken, the last chain
        // accepts any format and keeps arrival order.
        while (c < DX_BATCH_CHAINS - 1 && chains[c].head >= 0 && chains[c].fvf != prepared.fvf)
            ++c;
        Chain & chain = chains[c];
        if (chain.head < 0) {
            chain.head = index;
            chain.fvf  = prepared.fvf;
        }
        else {
            items[chain.tail].next = index;
        }
        chain.tail = index;
        curr += rec.bytes;
    }
    ChainsFlush(context, chains, &first, &last);
    return first;
}

//===========================================================================
// Execution
//===========================================================================

// An item's render states under the pass; itemColor receives its colour as floats.
static inline void ItemStates (DxContext * context, const DxPassInfo & info, const DdiCmdDraw & draw,
    uint32_t shaderFlags, float itemColor[4]) {
    DxDrawState & ds = context->draw;
    // The flag for no colour writes wins if both are set; an ordinary pass writes all four
    // channels.
    const uint32_t colorWrite = (info.flags & DX_PASS_NO_COLOR_WRITES) ? 0
        : (info.flags & DX_PASS_ALPHA_WRITES_ONLY) ? (uint32_t)D3DCOLORWRITEENABLE_ALPHA
        : (uint32_t)(D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE |
            D3DCOLORWRITEENABLE_ALPHA);
    RenderStateSend(context, &ds.colorWrite, D3DRS_COLORWRITEENABLE, colorWrite);

    if ((shaderFlags & SHADER_TEX_FACTOR_ZERO) && ds.texFactor != 0)
        RenderStateSend(context, &ds.texFactor, D3DRS_TEXTUREFACTOR, 0);
    else if (shaderFlags & SHADER_TEX_FACTOR_COLOR)
        RenderStateSend(context, &ds.texFactor, D3DRS_TEXTUREFACTOR, draw.color);
    ColorToFloats(draw.color, itemColor);
    EntrySend(context, ENTRY_ITEM_COLOR, itemColor, 1);

    // Fog is off if either the item or the context says so. Both reasons meet in one bit, so the
    // comparison below sees a change from either side.
    const uint32_t renderFlags = draw.materialFlags | (context->fogOn ? 0 : ITEM_NO_FOG);
    const uint32_t changed     = renderFlags ^ ds.renderFlags;
    if (changed & ITEM_NO_FOG)
        DX_CHECK(context->device->SetRenderState(D3DRS_FOGENABLE, (renderFlags & ITEM_NO_FOG) ? FALSE : TRUE));
    // The state means nothing on a target without multisampling, so the call is left out there,
    // but the flags are still remembered.
    if ((changed & ITEM_NO_MULTISAMPLE) && context->multisampleType != D3DMULTISAMPLE_NONE) {
        DX_CHECK(context->device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,
            (renderFlags & ITEM_NO_MULTISAMPLE) ? FALSE : TRUE));
    }
    ds.renderFlags = renderFlags;

    DxDepthStates(context, ds.pass, info.flags, shaderFlags, draw.materialFlags);
}

// An item's shader constants: fog, transforms, pixel entries, time and texture matrices.
static inline void ItemConstants (DxContext * context, const DxPassInfo & info, const DdiCmdDraw & draw,
    const DxPrepared & prepared, const float itemColor[4]) {
    const DxDrawState & ds = context->draw;
    EntrySend(context, ENTRY_FOG_COLOR, context->fogColor, 1);
    EntrySend(context, ENTRY_HAZE, context->hazeVector, 1);
    EntrySend(context, ENTRY_FOG, context->fogVector, 1);
    // Refreshes the cached frustum matrices that the rest of the item's drawing depends on.
    TransformConstants(context, draw, prepared.softwareTransformed);
    PixelConstants(context, info, draw, itemColor);
    // The clock is read only if the program uses the time.
    if (ds.regMap[ENTRY_TIME] != UNMAPPED) {
        // Wrapped as an integer before the conversion, because a float of the full file time would
        // lose the fraction: 28801 seconds becomes 1. Near the wrap the steps are still about
        // 1/512 second.
        const float seconds = (float)(TimeGetFileTime() % TIME_WRAP_UNITS) / SECOND_UNITS;
        const float time[4] = { seconds, seconds, seconds, seconds };
        EntrySend(context, ENTRY_TIME, time, 1);
    }
    if (info.flags & DX_PASS_TEX_TRANSFORMS)
        TextureMatrices(context, info, draw);
    if (info.flags & DX_PASS_PERTURBATION)
        PerturbationMatrices(context, info, draw);
}

// After the last item: streams, textures and shaders unbound, the draw state cleared, the counts given.
static void BatchEnd (DxContext * context, uint32_t drawCalls, uint32_t materials, uint32_t materialPasses) {
    DxDrawState & ds = context->draw;
    // Unbinding drops the device's references to buffers and shaders, and the remembered bindings
    // are cleared with it. Clearing one side alone would make the next batch skip a bind it needs.
    DX_CHECK(context->device->SetStreamSource(0, nullptr, 0, 0));
    DX_CHECK(context->device->SetIndices(nullptr));
    context->drawInBatch = false;
    DxTexUnbindAll(context);
    if (context->shadow.pixelShader) {
        DX_CHECK(context->device->SetPixelShader(nullptr));
        context->shadow.pixelShader = nullptr;
    }
    if (context->shadow.vertexShader) {
        DX_CHECK(context->device->SetVertexShader(nullptr));
        context->shadow.vertexShader = nullptr;
    }
    ds.material    = nullptr;
    // Makes the next batch ask for the frustum's matrices again even when the id is the same.
    ds.transformId = DDI_INVALID_ID;
    ds.shader      = nullptr;
    ds.pass        = 0;
    ds.item        = nullptr;
    context->boundIndexBuffer  = nullptr;
    context->boundVertexBuffer = nullptr;
    context->boundStride       = 0;

    const DdiCallbacks & callbacks = DxCallbacks();
    callbacks.DdiPerfAddCounter(GR_COUNTER_DRAW_CALLS, drawCalls);
    callbacks.DdiPerfAddCounter(GR_COUNTER_MATERIALS, materials);
    callbacks.DdiPerfAddCounter(GR_COUNTER_MATERIAL_PASSES, materialPasses);
}

uint32_t DxBatchExecute (DxContext * context, const void * record, uint32_t bytes) {
    if (!context->device) {
        ASSERT(context->device);
        return DDI_RESULT_NO_DEVICE;
    }
    // The scene is opened before any state is sent, and its failure is passed on as the result.
    const uint32_t scene = DxSceneBegin(context);
    if (scene != DDI_RESULT_OK)
        return scene;
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;

    DxDrawState & ds = context->draw;
    const uint8_t * batch = (const uint8_t *)record;
    const DdiCmdDrawBatch header = RecordFields<DdiCmdDrawBatch>(batch);
    RenderStateSend(context, &ds.ambient, D3DRS_AMBIENT, header.ambient);

    // Preparing the items can ask for a rebuild, so the flag is tested again before the batch is
    // marked as drawing.
    int32_t index = DxBatchBuild(context, batch, bytes);
    if (index < 0)
        return DDI_RESULT_OK;
    if (context->rebuildRequested)
        return DDI_RESULT_TARGET_LOST;

    const TArray<DxBatchItem> & items = context->batchItems;
    context->drawInBatch = true;
    uint32_t   drawCalls = 0, materials = 0, materialPasses = 0;
    int32_t    runFirst  = -1;
    bool       lastPass  = true;
    uint32_t   materialPass = 0;
    // Holds the current pass across the items of a run and is refilled only when a run starts or
    // repeats.
    DxPassInfo info = {};
    ds.shader   = nullptr;
    ds.material = nullptr;

    while (!context->rebuildRequested && !context->devLost) {
        bool    newRun = false;
        int32_t resume = -2;               // where a repeated run stopped
        // No current shader: the item's is selected, and one without any is a fault of
        // the batch's writer, never a shader record read at null.
        if (index < 0 || !ds.shader || items[index].shader != ds.shader) {
            // A run is the stretch of linked items sharing a shader record, drawn completely once
            // a pass. With items 0 and 1 on a two-pass shader and 2 on another, the order is 0, 1,
            // then 0, 1 again under pass 1, then 2.
            if (ds.shader && !lastPass) {
                // The run again with the shader's next pass.
                resume = index;
                index  = runFirst;
                ++ds.pass;
            }
            else if (index < 0) {
                break;
            }
            else {
                runFirst  = index;
                ds.shader = items[index].shader;
                ds.pass   = 0;
            }
            newRun = true;
            ASSERT(ds.shader);
            const DdiCmdShader shaderFields = RecordFields<DdiCmdShader>(ds.shader);
            info     = DxPassInfo{};
            lastPass = true;
            if (!DxShaderApplyPass(context, shaderFields.shaderId, ds.pass, &info, &lastPass)) {
                // No pass: the shader is forgotten and the item drawn by none.
                ds.shader = nullptr;
                lastPass  = true;
                // If a later pass fails, the walk goes on after the run, where it had stopped. If
                // the first one fails, only this item is passed over, and the next tries its
                // shader afresh.
                index     = resume != -2 ? resume : items[index].next;
                continue;
            }
            ds.samplerCount  = info.samplerCount;
            ds.texCoordCount = info.texCoordCount;
        }
        const DxBatchItem & item = items[index];
        ASSERT(item.draw);
        ds.item = item.draw;
        const int32_t next = item.next;
        const DxPrepared & prepared = item.prepared;
        // Preparation gave no vertices, so there is nothing to draw.
        if (!prepared.vertices) {
            index = next;
            continue;
        }
        const DdiCmdDraw   draw         = RecordFields<DdiCmdDraw>(item.draw);
        const DdiCmdShader shaderFields = RecordFields<DdiCmdShader>(ds.shader);
        const uint32_t     shaderFlags  = shaderFields.shaderFlags;

        // A repeat of the run rebinds even the same material, since the new pass may sample other
        // layers. Materials are counted in the first pass only, material passes each time.
        if (newRun || item.material != ds.material || ds.pass != materialPass) {
            ds.material  = item.material;
            materialPass = ds.pass;
            MaterialBind(context, item.material, info);
            ++materialPasses;
            if (ds.pass == 0)
                ++materials;
        }

        // Vertices with a diffuse colour of their own are treated as already lit, even under a lit
        // shader.
        const bool lit = (shaderFlags & SHADER_LIT) && !(prepared.fvf & D3DFVF_DIFFUSE);
        LightsCollect(context, draw.lightMask, draw.materialFlags, lit);

        // Chooses the program by the light counts and vertex format and receives the register map
        // that EntrySend reads, so the constants below must come after it. If no program can be
        // bound, the item is skipped for this pass.
        if (!DxShaderBindVertexProgram(context, shaderFields.shaderId, draw.materialFlags, ds.pass, prepared.fvf,
                ds.dirCount, ds.omniCount, (const DxConstOverride *)draw.overrides, draw.overrideCount, ds.regMap)) {
            index = next;
            continue;
        }
        if (lit)
            LightConstants(context);

        float itemColor[4];
        ItemStates(context, info, draw, shaderFlags, itemColor);
        ItemConstants(context, info, draw, prepared, itemColor);

        if (!ItemDraw(context, prepared))
            context->rebuildRequested = true;
        ++drawCalls;
        index = next;
    }

    // Reached on an early stop too, so the device is left unbound whether or not the list was
    // finished.
    BatchEnd(context, drawCalls, materials, materialPasses);
    return context->rebuildRequested ? DDI_RESULT_TARGET_LOST : DDI_RESULT_OK;
}
