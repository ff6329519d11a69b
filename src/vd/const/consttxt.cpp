// Constant tables of the text system (see consttxt.h).
#include "vd/const/consttxt.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

//===========================================================================
// Embedded texts
//===========================================================================
namespace {

// One row per text, one column per EConstTxtEmbLang; a null form shows the English one.
// Rows 42..51 are the crash dialog's texts in the order of its text slots.
const char * const s_textEmb[TEXTEMBS][TEXTEMB_LANGS] = {
    { "Veldrune is currently installed at this location:" },
    { "What would you like to do?" },
    { "Internet Cafe Setup" },
    { "> Run Veldrune from its current location" },
    { "> Reinstall Veldrune to its current location" },
    { "> Uninstall Veldrune" },
    { "> Patch Veldrune" },
    { "Repairing data archive..." },
    { "Unable To Connect\n\nVeldrune is unable to connect to the Tolvaren network. Please verify that "
      "your Internet connection is working, or try again in a few minutes." },
    { "Unable To Install\n\nThe installer could not write Veldrune to the specified directory. Please "
      "check that you have administrative access, that you have permission to install programs in "
      "the specified directory, and that there is sufficient space available on the drive." },
    { "Unable To Open Archive File\n\nVeldrune is unable to access its archive file %S. Please verify "
      "that this file is accessible and writeable, and that no other program is currently using it." },
    { "Already Running\n\nVeldrune is unable to start because another copy is already running on "
      "this computer, or because the application has insufficient rights to successfully detect "
      "whether another copy is already running on this computer." },
    { "Change..." },
    { "OK" },
    { "Connecting to Tolvaren" },
    { "Connecting to Tolvaren..." },
    { "Downloading..." },
    { "Downloading %u.%uMB (%uKB/sec)" },
    { "Downloading %uKB (%uKB/sec)" },
    { "Decompressing" },
    { "Loading" },
    { "Download failed!" },
    { "%u file remaining" },
    { "%u files remaining" },
    { "Installing data archive..." },
    { "Please insert disc %u." },
    { "Disable virus scanner if you experience installation issues." },
    { "Veldrune" },
    { "&Location" },
    { "&Folders" },
    { "Select installation folder" },
    { "Invalid folder name" },
    { "Error: unable to create folder." },
    { "OK" },
    { "Cancel" },
    { "C:\\Program Files" },
    { "Veldrune Web Site" },
    { "Veldrune Support Web Site" },
    { "http://www.vd-online.example/" },
    { "http://support.vd-online.example/" },
    { "The location you've chosen to install Veldrune is on a disk that doesn't have enough free "
      "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or "
      "free additional disk space to proceed with installation." },
    { "Uninstall Successful" },
    { "&Send report to Tolvaren" },
    { "Don't send" },
    { "A serious error has occurred that prevents the program from continuing to run; however, your "
      "help can help prevent this error from occurring in the future by reporting the error to "
      "Tolvaren. Please press the send button to report this error." },
    { "Your assistance in tracking this error is greatly appreciated, and your email address will "
      "not be used for any purpose other than in relation to this error report." },
    { "&Please enter any notes you think might be helpful to solving this problem." },
    { "&Include email reply address" },
    { "Your error log has been sent to Tolvaren. Your help is appreciated!" },
    { "An error prevented your email from being sent to Tolvaren!" },
    { "Cancel send:%u" },
    { "Sho&w details >>" },
    { "Veldrune" },
    { "Yes" },
    { "No" },
    { "OK" },
    { "Do you want to continue anyway?" },
    { "Your video card is not supported by Veldrune. The game may not display correctly or may not run "
      "at all." },
    { "Your video card driver has encountered an internal error and Veldrune must close. Updating the "
      "driver may solve this problem." },
    { "Veldrune was unable to start 3-D graphics output. Please verify that your video card supports "
      "Direct3D 9 and that its driver is installed." },
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
};

// Code page id -> the language a system with that code page may show, for each form
// other than English; the code page 1252 serves the four western European forms.
struct LangChoice {
    // The small id that OsGetCodePageId is expected to return, not the Windows code page number:
    // 949 appears here as 2.
    int      codePageId;
    // Compared with OsGetUserLanguage's result. It equals the row's position throughout the table,
    // but the search returns the position, not this field.
    int      languageId;
};
// A row's position is the answer ConstTxtEmbChooseLang returns, so the rows must stay in
// EConstTxtEmbLang order. A form added to the enum without a row here would still compile, leaving
// a zeroed row that matches the pair (0, 0).
const LangChoice s_langChoice[TEXTEMB_LANGS] = {
    { 0, 0 },       // TEXTEMB_LANG_ENGLISH: any other combination
    { 2, 1 },       // TEXTEMB_LANG_KOREAN (949)
    { 1, 2 },       // TEXTEMB_LANG_FRENCH (1252)
    { 1, 3 },       // TEXTEMB_LANG_GERMAN (1252)
    { 1, 4 },       // TEXTEMB_LANG_ITALIAN (1252)
    { 1, 5 },       // TEXTEMB_LANG_SPANISH (1252)
    { 3, 6 },       // TEXTEMB_LANG_CHINESE_TRADITIONAL (950)
    { 4, 7 },       // TEXTEMB_LANG_CHINESE_SIMPLIFIED (936)
    { 5, 8 },       // TEXTEMB_LANG_JAPANESE (932)
    { 6, 9 },       // TEXTEMB_LANG_POLISH (1250)
    { 7, 10 },      // TEXTEMB_LANG_RUSSIAN (1251)
};

} // namespace

// Searches s_langChoice for a row where both ids match. No pair occurs twice, so the search order
// does not affect the result. For example, (1, 3) stops at row 3, German, while (2, 3) matches no
// row and gives English: a German user on the Korean code page gets the English form.
unsigned ConstTxtEmbChooseLang (int codePageId, int languageId) {
    // Row 0 is only a placeholder for English, so the search starts after it.
    for (unsigned lang = TEXTEMB_LANG_ENGLISH + 1; lang < TEXTEMB_LANGS; ++lang)
        if (s_langChoice[lang].codePageId == codePageId && s_langChoice[lang].languageId == languageId)
            return lang;
    // The ids are only compared, never used as indexes, so unknown or negative values also end
    // here.
    return TEXTEMB_LANG_ENGLISH;
}

// Picks the text in two steps: the requested form first, then English. The result is never null
// and points at constant program data, so the caller must not free or change it. Some texts hold
// printf-style fields the caller has to fill; text 17, for instance, takes three unsigned values.
const char * ConstTxtEmbGetStringIn (unsigned textEmb, unsigned lang) {
    // Both indexes are checked before the row pointer is formed, because nothing later bounds
    // them.
    ASSERT(textEmb < TEXTEMBS);
    ASSERT(lang < TEXTEMB_LANGS);
    const char * const * row = s_textEmb[textEmb];
    // The null test must come before the character test, which reads through the pointer. An empty
    // form counts as absent, like a null one. Text 53 in German has a null entry, so it falls
    // through to "Yes".
    if (row[lang] && row[lang][0])
        return row[lang];
    // Rows written as {} have no English text either; they yield an empty string, so callers can
    // use the result without a null check.
    return row[TEXTEMB_LANG_ENGLISH] ? row[TEXTEMB_LANG_ENGLISH] : "";
}

// The form is chosen afresh on each call and nothing is cached. ConstTxtEmbChooseLang returns only
// values below TEXTEMB_LANGS, so here only textEmb can trip the asserts.
const char * ConstTxtEmbGetString (unsigned textEmb) {
    return ConstTxtEmbGetStringIn(textEmb, ConstTxtEmbChooseLang(OsGetCodePageId(), OsGetUserLanguage()));
}

//===========================================================================
// String files
//===========================================================================
const wchar_t * const * ConstTextGetLanguageFiles (unsigned language) {
    // The entries point into the same tables' filePaths, which the ConstTextTables constructor
    // fills with default paths and ConstTextFilesRow overwrites in place. By default, language 2's
    // file 5 has id 0x40000 + 2 * 99 + 5 = 262347.
    const ConstTextTables & text = ConstTablesGet().text;
    ASSERT(language < ARRSIZE(text.files));
    // No count comes with the pointer, so the caller must stop after CONST_TEXT_FILES entries.
    return text.files[language];
}

//===========================================================================
// String flags
//===========================================================================
const CBitArray * ConstTextGetStringFlags () {
    // The address of a table member, so it is never null; having no flags shows as an empty array.
    // ConstStringFlagsRow also accepts a list shorter than CONST_TEXT_FLAG_WORDS, so the array may
    // cover fewer than CONST_TEXT_STRINGS strings. String 40, for example, is bit 8 of word 1.
    return &ConstTablesGet().text.stringFlags;
}
