// The template store (see acctstore.h).
#include "vd/account/acctstore.h"
#include <windows.h>
#include <cstring>
#include "base/os/win32/install/install.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/bits.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "vd/const/constskill.h"

namespace {

// Keeps skill and equipment templates as records in memory, backed by text files in one folder per
// type under the user data path. Scanning a type only records the names it finds; the first load
// of a template decodes its file into the record's cache, and later loads answer from there. A
// save cleans the name, encodes the data, decodes it again as a test, writes the file and only
// then adds or updates the record. Callers hold ids rather than records, and finished scans,
// saves, deletes and unloads are broadcast with an id or a type as the value. Enumeration sees
// only what was scanned or saved, and unloading a type lets it be scanned again.
const uint32_t STATE_NOT_LOADED = 0;
const uint32_t STATE_LOADING    = 1;
const uint32_t STATE_READY      = 2;

// Indexed by template type, so the order here must follow the type constants; the assert below
// catches a wrong count but not a wrong order.
const wchar_t * const s_directory[] = {
    L"Templates/Skills",        // ACCOUNT_TEMPLATE_TYPE_SKILL
    L"Templates/Equipment",     // ACCOUNT_TEMPLATE_TYPE_EQUIP
};
static_assert(ARRSIZE(s_directory) == ACCOUNT_TEMPLATE_TYPES, "s_directory out of step with the types");

const wchar_t TEMPLATE_EXT[] = L".txt";
const unsigned TEMPLATE_EXT_CHARS = ARRSIZE(TEMPLATE_EXT) - 1;
// A valid code needs fewer than 100 characters and whatever follows it is never read, so
// a larger file is read only this far.
const unsigned TEMPLATE_FILE_BYTES_MAX = 64 * 1024;

// Names of devices, which a file name must never be (with any extension).
const wchar_t * const s_deviceNames[] = {
    L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$",
};
// These two need a digit after them to name a device, so they are matched apart from the whole
// names above.
const wchar_t * const s_devicePortPrefix[] = { L"COM", L"LPT" };

// One folder below a type folder. It has no destructor: m_name comes from StrDup and is freed by
// ReleaseDir.
struct CTemplateDir {
    THashLink<CTemplateDir> m_link;
    uint32_t                id;
    uint32_t                type;
    const wchar_t *         m_name;         // relative to the type folder, cleaned
};

// The part of a template that does not depend on its type. The record owns m_name, and the
// destructor is virtual because records are deleted through this base while the real object is a
// TTemplate with its cache.
struct CTemplate {
    THashLink<CTemplate> m_link;
    uint32_t             id;
    const wchar_t *      m_name;            // relative to the type folder, no extension, cleaned
    uint32_t             store;
    uint32_t             type;

    virtual ~CTemplate () { MemFree(const_cast<wchar_t *>(m_name)); }
};

// The cached data of a type: filled when its first word is not 0.
template <class Data>
struct TTemplate : CTemplate {
    Data cache = {};
};
// A zero first word means nothing is cached, which is why zeroing a cache is enough to make the
// next load read the file again.
bool IsFilled (const AccountTemplateDataSkill & data) { return data.profPrimary != 0; }
bool IsFilled (const AccountTemplateDataEquip & data) { return data.itemCount != 0; }

// The hash ignores case because FindDir compares names that way; two spellings of one name must
// land on the same hash or the lookup would miss.
uint32_t DirHash (const wchar_t name[], uint32_t type) {
    return StrHashI(name) ^ HashU32(type);
}

// The type is shifted above the store so that the pairs stay distinct: type 1 with store 0 hashes
// 256, type 0 with store 1 hashes 1. FindTemplate and AddTemplate must both use this function.
uint32_t TemplateHash (const wchar_t name[], uint32_t store, uint32_t type) {
    return StrHashI(name) ^ HashU32(type << 8 | store);
}

// The value itself travels in the data pointer, so a receiver casts it back to a number and must
// not dereference it.
void Announce (uint32_t msg, uint32_t value) {
    FrameBroadcastMsg(msg, (void *)(uintptr_t)value, nullptr);
}

// Whether one folder level (count characters) names a device.
bool LevelIsDevice (const wchar_t level[], unsigned count) {
    for (const wchar_t * device : s_deviceNames) {
        // The level is not terminated at count, so the lengths are compared first: "CONSOLE" has 7
        // characters and does not match "CON".
        if (count == StrLen(device) && !StrCmpI(level, device, count))
            return true;
    }
    if (count != 4)
        return false;
    for (const wchar_t * prefix : s_devicePortPrefix) {
        const wchar_t digit = level[3];
        // The three codes are the superscript digits one, two and three, which Windows also
        // accepts as port numbers. "COM1" matches, while "COMA" and "COM12" do not.
        if (!StrCmpI(level, prefix, 3) && ((digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3))
            return true;
    }
    return false;
}

// Checks each folder level, since a device name is reserved as a folder too. For "War\con" the
// first level has 3 characters and is passed with its backslash, then "con" matches and the name
// is refused.
bool NamesDevice (const wchar_t name[]) {
    for (const wchar_t * level = name; *level; ) {
        const wchar_t * end = StrChr(level, L'\\');
        const unsigned count = end ? (unsigned)(end - level) : StrLen(level);
        if (LevelIsDevice(level, count))
            return true;
        level += count + (end ? 1 : 0);
    }
    return false;
}

// The backslash is not in this list because it separates folder levels and is handled by the
// caller. Dropping every dot also means that no ".." level can survive cleaning.
bool IsDropped (wchar_t c) {
    return c < 32 || c == L'.' || c == L'*' || c == L':' || c == L'/' || c == L'<' || c == L'>' || c == L'|'
        || c == L'"' || c == L'?';
}

// Only builds the path; the folder need not exist, since a save creates it when it is needed.
void TypeFolder (uint32_t type, wchar_t folder[PATH_CHARS]) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    wchar_t userData[PATH_CHARS];
    InstallGetUserDataPath(userData, ARRSIZE(userData));
    PathCombine(folder, userData, s_directory[type], PATH_CHARS);
}

// The file of a cleaned name; false when it does not fit or would not lie inside the
// type folder (a cleaned name cannot leave it, but the file is never written on trust).
bool TemplatePath (uint32_t type, const wchar_t name[], wchar_t path[PATH_CHARS]) {
    wchar_t folder[PATH_CHARS], full[PATH_CHARS], canonFolder[PATH_CHARS];
    TypeFolder(type, folder);
    const unsigned folderChars = StrLen(folder);
    // Counts the separator and the extension: a folder of 30 characters and a name of 10 need 30 +
    // 1 + 10 + 4 = 45. Reaching PATH_CHARS is already too long, as the terminator needs a place.
    if (folderChars + 1 + StrLen(name) + TEMPLATE_EXT_CHARS >= PATH_CHARS)
        return false;
    PathCombine(full, folder, name, ARRSIZE(full));
    StrCopy(full + StrLen(full), TEMPLATE_EXT, PATH_CHARS - StrLen(full));
    // The file and the folder go through the same conversion, so the comparison below sees both in
    // the same form.
    if (!PathFromString(path, full, PATH_CHARS) || !PathFromString(canonFolder, folder, ARRSIZE(canonFolder)))
        return false;
    const unsigned canonChars = StrLen(canonFolder);
    // The backslash after the prefix keeps out a sibling folder that merely starts with the same
    // letters, such as "SkillsOld" beside "Skills", and the last test refuses the bare folder.
    return !StrCmpI(path, canonFolder, canonChars) && path[canonChars] == L'\\' && path[canonChars + 1];
}

// The relative name of a scanned entry, cleaned; false when it is not usable.
bool ScannedName (const wchar_t folder[], const wchar_t path[], bool removeExt, wchar_t name[ACCOUNT_TEMPLATE_NAME_CHARS]) {
    const unsigned folderChars = StrLen(folder);
    // The prefix is compared before the character after it is read, so a path shorter than the
    // folder ends the test early.
    if (StrCmpI(path, folder, folderChars) || path[folderChars] != L'\\')
        return false;
    wchar_t relative[PATH_CHARS];
    // The extension has to go before cleaning, which drops dots but keeps letters: "Axe.txt" would
    // otherwise be recorded as "Axetxt".
    if (removeExt)
        PathRemoveExt(relative, path + folderChars + 1, ARRSIZE(relative));
    else
        StrCopy(relative, path + folderChars + 1, ARRSIZE(relative));
    return AccountTemplateCleanName(relative, name, ACCOUNT_TEMPLATE_NAME_CHARS);
}

// Whether a name holds the filter with no folder level after it.
bool InFilter (const wchar_t name[], const wchar_t filterPath[]) {
    // With the filter "War\" the name "War\Axe" leaves "Axe" and passes, while "War\PvP\Axe"
    // leaves "PvP\Axe" and fails. An empty filter matches at the start, so only names directly in
    // the type folder pass.
    const wchar_t * match = *filterPath ? StrStrI(name, filterPath) : name;
    return match && !StrChr(match + StrLen(filterPath), L'\\');
}

// An empty file counts as read and gives no characters, leaving the decoder to judge it; false
// means the file could not be opened or read.
bool ReadTemplateFile (const wchar_t path[], TArray<char> * text) {
    HANDLE file = OsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    text->SetCount(TEMPLATE_FILE_BYTES_MAX);
    DWORD read = 0;
    const bool ok = ReadFile(file, text->Ptr(), TEMPLATE_FILE_BYTES_MAX, &read, nullptr) != 0;
    CloseHandle(file);
    text->SetCount(ok ? (unsigned)read : 0);
    return ok;
}

bool WriteTemplateFile (const wchar_t path[], const char text[], unsigned chars, bool overwrite) {
    // A file the player made read-only is kept, as Windows keeps it, also where the
    // file system would let its owner replace it.
    const unsigned attributes = OsGetFileAttributes(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the read-only bit included, so without the first
    // test a file that does not exist yet would be refused.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    // CREATE_NEW makes the existence check and the creation one step: without overwrite an
    // existing file fails here and keeps its contents.
    HANDLE file = OsCreateFile(path, GENERIC_WRITE, 0, nullptr, overwrite ? CREATE_ALWAYS : CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text, chars, &written, nullptr) && written == chars;
    CloseHandle(file);
    return ok;
}

// Skills a template may not hold (not marked for templates) are emptied on load.
void ClearNonTemplateSkills (AccountTemplateDataSkill * data) {
    for (uint32_t & skill : data->skill) {
        // The range test must come first, as it keeps an id of SKILLS or more from reaching the
        // skill table.
        if (skill >= SKILLS || ConstSkillGetData(skill).templateFlag != 1)
            skill = 0;
    }
}
// Equipment has nothing to empty; this overload lets LoadData make the same call for both data
// types.
void ClearNonTemplateSkills (AccountTemplateDataEquip *) {}

} // namespace

// Owns the folder and template records. Each record is in two places, the hash table for lookup by
// name and the id manager for lookup by id, and the Add and Release methods keep the two in step.
struct AccountTemplateStore {
    AccountTemplateStore () {
        m_dirs.Init(&CTemplateDir::m_link, &CTemplateDir::m_name);
        m_templates.Init(&CTemplate::m_link, &CTemplate::m_name);
    }
    // Each release unlinks the head, so the loops end when the tables are empty. Nothing is
    // broadcast here, unlike in AccountCliTemplateUnloadType.
    ~AccountTemplateStore () {
        while (CTemplateDir * dir = m_dirs.Head())
            ReleaseDir(dir);
        while (CTemplate * record = m_templates.Head())
            ReleaseTemplate(record);
    }

    CTemplateDir * FindDir (const wchar_t name[], uint32_t type) const {
        return m_dirs.FindMatch(DirHash(name, type), [&] (const CTemplateDir * dir) {
            return dir->type == type && !StrCmpI(dir->m_name, name);
        });
    }
    CTemplate * FindTemplate (const wchar_t name[], uint32_t store, uint32_t type) const {
        return m_templates.FindMatch(TemplateHash(name, store, type), [&] (const CTemplate * record) {
            return record->store == store && record->type == type && !StrCmpI(record->m_name, name);
        });
    }
    void AddDir (const wchar_t name[], uint32_t type) {
        CTemplateDir * dir = new CTemplateDir;
        dir->type = type;
        dir->m_name = StrDup(name);
        dir->id = m_templateDirIdManager.Add(dir);
        // The bound only grows: after ids 1, 2 and 3 it is 4 and stays 4 when 3 is released. The
        // enumeration therefore has to skip ids that are no longer valid.
        m_dirIdBound = dir->id >= m_dirIdBound ? dir->id + 1 : m_dirIdBound;
        m_dirs.Add(dir, DirHash(name, type));
    }
    CTemplate * AddTemplate (const wchar_t name[], uint32_t store, uint32_t type) {
        // The type picks the concrete class, and Cache later casts by the same type, so a record's
        // type must not change after this.
        CTemplate * record = type == ACCOUNT_TEMPLATE_TYPE_SKILL
            ? static_cast<CTemplate *>(new TTemplate<AccountTemplateDataSkill>)
            : static_cast<CTemplate *>(new TTemplate<AccountTemplateDataEquip>);
        record->m_name = StrDup(name);
        record->store = store;
        record->type = type;
        record->id = m_templateIdManager.Add(record);
        m_templateIdBound = record->id >= m_templateIdBound ? record->id + 1 : m_templateIdBound;
        // Name, store and type form the key, so they are set before the record enters the table
        // and must stay unchanged while it is there.
        m_templates.Add(record, TemplateHash(name, store, type));
        return record;
    }
    void ReleaseDir (CTemplateDir * dir) {
        m_dirs.Remove(dir);
        m_templateDirIdManager.Remove(dir->id);
        MemFree(const_cast<wchar_t *>(dir->m_name));
        delete dir;
    }
    // Unlinks the record from both lookups while its fields are still readable, then deletes it,
    // which also frees the name. Pointers to the name handed out earlier end here.
    void ReleaseTemplate (CTemplate * record) {
        m_templates.Remove(record);
        m_templateIdManager.Remove(record->id);
        delete record;
    }
    // The id must belong to a live record, which is asserted; ids of deleted or unloaded templates
    // may not be passed in.
    CTemplate * Validate (uint32_t templateId) {
        ASSERT(m_templateIdManager.IsValid(templateId));
        return m_templateIdManager.Get(templateId);
    }
    CTemplateDir * ValidateDir (uint32_t dirId) {
        ASSERT(m_templateDirIdManager.IsValid(dirId));
        return m_templateDirIdManager.Get(dirId);
    }

    // One scan state per type, so skills and equipment are scanned and unloaded independently.
    uint32_t              m_state[ACCOUNT_TEMPLATE_TYPES] = {};
    TIdMgr<CTemplateDir>  m_templateDirIdManager;
    THash<CTemplateDir>   m_dirs;                 // by name (ignoring case) and type
    uint32_t              m_dirIdBound = 1;       // past the highest id handed out
    TIdMgr<CTemplate>     m_templateIdManager;
    THash<CTemplate>      m_templates;            // by name (ignoring case), store and type
    uint32_t              m_templateIdBound = 1;
};

namespace {

AccountTemplateStore * Store () {
    AccountTemplateStore * store = AccountCliGetTemplateStore();
    ASSERT(store);
    return store;
}

template <class Data>
Data & Cache (CTemplate * record) {
    // An unchecked cast: Data must be the class that belongs to the record's type.
    return static_cast<TTemplate<Data> *>(record)->cache;
}

// Answers from the cache when it is filled, else reads and decodes the file into the cache and
// copies it out. A change made to the file outside is thus seen only after
// AccountCliTemplateForgetData or a rescan.
template <class Data>
bool LoadData (uint32_t templateId, uint32_t type, Data * data, uint32_t * error,
               bool (* read) (CBitReader *, Data *)) {
    ASSERT(data);
    uint32_t ignored;
    // A null error pointer is replaced by a local, so the code below can write the result without
    // testing.
    error = error ? error : &ignored;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    CTemplate * record = Store()->Validate(templateId);
    ASSERT(record->type == type);
    // Cleared before anything can fail, so the caller gets zeros with every error return.
    memset(data, 0, sizeof(*data));
    Data & cache = Cache<Data>(record);
    if (IsFilled(cache)) {
        *data = cache;
        return true;
    }
    // Only local templates are read from a file; one of another store must already have its cache
    // filled, as SaveData does when it adds the record.
    ASSERT(record->store == ACCOUNT_TEMPLATE_STORE_LOCAL);
    wchar_t path[PATH_CHARS];
    TArray<char> text;
    if (!TemplatePath(type, record->m_name, path) || !ReadTemplateFile(path, &text)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    TArray<uint8_t> bytes;
    AccountTemplateTextToBitsA(text.Ptr(), text.Count(), &bytes);
    CBitReader reader;
    reader.InitArray(bytes);
    if (!read(&reader, &cache)) {
        // The reader may have filled part of the cache before it failed. Left in place, that part
        // could pass IsFilled and be returned as good data by the next load.
        memset(&cache, 0, sizeof(cache));
        *error = ACCOUNT_TEMPLATE_ERROR_CODE;
        return false;
    }
    // Runs on the cache before the copy, so the caller and later loads get the same emptied
    // skills.
    ClearNonTemplateSkills(&cache);
    *data = cache;
    return true;
}

// Checks the name and the data before touching the disk, and touches the records only after the
// file is written, so a failed save leaves the records as they were. It does not need the type to
// be scanned.
template <class Data>
bool SaveData (uint32_t store, const wchar_t name[], uint32_t type, const Data & data, bool overwrite,
               uint32_t * error, void (* encode) (const Data &, wchar_t *),
               bool (* decode) (const wchar_t[], Data *, uint32_t *)) {
    ASSERT(name);
    ASSERT(store < ACCOUNT_TEMPLATE_STORES);
    uint32_t ignored;
    error = error ? error : &ignored;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    wchar_t cleaned[ACCOUNT_TEMPLATE_NAME_CHARS], path[PATH_CHARS];
    if (!AccountTemplateCleanName(name, cleaned, ARRSIZE(cleaned)) || !TemplatePath(type, cleaned, path)) {
        *error = ACCOUNT_TEMPLATE_ERROR_NAME;
        return false;
    }

    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    encode(data, code);
    // The writer takes what the reader would refuse (a skill of a third profession, one no
    // template may hold): such a file could never be loaded again, so it is not written.
    Data readBack;
    uint32_t codeError;
    // The reader's own error is not passed on; any refusal is reported as
    // ACCOUNT_TEMPLATE_ERROR_CODE.
    if (!decode(code, &readBack, &codeError)) {
        *error = ACCOUNT_TEMPLATE_ERROR_CODE;
        return false;
    }
    char text[ACCOUNT_TEMPLATE_CODE_CHARS];
    unsigned chars = 0;
    // The copy is not terminated; chars carries the length to the writer, so the file holds the
    // code and nothing after it.
    for (; code[chars]; ++chars)
        text[chars] = (char)code[chars];                // the alphabet is ASCII

    // The path ends in the file name, so the flag limits the creation to the folders before it.
    // Folders that exist already are the normal case, not an error.
    const unsigned made = PathCreateDirectory(path, PATH_CREATE_ALL_LEVELS | PATH_CREATE_PATH_IS_FILE);
    if ((made != PATH_CREATE_OK && made != PATH_CREATE_FOLDER_EXISTS) || !WriteTemplateFile(path, text, chars, overwrite)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }

    AccountTemplateStore * templates = Store();
    // The lookup ignores case, so saving "axe" over "Axe" updates that record, which keeps its id
    // and its first spelling.
    if (CTemplate * record = templates->FindTemplate(cleaned, store, type)) {
        Cache<Data>(record) = readBack;             // what a later load of the file gives
        Announce(ACCOUNT_TEMPLATE_UI_MSG_REPLACED, record->id);
    }
    else {
        CTemplate * added = templates->AddTemplate(cleaned, store, type);
        Cache<Data>(added) = readBack;
        Announce(ACCOUNT_TEMPLATE_UI_MSG_ADDED, added->id);
    }
    return true;
}

// A template's data, loaded, saved under a new name that no file has yet.
template <class Data>
bool SaveLoaded (uint32_t templateId, const wchar_t newName[], uint32_t type, uint32_t * error,
                 bool (* load) (uint32_t, Data *, uint32_t *), void (* encode) (const Data &, wchar_t *),
                 bool (* decode) (const wchar_t[], Data *, uint32_t *)) {
    // Works on a copy, so the source record and its cache are not changed by the save.
    Data data;
    return load(templateId, &data, error)
        && SaveData(ACCOUNT_TEMPLATE_STORE_LOCAL, newName, type, data, false, error, encode, decode);
}

} // namespace

//============================================================================
// The store object
//============================================================================

AccountTemplateStore * AccountTemplateStoreCreate () {
    return new AccountTemplateStore;
}

void AccountTemplateStoreDestroy (AccountTemplateStore * store) {
    delete store;
}

bool AccountTemplateCleanName (const wchar_t name[], wchar_t dest[], unsigned destChars) {
    ASSERT(name);
    ASSERT(dest);
    ASSERT(destChars);
    // A leading backslash would name the drive's root, two a network path: dropped with
    // the leading blanks and dots.
    const wchar_t * source = name;
    while (*source && (*source <= 32 || *source == L'.' || *source == L'\\'))
        ++source;
    unsigned count = 0;
    // One place is kept for the terminator. A longer name is cut, not refused.
    for (; *source && count < destChars - 1; ++source) {
        const wchar_t c = *source;
        if (IsDropped(c))
            continue;
        if (c == L'\\') {
            // Blanks before a backslash end a folder level, and Windows drops them from folder
            // names; "War \Axe" is kept as "War\Axe" so that the name agrees with the disk.
            while (count && dest[count - 1] == L' ')
                --count;
            // Besides doubled backslashes this catches one that comes first only because the
            // characters before it were dropped, as in "*\Axe".
            if (!count || dest[count - 1] == L'\\')
                continue;                               // an empty folder level
        }
        else if (c == L' ' && (!count || dest[count - 1] == L'\\'))
            continue;                                   // blanks leading a level
        dest[count++] = c;
    }
    // Also needed after a cut, which can end the name on a blank or a backslash.
    while (count && (dest[count - 1] <= 32 || dest[count - 1] == L'\\'))
        --count;
    dest[count] = 0;
    return count && !NamesDevice(dest);
}

//============================================================================
// Scanning and enumeration
//============================================================================

void AccountCliTemplateLoadType (uint32_t type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    AccountTemplateStore * store = Store();
    // A type that is loaded or being loaded is left alone, so repeated calls cost nothing and send
    // no second message.
    if (store->m_state[type] != STATE_NOT_LOADED)
        return;
    store->m_state[type] = STATE_LOADING;
    wchar_t folder[PATH_CHARS], pattern[PATH_CHARS], name[ACCOUNT_TEMPLATE_NAME_CHARS];
    TypeFolder(type, folder);

    TArray<PathFindEntry> entries;
    PathCombine(pattern, folder, L"*", ARRSIZE(pattern));
    PathFindFiles(&entries, pattern, PATH_FIND_FOLDERS | PATH_FIND_RECURSIVE);
    for (unsigned i = 0; i < entries.Count(); ++i) {
        // Different folders can clean to the same name; only the first gets a record.
        if (ScannedName(folder, entries[i].path, false, name) && !store->FindDir(name, type))
            store->AddDir(name, type);
    }

    entries.Clear();
    PathCombine(pattern, folder, L"*.txt", ARRSIZE(pattern));
    PathFindFiles(&entries, pattern, PATH_FIND_FILES | PATH_FIND_RECURSIVE);
    // A template saved before the scan already has its record, perhaps with cached data, and the
    // lookup keeps the scan from adding a second one for the same file.
    for (unsigned i = 0; i < entries.Count(); ++i) {
        if (ScannedName(folder, entries[i].path, true, name)
            && !store->FindTemplate(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type))
            store->AddTemplate(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    }

    // Set before the broadcast, so a receiver that asks AccountCliTemplateIsReady gets true and
    // can enumerate at once.
    store->m_state[type] = STATE_READY;
    Announce(ACCOUNT_TEMPLATE_UI_MSG_LOADED, type);
}

bool AccountCliTemplateIsReady (uint32_t type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    return Store()->m_state[type] == STATE_READY;
}

// Releases the type's folders and local templates but keeps templates of other stores, which a
// scan could not bring back. The ids released here become invalid, so callers must drop them.
void AccountCliTemplateUnloadType (uint32_t type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    AccountTemplateStore * store = Store();
    for (CTemplateDir * dir = store->m_dirs.Head(); dir; ) {
        // Taken before the release, which deletes the record that holds the link.
        CTemplateDir * next = store->m_dirs.Next(dir);
        if (dir->type == type)
            store->ReleaseDir(dir);
        dir = next;
    }
    for (CTemplate * record = store->m_templates.Head(); record; ) {
        CTemplate * next = store->m_templates.Next(record);
        if (record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
            const uint32_t id = record->id;
            store->ReleaseTemplate(record);
            // Sent after the release: the id tells receivers what to forget and can no longer be
            // looked up.
            Announce(ACCOUNT_TEMPLATE_UI_MSG_REMOVED, id);
        }
        record = next;
    }
    store->m_state[type] = STATE_NOT_LOADED;
}

// Start with *dirId at 0 and pass each result back; the end gives false and sets 0 again. Folders
// come in id order, not by name, and the id passed in must still be valid.
bool AccountCliTemplateGetNextDir (uint32_t type, const wchar_t filterPath[], uint32_t * dirId) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    ASSERT(filterPath);
    ASSERT(dirId);
    AccountTemplateStore * store = Store();
    if (*dirId)
        store->ValidateDir(*dirId);
    for (uint32_t id = *dirId + 1; id < store->m_dirIdBound; ++id) {
        if (!store->m_templateDirIdManager.IsValid(id))
            continue;
        const CTemplateDir * dir = store->m_templateDirIdManager.Get(id);
        if (dir->type == type && InFilter(dir->m_name, filterPath)) {
            *dirId = id;
            return true;
        }
    }
    *dirId = 0;
    return false;
}

// Steps like AccountCliTemplateGetNextDir, but returns only templates of the local store; the id
// passed in must be one of those and of the same type.
bool AccountCliTemplateGetNextInDir (uint32_t type, const wchar_t filterPath[], uint32_t * templateId) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    ASSERT(filterPath);
    ASSERT(templateId);
    AccountTemplateStore * store = Store();
    if (*templateId) {
        const CTemplate * record = store->Validate(*templateId);
        ASSERT(record->type == type);
        ASSERT(record->store == ACCOUNT_TEMPLATE_STORE_LOCAL);
    }
    for (uint32_t id = *templateId + 1; id < store->m_templateIdBound; ++id) {
        if (!store->m_templateIdManager.IsValid(id))
            continue;
        const CTemplate * record = store->m_templateIdManager.Get(id);
        if (record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL && InFilter(record->m_name, filterPath)) {
            *templateId = id;
            return true;
        }
    }
    *templateId = 0;
    return false;
}

// Gives the whole path relative to the type folder, which can serve as part of a filter. The
// string belongs to the record and lives as long as it does.
const wchar_t * AccountCliTemplateGetDirName (uint32_t dirId) {
    return Store()->ValidateDir(dirId)->m_name;
}

// Gives the last level only, "Axe" for "War\Axe", as a pointer into the record's own name.
const wchar_t * AccountCliTemplateGetFileName (uint32_t templateId) {
    const wchar_t * name = Store()->Validate(templateId)->m_name;
    const wchar_t * last = StrRChr(name, L'\\');
    return last ? last + 1 : name;
}

uint32_t AccountCliTemplateGetStore (uint32_t templateId) {
    return Store()->Validate(templateId)->store;
}

uint32_t AccountCliTemplateGetType (uint32_t templateId) {
    return Store()->Validate(templateId)->type;
}

void AccountCliTemplateGetFolderPath (uint32_t type, wchar_t path[ACCOUNT_TEMPLATE_NAME_CHARS]) {
    ASSERT(path);
    TypeFolder(type, path);
}

//============================================================================
// Loading, saving, renaming and deleting
//============================================================================

bool AccountCliTemplateLoadSkills (uint32_t templateId, AccountTemplateDataSkill * data, uint32_t * error) {
    return LoadData(templateId, ACCOUNT_TEMPLATE_TYPE_SKILL, data, error, AccountTemplateReadSkills);
}

bool AccountCliTemplateLoadEquipment (uint32_t templateId, AccountTemplateDataEquip * data, uint32_t * error) {
    return LoadData(templateId, ACCOUNT_TEMPLATE_TYPE_EQUIP, data, error, AccountTemplateReadEquipment);
}

// Empties the cache so that the next load reads the file again. The template keeps its id and
// nothing is broadcast.
void AccountCliTemplateForgetData (uint32_t templateId) {
    CTemplate * record = Store()->Validate(templateId);
    if (record->store != ACCOUNT_TEMPLATE_STORE_LOCAL)
        return;                                     // no file to read again
    if (record->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        Cache<AccountTemplateDataSkill>(record) = {};
    else
        Cache<AccountTemplateDataEquip>(record) = {};
}

bool AccountCliTemplateSaveSkills (uint32_t store, const wchar_t name[], const AccountTemplateDataSkill & data, uint32_t * error) {
    // Passes true for overwrite: saving under a name in use replaces that file, while a rename to
    // such a name fails.
    return SaveData(store, name, ACCOUNT_TEMPLATE_TYPE_SKILL, data, true, error, AccountTemplateEncodeSkills,
                    AccountTemplateDecodeSkills);
}

bool AccountCliTemplateSaveEquipment (uint32_t store, const wchar_t name[], const AccountTemplateDataEquip & data, uint32_t * error) {
    return SaveData(store, name, ACCOUNT_TEMPLATE_TYPE_EQUIP, data, true, error, AccountTemplateEncodeEquipment,
                    AccountTemplateDecodeEquipment);
}

// Saves the data as a new local template and then deletes the old one, so the template gets a new
// id and receivers see an added and a removed message. The new file is written first, so a failure
// at either step never leaves the player with neither.
bool AccountCliTemplateRename (uint32_t templateId, const wchar_t newName[], uint32_t * error) {
    ASSERT(newName);
    uint32_t ignored;
    error = error ? error : &ignored;
    const CTemplate * record = Store()->Validate(templateId);
    // The new file is written from the cached data, which a template never loaded does
    // not have yet: load it first, and keep the template when that fails.
    const bool saved = record->type == ACCOUNT_TEMPLATE_TYPE_SKILL
        ? SaveLoaded(templateId, newName, record->type, error, AccountCliTemplateLoadSkills, AccountTemplateEncodeSkills,
                      AccountTemplateDecodeSkills)
        : SaveLoaded(templateId, newName, record->type, error, AccountCliTemplateLoadEquipment, AccountTemplateEncodeEquipment,
                      AccountTemplateDecodeEquipment);
    if (!saved)
        return false;
    return AccountCliTemplateDelete(templateId, error);
}

// The file goes first and the record after it: when the file cannot be deleted, the record stays
// and its id remains valid. Templates of other stores lose only their record.
bool AccountCliTemplateDelete (uint32_t templateId, uint32_t * error) {
    uint32_t ignored;
    error = error ? error : &ignored;
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    AccountTemplateStore * store = Store();
    CTemplate * record = store->Validate(templateId);
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        wchar_t path[PATH_CHARS];
        if (!TemplatePath(record->type, record->m_name, path) || !OsDeleteFile(path)) {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return false;
        }
    }
    store->ReleaseTemplate(record);
    // Uses the parameter, because the record and its id field are gone by now.
    Announce(ACCOUNT_TEMPLATE_UI_MSG_REMOVED, templateId);
    return true;
}

// Decodes the code to learn its type; the decoded data is discarded, and no record or file is
// touched.
uint32_t AccountCliTemplateGetCodeType (const wchar_t templateCode[]) {
    ASSERT(templateCode);
    TArray<uint8_t> bytes;
    AccountTemplateTextToBits(templateCode, &bytes);
    CBitReader reader;
    reader.InitArray(bytes);
    AccountTemplateDataSkill skills;
    AccountTemplateDataEquip equip;
    return AccountTemplateReadAny(&reader, &skills, &equip);
}
