"""Travel between game servers (library module of authsrv.py and gamesrv.py, no start()).

The wire, as the protocol describes it:
  login 41, 37 (map request) -> 9 {serial, connection value, map id, 24-byte server
             block (the game server's socket address), key}, or 3 {serial, code}
  game greeting: u32 kind, u32 build, u32 1, u32 connection value, u32 map id, u32 key,
             16-byte account id, 16-byte character id, u32 guild value, u32 extra value
  game server 426 (move) {24-byte server block, u32 connection value, s8 territory, u16 map
             id, u8 map-type flag, u32 key}: connect to that server for that map
  game server 406 (redirect) {u16 map id}: ask the login server for that map again
  game server 11 {u32 reason} ("game send 11 REASON"): the connection ends; 7 is a lost one

A play: the login server's answer names a real map of the fixtures (a request for map 0,
the server's choice, gets PLAY_MAP; the default request, game type 11, gets DEFAULT_MAP,
character creation's) and a connection value of the game type + PLAY_STEP;
the game server takes a greeting whose connection value is PLAY_STEP or more as a play of
the greeting's map (mapentry.py), the creation map as character creation (creation.py).

Login control ("auth travel <command>"):
  reply CODE...  the next map requests are answered with these codes in turn (0: the
                 game server; others: message 3 with the code; 1 is the cancel code)
  info           "replies=N codes=C,..." (the codes still queued, "-" for none)

Game control ("game travel <command>"):
  move MAP FLAG TERRITORY   send 426 on the newest connection naming this game server,
                            connection value PLAY_STEP + 1, key MOVE_KEY
  redirect MAP              send 406 on the newest connection
  expect                    the next play must greet with the last play's connection
                            value, map, key and character id (a reconnect): counted as
                            "rejoins", else a fault
  info                      "plays=P last=VALUE/MAP/KEY/CHARACTER moves=M redirects=R"
Counters: "rejoins", "moves", "redirects".
"""

import struct
import threading

from .mapentry import MISSIONS, PLAY_MAP
from .msgcodec import Field, BLOB, INT

PLAY_STEP = 1000                  # connection values from PLAY_STEP on: plays the login server gave
MAP_VALUE = 77                    # the key the login server's answers carry
MOVE_KEY = 0x4D4F5645             # the key of a move's connection
GAME_TYPE_DEFAULT = 11            # the default request's (login message 41 with map 0)
DEFAULT_MAP = 449                 # the default request's map: character creation opens there
COUNTERS = ("rejoins", "moves", "redirects")

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)
SERVER = {
    406: [U2],
    426: [Field(BLOB, 24), U4, U1, U2, U1, U4],
}
GREETING = struct.Struct("<6I16s16s2I")


def exe_addr(host, port):
    """The client's 24-byte socket address."""
    return struct.pack("<H", 2) + struct.pack(">H", port) + bytes(int(octet) for octet in host.split(".")) + bytes(16)


def is_play(connection_value, map_id):
    return connection_value >= PLAY_STEP and map_id < MISSIONS


class LoginMaps:
    """The login server's answers to map requests."""

    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.codes = []
            self.replies = 0

    def answer(self, game_type, map_id):
        """(code, connection value, map id) of the next answer."""
        with self.lock:
            self.replies += 1
            code = self.codes.pop(0) if self.codes else 0
        chosen = DEFAULT_MAP if game_type == GAME_TYPE_DEFAULT else PLAY_MAP
        return code, (game_type + PLAY_STEP) & 0xFFFFFFFF, map_id or chosen

    def control(self, rest):
        if len(rest) >= 2 and rest[0] == "reply":
            codes = [int(word, 0) & 0xFFFFFFFF for word in rest[1:]]
            with self.lock:
                self.codes = codes
            return ""
        if rest == ["info"]:
            with self.lock:
                return "replies=%d codes=%s" % (self.replies, ",".join(map(str, self.codes)) or "-")
        raise ValueError("travel reply CODE... | info")


class GameTravel:
    """The game server's side: plays greeted, moves and redirects ordered."""

    def __init__(self, realm, host, port):
        self.realm = realm
        self.block = exe_addr(host, port)
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.plays = 0
            self.last = None
            self.expect = False

    def greeting(self, state, greeting):
        """A greeting arrived: a play is remembered, a reconnect checked."""
        _, _, _, value, map_id, key, _, character, _, _ = GREETING.unpack_from(greeting)
        if not is_play(value, map_id):
            return
        play = (value, map_id, key, character.hex())
        with self.lock:
            self.plays += 1
            expected, self.expect = self.last if self.expect else None, False
            self.last = play
        if expected is None:
            return
        if play == expected:
            state.count("rejoins")
        else:
            state.fault("reconnect greeting %s/%d/%d/%s, the last play's %s/%d/%d/%s" % (play + expected))

    def move(self, state, conn, map_id, flag, territory):
        """426 on conn: connect to this server for map_id."""
        conn.link.send(426, [self.block, PLAY_STEP + 1, territory & 0xFF, map_id, flag, MOVE_KEY])
        state.count("moves")

    def control(self, state, rest):
        if len(rest) == 4 and rest[0] == "move":
            map_id, flag, territory = (int(word, 0) for word in rest[1:])
            self.move(state, state.newest(), map_id, flag, territory)
            return ""
        if len(rest) == 2 and rest[0] == "redirect":
            state.newest().link.send(406, [int(rest[1], 0)])
            state.count("redirects")
            return ""
        if rest == ["expect"]:
            with self.lock:
                self.expect = True
            return ""
        if rest == ["info"]:
            with self.lock:
                last = "%d/%d/%d/%s" % self.last if self.last else "-"
                plays = self.plays
            with state.changed:
                moves, redirects = state.counts["moves"], state.counts["redirects"]
            return "plays=%d last=%s moves=%d redirects=%d" % (plays, last, moves, redirects)
        raise ValueError("travel move MAP FLAG TERRITORY | redirect MAP | expect | info")
