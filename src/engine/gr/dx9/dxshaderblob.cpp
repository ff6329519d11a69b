// Compiled shader data: the "DX9S" chunk of a material program. The chunk comes from
// archive files, so it is checked whole before anything follows one of its offsets:
// every table, record, block, list, name and token stream must lie in the chunk, every
// id and index must name what the draw expects, and every block must set only states
// the shadow can return to a default. A chunk that fails is drawn by a stage program.
#include <cstring>
#include <vector>
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Packs the first character into the low byte, so the result equals what MemGetLe32 reads from the
// four characters in file order: 'D', 'X', '9', 'S' gives 0x53395844. The uint8_t casts keep a
// negative char from sign-extending over its neighbours.
constexpr uint32_t Tag (char a, char b, char c, char d) {
    return (uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 | (uint32_t)(uint8_t)d << 24;
}
const uint32_t TAG_DX9S = Tag('D', 'X', '9', 'S');
const uint32_t TAG_SHAD = Tag('S', 'H', 'A', 'D');
const uint32_t TAG_TECH = Tag('T', 'E', 'C', 'H');
const uint32_t TAG_PASS = Tag('P', 'A', 'S', 'S');

// Header sizes count the tag and the size word, while a record's size word does not: a chunk of
// exactly 32 bytes stores 24.
const uint32_t CHUNK_HEADER  = 32;
const uint32_t SAMPLER_BYTES = 12;
const uint32_t SHAD_HEADER   = 28;
const uint32_t TECH_HEADER   = 28;
const uint32_t PASS_HEADER   = 52;

const uint32_t SHADER_END_TOKEN = 0x0000FFFF;
// A material's texture count is one byte: a layer word at or above this names no layer
// and, as a signed layer index, could even read as "none".
const uint32_t MATERIAL_LAYERS_MAX = 256;
const uint32_t MAX_COLOR_OUTPUTS = 2;

// A byte range [begin, end) of the chunk; every read goes through one, so that a field
// outside the range is refused rather than read.
class CRange {
public:
    CRange (const uint8_t * begin, size_t size) : m_begin(begin), m_size(size) {}

    // Compares by subtraction so that at + bytes can't wrap; the first test must come first, or
    // the subtraction itself would. A zero-byte read at the very end counts as held.
    bool     Holds (size_t at, size_t bytes) const { return at <= m_size && bytes <= m_size - at; }
    // Does no range check of its own: the caller must already have shown, through Holds, Follow or
    // Record, that four bytes lie at `at`.
    uint32_t U32 (size_t at) const { return MemGetLe32(m_begin + at); }
    const uint8_t * At (size_t at) const { return m_begin + at; }
    size_t   Size () const { return m_size; }

    // The target of the offset field at `field` (its own address plus the offset) when
    // `bytes` from there lie in the range.
    bool Follow (size_t field, uint64_t bytes, size_t * target) const {
        // The offset is signed, so a target may lie before its field: field 100 with offset -60
        // gives 40. The four bytes of the field itself are taken to be in the range; the caller
        // must have established that.
        int32_t offset;
        memcpy(&offset, m_begin + field, sizeof(offset));
        const int64_t at = (int64_t)field + offset;
        // The negative test guards the unsigned casts, and the size test guards the subtraction.
        // Since `bytes` is 64-bit, a caller's 4 * count can't wrap. With zero bytes a target equal
        // to the range's size passes, but an empty list still needs an offset that lands within
        // the range.
        if (at < 0 || (uint64_t)at > m_size || bytes > m_size - (uint64_t)at)
            return false;
        *target = (size_t)at;
        return true;
    }

    // Follow on a chunk that passed DxShaderBinaryCheck: a miss is the program's fault.
    size_t Checked (size_t field, uint64_t bytes) const {
        size_t target = 0;
        const bool inside = Follow(field, bytes, &target);
        ASSERT(inside);
        return target;
    }

    // A NUL-terminated name starting at `at`, its NUL inside the range.
    bool HoldsName (size_t at) const {
        // The first test keeps m_size - at from wrapping; memchr then stops at the range's end
        // instead of running on for a missing NUL.
        return at < m_size && memchr(m_begin + at, 0, m_size - at) != nullptr;
    }

    // The sub-range of a record: its 8 + size bytes.
    bool Record (size_t at, uint32_t tag, uint32_t header, CRange * record) const {
        // The header must be held before the tag and size words are read.
        if (!Holds(at, header) || U32(at) != tag)
            return false;
        // The sum is 64-bit because a size word of 0xFFFFFFFF would otherwise wrap to a total of
        // 7. Refusing a total below the header lets callers read every header field of the record
        // with a plain U32.
        const uint64_t bytes = 8 + (uint64_t)U32(at + 4);
        if (bytes < header || bytes > m_size - at)
            return false;
        *record = CRange(m_begin + at, (size_t)bytes);
        return true;
    }

private:
    const uint8_t * m_begin;
    size_t          m_size;
};

// A block of u32 words copied out (chunk data need not be aligned) and checked by the
// state shadow's own non-asserting checks. A word count of 0 means no block.
typedef bool (* BlockCheckProc) (uint32_t count, const uint32_t block[]);
bool CheckBlock (const CRange & chunk, size_t field, uint32_t count, BlockCheckProc check) {
    // Returns before the offset field is looked at, so with no words that field may hold anything.
    if (!count)
        return true;
    size_t at;
    if (!chunk.Follow(field, 4 * (uint64_t)count, &at))
        return false;
    // Allocated only after Follow has shown that the words lie in the chunk, so a huge count can't
    // request more memory than the chunk itself occupies.
    std::vector<uint32_t> words(count);
    memcpy(words.data(), chunk.At(at), 4 * (size_t)count);
    return check(count, words.data());
}

// Constant registers of a shader model: version token 0xFFFEmmnn (vertex) or
// 0xFFFFmmnn (pixel).
uint32_t ConstRegisters (uint32_t version) {
    // Example: 0xFFFF0200 is a pixel program with major 2, so 32 registers; 0xFFFE0101 is a vertex
    // program with major 1, so 96.
    const bool     pixel = (version >> 16) == 0xFFFF;
    const uint32_t major = (version >> 8) & 0xFF;
    if (pixel)
        return major >= 3 ? 224 : major == 2 ? 32 : 8;
    return major >= 2 ? 256 : 96;
}

bool IsVersionToken (uint32_t token) {
    const uint32_t kind = token >> 16;
    return kind == 0xFFFE || kind == 0xFFFF;
}

// A "SHAD" record: tokens, entries and names in its own 8 + size bytes (the cache keeps
// only those), a stream from a version token to the end token, and register ranges
// within the model's constant registers.
bool CheckProgram (const CRange & chunk, size_t at, bool * pixel) {
    CRange record(nullptr, 0);
    if (!chunk.Record(at, TAG_SHAD, SHAD_HEADER, &record))
        return false;
    // Two tokens are the least that can hold a version token and a separate end token; the test
    // also keeps tokenCount - 1 below from wrapping.
    const uint32_t tokenCount = record.U32(8);
    size_t tokens;
    if (tokenCount < 2 || !record.Follow(12, 4 * (uint64_t)tokenCount, &tokens))
        return false;
    const uint32_t version = record.U32(tokens);
    // Only the first and last tokens are examined; the instructions between them are not parsed
    // here.
    if (!IsVersionToken(version) || record.U32(tokens + 4 * ((size_t)tokenCount - 1)) != SHADER_END_TOKEN)
        return false;
    *pixel = (version >> 16) == 0xFFFF;

    // With no constants the two offset fields that follow are never read. The program's kind has
    // already been stored by then, so this early success is complete.
    const uint32_t constCount = record.U32(16);
    if (!constCount)
        return true;
    // The entries are plain words, but the names table holds offset fields, each relative to its
    // own address, so each name has to be followed separately in the loop.
    size_t entries, names;
    if (!record.Follow(20, 4 * (uint64_t)constCount, &entries) || !record.Follow(24, 4 * (uint64_t)constCount, &names))
        return false;
    const uint32_t registers = ConstRegisters(version);
    for (uint32_t index = 0; index < constCount; ++index) {
        const uint32_t entry = record.U32(entries + 4 * (size_t)index);
        // The low half is the first register and the high half the count: 0x00040002 covers
        // registers 2 to 5.
        const uint32_t first = entry & 0xFFFF;
        const uint32_t count = entry >> 16;
        size_t name;
        // HoldsName must pass before DxShaderConstFromName gets the pointer, because that call
        // receives no length and reads a C string.
        if (!count || !record.Follow(names + 4 * (size_t)index, 1, &name) || !record.HoldsName(name))
            return false;
        // A built-in constant is written at the size the draw gives it, which may
        // exceed the count the program declares.
        const uint32_t id     = DxShaderConstFromName((const char *)record.At(name));
        const uint32_t writes = id < SHADER_BUILT_IN_CONSTS ? DxShaderConstDrawRegisters(id, count) : count;
        // The larger of the declared and drawn counts decides. With 96 registers, a constant at 93
        // that declares 1 register but is written as 4 reaches 97 and is refused. Both terms start
        // from 16-bit halves, so a declared range can't wrap the sum.
        if (first + (count > writes ? count : writes) > registers)
            return false;
    }
    return true;
}

// A pass record: its lists and blocks in the chunk, indices naming records of the right
// kind, coordinate words the generator serves.
bool CheckPass (const CRange & chunk, size_t at, uint32_t samplerCount, const std::vector<int8_t> & programKinds) {
    // The pass sub-range serves only to read header words. Offsets are followed through `chunk` at
    // at + field, because lists and blocks may lie outside the pass record; following them through
    // `pass` would impose a tighter limit.
    CRange pass(nullptr, 0);
    if (!chunk.Record(at, TAG_PASS, PASS_HEADER, &pass))
        return false;
    if (!CheckBlock(chunk, at + 12, pass.U32(8), DxShaderCheckRsBlock))
        return false;

    // BuildPass fills its per-stage arrays up to this count without a check of its own, so
    // SHADER_TEXGEN_MAX must not exceed SHADER_MAX_STAGES. The same holds for the coordinate count
    // below.
    const uint32_t samplers = pass.U32(16);
    size_t list;
    if (samplers > SHADER_TEXGEN_MAX || !chunk.Follow(at + 20, 4 * (uint64_t)samplers, &list))
        return false;
    for (uint32_t index = 0; index < samplers; ++index) {
        if (chunk.U32(list + 4 * (size_t)index) >= samplerCount)
            return false;
    }

    const uint32_t shaderCount = (uint32_t)programKinds.size();
    const uint32_t pixel       = pass.U32(24);
    const uint32_t vertex      = pass.U32(28);
    // A pixel program is required: an index past the table fails the pass, and the range test must
    // precede the lookup in programKinds.
    if (pixel >= shaderCount || programKinds[pixel] != 1)
        return false;
    // An index at or past shaderCount is accepted and means that the pass brings no vertex
    // program; BuildPass turns it into DDI_INVALID_ID. An index within the table must name a
    // vertex program.
    if (vertex < shaderCount && programKinds[vertex] != 0)
        return false;

    const uint32_t coords = pass.U32(32);
    size_t words, transforms;
    // The transform words are checked for position only. Their values depend on the material's
    // transform count, which BuildPass tests when it resolves them.
    if (coords > SHADER_TEXGEN_MAX || !chunk.Follow(at + 36, 4 * (uint64_t)coords, &words)
        || !chunk.Follow(at + 40, 4 * (uint64_t)coords, &transforms))
        return false;
    uint32_t colorOutputs = 0;
    for (uint32_t index = 0; index < coords; ++index) {
        const uint32_t word = chunk.U32(words + 4 * (size_t)index);
        // The sentinel is sorted out first so that its bits are not read as a source number or a
        // colour flag.
        if (word == TEXGEN_NONE)
            continue;
        // Sources 0 to 13 pass.
        if ((word & TEXGEN_SOURCE_MASK) >= 14)
            return false;
        // The increment runs only for words that carry the colour flag, so the third such word
        // fails the pass, whatever other words lie between.
        if ((word & TEXGEN_TO_COLOR) && ++colorOutputs > MAX_COLOR_OUTPUTS)
            return false;
    }
    return true;
}

// Neither the version word nor the first letter of the name is judged here, as
// DxShaderChooseTechnique copes with any value of both. A technique with no passes also succeeds;
// the DxShaderBinary constructor then leaves the shader invalid.
bool CheckTechnique (const CRange & chunk, size_t at, uint32_t samplerCount, const std::vector<int8_t> & programKinds) {
    CRange tech(nullptr, 0);
    if (!chunk.Record(at, TAG_TECH, TECH_HEADER, &tech))
        return false;
    size_t name, table;
    if (!chunk.Follow(at + 8, 1, &name) || !chunk.HoldsName(name))
        return false;
    const uint32_t passCount = tech.U32(16);
    if (!chunk.Follow(at + 20, 4 * (uint64_t)passCount, &table))
        return false;
    for (uint32_t index = 0; index < passCount; ++index) {
        size_t pass;
        const size_t entry = table + 4 * (size_t)index;
        if (!chunk.Follow(entry, PASS_HEADER, &pass) || !CheckPass(chunk, pass, samplerCount, programKinds))
            return false;
    }
    return true;
}

} // namespace

// Returns false for null, a wrong tag or a size beyond `available`. The order matters: samplers
// and programs come first because the techniques' passes are checked against the sampler count and
// the kinds gathered here.
bool DxShaderBinaryCheck (const uint8_t chunk[], size_t available) {
    if (!chunk || available < CHUNK_HEADER || MemGetLe32(chunk) != TAG_DX9S)
        return false;
    const uint64_t bytes = 8 + (uint64_t)MemGetLe32(chunk + 4);
    if (bytes < CHUNK_HEADER || bytes > available)
        return false;
    // The range ends at the chunk's declared size, not at `available`, so an offset into bytes
    // that follow the chunk is refused.
    const CRange whole(chunk, (size_t)bytes);

    // Sampler-state records and their blocks.
    const uint32_t samplerCount = whole.U32(8);
    size_t table;
    if (!whole.Follow(12, 4 * (uint64_t)samplerCount, &table))
        return false;
    for (uint32_t index = 0; index < samplerCount; ++index) {
        size_t record;
        // Follow has to succeed before the record's words are read: the layer at 0, the block's
        // word count at 4 and its offset at 8. The short-circuit keeps that order.
        if (!whole.Follow(table + 4 * (size_t)index, SAMPLER_BYTES, &record)
            || whole.U32(record) >= MATERIAL_LAYERS_MAX
            || !CheckBlock(whole, record + 8, whole.U32(record + 4), DxShaderCheckSamplerBlock))
            return false;
    }

    // Programs: their kind (1 pixel, 0 vertex) for the passes' indices.
    const uint32_t shaderCount = whole.U32(16);
    if (!whole.Follow(20, 4 * (uint64_t)shaderCount, &table))
        return false;
    // Sized after the table was found to fit, which bounds shaderCount by a quarter of the chunk's
    // bytes.
    std::vector<int8_t> programKinds(shaderCount);
    for (uint32_t index = 0; index < shaderCount; ++index) {
        size_t record;
        bool   pixel = false;
        if (!whole.Follow(table + 4 * (size_t)index, SHAD_HEADER, &record) || !CheckProgram(whole, record, &pixel))
            return false;
        programKinds[index] = pixel ? 1 : 0;
    }

    const uint32_t techCount = whole.U32(24);
    if (!whole.Follow(28, 4 * (uint64_t)techCount, &table))
        return false;
    for (uint32_t index = 0; index < techCount; ++index) {
        size_t record;
        if (!whole.Follow(table + 4 * (size_t)index, TECH_HEADER, &record)
            || !CheckTechnique(whole, record, samplerCount, programKinds))
            return false;
    }
    return true;
}

// Needs a chunk that passed DxShaderBinaryCheck. Takes the first technique whose shader versions
// fit and whose letter the quality reaches, so the order in the chunk decides between several
// candidates. Quality 0 or an empty table gives DX_NO_TECHNIQUE.
uint32_t DxShaderChooseTechnique (const uint8_t chunk[], uint32_t quality, uint32_t psVersion, uint32_t vsVersion,
                                  bool * badName) {
    *badName = false;
    const CRange   whole(chunk, 8 + (size_t)MemGetLe32(chunk + 4));
    const uint32_t techCount = whole.U32(24);
    if (!quality || !techCount)
        return DX_NO_TECHNIQUE;
    const size_t table = whole.Checked(28, 4 * (uint64_t)techCount);
    // Drops the half that marks a version token as pixel or vertex, so 0xFFFF0300 becomes 0x0300
    // and compares directly with the 16-bit halves stored in a technique.
    psVersion &= 0xFFFF;
    vsVersion &= 0xFFFF;

    uint32_t lastFitting = DX_NO_TECHNIQUE;
    for (uint32_t index = 0; index < techCount; ++index) {
        const size_t tech = whole.Checked(table + 4 * (size_t)index, TECH_HEADER);
        // Low half pixel, high half vertex: 0x01010200 asks for pixel 2.0 and vertex 1.1.
        const uint32_t versions = whole.U32(tech + 24);
        if ((versions & 0xFFFF) > psVersion || (versions >> 16) > vsVersion)
            continue;
        // Recorded before the letter is judged, so a technique that the quality doesn't reach can
        // still be the fallback. At quality 1 with only an 'h' and then an 'm' technique fitting,
        // the loop ends and the 'm' one is returned.
        lastFitting = index;
        // Only the first character counts, and its case matters: 'H' takes the default branch.
        // Each break leaves just the switch, so the loop goes on to the next technique.
        switch (*whole.At(whole.Checked(tech + 8, 1))) {
            case 'h': if (quality >= 3) return index; break;
            case 'm': if (quality >= 2) return index; break;
            case 'l': if (quality >= 1) return index; break;
            // An unknown letter, or an empty name, is chosen at once whatever the quality; the
            // caller learns of it through badName.
            default:
                *badName = true;
                return index;
        }
    }
    // Techniques are listed best first: a quality below every letter still gets the
    // most modest one that fits.
    return lastFitting;
}

//===========================================================================
// The compiled kind
//===========================================================================
namespace {

// Material flags and pass flags hold their culling choices at different bits, so one word can't be
// tested with the other's masks.
const uint32_t MATERIAL_CULL_CCW      = 0x4;
const uint32_t MATERIAL_CULL_CW       = 0x8;
const uint32_t MATERIAL_CULL_NONE     = 0x10;
const uint32_t MATERIAL_SKINNED_KEY   = 0x1000;
const uint32_t KEY_FLAG_SKINNED       = 0x10;
const uint32_t PASS_CULL_CCW          = 0x1;
const uint32_t PASS_CULL_CW           = 0x2;
const uint32_t PASS_FOG_BLACK         = 0x80;
const uint32_t PASS_FOG_GREY          = 0x100;
const uint32_t PASS_FOG_WHITE         = 0x200;
const uint32_t TRANSFORM_NONE         = 0xFFFFFFFF;
// Used twice: as a flag in the chunk's transform entry and, carried over, as a flag in the
// resolved texTransform value.
const uint32_t TRANSFORM_PERTURBATION = 0x100;
const uint32_t CAPS_ANISOTROPY_4      = 0x2;
const uint32_t CAPS_ANISOTROPY_8      = 0x4;
const uint32_t CAPS_ANISOTROPY_16     = 0x8;

// A pass decoded once by BuildPass, so that applying it never goes back to the chunk. Each entry
// holds its own claim on its cached programs, which the DxShaderBinary destructor gives back.
struct BinaryPass {
    uint32_t              cullMode;
    uint32_t              pixelProgram;
    uint32_t              vertexProgram;          // DDI_INVALID_ID: generated
    uint32_t              keyFlags;
    uint32_t              flags;
    uint32_t              samplerCount;
    int32_t               samplerLayer[SHADER_MAX_STAGES];
    uint32_t              texCoordCount;
    uint32_t              texCoords[SHADER_MAX_STAGES];
    int32_t               texTransform[SHADER_MAX_STAGES];
    std::vector<uint32_t> rsBlock;                // empty: none
    std::vector<uint32_t> samplerProgram;         // n, n block starts, the blocks
};

// The anisotropic level of the stronger texture filter, 0 when it is off or the
// driver reports none.
uint32_t AnisotropyLevel (const DxContext * context) {
    if (DxMetricGetOr(context, GR_METRIC_TEXTURE_FILTER, 0) != 1)
        return 0;
    // Several capability bits may be set together, so the levels are tried from the highest down.
    const uint32_t caps = DxMetricGetOr(context, GR_METRIC_CAPS, 0);
    if (caps & CAPS_ANISOTROPY_16)
        return 16;
    if (caps & CAPS_ANISOTROPY_8)
        return 8;
    if (caps & CAPS_ANISOTROPY_4)
        return 4;
    return 0;
}

// Appends a sampler's block, upgraded to anisotropic filtering at `level` unless the
// block asks for point filtering, no mip filtering or a stronger anisotropy itself.
void AddSamplerBlock (std::vector<uint32_t> * program, const uint32_t block[], uint32_t count, uint32_t level) {
    // A block is a mask word followed by one value for each set bit, in ascending state order. An
    // empty block counts as mask 0, and its pointer is not read.
    const uint32_t mask = count ? block[0] : 0;
    uint32_t values[32] = {};
    for (uint32_t state = 0, next = 1; state < 32; ++state) {
        // `next` moves only on set bits and is not compared with `count`, so the block must carry
        // a value for every bit in its mask.
        if (mask & (1u << state))
            values[state] = block[next++];
    }
    const auto sets = [&] (uint32_t state) { return (mask >> state) & 1; };
    // A state that the block leaves out never stops the upgrade; only an explicit value does. The
    // mip test uses <= because D3DTEXF_NONE is 0 and D3DTEXF_POINT is 1. An anisotropy at or below
    // `level` is raised to it.
    bool upgrade = level != 0;
    if (sets(D3DSAMP_MINFILTER) && values[D3DSAMP_MINFILTER] == D3DTEXF_POINT)
        upgrade = false;
    if (sets(D3DSAMP_MIPFILTER) && values[D3DSAMP_MIPFILTER] <= D3DTEXF_POINT)
        upgrade = false;
    if (sets(D3DSAMP_MAXANISOTROPY) && values[D3DSAMP_MAXANISOTROPY] > level)
        upgrade = false;
    uint32_t outMask = mask;
    if (upgrade) {
        outMask |= 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;
        values[D3DSAMP_MINFILTER]     = D3DTEXF_ANISOTROPIC;
        values[D3DSAMP_MIPFILTER]     = D3DTEXF_LINEAR;
        values[D3DSAMP_MAXANISOTROPY] = level;
    }
    // Written back in the layout that was read, which ApplyPass depends on to find the length.
    // Example: mask 0x40 with a linear min filter at level 8 becomes 0x4C0, then anisotropic,
    // linear, 8. Without an upgrade an empty block still adds one word, 0.
    program->push_back(outMask);
    for (uint32_t state = 0; state < 32; ++state) {
        if (outMask & (1u << state))
            program->push_back(values[state]);
    }
}

// The constructor does all the decoding and reports failure only through IsValid, so a caller must
// ask that before using any pass. The context must outlive the object, since the destructor
// releases programs through it.
class DxShaderBinary : public DxShader {
public:
    DxShaderBinary (DxContext * context, uint32_t shaderId);
    ~DxShaderBinary () override;

    uint32_t ApplyPass (uint32_t pass, DxPassInfo * info) override;
    uint32_t PassCount () override { return (uint32_t)m_passes.size(); }
    void     VertexNeeds (uint32_t pass, DxVertexNeeds * needs) override;
    bool     IsValid () override { return m_technique != DX_NO_TECHNIQUE; }

private:
    void BuildPass (const CRange & chunk, size_t at, uint32_t materialFlags, uint32_t transformCount,
        const uint32_t transformIds[], uint32_t anisotropy);

    const uint8_t *         m_data      = nullptr;
    // Holds DX_NO_TECHNIQUE after any failed construction, which is what IsValid tests.
    uint32_t                m_technique = DX_NO_TECHNIQUE;
    std::vector<BinaryPass> m_passes;
};

DxShaderBinary::DxShaderBinary (DxContext * context, uint32_t shaderId) : DxShader(context, shaderId) {
    const DdiCallbacks & core           = DxCallbacks();
    uint32_t             materialFlags  = 0;
    uint32_t             transformCount = 0;
    const uint32_t *     transformIds   = nullptr;
    const uint8_t *      chunk = nullptr;
    // The callback is optional; without it chunk stays null and the shader is left invalid.
    if (core.DdiShaderGetBinary)
        chunk = (const uint8_t *)core.DdiShaderGetBinary(shaderId, TAG_DX9S, &materialFlags, &transformCount,
            &transformIds);
    if (!chunk)
        return;
    // The core's chunk walk hands on only chunks whose payload lies in the material's data.
    if (!DxShaderBinaryCheck(chunk, 8 + (size_t)MemGetLe32(chunk + 4))) {
        LogMsg(2, "Invalid shader data for %u.", shaderId);
        return;
    }
    bool badName = false;
    // The quality and shader versions are read once, here; a later change in the context doesn't
    // alter the technique this object holds.
    const DxAdapter & adapter = context->adapter;
    m_technique = DxShaderChooseTechnique(chunk, context->shaderQuality, adapter.psVersion, adapter.vsVersion,
        &badName);
    // The technique with the odd name is still used; only a message is logged.
    if (badName)
        LogMsg(2, "Invalid shader technique name for %u.", shaderId);
    if (m_technique == DX_NO_TECHNIQUE)
        return;

    m_data = chunk;
    const CRange   whole(chunk, 8 + (size_t)MemGetLe32(chunk + 4));
    const size_t   techTable = whole.Checked(28, 4 * (uint64_t)whole.U32(24));
    const size_t   tech      = whole.Checked(techTable + 4 * (size_t)m_technique, TECH_HEADER);
    const uint32_t passCount = whole.U32(tech + 16);
    const size_t   passTable = whole.Checked(tech + 20, 4 * (uint64_t)passCount);
    // The level goes into each pass's sampler program, so a later change of the texture filter
    // setting has no effect on an object already built.
    const uint32_t anisotropy = AnisotropyLevel(context);
    for (uint32_t index = 0; index < passCount; ++index)
        BuildPass(whole, whole.Checked(passTable + 4 * (size_t)index, PASS_HEADER), materialFlags, transformCount,
            transformIds, anisotropy);

    // A technique without passes gets through the check, so the technique is reset here to make
    // IsValid false. No program has been cached at this point, so nothing needs releasing.
    if (m_passes.empty()) {
        m_data      = nullptr;
        m_technique = DX_NO_TECHNIQUE;
        return;
    }
    core.DdiIdSetHeld(context->ddiIndex, DDI_TYPE_SHADER, shaderId);
}

// Appends one decoded pass to m_passes. `at` must be a pass record that CheckPass accepted,
// because counts and indices are used here without a way to fail.
void DxShaderBinary::BuildPass (const CRange & chunk, size_t at, uint32_t materialFlags, uint32_t transformCount,
                                const uint32_t transformIds[], uint32_t anisotropy) {
    BinaryPass pass = {};
    pass.flags = chunk.U32(at + 48);
    // The first match wins, and any material choice outranks the pass. MATERIAL_CULL_NONE needs
    // its own test for that reason: material 0x10 with pass flag 0x1 gives D3DCULL_NONE, not
    // D3DCULL_CCW.
    if (materialFlags & MATERIAL_CULL_CCW)
        pass.cullMode = D3DCULL_CCW;
    else if (materialFlags & MATERIAL_CULL_CW)
        pass.cullMode = D3DCULL_CW;
    else if (materialFlags & MATERIAL_CULL_NONE)
        pass.cullMode = D3DCULL_NONE;
    else if (pass.flags & PASS_CULL_CCW)
        pass.cullMode = D3DCULL_CCW;
    else if (pass.flags & PASS_CULL_CW)
        pass.cullMode = D3DCULL_CW;
    else
        pass.cullMode = D3DCULL_NONE;

    const uint32_t rsCount = chunk.U32(at + 8);
    if (rsCount) {
        const size_t block = chunk.Checked(at + 12, 4 * (uint64_t)rsCount);
        pass.rsBlock.resize(rsCount);
        memcpy(pass.rsBlock.data(), chunk.At(block), 4 * (size_t)rsCount);
    }

    // Samplers: the layer each samples and the sampler program.
    pass.samplerCount = chunk.U32(at + 16);
    const size_t   list         = chunk.Checked(at + 20, 4 * (uint64_t)pass.samplerCount);
    const uint32_t recordCount  = chunk.U32(8);
    const size_t   recordTable  = chunk.Checked(12, 4 * (uint64_t)recordCount);
    std::vector<uint32_t> & program = pass.samplerProgram;
    // Layout: the count, one start index for each sampler, then the blocks. Two samplers with
    // empty blocks and no anisotropy give {2, 3, 4, 0, 0}.
    program.assign(1 + pass.samplerCount, 0);
    program[0] = pass.samplerCount;
    for (uint32_t index = 0; index < pass.samplerCount; ++index) {
        // Two steps: the pass's list gives a sampler number, and the chunk's table gives that
        // number's record. Several passes can thus share one record.
        const size_t   record = chunk.Checked(recordTable + 4 * (size_t)chunk.U32(list + 4 * (size_t)index),
            SAMPLER_BYTES);
        const uint32_t count  = chunk.U32(record + 4);
        std::vector<uint32_t> block(count);
        if (count)
            memcpy(block.data(), chunk.At(chunk.Checked(record + 8, 4 * (uint64_t)count)), 4 * (size_t)count);
        pass.samplerLayer[index] = (int32_t)chunk.U32(record);
        // The start must be taken before AddSamplerBlock appends. It is an index rather than a
        // pointer because the vector may move as it grows.
        program[1 + index] = (uint32_t)program.size();
        AddSamplerBlock(&program, block.data(), count, anisotropy);
    }

    // Texture coordinates and their transforms.
    pass.texCoordCount = chunk.U32(at + 32);
    const size_t words      = chunk.Checked(at + 36, 4 * (uint64_t)pass.texCoordCount);
    const size_t transforms = chunk.Checked(at + 40, 4 * (uint64_t)pass.texCoordCount);
    for (uint32_t index = 0; index < pass.texCoordCount; ++index) {
        pass.texCoords[index] = chunk.U32(words + 4 * (size_t)index);
        const uint32_t entry  = chunk.U32(transforms + 4 * (size_t)index);
        int32_t        id     = -1;
        // TRANSFORM_NONE is compared whole, since its low byte alone would read as index 255. An
        // index the material doesn't have also ends as -1, and the count test keeps transformIds
        // from being read when there are none. Example: 0x102 with four transforms gives
        // transformIds[2] with the 0x100 flag set.
        if (entry != TRANSFORM_NONE && (entry & 0xFF) < transformCount) {
            id = (int32_t)transformIds[entry & 0xFF];
            if (entry & TRANSFORM_PERTURBATION)
                id |= (int32_t)TRANSFORM_PERTURBATION;
        }
        pass.texTransform[index] = id;
    }

    // Programs into the shared cache.
    const uint32_t shaderCount  = chunk.U32(16);
    const size_t   programTable = chunk.Checked(20, 4 * (uint64_t)shaderCount);
    const uint32_t pixel        = chunk.U32(at + 24);
    const uint32_t vertex       = chunk.U32(at + 28);
    ASSERT(pixel < shaderCount);
    pass.pixelProgram  = DxShaderCacheAddProgram(m_context, chunk.At(chunk.Checked(programTable + 4 * (size_t)pixel,
        SHAD_HEADER)));
    pass.vertexProgram = DDI_INVALID_ID;
    // Any index past the table keeps DDI_INVALID_ID, which the destructor must then skip.
    if (vertex < shaderCount)
        pass.vertexProgram = DxShaderCacheAddProgram(m_context,
            chunk.At(chunk.Checked(programTable + 4 * (size_t)vertex, SHAD_HEADER)));

    pass.keyFlags = chunk.U32(at + 44);
    if (materialFlags & MATERIAL_SKINNED_KEY)
        pass.keyFlags |= KEY_FLAG_SKINNED;
    m_passes.push_back(std::move(pass));
}

// Matches each DxShaderCacheAddProgram call in BuildPass with one release. Passes that share a
// program each added it, so each releases it.
DxShaderBinary::~DxShaderBinary () {
    for (const BinaryPass & pass : m_passes) {
        DxShaderCacheReleaseProgram(m_context, pass.pixelProgram);
        if (pass.vertexProgram != DDI_INVALID_ID)
            DxShaderCacheReleaseProgram(m_context, pass.vertexProgram);
    }
}

// Returns 0 for an index past the last pass, with `info` and the device untouched, and 1
// otherwise. It sets no vertex shader; what the vertex side needs comes from VertexNeeds.
uint32_t DxShaderBinary::ApplyPass (uint32_t index, DxPassInfo * info) {
    if (index >= m_passes.size())
        return 0;
    const BinaryPass & pass = m_passes[index];
    info->samplerCount  = pass.samplerCount;
    info->texCoordCount = pass.texCoordCount;
    info->flags         = pass.flags;
    // Fills the unused stages too, so nothing from a previously applied pass stays in `info`.
    for (uint32_t stage = 0; stage < SHADER_MAX_STAGES; ++stage) {
        info->samplerLayer[stage] = stage < pass.samplerCount ? pass.samplerLayer[stage] : -1;
        info->texCoords[stage]    = stage < pass.texCoordCount ? pass.texCoords[stage] : TEXGEN_NONE;
        info->texTransform[stage] = stage < pass.texCoordCount ? pass.texTransform[stage] : -1;
    }

    // The block goes first so that the cull mode chosen in BuildPass has the last word over a cull
    // state in the block.
    if (!pass.rsBlock.empty())
        DxShaderApplyRsBlock(m_context, (uint32_t)pass.rsBlock.size(), pass.rsBlock.data());
    DxShaderSetRenderState(m_context, D3DRS_CULLMODE, pass.cullMode);

    // The same mask-and-values layout as the sampler blocks: `projected` sets one state, while
    // `stageDefaults` has an empty mask and names none.
    const uint32_t projected[2] = { 1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED };
    const uint32_t stageDefaults[1] = { 0 };
    for (uint32_t sampler = 0; sampler < pass.samplerCount; ++sampler) {
        // Sampler n is paired with coordinate set n. The sentinel is ruled out before TEXGEN_FOUR
        // is tested, so its bits can't be taken for that flag.
        const bool isProjected = sampler < pass.texCoordCount && pass.texCoords[sampler] != TEXGEN_NONE
            && (pass.texCoords[sampler] & TEXGEN_FOUR);
        if (isProjected)
            DxShaderApplyTssBlock(m_context, sampler, 2, projected);
        else
            DxShaderApplyTssBlock(m_context, sampler, 1, stageDefaults);
    }
    const std::vector<uint32_t> & program = pass.samplerProgram;
    for (uint32_t sampler = 0; sampler < pass.samplerCount; ++sampler) {
        const uint32_t   start = program[1 + sampler];
        const uint32_t * block = program.data() + start;
        // No length is stored: it is the mask word plus one value for each set bit, so mask 0x4C0
        // means four words.
        DxShaderApplySamplerBlock(m_context, sampler, 1 + MathBitCount(block[0]), block);
    }

    const uint32_t * bindings     = nullptr;
    uint32_t         bindingCount = 0;
    IDirect3DPixelShader9 * pixelShader = DxShaderCacheGetPixelShader(m_context, pass.pixelProgram, &bindings,
        &bindingCount);
    info->psConstants     = bindings;
    info->psConstantCount = bindingCount;
    DxStateShadow & shadow = m_context->shadow;
    // The device call is skipped when the shadow already names this shader. Code that sets a pixel
    // shader elsewhere must update the shadow as well, or this test would skip a call that is
    // needed.
    if (pixelShader != shadow.pixelShader) {
        DxStat(GR_STAT_STATE_CALLS, 1);
        DX_CHECK(m_context->device->SetPixelShader(pixelShader));
        shadow.pixelShader = pixelShader;
    }

    // With fog off the colour is left alone. A pass flag replaces the context's colour, black
    // before grey before white; with none set the context's own colour is used.
    if (m_context->fogOn) {
        uint32_t fog = m_context->fogColorArgb;
        if (pass.flags & PASS_FOG_BLACK)
            fog = 0xFF000000;
        else if (pass.flags & PASS_FOG_GREY)
            fog = 0xFF7F7F7F;
        else if (pass.flags & PASS_FOG_WHITE)
            fog = 0xFFFFFFFF;
        DxShaderSetFogColor(m_context, fog);
    }
    return 1;
}

// Unlike ApplyPass, this asserts on a bad index instead of reporting it, so it is meant for a
// valid shader and a pass below PassCount.
void DxShaderBinary::VertexNeeds (uint32_t index, DxVertexNeeds * needs) {
    ASSERT(m_technique != DX_NO_TECHNIQUE);
    ASSERT(index < m_passes.size());
    const BinaryPass & pass = m_passes[index];
    needs->programId     = pass.vertexProgram;
    needs->keyFlags      = pass.keyFlags;
    needs->texCoordCount = pass.texCoordCount;
    for (uint32_t stage = 0; stage < SHADER_MAX_STAGES; ++stage)
        needs->texCoords[stage] = stage < pass.texCoordCount ? pass.texCoords[stage] : TEXGEN_NONE;
}

DxShaderBinaryProc s_binaryProc;       // tests only

} // namespace

// The caller owns the result, which is returned even when construction found no usable data. This
// path ignores s_binaryProc, so a replacement procedure can call it without coming back to itself.
DxShader * DxShaderBinaryMake (DxContext * context, uint32_t shaderId) {
    return new DxShaderBinary(context, shaderId);
}

DxShader * DxShaderBinaryCreate (DxContext * context, uint32_t shaderId) {
    return s_binaryProc ? s_binaryProc(context, shaderId) : DxShaderBinaryMake(context, shaderId);
}

// Passing null restores the normal path in DxShaderBinaryCreate. Shaders that already exist are
// not affected.
void IDxSetShaderBinaryProc (DxShaderBinaryProc proc) {
    s_binaryProc = proc;
}
