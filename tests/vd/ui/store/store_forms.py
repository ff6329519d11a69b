#!/usr/bin/env python3
"""Writes what the store's address and login forms must answer, from their rules read
independently of the client, for the store's tests to hold the forms against.

  store_forms.py OUTFILE

Lines:
  age BY BM BD TY TM TD AGE   whole years from a birth date to a date, by dateutil's
                              relativedelta; a birthday on 29 February counts as reached
                              on 1 March in a year without one (the forms count a birthday
                              reached on its own day of the month)
  country CODE                the realm's country table in the forms' order: "__" first,
                              then CA, FR, DE, IT, ES, GB, US, then the others by name with
                              ASCII letters folded (tests/realm/gen_gamedata_items.py)
"""

import calendar
import os
import random
import sys
from datetime import date

from dateutil.relativedelta import relativedelta

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import gen_gamedata_items  # noqa: E402

FIRST_CODES = ["__", "CA", "FR", "DE", "IT", "ES", "GB", "US"]


def age(birth, today):
    years = relativedelta(today, birth).years
    # relativedelta moves 29 February to the 28th in a year without it.
    if (birth.month, birth.day) == (2, 29) and not calendar.isleap(today.year) \
            and (today.month, today.day) == (2, 28):
        years -= 1
    return max(years, 0)


def ages():
    cases = []
    today = date(2026, 6, 15)
    for birth in (date(2013, 6, 15), date(2013, 6, 16), date(2013, 6, 14), date(2013, 7, 1), date(2013, 5, 31),
                  date(2012, 12, 31), date(2014, 1, 1), date(1900, 1, 1)):
        cases.append((birth, today))
    for today in (date(2025, 2, 28), date(2025, 3, 1), date(2024, 2, 28), date(2024, 2, 29), date(2028, 2, 29),
                  date(2027, 2, 28)):
        cases.append((date(2012, 2, 29), today))
        cases.append((date(2011, 2, 28), today))
        cases.append((date(2011, 3, 1), today))
    rng = random.Random(0xA6E)
    for _ in range(300):
        birth = date(rng.randint(1900, 2020), rng.randint(1, 12), 1)
        birth = birth.replace(day=rng.randint(1, calendar.monthrange(birth.year, birth.month)[1]))
        today = date(rng.randint(1990, 2040), rng.randint(1, 12), 1)
        today = today.replace(day=rng.randint(1, calendar.monthrange(today.year, today.month)[1]))
        cases.append((birth, today))
    return ["age %d %d %d %d %d %d %d" % (b.year, b.month, b.day, t.year, t.month, t.day, age(b, t))
            for b, t in cases]


def fold(name):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in name)


def countries():
    def key(row):
        code, name = row
        rank = FIRST_CODES.index(code) if code in FIRST_CODES else len(FIRST_CODES)
        return (rank, fold(name))
    rows = [("__", "")] + list(gen_gamedata_items.COUNTRIES)
    return ["country %s" % code for code, _ in sorted(rows, key=key)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("\n".join(ages() + countries()) + "\n")


if __name__ == "__main__":
    main()
