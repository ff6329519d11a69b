// Grammar fix-ups: the shared tags and the rules of each language, the Korean
// particles over every syllable and the digit groups of numbers.
#include <gtest/gtest.h>
#include "engine/text/texttest.h"
#include "support/loglines.h"

using namespace texttest;

namespace {

#include "engine/text/text_tables.inc"

// 7 stands for a language without rules of its own: the tables expect English articles and comma
// separators from it. The numbers go to Apply unchanged, so they must match its numbering.
enum { EN = 0, KO = 1, FR = 2, DE = 3, IT = 4, ES = 5, OTHER = 7 };

// The display text of a literal segment holding text.
std::wstring Fix (const std::wstring & text, unsigned language, unsigned param = 0) {
    // Apply reads a coded string, so the text is framed as one literal segment; the 0 that c_str()
    // supplies after TERM_INTERMEDIATE ends the whole string.
    std::wstring input = std::wstring(1, CONCAT_LITERAL) + text + std::wstring(1, TERM_INTERMEDIATE);
    TArray<wchar_t> output;
    // The fix-up object belongs to the current text context, so this works only after SetUp of a
    // TextTest. A param of 1 picks the female forms where no marker decides.
    TextGetContext()->fixup.Apply(&output, input.c_str(), language, param);
    // Reads up to the first 0, so it relies on Apply ending its output with one, which FuzzFixups
    // checks on random input.
    return output.Ptr();
}

struct Case { unsigned language; const wchar_t * text; const wchar_t * display; };

void Check (const Case * cases, size_t count, unsigned param = 0) {
    // EXPECT lets the remaining rows run after a failure. The comparison is by content, because
    // Fix returns a std::wstring.
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(cases[i].display, Fix(cases[i].text, cases[i].language, param)) << cases[i].text << " in " << cases[i].language;
}

} // namespace

TEST_F(TextTest, SharedTags) {
    // [sep] writes the separator of the language, a point in German and French and a comma in the
    // others here. [nosep] suppresses it when it stands directly before the number; a space or [b]
    // between them brings the comma back. After [plur] a quoted form replaces the whole word
    // before it, so child becomes children; after [sing] the word stays.
    const Case cases[] = {
        { EN, L"1[sep]000", L"1,000" },
        { DE, L"1[sep]000", L"1.000" },
        { FR, L"1[sep]234[sep]567", L"1.234.567" },
        { KO, L"1[sep]000", L"1,000" },
        { OTHER, L"1[sep]000", L"1,000" },
        { EN, L"[nosep]1[sep]000", L"1000" },
        { EN, L"[nosep] 1[sep]000", L" 1,000" },                // a space ends the look back
        { EN, L"[nosep][b]1[sep]000", L"1,000" },
        { EN, L"2[plur] child[\"children\"]", L"2 children" },
        { EN, L"1[sing] child[\"children\"]", L"1 child" },
        { EN, L"2[plur] goose[pl:\"geese\"] left", L"2 geese left" },
        { EN, L"[lbracket]x[rbracket]", L"[x]" },
        { EN, L"a[null]b[b]c", L"abc" },
        { EN, L"\\[an] apple \\\\", L"[an] apple \\" },
        { EN, L"<c=#ff0000>red</c>", L"<c=#ff0000>red</c>" },
        { EN, L"[zzz] stays", L"[zzz] stays" },
        { EN, L"word[m]", L"word[m]" },                          // markers never follow a word
        { EN, L"[", L"[" },
    };
    Check(cases, ARRSIZE(cases));
}

TEST_F(TextTest, FemaleForms) {
    const Case female[] = {
        { EN, L"the priest[f:\"priestess\"] came", L"the priestess came" },
        { EN, L"[he]priest[f:\"priestess\"]", L"priest" },
    };
    const Case male[] = {
        { EN, L"the priest[f:\"priestess\"] came", L"the priest came" },
        { EN, L"[she]priest[f:\"priestess\"]", L"priestess" },
        { EN, L"[he][she]priest[f:\"priestess\"]", L"priest" },  // the first marker decides
    };
    // The tables need separate calls because param is not part of a Case. [he] and [she] overrule
    // it in both directions.
    Check(female, ARRSIZE(female), 1);
    Check(male, ARRSIZE(male), 0);
}

TEST_F(TextTest, UnknownTagsAreLoggedAndKept) {
    // Has to exist before Fix runs, to catch the lines that call logs.
    CLogLines log;
    EXPECT_EQ(L"word[m]", Fix(L"word[m]", EN));
    // The expected piece stops before the hash value, so the test does not depend on how the hash
    // is computed.
    EXPECT_TRUE(log.Saw(L"2:Invalid text fixup [m] hash "));
    EXPECT_TRUE(log.Saw(L"language 0 position 0"));
    EXPECT_TRUE(log.Saw(L"2:in text string"));
}

// A literal is outside text (a chat line, a server's string): a control character in it
// is left out, with a line in the log, and the rest is shown.
TEST_F(TextTest, ControlCharactersOfALiteralAreLeftOutAndLogged) {
    CLogLines log;
    // Neither control character may act as code here: both vanish and the text on either side
    // closes up, so a, b c and d give "ab cd".
    EXPECT_EQ(L"ab cd", Fix(std::wstring(L"a") + wchar_t(CONCAT_CODED) + L"b c" + wchar_t(5) + L"d", EN));
    EXPECT_TRUE(log.Saw(L"2:Text fixup: control characters left out"));
}

TEST_F(TextTest, EnglishRules) {
    // The article depends on the first character of the word that follows, with 8 counted as a
    // vowel sound. [proper] and [u] drop the article together with the space after it, and with no
    // word to look at both forms are shown as a(n).
    const Case cases[] = {
        { EN, L"[an] apple", L"an apple" },
        { EN, L"[an] pear", L"a pear" },
        { EN, L"[an] 8", L"an 8" },
        { EN, L"[an] Umbrella", L"an Umbrella" },
        { EN, L"[an]", L"a(n)" },
        { EN, L"[the] [proper]Tolvar", L"Tolvar" },
        { EN, L"[an] [u]water", L"water" },
        { EN, L"[the] sword", L"the sword" },
        { EN, L"2[plur] apple[s]", L"2 apples" },
        { EN, L"1[sing] apple[s]", L"1 apple" },
        { OTHER, L"[an] apple", L"an apple" },                   // other languages fall back to English
    };
    Check(cases, ARRSIZE(cases));
}

TEST_F(TextTest, FrenchRules) {
    // Gender tags belong to the noun but decide the article before it. Elision also swallows the
    // space, as in l'arbre, and a noun without a gender tag gets both forms, as in le(la).
    const Case cases[] = {
        { FR, L"[le] [m]arbre", L"l'arbre" },
        { FR, L"[le] [m]chien", L"le chien" },
        { FR, L"[le] [f]maison", L"la maison" },
        { FR, L"[le] chose", L"le(la) chose" },
        { FR, L"[le] [p]chats", L"les chats" },
        { FR, L"[un] [f]pomme", L"une pomme" },
        { FR, L"[un] [m]chat", L"un chat" },
        { FR, L"[un] chose", L"un(e) chose" },
        { FR, L"[un] 2[plur] [m]chats", L"des 2 chats" },
        { FR, L"[un] [proper][m]Marc", L"le Marc" },
        { FR, L"[un] [u]eau", L"eau" },
        { FR, L"2[plur] chat[s]", L"2 chats" },
        { FR, L"2[plur] jeu[x]", L"2 jeux" },
        { FR, L"2[plur] journal[al]", L"2 journaax" },
        { FR, L"1[sing] journal[al]", L"1 journal" },
    };
    Check(cases, ARRSIZE(cases));
}

TEST_F(TextTest, GermanRules) {
    // The article tag names the case and the noun's tag the gender, so [dem] before [f] gives der.
    // A plural drops the indefinite article, and a proper name turns it into the definite one:
    // [einen] gives den Hans.
    const Case cases[] = {
        { DE, L"[ein] [f]Katze", L"eine Katze" },
        { DE, L"[ein] 2[plur] [f]Katzen", L"2 Katzen" },
        { DE, L"[der] [m]Hund", L"der Hund" },
        { DE, L"[der] [n]Haus", L"das Haus" },
        { DE, L"[der] [p]Hunde", L"die Hunde" },
        { DE, L"[dem] [f]Frau", L"der Frau" },
        { DE, L"[des] [m]Mannes", L"des Mannes" },
        { DE, L"[einem] [f]Frau", L"einer Frau" },
        { DE, L"[einen] [proper][m]Hans", L"den Hans" },
        { DE, L"[der] [u]Wasser", L"Wasser" },
        { DE, L"2[plur] Hund[e]", L"2 Hunde" },
        { DE, L"2[plur] Frau[en]", L"2 Frauen" },
        { DE, L"2[plur] Kind[er]", L"2 Kinder" },
        { DE, L"2[plur] Blume[n]", L"2 Blumen" },
        { DE, L"1[sing] Auto[s]", L"1 Auto" },
    };
    Check(cases, ARRSIZE(cases));
}

TEST_F(TextTest, ItalianRules) {
    // The masculine article depends on how the noun begins: il libro, l'amico, lo studente. Plural
    // endings replace the last letter instead of following it: fuoco loses its o and takes hi,
    // giving fuochi, and [_] only removes the letter.
    const Case cases[] = {
        { IT, L"[il] [m]libro", L"il libro" },
        { IT, L"[il] [m]amico", L"l'amico" },
        { IT, L"[il] [m]studente", L"lo studente" },
        { IT, L"[il] [m]iato", L"lo iato" },
        { IT, L"[il] [m]zio", L"lo zio" },
        { IT, L"[il] [pm]studenti", L"gli studenti" },
        { IT, L"[il] [f]casa", L"la casa" },
        { IT, L"[il] [p][f]case", L"le case" },
        { IT, L"[un] [f]amica", L"un'amica" },
        { IT, L"[un] [m]gnomo", L"uno gnomo" },
        { IT, L"[un] [pm]libri", L"dei libri" },
        { IT, L"[un] [proper][m]Marco", L"il Marco" },
        { IT, L"[il]", L"" },
        { IT, L"2[plur] libro[i]", L"2 libri" },
        { IT, L"2[plur] mela[e]", L"2 mele" },
        { IT, L"2[plur] uovo[a]", L"2 uova" },
        { IT, L"2[plur] fuoco[hi]", L"2 fuochi" },
        { IT, L"2[plur] re[_]x", L"2 rx" },
    };
    Check(cases, ARRSIZE(cases));
}

TEST_F(TextTest, SpanishRules) {
    const Case cases[] = {
        { ES, L"[el] [f]casa", L"la casa" },
        { ES, L"[el] [m]perro", L"el perro" },
        { ES, L"[el] [pm]perros", L"los perros" },
        { ES, L"[el] 2[plur] [f]casas", L"las 2 casas" },
        { ES, L"[un] [pf]casas", L"unas casas" },
        { ES, L"[un] [f]casa", L"una casa" },
        { ES, L"[un] [proper][f]Ana", L"la Ana" },
        { ES, L"[un] [u]agua", L"agua" },
        { ES, L"2[plur] flor[es]", L"2 flores" },
        { ES, L"2[plur] gato[s]", L"2 gatos" },
    };
    Check(cases, ARRSIZE(cases));
}

TEST_F(TextTest, KoreanParticles) {
    // The first particle follows a syllable with a final consonant, the second one without. Digits
    // count by their Korean reading, so 3 (sam) takes the first and 2 (i) the second. After Latin
    // letters or nothing, both forms are shown.
    const Case cases[] = {
        { KO, L"\uCC45[\uC744\uB97C]", L"\uCC45\uC744" },
        { KO, L"\uACFC[\uC744\uB97C]", L"\uACFC\uB97C" },
        { KO, L"[\uC744\uB97C]", L"\uC744(\uB97C)" },
        { KO, L"\uCC45[\uC774\uAC00]", L"\uCC45\uC774" },
        { KO, L"\uACFC[\uC740\uB294]", L"\uACFC\uB294" },
        { KO, L"\uCC45[\uACFC\uC640]", L"\uCC45\uACFC" },
        { KO, L"3[\uC73C\uB85C\uB85C]", L"3\uC73C\uB85C" },
        { KO, L"2[\uC73C\uB85C\uB85C]", L"2\uB85C" },
        { KO, L"[\uC73C\uB85C\uB85C]", L"(\uC73C)\uB85C" },
        { KO, L"abc[\uC774\uAC00]", L"abc\uC774(\uAC00)" },
    };
    Check(cases, ARRSIZE(cases));
    // Every syllable, against the decompositions of Python's unicodedata.
    for (unsigned i = 0; i < 11172; ++i) {
        wchar_t syllable = (wchar_t)(0xAC00 + i);
        // The table holds one bit per syllable, 32 to a word. U+CC45 is syllable 8261, so its
        // answer is bit 5 of word 258.
        bool final = (s_hangulFinal[i / 32] >> (i % 32)) & 1;
        std::wstring expected = std::wstring(1, syllable) + (final ? L"\uC744" : L"\uB97C");
        // ASSERT stops at the first wrong syllable; a broken rule would otherwise report thousands
        // of them.
        ASSERT_EQ(expected, Fix(std::wstring(1, syllable) + L"[\uC744\uB97C]", KO)) << "U+" << std::hex << (unsigned)syllable;
    }
}

TEST_F(TextTest, NumbersAreGroupedAsPythonGroupsThem) {
    // String 2, which carries the number, lies in file 0, so no other file is needed.
    AddFile(0);
    for (const auto & row : s_grouping)
        EXPECT_EQ(std::wstring(row.grouped) + L" item", Decode(TextEncode(2, 1, row.number, 0))) << row.number;
}
