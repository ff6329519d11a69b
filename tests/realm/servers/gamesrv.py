"""The game server's connection side, on the client's port at the realm's game address
(clientport.py).

A connection: the client's 64-byte plain greeting (sixteen little-endian u32: 0x000C0500,
the build, 1, then the connect values, the account and character ids and two more
values, kept for the tests to read), then the key agreement (msglink.py), then message
channel 0. The client sends 9 (disconnect: the server closes, unless told to stay) and
11 {frames per second}; the server sends 10 {serial, error}, 11 {reason}, 12 (frame-rate
request), 13 {ping ms} and 14 {u32, u32, text, text} on demand.

Agents: the server drives the client's agents with messages 31..48 and the client
reports a silence of the agent clock with 12 and resumes with 13 (both without fields).
Each agent message is described by words: bits 0-3 the field kind, 4-7 the base-2
logarithm of the element size, 8-31 the count (0x404 a 4-byte integer, 0x204 and 0x104
2- and 1-byte ones, 0x21 and 0x1 a 4-byte real, 0x12 and 0x2 a pair of 4-byte reals).

Address key "game". Control ("game <command>"):
  mode close|stay     what a disconnect (9) does to the connection
  hold on|off         hold each new connection after its greeting, before the key
                      agreement, until "hold off" (or the client closes it): a connect
                      the client is still making; counted as "held"
  send ID [VALUES]    send a message on the newest connection: 10 SERIAL ERROR, 11 REASON,
                      12, 13 MS, 14 A B TEXT TEXT (texts as words, "-" for empty)
  info                "greeting=HEX fps=N" of the newest connection ("-" when not seen)
  chat                "texts=N slot=S target=T text=HEX" of the newest connection: chat
                      texts (106) received, the history slot the last one took (sends mod
                      16), its target and its text's UTF-16LE bytes ("-" when none); each
                      text comes back at once as a player text: 93 fragments of at most 121
                      characters, then 94 {player 0, channel}: a text that starts with a
                      channel designator as its words' coded literal on that channel, any
                      other as sent on channel 2
  relay SLOT|last     send 265 {slot} (relay that history slot through the login server)
  peer ...            the scripted chat peer, player 2 "Other Player" (chatpeer.py: texts
                      on a channel answered on it, whispers to it by its whisper through
                      the login server)
  agent ID VALUES     send agent message ID (31..48) on the newest connection, one value
                      per field: integers (decimal or 0x), reals as decimals, pairs as
                      "X,Y"; a 4-byte integer field given with a "." carries a real's bits
                      (radii, angles, rates)
  char ID VALUES      send character message ID (49..254) on the newest connection, one
                      word per field in the form charmsgs.py describes
  chars               the character messages received since the last reset, oldest
                      first, each in that form, joined by "|" ("-" for none)
  account on|off      whether each later connection gets acctmsgs.OPENING first (off
                      after a reset)
  account ID VALUES   send account message ID (16..30) on the newest connection, one
                      word per field in the form of acctmsgs.py
  gadget ID VALUES    send gadget message ID (266..280) on the newest connection, one word
                      per field as for "char"
  party ID VALUES     send game party message ID (433 account, 434 party, 435 guild) on
                      the newest connection, one word per field as for "char"
  mask O P E F        send 385 {u8 owned, u8 PvP, u8 extra, u8 fourth}: the account's
                      campaign masks (bit c campaign c, bit 0 any), replacing the client's
  create ...          character creation (creation.py: 399 on the creation map, 102,
                      138 and 145 answered)
  bags ...            the characters' inventories (bags.py: bags, equipment, gold and
                      weapon sets sent on command; 120 for its items and 139 for its
                      inventories answered, the rest left to items.py; 56 answered with
                      331, or refused with 319 on command)
  map ...             map entries (mapentry.py: a connection for a map the login server
                      named gets the map's manifest, and 425 on the client's 142)
  items ...           the player's items (items.py: the inventory after the first map
                      entry, item requests 107-141 recorded and answered)
  attribs ...         the character's attributes (attribs.py: 56 and 184 on command, 15
                      and 14 answered with 60, 57 and 55, or held)
  walk ...            the controlled character's walks (walker.py: 67, 68 and 77 answered
                      with agent messages that move the agent the realm was told of, the
                      account's character after each map entry)
  clock ...           the agent clock (agentclock.py: 32 and then 31 every 100 ms on a
                      connection from a play's map entry, or on command)
  skills ...          the character's skill bar and learned skills (skills.py: 76 and 45
                      answered with 229, 227 and 230; adrenaline and sealed decks on command)
  texts ...           server texts and dialogs (texts.py: a player's text in two fragments,
                      an agent's dialog, dialogue line and speech, a hint and the notes,
                      an NPC interaction with its replies and a completion, on command)
  agents ...          players and character agents (agents.py: the account's character
                      and another player after each map entry; agent values on command)
  fight ...           the creature's side of a fight (fight.py: skill uses on the company's
                      monster struck until it dies and drops an item; 69 on the drop
                      answered by putting it in the backpack)
  mission ...         the mission client's small messages (missionctx.py: 371, 386, 393-395,
                      410, 432 and 437 sent; 151 checked against the greeting)
  games ...           the game's tables (missiongames.py: the team table, scores and
                      tournament batches sent; 147, 150 and 157 answered)
  show ...            what a game shows (missionshow.py: the clock, progress bars, notice
                      lines and game results, 383-392, 396, 405, 421-424 and 436 sent)
  manifest ...        map manifests (manifest.py: 403, 411-413 and 420 sent; 142 and 153
                      recorded, 154 answered with the map's manifest)
  trade ...           player-to-player trade (trade.py: client 0-7 checked and answered,
                      server 0-9 sent on command; the other player trades as a partner,
                      answering 79)
  quests ...          the quest log and explored areas (quests.py: 73, 80 and 188-190
                      and the explored area's 139 and 138 on command; 19 answered with
                      76, 18 with 82; 20 and 22 recorded)
  progress ...        statistics, titles and buffs (progress.py: 234, 239, 244, 246, 247
                      and 65-67 sent on command)
  parties ...         the party client's parties (party.py: client 159-185 recorded and
                      answered, server 439-491 sent on command)
  search ...          the party-search board (partysearch.py: client 177-181 answered,
                      server 480-487 sent on command)
  guild ...           the player's guild (guild.py: 281-311 sent on command, requests
                      186-198 recorded and answered with 309)
  merchant ...        a merchant (merchant.py: its agent, its buy, collect and craft
                      services opened on command or by 89; transactions 80 and 83
                      checked and answered with 205 or 199)
  (compass flags)     30 answered with 102 and 31 with 103 (compassflags.py)
  compass strokes     the strokes (49) received: count, knots, the last (compassflags.py)
  cine ...            cinematic scenes (cinematic.py: scripts, tokens, groups, votes,
                      finish and stop, 256-263, and music cues, 416, sent on command; skip
                      requests, 105, counted)
and the common commands of linkserver.py. Counters: greetings, held, fps, disconnects,
silent (12) and resumed (13), chars (character messages received), ready (142), masks
(153), asks (154), itemreqs and itemfaults (items.py), m142 .. m157 (each client message of
the mission client), trades (trade.py), skips (cinematic.py), parties (party.py), searches (partysearch.py),
guildreqs (guild.py), merchant (merchant.py), and the common ones.
"""

import select
import socket
import struct

from . import acctmsgs, agentclock, agents, attribs, fight, bags, charmsgs, chatpeer, cinematic, clientport, compassflags, creation, guild, \
    items, linkserver, merchant, \
    manifest, mapentry, missionctx, missiongames, missionshow, msglink, party, partysearch, progress, quests, skills, \
    texts, trade, travel, walker
from .msgcodec import Field, DWORD, DWORD_X1, DWORD_X2, INT, STRING

KEY = "game"
GREETING_BYTES = 64
HOLD_STEP_S = 0.05                              # how often a held connection looks at its client
GREETING_HEAD = (0x000C0500, 36967, 1)          # kind, the client's build, 1

RECV = {
    106: [Field(DWORD), Field(STRING, 138, 1)],  # chat text: target agent, coded text
    9: [],                                       # disconnect
    11: [Field(DWORD)],                          # frames per second
    12: [],                                      # the agent clock has been silent
    13: [],                                      # it runs again
}
RECV.update(charmsgs.CLIENT_FIELDS)
RECV.update(creation.CLIENT)
RECV.update(bags.CLIENT)
RECV.update(manifest.CLIENT)
RECV.update(mapentry.CLIENT)
RECV.update(items.CLIENT)
RECV.update(missionctx.CLIENT)
RECV.update(trade.CLIENT)
RECV.update(party.CLIENT)
RECV.update(partysearch.CLIENT)
RECV.update(guild.CLIENT)
RECV.update(cinematic.CLIENT)

# The agent messages by description words (the agent first, but for 31 and 32).
I4, I2, I1, REAL, REAL1, POS, VEC = 0x404, 0x204, 0x104, 0x21, 0x1, 0x12, 0x2
AGENT_WORDS = {
    31: [I4],                                    # time step, ms
    32: [I4],                                    # time set
    33: [I4, I4, I1, I1, POS, I2, VEC, I1, REAL, REAL1, I4, I4, I4, I4, I4, I4, I4, VEC, POS, I2, I4,
         POS, I2],                               # create
    34: [I4],                                    # destroy
    35: [I4, I4],                                # notify
    36: [I4, I4],                                # position checksum
    37: [I4, I4],                                # data word
    38: [I4, VEC, I1],                           # facing
    39: [I4, I1],                                # flags
    40: [I4, REAL],                              # max speed
    41: [I4],                                    # stop
    42: [I4, POS, I2, I2],                       # move
    43: [I4, POS, I2, I2, I4],                   # move toward an agent
    44: [I4, REAL1, I1],                         # move speed, facing mode
    45: [I4, POS, I2],                           # position
    46: [I4],                                    # stop rotation
    47: [I4, I4, I4],                            # rotate: angle, rate (real bits)
    48: [I4, I4],                                # team token
}


def word_field(word):
    return Field(word & 0xF, word >> 8, (word >> 4) & 0xF)


def real_bits(text):
    return struct.unpack("<I", struct.pack("<f", float(text)))[0]


def agent_value(word, token):
    kind = word & 0xF
    if kind == DWORD_X2:
        x, y = token.split(",")
        return (real_bits(x), real_bits(y))
    if kind == DWORD_X1 or (kind == INT and "." in token):
        return real_bits(token)
    return int(token, 0)

SEND = {
    10: [Field(DWORD), Field(DWORD)],            # serial, error
    11: [Field(DWORD)],                          # reason
    12: [],                                      # frame-rate request
    13: [Field(DWORD)],                          # ping sample, ms
    14: [Field(DWORD), Field(DWORD), Field(STRING, 256, 1), Field(STRING, 256, 1)],
}
SEND[265] = [Field(INT, 4)]                      # relay a chat text: history slot
SEND.update({message_id: [word_field(w) for w in words] for message_id, words in AGENT_WORDS.items()})
SEND.update(charmsgs.SERVER_FIELDS)
SEND.update(acctmsgs.SERVER_FIELDS)

# The gadget messages: kinds, texts, props and gadget agents.
W, U1, U2, U4, S = charmsgs.W, charmsgs.U1, charmsgs.U2, charmsgs.U4, charmsgs.S
GADGET = {
    266: [W, U4, U4, U1, S(32)],                 # kind: id, model file, kind flags, scale, name
    267: [W],                                    # kind without a view
    268: [U4, S(122)],                           # text
    269: [U1, S(122), U4, U2],                   # text with values
    270: [S(122)],                               # a fragment of the long text
    271: [U4],                                   # the long text ends
    272: [U4],                                   # launch: agent
    273: [U2, U1, U4],                           # prop animation: prop, animation, flags
    274: [U2, U1],                               # prop team colour
    275: [U2, U4],                               # prop team texture: prop, team token (0 none)
    276: [U2, U4, U4],                           # prop state: prop, state mask, changed mask
    277: [U4, U1],                               # agent value
    278: [U4, S(32)],                            # agent name
    279: [U4, U4],                               # agent team token
    280: [U4, U4],                               # agent state flags
}
# The parties of a game: their team tokens, colours and guild blocks.
PARTY = {
    433: [U2, U4, U4, S(20)],                    # account: party, rating, flags, account name
    434: [U2, U4, U1, U1, U1, S(20)],            # party: id, team token, flags, colour, territory, name
    # guild: party, the guild's block (five bytes, a u16, a byte), rating, flags, name, tag
    435: [U2, U1, U1, U1, U1, U1, U2, U1, U4, U4, S(32), S(6)],
}
SEND.update({message_id: charmsgs.fields(kinds) for message_id, kinds in list(GADGET.items()) + list(PARTY.items())})
SEND.update(creation.SERVER)
SEND.update(bags.SERVER)
SEND.update(manifest.SERVER)
SEND[385] = [Field(INT, 1)] * 4                  # campaign masks: owned, PvP, extra, fourth
SEND.update(mapentry.SERVER)
SEND.update(items.SERVER)
SEND.update(travel.SERVER)
SEND.update(missionctx.SERVER)
SEND.update(trade.SERVER)
SEND.update(missiongames.SERVER)
SEND.update(missionshow.SERVER)
SEND.update(party.SERVER)
SEND.update(partysearch.SERVER)
SEND.update(guild.SERVER)
SEND.update(cinematic.SERVER)
SEND.update(fight.SERVER)
COUNTERS = ("greetings", "held", "fps", "disconnects", "silent", "resumed", "chars") + manifest.COUNTERS + items.COUNTERS \
    + travel.COUNTERS + missionctx.COUNTERS + trade.COUNTERS + party.COUNTERS + partysearch.COUNTERS + guild.COUNTERS \
    + cinematic.COUNTERS + merchant.COUNTERS + missiongames.COUNTERS


class State(linkserver.LinkState):
    HANDLED_S = 60          # the most a loaded client may take to answer

    def handled(self, conn):
        """Whether the client has handled what was sent on conn so far: it answers the
        frame-rate request (12) with 11 once it has read everything before it, so that a
        command that returns after this leaves the client acting on what it sent."""
        with self.changed:
            before = self.counts["fps"]
        conn.link.send(12, [])
        with self.changed:
            return self.changed.wait_for(lambda: self.counts["fps"] > before, timeout=self.HANDLED_S)

    def __init__(self, realm):
        super().__init__(realm, KEY, COUNTERS)
        self.creation = creation.Creation(realm)
        self.bags = bags.Bags(realm)
        self.manifests = manifest.Manifests(realm)
        self.maps = mapentry.MapEntry(realm)
        self.items = items.Items(realm)
        self.travel = travel.GameTravel(realm, clientport.block(realm).host(clientport.SLOT_GAME), clientport.CLIENT_PORT)
        self.walker = walker.Walker()
        self.clocks = agentclock.AgentClocks(realm)
        self.skills = skills.Skills()
        self.attribs = attribs.Attribs()
        self.agents = agents.Agents(realm)
        self.fight = fight.Fight(realm)
        self.mission = missionctx.MissionContext(realm)
        self.trade = trade.Trade(realm)
        self.games = missiongames.Games(realm)
        self.display = missionshow.Show()
        self.quests = quests.Quests()
        self.progress = progress.Progress()
        self.parties = party.Party(realm)
        self.search = partysearch.Search(realm)
        self.guild = guild.Guild(realm)
        self.cine = cinematic.Cinematic(realm)
        self.merchant = merchant.Merchant(realm)
        self.peer = chatpeer.Peer(realm, KEY)
        self.reset()

    def reset(self):
        super().reset()
        self.peer.reset()
        self.creation.reset()
        self.bags.reset()
        self.manifests.reset()
        self.maps.reset()
        self.items.reset()
        self.travel.reset()
        self.walker.reset()
        self.clocks.reset()
        self.skills.reset()
        self.attribs.reset()
        self.agents.reset()
        self.fight.reset()
        self.mission.reset()
        self.trade.reset()
        self.guild.reset()
        self.cine.reset()
        self.merchant.reset()
        self.games.reset()
        self.quests.reset()
        self.parties.reset()
        self.search.reset()
        with self.changed:
            self.mode = "close"
            self.hold = False
            self.chars = []
            self.account_opening = False
            self.changed.notify_all()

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
        if command == "hold" and rest in (["on"], ["off"]):
            with self.changed:
                self.hold = rest[0] == "on"
                self.changed.notify_all()
            return ""
        if command == "send" and rest:
            message_id, values = self.message(rest)
            self.newest().link.send(message_id, values)
            return ""
        if command == "agent" and rest:
            message_id = int(rest[0])
            words = AGENT_WORDS.get(message_id)
            if words is None or len(rest) - 1 != len(words):
                raise ValueError("agent ID VALUES: one value per field of 31..48")
            self.newest().link.send(message_id, [agent_value(w, t) for w, t in zip(words, rest[1:])])
            return ""
        if command == "char" and rest:
            message_id = int(rest[0])
            kinds = charmsgs.SERVER.get(message_id)
            if kinds is None:
                raise ValueError("char ID VALUES: ID one of the server's character messages")
            self.newest().link.send(message_id, charmsgs.parse_values(kinds, rest[1:]))
            return ""
        if command == "account" and rest:
            return self.account_control(rest)
        if command in ("gadget", "party") and rest:
            message_id = int(rest[0])
            table = GADGET if command == "gadget" else PARTY
            kinds = table.get(message_id)
            if kinds is None:
                raise ValueError("%s ID VALUES: ID one of %s" % (command, sorted(table)))
            self.newest().link.send(message_id, charmsgs.parse_values(kinds, rest[1:]))
            return ""
        if command == "chars" and not rest:
            with self.changed:
                return "|".join(self.chars) or "-"
        if command == "info" and not rest:
            return self.show(("greeting", "fps"))
        if command in ("chat", "relay"):
            return self.chat_control(command, rest)
        if command == "peer":
            return self.peer.control(self, rest)
        if command == "create":
            return self.creation.control(self, rest)
        if command == "bags":
            return self.bags.control(self, rest)
        if command == "mask":
            masks = [int(word, 0) for word in rest]
            if len(masks) != 4 or not all(0 <= mask <= 0xFF for mask in masks):
                raise ValueError("mask OWNED PVP EXTRA FOURTH: four bytes")
            self.newest().link.send(385, masks)
            return ""
        if command == "manifest":
            return self.manifests.control(self, rest)
        if command == "map":
            return self.maps.control(self, rest)
        if command == "items":
            return self.items.control(self, rest)
        if command == "travel":
            return self.travel.control(self, rest)
        if command == "walk":
            return self.walker.control(rest)
        if command == "clock":
            return self.clocks.control(rest, self.newest)
        if command == "skills":
            return self.skills.control(self, rest)
        if command == "attribs":
            return self.attribs.control(self, rest)
        if command == "agents":
            return self.agents.control(self, rest, mapentry.played_name(self.realm))
        if command == "fight":
            return self.fight.control(rest)
        if command == "mission":
            return self.mission.control(self, rest)
        if command == "games":
            return self.games.control(self, rest)
        if command == "show":
            return self.display.control(self, rest)
        if command == "trade":
            return self.trade.control(self, rest)
        if command == "quests":
            return self.quests.control(self, rest)
        if command == "progress":
            return self.progress.control(self, rest)
        if command == "texts":
            return texts.control(self, rest)
        if command == "parties":
            return self.parties.control(self, rest)
        if command == "search":
            return self.search.control(self, rest)
        if command == "guild":
            return self.guild.control(self, rest)
        if command == "cine":
            return self.cine.control(self, rest)
        if command == "compass":
            return compassflags.control(self, rest)
        if command == "merchant":
            return self.merchant.control(self, rest)
        return None


    def hold_connection(self, sock):
        """While "hold on": waits, bounded by the realm's deadline, until "hold off";
        raises EOFError when the client closes the connection meanwhile."""
        with self.changed:
            if not self.hold:
                return
        self.count("held")
        while True:
            with self.changed:
                if not self.hold or self.realm.stopping.is_set():
                    return
                self.changed.wait(HOLD_STEP_S)
            readable, _, _ = select.select([sock], [], [], 0)
            if readable and not sock.recv(1, socket.MSG_PEEK):
                raise EOFError("closed while held")

    def account_control(self, rest):
        if rest in (["on"], ["off"]):
            with self.changed:
                self.account_opening = rest[0] == "on"
            return ""
        kinds = acctmsgs.SERVER.get(int(rest[0], 0))
        if kinds is None:
            raise ValueError("account on|off | account ID VALUES: ID one of 16..30")
        self.newest().link.send(int(rest[0], 0), charmsgs.parse_values(kinds, rest[1:]))
        return ""

    def send_opening(self, conn):
        with self.changed:
            opening = self.account_opening
        if opening:
            for line in acctmsgs.OPENING:
                words = line.split()
                message_id = int(words[0])
                conn.link.send(message_id, charmsgs.parse_values(acctmsgs.SERVER[message_id], words[1:]))

    # Chat texts: the client's history slot of each, counted per connection.
    def chat_control(self, command, rest):
        conn = self.newest()
        with self.changed:
            chat = dict(getattr(conn, "chat", {"texts": 0}))
        if command == "chat" and not rest:
            if not chat["texts"]:
                return "texts=0 slot=- target=- text=-"
            return "texts=%d slot=%d target=%d text=%s" % (chat["texts"], (chat["texts"] - 1) % 16, chat["target"],
                                                           chat["text"].encode("utf-16-le").hex())
        if command == "relay" and len(rest) == 1:
            slot = (chat["texts"] - 1) % 16 if rest[0] == "last" else int(rest[0], 0) & 0xFFFFFFFF
            conn.link.send(265, [slot])
            return ""
        return None

    def chat_text(self, conn, target, text):
        with self.changed:
            chat = getattr(conn, "chat", {"texts": 0})
            conn.chat = {"texts": chat["texts"] + 1, "target": target, "text": text}


ECHO_FRAGMENT_CHARS = 121                           # message 93's string, terminator excluded
ECHO_CHANNEL = 2


# A chat text back to its sender as the local player's line. The chat window's text is
# plain (a channel designator, then the words) and comes back as a server text does, a
# coded string: the words as a literal on the designator's channel. Any other text (a
# coded string sent as it stands) comes back as sent on channel 2.
def echo(conn, text):
    channel = chatpeer.CHANNELS.get(text[:1])
    coded = text if channel is None else chatpeer.literal(text[1:])
    for start in range(0, len(coded), ECHO_FRAGMENT_CHARS):
        conn.link.send(93, [coded[start:start + ECHO_FRAGMENT_CHARS]])
    conn.link.send(94, [0, ECHO_CHANNEL if channel is None else channel])


class Handler(linkserver.LinkHandler):
    def open(self, state, sock):
        greeting = msglink.recv_exact(sock, GREETING_BYTES)
        state.note(greeting=greeting.hex())
        if struct.unpack_from("<3I", greeting) != GREETING_HEAD:
            state.fault("greeting %s" % greeting[:12].hex())
            return None
        state.count("greetings")
        state.travel.greeting(state, greeting)
        state.hold_connection(sock)
        conn = state.agree(sock, RECV, SEND)
        if conn is not None:
            conn.character_id = missionctx.character_id(greeting)
        if conn:
            state.send_opening(conn)
        # A play the login server gave (travel.py) names its map: the creation map opens
        # creation.
        connect_value, map_value = struct.unpack_from("<2I", greeting, 12)
        if conn is not None and travel.is_play(connect_value, map_value):
            if map_value == creation.CREATION_MAP:
                state.creation.open(conn)
            else:
                state.maps.open(conn, map_value)
        return conn

    def dispatch(self, state, conn, message_id, values):
        if message_id in missionctx.COUNTED:
            state.count("m%d" % message_id)
        kinds = charmsgs.CLIENT.get(message_id)
        if kinds is not None:
            line = charmsgs.values_text(message_id, kinds, values)
            with state.changed:
                state.chars.append(line)
            state.count("chars")
            state.realm.log(KEY, "character message: " + line)
            if message_id == 102:
                state.creation.profession(conn, values[0], values[1])
            state.walker.answer(conn, message_id, values)
            if state.skills.answer(state, conn, message_id, values) == skills.ANSWERED:
                state.fight.use(state, conn, values[2])
            state.fight.answer(conn, message_id, values)
            state.attribs.answer(conn, message_id, values)
            state.quests.answer(conn, message_id, values)
            state.bags.switch(state, conn, message_id, values)
            state.items.answer_char(conn, message_id, values)
            compassflags.answer(conn, message_id, values)
            state.merchant.answer(state, conn, message_id, values)
            state.trade.answer_char(conn, message_id, values)
            state.agents.answer_char(conn, message_id, values)
        elif message_id == 11:
            state.note(fps=values[0])
            state.count("fps")
        elif message_id == 12:
            state.count("silent")
        elif message_id == 13:
            state.count("resumed")
        elif message_id == 106:
            state.chat_text(conn, values[0], values[1])
            echo(conn, values[1])
            state.peer.answer(conn, values[1])
        elif message_id == 144:
            state.creation.ready(conn)
        elif message_id == 138:
            state.creation.dye(conn, values[0], values[1])
        elif message_id == 145:
            state.creation.create(conn, values[0], values[1])
        elif message_id in manifest.CLIENT:
            state.manifests.received(state, conn, message_id, values)
            if message_id == 142 and not state.maps.manifest_done(conn):
                return False
            # The first map entry of a play brings the character's inventory.
            if message_id == 142 and getattr(conn, "map_id", None) is not None and not hasattr(conn, "items"):
                state.items.enter(conn)
            # After the map entry: the agent clock, the players and their agents, and the
            # character's progress.
            if message_id == 142 and getattr(conn, "map_id", None) is not None:
                state.clocks.start(conn)
                state.agents.enter(conn, mapentry.PLAYER_ID, mapentry.played_name(state.realm),
                                   mapentry.played_appearance(state.realm, agents.APPEARANCE))
                progress.enter(conn)
                state.walker.take(agents.OWN_AGENT, *agents.entry_point())
        elif message_id in mapentry.CLIENT:
            state.maps.message(conn, message_id, values)
        elif message_id in bags.CLIENT and state.bags.handles(message_id, values):
            state.bags.message(state, conn, message_id, values)
        elif message_id in items.CLIENT:
            state.items.message(state, conn, message_id, values)
        elif message_id in missionctx.CLIENT:
            state.mission.message(state, conn, message_id, values)
            if message_id in missiongames.ANSWERED:
                state.games.message(conn, message_id, values, state)
        elif message_id in trade.CLIENT:
            state.trade.message(state, conn, message_id, values)
        elif message_id in partysearch.CLIENT:
            state.search.message(state, conn, message_id, values)
        elif message_id in party.CLIENT:
            state.parties.message(state, conn, message_id, values)
        elif message_id in guild.CLIENT:
            state.guild.message(state, conn, message_id, values)
        elif message_id in cinematic.CLIENT:
            state.cine.message(state, conn, message_id, values)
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
    state.attach(server)
    realm.serve(KEY, server)
