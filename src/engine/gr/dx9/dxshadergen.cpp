// The vertex-shader generator: a vs_1_1 program for the fixed-function state of a draw
// (selection key, vertex format, texture-coordinate words). Vectors that several steps
// share (world position, normals, eye direction...) are computed once, on first need,
// into temporaries; built-in constants take registers from c0 in order of first use,
// bones always start at c53; literal floats are gathered into def registers after the
// built-ins when the program is finished.
//
// vs_1_1 reads at most one constant register and one input register per instruction:
// where a step would read two, one of them goes through a temporary first.
#include <cstring>
#include <initializer_list>
#include "engine/gr/dx9/dxlocal.h"
#include "base/rtl/log.h"

namespace {

// Register types of the token format.
enum ERegType : uint32_t {
    REG_TEMP    = 0,
    REG_INPUT   = 1,
    REG_CONST   = 2,
    REG_ADDR    = 3,
    REG_RASTOUT = 4,        // 0 oPos, 1 oFog
    REG_ATTROUT = 5,        // oD0, oD1
    REG_TEXOUT  = 6,
};
enum EOpcode : uint32_t {
    OP_MOV = 1, OP_ADD = 2, OP_SUB = 3, OP_MAD = 4, OP_MUL = 5, OP_RCP = 6, OP_RSQ = 7, OP_DP3 = 8, OP_DP4 = 9,
    OP_MIN = 10, OP_MAX = 11, OP_SLT = 12, OP_M4X4 = 20, OP_M4X3 = 21, OP_M3X3 = 23, OP_DCL = 31, OP_DEF = 81,
};
const uint32_t VERSION_VS_11 = 0xFFFE0101;
const uint32_t END_TOKEN     = 0x0000FFFF;

// A provisional number this high cannot be mistaken for a real constant, since built-ins and bone
// rows stay far lower. The largest, 512 + 511 = 1023, still fits the 11 register bits of a token.
const uint32_t CONST_FLOAT_OFFSET = 512;    // literal k is register 512 + k until finished
const unsigned VS11_TEMPS         = 12;
const uint32_t BONES_REGISTER     = SHADER_MAX_VS_CONST;
const uint32_t NO_REG           = 0xFFFFFFFF;

// Inputs by register.
const uint32_t V_POSITION = 0, V_BLEND = 1, V_NORMAL = 2, V_TANGENT = 3, V_BINORMAL = 4, V_COLOR = 5, V_TEX0 = 7;

// Built-in constant ids and the registers each takes.
const uint32_t C_VIEW = 1, C_VIEW_PROJ = 2, C_WORLD = 3, C_WORLD_VIEW = 4, C_WORLD_VIEW_PROJ = 5, C_AMBIENT = 6,
    C_DIR_DIFFUSE = 7, C_DIR_DIR = 15, C_PT_DIFFUSE = 23, C_PT_POS = 31, C_TEX_TRANS = 39, C_CAMERA = 47,
    C_HAZE_HEIGHT = 51, C_HAZE_PARAMS = 52, C_BONES = 53;
// Matrices read by m4x4 need four consecutive registers and those read by m4x3 or m3x3 get three.
// Everything else is one vector. Bones do not come through here; Bone sizes them itself.
unsigned ConstSize (uint32_t id) {
    if (id == C_VIEW_PROJ || id == C_WORLD_VIEW_PROJ)
        return 4;
    if (id == C_VIEW || id == C_WORLD || id == C_WORLD_VIEW || (id >= C_TEX_TRANS && id < C_TEX_TRANS + 8))
        return 3;
    return 1;
}

// Swizzles: two bits per output component.
const uint32_t SW_XYZW = 0xE4, SW_X = 0x00, SW_Y = 0x55, SW_Z = 0xAA, SW_W = 0xFF, SW_WYZX = 0x27;
// Write masks.
const uint32_t M_X = 1, M_Y = 2, M_Z = 4, M_W = 8, M_XY = 3, M_XYZ = 7, M_ZW = 12, M_ALL = 15;

// A source operand, passed by value. The component helpers replace the swizzle instead of
// combining with it, and adding an offset steps to a following register, such as the next row of a
// matrix.
struct Src {
    uint32_t type;
    uint32_t reg;
    uint32_t swizzle;
    bool     negate;
    bool     relative;
    Src Swz (uint32_t s) const { Src r = *this; r.swizzle = s; return r; }
    Src X () const { return Swz(SW_X); }
    Src Y () const { return Swz(SW_Y); }
    Src Z () const { return Swz(SW_Z); }
    Src W () const { return Swz(SW_W); }
    Src operator- () const { Src r = *this; r.negate = !r.negate; return r; }
    Src operator+ (uint32_t offset) const { Src r = *this; r.reg += offset; return r; }
};
struct Dst {
    uint32_t type;
    uint32_t reg;
    uint32_t mask;
    Dst Mask (uint32_t m) const { Dst r = *this; r.mask = m; return r; }
};
Src In (uint32_t reg) { return Src{ REG_INPUT, reg, SW_XYZW, false, false }; }
Src Tmp (uint32_t reg) { return Src{ REG_TEMP, reg, SW_XYZW, false, false }; }
Dst TmpDst (uint32_t reg, uint32_t mask = M_ALL) { return Dst{ REG_TEMP, reg, mask }; }
const Dst O_POS = { REG_RASTOUT, 0, M_ALL };
const Dst O_FOG = { REG_RASTOUT, 1, M_X };
Dst OColor (uint32_t n, uint32_t mask = M_ALL) { return Dst{ REG_ATTROUT, n, mask }; }
Dst OTex (uint32_t n, uint32_t mask) { return Dst{ REG_TEXOUT, n, mask }; }

// The register type is split: its low three bits go to bits 28 to 30, its next two to bits 11 and
// 12. Constant 5 becomes 0xA0000005.
uint32_t RegBits (uint32_t type, uint32_t reg) {
    return 0x80000000 | (type & 7) << 28 | (type & 0x18) << 8 | reg;
}

// Builds one program and is then thrown away. Instructions are appended in the order the methods
// run, while shared vectors, constants and literals are recorded on first use. Finish can place
// the literals only after that, when the number of built-in registers is known.
class CShaderGen {
public:
    CShaderGen (TArray<uint32_t> * tokens, TArray<uint32_t> * bindings, uint32_t key, uint32_t fvf,
                uint32_t texCoordCount, const uint32_t texCoords[], uint32_t skinLimit)
        : m_tok(*tokens), m_bind(*bindings), m_key(key), m_fvf(fvf), m_texCount(texCoordCount),
          m_tex(texCoords), m_skinLimit(skinLimit) {
        for (uint32_t & reg : m_constReg)
            reg = NO_REG;
        // A position with one blend weight marks a skinned vertex. Positions and normals then go
        // through the bone matrix to world space first, where other vertices use the world
        // matrices directly.
        m_skinned = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1;
        m_packed  = (fvf & D3DFVF_TANGENT_FRAME) != 0;
        // A packed tangent frame includes a normal even when the normal bit is not set.
        m_normal  = m_packed || (fvf & D3DFVF_NORMAL);
    }
    bool Generate ();

private:
    // Registers
    uint32_t Temp ();
    // Accepts NO_REG, so callers can free an optional temporary without a test.
    void     Free (uint32_t reg) { if (reg != NO_REG) m_tempRegisters &= ~(1u << reg); }
    Src      Const (uint32_t id);
    Src      Bone (uint32_t row);
    Src      Lit (float value);
    // Instructions
    void     Op (uint32_t opcode, Dst dst, std::initializer_list<Src> srcs);
    void     Dcl (uint32_t usage, uint32_t index, uint32_t reg);
    void     Normalize (uint32_t reg);
    // Shared vectors
    Src      NormalIn ();
    Src      TangentIn ();
    Src      BinormalIn ();
    Src      FrameIn (uint32_t input, uint32_t * temp);
    Src      WorldPos ();
    Src      ViewPos ();
    Src      WorldNormal ();
    Src      ViewNormal ();
    Src      EyeDirWorld ();
    Src      HalfAngleWorld ();
    uint32_t ObjectSpace (Src world);
    uint32_t TangentSpace (Src object, bool negate);
    // Steps
    void     Lighting ();
    void     TexCoords ();
    Src      TexSource (uint32_t word, unsigned * components, uint32_t * temp);
    Src      Reflect (Src vector, uint32_t space);
    void     Haze ();
    bool     Finish ();

    TArray<uint32_t> & m_tok;
    TArray<uint32_t> & m_bind;
    uint32_t           m_key;
    uint32_t           m_fvf;
    uint32_t           m_texCount;
    const uint32_t *   m_tex;
    uint32_t           m_skinLimit;
    bool               m_skinned;
    bool               m_packed;
    bool               m_normal;
    bool               m_failed = false;

    uint32_t           m_tempRegisters = 0;
    uint32_t           m_constRegIndex = 0;
    uint32_t           m_constReg[SHADER_BUILT_IN_CONSTS];
    float              m_lit[CONST_FLOAT_OFFSET];
    unsigned           m_litCount = 0;
    // Positions into the token array as it stands before Finish inserts the def instructions.
    TArray<unsigned>   m_litRefs;                  // token positions of literal sources

    // Registers of the shared vectors, NO_REG until first needed. Once made, they are kept to the
    // end of the program, so each one lowers the number of temporaries left for the steps.
    uint32_t m_normalTemp = NO_REG, m_tangentTemp = NO_REG, m_binormalTemp = NO_REG;
    uint32_t m_worldPos = NO_REG, m_viewPos = NO_REG, m_worldNormal = NO_REG, m_viewNormal = NO_REG;
    uint32_t m_eyeDirWorld = NO_REG, m_halfAngleWorld = NO_REG, m_clipPos = NO_REG;
};

// Takes the lowest free register. On failure generation runs on with r0, and Generate reports the
// failure at the end.
uint32_t CShaderGen::Temp () {
    for (uint32_t reg = 0; reg < VS11_TEMPS; ++reg) {
        if (!(m_tempRegisters & (1u << reg))) {
            m_tempRegisters |= 1u << reg;
            return reg;
        }
    }
    // Past vs_1_1's temporaries: the program is refused, r0 keeps the stream well formed.
    m_failed = true;
    return 0;
}

// Returns the first register of a built-in constant and binds it on first use. An unskinned
// program starts with the world-view-projection matrix, which takes c0 to c3. A world matrix asked
// for next takes c4 to c6 and is bound as 4 | 3 << 16.
Src CShaderGen::Const (uint32_t id) {
    if (m_constReg[id] == NO_REG) {
        const unsigned size = ConstSize(id);
        if (m_constRegIndex + size > SHADER_MAX_VS_CONST)
            m_failed = true;
        m_constReg[id] = m_constRegIndex;
        m_constRegIndex += size;
        m_bind.Add(id);
        m_bind.Add(m_constReg[id] | size << 16);
    }
    return Src{ REG_CONST, m_constReg[id], SW_XYZW, false, false };
}

// A row of the vertex's bone matrix: c[a0.x + 53 + row].
Src CShaderGen::Bone (uint32_t row) {
    if (m_constReg[C_BONES] == NO_REG) {
        m_constReg[C_BONES] = BONES_REGISTER;
        m_bind.Add(C_BONES);
        // The binding covers three registers for each bone: a limit of 20 bones gives 60 registers
        // from c53. The running constant index is left alone, so Finish has to keep the literals
        // out of this range.
        m_bind.Add(BONES_REGISTER | 3 * m_skinLimit << 16);
    }
    return Src{ REG_CONST, BONES_REGISTER + row, SW_XYZW, false, true };
}

Src CShaderGen::Lit (float value) {
    unsigned index = 0;
    // The bits are compared, not the values, so 0.0 and -0.0 stay separate literals. Sharing equal
    // literals also matters for correctness: a mad with 0.5 twice reads just one constant
    // register.
    while (index < m_litCount && memcmp(&m_lit[index], &value, sizeof(value)))
        ++index;
    if (index == m_litCount) {
        if (m_litCount == ARRSIZE(m_lit)) {
            m_failed = true;
            index = 0;
        }
        else {
            m_lit[m_litCount++] = value;
        }
    }
    return Src{ REG_CONST, CONST_FLOAT_OFFSET + index, SW_XYZW, false, false };
}

// Arguments are evaluated before the call. A shared vector requested inside the braces therefore
// emits its own instructions first, ahead of the one that reads it.
void CShaderGen::Op (uint32_t opcode, Dst dst, std::initializer_list<Src> srcs) {
    m_tok.Add(opcode);
    m_tok.Add(RegBits(dst.type, dst.reg) | dst.mask << 16);
    for (const Src & src : srcs) {
        // The position is noted before the token is added, so it is the index this token will get.
        if (src.type == REG_CONST && src.reg >= CONST_FLOAT_OFFSET)
            m_litRefs.Add(m_tok.Count());
        m_tok.Add(RegBits(src.type, src.reg) | src.swizzle << 16 | (src.negate ? 1u << 24 : 0) |
            (src.relative ? 1u << 13 : 0));
    }
}

void CShaderGen::Dcl (uint32_t usage, uint32_t index, uint32_t reg) {
    m_tok.Add(OP_DCL);
    m_tok.Add(0x80000000 | usage | index << 16);
    m_tok.Add(RegBits(REG_INPUT, reg) | M_ALL << 16);
}

// reg.xyz = normalize(reg.xyz), w used as scratch.
void CShaderGen::Normalize (uint32_t reg) {
    // This overwrites w, so it must not be used on a register whose w is still needed, such as a
    // position with w = 1.
    Op(OP_DP3, TmpDst(reg, M_W), { Tmp(reg), Tmp(reg) });
    Op(OP_RSQ, TmpDst(reg, M_W), { Tmp(reg).W() });
    Op(OP_MUL, TmpDst(reg, M_XYZ), { Tmp(reg), Tmp(reg).W() });
}

// The packed frame arrives as colours: each vector is 2 v - 1, made once right after
// the skinning.
Src CShaderGen::FrameIn (uint32_t input, uint32_t * temp) {
    // A vector the format lacks reads as zero, never as an undeclared input.
    const uint32_t bit = input == V_NORMAL ? D3DFVF_NORMAL : input == V_TANGENT ? D3DFVF_TANGENT : D3DFVF_BITANGENT;
    if (!m_packed && !(m_fvf & bit))
        return Lit(0.0f);
    if (!m_packed)
        return In(input);
    if (*temp == NO_REG) {
        // 2.0 and -1.0 are the first literals after the skinning's two, so they share
        // one def register and the mad reads a single constant.
        *temp = Temp();
        // Maps 0 to -1, 0.5 to 0 and 1 to 1.
        Op(OP_MAD, TmpDst(*temp, M_XYZ), { In(input), Lit(2.0f), Lit(-1.0f) });
    }
    return Tmp(*temp);
}
Src CShaderGen::NormalIn () { return FrameIn(V_NORMAL, &m_normalTemp); }
Src CShaderGen::TangentIn () { return FrameIn(V_TANGENT, &m_tangentTemp); }
Src CShaderGen::BinormalIn () { return FrameIn(V_BINORMAL, &m_binormalTemp); }

Src CShaderGen::WorldPos () {
    if (m_worldPos == NO_REG) {
        m_worldPos = Temp();
        Op(OP_M4X3, TmpDst(m_worldPos, M_XYZ), { In(V_POSITION), m_skinned ? Bone(0) : Const(C_WORLD) });
        // m4x3 writes only xyz. Without w = 1, later products with this position would lose the
        // matrix translation.
        Op(OP_MOV, TmpDst(m_worldPos, M_W), { Lit(1.0f) });
    }
    return Tmp(m_worldPos);
}

Src CShaderGen::ViewPos () {
    if (m_viewPos == NO_REG) {
        // A skinned position exists only in world space after its bone matrix, so it needs the
        // view matrix alone. Otherwise the combined matrix does it in one step from the input.
        Src from = m_skinned ? WorldPos() : In(V_POSITION);
        m_viewPos = Temp();
        Op(OP_M4X3, TmpDst(m_viewPos, M_XYZ), { from, m_skinned ? Const(C_VIEW) : Const(C_WORLD_VIEW) });
        Op(OP_MOV, TmpDst(m_viewPos, M_W), { Lit(1.0f) });
    }
    return Tmp(m_viewPos);
}

Src CShaderGen::WorldNormal () {
    if (!m_normal)
        return Lit(0.0f);
    if (m_worldNormal == NO_REG) {
        const Src normal = NormalIn();
        m_worldNormal = Temp();
        // Only the 3x3 part is applied, so translation does not touch the normal. The
        // normalization afterwards removes a uniform scale.
        Op(OP_M3X3, TmpDst(m_worldNormal, M_XYZ), { normal, m_skinned ? Bone(0) : Const(C_WORLD) });
        Normalize(m_worldNormal);
    }
    return Tmp(m_worldNormal);
}

Src CShaderGen::ViewNormal () {
    if (!m_normal)
        return Lit(0.0f);
    if (m_viewNormal == NO_REG) {
        const Src from = m_skinned ? WorldNormal() : NormalIn();
        m_viewNormal = Temp();
        Op(OP_M3X3, TmpDst(m_viewNormal, M_XYZ), { from, m_skinned ? Const(C_VIEW) : Const(C_WORLD_VIEW) });
        Normalize(m_viewNormal);
    }
    return Tmp(m_viewNormal);
}

Src CShaderGen::EyeDirWorld () {
    if (m_eyeDirWorld == NO_REG) {
        const Src position = WorldPos();
        m_eyeDirWorld = Temp();
        // Points from the vertex towards the camera.
        Op(OP_SUB, TmpDst(m_eyeDirWorld, M_XYZ), { Const(C_CAMERA), position });
        Normalize(m_eyeDirWorld);
    }
    return Tmp(m_eyeDirWorld);
}

Src CShaderGen::HalfAngleWorld () {
    if (m_halfAngleWorld == NO_REG) {
        const Src eye = EyeDirWorld();
        m_halfAngleWorld = Temp();
        // Subtracting the light's direction of travel adds the direction towards the light. Only
        // the first directional light is used.
        Op(OP_SUB, TmpDst(m_halfAngleWorld, M_XYZ), { eye, Const(C_DIR_DIR) });
        Normalize(m_halfAngleWorld);
    }
    return Tmp(m_halfAngleWorld);
}

// A world-space direction into object space through the rows of the world (or bone)
// matrix; the direction must not be a constant, the rows are. Returns a new temporary.
uint32_t CShaderGen::ObjectSpace (Src world) {
    const uint32_t out = Temp();
    // Summing the rows weighted by the vector's components multiplies by the transposed matrix,
    // which for a pure rotation is its inverse. A scale in the matrix stays in the result.
    const Src row = m_skinned ? Bone(0) : Const(C_WORLD);
    Op(OP_MUL, TmpDst(out, M_XYZ), { row, world.X() });
    Op(OP_MAD, TmpDst(out, M_XYZ), { row + 1, world.Y(), Tmp(out) });
    Op(OP_MAD, TmpDst(out, M_XYZ), { row + 2, world.Z(), Tmp(out) });
    return out;
}

// An object-space vector (a temporary, replaced) projected on tangent, binormal, normal.
uint32_t CShaderGen::TangentSpace (Src object, bool negate) {
    // The caller gives up the object-space temporary: it is freed below and must not be read
    // afterwards.
    const Src v = negate ? -object : object;
    const uint32_t out = Temp();
    Op(OP_DP3, TmpDst(out, M_X), { TangentIn(), v });
    Op(OP_DP3, TmpDst(out, M_Y), { BinormalIn(), v });
    Op(OP_DP3, TmpDst(out, M_Z), { NormalIn(), v });
    Normalize(out);
    Free(object.reg);
    return out;
}

//===========================================================================
// Colour outputs
//===========================================================================
void CShaderGen::Lighting () {
    // Bit 8 of the key asks for oD0 and bit 9 for oD1. Vertex colours take precedence over
    // lighting, and a vertex without a normal gets plain white, as there is nothing to light.
    const bool diffuse = (m_key >> 8) & 1;
    const bool dual    = (m_key >> 9) & 1;
    if (!diffuse && !dual)
        return;
    if (m_fvf & D3DFVF_DIFFUSE) {
        if (diffuse)
            Op(OP_MOV, OColor(0), { In(V_COLOR) });
        if (dual)
            Op(OP_MOV, OColor(1), { In(V_COLOR) });
        return;
    }
    if (!m_normal) {
        if (diffuse)
            Op(OP_MOV, OColor(0), { Lit(1.0f) });
        if (dual)
            Op(OP_MOV, OColor(1), { Lit(1.0f) });
        return;
    }
    const bool     facing    = (m_key >> 10) & 1;
    const bool     wrap      = (m_key >> 11) & 1;
    const bool     halve     = (m_key >> 12) & 1;
    const uint32_t dirCount  = m_key & 7;
    const uint32_t ptCount   = (m_key >> 3) & 7;
    const Src      normal    = WorldNormal();

    uint32_t nv = NO_REG;
    if (facing) {
        const Src eye = EyeDirWorld();
        nv = Temp();
        Op(OP_DP3, TmpDst(nv, M_X), { eye, normal });
    }
    // With both outputs, the first directional light goes to accum, which starts at zero, while
    // the ambient colour and all other lights go to accumDual. With one output, its accumulator
    // starts from the ambient colour.
    const uint32_t accum     = diffuse ? Temp() : NO_REG;
    const uint32_t accumDual = dual ? Temp() : NO_REG;
    if (diffuse && dual) {
        Op(OP_MOV, TmpDst(accum), { Lit(0.0f) });
        Op(OP_MOV, TmpDst(accumDual), { Const(C_AMBIENT) });
    }
    else {
        Op(OP_MOV, TmpDst(diffuse ? accum : accumDual), { Const(C_AMBIENT) });
    }
    // Facing ratio or the cosine clamped at 0.
    auto shade = [&] (Dst t) {
        // Works on the single component named by the mask: x for directional lights, y for point
        // lights.
        const Src ts = Tmp(t.reg).Swz(t.mask == M_X ? SW_X : SW_Y);
        if (facing)
            Op(OP_MUL, t, { ts, Tmp(nv).X() });
        else
            Op(OP_MAX, t, { ts, Lit(0.0f) });
    };

    // Without oD0 there is no accumulator for light 0, so the loop starts at 1. With both outputs
    // and three lights, light 0 goes to accum and lights 1 and 2 to accumDual.
    for (uint32_t n = diffuse ? 0 : 1; n < dirCount; ++n) {
        const uint32_t target = dual && n > 0 ? accumDual : accum;
        const uint32_t t = Temp();
        Op(OP_DP3, TmpDst(t, M_X), { normal, -Const(C_DIR_DIR + n) });
        if (wrap) {
            // Scales and squares the cosine so that light reaches around the edge: -1 gives 0, 0
            // gives 0.25 and 1 gives 1.
            Op(OP_MAD, TmpDst(t, M_X), { Tmp(t).X(), Lit(0.5f), Lit(0.5f) });
            Op(OP_MUL, TmpDst(t, M_X), { Tmp(t).X(), Tmp(t).X() });
        }
        shade(TmpDst(t, M_X));
        Op(OP_MAD, TmpDst(target), { Tmp(t).X(), Const(C_DIR_DIFFUSE + n), Tmp(target) });
        Free(t);
    }
    for (uint32_t n = 0; n < ptCount; ++n) {
        const uint32_t target = dual ? accumDual : accum;
        const Src position = WorldPos();
        const uint32_t l = Temp();
        const uint32_t s = Temp();           // x: 1 / d, y: the light's term, z: d, w: in range
        Op(OP_SUB, TmpDst(l, M_XYZ), { Const(C_PT_POS + n), position });
        Op(OP_DP3, TmpDst(s, M_X), { Tmp(l), Tmp(l) });
        Op(OP_RSQ, TmpDst(s, M_X), { Tmp(s).X() });
        Op(OP_MUL, TmpDst(l, M_XYZ), { Tmp(l), Tmp(s).X() });
        Op(OP_DP3, TmpDst(s, M_Y), { normal, Tmp(l) });
        shade(TmpDst(s, M_Y));
        // The term falls off with the inverse distance, scaled by the w of the light's position.
        // At distance 4 with w = 2 the factor is 0.5.
        Op(OP_MUL, TmpDst(s, M_Y), { Tmp(s).Y(), Tmp(s).X() });
        Op(OP_MUL, TmpDst(s, M_Y), { Tmp(s).Y(), Const(C_PT_POS + n).W() });
        Op(OP_RCP, TmpDst(s, M_Z), { Tmp(s).X() });
        // Gives 1 while the distance is below the w of the light's colour and 0 from there on, so
        // the light ends abruptly at its range. For a range of 10, distance 4 passes and distance
        // 10 does not.
        Op(OP_SLT, TmpDst(s, M_W), { Tmp(s).Z(), Const(C_PT_DIFFUSE + n).W() });
        Op(OP_MUL, TmpDst(s, M_Y), { Tmp(s).Y(), Tmp(s).W() });
        Op(OP_MAD, TmpDst(target), { Tmp(s).Y(), Const(C_PT_DIFFUSE + n), Tmp(target) });
        Free(s);
        Free(l);
    }

    auto output = [&] (Dst out, Src value) {
        if (halve)
            Op(OP_MUL, out, { value, Lit(0.5f) });
        else
            Op(OP_MOV, out, { value });
    };
    if (!dual) {
        // Only the colour is subject to halving; alpha is written separately and stays 1.
        output(OColor(0, M_XYZ), Tmp(accum));
        Op(OP_MOV, OColor(0, M_W), { Lit(1.0f) });
    }
    else {
        if (diffuse) {
            if (dirCount + ptCount == 1) {
                output(OColor(0), Tmp(accum));
            }
            else {
                // oD1 still needs the second accumulator whole.
                const uint32_t t = Temp();
                // Keeps just the negative part of the second accumulator and adds it to the first.
                // With -0.2 in the second and 0.5 in the first, oD0 starts from 0.3; a positive
                // second value changes nothing.
                Op(OP_MIN, TmpDst(t), { Tmp(accumDual), Lit(0.0f) });
                Op(OP_ADD, TmpDst(accum), { Tmp(accum), Tmp(t) });
                Free(t);
                output(OColor(0), Tmp(accum));
            }
        }
        output(OColor(1, M_XYZ), Tmp(accumDual));
        Op(OP_MOV, OColor(1, M_W), { Lit(1.0f) });
    }
    Free(accum);
    Free(accumDual);
    Free(nv);
}

//===========================================================================
// Texture coordinates
//===========================================================================
// R = -V - 2 ((-V) . N) N, with N the normal of V's space (v0 in object space).
Src CShaderGen::Reflect (Src vector, uint32_t space) {
    Src normal;
    switch (space) {
        case 0: normal = In(V_POSITION); break;
        case 2: normal = ViewNormal(); break;
        case 3: normal = WorldNormal(); break;
        default: normal = Lit(0.0f); break;     // tangent space: (0, 0, 1)
    }
    const uint32_t r = Temp();
    if (space == 1) {
        // N = (0, 0, 1): R = -V - 2 (-V.z) N
        Op(OP_MOV, TmpDst(r, M_XYZ), { -vector });
        Op(OP_ADD, TmpDst(r, M_Z), { Tmp(r).Z(), vector.Z() });
        Op(OP_ADD, TmpDst(r, M_Z), { Tmp(r).Z(), vector.Z() });
        return Tmp(r);
    }
    // Two inputs in one instruction are not allowed: V goes through r first.
    Src v = vector;
    if (v.type == REG_INPUT || v.type == REG_CONST) {
        Op(OP_MOV, TmpDst(r, M_XYZ), { v });
        v = Tmp(r);
    }
    // The dot product goes into w because xyz may be holding V, which the last instruction still
    // reads.
    Op(OP_DP3, TmpDst(r, M_W), { -v, normal });
    Op(OP_ADD, TmpDst(r, M_W), { Tmp(r).W(), Tmp(r).W() });
    Op(OP_MAD, TmpDst(r, M_XYZ), { -Tmp(r).W(), normal, -v });
    return Tmp(r);
}

// The source vector of a word, its component count and the temporary that holds it
// (NO_REG when it is an input or a shared vector).
Src CShaderGen::TexSource (uint32_t word, unsigned * components, uint32_t * temp) {
    const uint32_t source = word & TEXGEN_SOURCE_MASK;
    const uint32_t space  = (word >> TEXGEN_SPACE_SHIFT) & 0xF;
    *components = 2;
    *temp       = NO_REG;
    // Sources 0 to 7 are the vertex's own coordinate sets. TexCoords has already turned away sets
    // that the format lacks.
    if (source < 8)
        return In(V_TEX0 + source);
    const uint32_t coordIndex = source;
    if (coordIndex > 13)
        ASSERT_SWITCH(coordIndex);
    if ((source == 8 && space == 1) || source == 9 || source == 10)
        *components = 3;
    // Spaces above 3 name nothing: they must not alias another kind's cases.
    switch (space < 4 ? source * 4 + space : 0) {
        case 8 * 4 + 1: {           // eye vector, tangent space
            const Src eye = EyeDirWorld();
            return Tmp(*temp = TangentSpace(Tmp(ObjectSpace(eye)), true));
        }
        case 8 * 4 + 2: {           // eye vector, view space
            // In view space the eye is at the origin, so the eye vector is the negated, normalized
            // position. It gets a temporary of its own because the shared view position must stay
            // unscaled for the haze depth.
            const Src position = ViewPos();
            *temp = Temp();
            Op(OP_DP3, TmpDst(*temp, M_W), { position, position });
            Op(OP_RSQ, TmpDst(*temp, M_W), { Tmp(*temp).W() });
            Op(OP_MUL, TmpDst(*temp, M_XYZ), { -position, Tmp(*temp).W() });
            return Tmp(*temp);
        }
        // Shared vectors are returned with temp left at NO_REG. That keeps TexCoords from freeing
        // a register that later words or the haze may still read.
        case 8 * 4 + 3: return EyeDirWorld();
        case 9 * 4 + 1: {
            const Src half = HalfAngleWorld();
            return Tmp(*temp = TangentSpace(Tmp(ObjectSpace(half)), false));
        }
        case 9 * 4 + 2: {           // the world half-angle turned into view space
            const Src half = HalfAngleWorld();
            *temp = Temp();
            Op(OP_M3X3, TmpDst(*temp, M_XYZ), { half, Const(C_VIEW) });
            return Tmp(*temp);
        }
        case 9 * 4 + 3: return HalfAngleWorld();
        case 10 * 4 + 0:
        case 10 * 4 + 1:
        case 10 * 4 + 3: {          // -light direction, read through a temporary
            const uint32_t light = Temp();
            Op(OP_MOV, TmpDst(light, M_XYZ), { -Const(C_DIR_DIR) });
            if (space == 3)
                return Tmp(*temp = light);
            const uint32_t object = ObjectSpace(Tmp(light));
            // ObjectSpace returned a new register, so the light's copy can go. TangentSpace in
            // turn frees the object-space one.
            Free(light);
            if (space == 0)
                return Tmp(*temp = object);
            return Tmp(*temp = TangentSpace(Tmp(object), false));
        }
        case 11 * 4 + 0: return NormalIn();
        case 11 * 4 + 1:
            *temp = Temp();
            // The normal in its own tangent space is (0, 0, 1), here with w = 1.
            Op(OP_MOV, TmpDst(*temp, M_XY), { Lit(0.0f) });
            Op(OP_MOV, TmpDst(*temp, M_ZW), { Lit(1.0f) });
            return Tmp(*temp);
        case 11 * 4 + 2: return ViewNormal();
        case 11 * 4 + 3: return WorldNormal();
        case 12 * 4 + 0:
        case 12 * 4 + 1: return In(V_POSITION);
        case 12 * 4 + 2: return ViewPos();
        case 12 * 4 + 3: return WorldPos();
        default:
            if (source == 13) {     // projected depth, any space
                *temp = Temp();
                // Divides clip z by clip w. Generate has kept the clip position in a temporary for
                // this, having looked for source 13 beforehand.
                Op(OP_RCP, TmpDst(*temp, M_X), { Tmp(m_clipPos).W() });
                Op(OP_MUL, TmpDst(*temp, M_X), { Tmp(m_clipPos).Z(), Tmp(*temp).X() });
                return Tmp(*temp);
            }
            LogMsg(2, "Unhandled vector / space combination %u, %u.", source, space);
            return Lit(0.0f);
    }
}

void CShaderGen::TexCoords () {
    const unsigned sets = DxFvfTexCount(m_fvf);
    // Texture and colour outputs are counted separately, and each word uses up one of them in
    // order.
    uint32_t texOut = 0, colorOut = 0;
    for (uint32_t i = 0; i < m_texCount; ++i) {
        const uint32_t word    = m_tex[i];
        const bool     toColor = word != TEXGEN_NONE && (word & TEXGEN_TO_COLOR);
        // A word without a usable source still writes zeros, which keeps later words on their
        // outputs. With the words set 0, none, set 1, the last goes to oT2 and not to oT1.
        if (word == TEXGEN_NONE || ((word & TEXGEN_SOURCE_MASK) < 8 && (word & TEXGEN_SOURCE_MASK) >= sets)) {
            if (toColor)
                Op(OP_MOV, OColor(colorOut++, M_XY), { Lit(0.0f) });
            else
                Op(OP_MOV, OTex(texOut++, M_XY), { Lit(0.0f) });
            continue;
        }
        unsigned components = 0;
        uint32_t temp       = NO_REG;
        Src      v          = TexSource(word, &components, &temp);
        if (v.type == REG_CONST) {
            // A constant stand-in: later steps pair it with literals of their own.
            temp = Temp();
            Op(OP_MOV, TmpDst(temp), { v });
            v = Tmp(temp);
        }
        if (word & TEXGEN_THREE)
            components = 3;
        if (word & TEXGEN_REFLECT) {
            const Src r = Reflect(v, (word >> TEXGEN_SPACE_SHIFT) & 0xF);
            Free(temp);
            temp = r.reg;
            v = r;
            components = 3;
        }
        if (word & TEXGEN_SPHERE) {
            const uint32_t t = Temp();
            // Maps -1..1 to 0..1 with y flipped, so (1, 1) becomes (1, 0).
            Op(OP_MAD, TmpDst(t, M_X), { v.X(), Lit(0.5f), Lit(0.5f) });
            Op(OP_MAD, TmpDst(t, M_Y), { -v.Y(), Lit(0.5f), Lit(0.5f) });
            Free(temp);
            temp = t;
            v = Tmp(t);
            components = 2;
        }
        if (word & (TEXGEN_MATRIX_2D | TEXGEN_MATRIX_3D)) {
            const bool     threeD = (word & TEXGEN_MATRIX_3D) != 0;
            const uint32_t u = Temp();
            // The vector is copied because every row needs the unchanged input. A 2D input becomes
            // (x, y, 1, 1), so an offset works from the third or the fourth column; a 3D input
            // becomes (x, y, z, 1).
            Op(OP_MOV, TmpDst(u, threeD ? M_XYZ : M_XY), { v });
            Op(OP_MOV, TmpDst(u, threeD ? M_W : M_ZW), { Lit(1.0f) });
            Free(temp);
            // The matrix is chosen by the word's position and not by its output number, so words
            // sent to colours do not shift the matrices of those after them.
            const Src      rows  = Const(C_TEX_TRANS + i);
            const bool     third = (word & TEXGEN_FOUR) || (threeD && components == 3);
            const uint32_t out   = Temp();
            Op(OP_DP4, TmpDst(out, M_X), { Tmp(u), rows });
            Op(OP_DP4, TmpDst(out, M_Y), { Tmp(u), rows + 1 });
            if (third)
                Op(OP_DP4, TmpDst(out, M_ZW), { Tmp(u), rows + 2 });
            Free(u);
            temp = out;
            v = Tmp(out);
            components = third && !(word & TEXGEN_FOUR) ? 3 : 2;
        }
        if (toColor) {
            // Colour outputs hold only 0 to 1, so a vector of -1..1 is scaled and shifted to fit:
            // -1 becomes 0, and 0 becomes 0.5.
            Op(OP_MAD, OColor(colorOut++), { (word & TEXGEN_COLOR_WYZX) ? v.Swz(SW_WYZX) : v, Lit(0.5f), Lit(0.5f) });
        }
        else {
            const uint32_t mask = (word & TEXGEN_FOUR) ? M_ALL : components == 3 ? M_XYZ : M_XY;
            Op(OP_MOV, OTex(texOut++, mask), { v });
        }
        // Does nothing when the vector was an input or a shared one.
        Free(temp);
    }
}

//===========================================================================
// Haze
//===========================================================================
void CShaderGen::Haze () {
    const uint32_t hazeMode = (m_key >> SHADER_HAZE_SHIFT) & 3;
    if (hazeMode == SHADER_HAZE_NONE)
        return;
    if (hazeMode > 1)
        ASSERT_SWITCH(hazeMode);
    Src      depth;
    uint32_t depthTemp = NO_REG;
    // Haze runs after the other steps, so a view position they needed can be reused. Otherwise one
    // dp4 with the matrix's third row yields the depth without transforming the whole position.
    if (m_viewPos != NO_REG) {
        depth = Tmp(m_viewPos).Z();
    }
    else {
        const Src from = m_skinned ? WorldPos() : In(V_POSITION);
        depthTemp = Temp();
        Op(OP_DP4, TmpDst(depthTemp, M_Z), { from, (m_skinned ? Const(C_VIEW) : Const(C_WORLD_VIEW)) + 2 });
        depth = Tmp(depthTemp).Z();
    }
    // Constants bind in the order the program first reads them: the world position's
    // matrix comes before the haze's own.
    const Src world  = hazeMode == 1 ? WorldPos() : Src{};
    const Src params = Const(C_HAZE_PARAMS);
    if (hazeMode == 0) {
        // The factor falls linearly with depth: z = 0.01 and w = 1 give 0.5 at depth 50. Reading
        // two components of one constant register counts as one register.
        Op(OP_MAD, O_FOG, { -depth, params.Z(), params.W() });
    }
    else {
        const Src height = Const(C_HAZE_HEIGHT);
        const uint32_t t = Temp();
        Op(OP_MAD, TmpDst(t, M_X), { -depth, params.Z(), params.W() });
        Op(OP_MAD, TmpDst(t, M_Y), { -world.Z(), height.Z(), height.W() });
        // The literal 1.0 and grHazeHeight are two constant registers: 1.0 goes first.
        Op(OP_MOV, TmpDst(t, M_Z), { Lit(1.0f) });
        Op(OP_MAD, TmpDst(t, M_Z), { -depth, height.Y(), Tmp(t).Z() });
        // The smaller of the depth and height ramps wins, but not below 1 - depth * height.y.
        // Ramps of 0.3 and 0.8 give 0.3; with height.y = 0.002 at depth 200 the floor is 0.6, and
        // that is the result.
        Op(OP_MIN, TmpDst(t, M_X), { Tmp(t).X(), Tmp(t).Y() });
        Op(OP_MAX, O_FOG, { Tmp(t).X(), Tmp(t).Z() });
        Free(t);
    }
    Free(depthTemp);
}

//===========================================================================
// Finishing: literals become def registers after the built-ins.
//===========================================================================
bool CShaderGen::Finish () {
    // Padding cannot run past the array, as its size of 512 is itself a multiple of four.
    while (m_litCount % 4)
        m_lit[m_litCount++] = 0.0f;
    const uint32_t litRegs = m_litCount / 4;
    const uint32_t first   = m_constRegIndex;
    // Bones start at c53: literals must end below them.
    const uint32_t limit = m_constReg[C_BONES] != NO_REG ? BONES_REGISTER : CONST_FLOAT_OFFSET;
    if (first + litRegs > limit)
        return false;
    static const uint32_t s_replicate[4] = { SW_X, SW_Y, SW_Z, SW_W };
    // References must be patched before the defs go in, because inserting tokens shifts the
    // recorded positions. With 7 built-in registers, literal 5 becomes c8.y: 7 + 5 / 4 = 8, and
    // the remainder 1 selects y.
    for (unsigned ref = 0; ref < m_litRefs.Count(); ++ref) {
        uint32_t &     token = m_tok[m_litRefs[ref]];
        const uint32_t index = (token & 0x7FF) - CONST_FLOAT_OFFSET;
        const uint32_t swz   = s_replicate[index % 4];
        // Only the register number and swizzle are replaced; a negate flag set on the source
        // survives.
        token = (token & ~0x00FF07FFu) | (first + index / 4) | swz << 16;
    }
    for (uint32_t reg = 0; reg < litRegs; ++reg) {
        // The defs go right after the version token, ahead of the declarations. Each takes six
        // words: opcode, destination and four floats.
        uint32_t * def = m_tok.InsertAt(1 + 6 * reg);
        *def = OP_DEF;
        for (unsigned word = 1; word < 6; ++word)
            m_tok.InsertAt(1 + 6 * reg + word);
        m_tok[1 + 6 * reg + 1] = RegBits(REG_CONST, first + reg) | M_ALL << 16;
        memcpy(m_tok.At(1 + 6 * reg + 2), &m_lit[4 * reg], 4 * sizeof(float));
    }
    return true;
}

bool CShaderGen::Generate () {
    m_tok.Clear();
    m_tok.SetCountGrow(512, 0);
    m_tok.Add(VERSION_VS_11);

    Dcl(D3DDECLUSAGE_POSITION, 0, V_POSITION);
    if (m_skinned)
        Dcl(D3DDECLUSAGE_BLENDINDICES, 0, V_BLEND);
    if (m_normal)
        Dcl(D3DDECLUSAGE_NORMAL, 0, V_NORMAL);
    if (m_fvf & (D3DFVF_TANGENT | D3DFVF_TANGENT_FRAME))
        Dcl(D3DDECLUSAGE_TANGENT, 0, V_TANGENT);
    if (m_fvf & (D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME))
        Dcl(D3DDECLUSAGE_BINORMAL, 0, V_BINORMAL);
    if (m_fvf & D3DFVF_DIFFUSE)
        Dcl(D3DDECLUSAGE_COLOR, 0, V_COLOR);
    const unsigned sets = DxFvfTexCount(m_fvf);
    for (unsigned set = 0; set < sets; ++set)
        Dcl(D3DDECLUSAGE_TEXCOORD, set, V_TEX0 + set);

    if (m_skinned) {
        // The group index arrives as a colour's byte, b / 255: 765 = 3 x 255 gives three
        // registers per bone, and the quarter keeps a0.x on the bone's first row whether
        // the device rounds or truncates.
        const uint32_t t = Temp();
        // For bone 4, 4 / 255 * 765 = 12, and with the quarter 12.25. That puts 12 in a0.x, and
        // the bone's rows are c65 to c67.
        Op(OP_MUL, TmpDst(t, M_X), { In(V_BLEND).Z(), Lit(765.0f) });
        Op(OP_ADD, TmpDst(t, M_X), { Tmp(t).X(), Lit(0.25f) });
        Op(OP_MOV, Dst{ REG_ADDR, 0, M_X }, { Tmp(t).X() });
        Free(t);
    }

    if (m_packed) {
        // This has to precede any other use of a literal. If a skinned world position came first,
        // its 1.0 would be literal 2, leaving 2.0 as literal 3 and -1.0 as literal 4, in two
        // different def registers that one mad may not read.
        TangentIn();
        BinormalIn();
        NormalIn();
    }

    bool projectedDepth = false;
    // Looked up before the position is written, because oPos cannot be read back. The clip
    // position goes to a temporary first if some word needs its depth.
    for (uint32_t i = 0; i < m_texCount; ++i)
        projectedDepth |= m_tex[i] != TEXGEN_NONE && (m_tex[i] & TEXGEN_SOURCE_MASK) == 13;
    Dst position = O_POS;
    if (projectedDepth) {
        m_clipPos = Temp();
        position = TmpDst(m_clipPos);
    }
    if (m_skinned)
        Op(OP_M4X4, position, { WorldPos(), Const(C_VIEW_PROJ) });
    else
        Op(OP_M4X4, position, { In(V_POSITION), Const(C_WORLD_VIEW_PROJ) });
    if (projectedDepth)
        Op(OP_MOV, O_POS, { Tmp(m_clipPos) });

    Lighting();
    if (m_texCount)
        TexCoords();
    Haze();
    m_tok.Add(END_TOKEN);
    // A failure does not stop generation early, so tokens and bindings may be filled even when
    // this returns false. They must not be used then.
    return Finish() && !m_failed;
}

} // namespace

bool DxShaderGenGenerate (TArray<uint32_t> * tokens, TArray<uint32_t> * bindings, uint32_t key, uint32_t fvf,
                          uint32_t texCoordCount, const uint32_t texCoords[], uint32_t skinLimit) {
    ASSERT(texCoordCount <= SHADER_TEXGEN_MAX);
    // The caller may retry with a simpler key and the same arrays, so bindings of the earlier
    // attempt are dropped here; Generate does the same for the tokens.
    bindings->Clear();
    CShaderGen gen(tokens, bindings, key, fvf, texCoordCount, texCoords, skinLimit);
    return gen.Generate();
}
