// The switch table and the settings it fills.
#include "vd/param/param.h"
#include "base/rtl/cmdparse.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

// Turns the command line into three arrays, for flags, texts and numbers, which the rest of the
// program reads and changes by id. This table ties each switch name to its type and id. Parsing
// hands it to the command-line parser, then walks it again to copy the results out, so the parser
// lives only for that one call. Results are stored by id, so the copying does not depend on the
// order of the rows. The arrays carry no lock: parsing has to be over before another thread reads
// them.
static const CmdDef s_switches[] = {
    { CMD_TYPE_STRING,   L"authsrv",        PARAM_STRING_AUTHSRV },
    { CMD_TYPE_BOOL,     L"bmp",            PARAM_FLAG_BMP },
    { CMD_TYPE_STRING,   L"character",      PARAM_STRING_CHARACTER },
    { CMD_TYPE_BOOL,     L"diag",           PARAM_FLAG_DIAG },
    { CMD_TYPE_BOOL,     L"dsound",         PARAM_FLAG_DSOUND },
    { CMD_TYPE_BOOL,     L"dx8",            PARAM_FLAG_DX8 },
    { CMD_TYPE_STRING,   L"email",          PARAM_STRING_EMAIL },
    { CMD_TYPE_BOOL,     L"exit",           PARAM_FLAG_EXIT },
    { CMD_TYPE_UNSIGNED, L"fps",            PARAM_VALUE_FPS },
    { CMD_TYPE_BOOL,     L"fqdn",           PARAM_FLAG_FQDN },
    { CMD_TYPE_BOOL,     L"lodfull",        PARAM_FLAG_LODFULL },
    { CMD_TYPE_BOOL,     L"image",          PARAM_FLAG_IMAGE },
    { CMD_TYPE_STRING,   L"map",            PARAM_STRING_MAP },
    { CMD_TYPE_BOOL,     L"mce",            PARAM_FLAG_MCE },
    { CMD_TYPE_BOOL,     L"mute",           PARAM_FLAG_MUTE },
    { CMD_TYPE_BOOL,     L"newauth",        PARAM_FLAG_NEWAUTH },
    { CMD_TYPE_BOOL,     L"oldauth",        PARAM_FLAG_OLDAUTH },
    { CMD_TYPE_BOOL,     L"oldfov",         PARAM_FLAG_OLDFOV },
    { CMD_TYPE_STRING,   L"password",       PARAM_STRING_PASSWORD },
    { CMD_TYPE_BOOL,     L"perf",           PARAM_FLAG_PERF },
    { CMD_TYPE_UNSIGNED, L"port",           PARAM_VALUE_PORT },
    { CMD_TYPE_STRING,   L"portal",         PARAM_STRING_PORTAL },
    { CMD_TYPE_STRING,   L"portaldll",      PARAM_STRING_PORTALDLL },
    { CMD_TYPE_BOOL,     L"repair",         PARAM_FLAG_REPAIR },
    { CMD_TYPE_BOOL,     L"resetmap",       PARAM_FLAG_RESETMAP },
    { CMD_TYPE_BOOL,     L"nofqdn",         PARAM_FLAG_NOFQDN },
    { CMD_TYPE_BOOL,     L"noshaders",      PARAM_FLAG_NOSHADERS },
    { CMD_TYPE_BOOL,     L"nosound",        PARAM_FLAG_NOSOUND },
    { CMD_TYPE_BOOL,     L"noui",           PARAM_FLAG_NOUI },
    { CMD_TYPE_BOOL,     L"sndasio",        PARAM_FLAG_SNDASIO },
    { CMD_TYPE_BOOL,     L"sndfastbuf",     PARAM_FLAG_SNDFASTBUF },
    { CMD_TYPE_BOOL,     L"sndwinmm",       PARAM_FLAG_SNDWINMM },
    { CMD_TYPE_BOOL,     L"uninstall",      PARAM_FLAG_UNINSTALL },
    { CMD_TYPE_BOOL,     L"update",         PARAM_FLAG_UPDATE },
    { CMD_TYPE_BOOL,     L"windowed",       PARAM_FLAG_WINDOWED },
    { CMD_TYPE_BOOL,     L"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL },
};
// A new switch needs both a row and a higher PARAM_SWITCHES. Only the number of rows is compared
// here; a row whose id belongs to another kind is left to the asserts in ParamParseCommandLine.
static_assert(ARRSIZE(s_switches) == PARAM_SWITCHES, "s_switches out of step with PARAM_SWITCHES");

// The three arrays are indexed by id minus the first id of the kind, which gives 39 flags, 12
// texts and 4 numbers. They start zeroed, and an id without a switch changes only through its
// setter.
static unsigned s_flags[PARAM_FLAGS_END - PARAM_FLAG_FIRST];
static wchar_t  s_strings[PARAM_STRINGS_END - PARAM_STRING_FIRST][PARAM_STRING_CHARS];
static unsigned s_values[PARAM_VALUES_END - PARAM_VALUE_FIRST];
// Belongs to ParamParse alone: ParamParseCommandLine neither tests nor sets it, so it can run
// repeatedly.
static bool     s_parsed;

void ParamParseCommandLine (const wchar_t commandLine[]) {
    HCmdParser parser = CmdParserCreate(s_switches, ARRSIZE(s_switches));
    ASSERT(parser);
    // Without an error callback nothing is reported; what was read before an error stands.
    CmdParse(parser, nullptr, nullptr, commandLine, nullptr);
    // Every row is copied, whether its switch was given or not, so a second parse also overwrites
    // what the setters stored for these ids. Ids without a row keep their values.
    for (const CmdDef & row : s_switches) {
        const unsigned argType = row.flags & CMD_TYPE_MASK;
        switch (argType) {
            case CMD_TYPE_BOOL:
                ASSERT(row.id - PARAM_FLAG_FIRST < ARRSIZE(s_flags));
                // Any non-zero result becomes 1.
                s_flags[row.id - PARAM_FLAG_FIRST] = CmdGetValue(parser, row.id) ? 1 : 0;
                break;
            case CMD_TYPE_STRING:
                ASSERT(row.id - PARAM_STRING_FIRST < ARRSIZE(s_strings));
                // The text is copied into the field of its id: "email" has id 42, so it goes to
                // row 42 - 39 = 3.
                StrCopy(s_strings[row.id - PARAM_STRING_FIRST], CmdGetString(parser, row.id), PARAM_STRING_CHARS);
                break;
            case CMD_TYPE_UNSIGNED:
                ASSERT(row.id - PARAM_VALUE_FIRST < ARRSIZE(s_values));
                s_values[row.id - PARAM_VALUE_FIRST] = CmdGetValue(parser, row.id);
                break;
            default:
                ASSERT_SWITCH(argType);
        }
    }
    // Closed only after the loop, because each row still reads its result from the parser.
    CmdParserClose(parser);
}

void ParamParse () {
    if (s_parsed)
        return;
    s_parsed = true;
    ParamParseCommandLine(nullptr);
}

unsigned ParamGetFlag (unsigned id) {
    if (id - PARAM_FLAG_FIRST >= ARRSIZE(s_flags)) {
        ASSERTMSG("flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
        return 0;
    }
    return s_flags[id - PARAM_FLAG_FIRST];
}

int ParamSetFlag (unsigned id, unsigned value) {
    if (id - PARAM_FLAG_FIRST >= ARRSIZE(s_flags)) {
        ASSERTMSG("flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
        return 0;
    }
    // Stored as given, without the reduction to 0 or 1 that parsing applies.
    s_flags[id - PARAM_FLAG_FIRST] = value;
    return 1;
}

const wchar_t * ParamGetString (unsigned id) {
    // One comparison checks both ends, because the subtraction is unsigned: id 38 gives 38 - 39,
    // which wraps to 4294967295 and is refused like an id of 51 or more.
    if (id - PARAM_STRING_FIRST >= ARRSIZE(s_strings)) {
        ASSERTMSG("string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
        return nullptr;
    }
    // Points at the live field, so a later ParamSetString or parse changes the text under a caller
    // that kept the pointer.
    return s_strings[id - PARAM_STRING_FIRST];
}

int ParamSetString (unsigned id, const wchar_t text[]) {
    if (id - PARAM_STRING_FIRST >= ARRSIZE(s_strings)) {
        ASSERTMSG("string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
        return 0;
    }
    ASSERT(text);
    // The old text goes whole: a secret (the password) leaves nothing behind.
    wchar_t * field = s_strings[id - PARAM_STRING_FIRST];
    // The wipe comes before the copy, so text must not point into this same field, as a pointer
    // from ParamGetString for the same id would.
    MemZeroSecure(field, PARAM_STRING_CHARS * sizeof(wchar_t));
    StrCopy(field, text, PARAM_STRING_CHARS);
    return 1;
}

unsigned ParamGetValue (unsigned id) {
    if (id - PARAM_VALUE_FIRST >= ARRSIZE(s_values)) {
        ASSERTMSG("value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
        return 0;
    }
    return s_values[id - PARAM_VALUE_FIRST];
}

int ParamSetValue (unsigned id, unsigned value) {
    if (id - PARAM_VALUE_FIRST >= ARRSIZE(s_values)) {
        ASSERTMSG("value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
        return 0;
    }
    s_values[id - PARAM_VALUE_FIRST] = value;
    return 1;
}
