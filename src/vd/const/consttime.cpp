// Time texts and formatters (see consttime.h).
#include "vd/const/consttime.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

// Turns file times and counts of seconds into coded texts. A file time is first split into a
// TimeDesc, local or universal, and its fields go to TextEncode with a text id and a parameter
// list closed by 0. Names of days, months and units travel as nested texts, while digits that need
// padding are printed into local buffers first. The last method stands apart: it makes no text but
// counts whole seconds from the start of 2001.
const TextId s_monthStr[CONST_TIME_MONTHS]       = { 1606, 1607, 1608, 1609, 1610, 1611, 1612, 1613, 1614, 1615, 1616, 1617 };
const TextId s_monthStrSecond[CONST_TIME_MONTHS] = { 1618, 1619, 1620, 1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628, 1629 };
const TextId s_dayStr[CONST_TIME_DAYS]           = { 1592, 1593, 1594, 1595, 1596, 1597, 1598 };
const TextId s_unitStrs[CONST_TIME_UNITS]        = { 1636, 1637, 1638, 1639, 1640, 1641, 1642 };

const TextId TEXT_SHORT_DATE           = 1630;
const TextId TEXT_SHORT_DATE_ALTERNATE = 61774;
const TextId TEXT_DATE                 = 1631;
const TextId TEXT_BEFORE_NOON          = 1632;
const TextId TEXT_AFTER_NOON           = 1633;
const TextId TEXT_CLOCK_AM_PM          = 1634;
const TextId TEXT_ELAPSED              = 1635;
const TextId TEXT_DURATION_HOURS       = 31895;
const TextId TEXT_DURATION_MINUTES     = 31896;
const TextId TEXT_HOURS_MINUTES        = 59835;
const TextId TEXT_CLOCK                = 100275;

const unsigned NUMBER_CHARS = 12;   // a u32 in decimal and its terminator

// The texts of a converted date; no text where the conversion failed (a file time past
// what the system converts, from outside data).
TextId DayTextOf (const TimeDesc & desc) {
    return desc.weekday < CONST_TIME_DAYS ? s_dayStr[desc.weekday] : TEXT_ID_NONE;
}

TextId MonthTextOf (const TimeDesc & desc) {
    // Months count from 1 but weekdays from 0, hence the lower bound here; without it month 0
    // would index before the table.
    return desc.month >= 1 && desc.month <= CONST_TIME_MONTHS ? s_monthStr[desc.month - 1] : TEXT_ID_NONE;
}

} // namespace

// Here a month outside 1 to 12 is the caller's error and asserts, whereas MonthTextOf accepts one
// from a failed conversion and gives no text.
TextId ConstTimeGetMonthText (unsigned month, bool second) {
    ASSERT(month >= 1 && month <= CONST_TIME_MONTHS);
    return second ? s_monthStrSecond[month - 1] : s_monthStr[month - 1];
}

TextId ConstTimeGetDayText (unsigned weekday) {
    ASSERT(weekday < ARRSIZE(s_dayStr));
    return s_dayStr[weekday];
}

TextId ConstTimeGetUnitText (unsigned unit) {
    ASSERT(unit < ARRSIZE(s_unitStrs));
    return s_unitStrs[unit];
}

// The offsets run on across parameter kinds: weekday 0, day 1, month 2, year 3. A changed offset
// has to match the placeholders of the text itself.
const CodedString * ConstTimeFormatDate (uint64_t fileTime) {
    TimeDesc desc;
    OsTimeToLocalDesc(fileTime, &desc);
    return TextEncode(TEXT_DATE,
        TEXT_PARAM_CODED_FIRST,     TextFromId(DayTextOf(desc)),
        TEXT_PARAM_NUM_FIRST + 1,   desc.day,
        TEXT_PARAM_CODED_FIRST + 2, TextFromId(MonthTextOf(desc)),
        TEXT_PARAM_NUM_FIRST + 3,   desc.year,
        0);
}

// The month is passed as a number, so no month name is looked up.
const CodedString * ConstTimeFormatShortDate (uint64_t fileTime, bool alternate) {
    TimeDesc desc;
    OsTimeToLocalDesc(fileTime, &desc);
    return TextEncode(alternate ? TEXT_SHORT_DATE : TEXT_SHORT_DATE_ALTERNATE,
        TEXT_PARAM_NUM_FIRST + 1, desc.day,
        TEXT_PARAM_NUM_FIRST + 2, desc.month,
        TEXT_PARAM_NUM_FIRST + 3, desc.year,
        0);
}

// Takes the form with hours from 3600 seconds on: 3725 gives "01", "02", "05", while 125 gives
// only "02" and "05". Hours are not wrapped into days, so 90000 seconds show "25" hours.
const CodedString * ConstTimeFormatDuration (uint32_t seconds) {
    const unsigned hours = seconds / 3600;
    wchar_t minuteText[NUMBER_CHARS], secondText[NUMBER_CHARS];
    StrPrintf(minuteText, ARRSIZE(minuteText), L"%02u", seconds / 60 % 60);
    StrPrintf(secondText, ARRSIZE(secondText), L"%02u", seconds % 60);
    // The minute and second strings keep offsets 1 and 2 in both forms; this one just leaves out
    // offset 0, the hours.
    if (!hours)
        return TextEncode(TEXT_DURATION_MINUTES,
            TEXT_PARAM_STR_FIRST + 1, minuteText,
            TEXT_PARAM_STR_FIRST + 2, secondText,
            0);
    wchar_t hourText[NUMBER_CHARS];
    StrPrintf(hourText, ARRSIZE(hourText), L"%02u", hours);
    return TextEncode(TEXT_DURATION_HOURS,
        TEXT_PARAM_STR_FIRST,     hourText,
        TEXT_PARAM_STR_FIRST + 1, minuteText,
        TEXT_PARAM_STR_FIRST + 2, secondText,
        0);
}

// elapsed.unit must be below CONST_TIME_UNITS, which ConstTimeGetUnitText asserts.
const CodedString * ConstTimeFormatElapsed (const TimeDuration & elapsed) {
    return TextEncode(TEXT_ELAPSED,
        TEXT_PARAM_NUM_FIRST,   elapsed.count,
        TEXT_PARAM_CODED_FIRST, TextFromId(ConstTimeGetUnitText(elapsed.unit)),
        0);
}

// TimeSplitDuration reduces the seconds to one count and one unit, which is all the elapsed text
// shows.
const CodedString * ConstTimeFormatSimpleElapsed (uint64_t seconds) {
    TimeDuration elapsed;
    TimeSplitDuration(seconds, &elapsed);
    return ConstTimeFormatElapsed(elapsed);
}

// Left-over seconds are dropped, not rounded: 3725 gives 1 hour and 2 minutes, and 59 gives 0 and
// 0. Both units are passed even when their number is 0.
const CodedString * ConstTimeFormatHoursMinutes (uint32_t seconds) {
    return TextEncode(TEXT_HOURS_MINUTES,
        TEXT_PARAM_NUM_FIRST,       seconds / 3600,
        TEXT_PARAM_CODED_FIRST,     TextFromId(ConstTimeGetUnitText(TIME_UNIT_HOURS)),
        TEXT_PARAM_NUM_FIRST + 1,   seconds / 60 % 60,
        TEXT_PARAM_CODED_FIRST + 1, TextFromId(ConstTimeGetUnitText(TIME_UNIT_MINUTES)),
        0);
}

const CodedString * ConstTimeFormatClock (uint64_t fileTime, uint32_t flags) {
    const bool use24 = (flags & CONST_CLOCK_24_HOUR) != 0;
    const bool showAmPm = (flags & CONST_CLOCK_AM_PM) != 0;
    // A 24-hour clock has no halves of the day, so the two flags exclude each other.
    ASSERT(!showAmPm || !use24);
    TimeDesc desc;
    if (flags & CONST_CLOCK_UNIVERSAL)
        OsTimeToDesc(fileTime, &desc);
    else
        OsTimeToLocalDesc(fileTime, &desc);

    // On the 12-hour clock hours 0 and 12 both show as 12, since their remainder is 0; hour 13
    // shows as 1.
    const unsigned hour = use24 ? desc.hour : desc.hour % 12 ? desc.hour % 12 : 12;
    wchar_t hourText[NUMBER_CHARS], minuteText[NUMBER_CHARS];
    StrPrintf(hourText, ARRSIZE(hourText), (flags & CONST_CLOCK_TWO_DIGIT) ? L"%02u" : L"%u", hour);
    StrPrintf(minuteText, ARRSIZE(minuteText), L"%02u", desc.minute);
    // The half of the day comes from desc.hour, because the printed hour has lost it: hour 0 is
    // before noon, hour 12 after. It is passed for both texts.
    return TextEncode(showAmPm ? TEXT_CLOCK_AM_PM : TEXT_CLOCK,
        TEXT_PARAM_STR_FIRST,       hourText,
        TEXT_PARAM_STR_FIRST + 1,   minuteText,
        TEXT_PARAM_CODED_FIRST + 2, TextFromId(desc.hour >= 12 ? TEXT_AFTER_NOON : TEXT_BEFORE_NOON),
        0);
}

//===========================================================================
// Seconds since 2001
//===========================================================================
namespace {

// 2001-01-01 00:00 UTC as a file time: 400 years of 146097 days after 1601.
const uint64_t FILE_TIME_2001   = 146097ull * 86400 * 10000000;
// File times count in steps of 100 nanoseconds.
const uint64_t FILE_TIME_SECOND = 10000000;

} // namespace

// Rounds down on both sides of 2001, so a time one step before it gives -1, not 0; exactly one
// second before also gives -1, and one step earlier -2.
int64_t ConstTimeSecondsSince2001 (uint64_t fileTime) {
    // The split keeps each unsigned subtraction from wrapping below zero; the sign is put on only
    // after the division.
    if (fileTime >= FILE_TIME_2001)
        return (int64_t)((fileTime - FILE_TIME_2001) / FILE_TIME_SECOND);
    return -(int64_t)((FILE_TIME_2001 - fileTime + FILE_TIME_SECOND - 1) / FILE_TIME_SECOND);
}
