"""Named fixture items for the item name builder (library module of items.py).

Their name data are coded strings of the realm's English texts (strings_en.txt) and
their code words cover the modifier table: item NAMED_SWORD reads, in English,
"Fiery Sword of Fortitude" with the lines "Damage: 3-9 (Requires 9 Fortitude)" and
"Energy +5"; the others carry every modifier once, with small arguments inside every
table, in groups of a few words.

A coded string, as the text layer's wire form has it: 16-bit words, a value as base
0x7F00 digits from 0x100 up, most significant first, every digit but the last with bit
15 set; the text id first, then the parameters; 0 ends it.
"""

WORD_VALUE_BASE = 0x100
WORD_BIT_MORE = 0x8000
WORD_VALUE_RADIX = 0x7F00
GROUP_END = 0x80000


def coded_value(value):
    digits = []
    while True:
        digits.append(value % WORD_VALUE_RADIX + WORD_VALUE_BASE)
        value //= WORD_VALUE_RADIX
        if not value:
            break
    digits.reverse()
    return "".join(chr(d | WORD_BIT_MORE) for d in digits[:-1]) + chr(digits[-1])


def coded_id(text_id):
    """The coded string of a text without parameters (its terminator left to the field)."""
    return coded_value(text_id)


def code(modifier, arg1=0, arg2=0):
    return (modifier << 20) | ((arg1 & 0x3FF) << 8) | (arg2 & 0xFF)


def wide(modifier, value):
    return (modifier << 20) | (value & 0x3FFFF)


def name_part(attribute, suffix=False):
    """Modifier 7 naming a prefix (or a suffix) by its item attribute text."""
    return (7 << 20) | (attribute << 1) | (1 if suffix else 0)


BASE_TEXT = 30101                   # "Sword"
PREFIX_ATTRIBUTE = 7                # item attribute text 62007 "Fiery"
SUFFIX_ATTRIBUTE = 14               # item attribute text 62014 "of Fortitude"
NAMED_SWORD = 9101

# Every modifier the builder reads, with arguments inside every table; 633 first sets
# the requirement the 634-643 lines name.
MODIFIERS = [1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20] + \
    [m for m in range(513, 650) if m not in (576, 586, 588, 590, 591, 592, 597, 598, 599, 604, 605,
                                              612, 614, 616, 617, 618, 630, 633, 647, 648)]


def covering_words(modifiers):
    words = [code(633, 5, 9)]
    for i, modifier in enumerate(modifiers):
        if modifier in (578, 582, 583, 600, 601, 632, 638, 649, 581):
            word = wide(modifier, 1)
        else:
            word = code(modifier, 2, 1)
        if i % 4 == 3:
            word |= GROUP_END
        words.append(word)
    return words


def covering_items():
    """Item id -> (file id, type, flags, quantity, name, code words): at most 60 words each."""
    items = {
        NAMED_SWORD: (0x7100, 2, 0, 1, coded_id(BASE_TEXT),
                      [name_part(PREFIX_ATTRIBUTE), code(633, 5, 9), code(634, 9, 3) | GROUP_END,
                       name_part(SUFFIX_ATTRIBUTE, suffix=True), code(541, 5)]),
    }
    for n, first in enumerate(range(0, len(MODIFIERS), 48)):
        items[NAMED_SWORD + 1 + n] = (0x7101, (2, 7, 5, 8)[n % 4], 0x1, 3, coded_id(BASE_TEXT),
                                      covering_words(MODIFIERS[first:first + 48]))
    return items


NAMED = covering_items()
