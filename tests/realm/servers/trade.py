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
  send ID VALUES      send server trade message ID, one value per field
  sent                the client's trade messages received, "ID V1 V2" joined by "|"
                      ("-" for none)
  info                "open=0|1 offer=ITEMxQTY,... gold=G submitted=0|1 accepted=0|1"
Counters: trades (client trade messages received); rule breaks count as faults.
"""

import threading

from .msgcodec import Field, INT

U1, U4 = Field(INT, 1), Field(INT, 4)

CLIENT = {0: [U4], 1: [], 2: [U4, U1], 3: [U4], 4: [], 5: [U4, U1], 6: [], 7: []}
SERVER = {0: [U4], 1: [U1], 2: [U1, U4], 3: [U4], 4: [U4, U1], 5: [U4], 6: [], 7: [], 8: [], 9: []}
COUNTERS = ("trades",)
RESPONSES = {"grant": 0, "refuse": 1, "close": 2, "wait": 3}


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
            self.end_session()

    def end_session(self):
        self.open = False
        self.offer = []
        self.gold = 0
        self.submitted = False
        self.accepted = False
        self.pending = None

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
            if message_id == 0:
                self.asked = None
                response = None
            elif fault:
                response = RESPONSES["refuse"]
            else:
                response = RESPONSES[self.script.pop(0) if self.script else "grant"]
                if response == RESPONSES["grant"]:
                    self.grant(message_id, values)
                elif response == RESPONSES["close"]:
                    self.end_session()
        if fault:
            state.fault("trade: " + fault)
        if response is not None:
            conn.link.send(1, [response])

    def control(self, state, rest):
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
