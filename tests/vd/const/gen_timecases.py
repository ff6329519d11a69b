"""Writes consttime_cases.inc: the date, clock and duration texts of chosen moments as
Python's datetime gives them, for the time formatters' test (consttime_test.cpp).

Run it again after changing the moments below and check in both files:
  gen_timecases.py OUT            writes the table to OUT
  gen_timecases.py --check FILE   fails when FILE is not what the script writes now
"""

import datetime
import sys

FILE_TIME_EPOCH = datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)
UTC = datetime.timezone.utc


def moments():
    # Years, leap days and the ends of the 32-bit clocks.
    for year, month, day in ((1601, 1, 1), (1900, 3, 1), (1970, 1, 1), (2000, 2, 29), (2001, 1, 1), (2004, 12, 31),
                             (2038, 1, 19), (2100, 3, 1), (2400, 2, 29), (9999, 12, 31)):
        yield datetime.datetime(year, month, day, 14, 27, tzinfo=UTC)
    # Midnight, morning, noon, afternoon and the last minute of a day.
    for hour, minute in ((0, 0), (0, 5), (1, 0), (9, 30), (11, 59), (12, 0), (12, 1), (13, 5), (19, 45), (23, 59)):
        yield datetime.datetime(2024, 7, 13, hour, minute, 42, tzinfo=UTC)


def file_time(moment):
    delta = moment - FILE_TIME_EPOCH
    return (delta.days * 86400 + delta.seconds) * 10000000 + delta.microseconds * 10


def clock_case(moment):
    twelve = moment.strftime("%I")
    return ('    { %dull, %d, %d, %d, %d, L"%s", L"%s", L"%s", L"%s", L"%s", %s },'
            % (file_time(moment), moment.year, moment.month, moment.day, int(moment.strftime("%w")),
               str(int(twelve)), twelve, str(moment.hour), moment.strftime("%H"), moment.strftime("%M"),
               "true" if moment.strftime("%p") == "PM" else "false"))


DURATIONS = (0, 1, 59, 60, 61, 599, 3599, 3600, 3661, 35999, 86399, 86400, 359999, 360000, 4294967295)


def duration_case(seconds):
    delta = datetime.timedelta(seconds=seconds)
    hours, rest = divmod(int(delta.total_seconds()), 3600)
    minutes, secs = divmod(rest, 60)
    hour_text = "%02d" % hours if hours else ""
    return '    { %du, L"%s", L"%02d", L"%02d", %du, %du },' % (seconds, hour_text, minutes, secs, hours, minutes)


def table():
    lines = ["// Written by gen_timecases.py from Python's datetime: do not edit.",
             "// { file time, year, month, day, weekday (0 = Sunday), hour 12 \"%u\", hour 12 \"%02u\",",
             "//   hour 24 \"%u\", hour 24 \"%02u\", minutes, after noon }",
             "static const ClockCase s_clockCases[] = {"]
    lines += [clock_case(m) for m in moments()]
    lines += ["};", "", "// { seconds, hours (empty: none), minutes, seconds, whole hours, minutes past them }",
              "static const DurationCase s_durationCases[] = {"]
    lines += [duration_case(s) for s in DURATIONS]
    lines += ["};", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as checked_in:
            if checked_in.read() != table():
                sys.exit("%s is out of date: run gen_timecases.py again" % sys.argv[2])
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "w") as out:
        out.write(table())


if __name__ == "__main__":
    main()
