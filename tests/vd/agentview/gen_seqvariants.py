#!/usr/bin/env python3
"""Writes the variant ids the agent views register with the model layer, computed here
from the fallback rows and the rule for a derived id, for the agent-view tests to read.

  gen_seqvariants.py OUT    writes OUT: one line "derived group" (hexadecimal) a pair,
                            in row order, each row's nine suffixes in the order
                            b h w s u t p d and the empty suffix

A derived id of a sequence id s and a suffix character c (0 for the empty suffix) is
23 s + c - 0x20000061, less one when c >= 'z', one more when c == 'z', four when c ==
'v', one when c >= 'v' and one when c >= 'k', taken modulo 2^32. Rows without a group
register nothing.
"""

import os
import sys

NONE = 0xFFFFFFFF
GROUP = 0x9F04883F

# (sequence, group) of the 57 fallback rows, in their order; None: no group.
ROWS = [
    (0x337C96C1, GROUP), (0x34D2901F, GROUP), (0x30213BC4, GROUP), (0x3001DCFE, GROUP), (0x33E47BF0, None),
    (0x3001EFF5, GROUP), (0x37128598, None), (0x33E46E31, None), (0x370D234D, None), (0x372F7BDC, None),
    (0x30022D0D, None), (0x3001CE8E, GROUP), (0x3011E7B1, GROUP), (0x35B1C59C, None), (0x365BD0E4, GROUP),
    (0x37136D6F, GROUP), (0x372D0C35, GROUP), (0x35A3BF31, GROUP), (0x365BEA51, GROUP), (0x371386DC, GROUP),
    (0x372D25A2, GROUP), (0x304ED229, GROUP), (0x304FEF53, GROUP), (0x37316AC3, GROUP), (0x300025FB, None),
    (0x33E48D3C, None), (0x305EA15B, GROUP), (0x34249693, GROUP), (0x30398267, GROUP), (0x3160244C, GROUP),
    (0x305009BE, GROUP), (0x3176ABA3, GROUP), (0x3869A0D8, None), (0x37306E37, GROUP), (0x30500FF1, GROUP),
    (0x35621277, GROUP), (0x30321B82, GROUP), (0x3158BD67, GROUP), (0x36557AF2, GROUP), (0x3719E6E0, GROUP),
    (0x300F0B66, None), (0x3712868A, None), (0x33D7112B, None), (0x33E46F23, None), (0x370D243F, None),
    (0x372F7CCE, None), (0x338019B5, None), (0x36FF1A97, GROUP), (0x304FEF10, GROUP), (0x33E48DF5, None),
    (0x36738A6D, None), (0x31B7057B, None), (0x33BBD495, GROUP), (0x337428C9, GROUP), (0x3712C1C2, GROUP),
    (0x372C6088, GROUP), (0x365BE353, GROUP),
]
assert len(ROWS) == 57

SUFFIXES = [ord(c) for c in "bhwsutpd"] + [0]


def derived(sequence, c):
    value = 23 * sequence + c - 0x20000061
    value -= (c >= ord("z")) + (c == ord("z")) + 4 * (c == ord("v")) + (c >= ord("v")) + (c >= ord("k"))
    return value % (1 << 32)


def main():
    lines = []
    for sequence, group in ROWS:
        if group is None:
            continue
        for c in SUFFIXES:
            lines.append("%08x %08x" % (derived(sequence, c), group))
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
