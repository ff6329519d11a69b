"""The game server's connection side, on the client's port at the realm's game address
(clientport.py).

A connection: the client's 64-byte plain greeting (sixteen little-endian u32: 0x000C0500,
the build, 1, then the connect values, the account and character ids and two more
values, kept for the tests to read), then the key agreement (msglink.py), then message
channel 0. The client sends 9 (disconnect: the server closes, unless told to stay) and
11 {frames per second}; the server sends 10 {serial, error}, 11 {reason}, 12 (frame-rate
request), 13 {ping ms} and 14 {u32, u32, text, text} on demand.

Address key "game". Control ("game <command>"):
  mode close|stay     what a disconnect (9) does to the connection
  send ID [VALUES]    send a message on the newest connection: 10 SERIAL ERROR, 11 REASON,
                      12, 13 MS, 14 A B TEXT TEXT (texts as words, "-" for empty)
  info                "greeting=HEX fps=N" of the newest connection ("-" when not seen)
and the common commands of linkserver.py. Counters: greetings, fps, disconnects
and the common ones.
"""

import struct

from . import clientport, linkserver, msglink
from .msgcodec import Field, DWORD, STRING

KEY = "game"
GREETING_BYTES = 64
GREETING_HEAD = (0x000C0500, 36967, 1)          # kind, the client's build, 1

RECV = {
    9: [],                                       # disconnect
    11: [Field(DWORD)],                          # frames per second
}
SEND = {
    10: [Field(DWORD), Field(DWORD)],            # serial, error
    11: [Field(DWORD)],                          # reason
    12: [],                                      # frame-rate request
    13: [Field(DWORD)],                          # ping sample, ms
    14: [Field(DWORD), Field(DWORD), Field(STRING, 256, 1), Field(STRING, 256, 1)],
}
COUNTERS = ("greetings", "fps", "disconnects")


class State(linkserver.LinkState):
    def __init__(self, realm):
        super().__init__(realm, KEY, COUNTERS)
        self.reset()

    def reset(self):
        super().reset()
        with self.changed:
            self.mode = "close"

    @staticmethod
    def message(rest):
        message_id = int(rest[0])
        words = rest[1:]
        if message_id in (10, 11, 13) and len(words) == len(SEND[message_id]):
            return message_id, [int(word, 0) for word in words]
        if message_id == 12 and not words:
            return message_id, []
        if message_id == 14 and len(words) == 4:
            return message_id, [int(words[0], 0), int(words[1], 0)] + ["" if w == "-" else w for w in words[2:]]
        raise ValueError("send 10 SERIAL ERROR | 11 REASON | 12 | 13 MS | 14 A B TEXT TEXT")

    def own_control(self, command, rest):
        if command == "mode" and rest in (["close"], ["stay"]):
            with self.changed:
                self.mode = rest[0]
            return ""
        if command == "send" and rest:
            message_id, values = self.message(rest)
            self.newest().link.send(message_id, values)
            return ""
        if command == "info" and not rest:
            return self.show(("greeting", "fps"))
        return None


class Handler(linkserver.LinkHandler):
    def open(self, state, sock):
        greeting = msglink.recv_exact(sock, GREETING_BYTES)
        state.note(greeting=greeting.hex())
        if struct.unpack_from("<3I", greeting) != GREETING_HEAD:
            state.fault("greeting %s" % greeting[:12].hex())
            return None
        state.count("greetings")
        return state.agree(sock, RECV, SEND)

    def dispatch(self, state, conn, message_id, values):
        if message_id == 11:
            state.note(fps=values[0])
            state.count("fps")
        elif message_id == 9:
            state.count("disconnects")
            with state.changed:
                stay = state.mode == "stay"
            if not stay:
                return False
        return True


def start(realm):
    block = clientport.block(realm)
    state = State(realm)
    realm.add_control(KEY, state.control)
    server = clientport.listen(linkserver.Server, block.take(clientport.SLOT_GAME), Handler)
    server.state = state
    realm.serve(KEY, server)
