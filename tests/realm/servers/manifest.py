"""Map manifests on the game server (library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0):
  server 413 {u8 phase}           a manifest phase begins: 0 the composite ids, 1 the file ids
  server 411 {u16 n, n bytes}     the phase's next bytes (n <= 1024)
  server 412 {u8 type, u16 map, u32 stamp}
                                  the manifest ends: type 0 the map being entered, 1 and 2
                                  fetched only, 3 a background refresh
  server 420 {u8 r, r x {u16 map, u32 stamp}}
                                  the maps the client should hold, with their stamps (r <= 16)
  server 403 (no fields)          the map is ready
  client 142 (no fields)          the files of the map being entered are in place
  client 153 {u16 n, n bytes}     the mission mask: bit m of byte m / 8 for map m complete
  client 154 {u16 map}            asks for a map's manifest: answered by its type 3 manifest

A list of ids (encode_ids): u16 count, u32 first id, then one step per further id, adding
to the one before: a byte b < 254 adds b + 1, 254 and a u16 v add v + 255, 255 and a u32 v
add v (modulo 2**32).

A map's files (map_files): the file servers' content bases (filesrv.BASES) that a map id
picks, three of them, unless a test gave the map its own with set_map_files(). Stamps
start at 1 for every map; "manifest stamps" sets them.

Control ("game manifest <command>"):
  send TYPE MAP STAMP FILES COMPOSITES
                      send a manifest on the newest connection (lists comma-separated,
                      "-" for none; FILES "map" for the map's own files)
  stamps MAP:STAMP,...    remember the stamps and send them as 420
  files MAP           the map's files (comma-separated, hex)
  ready               send 403
  info                "ready=N masks=N asks=M,... mask=HEX" (the last mask, "-" for none)
Counters of gamesrv.py: ready (142), masks (153), asks (154).
"""

import struct
import threading

from . import filesrv
from .msgcodec import Field, INT, ARRAY_COUNT, VAR_BLOB, STRUCT_ARRAY

DATA_BYTES = 1024                   # one message 411
STAMPS_MAX = 16                     # entries of one message 420
MASK_BYTES = 112
MAPS = 877
PHASE_COMPOSITES, PHASE_FILES = 0, 1
TYPE_ENTER, TYPE_REFRESH = 0, 3
FILES_PER_MAP = 3

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)
SERVER = {
    403: [],
    411: [Field(ARRAY_COUNT, DATA_BYTES, 0), Field(VAR_BLOB)],
    412: [U1, U2, U4],
    413: [U1],
    420: [Field(STRUCT_ARRAY, STAMPS_MAX), U2, U4],
}
CLIENT = {
    142: [],
    153: [Field(ARRAY_COUNT, MASK_BYTES, 0), Field(VAR_BLOB)],
    154: [U2],
}
COUNTERS = ("ready", "masks", "asks")


def encode_ids(ids):
    """The wire form of a list of 32-bit ids."""
    ids = list(ids)
    if not ids:
        return struct.pack("<H", 0)
    if len(ids) > 0xFFFF:
        raise ValueError("at most 65535 ids")
    out = bytearray(struct.pack("<HI", len(ids), ids[0] & 0xFFFFFFFF))
    for before, now in zip(ids, ids[1:]):
        step = (now - before) & 0xFFFFFFFF
        if 1 <= step <= 254:
            out.append(step - 1)
        elif 255 <= step <= 255 + 0xFFFF:
            out += struct.pack("<BH", 254, step - 255)
        else:
            out += struct.pack("<BI", 255, step)
    return bytes(out)


def decode_ids(data):
    """The ids of a list (for the realm's own checks); ValueError when malformed."""
    if not data:
        return []
    if len(data) < 2:
        raise ValueError("no count")
    count, = struct.unpack_from("<H", data)
    if count == 0:
        return []
    if len(data) < 6:
        raise ValueError("no first id")
    ids = [struct.unpack_from("<I", data, 2)[0]]
    at = 6
    while at < len(data):
        b = data[at]
        at += 1
        if b < 254:
            step = b + 1
        elif b == 254:
            step = struct.unpack_from("<H", data, at)[0] + 255
            at += 2
        else:
            step = struct.unpack_from("<I", data, at)[0]
            at += 4
        ids.append((ids[-1] + step) & 0xFFFFFFFF)
    if at != len(data) or len(ids) != count:
        raise ValueError("%d ids for a count of %d" % (len(ids), count))
    return ids


_map_files = {}
_map_files_lock = threading.Lock()


def set_map_files(map_id, base_ids):
    """A map's own files (None: the picked ones again)."""
    with _map_files_lock:
        if base_ids is None:
            _map_files.pop(map_id, None)
        else:
            _map_files[map_id] = sorted(base_ids)


def map_files(map_id):
    """The content base ids a map's manifest names."""
    with _map_files_lock:
        if map_id in _map_files:
            return list(_map_files[map_id])
    bases = list(filesrv.BASES)
    return sorted({bases[(map_id * FILES_PER_MAP + k) % len(bases)] for k in range(FILES_PER_MAP)})


def send_phase(conn, phase, data):
    conn.link.send(413, [phase])
    for start in range(0, len(data), DATA_BYTES):
        piece = data[start:start + DATA_BYTES]
        conn.link.send(411, [len(piece), piece])


def send_manifest(conn, manifest_type, map_id, stamp, file_ids, composite_ids=()):
    """Sends a whole manifest on a game-server connection: the composite phase when there
    are composites, the file phase when there are files, then the end."""
    if composite_ids:
        send_phase(conn, PHASE_COMPOSITES, encode_ids(composite_ids))
    if file_ids:
        send_phase(conn, PHASE_FILES, encode_ids(file_ids))
    conn.link.send(412, [manifest_type, map_id, stamp])


def send_stamps(conn, stamps):
    """Sends 420 with [(map, stamp), ...] (at most STAMPS_MAX)."""
    conn.link.send(420, [[[m, s] for m, s in stamps]])


def id_list(text):
    return [] if text == "-" else [int(word, 0) for word in text.split(",")]


class Manifests:
    """The manifest state of one game server (every connection shares it)."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.on_ready = None            # called with the connection after each 142
        self.reset()

    def reset(self):
        with self.lock:
            self.stamps = {}
            self.asked = []
            self.mask = None
        for map_id in list(_map_files):
            set_map_files(map_id, None)

    def stamp(self, map_id):
        with self.lock:
            return self.stamps.get(map_id, 1)

    def received(self, state, conn, message_id, values):
        if message_id == 142:
            state.count("ready")
            if self.on_ready is not None:
                self.on_ready(conn)
        elif message_id == 153:
            with self.lock:
                self.mask = bytes(values[1])
            state.count("masks")
        elif message_id == 154:
            map_id = values[0]
            with self.lock:
                self.asked.append(map_id)
            state.count("asks")
            send_manifest(conn, TYPE_REFRESH, map_id, self.stamp(map_id), map_files(map_id))

    def control(self, state, rest):
        conn = state.newest()
        if len(rest) == 6 and rest[0] == "send":
            map_id = int(rest[2], 0)
            files = map_files(map_id) if rest[4] == "map" else id_list(rest[4])
            send_manifest(conn, int(rest[1], 0), map_id, int(rest[3], 0), files, id_list(rest[5]))
            return ""
        if len(rest) == 2 and rest[0] == "stamps":
            pairs = [tuple(int(v, 0) for v in item.split(":")) for item in rest[1].split(",")]
            with self.lock:
                self.stamps.update(dict(pairs))
            send_stamps(conn, pairs)
            return ""
        if len(rest) == 2 and rest[0] == "files":
            return ",".join("0x%x" % base for base in map_files(int(rest[1], 0)))
        if rest == ["ready"]:
            conn.link.send(403, [])
            return ""
        if rest == ["info"]:
            with self.lock:
                asks = ",".join(str(m) for m in self.asked) or "-"
                mask = self.mask.hex() if self.mask is not None else "-"
            with state.changed:
                ready, masks = state.counts["ready"], state.counts["masks"]
            return "ready=%d masks=%d asks=%s mask=%s" % (ready, masks, asks, mask)
        raise ValueError("manifest send TYPE MAP STAMP FILES COMPOSITES | stamps MAP:STAMP,... | files MAP | ready | info")
