// Strings: wide (UTF-16) functions with plain names and narrow twins with the suffix A,
// bounded formatting, hashes, a tokenizer, number parsing, UTF-8 conversion and the
// byte-block helpers.
//
// Sizes of destinations are in characters of the destination (dstChars); every copy is
// terminated and cut to fit when dstChars > 0. A source count is the most characters to
// look at; the default (all bits set) means up to the terminator. Case-insensitive
// functions fold only the 26 ASCII letters. Comparisons return -1, 0 or 1: wide units
// compare unsigned, narrow bytes compare signed (bytes from 0x80 up sort before ASCII).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

template <class T> class TArray;

const unsigned STR_UNBOUNDED = (unsigned)-1;

#if defined(__GNUC__)
#define STR_FORMAT_A(fmtArg, firstArg) __attribute__((format(gnu_printf, fmtArg, firstArg)))
#else
#define STR_FORMAT_A(fmtArg, firstArg)
#endif

//===========================================================================
// Length, comparison, copying
//===========================================================================
unsigned StrLen (const wchar_t s[]);
unsigned StrLenA (const char s[]);
unsigned StrBytes (const wchar_t s[]);          // (length + 1) * 2
unsigned StrBytesA (const char s[]);            // length + 1

// At most count characters, stopping after a terminator common to both.
int StrCmp (const wchar_t a[], const wchar_t b[], unsigned count = STR_UNBOUNDED);
int StrCmpA (const char a[], const char b[], unsigned count = STR_UNBOUNDED);
int StrCmpI (const wchar_t a[], const wchar_t b[], unsigned count = STR_UNBOUNDED);
int StrCmpIA (const char a[], const char b[], unsigned count = STR_UNBOUNDED);

// Copies at most dstChars - 1 characters and terminates; dstChars 0 writes nothing.
void     StrCopy (wchar_t dst[], const wchar_t src[], unsigned dstChars);
void     StrCopyA (char dst[], const char src[], unsigned dstChars);
unsigned StrCopyCount (wchar_t dst[], const wchar_t src[], unsigned dstChars);  // characters copied
// Appends so that dst holds at most dstChars - 1 characters, terminated.
void     StrCat (wchar_t dst[], const wchar_t src[], unsigned dstChars);
void     StrCatA (char dst[], const char src[], unsigned dstChars);

// Copies into a block from MemAlloc; the caller frees it with MemFree.
wchar_t * StrDup (const wchar_t s[]);
char *    StrDupA (const char s[]);

//===========================================================================
// Searching. Each returns null when absent; the non-const forms forward.
//===========================================================================
// First ch within count characters; the terminator itself can be found.
const wchar_t * StrChr (const wchar_t s[], wchar_t ch, unsigned count = STR_UNBOUNDED);
const char *    StrChrA (const char s[], char ch, unsigned count = STR_UNBOUNDED);
// Last ch before the terminator.
const wchar_t * StrRChr (const wchar_t s[], wchar_t ch);
const char *    StrRChrA (const char s[], char ch);
// First occurrence of pattern; an empty pattern gives s.
const wchar_t * StrStr (const wchar_t s[], const wchar_t pattern[]);
const char *    StrStrA (const char s[], const char pattern[]);
const wchar_t * StrStrI (const wchar_t s[], const wchar_t pattern[]);
const char *    StrStrIA (const char s[], const char pattern[]);

inline wchar_t * StrChr (wchar_t s[], wchar_t ch, unsigned count = STR_UNBOUNDED) {
    return const_cast<wchar_t *>(StrChr((const wchar_t *)s, ch, count));
}
inline char * StrChrA (char s[], char ch, unsigned count = STR_UNBOUNDED) {
    return const_cast<char *>(StrChrA((const char *)s, ch, count));
}
inline wchar_t * StrRChr (wchar_t s[], wchar_t ch) { return const_cast<wchar_t *>(StrRChr((const wchar_t *)s, ch)); }
inline char *    StrRChrA (char s[], char ch)      { return const_cast<char *>(StrRChrA((const char *)s, ch)); }
inline wchar_t * StrStr (wchar_t s[], const wchar_t pattern[])  { return const_cast<wchar_t *>(StrStr((const wchar_t *)s, pattern)); }
inline char *    StrStrA (char s[], const char pattern[])       { return const_cast<char *>(StrStrA((const char *)s, pattern)); }
inline wchar_t * StrStrI (wchar_t s[], const wchar_t pattern[]) { return const_cast<wchar_t *>(StrStrI((const wchar_t *)s, pattern)); }
inline char *    StrStrIA (char s[], const char pattern[])      { return const_cast<char *>(StrStrIA((const char *)s, pattern)); }

//===========================================================================
// Hashes: single pass over at most count characters. The values never leave the
// process; StrHashI equals StrHash of the same text with a-z in capitals.
//===========================================================================
unsigned StrHash (const wchar_t s[], unsigned count = STR_UNBOUNDED);
unsigned StrHashA (const char s[], unsigned count = STR_UNBOUNDED);   // bytes enter signed
unsigned StrHashI (const wchar_t s[], unsigned count = STR_UNBOUNDED);

//===========================================================================
// Case
//===========================================================================
void    StrLower (wchar_t s[], unsigned dstChars);                          // A-Z in place
void    StrCopyLower (wchar_t dst[], const wchar_t src[], unsigned dstChars);
// A-Z and 0xC0-0xDD except 0xD7 and 0xD8 gain 0x20; everything else is unchanged.
wchar_t StrCharToLower (wchar_t ch);
wchar_t StrHexDigit (unsigned value);                                       // low 4 bits
int     StrHexValue (wchar_t ch);                                           // 0-15, -1 for no hex digit

//===========================================================================
// Formatting. printf conventions, except that strings follow the format's width:
// in a wide format %s is wide and %S narrow, in a narrow format %s is narrow and %S
// wide (%hs and %ls name narrow and wide explicitly in both). Narrow text becomes
// wide unit by unit (bytes 0x80-0xFF as U+0080-U+00FF); wide units above 0xFF become
// '?' in narrow output. %n writes nothing.
// The result is always terminated and at most dstChars - 1 characters long; the
// return value is the characters written (dstChars - 1 when the text was cut).
// dstChars 0 writes nothing and returns 0.
//===========================================================================
int StrPrintf (wchar_t dst[], unsigned dstChars, const wchar_t format[], ...);
int StrPrintfA (char dst[], unsigned dstChars, const char format[], ...) STR_FORMAT_A(3, 4);
int StrPrintfV (wchar_t dst[], unsigned dstChars, const wchar_t format[], va_list args);
int StrPrintfVA (char dst[], unsigned dstChars, const char format[], va_list args) STR_FORMAT_A(3, 0);

// Appends to growable text whose last element, when present, is its terminator; the
// array ends with exactly one terminator afterwards.
void StrAppendPrintf (TArray<wchar_t> * array, const wchar_t format[], ...);
void StrAppendPrintfA (TArray<char> * array, const char format[], ...) STR_FORMAT_A(2, 3);

//===========================================================================
// Numbers, as the C library's strtol, strtoul and wcstod. end (may be null)
// receives the first character not parsed.
//===========================================================================
int      StrToInt (const wchar_t s[], const wchar_t ** end, int base);
int      StrToIntA (const char s[], const char ** end, int base);
unsigned StrToUnsigned (const wchar_t s[], const wchar_t ** end, int base);
unsigned StrToUnsignedA (const char s[], const char ** end, int base);
float    StrToFloat (const wchar_t s[], const wchar_t ** end);

//===========================================================================
// Tokenizer. Skips delimiters, then reads up to the next delimiter. When the double
// quote is one of the delimiters it opens a quoted token that runs to the next double
// quote (delimiters inside are kept; the closing quote is consumed). *cursor moves
// past what was consumed. Returns 1 for a token (an empty quoted one included), 0 at
// the end of the text. Characters beyond dstChars - 1 are dropped; dst may be null
// with dstChars 0 to skip a token.
//===========================================================================
int StrTokenize (const wchar_t ** cursor, wchar_t dst[], unsigned dstChars, const wchar_t delimiters[]);
// The same into an empty growable array, which then holds the token and a terminator.
int StrTokenizeArray (const wchar_t ** cursor, TArray<wchar_t> * array, const wchar_t delimiters[]);

//===========================================================================
// UTF-8. Each 16-bit unit is encoded on its own (surrogate halves as separate
// three-byte sequences), and decoding produces units up to 0xFFFF.
//===========================================================================
// Stops before a character whose bytes would not fit in dstBytes - 1; terminates when
// there is room; returns the bytes written before the terminator.
unsigned StrToUtf8 (char dst[], const wchar_t src[], unsigned dstBytes);
// Bytes StrToUtf8 needs for at most count characters, terminator included.
unsigned StrUtf8Bytes (const wchar_t src[], unsigned count = STR_UNBOUNDED);
// Never reads past the source's terminator. Stray continuation bytes and lead bytes of
// four-byte and longer forms are skipped; a sequence cut by the terminator and a
// sequence that decodes to 0 produce nothing. Returns the characters written.
unsigned StrFromUtf8 (wchar_t dst[], const char src[], unsigned dstChars);

//===========================================================================
// Byte blocks
//===========================================================================
void MemCopy (void * dst, const void * src, size_t bytes);   // must not overlap
void MemMove (void * dst, const void * src, size_t bytes);   // may overlap
void MemSet (void * dst, unsigned char value, size_t bytes);
void MemZero (void * dst, size_t bytes);
void MemZeroSecure (void * dst, size_t bytes);               // never dropped as a dead store: for secrets
int  MemCmp (const void * a, const void * b, size_t bytes);  // -1, 0, 1 on unsigned bytes

// Little-endian fields of files and wire data, at any alignment and on any host.
inline uint16_t MemGetLe16 (const void * p) {
    const uint8_t * b = (const uint8_t *)p;
    return (uint16_t)(b[0] | b[1] << 8);
}
inline uint32_t MemGetLe32 (const void * p) {
    const uint8_t * b = (const uint8_t *)p;
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
inline void MemPutLe32 (void * p, uint32_t value) {
    uint8_t * b = (uint8_t *)p;
    for (unsigned i = 0; i < 4; ++i)
        b[i] = (uint8_t)(value >> (8 * i));
}
