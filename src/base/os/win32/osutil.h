// Thin wrappers over Windows services that several modules share: the text clipboard,
// the performance counter, file-time conversions and the user's time format, a fresh
// GUID, the computer and user names, and two exception routines for guarded loops.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

struct _EXCEPTION_POINTERS;

//============================================================================
// Clipboard (calling thread; the clipboard is shared with every program)
//============================================================================

// text must be empty. Appends at most maxChars - 1 characters of CF_UNICODETEXT (when
// there is any and the clipboard opens), then always a terminator; returns text's data.
const wchar_t * OsClipboardGetText (unsigned maxChars, TArray<wchar_t> * text);
// Replaces the clipboard's contents with a copy of text; nothing when it cannot be opened.
void            OsClipboardSetText (const wchar_t text[]);

//============================================================================
// Time
//============================================================================

// Calendar fields as Windows gives them (month 1-12, weekday 0 = Sunday).
struct TimeDesc {
    unsigned year;
    unsigned month;
    unsigned day;
    unsigned weekday;
    unsigned hour;
    unsigned minute;
    unsigned second;
};

uint64_t OsTimeGetCounter ();                    // the performance counter
uint64_t OsTimeCounterToMs (uint64_t ticks);     // ticks x 1000 / frequency
uint64_t OsTimeCounterToUs (uint64_t ticks);     // ticks x 1000000 / frequency

// A file time from a packed day and minute: low 16 bits days since 1900-01-01, high 16
// bits minutes into that day.
uint64_t OsTimeFromDayMinute (unsigned packed);
void     OsTimeToDesc (uint64_t fileTime, TimeDesc * desc);        // UTC fields
void     OsTimeToLocalDesc (uint64_t fileTime, TimeDesc * desc);   // local-time fields
// The file time of the fields (weekday ignored, milliseconds 0); 0 when they are invalid.
uint64_t OsTimeFromDesc (const TimeDesc & desc);

// Flags of a time format (LOCALE_STIMEFORMAT syntax).
const unsigned OS_TIME_FORMAT_24_HOUR   = 1;   // "H": 24-hour clock
const unsigned OS_TIME_FORMAT_AM_PM     = 2;   // no "H" but a "t" marker
const unsigned OS_TIME_FORMAT_TWO_DIGIT = 4;   // "hh" or "HH": two-digit hours
unsigned OsTimeFormatFlags (const wchar_t format[]);
unsigned OsTimeGetFormatFlags ();                // of the user locale's time format

//============================================================================
// Identity
//============================================================================

// 1 with a new GUID; 0 with 16 zero bytes when ole32 or the call fails.
int  OsCreateGuid (uint8_t guid[16]);
void OsGetComputerName (unsigned chars, wchar_t dst[]);   // empty on failure
void OsGetUserName (unsigned chars, wchar_t dst[]);       // empty on failure

//============================================================================
// Exception routines for guarded loops (see errguard.h)
//============================================================================

// An ErrGuardRun filter: steps over a stray breakpoint (an 0xCC not followed by a return
// or another breakpoint) and continues (-1); hands everything else to the handler (1).
long OsFilterBreakpoint (_EXCEPTION_POINTERS * pointers);
// After a caught stack overflow (code STATUS_STACK_OVERFLOW), commits and guards the pages
// below the current stack page so that the next overflow raises the exception again
// instead of ending the process. 1 when re-armed.
int  OsResetStackGuard (unsigned exceptionCode);
