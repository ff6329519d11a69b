// Strings, hashes, tokenizer, number parsing, UTF-8 and byte blocks. The wide and
// narrow twins share one template each; formatting lives in strprintf.cpp.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <windows.h>
#include "base/rtl/str.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

// Allocations made on a caller's behalf are reported under this module's name.
static const char s_strFile[] = "base/rtl/str";

// The unit a character compares and hashes as: wide units unsigned, narrow bytes signed.
static inline int CharValue (wchar_t ch) { return (int)(uint16_t)ch; }
// Bytes from 0x80 up become negative: 0xE9 gives -23, so StrCmpA sorts it before every ASCII
// character and Hash mixes it in as 0xFFFFFFE9. ASCII text hashes alike in both widths.
static inline int CharValue (char ch)    { return (int)(signed char)ch; }

// Folds ASCII letters only. Accented letters stay distinct in the comparisons that ignore case,
// unlike in StrCharToLower.
template <class C>
static inline C FoldLower (C ch) {
    return (ch >= 'A' && ch <= 'Z') ? (C)(ch + ('a' - 'A')) : ch;
}

// Hash folds up while Cmp folds down. Both merge the same 26 pairs, so strings that StrCmpI finds
// equal also get equal StrHashI values; a change to one fold needs the same change in the other.
template <class C>
static inline C FoldUpper (C ch) {
    return (ch >= 'a' && ch <= 'z') ? (C)(ch - ('a' - 'A')) : ch;
}

//===========================================================================
// Length, comparison, copying
//===========================================================================
template <class C>
static unsigned Len (const C s[]) {
    ASSERT(s);
    const C * p = s;
    while (*p)
        ++p;
    return (unsigned)(p - s);
}

unsigned StrLen (const wchar_t s[])   { return Len(s); }
unsigned StrLenA (const char s[])     { return Len(s); }
// Counts bytes with the terminator: L"ab" gives 6 with 2-byte wide characters.
unsigned StrBytes (const wchar_t s[]) { return (Len(s) + 1) * (unsigned)sizeof(wchar_t); }
unsigned StrBytesA (const char s[])   { return Len(s) + 1; }

// Compares at most count characters, so a count of 0 means equal. Folding down also settles the
// order: '_' (0x5F) sorts before 'A' when folded (0x61), but after it when not (0x41).
template <class C, bool FOLD>
static int Cmp (const C a[], const C b[], unsigned count) {
    ASSERT(a && b);
    for (; count; --count, ++a, ++b) {
        int ca = CharValue(FOLD ? FoldLower(*a) : *a);
        int cb = CharValue(FOLD ? FoldLower(*b) : *b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both characters are equal here, so one test finds the end of both strings; without it
        // the loop would run past the terminators.
        if (!ca)
            break;
    }
    return 0;
}

int StrCmp (const wchar_t a[], const wchar_t b[], unsigned count)  { return Cmp<wchar_t, false>(a, b, count); }
int StrCmpA (const char a[], const char b[], unsigned count)       { return Cmp<char, false>(a, b, count); }
int StrCmpI (const wchar_t a[], const wchar_t b[], unsigned count) { return Cmp<wchar_t, true>(a, b, count); }
int StrCmpIA (const char a[], const char b[], unsigned count)      { return Cmp<char, true>(a, b, count); }

// Copies what fits, terminates, and returns the count without the terminator: "abcd" into 3 places
// stores "ab" and returns 2. The wrappers without a result give no sign of a cut.
template <class C>
static unsigned CopyCount (C dst[], const C src[], unsigned dstChars) {
    // Tested before the assertion, so a size of 0 may come with null pointers.
    if (!dstChars)
        return 0;
    ASSERT(dst && src);
    unsigned copied = 0;
    while (copied + 1 < dstChars && src[copied]) {
        dst[copied] = src[copied];
        ++copied;
    }
    dst[copied] = 0;
    return copied;
}

void     StrCopy (wchar_t dst[], const wchar_t src[], unsigned dstChars)      { CopyCount(dst, src, dstChars); }
void     StrCopyA (char dst[], const char src[], unsigned dstChars)           { CopyCount(dst, src, dstChars); }
unsigned StrCopyCount (wchar_t dst[], const wchar_t src[], unsigned dstChars) { return CopyCount(dst, src, dstChars); }

template <class C>
static void Cat (C dst[], const C src[], unsigned dstChars) {
    if (!dstChars)
        return;
    ASSERT(dst);
    // A destination that is not terminated within dstChars is cut at its last character.
    unsigned len = 0;
    while (len + 1 < dstChars && dst[len])
        ++len;
    // The remaining size includes the terminator's place: "ab" in a buffer of 5 leaves 3, room for
    // two more characters. When the buffer is full, 1 is left and CopyCount writes just the
    // terminator.
    CopyCount(dst + len, src, dstChars - len);
}

void StrCat (wchar_t dst[], const wchar_t src[], unsigned dstChars) { Cat(dst, src, dstChars); }
void StrCatA (char dst[], const char src[], unsigned dstChars)      { Cat(dst, src, dstChars); }

// The copy includes the terminator and belongs to the caller.
template <class C>
static C * Dup (const C s[]) {
    size_t bytes = (size_t)(Len(s) + 1) * sizeof(C);
    return (C *)MemDup(s, bytes, 0, s_strFile, __LINE__);
}

wchar_t * StrDup (const wchar_t s[]) { return Dup(s); }
char *    StrDupA (const char s[])   { return Dup(s); }

//===========================================================================
// Searching
//===========================================================================
template <class C>
static const C * Chr (const C s[], C ch, unsigned count) {
    ASSERT(s);
    for (; count; --count, ++s) {
        // The match is tested before the end, so searching for 0 finds the terminator. NextToken
        // has to check for the end itself because of this.
        if (*s == ch)
            return s;
        if (!*s)
            break;
    }
    return nullptr;
}

const wchar_t * StrChr (const wchar_t s[], wchar_t ch, unsigned count) { return Chr(s, ch, count); }
const char *    StrChrA (const char s[], char ch, unsigned count)      { return Chr(s, ch, count); }

// Walks the whole string and keeps the latest match. The terminator is not examined, so searching
// for 0 gives null, unlike Chr.
template <class C>
static const C * RChr (const C s[], C ch) {
    ASSERT(s);
    const C * found = nullptr;
    for (; *s; ++s) {
        if (*s == ch)
            found = s;
    }
    return found;
}

const wchar_t * StrRChr (const wchar_t s[], wchar_t ch) { return RChr(s, ch); }
const char *    StrRChrA (const char s[], char ch)      { return RChr(s, ch); }

// Tries the pattern at each position in turn: "aab" in "aaab" fails at 0 on its third character
// and matches at 1.
template <class C, bool FOLD>
static const C * Find (const C s[], const C pattern[]) {
    ASSERT(s && pattern);
    for (;; ++s) {
        const C * a = s;
        const C * b = pattern;
        // The end of s cannot equal a non-zero pattern character, so the inner loop stops there
        // without a length check.
        while (*b && (FOLD ? FoldLower(*a) == FoldLower(*b) : *a == *b)) {
            ++a;
            ++b;
        }
        // Has to come before the test for the end of s: an empty pattern then matches at once,
        // even in an empty string.
        if (!*b)
            return s;
        if (!*s)
            return nullptr;
    }
}

const wchar_t * StrStr (const wchar_t s[], const wchar_t pattern[])  { return Find<wchar_t, false>(s, pattern); }
const char *    StrStrA (const char s[], const char pattern[])       { return Find<char, false>(s, pattern); }
const wchar_t * StrStrI (const wchar_t s[], const wchar_t pattern[]) { return Find<wchar_t, true>(s, pattern); }
const char *    StrStrIA (const char s[], const char pattern[])      { return Find<char, true>(s, pattern); }

//===========================================================================
// Hashes
//===========================================================================
static const uint32_t s_hashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// The result is r, to which each character adds one step; an empty string or a count of 0 returns
// its starting value 0x325D1EAE. The constants, the table and the order of the steps all decide
// the value, so changing one changes the hashes.
template <class C, bool FOLD>
static unsigned Hash (const C s[], unsigned count) {
    ASSERT(s);
    uint32_t h = 0xE2C15C9D;
    uint32_t r = 0x325D1EAE;
    uint32_t a = 0x2170A28A;
    for (; count && *s; --count, ++s) {
        uint32_t c = (uint32_t)CharValue(FOLD ? FoldUpper(*s) : *s);
        // Each step shifts older characters up by 3 bits, so after 11 steps they have left h and
        // live on only in a and r.
        h = c ^ (h << 3);
        // The index is the low 4 bits of the character, with bit 3 flipped when the previous h was
        // odd: a leading 'A' (0x41) after the odd starting value picks entry 1 ^ 8 = 9.
        a += s_hashTable[h & 15];
        r ^= a + h;
    }
    return r;
}

unsigned StrHash (const wchar_t s[], unsigned count)  { return Hash<wchar_t, false>(s, count); }
unsigned StrHashA (const char s[], unsigned count)    { return Hash<char, false>(s, count); }
unsigned StrHashI (const wchar_t s[], unsigned count) { return Hash<wchar_t, true>(s, count); }

//===========================================================================
// Case
//===========================================================================
void StrLower (wchar_t s[], unsigned dstChars) {
    for (unsigned i = 0; i < dstChars && s[i]; ++i)
        s[i] = FoldLower(s[i]);
}

void StrCopyLower (wchar_t dst[], const wchar_t src[], unsigned dstChars) {
    unsigned copied = CopyCount(dst, src, dstChars);
    // The copied count bounds the folding, so with a dstChars of 0 nothing in dst is touched.
    StrLower(dst, copied);
}

// Also lowers accented Latin-1 capitals, which lie 0x20 below their small forms: 0xC9 becomes
// 0xE9. 0xD7 is the multiplication sign, not a letter. StrLower does not go through here and
// leaves these characters alone.
wchar_t StrCharToLower (wchar_t ch) {
    if (ch >= 'A' && ch <= 'Z')
        return (wchar_t)(ch + 0x20);
    if (ch >= 0xC0 && ch <= 0xDD && ch != 0xD7 && ch != 0xD8)
        return (wchar_t)(ch + 0x20);
    return ch;
}

wchar_t StrHexDigit (unsigned value) {
    // Only the low four bits count, so a caller can pass a shifted value without masking it: 0x1F
    // gives 'F'.
    return (wchar_t)"0123456789ABCDEF"[value & 15];
}

int StrHexValue (wchar_t ch) {
    if (ch >= L'0' && ch <= L'9')
        return ch - L'0';
    if (ch >= L'a' && ch <= L'f')
        return ch - L'a' + 10;
    if (ch >= L'A' && ch <= L'F')
        return ch - L'A' + 10;
    // 0 is a valid digit value, so callers must test for a negative result.
    return -1;
}

//===========================================================================
// Numbers
//===========================================================================
// Runs a C library parser and hands back its end pointer as const.
template <class C, class Parse>
static auto ParseNumber (const C s[], const C ** end, Parse parse) {
    // When the text holds no number, the C parsers return 0 and set stop to s; comparing *end with
    // s is how a caller tells that from a real 0.
    C * stop;
    auto value = parse(s, &stop);
    if (end)
        *end = stop;
    return value;
}

// Out-of-range text gives the nearest limit of long, which is 32 bits on Windows, so the cast to
// int loses nothing.
int StrToInt (const wchar_t s[], const wchar_t ** end, int base) {
    return (int)ParseNumber(s, end, [base] (const wchar_t * t, wchar_t ** stop) { return wcstol(t, stop, base); });
}

int StrToIntA (const char s[], const char ** end, int base) {
    return (int)ParseNumber(s, end, [base] (const char * t, char ** stop) { return strtol(t, stop, base); });
}

// The C parser accepts a minus sign and wraps the value: "-1" gives 0xFFFFFFFF. Text that is too
// large gives that value as well.
unsigned StrToUnsigned (const wchar_t s[], const wchar_t ** end, int base) {
    return (unsigned)ParseNumber(s, end, [base] (const wchar_t * t, wchar_t ** stop) { return wcstoul(t, stop, base); });
}

unsigned StrToUnsignedA (const char s[], const char ** end, int base) {
    return (unsigned)ParseNumber(s, end, [base] (const char * t, char ** stop) { return strtoul(t, stop, base); });
}

// Parses as double, then rounds to float. The decimal point is the one of the current C locale.
float StrToFloat (const wchar_t s[], const wchar_t ** end) {
    return (float)ParseNumber(s, end, [] (const wchar_t * t, wchar_t ** stop) { return wcstod(t, stop); });
}

//===========================================================================
// Tokenizer
//===========================================================================
// Finds the next token: [*begin, *begin + *chars) in the source. Returns whether there
// was one and advances the cursor.
static bool NextToken (const wchar_t ** cursor, const wchar_t delimiters[], const wchar_t ** begin, unsigned * chars) {
    ASSERT(cursor && *cursor && delimiters);
    const wchar_t * s = *cursor;
    bool quoted = false;
    // Skips leading delimiters. A quote opens a quoted token only when the delimiters include it;
    // otherwise it is ordinary text. The test of *s comes first because StrChr would find the
    // terminator in the delimiter string and run on past the end.
    for (; *s && StrChr(delimiters, *s); ++s) {
        if (*s == '"') {
            quoted = true;
            ++s;
            break;
        }
    }

    *begin = s;
    // A quoted token runs to the next quote, or to the end of the text when none follows. A plain
    // token stops at a delimiter and leaves it for the next call to skip. With blank and quote as
    // delimiters, the source "a b" c gives a b, then c.
    while (*s && (quoted ? *s != '"' : !StrChr(delimiters, *s)))
        ++s;
    *chars = (unsigned)(s - *begin);

    // Steps over the closing quote, which the next call would otherwise take for an opening one.
    if (quoted && *s == '"')
        ++s;
    *cursor = s;
    // An empty pair of quotes counts as a token of no characters; running out of text does not.
    return *chars || quoted;
}

int StrTokenize (const wchar_t ** cursor, wchar_t dst[], unsigned dstChars, const wchar_t delimiters[]) {
    const wchar_t * begin;
    unsigned chars;
    // The cursor passes the whole token whatever dstChars is: a size of 0 skips a token, and the
    // part that does not fit is not returned by the next call.
    bool found = NextToken(cursor, delimiters, &begin, &chars);
    if (dstChars) {
        ASSERT(dst);
        // One place is kept for the terminator: "abcdef" into 4 places gives "abc". With no token,
        // chars is 0 and dst becomes an empty string.
        unsigned offset = chars < dstChars - 1 ? chars : dstChars - 1;
        MemCopy(dst, begin, offset * sizeof(wchar_t));
        ASSERT(offset < dstChars);
        dst[offset] = 0;
    }
    return found;
}

// Takes the token at full length, so nothing is cut. The array must come in empty and always ends
// up terminated, holding just the 0 when there was no token; its count is one more than the
// token's length.
int StrTokenizeArray (const wchar_t ** cursor, TArray<wchar_t> * destArray, const wchar_t delimiters[]) {
    ASSERT(!destArray->Count());
    const wchar_t * begin;
    unsigned chars;
    bool found = NextToken(cursor, delimiters, &begin, &chars);
    destArray->AddRange(begin, chars);
    destArray->Add(0);
    return found;
}

//===========================================================================
// UTF-8
//===========================================================================
static inline unsigned Utf8Length (unsigned unit) {
    // Each 16-bit unit is encoded by itself, so the halves of a surrogate pair take 3 bytes each.
    // StrFromUtf8 turns them back into the same two units.
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

unsigned StrToUtf8 (char dst[], const wchar_t src[], unsigned dstBytes) {
    if (!dstBytes)
        return 0;
    ASSERT(dst && src);
    unsigned written = 0;
    for (; *src; ++src) {
        unsigned unit = (uint16_t)*src;
        unsigned bytes = Utf8Length(unit);
        // Keeps a byte for the terminator and never splits a character: with 4 bytes, 'a' fits,
        // but a following 0x20AC would need 1 + 3 > 3. Stopping here rather than skipping keeps
        // the output a prefix of the source.
        if (written + bytes > dstBytes - 1)
            break;
        uint8_t * out = (uint8_t *)dst + written;
        switch (bytes) {
            case 1:
                out[0] = (uint8_t)unit;
                break;
            // Five high bits, then six: 0xE9 becomes C3 A9.
            case 2:
                out[0] = (uint8_t)(0xC0 | (unit >> 6));
                out[1] = (uint8_t)(0x80 | (unit & 0x3F));
                break;
            // Four high bits, then six and six: 0x20AC becomes E2 82 AC.
            case 3:
                out[0] = (uint8_t)(0xE0 | (unit >> 12));
                out[1] = (uint8_t)(0x80 | ((unit >> 6) & 0x3F));
                out[2] = (uint8_t)(0x80 | (unit & 0x3F));
                break;
            default:
                ASSERT_SWITCH(bytes);
        }
        written += bytes;
    }
    dst[written] = 0;
    return written;
}

unsigned StrUtf8Bytes (const wchar_t src[], unsigned count) {
    ASSERT(src);
    // Starts at 1 for the terminator, so a buffer of the returned size holds all of StrToUtf8's
    // output: 'a' and 0xE9 give 1 + 1 + 2 = 4. The count limits source units, not bytes.
    unsigned bytes = 1;
    for (; count && *src; --count, ++src)
        bytes += Utf8Length((uint16_t)*src);
    return bytes;
}

unsigned StrFromUtf8 (wchar_t dst[], const char src[], unsigned dstChars) {
    if (!dstChars)
        return 0;
    ASSERT(dst && src);
    const uint8_t * s = (const uint8_t *)src;
    unsigned written = 0;
    // Each pass stores at most one unit, so one free place besides the terminator's is enough.
    while (written + 1 < dstChars && *s) {
        unsigned lead = *s++;
        unsigned value;
        unsigned trail;
        if (lead < 0x80) {
            dst[written++] = (wchar_t)lead;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            value = lead & 0x1F;
            trail = 1;
        }
        else if ((lead & 0xF0) == 0xE0) {
            value = lead & 0x0F;
            trail = 2;
        }
        else {
            // Drops one byte. A four-byte sequence such as F0 9F 98 80 disappears entirely, as its
            // three continuation bytes then arrive here one by one.
            continue;   // stray continuation byte or a lead byte of a longer form
        }

        // Following bytes are taken whatever they are, but only continuation bytes add
        // bits; the terminator is never taken.
        bool cut = false;
        for (; trail; --trail) {
            // The pointer stays on the terminator, so the outer loop ends as well.
            if (!*s) {
                cut = true;
                break;
            }
            unsigned next = *s++;
            if ((next & 0xC0) == 0x80)
                value = (value << 6) | (next & 0x3F);
        }
        // A sequence that decodes to 0 (an overlong form) would end the text early.
        if (cut || !value)
            continue;
        // At most 4 + 6 + 6 bits were gathered, so the value fits a 16-bit unit.
        dst[written++] = (wchar_t)value;
    }
    dst[written] = 0;
    return written;
}

//===========================================================================
// Byte blocks
//===========================================================================
void MemCopy (void * dst, const void * src, size_t bytes) {
    // memcpy is undefined for overlapping blocks; callers whose blocks may overlap need MemMove.
    ArrayAssertNoOverlap(dst, src, bytes);
    memcpy(dst, src, bytes);
}

void MemMove (void * dst, const void * src, size_t bytes) {
    memmove(dst, src, bytes);
}

void MemSet (void * dst, unsigned char value, size_t bytes) {
    memset(dst, value, bytes);
}

void MemZero (void * dst, size_t bytes) {
    memset(dst, 0, bytes);
}

void MemZeroSecure (void * dst, size_t bytes) {
    // The system's form: a plain memset of a buffer about to die may be dropped.
    SecureZeroMemory(dst, bytes);
}

// The first differing byte decides, compared unsigned, so 0x80 ranks above 0x7F.
static inline int CmpBytes (const uint8_t * a, const uint8_t * b, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int MemCmp (const void * a, const void * b, size_t bytes) {
    const uint8_t * pa = (const uint8_t *)a;
    const uint8_t * pb = (const uint8_t *)b;
    // Whole groups of four first; only a differing group is looked at byte by byte.
    for (; bytes >= 4; bytes -= 4, pa += 4, pb += 4) {
        // Loading through memcpy allows blocks at any alignment.
        uint32_t wa, wb;
        memcpy(&wa, pa, 4);
        memcpy(&wb, pb, 4);
        // The words are tested for equality only. On a little-endian machine their order would let
        // the last byte decide: 01 00 00 02 is below 02 00 00 01 by bytes, but above it as a word.
        if (wa != wb)
            return CmpBytes(pa, pb, 4);
    }
    // Compares the last 0 to 3 bytes; with none left the blocks are equal.
    return CmpBytes(pa, pb, bytes);
}
