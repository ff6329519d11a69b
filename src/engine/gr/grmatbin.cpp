// Material programs, compiled "AMAT" materials and material files. Compiled data is
// downloaded content: every chunk, count and offset is checked before it is used, a
// material whose data breaks a rule is logged once and never drawn, and the driver
// only ever sees chunks that lie wholly inside the data.
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtexlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

namespace {

// Turns compiled material data, taken from memory or from a file, into shared shaders and
// materials that the driver can query by id. The create calls find or build a compiled material,
// wrap it in a binary shader together with its transform indices, and pair that with a texture
// set. File data may arrive later: an entry stays on the pending list until a poll, or a reader
// that goes through AccessData, finishes it. Validation then reads the GRMT and GRSN chunks,
// settles flags and sort order, and marks a material with bad data as invalid. Programs and their
// constant names are shared by content in the same way. All tables live in one state object, so
// IGrMaterialStartup must come before any creation and IGrMaterialShutdown after the last object
// is gone.
const char PROGRAM_HANDLE_NAME[] = "HGrMaterialProgram";
// The fixed part of the payload: four single bytes, 16-bit values at 4 and 6, then four 32-bit
// values from 8 on, so 8 + 16 = 24.
const uint32_t GRMT_BYTES = 24;
// The layer count and five array offsets of 4 bytes each: 4 + 5 * 4 = 24.
const uint32_t GRSN_BYTES = 24;
const uint32_t GRSN_LAYERS_MAX = 32;        // the stage compiler's layer bit sets
const uint32_t GRSN_TEX_SETS   = 8;         // texture-coordinate sets a vertex may carry

// A shader is identified by its given flags, its compiled material and its transform indices.
// m_hash is made from these three, so none of them may change in a way that alters the hash while
// the shader is in the table.
class CIGrBinaryShader : public CIGrShader {
public:
    CIGrBinaryShader () : CIGrShader(GR_SHADER_BINARY) {}
    ~CIGrBinaryShader () override;
    uint32_t GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) override;
    uint32_t GetBinaryValue (uint32_t index) override;
    uint32_t IsBinary () const override { return 1; }

    // Holds one reference, taken in BinaryShaderFindOrAdd and given back by the destructor, which
    // expects the pointer to be set.
    CIGrCompiledMaterial * m_compiled = nullptr;
    // Maps a layer's slot to a transform index: with { 5, 2 }, slot 1 selects transform 2. An
    // entry of 0xFFFFFFFF reaches the stage as -1, the same as having no slot.
    TArray<uint32_t>       m_texTransform;
};

// The tables do not keep their objects alive; a stored object takes itself out in its destructor,
// which therefore needs this state to exist still.
struct GrMaterialBinState {
    TGrContentTable<CIGrCompiledMaterial> compiled;     // from memory, by bytes
    TGrContentTable<CIGrShader>           binaryShaders;
    TGrContentTable<CIGrMaterialFile>     files;        // by name
    // Being linked here is what marks a file as not yet finished; IGrMaterialLoadFile does nothing
    // for an entry that is not linked.
    TList<CIGrMaterialFile>               pending;
    TGrContentTable<CIGrMaterialProgram>  programs;
    TGrContentTable<CIGrConstantNames>    names;
    unsigned                              fileCount = 0;
};

GrMaterialBinState * s_bin;

// Lets AccessData return a valid array when there is no data. Its count is 0, so
// IGrMaterialFindChunk finds no chunk in it.
const TArray<uint8_t> s_noData;

//===========================================================================
// GRSN layers
//===========================================================================
// The five arrays of a GRSN chunk, each checked to lie inside its payload.
struct GrsnLayers {
    uint32_t        count;
    // These point into the compiled data and own nothing, so the layers must not be used after the
    // record they were parsed from is released.
    const uint8_t * array[5];               // ops, texArray, transform slots, flags, texture indices

    // Makes no range check: ParseGrsn must have succeeded and layer must be below count.
    int32_t Get (unsigned which, uint32_t layer) const { return (int32_t)MemGetLe32(array[which] + 4 * layer); }
};
// The order must match the five offsets in the chunk, because ParseGrsn fills the arrays by
// position.
enum { GRSN_OPS, GRSN_TEX_ARRAY, GRSN_SLOTS, GRSN_FLAGS, GRSN_TEXTURES };

// Null when the layers are sound for any use; else what is wrong.
const char * ParseGrsn (const uint8_t * chunk, uint32_t transformCount, GrsnLayers * out) {
    const uint32_t payloadBytes = MemGetLe32(chunk + 4);
    // Expects a chunk returned by IGrMaterialFindChunk, which has already made sure that the whole
    // payload lies inside the data.
    const uint8_t * payload = chunk + 8;
    if (payloadBytes < GRSN_BYTES)
        return "GRSN chunk too short";
    out->count = MemGetLe32(payload);
    // The upper limit also protects the callers, whose ops and flags arrays have room for exactly
    // GRSN_LAYERS_MAX entries.
    if (out->count < 1 || out->count > GRSN_LAYERS_MAX)
        return "layer count out of range";
    for (unsigned i = 0; i < 5; ++i) {
        // An offset counts from its own field, not from the start of the payload. For i = 1 the
        // field is at 8, so a stored 24 puts the array at 32, and two layers then need a payload
        // of at least 40 bytes. The sums are 64-bit so that a huge offset cannot wrap round and
        // pass the test.
        const uint64_t field = 4 + 4 * i;
        const uint64_t start = field + MemGetLe32(payload + field);
        if (start + 4ull * out->count > payloadBytes)
            return "layer array outside the chunk";
        out->array[i] = payload + start;
    }
    for (uint32_t layer = 0; layer < out->count; ++layer) {
        // A slot of -1 means no transform. Any other slot is proven here to be a valid index into
        // the shader's transform list, which GetPass relies on.
        const int32_t slot = out->Get(GRSN_SLOTS, layer);
        if (slot != -1 && (slot < 0 || (uint32_t)slot >= transformCount))
            return "transform slot out of range";
        // Only the sign can be judged here, since the number of textures is not known;
        // IGrMaterialValidate compares the index with the texture set.
        if (out->Get(GRSN_TEXTURES, layer) < 0)
            return "texture index out of range";
        // Negative sources are generated ones; a set index must name one of the eight sets.
        if (out->Get(GRSN_TEX_ARRAY, layer) >= (int32_t)GRSN_TEX_SETS)
            return "texture-coordinate set out of range";
    }
    return nullptr;
}

// Operations 0 to 5 keep their number, 6 to 14 move up by one, and 15 takes the gap at 6. So 6
// becomes 7, 14 becomes 15, and anything outside 0 to 15 becomes 0.
uint32_t ConvertOp (int32_t op) {
    if (op < 0 || op >= 16)
        return 0;
    if (op <= 5)
        return (uint32_t)op;
    return op == 15 ? 6 : (uint32_t)op + 1;
}

void ConvertLayers (const GrsnLayers & layers, uint32_t ops[], uint32_t flags[]) {
    for (uint32_t i = 0; i < layers.count; ++i) {
        ops[i] = ConvertOp(layers.Get(GRSN_OPS, i));
        flags[i] = GrMaterialConvertLayerFlags((uint32_t)layers.Get(GRSN_FLAGS, i));
    }
}

// Every pass of the layers compiles within the driver's room.
const char * CompileAll (const GrsnLayers & layers) {
    uint32_t ops[GRSN_LAYERS_MAX], flags[GRSN_LAYERS_MAX];
    ConvertLayers(layers, ops, flags);
    // Room for 2 * 32 + 2 = 66 passes. The loop stops there, so layers that never report a last
    // pass are refused instead of running on.
    uint32_t counts[2 * GRSN_LAYERS_MAX + 2];
    DdiStage stages[DDI_STAGES_MAX];
    for (uint32_t pass = 0; pass < ARRSIZE(counts); ++pass) {
        // The entry goes in as the room available for stages; after a successful compile GetPass
        // reads the same entry as the number of stages produced.
        counts[pass] = DDI_STAGES_MAX;
        uint32_t last = 0;
        const char * failure;
        if (IGrStageCompile(layers.count, ops, flags, pass, counts, stages, &last, &failure) != GR_STAGE_OK)
            return failure;
        if (last)
            return nullptr;
    }
    return "pass < passCount";
}

//===========================================================================
// Binary shaders
//===========================================================================
uint32_t BinaryShaderHash (const CIGrBinaryShader * shader) {
    // Only the given flags are hashed, so flags outside the mask may be added later without moving
    // the shader in the table. The compiled material is hashed by address, which stays unique
    // because the shader holds a reference to it.
    const uint32_t masked = shader->m_flags & GR_SHADER_GIVEN_MASK;
    const uintptr_t compiled = (uintptr_t)shader->m_compiled;
    uint32_t hash = IGrMaterialHash(GR_MATERIAL_HASH_SEED, &masked, 4);
    hash = IGrMaterialHash(hash, &compiled, sizeof(compiled));
    return IGrMaterialHash(hash, shader->m_texTransform.Ptr(), shader->m_texTransform.Bytes());
}

// One reference for the caller.
CIGrShader * BinaryShaderFindOrAdd (CIGrCompiledMaterial * compiled, unsigned transformCount,
    const uint32_t transforms[], uint32_t flags) {
    // A complete candidate is built before the lookup so that new and stored shaders are hashed by
    // the same function. The hash must be taken after the flags, compiled material and transforms
    // are set.
    CIGrBinaryShader * candidate = new CIGrBinaryShader;
    candidate->AddRef();
    compiled->AddRef();
    candidate->m_compiled = compiled;
    candidate->m_texTransform.Assign(transforms, transformCount);
    candidate->m_flags = flags;
    // The range is one more than the highest index in use: { 3, 0xFFFFFFFF, 1 } needs a range of
    // 4. The value 0xFFFFFFFF means no transform and does not count.
    for (unsigned i = 0; i < transformCount; ++i)
        if (transforms[i] + 1 > candidate->m_texTransformRange && transforms[i] != 0xFFFFFFFF)
            candidate->m_texTransformRange = transforms[i] + 1;
    candidate->m_hash = BinaryShaderHash(candidate);
    CIGrShader * found = s_bin->binaryShaders.Find(candidate->m_hash, [&] (const CIGrShader * base) {
        const CIGrBinaryShader * s = static_cast<const CIGrBinaryShader *>(base);
        // Compares the same three properties that were hashed, since different shaders can share a
        // hash. The counts are compared before memcmp so that both buffers are long enough.
        return (s->m_flags & GR_SHADER_GIVEN_MASK) == (flags & GR_SHADER_GIVEN_MASK) && s->m_compiled == compiled
            && s->m_texTransform.Count() == transformCount
            && (!transformCount || !memcmp(s->m_texTransform.Ptr(), transforms, transformCount * 4));
    });
    if (found) {
        found->AddRef();
        // The candidate was never added to the table, so its destructor skips the removal and just
        // returns its reference to the compiled material.
        candidate->Release();
        return found;
    }
    candidate->AssignId(DDI_TYPE_SHADER);
    s_bin->binaryShaders.Add(candidate, candidate->m_hash);
    candidate->m_inTable = true;
    return candidate;
}

CIGrBinaryShader::~CIGrBinaryShader () {
    if (m_inTable)
        s_bin->binaryShaders.Remove(this, m_hash);
    m_compiled->Release();
}

uint32_t CIGrBinaryShader::GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) {
    // Waits for a file that is still pending. The chunk is looked up and parsed again on each
    // call, because a load may have replaced the data since the last one.
    const TArray<uint8_t> * data = m_compiled->AccessData();
    const uint8_t * chunk = IGrMaterialFindChunk(data->Ptr(), data->Count(), GR_CHUNK_GRSN);
    GrsnLayers layers;
    if (!chunk || ParseGrsn(chunk, m_texTransform.Count(), &layers))
        return 0;
    uint32_t ops[GRSN_LAYERS_MAX], flags[GRSN_LAYERS_MAX];
    ConvertLayers(layers, ops, flags);
    // Checked whole when the file was read: a pass the driver's room cannot hold is left out.
    const char * failure;
    if (IGrStageCompile(layers.count, ops, flags, pass, stageCounts, stages, last, &failure) != GR_STAGE_OK)
        return 0;
    IGrShaderCompleteStages(stages, stageCounts[pass]);
    for (uint32_t i = 0; i < stageCounts[pass]; ++i) {
        DdiStage & stage = stages[i];
        // A negative layer means that no material layer feeds this stage. It gets fixed values and
        // must not be used as an index into the layer arrays.
        if (stage.layer < 0) {
            stage.texArray = 0x7FFFFFFF;
            stage.transform = -1;
            continue;
        }
        // The layer number has to be saved first, because stage.layer is overwritten below with
        // the texture index while the slot still has to be read by layer.
        const uint32_t layer = (uint32_t)stage.layer;
        const int32_t source = layers.Get(GRSN_TEX_ARRAY, layer);
        // Sources from 0 up name a coordinate set, and -1 and -3 pass through unchanged. Every
        // other negative value is folded to -2, so -7 becomes -2.
        stage.texArray = source >= 0 || source == -1 || source == -3 ? source : -2;
        stage.layer = layers.Get(GRSN_TEXTURES, layer);
        const int32_t slot = layers.Get(GRSN_SLOTS, layer);
        // ParseGrsn was given m_texTransform.Count() as its limit above, so the slot cannot run
        // past the array.
        stage.transform = slot == -1 ? -1 : (int32_t)m_texTransform[(uint32_t)slot];
    }
    return 1;
}

uint32_t CIGrBinaryShader::GetBinaryValue (uint32_t index) {
    ASSERT(index < 4);
    // Called for its effect of finishing a pending load; the values themselves are stored by
    // ParseGrmt during validation.
    m_compiled->AccessData();
    return m_compiled->m_values[index];
}

//===========================================================================
// GRMT
//===========================================================================
struct GrmtInfo {
    // Compared with the type bits of the texture set; a difference is logged but does not refuse
    // the material.
    uint32_t textureTypes;
    uint32_t sortOrder;
    uint32_t textureCount;
    uint32_t texTransformRange;
    uint32_t shaderFlags;                   // the chunk's flags as shader flags
};

// Maps the chunk's flag bits to shader flags. Either bit of 0x6 is enough for 0x80000, while 0x8
// sets two bits at once, one of which 0x40 can also set alone. For example 0x11 gives 0x4000 |
// 0x40000000 = 0x40004000.
uint32_t GrmtShaderFlags (uint32_t f) {
    uint32_t s = 0;
    if (f & 0x1)   s |= 0x4000;
    if (f & 0x6)   s |= 0x80000;
    if (f & 0x8)   s |= 0x300000;
    if (f & 0x10)  s |= 0x40000000;
    if (f & 0x20)  s |= 0x20000;
    if (f & 0x40)  s |= 0x100000;
    if (f & 0x80)  s |= GR_SHADER_TRANSLUCENT;
    if (f & 0x100) s |= 0x400000;
    return s;
}

// Besides filling out, this writes flags, coordinate range and values into the shader and its
// compiled material, which other materials may share. Nothing is written until all checks have
// passed, so a false return leaves everything as it was.
bool ParseGrmt (CIGrBinaryShader * shader, const TArray<uint8_t> & data, GrmtInfo * out) {
    static const uint8_t s_sortOrders[] = { 1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9 };
    const uint8_t * chunk = IGrMaterialFindChunk(data.Ptr(), data.Count(), GR_CHUNK_GRMT);
    if (!chunk || MemGetLe32(chunk + 4) < GRMT_BYTES)
        return false;
    const uint8_t * p = chunk + 8;
    if (p[0] > 8) {
        LogMsg(0, "Material texArrayRange %u invalid.", p[0]);
        return false;
    }
    if (p[2] > 8) {
        LogMsg(0, "Material texTransformRange %u invalid.", p[2]);
        return false;
    }
    out->textureTypes = MemGetLe16(p + 6);
    // The stored byte is an index into the table, not the order itself: 4 gives 7, and 12 or more
    // falls back to 2.
    out->sortOrder = p[3] < ARRSIZE(s_sortOrders) ? s_sortOrders[p[3]] : 2;
    out->textureCount = p[1];
    out->texTransformRange = p[2];
    out->shaderFlags = GrmtShaderFlags(MemGetLe16(p + 4));
    shader->m_flags |= out->shaderFlags;
    // The last value ends at 8 + 4 * 4 = 24 bytes, exactly the GRMT_BYTES required above.
    for (unsigned i = 0; i < 4; ++i)
        shader->m_compiled->m_values[i] = MemGetLe32(p + 8 + 4 * i);
    shader->m_texArrayRange = p[0];
    return true;
}

//===========================================================================
// Files
//===========================================================================
wchar_t * CompiledDisplayName (const CIGrCompiledMaterial * compiled) {
    // Both branches return an allocated string, so the caller can free the result with MemFree in
    // either case.
    return compiled->m_file ? FileDisplayName(compiled->m_file->m_name) : StrDup(L"(embedded)");
}

bool SameName (const CIGrMaterialFile * file, const wchar_t name[]) {
    return !StrCmp(file->m_name, name);
}

} // namespace

//===========================================================================
// Chunks and flags
//===========================================================================
const uint8_t * IGrMaterialFindChunk (const uint8_t * data, uint32_t bytes, uint32_t tag) {
    // The smallest data that can hold a chunk: 8 bytes of file header and 8 bytes of chunk header.
    if (bytes < 16)
        return nullptr;
    uint32_t offset = 8;
    // The offset never passes bytes, so the unsigned subtraction cannot wrap. With 40 bytes and a
    // first chunk of size 12, the next header is at 8 + 8 + 12 = 28, which leaves 12 bytes and
    // passes.
    while (bytes - offset >= 8) {
        const uint32_t size = MemGetLe32(data + offset + 4);
        // A payload that runs past the end is never handed on: the walk ends there.
        if (size > bytes - offset - 8)
            return nullptr;
        if (MemGetLe32(data + offset) == tag)
            return data + offset;
        offset += 8 + size;
    }
    return nullptr;
}

// Picks out the material flags that concern the shader and drops the rest: 0x21 gives 0x2 | 0x80 =
// 0x82.
uint32_t GrMaterialBinaryShaderFlags (uint32_t m) {
    uint32_t s = 0;
    if (m & 0x1)    s |= 0x2;
    if (m & 0x20)   s |= 0x80;
    if (m & 0x40)   s |= 0x100;
    if (m & 0x80)   s |= 0x10;
    if (m & 0x4000) s |= 0x1000;
    return s;
}

uint32_t GrMaterialConvertLayerFlags (uint32_t f) {
    uint32_t out = f & 0x3;
    if (f & 0x200000)
        out |= GR_TEXFLAG_MODULATE_2X_ARG;
    // Bits 2 to 14 move up by one, so 0x4 becomes 0x8 and 0x4000 becomes 0x8000. The higher flags
    // are moved one at a time below.
    out |= (f & 0x7FFC) << 1;
    if (f & 0x10000)  out |= 0x20000;
    if (f & 0x20000)  out |= 0x40000;
    if (f & 0x100000) out |= 0x200000;
    // At most one bit of this mask may remain. If several are set, all are dropped and no winner
    // is picked.
    if (MathBitCount(out & GR_TEXFLAG_OP_ARG_MASK) > 1)
        out &= ~GR_TEXFLAG_OP_ARG_MASK;
    // The two bits of this pair exclude each other, as do those of 0x50 below, and setting both
    // cancels both. An input of 0x14 is shifted to 0x28 and loses the pair here.
    if ((out & 0x28) == 0x28)
        out &= ~0x28u;
    if ((out & 0x50) == 0x50)
        out &= ~0x50u;
    // This test must follow the clearing above. A mask bit is kept only if one of the bits in 0x78
    // is still there to go with it, and without a mask bit the low seven bits are cleared
    // together.
    if (out & GR_TEXFLAG_OP_ARG_MASK) {
        if (!(out & 0x78))
            out &= ~GR_TEXFLAG_OP_ARG_MASK;
    } else
        out &= ~0x7Fu;
    return out;
}

//===========================================================================
// Module state
//===========================================================================
void IGrMaterialStartup () {
    s_bin = new GrMaterialBinState;
    // The list finds its link inside the entry by this offset, so it must be set before the first
    // file is linked.
    s_bin->pending.SetLinkOffset(&CIGrMaterialFile::m_pendingLink);
}

void IGrMaterialShutdown () {
    // Detaches entries that are still waiting, so that none is left linked to a list that is about
    // to be deleted.
    s_bin->pending.UnlinkAll();
    delete s_bin;
    s_bin = nullptr;
}

unsigned IGrMaterialFileCount () {
    return s_bin->fileCount;
}

unsigned IGrMaterialPendingCount () {
    return s_bin->pending.Count();
}

//===========================================================================
// Programs and constant names
//===========================================================================
CIGrConstantNames::~CIGrConstantNames () {
    // No table flag is needed here, because GrMaterialProgramCreate adds each list to the table as
    // soon as it has built it.
    s_bin->names.Remove(this, m_hash);
    for (unsigned i = m_names.Count(); i--; )
        MemFree(m_names[i]);
}

CIGrMaterialProgram::~CIGrMaterialProgram () {
    if (m_inTable)
        s_bin->programs.Remove(this, m_hash);
    if (m_names)
        m_names->Release();
}

CIGrMaterialProgram * IGrMaterialProgramFromHandle (HGrMaterialProgram program) {
    return static_cast<CIGrMaterialProgram *>(HandleGetObject((HHandle)program, HANDLE_KEY_GR_PROGRAM));
}

HGrMaterialProgram GrMaterialProgramCreate (uint32_t kind, uint32_t bytes, const void * code, uint32_t constantCount,
    const char * const constants[]) {
    ASSERT(bytes);                              // "size"
    ASSERT(code);                               // "data"
    ASSERT(!constantCount || constants);
    ASSERT(kind <= GR_PROGRAM_VERTEX);

    CIGrConstantNames * names = nullptr;
    if (constantCount) {
        // The names are hashed one after another with no separator, so lists such as "ab", "c" and
        // "a", "bc" may collide. The lookup therefore compares the count and then each name.
        uint32_t hash = GR_MATERIAL_HASH_SEED;
        for (uint32_t i = 0; i < constantCount; ++i)
            hash = IGrMaterialHash(hash, constants[i], StrLenA(constants[i]));
        names = s_bin->names.Find(hash, [&] (const CIGrConstantNames * n) {
            if (n->m_names.Count() != constantCount)
                return false;
            for (uint32_t i = 0; i < constantCount; ++i)
                if (StrCmpA(n->m_names[i], constants[i]))
                    return false;
            return true;
        });
        if (names)
            names->AddRef();
        else {
            names = new CIGrConstantNames;
            names->AddRef();
            // The strings are copied, so the caller's array need not outlive the call.
            for (uint32_t i = 0; i < constantCount; ++i)
                names->m_names.Add(StrDupA(constants[i]));
            names->m_hash = hash;
            s_bin->names.Add(names, hash);
        }
    }

    uint32_t hash = IGrMaterialHash(GR_MATERIAL_HASH_SEED, code, bytes);
    hash = IGrMaterialHash(hash, &kind, 4);
    // Programs match on kind and code alone. An existing program keeps the name list it was
    // created with, and the reference just taken on the other list is dropped.
    CIGrMaterialProgram * program = s_bin->programs.Find(hash, [&] (const CIGrMaterialProgram * p) {
        return p->m_kind == kind && p->m_code.Count() == bytes && !memcmp(p->m_code.Ptr(), code, bytes);
    });
    if (program) {
        if (names)
            names->Release();
    } else {
        program = new CIGrMaterialProgram;
        program->m_code.Assign((const uint8_t *)code, bytes);
        program->m_kind = kind;
        program->m_names = names;
        program->m_hash = hash;
        // The id type chosen here must agree with the one that DdiProgram8GetInfo and
        // DdiProgram9GetInfo use to look the program up.
        program->AssignId(kind == GR_PROGRAM_PIXEL ? DDI_TYPE_PIXEL_PROGRAM : DDI_TYPE_VERTEX_PROGRAM);
        s_bin->programs.Add(program, hash);
        program->m_inTable = true;
    }
    ASSERT(PropIsInteractive());
    return (HGrMaterialProgram)HandleCreate(program, PROGRAM_HANDLE_NAME, HANDLE_KEY_GR_PROGRAM);
}

void GrMaterialProgramDestroy (HGrMaterialProgram program) {
    if (program)
        HandleClose((HHandle)program);
}

// The results point into the program's own arrays and are not copies, so they are good only while
// the program lives. A program without constants reports a count of 0 and a null list.
static void ProgramGetInfo (uint32_t type, uint32_t programId, uint32_t * bytes, const void ** code,
    uint32_t * constantCount, const char * const ** constantNames) {
    CIGrMaterialProgram * program = static_cast<CIGrMaterialProgram *>(GrIdDeref(type, programId));
    *bytes = program->m_code.Count();
    *code = program->m_code.Ptr();
    *constantCount = program->m_names ? program->m_names->m_names.Count() : 0;
    *constantNames = program->m_names ? program->m_names->m_names.Ptr() : nullptr;
}

void DdiProgram8GetInfo (uint32_t programId, uint32_t * bytes, const void ** code, uint32_t * constantCount,
    const char * const ** constantNames) {
    ProgramGetInfo(DDI_TYPE_PIXEL_PROGRAM, programId, bytes, code, constantCount, constantNames);
}

void DdiProgram9GetInfo (uint32_t programId, uint32_t * bytes, const void ** code, uint32_t * constantCount,
    const char * const ** constantNames) {
    ProgramGetInfo(DDI_TYPE_VERTEX_PROGRAM, programId, bytes, code, constantCount, constantNames);
}

//===========================================================================
// Compiled materials and files
//===========================================================================
CIGrCompiledMaterial::~CIGrCompiledMaterial () {
    // Only materials made from memory are in this table; those made from files are found by name
    // through their file entry.
    if (m_inTable)
        s_bin->compiled.Remove(this, m_hash);
    // The compiled material owns its file entry, and deleting that also removes the name from the
    // file table and closes a file still open.
    delete m_file;
    if (m_data)
        m_data->Release();
}

const TArray<uint8_t> * CIGrCompiledMaterial::AccessData () {
    // A material from memory has no file and skips the load. Otherwise this waits for the read,
    // and old data is dropped if the file cannot be found. The returned array stays valid until
    // the next load replaces the record.
    if (m_file && !IGrMaterialLoadFile(m_file, true) && m_data) {
        m_data->Release();
        m_data = nullptr;
    }
    return m_data ? &m_data->m_bytes : &s_noData;
}

// Takes no reference on the compiled material, which is the owner of the entry; a reference back
// would keep both alive for ever.
CIGrMaterialFile::CIGrMaterialFile (const wchar_t name[], CIGrCompiledMaterial * compiled)
    : m_name(StrDup(name)), m_hash(StrHash(name)), m_compiled(compiled) {
    s_bin->files.Add(this, m_hash);
    s_bin->pending.LinkTail(this);
    ++s_bin->fileCount;
}

CIGrMaterialFile::~CIGrMaterialFile () {
    s_bin->files.Remove(this, m_hash);
    m_pendingLink.Unlink();
    if (m_file)
        FileClose(m_file);
    MemFree(m_name);
    --s_bin->fileCount;
}

bool IGrMaterialLoadFile (CIGrMaterialFile * entry, bool wait) {
    // False is returned only when a file outside the archives cannot be opened. A finished entry,
    // a read still under way and refused contents all return true, so true does not mean that data
    // is present.
    if (!entry->m_pendingLink.IsLinked())
        return true;
    if (!entry->m_file) {
        const bool archived = ExtractArchiveFileId(entry->m_name, nullptr) != 0;
        // An archived file is opened only when there is a default archive. If it cannot be opened,
        // the entry leaves the list without a log message and counts as handled.
        if (!archived || FileHasDefaultArchive())
            entry->m_file = FileOpen(entry->m_name, FILE_OPEN_READ, nullptr);
        if (!entry->m_file) {
            entry->m_pendingLink.Unlink();
            if (archived)
                return true;
            wchar_t * shown = FileDisplayName(entry->m_name);
            LogMsgW(2, L"Material '%s' file not found", shown);
            MemFree(shown);
            return false;
        }
        s_bin->pending.LinkTail(entry);
    }
    // A poll comes back later when the read is not complete; a caller that waits goes straight on
    // to the lock.
    if (!wait && !FileIsReady(entry->m_file))
        return true;

    unsigned bytes = 0;
    const uint8_t * data = (const uint8_t *)FileLock(entry->m_file, &bytes);
    const char * problem = nullptr;
    // The size is tested first because the signature and version take up the first 8 bytes.
    if (!data || bytes < 8)
        problem = "No or insufficient data";
    else if (MemGetLe32(data) != GR_AMAT_SIGNATURE)
        problem = "Incorrect signature";
    else if (MemGetLe32(data + 4) != GR_AMAT_VERSION)
        problem = "Incorrect version";
    if (problem) {
        wchar_t * shown = FileDisplayName(entry->m_name);
        LogMsg(2, "Failed to load material from '%S': %s", shown, problem);
        MemFree(shown);
    } else {
        CIGrCompiledMaterial * compiled = entry->m_compiled;
        CIGrShaderData * record = new CIGrShaderData(0);
        record->AddRef();
        // The bytes are copied into a record of their own, which must happen before the unlock
        // below ends the use of data.
        record->m_bytes.Assign(data, bytes);
        if (compiled->m_data)
            compiled->m_data->Release();
        compiled->m_data = record;
    }
    FileUnlock(entry->m_file, data);
    FileClose(entry->m_file);
    entry->m_file = nullptr;
    entry->m_pendingLink.Unlink();
    return true;
}

void IGrMaterialPollFiles () {
    CIGrMaterialFile * entry = s_bin->pending.Head();
    while (entry) {
        // The successor is fetched before the load, which may unlink the entry or move it to the
        // tail. A moved entry can be met again in this walk, but with its file open it is not
        // moved a second time, so the walk ends.
        CIGrMaterialFile * next = s_bin->pending.Next(entry);
        IGrMaterialLoadFile(entry, false);
        entry = next;
    }
}

//===========================================================================
// Constructors
//===========================================================================
static CIGrTextureSet * BinaryTextureSet (uint32_t textureCount, const HGrTexture texture[]) {
    TArray<CIGrTexture *> textures;
    textures.SetCount(textureCount);
    // The lookup fills the array in place, so it must already have its full size.
    if (!IGrMaterialLookupTextures(textureCount, texture, textures.Ptr()))
        ASSERTMSG("texturePtr[index]");
    return IGrTextureSetFindOrAdd(textureCount, textures.Ptr());
}

static CIGrMaterial * MakeBinaryMaterial (CIGrTextureSet * set, CIGrCompiledMaterial * compiled,
    uint32_t texTransformCount, const uint32_t texTransform[], uint32_t materialFlags) {
    ASSERT(!(materialFlags & GR_MATERIAL_BINARY_INVALID_FLAGS));   // "!(materialFlags & invalidFlags)"
    CIGrShader * shader = BinaryShaderFindOrAdd(compiled, texTransformCount, texTransform,
        GrMaterialBinaryShaderFlags(materialFlags));
    // Uses up the caller's reference. This has to follow the shader lookup, by which time the
    // shader holds a reference of its own.
    compiled->Release();
    return IGrMaterialFindOrAdd(set, shader, materialFlags, 2);
}

HGrMaterial GrMaterialCreateFromData (uint32_t bytes, const void * data, uint32_t textureCount,
    const HGrTexture texture[], uint32_t texTransformCount, const uint32_t texTransform[], uint32_t materialFlags) {
    ASSERT(bytes && data);
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    CIGrTextureSet * set = BinaryTextureSet(textureCount, texture);

    const uint32_t hash = IGrMaterialHash(GR_MATERIAL_HASH_SEED, data, bytes);
    CIGrCompiledMaterial * compiled = s_bin->compiled.Find(hash, [&] (const CIGrCompiledMaterial * c) {
        // Safe to read m_data here, because each entry of this table got its data before it was
        // added and has no file that could drop it.
        return c->m_data->m_bytes.Count() == bytes && !memcmp(c->m_data->m_bytes.Ptr(), data, bytes);
    });
    if (compiled)
        compiled->AddRef();
    else {
        compiled = new CIGrCompiledMaterial;
        compiled->AddRef();
        compiled->m_data = new CIGrShaderData(0);
        compiled->m_data->AddRef();
        compiled->m_data->m_bytes.Assign((const uint8_t *)data, bytes);
        compiled->m_hash = hash;
        s_bin->compiled.Add(compiled, hash);
        compiled->m_inTable = true;
    }
    CIGrMaterial * material = MakeBinaryMaterial(set, compiled, texTransformCount, texTransform, materialFlags);
    // The data is already at hand, so a new material can be checked at once; one that was found
    // ready is not checked again.
    if (!material->m_ready)
        IGrMaterialValidate(material);
    return IGrMaterialMakeHandle(material);
}

HGrMaterial GrMaterialCreateFromFile (const wchar_t filename[], uint32_t textureCount, const HGrTexture texture[],
    uint32_t texTransformCount, const uint32_t texTransform[], uint32_t materialFlags) {
    ASSERT(filename);
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    CIGrTextureSet * set = BinaryTextureSet(textureCount, texture);

    CIGrMaterialFile * entry = s_bin->files.Find(StrHash(filename), [&] (const CIGrMaterialFile * f) {
        return SameName(f, filename);
    });
    const bool isNew = !entry;
    CIGrCompiledMaterial * compiled;
    if (entry) {
        compiled = entry->m_compiled;
        // This is the reference that MakeBinaryMaterial releases; the new entry below gets its own
        // in the same way.
        compiled->AddRef();
    } else {
        compiled = new CIGrCompiledMaterial;
        compiled->AddRef();
        entry = new CIGrMaterialFile(filename, compiled);
    }
    compiled->AddRef();                         // kept until the load step below
    HGrMaterial material = IGrMaterialMakeHandle(MakeBinaryMaterial(set, compiled, texTransformCount, texTransform,
        materialFlags));
    if (isNew) {
        // On success the compiled material takes ownership of the entry. If the file was not
        // found, deleting the entry also frees its name, so the next call with the same name tries
        // to open it again.
        if (IGrMaterialLoadFile(entry, false)) {
            ASSERT(!compiled->m_file);
            compiled->m_file = entry;
        } else
            delete entry;
    }
    compiled->Release();
    return material;
}

//===========================================================================
// Validation
//===========================================================================
void IGrMaterialValidate (CIGrMaterial * material) {
    ASSERT(material->m_shader->IsBinary());
    CIGrBinaryShader * shader = static_cast<CIGrBinaryShader *>(material->m_shader);
    CIGrCompiledMaterial * compiled = shader->m_compiled;
    CIGrTextureSet * set = material->m_textureSet;
    const TArray<uint8_t> & data = *compiled->AccessData();
    // Set before the checks, so that a refused material also counts as examined and is not parsed
    // and logged again.
    material->m_ready = 1;

    GrmtInfo info;
    if (!ParseGrmt(shader, data, &info)) {
        material->m_valid = 0;
        return;
    }
    const uint32_t textures = set->m_textures.Count();
    if (info.textureCount != textures) {
        LogMsgSrc(0, __FILE__, __LINE__, "Material expected %u textures but got %u.", info.textureCount, textures);
        // Too few textures refuse the material, while extra ones are only logged: with 3 expected,
        // 2 fail and 4 go on. Transform indices are treated the same way below.
        if (textures < info.textureCount) {
            material->m_valid = 0;
            return;
        }
    }
    // Allocated after the early returns above; every return from here on has to free it.
    wchar_t * shown = CompiledDisplayName(compiled);
    if (set->m_typeBits != info.textureTypes) {
        if (compiled->m_file)
            LogMsg(2, "Material '%S' texture types 0x%x don't match collage 0x%x!", shown, info.textureTypes,
                set->m_typeBits);
        else
            LogMsg(2, "Embedded material texture types 0x%x don't match collage 0x%x!", info.textureTypes,
                set->m_typeBits);
    }
    const uint32_t transforms = shader->m_texTransform.Count();
    if (transforms != info.texTransformRange) {
        LogMsg(0, "Material %S expected %u texture transform indices but got %u.", shown, info.texTransformRange,
            transforms);
        if (transforms < info.texTransformRange) {
            material->m_valid = 0;
            MemFree(shown);
            return;
        }
    }

    // The layers come from outside: refuse what the driver or the stage compiler
    // could not take, rather than meet it at draw time.
    if (const uint8_t * chunk = IGrMaterialFindChunk(data.Ptr(), data.Count(), GR_CHUNK_GRSN)) {
        GrsnLayers layers;
        // Uses the number of transforms given, not the one in the chunk, because GetPass parses
        // with that same number and so reaches the same verdict.
        const char * problem = ParseGrsn(chunk, transforms, &layers);
        if (!problem) {
            uint32_t ops[GRSN_LAYERS_MAX], flags[GRSN_LAYERS_MAX];
            ConvertLayers(layers, ops, flags);
            for (uint32_t i = 0; i < layers.count && !problem; ++i)
                if ((uint32_t)layers.Get(GRSN_TEXTURES, i) >= textures)
                    problem = "texture index out of range";
            if (!problem)
                problem = IGrMaterialCheckTexFlagsAll(layers.count, flags);
            // Comes last because it compiles every pass and needs layers that passed the cheaper
            // checks.
            if (!problem)
                problem = CompileAll(layers);
        }
        if (problem) {
            LogMsg(2, "Material '%S' layers refused: %s", shown, problem);
            material->m_valid = 0;
            MemFree(shown);
            return;
        }
    }
    MemFree(shown);

    material->m_sortOrder = info.sortOrder;
    ASSERT(!(material->m_flags & GR_MATERIAL_BINARY_INVALID_FLAGS));
    // Built from this material's own flags and the chunk's, so that flags left on a shared shader
    // by another material show up as a difference.
    const uint32_t wanted = GrMaterialBinaryShaderFlags(material->m_flags) | info.shaderFlags;
    if (shader->m_flags != wanted) {
        // The new reference is taken before the old one is released. The old shader's transform
        // array is the input of this call, and the two may turn out to be the same shader.
        CIGrShader * moved = BinaryShaderFindOrAdd(compiled, transforms, shader->m_texTransform.Ptr(), wanted);
        material->m_shader->Release();
        material->m_shader = moved;
    }
    // Done once the sort order and the shader are final.
    IGrMaterialRekey(material);
}

//===========================================================================
// Call-back 26
//===========================================================================
const void * DdiShaderGetBinary (uint32_t shaderId, uint32_t chunkTag, uint32_t * shaderFlags,
    uint32_t * transformCount, const uint32_t ** transformIndexes) {
    // The id must belong to a binary shader, or the cast below would be wrong. The transform list
    // handed out belongs to the shader.
    CIGrShader * base = static_cast<CIGrShader *>(GrIdDeref(DDI_TYPE_SHADER, shaderId));
    ASSERT(base->IsBinary());                   // "shader->IsBinary()"
    CIGrBinaryShader * shader = static_cast<CIGrBinaryShader *>(base);
    *shaderFlags = shader->m_flags;
    *transformCount = shader->m_texTransform.Count();
    *transformIndexes = shader->m_texTransform.Ptr();
    // May wait for a pending file. The chunk returned lies inside this data and is not copied;
    // null means that the tag is absent or the data is missing.
    const TArray<uint8_t> * data = shader->m_compiled->AccessData();
    return IGrMaterialFindChunk(data->Ptr(), data->Count(), chunkTag);
}
