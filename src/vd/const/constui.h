// Constant tables of the interface: the font definitions, character ranges and text
// styles registered at the interface's start, the key names and the built-in key map.
//
// Key texts (the names of the input keys and of the program's key commands) come from the
// game-data file (constgamedata.h); until it is loaded they are text 100298 (no text).
// The key map's first twenty entries are fixed; the rest bind F11 and F12 to the options
// and the exit question and leave the other input keys unbound. The fonts are the
// built-in font at each height until the game's font files come.
//
// Threads: the game thread.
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
const ConstFont &      ConstFontGetRow (unsigned index);
// index < CONST_TEXT_STYLES (asserted).
const ConstTextStyle & ConstTextStyleGet (unsigned index);

// The character codes the font set covers: ranges of [first, last) code points.
struct ConstCharRange {
    uint32_t first, last;
};
const ConstCharRange * ConstFontGetCharRanges (unsigned * count);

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

const uint32_t CONST_KEY_INFOS = CONST_KEY_TERM - CONST_KEY_FIRST;   // rows of key-command texts

// The built-in key map: entry k is what input key k produces, its own index when unbound.
const uint32_t * ConstKeyGetDefaultMap ();
// The display name of an input key (below CONST_KEYS) or a key command (CONST_KEY_FIRST
// up to CONST_KEY_TERM) as a coded string in the text layer's buffers: a printable key
// shows its character in the user's layout; numbered keys (F1.., keypad digits, command
// families) carry their number (and family) as parameters. Other values assert.
const CodedString * ConstKeyGetName (uint32_t key);
// The short name of a key command (CONST_KEY_FIRST up to CONST_KEY_TERM, asserted),
// numbered like ConstKeyGetName's.
const CodedString * ConstKeyGetShortName (uint32_t key);

const uint32_t CONST_TEXT_LITERAL = 8;      // the string "%str1%": its literal parameter
