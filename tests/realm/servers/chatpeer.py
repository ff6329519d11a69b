"""The game server's scripted chat peer (library module of gamesrv.py, no start()):
player 2, "Other Player", who answers what the client says.

A chat text (106) on a channel (its first character: '!' 3, '%' 0, '@' 9, '#' 11, '$' 12)
is answered on that channel: the coded text of "Other Player: heard " and the text after
the designator (text 8 with one literal) in fragments 93, then 94 {2, channel}. A
whisper to the peer ('"' then the name, ',' and the text) is answered by the peer's
whisper through the login server ("auth push whisper"): "heard " and the text. Other
texts (slash commands, whispers to others) get no answer.

Control ("game peer <command>"):
  say CHANNEL TEXT    the peer says TEXT (the rest of the line) on CHANNEL
  quote CHANNEL TEXT  the peer's words as a player's line that shows them as written:
                      text QUOTED_TEXT ("<quote>%str1%", strings_en.txt: markup's
                      "<quote>" shows the rest of a text as plain characters) with
                      "Other Player: " and TEXT as its literal, in fragments 93, then 94
                      {2, channel}; what TEXT holds of markup ("<b>", "<c=...>", "<p>")
                      and of the chat filter's words is the client's to clean
  status STATUS       the login server pushes the peer's friend status (11)
  said                the peer's answers since the reset: "CHANNEL:HEX" each (HEX the
                      answer's words' UTF-16LE bytes), joined by "|", "-" for none
"""

from . import itemnames

PLAYER = 2
NAME = "Other Player"
CHANNELS = {"!": 3, "%": 0, "@": 9, "#": 11, "$": 12}
FRAGMENT_UNITS = 121                               # message 93's string, terminator excluded
TEXT_LITERAL = 8                                   # "%str1%"
PARAM_LITERAL = 0x107                              # literal parameter 7's word
LITERAL_END = 1
STRING_CHAR_FIRST = 10
QUOTED_TEXT = 100200                               # "<quote>%str1%"


def literal(text, text_id=TEXT_LITERAL):
    """The coded string of a plain text, as the client's text layer encodes a literal."""
    escaped = "".join("\\" + c if c in "[\\]" else c for c in text if ord(c) >= STRING_CHAR_FIRST)
    return itemnames.coded_value(text_id) + chr(PARAM_LITERAL) + escaped + chr(LITERAL_END)


class Peer:
    def __init__(self, realm, key):
        self.realm = realm
        self.key = key
        self.said = []

    def reset(self):
        self.said = []

    def say(self, conn, channel, text, text_id=TEXT_LITERAL):
        coded = literal(text, text_id)
        for start in range(0, len(coded), FRAGMENT_UNITS):
            conn.link.send(93, [coded[start:start + FRAGMENT_UNITS]])
        conn.link.send(94, [PLAYER, channel])
        self.said.append("%d:%s" % (channel, coded.encode("utf-16-le").hex()))
        self.realm.log(self.key, "peer says on %d: %s" % (channel, text))

    def whisper(self, text):
        auth = self.realm.controls.get("auth")
        if auth is None:
            self.realm.log(self.key, "peer whisper dropped: no login server")
            return
        try:
            auth(["push", "whisper", NAME, text])
        except (ValueError, AttributeError) as error:
            self.realm.log(self.key, "peer whisper dropped: %s" % error)

    def answer(self, conn, text):
        if not text:
            return
        if text[0] == '"':
            name, comma, body = text[1:].partition(",")
            if comma and name.strip().lower() == NAME.lower():
                self.whisper("heard " + body)
            return
        channel = CHANNELS.get(text[0])
        if channel is not None:
            self.say(conn, channel, NAME + ": heard " + text[1:].strip())

    def control(self, state, rest):
        if len(rest) >= 3 and rest[0] == "say":
            channel = int(rest[1], 0)
            if not 0 <= channel <= 0xFF:
                raise ValueError("peer say CHANNEL TEXT: a channel below 256")
            self.say(state.newest(), channel, " ".join(rest[2:]))
            return ""
        if len(rest) >= 3 and rest[0] == "quote":
            channel = int(rest[1], 0)
            if not 0 <= channel <= 0xFF:
                raise ValueError("peer quote CHANNEL TEXT: a channel below 256")
            self.say(state.newest(), channel, NAME + ": " + " ".join(rest[2:]), QUOTED_TEXT)
            return ""
        if len(rest) == 2 and rest[0] == "status":
            auth = self.realm.controls.get("auth")
            if auth is None:
                raise ValueError("peer status: no login server")
            return auth(["push", "status", NAME, rest[1], NAME])
        if rest == ["said"]:
            return "|".join(self.said) or "-"
        raise ValueError("peer say CHANNEL TEXT | quote CHANNEL TEXT | status STATUS | said")
