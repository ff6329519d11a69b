// Constant tables of the interface: the font definitions and text styles registered at
// the interface's start, the built-in key map, and the archive file ids of each
// language's string files.
//
// So far the least forms: fonts without files (the built-in font at each height), the
// test realm's English string files, and a key map that binds only the options, exit and
// screenshot commands. The game's own tables replace them behind these names.
#pragma once
#include <cstdint>
#include "engine/text/text.h"

//===========================================================================
// Fonts and text styles
//===========================================================================
const unsigned CONST_FONTS       = 120;
const unsigned CONST_TEXT_STYLES = 15;

struct ConstFont {
    uint32_t        fontSet;
    int32_t         scale;              // interface size -1..2
    uint32_t        fontStyle;
    uint32_t        flags;              // ORed into every text drawn with the font
    uint32_t        extentX, extentY;   // cell size in pixels
    unsigned        fileCount;          // 0: the built-in font at extentY pixels
    const wchar_t * const * filenames;
};

struct ConstTextStyle {
    uint32_t        fontStyle;
    uint32_t        drawFlags;
    uint8_t         red, green, blue;
    const wchar_t * name;               // the markup name
};

// index < CONST_FONTS (asserted).
const ConstFont &      ConstFontGet (unsigned index);
// index < CONST_TEXT_STYLES (asserted).
const ConstTextStyle & ConstTextStyleGet (unsigned index);

//===========================================================================
// Keys
//===========================================================================
const unsigned CONST_KEYS       = 117;  // input keys, one entry each in a key map
const uint32_t CONST_KEY_FIRST  = 128;  // the program's key commands 128..297
const uint32_t CONST_KEY_TERM   = 298;

const uint32_t CONST_KEY_EXIT_QUESTION = 135;
const uint32_t CONST_KEY_OPTIONS       = 141;
const uint32_t CONST_KEY_SCREENSHOT    = 174;
const uint32_t CONST_KEY_LANGUAGE_ALT  = 187;   // held: the interface in the alternate language
const uint32_t CONST_KEY_OPTIONS_GAME  = 193;

// The built-in key map: entry k is what input key k produces, its own index when unbound.
const uint32_t * ConstKeyGetDefaultMap ();
// The display text of an input key (below CONST_KEYS) or a key command (CONST_KEY_FIRST
// up to CONST_KEY_TERM), as a coded string valid until the text buffers are recycled;
// other values assert. Least form: the number, until the game's key names come.
const CodedString * ConstKeyGetName (uint32_t key);
// The description of a key command (CONST_KEY_FIRST up to CONST_KEY_TERM, asserted), as
// a coded string like ConstKeyGetName's. Least form: the command's number.
const CodedString * ConstKeyGetDescription (uint32_t key);

//===========================================================================
// String files
//===========================================================================
const unsigned CONST_LANGUAGES          = 18;
const unsigned CONST_TEXT_FILES         = 99;   // per language
const unsigned CONST_TEXT_STRINGS_PER_FILE = 1024;

// The archive file ids of the language's string files (language < 18, asserted).
const uint32_t * ConstTextFileIds (unsigned language);
// The ids whose strings are stored enciphered, one bit each; null: none.
class CBitArray;
const CBitArray * ConstTextStringTable ();

//===========================================================================
// Time texts
//===========================================================================
// An elapsed time as text: "h:mm" hours and minutes of seconds, a literal coded string
// (text 8) in the text layer's buffers. flags are not read yet.
const wchar_t * ConstTimeFormatSimpleElapsed (uint32_t seconds, uint32_t flags);
// The clock's text of a file time (100 ns units since 1601, UTC) as a literal coded
// string: CONST_CLOCK_* flags pick 24 hours or 12 with an AM/PM marker, a two-digit hour,
// and whether the time is shown as it is (universal) or in the computer's time zone.
const uint32_t CONST_CLOCK_24_HOUR   = 0x1;
const uint32_t CONST_CLOCK_AM_PM     = 0x2;
const uint32_t CONST_CLOCK_TWO_DIGIT = 0x4;
const uint32_t CONST_CLOCK_UNIVERSAL = 0x8;
const wchar_t * ConstTimeFormatClock (uint64_t fileTime, uint32_t flags);
const uint32_t CONST_TEXT_LITERAL = 8;      // the string "%str1%": its literal parameter
// A duration as hours and minutes ("h:mm"), a literal coded string like the above.
const wchar_t * ConstTimeFormatHoursMinutes (uint32_t seconds);

//===========================================================================
// Time
//===========================================================================
// The seconds since 2001-01-01 00:00 UTC of a file time (100 ns units since 1601, UTC);
// negative before 2001.
int64_t  ConstTimeSecondsSince2001 (uint64_t fileTime);
