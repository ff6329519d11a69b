"""What the login and game servers share (library module, no start()): counters that
tests wait on, the faults seen, the open connections, the control commands common to
both, and the handler that runs one connection from its greeting to its end.

Common control commands ("<server> <command>"):
  reset               the server's settings back to their defaults (counters kept)
  refuse CODE|off     refuse the key agreement of the next connections with CODE
  inject HEX          send plain message bytes (encrypted) on the newest connection
  close               close every open connection; answers how many
  wait NAME COUNT     wait (bounded) until counter NAME reaches COUNT; answers its value
  count NAME          a counter's value
  faults              the client faults seen, ";"-separated ("-" for none)
  quiet               wait (bounded) until no connection is waiting to be accepted and every
                      one accepted has ended (realm.Connections); answers how many are
                      still open or waiting ("0" once quiet)
Every server counts "conns" (accepted), "keys" (agreed), "ended" (over, either side), "clientclosed" (the
client closed first) and "faults".
"""

import socketserver
import threading

from . import msgcodec, msglink
from realm import Connections, ThreadingServer

WAIT_LIMIT_S = 20
COMMON_COUNTERS = ("conns", "keys", "ended", "clientclosed", "faults")


class Conn:
    """One connection past its key agreement; servers add their own fields."""

    def __init__(self, link):
        self.link = link


class LinkState:
    def __init__(self, realm, key, counters):
        self.realm = realm
        self.key = key
        self.changed = threading.Condition()
        self.counts = dict.fromkeys(COMMON_COUNTERS + tuple(counters), 0)
        self.conns = []
        self.info = {}
        self.fault_texts = []
        self.refuse = None
        self.connections = Connections(realm)

    def attach(self, server):
        """Serves this state on server (a Server)."""
        server.state = self
        self.connections.add(server)

    def reset(self):
        with self.changed:
            self.refuse = None

    def agree(self, sock, recv_table, send_table, make_conn=Conn):
        """The key agreement after a greeting: the connection (make_conn(link)), or None
        when refused. It is open here before the key packet leaves, so a client that
        sees its connection up finds it for "send" and "inject"."""
        link = msglink.Link(sock, recv_table, send_table)
        conn = make_conn(link)
        with self.changed:
            refuse = self.refuse

        def opened():
            with self.changed:
                self.conns.append(conn)

        if not link.agree(refuse=refuse, on_agreed=opened):
            return None
        self.count("keys")
        return conn

    def count(self, name, text=None):
        with self.changed:
            self.counts[name] += 1
            if name == "faults":
                self.fault_texts.append(text)
            self.changed.notify_all()
        if text:
            self.realm.log(self.key, "%s: %s" % (name, text))

    def fault(self, text):
        self.count("faults", text)

    def note(self, **values):
        with self.changed:
            self.info.update(values)

    def show(self, names):
        with self.changed:
            return " ".join("%s=%s" % (name, self.info.get(name, "-")) for name in names)

    def newest(self):
        with self.changed:
            if not self.conns:
                raise ValueError("no connection")
            return self.conns[-1]

    def control(self, args):
        command, rest = (args[0], args[1:]) if args else ("", [])
        reply = self.common_control(command, rest)
        if reply is None:
            reply = self.own_control(command, rest)
        if reply is None:
            raise ValueError("usage: see the %s server's description" % self.key)
        return reply

    def own_control(self, command, rest):
        """A server's own commands: the reply, or None for an unknown command."""
        return None

    def common_control(self, command, rest):
        if command == "reset" and not rest:
            self.reset()
            return ""
        if command == "refuse" and len(rest) == 1:
            with self.changed:
                self.refuse = None if rest[0] == "off" else int(rest[0], 0)
            return ""
        if command == "inject" and len(rest) == 1:
            self.newest().link.send_raw(bytes.fromhex(rest[0]))
            return ""
        if command == "close" and not rest:
            with self.changed:
                conns = list(self.conns)
            for conn in conns:
                conn.link.close()
            return str(len(conns))
        if command in ("wait", "count") and rest and rest[0] in self.counts:
            with self.changed:
                if command == "wait" and len(rest) == 2:
                    want = int(rest[1])
                    self.changed.wait_for(lambda: self.counts[rest[0]] >= want,
                                          timeout=self.realm.wait_limit(WAIT_LIMIT_S))
                return str(self.counts[rest[0]])
        if command == "faults" and not rest:
            with self.changed:
                return ";".join(self.fault_texts) or "-"
        if command == "quiet" and not rest:
            return str(self.connections.quiet(WAIT_LIMIT_S))
        return None


class LinkHandler(socketserver.BaseRequestHandler):
    """Runs a connection: open() reads the greeting and agrees the key (the Conn from
    LinkState.agree, or None to end), then dispatch() takes each message (False ends the
    connection)."""

    def open(self, state, sock):
        raise NotImplementedError

    def dispatch(self, state, conn, message_id, values):
        raise NotImplementedError

    def handle(self):
        state = self.server.state
        realm = state.realm
        sock = self.request
        sock.settimeout(max(1.0, realm.remaining()))
        state.count("conns")
        conn = None
        try:
            conn = self.open(state, sock)
            if conn:
                self.converse(state, realm, conn)
        except EOFError:
            if conn is None or not conn.link.closed:
                state.count("clientclosed")
        except (OSError, ValueError) as error:
            realm.log(state.key, "connection ended: %s" % error)
        finally:
            # By socket: the agreement opened it even when open() failed after that.
            with state.changed:
                state.conns = [c for c in state.conns if c.link.sock is not sock]
            state.count("ended")

    def converse(self, state, realm, conn):
        while not realm.stopping.is_set():
            try:
                _, messages = conn.link.receive()
            except msgcodec.DecodeError as error:
                state.fault("bad data: %s" % error)
                return
            for message_id, _, values in messages:
                if self.dispatch(state, conn, message_id, values) is False:
                    conn.link.close()
                    return


class Server(ThreadingServer):
    allow_reuse_address = False
    state = None            # the LinkState that attached it
