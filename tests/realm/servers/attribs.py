"""The character's attributes and professions on the game server (library module of
gamesrv.py, no start()): the server owns the ranks and the points, the client asks for
each change with a sequence number and the server confirms every request in order.

The realm's rule, on the client's character messages (game channel 0):
  15 {agent, sequence, attribute}   raise by one rank when the attribute is one of the
                                    agent's and the points pay for it
  14 {agent, sequence, attribute}   lower by one rank above 0, the points given back
Each request is answered by 60 {agent, attribute, rank, rank} and 57 {agent, points}
when it changed something, then always by 55 {agent, sequence}. While held, requests
are kept unanswered in order and answered when the hold ends.

Costs of raising from rank 0..11: 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20; rank 12 is the
last. Lowering from rank r gives back the cost of raising from r - 1.

Control ("game attribs <command>"):
  give AGENT PRIMARY SECONDARY POINTS   the agent's state: 56 {agent, points, points},
                        184 {agent, primary, secondary, 0} (the character client's) and
                        167 {agent, primary, secondary} (what the agent's view shows);
                        its ranks all 0
  attribs ATTRIBS       the attribute ids the agent may raise, joined by "," (after
                        give: none; the test names them from its own table)
  hold on|off           keep requests unanswered; off answers every kept one in order
  resend ATTRIB         send 60 with the realm's values of the attribute now
  info ATTRIB           "rank=R points=P held=N answered=N"
"""

import threading

RAISE_COSTS = (1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20)
RANKS = len(RAISE_COSTS) + 1


class Attribs:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.agent = 0
            self.points = 0
            self.ranks = {}
            self.allowed = set()
            self.held = []
            self.holding = False
            self.answered = 0

    def control(self, state, rest):
        if len(rest) == 5 and rest[0] == "give":
            agent, primary, secondary, points = (int(word, 0) for word in rest[1:])
            if not 0 <= points <= 0xFF:
                raise ValueError("give: points fit a byte")
            with self.lock:
                self.agent, self.points, self.ranks, self.held = agent, points, {}, []
            conn = state.newest()
            conn.link.send(56, [agent, points, points])
            conn.link.send(184, [agent, primary, secondary, 0])
            conn.link.send(167, [agent, primary, secondary])
            return ""
        if len(rest) == 2 and rest[0] == "attribs":
            with self.lock:
                self.allowed = {int(word, 0) for word in rest[1].split(",") if word}
            return ""
        if len(rest) == 2 and rest[0] == "hold" and rest[1] in ("on", "off"):
            with self.lock:
                self.holding = rest[1] == "on"
                kept = [] if self.holding else self.held
                if not self.holding:
                    self.held = []
            for conn, message_id, values in kept:
                self.apply(conn, message_id, values)
            return ""
        if len(rest) == 2 and rest[0] == "resend":
            attrib = int(rest[1], 0)
            with self.lock:
                rank, agent = self.ranks.get(attrib, 0), self.agent
            state.newest().link.send(60, [agent, attrib, rank, rank])
            return ""
        if len(rest) == 2 and rest[0] == "info":
            attrib = int(rest[1], 0)
            with self.lock:
                return "rank=%d points=%d held=%d answered=%d" % (self.ranks.get(attrib, 0), self.points,
                                                                    len(self.held), self.answered)
        raise ValueError("attribs give AGENT PRIMARY SECONDARY POINTS | attribs ATTRIBS | hold on|off | "
                         "resend ATTRIB | info ATTRIB")

    def answer(self, conn, message_id, values):
        """Takes 14 and 15; True when it was one of them."""
        if message_id not in (14, 15):
            return False
        with self.lock:
            if self.holding:
                self.held.append((conn, message_id, values))
                return True
        self.apply(conn, message_id, values)
        return True

    def apply(self, conn, message_id, values):
        agent, sequence, attrib = values
        changed = False
        with self.lock:
            rank = self.ranks.get(attrib, 0)
            if agent == self.agent and attrib in self.allowed:
                if message_id == 15 and rank + 1 < RANKS and RAISE_COSTS[rank] <= self.points:
                    self.points -= RAISE_COSTS[rank]
                    rank += 1
                    changed = True
                elif message_id == 14 and rank > 0:
                    rank -= 1
                    self.points += RAISE_COSTS[rank]
                    changed = True
            self.ranks[attrib] = rank
            points = self.points
            self.answered += 1
        if changed:
            conn.link.send(60, [agent, attrib, rank, rank])
            conn.link.send(57, [agent, points])
        conn.link.send(55, [agent, sequence])
