"""Messages on the wire, described field by field: the realm's own codec for the message
layer (library module, no start()).

A message is a u16 id (little-endian; the client sets bit 15 as a flag on what it sends)
followed by its fields in order, with no framing. Field encodings:

  DWORD, DWORD_X1   4 bytes            DWORD_X2, DWORD_X3   8 or 12 bytes (2 or 3 words)
  INT, INT_B        the low `count` bytes of a 32-bit value
  BLOB, BLOB_B      `count` bytes
  ARRAY_COUNT       u16 n (n <= count), elements of 2**index bytes for the next field
  VAR_BLOB(_B)      n * 2**index bytes, right after its ARRAY_COUNT
  STRING            u16 length L (L < count), then L UTF-16LE units
  STRUCT_ARRAY      one byte r (r <= count), then every later field (the group) r times

Values, one per field: an int; a tuple of 2 or 3 ints; bytes; a str; for ARRAY_COUNT the
element count and for its VAR_BLOB the bytes; for STRUCT_ARRAY a list of groups, each a
list of values of the group's fields.
"""

import struct

(DWORD, DWORD_X1, DWORD_X2, DWORD_X3, INT, BLOB, VAR_BLOB, STRING, INT_B, BLOB_B,
 VAR_BLOB_B, ARRAY_COUNT, STRUCT_ARRAY) = range(13)

ID_FLAG = 0x8000


class DecodeError(Exception):
    pass


class Field:
    def __init__(self, kind, count=0, index=0):
        self.kind, self.count, self.index = kind, count, index

    def __repr__(self):
        return "Field(%d, %d, %d)" % (self.kind, self.count, self.index)


def _split(fields):
    """(fields before the struct array, the struct array field or None, its group)."""
    for at, field in enumerate(fields):
        if field.kind == STRUCT_ARRAY:
            return fields[:at], field, fields[at + 1:]
    return fields, None, []


def _encode_fields(fields, values, out):
    var_bytes = None
    for field, value in zip(fields, values):
        kind = field.kind
        if kind in (DWORD, DWORD_X1):
            out += struct.pack("<I", value)
        elif kind in (DWORD_X2, DWORD_X3):
            words = 2 if kind == DWORD_X2 else 3
            if len(value) != words:
                raise ValueError("%d words expected" % words)
            out += struct.pack("<%dI" % words, *value)
        elif kind in (INT, INT_B):
            out += (value & ((1 << (8 * field.count)) - 1)).to_bytes(field.count, "little")
        elif kind in (BLOB, BLOB_B):
            if len(value) != field.count:
                raise ValueError("blob of %d bytes expected" % field.count)
            out += value
        elif kind == ARRAY_COUNT:
            if value > field.count:
                raise ValueError("array count above its maximum")
            out += struct.pack("<H", value)
            var_bytes = value << field.index
        elif kind in (VAR_BLOB, VAR_BLOB_B):
            if var_bytes is None or len(value) != var_bytes:
                raise ValueError("var blob does not match its array count")
            out += value
            var_bytes = None
        elif kind == STRING:
            units = value.encode("utf-16-le", "surrogatepass")
            if len(units) // 2 >= field.count:
                raise ValueError("string too long")
            out += struct.pack("<H", len(units) // 2) + units
        else:
            raise ValueError("field kind %d" % kind)


def encode(message_id, fields, values, flag=False):
    """The wire bytes of one message (flag sets bit 15 of the id)."""
    head, array, group = _split(fields)
    out = bytearray(struct.pack("<H", message_id | (ID_FLAG if flag else 0)))
    _encode_fields(head, values[:len(head)], out)
    if array is not None:
        groups = values[len(head)]
        if len(groups) > array.count:
            raise ValueError("struct array above its maximum")
        out.append(len(groups))
        for group_values in groups:
            _encode_fields(group, group_values, out)
    return bytes(out)


class Decoder:
    """Incremental decoder: feed() takes bytes as they arrive, in pieces of any size,
    and returns the messages completed so far as (id, flag, values). DecodeError on an
    unknown id or a count or length above its description; the decoder is then dead.

    table: {message id: [Field, ...]}. flagged: whether ids carry the bit-15 flag."""

    def __init__(self, table, flagged):
        self.table = table
        self.flagged = flagged
        self._buffer = bytearray()
        self._done = []
        self._steps = self._run()
        self._need = next(self._steps)

    def feed(self, data):
        self._buffer += data
        while len(self._buffer) >= self._need:
            chunk = bytes(self._buffer[:self._need])
            del self._buffer[:self._need]
            self._need = self._steps.send(chunk)
        done, self._done = self._done, []
        return done

    # The decoding itself, as a generator: each yield asks for that many bytes.
    def _run(self):
        while True:
            raw, = struct.unpack("<H", (yield 2))
            flag = bool(raw & ID_FLAG) if self.flagged else False
            message_id = raw & ~ID_FLAG if self.flagged else raw
            fields = self.table.get(message_id)
            if fields is None:
                raise DecodeError("unknown message id %d" % message_id)
            head, array, group = _split(fields)
            values = yield from self._fields(head)
            if array is not None:
                repeat = (yield 1)[0]
                if repeat > array.count:
                    raise DecodeError("struct array of %d above %d" % (repeat, array.count))
                groups = []
                for _ in range(repeat):
                    groups.append((yield from self._fields(group)))
                values.append(groups)
            self._done.append((message_id, flag, values))

    def _fields(self, fields):
        values = []
        var_bytes = 0
        for field in fields:
            kind = field.kind
            if kind in (DWORD, DWORD_X1):
                values.append(struct.unpack("<I", (yield 4))[0])
            elif kind in (DWORD_X2, DWORD_X3):
                words = 2 if kind == DWORD_X2 else 3
                values.append(struct.unpack("<%dI" % words, (yield 4 * words)))
            elif kind in (INT, INT_B):
                values.append(int.from_bytes((yield field.count), "little"))
            elif kind in (BLOB, BLOB_B):
                values.append((yield field.count))
            elif kind == ARRAY_COUNT:
                count, = struct.unpack("<H", (yield 2))
                if count > field.count:
                    raise DecodeError("array count %d above %d" % (count, field.count))
                values.append(count)
                var_bytes = count << field.index
            elif kind in (VAR_BLOB, VAR_BLOB_B):
                values.append((yield var_bytes) if var_bytes else b"")
            elif kind == STRING:
                length, = struct.unpack("<H", (yield 2))
                if length >= field.count:
                    raise DecodeError("string of %d units for %d" % (length, field.count))
                values.append(((yield 2 * length) if length else b"").decode("utf-16-le", "surrogatepass"))
            else:
                raise DecodeError("field kind %d" % kind)
        return values
