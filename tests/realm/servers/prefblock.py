"""The preference blocks the login server keeps with an account's data and the game
server with a character (library module, no start()): a writer of every version and a
reader of the current ones, written from the format's description.

A block: u16 version (8 for an account, 5 for a character), then sections to its end,
each {u8 tag, u16 body length, body}, every field little-endian:
  'f'  u8 n; n bytes key mask; n bytes value bits (bit k of byte k/8 for key k)
  'K'  u16 count; count pairs {u16 key index < 117, u16 entry}
  's'  per string of the block's kind: u8 units n (0: unchanged), n UTF-16 units with the
       terminator
  'v'  u8 n; n bytes key mask; then a bit stream (least significant bit first) holding,
       for each key in ascending order, a 2-bit size class c and the value in 4, 8, 16
       or 32 bits for c = 0..3
  'w'  u8 n; n bytes key mask; a window record per key in ascending order
A reader skips a section of another tag by its length. Older versions have no length
after the tag: account 1 {'f' u16 bits; 'k' u8 count, byte pairs}, 2 {'f' u16 mask, u16
bits; 'k'}, 3 {'f' u8 n, n mask bytes, n bit bytes; 'k'; 's' u8 n, n units; 'w' as now
without the length}; accounts 4 to 7 are the current form under their own version.
Character 2 is {u16 2, u8 bits, byte pairs to the end}, 3 {'f' u16 bits; 'k'}, 4 {'f'
u16 mask, u16 bits; 'k'; 'w' without length}.

A window record: u8 flags (bit 0 open, bits 1-4 the window's flag bits 2-5, bit 5 the
horizontal pair short, bit 6 the vertical pair short), then the horizontal and the
vertical pair, each {i8 position, u8 extent} when short, else {i16, u16}. A pair is kept
from its first coordinate (window bit 2, or 3 for the vertical pair: position first,
extent last - first), from its last (bit 4, or 5: position last, extent first - last),
or else as position first, extent first + last; a negative extent is stored as 0, and a
pair is short when its extent is at most 254 and its position within -126..126.

A block is written from a Content: flags {key: 0|1}, keys [(index, entry)], strings
[text or None], values {key: stored value}, windows {key: Window}.
"""

import struct
from dataclasses import dataclass, field

ACCOUNT_VERSION = 8
CHARACTER_VERSION = 5
KEY_MAP_ENTRIES = 117
ACTION_FIRST, ACTION_TERM = 128, 298

# Keys of the rows each kind of block carries.
ACCOUNT_FLAG_KEYS = (72, 73, 17, 16, 31, 35, 18, 19, 20, 21, 22, 48, 76, 9, 5, 3, 47, 38, 37, 63, 64, 65, 66, 67, 68,
                     69, 70, 71, 30, 79, 53, 54, 55, 56, 57, 52, 4, 77, 43, 42, 50, 60, 75, 14, 78, 25, 26, 27, 28, 8,
                     41, 74, 88, 94, 95, 96, 97, 98, 99, 100, 101)
CHARACTER_FLAG_KEYS = (36, 58, 10, 11, 12, 13, 6, 7)
ACCOUNT_VALUE_KEYS = (27, 29, 30, 31, 32, 24, 25, 26, 33, 40)
WINDOW_KEYS_BY_ID = (49, 50, 55, 44, 3, 58, 103, 0, 77, 78, 7, 82, 5, 48, 56, 76, 54, 53, 57, 59,
                     10, 6, 60, 4, 45, 61, 29, 62, 11, 13, 12, 8, 63, 9, 1, 14, 15, 28, 18, 19,
                     20, 90, 21, 22, 23, 47, 24, 25, 80, 26, 27, 68, 69, 70, 31, 17, 39, 81, 32, 33,
                     93, 89, 34, 42, 35, 46, 36, 91, 51, 65, 66, 85, 30, 16, 84, 86, 87, 88, 79, 37,
                     64, 38, 92, 52, 83, 71, 72, 73, 74, 75, 40, 67, 43, 94, 95, 96, 97, 98, 99, 100,
                     101, 102)
LOCAL_WINDOW_ID, CHARACTER_WINDOW_ID = 70, 93
ACCOUNT_WINDOW_KEYS = tuple(k for i, k in enumerate(WINDOW_KEYS_BY_ID) if i not in (LOCAL_WINDOW_ID, CHARACTER_WINDOW_ID))
CHARACTER_WINDOW_KEYS = (WINDOW_KEYS_BY_ID[CHARACTER_WINDOW_ID],)
OPEN_BY_DEFAULT_KEYS = WINDOW_KEYS_BY_ID[:51]
# The windows an account block stored at versions 4 to 7 gives their defaults back (by key).
RESET_AFTER_VERSION = {4: (57, 39), 5: (0,), 6: (16,), 7: (17,)}
# The windows whose open bit an account block of version 3 loses in its upgrade.
CLOSED_BY_UPGRADE_3 = range(44, 73)

WINDOW_OPEN = 0x1
X_FIRST, Y_FIRST, X_LAST, Y_LAST = 0x4, 0x8, 0x10, 0x20


@dataclass
class Window:
    flags: int                  # bits 0 and 2-5 (bit 1, the default mark, is never stored)
    x1: int
    y1: int
    x2: int
    y2: int

    def text(self):
        return "%d/%d/%d/%d/%d" % (self.flags, self.x1, self.y1, self.x2, self.y2)


@dataclass
class Content:
    flags: dict = field(default_factory=dict)
    keys: list = field(default_factory=list)
    strings: list = field(default_factory=list)
    values: dict = field(default_factory=dict)
    windows: dict = field(default_factory=dict)


class BlockError(ValueError):
    pass


#============================================================================
# Pieces
#============================================================================

def mask_bytes(keys):
    """The mask of a set of keys: 32-bit words enough for the highest."""
    keys = list(keys)
    words = (max(keys) // 32 + 1) if keys else 1
    mask = bytearray(4 * words)
    for key in keys:
        mask[key // 8] |= 1 << (key % 8)
    return bytes(mask)


def mask_keys(mask):
    return [k for k in range(8 * len(mask)) if mask[k // 8] >> (k % 8) & 1]


def size_class(value):
    bits = value.bit_length() or 1
    return 3 if bits >= 16 else 2 if bits >= 8 else 1 if bits >= 4 else 0


CLASS_BITS = (4, 8, 16, 32)


def pair_of(first, last, from_first, from_last):
    if from_first:
        position, extent = first, last - first
    elif from_last:
        position, extent = last, first - last
    else:
        position, extent = first, first + last
    return position, max(extent, 0)


def window_record(window):
    f = window.flags
    x = pair_of(window.x1, window.x2, f & X_FIRST, f & X_LAST)
    y = pair_of(window.y1, window.y2, f & Y_FIRST, f & Y_LAST)
    short = [p[1] <= 254 and -126 <= p[0] <= 126 for p in (x, y)]
    flags = (f & WINDOW_OPEN) | ((f >> 2) & 0xF) << 1 | (0x20 if short[0] else 0) | (0x40 if short[1] else 0)
    out = bytes([flags])
    for (position, extent), is_short in zip((x, y), short):
        out += struct.pack("<bB", position, extent) if is_short else struct.pack("<hH", position, extent)
    return out


def read_window_record(data, at):
    if at >= len(data):
        raise BlockError("window record cut")
    flags = data[at]
    at += 1
    pairs = []
    for short_bit in (0x20, 0x40):
        fmt = "<bB" if flags & short_bit else "<hH"
        if at + struct.calcsize(fmt) > len(data):
            raise BlockError("window pair cut")
        pairs.append(struct.unpack_from(fmt, data, at))
        at += struct.calcsize(fmt)
    wflags = (flags & WINDOW_OPEN) | ((flags >> 1) & 0xF) << 2
    coords = []
    for (position, extent), first_bit, last_bit in zip(pairs, (X_FIRST, Y_FIRST), (X_LAST, Y_LAST)):
        if wflags & first_bit:
            coords.append((position, position + extent))
        elif wflags & last_bit:
            coords.append((position + extent, position))
        else:
            coords.append((position, extent - position))
    (x1, x2), (y1, y2) = coords
    return Window(wflags, x1, y1, x2, y2), at


def bit_stream(pairs):
    """(value, bit count) pairs, least significant bit first, filled up to whole bytes."""
    acc, bits = 0, 0
    for value, count in pairs:
        acc |= (value & ((1 << count) - 1)) << bits
        bits += count
    return acc.to_bytes((bits + 7) // 8, "little")


def section(tag, body):
    return tag.encode() + struct.pack("<H", len(body)) + body


def utf16(text):
    return text.encode("utf-16-le") + b"\0\0"


#============================================================================
# Writing
#============================================================================

def current_sections(content, account):
    flag_keys = sorted(content.flags)
    fmask = mask_bytes(flag_keys)
    fbits = mask_bytes([k for k in flag_keys if content.flags[k]])
    fbits = fbits + bytes(len(fmask) - len(fbits))
    out = section("f", bytes([len(fmask)]) + fmask + fbits)
    if account:
        body = struct.pack("<H", len(content.keys)) + b"".join(struct.pack("<HH", i, e) for i, e in content.keys)
        out += section("K", body)
    body = b""
    for text in content.strings:
        body += b"\0" if text is None else bytes([len(text) + 1]) + utf16(text)
    out += section("s", body)
    value_keys = sorted(content.values)
    vmask = mask_bytes(value_keys)
    stream = []
    for key in value_keys:
        c = size_class(content.values[key])
        stream += [(c, 2), (content.values[key], CLASS_BITS[c])]
    out += section("v", bytes([len(vmask)]) + vmask + bit_stream(stream))
    window_keys = sorted(content.windows)
    wmask = mask_bytes(window_keys)
    out += section("w", bytes([len(wmask)]) + wmask + b"".join(window_record(content.windows[k]) for k in window_keys))
    return out


def old_keys(keys):
    return b"k" + bytes([len(keys)]) + b"".join(bytes([i, e]) for i, e in keys)


def write_account(content, version=ACCOUNT_VERSION, extra=b""):
    """An account block of version 1..8 (and any other version word over the current
    form). Old versions keep only what they could hold: version 1 the flags of keys 3-6
    (key 6 inverted), version 2 flags of keys 0-15, versions 1-3 single-byte keys."""
    head = struct.pack("<H", version)
    if version >= 4:
        return head + current_sections(content, True) + extra
    if version == 3:
        flag_keys = sorted(content.flags)
        fmask = mask_bytes(flag_keys)
        fbits = mask_bytes([k for k in flag_keys if content.flags[k]])
        fbits = fbits + bytes(len(fmask) - len(fbits))
        out = b"f" + bytes([len(fmask)]) + fmask + fbits
        out += old_keys(content.keys)
        text = content.strings[0] if content.strings and content.strings[0] else ""
        out += b"s" + bytes([len(text) + 1]) + utf16(text)
        keys = sorted(content.windows)
        wmask = mask_bytes(keys)
        out += b"w" + bytes([len(wmask)]) + wmask + b"".join(window_record(content.windows[k]) for k in keys)
        return head + out + extra
    mask = sum(1 << k for k in content.flags if k < 16)
    bits = sum(1 << k for k, v in content.flags.items() if k < 16 and v)
    if version == 2:
        return head + b"f" + struct.pack("<HH", mask, bits) + old_keys(content.keys) + extra
    if version == 1:
        return head + b"f" + struct.pack("<H", bits ^ 0x40) + old_keys(content.keys) + extra
    raise ValueError("no account block form of version %d" % version)


def write_character(content, version=CHARACTER_VERSION, extra=b""):
    head = struct.pack("<H", version)
    if version >= 5:
        return head + current_sections(content, False) + extra
    mask = sum(1 << k for k in content.flags if k < 16)
    bits = sum(1 << k for k, v in content.flags.items() if k < 16 and v)
    if version == 4:
        keys = sorted(content.windows)
        wmask = mask_bytes(keys)
        windows = b"w" + bytes([len(wmask)]) + wmask + b"".join(window_record(content.windows[k]) for k in keys)
        return head + b"f" + struct.pack("<HH", mask, bits) + old_keys(content.keys) + windows + extra
    if version == 3:
        return head + b"f" + struct.pack("<H", bits) + old_keys(content.keys) + extra
    if version == 2:
        return head + bytes([bits >> 3 & 7]) + b"".join(bytes([i, e]) for i, e in content.keys) + extra
    raise ValueError("no character block form of version %d" % version)


def expected_after_upgrade(content, version, account):
    """What a client that reads the block holds of it: the content as the upgrades leave
    it (flags only of the block's kind of keys). None when the block is not read."""
    current = ACCOUNT_VERSION if account else CHARACTER_VERSION
    if version > current or version < (1 if account else 2):
        return None
    flag_keys = ACCOUNT_FLAG_KEYS if account else CHARACTER_FLAG_KEYS
    out = Content()
    if account and version == 1:
        flags = {k: content.flags.get(k, 0) for k in (3, 4, 5, 6)}
    elif (account and version == 2) or (not account and version == 4):
        flags = {k: v for k, v in content.flags.items() if k < 16}
    elif not account and version == 3:
        flags = {k: 1 for k, v in content.flags.items() if k < 16 and v}
    elif not account and version == 2:
        flags = {k: 1 for k, v in content.flags.items() if k in (3, 4, 5) and v}
    else:
        flags = dict(content.flags)
    out.flags = {k: v for k, v in flags.items() if k in flag_keys}
    if account:
        out.keys = [(i, e if e == i or ACTION_FIRST <= e < ACTION_TERM else i) for i, e in content.keys]
        if version >= 3:
            out.strings = list(content.strings[:1])
        if version >= 4:
            out.values = {k: v for k, v in content.values.items() if k in ACCOUNT_VALUE_KEYS}
        if version >= 3:
            windows = {k: Window(**vars(w)) for k, w in content.windows.items() if k in ACCOUNT_WINDOW_KEYS}
            if version == 3:
                for key in CLOSED_BY_UPGRADE_3:
                    if key in windows:
                        windows[key].flags &= ~WINDOW_OPEN
            out.windows = windows
    elif version >= 5:
        out.strings = list(content.strings)
        out.values = dict(content.values)
        out.windows = {k: w for k, w in content.windows.items() if k in CHARACTER_WINDOW_KEYS}
    return out


#============================================================================
# Reading the current form
#============================================================================

def read_block(data):
    """(version, Content) of a current account or character block, read as the format
    says; BlockError for anything else."""
    if len(data) < 2:
        raise BlockError("no version")
    version = struct.unpack_from("<H", data)[0]
    if version not in (ACCOUNT_VERSION, CHARACTER_VERSION):
        raise BlockError("version %d" % version)
    account = version == ACCOUNT_VERSION
    content = Content()
    at = 2
    while at < len(data):
        if at + 3 > len(data):
            raise BlockError("section header cut at %d" % at)
        tag = chr(data[at])
        length = struct.unpack_from("<H", data, at + 1)[0]
        body = data[at + 3:at + 3 + length]
        if len(body) != length:
            raise BlockError("section '%s' cut" % tag)
        at += 3 + length
        if tag == "f":
            n = body[0]
            mask, bits = body[1:1 + n], body[1 + n:1 + 2 * n]
            content.flags.update({k: bits[k // 8] >> (k % 8) & 1 for k in mask_keys(mask)})
        elif tag == "K":
            count = struct.unpack_from("<H", body)[0]
            content.keys += [struct.unpack_from("<HH", body, 2 + 4 * i) for i in range(count)]
        elif tag == "s":
            pos = 0
            while pos < len(body):
                units = body[pos]
                text = body[pos + 1:pos + 1 + 2 * units].decode("utf-16-le")
                if units and not text.endswith("\0"):
                    raise BlockError("string without its terminator")
                content.strings.append(text[:-1] if units else None)
                pos += 1 + 2 * units
        elif tag == "v":
            n = body[0]
            stream = int.from_bytes(body[1 + n:], "little")
            used = 0
            for key in mask_keys(body[1:1 + n]):
                c = stream >> used & 3
                content.values[key] = stream >> (used + 2) & ((1 << CLASS_BITS[c]) - 1)
                used += 2 + CLASS_BITS[c]
            if used > 8 * (len(body) - 1 - n):
                raise BlockError("value stream cut")
        elif tag == "w":
            n = body[0]
            pos = 1 + n
            for key in mask_keys(body[1:1 + n]):
                content.windows[key], pos = read_window_record(body, pos)
    return version, content


def describe(data):
    """A line naming what a block holds, for the realm's control replies."""
    version, content = read_block(data)
    parts = ["version=%d" % version,
             "f=" + ",".join("%d:%d" % kv for kv in sorted(content.flags.items())),
             "k=" + ",".join("%d:%d" % kv for kv in content.keys),
             "s=" + ",".join((t or "").encode("utf-8").hex() for t in content.strings),
             "v=" + ",".join("%d:%d" % kv for kv in sorted(content.values.items())),
             "w=" + ",".join("%d:%s" % (k, w.text()) for k, w in sorted(content.windows.items()))]
    return " ".join(parts)


# The account preferences the realm's logins deliver (auth "prefs send"): a flag set
# that an account starts without (key 72), the first window moved (key 49), a changed
# clock mode (key 40), a slot order and a bound key.
REALM_ACCOUNT = Content(
    flags={72: 1, 73: 0, 17: 1},
    keys=[(16, 135), (40, 40)],
    strings=["Aria,Bram"],
    values={40: 2, 27: 1, 24: 0},
    windows={49: Window(WINDOW_OPEN | X_FIRST | Y_FIRST, 10, 20, 110, 220)},
)
