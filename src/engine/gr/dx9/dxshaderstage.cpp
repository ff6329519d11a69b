// Stage programs: the shader object of a material without compiled shader data. Each
// pass's fixed-function stage definitions (from the core's stage compiler) become one
// word program: the lists the draw needs, a stage and a sampler block per stage and the
// frame-buffer operation's render-state block, all against the defaults, so that
// applying a pass through the state shadow sends only what differs.
#include <cstring>
#include "engine/gr/dx9/dxlocal.h"
#include "base/rtl/log.h"

namespace {

// Argument flags of a stage definition: the colour's; each alpha flag is one bit up.
const uint32_t ARG_COLOR1_TEXTURE = 0x1;
const uint32_t ARG_COLOR1_FACTOR  = 0x4;
const uint32_t ARG_COLOR1_DIFFUSE = 0x10;
const uint32_t ARG_COLOR1_INVERT  = 0x40;
const uint32_t ARG_COLOR2_FACTOR  = 0x100;
const uint32_t ARG_COLOR2_DIFFUSE = 0x400;
const uint32_t ARG_COLOR2_INVERT  = 0x1000;

// Texture flags.
const uint32_t TEX_VERTEX_COLOR    = 0x60;
const uint32_t TEX_CLAMP_U         = 0x80;
const uint32_t TEX_CLAMP_V         = 0x100;
const uint32_t TEX_WIRE_FRAME      = 0x400000;
const uint32_t TEX_PROCEDURAL      = 0x1000;
const uint32_t TEX_ANISOTROPIC     = 0x2000;
const uint32_t TEX_BIAS_UP         = 0x4000;
const uint32_t TEX_BIAS_DOWN       = 0x8000;
const uint32_t TEX_MIP_POINT       = 0x10000;
const uint32_t TEX_MIP_LINEAR      = 0x20000;
const uint32_t TEX_HIGH_ALPHA_REF  = 0x40000;
const uint32_t TEX_DEPTH_EQUAL     = 0x80000;
const uint32_t TEX_PERTURBATION    = 0x800000;
const uint32_t ARG_DIFFUSE         = ARG_COLOR1_DIFFUSE | ARG_COLOR1_DIFFUSE << 1;

// Material flags.
const uint32_t MAT_LATER_LESS_EQUAL = 0x44000000;
// Tested with a plain AND, so one of the bits is enough. The value contains MAT_STENCIL_INCR and
// MAT_STENCIL_DECR (0x800000 + 0x1000000 + 0x20), so a pass that counts in the stencil buffer also
// writes no colour.
const uint32_t MAT_NO_COLOR_WRITES  = 0x01800020;
const uint32_t MAT_ALPHA_ONLY       = 0x40;
const uint32_t MAT_CULL_CCW         = 0x4;
const uint32_t MAT_CULL_CW          = 0x8;
const uint32_t MAT_STENCIL_INCR     = 0x800000;
const uint32_t MAT_STENCIL_DECR     = 0x1000000;
const uint32_t MAT_STENCIL_LESS     = 0x2000000;

const uint32_t OP_KEEP_ALPHA  = 16;
const uint32_t OP_BUMP_ENV    = 23;
const uint32_t METRIC_TEXTURE_FILTER = 12;
const uint32_t PASS_WORDS     = 3;          // operation, pass flags, vertex-key flags

// Engine operation -> texture operation (0: unsupported), argument swap, complement sense.
struct StageOp {
    uint8_t top;
    // Set where the order of the arguments matters to the device operation: entry 19 is entry 5
    // with its arguments exchanged, and 22 is 21 likewise.
    bool    swap;
    // XORed with the invert flag of argument 1. Entry 15 has it set, so it modulates with the
    // complement unless the flag is there.
    bool    sense;
};
// Indexed by the engine's operation number, so the position of an entry is its meaning. An empty
// entry has top 0, which Supported reports as missing.
const StageOp s_ops[24] = {
    { D3DTOP_SELECTARG1, 0, 0 }, {}, {}, { D3DTOP_ADD, 0, 0 }, {},
    { D3DTOP_MODULATEALPHA_ADDCOLOR, 0, 0 }, { D3DTOP_ADDSMOOTH, 0, 0 }, { D3DTOP_BLENDTEXTUREALPHA, 0, 0 },
    {}, {}, {}, { D3DTOP_BLENDTEXTUREALPHAPM, 0, 0 }, {}, { D3DTOP_MODULATE, 0, 0 }, { D3DTOP_MODULATE2X, 0, 0 },
    { D3DTOP_MODULATE, 0, 1 }, { D3DTOP_SELECTARG2, 0, 0 }, {}, {}, { D3DTOP_MODULATEALPHA_ADDCOLOR, 1, 0 }, {},
    { D3DTOP_BLENDCURRENTALPHA, 0, 0 }, { D3DTOP_BLENDCURRENTALPHA, 1, 0 }, { D3DTOP_BUMPENVMAP, 0, 0 },
};

// Frame-buffer operation -> blend factors, alpha test and the fog colour forced while
// the pass draws.
struct FrameOp {
    uint8_t  src;
    uint8_t  dest;
    bool     alphaTest;
    bool     hasFog;
    // The colour that leaves the frame buffer alone under the entry's blend: black where the
    // source is added, white for DESTCOLOR/ZERO, and 0x7F for DESTCOLOR/SRCCOLOR, which doubles
    // the product (2 * 127 / 255 is about 1).
    uint32_t fog;
};
const FrameOp s_frameOps[24] = {
    { D3DBLEND_ONE, D3DBLEND_ZERO, false, false, 0 },
    { D3DBLEND_ONE, D3DBLEND_ZERO, true, false, 0 },
    { D3DBLEND_ONE, D3DBLEND_ZERO, true, false, 0 },
    { D3DBLEND_ONE, D3DBLEND_ONE, false, true, 0 },
    { D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, true, 0 },
    { D3DBLEND_ONE, D3DBLEND_SRCALPHA, true, true, 0 },
    { D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, false, true, 0 },
    { D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, false, 0 },
    { D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true, false, 0 },
    { D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, false, true, 0 },
    { D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, false, true, 0xFFFFFFFF },
    { D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false, true, 0 },
    { D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, true, true, 0 },
    { D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, false, true, 0xFFFFFFFF },
    { D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, false, true, 0xFF7F7F7F },
    { D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, true, 0 },
    { D3DBLEND_ZERO, D3DBLEND_ONE, false, false, 0 },
    { D3DBLEND_ONE, D3DBLEND_ZERO, true, false, 0 },
    { D3DBLEND_ONE, D3DBLEND_ZERO, true, false, 0 },
    { D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, true, 0 },
    { D3DBLEND_ONE, D3DBLEND_SRCALPHA, true, true, 0 },
    { D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, false, 0 },
    { D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true, false, 0 },
    { D3DBLEND_ZERO, D3DBLEND_ZERO, false, false, 0 },
};

// The bounds check must come first, as op comes straight from the core's stage definition. For
// example, 13 is supported, 1 has an empty entry, and 24 lies past the table.
bool Supported (uint32_t op) {
    return op < ARRSIZE(s_ops) && s_ops[op].top;
}

// States of one block being built: set in any order, written in state order without
// those equal to their defaults.
struct BlockBuilder {
    // Left uninitialised: an element means something only when its bit in the set mask is on.
    uint32_t value[64];
    uint64_t set = 0;
    // The state number must be below 64, for both the array and the shift. Setting a state twice
    // keeps the later value.
    void Set (uint32_t state, uint32_t v) { value[state] = v; set |= 1ull << state; }
    // Appends the mask, then one value per mask bit from the lowest state up. A reader finds the
    // block's length by counting mask bits, so mask and values must agree. With maskWords 1 the
    // states must be below 32, or values would follow that the mask doesn't announce.
    void Emit (TArray<uint32_t> * words, unsigned maskWords, uint32_t (* defaultOf) (uint32_t unit, uint32_t state),
               uint32_t unit) const {
        uint64_t kept = 0;
        for (uint32_t state = 0; state < 64; ++state) {
            // A state equal to its default is dropped here, so a block can't tell "set to the
            // default" from "not set".
            if ((set >> state & 1) && value[state] != defaultOf(unit, state))
                kept |= 1ull << state;
        }
        words->Add((uint32_t)kept);
        if (maskWords == 2)
            words->Add((uint32_t)(kept >> 32));
        for (uint32_t state = 0; state < 64; ++state) {
            if (kept >> state & 1)
                words->Add(value[state]);
        }
    }
};
// These two give defaults that don't depend on a unit the signature Emit expects; the texture
// stage defaults do take the stage.
uint32_t RsDefaultUnit (uint32_t, uint32_t state) { return DxShaderRsDefault(state); }
uint32_t SamplerDefaultUnit (uint32_t, uint32_t state) { return DxShaderSamplerDefault(state); }

// Direct3D takes float states as a DWORD with the same bits, so 0.5f becomes 0x3F000000. A cast
// would give 0, and memcpy avoids breaking the aliasing rules.
uint32_t FloatBits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Compiles all passes in the constructor and only reads the words afterwards. A pass is laid out
// as PASS_WORDS header words, three lists of one word per stage definition (coordinates, layers,
// transforms), a texture stage block and a sampler block per definition, and one render-state
// block. CompilePass writes this layout, and ApplyPass, VertexNeeds and PassWords rely on it, so a
// change to it must be made in all of them.
class DxShaderStage : public DxShader {
public:
    DxShaderStage (DxContext * context, uint32_t shaderId);

    uint32_t ApplyPass (uint32_t pass, DxPassInfo * info) override;
    uint32_t PassCount () override { return m_passCount; }
    void     VertexNeeds (uint32_t pass, DxVertexNeeds * needs) override;
    bool     IsValid () override { return m_passCount != 0; }
    const uint32_t * PassWords (uint32_t pass, uint32_t * stageCount, uint32_t * wordCount) const {
        ASSERT(pass < m_passCount);
        // A pass ends where the next begins, and the last one at the end of the array. This holds
        // because the constructor cuts off the words of a failed pass.
        const unsigned end = pass + 1 < m_passCount ? m_stateOffset[pass + 1] : m_words.Count();
        *stageCount = m_stageCount[pass];
        *wordCount  = end - m_stateOffset[pass];
        return m_words.Ptr() + m_stateOffset[pass];
    }

private:
    bool CompilePass (uint32_t pass, const DdiStage stages[], uint32_t count, uint32_t materialFlags);
    bool CompileStage (uint32_t stage, const DdiStage & def, bool * highAlphaRef);
    void CompileFinal (const DdiStage & def, uint32_t materialFlags, bool highAlphaRef);

    uint32_t         m_passCount = 0;
    // Counts the stage definitions, the final frame-buffer one included, so a pass has one texture
    // stage fewer than this.
    uint32_t         m_stageCount[SHADER_MAX_PASSES] = {};
    uint32_t         m_stateOffset[SHADER_MAX_PASSES] = {};
    TArray<uint32_t> m_words{ 64 };
};

DxShaderStage::DxShaderStage (DxContext * context, uint32_t shaderId) : DxShader(context, shaderId) {
    const DdiCallbacks & core   = DxCallbacks();
    const uint32_t       stages = context->adapter.textureStages;
    for (uint32_t pass = 0;; ++pass) {
        ASSERT(pass < SHADER_MAX_PASSES);
        // The budget is the device's texture stages plus one for the frame-buffer definition,
        // capped at SHADER_MAX_STAGES.
        m_stageCount[pass] = stages + 1 < SHADER_MAX_STAGES ? stages + 1 : SHADER_MAX_STAGES;
        bool     produced = false;
        uint32_t lastPass = 0;
        for (;;) {
            // Taken anew on each try; since a failed try is rolled back, it has the same value for
            // all tries of a pass.
            m_stateOffset[pass] = m_words.Count();
            DdiStage defs[DDI_STAGES_MAX];
            uint32_t materialFlags = 0;
            lastPass = 0;
            if (!core.DdiShaderGetStage(shaderId, pass, m_stageCount, defs, &materialFlags, &lastPass))
                break;
            // Read back after the call, since the count that comes with the definitions may differ
            // from the budget that went in.
            const uint32_t count = m_stageCount[pass];
            ASSERT(count >= 1 && count <= SHADER_MAX_STAGES);
            // The second test catches a pass that compiled but needs more texture stages than the
            // device has.
            if (CompilePass(pass, defs, count, materialFlags) && count - 1 <= stages) {
                produced = true;
                break;
            }
            // Too many stages or an operation the device lacks: a smaller budget.
            m_words.SetCount(m_stateOffset[pass]);
            // Two definitions are the least that can draw: one texture stage and the final
            // operation. With a budget of 3 that is used in full, the tries are 3 and 2, and then
            // the pass is given up.
            if (count <= 2)
                break;
            m_stageCount[pass] = count - 1;
        }
        // A pass that can't be built ends the shader, but the passes before it stay usable. If it
        // is pass 0, the count is 0 and IsValid returns false.
        if (!produced) {
            m_words.SetCount(m_stateOffset[pass]);
            m_passCount = pass;
            break;
        }
        if (lastPass) {
            m_passCount = pass + 1;
            break;
        }
    }
    // No method adds words after this point, so the array can be cut to its final size.
    m_words.SetAllocCount(m_words.Count(), m_words.Count());
    core.DdiIdSetHeld(context->ddiIndex, DDI_TYPE_SHADER, shaderId);
}

bool DxShaderStage::CompilePass (uint32_t pass, const DdiStage stages[], uint32_t count, uint32_t materialFlags) {
    const unsigned   base = m_words.Count();
    const DdiStage & last = stages[count - 1];
    // The header starts with the frame-buffer operation. The next two words are placeholders for
    // the pass flags and key flags, which are known only after the stages have been walked.
    m_words.Add(last.colorOp);
    m_words.Add(0);
    m_words.Add(0);
    // Returning false here, or from a stage below, leaves words behind in the array; the
    // constructor removes them.
    if (last.reserved[0] != -1 || last.reserved[1] != -1)
        return false;

    uint32_t flags = 0;
    // Set before the loop over the stages, because a textured stage with TEX_DEPTH_EQUAL takes it
    // away again.
    if (pass > 0 && (materialFlags & MAT_LATER_LESS_EQUAL))
        flags |= DX_PASS_LATER_LESS_EQUAL;
    if (materialFlags & MAT_NO_COLOR_WRITES)
        flags |= DX_PASS_NO_COLOR_WRITES;
    else if (materialFlags & MAT_ALPHA_ONLY)
        flags |= DX_PASS_ALPHA_WRITES_ONLY;

    uint32_t keyBits = 0;
    for (uint32_t s = 0; s < count; ++s) {
        const DdiStage & def = stages[s];
        if ((def.texFlags & TEX_VERTEX_COLOR) || (def.argFlags & ARG_DIFFUSE))
            keyBits |= 1;
        uint32_t word = TEXGEN_NONE;
        // A stage without a layer keeps TEXGEN_NONE, and its texArray and depth flag are ignored.
        if (def.layer != -1) {
            if (def.texFlags & TEX_DEPTH_EQUAL)
                flags &= ~DX_PASS_LATER_LESS_EQUAL;
            // Zero and up is the index of a vertex coordinate array; -1 to -3 select coordinates
            // generated from the view-space position, normal or reflection.
            const int32_t texArray = def.texArray;
            if (texArray >= 0)
                word = (uint32_t)texArray;
            else if (texArray == -1)
                word = TEXGEN_VIEW_POSITION;
            else if (texArray == -2)
                word = TEXGEN_VIEW_NORMAL;
            else if (texArray == -3)
                word = TEXGEN_VIEW_REFLECT;
            else
                ASSERT_SWITCH(texArray);
            const uint32_t texFlags = def.texFlags;
            if (texFlags & TEX_PROCEDURAL) {
                ASSERT(texFlags & DDI_TEXFLAG_PROCEDURAL_3D);
                ASSERT(texArray < 0);
                word |= TEXGEN_FOUR;
            }
            // With a transform, the matrix bits tell 2D from 3D. Without one, generated
            // coordinates are marked as having three components, while a vertex array gets no
            // extra bits.
            if (def.transform != -1)
                word |= (texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? TEXGEN_MATRIX_3D : TEXGEN_MATRIX_2D;
            else if (texArray < 0)
                word |= TEXGEN_THREE;
        }
        // Written for the final definition too, though ApplyPass skips that entry: each list then
        // has exactly count words, and list k starts at PASS_WORDS + k * count.
        m_words.Add(word);
    }
    for (uint32_t s = 0; s < count; ++s)
        m_words.Add((uint32_t)stages[s].layer);
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t transform = (uint32_t)stages[s].transform;
        if (stages[s].transform != -1) {
            flags |= DX_PASS_TEX_TRANSFORMS;
            if (stages[s].texFlags & TEX_PERTURBATION) {
                flags |= DX_PASS_PERTURBATION;
                // The perturbation mark shares the word with the transform index, so index 3 is
                // stored as 0x103. A stage without a transform stays -1 and never gets the mark.
                transform |= 0x100;
            }
        }
        m_words.Add(transform);
    }

    ASSERT(count - 1);      // "stage": a pass draws with at least one texture stage
    bool highAlphaRef = false;
    for (uint32_t s = 0; s + 1 < count; ++s) {
        if (!CompileStage(s, stages[s], &highAlphaRef))
            return false;
    }
    CompileFinal(last, materialFlags, highAlphaRef);
    // Fills the placeholders by index from base, which stays valid however much the array has
    // grown.
    m_words[base + 2] = keyBits;
    m_words[base + 1] |= flags;
    return true;
}

// An operation and its arguments (colour flags; alpha flags shifted down): the
// texture-side argument ("current" means nothing at stage 0) complemented when its flag
// differs from the operation's sense, the other argument, swapped where the table says.
void SetOperation (BlockBuilder * tss, uint32_t opState, uint32_t engineOp, uint32_t args, uint32_t stage) {
    // No check here: the caller must have passed the operation through Supported, or the index may
    // leave the table.
    const StageOp & op = s_ops[engineOp];
    uint32_t arg1;
    if (args & ARG_COLOR1_TEXTURE)
        arg1 = D3DTA_TEXTURE;
    else if (args & ARG_COLOR1_DIFFUSE)
        arg1 = D3DTA_DIFFUSE;
    else if (args & ARG_COLOR1_FACTOR)
        arg1 = D3DTA_TFACTOR;
    else {
        ASSERT(stage);
        arg1 = D3DTA_CURRENT;
    }
    // For operation 15 the sense is true, so a clear invert flag adds the complement and a set one
    // leaves it out. For the others the flag acts directly.
    if (((args & ARG_COLOR1_INVERT) != 0) != op.sense)
        arg1 |= D3DTA_COMPLEMENT;
    uint32_t arg2 = (args & ARG_COLOR2_DIFFUSE) ? D3DTA_DIFFUSE : (args & ARG_COLOR2_FACTOR) ? D3DTA_TFACTOR :
        D3DTA_CURRENT;
    if (args & ARG_COLOR2_INVERT)
        arg2 |= D3DTA_COMPLEMENT;
    tss->Set(opState, op.top);
    // Relies on Direct3D numbering the two argument states right after their operation, for colour
    // as for alpha. The swap comes last, so each complement bit travels with its argument.
    tss->Set(opState + 1, op.swap ? arg2 : arg1);
    tss->Set(opState + 2, op.swap ? arg1 : arg2);
}

// Appends the blocks of one texture stage. Both refusals come before the first word is written,
// and they make the constructor try again with fewer stages.
bool DxShaderStage::CompileStage (uint32_t stage, const DdiStage & def, bool * highAlphaRef) {
    const uint32_t colorOp = def.colorOp, alphaOp = def.alphaOp;
    if ((colorOp == OP_BUMP_ENV || alphaOp == OP_BUMP_ENV) && (m_context->adapter.compatFlags & COMPAT_NO_BUMP_ENV_MAP))
        return false;
    if (!Supported(colorOp) || !Supported(alphaOp))
        return false;
    const uint32_t args = def.argFlags;

    // The alpha flags are the colour flags one bit up; the alpha states follow the
    // colour states (operation, argument 1, argument 2).
    BlockBuilder tss;
    SetOperation(&tss, D3DTSS_COLOROP, colorOp, args, stage);
    if (alphaOp == OP_KEEP_ALPHA) {
        // The arguments are left out on purpose: argument 2 defaults to the current colour, so
        // selecting it passes the alpha through unchanged. The high reference flag is not touched
        // either.
        tss.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    }
    else {
        // Shifting right puts the alpha flags on the tested colour bits (0x20 becomes 0x10), while
        // the colour flags land on bits that aren't tested. The last stage with an alpha operation
        // of its own decides highAlphaRef.
        SetOperation(&tss, D3DTSS_ALPHAOP, alphaOp, args >> 1, stage);
        *highAlphaRef = (def.texFlags & TEX_HIGH_ALPHA_REF) != 0;
    }

    const uint32_t texFlags = def.texFlags;
    const uint32_t filter   = DxMetricGetOr(m_context, METRIC_TEXTURE_FILTER, 0);
    const uint32_t caps     = m_context->adapter.capFlags;
    BlockBuilder sampler;
    sampler.Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Anisotropy needs a request, by the texture flag or the metric, and a device that manages at
    // least 4. Stages with bump mapping stay linear.
    if (((texFlags & TEX_ANISOTROPIC) || filter == 1) && (caps & DX_CAPS_ANISOTROPY_4) && colorOp != OP_BUMP_ENV &&
        alphaOp != OP_BUMP_ENV) {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        sampler.Set(D3DSAMP_MAXANISOTROPY, (caps & DX_CAPS_ANISOTROPY_16) ? 16 : (caps & DX_CAPS_ANISOTROPY_8) ? 8 : 4);
    }
    else {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    // TEX_MIP_POINT wins over everything. Otherwise point is chosen only with trilinear off, no
    // TEX_MIP_LINEAR and a filter metric other than 1.
    const bool pointMip = (texFlags & TEX_MIP_POINT) ||
        (!m_context->trilinear && !(texFlags & TEX_MIP_LINEAR) && filter != 1);
    sampler.Set(D3DSAMP_MIPFILTER, pointMip ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    if (texFlags & TEX_BIAS_DOWN)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.5f));
    else if (texFlags & TEX_BIAS_UP)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(0.5f));
    if (def.layer != -1) {
        // Makes the device divide the coordinates by their last component; CompilePass marks the
        // same stages with TEXGEN_FOUR.
        if (texFlags & TEX_PROCEDURAL)
            tss.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        if (texFlags & TEX_CLAMP_U)
            sampler.Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        if (texFlags & TEX_CLAMP_V)
            sampler.Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // The stage block comes before the sampler block, the order in which ApplyPass walks them.
    tss.Emit(&m_words, 1, DxShaderTssDefault, stage);
    sampler.Emit(&m_words, 1, SamplerDefaultUnit, stage);
    return true;
}

void DxShaderStage::CompileFinal (const DdiStage & def, uint32_t materialFlags, bool highAlphaRef) {
    // Empty blocks: the stage after the last texture stage returns to its defaults,
    // which ends the cascade.
    m_words.Add(0);
    m_words.Add(0);
    // In the last definition colorOp indexes s_frameOps, not s_ops. A number past that table gets
    // no blend or alpha test states, but the cull, fill and stencil states below still apply.
    const uint32_t  op = def.colorOp;
    BlockBuilder    rs;
    if (op < ARRSIZE(s_frameOps)) {
        const FrameOp & fb = s_frameOps[op];
        if (op) {
            rs.Set(D3DRS_ALPHABLENDENABLE, TRUE);
            rs.Set(D3DRS_SRCBLEND, fb.src);
            rs.Set(D3DRS_DESTBLEND, fb.dest);
        }
        if (fb.alphaTest) {
            rs.Set(D3DRS_ALPHATESTENABLE, TRUE);
            // Operation 5 adds the source in full whatever its alpha, so pixels with alpha 0 still
            // count; a reference of 0 lets them all pass.
            if (op == 5) {
                rs.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                rs.Set(D3DRS_ALPHAREF, 0);
            }
            else {
                // The stage flag takes precedence. Otherwise the reference is 128 for operations 1
                // and 2, and 1 for the rest, which drops only pixels of alpha 0.
                const uint32_t r = highAlphaRef ? 192 : (op == 1 || op == 2) ? 128 : 1;
                // These two test the inverted alpha, so the comparison is mirrored: operation 2
                // passes alpha up to 255 - 128 = 127, and operation 8 up to 254, dropping the
                // opaque pixels its source factor would turn to nothing.
                if (op == 2 || op == 8) {
                    rs.Set(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
                    rs.Set(D3DRS_ALPHAREF, 255 - r);
                }
                else {
                    rs.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                    rs.Set(D3DRS_ALPHAREF, r);
                }
            }
        }
    }
    // If both cull flags are set, MAT_CULL_CCW wins.
    rs.Set(D3DRS_CULLMODE, (materialFlags & MAT_CULL_CCW) ? D3DCULL_CCW : (materialFlags & MAT_CULL_CW) ? D3DCULL_CW :
        D3DCULL_NONE);
    if (def.texFlags & TEX_WIRE_FRAME)
        rs.Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // One case at most applies, in this order. MAT_STENCIL_LESS changes only the comparison and
    // leaves the pass operation at its default; with no flag, a passing pixel replaces the stencil
    // value.
    if (materialFlags & MAT_STENCIL_INCR)
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    else if (materialFlags & MAT_STENCIL_DECR)
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    else if (materialFlags & MAT_STENCIL_LESS)
        rs.Set(D3DRS_STENCILFUNC, D3DCMP_LESS);
    else
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    // Needs two mask words, as the stencil states are numbered above 31.
    rs.Emit(&m_words, 2, RsDefaultUnit, 0);
}

// Fills info for the draw and sends the pass's blocks through the shadow. The info lists hold
// count - 1 entries, while blocks are applied for all count stages, so the empty last pair ends
// the cascade.
uint32_t DxShaderStage::ApplyPass (uint32_t pass, DxPassInfo * info) {
    ASSERT(pass < m_passCount);
    const uint32_t   count = m_stageCount[pass];
    const uint32_t * words = m_words.Ptr() + m_stateOffset[pass];
    const uint32_t   op    = words[0];
    info->psConstants     = nullptr;
    info->psConstantCount = 0;
    info->samplerCount    = count - 1;
    info->texCoordCount   = count - 1;
    for (uint32_t s = 0; s + 1 < count; ++s) {
        info->texCoords[s]    = words[PASS_WORDS + s];
        // The cast back to signed restores -1 for a stage without a layer, and likewise for the
        // transform below.
        info->samplerLayer[s] = (int32_t)words[PASS_WORDS + count + s];
        info->texTransform[s] = (int32_t)words[PASS_WORDS + 2 * count + s];
    }
    info->flags = words[1];

    DxContext * context = m_context;
    if (context->fogOn) {
        const bool forced = op < ARRSIZE(s_frameOps) && s_frameOps[op].hasFog;
        // Set on each pass while fog is on, also when nothing is forced; otherwise the colour
        // forced by an earlier pass would stay.
        DxShaderSetFogColor(context, forced ? s_frameOps[op].fog : context->fogColorArgb);
    }
    // Skips the header and the three lists: with two texture stages count is 3, and the blocks
    // start at word 3 + 9 = 12.
    const uint32_t * block = words + PASS_WORDS + 3 * count;
    for (uint32_t s = 0; s < count; ++s) {
        // The mask word plus one value per set bit gives the block's length, and so the start of
        // the next one.
        const uint32_t tssCount = 1 + MathBitCount(block[0]);
        DxShaderApplyTssBlock(context, s, tssCount, block);
        block += tssCount;
        const uint32_t samplerCount = 1 + MathBitCount(block[0]);
        DxShaderApplySamplerBlock(context, s, samplerCount, block);
        block += samplerCount;
    }
    DxShaderApplyRsBlock(context, 2 + MathBitCount(block[0]) + MathBitCount(block[1]), block);
    // A bound pixel shader would make the device ignore the texture stage states. The shadow is
    // updated along with the device so that the two keep agreeing.
    if (context->shadow.pixelShader) {
        DX_CHECK(context->device->SetPixelShader(nullptr));
        context->shadow.pixelShader = nullptr;
    }
    return 1;
}

// Reads the same words as ApplyPass but touches no device state, so it can be called before the
// pass is applied. The invalid program id says that the pass names no vertex program of its own.
void DxShaderStage::VertexNeeds (uint32_t pass, DxVertexNeeds * needs) {
    ASSERT(pass < m_passCount);
    const uint32_t   count = m_stageCount[pass];
    const uint32_t * words = m_words.Ptr() + m_stateOffset[pass];
    needs->programId     = DDI_INVALID_ID;
    needs->keyFlags      = words[2];
    needs->texCoordCount = count - 1;
    for (uint32_t s = 0; s + 1 < count; ++s)
        needs->texCoords[s] = words[PASS_WORDS + s];
}

} // namespace

// The object is returned even if no pass could be built, so callers have to ask IsValid. It is
// allocated with new and handed to the caller.
DxShader * DxShaderStageCreate (DxContext * context, uint32_t shaderId) {
    return new DxShaderStage(context, shaderId);
}

// Tests: a stage program's pass words (its lists and blocks), and its stage count.
const uint32_t * IDxShaderStageWords (DxShader * shader, uint32_t pass, uint32_t * stageCount, uint32_t * wordCount) {
    // The cast is unchecked: the shader must come from DxShaderStageCreate. The words returned
    // belong to it and last no longer than it does.
    DxShaderStage * stage = static_cast<DxShaderStage *>(shader);
    return stage->PassWords(pass, stageCount, wordCount);
}
