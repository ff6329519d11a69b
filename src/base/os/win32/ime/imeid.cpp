// Chinese input methods: which one is active and its version, its reading string (from
// its own export, or for the system's own versions from its private context data), the
// reading notifications kept from the window, and the numbers of the state record.
#include <algorithm>
#include <cstring>
#include <iterator>
#include "base/os/win32/ime/ime_local.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

// The buffers for such a name are one character larger, so the terminator fits even when IMM32
// reports the full count.
const unsigned IME_FILE_CHARS = 260;
// A version resource larger than this is not read.
const unsigned IME_MAX_VERSION_INFO = 0x2000;

ImeModule & Ime () {
    return ImeGetModule();
}

// The mask keeps bits 16 to 28 and drops the top three, so 0xE0040804 gives 4.
uint32_t LayoutIndex (uint32_t layout) {
    return (layout >> 16) & 0x1FFF;
}

// The index of a few input methods comes from their file name (first 5 characters).
const struct {
    // With 5 characters compared, the two "unispim" entries match the same files, which is
    // harmless as both give 34.
    const char * name;
    uint32_t     index;
} s_fileIndex[] = {
    { "winabc.ime",   16 },
    { "chenhu4.ime",  32 },
    { "pyjj4.ime",    33 },
    { "unispim.ime",  34 },
    { "unispim5.ime", 34 },
};

// The system's own Chinese input methods, whose reading can be read without an export.
const char * const s_systemImes[] = {
    "TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME", "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME",
};

// Versions whose reading strings and notifications are known without an export.
const uint32_t s_knownVersions[] = {
    ImeVersionId(4, 2, IME_LANGID_CHT), ImeVersionId(4, 3, IME_LANGID_CHT), ImeVersionId(4, 4, IME_LANGID_CHT),
    ImeVersionId(5, 0, IME_LANGID_CHT), ImeVersionId(5, 1, IME_LANGID_CHT), ImeVersionId(5, 2, IME_LANGID_CHT),
    ImeVersionId(6, 0, IME_LANGID_CHT),
    ImeVersionId(4, 1, IME_LANGID_CHS), ImeVersionId(4, 2, IME_LANGID_CHS), ImeVersionId(5, 3, IME_LANGID_CHS),
    ImeVersionId(6, 0, IME_LANGID_CHS),
};

bool IsOneOf (uint32_t id, std::initializer_list<uint32_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// False when IMM32 lacks the function or reports no name. The reported length is clamped before
// the terminator is written, so a length of 0 leaves an empty string and an oversized one stays
// inside the buffer.
bool GetFileName (uint32_t layout, char file[IME_FILE_CHARS + 1]) {
    ImeModule & ime = Ime();
    if (!ime.api.GetIMEFileNameA)
        return false;
    UINT length = ime.api.GetIMEFileNameA((HKL)(uintptr_t)layout, file, IME_FILE_CHARS);
    file[std::min<UINT>(length, IME_FILE_CHARS)] = 0;
    return length && file[0];
}

// Input-method modules are taken from this folder (empty: the system folder) by the
// file name IMM32 reports, never through the search path, which starts at the
// program's folder where anyone may place a library of that name.
char s_moduleFolder[MAX_PATH];

// Keeps what follows the last separator of the reported name and joins it to the folder. False
// when no name is left, for instance after a trailing backslash, or when the result would not fit.
bool ModulePath (const char file[], char path[MAX_PATH]) {
    const char * name = file;
    for (const char * c = file; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            name = c + 1;
    char folder[MAX_PATH];
    if (s_moduleFolder[0])
        lstrcpynA(folder, s_moduleFolder, MAX_PATH);
    else if (!GetSystemDirectoryA(folder, MAX_PATH))
        return false;
    const size_t folderChars = strlen(folder), nameChars = strlen(name);
    // The sum leaves out the terminator, so at most 259 characters pass and the terminator takes
    // the last place of the 260.
    if (!nameChars || folderChars + 1 + nameChars >= MAX_PATH)
        return false;
    memcpy(path, folder, folderChars);
    path[folderChars] = '\\';
    memcpy(path + folderChars + 1, name, nameChars + 1);
    return true;
}

// Writes id and build only when the whole read succeeds and leaves index alone, so the number the
// caller worked out beforehand survives. Version 5.1 with language 0x0404 becomes 0x05010404.
bool ReadVersion (const char file[], uint32_t langId, ImeId * id) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (!size || size > IME_MAX_VERSION_INFO)
        return false;
    uint8_t info[IME_MAX_VERSION_INFO];
    if (!GetFileVersionInfoA(file, 0, size, info))
        return false;
    VS_FIXEDFILEINFO * fixed = nullptr;
    UINT fixedBytes = 0;
    // The pointer given back lies inside the info buffer, so the fields are copied out before the
    // function returns.
    if (!VerQueryValueA(info, "\\", (void **)&fixed, &fixedBytes) || !fixed || fixedBytes < sizeof(*fixed))
        return false;
    id->id = ImeVersionId(HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), langId);
    id->build = fixed->dwFileVersionLS;
    return true;
}

// Where a system input method keeps its reading string in its private context data.
struct PrivateRow {
    unsigned pointerAt;   // the data block's pointer in the private block
    int      innerAt;     // then the pointer at this place of that block (-1 none)
    unsigned lengthAt;
    unsigned errorAt;
    unsigned stringAt;
    bool     wide;        // 16-bit characters, else the code page's bytes
    bool     cutError;    // the error position is cut to the length
};

// Chooses the byte offsets by exact version; without a row the private data is not touched.
// Version 6.0 for Taiwan has none although it is a known version, so its reading comes from the
// export or stays empty.
bool FindPrivateRow (const ImeId & id, PrivateRow * row) {
    // The top bit of GetVersion is clear on the NT family. The answer matters to one row, where it
    // moves the length and error fields and decides the character width.
    const bool nt = !(GetVersion() & 0x80000000);
    if (id.id == ImeVersionId(4, 1, IME_LANGID_CHS))
        *row = { id.build < 2 ? 28u : 32u, -1, 156, 160, 56, true, true };
    else if (id.id == ImeVersionId(4, 2, IME_LANGID_CHS))
        *row = { 32, -1, nt ? 96u : 80u, nt ? 100u : 84u, 64, nt, false };
    else if (IsOneOf(id.id, { ImeVersionId(4, 2, IME_LANGID_CHT), ImeVersionId(4, 3, IME_LANGID_CHT),
        ImeVersionId(4, 4, IME_LANGID_CHT) }))
        *row = { 24, -1, 156, 160, 56, true, false };
    else if (id.id == ImeVersionId(5, 0, IME_LANGID_CHT))
        *row = { 12, 32, 80, 84, 64, false, false };
    else if (IsOneOf(id.id, { ImeVersionId(5, 1, IME_LANGID_CHT), ImeVersionId(5, 2, IME_LANGID_CHT),
        ImeVersionId(5, 3, IME_LANGID_CHS), ImeVersionId(6, 0, IME_LANGID_CHS) }))
        *row = { 4, 24, 96, 100, 64, true, false };
    else
        return false;
    return true;
}

// Copied byte by byte because a table offset promises no alignment. The value has the pointer size
// of this process.
const uint8_t * ReadPointer (const uint8_t * at) {
    const uint8_t * p;
    memcpy(&p, at, sizeof(p));
    return p;
}

uint32_t ReadWord (const uint8_t * at) {
    uint32_t v;
    memcpy(&v, at, sizeof(v));
    return v;
}

// Reading characters from the private data; count 0 when nothing could be read. The
// private block is read only within the size the system gives for it, and the count is
// capped: both come from the input method.
unsigned ReadPrivateReading (const ImeInputContext & ic, const ImeId & id, wchar_t chars[IME_MAX_READING],
    int * errorIndex) {
    ImeModule & ime = Ime();
    PrivateRow row;
    if (!FindPrivateRow(id, &row) || !ic.hPrivate || !ime.api.GetIMCCSize || !ime.api.LockIMCC)
        return 0;
    DWORD size = ime.api.GetIMCCSize(ic.hPrivate);
    // Also catches a size of 0. With the pointer at 24 and 4-byte pointers, the block must hold at
    // least 28 bytes.
    if (size < row.pointerAt + sizeof(void *))
        return 0;
    const uint8_t * p = (const uint8_t *)ime.api.LockIMCC(ic.hPrivate);
    if (!p)
        return 0;
    unsigned count = 0;
    const uint8_t * data = ReadPointer(p + row.pointerAt);
    // Rows with an inner place need a second step: the first pointer leads to a block that holds
    // the pointer to the real data.
    if (data && row.innerAt >= 0)
        data = ReadPointer(data + row.innerAt);
    if (data) {
        // The length counts characters in a wide row and bytes in a narrow one. The cap of 64
        // matches the caller's array in both cases, since a byte yields at most one character.
        uint32_t length = std::min(ReadWord(data + row.lengthAt), IME_MAX_READING);
        uint32_t error = ReadWord(data + row.errorAt);
        // With a length of 3, a stored error of 9 becomes 3, which is not below the length and so
        // ends as -1.
        if (row.cutError)
            error = std::min(error, length);
        const uint8_t * string = data + row.stringAt;
        if (row.wide) {
            memcpy(chars, string, length * sizeof(wchar_t));
            count = length;
            *errorIndex = error < length ? (int)error : -1;
        }
        else {
            // Byte offsets: the error is the first character at or after its byte.
            const char * text = (const char *)string;
            unsigned at = 0;
            *errorIndex = -1;
            while (at < length && count < IME_MAX_READING) {
                // A lead byte in the last place counts as a single byte, so the conversion does
                // not read beyond the length.
                unsigned bytes = ime.leadBytes[(uint8_t)text[at]] && at + 1 < length ? 2 : 1;
                // Tested before the character is appended, so count is the index it will get. With
                // a two-byte character, then a single byte and the error at byte 1, offset 0 fails
                // the test and offset 2 passes, giving index 1.
                if (*errorIndex < 0 && at >= error)
                    *errorIndex = (int)count;
                wchar_t ch = 0;
                // A character that does not convert is left out, but the offset still moves on, so
                // the loop ends.
                if (MultiByteToWideChar(ime.codePage, 0, text + at, (int)bytes, &ch, 1) == 1)
                    chars[count++] = ch;
                at += bytes;
            }
        }
    }
    // The characters are copies by now; nothing read through the locked block is used after this.
    if (ime.api.UnlockIMCC)
        ime.api.UnlockIMCC(ic.hPrivate);
    return count;
}

// Whether this layout's reading runs left to right.
uint32_t ReadingHorizontal (const ImeId & id) {
    uint32_t layout = Ime().layout;
    // These three layouts are horizontal whatever their version, so they are tested before the
    // language and the registry.
    if (layout == 0xE0090404 || layout == 0xE0040804 || layout == 0xE00E0804)
        return 1;
    if ((id.id & 0xFFFF) != IME_LANGID_CHT)
        return 0;
    const uint32_t version = id.id >> 16;   // major << 8 | minor
    wchar_t keyName[80];
    StrCopy(keyName, L"software\\microsoft\\windows\\currentversion\\", ARRSIZE(keyName));
    StrCat(keyName, version < 0x0501 ? L"TINTLGNT" : L"MSTCIPH", ARRSIZE(keyName));
    HOsRegKey key = OsRegOpenKey(HKEY_CURRENT_USER, keyName, KEY_READ);
    // Stays 0, which matches none of the layouts tested below, if the value cannot be read.
    uint8_t mapping = 0;
    unsigned got = OsRegReadBytes(key, L"keyboard mapping", 1, &mapping);
    OsRegCloseKey(key);
    if (!got)
        return 0;
    if (version <= 0x0500)
        return mapping == 0x22 || mapping == 0x23;
    // Mapping 0x24 counts as horizontal for 5.1 and 5.2 but not for the earlier versions. Later
    // versions fall through to 0.
    if (version == 0x0501 || version == 0x0502)
        return mapping == 0x22 || mapping == 0x23 || mapping == 0x24;
    return 0;
}

// A keypad operator key ('*' to '/', VK_MULTIPLY to VK_DIVIDE) that is down.
bool KeypadOperatorDown (unsigned character) {
    // The characters and the virtual keys run in the same order, so '+', one after '*', tests
    // VK_ADD. This tells a keypad operator from the same character typed on the main keys.
    return character >= '*' && character - '*' <= 5 && (GetKeyState(VK_MULTIPLY + (character - '*')) & 0x8000);
}

} // namespace

// Builds one block that the reader of the record frees. An error position outside the characters
// becomes -1, and a count of 0 gives a header alone.
void * ImeMakeReadingBlock (uint32_t horizontal, const wchar_t chars[], unsigned count, int errorPos) {
    ImeReadingHeader header;
    header.horizontal = horizontal;
    header.count = count;
    header.errorIndex = errorPos >= 0 && (unsigned)errorPos < count ? errorPos : -1;
    header.bytes = count * 4;
    // Three characters take 16 + 12 = 28 bytes. The zero fill supplies the 16-bit 0 after each
    // character, as the loop below writes just the even places.
    uint8_t * block = (uint8_t *)MEMALLOC(sizeof(header) + header.bytes, MEM_ZERO);
    memcpy(block, &header, sizeof(header));
    uint16_t * out = (uint16_t *)(block + sizeof(header));
    for (unsigned i = 0; i < count; ++i)
        out[2 * i] = chars[i];
    return block;
}

//============================================================================
// Identification
//============================================================================

bool ImeIdentify (ImeId * out) {
    ImeModule & ime = Ime();
    const uint32_t layout = ime.layout;
    if (ime.idCached && ime.idLayout == layout) {
        *out = ime.idCache;
        return ime.idResult;
    }
    ime.idCached = true;
    ime.idLayout = layout;

    ImeId id = {};
    bool result = false;
    const uint32_t langId = layout & 0xFFFF;
    char file[IME_FILE_CHARS + 1];
    if (langId == IME_LANGID_CHT || langId == IME_LANGID_CHS) {
        id.index = LayoutIndex(layout);
        if (GetFileName(layout, file)) {
            // Numbers 1 to 5 stay as the layout gives them; a higher one yields to the file name's
            // number when the name is in the table.
            if (id.index > 5) {
                for (const auto & entry : s_fileIndex) {
                    if (!StrCmpIA(file, entry.name, 5))
                        id.index = entry.index;
                }
            }
            bool system = std::any_of(std::begin(s_systemImes), std::end(s_systemImes),
                [&] (const char * name) { return !StrCmpIA(file, name); });
            char path[MAX_PATH];
            // The version is read only when something could use it: an export or one of the
            // system's own methods. Otherwise id stays 0, and ImeBuildReading takes that as
            // nothing to read.
            if ((ime.getReadingString || system) && ModulePath(file, path) && ReadVersion(path, langId, &id)) {
                // With an export any version will do, since the method itself reports the reading;
                // without one the version must be in the known list.
                result = ime.getReadingString
                    || std::find(std::begin(s_knownVersions), std::end(s_knownVersions), id.id) != std::end(s_knownVersions);
            }
        }
    }
    ime.idCache = id;
    ime.idResult = result;
    *out = id;
    return result;
}

// Null and an empty string both bring back the system folder. A longer path is cut to MAX_PATH
// with its terminator.
void ImeSetModuleFolder (const char folder[]) {
    lstrcpynA(s_moduleFolder, folder ? folder : "", MAX_PATH);
}

void ImeUnloadReadingFunctions () {
    ImeModule & ime = Ime();
    // Both pointers lead into the module, so they are cleared before it is freed. With no module
    // loaded, a repeated call changes nothing.
    ime.getReadingString = nullptr;
    ime.showReadingWindow = nullptr;
    if (ime.imeModule)
        FreeLibrary(ime.imeModule);
    ime.imeModule = nullptr;
}

// Makes the layout's own module the source of the two exports. The pointers are cleared first, so
// an early return cannot leave the previous method's functions in use for the new layout.
void ImeLoadReadingFunctions (uint32_t layout) {
    ImeModule & ime = Ime();
    ime.getReadingString = nullptr;
    ime.showReadingWindow = nullptr;
    char file[IME_FILE_CHARS + 1];
    if (!GetFileName(layout, file))
        return;
    ImeUnloadReadingFunctions();
    char path[MAX_PATH];
    if (!ModulePath(file, path))
        return;
    ime.imeModule = LoadLibraryA(path);
    if (!ime.imeModule)
        return;
    // Either export may be absent and is then null. A null getReadingString sends ImeBuildReading
    // to the private context data.
    ime.getReadingString = (ImeGetReadingStringProc)(void *)GetProcAddress(ime.imeModule, "GetReadingString");
    ime.showReadingWindow = (ImeShowReadingWindowProc)(void *)GetProcAddress(ime.imeModule, "ShowReadingWindow");
}

//============================================================================
// Reading strings
//============================================================================

void ImeBuildReading (OsMsgRecord * record, const ImeId & id) {
    ImeModule & ime = Ime();
    if (!id.id || !ime.api.GetContext)
        return;
    HIMC context = ime.api.GetContext(ime.window);
    if (!context)
        return;
    const ImeInputContext * ic = ime.api.LockIMC ? (const ImeInputContext *)ime.api.LockIMC(context) : nullptr;
    if (ic) {
        wchar_t chars[IME_MAX_READING];
        unsigned count = 0;
        int errorIndex = -1;
        uint32_t horizontal;
        if (ime.getReadingString) {
            INT error = 0;
            BOOL vertical = FALSE;
            UINT maxLength = 0;
            // The first call, with no buffer, asks for the length; the second fills the array.
            // Capping the second answer by the first keeps count within what was requested, even
            // if the method reports more the second time.
            UINT length = std::min(ime.getReadingString(context, 0, nullptr, &error, &vertical, &maxLength),
                (UINT)IME_MAX_READING);
            if (length)
                length = std::min(ime.getReadingString(context, length, chars, &error, &vertical, &maxLength), length);
            count = length;
            // Taken as reported; ImeMakeReadingBlock turns a position outside the reading into -1.
            errorIndex = error;
            horizontal = !vertical;
        }
        else {
            count = ReadPrivateReading(*ic, id, chars, &errorIndex);
            horizontal = ReadingHorizontal(id);
        }
        record->payload = (uintptr_t)ImeMakeReadingBlock(horizontal, chars, count, errorIndex);
        if (ime.api.UnlockIMC)
            ime.api.UnlockIMC(context);
    }
    // Done whether or not the lock succeeded, since the context was obtained either way.
    if (ime.api.ReleaseContext)
        ime.api.ReleaseContext(ime.window, context);
}

// Attaches the reading and decides separately whether the notification is trapped. A method that
// is not identified passes untouched.
bool ImeFilterPrivate (OsMsgRecord * record) {
    ImeId id;
    if (!ImeIdentify(&id))
        return false;
    // No reading is built while a candidate list is open, but the notification is still trapped by
    // the rules below.
    if (!Ime().candidateOpen)
        ImeBuildReading(record, id);
    const intptr_t which = record->lParam;
    // The 4.x versions use notifications 1 and 2; the later ones in the next test use 16, 17 and
    // 26 to 28. The same number can therefore be trapped for one version and let through for
    // another.
    if (IsOneOf(id.id, { ImeVersionId(4, 2, IME_LANGID_CHT), ImeVersionId(4, 3, IME_LANGID_CHT),
        ImeVersionId(4, 4, IME_LANGID_CHT), ImeVersionId(4, 1, IME_LANGID_CHS), ImeVersionId(4, 2, IME_LANGID_CHS) }))
        return which == 1 || which == 2;
    if (IsOneOf(id.id, { ImeVersionId(5, 0, IME_LANGID_CHT), ImeVersionId(5, 1, IME_LANGID_CHT),
        ImeVersionId(5, 2, IME_LANGID_CHT), ImeVersionId(6, 0, IME_LANGID_CHT), ImeVersionId(5, 3, IME_LANGID_CHS),
        ImeVersionId(6, 0, IME_LANGID_CHS) }))
        return which == 16 || which == 17 || which == 26 || which == 27 || which == 28;
    // Reached by a method accepted for its export but with a version outside both lists: its
    // reading may be attached, yet the message goes on to the window.
    return false;
}

//============================================================================
// Numbers and characters
//============================================================================

unsigned ImeChtNumber () {
    uint32_t index = LayoutIndex(Ime().layout);
    if (index >= 1 && index <= 9)
        return index;
    return index == 31 ? 10 : index == 32 ? 11 : 0;
}

unsigned ImeChsNumber () {
    ImeId id;
    // The result is ignored on purpose of the number: index is filled in even when the version is
    // unknown, and it is 0 for a layout that is not Chinese.
    ImeIdentify(&id);
    switch (id.index) {
        case 1: case 2: case 3: case 4: case 5: return id.index;
        case 14: return 6;
        // Shares number 4 with layout index 4, so the state record does not tell the two apart.
        case 16: return 4;
        case 33: return 7;
        case 34: return 8;
        default: return 0;
    }
}

// Reaches its answer by exclusion: the key and method tests come first, and the input context is
// asked last. An identified method gives false at once, so the rest concerns methods whose reading
// cannot be obtained.
bool ImeIsImeChar (HWND window, unsigned character) {
    ImeModule & ime = Ime();
    // One of the top three bits must be set: 0xE0040804 goes on, 0x08040804 stops here.
    if (ime.curLang != IME_LANG_CHS || !(ime.layout & 0xE0000000))
        return false;
    ImeId id;
    if (ImeIdentify(&id))
        return false;
    if (id.index == 33 || id.index == 34 || (GetKeyState(VK_SHIFT) & 0x8000))
        return false;
    if (id.index == 4) {
        if (KeypadOperatorDown(character))
            return false;
        // The low bit is the toggle state. With Caps Lock on, method 4 gets true without its open
        // or conversion state being looked at.
        if (GetKeyState(VK_CAPITAL) & 1)
            return true;
    }
    if (id.index == 5) {
        if (KeypadOperatorDown(character))
            return false;
        // A digit counts as a keypad digit while the matching keypad key is down; the same digit
        // from the main row goes on to the context.
        if (character >= '0' && character <= '9' && (GetKeyState(VK_NUMPAD0 + (character - '0')) & 0x8000))
            return false;
    }
    if (!ime.api.GetContext)
        return false;
    HIMC context = ime.api.GetContext(window);
    if (!context)
        return false;
    // Without GetOpenStatus the method counts as closed and the answer is false. Without
    // GetConversionStatus the conversion stays 0, so the open state alone decides.
    bool open = ime.api.GetOpenStatus && ime.api.GetOpenStatus(context);
    DWORD conversion = 0, sentence = 0;
    if (ime.api.GetConversionStatus)
        ime.api.GetConversionStatus(context, &conversion, &sentence);
    if (ime.api.ReleaseContext)
        ime.api.ReleaseContext(window, context);
    return open && conversion != 0x500;
}
