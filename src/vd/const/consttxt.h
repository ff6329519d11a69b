// Embedded texts: the few texts the program shows before its localised string files
// can be read (start-up splash, download errors, install strings, the crash dialog and
// the alerts), in the current language's code page.
//
// So far the table holds the English forms of the texts in use; the other languages'
// columns come with the game's constant tables.
#pragma once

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

// Text number textEmb (asserted below TEXTEMBS); empty for a text not in the table yet.
const char * ConstTxtEmbGetString (unsigned textEmb);
