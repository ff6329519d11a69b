#!/usr/bin/env python3
"""Writes what the store's cart must answer, from the store's rules as this model reads
them, for the store's tests to hold the client's cart against.

  store_model.py OUTFILE

For a set of accounts and carts (fixed ones that reach the rules' corners and seeded
random ones), every store index's allowance with and without the cart's own units and
its reason code; and the store's amounts as numpy formats an f32 with "%.2f" (a comma in
currency 2). Lines:
  account CAMPAIGNS CONTENT n ID:COUNT ...     (hex masks; the unlock counts)
  cart n INDEX:QUANTITY ...                    (lines in the order they are added)
  index INDEX COUNTED UNCOUNTED REASON         (100 lines per account and cart)
  amount CURRENCY F32BITS DIGITS
The purchase limits are the realm's catalogue's (tests/realm/gen_gamedata.py).
"""

import os
import random
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "realm"))
import gen_gamedata  # noqa: E402

INDICES = 100
FULL_UNITS = 128
OK, UNAVAILABLE, NEEDS_BASE, NEEDS_FIRST, NEEDS_PREREQUISITE, FULL = range(6)
BIT32, BIT33 = 1 << 32, 1 << 33
CONTENT_READ = 0x33F80 | BIT32 | BIT33


def build_rights():
    """index -> (campaign mask, content mask, unlock id)."""
    rights = {}
    for first, last, campaign, content in ((0, 6, 1, 0), (7, 13, 2, 0), (14, 15, 4, 0), (31, 36, 1, 0x3F80),
                                           (37, 42, 0, 0x3F80), (43, 48, 1, 0x3F80)):
        for i in range(first, last + 1):
            rights[i] = (campaign, content, 0)
    rights.update({16: (0, 0x10000, 0), 17: (0, 0x20000, 0), 18: (1, 0x20000, 0), 56: (0, BIT33, 0),
                   63: (7, 0, 0), 64: (1, 0x20000, 0), 65: (2, 0x20000, 0), 66: (4, 0x20000, 0), 67: (7, 0x20000, 0)})
    unlocks = {19: 1, 27: 15, 28: 17, 29: 18, 49: 28, 50: 29, 51: 30, 52: 31, 53: 32, 54: 88, 55: 33, 57: 87,
               58: 91, 59: 92, 60: 89, 61: 90, 62: 93}
    packs = [98, 99, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 114, 115, 117]
    unlocks.update({68 + k: u for k, u in enumerate(packs)})
    units = [118, 119, 120, 121, 122, 123, 124, 125, 126, 129, 130, 131, 132]
    unlocks.update({87 + k: u for k, u in enumerate(units)})
    for index, unlock in unlocks.items():
        rights[index] = (0, 0, unlock)
    return rights


RIGHTS = build_rights()
GROUPS = {2: {18, 31, 32, 33, 34, 35, 36, 63, 64, 67}, 4: {7, 8, 9, 10, 11, 12, 63, 65, 67},
          8: {14, 63, 66, 67}, 16: {17, 18, 64, 65, 66, 67}}
# Pack rules: unlock id -> (index of the pack's own line, the products it must not meet).
PACK_EXCLUDES = {98: [(132, 99), (101, 70)], 99: [(132, 99), (101, 70)], 108: [(132, 99), (110, 79)],
                 109: [(132, 99), (110, 79)], 129: [(132, 99), (131, 98)], 130: [(132, 99), (131, 98)],
                 102: [(104, 73)], 103: [(104, 73)], 105: [(107, 76)], 106: [(107, 76)], 121: [(123, 92)],
                 122: [(123, 92)], 124: [(126, 95)], 125: [(126, 95)], 112: [(117, 83)], 114: [(117, 83)],
                 115: [(117, 83)], 104: [(102, 71), (103, 72)], 107: [(105, 74), (106, 75)],
                 123: [(121, 90), (122, 91)], 126: [(124, 93), (125, 94)]}
# A pack that holds two smaller ones: refused beside the largest pack, or when both are held.
PACK_PAIRS = {101: [(98, 68), (99, 69)], 110: [(108, 77), (109, 78)], 131: [(129, 96), (130, 97)]}


def limit(index):
    return gen_gamedata.STORE_LIMITS.get(index, 1)


class Case:
    def __init__(self, campaigns, content, unlocks, lines):
        self.campaigns = campaigns & 0x3F
        self.content = content & CONTENT_READ
        self.unlocks = dict(unlocks)
        self.lines = list(lines)

    def u(self, unlock):
        return self.unlocks.get(unlock, 0)

    def q(self, index):
        return sum(quantity for i, quantity in self.lines if i == index)

    def holds(self, mask, skip=None):
        return any(i in GROUPS[bit] for bit in GROUPS if mask & bit for i, _ in self.lines if i != skip)

    def allowance(self, index, counted):
        if index not in RIGHTS:
            return 0
        campaign, content, unlock = RIGHTS[index]
        a, k = self.campaigns, self.content
        skip = None if counted else index
        g = lambda mask: self.holds(mask, skip)
        q = self.q
        mx = limit(index)
        own = q(index) if counted else 0
        base_bits = bin(a & 7).count("1")
        if index in (63, 67):
            return 0 if base_bits > 1 or g(2) or g(4) or g(8) else mx - own
        if any(campaign & bit and g(group) for bit, group in ((1, 2), (2, 4), (4, 8))):
            return 0
        if campaign & a:
            return 0
        if 31 <= index <= 36:
            return mx - own
        if index == 57:
            return mx - own if a and not g(0x1E) and not self.u(87) else 0
        if index in (64, 65, 66):
            group = {64: 2, 65: 4, 66: 8}[index]
            return 0 if q(17) or g(group) or self.u(unlock) else mx - own
        if content & k:
            return 0
        if content & 0x20000:
            if campaign & 7:
                group = 2 if campaign & 1 else 4 if campaign & 2 else 8
                if q(17) or g(group):
                    return 0
            elif not campaign:
                if any(q(i) for i in (18, 64, 65, 66, 67)) or (not a & 7 and not g(0xE)):
                    return 0
        elif content & BIT33 and not a & 7 and not g(0xE):
            return 0
        if content & 0x3F80:
            if campaign:
                return 0 if q(18) else mx - own
            return mx - own if a & 1 else 0
        return self.unlock_allowance(unlock, mx, own, g)

    def unlock_allowance(self, unlock, mx, own, g):
        a, k, u, q = self.campaigns, self.content, self.u, self.q
        owned = u(unlock) if unlock else 0
        once = 1 if owned == 0 and own == 0 else 0
        b = a != 0 or g(0xFFFFFFFF)
        p54 = q(54) > 0
        held = lambda unlock_id, index: u(unlock_id) != 0 or q(index) > 0
        if unlock == 1:
            if not b:
                return 0
            granted = 2 * max(0, (1 if k & 0x20000 else 0) + bin(a & 7).count("1") - 1)
            extra = max(0, owned - granted)
            return 0 if extra + own >= mx else mx - extra
        if unlock in (15, 17, 18):
            return once
        if unlock == 28:
            if u(15) or u(17) or u(18):
                return 0
            return once if a or g(0xFFFFFFFF) or p54 else 0
        if unlock == 33:
            return once if a or g(0xFFFFFFFF) or p54 else 0
        if unlock in (29, 30, 31):
            before, bit, group = {29: (15, 8, 2), 30: (17, 16, 4), 31: (18, 32, 8)}[unlock]
            if u(before):
                return 0
            return once if a & bit or g(group) or p54 else 0
        if unlock == 32:
            return once if k & BIT32 or g(16) or p54 else 0
        if unlock in (27, 88):
            if (u(15) or u(29)) and (u(17) or u(30)) and (u(18) or u(31)) and u(32):
                return 0
            return once
        if 89 <= unlock <= 93:
            return 0 if not b or owned + own >= mx else mx - owned
        if unlock in (118, 119):
            if not b or held(120, 89):
                return 0
            total = u(118) + q(87) + 3 * (u(119) + q(88))
            if unlock == 118:
                return 0 if total > 8 else mx - total
            return 0 if total >= 6 else 1 if total >= 3 else 2
        if unlock == 120:
            if not b:
                return 0
            return 0 if held(118, 87) or held(119, 88) or held(120, 89) else 1
        if unlock in PACK_EXCLUDES or unlock in PACK_PAIRS or unlock in (132, 117):
            if owned or own or not b:
                return 0
            if unlock == 132:
                if any(q(i) for i in (68, 69, 70, 77, 78, 79, 96, 97, 98)):
                    return 0
                n = sum(1 for i in (98, 99, 108, 109, 129, 130) if u(i)) + sum(2 for i in (101, 110, 131) if u(i))
                return 0 if n > 5 else 1
            if unlock == 117:
                return 0 if sum(1 for pair in ((112, 80), (114, 81), (115, 82)) if held(*pair)) >= 2 else 1
            if unlock in PACK_PAIRS:
                first, second = PACK_PAIRS[unlock]
                return 0 if held(132, 99) or (held(*first) and held(*second)) else 1
            return 0 if any(held(*pair) for pair in PACK_EXCLUDES[unlock]) else 1
        return mx - own

    def reason(self, index):
        if sum(quantity for _, quantity in self.lines) >= FULL_UNITS:
            return FULL
        if self.allowance(index, True):
            return OK
        a, k = self.campaigns, self.content
        g, p54 = self.holds, self.q(54) > 0
        if index in (17, 56):
            return UNAVAILABLE if a & 7 or g(0xE) else NEEDS_BASE
        if index == 57:
            return UNAVAILABLE if a & 7 or g(0x1E) else NEEDS_BASE
        if index == 19 or 58 <= index <= 62 or 68 <= index <= 83 or index == 87 or 90 <= index <= 99:
            return UNAVAILABLE if a or g(0xFFFFFFFF) else NEEDS_BASE
        if 37 <= index <= 42:
            return UNAVAILABLE if a & 1 else NEEDS_FIRST
        if index in (49, 55):
            return UNAVAILABLE if a or g(0xFFFFFFFF) or p54 else NEEDS_PREREQUISITE
        if index in (50, 51, 52):
            bit, group = {50: (8, 2), 51: (16, 4), 52: (32, 8)}[index]
            return UNAVAILABLE if a & bit or g(group) or p54 else NEEDS_PREREQUISITE
        if index == 53:
            return UNAVAILABLE if k & BIT32 or g(16) or p54 else NEEDS_PREREQUISITE
        return UNAVAILABLE


def fixed_cases():
    every_content = 0x33F80 | BIT32 | BIT33
    return [
        Case(0, 0, {}, []),
        Case(1, 0, {}, []),
        Case(3, 0x20000, {}, []),                                   # two base campaigns
        Case(0, 0, {}, [(7, 1), (54, 1), (87, 2), (88, 1)]),
        Case(1, 0, {}, [(87, 2), (88, 1)]),                         # 87: 8 - 5, 88: 1
        Case(0, 0, {}, [(87, 2), (88, 1)]),                         # no campaign owned or held: 0, 0
        Case(0x9, 0x10000 | BIT32, {1: 3, 15: 1, 88: 2, 119: 1}, [(17, 1), (31, 1), (68, 1)]),
        Case(0x3F, every_content, {98: 1, 101: 1, 108: 1, 118: 2, 15: 1, 29: 1, 17: 1, 30: 1, 18: 1, 32: 1},
             [(63, 1), (89, 1)]),
        Case(1, 0, {}, [(60, 99), (58, 4), (19, 25)]),              # 128 units: full
        Case(0, 0, {}, [(14, 1), (8, 1), (32, 1), (64, 1), (67, 1)]),
        Case(0x6, 0x20000, {1: 9, 91: 2, 131: 1}, [(19, 2), (58, 1), (90, 1), (93, 1), (80, 1), (81, 1)]),
    ]


def random_cases(seed, count):
    rng = random.Random(seed)
    rights = sorted(RIGHTS)
    unlock_ids = sorted({r[2] for r in RIGHTS.values() if r[2]})
    content_bits = [0x10000, 0x20000, 0x80, 0x400, BIT32, BIT33]
    cases = []
    for _ in range(count):
        campaigns = rng.randrange(64) if rng.random() < 0.7 else 0
        content = sum(bit for bit in content_bits if rng.random() < 0.25)
        unlocks = {rng.choice(unlock_ids): rng.randrange(1, 4) for _ in range(rng.randrange(6))}
        lines = []
        for index in rng.sample(rights, rng.randrange(9)):
            lines.append((index, rng.randrange(1, 4)))
        cases.append(Case(campaigns, content, unlocks, lines))
    return cases


AMOUNTS = [(0, 4.495), (0, 12.5), (2, 12.5), (0, 0.005), (3, 0.005), (1, 0.125), (2, 4.495), (0, 0.0),
           (0, 1234567.0), (2, 99.99), (3, 7.49), (0, -2.5), (2, 0.015)]


def amount_digits(currency, value):
    digits = "%.2f" % np.float32(value)
    return digits.replace(".", ",") if currency == 2 else digits


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    lines = []
    for case in fixed_cases() + random_cases(1234, 24):
        unlocks = " ".join("%d:%d" % item for item in sorted(case.unlocks.items()))
        lines.append(("account %x %x %d %s" % (case.campaigns, case.content, len(case.unlocks), unlocks)).rstrip())
        lines.append(("cart %d %s" % (len(case.lines), " ".join("%d:%d" % line for line in case.lines))).rstrip())
        for index in range(INDICES):
            lines.append("index %d %d %d %d" % (index, case.allowance(index, True), case.allowance(index, False),
                                                case.reason(index)))
    for currency, value in AMOUNTS:
        bits = int(np.float32(value).view(np.uint32))
        lines.append("amount %d %08x %s" % (currency, bits, amount_digits(currency, value)))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
