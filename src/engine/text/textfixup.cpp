// Grammar fix-ups: the tags in square brackets that choose articles, plural endings,
// Korean particles, female forms and digit-group separators in the display text.
#include <algorithm>
#include "engine/text/textint.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

// Turns text with bracketed tags into display text in three stages, all driven by CFixup::Apply.
// Parse cuts the input into spans of tags, markup, words and the rest. Apply then ties each tag
// span to a row of s_rows, by the hash of its name, the language and whether a word stands before
// it. Last, CFixupPass writes the spans in order: plain spans are copied, and a tag's output
// depends on marker tags found by scanning the spans before or after it. Endings work on the tail
// of the output already written, so the spans must be written from first to last.
const wchar_t FIXUP_MARKER_MALE_SUBJECT[]   = L"he";
// A const at namespace scope is local to its file unless declared extern first, so these two rely
// on the declarations in textint.h. Markers are compared by their characters, not by pointer.
const wchar_t FIXUP_MARKER_FEMALE_SUBJECT[] = L"she";

namespace {

// The values are the language numbers that callers pass to Apply, and their order counts:
// Independent tests the range LANG_FR to LANG_ES to pick the digit separator.
enum ELanguage { LANG_EN, LANG_KO, LANG_FR, LANG_DE, LANG_IT, LANG_ES };
const unsigned ANY = FIXUP_LANGUAGE_ANY;
const unsigned AFTER = FIXUP_POS_AFTER_WORD;
const unsigned NOT_AFTER = FIXUP_POS_NOT_AFTER_WORD;
const unsigned ANYWHERE = FIXUP_POS_ANYWHERE;

// The rows in their own order; the hashes are filled in and the rows sorted by them
// on first use (stably, so that rows of one hash keep this order).
FixupData s_rows[] = {
    { 0, ANY, FIXUP_TYPE_BREAK,  ANYWHERE, L"b" },
    { 0, ANY, FIXUP_TYPE_ESCAPE, ANYWHERE, L"sep" },
    { 0, ANY, FIXUP_TYPE_ESCAPE, ANYWHERE, L"lbracket" },
    { 0, ANY, FIXUP_TYPE_ESCAPE, ANYWHERE, L"rbracket" },
    { 0, ANY, FIXUP_TYPE_ESCAPE, ANYWHERE, L"null" },
    { 0, ANY, FIXUP_TYPE_GENDER, AFTER,    L"f:\"" },
    { 0, ANY, FIXUP_TYPE_PLURAL, AFTER,    L"\"" },
    { 0, ANY, FIXUP_TYPE_PLURAL, AFTER,    L"pl:\"" },
    { 0, LANG_EN, FIXUP_TYPE_PLURAL, AFTER, L"s" },
    { 0, LANG_FR, FIXUP_TYPE_PLURAL, AFTER, L"s" },
    { 0, LANG_DE, FIXUP_TYPE_PLURAL, AFTER, L"s" },
    { 0, LANG_ES, FIXUP_TYPE_PLURAL, AFTER, L"s" },
    { 0, LANG_ES, FIXUP_TYPE_PLURAL, AFTER, L"es" },
    { 0, LANG_FR, FIXUP_TYPE_PLURAL, AFTER, L"x" },
    { 0, LANG_FR, FIXUP_TYPE_PLURAL, AFTER, L"al" },
    { 0, LANG_DE, FIXUP_TYPE_PLURAL, AFTER, L"e" },
    { 0, LANG_IT, FIXUP_TYPE_PLURAL, AFTER, L"e" },
    { 0, LANG_DE, FIXUP_TYPE_PLURAL, AFTER, L"en" },
    { 0, LANG_DE, FIXUP_TYPE_PLURAL, AFTER, L"er" },
    { 0, LANG_DE, FIXUP_TYPE_PLURAL, AFTER, L"n" },
    { 0, LANG_IT, FIXUP_TYPE_PLURAL, AFTER, L"i" },
    { 0, LANG_IT, FIXUP_TYPE_PLURAL, AFTER, L"a" },
    { 0, LANG_IT, FIXUP_TYPE_PLURAL, AFTER, L"hi" },
    { 0, LANG_IT, FIXUP_TYPE_PLURAL, AFTER, L"_" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"m" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"f" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"n" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"pm" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"pf" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"pn" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"p" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"nosep" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"u" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, L"proper" },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, FIXUP_MARKER_MALE_SUBJECT },
    { 0, ANY, FIXUP_TYPE_MARKER, NOT_AFTER, FIXUP_MARKER_FEMALE_SUBJECT },
    { 0, ANY, FIXUP_TYPE_MARKER, ANYWHERE,  L"sing" },
    { 0, ANY, FIXUP_TYPE_MARKER, ANYWHERE,  L"plur" },
    { 0, LANG_EN, FIXUP_TYPE_ARTICLE, ANYWHERE, L"an" },
    { 0, LANG_EN, FIXUP_TYPE_ARTICLE, ANYWHERE, L"the" },
    { 0, LANG_FR, FIXUP_TYPE_ARTICLE, ANYWHERE, L"un" },
    { 0, LANG_IT, FIXUP_TYPE_ARTICLE, ANYWHERE, L"un" },
    { 0, LANG_ES, FIXUP_TYPE_ARTICLE, ANYWHERE, L"un" },
    { 0, LANG_FR, FIXUP_TYPE_ARTICLE, ANYWHERE, L"le" },
    { 0, LANG_DE, FIXUP_TYPE_ARTICLE, ANYWHERE, L"der" },
    { 0, LANG_DE, FIXUP_TYPE_ARTICLE, ANYWHERE, L"den" },
    { 0, LANG_DE, FIXUP_TYPE_ARTICLE, ANYWHERE, L"dem" },
    { 0, LANG_DE, FIXUP_TYPE_ARTICLE, ANYWHERE, L"des" },
    { 0, LANG_DE, FIXUP_TYPE_ARTICLE, ANYWHERE, L"ein" },
    { 0, LANG_DE, FIXUP_TYPE_ARTICLE, ANYWHERE, L"einen" },
    { 0, LANG_DE, FIXUP_TYPE_ARTICLE, ANYWHERE, L"einem" },
    { 0, LANG_DE, FIXUP_TYPE_ARTICLE, ANYWHERE, L"eines" },
    { 0, LANG_IT, FIXUP_TYPE_ARTICLE, ANYWHERE, L"il" },
    { 0, LANG_ES, FIXUP_TYPE_ARTICLE, ANYWHERE, L"el" },
    { 0, LANG_KO, FIXUP_TYPE_PARTICLE, ANYWHERE, L"\uC774\uAC00" },
    { 0, LANG_KO, FIXUP_TYPE_PARTICLE, ANYWHERE, L"\uC740\uB294" },
    { 0, LANG_KO, FIXUP_TYPE_PARTICLE, ANYWHERE, L"\uC744\uB97C" },
    { 0, LANG_KO, FIXUP_TYPE_PARTICLE, ANYWHERE, L"\uACFC\uC640" },
    { 0, LANG_KO, FIXUP_TYPE_PARTICLE, ANYWHERE, L"\uC73C\uB85C\uB85C" },
};
// The sort and the lookup take FIXUP_ROWS as the end of the table, so a row added or removed here
// needs the same change there.
static_assert(ARRSIZE(s_rows) == FIXUP_ROWS, "s_rows out of step with FIXUP_ROWS");

// The initialiser of the static runs once, even with several threads calling, so the table is
// changed before the first lookup reads it and not after that.
const FixupData * SortedRows () {
    static const bool s_sorted = [] {
        for (FixupData & row : s_rows)
            row.fixup = StrHashI(row.name);
        // One name can have several rows: "un" stands for French, Italian and Spanish. They share
        // a hash and end up side by side, where TextFixupLookup tells them apart by language and
        // position.
        std::stable_sort(s_rows, s_rows + FIXUP_ROWS,
            [] (const FixupData & a, const FixupData & b) { return a.fixup < b.fixup; });
        return true;
    }();
    (void)s_sorted;
    return s_rows;
}

// Everything from 0xC0 up counts as a letter, which takes in accented Latin and Hangul. Parse and
// RemoveWord share this test, so the word taken off the output ends where the parser would end it.
bool IsWordChar (wchar_t ch) {
    return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') || ch >= 0xC0;
}

bool IsDigit (wchar_t ch) {
    return ch >= L'0' && ch <= L'9';
}

bool IsItalianVowel (wchar_t ch) {
    static const wchar_t s_vowels[] = L"a\u00E0\u00E4e\u00E8\u00EBi\u00EC\u00EFo\u00F2\u00F6u\u00F9\u00FC";
    // The check for zero matters for one-letter words, where Italian passes 0 as the second
    // character: it must count as no vowel.
    return ch && StrChr(s_vowels, ch);
}

// The order is fixed: a plural is its singular plus GENDER_PM (1 + 3 = 4, GENDER_PF), and the
// values index the article tables of the languages.
enum EGender { GENDER_M, GENDER_F, GENDER_N, GENDER_PM, GENDER_PF, GENDER_PN };

// One Apply: the input, its spans, the output and the context queries over them.
class CFixupPass {
public:
    CFixupPass (const wchar_t input[], TArray<FixupSpan> & spans, TArray<wchar_t> * out, unsigned language, unsigned param)
        : m_input(input), m_spans(spans), m_out(out), m_language(language), m_param(param), m_swallow(false),
          m_dropped(false) {}
    // Call it once for each span in ascending order, since m_swallow carries over to the next span
    // and endings edit what was written last.
    void Write (unsigned index);
    bool Dropped () const { return m_dropped; }
private:
    bool IsMarker (unsigned index, const wchar_t name[]) const;
    bool EndsScan (unsigned index) const;
    bool PluralBack (unsigned index) const;
    bool PluralAhead (unsigned index) const;
    EGender GenderAhead (unsigned index) const;
    EGender GenderNumberAhead (unsigned index) const;
    bool MarkerAhead (unsigned index, const wchar_t name[]) const;
    const FixupSpan * NextWord (unsigned index) const;
    void CopyRange (unsigned first, unsigned last);
    void Put (const wchar_t text[]);
    void RemoveWord ();
    void WriteQuoted (const FixupSpan & span);
    void Article (const wchar_t text[]);
    void Independent (unsigned index);
    void English (unsigned index, const wchar_t name[]);
    void French (unsigned index, const wchar_t name[]);
    void German (unsigned index, const wchar_t name[]);
    void Italian (unsigned index, const wchar_t name[]);
    void Spanish (unsigned index, const wchar_t name[]);
    void Korean (unsigned index, const wchar_t name[]);

    const wchar_t *     m_input;
    TArray<FixupSpan> & m_spans;
    TArray<wchar_t> *   m_out;
    unsigned            m_language;
    unsigned            m_param;
    bool                m_swallow;   // the next span's leading space is not written
    bool                m_dropped;   // a control character was left out
};

bool CFixupPass::IsMarker (unsigned index, const wchar_t name[]) const {
    // A span still typed as a fix-up has its row set: Apply retypes those without one before any
    // pass starts, so data needs no null check here.
    const FixupSpan & span = m_spans[index];
    return span.type == SPAN_TYPE_FIXUP && span.data->type == FIXUP_TYPE_MARKER && !StrCmp(span.data->name, name);
}

// A break tag or another article bounds a scan, so that the markers of one noun phrase do not
// govern the next.
bool CFixupPass::EndsScan (unsigned index) const {
    const FixupSpan & span = m_spans[index];
    return span.type == SPAN_TYPE_FIXUP && (span.data->type == FIXUP_TYPE_BREAK || span.data->type == FIXUP_TYPE_ARTICLE);
}

// The nearest number marker before the tag decides. In "[plur]3 cat[s]" the scan from [s] passes
// "cat" and "3", meets [plur] and returns true, giving "3 cats"; a [sing] in between would have
// stopped it with false.
bool CFixupPass::PluralBack (unsigned index) const {
    for (unsigned i = index; i-- > 0; ) {
        if (EndsScan(i) || IsMarker(i, L"sing"))
            return false;
        if (IsMarker(i, L"pm") || IsMarker(i, L"pf") || IsMarker(i, L"pn") || IsMarker(i, L"p") || IsMarker(i, L"plur"))
            return true;
    }
    return false;
}

// Looks forward for an article. A [plur] counts only while no word has come between, as after a
// word it belongs to what follows that word; the gender plurals and [p] count at any distance
// within the scan.
bool CFixupPass::PluralAhead (unsigned index) const {
    bool word = false;
    for (unsigned i = index + 1; i < m_spans.Count(); ++i) {
        const FixupSpan & span = m_spans[i];
        if (EndsScan(i) || IsMarker(i, L"sing"))
            return false;
        if (IsMarker(i, L"pm") || IsMarker(i, L"pf") || IsMarker(i, L"pn") || IsMarker(i, L"p"))
            return true;
        if (IsMarker(i, L"plur"))
            return !word;
        // A word that starts with a digit is a count and not the noun, so [plur] may still follow
        // it.
        if (span.type == SPAN_TYPE_WORD && !IsDigit(m_input[span.first]))
            word = true;
    }
    return false;
}

// Plural markers are folded into their singular gender, so the result stays within 0 to 2 and can
// index tables of three forms. With no marker it is GENDER_N, which in French selects the forms
// showing both genders, such as "un(e)".
EGender CFixupPass::GenderAhead (unsigned index) const {
    for (unsigned i = index + 1; i < m_spans.Count() && !EndsScan(i); ++i) {
        if (IsMarker(i, L"m") || IsMarker(i, L"pm"))
            return GENDER_M;
        if (IsMarker(i, L"f") || IsMarker(i, L"pf"))
            return GENDER_F;
        if (IsMarker(i, L"n") || IsMarker(i, L"pn"))
            return GENDER_N;
    }
    return GENDER_N;
}

EGender CFixupPass::GenderNumberAhead (unsigned index) const {
    // The position in this list is cast to EGender, so both must keep the same order.
    static const wchar_t * const s_names[] = { L"m", L"f", L"n", L"pm", L"pf", L"pn" };
    bool plural = false, word = false;
    EGender result = GENDER_N;
    for (unsigned i = index + 1; i < m_spans.Count() && !EndsScan(i); ++i) {
        unsigned found = ARRSIZE(s_names);
        for (unsigned k = 0; k < ARRSIZE(s_names); ++k) {
            if (IsMarker(i, s_names[k]))
                found = k;
        }
        if (found < ARRSIZE(s_names)) {
            // The first gender marker ends the scan, so number markers count only when they stand
            // before it.
            result = (EGender)found;
            break;
        }
        if (IsMarker(i, L"p"))
            plural = true;
        else if (IsMarker(i, L"plur"))
            plural = plural || !word;
        else if (IsMarker(i, L"sing"))
            plural = false;
        else if (m_spans[i].type == SPAN_TYPE_WORD && !IsDigit(m_input[m_spans[i].first]))
            word = true;
    }
    // Only a singular result is shifted, since [pm], [pf] and [pn] hold the plural already. For
    // [p][f] the result is 1 + 3 = GENDER_PF.
    if (plural && result <= GENDER_N)
        result = (EGender)(result + GENDER_PM);
    return result;
}

bool CFixupPass::MarkerAhead (unsigned index, const wchar_t name[]) const {
    for (unsigned i = index + 1; i < m_spans.Count() && !EndsScan(i); ++i) {
        if (IsMarker(i, name))
            return true;
    }
    return false;
}

// Unlike the marker scans this one does not stop at a break or an article: what matters is the
// word that will be read next. The pointer leads into m_spans.
const FixupSpan * CFixupPass::NextWord (unsigned index) const {
    for (unsigned i = index + 1; i < m_spans.Count(); ++i) {
        if (m_spans[i].type == SPAN_TYPE_WORD)
            return &m_spans[i];
    }
    return nullptr;
}

// Copies characters: the control words are skipped, an unescaped backslash is
// dropped and the character after it copied whatever it is.
void CFixupPass::CopyRange (unsigned first, unsigned last) {
    for (unsigned i = first; i <= last; ++i) {
        wchar_t ch = m_input[i];
        // Must come before the next test: these two are below STRING_CHAR_FIRST as well, but they
        // are ordinary separators and must not set m_dropped and cause a log line.
        if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL)
            continue;
        // The limit is 10, so a tab (9) is dropped and a line feed (10) is kept.
        if (ch < STRING_CHAR_FIRST) {
            // A literal's text comes from outside (a chat line, a server's string): a
            // control character in it has no display and is dropped.
            m_dropped = true;
            continue;
        }
        // A backslash at the very end of the range has nothing to escape and is copied itself.
        if (ch == L'\\' && i < last)
            ch = m_input[++i];
        m_out->Add(ch);
    }
}

void CFixupPass::Put (const wchar_t text[]) {
    m_out->AddRange(text, StrLen(text));
}

// Works on the output, not the input, so letters added by an earlier ending go too. For
// Actor[f:"Actress"] it pops back to the space or the start before "Actor", and the quoted word
// takes its place.
void CFixupPass::RemoveWord () {
    while (m_out->Count() && IsWordChar(m_out->Last()))
        m_out->Pop();
}

// The text between the tag's first double quote and its closing one.
void CFixupPass::WriteQuoted (const FixupSpan & span) {
    // The search ends because the names of the rows that lead here contain a double quote, so the
    // tag does too.
    unsigned open = span.first;
    while (m_input[open] != L'"')
        ++open;
    // span.last is the closing bracket and the character before it the closing quote, so the text
    // ends at last - 2. For [""] the start lies beyond that end and nothing is written: the word
    // is just removed.
    if (open + 1 <= span.last - 2)
        CopyRange(open + 1, span.last - 2);
}

// An article that writes nothing, or ends in an apostrophe, takes the space after it.
void CFixupPass::Article (const wchar_t text[]) {
    Put(text);
    // In "[le] ami" the article becomes "l'" and the flag makes Write skip the space, giving
    // "l'ami".
    if (!text[0] || (m_out->Count() && m_out->Last() == L'\''))
        m_swallow = true;
}

// Runs for every tag before the language's own routine. Markers, breaks and [null] match no branch
// and write nothing; markers act only through the scans of other tags.
void CFixupPass::Independent (unsigned index) {
    const FixupSpan & span = m_spans[index];
    const wchar_t * name = span.data->name;
    if (!StrCmp(name, L"lbracket"))
        m_out->Add(L'[');
    else if (!StrCmp(name, L"rbracket"))
        m_out->Add(L']');
    else if (!StrCmp(name, L"sep")) {
        // A [nosep] holds for its own number only, since the first span of other text, such as a
        // space, ends the search. "[nosep]1[sep]000" gives "1000"; without the marker English
        // gives "1,000".
        for (unsigned i = index; i-- > 0; ) {
            if (m_spans[i].type == SPAN_TYPE_OTHER || (m_spans[i].type == SPAN_TYPE_FIXUP && m_spans[i].data->type == FIXUP_TYPE_BREAK))
                break;
            if (IsMarker(i, L"nosep"))
                return;
        }
        m_out->Add(m_language >= LANG_FR && m_language <= LANG_ES ? L'.' : L',');
    }
    else if (span.data->type == FIXUP_TYPE_GENDER) {
        // The caller's parameter is only the default: the first subject marker anywhere in the
        // text overrides it, before or after this tag and across breaks.
        bool female = m_param != 0;
        for (unsigned i = 0; i < m_spans.Count(); ++i) {
            if (IsMarker(i, FIXUP_MARKER_MALE_SUBJECT) || IsMarker(i, FIXUP_MARKER_FEMALE_SUBJECT)) {
                female = IsMarker(i, FIXUP_MARKER_FEMALE_SUBJECT);
                break;
            }
        }
        if (female) {
            RemoveWord();
            WriteQuoted(span);
        }
    }
    else if (span.data->type == FIXUP_TYPE_PLURAL && (!StrCmp(name, L"\"") || !StrCmp(name, L"pl:\""))) {
        if (PluralBack(index)) {
            RemoveWord();
            WriteQuoted(span);
        }
    }
}

// [u] and [proper] suppress both articles, and the empty Article call also takes the space that
// follows.
void CFixupPass::English (unsigned index, const wchar_t name[]) {
    if (!StrCmp(name, L"the") || !StrCmp(name, L"an")) {
        if (MarkerAhead(index, L"u") || MarkerAhead(index, L"proper"))
            Article(L"");
        else if (!StrCmp(name, L"the"))
            Article(L"the");
        else if (const FixupSpan * word = NextWord(index)) {
            // The choice goes by the first character alone, in lower case. The 8 is in the list
            // because it is read "eight", hence "an 8".
            wchar_t ch = StrCharToLower(m_input[word->first]);
            Article(StrChr(L"aeiou8", ch) ? L"an" : L"a");
        }
        else
            Article(L"a(n)");
    }
    else if (!StrCmp(name, L"s") && PluralBack(index))
        Put(L"s");
}

// The order of the tests matters. [u] wins over all, [un] before a proper noun is treated as [le],
// and the plural is settled before elision because "les" does not elide.
void CFixupPass::French (unsigned index, const wchar_t name[]) {
    static const wchar_t * const s_un[] = { L"un", L"une", L"un(e)" };
    static const wchar_t * const s_le[] = { L"le", L"la", L"le(la)" };
    bool un = !StrCmp(name, L"un");
    if (un || !StrCmp(name, L"le")) {
        if (MarkerAhead(index, L"u"))
            Article(L"");
        else if (un && !MarkerAhead(index, L"proper"))
            Article(PluralAhead(index) ? L"des" : s_un[GenderAhead(index)]);
        else if (PluralAhead(index))
            Article(L"les");
        else {
            const FixupSpan * word = NextWord(index);
            if (word && StrChr(L"aeiouy", StrCharToLower(m_input[word->first])))
                Article(L"l'");
            else
                Article(s_le[GenderAhead(index)]);
        }
    }
    else if (!PluralBack(index))
        return;
    else if (!StrCmp(name, L"s") || !StrCmp(name, L"x"))
        Put(name);
    else if (!StrCmp(name, L"al") && m_out->Count() && m_out->Last() == L'l') {
        m_out->Pop();
        Put(L"ax");
    }
}

void CFixupPass::German (unsigned index, const wchar_t name[]) {
    // Per article: plural, masculine, feminine, neuter; the indefinite ones name the
    // definite article they take for proper nouns.
    struct Row { const wchar_t * name; const wchar_t * forms[4]; int proper; };
    // The column proper is an index into this same table, so the four definite rows must stay
    // first and in this order. The local name hides the file's table of tag rows.
    static const Row s_rows[] = {
        { L"der",   { L"die", L"der", L"die", L"das" }, -1 },
        { L"den",   { L"die", L"den", L"die", L"das" }, -1 },
        { L"dem",   { L"den", L"dem", L"der", L"dem" }, -1 },
        { L"des",   { L"der", L"des", L"der", L"des" }, -1 },
        { L"ein",   { L"", L"ein", L"eine", L"ein" }, 0 },
        { L"einen", { L"", L"einen", L"eine", L"ein" }, 1 },
        { L"einem", { L"", L"einem", L"einer", L"einem" }, 2 },
        { L"eines", { L"", L"eines", L"einer", L"eines" }, 3 },
    };
    for (const Row & row : s_rows) {
        if (StrCmp(name, row.name))
            continue;
        const Row * use = &row;
        if (MarkerAhead(index, L"u")) {
            Article(L"");
            return;
        }
        // For "[ein] [proper][f]" the row "ein" leads to row 0, "der", whose feminine form is
        // "die".
        if (row.proper >= 0 && MarkerAhead(index, L"proper"))
            use = &s_rows[row.proper];
        if (PluralAhead(index))
            Article(use->forms[0]);
        else
            Article(use->forms[1 + GenderAhead(index)]);
        return;
    }
    if (PluralBack(index))
        Put(name);
}

// Rows of the tables stand for the sound that starts the next word: 0 a plain consonant, 1 a
// vowel, 2 a start that takes "lo" or "uno". Columns follow EGender. Before "studente", s and t
// give row 2, so [il] becomes "lo" with [m] and "gli" with [pm].
void CFixupPass::Italian (unsigned index, const wchar_t name[]) {
    static const wchar_t * const s_il[3][6] = {
        { L"il", L"la", L"il", L"i", L"le", L"il" },
        { L"l'", L"l'", L"l'", L"gli", L"le", L"l'" },
        { L"lo", L"la", L"lo", L"gli", L"le", L"lo" },
    };
    static const wchar_t * const s_un[3][6] = {
        { L"un", L"una", L"un", L"dei", L"delle", L"un" },
        { L"un", L"un'", L"un", L"degli", L"delle", L"un" },
        { L"uno", L"una", L"uno", L"degli", L"delle", L"uno" },
    };
    bool un = !StrCmp(name, L"un");
    if (un || !StrCmp(name, L"il")) {
        if (MarkerAhead(index, L"u")) {
            Article(L"");
            return;
        }
        // 3 means that no word follows. The tables have no such row, so that case must return
        // before they are indexed.
        unsigned sound = 3;
        if (const FixupSpan * word = NextWord(index)) {
            wchar_t c0 = StrCharToLower(m_input[word->first]);
            // A one-letter word has no second character of its own, so 0 is used rather than
            // whatever follows the word.
            wchar_t c1 = word->last > word->first ? StrCharToLower(m_input[word->first + 1]) : 0;
            bool consonant1 = c1 >= L'a' && c1 <= L'z' && !IsItalianVowel(c1);
            // An i before another vowel sounds like a consonant and goes to row 2; other vowels, h
            // and y take the elided forms of row 1.
            if (IsItalianVowel(c0) || c0 == L'h' || c0 == L'y')
                sound = (StrChr(L"i\u00EC\u00EF", c0) && IsItalianVowel(c1)) ? 2 : 1;
            else if ((c0 == L'g' && c1 == L'n') || (c0 == L'p' && (c1 == L'n' || c1 == L's'))
                     || (c0 == L's' && consonant1) || c0 == L'x' || c0 == L'z')
                sound = 2;
            else
                sound = 0;
        }
        if (sound == 3) {
            Article(L"");
            return;
        }
        const wchar_t * const (* table)[6] = (un && !MarkerAhead(index, L"proper")) ? s_un : s_il;
        Article(table[sound][GenderNumberAhead(index)]);
        return;
    }
    // An Italian plural replaces the final vowel instead of adding to the word, so a word that
    // ends in anything else is left as it is.
    if (!PluralBack(index) || !m_out->Count() || !IsItalianVowel(m_out->Last()))
        return;
    // "libro[i]" loses its o and becomes "libri". The name "_" adds nothing after the cut:
    // "figlio[_]" becomes "figli".
    m_out->Pop();
    if (StrCmp(name, L"_"))
        Put(name);
}

// Endings are simply appended, "flor[es]" giving "flores". For articles the column comes from
// GenderNumberAhead, so [un] before [pf] takes column 4, "unas".
void CFixupPass::Spanish (unsigned index, const wchar_t name[]) {
    static const wchar_t * const s_el[] = { L"el", L"la", L"el", L"los", L"las", L"el" };
    static const wchar_t * const s_un[] = { L"un", L"una", L"un", L"unos", L"unas", L"un" };
    bool un = !StrCmp(name, L"un");
    if (un || !StrCmp(name, L"el")) {
        if (MarkerAhead(index, L"u"))
            Article(L"");
        else
            Article(((un && !MarkerAhead(index, L"proper")) ? s_un : s_el)[GenderNumberAhead(index)]);
    }
    else if (PluralBack(index))
        Put(name);
}

// A particle has one form after a final consonant and one after a vowel, and the tag's name is
// both run together. The sound is 0 for a consonant, 1 for a vowel and 3 when it can't be told.
void CFixupPass::Korean (unsigned index, const wchar_t name[]) {
    static const wchar_t * const s_forms[][3] = {
        { L"\uC774\uAC00",         L"\uC774", L"\uAC00" },
        { L"\uC740\uB294",         L"\uC740", L"\uB294" },
        { L"\uC744\uB97C",         L"\uC744", L"\uB97C" },
        { L"\uACFC\uC640",         L"\uACFC", L"\uC640" },
        { L"\uC73C\uB85C\uB85C",   L"\uC73C\uB85C", L"\uB85C" },
    };
    unsigned sound = 3;
    // Goes back to the nearest word, over spaces, markup and other tags, and judges its last
    // character only.
    for (unsigned i = index; i-- > 0; ) {
        if (m_spans[i].type != SPAN_TYPE_WORD)
            continue;
        wchar_t c = m_input[m_spans[i].last];
        // Hangul syllables are laid out in blocks of 28 by final consonant, the first of each
        // block having none. U+AC00 gives remainder 0, a vowel; U+AC01 gives 1, a consonant. Of
        // the digits, 2, 4, 5 and 9 have Korean names that end in a vowel.
        if (c >= 0xAC00 && c <= 0xD7A3)
            sound = (c - 0xAC00) % 28 ? 0 : 1;
        else if (IsDigit(c))
            sound = StrChr(L"2459", c) ? 1 : 0;
        break;
    }
    for (const auto & forms : s_forms) {
        if (StrCmp(name, forms[0]))
            continue;
        // After a word in Latin letters, or with no word at all, the sound stays 3 and both forms
        // are shown, the second in brackets.
        if (sound < 3)
            Put(forms[1 + sound]);
        else if (&forms == &s_forms[ARRSIZE(s_forms) - 1])
            Put(L"(\uC73C)\uB85C");
        else {
            Put(forms[1]);
            Put(L"(");
            Put(forms[2]);
            Put(L")");
        }
        return;
    }
}

void CFixupPass::Write (unsigned index) {
    const FixupSpan & span = m_spans[index];
    if (span.type != SPAN_TYPE_FIXUP) {
        unsigned first = span.first;
        // Takes one space at most, and only from the span right after the article.
        if (m_swallow && span.type == SPAN_TYPE_OTHER && m_input[first] == L' ')
            ++first;
        m_swallow = false;
        // When the span was just that one space, first is now past last and nothing is left to
        // copy.
        if (first <= span.last)
            CopyRange(first, span.last);
        return;
    }
    // Cleared before the tag is handled, as the calls below may set it for the next span. A tag
    // that stands between an article and the space therefore keeps the space.
    m_swallow = false;
    Independent(index);
    const wchar_t * name = span.data->name;
    // Goes by the row's language, not the text's: Apply may have fallen back to an English row,
    // and English must then handle it.
    switch (span.data->language) {
        case LANG_EN: English(index, name); break;
        case LANG_KO: Korean(index, name);  break;
        case LANG_FR: French(index, name);  break;
        case LANG_DE: German(index, name);  break;
        case LANG_IT: Italian(index, name); break;
        case LANG_ES: Spanish(index, name); break;
        case FIXUP_LANGUAGE_ANY: break;
        default: ASSERT_SWITCH(span.data->language);
    }
}

} // namespace

// Returns the first row in table order that fits hash, language and position, or null. Rows for
// any language or any position fit every request.
const FixupData * TextFixupLookup (uint32_t hash, unsigned language, unsigned position) {
    const FixupData * rows = SortedRows();
    const FixupData * row = std::lower_bound(rows, rows + FIXUP_ROWS, hash,
        [] (const FixupData & a, uint32_t key) { return a.fixup < key; });
    for (; row < rows + FIXUP_ROWS && row->fixup == hash; ++row) {
        if ((row->language == language || row->language == FIXUP_LANGUAGE_ANY)
            && (row->position == position || row->position == FIXUP_POS_ANYWHERE))
            return row;
    }
    return nullptr;
}

// Neighbouring characters of one type grow into one span. Tests run in order of precedence:
// separators and escapes first, so they cut even an open tag in two, then square brackets, then
// angle brackets.
void CFixup::Parse (const wchar_t input[]) {
    bool bracket = false, angle = false;
    for (unsigned i = 0; input[i]; ++i) {
        wchar_t ch = input[i];
        unsigned type;
        unsigned first = i;
        if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL)
            type = SPAN_TYPE_OTHER;
        else if (ch == L'\\') {
            type = SPAN_TYPE_OTHER;
            // The escaped character is consumed here, so an escaped bracket opens no tag. At the
            // end of the text there is none, and stepping on would jump over the terminator.
            if (input[i + 1])
                ++i;
        }
        else if (bracket || ch == L'[') {
            type = SPAN_TYPE_FIXUP;
            // The closing bracket still belongs to the span; the state ends with it.
            bracket = ch != L']';
        }
        else if (angle || ch == L'<') {
            type = SPAN_TYPE_TAG;
            angle = ch != L'>';
        }
        else
            type = IsWordChar(ch) ? SPAN_TYPE_WORD : SPAN_TYPE_OTHER;
        // An opening bracket starts a new span even after another tag, or "[p][f]" would become
        // one tag.
        if (m_spanArray.Count() && m_spanArray.Last().type == type && ch != L'[')
            m_spanArray.Last().last = i;
        else
            *m_spanArray.New() = { first, i, type, nullptr };
    }
}

// Appends to output without clearing it, and ends with a 0 even for empty input. The span array is
// a member shared between calls, so Apply must not be entered again on the same object before it
// has finished.
void CFixup::Apply (TArray<wchar_t> * output, const wchar_t input[], unsigned language, unsigned param) {
    ASSERT(!m_spanArray.Count());
    Parse(input);
    unsigned position = FIXUP_POS_NOT_AFTER_WORD;
    for (unsigned i = 0; i < m_spanArray.Count(); ++i) {
        FixupSpan & span = m_spanArray[i];
        if (span.type == SPAN_TYPE_FIXUP) {
            unsigned length = span.last - span.first + 1;
            // An empty [] or a lone [ matches none of the cases below and keeps hash 0.
            uint32_t hash = 0;
            // A tag with a quoted text is hashed only up to and including its first quote, as the
            // text itself varies: [pl:"men"] is looked up as the four characters pl:" and matches
            // that row.
            if (length >= 4 && input[span.last - 1] == L'"') {
                unsigned end = span.first + 1;
                while (input[end] != L'"')
                    ++end;
                hash = StrHashI(input + span.first + 1, end - span.first);
            }
            else if (length > 2 && input[span.last] == L']')
                hash = StrHashI(input + span.first + 1, length - 2);
            else if (length > 1 && input[span.last] != L']')
                hash = StrHashI(input + span.first + 1, length - 1);
            span.data = TextFixupLookup(hash, language, position);
            // A tag unknown in the text's language gets a second try as English, language 0.
            if (!span.data && language)
                span.data = TextFixupLookup(hash, 0, position);
            if (!span.data) {
                wchar_t tag[16];
                StrCopy(tag, input + span.first, length + 1 < ARRSIZE(tag) ? length + 1 : ARRSIZE(tag));
                LogMsg(2, "Invalid text fixup %S hash %u language %u position %u", tag, hash, language, position);
                LogMsg(2, "in text string \"%S\"", input);
                // The tag is then shown as it was written, brackets included. The retyping also
                // keeps its null row away from the pass, and must come before the position is
                // updated below.
                span.type = SPAN_TYPE_OTHER;
            }
        }
        // A resolved tag leaves the position as it was, so several endings can follow one word.
        if (span.type == SPAN_TYPE_WORD)
            position = FIXUP_POS_AFTER_WORD;
        else if (span.type != SPAN_TYPE_FIXUP)
            position = FIXUP_POS_NOT_AFTER_WORD;
    }
    // Writing has to wait until all tags are resolved, because an article reads the rows of
    // markers that come after it.
    CFixupPass pass(input, m_spanArray, output, language, param);
    for (unsigned i = 0; i < m_spanArray.Count(); ++i)
        pass.Write(i);
    if (pass.Dropped())
        LogMsg(2, "Text fixup: control characters left out of \"%S\"", input);
    output->Add(0);
    // Empties the array for the next call, which asserts that it is empty.
    m_spanArray.SetCount(0);
}
