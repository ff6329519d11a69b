"""The game server's answer to the controlled character's walking (library module of
gamesrv.py, no start()): the realm moves the agent it was told to walk on the server's
side, so that the client's confirmed copy follows its predicted one.

The realm's rule, on the client's character messages (game channel 0):
  68 {xy, plane}                    walk to a point: agent message 42 {agent, xy, plane,
                                    plane}, a move to that point
  67 {xy, plane, direction, code}   walk in a direction: 42 toward the reported position
                                    plus ORDER_DISTANCE units along the direction, as far
                                    as the client's walking orders reach
  77 {xy, plane}                    position report: 45 {agent, xy, plane}, the agent
                                    stands there
Nothing is answered while no agent is set, or for a point that is not a finite number.
After each map entry the realm walks the account's character (agents.py) unasked, from
its start point and facing; it keeps where the agent was last sent or reported and the
heading of its last walk (where() answers both).

Control ("game walk <command>"):
  agent ID      the agent to walk (0: none, after a reset)
  info          "agent=ID walks=N at=X,Y" (N: answers sent; X, Y the last point answered,
                "-" before the first)
"""

import math
import struct
import threading

ORDER_DISTANCE = 768.0


def _real(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def _bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


class Walker:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.agent = 0
            self.walks = 0
            self.point = (0.0, 0.0)
            self.heading = (1.0, 0.0)
            self.last = None

    def take(self, agent, point=(0.0, 0.0), facing=0.0):
        """The agent the realm walks from now on (a map entry's character), standing at
        point and facing an angle in radians."""
        with self.lock:
            self.agent = agent
            self.point = point
            self.heading = (math.cos(facing), math.sin(facing))

    def agent_id(self):
        """The walked agent (0: none)."""
        with self.lock:
            return self.agent

    def where(self):
        """The walked agent's last point and the unit heading of its last walk."""
        with self.lock:
            return self.point, self.heading

    def control(self, rest):
        with self.lock:
            if len(rest) == 2 and rest[0] == "agent":
                self.agent = int(rest[1], 0)
                return ""
            if rest == ["info"]:
                at = "%r,%r" % self.last if self.last else "-"
                return "agent=%d walks=%d at=%s" % (self.agent, self.walks, at)
        raise ValueError("walk agent ID | walk info")

    def answer(self, conn, message_id, values):
        """Answers one client character message; True when it was one of the walks."""
        with self.lock:
            agent = self.agent
        if message_id not in (67, 68, 77) or not agent:
            return False
        x, y = (_real(bits) for bits in values[0])
        plane = values[1]
        if message_id == 67:
            dx, dy = (_real(bits) for bits in values[2])
            x, y = x + dx * ORDER_DISTANCE, y + dy * ORDER_DISTANCE
        if not (math.isfinite(x) and math.isfinite(y)):
            return True
        point = (_bits(x), _bits(y))
        if message_id == 77:
            conn.link.send(45, [agent, point, plane & 0xFFFF])
        else:
            conn.link.send(42, [agent, point, plane & 0xFFFF, plane & 0xFFFF])
        with self.lock:
            self.walks += 1
            if message_id != 77:
                dx, dy = x - self.point[0], y - self.point[1]
                length = math.hypot(dx, dy)
                if length > 0:
                    self.heading = (dx / length, dy / length)
            self.point = (x, y)
            self.last = (_real(point[0]), _real(point[1]))
        return True
