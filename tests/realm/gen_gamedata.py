"""Writes the game-data file the realm serves (archive file 0x7300, in the start-up set):
the values of the client's constant tables that are game data, as a small consistent
fixture.

Layout (little-endian, packed):
  header     b"VDGD", u32 version 1, u32 CRC-32 of everything after the header, u32 tables
  directory  per table: u32 table id, u32 rows, u32 row bytes, u32 offset from the start
  table 0    the pool: bare u32 values that lists point into
  other rows u32 index (ascending, below the table's row count), then the fields at their
             widths (FORMATS); a list "L" is {u32 offset, u32 count} into the pool
Rows left out read as the table's empty row.

The fixture: skills of all ten professions that meet every rule the client applies
(elite, limited per bar, titles 5 and 6, several slots, upkeep, adrenaline, sacrifice,
linked variants, a skill and its variant), every attribute's texts, the realm's maps with their places on the
world maps (icon points, rectangles, own images), the chapters, the world missions
(each world's own maps first), every world and the tiles of worlds 0, 1 and 2, titles,
feats, observer categories and tournament texts; the whole store with its categories, the terms of every
territory (versions 17, 1, 23, 10, 0, 0, 0), the credits of categories 2 to 4, a few
effects, every aura, glow, NPC marker, emblem and cape; the names of every key command
and input key, a few flagged (enciphered) strings, every language's string files and
every font row; and the item and character tables of gen_gamedata_items.py.

  gen_gamedata.py OUT     writes the file to OUT
"""

import os
import struct
import sys
import zlib

import gen_gamedata_items
import sealeddeck

FILE_ID = 0x7300
MAGIC = b"VDGD"
VERSION = 1
NO_TEXT = 100298
SKILLS = 3422
ATTRIBS = 51
TITLES = 48
EFFECTS = 2077
MISSIONS = 877
KEY_INFOS = 170             # key commands 128..297
INPUT_KEYS = 117
STRINGS = 100298
LANGUAGES = 18
FONTS = 120
FONT_FACES = 13
STRING_FILES = 99           # a language
STRING_FILE_FIRST = 0x40000  # language l's file i is 0x40000 + 99 l + i, as the file server serves them

# Table id -> (name, row count, field format).
FORMATS = {
    0: ("pool", 0, "I"),
    1: ("skills", SKILLS, "IIIIIIIIIIBBBIBBBBBBBHffIIIIIIIIIIffIIIIIIIIIII"),
    2: ("attributes", ATTRIBS, "IIIII"),
    3: ("missions", MISSIONS, "I" * 31),
    4: ("chapters", 6, "IIIL"),
    5: ("chapter texts", 6, "III"),
    6: ("world missions", 6, "L"),
    7: ("worlds", 9, "IIIIIIIIiiII"),
    8: ("world tiles", 7, "LLL"),
    9: ("titles", TITLES, "II"),
    10: ("feats", 13, "IIII"),
    11: ("observer categories", 10, "I"),
    12: ("tournament texts", 103, "I"),
    13: ("tickets", 32, "I"),
    14: ("tournament formats", 6, "I"),
}
FORMATS.update(gen_gamedata_items.FORMATS)
# The sealed decks' pools: row p - 1 for profession p (sealeddeck.py).
TABLE_SEALED_DECKS = 52
FORMATS[TABLE_SEALED_DECKS] = ("sealed decks", 10, "LLLL")

# Guild art, the store, terms, credits and visual effects.
TABLE_STORE = 15
TABLE_EULA = 16
TABLE_CREDITS = 17
TABLE_EFFECTS = 18
TABLE_AURAS = 19
TABLE_GLOWS = 20
TABLE_NPC_MARKERS = 21
TABLE_GUILD_EMBLEMS = 22
TABLE_GUILD_CAPE_SHAPES = 23
TABLE_GUILD_CAPE_PATTERNS = 24
STORE_ENTRIES = 100
EULA_LANGUAGES = 11
CREDITS = 209
AURAS = 44
GUILD_EMBLEMS = 174
CAPE_SHAPES = 9
CAPE_PATTERNS = 32
# Key names, flagged strings, string files and fonts.
TABLE_KEY_INFOS = 25
TABLE_INPUT_KEY_TEXTS = 26
TABLE_STRING_FLAGS = 27
TABLE_TEXT_FILES = 28
TABLE_FONTS = 29
FORMATS.update({
    TABLE_KEY_INFOS: ("key texts", KEY_INFOS, "II"),
    TABLE_INPUT_KEY_TEXTS: ("input key texts", INPUT_KEYS, "I"),
    TABLE_STRING_FLAGS: ("string flags", 1, "L"),
    TABLE_TEXT_FILES: ("string files", LANGUAGES, "L"),
    TABLE_FONTS: ("fonts", FONTS, "IIIIII" + "L" * FONT_FACES),
})
FORMATS.update({
    TABLE_STORE: ("store", STORE_ENTRIES, "IBBHIIIIIIIII"),
    TABLE_EULA: ("terms", 7, "II" + "I" * EULA_LANGUAGES),
    TABLE_CREDITS: ("credits", CREDITS, "IIIII"),
    TABLE_EFFECTS: ("effects", EFFECTS, "IIII"),
    TABLE_AURAS: ("auras", AURAS, "III"),
    TABLE_GLOWS: ("glows", 11, "II"),
    TABLE_NPC_MARKERS: ("NPC markers", 8, "IIII"),
    TABLE_GUILD_EMBLEMS: ("guild emblems", GUILD_EMBLEMS + 1, "I"),       # the default entry last
    TABLE_GUILD_CAPE_SHAPES: ("guild cape shapes", CAPE_SHAPES + 1, "II"),
    TABLE_GUILD_CAPE_PATTERNS: ("guild cape patterns", CAPE_PATTERNS + 1, "I"),
})

# The store's categories: its entries in each category, in the order the client keeps.
STORE_CATEGORIES = (
    [33] + list(range(1, 19)) + [43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35],
    [29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23] + list(range(51, 63)) + [22, 42, 20, 19, 50]
    + list(range(68, 100)),
)
# The store's rows: purchase limits (1 for the rest), the regional variants (each run one
# product, its rows in regions 1 to 6 in order; every other row serves every region,
# region 0), kinds (3 the skill-unlock packs, 2 a few rows without a description, 1 the
# campaigns and editions, 0 the rest) and pictures (the first of every row, a second for
# the rows of category 0; their files are storecontent.py's).
STORE_LIMITS = {19: 26, 58: 4, 59: 4, 60: 250, 61: 8, 62: 8, 87: 8}
STORE_VARIANTS = (range(0, 6), range(7, 13), range(31, 37), range(37, 43), range(43, 49))
STORE_PICTURE_FIRST = 0x7400
STORE_PICTURE_SECOND = 0x7500


def store_region(entry):
    for run in STORE_VARIANTS:
        if entry in run:
            return entry - run.start + 1
    return 0


def store_kind(entry):
    if 68 <= entry <= 83 or 90 <= entry <= 99:
        return 3
    if 20 <= entry <= 22:
        return 2
    if entry <= 18 or 31 <= entry <= 48 or 63 <= entry <= 67:
        return 1
    return 0


def store_pictures(entry, category):
    return (STORE_PICTURE_FIRST + entry, STORE_PICTURE_SECOND + entry if category == 0 else 0, 0, 0)


# Terms by territory: (version, file id of every language; 0 none). The realm serves the
# texts under these ids (eulawriter.py).
EULA = [(17, 96400), (1, 96401), (23, 96402), (10, 96403), (0, 0), (0, 0), (0, 0)]
# Credits: rows per category 2, 3 and 4, in category order.
CREDIT_CATEGORIES = ((2, 70), (3, 70), (4, 69))

# Attribute -> profession (11: none) and primary-only attributes.
ATTRIB_PROFESSION = {}
for profession, attributes in {1: (17, 18, 19, 20, 21), 2: (22, 23, 24, 25), 3: (13, 14, 15, 16),
                               4: (4, 5, 6, 7), 5: (0, 1, 2, 3), 6: (8, 9, 10, 11, 12), 7: (29, 30, 31, 35),
                               8: (32, 33, 34, 36), 9: (37, 38, 39, 40), 10: (41, 42, 43, 44),
                               11: (26, 27, 28, 45, 46, 47, 48, 49, 50)}.items():
    for a in attributes:
        ATTRIB_PROFESSION[a] = profession
PRIMARY_ONLY = {17, 23, 16, 6, 0, 12, 35, 36, 40, 44}

ENERGY = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, -1)

# World -> (chunk cx, cy, parchment cx, cy, satellite cx, cy, width, height); 7 and 8
# repeat 0 and 3.
WORLD_SIZES = [(16, 32, 4, 8, 2, 4, 8192, 9216), (4, 8, 1, 2, 1, 2, 1536, 1440), (16, 12, 4, 3, 2, 2, 6144, 4608),
               (4, 8, 2, 4, 1, 2, 1632, 1280), (16, 12, 4, 3, 2, 2, 6144, 4608), (4, 8, 2, 4, 1, 2, 1664, 960),
               (8, 16, 2, 4, 2, 4, 4096, 3072)]
WORLD_SIZES += [WORLD_SIZES[0], WORLD_SIZES[3]]
WORLD_MISSION_COUNTS = (362, 15, 168, 183, 123, 24)
TILED_WORLDS = (0, 1, 2)            # the worlds whose tiles the game data lists

FLAG_ELITE = 0x4
FLAG_SEVERAL_SLOTS = 0x10
FLAG_LIMITED = 0x80000
UPKEEP = 0x20000

# Skills the tests name.
SKILL_ELITE_A, SKILL_ELITE_B = 1, 2
SKILLS_LIMITED = (3, 4, 5, 6)
SKILL_TITLE_5, SKILL_TITLE_6 = 7, 8
SKILL_SEVERAL = 9
SKILL_UPKEEP = 10
SKILL_ADRENALINE = 11
SKILL_SACRIFICE = 12
SKILL_PROFESSION_FIRST = 13     # 13..22: one per profession 1..10
SKILL_LINKED = (30, 31)
# A skill and its variant: the variant (flag FLAG_VARIANT) names the skill it stands for.
SKILL_WITH_VARIANT = (130, 131)
FLAG_VARIANT = 0x400000

# The realm's maps: map id -> (campaign, world, region, map type, flags, picture, name).
# Their names sit at 907xx: the client reads 700-712 as its own texts (attributes window,
# rank tooltips, upkeeps).
MAPS = {
    12: (1, 1, 3, 2, 0, 0, 90700),
    28: (1, 1, 4, 14, 0x100, 0, 90701),
    30: (1, 1, 5, 2, 0, 0x7200, 90702),
    41: (1, 1, 2, 21, 0, 0, 90703),
    60: (2, 2, 6, 18, 0, 0x7201, 90704),
    100: (3, 3, 3, 4, 0x8000000, 0, 691),
    130: (3, 3, 7, 19, 0, 0, 90705),
    149: (1, 1, 3, 12, 0, 0, 90706),      # parties meet: the match introduction's map type
}
MAP_SUCCESSOR = {100: 130}
# A harbour of world 1 that the travel dialog opens (reached only through ports, sailing
# from another world's hub).
HARBOUR = 70
# The realm's play map (mapentry.PLAY_MAP), its guild hall (guild.py's map) and a map
# reached only through ports, with the play map's row kept as near the empty row as the
# loader lets it (its region and party sizes as before; its map type below).
MAPS.update({
    148: (0, 0, 0, 1, 0, 0, 90707),
    55: (3, 3, 2, 4, 0, 0, 90708),
    857: (1, 1, 6, 2, 0x10000, 0, 90709),
    HARBOUR: (1, 1, 6, 0, 0x10000, 0, 90709),
})
EMPTY_LIKE = {148}
# The play map is an outpost of map type 1 (above): the world map's tag rules give types
# 1, 12 and 15 an icon of their own (list 11 near, list 1 far) and type 0 the placeholder.
# Type 1 also asks elite skills for an exemption (value27 20, which the map has) and names
# the place "Cooperative Outpost" in the help guide; its game types are type 0's.
ELITE_EXEMPT = {148: 20}
# The play map's thumbnail (the travel dialog's picture; worldmapwriter.py draws it).
MAP_THUMBNAIL = 0x7282
MAPS[148] = MAPS[148][:5] + (MAP_THUMBNAIL,) + MAPS[148][6:]
# World 2's maps of the two factions (value 11: 0 or 1) and a place a guild may hold
# (faction 4 with a threshold in value 10: the faction whose guilds' balance passes it),
# beside its hub (map 60, faction 0), so that its world map draws a frontier: map ->
# (threshold, faction, icon point). The factions' maps stand 140 units apart across the
# line, near enough that each side's influence there shows the line's ribbons.
FACTION_MAPS = {
    600: (0, 0, (1860, 2000)),
    601: (0, 0, (2000, 2140)),
    602: (0, 1, (2140, 2000)),
    603: (0, 1, (2140, 2140)),
    604: (0, 1, (2280, 1930)),
    605: (5, 4, (2280, 2070)),
}
for _m, (_threshold, _faction, _icon) in FACTION_MAPS.items():
    MAPS[_m] = (2, 2, 6, 1, 0, 0, 90704)
# The maps the chapters' lists and the feats draw from (the first eight).
LISTED_MAPS = (12, 28, 30, 41, 60, 100, 130, 149)
# Where each map lies on its world's picture (view units; worldmapwriter.py draws the
# land): world-map icon point, outpost rectangle, explorable rectangle (left, top, right,
# bottom) and the map's own image (0: none). Map 30's image is DXT1, map 41's is not.
MAP_PLACES = {
    148: ((3000, 3600), (2960, 3560, 3040, 3640), (2700, 3300, 3300, 3900), 0),
    12: ((400, 400), (380, 380, 420, 420), (300, 300, 600, 600), 0),
    28: ((700, 500), (680, 480, 720, 520), (0, 0, 0, 0), 0),
    30: ((900, 700), (880, 680, 920, 720), (800, 600, 1100, 900), 0x7280),
    41: ((600, 1000), (0, 0, 0, 0), (500, 900, 800, 1200), 0x7281),
    149: ((900, 950), (880, 930, 920, 970), (0, 0, 0, 0), 0),
    857: ((1200, 700), (1180, 680, 1220, 720), (0, 0, 0, 0), 0),
    HARBOUR: ((600, 500), (580, 480, 620, 520), (0, 0, 0, 0), 0),
    60: ((2000, 2000), (1980, 1980, 2020, 2020), (1800, 1800, 2300, 2300), 0),
    100: ((500, 500), (480, 480, 520, 520), (0, 0, 0, 0), 0),
    130: ((800, 600), (780, 580, 820, 620), (700, 500, 1000, 800), 0),
    55: ((700, 900), (680, 880, 720, 920), (0, 0, 0, 0), 0),
}
for _m, (_threshold, _faction, (_x, _y)) in FACTION_MAPS.items():
    MAP_PLACES[_m] = ((_x, _y), (_x - 20, _y - 20, _x + 20, _y + 20), (0, 0, 0, 0), 0)


# Key texts: command key k's name and short name, input key k's name.
KEY_NAME_FIRST = 56000
KEY_SHORT_NAME_FIRST = 57000
INPUT_KEY_NAME_FIRST = 58000
# Fonts: set 0 at scales 0..2, forty styles each, the heights of styles 0..9 (repeated)
# at scale 0; face names of the first language groups (the rest have none).
FONT_HEIGHTS = (12, 13, 14, 16, 18, 20, 24, 28, 32, 11)
FONT_FACE_NAMES = ("Vd Sans", "Vd Gothic \u30b4\u30b7\u30c3\u30af", "Vd Ming \u660e\u9ad4", "")
# Strings stored enciphered.
FLAGGED_STRINGS = (7, 4100, 59999)


def skill_row(skill, profession=0, attribute=ATTRIBS, title=TITLES, flags=0, skill_type=1, energy=0,
              adrenaline=0, sacrifice=0, third=(0, 0), linked=SKILLS, first=(10, 40), second=(5, 20)):
    icon = 0x600000 + skill
    return (skill, 0, 1 if profession <= 4 else 2, skill_type, flags, 0, 0, 0, 0, 0,
            profession, attribute, title, linked,
            0, 1, 0, 1, 99, energy, sacrifice,
            adrenaline, 1.5, 0.75,
            third[0], third[1], 8, 0, 0, 3,
            first[0], first[1], second[0], second[1],
            0.0, 0.0,
            100 + skill, EFFECTS, EFFECTS, EFFECTS, EFFECTS, EFFECTS,
            icon, icon + 0x1000 if skill % 2 else 0, 10000 + skill, 20000 + skill, 30000 + skill)


def fixture():
    """(tables {id: {index: values}}, pool [u32])."""
    pool = []
    tables = {t: {} for t in FORMATS if t}

    def add_list(values):
        offset = len(pool)
        pool.extend(values)
        return offset, len(values)

    skills = tables[1]
    skills[SKILL_ELITE_A] = skill_row(SKILL_ELITE_A, 1, 17, flags=FLAG_ELITE, energy=5)
    skills[SKILL_ELITE_B] = skill_row(SKILL_ELITE_B, 2, 23, flags=FLAG_ELITE, energy=5)
    for s in SKILLS_LIMITED:
        skills[s] = skill_row(s, 3, 13, flags=FLAG_LIMITED, energy=5)
    skills[SKILL_TITLE_5] = skill_row(SKILL_TITLE_5, 0, title=5, skill_type=22)
    skills[SKILL_TITLE_6] = skill_row(SKILL_TITLE_6, 0, title=6, skill_type=22)
    skills[SKILL_SEVERAL] = skill_row(SKILL_SEVERAL, 4, 4, flags=FLAG_SEVERAL_SLOTS, energy=5)
    skills[SKILL_UPKEEP] = skill_row(SKILL_UPKEEP, 5, 0, energy=10, third=(UPKEEP, 0))
    skills[SKILL_ADRENALINE] = skill_row(SKILL_ADRENALINE, 1, 18, skill_type=14, adrenaline=100)
    skills[SKILL_SACRIFICE] = skill_row(SKILL_SACRIFICE, 8, 32, energy=5, sacrifice=10)
    for p in range(1, 11):
        attribute = next(a for a in sorted(ATTRIB_PROFESSION) if ATTRIB_PROFESSION[a] == p)
        skills[SKILL_PROFESSION_FIRST + p - 1] = skill_row(SKILL_PROFESSION_FIRST + p - 1, p, attribute, energy=6)
    skills[SKILL_LINKED[0]] = skill_row(SKILL_LINKED[0], 6, 8, linked=SKILL_LINKED[1], energy=4)
    skills[SKILL_LINKED[1]] = skill_row(SKILL_LINKED[1], 6, 8, linked=SKILL_LINKED[0], energy=4)
    skills[SKILL_WITH_VARIANT[0]] = skill_row(SKILL_WITH_VARIANT[0], 4, 4, linked=SKILL_WITH_VARIANT[1], energy=5)
    skills[SKILL_WITH_VARIANT[1]] = skill_row(SKILL_WITH_VARIANT[1], 4, 4, flags=FLAG_VARIANT,
                                              linked=SKILL_WITH_VARIANT[0], energy=5)

    for a in range(ATTRIBS):
        tables[2][a] = (ATTRIB_PROFESSION[a], a, 40000 + a, 41000 + a, 1 if a in PRIMARY_ONLY else 0)

    for m, (campaign, world, region, map_type, flags, picture, name) in sorted(MAPS.items()):
        icon, outpost, explorable, image = MAP_PLACES[m]
        # The play map lets a party of eight gather (the peer can be invited there), of as
        # many players: the party search lists parties only where more than one may join.
        sizes = (1, 8, 1, 8, 0, 0, 0, 0, 1440) if m in EMPTY_LIKE else (1, 8, 1, 8, 0, 0, 1, 20, 1440)
        if m in FACTION_MAPS:
            sizes = sizes[:4] + FACTION_MAPS[m][:2] + sizes[6:]
        row = [campaign, world, region, map_type, flags, picture] + list(sizes) + [MAP_SUCCESSOR.get(m, MISSIONS)] \
            + list(icon) + list(outpost) + list(explorable) + [image, ELITE_EXEMPT.get(m, 0), 0, name, name + 1000]
        tables[3][m] = tuple(row)

    homes = {0: (12, 28, 30), 1: (12, 28, 30), 2: (60, 41, 12), 3: (100, 130, 60)}
    for c in range(6):
        maps = homes.get(c, (MISSIONS, MISSIONS, MISSIONS))
        tables[4][c] = maps + add_list(list(LISTED_MAPS[:c + 1]))
        tables[5][c] = (2067 + c, 2080 + c, 2090 + c)
    realm_maps = sorted(MAPS)
    # Each world lists its own realm maps first, then maps without rows (no place on it).
    for w, count in enumerate(WORLD_MISSION_COUNTS):
        own = [m for m in realm_maps if MAPS[m][1] == w]
        filler = [(i * 7 + w) % MISSIONS for i in range(count - len(own))]
        tables[6][w] = add_list(own + [0 if m in MAPS else m for m in filler])

    for w, (ccx, ccy, pcx, pcy, scx, scy, width, height) in enumerate(WORLD_SIZES[:7]):
        tables[7][w] = (w + 1, ccx, ccy, pcx, pcy, 512, scx, scy) + world_origin(w) + (width, height)
    # Worlds 7 and 8 repeat worlds 0 and 3 whole.
    tables[7][7], tables[7][8] = tables[7][0], tables[7][3]
    for w in TILED_WORLDS:
        ccx, ccy, pcx, pcy, scx, scy = WORLD_SIZES[w][:6]
        lists = ()
        for kind, count in enumerate((ccx * ccy, pcx * pcy, scx * scy)):
            lists += add_list([tile_file(w, kind, i) if tile_listed(i, w, kind) else 0 for i in range(count)])
        tables[8][w] = lists

    for t in range(TITLES):
        tables[9][t] = (t, 50000 + t)
    tables[10][0] = (0, 3, NO_TEXT, 10)
    for f in range(1, 13):
        tables[10][f] = (f, LISTED_MAPS[f % len(LISTED_MAPS)], 51000 + f, (10, 50, 100)[f % 3])
    for c in range(10):
        tables[11][c] = (52000 + c,)
    for i in list(range(1, 25)) + [100, 101, 102]:
        tables[12][i] = (53000 + i,)
    for i in range(32):
        tables[13][i] = (54000 + i,)
    for i in range(6):
        tables[14][i] = (55000 + i,)

    for category, entries in enumerate(STORE_CATEGORIES):
        for e in entries:
            tables[TABLE_STORE][e] = (e, category, STORE_LIMITS.get(e, 1), 1000 + e, store_region(e), 56000 + e,
                                      56200 + e, store_kind(e), 56400 + e) + store_pictures(e, category)
    for territory, (version, file_id) in enumerate(EULA):
        tables[TABLE_EULA][territory] = (territory, version) + (file_id,) * EULA_LANGUAGES
    row = 0
    for category, count in CREDIT_CATEGORIES:
        for i in range(count):
            tables[TABLE_CREDITS][row] = (category, 57000 + row, 57300 + row, NO_TEXT, 57600 + row)
            row += 1
    for e in (0, 1, 100, EFFECTS - 1):
        tables[TABLE_EFFECTS][e] = (e, 0x7600 + e if e else 0, e % 5, 2 * e)
    for a in range(AURAS):
        tables[TABLE_AURAS][a] = (a, 0x7900 + a, a % 4)
    for g in range(11):
        tables[TABLE_GLOWS][g] = (g, 0x10 * g << 8 | 0x40)
    for m in range(8):
        tables[TABLE_NPC_MARKERS][m] = (m, 0x7A00 + 3 * m, 0x7A01 + 3 * m, 0x7A02 + 3 * m)
    for e in range(GUILD_EMBLEMS + 1):
        tables[TABLE_GUILD_EMBLEMS][e] = (0x7B00 + e,)
    for c in range(CAPE_SHAPES + 1):
        tables[TABLE_GUILD_CAPE_SHAPES][c] = (0x7C00 + 2 * c, 0x7C01 + 2 * c)
    for c in range(CAPE_PATTERNS + 1):
        tables[TABLE_GUILD_CAPE_PATTERNS][c] = (0x7D00 + c,)
    for k in range(KEY_INFOS):
        tables[TABLE_KEY_INFOS][k] = (KEY_NAME_FIRST + k, KEY_SHORT_NAME_FIRST + k)
    for k in range(INPUT_KEYS):
        tables[TABLE_INPUT_KEY_TEXTS][k] = (INPUT_KEY_NAME_FIRST + k,)
    words = [0] * ((max(FLAGGED_STRINGS) >> 5) + 1)
    for string in FLAGGED_STRINGS:
        words[string >> 5] |= 1 << (string & 31)
    tables[TABLE_STRING_FLAGS][0] = (add_list(words),)
    for language in range(LANGUAGES):
        first = STRING_FILE_FIRST + language * STRING_FILES
        tables[TABLE_TEXT_FILES][language] = (add_list(list(range(first, first + STRING_FILES))),)
    for f in range(FONTS):
        scale, style = divmod(f, FONTS // 3)
        height = (FONT_HEIGHTS[style % len(FONT_HEIGHTS)] * (100, 115, 130)[scale] + 50) // 100
        faces = tuple(add_list(utf16_units(FONT_FACE_NAMES[g])) if g < len(FONT_FACE_NAMES) else (0, 0)
                      for g in range(FONT_FACES))
        tables[TABLE_FONTS][f] = (0, scale, style, 0, height, height) + faces
    gen_gamedata_items.add(tables, add_list)
    for p, lists in sealeddeck.pools().items():
        tables[TABLE_SEALED_DECKS][p - 1] = tuple(add_list(ids) for ids in lists)
    return tables, pool


def utf16_units(text):
    """A face name as the pool holds it: one UTF-16 unit a word."""
    data = text.encode("utf-16-le")
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


def tile_file(world, kind, index):
    return 0x500000 + world * 0x10000 + kind * 0x1000 + index


def world_origin(world):
    """The top-left corner (view units) of a world's rectangle on its picture."""
    return -100 * world, 50 * world


# World 0's detail chunks around the play map (map 148's place): all listed, so that the
# world map shows the player's whole explored surroundings (x 4..7, y 5..8).
PLAY_AREA_CHUNKS = frozenset(y * 16 + x for y in range(5, 9) for x in range(4, 8))


def tile_listed(index, world, kind=0):
    """Every seventh tile is missing (file id 0): the world map draws without it; but none
    of world 0's chunks around the play map."""
    return index % 7 != 6 or (world == 0 and kind == 0 and index in PLAY_AREA_CHUNKS)


def row_bytes(fmt):
    return struct.calcsize("<" + fmt.replace("L", "II"))


def write(tables, pool):
    """The file's bytes."""
    ids = [0] + sorted(tables)
    directory_end = 16 + 16 * len(ids)
    bodies = []
    directory = b""
    offset = directory_end
    for t in ids:
        name, _, fmt = FORMATS[t]
        if t == 0:
            body = struct.pack("<%dI" % len(pool), *pool)
            rows, size = len(pool), 4
        else:
            pack = struct.Struct("<I" + fmt.replace("L", "II"))
            rows_of = tables[t]
            body = b"".join(pack.pack(i, *flatten(rows_of[i])) for i in sorted(rows_of))
            rows, size = len(rows_of), pack.size
        directory += struct.pack("<4I", t, rows, size, offset)
        bodies.append(body)
        offset += len(body)
    rest = directory + b"".join(bodies)
    return MAGIC + struct.pack("<3I", VERSION, zlib.crc32(rest) & 0xFFFFFFFF, len(ids)) + rest


def flatten(values):
    """A row's values with each list (a pair) spread."""
    out = []
    for v in values:
        out.extend(v if isinstance(v, tuple) else (v,))
    return out


def game_data_file():
    return write(*fixture())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.dirname(os.path.abspath(sys.argv[1]))
    os.makedirs(folder, exist_ok=True)
    with open(sys.argv[1], "wb") as out:
        out.write(game_data_file())


if __name__ == "__main__":
    main()
