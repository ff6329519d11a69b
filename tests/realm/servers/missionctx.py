"""The mission client's small server messages and its reports (library module of
gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0):
  server 371 {u8 flags}           the player's flags: 1, 2 privileged, 4 game master
  server 386 {character name of < 20 characters}
  server 437 {u32 district}       the district of the current map instance
  server 432 {u32 value}          the map's value
  server 393 {name of < 128 characters, u32 value}    a configuration number (table one)
  server 395 {name of < 128 characters, u32 value}    a configuration number (table two)
  server 394 {name of < 128 characters, text of < 256 characters}
                                  a configuration text
  server 410 {u32 map file id, 2 f32 spawn point, u16 plane, u8 facing, u8 load value,
             8 bytes: the server's time, a little-endian count of 100 ns since 1601}
                                  reload the map
  client 151 {16 bytes}           the map was reloaded: the connection's id, the character
                                  id the connection's greeting carried
  client 147 {u16 feat, u8 page}, 148 {u32 game key}, 150 (no fields), 155 {u8 language},
  156 {u8 language}, 157 {u32 tournament, u16 round, u8 value}: read and counted

Every client message 142-157 of a connection is counted (gamesrv.py's counters m142 ..
m157), whichever module of the server answers it.

Control ("game mission <command>"), each sent on the newest connection:
  flags F             371
  name NAME           386 ("-" for an empty name)
  district D          437
  value V             432
  config 393|395 NAME VALUE
  config 394 NAME TEXT    ("-" for an empty text)
  reload FILE FACING  410: spawn point (1.5, -2.5), plane 0, load value 0, the time now
  info                "reports=N matched=M languages=A,B" (151s received and those whose
                      id is the greeting's character id; the last 155 and 156, "-" before
                      one)
A 151 whose id is not the greeting's character id is a fault.
"""

import struct
import threading
import time

from .msgcodec import Field, BLOB, DWORD_X2, INT, STRING

FILETIME_1970 = 116444736000000000
GREETING_CHARACTER_AT = 40          # six words, then the account id, then the character id
ID_BYTES = 16
RELOAD_SPAWN = (1.5, -2.5)
NAME_CHARS = 20
CONFIG_NAME_CHARS = 128
CONFIG_TEXT_CHARS = 256

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)
CLIENT = {
    147: [U2, U1],
    148: [U4],
    150: [],
    151: [Field(BLOB, ID_BYTES)],
    155: [U1],
    156: [U1],
    157: [U4, U2, U1],
}
SERVER = {
    371: [U1],
    386: [Field(STRING, NAME_CHARS, 1)],
    393: [Field(STRING, CONFIG_NAME_CHARS, 1), U4],
    394: [Field(STRING, CONFIG_NAME_CHARS, 1), Field(STRING, CONFIG_TEXT_CHARS, 1)],
    395: [Field(STRING, CONFIG_NAME_CHARS, 1), U4],
    410: [U4, Field(DWORD_X2), U2, U1, U1, Field(BLOB, 8)],
    432: [U4],
    437: [U4],
}
# The client messages of the mission client, each counted as "m<id>".
COUNTED = tuple(m for m in range(142, 158) if m != 149)
COUNTERS = tuple("m%d" % m for m in COUNTED)


def character_id(greeting):
    """The character id a connection's 64-byte greeting carries."""
    return bytes(greeting[GREETING_CHARACTER_AT:GREETING_CHARACTER_AT + ID_BYTES])


def real_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def text(word):
    return "" if word == "-" else word


class MissionContext:
    """The small messages of one game server (every connection shares it)."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.reports = 0
            self.matched = 0
            self.languages = {}

    def message(self, state, conn, message_id, values):
        """151 checked against the greeting; 155 and 156 remembered."""
        if message_id == 151:
            expected = getattr(conn, "character_id", None)
            with self.lock:
                self.reports += 1
                if values[0] == expected:
                    self.matched += 1
            if values[0] != expected:
                state.fault("151 with id %s, the greeting's %s" % (
                    bytes(values[0]).hex(), expected.hex() if expected is not None else "-"))
        elif message_id in (155, 156):
            with self.lock:
                self.languages[message_id] = values[0]

    def control(self, state, rest):
        link = state.newest().link
        if len(rest) == 2 and rest[0] == "flags":
            link.send(371, [int(rest[1], 0)])
            return ""
        if len(rest) == 2 and rest[0] == "name":
            link.send(386, [text(rest[1])])
            return ""
        if len(rest) == 2 and rest[0] in ("district", "value"):
            link.send(437 if rest[0] == "district" else 432, [int(rest[1], 0) & 0xFFFFFFFF])
            return ""
        if len(rest) == 4 and rest[0] == "config" and rest[1] in ("393", "394", "395"):
            message_id = int(rest[1])
            value = text(rest[3]) if message_id == 394 else int(rest[3], 0) & 0xFFFFFFFF
            link.send(message_id, [rest[2], value])
            return ""
        if len(rest) == 3 and rest[0] == "reload":
            now = int(time.time() * 10000000) + FILETIME_1970
            spawn = tuple(real_bits(v) for v in RELOAD_SPAWN)
            link.send(410, [int(rest[1], 0), spawn, 0, int(rest[2], 0) & 0xFF, 0, struct.pack("<Q", now)])
            return ""
        if rest == ["info"]:
            with self.lock:
                languages = ",".join(str(self.languages[m]) if m in self.languages else "-" for m in (155, 156))
                return "reports=%d matched=%d languages=%s" % (self.reports, self.matched, languages)
        raise ValueError("mission flags F | name NAME | district D | value V | config 393|395 NAME VALUE"
                         " | config 394 NAME TEXT | reload FILE FACING | info")
