// Preference storage: the defaults at load and after each login, the local profile in
// archive file 3, and the account and character blocks with their upgrades from older
// versions.
//
// A block: u16 version, then sections {u8 tag, u16 body length, body} to its end; every
// field little-endian. Blocks come from servers: each read is checked against the end of
// its section, and a section that cannot be read ends the block's reading with what was
// read before it kept.
#include <initializer_list>
#include "vd/pref/prlocal.h"
#include "base/rtl/bits.h"
#include "base/rtl/blob.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "vd/char/charcli.h"
#include "vd/const/constui.h"
#include "vd/net/cli/netcli.h"
#include "vd/param/param.h"

namespace {

const uint32_t PROFILE_FILE      = 3;
const wchar_t  PROFILE_SECTION[] = L"Prefs";
const unsigned WINDOW_CHAR       = 93;
// A string of the blocks counts its units, terminator included, in one byte.
const unsigned BLOCK_STRING_MAX_CHARS = 254;
const uint32_t KEY_ACTION_FIRST  = 128;
const uint32_t KEY_ACTION_TERM   = 298;
// At shutdown the last account store waits this long for the one before it to be
// answered, and then for itself to leave.
const unsigned SHUTDOWN_WAIT_MS  = 2000;

// Record flags in a block: bit 0 open, bits 1-4 the record's bits 2-5, and which pairs are short.
const uint8_t  RECORD_OPEN         = 0x01;
const uint8_t  RECORD_SHORT_X      = 0x20;
const uint8_t  RECORD_SHORT_Y      = 0x40;
const uint32_t WINDOW_X_FROM_FIRST = 0x04;     // PrefWindow bits: how each pair is kept
const uint32_t WINDOW_Y_FROM_FIRST = 0x08;
const uint32_t WINDOW_X_FROM_LAST  = 0x10;
const uint32_t WINDOW_Y_FROM_LAST  = 0x20;
const int      SHORT_POSITION_MAX  = 126;
const int      SHORT_EXTENT_MAX    = 254;

enum EKind { KIND_FLAG, KIND_VALUE, KIND_WINDOW };

uint32_t RowKey (EKind kind, unsigned id) {
    switch (kind) {
        case KIND_FLAG:   return g_prefFlagInfo[id].key;
        case KIND_VALUE:  return g_prefValueInfo[id].key;
        case KIND_WINDOW: return g_prefWindowInfo[id].key;
        default:          ASSERT_SWITCH(kind);
    }
}

unsigned RowLocation (EKind kind, unsigned id) {
    switch (kind) {
        case KIND_FLAG:   return g_prefFlagInfo[id].location;
        case KIND_VALUE:  return g_prefValueInfo[id].location;
        case KIND_WINDOW: return g_prefWindowInfo[id].location;
        default:          ASSERT_SWITCH(kind);
    }
}

unsigned RowCount (EKind kind) {
    switch (kind) {
        case KIND_FLAG:   return PREF_FLAGS;
        case KIND_VALUE:  return PREF_VALUES;
        case KIND_WINDOW: return PREF_WINDOWS;
        default:          ASSERT_SWITCH(kind);
    }
}

// The row of a kind with that key in the location, or -1: an entry of another location,
// or of no row, is not applied.
int FindRow (EKind kind, uint32_t key, unsigned location) {
    const unsigned count = RowCount(kind);
    for (unsigned id = 0; id < count; ++id)
        if (RowKey(kind, id) == key && RowLocation(kind, id) == location)
            return (int)id;
    return -1;
}

//===========================================================================
// Reading and writing bytes
//===========================================================================
class CReader {
public:
    CReader (const uint8_t * data, unsigned bytes) : m_at(data), m_end(data + bytes) {}
    bool U8 (uint8_t * value) {
        if (m_at == m_end)
            return false;
        *value = *m_at++;
        return true;
    }
    bool U16 (uint16_t * value) {
        if (Left() < 2)
            return false;
        *value = (uint16_t)(m_at[0] | m_at[1] << 8);
        m_at += 2;
        return true;
    }
    bool Bytes (unsigned count, const uint8_t ** bytes) {
        if (Left() < count)
            return false;
        *bytes = m_at;
        m_at += count;
        return true;
    }
    unsigned        Left () const { return (unsigned)(m_end - m_at); }
    const uint8_t * At () const   { return m_at; }
    bool            AtEnd () const { return m_at == m_end; }

private:
    const uint8_t * m_at;
    const uint8_t * m_end;
};

void PutU16 (TArray<uint8_t> * out, unsigned value) {
    out->Add((uint8_t)value);
    out->Add((uint8_t)(value >> 8));
}

// A section's header with its length patched once the body is complete.
unsigned BeginSection (TArray<uint8_t> * out, char tag) {
    out->Add((uint8_t)tag);
    PutU16(out, 0);
    return out->Count();
}

void EndSection (TArray<uint8_t> * out, unsigned body) {
    const unsigned length = out->Count() - body;
    ASSERT(length <= 0xFFFF);
    (*out)[body - 2] = (uint8_t)length;
    (*out)[body - 1] = (uint8_t)(length >> 8);
}

// A key mask: bit k of byte k / 8 for key k, as many 32-bit words as the highest key needs.
struct KeyMask {
    TArray<uint8_t> bytes;
    void Size (uint32_t highestKey) {
        const unsigned n = 4 * (highestKey / 32 + 1);
        bytes.SetCount(n);
        MemZero(bytes.Ptr(), n);
    }
    void Set (uint32_t key) { bytes[key / 8] |= (uint8_t)(1u << (key % 8)); }
};

bool MaskTest (const uint8_t * mask, unsigned n, uint32_t key) {
    return key / 8 < n && (mask[key / 8] >> (key % 8) & 1);
}

// The rows of a kind in a location, ascending by key.
void RowsByKey (EKind kind, unsigned location, TArray<unsigned> * ids) {
    const unsigned count = RowCount(kind);
    for (unsigned id = 0; id < count; ++id) {
        if (RowLocation(kind, id) != location)
            continue;
        unsigned at = ids->Count();
        while (at && RowKey(kind, (*ids)[at - 1]) > RowKey(kind, id))
            --at;
        ids->Insert(id, at);
    }
}

//===========================================================================
// Window records
//===========================================================================
struct Pair {
    int position, extent;
};

int ClampInt (int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// A pair kept from its first value, its last, or (neither) as first and sum.
Pair PairOf (float first, float last, bool fromFirst, bool fromLast) {
    const int a = MathRoundToInt(first), b = MathRoundToInt(last);
    Pair pair = fromFirst ? Pair { a, b - a } : fromLast ? Pair { b, a - b } : Pair { a, a + b };
    if (pair.extent < 0)
        pair.extent = 0;
    return pair;
}

void UnPair (const Pair & pair, bool fromFirst, bool fromLast, float * first, float * last) {
    if (fromFirst) {
        *first = (float)pair.position;
        *last  = (float)(pair.position + pair.extent);
    }
    else if (fromLast) {
        *last  = (float)pair.position;
        *first = (float)(pair.position + pair.extent);
    }
    else {
        *first = (float)pair.position;
        *last  = (float)(pair.extent - pair.position);
    }
}

bool IsShort (const Pair & pair) {
    return pair.extent <= SHORT_EXTENT_MAX && pair.position >= -SHORT_POSITION_MAX
        && pair.position <= SHORT_POSITION_MAX;
}

void PutPair (TArray<uint8_t> * out, const Pair & pair, bool isShort) {
    if (isShort) {
        out->Add((uint8_t)(int8_t)pair.position);
        out->Add((uint8_t)pair.extent);
    }
    else {
        PutU16(out, (uint16_t)(int16_t)ClampInt(pair.position, -0x8000, 0x7FFF));
        PutU16(out, (uint16_t)ClampInt(pair.extent, 0, 0xFFFF));
    }
}

void PutWindowRecord (TArray<uint8_t> * out, const PrefWindow & window) {
    const uint32_t f = window.flags;
    const Pair x = PairOf(window.x1, window.x2, (f & WINDOW_X_FROM_FIRST) != 0, (f & WINDOW_X_FROM_LAST) != 0);
    const Pair y = PairOf(window.y1, window.y2, (f & WINDOW_Y_FROM_FIRST) != 0, (f & WINDOW_Y_FROM_LAST) != 0);
    const bool shortX = IsShort(x), shortY = IsShort(y);
    out->Add((uint8_t)((f & PREF_WINDOW_OPEN) | ((f >> 2) & 0xF) << 1 | (shortX ? RECORD_SHORT_X : 0)
        | (shortY ? RECORD_SHORT_Y : 0)));
    PutPair(out, x, shortX);
    PutPair(out, y, shortY);
}

bool ReadPair (CReader * in, bool isShort, Pair * pair) {
    if (isShort) {
        uint8_t position, extent;
        if (!in->U8(&position) || !in->U8(&extent))
            return false;
        *pair = { (int8_t)position, extent };
        return true;
    }
    uint16_t position, extent;
    if (!in->U16(&position) || !in->U16(&extent))
        return false;
    *pair = { (int16_t)position, extent };
    return true;
}

bool ReadWindowRecord (CReader * in, PrefWindow * window) {
    uint8_t flags;
    Pair x, y;
    if (!in->U8(&flags) || !ReadPair(in, (flags & RECORD_SHORT_X) != 0, &x)
        || !ReadPair(in, (flags & RECORD_SHORT_Y) != 0, &y))
        return false;
    // Bit 1 of a record (its default mark) is not kept: a record read back is no default.
    window->flags = (flags & RECORD_OPEN) | (uint32_t)((flags >> 1) & 0xF) << 2;
    const uint32_t f = window->flags;
    UnPair(x, (f & WINDOW_X_FROM_FIRST) != 0, (f & WINDOW_X_FROM_LAST) != 0, &window->x1, &window->x2);
    UnPair(y, (f & WINDOW_Y_FROM_FIRST) != 0, (f & WINDOW_Y_FROM_LAST) != 0, &window->y1, &window->y2);
    return true;
}

// Skips the records of an older 'w' section (no length before it).
bool SkipOldWindows (CReader * in) {
    uint8_t n;
    const uint8_t * mask;
    if (!in->U8(&n) || !in->Bytes(n, &mask))
        return false;
    for (uint32_t key = 0; key < 8u * n; ++key) {
        PrefWindow window;
        if (MaskTest(mask, n, key) && !ReadWindowRecord(in, &window))
            return false;
    }
    return true;
}

//===========================================================================
// Writing a block
//===========================================================================
void WriteFlags (unsigned location, TArray<uint8_t> * out) {
    TArray<unsigned> ids;
    RowsByKey(KIND_FLAG, location, &ids);
    KeyMask mask, bits;
    const uint32_t highest = ids.Count() ? RowKey(KIND_FLAG, ids.Last()) : 0;
    mask.Size(highest);
    bits.Size(highest);
    for (unsigned i = 0; i < ids.Count(); ++i) {
        const uint32_t key = RowKey(KIND_FLAG, ids[i]);
        mask.Set(key);
        if (PrefGetFlag(ids[i]))
            bits.Set(key);
    }
    const unsigned body = BeginSection(out, 'f');
    out->Add((uint8_t)mask.bytes.Count());
    out->AddArray(mask.bytes);
    out->AddArray(bits.bytes);
    EndSection(out, body);
}

void WriteKeys (TArray<uint8_t> * out) {
    const uint32_t * keys = PrefGetKeyMap();
    const uint32_t * defaults = ConstKeyGetDefaultMap();
    const unsigned body = BeginSection(out, 'K');
    const unsigned countAt = out->Count();
    PutU16(out, 0);
    unsigned count = 0;
    for (const uint32_t * keyPtr = keys; keyPtr != keys + PREF_KEYS; ++keyPtr) {
        const unsigned index = (unsigned)(keyPtr - keys);
        if (*keyPtr == defaults[index])
            continue;
        ASSERT((keyPtr - keys) <= 0xFFFF);
        ASSERT(*keyPtr <= 0xFFFF);
        PutU16(out, index);
        PutU16(out, *keyPtr);
        ++count;
    }
    (*out)[countAt] = (uint8_t)count;
    (*out)[countAt + 1] = (uint8_t)(count >> 8);
    EndSection(out, body);
}

void WriteStrings (unsigned location, TArray<uint8_t> * out) {
    const unsigned body = BeginSection(out, 's');
    for (unsigned id = 0; id < PREF_STRINGS; ++id) {
        if (g_prefStringInfo[id].location != location)
            continue;
        const wchar_t * text = PrefGetString(id);
        // One byte counts the units: a longer string is cut so that its count still fits.
        unsigned chars = StrLen(text);
        if (chars > BLOCK_STRING_MAX_CHARS)
            chars = BLOCK_STRING_MAX_CHARS;
        out->Add((uint8_t)(chars + 1));
        for (unsigned i = 0; i < chars; ++i)
            PutU16(out, (uint16_t)text[i]);
        PutU16(out, 0);
    }
    EndSection(out, body);
}

// The size class of a value: 4, 8, 16 or 32 bits.
unsigned SizeClass (uint32_t value) {
    const unsigned bits = value > 1 ? MathHighBitPos(value) + 1 : 1;
    return bits >= 16 ? 3 : bits >= 8 ? 2 : bits >= 4 ? 1 : 0;
}
const unsigned s_classBits[] = { 4, 8, 16, 32 };

void WriteValues (unsigned location, TArray<uint8_t> * out) {
    TArray<unsigned> ids;
    RowsByKey(KIND_VALUE, location, &ids);
    KeyMask mask;
    mask.Size(ids.Count() ? RowKey(KIND_VALUE, ids.Last()) : 0);
    for (unsigned i = 0; i < ids.Count(); ++i)
        mask.Set(RowKey(KIND_VALUE, ids[i]));
    const unsigned body = BeginSection(out, 'v');
    out->Add((uint8_t)mask.bytes.Count());
    out->AddArray(mask.bytes);
    CBitWriter writer;
    writer.Init(out);
    for (unsigned i = 0; i < ids.Count(); ++i) {
        const uint32_t value = PrefGetStoredValue(ids[i]);
        const unsigned sizeClass = SizeClass(value);
        writer.Write(2, sizeClass);
        writer.Write(s_classBits[sizeClass], value);
    }
    writer.Flush();
    EndSection(out, body);
}

void WriteWindows (unsigned location, TArray<uint8_t> * out) {
    TArray<unsigned> ids;
    RowsByKey(KIND_WINDOW, location, &ids);
    // An open window still at its default placement is left out: the reader's default.
    TArray<unsigned> kept;
    for (unsigned i = 0; i < ids.Count(); ++i) {
        const PrefWindow * window = PrefGetWindowRecord(ids[i]);
        if ((window->flags & (PREF_WINDOW_OPEN | PREF_WINDOW_DEFAULT)) != (PREF_WINDOW_OPEN | PREF_WINDOW_DEFAULT))
            kept.Add(ids[i]);
    }
    KeyMask mask;
    mask.Size(kept.Count() ? RowKey(KIND_WINDOW, kept.Last()) : 0);
    for (unsigned i = 0; i < kept.Count(); ++i)
        mask.Set(RowKey(KIND_WINDOW, kept[i]));
    const unsigned body = BeginSection(out, 'w');
    out->Add((uint8_t)mask.bytes.Count());
    out->AddArray(mask.bytes);
    for (unsigned i = 0; i < kept.Count(); ++i)
        PutWindowRecord(out, *PrefGetWindowRecord(kept[i]));
    EndSection(out, body);
}

//===========================================================================
// Reading a block
//===========================================================================
const char * LocationName (unsigned location) {
    return location == PREF_LOCATION_ACCT ? "account" : "character";
}

// Each reader reads one section's body from in and applies what it finds; false when the
// body is cut short or malformed (what it applied before stays).
bool ReadFlags (unsigned location, CReader * in) {
    uint8_t n;
    const uint8_t * mask, * bits;
    if (!in->U8(&n) || !in->Bytes(n, &mask) || !in->Bytes(n, &bits))
        return false;
    for (uint32_t key = 0; key < 8u * n; ++key) {
        if (!MaskTest(mask, n, key))
            continue;
        const int id = FindRow(KIND_FLAG, key, location);
        if (id >= 0)
            PrefStoreFlag((unsigned)id, MaskTest(bits, n, key));
    }
    return true;
}

// An entry is its key's own index (unbound) or an action; anything else reads as unbound.
uint32_t KeyEntry (unsigned index, uint32_t entry) {
    return entry == index || (entry >= KEY_ACTION_FIRST && entry < KEY_ACTION_TERM) ? entry : index;
}

bool ReadKeys (unsigned location, CReader * in, bool wide) {
    uint32_t keys[PREF_KEYS];
    MemCopy(keys, PrefGetKeyMap(), sizeof(keys));
    bool ok = true;
    unsigned count = 0;
    if (wide) {
        uint16_t count16;
        ok = in->U16(&count16);
        count = count16;
    }
    else {
        uint8_t count8;
        ok = in->U8(&count8);
        count = count8;
    }
    for (unsigned i = 0; ok && i < count; ++i) {
        unsigned index, entry;
        if (wide) {
            uint16_t a, b;
            ok = in->U16(&a) && in->U16(&b);
            index = a, entry = b;
        }
        else {
            uint8_t a, b;
            ok = in->U8(&a) && in->U8(&b);
            index = a, entry = b;
        }
        if (ok && index >= PREF_KEYS)
            ok = false;
        if (ok)
            keys[index] = KeyEntry(index, entry);
    }
    // The account keeps the keys; what was read before a bad entry stays.
    if (location == PREF_LOCATION_ACCT)
        MemCopy(PrefGetKeyMap(), keys, sizeof(keys));
    return ok;
}

bool ReadStrings (unsigned location, CReader * in) {
    for (unsigned id = 0; id < PREF_STRINGS; ++id) {
        if (g_prefStringInfo[id].location != location)
            continue;
        uint8_t units;
        const uint8_t * bytes;
        if (!in->U8(&units) || !in->Bytes(2u * units, &bytes))
            return false;
        if (!units)
            continue;
        // Its terminator lies within its units.
        wchar_t text[PREF_STRING_CHARS];
        unsigned chars = 0;
        while (chars < units && (text[chars] = (wchar_t)(bytes[2 * chars] | bytes[2 * chars + 1] << 8)) != 0)
            ++chars;
        if (chars == units)
            return false;
        PrefStoreString(id, text);
    }
    return true;
}

bool ReadValues (unsigned location, CReader * in) {
    uint8_t n;
    const uint8_t * mask;
    if (!in->U8(&n) || !in->Bytes(n, &mask))
        return false;
    CBitReader bits;
    bits.Init(in->At(), in->Left());
    unsigned bitsRead = 0;
    bool ok = true;
    for (uint32_t key = 0; ok && key < 8u * n; ++key) {
        if (!MaskTest(mask, n, key))
            continue;
        const unsigned sizeClass = bits.Read(2);
        const uint32_t value = bits.Read(s_classBits[sizeClass]);
        bitsRead += 2 + s_classBits[sizeClass];
        ok = !bits.Error() && bitsRead <= 8 * in->Left();
        const int id = FindRow(KIND_VALUE, key, location);
        if (ok && id >= 0)
            PrefSetStoredValue((unsigned)id, value);
    }
    const uint8_t * stream;
    return ok && in->Bytes((bitsRead + 7) / 8, &stream);
}

bool ReadWindows (unsigned location, CReader * in) {
    uint8_t n;
    const uint8_t * mask;
    if (!in->U8(&n) || !in->Bytes(n, &mask))
        return false;
    for (uint32_t key = 0; key < 8u * n; ++key) {
        if (!MaskTest(mask, n, key))
            continue;
        PrefWindow window;
        if (!ReadWindowRecord(in, &window))
            return false;
        const int id = FindRow(KIND_WINDOW, key, location);
        if (id >= 0)
            PrefStoreWindow((unsigned)id, window);
    }
    return true;
}

void ReadSections (unsigned location, const uint8_t * data, unsigned bytes) {
    CReader block(data, bytes);
    while (!block.AtEnd()) {
        const unsigned offset = bytes - block.Left();
        uint8_t tag;
        uint16_t length;
        if (!block.U8(&tag) || !block.U16(&length)) {
            LogMsg(2, "Pref: %s block cut short at byte %u", LocationName(location), offset);
            return;
        }
        // A section is read within its length; the next one starts where its reading ended.
        const unsigned within = length < block.Left() ? length : block.Left();
        CReader body(block.At(), within);
        bool ok;
        switch (tag) {
            case 'f': ok = ReadFlags(location, &body); break;
            case 'K': ok = ReadKeys(location, &body, true); break;
            case 'k': ok = ReadKeys(location, &body, false); break;
            case 's': ok = ReadStrings(location, &body); break;
            case 'v': ok = ReadValues(location, &body); break;
            case 'w': ok = ReadWindows(location, &body); break;
            default:
                // Unknown tags are skipped by their length.
                ok = length <= block.Left();
                body = CReader(block.At() + within, 0);
                break;
        }
        if (!ok) {
            LogMsg(2, "Pref: %s block section '%c' at byte %u is malformed; the rest is not read",
                LocationName(location), tag >= 0x20 && tag < 0x7F ? tag : '?', offset);
            return;
        }
        const uint8_t * consumed;
        block.Bytes((unsigned)(body.At() - block.At()), &consumed);
    }
}

//===========================================================================
// Upgrades. Each takes a block of one version to the next, or fails (0) on anything it
// cannot read; a chain that fails leaves the block unread.
//===========================================================================
bool ReadVersion (CReader * in) {
    uint16_t version;
    return in->U16(&version);
}

void Copy (TArray<uint8_t> * out, const uint8_t * bytes, unsigned count) {
    out->AddRange(bytes, count);
}

// {u8 count, count pairs of bytes}, copied as it stands.
bool CopyOldKeys (CReader * in, TArray<uint8_t> * out) {
    uint8_t count;
    const uint8_t * pairs;
    if (!in->U8(&count) || !in->Bytes(2u * count, &pairs))
        return false;
    out->Add('k');
    out->Add(count);
    Copy(out, pairs, 2u * count);
    return true;
}

// The skeleton of a step over tagged sections: the version word, the new one, then each
// section by its step's rule; false from the rule (a section it cannot read, or a tag it
// does not know) fails the step.
typedef bool (* UpgradeSectionRule) (uint8_t tag, CReader * in, TArray<uint8_t> * out);

int UpgradeSections (unsigned bytes, const void * data, unsigned newVersion, UpgradeSectionRule rule,
                     TArray<uint8_t> * out) {
    CReader in((const uint8_t *)data, bytes);
    if (!ReadVersion(&in))
        return 0;
    PutU16(out, newVersion);
    while (!in.AtEnd()) {
        uint8_t tag;
        in.U8(&tag);
        if (!rule(tag, &in, out))
            return 0;
    }
    return 1;
}

// Account 1 to 2 and character 3 to 4: the keys as they stand, the flags' word a mask
// and its bits (the account's four switches, the character's word as both).
bool WordFlagsSection (uint8_t tag, CReader * in, TArray<uint8_t> * out, bool account) {
    if (tag == 'k')
        return CopyOldKeys(in, out);
    uint16_t bits;
    if (tag != 'f' || !in->U16(&bits))
        return false;
    out->Add('f');
    PutU16(out, account ? 0x0078u : bits);
    PutU16(out, account ? ((bits ^ 0x40u) & 0x40u) | (bits & 0x38u) : bits);
    return true;
}

bool Acct1Section (uint8_t tag, CReader * in, TArray<uint8_t> * out) {
    return WordFlagsSection(tag, in, out, true);
}

// Account 2 to 3: the flags' mask and bits get a count.
bool Acct2Section (uint8_t tag, CReader * in, TArray<uint8_t> * out) {
    if (tag == 'k')
        return CopyOldKeys(in, out);
    const uint8_t * maskAndBits;
    if (tag != 'f' || !in->Bytes(4, &maskAndBits))
        return false;
    out->Add('f');
    out->Add(2);
    Copy(out, maskAndBits, 4);
    return true;
}

// Windows of these keys open by default since; their old open bit is dropped.
const uint32_t UPGRADE3_CLOSED_FIRST = 44;
const uint32_t UPGRADE3_CLOSED_LAST  = 72;

// Account 3 to 4: every section gets its length.
bool Acct3Section (uint8_t tag, CReader * in, TArray<uint8_t> * out) {
    uint8_t n;
    const uint8_t * body;
    if (!in->U8(&n))
        return false;
    if (tag == 'f' || tag == 'k' || tag == 's') {
        // 'f' holds a mask and its bits, 'k' pairs and 's' units: two bytes per count.
        if (!in->Bytes(2u * n, &body))
            return false;
        const unsigned section = BeginSection(out, (char)tag);
        out->Add(n);
        Copy(out, body, 2u * n);
        EndSection(out, section);
        return true;
    }
    if (tag != 'w')
        return false;
    const uint8_t * mask;
    if (!in->Bytes(n, &mask))
        return false;
    const unsigned section = BeginSection(out, 'w');
    out->Add(n);
    Copy(out, mask, n);
    for (uint32_t key = 0; key < 8u * n; ++key) {
        if (!MaskTest(mask, n, key))
            continue;
        const uint8_t * record = in->At();
        PrefWindow window;
        if (!ReadWindowRecord(in, &window))
            return false;
        const unsigned at = out->Count();
        Copy(out, record, (unsigned)(in->At() - record));
        if (key >= UPGRADE3_CLOSED_FIRST && key <= UPGRADE3_CLOSED_LAST)
            (*out)[at] &= (uint8_t)~RECORD_OPEN;
    }
    EndSection(out, section);
    return true;
}

bool Char3Section (uint8_t tag, CReader * in, TArray<uint8_t> * out) {
    return WordFlagsSection(tag, in, out, false);
}

// Character 4 to 5: the flags get their length; character blocks no longer keep keys
// or windows.
bool Char4Section (uint8_t tag, CReader * in, TArray<uint8_t> * out) {
    if (tag == 'k') {
        TArray<uint8_t> dropped;
        return CopyOldKeys(in, &dropped);
    }
    if (tag == 'w')
        return SkipOldWindows(in);
    const uint8_t * maskAndBits;
    if (tag != 'f' || !in->Bytes(4, &maskAndBits))
        return false;
    const unsigned section = BeginSection(out, 'f');
    out->Add(2);
    Copy(out, maskAndBits, 4);
    EndSection(out, section);
    return true;
}

int UpgradeAcct1 (unsigned bytes, const void * data, void *, TArray<uint8_t> * out) {
    return UpgradeSections(bytes, data, 2, Acct1Section, out);
}

int UpgradeAcct2 (unsigned bytes, const void * data, void *, TArray<uint8_t> * out) {
    return UpgradeSections(bytes, data, 3, Acct2Section, out);
}

int UpgradeAcct3 (unsigned bytes, const void * data, void *, TArray<uint8_t> * out) {
    return UpgradeSections(bytes, data, 4, Acct3Section, out);
}

// From version 4 on the sections stay; only the version word moves.
int UpgradeRaise (unsigned bytes, const void * data, void *, TArray<uint8_t> * out) {
    CReader in((const uint8_t *)data, bytes);
    uint16_t version;
    if (!in.U16(&version))
        return 0;
    PutU16(out, version + 1u);
    Copy(out, in.At(), in.Left());
    return 1;
}

// Character 2 to 3: no sections yet, the flags' byte and the key pairs as they stand.
int UpgradeChar2 (unsigned bytes, const void * data, void *, TArray<uint8_t> * out) {
    CReader in((const uint8_t *)data, bytes);
    uint8_t bits;
    if (!ReadVersion(&in) || !in.U8(&bits) || in.Left() % 2 || in.Left() / 2 > 0xFF)
        return 0;
    PutU16(out, 3);
    out->Add('f');
    PutU16(out, (bits & 7u) << 3);
    if (const unsigned pairs = in.Left() / 2) {
        out->Add('k');
        out->Add((uint8_t)pairs);
        Copy(out, in.At(), in.Left());
    }
    return 1;
}

int UpgradeChar3 (unsigned bytes, const void * data, void *, TArray<uint8_t> * out) {
    return UpgradeSections(bytes, data, 4, Char3Section, out);
}

int UpgradeChar4 (unsigned bytes, const void * data, void *, TArray<uint8_t> * out) {
    return UpgradeSections(bytes, data, 5, Char4Section, out);
}

const BlobUpgradeProc s_acctUpgrades[] = {
    nullptr, UpgradeAcct1, UpgradeAcct2, UpgradeAcct3, UpgradeRaise, UpgradeRaise, UpgradeRaise, UpgradeRaise,
};
static_assert(ARRSIZE(s_acctUpgrades) == PREF_ACCT_VERSION, "an upgrade for each older account version");
const BlobUpgradeProc s_charUpgrades[] = {
    nullptr, nullptr, UpgradeChar2, UpgradeChar3, UpgradeChar4,
};
static_assert(ARRSIZE(s_charUpgrades) == PREF_CHAR_VERSION, "an upgrade for each older character version");

// Windows whose layout changed with an account version: a block stored at that version
// gives them their default back.
void ResetUpgradedWindows (unsigned storedVersion) {
    static const unsigned s_v4[] = { 18, 56 };
    static const unsigned s_v5[] = { 7 };
    static const unsigned s_v6[] = { 73 };
    static const unsigned s_v7[] = { 55 };
    struct Resets {
        const unsigned * ids;
        unsigned         count;
    };
    Resets resets = { nullptr, 0 };
    switch (storedVersion) {
        case 4: resets = { s_v4, ARRSIZE(s_v4) }; break;
        case 5: resets = { s_v5, ARRSIZE(s_v5) }; break;
        case 6: resets = { s_v6, ARRSIZE(s_v6) }; break;
        case 7: resets = { s_v7, ARRSIZE(s_v7) }; break;
        default: return;
    }
    for (unsigned i = 0; i < resets.count; ++i) {
        PrefWindow defaults;
        PrefGetDefaultWindow(resets.ids[i], &defaults);
        PrefStoreWindow(resets.ids[i], defaults);
    }
}

//===========================================================================
// The local profile
//===========================================================================
struct ProfilePath {
    wchar_t path[FILE_ID_MAX_PATH];
    ProfilePath () { FileIdToPath(PROFILE_FILE, path); }
};

} // namespace

//===========================================================================
// Blocks
//===========================================================================
void PrefDataWrite (unsigned location, TArray<uint8_t> * block) {
    ASSERT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR);
    ASSERT(block);
    block->SetGrowth(256);
    block->SetCount(0);
    PutU16(block, location == PREF_LOCATION_ACCT ? PREF_ACCT_VERSION : PREF_CHAR_VERSION);
    WriteFlags(location, block);
    if (location == PREF_LOCATION_ACCT)
        WriteKeys(block);
    WriteStrings(location, block);
    WriteValues(location, block);
    WriteWindows(location, block);
}

void PrefDataRead (unsigned location, unsigned bytes, const void * data) {
    uint16_t version;
    const BlobUpgradeProc * upgrades;
    switch (location) {
        case PREF_LOCATION_ACCT: version = PREF_ACCT_VERSION; upgrades = s_acctUpgrades; break;
        case PREF_LOCATION_CHAR: version = PREF_CHAR_VERSION; upgrades = s_charUpgrades; break;
        default:                 ASSERT_SWITCH(location);
    }
    if (!data || bytes < 2)
        return;
    const uint8_t * block = (const uint8_t *)data;
    const unsigned stored = block[0] | block[1] << 8;
    if (stored > version) {
        LogMsg(2, "Pref: %s block of version %u is newer than %u and is not read", LocationName(location), stored,
            version);
        return;
    }
    TArray<uint8_t> upgraded;
    if (stored < version) {
        if (BlobUpgrade(bytes, data, stored, version, upgrades, nullptr, &upgraded) != version) {
            LogMsg(2, "Pref: %s block of version %u cannot be upgraded and is not read", LocationName(location),
                stored);
            return;
        }
        const uint8_t * filteredVersionPtr = upgraded.Ptr();
        ASSERT(filteredVersionPtr && upgraded.Count() >= 2);
        ASSERT((unsigned)(filteredVersionPtr[0] | filteredVersionPtr[1] << 8) == version);
        block = upgraded.Ptr();
        bytes = upgraded.Count();
    }
    ReadSections(location, block + 2, bytes - 2);
    if (location == PREF_LOCATION_ACCT)
        ResetUpgradedWindows(stored);
}

bool PrefSendBlock (unsigned location) {
    TArray<uint8_t> block;
    PrefDataWrite(location, &block);
    if (location == PREF_LOCATION_CHAR) {
        CharCliSendPrefBlock(block.Count(), block.Ptr());
        return true;
    }
    ASSERT(block.Count() <= PREF_ACCT_BLOCK_MAX_BYTES);
    if (NetCliSetAccountData(block.Count(), block.Ptr()))
        return true;
    LogMsg(1, "Pref: the account block waits for the previous one to be stored");
    return false;
}

//===========================================================================
// The profile
//===========================================================================
void PrefLoadLocal () {
    // Without the local archive the defaults stand.
    if (!FileHasDefaultArchive())
        return;
    const ProfilePath file;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, file.path)) {
        ProfileClose(profile);
        return;
    }
    for (unsigned id = 0; id < PREF_FLAGS; ++id) {
        const PrefFlagInfo & info = g_prefFlagInfo[id];
        if (info.location == PREF_LOCATION_LOCAL)
            PrefStoreFlag(id, ProfileGetUnsigned(profile, PROFILE_SECTION, info.name, PrefGetFlag(id), 0));
    }
    for (unsigned id = 0; id < PREF_ENUMS; ++id) {
        const PrefEnumInfo & info = g_prefEnumInfo[id];
        if (info.location != PREF_LOCATION_LOCAL)
            continue;
        const unsigned index = ProfileGetUnsigned(profile, PROFILE_SECTION, info.name, PrefGetEnumIndex(id), 0);
        if (index < info.valueCount)
            PrefStoreEnumIndex(id, index);
        else
            LogMsgW(2, L"Pref: %s index %u is past its table; the setting keeps its default", info.name, index);
    }
    for (unsigned id = 0; id < PREF_VALUES; ++id) {
        const PrefValueInfo & info = g_prefValueInfo[id];
        if (info.location == PREF_LOCATION_LOCAL)
            PrefSetStoredValue(id, ProfileGetUnsigned(profile, PROFILE_SECTION, info.name, PrefGetStoredValue(id), 0));
    }
    for (unsigned id = 0; id < PREF_STRINGS; ++id) {
        const PrefStringInfo & info = g_prefStringInfo[id];
        if (info.location == PREF_LOCATION_LOCAL)
            PrefStoreString(id, ProfileGetString(profile, PROFILE_SECTION, info.name, PrefGetString(id), 0));
    }
    ProfileClose(profile);
}

bool PrefSaveLocal () {
    HProfile profile = ProfileCreate();
    for (unsigned id = 0; id < PREF_FLAGS; ++id) {
        const PrefFlagInfo & info = g_prefFlagInfo[id];
        if (info.location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PROFILE_SECTION, info.name, PrefGetFlag(id) != 0, 0);
    }
    for (unsigned id = 0; id < PREF_ENUMS; ++id) {
        const PrefEnumInfo & info = g_prefEnumInfo[id];
        if (info.location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PROFILE_SECTION, info.name, PrefGetEnumIndex(id), 0);
    }
    for (unsigned id = 0; id < PREF_VALUES; ++id) {
        const PrefValueInfo & info = g_prefValueInfo[id];
        if (info.location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PROFILE_SECTION, info.name, PrefGetValue(id), 0);
    }
    for (unsigned id = 0; id < PREF_STRINGS; ++id) {
        const PrefStringInfo & info = g_prefStringInfo[id];
        if (info.location == PREF_LOCATION_LOCAL)
            ProfileSetString(profile, PROFILE_SECTION, info.name, PrefGetString(id), 0);
    }
    const ProfilePath file;
    const bool saved = FileHasDefaultArchive() && ProfileSave(profile, file.path) != 0;
    if (!saved)
        LogMsg(2, "Failed to write preferences file to archive.");
    ProfileClose(profile);
    return saved;
}

//===========================================================================
// Life cycle
//===========================================================================
void PrefLoad () {
    if (PrefIsLoaded())
        return;
    PrefSetLoaded();
    PrefResetWindows();
    PrefResetAcctDefaults();
    PrefResetCharDefaults();
    PrefInitDefaults();
    if (!ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL))
        PrefLoadLocal();
}

void PrefFlush () {
    if (!PrefIsLoaded() || EventContextIsPlayback())
        return;
    if (PrefIsDirty(PREF_LOCATION_LOCAL) && PrefSaveLocal())
        PrefResetLocation(PREF_LOCATION_LOCAL);
    // The servers' blocks go now too: a change made in the last seconds is not lost.
    for (unsigned location : { PREF_LOCATION_ACCT, PREF_LOCATION_CHAR }) {
        if (!PrefIsDirty(location))
            continue;
        // The login server takes one store at a time: the one before must be answered.
        if (location == PREF_LOCATION_ACCT)
            NetCliWaitAccountData(SHUTDOWN_WAIT_MS);
        if (!PrefSendBlock(location)) {
            LogMsg(2, "Pref: the %s block could not be sent before the end", LocationName(location));
            continue;
        }
        PrefResetLocation(location);
        // A store queued behind other requests goes only as they are answered.
        if (location == PREF_LOCATION_ACCT && !NetCliWaitAccountData(SHUTDOWN_WAIT_MS))
            LogMsg(2, "Pref: the account block did not leave before the end");
    }
}

void PrefResetAccount () {
    ASSERT(PrefIsLoaded());
    PrefResetLocation(PREF_LOCATION_ACCT);
    PrefResetLocation(PREF_LOCATION_CHAR);
    PrefResetWindows();
    PrefResetAcctDefaults();
    PrefResetCharDefaults();
}

void PrefSetAcctData (unsigned bytes, const void * data) {
    ASSERT(bytes || !data);
    ASSERT(PrefIsLoaded());
    PrefDataRead(PREF_LOCATION_ACCT, bytes, data);
    FrameKeySetRemapTable(PREF_KEYS, PrefGetKeyMap());
}

void PrefSetCharData (unsigned bytes, const void * data) {
    ASSERT(bytes || !data);
    ASSERT(PrefIsLoaded());
    // The character's own window starts closed for each character.
    PrefWindow * window = PrefGetWindowRecord(WINDOW_CHAR);
    if (window->flags & PREF_WINDOW_OPEN) {
        PrefWindow closed = *window;
        closed.flags &= ~PREF_WINDOW_OPEN;
        PrefStoreWindow(WINDOW_CHAR, closed);
    }
    PrefDataRead(PREF_LOCATION_CHAR, bytes, data);
}
