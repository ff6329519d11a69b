// Constant tables of the text system: the embedded texts, the string files of each
// language and the string flags.
//
// Embedded texts are the few the program shows before its localised string files can be
// read (start-up splash, download errors, install strings, the crash dialog and the
// alerts), in English and ten language forms chosen from the system's ANSI code page and
// the user's language; a form without a text of its own shows the English one.
//
// The string files' archive ids and the string flags (the strings stored enciphered,
// which must never be put into a coded string) come from the game-data file
// (constgamedata.h). Until it is loaded, and for a language it leaves out, language l's
// file i is CONST_TEXT_FILE_FIRST + 99 l + i, and no string is flagged.
//
// Threads: the game thread, except the embedded texts (any thread).
#pragma once
#include <cstdint>

class CBitArray;

//===========================================================================
// Embedded texts
//===========================================================================
const unsigned TEXTEMBS = 72;

const unsigned TEXTEMB_PRODUCT_NAME = 52;   // the alert windows' title
const unsigned TEXTEMB_YES          = 53;
const unsigned TEXTEMB_NO           = 54;
const unsigned TEXTEMB_OK           = 55;
const unsigned TEXTEMB_CONTINUE     = 56;   // asked after an alert that may be ignored
const unsigned TEXTEMB_UNSUPPORTED_VIDEO_CARD = 57;
const unsigned TEXTEMB_DRIVER_FAILURE = 58;
const unsigned TEXTEMB_NO_3D        = 59;   // the graphics device could not be created
const unsigned TEXTEMB_CRASH_FIRST  = 42;   // the crash dialog's ten texts, 42..51

// The language forms of an embedded text.
enum EConstTxtEmbLang {
    TEXTEMB_LANG_ENGLISH,
    TEXTEMB_LANG_KOREAN,
    TEXTEMB_LANG_FRENCH,
    TEXTEMB_LANG_GERMAN,
    TEXTEMB_LANG_ITALIAN,
    TEXTEMB_LANG_SPANISH,
    TEXTEMB_LANG_CHINESE_TRADITIONAL,
    TEXTEMB_LANG_CHINESE_SIMPLIFIED,
    TEXTEMB_LANG_JAPANESE,
    TEXTEMB_LANG_POLISH,
    TEXTEMB_LANG_RUSSIAN,
    TEXTEMB_LANGS
};

// The form shown for a code page id (OsGetCodePageId) and a language id
// (OsGetUserLanguage): a language whose code page the system uses, else English.
unsigned ConstTxtEmbChooseLang (int codePageId, int languageId);
// Text number textEmb (asserted below TEXTEMBS) in the form of lang (below
// TEXTEMB_LANGS, asserted); the English text where that form has none.
const char * ConstTxtEmbGetStringIn (unsigned textEmb, unsigned lang);
// Text number textEmb in the form the system's code page and the user's language choose.
const char * ConstTxtEmbGetString (unsigned textEmb);

//===========================================================================
// String files
//===========================================================================
const unsigned CONST_LANGUAGES          = 18;
const unsigned CONST_TEXT_FILES         = 99;   // per language
const unsigned CONST_TEXT_STRINGS_PER_FILE = 1024;
const uint32_t CONST_TEXT_FILE_FIRST    = 0x40000;

// The archive paths (FileIdToPath) of the language's string files, CONST_TEXT_FILES of
// them in string-id order (language < CONST_LANGUAGES, asserted), valid until the
// game-data file is loaded again.
const wchar_t * const * ConstTextGetLanguageFiles (unsigned language);

//===========================================================================
// String flags
//===========================================================================
const unsigned CONST_TEXT_STRINGS = 100298;     // the string count handed with the flags

// The strings stored enciphered, one bit each (bit i of word i / 32); empty when none.
const CBitArray * ConstTextGetStringFlags ();
