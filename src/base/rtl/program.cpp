#include "base/rtl/program.h"

static const unsigned PROGRAM_ID    = 1;
static const unsigned PROGRAM_BUILD = 36967;

const wchar_t * ProgramGetName ()      { return L"Veldrune"; }
const wchar_t * ProgramGetShortName () { return L"Vd"; }
const wchar_t * ProgramGetCode ()      { return L"vd1"; }
unsigned        ProgramGetId ()        { return PROGRAM_ID; }
unsigned        ProgramGetBuild ()     { return PROGRAM_BUILD; }
