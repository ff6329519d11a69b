// Combination of animation files into a skeleton being expanded: the files a stored
// file lists (chunk 3005) join depth first when their expanded skeleton fits the model,
// and the sequences and markers of every joined skeleton merge into one list sorted by
// sequence id, the earliest skeleton winning an id.
//
// The lists are outside data: a file already in the combination is not followed again
// (lists may name each other in a circle), a name must be an archive file id (the
// expansion names the model by its id, so a disk path has nothing to be relative to),
// and a file that would take the combination past 256 skeletons or 255 markers, whose
// byte-wide indices could not name them, is left out with a log.
#include <algorithm>
#include "engine/model/mdlbloat.h"
#include "engine/model/model_local.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace IModel {

namespace {

// Collects the skeletons of listed animation files and merges their sequences and markers.
// MdlCombineAnimFiles opens each listed file, has MdlValidateSkeletonChunk set pointers into its
// expanded skeleton, compares it with the model and appends it to the list, then calls itself for
// that file's own list. MdlCombineSequences flattens the list into SeqInfo entries, and the two
// build functions must both run over that same merge, since marker positions follow its order. The
// entries point into the list and the skeletons into locked file data, so the list must not change
// and no skeleton be released until the builders are done.
const unsigned NAME_CHARS = 260;
const uint32_t MAX_SEQUENCES = 0xFFFF;

// The format must take exactly one %S, the display name.
void LogName (const char format[], const wchar_t name[]) {
    wchar_t display[NAME_CHARS];
    ModelFileDisplayName(name, display, NAME_CHARS);
    LogMsg(2, format, display);
}

// The markers a sequence copies; 0 for a range that its skeleton's markers do not hold.
unsigned MarkerRange (const uint8_t * sequence, uint32_t markerCount) {
    // The end is exclusive: 3 to 7 of 10 markers counts 4, while 8 to 12 of 10 counts 0.
    const uint8_t first = sequence[13], end = sequence[14];
    return first <= end && end <= markerCount ? (unsigned)(end - first) : 0;
}

// The markers the skeleton's own sequences copy into a combination.
unsigned OwnMarkers (const PartialSkeleton & skeleton) {
    // Counted before records that lose their id to an earlier skeleton are dropped, so the sum can
    // be higher than what the merge copies, but not lower.
    unsigned total = 0;
    for (uint32_t i = 0; i < skeleton.sequenceCount; ++i) {
        const uint8_t * sequence = skeleton.sequences + (size_t)i * MDL_SEQUENCE_BYTES;
        // A nonzero first byte marks a sequence played from another file; MdlCombineSequences
        // skips the same records.
        if (!sequence[0])
            total += MarkerRange(sequence, skeleton.markerCount);
    }
    return total;
}

bool Listed (const TArray<PartialSkeleton> & list, uint32_t fileId) {
    for (unsigned i = 0; i < list.Count(); ++i) {
        // Compares ids rather than text, so two spellings of one file's name count as the same
        // file.
        if (ExtractArchiveFileId(list[i].name, nullptr) == fileId)
            return true;
    }
    return false;
}

// Opens a stream of an archive file and locks it whole; false (logged) when it is
// missing or empty.
bool OpenStream (uint32_t fileId, unsigned stream, HFile * file, const void ** data, unsigned * bytes) {
    *file = nullptr;
    *data = nullptr;
    if (!FileExists(nullptr, fileId, stream)
        || !(*file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_READ, nullptr))) {
        LogMsg(2, "MdlBloat: unable to find anim file 0x%x", fileId);
        return false;
    }
    *data = FileLock(*file, bytes);
    // The file stays open on this path, and so may the lock; the caller's cleanup ends both
    // through CloseStream.
    if (!*bytes) {
        LogMsg(2, "MdlBloat: unable to lock file %x", fileId);
        return false;
    }
    return true;
}

// Takes whatever OpenStream left behind, nulls included, and unlocks before it closes.
void CloseStream (HFile file, const void * data) {
    if (data)
        FileUnlock(file, data);
    if (file)
        FileClose(file);
}

// Opens and validates an animation file's expanded skeleton (stream 2).
bool OpenAnimSkeleton (uint32_t fileId, PartialSkeleton * skeleton) {
    // Cleared first, because MdlReleasePartialSkeleton runs after any failure here and goes by
    // these three.
    skeleton->file = nullptr;
    skeleton->riff = nullptr;
    skeleton->data = nullptr;
    unsigned bytes = 0;
    if (!OpenStream(fileId, MDL_STREAM_EXPANDED, &skeleton->file, &skeleton->data, &bytes))
        return false;
    skeleton->riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, skeleton->data);
    if (!skeleton->riff) {
        LogMsg(2, "failed to create riff");
        return false;
    }
    unsigned chunkBytes = 0;
    const uint8_t * chunk = (const uint8_t *)RiffChunkLockRead(skeleton->riff, MDL_CHUNK_SKELETON, &chunkBytes);
    // The container is closed and nulled here because MdlReleasePartialSkeleton unlocks the
    // skeleton chunk whenever riff is set, and in this case no chunk was locked.
    if (!chunk) {
        RiffClose(skeleton->riff);
        skeleton->riff = nullptr;
        return false;
    }
    // The chunk stays locked, whatever the outcome, until the skeleton is released: the pointers
    // set by the validation lead into it.
    return MdlValidateSkeletonChunk(chunk, chunk + chunkBytes, skeleton) != 0;
}

// The stored stream of an animation file as a container, for its own list.
bool OpenAnimFile (uint32_t fileId, HFile * file, HRiff * riff, const void ** data) {
    *riff = nullptr;
    unsigned bytes = 0;
    if (!OpenStream(fileId, MDL_STREAM_STORED, file, data, &bytes))
        return false;
    *riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, *data);
    if (!*riff) {
        LogMsg(2, "failed to create riff");
        return false;
    }
    return true;
}

// Steps over count items, each a head of headBytes followed by its entries; the number of entries
// is the u32 at wordAt within the head. The size is computed in 64 bits so that a huge count
// cannot wrap to a small one.
bool TakeItems (Cursor * cursor, uint32_t count, unsigned headBytes, unsigned wordAt, unsigned entryBytes) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t * head = cursor->Take(headBytes);
        if (!head || !cursor->Take((uint64_t)entryBytes * MdlU32(head + wordAt)))
            return false;
    }
    return true;
}

bool TakeTracks (Cursor * cursor, uint32_t count, unsigned recordBytes) {
    return TakeItems(cursor, count, 8, 4, recordBytes);
}

} // namespace

// Walks the expanded chunk from front to back, taking each part's size from the header or from the
// part's own head. The order of the takes is the layout itself, so moving one would misread
// everything after it. Nothing is copied: the skeleton's pointers are valid only while the chunk
// stays locked.
int MdlValidateSkeletonChunk (const uint8_t * start, const uint8_t * end, PartialSkeleton * skeleton) {
    Cursor cursor = { start, end };
    const uint8_t * h = cursor.Take(MDL_SKELETON_HEADER_BYTES);
    if (!h)
        return 0;
    skeleton->header = h;
    if (!cursor.Take(16ull * MdlU32(h + 20)) || !cursor.Take(24ull * MdlU32(h + 52)))
        return 0;
    const uint32_t boneCount = MdlU32(h + 44);
    skeleton->bones = cursor.Take(16ull * boneCount);
    if (!skeleton->bones)
        return 0;
    for (uint32_t i = 0; i < boneCount; ++i) {
        const uint8_t * keys = cursor.Take(6);
        // Three u16 key counts lead each bone's keys, of 16, 20 and 16 bytes: counts of 2, 1 and 0
        // take 32 + 20 = 52 bytes.
        if (!keys || !cursor.Take(16ull * MdlU16(keys) + 20ull * MdlU16(keys + 2) + 16ull * MdlU16(keys + 4)))
            return 0;
    }
    for (uint32_t i = MdlU32(h + 56); i; --i) {
        const uint8_t * track = cursor.Take(12);
        if (!track)
            return 0;
        // Counts beyond 16 bits are refused with a log even if the chunk were long enough to hold
        // them.
        if (MdlU32(track + 4) > 0xFFFF) {
            LogMsg(2, "PartialSkeleton decomp error");
            return 0;
        }
        if (!cursor.Take(4ull * MdlU32(track + 4)))
            return 0;
    }
    skeleton->markerCount = MdlU16(h + 60);
    // Five bytes a marker: all the u32 times first, then one byte for each.
    skeleton->markers = cursor.Take(5ull * skeleton->markerCount);
    skeleton->sequenceCount = MdlU32(h + 24);
    skeleton->sequences = cursor.Take((uint64_t)MDL_SEQUENCE_BYTES * skeleton->sequenceCount);
    if (!skeleton->markers || !skeleton->sequences)
        return 0;
    if (!TakeItems(&cursor, MdlU16(h + 82), 16, 12, 4))
        return 0;
    if (!cursor.Take(22ull * MdlU32(h + 64) + 12ull * MdlU32(h + 68)))
        return 0;
    const uint32_t textureCount = MdlU32(h + 72);
    if (!cursor.Take(20ull * textureCount))
        return 0;
    for (uint32_t i = 0; i < textureCount; ++i) {
        const uint8_t * keys = cursor.Take(4);
        // The two counts are added as 64-bit values before the multiplication, four bytes of head
        // having been taken first.
        if (!keys || !cursor.Take(16ull * ((uint64_t)MdlU16(keys) + MdlU16(keys + 2))))
            return 0;
    }
    if (!TakeTracks(&cursor, MdlU16(h + 80), 8) || !TakeTracks(&cursor, h[84], 8) || !TakeTracks(&cursor, h[85], 8)
        || !TakeTracks(&cursor, h[86], 5) || !TakeTracks(&cursor, h[87], 20))
        return 0;
    if (!cursor.Take(12ull * MdlU16(h + 62)))
        return 0;
    // The parts must fill the chunk exactly; a single byte left over fails it too.
    return cursor.pos == end;
}

int MdlCombineAnimFiles (const wchar_t listing[], const wchar_t top[], HRiff source, uint32_t modelSignature,
    uint32_t visSignature, uint32_t animationCount, TArray<PartialSkeleton> * list, uint32_t * joinedCount,
    CByteArray * joinedNames) {
    unsigned bytes = 0;
    const uint8_t * chunk = source ? (const uint8_t *)RiffChunkLockRead(source, MDL_STORED_ANIM_FILES, &bytes) : nullptr;
    // A file without a list is the normal end of a branch and counts as success.
    if (!chunk)
        return 1;
    // A short chunk or another version gives a count of 0, so the cursor set up next, which may
    // start beyond the chunk's end, is not used.
    const uint32_t count = bytes >= 8 && MdlU32(chunk) == 1 ? MdlU32(chunk + 4) : 0;
    Cursor cursor = { chunk + 8, chunk + bytes };
    for (uint32_t i = 0; i < count; ++i) {
        // A name is an archive id: a few 16-bit characters and a terminating zero, all
        // inside the chunk.
        wchar_t name[FILE_ID_MAX_PATH] = {};
        unsigned length = 0;
        bool terminated = false;
        // Take returns null at the end of the chunk, which leaves terminated false.
        while (const uint8_t * c = cursor.Take(2)) {
            const uint16_t ch = MdlU16(c);
            if (!ch) {
                terminated = true;
                break;
            }
            // A name that is too long is still read to its zero, which keeps the cursor in step
            // with the names after it. Its length then gets it refused below.
            if (length < FILE_ID_MAX_PATH - 1)
                name[length] = (wchar_t)ch;
            ++length;
        }
        if (!terminated) {
            LogName("MdlBloat: unterminated animation file list in %S", listing);
            // The chunk is used up, so no further name can follow; the faults below concern one
            // name and go on to the next.
            break;
        }
        const uint32_t fileId = length < FILE_ID_MAX_PATH ? ExtractArchiveFileId(name, nullptr) : 0;
        if (!fileId) {
            LogName("MdlBloat: animation file list of %S names a file that is no archive file", listing);
            continue;
        }
        if (Listed(*list, fileId)) {
            LogName("MdlBloat: animation file %S already combined", name);
            continue;
        }
        if (list->Count() >= MDL_COMBINE_MAX_SKELETONS) {
            LogName("MdlBloat: animation file %S left out: too many skeletons", name);
            continue;
        }

        // Zeroed so that the release below can be called however far the opening got.
        PartialSkeleton skeleton = {};
        bool joins = false;
        // The order matters: the header is set only once the validation has succeeded, so the
        // comparisons may not come first.
        if (!OpenAnimSkeleton(fileId, &skeleton))
            LogMsg(2, "MdlBloat: Parse error");
        else if (MdlU32(skeleton.header + 12) != modelSignature)
            LogMsg(2, "MdlBloat: Model signatures differ");
        else if (MdlU32(skeleton.header + 44) != animationCount)
            LogMsg(2, "MdlBloat: Animation counts differ");
        else if (MdlU32(skeleton.header + 16) != visSignature)
            LogMsg(2, "MdlBloat: Vis signatures differ");
        else {
            // The new skeleton's markers and those of all listed ones are summed: 200 in the list
            // and 60 more make 260, and the file is left out.
            unsigned markers = OwnMarkers(skeleton);
            for (unsigned k = 0; k < list->Count(); ++k)
                markers += OwnMarkers((*list)[k]);
            if (markers > MDL_COMBINE_MAX_MARKERS)
                LogName("MdlBloat: animation file %S left out: too many markers", name);
            else
                joins = true;
        }
        if (!joins) {
            LogName("failed to combine skeleton %S", name);
            MdlReleasePartialSkeleton(&skeleton);
            continue;
        }
        // The name lives in a local buffer of this loop, so the list entry gets its own copy,
        // freed by MdlReleasePartialSkeleton.
        skeleton.name = StrDup(name);
        // Read before the Add below, so it equals the skeleton's position in the list; the
        // combined sequence records name their file by it.
        skeleton.skelIndex = list->Count();
        ++*joinedCount;
        // The length counts the characters without the zero; one more keeps the terminator that
        // separates the joined names.
        joinedNames->AddRange((const uint8_t *)name, 2 * (length + 1));
        // The list entry takes over the open file, the container and the name, so the local copy
        // is not released from here on.
        list->Add(skeleton);

        // Depth first: the files this one lists join after it.
        HFile file = nullptr;
        HRiff riff = nullptr;
        const void * data = nullptr;
        // Runs after the Add, so that the nested lists already find this file among the joined
        // ones. Every level has added a skeleton, so the limit on skeletons also bounds the depth.
        // If the stored stream cannot be opened, the file stays joined and only its own list is
        // lost.
        if (OpenAnimFile(fileId, &file, &riff, &data))
            MdlCombineAnimFiles(name, top, riff, modelSignature, visSignature, animationCount, list, joinedCount,
                joinedNames);
        // The container reads from the locked data, so it is closed before the stream is unlocked.
        if (riff)
            RiffClose(riff);
        CloseStream(file, data);
    }
    // Kept locked through the nested calls, as the cursor goes on reading names from it.
    RiffChunkUnlockRead(source, MDL_STORED_ANIM_FILES);
    return 1;
}

unsigned MdlCombineSequences (const TArray<PartialSkeleton> & list, TArray<SeqInfo> * merge) {
    merge->Clear();
    for (unsigned position = 0; position < list.Count(); ++position) {
        const PartialSkeleton & skeleton = list[position];
        for (uint32_t i = 0; i < skeleton.sequenceCount; ++i) {
            const uint8_t * s = skeleton.sequences + (size_t)i * MDL_SEQUENCE_BYTES;
            if (s[0])
                continue;   // played from another file: that file's own record counts
            SeqInfo info;
            // Points into the list's own storage, so adding to the list later could leave it
            // dangling.
            info.skeleton = list.At(position);
            info.position = position;
            info.id = MdlU32(s + 1);
            info.start = MdlU32(s + 5);
            info.end = MdlU32(s + 9);
            // A range that is empty or does not fit becomes 0 to 0: the sequence stays but brings
            // no markers.
            const bool fits = MarkerRange(s, skeleton.markerCount) != 0;
            info.firstMarker = fits ? s[13] : 0;
            info.endMarker = fits ? s[14] : 0;
            info.loopStart = MdlU32(s + 15);
            info.speed = MdlF32(s + 19);
            merge->Add(info);
        }
    }
    // Brings equal ids together with the earliest skeleton first; being stable, the sort leaves
    // records of one skeleton with the same id in their stored order.
    std::stable_sort(merge->Ptr(), merge->Ptr() + merge->Count(), [] (const SeqInfo & a, const SeqInfo & b) {
        return a.id != b.id ? a.id < b.id : a.position < b.position;
    });
    // Of the entries that share an id, the earliest skeleton's stay.
    unsigned kept = 0;
    // Compacts in place: kept does not pass i, so no entry is overwritten before it has been read.
    for (unsigned i = 0; i < merge->Count(); ++i) {
        const SeqInfo & info = (*merge)[i];
        // Only a different skeleton loses the id. With id 7 twice in skeleton 0 and once in
        // skeleton 2, both of skeleton 0's entries stay and the third goes.
        if (kept && (*merge)[kept - 1].id == info.id && (*merge)[kept - 1].position != info.position)
            continue;
        (*merge)[kept++] = info;
    }
    // The list is sorted by now, so the entries cut off are those with the highest ids.
    if (kept > MAX_SEQUENCES) {
        LogMsg(2, "skeleton exceeds maximum sequences after combination");
        kept = MAX_SEQUENCES;
    }
    merge->SetCount(kept);
    return kept;
}

void MdlBuildCombinedSequences (const TArray<SeqInfo> & merge, CByteArray * out) {
    // Running total that gives each sequence its new range: ranges of 3 and 2 markers become 0 to
    // 3 and 3 to 5.
    unsigned markers = 0;
    for (unsigned i = 0; i < merge.Count(); ++i) {
        const SeqInfo & info = merge[i];
        const unsigned range = (unsigned)(info.endMarker - info.firstMarker);
        uint8_t * s = out->AddCount(MDL_SEQUENCE_BYTES);
        s[0] = (uint8_t)info.skeleton->skelIndex;
        memcpy(s + 1, &info.id, 4);
        memcpy(s + 5, &info.start, 4);
        memcpy(s + 9, &info.end, 4);
        // Fits a byte while the total is at most 255, which MdlCombineAnimFiles checks for each
        // file it joins.
        s[13] = (uint8_t)markers;
        s[14] = (uint8_t)(markers + range);
        memcpy(s + 15, &info.loopStart, 4);
        memcpy(s + 19, &info.speed, 4);
        markers += range;
    }
}

void MdlBuildCombinedMarkers (const TArray<SeqInfo> & merge, CByteArray * out, unsigned * count) {
    // Gathered apart because the combined markers keep the layout of a single skeleton's, with all
    // the times before all the values.
    CByteArray times, values;
    // Must visit the entries in the same order and with the same ranges as
    // MdlBuildCombinedSequences, whose records index this output.
    for (unsigned i = 0; i < merge.Count(); ++i) {
        const SeqInfo & info = merge[i];
        const PartialSkeleton & skeleton = *info.skeleton;
        const unsigned range = (unsigned)(info.endMarker - info.firstMarker);
        if (!range)
            continue;
        times.AddRange(skeleton.markers + 4 * (size_t)info.firstMarker, 4 * range);
        // The values start after the times of all the skeleton's markers: with 10 markers and a
        // first of 3, the time is at byte 12 and the value at 40 + 3 = 43.
        values.AddRange(skeleton.markers + 4 * (size_t)skeleton.markerCount + info.firstMarker, range);
    }
    *count = values.Count();
    out->AddArray(times);
    out->AddArray(values);
}

void MdlReleasePartialSkeleton (PartialSkeleton * skeleton) {
    // A set riff means its skeleton chunk is locked, which OpenAnimSkeleton sees to. Chunk,
    // container and stream are undone in the reverse of the order in which they were opened.
    if (skeleton->riff) {
        RiffChunkUnlockRead(skeleton->riff, MDL_CHUNK_SKELETON);
        RiffClose(skeleton->riff);
    }
    CloseStream(skeleton->file, skeleton->data);
    MemFree(skeleton->name);
    // Nulled so that a second release finds nothing to close. The header, bone, marker and
    // sequence pointers are not reset and must not be used any more.
    skeleton->riff = nullptr;
    skeleton->file = nullptr;
    skeleton->data = nullptr;
    skeleton->name = nullptr;
}

} // namespace IModel
