// The sound cache: one entry per file and kind of playback holding what was made from
// the file (decoded PCM in a device sound that voices duplicate, script code, or the
// file itself for streaming). Entries load over several updates, stay after their last
// sound in least-recently-used order, and are destroyed oldest first while the cache
// holds more than its budget.
//
// An entry left without data for a passing reason (its type was silent, too many
// decodes were in flight, the device could not duplicate) is not kept once unused: it
// goes to the drop list, destroyed at the next eviction or replaced by a new entry at
// the next request for its file. Files that cannot be opened or decoded stay known as
// such until evicted.
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "base/rtl/str.h"
#include "engine/sound/sndlocal.h"

namespace {

const uint32_t SCRIPT_FILE_TYPE = 8;         // chunk-container type of a sound script
const uint32_t MIB = 1024 * 1024;

CPool               s_entryPool;
THash<CSndCacheImp> s_table;
TList<CSndCacheImp> s_pending;               // entries whose sounds wait for data
TList<CSndCacheImp> s_lru;                   // entries without sounds, oldest first
TList<CSndCacheImp> s_drop;                  // entries without sounds or data, not to be kept
uint32_t            s_cacheBytes;
uint32_t            s_budget = 64 * MIB;
unsigned            s_startSerial;

struct CCacheInit {
    CCacheInit () {
        s_table.Init(&CSndCacheImp::m_hash, &CSndCacheImp::m_key);
        s_pending.SetLinkOffset(&CSndCacheImp::m_pendingLink);
        s_lru.SetLinkOffset(&CSndCacheImp::m_lruLink);
        s_drop.SetLinkOffset(&CSndCacheImp::m_lruLink);
    }
} s_cacheInit;

SndDevice * Device () {
    return SndGetDevice();
}

uint32_t CacheKey (const wchar_t path[], uint32_t flags) {
    return StrHashI(path) ^ ((flags & SND_CACHE_KEY_FLAGS) * 0x9E3779B1u);
}

void AddBytes (uint32_t * entryBytes, uint32_t bytes) {
    *entryBytes += bytes;
    s_cacheBytes += bytes;
}

void TakeBytes (uint32_t * entryBytes, uint32_t bytes) {
    ASSERT(s_cacheBytes >= bytes);
    ASSERT(*entryBytes >= bytes);
    *entryBytes -= bytes;
    s_cacheBytes -= bytes;
}

CSndCacheImp * Find (const wchar_t path[], uint32_t key, uint32_t flags) {
    CSndCacheImp * entry = s_table.FindU32Direct(key);
    if (entry && entry->Matches(path, key, flags))
        return entry;
    // Another path with the same key was added first: look at every entry.
    for (entry = s_table.Head(); entry; entry = s_table.Next(entry)) {
        if (entry->Matches(path, key, flags))
            return entry;
    }
    return nullptr;
}

} // namespace

//============================================================================
// Entries
//============================================================================
void * CSndCacheImp::operator new (size_t bytes) {
    ASSERT(bytes == sizeof(CSndCacheImp));
    return s_entryPool.Alloc(sizeof(CSndCacheImp), "CSndCacheImp");
}

void CSndCacheImp::operator delete (void * block) {
    s_entryPool.Free(block);
}

CSndCacheImp::CSndCacheImp (const wchar_t path[], uint32_t key, uint32_t flags)
    : m_key(key), m_file(nullptr), m_valid(true), m_format(), m_flags(flags), m_buffer(nullptr), m_cacheBytes(0),
      m_script(nullptr), m_fileData(nullptr), m_data(nullptr), m_dataBytes(0), m_bufferSize(0), m_decodeTask(nullptr),
      m_lip(nullptr),
      m_lipLevel(0), m_dropWhenUnused(false) {
    m_sounds.SetLinkOffset(&CSoundImp::m_entryLink);
    StrCopy(m_path, path, SND_PATH_CHARS);
}

CSndCacheImp::~CSndCacheImp () {
    ASSERT(!m_sounds.Head());
    if (m_buffer)
        Device()->ReleaseSound(m_buffer);
    ASSERT(s_cacheBytes >= m_cacheBytes);
    s_cacheBytes -= m_cacheBytes;
    CloseFile();
    HandleCloseSafe(m_script);
    HandleCloseSafe(m_decodeTask);
    if (m_lip)
        SndLipRelease(m_lip);
    s_table.Remove(this);
}

bool CSndCacheImp::Matches (const wchar_t path[], uint32_t key, uint32_t flags) const {
    return m_key == key && (m_flags & SND_CACHE_KEY_FLAGS) == (flags & SND_CACHE_KEY_FLAGS) && !StrCmpI(m_path, path);
}

void CSndCacheImp::Open () {
    unsigned error = 0;
    m_file = FileOpen(m_path, FILE_OPEN_READ, &error);
    if (!m_file) {
        wchar_t text[SND_PATH_TEXT_CHARS];
        LogMsg(SND_LOG_WARNING, "Sound '%S' not found", SndPathText(m_path, text));
        m_valid = false;
    }
    s_pending.LinkTail(this);
}

// The entry lets go of its file; streams still reading it keep it until they end.
void CSndCacheImp::CloseFile () {
    SndFileDataRelease(m_fileData);
    m_fileData = nullptr;
    m_data = nullptr;
    m_dataBytes = 0;
    if (m_file) {
        FileClose(m_file);
        m_file = nullptr;
    }
}

void CSndCacheImp::DropBuffer () {
    if (m_buffer) {
        Device()->ReleaseSound(m_buffer);
        m_buffer = nullptr;
    }
    TakeBytes(&m_cacheBytes, m_cacheBytes);
    m_dropWhenUnused = true;
}

void CSndCacheImp::AttachSound (CSoundImp * sound) {
    m_sounds.LinkTail(sound);
    m_lruLink.Unlink();
}

void CSndCacheImp::DetachSound (CSoundImp * sound) {
    m_sounds.Unlink(sound);
    if (!m_sounds.Head())
        (m_dropWhenUnused ? s_drop : s_lru).LinkTail(this);
}

SndDeviceSound * CSndCacheImp::CreateVoiceSound () {
    ASSERT(!(m_flags & SND_FLAG_STREAMING));
    if (!m_valid || !m_buffer)
        return nullptr;
    SndDeviceSound * sound = Device()->DuplicateSound(m_buffer);
    if (!sound)
        DropBuffer();
    return sound;
}

HDecodeTask CSndCacheImp::CreateDecodeTask () {
    return SndDecodeCreate(m_fileData, m_data, m_dataBytes, m_flags | SND_FLAG_STREAMING, m_lip);
}

bool CSndCacheImp::PollDecodeTask (HDecodeTask * task, SndDeviceSound ** sound) {
    return SndDecodePoll(task, sound, &m_bufferSize, &m_format);
}

void CSndCacheImp::MarkNoData () {
    m_valid = false;
}

void CSndCacheImp::AddStreamBytes () {
    AddBytes(&m_cacheBytes, m_bufferSize);
}

void CSndCacheImp::ReleaseStreamBytes () {
    TakeBytes(&m_cacheBytes, m_bufferSize);
}

void CSndCacheImp::LipTick (uint32_t ms) {
    if (m_lip)
        m_lipLevel = SndLipRead(m_lip, ms);
}

void CSndCacheImp::Relevel (unsigned type) {
    for (CSoundImp * sound = m_sounds.Head(); sound; sound = m_sounds.Next(sound))
        sound->UpdateTypeVolume(type);
}

//============================================================================
// Loading
//============================================================================
void CSndCacheImp::LoadData () {
    m_fileData = SndFileDataLock(m_file);
    m_file = nullptr;
    m_data = SndFileDataGet(m_fileData, &m_dataBytes);
    if (!m_data || !m_dataBytes) {
        // An empty file, or one that could not be read: nothing to decode.
        CloseFile();
        m_valid = false;
        return;
    }

    if (RiffGetType(m_dataBytes, m_data) == SCRIPT_FILE_TYPE) {
        if (HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, m_dataBytes, m_data)) {
            m_script = SndScriptCompile(m_path, riff);
            RiffClose(riff);
        }
        if (m_script)
            AddBytes(&m_cacheBytes, m_dataBytes);
        else
            m_valid = false;
        CloseFile();
        return;
    }

    const unsigned type = m_flags & SND_FLAG_TYPE_MASK;
    const bool process = (m_flags & SND_FLAG_LOOPING) || type == SND_TYPE_MUSIC || type == SND_TYPE_DIALOG
        || (SndGetTypeVolume(type) >= 0.01f && SndDecodeGetInFlight() < SndGetPreset().decodesAllowed);
    if (!process) {
        // Not for now: this entry keeps no data and goes once its sounds have failed.
        CloseFile();
        m_dropWhenUnused = true;
        return;
    }
    if (m_flags & SND_FLAG_LIP_SYNC)
        m_lip = SndCreateLipAnalyser();
    if (SndDecodeShouldStream(m_data, m_dataBytes, m_flags)) {
        // Every sound streams from the file's data, which stays open and locked: one copy,
        // shared by the streams and counted here.
        m_flags |= SND_FLAG_STREAMING;
        AddBytes(&m_cacheBytes, m_dataBytes);
        return;
    }
    m_decodeTask = SndDecodeCreate(m_fileData, m_data, m_dataBytes, m_flags, m_lip);
    FinishDecode();
}

bool CSndCacheImp::FinishDecode () {
    SndDeviceSound * sound = nullptr;
    uint32_t bytes = 0;
    if (!SndDecodePoll(&m_decodeTask, &sound, &bytes, &m_format))
        return false;
    m_buffer = sound;
    m_valid = sound != nullptr;
    m_bufferSize = bytes;
    AddBytes(&m_cacheBytes, bytes);
    CloseFile();
    return true;
}

bool CSndCacheImp::HasWaitingSound () {
    for (CSoundImp * sound = m_sounds.Head(); sound; sound = m_sounds.Next(sound)) {
        if (!sound->HasDeviceSound() && !sound->HasScript() && !sound->IsVirtual())
            return true;
    }
    return false;
}

void CSndCacheImp::StartSounds () {
    // A start may destroy other sounds (stealing), of this entry too: each pass looks
    // for the next untried sound from the head again.
    const unsigned serial = ++s_startSerial;
    for (;;) {
        CSoundImp * sound = m_sounds.Head();
        for (; sound; sound = m_sounds.Next(sound)) {
            if (sound->m_startSerial != serial && !sound->HasDeviceSound() && !sound->HasScript() && !sound->IsVirtual())
                break;
        }
        if (!sound)
            return;
        sound->m_startSerial = serial;
        if ((m_flags & SND_FLAG_STREAMING) && !sound->StartStream())
            continue;
        if (m_script) {
            sound->StartScript(m_script);
            continue;
        }
        if (!sound->Start())
            delete sound;
    }
}

void CSndCacheImp::LoadStep () {
    if (!m_buffer && !m_script && !(m_flags & SND_FLAG_STREAMING) && m_valid) {
        bool loaded = true;
        if (m_decodeTask)
            loaded = FinishDecode();
        else if (!m_file)
            m_valid = false;
        else if (!FileIsReady(m_file))
            loaded = false;
        else
            LoadData();
        if (!loaded) {
            s_pending.LinkTail(this);
            return;
        }
    }

    StartSounds();
    if (HasWaitingSound())
        s_pending.LinkTail(this);
    else
        m_pendingLink.Unlink();
    if (m_lip)
        SndLipResetRead(m_lip);
}

//============================================================================
// The cache
//============================================================================
void SndCachePlay (const wchar_t path[], CSoundHandle * handle, uint32_t flags, const SndPlayInfo & info) {
    wchar_t copy[SND_PATH_CHARS];
    StrCopy(copy, path, SND_PATH_CHARS);
    const uint32_t key = CacheKey(copy, flags);

    CSndCacheImp * entry = Find(copy, key, flags);
    if (entry) {
        if ((flags & SND_FLAG_SINGLE_INSTANCE) && entry->m_sounds.Head())
            return;
        if (entry->m_dropWhenUnused && !entry->m_sounds.Head()) {
            // Kept no data for a passing reason: made again, as on a first play.
            delete entry;
            entry = nullptr;
        }
    }
    if (!entry) {
        entry = new CSndCacheImp(copy, key, flags);
        s_table.Add(entry, key);
        entry->Open();
    }

    SndCreateSound(entry, handle, info, flags);
    entry->LoadStep();
}

void SndCachePollPending () {
    TList<CSndCacheImp> work;
    work.SetLinkOffset(&CSndCacheImp::m_pendingLink);
    work.LinkRange(&s_pending, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (CSndCacheImp * entry = work.Head()) {
        work.Unlink(entry);
        entry->LoadStep();
    }
}

void SndCacheEvict () {
    while (CSndCacheImp * entry = s_drop.Head())
        delete entry;
    while (s_cacheBytes >= s_budget && s_lru.Head())
        delete s_lru.Head();
}

void SndCacheFlush () {
    for (CSndCacheImp * entry = s_table.Head(), * next; entry; entry = next) {
        next = s_table.Next(entry);
        if (!entry->HasScript())
            delete entry;
    }
}

void SndCacheShutdown () {
    while (CSndCacheImp * entry = s_table.Head())
        delete entry;
    s_entryPool.Destroy();
    ASSERT(!s_pending.Head());
    ASSERT(!s_lru.Head());
}

void SndCacheSetBudget () {
    const unsigned mb = SndGetPhysicalMemoryMb();
    s_budget = (mb < 272 ? 16 : mb < 400 ? 32 : 64) * MIB;
}

uint32_t SndCacheGetBudget () {
    return s_budget;
}

void SndCacheRelevelType (unsigned type) {
    for (CSndCacheImp * entry = s_table.Head(); entry; entry = s_table.Next(entry))
        entry->Relevel(type);
}

uint32_t SndCacheGetBytes () {
    return s_cacheBytes;
}
