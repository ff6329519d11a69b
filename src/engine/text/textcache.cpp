// The string cache: per-language string files loaded on demand, downloaded when
// missing, kept per string while wanted, and the waiting decode requests served.
#include "engine/text/textint.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Counted from the last Touch: an entry is freed only once more than this has passed.
const unsigned CACHE_IDLE_MS      = 60000;
const unsigned CACHE_FREE_PER_UPDATE = 128;
const unsigned POLL_FAST_MS       = 32;
const unsigned POLL_SLOW_MS       = 128;
const unsigned POLL_FAST_UNTIL_MS = 256;

// The language is the high half and the string index the low half, so language 2, index 5 gives
// 0x200000005. Dispatch gets the index back by cutting the key to its low half.
uint64_t EntryKey (unsigned language, TextId index) {
    return ((uint64_t)language << 32) | index;
}

// An empty string's record: served for the strings of a file past a bad record.
const uint8_t s_emptyRecord[STRING_HEADER_BYTES] = { STRING_HEADER_BYTES, 0, 0, 0, 16, 0 };

} // namespace

// True on the first service, when before is 0, and then whenever the time crosses a multiple of
// the step. From 30 to 40 ms crosses 32 and is due; from 40 to 60 is not. After 256 ms the
// multiples are of 128, so 300 to 380 is not due but 380 to 390 is, crossing 384.
bool TextCachePollDue (unsigned before, unsigned after) {
    unsigned step = before <= POLL_FAST_UNTIL_MS ? POLL_FAST_MS : POLL_SLOW_MS;
    return !before || before / step != after / step;
}

StringEntry::~StringEntry () {
    delete [] m_record;
}

TextCache::TextCache () : m_downloadFunc(nullptr), m_stringsPerFile(0), m_clock(0) {
    // An entry has separate links for the hash, the use list and the ready list, so it can be in
    // all three at once.
    m_hash.Init(&StringEntry::m_hashLink, &StringEntry::m_key);
    m_useList.SetLinkOffset(&StringEntry::m_useLink);
    m_readyList.SetLinkOffset(&StringEntry::m_readyLink);
    m_loadingList.SetLinkOffset(&StringFile::m_loadLink);
}

TextCache::~TextCache () {
    // The use list reaches every entry, because each call of FindOrCreate is followed by Touch.
    while (StringEntry * entry = m_useList.Head())
        delete entry;
    for (TArray<StringFile *> & files : m_fileArray) {
        for (unsigned i = 0; i < files.Count(); ++i) {
            if (files[i]->m_file)
                FileClose(files[i]->m_file);
            delete [] files[i]->m_path;
            delete files[i];
        }
    }
}

// Must come before SetLanguageFiles, which divides the string indices among the files by this
// count.
void TextCache::SetDownloadFunc (TextDownloadFunc func, unsigned stringsPerFile) {
    m_downloadFunc = func;
    m_stringsPerFile = stringsPerFile;
}

void TextCache::SetLanguageFiles (unsigned language, unsigned count, const wchar_t * const paths[]) {
    ASSERT(language < TEXT_LANGUAGES);
    // A language gets its files once; a table that is not empty cannot be replaced.
    ASSERT(!m_fileArray[language].Count());
    ASSERT(m_stringsPerFile);
    for (unsigned i = 0; i < count; ++i) {
        StringFile * file = new StringFile;
        file->m_path = StrDup(paths[i]);
        file->m_language = language;
        // File i holds the indices from m_first up to but not including m_end: at 1024 strings per
        // file, file 2 holds 2048 to 3071.
        file->m_first = i * m_stringsPerFile;
        file->m_end = (i + 1) * m_stringsPerFile;
        m_fileArray[language].Add(file);
    }
    // An empty table registers nothing: the strings waiting for the language go on waiting.
    if (!HasFiles(language))
        return;
    // The strings that waited for these files: loaded from now on, or missing.
    for (unsigned i = 0; i < m_waiting.Count();) {
        const Waiting waiting = m_waiting[i];
        if (waiting.language != language) {
            ++i;
            continue;
        }
        // The index is not advanced after a removal, since another element now has this place. The
        // language has files by now, so RequestString does not add to the waiting array again and
        // the loop ends. Missing strings are only queued: telling a request here could run its
        // result function in the middle of the registration.
        m_waiting.RemoveAt(i);
        if (MayHold(language, waiting.index))
            RequestString(language, waiting.index, waiting.request);
        else
            m_missing.Add(waiting);
    }
}

bool TextCache::HasFiles (unsigned language) const {
    return language < TEXT_LANGUAGES && m_fileArray[language].Count();
}

bool TextCache::MayHold (unsigned language, TextId index) const {
    if (language >= TEXT_LANGUAGES)
        return false;
    // While a language has no files nothing can be ruled out, so the answer is true. With three
    // files of 1024 strings, index 3071 falls in file 2 and may exist; 3072 would need file 3 and
    // cannot.
    return !HasFiles(language) || index / m_stringsPerFile < m_fileArray[language].Count();
}

unsigned TextCache::Withdraw (TextDecodeRequest * request) {
    unsigned count = 0;
    // Walking down keeps the elements still to be visited in place when one is removed. The count
    // matters to the caller, because each wait withdrawn is one that the request has counted as
    // pending.
    for (unsigned i = m_waiting.Count(); i--;) {
        if (m_waiting[i].request == request) {
            m_waiting.RemoveAt(i);
            ++count;
        }
    }
    return count;
}

unsigned TextCache::EntryCount () const {
    return m_useList.Count();
}

StringEntry * TextCache::Find (unsigned language, TextId index) const {
    return m_hash.FindU64(EntryKey(language, index));
}

// A new entry is not yet on the use list. The caller must Touch it, or neither the idle sweep nor
// the destructor would find it.
StringEntry * TextCache::FindOrCreate (unsigned language, TextId index) {
    if (StringEntry * entry = Find(language, index))
        return entry;
    StringEntry * entry = new StringEntry;
    entry->m_key = EntryKey(language, index);
    m_hash.Add(entry, HashU64(entry->m_key));
    return entry;
}

// Moving the entry to the tail keeps the use list ordered by last use, oldest at the head; the
// sweep in Update depends on that order.
void TextCache::Touch (StringEntry * entry) {
    entry->m_lastUse = m_clock;
    m_useList.LinkTail(entry);
}

void TextCache::FreeEntry (StringEntry * entry) {
    m_hash.Remove(entry);
    delete entry;
}

// Only queues, and never calls the request back itself. Each call leads to one StringArrived or
// StringMissing during a later Update, unless the wait is withdrawn, so the caller counts one
// pending string per call.
void TextCache::RequestString (unsigned language, TextId index, TextDecodeRequest * request) {
    ASSERT(language < ARRSIZE(m_fileArray));
    if (!HasFiles(language)) {
        m_waiting.Add({ language, index, request });
        return;
    }
    ASSERT(index < m_stringsPerFile * m_fileArray[language].Count());
    StringEntry * entry = FindOrCreate(language, index);
    Touch(entry);
    entry->m_pendingArray.Add(request);
    // A string already cached is ready for the next dispatch; otherwise its whole file is queued.
    // Several strings of one file share the one StringFile, so it is loaded once for them all.
    if (entry->m_record)
        m_readyList.LinkTail(entry);
    else
        m_loadingList.LinkTail(m_fileArray[language][index / m_stringsPerFile]);
}

void TextCache::Update (unsigned elapsedMs) {
    m_clock += elapsedMs;

    unsigned freed = 0;
    // The oldest entries come first, so the sweep stops at the first one that has to stay. At
    // clock 70000 an entry last used at 9000 is freed (61000 ms idle) and one used at 10000 is
    // kept (exactly 60000). The unsigned difference stays right when the clock wraps.
    while (StringEntry * entry = m_useList.Head()) {
        if (freed == CACHE_FREE_PER_UPDATE || !entry->m_record || entry->m_pendingArray.Count()
            || entry->m_readyLink.IsLinked() || m_clock - entry->m_lastUse <= CACHE_IDLE_MS)
            break;
        FreeEntry(entry);
        ++freed;
    }

    // Serving a file may start decodes that queue further files: service the files
    // queued now, each while it is still queued.
    TArray<StringFile *> loading;
    for (StringFile * file = m_loadingList.Head(); file; file = m_loadingList.Next(file))
        loading.Add(file);
    for (unsigned i = 0; i < loading.Count(); ++i) {
        if (loading[i]->m_loadLink.IsLinked())
            ServiceFile(loading[i], elapsedMs);
    }

    DispatchMissing();
    DispatchReady();
}

void TextCache::DispatchMissing () {
    // A request's result may register more files and so more missing strings.
    while (m_missing.Count()) {
        // Copied and removed before the call, because the call can add to the array.
        const Waiting missing = m_missing[0];
        m_missing.RemoveAt(0);
        missing.request->StringMissing(missing.index);
    }
}

void TextCache::DispatchReady () {
    // Dispatch unlinks the entry it served, which ends the loop. Entries that become ready through
    // a result function are served in the same pass.
    while (StringEntry * entry = m_readyList.Head())
        Dispatch(entry);
}

void TextCache::Dispatch (StringEntry * entry) {
    // The entry stays on the ready list while its requests run, so that nothing frees
    // it under them; requests that join it meanwhile are served in the same loop.
    TextId index = (TextId)entry->m_key;
    while (entry->m_pendingArray.Count()) {
        // Taken off the array before the call: a result function may start a decode, whose
        // Update(0) comes back into DispatchReady and goes on with this same entry. The last
        // request added is served first.
        TextDecodeRequest * request = entry->m_pendingArray.Last();
        entry->m_pendingArray.Pop();
        request->StringArrived(index, entry->m_record, MemGetLe16(entry->m_record));
    }
    entry->m_pendingArray.Clear();
    m_readyList.Unlink(entry);
}

// Takes a queued file one step further: ask for its download, open it, wait until it is ready,
// then store its records. Each early return leaves the file on the loading list, to be tried again
// when the next poll is due.
void TextCache::ServiceFile (StringFile * file, unsigned elapsedMs) {
    unsigned before = file->m_serviceTime;
    file->m_serviceTime += elapsedMs;
    if (!TextCachePollDue(before, file->m_serviceTime))
        return;

    unsigned stream;
    uint32_t fileId = ExtractArchiveFileId(file->m_path, &stream);
    // An id of 0 means there is nothing to download for this path. The flag is never reset, so a
    // file is asked for once however often it is loaded.
    if (fileId && !file->m_downloadRequested) {
        file->m_downloadRequested = true;
        ASSERT(m_downloadFunc);
        m_downloadFunc(fileId);
    }
    if (!file->m_file && !(file->m_file = FileOpen(file->m_path, FILE_OPEN_READ, nullptr)))
        return;
    if (!FileIsReady(file->m_file))
        return;

    unsigned size = 0;
    const uint8_t * data = (const uint8_t *)FileLock(file->m_file, &size);
    unsigned offset = 0;
    unsigned index = file->m_first;
    // If the lock fails, index stays at m_first and the whole file is handled below as past a bad
    // record.
    if (data && !FileLockFailed(file->m_file, data)) {
        for (; index < file->m_end; ++index) {
            if (size - offset < STRING_HEADER_BYTES)
                break;
            const uint8_t * record = data + offset;
            unsigned bytes = MemGetLe16(record);
            unsigned width = record[4];
            // The length in the first two bytes includes the header, so a smaller one is refused
            // and the offset always moves on. Refusing a length beyond the remaining bytes also
            // keeps size - offset from wrapping: with 10 bytes left, a record of 12 ends the loop.
            if (bytes < STRING_HEADER_BYTES || bytes > size - offset || width < 1 || width > 16)
                break;
            StoreRecord(file->m_language, index, record, bytes);
            offset += bytes;
        }
    }
    // StoreRecord has copied the records, so nothing points into the file's data any more.
    if (data)
        FileUnlock(file->m_file, data);
    FileClose(file->m_file);
    file->m_file = nullptr;
    // Back to 0, so that the file is polled at once if it is queued again.
    file->m_serviceTime = 0;
    m_loadingList.Unlink(file);

    if (index < file->m_end) {
        LogMsg(2, "Invalid text string file data at language %u string %u", file->m_language, index);
        // The strings past the bad record would wait for ever: they read as empty.
        if (!file->m_invalidLogged)
            LogMsg(2, "Text: strings of language %u from %u to %u are served empty", file->m_language, index, file->m_end - 1);
        file->m_invalidLogged = true;
        for (TextId bad = index; bad < file->m_end; ++bad) {
            StringEntry * entry = Find(file->m_language, bad);
            // Only strings that a request waits for get the empty record. The others stay out of
            // the cache, and a later request for one loads the file again.
            if (entry && entry->m_pendingArray.Count() && !entry->m_record)
                StoreRecord(file->m_language, bad, s_emptyRecord, STRING_HEADER_BYTES);
        }
    }
    // Storing does not make an entry ready; this pass queues those with requests waiting, and the
    // DispatchReady at the end of Update serves them.
    for (TextId i = file->m_first; i < file->m_end; ++i) {
        StringEntry * entry = Find(file->m_language, i);
        if (entry && entry->m_record && entry->m_pendingArray.Count())
            m_readyList.LinkTail(entry);
    }
}

void TextCache::StoreRecord (unsigned language, TextId index, const uint8_t * record, unsigned bytes) {
    StringEntry * entry = Find(language, index);
    if (!entry) {
        // A record with nothing after its header is kept only if an entry already asks for it. All
        // other strings of the file are cached along with the one that was wanted.
        if (bytes <= STRING_HEADER_BYTES)
            return;
        entry = FindOrCreate(language, index);
    }
    Touch(entry);
    // A record already held is kept, as requests may be reading it; the Touch above has still
    // renewed its time.
    if (entry->m_record)
        return;
    entry->m_record = new uint8_t[bytes];
    MemCopy(entry->m_record, record, bytes);
}
