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
#include "engine/model/mdlcombine_local.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"

namespace IModel {
namespace Combine {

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
    // A material index counts the layered materials first and the binary ones after them: with 3
    // layered materials, index 4 is binary[1]. Everything here is checked against the part's own
    // tables, because FindComboSet later follows the same layer, texture and material file indices
    // without checking them again.
    if (m < d.layeredCount) {
        const LayeredMtl & mtl = d.layered[m];
        // The two kinds have different limits: exactly COMBO_MAX_ENTRIES entries is refused for a
        // layered material but accepted for a binary one below.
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
    // The subtraction cannot wrap, because an index below layeredCount has already returned above.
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

// Returns null for a part that passes, otherwise a phrase that Gather puts into its log line. Only
// the first broken rule is reported. Build and CopyRuns later index bones, groups and seams
// straight from the part's data, so a rule relaxed here has to be handled there.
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
        // A visibility list is a count followed by pairs of type and index, so entry e sits at
        // words 1 + 2e and 2 + 2e; entry 2, for example, at words 5 and 6.
        for (uint32_t e = 0; e < MdlWord(list, 0); ++e) {
            const uint32_t type = MdlWord(list, 1 + 2 * e), index = MdlWord(list, 2 + 2 * e);
            // Each type is held against its own table. VIS_ATTACH passes with any index, since
            // Gather stores no track for it, while any other type fails. Gather writes its track
            // arrays with these indices unchecked, so an index equal to the count must already
            // fail here.
            if (type == VIS_MESH ? index >= d.meshCount : type == VIS_CLOUD ? index >= d.clouds.count
                : type == VIS_CLOTH ? index >= d.cloths.count : type != VIS_ATTACH)
                return type == VIS_LIGHT ? "unsupported visobject" : "a visibility entry it cannot name";
        }
    }
    // Every material of the part is checked, including one that no mesh, cloud or cloth refers to.
    for (uint32_t m = 0; m < d.layeredCount + d.binaryCount; ++m) {
        if (const char * broken = CheckMaterial(d, m))
            return broken;
    }
    for (uint32_t c = 0; c < d.clouds.count; ++c) {
        const uint8_t * cloud = d.clouds.clouds + 88 * c;
        // Written as a negated comparison so that a NaN is refused along with the negative values;
        // a plain test for less than zero would let it through.
        if (!(MdlWordF(cloud, 4) >= 0))
            return "a cloud of negative scale";
        // The bone is read as signed first: zero and negative values skip the range check, and
        // Build likewise marks a cloud's bone as used only when it is above zero.
        if (MdlI32(cloud + 4) > 0 && MdlWord(cloud, 1) >= bones)
            return "a cloud on a bone the skeleton lacks";
    }
    for (uint32_t e = 0; e < d.clouds.emitterCount; ++e) {
        // An emitter that belongs to no cloud is not checked, because Gather picks up emitters
        // only through the cloud they name.
        if (d.clouds.emitterCloud[e] != MDL_NO_CLOUD && MdlWord(d.clouds.emitters + 80ull * e, 0) >= bones)
            return "an emitter on a bone the skeleton lacks";
    }
    for (uint32_t c = 0; c < d.cloths.count; ++c) {
        const ComboCloth cloth(d.cloths.items[c]);
        // The sum is kept in 64 bits so that many groups cannot wrap it round to a matching total.
        uint64_t named = 0;
        for (uint32_t g = 0; g < cloth.groups; ++g) {
            const uint32_t n = cloth.Word(g);
            if (!n || n > MAX_TRANSFORM_IDS)
                return "a cloth group of more than four bones";
            named += n;
        }
        // Build steps through the bone words by adding up the group sizes, so the sizes must add
        // up to exactly the bone count. Groups of 2 and 1 bones need a bone count of 3; their
        // bones then follow the two size words, at words 2 to 4.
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
        // CopyRuns reads the position at byte 0, the group word at byte 12 and the normal at byte
        // 16 of each vertex, which is why these three fields must be present.
        const uint32_t need = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
        if ((mesh.fvf & need) != need || (mesh.fvf & GR_FVF_DIFFUSE))
            return "a mesh format without position, group and normal or with diffuse colour";
        for (uint32_t b = 0; b < mesh.boneCount; ++b) {
            if (mesh.bones[b] >= bones)
                return "a mesh bone the skeleton lacks";
        }
        const uint32_t vertexBytes = GrFvfGetVertexBytes(mesh.fvf);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            // The group word indexes groupOf in CopyRuns, and that array has exactly groupCount
            // entries.
            if (MdlU32(mesh.vertices + (size_t)v * vertexBytes + 12) >= mesh.groupCount)
                return "a vertex of a group the mesh lacks";
        }
        for (uint32_t s = 0; s < mesh.seamCount; ++s) {
            const uint32_t vertex = MdlU32(mesh.seams + 12 * s);
            // A seam record is 12 bytes: the vertex, then the two numbers that identify the seam
            // point. The vertices must rise strictly, so 4, 9, 9 fails at the third record.
            // CopyRuns relies on this, as it moves one cursor through the seams alongside the
            // vertices and would miss one that came late or twice.
            if (vertex >= mesh.vertexCount || (s && vertex <= MdlU32(mesh.seams + 12 * (s - 1))))
                return "seams out of order";
        }
    }
    return nullptr;
}

//===========================================================================
// The combination
//===========================================================================
//---------------------------------------------------------------------------
// Materials
//---------------------------------------------------------------------------
uint32_t CCombination::ResolvePath (const CGeometry * part, uint32_t partIndex, uint32_t pathWord, uint32_t texArg) {
    // The slot in the low bits of texArg decides how the path is found. For a slot below
    // MODEL_NUM_TEX_BLITIDS the first material to ask settles the path for the whole composite,
    // and later parts get that index whatever path they name themselves. Any other slot looks up
    // the part's own path.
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

// The full comparison behind the hash lookup in FindComboSet. Two materials share a set only when
// type, visibility track, entry count and the compared state all agree, so the same material on
// two different tracks stays in two sets.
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
            // Both the texture index within the composite and the part's raw path word have to
            // agree. The raw word carries the position in the part's own table as well as the bits
            // outside MDL_TEX_PATH_MASK.
            if (a.texIndex[i] != b.texIndex[i] || a.pathWord[i] != b.pathWord[i]
                || (la.texArg & MDL_TEX_ARG_SLOT_MASK) != (lb.texArg & MDL_TEX_ARG_SLOT_MASK)
                || la.texFlags != lb.texFlags || la.texArray != lb.texArray || la.hash != lb.hash
                || la.texOp != lb.texOp)
                return false;
        }
        return true;
    }
    const BinaryMtl & ma = da.binary[a.material - da.layeredCount], & mb = db.binary[b.material - db.layeredCount];
    // The constant and reference counts must be equal before the loops below, which take their
    // bounds from the first material and index the second one with them.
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

// Returns the index in m_sets of the set for this material and track, creating it if needed, or -1
// if the material is to be dropped because one of its blit slots has no texture. Clouds, cloths
// and meshes all go through here, so they land in the same set when material and track match.
int32_t CCombination::FindComboSet (const CGeometry * part, uint32_t partIndex, uint32_t material, uint32_t track) {
    const GeomData & d = part->d;
    ComboSet set;
    set.source = part;
    set.material = material;
    set.track = track;
    // The flag is read from m_flags, which Gather has already joined with the flags of the part
    // being looked up.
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
        // All entries are tested for an empty slot before any is resolved. ResolvePath registers
        // paths and can settle a slot's path for the composite, which a dropped material must not
        // do.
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
        // The hash starts from the index within the composite rather than the part's own
        // amatIndex. It only narrows the search, and Same makes the decision, so leaving a field
        // out of it costs time but not correctness.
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
    // The hash is read back from the stored element because the local set has just been moved
    // from.
    m_setIndex.emplace(m_sets.back().hash, (uint32_t)m_sets.size() - 1);
    return (int32_t)m_sets.size() - 1;
}

//---------------------------------------------------------------------------
// Gathering
//---------------------------------------------------------------------------
void CCombination::Gather (unsigned count, CGeometry * const sources[], std::vector<bool> * out,
    uint32_t * geometryFlags) {
    // Fills m_sets from the parts still in. The flags start from the caller's value and go back to
    // it joined with those of each accepted part. A part that fails a check here is marked in out,
    // which Combine keeps between passes, so it is checked and logged only once.
    m_flags = *geometryFlags;
    for (unsigned p = 0; p < count; ++p) {
        if ((*out)[p])
            continue;
        const CGeometry * part = sources[p];
        const GeomData & d = part->d;
        // A part made for another model or another visibility layout is left out without a log
        // line. The check comes first because the tracks and bone numbers of the part are
        // meaningful only against this skeleton.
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
                // Tracks are numbered from one, so list 0 gives track 1 and zero remains for an
                // object that no list names.
                const uint8_t track = (uint8_t)(l + 1);
                if (type == VIS_MESH)
                    meshTrack[index] = track;
                else if (type == VIS_CLOUD)
                    cloudTrack[index] = track;
                else if (type == VIS_CLOTH)
                    clothTrack[index] = track;
            }
        }
        // The flags must join before the lookups below, since FindComboSet consults m_flags to
        // decide whether materials with empty blit slots are dropped.
        m_flags |= d.geometryFlags;
        for (uint32_t c = 0; c < d.clouds.count; ++c) {
            const int32_t s = FindComboSet(part, p, MdlWord(d.clouds.clouds + 88 * c, 2), cloudTrack[c]);
            if (s < 0)
                continue;
            SetCloud cloud = { p, part, c, {} };
            // Collects the cloud's emitters in the order of their emitterIndex, starting at 0 and
            // stopping at the first number not found: indices 0, 1 and 3 yield two emitters. If
            // two emitters carry the same index, the earlier one in the table is taken.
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
            // The set may already exist because of a cloud or cloth, which have no vertex format;
            // its first mesh therefore fixes the format. Every later mesh must match it exactly,
            // because CopyRuns applies one vertex size and one texture coordinate offset to the
            // whole set.
            if (set.meshes.empty()) {
                set.fvf = mesh.fvf;
                set.vertexBytes = GrFvfGetVertexBytes(mesh.fvf);
            }
            else if (set.fvf != mesh.fvf) {
                // Only this mesh is skipped; the rest of the part stays in the composite, and out
                // is not changed.
                LogMsg(2, "Model %S: a mesh of '%S' left out of the composite: its format differs from its material's",
                    CDisplayName(m_skeleton->m_name).text, CDisplayName(part->m_name).text);
                continue;
            }
            SetMesh merged;
            merged.part = p;
            // The set keeps a pointer into the part's own mesh, so the parts must stay alive and
            // unchanged until the combination is finished.
            merged.mesh = &mesh;
            set.meshes.push_back(std::move(merged));
            // This is the total before welding. Build works out the number actually written, which
            // is smaller wherever seam vertices are welded.
            set.sourceVertices += mesh.vertexCount;
            for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level)
                set.indexCounts[level] += mesh.indexCount[level];
            // Parts are taken in ascending order, so this ends as the highest part with a mesh in
            // the set, the one Build names when the set grows past a limit.
            set.lastPart = p;
        }
    }
    *geometryFlags = m_flags;
}

//---------------------------------------------------------------------------
// Groups, copy runs and seams
//---------------------------------------------------------------------------
uint32_t CCombination::FindGroup (ComboSet * set, const uint32_t bones[], uint32_t count) {
    // Returns the index of the group with exactly these bones, adding it if it is new. An index
    // stays valid because groups are only ever appended; a group that falls out of use simply gets
    // no number.
    ASSERT(count && count <= MAX_TRANSFORM_IDS);
    Group group = {};
    group.count = count;
    memcpy(group.bones, bones, 4 * count);
    // Sorting makes the order of the bones irrelevant: {7, 2} and {2, 7} give the same hash and
    // the same group. Repeated bones are not removed, so {2, 2} is a different group from {2}.
    std::sort(group.bones, group.bones + count);
    for (uint32_t i = 0; i < count; ++i)
        group.hash = RotateLeft3(group.hash ^ group.bones[i]);
    auto range = set->groupIndex.equal_range(group.hash);
    for (auto it = range.first; it != range.second; ++it) {
        const Group & known = set->groups[it->second];
        if (known.count == count && !memcmp(known.bones, group.bones, 4 * count))
            return it->second;
    }
    // Stays -1 until Build hands out numbers, and for good if the group ends up with neither
    // vertices nor a cloth.
    group.number = -1;
    set->groups.push_back(std::move(group));
    set->groupIndex.emplace(set->groups.back().hash, (uint32_t)set->groups.size() - 1);
    return (uint32_t)set->groups.size() - 1;
}

// Cuts the set's vertices into runs that can be copied in one go. Ten vertices of one group with a
// seam at vertex 4 become the run 0 to 3, the seam vertex on its own, and the run 5 to 9. Build
// must have filled groupOf beforehand. Plain runs mark their bones as used; seam vertices do not,
// which leaves SkinSeams to choose their bones.
void CCombination::CopyRuns (uint32_t s) {
    ComboSet & set = m_sets[s];
    // The size of a vertex with only the fields of the low eight format bits, taken as the offset
    // where the texture coordinates begin.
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
            // The cursor is enough to recognise a seam vertex because CheckPart has made sure that
            // the seams are in ascending vertex order.
            if (seam < mesh.seamCount && MdlU32(mesh.seams + 12 * seam) == v) {
                const uint32_t a = MdlU32(mesh.seams + 12 * seam + 4), b = MdlU32(mesh.seams + 12 * seam + 8);
                ++seam;
                uint32_t point = NO_INDEX;
                // Seam points are shared by all sets, which is how meshes of different materials
                // find each other along a seam. The sum is just a lookup key: the pairs (1, 4) and
                // (2, 3) both give 5 and are told apart by the comparison below.
                auto range = m_seamIndex.equal_range(a + b);
                for (auto it = range.first; it != range.second && point == NO_INDEX; ++it) {
                    if (m_seams[it->second].a == a && m_seams[it->second].b == b)
                        point = it->second;
                }
                if (point == NO_INDEX) {
                    SeamPoint created = {};
                    created.a = a;
                    created.b = b;
                    // The first vertex to reach a point supplies its position and normal; later
                    // ones add their groups but leave these values alone.
                    memcpy(created.position, vertex, 12);
                    memcpy(created.normal, vertex + 16, 12);
                    m_seams.push_back(std::move(created));
                    point = (uint32_t)m_seams.size() - 1;
                    m_seamIndex.emplace(a + b, point);
                }
                // The group is recorded for every seam vertex, even one about to be welded away,
                // because SkinSeams needs the bones of all parts that meet here.
                m_seams[point].groups.push_back({ s, groupIndex });
                uint32_t joined = NO_INDEX;
                for (uint32_t c : m_seams[point].cmds) {
                    const SeamCmd & cmd = m_cmds[c];
                    // Welding stays within a set, since another set writes its own vertices. The
                    // first command that fits is taken.
                    if (cmd.set != s || joined != NO_INDEX)
                        continue;
                    const Run & writer = set.runs[cmd.run];
                    const uint8_t * other = set.meshes[writer.mesh].mesh->vertices + (size_t)writer.first * bytes;
                    bool near = true;
                    // Each float from uvStart to the end of the vertex must lie within
                    // SEAM_UV_WELD. The comparison is against the command's original vertex and
                    // not against others already welded to it, so small differences cannot add up
                    // along a chain. With nothing after uvStart, vertices of the same point and
                    // set weld outright.
                    for (uint32_t at = uvStart; at + 4 <= bytes && near; at += 4)
                        near = std::fabs(MdlF32(vertex + at) - MdlF32(other + at)) <= SEAM_UV_WELD;
                    if (near)
                        joined = c;
                }
                if (joined != NO_INDEX) {
                    // A welded vertex gets no run of its own, so it adds nothing to the written
                    // vertex count.
                    m_cmds[joined].welded.push_back({ m, v });
                }
                else {
                    // The run and its command refer to each other by index: the run takes the
                    // number the command is about to get, then the command takes the number of the
                    // run just added. The two pushes must stay in this order and next to each
                    // other.
                    set.runs.push_back({ m, v, 1, (int32_t)point, (uint32_t)m_cmds.size() });
                    m_cmds.push_back({ s, (uint32_t)set.runs.size() - 1, groupIndex, {} });
                    m_seams[point].cmds.push_back((uint32_t)m_cmds.size() - 1);
                    set.groups[groupIndex].runs.push_back((uint32_t)set.runs.size() - 1);
                    set.groups[groupIndex].flags |= GROUP_HAS_VERTICES;
                }
                ++v;
                continue;
            }
            // A plain run may reach up to the next seam vertex but not include it. As v itself is
            // not a seam vertex, stop lies beyond v and the run holds at least one vertex.
            const uint32_t stop = seam < mesh.seamCount ? MdlU32(mesh.seams + 12 * seam) : mesh.vertexCount;
            uint32_t end = v + 1;
            // The raw group word is compared, so two mesh groups that map to the same group of the
            // set still start separate runs.
            while (end < stop && MdlU32(mesh.vertices + (size_t)end * bytes + 12) == groupWord)
                ++end;
            Group & group = set.groups[groupIndex];
            for (uint32_t i = 0; i < group.count; ++i)
                MarkUsed(group.bones[i]);
            // A point of -1 marks a plain run, as opposed to the single vertex of a seam.
            set.runs.push_back({ m, v, end - v, -1, 0 });
            group.runs.push_back((uint32_t)set.runs.size() - 1);
            group.flags |= GROUP_HAS_VERTICES;
            v = end;
        }
    }
}

// Gives all vertices written for a seam point the same bones, so that the meeting meshes move
// together there. The bones are the union of those in the meeting groups, limited to bones already
// in use: where {2, 7} meets {7, 9} and nothing uses 9, the result is {2, 7}. It has to run after
// CopyRuns has handled every set, or bones used by a later set would be missed.
void CCombination::SkinSeams () {
    for (SeamPoint & point : m_seams) {
        uint32_t bones[MAX_TRANSFORM_IDS];
        uint32_t count = 0;
        for (const auto & ref : point.groups) {
            const Group & group = m_sets[ref.first].groups[ref.second];
            for (uint32_t i = 0; i < group.count; ++i) {
                const uint32_t bone = group.bones[i];
                // Skips bones that nothing else uses, so a seam alone does not keep a bone in the
                // skeleton, and skips bones already collected.
                if (!m_remap[bone].use || std::find(bones, bones + count, bone) != bones + count)
                    continue;
                // Bones are taken in the order the meeting vertices were recorded; once
                // MAX_TRANSFORM_IDS are held, further ones are logged and ignored.
                if (count < MAX_TRANSFORM_IDS)
                    bones[count++] = bone;
                else
                    LogMsg(2, "too many seam groups for combine");
            }
        }
        // When none of the bones is in use, the vertices still need something to move with. All
        // bones of the meeting groups are then marked as used and the commands keep their original
        // groups. Points handled later see these marks.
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
            // The reference is taken only after FindGroup, which may append to set.groups and so
            // move its elements.
            Group & old = set.groups[cmd.group];
            old.runs.erase(std::find(old.runs.begin(), old.runs.end(), cmd.run));
            // A group that loses its last run must lose the flag too, otherwise Build would number
            // it and count it against the group limit. GROUP_CLOTH is untouched, so a group that a
            // cloth needs survives.
            if (old.runs.empty())
                old.flags &= ~GROUP_HAS_VERTICES;
            set.groups[target].runs.push_back(cmd.run);
            set.groups[target].flags |= GROUP_HAS_VERTICES;
            cmd.group = target;
        }
    }
}

// Turns the gathered sets into groups, runs and attachment points. Returns NO_INDEX on success, or
// the index of a part to leave out, after which this object is of no further use and Combine
// starts again with a fresh one. It must follow Gather and come before PruneBones, which reads the
// use marks made here.
uint32_t CCombination::Build () {
    m_remap.assign(m_skeleton->d.boneCount, BoneRemap());
    for (ComboSet & set : m_sets) {
        for (const SetCloth & cloth : set.cloths) {
            const ComboCloth c(cloth.record);
            // The cloth's words hold one size per group and then the bones of all groups in
            // sequence, so the bones begin at word c.groups.
            uint32_t at = c.groups;
            for (uint32_t g = 0; g < c.groups; ++g) {
                const uint32_t n = c.Word(g);
                uint32_t bones[MAX_TRANSFORM_IDS];
                for (uint32_t i = 0; i < n; ++i) {
                    bones[i] = c.Word(at + i);
                    MarkUsed(bones[i]);
                }
                // The flag gets the group a number even though no copied vertex refers to it.
                set.groups[FindGroup(&set, bones, n)].flags |= GROUP_CLOTH;
                at += n;
            }
            for (uint32_t r = 0; r < c.records; ++r) {
                const uint32_t bone = MdlU32(c.Record(r));
                MarkUsed(bone);
                // Each collider record follows a single bone, which becomes a group of its own
                // unless the set already has it.
                set.groups[FindGroup(&set, &bone, 1)].flags |= GROUP_CLOTH;
            }
        }
        for (SetMesh & merged : set.meshes) {
            const Mesh & mesh = *merged.mesh;
            merged.groupOf.resize(mesh.groupCount);
            uint32_t at = 0;
            for (uint32_t g = 0; g < mesh.groupCount; ++g) {
                // Maps the mesh's group number to the set's. The bones are not marked as used
                // here: a mesh group that no vertex refers to should not keep its bones, so
                // CopyRuns does the marking when it meets vertices.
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
    // All sets are cut into runs before any seam is skinned, because seam points span sets and
    // SkinSeams depends on the finished use marks.
    for (uint32_t s = 0; s < m_sets.size(); ++s)
        CopyRuns(s);
    SkinSeams();

    // Group numbers and the written vertex counts; a merged mesh past either limit
    // leaves out the latest part that added to it.
    for (ComboSet & set : m_sets) {
        int32_t next = 0;
        set.written = 0;
        for (Group & group : set.groups) {
            // Numbers are consecutive over the groups that are needed: if the second of three
            // groups was emptied by SkinSeams, the others get 0 and 1 and it keeps -1.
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
            // Without meshes there are no written vertices, so only cloth groups can have gone
            // past the limit and the list of cloths is not empty.
            return set.meshes.empty() ? set.cloths.back().part : set.lastPart;
        }
    }
    // An index has to fit into MDL_TEX_PATH_MASK, so MDL_TEX_PATH_MASK + 1 paths are the most
    // allowed. The part named is the one behind the first index that no longer fits.
    if (m_texPaths.Count() > MDL_TEX_PATH_MASK + 1) {
        LogMsg(2, "Model %S: part left out of the composite: more than %u texture paths",
            CDisplayName(m_skeleton->m_name).text, MDL_TEX_PATH_MASK + 1);
        return m_texPaths.PartOf(MDL_TEX_PATH_MASK + 1);
    }
    uint32_t clouds = 0;
    for (const ComboSet & set : m_sets) {
        for (const SetCloud & cloud : set.clouds) {
            // The count stays below MDL_NO_CLOUD, so no cloud number can be mistaken for the mark
            // of an emitter without a cloud.
            if (++clouds >= MDL_NO_CLOUD) {
                LogMsg(2, "Model %S: part left out of the composite: too many clouds",
                    CDisplayName(m_skeleton->m_name).text);
                return cloud.part;
            }
        }
    }
    // This has to come after SkinSeams. It gives bones that merely carry points a use of 2, and
    // SkinSeams would accept any used bone for skinning, although PruneBones gives such a bone no
    // transform.
    const uint32_t crowded = GatherActionPoints();
    if (crowded != NO_INDEX)
        return crowded;
    return NO_INDEX;
}

//---------------------------------------------------------------------------
// Attachment points and bones
//---------------------------------------------------------------------------
uint32_t CCombination::GatherActionPoints () {
    // Collects the skeleton's attachment points and the emitters of the gathered clouds into one
    // list ordered by bone. Returns NO_INDEX, or the part whose emitter no longer fits on its
    // bone.
    const SkelData & s = m_skeleton->d;
    m_points.clear();
    // With this flag set the skeleton's own attachment points are not carried over, and only
    // emitters provide points.
    if (!(m_flags & MODEL_GEOMETRY_FLAG_DROP_EMPTY_BLITS)) {
        for (uint32_t i = 0; i < s.attachCount; ++i) {
            const uint8_t * p = s.attachPoints + 24 * i;
            ActionPoint point = { MdlWord(p, 0), { MdlWordF(p, 1), MdlWordF(p, 2), MdlWordF(p, 3) }, MdlWord(p, 4),
                                  MdlWord(p, 5), -1, NO_INDEX };
            // CheckPart covers the bones named by the parts, not those named by the skeleton's own
            // attachment points, so the range is checked here and a bad point is skipped.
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
                // Emitters are numbered in the order of this walk over sets, clouds and emitters,
                // and m_emitterPoint is indexed by that number. Code that uses the table must
                // count in the same order.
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
            // The skeleton's points come first in the list and so take the room on a bone before
            // emitters do. A surplus point of the skeleton is dropped, but a cloud cannot lose an
            // emitter, so its whole part is named to be left out.
            if (point.emitter >= 0)
                return point.part;
            continue;
        }
        ++bone.actionPoints;
        kept.push_back(point);
    }
    m_points.swap(kept);
    for (const ActionPoint & point : m_points) {
        // A use of 2 keeps the bone in the skeleton without a transform number; a bone that is
        // already in use keeps its mark.
        if (!m_remap[point.bone].use)
            m_remap[point.bone].use = 2;
    }
    // The sort puts the points of one bone next to each other, matching the per-bone count in
    // actionPoints. It is stable so that points on the same bone keep their order.
    std::stable_sort(m_points.begin(), m_points.end(),
        [] (const ActionPoint & a, const ActionPoint & b) { return a.bone < b.bone; });
    // Filled after the sort because it holds final positions: if emitter 0 sits on bone 5 and
    // emitter 1 on bone 2, with no other points, the table becomes {1, 0}.
    m_emitterPoint.assign((size_t)emitter, 0);
    for (uint32_t i = 0; i < m_points.size(); ++i) {
        if (m_points[i].emitter >= 0)
            m_emitterPoint[(size_t)m_points[i].emitter] = i;
    }
    return NO_INDEX;
}

// Chooses the bones to keep and works out each one's new position, transform number and flag word.
// Returns false if the skeleton cannot be written in push/pop form, and Combine then leaves out
// every part. It needs the use marks and point counts of a Build that returned NO_INDEX.
bool CCombination::PruneBones () {
    const SkelData & s = m_skeleton->d;
    const uint32_t count = s.boneCount;
    const auto parentOf = [&] (uint32_t bone) {
        // Parents are stored counting from one, with zero for a root, so a parent value of 3 means
        // bone 2.
        const uint32_t parent = s.bones[16 * bone + 12];
        // A parent must come before its child; any other number makes the bone a root.
        return parent && parent - 1 < bone ? parent : 0;
    };
    // Running from the last bone to the first lets one pass keep whole chains, since a parent
    // comes before its child. If only bone 2 of the chain 0, 1, 2 is in use, it marks bone 1,
    // which then marks bone 0. Ancestors kept this way get a use of 2.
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
        // Transform numbers count only the bones with a use of 1, while positions count every kept
        // bone, so the two drift apart after the first bone kept without a transform.
        if (bone.use == 1)
            bone.transform = transform++;
        else {
            bone.transform = -1;
            noTransform = NO_TRANSFORM_FLAG;
        }
        bone.position = position++;
        const uint32_t parent = parentOf(b);
        // The stack holds the open chain from the root to the previous kept bone, counted from one
        // like the parents. A root closes all of it; another bone closes what lies above its
        // parent. With bones 2 and 3 both children of 1, the stack is {1, 2} when 3 arrives, so it
        // pops 1 and leaves {1, 3}.
        uint32_t pops = (uint32_t)stack.size();
        if (parent) {
            // Every kept bone's ancestors are kept, so the parent is on the stack unless
            // the file lists its bones out of depth-first order (a sibling's subtree
            // closed the parent's): push/pop form cannot express that.
            auto found = std::find(stack.rbegin(), stack.rend(), parent);
            if (found == stack.rend()) {
                LogMsg(2, "Model %S: bone %u follows a closed subtree of its parent %u: nothing combined",
                    CDisplayName(m_skeleton->m_name).text, b, parent - 1);
                return false;
            }
            pops = (uint32_t)(found - stack.rbegin());
        }
        stack.resize(stack.size() - pops);
        stack.push_back(b + 1);
        // The depth is limited as well as the pops, because whatever is still open after the last
        // bone becomes m_finalPop, a pop like the others.
        if (pops > MAX_POP_COUNT || stack.size() > MAX_POP_COUNT) {
            LogMsg(2, "Model %S: the skeleton nests too deep for the transform stack",
                CDisplayName(m_skeleton->m_name).text);
            return false;
        }
        // The top two bits come from the source bone; the pop count fills the lowest bits and the
        // number of points starts at bit 8. Three points and one pop give 0x301 before the other
        // flags are added.
        bone.flags = (MdlU32(s.bones + 16 * b + 12) & 0xC0000000u) | noTransform | bone.actionPoints << 8 | pops;
        memcpy(bone.pivot, s.bones + 16 * b, 12);
    }
    m_transforms = (uint32_t)transform;
    m_finalPop = (int32_t)stack.size();
    return true;
}

// Whether a pruned bone list can stand for every skeleton of the lineage.
bool LineageMatches (const CSkeleton * skeleton) {
    for (unsigned i = 0; i < skeleton->m_lineage.Count(); ++i) {
        const CSkeleton * kin = skeleton->m_lineage[i];
        // Only the bone counts are compared; parents and pivots are not looked at.
        if (kin->d.boneCount != skeleton->d.boneCount) {
            LogMsg(2, "Model %S: lineage skeleton '%S' has %u bones, the skeleton %u: nothing combined",
                CDisplayName(skeleton->m_name).text, CDisplayName(kin->m_name).text, kin->d.boneCount,
                skeleton->d.boneCount);
            return false;
        }
    }
    return true;
}

} // namespace Combine

using Combine::CCombination;
using Combine::LineageMatches;

//===========================================================================
// Exported
//===========================================================================
void MdlCombine::Combine (CGeometry * target, CSkeleton * skeleton, unsigned count, CGeometry * const sources[],
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t out[]) {
    GeomData & d = target->d;
    d.modelSignature = skeleton->d.modelSignature;
    d.visSignature = skeleton->d.visSignature;
    // Every pass starts again from these flags, so the flags of a part that is dropped later do
    // not stay in the result. The target's own flags are replaced only once a pass succeeds.
    const uint32_t startFlags = d.geometryFlags;
    std::vector<bool> leftOut(count, false);
    if (!LineageMatches(skeleton))
        leftOut.assign(count, true);

    // Each pass either combines every part still in, or names one more to leave out.
    for (unsigned pass = 0; pass <= count; ++pass) {
        // A new object for each pass, because the sets, the path tables and the blit paths settled
        // by a dropped part must not carry over.
        CCombination combination(skeleton, blitTexs);
        uint32_t flags = startFlags;
        combination.Gather(count, sources, &leftOut, &flags);
        const uint32_t drop = combination.Build();
        if (drop != CCombination::NO_INDEX) {
            // The part named must still be in. Naming one already left out would repeat the same
            // pass and use up the count that ends the loop.
            ASSERT(drop < count && !leftOut[drop]);
            leftOut[drop] = true;
            continue;
        }
        if (!combination.PruneBones()) {
            // The skeleton is at fault here and not a single part, so another pass would not help.
            // The loop ends without calling Write.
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
    // The caller may pass null for out. A part that was left out reports 0, the others report
    // their own class flags.
    for (unsigned i = 0; out && i < count; ++i)
        out[i] = leftOut[i] ? 0 : sources[i]->d.classFlags;
}

} // namespace IModel
