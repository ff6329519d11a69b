"""Build template codes: our own packer and reader, written from the codes' description,
never from the client, over the game-data fixture the realm serves (gen_gamedata.py).

A code is bit fields, least significant bit first (bit k of the stream is bit k mod 8 of
byte k div 8), six bits to a character of the standard Base64 alphabet, no padding; a
reader stops at the first character outside the alphabet and flushes the last partial
byte.
  skills     type 14 (4), version 0 (4), p (2), primary and secondary (2p + 4 each),
             count (4), a (4), count x {attribute (a + 4), rank (4)}, s (4), 8 x skill (s + 8)
  equipment  type 15 (4), version 0 (4), w (4), u (4), count (3), per item {slot (3),
             PvP item (w), upgrades (2), colour (4), upgrades x unlock (u)}
A typed reader takes a code of another type than 14 and 15 as a body without version; the
reader of any kind takes type 1 as an equipment body and other types as a skill body.

Records are word lists: skills 35 words (primary, secondary, count, 12 attributes, 12
ranks, 8 skills), equipment 50 (count, then 7 items of slot, item, upgrades, 3 unlocks,
colour).

  templatecode.py cases DIR [SEED]   writes DIR/gamedata.bin and DIR/codes.txt (below)
  templatecode.py check FILE         reads back the codes the client wrote into FILE

codes.txt, one case a line: kind (S or E), code, 1 when the kind's reader takes it, the
reader of any kind's answer (0 skills, 1 equipment, 2 invalid), the code the writer makes of
what was read ("-" when invalid), then the record's words (all zero when invalid). The
client's file: kind, code, then the words it encoded.
"""

import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
import gen_gamedata  # noqa: E402

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
PROFESSIONS = 11
ATTRIBS = 51
SKILLS = 3422
PVP_ITEMS = 340
PVP_UNLOCKS = 390
SLOTS = 9
COLORS = 14
SKILL_WORDS = 35
EQUIP_WORDS = 50

# The fixture's skills: id -> (profession, template flag).
_TABLES, _ = gen_gamedata.fixture()
SKILL_ROWS = {s: (row[10], row[17]) for s, row in _TABLES[1].items()}
ATTRIB_OWNER = dict(gen_gamedata.ATTRIB_PROFESSION)
PRIMARY_ONLY = set(gen_gamedata.PRIMARY_ONLY)


def bits_needed(v):
    return max(v, 1).bit_length()


class Writer:
    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, n, v):
        assert 0 <= v < (1 << n) or (n == 0 and v == 0), (n, v)
        self.value |= v << self.count
        self.count += n

    def data(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


class Reader:
    def __init__(self, data):
        self.value, self.size, self.pos, self.short = int.from_bytes(data, "little"), 8 * len(data), 0, False

    def get(self, n):
        if self.pos + n > self.size and n:
            self.short = True
        v = (self.value >> self.pos) & ((1 << n) - 1)
        self.pos += n
        return v


def to_text(data):
    r = Reader(data)
    return "".join(ALPHABET[r.get(6)] for _ in range((8 * len(data) + 5) // 6))


def to_bytes(text):
    w = Writer()
    for c in text:
        if c not in ALPHABET:
            break
        w.put(6, ALPHABET.index(c))
    return w.data()


# Records ---------------------------------------------------------------------------------

def skill_words(primary, secondary, attribs=(), skills=()):
    """attribs: (id, rank) pairs; skills: up to 8 ids."""
    attribs, skills = list(attribs), list(skills) + [0] * (8 - len(skills))
    ids = [a for a, _ in attribs] + [0] * (12 - len(attribs))
    ranks = [r for _, r in attribs] + [0] * (12 - len(attribs))
    return [primary, secondary, len(attribs)] + ids + ranks + skills


def equip_words(items=()):
    """items: (slot, item, unlocks, colour)."""
    words = [len(items)]
    for slot, item, unlocks, colour in items:
        words += [slot, item, len(unlocks)] + list(unlocks) + [0] * (3 - len(unlocks)) + [colour]
    return words + [0] * (EQUIP_WORDS - len(words))


def write_skills(w, words, header=(14, 0), p=None, a=None, s=None):
    """The writer's fields; p, a and s force wider fields than it would choose."""
    primary, secondary, count = words[0], words[1], words[2]
    attribs = list(zip(words[3:15], words[15:27]))[:count]
    skills = words[27:35]
    if header is not None:
        w.put(4, header[0])
        if header[1] is not None:
            w.put(4, header[1])
    n = bits_needed(max(primary, secondary, 1))
    p = (0 if n < 5 else (n - 3) // 2) if p is None else p
    w.put(2, p)
    w.put(2 * p + 4, primary)
    w.put(2 * p + 4, secondary)
    w.put(4, count)
    n = bits_needed(max([i for i, _ in attribs] + [1]))
    a = (n - 4 if n >= 5 else 0) if a is None else a
    w.put(4, a)
    for i, r in attribs:
        w.put(a + 4, i)
        w.put(4, r)
    n = bits_needed(max(skills + [1]))
    s = (n - 8 if n >= 9 else 0) if s is None else s
    w.put(4, s)
    for k in skills:
        w.put(s + 8, k)


def write_equip(w, words, header=(15, 0), wbits=9, ubits=9):
    if header is not None:
        w.put(4, header[0])
        if header[1] is not None:
            w.put(4, header[1])
    w.put(4, wbits)
    w.put(4, ubits)
    count = words[0]
    w.put(3, count)
    for i in range(count):
        slot, item, upgrades, u0, u1, u2, colour = words[1 + 7 * i:8 + 7 * i]
        w.put(3, slot)
        w.put(wbits, item)
        w.put(2, upgrades)
        w.put(4, colour)
        for u in (u0, u1, u2)[:upgrades]:
            w.put(ubits, u)


def encode(kind, words, **options):
    w = Writer()
    (write_skills if kind == "S" else write_equip)(w, words, **options)
    return to_text(w.data())


def attrib_ok(a, primary, secondary):
    if a >= ATTRIBS:
        return False
    owner = ATTRIB_OWNER[a]
    if owner == 11 or owner not in (primary, secondary):
        return False
    return a not in PRIMARY_ONLY or owner == primary


def skill_ok(k, primary, secondary):
    if k == 0:
        return True
    if k >= SKILLS:
        return False
    profession, flag = SKILL_ROWS.get(k, (0, 0))
    return flag == 1 and (profession == 0 or profession in (primary, secondary))


def read_skill_body(r):
    words = [0] * SKILL_WORDS
    p = r.get(2)
    primary, secondary = r.get(2 * p + 4), r.get(2 * p + 4)
    count = r.get(4)
    ok = 1 <= primary <= 10 and secondary < 11 and count < 12
    a = r.get(4)
    words[0:3] = [primary, secondary, count]
    for i in range(min(count, 12)):
        words[3 + i], words[15 + i] = r.get(a + 4), r.get(4)
        ok = ok and words[15 + i] < 13 and attrib_ok(words[3 + i], primary, secondary)
    s = r.get(4)
    for i in range(8):
        words[27 + i] = r.get(s + 8)
        ok = ok and skill_ok(words[27 + i], primary, secondary)
    return ok and not r.short, words


def read_equip_body(r):
    words = [0] * EQUIP_WORDS
    wbits, ubits, count = r.get(4), r.get(4), r.get(3)
    words[0] = count
    ok = True
    for i in range(count):
        slot, item, upgrades, colour = r.get(3), r.get(wbits), r.get(2), r.get(4)
        unlocks = [r.get(ubits) for _ in range(upgrades)]
        words[1 + 7 * i:8 + 7 * i] = [slot, item, upgrades] + unlocks + [0] * (3 - upgrades) + [colour]
        ok = (ok and item < PVP_ITEMS and slot < SLOTS and upgrades <= 3 and colour < COLORS and colour != 1
              and all(u < PVP_UNLOCKS for u in unlocks))
    return ok and not r.short, words


def read_typed(kind, text):
    """(valid, words): the kind's reader; words all zero when invalid."""
    r = Reader(to_bytes(text))
    t = r.get(4)
    own, other = (14, 15) if kind == "S" else (15, 14)
    body = read_skill_body if kind == "S" else read_equip_body
    ok = False
    if t != other and (t != own or r.get(4) == 0):
        ok, words = body(r)
    size = SKILL_WORDS if kind == "S" else EQUIP_WORDS
    return (True, words) if ok else (False, [0] * size)


def read_any(text):
    r = Reader(to_bytes(text))
    t = r.get(4)
    if t in (14, 15) and r.get(4) != 0:
        return 2
    if t in (15, 1):
        return 1 if read_equip_body(r)[0] else 2
    return 0 if read_skill_body(r)[0] else 2


# Cases -------------------------------------------------------------------------------------

def own_attribs(profession):
    return sorted(a for a, p in ATTRIB_OWNER.items() if p == profession)


def random_skills(rng):
    primary = rng.randint(1, 10)
    secondary = rng.choice([0] + [p for p in range(1, 11) if p != primary])
    allowed = [a for a in own_attribs(primary)] + [a for a in own_attribs(secondary) if a not in PRIMARY_ONLY]
    attribs = [(a, rng.randint(0, 12)) for a in rng.sample(allowed, rng.randint(0, min(len(allowed), 11)))]
    usable = [k for k, (prof, flag) in SKILL_ROWS.items() if flag == 1 and prof in (0, primary, secondary)]
    skills = [rng.choice(usable + [0]) for _ in range(8)]
    return skill_words(primary, secondary, attribs, skills)


def random_equip(rng):
    items = []
    for _ in range(rng.randint(0, 7)):
        unlocks = [rng.randrange(PVP_UNLOCKS) for _ in range(rng.randint(0, 3))]
        items.append((rng.randrange(8), rng.randrange(PVP_ITEMS), unlocks, rng.choice([0] + list(range(2, COLORS)))))
    return equip_words(items)


def spoiled(rng, kind, words):
    """A record that breaks one rule of its kind, with the rule's name."""
    words = list(words)
    if kind == "S":
        rule = rng.choice(["primary 0", "secondary 11", "third profession's attribute", "rank 13",
                           "third profession's skill", "non-template skill", "12 attributes"])
        primary, secondary = words[0], words[1]
        third = next(p for p in range(1, 11) if p not in (primary, secondary))
        if rule == "primary 0":
            words[0] = 0
        elif rule == "secondary 11":
            words[1] = 11
        elif rule == "third profession's attribute":
            if words[2] >= 11:
                words[2] = 10
            words[3 + words[2]], words[15 + words[2]] = own_attribs(third)[0], 1
            words[2] += 1
        elif rule == "rank 13":
            if words[2] == 0:
                words[2], words[3] = 1, own_attribs(primary)[0]
            words[15] = 13
        elif rule == "third profession's skill":
            words[27 + rng.randrange(8)] = gen_gamedata.SKILL_PROFESSION_FIRST + third - 1
        elif rule == "non-template skill":
            words[27 + rng.randrange(8)] = rng.choice([100, 3000, 3421])
        else:
            words[2] = 12
            for i in range(12):
                words[3 + i], words[15 + i] = own_attribs(primary)[i % len(own_attribs(primary))], 0
        return rule, words
    rule = rng.choice(["colour 1", "colour 14", "item 340", "unlock 390"])
    if words[0] == 0:
        words = equip_words([(0, 1, [2], 0)])
    i = rng.randrange(words[0])
    base = 1 + 7 * i
    if rule == "colour 1":
        words[base + 6] = 1
    elif rule == "colour 14":
        words[base + 6] = 14
    elif rule == "item 340":
        words[base + 1] = PVP_ITEMS
    else:
        if words[base + 2] == 0:
            words[base + 2] = 1
        words[base + 3] = PVP_UNLOCKS
    return rule, words


def case_line(kind, code):
    ok, words = read_typed(kind, code)
    again = encode(kind, words) if ok else "-"
    return "%s %s %d %d %s %s" % (kind, code, int(ok), read_any(code), again, " ".join(map(str, words)))


def seeded_cases(seed):
    rng = random.Random(seed)
    codes = []
    # The smallest skill code: 94 bits, 12 bytes, 16 characters.
    codes.append(("S", encode("S", skill_words(1, 0))))
    for _ in range(150):
        kind = rng.choice("SE")
        words = random_skills(rng) if kind == "S" else random_equip(rng)
        codes.append((kind, encode(kind, words)))
        # Wider fields than the writer's, headers without a version, a version of 1.
        if kind == "S":
            codes.append((kind, encode(kind, words, p=rng.randint(1, 3), a=rng.randint(3, 15), s=rng.randint(5, 15))))
            codes.append((kind, encode(kind, words, header=(rng.choice([0, 2, 9, 13]), None))))
            codes.append(("S", encode(kind, words, header=(1, None))))
        else:
            codes.append((kind, encode(kind, words, wbits=rng.randint(9, 15), ubits=rng.randint(9, 15))))
            codes.append((kind, encode(kind, words, header=(1, None))))
            codes.append(("E", encode(kind, words, header=(0, None))))
        codes.append((kind, encode(kind, words, header=(14 if kind == "S" else 15, 1))))
        other = "E" if kind == "S" else "S"
        codes.append((other, encode(kind, words)))
        # Broken rules, cut codes, flipped characters, text after the code.
        rule, bad = spoiled(rng, kind, words)
        codes.append((kind, encode(kind, bad)))
        code = encode(kind, words)
        codes.append((kind, code[:rng.randrange(len(code))]))
        flipped = list(code)
        i = rng.randrange(len(code))
        flipped[i] = ALPHABET[ALPHABET.index(code[i]) ^ (1 << rng.randrange(6))]
        codes.append((kind, "".join(flipped)))
        codes.append((kind, code + rng.choice(["==", "=tail", "-x", "!AAAA"])))
    for _ in range(40):
        kind = rng.choice("SE")
        codes.append((kind, "".join(rng.choice(ALPHABET) for _ in range(rng.randint(1, 80)))))
    return [case_line(kind, code) for kind, code in codes if code]


def check(path):
    """Every line of the client's file reads back as the words it names and encodes again
    to the same code."""
    count = failed = 0
    with open(path) as f:
        for line in f:
            kind, code, *words = line.split()
            words = [int(w) for w in words]
            count += 1
            ok, got = read_typed(kind, code)
            if not ok or got != words or encode(kind, got) != code:
                failed += 1
                print("client code %s %s reads as %s %s" % (kind, code, ok, got))
    print("%d passed, %d failed" % (count - failed, failed))
    return count > 0 and not failed


def main():
    if len(sys.argv) in (3, 4) and sys.argv[1] == "cases":
        os.makedirs(sys.argv[2], exist_ok=True)
        stale = os.path.join(sys.argv[2], "client_codes.txt")
        if os.path.exists(stale):
            os.remove(stale)                    # the check must read this run's codes
        with open(os.path.join(sys.argv[2], "gamedata.bin"), "wb") as out:
            out.write(gen_gamedata.game_data_file())
        seed = int(sys.argv[3]) if len(sys.argv) == 4 else 171
        with open(os.path.join(sys.argv[2], "codes.txt"), "w") as out:
            out.write("\n".join(seeded_cases(seed)) + "\n")
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(0 if check(sys.argv[2]) else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
