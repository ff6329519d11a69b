// Building coded strings: values, segments with their parameters, concatenation and
// the filtering of player references.
#include <cstdarg>
#include "engine/text/textint.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// One past the final word, which is the value Validate returns when the whole buffer is a valid
// coded string.
const wchar_t * Term (const TArray<wchar_t> & buffer) {
    return buffer.Ptr() + buffer.Count();
}

void ValidateStrict (const TArray<wchar_t> & buffer) {
    ASSERT(CParser::Validate(buffer.Ptr(), Term(buffer), true) == Term(buffer));
}

// Turns the final word of a non-empty target into the join of a further segment.
void OpenAppend (TArray<wchar_t> * buffer) {
    if (!buffer->Count())
        return;
    // Between this and CloseAppend the buffer is not a valid coded string, so the two are used as
    // a pair.
    ASSERT(buffer->Last() == TERM_FINAL);
    buffer->Last() = CONCAT_CODED;
}

void CloseAppend (TArray<wchar_t> * buffer) {
    ASSERT(buffer->Count());
    // These catch a buffer closed twice, or a join opened with no segment written after it.
    ASSERT(buffer->Last() != TERM_FINAL);
    ASSERT(buffer->Last() != CONCAT_CODED);
    ASSERT(buffer->Last() != CONCAT_LITERAL);
    buffer->Add(TERM_FINAL);
}

TextId CheckEncrypted (TextId id) {
    TextContext * context = TextGetContext();
    // An id marked as encrypted is replaced by 0, so the coded string stays well formed but names
    // another string. Without a table, or for ids beyond the count, the id passes unchanged.
    if (context->encrypted.WordCount() && id < context->strCount && context->encrypted.Test(id)) {
        LogMsg(2, "Text: Encoding encrypted string (%u). Check this string's security field.", id);
        return 0;
    }
    return id;
}

// The arguments are pairs of a parameter code and its value, ended by a code of 0. The code alone
// decides the type read: a string, a coded string, or an unsigned for all others. A value of
// another type, or a missing 0, would make every later read go wrong.
void WriteParams (TArray<wchar_t> * buffer, va_list args) {
    for (;;) {
        unsigned code = va_arg(args, unsigned);
        if (!code)
            break;
        buffer->Add((wchar_t)(WORD_VALUE_BASE + code));
        if (IsParamString(code)) {
            const wchar_t * string = va_arg(args, const wchar_t *);
            ASSERT(string);
            for (; *string; ++string) {
                // Control characters would end the literal or break the string: a
                // server's error text or a chat tag may hold them.
                if (*string < STRING_CHAR_FIRST)
                    continue;
                // Brackets and the backslash have a meaning inside a literal, so they are escaped:
                // a[b] is written as a\[b\].
                if (*string == L'[' || *string == L'\\' || *string == L']')
                    buffer->Add(L'\\');
                buffer->Add(*string);
            }
            buffer->Add(TERM_INTERMEDIATE);
        }
        else if (IsParamSegment(code)) {
            const CodedString * coded = va_arg(args, const CodedString *);
            ASSERT(coded);
            // The nested string goes in without its final word; the intermediate terminator takes
            // its place, so the outer string does not end here.
            buffer->AddRange(coded, StrLen(coded));
            buffer->Add(TERM_INTERMEDIATE);
        }
        else
            TextWriteValue(buffer, va_arg(args, unsigned));
    }
}

// Adds one segment to the buffer: joined to what is there, or alone if it is empty. The pointer
// returned is the buffer's own and must be fetched again after the buffer changes.
const CodedString * EncodeV (TArray<wchar_t> * buffer, TextId id, va_list args) {
    OpenAppend(buffer);
    TextWriteValue(buffer, CheckEncrypted(id));
    WriteParams(buffer, args);
    CloseAppend(buffer);
    ValidateStrict(*buffer);
    return buffer->Ptr();
}

const CodedString * Encode (TArray<wchar_t> * buffer, TextId id, ...) {
    va_list args;
    va_start(args, id);
    EncodeV(buffer, id, args);
    va_end(args);
    return buffer->Ptr();
}

// coded must not be the target's own text, because OpenAppend overwrites the final word that
// StrLen looks for.
void AppendCoded (TArray<wchar_t> * buffer, const CodedString coded[]) {
    ASSERT(coded);
    ASSERT(coded[0]);
    ASSERT(CParser::Validate(coded, coded + StrLen(coded) + 1, true));
    OpenAppend(buffer);
    buffer->AddRange(coded, StrLen(coded));
    CloseAppend(buffer);
}

// A fresh buffer holding existing, validated; an empty existing leaves it empty, so
// that what is appended stands alone.
TArray<wchar_t> * CopyExisting (const CodedString existing[]) {
    ASSERT(existing);
    TArray<wchar_t> * buffer = TextGetBuffer();
    if (existing[0]) {
        const wchar_t * existingTerm = existing + StrLen(existing) + 1;
        ASSERT(!existing[0] || (CParser::Validate(existing, existingTerm, true) == existingTerm));
        buffer->AddRange(existing, (unsigned)(existingTerm - existing));
    }
    return buffer;
}

} // namespace

// Writes the digits most significant first, with WORD_BIT_MORE on all but the last. For 2 *
// WORD_VALUE_RADIX + 3 that is the word for 2 with the bit set, then the word for 3. The offset
// WORD_VALUE_BASE keeps digits apart from the terminators and joins.
void TextWriteValue (TArray<wchar_t> * out, uint64_t value) {
    // Sixteen digits are enough for 64 bits with any radix of 16 or more.
    wchar_t digits[16];
    unsigned count = 0;
    // Runs at least once, so that 0 is written as one word.
    do {
        digits[count++] = (wchar_t)(value % WORD_VALUE_RADIX + WORD_VALUE_BASE);
        value /= WORD_VALUE_RADIX;
    } while (value);
    while (count > 1)
        out->Add((wchar_t)(digits[--count] | WORD_BIT_MORE));
    out->Add(digits[0]);
}

// The result lies in a pooled buffer and holds until TextRecycleBuffers; a caller that keeps it
// longer must copy it. The parameters must end with a 0.
const CodedString * TextEncode (TextId id, ...) {
    va_list args;
    va_start(args, id);
    const CodedString * result = EncodeV(TextGetBuffer(), id, args);
    va_end(args);
    return result;
}

const CodedString * TextFromId (TextId id) {
    // The 0 is the code that ends the parameter list.
    return Encode(TextGetBuffer(), id, 0);
}

const CodedString * TextEncodeCoded (const CodedString coded[], ...) {
    ASSERT(coded);
    ASSERT(coded[0]);
    TArray<wchar_t> * buffer = TextGetBuffer();
    // Only the leading id and key are taken over, word for word; whatever follows them in coded is
    // left out and replaced by the parameters given here.
    const wchar_t * data = coded;
    for (unsigned value = 0; value < 2; ++value) {
        // The id, then the key value when the next word says one follows.
        if (value && !(*data & WORD_BIT_MORE))
            break;
        for (;;) {
            ASSERT((*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
            buffer->Add(*data);
            if (!(*data++ & WORD_BIT_MORE))
                break;
        }
    }
    va_list args;
    va_start(args, coded);
    WriteParams(buffer, args);
    va_end(args);
    CloseAppend(buffer);
    ValidateStrict(*buffer);
    return buffer->Ptr();
}

const CodedString * TextEncodeToBufferV (TArray<wchar_t> * buffer, TextId id, ...) {
    // The old content is dropped first, so no parameter may point into this buffer.
    buffer->SetCount(0);
    va_list args;
    va_start(args, id);
    EncodeV(buffer, id, args);
    va_end(args);
    return buffer->Ptr();
}

const CodedString * TextEncodeToBuffer (TArray<wchar_t> * buffer, TextId id) {
    buffer->SetCount(0);
    return Encode(buffer, id, 0);
}

// The buffer must be empty or hold a complete coded string; the new segment is joined after it.
const CodedString * TextAppendEncode (TArray<wchar_t> * buffer, TextId id, ...) {
    if (buffer->Count())
        ValidateStrict(*buffer);
    va_list args;
    va_start(args, id);
    EncodeV(buffer, id, args);
    va_end(args);
    return buffer->Ptr();
}

// The caller starts and ends args, and must not read further from it after the call.
const CodedString * TextAppendEncodeV (TArray<wchar_t> * buffer, TextId id, va_list args) {
    if (buffer->Count())
        ValidateStrict(*buffer);
    return EncodeV(buffer, id, args);
}

const CodedString * TextAppendId (TArray<wchar_t> * buffer, TextId id) {
    if (buffer->Count())
        ValidateStrict(*buffer);
    return Encode(buffer, id, 0);
}

const CodedString * TextAppendCoded (TArray<wchar_t> * buffer, const CodedString coded[]) {
    AppendCoded(buffer, coded);
    return buffer->Ptr();
}

// Works on a copy, so existing is unchanged and may be empty.
const CodedString * TextConcatEncode (const CodedString existing[], TextId id, ...) {
    TArray<wchar_t> * buffer = CopyExisting(existing);
    va_list args;
    va_start(args, id);
    EncodeV(buffer, id, args);
    va_end(args);
    return buffer->Ptr();
}

const CodedString * TextConcatId (const CodedString existing[], TextId id) {
    return Encode(CopyExisting(existing), id, 0);
}

// Unlike existing, coded may not be empty.
const CodedString * TextConcat (const CodedString existing[], const CodedString coded[]) {
    TArray<wchar_t> * buffer = CopyExisting(existing);
    AppendCoded(buffer, coded);
    return buffer->Ptr();
}

const CodedString * TextFilterParams (const CodedString coded[], unsigned first, unsigned last, TextFilterFunc lookup) {
    ASSERT(coded);
    ASSERT(coded[0]);
    const wchar_t * term = coded + StrLen(coded) + 1;
    ASSERT(CParser::Validate(coded, term, true) == term);
    TArray<wchar_t> * buffer = TextGetBuffer();
    CParser::FilterParams(coded, term, first, last, lookup, buffer);
    // Filtering may leave something that no longer validates. The result is then the coded form of
    // id 0, so the caller always gets a string that can be decoded or joined.
    if (CParser::Validate(buffer->Ptr(), Term(*buffer), false) != Term(*buffer)) {
        buffer->SetCount(0);
        buffer->Add((wchar_t)WORD_VALUE_BASE);
        buffer->Add(TERM_FINAL);
    }
    return buffer->Ptr();
}

bool TextValidateCoded (const wchar_t text[]) {
    // Null and empty text fail here, as does text whose first word cannot begin an id. This
    // reports false where the encoders assert, so it suits strings from outside.
    if (!text || (unsigned)(text[0] & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
        return false;
    const wchar_t * term = text + StrLen(text) + 1;
    return CParser::Validate(text, term, false) == term;
}
