"""The login server, on the client's port at the realm's two login addresses (the host
name's addresses; clientport.py).

A connection: the client's 16-byte plain greeting (four little-endian u32: 0x000C0400,
the build, 1, 4), then the key agreement (msglink.py), then message channel 3
(authtables.py): the client's messages 1 {user name, computer name} and 2 {build, client
id}, and 22 {language} when it has one. The server answers 2 with the hello (message 1)
and then expects message 0 {time, bit 0 set} and message 35 {checksum}, after which it
streams the message of the day when one is set ("motd"). Message 13 {u32} logs out
(counted). Requests (every message that starts with a serial) are answered one at a
time; a request sent while the previous one still waits for its reply is a client fault,
as is anything out of this order. Faults are logged and counted; the connection stays up.

Requests and their answers (then message 3 {serial, error} unless noted):
  56 login            the portal user id and game token must be those of a game account
                      (realmconst.py); else error LOGIN_REFUSED. On success: 17 (login
                      reply, with the terms version the game account accepted), 20 (its
                      e-mail status), for a matrix-card account 34 (the three challenged
                      cells), 22 (account data), a 7 per character. The first login reply
                      on a connection must be followed by 15 {system description of 92
                      bytes, the client id}.
  3 create account    error ADDRESS_IN_USE for the e-mail of a portal account or of one
                      created before (lower-cased); else the e-mail is kept as created
  21 content list     14 with the play time's minutes and packages ("content"), no 3
  50 submit code      a matrix-card account's answer: the card's values of the challenged
                      cells in order, else error MATRIX_REFUSED; any other account: ok
  33, 32 account data the chunks are reassembled; 3 once the total arrived
  5, 25 e-mail and password changes: the proofs are checked (error PROOF_REFUSED)
  41, 37 map          9 {serial, game type + travel.PLAY_STEP, the map (map 0: the
                      server's choice), the game server's address, travel.MAP_VALUE} and
                      no message 3; or, on command ("travel reply"), 3 with a code
  29, 39, 48, 36, 31, 54, 43, 52, 51, 45   the store (shop.py; "auth shop ..." its commands); a
                      purchase's encrypted pair is decrypted (lrmcrypt.py)
  9, 10, 7, 42, 55    play, select or create (17 with the character's id; a name not listed
                      is added), delete, rename: the character list. A rename (42) or paid
                      rename (55) to a name another character of the account has (in any
                      letter case) is refused with NAME_IN_USE; a paid rename when the
                      paid renames used (the login reply's counter) have reached those
                      bought (unlock PAID_RENAME_UNLOCK) with NO_PAID_RENAME_LEFT; a paid
                      rename done adds one to the counter the next login delivers
  11                  26 with entries past the eleven slots (in any other reply mode than
                      plain ok: message 3 as that mode says); 34: 5 (the stored
  address); 51: 30; 52: 36; 43: 30, 31; 53: 38 {the offer value} then 3 with
                      the offer error ("offer"); others: 3 alone.
  26, 12, 27 friends  the realm keeps one friend list for all connections: 26 {category,
                      character, friend name} adds or moves the friend (category 0 removes
                      it) and answers 10 {serial, category, identifier, name} (the
                      identifier the first 16 bytes of the name's MD5 in UTF-16LE); 12
                      {category, identifier} and 27 {identifier, name} change a listed
                      friend and answer 4 (its name). In a reply mode other than plain ok,
                      message 3 alone as that mode says.
  17 (no serial)      a relayed chat text: recorded ("relayed").
  14 (no serial)      the player's friend status: noted ("friendstatus") and counted.

Host names: "Auth1" of the client's server domain resolves to the two login
addresses (changed by "auth dns").

Address keys "auth1", "auth2" and "dead" (where nothing listens). Control ("auth
<command>"):
  selector N          the hello's selector (the server's territory) from now on
  matrix cells A B C  the cells the next matrix challenges name (any u32: off the card too)
  terms GAME          answers the terms version GAME has accepted (message 38 sets it)
  dns two|one|dead|deadfirst|none   what the login host name resolves to: both login
                      addresses (default), the first, the dead address, the dead one then
                      the first, or no address at all
  reply MODE          answer the next requests: ok (error 0, default), error N, none (never),
                      late (held until "release"), close (the connection is closed)
  release             send the held replies
  shop COMMAND        the store's (shop.py)
  prefs send          logins deliver the realm's account preference block (prefblock.py)
                      as account data, in place of plain bytes; a store replaces it
  friends             the friend list: "NAME:CATEGORY:IDHEX" by name, "-" when empty
  relayed             the chat texts relayed (17) since the reset, each as its UTF-16LE
                      bytes in hex, in order ("-": none)
  chatdump FILE       reads a chat dump the client wrote, copied into the realm's folder
                      as FILE: UTF-16LE ending in its zero, lines ended by CRLF; its
                      lines, each as UTF-16LE bytes in hex ("-" for an empty line), or
                      "bad REASON"
  push whisper NAME TEXT          sends 12 {0, NAME, TEXT} (a whisper) on the newest connection
  push result CODE N NAME TEXT    sends 13 {CODE, N, NAME, TEXT} (a whisper's result)
  push status NAME STATUS CHAR    sends 11 {STATUS, identifier, NAME, CHAR} ("-": empty)
  push presence NAME VALUE        sends 32 {VALUE, 0, 0, 0, NAME}
  push notice NAME                sends 18 (a new notice from NAME) and 19 {0}
  prefs show          what the account data of the latest login's game account holds, as
                      prefblock.describe reads it ("unreadable: WHY" when it is no block)
  motd MODE [N]       after each message 35: none (default), file N (a file of N bytes in
                      chunks of MOTD_CHUNK_BYTES), empty (the empty chunk alone), zero (a
                      file of 0 bytes), oversize (chunks past the client's limit), badcrc,
                      badsize, badstream, profile (the message-of-the-day profile of
                      motdwriter.py)
  content M [H:Q ...] the content list's play time: M minutes left and packages of H hours,
                      Q of each (default 5 1:2 3:4 5:6)
  created             the e-mails of the accounts created since the reset ("-" for none)
  offer VALUE [ERROR] the offer request's value (default OFFER_VALUE) and error (default 0)
  delete error N      deletions answered with error N, the character kept (0: deleted again)
  counter GAME        the paid renames GAME has used, as its next login delivers them
  info                "addr=A user=U computer=C build=B clientid=HEX lang=L keepalive=K
                      motd=M serial=S login=L sysinfo=S chunks=C friendstatus=F proof=P
                      decrypted=D choice=C comm=T motdcrc=C map=M mapblock=HEX play=NAME/HEX
                      code=C" as last seen ("-" for what was not seen; mapblock: the block of a
                      map request 37 in hex, "-" after a 41; play: the character's name and the
                      summary's bytes in hex)
and the common commands of linkserver.py ("reset" also restores "dns two", "motd none",
the hello's selector, the matrix cells, the accepted terms versions,
the accounts' characters, data (plain bytes) and counters, the offer, the deletion
error, the created accounts and the play time, and forgets the requests left unanswered: those it has
read, so a test waits for a request's count before it resets). Counters:
greetings, hellos, keepalives, motd, requests (counted before the reply leaves; in the
"late" mode once it is held), replies, languages (22), logouts (13), logins, sysinfos,
motdfiles, friendstatuses (14) and the common ones.
"""

import hashlib
import os
import random
import struct
import sys
import zlib

from . import authtables, clientport, gamehash, linkserver, msglink, prefblock, shop, travel
from . import realmconst as rc

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import cmpstream  # noqa: E402
import motdwriter  # noqa: E402
import summarywriter  # noqa: E402

KEY = "auth"
HOST_NAME = "Auth1.game.vd-online.example"     # built by the client from its server domain
GREETING = struct.Struct("<4I")
GREETING_WORDS = (0x000C0400, 36967, 1, 4)      # kind, the client's build, 1, 4
SERVER_VALUE = 0x5EED1234                        # the hello's server value
HELLO_SELECTOR = 7
LOGIN_REFUSED = 21
PROOF_REFUSED = 6
MOTD_CHUNK_BYTES = 1000
MOTD_LIMIT = 8 + 32768                           # the most the client takes
SYSTEM_INFO_BYTES = 92
ACCOUNT_STATUS = 1                               # the e-mail status of an account that names none
ADDRESS_IN_USE = 24                              # account creation: the e-mail has an account
MATRIX_REFUSED = 60
NAME_IN_USE = 25                                 # as the game server's creation refuses a name
NO_PAID_RENAME_LEFT = 43
PAID_RENAME_UNLOCK = 89
OFFER_VALUE = 4
MATRIX_CELLS = (0, 40, 80)
DISTRICT_ENTRIES = [(0, 5), (3, 7), (10, 1), (11, 4), (200, 2)]
CONTENT_PAIRS = [(1, 2), (3, 4), (5, 6)]
STORE_WORDS = [1, 2, 3] + [struct.unpack("<I", struct.pack("<f", v))[0] for v in (1.5, 2.5, 3.5, 4.5, 5.5)]


def select_characters():
    """RealmSelect's characters (name, play block code, stored summary), their summaries
    from the realm's own packer: a role-playing character and a PvP one on maps of
    different art groups, one of the oldest version that must be renamed first, and one
    whose summary cannot be read with a play block code of its own."""
    armour = [(310, 4, 0), (311, 4, 1), (312, 9, 0)]
    return [
        ("Aldric", 0, summarywriter.pack(summarywriter.form(3 << 20 | 1 << 30, 1, items=armour, level=20,
                                                            map_id=10, location=0x1234))),
        ("Brenna", 0, summarywriter.pack(summarywriter.form(1 << 20, 0, items=armour[:1], level=20, map_id=20,
                                                            location=0x5678, pvp=1))),
        ("Corvin", 107, summarywriter.pack(summarywriter.form(7 << 20 | 2 << 30, items=armour[:2], map_id=30), 3)),
        ("Dorran", 30, b"\x07\x00" + bytes(40)),
    ]


# The game accounts the realm's portal accounts own, with what a login delivers. Every
# value is the realm's own; the tests read them from the login results.
GAME_ACCOUNTS = {
    "RealmOne": {
        "territory": 2, "w2": 0x1234, "type": 4, "value": 9, "counter": 41, "mailstatus": 2,
        "access": 0x4000000000000001, "content": 0x10,
        "unlocks": [(7, 3), (2, 1), (5, 9)],
        "characters": [("Aria", 3, bytes(range(10))), ("Bram", 5, b"\x01\x02")],
    },
    "RealmTwoA": {
        "territory": 1, "w2": 0, "type": 10, "value": 0, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [],
    },
    "RealmTwoB": {
        "territory": 3, "w2": 0, "type": 1, "value": 0, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [("Cora", 1, b"")],
    },
    # Behind a security code of the login library; its territory has no terms.
    "RealmCode": {
        "territory": 4, "w2": 0, "type": 4, "value": 0, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [],
    },
    # Terms of its territory accepted already; a matrix card guards it.
    "RealmMatrix": {
        "territory": 0, "w2": 0, "type": 4, "value": 17, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [("Mira", 2, b"")], "mailstatus": 0, "matrix": True,
    },
    # E-mail refused (2) and returned (3): the login screen's validation dialog; terms of
    # their territory accepted.
    "RealmMailRefused": {
        "territory": 0, "w2": 0, "type": 4, "value": 17, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [], "mailstatus": 2,
    },
    "RealmMailReturned": {
        "territory": 0, "w2": 0, "type": 4, "value": 17, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [], "mailstatus": 3,
    },
    # The account types the account screens tell apart (4 and 10 above); type 12 plays
    # by time (access bit 62).
    "RealmType8": {
        "territory": 4, "w2": 0, "type": 8, "value": 0, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [],
    },
    "RealmType9": {
        "territory": 4, "w2": 0, "type": 9, "value": 0, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [],
    },
    "RealmType12": {
        "territory": 4, "w2": 0, "type": 12, "value": 0, "counter": 0, "access": 1 << 62, "content": 0,
        "unlocks": [(1, 2)], "characters": [],
    },
    # The character select screen's account: four characters in six slots (unlock 1 with
    # a count of 4), campaign access 1 and 2, three paid renames bought and one used.
    "RealmSelect": {
        "territory": 4, "w2": 0, "type": 4, "value": 0, "counter": 1, "access": 0x3, "content": 0,
        "unlocks": [(1, 4), (PAID_RENAME_UNLOCK, 3)], "characters": select_characters(),
    },
    # Character creation's walk (tools/playback/create.txt): one character in four
    # slots, campaigns 1 and 2, a territory that names characters in English alone and
    # whose terms it has accepted.
    "RealmCreate": {
        "territory": 0, "w2": 0, "type": 4, "value": 17, "counter": 0, "access": 0x3, "content": 0,
        "unlocks": [(1, 2)], "characters": select_characters()[:1],
    },
    "RealmType13": {
        "territory": 4, "w2": 0, "type": 13, "value": 0, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [],
    },
    # The store's accounts (shop.py): one with a store login, owning the first campaign
    # and campaign bit 3, content bits 0x10000 and 32, and unlocks of the store's rules;
    # one without a store login that owns nothing, in the regional territory 2.
    "RealmStore": {
        "territory": 0, "w2": 0, "type": 4, "value": 17, "counter": 0, "access": 0x9,
        "content": 0x10000 | 1 << 32, "unlocks": [(1, 3), (15, 1), (88, 2), (119, 1)], "characters": [],
        "storelogin": True,
    },
    "RealmStoreNew": {
        "territory": 2, "w2": 0, "type": 4, "value": 17, "counter": 0, "access": 0, "content": 0,
        "unlocks": [], "characters": [],
    },
}


def matrix_value(cell):
    """The value the realm's printed card holds in a cell (0..80): two digits."""
    return "%02d" % ((cell * 37 + 11) % 100)
ACCOUNT_DATA = b"realm account data"


SEND = authtables.SEND
RECV = authtables.RECV
# Requests: every client message that starts with a serial.
REQUESTS = (3, 56, 5, 23, 24, 25, 33, 40, 34, 21, 7, 9, 10, 42, 55, 11, 37, 41, 12, 26, 27, 29, 31, 36, 39, 48, 52,
            43, 51, 54, 45, 53, 50)
COUNTERS = ("greetings", "hellos", "keepalives", "motd", "languages", "logouts", "requests", "replies", "logins",
            "sysinfos", "motdfiles", "friendstatuses")
REPLY_MODES = ("ok", "error", "none", "late", "close")
MOTD_MODES = ("none", "file", "empty", "zero", "oversize", "badcrc", "badsize", "badstream", "profile")
INFO = ("addr", "user", "computer", "build", "clientid", "lang", "keepalive", "motd", "serial", "login", "sysinfo",
        "chunks", "friendstatus", "proof", "decrypted", "choice", "comm", "motdcrc", "map", "mapblock", "play", "code")


def account_of(user_id, token):
    """(e-mail, game account) of a login's user id and token, or None."""
    for email, _, games in rc.PORTAL_ACCOUNTS:
        if rc.portal_user_id(email) != user_id:
            continue
        for game in games:
            if rc.portal_token(game) == token and game in GAME_ACCOUNTS:
                return email, game
    return None


def character_id(game, name):
    return zlib.crc32(("%s/%s" % (game, name)).encode()).to_bytes(4, "little") * 4


def motd_file(size):
    """A file of size bytes that compresses to several chunks."""
    rng = random.Random(size)
    words = ["alpha", "bravo", "cedar", "delta", "ember", "flint", "grove", "haven", "iris", "jade"]
    text = bytearray()
    while len(text) < size:
        text += ("%s=%d\n" % (rng.choice(words), rng.randrange(1 << 30))).encode()
    return bytes(text[:size])


def motd_stream(mode, size):
    """The bytes a message-of-the-day mode sends before the empty chunk."""
    if mode == "empty":
        return b""
    if mode == "oversize":
        return bytes(MOTD_LIMIT + 1)
    data = motd_file(size) if mode in ("file", "badcrc", "badsize", "badstream") else b""
    if mode == "profile":
        data = motdwriter.profile()
    stream = cmpstream.compress(data)
    crc = zlib.crc32(data)
    output = len(data)
    if mode == "badcrc":
        crc ^= 1
    elif mode == "badsize":
        output = 32769
    elif mode == "badstream":
        stream = bytes(b ^ 0x5A for b in stream)
    return struct.pack("<II", output, crc) + stream


class Conn(linkserver.Conn):
    def __init__(self, link, addr):
        super().__init__(link)
        self.addr = addr
        self.stage = "login"        # awaiting 1, then "version" (2), then "current"
        self.waiting = []           # serials of requests without a reply
        self.held = []              # late replies: (serial, error)
        self.replied = False        # a login reply went out: message 15 is due
        self.sysinfo = False
        self.email = None           # logged in
        self.game = None
        self.upload = None          # (serial, total, chunks)
        self.challenge = None       # the matrix cells of this connection's login


class State(linkserver.LinkState):
    def __init__(self, realm, block):
        super().__init__(realm, KEY, COUNTERS)
        self.block = block
        self.maps = travel.LoginMaps()
        self.shop = shop.Shop(self)
        self.reset()

    def reset(self):
        super().reset()
        self.maps.reset()
        self.shop.reset()
        with self.changed:
            self.reply = ("ok", 0)
            self.motd = ("none", 0)
            self.characters = {game: [list(c) for c in info["characters"]] for game, info in GAME_ACCOUNTS.items()}
            self.counters = {game: info["counter"] for game, info in GAME_ACCOUNTS.items()}
            self.offer = (OFFER_VALUE, 0)
            self.delete_error = 0
            self.data = dict.fromkeys(GAME_ACCOUNTS, ACCOUNT_DATA)
            self.address = ["", "", "", "", "", "", ""]
            self.last_game = None
            self.selector = HELLO_SELECTOR
            self.matrix_cells = MATRIX_CELLS
            self.terms = {game: info["value"] for game, info in GAME_ACCOUNTS.items()}
            self.created = set()
            self.content = (5, list(CONTENT_PAIRS))
            self.friends = {}                # name: (category, identifier)
            self.relayed = []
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

    def mode(self):
        with self.changed:
            return self.reply

    def answer(self, conn, serial, error=0):
        mode, forced = self.mode()
        if mode == "none":
            return
        if mode == "close":
            conn.link.close()
            return
        error = forced or error
        if mode == "late":
            with self.changed:
                conn.held.append((serial, error))
            return
        self.send_reply(conn, serial, error)

    def answered(self, conn, serial):
        """The request no longer waits. Called before its reply leaves: the client may
        send its next request the moment the reply arrives, and a reply sent from
        another thread ("release") must not leave that request to find this one
        still waiting."""
        with self.changed:
            if serial in conn.waiting:
                conn.waiting.remove(serial)

    def done(self, conn, serial):
        """A request answered by its own reply rather than message 3."""
        self.answered(conn, serial)
        self.count("replies")

    def send_reply(self, conn, serial, error):
        self.answered(conn, serial)
        try:
            conn.link.send(3, [serial, error])
        except OSError as problem:
            self.realm.log(KEY, "reply to %d not sent: %s" % (serial, problem))
            return
        self.count("replies")

    def send_motd(self, conn):
        with self.changed:
            mode, size = self.motd
        if mode == "none":
            return
        stream = motd_stream(mode, size)
        # Noted and counted before the file leaves: a test reads them once the client has it.
        if mode in ("file", "zero"):
            self.note(motdcrc=zlib.crc32(motd_file(size) if mode == "file" else b""))
        self.count("motdfiles")
        for at in range(0, len(stream), MOTD_CHUNK_BYTES):
            chunk = stream[at:at + MOTD_CHUNK_BYTES]
            conn.link.send(23, [len(chunk), chunk])
        conn.link.send(23, [0, b""])

    # Friends, whispers and relayed texts.
    def chat_control(self, command, rest):
        if command == "friends" and not rest:
            with self.changed:
                return " ".join("%s:%d:%s" % (name, category, ident.hex())
                                for name, (category, ident) in sorted(self.friends.items())) or "-"
        if command == "relayed" and not rest:
            with self.changed:
                return " ".join(text.encode("utf-16-le").hex() for text in self.relayed) or "-"
        if command == "chatdump" and len(rest) == 1:
            return self.chat_dump(rest[0])
        if command != "push" or not rest:
            return None
        kind, words = rest[0], [("" if word == "-" else word) for word in rest[1:]]
        if kind == "whisper" and len(words) == 2:
            message = (12, [0, words[0], words[1]])
        elif kind == "result" and len(words) == 4:
            message = (13, [int(words[0], 0), int(words[1], 0), words[2], words[3]])
        elif kind == "status" and len(words) == 3:
            message = (11, [int(words[1], 0), friend_id(words[0]), words[0], words[2]])
        elif kind == "presence" and len(words) == 2:
            message = (32, [int(words[1], 0), 0, 0, 0, words[0]])
        elif kind == "notice" and len(words) == 1:
            notice = [0, 0, friend_id(words[0]), words[0], words[0], "notice"]
            self.newest().link.send(18, notice)
            message = (19, [0])
        else:
            raise ValueError("push whisper NAME TEXT | result CODE N NAME TEXT | status NAME STATUS CHAR"
                             " | presence NAME VALUE | notice NAME")
        self.newest().link.send(*message)
        return ""

    # A chat dump read back as its own format says, without the client's code.
    def chat_dump(self, name):
        if os.path.basename(name) != name or not name:
            raise ValueError("chatdump FILE: a file name in the realm's folder")
        with open(os.path.join(self.realm.log_dir, name), "rb") as file:
            data = file.read()
        if len(data) % 2 or not data.endswith(b"\0\0"):
            return "bad no terminating zero"
        text = data[:-2].decode("utf-16-le")
        if "\0" in text:
            return "bad a zero inside the text"
        if "\n" in text.replace("\r\n", "") or "\r" in text.replace("\r\n", ""):
            return "bad a line break other than CRLF"
        return " ".join(line.encode("utf-16-le").hex() or "-" for line in text.split("\r\n"))

    def own_control(self, command, rest):
        if command == "travel":
            return self.maps.control(rest)
        if command == "shop":
            return self.shop.control(rest)
        if command == "dns" and len(rest) == 1:
            self.set_dns(rest[0])
            return ""
        if command == "reply" and rest and rest[0] in REPLY_MODES:
            error = int(rest[1], 0) if rest[0] == "error" and len(rest) == 2 else 0
            with self.changed:
                self.reply = ("ok" if rest[0] == "error" else rest[0], error)
            return ""
        if command == "motd" and rest and rest[0] in MOTD_MODES:
            with self.changed:
                self.motd = (rest[0], int(rest[1]) if len(rest) == 2 else 0)
            return ""
        if command == "release" and not rest:
            with self.changed:
                held = [(conn, reply) for conn in self.conns for reply in conn.held]
                for conn in self.conns:
                    conn.held = []
            for conn, reply in held:
                if callable(reply):
                    reply()          # a reply of its own (the store's catalogue)
                else:
                    self.send_reply(conn, *reply)
            return str(len(held))
        if command == "info" and not rest:
            return self.show(INFO)
        if command == "content" and rest:
            pairs = [tuple(int(v, 0) & 0xFFFF for v in pair.split(":")) for pair in rest[1:]]
            if any(len(pair) != 2 for pair in pairs):
                return None
            with self.changed:
                self.content = (int(rest[0], 0) & 0xFFFFFFFF, pairs)
            return ""
        if command == "created" and not rest:
            with self.changed:
                return " ".join(sorted(self.created)) or "-"
        if command == "offer" and 1 <= len(rest) <= 2:
            with self.changed:
                self.offer = tuple(int(v, 0) & 0xFFFFFFFF for v in rest + ["0"][len(rest) - 1:])
            return ""
        if command == "delete" and len(rest) == 2 and rest[0] == "error":
            with self.changed:
                self.delete_error = int(rest[1], 0) & 0xFFFFFFFF
            return ""
        if command == "counter" and len(rest) == 1 and rest[0] in GAME_ACCOUNTS:
            with self.changed:
                return str(self.counters[rest[0]])
        if command == "selector" and len(rest) == 1:
            with self.changed:
                self.selector = int(rest[0], 0) & 0xFFFFFFFF
            return ""
        if command == "matrix" and len(rest) == 4 and rest[0] == "cells":
            with self.changed:
                self.matrix_cells = tuple(int(v, 0) & 0xFFFFFFFF for v in rest[1:])
            return ""
        if command == "terms" and len(rest) == 1 and rest[0] in GAME_ACCOUNTS:
            with self.changed:
                return str(self.terms[rest[0]])
        if command in ("friends", "relayed", "chatdump", "push"):
            return self.chat_control(command, rest)
        if command == "prefs" and rest == ["send"]:
            with self.changed:
                self.data = dict.fromkeys(GAME_ACCOUNTS, prefblock.write_account(prefblock.REALM_ACCOUNT))
            return ""
        if command == "prefs" and rest == ["show"]:
            with self.changed:
                data = self.data.get(self.last_game)
            if data is None:
                return "unreadable: no login"
            try:
                return prefblock.describe(data)
            except (prefblock.BlockError, IndexError, UnicodeDecodeError, struct.error) as error:
                return "unreadable: %s" % error
        return None


def friend_id(name):
    """A friend's 16-byte identifier: the first bytes of the MD5 of its name in UTF-16LE."""
    return hashlib.md5(name.encode("utf-16-le")).digest()[:16]


def unlock_bytes(unlocks):
    return b"".join(struct.pack("<HH", i, n) for i, n in unlocks)


class Requests:
    """The answers to requests, by message id; each returns True when it answered
    itself (no message 3 follows)."""

    def __init__(self, state, conn):
        self.state, self.conn = state, conn
        self.accounts = GAME_ACCOUNTS

    def send(self, message_id, values):
        self.conn.link.send(message_id, values)

    def login(self, serial, user_id, token, name, second):
        state, conn = self.state, self.conn
        found = account_of(user_id, token)
        state.note(login="%s/%s" % found if found else "refused")
        if not found:
            state.answer(conn, serial, LOGIN_REFUSED)
            return True
        if state.mode()[0] != "ok":
            return False
        conn.email, conn.game = found
        info = GAME_ACCOUNTS[conn.game]
        with state.changed:
            state.last_game = conn.game
            characters = [list(c) for c in state.characters[conn.game]]
            data = state.data[conn.game]
            terms = state.terms[conn.game]
            counter = state.counters[conn.game]
            cells = state.matrix_cells
        chosen = character_id(conn.game, name) if any(c[0] == name for c in characters) else bytes(16)
        unlocks = unlock_bytes(info["unlocks"])
        self.send(17, [serial, info["territory"], info["w2"], info["access"].to_bytes(8, "little"),
                       info["content"].to_bytes(8, "little"), rc.portal_user_id(conn.email), chosen, info["type"],
                       len(unlocks), unlocks, terms & 0xFF, counter])
        conn.replied = True
        self.send(20, [serial, info.get("mailstatus", ACCOUNT_STATUS)])
        if info.get("matrix"):
            conn.challenge = cells
            self.send(34, [serial, struct.pack("<3I", *cells)])
        self.send(22, [serial, len(data), data])
        for name_, value, summary in characters:
            self.send(7, [serial, character_id(conn.game, name_), value, name_, len(summary), summary])
        state.count("logins")
        return False

    def characters(self):
        with self.state.changed:
            return self.state.characters.setdefault(self.conn.game or "-", [])

    def find(self, name):
        for character in self.characters():
            if character[0] == name:
                return character
        return None

    def rename(self, old, new, paid):
        """The error of a rename of old to new; a rename done changes the list (and a paid
        one the account's counter)."""
        character = self.find(old)
        if character is None:
            return 0                     # nothing listed to rename: as before, no error
        if any(c is not character and c[0].casefold() == new.casefold() for c in self.characters()):
            return NAME_IN_USE
        game = self.conn.game or "-"
        with self.state.changed:
            if paid:
                bought = dict(GAME_ACCOUNTS.get(game, {}).get("unlocks", [])).get(PAID_RENAME_UNLOCK, 0)
                if self.state.counters.get(game, 0) >= bought:
                    return NO_PAID_RENAME_LEFT
            if paid:
                self.state.counters[game] += 1
        character[0] = new
        return 0

    def proof_ok(self, salt, proof):
        email = self.conn.email or ""
        wanted = gamehash.password_hash(gamehash.units_of(email), gamehash.units_of(rc.PORTAL_PASSWORD))
        ok = proof == gamehash.login_proof(salt, SERVER_VALUE, wanted)
        self.state.note(proof="ok" if ok else "bad")
        return ok

    def handle(self, message_id, serial, values):
        """False when message 3 is still to be sent (with the error in self.error)."""
        self.error = 0
        state, conn = self.state, self.conn
        answered = state.shop.handle(self, message_id, serial, values)
        if answered is not None:
            return answered
        if message_id == 56:
            return self.login(serial, *values)
        if message_id == 50:
            challenge = conn.challenge if conn.game and GAME_ACCOUNTS[conn.game].get("matrix") else None
            if challenge is not None:
                wanted = "".join(matrix_value(cell) for cell in challenge if cell <= 80)
                state.note(code=values[0] or "-")
                if values[0] != wanted[:10]:
                    self.error = MATRIX_REFUSED
            return False
        if message_id == 33:
            conn.upload = (serial, values[0], [])
            return True                          # answered when the chunks are in
        if message_id == 32:
            return self.chunk(serial, values[1])
        if message_id in (5, 25):
            if not self.proof_ok(values[0], values[1]):
                self.error = PROOF_REFUSED
            elif message_id == 5:
                new_hash = gamehash.password_hash(gamehash.units_of(values[3]),
                                                  gamehash.units_of(rc.PORTAL_PASSWORD))
                if new_hash != values[2]:
                    self.error = PROOF_REFUSED
            return False
        if message_id in (41, 37):
            state.note(map="%d/%d/%d/%d" % tuple(values[:4]),
                       mapblock=bytes(values[4]).hex() if message_id == 37 else "-")
            return self.map_reply(state, conn, serial, values[0], values[1])
        if message_id == 9:
            state.note(play="%s/%s" % (values[0], bytes(values[2]).hex()))
            character = self.find(values[0])
            if character is None:
                self.error = 30
            else:
                character[2] = values[2]
            return False
        if message_id == 10:
            # A listed name becomes the current character; another is a new one.
            if self.find(values[0]) is None:
                self.characters().append([values[0], 0, b""])
            new_id = character_id(conn.game or "-", values[0])
            self.send(17, [serial, 0, 0, bytes(8), bytes(8), bytes(16), new_id, 0, 0, b"", 0, 0])
            conn.replied = True
            return False
        if message_id == 7:
            with state.changed:
                self.error = state.delete_error
            character = self.find(values[0])
            if character is not None and not self.error:
                self.characters().remove(character)
            return False
        if message_id in (42, 55):
            self.error = self.rename(values[0], values[1], message_id == 55)
            return False
        if message_id == 11:
            if state.mode() != ("ok", 0):
                return False            # message 3 as the reply mode says
            self.send(26, [serial, [[i, n] for i, n in DISTRICT_ENTRIES]])
            state.done(conn, serial)
            return True
        if message_id == 3:
            email = values[0].lower()
            with state.changed:
                taken = email in state.created or any(email == e for e, _, _ in rc.PORTAL_ACCOUNTS)
                if not taken and state.mode() == ("ok", 0):
                    state.created.add(email)
            if taken:
                self.error = ADDRESS_IN_USE
            return False
        if message_id == 21:
            with state.changed:
                minutes, pairs = state.content
            data = b"".join(struct.pack("<HH", a, b) for a, b in pairs[:8])
            self.send(14, [serial, minutes, len(data), data])
            state.done(conn, serial)
            return True
        if message_id == 40:
            with state.changed:
                state.address = list(values)
            return False
        if message_id == 34:
            with state.changed:
                address = list(state.address)
            self.send(5, [serial] + address)
            state.done(conn, serial)
            return True
        if message_id in (26, 12, 27):
            return self.friend_request(message_id, serial, values)
        if message_id == 51:
            self.send(30, [serial] + STORE_WORDS)
            return False
        if message_id == 52:
            self.send(36, [serial, 8, STORE_WORDS[3], "EUR", "Realm store", "query"])
            return False
        if message_id == 43:
            count, ids = values[0], values[1]
            self.send(30, [serial] + STORE_WORDS)
            self.send(31, [serial, min(count, 16), ids[:4 * min(count, 16)], min(count, 16),
                           bytes(4 * min(count, 16))])
            return False
        if message_id == 53:
            with state.changed:
                value, self.error = state.offer
            self.send(38, [serial, value])
            return False
        return False

    # Friends: one list for the realm, answered as the reply mode says.
    def friend_request(self, message_id, serial, values):
        state = self.state
        if state.mode() != ("ok", 0):
            return False                     # message 3 as the reply mode says; the list stays
        with state.changed:
            friends = state.friends
            if message_id == 26:
                category, name = values[0], values[2]
                friends.pop(name, None)
                if category:
                    friends[name] = (category, friend_id(name))
                reply = (10, [serial, category, friend_id(name), name])
            else:
                wanted = values[1] if message_id == 12 else values[0]
                name = next((n for n, (_, i) in friends.items() if i == wanted), None)
                if name is None:
                    self.error = 44
                    return False
                category = friends[name][0]
                if message_id == 12:
                    category = values[0]
                    friends.pop(name)
                else:
                    friends.pop(name)
                    name = values[1]
                if category:
                    friends[name] = (category, wanted)
                reply = (4, [serial, name])
        self.send(*reply)
        return False

    def map_reply(self, state, conn, serial, game_type, map_id):
        """A map request's answer: the game server for a fixture map, or the code on
        command (message 3 still to be sent: False)."""
        code, value, map_id = state.maps.answer(game_type, map_id)
        if code:
            self.error = code
            return False
        address = travel.exe_addr(state.block.host(clientport.SLOT_GAME), clientport.CLIENT_PORT)
        self.send(9, [serial, value, map_id, address, travel.MAP_VALUE])
        state.done(conn, serial)
        return True

    def chunk(self, serial, data):
        state, conn = self.state, self.conn
        if not conn.upload or conn.upload[0] != serial:
            state.fault("account data chunk for %d without its total" % serial)
            return True
        _, total, chunks = conn.upload
        chunks.append(data)
        received = sum(len(c) for c in chunks)
        if received < total:
            return True
        conn.upload = None
        state.note(chunks="/".join(str(len(c)) for c in chunks))
        if received != total:
            state.fault("account data of %d bytes for a total of %d" % (received, total))
        elif conn.game:
            with state.changed:
                state.data[conn.game] = b"".join(chunks)
        state.answer(conn, serial)
        return True


class Handler(linkserver.LinkHandler):
    def open(self, state, sock):
        words = GREETING.unpack(msglink.recv_exact(sock, GREETING.size))
        if words != GREETING_WORDS:
            state.fault("greeting %s" % " ".join("%#x" % word for word in words))
            return None
        state.count("greetings")
        addr = sock.getsockname()[0]
        conn = state.agree(sock, RECV, SEND, lambda link: Conn(link, addr))
        if conn is None:
            return None
        state.note(addr=conn.addr)
        return conn

    def dispatch(self, state, conn, message_id, values):
        if conn.replied and not conn.sysinfo and message_id != 15:
            state.fault("message %d before 15 after the login reply" % message_id)
            conn.sysinfo = True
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
            with state.changed:
                selector = state.selector
            state.count("hellos")           # before the client can see it
            conn.link.send(1, [SERVER_VALUE, selector, 0, 0])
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
            state.send_motd(conn)
        elif message_id == 15:
            if conn.sysinfo or not conn.replied:
                state.fault("message 15 %s" % ("again" if conn.sysinfo else "before a login reply"))
            if values[0] != SYSTEM_INFO_BYTES:
                state.fault("system description of %d bytes" % values[0])
            conn.sysinfo = True
            state.note(sysinfo="%d/%s" % (values[0], values[2].hex()))
            state.count("sysinfos")
        elif message_id == 13:
            state.count("logouts")
        elif message_id == 14:
            state.note(friendstatus=values[0])
            state.count("friendstatuses")
        elif message_id == 38:
            state.note(choice=values[0])
            if conn.game:
                with state.changed:
                    state.terms[conn.game] = values[0]
        elif message_id == 17:
            state.note(comm=values[0] or "-")
            with state.changed:
                state.relayed.append(values[0])
        elif message_id == 32:
            Requests(state, conn).chunk(values[0], values[2])
        elif message_id in REQUESTS:
            serial = values[0]
            state.note(serial=serial)
            with state.changed:
                unanswered = list(conn.waiting)
                conn.waiting.append(serial)
            if unanswered:
                state.fault("request %d before the reply to %d" % (serial, unanswered[0]))
            # Counted before any reply leaves, and in the late mode once its reply is held:
            # a test that saw the count may then release it.
            late = state.mode()[0] == "late"
            if not late:
                state.count("requests")
            requests = Requests(state, conn)
            if not requests.handle(message_id, serial, values[1:]):
                state.answer(conn, serial, requests.error)
            if late:
                state.count("requests")
        else:
            state.fault("message %d not expected" % message_id)


def start(realm):
    block = clientport.block(realm)
    state = State(realm, block)
    realm.auth_state = state            # the game server's character creation adds to its lists
    realm.add_control(KEY, state.control)
    for key, slot in (("auth1", clientport.SLOT_AUTH1), ("auth2", clientport.SLOT_AUTH2)):
        server = clientport.listen(linkserver.Server, block.take(slot), Handler)
        state.attach(server)
        realm.serve(key, server)
    realm.add_address("dead", block.host(clientport.SLOT_DEAD), clientport.CLIENT_PORT)
