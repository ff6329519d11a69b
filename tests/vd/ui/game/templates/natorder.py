"""Writes generated template names in the order natsort (Debian's python3-natsort) gives
them, for the template list's sort test (templates_test.cpp reads OUTFILE):

  natorder.py OUTFILE

Lines "plain<TAB>name", in natsort's order: names whose digit runs have no leading zero
and where a number is followed by the same text in every name that shares its start
(prefixes of both cases and of several lengths, one number or, for some prefixes, always
two, a bare prefix); the
list's order must be natsort's here. Lines "pair<TAB>a<TAB>b<TAB>sign": natsort's sign
for pairs where the list's order is known to differ: a digit run with a leading zero
(read as octal, so "b010" ties with "b8") and differing numbers followed by differing
text (the text decides there).
"""

import os
import random
import sys

import natsort

PREFIXES = ("build", "Build", "b", "B", "arena ", "Arena ", "x-", "team build ", "zz")
# The prefixes whose names hold two numbers, with the text between them: every name of a
# prefix has one shape, so a number is always followed by the same text.
SECOND_NUMBER = {"Build": "-", "x-": " v", "team build ": "."}
SEED = 1357
PAIRS = (("b010", "b8"), ("b010", "b9"), ("a2b", "a10a"), ("x9 z", "x10 a"))


def plain_names():
    rng = random.Random(SEED)
    names = set(PREFIXES)
    while len(names) < 600:
        prefix = rng.choice(PREFIXES)
        number = str(rng.choice((rng.randint(1, 9), rng.randint(10, 99), rng.randint(100, 99999))))
        if prefix in SECOND_NUMBER:
            number += SECOND_NUMBER[prefix] + str(rng.randint(1, 120))
        names.add(prefix + number)
    ordered = sorted(names)             # natsort is stable: give it a fixed input order
    rng.shuffle(ordered)
    return natsort.natsorted(ordered)


def sign(a, b):
    key = natsort.natsort_keygen()
    return (key(a) > key(b)) - (key(a) < key(b))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as out:
        for name in plain_names():
            out.write("plain\t%s\n" % name)
        for a, b in PAIRS:
            out.write("pair\t%s\t%s\t%d\n" % (a, b, sign(a, b)))


if __name__ == "__main__":
    main()
