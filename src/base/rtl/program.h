// The program's identity, fixed at build time.
#pragma once

const wchar_t * ProgramGetName ();        // "Veldrune"
const wchar_t * ProgramGetShortName ();   // "Vd": the archive and other file names derive from it
const wchar_t * ProgramGetCode ();        // "vd1"
unsigned        ProgramGetId ();          // in crash reports, server greetings and the archive signature
unsigned        ProgramGetBuild ();       // in crash reports, event recordings and the login greeting
