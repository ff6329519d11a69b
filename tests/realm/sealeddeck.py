"""Sealed decks: the skill pools of each profession that the game-data file carries, and
the server's draw of a player's deck from its 32-bit seed.

The draw order is fixed: the client must draw the same deck from the same seed.
"""

SKILLS = 3422
DECK_SIZE = 20
ALL = 11

# Profession -> (base skills, common pool, first pick list, second pick list, elite pool
# sizes, common count and elite count at size 20).
PROFESSIONS = {
    1: ((1,), 102, 0, 0, 36, 17, 3),
    2: ((446, 3068), 102, 0, 0, 35, 19, 4),
    3: ((), 104, 0, 0, 35, 16, 4),
    4: ((115,), 100, 5, 0, 34, 20, 5),
    5: ((40,), 101, 0, 0, 32, 20, 5),
    6: ((180,), 107, 0, 0, 35, 20, 5),
    7: ((814,), 69, 9, 5, 24, 17, 3),
    8: ((), 65, 19, 0, 25, 16, 4),
    9: ((1584,), 68, 0, 0, 15, 17, 3),
    10: ((1506,), 67, 0, 0, 15, 17, 3),
}
ORDER = (7, 5, 4, 6, 3, 1, 2, 10, 8, 9)
COMMON_SKILLS = (0, 2)
FIRST_POOL_SKILL = 1600


def pools():
    """Profession -> [common pool, first pick list, second pick list, elite pool]: skill
    ids handed out in order from 1600, skipping the base skills."""
    bases = {s for row in PROFESSIONS.values() for s in row[0]}
    next_id = [FIRST_POOL_SKILL]

    def take(count):
        ids = []
        while len(ids) < count:
            if next_id[0] not in bases:
                ids.append(next_id[0])
            next_id[0] += 1
        return ids

    out = {}
    for p in sorted(PROFESSIONS):
        _, common, pick_a, pick_b, elite, _, _ = PROFESSIONS[p]
        out[p] = [take(common), take(pick_a), take(pick_b), take(elite)]
    assert next_id[0] < SKILLS
    return out


class Random:
    """The seeded generator both sides use: the Park-Miller step with multiplier 48271 by
    Schrage's split in wrapping 32-bit arithmetic, where a negative intermediate gets
    2^31 added; seed 0 stands for 123459876, and so does a zero result."""

    DEFAULT = 123459876

    def __init__(self, seed):
        self.state = seed or self.DEFAULT

    def get(self):
        s = self.state
        x = (s * 48271 - (s // 44488) * 0x7FFFFFFF) & 0xFFFFFFFF
        if x & 0x80000000:
            x = (x + 0x80000000) & 0xFFFFFFFF
        if not x:
            x = self.DEFAULT
        self.state = x
        return x


def draw(pool, pick_a, pick_b, seed, count):
    """One pick from each pick list, then the rest of count from the leftovers (the pick
    lists' other entries, then the pool) without repeats."""
    rng = Random(seed)
    out, leftover = [], []
    remaining = count
    for pick in (pick_a, pick_b):
        if pick:
            k = rng.get() % len(pick)
            for i, skill in enumerate(pick):
                if i == k:
                    out.append(skill)
                    remaining -= 1
                else:
                    leftover.append(skill)
    leftover.extend(pool)
    while remaining > 0 and leftover:
        out.append(leftover.pop(rng.get() % len(leftover)))
        remaining -= 1
    return out


def counts(size, profession):
    row = PROFESSIONS[profession]
    if size == DECK_SIZE:
        return row[5], row[6]
    return size - size // 4, size // 4


def generate(seed, size, profession, no_elites=False, lists=None):
    """The deck of a seed: per profession in ORDER (all for 11) its base skills, its common
    draw and its elite draw; then the common skills for 11 or 0. Seed 0: nothing."""
    if not seed:
        return []
    lists = lists or pools()
    rng = Random(seed)
    r = [rng.get() for _ in range(20)]
    deck = []
    for k, p in enumerate(ORDER):
        if profession not in (ALL, p):
            continue
        base = PROFESSIONS[p][0]
        deck.extend(base)
        common, elite = counts(size, p)
        pool, pick_a, pick_b, elite_pool = lists[p]
        deck.extend(draw(pool, pick_a, pick_b, r[k], common - len(base)))
        if not no_elites:
            deck.extend(draw(elite_pool, [], [], r[k + 10], elite))
    if profession in (ALL, 0):
        deck.extend(COMMON_SKILLS)
    return deck
