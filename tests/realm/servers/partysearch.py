"""The party-search board on the game server (library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0). Client messages: 177 post the
party's advertisement {u8 kind, text < 32, u16 entry}, 178 withdraw it, 179 mark an entry
{u16 entry}, 180 unmark it {u16 entry}, 181 change the own entry's kind {u8 kind}. Server
messages: 480 {u16 a, u16 b} entry a marked entry b, 481 {u16 a, u16 b} a unmarked b, 482
an advertisement {u16 entry, u16 A, u8 B, u8 C, u8 D, u8 kind, u8 F, text < 32, name < 20,
u8 G, u8 H, u8 I, u32 J}, 483 {u16 entry} the client's own entry (0: none), 484 {u16 entry}
removed, 485 {u16 entry, u8 C, u8 D}, 487 {u16 entry, u8 kind, u8 F}.

The board: entries by id, each with its kind, F and text, and the client's own entry.
A post makes the own entry (OWN_FIRST upwards) or replaces it: 482, then 483 for a new
one; a withdrawal removes it (484) and names none (483 {0}); a mark or unmark of an entry
on the board is answered by 480 or 481 from the own entry; a kind change by 487. Marks of
an entry that is not on the board, and requests that need an own entry without one, are
faults and are not answered.

Control ("game search <command>"), each sent on the newest connection:
  add ID KIND TEXT    482 for entry ID (TEXT with "~" for spaces), name "Realm Party"
  own ID              483 {ID}: the client's own entry
  remove ID           484
  mark A B | unmark A B   480 or 481 {A, B}
  values ID C D       485
  change ID KIND F    487
  sent                the client's search messages, "ID V1 V2" joined by "|" ("-" none)
  info                "own=ID entries=ID:KIND:F,..." ("-" for none)
Counters: searches (client search messages received).
"""

import threading

from .msgcodec import Field, INT, STRING

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)


def S(count):
    return Field(STRING, count)


CLIENT = {177: [U1, S(32), U2], 178: [], 179: [U2], 180: [U2], 181: [U1]}
SERVER = {
    480: [U2, U2], 481: [U2, U2],
    482: [U2, U2, U1, U1, U1, U1, U1, S(32), S(20), U1, U1, U1, U4],
    483: [U2], 484: [U2], 485: [U2, U1, U1], 487: [U2, U1, U1],
}
COUNTERS = ("searches",)
OWN_FIRST = 100
NAME = "Realm Party"
LEADER = (1, 2, 20)                 # G, H, I: the leader's professions and level
FIELD_F = 1


class Search:
    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.sent = []
            self.entries = {}           # id: [kind, F, text]
            self.own = 0
            self.next_own = OWN_FIRST

    @staticmethod
    def advertise(send, entry, kind, f, text):
        send(482, [entry, 2, 3, 4, 5, kind, f, text, NAME, LEADER[0], LEADER[1], LEADER[2], 0x13141516])

    def message(self, state, conn, message_id, values):
        line = " ".join(str(v) for v in [message_id] + list(values))
        state.count("searches")
        self.realm.log("game", "search request: " + line)
        send = conn.link.send
        fault = None
        with self.lock:
            self.sent.append(line)
            if message_id == 177:
                new = not self.own
                if new:
                    self.own, self.next_own = self.next_own, self.next_own + 1
                self.entries[self.own] = [values[0], FIELD_F, values[1]]
                answer = [(482, None), (483, [self.own])] if new else [(482, None)]
                own = self.own
            elif not self.own:
                fault, answer = "search %d without an own entry" % message_id, []
            elif message_id == 178:
                answer = [(484, [self.own]), (483, [0])]
                self.entries.pop(self.own, None)
                self.own = 0
            elif message_id == 181:
                # An own entry named on command ("own ID") may have no advertisement yet.
                entry = self.entries.setdefault(self.own, [0, FIELD_F, ""])
                entry[0] = values[0]
                answer = [(487, [self.own, values[0], entry[1]])]
            elif values[0] not in self.entries:
                fault, answer = "search %d of entry %d not on the board" % (message_id, values[0]), []
            else:
                answer = [(480 if message_id == 179 else 481, [self.own, values[0]])]
        if fault:
            state.fault("search: " + fault)
        for message, answer_values in answer:
            if message == 482:
                kind, f, text = self.entries[own]
                self.advertise(send, own, kind, f, text)
            else:
                send(message, answer_values)

    def control(self, state, rest):
        send = state.newest().link.send
        if len(rest) == 4 and rest[0] == "add":
            entry, kind = int(rest[1], 0), int(rest[2], 0)
            text = rest[3].replace("~", " ")
            with self.lock:
                self.entries[entry] = [kind, FIELD_F, text]
            self.advertise(send, entry, kind, FIELD_F, text)
            return ""
        if len(rest) == 2 and rest[0] in ("own", "remove"):
            entry = int(rest[1], 0)
            with self.lock:
                if rest[0] == "own":
                    self.own = entry
                else:
                    self.entries.pop(entry, None)
            send(483 if rest[0] == "own" else 484, [entry])
            return ""
        if len(rest) == 3 and rest[0] in ("mark", "unmark"):
            send(480 if rest[0] == "mark" else 481, [int(rest[1], 0), int(rest[2], 0)])
            return ""
        if len(rest) == 4 and rest[0] in ("values", "change"):
            entry, first, second = (int(word, 0) for word in rest[1:])
            with self.lock:
                if rest[0] == "change" and entry in self.entries:
                    self.entries[entry][:2] = [first, second]
            send(485 if rest[0] == "values" else 487, [entry, first, second])
            return ""
        if rest == ["sent"]:
            with self.lock:
                return "|".join(self.sent) or "-"
        if rest == ["info"]:
            with self.lock:
                entries = ",".join("%d:%d:%d" % (e, v[0], v[1]) for e, v in sorted(self.entries.items()))
                return "own=%d entries=%s" % (self.own, entries or "-")
        raise ValueError("search add ID KIND TEXT | own ID | remove ID | mark A B | unmark A B | values ID C D | "
                         "change ID KIND F | sent | info")
