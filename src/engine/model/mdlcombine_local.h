// What the composite combination's files share: its limits, the records of the sets,
// seams and bones it gathers, and the combination itself (CCombination; mdlcombine.cpp
// gathers and builds, mdlcombinewrite.cpp writes the results). Not for other modules.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>
#include "base/os/win32/ospath.h"
#include "engine/model/mdlmtl_local.h"

namespace IModel {
namespace Combine {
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

inline uint32_t RotateLeft3 (uint32_t h) {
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
void PartPath (const CGeometry * part, const wchar_t path[], wchar_t out[PATH_CHARS]);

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
    // transform stack or lists a bone after its parent's subtree closed.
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

} // namespace Combine
} // namespace IModel
