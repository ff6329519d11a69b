// The records of the IMM32 path: the mirrored edit text with the composition spliced
// in, the clause runs of Japanese input and the candidate page. Everything the input
// method reports is checked before use: it comes from another program's code.
#include <algorithm>
#include <cstring>
#include <new>
#include "base/os/win32/ime/ime_local.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

namespace {

// A candidate list larger than this is not read.
const unsigned IME_MAX_CANDIDATE_LIST = 256 * 1024;
// Cap on the page size the input method reports: a reported 25 becomes 10. Pages cut by the
// running character total do not pass through it.
const unsigned IME_MAX_PAGE = 10;
// Simplified-Chinese pages hold candidates up to this many characters in all.
const unsigned IME_CHS_PAGE_CHARS = 9;

ImeModule & Ime () {
    return ImeGetModule();
}

// Null when the IMM call is not loaded or the window has no context. A context that was got goes
// back through ReleaseContext with the same window.
HIMC GetContext () {
    ImeModule & ime = Ime();
    return ime.api.GetContext ? ime.api.GetContext(ime.window) : nullptr;
}

void ReleaseContext (HIMC context) {
    ImeModule & ime = Ime();
    if (context && ime.api.ReleaseContext)
        ime.api.ReleaseContext(ime.window, context);
}

// Replaces [start, end) of the mirrored text; a range beyond the text (just replaced by a
// shorter one) is clamped to it.
void Splice (ImeCompState & comp, const wchar_t chars[], unsigned count) {
    // ImeReplaceText returns the start it really used, so start and end bracket the new characters
    // exactly, and the next update replaces them: with start 3, end 5 and four new characters the
    // range becomes 3 to 7.
    comp.start = ImeReplaceText(comp.text, comp.start, comp.end, chars, count);
    comp.end = comp.start + count;
}

// A raw composition value: bytes into a buffer (at least max bytes are kept), or a
// negative error.
LONG ReadRaw (HIMC context, DWORD index, void * buffer, DWORD bytes) {
    ImeModule & ime = Ime();
    auto get = ime.wide ? ime.api.GetCompositionStringW : ime.api.GetCompositionStringA;
    if (!get)
        return -1;
    LONG result = get(context, index, buffer, bytes);
    // The reported length is cut to the buffer's size, so callers can use it as a copy length
    // whatever the input method claims.
    return result < 0 ? -1 : std::min(result, (LONG)bytes);
}

// The cursor position is the call's answer, not a value in the buffer.
LONG ReadCursor (HIMC context) {
    ImeModule & ime = Ime();
    auto get = ime.wide ? ime.api.GetCompositionStringW : ime.api.GetCompositionStringA;
    // Without the call the cursor is 0, the start of the composition. A negative error passes
    // through; ImeOnComposition turns it into 0.
    return get ? get(context, GCS_CURSORPOS, nullptr, 0) : 0;
}

// A value of up to max bytes; a longer one is read whole into a block of its size and cut.
unsigned ReadCut (HIMC context, DWORD index, uint8_t out[], unsigned max) {
    ImeModule & ime = Ime();
    auto get = ime.wide ? ime.api.GetCompositionStringW : ime.api.GetCompositionStringA;
    if (!get)
        return 0;
    // A null buffer of length 0 asks for the size only. An error and an empty value both end as 0
    // bytes.
    LONG need = get(context, index, nullptr, 0);
    if (need <= 0)
        return 0;
    if ((unsigned)need <= max) {
        // The buffer's full max is offered, not need: the value may have grown since its size was
        // asked.
        LONG got = ReadRaw(context, index, out, max);
        return got < 0 ? 0 : (unsigned)got;
    }
    if ((unsigned)need > IME_MAX_CANDIDATE_LIST) {
        LogMsg(1, "Input method: composition value %u of %ld bytes ignored", (unsigned)index, (long)need);
        return 0;
    }
    // The value is read whole because the cut is made here, not left to the input method: of 700
    // bytes with a max of 512, the block takes 700 and out the first 512.
    uint8_t * block = (uint8_t *)MEMALLOC((size_t)need, 0);
    LONG got = ReadRaw(context, index, block, (DWORD)need);
    unsigned kept = got < 0 ? 0 : std::min((unsigned)got, max);
    memcpy(out, block, kept);
    MemFree(block);
    return kept;
}

// Narrow composition text (the layout's code page) and the length in bytes.
unsigned ReadNarrow (HIMC context, DWORD index, char out[2 * IME_MAX_STRING]) {
    // The text comes without a terminator; the returned length is its only end.
    return ReadCut(context, index, (uint8_t *)out, 2 * IME_MAX_STRING);
}

// A lead byte at the very end counts as one byte, so stepping by the result stops at the end: with
// 5 bytes and a lead byte at 4 the answer is 1.
unsigned AnsiCharBytes (const char text[], unsigned at, unsigned bytes) {
    return Ime().leadBytes[(uint8_t)text[at]] && at + 1 < bytes ? 2 : 1;
}

// Attributes up to IME_ATTR_FIXED_CONVERTED keep their number; higher ones fall together into
// IME_ATTR_OTHER, so a run carries no value unknown to its reader.
uint32_t MapAttribute (uint8_t attribute) {
    return attribute <= IME_ATTR_FIXED_CONVERTED ? attribute : (uint32_t)IME_ATTR_OTHER;
}

// The candidate list of the context in the wide layout, its strings checked against the
// size the input method reported: nothing past the list is read.
struct CandidateList {
    uint32_t              count;
    // Indexes the whole list, not the page. Below count, or 0 when the list is empty; pageStart
    // keeps the same rule.
    uint32_t              selection;
    uint32_t              pageStart;
    // As reported, possibly 0 or huge; ImeBuildCandidates limits it.
    uint32_t              pageSize;
    TArray<uint32_t>      starts;   // per candidate: its first character in chars
    TArray<wchar_t>       chars;    // the candidates, each with a terminator

    const wchar_t * String (unsigned i) const { return chars.Ptr() + starts[i]; }
    unsigned Length (unsigned i) const {
        // The length is the distance to the next start, less the terminator. For "ab" and "c"
        // chars holds a, b, 0, c, 0 and starts 0 and 3: the lengths are 3 - 0 - 1 = 2 and 5 - 3 -
        // 1 = 1.
        unsigned next = i + 1 < count ? starts[i + 1] : chars.Count();
        return next - starts[i] - 1;
    }
};

bool ReadCandidateList (HIMC context, CandidateList * list) {
    ImeModule & ime = Ime();
    auto get = ime.wide ? ime.api.GetCandidateListW : ime.api.GetCandidateListA;
    if (!get)
        return false;
    DWORD size = get(context, 0, nullptr, 0);
    // Only the fixed fields are required; sizeof would also demand one offset, which an empty list
    // need not have.
    const unsigned headerBytes = offsetof(CANDIDATELIST, dwOffset);
    if (size < headerBytes || size > IME_MAX_CANDIDATE_LIST)
        return false;
    CByteArray raw;
    raw.SetCount(size);
    DWORD got = get(context, 0, (CANDIDATELIST *)raw.Ptr(), size);
    if (got < headerBytes)
        return false;
    // The second call may report another size than the first; only bytes that are both reported
    // and inside raw count.
    unsigned bytes = std::min((unsigned)got, (unsigned)size);
    const uint8_t * data = raw.Ptr();
    CANDIDATELIST head;
    // Copies just the fixed fields; dwOffset in head stays unset, and the offsets are read from
    // data below.
    memcpy(&head, data, headerBytes);

    unsigned count = head.dwCount;
    // How many offsets the bytes can hold. Of 100 bytes, 24 are the fixed fields, and 76 / 4
    // leaves room for 19, so a claimed count of 500 becomes 19.
    unsigned room = (bytes - headerBytes) / sizeof(DWORD);
    if (count > room) {
        LogMsg(1, "Input method: candidate count %u cut to %u", count, room);
        count = room;
    }
    list->count = count;
    // With a count of 0, count - 1 would wrap to the largest unsigned value; the empty list gets
    // index 0 instead.
    list->selection = count ? std::min((unsigned)head.dwSelection, count - 1) : 0;
    list->pageStart = count ? std::min((unsigned)head.dwPageStart, count - 1) : 0;
    list->pageSize = head.dwPageSize;
    list->starts.SetCount(0);
    list->chars.SetCount(0);

    // No string may begin inside the fixed fields or the offset table: with three candidates the
    // first allowed offset is 24 + 12 = 36.
    const unsigned stringsFrom = headerBytes + count * (unsigned)sizeof(DWORD);
    for (unsigned i = 0; i < count; ++i) {
        DWORD offset;
        memcpy(&offset, data + headerBytes + i * sizeof(DWORD), sizeof(offset));
        // Recorded before the offset is judged: a candidate with a bad offset becomes an empty
        // string, and the later ones keep the indexes that selection and pageStart refer to.
        list->starts.Add(list->chars.Count());
        if (offset >= stringsFrom && offset < bytes) {
            if (ime.wide) {
                // An unterminated string ends at the end of the list.
                for (unsigned at = offset; at + 1 < bytes; at += 2) {
                    wchar_t ch;
                    // Copied bytewise, since a reported offset may be odd.
                    memcpy(&ch, data + at, sizeof(ch));
                    if (!ch)
                        break;
                    list->chars.Add(ch);
                }
            }
            else {
                const char * text = (const char *)data + offset;
                unsigned length = 0;
                // The bound is tested before the byte is read, so an unterminated string ends with
                // the list.
                while (offset + length < bytes && text[length])
                    ++length;
                // The first conversion only counts. An empty string is not passed on, because
                // MultiByteToWideChar treats a length of 0 as an error.
                int wide = length ? MultiByteToWideChar(ime.codePage, 0, text, (int)length, nullptr, 0) : 0;
                if (wide > 0) {
                    wchar_t * at = list->chars.AddCount((unsigned)wide);
                    MultiByteToWideChar(ime.codePage, 0, text, (int)length, at, wide);
                }
            }
        }
        // Added for empty and refused strings too: Length subtracts one terminator per candidate.
        list->chars.Add(0);
    }
    return true;
}

} // namespace

//============================================================================
// Mirror
//============================================================================

void ImeCompCreate () {
    ImeModule & ime = Ime();
    ASSERT(!ime.comp);
    // Placement new on memory from MEMALLOC, so ImeCompFree has to run the destructor itself and
    // give the block to MemFree.
    ime.comp = new (MEMALLOC(sizeof(ImeCompState), MEM_ZERO)) ImeCompState();
    ime.comp->text.SetGrowth(256);
    // The text holds its terminator from the start. ImeReplaceText takes Count() - 1 as the
    // length, which would wrap on an empty array.
    ime.comp->text.Add(0);
}

void ImeCompFree () {
    ImeModule & ime = Ime();
    if (!ime.comp)
        return;
    ime.comp->~ImeCompState();
    MemFree(ime.comp);
    // Cleared so that a second ImeCompFree returns early and ImeCompCreate can run again.
    ime.comp = nullptr;
}

void ImeCompSetText (const wchar_t text[], unsigned count) {
    // Only the text changes. The start and end kept from before may now lie beyond it; the next
    // Splice clamps them.
    ImeAssignText(Ime().comp->text, text, count);
}

// Replaces [start, end) and returns the clamped start. For "hello" with start 1, end 3 and four
// characters, the tail is "lo" plus its terminator, newCount is 1 + 4 + 3 = 8, and the tail moves
// from 3 to 5. The characters must not lie in text itself, which is moved and may be reallocated.
unsigned ImeReplaceText (TArray<wchar_t> & text, unsigned start, unsigned end, const wchar_t chars[],
    unsigned count) {
    unsigned length = text.Count() - 1;
    start = std::min(start, length);
    // An end before start counts as start, which turns the call into a plain insertion.
    end = std::min(std::max(end, start), length);
    unsigned tail = length - end + 1;   // with the terminator
    unsigned newCount = start + count + tail;
    // Growing comes before the move and shrinking after it, so the tail lies inside the array all
    // the time; the pointer is taken only after the growth.
    if (newCount > text.Count())
        text.SetCount(newCount);
    wchar_t * at = text.Ptr();
    memmove(at + start + count, at + end, tail * sizeof(wchar_t));
    if (count)
        memcpy(at + start, chars, count * sizeof(wchar_t));
    if (newCount < text.Count())
        text.SetCount(newCount);
    return start;
}

void ImeAssignText (TArray<wchar_t> & out, const wchar_t text[], unsigned count) {
    // The count includes the terminator: 6 for "hello" copies five characters and sets the sixth
    // to 0. Null or a count of 0 gives the empty string.
    unsigned length = text && count ? count - 1 : 0;
    out.SetCount(length + 1);
    if (length)
        memcpy(out.Ptr(), text, length * sizeof(wchar_t));
    out[length] = 0;
}

//============================================================================
// Composition
//============================================================================

unsigned ImeReadCompString (HIMC context, DWORD index, wchar_t out[IME_MAX_STRING]) {
    // Returns characters, not bytes, at most IME_MAX_STRING and without a terminator. The narrow
    // path allows two bytes per character and converts with the layout's code page.
    ImeModule & ime = Ime();
    if (ime.wide)
        return ReadCut(context, index, (uint8_t *)out, IME_MAX_STRING * sizeof(wchar_t)) / sizeof(wchar_t);
    char narrow[2 * IME_MAX_STRING];
    unsigned bytes = ReadNarrow(context, index, narrow);
    if (!bytes)
        return 0;
    int count = MultiByteToWideChar(ime.codePage, 0, narrow, (int)bytes, nullptr, 0);
    if (count <= 0)
        return 0;
    // Twice the limit, one unit per narrow byte, so single-byte text converts whole and is cut
    // only afterwards; a buffer that was too small would make the conversion fail.
    wchar_t wide[2 * IME_MAX_STRING];
    count = MultiByteToWideChar(ime.codePage, 0, narrow, (int)bytes, wide, (int)ARRSIZE(wide));
    unsigned kept = std::min((unsigned)std::max(count, 0), IME_MAX_STRING);
    memcpy(out, wide, kept * sizeof(wchar_t));
    return kept;
}

// False means that nothing was taken from the message and the mirror is unchanged. ime.comp must
// exist by then.
bool ImeOnComposition (const OsMsgRecord & msg) {
    if (!(msg.lParam & (GCS_RESULTSTR | GCS_COMPSTR)))
        return false;
    HIMC context = GetContext();
    if (!context)
        return false;
    ImeModule & ime = Ime();
    ImeCompState & comp = *ime.comp;
    wchar_t chars[IME_MAX_STRING];

    // One message may carry both a result and a new composition. The result goes first and start
    // moves past it, so the composition follows it instead of replacing it: "abc" over the range 2
    // to 4 ends at 5, and the composition is put in at 5.
    if (msg.lParam & GCS_RESULTSTR) {
        unsigned count = ImeReadCompString(context, GCS_RESULTSTR, chars);
        Splice(comp, chars, count);
        comp.start = comp.end;
        comp.composing = 0;
        comp.runCount = 0;
    }

    if (msg.lParam & GCS_COMPSTR) {
        ImeId id;
        if (ime.curLang == IME_LANG_CHT && !ImeIdentify(&id)) {
            // An unknown Taiwan input method composes its reading: shown as such.
            unsigned count = ImeReadCompString(context, GCS_COMPSTR, chars);
            // The block leaves with the posted record and is not freed here. The mirror stays
            // untouched on this branch.
            void * block = ImeMakeReadingBlock(1, chars, count, -1);
            OsInputPostRecord(OsMsgRecord{ msg.window, OS_MSG_IME_READING, 0, 0, (uintptr_t)block });
        }
        else {
            unsigned count = ImeReadCompString(context, GCS_COMPSTR, chars);
            LONG cursor = ReadCursor(context);
            Splice(comp, chars, count);
            // The caret is a position in the whole text, held inside the composition: start 5,
            // three characters and a reported cursor of 7 give 8; an error gives 5.
            comp.caret = comp.start + (cursor < 0 ? 0 : std::min((unsigned)cursor, count));
            comp.interim = ime.curLang == IME_LANG_KOR;
            comp.composing = 1;
            comp.runCount = 0;
            // Has to follow Splice, because the runs are positioned from the new comp.start.
            if (ime.curLang == IME_LANG_JPN)
                ImeBuildClauseRuns(context, count);
        }
    }

    ReleaseContext(context);
    return true;
}

// Turns clause boundaries into runs over the mirrored text. With offsets 0, 2, 5 and a length of 5
// the runs are 0 to 2 and 2 to 5, moved by comp.start, with the attributes of characters 0 and 2.
void ImeBuildClauseRuns (HIMC context, unsigned compLength) {
    ImeModule & ime = Ime();
    ImeCompState & comp = *ime.comp;
    uint8_t attributes[IME_MAX_CLAUSES];
    unsigned attributeCount;
    if (ime.wide) {
        attributeCount = ReadCut(context, GCS_COMPATTR, attributes, sizeof(attributes));
    }
    else {
        // One attribute per byte: keep the lead byte's.
        uint8_t perByte[2 * IME_MAX_STRING];
        char narrow[2 * IME_MAX_STRING];
        // The string is read again for its lead bytes alone: they tell which attribute bytes begin
        // a character. Both lengths bound the loop, as the two values may disagree.
        unsigned bytes = ReadNarrow(context, GCS_COMPSTR, narrow);
        unsigned got = ReadCut(context, GCS_COMPATTR, perByte, sizeof(perByte));
        attributeCount = 0;
        for (unsigned at = 0; at < got && at < bytes && attributeCount < IME_MAX_CLAUSES;
            at += AnsiCharBytes(narrow, at, bytes))
            attributes[attributeCount++] = perByte[at];
    }
    uint32_t offsets[IME_MAX_CLAUSES];
    unsigned offsetCount = ReadCut(context, GCS_COMPCLAUSE, (uint8_t *)offsets, sizeof(offsets)) / sizeof(uint32_t);

    unsigned runs = 0;
    unsigned cursor = 0;
    unsigned i = 0;
    bool broken = false;
    for (; i + 1 < offsetCount && runs < IME_MAX_RUNS; ++i) {
        uint32_t from = offsets[i], to = offsets[i + 1];
        if (cursor >= attributeCount || from >= compLength)
            break;
        if (to < from || to > compLength) {
            broken = true;   // offsets that fall back or pass the end end the runs
            break;
        }
        // A clause takes the attribute of its first character; cursor then steps over the clause's
        // length to the next one.
        comp.runs[runs++] = ImeRun{ comp.start + from, comp.start + to, MapAttribute(attributes[cursor]) };
        cursor += to - from;
    }
    // Offsets that end short of the composition: the rest is one input run.
    if (!broken && i + 1 >= offsetCount && runs < IME_MAX_RUNS) {
        uint32_t from = offsetCount ? offsets[offsetCount - 1] : 0;
        if (from < compLength)
            comp.runs[runs++] = ImeRun{ comp.start + from, comp.start + compLength, IME_ATTR_INPUT };
    }
    comp.runCount = runs;
}

// One allocation holds the header, the text with its terminator and then the runs, in that order;
// the byte counts in the header locate the parts. The header comes by value so that they can be
// filled in. The caller owns the block.
void * ImeMakeCompositionBlock (ImeCompositionHeader header, const TArray<wchar_t> & text, const ImeRun runs[]) {
    header.textBytes = text.Bytes();
    header.runBytes = header.runCount * (unsigned)sizeof(ImeRun);
    uint8_t * block = (uint8_t *)MEMALLOC(sizeof(header) + header.textBytes + header.runBytes, 0);
    memcpy(block, &header, sizeof(header));
    memcpy(block + sizeof(header), text.Ptr(), header.textBytes);
    if (header.runBytes)
        memcpy(block + sizeof(header) + header.textBytes, runs, header.runBytes);
    return block;
}

void ImeMakeCompositionRecord (OsInputRecord * record) {
    const ImeCompState & comp = *Ime().comp;
    ImeCompositionHeader header = {};
    header.start = comp.start;
    header.end = comp.end;
    header.caret = comp.caret;
    header.composing = comp.composing;
    header.interim = comp.interim;
    header.runCount = comp.runCount;
    *record = OsInputRecord();
    record->kind = OS_INPUT_IME_COMPOSITION;
    // The payload is a copy, so later edits of the mirror do not change a record already made.
    record->payload = (uintptr_t)ImeMakeCompositionBlock(header, comp.text, comp.runs);
}

//============================================================================
// Candidates
//============================================================================

bool ImeBuildCandidates (OsMsgRecord * record) {
    ImeModule & ime = Ime();
    ImeId id;
    bool identified = ImeIdentify(&id);
    HIMC context = GetContext();
    if (!context)
        return false;
    CandidateList list;
    bool read = ReadCandidateList(context, &list);
    // The list is a copy by now, so the context can go back before the pages are worked out.
    ReleaseContext(context);
    if (!read)
        return false;

    unsigned pageStart, pageSize;
    if (ime.curLang == IME_LANG_CHS && (identified || id.index == 4)) {
        // Pages as the input method cuts them: a running total of characters.
        unsigned sum = 0, start = 0, i = 0;
        // The page is the last one begun at or before the selection. For lengths 3, 4, 3, 2 and
        // selection 2 the total reaches 10 at index 2, a new page starts there with 3, and the
        // list ends: start 2, size 2. With selection 0 the loop stops at index 2 instead: start 0,
        // size 2.
        for (; i < list.count; ++i) {
            unsigned length = list.Length(i);
            sum += length;
            if (sum > IME_CHS_PAGE_CHARS) {
                if (i > list.selection)
                    break;
                start = i;
                sum = length;
            }
        }
        pageStart = start;
        pageSize = i - start;
    }
    else {
        pageSize = std::min(list.pageSize, IME_MAX_PAGE);
        // The reported start is the default. For Japanese, selection 13 with a page size of 9
        // moves it to 13 - 4 = 9.
        pageStart = list.pageStart;
        // The page that holds the selection; a list without a page size keeps its start.
        if (ime.curLang == IME_LANG_JPN && list.selection != list.pageStart && pageSize)
            pageStart = list.selection - list.selection % pageSize;
    }

    // The block has a fixed size, zeroed past the strings. Its header is written last, when used
    // and strings are known.
    uint8_t * block = (uint8_t *)MEMALLOC(sizeof(ImeCandidateHeader) + IME_CANDIDATE_BYTES, MEM_ZERO);
    wchar_t * out = (wchar_t *)(block + sizeof(ImeCandidateHeader));
    const unsigned capacity = IME_CANDIDATE_BYTES / sizeof(wchar_t);
    unsigned used = 0, strings = 0;
    for (unsigned i = pageStart; i < pageStart + pageSize && i < list.count; ++i) {
        const wchar_t * s = list.String(i);
        unsigned length = std::min(list.Length(i), IME_MAX_STRING);
        // Tested with the unfiltered length, so a candidate is written whole or not at all.
        if (used + length + 1 > capacity)
            break;
        for (unsigned c = 0; c < length; ++c) {
            // Blanks and control characters are dropped. A candidate left empty still gets its
            // terminator and counts, which keeps the strings in step with the list.
            if (s[c] > 0x20)
                out[used++] = s[c];
        }
        out[used++] = 0;
        ++strings;
    }

    ImeCandidateHeader header;
    header.vertical = ime.vertical;
    header.total = list.count;
    header.labelBase = ime.labelBase;
    bool hideSelection = ime.curLang == IME_LANG_KOR
        || ((ime.curLang == IME_LANG_CHT || ime.curLang == IME_LANG_CHS) && !identified);
    // An index into the whole list, so a reader subtracts pageStart to find it in the page; -1
    // means that no candidate is marked.
    header.selection = hideSelection ? -1 : (int32_t)list.selection;
    header.pageStart = pageStart;
    // The page as worked out; strings tells how many were really written, which is fewer at the
    // end of the list or when the block is full.
    header.pageSize = pageSize;
    header.strings = strings;
    header.bytes = used * (unsigned)sizeof(wchar_t);
    memcpy(block, &header, sizeof(header));
    // Only the payload is set; the other fields stay as the caller filled them.
    record->payload = (uintptr_t)block;
    return true;
}
