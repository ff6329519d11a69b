"""The character messages of game channel 0 (library module, no start()): the client's 85
and the server's 202, each a list of fields in wire order, described here from the
protocol's own field list (word32, u8/u16/u32, f32, vec2/vec3, strings of fewer than n
units, u16-counted arrays of u32 or of bytes, one u8-counted struct array).

values_text() and parse_values() turn a message's values into the realm's one-line form
and back:
  integers      decimal (given also as 0x hex; a "." makes a real's bits, for f32 fields
                and the u32 fields that carry one)
  f32           a real; vec2/vec3 reals joined by ","
  strings       a word; "-" for the empty string; "~" stands for a space
  u32 arrays    elements joined by ","; "-" for none
  byte arrays   hex; "-" for none
  struct array  groups joined by ";", fields of a group by ":"; "-" for none
"""

import struct

from .msgcodec import Field, DWORD, DWORD_X1, DWORD_X2, DWORD_X3, INT, STRING, ARRAY_COUNT, VAR_BLOB, STRUCT_ARRAY

# Field makers: each gives the codec fields of one protocol field.
W = ("word32",)
U1, U2, U4 = ("u", 1), ("u", 2), ("u", 4)
F = ("f32",)
V2, V3 = ("vec", 2), ("vec", 3)


def S(n):
    return ("string", n)


def A(n):
    return ("array", n)


def B(n):
    return ("bytes", n)


def G(n, *group):
    return ("group", n, group)


CLIENT = {
    14: [W, U4, U4], # lower one attribute by a rank
    15: [W, U4, U4], # raise one attribute by a rank
    16: [W, A(16), A(16)], # set all attributes at once
    18: [U4], # abandon a quest
    19: [U4], # ask for a quest's description
    20: [], # no active quest
    22: [U4, U1], # make a quest active; needMarker 1 asks for its marker
    23: [W, U4], # set the AI mode of a hero or pet
    24: [W, W], # command an agent to act on a target
    25: [W], # cancel an agent's command
    27: [U4], # registered, never sent
    28: [W, U4], # call out a skill-bar slot
    30: [W, V2, U4], # flag one agent to a map point
    31: [V2, U4], # flag all to a map point
    32: [W, U4, U4, W], # use a skill-bar slot on a target
    33: [W, U4, U4], # use the active skill-bar slot
    35: [U2], # add a hero to the party
    36: [U2], # remove a hero from the party
    37: [U1], # game-view and observer command
    38: [W, U4], # effect panel callout
    39: [W, U4], # effect panel callout on an agent
    40: [U1, W], # callout
    42: [W, U4], # skill monitor callout
    43: [W, U4, U4], # weapon set callout
    44: [W, U1], # world action 0 on a target
    45: [W, U4, U4, U1], # use a skill
    46: [], # game-view key command
    47: [U4], # drop an effect
    48: [U4], # registered, never sent
    49: [U4, A(16)], # draw on the minimap: up to 16 knots, each
    50: [U4, U1], # drop an item on the ground
    52: [], # drop the carried bundle
    53: [U4], # game-view command
    54: [U4], # equip an item
    55: [W, U4], # equip an item to a slot
    56: [U1], # switch weapon set
    57: [W], # world action 1 on a target
    58: [U4, U1, A(4)], # buy a guild service
    59: [U4, U1, U4], # guild faction adjustment
    60: [U4, S(32), S(6)], # register a guild
    61: [U4, A(4)], # registered, never sent
    62: [U4, U1, U1, U1, U1, U1, U2, U1], # guild tabard design
    63: [W, U1], # world action 2 on a target
    64: [U4, A(4)], # registered, never sent
    65: [U4], # dialog answer
    66: [U4], # skill placement
    67: [V2, U4, V2, U4], # walk report: position, plane, direction, direction code
    68: [V2, U4], # walk to a point
    69: [W, U1], # world action 3 on a target
    70: [U4, U4], # turn report
    71: [W, U1], # apply a skill template
    72: [W], # watch an agent
    73: [U1], # map window command
    74: [U4], # watch a player
    75: [B(256)], # preference block of up to 256 bytes
    76: [U4, U4, W, U1], # use a skill
    77: [V2, U4], # position report
    78: [V2, U4], # move the controlled character to a point
    79: [W], # item world action from the game view
    80: [U1, U4, A(16), U4, A(16)], # transaction without quantities
    81: [U1], # trade vendor command
    82: [U1, U1, U4, A(16), U4, A(16)], # trade quote request
    83: [U1, U4, A(16), B(16), U4, A(16), B(16)], # transaction with one quantity byte per item
    84: [U1, S(122)], # set the account name
    85: [U1, U2, U1], # move an item
    86: [W, U1, U2, U1], # move an item for an agent
    87: [W, U1], # world action 5 on a target
    88: [W, U4], # world action from the game view
    89: [U4], # non-player character interaction
    90: [U4, U4, U1, U1, U1, U1, U1], # registered, never sent
    91: [U4], # change the appearance
    92: [U2, U4], # hero command
    93: [U4, U4], # inventory command
    94: [U4], # display a title
    95: [], # display no title
    96: [], # close the skill capture choice
    97: [U4], # choose the skill to capture
    98: [W, U4, U4, U4], # put a skill into a skill-bar slot
    99: [W, A(8)], # set the whole skill bar
    100: [W, U4, U4, U4, U4], # swap two filled skill-bar slots
    101: [W, U4, U4, U4], # move a skill to an empty slot
    102: [U1, U1], # character creation values
    103: [S(32)], # registered, never sent
    199: [S(32), U1], # vote
    104: [S(32), U1], # registered, never sent
}

SERVER = {
    49: [S(32), U4, U4, U4, U4, U4, U4], # account name data created
    50: [S(32)], # account name replaced
    51: [U4, U4, U4, U4, U4, U4], # account name values replaced
    52: [S(64)], # text notice
    53: [U2, W], # party player value
    54: [W, U4, U4], # character view base and modifier
    55: [W, U4], # oldest pending attribute change confirmed
    56: [W, U1, U1], # attribute state created
    57: [W, U1], # unspent attribute points
    58: [W, U1], # total attribute points
    59: [W, A(48)], # all attributes: up to 16 {attribute, base, value} triples
    60: [W, U1, U1, U1], # one attribute
    61: [S(8), S(128), U1, U4], # text notice with two texts
    62: [W], # forget an agent
    63: [W, W, U2, U4, U4], # buff cast by an agent added
    64: [W, U4], # cast buff removed
    65: [W, W, U2, U4, U4], # buff on a target added
    66: [W, U2, U4, U4, U4], # timed buff on a target added
    67: [W, U4, U4, U4], # timed buff extended
    68: [W, U4], # buff on a target removed
    69: [U4, U4], # interface notice
    70: [U4, U4, W], # interface notice with an agent
    71: [U4, U4, V2, U2], # interface notice with a map point
    72: [W, U1], # character view value
    73: [U4, V2, U2, U2, U4, S(8), S(8), S(8), U2], # quest added or updated and made active
    74: [U4], # quest completed
    75: [A(64)], # completed-quest bit set
    76: [U4, S(128), S(128)], # quest description
    77: [U4, V2, U2, U2], # quest marker
    80: [U4, U4, S(8), S(8), S(8), U2], # quest added without marker
    78: [U4, U4, U4], # quest notice
    81: [U4, V2, U2, U2], # quest marker update
    82: [U4], # quest removed
    83: [U4, V2, U2, U2], # quest marker and activation
    84: [U4, S(128)], # quest second description
    86: [U4, U4, U4, U4, U4, U4, U1, U1, S(8)], # monster class row
    87: [U4, A(8)], # monster class composite dwords
    88: [U4, S(32)], # player name
    89: [U4, W, U4, U1, U4, U4, S(32)], # player data
    90: [U4], # player left
    91: [U4], # client flags
    92: [W, W, U4], # value for an agent when the first is the controlled character
    93: [S(122)], # coded text fragment
    94: [U2, U1], # player text
    95: [W, U1, S(8)], # agent text
    96: [U1, S(32), S(6)], # named text
    97: [U2, U1], # player text without suffix
    98: [W, U4], # hero or pet AI mode
    99: [W, W], # hero or pet order target
    100: [W, U1, U1], # skill-bar slot toggled
    101: [W, U1], # all toggled bits of a skill bar
    102: [W, V2, U2], # hero move to a point
    103: [V2, U2], # focus point
    104: [W, U2, U4], # skill-bar slot activated
    105: [W], # skill bar deactivated
    106: [U4], # request a content file
    107: [U1, U4], # interface notice
    108: [U4, U4, U4], # second quest notice
    109: [W, U4, U4], # equipment slots 0 and 1 of a character agent
    110: [W, U4, U4, U4, U4, U4, U4, U4, U4, U4], # equipment slots 0-8 of a character agent
    111: [W, U4, U4], # one equipment slot of a character agent
    205: [U1], # interface notice
    112: [U1], # party value
    113: [W], # add to the watch set
    114: [U2, W, U4, U4], # hero activated
    115: [U2, U1, U1, U1, U4, U4, U1, U1], # hero added
    116: [U2, U1, U1, U1, U4, U4, U1, U1, U4, U4, U4, U4, U4, U4, U4, U4, U4, U4, U4, S(32)], # hero added with its source, visible equipment, dyes and name
    117: [W], # hero deactivated
    118: [U2], # hero disabled
    119: [U2], # hero enabled
    120: [U1, G(32, U2, U1, U4, U4, U1)], # entry list notice
    121: [U2, U4], # hero data value 4
    122: [U4, S(8), U4, U4, U4], # hint
    123: [U4], # hint notice
    124: [U4], # interface value
    126: [U1, S(128), U4, U4], # text notice
    128: [S(122)], # speech text fragment
    129: [W], # speech of an agent
    130: [W, U2], # learned-skill notice
    131: [W, U1, U4], # agent notices 0x10000040-0x10000045
    125: [U4], # received and ignored
    132: [A(16)], # dialog integer list 0
    133: [U1], # flush list 0
    134: [U1], # flush both lists
    135: [U1, U4, U4, U4, U4, U4, U4, U4, U2, U2, U2, U2, U2, U1, U1, U1, U1, U1], # agent presentation data
    136: [U1], # agent presentation data
    137: [U1, V3, V2], # agent presentation data
    138: [A(64)], # explored-area data
    139: [U4, U4, U4], # explored-area start
    140: [U4, U4], # explored-area mark
    141: [U4, V2, U2, U1, U4, U4, S(8)], # marker added
    143: [U4], # marker removed
    144: [U4, U1], # marker kind
    145: [U4, U4], # marker parameter
    146: [U2, U4, A(16)], # minimap drawing
    147: [U4, U4], # minimap ping
    148: [W, U4], # effect source pair
    149: [A(32), A(32), A(32), A(32), A(32)], # five mission bit sets
    150: [U2, U4], # mission bits of one map
    151: [U4, U4, U4, U4, U4], # notice 0x10000153
    152: [U1, S(128)], # flush the bulk records
    153: [U1, U4, U4, U4], # bulk record
    154: [U2, U1], # mission bit set 4
    155: [W, U4], # agent composite variant
    156: [W, S(32)], # agent name
    157: [W, U4], # morale of an agent
    158: [W, U4, U4], # agent pool value
    159: [W, S(32), U1, S(122)], # named text of an agent
    160: [U4, W, U4], # agent value
    161: [U4, W, W, U4], # agent value
    162: [V2, U2, W, U2, U1, U1], # agent presentation data at a point
    163: [U4, W, U4], # agent value
    164: [U4, W, W, U4], # agent value
    165: [W, V2, U2, U4, U4, U4, U1], # agent view data at a point
    166: [W, S(122)], # text of an agent
    167: [W, U1, U1], # character view values
    168: [W, U4, U4], # agent view values
    169: [V2, U2, U4], # sound at a map point
    170: [W, U4], # sound on an agent
    171: [W, U4, U4], # display record
    172: [], # map reset of quest-log missions and notes
    173: [W, U1], # observe an agent
    174: [U4, U1], # observe a marker
    175: [W, U4], # override class of a character
    176: [S(32)], # display-name override
    177: [U2, U1], # player link state
    179: [W, W, S(32), U4, U4, U4], # pet added
    180: [W], # pet removed
    181: [W, S(32)], # pet name changed
    178: [U2, U2], # player's leader
    182: [B(256)], # preference block
    183: [W, U4], # secondary profession bits
    184: [W, U1, U1, U1], # professions of an agent
    185: [], # note list notice
    186: [S(128), U4], # note added
    187: [], # notes cleared
    188: [U4, U4, S(128)], # quest-log mission added
    189: [U4], # quest-log mission flag
    190: [U4, S(128)], # quest-log mission name changed
    191: [W], # agent reintroduced
    192: [A(64)], # score values
    193: [U4, U4, U4, S(128), S(128)], # two-text notice
    194: [U4, U4], # score table reset from the collected score data
    195: [U4, U4], # score time slice added
    196: [U1, U4], # dialog message
    197: [W], # dialog opened by an agent
    198: [U1, S(122)], # dialog body
    199: [U1, U4], # dialog notice 0x100000B4
    201: [U1, U4, U4], # dialog message
    202: [U1, U1], # dialog message
    200: [U1, U4, A(16)], # dialog list
    203: [U1, U4], # dialog message with list 0
    204: [U1], # dialog pairs
    206: [U1, U4, U1, U1], # dialog message
    207: [U4, U4], # dialog notice 0x100000BA
    208: [W, U4], # adrenaline gain
    209: [W], # adrenaline cleared
    210: [W, U2, U4, U4], # adrenaline set
    211: [W, U2, U4], # adrenaline used
    212: [A(128)], # skill bits
    213: [], # flush both dialog lists
    217: [A(4)], # dialog integer list 1
    214: [], # interface notice
    215: [U2, U2, U4], # skill replaced
    216: [A(8)], # dialog integer list 0
    218: [W, U1, U2, U4], # skill-bar slot set by the server
    219: [W, A(8), A(8), U1], # skill bar loaded
    220: [A(128)], # learned skills
    221: [U2, U4], # skill copies added
    222: [U2, U4], # skill copies set
    223: [U2], # skill removed
    224: [W, U4], # preference reset
    225: [U1, A(16)], # dialog integer list by kind
    226: [U1], # flush both dialog lists
    227: [W, U2, U4], # pending skill use finished
    228: [W, U2, U4], # pending skill use finished
    229: [W, U2, U4], # pending skill use added
    230: [W, U2, U4, U4], # recharge started
    231: [W, U2, U4], # recharge done
    232: [W, U2, U4], # skill disabled
    233: [W, U2, U4, U4, U4], # recharge started with an exact time
    234: [U4, U4, U4, U4, U4, U4, U4, U4, U4, U4, U4, U4, U4, U4, U4], # all fifteen statistics
    235: [U4], # standing word 0
    236: [U4], # standing word 1
    237: [U4], # standing word 2
    238: [U4], # standing word 3
    239: [U4, U4], # statistic increment
    240: [U4, U4], # visibility flags
    241: [W, U4], # status bits of an agent
    242: [W, U4], # status bits of an agent
    243: [U4], # player team token
    244: [U4, U4, U4, S(8)], # title tier
    245: [U2, U4], # displayed title of a player
    246: [U4, U4], # title value
    247: [U4, U4, U4, U4, U4, U4, U4, U4, U4, S(8), S(8)], # title
    248: [U4, U4], # interface notice
    249: [W], # agent removed from all character states
    250: [A(16)], # dialog integer list 1
    251: [A(32)], # location bit set
    252: [U2, U4, U4], # location bit set
    253: [U4, U4], # effect-panel values
    254: [S(32), U1], # named notice
}


def fields(kinds):
    """The codec's fields for a message's protocol fields."""
    out = []
    for kind in kinds:
        tag = kind[0]
        if tag == "word32":
            out.append(Field(DWORD))
        elif tag == "u":
            out.append(Field(INT, kind[1]))
        elif tag == "f32":
            out.append(Field(DWORD_X1))
        elif tag == "vec":
            out.append(Field(DWORD_X2 if kind[1] == 2 else DWORD_X3))
        elif tag == "string":
            out.append(Field(STRING, kind[1], 1))
        elif tag == "array":
            out += [Field(ARRAY_COUNT, kind[1], 2), Field(VAR_BLOB)]
        elif tag == "bytes":
            out += [Field(ARRAY_COUNT, kind[1], 0), Field(VAR_BLOB)]
        elif tag == "group":
            out.append(Field(STRUCT_ARRAY, kind[1]))
            out += fields(kind[2])
        else:
            raise ValueError(tag)
    return out


CLIENT_FIELDS = {message_id: fields(kinds) for message_id, kinds in CLIENT.items()}
SERVER_FIELDS = {message_id: fields(kinds) for message_id, kinds in SERVER.items()}


def _real(bits):
    text = repr(struct.unpack("<f", struct.pack("<I", bits))[0])
    return text[:-2] if text.endswith(".0") else text


def _bits(text):
    return struct.unpack("<I", struct.pack("<f", float(text)))[0]


def _int(text):
    return _bits(text) if "." in text else int(text, 0)


def values_text(message_id, kinds, values):
    """One line: the id, then a word per protocol field (codec values in, as decoded)."""
    words = [str(message_id)]
    at = 0
    for kind in kinds:
        tag = kind[0]
        value = values[at]
        if tag in ("word32", "u"):
            words.append(str(value))
        elif tag == "f32":
            words.append(_real(value))
        elif tag == "vec":
            words.append(",".join(_real(v) for v in value))
        elif tag == "string":
            words.append(value.replace(" ", "~") if value else "-")
        elif tag == "array":
            at += 1
            data = values[at]
            elems = struct.unpack("<%dI" % value, data) if value else ()
            words.append(",".join(str(e) for e in elems) or "-")
        elif tag == "bytes":
            at += 1
            words.append(values[at].hex() or "-")
        elif tag == "group":
            words.append(";".join(":".join(str(v) for v in group) for group in value) or "-")
        at += 1
    return " ".join(words)


def parse_values(kinds, words):
    """Codec values from the one-word-per-field form (see the module's description)."""
    if len(words) != len(kinds):
        raise ValueError("%d fields expected" % len(kinds))
    values = []
    for kind, word in zip(kinds, words):
        tag = kind[0]
        if tag in ("word32", "u"):
            values.append(_int(word))
        elif tag == "f32":
            values.append(_bits(word))
        elif tag == "vec":
            values.append(tuple(_bits(w) for w in word.split(",")))
        elif tag == "string":
            values.append("" if word == "-" else word.replace("~", " "))
        elif tag == "array":
            elems = [] if word == "-" else [_int(w) for w in word.split(",")]
            values += [len(elems), struct.pack("<%dI" % len(elems), *elems)]
        elif tag == "bytes":
            data = b"" if word == "-" else bytes.fromhex(word)
            values += [len(data), data]
        elif tag == "group":
            groups = [] if word == "-" else word.split(";")
            values.append([[_int(w) for w in group.split(":")] for group in groups])
    return values
