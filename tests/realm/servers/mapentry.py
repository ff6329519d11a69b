"""Entering a map on the game server (library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0):
  server 425 {u32 player id, u16 map id, u8 map kind, u32 district, u8 district language,
             u8 observer, u32 map file id, 2 f32 spawn point, u16 plane, u8 facing, u8 load
             value, character name of < 20 characters, 8 bytes: the server's time, a
             little-endian count of 100 ns since 1601}: enter the map and load it
  server 414 {u32 player id, u16 map id, u8 kind, u32 district, u8 language, u8 observer}
  server 398 (no fields): entered without a report
  client 152 {u8 language, u8 language}: ready (143, no fields, after 398)
  client 146 (no fields): the map could not be loaded
  server 172 (character message, no fields): the map's state is reset
  server 432 {u32 value}: the map's value; from it on the client announces the files
             items need as they arrive (missionctx.py sends it on command too)

A play: a connection whose greeting's connection value is one the login server's map
answer gave (travel.py; the creation map opens creation instead). The map is the
greeting's map id, PLAY_MAP for map 0 (the server's choice). The server
enters the player at once (414: player PLAYER_ID, the map as an outpost, district
DISTRICT, language 0); the client's ready message (152, or 143) gets the map's type 0
manifest (manifest.py: the content bases of the file servers' map file and of every file
its dependency lists name, and the world-map chunks the compass reads there,
compassflags.chunk_files), and the client's 142 the map entry with load (425: the map
file, the spawn point and facing of the map's first start point, mapwriter.CLIENT_POINTS0,
the character the login server played last, the time now), the map reset 172, on
which the client shows the game, and the map's value (432, MAP_VALUE) before the first
entry's inventory (items.py), so that an icon drawn before its item's file arrived is
drawn again once it has.

Control ("game map <command>"):
  drop N        the next N plays are closed by the server where their 425 would go out
                (the client loses its connection while it loads)
  enter PLAYER MAP KIND OBSERVER
                send 414 on the newest connection (district DISTRICT, language 0)
  load PLAYER MAP KIND FILE FACING NAME
                send 425 on the newest connection: the spawn point of the map's first
                start, plane 0, load value 0, the time now ("-" for no name)
  entered       send 398 on the newest connection
  kind KIND     the kind later plays enter the map as (414 and 425): 0 an outpost (the
                default, again after a reset), 1 a game map (where a skill bar's click
                uses the skill: the fight of the walk)
  info          "plays=P entries=E ready=R reports=T notloaded=N languages=A,B" (T: 143s;
                A,B: the last 152, "-" before one)

An observe request the realm lets in (missiongames.py) makes the next play an observer's:
it enters the map as a game map with the observer flag (414 and 425), and the game's team
table (434, 433, 435) and 474 (the parties are all there) follow its map entry.
"""

import struct
import threading
import time

from . import compassflags, filesrv, manifest, missiongames
from .msgcodec import Field, BLOB, DWORD_X2, INT, STRING

import mapwriter

MISSIONS = 877
PLAY_MAP = 148                      # an outpost of the first chapter
MAP_KIND = 0                        # an outpost
GAME_KIND = 1                       # a game map (an observer's)
PARTIES_KNOWN = 474                 # the observed game's parties are all there
PLAYER_ID = 1
DISTRICT = 1
MAP_VALUE = 0
FILETIME_1970 = 116444736000000000

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)
CLIENT = {
    143: [],
    146: [],
    152: [U1, U1],
}
SERVER = {
    398: [],
    432: [U4],
    414: [U4, U2, U1, U4, U1, U1],
    425: [U4, U2, U1, U4, U1, U1, U4, Field(DWORD_X2), U2, U1, U1, Field(STRING, 20, 1), Field(BLOB, 8)],
}


def map_of(map_value):
    """The map a play's greeting names (travel.is_play): 0 is the server's choice."""
    return map_value if map_value != 0 else PLAY_MAP


def id_of_path(name):
    """The archive file id an id path names (mapwriter.id_path, any stream)."""
    return (ord(name[1]) - mapwriter.ID_PATH_BASE) * mapwriter.ID_PATH_RANGE + ord(name[0]) - mapwriter.ID_PATH_BASE + 1


def map_files(realm):
    """The map file id of the file servers' catalogue, and the files its dependency lists
    name, in order."""
    map_file = realm.files_state.catalogue.file_id(filesrv.MAP_BASE)
    data = realm.files_state.catalogue.map_file(map_file)
    named = []
    for chunk_id, chunk in data.chunks:
        if (chunk_id >> 24) & 0xF != mapwriter.DEPENDENCIES:
            continue
        for name in mapwriter.read_dependency_list(chunk) or ():
            file_id = id_of_path(name)
            if file_id not in named:
                named.append(file_id)
    return map_file, sorted(named)


def real_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def played_name(realm):
    state = getattr(realm, "auth_state", None)
    played = state.info.get("play", "-") if state else "-"
    return played.split("/")[0] if played != "-" else ""


def played_appearance(realm, default):
    """The appearance word of the character the login server played (its summary's word at
    byte 8), or default when none was played or its summary is too short."""
    state = getattr(realm, "auth_state", None)
    played = state.info.get("play", "-") if state else "-"
    try:
        summary = bytes.fromhex(played.split("/", 1)[1]) if "/" in played else b""
    except ValueError:
        summary = b""
    return struct.unpack_from("<I", summary, 8)[0] if len(summary) >= 12 else default


class MapEntry:
    """The map entries of one game server (every connection shares it)."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.plays = 0
            self.entries = 0
            self.ready = 0
            self.reports = 0
            self.not_loaded = 0
            self.languages = None
            self.drops = 0
            self.kind = MAP_KIND
            self.observer_next = False

    def observe_next(self):
        """The next play enters as an observer of the realm's game."""
        with self.lock:
            self.observer_next = True

    def open(self, conn, map_value):
        """A play begins: the map entry without load (414) names the map and its kind."""
        conn.map_id = map_of(map_value)
        with self.lock:
            self.plays += 1
        self.realm.log("game", "play: map %d" % conn.map_id)
        with self.lock:
            kind = self.kind
            conn.observer, self.observer_next = self.observer_next, False
        if conn.observer:
            kind = GAME_KIND
        conn.link.send(414, [PLAYER_ID, conn.map_id, kind, DISTRICT, 0, int(conn.observer)])

    def message(self, conn, message_id, values):
        """152 or 143 (the client is ready): the map's manifest; 146 counted."""
        with self.lock:
            if message_id == 152:
                self.ready += 1
                self.languages = tuple(values)
            elif message_id == 143:
                self.reports += 1
            elif message_id == 146:
                self.not_loaded += 1
        if message_id in (152, 143) and getattr(conn, "map_id", None) is not None:
            map_file, named = map_files(self.realm)
            bases = sorted({filesrv.base_of(file_id) for file_id in [map_file] + named}
                           | set(compassflags.chunk_files(conn.map_id)))
            manifest.send_manifest(conn, manifest.TYPE_ENTER, conn.map_id, 1, bases)

    def manifest_done(self, conn):
        """The client has the map's files (142): the map entry with load (425), the map
        reset (172) and the map's value (432), unless told to drop the connection; False
        to close it."""
        if getattr(conn, "map_id", None) is None:
            return True
        with self.lock:
            drop = self.drops > 0
            if drop:
                self.drops -= 1
            kind = self.kind
        observer = getattr(conn, "observer", False)
        if observer:
            kind = GAME_KIND
        if drop:
            self.realm.log("game", "play: dropped before the map entry")
            return False
        map_file, _ = map_files(self.realm)
        facing = mapwriter.CLIENT_POINTS0[0][2]
        self.send_load(conn, [PLAYER_ID, conn.map_id, kind, map_file, facing, played_name(self.realm)], observer)
        conn.link.send(172, [])
        conn.link.send(432, [MAP_VALUE])
        if observer:
            missiongames.send_parties(conn.link)
            conn.link.send(PARTIES_KNOWN, [])
        with self.lock:
            self.entries += 1
        return True

    @staticmethod
    def send_load(conn, values, observer=False):
        """425 of [player, map, kind, map file, facing, name] at the map's first start."""
        player, map_id, kind, map_file, facing, name = values
        x, y = mapwriter.CLIENT_POINTS0[0][:2]
        now = int(time.time() * 10000000) + FILETIME_1970
        conn.link.send(425, [player, map_id, kind, DISTRICT, 0, int(observer), map_file, (real_bits(float(x)), real_bits(float(y))),
                             0, facing & 0xFF, 0, name, struct.pack("<Q", now)])

    def control(self, state, rest):
        if len(rest) == 5 and rest[0] == "enter":
            state.newest().link.send(414, [int(rest[1], 0), int(rest[2], 0), int(rest[3], 0), DISTRICT, 0,
                                           int(rest[4], 0)])
            return ""
        if len(rest) == 7 and rest[0] == "load":
            self.send_load(state.newest(), [int(v, 0) for v in rest[1:6]] + ["" if rest[6] == "-" else rest[6]])
            return ""
        if rest == ["entered"]:
            state.newest().link.send(398, [])
            return ""
        if len(rest) == 2 and rest[0] == "drop":
            with self.lock:
                self.drops = int(rest[1], 0)
            return ""
        if len(rest) == 2 and rest[0] == "kind" and rest[1] in ("0", "1"):
            with self.lock:
                self.kind = int(rest[1])
            return ""
        if rest == ["info"]:
            with self.lock:
                languages = "%d,%d" % self.languages if self.languages else "-"
                return "plays=%d entries=%d ready=%d reports=%d notloaded=%d languages=%s" % (
                    self.plays, self.entries, self.ready, self.reports, self.not_loaded, languages)
        raise ValueError("map enter PLAYER MAP KIND OBSERVER | load PLAYER MAP KIND FILE FACING NAME | entered"
                         " | drop N | kind 0|1 | info")
