"""The item and character tables of the game-data file (gen_gamedata.py): their formats
and the fixture's rows.

Tables (row index -> fields, "L" a list into the pool):
  PvP items        340   file, name, type, material, profession, campaign, flags, code words
  PvP unlocks      390   file, name, type, campaign, flags, list flags, profession, sort, code words
  item texts       549 / 354 attribute and description texts
  books            33    id, value, value, title, file, pages (4 words each: text, number, value, file)
  material colours 14 x 50 (colour x 50 + material) colour entries
  colour texts     14
  elements         41    text, flags, value
  formulas         1498  f32 value, value, value, list
  starter items    5 x 6 x 11 (((chapter - 1) x 6 + type) x 11 + profession) item key, dye
  composite blits  11 x 2 x 6 x 8 (((profession x 2 + sex) x 6 + blit) x 8 + component) records
                   of 4 words (x, y, width, height) inside their blit texture: the
                   composite writer's layout (compositewriter.BLIT_RECTS) for every
                   profession and sex
  character texts  conditions 9, damage 14, damage 2 14, factions 4, kinds 12, kind slaying
                   12, medals 4 (0 none), abbreviations 11, professions 11, cards 11
  streaks          12 classes; 4 ranges of two values
  hair, skin       243, 161 rows: sex 0's entry, sex 1's entry, flags (bit 0 offered at creation)
  heroes           38    id, cost, file, name, text, text; row 0 empty
  costumes         23 bodies: aura, keys [slot 4][profession 11]; 59 hats: aura, keys [11]
  countries        196   code (two letters, first lowest), name text (203 first), name (UTF-16
                   units); rows from 0 on, no code more than twice
  states           61    code; "Ot" last
  promotions       10    three texts
A colour entry is five bytes: brightness + 128, contrast x 64, hue in 1/256 turns,
saturation x 64, value x 128.
"""

import random

import compositewriter

NO_TEXT = 100298
CRAFT_FORMULA = 7

PVP_ITEMS, PVP_UNLOCKS, ITEM_ATTRIBUTE_TEXTS, ITEM_DESCRIPTION_TEXTS, BOOKS, MATERIAL_COLORS, ITEM_COLOR_TEXTS, \
    ELEMENTS, FORMULAS, STARTER_ITEMS, COMPOSITE_BLITS, CHAR_TEXTS, STREAK_CLASSES, STREAK_RANGES, HAIR_COLORS, \
    SKIN_COLORS, HEROES, COSTUME_BODIES, COSTUME_HATS, COUNTRIES_TABLE, STATES_TABLE, PROMOTIONS = range(30, 52)

COLORS, MATERIALS = 14, 50
PROFESSIONS = 11
STARTER_CHAPTERS, STARTER_TYPES = 5, 6
BLIT_IDS, COMPONENTS, SEXES = 6, 8, 2
BLIT_DIMS = ((512, 256), (512, 512), (256, 128), (0, 0), (0, 0), (0, 0))
HAIR_ENTRIES, SKIN_ENTRIES = 243, 161
HEROES_COUNT = 38
BODY_SETS, BODY_SLOTS, HAT_SETS = 23, 4, 59
NO_AURA = 44
CHAR_TEXT_SECTIONS = (("condition", 9), ("damage", 14), ("damage 2", 14), ("faction", 4), ("kind", 12),
                      ("kind slaying", 12), ("medal", 4), ("abbreviation", 11), ("profession", 11), ("card", 11))
CHAR_TEXTS_COUNT = sum(n for _, n in CHAR_TEXT_SECTIONS)

FORMATS = {
    PVP_ITEMS: ("PvP items", 340, "IIIIIIIL"),
    PVP_UNLOCKS: ("PvP unlocks", 390, "IIIIIIIIL"),
    ITEM_ATTRIBUTE_TEXTS: ("item attribute texts", 549, "I"),
    ITEM_DESCRIPTION_TEXTS: ("item description texts", 354, "I"),
    BOOKS: ("books", 33, "IIIIIL"),
    MATERIAL_COLORS: ("material colours", COLORS * MATERIALS, "BBBBB"),
    ITEM_COLOR_TEXTS: ("item colour texts", COLORS, "I"),
    ELEMENTS: ("elements", 41, "III"),
    FORMULAS: ("formulas", 1498, "fIIL"),
    STARTER_ITEMS: ("starter items", STARTER_CHAPTERS * STARTER_TYPES * PROFESSIONS, "II"),
    COMPOSITE_BLITS: ("composite blits", PROFESSIONS * SEXES * BLIT_IDS * COMPONENTS, "L"),
    CHAR_TEXTS: ("character texts", CHAR_TEXTS_COUNT, "I"),
    STREAK_CLASSES: ("streak classes", 12, "I"),
    STREAK_RANGES: ("streak ranges", 4, "II"),
    HAIR_COLORS: ("hair colours", HAIR_ENTRIES, "BBBBBBBBBBI"),
    SKIN_COLORS: ("skin colours", SKIN_ENTRIES, "BBBBBBBBBBI"),
    HEROES: ("heroes", HEROES_COUNT, "IIIIII"),
    COSTUME_BODIES: ("costume bodies", BODY_SETS, "I" * (1 + BODY_SLOTS * PROFESSIONS)),
    COSTUME_HATS: ("costume hats", HAT_SETS, "I" * (1 + PROFESSIONS)),
    COUNTRIES_TABLE: ("countries", 196, "IIL"),
    STATES_TABLE: ("states", 61, "I"),
    PROMOTIONS: ("promotions", 10, "III"),
}

# The texts other parts of the client name by value.
PROFESSION_TEXTS = (2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549)
CARD_TEXTS = (2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 31556, 34524)
FIRST_COUNTRY_TEXT = 203

# Rows the tests name.
PVP_ITEM_ROWS = 9               # rows 1..9
PVP_CODE_END = 0xC0000000
STARTER_FIXTURE_CHAPTERS = (4, 5)   # the creation screens' chapters 1..3 stay empty
BOOK_PAGES = {1: 3, 2: 1, 5: 2}
# The book reader's album: twelve pages of items 64070 up, page 4 can be taken out.
ALBUM_BOOK = 7
ALBUM_PAGES = 12
ALBUM_FIRST_ITEM = 64070
# A book of more pages than the item requests can name (the reader leaves it closed).
LONG_BOOK = 8
LONG_BOOK_PAGES = 19
LONG_BOOK_FIRST_ITEM = 64100
# The album's first ten pages show the realm's page pictures (gen_art.py ALBUM_PICTURES).
ALBUM_FIRST_PICTURE = 274450
ALBUM_PICTURES = 10
# A single document: one page, its item 64240, its text the page text the realm sends.
DOCUMENT_BOOK = 22
DOCUMENT_ITEM = 64240
# The book reader's page collection: seven pages of items 64200 up, each with a picture
# (an icon of one of the album's scenes).
COLLECTION_BOOK = 21
COLLECTION_PAGES = 7
COLLECTION_FIRST_ITEM = 64200
COLLECTION_FIRST_ICON = 274473   # gen_art.py: 64 x 64 icons, as a collection's slot shows them
COSTUME_KEY = 0x20000           # + set x 0x100 + slot x 0x10 + profession (hats: slot 4)
HERO_FILE = 0x30000

STATE_CODES = ("AL AK AZ AR CA CO CT DE FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS MO MT NE NV NH NJ NM NY "
               "NC ND OH OK OR PA RI SC SD TN TX UT VT VA WA WV WI WY DC AS CZ GU MP PR VI AE AA AP").split()
STATE_CODES = sorted(STATE_CODES) + ["Ot"]

COUNTRIES = (
    ("US", "United States"), ("CA", "Canada"), ("GB", "United Kingdom"), ("FR", "France"), ("DE", "Germany"),
    ("IT", "Italy"), ("ES", "Spain"), ("AF", "Afghanistan"), ("AL", "Albania"), ("DZ", "Algeria"),
    ("AD", "Andorra"), ("AO", "Angola"), ("AG", "Antigua and Barbuda"), ("AR", "Argentina"), ("AM", "Armenia"),
    ("AU", "Australia"), ("AT", "Austria"), ("AZ", "Azerbaijan"), ("BS", "Bahamas"), ("BH", "Bahrain"),
    ("BD", "Bangladesh"), ("BB", "Barbados"), ("BY", "Belarus"), ("BE", "Belgium"), ("BZ", "Belize"),
    ("BJ", "Benin"), ("BT", "Bhutan"), ("BO", "Bolivia"), ("BA", "Bosnia and Herzegovina"), ("BW", "Botswana"),
    ("BR", "Brazil"), ("BN", "Brunei"), ("BG", "Bulgaria"), ("BF", "Burkina Faso"), ("BI", "Burundi"),
    ("KH", "Cambodia"), ("CM", "Cameroon"), ("CV", "Cape Verde"), ("CF", "Central African Republic"),
    ("TD", "Chad"), ("CL", "Chile"), ("CN", "China"), ("CO", "Colombia"), ("KM", "Comoros"), ("CG", "Congo"),
    ("CR", "Costa Rica"), ("CI", "Cote d'Ivoire"), ("HR", "Croatia"), ("CU", "Cuba"), ("CY", "Cyprus"),
    ("CZ", "Czech Republic"), ("DK", "Denmark"), ("DJ", "Djibouti"), ("DM", "Dominica"),
    ("DO", "Dominican Republic"), ("EC", "Ecuador"), ("EG", "Egypt"), ("SV", "El Salvador"),
    ("GQ", "Equatorial Guinea"), ("ER", "Eritrea"), ("EE", "Estonia"), ("ET", "Ethiopia"), ("FJ", "Fiji"),
    ("FI", "Finland"), ("GA", "Gabon"), ("GM", "Gambia"), ("GE", "Georgia"), ("GH", "Ghana"), ("GR", "Greece"),
    ("GD", "Grenada"), ("GT", "Guatemala"), ("GN", "Guinea"), ("GW", "Guinea-Bissau"), ("GY", "Guyana"),
    ("HT", "Haiti"), ("HN", "Honduras"), ("HK", "Hong Kong"), ("HU", "Hungary"), ("IS", "Iceland"),
    ("IN", "India"), ("ID", "Indonesia"), ("IR", "Iran"), ("IQ", "Iraq"), ("IE", "Ireland"), ("IL", "Israel"),
    ("JM", "Jamaica"), ("JP", "Japan"), ("JO", "Jordan"), ("KZ", "Kazakhstan"), ("KE", "Kenya"),
    ("KI", "Kiribati"), ("KR", "Korea, Republic of"), ("KW", "Kuwait"), ("KG", "Kyrgyzstan"), ("LA", "Laos"),
    ("LV", "Latvia"), ("LB", "Lebanon"), ("LS", "Lesotho"), ("LR", "Liberia"), ("LY", "Libya"),
    ("LI", "Liechtenstein"), ("LT", "Lithuania"), ("LU", "Luxembourg"), ("MO", "Macao"), ("MK", "Macedonia"),
    ("MG", "Madagascar"), ("MW", "Malawi"), ("MY", "Malaysia"), ("MV", "Maldives"), ("ML", "Mali"),
    ("MT", "Malta"), ("MH", "Marshall Islands"), ("MR", "Mauritania"), ("MU", "Mauritius"), ("MX", "Mexico"),
    ("FM", "Micronesia"), ("MD", "Moldova"), ("MC", "Monaco"), ("MN", "Mongolia"), ("MA", "Morocco"),
    ("MZ", "Mozambique"), ("MM", "Myanmar"), ("NA", "Namibia"), ("NR", "Nauru"), ("NP", "Nepal"),
    ("NL", "Netherlands"), ("NZ", "New Zealand"), ("NI", "Nicaragua"), ("NE", "Niger"), ("NG", "Nigeria"),
    ("NO", "Norway"), ("OM", "Oman"), ("PK", "Pakistan"), ("PW", "Palau"), ("PA", "Panama"),
    ("PG", "Papua New Guinea"), ("PY", "Paraguay"), ("PE", "Peru"), ("PH", "Philippines"), ("PL", "Poland"),
    ("PT", "Portugal"), ("PR", "Puerto Rico"), ("QA", "Qatar"), ("RO", "Romania"),
    ("RU", "Russian Federation"), ("RW", "Rwanda"), ("KN", "Saint Kitts and Nevis"), ("LC", "Saint Lucia"),
    ("VC", "Saint Vincent and the Grenadines"), ("WS", "Samoa"), ("SM", "San Marino"),
    ("ST", "Sao Tome and Principe"), ("SA", "Saudi Arabia"), ("SN", "Senegal"), ("SC", "Seychelles"),
    ("SL", "Sierra Leone"), ("SG", "Singapore"), ("SK", "Slovakia"), ("SI", "Slovenia"),
    ("SB", "Solomon Islands"), ("SO", "Somalia"), ("ZA", "South Africa"), ("LK", "Sri Lanka"), ("SD", "Sudan"),
    ("SR", "Suriname"), ("SZ", "Swaziland"), ("SE", "Sweden"), ("CH", "Switzerland"), ("SY", "Syria"),
    ("TW", "Taiwan"), ("TJ", "Tajikistan"), ("TZ", "Tanzania"), ("TH", "Thailand"), ("TG", "Togo"),
    ("TO", "Tonga"), ("TT", "Trinidad and Tobago"), ("TN", "Tunisia"), ("TR", "Turkey"),
    ("TM", "Turkmenistan"), ("UG", "Uganda"), ("UA", "Ukraine"), ("AE", "United Arab Emirates"),
    ("UY", "Uruguay"), ("UZ", "Uzbekistan"), ("VU", "Vanuatu"), ("VE", "Venezuela"), ("VN", "Viet Nam"),
    ("YE", "Yemen"), ("ZM", "Zambia"), ("ZW", "Zimbabwe"), ("GB", "Great Britain"), ("KR", "South Korea"),
    ("RU", "Russia"), ("NL", "Holland"), ("CZ", "Czechia"), ("US", "United States of America"),
)


def code_word(code):
    return ord(code[0]) | ord(code[1]) << 8


def color_entry(rng):
    """A dye colour: brightness, contrast, hue, saturation and value bytes."""
    return (rng.randrange(96, 160), rng.randrange(32, 96), rng.randrange(256), rng.randrange(0, 96),
            rng.randrange(64, 224))


def hair_entry(rng):
    """A hair colour: the painted hair (browns, black, blond) lighter or darker, more or
    less saturated, its hue turned by at most a thirtieth of a turn, so that hair stays
    a colour hair has: a dye's free hue would make it green or blue."""
    return (rng.randrange(112, 141), rng.randrange(56, 73), rng.randrange(-8, 9) % 256, rng.randrange(32, 81),
            rng.randrange(72, 225))


def skin_entry(rng):
    """A skin colour: the skin textures' dark tones shifted a little (no brightness
    added, no contrast below 1, a hue within a twentieth of a turn), so that a body
    stays dark: under the realm's map light a lighter one shows as the ground does."""
    return (rng.randrange(116, 129), rng.randrange(64, 73), rng.randrange(-12, 13) % 256, rng.randrange(48, 81),
            rng.randrange(112, 145))


def material_colors():
    """[colour][material] colour entries; colour 0 (no dye) the identity."""
    rng = random.Random(1420)
    return [[(128, 64, 0, 64, 128) if c == 0 else color_entry(rng) for _ in range(MATERIALS)]
            for c in range(COLORS)]


def add(tables, add_list):
    """Fills the tables (id -> {index: row}); add_list(values) -> (offset, count) in the pool."""
    for t in FORMATS:
        tables.setdefault(t, {})
    tables[PVP_ITEMS][0] = (0, NO_TEXT, 0, 0, 11, 0, 0, add_list([]))
    for i in range(1, PVP_ITEM_ROWS + 1):
        codes = add_list([(i << 20) | i, PVP_CODE_END])
        tables[PVP_ITEMS][i] = (0x40000 + i, 60000 + i, i % 5, i % MATERIALS, 1 + i % 11, i % 6, 0x4 * (i % 2), codes)
    tables[PVP_UNLOCKS][0] = (0, NO_TEXT, 0, 0, 0, 0, 11, 0, add_list([]))
    for i in range(1, 8):
        tables[PVP_UNLOCKS][i] = (0x41000 + i, 61000 + i, i % 4, i % 6, 0, i % 2, 1 + i % 11, 500 - i,
                                  add_list([(i << 20) | 7, PVP_CODE_END]))
    for i in range(0, 549, 7):
        tables[ITEM_ATTRIBUTE_TEXTS][i] = (62000 + i,)
    for i in range(0, 354, 5):
        tables[ITEM_DESCRIPTION_TEXTS][i] = (63000 + i,)
    for book, pages in sorted(BOOK_PAGES.items()):
        words = []
        for p in range(pages):
            words += [64000 + book * 10 + p, p + 1, 0, 0x42000 + p if p % 2 else 0]
        tables[BOOKS][book] = (book, 1, 2, 64500 + book, 0x42100 + book, add_list(words))
    words = []
    for p in range(ALBUM_PAGES):
        words += [ALBUM_FIRST_ITEM + p, p + 1, 0x4 if p == 3 else 0,
                  ALBUM_FIRST_PICTURE + p if p < ALBUM_PICTURES else 0]
    tables[BOOKS][ALBUM_BOOK] = (ALBUM_BOOK, 0, 2, 64500 + ALBUM_BOOK, 0x42100 + ALBUM_BOOK, add_list(words))
    words = []
    for p in range(LONG_BOOK_PAGES):
        words += [LONG_BOOK_FIRST_ITEM + p, p + 1, 0x4, 0]
    tables[BOOKS][LONG_BOOK] = (LONG_BOOK, 0, 0, 64500 + LONG_BOOK, 0, add_list(words))
    tables[BOOKS][DOCUMENT_BOOK] = (DOCUMENT_BOOK, 3, 0, NO_TEXT, 0, add_list([DOCUMENT_ITEM, 1, 0, 0]))
    words = []
    for p in range(COLLECTION_PAGES):
        words += [COLLECTION_FIRST_ITEM + p, p + 1, 0x4, COLLECTION_FIRST_ICON + p]
    tables[BOOKS][COLLECTION_BOOK] = (COLLECTION_BOOK, 2, 0, 64500 + COLLECTION_BOOK, 0, add_list(words))
    for c, row in enumerate(material_colors()):
        for m, entry in enumerate(row):
            tables[MATERIAL_COLORS][c * MATERIALS + m] = entry
    for c in range(COLORS):
        tables[ITEM_COLOR_TEXTS][c] = (65000 + c,)
    for e in range(0, 41, 4):
        tables[ELEMENTS][e] = (65100 + e, e & 3, e * 2)
    for f in (0, 1, 100, 1497):
        tables[FORMULAS][f] = (0.5 + f, f, f + 1, add_list([f, f + 2, f + 4]))
    # The realm merchant's craft (servers/merchant.py): 10 gold and 15 units of element 38 a
    # unit, one component of four words (element, count, two reals).
    tables[FORMULAS][CRAFT_FORMULA] = (1.0, 10, 0, add_list([38, 15, 0, 0]))
    for chapter in STARTER_FIXTURE_CHAPTERS:
        for t in range(STARTER_TYPES):
            for p in range(1, PROFESSIONS):
                tables[STARTER_ITEMS][((chapter - 1) * STARTER_TYPES + t) * PROFESSIONS + p] = \
                    (0x50000 + chapter * 0x1000 + t * 0x100 + p, (p + t) % COLORS)
    for (blit, component), rects in sorted(compositewriter.BLIT_RECTS.items()):
        records = [word for rect in rects for word in rect]
        listed = add_list(records)
        for profession in range(PROFESSIONS):
            for sex in range(SEXES):
                tables[COMPOSITE_BLITS][((profession * SEXES + sex) * BLIT_IDS + blit) * COMPONENTS + component] = \
                    (listed,)
    index = 0
    for name, count in CHAR_TEXT_SECTIONS:
        for i in range(count):
            if name == "profession":
                text = PROFESSION_TEXTS[i]
            elif name == "card":
                text = CARD_TEXTS[i]
            elif name == "medal" and i == 0:
                text = NO_TEXT
            else:
                text = 66000 + index
            tables[CHAR_TEXTS][index] = (text,)
            index += 1
    for i in range(12):
        tables[STREAK_CLASSES][i] = (i * 3,)
    for i in range(4):
        tables[STREAK_RANGES][i] = (i * 10, i * 10 + 9)
    rng = random.Random(1430)
    for table, count, entry in ((HAIR_COLORS, HAIR_ENTRIES, hair_entry), (SKIN_COLORS, SKIN_ENTRIES, skin_entry)):
        for i in range(count):
            tables[table][i] = entry(rng) + entry(rng) + ((i % 3 != 2) | (i % 5) << 8,)
    tables[HEROES][0] = (0, 0, 0, NO_TEXT, NO_TEXT, NO_TEXT)
    for h in range(1, HEROES_COUNT):
        tables[HEROES][h] = (h, 3000 if h < 28 else 6000, HERO_FILE + h, 67000 + h, 67100 + h, 67200 + h)
    for s in range(BODY_SETS):
        keys = [COSTUME_KEY + (s + 1) * 0x100 + slot * 0x10 + p
                for slot in range(BODY_SLOTS) for p in range(PROFESSIONS)]
        tables[COSTUME_BODIES][s] = (s % (NO_AURA + 1),) + tuple(keys)
    for s in range(HAT_SETS):
        keys = [COSTUME_KEY + (s + 1) * 0x100 + 4 * 0x10 + p for p in range(PROFESSIONS)]
        tables[COSTUME_HATS][s] = (NO_AURA if s % 2 else s % NO_AURA,) + tuple(keys)
    for i, (code, name) in enumerate(COUNTRIES):
        tables[COUNTRIES_TABLE][i] = (code_word(code), FIRST_COUNTRY_TEXT + i, add_list([ord(ch) for ch in name]))
    for i, code in enumerate(STATE_CODES):
        tables[STATES_TABLE][i] = (code_word(code),)
    for i in range(10):
        tables[PROMOTIONS][i] = (68000 + i, 68100 + i, 68200 + i)
