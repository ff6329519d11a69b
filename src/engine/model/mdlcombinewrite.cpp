// The composite combination's results (see mdlcombine_local.h): the merged materials,
// meshes, visibility lists, clouds and cloths written into the target geometry, and the
// pruned skeleton rewritten into push/pop form. Game thread only.
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcombine_local.h"

namespace IModel {
namespace Combine {

//---------------------------------------------------------------------------
// Writing
//---------------------------------------------------------------------------
// A set's layers or texture entries with their combined paths; the argument keeps
// its blit slot only (the alternate-texture bit does not carry over).
template <class Entry>
void CopyEntries (const ComboSet & set, const Entry * from, Entry * to) {
    // The source entries must be the run belonging to the set's own material, as entryCount of
    // them are read from the given pointer on.
    for (uint32_t i = 0; i < set.entryCount; ++i) {
        to[i] = from[i];
        to[i].texArg &= MDL_TEX_ARG_SLOT_MASK;
        // The bits under the mask become the index into the combined path table, while the bits
        // outside it come from the set's recorded word.
        to[i].texPathIndex = set.texIndex[i] | (set.pathWord[i] & ~MDL_TEX_PATH_MASK);
    }
}

// One pass counts so that the arrays can be allocated at their final size, then one pass per kind
// of material fills them. It also gives each non-empty set its number, which WriteMeshes,
// WriteClouds and WriteCloths store as the material index, so it has to run before them.
void CCombination::WriteMaterials (CGeometry * target) {
    GeomData & d = target->d;
    CBlocks & blocks = target->m_blocks;
    // Both tables go out whole and in their gathered order, so the indices the sets already hold
    // stay valid without another remap.
    d.textureNames = m_texPaths.Write(&blocks);
    d.materialFiles = m_mtlPaths.Write(&blocks);
    uint32_t layered = 0, layers = 0, binary = 0, binaryLayers = 0, constants = 0, refs = 0;
    for (const ComboSet & set : m_sets) {
        // The fill passes below skip empty sets by the same test. If the two ever differed, the
        // fill would run past the arrays sized here or leave records unwritten.
        if (set.Empty())
            continue;
        const GeomData & sd = set.source->d;
        if (set.type == 0) {
            ++layered;
            layers += set.entryCount;
        }
        else {
            // A part numbers its layered materials first and its binary ones after them, so the
            // layered count comes off to index the binary array.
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
    // Each step clears the lowest set bit, so the loop runs once per used slot: 1011 becomes 1010,
    // then 1000, then 0, which gives 3.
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
        // The whole record is copied first and then the fields that refer to positions in the
        // source part are replaced, so the assignments have to follow the copy.
        mtl = src;
        mtl.layerStart = layerIndex;
        mtl.colorTrack = 0;
        CopyEntries(set, sd.layers + src.layerStart, d.layers + layerIndex);
        layerIndex += set.entryCount;
        // Layered sets are numbered from 0 in set order, which is also their place in d.layered.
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
            // The constants of one material stay consecutive from the constStart set above. Their
            // track is cleared in the copy, just as the material's color track is.
            d.constants[constIndex] = sd.constants[src.constStart + i];
            d.constants[constIndex++].track = 0;
        }
        for (uint32_t i = 0; i < src.refCount; ++i) {
            d.refs[refIndex] = sd.refs[src.refStart + i];
            d.refs[refIndex++].transform = 0;
        }
        // Binary numbers continue after the layered ones, keeping the layout the source parts use.
        // With 3 layered and 2 binary sets the binary ones become 3 and 4, wherever they stand in
        // m_sets.
        set.number = (int32_t)(layered + binIndex++);
    }

    // Texture tracks: only those a kept layer or track reference names.
    SkelData & s = m_skeleton->d;
    std::vector<uint32_t> kept;
    // This scan reads the combined layers and references, so it must come after both fill passes.
    // A track record is 20 bytes with its hash in the last word, and a hash of 0 never counts as
    // used. Tracks hashed 7, 0, 7, 9 with layers naming 7 and 9 keep the first and the last.
    for (uint32_t t = 0; t < s.texTrackCount; ++t) {
        const uint32_t hash = MdlU32(s.texTracks + 20 * t + 16);
        bool used = false;
        for (uint32_t i = 0; i < d.layerCount && !used; ++i)
            used = hash && d.layers[i].hash == hash;
        for (uint32_t i = 0; i < d.refCount && !used; ++i)
            used = hash && d.refs[i].hash == hash;
        bool first = true;
        // Of several tracks with the same hash the earliest is kept, since a later one finds its
        // hash already in the list.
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
        // The key block itself is not copied; the new table points at the same data as the old
        // one.
        keys[i] = s.texTrackKeys.items[kept[i]];
    }
    // The skeleton's fields change only now because the loops above still read the old records and
    // keys through them.
    s.texTrackCount = (uint32_t)kept.size();
    s.texTracks = tracks;
    s.texTrackKeys.count = (uint32_t)kept.size();
    s.texTrackKeys.items = keys;
}

// Each set with vertices becomes one mesh. Vertices are copied group by group and each source
// vertex's new number is noted in vertexMap; the index lists are then rewritten through those
// maps. The set's written and indexCounts must already be final, as they size the blocks.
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
        // The maps of all the set's meshes are sized before any run is copied, because a seam run
        // also writes into the maps of other meshes in the set.
        for (SetMesh & merged : set.meshes)
            merged.vertexMap.assign(merged.mesh->vertexCount, 0);
        uint8_t * vertices = (uint8_t *)blocks.Alloc((uint64_t)set.written * set.vertexBytes);
        uint32_t next = 0;
        // Going through the groups in order puts the vertices of one group next to each other. If
        // the first group has runs of 3 and 2 vertices and the second a run of 4, they are
        // numbered 0 to 2, 3 to 4 and 5 to 8.
        for (const Group & group : set.groups) {
            const uint32_t number = (uint32_t)group.number;
            for (uint32_t r : group.runs) {
                const Run & run = set.runs[r];
                SetMesh & merged = set.meshes[run.mesh];
                for (uint32_t v = 0; v < run.count; ++v) {
                    uint8_t * out = vertices + (size_t)next * set.vertexBytes;
                    // Source and combined vertices are copied with the set's one stride, so all
                    // meshes merged into a set must share its vertex layout.
                    memcpy(out, merged.mesh->vertices + (size_t)(run.first + v) * set.vertexBytes, set.vertexBytes);
                    // The word after the 12-byte position holds the group number. The source's own
                    // number means nothing in the merged mesh, so it is overwritten after the
                    // copy.
                    memcpy(out + 12, &number, 4);
                    merged.vertexMap[run.first + v] = next;
                    // A seam vertex takes the position and normal stored for its seam point
                    // instead of those of its source mesh, so that each set writing this point
                    // ends up with the same values there.
                    if (run.seam >= 0) {
                        const SeamPoint & point = m_seams[(size_t)run.seam];
                        memcpy(out, point.position, 12);
                        memcpy(out + 16, point.normal, 12);
                        // Welded vertices are not copied; they are mapped to the one just written.
                        // If vertex 40 of mesh 2 is welded to new vertex 17, each index 40 of that
                        // mesh becomes 17 below.
                        for (const auto & welded : m_cmds[run.cmd].welded)
                            set.meshes[welded.first].vertexMap[welded.second] = next;
                    }
                    ++next;
                }
            }
        }
        ASSERT(next == set.written);

        Mesh & mesh = d.meshes[index++];
        // The number WriteMaterials gave this set.
        mesh.material = (uint32_t)set.number;
        mesh.vertexCount = set.written;
        mesh.fvf = set.fvf;
        mesh.vertices = vertices;
        // Each level joins the index lists of the source meshes in set order. The vertex maps
        // serve all levels, as the levels index the same vertices.
        for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
            uint16_t * indices = (uint16_t *)blocks.Alloc(2ull * set.indexCounts[level]);
            uint32_t at = 0;
            for (const SetMesh & merged : set.meshes) {
                const Mesh & src = *merged.mesh;
                // The narrowing loses nothing while a set stays within MAX_COMBINED_VERTICES,
                // whose highest vertex number is 65535.
                for (uint32_t i = 0; i < src.indexCount[level]; ++i)
                    indices[at++] = (uint16_t)merged.vertexMap[src.indices[level][i]];
            }
            mesh.indexCount[level] = set.indexCounts[level];
            mesh.indices[level] = indices;
        }
        std::vector<uint32_t> counts, bones;
        for (const Group & group : set.groups) {
            // Groups without a number get no table entry. The others are listed in group order, so
            // a group's number has to equal its place among the numbered ones, or vertices would
            // pick up another group's bones.
            if (group.number < 0)
                continue;
            counts.push_back(group.count);
            for (uint32_t i = 0; i < group.count; ++i) {
                ASSERT(m_remap[group.bones[i]].transform >= 0);
                // The table holds transform slots, not skeleton bone numbers, so a bone named by a
                // group must have been given a slot when the skeleton was pruned.
                bones.push_back((uint32_t)m_remap[group.bones[i]].transform);
            }
        }
        // One block holds the counts and then the bones. Groups of 2 and 1 bones give 2, 1 and
        // then three slots, with mesh.bones pointing at the third word.
        uint32_t * tables = (uint32_t *)blocks.Alloc(4 * (counts.size() + bones.size()));
        memcpy(tables, counts.data(), 4 * counts.size());
        memcpy(tables + counts.size(), bones.data(), 4 * bones.size());
        mesh.groupCount = (uint32_t)counts.size();
        mesh.boneCount = (uint32_t)bones.size();
        mesh.groups = tables;
        mesh.bones = tables + counts.size();
    }
}

// Builds one list per visibility track of {kind, number} pairs. The numbers are counted here again
// rather than looked up, so the walk over the sets must match the order in which the other writers
// place meshes, cloths and clouds.
void CCombination::WriteVisLists (CGeometry * target) {
    const SkelData & s = m_skeleton->d;
    const uint32_t tracks = s.visTracks.count;
    std::vector<std::vector<uint32_t>> lists(tracks);
    // The skeleton's own points carry their number after the merge, as the
    // attachment states are made from the merged list.
    for (uint32_t i = 0; i < m_points.size(); ++i) {
        const ActionPoint & point = m_points[i];
        // Points that belong to emitters are not listed, nor are those with a zero key or track.
        // Track numbers start at 1, with 0 meaning none.
        if (point.emitter < 0 && point.key && point.track) {
            // A track beyond the skeleton's count has no list to go into, so the point is logged
            // and passed over; it still keeps its number i.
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
        // A set with no track, or one out of range, is put on no list, but the counters below
        // still advance for it so that later numbers stay right.
        const bool listed = set.track && set.track <= tracks;
        std::vector<uint32_t> * list = listed ? &lists[set.track - 1] : nullptr;
        // The same test as in WriteMeshes, since a set without vertices has no mesh number to
        // count.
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
        // A list is its number of pairs followed by the pairs: mesh 2 and cloud 0 give the words
        // 2, 0, 2, 2, 0. A track that nothing uses still gets a list, holding just a 0.
        uint32_t * list = (uint32_t *)target->m_blocks.Alloc(4 * (1 + lists[t].size()));
        list[0] = (uint32_t)lists[t].size() / 2;
        memcpy(list + 1, lists[t].data(), 4 * lists[t].size());
        items[t] = (const uint8_t *)list;
    }
    d.visLists = { tracks, items };
}

// Copies the gathered clouds with their emitters and keys into one block, then makes a second,
// sorted copy of the emitters with two byte tables that lead back to their clouds. The first pass
// must count exactly what the second one writes.
void CCombination::WriteClouds (CGeometry * target) {
    Clouds & c = target->d.clouds;
    c = Clouds();
    uint32_t clouds = 0, emitters = 0, keys = 0;
    for (const ComboSet & set : m_sets) {
        for (const SetCloud & cloud : set.clouds) {
            ++clouds;
            emitters += (uint32_t)cloud.emitters.size();
            // The last word of an 88-byte cloud record is its number of keys.
            keys += MdlWord(cloud.source->d.clouds.clouds + 88 * cloud.cloud, 21);
        }
    }
    if (!clouds)
        return;
    CBlocks & blocks = target->m_blocks;
    // A key takes 24 bytes, split over three arrays: 16 of values, 4 of word and 4 of kind. With 2
    // clouds, 3 emitters and 5 keys the emitters start at 176, the values at 416, the words at 496
    // and the kinds at 516, and the block ends at 536.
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
            // A positive bone number is replaced by its transform slot; zero and negative values
            // stay as they are.
            if (bone > 0) {
                const int32_t slot = m_remap[(uint32_t)bone].transform;
                memcpy(out + 4, &slot, 4);
            }
            const uint32_t material = (uint32_t)set.number;
            memcpy(out + 8, &material, 4);
            const uint32_t emitterCount = (uint32_t)cloud.emitters.size();
            // The count follows the gathered emitter list rather than the source record, so it
            // matches the emitters copied just below.
            memcpy(out + 80, &emitterCount, 4);
            for (uint32_t e : cloud.emitters) {
                uint8_t * em = emitterAt + 80ull * emitter;
                memcpy(em, src.emitters + 80ull * e, 80);
                // m_emitterPoint is indexed by a running number over all clouds, so sets, clouds
                // and emitters must be visited here in the order that table was built for.
                const uint32_t point = m_emitterPoint[emitter];
                memcpy(em + 16, &point, 4);
                ownerOf.push_back((uint8_t)cloudIndex);
                ++emitter;
            }
            const uint32_t count = MdlWord(src.clouds + 88 * cloud.cloud, 21);
            // A source cloud's keys are consecutive from its firstKey entry, and the same index
            // applies to all three key arrays.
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
    // The byte compared is the low byte of the point number stored above. The stable sort leaves
    // emitters with equal bytes in gathered order: points 5, 2, 5 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
        [&] (uint32_t a, uint32_t b) { return emitterAt[80ull * a + 16] < emitterAt[80ull * b + 16]; });
    uint8_t * sorted = (uint8_t *)blocks.Alloc(80ull * emitters);
    uint8_t * cloudOf = (uint8_t *)blocks.Alloc(emitters);
    uint8_t * indexIn = (uint8_t *)blocks.Alloc(emitters);
    std::vector<uint32_t> seen(clouds);
    for (uint32_t e = 0; e < emitters; ++e) {
        memcpy(sorted + 80ull * e, emitterAt + 80ull * order[e], 80);
        cloudOf[e] = ownerOf[order[e]];
        // Counts up per cloud as the sorted emitters go by. If the sorted emitters belong to
        // clouds 0, 1, 0, their places are 0, 0, 1.
        indexIn[e] = (uint8_t)seen[cloudOf[e]]++;
    }
    c.count = clouds;
    c.emitterCount = emitters;
    c.keyCount = keys;
    c.clouds = cloudAt;
    // The sorted copy is the one handed out; the unsorted emitters in the block served as the
    // sort's input.
    c.emitters = sorted;
    c.keyValues = keyValues;
    c.keyWords = keyWords;
    c.keyKinds = keyKinds;
    c.emitterCloud = cloudOf;
    c.emitterIndex = indexIn;
    c.firstKey = firstKey;
}

// Copies each cloth record whole and patches its material and bone words in the copy, leaving the
// source part's record unchanged. The order over sets and cloths is the one WriteVisLists counts
// by.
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
            // A second view, laid over the copy, gives record addresses inside it, while the bones
            // are still read from the source.
            const ComboCloth out(copy);
            // The bone words stand after the group words. With 2 groups and 3 bones, words 2 to 4
            // are turned into transform slots and words 0 and 1 stay.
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
    // The remap is indexed by this skeleton's old bone numbers, so it needs an entry for each of
    // its bones.
    SkelData & s = skeleton->d;
    uint8_t * bones = kept ? (uint8_t *)skeleton->m_blocks.Alloc(16ull * kept) : nullptr;
    const uint8_t ** keys = kept ? (const uint8_t **)skeleton->m_blocks.Alloc(sizeof(uint8_t *) * kept) : nullptr;
    for (uint32_t b = 0; b < s.boneCount; ++b) {
        if (remap[b].position < 0)
            continue;
        // Bones land at their new position, not in the order they are read, so the positions of
        // the kept bones must run from 0 to kept - 1 without gaps or repeats.
        uint8_t * out = bones + 16 * remap[b].position;
        memcpy(out, remap[b].pivot, 12);
        memcpy(out + 12, &remap[b].flags, 4);
        keys[remap[b].position] = s.boneKeys.items[b];
    }
    // The old arrays and count drive the loop above, so they are replaced after it.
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
        // A deformer set has a 16-byte header whose last word is the number of bone words that
        // follow.
        const uint32_t bones = MdlWord(set, 3);
        uint8_t * copy = (uint8_t *)skeleton->m_blocks.Alloc(16 + 4ull * bones);
        memcpy(copy, set, 16 + 4ull * bones);
        for (uint32_t b = 0; b < bones; ++b) {
            const uint32_t bone = MdlWord(set, 4 + b);
            // Bone words count from 1, with 0 for none. A word of 5 names bone 4; if that bone now
            // stands at position 2 the word becomes 3, and if it was dropped it becomes 0. The
            // list keeps its length, so the other entries do not move.
            const uint32_t number = bone && bone <= remap.size() && remap[bone - 1].position >= 0
                                  ? (uint32_t)remap[bone - 1].position + 1 : 0;
            memcpy(copy + 16 + 4 * b, &number, 4);
        }
        items[i] = copy;
    }
    s.deformers.items = items;
}

// Writes the merged attachment points in the order of m_points, whose indices the visibility lists
// and emitters already hold, then renumbers the bones of this skeleton and of its lineage.
void CCombination::WriteSkeleton () {
    SkelData & s = m_skeleton->d;
    uint8_t * points = m_points.empty() ? nullptr : (uint8_t *)m_skeleton->m_blocks.Alloc(24 * m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i) {
        const ActionPoint & point = m_points[i];
        // The three zeros only hold the place of the position, which the second copy puts in at
        // byte 4.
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
    // Only the low byte takes the new pop count and the higher bits are kept: 0x1203 with a final
    // pop of 5 becomes 0x1205. The value must therefore fit in a byte.
    s.finalPop = (int32_t)((uint32_t)s.finalPop & ~0xFFu) | m_finalPop;
    // The lineage skeletons are rewritten with the same remap and kept count, so their bones must
    // be numbered as this skeleton's were. Keeping them in step leaves one bone position meaning
    // the same bone in all of them.
    for (unsigned i = 0; i < m_skeleton->m_lineage.Count(); ++i) {
        CSkeleton * kin = m_skeleton->m_lineage[i];
        RewriteBones(kin, m_remap, kept);
        RewriteDeformers(kin, m_remap);
    }
}

// WriteMaterials comes first because the mesh, cloud and cloth writers store the set numbers it
// assigns.
void CCombination::Write (CGeometry * target) {
    WriteMaterials(target);
    WriteMeshes(target);
    WriteVisLists(target);
    WriteClouds(target);
    WriteCloths(target);
    WriteSkeleton();
    GeomData & d = target->d;
    // Lights, lightnings and streaks are not among the things a set gathers, so the target's are
    // cleared rather than left from before.
    d.lightCount = 0;
    d.lightnings = Lightnings();
    d.streakCount = d.segmentCount = 0;
    // Without the flag the target's boneNeed is left as it was.
    if (d.geometryFlags & MODEL_GEOMETRY_FLAG_UNBOUND)
        d.boneNeed = m_transforms;
}

} // namespace Combine
} // namespace IModel
