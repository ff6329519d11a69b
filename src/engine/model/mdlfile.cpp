// Model file loading: the cache of geometry and skeleton records by kind and file name,
// a record added before it is read and never read twice, the unused list that keeps a
// record 1000 ms after its last user, and the loader that finds the expanded stream,
// reads the records, follows the skeleton's lineage and has a file whose skeleton
// fails expanded once more.
#include <cmath>
#include "engine/model/model_local.h"
#include "engine/model/mdlbloat.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

namespace IModel {

namespace {

const unsigned UNUSED_KEEP_MS = 1000;
const unsigned PATH_CHARS     = 260;
const unsigned IMPOSTOR_SMALL_INDICES = 300;

// A record waiting in s_unused is still in this table, so a lookup can find it and ModelFileAddRef
// can take it back into use without another read.
THash<CFile> s_cache;
TList<CFile> s_unused;
bool         s_keepUnused;

// Statics in one source file are built in the order they stand, so this object must stay below the
// table and the list: its constructor gives them the link offsets, and they can't take a record
// before that.
struct CFileInit {
    CFileInit () {
        s_cache.Init(&CFile::m_cacheLink, &CFile::m_name);
        s_unused.SetLinkOffset(&CFile::m_unusedLink);
    }
} s_fileInit;

bool IsArchiveName (const wchar_t name[]) {
    return ExtractArchiveFileId(name, nullptr) != 0;
}

// The record must have no users and no read in progress, since a read further up the call stack
// would go on writing into freed memory.
void Destroy (CFile * file) {
    ASSERT(!file->m_instanceCount);
    ASSERT(!file->m_reading);
    delete file;
}

// The expanded stream: stream 2 of an archive file (expanded from its stored stream
// when missing), or the disk file itself. Logs a failure.
HFile OpenExpanded (const wchar_t name[], unsigned flags) {
    unsigned error = 0;
    HFile file;
    // A name that yields a nonzero file id is an archive name; with id 0 the name is opened as a
    // disk path and no expansion is tried.
    if (const uint32_t fileId = ExtractArchiveFileId(name, nullptr)) {
        file = FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, flags, &error);
        // An open for writing skips both the expansion and the log line, so its caller gets null
        // in silence and has to report the failure itself.
        if (!file && !(flags & FILE_OPEN_WRITE)) {
            // Another thread may be expanding it: its stream 2 is taken once it is written.
            MdlBloatStored(fileId, MDL_STREAM_EXPANDED);
            file = FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, flags, &error);
        }
    }
    else
        file = FileOpen(name, flags, &error);
    if (!file && !(flags & FILE_OPEN_WRITE)) {
        wchar_t display[PATH_CHARS];
        ModelFileDisplayName(name, display, PATH_CHARS);
        LogMsg(2, "Model: file '%S' could not be opened (%u)", display, error);
    }
    return file;
}

// The record enters the cache while still empty, which lets a nested load of the same name find it
// instead of starting a second read. It has no users and isn't on the unused list, so
// ModelFilePurge can't reach it until it has been referenced and released once.
CFile * Create (uint32_t kind, const wchar_t name[]) {
    CFile * file = kind == MDL_KIND_GEOMETRY ? (CFile *)new CGeometry(name) : (CFile *)new CSkeleton(name);
    s_cache.Add(file, file->m_nameHash);
    return file;
}

// A lineage name as a path: archive names as they stand; others relative to the folder
// of the file being read. False for a name that cannot be one.
bool LineagePath (const wchar_t reading[], const wchar_t name[], wchar_t path[PATH_CHARS]) {
    if (IsArchiveName(name)) {
        StrCopy(path, name, PATH_CHARS);
        return true;
    }
    // Absolute and empty names are refused. A file read as "a\b" that names "c" gets "a\c"; if the
    // file being read has no folder part, the name is used alone.
    if (!PathIsRelative(name) || !*name)
        return false;
    wchar_t folder[PATH_CHARS];
    PathGetDirectory(folder, reading, PATH_CHARS);
    if (!*folder)
        return PathFromString(path, name, PATH_CHARS) != 0;
    return PathFromStringRelative(path, name, PATH_CHARS, folder) != 0;
}

// Loads each named ancestor through ModelFileLoad, which reads that ancestor's own lineage in
// turn, and takes one reference on each. On a failure the ancestors already added stay in
// m_lineage, and the caller's Reset releases them.
uint32_t ReadLineage (CSkeleton * skeleton) {
    const NameList & names = skeleton->d.lineageNames;
    for (uint32_t i = 0; i < names.count; ++i) {
        wchar_t path[PATH_CHARS];
        if (!LineagePath(skeleton->m_name, names.names[i], path)) {
            ModelFileLogError(skeleton->m_name, MDL_RESULT_TRAILING);
            return MDL_RESULT_TRAILING;
        }
        CSkeleton * lineage = nullptr;
        ModelFileLoad(path, nullptr, &lineage, nullptr);
        // A record whose read is under way is this file itself, or one whose lineage
        // leads back to it: following it would never end, nor would the records that
        // held each other ever be freed. It is not ours to destroy either.
        if (!lineage->IsValid() || lineage->m_reading) {
            ModelFileLogError(skeleton->m_name, MDL_RESULT_LINEAGE_MISSING);
            // ModelFileLoad takes no reference, so a failed ancestor that nobody else holds is
            // destroyed here rather than left in the cache. One with users belongs to them and
            // stays.
            if (!lineage->m_instanceCount && !lineage->m_reading)
                Destroy(lineage);
            return MDL_RESULT_TRAILING;
        }
        ModelFileAddRef(lineage);
        skeleton->m_lineage.Add(lineage);
    }
    return 0;
}

// A chunk of the container read into its record; an absent chunk reads as nothing.
// A refused one is logged with its result and leaves the record empty.
template <class Record>
uint32_t ReadChunk (HRiff riff, uint32_t chunkId, const wchar_t name[], Record * record,
    uint32_t (* read) (const void * data, unsigned bytes, Record * record)) {
    uint32_t result = 0;
    unsigned bytes = 0;
    if (const void * chunk = RiffChunkLockRead(riff, chunkId, &bytes)) {
        result = read(chunk, bytes, record);
        RiffChunkUnlockRead(riff, chunkId);
    }
    if (result) {
        ModelFileLogError(name, result);
        // Reset empties the whole record, including the name lists read into its blocks before
        // this chunk.
        record->Reset();
    }
    return result;
}

} // namespace

//===========================================================================
// Records
//===========================================================================
CFile::CFile (uint32_t kind, const wchar_t name[]) : m_kind(kind), m_name(StrDup(name)), m_nameHash(StrHashI(name)) {}

CFile::~CFile () {
    // The name is freed only after the record has left the table, because the table is keyed on
    // m_name.
    if (m_cacheLink.IsLinked())
        s_cache.Remove(this);
    MemFree(const_cast<wchar_t *>(m_name));
}

CGeometry::CGeometry (const wchar_t name[]) : CFile(MDL_KIND_GEOMETRY, name) {
    memset(&d, 0, sizeof(d));
    m_lMtls.SetLinkOffset(&MtlSet::m_geometryLink);
}

CGeometry::~CGeometry () {
    Reset();
}

// Used by the destructor and after a refused chunk, so it must cope with a record filled only in
// part. The handles and textures go first, while d.collisionCount still holds its value; d is
// cleared along with the blocks because its name lists point into them.
void CGeometry::Reset () {
    MdlDestroyMaterialSets(this);
    for (uint32_t i = 0; m_collisionGeosets && i < d.collisionCount; ++i)
        HandleCloseSafe((HHandle)m_collisionGeosets[i]);
    m_collisionGeosets = nullptr;
    for (unsigned i = 0; i < m_geosets.Count(); ++i)
        HandleCloseSafe((HHandle)m_geosets[i]);
    m_geosets.Clear();
    for (unsigned i = 0; i < m_baseTexs.Count(); ++i)
        GrTextureDestroy(m_baseTexs[i]);
    m_baseTexs.Clear();
    for (unsigned slot = 0; slot < MODEL_NUM_TEX_BLITIDS; ++slot) {
        GrTextureDestroy(m_fileBlitTexs[slot]);
        GrTextureDestroy(m_altBlitTexs[slot]);
        m_fileBlitTexs[slot] = m_altBlitTexs[slot] = nullptr;
    }
    TArray<uint32_t> * tables[] = { &m_layerTexArg, &m_layerTexFlags, &m_layerHash, &m_layerAnimSlot, &m_layerTexOp,
        &m_layerPath, &m_layerTrack };
    for (TArray<uint32_t> * table : tables)
        table->Clear();
    m_layerTexArray.Clear();
    m_bound = false;
    m_blocks.Free();
    memset(&d, 0, sizeof(d));
}

CSkeleton::CSkeleton (const wchar_t name[]) : CFile(MDL_KIND_SKELETON, name) {
    memset(&d, 0, sizeof(d));
    SetDefaultCylinders();
}

// Reset leaves m_parent alone, so the parent's reference is dropped only here, after the data that
// may share the parent's blocks has been cleared.
CSkeleton::~CSkeleton () {
    Reset();
    if (m_parent)
        ModelFileRelease(m_parent, false);
}

void CSkeleton::SetDefaultCylinders () {
    for (Cylinder & cylinder : d.cylinders)
        cylinder = { 36, 72, 0 };
}

void CSkeleton::Reset () {
    // Ancestors are released without immediate destruction, so those left without users go to the
    // unused list. When a failed skeleton is read a second time, it can pick them up from the
    // cache again.
    for (unsigned i = 0; i < m_lineage.Count(); ++i)
        ModelFileRelease(m_lineage[i], false);
    m_lineage.Clear();
    // A derived skeleton shares its parent's blocks: its own list holds only its own.
    m_blocks.Free();
    memset(&d, 0, sizeof(d));
    SetDefaultCylinders();
}

//===========================================================================
// Cache
//===========================================================================
CFile * ModelFileFind (uint32_t kind, const wchar_t name[]) {
    return s_cache.FindMatch(StrHashI(name), [&] (const CFile * file) {
        return file->m_kind == kind && !StrCmpI(file->m_name, name);
    });
}

bool ModelFileIsCached (uint32_t kind, const wchar_t name[]) {
    return ModelFileFind(kind, name) != nullptr;
}

void ModelFileAddRef (CFile * file) {
    // Leaving the unused list is what protects the record: ModelFilePurge destroys whatever has
    // expired there without looking at the count.
    if (file->m_unusedLink.IsLinked())
        s_unused.Unlink(file);
    ++file->m_instanceCount;
}

// Each call must match one ModelFileAddRef. With destroyNow the last release frees the record at
// once, so the caller's pointer is dead afterwards.
void ModelFileRelease (CFile * file, bool destroyNow) {
    ASSERT(file->m_instanceCount > 0);
    if (--file->m_instanceCount)
        return;
    if (destroyNow) {
        ASSERT(!file->m_unusedLink.IsLinked());
        Destroy(file);
        return;
    }
    file->m_expiry = TimeGetMs() + UNUSED_KEEP_MS;
    s_unused.LinkTail(file);
}

// Every release adds the same delay and links at the tail, so the list is ordered by expiry and
// the walk can stop at the first record that isn't due.
void ModelFilePurge () {
    const unsigned now = TimeGetMs();
    while (CFile * file = s_unused.Head()) {
        // The signed difference survives the wrap of the millisecond counter: a release at
        // 0xFFFFFFF0 expires at 0x3D8, and at that moment the difference is -1000, not a huge
        // positive number.
        if ((int)(now - file->m_expiry) < 0)
            break;
        Destroy(file);
    }
}

void ModelFileDestroyUnused () {
    // The head is fetched anew each time because destroying a skeleton releases its lineage, which
    // can put further records on this same list. The loop ends once those are gone too.
    while (CFile * file = s_unused.Head())
        Destroy(file);
}

void ModelFileDisplayName (const wchar_t name[], wchar_t out[], unsigned chars) {
    wchar_t * display = FileDisplayName(name);
    StrCopy(out, display, chars);
    MemFree(display);
}

void ModelFileLogError (const wchar_t name[], uint32_t result) {
    wchar_t display[PATH_CHARS];
    ModelFileDisplayName(name, display, PATH_CHARS);
    LogMsg(2, "Model: load failed on '%S' (%u)", display, result);
}

HFile ModelFileOpen (const wchar_t name[], unsigned flags) {
    return OpenExpanded(name, flags);
}

//===========================================================================
// Reading
//===========================================================================
uint32_t MdlReadSkeleton (HRiff riff, const wchar_t name[], CSkeleton * skeleton) {
    // The mark stays set through ReadLineage, since that is how a nested load recognises a lineage
    // leading back here. Lineage names must be read before that call, and any failure leaves the
    // record empty and ready for a second read.
    skeleton->m_reading = true;
    SkelData & d = skeleton->d;
    MdlReadNameList(riff, MDL_CHUNK_SOUNDS, &skeleton->m_blocks, &d.soundNames);
    MdlReadNameList(riff, MDL_CHUNK_LINEAGE, &skeleton->m_blocks, &d.lineageNames);
    MdlReadNameList(riff, MDL_CHUNK_SPAWNS, &skeleton->m_blocks, &d.spawnNames);
    skeleton->m_lineage.SetAllocCount(d.lineageNames.count, 0);
    uint32_t result = ReadChunk(riff, MDL_CHUNK_SKELETON, name, skeleton, MdlReadSkeletonChunk);
    if (!result && (result = ReadLineage(skeleton)) != 0)
        skeleton->Reset();
    skeleton->m_reading = false;
    return result;
}

uint32_t MdlReadGeometry (HRiff riff, const wchar_t name[], bool fromDisk, CGeometry * geometry) {
    geometry->m_reading = true;
    GeomData & d = geometry->d;
    MdlReadNameList(riff, MDL_CHUNK_TEXTURES, &geometry->m_blocks, &d.textureNames);
    MdlReadNameList(riff, MDL_CHUNK_MATERIALS, &geometry->m_blocks, &d.materialFiles);
    const uint32_t result = ReadChunk(riff, MDL_CHUNK_GEOMETRY, name, geometry, MdlReadGeometryChunk);
    // Set only after the chunk has been accepted, so a refused geometry keeps the zeroed flags
    // that Reset gave it.
    if (!result && fromDisk)
        d.geometryFlags |= MODEL_GEOMETRY_FLAG_FROM_DISK;
    geometry->m_reading = false;
    return result;
}

// Clears the impostor flag where it isn't worthwhile. Two meshes with 120 and 150 indices at the
// last level total 270, below 300, so with fewer than two components the model counts as small; a
// total of exactly 300 does not. A first cylinder 1.5 high is flat, one 2 high is not.
void MdlDecideImpostor (CGeometry * geometry, CSkeleton * skeleton) {
    if (!(skeleton->d.skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) || !geometry->d.meshCount)
        return;
    // Small (few coarse triangles, one part) or flat models are never worth a picture.
    uint64_t indices = 0;
    for (uint32_t i = 0; i < geometry->d.meshCount; ++i)
        indices += geometry->d.meshes[i].indexCount[MODEL_GEOSET_LEVELS - 1];
    const bool small = indices < IMPOSTOR_SMALL_INDICES && geometry->ComponentCount() < 2;
    const Cylinder & cylinder = skeleton->d.cylinders[0];
    const bool flat = std::fabs(cylinder.top - cylinder.bottom) < 2;
    if (small || flat)
        skeleton->d.skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
}

// Each record asked for comes back non-null, even when the file can't be opened or read, so
// callers must test IsValid. No reference is taken. A file handed out through fileOut is the
// caller's to close; it is null when nothing had to be read.
void ModelFileLoad (const wchar_t name[], CGeometry ** geometryOut, CSkeleton ** skeletonOut, HFile * fileOut) {
    ASSERT(name);
    if (fileOut)
        *fileOut = nullptr;
    CGeometry * geometry = nullptr;
    CSkeleton * skeleton = nullptr;
    if (geometryOut) {
        // The local pointer is set only for a record created by this call. A cached one leaves it
        // null, so the later tests on geometry and skeleton mean "new and still to be read".
        if (!(*geometryOut = static_cast<CGeometry *>(ModelFileFind(MDL_KIND_GEOMETRY, name))))
            *geometryOut = geometry = static_cast<CGeometry *>(Create(MDL_KIND_GEOMETRY, name));
    }
    if (skeletonOut) {
        if (!(*skeletonOut = static_cast<CSkeleton *>(ModelFileFind(MDL_KIND_SKELETON, name))))
            *skeletonOut = skeleton = static_cast<CSkeleton *>(Create(MDL_KIND_SKELETON, name));
    }
    if (!geometry && !skeleton)
        return;

    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    HFile file = OpenExpanded(name, FILE_OPEN_READ);
    if (!file)
        return;
    unsigned bytes = 0;
    const void * data = FileLock(file, &bytes);
    const unsigned type = RiffGetType(bytes, data);
    if (type != MDL_RIFF_TYPE_MODEL && type != MDL_RIFF_TYPE_ANIMATION) {
        wchar_t display[PATH_CHARS];
        ModelFileDisplayName(name, display, PATH_CHARS);
        LogMsg(2, "Model: invalid model file '%S'", display);
    }
    else {
        HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data);
        if (riff && skeleton && MdlReadSkeleton(riff, name, skeleton)) {
            // Once, the file is expanded again from its stored form and read again.
            wchar_t display[PATH_CHARS];
            ModelFileDisplayName(name, display, PATH_CHARS);
            LogMsg(1, "Model: rebloating '%S'", display);
            // The container works directly on the locked buffer, so it is closed before the
            // unlock. The lock must then be taken again, because the file may have been replaced
            // by the new stream.
            RiffClose(riff);
            FileUnlock(file, data);
            if (fileId) {
                MdlBloatStored(fileId, 0);
                // The old handle is given up only once the new stream is open; otherwise the
                // second read uses the old file again.
                if (HFile again = FileOpenStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr)) {
                    FileClose(file);
                    file = again;
                }
            }
            data = FileLock(file, &bytes);
            riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data);
            if (riff)
                MdlReadSkeleton(riff, name, skeleton);
        }
        // Geometry is read after the skeleton so that, when the file was expanded again, it comes
        // from the new stream. A skeleton that failed twice doesn't stop it.
        if (riff && geometry)
            MdlReadGeometry(riff, name, !fileId, geometry);
        // Runs only when both records were created by this call, as it needs the freshly read
        // meshes and cylinder together.
        if (geometry && skeleton)
            MdlDecideImpostor(geometry, skeleton);
        if (riff)
            RiffClose(riff);
    }
    FileUnlock(file, data);
    if (fileOut)
        *fileOut = file;
    else
        FileClose(file);
}

bool MdlKeepUnusedFiles () {
    return s_keepUnused;
}

} // namespace IModel

using namespace IModel;

void ModelSetKeepUnusedFiles (bool on) {
    s_keepUnused = on;
}

// The preloads go first, so that any record they release onto the unused list is destroyed by the
// next step. Textures are purged last, after the destroyed geometries have given theirs up.
// Records that still have users are not touched.
void ModelShutdown () {
    MdlPreloadFreeAll();
    ModelFileDestroyUnused();
    MdlTexPurge();
}
