// The file API: handles over the archive manager's objects, the default archive and
// archive file ids written as paths.
#include <atomic>
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

// Connects public file and archive handles to the archive manager, which does the reading, writing
// and deleting. Each opening call wraps a manager object in a reference-counted CFileObject behind
// a handle; later calls turn the handle back into that object and branch on whether it is a
// stand-alone file or an archive stream. Calls given no archive fall back on one process-wide
// default, which must be set before any id or id path is used with it. Writes complete later, so
// each handle compares its disk file's failure count with the count it last saw.
static const char FILE_HANDLE_NAME[]    = "HFile";
static const char ARCHIVE_HANDLE_NAME[] = "HArchive";

const unsigned ID_PATH_BASE  = 0x100;    // every character of an id path is at least this
// 0x100 to 0xFFFF is 0xFF00 values, so two characters carry 0xFF00 x 0xFF00 ids, which is
// FILE_ID_MAX.
const unsigned ID_PATH_RANGE = 0xFF00;   // values one character carries

namespace {

// Takes one of three shapes: an archive (m_archive set, m_fileId 0), a stream (m_archive and
// m_fileId set) or a stand-alone file (m_standalone only). The methods tell them apart by these
// fields alone, so exactly one of the two pointers must be set before a handle is made.
class CFileObject : public CRefObject {
public:
    CFileObject () : m_archive(nullptr), m_standalone(nullptr), m_fileId(0), stream(0), m_flags(0), opened(false),
        m_lockCount(0), m_seenFailures(0) {}
    ~CFileObject () override;

    bool IsArchive () const { return m_archive && !m_fileId; }
    // The count belongs to the disk file, so all streams of one archive read the same number.
    unsigned WriteFailures () const {
        return m_standalone ? ExeStandaloneGetWriteFailures(m_standalone) : ExeArchiveGetWriteFailures(m_archive);
    }

    CExeArchive *          m_archive;      // the archive, or the archive of a stream
    CExeStandalone *       m_standalone;
    uint32_t               m_fileId;       // 0 for an archive and for a stand-alone file
    uint8_t                stream;
    unsigned               m_flags;
    bool                   opened;         // the manager's opened flag of the stream
    // Locks taken through this handle and not yet released; the destructor asserts that it is back
    // to 0.
    std::atomic<unsigned>  m_lockCount;
    unsigned               m_seenFailures; // the disk file's write failures this handle has reported
};

// Set and cleared on the default property context; cleared when its object goes away.
std::atomic<CFileObject *> s_defaultArchive;

// Runs when the last handle on the object closes. What is given back depends on the shape: a
// stand-alone file is released, a stream is closed and then its archive reference dropped, an
// archive only drops its reference.
CFileObject::~CFileObject () {
    ASSERT(!m_lockCount);
    // The default archive is a plain pointer that holds no reference, so it must be cleared here
    // or it would dangle.
    if (this == s_defaultArchive.load()) {
        ASSERT(PropIsDefault());
        s_defaultArchive = nullptr;
    }
    if (m_standalone) {
        ExeStandaloneRelease(m_standalone);
        return;
    }
    // A stream's handle holds the archive as well, so that the archive outlives it.
    if (m_fileId)
        ExeFileClose(m_archive, m_fileId, stream, &opened);
    ExeArchiveRelease(m_archive);
}

CFileObject * GetFile (HFile file) {
    CFileObject * filePtr = static_cast<CFileObject *>(HandleGetObject((HHandle)file, HANDLE_KEY_FILE));
    ASSERT(filePtr);
    // Archives and files share one access key, so the key check accepts either; this assertion is
    // what rejects an archive handle.
    ASSERT(!filePtr->IsArchive());
    return filePtr;
}

// The given archive, or the default one.
CFileObject * GetArchive (HArchive archive) {
    CFileObject * archivePtr = archive
        ? static_cast<CFileObject *>(HandleGetObject((HHandle)archive, HANDLE_KEY_FILE))
        : s_defaultArchive.load();
    ASSERT(archivePtr);
    ASSERT(archivePtr->IsArchive());
    return archivePtr;
}

// Takes the failure count as the starting point, so failures from before this handle existed are
// not reported through it. HandleCreate adds the object's first reference, and closing the handle
// drops it.
HFile MakeHandle (CFileObject * object) {
    ASSERT((object->m_archive != nullptr) != (object->m_standalone != nullptr));
    object->m_seenFailures = object->WriteFailures();
    return (HFile)HandleCreate(object, FILE_HANDLE_NAME, HANDLE_KEY_FILE);
}

void SetError (unsigned * error, unsigned value) {
    if (error)
        *error = value;
}

HFile OpenStream (CFileObject * source, uint32_t fileId, unsigned stream, unsigned flags, unsigned * error) {
    ASSERT(fileId);
    ASSERT(stream <= 0xFF);
    // Finds read or write bits that are asked for but not held by the archive's handle: asking for
    // 3 (read and write) from a handle with 1 (read) leaves 2 and asserts. The other flags are
    // masked out and not checked.
    ASSERT(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags));
    bool opened = false;
    if (!ExeFileOpen(source->m_archive, fileId, stream, flags, &opened)) {
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    // Taken only after the stream has opened, since a failed open creates no object whose
    // destructor would give it back.
    ExeArchiveAddRef(source->m_archive);
    CFileObject * object = new CFileObject;
    object->m_archive = source->m_archive;
    object->m_fileId  = fileId;
    object->stream    = (uint8_t)stream;
    object->m_flags   = flags;
    object->opened    = opened;
    SetError(error, FILE_SUCCESS);
    return MakeHandle(object);
}

bool FullPath (const wchar_t path[], wchar_t full[PATH_CHARS], unsigned * error) {
    if (PathFromString(full, path, PATH_CHARS))
        return true;
    SetError(error, FILE_ERROR_PATH);
    return false;
}

} // namespace

//============================================================================
// Opening and closing
//============================================================================

HFile FileOpen (const wchar_t path[], unsigned flags, unsigned * error) {
    ASSERT(path);
    unsigned stream;
    // The id test comes first because an id path is no disk path; stream is set only when the id
    // is not 0.
    if (uint32_t fileId = ExtractArchiveFileId(path, &stream))
        return OpenStream(GetArchive(nullptr), fileId, stream, flags, error);

    wchar_t full[PATH_CHARS];
    if (!FullPath(path, full, error))
        return nullptr;
    unsigned result;
    CExeStandalone * standalone = ExeStandaloneOpen(full, flags, &result);
    SetError(error, result);
    if (!standalone)
        return nullptr;
    CFileObject * object = new CFileObject;
    object->m_standalone = standalone;
    object->m_flags      = flags;
    return MakeHandle(object);
}

HFile FileOpenById (uint32_t fileId, unsigned flags, unsigned * error) {
    return OpenStream(GetArchive(nullptr), fileId, 0, flags, error);
}

HFile FileOpenStream (HArchive archive, uint32_t fileId, unsigned stream, unsigned flags, unsigned * error) {
    return OpenStream(GetArchive(archive), fileId, stream, flags, error);
}

HArchive FileOpenArchive (const wchar_t path[], unsigned flags, unsigned * error, void (* progress) (unsigned, unsigned)) {
    ASSERT(path);
    ASSERT(!ExtractArchiveFileId(path, 0));
    wchar_t full[PATH_CHARS];
    if (!FullPath(path, full, error))
        return nullptr;
    unsigned result;
    CExeArchive * archive = ExeArchiveOpen(full, flags, &result, progress);
    SetError(error, result);
    if (!archive)
        return nullptr;
    CFileObject * object = new CFileObject;
    object->m_archive = archive;
    // Reading is added even when only writing was asked for, so streams can be opened for reading
    // through any archive handle.
    object->m_flags   = flags | FILE_OPEN_READ;
    // Set here because MakeHandle, which does this for files, would give the handle the file type
    // name.
    object->m_seenFailures = ExeArchiveGetWriteFailures(archive);
    return (HArchive)HandleCreate(object, ARCHIVE_HANDLE_NAME, HANDLE_KEY_FILE);
}

// Takes no reference: the caller must keep the archive's handle open for as long as it is the
// default. Null clears the default.
void FileSetDefaultArchive (HArchive archive) {
    ASSERT(PropIsDefault());
    s_defaultArchive = archive ? GetArchive(archive) : nullptr;
}

bool FileHasDefaultArchive () {
    return s_defaultArchive.load() != nullptr;
}

void FileClose (HFile file) {
    // Called for its assertions only, so that an archive handle is caught before it is closed as a
    // file.
    GetFile(file);
    HandleClose((HHandle)file);
}

void FileCloseArchive (HArchive archive) {
    // Needed because GetArchive would take null to mean the default archive. Streams still open
    // keep the manager's archive alive through their own references.
    ASSERT(archive);
    GetArchive(archive);
    HandleClose((HHandle)archive);
}

//============================================================================
// Content
//============================================================================

const void * FileLock (HFile file, unsigned * bytes) {
    CFileObject * filePtr = GetFile(file);
    ASSERT(bytes);
    ASSERT(filePtr->m_flags & FILE_OPEN_READ);
    const void * data = filePtr->m_standalone
        ? ExeStandaloneLock(filePtr->m_standalone, bytes)
        : ExeFileLock(filePtr->m_archive, filePtr->m_fileId, filePtr->stream, bytes);
    ++filePtr->m_lockCount;
    return data;
}

const void * FileLockText (HFile file, unsigned * bytes) {
    ASSERT(bytes);
    unsigned locked;
    // Goes through FileLock so that the lock is counted; the pointer returned below is the one the
    // caller passes to FileUnlock.
    const void * data = FileLock(file, &locked);
    return ExeFileLockText(data, locked, bytes);
}

void FileUnlock (HFile file, const void * data) {
    CFileObject * filePtr = GetFile(file);
    ASSERT(data);
    ASSERT(filePtr->m_lockCount);
    ExeFileUnlock(data);
    --filePtr->m_lockCount;
}

bool FileLockFailed (HFile file, const void * data) {
    CFileObject * filePtr = GetFile(file);
    ASSERT(data);
    // The question can be asked only while the lock is held, so before FileUnlock.
    ASSERT(filePtr->m_lockCount);
    return ExeFileLockFailed(data);
}

bool FileIsReady (HFile file) {
    CFileObject * filePtr = GetFile(file);
    ASSERT(filePtr->m_flags & FILE_OPEN_READ);
    return filePtr->m_standalone
        ? ExeStandaloneIsReady(filePtr->m_standalone)
        : ExeFileIsReady(filePtr->m_archive, filePtr->m_fileId, filePtr->stream);
}

// Whether the handle's disk file has had no failed write or flush since the handle
// last asked; it has now heard of any.
static bool NoNewFailure (CFileObject * filePtr) {
    unsigned failures = filePtr->WriteFailures();
    bool none = failures == filePtr->m_seenFailures;
    filePtr->m_seenFailures = failures;
    return none;
}

bool FileWrite (HFile file, const void * buffer, unsigned bytes) {
    CFileObject * filePtr = GetFile(file);
    ASSERT(buffer);
    ASSERT(filePtr->m_flags & FILE_OPEN_WRITE);
    // Asked before this write is queued, so the result speaks of earlier operations. To learn how
    // this write ended, call FileWaitWrites.
    bool ok = NoNewFailure(filePtr);
    if (filePtr->m_standalone)
        ExeStandaloneWrite(filePtr->m_standalone, buffer, bytes, (filePtr->m_flags & FILE_OPEN_ORDERED) != 0);
    else
        ExeFileWrite(filePtr->m_archive, filePtr->m_fileId, filePtr->stream, buffer, bytes, 0, &filePtr->opened);
    return ok;
}

// The wait must come before the comparison, or failures of writes still queued would be missed.
// For a stream it waits for the whole archive.
bool FileWaitWrites (HFile file) {
    CFileObject * filePtr = GetFile(file);
    if (filePtr->m_standalone)
        ExeStandaloneWaitIdle(filePtr->m_standalone);
    else
        ExeArchiveWaitIdle(filePtr->m_archive);
    return NoNewFailure(filePtr);
}

uint64_t FileGetTime (HFile file) {
    CFileObject * filePtr = GetFile(file);
    return filePtr->m_standalone ? ExeStandaloneGetTime(filePtr->m_standalone) : ExeArchiveGetTime(filePtr->m_archive);
}

CExeArchive * FileGetExeObject (HArchive archive) {
    ASSERT(archive);
    return GetArchive(archive)->m_archive;
}

void * FileGetExeObject (HFile file) {
    CFileObject * filePtr = GetFile(file);
    return filePtr->m_standalone ? (void *)filePtr->m_standalone : (void *)filePtr->m_archive;
}

//============================================================================
// Archive files
//============================================================================

bool FileExists (HArchive archive, uint32_t fileId, unsigned stream) {
    ASSERT(fileId);
    return ExeFileExists(GetArchive(archive)->m_archive, fileId, stream);
}

bool FileExistsPath (HArchive archive, const wchar_t path[]) {
    ASSERT(path);
    unsigned stream;
    uint32_t fileId = ExtractArchiveFileId(path, &stream);
    ASSERT(fileId);
    return ExeFileExists(GetArchive(archive)->m_archive, fileId, stream);
}

bool FileDelete (HArchive archive, uint32_t fileId) {
    ASSERT(fileId);
    return ExeFileDelete(GetArchive(archive)->m_archive, fileId);
}

bool FileDeletePath (const wchar_t path[], unsigned * error) {
    ASSERT(path);
    // A stream in the path is ignored: the deletion goes by id alone.
    if (uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        bool deleted = ExeFileDelete(GetArchive(nullptr)->m_archive, fileId);
        SetError(error, deleted ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND);
        return deleted;
    }
    wchar_t full[PATH_CHARS];
    if (!FullPath(path, full, error))
        return false;
    return ExeFileDeletePath(full, error);
}

bool FileGetIdRange (HArchive archive, uint32_t fileId, uint32_t * lowest, uint32_t * highest) {
    ASSERT(lowest && highest);
    *lowest = *highest = 0;
    ASSERT(fileId);
    return ExeFileGetIdRange(GetArchive(archive)->m_archive, fileId, lowest, highest);
}

void FileSetAutoCommit (HArchive archive, bool autoCommit) {
    ExeFileSetAutoCommit(GetArchive(archive)->m_archive, autoCommit);
}

//============================================================================
// Ids as paths
//============================================================================

void FileIdToPath (uint32_t fileId, wchar_t path[FILE_ID_MAX_PATH]) {
    FileIdStreamToPath(fileId, 0, path);
}

void FileIdStreamToPath (uint32_t fileId, unsigned stream, wchar_t path[FILE_ID_MAX_PATH]) {
    ASSERT(fileId && fileId <= FILE_ID_MAX);
    ASSERT(stream <= 0xFF);
    ASSERT(path);
    // Ids start at 1, so 1 is taken off to use the full range. Id 0xFF01 gives 0xFF00, thus
    // remainder 0 and quotient 1: the characters 0x100 and 0x101.
    path[0] = (wchar_t)((fileId - 1) % ID_PATH_RANGE + ID_PATH_BASE);
    path[1] = (wchar_t)((fileId - 1) / ID_PATH_RANGE + ID_PATH_BASE);
    // Stream 0 ends the path after two characters; stream 5 adds 0x105.
    path[2] = stream ? (wchar_t)(ID_PATH_BASE + stream) : 0;
    path[3] = 0;
}

// Accepts just two or three characters, each at least 0x100. Characters are tested in order, so
// nothing is read past the terminator of a short path. When the result is 0, *stream is left as it
// was.
uint32_t ExtractArchiveFileId (const wchar_t path[], unsigned * stream) {
    if (!path || path[0] < ID_PATH_BASE || path[1] < ID_PATH_BASE)
        return 0;
    unsigned number = 0;
    if (path[2]) {
        if (path[2] < ID_PATH_BASE || path[3])
            return 0;
        number = path[2] & 0xFF;
    }
    if (stream)
        *stream = number;
    // Undoes FileIdStreamToPath in one sum; the constant removes both 0x100 offsets and adds back
    // the 1. For 0x100 and 0x101: 0x100 + 0x101 * 0xFF00 - 0xFF00FF = 0xFF01.
    return (uint32_t)path[0] + (uint32_t)path[1] * ID_PATH_RANGE - (ID_PATH_RANGE * ID_PATH_BASE + ID_PATH_BASE - 1);
}

wchar_t * FileDisplayName (const wchar_t path[]) {
    if (const uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        wchar_t name[16];
        // The width of 8 includes the 0x, so id 0x1234 shows as 0x001234. The longest result is 10
        // characters and fits the buffer.
        StrPrintf(name, ARRSIZE(name), L"%#08x", fileId);
        return StrDup(name);
    }
    return StrDup(path);
}

bool FileGetFullPath (const wchar_t path[], wchar_t full[], unsigned fullChars) {
    ASSERT(path);
    if (ExtractArchiveFileId(path, nullptr)) {
        StrCopy(full, path, fullChars);
        // Asks for room for the longest id path even when this one is shorter. The stream
        // character is kept, so two streams of one file compare as different names.
        return fullChars >= FILE_ID_MAX_PATH;
    }
    return PathFromString(full, path, fullChars) != 0;
}

void FileNotifyCrash () {
    MemSkipLeakReport();
}
