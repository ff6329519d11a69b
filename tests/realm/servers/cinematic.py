"""Cinematic scenes on the game server (library module of gamesrv.py, no start()), and the
realm's own encoder of scene scripts and model of the scene camera (used by the tests'
generator too, tests/vd/cinematic/gen_cinematic.py).

The wire, as the protocol describes it (game channel 0). Client message 105 (no fields):
the skip request. Server messages:
  256 (no fields)                  stop the scene now
  257 {u8 votes, u8 needed}        skip votes
  258 {u8 group}                   start a group of the script
  259 {u8 no skip}                 begin a scene without a script
  260 {u32 token, u16 agent, text of < 80 characters}   name a character token
  261 (no fields)                  begin the received script
  262 {u16 count <= 1024, count bytes}   a chunk of script data; count 0 ends the data
  263 (no fields)                  finish once the scheduled statements have run
and 416 {u16 cue}: a music cue of the game data's table (0..22).

A script: one byte, the loop-id flag, then records. A record is its statement number (a
byte) and the statement's fields; every statement but 8 and 9 starts with a loop id (a
byte, present only when the flag is non-zero), a group (a byte) and a time (u32 ms).
Widths: b a byte, h u16, w u32 (s16 and s8 angles in degrees ride in h and b), s a text:
UTF-16LE units up to and including a 0 unit.

Control ("game cine <command>"), each sent on the newest connection:
  script NAME [CHUNK]     send the library script NAME (SCRIPTS) in 262 chunks of CHUNK
                          bytes (at most 1024, the default), then 262 with count 0
  chunks NAME N ...       send the library script NAME in 262 chunks of the sizes given
                          (their sum the script's length), then 262 with count 0
  data HEX                send one 262 chunk of those bytes (no end)
  end                     send 262 with count 0
  token T AGENT NAME      send 260 (NAME as text, "_" a space)
  begin | stop | finish   send 261, 256 or 263
  empty NOSKIP            send 259
  group G                 send 258
  votes V N               send 257
  music CUE               send 416
  skips                   the skip requests (105) received since the last reset
Counters: skips.
"""

import math
import struct
import threading

from .msgcodec import Field, INT, STRING, ARRAY_COUNT, VAR_BLOB

CHUNK_MAX = 1024
CLIENT = {105: []}
SERVER = {
    256: [],
    257: [Field(INT, 1), Field(INT, 1)],
    258: [Field(INT, 1)],
    259: [Field(INT, 1)],
    260: [Field(INT, 4), Field(INT, 2), Field(STRING, 80, 1)],
    261: [],
    262: [Field(ARRAY_COUNT, CHUNK_MAX), Field(VAR_BLOB)],
    263: [],
    416: [Field(INT, 2)],
}
COUNTERS = ("skips",)

# The statements' fields after the head, by number (widths as above).
STATEMENTS = {
    1: "w", 8: "bwww", 9: "bww", 10: "h", 11: "h", 12: "hb", 13: "bbh", 14: "wb", 15: "wwb", 16: "wb", 17: "wwb",
    18: "wb", 19: "wwb", 20: "hhh", 21: "bw", 22: "bbw", 23: "hhbb", 24: "b", 25: "bb", 26: "b", 27: "w", 28: "",
    29: "bb", 30: "bb", 31: "bbb", 32: "b", 33: "b", 34: "sb", 37: "wbh", 40: "ws", 41: "wss", 44: "wb", 50: "ww",
    51: "ww", 52: "www", 53: "www", 54: "w", 55: "ww", 56: "ww", 57: "wwb", 58: "ww", 76: "ssh", 82: "h", 83: "b",
    84: "bb", 85: "h", 86: "bbb", 89: "b", 90: "b",
}
UNTIMED = (8, 9)


def _field(width, value):
    if width == "b":
        return struct.pack("<B", value & 0xFF)
    if width == "h":
        return struct.pack("<H", value & 0xFFFF)
    if width == "w":
        return struct.pack("<I", value & 0xFFFFFFFF)
    if width == "s":
        return value.encode("utf-16-le") + b"\0\0"
    raise ValueError("width " + width)


def record(statement, *fields, group=0, ms=0, loop=0):
    """One record: (statement, fields, group, ms, loop)."""
    if len(fields) != len(STATEMENTS[statement]):
        raise ValueError("statement %d takes %d fields" % (statement, len(STATEMENTS[statement])))
    return (statement, fields, group, ms, loop)


def encode(records, loop_ids=False):
    """A script's bytes: the loop-id flag, then each record."""
    out = bytearray([1 if loop_ids else 0])
    for statement, fields, group, ms, loop in records:
        out.append(statement)
        if statement not in UNTIMED:
            if loop_ids:
                out.append(loop)
            out.append(group)
            out += struct.pack("<I", ms)
        for width, value in zip(STATEMENTS[statement], fields):
            out += _field(width, value)
    return bytes(out)


# Scene camera model -------------------------------------------------------
# The camera orbits its look-at at a distance, a yaw and a pitch (radians); keys move
# them from key to key, easing as their motion byte says. Positions are z-down.
DEFAULT_FOV = 1.308997


def wrap(radians):
    radians = math.fmod(radians, 2 * math.pi)
    if radians > math.pi:
        radians -= 2 * math.pi
    elif radians < -math.pi:
        radians += 2 * math.pi
    return radians


def ease(motion, f):
    kind = (motion >> 3) & 3
    if kind == 1:
        return f ** 3
    if kind >= 2:
        return f ** 0.333
    return f


def angle_path(start, keys):
    """Keys [(seconds, distance, yaw degrees, pitch degrees, motion)] of one group started
    at 0 from the start angle (distance, yaw, pitch radians): a function of time giving
    (distance, yaw, pitch)."""
    prepared = [(0.0, start[0], start[1], start[2], 0)]
    for t, d, yaw, pitch, motion in keys:
        prepared.append((t, float(d), wrap(math.radians(yaw)), wrap(math.radians(pitch)), motion))
    # Each moving key's yaw placed for its turn from the key before it.
    for i in range(1, len(prepared)):
        t, d, yaw, pitch, motion = prepared[i]
        if not motion:
            continue
        before = wrap(prepared[i - 1][2])
        direction = motion & 6
        if not direction:
            diff = yaw - before
            direction = 2 if (-math.pi <= diff <= 0 or diff > math.pi) else 4
        if direction != 2 and yaw < before:
            yaw += 2 * math.pi
        elif direction == 2 and yaw > before:
            yaw -= 2 * math.pi
        prepared[i] = (t, d, yaw, pitch, motion)

    def at(time):
        current = 0
        while current + 1 < len(prepared) and prepared[current + 1][0] <= time:
            current += 1
        t1, d1, y1, p1, _ = prepared[current]
        if current + 1 < len(prepared) and prepared[current + 1][4]:
            # A pair is turned from its first key's yaw in -pi..pi.
            y1 = wrap(y1)
            t2, d2, y2, p2, motion = prepared[current + 1]
            f = 1.0 if t2 <= t1 else min(max((time - t1) / (t2 - t1), 0.0), 1.0)
            f = ease(motion, f)
            return d1 + (d2 - d1) * f, y1 + (y2 - y1) * f, p1 + (p2 - p1) * f
        return d1, y1, p1
    return at


def camera_position(look_at, distance, yaw, pitch, height_offset=0.0):
    g = math.cos(pitch) * distance
    return (look_at[0] + math.cos(yaw) * g, look_at[1] + math.sin(yaw) * g,
            look_at[2] - distance * math.sin(pitch) - height_offset)


def start_angle(position, look_at):
    v = [p - q for p, q in zip(position, look_at)]
    distance = math.sqrt(sum(c * c for c in v))
    return distance, wrap(math.atan2(v[1] / distance, v[0] / distance)), wrap(math.asin(-v[2] / distance))


# The scripts the realm sends by name.
def _library():
    return {
        # A short scene: a token position, a fade, a look at the position, a swing of the
        # camera and a Wait that ends it at 3 s.
        "short": encode([
            record(8, 1, 100, 200, -50),
            record(11, 500, group=1, ms=0),
            record(30, 1, 8, group=1, ms=0),
            record(23, 400, 170, 20, 1, group=1, ms=500),
            record(23, 400, -170, 20, 1, group=1, ms=2500),
            record(1, 0, group=1, ms=3000),
        ]),
        # Statements on the character token 7, and a camera key for group 2.
        "actors": encode([
            record(37, 7, 50, 200, group=1, ms=100),
            record(50, 7, 12, group=1, ms=200),
            record(29, 7, 0, group=1, ms=0),
            record(1, 0, group=2, ms=100),
        ]),
        # The terrain held at once and built again half a second later.
        "terrain": encode([
            record(89, 0, group=1, ms=0),
            record(89, 1, group=1, ms=500),
            record(1, 0, group=1, ms=1000),
        ]),
        "empty": b"",
        # 900 bytes: 89 Waits and a colour fade.
        "joined": encode([record(1, 0)] * 89 + [record(12, 1000, 3)]),
    }


SCRIPTS = _library()


class Cinematic:
    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.skips = 0

    def message(self, state, conn, message_id, values):
        state.count("skips")
        with self.lock:
            self.skips += 1
        self.realm.log("game", "cinematic skip request")

    @staticmethod
    def send_data(send, data, chunk):
        for at in range(0, len(data), chunk):
            piece = data[at:at + chunk]
            send(262, [len(piece), piece])
        send(262, [0, b""])

    def control(self, state, rest):
        send = state.newest().link.send
        if rest and rest[0] == "script" and len(rest) in (2, 3) and rest[1] in SCRIPTS:
            chunk = int(rest[2], 0) if len(rest) == 3 else CHUNK_MAX
            if not 0 < chunk <= CHUNK_MAX:
                raise ValueError("cine script NAME [CHUNK]: 1..1024 bytes a chunk")
            self.send_data(send, SCRIPTS[rest[1]], chunk)
            return ""
        if rest and rest[0] == "chunks" and len(rest) >= 3 and rest[1] in SCRIPTS:
            sizes = [int(word, 0) for word in rest[2:]]
            data = SCRIPTS[rest[1]]
            if not all(0 < size <= CHUNK_MAX for size in sizes) or sum(sizes) != len(data):
                raise ValueError("cine chunks NAME N ...: 1..1024 bytes a chunk, the script's length in all")
            at = 0
            for size in sizes:
                send(262, [size, data[at:at + size]])
                at += size
            send(262, [0, b""])
            return ""
        if len(rest) == 2 and rest[0] == "data":
            data = bytes.fromhex(rest[1])
            send(262, [len(data), data])
            return ""
        if len(rest) == 4 and rest[0] == "token":
            send(260, [int(rest[1], 0), int(rest[2], 0), rest[3].replace("_", " ")])
            return ""
        simple = {"end": (262, [0, b""]), "begin": (261, []), "stop": (256, []), "finish": (263, [])}
        if len(rest) == 1 and rest[0] in simple:
            send(*simple[rest[0]])
            return ""
        one = {"empty": 259, "group": 258, "music": 416}
        if len(rest) == 2 and rest[0] in one:
            send(one[rest[0]], [int(rest[1], 0)])
            return ""
        if len(rest) == 3 and rest[0] == "votes":
            send(257, [int(rest[1], 0), int(rest[2], 0)])
            return ""
        if rest == ["skips"]:
            with self.lock:
                return str(self.skips)
        raise ValueError("cine script NAME [CHUNK] | chunks NAME N ... | data HEX | end | token T AGENT NAME | begin | "
                         "stop | finish | empty NOSKIP | group G | votes V N | music CUE | skips")
