// Command-line settings: flags, texts and numbers addressed by small ids, read once from
// the command line at start-up. Switches are written "-name" (or "/name"); a flag may be
// followed by '+' (on, as without) or '-' (off); a text follows '=' or ':' or comes as
// the next argument. Names ignore ASCII case; unknown switches are ignored.
#pragma once

enum {
    PARAM_FLAG_FIRST   = 0,
    PARAM_FLAG_NOFQDN  = 8,    // "nofqdn": the login server's name without a trailing dot
    PARAM_FLAG_FQDN    = 9,    // "fqdn": fully qualified server names
    PARAM_FLAGS_END    = 39,
    PARAM_STRING_FIRST = 39,
    PARAM_STRING_PORTAL = 49,  // "portal": address of the portal login service
    PARAM_STRINGS_END  = 51,
};

const unsigned PARAM_STRING_CHARS = 260;   // terminator included

// Reads the program's command line; once per process, later calls change nothing.
void ParamParse ();
// Reads the given command line (the program's name first) in place of the program's.
void ParamParseCommandLine (const wchar_t commandLine[]);

// An id out of range ends the process through the assertion routine.
unsigned        ParamGetFlag (unsigned id);                  // 0 or 1
int             ParamSetFlag (unsigned id, unsigned value);  // 1
const wchar_t * ParamGetString (unsigned id);                // never null; empty when not given
