"""Item assignment, item files, book pages and market lists on the game server (library
module of items.py, no start()).

The wire, as the protocol describes it (game channel 0), server messages: 312 {u32 item,
u16 flags, f32 seconds in a u32 field} an item is assigned, 313 {u32}, 315 {u32 book, u8
page, four strings of up to 7 units} a book page, 318 {u32 item, u32 file id} a file the
item needs (the realm's file servers hold the stored model files, filesrv.py), 347 {u32
item, u32, u32, u32 age in seconds} a market entry, 348 {u8 list, u8 value} the entries
sent so far make list LIST, 349 {u32 item, u16 agent} an item was taken, 364 {u16 item
agent, u16 source agent} an item agent drops from a character or a gadget (sent before
the item's agent is). SERVER holds their fields; items.py sends them ("game items send
ID VALUES").

Control ("game items <command>", beside items.py's own):
  assign ITEM FLAGS SECONDS   send 312 with SECONDS as a float ("nan", "-1", "1e9" too)
  market LIST VALUE ENTRIES   send 347 for each ITEM:V1:V2:AGE of ENTRIES ("," between
                              them, "-" for none), then 348 {LIST, VALUE}
"""

import struct

from .msgcodec import Field, INT, STRING

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)
PAGE_TEXT = Field(STRING, 8, 1)

SERVER = {
    312: [U4, U2, U4],
    313: [U4],
    315: [U4, U1, PAGE_TEXT, PAGE_TEXT, PAGE_TEXT, PAGE_TEXT],
    318: [U4, U4],
    347: [U4, U4, U4, U4],
    348: [U1, U1],
    349: [U4, U2],
    364: [U2, U2],
}


def float_bits(text):
    return struct.unpack("<I", struct.pack("<f", float(text)))[0]


def control(state, rest):
    """The reply, or None for a command that is not this module's."""
    send = state.newest().link.send
    if len(rest) == 4 and rest[0] == "assign":
        send(312, [int(rest[1], 0), int(rest[2], 0), float_bits(rest[3])])
        return ""
    if len(rest) == 4 and rest[0] == "market":
        entries = [] if rest[3] == "-" else [[int(v, 0) for v in entry.split(":")] for entry in rest[3].split(",")]
        if any(len(entry) != 4 for entry in entries):
            raise ValueError("items market LIST VALUE ITEM:V1:V2:AGE,...")
        for entry in entries:
            send(347, entry)
        send(348, [int(rest[1], 0), int(rest[2], 0)])
        return ""
    return None
