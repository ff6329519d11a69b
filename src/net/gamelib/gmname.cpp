// Name, e-mail and password rules.
#include "net/gamelib/gamelib.h"
#include "base/rtl/err.h"
#include "base/rtl/unicode.h"

namespace {

// Character classes of the name checks. A class's rule says which classes it may
// follow, as a mask of class bits.
enum ENameClass {
    // Besides punctuation and the like, this takes the characters of any script that is not native
    // to the mode.
    CLASS_OTHER,
    CLASS_SPACE,
    CLASS_LOWER,            // a-z
    CLASS_UPPER,            // A-Z
    CLASS_DIGIT,
    CLASS_HANGUL,           // syllables U+AC00..U+D7A3
    CLASS_IDEOGRAPH,        // U+4E00..U+9FA5
    CLASS_KANA,             // hiragana, and katakana up to U+30FA
    CLASS_MIDDLE_DOT,       // katakana middle dot U+30FB
    CLASS_PROLONGED,        // prolonged sound mark U+30FC
    // The count sizes the rule tables below, which are indexed by class. A new class needs an
    // entry in each of them at the same position.
    CLASSES
};
const unsigned MASK_OTHER      = 1u << CLASS_OTHER;
const unsigned MASK_SPACE      = 1u << CLASS_SPACE;
const unsigned MASK_LOWER      = 1u << CLASS_LOWER;
const unsigned MASK_UPPER      = 1u << CLASS_UPPER;
const unsigned MASK_DIGIT      = 1u << CLASS_DIGIT;
const unsigned MASK_HANGUL     = 1u << CLASS_HANGUL;
const unsigned MASK_IDEOGRAPH  = 1u << CLASS_IDEOGRAPH;
const unsigned MASK_KANA       = 1u << CLASS_KANA;
const unsigned MASK_MIDDLE_DOT = 1u << CLASS_MIDDLE_DOT;
const unsigned MASK_PROLONGED  = 1u << CLASS_PROLONGED;
// Ten classes give 0x3FF, so a rule with this mask can follow anything, the start of the name
// included.
const unsigned MASK_ALL        = (1u << CLASSES) - 1;
const unsigned MASK_LETTERS    = MASK_LOWER | MASK_UPPER;
const unsigned MASK_SCRIPTS    = MASK_HANGUL | MASK_IDEOGRAPH | MASK_KANA | MASK_MIDDLE_DOT | MASK_PROLONGED;

// Check flags of a name kind.
const unsigned CHECK_ONE_WORD  = 1;   // English needs no second word
// It has two effects in CheckName: the start reads as "other" instead of a space, and the
// afterAnyStart classes join the placement mask.
const unsigned CHECK_ANY_START = 2;   // any first character; capitals may follow letters
const unsigned CHECK_NARROW    = 4;   // wide characters count once

// Placement and refusal are judged separately. A character can be well placed yet refused by a
// rule in force, or accepted as a class yet marked for what it follows.
struct ClassRule {
    unsigned after;           // the classes it may follow (the start reads as a space)
    unsigned afterAnyStart;   // further classes under CHECK_ANY_START
    unsigned rejectRule;      // refused outright while this rule is in force
};

// What sets one naming mode apart from another. CheckName runs the same loop for every mode and
// takes the differences from here, apart from a few English cases it tests by name.
struct ModeRules {
    unsigned          native;         // script classes of the mode; other scripts read as other
    unsigned          wide;           // classes counted twice
    unsigned          required;       // classes that satisfy NAME_RULE_FLAG_NATIVE_CHARS
    unsigned          ideographSets;  // ideographs of the mode; the rest are foreign
    unsigned          forcedRules;    // rules every check of the mode must include...
    unsigned          forcedAnyRule;  // ...and at least one of these (0: no such demand)
    unsigned          endMarked[2];   // classes marked when they end the name, by NO_SPACES off/on
    const ClassRule * classes;        // CLASSES rules, by class
};

const ClassRule FOREIGN   = { MASK_ALL, 0, NAME_RULE_FLAG_NO_FOREIGN_CHARS };
const ClassRule ANYWHERE  = { MASK_ALL, 0, 0 };
const ClassRule DIGIT     = { MASK_ALL, 0, NAME_RULE_FLAG_NO_DIGITS };
const ClassRule SPACE     = { MASK_ALL, 0, NAME_RULE_FLAG_NO_SPACES };
// Taking the space out of its own mask also bars a leading space, as the start of a name normally
// reads as one.
const ClassRule SPACE_ONE = { MASK_ALL & ~MASK_SPACE, 0, NAME_RULE_FLAG_NO_SPACES };   // never two in a row

// Placement by class, in ENameClass order: other, space, lower, upper, digit, Hangul,
// ideograph, kana, middle dot, prolonged mark.
const ClassRule s_chineseClasses[CLASSES] = {
    FOREIGN, SPACE,
    { MASK_LETTERS | MASK_IDEOGRAPH | MASK_OTHER, 0, 0 },
    { MASK_SPACE | MASK_OTHER, MASK_LETTERS | MASK_IDEOGRAPH, 0 },
    DIGIT, FOREIGN, ANYWHERE, FOREIGN, FOREIGN, FOREIGN,
};
// A capital may only follow a space, the start or an "other" character, and a small letter needs a
// letter or "other" before it. "JOhn" therefore becomes "J#hn": the O is marked, but the h may
// still follow it.
const ClassRule s_englishClasses[CLASSES] = {
    FOREIGN, SPACE_ONE,
    { MASK_LETTERS | MASK_OTHER, 0, 0 },
    { MASK_SPACE | MASK_OTHER, MASK_LETTERS, 0 },
    DIGIT, FOREIGN, FOREIGN, FOREIGN, FOREIGN, FOREIGN,
};
// The middle dot and the prolonged mark can neither open a name nor follow themselves, because
// their masks lack the space that stands for the start and their own class.
const ClassRule s_japaneseClasses[CLASSES] = {
    FOREIGN, SPACE,
    { MASK_LETTERS | MASK_IDEOGRAPH | MASK_KANA | MASK_OTHER, 0, 0 },
    { MASK_SPACE | MASK_OTHER, MASK_LETTERS | MASK_IDEOGRAPH | MASK_KANA, 0 },
    DIGIT, FOREIGN, ANYWHERE, ANYWHERE,
    { MASK_LETTERS | MASK_DIGIT | MASK_IDEOGRAPH | MASK_KANA, 0, 0 },
    { MASK_IDEOGRAPH | MASK_KANA, 0, 0 },
};
// A small letter may follow a digit here, but a capital may not, even with CHECK_ANY_START.
const ClassRule s_koreanClasses[CLASSES] = {
    FOREIGN, SPACE_ONE,
    { MASK_LETTERS | MASK_DIGIT | MASK_HANGUL | MASK_OTHER, 0, 0 },
    { MASK_SPACE | MASK_OTHER, MASK_LETTERS | MASK_HANGUL, 0 },
    DIGIT, ANYWHERE, FOREIGN, FOREIGN, FOREIGN, FOREIGN,
};

// Rules every check of a mode must include (Korean: at least one of its set).
const unsigned NAME_RULE_FLAGS_CHS_FORCE     = 0x73;
const unsigned NAME_RULE_FLAGS_CHT_FORCE     = 0x73;
const unsigned NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
const unsigned NAME_RULE_FLAGS_JPN_FORCE     = 0x73;
const unsigned NAME_RULE_FLAGS_KOREAN_ANY    = 0x13;

const unsigned JAPANESE_SCRIPTS = MASK_SCRIPTS & ~MASK_HANGUL;
const unsigned JAPANESE_ENDS    = MASK_SPACE | MASK_MIDDLE_DOT;
const ModeRules s_modes[] = {
    // NAME_MODE_CHINESE_SIMPLIFIED
    { MASK_IDEOGRAPH, MASK_IDEOGRAPH, MASK_IDEOGRAPH, IDEOGRAPH_SET_SIMPLIFIED, NAME_RULE_FLAGS_CHS_FORCE, 0,
        { 0, 0 }, s_chineseClasses },
    // NAME_MODE_CHINESE_TRADITIONAL
    { MASK_IDEOGRAPH, MASK_IDEOGRAPH, MASK_IDEOGRAPH, IDEOGRAPH_SET_TRADITIONAL, NAME_RULE_FLAGS_CHT_FORCE, 0,
        { 0, 0 }, s_chineseClasses },
    // NAME_MODE_ENGLISH
    { 0, 0, 0, 0, NAME_RULE_FLAGS_ENGLISH_FORCE, 0, { MASK_SPACE, 0 }, s_englishClasses },
    // NAME_MODE_JAPANESE
    { JAPANESE_SCRIPTS, JAPANESE_SCRIPTS, MASK_IDEOGRAPH | MASK_KANA, IDEOGRAPH_SET_JAPANESE_1,
        NAME_RULE_FLAGS_JPN_FORCE, 0, { JAPANESE_ENDS, JAPANESE_ENDS }, s_japaneseClasses },
    // NAME_MODE_KOREAN
    { MASK_HANGUL, 0, MASK_HANGUL, 0, 0, NAME_RULE_FLAGS_KOREAN_ANY, { MASK_SPACE, 0 }, s_koreanClasses },
};
static_assert(ARRSIZE(s_modes) == NAME_MODES, "s_modes out of step with the name modes");

// The three kinds of name and their rules and limits by mode.
enum ENameKind { NAME_KIND_CHARACTER, NAME_KIND_GUILD, NAME_KIND_TAG, NAME_CREATOR_TYPES };
// Each array is indexed by name mode, in the order of s_modes. The limits are in weighted counts,
// so where ideographs count twice a minimum of 4 is met by two of them.
struct NameKind {
    uint8_t  rules[NAME_MODES];
    uint8_t  minChars[NAME_MODES];
    uint8_t  maxChars[NAME_MODES];
    unsigned checkFlags;
};
const NameKind s_kinds[] = {
    { { 0x77, 0x77, 0x3B, 0x77, 0x17 }, { 4, 3, 3, 4, 3 }, { 16, 16, 19, 16, 19 }, 0 },   // NAME_KIND_CHARACTER
    { { 0x77, 0x77, 0x3B, 0x77, 0x17 }, { 4, 3, 3, 4, 3 }, { 16, 16, 31, 16, 31 }, 0 },   // NAME_KIND_GUILD
    { { 0x73, 0x73, 0x73, 0x73, 0x73 }, { 2, 2, 2, 2, 2 }, { 4, 4, 4, 4, 4 },            // NAME_KIND_TAG
        CHECK_ANY_START | CHECK_NARROW },
};
static_assert(ARRSIZE(s_kinds) == NAME_CREATOR_TYPES, "s_kinds out of step with ENameKind");

// Each territory's own mode; English is offered beside it.
const unsigned s_territoryModes[GAME_TERRITORIES][2] = {
    { NAME_MODE_ENGLISH },
    { NAME_MODE_KOREAN, NAME_MODE_ENGLISH },
    { NAME_MODE_ENGLISH },
    { NAME_MODE_CHINESE_TRADITIONAL, NAME_MODE_ENGLISH },
    { NAME_MODE_JAPANESE, NAME_MODE_ENGLISH },
    { NAME_MODE_CHINESE_SIMPLIFIED, NAME_MODE_ENGLISH },
    { NAME_MODE_CHINESE_SIMPLIFIED, NAME_MODE_ENGLISH },
};

// ASCII classes return at once and hold in every mode. A script class must also be native to the
// mode, so a Hangul syllable is CLASS_HANGUL in Korean but CLASS_OTHER in English, where the
// foreign-character rule then covers it.
ENameClass Classify (const ModeRules & mode, wchar_t ch) {
    ENameClass cls;
    if (ch == ' ')
        return CLASS_SPACE;
    else if (ch >= 'a' && ch <= 'z')
        return CLASS_LOWER;
    else if (ch >= 'A' && ch <= 'Z')
        return CLASS_UPPER;
    else if (ch >= '0' && ch <= '9')
        return CLASS_DIGIT;
    else if (ch >= 0xAC00 && ch <= 0xD7A3)
        cls = CLASS_HANGUL;
    else if (ch >= 0x4E00 && ch <= 0x9FA5)
        cls = CLASS_IDEOGRAPH;
    else if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FA))
        cls = CLASS_KANA;
    else if (ch == 0x30FB)
        cls = CLASS_MIDDLE_DOT;
    else if (ch == 0x30FC)
        cls = CLASS_PROLONGED;
    else
        return CLASS_OTHER;
    return (mode.native & (1u << cls)) ? cls : CLASS_OTHER;
}

// Gives 2 for a wide class and 1 otherwise. The class is the one seen by the mode, so an ideograph
// weighs 2 in a Chinese mode but 1 in English, where it is only "other".
unsigned Weight (const ModeRules & mode, unsigned checkFlags, wchar_t ch) {
    bool wide = (mode.wide & (1u << Classify(mode, ch))) && !(checkFlags & CHECK_NARROW);
    return wide ? 2 : 1;
}

// Makes one pass that copies src to dst, marks bad characters with "#" and gathers what the
// whole-name rules need, then judges length, ending and required content, and finally trims a name
// that is too long. The broken rules come back in failedRuleFlags, which is 0 for a good name;
// vacantEnglishCount may be null.
void CheckName (ENameKind kind, wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned nameMode,
    unsigned * failedRuleFlags, unsigned * vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    ASSERT(failedRuleFlags);
    ASSERT((unsigned)nameMode < NAME_MODES);
    const NameKind &  nk         = s_kinds[kind];
    const ModeRules & mode       = s_modes[nameMode];
    const unsigned    rules      = nk.rules[nameMode];
    const unsigned    cchMin     = nk.minChars[nameMode];
    const unsigned    cchMax     = nk.maxChars[nameMode];
    const unsigned    checkFlags = nk.checkFlags;
    ASSERT(cchMax >= 2);
    // Guards the tables against each other: the English character rules 0x3B contain the forced
    // 0x33, while Korean, with 0x17, only has to share a bit with 0x13.
    ASSERT((rules & mode.forcedRules) == mode.forcedRules);
    ASSERT(!mode.forcedAnyRule || (rules & mode.forcedAnyRule));

    unsigned failed = 0;
    unsigned marked = 0;            // rules the "#" marks broke
    unsigned vacant = cchMax;
    unsigned seen   = 0;            // classes of the characters not refused
    // Reading the start as a space makes a name open like any later word, so "john" becomes
    // "#ohn". With CHECK_ANY_START it reads as "other", which the rules for small letters and
    // capitals both accept.
    unsigned prev   = (checkFlags & CHECK_ANY_START) ? MASK_OTHER : MASK_SPACE;
    unsigned last   = 0;
    unsigned chars  = 0;
    unsigned extra  = 0;            // the second count of each wide character
    bool terminated = false;
    // If no terminator turns up, chars ends equal to cchMaxDst, and dst has none either until the
    // trimming step below writes it.
    for (; chars < cchMaxDst; ++chars) {
        const wchar_t ch = src[chars];
        dst[chars] = ch;
        if (!ch) {
            terminated = true;
            break;
        }
        const ENameClass  cls  = Classify(mode, ch);
        const ClassRule & rule = mode.classes[cls];
        unsigned may = rule.after | ((checkFlags & CHECK_ANY_START) ? rule.afterAnyStart : 0);
        // A class is refused only if the kind and mode have that rule in force, so the mask may
        // leave nothing to reject.
        unsigned reject = rule.rejectRule & rules;
        if (cls == CLASS_IDEOGRAPH && !(IdeographGetSets(ch) & mode.ideographSets))
            reject = NAME_RULE_FLAG_NO_FOREIGN_CHARS & rules;
        // A misplaced character is reported under the foreign-character flag, whatever rules are
        // in force. It still counts as seen unless it is also rejected.
        if (!(may & prev)) {
            dst[chars] = '#';
            marked |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
        }
        if (reject) {
            dst[chars] = '#';
            marked |= reject;
        }
        else {
            seen |= 1u << cls;
        }
        // The weight uses the character from src, so a wide character counts twice even after "#"
        // has replaced it in dst.
        const unsigned weight = Weight(mode, checkFlags, ch);
        extra += weight - 1;
        // Room is counted in narrow characters and stops at 0, as the unsigned difference would
        // otherwise wrap. With a maximum of 16, three ideographs leave 10.
        vacant = vacant > weight ? vacant - weight : 0;
        // In English a digit is no letter to follow, so what comes next sees "other".
        prev = (cls == CLASS_DIGIT && nameMode == NAME_MODE_ENGLISH) ? MASK_OTHER : 1u << cls;
        // Kept apart from prev, which shows an English digit as "other"; the test of the ending
        // needs the real class.
        last = 1u << cls;
    }

    // Without a terminator the name is only too long: the marks stay, the other rules
    // wait until it fits.
    const unsigned length = chars + extra;
    if (!terminated) {
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    }
    else if (!chars) {
        // An empty name has no characters to judge, so its flags are set directly, without asking
        // which rules are in force.
        failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
        failed |= nameMode == NAME_MODE_ENGLISH ? NAME_RULE_FLAG_TWO_WORDS : NAME_RULE_FLAG_NATIVE_CHARS;
    }
    else {
        failed |= marked;
        if (length < cchMin)
            failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
        if (length > cchMax)
            failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
        // The ending can only be judged once the loop is over, since a space is acceptable until
        // nothing follows it. In English and Korean this matters only while spaces are allowed; in
        // Japanese a final middle dot is marked either way.
        if (mode.endMarked[(rules & NAME_RULE_FLAG_NO_SPACES) ? 1 : 0] & last) {
            dst[chars - 1] = '#';
            failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
        }
        // Only characters that were not rejected count, so an ideograph outside the sets of the
        // mode cannot meet the demand while the foreign-character rule is in force.
        if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && mode.required && !(seen & mode.required))
            failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        // A second word needs a space, so the demand is dropped when spaces are forbidden.
        if (nameMode == NAME_MODE_ENGLISH && (rules & NAME_RULE_FLAG_TWO_WORDS) && !(rules & NAME_RULE_FLAG_NO_SPACES)
            && !(checkFlags & CHECK_ONE_WORD) && !(seen & MASK_SPACE))
            failed |= NAME_RULE_FLAG_TWO_WORDS;
    }

    // Too long: cut to the destination and show what lies beyond the maximum as "#".
    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS) {
        // The cut leaves room for the terminator: a name that ended within the buffer keeps its
        // length, and an unterminated one loses its last character.
        const unsigned cut = chars < cchMaxDst - 1 ? chars : cchMaxDst - 1;
        dst[cut] = 0;
        unsigned counted = 0;
        // The weights come from src because "#" in dst no longer tells a wide character from a
        // narrow one. src must therefore still hold the name as given, in a buffer of its own.
        for (unsigned i = 0; i < cut; ++i)
            counted += Weight(mode, checkFlags, src[i]);
        // Works back from the end until the rest fits. With a cut at 19 ideographs and a maximum
        // of 16, the count starts at 38 and the last 11 are marked, which leaves 8 that weigh 16.
        for (unsigned i = cut; counted > cchMax && i > 0; ) {
            --i;
            counted -= Weight(mode, checkFlags, src[i]);
            dst[i] = '#';
        }
    }

    *failedRuleFlags = failed;
    if (vacantEnglishCount)
        *vacantEnglishCount = vacant;
}

// An unknown mode gives 0 for both limits instead of reading past the arrays.
void GetLimits (ENameKind kind, unsigned nameMode, unsigned * cchMin, unsigned * cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    const bool known = nameMode < NAME_MODES;
    *cchMin = known ? s_kinds[kind].minChars[nameMode] : 0;
    *cchMax = known ? s_kinds[kind].maxChars[nameMode] : 0;
}

// Returns a row of the static table, which the caller must not free. Only the first nameModeCount
// entries count: in an English-only row the second is just zero filler. Tags are offered the
// territory's own mode alone.
const unsigned * GetModes (int territory, unsigned * nameModeCount, bool tags) {
    ASSERT(nameModeCount);
    // A negative territory becomes a huge number through the cast and, like any other unknown one,
    // takes the row of territory 0.
    const unsigned * modes = s_territoryModes[(unsigned)territory < GAME_TERRITORIES ? territory : 0];
    *nameModeCount = (tags || modes[0] == NAME_MODE_ENGLISH) ? 1 : 2;
    return modes;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. Wider
// Unicode blanks such as U+3000 are not matched.
bool IsWhiteSpace (wchar_t ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

} // namespace

//===========================================================================
// Names of characters, guilds and guild tags
//===========================================================================
void GameNameCheckCharacter (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned nameMode,
    unsigned * failedRuleFlags, unsigned * vacantEnglishCount) {
    CheckName(NAME_KIND_CHARACTER, dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

void GameNameCheckGuild (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned nameMode,
    unsigned * failedRuleFlags, unsigned * vacantEnglishCount) {
    CheckName(NAME_KIND_GUILD, dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

void GameNameCheckTag (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned nameMode,
    unsigned * failedRuleFlags, unsigned * vacantEnglishCount) {
    CheckName(NAME_KIND_TAG, dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

// Reports the character rules only. Guild names have the same values in s_kinds, so a change to
// one row alone would make this answer wrong for guilds.
unsigned GameNameGetRules (unsigned nameMode) {
    return nameMode < NAME_MODES ? s_kinds[NAME_KIND_CHARACTER].rules[nameMode] : 0;
}

unsigned GameNameGetTagRules (unsigned) {
    return s_kinds[NAME_KIND_TAG].rules[0];     // the same in every mode
}

void GameNameGetCharacterLimits (unsigned nameMode, unsigned * cchMin, unsigned * cchMax) {
    GetLimits(NAME_KIND_CHARACTER, nameMode, cchMin, cchMax);
}

void GameNameGetGuildLimits (unsigned nameMode, unsigned * cchMin, unsigned * cchMax) {
    GetLimits(NAME_KIND_GUILD, nameMode, cchMin, cchMax);
}

void GameNameGetTagLimits (unsigned nameMode, unsigned * cchMin, unsigned * cchMax) {
    GetLimits(NAME_KIND_TAG, nameMode, cchMin, cchMax);
}

const unsigned * GameNameGetModes (int territory, unsigned * nameModeCount) {
    return GetModes(territory, nameModeCount, false);
}

const unsigned * GameNameGetTagModes (int territory, unsigned * nameModeCount) {
    return GetModes(territory, nameModeCount, true);
}

// Rewrites the name in place: blanks at the ends go, inner runs shrink to one space and each word
// gets a capital followed by small letters. "  john   SMITH " becomes "John Smith". The name is
// rewritten even when the result is a failure.
unsigned GameNameNormalize (wchar_t name[]) {
    ASSERT(name);
    unsigned out = 0;
    unsigned kept = 0;
    bool blankPending = false;
    bool wordStart = true;
    for (unsigned in = 0; name[in]; ++in) {
        const wchar_t ch = name[in];
        if (IsWhiteSpace(ch)) {
            // A blank is only noted here and written once another character follows, which drops
            // trailing ones; out is still 0 for leading ones. As each space written stands for at
            // least one blank read, out never overtakes in.
            blankPending = out > 0;
            wordStart = true;
            continue;
        }
        if (blankPending) {
            name[out++] = ' ';
            blankPending = false;
        }
        name[out++] = wordStart ? UnicodeToUpper(ch) : UnicodeToLower(ch);
        wordStart = false;
        ++kept;
    }
    name[out] = 0;
    // Spaces are not in kept, so "a b" passes with two characters while a single letter or an
    // empty name fails.
    return kept < 2 ? GAME_RESULT_NAME_INVALID : GAME_RESULT_OK;
}

//===========================================================================
// E-mail addresses and passwords
//===========================================================================
bool ValidateEmailChar (wchar_t ch, unsigned flags) {
    // Capitals are not accepted here; GameNameValidate lowers each character before it asks.
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return true;
    switch (ch) {
        case '+': case '-': case '.': case '@': case '_':
            return true;
        case ';': case '\\':
            return (flags & NAME_EMAIL_FLAG_DOMAIN_USER) != 0;
        default:
            return false;
    }
}

unsigned GameNameValidate (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned flags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    // The pattern "*@*.*" (or "*@*"): its literals are matched in turn, "*" takes the rest.
    const char * literal = (flags & NAME_EMAIL_FLAG_NO_DOMAIN_DOT) ? "@" : "@.";
    unsigned result = GAME_RESULT_OK;
    bool atFirst = false;
    bool pastAt = false;
    wchar_t prev = 0;
    for (unsigned i = 0; i < cchMaxDst; ++i) {
        const wchar_t ch = UnicodeToLower(src[i]);
        dst[i] = ch;
        if (!ch)
            return (atFirst || *literal) ? GAME_RESULT_NAME_INVALID : result;
        // With this flag a backslash plays the part of "@" in the pattern and the neighbour test,
        // while dst keeps the backslash itself.
        const wchar_t as = (ch == '\\' && (flags & NAME_EMAIL_FLAG_DOMAIN_USER)) ? L'@' : ch;
        const bool expected = *literal && as == (wchar_t)*literal;
        const bool isLast = i + 1 < cchMaxDst && !src[i + 1];   // never reads past the maximum
        const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        // An "@" is refused unless the pattern is waiting for it, which rules out a second one.
        // Dots are free before the "@", but neither a dot nor an "@" may directly follow either of
        // them.
        const bool refused = !ValidateEmailChar(ch, flags)
            || (isLast && !alnum)
            || (as == '+' && pastAt)
            || (as == '@' && !expected)
            || ((as == '.' || as == '@') && (prev == '.' || prev == '@'));
        if (as == '@' && !i)
            atFirst = true;
        // The pattern moves on even if the character is refused, so "a@.c" is reported as holding
        // a bad character, not as lacking a part.
        if (expected) {
            pastAt |= as == '@';
            ++literal;
        }
        if (refused) {
            dst[i] = '#';
            result = GAME_RESULT_NAME_INVALID_CHAR;
        }
        prev = as;
    }
    // Reached only when no terminator came within cchMaxDst characters. This result replaces any
    // earlier one, though the "#" marks before the last place remain.
    dst[cchMaxDst - 1] = 0;
    return GAME_RESULT_NAME_TOO_LONG;
}

// Stops at the first terminator, so it never reads beyond a short password, and looks at no more
// than seven characters of a long one.
bool GamePasswordIsLongEnough (const wchar_t password[]) {
    ASSERT(password);
    const unsigned MIN_CHARS = 7;
    for (unsigned i = 0; i < MIN_CHARS; ++i) {
        if (!password[i])
            return false;
    }
    return true;
}
