"""The game server's agent clock (library module of gamesrv.py, no start()): a running
game server keeps the client's server-confirmed agent world in step with its own time.
Without it the client's predicted world slows after 1.25 s without a time message and
stops at 3.25 s, and a move the server sends after that is shown only as far as the
predicted world had come: not at all when the client's first frames took that long.

On a connection, from a play's map entry (or "game clock on"):
  32 {time}          once, before the map's agents: both of the client's clocks set to
                     START_MS (its predicted world may have run, or stopped, on its own)
  31 {ms}            every STEP_S: the milliseconds of the realm's monotonic clock since
                     the last step (a late step carries all of them)
until the connection ends, the realm stops, a reset, "game clock off" or a newer clock
on that connection. Tests that step the clock by hand ("game agent 31 MS") leave it off.

Control ("game clock <command>"):
  on        starts the clock on the newest connection
  off       stops every clock
  info      "running=N steps=N ms=N": running clocks, steps sent by the newest clock
            and the milliseconds they carried ("running=0 steps=0 ms=0" before any)
"""

import threading
import time

START_MS = 1000
STEP_S = 0.1


class Clock:
    """One connection's clock: a thread sending its steps."""

    def __init__(self, conn, stopping):
        self.conn = conn
        self.stopping = stopping
        self.stopped = threading.Event()
        self.steps = 0
        self.ms = 0
        self.thread = threading.Thread(target=self.run, name="agent clock", daemon=True)

    def start(self):
        # The time set goes before whatever follows on the caller's thread (the agents).
        self.conn.link.send(32, [START_MS])
        self.thread.start()

    def stop(self):
        self.stopped.set()

    def run(self):
        last = time.monotonic()
        while not self.stopped.wait(STEP_S) and not self.stopping.is_set():
            ms = int((time.monotonic() - last) * 1000)
            if ms <= 0:
                continue
            last += ms / 1000.0
            try:
                self.conn.link.send(31, [ms])
            except OSError:
                return      # the connection has ended
            self.steps += 1
            self.ms += ms


class AgentClocks:
    """The clocks of one game server's connections."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.clocks = []

    def reset(self):
        self.stop_all()
        with self.lock:
            self.clocks = []

    def start(self, conn):
        """Starts the clock of conn, in place of one it had."""
        clock = Clock(conn, self.realm.stopping)
        with self.lock:
            for old in self.clocks:
                if old.conn is conn:
                    old.stop()
            self.clocks = [c for c in self.clocks if c.conn is not conn and not c.stopped.is_set()]
            self.clocks.append(clock)
        clock.start()

    def stop_all(self):
        with self.lock:
            for clock in self.clocks:
                clock.stop()

    def control(self, rest, newest):
        if rest == ["on"]:
            self.start(newest())
            return ""
        if rest == ["off"]:
            self.stop_all()
            return ""
        if rest == ["info"]:
            with self.lock:
                running = [c for c in self.clocks if not c.stopped.is_set() and c.thread.is_alive()]
                last = self.clocks[-1] if self.clocks else None
            return "running=%d steps=%d ms=%d" % (len(running), last.steps if last else 0, last.ms if last else 0)
        raise ValueError("clock on | clock off | clock info")
