"""Server texts and dialogs on the game server (library module of gamesrv.py, no start()):
a player's coded text sent in two fragments, the messages of an agent's dialog, an
agent's dialogue line and speech, a hint and the story notes, in the character messages'
form of charmsgs.py.

Control ("game texts <command>"):
  say PLAYER CHANNEL HEX
                      the coded text HEX (UTF-16 units, four hex digits each) split in two
                      fragments 93 {text}, then 94 {u16 player, u8 channel}
  dialog AGENT KIND VALUE
                      197 {agent}, then 196 {kind, value} and 201 {kind, 5, 6}
  line AGENT VALUE NAME HEX
                      159 {agent, name NAME (below 32 characters), u8 VALUE, the coded
                      text HEX (below 122 units)}: a dialogue line
  speech AGENT HEX    166 {agent, the coded text HEX (below 122 units)}: what it says
  hint ID HEX SECONDS A B
                      122 {u32 hint id, the coded text HEX (below 8 units; "-" none),
                      u32 seconds, u32 a, u32 b}
  note HEX VALUE      186 {the coded text HEX (below 128 units), u32 VALUE}: a note added
  notes-cleared       187 {}: the notes cleared
  npc AGENT HEX       the agent starts an interaction: the coded text HEX (below 243 units)
                      in 128 fragments of at most 121 units, then 129 {agent}
  reply TYPE ANSWER VALUE HEX
                      126 {u8 TYPE, the coded text HEX (below 128 units), u32 ANSWER,
                      u32 VALUE}: a reply the player may choose (the answer comes back as 65)
  notice KIND HEX [A,B,C,D ...]
                      a completion: 153 {u8 A, u32 B, u32 C, u32 D} for each record, then
                      152 {u8 KIND, the coded text HEX (below 128 units)}
"""

NAME_UNITS = 31                                    # message 159's name, terminator excluded
TEXT_UNITS = 121                                   # 159's and 166's text

FRAGMENT_UNITS = 121                               # message 93's string, terminator excluded
HINT_UNITS = 7                                     # 122's text
NOTE_UNITS = 127                                   # 186's text
REPLY_UNITS = 127                                  # 126's and 152's text
U32_MAX = 0xFFFFFFFF


def units(hex_text):
    if len(hex_text) % 4:
        raise ValueError("say: HEX is four hex digits per unit")
    return [int(hex_text[i:i + 4], 16) for i in range(0, len(hex_text), 4)]


def control(state, rest):
    link = state.newest().link
    if len(rest) == 4 and rest[0] == "say":
        player, channel = int(rest[1], 0), int(rest[2], 0)
        text = units(rest[3])
        if not text or len(text) > 2 * FRAGMENT_UNITS or 0 in text:
            raise ValueError("say: 1..242 non-zero units")
        if not (0 <= player <= 0xFFFF and 0 <= channel <= 0xFF):
            raise ValueError("say: player fits a u16, channel a u8")
        half = (len(text) + 1) // 2
        for fragment in (text[:half], text[half:]):
            link.send(93, ["".join(chr(unit) for unit in fragment)])
        link.send(94, [player, channel])
        return ""
    if len(rest) == 4 and rest[0] == "dialog":
        agent, kind, value = (int(word, 0) for word in rest[1:])
        link.send(197, [agent])
        link.send(196, [kind, value])
        link.send(201, [kind, 5, 6])
        return ""
    if len(rest) == 5 and rest[0] == "line":
        agent, value = int(rest[1], 0), int(rest[2], 0)
        text = coded_text(rest[4])
        if not 0 < len(rest[3]) <= NAME_UNITS or not 0 <= value <= 0xFF:
            raise ValueError("line: NAME of 1..31 characters, VALUE a u8")
        link.send(159, [agent, rest[3], value, text])
        return ""
    if len(rest) == 3 and rest[0] == "speech":
        link.send(166, [int(rest[1], 0), coded_text(rest[2])])
        return ""
    if len(rest) == 6 and rest[0] == "hint":
        words = [int(word, 0) for word in (rest[1], rest[3], rest[4], rest[5])]
        if not all(0 <= word <= U32_MAX for word in words):
            raise ValueError("hint: ID, SECONDS, A and B fit a u32")
        text = "" if rest[2] == "-" else coded_text(rest[2], HINT_UNITS)
        link.send(122, [words[0], text] + words[1:])
        return ""
    if len(rest) == 3 and rest[0] == "note":
        value = int(rest[2], 0)
        if not 0 <= value <= U32_MAX:
            raise ValueError("note: VALUE fits a u32")
        link.send(186, [coded_text(rest[1], NOTE_UNITS), value])
        return ""
    if rest == ["notes-cleared"]:
        link.send(187, [])
        return ""
    if len(rest) == 3 and rest[0] == "npc":
        agent = int(rest[1], 0)
        text = units(rest[2])
        if not text or len(text) > 2 * FRAGMENT_UNITS or 0 in text or not 0 <= agent <= U32_MAX:
            raise ValueError("npc: AGENT a u32, 1..242 non-zero units")
        for first in range(0, len(text), FRAGMENT_UNITS):
            link.send(128, ["".join(chr(unit) for unit in text[first:first + FRAGMENT_UNITS])])
        link.send(129, [agent])
        return ""
    if len(rest) == 5 and rest[0] == "reply":
        kind, answer, value = (int(word, 0) for word in rest[1:4])
        if not (0 <= kind <= 0xFF and 0 <= answer <= U32_MAX and 0 <= value <= U32_MAX):
            raise ValueError("reply: TYPE a u8, ANSWER and VALUE u32")
        link.send(126, [kind, coded_text(rest[4], REPLY_UNITS), answer, value])
        return ""
    if len(rest) >= 3 and rest[0] == "notice":
        kind = int(rest[1], 0)
        text = coded_text(rest[2], REPLY_UNITS)
        records = [[int(word, 0) for word in record.split(",")] for record in rest[3:]]
        if not 0 <= kind <= 0xFF or any(len(r) != 4 or not 0 <= r[0] <= 0xFF or
                                        not all(0 <= w <= U32_MAX for w in r[1:]) for r in records):
            raise ValueError("notice: KIND a u8, each record A,B,C,D (A a u8, the rest u32)")
        for record in records:
            link.send(153, record)
        link.send(152, [kind, text])
        return ""
    raise ValueError("texts say PLAYER CHANNEL HEX | dialog AGENT KIND VALUE | line AGENT VALUE NAME HEX"
                     " | speech AGENT HEX | hint ID HEX SECONDS A B | note HEX VALUE | notes-cleared"
                     " | npc AGENT HEX | reply TYPE ANSWER VALUE HEX | notice KIND HEX [A,B,C,D ...]")


def coded_text(hex_text, most=TEXT_UNITS):
    text = units(hex_text)
    if not text or len(text) > most or 0 in text:
        raise ValueError("1..%d non-zero units" % most)
    return "".join(chr(unit) for unit in text)
