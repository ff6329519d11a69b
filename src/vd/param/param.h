// Command-line settings: flags, texts and numbers addressed by small ids, read once from
// the command line at start-up through the command-line parser. Switches are written
// "-name" (or "/name"), names ignore ASCII case; a flag followed directly by '+' is
// turned on, by '-' off, otherwise on; a text or number follows '=' or ':', runs on in
// the same token, or comes as the next token; numbers are unsigned in C notation. A
// token "@file" reads more arguments from a UTF-16 file beginning with its byte-order
// mark (any other file is an invalid one and ends the reading). Errors are not
// reported: a switch not in the table, a bad value or a token that is no switch ends
// the reading, and the switches before it keep their values.
//
// Some ids are read by the program but set by no switch: they keep their defaults
// (tests reach the paths behind them with ParamSetFlag and ParamSetString).
//
// Threads: parsed on the main thread at start-up; read anywhere afterwards.
#pragma once

enum {
    // Flags, ids 0..38.
    PARAM_FLAG_FIRST          = 0,
    PARAM_FLAG_BMP            = 1,    // "bmp": screenshots as BMP files
    PARAM_FLAG_DIAG           = 3,    // "diag": run the network diagnostic and end
    PARAM_FLAG_DSOUND         = 4,    // "dsound": DirectSound output
    PARAM_FLAG_IMAGE          = 5,    // "image": the start-up download fetches the whole content
    PARAM_FLAG_DX8            = 6,    // "dx8": read by nothing
    PARAM_FLAG_WAIT_AT_ONCE   = 7,    // no switch: the network wait dialog shows at once
    PARAM_FLAG_NOFQDN         = 8,    // "nofqdn": the login server's name without a trailing dot
    PARAM_FLAG_FQDN           = 9,    // "fqdn": fully qualified server names
    PARAM_FLAG_LOOPBACK       = 11,   // no switch: loopback login and portal servers
    PARAM_FLAG_LODFULL        = 12,   // "lodfull": every model at its finest detail
    PARAM_FLAG_ANY_INSTANCE   = 14,   // no switch: the archive opened without the single-instance test
    PARAM_FLAG_MUTE           = 15,   // "mute": mute sound output
    PARAM_FLAG_LOGIN_BIT0     = 16,   // no switch: bit 0 of the login record's flags
    PARAM_FLAG_NO_DOWNLOAD    = 17,   // no switch: downloading disabled
    PARAM_FLAG_NOSHADERS      = 18,   // "noshaders": shader features masked off
    PARAM_FLAG_NOSOUND        = 19,   // "nosound": null sound output
    PARAM_FLAG_NOUI           = 20,   // "noui": the interface starts hidden
    PARAM_FLAG_OLDFOV         = 21,   // "oldfov": cameras project with mode 0
    PARAM_FLAG_PERF           = 22,   // "perf": the game view's performance panel
    PARAM_FLAG_OLDAUTH        = 23,   // "oldauth": read by nothing
    PARAM_FLAG_LOGIN_BIT1     = 24,   // no switch: bit 1 of the login record's flags
    PARAM_FLAG_MCE            = 25,   // "mce": full screen first; the Media Center shell at exit
    PARAM_FLAG_REPAIR         = 26,   // "repair": the start-up download repairs the content
    PARAM_FLAG_RESETMAP       = 27,   // "resetmap": entering the game ignores the remembered map
    PARAM_FLAG_SNDASIO        = 28,   // "sndasio"
    PARAM_FLAG_SNDFASTBUF     = 29,   // "sndfastbuf"
    PARAM_FLAG_SNDWINMM       = 30,   // "sndwinmm"
    PARAM_FLAG_UNINSTALL      = 33,   // "uninstall"
    PARAM_FLAG_UPDATE         = 34,   // "update": as "repair"
    PARAM_FLAG_NEWAUTH        = 35,   // "newauth": read by nothing
    PARAM_FLAG_WINDOWED       = 36,   // "windowed": start in a window
    PARAM_FLAG_PREFRESETLOCAL = 37,   // "prefresetlocal": the local preferences are not read
    PARAM_FLAG_EXIT           = 38,   // "exit": end right after the command line is read
    PARAM_FLAGS_END           = 39,

    // Texts, ids 39..50.
    PARAM_STRING_FIRST        = 39,
    PARAM_STRING_AUTHSRV      = 40,   // "authsrv": the login server's address
    PARAM_STRING_CHARACTER    = 41,   // "character"
    PARAM_STRING_EMAIL        = 42,   // "email"
    PARAM_STRING_MAP          = 43,   // "map": read by nothing
    PARAM_STRING_PASSWORD     = 45,   // "password"
    PARAM_STRING_PLAYBACK     = 46,   // no switch: replay this recorded event file
    PARAM_STRING_NO_CONTEXT   = 47,   // no switch: start-up creates no client context
    PARAM_STRING_PORTALDLL    = 48,   // "portaldll": read by nothing
    PARAM_STRING_PORTAL       = 49,   // "portal": address of the portal login service
    PARAM_STRING_RECORD       = 50,   // no switch: record the client context's events here
    PARAM_STRINGS_END         = 51,

    // Numbers, ids 51..54.
    PARAM_VALUE_FIRST         = 51,
    PARAM_VALUE_PORT          = 51,   // "port": read by nothing
    PARAM_VALUE_PORTAL_PORT   = 52,   // no switch: the portal login service's port
    PARAM_VALUE_FPS           = 53,   // "fps": frame-rate limit
    PARAM_VALUE_START_MAP     = 54,   // no switch: the map to enter instead of the remembered one
    PARAM_VALUES_END          = 55,
};

const unsigned PARAM_SWITCHES     = 36;
const unsigned PARAM_STRING_CHARS = 260;   // terminator included

// Reads the program's command line; once per process, later calls change nothing.
void ParamParse ();
// Reads the given arguments (without the program's name; null: the program's own
// command line) in place of the program's; every setting of the table is set again.
void ParamParseCommandLine (const wchar_t commandLine[]);

// An id out of its kind's range ends the process through the assertion routine.
unsigned        ParamGetFlag (unsigned id);                  // 0 or 1
int             ParamSetFlag (unsigned id, unsigned value);  // 1
const wchar_t * ParamGetString (unsigned id);                // never null; empty when not given
int             ParamSetString (unsigned id, const wchar_t text[]);   // 1; cut to 259 characters, the old text wiped
unsigned        ParamGetValue (unsigned id);                 // 0 when not given
int             ParamSetValue (unsigned id, unsigned value); // 1
