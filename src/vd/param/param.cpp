// The switch table and the settings it fills.
#include "vd/param/param.h"
#include "base/rtl/cmdparse.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

static const CmdDef s_switches[] = {
    { CMD_TYPE_BOOL,   L"fqdn",   PARAM_FLAG_FQDN },
    { CMD_TYPE_STRING, L"portal", PARAM_STRING_PORTAL },
    { CMD_TYPE_BOOL,   L"nofqdn", PARAM_FLAG_NOFQDN },
};

static unsigned s_flags[PARAM_FLAGS_END - PARAM_FLAG_FIRST];
static wchar_t  s_strings[PARAM_STRINGS_END - PARAM_STRING_FIRST][PARAM_STRING_CHARS];
static bool     s_parsed;

void ParamParseCommandLine (const wchar_t commandLine[]) {
    HCmdParser parser = CmdParserCreate(s_switches, ARRSIZE(s_switches));
    ASSERT(parser);
    // Without an error callback nothing is reported; what was read before an error stands.
    CmdParse(parser, nullptr, nullptr, commandLine, nullptr);
    for (const CmdDef & row : s_switches) {
        const unsigned argType = row.flags & CMD_TYPE_MASK;
        switch (argType) {
            case CMD_TYPE_BOOL:
                ASSERT(row.id - PARAM_FLAG_FIRST < ARRSIZE(s_flags));
                s_flags[row.id - PARAM_FLAG_FIRST] = CmdGetValue(parser, row.id) ? 1 : 0;
                break;
            case CMD_TYPE_STRING:
                ASSERT(row.id - PARAM_STRING_FIRST < ARRSIZE(s_strings));
                StrCopy(s_strings[row.id - PARAM_STRING_FIRST], CmdGetString(parser, row.id), PARAM_STRING_CHARS);
                break;
            default:
                ASSERT_SWITCH(argType);
        }
    }
    CmdParserClose(parser);
}

void ParamParse () {
    if (s_parsed)
        return;
    s_parsed = true;
    ParamParseCommandLine(nullptr);
}

unsigned ParamGetFlag (unsigned id) {
    if (id - PARAM_FLAG_FIRST >= ARRSIZE(s_flags))
        ASSERTMSG("flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    return s_flags[id - PARAM_FLAG_FIRST];
}

int ParamSetFlag (unsigned id, unsigned value) {
    if (id - PARAM_FLAG_FIRST >= ARRSIZE(s_flags))
        ASSERTMSG("flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    s_flags[id - PARAM_FLAG_FIRST] = value;
    return 1;
}

const wchar_t * ParamGetString (unsigned id) {
    if (id - PARAM_STRING_FIRST >= ARRSIZE(s_strings))
        ASSERTMSG("string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    return s_strings[id - PARAM_STRING_FIRST];
}
