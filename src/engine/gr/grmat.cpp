// Materials: texture sets, the layered, multi-pass and programmable shaders, the
// material objects that join them, and the call-backs through which the driver reads
// texture ids and stage records. Every piece is shared by content.
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtexlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/prop.h"

namespace {

// Builds materials out of a texture set and a shader, and hands out an existing object whenever an
// equal one is registered. A create function turns its arrays into a candidate shader, hashes it
// and passes it to ShaderFindOrAdd; the texture set and then the material go through the same
// find-or-add step. References move along this path: the material takes over those of its set and
// shader, and the handle replaces the material's creation reference. When drawing,
// IGrMaterialGetDrawInfo gives out ids, and the driver returns with them to DdiShaderGetStage and
// DdiTextureSetGetTextures. Destructors take objects out of their tables under the stored hash, so
// that hash must stay the one used for adding.
const char MATERIAL_HANDLE_NAME[] = "HGrMaterial";
// Fills the array and transform fields of records that read no texture. It is a positive number,
// so a plain ">= 0" test accepts it; code that derives ranges from finished records has to exclude
// it or skip those records first.
const int32_t NO_SOURCE = 0x7FFFFFFF;

// Tables of the kinds made here, built on first use.
struct GrMaterialTables {
    TGrContentTable<CIGrTextureSet> textureSets;
    TGrContentTable<CIGrShader>     layered;
    TGrContentTable<CIGrShader>     multiPass;
    TGrContentTable<CIGrShader>     programmable;
    TGrContentTable<CIGrMaterial>   materials;
    // Kept apart from the other materials because they are matched differently:
    // IGrMaterialFindOrAdd ignores the sort order of binary materials.
    TGrContentTable<CIGrMaterial>   binaryMaterials;
};

GrMaterialTables & Tables () {
    static GrMaterialTables s_tables;
    return s_tables;
}

// Binary shaders have no table here and end in the assertion, so callers must test for that kind
// first, as the CIGrShader destructor does.
TGrContentTable<CIGrShader> & ShaderTable (EGrShaderKind kind) {
    switch (kind) {
        case GR_SHADER_LAYERED:      return Tables().layered;
        case GR_SHADER_MULTI_PASS:   return Tables().multiPass;
        case GR_SHADER_PROGRAMMABLE: return Tables().programmable;
        default:                     ASSERT_SWITCH(kind);
    }
}

// Hashes the elements as raw bytes. An array of pointers is therefore hashed by address, and a
// record type must have every field set before it gets here.
template <class T>
uint32_t HashArray (uint32_t hash, const TArray<T> & array) {
    return IGrMaterialHash(hash, array.Ptr(), array.Bytes());
}

// Compares bytes, so pointers match by identity and not by what they point to. Two empty arrays
// are equal without looking at their storage.
template <class T>
bool SameArray (const TArray<T> & a, const TArray<T> & b) {
    return a.Count() == b.Count() && (!a.Count() || !memcmp(a.Ptr(), b.Ptr(), a.Bytes()));
}

//===========================================================================
// Shaders
//===========================================================================
class CIGrLayeredShader : public CIGrShader {
public:
    CIGrLayeredShader () : CIGrShader(GR_SHADER_LAYERED) {}
    // Nothing is stored per pass for this kind: each call compiles the requested pass again from
    // the layer ops and flags.
    uint32_t GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) override;
};

class CIGrMultiPassShader : public CIGrShader {
public:
    CIGrMultiPassShader () : CIGrShader(GR_SHADER_MULTI_PASS) {}
    uint32_t GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) override;
};

// Keeps its records in arrays of its own and not in m_data, which stays unset for this kind. The
// records of a pass are its texture records followed by one end record.
class CIGrProgramShader : public CIGrShader {
public:
    CIGrProgramShader () : CIGrShader(GR_SHADER_PROGRAMMABLE) {}
    ~CIGrProgramShader () override;
    uint32_t GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) override;

    // Each entry owns a reference that the destructor releases; creation asserts that none is
    // null.
    TArray<CIGrMaterialProgram *> m_pixelPrograms;
    TArray<CIGrMaterialProgram *> m_vertexPrograms;     // entries may be null
    TArray<DdiStage>              m_stages;
    // Records per pass with the end record included: a pass with 2 textures counts 3, and a pass
    // without textures counts 1.
    TArray<uint32_t>              m_textureCounts;
};

uint32_t CIGrLayeredShader::GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) {
    const CIGrShaderData & data = *m_data;
    const char * failure;
    // After success stageCounts[pass] is the number of records written, and the rest of this
    // method relies on it.
    const EGrStageResult result = IGrStageCompile(data.m_texOp.Count(), data.m_texOp.Ptr(), data.m_texFlags.Ptr(),
        pass, stageCounts, stages, last, &failure);
    switch (result) {
        case GR_STAGE_OK:
            break;
        case GR_STAGE_NO_PASS:
            return 0;
        case GR_STAGE_BROKEN:
            ErrAssert(failure, __FILE__, __LINE__);
            break;
        default:
            ASSERT_SWITCH(result);
    }
    IGrShaderCompleteStages(stages, stageCounts[pass]);
    for (uint32_t i = 0; i < stageCounts[pass]; ++i) {
        DdiStage & stage = stages[i];
        // A record without a layer has nothing to look up in the per-layer arrays, and a negative
        // index must not reach them.
        if (stage.layer < 0) {
            stage.texArray = NO_SOURCE;
            stage.transform = -1;
            continue;
        }
        ASSERT((uint32_t)stage.layer < data.m_texArray.Count());
        // The compiled record names only its layer; the texture source and the transform come from
        // the arrays the material was created with.
        stage.texArray = data.m_texArray[stage.layer];
        stage.transform = data.m_texTransform[stage.layer];
    }
    return 1;
}

// Multi-pass and programmable records are built once: a pass is a copy.
uint32_t CopyPass (const TArray<DdiStage> & records, const TArray<uint32_t> & passCounts, uint32_t pass,
    uint32_t stageCounts[], DdiStage stages[], uint32_t * last) {
    // On entry stageCounts[pass] is the room in the caller's array, on success it becomes the
    // number of records copied. A pass past the end or too little room returns 0 with nothing
    // written.
    if (pass >= passCounts.Count() || stageCounts[pass] < passCounts[pass])
        return 0;
    // Passes lie one after another, so the start is the sum of the counts before it: with counts
    // 3, 2, 4, pass 2 starts at record 5.
    uint32_t first = 0;
    for (uint32_t p = 0; p < pass; ++p)
        first += passCounts[p];
    stageCounts[pass] = passCounts[pass];
    memcpy(stages, records.Ptr() + first, passCounts[pass] * sizeof(DdiStage));
    *last = pass + 1 == passCounts.Count();
    return 1;
}

uint32_t CIGrMultiPassShader::GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) {
    return CopyPass(m_data->m_stages, m_data->m_passCounts, pass, stageCounts, stages, last);
}

uint32_t CIGrProgramShader::GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) {
    return CopyPass(m_stages, m_textureCounts, pass, stageCounts, stages, last);
}

// Runs before the base destructor, which then takes the shader out of its table.
CIGrProgramShader::~CIGrProgramShader () {
    for (unsigned i = m_vertexPrograms.Count(); i--; )
        if (m_vertexPrograms[i])
            m_vertexPrograms[i]->Release();
    for (unsigned i = m_pixelPrograms.Count(); i--; )
        m_pixelPrograms[i]->Release();
}

// Finds an equal shader of the candidate's kind, or adds the candidate with an id;
// returns the shader with one reference for the caller.
template <class Equal>
CIGrShader * ShaderFindOrAdd (CIGrShader * candidate, Equal equal, void (* analyse) (CIGrShader *)) {
    TGrContentTable<CIGrShader> & table = ShaderTable(candidate->m_kind);
    // Registered shaders already carry the flag bits that their analysis added while the candidate
    // does not, so the equality test must compare flags under GR_SHADER_GIVEN_MASK.
    if (CIGrShader * found = table.Find(candidate->m_hash, equal)) {
        found->AddRef();
        return found;
    }
    // Only a shader that is really new is analysed and given an id. The analysis changes m_flags
    // but not m_hash, which was computed from the flags before it; recomputing the hash afterwards
    // would keep later equal candidates from finding this entry.
    analyse(candidate);
    candidate->AssignId(DDI_TYPE_SHADER);
    table.Add(candidate, candidate->m_hash);
    candidate->m_inTable = true;
    // This reference is for the returned pointer. The caller still releases its candidate in both
    // cases, which leaves exactly one reference to the result.
    candidate->AddRef();
    return candidate;
}

//===========================================================================
// Analyses: the flags outside the given mask, derived from content
//===========================================================================
void AnalyseLayered (CIGrShader * shader) {
    const CIGrShaderData & data = *shader->m_data;
    const unsigned n = data.m_texOp.Count();
    // Starts from the flags given at creation and only adds bits to them.
    uint32_t flags = shader->m_flags;
    bool anyBlendable = false;
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t f = data.m_texFlags[i];
        const int32_t texArray = data.m_texArray[i];
        // The range is the highest source index plus one: sources 0 and 2 give 3. Negative sources
        // do not count.
        if (texArray >= 0 && (uint32_t)texArray + 1 > shader->m_texArrayRange)
            shader->m_texArrayRange = (uint32_t)texArray + 1;
        if ((f & GR_TEXFLAG_TRANSFORM) && data.m_texTransform[i] >= 0
            && (uint32_t)data.m_texTransform[i] + 1 > shader->m_texTransformRange)
            shader->m_texTransformRange = (uint32_t)data.m_texTransform[i] + 1;
        if (texArray == -2 || texArray == -3)
            flags |= 0x100000;
        // The two bits exclude each other per layer, and GR_TEXFLAG_DXTL wins over 0x18.
        if (f & GR_TEXFLAG_DXTL)
            flags |= 0x40000;
        else if (f & 0x18)
            flags |= 0x20000;
        if (f & 0x60)
            flags |= 0x80000;
        if (f & GR_TEXFLAG_NEW_PASS)
            flags |= 0x40000000;
        if (!(f & GR_TEXFLAG_NO_BLEND_ALPHA))
            anyBlendable = true;
    }
    // Reading the first and the last entry needs at least one layer, which IGrMaterialCreate
    // asserts.
    const uint32_t firstOp = data.m_texOp[0];
    const uint32_t lastOp = data.m_texOp[n - 1];
    if (firstOp != 0)
        flags |= 0x8000000;
    // Translucent needs all three: a first op that does not load, a last op other than 1 and 2,
    // and at least one layer without GR_TEXFLAG_NO_BLEND_ALPHA.
    if (!IsGrStageLoadOp(firstOp) && lastOp != 1 && lastOp != 2 && anyBlendable) {
        flags |= GR_SHADER_TRANSLUCENT;
        // Mixed unless every layer uses op 3 or every layer uses op 13: ops 3, 3 leave the flag
        // clear, while 3, 4 or 4, 4 set 0x400000. IGrMaterialFindOrAdd keeps the material flags
        // 0xE0000 only for shaders with that bit.
        bool mixed = firstOp != 3 && firstOp != 13;
        for (unsigned i = 1; i < n; ++i)
            mixed |= data.m_texOp[i] != firstOp;
        if (mixed)
            flags |= 0x400000;
    }
    shader->m_flags = flags;
}

// Walks the finished records three times: for ranges and simple flags, for translucency, and for
// the blend ops of translucent shaders. Bit 0x8000000 starts set and is cleared as soon as any
// pass ends with op 0.
void AnalyseMultiPass (CIGrShader * shader) {
    const CIGrShaderData & data = *shader->m_data;
    uint32_t flags = shader->m_flags | 0x8000000;
    uint32_t texArrayBits = 0;
    for (unsigned i = 0; i < data.m_stages.Count(); ++i) {
        const DdiStage & s = data.m_stages[i];
        // An alpha op of GR_TEXOPS marks the end record of a pass; it cannot be confused with a
        // stage, because creation asserts that stage ops are below that value. The record's colour
        // op is the op with which the pass enters the frame.
        if (s.alphaOp == GR_TEXOPS) {
            if (s.colorOp == 0)
                flags &= ~0x8000000u;
            continue;
        }
        if (s.texArray >= 0) {
            // Each source takes one bit of a 32-bit word, so a larger index would make the shift
            // below undefined.
            ASSERT(s.texArray < 32);
            if ((uint32_t)s.texArray + 1 > shader->m_texArrayRange)
                shader->m_texArrayRange = (uint32_t)s.texArray + 1;
            texArrayBits |= 1u << s.texArray;
        }
        if ((s.texFlags & GR_TEXFLAG_TRANSFORM) && s.transform >= 0
            && (uint32_t)s.transform + 1 > shader->m_texTransformRange)
            shader->m_texTransformRange = (uint32_t)s.transform + 1;
        if (s.colorOp == 23 || s.alphaOp == 23)
            flags |= 0x4000;
        if (s.texArray == -2 || s.texArray == -3)
            flags |= 0x100000;
        // These are the argument bits 0x4, 0x8, 0x100 and 0x200, which IGrShaderCompleteStages
        // writes for texture flags 0x8 and 0x10. AnalyseLayered sets the same shader flag straight
        // from those texture flags.
        if (s.argFlags & 0x30C)
            flags |= 0x20000;
        // The counterpart for bits 0x10, 0x20, 0x400 and 0x800, which belong to texture flags 0x20
        // and 0x40.
        if (s.argFlags & 0xC30)
            flags |= 0x80000;
        if (s.texFlags & GR_TEXFLAG_NEW_PASS)
            flags |= 0x40000000;
    }
    // The sources in use must be numbered without gaps: 0, 1 and 2 give range 3 and bits 0x7,
    // whereas 0 and 2 give range 3 but bits 0x5 and fail.
    if (shader->m_texArrayRange)
        ASSERT(MathBitMaskCreate(shader->m_texArrayRange) == texArrayBits);

    // Translucent when a pass blends into the frame by the alpha that its last
    // alpha-writing stage leaves, until a pass replaces the frame.
    uint32_t marker = 0;
    // The stages of a pass come before its end record, so there the marker describes the last
    // stage whose alpha op is not 16. For a pass ending with op 4, a last such stage without
    // GR_TEXFLAG_NO_BLEND_ALPHA leaves the marker 0 and the shader becomes translucent; with the
    // flag the marker is 1 and this pass adds nothing.
    for (unsigned i = 0; i < data.m_stages.Count(); ++i) {
        const DdiStage & s = data.m_stages[i];
        if (s.alphaOp == GR_TEXOPS) {
            // Op 0 cancels what earlier passes found and ends the walk, so later passes no longer
            // influence the result.
            if (s.colorOp == 0) {
                flags &= ~GR_SHADER_TRANSLUCENT;
                break;
            }
            const uint32_t op = s.colorOp;
            if (op != 1 && op != 2 && op != 16 && op != 17 && op != 18 && !marker)
                flags |= GR_SHADER_TRANSLUCENT;
            // The marker belongs to one pass and must not leak into the next one.
            marker = 0;
        } else if (s.alphaOp != 16)
            marker = (s.texFlags & GR_TEXFLAG_NO_BLEND_ALPHA) ? 1 : 0;
    }
    if (flags & GR_SHADER_TRANSLUCENT) {
        // GR_TEXOPS stands for "no end record seen yet", so the first pass is not compared with a
        // predecessor.
        uint32_t previous = GR_TEXOPS;
        for (unsigned i = 0; i < data.m_stages.Count(); ++i) {
            const DdiStage & s = data.m_stages[i];
            if (s.alphaOp != GR_TEXOPS)
                continue;
            // The flag stays clear only while all passes end with op 3 or all with op 13. For
            // passes ending 3 then 13, the first sets previous to 3 and the second differs from
            // it, which sets 0x400000.
            if ((s.colorOp != 3 && s.colorOp != 13) || (previous != GR_TEXOPS && s.colorOp != previous)) {
                flags |= 0x400000;
                break;
            }
            previous = s.colorOp;
        }
    }
    shader->m_flags = flags;
}

// Works on the shader's own arrays, so it must only be given programmable shaders; the cast is not
// checked. Unlike the multi-pass analysis, translucency depends on the first pass alone.
void AnalyseProgrammable (CIGrShader * base) {
    CIGrProgramShader * shader = static_cast<CIGrProgramShader *>(base);
    ASSERT(shader->m_textureCounts.Count());
    uint32_t flags = shader->m_flags;
    // Counts include the end record, so the last record of pass 0 is its end record: with 2
    // textures the count is 3 and the index is 2.
    const DdiStage & firstEnd = shader->m_stages[shader->m_textureCounts[0] - 1];
    if (!IsGrStageLoadOp(firstEnd.colorOp)) {
        flags |= GR_SHADER_TRANSLUCENT;
        for (unsigned i = 0; i < shader->m_stages.Count(); ++i) {
            const DdiStage & s = shader->m_stages[i];
            if (s.alphaOp == GR_TEXOPS && s.colorOp != 3 && s.colorOp != 13)
                flags |= 0x400000;
        }
    }
    for (unsigned i = 0; i < shader->m_stages.Count(); ++i) {
        const DdiStage & s = shader->m_stages[i];
        // End records are not skipped in this loop, and their NO_SOURCE is positive: without the
        // explicit test the range would become 0x80000000. The transform test below excludes it
        // for the same reason.
        if (s.texArray >= 0 && s.texArray != NO_SOURCE && (uint32_t)s.texArray + 1 > shader->m_texArrayRange)
            shader->m_texArrayRange = (uint32_t)s.texArray + 1;
        if ((s.texFlags & GR_TEXFLAG_TRANSFORM) && s.transform >= 0 && s.transform != NO_SOURCE
            && (uint32_t)s.transform + 1 > shader->m_texTransformRange)
            shader->m_texTransformRange = (uint32_t)s.transform + 1;
        if (s.texFlags & 0x800000)
            flags |= 0x4000;
    }
    shader->m_flags = flags;
}

//===========================================================================
// Flags
//===========================================================================
// Shader flags of the fixed-function and programmable kinds for material flags.
uint32_t ShaderFlagsFromMaterial (uint32_t m, uint32_t sortOrder) {
    uint32_t s = 0;
    if (m & 0x1)      s |= 0x2;
    if (m & 0x8)      s |= 0x20;
    if (m & 0x10)     s |= 0x40;
    if (m & 0x20)     s |= 0x80;
    if (m & 0x40)     s |= 0x100;
    // Exactly one of three bits results. Material flag 0x80 wins over 0x200000, and 0x4 is what
    // remains when neither is set.
    s |= (m & 0x80) ? 0x10 : (m & 0x200000) ? 0x8 : 0x4;
    if (m & 0x400)    s |= 0x800 | 0x20000000;
    if (m & 0x8000)   s |= 0x8000 | 0x20000000;
    if ((m & 0x10000) && !(m & 0x700000))
        s |= 0x10000;
    // The first of the three flags found decides, in the order in which ChooseSortOrder tests
    // them.
    if (m & 0x100000) s |= 0x800000;
    else if (m & 0x200000) s |= 0x1000000;
    else if (m & 0x400000) s |= 0x2000000;
    if (m & 0x800000)  s |= 0x20000;
    if (m & 0x1000000) s |= 0x80000;
    // This sees the sort order as requested. ChooseSortOrder can only run later, because it needs
    // the flags of the analysed shader.
    if (sortOrder == 1)
        s |= 0x2000;
    return s;
}

// Translucent materials may use every order except 1 to 3; opaque ones may use only 1 to 3 and 12
// to 14.
bool RefusesSortOrder (bool translucent, uint32_t sortOrder) {
    if (translucent)
        return sortOrder >= 1 && sortOrder <= 3;
    return !(sortOrder >= 1 && sortOrder <= 3) && !(sortOrder >= 12 && sortOrder <= 14);
}

// An explicit order is kept if it suits the shader's translucency, else it is logged and replaced:
// an opaque material that asks for 5 gets 2. For GR_SORT_DEFAULT the material flags decide before
// translucency does. The shader must have been analysed, or it would count as opaque.
uint32_t ChooseSortOrder (const CIGrShader * shader, uint32_t flags, uint32_t sortOrder) {
    ASSERT(sortOrder < GR_SORTS);
    const bool translucent = (shader->m_flags & GR_SHADER_TRANSLUCENT) != 0;
    if (sortOrder == GR_SORT_DEFAULT) {
        if (flags & 0x100000) return 12;
        if (flags & 0x200000) return 13;
        if (flags & 0x400000) return 14;
        return translucent ? 11 : 2;
    }
    if (!RefusesSortOrder(translucent, sortOrder))
        return sortOrder;
    if (translucent) {
        LogMsgW(2, L"Sort order %u not valid for translucent material", sortOrder);
        return 11;
    }
    LogMsgW(2, L"Sort order %u not valid for opaque material", sortOrder);
    return 2;
}

// Hashing the two addresses is enough, because sets and shaders are themselves shared by content.
// The sort order is not part of the hash and is left to the comparison in IGrMaterialFindOrAdd. A
// registered material whose set, shader or flags change has to go through IGrMaterialRekey.
uint32_t MaterialHash (const CIGrMaterial * m) {
    const uintptr_t words[] = { (uintptr_t)m->m_textureSet, (uintptr_t)m->m_shader };
    uint32_t hash = IGrMaterialHash(GR_MATERIAL_HASH_SEED, words, sizeof(words));
    return IGrMaterialHash(hash, &m->m_flags, 4);
}

// The choice reads the shader, so a material can find its table only while it still holds that
// shader.
TGrContentTable<CIGrMaterial> & MaterialTable (const CIGrShader * shader) {
    return shader->IsBinary() ? Tables().binaryMaterials : Tables().materials;
}

void SetTypeBits (CIGrTextureSet * set) {
    set->m_typeBits = 0;
    // The index is taken modulo 32 to keep the shift defined, so textures 1 and 33 share bit 1.
    for (unsigned i = 0; i < set->m_textures.Count(); ++i)
        if (set->m_textures[i]->m_data->GetTextureType() == DDI_TEXTURE_CUBE)
            set->m_typeBits |= 1u << (i % 32);
}

} // namespace

//===========================================================================
// Hashing and texture flag rules
//===========================================================================
uint32_t IGrMaterialHash (uint32_t hash, const void * bytes, unsigned count) {
    // The incoming value seeds the result, so calls can be chained over several arrays and their
    // order matters. Lengths are not mixed in and zero bytes of input return the seed unchanged;
    // equal hashes therefore prove nothing, and every lookup also compares content.
    const uint8_t * b = (const uint8_t *)bytes;
    for (unsigned i = 0; i < count; ++i)
        hash += g_hashMix[hash >> 24] ^ g_hashMix[b[i]] ^ (hash >> 6);
    return hash;
}

// Returns the text of the first condition that fails, ready for ErrAssert, or null when the flags
// agree. The strings are literals, so nobody has to free them.
const char * IGrMaterialCheckTexFlags (uint32_t flags) {
    if ((flags & GR_TEXFLAG_TEXTURE_IDENTITY) && !(flags & GR_TEXFLAG_OP_ARG_MASK))
        return "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK)";
    // Together with the next test this makes GR_TEXFLAG_OP_ARG_MASK and the two argument masks
    // require each other: neither may appear alone.
    if ((flags & GR_TEXFLAG_OP_ARG_MASK) && !(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)))
        return "!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) || (flags & GR_TEXFLAG_ARG_ALPHA_MASK)";
    if ((flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) && !(flags & GR_TEXFLAG_OP_ARG_MASK))
        return "!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) || (flags & GR_TEXFLAG_OP_ARG_MASK)";
    // At most one bit of the mask may be set. The lowest set bit equals the whole value only then:
    // 0x20 passes, while 0x28 has the low bit 0x8 and would fail.
    const uint32_t color = flags & GR_TEXFLAG_ARG_COLOR_MASK;
    if (color && color != MathLowBitValue(color))
        return "!(flags & GR_TEXFLAG_ARG_COLOR_MASK) || ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == MathLowBitValue(flags & GR_TEXFLAG_ARG_COLOR_MASK))";
    const uint32_t alpha = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
    if (alpha && alpha != MathLowBitValue(alpha))
        return "!(flags & GR_TEXFLAG_ARG_ALPHA_MASK) || ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == MathLowBitValue(flags & GR_TEXFLAG_ARG_ALPHA_MASK))";
    if ((flags & GR_TEXFLAG_DXTL) && (flags & GR_TEXFLAG_OP_ARG_MASK))
        return "!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK)";
    return nullptr;
}

// Beyond the rules for single layers there is one between layers: GR_TEXFLAG_DXTL on one layer and
// 0x18 on another are refused, even if each layer is valid by itself.
const char * IGrMaterialCheckTexFlagsAll (unsigned count, const uint32_t flags[]) {
    bool anyDxtl = false, anyConstant = false;
    for (unsigned i = 0; i < count; ++i) {
        if (const char * failure = IGrMaterialCheckTexFlags(flags[i]))
            return failure;
        anyDxtl |= (flags[i] & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (flags[i] & 0x18) != 0;
    }
    return anyDxtl && anyConstant ? "!anyDxtl || !anyConstant" : nullptr;
}

//===========================================================================
// Stage completion (layered and binary GetPass)
//===========================================================================
void IGrShaderCompleteStages (DdiStage stages[], uint32_t count) {
    // Handles the records of one pass. For each stage it derives the argument bits from the
    // texture flags, and it overrides the op where those flags leave no argument to choose.
    for (uint32_t i = 0; i < count; ++i) {
        DdiStage & s = stages[i];
        s.reserved[0] = -1;
        s.reserved[1] = -1;
        s.argFlags = 0;
        // The last record is the pass's end record: it keeps its ops and gets no argument bits.
        if (i + 1 == count)
            continue;
        const uint32_t f = s.texFlags;
        const bool first = i == 0;
        // Without a texture layer the argument must come from flag 0x20 or 0x8, with 0x20 taking
        // precedence. If neither is set the op becomes 16.
        if (s.layer < 0) {
            if (f & 0x20)
                s.argFlags = 0x10;
            else if (f & 0x8)
                s.argFlags = 0x4;
            else
                s.colorOp = 16;
        } else if (first && (f & 0x20))
            s.argFlags = 0x401;
        else if (first && (f & (0x8 | GR_TEXFLAG_DXTL)))
            s.argFlags = 0x101;
        else {
            // A plain texture argument. On the first record the op is replaced by 0, whatever the
            // layer asked for.
            s.argFlags = 0x1;
            if (first)
                s.colorOp = 0;
        }
        // With alpha op 16 the record keeps only its colour argument bits.
        if (s.alphaOp == 16)
            continue;
        // Mirrors the colour half, with each flag and each argument bit shifted up by one: 0x20
        // becomes 0x40 and 0x401 becomes 0x802. Only GR_TEXFLAG_DXTL has no counterpart here. For
        // example, a first record with a layer and flag 0x8 gets 0x101 above and 0x2 here, 0x103
        // in total, and its alpha op becomes 0.
        if (s.layer < 0) {
            if (f & 0x40)
                s.argFlags |= 0x20;
            else if (f & 0x10)
                s.argFlags |= 0x8;
            else
                s.alphaOp = 16;
        } else if (first && (f & 0x40))
            s.argFlags |= 0x802;
        else if (first && (f & 0x10))
            s.argFlags |= 0x202;
        else {
            s.argFlags |= 0x2;
            if (first)
                s.alphaOp = 0;
        }
    }
}

//===========================================================================
// Texture sets
//===========================================================================
CIGrTextureSet::~CIGrTextureSet () {
    // A candidate that lost to an equal set was never registered; m_inTable keeps its destruction
    // from touching the table.
    if (m_inTable)
        Tables().textureSets.Remove(this, m_hash);
    for (unsigned i = m_textures.Count(); i--; )
        m_textures[i]->Release();
}

// The copy counter is shared by all textures, so one comparison shows that no id can be stale.
// After a change every id is read again in place, and the array keeps its size.
void CIGrTextureSet::RefreshIds () {
    const uint32_t counter = IGrTextureGetCopyCount();
    if (counter == m_changeCounter)
        return;
    for (unsigned i = m_textures.Count(); i--; )
        m_ids[i] = m_textures[i]->m_data->GetId();
    m_changeCounter = counter;
}

// Success is remembered, so the textures are walked only until all of them have been ready once;
// nothing here resets it.
bool CIGrTextureSet::IsReady () {
    if (m_allReady)
        return true;
    for (unsigned i = 0; i < m_textures.Count(); ++i)
        if (!m_textures[i]->m_data->IsReady())
            return false;
    m_allReady = 1;
    return true;
}

// Returns one reference for the caller, on a found set as well as on a new one. Textures are
// compared by object and position, so the same textures in another order make another set. A count
// of 0 is allowed, and all such requests share one empty set.
CIGrTextureSet * IGrTextureSetFindOrAdd (unsigned count, CIGrTexture * const textures[]) {
    CIGrTextureSet * candidate = new CIGrTextureSet;
    candidate->AddRef();
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(textures[i]);                    // "m_texture[layer]"
        textures[i]->AddRef();
        candidate->m_textures.Add(textures[i]);
        candidate->m_ids.Add(textures[i]->m_data->GetId());
    }
    candidate->m_changeCounter = IGrTextureGetCopyCount();
    SetTypeBits(candidate);
    candidate->m_hash = HashArray(GR_MATERIAL_HASH_SEED, candidate->m_textures);
    CIGrTextureSet * found = Tables().textureSets.Find(candidate->m_hash, [&] (const CIGrTextureSet * set) {
        return SameArray(set->m_textures, candidate->m_textures);
    });
    // Releasing the candidate also gives back the texture references taken above; the found set
    // holds its own.
    if (found) {
        found->AddRef();
        candidate->Release();
        return found;
    }
    Tables().textureSets.Add(candidate, candidate->m_hash);
    candidate->m_inTable = true;
    // Ids go only to sets that are kept, never to a candidate that is thrown away.
    candidate->AssignId(DDI_TYPE_TEXTURE_SET);
    return candidate;
}

//===========================================================================
// Shader data and shaders
//===========================================================================
CIGrShaderData::~CIGrShaderData () {
    if (m_type > 2)
        ASSERT_SWITCH(type);
}

CIGrShader::~CIGrShader () {
    // The kind is tested first because ShaderTable asserts on binary shaders.
    if (m_inTable && m_kind != GR_SHADER_BINARY)
        ShaderTable(m_kind).Remove(this, m_hash);
    // Programmable shaders created here have no shared data, so the pointer can be null.
    if (m_data)
        m_data->Release();
}

//===========================================================================
// Materials
//===========================================================================
CIGrMaterial::~CIGrMaterial () {
    // Must come before the releases below: MaterialTable asks m_shader which table to use, and the
    // release may destroy the shader.
    if (m_inTable)
        MaterialTable(m_shader).Remove(this, m_hash);
    m_textureSet->Release();
    m_shader->Release();
}

// Takes over the caller's references to the set and the shader, which must not be released again,
// and returns one reference to the material.
CIGrMaterial * IGrMaterialFindOrAdd (CIGrTextureSet * set, CIGrShader * shader, uint32_t flags, uint32_t sortOrder) {
    const bool binary = shader->IsBinary() != 0;
    if (binary) {
        ASSERT(sortOrder < GR_SORTS);
    } else {
        sortOrder = ChooseSortOrder(shader, flags, sortOrder);
        // Without shader flag 0x400000 the material flags 0x20000, 0x40000 and 0x80000 are dropped
        // before hashing, so materials that differ only in them become one object.
        if (!(shader->m_flags & 0x400000))
            flags &= ~0xE0000u;
    }
    CIGrMaterial * candidate = new CIGrMaterial;
    candidate->AddRef();
    candidate->m_textureSet = set;
    candidate->m_shader = shader;
    candidate->m_flags = flags;
    candidate->m_sortOrder = sortOrder;
    // A binary material starts unready and is validated on first use by ValidateOnce; the others
    // need no such step.
    candidate->m_ready = binary ? 0 : 1;
    // The hash reads the set, the shader and the flags, so all three must be final by now.
    candidate->m_hash = MaterialHash(candidate);
    TGrContentTable<CIGrMaterial> & table = MaterialTable(shader);
    CIGrMaterial * found = table.Find(candidate->m_hash, [&] (const CIGrMaterial * m) {
        return m->m_textureSet == set && m->m_shader == shader && m->m_flags == flags
            && (binary || m->m_sortOrder == sortOrder);
    });
    // Destroying the candidate releases the set and the shader handed in. The found material has
    // its own references to the same two objects.
    if (found) {
        found->AddRef();
        candidate->Release();
        return found;
    }
    table.Add(candidate, candidate->m_hash);
    candidate->m_inTable = true;
    return candidate;
}

void IGrMaterialRekey (CIGrMaterial * material) {
    if (!material->m_inTable)
        return;
    TGrContentTable<CIGrMaterial> & table = MaterialTable(material->m_shader);
    // The entry has to be removed under the old hash before the new one is stored, or the table
    // would look for it in the wrong place. A material outside the table needs no rekeying,
    // because it is hashed when it is added.
    table.Remove(material, material->m_hash);
    material->m_hash = MaterialHash(material);
    table.Add(material, material->m_hash);
}

HGrMaterial IGrMaterialMakeHandle (CIGrMaterial * material) {
    ASSERT(PropIsInteractive());
    HGrMaterial handle = (HGrMaterial)HandleCreate(material, MATERIAL_HANDLE_NAME, HANDLE_KEY_GR_MATERIAL);
    // Gives up the creation reference, so from here on the handle keeps the material alive and the
    // caller must not release it again.
    material->Release();
    return handle;
}

CIGrMaterial * IGrMaterialFromHandle (HGrMaterial material) {
    return static_cast<CIGrMaterial *>(HandleGetObject((HHandle)material, HANDLE_KEY_GR_MATERIAL));
}

// The pointers are borrowed: no references are added until IGrTextureSetFindOrAdd takes its own.
// The walk runs from the last entry down and stops at the first bad handle, which leaves the lower
// entries of out unset.
bool IGrMaterialLookupTextures (unsigned count, const HGrTexture textures[], CIGrTexture * out[]) {
    for (unsigned i = count; i--; ) {
        out[i] = static_cast<CIGrTexture *>(HandleGetObject((HHandle)textures[i], HANDLE_KEY_GR_TEXTURE));
        if (!out[i])
            return false;
    }
    return true;
}

void IGrMaterialRelease (CIGrMaterial * material) {
    material->Release();
}

void GrMaterialDestroy (HGrMaterial material) {
    if (material)
        HandleClose((HHandle)material);
}

//===========================================================================
// Layered materials
//===========================================================================
CIGrMaterial * IGrMaterialCreate (uint32_t layerCount, CIGrTexture * const textures[], const uint32_t texOp[],
    const uint32_t texFlags[], const int32_t texArray[], const int32_t texTransform[], uint32_t materialFlags,
    uint32_t sortOrder) {
    ASSERT(layerCount);
    ASSERT(texOp);
    // An absent flag array counts as all zeros, which breaks none of the rules.
    if (texFlags)
        if (const char * failure = IGrMaterialCheckTexFlagsAll(layerCount, texFlags))
            ErrAssert(failure, __FILE__, __LINE__);
    CIGrShaderData * data = new CIGrShaderData(2);
    data->AddRef();
    data->m_texOp.Assign(texOp, layerCount);
    data->m_texFlags.SetCount(layerCount);
    data->m_texArray.SetCount(layerCount);
    data->m_texTransform.SetCount(layerCount);
    for (uint32_t i = layerCount; i--; ) {
        uint32_t f = texFlags ? texFlags[i] : 0;
        const int32_t source = texArray ? texArray[i] : 0;
        const uint32_t op = texOp[i];
        // The flag is kept only for ops 1, 2, 4, 5, 7 and 8. Clearing it elsewhere lets layers
        // that differ only in it hash and compare as equal.
        if (!(op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8))
            f &= ~GR_TEXFLAG_NO_BLEND_ALPHA;
        // Negative sources are marked with 0x1000000, and for the others 0x1000 is removed. Both
        // happen before hashing, so the stored flags are already in their final form.
        if (source < 0)
            f |= 0x1000000;
        else
            f &= ~0x1000u;
        data->m_texFlags[i] = f;
        data->m_texArray[i] = source;
        // An absent array counts as all zeros; without the flag the layer has no transform.
        data->m_texTransform[i] = !(f & GR_TEXFLAG_TRANSFORM) ? -1 : texTransform ? texTransform[i] : 0;
    }
    CIGrShader * candidate = new CIGrLayeredShader;
    candidate->AddRef();
    candidate->m_data = data;
    // Only the given bits go into the hash and the comparison. The candidate is not analysed until
    // the search has failed, so its flags need no mask inside the comparison below.
    candidate->m_flags = ShaderFlagsFromMaterial(materialFlags, sortOrder) & GR_SHADER_GIVEN_MASK;
    // Covers the same fields as the comparison below; a field compared but not hashed would still
    // work, whereas one hashed but not compared would make equal shaders miss each other.
    uint32_t hash = IGrMaterialHash(GR_MATERIAL_HASH_SEED, &candidate->m_flags, 4);
    hash = HashArray(hash, data->m_texOp);
    hash = HashArray(hash, data->m_texArray);
    hash = HashArray(hash, data->m_texTransform);
    candidate->m_hash = HashArray(hash, data->m_texFlags);
    CIGrShader * shader = ShaderFindOrAdd(candidate, [&] (const CIGrShader * s) {
        const CIGrShaderData & d = *s->m_data;
        return (s->m_flags & GR_SHADER_GIVEN_MASK) == candidate->m_flags && SameArray(d.m_texOp, data->m_texOp)
            && SameArray(d.m_texArray, data->m_texArray) && SameArray(d.m_texTransform, data->m_texTransform)
            && SameArray(d.m_texFlags, data->m_texFlags);
    }, AnalyseLayered);
    // If an equal shader was found this destroys the candidate together with its data, so neither
    // may be used after this line.
    candidate->Release();
    CIGrTextureSet * set = IGrTextureSetFindOrAdd(layerCount, textures);
    return IGrMaterialFindOrAdd(set, shader, materialFlags, sortOrder);
}

HGrMaterial GrMaterialCreate (uint32_t layerCount, const HGrTexture texture[], const uint32_t texOp[],
    const uint32_t texFlags[], const int32_t texArray[], const int32_t texTransform[], uint32_t materialFlags,
    uint32_t sortOrder) {
    ASSERT(layerCount);
    ASSERT(texture);
    ASSERT(texOp);
    ASSERT(sortOrder < GR_SORTS);
    // A load replaces everything below it: start at the highest load layer.
    uint32_t base = 0;
    // Searches from the top and leaves layer 0 out, since base is 0 without a hit anyway. With
    // four layers and a load at layer 2, base becomes 2 and only layers 2 and 3 remain.
    for (uint32_t layer = layerCount; layer-- > 1; ) {
        ASSERT(texOp[layer] < GR_TEXOP_FIRST_EFFECT);
        if (texOp[layer] == GR_TEXOP_LOAD) {
            base = layer;
            break;
        }
    }
    // Every per-layer array is advanced by the same base, so that entry 0 of each describes the
    // load layer.
    const uint32_t count = layerCount - base;
    TArray<CIGrTexture *> texturePtr;
    texturePtr.SetCount(count);
    if (!IGrMaterialLookupTextures(count, texture + base, texturePtr.Ptr()))
        ASSERTMSG("texturePtr[layer]");
    CIGrMaterial * material = IGrMaterialCreate(count, texturePtr.Ptr(), texOp + base,
        texFlags ? texFlags + base : nullptr, texArray ? texArray + base : nullptr,
        texTransform ? texTransform + base : nullptr, materialFlags, sortOrder);
    return IGrMaterialMakeHandle(material);
}

//===========================================================================
// Multi-pass materials
//===========================================================================
HGrMaterial GrMaterialCreateMultiPass (uint32_t passCount, const uint32_t bufferOp[], const uint32_t stageCount[],
    uint32_t stageTotalCount, const uint32_t argMask[], const HGrTexture texture[], const uint32_t texColorOp[],
    const uint32_t texAlphaOp[], const uint32_t texFlags[], const int32_t texArray[], const int32_t texTransform[],
    uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT(passCount);
    ASSERT(bufferOp);
    ASSERT(stageCount);
    ASSERT(stageTotalCount);
    ASSERT(texture);
    ASSERT(texColorOp);
    ASSERT(texAlphaOp);
    ASSERT(argMask);
    static const uint32_t s_bufferOps[] = { 1, 2, 4, 5, 7, 8 };   // ops 17 .. 22 as buffer ops

    // Holds only the textures that exist, so positions in it are layer numbers and not stage
    // numbers.
    TArray<CIGrTexture *> textures;
    CIGrShaderData * data = new CIGrShaderData(1);
    data->AddRef();
    // Counts through all passes without restarting, because the per-stage arrays hold the stages
    // of all passes one after another.
    uint32_t stage = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        // Collects GR_TEXFLAG_CARRY and GR_TEXFLAG_NEW_PASS from the stages of this pass and hands
        // them to each following stage and to the end record. It starts again at 0 for every pass.
        uint32_t carried = 0;
        for (uint32_t i = 0; i < stageCount[pass]; ++i, ++stage) {
            ASSERT(stage < stageTotalCount);
            ASSERT(texColorOp[stage] < GR_TEXOPS);
            ASSERT(texAlphaOp[stage] < GR_TEXOPS);
            CIGrTexture * ptr = static_cast<CIGrTexture *>(HandleGetObject((HHandle)texture[stage],
                HANDLE_KEY_GR_TEXTURE));
            DdiStage s;
            s.argFlags = argMask[stage];
            s.colorOp = texColorOp[stage];
            s.alphaOp = texAlphaOp[stage];
            s.texFlags = (texFlags ? texFlags[stage] : 0) | carried;
            // A stage without a texture gets layer -1 and takes no place in the list: textures A,
            // none, B give layers 0, -1 and 1.
            s.layer = ptr ? (int32_t)textures.Add(ptr) : -1;
            s.texArray = texArray ? texArray[stage] : 0;
            // An absent transform array means no transform here, whereas layered materials then
            // use transform 0.
            s.transform = (s.texFlags & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[stage] : -1;
            // The whole record is hashed and compared as bytes, so unused fields need a fixed
            // value too; otherwise equal shaders would not be found.
            s.reserved[0] = -1;
            s.reserved[1] = -1;
            if (s.texArray < 0)
                s.texFlags |= 0x1000000;
            else
                s.texFlags &= ~0x1000u;
            if (s.colorOp == 23 || s.alphaOp == 23)
                s.texFlags |= 0x800000;
            carried |= s.texFlags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_NEW_PASS);
            data->m_stages.Add(s);
        }
        // Ops 17 to 22 are replaced by their table entry, others pass unchanged: op 19 reads entry
        // 2 and becomes 4.
        uint32_t op = bufferOp[pass];
        if (op >= 17 && op <= 22)
            op = s_bufferOps[op - 17];
        // GR_TEXOPS in the alpha op is what marks this as the end record for the analysis.
        const DdiStage end = { (uint32_t)NO_SOURCE, op, GR_TEXOPS, carried, -1, NO_SOURCE, NO_SOURCE, { -1, -1 } };
        data->m_stages.Add(end);
        // One more than the stages because of the end record. CopyPass adds these counts up to
        // find a pass, so they must match the records exactly.
        data->m_passCounts.Add(stageCount[pass] + 1);
    }

    CIGrShader * candidate = new CIGrMultiPassShader;
    candidate->AddRef();
    candidate->m_data = data;
    candidate->m_flags = ShaderFlagsFromMaterial(materialFlags, sortOrder) & GR_SHADER_GIVEN_MASK;
    uint32_t hash = IGrMaterialHash(GR_MATERIAL_HASH_SEED, &candidate->m_flags, 4);
    hash = HashArray(hash, data->m_passCounts);
    candidate->m_hash = HashArray(hash, data->m_stages);
    CIGrShader * shader = ShaderFindOrAdd(candidate, [&] (const CIGrShader * s) {
        return (s->m_flags & GR_SHADER_GIVEN_MASK) == candidate->m_flags
            && SameArray(s->m_data->m_passCounts, data->m_passCounts) && SameArray(s->m_data->m_stages, data->m_stages);
    }, AnalyseMultiPass);
    candidate->Release();
    CIGrTextureSet * set = IGrTextureSetFindOrAdd(textures.Count(), textures.Ptr());
    return IGrMaterialMakeHandle(IGrMaterialFindOrAdd(set, shader, materialFlags, sortOrder));
}

//===========================================================================
// Programmable materials
//===========================================================================
HGrMaterial GrMaterialCreateProgrammable (uint32_t passCount, const HGrMaterialProgram pixelProgram[],
    const HGrMaterialProgram vertexProgram[], const uint32_t textureCount[], const HGrTexture texture[],
    const uint32_t texFlags[], const int32_t texArray[], const int32_t texTransform[], const uint32_t frameBlend[],
    uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT(passCount);
    ASSERT(pixelProgram);
    ASSERT(textureCount);
    ASSERT(frameBlend);
    uint32_t total = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass)
        total += textureCount[pass];
    ASSERT(texture || !total);

    TArray<CIGrTexture *> textures;
    textures.SetCount(total);
    // A bad handle leaves a null here, which is caught by the assertion in IGrTextureSetFindOrAdd.
    for (uint32_t i = 0; i < total; ++i)
        textures[i] = static_cast<CIGrTexture *>(HandleGetObject((HHandle)texture[i], HANDLE_KEY_GR_TEXTURE));

    CIGrProgramShader * candidate = new CIGrProgramShader;
    candidate->AddRef();
    uint32_t index = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        CIGrMaterialProgram * pixel = IGrMaterialProgramFromHandle(pixelProgram[pass]);
        ASSERT(pixel);
        pixel->AddRef();
        candidate->m_pixelPrograms.Add(pixel);
        CIGrMaterialProgram * vertex = vertexProgram ? IGrMaterialProgramFromHandle(vertexProgram[pass]) : nullptr;
        if (vertex)
            vertex->AddRef();
        // Null entries are stored as well, so that an index into this array is always a pass
        // number.
        candidate->m_vertexPrograms.Add(vertex);
        for (uint32_t i = 0; i < textureCount[pass]; ++i, ++index) {
            DdiStage s;
            // These three values are the same for every texture record, which is why the
            // comparison further down can leave them out.
            s.argFlags = 3;
            s.colorOp = 0;
            s.alphaOp = 16;
            s.texFlags = texFlags ? texFlags[index] : 0;
            // No texture is skipped for this kind, so the running index is also the position in
            // the texture set.
            s.layer = (int32_t)index;
            s.texArray = texArray ? texArray[index] : 0;
            s.transform = (s.texFlags & GR_TEXFLAG_TRANSFORM) ? (texTransform ? texTransform[index] : 0) : -1;
            s.reserved[0] = -1;
            s.reserved[1] = -1;
            if (s.texArray < 0)
                s.texFlags |= 0x1000000;
            candidate->m_stages.Add(s);
        }
        ASSERT(frameBlend[pass] < GR_TEXOPS);   // "stage->colorOp < GR_TEXOPS"
        // The two reserved words of the end record carry the ids of the pixel and vertex program,
        // with -1 for no vertex program.
        const DdiStage end = { (uint32_t)NO_SOURCE, frameBlend[pass], GR_TEXOPS, 0, -1, NO_SOURCE, NO_SOURCE,
            { (int32_t)pixel->GetId(), vertex ? (int32_t)vertex->GetId() : -1 } };
        candidate->m_stages.Add(end);
        candidate->m_textureCounts.Add(textureCount[pass] + 1);
    }
    candidate->m_flags = ShaderFlagsFromMaterial(materialFlags, sortOrder) | 0x10000000;
    if (vertexProgram)
        candidate->m_flags |= 0x20000000;

    // The texture records are not hashed. Shaders that differ only in texture flags, sources or
    // transforms share a hash and are told apart by the comparison below.
    uint32_t hash = IGrMaterialHash(GR_MATERIAL_HASH_SEED, &candidate->m_flags, 4);
    hash = HashArray(hash, candidate->m_textureCounts);
    hash = HashArray(hash, candidate->m_pixelPrograms);
    candidate->m_hash = HashArray(hash, candidate->m_vertexPrograms);
    CIGrShader * shader = ShaderFindOrAdd(candidate, [&] (const CIGrShader * base) {
        const CIGrProgramShader * s = static_cast<const CIGrProgramShader *>(base);
        if ((s->m_flags & GR_SHADER_GIVEN_MASK) != (candidate->m_flags & GR_SHADER_GIVEN_MASK)
            || !SameArray(s->m_textureCounts, candidate->m_textureCounts)
            || !SameArray(s->m_pixelPrograms, candidate->m_pixelPrograms)
            || !SameArray(s->m_vertexPrograms, candidate->m_vertexPrograms))
            return false;
        // Equal count arrays imply equally many records, so index i exists on both sides. The
        // program ids in the end records need no comparison, because the program arrays have
        // already matched.
        for (unsigned i = 0; i < s->m_stages.Count(); ++i) {
            const DdiStage & a = s->m_stages[i];
            const DdiStage & b = candidate->m_stages[i];
            if (a.colorOp != b.colorOp || a.texArray != b.texArray || a.texFlags != b.texFlags
                || a.transform != b.transform)
                return false;
        }
        return true;
    }, AnalyseProgrammable);
    candidate->Release();
    CIGrTextureSet * set = IGrTextureSetFindOrAdd(total, textures.Ptr());
    return IGrMaterialMakeHandle(IGrMaterialFindOrAdd(set, shader, materialFlags, sortOrder));
}

//===========================================================================
// Readiness and draw information
//===========================================================================
bool IGrMaterialIsReady (CIGrMaterial * material) {
    // An invalid material is never ready. Without flag 0x2 a valid one is ready at once, even
    // while its textures are still loading; with the flag it waits for validation and for every
    // texture.
    if (!material->m_valid)
        return false;
    if (!(material->m_flags & 0x2))
        return true;
    if (!material->m_ready)
        return false;
    return material->m_textureSet->IsReady();
}

bool GrMaterialIsReady (HGrMaterial material) {
    CIGrMaterial * ptr = IGrMaterialFromHandle(material);
    ASSERT(ptr);
    return IGrMaterialIsReady(ptr);
}

static void ValidateOnce (CIGrMaterial * material) {
    // Other materials are created ready and pass straight through. For a binary one validation is
    // repeated on each call for as long as m_ready stays 0.
    if (material->m_shader->IsBinary() && !material->m_ready)
        IGrMaterialValidate(material);
}

void IGrMaterialGetDrawInfo (CIGrMaterial * material, uint32_t * shaderId, uint32_t * shaderFlags,
    uint32_t * textureSetId, uint32_t * materialFlags, uint32_t * sortOrder) {
    // Validation comes first so that the ids, flags and sort order read below are those of the
    // validated material.
    ValidateOnce(material);
    ASSERT(material->m_sortOrder != GR_SORT_DEFAULT);
    ASSERT(material->m_shader);
    *shaderId = material->m_shader->GetId();
    *shaderFlags = material->m_shader->m_flags;
    *textureSetId = material->m_textureSet->GetId();
    *materialFlags = material->m_flags;
    *sortOrder = material->m_sortOrder;
}

uint32_t IGrMaterialGetTexArrayRange (CIGrMaterial * material) {
    ValidateOnce(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTexTransformRange (CIGrMaterial * material) {
    ValidateOnce(material);
    return material->m_shader->m_texTransformRange;
}

uint32_t IGrMaterialIsValid (CIGrMaterial * material) {
    ValidateOnce(material);
    return material->m_valid;
}

void IGrMaterialMarkTexturesUsed (CIGrMaterial * material, uint32_t deviceId, uint32_t valueIndex, float depth) {
    CIGrTextureSet * set = material->m_textureSet;
    // Must precede the marking, or a texture whose data has changed would be reported under its
    // old id.
    set->RefreshIds();
    const uint32_t mask = material->m_shader->GetBinaryValue(valueIndex);
    GrIdMarkUsed(deviceId, set->m_ids.Count(), set->m_ids.Ptr(), mask, depth);
}

//===========================================================================
// Call-backs 0, 23 and 29
//===========================================================================
void DdiTextureSetGetTextures (uint32_t textureSetId, uint32_t * count, const uint32_t ** textureIds) {
    CIGrTextureSet * set = static_cast<CIGrTextureSet *>(GrIdDeref(DDI_TYPE_TEXTURE_SET, textureSetId));
    // The returned pointer leads into the set's own array: it is valid only while the set lives,
    // and a later refresh may change the ids behind it.
    set->RefreshIds();
    *count = set->m_ids.Count();
    *textureIds = set->m_ids.Ptr();
}

uint32_t DdiShaderGetStage (uint32_t shaderId, uint32_t pass, uint32_t * stageCounts, DdiStage * stages,
    uint32_t * shaderFlags, uint32_t * lastPass) {
    CIGrShader * shader = static_cast<CIGrShader *>(GrIdDeref(DDI_TYPE_SHADER, shaderId));
    *shaderFlags = shader->m_flags;
    // The shader flags are already written by now, so the caller gets them even if the pass fails.
    if (shader->GetPass(pass, stageCounts, stages, lastPass))
        return 1;
    // Stands in for a pass that could not be delivered: one record without a texture and an end
    // record with op 0.
    static const DdiStage s_defaults[2] = {
        { 0x10, 0, 0x10, 0, -1, -1, -1, { -1, -1 } },
        { 0, 0, GR_TEXOPS, 0, -1, -1, -1, { -1, -1 } },
    };
    // Both records are written whatever room the caller announced, so the stage array must hold at
    // least two. The return value 0 tells the caller that these are the defaults.
    stageCounts[pass] = 2;
    memcpy(stages, s_defaults, sizeof(s_defaults));
    return 0;
}

uint32_t DdiShaderIsBinary (uint32_t shaderId) {
    return static_cast<CIGrShader *>(GrIdDeref(DDI_TYPE_SHADER, shaderId))->IsBinary();
}
