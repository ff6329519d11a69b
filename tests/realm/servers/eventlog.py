"""A reader of the client's event log files, for checking what the client records. No
listening socket; control commands ("eventlog <command>"):

  read HEX    the file whose bytes are HEX: "BUILD ID/BYTES/SOURCE ..." for the header's
              build and each record (id 0..41, data bytes, 1 when produced live)

File layout (little-endian): u32 signature "rtve", u32 build, then records back to back:
u8 id (bit 7: produced live), a u16 data size for the ids of variable size, the data.
"""

import struct

KEY = "eventlog"
SIGNATURE = b"rtve"
VARIABLE = None

# Data bytes of each event id; None: a u16 size field precedes the data.
SIZES = [
    4, 4, 4, 12, VARIABLE, 4, 0, 16, 0, 0,
    4, 4, 28, 8, 8, VARIABLE, 0, VARIABLE, 12, 12,
    VARIABLE, 0, 12, VARIABLE, 4, 12, 12, 0, 24, 24,
    0, 24, 24, 24, 8, VARIABLE, 0, 8, 0, 8,
    4, 8,
]


def read_log(data):
    """(build, [(id, data bytes, source, data)]); ValueError for a damaged file."""
    if len(data) < 8 or data[:4] != SIGNATURE:
        raise ValueError("not an event log")
    build, = struct.unpack_from("<I", data, 4)
    records = []
    pos = 8
    while pos < len(data):
        head = data[pos]
        event_id, source = head & 0x7F, head >> 7
        if event_id >= len(SIZES):
            raise ValueError("unknown id %d at %d" % (event_id, pos))
        pos += 1
        size = SIZES[event_id]
        if size is VARIABLE:
            if pos + 2 > len(data):
                raise ValueError("size cut at %d" % pos)
            size, = struct.unpack_from("<H", data, pos)
            pos += 2
        if pos + size > len(data):
            raise ValueError("data cut at %d" % pos)
        records.append((event_id, size, source, data[pos:pos + size]))
        pos += size
    return build, records


def start(realm):
    def control(args):
        if args[:1] == ["read"] and len(args) == 2:
            build, records = read_log(bytes.fromhex(args[1]))
            return " ".join([str(build)] + ["%d/%d/%d" % r[:3] for r in records])
        raise ValueError("usage: read HEX")

    realm.add_control(KEY, control)
