"""What a game shows: the mission clock, progress bars, notice lines and game results
(library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0, server messages):
  390 {text of < 122 characters, u8 flags, u32 elapsed ms, u32 duration ms}  set the clock
  388 (no fields)                  remove the clock
  389 {u32 elapsed ms}             correct the clock
  391 {u32 elapsed ms}             stop the clock
  392 {text of < 122 characters, u8 flag}                 the clock's text
  421 {u8 bar id, text 1 and text 2 of < 122 characters, u8 orientation, u32 rate, u32
      fill, u32 value 1, u32 value 2}   add a bar (rate and fill carry f32 bits; an empty
                                        text is none; text 1 is the bar's coded caption,
                                        text 2 its tooltip as plain text)
  422 {u8 bar id}                  remove a bar
  423 {u8 bar id, u8 orientation, u32 rate, u32 fill, u32 value 1, u32 value 2}
  424 {u8 bar id, text 1, text 2}
  436 {text of < 122 characters}   a fragment of a notice line
  383 {u8 good}                    close the notice: a line, green when good, else red
  384 (no fields)                  close the notice as a text
  396 {u32 value}                  the value a result line may show
  405 {u8 kind, u32 party key}     a game result (kinds 0-17; key 0: no party)

The clock's text, a bar's caption and notices are coded strings: text 8 ("%str1%") with
its literal parameter (code 7), the literal ended by word 1; notices are split into
fragments (the first carries the id and the code word, the last the literal's end); the
client adds the final 0.

Control ("game show <command>"), each sent on the newest connection:
  clock ELAPSED DURATION FLAGS TEXT   390 ("_" a space; "-" no text)
  clock fix|stop MS | gone            389, 391 | 388
  bar add ID RATE FILL ORIENTATION TEXT1 TEXT2   421 (values 1 and 2: 11, 12; "-" no text)
  bar update ID RATE FILL ORIENTATION            423 (values 21, 22)
  bar remove ID                                  422
  notice red|green|text FRAGMENT...   436 per fragment of text 8's literal ("_" a space), then
                                      383 or 384
  result KIND KEY VALUE               396 VALUE, then 405 KIND KEY
  results KEY                         405 with KEY for every kind 0-17
"""

import struct

from .msgcodec import Field, INT, STRING

TEXT_CHARS = 122
VALUE_BASE = 0x100                  # a value word below 0x7F00: the value plus 0x100
TEXT_LITERAL = 8                    # "%str1%"
PARAM_LITERAL = 7
TERM_INTERMEDIATE = 1
RESULT_KINDS = 18

U1, U4 = Field(INT, 1), Field(INT, 4)
TEXT = Field(STRING, TEXT_CHARS, 1)
SERVER = {
    383: [U1],
    384: [],
    388: [],
    389: [U4],
    390: [TEXT, U1, U4, U4],
    391: [U4],
    392: [TEXT, U1],
    396: [U4],
    405: [U1, U4],
    421: [U1, TEXT, TEXT, U1, U4, U4, U4, U4],
    422: [U1],
    423: [U1, U1, U4, U4, U4, U4],
    424: [U1, TEXT, TEXT],
    436: [TEXT],
}


def real_bits(value):
    return struct.unpack("<I", struct.pack("<f", float(value)))[0]


def text(word):
    return "" if word == "-" else word


def coded(literal):
    """Text 8's coded string of a literal ("" stays none)."""
    if not literal:
        return ""
    return chr(VALUE_BASE + TEXT_LITERAL) + chr(VALUE_BASE + PARAM_LITERAL) + literal + chr(TERM_INTERMEDIATE)


def notice_fragments(literal):
    """The fragments of a literal as those of text 8's coded string."""
    fragments = list(literal)
    fragments[0] = chr(VALUE_BASE + TEXT_LITERAL) + chr(VALUE_BASE + PARAM_LITERAL) + fragments[0]
    fragments[-1] += chr(TERM_INTERMEDIATE)
    return fragments


class Show:
    """No state of its own: every command goes out as it is given."""

    def reset(self):
        pass

    def control(self, state, rest):
        link = state.newest().link
        if len(rest) == 5 and rest[0] == "clock":
            link.send(390, [coded(text(rest[4]).replace("_", " ")), int(rest[3], 0) & 0xFF, int(rest[1], 0),
                            int(rest[2], 0)])
            return ""
        if len(rest) == 3 and rest[0] == "clock" and rest[1] in ("fix", "stop"):
            link.send(389 if rest[1] == "fix" else 391, [int(rest[2], 0)])
            return ""
        if rest == ["clock", "gone"]:
            link.send(388, [])
            return ""
        if len(rest) == 8 and rest[:2] == ["bar", "add"]:
            bar, rate, fill, orientation = int(rest[2], 0), float(rest[3]), float(rest[4]), int(rest[5], 0)
            link.send(421, [bar, coded(text(rest[6]).replace("_", " ")), text(rest[7]), orientation & 0xFF, real_bits(rate), real_bits(fill),
                            11, 12])
            return ""
        if len(rest) == 6 and rest[:2] == ["bar", "update"]:
            bar, rate, fill, orientation = int(rest[2], 0), float(rest[3]), float(rest[4]), int(rest[5], 0)
            link.send(423, [bar, orientation & 0xFF, real_bits(rate), real_bits(fill), 21, 22])
            return ""
        if len(rest) == 3 and rest[:2] == ["bar", "remove"]:
            link.send(422, [int(rest[2], 0)])
            return ""
        if len(rest) >= 3 and rest[0] == "notice" and rest[1] in ("red", "green", "text"):
            for fragment in notice_fragments(word.replace("_", " ") for word in rest[2:]):
                link.send(436, [fragment])
            if rest[1] == "text":
                link.send(384, [])
            else:
                link.send(383, [1 if rest[1] == "green" else 0])
            return ""
        if len(rest) == 4 and rest[0] == "result":
            link.send(396, [int(rest[3], 0) & 0xFFFFFFFF])
            link.send(405, [int(rest[1], 0) & 0xFF, int(rest[2], 0) & 0xFFFFFFFF])
            return ""
        if len(rest) == 2 and rest[0] == "results":
            for kind in range(RESULT_KINDS):
                link.send(405, [kind, int(rest[1], 0) & 0xFFFFFFFF])
            return ""
        raise ValueError("show clock ELAPSED DURATION FLAGS TEXT | clock fix|stop MS | clock gone"
                         " | bar add ID RATE FILL ORIENTATION TEXT1 TEXT2 | bar update ID RATE FILL ORIENTATION"
                         " | bar remove ID | notice red|green|text FRAGMENT... | result KIND KEY VALUE | results KEY")
