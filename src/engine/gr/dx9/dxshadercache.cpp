// The shader cache of a device: program records of compiled materials shared by
// content (one Direct3D pixel shader per distinct program), and vertex shaders by
// selection key, vertex format and texture-coordinate words. Generated vertex shaders
// the device refuses are simplified (point lights, then directional lights, then haze)
// until it accepts one; the entry keeps the key it was asked for, so later draws get the
// simplified shader at once, or the same null when even the bare form was refused.
#include <cstring>
#include <unordered_map>
#include "engine/gr/dx9/dxlocal.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Read as a little-endian word, this matches a record whose first four bytes are the letters S, H,
// A, D in that order.
const uint32_t SHAD_TAG = 'S' | 'H' << 8 | 'A' << 16 | 'D' << 24;

// An offset field points relative to its own address.
const uint8_t * Follow (const uint8_t * field) {
    // Copied out with memcpy because a record is plain bytes and the field need not be aligned. A
    // field at byte 12 that holds 100 leads to byte 112, wherever the record sits in memory.
    int32_t offset;
    memcpy(&offset, field, sizeof(offset));
    return field + offset;
}

// The parts of a "SHAD" record.
struct ShadView {
    uint32_t         tokenCount;
    // The pointers lead into the record the view was made from, so a view must not outlive those
    // bytes.
    const uint8_t *  tokens;
    uint32_t         constCount;
    // One word per constant. For a constant that is not built in, BuildBindings passes the upper
    // 16 bits to the material lookup.
    const uint8_t *  entries;
    const uint8_t *  nameTable;
    uint32_t Entry (uint32_t index) const { return MemGetLe32(entries + 4 * index); }
    const char * Name (uint32_t index) const { return (const char *)Follow(nameTable + 4 * index); }
};

// The tag is at byte 0 and the size of everything after byte 8 at byte 4; the counts and offset
// fields follow from byte 8. As the offsets are relative to themselves, a byte-for-byte copy of a
// record can be viewed without patching.
ShadView ViewOf (const uint8_t * record) {
    ShadView view;
    view.tokenCount = MemGetLe32(record + 8);
    view.tokens     = Follow(record + 12);
    view.constCount = MemGetLe32(record + 16);
    view.entries    = Follow(record + 20);
    view.nameTable  = Follow(record + 24);
    return view;
}

bool SameProgram (const ShadView & a, const ShadView & b) {
    // The counts go first because they size the two memcmp calls below.
    if (a.tokenCount != b.tokenCount || a.constCount != b.constCount)
        return false;
    if (memcmp(a.tokens, b.tokens, 4 * a.tokenCount) || memcmp(a.entries, b.entries, 4 * a.constCount))
        return false;
    // Names are compared as text, since two equal programs may keep their strings at different
    // offsets.
    for (uint32_t index = 0; index < a.constCount; ++index) {
        if (strcmp(a.Name(index), b.Name(index)))
            return false;
    }
    return true;
}

} // namespace

struct DxShaderProgram;

// One vertex shader as a draw asked for it. The cache's vertexEntries table finds it by hash; an
// entry made from a material's program also hangs in that program's list, so that it goes when the
// program goes. Generated entries hang in no list and stay until the cache is destroyed.
struct DxVsEntry {
    uint32_t                 key;
    uint32_t                 fvf;
    uint32_t                 vertexShaderId;        // DDI_INVALID_ID: generated
    uint32_t                 texGenCount;
    uint32_t                 texGen[SHADER_TEXGEN_MAX];
    uint32_t                 hash;                  // its key in the entry table
    TArray<uint32_t>         bindings{ 64 };
    IDirect3DVertexShader9 * shader;
    TLink<DxVsEntry>         programLink;           // in its vertex program's list
};

// A shared program, found by id through m_shaderData and by content through one of the two hash
// tables. Its view points into its own record copy, so the record must not change once the view is
// made.
struct DxShaderProgram {
    uint32_t                id;
    bool                    isPixelShader;
    uint32_t                m_refCount;
    uint32_t                hash;
    TArray<uint8_t>         record;                // the "SHAD" record, copied whole
    ShadView                view;
    IDirect3DPixelShader9 * pixelShader;
    bool                    pixelTried;
    TArray<uint32_t>        bindings{ 64 };
    TList<DxVsEntry>        entries;
};

// An id is an index into m_shaderData. A released id leaves a null slot there and waits in freeIds
// for the next new program. The tokens array is scratch space that each generated shader
// overwrites.
struct DxShaderCache {
    TArray<uint32_t>                                tokens{ 64 };
    std::unordered_multimap<uint32_t, DxVsEntry *> vertexEntries;
    TArray<DxShaderProgram *>                       m_shaderData{ 64 };
    TArray<uint32_t>                                freeIds{ 64 };
    std::unordered_multimap<uint32_t, DxShaderProgram *> pixelTable;
    std::unordered_multimap<uint32_t, DxShaderProgram *> vertexTable;
};

namespace {

void EntryFree (DxVsEntry * entry) {
    if (entry->shader)
        entry->shader->Release();
    delete entry;
}

// Out of the entry table (found among the entries of its hash), then freed.
void EntryRemove (DxShaderCache * cache, DxVsEntry * entry) {
    for (auto range = cache->vertexEntries.equal_range(entry->hash); range.first != range.second; ++range.first) {
        if (range.first->second == entry) {
            // Erasing invalidates the iterator, so the loop has to stop here.
            cache->vertexEntries.erase(range.first);
            break;
        }
    }
    EntryFree(entry);
}

void ProgramFree (DxShaderProgram * program) {
    if (program->pixelShader)
        program->pixelShader->Release();
    delete program;
}

// {constant id, entry} per constant, sorted by id.
void BuildBindings (const ShadView & view, TArray<uint32_t> * bindings) {
    // The result is a flat array of pairs, so positions move in steps of two. Constants that are
    // not built in get ids from SHADER_BUILT_IN_CONSTS upwards, which puts both kinds into one
    // numbering. Ids 7, 3, 7 come out as 3, 7, 7.
    bindings->Clear();
    for (uint32_t index = 0; index < view.constCount; ++index) {
        const char *   name  = view.Name(index);
        const uint32_t entry = view.Entry(index);
        uint32_t       id    = DxShaderConstFromName(name);
        if (id == SHADER_BUILT_IN_CONSTS)
            id += DxCallbacks().DdiMatConstGetId(name, entry >> 16);
        // Insertion keeps equal ids in program order.
        unsigned at = bindings->Count();
        while (at && (*bindings)[at - 2] > id)
            at -= 2;
        // The entry goes in first and the id then pushes it one place up, which leaves the pair as
        // id, entry.
        bindings->Insert(entry, at);
        bindings->Insert(id, at);
    }
}

} // namespace

void DxShaderCacheCreate (DxContext * context) {
    ASSERT(!context->shaderCache);
    context->shaderCache = new DxShaderCache;
}

void DxShaderCacheDestroy (DxContext * context) {
    DxShaderCache * cache = context->shaderCache;
    if (!cache)
        return;
    // The device must not keep shaders that are about to go.
    DxStateShadow & shadow = context->shadow;
    if (context->device && shadow.vertexShader)
        context->device->SetVertexShader(nullptr);
    if (context->device && shadow.pixelShader)
        context->device->SetPixelShader(nullptr);
    shadow.vertexShader = nullptr;
    shadow.pixelShader  = nullptr;
    // Entries go before programs: their links sit in lists that the programs own. Reference counts
    // play no part here, so program ids still held elsewhere mean nothing afterwards.
    for (auto & pair : cache->vertexEntries) {
        pair.second->programLink.Unlink();
        EntryFree(pair.second);
    }
    for (unsigned id = 0; id < cache->m_shaderData.Count(); ++id) {
        if (cache->m_shaderData[id])
            ProgramFree(cache->m_shaderData[id]);
    }
    delete cache;
    context->shaderCache = nullptr;
}

// Covers the same content as SameProgram, so equal programs always land in the same bucket. Each
// step is seeded with the hash so far.
uint32_t DxShaderCacheHashProgram (const void * record) {
    const ShadView view = ViewOf((const uint8_t *)record);
    uint32_t hash = HashBytes(view.tokens, 4 * view.tokenCount);
    hash = HashBytes(view.entries, 4 * view.constCount, hash);
    for (uint32_t index = 0; index < view.constCount; ++index) {
        const char * name = view.Name(index);
        // The terminating zero is hashed too, which keeps the names "ab", "c" apart from "a",
        // "bc".
        hash = HashBytes(name, (unsigned)strlen(name) + 1, hash);
    }
    return hash;
}

// Returns the id of an equal program if there is one, otherwise of a new one built from a copy of
// the record. Either way the caller gains one reference, to be given back through
// DxShaderCacheReleaseProgram.
uint32_t DxShaderCacheAddProgram (DxContext * context, const void * record) {
    DxShaderCache * cache = context->shaderCache;
    ASSERT(cache);
    const uint8_t * bytes = (const uint8_t *)record;
    ASSERT(MemGetLe32(bytes) == SHAD_TAG);
    const ShadView view = ViewOf(bytes);
    ASSERT(view.tokenCount);
    // The upper half of the first token tells the kind: 0xFFFF0101 would start a pixel shader,
    // 0xFFFE0101 a vertex shader.
    const bool pixel = (MemGetLe32(view.tokens) >> 16) == 0xFFFF;
    const uint32_t hash = DxShaderCacheHashProgram(record);

    auto & table = pixel ? cache->pixelTable : cache->vertexTable;
    DxShaderProgram * program = nullptr;
    for (auto range = table.equal_range(hash); range.first != range.second && !program; ++range.first) {
        if (SameProgram(range.first->second->view, view))
            program = range.first->second;
    }
    if (!program) {
        // The braces zero the plain members, so the reference count starts at 0 and pixelTried at
        // false.
        program = new DxShaderProgram{};
        program->isPixelShader = pixel;
        program->hash          = hash;
        program->record.Assign(bytes, 8 + MemGetLe32(bytes + 4));
        // The view is taken again from the copy, because the caller's record may be gone by the
        // next lookup.
        program->view          = ViewOf(program->record.Ptr());
        program->entries.SetLinkOffset(&DxVsEntry::programLink);
        if (cache->freeIds.Count()) {
            program->id = cache->freeIds.Last();
            cache->freeIds.Pop();
        }
        else {
            program->id = cache->m_shaderData.Count();
            cache->m_shaderData.Add(nullptr);
        }
        cache->m_shaderData[program->id] = program;
        table.emplace(hash, program);
    }
    ++program->m_refCount;
    return program->id;
}

void DxShaderCacheReleaseProgram (DxContext * context, uint32_t programId) {
    DxShaderCache * cache = context->shaderCache;
    DxShaderProgram * ptr = programId < cache->m_shaderData.Count() ? cache->m_shaderData[programId] : nullptr;
    ASSERT(ptr);
    const uint32_t prevCount = ptr->m_refCount;
    ASSERT(prevCount);
    if (prevCount == 1) {
        cache->m_shaderData[programId] = nullptr;
        cache->freeIds.Add(programId);
        // Entries are looked up by program id, and this id will be handed out again. One left
        // behind would give the next program with this id the old shader.
        while (DxVsEntry * entry = ptr->entries.Head()) {
            entry->programLink.Unlink();
            // The device is unbound before the release. The second test keeps a refused, null
            // shader from matching an empty shadow.
            if (context->shadow.vertexShader == entry->shader && entry->shader) {
                context->device->SetVertexShader(nullptr);
                context->shadow.vertexShader = nullptr;
            }
            EntryRemove(cache, entry);
        }
        auto & table = ptr->isPixelShader ? cache->pixelTable : cache->vertexTable;
        for (auto range = table.equal_range(ptr->hash); range.first != range.second; ++range.first) {
            if (range.first->second == ptr) {
                table.erase(range.first);
                break;
            }
        }
        if (ptr->pixelShader && context->shadow.pixelShader == ptr->pixelShader) {
            context->device->SetPixelShader(nullptr);
            context->shadow.pixelShader = nullptr;
        }
        ptr->m_refCount = 0;
        ProgramFree(ptr);
        return;
    }
    ptr->m_refCount = prevCount - 1;
}

IDirect3DPixelShader9 * DxShaderCacheGetPixelShader (DxContext * context, uint32_t pixelShaderId,
                                                     const uint32_t ** bindings, uint32_t * bindingCount) {
    DxShaderCache * cache = context->shaderCache;
    ASSERT(pixelShaderId < cache->m_shaderData.Count());
    DxShaderProgram * ptr = cache->m_shaderData[pixelShaderId];
    ASSERT(ptr && ptr->id == pixelShaderId);
    ASSERT(ptr->isPixelShader);
    // Creation is tried once, on first use. A refused shader stays null and is not tried again on
    // later draws, while its bindings are still built.
    if (!ptr->pixelTried) {
        ptr->pixelTried = true;
        if (FAILED(context->device->CreatePixelShader((const DWORD *)ptr->view.tokens, &ptr->pixelShader)))
            ptr->pixelShader = nullptr;
        BuildBindings(ptr->view, &ptr->bindings);
    }
    *bindings     = ptr->bindings.Ptr();
    *bindingCount = ptr->bindings.Count() / 2;
    return ptr->pixelShader;
}

IDirect3DVertexShader9 * DxShaderCacheGetVertexShader (DxContext * context, uint32_t programId, uint32_t key,
                                                       uint32_t fvf, uint32_t texGenCount, const uint32_t texGen[],
                                                       uint32_t skinLimit, const uint32_t ** bindings,
                                                       uint32_t * bindingCount) {
    DxShaderCache * cache = context->shaderCache;
    ASSERT(cache);
    const bool generated = programId == DDI_INVALID_ID;
    if (generated) {
        ASSERT(texGenCount < SHADER_TEXGEN_MAX + 1);
    }
    else {
        // A material's own program serves every key, format and coordinate set.
        key = fvf = texGenCount = 0;
    }
    // Exclusive-or ignores order, so the words {1, 2} and {2, 1} share a hash. The full comparison
    // below is what tells them apart.
    uint32_t hash = programId ^ fvf ^ key;
    for (uint32_t index = 0; index < texGenCount; ++index)
        hash ^= texGen[index];

    for (auto range = cache->vertexEntries.equal_range(hash); range.first != range.second; ++range.first) {
        DxVsEntry * entry = range.first->second;
        if (entry->key == key && entry->fvf == fvf && entry->vertexShaderId == programId &&
            entry->texGenCount == texGenCount && !memcmp(entry->texGen, texGen, 4 * texGenCount)) {
            *bindings     = entry->bindings.Ptr();
            *bindingCount = entry->bindings.Count() / 2;
            return entry->shader;
        }
    }

    DxVsEntry * entry = new DxVsEntry;
    entry->key            = key;
    entry->fvf            = fvf;
    entry->vertexShaderId = programId;
    entry->texGenCount    = texGenCount;
    memset(entry->texGen, 0, sizeof(entry->texGen));
    if (texGenCount)
        memcpy(entry->texGen, texGen, 4 * texGenCount);
    entry->hash   = hash;
    entry->shader = nullptr;
    // Entered before the shader exists, so that a refusal is remembered as well. Entries are
    // separate allocations and stay put when the table grows.
    cache->vertexEntries.emplace(hash, entry);

    IDirect3DDevice9 * device = context->device;
    if (!generated) {
        ASSERT(programId < cache->m_shaderData.Count());
        DxShaderProgram * data = cache->m_shaderData[programId];
        ASSERT(data);
        ASSERT(data->id == programId);
        ASSERT(!data->isPixelShader);
        data->entries.LinkTail(entry);
        BuildBindings(data->view, &entry->bindings);
        DX_CHECK(device->CreateVertexShader((const DWORD *)data->view.tokens, &entry->shader));
    }
    else {
        uint32_t genKey = key;
        // A key with two point lights, one directional light and haze gets at most five attempts:
        // as asked, one point light, none, no directional light, no haze. Each count is lowered
        // only while nonzero, so a subtraction cannot borrow from the neighbouring bits. The
        // generator clears tokens and bindings at the start of each attempt.
        for (;;) {
            if (DxShaderGenGenerate(&cache->tokens, &entry->bindings, genKey, fvf, texGenCount, texGen, skinLimit) &&
                SUCCEEDED(device->CreateVertexShader((const DWORD *)cache->tokens.Ptr(), &entry->shader)))
                break;
            entry->shader = nullptr;
            LogMsg(2, "Failed to create vertex shader, reducing complexity.\n");
            const uint32_t points = (genKey >> 3) & 7;
            const uint32_t dirs   = genKey & 7;
            const uint32_t haze   = (genKey >> SHADER_HAZE_SHIFT) & 3;
            if (points)
                genKey -= 1 << 3;
            else if (dirs)
                genKey -= 1;
            else if (haze != SHADER_HAZE_NONE)
                genKey = (genKey & ~(3u << SHADER_HAZE_SHIFT)) | SHADER_HAZE_NONE << SHADER_HAZE_SHIFT;
            else
                break;
        }
        // The last failed attempt may have left bindings behind, and they must not be reported
        // beside a null shader.
        if (!entry->shader)
            entry->bindings.Clear();
    }
    *bindings     = entry->bindings.Ptr();
    *bindingCount = entry->bindings.Count() / 2;
    return entry->shader;
}

// Tests: how many vertex-shader entries and program records the cache holds.
void IDxShaderCacheCounts (const DxContext * context, unsigned * entries, unsigned * programs) {
    const DxShaderCache * cache = context->shaderCache;
    *entries  = cache ? (unsigned)cache->vertexEntries.size() : 0;
    *programs = cache ? (unsigned)(cache->pixelTable.size() + cache->vertexTable.size()) : 0;
}
