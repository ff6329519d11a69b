// Constant tables of the interface: the font definitions, character ranges and text
// styles registered at the interface's start, the key names and the built-in key map.
//
// The font rows and the key texts (the names of the input keys and of the program's key
// commands) come from the game-data file (constgamedata.h). Until it is loaded, and for
// rows it leaves out, a font row is font set 0 at its scale and style without face names
// (the frame system's built-in font at its height) and a key text is 100298 (no text).
// The key map's first twenty entries are fixed; the rest bind F11 and F12 to the options
// and the exit question and leave the other input keys unbound. The text styles and the
// character ranges are built in.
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

// Limits of a font row (the frame system's tables grow to them).
const uint32_t CONST_FONT_SETS       = 16;
const uint32_t CONST_FONT_SCALES     = 3;       // interface sizes
const uint32_t CONST_FONT_STYLES     = 64;
const uint32_t CONST_FONT_SIZE_MAX   = 255;     // pixels
const unsigned CONST_FONT_FACES      = 13;      // face names, one per language group
const unsigned CONST_FONT_FACE_CHARS = 32;      // the longest face name and its terminator

struct ConstFont {
    uint32_t        fontSet;            // below CONST_FONT_SETS
    uint32_t        scale;              // below CONST_FONT_SCALES
    uint32_t        fontStyle;          // below CONST_FONT_STYLES
    uint32_t        flags;              // ORed into every text drawn with the font
    uint32_t        size;               // cell height in pixels, 1..CONST_FONT_SIZE_MAX
    uint32_t        value;              // cell width in pixels, up to CONST_FONT_SIZE_MAX
    const wchar_t * faceNames[CONST_FONT_FACES];   // null: none for the group
};

struct ConstTextStyle {
    uint32_t        fontStyle;
    uint32_t        drawFlags;
    uint8_t         red, green, blue;
    const wchar_t * name;               // the markup name
};

// index < CONST_FONTS (asserted); valid until the game-data file is loaded again.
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
