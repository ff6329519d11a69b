// Profiles: sections, keys and values in memory, the text parser, typed getters, saving
// and the enumerators.
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"

static const char PROFILE_HANDLE_NAME[]      = "HProfile";
static const char SECTION_ENUM_HANDLE_NAME[] = "HProfSectionEnum";
static const char KEY_ENUM_HANDLE_NAME[]     = "HProfKeyEnum";

const wchar_t UNICODE_BOM         = 0xFEFF;
const unsigned PROFILE_SAVE_CHARS = 65536;    // reserved for the saved text

namespace {

struct CProfKey {
    const wchar_t *     name;
    THashLink<CProfKey> link;
    TArray<wchar_t *>   values;   // own copies; null where never set

    CProfKey () : values(64) {}
    ~CProfKey () {
        for (unsigned i = 0; i < values.Count(); ++i)
            MemFree(values[i]);
        MemFree(const_cast<wchar_t *>(name));
    }
};

struct CProfSection {
    const wchar_t *         name;
    THashLink<CProfSection> link;
    THash<CProfKey>         keys;   // in creation order

    CProfSection () { keys.Init(&CProfKey::link, &CProfKey::name); }
    ~CProfSection () {
        while (CProfKey * key = keys.Head()) {
            keys.Remove(key);
            delete key;
        }
        MemFree(const_cast<wchar_t *>(name));
    }
};

struct CProfFile {
    HFile     file;
    wchar_t * name;   // FileGetFullPath of the path it was added by
};

class CProfile : public CRefObject {
public:
    CProfile () : m_pending(64) { m_sections.Init(&CProfSection::link, &CProfSection::name); }
    ~CProfile () override {
        for (unsigned i = 0; i < m_pending.Count(); ++i) {
            FileClose(m_pending[i].file);
            MemFree(m_pending[i].name);
        }
        for (unsigned i = 0; i < m_unreadable.Count(); ++i)
            MemFree(m_unreadable[i]);
        while (CProfSection * section = m_sections.Head()) {
            m_sections.Remove(section);
            delete section;
        }
    }

    THash<CProfSection> m_sections;     // in creation order
    TArray<CProfFile>   m_pending;      // files to parse, in the order added
    TArray<wchar_t *>   m_unreadable;   // names of files that could not be read: never saved over
};

// Walks the sections of a profile or the keys of a section; holds the profile.
template <class T>
class TProfEnum : public CRefObject {
public:
    TProfEnum (CProfile * profile, const THash<T> * list)
        : m_profile(profile), m_list(list), m_next(list ? list->Head() : nullptr) { m_profile->AddRef(); }
    ~TProfEnum () override { m_profile->Release(); }
    CProfile *       m_profile;
    const THash<T> * m_list;      // null: nothing to walk
    T *              m_next;
};

//============================================================================
// Store
//============================================================================

// The handles carry no access key: their type name tells them apart.
CRefObject * HandleObject (const void * handle, const char typeName[]) {
    CRefObject * object = HandleGetObject((HHandle)handle, HANDLE_KEY_NONE);
    return object && ((HHandle)handle)->typeName == typeName ? object : nullptr;
}

CProfile * ProfileObject (HProfile profile) {
    CProfile * prof = static_cast<CProfile *>(HandleObject(profile, PROFILE_HANDLE_NAME));
    ASSERT(prof);
    return prof;
}

CProfile * GetProfile (HProfile profile) {
    CProfile * prof = ProfileObject(profile);
    ProfileParsePending(profile);
    return prof;
}

CProfSection * FindSection (CProfile * profile, const wchar_t name[]) {
    return profile->m_sections.FindStrI(name);
}

// A terminated copy of chars characters.
wchar_t * CopyChars (const wchar_t text[], unsigned chars) {
    wchar_t * copy = (wchar_t *)MEMALLOC((chars + 1) * sizeof(wchar_t), 0);
    MemCopy(copy, text, chars * sizeof(wchar_t));
    copy[chars] = 0;
    return copy;
}

// The section or key of that name in list, made at the end when there is none.
template <class T>
T * FindOrAdd (THash<T> * list, const wchar_t name[], unsigned chars) {
    wchar_t * copy = CopyChars(name, chars);
    if (T * node = list->FindStrI(copy)) {
        MemFree(copy);
        return node;
    }
    T * node = new T;
    node->name = copy;
    list->Add(node, StrHashI(copy));
    return node;
}

CProfSection * MakeSection (CProfile * profile, const wchar_t name[], unsigned chars) {
    return FindOrAdd(&profile->m_sections, name, chars);
}

CProfKey * MakeKey (CProfSection * section, const wchar_t name[], unsigned chars) {
    return FindOrAdd(&section->keys, name, chars);
}

void StoreValue (CProfKey * key, unsigned index, const wchar_t value[], unsigned chars) {
    if (key->values.Count() <= index) {
        const unsigned old = key->values.Count();
        key->values.SetCount(index + 1);
        for (unsigned i = old; i <= index; ++i)
            key->values[i] = nullptr;
    }
    MemFree(key->values[index]);
    key->values[index] = CopyChars(value, chars);
}

const wchar_t * FindValue (CProfile * profile, const wchar_t section[], const wchar_t key[], unsigned index) {
    const CProfSection * sectionNode = FindSection(profile, section);
    const CProfKey * keyNode = sectionNode ? sectionNode->keys.FindStrI(key) : nullptr;
    if (!keyNode || index >= keyNode->values.Count())
        return nullptr;
    const wchar_t * value = keyNode->values[index];
    return value && value[0] ? value : nullptr;
}

//============================================================================
// Text
//============================================================================

bool IsBlank (wchar_t ch) {
    return ch == ' ' || ch == '\t';
}

bool IsLineEnd (wchar_t ch) {
    return ch == '\r' || ch == '\n';
}

// A ';' after the mark, a blank, a tab or a line break; after other text it is text.
bool IsCommentStart (const wchar_t * p, const wchar_t * text) {
    return *p == ';' && (p == text + 1 || IsBlank(p[-1]) || IsLineEnd(p[-1]));
}

// What the parser would read back differently, or not at all.
bool ValueNeedsQuotes (const wchar_t value[]) {
    if (!value[0])
        return false;
    if (IsBlank(value[0]) || IsBlank(value[StrLen(value) - 1]))
        return true;
    for (const wchar_t * p = value; *p; ++p) {
        if (*p == ',' || *p == ';' || *p == '\n')
            return true;
    }
    return false;
}

bool ValueStorable (const wchar_t value[]) {
    return !StrChr(value, '"') && !StrChr(value, '\r');
}

bool SectionNameStorable (const wchar_t name[]) {
    return !StrChr(name, ']') && !StrChr(name, '\r') && !StrChr(name, '\n');
}

bool KeyNameStorable (const wchar_t name[]) {
    if (!name[0])
        return true;
    const unsigned length = StrLen(name);
    if (IsBlank(name[0]) || name[0] == '[' || name[0] == ';' || IsBlank(name[length - 1]))
        return false;
    for (unsigned i = 0; i < length; ++i) {
        if (name[i] == '=' || IsLineEnd(name[i]) || (name[i] == ';' && i && IsBlank(name[i - 1])))
            return false;
    }
    return true;
}

void AppendText (TArray<wchar_t> * text, const wchar_t s[]) {
    text->AddRange(s, StrLen(s));
}

// The index in the list of unreadable files of the file named name, or -1.
int FindUnreadable (const CProfile * profile, const wchar_t name[]) {
    for (unsigned i = 0; i < profile->m_unreadable.Count(); ++i) {
        if (!StrCmpI(profile->m_unreadable[i], name))
            return (int)i;
    }
    return -1;
}

} // namespace

void ProfileParseText (HProfile profile, const wchar_t text[], unsigned chars) {
    CProfile * prof = ProfileObject(profile);
    ASSERT(text || !chars);
    if (!chars || text[0] != UNICODE_BOM) {
        LogMsg(2, "Profile: Invalid unicode file");
        return;
    }
    // The text ends at its count or at a NUL, whichever comes first.
    const wchar_t * end = text + 1;
    while (end < text + chars && *end)
        ++end;

    const wchar_t * p = text + 1;
    CProfSection * section = nullptr;   // null: the section with the empty name, made with its first key
    TArray<wchar_t> value;
    while (p < end) {
        // Line start.
        if (IsBlank(*p) || IsLineEnd(*p)) {
            ++p;
            continue;
        }
        if (IsCommentStart(p, text)) {
            while (p < end && !IsLineEnd(*p))
                ++p;
            continue;
        }
        if (*p == '[') {
            const wchar_t * name = ++p;
            while (p < end && *p != ']' && !IsLineEnd(*p))
                ++p;
            section = MakeSection(prof, name, (unsigned)(p - name));
            if (p < end && *p == ']')
                ++p;   // what follows on the line is read as a new line
            continue;
        }

        // Key name, up to '=', the line's end or a comment; trailing blanks dropped.
        const wchar_t * name = p;
        while (p < end && *p != '=' && !IsLineEnd(*p) && !IsCommentStart(p, text))
            ++p;
        const wchar_t * nameEnd = p;
        while (nameEnd > name && IsBlank(nameEnd[-1]))
            --nameEnd;
        if (!section)
            section = MakeSection(prof, L"", 0);
        CProfKey * key = MakeKey(section, name, (unsigned)(nameEnd - name));
        if (p >= end || *p != '=')
            continue;
        ++p;

        // Values, separated by ','. Outside quotes edge blanks are dropped; inside them
        // everything but CR is kept.
        unsigned index = 0;
        unsigned keep = 0;         // the value's length without trailing blanks outside quotes
        bool quoted = false;
        value.Clear();
        for (;;) {
            const bool listEnd = p >= end || (!quoted && (IsLineEnd(*p) || IsCommentStart(p, text)));
            if (listEnd || (!quoted && *p == ',')) {
                if (!listEnd || keep)
                    StoreValue(key, index++, value.Ptr(), keep);
                value.Clear();
                keep = 0;
                if (listEnd)
                    break;
                ++p;
                continue;
            }
            const wchar_t ch = *p++;
            if (ch == '"') {
                quoted = !quoted;
            }
            else if (quoted) {
                if (ch != '\r') {
                    value.Add(ch);
                    keep = value.Count();
                }
            }
            else if (!IsBlank(ch)) {
                value.Add(ch);
                keep = value.Count();
            }
            else if (value.Count()) {
                value.Add(ch);
            }
        }
    }
}

//============================================================================
// Interface
//============================================================================

HProfile ProfileCreate () {
    return (HProfile)HandleCreate(new CProfile, PROFILE_HANDLE_NAME, HANDLE_KEY_NONE);
}

void ProfileClose (HProfile profile) {
    ProfileObject(profile);
    HandleClose((HHandle)profile);
}

int ProfileAddFile (HProfile profile, const wchar_t path[]) {
    CProfile * prof = ProfileObject(profile);
    ASSERT(path);
    wchar_t name[PATH_CHARS];
    HFile file = FileGetFullPath(path, name, ARRSIZE(name)) ? FileOpen(path, FILE_OPEN_READ, nullptr) : nullptr;
    if (!file)
        return 0;
    CProfFile * pending = prof->m_pending.New();
    pending->file = file;
    pending->name = StrDup(name);
    return 1;
}

// A file that could not be read parses as nothing, yet may hold everything: saving the
// profile over it would replace that with what little was set since, so it is refused
// until the file has been read.
void ProfileParsePending (HProfile profile) {
    CProfile * prof = ProfileObject(profile);
    for (unsigned i = 0; i < prof->m_pending.Count(); ++i) {
        CProfFile & pending = prof->m_pending[i];
        unsigned bytes;
        const wchar_t * text = (const wchar_t *)FileLockText(pending.file, &bytes);
        const int known = FindUnreadable(prof, pending.name);
        if (FileLockFailed(pending.file, text)) {
            LogMsgW(2, L"Profile: %s could not be read; it will not be saved over", pending.name);
            if (known < 0)
                prof->m_unreadable.Add(StrDup(pending.name));
        }
        else {
            ProfileParseText(profile, text, bytes / sizeof(wchar_t));
            if (known >= 0) {
                MemFree(prof->m_unreadable[(unsigned)known]);
                prof->m_unreadable.RemoveAt((unsigned)known);
            }
        }
        FileUnlock(pending.file, text);
        FileClose(pending.file);
        MemFree(pending.name);
    }
    prof->m_pending.Clear();
}

const wchar_t * ProfileGetString (HProfile profile, const wchar_t section[], const wchar_t key[], const wchar_t def[],
    unsigned index) {
    CProfile * prof = GetProfile(profile);
    const wchar_t * sectionStr = section;
    const wchar_t * keyStr = key;
    ASSERT(sectionStr);
    ASSERT(keyStr);
    const wchar_t * value = FindValue(prof, section, key, index);
    return value ? value : def;
}

namespace {

enum ENumberKind { NUMBER_INT, NUMBER_UNSIGNED, NUMBER_FLOAT };

// Parses the value at index; false when there is none or it holds no number (warned).
bool ParseNumber (HProfile profile, const wchar_t section[], const wchar_t key[], unsigned index, ENumberKind kind,
    int * asInt, unsigned * asUnsigned, float * asFloat) {
    CProfile * prof = GetProfile(profile);
    const wchar_t * sectionStr = section;
    const wchar_t * keyStr = key;
    ASSERT(sectionStr);
    ASSERT(keyStr);
    const wchar_t * value = FindValue(prof, section, key, index);
    if (!value)
        return false;
    static const wchar_t * const s_typeNames[] = { L"integer", L"unsigned integer", L"float" };
    const wchar_t * end = value;
    switch (kind) {
        case NUMBER_INT:      *asInt = StrToInt(value, &end, 0); break;
        case NUMBER_UNSIGNED: *asUnsigned = StrToUnsigned(value, &end, 0); break;
        case NUMBER_FLOAT:    *asFloat = StrToFloat(value, &end); break;
        default:              ASSERT_SWITCH(kind);
    }
    if (end == value) {
        LogMsgW(2, L"The profile string [%s]:%s:'%s' is not a valid %s.", section, key, value, s_typeNames[kind]);
        return false;
    }
    while ((*end >= 9 && *end <= 13) || *end == ' ')
        ++end;
    if (*end)
        LogMsgW(1, L"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.", section, key, value);
    return true;
}

} // namespace

int ProfileGetInt (HProfile profile, const wchar_t section[], const wchar_t key[], int def, unsigned index) {
    int value;
    return ParseNumber(profile, section, key, index, NUMBER_INT, &value, nullptr, nullptr) ? value : def;
}

unsigned ProfileGetUnsigned (HProfile profile, const wchar_t section[], const wchar_t key[], unsigned def,
    unsigned index) {
    unsigned value;
    return ParseNumber(profile, section, key, index, NUMBER_UNSIGNED, nullptr, &value, nullptr) ? value : def;
}

float ProfileGetFloat (HProfile profile, const wchar_t section[], const wchar_t key[], float def, unsigned index) {
    float value;
    return ParseNumber(profile, section, key, index, NUMBER_FLOAT, nullptr, nullptr, &value) ? value : def;
}

bool ProfileSetString (HProfile profile, const wchar_t section[], const wchar_t key[], const wchar_t value[],
    unsigned index) {
    CProfile * prof = GetProfile(profile);
    const wchar_t * sectionStr = section;
    const wchar_t * keyStr = key;
    const wchar_t * valuestr = value;
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ASSERT(valuestr);
    // The saved text could not carry it: it would read back as something else.
    if (!SectionNameStorable(section) || !KeyNameStorable(key) || !ValueStorable(value)) {
        LogMsgW(2, L"Profile: [%s]:%s:%u cannot be saved as given; the old value stays", section, key, index);
        return false;
    }
    CProfSection * sectionNode = MakeSection(prof, section, StrLen(section));
    StoreValue(MakeKey(sectionNode, key, StrLen(key)), index, value, StrLen(value));
    return true;
}

bool ProfileSetUnsigned (HProfile profile, const wchar_t section[], const wchar_t key[], unsigned value,
    unsigned index) {
    wchar_t text[16];
    StrPrintf(text, ARRSIZE(text), L"%u", value);
    return ProfileSetString(profile, section, key, text, index);
}

int ProfileSave (HProfile profile, const wchar_t path[]) {
    CProfile * prof = GetProfile(profile);
    ASSERT(path);
    wchar_t name[PATH_CHARS];
    if (FileGetFullPath(path, name, ARRSIZE(name)) && FindUnreadable(prof, name) >= 0) {
        LogMsgW(2, L"Profile: %s was not saved: it could not be read", name);
        return 0;
    }
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;

    TArray<wchar_t> text;
    text.SetCountGrow(PROFILE_SAVE_CHARS, 0);
    text.Add(UNICODE_BOM);
    for (const CProfSection * section = prof->m_sections.Head(); section; section = prof->m_sections.Next(section)) {
        text.Add('[');
        AppendText(&text, section->name);
        AppendText(&text, L"]\r\n");
        for (const CProfKey * key = section->keys.Head(); key; key = section->keys.Next(key)) {
            AppendText(&text, key->name);
            text.Add('=');
            for (unsigned i = 0; i < key->values.Count(); ++i) {
                if (i)
                    text.Add(',');
                const wchar_t * value = key->values[i] ? key->values[i] : L"";
                const bool quote = ValueNeedsQuotes(value);
                if (quote)
                    text.Add('"');
                AppendText(&text, value);
                if (quote)
                    text.Add('"');
            }
            AppendText(&text, L"\r\n");
        }
        AppendText(&text, L"\r\n");
    }

    // Both run: a failure of an earlier write is reported, and this one is waited for.
    const bool written = FileWrite(file, text.Ptr(), text.Bytes());
    const bool completed = FileWaitWrites(file);
    FileClose(file);
    return written && completed ? 1 : 0;
}

template <class T>
static HHandle EnumCreate (CProfile * prof, const THash<T> * list, const char typeName[]) {
    return HandleCreate(new TProfEnum<T>(prof, list), typeName, HANDLE_KEY_NONE);
}

template <class T>
static const wchar_t * EnumNext (const void * handle, const char typeName[]) {
    TProfEnum<T> * enumerator = static_cast<TProfEnum<T> *>(HandleObject(handle, typeName));
    ASSERT(enumerator);
    T * node = enumerator->m_next;
    if (!node)
        return nullptr;
    enumerator->m_next = enumerator->m_list->Next(node);
    return node->name;
}

static void EnumClose (const void * handle, const char typeName[]) {
    CRefObject * enumerator = HandleObject(handle, typeName);
    ASSERT(enumerator);
    HandleClose((HHandle)handle);
}

HProfSectionEnum ProfileSectionEnumCreate (HProfile profile) {
    CProfile * prof = GetProfile(profile);
    return (HProfSectionEnum)EnumCreate(prof, &prof->m_sections, SECTION_ENUM_HANDLE_NAME);
}

const wchar_t * ProfileSectionEnumNext (HProfSectionEnum enumerator) {
    return EnumNext<CProfSection>(enumerator, SECTION_ENUM_HANDLE_NAME);
}

void ProfileSectionEnumClose (HProfSectionEnum enumerator) {
    EnumClose(enumerator, SECTION_ENUM_HANDLE_NAME);
}

HProfKeyEnum ProfileKeyEnumCreate (HProfile profile, const wchar_t section[]) {
    CProfile * prof = GetProfile(profile);
    const wchar_t * sectionStr = section;
    ASSERT(sectionStr);
    const CProfSection * sectionNode = FindSection(prof, section);
    return (HProfKeyEnum)EnumCreate(prof, sectionNode ? &sectionNode->keys : nullptr, KEY_ENUM_HANDLE_NAME);
}

const wchar_t * ProfileKeyEnumNext (HProfKeyEnum enumerator) {
    return EnumNext<CProfKey>(enumerator, KEY_ENUM_HANDLE_NAME);
}

void ProfileKeyEnumClose (HProfKeyEnum enumerator) {
    EnumClose(enumerator, KEY_ENUM_HANDLE_NAME);
}
