// The path converter: the bloated path chunk built from a downloaded map's layers. The
// map brings only the ground's seed points and a checksum of what its authoring side
// built; the client builds every plane itself and marks the layer out of sync when the
// checksum of its own bytes differs.
#include <cstring>
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathlocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/zones/zones.h"
#include "engine/map/mapfile.h"
#include "base/rtl/crc.h"
#include "base/rtl/err.h"

using namespace IPath;

namespace {

// Turns the packed path chunk into its bloated form, one tagged section after another. PathConvert
// puts the caller's arguments into a CConversion and runs the steps as a chain that stops at the
// first failure; they share its read cursor, output buffer and running checksum. The order is
// fixed: the seeds read from the input feed the plane extraction, the outlines from that step
// supply the prop list, and the checksum must cover planes and obstacles before the sync step
// compares it.
const uint32_t PATH_MAGIC           = 0xEEFE704C;
const uint8_t  PATH_TYPE            = 12;
// u32 magic, u8 type and u32 sequence without padding: 4 + 1 + 4 = 9 bytes.
const unsigned PATH_STRIP_HEADER    = 9;
const unsigned PATH_TAG_SEEDS       = 7;
const unsigned PATH_TAG_MAPS        = 8;
const unsigned PATH_TAG_PROPS       = 12;
const unsigned PATH_TAG_OBSTACLES   = 13;
const unsigned PATH_TAG_SYNC        = 14;
const unsigned OBSTACLE_LEVEL_MIN   = 2;    // placements of the finer levels do not block
const float    COST_EXTRACT         = 0.2f;
const float    COST_BUILD           = 0.8f;

// State shared by the steps. The bytes from cursor to end are still unread, and out only grows, so
// a failed conversion leaves the sections written so far in the caller's buffer.
struct CConversion {
    unsigned          slopeProfile;
    MapConvertState * state;
    uint32_t          mapFlags;
    const uint8_t *   cursor;
    const uint8_t *   end;
    MsProgress *      progress;
    CByteArray *      out;
    TArray<MathVec2>  seeds;
    uint32_t          checksum = 0;
};

bool Read (CConversion * c, void * dst, unsigned bytes) {
    // Compares with the bytes left instead of adding to the cursor, so the test cannot run past
    // the end. A short read leaves the cursor where it was.
    if ((size_t)(c->end - c->cursor) < bytes)
        return false;
    memcpy(dst, c->cursor, bytes);
    c->cursor += bytes;
    return true;
}

bool ConvertHeader (CConversion * c) {
    uint8_t header[PATH_STRIP_HEADER];
    if (!Read(c, header, sizeof(header)))
        return false;
    uint32_t magic, sequence;
    memcpy(&magic, header, sizeof(magic));
    // The sequence starts at the odd offset 5, behind the one-byte type, so it is copied out and
    // not read through a pointer.
    memcpy(&sequence, header + 5, sizeof(sequence));
    if (magic != PATH_MAGIC || header[4] != PATH_TYPE)
        return false;
    // The type widens from a byte to a u32 here, so the 9 header bytes become 12.
    const uint32_t bloated[] = { PATH_MAGIC, PATH_TYPE, sequence };
    c->out->AddBytes(bloated, sizeof(bloated));
    return true;
}

bool ConvertSeeds (CConversion * c) {
    uint16_t count;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &c->cursor, c->end, PATH_TAG_SEEDS, nullptr) || !Read(c, &count, sizeof(count)))
        return false;
    c->seeds.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        float xy[2];
        if (!Read(c, xy, sizeof(xy)))
            return false;
        c->seeds[i] = { xy[0], xy[1] };
    }
    // The tag goes out with length 0 because the body's size is not known yet; MsChunkPatchLength
    // fills it in after the body. The other sections with a body follow the same pattern.
    unsigned length;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_SEEDS, 0, &length, c->out);
    c->out->AddBytes(&count, sizeof(count));
    for (unsigned i = 0; i < count; ++i) {
        const float xy[2] = { c->seeds[i].x, c->seeds[i].y };
        c->out->AddBytes(xy, sizeof(xy));
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, c->out);
    return true;
}

bool ConvertPlanes (CConversion * c, Outlines * outlines) {
    if (c->progress)
        c->progress->Push(COST_EXTRACT);
    // Takes nothing from the input chunk: the outlines come from the converted layers and the
    // seeds read by ConvertSeeds.
    const bool extracted = ExtractOutlinesFromLayers(c->slopeProfile, *c->state, c->mapFlags, c->seeds.Ptr(),
        c->seeds.Count(), outlines);
    // Popped before the result is tested, so that Push and Pop stay balanced on failure too.
    if (c->progress)
        c->progress->Pop();
    if (!extracted)
        return false;
    unsigned length;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_MAPS, 0, &length, c->out);
    // An offset and not a pointer, since the buffer may move as it grows. It marks the first byte
    // behind the tag, which keeps the tag and the patched length out of the checksum.
    const unsigned body = c->out->Count();
    if (c->progress)
        c->progress->Push(COST_BUILD);
    const bool built = WritePlanes(*outlines, c->progress, c->out);
    if (c->progress)
        c->progress->Pop();
    if (!built)
        return false;
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, c->out);
    c->checksum = CrcCompute(0, c->out->Ptr() + body, c->out->Count() - body);
    return true;
}

bool ConvertProps (CConversion * c, const Outlines & outlines) {
    const TArray<uint16_t> & planes = outlines.propPlanes;
    // The count is stored as a u16: 65536 entries would be written as 0.
    if (planes.Count() > 0xFFFF)
        return false;
    unsigned length;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_PROPS, 0, &length, c->out);
    const uint16_t count = (uint16_t)planes.Count();
    c->out->AddBytes(&count, sizeof(count));
    c->out->AddBytes(planes.Ptr(), planes.Bytes());
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, c->out);
    return true;
}

bool ConvertObstacles (CConversion * c) {
    const MapParams & p = c->state->params;
    const PartitionRect rect = { p.x0, p.y0, p.x1, p.y1 };
    TArray<MathCircle> circles;
    // Without zones the circle list stays empty, but the grid is still built and its section
    // written, because the chunk's reader expects one in this place.
    if (c->state->zones) {
        TArray<ZonePlacementExport> placements;
        ZonesExportPlacements(c->state->zones, OBSTACLE_LEVEL_MIN, true, &placements);
        for (unsigned i = 0; i < placements.Count(); ++i) {
            const ZonePlacementExport & z = placements[i];
            circles.Add({ z.position.x, z.position.y, z.size });
        }
    }
    PathObstacleGrid grid;
    PathObstacleBuild(rect, circles.Ptr(), circles.Count(), &grid);
    unsigned length;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_OBSTACLES, 0, &length, c->out);
    const unsigned body = c->out->Count();
    if (!PathObstacleWrite(grid, c->out)) {
        MapLogMsg(2, "PathConvert: too many obstacles for the obstacle grid");
        return false;
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, c->out);
    // Joined to the planes' CRC by exclusive or: 0x00F0 from the planes and 0x000F from the
    // obstacles give 0x00FF. ConvertPlanes assigns the field, so it must run before this.
    c->checksum ^= CrcCompute(0, c->out->Ptr() + body, c->out->Count() - body);
    return true;
}

// A differing checksum is no failure: the section keeps the authoring side's value and adds a flag
// byte, 1 for out of sync. The extra input byte is read just to bring the cursor to the end tag.
bool ConvertSync (CConversion * c) {
    uint32_t checksum;
    uint8_t extra;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &c->cursor, c->end, PATH_TAG_SYNC, nullptr)
        || !Read(c, &checksum, sizeof(checksum)) || !Read(c, &extra, sizeof(extra)))
        return false;
    unsigned length;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PATH_TAG_SYNC, 0, &length, c->out);
    c->out->AddBytes(&checksum, sizeof(checksum));
    c->out->AddByte(checksum != c->checksum ? 1 : 0);
    MsChunkPatchLength(MAP_STAGE_BLOAT, length, c->out);
    return true;
}

bool ConvertEnd (CConversion * c) {
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &c->cursor, c->end, MS_CHUNK_TAG_END, nullptr))
        return false;
    // The end tag has no body, so no length is asked for and none is patched.
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, c->out);
    return true;
}

} // namespace

bool PathConvert (unsigned slopeProfile, MapConvertState * state, uint32_t mapFlags, unsigned bytes,
    const void * data, MsProgress * progress, CByteArray * buffer) {
    ASSERT(data || !bytes);
    ASSERT(buffer);
    // Terrain and props must already be converted, while zones may be absent. Null data with a
    // size of 0 passes this test and then fails in ConvertHeader.
    if ((!data && bytes) || !buffer || !state || !state->terrain || !state->props)
        return false;
    CConversion c = { slopeProfile, state, mapFlags, (const uint8_t *)data, (const uint8_t *)data + bytes, progress,
        buffer, {}, 0 };
    Outlines outlines;
    const bool converted = ConvertHeader(&c) && ConvertSeeds(&c) && ConvertPlanes(&c, &outlines)
        && ConvertProps(&c, outlines) && ConvertObstacles(&c) && ConvertSync(&c) && ConvertEnd(&c);
    if (!converted)
        MapLogMsg(2, "PathConvert: the path data could not be converted");
    return converted;
}
