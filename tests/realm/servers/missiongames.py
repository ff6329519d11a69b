"""What a game shows besides the map: the team table and the scores of a game map, feat
lists, observable games and automated tournaments (library module of gamesrv.py, no
start()).

The wire, as the protocol describes it (game channel 0):
  server 434 {u16 party, u32 team token, u8 flags (1 account, 2 guild, 4 guild block
             valid), u8 team colour, u8 territory, name of < 20 characters}
  server 433 {u16 party, u32 rating, u32 flags, account name of < 20 characters}
  server 435 {u16 party, u8 x5, u16, u8 (the guild block), u32 rating, u32 flags,
             guild name of < 32 characters, tag of < 6 characters}
  server 427 {u8 index, u8 flags (2: a clock), u32 duration ms, coded text of < 122
             characters, u32, coded text of < 122 characters, u32, u8, u8}
  server 428 {u8 index}   429 {u8 index, u32}   430 {u8 index, u32 elapsed ms}
  client 147 {u16 feat, u8 page}: answered with FEAT_ENTRIES entries 407 {u16 feat, u8,
             u8 page, u8 index, u32 value, text of < 64 characters, up to 8 names of < 20
             characters} and the end 408 {u16 feat, u8 page}
  client 150 (no fields): answered with the observable games, 418 each {u32 game key,
             u16 map, u16 minutes, u8, u8, u8, up to 2 teams {u8 flags, u8 colour, u8 x5,
             u16, u8, name of < 48 characters}}, and the end 419
  client 148 {u32 game key}: an observe request; refused (the server's text 417 {text of
             < 122 characters} REFUSED_TEXT, then the observable games again, 150's
             answer) unless "admit" let it in: then the player is moved (travel.py's 426)
             to the game's map, entered there as an observer (mapentry.py) and given the
             game's team table (the "parties" command's 434, 433, 435)
  client 157 {u32 tournament, u16 round, u8 value}: answered with ROUND_MATCHES matches
             381 and the round 382 {u32 tournament, u16 round, u8 value}
  server 372 batch begin, 373 batch end, 374 {23 fields} a tournament
The counts of 147, 148, 150 and 157 are gamesrv.py's (m147, m148, m150, m157).

Control ("game games <command>"), each sent on the newest connection:
  parties             the team table: parties 1 and 2 (accounts) share token 0x1000,
                      party 3 (a guild's, block valid) has token 0x2000
  admit N             the next N observe requests (148) are let in; "admitted" counts
                      those let in
  score I FLAGS MS    427 for entry I
  score-stop I MS     430          score-start I     429
  score-remove I      428 (the entry's box goes)
  summary C1 C2 T1 T2 the character message 193: the score summary of team colours C1 and
                      C2 with texts T1 and T2 ("~" a space, "-" none)
  tourn begin | end   372 | 373
  tourn add I         374: tournament I, its event an hour after the server's now
  rounds              "T:R:V,..." the 157s received, in order ("-" before one)
  tourn make I TYPE INSTANCES PERIOD CURRENT TICKET
                      374: tournament I of that type, instance count (f9), period
                      (f23), current round (f13) of 4 (f11) and ticket type (f18)
  tourn parties LIST  the parties 157 answers with from now on, in index order:
                      "OPP:STATUS[:FLAG],..." with OPP the opponent's index ("-" none,
                      381's g4 0xFFFF), STATUS g19 and FLAG g20 (1 when left out); names
                      "Party N"
"""

import threading
import time

from .msgcodec import Field, INT, STRING, STRUCT_ARRAY

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)

ACCOUNT_TOKEN = 0x1000
GUILD_TOKEN = 0x2000
FEAT_ENTRIES = 3
ROUND_MATCHES = 2
OBSERVE_KEYS = (0xA1, 0xB2)
GAME_MAP = 148                  # the observable games' map (418's)
REFUSED_TEXT = "That game cannot be watched now."
EPOCH_2001 = 978307200          # 2001-01-01 in Unix seconds

SERVER = {
    372: [],
    373: [],
    374: [U4, U1, U4, U4, U4, U4, U4, U4, U1, U1, U1, U1, U1, U2, U2, U2, U2, U2, U4, U1, U1, U4, U1],
    381: [U2, Field(STRING, 64, 1), Field(STRING, 6, 1), U2, U1, U1, U1, U1, U2, U2, U1, U1, U1, U1, U2, U2, U4,
          U4, U4, U1],
    382: [U4, U2, U1],
    407: [U2, U1, U1, U1, U4, Field(STRING, 64, 1), Field(STRUCT_ARRAY, 8), Field(STRING, 20, 1)],
    408: [U2, U1],
    417: [Field(STRING, 122, 1)],
    418: [U4, U2, U2, U1, U1, U1, Field(STRUCT_ARRAY, 2), U1, U1, U1, U1, U1, U1, U1, U2, U1,
          Field(STRING, 48, 1)],
    419: [],
    427: [U1, U1, U4, Field(STRING, 122, 1), U4, Field(STRING, 122, 1), U4, U1, U1],
    428: [U1],
    429: [U1, U4],
    430: [U1, U4],
    433: [U2, U4, U4, Field(STRING, 20, 1)],
    434: [U2, U4, U1, U1, U1, Field(STRING, 20, 1)],
    435: [U2, U1, U1, U1, U1, U1, U2, U1, U4, U4, Field(STRING, 32, 1), Field(STRING, 6, 1)],
}
ANSWERED = (147, 148, 150, 157)
COUNTERS = ("admitted",)


def server_seconds():
    """The server's clock: seconds since 2001-01-01 UTC."""
    return int(time.time()) - EPOCH_2001


def tournament(index):
    now = server_seconds()
    return [index, 2, 5000 + index, 100298, now, now - 60, now + 3600, now + 3600,
            1, 2, 4, 0, 8, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3]


def made_tournament(index, kind, instances, period, current, ticket):
    """374's fields of a tournament shaped for the tournaments window."""
    fields = tournament(index)
    fields[1] = kind
    fields[8] = instances
    fields[10] = 4          # the round total
    fields[12] = current
    fields[17] = ticket
    fields[22] = period
    return fields


def party_matches(listed):
    """381's values for "OPP:STATUS[:FLAG],..."."""
    matches = []
    for at, word in enumerate(listed.split(",")):
        opponent, status, flag = (word.split(":") + ["1"])[:3]
        g4 = 0xFFFF if opponent == "-" else int(opponent, 0)
        matches.append([at + 1, "Party %d" % at, "P%d" % at, g4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                        at, 18, int(status, 0), int(flag, 0)])
    return matches


def send_parties(link):
    """The team table of the realm's game: parties 1 and 2 (accounts) share a token, party
    3 is a guild's."""
    link.send(434, [1, ACCOUNT_TOKEN, 1, 3, 1, "First"])
    link.send(434, [2, ACCOUNT_TOKEN, 1, 3, 1, "Second"])
    link.send(434, [3, GUILD_TOKEN, 2 | 4, 6, 2, "Third"])
    link.send(433, [1, 1500, 0x21, "Ysolde"])
    link.send(433, [2, 1400, 0x22, "Brannoc"])
    link.send(435, [3, 1, 2, 3, 4, 5, 0x606, 7, 1800, 0x42, "Long Guild", "LG"])


def coded_literal(text):
    """Text 8's coded string of a literal: an entry's name is a coded string."""
    return chr(0x100 + 8) + chr(0x107) + text + chr(1)


class Games:
    """What every connection of the game server shares of these messages."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.rounds = []
            self.parties = None
            self.admit = 0

    def admitted(self):
        """Whether this observe request is let in (one of "admit"'s)."""
        with self.lock:
            if self.admit <= 0:
                return False
            self.admit -= 1
            return True

    def message(self, conn, message_id, values, state=None):
        """The answers to 147, 148, 150 and 157."""
        link = conn.link
        if message_id == 147:
            feat, page = values
            for index in range(FEAT_ENTRIES):
                names = [["Ysolde"], ["Bran"]][:index]
                link.send(407, [feat, 1, page, index, 100 * (index + 1), coded_literal("Entry %d" % index), names])
            link.send(408, [feat, page])
        elif message_id == 148 and state is not None and self.admitted():
            # The observed game is played on the game's map: the move's play enters it as
            # an observer, and the team table follows its map entry.
            state.count("admitted")
            state.maps.observe_next()
            state.travel.move(state, conn, GAME_MAP, 1, -3)
        elif message_id in (148, 150):
            if message_id == 148:
                link.send(417, [REFUSED_TEXT])
            for at, key in enumerate(OBSERVE_KEYS):
                teams = [[3, 4, 10, 11, 12, 13, 14, 0x1516, 17, "Red Lions"],
                         [0, 5, 0, 0, 0, 0, 0, 0, 0, "Blue"]][:at + 1]
                link.send(418, [key, 148, 42, 1, 2, 3, teams])
            link.send(419, [])
        elif message_id == 157:
            index, round_, value = values
            with self.lock:
                self.rounds.append("%d:%d:%d" % (index, round_, value))
                parties = self.parties
            if parties is not None:
                for match in parties:
                    link.send(381, match)
                link.send(382, [index, round_, value + 1])
                return
            for g1 in range(1, ROUND_MATCHES + 1):
                link.send(381, [g1, "Match %d" % g1, "TAG", 0xFFFF, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20])
            link.send(382, [index, round_, value + 1])

    def control(self, state, rest):
        link = state.newest().link
        if rest == ["parties"]:
            send_parties(link)
            return ""
        if len(rest) == 2 and rest[0] == "admit":
            with self.lock:
                self.admit = int(rest[1], 0)
            return ""
        if len(rest) == 4 and rest[0] == "score":
            link.send(427, [int(rest[1], 0), int(rest[2], 0), int(rest[3], 0), coded_literal("Kills"), 1,
                            coded_literal("Deaths"), 2, 3, 4])
            return ""
        if len(rest) == 3 and rest[0] == "score-stop":
            link.send(430, [int(rest[1], 0), int(rest[2], 0)])
            return ""
        if len(rest) == 2 and rest[0] == "score-start":
            link.send(429, [int(rest[1], 0), 0])
            return ""
        if len(rest) == 2 and rest[0] == "score-remove":
            link.send(428, [int(rest[1], 0)])
            return ""
        if len(rest) == 5 and rest[0] == "summary":
            texts = [coded_literal(word.replace("~", " ")) if word != "-" else "" for word in rest[3:]]
            link.send(193, [int(rest[1], 0), int(rest[2], 0), 0] + texts)
            return ""
        if rest in (["tourn", "begin"], ["tourn", "end"]):
            link.send(372 if rest[1] == "begin" else 373, [])
            return ""
        if len(rest) == 3 and rest[:2] == ["tourn", "add"]:
            link.send(374, tournament(int(rest[2], 0)))
            return ""
        if len(rest) == 8 and rest[:2] == ["tourn", "make"]:
            link.send(374, made_tournament(*(int(w, 0) for w in rest[2:])))
            return ""
        if len(rest) == 3 and rest[:2] == ["tourn", "parties"]:
            with self.lock:
                self.parties = party_matches(rest[2])
            return ""
        if rest == ["rounds"]:
            with self.lock:
                return ",".join(self.rounds) or "-"
        raise ValueError("games parties | score I FLAGS MS | score-stop I MS | score-start I | score-remove I"
                         " | summary C1 C2 T1 T2"
                         " | tourn begin|end | tourn add I | rounds"
                         " | tourn make I TYPE INSTANCES PERIOD CURRENT TICKET | tourn parties LIST")
