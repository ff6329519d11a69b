// Time texts and the date, time and duration formatters. Each formatter builds a coded
// string in the text layer's per-thread buffers (valid until they are recycled); the
// localised wording, order and separators come from the strings the ids name.
//
// Calendar fields come from the platform's file-time conversion: a file time is in
// 100 ns units since 1601 (UTC) and shows in the computer's time zone unless a formatter
// says otherwise.
//
// Threads: any thread with a text context (the game thread).
#pragma once
#include <cstdint>
#include "base/rtl/time.h"
#include "engine/text/text.h"

const unsigned CONST_TIME_MONTHS = 12;
const unsigned CONST_TIME_DAYS   = 7;
const unsigned CONST_TIME_UNITS  = TIME_UNITS;   // seconds .. years, as TimeSplitDuration gives them

// Flags of ConstTimeFormatClock.
const uint32_t CONST_CLOCK_24_HOUR   = 0x1;
const uint32_t CONST_CLOCK_AM_PM     = 0x2;      // never with CONST_CLOCK_24_HOUR (asserted)
const uint32_t CONST_CLOCK_TWO_DIGIT = 0x4;      // "07" rather than "7"
const uint32_t CONST_CLOCK_UNIVERSAL = 0x8;      // UTC rather than the computer's time zone

// The text of month 1..12 (asserted): the second table's form when second is set.
TextId ConstTimeGetMonthText (unsigned month, bool second);
// The text of weekday 0..6 (0 = Sunday, asserted).
TextId ConstTimeGetDayText (unsigned weekday);
// The text of a duration unit (below CONST_TIME_UNITS, asserted).
TextId ConstTimeGetUnitText (unsigned unit);

// Weekday, day, month name and year (a time the system cannot convert shows no names).
const CodedString * ConstTimeFormatDate (uint64_t fileTime);
// Day, month and year as numbers; alternate picks the second layout.
const CodedString * ConstTimeFormatShortDate (uint64_t fileTime, bool alternate);
// "mm:ss" below an hour, else "hh:mm:ss" (hours at least two digits).
const CodedString * ConstTimeFormatDuration (uint32_t seconds);
// A count of one unit ("3 days"); elapsed.unit below CONST_TIME_UNITS (asserted).
const CodedString * ConstTimeFormatElapsed (const TimeDuration & elapsed);
// seconds in the largest unit not longer than them, as ConstTimeFormatElapsed.
const CodedString * ConstTimeFormatSimpleElapsed (uint64_t seconds);
// Whole hours and the minutes past them, each with its unit's text.
const CodedString * ConstTimeFormatHoursMinutes (uint32_t seconds);
// The clock's time of day, by CONST_CLOCK_* flags: 12-hour unless CONST_CLOCK_24_HOUR
// (hour 0 shows as 12), the am/pm layout with CONST_CLOCK_AM_PM; the text before or
// after noon rides along in every layout.
const CodedString * ConstTimeFormatClock (uint64_t fileTime, uint32_t flags);

// The seconds since 2001-01-01 00:00 UTC of a file time; negative before 2001.
int64_t ConstTimeSecondsSince2001 (uint64_t fileTime);
