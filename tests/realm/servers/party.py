"""Parties on the game server (library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0). Client messages: 159 ask to
wait, 160 cancel the wait, 161 ask for the formation, 162 {u8 mode}, 163 accept, 164
withdraw an invitation, 165 decline {u16 party}, 166 invite an agent {u16}, 167 invite a
player {u16}, 168 invite by name {text < 20}, 169 leave, 170 start, 171 {u8 battle, text
< 64}, 172 {u8 value}, 173 {u16 map, u32 value, u8 kind}, 174 redirect, 175 kick a
henchman {u16 agent}, 176 kick a player {u16}, 177-181 the search board (177 {u8 kind,
text < 32, u16 entry}, 178, 179 and 180 {u16 entry}, 181 {u8 kind}), 182 {u8 ready}, 183
{16-byte identifier, u8 value}, 184 {u16 map, u8, u16, u8, u8}, 185 {u8 value}. Server
messages 439-491 (486 is none): the party's membership (439, 451-472, 479), battles
(440-444), the answers (445-447, 475, 478, 488-490), invitations (457-462), notices (448,
449, 473, 491), the formation (476) and the search board (480-487).

The realm's own party is OWN_PARTY: the connection's player (mapentry.PLAYER_ID) and
agents.OTHER_PLAYER, a hero each (HERO_AGENTS, owned by those players) and a henchman
(HENCH_AGENT); it is built with 471, the adds, 472, then named the client's with 439.
Requests are answered: 159 with 446 (wait) and 160 with 447, or both with 445 CODE when
a refusal is scripted; 170 with 478 {STATE_STARTED, 1, "Starting"} or 475 CODE; 171-174
with 490 {0}, 488 CODE or 489 TEXT; 161 with 476 (FORMATION_VALUES, realm maps, and the
foe options FORMATION_RECORDS {value, name text, description text}); 182 with 470 for the
player; 163 with 460 and 165 with 461 (the inviting party leaves that list); 164 with 462;
166-168 with a new party (NEW_PARTY upwards) of one player, built, then 457 (invited by
this party). Invited by name (168), agents.OTHER_NAME joins: its party of
agents.OTHER_PLAYER is built and invited (457), then leaves that list (459) and the own
party is built again with both players, the connection's player leading (439). Leaving
(169) is answered with the own party built again of the connection's player alone (439).

Control ("game parties <command>"), each sent on the newest connection:
  own [LEADER]           the own party as above (439 with the leader flag, default 1)
  match                  a match: the map entry 414 for MATCH_MAP (a map of type 12 in
                         gen_gamedata.py, where parties meet) as a game map, its team table
                         of three parties with tokens of their own (434: two accounts' and a
                         guild's; 433 for the first account only, so the second rates 0;
                         435 for the guild), the player's heroes MATCH_HEROES (hero data 115
                         with their model and geometry files, activated with 114 as their
                         agents with inventories of their own) and the own party of the
                         player and those heroes (471, 464, 455s, 472, 439)
  inviting ID            the peer's party ID (agents.OTHER_PLAYER), built, then 458
  invited ID             a party ID of one player (OUTSIDE_PLAYER), built, then 457
  battle ID TYPE TOURN   440 {ID, TYPE, "Battle ID", 7, 8, TOURN}
  script ANSWER ...      the answers of the next requests that have one, in order:
                         grant (the default answer), refuse CODE (445 or 475 or 488),
                         text WORD (489), battle INDEX (490)
  send ID VALUES         any server party message, one word per field as charmsgs.py
                         describes (476: "v,v,.. a:b:c;a:b:c", "-" for none)
  sent                   the client's party messages received, "ID V1 V2" joined by "|"
                         ("-" for none; 183's identifier as hex)
Counters: parties (client party messages received).
"""

import threading

from . import agents, charmsgs, mapentry
from .msgcodec import Field, INT, BLOB, ARRAY_COUNT, VAR_BLOB, STRUCT_ARRAY

U1, U2, U4, S = charmsgs.U1, charmsgs.U2, charmsgs.U4, charmsgs.S

CLIENT_KINDS = {
    159: [], 160: [], 161: [], 162: [U1], 163: [U2], 164: [U2], 165: [U2], 166: [U2], 167: [U2], 168: [S(20)],
    169: [], 170: [], 171: [U1, S(64)], 172: [U1], 173: [U2, U4, U1], 174: [], 175: [U2], 176: [U2],
    177: [U1, S(32), U2], 178: [], 179: [U2], 180: [U2], 181: [U1], 182: [U1],
    184: [U2, U1, U2, U1, U1], 185: [U1],
}
SERVER_KINDS = {
    439: [U2, U1], 440: [U1, U1, S(32), U4, U1, U4], 441: [], 442: [U1, U1, S(32), U4, U1, U4], 443: [],
    444: [U1], 445: [U1], 446: [], 447: [], 448: [U2, U1, S(122)], 449: [U1], 450: [U4], 451: [U1],
    452: [U2, U2, S(20), U1, U1], 453: [U2, U2], 454: [U2], 455: [U2, U2, U2, U1, U1], 456: [U2, U2, U2],
    457: [U2], 458: [U2], 459: [U2], 460: [U2], 461: [U2], 462: [U2], 463: [U1], 464: [U2, U2, U1],
    465: [U2, U2], 466: [U2, U2], 467: [U2, U2], 468: [U2, U2], 469: [U2, U2], 470: [U2, U2, U1], 471: [U2],
    472: [U2], 473: [S(122)], 474: [], 475: [U1], 477: [], 478: [U1, U1, S(122)], 479: [U2, U1],
    480: [U2, U2], 481: [U2, U2], 482: [U2, U2, U1, U1, U1, U1, U1, S(32), S(20), U1, U1, U1, U4], 483: [U2],
    484: [U2], 485: [U2, U1, U1], 487: [U2, U1, U1], 488: [U1], 489: [S(122)], 490: [U1], 491: [U1],
}
GUID_BYTES = 16
FORMATION = [Field(ARRAY_COUNT, 16, 1), Field(VAR_BLOB), Field(STRUCT_ARRAY, 16), Field(INT, 4), Field(INT, 4),
             Field(INT, 4)]

CLIENT = {message_id: charmsgs.fields(kinds) for message_id, kinds in CLIENT_KINDS.items()}
CLIENT[183] = [Field(BLOB, GUID_BYTES), Field(INT, 1)]
SERVER = {message_id: charmsgs.fields(kinds) for message_id, kinds in SERVER_KINDS.items()}
SERVER[476] = FORMATION
COUNTERS = ("parties",)

OWN_PARTY = 5
HERO_AGENTS = (31, 32)              # owned by the two players, hero ids 3 and 4
MATCH_MAP = 149
MATCH_KIND = 1                       # 414's kind of a game map
MATCH_TOKENS = (0x3100, 0x3200, 0x3300)
MATCH_HEROES = ((16, 36), (5, 37))   # (hero, agent): the player's
MATCH_INVENTORIES = (0x460, 0x461)
MATCH_HERO_FILES = (0x101, 0x102)    # the heroes' model and geometry files
HERO_IDS = (3, 4)
HENCH_AGENT = 33
HENCH_NAME = "Realm Henchman"
OUTSIDE_PLAYER = 9
NEW_PARTY = 20
STATE_STARTED = 1
FORMATION_VALUES = (12, 30, 41)                         # gen_gamedata.MAPS
FORMATION_RECORDS = ((10, 702, 703), (20, 704, 705))    # foe options: value, name, description


def _struct_u16(values):
    return b"".join(v.to_bytes(2, "little") for v in values)


def formation_values(words):
    """476's codec values from "v,v,.. a:b:c;a:b:c" ("-" for none)."""
    if len(words) != 2:
        raise ValueError("476 VALUES RECORDS")
    values = [] if words[0] == "-" else [int(w, 0) for w in words[0].split(",")]
    records = [] if words[1] == "-" else [[int(w, 0) for w in g.split(":")] for g in words[1].split(";")]
    return [len(values), _struct_u16(values), records]


class Party:
    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.sent = []
            self.script = []
            self.next_party = NEW_PARTY

    # A party built as the client assembles one: 471, the adds, 472.
    @staticmethod
    def build(send, party, players, heroes=(), henchmen=()):
        send(471, [party])
        for player in players:
            send(464, [party, player, 0])
        for owner, agent, hero in heroes:
            send(455, [party, owner, agent, hero, 0])
        for agent, name in henchmen:
            send(452, [party, agent, name, 1, 2])
        send(472, [party])

    def own(self, send, leader):
        players = (mapentry.PLAYER_ID, agents.OTHER_PLAYER)
        heroes = [(owner, agent, hero) for owner, agent, hero in zip(players, HERO_AGENTS, HERO_IDS)]
        self.build(send, OWN_PARTY, players, heroes, [(HENCH_AGENT, HENCH_NAME)])
        send(439, [OWN_PARTY, leader])

    def match(self, send):
        send(414, [mapentry.PLAYER_ID, MATCH_MAP, MATCH_KIND, mapentry.DISTRICT, 0, 0])
        send(434, [1, MATCH_TOKENS[0], 1, 2, 1, "Wardens"])
        send(434, [2, MATCH_TOKENS[1], 1, 4, 2, "Ravens"])
        send(434, [3, MATCH_TOKENS[2], 2 | 4, 6, 3, "Long Guild"])
        send(433, [1, 1500, 0x21, "Ysolde"])
        send(435, [3, 1, 2, 3, 4, 5, 0x606, 7, 1800, 0x42, "Long Guild", "LG"])
        for (hero, agent), inventory in zip(MATCH_HEROES, MATCH_INVENTORIES):
            words = [str(hero), "5", "0", "0", str(MATCH_HERO_FILES[0]), str(MATCH_HERO_FILES[1]), "0", "0"]
            send(115, charmsgs.parse_values(charmsgs.SERVER[115], words))
            send(114, charmsgs.parse_values(charmsgs.SERVER[114], [str(hero), str(agent), str(inventory), "1"]))
        heroes = [(mapentry.PLAYER_ID, agent, hero) for hero, agent in MATCH_HEROES]
        self.build(send, OWN_PARTY, [mapentry.PLAYER_ID], heroes)
        send(439, [OWN_PARTY, 1])

    def answer(self, default):
        with self.lock:
            return self.script.pop(0) if self.script else default

    @staticmethod
    def line(message_id, values):
        if message_id == 183:
            return "183 %s %d" % (values[0].hex(), values[1])
        return charmsgs.values_text(message_id, CLIENT_KINDS[message_id], values)

    def message(self, state, conn, message_id, values):
        line = self.line(message_id, values)
        state.count("parties")
        self.realm.log("game", "party request: " + line)
        with self.lock:
            self.sent.append(line)
        send = conn.link.send
        if message_id in (159, 160):
            kind, arg = self.answer(("grant", 0))
            if kind == "refuse":
                send(445, [arg])
            else:
                send(446 if message_id == 159 else 447, [])
        elif message_id == 170:
            kind, arg = self.answer(("grant", 0))
            if kind == "refuse":
                send(475, [arg])
            else:
                send(478, [STATE_STARTED, 1, "Starting"])
        elif message_id in (171, 172, 173, 174):
            kind, arg = self.answer(("battle", 0))
            send({"refuse": 488, "text": 489}.get(kind, 490), [arg])
        elif message_id == 169:
            # Leaving: the player stays in a party of one, leading it.
            self.build(send, OWN_PARTY, [mapentry.PLAYER_ID])
            send(439, [OWN_PARTY, 1])
        elif message_id == 161:
            send(476, [len(FORMATION_VALUES), _struct_u16(FORMATION_VALUES), [list(r) for r in FORMATION_RECORDS]])
        elif message_id == 182:
            send(470, [OWN_PARTY, mapentry.PLAYER_ID, values[0]])
        elif message_id in (163, 164, 165):
            send({163: 460, 164: 462, 165: 461}[message_id], [values[0]])
        elif message_id == 168 and values[0] == agents.OTHER_NAME:
            with self.lock:
                party = self.next_party
                self.next_party += 1
            self.build(send, party, [agents.OTHER_PLAYER])
            send(457, [party])
            send(459, [party])
            self.build(send, OWN_PARTY, [mapentry.PLAYER_ID, agents.OTHER_PLAYER])
            send(439, [OWN_PARTY, 1])
        elif message_id in (166, 167, 168):
            with self.lock:
                party = self.next_party
                self.next_party += 1
            self.build(send, party, [OUTSIDE_PLAYER])
            send(457, [party])

    def control(self, state, rest):
        send = state.newest().link.send
        if rest and rest[0] == "own" and len(rest) <= 2:
            self.own(send, int(rest[1], 0) if len(rest) == 2 else 1)
            return ""
        if rest == ["match"]:
            self.match(send)
            return ""
        if len(rest) == 2 and rest[0] in ("inviting", "invited"):
            party = int(rest[1], 0)
            self.build(send, party, [agents.OTHER_PLAYER if rest[0] == "inviting" else OUTSIDE_PLAYER])
            send(458 if rest[0] == "inviting" else 457, [party])
            return ""
        if len(rest) == 4 and rest[0] == "battle":
            battle, kind, tourn = (int(w, 0) for w in rest[1:])
            send(440, [battle, kind, "Battle %d" % battle, 7, 8, tourn])
            return ""
        if rest and rest[0] == "script":
            answers, words = [], rest[1:]
            while words:
                if words[0] == "grant":
                    answers.append(("grant", 0))
                    words = words[1:]
                elif len(words) >= 2 and words[0] in ("refuse", "battle"):
                    answers.append((words[0], int(words[1], 0)))
                    words = words[2:]
                elif len(words) >= 2 and words[0] == "text":
                    answers.append(("text", words[1].replace("~", " ")))
                    words = words[2:]
                else:
                    raise ValueError("script grant | refuse CODE | text WORD | battle INDEX ...")
            with self.lock:
                self.script.extend(answers)
            return ""
        if len(rest) >= 2 and rest[0] == "send" and int(rest[1], 0) in SERVER:
            message_id = int(rest[1], 0)
            if message_id == 476:
                send(476, formation_values(rest[2:]))
            else:
                send(message_id, charmsgs.parse_values(SERVER_KINDS[message_id], rest[2:]))
            return ""
        if rest == ["sent"]:
            with self.lock:
                return "|".join(self.sent) or "-"
        raise ValueError("party own [LEADER] | inviting ID | invited ID | battle ID TYPE TOURN | script ANSWER ... | "
                         "send ID VALUES | sent")
