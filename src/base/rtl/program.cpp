/*
 * Answers queries for the program's identity from build-time constants; the empty wide literal in
 * front widens the narrow product macros by string literal concatenation.
 */
#include "base/rtl/program.h"
#include "base/rtl/programid.h"

static const unsigned PROGRAM_ID    = 1;
static const unsigned PROGRAM_BUILD = PROGRAM_BUILD_NUMBER;

const wchar_t * ProgramGetName ()      { return L"" PROGRAM_PRODUCT_NAME; }
const wchar_t * ProgramGetShortName () { return L"" PROGRAM_SHORT_NAME; }
const wchar_t * ProgramGetCode ()      { return L"vd1"; }
unsigned        ProgramGetId ()        { return PROGRAM_ID; }
unsigned        ProgramGetBuild ()     { return PROGRAM_BUILD; }
