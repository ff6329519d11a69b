// The coded-string parser: validation, and the walks of the decoder and the filter
// over strings that have passed validation.
#include "engine/text/textint.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

//===========================================================================
// Validation
//===========================================================================
class CValidator {
public:
    CValidator (const wchar_t term[], bool strict) : m_term(term), m_strict(strict) {}
    // Returns the position after the list's terminator, or null when a rule is broken. List,
    // Segment, Value and Literal all pass that null up unchanged, so each caller tests it before
    // reading on.
    const wchar_t * List (const wchar_t * data, unsigned depth);
private:
    const wchar_t * Segment (const wchar_t * data, unsigned depth);
    const wchar_t * Value (const wchar_t * data);
    const wchar_t * Literal (const wchar_t * data);
    const wchar_t * Fail (const char rule[], int line);

    // One past the last word that may be read. Every read in the validator is preceded by a
    // comparison with it.
    const wchar_t * m_term;
    bool            m_strict;
};

// Hands Fail the text of the broken condition and its line, then returns Fail's result. It
// therefore fits only members of CValidator that return a word pointer.
#define TEXT_CHECK(expr) do { if (!(expr)) return Fail(#expr, __LINE__); } while (0)

// Without strict, a broken rule just becomes null, for strings that may legitimately be bad. With
// strict it is treated as a program error: the words under validation and the current substitute
// text are logged before the assertion.
const wchar_t * CValidator::Fail (const char rule[], int line) {
    if (!m_strict)
        return nullptr;
    TextContext * context = TextGetContext();
    LogMsg(2, "Text parser data string:");
    // Validate stores these two pointers for the length of its run, which is how the whole string
    // can be logged here although the validator only knows its end.
    if (context->parserDebugDataStart)
        TextLogWords(context->parserDebugDataStart, (unsigned)(context->parserDebugDataTerm - context->parserDebugDataStart));
    LogMsg(2, "");
    if (context->substituteText) {
        LogMsg(2, "Text parser substitute string %u:", context->substituteId);
        TextLogWords(context->substituteText, StrLen(context->substituteText));
        LogMsg(2, "");
    }
    ErrAssert(rule, __FILE__, line);
}

const wchar_t * CValidator::Value (const wchar_t * data) {
    for (;;) {
        TEXT_CHECK(data < m_term);
        // The continuation bit is masked off first. Otherwise a reserved word with that bit set
        // would look large enough to be a value word.
        TEXT_CHECK((*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
        if (!(*data++ & WORD_BIT_MORE))
            return data;
    }
}

const wchar_t * CValidator::Literal (const wchar_t * data) {
    for (;;) {
        TEXT_CHECK(data < m_term);
        // The terminator is let through by name because it need not lie in the character range. A
        // literal with no characters, just the terminator, is accepted.
        TEXT_CHECK((*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST));
        if (*data++ == TERM_INTERMEDIATE)
            return data;
    }
}

// Checks an id, an optional key and then parameters, each a code word followed by its value. It
// stops in front of the word that ends the segment and leaves that word to List.
const wchar_t * CValidator::Segment (const wchar_t * data, unsigned depth) {
    if (!(data = Value(data)))
        return nullptr;
    TEXT_CHECK(data < m_term);
    // A key is recognised by the continuation bit on its first word, so it takes at least two
    // words. A small key needs a leading zero digit: digits 0 and 5 read as 5. A lone word without
    // the bit would be taken for a parameter code.
    if (*data & WORD_BIT_MORE) {
        if (!(data = Value(data)))
            return nullptr;
    }
    for (;;) {
        TEXT_CHECK(data < m_term);
        // Anything above CONCAT_LITERAL here must be a parameter code. That is why a coded segment
        // directly after another needs CONCAT_CODED in front: its id would otherwise be read as a
        // parameter.
        if (*data <= CONCAT_LITERAL)
            return data;
        TEXT_CHECK(IsParam(*data));
        unsigned code = *data++ - WORD_VALUE_BASE;
        if (IsParamSegment(code)) {
            // The nesting bound guards against outside strings; the program may nest a
            // string that came in at the bound once more, and the decode refuses it.
            if (!m_strict && depth >= TEXT_NEST_MAX)
                return nullptr;
            data = List(data, depth + 1);
        }
        else if (IsParamString(code))
            data = Literal(data);
        else {
            TEXT_CHECK(IsParamNumeric(code));
            data = Value(data);
        }
        if (!data)
            return nullptr;
    }
}

// Validate starts the outermost list at depth 1, and a list inside a segment parameter gets one
// more than the list around it. Segment and List call each other, so the depth is also the measure
// of recursion.
const wchar_t * CValidator::List (const wchar_t * data, unsigned depth) {
    for (;;) {
        TEXT_CHECK(data < m_term);
        switch (*data) {
            case TERM_INTERMEDIATE:
                TEXT_CHECK(data + 1 < m_term);
                return data + 1;
            case TERM_FINAL:
                // The final terminator must be the very last word. Inside a nested list this
                // returns m_term to Segment, whose next bounds check fails, so a nested list can
                // only end with TERM_INTERMEDIATE.
                TEXT_CHECK(data + 1 == m_term);
                return m_term;
            case CONCAT_LITERAL:
                data = Literal(data + 1);
                break;
            case CONCAT_CODED:
                ++data;
                // A join word promises a coded segment, so the next word must exist and be a value
                // word before Segment is entered.
                TEXT_CHECK(data < m_term);
                TEXT_CHECK((*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
                data = Segment(data, depth);
                break;
            default:
                TEXT_CHECK((*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
                data = Segment(data, depth);
                break;
        }
        if (!data)
            return nullptr;
    }
}

//===========================================================================
// Walks over validated strings
//===========================================================================
const wchar_t * SkipList (const wchar_t * data);

// Reads digits from the most significant down and moves the cursor past the last one. With radix
// R, the digits 1, 2, 3 give ((1 * R) + 2) * R + 3. There is no bounds check: the words must have
// passed Validate.
uint64_t ReadValue (const wchar_t ** cursor) {
    const wchar_t * data = *cursor;
    uint64_t value = 0;
    while (*data & WORD_BIT_MORE)
        value = (value + ((*data++ & ~WORD_BIT_MORE) - WORD_VALUE_BASE)) * WORD_VALUE_RADIX;
    value += *data++ - WORD_VALUE_BASE;
    *cursor = data;
    return value;
}

// Relies on validation having found the terminator; it would run on without end in an unchecked
// string.
const wchar_t * SkipLiteral (const wchar_t * data) {
    while (*data != TERM_INTERMEDIATE)
        ++data;
    return data + 1;
}

// One coded segment: its id, key value and parameters.
struct SegmentParam {
    unsigned        code;
    const wchar_t * value;   // first word of the value
    const wchar_t * end;     // one past its last word (the literal's or list's terminator included)
};
const unsigned SEGMENT_PARAMS_MAX = 64;   // more are read but not used for placeholders

// A view into the string, not a copy: its pointers hold only while the words they point to stay in
// place. One of these sits on the stack for each level of a walk, so its size counts in recursion.
struct Segment {
    const wchar_t * start;
    TextId          id;
    uint64_t        key;
    const wchar_t * keyEnd;   // end of id and key words
    SegmentParam    params[SEGMENT_PARAMS_MAX];
    unsigned        paramCount;
    const wchar_t * end;
};

// Expects data at the id word, after any join word. Nested lists are stepped over through
// SkipList, which comes back here for the segments inside them.
void ReadSegment (const wchar_t * data, Segment * seg) {
    seg->start = data;
    seg->id = (TextId)ReadValue(&data);
    seg->key = 0;
    if (*data & WORD_BIT_MORE)
        seg->key = ReadValue(&data);
    seg->keyEnd = data;
    seg->paramCount = 0;
    while (*data > CONCAT_LITERAL) {
        SegmentParam param;
        param.code = *data++ - WORD_VALUE_BASE;
        param.value = data;
        if (IsParamSegment(param.code))
            data = SkipList(data);
        else if (IsParamString(param.code))
            data = SkipLiteral(data);
        else
            ReadValue(&data);
        param.end = data;
        // A parameter beyond the table has already been stepped over, so seg->end stays right even
        // when it is not recorded.
        if (seg->paramCount < SEGMENT_PARAMS_MAX)
            seg->params[seg->paramCount++] = param;
    }
    seg->end = data;
}

// Whether a list (up to its terminator) holds a coded segment.
bool ListHasCoded (const wchar_t * data) {
    for (;;) {
        switch (*data) {
            case TERM_INTERMEDIATE:
            case TERM_FINAL:
                return false;
            case CONCAT_LITERAL:
                data = SkipLiteral(data + 1);
                break;
            // A join word also lands here, and counts as coded because validation allows it only
            // before a coded segment.
            default:
                return true;
        }
    }
}

// Calls visit for each coded segment in walk order (a segment before its nested ones,
// which are visited only when descend is set). Returns the position after the list.
template <class Visit>
const wchar_t * WalkList (const wchar_t * data, Visit & visit, bool descend = true) {
    for (;;) {
        switch (*data) {
            case TERM_INTERMEDIATE:
            case TERM_FINAL:
                return data + 1;
            case CONCAT_LITERAL:
                data = SkipLiteral(data + 1);
                break;
            case CONCAT_CODED:
                ++data;
                break;
            default: {
                Segment seg;
                ReadSegment(data, &seg);
                visit(seg);
                for (unsigned i = 0; descend && i < seg.paramCount; ++i) {
                    if (IsParamSegment(seg.params[i].code))
                        WalkList(seg.params[i].value, visit);
                }
                // ReadSegment has already found the end past all nested lists, so the walk goes on
                // there whether or not it descended.
                data = seg.end;
                break;
            }
        }
    }
}

// Descending is off because ReadSegment skips the nested lists itself while looking for each
// segment's end. Visiting them again would only repeat that work.
const wchar_t * SkipList (const wchar_t * data) {
    auto none = [] (const Segment &) {};
    return WalkList(data, none, false);
}

// A leaf can be turned into text at once: it has no parameters that are lists, or those lists hold
// only literals. FormatString depends on this.
bool SegmentIsLeaf (const Segment & seg) {
    for (unsigned i = 0; i < seg.paramCount; ++i) {
        if (IsParamSegment(seg.params[i].code) && ListHasCoded(seg.params[i].value))
            return false;
    }
    return true;
}

//===========================================================================
// Formatting a string's text for a segment
//===========================================================================
void WriteNumber (TArray<wchar_t> * dest, uint32_t number) {
    wchar_t digits[10];
    unsigned count = 0;
    uint32_t rest = number;
    do {
        digits[count++] = (wchar_t)(L'0' + rest % 10);
        rest /= 10;
    } while (rest);
    while (count) {
        dest->Add(digits[--count]);
        if (count && !(count % 3))
            dest->AddRange(L"[sep]", 5);
    }
    if (number == 1)
        dest->AddRange(L"[sing]", 6);
    else
        dest->AddRange(L"[plur]", 6);
}

// The placeholder number k (1..6 numbers, 7..9 strings) named by the five characters
// at name, or 0.
unsigned PlaceholderCode (const wchar_t name[]) {
    static const wchar_t * const s_kinds[] = { L"num", L"str" };
    for (unsigned kind = 0; kind < ARRSIZE(s_kinds); ++kind) {
        if (StrCmpI(name, s_kinds[kind], 3))
            continue;
        unsigned last = kind ? 3 : 6;
        // The tests run left to right, so a text that ends early stops them before anything past
        // its end is read. For example, %str2% gives 6 + 2 = 8, while %num7% gives 0.
        if (name[3] >= L'1' && name[3] < (wchar_t)(L'1' + last) && name[4] == L'%')
            return kind * 6 + (name[3] - L'0');
    }
    return 0;
}

// Appends the text with its placeholders filled from the segment's parameters. The first parameter
// that fits is used; a placeholder without one leaves nothing behind.
void FormatString (const wchar_t text[], const Segment & seg, TArray<wchar_t> * dest) {
    for (const wchar_t * ch = text; *ch; ) {
        if (*ch != L'%') {
            dest->Add(*ch++);
            continue;
        }
        if (ch[1] == L'%') {
            dest->Add(L'%');
            ch += 2;
            continue;
        }
        unsigned code = PlaceholderCode(ch + 1);
        const wchar_t * close = StrChr(ch + 1, L'%');
        // A percent sign with no partner ends the output here, and the rest of the text is
        // dropped.
        if (!close)
            return;
        ch = close + 1;
        // An unknown name is dropped together with both percent signs: a%foo%b becomes ab.
        if (!code)
            continue;
        for (unsigned i = 0; i < seg.paramCount; ++i) {
            const SegmentParam & param = seg.params[i];
            // Segment parameters share the string placeholders, three codes lower: code 10 counts
            // as 7, which is %str1%.
            unsigned fills = IsParamSegment(param.code) ? param.code - 3 : param.code;
            if (fills != code || param.code >= TEXT_PARAM_PLAYER_FIRST)
                continue;
            if (IsParamNumeric(param.code)) {
                const wchar_t * value = param.value;
                WriteNumber(dest, (uint32_t)ReadValue(&value));
            }
            else if (IsParamString(param.code))
                dest->AddRange(param.value, (unsigned)(param.end - param.value - 1));
            else {
                // Literal segments only by now: their characters in order.
                for (const wchar_t * data = param.value; *data == CONCAT_LITERAL; ) {
                    const wchar_t * end = SkipLiteral(data + 1);
                    // Leaves out the leading CONCAT_LITERAL and the terminator: a literal of three
                    // characters spans five words, and 5 - 2 = 3 are copied.
                    dest->AddRange(data + 1, (unsigned)(end - data - 2));
                    data = end;
                }
            }
            break;
        }
    }
}

// Copies a list to dest up to its terminator: terminators and literal segments as they
// stand, each coded segment through segment(data, seg), data at its join word if any.
template <class SegmentProc>
const wchar_t * CopyList (TArray<wchar_t> * dest, const wchar_t * data, SegmentProc & segment) {
    for (;;) {
        switch (*data) {
            case TERM_INTERMEDIATE:
            case TERM_FINAL:
                dest->Add(*data);
                return data + 1;
            case CONCAT_LITERAL: {
                const wchar_t * end = SkipLiteral(data + 1);
                dest->AddRange(data, (unsigned)(end - data));
                data = end;
                break;
            }
            default: {
                Segment seg;
                ReadSegment(data + (*data == CONCAT_CODED), &seg);
                segment(data, seg);
                data = seg.end;
                break;
            }
        }
    }
}

//===========================================================================
// Substitution
//===========================================================================
struct SubstituteState {
    TextId            id;
    const wchar_t *   text;
    TArray<wchar_t> * dest;
    TArray<TextId> *  ready;
};

// Copies a list, replacing the leaf segments of the arrived id. *allLiteral: nothing
// coded is left in it; *replaced: a replacement happened in it.
const wchar_t * SubstituteList (SubstituteState & state, const wchar_t * data, bool * allLiteral, bool * replaced) {
    *allLiteral = true;
    *replaced = false;
    auto segment = [&] (const wchar_t * start, const Segment & seg) {
        // A segment with the right id that still holds coded text is kept, because its own
        // parameters cannot be written out yet.
        if (seg.id == state.id && SegmentIsLeaf(seg)) {
            // Replaced by its text; a join word before it is not copied.
            state.dest->Add(CONCAT_LITERAL);
            FormatString(state.text, seg, state.dest);
            state.dest->Add(TERM_INTERMEDIATE);
            *replaced = true;
            return;
        }
        *allLiteral = false;
        // start includes the join word, so a segment that stays coded keeps it.
        state.dest->AddRange(start, (unsigned)(seg.keyEnd - start));
        bool nestedLiteral = true, nestedReplaced = false, hasNested = false;
        const wchar_t * copied = seg.keyEnd;
        for (unsigned i = 0; i < seg.paramCount; ++i) {
            const SegmentParam & param = seg.params[i];
            // Moves on with each recorded parameter, so that after the loop only those beyond the
            // table remain, to be copied unchanged.
            copied = param.end;
            state.dest->Add((wchar_t)(WORD_VALUE_BASE + param.code));
            if (!IsParamSegment(param.code)) {
                state.dest->AddRange(param.value, (unsigned)(param.end - param.value));
                continue;
            }
            hasNested = true;
            bool literal, inner;
            SubstituteList(state, param.value, &literal, &inner);
            nestedLiteral = nestedLiteral && literal;
            nestedReplaced = nestedReplaced || inner;
        }
        state.dest->AddRange(copied, (unsigned)(seg.end - copied));
        // Reports a segment that became a leaf in this pass. If segment 5 holds only segment 9,
        // the arrival of 9 makes the nested list literal and 5 is added to ready. Requiring a
        // replacement keeps out segments that were leaves before.
        if (hasNested && nestedLiteral && nestedReplaced)
            state.ready->Add(seg.id);
        *replaced = *replaced || nestedReplaced;
    };
    return CopyList(state.dest, data, segment);
}

//===========================================================================
// Filtering
//===========================================================================
struct FilterState {
    unsigned          first;
    unsigned          last;
    TextFilterFunc    lookup;
    TArray<wchar_t> * dest;
};

// Rewrites numeric parameters whose code lies in first..last, ends included, and copies everything
// else. Nested lists are filtered too, but a string supplied by lookup is inserted without being
// filtered.
const wchar_t * FilterList (FilterState & state, const wchar_t * data) {
    auto segment = [&] (const wchar_t * start, const Segment & seg) {
        state.dest->AddRange(start, (unsigned)(seg.keyEnd - start));
        // Parameters past the segment's table are copied as they stand.
        const wchar_t * copied = seg.keyEnd;
        for (unsigned i = 0; i < seg.paramCount; ++i) {
            const SegmentParam & param = seg.params[i];
            copied = param.end;
            if (IsParamSegment(param.code)) {
                state.dest->Add((wchar_t)(WORD_VALUE_BASE + param.code));
                FilterList(state, param.value);
            }
            else if (IsParamNumeric(param.code) && param.code >= state.first && param.code <= state.last) {
                const wchar_t * value = param.value;
                unsigned number = (unsigned)ReadValue(&value);
                const CodedString * coded = state.lookup ? state.lookup(number) : nullptr;
                // The place within the range carries over: code first + 1 becomes the second coded
                // or second string parameter.
                unsigned offset = param.code - state.first;
                if (coded) {
                    state.dest->Add((wchar_t)(WORD_VALUE_BASE + TEXT_PARAM_CODED_FIRST + offset));
                    // The words up to the zero are inserted as a nested list, which the
                    // TERM_INTERMEDIATE added below closes. When nothing was found, that same
                    // terminator closes an empty string parameter instead.
                    state.dest->AddRange(coded, StrLen(coded));
                }
                else
                    state.dest->Add((wchar_t)(WORD_VALUE_BASE + TEXT_PARAM_STR_FIRST + offset));
                state.dest->Add(TERM_INTERMEDIATE);
            }
            else {
                state.dest->Add((wchar_t)(WORD_VALUE_BASE + param.code));
                state.dest->AddRange(param.value, (unsigned)(param.end - param.value));
            }
        }
        state.dest->AddRange(copied, (unsigned)(seg.end - copied));
    };
    return CopyList(state.dest, data, segment);
}

} // namespace

//===========================================================================
// CParser
//===========================================================================
const wchar_t * CParser::Validate (const wchar_t start[], const wchar_t term[], bool strict) {
    TextContext * context = TextGetContext();
    // Only one validation may run per context at a time, since the debug range is shared state.
    ASSERT(!context->parserDebugDataStart);
    ASSERT(!context->parserDebugDataTerm);
    context->parserDebugDataStart = start;
    context->parserDebugDataTerm = term;
    CValidator validator(term, strict);
    const wchar_t * result = start < term ? validator.List(start, 1) : nullptr;
    if (!result && strict && start >= term)
        ErrAssert("data < term", __FILE__, __LINE__);
    ASSERT(context->parserDebugDataStart);
    ASSERT(context->parserDebugDataTerm);
    // Cleared on success and on a quiet failure alike; a range left behind would trip the
    // assertions of the next call.
    context->parserDebugDataStart = nullptr;
    context->parserDebugDataTerm = nullptr;
    return result;
}

// Gathers the ids that Substitute could replace right now. Like the other walks it takes no notice
// of the end pointer, because a validated string brings its own terminator. An id that occurs
// twice is added twice.
void CParser::CollectIds (const wchar_t start[], const wchar_t [], TArray<TextId> * ids) {
    auto visit = [ids] (const Segment & seg) {
        if (SegmentIsLeaf(seg))
            ids->Add(seg.id);
    };
    WalkList(start, visit);
}

// Includes segments still waiting for nested text, an outer one before those inside it, repeats
// included.
void CParser::CollectAllIds (const wchar_t start[], const wchar_t [], TArray<TextId> * ids) {
    auto visit = [ids] (const Segment & seg) { ids->Add(seg.id); };
    WalkList(start, visit);
}

// If the id occurs more than once, the last one in walk order decides. Zero means that the id is
// absent or that its key is missing or zero.
uint64_t CParser::FindKey (const wchar_t start[], const wchar_t [], TextId id) {
    uint64_t key = 0;
    auto visit = [&key, id] (const Segment & seg) {
        if (seg.id == id)
            key = seg.key;
    };
    WalkList(start, visit);
    return key;
}

// Appends the rewritten string to dest and the newly formattable ids to ready, clearing neither.
// Each call handles one id, so nested strings resolve from the inside out over several calls. The
// source is read while dest grows, so start must not point into dest.
void CParser::Substitute (const wchar_t start[], const wchar_t [], TextId id, const wchar_t text[],
                          TArray<wchar_t> * dest, TArray<TextId> * ready) {
    SubstituteState state = { id, text, dest, ready };
    bool literal, replaced;
    SubstituteList(state, start, &literal, &replaced);
}

// Appends to dest without clearing it. A null lookup is allowed and turns every numeric parameter
// in the range into an empty string, apart from those beyond a segment's table.
void CParser::FilterParams (const wchar_t start[], const wchar_t [], unsigned first, unsigned last,
                            TextFilterFunc lookup, TArray<wchar_t> * dest) {
    FilterState state = { first, last, lookup, dest };
    FilterList(state, start);
}
