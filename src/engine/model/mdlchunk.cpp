// The chunk readers of expanded model files: the name lists, the geometry chunk and the
// skeleton chunk, read section by section through a cursor that never passes the
// chunk's end, with the conversions of the stored values. Each section is copied once
// into a block the record owns. Whatever the data holds it is refused with the
// section's result code, never taken on trust: counts, indexes and values that the
// instance build would rely on are checked here.
#include <algorithm>
#include <cmath>
#include "engine/model/model_local.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatconst.h"

namespace IModel {

//===========================================================================
// Blocks, runs and items
//===========================================================================
void * CBlocks::Alloc (uint64_t bytes) {
    // Callers work out sizes in 64 bits from counts in the file. Refusing anything above
    // 0x7FFFFFFF here keeps the cast to size_t below from cutting a large size down to a small
    // one.
    if (bytes > 0x7FFFFFFF)
        return nullptr;
    // A request for zero bytes still allocates one, so the size alone never makes the result null
    // and an empty section is not taken for a refused one. The memory comes zeroed, and readers
    // rely on that for fields they leave unset.
    void * block = MEMALLOC((size_t)(bytes ? bytes : 1), MEM_ZERO);
    // From here the list owns the block. Readers keep plain pointers into it and must not free
    // them one by one.
    m_blocks.Add(block);
    return block;
}

// Ends the life of every pointer Alloc handed out, including item tables, names and the mesh
// pointers into them. Clearing the list lets the object be filled again and makes a second call
// harmless.
void CBlocks::Free () {
    for (unsigned i = 0; i < m_blocks.Count(); ++i)
        MemFree(m_blocks[i]);
    m_blocks.Clear();
}

// Copies the next run of the chunk into an owned block. The cursor moves on by exactly the bytes
// copied, so the next call starts at the next section. Null means that the chunk is too short or
// the allocation was refused.
void * MdlReadBlock (Cursor * cursor, uint64_t bytes, CBlocks * blocks) {
    const uint8_t * run = cursor->Take(bytes);
    if (!run)
        return nullptr;
    void * block = blocks->Alloc(bytes);
    if (block && bytes)
        memcpy(block, run, (size_t)bytes);
    return block;
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
static uint64_t Align4 (uint64_t bytes) {
    return (bytes + 3) & ~3ull;
}

// Reads variable-length items in two passes: the first measures them on a copy of the cursor, the
// second copies them. The result is one block with the pointer table in front and the items behind
// it, each starting on a 4-byte boundary. If measuring fails, the caller's cursor has not moved.
bool MdlReadItems (Cursor * cursor, uint32_t count, uint32_t headerBytes, TailRule tail, const void * context,
    CBlocks * blocks, Items * out) {
    out->count = 0;
    out->items = nullptr;
    // No items is a success without a block. The item pointer then stays null, so callers must
    // loop by the count.
    if (!count)
        return true;
    // Each item must fit before the next is looked at, so a count can never make the
    // walk longer than the chunk.
    Cursor walk = *cursor;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t * header = walk.Take(headerBytes);
        if (!header)
            return false;
        // The tail rule sees only the fixed header, which the Take above has shown to lie inside
        // the chunk. It may read no further than headerBytes.
        const uint64_t tailBytes = tail ? tail(header, context) : 0;
        if (tailBytes == MDL_TAIL_INVALID || !walk.Take(tailBytes))
            return false;
        // The sum cannot run away, because each item added has already been found inside the
        // chunk.
        total += Align4(headerBytes + tailBytes);
    }
    const uint64_t table = Align4((uint64_t)count * sizeof(uint8_t *));
    uint8_t * block = (uint8_t *)blocks->Alloc(table + total);
    if (!block)
        return false;
    const uint8_t ** pointers = (const uint8_t **)block;
    uint8_t * dest = block + table;
    // The second pass asks the same tail rule about the same bytes, so it gets the same sizes and
    // its Takes stay within what the first pass measured. A tail rule must therefore depend on
    // nothing but the header and the context.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t * header = cursor->pos;
        const uint64_t bytes = headerBytes + (tail ? tail(header, context) : 0);
        memcpy(dest, cursor->Take(bytes), (size_t)bytes);
        pointers[i] = dest;
        // Source and destination advance differently. An item of 14 bytes moves the cursor by 14
        // but the destination by 16, because items are packed in the file and aligned in the
        // block.
        dest += Align4(bytes);
    }
    out->count = count;
    out->items = pointers;
    return true;
}

// Reads a u32 count followed by that many NUL-terminated 16-bit strings. No result code is
// returned: on any failure the list stays empty, and the later index checks against its count then
// refuse references to it.
void MdlReadNameList (HRiff riff, uint32_t chunkId, CBlocks * blocks, NameList * out) {
    out->count = 0;
    out->names = nullptr;
    unsigned bytes = 0;
    const uint8_t * data = (const uint8_t *)RiffChunkLockRead(riff, chunkId, &bytes);
    if (!data)
        return;
    if (bytes >= 4) {
        const uint32_t count = MdlU32(data);
        const uint8_t * text = data + 4;
        // Drops an odd last byte, so the scan below steps through whole characters.
        const uint64_t textBytes = (bytes - 4) & ~1u;
        // Every name needs its terminator, so a count above the characters is cut short.
        if (count && count <= textBytes / 2) {
            uint64_t used = 0;
            uint32_t found = 0;
            // Stops at the terminator of the last wanted name, which leaves used just behind it.
            // With a count of 2 and the text a, NUL, b, NUL, c, NUL, used ends at 8 bytes and the
            // third string is ignored.
            for (uint64_t at = 0; at < textBytes && found < count; at += 2) {
                if (!MdlU16(text + at))
                    ++found;
                used = at + 2;
            }
            // With fewer terminators than names the list stays empty; a partial list is not kept.
            if (found == count) {
                const uint64_t table = Align4((uint64_t)count * sizeof(wchar_t *));
                uint8_t * block = (uint8_t *)blocks->Alloc(table + used);
                if (block) {
                    memcpy(block + table, text, (size_t)used);
                    const wchar_t ** names = (const wchar_t **)block;
                    const wchar_t * name = (const wchar_t *)(block + table);
                    // The copy holds exactly count terminators, so StrLen stops inside the block
                    // for every name. A name may be empty. The walk relies on wchar_t being 16
                    // bits wide, as on Windows.
                    for (uint32_t i = 0; i < count; ++i) {
                        names[i] = name;
                        name += StrLen(name) + 1;
                    }
                    out->count = count;
                    out->names = names;
                }
            }
        }
    }
    // The names were copied because the chunk's data is given back here. Every path that got the
    // lock passes this line.
    RiffChunkUnlockRead(riff, chunkId);
}

//===========================================================================
// Conversions
//===========================================================================
uint32_t MdlConvertTexFlags (uint32_t file) {
    // Bit n of the file's word becomes s_bits[n]. File value 0x5 has bits 0 and 2 set, which gives
    // 0x1 and 0x8, together 0x9.
    static const uint32_t s_bits[] = {
        0x1, 0x2, 0x8, 0x20, 0x200000, 0x40000, 0x800, 0x80, 0x100, 0x200, 0x400, 0x10, 0x40, 0x4000, 0x8000,
        0x20000, 0x80000,
    };
    uint32_t flags = 0;
    for (unsigned bit = 0; bit < ARRSIZE(s_bits); ++bit) {
        if (file & (1u << bit))
            flags |= s_bits[bit];
    }
    static const uint32_t s_pairs[][2] = { { 0x1, 0x2 }, { 0x8, 0x20 }, { 0x10, 0x40 } };
    // The two flags of a pair exclude each other, and when both are set both are dropped. This
    // must come before the tests below, since it can remove the last operation: file value 0x7
    // gives 0x1, 0x2 and 0x8, the first two cancel, and the lone 0x8 is then cleared as well.
    for (const auto & pair : s_pairs) {
        if ((flags & pair[0]) && (flags & pair[1]))
            flags &= ~(pair[0] | pair[1]);
    }
    // An argument operation needs an argument, and an argument needs an operation.
    if (!(flags & 0x3))
        flags &= ~0x7Bu;
    else if (!(flags & 0x78))
        flags &= ~0x3u;
    return flags;
}

// Spreads one byte of the file over two flag words. For 0x16 the first word collects 0x20000,
// 0x80000 and the combined 0x40000, giving 0xE0000. The second gets 0x4 from bit 0x10 and keeps
// 0x2, giving 0x6. Bit 0x1 of the second word is not set here; the material readers add it.
void MdlConvertMtlFlags (uint32_t h, uint32_t * flags, uint32_t * flags2) {
    uint32_t first = 0;
    if (h & 0x1)
        first |= 0x80;
    if (h & 0x2)
        first |= 0x20000;
    if (h & 0x4)
        first |= 0x80000;
    // This bit is set in addition to the two single ones, and only when both file bits are
    // present.
    if ((h & 0x6) == 0x6)
        first |= 0x40000;
    if (h & 0x8)
        first |= 0x40;
    *flags = first;
    *flags2 = ((h & 0x30) >> 2) | (h & 0x2);
}

// Unknown values become 0 and are not refused. The mapping must be applied once only: file value 1
// gives 3, and converting that again would give 5.
uint32_t MdlConvertTexOp (uint32_t file) {
    static const uint8_t s_ops[] = { 0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6 };
    return file < ARRSIZE(s_ops) ? s_ops[file] : 0;
}

// Several file values share one order: 5 to 7 give 5, 8 and 9 give 11, and 10 gives 15. Unknown
// values become 0. ReadClouds may later raise the result for a material that a cloud uses.
uint32_t MdlConvertSortOrder (uint32_t file) {
    static const uint8_t s_orders[] = { 0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15 };
    return file < ARRSIZE(s_orders) ? s_orders[file] : 0;
}

const uint32_t TEX_ARG_NONE = 6;

// The low five bits choose the argument, bit 0x20 is carried through and higher bits are dropped.
// File value 0x25 with a path index of 0x80 looks up entry 5, which is 4, and gives 0x24. With a
// path index of 0x05 the same value gives TEX_ARG_NONE.
uint32_t MdlConvertTexArg (uint32_t file, uint32_t texPathIndex) {
    static const uint8_t s_args[] = { 6, 0, 1, 2, 3, 4, 5 };
    const uint32_t low = file & 0x1F;
    if (low >= ARRSIZE(s_args))
        return TEX_ARG_NONE;
    // Blit slot 4 only for layers that say so in their file index byte.
    if (low == 5 && !(texPathIndex & 0x80))
        return TEX_ARG_NONE;
    return s_args[low] | (file & 0x20);
}

// Moves three bit groups: bits 0 to 3 stay, bits 4 to 11 move up by four, and bits 12 and 13 land
// in bits 4 and 5. For example 0x1015 becomes 0x5, 0x100 and 0x10, together 0x115. MeshTail and
// ReadMesh must both size vertices from the converted value.
uint32_t MdlConvertVertexFormat (uint32_t w) {
    return (w & 0xF) | ((w & 0xFF0) << 4) | ((w >> 8) & 0x30);
}

// The last two kinds swap places, 3 to 4 and 4 to 3. An unknown value becomes 4 here, not 0 as in
// the other tables.
uint32_t MdlConvertEmitterKind (uint32_t file) {
    static const uint8_t s_kinds[] = { 0, 1, 2, 4, 3 };
    return file < ARRSIZE(s_kinds) ? s_kinds[file] : 4;
}

// Scales the larger of the cylinder's diameter and its top by about 6.79 and clamps the result to
// 3000 to 16000. A radius of 300 and a top of 500 give 600 and so about 4073; a radius of 100 and
// a top of 200 give about 1358, which is raised to 3000.
float MdlDefaultImpostorDistance (const Cylinder & cylinder) {
    const float size = std::max(2 * cylinder.radius, cylinder.top);
    const float distance = size * 5.2083335f / 0.767327f;
    return std::min(std::max(distance, 3000.0f), 16000.0f);
}

// Converts the records in place, so it may run only once on an array. When it returns false, the
// records before the refused one have already been converted and the array should not be used.
bool MdlConvertEffectRecords (unsigned count, EffectLayer layers[]) {
    for (unsigned i = 0; i < count; ++i) {
        if (layers[i].texArray < -3)
            return false;
        layers[i].texOp = MdlConvertTexOp(layers[i].texOp);
        layers[i].texFlags = MdlConvertTexFlags(layers[i].texFlags);
    }
    return true;
}

//===========================================================================
// Geometry chunk
//===========================================================================
namespace {

// Sizes of the fixed headers. The sections start right behind them, and the two entry functions
// check that the chunk is at least this long before a reader is made.
const unsigned GEOMETRY_HEADER_BYTES = 84;
const unsigned SKELETON_HEADER_BYTES = 88;
// Model time has 100000 steps a second, so 21474 seconds is 2147400000, just under the largest
// int32_t. A larger time would overflow in the conversion below.
const float    KEY_TIME_LIMIT = 21474.0f;    // seconds that still fit model time

// Model time of a key stored in seconds; false for one that is none.
bool SecondsToModelTime (float seconds, int32_t * time) {
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    // A time that passes is scaled and cut towards zero: 1.5 seconds becomes 150000.
    if (!(seconds > -KEY_TIME_LIMIT && seconds < KEY_TIME_LIMIT))
        return false;
    *time = (int32_t)(seconds * 100000.0f);
    return true;
}

// Words 2 to 5 of the header count the keys of four runs. A key takes 4 bytes of time plus 3 of
// value in the first run and 4 of value in the others, so counts of 2, 1, 0 and 0 give 14 + 8 = 22
// bytes.
uint64_t LightTrackTail (const uint8_t * h, const void *) {
    return (uint64_t)MdlWord(h, 2) * 7 + ((uint64_t)MdlWord(h, 3) + MdlWord(h, 4) + MdlWord(h, 5)) * 8;
}

uint64_t ClothTail (const uint8_t * h, const void *) {
    const ClothHeader c(h);
    // Locked vertices may not outnumber the vertices. ReadCloths later subtracts one from the
    // other and relies on this to keep the difference from wrapping.
    if (c.locked > c.vertices || (c.Reduced() && c.reducedVertices > c.vertices))
        return MDL_TAIL_INVALID;
    return c.TailBytes();
}

const unsigned MESH_HEADER_BYTES = 36;

// A level with the same index count as the level before it shares that level's list and is stored
// only once. Counts of 300, 300 and 120 give 420 indices, or 840 bytes. ReadMesh lays out its
// index pointers by the same rule, so the two must change together.
uint64_t MeshIndexBytes (const uint8_t * h) {
    const uint32_t finest = MdlWord(h, 1), middle = MdlWord(h, 2), coarsest = MdlWord(h, 3);
    uint64_t count = finest;
    if (middle != finest)
        count += middle;
    if (coarsest != middle)
        count += coarsest;
    return 2 * count;
}

// After the indices come the vertices, one word for each group and each bone entry, and 12 bytes
// for each seam. The products are formed in 64 bits so that large counts make an item too long for
// the chunk instead of wrapping to a small size.
uint64_t MeshTail (const uint8_t * h, const void *) {
    const uint32_t vertexBytes = GrFvfGetVertexBytes(MdlConvertVertexFormat(MdlWord(h, 5) & 0xFFFF));
    return MeshIndexBytes(h) + (uint64_t)MdlWord(h, 4) * vertexBytes
         + 4 * ((uint64_t)MdlWord(h, 6) + MdlWord(h, 7)) + 12ull * MdlWord(h, 8);
}

// A collision mesh without indices or without vertices is refused here, so the code that builds
// the geosets sees neither count as zero. Six indices and four vertices take 12 + 48 = 60 bytes.
uint64_t CollisionTail (const uint8_t * h, const void *) {
    if (!MdlWord(h, 0) || !MdlWord(h, 1))
        return MDL_TAIL_INVALID;
    return 2ull * MdlWord(h, 0) + 12ull * MdlWord(h, 1);
}

// Unlike the collision meshes before them, these items may be empty. The counts sit in words 1 and
// 2, since word 0 is not a count.
uint64_t ExtraCollisionTail (const uint8_t * h, const void *) {
    return 2ull * MdlWord(h, 1) + 12ull * MdlWord(h, 2);
}

uint64_t CountedTail (const uint8_t * h, const void * size) {
    // The context points to the size of one record, so one rule serves lists of different records.
    return (uint64_t)MdlWord(h, 0) * *(const uint32_t *)size;
}

// Tracks of {u32 key, u32 n} and n records of the given size (key time included).
uint64_t TrackTail (const uint8_t * h, const void * size) {
    return (uint64_t)MdlWord(h, 1) * *(const uint32_t *)size;
}

// Index lists name vertices of their mesh.
bool IndicesBelow (const uint16_t * indices, uint32_t count, uint32_t vertices) {
    // An empty list passes. ReadMesh refuses a zero count itself, and CollisionTail has already
    // done so for collision meshes.
    for (uint32_t i = 0; i < count; ++i) {
        if (indices[i] >= vertices)
            return false;
    }
    return true;
}

// A part's bone: -1 is none (bound to no bone), any other must be a transform slot.
bool NoteBone (GeomData * d, uint32_t bone) {
    if (bone == 0xFFFFFFFF) {
        d->geometryFlags |= MODEL_GEOMETRY_FLAG_UNBOUND;
        // An unbound part still needs one transform slot, even in a geometry where no part names a
        // bone.
        d->boneNeed = std::max(d->boneNeed, 1u);
        return true;
    }
    if (bone >= MODEL_MAX_BONES)
        return false;
    // The need is the highest bone index plus one, so bone 7 asks for eight slots. The limit
    // tested above also keeps this addition from wrapping.
    d->boneNeed = std::max(d->boneNeed, bone + 1);
    return true;
}

// Reads one geometry chunk once, writing straight into the geometry's data. The sections carry no
// offsets, so they must be read in file order, each reader leaving the cursor at the start of the
// next. Later sections are checked against the counts of earlier ones. On failure the geometry is
// left partly filled, with its blocks still owned by it.
class CGeometryReader {
public:
    // The caller must have checked that bytes covers the header; otherwise the cursor would start
    // beyond its end.
    CGeometryReader (CGeometry * geometry, const uint8_t * data, unsigned bytes)
        : m_geometry(geometry), d(geometry->d), m_header(data), m_cursor{ data + GEOMETRY_HEADER_BYTES, data + bytes } {}

    uint32_t Read ();

private:
    // Parts name materials by one running index: first the layered ones, then the binary ones.
    // With 3 layered materials, index 4 is binary material 1.
    uint32_t MaterialTotal () const { return d.layeredCount + d.binaryCount; }
    void *   Block (uint64_t bytes) { return MdlReadBlock(&m_cursor, bytes, &m_geometry->m_blocks); }
    // Takes converted flags, since 0x200000 is the converted value of file bit 4; with it set, the
    // path index is not checked. Only the low seven bits index the names, as 0x80 is a flag that
    // MdlConvertTexArg reads. The texture names must be loaded before the chunk is read.
    bool     TexturePathOk (uint32_t texPathIndex, uint32_t texFlags) const {
        return (texPathIndex & 0x7F) < d.textureNames.count || (texFlags & 0x200000);
    }

    bool ReadLights ();
    bool ReadLayered ();
    bool ReadBinary ();
    bool ReadCloths ();
    bool ReadLightnings ();
    bool ReadMeshes ();
    bool ReadMesh (const uint8_t * item, Mesh * mesh);
    bool ReadCollision ();
    bool ReadStreaks ();
    bool ReadVisLists ();
    bool ReadClouds ();

    CGeometry *     m_geometry;
    GeomData &      d;
    const uint8_t * m_header;
    Cursor          m_cursor;
    // Counts from the header that are needed only until their section has been read.
    uint32_t        m_lightTrackCount = 0, m_visListCount = 0, m_extraCount = 0;
    // The byte length the header gives for the cloud section. Zero means there is none, whatever
    // the cloud counts say.
    uint32_t        m_cloudBytes = 0;
};

uint32_t CGeometryReader::Read () {
    const uint8_t * h = m_header;
    d.sectionFlags   = MdlU32(h + 8);
    d.modelSignature = MdlU32(h + 12);
    d.visSignature   = MdlU32(h + 16);
    d.layeredCount   = h[24];
    d.binaryCount    = h[25];
    d.constCount     = MdlU16(h + 26);
    d.layerCount     = h[28];
    d.binaryLayerCount = h[29];
    d.refCount       = MdlU16(h + 30);
    d.textureArgFlag = MdlU32(h + 32);
    d.classFlags     = MdlU32(h + 36);
    d.lightCount     = h[48];
    d.streakCount    = h[49];
    d.segmentCount   = h[50];
    m_cloudBytes     = MdlU32(h + 52);
    d.clouds.count   = MdlU32(h + 56);
    d.clouds.emitterCount = MdlU32(h + 60);
    d.clouds.keyCount = MdlU32(h + 64);
    d.meshCount      = MdlU32(h + 68);
    m_visListCount   = MdlU32(h + 72);
    d.collisionCount = MdlU16(h + 76);
    m_extraCount     = MdlU16(h + 78);
    m_lightTrackCount = MdlU16(h + 80);
    d.lightnings.count = MdlU16(h + 82);
    // These limits are tested before any section is read, so bad counts are reported without
    // allocating for them.
    if (d.layeredCount == 255 || d.layerCount > MODEL_MAX_LAYERS || d.textureArgFlag > 7)
        return MDL_RESULT_MATERIALS;
    if (d.meshCount > MODEL_MAX_MESHES)
        return MDL_RESULT_MESHES;
    if (d.classFlags & 0x1000)
        d.geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
    if (d.classFlags & 0x8000)
        d.geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    // The reserve flags are set before the sections are read because ReadBinary tests this one.
    if (d.classFlags & 0x10000)
        d.geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;

    if (!ReadLights())
        return MDL_RESULT_LIGHTS;
    // The layered materials must come first, not only because of the file order: they may reserve
    // the projection transform that ReadBinary then demands for some of its references.
    if (!ReadLayered() || !ReadBinary())
        return MDL_RESULT_MATERIALS;
    if (!ReadCloths())
        return MDL_RESULT_CLOTHS;
    if (!ReadLightnings())
        return MDL_RESULT_LIGHTNINGS;
    if (!ReadMeshes() || !ReadCollision())
        return MDL_RESULT_MESHES;
    if (!ReadStreaks())
        return MDL_RESULT_STREAKS;
    if (!ReadVisLists())
        return MDL_RESULT_VIS_LISTS;
    if (!ReadClouds())
        return MDL_RESULT_CLOUDS;
    // The sections must use up the chunk exactly, so a wrong count that got past its own section
    // still shows as leftover bytes.
    if (m_cursor.pos != m_cursor.end)
        return MDL_RESULT_TRAILING;
    // Tested only now, because ReadLightnings and ReadClouds reset the header's counts to zero
    // when their section is absent.
    if (d.clouds.count || d.cloths.count || d.lightnings.count)
        d.geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    return 0;
}

bool CGeometryReader::ReadLights () {
    const uint8_t * run = m_cursor.Take(28ull * d.lightCount);
    if (!run)
        return false;
    if (d.lightCount) {
        d.lights = (Light *)m_geometry->m_blocks.Alloc((uint64_t)d.lightCount * sizeof(Light));
        for (uint32_t i = 0; i < d.lightCount; ++i) {
            // A light takes 28 bytes: a type byte, three colour bytes and six floats.
            const uint8_t * r = run + 28 * i;
            Light & light = d.lights[i];
            light.type = r[0];
            memcpy(light.color, r + 1, 3);
            light.intensity = MdlF32(r + 4);
            light.nearDistance = MdlF32(r + 8);
            light.farDistance = MdlF32(r + 12);
            light.vector = { MdlF32(r + 16), MdlF32(r + 20), MdlF32(r + 24) };
        }
    }
    if (!MdlReadItems(&m_cursor, m_lightTrackCount, 24, LightTrackTail, nullptr, &m_geometry->m_blocks,
            &d.lightTracks))
        return false;
    // Key times are stored in seconds: each run begins with its times.
    for (uint32_t t = 0; t < d.lightTracks.count; ++t) {
        // The items are copies in a block the geometry owns, so the times may be rewritten in
        // place.
        uint8_t * track = const_cast<uint8_t *>(d.lightTracks.items[t]);
        // Tracks number the lights from 1, so 0 is refused and the light count itself is allowed.
        const uint32_t light = MdlWord(track, 0);
        if (!light || light > d.lightCount)
            return false;
        uint8_t * run = track + 24;
        const uint32_t keys[4] = { MdlWord(track, 2), MdlWord(track, 3), MdlWord(track, 4), MdlWord(track, 5) };
        const uint32_t valueBytes[4] = { 3, 4, 4, 4 };
        // Each run holds all its times and then all its values. Two keys in the first run take 8 +
        // 6 = 14 bytes, which puts the next run off a 4-byte boundary; that is why times are read
        // and written bytewise.
        for (unsigned k = 0; k < 4; ++k) {
            for (uint32_t i = 0; i < keys[k]; ++i) {
                int32_t time;
                if (!SecondsToModelTime(MdlF32(run + 4 * i), &time))
                    return false;
                memcpy(run + 4 * i, &time, 4);
            }
            run += (size_t)keys[k] * (4 + valueBytes[k]);
        }
    }
    return true;
}

bool CGeometryReader::ReadLayered () {
    const uint32_t count = d.layeredCount, layers = d.layerCount;
    const uint8_t * records = m_cursor.Take(8ull * count);
    if (!records)
        return false;
    // The bytes of one layer across the arrays below: 2 + 1 + 4 + 1 + 1, and one more for the
    // argument when the geometry has arguments.
    const uint32_t layerBytes = d.textureArgFlag ? 10 : 9;
    const uint8_t * run = m_cursor.Take((uint64_t)layerBytes * layers);
    if (!run)
        return false;
    d.layered = (LayeredMtl *)m_geometry->m_blocks.Alloc((uint64_t)count * sizeof(LayeredMtl));
    d.layers = (Layer *)m_geometry->m_blocks.Alloc((uint64_t)layers * sizeof(Layer));
    // The layers are stored as parallel arrays, not as records. With 3 layers and arguments the
    // arrays start at bytes 0, 6, 9, 21, 24 and 27, and the run ends at 30.
    const uint8_t * texFlags = run;
    const uint8_t * texArray = texFlags + 2 * layers;
    const uint8_t * hashes   = texArray + layers;
    const uint8_t * ops      = hashes + 4 * layers;
    const uint8_t * paths    = ops + layers;
    const uint8_t * args     = paths + layers;
    for (uint32_t i = 0; i < layers; ++i) {
        Layer & layer = d.layers[i];
        layer.texFlags = MdlConvertTexFlags(MdlU16(texFlags + 2 * i));
        // The byte is signed: 0xFF is -1. Values below -3 are refused further down.
        layer.texArray = (int8_t)texArray[i];
        layer.hash = MdlU32(hashes + 4 * i);
        layer.texOp = MdlConvertTexOp(ops[i]);
        layer.texPathIndex = paths[i];
        layer.texArg = d.textureArgFlag ? MdlConvertTexArg(args[i], paths[i]) : TEX_ARG_NONE;
        if (layer.texArray < -3 || !TexturePathOk(layer.texPathIndex, layer.texFlags))
            return false;
        // A layer with a negative array index and no transform flag uses the projection transform.
        // It may not name a transform by hash as well, and the geometry must reserve the slot.
        if (layer.texArray < 0 && !(layer.texFlags & GR_TEXFLAG_TRANSFORM)) {
            if (layer.hash)
                return false;
            d.geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
        }
    }
    // Materials own consecutive layers and store only a count, so each start is the sum of the
    // counts before it.
    uint32_t layerStart = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const uint8_t * r = records + 8 * m;
        LayeredMtl & mtl = d.layered[m];
        MdlConvertMtlFlags(r[0], &mtl.flags, &mtl.flags2);
        mtl.sortOrder = MdlConvertSortOrder(r[1] & 0x7F);
        mtl.colorKey = MdlU32(r + 2);
        mtl.pixelShaderId = r[6];
        mtl.shaderCount = r[7];
        mtl.layerStart = layerStart;
        // Fixed-function layers or one of the two pixel programs; fewer than 16 layers.
        if (mtl.pixelShaderId > 2 || mtl.shaderCount >= 16 || layerStart + mtl.shaderCount > layers)
            return false;
        // The range test above keeps this walk inside the layer array. The test looks at converted
        // flags, so it has to follow the layer loop.
        for (uint32_t i = 0; i < mtl.shaderCount; ++i) {
            if (d.layers[layerStart + i].texFlags & 0x60)
                mtl.flags2 |= 0x1;
        }
        layerStart += mtl.shaderCount;
    }
    // Every layer must belong to a material; unclaimed layers refuse the section.
    return layerStart == layers;
}

bool CGeometryReader::ReadBinary () {
    const uint32_t count = d.binaryCount, layers = d.binaryLayerCount, constants = d.constCount, refs = d.refCount;
    const uint8_t * records = m_cursor.Take(9ull * count);
    const uint8_t * layerFlags = m_cursor.Take(2ull * layers);
    const uint8_t * layerPaths = m_cursor.Take(layers);
    // Without arguments this is only a non-null pointer that lets the joint test below pass. The
    // argument array is then not read.
    const uint8_t * layerArgs = d.textureArgFlag ? m_cursor.Take(layers) : records;
    const uint8_t * constFlags = m_cursor.Take(4ull * constants);
    const uint8_t * constKeys = m_cursor.Take(4ull * constants);
    if (!records || !layerFlags || !layerPaths || !layerArgs || !constFlags || !constKeys)
        return false;
    CBlocks & blocks = m_geometry->m_blocks;
    d.binary = (BinaryMtl *)blocks.Alloc((uint64_t)count * sizeof(BinaryMtl));
    d.binaryLayers = (BinaryLayer *)blocks.Alloc((uint64_t)layers * sizeof(BinaryLayer));
    d.constants = (Constant *)blocks.Alloc((uint64_t)constants * sizeof(Constant));
    d.refs = (TrackRef *)blocks.Alloc((uint64_t)refs * sizeof(TrackRef));
    for (uint32_t i = 0; i < layers; ++i) {
        BinaryLayer & layer = d.binaryLayers[i];
        layer.texFlags = MdlConvertTexFlags(MdlU16(layerFlags + 2 * i));
        layer.texPathIndex = layerPaths[i];
        layer.texArg = d.textureArgFlag ? MdlConvertTexArg(layerArgs[i], layerPaths[i]) : TEX_ARG_NONE;
        if (!TexturePathOk(layer.texPathIndex, layer.texFlags))
            return false;
    }
    for (uint32_t i = 0; i < constants; ++i) {
        // The names are NUL-terminated 8-bit strings, each made a material-constant id.
        const uint8_t * name = m_cursor.pos;
        // The search is limited to the bytes left in the chunk, so a last name without a
        // terminator is refused and not read past the end.
        const uint8_t * end = (const uint8_t *)memchr(name, 0, (size_t)m_cursor.Left());
        if (!end)
            return false;
        // The extra byte steps over the terminator to the next name.
        m_cursor.Take((uint64_t)(end - name) + 1);
        Constant & constant = d.constants[i];
        constant.flags = MdlU32(constFlags + 4 * i);
        constant.trackKey = MdlU32(constKeys + 4 * i);
        constant.constId = GrMatConstGetId((const char *)name);
    }
    // These arrays can be taken only now: they lie behind the names, whose total length is known
    // only once they have been walked.
    const uint8_t * refFlags = m_cursor.Take(4ull * refs);
    const uint8_t * refHashes = m_cursor.Take(4ull * refs);
    if (!refFlags || !refHashes)
        return false;
    for (uint32_t i = 0; i < refs; ++i) {
        TrackRef & ref = d.refs[i];
        ref.flags = MdlU32(refFlags + 4 * i);
        ref.hash = MdlU32(refHashes + 4 * i);
        if (!ref.hash)
            d.geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }
    // A zero hash with flag 0x1 takes the projection slot, which the geometry must reserve.
    for (uint32_t i = 0; i < refs; ++i) {
        // The reservation can come from the class flags or from a layered layer, both of which are
        // settled by now.
        if (!d.refs[i].hash && (d.refs[i].flags & 0x1)
            && !(d.geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM))
            return false;
    }
    uint32_t layerStart = 0, constStart = 0, refStart = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const uint8_t * r = records + 9 * m;
        BinaryMtl & mtl = d.binary[m];
        MdlConvertMtlFlags(r[0], &mtl.flags, &mtl.flags2);
        // Binary materials get this flag every time, while a layered one gets it only through the
        // flags of its layers.
        mtl.flags2 |= 0x1;
        mtl.amatIndex = r[1];
        mtl.colorKey = MdlU32(r + 2);
        mtl.layerCount = r[6];
        mtl.constCount = r[7];
        mtl.refCount = r[8];
        mtl.layerStart = layerStart;
        mtl.constStart = constStart;
        mtl.refStart = refStart;
        // The material file names must therefore be loaded before the geometry chunk is read.
        if (mtl.amatIndex >= d.materialFiles.count)
            return false;
        layerStart += mtl.layerCount;
        constStart += mtl.constCount;
        refStart += mtl.refCount;
    }
    // The ranges are not tested one by one in the loop. The counts cannot be negative, so when the
    // sums match the totals exactly, each start plus count lies within its array and nothing is
    // left unclaimed.
    return layerStart == layers && constStart == constants && refStart == refs;
}

bool CGeometryReader::ReadCloths () {
    if (!(d.sectionFlags & 0x20))
        return true;
    const uint8_t * head = m_cursor.Take(8);
    if (!head)
        return false;
    // The second word of the section's head is the number of cloths.
    if (!MdlReadItems(&m_cursor, MdlU32(head + 4), CLOTH_HEADER_BYTES, ClothTail, nullptr, &m_geometry->m_blocks,
            &d.cloths))
        return false;
    // Checks against the materials, which is why the cloths must be read after them. ClothTail has
    // already tested the vertex counts; with 100 vertices and 10 locked, soft locks must be absent
    // or number 90.
    for (uint32_t i = 0; i < d.cloths.count; ++i) {
        const ClothHeader c(d.cloths.items[i]);
        // The simulation takes 1 to 31 steps of rigidness.
        const uint8_t rigidness = d.cloths.items[i][17];
        if (c.material >= MaterialTotal() || rigidness < 1 || rigidness > 31)
            return false;
        // Soft locks, when given, weigh every vertex that is not locked.
        if ((c.flags & 0x40) && c.softLocks && c.softLocks != c.vertices - c.locked)
            return false;
    }
    return true;
}

bool CGeometryReader::ReadLightnings () {
    Lightnings & l = d.lightnings;
    if (!(d.sectionFlags & 0x80)) {
        // Without the section flag the header's count has no meaning. It is cleared so that later
        // code does not look for records.
        l.count = 0;
        return true;
    }
    if (!l.count)
        return false;
    l.records = (const uint8_t *)Block(48ull * l.count);
    if (!l.records)
        return false;
    // The records share one pool of arcs and one of branches, sized by summing words 10 and 11.
    // The sums use 64 bits so that they cannot wrap before the test against 32 bits.
    uint64_t arcs = 0, branches = 0;
    for (uint32_t i = 0; i < l.count; ++i) {
        const uint8_t * r = l.records + 48 * i;
        if (MdlWord(r, 1) >= MaterialTotal())
            return false;
        arcs += MdlWord(r, 10);
        branches += MdlWord(r, 11);
    }
    if (!arcs || !branches || arcs > 0xFFFFFFFF || branches > 0xFFFFFFFF)
        return false;
    l.arcCount = (uint32_t)arcs;
    l.branchCount = (uint32_t)branches;
    l.arcs = (const uint8_t *)Block(24 * arcs);
    if (!l.arcs)
        return false;
    l.branches = (const uint8_t *)Block(16 * branches);
    return l.branches != nullptr;
}

bool CGeometryReader::ReadMeshes () {
    Items items;
    // The item table itself is local, but its block belongs to the geometry, so the mesh pointers
    // into the items stay valid after the return.
    if (!MdlReadItems(&m_cursor, d.meshCount, MESH_HEADER_BYTES, MeshTail, nullptr, &m_geometry->m_blocks, &items))
        return false;
    d.meshes = (Mesh *)m_geometry->m_blocks.Alloc((uint64_t)d.meshCount * sizeof(Mesh));
    for (uint32_t i = 0; i < d.meshCount; ++i) {
        if (!ReadMesh(items.items[i], &d.meshes[i]))
            return false;
    }
    return true;
}

// Fills in the mesh first and checks it afterwards. MeshTail has sized the item from the same
// words, so the pointers set here stay within it even when a value is refused below.
bool CGeometryReader::ReadMesh (const uint8_t * item, Mesh * mesh) {
    mesh->material = MdlWord(item, 0) & 0xFFFF;
    // The first word holds the material in its low 16 bits and the detail flags in its third byte.
    mesh->detailFlags = item[2];
    mesh->vertexCount = MdlWord(item, 4);
    mesh->fvf = MdlConvertVertexFormat(MdlWord(item, 5) & 0xFFFF);
    mesh->groupCount = MdlWord(item, 6);
    mesh->boneCount = MdlWord(item, 7);
    mesh->seamCount = MdlWord(item, 8);
    const uint8_t * at = item + MESH_HEADER_BYTES;
    for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
        mesh->indexCount[level] = MdlWord(item, 1 + level);
        // The first level has its own list, and a later one only when its count differs from the
        // level before. Counts of 300, 300 and 120 give the second level the first one's pointer,
        // and the third starts 600 bytes in.
        if (!level || mesh->indexCount[level] != mesh->indexCount[level - 1]) {
            mesh->indices[level] = (const uint16_t *)at;
            at += 2 * (size_t)mesh->indexCount[level];
        }
        else
            mesh->indices[level] = mesh->indices[level - 1];
    }
    at = item + MESH_HEADER_BYTES + MeshIndexBytes(item);
    const uint32_t vertexBytes = GrFvfGetVertexBytes(mesh->fvf);
    mesh->vertices = at;
    at += (size_t)mesh->vertexCount * vertexBytes;
    // The group and bone tables as words of their own: the vertices before them leave
    // them at any alignment.
    uint32_t * tables = (uint32_t *)m_geometry->m_blocks.Alloc(4 * ((uint64_t)mesh->groupCount + mesh->boneCount));
    if (!tables)
        return false;
    memcpy(tables, at, 4 * ((size_t)mesh->groupCount + mesh->boneCount));
    mesh->groups = tables;
    mesh->bones = tables + mesh->groupCount;
    mesh->seams = at + 4 * ((size_t)mesh->groupCount + mesh->boneCount);

    // Indices are 16 bits wide, so 0x10000 vertices is the most they can reach.
    if (mesh->material >= MaterialTotal() || !mesh->vertexCount || mesh->vertexCount > 0x10000
        || !mesh->groupCount || !mesh->boneCount || !(mesh->fvf & GR_FVF_POSITION))
        return false;
    // With several groups each vertex has to say which one it belongs to; with a single group the
    // field may be missing.
    if (mesh->groupCount > 1 && !(mesh->fvf & GR_FVF_GROUP))
        return false;
    for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
        if (!mesh->indexCount[level] || !IndicesBelow(mesh->indices[level], mesh->indexCount[level], mesh->vertexCount))
            return false;
    }
    // Each group blends one to four bones, the groups' bones one after the other.
    uint64_t named = 0;
    // Groups of 2, 1 and 3 bones need a bone table of exactly 6 entries. Group 1 then uses entry
    // 2, and group 2 uses entries 3 to 5.
    for (uint32_t g = 0; g < mesh->groupCount; ++g) {
        if (!mesh->groups[g] || mesh->groups[g] > 4)
            return false;
        named += mesh->groups[g];
    }
    if (named != mesh->boneCount)
        return false;
    // An entry of -1 binds its group to no bone: the build gives it the slot after the bones.
    for (uint32_t b = 0; b < mesh->boneCount; ++b) {
        if (!NoteBone(&d, mesh->bones[b]))
            return false;
    }
    if (mesh->fvf & GR_FVF_GROUP) {
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            // The group index lies right behind the 12 bytes of the position, which the test above
            // has made a required field. It is read bytewise because vertices may start at any
            // address.
            if (MdlU32(mesh->vertices + (size_t)v * vertexBytes + 12) >= mesh->groupCount)
                return false;
        }
    }
    return true;
}

bool CGeometryReader::ReadCollision () {
    Items items;
    if (!MdlReadItems(&m_cursor, d.collisionCount, 8, CollisionTail, nullptr, &m_geometry->m_blocks, &items))
        return false;
    d.collision = (CollisionMesh *)m_geometry->m_blocks.Alloc((uint64_t)d.collisionCount * sizeof(CollisionMesh));
    for (uint32_t i = 0; i < d.collisionCount; ++i) {
        CollisionMesh & mesh = d.collision[i];
        mesh.indexCount = MdlWord(items.items[i], 0);
        mesh.vertexCount = MdlWord(items.items[i], 1);
        mesh.indices = (const uint16_t *)(items.items[i] + 8);
        // The positions stay a byte pointer because an odd index count leaves them unaligned:
        // three indices put them at byte 14 of the item.
        mesh.positions = items.items[i] + 8 + 2ull * mesh.indexCount;
        if (mesh.vertexCount > 0x10000 || !IndicesBelow(mesh.indices, mesh.indexCount, mesh.vertexCount))
            return false;
    }
    // The extra collision items that follow: {u32, u32 a, u32 b} + 2a + 12b each, kept.
    return MdlReadItems(&m_cursor, m_extraCount, 12, ExtraCollisionTail, nullptr, &m_geometry->m_blocks,
        &d.extraCollision);
}

bool CGeometryReader::ReadStreaks () {
    // Streaks and segments come together: one without the other refuses the section.
    if (!d.streakCount)
        return !d.segmentCount;
    if (!d.segmentCount)
        return false;
    d.streaks = (const uint8_t *)Block(16ull * d.streakCount);
    if (!d.streaks)
        return false;
    d.segments = (const uint8_t *)Block(84ull * d.segmentCount);
    if (!d.segments)
        return false;
    for (uint32_t s = 0; s < d.streakCount; ++s) {
        const uint8_t * r = d.streaks + 16 * s;
        // Word 1 names the material and word 2 the bone. NoteBone also records the slots needed,
        // so it changes the geometry as well as checking it.
        if (MdlWord(r, 1) >= MaterialTotal() || !NoteBone(&d, MdlWord(r, 2)))
            return false;
    }
    for (uint32_t s = 0; s < d.segmentCount; ++s) {
        // Each segment names its streak by index.
        if (MdlWord(d.segments + 84 * s, 1) >= d.streakCount)
            return false;
    }
    return true;
}

bool CGeometryReader::ReadVisLists () {
    static const uint32_t s_entryBytes = 8;
    if (!MdlReadItems(&m_cursor, m_visListCount, 4, CountedTail, &s_entryBytes, &m_geometry->m_blocks, &d.visLists))
        return false;
    // The clouds are read after these lists. When their section is empty ReadClouds will clear the
    // count, so a list may not name a cloud in that case either.
    const uint32_t clouds = m_cloudBytes ? d.clouds.count : 0;
    for (uint32_t l = 0; l < d.visLists.count; ++l) {
        const uint8_t * list = d.visLists.items[l];
        for (uint32_t e = 0; e < MdlWord(list, 0); ++e) {
            // A list is its count followed by pairs of type and index, so pair e lies at words 1 +
            // 2e and 2 + 2e.
            const uint32_t type = MdlWord(list, 1 + 2 * e), index = MdlWord(list, 2 + 2 * e);
            // Mesh (0 and 5), light, cloud, attachment point (the skeleton's, counted
            // there) or cloth.
            const bool ok = type == 0 || type == 5 ? index < d.meshCount : type == 1 ? index < d.lightCount
                          : type == 2 ? index < clouds : type == 3 ? true : type == 4 ? index < d.cloths.count : false;
            if (!ok)
                return false;
        }
    }
    return true;
}

bool CGeometryReader::ReadClouds () {
    Clouds & c = d.clouds;
    if (!m_cloudBytes) {
        c.count = c.emitterCount = c.keyCount = 0;
        return true;
    }
    // The byte tables name clouds and emitters within a cloud by a byte.
    if (!c.count || !c.emitterCount || c.count >= MDL_NO_CLOUD)
        return false;
    // The three counts must account for the section's length exactly: one cloud, two emitters and
    // three keys need 88 + 160 + 72 = 320 bytes. After this the pointers below cannot leave the
    // block.
    if (88ull * c.count + 80ull * c.emitterCount + 24ull * c.keyCount != m_cloudBytes)
        return false;
    uint8_t * block = (uint8_t *)Block(m_cloudBytes);
    if (!block)
        return false;
    c.clouds = block;
    const uint8_t * emitters = block + 88ull * c.count;
    // The 24 bytes of a key are split over three arrays: 16 bytes of values for every key, then a
    // word for each, then a kind for each.
    c.keyValues = emitters + 80ull * c.emitterCount;
    c.keyWords = (const uint32_t *)(c.keyValues + 16ull * c.keyCount);
    uint32_t * kinds = (uint32_t *)(c.keyValues + 20ull * c.keyCount);
    c.keyKinds = kinds;
    for (uint32_t k = 0; k < c.keyCount; ++k) {
        // An unknown kind is turned into 0 in the copied block; it does not refuse the section.
        if (kinds[k] > 3)
            kinds[k] = 0;
    }
    CBlocks & blocks = m_geometry->m_blocks;
    // Clouds own consecutive emitters and keys and store only counts. The first key is kept per
    // cloud, and the owner is kept per emitter because the emitters are reordered below.
    uint32_t * firstKey = (uint32_t *)blocks.Alloc(4ull * c.count);
    uint8_t * ownerOf = (uint8_t *)blocks.Alloc(c.emitterCount);
    uint64_t emitterSum = 0, keySum = 0;
    for (uint32_t i = 0; i < c.count; ++i) {
        const uint8_t * cloud = c.clouds + 88 * i;
        const uint32_t material = MdlWord(cloud, 2);
        // The negated test below refuses a NaN scale along with a negative one.
        const float scale = MdlWordF(cloud, 4);
        if (!NoteBone(&d, MdlWord(cloud, 1)) || material >= MaterialTotal() || !(scale >= 0))
            return false;
        // Without a cell count the flipbook words stay zero.
        if (!MdlWord(cloud, 15) && (MdlWord(cloud, 16) || MdlWord(cloud, 17) || MdlWord(cloud, 18) || MdlWord(cloud, 19)))
            return false;
        // The limit keeps an emitter's place within its cloud small enough for the byte it is
        // stored in.
        const uint32_t emitterNumber = MdlWord(cloud, 20);
        if (emitterNumber >= MDL_NO_CLOUD)
            return false;
        // The total is tested only after the loop, so the second condition keeps bad counts from
        // writing past the owner table.
        for (uint32_t e = 0; e < emitterNumber && emitterSum + e < c.emitterCount; ++e)
            ownerOf[emitterSum + e] = (uint8_t)i;
        emitterSum += emitterNumber;
        // Clamped for the same reason; a sum that is too large is refused after the loop.
        firstKey[i] = (uint32_t)std::min<uint64_t>(keySum, c.keyCount);
        keySum += MdlWord(cloud, 21);
        // A material used by a cloud is marked with 0x8, and a layered one with sort order 0 or 11
        // moves to 15. This changes the material itself, so other parts that share it are affected
        // too.
        if (material < d.layeredCount) {
            LayeredMtl & mtl = d.layered[material];
            mtl.flags2 |= 0x8;
            if (mtl.sortOrder == 0 || mtl.sortOrder == 11)
                mtl.sortOrder = 15;
        }
        else
            d.binary[material - d.layeredCount].flags2 |= 0x8;
    }
    if (emitterSum > c.emitterCount || keySum > c.keyCount)
        return false;
    // Clouds may claim fewer emitters than the section holds. The rest are kept and marked as
    // having no cloud.
    for (uint64_t e = emitterSum; e < c.emitterCount; ++e)
        ownerOf[e] = MDL_NO_CLOUD;
    c.firstKey = firstKey;

    // The emitters in ascending order of their key byte, each with its cloud and its
    // place among that cloud's emitters in the new order.
    TArray<uint32_t> order;
    order.SetCount(c.emitterCount);
    for (uint32_t e = 0; e < c.emitterCount; ++e)
        order[e] = e;
    // The sort is stable so that emitters with equal key bytes keep their file order, which makes
    // the result the same on every load.
    std::stable_sort(order.Ptr(), order.Ptr() + c.emitterCount, [&] (uint32_t a, uint32_t b) {
        return emitters[80ull * a + 16] < emitters[80ull * b + 16];
    });
    uint8_t * sorted = (uint8_t *)blocks.Alloc(80ull * c.emitterCount);
    uint8_t * cloudOf = (uint8_t *)blocks.Alloc(c.emitterCount);
    uint8_t * indexOf = (uint8_t *)blocks.Alloc(c.emitterCount);
    TArray<uint32_t> seen;
    // Counts the emitters already placed for each cloud. It must start at zero, since the count is
    // used as the next emitter's place.
    seen.SetCount(c.count);
    memset(seen.Ptr(), 0, seen.Bytes());
    for (uint32_t e = 0; e < c.emitterCount; ++e) {
        // If three emitters of cloud 0 have key bytes 5, 2 and 5, the order becomes 1, 0, 2 and
        // their places are 0, 1 and 2 in that new order.
        memcpy(sorted + 80ull * e, emitters + 80ull * order[e], 80);
        cloudOf[e] = ownerOf[order[e]];
        // An emitter without a cloud must not index the counters, which exist only for real
        // clouds.
        indexOf[e] = cloudOf[e] == MDL_NO_CLOUD ? 0 : (uint8_t)seen[cloudOf[e]]++;
    }
    c.emitters = sorted;
    c.emitterCloud = cloudOf;
    c.emitterIndex = indexOf;
    return true;
}

//===========================================================================
// Skeleton chunk
//===========================================================================
uint64_t BoneKeyTail (const uint8_t * h, const void *) {
    // Three 16-bit counts head the keys of a bone, with records of 16, 20 and 16 bytes. Counts of
    // 2, 3 and 1 give 32 + 60 + 16 = 108 bytes.
    return 16ull * MdlU16(h) + 20ull * MdlU16(h + 2) + 16ull * MdlU16(h + 4);
}

uint64_t VisTrackTail (const uint8_t * h, const void *) {
    return 4ull * MdlWord(h, 1);
}

uint64_t DeformerTail (const uint8_t * h, const void *) {
    // The fourth header word counts the bone numbers that follow the header.
    return 4ull * MdlWord(h, 3);
}

uint64_t TexTrackTail (const uint8_t * h, const void *) {
    return 16ull * MdlU16(h) + 16ull * MdlU16(h + 2);
}

// Reads one skeleton chunk in file order, as the geometry reader does, and writes into the
// skeleton's data and blocks. It checks references against the lineage, sound and spawn names, so
// those lists have to be loaded first.
class CSkeletonReader {
public:
    CSkeletonReader (CSkeleton * skeleton, const uint8_t * data, unsigned bytes)
        : m_skeleton(skeleton), d(skeleton->d), m_header(data), m_cursor{ data + SKELETON_HEADER_BYTES, data + bytes } {}

    uint32_t Read ();

private:
    const uint8_t * Block (uint64_t bytes) {
        return (const uint8_t *)MdlReadBlock(&m_cursor, bytes, &m_skeleton->m_blocks);
    }
    // The method hides the type of the same name inside the class, so the type is written with its
    // namespace.
    bool Items (uint32_t count, uint32_t headerBytes, TailRule tail, const void * context, IModel::Items * out) {
        return MdlReadItems(&m_cursor, count, headerBytes, tail, context, &m_skeleton->m_blocks, out);
    }
    bool Tracks (uint32_t count, uint32_t keyBytes, IModel::Items * out) {
        // Passing the address of a parameter is enough here, because the tail rule uses it only
        // while this call runs.
        return Items(count, 8, TrackTail, &keyBytes, out);
    }
    bool ReadCylinders (uint32_t count);
    bool ReadAttachPoints (uint32_t visTracks);
    bool ReadMarkers ();
    bool ReadSequences ();
    bool ReadDeformers (uint32_t count);
    bool ReadSounds ();
    bool ReadSpawns ();
    bool IsStill () const;

    CSkeleton *     m_skeleton;
    SkelData &      d;
    const uint8_t * m_header;
    Cursor          m_cursor;
};

uint32_t CSkeletonReader::Read () {
    const uint8_t * h = m_header;
    d.fileFlags = MdlU32(h + 8);
    d.modelSignature = MdlU32(h + 12);
    d.visSignature = MdlU32(h + 16);
    d.sequenceCount = MdlU32(h + 24);
    d.classFlags = MdlU32(h + 28);
    d.impostorDistance = MdlF32(h + 32);
    d.attachKey = MdlU32(h + 36);
    d.fileScale = MdlF32(h + 40);
    d.boneCount = MdlU32(h + 44);
    d.finalPop = MdlI32(h + 48);
    d.attachCount = MdlU32(h + 52);
    // Taken from the header up front because the attachment points, which come before the
    // visibility tracks, are checked against it.
    const uint32_t visTracks = MdlU32(h + 56);
    d.markerCount = MdlU16(h + 60);
    d.spawnCount = MdlU16(h + 62);
    d.soundEventCount = MdlU32(h + 64);
    d.soundRecordCount = MdlU32(h + 68);
    d.texTrackCount = MdlU32(h + 72);
    const uint32_t deformers = MdlU16(h + 82);

    if (!ReadCylinders(MdlU32(h + 20)))
        return MDL_RESULT_CYLINDERS;
    if (!ReadAttachPoints(visTracks))
        return MDL_RESULT_ATTACH_POINTS;
    // A skeleton needs at least one bone: a count of zero gives null and is refused by the test
    // below.
    d.bones = d.boneCount ? Block(16ull * d.boneCount) : nullptr;
    if (!d.bones || !Items(d.boneCount, 6, BoneKeyTail, nullptr, &d.boneKeys))
        return MDL_RESULT_BONES;
    if (!Items(visTracks, 12, VisTrackTail, nullptr, &d.visTracks))
        return MDL_RESULT_VIS_TRACKS;
    if (!ReadMarkers())
        return MDL_RESULT_MARKERS;
    // The markers have to be in place by now, since each sequence gets a pointer into them.
    if (!ReadSequences())
        return MDL_RESULT_SEQUENCES;
    if (!ReadDeformers(deformers))
        return MDL_RESULT_DEFORMERS;
    if (!ReadSounds())
        return MDL_RESULT_SOUNDS;
    d.texTracks = (uint8_t *)MdlReadBlock(&m_cursor, 20ull * d.texTrackCount, &m_skeleton->m_blocks);
    if (!d.texTracks || !Items(d.texTrackCount, 4, TexTrackTail, nullptr, &d.texTrackKeys))
        return MDL_RESULT_TEXTURE_TRACKS;
    // The second argument is the whole key record with its 4 bytes of time, so 8 leaves 4 bytes of
    // value, 5 leaves one and 20 leaves 16.
    if (!Tracks(MdlU16(h + 80), 8, &d.colorTracks))
        return MDL_RESULT_COLOR_TRACKS;
    if (!Tracks(h[84], 8, &d.scaleTracks))
        return MDL_RESULT_CLOUDS;
    if (!Tracks(h[85], 8, &d.floatTracks))
        return MDL_RESULT_FLOAT_TRACKS;
    if (!Tracks(h[86], 5, &d.byteTracks))
        return MDL_RESULT_BYTE_TRACKS;
    if (!Tracks(h[87], 20, &d.vectorTracks))
        return MDL_RESULT_VECTOR_TRACKS;
    if (!ReadSpawns())
        return MDL_RESULT_SPAWNS;

    // Trailing bytes are not checked in a skeleton chunk.
    if (d.fileFlags & 0x1)
        d.skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (d.fileFlags & 0x6)
        d.skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    // Decided last, because IsStill looks at tracks from several sections.
    if (!IsStill())
        d.skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
    // The negated test also replaces a NaN. The cylinder of layer 0 has been read by now.
    if (!(d.impostorDistance > 0))
        d.impostorDistance = MdlDefaultImpostorDistance(d.cylinders[0]);
    return 0;
}

bool CSkeletonReader::ReadCylinders (uint32_t count) {
    const uint8_t * run = m_cursor.Take(16ull * count);
    if (!run)
        return false;
    // Each layer in turn takes the next entry when it is the layer's own; a layer
    // without one takes the first entry's values.
    uint32_t next = 0;
    // With entries for layers 0 and 2, layer 0 takes the first, layer 1 finds an entry that is not
    // its own and gets the first one's values, and layer 2 takes the second. Entries must be in
    // ascending layer order to be found. With no entries the cylinders are left as they were.
    for (uint32_t layer = 0; layer < 3; ++layer) {
        const uint8_t * entry = nullptr;
        if (next < count && MdlU32(run + 16 * next) == layer)
            entry = run + 16 * next++;
        else if (count)
            entry = run;
        if (entry)
            d.cylinders[layer] = { MdlF32(entry + 4), MdlF32(entry + 8), MdlF32(entry + 12) };
    }
    return true;
}

bool CSkeletonReader::ReadAttachPoints (uint32_t visTracks) {
    d.attachPoints = Block(24ull * d.attachCount);
    if (!d.attachPoints)
        return false;
    for (uint32_t i = 0; i < d.attachCount; ++i) {
        const uint8_t * point = d.attachPoints + 24 * i;
        // The bone is an index below the bone count, while word 5 may run up to and including the
        // number of visibility tracks.
        if (MdlWord(point, 4) >= d.boneCount || MdlWord(point, 5) > visTracks)
            return false;
    }
    return true;
}

bool CSkeletonReader::ReadMarkers () {
    const uint8_t * times = m_cursor.Take(4ull * d.markerCount);
    const uint8_t * values = m_cursor.Take(d.markerCount);
    if (!times || !values)
        return false;
    d.markers = (Marker *)m_skeleton->m_blocks.Alloc((uint64_t)d.markerCount * sizeof(Marker));
    for (uint32_t i = 0; i < d.markerCount; ++i) {
        d.markers[i].value = values[i];
        // Marker times are stored in model time and turned into seconds here: 250000 becomes 2.5.
        d.markers[i].seconds = (float)MdlI32(times + 4 * i) / 100000.0f;
    }
    return true;
}

bool CSkeletonReader::ReadSequences () {
    // A skeleton without sequences is refused.
    if (!d.sequenceCount)
        return false;
    const uint8_t * run = m_cursor.Take(23ull * d.sequenceCount);
    if (!run)
        return false;
    d.sequences = (Sequence *)m_skeleton->m_blocks.Alloc((uint64_t)d.sequenceCount * sizeof(Sequence));
    for (uint32_t i = 0; i < d.sequenceCount; ++i) {
        // The records are packed in 23 bytes, so their words lie at odd addresses and are read
        // bytewise.
        const uint8_t * r = run + 23 * i;
        Sequence & s = d.sequences[i];
        s.fileIndex = r[0];
        s.id = MdlU32(r + 1);
        s.start = MdlU32(r + 5);
        s.end = MdlU32(r + 9);
        // The markers of a sequence are a half-open range: a first of 3 and an end of 5 mean
        // markers 3 and 4. An empty range is allowed.
        const uint32_t first = r[13], end = r[14];
        s.loopStart = MdlU32(r + 15);
        s.speed = MdlF32(r + 19);
        // A sequence of a lineage file needs that file, and its markers must exist.
        if (s.fileIndex > d.lineageNames.count || end < first || end > d.markerCount)
            return false;
        s.markerCount = end - first;
        s.firstMarker = d.markers ? d.markers + first : nullptr;
    }
    return true;
}

bool CSkeletonReader::ReadDeformers (uint32_t count) {
    if (!Items(count, 16, DeformerTail, nullptr, &d.deformers))
        return false;
    for (uint32_t s = 0; s < d.deformers.count; ++s) {
        const uint8_t * set = d.deformers.items[s];
        for (uint32_t b = 0; b < MdlWord(set, 3); ++b) {
            // Bones are numbered from 1 here, so 0 is refused and the bone count itself is valid.
            const uint32_t bone = MdlWord(set, 4 + b);
            if (!bone || bone > d.boneCount)
                return false;
        }
    }
    return true;
}

bool CSkeletonReader::ReadSounds () {
    d.soundSequences = Block(4ull * d.soundEventCount);
    if (!d.soundSequences)
        return false;
    d.soundEvents = Block(18ull * d.soundEventCount);
    if (!d.soundEvents)
        return false;
    d.soundRecords = Block(12ull * d.soundRecordCount);
    if (!d.soundRecords)
        return false;
    for (uint32_t i = 0; i < d.soundEventCount; ++i) {
        // An event is 18 bytes long, so its name index is read by byte offset and not as a word of
        // an aligned record.
        if (MdlU32(d.soundEvents + 18 * i + 4) >= d.soundNames.count)
            return false;
    }
    // Looked up by key with a binary search: in ascending key order.
    for (uint32_t i = 0; i < d.soundRecordCount; ++i) {
        const uint8_t * r = d.soundRecords + 12 * i;
        // Word 2 is the key, compared with that of the record 12 bytes before. Equal keys are
        // accepted. The first record has no predecessor, hence the test of i.
        if (MdlWord(r, 0) >= d.soundNames.count || (i && MdlWord(r, 2) < MdlWord(r - 12, 2)))
            return false;
    }
    return true;
}

bool CSkeletonReader::ReadSpawns () {
    d.spawnTimes = Block(4ull * d.spawnCount);
    if (!d.spawnTimes)
        return false;
    d.spawns = Block(8ull * d.spawnCount);
    if (!d.spawns)
        return false;
    for (uint32_t i = 0; i < d.spawnCount; ++i) {
        const uint8_t * r = d.spawns + 8 * i;
        // Word 1 is an index into the spawn names only when word 0 is zero; otherwise it is not
        // checked.
        if (!MdlWord(r, 0) && MdlWord(r, 1) >= d.spawnNames.count)
            return false;
    }
    return true;
}

// Still means one sequence and one bone without keys, with no visibility, colour or texture tracks
// and a finalPop that is not negative. The bone count is tested first, so the first key item
// exists when it is read.
bool CSkeletonReader::IsStill () const {
    if (d.sequenceCount != 1 || d.visTracks.count || d.boneCount != 1 || d.finalPop < 0 || d.colorTracks.count
        || d.texTrackCount)
        return false;
    const uint8_t * keys = d.boneKeys.items[0];
    return !MdlU16(keys) && !MdlU16(keys + 2) && !MdlU16(keys + 4);
}

} // namespace

uint32_t MdlReadGeometryChunk (const void * data, unsigned bytes, CGeometry * geometry) {
    // The version is tested before the header length, so a chunk of another version is reported as
    // such even if its header is shorter.
    if (bytes < 4 || MdlU32((const uint8_t *)data) != MDL_FILE_VERSION)
        return MDL_RESULT_VERSION;
    if (bytes < GEOMETRY_HEADER_BYTES)
        return MDL_RESULT_HEADER;
    uint32_t result = CGeometryReader(geometry, (const uint8_t *)data, bytes).Read();
    // Geosets are created only once the whole chunk has been accepted.
    if (result)
        return result;
    // Each collision mesh becomes a positions-only geoset.
    GeomData & d = geometry->d;
    if (d.collisionCount) {
        geometry->m_collisionGeosets = (HGrGeoset *)geometry->m_blocks.Alloc((uint64_t)d.collisionCount * sizeof(HGrGeoset));
        for (uint32_t i = 0; i < d.collisionCount; ++i) {
            // The positions may be unaligned in their item, so they are copied into a float array
            // of their own for the call.
            TArray<float> positions;
            positions.SetCount(3 * d.collision[i].vertexCount);
            memcpy(positions.Ptr(), d.collision[i].positions, positions.Bytes());
            geometry->m_collisionGeosets[i] = GrGeosetCreate(d.collision[i].vertexCount, GR_FVF_POSITION,
                positions.Ptr(), d.collision[i].indexCount, d.collision[i].indices, 0);
            // The loop goes on after a failure, so each slot ends up holding what its own create
            // call returned.
            if (!geometry->m_collisionGeosets[i])
                result = MDL_RESULT_MESHES;
        }
    }
    return result;
}

// Checks the version and header length in the same order as the geometry chunk. A result other
// than 0 leaves the skeleton partly filled, with the blocks read so far still owned by it.
uint32_t MdlReadSkeletonChunk (const void * data, unsigned bytes, CSkeleton * skeleton) {
    if (bytes < 4 || MdlU32((const uint8_t *)data) != MDL_FILE_VERSION)
        return MDL_RESULT_VERSION;
    if (bytes < SKELETON_HEADER_BYTES)
        return MDL_RESULT_HEADER;
    return CSkeletonReader(skeleton, (const uint8_t *)data, bytes).Read();
}

} // namespace IModel
