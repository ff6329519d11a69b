// Collision data of model files: the collision stream (class flags, records, extent
// cylinders and planar volumes) and the queries against the collision meshes of an
// instance's geometry under its placement.
#include <cmath>
#include "engine/model/model_local.h"
#include "engine/model/mdlbloat.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

namespace {

using namespace IModel;

// Vertical probes start this far below the query point and run toward +z, so a surface deeper than
// this is missed. With point.z 50 the probe starts at -11950, and a hit at distance 12030 means a
// height of 80.
const float    PROBE_HEIGHT = 12000;
const unsigned NAME_CHARS   = 260;

// The points and indices of the last collected triangles, reused from call to call.
TArray<MathVec3> s_points;
TArray<uint16_t> s_indices;

// The container of a collision stream, locked for the call.
class CCollisionLock {
public:
    // The lock borrows the file: the caller opens and closes it and must keep it open while the
    // lock lives.
    explicit CCollisionLock (HFile file) : m_file(file) {
        ASSERT(file);
        m_data = FileLock(file, &m_bytes);
        // Any other container type leaves m_riff null, which the readers test through Riff()
        // before touching their outputs.
        if (RiffGetType(m_bytes, m_data) == MDL_RIFF_TYPE_MODEL)
            m_riff = RiffOpen(RIFF_OPEN_USE_BUFFER, m_bytes, m_data);
    }
    // The riff reads straight from the locked buffer, so it has to close before the file is
    // unlocked.
    ~CCollisionLock () {
        if (m_riff)
            RiffClose(m_riff);
        FileUnlock(m_file, m_data);
    }
    // A copy would close the riff and unlock the file a second time.
    CCollisionLock (const CCollisionLock &) = delete;
    CCollisionLock & operator= (const CCollisionLock &) = delete;

    HRiff Riff () const { return m_riff; }

private:
    HFile        m_file;
    const void * m_data = nullptr;
    unsigned     m_bytes = 0;
    HRiff        m_riff = nullptr;
};

// A counted chunk {u32 version, u32 n, records}: its records when the version matches
// and they lie within the chunk, else null.
const uint8_t * CountedRecords (const uint8_t * chunk, unsigned bytes, uint32_t version, uint32_t recordBytes,
    uint32_t * count) {
    // The size test comes first, so the version and count are read only from a chunk that holds
    // both.
    if (!chunk || bytes < 8 || MdlU32(chunk) != version)
        return nullptr;
    *count = MdlU32(chunk + 4);
    // The product is taken in 64 bits: 0x10000001 records of 16 bytes would wrap to 16 in 32 bits
    // and pass. On this failure *count is already set, so callers must go by the returned pointer.
    if ((uint64_t)*count * recordBytes > bytes - 8)
        return nullptr;
    return chunk + 8;
}

// Layers count from 1, so layer 1 is m_collisionGeosets[0], and layer 0 or one past the count
// gives null. The geoset still belongs to the geometry; callers must not close it.
HGrGeoset CollisionLayer (const CModel * model, unsigned layer) {
    const CGeometry * g = model->m_geom;
    if (!layer || layer > g->d.collisionCount || !g->m_collisionGeosets)
        return nullptr;
    return g->m_collisionGeosets[layer - 1];
}

// The world stack holds the model's placement while a query runs.
class CPlacedQuery {
public:
    // The push comes before the placement, so the caller's world transform lies untouched beneath
    // and the destructor's single pop brings it back on every return path.
    explicit CPlacedQuery (CModel * model) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        MdlApplyPlacement(model, false);
    }
    ~CPlacedQuery () { GrTransformPop(GR_TRANSFORM_WORLD, 1); }
    CPlacedQuery (const CPlacedQuery &) = delete;
    CPlacedQuery & operator= (const CPlacedQuery &) = delete;
};

// Copies the bit pattern rather than converting the value, so the checksum sees any change of a
// coordinate, even 0.0 against -0.0.
uint32_t FloatBits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

HFile ModelOpenCollision (const wchar_t filename[], unsigned * error) {
    ASSERT(filename);
    unsigned code = 0;
    HFile file;
    if (const uint32_t fileId = ExtractArchiveFileId(filename, nullptr)) {
        file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &code);
        if (!file) {
            // The collision stream can be rebuilt only from the stored model, so without that the
            // first failure stands. After a rebuild the open is tried once more, and code then
            // tells of that second attempt.
            if (FileExists(nullptr, fileId, MDL_STREAM_STORED)) {
                wchar_t display[NAME_CHARS];
                ModelFileDisplayName(filename, display, NAME_CHARS);
                LogMsg(0, "missing collision data for model file '%S'.  Rebloating.", display);
                MdlBloatStored(fileId, MDL_STREAM_COLLISION);
                file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &code);
            }
        }
    }
    else
        file = FileOpen(filename, FILE_OPEN_READ, &code);
    if (!file) {
        wchar_t display[NAME_CHARS];
        ModelFileDisplayName(filename, display, NAME_CHARS);
        LogMsg(2, "Model: collision data for model file '%S' could not be opened (%u)", display, code);
    }
    if (error)
        *error = code;
    return file;
}

// Each output may be null, which skips its chunk. Records and cylinders are appended to what the
// arrays already hold. A stream that isn't a model container leaves all outputs as they were.
void ModelReadCollisionInfo (HFile file, uint32_t * skeletonFlags, uint32_t * geometryFlags,
    TArray<ModelCollisionRecord> * records, TArray<ModelCollisionCylinder> * cylinders) {
    CCollisionLock lock(file);
    HRiff riff = lock.Riff();
    if (!riff)
        return;
    unsigned bytes = 0;
    if (skeletonFlags || geometryFlags) {
        // A chunk that is absent, short or of another version reports both flag words as zero.
        uint32_t skeleton = 0, geometry = 0;
        const uint8_t * chunk = (const uint8_t *)RiffChunkLockRead(riff, MDL_CHUNK_COL_FLAGS, &bytes);
        if (chunk && bytes >= 12 && MdlU32(chunk) == 1) {
            // The chunk stores the geometry flags ahead of the skeleton flags, the reverse of the
            // parameter order.
            geometry = MdlU32(chunk + 4);
            skeleton = MdlU32(chunk + 8);
        }
        if (chunk)
            RiffChunkUnlockRead(riff, MDL_CHUNK_COL_FLAGS);
        if (skeletonFlags)
            *skeletonFlags = skeleton;
        if (geometryFlags)
            *geometryFlags = geometry;
    }
    if (records) {
        const uint8_t * chunk = (const uint8_t *)RiffChunkLockRead(riff, MDL_CHUNK_COL_RECORDS, &bytes);
        uint32_t count = 0;
        if (const uint8_t * run = CountedRecords(chunk, bytes, 2, 16, &count)) {
            for (uint32_t i = 0; i < count; ++i)
                memcpy(records->New()->bytes, run + 16 * i, 16);
        }
        // Tests chunk and not run, since a chunk whose contents were rejected is still locked.
        if (chunk)
            RiffChunkUnlockRead(riff, MDL_CHUNK_COL_RECORDS);
    }
    if (cylinders) {
        const uint8_t * chunk = (const uint8_t *)RiffChunkLockRead(riff, MDL_CHUNK_COL_EXTENTS, &bytes);
        uint32_t count = 0;
        const uint8_t * run = CountedRecords(chunk, bytes, 1, 16, &count);
        // The test of run is needed besides the count, which can be nonzero for a chunk too short
        // for its records.
        for (uint32_t i = 0; run && i < count; ++i) {
            const uint8_t * r = run + 16 * i;
            cylinders->Add({ MdlU32(r), MdlF32(r + 4), MdlF32(r + 8), MdlF32(r + 12) });
        }
        if (chunk)
            RiffChunkUnlockRead(riff, MDL_CHUNK_COL_EXTENTS);
    }
}

// Appends one entry per volume to volumeFlags and planeCounts, and the planes of all volumes end
// to end. Starting from empty arrays, counts of 6 and 5 put the second volume's planes at index 6.
void ModelReadCollisionPlanes (HFile file, TArray<uint32_t> * volumeFlags, TArray<uint32_t> * planeCounts,
    TArray<MathPlane> * planes) {
    ASSERT(volumeFlags && planeCounts && planes);
    // Indexed by the volume kind in the stream: kind 0 gives 12, kind 3 gives 4.
    static const uint32_t s_volumeFlags[] = { 12, 13, 14, 4, 8 };
    CCollisionLock lock(file);
    HRiff riff = lock.Riff();
    if (!riff)
        return;
    unsigned bytes = 0;
    const uint8_t * chunk = (const uint8_t *)RiffChunkLockRead(riff, MDL_CHUNK_COL_PLANES, &bytes);
    if (!chunk)
        return;
    if (bytes >= 8 && MdlU32(chunk) == 1) {
        Cursor cursor = { chunk + 8, chunk + bytes };
        const uint32_t count = MdlU32(chunk + 4);
        // Up to a volume of an unknown kind or one whose planes run past the end.
        for (uint32_t v = 0; v < count; ++v) {
            const uint8_t * head = cursor.Take(8);
            if (!head || MdlU32(head) >= ARRSIZE(s_volumeFlags))
                break;
            const uint32_t m = MdlU32(head + 4);
            // 16ull keeps the size in 64 bits; 0x10000000 planes would otherwise come out as 0
            // bytes.
            const uint8_t * run = cursor.Take(16ull * m);
            if (!run)
                break;
            // Nothing is added until both the head and the planes are known to be present, which
            // keeps the three arrays in step when the loop breaks off.
            volumeFlags->Add(s_volumeFlags[MdlU32(head)]);
            planeCounts->Add(m);
            MathPlane * out = planes->AddCount(m);
            memcpy(out, run, 16 * (size_t)m);
        }
    }
    RiffChunkUnlockRead(riff, MDL_CHUNK_COL_PLANES);
}

bool ModelGetLayerHeight (HModel handle, const MathVec3 & point, unsigned layer, float radius, float * height) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(height);
    HGrGeoset geoset = CollisionLayer(model, layer);
    if (!geoset)
        return false;
    CPlacedQuery placed(model);
    const MathVec3 origin = { point.x, point.y, point.z - PROBE_HEIGHT };
    // Infinity as the starting distance puts no limit on how far up the hit may lie.
    float distance = HUGE_VALF;
    if (!GrGeosetIntersectCylinder(geoset, origin, { 0, 0, 1 }, radius, &distance))
        return false;
    *height = point.z - PROBE_HEIGHT + distance;
    return true;
}

// *distance is read as the limit and overwritten only on a hit. Layers are tried in ascending
// order and the first one hit is reported, even if a later one lies nearer.
bool ModelIntersectLayers (HModel handle, const MathVec3 & start, const MathVec3 & end, float radius,
    float * distance, unsigned * layer) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(distance && layer);
    *layer = 0;
    MathVec3 direction = { end.x - start.x, end.y - start.y, end.z - start.z };
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negation so that a NaN length is turned away along with zero, before the
    // division.
    if (!(length > 0))
        return false;
    direction = { direction.x / length, direction.y / length, direction.z / length };
    CPlacedQuery placed(model);
    for (uint32_t i = 1; i <= model->m_geom->d.collisionCount; ++i) {
        // Taken afresh for each layer, so the hit must lie within both the segment and the
        // caller's limit: a length of 50 and a limit of 80 give 50.
        float found = std::min(*distance, length);
        if (GrGeosetIntersectCylinder(CollisionLayer(model, i), start, direction, radius, &found)) {
            *distance = found;
            *layer = i;
            return true;
        }
    }
    return false;
}

// *geoset and *checksum carry the result of the previous call back in. True means both were
// written, and the old geoset closed; false means the triangles are unchanged and the caller's
// geoset stays in use. An empty result returns true each time, with a null geoset.
bool ModelCollectLayerTriangles (HModel handle, const MathVec3 & point, unsigned layer, float radius,
    HGrGeoset * geoset, uint32_t * checksum) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(geoset && checksum);
    s_points.SetCount(0);
    if (HGrGeoset collision = CollisionLayer(model, layer)) {
        CPlacedQuery placed(model);
        const MathVec3 origin = { point.x, point.y, point.z - PROBE_HEIGHT };
        GrGeosetCollectTriangles(collision, origin, { 0, 0, 1 }, radius, &s_points);
        if (s_points.Count())
            GrTransformPoints(GR_TRANSFORM_WORLD, false, s_points.Count(), s_points.Ptr());
    }
    const uint32_t count = s_points.Count();
    if (!count) {
        *checksum = 0;
        HandleCloseSafe((HHandle)*geoset);
        *geoset = nullptr;
        return true;
    }
    // Seeded with the count, then shifted before each point so that order matters. A single point
    // (1, 0, 0) gives 0x10 ^ 0x3F800000 = 0x3F800010.
    uint32_t sum = count;
    for (uint32_t i = 0; i < count; ++i)
        sum = (sum << 4) ^ FloatBits(s_points[i].x) ^ FloatBits(s_points[i].y) ^ FloatBits(s_points[i].z);
    if (sum == *checksum)
        return false;
    HandleCloseSafe((HHandle)*geoset);
    // Points aren't shared between triangles, so point i simply gets index i. Sixteen bits reach
    // 0x10000 points; above that the geoset is null and the indices go unused, yet the checksum is
    // still stored and the call returns true.
    s_indices.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        s_indices[i] = (uint16_t)i;
    *geoset = count <= 0x10000 ? GrGeosetCreate(count, GR_FVF_POSITION, s_points.Ptr(), count, s_indices.Ptr(), 0)
                               : nullptr;
    *checksum = sum;
    return true;
}
