// The render-state shadow and the shader objects of a device. Every state change goes
// through the shadow, which knows for each render, sampler and stage state whether it
// holds a value other than its default: a block names every state it wants away from
// the default, so applying one sends only what differs and returns the states it
// leaves out to their defaults.
#include <algorithm>
#include <cstring>
#include "engine/gr/dx9/dxlocal.h"
#include "base/rtl/log.h"

namespace {

// Render-state defaults: D3DRENDERSTATETYPE numbers below 64.
uint32_t RsDefaultOf (uint32_t state) {
    switch (state) {
        case D3DRS_FILLMODE:         return D3DFILL_SOLID;
        case D3DRS_ALPHATESTENABLE:  return FALSE;
        case D3DRS_SRCBLEND:         return D3DBLEND_ONE;
        case D3DRS_DESTBLEND:        return D3DBLEND_ZERO;
        case D3DRS_CULLMODE:         return D3DCULL_CCW;
        case D3DRS_ALPHAREF:         return 0;
        case D3DRS_ALPHAFUNC:        return D3DCMP_ALWAYS;
        case D3DRS_ALPHABLENDENABLE: return FALSE;
        case D3DRS_FOGCOLOR:         return 0;
        case D3DRS_STENCILPASS:      return D3DSTENCILOP_KEEP;
        case D3DRS_STENCILFUNC:      return D3DCMP_ALWAYS;
        // NODEF marks a state without a default: BlockCheck refuses a block that names it, and
        // DxShaderResetState leaves the device's value as it is.
        default:                     return NODEF;
    }
}

uint32_t SamplerDefaultOf (uint32_t state) {
    switch (state) {
        case D3DSAMP_ADDRESSU:      return D3DTADDRESS_WRAP;
        case D3DSAMP_ADDRESSV:      return D3DTADDRESS_WRAP;
        case D3DSAMP_MAGFILTER:     return D3DTEXF_POINT;
        case D3DSAMP_MINFILTER:     return D3DTEXF_POINT;
        case D3DSAMP_MIPFILTER:     return D3DTEXF_NONE;
        case D3DSAMP_MIPMAPLODBIAS: return 0;
        case D3DSAMP_MAXANISOTROPY: return 1;
        default:                    return NODEF;
    }
}

uint32_t TssDefaultOf (uint32_t stage, uint32_t state) {
    switch (state) {
        // Stage 0 modulates and the stages after it are off, so a default can depend on the stage;
        // whether a state has a default at all does not.
        case D3DTSS_COLOROP:               return stage ? D3DTOP_DISABLE : D3DTOP_MODULATE;
        case D3DTSS_COLORARG1:             return D3DTA_TEXTURE;
        case D3DTSS_COLORARG2:             return D3DTA_CURRENT;
        case D3DTSS_ALPHAOP:               return stage ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
        case D3DTSS_ALPHAARG1:             return D3DTA_TEXTURE;
        case D3DTSS_ALPHAARG2:             return D3DTA_CURRENT;
        case D3DTSS_BUMPENVMAT00:
        case D3DTSS_BUMPENVMAT01:
        case D3DTSS_BUMPENVMAT10:
        case D3DTSS_BUMPENVMAT11:          return 0;
        case D3DTSS_TEXCOORDINDEX:         return stage;
        case D3DTSS_TEXTURETRANSFORMFLAGS: return D3DTTFF_DISABLE;
        default:                           return NODEF;
    }
}

// One kind of block: its mask words, its defaults and its Direct3D call.
struct BlockKind {
    unsigned maskWords;
    // unit is the sampler or texture stage. Render states have no units, and RsDefault and RsSet
    // ignore it.
    uint32_t (* defaultOf) (uint32_t unit, uint32_t state);
    HRESULT  (* set) (IDirect3DDevice9 * device, uint32_t unit, uint32_t state, uint32_t value);
};

uint32_t RsDefault (uint32_t, uint32_t state) { return RsDefaultOf(state); }
uint32_t SamplerDefault (uint32_t, uint32_t state) { return SamplerDefaultOf(state); }
// The setters count the calls that BlockApply could not avoid; DxShaderResetState calls the device
// directly and is not counted.
HRESULT RsSet (IDirect3DDevice9 * device, uint32_t, uint32_t state, uint32_t value) {
    DxStat(GR_STAT_STATE_CALLS, 1);
    return device->SetRenderState((D3DRENDERSTATETYPE)state, value);
}
HRESULT SamplerSet (IDirect3DDevice9 * device, uint32_t sampler, uint32_t state, uint32_t value) {
    DxStat(GR_STAT_STATE_CALLS, 1);
    return device->SetSamplerState(sampler, (D3DSAMPLERSTATETYPE)state, value);
}
HRESULT TssSet (IDirect3DDevice9 * device, uint32_t stage, uint32_t state, uint32_t value) {
    DxStat(GR_STAT_STATE_CALLS, 1);
    return device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, value);
}

// Render states take two words because their numbers run past 31, such as D3DRS_FOGCOLOR at 34 and
// D3DRS_STENCILFUNC at 56; the sampler and stage states that have a default fit into one.
const BlockKind s_rsKind      = { 2, RsDefault, RsSet };
const BlockKind s_samplerKind = { 1, SamplerDefault, SamplerSet };
const BlockKind s_tssKind     = { 1, TssDefaultOf, TssSet };

unsigned MaskBits (const uint32_t masks[], unsigned words) {
    unsigned bits = 0;
    for (unsigned w = 0; w < words; ++w)
        bits += MathBitCount(masks[w]);
    return bits;
}

// Whether a block's words match its masks and every state it sets can return to a
// default when a later block leaves it out.
bool BlockCheck (const BlockKind & kind, uint32_t count, const uint32_t block[]) {
    // The length test comes first because MaskBits reads maskWords words of the block. A sampler
    // block with mask 0x60 has two bits set and must be 1 + 2 = 3 words long.
    if (count < kind.maskWords || count != kind.maskWords + MaskBits(block, kind.maskWords))
        return false;
    for (unsigned w = 0; w < kind.maskWords; ++w) {
        for (uint32_t bits = block[w]; bits; bits &= bits - 1) {
            // Unit 1 stands for any unit: the stage changes a default's value but not whether
            // there is one.
            if (kind.defaultOf(1, w * 32 + MathLowBitPos(bits)) == NODEF)
                return false;
        }
    }
    return true;
}

// A block is its mask words, then one value for each set bit in ascending state order. Take a
// sampler that holds states 1 and 5, mask 0x22, and a block with mask 0x60: state 1 is dropped and
// goes back to its default, state 5 is sent only if its value differs, state 6 is sent in any
// case, and the mask becomes 0x60. The caller passes the shadow's masks and values for that unit,
// which must match the device.
void BlockApply (DxContext * context, const BlockKind & kind, uint32_t unit, uint32_t masks[], uint32_t values[],
                 uint32_t count, const uint32_t block[]) {
    IDirect3DDevice9 * device = context->device;
    ASSERT(count >= kind.maskWords);
    const unsigned bits = MaskBits(block, kind.maskWords);
    ASSERT(count == kind.maskWords + bits);

    for (unsigned w = 0; w < kind.maskWords; ++w) {
        // In the old mask but not in the new one. dropped &= dropped - 1 clears the lowest set
        // bit, so each state comes up once.
        for (uint32_t dropped = masks[w] & ~block[w]; dropped; dropped &= dropped - 1) {
            const uint32_t state  = w * 32 + MathLowBitPos(dropped);
            const uint32_t result = kind.defaultOf(unit, state);
            if (result == NODEF)
                LogMsg(2, "index %u", state);
            ASSERT(result != NODEF);
            const HRESULT hr = kind.set(device, unit, state, result);
            if (FAILED(hr))
                DxCheckResult(hr, __FILE__, __LINE__);
        }
    }

    const uint32_t * value = block + kind.maskWords;
    const uint32_t * term  = block + count;
    for (unsigned w = 0; w < kind.maskWords; ++w) {
        for (uint32_t wanted = block[w]; wanted; wanted &= wanted - 1) {
            const uint32_t state = w * 32 + MathLowBitPos(wanted);
            // With the bit clear, values[state] may be left over from an earlier block while the
            // device holds the default, so the value counts only together with the bit.
            const bool     held  = (masks[w] >> (state & 31)) & 1;
            if (!held || values[state] != *value) {
                const HRESULT hr = kind.set(device, unit, state, *value);
                if (FAILED(hr))
                    DxCheckResult(hr, __FILE__, __LINE__);
                values[state] = *value;
            }
            // Moves on for a state that was not sent as well, or the following values would go to
            // the wrong states.
            ++value;
        }
    }
    ASSERT(value == term);
    // Replaced last, since both loops above compare the block with the old masks.
    for (unsigned w = 0; w < kind.maskWords; ++w)
        masks[w] = block[w];
}

// Built-in constant names, sorted by byte order for the binary search.
struct ConstName {
    const char * name;
    uint32_t     id;
};
// The order is that of strcmp, not of the ids: grView comes before grViewProj because the shorter
// name ends first. A name put in the wrong place may not be found by DxShaderConstFromName.
const ConstName s_constNames[] = {
    { "grBones",             53 },
    { "grCameraPosition",    47 },
    { "grHazeColor",         50 },
    { "grHazeHeight",        51 },
    { "grHazeParams",        52 },
    { "grLightAmbient",      6 },
    { "grLightDirDiffuse0",  7 },
    { "grLightDirDiffuse1",  8 },
    { "grLightDirDiffuse2",  9 },
    { "grLightDirDiffuse3",  10 },
    { "grLightDirDiffuse4",  11 },
    { "grLightDirDiffuse5",  12 },
    { "grLightDirDiffuse6",  13 },
    { "grLightDirDiffuse7",  14 },
    { "grLightDirDir0",      15 },
    { "grLightDirDir1",      16 },
    { "grLightDirDir2",      17 },
    { "grLightDirDir3",      18 },
    { "grLightDirDir4",      19 },
    { "grLightDirDir5",      20 },
    { "grLightDirDir6",      21 },
    { "grLightDirDir7",      22 },
    { "grLightPtDiffuse0",   23 },
    { "grLightPtDiffuse1",   24 },
    { "grLightPtDiffuse2",   25 },
    { "grLightPtDiffuse3",   26 },
    { "grLightPtDiffuse4",   27 },
    { "grLightPtDiffuse5",   28 },
    { "grLightPtDiffuse6",   29 },
    { "grLightPtDiffuse7",   30 },
    { "grLightPtPos0",       31 },
    { "grLightPtPos1",       32 },
    { "grLightPtPos2",       33 },
    { "grLightPtPos3",       34 },
    { "grLightPtPos4",       35 },
    { "grLightPtPos5",       36 },
    { "grLightPtPos6",       37 },
    { "grLightPtPos7",       38 },
    { "grModelColor",        48 },
    { "grProjection",        0 },
    { "grTexTrans0",         39 },
    { "grTexTrans1",         40 },
    { "grTexTrans2",         41 },
    { "grTexTrans3",         42 },
    { "grTexTrans4",         43 },
    { "grTexTrans5",         44 },
    { "grTexTrans6",         45 },
    { "grTexTrans7",         46 },
    { "grTime",              49 },
    { "grView",              1 },
    { "grViewProj",          2 },
    { "grWorld",             3 },
    { "grWorldView",         4 },
    { "grWorldViewProj",     5 },
};
// Checks the number of names only; their order and ids have to be kept by hand.
static_assert(ARRSIZE(s_constNames) == SHADER_BUILT_IN_CONSTS, "s_constNames out of step with the built-in ids");

const uint32_t DRAW_FLAG_WRAP_LIGHTING = 0x800;
const uint32_t DRAW_FLAG_NO_FOG        = 0x100;
// A bit of the key flags, not of the draw flags; DxShaderSelectionKey translates the one into the
// other.
const uint32_t KEY_WRAP_LIGHTING       = 0x8;
const uint32_t HAZE_MODE_DEPTH         = 0;
const uint32_t HAZE_MODE_HEIGHT        = 1;
const uint32_t HAZE_MODE_NONE          = 2;


} // namespace

//===========================================================================
// States
//===========================================================================
uint32_t DxShaderRsDefault (uint32_t state) {
    return RsDefaultOf(state);
}

uint32_t DxShaderSamplerDefault (uint32_t state) {
    return SamplerDefaultOf(state);
}

uint32_t DxShaderTssDefault (uint32_t stage, uint32_t state) {
    return TssDefaultOf(stage, state);
}

void DxShaderSetRenderState (DxContext * context, uint32_t state, uint32_t value) {
    ASSERT(state < SHADER_RS_COUNT);
    DxStateShadow & shadow  = context->shadow;
    const uint32_t  bit     = 1u << (state & 31);
    uint32_t &      mask    = shadow.rsMask[state / 32];
    const uint32_t  initial = RsDefaultOf(state);
    // A clear bit means the device holds the default, so setting a default on a fresh state sends
    // nothing. A state without a default compares as NODEF and its first value is sent.
    const uint32_t  current = (mask & bit) ? shadow.rsValue[state] : initial;
    if (current == value)
        return;
    DxStat(GR_STAT_STATE_CALLS, 1);
    DX_CHECK(context->device->SetRenderState((D3DRENDERSTATETYPE)state, value));
    // Going back to the default clears the bit, so a later block that leaves the state out has
    // nothing to return.
    if (value == initial) {
        mask &= ~bit;
    }
    else {
        mask |= bit;
        shadow.rsValue[state] = value;
    }
}

// The fog colour is known by its value alone: blocks never return it to a default.
void DxShaderSetFogColor (DxContext * context, uint32_t argb) {
    uint32_t & value = context->shadow.rsValue[D3DRS_FOGCOLOR];
    if (value == argb)
        return;
    DX_CHECK(context->device->SetRenderState(D3DRS_FOGCOLOR, argb));
    value = argb;
}

void DxShaderApplyRsBlock (DxContext * context, uint32_t count, const uint32_t block[]) {
    DxStateShadow & shadow = context->shadow;
    BlockApply(context, s_rsKind, 0, shadow.rsMask, shadow.rsValue, count, block);
}

void DxShaderApplySamplerBlock (DxContext * context, uint32_t sampler, uint32_t count, const uint32_t block[]) {
    ASSERT(sampler < SHADER_MAX_STAGES);
    DxStateShadow & shadow = context->shadow;
    BlockApply(context, s_samplerKind, sampler, &shadow.samplerMask[sampler], shadow.samplerValue[sampler], count,
        block);
}

void DxShaderApplyTssBlock (DxContext * context, uint32_t stage, uint32_t count, const uint32_t block[]) {
    ASSERT(stage < SHADER_MAX_STAGES);
    DxStateShadow & shadow = context->shadow;
    BlockApply(context, s_tssKind, stage, &shadow.tssMask[stage], shadow.tssValue[stage], count, block);
}

// Tells beforehand whether a block has the form BlockApply needs, which itself only asserts the
// length and the defaults.
bool DxShaderCheckRsBlock (uint32_t count, const uint32_t block[]) {
    return BlockCheck(s_rsKind, count, block);
}

bool DxShaderCheckSamplerBlock (uint32_t count, const uint32_t block[]) {
    return BlockCheck(s_samplerKind, count, block);
}

bool DxShaderCheckTssBlock (uint32_t count, const uint32_t block[]) {
    return BlockCheck(s_tssKind, count, block);
}

// Brings device and shadow back in step: empty masks say that the states hold their defaults, and
// the loops below make that true by sending each one. Afterwards these states may change only
// through the shadow, or the comparisons that skip calls go wrong.
void DxShaderResetState (DxContext * context) {
    IDirect3DDevice9 * device = context->device;
    DxStateShadow &    shadow = context->shadow;
    memset(shadow.rsMask, 0, sizeof(shadow.rsMask));
    memset(shadow.samplerMask, 0, sizeof(shadow.samplerMask));
    memset(shadow.tssMask, 0, sizeof(shadow.tssMask));
    // A reset leaves the device without shaders or a vertex format.
    shadow.pixelShader  = nullptr;
    shadow.vertexShader = nullptr;
    shadow.fvf          = 0;
    // Made at the first reset and kept over later ones until DxShaderDestroyAll.
    if (!context->shaderCache)
        DxShaderCacheCreate(context);
    // DxShaderSetFogColor looks at the value without the mask, so the zero here has to agree with
    // the fog default of 0 sent below.
    memset(shadow.rsValue, 0, sizeof(shadow.rsValue));

    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        const uint32_t value = RsDefaultOf(state);
        if (value != NODEF)
            DX_CHECK(device->SetRenderState((D3DRENDERSTATETYPE)state, value));
    }
    // One unit more than the shadow holds, so that the device's eighth is known too.
    for (uint32_t unit = 0; unit <= SHADER_MAX_STAGES; ++unit) {
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state) {
            const uint32_t value = SamplerDefaultOf(state);
            if (value != NODEF)
                DX_CHECK(device->SetSamplerState(unit, (D3DSAMPLERSTATETYPE)state, value));
        }
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state) {
            const uint32_t value = TssDefaultOf(unit, state);
            if (value != NODEF)
                DX_CHECK(device->SetTextureStageState(unit, (D3DTEXTURESTAGESTATETYPE)state, value));
        }
    }
    // The constants are not cleared but sent whole from the shadow, because
    // DxShaderBindVertexProgram skips a register whose shadow already has the value.
    DX_CHECK(device->SetPixelShaderConstantF(0, shadow.psConst[0], SHADER_MAX_PS_CONST));
    DX_CHECK(device->SetVertexShaderConstantF(0, shadow.vsConst[0], SHADER_MAX_VS_CONST));
}

// Sets alpha blending and a plain texture times vertex colour on stage 0, without a pixel shader.
// As the states go through the shadow, the next blocks applied undo them without a special step.
void DxShaderSetBasicState (DxContext * context) {
    // Two mask words, the second empty, then the values in ascending state order: 19, 20 and 27.
    static const uint32_t s_rsBlock[] = {
        (1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0,
        D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TRUE,
    };
    static const uint32_t s_samplerBlock[] = {
        (1u << D3DSAMP_MAGFILTER) | (1u << D3DSAMP_MINFILTER),
        D3DTEXF_POINT, D3DTEXF_POINT,
    };
    // ALPHAARG2 is left out and so is D3DTA_CURRENT, which on stage 0 means the diffuse colour:
    // alpha is texture alpha times vertex alpha.
    static const uint32_t s_tssBlock[] = {
        (1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1) | (1u << D3DTSS_COLORARG2) | (1u << D3DTSS_ALPHAOP) |
            (1u << D3DTSS_ALPHAARG1),
        D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
    };
    if (context->shadow.pixelShader) {
        DX_CHECK(context->device->SetPixelShader(nullptr));
        context->shadow.pixelShader = nullptr;
    }
    DxShaderApplyRsBlock(context, ARRSIZE(s_rsBlock), s_rsBlock);
    DxShaderApplySamplerBlock(context, 0, ARRSIZE(s_samplerBlock), s_samplerBlock);
    DxShaderApplyTssBlock(context, 0, ARRSIZE(s_tssBlock), s_tssBlock);
}

uint32_t DxShaderConstFromName (const char name[]) {
    if (strncmp(name, "gr", 2) != 0)
        return SHADER_BUILT_IN_CONSTS;
    unsigned low = 0, high = ARRSIZE(s_constNames);
    // The name lies in [low, high) if it is there at all. For grTime the search tries entry 27,
    // grLightPtDiffuse5, then 41, grTexTrans1, then 48, which matches and returns id 49.
    while (low < high) {
        const unsigned mid   = (low + high) / 2;
        const int      order = strcmp(s_constNames[mid].name, name);
        if (!order)
            return s_constNames[mid].id;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return SHADER_BUILT_IN_CONSTS;
}

uint32_t DxShaderConstDrawRegisters (uint32_t id, uint32_t count) {
    const uint32_t TEX_TRANS_FIRST = 39, TEX_TRANS_LAST = 46, BONES = 53, MATRIX_LAST = 5;
    // Ids 0 to 5 are the matrices, four registers each. Texture transforms and bones take as many
    // as the caller's count, so id 53 with count 60 gives 60; any other id, such as 47, gives 1.
    if (id <= MATRIX_LAST)
        return 4;
    if ((id >= TEX_TRANS_FIRST && id <= TEX_TRANS_LAST) || id == BONES)
        return count;
    return 1;
}

//===========================================================================
// Shader objects
//===========================================================================
DxShader::DxShader (DxContext * context, uint32_t shaderId) : m_context(context), m_shaderId(shaderId) {
    // The slot must exist already and be empty: DxShaderGet grows the array before it creates a
    // shader.
    ASSERT(shaderId < context->shaderArray.Count() && !context->shaderArray[shaderId]);
    context->shaderArray[shaderId] = this;
    if (context->shaderList.LinkOffset() == LINK_OFFSET_UNINIT)
        context->shaderList.SetLinkOffset(&DxShader::m_link);
    context->shaderList.LinkTail(this);
}

DxShader::~DxShader () {
    ASSERT(m_context->shaderArray[m_shaderId] == this);
    // Clearing the slot and leaving the list here means a plain delete is enough for DxShaderGet,
    // DxShaderDestroy and the loop in DxShaderDestroyAll.
    m_context->shaderArray[m_shaderId] = nullptr;
    m_link.Unlink();
}

DxShader * DxShaderGet (DxContext * context, uint32_t shaderId) {
    TArray<DxShader *> & shaders = context->shaderArray;
    if (shaderId >= shaders.Count()) {
        const unsigned count = shaders.Count();
        shaders.SetCount(shaderId + 1);
        // New slots are nulled, since a null slot is what says that a shader has still to be made.
        for (unsigned index = count; index <= shaderId; ++index)
            shaders[index] = nullptr;
    }
    if (DxShader * shader = shaders[shaderId])
        return shader;
    const DdiCallbacks & core = DxCallbacks();
    // The binary form is tried first. One without passes is deleted again, which empties the slot,
    // and the stage form takes its place below.
    if (core.DdiShaderIsBinary && core.DdiShaderIsBinary(shaderId)) {
        DxShader * binary = DxShaderBinaryCreate(context, shaderId);
        if (binary && !binary->PassCount())
            delete binary;
    }
    DxShader * shader = shaders[shaderId];
    if (!shader)
        shader = DxShaderStageCreate(context, shaderId);
    ASSERT(shader);
    return shader;
}

uint32_t DxShaderValidate (DxContext * context, uint32_t shaderId) {
    return DxShaderGet(context, shaderId)->IsValid() ? DDI_RESULT_OK : DDI_RESULT_NOT_SUPPORTED;
}

uint32_t DxShaderDestroy (DxContext * context, uint32_t shaderId) {
    if (shaderId < context->shaderArray.Count() && context->shaderArray[shaderId]) {
        delete context->shaderArray[shaderId];
        ASSERT(context->shaderArray[shaderId] == nullptr);
    }
    return DDI_RESULT_OK;
}

void DxShaderDestroyAll (DxContext * context) {
    while (DxShader * shader = context->shaderList.Head())
        delete shader;
    if (context->shaderCache)
        DxShaderCacheDestroy(context);
}

uint32_t DxShaderApplyPass (DxContext * context, uint32_t shaderId, uint32_t pass, DxPassInfo * info, bool * lastPass) {
    DxShader *     shader = DxShaderGet(context, shaderId);
    const uint32_t passes = shader->PassCount();
    // No pass to apply: lastPass is left unwritten, so it counts only with a shader that has
    // passes.
    if (!passes)
        return 0;
    *lastPass = pass == passes - 1;
    return shader->ApplyPass(pass, info);
}

uint32_t DxShaderSelectionKey (uint32_t keyFlags, uint32_t drawFlags, bool fogOn, bool hazeOn, uint32_t pointLights,
                               uint32_t dirLights) {
    uint32_t keyWord = keyFlags;
    if (drawFlags & DRAW_FLAG_WRAP_LIGHTING)
        keyWord |= KEY_WRAP_LIGHTING;
    uint32_t haze = HAZE_MODE_DEPTH;
    // Fog that is off, or refused by the draw, wins over haze.
    if (!fogOn || (drawFlags & DRAW_FLAG_NO_FOG))
        haze = HAZE_MODE_NONE;
    else if (hazeOn)
        haze = HAZE_MODE_HEIGHT;
    // A draw lists up to eight lights of a kind, the key and the generated shader hold
    // seven: an eighth is left out rather than wrapping the count to none.
    const uint32_t KEY_LIGHTS_MAX = 7;
    pointLights = pointLights < KEY_LIGHTS_MAX ? pointLights : KEY_LIGHTS_MAX;
    dirLights   = dirLights < KEY_LIGHTS_MAX ? dirLights : KEY_LIGHTS_MAX;
    // From the low end: three bits of directional lights, three of point lights, two of haze mode,
    // then the key flags. Key flags 1 with wrap lighting make 9; with fog but no haze, two point
    // lights and one directional light the key is 0x911.
    return (((keyWord << 2 | haze) << 3 | pointLights) << 3) | dirLights;
}

// Sets the vertex shader, the vertex format and the material constants for one pass of a draw.
// Built-in constants are not sent here: builtInMap receives their register words, with 0xFFFFFFFF
// for one the shader does not use. On a false return the map has not been written.
bool DxShaderBindVertexProgram (DxContext * context, uint32_t shaderId, uint32_t drawFlags, uint32_t pass,
                                uint32_t fvf, uint32_t dirLights, uint32_t pointLights,
                                const DxConstOverride constants[], uint32_t constantCount,
                                uint32_t builtInMap[SHADER_BUILT_IN_CONSTS]) {
    // Reads the array directly, so the shader must have been made before, as DxShaderApplyPass
    // does through DxShaderGet.
    ASSERT(shaderId < context->shaderArray.Count());
    DxShader * shader = context->shaderArray[shaderId];
    ASSERT(shader);
    DxVertexNeeds needs = {};
    shader->VertexNeeds(pass, &needs);
    const uint32_t key = DxShaderSelectionKey(needs.keyFlags, drawFlags, context->fogOn, context->hazeOn,
        pointLights, dirLights);

    const uint32_t * bindings     = nullptr;
    uint32_t         bindingCount = 0;
    IDirect3DVertexShader9 * vertexShader = DxShaderCacheGetVertexShader(context, needs.programId, key, fvf,
        needs.texCoordCount, needs.texCoords, context->skinMatrixLimit, &bindings, &bindingCount);
    if (!vertexShader) {
        // A device limit, not a fault of the program: the draw is skipped.
        TArray<uint32_t> & failed = context->vsFailedKeys;
        bool logged = false;
        for (unsigned index = 0; index < failed.Count() && !logged; ++index)
            logged = failed[index] == key;
        if (!logged) {
            failed.Add(key);
            LogMsg(2, "No vertex shader for selection key 0x%x: draws with it are skipped", key);
        }
        return false;
    }

    DxStateShadow & shadow = context->shadow;
    if (vertexShader != shadow.vertexShader) {
        DxStat(GR_STAT_STATE_CALLS, 1);
        DX_CHECK(context->device->SetVertexShader(vertexShader));
        shadow.vertexShader = vertexShader;
    }
    // A declaration the device refused is asked for again by the next draw.
    if (fvf != shadow.fvf && DxFvfSet(context, fvf))
        shadow.fvf = fvf;

    uint32_t      deviceCount  = 0;
    const float * deviceValues = nullptr;
    DxCallbacks().DdiDeviceGetConstants(context->ddiIndex, &deviceCount, &deviceValues);

    for (unsigned index = 0; index < SHADER_BUILT_IN_CONSTS; ++index)
        builtInMap[index] = 0xFFFFFFFF;
    for (uint32_t pair = 0; pair < bindingCount; ++pair) {
        const uint32_t id       = bindings[2 * pair];
        const uint32_t regWord  = bindings[2 * pair + 1];
        if (id < SHADER_BUILT_IN_CONSTS) {
            builtInMap[id] = regWord;
            continue;
        }
        const uint32_t material = id - SHADER_BUILT_IN_CONSTS;
        // The overrides must be sorted by index for this search. Ids from 54 on are material
        // constants: id 56 is material 2, whose device value starts at float 8.
        const DxConstOverride * found = std::lower_bound(constants, constants + constantCount, material,
            [] (const DxConstOverride & entry, uint32_t wanted) { return entry.index < wanted; });
        const float * value = nullptr;
        // The draw's override comes before the device's constant; with neither, the register keeps
        // what it has.
        if (found != constants + constantCount && found->index == material)
            value = found->value;
        else if (material < deviceCount)
            value = deviceValues + 4 * material;
        else
            continue;
        // Only the low 16 bits are the register number; builtInMap above keeps the whole word.
        const uint32_t reg = regWord & 0xFFFF;
        // Registers past the shadow cannot be compared and are sent every time.
        if (reg < SHADER_MAX_VS_CONST) {
            if (!memcmp(shadow.vsConst[reg], value, sizeof(shadow.vsConst[reg])))
                continue;
            memcpy(shadow.vsConst[reg], value, sizeof(shadow.vsConst[reg]));
        }
        DX_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
    }
    return true;
}
