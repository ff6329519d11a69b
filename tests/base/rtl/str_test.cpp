/*
 * Checks the string, formatting, tokenizing, UTF-8 and byte-block functions in their wide and
 * narrow forms. Many tests walk a table of cases and print the row index on a mismatch, so a new
 * case is usually one more row. Destination sizes count the terminator, and returned lengths leave
 * it out. Buffers are often filled with a marker first, so that a write beyond the promised range
 * shows up.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

// Reduces a comparison result to -1, 0 or 1, for functions of which just the sign is checked: -37
// gives 0 - 1 = -1.
static int Sign (int v) { return (v > 0) - (v < 0); }

// Spells out bytes so that a failed UTF-8 case prints readably. It stops at the first zero byte.
static std::string Hex (const char * s) {
    std::string out;
    char part[4];
    for (; *s; ++s) {
        // The cast keeps 0xE9 from being sign-extended to FFFFFFE9, which would be cut to fit
        // part. The four characters are two digits, a blank and the terminator.
        snprintf(part, sizeof(part), "%02X ", (uint8_t)*s);
        out += part;
    }
    return out;
}

TEST(Str, LengthAndBytes) {
    EXPECT_EQ(0u, StrLen(L""));
    EXPECT_EQ(3u, StrLen(L"abc"));
    EXPECT_EQ(3u, StrLenA("abc"));
    // Byte sizes include the terminator: (3 + 1) units of 2 bytes give 8, and the empty wide
    // string gives 2.
    EXPECT_EQ(8u, StrBytes(L"abc"));
    EXPECT_EQ(4u, StrBytesA("abc"));
    EXPECT_EQ(2u, StrBytes(L""));
}

TEST(Str, CompareCases) {
    // Results are exactly -1, 0 or 1, not just a sign. The '[' rows show that folding goes to
    // lower case: '[' is 0x5B, above 'A' at 0x41 but below 'a' at 0x61.
    static const struct Case { const wchar_t * a, * b; unsigned count; int cmp, cmpI; } s_cases[] = {
        { L"",      L"",      STR_UNBOUNDED,  0,  0 },
        { L"abc",   L"abc",   STR_UNBOUNDED,  0,  0 },
        { L"abc",   L"ABC",   STR_UNBOUNDED,  1,  0 },
        { L"ab",    L"abc",   STR_UNBOUNDED, -1, -1 },
        { L"abc",   L"ab",    STR_UNBOUNDED,  1,  1 },
        { L"abcd",  L"abXY",  2,              0,  0 },     // count bounds the compare
        { L"ab",    L"ab",    10,             0,  0 },     // stops after the common terminator
        { L"abc",   L"abd",   0,              0,  0 },
        { L"\xE9",  L"a",     STR_UNBOUNDED,  1,  1 },     // units compare unsigned
        { L"\xC9",  L"\xE9",  STR_UNBOUNDED, -1, -1 },     // only ASCII letters fold
        { L"[",     L"a",     STR_UNBOUNDED, -1, -1 },
        { L"[",     L"A",     STR_UNBOUNDED,  1, -1 },     // '[' sits between the cases
        { L"\xFFFF", L"a",    STR_UNBOUNDED,  1,  1 },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.cmp, StrCmp(c.a, c.b, c.count)) << "StrCmp case " << (&c - s_cases);
        EXPECT_EQ(c.cmpI, StrCmpI(c.a, c.b, c.count)) << "StrCmpI case " << (&c - s_cases);
        // Swapping the operands must negate the result, so every row also covers the opposite
        // order.
        EXPECT_EQ(-c.cmp, StrCmp(c.b, c.a, c.count)) << "StrCmp reversed case " << (&c - s_cases);
        EXPECT_EQ(-c.cmpI, StrCmpI(c.b, c.a, c.count)) << "StrCmpI reversed case " << (&c - s_cases);
    }
}

TEST(Str, NarrowComparesBytesSigned) {
    // As a signed byte 0xE9 is -23, below 'a' at 97. The wide compare further down sees 233 and
    // gives the opposite order.
    EXPECT_EQ(-1, StrCmpIA("\xE9", "a"));       // 0xE9 is negative as a signed byte
    EXPECT_EQ(-1, StrCmpA("\xE9", "A"));
    EXPECT_EQ(1, StrCmp(L"\xE9", L"a"));
    EXPECT_EQ(0, StrCmpIA("Hello World", "hELLO wORLD"));
    EXPECT_EQ(1, StrCmpA("b", "a"));
    // The count of 2 ends the compare before 'x' and 'y' are reached.
    EXPECT_EQ(0, StrCmpIA("ABx", "aby", 2));
    EXPECT_EQ(-1, StrCmpA("", "a"));
}

TEST(Str, CopyTruncates) {
    wchar_t dst[8];
    // The '#' marker makes it visible which elements a copy leaves untouched.
    wmemset(dst, L'#', 8);
    StrCopy(dst, L"abc", 3);
    EXPECT_STREQ(L"ab", dst);
    StrCopy(dst, L"abc", 1);
    EXPECT_STREQ(L"", dst);
    wmemset(dst, L'#', 8);
    // With a size of 0 there is no room even for a terminator, so nothing may be written.
    StrCopy(dst, L"abc", 0);
    EXPECT_EQ(L'#', dst[0]);
    StrCopy(dst, L"abc", 8);
    EXPECT_STREQ(L"abc", dst);
    EXPECT_EQ(L'#', dst[4]);                    // nothing written past the terminator

    char narrow[4];
    StrCopyA(narrow, "abcdef", sizeof(narrow));
    EXPECT_STREQ("abc", narrow);

    // Returns the characters copied, not the source length: a size of 3 holds two characters and
    // the terminator.
    EXPECT_EQ(2u, StrCopyCount(dst, L"abc", 3));
    EXPECT_EQ(3u, StrCopyCount(dst, L"abc", 8));
    EXPECT_EQ(0u, StrCopyCount(dst, L"abc", 0));
}

TEST(Str, CatTruncates) {
    wchar_t dst[6] = L"ab";
    StrCat(dst, L"cd", 6);
    EXPECT_STREQ(L"abcd", dst);
    // The size is that of the whole destination, not the room left. "abcd" and the terminator take
    // 5 of 6 elements, so just 'e' is added.
    StrCat(dst, L"efgh", 6);
    EXPECT_STREQ(L"abcde", dst);
    StrCat(dst, L"x", 6);                       // already full
    EXPECT_STREQ(L"abcde", dst);

    char narrow[5] = "ab";
    StrCatA(narrow, "cdef", 4);                 // dstChars smaller than the buffer
    EXPECT_STREQ("abc", narrow);
    StrCatA(narrow, "zz", 0);
    EXPECT_STREQ("abc", narrow);

    // A destination without a terminator inside dstChars is cut, never overrun.
    char full[4] = { 'w', 'x', 'y', 'z' };
    // No zero is found within the 4 elements, so the last one, 'z', is replaced by the terminator
    // and nothing is appended.
    StrCatA(full, "q", 4);
    // Compares four bytes, so the terminator written over 'z' is checked too.
    EXPECT_EQ(0, memcmp(full, "wxy", 4));
}

TEST(Str, Search) {
    const wchar_t * s = L"a/b/c";
    EXPECT_EQ(s + 1, StrChr(s, L'/'));
    // StrChr counts the terminator as part of the text, while StrRChr further down does not find
    // it.
    EXPECT_EQ(s + 5, StrChr(s, L'\0'));          // the terminator itself
    EXPECT_EQ(nullptr, StrChr(s, L'/', 1));      // outside the count
    EXPECT_EQ(nullptr, StrChr(s, L'x'));
    EXPECT_EQ(s + 3, StrRChr(s, L'/'));
    EXPECT_EQ(nullptr, StrRChr(L"", L'/'));
    EXPECT_EQ(nullptr, StrRChr(s, L'\0'));
    // An empty search text matches at the very start.
    EXPECT_EQ(s, StrStr(s, L""));
    EXPECT_EQ(s + 2, StrStr(s, L"b/c"));
    EXPECT_EQ(nullptr, StrStr(s, L"b/cd"));
    EXPECT_EQ(nullptr, StrStr(s, L"B"));
    // The result points into the searched text, not into the pattern, and the case of the pattern
    // has no influence.
    EXPECT_EQ(s + 2, StrStrI(s, L"B/C"));
    EXPECT_EQ(nullptr, StrStr(L"", L"a"));

    const char * n = "Hello, World";
    EXPECT_EQ(n + 7, StrStrIA(n, "world"));
    EXPECT_EQ(n + 4, StrChrA(n, 'o'));
    EXPECT_EQ(n + 8, StrRChrA(n, 'o'));
    EXPECT_EQ(nullptr, StrStrA(n, "world"));

    char buffer[] = "x.y.z";
    char * dot = StrRChrA(buffer, '.');
    *dot = 0;                                    // the non-const form hands back a writable pointer
    EXPECT_STREQ("x.y", buffer);
}

TEST(Str, DupUsesMemoryFront) {
    wchar_t * w = StrDup(L"text");
    EXPECT_STREQ(L"text", w);
    // Four characters and the terminator need 5 * 2 = 10 bytes. The block may be larger, so this
    // is a lower bound.
    EXPECT_GE(MemSize(w), 10u);
    // The caller owns the duplicate and releases it with MemFree.
    MemFree(w);
    char * n = StrDupA("");
    EXPECT_STREQ("", n);
    MemFree(n);
}

TEST(Str, Hash) {
    // Hashing no characters returns the starting value of r, whether the text is empty or the
    // count is 0.
    EXPECT_EQ(0x325D1EAEu, StrHash(L""));
    EXPECT_EQ(0x325D1EAEu, StrHashA(""));
    EXPECT_EQ(0x325D1EAEu, StrHashI(L"abc", 0));

    // One step by hand for "A": h = 0x41 ^ (0xE2C15C9D << 3), a += T[h & 15], r ^= a + h.
    uint32_t h = 0x41u ^ (0xE2C15C9Du << 3);
    uint32_t a = 0x2170A28Au + 0x31E3A0DEu;     // T[9]
    // The low byte of 0xE2C15C9D << 3 is 0xE8, and 0x41 ^ 0xE8 = 0xA9, whose low four bits are 9.
    // This confirms that T[9] was the right entry for the hand calculation.
    ASSERT_EQ(9u, h & 15);
    EXPECT_EQ(0x325D1EAEu ^ (a + h), StrHash(L"A"));
    EXPECT_EQ(StrHash(L"A"), StrHashA("A"));

    // The case-blind hash equals the plain hash of the upper-case text, so it folds upwards,
    // unlike StrCmpI. The underscore, digit and brackets stay as they are.
    EXPECT_EQ(StrHash(L"HELLO_WORLD[1]"), StrHashI(L"Hello_World[1]"));
    EXPECT_NE(StrHash(L"hello"), StrHash(L"HELLO"));
    EXPECT_EQ(StrHash(L"abc"), StrHash(L"abcdef", 3));
    EXPECT_NE(StrHashI(L"\xE9"), StrHashI(L"\xC9"));   // only ASCII folds

    // Narrow bytes enter sign-extended, wide units zero-extended.
    EXPECT_NE(StrHash(L"\xE9"), StrHashA("\xE9"));
    const wchar_t extended[] = { (wchar_t)0xFFE9, 0 };
    // hw is the step for the narrow byte, extended to 0xFFFFFFE9, and hn the step for the wide
    // unit 0xFFE9. Both end in 9 ^ 8 = 1 and so pick the same table entry, which leaves the upper
    // 16 bits to tell the hashes apart.
    uint32_t hw = 0xFFFFFFE9u ^ (0xE2C15C9Du << 3);
    uint32_t hn = 0x0000FFE9u ^ (0xE2C15C9Du << 3);
    EXPECT_EQ(hw & 15, hn & 15);               // only the high bits of h differ
    EXPECT_NE(StrHash(extended), StrHashA("\xE9"));
}

TEST(Str, Case) {
    wchar_t s[] = L"MiXeD \xC9";
    // The count limits the change to "MiX", so the 'D' keeps its case until the unbounded call.
    StrLower(s, 3);
    EXPECT_STREQ(L"mixeD \xC9", s);
    StrLower(s, STR_UNBOUNDED);
    EXPECT_STREQ(L"mixed \xC9", s);

    wchar_t dst[4];
    StrCopyLower(dst, L"ABCDEF", 4);
    EXPECT_STREQ(L"abc", dst);

    // Unlike StrLower, which leaves 0xC9 alone, StrCharToLower also folds some Latin-1 capitals by
    // adding 0x20: 0xC9 becomes 0xE9. The rows 0xD7, 0xD8 and 0xDE pin units that stay unchanged.
    static const struct { wchar_t in, out; } s_lower[] = {
        { L'A', L'a' }, { L'Z', L'z' }, { L'a', L'a' }, { L'@', L'@' }, { L'[', L'[' },
        { 0xC0, 0xE0 }, { 0xC9, 0xE9 }, { 0xD7, 0xD7 }, { 0xD8, 0xD8 }, { 0xD9, 0xF9 },
        { 0xDD, 0xFD }, { 0xDE, 0xDE }, { 0xE9, 0xE9 }, { 0x0391, 0x0391 },
    };
    for (const auto & c : s_lower)
        EXPECT_EQ(c.out, StrCharToLower(c.in)) << "char " << std::hex << (unsigned)c.in;

    EXPECT_EQ(L'0', StrHexDigit(0));
    EXPECT_EQ(L'A', StrHexDigit(10));
    // Just the low four bits choose the digit: 0x1F & 15 is 15, hence 'F'.
    EXPECT_EQ(L'F', StrHexDigit(0x1F));
}

//===========================================================================
// Formatting
//===========================================================================
TEST(StrPrintf, TruncationContract) {
    wchar_t dst[8];
    // On truncation the result is the number of characters stored, here 7, and not the 20 that the
    // full text would need, as C's snprintf would return. A result of size - 1 can therefore mean
    // either an exact fit or a cut.
    EXPECT_EQ(7, StrPrintf(dst, 8, L"%s", L"abcdefghijklmnopqrst"));
    EXPECT_STREQ(L"abcdefg", dst);
    EXPECT_EQ(3, StrPrintf(dst, 8, L"%d", 123));
    EXPECT_STREQ(L"123", dst);
    EXPECT_EQ(7, StrPrintf(dst, 8, L"%d", 12345678));  // exactly one too long
    EXPECT_STREQ(L"1234567", dst);
    EXPECT_EQ(7, StrPrintf(dst, 8, L"%d", 1234567));   // exactly fits
    EXPECT_EQ(0, StrPrintf(dst, 1, L"abc"));
    EXPECT_STREQ(L"", dst);

    wmemset(dst, L'#', 8);
    // A size of 0 returns 0 and leaves the buffer without a terminator, so the caller cannot read
    // it as a string afterwards.
    EXPECT_EQ(0, StrPrintf(dst, 0, L"abc"));
    EXPECT_EQ(L'#', dst[0]);

    char narrow[5];
    EXPECT_EQ(4, StrPrintfA(narrow, sizeof(narrow), "%s-%s", "ab", "cd"));
    EXPECT_STREQ("ab-c", narrow);
}

TEST(StrPrintf, StringWidthFollowsFormat) {
    wchar_t w[64];
    char n[64];

    // Wide format: %s wide, %S narrow.
    StrPrintf(w, 64, L"[%s|%S]", L"wide", "narrow");
    EXPECT_STREQ(L"[wide|narrow]", w);
    // Narrow format: %s narrow, %S wide.
    StrPrintfA(n, 64, "[%s|%S]", "narrow", L"wide");
    EXPECT_STREQ("[narrow|wide]", n);
    // Explicit widths mean the same in both.
    StrPrintf(w, 64, L"%hs %ls", "n", L"w");
    EXPECT_STREQ(L"n w", w);
    StrPrintfA(n, 64, "%ls", L"w");
    EXPECT_STREQ("w", n);

    // Characters follow the same rule.
    StrPrintf(w, 64, L"%c%C", L'\x20AC', 'x');
    EXPECT_STREQ(L"\x20AC" L"x", w);
    StrPrintfA(n, 64, "%c%C%lc", 'x', L'y', L'z');
    EXPECT_STREQ("xyz", n);

    // Across widths: Latin-1 widens as is; units a byte cannot hold become '?'.
    StrPrintf(w, 64, L"%S", "\xE9");
    EXPECT_STREQ(L"\xE9", w);
    StrPrintfA(n, 64, "%S", L"\xE9\x20AC");
    EXPECT_STREQ("\xE9?", n);

    // Null strings print as C runtimes do rather than crash.
    StrPrintfA(n, 64, "%s", (const char *)nullptr);
    EXPECT_STREQ("(null)", n);
    StrPrintf(w, 64, L"%S", (const char *)nullptr);
    EXPECT_STREQ(L"(null)", w);
}

// Formats the checker rejects on purpose (flags it calls ignored, malformed conversions).
static int Unchecked (char * dst, const char * format, ...) {
    // The format arrives as a variable and the arguments as a va_list. The size is fixed at 64, so
    // dst must have at least that many characters.
    va_list args;
    va_start(args, format);
    int result = StrPrintfVA(dst, 64, format, args);
    va_end(args);
    return result;
}

TEST(StrPrintf, Conversions) {
    // Argument lists differ in number and type, so each row holds a lambda without captures,
    // stored as a function pointer, that makes the whole call. The d it receives must hold 64
    // characters. Short length modifiers cut the value: 0xFFFFF prints as 65535 with %hu, and
    // 0x1FF as 255 with %hhu. Zero padding is dropped when a precision is given, as "  005" shows,
    // and for infinity.
    static const struct Case { const char * expect; int (* run) (char *); } s_cases[] = {
        { "42",          [] (char * d) { return StrPrintfA(d, 64, "%d", 42); } },
        { "-42",         [] (char * d) { return StrPrintfA(d, 64, "%i", -42); } },
        { "+7 7",        [] (char * d) { return StrPrintfA(d, 64, "%+d% d", 7, 7); } },
        { "  -5|-5  |",  [] (char * d) { return StrPrintfA(d, 64, "%4d|%-4d|", -5, -5); } },
        { "-0005",       [] (char * d) { return StrPrintfA(d, 64, "%05d", -5); } },
        { "  005",       [] (char * d) { return Unchecked(d, "%05.3d", 5); } },
        { "",            [] (char * d) { return StrPrintfA(d, 64, "%.0d", 0); } },
        { "-2147483648", [] (char * d) { return StrPrintfA(d, 64, "%d", (int)0x80000000); } },
        { "4294967295",  [] (char * d) { return StrPrintfA(d, 64, "%u", 0xFFFFFFFFu); } },
        { "ff FF 0xff 0XFF 0", [] (char * d) { return StrPrintfA(d, 64, "%x %X %#x %#X %#x", 255, 255, 255, 255, 0); } },
        { "17 021 0",    [] (char * d) { return StrPrintfA(d, 64, "%o %#o %#o", 15, 17, 0); } },
        { "-9223372036854775808 18446744073709551615",
                         [] (char * d) { return StrPrintfA(d, 64, "%lld %llu", (long long)INT64_MIN, (unsigned long long)UINT64_MAX); } },
        { "123456789012", [] (char * d) { return StrPrintfA(d, 64, "%jd", (intmax_t)123456789012LL); } },
        { "65535 -1 255 -1", [] (char * d) { return StrPrintfA(d, 64, "%hu %hd %hhu %hhd", 0xFFFFF, 0xFFFF, 0x1FF, 0xFF); } },
        { "12 -3",       [] (char * d) { return StrPrintfA(d, 64, "%zu %ld", (size_t)12, -3L); } },
        { "   ab|ab   |a",     [] (char * d) { return StrPrintfA(d, 64, "%5s|%-5s|%.1s", "ab", "ab", "ab"); } },
        { "  abc",       [] (char * d) { return StrPrintfA(d, 64, "%*.*s", 5, 3, "abcdef"); } },
        { "x  |",        [] (char * d) { return StrPrintfA(d, 64, "%*c|", -3, 'x'); } },
        { "100%",        [] (char * d) { return StrPrintfA(d, 64, "%d%%", 100); } },
        { "3.14 3.1416e+00 0.5 1e+10", [] (char * d) { return StrPrintfA(d, 64, "%.2f %.4e %g %g", 3.14159, 3.14159, 0.5, 1e10); } },
        { "-003.5 3.5   |+3.5", [] (char * d) { return StrPrintfA(d, 64, "%06.1f %-6.1f|%+.1f", -3.5, 3.5, 3.5); } },
        { "0.000000 1.5", [] (char * d) { return StrPrintfA(d, 64, "%f %.1Lf", 0.0, (long double)1.5); } },
        { "   inf",      [] (char * d) { return StrPrintfA(d, 64, "%06f", 1.0 / 0.0); } },
        { "%y",          [] (char * d) { return Unchecked(d, "%y"); } },
        { "tail %",      [] (char * d) { return Unchecked(d, "tail %"); } },
    };
    for (const Case & c : s_cases) {
        char dst[64];
        int result = c.run(dst);
        EXPECT_STREQ(c.expect, dst) << "case " << (&c - s_cases);
        // None of these texts is truncated, so the returned count must equal the full length.
        EXPECT_EQ((int)strlen(c.expect), result) << "case " << (&c - s_cases);
    }

    // Pointers: upper-case hex digits at the pointer's full width.
    char dst[64];
    StrPrintfA(dst, 64, "%p", (void *)0xABC);
    // There are two digits per pointer byte and "ABC" takes three of them: 2 * 8 - 3 = 13 leading
    // zeros with 8-byte pointers, 5 with 4-byte ones.
    EXPECT_EQ(std::string(2 * sizeof(void *) - 3, '0') + "ABC", dst);

    // %n writes nothing.
    int untouched = 12345;
    StrPrintfA(dst, 64, "ab%n", (int *)&untouched);
    EXPECT_EQ(12345, untouched);
    EXPECT_STREQ("ab", dst);
}

TEST(StrPrintf, WideConversions) {
    wchar_t w[64];
    // The 14 characters are three fields of 4 and two bars: "12  ", "00AB" and "2.50".
    EXPECT_EQ(14, StrPrintf(w, 64, L"%-4d|%04X|%.2f", 12, 0xAB, 2.5));
    EXPECT_STREQ(L"12  |00AB|2.50", w);
    // Precision and width count wide units here, not encoded bytes: two units are kept and three
    // blanks pad them to 5.
    StrPrintf(w, 64, L"%5.2s|", L"\x3042\x3044\x3046");
    EXPECT_STREQ(L"   \x3042\x3044|", w);
}

TEST(StrPrintf, PrecisionBoundsReading) {
    // Not terminated: the precision alone stops the reading.
    const char raw[3] = { 'a', 'b', 'c' };
    char dst[8];
    StrPrintfA(dst, sizeof(dst), "%.3s", raw);
    EXPECT_STREQ("abc", dst);
}

// Formats through a va_list first, then appends the finished line. Passing it as an argument of
// "%s" keeps a '%' in the text from being read as a conversion. The line is cut at 31 characters.
static void AppendV (TArray<char> * a, const char * format, ...) {
    va_list args;
    va_start(args, format);
    char line[32];
    StrPrintfVA(line, sizeof(line), format, args);
    va_end(args);
    StrAppendPrintfA(a, "%s", line);
}

TEST(StrAppendPrintf, GrowsAndKeepsOneTerminator) {
    TArray<wchar_t> a;
    StrAppendPrintf(&a, L"%s=%d", L"x", 1);
    // Count includes the terminator: 3 + 1 = 4. The next append overwrites that terminator and
    // adds its own, so two more characters give 6 and not 7.
    ASSERT_EQ(4u, a.Count());
    EXPECT_STREQ(L"x=1", a.Ptr());
    StrAppendPrintf(&a, L";%s", L"y");
    EXPECT_EQ(6u, a.Count());
    EXPECT_STREQ(L"x=1;y", a.Ptr());

    // Longer than the first work area: the text arrives whole.
    std::wstring big(1000, L'q');
    StrAppendPrintf(&a, L"[%s]", big.c_str());
    // The 1000 letters and two brackets add 1002 elements to the 6 already there, and the old
    // terminator is reused.
    EXPECT_EQ(6u + 1002u, a.Count());
    EXPECT_EQ(L"x=1;y[" + big + L"]", std::wstring(a.Ptr()));

    // An array without a terminator keeps all of its elements.
    TArray<char> n;
    // These two elements have no zero after them, so the append must not treat 'b' as a terminator
    // to overwrite. The result is 2 + 1 digit + 1 terminator = 4.
    n.AddRange("ab", 2);
    StrAppendPrintfA(&n, "%d", 7);
    EXPECT_EQ(4u, n.Count());
    EXPECT_STREQ("ab7", n.Ptr());
    AppendV(&n, "%s%d", "-", 8);
    EXPECT_STREQ("ab7-8", n.Ptr());

    // Empty text on an empty array still gives one terminator.
    TArray<char> e;
    StrAppendPrintfA(&e, "%s", "");
    ASSERT_EQ(1u, e.Count());
    EXPECT_EQ(0, e[0]);
}

//===========================================================================
// Numbers
//===========================================================================
TEST(Str, Numbers) {
    // The used column counts everything passed over, including leading blanks and the sign: two
    // blanks and "-17" give 5. Base 0 takes the base from the prefix, so "010" is 8. When no digit
    // is found, the end pointer stays at the start of the text.
    static const struct Case { const wchar_t * text; int base; int value; unsigned used; } s_cases[] = {
        { L"42",        10,  42,  2 },
        { L"  -17xyz",  10, -17,  5 },
        { L"0x1F",       0,  31,  4 },
        { L"010",        0,   8,  3 },
        { L"ff",        16, 255,  2 },
        { L"zz",        10,   0,  0 },
        { L"2147483648", 10, 0x7FFFFFFF, 10 },   // saturates as strtol does
    };
    for (const Case & c : s_cases) {
        const wchar_t * end = nullptr;
        EXPECT_EQ(c.value, StrToInt(c.text, &end, c.base)) << "case " << (&c - s_cases);
        EXPECT_EQ(c.used, (unsigned)(end - c.text)) << "case " << (&c - s_cases);
    }
    const char * end;
    EXPECT_EQ(-255, StrToIntA("-0xff!", &end, 0));
    EXPECT_EQ('!', *end);
    // This value exceeds the range of int, where StrToInt would saturate, but fits in 32 unsigned
    // bits.
    EXPECT_EQ(0xFFFFFFFFu, StrToUnsigned(L"4294967295", nullptr, 10));
    EXPECT_EQ(0xDEADBEEFu, StrToUnsignedA("DEADBEEF", nullptr, 16));
    const wchar_t * wend;
    EXPECT_FLOAT_EQ(2.5f, StrToFloat(L"2.5e0 rest", &wend));
    EXPECT_EQ(L' ', *wend);
}

//===========================================================================
// Tokenizer
//===========================================================================
static std::wstring Tokens (const wchar_t * text, const wchar_t * delimiters, unsigned dstChars = 64) {
    // Wraps each token in angle brackets, so that an empty token shows as "<>" and differs from no
    // token at all. dstChars must not exceed the 64 elements of token.
    std::wstring out;
    wchar_t token[64];
    const wchar_t * cursor = text;
    // StrTokenize moves the cursor past the token it returns and gives 0 at the end of the text,
    // which ends the loop.
    while (StrTokenize(&cursor, token, dstChars, delimiters))
        out += L"<" + std::wstring(token) + L">";
    return out;
}

TEST(StrTokenize, Splits) {
    // A quote groups words just when it is among the delimiters, so the same text appears twice
    // with different results. With a dstChars of 4 a token keeps three characters and the rest of
    // that token is skipped.
    static const struct Case { const wchar_t * text, * delimiters, * tokens; unsigned dstChars; } s_cases[] = {
        { L"ab \"c d\" e",      L" \"",  L"<ab><c d><e>",     64 },
        { L"",                  L" ",    L"",                 64 },
        { L"   ",               L" ",    L"",                 64 },
        { L"  a,,b ,c  ",       L" ,",   L"<a><b><c>",        64 },
        { L"\"\" x",            L" \"",  L"<><x>",            64 },   // an empty quoted token counts
        { L"\"open to end",     L" \"",  L"<open to end>",    64 },   // a quote left open runs to the end
        { L"a\"b c\"",          L" ",    L"<a\"b><c\">",      64 },   // quote not a delimiter: ordinary
        { L"a\"b c\"",          L" \"",  L"<a><b c>",         64 },   // quote ends an unquoted token
        { L"abcdef gh",         L" ",    L"<abc><gh>",        4 },    // long tokens are cut, not split
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(std::wstring(c.tokens), Tokens(c.text, c.delimiters, c.dstChars)) << "case " << (&c - s_cases);
}

TEST(StrTokenize, SkipAndArray) {
    const wchar_t * cursor = L"one \"two three\" four";
    // With a null destination the token is still consumed, so the next call continues at the
    // quoted one.
    EXPECT_EQ(1, StrTokenize(&cursor, nullptr, 0, L" \""));   // skipped
    TArray<wchar_t> token;
    EXPECT_EQ(1, StrTokenizeArray(&cursor, &token, L" \""));
    EXPECT_STREQ(L"two three", token.Ptr());
    // Nine characters of "two three" and the terminator.
    EXPECT_EQ(10u, token.Count());
    // The array must be empty before each call, otherwise the process exits, as the death test
    // below shows.
    token.Clear();
    EXPECT_EQ(1, StrTokenizeArray(&cursor, &token, L" \""));
    EXPECT_STREQ(L"four", token.Ptr());
    token.Clear();
    EXPECT_EQ(0, StrTokenizeArray(&cursor, &token, L" \""));
    // Even without a token the array receives a terminator, so Ptr() can be read as an empty
    // string.
    EXPECT_EQ(1u, token.Count());
}

TEST(StrTokenizeDeath, ArrayMustBeEmpty) {
    EXPECT_EXIT({
        TArray<wchar_t> token;
        token.Add(L'x');
        const wchar_t * cursor = L"a";
        StrTokenizeArray(&cursor, &token, L" ");
    }, ::testing::ExitedWithCode(1), "destArray->Count");
}

//===========================================================================
// UTF-8
//===========================================================================
TEST(StrUtf8, Encode) {
    // dstBytes includes the terminator. "A\xE9" needs 1 + 2 + 1 = 4 bytes, so with 3 the two-byte
    // character is left out whole and the last byte stays unused.
    static const struct Case { const wchar_t * text; unsigned dstBytes; const char * bytes; } s_cases[] = {
        { L"\x20AC",            3,  "" },                           // three bytes and a terminator do not fit
        { L"\x20AC",            4,  "\xE2\x82\xAC" },
        { L"A\xE9",             4,  "A\xC3\xA9" },
        { L"A\xE9",             3,  "A" },                          // stops before, never splits
        { L"\x7F\x80\x7FF\x800", 16, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80" },
        { L"\xD83D\xDE00",      16, "\xED\xA0\xBD\xED\xB8\x80" },   // halves encoded one by one
        { L"\xFFFF",            16, "\xEF\xBF\xBF" },
        { L"abc",               1,  "" },
    };
    for (const Case & c : s_cases) {
        char dst[17];
        memset(dst, 0x55, sizeof(dst));
        unsigned written = StrToUtf8(dst, c.text, c.dstBytes);
        EXPECT_EQ(Hex(c.bytes), Hex(dst)) << "case " << (&c - s_cases);
        EXPECT_EQ((unsigned)strlen(c.bytes), written) << "case " << (&c - s_cases);
        // The byte just beyond the allowed size must still hold the 0x55 marker. dst has 17
        // elements so that this index stays valid when dstBytes is 16.
        EXPECT_EQ(0x55, (uint8_t)dst[c.dstBytes]) << "wrote past dstBytes, case " << (&c - s_cases);
    }
    char untouched = 'x';
    EXPECT_EQ(0u, StrToUtf8(&untouched, L"abc", 0));
    EXPECT_EQ('x', untouched);

    EXPECT_EQ(1u, StrUtf8Bytes(L""));
    EXPECT_EQ(1u, StrUtf8Bytes(L"abc", 0));
    // The size needed includes the terminator: 1 + 1 + 2 + 3 = 7. The count in the next call
    // limits source units, not bytes.
    EXPECT_EQ(1u + 1 + 2 + 3, StrUtf8Bytes(L"a\xE9\x20AC"));
    EXPECT_EQ(1u + 1 + 2, StrUtf8Bytes(L"a\xE9\x20AC", 2));
}

TEST(StrUtf8, Decode) {
    // The payload bits are joined as they come: E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC, and
    // the overlong C1 81 gives 0x40 + 1 = 'A'. A lead byte takes the next byte even if that is no
    // continuation, so C3 followed by 'A' leaves just 3, the low bits of C3. Lead bytes of
    // four-byte forms are skipped, and their remaining bytes then count as stray.
    static const struct Case { const char * bytes; const wchar_t * text; } s_cases[] = {
        { "\xC3\xA9",                 L"\xE9" },
        { "a\xE2\x82\xAC" "b",        L"a\x20AC" L"b" },
        { "\xED\xA0\xBD\xED\xB8\x80", L"\xD83D\xDE00" },       // separate halves come back
        { "\x80" "a\xBF",             L"a" },                  // stray continuation bytes
        { "\xF0\x9F\x98\x80x",        L"x" },                  // four-byte form: every byte skipped
        { "\xFF\xFE" "z",             L"z" },
        { "\xC1\x81",                 L"A" },                  // overlong 'A' decodes by its bits
        { "\xC0\x80" "a",             L"a" },                  // overlong zero is dropped
        { "\xE0\x80\x80" "a",         L"a" },
        { "\xC3" "A",                 L"\x03" },               // the taken byte adds no bits
        // Cut by the terminator: the partial character is dropped, nothing beyond is read.
        { "ab\xC3",                   L"ab" },
        { "ab\xE2\x82",               L"ab" },
        { "ab\xE2",                   L"ab" },
    };
    for (const Case & c : s_cases) {
        wchar_t dst[16];
        unsigned written = StrFromUtf8(dst, c.bytes, 16);
        EXPECT_EQ(std::wstring(c.text), std::wstring(dst)) << "case " << (&c - s_cases);
        EXPECT_EQ(StrLen(c.text), written) << "case " << (&c - s_cases);
    }
}

TEST(StrUtf8, DecodeStopsAtSourceEnd) {
    // A sequence cut by the terminator, followed by continuation bytes beyond it: a
    // decoder that reads past the terminator would append their bits.
    const char * tails[] = { "\xC3", "\xE2", "\xE2\x82", "\xC0", "\xEF\xBF" };
    for (const char * tail : tails) {
        char buffer[16];
        // Fills the buffer with continuation bytes, so whatever follows the cut sequence looks
        // like its missing part.
        memset(buffer, 0x80, sizeof(buffer));
        memcpy(buffer, "xy", 2);
        // The + 1 copies the terminator, which is the only zero in the buffer.
        memcpy(buffer + 2, tail, strlen(tail) + 1);
        wchar_t dst[8];
        EXPECT_EQ(2u, StrFromUtf8(dst, buffer, 8)) << Hex(tail);
        EXPECT_STREQ(L"xy", dst) << Hex(tail);
    }
}

TEST(StrUtf8, DecodeBoundsOutput) {
    wchar_t dst[4];
    wmemset(dst, L'#', 4);
    // Four characters of two bytes each are offered, but three and the terminator fill dst. The
    // size and the result count wide units, not source bytes.
    EXPECT_EQ(3u, StrFromUtf8(dst, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4));
    EXPECT_STREQ(L"\xE9\xE9\xE9", dst);
    EXPECT_EQ(0u, StrFromUtf8(dst, "abc", 1));
    EXPECT_EQ(0, dst[0]);
    dst[0] = L'#';
    EXPECT_EQ(0u, StrFromUtf8(dst, "abc", 0));
    EXPECT_EQ(L'#', dst[0]);

    // Round trip of every unit below the surrogates.
    std::wstring all;
    // Starts at 1 because a zero unit would end the string early, and stops at 0xD7FF.
    for (unsigned u = 1; u < 0xD800; ++u)
        all += (wchar_t)u;
    // 127 units take one byte, 1920 take two and 53248 take three: 163711 bytes, plus the
    // terminator.
    unsigned bytes = StrUtf8Bytes(all.c_str());
    TArray<char> utf8;
    utf8.SetCount(bytes);
    // The encoder returns the bytes written without the terminator, hence one less than the size
    // that StrUtf8Bytes asked for.
    EXPECT_EQ(bytes - 1, StrToUtf8(utf8.Ptr(), all.c_str(), bytes));
    TArray<wchar_t> back;
    // The + 1 makes room for the terminator. With one element less, the last unit would be cut
    // off.
    back.SetCount((unsigned)all.size() + 1);
    EXPECT_EQ((unsigned)all.size(), StrFromUtf8(back.Ptr(), utf8.Ptr(), back.Count()));
    EXPECT_EQ(all, std::wstring(back.Ptr()));
}

//===========================================================================
// Byte blocks
//===========================================================================
TEST(StrMem, CompareAndFill) {
    // Lengths of 8, 5 and 4 cover whole groups of four bytes and a tail. In the 01 00 00 00 row
    // the first byte decides, giving 1, whereas little-endian words would compare 1 with
    // 0x02000000 and give -1.
    static const struct Case { const char * a, * b; size_t bytes; int sign; } s_cases[] = {
        { "abcdefgh",  "abcdefgh",  8,  0 },
        { "abcdefgh",  "abcdefgx",  8, -1 },
        { "abcdefgh",  "abcXefgh",  8,  1 },     // in the first group
        { "abcd\x80",  "abcd\x01",  5,  1 },     // bytes compare unsigned, in the tail
        { "\x01\x00\x00\x00", "\x00\x00\x00\x02", 4, 1 },   // not as a little-endian word
        { "abc",       "xyz",       0,  0 },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.sign, Sign(MemCmp(c.a, c.b, c.bytes))) << "case " << (&c - s_cases);

    uint8_t block[10];
    MemSet(block, 0xAB, sizeof(block));
    EXPECT_EQ(0xAB, block[9]);
    // Clears elements 2 to 4, so element 5 is the first one that must keep 0xAB.
    MemZero(block + 2, 3);
    EXPECT_EQ(0, block[4]);
    EXPECT_EQ(0xAB, block[5]);
    uint8_t other[10];
    MemCopy(other, block, sizeof(block));
    EXPECT_EQ(0, MemCmp(other, block, sizeof(block)));
    // Source and destination overlap by eight bytes. Element 5 must receive the old element 4,
    // which is 0. A plain forward copy would spread the 0xAB of element 0 over the whole block.
    MemMove(block + 1, block, 9);
    EXPECT_EQ(0xAB, block[1]);
    EXPECT_EQ(0, block[5]);

    // The wipe for secrets clears exactly its range.
    MemSet(block, 0xCD, sizeof(block));
    // Clears elements 3 to 8. The 0xCD on both sides shows that neither end is overrun.
    MemZeroSecure(block + 3, 6);
    const uint8_t wiped[10] = { 0xCD, 0xCD, 0xCD, 0, 0, 0, 0, 0, 0, 0xCD };
    EXPECT_EQ(0, MemCmp(wiped, block, sizeof(block)));
}

// The source covers elements 0 to 3 and the destination 1 to 4. MemCopy ends the process with code
// 1 on such ranges, so overlapping moves have to use MemMove.
TEST(StrMemDeath, CopyRejectsOverlap) {
    EXPECT_EXIT({
        char block[8] = "abcdefg";
        MemCopy(block + 1, block, 4);
    }, ::testing::ExitedWithCode(1), "source");
}
