// The interface's constant tables (see constui.h).
#include "vd/const/constui.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vd/const/constlocal.h"

//===========================================================================
// Fonts and text styles
//===========================================================================
namespace {

// Colours are the text's; styles 1 to 3 are the headers, 8 and 9 the highlighted and
// disabled forms of the body text.
const ConstTextStyle s_textStyles[] = {
    { 0, 0,    0xF0, 0xF0, 0xF0, L"Body" },
    { 5, 0x01, 0xFF, 0xF5, 0xDF, L"Title" },
    { 3, 0x01, 0xFF, 0xF5, 0xDF, L"Header2" },
    { 2, 0x01, 0xFF, 0xF5, 0xDF, L"Header3" },
    { 1, 0,    0xD0, 0xD0, 0xD0, L"Small" },
    { 9, 0,    0xC0, 0xC0, 0xC0, L"Tiny" },
    { 2, 0x10, 0xF0, 0xF0, 0xF0, L"Button" },
    { 3, 0x40, 0xFF, 0xF5, 0xDF, L"Header1" },
    { 0, 0,    0xFF, 0xD7, 0x4A, L"Highlight" },
    { 0, 0,    0x80, 0x80, 0x80, L"Disabled" },
    { 0, 0,    0x64, 0xBE, 0xEB, L"Link" },
    { 0, 0,    0xFF, 0x50, 0x50, L"Warning" },
    { 4, 0x10, 0xF0, 0xF0, 0xF0, L"Caption" },
    { 6, 0x10, 0xFF, 0xF5, 0xDF, L"Banner" },
    { 1, 0,    0xB0, 0xE0, 0xA0, L"Chat" },
};
static_assert(ARRSIZE(s_textStyles) == CONST_TEXT_STYLES, "s_textStyles out of step with CONST_TEXT_STYLES");

} // namespace

const ConstFont & ConstFontGetRow (unsigned index) {
    const ConstTextTables & text = ConstTablesGet().text;
    ASSERT(index < ARRSIZE(text.fonts));
    return text.fonts[index];
}

const ConstTextStyle & ConstTextStyleGet (unsigned index) {
    ASSERT(index < ARRSIZE(s_textStyles));
    return s_textStyles[index];
}

const ConstCharRange * ConstFontGetCharRanges (unsigned * count) {
    static const ConstCharRange s_ranges[] = {
        { 33, 127 }, { 161, 255 }, { 256, 384 }, { 913, 1120 }, { 8208, 9835 }, { 12288, 12320 },
        { 12353, 12544 }, { 12549, 12586 }, { 12593, 12687 }, { 44032, 55204 },
    };
    ASSERT(count);
    *count = ARRSIZE(s_ranges);
    return s_ranges;
}

//===========================================================================
// Keys
//===========================================================================
namespace {

// The fixed head of the built-in key map: what input keys 0..19 produce.
const uint32_t s_defaultMapHead[] = {
    137, 148, 208, 160, 147, 5, 6, 7, 8, 175, 158, 11, 12, 149, 195, 192, 174, 161, 190, 19,
};
const uint32_t KEY_F11 = OS_KEY_F1 + 10;
const uint32_t KEY_F12 = OS_KEY_F1 + 11;

// Walking's keys: W and S or the up and down arrows forward and back, A and D or the
// left and right arrows turn, Q and E strafe, R runs on, X turns about.
const struct { uint32_t key, command; } s_walkKeys[] = {
    { OS_KEY_A + ('W' - 'A'), 173 }, { OS_KEY_UP, 173 },
    { OS_KEY_A + ('S' - 'A'), 172 }, { OS_KEY_DOWN, 172 },
    { OS_KEY_A, 162 }, { OS_KEY_LEFT, 162 },
    { OS_KEY_A + ('D' - 'A'), 163 }, { OS_KEY_RIGHT, 163 },
    { OS_KEY_A + ('Q' - 'A'), 145 }, { OS_KEY_A + ('E' - 'A'), 146 },
    { OS_KEY_A + ('R' - 'A'), 183 }, { OS_KEY_A + ('X' - 'A'), 177 },
};

struct KeyMap {
    uint32_t keys[CONST_KEYS];
    KeyMap () {
        for (uint32_t k = 0; k < CONST_KEYS; ++k)
            keys[k] = k < ARRSIZE(s_defaultMapHead) ? s_defaultMapHead[k] : k;
        keys[KEY_F11] = CONST_KEY_OPTIONS;
        keys[KEY_F12] = CONST_KEY_EXIT_QUESTION;
        // Walking, so that a new account walks before its own key map arrives.
        for (const auto & binding : s_walkKeys)
            keys[binding.key] = binding.command;
    }
};

// Input keys named with a number: the first key of each run and the number it shows.
struct KeyRun {
    uint32_t first, last;       // inclusive
    uint32_t number;            // of the first key
    uint32_t family;            // 0: none
};
const KeyRun s_inputRuns[] = {
    { 32,  43,  1, 0 },         // F1..F12
    { 95,  104, 0, 0 },         // keypad 0..9
    { 107, 111, 1, 0 },
};
// Key commands named with a number, and for the joystick-style families the family.
const KeyRun s_commandRuns[] = {
    { 129, 132, 1, 0 },
    { 150, 157, 1, 0 },
    { 164, 171, 1, 0 },
    { 180, 181, 1, 0 },
    { 198, 201, 9, 0 },
    { 229, 236, 1, 1 },
    { 237, 244, 1, 2 },
    { 245, 252, 1, 3 },
    { 262, 269, 1, 4 },
    { 270, 277, 1, 5 },
    { 278, 285, 1, 6 },
    { 286, 293, 1, 7 },
};

const KeyRun * FindRun (const KeyRun runs[], unsigned count, uint32_t key) {
    for (unsigned i = 0; i < count; ++i)
        if (key >= runs[i].first && key <= runs[i].last)
            return &runs[i];
    return nullptr;
}

// A key text with the key's number (and family) when it belongs to a run.
const CodedString * NumberedName (TextId text, const KeyRun * run, uint32_t key) {
    if (!run)
        return TextFromId(text);
    const unsigned number = run->number + (key - run->first);
    if (!run->family)
        return TextEncode(text, TEXT_PARAM_NUM_FIRST, number, 0);
    return TextEncode(text, TEXT_PARAM_NUM_FIRST, number, TEXT_PARAM_NUM_FIRST + 1, (unsigned)run->family, 0);
}

bool IsCommand (uint32_t key) {
    return key >= CONST_KEY_FIRST && key < CONST_KEY_TERM;
}

// Keypad keys show their own names, whatever character the layout gives them.
bool IsKeypad (uint32_t key) {
    return key >= OS_KEY_PAD_PLUS && key <= OS_KEY_PAD_MINUS;
}

} // namespace

const uint32_t * ConstKeyGetDefaultMap () {
    static const KeyMap s_map;
    return s_map.keys;
}

const CodedString * ConstKeyGetName (uint32_t key) {
    ASSERT(key < CONST_KEYS || IsCommand(key));
    const ConstTextTables & texts = ConstTablesGet().text;
    if (IsCommand(key))
        return NumberedName(texts.keyNames[key - CONST_KEY_FIRST], FindRun(s_commandRuns, ARRSIZE(s_commandRuns), key),
            key);
    if (!IsKeypad(key)) {
        const unsigned ch = OsKeyToChar(key);
        if (ch > ' ' && ch != 127) {
            const wchar_t text[] = { (wchar_t)ch, 0 };
            return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
        }
    }
    return NumberedName(texts.inputKeyTexts[key], FindRun(s_inputRuns, ARRSIZE(s_inputRuns), key), key);
}

const CodedString * ConstKeyGetShortName (uint32_t key) {
    ASSERT(key >= CONST_KEY_FIRST);
    ASSERT(key < CONST_KEY_TERM);
    return NumberedName(ConstTablesGet().text.keyShortNames[key - CONST_KEY_FIRST],
        FindRun(s_commandRuns, ARRSIZE(s_commandRuns), key), key);
}
