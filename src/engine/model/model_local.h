// The models module's private records: the shared file records (geometry and
// skeleton), the instance behind an HModel, the chunk readers and the calls between the
// module's files. Game thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include "engine/model/model.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/services/riff.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grstreak.h"
#include "engine/sound/snd.h"

//===========================================================================
// Chunk and stream numbers, versions, result codes
//===========================================================================
const uint32_t MDL_FILE_VERSION = 38;

const uint32_t MDL_CHUNK_GEOMETRY    = 4000;
const uint32_t MDL_CHUNK_SKELETON    = 4001;
const uint32_t MDL_CHUNK_COL_RECORDS = 4004;
const uint32_t MDL_CHUNK_TEXTURES    = 4005;
const uint32_t MDL_CHUNK_SOUNDS      = 4006;
const uint32_t MDL_CHUNK_COL_EXTENTS = 4007;
const uint32_t MDL_CHUNK_LINEAGE     = 4008;
const uint32_t MDL_CHUNK_COL_PLANES  = 4011;
const uint32_t MDL_CHUNK_COL_FLAGS   = 4012;
const uint32_t MDL_CHUNK_MATERIALS   = 4013;
const uint32_t MDL_CHUNK_SPAWNS      = 4014;

const unsigned MDL_STREAM_STORED    = 0;
const unsigned MDL_STREAM_EXPANDED  = 2;
const unsigned MDL_STREAM_COLLISION = 11;

const unsigned MDL_RIFF_TYPE_MODEL     = 2;
const unsigned MDL_RIFF_TYPE_ANIMATION = 5;

// Results of the chunk readers and the loader (0: read).
const uint32_t MDL_RESULT_LINEAGE_MISSING = 2;    // a lineage skeleton could not be loaded
const uint32_t MDL_RESULT_HEADER          = 3;
const uint32_t MDL_RESULT_TRAILING        = 4;    // geometry: bytes after the last section; skeleton: lineage
const uint32_t MDL_RESULT_VERSION         = 6;
const uint32_t MDL_RESULT_SEQUENCES       = 8;
const uint32_t MDL_RESULT_ATTACH_POINTS   = 9;
const uint32_t MDL_RESULT_MATERIALS       = 11;
const uint32_t MDL_RESULT_BONES           = 12;
const uint32_t MDL_RESULT_TEXTURE_TRACKS  = 13;
const uint32_t MDL_RESULT_MESHES          = 14;
const uint32_t MDL_RESULT_CLOUDS          = 15;   // also the scale tracks
const uint32_t MDL_RESULT_CLOTHS          = 16;
const uint32_t MDL_RESULT_VIS_TRACKS      = 17;
const uint32_t MDL_RESULT_COLOR_TRACKS    = 18;
const uint32_t MDL_RESULT_CYLINDERS       = 19;
const uint32_t MDL_RESULT_LIGHTS          = 20;
const uint32_t MDL_RESULT_MARKERS         = 23;
const uint32_t MDL_RESULT_SOUNDS          = 25;
const uint32_t MDL_RESULT_LIGHTNINGS      = 27;
const uint32_t MDL_RESULT_VIS_LISTS       = 28;
const uint32_t MDL_RESULT_STREAKS         = 29;
const uint32_t MDL_RESULT_FLOAT_TRACKS    = 30;
const uint32_t MDL_RESULT_BYTE_TRACKS     = 31;
const uint32_t MDL_RESULT_VECTOR_TRACKS   = 32;
const uint32_t MDL_RESULT_DEFORMERS       = 33;
const uint32_t MDL_RESULT_SPAWNS          = 34;

//===========================================================================
// Flags
//===========================================================================
// Geometry flags.
const uint32_t MODEL_GEOMETRY_FLAG_UNBOUND   = 0x01;   // some part is bound to no bone
const uint32_t MODEL_GEOMETRY_FLAG_EFFECTS   = 0x02;   // clouds, cloths or lightnings
const uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM   = 0x04;
const uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x08;
const uint32_t MODEL_GEOMETRY_FLAG_DROP_EMPTY_BLITS = 0x10;
const uint32_t MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20;
const uint32_t MODEL_GEOMETRY_FLAG_FROM_DISK  = 0x40;

// Skeleton flags.
const uint32_t MODEL_SKELETON_FLAG_IMPOSTOR   = 0x1;
const uint32_t MODEL_SKELETON_FLAG_ANIMATED   = 0x2;
const uint32_t MODEL_SKELETON_FLAG_COMPOSITED = 0x4;

// m_ownMaterialKind while the debug switch's view is not shown.
const uint32_t MODEL_KIND_OWN               = 0xFFFFFFFF;
const uint32_t MODEL_KIND_COMPLEXITY        = 2;

// Instance flags above the creation flags.
const uint32_t MODEL_FLAG_HAS_EFFECT_MODEL   = 0x00000400;
const uint32_t MODEL_FLAG_NO_FADED_SET       = 0x00001000;
const uint32_t MODEL_FLAG_LINK_ALPHA         = 0x00002000;
const uint32_t MODEL_FLAG_LINK_SEQUENCE      = 0x00004000;
const uint32_t MODEL_FLAG_LINK_PLACE_ONLY    = 0x00008000;
const uint32_t MODEL_FLAG_EXPLICIT_BLEND     = 0x00010000;
const uint32_t MODEL_FLAG_ORIENTED           = 0x00020000;
const uint32_t MODEL_FLAG_ANIMATE_ALWAYS     = 0x00040000;
const uint32_t MODEL_FLAG_LINK_ONE_SHOT      = 0x00080000;
const uint32_t MODEL_FLAG_LINK_ANIMATE_HIDDEN = 0x00200000;
const uint32_t MODEL_FLAG_STOP_EMITTING      = 0x00100000;
const uint32_t MODEL_FLAG_BUILD_SOUNDS       = 0x00400000;   // sounds need position updates
const uint32_t MODEL_FLAG_LINKED             = 0x00800000;
const uint32_t MODEL_FLAG_LOADED             = 0x01000000;
const uint32_t MODEL_FLAG_POSED              = 0x02000000;
const uint32_t MODEL_FLAG_DIRTY              = 0x04000000;
const uint32_t MODEL_FLAG_IMPOSTOR           = 0x08000000;
const uint32_t MODEL_FLAG_CLOUDS_ALIVE       = 0x10000000;
const uint32_t MODEL_FLAG_COLOR_PENDING      = 0x20000000;
const uint32_t MODEL_FLAG_COLOR_TRACKS       = 0x40000000;
const uint32_t MODEL_FLAG_BINARY_MATERIALS   = 0x80000000;
const uint32_t MODEL_FLAGS_AT_CREATION       = 0x04020000;
// A model with none of these set is static for the frame: collected, not posed again.
const uint32_t MODEL_FLAGS_MOVING            = 0xFC000000;

// Second flags.
const uint32_t MODEL_FLAG2_LOD_1            = 0x01;
const uint32_t MODEL_FLAG2_LOD_MASK         = 0x07;
const uint32_t MODEL_FLAG2_FADE_IN_PENDING  = 0x10;
const uint32_t MODEL_FLAG2_CLOTH_REDUCED    = 0x08;
const uint32_t MODEL_FLAG2_MATERIALS_READY  = 0x20;
const uint32_t MODEL_FLAG2_CLOUDS_HIDDEN    = 0x40;
const uint32_t MODEL_FLAG2_MESHES_HIDDEN    = 0x80;

const uint32_t MODEL_GEOSET_LEVELS = 3;
const uint32_t MODEL_MAX_MESHES    = 254;
const uint32_t MODEL_MAX_LAYERS    = 127;
const uint32_t MODEL_MAX_BONES     = 0x10000;      // bone references beyond the core's transform slots

//===========================================================================
// Byte access: file data is little-endian and may sit at any alignment.
//===========================================================================
inline uint32_t MdlU32 (const uint8_t * p) { uint32_t v; memcpy(&v, p, 4); return v; }
inline int32_t  MdlI32 (const uint8_t * p) { int32_t v; memcpy(&v, p, 4); return v; }
inline uint16_t MdlU16 (const uint8_t * p) { uint16_t v; memcpy(&v, p, 2); return v; }
inline float    MdlF32 (const uint8_t * p) { float v; memcpy(&v, p, 4); return v; }
inline uint32_t MdlWord (const uint8_t * record, unsigned word) { return MdlU32(record + 4 * word); }
inline float    MdlWordF (const uint8_t * record, unsigned word) { return MdlF32(record + 4 * word); }

namespace IModel {

//===========================================================================
// Reading
//===========================================================================
// A run of a chunk: every take is tested against the end first.
struct Cursor {
    const uint8_t * pos;
    const uint8_t * end;

    uint64_t Left () const { return (uint64_t)(end - pos); }
    // The next bytes, or null (the cursor unmoved) when they do not fit.
    const uint8_t * Take (uint64_t bytes) {
        if (bytes > Left())
            return nullptr;
        const uint8_t * run = pos;
        pos += bytes;
        return run;
    }
};

// Bytes of an item's tail from its header, or MDL_TAIL_INVALID to refuse the item.
const uint64_t MDL_TAIL_INVALID = ~0ull;
typedef uint64_t (* TailRule) (const uint8_t * header, const void * context);

// Blocks a record owns: freed by its reset.
class CBlocks {
public:
    CBlocks () : m_blocks(8) {}
    ~CBlocks () { Free(); }
    void * Alloc (uint64_t bytes);            // zero-filled; null when the size is absurd
    void   Free ();
private:
    TArray<void *> m_blocks;
};

// A name-list chunk: count pointers into the one block.
struct NameList {
    uint32_t                count;
    const wchar_t * const * names;
};

// A section of items copied into one block: count pointers, then the items' bytes,
// each starting 4-aligned.
struct Items {
    uint32_t                count;
    const uint8_t * const * items;
};

void * MdlReadBlock (Cursor * cursor, uint64_t bytes, CBlocks * blocks);
bool   MdlReadItems (Cursor * cursor, uint32_t count, uint32_t headerBytes, TailRule tail, const void * context,
    CBlocks * blocks, Items * out);
void   MdlReadNameList (HRiff riff, uint32_t chunkId, CBlocks * blocks, NameList * out);

//===========================================================================
// Geometry data (chunk 4000)
//===========================================================================
struct Light {
    uint32_t type;                 // as stored: 0 omni, 1 directional, other values omni
    uint8_t  color[3];
    float    intensity, nearDistance, farDistance;
    MathVec3 vector;               // position (omni) or direction in its bone's space
};

struct LayeredMtl {
    uint32_t flags, flags2;        // MdlConvertMtlFlags; flags2 gains 0x1, 0x8 below
    uint32_t sortOrder;            // converted
    uint32_t colorKey;
    uint32_t pixelShaderId;
    uint32_t shaderCount;
    uint32_t layerStart;
    uint32_t colorTrack;           // bound: number of the skeleton colour track, 0 none
};

struct Layer {
    uint32_t texFlags;             // MdlConvertTexFlags
    int32_t  texArray;
    uint32_t hash;
    uint32_t texOp;                // converted
    uint32_t texPathIndex;         // bits 0-6 the texture, bit 7 a flag
    uint32_t texArg;               // 6 none or blit slot 0..5, with bit 0x20 kept
};

struct BinaryMtl {
    uint32_t flags, flags2;
    uint32_t amatIndex;
    uint32_t colorKey;
    uint32_t layerCount, constCount, refCount;
    uint32_t layerStart, constStart, refStart;
    uint32_t colorTrack;           // bound
};

struct BinaryLayer {
    uint32_t texFlags, texPathIndex, texArg;
};

struct Constant {
    uint32_t flags, trackKey, constId;
    uint32_t track;                // bound
};

struct TrackRef {
    uint32_t flags, hash;
    uint32_t transform;            // bound
};

const uint32_t MDL_MESH_HIDE_COARSEST = 0x1;   // a mesh detail flag: not drawn at the coarsest level

struct Mesh {
    uint32_t         material;
    uint32_t         detailFlags;
    uint32_t         indexCount[MODEL_GEOSET_LEVELS];
    const uint16_t * indices[MODEL_GEOSET_LEVELS];
    uint32_t         vertexCount;
    uint32_t         fvf;          // graphics format
    const uint8_t *  vertices;
    uint32_t         groupCount, boneCount, seamCount;
    const uint32_t * groups;       // bones per group
    const uint32_t * bones;
    const uint8_t *  seams;
};

struct CollisionMesh {
    uint32_t         indexCount, vertexCount;
    const uint16_t * indices;
    const uint8_t *  positions;    // 12 bytes each, at any alignment
};

// The lightning and streak records of a section, kept as stored.
struct Lightnings {
    uint32_t        count;
    const uint8_t * records;       // 48 bytes each
    const uint8_t * arcs;          // 24 bytes each
    const uint8_t * branches;      // 16 bytes each
    uint32_t        arcCount, branchCount;
};

struct Clouds {
    uint32_t        count, emitterCount, keyCount;
    const uint8_t * clouds;        // 88 bytes each
    const uint8_t * emitters;      // 80 bytes each, sorted by key byte
    const uint8_t * keyValues;     // 16 bytes each
    const uint32_t * keyWords;
    const uint32_t * keyKinds;     // 0..3
    const uint8_t * emitterCloud;  // per sorted emitter: its cloud (0xFF none)
    const uint8_t * emitterIndex;  // and its index among its cloud's emitters
    const uint32_t * firstKey;     // per cloud: its slice of the key table
};

const uint8_t MDL_NO_CLOUD = 0xFF;

// Expanded cloth record: 46-byte header, then the runs it sizes (groups, bones, values,
// vertices, indices, 36-byte records, ...).
const unsigned CLOTH_HEADER_BYTES = 46;
struct ClothHeader {
    uint32_t groups, bones, material, flags, sets, vertices, indices, locked, records, softLocks;
    uint32_t edges, reducedEdges, reducedVertices, reducedIndices;

    explicit ClothHeader (const uint8_t * h)
        : groups(MdlU32(h)), bones(MdlU32(h + 4)), material(MdlU32(h + 8)), flags(h[12]), sets(h[19]),
          vertices(MdlU16(h + 20)), indices(MdlU32(h + 22)), locked(MdlU32(h + 26)), records(MdlU32(h + 30)),
          softLocks(MdlU16(h + 34)), edges(MdlU16(h + 36)), reducedEdges(MdlU16(h + 38)),
          reducedVertices(MdlU16(h + 40)), reducedIndices(MdlU32(h + 42)) {}
    uint32_t Values () const { return (flags & 0x40) ? vertices : locked; }
    bool     Reduced () const { return !(flags & 0x2); }
    // Where the 36-byte records start, from the header's start.
    uint64_t RecordsOffset () const {
        return CLOTH_HEADER_BYTES + 4ull * groups + 4ull * bones + 4ull * Values()
             + (uint64_t)vertices * (12 + 8 * sets) + 2ull * indices;
    }
    // The tail's bytes; a reader has checked locked and reducedVertices against vertices.
    uint64_t TailBytes () const {
        const uint64_t transitions = Reduced() ? (uint64_t)(vertices - reducedVertices) * 18 : 0;
        return RecordsOffset() - CLOTH_HEADER_BYTES + 36ull * records + 4ull * softLocks + 8ull * edges
             + 8ull * reducedEdges + 2ull * reducedIndices + transitions;
    }
};

struct GeomData {
    uint32_t       sectionFlags, modelSignature, visSignature, classFlags;
    uint32_t       geometryFlags;
    uint32_t       boneNeed;
    uint32_t       textureArgFlag;
    uint32_t       lightCount;
    Light *        lights;
    Items          lightTracks;
    uint32_t       layeredCount, layerCount;
    LayeredMtl *   layered;
    Layer *        layers;
    uint32_t       binaryCount, binaryLayerCount, constCount, refCount;
    BinaryMtl *    binary;
    BinaryLayer *  binaryLayers;
    Constant *     constants;
    TrackRef *     refs;
    Items          cloths;
    Lightnings     lightnings;
    uint32_t       meshCount;
    Mesh *         meshes;
    uint32_t       collisionCount;
    CollisionMesh * collision;
    Items          extraCollision;
    uint32_t       streakCount, segmentCount;
    const uint8_t * streaks;       // 16 bytes each
    const uint8_t * segments;      // 84 bytes each
    Items          visLists;
    Clouds         clouds;
    NameList       textureNames;   // chunk 4005
    NameList       materialFiles;  // chunk 4013
};

//===========================================================================
// Skeleton data (chunk 4001)
//===========================================================================
struct Cylinder {
    float radius, top, bottom;
};

typedef ModelSequenceMarker Marker;

struct Sequence {
    uint32_t       id, fileIndex;
    uint32_t       start, end;
    float          speed;
    uint32_t       loopStart;
    uint32_t       markerCount;
    const Marker * firstMarker;
};

struct SkelData {
    uint32_t        fileFlags, modelSignature, visSignature, classFlags;
    uint32_t        skeletonFlags;
    float           impostorDistance;
    uint32_t        attachKey;
    float           fileScale;
    int32_t         finalPop;
    Cylinder        cylinders[3];
    uint32_t        attachCount;
    const uint8_t * attachPoints;  // 24 bytes each
    uint32_t        boneCount;
    const uint8_t * bones;         // 16 bytes each
    Items           boneKeys;
    Items           visTracks;
    uint32_t        markerCount;
    Marker *        markers;
    uint32_t        sequenceCount;
    Sequence *      sequences;
    Items           deformers;
    uint32_t        soundEventCount, soundRecordCount;
    const uint8_t * soundSequences;   // u32 each
    const uint8_t * soundEvents;      // 18 bytes each
    const uint8_t * soundRecords;     // 12 bytes each, by ascending key
    uint32_t        texTrackCount;
    uint8_t *       texTracks;        // 20 bytes each (the flags word is written by the binding)
    Items           texTrackKeys;
    Items           colorTracks, scaleTracks, floatTracks, byteTracks, vectorTracks;
    uint32_t        spawnCount;
    const uint8_t * spawnTimes;
    const uint8_t * spawns;           // 8 bytes each
    NameList        soundNames;       // chunk 4006
    NameList        lineageNames;     // chunk 4008
    NameList        spawnNames;       // chunk 4014
};

//===========================================================================
// File records
//===========================================================================
const uint32_t MDL_KIND_SKELETON = 0;
const uint32_t MDL_KIND_GEOMETRY = 1;

class CFile {
public:
    CFile (uint32_t kind, const wchar_t name[]);
    virtual ~CFile ();                       // removes the record from the cache
    virtual void Reset () = 0;

    uint32_t           m_kind;
    const wchar_t *    m_name;            // a copy, freed with the record
    uint32_t           m_nameHash;
    THashLink<CFile>   m_cacheLink;
    TLink<CFile>       m_unusedLink;
    unsigned           m_expiry = 0;
    int                m_instanceCount = 0;
    bool               m_reading = false;     // its read is under way: never destroyed then
    CBlocks            m_blocks;
};

struct MtlSet;

class CGeometry : public CFile {
public:
    explicit CGeometry (const wchar_t name[]);
    ~CGeometry () override;
    void Reset () override;
    uint32_t ComponentCount () const {
        return d.meshCount + d.clouds.count + d.cloths.count + d.lightnings.count + d.streakCount;
    }

    GeomData              d;
    HGrGeoset *           m_collisionGeosets = nullptr;   // one per collision mesh
    // Made once, by the first instance built on the geometry.
    bool                  m_bound = false;
    TArray<HGrGeoset>     m_geosets;      // finest of every mesh, then the middle, then the coarsest
    TArray<HGrTexture>    m_baseTexs;
    HGrTexture            m_fileBlitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    HGrTexture            m_altBlitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    // The seven layer tables over the layered material layers.
    TArray<uint32_t>      m_layerTexArg, m_layerTexFlags, m_layerHash, m_layerAnimSlot, m_layerTexOp, m_layerPath;
    TArray<int32_t>       m_layerTexArray;
    TArray<uint32_t>      m_layerTrack;   // texture track of a hashed layer
    TList<MtlSet>         m_lMtls;
};

class CSkeleton : public CFile {
public:
    explicit CSkeleton (const wchar_t name[]);
    ~CSkeleton () override;
    void Reset () override;
    bool IsValid () const { return d.sequenceCount != 0; }
    void SetDefaultCylinders ();

    SkelData             d;
    TArray<CSkeleton *>  m_lineage;
    CSkeleton *          m_parent = nullptr;
};

// The cache and the unused list.
CFile *  ModelFileFind (uint32_t kind, const wchar_t name[]);
bool     ModelFileIsCached (uint32_t kind, const wchar_t name[]);
void     ModelFileLoad (const wchar_t name[], CGeometry ** geometry, CSkeleton ** skeleton, HFile * file);
HFile    ModelFileOpen (const wchar_t name[], unsigned flags);
void     ModelFileAddRef (CFile * file);
void     ModelFileRelease (CFile * file, bool destroyNow);
void     ModelFilePurge ();
void     ModelFileDestroyUnused ();
void     ModelFileLogError (const wchar_t name[], uint32_t result);
bool     MdlKeepUnusedFiles ();
// The printable name: "%#08x" of an archive file id, else the path.
void     ModelFileDisplayName (const wchar_t name[], wchar_t out[], unsigned chars);
// Steps of the loader on a container already in memory, for the loader and the tests:
// reads the created records (either may be null) and makes the impostor decision.
uint32_t MdlReadSkeleton (HRiff riff, const wchar_t name[], CSkeleton * skeleton);
uint32_t MdlReadGeometry (HRiff riff, const wchar_t name[], bool fromDisk, CGeometry * geometry);
void     MdlDecideImpostor (CGeometry * geometry, CSkeleton * skeleton);

// Chunk readers: 0 or a result code; a failed read leaves the record's data unset
// (the caller resets it).
uint32_t MdlReadGeometryChunk (const void * data, unsigned bytes, CGeometry * geometry);
uint32_t MdlReadSkeletonChunk (const void * data, unsigned bytes, CSkeleton * skeleton);

//===========================================================================
// Instances
//===========================================================================
struct AttachState {
    MathVec3         position;     // +infinity until posed
    MathVec3         direction;
    uint32_t         visible;
    uint32_t         key;
    TArray<struct CModel *> * linked;   // made on the first link
};

// Play flags of a sequence start (the flags word of a play state).
const uint32_t MODEL_PLAY_AT_END = 0x01;   // start at the sequence's end
const uint32_t MODEL_PLAY_CUT    = 0x02;   // no transition; drops a running blend
const uint32_t MODEL_PLAY_ONCE   = 0x04;   // stop at the end, then report finished
const uint32_t MODEL_PLAY_HOLD   = 0x08;   // the time does not move
const uint32_t MODEL_PLAY_KEEP   = 0x10;   // already current: only the flags change

// Times within a sequence are model units (1e-5 s); they are kept 64-bit so that sums
// near the ends of the 32-bit range stored in files cannot wrap.
struct PlayState {
    uint32_t         flags;
    int64_t          time;
    const Sequence * sequence;
};

// A sequence played on one bone over the current pose.
struct LayerState {
    uint32_t         flags;
    int64_t          time;
    const Sequence * sequence;
    uint32_t         bone;
    float            weight;
};

struct SoundAt {
    HSound   sound;
    MathVec3 offset;
};

struct EffectTable;
struct MtlSet {
    TLink<MtlSet>  m_geometryLink;
    TLink<MtlSet>  m_unusedLink;
    uint32_t       m_key;
    HGrTexture     m_blitTexs[MODEL_NUM_TEX_BLITIDS];   // compared by value, not owned
    uint32_t       m_addedFlags;
    uint32_t       m_instanceFlags;
    uint32_t       m_count;
    HGrMaterial *  m_mtls;                 // owned; layered materials first
    uint32_t *     m_firstConst;           // per material: its run of m_constants
    uint32_t *     m_endConst;
    const uint8_t ** m_effectEntries;      // per material: the effect file's entry, or null
    const EffectTable * m_table;
    TArray<uint32_t> m_constants;          // binary-material constants that animation drives
    int32_t        m_refCount;
    int32_t        m_releaseTime;          // material clock at the last release
};

struct CModel : public CRefObject {
    CModel ();
    ~CModel () override;

    CGeometry *          m_geom = nullptr;
    CSkeleton *          m_skel = nullptr;
    MathVec3             m_position = {};
    MathVec3             m_forward = { 0, 1, 0 };
    MathVec3             m_up = { 0, 0, -1 };
    float                m_scale = 1;
    HGrModel             m_grModel = nullptr;
    HGrModel             m_grEffectModel = nullptr;
    uint32_t             m_impostor = 0;
    float                m_impostorDistance;
    uint32_t             m_linkCount = 0;
    PlayState            m_play = {};
    PlayState            m_blendFrom = {};
    int32_t              m_blendElapsed = 0;
    float                m_blendRatio = 0;
    int32_t              m_blendDuration = 0, m_rampIn = 0, m_rampOut = 0;
    int64_t              m_fadeStart = 0;       // model clock when the materials became ready
    TArray<LayerState>   m_layered;             // by bone index
    TArray<HGrCloud>     m_clouds;
    TArray<uint32_t>     m_cloudActive;         // per cloud, switched by visibility tracks
    TArray<HGrCloth>     m_cloths;
    TArray<HGrLight>     m_lights;
    TArray<HGrLightning> m_lightnings;
    TArray<HGrStreak>    m_streaks;
    TArray<uint32_t>     m_segmentColorTrack;
    TArray<MathVec3>     m_segmentVectors;      // two per streak segment, posed with its attachment point
    uint32_t             m_cloudTime = 0;
    MtlSet *             m_iOpaqueMtls = nullptr;
    MtlSet *             m_iFadedMtls = nullptr;
    uint32_t             m_attachCount = 0;
    AttachState *        m_attach = nullptr;
    HGrTexture           m_blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    uint8_t              m_effectIds[4] = {};
    uint32_t             m_materialKind = 0;
    uint32_t             m_ownMaterialKind = MODEL_KIND_OWN;  // under the debug switch's view
    uint32_t             m_ownNoFadedSet = 0;                 // and its MODEL_FLAG_NO_FADED_SET
    uint32_t             m_effectModelKind = 0;
    uint32_t             m_visibility = ~0u;
    uint32_t             m_alpha = 255;
    uint32_t             m_appliedAlpha = 255;
    uint32_t             m_flags = 0;
    uint32_t             m_flags2 = 0;
    TArray<SoundAt>      m_eventSounds;
    TArray<uint64_t>     m_soundValues;      // id << 32 | value
    TArray<SoundAt>      m_buildSounds;
    uint32_t             m_params[4][4] = {};
};

CModel * ModelFromHandle (HModel model);
CModel * MdlCreateInstance (CGeometry * geometry, CSkeleton * skeleton, const MathVec3 & position, uint32_t flags,
    const HGrTexture textures[MODEL_NUM_TEX_BLITIDS]);
void     MdlBuildModel (CModel * model);
// The geometry's geosets, made once; false when the graphics core refused a mesh.
bool     MdlBuildGeosets (CGeometry * geometry);
void     MdlLinkChild (CModel * parent, uint32_t key, CModel * child, uint32_t linkFlags);
void     MdlUnlinkChild (CModel * parent, uint32_t key, CModel * child);
void     MdlSetAlpha (CModel * model, uint32_t value, uint32_t target);
void     MdlApplyMaterialSet (CModel * model);
void     MdlPlaceLinkedEmitters (CModel * parent, CModel * child, bool on);
void     MdlApplyPlacement (CModel * model, bool store);
// A point given in the model's own space, placed in the world.
void     MdlPlacePoint (const CModel * model, MathVec3 * point);
void     MdlMakeAttachStates (CModel * model);
void     MdlApplyModelColor (CModel * model);
unsigned MdlLiveInstances ();

//===========================================================================
// Conversions of the stored values
//===========================================================================
uint32_t MdlConvertTexFlags (uint32_t fileFlags);
void     MdlConvertMtlFlags (uint32_t fileFlags, uint32_t * flags, uint32_t * flags2);
uint32_t MdlConvertTexOp (uint32_t fileOp);
uint32_t MdlConvertSortOrder (uint32_t fileOrder);
uint32_t MdlConvertTexArg (uint32_t fileArg, uint32_t texPathIndex);
uint32_t MdlConvertVertexFormat (uint32_t stored);
uint32_t MdlConvertEmitterKind (uint32_t fileKind);
float    MdlDefaultImpostorDistance (const Cylinder & cylinder);

// A layer of the material effects file, converted in place.
struct EffectLayer {
    uint32_t texOp;
    uint32_t texFlags;
    int32_t  texArray;
};
// False (the rest of the records unconverted) at a texArray below -3.
bool     MdlConvertEffectRecords (unsigned count, EffectLayer layers[]);

//===========================================================================
// Materials and textures (mdlmtl.cpp), impostors (mdlimpostor.cpp), the developer
// views' effect models (mdldebug.cpp) and preloads (mdlpreload.cpp)
//===========================================================================
void     MdlLoadTextures (CGeometry * geometry, bool blitFlag, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
    uint32_t instanceFlags);
void     MdlBuildMaterials (CGeometry * geometry, uint32_t key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
    uint32_t transformBase, MtlSet ** set, uint32_t * instanceFlags);
void     MdlReleaseMaterials (CGeometry * geometry, MtlSet * set);
void     MdlDestroyMaterialSets (CGeometry * geometry);
bool     MdlMaterialsReady (const CModel * model);
void     MdlTexPurge ();
void     MdlFlushMaterials ();              // destroys every unused material set
uint32_t MdlEffectKey (const CModel * model);
void     MdlRefreshEffectModel (CModel * model);
uint32_t MdlImpostorCreate (CGeometry * geometry, CSkeleton * skeleton, const CModel * model, uint32_t flags);
void     MdlImpostorRelease (uint32_t impostor);
void     MdlPreloadFreeAll ();

void     MdlPurgeMaterials (int32_t units);
// Each animation: the model's view follows the developer switch (ModelToggleDebugSwitch).
void     MdlFollowDebugSwitch (CModel * model);
// Impostors (mdlimpostor.cpp): far models drawn as pictures from the shared sheets.
bool     ImpostorsEnabled ();
bool     ImpostorQuery (uint32_t impostor, const MathVec3 & eye, float distanceSquared, int64_t clock, uint32_t flags,
    bool * reported);
float    ImpostorGetFade (uint32_t impostor);       // -1: no cross-fade under way
HGrModel ImpostorGetModel (uint32_t impostor);
void     ImpostorDraw (uint32_t impostor, const float rows[3][4], const MathVec2 & direction, float scale);
bool     ImpostorApplyAlpha (uint32_t impostor, uint32_t alpha, uint32_t * modelAlpha);
void     ImpostorMove (uint32_t impostor, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up);
void     ImpostorUpdate (int64_t clock);

class MdlCombine {
public:
    // Merges the files' geometries into the composite's; one word per file in out.
    static void Combine (CGeometry * target, CSkeleton * skeleton, unsigned count, CGeometry * const sources[],
        const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t out[]);
};

//===========================================================================
// Animation, sequences, placement and effects
//===========================================================================
// The model clock: units (1e-5 s) since the module started, advanced by ModelUpdateAll.
int64_t  MdlClock ();
// A key track: count key times (i32, non-decreasing) and then count values, at any
// alignment. One key is a constant; none is absent.
struct KeyTrack {
    const uint8_t * times;
    const uint8_t * values;
    uint32_t        count;
};
// The pair of keys around t and the fraction between them (count >= 1).
float    MdlKeyFind (const uint8_t * keyTimes, uint32_t count, int64_t t, uint32_t * index);
// The last key at or before t (0 before the first).
uint32_t MdlKeyFindStep (const uint8_t * keyTimes, uint32_t count, int64_t t);
MathVec3 MdlVec3KeyLerp (const KeyTrack & track, int64_t t);
MathVec4 MdlQuatKeyLerp (const KeyTrack & track, int64_t t);
MathVec4 MdlVec4KeyLerp (const KeyTrack & track, int64_t t);
float    MdlScalarKeyLerp (const KeyTrack & track, int64_t t);
uint8_t  MdlByteKeyLerp (const KeyTrack & track, int64_t t);
uint32_t MdlColorKeyLerp (const KeyTrack & track, int64_t t, float alphaFactor);
// Bytes 3..5 of a key: blue, green, red.
void     MdlColor3KeyLerp (const KeyTrack & track, int64_t t, uint8_t out[3]);
void     MdlQuatNlerp (const MathVec4 & a, const MathVec4 & b, float t, MathVec4 * out);
void     MdlQuatToRows (const MathVec4 & q, const MathVec3 & translation, float rows[3][4]);
void     MdlQuatBlendRows (const MathVec4 & a, const MathVec4 & b, float t, float rows[3][4]);
// A track that runs on its own period: the clock modulo its span (never negative).
int64_t  MdlOwnPeriodTime (int64_t clock, int64_t first, int64_t last);

uint32_t MdlAnimate (CModel * model, int32_t units, TArray<HGrModel> * models, uint32_t flags);
uint32_t MdlAnimateTree (CModel * model, int32_t units, TArray<HGrModel> * models, uint32_t flags);
float    MdlAdvanceSequences (CModel * model, int32_t units);
bool     MdlAdvancePlayState (CModel * model, PlayState * state, int32_t units);
float    MdlBlendRampWeight (const CModel * model);
void     MdlCollectModels (CModel * model, TArray<HGrModel> * models);
// The skeleton whose bones and tracks a sequence animates: the model's own for index 0
// or a lineage skeleton that does not match it.
const CSkeleton * MdlSequenceSkeleton (const CModel * model, const Sequence * sequence);

void     MdlFindSequences (const CModel * model, uint32_t id, uint32_t * count, uint32_t * first);
void     MdlStartSequence (CModel * model, const Sequence * sequence, uint32_t playFlags);
void     MdlPlaySequenceId (CModel * model, uint32_t sequenceId, uint32_t playFlags);
void     MdlPropagateSequence (CModel * model, uint32_t sequenceId);
void     MdlPlayLayered (CModel * model, const Sequence * sequence, uint32_t variant, float weight, uint32_t playFlags);
void     MdlSortLayers (CModel * model);

struct ModelView {
    MathVec3 eye;
    float    spherical[3][4];
    float    cylindrical[3][4];
};
const ModelView & MdlViewTop ();
void     MdlSetPlacement (CModel * model, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up,
    uint32_t setFlags);
void     MdlPlacementRows (const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up, float scale,
    float rows[3][4]);
void     MdlSelectDetail (CModel * model, uint32_t * flags);
bool     MdlTryImpostor (CModel * model, TArray<HGrModel> * models, uint32_t flags);

const MathVec3 & MdlWind ();
float    MdlStopEmitting (CModel * model, bool set);
void     MdlAnimateColors (CModel * model);
void     MdlAnimateMaterialConstants (CModel * model);
// The material of each submodel: meshes, clouds, cloths, lightnings, streaks.
uint32_t MdlSubmodelMaterial (const GeomData & d, uint32_t submodel);
void     MdlApplyVisibilityTracks (CModel * model);
bool     MdlAnimateClouds (CModel * model, int32_t units);
void     MdlAnimateCloths (CModel * model, int32_t units, bool allowSwitching);
void     MdlAnimateLightnings (CModel * model, int32_t units);
void     MdlAnimateStreaks (CModel * model, int32_t units);
void     MdlAnimateLights (CModel * model, int64_t time);
void     MdlUpdateSoundPositions (CModel * model);
void     MdlFireSoundEvents (CModel * model, int64_t from, int64_t to, const PlayState * state);
void     MdlFireSpawnEvents (CModel * model, int64_t from, int64_t to, const PlayState * state);
void     MdlSpawnModel (CModel * model, uint32_t spawn);

} // namespace IModel
