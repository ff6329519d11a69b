// Command-line parser: turns a wide command line into typed values by a table of switch
// and argument definitions. Switches begin with '-' or '/', take their value after '='
// or ':', attached to the name (-fps60) or as the next token (-fps 60); boolean switches
// are set by their name (their default inverted), with '+' or with '-', and run together
// by a compact abbreviation rule (-nosoundui sets "nosound" and "noui"). Other tokens
// fill the positional arguments in order; "@path" reads a response file (UTF-16 text
// that begins with its byte-order mark, any file the file API opens) in place of the
// token. One command line gives at most 4096 arguments and reads at most 1 MB of
// response files, nested at most 8 deep.
//
// A parser has no lock: it is built, parsed and read by one thread.
#pragma once
#include <cstdint>

struct CmdParserHandle;
typedef CmdParserHandle * HCmdParser;

// Definition flags: the kind in bits 0-7, the value type in bits 8-15.
const unsigned CMD_KIND_SWITCH       = 0;
const unsigned CMD_KIND_OPTIONAL_ARG = 1;        // positional, may be left out
const unsigned CMD_KIND_REQUIRED_ARG = 2;        // positional, error 3 when left out
const unsigned CMD_KIND_MASK         = 0xFF;
const unsigned CMD_TYPE_BOOL         = 0x000;
const unsigned CMD_TYPE_FLOAT        = 0x100;
const unsigned CMD_TYPE_INT          = 0x200;
const unsigned CMD_TYPE_STRING       = 0x300;
const unsigned CMD_TYPE_UNSIGNED     = 0x400;
const unsigned CMD_TYPE_MASK         = 0xFF00;
const unsigned CMD_FLAG_DEFAULT_ON   = 0x20000;    // a boolean switch starts at 1
const unsigned CMD_FLAG_CASE         = 0x1000000;  // the name is compared case-sensitively

struct CmdDef {
    unsigned        flags;
    const wchar_t * name;    // without '-' or '/'; null for positional arguments
    unsigned        id;      // what the value is read by
};

// Error codes of the error callback.
enum {
    CMD_ERROR_INVALID_ARGUMENT,   // "Invalid argument: %s": a switch text that matched no switch
    CMD_ERROR_INVALID_FILE,       // "Invalid file: %s": a response file that cannot be read
    CMD_ERROR_INVALID_VALUE,      // "Argument %s invalid value: %s"
    CMD_ERROR_TOO_FEW,            // "Too few arguments"
    CMD_ERROR_TOO_MANY,           // "Too many arguments: %s"
    CMD_ERROR_TOO_LONG,           // "Command line too long: %s": the argument or response file past the limits
};

// message is formatted by the parser and freed after the call; argument and value (either
// may be null) are the texts concerned.
typedef void (* CmdErrorProc) (const wchar_t message[], unsigned code, const wchar_t argument[],
    const wchar_t value[], void * userValue);
// Non-zero when it takes a token that nothing else took.
typedef int (* CmdUnknownArgProc) (const wchar_t token[], void * userValue);

// Malformed tables are assertions. Close the parser with CmdParserClose.
HCmdParser CmdParserCreate (const CmdDef rows[], unsigned count);
void       CmdParserClose (HCmdParser parser);
// A null command line is the process's own, its program path skipped. Either callback
// may be null. Returns 1, or 0 after errors 1, 3, 4 and 5 (errors 0 and 2 are reported
// and the parse goes on).
int        CmdParse (HCmdParser parser, CmdUnknownArgProc unknownArgProc, CmdErrorProc errorProc,
               const wchar_t commandLine[], void * userValue);
// The value of the last row with the id (asserted to exist): 0 or 1 for a boolean, the
// number, the float's bits, or the string (owned by the parser; "" when not given).
uintptr_t  CmdGetValue (HCmdParser parser, unsigned id);
float      CmdGetFloat (HCmdParser parser, unsigned id);
const wchar_t * CmdGetString (HCmdParser parser, unsigned id);
