// The composite's geometry from its part files: meshes merged per material and
// visibility track, seam vertices welded and skinned by the bones the meeting parts
// use, the skeleton pruned to the bones in use and rewritten into push/pop form,
// clouds and cloths carried over with their references remapped.
//
// Part content is checked before anything of the part is used: a part that breaks a
// rule (lights, streaks, lightnings, a mesh format the merge cannot take, bones or
// groups out of range, unsorted seams, ...) is left out with a log line, and so is a
// part whose meshes would push a merged mesh past its 16-bit indices or its group
// bytes. Game thread only.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>
#include "engine/model/mdlmtl_local.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"

namespace IModel {

namespace {

const uint32_t MAX_TRANSFORM_IDS     = 4;
const uint32_t MAX_COMBINED_VERTICES = 0x10000;   // 16-bit indices
const uint32_t MAX_COMBINED_GROUPS   = 256;       // the group word's low byte picks the group
const uint32_t MAX_ACTION_POINTS     = 30;        // per bone: the flags word keeps fewer than 31
const uint32_t MAX_POP_COUNT         = 255;
const uint32_t NO_TRANSFORM_FLAG     = 0x10000000;
const uint32_t VIS_MESH = 0, VIS_LIGHT = 1, VIS_CLOUD = 2, VIS_ATTACH = 3, VIS_CLOTH = 4;
const float    SEAM_UV_WELD = 1.0f / 256;
const uint32_t COMBO_MAX_ENTRIES     = 16;        // textures or layers of one material
const uint32_t COMBO_BINARY          = 1;

// A cloth record read in place: its header, its words after the header (the group
// and bone runs) and its 36-byte records, whose first word is a bone.
struct ComboCloth : ClothHeader {
    explicit ComboCloth (const uint8_t * record)
        : ClothHeader(record), at(record), bytes(CLOTH_HEADER_BYTES + TailBytes()) {}
    uint32_t        Word (uint32_t i) const { return MdlU32(at + CLOTH_HEADER_BYTES + 4ull * i); }
    const uint8_t * Record (uint32_t i) const { return at + RecordsOffset() + 36ull * i; }

    const uint8_t * at;
    uint64_t        bytes;
};

uint32_t RotateLeft3 (uint32_t h) {
    return h << 3 | h >> 29;
}

// A vertex group of a merged mesh: its bones, sorted.
struct Group {
    uint32_t              hash;
    uint32_t              count;
    uint32_t              bones[MAX_TRANSFORM_IDS];
    uint32_t              flags;           // GROUP_HAS_VERTICES, GROUP_CLOTH
    int32_t               number;
    std::vector<uint32_t> runs;            // copy runs written under it, in order
};
const uint32_t GROUP_HAS_VERTICES = 0x1;
const uint32_t GROUP_CLOTH        = 0x2;

// Consecutive source vertices of one merged mesh copied together.
struct Run {
    uint32_t mesh;                         // within the set
    uint32_t first, count;
    int32_t  seam;                         // the seam point it writes, or -1
    uint32_t cmd;                          // its seam command (seam runs only)
};

struct SetMesh {
    uint32_t                part;
    const Mesh *            mesh;
    std::vector<uint32_t>   groupOf;       // per source group: the set's group
    std::vector<uint32_t>   vertexMap;     // per source vertex: the combined number
};

struct SetCloud {
    uint32_t                part;
    const CGeometry *       source;
    uint32_t                cloud;
    std::vector<uint32_t>   emitters;      // source emitter numbers, in their cloud's order
};

struct SetCloth {
    uint32_t        part;
    const uint8_t * record;
};

// One merged unit: a material on a visibility track and everything that uses it.
struct ComboSet {
    uint32_t                type;          // 0 layered, COMBO_BINARY
    const CGeometry *       source;        // the part whose material record stands for it
    uint32_t                material;      // within that part
    uint32_t                track;
    uint32_t                hash;
    uint32_t                entryCount;
    uint32_t                texIndex[COMBO_MAX_ENTRIES];
    uint32_t                pathWord[COMBO_MAX_ENTRIES];
    uint32_t                amatIndex;     // binary: the combined material file
    int32_t                 number = -1;

    uint32_t                fvf = 0, vertexBytes = 0;
    uint32_t                sourceVertices = 0;
    uint32_t                indexCounts[MODEL_GEOSET_LEVELS] = {};
    std::vector<SetMesh>    meshes;
    std::vector<SetCloud>   clouds;
    std::vector<SetCloth>   cloths;
    std::vector<Group>      groups;
    std::unordered_multimap<uint32_t, uint32_t> groupIndex;
    std::vector<Run>        runs;
    uint32_t                written = 0;
    uint32_t                lastPart = 0;  // the latest part that added vertices

    bool Empty () const { return meshes.empty() && clouds.empty() && cloths.empty(); }
};

struct SeamCmd {
    uint32_t                set;
    uint32_t                run;           // the writer
    uint32_t                group;
    std::vector<std::pair<uint32_t, uint32_t>> welded;   // {set mesh, source vertex}
};

struct SeamPoint {
    uint32_t                a, b;
    float                   position[3], normal[3];
    std::vector<std::pair<uint32_t, uint32_t>> groups;   // {set, group}
    std::vector<uint32_t>   cmds;
};

struct BoneRemap {
    uint32_t use;                          // 0 unused, 1 keeps a transform slot, 2 node only
    float    pivot[3];                     // the skeleton's, for its lineage too
    uint32_t flags;
    int32_t  position, transform;
    uint32_t actionPoints;
};

struct ActionPoint {
    uint32_t key;
    float    position[3];
    uint32_t bone, track;
    int32_t  emitter;                      // running emitter number, or -1 for the skeleton's own
    uint32_t part;
};

// A path table: combined indices in order of first use, found ignoring ASCII case.
class CPathTable {
public:
    uint32_t Find (const wchar_t path[], uint32_t part) {
        std::wstring key(path);
        for (wchar_t & c : key) {
            if (c >= L'a' && c <= L'z')
                c = (wchar_t)(c - L'a' + L'A');
        }
        auto found = m_index.find(key);
        if (found != m_index.end())
            return found->second;
        m_paths.push_back(path);
        m_parts.push_back(part);
        m_index.emplace(key, (uint32_t)m_paths.size() - 1);
        return (uint32_t)m_paths.size() - 1;
    }
    uint32_t Count () const { return (uint32_t)m_paths.size(); }
    uint32_t PartOf (uint32_t index) const { return m_parts[index]; }
    // One block: a pointer per path, then the strings.
    NameList Write (CBlocks * blocks) const {
        uint64_t bytes = sizeof(wchar_t *) * m_paths.size();
        for (const std::wstring & path : m_paths)
            bytes += sizeof(wchar_t) * (path.size() + 1);
        NameList list = { 0, nullptr };
        if (m_paths.empty())
            return list;
        uint8_t * block = (uint8_t *)blocks->Alloc(bytes);
        const wchar_t ** names = (const wchar_t **)block;
        wchar_t * text = (wchar_t *)(block + sizeof(wchar_t *) * m_paths.size());
        for (size_t i = 0; i < m_paths.size(); ++i) {
            names[i] = text;
            memcpy(text, m_paths[i].c_str(), sizeof(wchar_t) * (m_paths[i].size() + 1));
            text += m_paths[i].size() + 1;
        }
        list.count = (uint32_t)m_paths.size();
        list.names = names;
        return list;
    }
private:
    std::vector<std::wstring>                  m_paths;
    std::vector<uint32_t>                      m_parts;
    std::unordered_map<std::wstring, uint32_t> m_index;
};

struct CDisplayName {
    explicit CDisplayName (const wchar_t name[]) { ModelFileDisplayName(name, text, PATH_CHARS); }
    wchar_t text[PATH_CHARS];
};

// A path a part names: a relative one of a part read from disk lies in the part's
// folder; a part from the archive keeps its paths as they are.
void PartPath (const CGeometry * part, const wchar_t path[], wchar_t out[PATH_CHARS]) {
    if (!ExtractArchiveFileId(part->m_name, nullptr) && PathIsRelative(path)) {
        wchar_t folder[PATH_CHARS];
        PathGetDirectory(folder, part->m_name, PATH_CHARS);
        PathCombine(out, folder, path, PATH_CHARS);
    }
    else
        StrCopy(out, path, PATH_CHARS);
}

//===========================================================================
// Part checks
//===========================================================================
// The first content rule a part breaks, or null.
const char * CheckMaterial (const GeomData & d, uint32_t m) {
    if (m < d.layeredCount) {
        const LayeredMtl & mtl = d.layered[m];
        if (mtl.shaderCount >= COMBO_MAX_ENTRIES)
            return "a material with 16 or more layers";
        for (uint32_t i = 0; i < mtl.shaderCount; ++i) {
            const Layer & layer = d.layers[mtl.layerStart + i];
            if (layer.hash && !(layer.texFlags & GR_TEXFLAG_TRANSFORM))
                return "a texture-track hash on a layer without a texture transform";
            if ((layer.texPathIndex & MDL_TEX_PATH_MASK) >= d.textureNames.count)
                return "a texture path index outside its table";
        }
        return nullptr;
    }
    if (m - d.layeredCount >= d.binaryCount)
        return "a material index outside its tables";
    const BinaryMtl & mtl = d.binary[m - d.layeredCount];
    if (mtl.layerCount > COMBO_MAX_ENTRIES)
        return "a material with more than 16 textures";
    if (mtl.amatIndex >= d.materialFiles.count)
        return "a material file index outside its table";
    for (uint32_t i = 0; i < mtl.layerCount; ++i) {
        if ((d.binaryLayers[mtl.layerStart + i].texPathIndex & MDL_TEX_PATH_MASK) >= d.textureNames.count)
            return "a texture path index outside its table";
    }
    return nullptr;
}

const char * CheckPart (const CGeometry * part, const CSkeleton * skeleton) {
    const GeomData & d = part->d;
    const uint32_t bones = skeleton->d.boneCount;
    if (d.lightCount)
        return "lights";
    if (d.streakCount)
        return "streaks";
    if (d.lightnings.count)
        return "lightnings";
    for (uint32_t l = 0; l < d.visLists.count; ++l) {
        const uint8_t * list = d.visLists.items[l];
        for (uint32_t e = 0; e < MdlWord(list, 0); ++e) {
            const uint32_t type = MdlWord(list, 1 + 2 * e), index = MdlWord(list, 2 + 2 * e);
            if (type == VIS_MESH ? index >= d.meshCount : type == VIS_CLOUD ? index >= d.clouds.count
                : type == VIS_CLOTH ? index >= d.cloths.count : type != VIS_ATTACH)
                return type == VIS_LIGHT ? "unsupported visobject" : "a visibility entry it cannot name";
        }
    }
    for (uint32_t m = 0; m < d.layeredCount + d.binaryCount; ++m) {
        if (const char * broken = CheckMaterial(d, m))
            return broken;
    }
    for (uint32_t c = 0; c < d.clouds.count; ++c) {
        const uint8_t * cloud = d.clouds.clouds + 88 * c;
        if (!(MdlWordF(cloud, 4) >= 0))
            return "a cloud of negative scale";
        if (MdlI32(cloud + 4) > 0 && MdlWord(cloud, 1) >= bones)
            return "a cloud on a bone the skeleton lacks";
    }
    for (uint32_t e = 0; e < d.clouds.emitterCount; ++e) {
        if (d.clouds.emitterCloud[e] != MDL_NO_CLOUD && MdlWord(d.clouds.emitters + 80ull * e, 0) >= bones)
            return "an emitter on a bone the skeleton lacks";
    }
    for (uint32_t c = 0; c < d.cloths.count; ++c) {
        const ComboCloth cloth(d.cloths.items[c]);
        uint64_t named = 0;
        for (uint32_t g = 0; g < cloth.groups; ++g) {
            const uint32_t n = cloth.Word(g);
            if (!n || n > MAX_TRANSFORM_IDS)
                return "a cloth group of more than four bones";
            named += n;
        }
        if (named != cloth.bones)
            return "cloth groups that do not cover its bones";
        for (uint32_t b = 0; b < cloth.bones; ++b) {
            if (cloth.Word(cloth.groups + b) >= bones)
                return "a cloth bone the skeleton lacks";
        }
        for (uint32_t r = 0; r < cloth.records; ++r) {
            if (MdlU32(cloth.Record(r)) >= bones)
                return "a cloth collider on a bone the skeleton lacks";
        }
    }
    for (uint32_t m = 0; m < d.meshCount; ++m) {
        const Mesh & mesh = d.meshes[m];
        const uint32_t need = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
        if ((mesh.fvf & need) != need || (mesh.fvf & GR_FVF_DIFFUSE))
            return "a mesh format without position, group and normal or with diffuse colour";
        for (uint32_t b = 0; b < mesh.boneCount; ++b) {
            if (mesh.bones[b] >= bones)
                return "a mesh bone the skeleton lacks";
        }
        const uint32_t vertexBytes = GrFvfGetVertexBytes(mesh.fvf);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            if (MdlU32(mesh.vertices + (size_t)v * vertexBytes + 12) >= mesh.groupCount)
                return "a vertex of a group the mesh lacks";
        }
        for (uint32_t s = 0; s < mesh.seamCount; ++s) {
            const uint32_t vertex = MdlU32(mesh.seams + 12 * s);
            if (vertex >= mesh.vertexCount || (s && vertex <= MdlU32(mesh.seams + 12 * (s - 1))))
                return "seams out of order";
        }
    }
    return nullptr;
}

//===========================================================================
// The combination
//===========================================================================
class CCombination {
public:
    CCombination (CSkeleton * skeleton, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS])
        : m_skeleton(skeleton), m_blitTexs(blitTexs) {
        for (uint32_t & slot : m_blitPath)
            slot = NO_INDEX;
    }

    // Gathers the parts that are not left out. A part whose own content breaks a rule
    // is marked out here.
    void Gather (unsigned count, CGeometry * const sources[], std::vector<bool> * out, uint32_t * geometryFlags);
    // The steps from the groups to the group numbers; NO_INDEX when every merged mesh
    // fits, else the part to leave out.
    uint32_t Build ();
    // The skeleton's bones in push/pop form; false when it nests too deep for the
    // transform stack.
    bool     PruneBones ();
    // The outputs, once Build has found no part to leave out.
    void Write (CGeometry * target);

    static const uint32_t NO_INDEX = ~0u;

private:
    int32_t  FindComboSet (const CGeometry * part, uint32_t partIndex, uint32_t material, uint32_t track);
    uint32_t ResolvePath (const CGeometry * part, uint32_t partIndex, uint32_t pathWord, uint32_t texArg);
    bool     Same (const ComboSet & a, const ComboSet & b) const;
    uint32_t FindGroup (ComboSet * set, const uint32_t bones[], uint32_t count);
    void     MarkUsed (uint32_t bone) { if (bone < m_remap.size() && !m_remap[bone].use) m_remap[bone].use = 1; }
    void     CopyRuns (uint32_t setIndex);
    void     SkinSeams ();
    uint32_t GatherActionPoints ();
    void     WriteMaterials (CGeometry * target);
    void     WriteMeshes (CGeometry * target);
    void     WriteVisLists (CGeometry * target);
    void     WriteClouds (CGeometry * target);
    void     WriteCloths (CGeometry * target);
    void     WriteSkeleton ();

    CSkeleton *                  m_skeleton;
    const HGrTexture *           m_blitTexs;
    uint32_t                     m_flags = 0;           // the accumulated geometry flags
    std::vector<ComboSet>        m_sets;
    std::unordered_multimap<uint32_t, uint32_t> m_setIndex;
    CPathTable                   m_texPaths, m_mtlPaths;
    uint32_t                     m_blitPath[MODEL_NUM_TEX_BLITIDS];
    uint32_t                     m_blitUsed = 0;        // one bit per slot
    std::vector<SeamPoint>       m_seams;
    std::unordered_multimap<uint32_t, uint32_t> m_seamIndex;
    std::vector<SeamCmd>         m_cmds;
    std::vector<BoneRemap>       m_remap;
    std::vector<ActionPoint>     m_points;
    std::vector<uint32_t>        m_emitterPoint;        // per running emitter: its sorted point
    uint32_t                     m_transforms = 0;
    int32_t                      m_finalPop = 0;
};

//---------------------------------------------------------------------------
// Materials
//---------------------------------------------------------------------------
uint32_t CCombination::ResolvePath (const CGeometry * part, uint32_t partIndex, uint32_t pathWord, uint32_t texArg) {
    const uint32_t slot = texArg & MDL_TEX_ARG_SLOT_MASK;
    if (slot < MODEL_NUM_TEX_BLITIDS && m_blitPath[slot] != NO_INDEX)
        return m_blitPath[slot];
    wchar_t path[PATH_CHARS];
    PartPath(part, part->d.textureNames.names[pathWord & MDL_TEX_PATH_MASK], path);
    const uint32_t index = m_texPaths.Find(path, partIndex);
    if (slot < MODEL_NUM_TEX_BLITIDS)
        m_blitPath[slot] = index;
    return index;
}

bool CCombination::Same (const ComboSet & a, const ComboSet & b) const {
    if (a.type != b.type || a.track != b.track || a.entryCount != b.entryCount)
        return false;
    const GeomData & da = a.source->d, & db = b.source->d;
    if (a.type == 0) {
        const LayeredMtl & ma = da.layered[a.material], & mb = db.layered[b.material];
        if (ma.flags != mb.flags || ma.flags2 != mb.flags2 || ma.sortOrder != mb.sortOrder
            || ma.colorKey != mb.colorKey || ma.pixelShaderId != mb.pixelShaderId)
            return false;
        for (uint32_t i = 0; i < a.entryCount; ++i) {
            const Layer & la = da.layers[ma.layerStart + i], & lb = db.layers[mb.layerStart + i];
            if (a.texIndex[i] != b.texIndex[i] || a.pathWord[i] != b.pathWord[i]
                || (la.texArg & MDL_TEX_ARG_SLOT_MASK) != (lb.texArg & MDL_TEX_ARG_SLOT_MASK)
                || la.texFlags != lb.texFlags || la.texArray != lb.texArray || la.hash != lb.hash
                || la.texOp != lb.texOp)
                return false;
        }
        return true;
    }
    const BinaryMtl & ma = da.binary[a.material - da.layeredCount], & mb = db.binary[b.material - db.layeredCount];
    if (ma.flags != mb.flags || ma.flags2 != mb.flags2 || ma.amatIndex != mb.amatIndex || ma.colorKey != mb.colorKey
        || ma.refCount != mb.refCount || ma.constCount != mb.constCount || a.amatIndex != b.amatIndex)
        return false;
    for (uint32_t i = 0; i < a.entryCount; ++i) {
        const BinaryLayer & la = da.binaryLayers[ma.layerStart + i], & lb = db.binaryLayers[mb.layerStart + i];
        if (a.texIndex[i] != b.texIndex[i] || a.pathWord[i] != b.pathWord[i]
            || (la.texArg & MDL_TEX_ARG_SLOT_MASK) != (lb.texArg & MDL_TEX_ARG_SLOT_MASK) || la.texFlags != lb.texFlags)
            return false;
    }
    for (uint32_t i = 0; i < ma.constCount; ++i) {
        const Constant & ca = da.constants[ma.constStart + i], & cb = db.constants[mb.constStart + i];
        if (ca.flags != cb.flags || ca.trackKey != cb.trackKey || ca.constId != cb.constId)
            return false;
    }
    for (uint32_t i = 0; i < ma.refCount; ++i) {
        const TrackRef & ra = da.refs[ma.refStart + i], & rb = db.refs[mb.refStart + i];
        if (ra.flags != rb.flags || ra.hash != rb.hash)
            return false;
    }
    return true;
}

int32_t CCombination::FindComboSet (const CGeometry * part, uint32_t partIndex, uint32_t material, uint32_t track) {
    const GeomData & d = part->d;
    ComboSet set;
    set.source = part;
    set.material = material;
    set.track = track;
    const bool dropEmpty = (m_flags & MODEL_GEOMETRY_FLAG_DROP_EMPTY_BLITS) != 0;
    const auto emptySlot = [&] (uint32_t texArg) {
        const uint32_t slot = texArg & MDL_TEX_ARG_SLOT_MASK;
        return dropEmpty && slot < MODEL_NUM_TEX_BLITIDS && !m_blitTexs[slot];
    };
    const auto entry = [&] (uint32_t i, uint32_t pathWord, uint32_t texArg) {
        set.texIndex[i] = ResolvePath(part, partIndex, pathWord, texArg);
        set.pathWord[i] = pathWord;
        const uint32_t slot = texArg & MDL_TEX_ARG_SLOT_MASK;
        if (slot < MODEL_NUM_TEX_BLITIDS)
            m_blitUsed |= 1u << slot;
    };
    if (material < d.layeredCount) {
        const LayeredMtl & mtl = d.layered[material];
        for (uint32_t i = 0; i < mtl.shaderCount; ++i) {
            if (emptySlot(d.layers[mtl.layerStart + i].texArg))
                return -1;
        }
        set.type = 0;
        set.entryCount = mtl.shaderCount;
        set.hash = mtl.flags;
        for (uint32_t i = 0; i < mtl.shaderCount; ++i) {
            const Layer & layer = d.layers[mtl.layerStart + i];
            entry(i, layer.texPathIndex, layer.texArg);
            set.hash = RotateLeft3(set.hash ^ layer.texOp ^ layer.texFlags);
        }
    }
    else {
        const BinaryMtl & mtl = d.binary[material - d.layeredCount];
        for (uint32_t i = 0; i < mtl.layerCount; ++i) {
            if (emptySlot(d.binaryLayers[mtl.layerStart + i].texArg))
                return -1;
        }
        set.type = COMBO_BINARY;
        set.entryCount = mtl.layerCount;
        wchar_t path[PATH_CHARS];
        PartPath(part, d.materialFiles.names[mtl.amatIndex], path);
        set.amatIndex = m_mtlPaths.Find(path, partIndex);
        set.hash = set.amatIndex;
        for (uint32_t i = 0; i < mtl.layerCount; ++i) {
            const BinaryLayer & layer = d.binaryLayers[mtl.layerStart + i];
            entry(i, layer.texPathIndex, layer.texArg);
            set.hash = RotateLeft3(set.hash ^ set.texIndex[i]);
        }
    }
    auto range = m_setIndex.equal_range(set.hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (Same(m_sets[it->second], set))
            return (int32_t)it->second;
    }
    m_sets.push_back(std::move(set));
    m_setIndex.emplace(m_sets.back().hash, (uint32_t)m_sets.size() - 1);
    return (int32_t)m_sets.size() - 1;
}

//---------------------------------------------------------------------------
// Gathering
//---------------------------------------------------------------------------
void CCombination::Gather (unsigned count, CGeometry * const sources[], std::vector<bool> * out,
    uint32_t * geometryFlags) {
    m_flags = *geometryFlags;
    for (unsigned p = 0; p < count; ++p) {
        if ((*out)[p])
            continue;
        const CGeometry * part = sources[p];
        const GeomData & d = part->d;
        if (d.modelSignature != m_skeleton->d.modelSignature || d.visSignature != m_skeleton->d.visSignature) {
            (*out)[p] = true;
            continue;
        }
        if (const char * broken = CheckPart(part, m_skeleton)) {
            LogMsg(2, "Model %S: part '%S' left out of the composite: %s", CDisplayName(m_skeleton->m_name).text,
                CDisplayName(part->m_name).text, broken);
            (*out)[p] = true;
            continue;
        }
        // Visibility tracks: the last list that names an object wins; kept in 8 bits.
        std::vector<uint8_t> meshTrack(d.meshCount), cloudTrack(d.clouds.count), clothTrack(d.cloths.count);
        for (uint32_t l = 0; l < d.visLists.count; ++l) {
            const uint8_t * list = d.visLists.items[l];
            for (uint32_t e = 0; e < MdlWord(list, 0); ++e) {
                const uint32_t type = MdlWord(list, 1 + 2 * e), index = MdlWord(list, 2 + 2 * e);
                const uint8_t track = (uint8_t)(l + 1);
                if (type == VIS_MESH)
                    meshTrack[index] = track;
                else if (type == VIS_CLOUD)
                    cloudTrack[index] = track;
                else if (type == VIS_CLOTH)
                    clothTrack[index] = track;
            }
        }
        m_flags |= d.geometryFlags;
        for (uint32_t c = 0; c < d.clouds.count; ++c) {
            const int32_t s = FindComboSet(part, p, MdlWord(d.clouds.clouds + 88 * c, 2), cloudTrack[c]);
            if (s < 0)
                continue;
            SetCloud cloud = { p, part, c, {} };
            for (uint32_t index = 0;; ++index) {
                uint32_t found = NO_INDEX;
                for (uint32_t e = 0; e < d.clouds.emitterCount && found == NO_INDEX; ++e) {
                    if (d.clouds.emitterCloud[e] == c && d.clouds.emitterIndex[e] == index)
                        found = e;
                }
                if (found == NO_INDEX)
                    break;
                cloud.emitters.push_back(found);
            }
            m_sets[s].clouds.push_back(std::move(cloud));
        }
        for (uint32_t c = 0; c < d.cloths.count; ++c) {
            const int32_t s = FindComboSet(part, p, ComboCloth(d.cloths.items[c]).material, clothTrack[c]);
            if (s >= 0)
                m_sets[s].cloths.push_back({ p, d.cloths.items[c] });
        }
        for (uint32_t m = 0; m < d.meshCount; ++m) {
            const Mesh & mesh = d.meshes[m];
            const int32_t s = FindComboSet(part, p, mesh.material, meshTrack[m]);
            if (s < 0)
                continue;
            ComboSet & set = m_sets[s];
            if (set.meshes.empty()) {
                set.fvf = mesh.fvf;
                set.vertexBytes = GrFvfGetVertexBytes(mesh.fvf);
            }
            else if (set.fvf != mesh.fvf) {
                LogMsg(2, "Model %S: a mesh of '%S' left out of the composite: its format differs from its material's",
                    CDisplayName(m_skeleton->m_name).text, CDisplayName(part->m_name).text);
                continue;
            }
            SetMesh merged;
            merged.part = p;
            merged.mesh = &mesh;
            set.meshes.push_back(std::move(merged));
            set.sourceVertices += mesh.vertexCount;
            for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level)
                set.indexCounts[level] += mesh.indexCount[level];
            set.lastPart = p;
        }
    }
    *geometryFlags = m_flags;
}

//---------------------------------------------------------------------------
// Groups, copy runs and seams
//---------------------------------------------------------------------------
uint32_t CCombination::FindGroup (ComboSet * set, const uint32_t bones[], uint32_t count) {
    ASSERT(count && count <= MAX_TRANSFORM_IDS);
    Group group = {};
    group.count = count;
    memcpy(group.bones, bones, 4 * count);
    std::sort(group.bones, group.bones + count);
    for (uint32_t i = 0; i < count; ++i)
        group.hash = RotateLeft3(group.hash ^ group.bones[i]);
    auto range = set->groupIndex.equal_range(group.hash);
    for (auto it = range.first; it != range.second; ++it) {
        const Group & known = set->groups[it->second];
        if (known.count == count && !memcmp(known.bones, group.bones, 4 * count))
            return it->second;
    }
    group.number = -1;
    set->groups.push_back(std::move(group));
    set->groupIndex.emplace(set->groups.back().hash, (uint32_t)set->groups.size() - 1);
    return (uint32_t)set->groups.size() - 1;
}

void CCombination::CopyRuns (uint32_t s) {
    ComboSet & set = m_sets[s];
    const uint32_t uvStart = GrFvfGetVertexBytes(set.fvf & 0xFF);
    for (uint32_t m = 0; m < set.meshes.size(); ++m) {
        const Mesh & mesh = *set.meshes[m].mesh;
        const uint32_t bytes = set.vertexBytes;
        uint32_t seam = 0;
        uint32_t v = 0;
        while (v < mesh.vertexCount) {
            const uint8_t * vertex = mesh.vertices + (size_t)v * bytes;
            const uint32_t groupWord = MdlU32(vertex + 12);
            const uint32_t groupIndex = set.meshes[m].groupOf[groupWord];
            if (seam < mesh.seamCount && MdlU32(mesh.seams + 12 * seam) == v) {
                const uint32_t a = MdlU32(mesh.seams + 12 * seam + 4), b = MdlU32(mesh.seams + 12 * seam + 8);
                ++seam;
                uint32_t point = NO_INDEX;
                auto range = m_seamIndex.equal_range(a + b);
                for (auto it = range.first; it != range.second && point == NO_INDEX; ++it) {
                    if (m_seams[it->second].a == a && m_seams[it->second].b == b)
                        point = it->second;
                }
                if (point == NO_INDEX) {
                    SeamPoint created = {};
                    created.a = a;
                    created.b = b;
                    memcpy(created.position, vertex, 12);
                    memcpy(created.normal, vertex + 16, 12);
                    m_seams.push_back(std::move(created));
                    point = (uint32_t)m_seams.size() - 1;
                    m_seamIndex.emplace(a + b, point);
                }
                m_seams[point].groups.push_back({ s, groupIndex });
                uint32_t joined = NO_INDEX;
                for (uint32_t c : m_seams[point].cmds) {
                    const SeamCmd & cmd = m_cmds[c];
                    if (cmd.set != s || joined != NO_INDEX)
                        continue;
                    const Run & writer = set.runs[cmd.run];
                    const uint8_t * other = set.meshes[writer.mesh].mesh->vertices + (size_t)writer.first * bytes;
                    bool near = true;
                    for (uint32_t at = uvStart; at + 4 <= bytes && near; at += 4)
                        near = std::fabs(MdlF32(vertex + at) - MdlF32(other + at)) <= SEAM_UV_WELD;
                    if (near)
                        joined = c;
                }
                if (joined != NO_INDEX) {
                    m_cmds[joined].welded.push_back({ m, v });
                }
                else {
                    set.runs.push_back({ m, v, 1, (int32_t)point, (uint32_t)m_cmds.size() });
                    m_cmds.push_back({ s, (uint32_t)set.runs.size() - 1, groupIndex, {} });
                    m_seams[point].cmds.push_back((uint32_t)m_cmds.size() - 1);
                    set.groups[groupIndex].runs.push_back((uint32_t)set.runs.size() - 1);
                    set.groups[groupIndex].flags |= GROUP_HAS_VERTICES;
                }
                ++v;
                continue;
            }
            const uint32_t stop = seam < mesh.seamCount ? MdlU32(mesh.seams + 12 * seam) : mesh.vertexCount;
            uint32_t end = v + 1;
            while (end < stop && MdlU32(mesh.vertices + (size_t)end * bytes + 12) == groupWord)
                ++end;
            Group & group = set.groups[groupIndex];
            for (uint32_t i = 0; i < group.count; ++i)
                MarkUsed(group.bones[i]);
            set.runs.push_back({ m, v, end - v, -1, 0 });
            group.runs.push_back((uint32_t)set.runs.size() - 1);
            group.flags |= GROUP_HAS_VERTICES;
            v = end;
        }
    }
}

void CCombination::SkinSeams () {
    for (SeamPoint & point : m_seams) {
        uint32_t bones[MAX_TRANSFORM_IDS];
        uint32_t count = 0;
        for (const auto & ref : point.groups) {
            const Group & group = m_sets[ref.first].groups[ref.second];
            for (uint32_t i = 0; i < group.count; ++i) {
                const uint32_t bone = group.bones[i];
                if (!m_remap[bone].use || std::find(bones, bones + count, bone) != bones + count)
                    continue;
                if (count < MAX_TRANSFORM_IDS)
                    bones[count++] = bone;
                else
                    LogMsg(2, "too many seam groups for combine");
            }
        }
        if (!count) {
            for (const auto & ref : point.groups) {
                const Group & group = m_sets[ref.first].groups[ref.second];
                for (uint32_t i = 0; i < group.count; ++i)
                    MarkUsed(group.bones[i]);
            }
            continue;
        }
        for (uint32_t c : point.cmds) {
            SeamCmd & cmd = m_cmds[c];
            ComboSet & set = m_sets[cmd.set];
            const uint32_t target = FindGroup(&set, bones, count);
            if (target == cmd.group)
                continue;
            Group & old = set.groups[cmd.group];
            old.runs.erase(std::find(old.runs.begin(), old.runs.end(), cmd.run));
            if (old.runs.empty())
                old.flags &= ~GROUP_HAS_VERTICES;
            set.groups[target].runs.push_back(cmd.run);
            set.groups[target].flags |= GROUP_HAS_VERTICES;
            cmd.group = target;
        }
    }
}

uint32_t CCombination::Build () {
    m_remap.assign(m_skeleton->d.boneCount, BoneRemap());
    for (ComboSet & set : m_sets) {
        for (const SetCloth & cloth : set.cloths) {
            const ComboCloth c(cloth.record);
            uint32_t at = c.groups;
            for (uint32_t g = 0; g < c.groups; ++g) {
                const uint32_t n = c.Word(g);
                uint32_t bones[MAX_TRANSFORM_IDS];
                for (uint32_t i = 0; i < n; ++i) {
                    bones[i] = c.Word(at + i);
                    MarkUsed(bones[i]);
                }
                set.groups[FindGroup(&set, bones, n)].flags |= GROUP_CLOTH;
                at += n;
            }
            for (uint32_t r = 0; r < c.records; ++r) {
                const uint32_t bone = MdlU32(c.Record(r));
                MarkUsed(bone);
                set.groups[FindGroup(&set, &bone, 1)].flags |= GROUP_CLOTH;
            }
        }
        for (SetMesh & merged : set.meshes) {
            const Mesh & mesh = *merged.mesh;
            merged.groupOf.resize(mesh.groupCount);
            uint32_t at = 0;
            for (uint32_t g = 0; g < mesh.groupCount; ++g) {
                merged.groupOf[g] = FindGroup(&set, mesh.bones + at, mesh.groups[g]);
                at += mesh.groups[g];
            }
        }
        for (const SetCloud & cloud : set.clouds) {
            const int32_t bone = MdlI32(cloud.source->d.clouds.clouds + 88 * cloud.cloud + 4);
            if (bone > 0)
                MarkUsed((uint32_t)bone);
        }
    }
    for (uint32_t s = 0; s < m_sets.size(); ++s)
        CopyRuns(s);
    SkinSeams();

    // Group numbers and the written vertex counts; a merged mesh past either limit
    // leaves out the latest part that added to it.
    for (ComboSet & set : m_sets) {
        int32_t next = 0;
        set.written = 0;
        for (Group & group : set.groups) {
            if (group.flags & (GROUP_HAS_VERTICES | GROUP_CLOTH))
                group.number = next++;
            for (uint32_t r : group.runs)
                set.written += set.runs[r].count;
        }
        if ((uint32_t)next > MAX_COMBINED_GROUPS || set.written > MAX_COMBINED_VERTICES) {
            if ((uint32_t)next > MAX_COMBINED_GROUPS)
                LogMsg(2, "Too many groups for '%S'", CDisplayName(m_skeleton->m_name).text);
            LogMsg(2, "Model %S: part left out of the composite: a merged mesh would hold %u vertices in %d groups",
                CDisplayName(m_skeleton->m_name).text, set.written, next);
            return set.meshes.empty() ? set.cloths.back().part : set.lastPart;
        }
    }
    if (m_texPaths.Count() > MDL_TEX_PATH_MASK + 1) {
        LogMsg(2, "Model %S: part left out of the composite: more than %u texture paths",
            CDisplayName(m_skeleton->m_name).text, MDL_TEX_PATH_MASK + 1);
        return m_texPaths.PartOf(MDL_TEX_PATH_MASK + 1);
    }
    uint32_t clouds = 0;
    for (const ComboSet & set : m_sets) {
        for (const SetCloud & cloud : set.clouds) {
            if (++clouds >= MDL_NO_CLOUD) {
                LogMsg(2, "Model %S: part left out of the composite: too many clouds",
                    CDisplayName(m_skeleton->m_name).text);
                return cloud.part;
            }
        }
    }
    const uint32_t crowded = GatherActionPoints();
    if (crowded != NO_INDEX)
        return crowded;
    return NO_INDEX;
}

//---------------------------------------------------------------------------
// Attachment points and bones
//---------------------------------------------------------------------------
uint32_t CCombination::GatherActionPoints () {
    const SkelData & s = m_skeleton->d;
    m_points.clear();
    if (!(m_flags & MODEL_GEOMETRY_FLAG_DROP_EMPTY_BLITS)) {
        for (uint32_t i = 0; i < s.attachCount; ++i) {
            const uint8_t * p = s.attachPoints + 24 * i;
            ActionPoint point = { MdlWord(p, 0), { MdlWordF(p, 1), MdlWordF(p, 2), MdlWordF(p, 3) }, MdlWord(p, 4),
                                  MdlWord(p, 5), -1, NO_INDEX };
            if (point.bone >= m_remap.size()) {
                LogMsg(2, "Model %S: attachment point %u on a bone the skeleton lacks",
                    CDisplayName(m_skeleton->m_name).text, i);
                continue;
            }
            m_points.push_back(point);
        }
    }
    int32_t emitter = 0;
    for (const ComboSet & set : m_sets) {
        for (const SetCloud & cloud : set.clouds) {
            for (uint32_t e : cloud.emitters) {
                const uint8_t * r = cloud.source->d.clouds.emitters + 80ull * e;
                m_points.push_back({ 0, { MdlWordF(r, 1), MdlWordF(r, 2), MdlWordF(r, 3) }, MdlWord(r, 0), 0,
                                     emitter++, cloud.part });
            }
        }
    }
    for (BoneRemap & bone : m_remap)
        bone.actionPoints = 0;
    std::vector<ActionPoint> kept;
    for (const ActionPoint & point : m_points) {
        BoneRemap & bone = m_remap[point.bone];
        if (bone.actionPoints >= MAX_ACTION_POINTS) {
            LogMsg(2, "Model %S: more than %u attachment points on bone %u", CDisplayName(m_skeleton->m_name).text,
                MAX_ACTION_POINTS, point.bone);
            if (point.emitter >= 0)
                return point.part;
            continue;
        }
        ++bone.actionPoints;
        kept.push_back(point);
    }
    m_points.swap(kept);
    for (const ActionPoint & point : m_points) {
        if (!m_remap[point.bone].use)
            m_remap[point.bone].use = 2;
    }
    std::stable_sort(m_points.begin(), m_points.end(),
        [] (const ActionPoint & a, const ActionPoint & b) { return a.bone < b.bone; });
    m_emitterPoint.assign((size_t)emitter, 0);
    for (uint32_t i = 0; i < m_points.size(); ++i) {
        if (m_points[i].emitter >= 0)
            m_emitterPoint[(size_t)m_points[i].emitter] = i;
    }
    return NO_INDEX;
}

bool CCombination::PruneBones () {
    const SkelData & s = m_skeleton->d;
    const uint32_t count = s.boneCount;
    const auto parentOf = [&] (uint32_t bone) {
        const uint32_t parent = s.bones[16 * bone + 12];
        // A parent must come before its child; any other number makes the bone a root.
        return parent && parent - 1 < bone ? parent : 0;
    };
    for (uint32_t b = count; b-- > 0;) {
        const uint32_t parent = parentOf(b);
        if (m_remap[b].use && parent && !m_remap[parent - 1].use)
            m_remap[parent - 1].use = 2;
        if (!m_remap[b].use)
            m_remap[b].transform = -1;
    }
    std::vector<uint32_t> stack;
    int32_t position = 0, transform = 0;
    for (uint32_t b = 0; b < count; ++b) {
        BoneRemap & bone = m_remap[b];
        if (!bone.use) {
            bone.position = bone.transform = -1;
            continue;
        }
        uint32_t noTransform = 0;
        if (bone.use == 1)
            bone.transform = transform++;
        else {
            bone.transform = -1;
            noTransform = NO_TRANSFORM_FLAG;
        }
        bone.position = position++;
        const uint32_t parent = parentOf(b);
        uint32_t pops = (uint32_t)stack.size();
        if (parent) {
            // Every kept bone's ancestors are kept, so the parent is on the stack.
            auto found = std::find(stack.rbegin(), stack.rend(), parent);
            ASSERT(found != stack.rend());
            pops = (uint32_t)(found - stack.rbegin());
        }
        stack.resize(stack.size() - pops);
        stack.push_back(b + 1);
        if (pops > MAX_POP_COUNT || stack.size() > MAX_POP_COUNT) {
            LogMsg(2, "Model %S: the skeleton nests too deep for the transform stack",
                CDisplayName(m_skeleton->m_name).text);
            return false;
        }
        bone.flags = (MdlU32(s.bones + 16 * b + 12) & 0xC0000000u) | noTransform | bone.actionPoints << 8 | pops;
        memcpy(bone.pivot, s.bones + 16 * b, 12);
    }
    m_transforms = (uint32_t)transform;
    m_finalPop = (int32_t)stack.size();
    return true;
}

//---------------------------------------------------------------------------
// Writing
//---------------------------------------------------------------------------
// A set's layers or texture entries with their combined paths; the argument keeps
// its blit slot only (the alternate-texture bit does not carry over).
template <class Entry>
void CopyEntries (const ComboSet & set, const Entry * from, Entry * to) {
    for (uint32_t i = 0; i < set.entryCount; ++i) {
        to[i] = from[i];
        to[i].texArg &= MDL_TEX_ARG_SLOT_MASK;
        to[i].texPathIndex = set.texIndex[i] | (set.pathWord[i] & ~MDL_TEX_PATH_MASK);
    }
}

void CCombination::WriteMaterials (CGeometry * target) {
    GeomData & d = target->d;
    CBlocks & blocks = target->m_blocks;
    d.textureNames = m_texPaths.Write(&blocks);
    d.materialFiles = m_mtlPaths.Write(&blocks);
    uint32_t layered = 0, layers = 0, binary = 0, binaryLayers = 0, constants = 0, refs = 0;
    for (const ComboSet & set : m_sets) {
        if (set.Empty())
            continue;
        const GeomData & sd = set.source->d;
        if (set.type == 0) {
            ++layered;
            layers += set.entryCount;
        }
        else {
            const BinaryMtl & mtl = sd.binary[set.material - sd.layeredCount];
            ++binary;
            binaryLayers += set.entryCount;
            constants += mtl.constCount;
            refs += mtl.refCount;
        }
    }
    d.layeredCount = layered;
    d.layerCount = layers;
    d.binaryCount = binary;
    d.binaryLayerCount = binaryLayers;
    d.constCount = constants;
    d.refCount = refs;
    d.layered = layered ? (LayeredMtl *)blocks.Alloc(sizeof(LayeredMtl) * layered) : nullptr;
    d.layers = layers ? (Layer *)blocks.Alloc(sizeof(Layer) * layers) : nullptr;
    d.binary = binary ? (BinaryMtl *)blocks.Alloc(sizeof(BinaryMtl) * binary) : nullptr;
    d.binaryLayers = binaryLayers ? (BinaryLayer *)blocks.Alloc(sizeof(BinaryLayer) * binaryLayers) : nullptr;
    d.constants = constants ? (Constant *)blocks.Alloc(sizeof(Constant) * constants) : nullptr;
    d.refs = refs ? (TrackRef *)blocks.Alloc(sizeof(TrackRef) * refs) : nullptr;
    // The number of distinct blit slots the kept materials sample stands in the one
    // texture-argument word of the geometry, for both kinds of material.
    uint32_t slots = 0;
    for (uint32_t bits = m_blitUsed; bits; bits &= bits - 1)
        ++slots;
    d.textureArgFlag = slots;

    uint32_t mtlIndex = 0, layerIndex = 0;
    for (ComboSet & set : m_sets) {
        if (set.Empty() || set.type != 0)
            continue;
        const GeomData & sd = set.source->d;
        const LayeredMtl & src = sd.layered[set.material];
        LayeredMtl & mtl = d.layered[mtlIndex];
        mtl = src;
        mtl.layerStart = layerIndex;
        mtl.colorTrack = 0;
        CopyEntries(set, sd.layers + src.layerStart, d.layers + layerIndex);
        layerIndex += set.entryCount;
        set.number = (int32_t)mtlIndex++;
    }
    uint32_t binIndex = 0, binLayer = 0, constIndex = 0, refIndex = 0;
    for (ComboSet & set : m_sets) {
        if (set.Empty() || set.type != COMBO_BINARY)
            continue;
        const GeomData & sd = set.source->d;
        const BinaryMtl & src = sd.binary[set.material - sd.layeredCount];
        BinaryMtl & mtl = d.binary[binIndex];
        mtl = src;
        mtl.amatIndex = set.amatIndex;
        mtl.layerStart = binLayer;
        mtl.constStart = constIndex;
        mtl.refStart = refIndex;
        mtl.colorTrack = 0;
        CopyEntries(set, sd.binaryLayers + src.layerStart, d.binaryLayers + binLayer);
        binLayer += set.entryCount;
        for (uint32_t i = 0; i < src.constCount; ++i) {
            d.constants[constIndex] = sd.constants[src.constStart + i];
            d.constants[constIndex++].track = 0;
        }
        for (uint32_t i = 0; i < src.refCount; ++i) {
            d.refs[refIndex] = sd.refs[src.refStart + i];
            d.refs[refIndex++].transform = 0;
        }
        set.number = (int32_t)(layered + binIndex++);
    }

    // Texture tracks: only those a kept layer or track reference names.
    SkelData & s = m_skeleton->d;
    std::vector<uint32_t> kept;
    for (uint32_t t = 0; t < s.texTrackCount; ++t) {
        const uint32_t hash = MdlU32(s.texTracks + 20 * t + 16);
        bool used = false;
        for (uint32_t i = 0; i < d.layerCount && !used; ++i)
            used = hash && d.layers[i].hash == hash;
        for (uint32_t i = 0; i < d.refCount && !used; ++i)
            used = hash && d.refs[i].hash == hash;
        bool first = true;
        for (uint32_t k : kept)
            first &= MdlU32(s.texTracks + 20 * k + 16) != hash;
        if (used && first)
            kept.push_back(t);
    }
    uint8_t * tracks = kept.empty() ? nullptr : (uint8_t *)m_skeleton->m_blocks.Alloc(20 * kept.size());
    const uint8_t ** keys = kept.empty() ? nullptr
                          : (const uint8_t **)m_skeleton->m_blocks.Alloc(sizeof(uint8_t *) * kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        memcpy(tracks + 20 * i, s.texTracks + 20 * kept[i], 20);
        keys[i] = s.texTrackKeys.items[kept[i]];
    }
    s.texTrackCount = (uint32_t)kept.size();
    s.texTracks = tracks;
    s.texTrackKeys.count = (uint32_t)kept.size();
    s.texTrackKeys.items = keys;
}

void CCombination::WriteMeshes (CGeometry * target) {
    GeomData & d = target->d;
    CBlocks & blocks = target->m_blocks;
    uint32_t meshes = 0;
    for (const ComboSet & set : m_sets)
        meshes += set.written ? 1 : 0;
    d.meshCount = meshes;
    d.meshes = meshes ? (Mesh *)blocks.Alloc(sizeof(Mesh) * meshes) : nullptr;
    uint32_t index = 0;
    for (ComboSet & set : m_sets) {
        if (!set.written)
            continue;
        for (SetMesh & merged : set.meshes)
            merged.vertexMap.assign(merged.mesh->vertexCount, 0);
        uint8_t * vertices = (uint8_t *)blocks.Alloc((uint64_t)set.written * set.vertexBytes);
        uint32_t next = 0;
        for (const Group & group : set.groups) {
            const uint32_t number = (uint32_t)group.number;
            for (uint32_t r : group.runs) {
                const Run & run = set.runs[r];
                SetMesh & merged = set.meshes[run.mesh];
                for (uint32_t v = 0; v < run.count; ++v) {
                    uint8_t * out = vertices + (size_t)next * set.vertexBytes;
                    memcpy(out, merged.mesh->vertices + (size_t)(run.first + v) * set.vertexBytes, set.vertexBytes);
                    memcpy(out + 12, &number, 4);
                    merged.vertexMap[run.first + v] = next;
                    if (run.seam >= 0) {
                        const SeamPoint & point = m_seams[(size_t)run.seam];
                        memcpy(out, point.position, 12);
                        memcpy(out + 16, point.normal, 12);
                        for (const auto & welded : m_cmds[run.cmd].welded)
                            set.meshes[welded.first].vertexMap[welded.second] = next;
                    }
                    ++next;
                }
            }
        }
        ASSERT(next == set.written);

        Mesh & mesh = d.meshes[index++];
        mesh.material = (uint32_t)set.number;
        mesh.vertexCount = set.written;
        mesh.fvf = set.fvf;
        mesh.vertices = vertices;
        for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
            uint16_t * indices = (uint16_t *)blocks.Alloc(2ull * set.indexCounts[level]);
            uint32_t at = 0;
            for (const SetMesh & merged : set.meshes) {
                const Mesh & src = *merged.mesh;
                for (uint32_t i = 0; i < src.indexCount[level]; ++i)
                    indices[at++] = (uint16_t)merged.vertexMap[src.indices[level][i]];
            }
            mesh.indexCount[level] = set.indexCounts[level];
            mesh.indices[level] = indices;
        }
        std::vector<uint32_t> counts, bones;
        for (const Group & group : set.groups) {
            if (group.number < 0)
                continue;
            counts.push_back(group.count);
            for (uint32_t i = 0; i < group.count; ++i) {
                ASSERT(m_remap[group.bones[i]].transform >= 0);
                bones.push_back((uint32_t)m_remap[group.bones[i]].transform);
            }
        }
        uint32_t * tables = (uint32_t *)blocks.Alloc(4 * (counts.size() + bones.size()));
        memcpy(tables, counts.data(), 4 * counts.size());
        memcpy(tables + counts.size(), bones.data(), 4 * bones.size());
        mesh.groupCount = (uint32_t)counts.size();
        mesh.boneCount = (uint32_t)bones.size();
        mesh.groups = tables;
        mesh.bones = tables + counts.size();
    }
}

void CCombination::WriteVisLists (CGeometry * target) {
    const SkelData & s = m_skeleton->d;
    const uint32_t tracks = s.visTracks.count;
    std::vector<std::vector<uint32_t>> lists(tracks);
    // The skeleton's own points carry their number after the merge, as the
    // attachment states are made from the merged list.
    for (uint32_t i = 0; i < m_points.size(); ++i) {
        const ActionPoint & point = m_points[i];
        if (point.emitter < 0 && point.key && point.track) {
            if (point.track > tracks) {
                LogMsg(2, "Model %S: attachment point on visibility track %u of %u",
                    CDisplayName(m_skeleton->m_name).text, point.track, tracks);
                continue;
            }
            lists[point.track - 1].insert(lists[point.track - 1].end(), { VIS_ATTACH, i });
        }
    }
    uint32_t mesh = 0, cloth = 0, cloud = 0;
    for (const ComboSet & set : m_sets) {
        const bool listed = set.track && set.track <= tracks;
        std::vector<uint32_t> * list = listed ? &lists[set.track - 1] : nullptr;
        if (set.written) {
            if (list)
                list->insert(list->end(), { VIS_MESH, mesh });
            ++mesh;
        }
        for (size_t i = 0; i < set.cloths.size(); ++i, ++cloth) {
            if (list)
                list->insert(list->end(), { VIS_CLOTH, cloth });
        }
        for (size_t i = 0; i < set.clouds.size(); ++i, ++cloud) {
            if (list)
                list->insert(list->end(), { VIS_CLOUD, cloud });
        }
    }
    GeomData & d = target->d;
    d.visLists = { 0, nullptr };
    if (!tracks)
        return;
    const uint8_t ** items = (const uint8_t **)target->m_blocks.Alloc(sizeof(uint8_t *) * tracks);
    for (uint32_t t = 0; t < tracks; ++t) {
        uint32_t * list = (uint32_t *)target->m_blocks.Alloc(4 * (1 + lists[t].size()));
        list[0] = (uint32_t)lists[t].size() / 2;
        memcpy(list + 1, lists[t].data(), 4 * lists[t].size());
        items[t] = (const uint8_t *)list;
    }
    d.visLists = { tracks, items };
}

void CCombination::WriteClouds (CGeometry * target) {
    Clouds & c = target->d.clouds;
    c = Clouds();
    uint32_t clouds = 0, emitters = 0, keys = 0;
    for (const ComboSet & set : m_sets) {
        for (const SetCloud & cloud : set.clouds) {
            ++clouds;
            emitters += (uint32_t)cloud.emitters.size();
            keys += MdlWord(cloud.source->d.clouds.clouds + 88 * cloud.cloud, 21);
        }
    }
    if (!clouds)
        return;
    CBlocks & blocks = target->m_blocks;
    uint8_t * block = (uint8_t *)blocks.Alloc(88ull * clouds + 80ull * emitters + 24ull * keys);
    uint8_t * cloudAt = block;
    uint8_t * emitterAt = block + 88ull * clouds;
    uint8_t * keyValues = emitterAt + 80ull * emitters;
    uint32_t * keyWords = (uint32_t *)(keyValues + 16ull * keys);
    uint32_t * keyKinds = keyWords + keys;
    uint32_t * firstKey = (uint32_t *)blocks.Alloc(4ull * clouds);
    std::vector<uint8_t> ownerOf, indexOf;
    uint32_t cloudIndex = 0, emitter = 0, key = 0;
    for (const ComboSet & set : m_sets) {
        for (const SetCloud & cloud : set.clouds) {
            const Clouds & src = cloud.source->d.clouds;
            uint8_t * out = cloudAt + 88ull * cloudIndex;
            memcpy(out, src.clouds + 88 * cloud.cloud, 88);
            const int32_t bone = MdlI32(out + 4);
            if (bone > 0) {
                const int32_t slot = m_remap[(uint32_t)bone].transform;
                memcpy(out + 4, &slot, 4);
            }
            const uint32_t material = (uint32_t)set.number;
            memcpy(out + 8, &material, 4);
            const uint32_t emitterCount = (uint32_t)cloud.emitters.size();
            memcpy(out + 80, &emitterCount, 4);
            for (uint32_t e : cloud.emitters) {
                uint8_t * em = emitterAt + 80ull * emitter;
                memcpy(em, src.emitters + 80ull * e, 80);
                const uint32_t point = m_emitterPoint[emitter];
                memcpy(em + 16, &point, 4);
                ownerOf.push_back((uint8_t)cloudIndex);
                ++emitter;
            }
            const uint32_t count = MdlWord(src.clouds + 88 * cloud.cloud, 21);
            const uint32_t first = src.firstKey[cloud.cloud];
            firstKey[cloudIndex] = key;
            memcpy(keyValues + 16ull * key, src.keyValues + 16ull * first, 16ull * count);
            memcpy(keyWords + key, src.keyWords + first, 4ull * count);
            memcpy(keyKinds + key, src.keyKinds + first, 4ull * count);
            key += count;
            ++cloudIndex;
        }
    }
    // The emitters by their key byte, each with its cloud and its place among that
    // cloud's emitters in the new order: the form the loader builds.
    std::vector<uint32_t> order(emitters);
    for (uint32_t e = 0; e < emitters; ++e)
        order[e] = e;
    std::stable_sort(order.begin(), order.end(),
        [&] (uint32_t a, uint32_t b) { return emitterAt[80ull * a + 16] < emitterAt[80ull * b + 16]; });
    uint8_t * sorted = (uint8_t *)blocks.Alloc(80ull * emitters);
    uint8_t * cloudOf = (uint8_t *)blocks.Alloc(emitters);
    uint8_t * indexIn = (uint8_t *)blocks.Alloc(emitters);
    std::vector<uint32_t> seen(clouds);
    for (uint32_t e = 0; e < emitters; ++e) {
        memcpy(sorted + 80ull * e, emitterAt + 80ull * order[e], 80);
        cloudOf[e] = ownerOf[order[e]];
        indexIn[e] = (uint8_t)seen[cloudOf[e]]++;
    }
    c.count = clouds;
    c.emitterCount = emitters;
    c.keyCount = keys;
    c.clouds = cloudAt;
    c.emitters = sorted;
    c.keyValues = keyValues;
    c.keyWords = keyWords;
    c.keyKinds = keyKinds;
    c.emitterCloud = cloudOf;
    c.emitterIndex = indexIn;
    c.firstKey = firstKey;
}

void CCombination::WriteCloths (CGeometry * target) {
    GeomData & d = target->d;
    uint32_t count = 0;
    for (const ComboSet & set : m_sets)
        count += (uint32_t)set.cloths.size();
    d.cloths = { 0, nullptr };
    if (!count)
        return;
    const uint8_t ** items = (const uint8_t **)target->m_blocks.Alloc(sizeof(uint8_t *) * count);
    uint32_t index = 0;
    for (const ComboSet & set : m_sets) {
        for (const SetCloth & cloth : set.cloths) {
            const ComboCloth c(cloth.record);
            uint8_t * copy = (uint8_t *)target->m_blocks.Alloc(c.bytes);
            memcpy(copy, cloth.record, c.bytes);
            const uint32_t material = (uint32_t)set.number;
            memcpy(copy + 8, &material, 4);
            const ComboCloth out(copy);
            for (uint32_t b = 0; b < c.bones; ++b) {
                const uint32_t slot = (uint32_t)m_remap[c.Word(c.groups + b)].transform;
                memcpy(copy + CLOTH_HEADER_BYTES + 4ull * (c.groups + b), &slot, 4);
            }
            for (uint32_t r = 0; r < c.records; ++r) {
                const uint32_t slot = (uint32_t)m_remap[MdlU32(c.Record(r))].transform;
                memcpy((uint8_t *)out.Record(r), &slot, 4);
            }
            items[index++] = copy;
        }
    }
    d.cloths = { count, items };
}

// Each kept bone {pivot, rewritten flags} with its own key-track block.
void RewriteBones (CSkeleton * skeleton, const std::vector<BoneRemap> & remap, uint32_t kept) {
    SkelData & s = skeleton->d;
    uint8_t * bones = kept ? (uint8_t *)skeleton->m_blocks.Alloc(16ull * kept) : nullptr;
    const uint8_t ** keys = kept ? (const uint8_t **)skeleton->m_blocks.Alloc(sizeof(uint8_t *) * kept) : nullptr;
    for (uint32_t b = 0; b < s.boneCount; ++b) {
        if (remap[b].position < 0)
            continue;
        uint8_t * out = bones + 16 * remap[b].position;
        memcpy(out, remap[b].pivot, 12);
        memcpy(out + 12, &remap[b].flags, 4);
        keys[remap[b].position] = s.boneKeys.items[b];
    }
    s.bones = bones;
    s.boneCount = kept;
    s.boneKeys = { kept, keys };
}

void RewriteDeformers (CSkeleton * skeleton, const std::vector<BoneRemap> & remap) {
    SkelData & s = skeleton->d;
    if (!s.deformers.count)
        return;
    const uint8_t ** items = (const uint8_t **)skeleton->m_blocks.Alloc(sizeof(uint8_t *) * s.deformers.count);
    for (uint32_t i = 0; i < s.deformers.count; ++i) {
        const uint8_t * set = s.deformers.items[i];
        const uint32_t bones = MdlWord(set, 3);
        uint8_t * copy = (uint8_t *)skeleton->m_blocks.Alloc(16 + 4ull * bones);
        memcpy(copy, set, 16 + 4ull * bones);
        for (uint32_t b = 0; b < bones; ++b) {
            const uint32_t bone = MdlWord(set, 4 + b);
            const uint32_t number = bone && bone <= remap.size() && remap[bone - 1].position >= 0
                                  ? (uint32_t)remap[bone - 1].position + 1 : 0;
            memcpy(copy + 16 + 4 * b, &number, 4);
        }
        items[i] = copy;
    }
    s.deformers.items = items;
}

void CCombination::WriteSkeleton () {
    SkelData & s = m_skeleton->d;
    uint8_t * points = m_points.empty() ? nullptr : (uint8_t *)m_skeleton->m_blocks.Alloc(24 * m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i) {
        const ActionPoint & point = m_points[i];
        const uint32_t words[6] = { point.key, 0, 0, 0, point.bone, point.track };
        memcpy(points + 24 * i, words, 24);
        memcpy(points + 24 * i + 4, point.position, 12);
    }
    s.attachPoints = points;
    s.attachCount = (uint32_t)m_points.size();
    uint32_t kept = 0;
    for (const BoneRemap & bone : m_remap)
        kept += bone.position >= 0 ? 1 : 0;
    RewriteBones(m_skeleton, m_remap, kept);
    RewriteDeformers(m_skeleton, m_remap);
    s.finalPop = (int32_t)((uint32_t)s.finalPop & ~0xFFu) | m_finalPop;
    for (unsigned i = 0; i < m_skeleton->m_lineage.Count(); ++i) {
        CSkeleton * kin = m_skeleton->m_lineage[i];
        RewriteBones(kin, m_remap, kept);
        RewriteDeformers(kin, m_remap);
    }
}

void CCombination::Write (CGeometry * target) {
    WriteMaterials(target);
    WriteMeshes(target);
    WriteVisLists(target);
    WriteClouds(target);
    WriteCloths(target);
    WriteSkeleton();
    GeomData & d = target->d;
    d.lightCount = 0;
    d.lightnings = Lightnings();
    d.streakCount = d.segmentCount = 0;
    if (d.geometryFlags & MODEL_GEOMETRY_FLAG_UNBOUND)
        d.boneNeed = m_transforms;
}

// Whether a pruned bone list can stand for every skeleton of the lineage.
bool LineageMatches (const CSkeleton * skeleton) {
    for (unsigned i = 0; i < skeleton->m_lineage.Count(); ++i) {
        const CSkeleton * kin = skeleton->m_lineage[i];
        if (kin->d.boneCount != skeleton->d.boneCount) {
            LogMsg(2, "Model %S: lineage skeleton '%S' has %u bones, the skeleton %u: nothing combined",
                CDisplayName(skeleton->m_name).text, CDisplayName(kin->m_name).text, kin->d.boneCount,
                skeleton->d.boneCount);
            return false;
        }
    }
    return true;
}

} // namespace

//===========================================================================
// Exported
//===========================================================================
void MdlCombine::Combine (CGeometry * target, CSkeleton * skeleton, unsigned count, CGeometry * const sources[],
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t out[]) {
    GeomData & d = target->d;
    d.modelSignature = skeleton->d.modelSignature;
    d.visSignature = skeleton->d.visSignature;
    const uint32_t startFlags = d.geometryFlags;
    std::vector<bool> leftOut(count, false);
    if (!LineageMatches(skeleton))
        leftOut.assign(count, true);

    // Each pass either combines every part still in, or names one more to leave out.
    for (unsigned pass = 0; pass <= count; ++pass) {
        CCombination combination(skeleton, blitTexs);
        uint32_t flags = startFlags;
        combination.Gather(count, sources, &leftOut, &flags);
        const uint32_t drop = combination.Build();
        if (drop != CCombination::NO_INDEX) {
            ASSERT(drop < count && !leftOut[drop]);
            leftOut[drop] = true;
            continue;
        }
        if (!combination.PruneBones()) {
            leftOut.assign(count, true);
            break;
        }
        d.geometryFlags = flags;
        d.classFlags = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (!leftOut[i])
                d.classFlags |= sources[i]->d.classFlags;
        }
        combination.Write(target);
        break;
    }
    for (unsigned i = 0; out && i < count; ++i)
        out[i] = leftOut[i] ? 0 : sources[i]->d.classFlags;
}

} // namespace IModel
