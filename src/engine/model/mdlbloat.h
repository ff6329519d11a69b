// The expansion of stored model and animation files (stream 0, chunks 3000 to 3009)
// into the expanded model stream (2) and the collision stream (11), and for animation
// containers the interface image streams (1, 12).
//
// Threads: the game thread (the loader, the collision opener) and the timer thread
// (downloads). Every call keeps its working state to itself, and the expansions of one
// file are serialised, so two threads never write the same file's streams at once.
// Stored bytes are outside data: whatever they hold fails its chunk with a report
// ("Model Decomp failed on ..."), never an assertion or a read past their end.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/services/riff.h"

class CCritSect;

namespace IModel {

const unsigned MDL_STREAM_IMAGE      = 1;
const unsigned MDL_STREAM_IMAGE_MASK = 12;

const uint32_t MDL_STORED_GEOMETRY   = 3000;
const uint32_t MDL_STORED_SKELETON   = 3001;
const uint32_t MDL_STORED_COL_RECORDS = 3002;
const uint32_t MDL_STORED_ANIM_FILES = 3005;
const uint32_t MDL_STORED_COL_PLANES = 3007;
const uint32_t MDL_CHUNK_IMAGE       = 4003;
const uint32_t MDL_CHUNK_IMAGE_MASK  = 4010;
const uint32_t MDL_CHUNK_VIS_DATA    = 4009;

const uint32_t SOUND_EVENT_ANY_SEQUENCE  = 0xD3BDF2C9;   // a sound event that plays in any sequence
const uint32_t MDL_SOUND_ANY_INDEX       = 0x10000;      // the sequence index it resolves to
const unsigned MDLEXP_GEOSET_MAX_TRIS    = 0xFFFF;       // a reduced index list holds fewer indices
const unsigned MDL_COMBINE_MAX_SKELETONS = 256;          // a combined sequence names its file in a byte
const unsigned MDL_COMBINE_MAX_MARKERS   = 255;          // marker ranges are bytes too
const unsigned MDL_GEOMETRY_HEADER_BYTES = 84;
const unsigned MDL_SKELETON_HEADER_BYTES = 88;
const unsigned MDL_SEQUENCE_BYTES        = 23;

// Holds back the expansions of one archive file while it lives (recursive on one
// thread): the loader (game thread) and the download layer (timer thread) may reach the
// same file at once, so each expansion holds one, and a reader of the streams that an
// expansion writes holds one to read them whole.
class CMdlBloatGuard {
public:
    explicit CMdlBloatGuard (uint32_t fileId);
    ~CMdlBloatGuard ();
    CMdlBloatGuard (const CMdlBloatGuard &) = delete;
    CMdlBloatGuard & operator= (const CMdlBloatGuard &) = delete;

private:
    uint32_t    m_fileId;
    CCritSect * m_lock;
};

// The work record of one expansion; a type-5 file expanded in two calls keeps it in
// between (see MdlBloat).
struct MdlBloatState;

// Expands the stored bytes (the whole of stream 0) of an archive file. Without a state
// pointer in one call. With one, an animation container (type 5) takes two calls: the
// first writes streams 2 and 11 and leaves *state set (the stored bytes must stay valid
// and unchanged until the second), the second writes streams 1 and 12 and clears it.
// Both streams are written whole, also after a failed chunk. 0 when a chunk failed or a
// stream could not be opened for writing (logged); 1 otherwise, also for bytes that hold
// no model container (nothing is written).
int  MdlBloat (uint32_t fileId, unsigned bytes, const void * data, MdlBloatState ** state);
// The loader's expansion of an archive file from its stream 0. With stream (2 or 11)
// not 0, nothing is done when that stream exists once no other expansion of the file
// runs: a loader that waited for a download's expansion takes its result. False when the
// file has no stored bytes or the expansion failed.
bool MdlBloatStored (uint32_t fileId, unsigned stream);

// Maps every stored chunk of source to its expanded chunk in model and collision; the
// chunks that fail are reported and left empty, the others still written. 1 when every
// chunk expanded.
int  MdlBloatExpand (const wchar_t name[], HRiff source, HRiff model, HRiff collision);
// Logs the failed chunk with its checksum and empties dest.
void MdlBloatReportFailure (const wchar_t name[], uint32_t chunkId, CByteArray * dest, unsigned bytes,
    const void * data, uint32_t flags);
uint32_t MdlBloatChecksum (const void * data, unsigned bytes);
// Streams 1 and 12 from chunks 4003 and 4010; 0 when 4003 is absent.
int  MdlBloatWriteImageStreams (uint32_t fileId, HRiff source);

// One signed delta of one to three bytes from *cursor added to the low 16 bits of
// prediction; 1 and the cursor advanced, or 0 (logged with its level) and nothing stored.
int  ExpandSignedDeltaVLEToWord (const uint8_t ** cursor, const uint8_t * end, uint16_t * result,
    uint32_t prediction);
// count non-decreasing values of second differences into *out (both cursors advanced);
// 0 at a coding error, with the values before it stored.
int  ExpandUnsignedDeltaDeltaVLEToDword (uint32_t ** out, const uint8_t ** cursor, const uint8_t * end,
    uint32_t count);

//===========================================================================
// Geometry (chunk 3000 to 4000)
//===========================================================================
int  MdlExpandGeometry (const uint8_t * start, const uint8_t * end, CByteArray * out, uint32_t * classFlags);
int  MdlExpandGeoset (const uint8_t ** cursor, const uint8_t * end, CByteArray * out, bool forceGroups,
    float middleLimit, float coarsestLimit);
// count vectors from two u16 each (packed, little-endian) to three floats each.
void MdlDecodeUnitVectors (unsigned count, const uint8_t * packed, float * out);
// The reduced index lists of a mesh; the counts equal indexCount where a level is not
// reduced. False when a reduction keeps MDLEXP_GEOSET_MAX_TRIS indices or more.
bool MdlBuildLodIndices (float middleLimit, float coarsestLimit, unsigned vertexCount, uint32_t fvf,
    unsigned vertexBytes, const void * vertices, unsigned indexCount, const uint16_t indices[],
    TArray<uint16_t> * middle, TArray<uint16_t> * coarsest, unsigned * middleCount, unsigned * coarsestCount,
    unsigned seamCount, const uint8_t * seams);

//===========================================================================
// Skeleton (chunk 3001 to 4001) and the animation files it combines
//===========================================================================
int  MdlExpandSkeleton (const uint8_t * start, const uint8_t * end, CByteArray * out, const wchar_t name[],
    uint32_t * classFlags, uint32_t * cylinderCount, HRiff source, CByteArray * cylinders, uint32_t * joinedCount,
    CByteArray * joinedNames);
// r keys: their times, then their rotations as quaternions on one hemisphere.
int  MdlExpandRotationKeys (const uint8_t ** cursor, const uint8_t * end, unsigned keys, CByteArray * out);
void MdlMatrixMultiply3 (const float a[3][3], const float b[3][3], float out[3][3]);
void MdlQuatFromMatrix (const float m[3][3], float q[4]);
// The sequence index and time of each sound event (21-byte records) against the
// sequences (23-byte records sorted by id), sorted; events of no sequence are dropped
// with a log. Appends the indices, the 18-byte records and the 12-byte records.
void MdlLinkSoundEvents (const wchar_t name[], unsigned eventCount, const uint8_t * events, unsigned recordCount,
    const uint8_t * records, unsigned sequenceCount, const uint8_t * sequences, CByteArray * out,
    uint32_t * resolvedCount);

// One skeleton taking part in a combination.
struct PartialSkeleton {
    wchar_t *       name;
    HFile           file;
    HRiff           riff;
    const void *    data;
    uint32_t        skelIndex;
    const uint8_t * header;        // the 88-byte expanded header
    const uint8_t * bones;
    const uint8_t * markers;       // n u32 times then n bytes
    const uint8_t * sequences;     // 23-byte records
    uint32_t        markerCount;
    uint32_t        sequenceCount;
};

// One sequence in a merge.
struct SeqInfo {
    const PartialSkeleton * skeleton;
    unsigned position;             // of the skeleton in the list
    uint32_t id, start, end, loopStart;
    float    speed;
    uint8_t  firstMarker, endMarker;
};

// Joins the files listed in source's chunk 3005, depth first; listing is the name of
// the file that lists them, top the model file.
int  MdlCombineAnimFiles (const wchar_t listing[], const wchar_t top[], HRiff source, uint32_t modelSignature,
    uint32_t visSignature, uint32_t animationCount, TArray<PartialSkeleton> * list, uint32_t * joinedCount,
    CByteArray * joinedNames);
int  MdlValidateSkeletonChunk (const uint8_t * start, const uint8_t * end, PartialSkeleton * skeleton);
unsigned MdlCombineSequences (const TArray<PartialSkeleton> & list, TArray<SeqInfo> * merge);
void MdlBuildCombinedSequences (const TArray<SeqInfo> & merge, CByteArray * out);
void MdlBuildCombinedMarkers (const TArray<SeqInfo> & merge, CByteArray * out, unsigned * count);
void MdlReleasePartialSkeleton (PartialSkeleton * skeleton);

} // namespace IModel
