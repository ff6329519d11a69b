"""The login server's connection side, on the client's port at the realm's two login
addresses (the host name's addresses; clientport.py).

A connection: the client's 16-byte plain greeting (four little-endian u32: 0x000C0400,
the build, 1, 4), then the key agreement (msglink.py), then on message channel 3 the
client's messages 1 {user name, computer name} and 2 {build, client id}, and 22
{language} when it has one. The server answers 2 with the hello (message 1) and then
expects message 0 {time, bit 0 set} and message 35 {checksum}; message 13 {u32} logs out
(counted). Requests (message 23
{serial}) are answered one at a time with message 3 {serial, error}; a request sent
while the previous one still waits for its reply is a client fault, as is anything out
of this order. Faults are logged and counted; the connection stays up.

Host names: "Auth1" of the client's server domain resolves to the two login
addresses (changed by "auth dns").

Address keys "auth1", "auth2" and "dead" (where nothing listens). Control ("auth
<command>"):
  dns two|one|dead|deadfirst|none   what the login host name resolves to: both login
                      addresses (default), the first, the dead address, the dead one then
                      the first, or no address at all
  reply MODE          answer the next requests: ok (error 0, default), error N, none (never),
                      late (held until "release"), close (the connection is closed)
  release             send the held replies
  info                "addr=A user=U computer=C build=B clientid=HEX lang=L keepalive=K
                      motd=M serial=S" as last received ("-" for what was not sent)
and the common commands of linkserver.py ("reset" also restores "dns two" and forgets
the requests left unanswered). Counters: greetings, hellos, keepalives, motd, requests,
replies, languages (22), logouts (13) and the common ones.
"""

import struct

from . import clientport, linkserver, msglink
from .msgcodec import Field, DWORD, BLOB, STRING

KEY = "auth"
HOST_NAME = "Auth1.game.vd-online.example"     # built by the client from its server domain
GREETING = struct.Struct("<4I")
GREETING_WORDS = (0x000C0400, 36967, 1, 4)      # kind, the client's build, 1, 4
SERVER_VALUE = 0x5EED1234                        # the hello's server value
HELLO_SELECTOR = 7

# Channel 3 as this server sees it.
RECV = {
    0: [Field(DWORD)],                                   # keep-alive {time | 1}
    1: [Field(STRING, 32, 1), Field(STRING, 32, 1)],     # user name, computer name
    2: [Field(DWORD), Field(BLOB, 16)],                  # build, client id
    13: [Field(DWORD)],                                  # logout
    22: [Field(DWORD)],                                  # language
    23: [Field(DWORD)],                                  # request: serial
    35: [Field(DWORD)],                                  # message-of-the-day checksum
}
SEND = {
    0: [Field(DWORD)],
    1: [Field(DWORD)] * 4,                               # hello: server value, selector, format, u32
    3: [Field(DWORD), Field(DWORD)],                     # serial, error
}
REQUESTS = (23,)
COUNTERS = ("greetings", "hellos", "keepalives", "motd", "languages", "logouts", "requests", "replies")
REPLY_MODES = ("ok", "error", "none", "late", "close")
INFO = ("addr", "user", "computer", "build", "clientid", "lang", "keepalive", "motd", "serial")


class Conn(linkserver.Conn):
    def __init__(self, link, addr):
        super().__init__(link)
        self.addr = addr
        self.stage = "login"        # awaiting 1, then "version" (2), then "current"
        self.waiting = []           # serials of requests without a reply
        self.held = []              # late replies: (serial, error)


class State(linkserver.LinkState):
    def __init__(self, realm, block):
        super().__init__(realm, KEY, COUNTERS)
        self.block = block
        self.reset()

    def reset(self):
        super().reset()
        with self.changed:
            self.reply = ("ok", 0)
            for conn in self.conns:          # requests left unanswered are forgotten
                conn.waiting, conn.held = [], []
        self.set_dns("two")

    def set_dns(self, choice):
        a1, a2 = self.block.host(clientport.SLOT_AUTH1), self.block.host(clientport.SLOT_AUTH2)
        dead = self.block.host(clientport.SLOT_DEAD)
        table = {"two": [a1, a2], "one": [a1], "dead": [dead], "deadfirst": [dead, a1], "none": []}
        if choice not in table:
            raise ValueError("dns two|one|dead|deadfirst|none")
        self.realm.set_host(HOST_NAME, table[choice])

    def answer(self, conn, serial):
        with self.changed:
            mode, error = self.reply
        if mode == "none":
            return
        if mode == "close":
            conn.link.close()
            return
        if mode == "late":
            with self.changed:
                conn.held.append((serial, error))
            return
        self.send_reply(conn, serial, error)

    def send_reply(self, conn, serial, error):
        try:
            conn.link.send(3, [serial, error])
        except OSError as problem:
            self.realm.log(KEY, "reply to %d not sent: %s" % (serial, problem))
            return
        if serial in conn.waiting:
            conn.waiting.remove(serial)
        self.count("replies")

    def own_control(self, command, rest):
        if command == "dns" and len(rest) == 1:
            self.set_dns(rest[0])
            return ""
        if command == "reply" and rest and rest[0] in REPLY_MODES:
            error = int(rest[1], 0) if rest[0] == "error" and len(rest) == 2 else 0
            with self.changed:
                self.reply = ("ok" if rest[0] == "error" else rest[0], error)
            return ""
        if command == "release" and not rest:
            with self.changed:
                held = [(conn, reply) for conn in self.conns for reply in conn.held]
                for conn in self.conns:
                    conn.held = []
            for conn, (serial, error) in held:
                self.send_reply(conn, serial, error)
            return str(len(held))
        if command == "info" and not rest:
            return self.show(INFO)
        return None


class Handler(linkserver.LinkHandler):
    def open(self, state, sock):
        words = GREETING.unpack(msglink.recv_exact(sock, GREETING.size))
        if words != GREETING_WORDS:
            state.fault("greeting %s" % " ".join("%#x" % word for word in words))
            return None
        state.count("greetings")
        link = state.agree(sock, RECV, SEND)
        if link is None:
            return None
        conn = Conn(link, sock.getsockname()[0])
        state.note(addr=conn.addr)
        return conn

    def dispatch(self, state, conn, message_id, values):
        if message_id == 1:
            if conn.stage != "login":
                state.fault("message 1 again")
            state.note(user=values[0] or "-", computer=values[1] or "-")
            conn.stage = "version"
        elif message_id == 2:
            if conn.stage != "version":
                state.fault("message 2 before message 1")
                return
            state.note(build=values[0], clientid=values[1].hex())
            conn.stage = "current"
            conn.link.send(1, [SERVER_VALUE, HELLO_SELECTOR, 0, 0])
            state.count("hellos")
        elif message_id == 22:
            state.note(lang=values[0])
            state.count("languages")
        elif conn.stage != "current":
            state.fault("message %d before the hello" % message_id)
        elif message_id == 0:
            if not values[0] & 1:
                state.fault("keep-alive %#x without bit 0" % values[0])
            state.note(keepalive=values[0])
            state.count("keepalives")
        elif message_id == 35:
            state.note(motd=values[0])
            state.count("motd")
        elif message_id == 13:
            state.count("logouts")
        elif message_id in REQUESTS:
            serial = values[0]
            state.note(serial=serial)
            if conn.waiting:
                state.fault("request %d before the reply to %d" % (serial, conn.waiting[0]))
            conn.waiting.append(serial)
            state.count("requests")
            state.answer(conn, serial)


def start(realm):
    block = clientport.block(realm)
    state = State(realm, block)
    realm.add_control(KEY, state.control)
    for key, slot in (("auth1", clientport.SLOT_AUTH1), ("auth2", clientport.SLOT_AUTH2)):
        server = clientport.listen(linkserver.Server, block.take(slot), Handler)
        server.state = state
        realm.serve(key, server)
    realm.add_address("dead", block.host(clientport.SLOT_DEAD), clientport.CLIENT_PORT)
