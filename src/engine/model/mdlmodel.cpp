// Model instances: creation from a file name, the build that turns a file's two
// records into a graphics model with its clouds, cloths, lightnings, streaks, lights
// and build-time sounds, composite models rebuilt from several geometry files, and
// destruction. A build that the graphics core refuses a part of shows the placeholder.
#include <cmath>
#include "engine/model/model_local.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"

namespace IModel {

namespace {

const unsigned PATH_CHARS      = 260;
const float    PLACEHOLDER_RADIUS = 36;
const float    PLACEHOLDER_LOW    = -72;
const uint32_t PLACEHOLDER_RINGS  = 4;
const uint32_t BUILD_SOUND_FLAGS  = 0x811;
// As the last time in the spawn table, this value makes MdlBuildModel spawn that entry when the
// build ends.
const uint32_t SPAWN_AT_BUILD     = 0x7FFFFFFF;
// BuildCloth asks for GR_CLOTH_NORMALIZE when the device lacks this capability bit.
const uint32_t DEV_CAPS_CLOTH_NORMALS = 0x80;

// MdlCreateInstance raises the count and the destructor of CModel lowers it. Reaching 0 lets the
// unused files go. There is no lock around it.
unsigned s_liveInstances;

// A file's name as log lines show it: an archive file's path is no text of its own.
struct CDisplayName {
    // Meant as a temporary inside a log call: the text lives until the end of the full expression,
    // which is as long as the call needs it.
    explicit CDisplayName (const wchar_t name[]) { ModelFileDisplayName(name, text, PATH_CHARS); }
    wchar_t text[PATH_CHARS];
};

float Infinity () {
    return HUGE_VALF;
}

// The number (index + 1) of the track of a section whose key is given, 0 when none.
uint32_t TrackNumber (const Items & tracks, uint32_t key) {
    // The first match counts. Since 0 means none, users take 1 off again before they index the
    // section, as in items[track - 1].
    for (uint32_t i = 0; i < tracks.count; ++i) {
        if (MdlWord(tracks.items[i], 0) == key)
            return i + 1;
    }
    return 0;
}

// Index of the texture track with the hash, 0 when none.
uint32_t TexTrackIndex (const SkelData & s, uint32_t hash) {
    // A hash that is not found gives the same answer as the first track. Records are 20 bytes,
    // with the flags at byte 12 and the hash at byte 16.
    for (uint32_t i = 0; i < s.texTrackCount; ++i) {
        if (MdlU32(s.texTracks + 20 * i + 16) == hash)
            return i;
    }
    return 0;
}

// Times and values of a track in seconds and as given.
void TrackSeconds (const uint8_t * track, uint32_t valueBytes, TArray<float> * times, TArray<uint32_t> * values) {
    // The count is word 1, the times start at byte 8 and the values follow the last time. With 3
    // keys the times lie at 8, 12 and 16 and the values from 20 on. A stored time of 150000
    // becomes 1.5 seconds.
    const uint32_t n = MdlWord(track, 1);
    times->SetCount(n);
    values->SetCount(n);
    for (uint32_t k = 0; k < n; ++k) {
        (*times)[k] = (float)MdlI32(track + 8 + 4 * k) / 100000.0f;
        // Cleared for each key, so a value shorter than four bytes has zeros in the rest. Of a
        // longer one only the first four bytes are taken.
        uint32_t value = 0;
        memcpy(&value, track + 8 + 4 * n + valueBytes * k, valueBytes < 4 ? valueBytes : 4);
        (*values)[k] = value;
    }
}

void Close (HHandle handle) {
    HandleCloseSafe(handle);
}

template <class H>
void CloseAll (TArray<H> * handles) {
    for (unsigned i = 0; i < handles->Count(); ++i)
        Close((HHandle)(*handles)[i]);
    handles->Clear();
}

//===========================================================================
// Geometry binding and geosets, once per geometry
//===========================================================================
// A part bound to no bone (-1) takes the slot after the bones, which the build keeps
// at the placement.
uint32_t BoneOf (const CGeometry * g, uint32_t bone) {
    return bone == 0xFFFFFFFF ? g->d.boneNeed : bone;
}

// Resolves the keys and hashes of the geometry into track numbers of this skeleton. It runs once,
// and the results lie in the geometry, so every later instance of it uses the tracks found here. A
// change to the track order of the skeleton would make them point at the wrong tracks.
void BindGeometry (CGeometry * g, CSkeleton * skeleton) {
    GeomData & d = g->d;
    const SkelData & s = skeleton->d;
    const uint32_t T = s.texTrackCount;
    const uint32_t layers = d.layerCount;
    // The layers are spread into one array per field. The changes to slots and flags below go to
    // these copies and leave d.layers as loaded.
    TArray<uint32_t> * tables[] = { &g->m_layerTexArg, &g->m_layerTexFlags, &g->m_layerHash, &g->m_layerAnimSlot,
        &g->m_layerTexOp, &g->m_layerPath };
    for (TArray<uint32_t> * table : tables)
        table->SetCount(layers);
    g->m_layerTexArray.SetCount(layers);
    for (uint32_t i = 0; i < layers; ++i) {
        const Layer & layer = d.layers[i];
        g->m_layerTexArg[i] = layer.texArg;
        g->m_layerTexFlags[i] = layer.texFlags;
        g->m_layerTexArray[i] = layer.texArray;
        g->m_layerHash[i] = layer.hash;
        g->m_layerAnimSlot[i] = 0;
        g->m_layerTexOp[i] = layer.texOp;
        g->m_layerPath[i] = layer.texPathIndex;
    }
    // The slots are set to null below, so handles already there would be lost.
    ASSERT(!g->m_baseTexs.Count());
    g->m_baseTexs.SetCount(d.textureNames.count);
    for (uint32_t i = 0; i < d.textureNames.count; ++i)
        g->m_baseTexs[i] = nullptr;

    for (uint32_t m = 0; m < d.layeredCount; ++m)
        d.layered[m].colorTrack = d.layered[m].colorKey ? TrackNumber(s.colorTracks, d.layered[m].colorKey) : 0;
    for (uint32_t m = 0; m < d.binaryCount; ++m)
        d.binary[m].colorTrack = d.binary[m].colorKey ? TrackNumber(s.colorTracks, d.binary[m].colorKey) : 0;

    // Texture transform slots after the T tracks: the identity takes T when it is reserved, and
    // the projection takes the next one. With 4 tracks the projection is slot 5 with a reserved
    // identity and slot 4 without. MdlBuildModel fills the slots in this same order.
    const bool identity = (d.geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) != 0;
    for (uint32_t i = 0; i < layers; ++i) {
        if (g->m_layerHash[i])
            g->m_layerAnimSlot[i] = TexTrackIndex(s, g->m_layerHash[i]);
        if (g->m_layerTexArray[i] >= 0)
            continue;
        // A layer without a transform of its own is sent to the projection slot and gets the flag,
        // so that the slot is used.
        if (!(g->m_layerTexFlags[i] & GR_TEXFLAG_TRANSFORM)) {
            g->m_layerAnimSlot[i] = identity ? T + 1 : T;
            g->m_layerTexFlags[i] |= GR_TEXFLAG_TRANSFORM;
        }
        else if (g->m_layerAnimSlot[i] < T) {
            // This writes into the skeleton's own data, not into a copy, so the mark is seen by
            // everything that uses the same track records. The memcpy calls avoid asking for word
            // alignment.
            uint8_t * track = s.texTracks + 20 * g->m_layerAnimSlot[i];
            const uint32_t flags = MdlU32(track + 12) | 0x20000000;
            memcpy(track + 12, &flags, 4);
        }
        else
            LogMsg(2, "Model %S: layer %u names texture track %u of %u", CDisplayName(g->m_name).text, i,
                g->m_layerAnimSlot[i], T);
    }

    for (uint32_t c = 0; c < d.constCount; ++c) {
        Constant & constant = d.constants[c];
        if (!constant.trackKey)
            continue;
        // Two flag bits tell which track table the key belongs to. The number stored means nothing
        // without them, since each table counts from 1.
        switch (constant.flags & 0x6) {
            case 0x0: constant.track = TrackNumber(s.vectorTracks, constant.trackKey); break;
            case 0x4: constant.track = TrackNumber(s.colorTracks, constant.trackKey); break;
            case 0x2: constant.track = TrackNumber(s.floatTracks, constant.trackKey); break;
            default:  constant.track = TrackNumber(s.byteTracks, constant.trackKey); break;
        }
    }
    // A reference with a hash follows a texture track. One without takes slot T, or T + 1 when its
    // low flag bit is set and the identity is reserved.
    for (uint32_t r = 0; r < d.refCount; ++r) {
        TrackRef & ref = d.refs[r];
        if (ref.hash)
            ref.transform = TexTrackIndex(s, ref.hash);
        else
            ref.transform = (ref.flags & 0x1) && identity ? T + 1 : T;
    }
    g->m_bound = true;
}

// Makes one geoset per mesh and detail level, stored level by level: with 3 meshes, mesh 1 at
// level 2 is entry 2 * 3 + 1 = 7. The first meshCount entries are therefore the finest level,
// which BuildParts uses. A refused mesh leaves null entries and the other meshes are still tried.
bool BuildGeosets (CGeometry * g) {
    const GeomData & d = g->d;
    g->m_geosets.SetCount(MODEL_GEOSET_LEVELS * d.meshCount);
    for (unsigned i = 0; i < g->m_geosets.Count(); ++i)
        g->m_geosets[i] = nullptr;
    bool built = true;
    TArray<uint32_t> bones;
    for (uint32_t i = 0; i < d.meshCount; ++i) {
        const Mesh & mesh = d.meshes[i];
        bones.SetCount(mesh.boneCount);
        for (uint32_t b = 0; b < mesh.boneCount; ++b)
            bones[b] = BoneOf(g, mesh.bones[b]);
        HGrGeoset finest = GrGeosetCreateGrouped(mesh.vertexCount, mesh.fvf, mesh.vertices, mesh.indexCount[0],
            mesh.indices[0], mesh.groupCount, mesh.groups, mesh.boneCount, bones.Ptr(), 0);
        // The entries after the first start as null, so a refused finest level leaves the whole
        // row null and the loop below does not run.
        HGrGeoset levels[MODEL_GEOSET_LEVELS] = { finest };
        for (unsigned level = 1; finest && level < MODEL_GEOSET_LEVELS; ++level) {
            // An index count equal to that of the level before is taken to mean the same indices,
            // and the geoset is shared by a duplicate handle. Otherwise a new index list is put on
            // the finest level's geoset.
            levels[level] = mesh.indexCount[level] == mesh.indexCount[level - 1]
                ? (HGrGeoset)HandleDuplicate((HHandle)levels[level - 1])
                : GrGeosetCreateWithIndices(finest, mesh.indexCount[level], mesh.indices[level], 0);
        }
        for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
            g->m_geosets[level * d.meshCount + i] = levels[level];
            built &= levels[level] != nullptr;
        }
    }
    return built;
}

//===========================================================================
// Components
//===========================================================================
struct Component {
    // Also carries clouds, cloths, lightnings and streaks, cast to a geoset handle. The position
    // in the parts array becomes the submodel number.
    HGrGeoset geometry;
    uint32_t  material;
};

// Makes the clouds from 88-byte records and then adds their emitters. Each cloud enters m_clouds
// in file order, so the file's cloud indices are valid there. On a refusal the clouds made so far
// stay in the array and MdlBuildModel closes them through CloseParts.
bool BuildClouds (CModel * model, TArray<Component> * parts) {
    const CGeometry * g = model->m_geom;
    const SkelData & s = model->m_skel->d;
    const Clouds & c = g->d.clouds;
    for (uint32_t i = 0; i < c.count; ++i) {
        const uint8_t * r = c.clouds + 88 * i;
        HGrCloud cloud = GrCloudCreate(BoneOf(g, MdlWord(r, 1)), MdlWordF(r, 4),
            { MdlWordF(r, 7), MdlWordF(r, 8), MdlWordF(r, 9) }, { MdlWordF(r, 10), MdlWordF(r, 11), MdlWordF(r, 12) },
            MdlWordF(r, 6), MdlWordF(r, 13), MdlWordF(r, 14), 0, nullptr, MdlWord(r, 0));
        if (!cloud)
            return false;
        model->m_clouds.Add(cloud);
        parts->Add({ (HGrGeoset)cloud, MdlWord(r, 2) });
        TArray<float> times;
        TArray<uint32_t> values;
        // A key whose track is missing is logged and the cloud goes on without a scale ramp; it
        // does not fail the build.
        if (const uint32_t key = MdlWord(r, 3)) {
            const uint32_t track = TrackNumber(s.scaleTracks, key);
            if (track) {
                TrackSeconds(s.scaleTracks.items[track - 1], 4, &times, &values);
                GrCloudSetScaleRamp(cloud, times.Count(), times.Ptr(), (const float *)values.Ptr());
            }
            else
                LogMsg(2, "%S: missing cloud scale anim", CDisplayName(g->m_name).text);
        }
        // The cloud's slice of the key table: its obstacle planes.
        const uint32_t first = c.firstKey[i], keys = MdlWord(r, 21);
        if (keys) {
            // Each key is a plane of four floats, with its kind and its damping in two parallel
            // tables. All three are entered at the cloud's first key.
            TArray<float> planes;
            planes.SetCount(4 * keys);
            memcpy(planes.Ptr(), c.keyValues + 16ull * first, planes.Bytes());
            TArray<float> dampings;
            dampings.SetCount(keys);
            memcpy(dampings.Ptr(), c.keyWords + first, dampings.Bytes());
            GrCloudSetObstacles(cloud, keys, planes.Ptr(), c.keyKinds + first, dampings.Ptr());
        }
        if (MdlWord(r, 15))
            GrCloudSetFlipbook(cloud, MdlWord(r, 15), MdlWord(r, 16), MdlWord(r, 17), MdlWord(r, 18), MdlWordF(r, 19));
        const uint32_t material = MdlWord(r, 2);
        // Material indices count the layered materials first and the binary ones after them: with
        // 5 layered materials, index 6 is binary[1].
        const uint32_t flags2 = material < g->d.layeredCount ? g->d.layered[material].flags2
                              : g->d.binary[material - g->d.layeredCount].flags2;
        const uint32_t colorTrack = material < g->d.layeredCount ? g->d.layered[material].colorTrack
                                  : g->d.binary[material - g->d.layeredCount].colorTrack;
        if ((flags2 & 0x1) && colorTrack) {
            TrackSeconds(s.colorTracks.items[colorTrack - 1], 4, &times, &values);
            GrCloudSetColorRamp(cloud, times.Count(), times.Ptr(), values.Ptr());
        }
    }
    // Runs after all clouds are made, because an emitter names its cloud by index into the whole
    // list. Emitters without a cloud are passed over, as in MdlPlaceLinkedEmitters.
    for (uint32_t e = 0; e < c.emitterCount; ++e) {
        if (c.emitterCloud[e] == MDL_NO_CLOUD)
            continue;
        const uint8_t * r = c.emitters + 80ull * e;
        const MathVec3 velocity = { MdlWordF(r, 9), MdlWordF(r, 10), MdlWordF(r, 11) };
        GrCloudAddEmitter(model->m_clouds[c.emitterCloud[e]], MdlConvertEmitterKind(MdlWord(r, 5)), MdlWordF(r, 6),
            MdlWordF(r, 7), MdlWordF(r, 8), velocity, MdlWordF(r, 12), MdlWordF(r, 13), MdlWordF(r, 14),
            MdlWordF(r, 15), MdlWordF(r, 16), MdlWordF(r, 17), MdlWordF(r, 18), MdlWordF(r, 19));
    }
    return true;
}

// Runs of an expanded cloth record, copied out at word alignment.
struct ClothRuns {
    TArray<uint32_t> groups, bones, values, records;
    TArray<float>    vertices, softWeights, rest, reducedRest, weights;
    TArray<uint16_t> indices, edges, reducedEdges, reducedIndices, transitions;
};

template <class T>
const uint8_t * CopyRun (const uint8_t * at, uint32_t count, TArray<T> * out) {
    // Returns the address just behind the run, so a chain of calls walks through a record. The
    // order of the calls is the layout of the record.
    out->SetCount(count);
    if (count)
        memcpy(out->Ptr(), at, (size_t)count * sizeof(T));
    return at + (size_t)count * sizeof(T);
}

// Reads a cloth record: a header of 46 bytes, then its runs back to back with no offsets stored.
// Each run is found by the lengths of those before it, so a count or a call out of place shifts
// everything after it. The runs are copied out because the fields need not be aligned.
bool BuildCloth (CModel * model, const uint8_t * r, TArray<Component> * parts) {
    const uint32_t A = MdlU32(r), B = MdlU32(r + 4), material = MdlU32(r + 8), flags = r[12], S = r[19];
    const uint32_t V = MdlU16(r + 20), I = MdlU32(r + 22), N = MdlU32(r + 26), R = MdlU32(r + 30);
    const uint32_t F = MdlU16(r + 34), E1 = MdlU16(r + 36), E2 = MdlU16(r + 38), RV = MdlU16(r + 40);
    const uint32_t RI = MdlU32(r + 42);
    // Flag 0x2 says there is no reduced level. With one, the vertices beyond the first RV counts
    // need transitions: 100 vertices and RV 40 give 60, with three weights and three indices each.
    // RV must not exceed V, since the subtraction is unsigned.
    const bool reduced = !(flags & 0x2);
    const uint32_t transitions = reduced ? V - RV : 0;
    ClothRuns runs;
    const uint8_t * at = r + 46;
    at = CopyRun(at, A, &runs.groups);
    at = CopyRun(at, B, &runs.bones);
    // With flag 0x40 this run has one value per vertex; otherwise it has N values.
    at = CopyRun(at, (flags & 0x40) ? V : N, &runs.values);
    // A vertex is three floats and two more for each of S: with S = 2 that makes 7.
    at = CopyRun(at, V * (3 + 2 * S), &runs.vertices);
    at = CopyRun(at, I, &runs.indices);
    at = CopyRun(at, 9 * R, &runs.records);
    at = CopyRun(at, F, &runs.softWeights);
    at = CopyRun(at, 2 * E1, &runs.edges);
    at = CopyRun(at, E1, &runs.rest);
    at = CopyRun(at, 2 * E2, &runs.reducedEdges);
    at = CopyRun(at, E2, &runs.reducedRest);
    at = CopyRun(at, RI, &runs.reducedIndices);
    at = CopyRun(at, 3 * transitions, &runs.weights);
    CopyRun(at, 3 * transitions, &runs.transitions);

    uint32_t options = 0;
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & DEV_CAPS_CLOTH_NORMALS))
        options |= GR_CLOTH_NORMALIZE;
    if (flags & 0x1)
        options |= GR_CLOTH_TWO_SIDED;
    if (flags & 0x40)
        options |= GR_CLOTH_SOFT_LOCK;
    HGrCloth cloth = GrClothCreate(S, V, runs.vertices.Ptr(), I, runs.indices.Ptr(), N, runs.values.Ptr(), A,
        runs.groups.Ptr(), B, runs.bones.Ptr(), options);
    if (!cloth)
        return false;
    // Handed to the model at once, so that CloseParts finds it if a later part is refused.
    model->m_cloths.Add(cloth);
    parts->Add({ (HGrGeoset)cloth, material });
    GrClothSetConstraints(cloth, 0, E1, runs.edges.Ptr(), runs.rest.Ptr());
    if (reduced) {
        // The reduced level exists only once added: its constraints come after it.
        GrClothAddLod(cloth, RV, RI, runs.reducedIndices.Ptr(), runs.weights.Ptr(), runs.transitions.Ptr());
        GrClothSetConstraints(cloth, 1, E2, runs.reducedEdges.Ptr(), runs.reducedRest.Ptr());
    }
    for (uint32_t i = 0; i < R; ++i) {
        // A collider is nine words: two integers and seven floats. The memcpy takes the floats
        // over bit for bit instead of converting them from integers.
        const uint32_t * c = runs.records.Ptr() + 9 * i;
        float f[7];
        memcpy(f, c + 2, sizeof(f));
        GrClothAddCollider(cloth, c[0], c[1], { f[0], f[1], f[2] }, { f[3], f[4], f[5] }, f[6]);
    }
    if ((flags & 0x40) && F)
        GrClothSetSoftLock(cloth, F, runs.softWeights.Ptr());
    return true;
}

bool BuildLightnings (CModel * model, TArray<Component> * parts) {
    const CGeometry * g = model->m_geom;
    const Lightnings & l = g->d.lightnings;
    // These run on across all records: each lightning takes the next arcs and branches of the
    // shared tables. If the first has 2 arcs and the second 3, they get 0..1 and 2..4. The table
    // sizes also bound the loops, so counts that are too large end early.
    uint32_t arc = 0, branch = 0;
    for (uint32_t i = 0; i < l.count; ++i) {
        const uint8_t * r = l.records + 48 * i;
        // Lightnings are bound to the slot after the bones, the same one BoneOf gives to parts
        // without a bone.
        HGrLightning lightning = GrLightningCreate(g->d.boneNeed, MdlWordF(r, 2), MdlWordF(r, 3), MdlWordF(r, 4),
            MdlWord(r, 5), MdlWordF(r, 6), MdlWordF(r, 7), MdlWordF(r, 8), MdlWordF(r, 9),
            (MdlWord(r, 0) & 0x4) ? GR_LIGHTNING_PHASE : 0);
        if (!lightning)
            return false;
        model->m_lightnings.Add(lightning);
        parts->Add({ (HGrGeoset)lightning, MdlWord(r, 1) });
        for (uint32_t k = 0; k < MdlWord(r, 10) && arc < l.arcCount; ++k, ++arc) {
            const uint8_t * a = l.arcs + 24 * arc;
            // A kind above 2 is treated as 0, here and for the branches.
            const uint32_t kind = MdlWord(a, 1) <= 2 ? MdlWord(a, 1) : 0;
            GrLightningAddSource(lightning, kind, MdlWordF(a, 2), MdlWordF(a, 3), MdlWordF(a, 4), { -100, 0, 0 },
                MdlWord(a, 5));
        }
        for (uint32_t k = 0; k < MdlWord(r, 11) && branch < l.branchCount; ++k, ++branch) {
            const uint8_t * b = l.branches + 16 * branch;
            const uint32_t kind = MdlWord(b, 1) <= 2 ? MdlWord(b, 1) : 0;
            GrLightningAddTarget(lightning, kind, MdlWordF(b, 2), MdlWordF(b, 3), { 100, 0, 0 });
        }
        const uint32_t material = MdlWord(r, 1);
        const uint32_t track = material < g->d.layeredCount ? g->d.layered[material].colorTrack
                             : g->d.binary[material - g->d.layeredCount].colorTrack;
        if (track) {
            TArray<float> times;
            TArray<uint32_t> values;
            TrackSeconds(model->m_skel->d.colorTracks.items[track - 1], 4, &times, &values);
            GrLightningSetColorRamp(lightning, times.Count(), times.Ptr(), values.Ptr());
        }
    }
    return true;
}

// Streaks come first, because each 84-byte segment names its streak by index. The model then keeps
// one colour track number and two vectors per segment; the vectors start at zero and the track is
// 0 when there is none.
bool BuildStreaks (CModel * model, TArray<Component> * parts) {
    const CGeometry * g = model->m_geom;
    for (uint32_t i = 0; i < g->d.streakCount; ++i) {
        const uint8_t * r = g->d.streaks + 16 * i;
        HGrStreak streak = GrStreakCreate(BoneOf(g, MdlWord(r, 2)));
        if (!streak)
            return false;
        model->m_streaks.Add(streak);
        parts->Add({ (HGrGeoset)streak, MdlWord(r, 1) });
    }
    model->m_segmentColorTrack.SetCount(g->d.segmentCount);
    model->m_segmentVectors.SetCount(2 * g->d.segmentCount);
    memset(model->m_segmentVectors.Ptr(), 0, model->m_segmentVectors.Bytes());
    for (uint32_t i = 0; i < g->d.segmentCount; ++i) {
        const uint8_t * r = g->d.segments + 84 * i;
        GrStreakAddEmitter(model->m_streaks[MdlWord(r, 1)], MdlWordF(r, 17), MdlWordF(r, 18), MdlWordF(r, 19),
            MdlWord(r, 0) & 7);
        const uint32_t key = MdlWord(r, 20);
        model->m_segmentColorTrack[i] = key ? TrackNumber(model->m_skel->d.colorTracks, key) : 0;
    }
    return true;
}

// Shared by the destructor, a refused build and the composite rebuild. The arrays end up empty, so
// that a following build fills them from index 0 and file indices match again.
void CloseParts (CModel * model) {
    CloseAll(&model->m_clouds);
    CloseAll(&model->m_cloths);
    CloseAll(&model->m_lightnings);
    CloseAll(&model->m_streaks);
    model->m_segmentColorTrack.Clear();
    model->m_segmentVectors.Clear();
    model->m_cloudActive.Clear();
}

// Clearing the flag makes the operations that test for a loaded model return early, which matters
// because this cylinder has none of the file's submodels. m_grModel must be empty on entry, since
// it is overwritten.
void BuildPlaceholder (CModel * model) {
    model->m_flags &= ~MODEL_FLAG_LOADED;
    HGrMaterial white = GrBuildSolidMaterial(0xFFFFFFFF);
    model->m_grModel = GrBuildCylinderModel(0, 0, PLACEHOLDER_RADIUS, PLACEHOLDER_LOW, 0, PLACEHOLDER_RINGS, white);
    GrMaterialDestroy(white);
}

// Takes a float given as its bits: 0.5 becomes 127, 1 becomes 255 and larger values stay at 255.
// Negative values and NaN fail both comparisons and give 0.
uint32_t ColorByte (uint32_t floatBits) {
    float value;
    memcpy(&value, &floatBits, 4);
    value *= 255;
    return value > 0 && value < 256 ? (uint32_t)value : value >= 256 ? 255 : 0;
}

// Starts the sounds that belong to no sequence. Their events carry a sequence number outside the
// table and stand at the end: with 4 sequences and events for 0, 2, 9, 9 the scan from the back
// stops at first = 2. An event like that placed further forward would not be reached.
void StartBuildSounds (CModel * model) {
    const SkelData & s = model->m_skel->d;
    uint32_t first = s.soundEventCount;
    while (first && MdlU32(s.soundSequences + 4 * (first - 1)) >= s.sequenceCount)
        --first;
    // Without an archive id the model's name is a path on disk, and a relative sound name is then
    // taken from the model's own folder. Otherwise the name is used as it stands.
    const bool fromDisk = !ExtractArchiveFileId(model->m_skel->m_name, nullptr);
    for (uint32_t i = first; i < s.soundEventCount; ++i) {
        const uint8_t * event = s.soundEvents + 18 * i;
        const wchar_t * name = s.soundNames.names[MdlU32(event + 4)];
        wchar_t path[PATH_CHARS];
        if (fromDisk && PathIsRelative(name)) {
            wchar_t folder[PATH_CHARS];
            PathGetDirectory(folder, model->m_skel->m_name, PATH_CHARS);
            PathCombine(path, folder, name, PATH_CHARS);
        }
        else
            StrCopy(path, name, PATH_CHARS);
        SoundAt sound;
        sound.offset = { (float)(int16_t)MdlU16(event + 12), (float)(int16_t)MdlU16(event + 14),
                         (float)(int16_t)MdlU16(event + 16) };
        // The sound keeps its offset in model space. Only this copy is turned into a world
        // position to start it.
        MathVec3 point = sound.offset;
        MdlPlacePoint(model, &point);
        const float at[3] = { point.x, point.y, point.z };
        sound.sound = SndPlayAt(path, BUILD_SOUND_FLAGS, at, MdlF32(event + 8));
        model->m_buildSounds.Add(sound);
        // Values set earlier are passed on to the new sound. Each is packed into 64 bits, with the
        // key in the upper half and the value in the lower.
        for (unsigned v = 0; v < model->m_soundValues.Count(); ++v)
            SndSetScriptValue(sound.sound, (uint32_t)(model->m_soundValues[v] >> 32), (int)(uint32_t)model->m_soundValues[v]);
    }
    if (model->m_buildSounds.Count())
        model->m_flags |= MODEL_FLAG_BUILD_SOUNDS;
}

// Steps 5 to 8 of the build: the parts, materials and the graphics model. False when
// the graphics core refused a part (it has logged why).
bool BuildParts (CModel * model) {
    // The parts are added as meshes, clouds, cloths, lightnings, streaks, and their order becomes
    // the submodel numbering. MdlApplyMaterialSet, MdlApplyModelColor and MdlPlaceLinkedEmitters
    // compute indices from it, so a new kind of part must not be put before the cloths without
    // changing them.
    CGeometry * g = model->m_geom;
    const GeomData & d = g->d;
    TArray<Component> parts;
    for (uint32_t i = 0; i < d.meshCount; ++i)
        parts.Add({ g->m_geosets[i], d.meshes[i].material });
    if (!BuildClouds(model, &parts))
        return false;
    for (uint32_t i = 0; i < d.cloths.count; ++i) {
        if (!BuildCloth(model, d.cloths.items[i], &parts))
            return false;
    }
    if (!BuildLightnings(model, &parts) || !BuildStreaks(model, &parts))
        return false;

    const uint32_t T = model->m_skel->d.texTrackCount;
    // The textures come before the materials made from them. The opaque set is built under key 0
    // and the faded one under key 1, whose flags go to a scratch word so that m_flags speaks for
    // the opaque set.
    MdlLoadTextures(g, (model->m_flags & MODEL_CREATE_TEXTURE_OPTION) != 0, model->m_blitTexs, model->m_flags);
    MdlBuildMaterials(g, 0, model->m_blitTexs, T, &model->m_iOpaqueMtls, &model->m_flags);
    uint32_t scratch = model->m_flags;
    MdlBuildMaterials(g, 1, model->m_blitTexs, T, &model->m_iFadedMtls, &scratch);

    TArray<HGrGeoset> geometry;
    TArray<HGrMaterial> materials;
    TArray<uint32_t> colors;
    // Alpha in the top byte, then red, green and blue from parameter 3. The constructor's 0.4,
    // 0.4, 0.5 with an applied alpha of 255 gives 0xFF66667F.
    const uint32_t color = model->m_appliedAlpha << 24 | ColorByte(model->m_params[3][0]) << 16
                         | ColorByte(model->m_params[3][1]) << 8 | ColorByte(model->m_params[3][2]);
    for (unsigned i = 0; i < parts.Count(); ++i) {
        ASSERT(parts[i].material < model->m_iOpaqueMtls->m_count);
        geometry.Add(parts[i].geometry);
        materials.Add(model->m_iOpaqueMtls->m_mtls[parts[i].material]);
        colors.Add(color);
    }
    model->m_grModel = GrModelCreate(parts.Count(), geometry.Ptr(), materials.Ptr(), nullptr, colors.Ptr());
    // On a failure the materials and parts already made stay with the model, and MdlBuildModel
    // clears them away.
    return model->m_grModel != nullptr;
}

} // namespace

//===========================================================================
// Instance record
//===========================================================================
CModel::CModel () : m_impostorDistance(Infinity()), m_eventSounds(16), m_soundValues(32), m_buildSounds(16) {
    // The default colour that BuildParts reads. Parameters are stored as raw words, so the floats
    // are copied in as bits.
    const float color[4] = { 0.4f, 0.4f, 0.5f, 1.0f };
    memcpy(m_params[3], color, sizeof(color));
}

// The material sets are given back through the geometry, so they go first, and the two file
// records go last. Everything between is owned by the instance or held by a reference of its own.
CModel::~CModel () {
    MdlReleaseMaterials(m_geom, m_iOpaqueMtls);
    MdlReleaseMaterials(m_geom, m_iFadedMtls);
    m_iOpaqueMtls = m_iFadedMtls = nullptr;
    CloseAll(&m_lights);
    for (HGrTexture & texture : m_blitTexs) {
        GrTextureDestroy(texture);
        texture = nullptr;
    }
    for (unsigned i = 0; i < m_eventSounds.Count(); ++i)
        Close(m_eventSounds[i].sound);
    for (unsigned i = 0; i < m_buildSounds.Count(); ++i)
        Close(m_buildSounds[i].sound);
    for (uint32_t a = 0; a < m_attachCount; ++a) {
        if (TArray<CModel *> * linked = m_attach[a].linked) {
            // A child may live on through other references. Clearing its flag before the release
            // lets it be linked again, and it is not touched afterwards.
            for (unsigned i = 0; i < linked->Count(); ++i) {
                (*linked)[i]->m_flags &= ~MODEL_FLAG_LINKED;
                (*linked)[i]->Release();
            }
            delete linked;
        }
    }
    delete[] m_attach;
    CloseParts(this);
    Close((HHandle)m_grModel);
    Close((HHandle)m_grEffectModel);
    MdlImpostorRelease(m_impostor);
    ModelFileRelease(m_geom, false);
    ModelFileRelease(m_skel, false);
    ASSERT(s_liveInstances);
    // When the last instance goes, the unused files go too, unless they are to be kept. Files come
    // before the texture purge, because a geometry holds texture handles of its own.
    if (!--s_liveInstances && !MdlKeepUnusedFiles()) {
        ModelFileDestroyUnused();
        MdlTexPurge();
    }
}

unsigned MdlLiveInstances () {
    return s_liveInstances;
}

// The key makes a handle of another kind fail the lookup and run into the assertion. Callers use
// the pointer without releasing it.
CModel * ModelFromHandle (HModel model) {
    CModel * object = static_cast<CModel *>(HandleGetObject((HHandle)model, HANDLE_KEY_MODEL));
    if (!object)
        ASSERTMSG("iModel");
    return object;
}

// Writes over m_attach without freeing what was there, so RebuildComposite saves the old array
// first.
void MdlMakeAttachStates (CModel * model) {
    const SkelData & s = model->m_skel->d;
    model->m_attachCount = s.attachCount;
    model->m_attach = s.attachCount ? new AttachState[s.attachCount] : nullptr;
    for (uint32_t a = 0; a < s.attachCount; ++a) {
        AttachState & state = model->m_attach[a];
        // Infinity marks a point that has not been posed. ModelGetAttachPoints tests for it and
        // answers the model's position instead.
        state.position = { Infinity(), Infinity(), Infinity() };
        state.direction = { 0, 0, 0 };
        state.visible = 1;
        state.key = MdlU32(s.attachPoints + 24 * a);
        state.linked = nullptr;
    }
}

// Fills in everything the build reads (files, attachment states, first sequence, impostor,
// textures) and builds last. The instance takes its own references to both files, which its
// destructor gives back.
CModel * MdlCreateInstance (CGeometry * geometry, CSkeleton * skeleton, const MathVec3 & position, uint32_t flags,
    const HGrTexture textures[MODEL_NUM_TEX_BLITIDS]) {
    CModel * model = new CModel;
    model->m_position = position;
    model->m_flags = flags | MODEL_FLAGS_AT_CREATION;
    ++s_liveInstances;
    model->m_geom = geometry;
    model->m_skel = skeleton;
    ModelFileAddRef(geometry);
    ModelFileAddRef(skeleton);
    MdlMakeAttachStates(model);
    // Starts on the first sequence, so a child linked to this model has one to take over.
    if (skeleton->d.sequenceCount)
        model->m_play = { 0, skeleton->d.sequences[0].start, &skeleton->d.sequences[0] };
    if (!(flags & MODEL_CREATE_NO_IMPOSTOR) && (skeleton->d.skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
        model->m_impostor = MdlImpostorCreate(geometry, skeleton, model, flags & MODEL_CREATE_IMPOSTOR_OPTION);
        model->m_flags |= MODEL_FLAG_IMPOSTOR;
        // Kept squared, the form ModelSetImpostorDistance stores too.
        model->m_impostorDistance = skeleton->d.impostorDistance * skeleton->d.impostorDistance;
    }
    // The whole array may be null, and so may a single slot. The model holds duplicates, so the
    // caller keeps its own handles.
    for (unsigned slot = 0; textures && slot < MODEL_NUM_TEX_BLITIDS; ++slot)
        model->m_blitTexs[slot] = textures[slot] ? (HGrTexture)HandleDuplicate((HHandle)textures[slot]) : nullptr;
    MdlBuildModel(model);
    return model;
}

//===========================================================================
// Build
//===========================================================================
void MdlBuildModel (CModel * model) {
    // The build does not close an earlier graphics model; RebuildComposite has to do that before
    // it calls.
    ASSERT(!model->m_grModel);
    CGeometry * g = model->m_geom;
    CSkeleton * skeleton = model->m_skel;
    const GeomData & d = g->d;
    const SkelData & s = skeleton->d;
    // A file with nothing to draw or no sequence ends as a placeholder. A new composite passes
    // through here as well, since its geometry stays empty until ModelSetGeometries.
    if (!g->ComponentCount() || !s.sequenceCount) {
        BuildPlaceholder(model);
        return;
    }
    model->m_flags |= MODEL_FLAG_LOADED;
    if ((s.skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) || (d.geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS)
        || d.lightCount || d.lightTracks.count || d.cloths.count || d.segmentCount || s.texTrackCount)
        model->m_flags |= MODEL_FLAG_ANIMATE_ALWAYS;
    if (s.colorTracks.count)
        model->m_flags |= MODEL_FLAG_COLOR_TRACKS | MODEL_FLAG_ANIMATE_ALWAYS;
    if (d.binaryCount)
        model->m_flags |= MODEL_FLAG_BINARY_MATERIALS | MODEL_FLAG_ANIMATE_ALWAYS;
    // Binding and geosets are done once per geometry. Later instances skip this and share the
    // result.
    if (!g->m_bound) {
        BindGeometry(g, skeleton);
        if (!BuildGeosets(g))
            LogMsg(2, "Model %S: a mesh was refused", CDisplayName(g->m_name).text);
    }
    bool built = true;
    // Asks the stored geosets, not the result of BuildGeosets, so that later instances of a
    // geometry with a refused mesh become placeholders too.
    for (unsigned i = 0; i < g->m_geosets.Count(); ++i)
        built &= g->m_geosets[i] != nullptr;
    if (!built || !BuildParts(model)) {
        LogMsg(2, "Model %S: the graphics core refused a part, the model shows as a placeholder",
            CDisplayName(g->m_name).text);
        // Undoes what BuildParts got done before the refusal. The placeholder then starts with no
        // sets and no parts, and nothing is closed twice when the model is destroyed.
        MdlReleaseMaterials(g, model->m_iOpaqueMtls);
        MdlReleaseMaterials(g, model->m_iFadedMtls);
        model->m_iOpaqueMtls = model->m_iFadedMtls = nullptr;
        CloseParts(model);
        BuildPlaceholder(model);
        return;
    }
    // BuildParts hands over the opaque materials, so a model that is already partly faded has to
    // change to its faded set.
    if (model->m_appliedAlpha != 255)
        MdlApplyMaterialSet(model);

    model->m_flags2 |= MODEL_FLAG2_LOD_1;
    if (model->m_flags & MODEL_CREATE_MATERIALS_READY)
        model->m_flags2 |= MODEL_FLAG2_MATERIALS_READY;
    // The top digit tells the two sorts apart. For archive file 0x1234 a plain model gets
    // 0xF0001234, and a composite, whose geometry has an empty name, gets 0xE0001234.
    uint32_t debugId = 0xE0000000 | ExtractArchiveFileId(skeleton->m_name, nullptr);
    if (*g->m_name)
        debugId += 0x10000000;
    GrModelSetDebugId(model->m_grModel, debugId);

    // A running slot number: with 4 tracks the identity goes to 4 and moves the projection to 5.
    // BindGeometry has handed out the same numbers, so the two must change together.
    uint32_t T = s.texTrackCount;
    if (d.geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(model->m_grModel, T++);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    if (d.geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { 0.5f, 0.5f, 0 });
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { 0.5f, -0.5f, 1 });
        GrModelSetTextureTransform(model->m_grModel, T);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    // Puts the slot used by parts without a bone, and slot 0, at identity to begin with. The push
    // and pop keep the caller's world transform.
    if (d.geometryFlags & MODEL_GEOMETRY_FLAG_UNBOUND) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model->m_grModel, d.boneNeed);
        GrModelSetTransform(model->m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    for (uint32_t i = 0; i < d.lightCount; ++i) {
        const Light & light = d.lights[i];
        const uint32_t color = 0xFF000000u | (uint32_t)light.color[0] << 16 | (uint32_t)light.color[1] << 8
                             | light.color[2];
        const uint32_t type = light.type == 1 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
        HGrLight handle = GrLightCreate(type, color, light.intensity);
        // Only a light that has a place has a range: a directional one keeps none.
        if (type == GR_LIGHT_OMNI && light.farDistance != 0)
            GrLightSetRange(handle, light.nearDistance, light.farDistance);
        model->m_lights.Add(handle);
    }
    if (!(model->m_flags & MODEL_CREATE_NO_SOUNDS))
        StartBuildSounds(model);
    MdlRefreshEffectModel(model);
    // In a composite rebuild the links outlast the graphics model. The children's emitters still
    // refer to the closed one and are pointed at the new one here. The attachment states are still
    // the old ones at this time.
    if (model->m_linkCount) {
        for (uint32_t a = 0; a < model->m_attachCount; ++a) {
            for (unsigned i = 0; model->m_attach[a].linked && i < model->m_attach[a].linked->Count(); ++i)
                MdlPlaceLinkedEmitters(model, (*model->m_attach[a].linked)[i], true);
        }
    }
    // Only the last entry is looked at, so a build-time spawn has to stand at the end of the
    // table.
    if (s.spawnCount && MdlU32(s.spawnTimes + 4 * (s.spawnCount - 1)) == SPAWN_AT_BUILD)
        MdlSpawnModel(model, s.spawnCount - 1);
}

//===========================================================================
// Composites
//===========================================================================
namespace {

// The copy shares the parent's data through the pointers in d. The reference keeps the parent, and
// with it that data, in memory.
CSkeleton * Derive (CSkeleton * parent) {
    CSkeleton * derived = new CSkeleton(parent->m_name);
    derived->m_parent = parent;
    ModelFileAddRef(parent);
    derived->d = parent->d;
    return derived;
}

// The derived skeleton and its lineage as fresh copies of their parents' data.
void RefreshDerived (CSkeleton * skeleton) {
    // Puts the skeleton back to what Derive made, ready for the next combination. The blocks
    // belong to the copy alone, and the parent stays as it is.
    skeleton->m_blocks.Free();
    skeleton->d = skeleton->m_parent->d;
    for (unsigned i = 0; i < skeleton->m_lineage.Count(); ++i) {
        CSkeleton * lineage = skeleton->m_lineage[i];
        lineage->m_blocks.Free();
        lineage->d = lineage->m_parent->d;
    }
}

// For links whose attachment point is gone after a rebuild. Each child loses its emitter link, its
// flag and the parent's reference, in that order, because the release may destroy it.
void ReleaseLinked (CModel * parent, AttachState * state) {
    if (!state->linked)
        return;
    for (unsigned i = 0; i < state->linked->Count(); ++i) {
        CModel * child = (*state->linked)[i];
        MdlPlaceLinkedEmitters(parent, child, false);
        child->m_flags &= ~MODEL_FLAG_LINKED;
        --parent->m_linkCount;
        child->Release();
    }
    delete state->linked;
    state->linked = nullptr;
}

// Swaps the look of a composite in place: it tears down the graphics side, resets the skeleton
// copy and the geometry, combines the new files and builds again. Handle, position, alpha,
// textures and links carry over, the links as far as their keys still exist.
void RebuildComposite (CModel * model, unsigned count, const wchar_t * const names[], uint32_t out[]) {
    CSkeleton * skeleton = model->m_skel;
    CGeometry * g = model->m_geom;
    // Refused before anything is torn down, so the model keeps its present look. An invalid
    // skeleton is let through and ends as a placeholder.
    if (!(skeleton->d.skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) && skeleton->IsValid()) {
        LogMsg(2, "Model %S: geometries given to a skeleton that is not composited",
            CDisplayName(skeleton->m_name).text);
        return;
    }
    MdlReleaseMaterials(g, model->m_iOpaqueMtls);
    MdlReleaseMaterials(g, model->m_iFadedMtls);
    model->m_iOpaqueMtls = model->m_iFadedMtls = nullptr;
    Close((HHandle)model->m_grModel);
    // MdlBuildModel asserts that this is null.
    model->m_grModel = nullptr;
    CloseParts(model);
    CloseAll(&model->m_lights);

    // Only the pointer is saved. m_attach stays in use during the build, which walks the links
    // through it, and is replaced afterwards.
    AttachState * old = model->m_attach;
    const uint32_t oldCount = model->m_attachCount;
    if (skeleton->m_parent)
        RefreshDerived(skeleton);
    // Comes after the material sets were released, since that goes through the geometry.
    g->Reset();

    // A model still waiting for its materials to fade in asks again about the new ones.
    if (model->m_flags2 & MODEL_FLAG2_FADE_IN_PENDING)
        model->m_flags &= ~MODEL_CREATE_MATERIALS_READY;
    model->m_flags2 = (model->m_flags2 & ~(MODEL_FLAG2_LOD_MASK | 0x70000000u)) | MODEL_FLAG2_LOD_1;
    if (model->m_flags & MODEL_CREATE_DROP_EMPTY_BLITS)
        g->d.geometryFlags |= MODEL_GEOMETRY_FLAG_DROP_EMPTY_BLITS;

    TArray<CGeometry *> sources;
    // All or nothing: one source without components, or one invalid skeleton in the lineage, and
    // nothing is combined. The geometry then stays empty and the build shows the placeholder.
    bool combine = skeleton->IsValid();
    for (unsigned i = 0; i < count; ++i) {
        CGeometry * source = nullptr;
        ModelFileLoad(names[i], &source, nullptr, nullptr);
        // Holds the source until the combination is done; the loop after it gives the reference
        // back.
        ModelFileAddRef(source);
        sources.Add(source);
        combine &= source->ComponentCount() != 0;
        // Cleared up front, so the caller finds zeros if no combination takes place.
        if (out)
            out[i] = 0;
    }
    for (unsigned i = 0; i < skeleton->m_lineage.Count(); ++i)
        combine &= skeleton->m_lineage[i] && skeleton->m_lineage[i]->IsValid();
    if (combine)
        MdlCombine::Combine(g, skeleton, count, sources.Ptr(), model->m_blitTexs, out);
    for (unsigned i = 0; i < sources.Count(); ++i)
        ModelFileRelease(sources[i], false);

    MdlBuildModel(model);
    GrModelSetLayer(model->m_grModel, 1);
    if (model->m_grEffectModel)
        GrModelSetLayer(model->m_grEffectModel, 1);

    // Links move to the first new attachment point with their old key.
    MdlMakeAttachStates(model);
    for (uint32_t a = 0; a < oldCount; ++a) {
        AttachState * match = nullptr;
        for (uint32_t n = 0; n < model->m_attachCount && !match; ++n) {
            // A point that already received a list is passed over. Two old points with one key and
            // children on both thus go to two new points with that key, if there are two.
            if (model->m_attach[n].key == old[a].key && !model->m_attach[n].linked)
                match = &model->m_attach[n];
        }
        if (match) {
            *match = old[a];
            match->visible = 1;
        }
        else
            ReleaseLinked(model, &old[a]);
    }
    // Frees the states alone. Each list of children has by now moved to a new state or been
    // deleted by ReleaseLinked.
    delete[] old;
    model->m_visibility = ~0u;
    model->m_flags |= MODEL_FLAG_DIRTY;
    if (model->m_appliedAlpha != 255)
        model->m_flags |= MODEL_FLAG_COLOR_PENDING;
}

} // namespace

bool MdlBuildGeosets (CGeometry * geometry) {
    // A full count means the geosets were already made, perhaps by the build of an instance, and
    // they are not made twice. A geometry without meshes also answers true here.
    if (geometry->m_geosets.Count() == MODEL_GEOSET_LEVELS * geometry->d.meshCount)
        return true;
    return BuildGeosets(geometry);
}

} // namespace IModel

using namespace IModel;

//===========================================================================
// Public creation
//===========================================================================
HModel ModelCreate (const wchar_t filename[], const MathVec3 & position, uint32_t flags,
    const HGrTexture textures[MODEL_NUM_TEX_BLITIDS]) {
    ASSERT(filename);
    CGeometry * geometry = nullptr;
    CSkeleton * skeleton = nullptr;
    HFile file = nullptr;
    // Fills in the two records and may hand back an open file as well, which is closed once the
    // instance is built.
    ModelFileLoad(filename, &geometry, &skeleton, &file);
    CModel * model = MdlCreateInstance(geometry, skeleton, position, flags, textures);
    if (file)
        FileClose(file);
    return (HModel)HandleCreate(model, "HModel", HANDLE_KEY_MODEL);
}

HModel ModelCreateSimple (const wchar_t filename[], const MathVec3 & position) {
    return ModelCreate(filename, position, 0, nullptr);
}

HModel ModelCreateComposite (const wchar_t skeletonFile[], const MathVec3 & position, uint32_t flags,
    const HGrTexture textures[MODEL_NUM_TEX_BLITIDS]) {
    ASSERT(skeletonFile);
    CSkeleton * loaded = nullptr;
    ModelFileLoad(skeletonFile, nullptr, &loaded, nullptr);
    // A composite derives from a skeleton as loaded, not from the copy of another composite.
    ASSERT(!loaded->m_parent);
    // Each composite gets its own copy of the skeleton and its lineage, because combining changes
    // them and the loaded ones are shared. The lineage copies are referenced here; the main copy
    // gets its reference in MdlCreateInstance.
    CSkeleton * skeleton = Derive(loaded);
    for (unsigned i = 0; i < loaded->m_lineage.Count(); ++i) {
        CSkeleton * lineage = Derive(loaded->m_lineage[i]);
        ModelFileAddRef(lineage);
        skeleton->m_lineage.Add(lineage);
    }
    CGeometry * geometry = new CGeometry(L"");
    // Composites are made without an impostor, whatever the caller's flags say.
    CModel * model = MdlCreateInstance(geometry, skeleton, position, flags | MODEL_CREATE_NO_IMPOSTOR, textures);
    return (HModel)HandleCreate(model, "HModel", HANDLE_KEY_MODEL);
}

void ModelSetGeometries (HModel handle, unsigned count, const wchar_t * const filenames[], uint32_t out[]) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(count && filenames);
    RebuildComposite(model, count, filenames, out);
}

void ModelSetGeometryIds (HModel handle, unsigned count, const uint32_t fileIds[], uint32_t out[]) {
    ASSERT(count && fileIds);
    TArray<wchar_t> paths;
    // Sized once for all paths before any address is taken. Growing the array in the loop could
    // move it and leave the pointers in names dangling.
    paths.SetCount(count * FILE_ID_MAX_PATH);
    TArray<const wchar_t *> names;
    for (unsigned i = 0; i < count; ++i) {
        FileIdToPath(fileIds[i], paths.Ptr() + i * FILE_ID_MAX_PATH);
        names.Add(paths.Ptr() + i * FILE_ID_MAX_PATH);
    }
    ModelSetGeometries(handle, count, names.Ptr(), out);
}
