// Expansion of the stored skeleton chunk: key times from their second differences,
// rotations from three quantised angles per key into quaternions on one hemisphere,
// sequences and sound events widened, sound events tied to their sequences, and the
// sections put in the order the loader reads them, with the sequences and markers of
// the listed animation files merged in.
#include <algorithm>
#include <cmath>
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbloat_local.h"
#include "engine/model/model_local.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace IModel {

namespace {

// Bits of the word at offset 8 of the stored header. As with geometry, the order of the tests
// gives the stored order, so sounds (0x200) come before colors (0x40). Cylinders and sequences
// have no bit: their counts stand in the header.
const uint32_t SECTION_ATTACH     = 0x8;
const uint32_t SECTION_BONES      = 0x10;
const uint32_t SECTION_TEXTURES   = 0x20;
const uint32_t SECTION_COLORS     = 0x40;
const uint32_t SECTION_VIS        = 0x80;
const uint32_t SECTION_MARKERS    = 0x100;
const uint32_t SECTION_SOUNDS     = 0x200;
const uint32_t SECTION_SCALES     = 0x400;
const uint32_t SECTION_FLOATS     = 0x800;
const uint32_t SECTION_VECTORS    = 0x1000;
const uint32_t SECTION_BYTES      = 0x2000;
const uint32_t SECTION_DEFORMERS  = 0x4000;
const uint32_t SECTION_SPAWNS     = 0x8000;

const unsigned STORED_HEADER_BYTES   = 44;
const unsigned STORED_SEQUENCE_BYTES = 22;
// Stored events take 20 or 21 bytes, depending on the width of their variant; past
// ExpandSoundEvents they are always 21.
const unsigned SOUND_EVENT_BYTES     = 21;   // widened
// The time and the sound as 4 bytes each, then 10 bytes carried over as stored.
const unsigned SOUND_RECORD_BYTES    = 18;
const unsigned NAME_CHARS            = 260;
const double   PI                    = 3.14159265358979323846;

void AppendU32 (CByteArray * out, uint32_t value) {
    out->AddRange((const uint8_t *)&value, 4);
}

// One key-time list of count values, appended as u32.
bool ExpandTimes (Cursor * cursor, unsigned count, CByteArray * out) {
    // Each value takes a byte at least: a count beyond the bytes left cannot decode.
    if (count > cursor->Left())
        return false;
    // Decoded into a buffer of its own, so a list that fails adds nothing to the output.
    TArray<uint32_t> times;
    times.SetCount(count);
    // The decoder takes the address of the write pointer, so it gets a separate one, and
    // times.Ptr() still gives the start for the copy below.
    uint32_t * at = times.Ptr();
    if (!ExpandUnsignedDeltaDeltaVLEToDword(&at, &cursor->pos, cursor->end, count))
        return false;
    out->AddRange((const uint8_t *)times.Ptr(), 4 * count);
    return true;
}

// Tracks {u32, u32 k} and k records of recordBytes, counted by a u32 (limit: the
// header field's width).
bool CopyTracks (Cursor * cursor, unsigned recordBytes, uint32_t limit, CByteArray * out, uint32_t * count) {
    if (!MdlTakeU32(cursor, count) || *count > limit)
        return false;
    for (uint32_t i = 0; i < *count; ++i) {
        const uint8_t * head = cursor->Take(8);
        if (!head)
            return false;
        out->AddRange(head, 8);
        // Widened before multiplying: 0x10000000 records of 20 bytes are 5 GiB, which 32 bits
        // would wrap to 1 GiB.
        if (!MdlTakeCopy(cursor, (uint64_t)recordBytes * MdlU32(head + 4), out))
            return false;
    }
    return true;
}

// Items of a head whose word at wordAt counts 4-byte entries after it.
bool CopyCountedItems (Cursor * cursor, uint32_t count, unsigned headBytes, unsigned wordAt, CByteArray * out) {
    // Serves two layouts: deformers, with the count in the last word of a 16-byte head, and
    // visibility tracks, with it at byte 4 of a 12-byte head.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t * head = cursor->Take(headBytes);
        if (!head)
            return false;
        out->AddRange(head, headBytes);
        if (!MdlTakeCopy(cursor, 4ull * MdlU32(head + wordAt), out))
            return false;
    }
    return true;
}

// Bones (recordBytes 16) and texture tracks (20): {n, x}, then per item its record, the
// key counts and keys. The records come first in the output, then the keys.
bool ExpandTracks (Cursor * cursor, unsigned recordBytes, bool bones, CByteArray * out, uint32_t * count,
    uint32_t * extra) {
    if (!MdlTakeU32(cursor, count) || !MdlTakeU32(cursor, extra))
        return false;
    // Bones carry three 16-bit key counts after the record and texture tracks two, so an item
    // takes at least 22 or 24 bytes.
    const uint64_t itemBytes = recordBytes + (bones ? 6 : 4);
    // Tested before the records are reserved, so a count that the chunk cannot hold does not cause
    // a huge allocation.
    if ((uint64_t)*count * itemBytes > cursor->Left())
        return false;
    // An offset, since the keys appended in the loop can move the buffer.
    const unsigned records = out->Count();
    // Room for all records is made first, so that they stay together while keys are appended
    // behind them. With 3 bones the records fill 48 bytes, and the key counts of bone 0 follow at
    // once.
    memset(out->AddCount(*count * recordBytes), 0, *count * recordBytes);
    for (uint32_t i = 0; i < *count; ++i) {
        const uint8_t * item = cursor->Take(itemBytes);
        if (!item)
            return false;
        memcpy(out->Ptr() + records + i * recordBytes, item, recordBytes);
        const uint8_t * keys = item + recordBytes;
        out->AddRange(keys, (unsigned)(itemBytes - recordBytes));
        // The counts are t, r, s for bones and t, s for texture tracks, which is why s moves from
        // byte 4 to byte 2.
        const unsigned t = MdlU16(keys), r = bones ? MdlU16(keys + 2) : 0, s = MdlU16(keys + (bones ? 4 : 2));
        // Keys keep the order of their counts. Times widen to 32 bits while the 12-byte values are
        // copied as stored.
        if (!ExpandTimes(cursor, t, out) || !MdlTakeCopy(cursor, 12ull * t, out))
            return false;
        // The rotations sit between the two other key lists, so they must be decoded here to bring
        // the cursor to the times of the s keys.
        if (bones && !MdlExpandRotationKeys(&cursor->pos, cursor->end, r, out))
            return false;
        if (!ExpandTimes(cursor, s, out) || !MdlTakeCopy(cursor, 12ull * s, out))
            return false;
    }
    return true;
}

void WidenSequence (const uint8_t * stored, uint8_t * out) {
    // The leading byte puts the id at offset 1, where MdlLinkSoundEvents looks for it.
    out[0] = 0;
    memcpy(out + 1, stored, 12);          // id, start, end
    out[13] = stored[12];                 // first marker
    out[14] = stored[13];                 // end marker
    // Loop start and speed change places: the stored record has the speed at 14 and the loop start
    // at 18.
    memcpy(out + 15, stored + 18, 4);     // loop start
    memcpy(out + 19, stored + 14, 4);     // speed
}

// Sound events as 21-byte records (a u16 variant), then the 12-byte records.
bool ExpandSoundEvents (Cursor * cursor, CByteArray * events, CByteArray * records, uint32_t * eventCount,
    uint32_t * recordCount) {
    // The first word holds the event count in its low 16 bits and the variant width in bit 16: 5
    // means five events of 20 bytes, 0x10005 five events of 21.
    uint32_t w;
    if (!MdlTakeU32(cursor, &w) || !MdlTakeU32(cursor, recordCount))
        return false;
    *eventCount = w & 0xFFFF;
    const bool wide = (w & 0x10000) != 0;
    const unsigned stored = wide ? SOUND_EVENT_BYTES : SOUND_EVENT_BYTES - 1;
    const uint8_t * run = cursor->Take((uint64_t)stored * *eventCount);
    if (!run)
        return false;
    for (uint32_t i = 0; i < *eventCount; ++i) {
        const uint8_t * e = run + (size_t)i * stored;
        uint8_t * o = events->AddCount(SOUND_EVENT_BYTES);
        if (wide)
            memcpy(o, e, SOUND_EVENT_BYTES);
        else {
            memcpy(o, e, 8);
            // The one-byte variant becomes the low byte of a 16-bit one, and the 11 bytes after it
            // move up by one.
            o[8] = e[8];
            o[9] = 0;
            memcpy(o + 10, e + 9, 11);
        }
    }
    return MdlTakeCopy(cursor, 12ull * *recordCount, records);
}

bool ExpandSpawnEvents (Cursor * cursor, CByteArray * out, uint32_t * count) {
    if (!MdlTakeU32(cursor, count) || *count > 0xFFFF)
        return false;
    // Stored as three columns: 4-byte values, then two runs of single bytes. The output keeps the
    // first column and interleaves the other two as 32-bit pairs, so 2 events grow from 12 bytes
    // to 8 + 16 = 24.
    const uint8_t * run = cursor->Take(6ull * *count);
    if (!run)
        return false;
    out->AddRange(run, 4 * *count);
    const uint8_t * first = run + 4 * (size_t)*count, * second = first + *count;
    for (uint32_t i = 0; i < *count; ++i) {
        AppendU32(out, first[i]);
        AppendU32(out, second[i]);
    }
    return true;
}

// A sound event tied to its sequence. The index and the time are the sort keys; the record is what
// gets written and holds the time again.
struct ResolvedEvent {
    uint32_t index;
    int32_t  time;
    uint8_t  record[SOUND_RECORD_BYTES];
};

} // namespace

//===========================================================================
// Rotations
//===========================================================================
void MdlMatrixMultiply3 (const float a[3][3], const float b[3][3], float out[3][3]) {
    // The output is written while both inputs are still being read, so it must not be the same
    // matrix as either of them.
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
}

// Gives x, y, z, w for a matrix laid out for row vectors, like the axis matrices in
// MdlExpandRotationKeys. It works from the trace or, failing that, from the largest diagonal
// element, so the root it divides by is not close to zero. The identity has t = 3, s = 2 and k =
// 0.25, hence (0, 0, 0, 1).
void MdlQuatFromMatrix (const float m[3][3], float q[4]) {
    float & x = q[0], & y = q[1], & z = q[2], & w = q[3];
    const float t = m[0][0] + m[1][1] + m[2][2];
    // A positive trace makes s greater than 1, so this branch needs no test for a zero divisor.
    if (t > 0.0f) {
        const float s = std::sqrt(t + 1.0f);
        const float k = 0.5f / s;
        w = s / 2.0f;
        x = (m[1][2] - m[2][1]) * k;
        y = (m[2][0] - m[0][2]) * k;
        z = (m[0][1] - m[1][0]) * k;
        return;
    }
    // A half turn about x has the diagonal 1, -1, -1 and a trace of -1: s is 2, x is 1 and w is 0.
    // Ties fall through to the later branches.
    if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = std::sqrt(m[0][0] - (m[1][1] + m[2][2]) + 1.0f);
        // Should rounding bring s to 0, the other components become 0 instead of coming from a
        // division by zero.
        const float k = s != 0.0f ? 0.5f / s : 0.0f;
        x = s / 2.0f;
        w = (m[1][2] - m[2][1]) * k;
        y = (m[1][0] + m[0][1]) * k;
        z = (m[2][0] + m[0][2]) * k;
    }
    else if (m[1][1] > m[2][2]) {
        const float s = std::sqrt(m[1][1] - (m[0][0] + m[2][2]) + 1.0f);
        const float k = s != 0.0f ? 0.5f / s : 0.0f;
        y = s / 2.0f;
        w = (m[2][0] - m[0][2]) * k;
        z = (m[2][1] + m[1][2]) * k;
        x = (m[1][0] + m[0][1]) * k;
    }
    else {
        const float s = std::sqrt(m[2][2] - (m[0][0] + m[1][1]) + 1.0f);
        const float k = s != 0.0f ? 0.5f / s : 0.0f;
        z = s / 2.0f;
        w = (m[0][1] - m[1][0]) * k;
        x = (m[2][0] + m[0][2]) * k;
        y = (m[2][1] + m[1][2]) * k;
    }
}

// Reads the key times, then three signed deltas per key, and appends the times followed by 16-byte
// quaternions. The caller's position moves only on success, but the times may already be in the
// output when a later key fails.
int MdlExpandRotationKeys (const uint8_t ** at, const uint8_t * end, unsigned keys, CByteArray * out) {
    Cursor cursor = { *at, end };
    if (!ExpandTimes(&cursor, keys, out))
        return 0;
    // Maps 0 to 65535 onto -pi to pi. Zero falls between two steps: word 32768 gives about
    // 0.000048 radians.
    const float step = (float)(2.0 * PI / 65535.0), pi = (float)PI;
    // Lives outside the key loop because a delta applies to the same angle of the key before; the
    // first key counts from 0.
    uint16_t words[3] = { 0, 0, 0 };
    float previous[4] = { 0, 0, 0, 1 };
    for (unsigned key = 0; key < keys; ++key) {
        float c[3], s[3];
        for (unsigned j = 0; j < 3; ++j) {
            if (!ExpandSignedDeltaVLEToWord(&cursor.pos, end, &words[j], words[j]))
                return 0;
            // Computed in double from constants already rounded to single precision, then rounded
            // again. Changing a type here would change the low bits of the resulting quaternions.
            const float angle = (float)((double)words[j] * (double)step - (double)pi);
            c[j] = (float)std::cos((double)angle);
            s[j] = (float)std::sin((double)angle);
        }
        const float rx[3][3] = { { 1, 0, 0 }, { 0, c[0], s[0] }, { 0, -s[0], c[0] } };
        const float ry[3][3] = { { c[1], 0, -s[1] }, { 0, 1, 0 }, { s[1], 0, c[1] } };
        const float rz[3][3] = { { c[2], s[2], 0 }, { -s[2], c[2], 0 }, { 0, 0, 1 } };
        float rxy[3][3], m[3][3], q[4];
        // Multiplied in the order x, y, z. Rotations do not commute, so another order would give a
        // different orientation for the same angles.
        MdlMatrixMultiply3(rx, ry, rxy);
        MdlMatrixMultiply3(rxy, rz, m);
        MdlQuatFromMatrix(m, q);
        // A quaternion and its negative are the same rotation. The sign is chosen to lie on the
        // side of the key before, so that blending neighbours takes the short way; the first key
        // gets a w that is not negative. After (0, 0, 0, 1), the key (0, 0, 0.1, -0.995) becomes
        // (0, 0, -0.1, 0.995).
        const bool flip = key ? q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0
                              : q[3] < 0;
        if (flip) {
            for (float & v : q)
                v = -v;
        }
        // Saved after the flip, so the next key is compared with what was written.
        memcpy(previous, q, sizeof(q));
        out->AddRange((const uint8_t *)q, sizeof(q));
    }
    *at = cursor.pos;
    return 1;
}

//===========================================================================
// Sound events
//===========================================================================
void MdlLinkSoundEvents (const wchar_t name[], unsigned eventCount, const uint8_t * events, unsigned recordCount,
    const uint8_t * records, unsigned sequenceCount, const uint8_t * sequences, CByteArray * out,
    uint32_t * resolvedCount) {
    TArray<ResolvedEvent> resolved;
    for (unsigned i = 0; i < eventCount; ++i) {
        const uint8_t * e = events + (size_t)i * SOUND_EVENT_BYTES;
        const uint32_t id = MdlU32(e + 4), variant = MdlU16(e + 8);
        // Finds the first sequence whose id is not below the event's. This needs the sequences
        // sorted by id, with the variants of one id side by side.
        unsigned lo = 0, hi = sequenceCount;
        while (lo < hi) {
            const unsigned mid = (lo + hi) / 2;
            if (MdlU32(sequences + (size_t)mid * MDL_SEQUENCE_BYTES + 1) < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The variant counts on from the first match, and the id is tested again there. With ids
        // 1, 4, 4, 7, id 4 variant 1 gives index 2; variant 2 lands on id 7 and does not match.
        const uint64_t index = (uint64_t)lo + variant;
        ResolvedEvent r;
        if (index < sequenceCount && MdlU32(sequences + index * MDL_SEQUENCE_BYTES + 1) == id) {
            r.index = (uint32_t)index;
            memcpy(&r.time, e, 4);
        }
        else if (id == SOUND_EVENT_ANY_SEQUENCE) {
            // Reached only when no sequence matched. Such an event has no sequence to be timed
            // against, so its stored time is replaced by 0.
            r.index = MDL_SOUND_ANY_INDEX;
            r.time = 0;
        }
        else {
            wchar_t display[NAME_CHARS];
            ModelFileDisplayName(name, display, NAME_CHARS);
            // An event without its sequence is reported and dropped, not treated as a failure, so
            // the resolved count can be below the stored one.
            LogMsg(2, "Model (%S): Sound effect missing sequence %u:%u", display, id, variant);
            continue;
        }
        // Taken from r.time and not from the stored event, so that the 0 set above is what gets
        // written.
        memcpy(r.record, &r.time, 4);
        // The sound is a single byte in the event and a 32-bit word in the record.
        const uint32_t sound = e[10];
        memcpy(r.record + 4, &sound, 4);
        memcpy(r.record + 8, e + 11, 10);     // volume, x, y, z
        resolved.Add(r);
    }
    // Groups the events by sequence and orders them by time within it. The stable sort keeps the
    // stored order of events with equal keys.
    std::stable_sort(resolved.Ptr(), resolved.Ptr() + resolved.Count(),
        [] (const ResolvedEvent & a, const ResolvedEvent & b) {
            return a.index != b.index ? a.index < b.index : a.time < b.time;
        });
    // Written as two columns in the same order: entry i of the indices belongs to record i.
    for (unsigned i = 0; i < resolved.Count(); ++i)
        AppendU32(out, resolved[i].index);
    for (unsigned i = 0; i < resolved.Count(); ++i)
        out->AddRange(resolved[i].record, SOUND_RECORD_BYTES);
    if (recordCount)
        out->AddRange(records, 12 * recordCount);
    *resolvedCount = resolved.Count();
}

//===========================================================================
// The chunk
//===========================================================================
namespace {

// The sections that follow the attachments, widened to the loaded layout.
struct SkeletonParts {
    // The chunk stores its sections in another order than the loaded layout, so each is expanded
    // into a buffer here and appended by MdlExpandSkeleton when its turn comes.
    CByteArray bones, markers, sequences, deformers, events, records, colors, textures, floats, bytes, vectors,
        spawns, visTracks, scales;
    uint32_t markerCount = 0, eventCount = 0, recordCount = 0, sequenceCount = 0;
};

// Reads the sections the header's flags name, in their stored order, and writes their
// counts into the loaded header at base; false on a section that does not fit the chunk.
bool ExpandSections (Cursor * cursor, const uint8_t * h, uint32_t sections, CByteArray * out, unsigned base,
    SkeletonParts * parts) {
    uint32_t n = 0;
    if (sections & SECTION_BONES) {
        uint32_t count, extra;
        if (!ExpandTracks(cursor, 16, true, &parts->bones, &count, &extra))
            return false;
        MdlPutU32(out, base + 44, count);
        MdlPutU32(out, base + 48, extra);
    }
    if (sections & SECTION_MARKERS) {
        if (!MdlTakeU32(cursor, &parts->markerCount) || parts->markerCount > 0xFFFF
            || !MdlTakeCopy(cursor, 5ull * parts->markerCount, &parts->markers))
            return false;
        MdlPutU16(out, base + 60, parts->markerCount);
    }
    // Sequences are required: the count comes from the header, and zero refuses the chunk.
    parts->sequenceCount = MdlU32(h + 24);
    const uint8_t * storedSequences = cursor->Take((uint64_t)STORED_SEQUENCE_BYTES * parts->sequenceCount);
    if (!parts->sequenceCount || !storedSequences)
        return false;
    uint8_t * widened = parts->sequences.AddCount(parts->sequenceCount * MDL_SEQUENCE_BYTES);
    for (uint32_t i = 0; i < parts->sequenceCount; ++i)
        WidenSequence(storedSequences + (size_t)i * STORED_SEQUENCE_BYTES, widened + (size_t)i * MDL_SEQUENCE_BYTES);
    if (sections & SECTION_DEFORMERS) {
        // Unlike most sections, this one may not be present with a count of zero.
        if (!MdlTakeU32(cursor, &n) || !n || n > 0xFFFF || !CopyCountedItems(cursor, n, 16, 12, &parts->deformers))
            return false;
        MdlPutU16(out, base + 82, n);
    }
    if ((sections & SECTION_SOUNDS)
        && !ExpandSoundEvents(cursor, &parts->events, &parts->records, &parts->eventCount, &parts->recordCount))
        return false;
    if (sections & SECTION_COLORS) {
        if (!CopyTracks(cursor, 8, 0xFFFF, &parts->colors, &n))
            return false;
        MdlPutU16(out, base + 80, n);
    }
    if (sections & SECTION_TEXTURES) {
        uint32_t count, extra;
        if (!ExpandTracks(cursor, 20, false, &parts->textures, &count, &extra))
            return false;
        MdlPutU32(out, base + 72, count);
        MdlPutU32(out, base + 76, extra);
    }
    // Three sections that differ only in record size and in their one-byte count field, hence the
    // limit of 0xFF. The rows are in stored order, and byteCountedOut must list its buffers in the
    // same order.
    static const struct {
        uint32_t flag;
        unsigned recordBytes, headerAt;
    } s_byteCounted[] = {
        { SECTION_FLOATS, 8, 85 }, { SECTION_BYTES, 5, 86 }, { SECTION_VECTORS, 20, 87 },
    };
    CByteArray * byteCountedOut[] = { &parts->floats, &parts->bytes, &parts->vectors };
    for (unsigned i = 0; i < 3; ++i) {
        if (!(sections & s_byteCounted[i].flag))
            continue;
        if (!CopyTracks(cursor, s_byteCounted[i].recordBytes, 0xFF, byteCountedOut[i], &n))
            return false;
        out->Ptr()[base + s_byteCounted[i].headerAt] = (uint8_t)n;
    }
    if (sections & SECTION_SPAWNS) {
        if (!ExpandSpawnEvents(cursor, &parts->spawns, &n))
            return false;
        MdlPutU16(out, base + 62, n);
    }
    if (sections & SECTION_VIS) {
        // The count has a 32-bit field and so no limit here; too many items run out of chunk while
        // copying.
        if (!MdlTakeU32(cursor, &n) || !CopyCountedItems(cursor, n, 12, 4, &parts->visTracks))
            return false;
        MdlPutU32(out, base + 56, n);
    }
    if (sections & SECTION_SCALES) {
        if (!CopyTracks(cursor, 8, 0xFF, &parts->scales, &n))
            return false;
        out->Ptr()[base + 84] = (uint8_t)n;
    }
    return true;
}

} // namespace

// Expands in three steps: the chunk is read into parts, other animation files are merged in, and
// the parts are appended in loaded order. The cylinders are returned separately as well as
// written. On 0 the output may hold an incomplete skeleton.
int MdlExpandSkeleton (const uint8_t * start, const uint8_t * end, CByteArray * out, const wchar_t name[],
    uint32_t * classFlags, uint32_t * cylinderCount, HRiff source, CByteArray * cylinders, uint32_t * joinedCount,
    CByteArray * joinedNames) {
    *classFlags = *cylinderCount = *joinedCount = 0;
    const uint64_t chunkBytes = (uint64_t)(end - start);
    // A chunk this small counts as no skeleton: success, with nothing appended and the counts at
    // 0.
    if (chunkBytes <= 4)
        return 1;
    if (chunkBytes < STORED_HEADER_BYTES)
        return 0;
    const uint8_t * h = start;
    *classFlags = MdlU32(h + 28);
    const unsigned base = out->Count();
    out->AddRange(h, STORED_HEADER_BYTES);
    memset(out->AddCount(MDL_SKELETON_HEADER_BYTES - STORED_HEADER_BYTES), 0,
        MDL_SKELETON_HEADER_BYTES - STORED_HEADER_BYTES);
    Cursor cursor = { start + STORED_HEADER_BYTES, end };
    const uint32_t sections = MdlU32(h + 8);

    const uint32_t cylinderTotal = MdlU32(h + 20);
    // Taken even when the total is 0, as the cylinders come straight after the header without a
    // section bit.
    const uint8_t * cylinderRun = cursor.Take(16ull * cylinderTotal);
    if (!cylinderRun)
        return 0;
    out->AddRange(cylinderRun, 16 * cylinderTotal);
    cylinders->AddRange(cylinderRun, 16 * cylinderTotal);
    *cylinderCount = cylinderTotal;

    uint32_t n = 0;
    if (sections & SECTION_ATTACH) {
        // Attachments follow the cylinders in both layouts, so they go directly to the output and
        // not through the parts.
        if (!MdlTakeU32(&cursor, &n) || !MdlTakeCopy(&cursor, 24ull * n, out))
            return 0;
        MdlPutU32(out, base + 52, n);
    }

    SkeletonParts parts;
    if (!ExpandSections(&cursor, h, sections, out, base, &parts))
        return 0;
    // Checked before other files are brought in. No return of failure follows, so the entries put
    // into the list are always released at the end.
    if (cursor.pos != end)
        return 0;

    // This file first in the combination, then the files its list names.
    TArray<PartialSkeleton> list(7);
    // This entry points into the chunk and the buffers of parts, so parts must stay unchanged
    // while the list is in use. The name is a copy of its own.
    PartialSkeleton * own = list.New();
    memset(own, 0, sizeof(*own));
    own->name = StrDup(name);
    own->header = h;
    own->bones = parts.bones.Ptr();
    own->markers = parts.markers.Ptr();
    own->markerCount = parts.markerCount;
    own->sequences = parts.sequences.Ptr();
    own->sequenceCount = parts.sequenceCount;
    // The bone count is read back from the loaded header, where ExpandSections put it; without a
    // bone section it is still the 0 written above.
    MdlCombineAnimFiles(name, name, source, MdlU32(h + 12), MdlU32(h + 16), MdlU32(out->Ptr() + base + 44), &list,
        joinedCount, joinedNames);

    out->AddArray(parts.bones);
    out->AddArray(parts.visTracks);
    uint32_t resolved = 0;
    // With nothing joined, the file's own markers and sequences are written as they are, and the
    // header counts already fit them.
    if (!*joinedCount) {
        out->AddArray(parts.markers);
        out->AddArray(parts.sequences);
        out->AddArray(parts.deformers);
        MdlLinkSoundEvents(name, parts.eventCount, parts.events.Ptr(), parts.recordCount, parts.records.Ptr(),
            parts.sequenceCount, parts.sequences.Ptr(), out, &resolved);
    }
    else {
        TArray<SeqInfo> merge(8);
        MdlCombineSequences(list, &merge);
        CByteArray combinedSequences, combinedMarkers;
        unsigned combinedMarkerCount = 0;
        MdlBuildCombinedSequences(merge, &combinedSequences);
        MdlBuildCombinedMarkers(merge, &combinedMarkers, &combinedMarkerCount);
        out->AddArray(combinedMarkers);
        out->AddArray(combinedSequences);
        // The header still has this file's own counts, so both are replaced by those of the merged
        // lists.
        MdlPutU16(out, base + 60, combinedMarkerCount);
        MdlPutU32(out, base + 24, combinedSequences.Count() / MDL_SEQUENCE_BYTES);
        out->AddArray(parts.deformers);
        // Linked against the merged sequences, because the indices must refer to the list just
        // written, where this file's sequences may have moved.
        MdlLinkSoundEvents(name, parts.eventCount, parts.events.Ptr(), parts.recordCount, parts.records.Ptr(),
            combinedSequences.Count() / MDL_SEQUENCE_BYTES, combinedSequences.Ptr(), out, &resolved);
    }
    // The number of events that found a place, not the number stored.
    MdlPutU32(out, base + 64, resolved);
    MdlPutU32(out, base + 68, parts.recordCount);
    // Only after merging and linking, when the contents of the list are no longer needed.
    for (unsigned i = 0; i < list.Count(); ++i)
        MdlReleasePartialSkeleton(list.At(i));

    // The order of these appends is the loaded layout and differs from the stored order: colors
    // come before textures in the chunk but after them here.
    out->AddArray(parts.textures);
    out->AddArray(parts.colors);
    out->AddArray(parts.scales);
    out->AddArray(parts.floats);
    out->AddArray(parts.bytes);
    out->AddArray(parts.vectors);
    out->AddArray(parts.spawns);
    return 1;
}

} // namespace IModel
