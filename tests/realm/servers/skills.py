"""The game server's skills (library module of gamesrv.py, no start()): the character's
skill bar and learned skills, its answer to a skill use, and its draw of sealed decks.

The realm's rule, on the client's character messages (game channel 0):
  76 {skill, copy, target, flag}   a use of a skill the bar holds: 229 {agent, skill,
  45 {skill, copy, target, flag}   copy} (pending); the character casts it, as agent
                                   values 160 {60, agent, skill} (its activation) and
                                   160 {58, agent, 0} (its release at the activation's
                                   end); 227 (done), then 230 {agent, skill, copy,
                                   seconds} with the skill's recharge; a skill the bar
                                   does not hold is a fault ("use SKILL COPY")
Nothing is answered while no bar is set.

Control ("game skills <command>"):
  bar AGENT S1,S2,..   the agent's bar (at most 8 skills; each copy counts the earlier
                       keys holding the same skill), sent as 219 with the create flag
  learn S:C,S:C,..     the learned skills with their copies, sent as 220 (the bits), then
                       221 for each skill held more than once
  recharge SKILL SECS  the recharge a use of the skill starts (0 when not set)
  adrenaline AGENT N   send 208 {agent, N}
  deck SEED SIZE PROFESSION [noelites]   the sealed deck the server draws
                       (sealeddeck.py), skill ids joined by ","
  info                 "uses=N last=ID" (N: uses answered; ID: 76 or 45, "-" before any)
  target               the target word of the last use answered, "-" before any
"""

import threading

import sealeddeck

from . import charmsgs

HOT_KEYS = 8
USES = (76, 45)
# What answer() says of a use: one it answered (the character casts it) counts as a use
# too; the fight (fight.py) strikes with answered ones alone.
USED, ANSWERED = 1, 2


def _send(conn, message_id, words):
    conn.link.send(message_id, charmsgs.parse_values(charmsgs.SERVER[message_id], [str(w) for w in words]))


class Skills:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.agent = 0
            self.bar = []
            self.recharge = {}
            self.uses = 0
            self.last = None
            self.target = None

    def control(self, state, rest):
        command, args = (rest[0], rest[1:]) if rest else ("", [])
        if command == "bar" and len(args) == 2:
            skills = [int(w, 0) for w in args[1].split(",")][:HOT_KEYS]
            copies = [skills[:k].count(s) for k, s in enumerate(skills)]
            with self.lock:
                self.agent = int(args[0], 0)
                self.bar = list(zip(skills, copies))
            _send(state.newest(), 219, [self.agent, ",".join(map(str, skills)), ",".join(map(str, copies)), 1])
            return ""
        if command == "learn" and len(args) == 1:
            held = dict((int(s, 0), int(c, 0)) for s, c in (pair.split(":") for pair in args[0].split(",")))
            words = [0] * (max(held) // 32 + 1)
            for skill in held:
                words[skill // 32] |= 1 << (skill % 32)
            conn = state.newest()
            _send(conn, 220, [",".join(map(str, words))])
            for skill, copies in sorted(held.items()):
                if copies > 1:
                    _send(conn, 221, [skill, copies])
            return ""
        if command == "recharge" and len(args) == 2:
            with self.lock:
                self.recharge[int(args[0], 0)] = int(args[1], 0)
            return ""
        if command == "adrenaline" and len(args) == 2:
            _send(state.newest(), 208, [int(args[0], 0), int(args[1], 0)])
            return ""
        if command == "deck" and len(args) in (3, 4) and args[3:] in ([], ["noelites"]):
            seed, size, profession = (int(w, 0) for w in args[:3])
            return ",".join(map(str, sealeddeck.generate(seed, size, profession, len(args) == 4))) or "-"
        if command == "info" and not args:
            with self.lock:
                return "uses=%d last=%s" % (self.uses, self.last or "-")
        if command == "target" and not args:
            with self.lock:
                return "-" if self.target is None else str(self.target)
        raise ValueError("skills bar AGENT S1,S2.. | learn S:C,.. | recharge SKILL SECS | adrenaline AGENT N | "
                         "deck SEED SIZE PROFESSION [noelites] | info | target")

    def answer(self, state, conn, message_id, values):
        """Answers one client character message: ANSWERED when it was a skill use the bar
        holds (answered), USED for any other use, False for another message."""
        if message_id not in USES:
            return False
        skill, copy = values[0], values[1]
        with self.lock:
            agent, bar = self.agent, list(self.bar)
            seconds = self.recharge.get(skill, 0)
        if not agent:
            return USED
        if (skill, copy) not in bar:
            state.fault("use %d %d" % (skill, copy))
            return USED
        _send(conn, 229, [agent, skill, copy])
        _send(conn, 160, [60, agent, skill])
        _send(conn, 160, [58, agent, 0])
        _send(conn, 227, [agent, skill, copy])
        _send(conn, 230, [agent, skill, copy, seconds])
        with self.lock:
            self.uses += 1
            self.last = message_id
            self.target = values[2]
        return ANSWERED
