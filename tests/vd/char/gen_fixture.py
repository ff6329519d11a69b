"""Writes what the constant tables' tests read into the folder OUT:

  gamedata.bin    the realm's game-data file (tests/realm/gen_gamedata.py)
  rotations.txt   "minutes a b" per line: the weekly rotations' maps at moments given as
                  dates, the minutes since 2001-01-01 00:00 UTC counted by datetime
  colors.txt, iso3166.txt   colour conversions and country codes (colorpairs.py)
  decks.txt       "seed size profession noElites count: skill ..." per line: the realm's
                  sealed decks (tests/realm/sealeddeck.py)

  gen_fixture.py OUT
"""

import datetime
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import gen_gamedata  # noqa: E402
import sealeddeck  # noqa: E402
import colorpairs  # noqa: E402

ROTATION_A = (12, 130, 25, 24, 131, 129, 23, 132, 128)
ROTATION_B = (28, 9, 14, 92, 6, 30)
EPOCH = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
START = EPOCH + datetime.timedelta(minutes=222660)
WEEK = datetime.timedelta(weeks=1)


def moments():
    utc = datetime.timezone.utc
    yield START
    yield START + WEEK - datetime.timedelta(minutes=1)
    for weeks in range(1, 30):
        yield START + weeks * WEEK
    for year in (2001, 2005, 2010, 2017, 2024, 2026, 2030, 2037):
        yield datetime.datetime(year, 1, 1, tzinfo=utc)
        yield datetime.datetime(year, 7, 15, 12, 30, tzinfo=utc)


def rotation(moment):
    minutes = (moment - EPOCH) // datetime.timedelta(minutes=1)
    week = (moment - START) // WEEK
    return minutes, ROTATION_A[week % len(ROTATION_A)], ROTATION_B[week % len(ROTATION_B)]


DECK_SEEDS = (1, 2, 7, 48271, 12345, 0x7FFFFFFF, 0x80000000, 0xDEADBEEF, 0xFFFFFFFF, 0)


def decks():
    for seed in DECK_SEEDS:
        for size in (20, 12, 8, 3, 40):
            for profession in (11,) + tuple(range(0, 11)):
                for no_elites in (0, 1):
                    deck = sealeddeck.generate(seed, size, profession, bool(no_elites))
                    yield "%d %d %d %d %d:%s" % (seed, size, profession, no_elites, len(deck),
                                                 "".join(" %d" % s for s in deck))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], "gamedata.bin"), "wb") as out:
        out.write(gen_gamedata.game_data_file())
    with open(os.path.join(sys.argv[1], "rotations.txt"), "w") as out:
        for moment in moments():
            out.write("%d %d %d\n" % rotation(moment))
    colorpairs.write(sys.argv[1])
    with open(os.path.join(sys.argv[1], "decks.txt"), "w") as out:
        for line in decks():
            out.write(line + "\n")


if __name__ == "__main__":
    main()
