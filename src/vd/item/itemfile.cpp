// The item file table: the model and book page files items need, each asked of the
// download layer once, and the interface told (0x10000105) when an item's files are
// stored, from the map's notice on (ItemCliEnableFileNotify); and the book page texts.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "vd/composite/composite.h"
#include "vd/download/download.h"
#include "vd/item/itemlocal.h"

using ItemClient::CBookPage;
using ItemClient::CFileTable;
using ItemClient::CItem;

namespace {

// Records each file id that items need, passes requests with new ids to the download layer, and
// tells the interface which items were waiting once the downloads are done. ItemCliRegisterFiles
// is the shared way in for described items, books and the file message. It registers FilesDone at
// most once at a time; FilesDone empties the waiting list and clears the flag, so the next request
// can register it again. Book texts are kept apart from this, in rows by book and page, and are
// read back through an item's book modifier.
const unsigned ITEM_FILE_FLAGS      = DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES;  // 20
const unsigned ITEM_COMPOSITE_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;                                  // 16
const uint32_t MOD_BOOK             = 647;
const unsigned BOOK_TEXT_CHARS      = 8;                // each text's slot, terminator included

const ItemFileDownloadOps s_downloadOps = { DownloadFiles, DownloadWhenDone, DownloadCancelWhenDone };
const ItemFileDownloadOps * s_ops = &s_downloadOps;

CFileTable & Files () {
    return ItemCliGetContext()->m_fileTable;
}

// Everything asked for is stored: every waiting item's files are ready.
int FilesDone () {
    CFileTable & files = Files();
    if (files.m_notifyEnabled) {
        for (unsigned i = 0; i < files.m_waiting.Count(); ++i)
            ItemPost(UI_MSG_ITEM_FILES_READY, 1, &files.m_waiting[i]);
    }
    for (CFileTable::FileDef * def = files.m_files.Head(); def; def = files.m_files.Next(def))
        def->m_ready = 1;
    files.m_callbackRegistered = false;
    files.m_waiting.Clear();
    return 1;
}

void FreePage (CBookPage * page) {
    for (wchar_t *& text : page->m_text) {
        MemFree(text);
        text = nullptr;
    }
}

void FreeBooks (ItemCliContext * context) {
    for (unsigned row = 0; row < context->m_bookRows.Count(); ++row) {
        if (TArray<CBookPage> * pages = context->m_bookRows[row]) {
            for (unsigned i = 0; i < pages->Count(); ++i)
                FreePage(pages->At(i));
            delete pages;
        }
    }
    context->m_bookRows.Clear();
}

// The slot may come without a terminator, so at most 7 characters are copied and a terminator is
// added: 8 nonzero characters lose the last one, while "abc" gives a block of 4.
wchar_t * CopyText (const wchar_t text[BOOK_TEXT_CHARS]) {
    unsigned chars = 0;
    while (chars < BOOK_TEXT_CHARS - 1 && text[chars])
        ++chars;
    wchar_t * copy = (wchar_t *)MEMALLOC((chars + 1) * sizeof(wchar_t), 0);
    memcpy(copy, text, chars * sizeof(wchar_t));
    copy[chars] = 0;
    return copy;
}

struct MsgBookPage {
    uint32_t id, book, page;
    wchar_t  text[ITEM_BOOK_PAGE_TEXTS][BOOK_TEXT_CHARS];
};

struct MsgFile {
    uint32_t id, item, fileId;
};

} // namespace

//===========================================================================
// The file table
//===========================================================================
void ItemFileInit (ItemCliContext * context) {
    context->m_fileTable.m_files.Init(&CFileTable::FileDef::m_hash, &CFileTable::FileDef::m_fileId);
    context->m_fileTable.m_files.SetSlotCount(HASH_SLOTS_INITIAL);
}

// The pointer itself is kept, so the caller's structure must outlive its use here.
void ItemFileSetDownloadOps (const ItemFileDownloadOps * ops) {
    s_ops = ops ? ops : &s_downloadOps;
}

// Files registered before this call are still requested, but their items were not put in the
// waiting list and get no message for them later.
void ItemCliEnableFileNotify () {
    Files().m_notifyEnabled = true;
}

void ItemCliRegisterFiles (uint32_t itemId, unsigned count, const uint32_t fileIds[]) {
    CFileTable & files = Files();
    bool anyNew = false;
    for (unsigned i = 0; i < count; ++i) {
        if (files.m_files.FindU32(fileIds[i]))
            continue;
        CFileTable::FileDef * def = new (files.m_filePool.Alloc(sizeof(CFileTable::FileDef),
            "ItemClient::CFileTable::FileDef")) CFileTable::FileDef();
        def->m_fileId = fileIds[i];
        def->m_ready = 0;
        files.m_files.Add(def, HashU32(def->m_fileId));
        anyNew = true;
    }
    if (!anyNew)
        return;
    // The whole list is passed on, known ids included, as soon as one of them is new.
    s_ops->files(count, fileIds, ITEM_FILE_FLAGS);
    if (!files.m_notifyEnabled)
        return;
    // The item waits before the callback is registered: with nothing left to fetch the
    // download layer calls it at once, and the item must be told then.
    files.m_waiting.Add(itemId);
    if (!files.m_callbackRegistered) {
        // The flag is set before the call because FilesDone may run inside it and clear the flag.
        // Set afterwards, it would stay true with nothing registered, and later items would wait
        // without a callback.
        files.m_callbackRegistered = true;
        s_ops->whenDone(FilesDone, true);
    }
}

void ItemFileRegisterBook (CItem * item) {
    uint32_t word;
    if (!ItemFindModifier(item, MOD_BOOK, &word))
        return;
    const uint32_t book = ItemCodeGetWideArg(word);
    // An argument equal to ITEM_BOOKS counts as no book and is passed over silently; only larger
    // values are logged.
    if (book == ITEM_BOOKS)
        return;
    if (book > ITEM_BOOKS) {
        LogMsg(2, "Item %u names book %u past the book table: no files", item->m_itemId, book);
        return;
    }
    const ConstItemBook & row = ConstItemGetBook(book);
    TArray<uint32_t> fileIds(16);
    for (const ConstItemBookPage * page = row.first; page < row.last; ++page) {
        if (page->fileId)
            fileIds.Add(page->fileId);
    }
    if (row.fileId)
        fileIds.Add(row.fileId);
    if (fileIds.Count())
        ItemCliRegisterFiles(item->m_itemId, fileIds.Count(), fileIds.Ptr());
}

// These ids go straight to the download layer without entries in m_files, so each call asks for
// them again and no item waits for them.
void ItemFilePrefetchComposite (CItem * item) {
    CFileTable & files = Files();
    files.m_scratch.Clear();
    CompositeAddManifest(1, &item->m_data.fileId, &files.m_scratch);
    if (files.m_scratch.Count())
        s_ops->files(files.m_scratch.Count(), files.m_scratch.Ptr(), ITEM_COMPOSITE_FLAGS);
}

static void ResetFiles (ItemCliContext * context, bool announce) {
    CFileTable & files = context->m_fileTable;
    while (CFileTable::FileDef * def = files.m_files.Head()) {
        files.m_files.Remove(def);
        def->~FileDef();
        files.m_filePool.Free(def);
    }
    files.m_notifyEnabled = false;
    if (files.m_callbackRegistered) {
        // FilesDone looks up the current context when it runs, so a callback left registered could
        // act on a table already emptied or on a context that is gone.
        s_ops->cancelWhenDone(FilesDone);
        files.m_callbackRegistered = false;
    }
    files.m_waiting.Clear();
    files.m_scratch.Clear();
    ItemMarketReset(context, announce);
}

void ItemFileResetAll (ItemCliContext * context) {
    ResetFiles(context, true);
}

// Book pages are freed here and not in ItemFileResetAll: they are keyed by book, not by item, and
// stay through a reset.
void ItemFileDestroyAll (ItemCliContext * context) {
    ResetFiles(context, false);
    FreeBooks(context);
}

void ItemCompositeChanged (CItem * item) {
    CompositeRefreshItem(item->m_itemId);
}

//===========================================================================
// Books
//===========================================================================
bool ItemCliGetBookPageTexts (uint32_t itemId, uint32_t page, const wchar_t * texts[ITEM_BOOK_PAGE_TEXTS]) {
    ASSERT(texts);
    for (unsigned i = 0; i < ITEM_BOOK_PAGE_TEXTS; ++i)
        texts[i] = nullptr;
    const CItem * item = ItemFind(itemId);
    if (!item || !item->IsDetailHigh())
        return false;
    uint32_t word;
    // Without the modifier, book becomes ITEM_BOOKS, which the test below rejects, since
    // ItemRecvBookPage never makes more than ITEM_BOOKS rows.
    const uint32_t book = ItemFindModifier(item, MOD_BOOK, &word) ? ItemCodeGetWideArg(word) : ITEM_BOOKS;
    const ItemCliContext * context = ItemCliGetContext();
    if (book >= context->m_bookRows.Count() || !context->m_bookRows[book])
        return false;
    const TArray<CBookPage> & pages = *context->m_bookRows[book];
    if (page >= pages.Count())
        return false;
    // The strings still belong to the stored page: the caller must not free them, and they last
    // until that page is received again or the context is destroyed.
    for (unsigned i = 0; i < ITEM_BOOK_PAGE_TEXTS; ++i)
        texts[i] = pages[page].m_text[i] ? pages[page].m_text[i] : L"";
    return true;
}

int ItemRecvBookPage (const void * msg, void *) {
    const MsgBookPage & m = *(const MsgBookPage *)msg;
    if (m.book >= ITEM_BOOKS) {
        LogMsg(2, "Book page: book %u past the book table: dropped", m.book);
        return 1;
    }
    ItemCliContext * context = ItemCliGetContext();
    // Rows skipped over are nulled so that they read as not received: with 2 rows, book 5 raises
    // the count to 6 and nulls rows 2 to 5.
    if (context->m_bookRows.Count() <= m.book) {
        const unsigned old = context->m_bookRows.Count();
        context->m_bookRows.SetCount(m.book + 1);
        for (unsigned i = old; i <= m.book; ++i)
            context->m_bookRows[i] = nullptr;
    }
    TArray<CBookPage> *& pages = context->m_bookRows[m.book];
    if (!pages)
        pages = new TArray<CBookPage>(8);
    if (pages->Count() <= m.page) {
        const unsigned old = pages->Count();
        pages->SetCount(m.page + 1);
        // New pages must be zeroed because FreePage below frees whatever pointers it finds. Pages
        // skipped over keep their nulls and read back as empty texts.
        for (unsigned i = old; i <= m.page; ++i)
            memset(pages->At(i), 0, sizeof(CBookPage));
    }
    CBookPage * page = pages->At(m.page);
    FreePage(page);
    for (unsigned i = 0; i < ITEM_BOOK_PAGE_TEXTS; ++i)
        page->m_text[i] = CopyText(m.text[i]);
    return 1;
}

int ItemRecvFile (const void * msg, void *) {
    const MsgFile & m = *(const MsgFile *)msg;
    ItemCliRegisterFiles(m.item, 1, &m.fileId);
    return 1;
}
