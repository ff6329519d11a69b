"""The player's guild on the game server (library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0). Every client message begins
with a transaction id (u32): 186, 187, 191, 193, 196 {name < 20}, 188 {name < 32, u8
kind}, 189 and 190 {16-byte guild identifier, u8 kind} (an invitation accepted or
declined), 192 {u16 value}, 194, 195, 197 {text < 256} (the announcement), 198 {u8 kind,
name < 32}. The server answers each with 309 {u32 transaction id, u8 result}.

Server messages 281-311: 281 {u16 guild, identifier, u8 role, u32 value} alliance entry,
282 {identifier} its removal, 283 {u16 guild, identifier, u8 rank} joining, 284 leaving,
285 {u16 key, u8 value, u8 kind, u32 word, name < 32, tag < 6, cape} a map label, 286
{u32 word, u8 value} the labels' end, 287 ready, 288 {u8 rank}, 289 {u16 guild, u32}, 290
{u32 value, text < 64} an event, 291 {u16 guild, identifier, name < 32, tag < 6, u8
status, cape, u8 faction, u32 points, u8 flags} a guild, 292 the same with u8 value 172
after the status and u32 values 124, 112, 40 before the flags, 293 {u16 guild, u8
faction, u32 points}, 294 {identifier, guild name < 32, tag < 6, sender < 20, u32 A, u32 B,
u8 kind} an invitation, 295 {identifier, u8 kind} its withdrawal, 296 {u16 guild, u32},
297 {u16 guild, u8 status}, 298 {name, display name, third name < 20, text < 64, u32 word,
u32 F, u32 G, u32 H, u8 rank} a member, 299 {name} a member gone, 300 {name} (pending
display name), 301 {name} (apply the pending update to that member), 302 {u32, text < 64},
303 {u32 F, u32 H}, 304 {u8 rank}, 305 {u16 map}, 306 {text < 256, author < 20} the
announcement, 307 {u16 guild, u32}, 308 (forget the guild), 309, 310 {u32} (high mark),
311. A cape is seven integers: five u8, a u16, a u8.

Control ("game guild <command>"), each sent on the newest connection:
  setup [RANK]          the scripted guild: records of guilds 1 (the player's, full),
                        2 and 3; 283 joining guild 1 at RANK (5 when none); 287; the
                        alliance guild 1 leads with guild 2; three map labels; two
                        invitations; two events; the roster (three members, the player
                        "Ayla Stone" of rank RANK); map 55; the announcement; 310 {5}
  update NAME DISPLAY RANK   300 DISPLAY, 304 RANK, then 301 NAME ("~" a space)
  announce AUTHOR TEXT  306 ("-" empty, "~" a space)
  send ID VALUES        send guild message ID (281..311), one word per field: integers,
                        strings ("-" empty, "~" a space), identifiers as 32 hex digits
  invite                a membership invitation (294, kind 2) from the peer's guild, guild 1
                        sent by the peer, "Other Player"; the client's 189 accepting it is
                        answered 309, then the joining and roster as setup does (rank 3)
  result CODE           the result 309 carries for the next requests (0 after a reset);
                        a refused request gets its 309 and nothing more
  sent                  the client's guild messages received, "ID V1 V2" joined by "|"
                        (identifiers in hex, "~" for a space; "-" for none)
  info                the player's guild as the merchant's guild services left it:
                        "guild=ID name=N tag=T services=S,.. points=P cape=W,.." ("guild=-"
                        when the player is in none)
The merchant's guild services (merchant.py) change the player's guild: a registration
makes guild REGISTERED_GUILD (291 with the name and tag, faction and no cape; 283 joining
it at rank 5; 288; 281 leading its alliance); a service is recorded; a contribution adds
its points to the guild's faction points (293); a cape is the guild's new record (291,
status 40).
Answers that follow a successful 309: 188 inviting "Other Player" as a member (kind 2)
lists the peer at rank 1 (298); 197 sends the announcement back with the player as its
author (306).

Counters: guildreqs (client guild messages received).
"""

import threading

from .msgcodec import Field, BLOB, INT, STRING

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)
GID = Field(BLOB, 16)


def S(chars):
    return Field(STRING, chars, 1)


CAPE = [U1, U1, U1, U1, U1, U2, U1]
CLIENT = {
    186: [U4, S(20)], 187: [U4, S(20)], 188: [U4, S(32), U1], 189: [U4, GID, U1], 190: [U4, GID, U1],
    191: [U4, S(20)], 192: [U4, U2], 193: [U4, S(20)], 194: [U4], 195: [U4], 196: [U4, S(20)],
    197: [U4, S(256)], 198: [U4, U1, S(32)],
}
SERVER = {
    281: [U2, GID, U1, U4], 282: [GID], 283: [U2, GID, U1], 284: [],
    285: [U2, U1, U1, U4, S(32), S(6)] + CAPE, 286: [U4, U1], 287: [], 288: [U1], 289: [U2, U4],
    290: [U4, S(64)],
    291: [U2, GID, S(32), S(6), U1] + CAPE + [U1, U4, U1],
    292: [U2, GID, S(32), S(6), U1, U1] + CAPE + [U1, U4, U4, U4, U4, U1],
    293: [U2, U1, U4], 294: [GID, S(32), S(6), S(20), U4, U4, U1], 295: [GID, U1], 296: [U2, U4],
    297: [U2, U1], 298: [S(20), S(20), S(20), S(64), U4, U4, U4, U4, U1], 299: [S(20)], 300: [S(20)],
    301: [S(20)], 302: [U4, S(64)], 303: [U4, U4], 304: [U1], 305: [U2], 306: [S(256), S(20)],
    307: [U2, U4], 308: [], 309: [U4, U1], 310: [U4], 311: [],
}
COUNTERS = ("guildreqs",)

OWN_GUILD, ALLY_GUILD, OTHER_GUILD = 1, 2, 3
# The own guild's cape, drawn from the game data's first rows, whose art the realm serves
# (compositewriter.py: shape 0's cloth and trim, design 0, emblem 0): cloth colour 8 at
# brightness 8 (blue), design colour 0 at 4 (a dark red), emblem colour 3 at 14 (gold),
# the first trim. The allied guild's emblem (400) is past the game's table.
OWN_CAPE = (8 * 16 + 8, 0 * 16 + 4, 3 * 16 + 14, 0, 0, 0, 1)
IDENTIFIERS = {OWN_GUILD: bytes(range(1, 17)), ALLY_GUILD: bytes([0x22] * 16), OTHER_GUILD: bytes([0x33] * 16)}
REGISTERED_GUILD = 4                            # the guild the merchant registers
IDENTIFIERS[REGISTERED_GUILD] = bytes([0x44] * 15 + [0x45])
INVITING = bytes([0x44] * 16)
PLAYER = "Ayla Stone"
PEER = "Other Player"
GUILD_MAP = 55
INVITE_MEMBER = 2
ONLINE = 1


def _word(field, word):
    if field.kind == STRING:
        return "" if word == "-" else word.replace("~", " ")
    if field.kind == BLOB:
        data = bytes.fromhex(word)
        if len(data) != field.count:
            raise ValueError("an identifier is %d bytes" % field.count)
        return data
    return int(word, 0)


def _text(value):
    if isinstance(value, (bytes, bytearray)):
        return value.hex()
    if isinstance(value, str):
        return value.replace(" ", "~") if value else "-"
    return str(value)


class Guild:
    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.sent = []
            self.result = 0
            # The player's guild: [id, identifier, name, tag, status, cape, faction, points].
            self.own = None
            self.services = set()

    # The merchant's guild services -------------------------------------------------------

    def send_own(self, send):
        guild_id, identifier, name, tag, status, cape, faction, points = self.own
        send(291, [guild_id, identifier, name, tag, status] + list(cape) + [faction, points, 0])

    def register(self, send, name, tag, faction):
        with self.lock:
            self.own = [REGISTERED_GUILD, IDENTIFIERS[REGISTERED_GUILD], name, tag, 10, [0] * 7, faction, 0]
            self.services = set()
        self.send_own(send)
        send(283, [REGISTERED_GUILD, IDENTIFIERS[REGISTERED_GUILD], 5])
        send(288, [5])
        send(281, [REGISTERED_GUILD, IDENTIFIERS[REGISTERED_GUILD], 3, 0])

    def add_service(self, service):
        with self.lock:
            self.services.add(service)

    def contribute(self, send, points):
        with self.lock:
            self.own[7] += points
            guild_id, faction, total = self.own[0], self.own[6], self.own[7]
        send(293, [guild_id, faction, total])

    def set_cape(self, send, cape):
        with self.lock:
            self.own[4] = max(self.own[4], 40)
            self.own[5] = list(cape)
        self.send_own(send)

    def info(self):
        with self.lock:
            if self.own is None:
                return "guild=-"
            return "guild=%d name=%s tag=%s services=%s points=%d cape=%s" % (
                self.own[0], _text(self.own[2]), _text(self.own[3]),
                ",".join(str(v) for v in sorted(self.services)) or "-", self.own[7],
                ",".join(str(v) for v in self.own[5]))

    def message(self, state, conn, message_id, values):
        line = " ".join(_text(v) for v in [message_id] + list(values))
        state.count("guildreqs")
        self.realm.log("game", "guild request: " + line)
        with self.lock:
            self.sent.append(line)
            result = self.result
        send = conn.link.send
        send(309, [values[0], result])
        if result:
            return
        if message_id == 189 and values[1] == IDENTIFIERS[OWN_GUILD] and values[2] == INVITE_MEMBER:
            self.setup(send, 3)
        elif message_id == 188 and values[1] == PEER and values[2] == INVITE_MEMBER:
            send(298, [PEER, PEER, "", "", 0, 0, 0, 0, 1])
        elif message_id == 197:
            send(306, [values[1], PLAYER])

    def setup(self, send, rank):
        with self.lock:
            self.own = [OWN_GUILD, IDENTIFIERS[OWN_GUILD], "Realm Wardens", "WARD", 40, list(OWN_CAPE), 1, 500]
        send(292, [OWN_GUILD, IDENTIFIERS[OWN_GUILD], "Realm Wardens", "WARD", 40, 2] + list(OWN_CAPE)
             + [1, 500, 124, 112, 40, 0])
        send(291, [ALLY_GUILD, IDENTIFIERS[ALLY_GUILD], "Northern Allies", "NORT", 25, 9, 8, 7, 6, 5, 400, 3,
                   1, 300, 0])
        send(291, [OTHER_GUILD, IDENTIFIERS[OTHER_GUILD], "Eastern Rivals", "EAST", 10, 0, 0, 0, 0, 0, 0, 0,
                   0, 50, 2])
        send(283, [OWN_GUILD, IDENTIFIERS[OWN_GUILD], rank])
        send(287, [])
        send(288, [rank])
        send(281, [OWN_GUILD, IDENTIFIERS[OWN_GUILD], 3, 7])
        send(281, [ALLY_GUILD, IDENTIFIERS[ALLY_GUILD], 2, 8])
        for key, kind, name in ((30, 1, "Gate"), (10, 0, "Hall"), (20, 0, "Forge")):
            send(285, [key, key // 10, kind, key * 100, name, "WARD", 1, 2, 3, 4, 5, 600, 7])
        send(286, [99, 3])
        send(294, [INVITING, "Western Guard", "WEST", "Dara Quill", 11, 12, 0])
        send(294, [INVITING, "Western Guard", "WEST", "Dara Quill", 21, 22, 1])
        send(290, [1, "The hall was raised"])
        send(290, [2, "Bran Holt joined"])
        # Each member online (state 1, which the roster names): a state out of the client's
        # table shows no word at all.
        for name, display, member_rank in ((PLAYER, "", rank), ("Bran Holt", "Bran", 3), ("Cora Vale", "Cora", 1)):
            send(298, [name, display, "", "note of " + name, 0, 100 + member_rank, 200, ONLINE, member_rank])
        send(305, [GUILD_MAP])
        send(306, ["Meet at the hall", PLAYER])
        send(310, [5])

    def control(self, state, rest):
        send = state.newest().link.send
        if rest and rest[0] == "setup" and len(rest) <= 2:
            self.setup(send, int(rest[1], 0) if len(rest) == 2 else 5)
            return ""
        if len(rest) == 4 and rest[0] == "update":
            send(300, [_word(SERVER[300][0], rest[2])])
            send(304, [int(rest[3], 0)])
            send(301, [_word(SERVER[301][0], rest[1])])
            return ""
        if rest == ["invite"]:
            send(294, [IDENTIFIERS[OWN_GUILD], "Realm Wardens", "WARD", PEER, 0, 0, INVITE_MEMBER])
            return ""
        if len(rest) == 3 and rest[0] == "announce":
            send(306, [_word(SERVER[306][0], rest[2]), _word(SERVER[306][1], rest[1])])
            return ""
        if len(rest) >= 2 and rest[0] == "send" and int(rest[1], 0) in SERVER:
            message_id = int(rest[1], 0)
            fields = SERVER[message_id]
            if len(rest) - 2 != len(fields):
                raise ValueError("guild send %d: %d values expected" % (message_id, len(fields)))
            send(message_id, [_word(field, word) for field, word in zip(fields, rest[2:])])
            return ""
        if len(rest) == 2 and rest[0] == "result":
            with self.lock:
                self.result = int(rest[1], 0)
            return ""
        if rest == ["sent"]:
            with self.lock:
                return "|".join(self.sent) or "-"
        if rest == ["info"]:
            return self.info()
        raise ValueError("guild setup [RANK] | update NAME DISPLAY RANK | announce AUTHOR TEXT | send ID VALUES"
                         " | invite | result CODE | sent | info")
