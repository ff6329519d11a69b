// The material effects file ("AMET"): per effect key the layers appended to every
// layered material and, per compiled material file, a replacement file with its
// textures and constants. The file is downloaded, so every table is checked when it is
// loaded (offsets, counts, order, indices, names) and a file that fails a check is
// refused whole: the client then draws without effects. Offsets are counted from the
// field that holds them. Game thread only.
#include <windows.h>
#include "engine/model/mdlmtl_local.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtex.h"

namespace IModel {

namespace {

// Stored low byte first: 0x41, 0x4D, 0x45, 0x54 are 'A', 'M', 'E', 'T' in file order.
const uint32_t AMET_MAGIC = 0x54454D41;       // "AMET"
const uint32_t AMET_VERSION = 1;
// The last header field starts at 72 and takes 4 bytes, so 76 bytes must be present before the
// header fields can be read.
const uint32_t HEADER_BYTES = 76;
// When set, material references, replacement files and textures are stored as file ids; when
// clear, the same words are offsets to wide names.
const uint32_t FLAG_BY_ID = 0x1;

// Header fields.
const uint32_t H_FLAGS = 12, H_KEY_COUNT = 16, H_KEYS = 20, H_LAYERED = 28, H_REF_COUNT = 32, H_REFS = 36;
const uint32_t H_BLOCKS = 40, H_NAMES = 48, H_TEX_COUNT = 52, H_TEXTURES = 56, H_COLOR_COUNT = 60;
const uint32_t H_COLORS = 64, H_VALUES = 72;
// Flags at +0, layer count at +4, then five offset fields at +8 to +24 for ops, types, indices,
// texture flags and coordinate sources, one word per layer in each array.
const uint32_t RECORD_BYTES = 28;       // layered effect record
// Replacement file (name offset or id) at +0, texture count at +4 with its type and index arrays
// at +8 and +12, constant count at +16 with its name, type and value arrays at +20, +24 and +28.
const uint32_t ENTRY_BYTES = 32;        // binary-material entry
// Four floats for a fixed constant.
const uint32_t VALUE_BYTES = 16;

const uint32_t LAYER_TYPE_COLOR = 0, LAYER_TYPE_TEXTURE = 1, LAYER_TYPE_NONE = 2;
const uint32_t ENTRY_TEX_EFFECT = 1, ENTRY_TEX_LAYER = 2;
const uint32_t CONST_FIXED = 3, CONST_ANIMATED = 4;
const uint32_t EFFECT_FLAG_GLOW = 0x1, EFFECT_FLAG_PROJECTED = 0x2;

const unsigned PATH_CHARS = 260;
const wchar_t  DEFAULT_ART_ROOT[] = L"C:\\art\\";

// A null header marks a table as not loaded, and the lookups by key then find nothing. A set
// header points into the table's own bytes.
EffectTable s_tables[2];        // A (archive models), B (models read from disk)
wchar_t     s_artRoot[PATH_CHARS] = L"C:\\art\\";

// Reads without a bounds test. Positions must come from a checked table or be tested by the caller
// first.
inline uint32_t At (const uint8_t * data, uint64_t pos) { return MdlU32(data + pos); }

// The position an offset field points at.
inline uint64_t Target (const uint8_t * data, uint64_t field) { return field + At(data, field); }

// The file's checks. Every position is 64-bit so that no sum can wrap.
class CChecker {
public:
    CChecker (const uint8_t * data, uint64_t size) : m_data(data), m_size(size) {}

    // The offset field at `field` (inside the file) names count items of bytes each, aligned.
    bool Run (uint64_t field, uint64_t count, uint64_t bytes, uint64_t * start) const {
        // The offset word itself must lie in the file before Target reads it.
        if (field + 4 > m_size)
            return false;
        const uint64_t target = Target(m_data, field);
        // The target is compared with the size before the subtraction, so the remainder cannot go
        // below zero. With size 100 and target 92, two 4-byte items fit exactly (8 <= 8) and three
        // are refused. A count of 0 tests just the target.
        if (target % 4 || target > m_size || count * bytes > m_size - target)
            return false;
        *start = target;
        return true;
    }
    // A NUL-terminated wide name at the offset field; byArtRoot names must stay under it.
    bool WideName (uint64_t field, bool allowEmpty) const {
        uint64_t start;
        // The length is not known yet, so Run tests just the target here and the loop below tests
        // each character.
        if (!Run(field, 0, 0, &start))
            return false;
        uint64_t chars = 0;
        for (;; ++chars) {
            // Both bytes of the character must be inside the file before they are read; a name
            // that reaches the end without a terminator is refused.
            if (start + 2 * chars + 2 > m_size)
                return false;
            if (!MdlU16(m_data + start + 2 * chars))
                break;
        }
        if (!chars)
            return allowEmpty;
        return SafeRelative((const uint8_t *)(m_data + start), chars);
    }
    // The start may lie past the end of the file: the loop then does not run and the name is
    // refused.
    bool NarrowName (uint64_t start) const {
        for (uint64_t at = start; at < m_size; ++at) {
            if (!m_data[at])
                return true;
        }
        return false;
    }
    uint32_t Word (uint64_t pos) const { return At(m_data, pos); }

private:
    // Relative, without a drive, a root or a ".." component.
    static bool SafeRelative (const uint8_t * name, uint64_t chars) {
        const auto ch = [&] (uint64_t i) { return MdlU16(name + 2 * i); };
        if (ch(0) == '\\' || ch(0) == '/' || (chars > 1 && ch(1) == ':'))
            return false;
        uint64_t componentStart = 0;
        // Runs one step past the last character so that the end of the name closes the final
        // component like a separator does. For "a\.." the separator at 1 sets componentStart to 2,
        // and at i = 4 the two-character component ".." is found.
        for (uint64_t i = 0; i <= chars; ++i) {
            if (i < chars && ch(i) != '\\' && ch(i) != '/') {
                if (ch(i) == ':')
                    return false;
                continue;
            }
            // The length must be exactly 2, so a component such as "..a" is accepted.
            if (i - componentStart == 2 && ch(componentStart) == '.' && ch(componentStart + 1) == '.')
                return false;
            componentStart = i + 1;
        }
        return true;
    }

    const uint8_t * m_data;
    uint64_t        m_size;
};

// A layered record at `field`'s target: its arrays inside, its types, indices and
// coordinate sources in range.
bool CheckRecord (const CChecker & c, uint64_t field, uint32_t textures, uint32_t colors) {
    uint64_t record;
    if (!c.Run(field, 1, RECORD_BYTES, &record))
        return false;
    const uint32_t layers = c.Word(record + 4);
    uint64_t ops, types, indices, flags, arrays;
    // The layer count comes from the file, so each of the five arrays must have room for that many
    // words before the loop reads them.
    if (!c.Run(record + 8, layers, 4, &ops) || !c.Run(record + 12, layers, 4, &types)
        || !c.Run(record + 16, layers, 4, &indices) || !c.Run(record + 20, layers, 4, &flags)
        || !c.Run(record + 24, layers, 4, &arrays))
        return false;
    for (uint32_t i = 0; i < layers; ++i) {
        const uint32_t type = c.Word(types + 4 * i), index = c.Word(indices + 4 * i);
        const int32_t texArray = (int32_t)c.Word(arrays + 4 * i);
        // The type decides which table bounds the index: solid colors or textures. Type 2 samples
        // neither, so its index is ignored; an unknown type is refused. MdlEffectAppendLayers
        // relies on this when it indexes the table's arrays directly.
        if (type == LAYER_TYPE_COLOR ? index >= colors : type == LAYER_TYPE_TEXTURE ? index >= textures
                                                                                    : type != LAYER_TYPE_NONE)
            return false;
        // Sources -3 to 31 are accepted. The flags are converted first because the rules apply to
        // the converted form, and a non-zero result means a broken rule.
        if (texArray < -3 || texArray >= 32 || IGrMaterialCheckTexFlags(MdlConvertTexFlags(c.Word(flags + 4 * i))))
            return false;
    }
    return true;
}

// Expects the entry's 32 bytes to be inside the file already, which CheckTables ensures by
// checking the whole block. An empty name is accepted here: it marks a material without a
// replacement, and MdlEffectFindBinary reports it as missing.
bool CheckEntry (const CChecker & c, uint64_t entry, bool byId, uint32_t textures, uint64_t names, uint64_t values,
    uint64_t size) {
    if (!byId && !c.WideName(entry, true))
        return false;
    const uint32_t texCount = c.Word(entry + 4), constCount = c.Word(entry + 16);
    uint64_t types, indices, nameIndices, constTypes, constValues;
    if (texCount > MDL_MAX_LAYERS || !c.Run(entry + 8, texCount, 4, &types) || !c.Run(entry + 12, texCount, 4, &indices))
        return false;
    for (uint32_t i = 0; i < texCount; ++i) {
        const uint32_t type = c.Word(types + 4 * i), index = c.Word(indices + 4 * i);
        // Type 1 indexes the file's texture table, so its index must be below the texture count.
        // Type 2 does not refer to that table.
        if (type == ENTRY_TEX_EFFECT ? index >= textures : type != ENTRY_TEX_LAYER)
            return false;
    }
    if (!c.Run(entry + 20, constCount, 4, &nameIndices) || !c.Run(entry + 24, constCount, 4, &constTypes)
        || !c.Run(entry + 28, constCount, 4, &constValues))
        return false;
    for (uint32_t i = 0; i < constCount; ++i) {
        // The constant gives an index into the names table, whose words are again offsets counted
        // from themselves. The 4ull keeps the product in 64 bits.
        const uint64_t name = names + 4ull * c.Word(nameIndices + 4 * i);
        const uint32_t type = c.Word(constTypes + 4 * i);
        // The header holds no count for the names table, so each used word is tested against the
        // file size, and before it is read to find the text.
        if (name + 4 > size || !c.NarrowName(name + c.Word(name)))
            return false;
        if (type == CONST_FIXED) {
            // The value table has no count either, so the whole 16-byte value must fit in what
            // follows its start. With 32 bytes left, index 1 needs 32 and passes, index 2 needs 48
            // and is refused.
            if ((uint64_t)c.Word(constValues + 4 * i) * VALUE_BYTES + VALUE_BYTES > size - values)
                return false;
        }
        else if (type != CONST_ANIMATED)
            return false;
    }
    return true;
}

// Every table of a file whose magic, version and size word passed.
bool CheckTables (const uint8_t * data, uint64_t size) {
    // Must come before the first header read below; MdlEffectsCheck has established just that the
    // first 12 bytes exist.
    if (size < HEADER_BYTES)
        return false;
    const CChecker c(data, size);
    const bool byId = (data[H_FLAGS] & FLAG_BY_ID) != 0;
    const uint32_t keyCount = c.Word(H_KEY_COUNT), refCount = c.Word(H_REF_COUNT);
    const uint32_t texCount = c.Word(H_TEX_COUNT), colorCount = c.Word(H_COLOR_COUNT);
    uint64_t keys, layered, refs, blocks, names, textures, colors, values;
    // Names and values are passed with a count of 0, which checks where they start; CheckEntry
    // bounds each use of them. The other tables are checked at full length, so the loops below can
    // read their words.
    if (!c.Run(H_KEYS, keyCount, 4, &keys) || !c.Run(H_LAYERED, keyCount, 4, &layered)
        || !c.Run(H_REFS, refCount, 4, &refs) || !c.Run(H_BLOCKS, keyCount, 4, &blocks)
        || !c.Run(H_NAMES, 0, 0, &names) || !c.Run(H_TEXTURES, texCount, 4, &textures)
        || !c.Run(H_COLORS, colorCount, 4, &colors) || !c.Run(H_VALUES, 0, 0, &values))
        return false;
    // Strictly ascending keys are what FindKey's binary search needs, and they also rule out
    // duplicates.
    for (uint32_t i = 1; i < keyCount; ++i) {
        if (c.Word(keys + 4 * i) <= c.Word(keys + 4 * (i - 1)))
            return false;
    }
    for (uint32_t i = 0; i < refCount; ++i) {
        if (byId) {
            // Strictly ascending for the search by id in MdlEffectFindBinary.
            if (i && c.Word(refs + 4 * i) <= c.Word(refs + 4 * (i - 1)))
                return false;
            continue;
        }
        if (!c.WideName(refs + 4 * i, false))
            return false;
        // The order must be tested with the same comparison that MdlEffectFindBinary searches
        // with. Names that differ just in case compare equal and are refused. The previous name
        // was checked in the round before, so both are terminated.
        if (i && StrCmpI((const wchar_t *)(data + Target(data, refs + 4 * (i - 1))),
                         (const wchar_t *)(data + Target(data, refs + 4 * i))) >= 0)
            return false;
    }
    for (uint32_t i = 0; i < texCount; ++i) {
        if (!byId && !c.WideName(textures + 4 * i, false))
            return false;
    }
    // Each key has its own record and its own block with one entry per reference, in reference
    // order. With 3 references a block takes 96 bytes.
    for (uint32_t k = 0; k < keyCount; ++k) {
        if (!CheckRecord(c, layered + 4 * k, texCount, colorCount))
            return false;
        uint64_t block;
        if (!c.Run(blocks + 4 * k, refCount, ENTRY_BYTES, &block))
            return false;
        for (uint32_t r = 0; r < refCount; ++r) {
            if (!CheckEntry(c, block + ENTRY_BYTES * r, byId, texCount, names, values, size))
                return false;
        }
    }
    return true;
}

// The result points into the file's bytes and is valid as long as they are. The field must have
// passed WideName.
const wchar_t * WideAt (const uint8_t * data, uint64_t field) {
    return (const wchar_t *)(data + Target(data, field));
}

// The key's index, or -1.
int32_t FindKey (const uint8_t * h, uint32_t key) {
    const uint32_t count = At(h, H_KEY_COUNT);
    const uint64_t keys = Target(h, H_KEYS);
    // Searches the half-open range lo to hi. In keys 10, 20, 30 a search for 25 reads 20 (lo
    // becomes 2), then 30 (hi becomes 2), and ends with -1.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2, value = At(h, keys + 4ull * mid);
        if (value == key)
            return (int32_t)mid;
        if (value < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// Takes two steps: the header field leads to a table of offsets, and the key's word in that table
// leads to its record. The index must be one that FindKey returned.
const uint8_t * RecordOf (const uint8_t * h, uint32_t keyIndex) {
    return h + Target(h, Target(h, H_LAYERED) + 4ull * keyIndex);
}

// A field of a record or entry: the target of its offset, as a position in the file.
inline const uint8_t * Array (const uint8_t * p, uint32_t field) {
    return p + field + MdlU32(p + field);
}

// The table must be loaded, since the header is read without a null test.
bool ByName (const EffectTable * table) {
    return !(table->header[H_FLAGS] & FLAG_BY_ID);
}

} // namespace

//===========================================================================
// Loading
//===========================================================================
EffectTable * MdlEffectTable (bool fromDisk) {
    return &s_tables[fromDisk ? 1 : 0];
}

// Returns the shared buffer itself, not a copy. Its content can change when ModelEffectsInitialize
// reads the environment again.
const wchar_t * MdlArtRoot () {
    return s_artRoot;
}

// Appends the file to the array and checks the array from its start, so it must be empty on entry.
// On success the header points into the array, which must then stay alive and unchanged. On
// failure the header is null, but the array may still hold the refused bytes.
bool MdlEffectsRead (const wchar_t path[], TArray<uint8_t> * bytes, const uint8_t ** header) {
    if (!path)
        ASSERTMSG("filename");
    if (!bytes)
        ASSERTMSG("dataBuffer");
    if (!header)
        ASSERTMSG("data");
    *header = nullptr;
    HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_NO_WRITE_ACCESS, nullptr);
    if (!file)
        return false;
    unsigned size = 0;
    const void * data = FileLock(file, &size);
    // The content is copied, so the file can be unlocked and closed before the checks. An empty
    // file adds nothing and is refused by its size.
    if (data && size)
        bytes->AddRange((const uint8_t *)data, size);
    FileUnlock(file, data);
    FileClose(file);
    if (!MdlEffectsCheck(bytes->Ptr(), bytes->Count()))
        return false;
    *header = bytes->Ptr();
    return true;
}

bool MdlEffectsCheck (const uint8_t * data, uint64_t size) {
    // The size test must stay first: it makes the words at 0, 4 and 8 readable. The word at 8 must
    // be smaller than the size, so in a 100-byte file it can be 99 at most.
    if (size <= 12 || At(data, 0) != AMET_MAGIC || At(data, 4) != AMET_VERSION || At(data, 8) >= size)
        return false;
    return CheckTables(data, size);
}

// Expects a cleared table, as MdlEffectsLoad provides, because textures and colors are appended
// and their positions must equal the file's indices.
bool ModelEffectsInitialize (EffectTable * table, const wchar_t path[]) {
    if (!MdlEffectsRead(path, &table->bytes, &table->header)) {
        wchar_t * name = FileDisplayName(path);
        LogMsg(2, "ModelEffectsInitialize() failed on file '%S'", name);
        MemFree(name);
        // Leaves the table in its unloaded state, so lookups by key find nothing and no refused
        // bytes stay behind.
        table->header = nullptr;
        table->bytes.SetCount(0);
        return false;
    }
    // The art folder may be set in the environment; a path that does not fit keeps the default.
    wchar_t root[PATH_CHARS];
    // Returns 0 when the variable is unset, the length without the terminator when it fits, and
    // the needed size with it when it does not. A 259-character path gives 259 and is used; one of
    // 260 gives 261 and is rejected.
    const DWORD chars = GetEnvironmentVariableW(L"ArtRoot", root, PATH_CHARS);
    // Must be set before the texture loop, which builds paths from it. Both tables share this
    // root.
    StrCopy(s_artRoot, chars && chars < PATH_CHARS ? root : DEFAULT_ART_ROOT, PATH_CHARS);

    const uint8_t * h = table->header;
    const uint64_t textures = Target(h, H_TEXTURES);
    for (uint32_t i = 0; i < At(h, H_TEX_COUNT); ++i) {
        wchar_t texPath[PATH_CHARS];
        if (ByName(table))
            PathCombine(texPath, s_artRoot, WideAt(h, textures + 4ull * i), PATH_CHARS);
        else
            FileIdToPath(At(h, textures + 4ull * i), texPath);
        // Added in file order, so an index checked against the file's texture count also fits this
        // array.
        table->textures.Add(GrTextureCreateFromFile(texPath, 0));
    }
    const uint64_t colors = Target(h, H_COLORS);
    for (uint32_t i = 0; i < At(h, H_COLOR_COUNT); ++i)
        table->colors.Add(GrBuildSolidTexture(At(h, colors + 4ull * i)));
    return true;
}

// Destroys the textures the table owns and drops the file bytes. Records, entries, names and
// texture handles obtained from the table must not be used afterwards. A table that was never
// loaded is simply left empty.
void MdlEffectsClear (EffectTable * table) {
    for (unsigned i = 0; i < table->textures.Count(); ++i)
        GrTextureDestroy(table->textures[i]);
    for (unsigned i = 0; i < table->colors.Count(); ++i)
        GrTextureDestroy(table->colors[i]);
    table->textures.Clear();
    table->colors.Clear();
    table->header = nullptr;
    table->bytes.SetCount(0);
}

// Both tables are emptied first, so an id of 0 with a null path just unloads the effects. A file
// that fails to load leaves its table empty and does not stop the other one.
void MdlEffectsLoad (uint32_t fileId, const wchar_t diskPath[]) {
    MdlEffectsClear(&s_tables[0]);
    MdlEffectsClear(&s_tables[1]);
    if (fileId) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        ModelEffectsInitialize(&s_tables[0], path);
    }
    if (diskPath)
        ModelEffectsInitialize(&s_tables[1], diskPath);
}

//===========================================================================
// Lookups
//===========================================================================
bool MdlEffectRecordGlows (const uint8_t * record) {
    return (MdlU32(record) & EFFECT_FLAG_GLOW) != 0;
}

bool MdlEffectKeyGlows (const EffectTable * table, uint32_t key) {
    if (!table || !table->header)
        return false;
    const int32_t index = FindKey(table->header, key);
    return index >= 0 && MdlEffectRecordGlows(RecordOf(table->header, (uint32_t)index));
}

// Returns the effect's record, or null with the run unchanged when the table is not loaded, the
// key is unknown or the combined layers break a rule.
const uint8_t * MdlEffectAppendLayers (const EffectTable * table, uint32_t key, LayerRun * run,
    uint32_t projectionTransform, uint32_t * instanceFlags) {
    if (!table)
        ASSERTMSG("effectTable");
    if (!table->header)
        return nullptr;
    const int32_t index = FindKey(table->header, key);
    if (index < 0)
        return nullptr;
    const uint8_t * record = RecordOf(table->header, (uint32_t)index);
    const uint32_t flags = MdlU32(record), layers = MdlU32(record + 4);
    const uint8_t * ops = Array(record, 8), * types = Array(record, 12), * indices = Array(record, 16);
    const uint8_t * texFlags = Array(record, 20), * arrays = Array(record, 24);
    // Works on a copy that is written back after the rule check, so a refused effect leaves no
    // partial layers behind.
    LayerRun out = *run;
    // The material's own layers count towards the limit; effect layers beyond MDL_MAX_LAYERS are
    // dropped.
    for (uint32_t i = 0; i < layers && out.count < MDL_MAX_LAYERS; ++i) {
        const uint32_t type = MdlU32(types + 4 * i), at = MdlU32(indices + 4 * i);
        HGrTexture texture = MdlSolidTexture(MDL_SOLID_WHITE);     // type 2: none to sample
        if (type == LAYER_TYPE_COLOR)
            texture = table->colors[at];
        else if (type == LAYER_TYPE_TEXTURE)
            texture = table->textures[at];
        // Layers are converted as they are taken: records may share their arrays.
        EffectLayer layer = { MdlU32(ops + 4 * i), MdlU32(texFlags + 4 * i), MdlI32(arrays + 4 * i) };
        // Changes the local copy in place. The file's words stay as stored, so the next use of
        // this effect starts from the same values instead of converting twice.
        MdlConvertEffectRecords(1, &layer);
        const uint32_t n = out.count++;
        out.textures[n] = texture;
        out.ops[n] = layer.texOp;
        out.flags[n] = layer.texFlags;
        out.texArray[n] = layer.texArray;
        // The projected flag belongs to the record, so all of its layers take the projection
        // transform; otherwise they use transform 0.
        out.transforms[n] = (flags & EFFECT_FLAG_PROJECTED) ? (int32_t)projectionTransform : 0;
    }
    // Each layer passed the flag rules alone; the material's layers must pass together.
    if (const char * rule = IGrMaterialCheckTexFlagsAll(out.count, out.flags)) {
        LogMsg(1, "effect 0x%x breaks a layer rule: %s", key, rule);
        return nullptr;
    }
    *run = out;
    // The instance's flags are touched after the rule check, so a refused effect does not alter
    // them. A null pointer skips this.
    if (instanceFlags && (flags & EFFECT_FLAG_GLOW))
        *instanceFlags |= MODEL_FLAG_NO_FADED_SET;
    if (instanceFlags && (flags & EFFECT_FLAG_PROJECTED))
        *instanceFlags |= 0x800;
    return record;
}

// Turns the material path into a reference index, by name or by id as the file says, and returns
// the entry at that index in the key's block. The result points into the table's bytes. A null
// table or an unloaded one gives null without a log line.
const uint8_t * MdlEffectFindBinary (const EffectTable * table, uint32_t key, const wchar_t materialPath[],
    const wchar_t modelPath[]) {
    if (!table || !table->header)
        return nullptr;
    const uint8_t * h = table->header;
    const int32_t keyIndex = FindKey(h, key);
    if (keyIndex < 0) {
        LogMsgW(2, L"no effect found for 0x%x", key);
        return nullptr;
    }
    // The reference list is shared by all keys; the key just selects which block the found index
    // is applied to.
    const uint8_t * block = h + Target(h, Target(h, H_BLOCKS) + 4ull * (uint32_t)keyIndex);
    const uint32_t refCount = At(h, H_REF_COUNT);
    const uint64_t refs = Target(h, H_REFS);
    uint32_t lo = 0, hi = refCount;
    if (ByName(table)) {
        wchar_t relative[PATH_CHARS];
        // The file's names are relative to the art root, so the material path must be brought to
        // that form before the search.
        if (!PathMakeRelative(relative, PATH_REL_FOLDER, s_artRoot, 0, materialPath, PATH_CHARS)) {
            wchar_t * name = FileDisplayName(modelPath);
            LogMsgW(1, L"unable to create effect key for model %s", name);
            MemFree(name);
            return nullptr;
        }
        StrLower(relative, PATH_CHARS);
        const wchar_t * wanted = relative;
        // Stored names are compared from their first component, so a leading ".\" or "./" has to
        // be skipped.
        if (wanted[0] == L'.' && (wanted[1] == L'\\' || wanted[1] == L'/'))
            wanted += 2;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            const int order = StrCmpI(WideAt(h, refs + 4ull * mid), wanted);
            // Setting both bounds to the hit ends the loop with lo on it.
            if (!order)
                lo = hi = mid;
            else if (order < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        const uint8_t * entry = lo < refCount ? block + ENTRY_BYTES * lo : nullptr;
        // After a miss lo is the place where the name would be inserted, possibly refCount, so the
        // name there is compared again. An empty replacement name counts as no entry.
        if (!entry || StrCmp(WideAt(h, refs + 4ull * lo), wanted) || !*WideAt(entry, 0)) {
            LogMsgW(1, L"binary material '%s' lacks effect entry for 0x%x", wanted, key);
            return nullptr;
        }
        return entry;
    }
    const uint32_t id = ExtractArchiveFileId(materialPath, nullptr);
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2, value = At(h, refs + 4ull * mid);
        if (value == id)
            lo = hi = mid;
        else if (value < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The same test for a miss: with references 5 and 9 and id 7, lo ends at 1, where 9 is not 7,
    // and there is no entry.
    const uint8_t * entry = lo < refCount && At(h, refs + 4ull * lo) == id ? block + ENTRY_BYTES * lo : nullptr;
    // A replacement id of 0 plays the part of the empty name: the key has no replacement for this
    // material.
    if (!entry || !MdlU32(entry)) {
        LogMsgW(1, L"binary material 0x%x lacks effect entry for for 0x%x", id, key);
        return nullptr;
    }
    return entry;
}

// The entry must come from the same table, since the table's flag decides whether its first word
// is a name offset or a file id.
bool MdlEffectEntryFile (const EffectTable * table, const uint8_t * entry, wchar_t out[], unsigned chars) {
    if (ByName(table)) {
        PathCombine(out, s_artRoot, WideAt(entry, 0), chars);
        return true;
    }
    // FileIdToPath is given no length, so the buffer must have room for the longest path it may
    // write.
    if (chars < FILE_ID_MAX_PATH)
        return false;
    FileIdToPath(MdlU32(entry), out);
    return true;
}

// For an entry that passed CheckEntry this is at most MDL_MAX_LAYERS.
uint32_t MdlEffectEntryTextureCount (const uint8_t * entry) {
    return MdlU32(entry + 4);
}

// The caller keeps i below MdlEffectEntryTextureCount; the arrays are checked for that many words.
void MdlEffectEntryTexture (const uint8_t * entry, uint32_t i, uint32_t * type, uint32_t * index) {
    *type = MdlU32(Array(entry, 8) + 4 * i);
    *index = MdlU32(Array(entry, 12) + 4 * i);
}

// Gives null for an index out of range. The table keeps ownership and destroys the texture in
// MdlEffectsClear, so the caller must not.
HGrTexture MdlEffectTexture (const EffectTable * table, uint32_t index) {
    return index < table->textures.Count() ? table->textures[index] : nullptr;
}

uint32_t MdlEffectEntryConstantCount (const uint8_t * entry) {
    return MdlU32(entry + 16);
}

// The caller keeps i below MdlEffectEntryConstantCount. The name points into the table's bytes and
// is valid until the table is cleared.
void MdlEffectEntryConstant (const EffectTable * table, const uint8_t * entry, uint32_t i, uint32_t * type,
    uint32_t * value, const char ** name, float values[4]) {
    const uint8_t * h = table->header;
    *type = MdlU32(Array(entry, 24) + 4 * i);
    *value = MdlU32(Array(entry, 28) + 4 * i);
    // Follows the path CheckEntry tested: name index 3 selects the word at names + 12, and that
    // word's offset, counted from itself, leads to the text.
    const uint64_t nameField = Target(h, H_NAMES) + 4ull * MdlU32(Array(entry, 20) + 4 * i);
    *name = (const char *)(h + Target(h, nameField));
    // A fixed constant's value is an index: 2 selects the floats at 32, 36, 40 and 44 from the
    // start of the value table. For an animated one the number is not an index into this table, so
    // nothing is read and the floats are 0.
    for (unsigned j = 0; j < 4; ++j)
        values[j] = *type == CONST_FIXED ? MdlF32(h + Target(h, H_VALUES) + VALUE_BYTES * (uint64_t)*value + 4 * j) : 0;
}

} // namespace IModel

using namespace IModel;

// A path that yields an archive file id fills the archive table, another path the disk table.
// MdlEffectsLoad clears both first, so at most one of them is loaded afterwards.
void ModelEffectsLoad (const wchar_t path[]) {
    if (!path)
        ASSERTMSG("filename");
    const uint32_t fileId = ExtractArchiveFileId(path, nullptr);
    if (fileId)
        MdlEffectsLoad(fileId, nullptr);
    else
        MdlEffectsLoad(0, path);
}
