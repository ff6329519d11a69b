"""The quest log and the explored area on the game server (library module of gamesrv.py,
no start()): a small scripted quest log, and explored areas drawn from a seed and sent in
the compressed form the client decodes, by this module's own encoder.

The realm's rule, on the client's character messages (game channel 0):
  19 {quest}    a quest of the realm's log is described: 76 {quest, desc, desc2}
  18 {quest}    a quest of the realm's log is abandoned: it leaves the log, 82 {quest}
Quests the realm does not hold get no answer. The active-quest requests, 22 {quest,
need marker} and 20 (none active), are recorded in order.

The explored area's form: one band per 16 rows, each a u16 byte length and then runs
that alternate between clear and set cells, starting with clear. A run's length is
written as bytes of 255 followed by one byte below 255, their sum the length; the first
run of a band is written as its length, every later one (never empty) as its length
less one. The bands cover every cell, so the decoded area is exactly the drawn one.

Control ("game quests <command>"):
  add QUEST NAME X,Y MAP  73 {quest, (x, y), plane 0, map, flags 0, NAME, "ob", "ex", 1}
                          ("~" for a space in NAME); the quest joins the realm's log,
                          described as "desc QUEST" and "more QUEST"
  area W H SEED           an area of W x H cells (W a multiple of 32, H of 16) explored
                          in rectangles drawn by SEED: 139 {W, H, bytes}, then 138 with
                          at most 64 words a message; answers the cells as hex, bit
                          (x + y W) of the bytes least significant first
  info                    "quests=Q,Q.. described=N abandoned=N" ("-" for no quests)
  log QUEST FLAGS NAME AREA GIVER MAP
                          80 {quest, FLAGS, NAME, AREA, GIVER, MAP}: a quest without a
                          marker, its texts the realm's strings by id ("-" none); it is
                          described (19) in coded texts: DESCRIPTION and OBJECTIVES below
  activate QUEST X,Y MAP  83 {quest, (x, y), plane 0, MAP}: the quest's marker, and the
                          quest made active
  mission ID FLAGS NAME   188 {ID, FLAGS, NAME} ("~" for a space), a quest-log mission
  mission-done ID         189 {ID}
  mission-name ID NAME    190 {ID, NAME}
  requests                the active-quest requests since the reset: "22:Q" and "20",
                          comma-separated ("-" for none)
"""

import random
import struct
import threading

from . import chatpeer
from . import itemnames

BAND_ROWS = 16
CHUNK_WORDS = 64
# What a quest of the "log" command says of itself when described: the objectives carry
# the task tokens, the first step done.
DESCRIPTION = "Help the warden before nightfall."
OBJECTIVES = "{sc}Speak with the warden{s}Bring the supplies to the east gate"


def text_field(word):
    """A string field of the realm's strings by id, "" for "-"."""
    return "" if word == "-" else itemnames.coded_id(int(word, 0))


def put_length(out, length):
    while length >= 255:
        out.append(255)
        length -= 255
    out.append(length)


def encode_area(width, height, cells):
    """The compressed bytes of an area whose set cells are cells[x + y * width]."""
    data = bytearray()
    for band in range(height // BAND_ROWS):
        start = band * BAND_ROWS * width
        band_cells = cells[start:start + BAND_ROWS * width]
        runs = []
        value, length = False, 0
        for cell in band_cells:
            if cell == value:
                length += 1
            else:
                runs.append(length)
                value, length = cell, 1
        runs.append(length)
        body = bytearray()
        for index, run in enumerate(runs):
            put_length(body, run if index == 0 else run - 1)
        if len(body) > 0xFFFF:
            raise ValueError("area: a band does not fit a u16 length")
        data += struct.pack("<H", len(body)) + body
    return bytes(data)


def draw_area(width, height, seed):
    """Cells explored in a few rectangles, as a list of booleans."""
    rng = random.Random(seed)
    cells = [False] * (width * height)
    for _ in range(rng.randint(1, 12)):
        x0, y0 = rng.randrange(width), rng.randrange(height)
        x1, y1 = min(width, x0 + rng.randint(1, 80)), min(height, y0 + rng.randint(1, 40))
        for y in range(y0, y1):
            for x in range(x0, x1):
                cells[x + y * width] = True
    return cells


def cells_hex(cells):
    data = bytearray((len(cells) + 7) // 8)
    for bit, cell in enumerate(cells):
        if cell:
            data[bit // 8] |= 1 << (bit % 8)
    return data.hex()


class Quests:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.quests = set()
            self.coded = set()         # quests described in coded texts
            self.described = 0
            self.abandoned = 0
            self.requests = []

    def control(self, state, rest):
        if len(rest) == 5 and rest[0] == "add":
            quest, name, xy, map_id = int(rest[1], 0), rest[2].replace("~", " "), rest[3], int(rest[4], 0)
            x, y = (float(word) for word in xy.split(","))
            with self.lock:
                self.quests.add(quest)
            point = tuple(struct.unpack("<I", struct.pack("<f", v))[0] for v in (x, y))
            state.newest().link.send(73, [quest, point, 0, map_id, 0, name, "ob", "ex", 1])
            return ""
        if len(rest) == 4 and rest[0] == "area":
            width, height, seed = (int(word, 0) for word in rest[1:])
            if width % 32 or height % BAND_ROWS or not 0 < width * height <= 1 << 20:
                raise ValueError("area W H SEED: W a multiple of 32, H of 16, at most 2^20 cells")
            cells = draw_area(width, height, seed)
            data = encode_area(width, height, cells)
            link = state.newest().link
            link.send(139, [width, height, len(data)])
            padded = data + b"\0" * (-len(data) % 4)
            words = struct.unpack("<%dI" % (len(padded) // 4), padded)
            for at in range(0, len(words), CHUNK_WORDS):
                chunk = words[at:at + CHUNK_WORDS]
                link.send(138, [len(chunk), struct.pack("<%dI" % len(chunk), *chunk)])
            return cells_hex(cells)
        if len(rest) == 7 and rest[0] == "log":
            quest, flags, map_id = int(rest[1], 0), int(rest[2], 0), int(rest[6], 0)
            if not (0 <= quest <= 0xFFFFFFFF and 0 <= flags <= 0xFFFFFFFF and 0 <= map_id <= 0xFFFF):
                raise ValueError("log: QUEST and FLAGS fit a u32, MAP a u16")
            with self.lock:
                self.quests.add(quest)
                self.coded.add(quest)
            state.newest().link.send(80, [quest, flags] + [text_field(word) for word in rest[3:6]] + [map_id])
            return ""
        if len(rest) == 4 and rest[0] == "activate":
            x, y = (float(word) for word in rest[2].split(","))
            point = tuple(struct.unpack("<I", struct.pack("<f", v))[0] for v in (x, y))
            state.newest().link.send(83, [int(rest[1], 0), point, 0, int(rest[3], 0)])
            return ""
        if len(rest) == 4 and rest[0] == "mission":
            state.newest().link.send(188, [int(rest[1], 0), int(rest[2], 0), chatpeer.literal(rest[3].replace("~", " "))])
            return ""
        if len(rest) == 2 and rest[0] == "mission-done":
            state.newest().link.send(189, [int(rest[1], 0)])
            return ""
        if len(rest) == 3 and rest[0] == "mission-name":
            state.newest().link.send(190, [int(rest[1], 0), chatpeer.literal(rest[2].replace("~", " "))])
            return ""
        if rest == ["requests"]:
            with self.lock:
                return ",".join(self.requests) or "-"
        if rest == ["info"]:
            with self.lock:
                quests = ",".join(str(q) for q in sorted(self.quests)) or "-"
                return "quests=%s described=%d abandoned=%d" % (quests, self.described, self.abandoned)
        return None

    def answer(self, conn, message_id, values):
        if message_id in (20, 22):
            with self.lock:
                self.requests.append("20" if message_id == 20 else "22:%d" % values[0])
            return
        if message_id not in (18, 19):
            return
        quest = values[0]
        with self.lock:
            if quest not in self.quests:
                return
            coded = quest in self.coded
            if message_id == 19:
                self.described += 1
            else:
                self.quests.discard(quest)
                self.coded.discard(quest)
                self.abandoned += 1
        if message_id == 19 and coded:
            conn.link.send(76, [quest, chatpeer.literal(DESCRIPTION), chatpeer.literal(OBJECTIVES)])
        elif message_id == 19:
            conn.link.send(76, [quest, "desc %d" % quest, "more %d" % quest])
        else:
            conn.link.send(82, [quest])
