// Texture files of both kinds: the by-name cache, the pending list and the loader that
// polls it at the end of frames within a byte budget, so that no frame stalls on files.
#include "engine/gr/grtexlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

const unsigned CACHE_SLOTS_INITIAL = 64;    // doubled when the records outnumber twice the slots

} // namespace

//===========================================================================
// CIGrTextureFile
//===========================================================================
CIGrTextureFile::CIGrTextureFile (CIGrTextureLoader * loader, const wchar_t name[], uint32_t key,
    CIGrTextureData * data)
    : m_data(data), m_name(StrDup(name)), m_key(key), m_hash(StrHash(name) ^ key), m_frameStamp(loader->m_frame),
      m_file(nullptr), m_loader(loader) {}

CIGrTextureFile::~CIGrTextureFile () {
    if (m_file)
        FileClose(m_file);
    MemFree(m_name);
}

void CIGrTextureFile::MakePending () {
    m_loader->m_pending.LinkTail(this);
}

bool CIGrTextureFile::Load (bool force, unsigned * tally) {
    if (!IsPending())
        return true;
    if (!m_file) {
        // An archive file may arrive later (a download): it is tried again on a later
        // poll. Without an archive there is nothing to open it from yet.
        const bool archived = ExtractArchiveFileId(m_name, nullptr) != 0;
        if (archived && !FileHasDefaultArchive())
            return true;
        m_file = FileOpen(m_name, FILE_OPEN_READ, nullptr);
        if (!m_file) {
            if (archived)
                return true;
            m_pendingLink.Unlink();
            Fail(L"file not found");
            return false;
        }
        MakePending();
    }
    if (!force && !FileIsReady(m_file))
        return true;

    unsigned bytes = 0;
    const void * data = FileLock(m_file, &bytes);
    if (tally)
        *tally += bytes;
    m_pendingLink.Unlink();
    // A stand-alone file that could not be read locks as no bytes, which no reader
    // accepts: it is reported as unrecognised.
    m_data->DecodeFile(this, bytes, data);
    FileUnlock(m_file, data);
    FileClose(m_file);
    m_file = nullptr;
    return true;
}

void CIGrTextureFile::Fail (const wchar_t problem[]) {
    wchar_t idName[16];
    const wchar_t * shown = m_name;
    if (const uint32_t fileId = ExtractArchiveFileId(m_name, nullptr)) {
        StrPrintf(idName, ARRSIZE(idName), L"%#08x", fileId);
        shown = idName;
    }
    LogMsgW(2, L"%s '%s' %s", m_data->Kind(), shown, problem);
    m_data->SetPlaceholder();
}

//===========================================================================
// CIGrTextureLoader
//===========================================================================
CIGrTextureLoader::CIGrTextureLoader () : m_frame(0), m_slots(16), m_count(0) {
    m_pending.SetLinkOffset(&CIGrTextureFile::m_pendingLink);
    m_slots.SetCount(CACHE_SLOTS_INITIAL);
    for (unsigned i = 0; i < m_slots.Count(); ++i)
        m_slots[i].SetLinkOffset(&CIGrTextureFile::m_cacheLink);
}

CIGrTextureFile * CIGrTextureLoader::Find (const wchar_t name[], uint32_t key) const {
    const uint32_t hash = StrHash(name) ^ key;
    const TList<CIGrTextureFile> & slot = m_slots[hash & (m_slots.Count() - 1)];
    for (CIGrTextureFile * file = slot.Head(); file; file = slot.Next(file))
        if (file->m_hash == hash && file->m_key == key && !StrCmpI(file->m_name, name))
            return file;
    return nullptr;
}

void CIGrTextureLoader::Add (CIGrTextureFile * file) {
    if (++m_count > 2 * m_slots.Count())
        Grow();
    m_slots[file->m_hash & (m_slots.Count() - 1)].LinkTail(file);
    m_pending.LinkTail(file);
}

void CIGrTextureLoader::Grow () {
    // Records that left the cache were not counted out: recount while moving.
    TArray<CIGrTextureFile *> all;
    for (unsigned i = 0; i < m_slots.Count(); ++i)
        while (CIGrTextureFile * file = m_slots[i].Head()) {
            m_slots[i].Unlink(file);
            all.Add(file);
        }
    const unsigned slots = m_slots.Count() * 2;
    m_slots.SetCount(slots);
    for (unsigned i = slots / 2; i < slots; ++i)
        m_slots[i].SetLinkOffset(&CIGrTextureFile::m_cacheLink);
    for (unsigned i = 0; i < all.Count(); ++i)
        m_slots[all[i]->m_hash & (slots - 1)].LinkTail(all[i]);
    m_count = all.Count() + 1;
}

void CIGrTextureLoader::EndFrame () {
    ++m_frame;
    unsigned tally = 0;
    while (CIGrTextureFile * file = m_pending.Head()) {
        if (m_frame - file->m_frameStamp < GR_TEXTURE_POLL_FRAMES)
            break;
        file->m_frameStamp = m_frame;
        m_pending.LinkTail(file);
        file->Load(false, &tally);
        if (tally > GR_TEXTURE_FRAME_BYTES)
            break;
    }
}
