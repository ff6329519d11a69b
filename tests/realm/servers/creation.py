"""Character creation on the game server (library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0):
  server 399 (no fields)          creation may begin; sent after the key agreement when
                                  the greeting's second connect value is CREATION_MAP,
                                  or on command
  client 144 (no fields)          the answer to 399: the server then names the player's
                                  agent (character message 160 {kind 64, agent, 0}) and
                                  makes its inventory (327) with an equipment bag (322)
  client 102 {u8 chapter, u8 profession}
                                  answered by 184 {agent, profession, 0, 0} and the
                                  profession's starter items: the old ones removed (353
                                  {0, old}), each new one described with its detail
                                  (357), bagged into its equip slot (321) and added (353
                                  {item, 0})
  client 138 {u8 equip slot, u8 colour}
                                  the slot's item described again with the dye (357) and
                                  changed (351 {item, item}); nothing for an empty slot
  client 145 {name of < 20 characters, 8 bytes: appearance u32, 0}
                                  397 {16-byte character id, name, u16 value, u16-counted
                                  summary bytes (summarywriter.py's packer)} and the
                                  character joins the account's login list; or 400
                                  {code}: NAME_IN_USE for a listed name, NAME_RESERVED
                                  (104) for one of RESERVED
Starter items: item ids from STARTER_ITEM_FIRST up, one per creation equip slot
(STARTER_SLOTS), file ids STARTER_FILES in turn (model files the file server serves).

Control ("game create <command>"):
  open                send 399 on the newest connection
  refuse CODE         answer the next 145 with 400 CODE
  answer KIND         answer the next 145 with a bad 397: long (a 19-character name),
                      empty (no name), big (1024 summary bytes)
  agent ID            name another agent in 184 from now on (the player's stays)
  stray               send 184 for another agent, a removal of an unknown item and a
                      change of an unknown one
  info                "professions=P dyes=D creates=C items=I,..." (I: the items in the
                      equip slots, "-" for none)
"""

import struct
import threading

from . import authsrv, travel
from .msgcodec import Field, BLOB, INT, STRING, ARRAY_COUNT, VAR_BLOB, STRUCT_ARRAY

CREATION_MAP = travel.DEFAULT_MAP   # the map of a play (travel.py) that opens creation
PLAYER_AGENT = 50
INVENTORY = 1
EQUIPMENT_BAG = 10
EQUIPMENT_BAG_TYPE = 2
EQUIP_SLOTS = 9
STARTER_SLOTS = (4, 2, 3, 6, 5, 0, 1)
# The outfit's model: storedwriter.STARTER_ITEM_FILE, whose file carries its icon.
STARTER_FILES = (0x7110,)
STARTER_ITEM_FIRST = 7000
NAME_IN_USE = 25
NAME_RESERVED = 104
RESERVED = ("Realmkeeper",)
CREATED_VALUE = 3
KIND_PLAYER_AGENT = 64

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)
CLIENT = {
    138: [U1, U1],
    144: [],
    145: [Field(STRING, 20, 1), Field(BLOB, 8)],
}
SERVER = {
    321: [U2, U4, U2, U1],
    322: [U2, U1, U1, U2, U1, U4],
    327: [U2, U1],
    351: [U4, U4],
    353: [U4, U4],
    354: [U4, U4, U1, U1, U2, U2, U1, U4, U4],
    357: [U4, U4, U1, U1, U2, U2, U1, U4, U4, U4, U4, Field(STRING, 64, 1), Field(STRUCT_ARRAY, 64), U4],
    397: [Field(BLOB, 16), Field(STRING, 20, 1), U2, Field(ARRAY_COUNT, 1024, 0), Field(VAR_BLOB)],
    399: [],
    400: [U4],
}


# The login server's lists: the account that logged in last is the one creating.
def last_game(realm):
    state = getattr(realm, "auth_state", None)
    return (state.last_game if state else None) or "-"


def listed_characters(realm):
    state = getattr(realm, "auth_state", None)
    if state is None:
        return None
    with state.changed:
        return [list(c) for c in state.characters.get(last_game(realm), [])]


def add_character(realm, name, summary):
    state = getattr(realm, "auth_state", None)
    if state is not None:
        with state.changed:
            state.characters.setdefault(last_game(realm), []).append([name, 0, summary])


class Creation:
    """The creation state of one game server (every connection shares it)."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.professions = 0
            self.dyes = 0
            self.creates = 0
            self.next_item = STARTER_ITEM_FIRST
            self.equipped = {}          # equip slot -> item id
            self.dye_of = {}            # item id -> dye
            self.refusal = None
            self.bad_answer = None
            self.agent = PLAYER_AGENT

    def open(self, conn):
        conn.link.send(399, [])

    def ready(self, conn):
        conn.link.send(160, [KIND_PLAYER_AGENT, PLAYER_AGENT, 0])
        conn.link.send(327, [INVENTORY, 0])
        conn.link.send(322, [INVENTORY, EQUIPMENT_BAG_TYPE, 0, EQUIPMENT_BAG, EQUIP_SLOTS, 0])

    def profession(self, conn, chapter, profession):
        with self.lock:
            self.professions += 1
            agent = self.agent
            old = dict(self.equipped)
            new = {}
            for n, slot in enumerate(STARTER_SLOTS):
                new[slot] = (self.next_item, STARTER_FILES[n % len(STARTER_FILES)])
                self.next_item += 1
            self.equipped = {slot: item for slot, (item, _) in new.items()}
        conn.link.send(184, [agent, profession, 0, 0])
        for item in old.values():
            conn.link.send(353, [0, item])
        for slot, (item, file_id) in sorted(new.items()):
            conn.link.send(357, [item, file_id, 0, 0, 0, 0, 0, 0, 0, item, 1, "", []])
            conn.link.send(321, [INVENTORY, item, EQUIPMENT_BAG, slot])
            conn.link.send(353, [item, 0])
        self.realm.log("game", "creation: chapter %d profession %d dressed" % (chapter, profession))

    def dye(self, conn, slot, colour):
        with self.lock:
            self.dyes += 1
            item = self.equipped.get(slot)
            if item is not None:
                self.dye_of[item] = colour
        if item is None:
            return
        conn.link.send(357, [item, STARTER_FILES[0], 0, 0, colour, 0, 0, 0, 0, item, 1, "", []])
        conn.link.send(351, [item, item])

    def create(self, conn, name, words):
        appearance = struct.unpack_from("<I", words)[0]
        with self.lock:
            self.creates += 1
            refusal, self.refusal = self.refusal, None
            bad, self.bad_answer = self.bad_answer, None
            items = [(item, self.dye_of.get(item, 0), 0) for _, item in sorted(self.equipped.items())][:5]
        listed = listed_characters(self.realm)
        if refusal is None and name in RESERVED:
            refusal = NAME_RESERVED
        if refusal is None and listed is not None and any(c[0] == name for c in listed):
            refusal = NAME_IN_USE
        if refusal is not None:
            conn.link.send(400, [refusal])
            return
        chapter = (appearance >> 30) & 3
        summary = authsrv.summarywriter.pack(authsrv.summarywriter.form(appearance, chapter + 1, items=items, level=1))
        shown = name
        if bad == "long":
            shown = (name * 19)[:19]
        elif bad == "empty":
            shown = ""
        elif bad == "big":
            summary = bytes(range(256)) * 4
        character_id = authsrv.character_id(last_game(self.realm), shown)
        conn.link.send(397, [character_id, shown, CREATED_VALUE, len(summary), summary])
        if bad is None:
            add_character(self.realm, name, summary)

    def control(self, state, rest):
        conn = state.newest()
        if rest == ["open"]:
            self.open(conn)
            return ""
        if len(rest) == 2 and rest[0] == "refuse":
            with self.lock:
                self.refusal = int(rest[1], 0)
            return ""
        if len(rest) == 2 and rest[0] == "answer" and rest[1] in ("long", "empty", "big"):
            with self.lock:
                self.bad_answer = rest[1]
            return ""
        if len(rest) == 2 and rest[0] == "agent":
            with self.lock:
                self.agent = int(rest[1], 0)
            return ""
        if rest == ["stray"]:
            conn.link.send(184, [PLAYER_AGENT + 1, 3, 0, 0])
            conn.link.send(353, [0, 99999])
            conn.link.send(351, [99998, 99998])
            return ""
        if rest == ["info"]:
            with self.lock:
                items = ",".join("%d:%d" % kv for kv in sorted(self.equipped.items())) or "-"
                return "professions=%d dyes=%d creates=%d items=%s" % (self.professions, self.dyes, self.creates,
                                                                       items)
        raise ValueError("create open | refuse CODE | answer long|empty|big | agent ID | stray | info")
