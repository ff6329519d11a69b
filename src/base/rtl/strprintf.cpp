// The printf family. The formatter is our own so that %s and %S mean the same on
// every C runtime flavour: a string of the format's own width for %s, of the other
// width for %S. Floating-point conversions are handed to the runtime's C99 formatter
// one value at a time; everything else is done here.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include "base/rtl/str.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"

namespace {

// Collects output: keeps what fits in cap characters and counts everything.
template <class C>
struct Sink {
    C *      dst;
    unsigned cap;
    unsigned len;

    void Put (unsigned ch) {
        if (len < cap)
            dst[len] = (C)ch;
        ++len;
    }
    void Repeat (unsigned ch, unsigned n) {
        for (; n; --n)
            Put(ch);
    }
};

// A character of either width as the output width sees it. Narrow bytes widen as
// Latin-1; wide units that a byte cannot hold become '?'.
template <class C> inline unsigned OutChar (wchar_t ch);
template <> inline unsigned OutChar<wchar_t> (wchar_t ch) { return (uint16_t)ch; }
template <> inline unsigned OutChar<char> (wchar_t ch)    { return (uint16_t)ch < 0x100 ? (uint16_t)ch : '?'; }
template <class C> inline unsigned OutChar (char ch)      { return (uint8_t)ch; }

struct Field {
    bool     left;
    bool     plus;
    bool     space;
    bool     alt;
    bool     zero;
    unsigned width;
    int      precision;   // -1: none
};

template <class C>
void PadOpen (Sink<C> * out, const Field & field, unsigned chars) {
    if (!field.left && chars < field.width)
        out->Repeat(' ', field.width - chars);
}

template <class C>
void PadClose (Sink<C> * out, const Field & field, unsigned chars) {
    if (field.left && chars < field.width)
        out->Repeat(' ', field.width - chars);
}

template <class C, class S>
void PutString (Sink<C> * out, const Field & field, const S * s) {
    static const char s_null[] = "(null)";
    if (!s) {
        PutString<C, char>(out, field, s_null);
        return;
    }
    // The precision bounds the reading too: the text need not be terminated.
    unsigned chars = 0;
    unsigned limit = field.precision < 0 ? (unsigned)-1 : (unsigned)field.precision;
    while (chars < limit && s[chars])
        ++chars;
    PadOpen(out, field, chars);
    for (unsigned i = 0; i < chars; ++i)
        out->Put(OutChar<C>(s[i]));
    PadClose(out, field, chars);
}

template <class C>
void PutInteger (Sink<C> * out, Field field, uint64_t magnitude, bool negative, bool isSigned, unsigned base, bool upper) {
    const char * digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    unsigned count = 0;
    for (uint64_t v = magnitude; v; v /= base)
        digits[count++] = digitSet[v % base];

    unsigned minDigits = field.precision < 0 ? 1 : (unsigned)field.precision;
    if (minDigits < count)
        minDigits = count;
    // The alternate octal form shows a leading zero, also for the value 0.
    if (field.alt && base == 8 && minDigits == count)
        ++minDigits;

    char prefix[2];
    unsigned prefixChars = 0;
    if (isSigned) {
        if (negative)
            prefix[prefixChars++] = '-';
        else if (field.plus)
            prefix[prefixChars++] = '+';
        else if (field.space)
            prefix[prefixChars++] = ' ';
    }
    else if (field.alt && base == 16 && magnitude) {
        prefix[prefixChars++] = '0';
        prefix[prefixChars++] = upper ? 'X' : 'x';
    }

    unsigned body = prefixChars + minDigits;
    // Zero padding widens the digits; a precision switches it off, as in C.
    if (field.zero && !field.left && field.precision < 0 && body < field.width) {
        minDigits += field.width - body;
        body = field.width;
    }
    PadOpen(out, field, body);
    for (unsigned i = 0; i < prefixChars; ++i)
        out->Put((uint8_t)prefix[i]);
    out->Repeat('0', minDigits - count);
    while (count)
        out->Put((uint8_t)digits[--count]);
    PadClose(out, field, body);
}

template <class C>
void PutFloat (Sink<C> * out, const Field & field, char conv, long double value) {
    // The runtime's C99 formatter makes the digits; width and padding are done here so
    // that the scratch buffer only ever holds the number itself.
    char format[16];
    unsigned f = 0;
    format[f++] = '%';
    if (field.plus)  format[f++] = '+';
    if (field.space) format[f++] = ' ';
    if (field.alt)   format[f++] = '#';
    format[f++] = '.';
    format[f++] = '*';
    format[f++] = 'L';
    format[f++] = conv;
    format[f] = 0;

    // The largest double printed with %f has 309 digits before the point.
    const int MAX_PRECISION = 128;
    int precision = field.precision;
    if (precision > MAX_PRECISION)
        precision = MAX_PRECISION;
    char text[512];
    int chars = __mingw_snprintf(text, sizeof(text), format, precision, value);
    if (chars < 0)
        chars = 0;
    if (chars >= (int)sizeof(text))
        chars = sizeof(text) - 1;

    unsigned body = (unsigned)chars;
    unsigned signChars = 0;
    if (chars && (text[0] == '-' || text[0] == '+' || text[0] == ' '))
        signChars = 1;
    if (chars > (int)signChars + 1 && text[signChars] == '0' && (text[signChars + 1] == 'x' || text[signChars + 1] == 'X'))
        signChars += 2;
    bool finite = (text[signChars] >= '0' && text[signChars] <= '9') || text[signChars] == '.';
    unsigned zeros = 0;
    if (field.zero && !field.left && finite && body < field.width)
        zeros = field.width - body;

    PadOpen(out, field, body + zeros);
    for (unsigned i = 0; i < signChars; ++i)
        out->Put((uint8_t)text[i]);
    out->Repeat('0', zeros);
    for (unsigned i = signChars; i < body; ++i)
        out->Put((uint8_t)text[i]);
    PadClose(out, field, body + zeros);
}

enum ESize { SIZE_DEFAULT, SIZE_CHAR, SIZE_SHORT, SIZE_LONG, SIZE_LONGLONG, SIZE_PTR, SIZE_LONGDOUBLE };

template <class C>
unsigned ReadNumber (const C ** cursor) {
    unsigned value = 0;
    const C * p = *cursor;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value < 100000000)
            value = value * 10 + (unsigned)(*p - '0');
    }
    *cursor = p;
    return value;
}

// The flags, width and precision after the '%'; a '*' takes its value from the arguments.
template <class C>
inline Field ReadField (const C ** cursor, va_list * args) {
    const C * p = *cursor;
    Field field = {};
    field.precision = -1;
    for (;; ++p) {
        if (*p == '-')      field.left = true;
        else if (*p == '+') field.plus = true;
        else if (*p == ' ') field.space = true;
        else if (*p == '#') field.alt = true;
        else if (*p == '0') field.zero = true;
        else break;
    }
    if (*p == '*') {
        int width = va_arg(*args, int);
        if (width < 0) {
            field.left = true;
            width = -width;
        }
        field.width = (unsigned)width;
        ++p;
    }
    else {
        field.width = ReadNumber(&p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            int precision = va_arg(*args, int);
            field.precision = precision < 0 ? -1 : precision;
            ++p;
        }
        else {
            field.precision = (int)ReadNumber(&p);
        }
    }
    *cursor = p;
    return field;
}

// The length modifier: the argument's size, and whether it names the narrow or the wide width.
template <class C>
inline ESize ReadSize (const C ** cursor, bool * explicitNarrow, bool * explicitWide) {
    const C * p = *cursor;
    ESize size = SIZE_DEFAULT;
    *explicitNarrow = false;
    *explicitWide = false;
    switch (*p) {
        case 'h':
            ++p;
            if (*p == 'h') {
                ++p;
                size = SIZE_CHAR;
            }
            else {
                size = SIZE_SHORT;
            }
            *explicitNarrow = true;
            break;
        case 'l':
            ++p;
            if (*p == 'l') {
                ++p;
                size = SIZE_LONGLONG;
            }
            else {
                size = SIZE_LONG;
                *explicitWide = true;
            }
            break;
        case 'w':
            ++p;
            *explicitWide = true;
            break;
        case 'L':
            ++p;
            size = SIZE_LONGDOUBLE;
            break;
        case 'j':
            ++p;
            size = SIZE_LONGLONG;
            break;
        case 'z':
        case 't':
            ++p;
            size = SIZE_PTR;
            break;
        case 'I':
            if (p[1] == '6' && p[2] == '4') {
                p += 3;
                size = SIZE_LONGLONG;
            }
            else if (p[1] == '3' && p[2] == '2') {
                p += 3;
                size = SIZE_LONG;
            }
            else {
                ++p;
                size = SIZE_PTR;
            }
            break;
        default:
            break;
    }
    *cursor = p;
    return size;
}

// A signed integer argument of the modifier's size, widened.
inline int64_t SignedArg (ESize size, va_list * args) {
    switch (size) {
        case SIZE_CHAR:     return (signed char)va_arg(*args, int);
        case SIZE_SHORT:    return (short)va_arg(*args, int);
        case SIZE_LONG:     return va_arg(*args, long);
        case SIZE_LONGLONG: return va_arg(*args, long long);
        case SIZE_PTR:      return va_arg(*args, intptr_t);
        default:            return va_arg(*args, int);
    }
}

// An unsigned integer argument of the modifier's size, widened.
inline uint64_t UnsignedArg (ESize size, va_list * args) {
    switch (size) {
        case SIZE_CHAR:     return (unsigned char)va_arg(*args, unsigned);
        case SIZE_SHORT:    return (unsigned short)va_arg(*args, unsigned);
        case SIZE_LONG:     return va_arg(*args, unsigned long);
        case SIZE_LONGLONG: return va_arg(*args, unsigned long long);
        case SIZE_PTR:      return va_arg(*args, uintptr_t);
        default:            return va_arg(*args, unsigned);
    }
}

// Formats into out; returns nothing, out->len is the full length of the text.
template <class C>
void Format (Sink<C> * out, const C format[], va_list args) {
    // The width a plain %s or %c has in this format: its own.
    const bool wideFormat = sizeof(C) == sizeof(wchar_t);
    const C * p = format;
    while (*p) {
        if (*p != '%') {
            out->Put(OutChar<C>(*p++));
            continue;
        }
        const C * start = p++;

        const Field field = ReadField(&p, &args);
        bool explicitNarrow, explicitWide;
        const ESize size = ReadSize(&p, &explicitNarrow, &explicitWide);

        const C conv = *p;
        if (!conv) {
            // A format that ends inside a conversion is shown as written.
            for (; start < p; ++start)
                out->Put(OutChar<C>(*start));
            break;
        }
        ++p;

        switch (conv) {
            case 'd':
            case 'i': {
                const int64_t value = SignedArg(size, &args);
                uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
                PutInteger(out, field, magnitude, value < 0, true, 10, false);
                break;
            }

            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                const uint64_t value = UnsignedArg(size, &args);
                unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
                PutInteger(out, field, value, false, false, base, conv == 'X');
                break;
            }

            case 'p': {
                // Upper-case digits, zero-filled to the pointer's width.
                Field pointer = field;
                pointer.precision = (int)(2 * sizeof(void *));
                pointer.alt = false;
                PutInteger(out, pointer, (uintptr_t)va_arg(args, void *), false, false, 16, true);
                break;
            }

            case 'c':
            case 'C': {
                bool wide = explicitWide || (!explicitNarrow && (conv == 'c') == wideFormat);
                unsigned ch = wide ? OutChar<C>((wchar_t)va_arg(args, int)) : OutChar<C>((char)va_arg(args, int));
                PadOpen(out, field, 1);
                out->Put(ch);
                PadClose(out, field, 1);
                break;
            }

            case 's':
            case 'S': {
                bool wide = explicitWide || (!explicitNarrow && (conv == 's') == wideFormat);
                if (wide)
                    PutString(out, field, va_arg(args, const wchar_t *));
                else
                    PutString(out, field, va_arg(args, const char *));
                break;
            }

            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                long double value = size == SIZE_LONGDOUBLE ? va_arg(args, long double) : va_arg(args, double);
                PutFloat(out, field, (char)conv, value);
                break;
            }

            case 'n':
                // Formats never write through their arguments.
                (void)va_arg(args, void *);
                break;

            case '%':
                out->Put('%');
                break;

            default:
                // An unknown conversion is shown as written and takes no argument.
                for (; start < p; ++start)
                    out->Put(OutChar<C>(*start));
                break;
        }
    }
}

template <class C>
int PrintfV (C dst[], unsigned dstChars, const C format[], va_list args) {
    if (!dstChars)
        return 0;
    ASSERT(dst && format);
    Sink<C> out = { dst, dstChars - 1, 0 };
    Format(&out, format, args);
    unsigned written = out.len < out.cap ? out.len : out.cap;
    dst[written] = 0;
    return (int)written;
}

template <class C>
void AppendPrintfV (TArray<C> * array, const C format[], va_list args) {
    ASSERT(array && format);
    if (array->Count() && !array->Last())
        array->Pop();
    const unsigned count = array->Count();

    // The work area starts at 128 characters and doubles until the text fits.
    unsigned area = 128;
    for (;;) {
        array->SetCountGrow(count + area, count + area);
        va_list copy;
        va_copy(copy, args);
        Sink<C> out = { array->Ptr() + count, area - 1, 0 };
        Format(&out, format, copy);
        va_end(copy);
        if (out.len <= area - 1) {
            array->Ptr()[count + out.len] = 0;
            array->SetCount(count + out.len + 1);
            break;
        }
        while (area - 1 < out.len)
            area *= 2;
    }
    if (!(count <= array->Count()))
        ErrAssert("count <= this->m_count", __FILE__, __LINE__);
    if (!array->Count())
        ErrAssert("m_count", __FILE__, __LINE__);
    if (array->Last())
        ErrAssert("!*dest->Top()", __FILE__, __LINE__);
}

} // namespace

int StrPrintfV (wchar_t dst[], unsigned dstChars, const wchar_t format[], va_list args) {
    return PrintfV(dst, dstChars, format, args);
}

int StrPrintfVA (char dst[], unsigned dstChars, const char format[], va_list args) {
    return PrintfV(dst, dstChars, format, args);
}

int StrPrintf (wchar_t dst[], unsigned dstChars, const wchar_t format[], ...) {
    va_list args;
    va_start(args, format);
    int result = PrintfV(dst, dstChars, format, args);
    va_end(args);
    return result;
}

int StrPrintfA (char dst[], unsigned dstChars, const char format[], ...) {
    va_list args;
    va_start(args, format);
    int result = PrintfV(dst, dstChars, format, args);
    va_end(args);
    return result;
}

void StrAppendPrintf (TArray<wchar_t> * array, const wchar_t format[], ...) {
    va_list args;
    va_start(args, format);
    AppendPrintfV(array, format, args);
    va_end(args);
}

void StrAppendPrintfA (TArray<char> * array, const char format[], ...) {
    va_list args;
    va_start(args, format);
    AppendPrintfV(array, format, args);
    va_end(args);
}
