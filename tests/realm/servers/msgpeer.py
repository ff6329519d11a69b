"""The message-layer peer: the server side of a message connection on the test channel.

It answers the client's public value (handshake packet 0) with the key packet, sends a
sample message of every field type right behind it, then decodes what the client sends
and, in echo mode, sends each message back. Its description of the test channel is its
own, written from the wire format; the C++ tests describe the same channel separately.

Address key "msg". Control commands ("msg <command>"):
  mode echo|sink      echo each message back (default) or only count
  refuse CODE|off     refuse the next connections with handshake packet 2 and CODE
  public              hex of the last public value received (little-endian, as sent)
  wait BYTES COUNT    wait (bounded) until the current connection has received at least
                      BYTES encrypted bytes and COUNT messages; answers
                      "BYTES COUNT FLAGS", FLAGS holding one 0/1 per message for bit 15
                      of its id ("-" for none)
  reset               echo mode, no refusal
"""

import socketserver
import threading

from . import msgcodec, msglink
from .msgcodec import (Field, DWORD, DWORD_X1, DWORD_X2, DWORD_X3, INT, BLOB, VAR_BLOB, STRING,
                       INT_B, BLOB_B, VAR_BLOB_B, ARRAY_COUNT, STRUCT_ARRAY)

KEY = "msg"
WAIT_LIMIT_S = 20

# The test channel, both directions alike.
MSG_EMPTY = 0
MSG_EVERY = 1
MSG_BULK = 2
TABLE = {
    MSG_EMPTY: [],
    MSG_EVERY: [
        Field(DWORD), Field(DWORD_X1), Field(DWORD_X2), Field(DWORD_X3),
        Field(INT, 1), Field(INT, 3), Field(INT_B, 4),
        Field(BLOB, 5), Field(BLOB_B, 3),
        Field(ARRAY_COUNT, 8, 1), Field(VAR_BLOB),
        Field(ARRAY_COUNT, 6, 0), Field(VAR_BLOB_B),
        Field(STRING, 32, 1),
        Field(STRUCT_ARRAY, 4),
        Field(INT, 2), Field(STRING, 8, 1), Field(ARRAY_COUNT, 4, 2), Field(VAR_BLOB), Field(DWORD),
    ],
    MSG_BULK: [Field(BLOB, 500), Field(BLOB, 500), Field(BLOB, 498)],
}

# The message sent right after the key packet; the C++ tests hold the same values.
SAMPLE = [
    0x01020304, 0xA1B2C3D4, (5, 0xFFFFFFFF), (7, 8, 9),
    0xAB, 0x123456, 0xDEADBEEF,
    b"\x00\x01\x02\x03\x04", b"xyz",
    3, b"\x10\x11\x20\x21\x30\x31",
    0, b"",
    "Realm \u00e9\u4e16",
    [[0x7FFF, "abc", 2, bytes(range(8)), 42],
     [1, "", 0, b"", 0xFFFFFFFF]],
]


class PeerState:
    def __init__(self, realm):
        self.realm = realm
        self.changed = threading.Condition()
        self.mode = "echo"
        self.refuse = None
        self.public = ""
        self.received = 0
        self.flags = []

    def begin(self):
        with self.changed:
            self.received = 0
            self.flags = []
            self.changed.notify_all()

    def add(self, received, messages):
        with self.changed:
            self.received += received
            self.flags += ["1" if flag else "0" for _, flag, _ in messages]
            self.changed.notify_all()

    def control(self, args):
        if args[:1] == ["mode"] and len(args) == 2 and args[1] in ("echo", "sink"):
            self.mode = args[1]
            return ""
        if args[:1] == ["refuse"] and len(args) == 2:
            self.refuse = None if args[1] == "off" else int(args[1], 0)
            return ""
        if args == ["public"]:
            return self.public or "-"
        if args[:1] == ["wait"] and len(args) == 3:
            want_bytes, want_count = int(args[1]), int(args[2])
            with self.changed:
                self.changed.wait_for(lambda: self.received >= want_bytes and len(self.flags) >= want_count,
                                      timeout=min(WAIT_LIMIT_S, self.realm.remaining()))
                return "%d %d %s" % (self.received, len(self.flags), "".join(self.flags) or "-")
        if args == ["reset"]:
            self.mode, self.refuse = "echo", None
            return ""
        raise ValueError("usage: mode echo|sink, refuse CODE|off, public, wait BYTES COUNT, reset")


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        state = self.server.peer
        realm = state.realm
        sock = self.request
        sock.settimeout(max(1.0, realm.remaining()))
        state.begin()
        try:
            self.converse(state, realm, sock)
        except (EOFError, OSError) as error:
            realm.log(KEY, "connection ended: %s" % error)

    @staticmethod
    def converse(state, realm, sock):
        link = msglink.Link(sock, TABLE, TABLE)

        def remember(public):
            state.public = public.hex() or "-"
        try:
            agreed = link.agree(refuse=state.refuse, first=[(MSG_EVERY, SAMPLE)], on_public=remember)
        except ValueError as error:
            realm.log(KEY, "refused: %s" % error)
            return
        if not agreed:
            return
        while not realm.stopping.is_set():
            try:
                received, messages = link.receive()
            except msgcodec.DecodeError as error:
                realm.log(KEY, "closing on bad data: %s" % error)
                return
            state.add(received, messages)
            if state.mode == "echo":
                for message_id, _, values in messages:
                    link.send(message_id, values)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def start(realm):
    server = Server(("127.0.0.1", 0), Handler)
    server.peer = PeerState(realm)
    realm.add_control(KEY, server.peer.control)
    realm.serve(KEY, server)
