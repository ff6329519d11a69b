// Command-line settings: flags and texts addressed by small ids, read once from the
// command line at start-up through the command-line parser. Switches are written "-name"
// (or "/name"), names ignore ASCII case; a flag followed directly by '+' is turned on, by
// '-' off, otherwise on; a text follows '=' or ':', runs on in the same token, or comes as
// the next token. Errors are not reported: a switch not in the table, or a token that is
// no switch, ends the reading, and the switches before it keep their values.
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
// Reads the given arguments (without the program's name; null: the program's own
// command line) in place of the program's; every setting of the table is set again.
void ParamParseCommandLine (const wchar_t commandLine[]);

// An id out of range ends the process through the assertion routine.
unsigned        ParamGetFlag (unsigned id);                  // 0 or 1
int             ParamSetFlag (unsigned id, unsigned value);  // 1
const wchar_t * ParamGetString (unsigned id);                // never null; empty when not given
