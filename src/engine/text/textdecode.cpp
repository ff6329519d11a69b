// Decoding coded strings into display text: string records read as text, the
// substitution passes of a decode request, settling through the fix-ups, cancelling.
#include "engine/text/textint.h"
#include "base/crypt/crypt.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Characters of the packed form's codes 1..31.
const wchar_t s_fixedChars[] = L"0123456strnum()[]<>%#/:-'\" ,.!\n";
static_assert(ARRSIZE(s_fixedChars) == 32, "s_fixedChars: codes 1..31 and the terminator");

// Stops at the terminator, which does not itself count as a control character.
bool HasControl (const wchar_t text[], wchar_t below) {
    for (; *text; ++text) {
        if (*text < below)
            return true;
    }
    return false;
}

void LogInvalidString (const wchar_t text[], unsigned count) {
    LogMsgW(2, L"Invalid string:");
    TextLogWords(text, count);
}

} // namespace

//===========================================================================
// Records
//===========================================================================
const wchar_t * TextDecodeRecord (const uint8_t record[], unsigned bytes, uint64_t key) {
    // The text returned lies in the context's work array and is overwritten by the next call on
    // this thread, so it must be used up before then.
    ASSERT(bytes >= STRING_HEADER_BYTES);
    TextContext * context = TextGetContext();
    unsigned base = record[2] | (record[3] << 8);
    unsigned width = record[4];
    unsigned count = bytes - STRING_HEADER_BYTES;
    const uint8_t * source = record + STRING_HEADER_BYTES;

    CByteArray & data = context->workBytes;
    data.SetCount(0);
    // A key of 0 means the record is plain. Otherwise the key's eight bytes, lowest first on any
    // machine, go through the key derivation to make the RC4 key. RC4 does not change the length,
    // so count holds for both cases.
    if (key && count) {
        uint8_t keyBytes[8];
        for (unsigned i = 0; i < 8; ++i)
            keyBytes[i] = (uint8_t)(key >> (8 * i));
        CByteArray derived;
        CryptKeyDerive(CRYPT_ALGORITHM_RC4, 0, sizeof(keyBytes), keyBytes, &derived);
        HCryptKey cipher = CryptKeyCreate(CRYPT_ALGORITHM_RC4, derived.Count(), derived.Ptr());
        CryptKeyProcess(cipher, &data, count, source);
        CryptKeyClose(cipher);
    }
    else
        data.AddBytes(source, count);

    TArray<wchar_t> & text = context->workText;
    text.SetCount(0);
    // Base 0 with width 16 marks plain 16-bit characters, low byte first; an odd byte count falls
    // through to the packed form.
    if (base == 0 && width == 16 && !(count & 1)) {
        wchar_t * out = text.AddCount(count / 2);
        for (unsigned i = 0; i < count / 2; ++i)
            out[i] = (wchar_t)(data[2 * i] | (data[2 * i + 1] << 8));
    }
    else {
        ASSERT(width >= 1 && width <= 16);
        // One more code than fits whole, for bits left at the end. Five bytes at width 7 give 40 /
        // 7 = 5 codes and a sixth made of the last 5 bits filled up with zeros. A code of 0 ends
        // the text early.
        unsigned codes = count * 8 / width + 1;
        const unsigned mask = (1u << width) - 1;
        uint32_t bits = 0;       // least significant first; past the data, zeros
        unsigned have = 0;
        unsigned next = 0;
        for (unsigned i = 0; i < codes; ++i) {
            // At most 15 bits are left over when a byte is added, so no more than 23 of the 32 are
            // ever in use.
            for (; have < width; have += 8)
                bits |= (uint32_t)(next < count ? data[next++] : 0) << have;
            unsigned code = bits & mask;
            bits >>= width;
            have -= width;
            if (!code)
                break;
            // Code 1 is the table's first character, L'0'. Codes from 32 up count from the base:
            // with base 0x41, code 34 gives 0x43, L'C'.
            text.Add(code < 32 ? s_fixedChars[code - 1] : (wchar_t)(base + code - 32));
        }
    }
    text.Add(0);
    return text.Ptr();
}

//===========================================================================
// Requests
//===========================================================================
void TextDecodeRequest::Start (const CodedString coded[], const CodedString term[]) {
    // Copies the coded string, so the caller's may go away at once. Language and fix-up parameter
    // are copied too, so that changing them later does not affect a decode under way.
    TextContext * context = TextGetContext();
    ASSERT(!m_pendingCount);
    m_current = 0;
    m_failed = false;
    m_buffer[0].Assign(coded, (unsigned)(term - coded));
    m_language = context->language;
    m_fixupParam = context->fixupParam;
    const wchar_t * bufferTerm = m_buffer[0].Ptr() + m_buffer[0].Count();
    ASSERT(CParser::Validate(m_buffer[0].Ptr(), bufferTerm, true) == bufferTerm);
    // Start holds one count itself, released by the Settle at its end, so the request cannot
    // finish while strings are still being registered. With two ids the count reaches 3; if one is
    // cached, Update brings it to 2, Settle to 1, and the arrival of the other to 0.
    m_pendingCount = 1;

    // The id array is shared by all decodes of the thread: each user finds it empty and must leave
    // it empty.
    ASSERT(!context->decodeIdArray.Count());
    CParser::CollectIds(m_buffer[0].Ptr(), bufferTerm, &context->decodeIdArray);
    ASSERT(context->decodeIdArray.Count());
    // Registering may not run requests (that waits for the update), so the array
    // stays ours while it is walked.
    for (unsigned i = 0; i < context->decodeIdArray.Count(); ++i) {
        ++m_pendingCount;
        context->cache.RequestString(m_language, context->decodeIdArray[i], this);
    }
    context->decodeIdArray.SetCount(0);

    // Serves strings already cached, so the result can be delivered before TextDecode returns. The
    // array has to be empty by now, because result functions run from here may start decodes of
    // their own.
    context->cache.Update(0);
    Settle();
}

// Marks the request but does not end it: the cache may still hold pointers to it, so it lives on
// until each pending string has been settled.
void TextDecodeRequest::Fail () {
    m_failed = true;
    m_buffer[0].SetCount(0);
    m_buffer[1].SetCount(0);
}

void TextDecodeRequest::StringArrived (TextId id, const uint8_t record[], unsigned bytes) {
    TextContext * context = TextGetContext();
    // The two buffers take turns: the current one is read, the other receives the substituted text
    // and becomes current.
    TArray<wchar_t> & source = m_buffer[m_current];
    m_current ^= 1;
    TArray<wchar_t> & dest = m_buffer[m_current];
    dest.SetCount(0);
    // Strings that were pending when the request failed still arrive; they are only counted off.
    if (m_failed) {
        Settle();
        return;
    }
    const wchar_t * sourceTerm = source.Ptr() + source.Count();
    ASSERT(CParser::Validate(source.Ptr(), sourceTerm, true) == sourceTerm);

    // The key travels in the coded string next to the id; 0 leads TextDecodeRecord to read the
    // record as plain.
    uint64_t key = CParser::FindKey(source.Ptr(), sourceTerm, id);
    const wchar_t * text = TextDecodeRecord(record, bytes, key);
    if (HasControl(text, STRING_CHAR_FIRST)) {
        // A control character would break the coded string it is put into.
        LogInvalidString(text, StrLen(text));
        Fail();
        Settle();
        return;
    }

    ASSERT(!context->decodeIdArray.Count());
    context->substituteId = id;
    context->substituteText = text;
    // Puts the text in place of the id and collects the ids that can be requested next, such as
    // those of strings used as parameters.
    CParser::Substitute(source.Ptr(), sourceTerm, id, text, &dest, &context->decodeIdArray);
    bool tooLong = dest.Count() > TEXT_CHARS_MAX;
    if (!tooLong) {
        const wchar_t * destTerm = dest.Ptr() + dest.Count();
        ASSERT(CParser::Validate(dest.Ptr(), destTerm, true) == destTerm);
    }
    context->substituteId = 0;
    context->substituteText = nullptr;
    if (tooLong) {
        LogMsg(2, "Text: decoded text of string %u longer than %u characters", id, TEXT_CHARS_MAX);
        context->decodeIdArray.SetCount(0);
        Fail();
        Settle();
        return;
    }

    // Taken out of the shared array first: StringMissing and Settle can run the result function,
    // and a decode started there expects the array empty.
    TArray<TextId> ready;
    ready.Assign(context->decodeIdArray.Ptr(), context->decodeIdArray.Count());
    context->decodeIdArray.SetCount(0);
    // A decode that waited for its language's files was not checked against them.
    for (unsigned i = 0; i < ready.Count(); ++i) {
        // All ids are checked before any is requested. StringMissing then settles just the one
        // count of this arrival, with none of the new ids counted yet.
        if (!context->cache.MayHold(m_language, ready[i])) {
            StringMissing(ready[i]);
            return;
        }
    }
    // New strings are counted before this arrival is settled: with one pending and one new id the
    // count goes 1, 2, 1 and does not touch 0 in between.
    for (unsigned i = 0; i < ready.Count(); ++i) {
        ++m_pendingCount;
        context->cache.RequestString(m_language, ready[i], this);
    }
    Settle();
}

// Counts as the arrival of the missing string, so it must be called once for a pending count.
void TextDecodeRequest::StringMissing (TextId id) {
    LogMsg(2, "Text: no string %u in language %u", id, m_language);
    Fail();
    Settle();
}

// Every pending string, and Start's own hold, ends in one call. Only the call that brings the
// count to 0 goes on to the fix-ups and the result.
void TextDecodeRequest::Settle () {
    ASSERT(m_pendingCount);
    if (--m_pendingCount)
        return;
    TextContext * context = TextGetContext();
    TArray<wchar_t> & source = m_buffer[m_current];
    m_current ^= 1;
    TArray<wchar_t> & dest = m_buffer[m_current];
    dest.SetCount(0);
    if (!m_failed) {
        context->fixup.Apply(&dest, source.Ptr(), m_language, m_fixupParam);
        ASSERT(dest.Count());
        ASSERT(!dest.Last());
        bool control = false;
        // The last element is the terminator and is left out; a line feed is the one control
        // character allowed in display text.
        for (unsigned i = 0; i + 1 < dest.Count(); ++i) {
            if (dest[i] < 32 && dest[i] != L'\n')
                control = true;
        }
        if (control) {
            LogInvalidString(dest.Ptr(), dest.Count() - 1);
            Fail();
        }
        else if (dest.Count() > TEXT_CHARS_MAX) {
            LogMsg(2, "Text: display text longer than %u characters", TEXT_CHARS_MAX);
            Fail();
        }
    }
    // Off every list while the result runs: a cancel from inside it finds nothing, and
    // a decode started from it takes another request.
    TextResultFunc func = m_func;
    void * param = m_param;
    m_func = nullptr;
    m_param = nullptr;
    context->activeList.Unlink(this);
    // The text belongs to the request's buffer and is good only during the call, since the next
    // decode to use this request overwrites it. A cancelled request has no function and ends
    // silently.
    if (func)
        func(param, m_failed ? L"" : dest.Ptr());
    m_failed = false;
    context->freeRequests.LinkTail(this);
}

//===========================================================================
// Interface
//===========================================================================
TextDecodeRequest * TextDecode (const CodedString coded[], TextResultFunc func, void * param) {
    // A refused string is answered at once with an empty text and a null return, so the caller
    // gets its result function called in that case too.
    ASSERT(coded);
    ASSERT(func);
    TextContext * context = TextGetContext();
    // Coded strings reach here from servers through many modules: a bad one is
    // reported and shown as nothing, never asserted.
    if (!TextValidateCoded(coded)) {
        LogMsg(2, "Text: invalid coded string not decoded");
        func(param, L"");
        return nullptr;
    }
    unsigned words = StrLen(coded) + 1;
    if (words > TEXT_CHARS_MAX) {
        LogMsg(2, "Text: coded string of %u words not decoded", words);
        func(param, L"");
        return nullptr;
    }
    // An id that no file can hold ends the decode now; one whose language has no files
    // yet waits for them (until it is cancelled or the context ends).
    ASSERT(!context->decodeIdArray.Count());
    CParser::CollectAllIds(coded, coded + words, &context->decodeIdArray);
    for (unsigned i = 0; i < context->decodeIdArray.Count(); ++i) {
        TextId id = context->decodeIdArray[i];
        // A string count of 0 means it has not been set, and only the file ranges are checked.
        // With a count of 5000, id 4999 passes and 5000 is refused.
        if ((context->strCount && id >= context->strCount) || !context->cache.MayHold(context->language, id)) {
            // Emptied before the result function runs, as that may start another decode.
            context->decodeIdArray.SetCount(0);
            LogMsg(2, "Text: no string %u in language %u", id, context->language);
            func(param, L"");
            return nullptr;
        }
    }
    context->decodeIdArray.SetCount(0);

    TextDecodeRequest * request = context->freeRequests.Head();
    if (!request)
        request = new TextDecodeRequest;
    context->activeList.LinkTail(request);
    // Set before Start, which may already deliver the result.
    request->m_func = func;
    request->m_param = param;
    request->Start(coded, coded + words);
    return request;
}

// Cancels every active decode with this pair of function and parameter. A request with strings
// still pending cannot be reused yet, because the cache points to it: it loses its function and
// Settle recycles it after the last arrival.
void TextCancelDecode (TextResultFunc func, void * param) {
    TextContext * context = TextGetContext();
    for (TextDecodeRequest * request = context->activeList.Head(); request; ) {
        // Fetched first, because recycling the request moves it to another list.
        TextDecodeRequest * next = context->activeList.Next(request);
        if (request->m_func == func && request->m_param == param) {
            request->m_func = nullptr;
            request->m_param = nullptr;
            // Strings of a language that has no files may never come: their waits end here.
            if (!context->cache.HasFiles(request->m_language))
                request->m_pendingCount -= context->cache.Withdraw(request);
            // Nothing is left to call Settle for this request, so it is recycled here.
            if (!request->m_pendingCount)
                context->freeRequests.LinkTail(request);
        }
        request = next;
    }
}

// Applies to decodes started from now on; those under way keep the language they began with.
void TextSetLanguage (unsigned language) {
    ASSERT(language < TEXT_LANGUAGES);
    TextGetContext()->language = language;
}

unsigned TextGetLanguage () {
    return TextGetContext()->language;
}

void TextSetFixupParam (unsigned value) {
    TextGetContext()->fixupParam = value;
}

void TextSetDownloadFunc (TextDownloadFunc func, unsigned stringsPerFile) {
    TextGetContext()->cache.SetDownloadFunc(func, stringsPerFile);
}

void TextSetLanguageFiles (unsigned language, unsigned fileCount, const wchar_t * const paths[]) {
    TextGetContext()->cache.SetLanguageFiles(language, fileCount, paths);
}

// Must be called regularly: time passes for the cache only here, and with it the polling of files
// and the freeing of idle strings. Result functions run inside this call.
void TextUpdate (unsigned elapsedMs) {
    TextGetContext()->cache.Update(elapsedMs);
}
