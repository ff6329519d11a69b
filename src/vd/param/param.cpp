// The switch table and the settings it fills.
#include "vd/param/param.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

enum EParamKind { PARAM_KIND_FLAG, PARAM_KIND_STRING };

struct ParamSwitch {
    EParamKind      kind;
    const wchar_t * name;
    unsigned        id;
};

const ParamSwitch s_switches[] = {
    { PARAM_KIND_FLAG,   L"fqdn",   PARAM_FLAG_FQDN },
    { PARAM_KIND_STRING, L"portal", PARAM_STRING_PORTAL },
    { PARAM_KIND_FLAG,   L"nofqdn", PARAM_FLAG_NOFQDN },
};

const unsigned PARAM_TOKEN_CHARS = 1024;

} // namespace

static unsigned s_flags[PARAM_FLAGS_END - PARAM_FLAG_FIRST];
static wchar_t  s_strings[PARAM_STRINGS_END - PARAM_STRING_FIRST][PARAM_STRING_CHARS];
static bool     s_parsed;

// The next argument: whitespace separates, double quotes group. False at the end.
static bool NextToken (const wchar_t ** cursor, wchar_t token[], unsigned tokenChars) {
    const wchar_t * s = *cursor;
    while (*s == L' ' || *s == L'\t' || *s == L'\r' || *s == L'\n')
        ++s;
    if (!*s)
        return false;
    unsigned n = 0;
    bool quoted = false;
    for (; *s && (quoted || (*s != L' ' && *s != L'\t' && *s != L'\r' && *s != L'\n')); ++s) {
        if (*s == L'"')
            quoted = !quoted;
        else if (n + 1 < tokenChars)
            token[n++] = *s;
    }
    token[n] = 0;
    *cursor = s;
    return true;
}

static const ParamSwitch * FindSwitch (const wchar_t name[], unsigned nameChars) {
    for (const ParamSwitch & row : s_switches) {
        if (StrLen(row.name) == nameChars && !StrCmpI(row.name, name, nameChars))
            return &row;
    }
    return nullptr;
}

void ParamParseCommandLine (const wchar_t commandLine[]) {
    ASSERT(commandLine);
    const wchar_t * cursor = commandLine;
    wchar_t token[PARAM_TOKEN_CHARS];
    if (!NextToken(&cursor, token, ARRSIZE(token)))   // the program's name
        return;
    while (NextToken(&cursor, token, ARRSIZE(token))) {
        if (token[0] != L'-' && token[0] != L'/')
            continue;
        const wchar_t * name = token + 1;
        unsigned nameChars = 0;
        while (name[nameChars] && name[nameChars] != L'=' && name[nameChars] != L':' && name[nameChars] != L'+'
            && name[nameChars] != L'-')
            ++nameChars;
        const ParamSwitch * row = FindSwitch(name, nameChars);
        if (!row)
            continue;
        const wchar_t * rest = name + nameChars;
        switch (row->kind) {
            case PARAM_KIND_FLAG:
                if (!*rest || !StrCmp(rest, L"+"))
                    s_flags[row->id - PARAM_FLAG_FIRST] = 1;
                else if (!StrCmp(rest, L"-"))
                    s_flags[row->id - PARAM_FLAG_FIRST] = 0;
                break;
            case PARAM_KIND_STRING: {
                wchar_t * dst = s_strings[row->id - PARAM_STRING_FIRST];
                if (*rest == L'=' || *rest == L':') {
                    StrCopy(dst, rest + 1, PARAM_STRING_CHARS);
                }
                else if (!*rest) {
                    const wchar_t * next = cursor;
                    wchar_t value[PARAM_TOKEN_CHARS];
                    if (NextToken(&next, value, ARRSIZE(value))) {
                        StrCopy(dst, value, PARAM_STRING_CHARS);
                        cursor = next;
                    }
                }
                break;
            }
            default:
                ASSERT_SWITCH(row->kind);
        }
    }
}

void ParamParse () {
    if (s_parsed)
        return;
    s_parsed = true;
    ParamParseCommandLine(OsGetCommandLine());
}

unsigned ParamGetFlag (unsigned id) {
    if (id - PARAM_FLAG_FIRST >= ARRSIZE(s_flags)) {
        ASSERTMSG("flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    }
    return s_flags[id - PARAM_FLAG_FIRST];
}

int ParamSetFlag (unsigned id, unsigned value) {
    if (id - PARAM_FLAG_FIRST >= ARRSIZE(s_flags)) {
        ASSERTMSG("flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    }
    s_flags[id - PARAM_FLAG_FIRST] = value;
    return 1;
}

const wchar_t * ParamGetString (unsigned id) {
    if (id - PARAM_STRING_FIRST >= ARRSIZE(s_strings)) {
        ASSERTMSG("string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    }
    return s_strings[id - PARAM_STRING_FIRST];
}
