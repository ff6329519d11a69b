"""Player-to-player trade on the game server (library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0). Client messages: 0 {u32 value}
(the answer to a partner's request), 1 cancel, 2 add {u32 item, u8 quantity}, 3 submit
{u32 gold}, 4 cancel the acceptance, 5 remove {u32 item, u8 quantity}, 6 withdraw the
offer, 7 accept. Server messages: 0 {u32 value} a partner asks, 1 {u8 response} the
answer to the client's request (0 granted, 1 refused, 2 the session closed, 3 wait), 2
{u8 status, u32 value}, 3 {u32 flags}, 4 {u32 item, u8 quantity} the partner offers, 5
{u32 value} a session opened, 6, 7 (the partner changed: the acceptance is void), 8, 9
(the session ended).

The server keeps one session (every connection shares it): the client's offer as the
server granted it, its gold, whether it is submitted and accepted. Each request 1-7 is
checked against the session (a session open; a client 0 only after a server 0 with the
same value; adds of items of the connection's inventory, items.py; removes of an offered
item with its quantity; one submit until withdrawn; accept only with a session) and
answered by the next scripted response (grant when none); a request that breaks a rule
is a fault and is answered with a refusal.

Control ("game trade <command>"):
  ask VALUE           send 0 {VALUE} (the client must answer with 0 {VALUE})
  open VALUE          send 5 {VALUE}
  offer ITEM QTY      send 4
  script R ...        the responses of the next requests, in order: grant, refuse,
                      close, wait (3, the request stays pending: the next response
                      answers it again)
  void | clear | end  send 7, 8 or 9 (each ends the session's acceptance; 9 the session)
  send ID VALUES      send server trade message ID, one value per field; the session
                      is no longer the server's to judge: from then until a reset, a
                      request that breaks a rule is refused and logged, not a fault
  sent                the client's trade messages received, "ID V1 V2" joined by "|"
                      ("-" for none)
  info                "open=0|1 offer=ITEMxQTY,... gold=G submitted=0|1 accepted=0|1"
Counters: trades (client trade messages received); rule breaks count as faults.

The other player (agents.py's OTHER_PLAYER, agent OTHER_AGENT) trades as a partner, with
items the client is told of ("game trade partner <command>"):
  (character message 79 {OTHER_AGENT}, the client asking him to trade)
                      answered with 5 {OTHER_PLAYER} (a session opened) while he is willing
  invite              send 0 {OTHER_PLAYER}: he asks the client to trade
  willing on|off      whether he answers 79 (on after a reset)
  offer ITEM QTY [FLAGS]
                      describe ITEM (357, "Amber Ring", data flags FLAGS) on the newest
                      connection, then 4 {ITEM, QTY} and 2 {0, items offered}
  gold G              the gold he gives (no trade message carries it: it moves at the end)
  submit              send 3 with the client's session flags: his offer is final
  reopen              he empties his offer: 7 when the client has accepted, else 8,
                      then 2 {0, 0} (no items offered)
  accept              he accepts; when the client has accepted too, the trade completes
                      (9 first, then the goods move as below)
  info                "offer=ITEMxQTY,... gold=G submitted=0|1 accepted=0|1 asked=N
                      completed=N gave=ITEM,..." ("-" for no items; gave: the items
                      that came into the client's bags from him since the reset, one
                      entry each time one came)
The client's accept (7) after his is held with response 3, then the trade completes: the
client's offered items leave its bags (336), its gold goes (338), his items come into the
backpack's first free places (321) and his gold (323), then 9 ends the session and the
client's items are destroyed (353 {0, item}); items.py's inventory follows.
"""

import threading

from . import agents, items
from .msgcodec import Field, INT

U1, U4 = Field(INT, 1), Field(INT, 4)

CLIENT = {0: [U4], 1: [], 2: [U4, U1], 3: [U4], 4: [], 5: [U4, U1], 6: [], 7: []}
SERVER = {0: [U4], 1: [U1], 2: [U1, U4], 3: [U4], 4: [U4, U1], 5: [U4], 6: [], 7: [], 8: [], 9: []}
COUNTERS = ("trades",)
RESPONSES = {"grant": 0, "refuse": 1, "close": 2, "wait": 3}
PARTNER_ITEM_NAME = "Amber Ring"
PARTNER_ITEM_FILE = items.FETCH | 0x7116           # storedwriter.RING_ICON_FILE: the ring's icon
CHAR_TRADE_ASK = 79


class Trade:
    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.sent = []
            self.script = []
            self.asked = None
            self.willing = True
            self.asks = 0
            self.completed = 0
            self.gave = []
            self.raw = False
            self.end_session()

    def end_session(self):
        self.open = False
        self.offer = []
        self.gold = 0
        self.submitted = False
        self.accepted = False
        self.pending = None
        self.partner_offer = []
        self.partner_gold = 0
        self.partner_submitted = False
        self.partner_accepted = False

    def flags(self):
        """The client's session flags as the server knows them."""
        return (1 if self.open else 0) | (2 if self.submitted else 0) | (4 if self.accepted else 0)

    def check(self, conn, message_id, values):
        """The rule the request breaks, or None."""
        if message_id == 0:
            return None if self.asked == values[0] else "answer %d to no request" % values[0]
        if not self.open:
            return "request %d without a session" % message_id
        if message_id == 2:
            inventory = getattr(conn, "items", None)
            if inventory is not None and values[0] not in inventory.items:
                return "add of item %d not in the inventory" % values[0]
        if message_id == 5 and [values[0], values[1]] not in self.offer:
            return "remove of item %d x%d not offered" % (values[0], values[1])
        if message_id == 3 and self.submitted:
            return "submit twice"
        if message_id == 6 and not self.submitted:
            return "withdraw of no offer"
        if message_id == 4 and not self.accepted:
            return "cancel of no acceptance"
        return None

    def grant(self, message_id, values):
        if message_id == 2:
            self.offer.append([values[0], values[1]])
        elif message_id == 5:
            self.offer.remove([values[0], values[1]])
        elif message_id == 3:
            self.gold, self.submitted = values[0], True
        elif message_id == 6:
            self.submitted = False
        elif message_id == 7:
            self.accepted = True
        elif message_id == 4:
            self.submitted = self.accepted = False

    def message(self, state, conn, message_id, values):
        line = " ".join(str(v) for v in [message_id] + list(values))
        state.count("trades")
        self.realm.log("game", "trade request: " + line)
        with self.lock:
            self.sent.append(line)
            fault = self.check(conn, message_id, values)
            raw = self.raw
            complete = False
            if message_id == 0:
                self.asked = None
                response = None
            elif message_id == 7 and not fault and not self.script and self.partner_accepted:
                # Both accept: the client's acceptance is held while the goods move.
                response = RESPONSES["wait"]
                self.accepted = complete = True
            elif fault:
                response = RESPONSES["refuse"]
            else:
                response = RESPONSES[self.script.pop(0) if self.script else "grant"]
                if response == RESPONSES["grant"]:
                    self.grant(message_id, values)
                elif response == RESPONSES["close"]:
                    self.end_session()
        if fault and raw:
            self.realm.log("game", "trade: refused after a raw message: " + fault)
        elif fault:
            state.fault("trade: " + fault)
        if response is not None:
            conn.link.send(1, [response])
        if complete:
            self.complete(conn)

    def complete(self, conn, end_first=False):
        """The goods and gold move both ways, then the session ends (see the module's text).
        With end_first the session ends before the goods move: the client's acceptance was
        granted earlier, nothing holds its offer, and its items leaving their bags inside the
        session would read as items leaving its accepted offer."""
        inventory = getattr(conn, "items", None)
        with self.lock:
            given = [item for item, _ in self.offer]
            gold, received, partner_gold = self.gold, [item for item, _ in self.partner_offer], self.partner_gold
            self.end_session()
            self.completed += 1
        send = conn.link.send
        if end_first:
            send(9, [])
        for item in given:
            send(336, [items.INVENTORY, item])
            if inventory is not None:
                inventory.items[item] = None
        if gold:
            send(338, [items.INVENTORY, gold])
            if inventory is not None:
                inventory.gold -= gold
        for item in received:
            place = inventory.free(items.BACKPACK, items.ANY_PLACE) if inventory is not None else None
            if place is None:
                self.realm.log("game", "trade: no room for item %d" % item)
                continue
            inventory.items[item] = (items.BACKPACK, place)
            send(321, [items.INVENTORY, item, items.BACKPACK, place])
            with self.lock:
                self.gave.append(item)
        if partner_gold:
            send(323, [items.INVENTORY, partner_gold])
            if inventory is not None:
                inventory.gold += partner_gold
        if not end_first:
            send(9, [])
        for item in given:
            send(353, [0, item])
            if inventory is not None:
                inventory.items.pop(item, None)
                inventory.kinds.pop(item, None)
        self.realm.log("game", "trade completed: gave %s and %d gold, received %s and %d gold" % (
            given, gold, received, partner_gold))

    def answer_char(self, conn, message_id, values):
        """The client asks the other player to trade (79): a session opens while he is willing."""
        if message_id != CHAR_TRADE_ASK or values[0] != agents.OTHER_AGENT:
            return
        with self.lock:
            self.asks += 1
            willing = self.willing
            if willing:
                self.open = True
        if willing:
            conn.link.send(5, [agents.OTHER_PLAYER])

    def partner_control(self, state, rest):
        conn = state.newest()
        send = conn.link.send
        if rest == ["invite"]:
            with self.lock:
                self.open = True
                self.asked = agents.OTHER_PLAYER
            send(0, [agents.OTHER_PLAYER])
            return ""
        if len(rest) == 2 and rest[0] == "willing" and rest[1] in ("on", "off"):
            with self.lock:
                self.willing = rest[1] == "on"
            return ""
        if len(rest) in (3, 4) and rest[0] == "offer":
            item, quantity = int(rest[1], 0), int(rest[2], 0)
            flags = int(rest[3], 0) if len(rest) == 4 else 0
            kind = (PARTNER_ITEM_FILE, 0, flags, quantity, PARTNER_ITEM_NAME, [])
            inventory = getattr(conn, "items", None)
            if inventory is not None:
                inventory.kinds[item] = kind
            send(357, items.describe_detail(item, *kind))
            with self.lock:
                self.partner_offer.append([item, quantity])
                count = len(self.partner_offer)
            send(4, [item, quantity])
            send(2, [0, count])
            return ""
        if len(rest) == 2 and rest[0] == "gold":
            with self.lock:
                self.partner_gold = int(rest[1], 0)
            return ""
        if rest == ["submit"]:
            with self.lock:
                self.partner_submitted = True
                flags = self.flags()
            send(3, [flags])
            return ""
        if rest == ["reopen"]:
            with self.lock:
                void = self.accepted
                self.partner_offer = []
                self.partner_submitted = self.partner_accepted = False
                self.accepted = False
            send(7 if void else 8, [])
            send(2, [0, 0])
            return ""
        if rest == ["accept"]:
            with self.lock:
                self.partner_accepted = True
                complete = self.accepted and self.open
            if complete:
                self.complete(conn, end_first=True)
            return ""
        if rest == ["info"]:
            with self.lock:
                return "offer=%s gold=%d submitted=%d accepted=%d asked=%d completed=%d gave=%s" % (
                    ",".join("%dx%d" % tuple(e) for e in self.partner_offer) or "-", self.partner_gold,
                    self.partner_submitted, self.partner_accepted, self.asks, self.completed,
                    ",".join(str(item) for item in self.gave) or "-")
        raise ValueError("trade partner invite | willing on|off | offer ITEM QTY [FLAGS] | gold G | submit | reopen | "
                         "accept | info")

    def control(self, state, rest):
        if rest and rest[0] == "partner":
            return self.partner_control(state, rest[1:])
        send = state.newest().link.send
        if len(rest) == 2 and rest[0] in ("ask", "open"):
            value = int(rest[1], 0)
            with self.lock:
                self.open = True
                if rest[0] == "ask":
                    self.asked = value
            send(0 if rest[0] == "ask" else 5, [value])
            return ""
        if len(rest) == 3 and rest[0] == "offer":
            send(4, [int(rest[1], 0), int(rest[2], 0)])
            return ""
        if rest and rest[0] == "script" and all(word in RESPONSES for word in rest[1:]):
            with self.lock:
                self.script.extend(rest[1:])
            return ""
        if rest in (["void"], ["clear"], ["end"]):
            with self.lock:
                if rest[0] == "end":
                    self.end_session()
                else:
                    self.accepted = self.accepted and rest[0] == "clear"
            send({"void": 7, "clear": 8, "end": 9}[rest[0]], [])
            return ""
        if len(rest) >= 2 and rest[0] == "send" and int(rest[1], 0) in SERVER:
            message_id = int(rest[1], 0)
            values = [int(word, 0) for word in rest[2:]]
            if len(values) != len(SERVER[message_id]):
                raise ValueError("trade send ID VALUES: one value per field")
            with self.lock:
                self.raw = True
            send(message_id, values)
            return ""
        if rest == ["sent"]:
            with self.lock:
                return "|".join(self.sent) or "-"
        if rest == ["info"]:
            with self.lock:
                return "open=%d offer=%s gold=%d submitted=%d accepted=%d" % (
                    self.open, ",".join("%dx%d" % tuple(e) for e in self.offer) or "-", self.gold, self.submitted,
                    self.accepted)
        raise ValueError("trade ask VALUE | open VALUE | offer ITEM QTY | script R ... | void | clear | end | "
                         "send ID VALUES | sent | info")
