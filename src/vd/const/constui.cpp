// The interface's constant tables in their least forms (see constui.h).
#include "vd/const/constui.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"

//===========================================================================
// Fonts: font set 0 at scales 0..2 (sets and scales that are missing fall back to these),
// forty font styles each, every one the built-in font at its height.
//===========================================================================
namespace {

const unsigned FONT_SCALES = 3;
const unsigned FONT_STYLES = CONST_FONTS / FONT_SCALES;
static_assert(FONT_SCALES * FONT_STYLES == CONST_FONTS, "the font table covers every scale and style");

// Pixel heights of font styles 0..9 at scale 0; styles 10 and up repeat them.
const uint32_t s_styleHeights[] = { 12, 13, 14, 16, 18, 20, 24, 28, 32, 11 };
// Percent of the scale-0 height at each scale.
const uint32_t s_scalePercent[FONT_SCALES] = { 100, 115, 130 };

struct FontTable {
    ConstFont rows[CONST_FONTS];
    FontTable () {
        for (unsigned i = 0; i < CONST_FONTS; ++i) {
            const unsigned scale = i / FONT_STYLES, style = i % FONT_STYLES;
            const uint32_t height = (s_styleHeights[style % ARRSIZE(s_styleHeights)] * s_scalePercent[scale] + 50) / 100;
            rows[i] = ConstFont { 0, (int32_t)scale, style, 0, height, height, 0, nullptr };
        }
    }
};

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

const ConstFont & ConstFontGet (unsigned index) {
    static const FontTable s_fonts;
    ASSERT(index < ARRSIZE(s_fonts.rows));
    return s_fonts.rows[index];
}

const ConstTextStyle & ConstTextStyleGet (unsigned index) {
    ASSERT(index < ARRSIZE(s_textStyles));
    return s_textStyles[index];
}

//===========================================================================
// Keys
//===========================================================================
namespace {

// Input keys bound in the least map (OS_KEY_* codes): Print Screen, F11 and F12.
const uint32_t KEY_PRINT_SCREEN = 16;
const uint32_t KEY_F11          = 42;
const uint32_t KEY_F12          = 43;

struct KeyMap {
    uint32_t keys[CONST_KEYS];
    KeyMap () {
        for (uint32_t k = 0; k < CONST_KEYS; ++k)
            keys[k] = k;
        keys[KEY_PRINT_SCREEN] = CONST_KEY_SCREENSHOT;
        keys[KEY_F11]          = CONST_KEY_OPTIONS;
        keys[KEY_F12]          = CONST_KEY_EXIT_QUESTION;
    }
};

} // namespace

const uint32_t * ConstKeyGetDefaultMap () {
    static const KeyMap s_map;
    return s_map.keys;
}

const CodedString * ConstKeyGetName (uint32_t key) {
    ASSERT(key < CONST_KEYS || (key >= CONST_KEY_FIRST && key < CONST_KEY_TERM));
    wchar_t text[16];
    StrPrintf(text, ARRSIZE(text), key < CONST_KEYS ? L"Key %u" : L"Command %u", key);
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

const CodedString * ConstKeyGetDescription (uint32_t key) {
    ASSERT(key >= CONST_KEY_FIRST);
    ASSERT(key < CONST_KEY_TERM);
    wchar_t text[32];
    StrPrintf(text, ARRSIZE(text), L"What command %u does", key);
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

//===========================================================================
// String files: language l's file i is archive file CONST_TEXT_FILE_FIRST + 99 l + i.
// The test realm serves the English ones (language 0).
//===========================================================================
namespace {

const uint32_t TEXT_FILE_FIRST = 0x40000;

struct TextFiles {
    uint32_t ids[CONST_LANGUAGES][CONST_TEXT_FILES];
    TextFiles () {
        for (unsigned l = 0; l < CONST_LANGUAGES; ++l)
            for (unsigned i = 0; i < CONST_TEXT_FILES; ++i)
                ids[l][i] = TEXT_FILE_FIRST + l * CONST_TEXT_FILES + i;
    }
};

} // namespace

const uint32_t * ConstTextFileIds (unsigned language) {
    static const TextFiles s_files;
    ASSERT(language < CONST_LANGUAGES);
    return s_files.ids[language];
}

const CBitArray * ConstTextStringTable () {
    return nullptr;
}

const wchar_t * ConstTimeFormatSimpleElapsed (uint32_t seconds, uint32_t flags) {
    (void)flags;
    wchar_t text[32];
    StrPrintf(text, ARRSIZE(text), L"%u:%02u", seconds / 3600, seconds / 60 % 60);
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

const wchar_t * ConstTimeFormatClock (uint64_t fileTime, uint32_t flags) {
    TimeDesc desc;
    if (flags & CONST_CLOCK_UNIVERSAL)
        OsTimeToDesc(fileTime, &desc);
    else
        OsTimeToLocalDesc(fileTime, &desc);
    wchar_t text[32];
    const wchar_t * hourForm = (flags & CONST_CLOCK_TWO_DIGIT) ? L"%02u:%02u%s" : L"%u:%02u%s";
    if (flags & CONST_CLOCK_24_HOUR) {
        StrPrintf(text, ARRSIZE(text), hourForm, desc.hour, desc.minute, L"");
    }
    else {
        const unsigned hour = desc.hour % 12 ? desc.hour % 12 : 12;
        const wchar_t * marker = !(flags & CONST_CLOCK_AM_PM) ? L"" : desc.hour < 12 ? L" AM" : L" PM";
        StrPrintf(text, ARRSIZE(text), hourForm, hour, desc.minute, marker);
    }
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

const wchar_t * ConstTimeFormatHoursMinutes (uint32_t seconds) {
    wchar_t text[32];
    StrPrintf(text, ARRSIZE(text), L"%u:%02u", seconds / 3600, seconds / 60 % 60);
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

//===========================================================================
// Time
//===========================================================================
namespace {

// 2001-01-01 00:00 UTC as a file time: 400 years of 146097 days after 1601.
const uint64_t FILE_TIME_2001   = 146097ull * 86400 * 10000000;
const uint64_t FILE_TIME_SECOND = 10000000;

} // namespace

int64_t ConstTimeSecondsSince2001 (uint64_t fileTime) {
    if (fileTime >= FILE_TIME_2001)
        return (int64_t)((fileTime - FILE_TIME_2001) / FILE_TIME_SECOND);
    return -(int64_t)((FILE_TIME_2001 - fileTime + FILE_TIME_SECOND - 1) / FILE_TIME_SECOND);
}
