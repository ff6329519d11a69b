#!/usr/bin/env python3
"""The test realm: the loopback servers the client talks to in tests and under tools/run.

One process. Each server is a module in servers/ with its own description of its wire
(never the client's tables) and a start(realm) function; modules are found by listing
that folder, so servers are added side by side. Everything binds to loopback addresses
only. The realm stops by itself at its deadline, when the process that started it ends,
or on the control command "realm stop".

Address file: one "key host:port" line per listening endpoint, written once every server
has started (the launcher waits for it). "control" is the control connection: text lines
"<server> <command> [args...]" answered by "ok [text]" or "err <reason>".

The address file is also the realm's host table: a line "dns:NAME A,B,..." gives the
addresses of the host NAME ("-" for none), which a test build of the client takes in
place of the system's answer. Servers may change a host's addresses while the realm
runs; the file is then written again whole (replaced, never seen half-written).
"""

import argparse
import importlib
import os
import pkgutil
import select
import socket
import socketserver
import sys
import threading
import time
import traceback

REALM_DEADLINE_S = 600          # the realm stops by itself: nothing can leave it running
PARENT_POLL_S = 0.5


def wait_scale():
    """VD_TEST_WAIT_SCALE, the factor of every bound on a wait (tests/support/waitscale.h):
    a whole number from 1 to 100, 1 when unset or not one."""
    try:
        value = int(os.environ.get("VD_TEST_WAIT_SCALE", "1"))
    except ValueError:
        return 1
    return value if 1 <= value <= 100 else 1


class Realm:
    """What a server module sees: logging, addresses, control commands, the stop signal."""

    def __init__(self, log_dir, deadline_s):
        self.log_dir = log_dir
        self.deadline = time.monotonic() + deadline_s
        self.stopping = threading.Event()
        self.addresses = {}
        self.hosts = {}
        self.controls = {}
        self.address_file = None        # set once every server has started
        self._file_lock = threading.Lock()
        self._log_lock = threading.Lock()
        self._log = open(os.path.join(log_dir, "realm.log"), "a", encoding="utf-8", buffering=1)

    def log(self, server, text):
        line = "%.3f %s: %s\n" % (time.time(), server, text)
        with self._log_lock:
            self._log.write(line)

    def add_address(self, key, host, port):
        if key in self.addresses:
            raise ValueError("address key %r registered twice" % key)
        self.addresses[key] = "%s:%d" % (host, port)

    def set_host(self, name, addresses):
        """Publishes the addresses (dotted text, in order) of a host name; [] for none."""
        with self._file_lock:
            self.hosts[name.lower()] = list(addresses)
        if self.address_file:
            self.write_addresses()

    def write_addresses(self):
        with self._file_lock:
            lines = ["%s %s\n" % (key, self.addresses[key]) for key in sorted(self.addresses)]
            lines += ["dns:%s %s\n" % (name, ",".join(self.hosts[name]) or "-") for name in sorted(self.hosts)]
            temp = self.address_file + ".tmp"
            with open(temp, "w", encoding="ascii") as out:
                out.writelines(lines)
            os.replace(temp, self.address_file)

    def add_control(self, server, handler):
        """handler(args: list of str) -> reply text; raise ValueError to answer err."""
        if server in self.controls:
            raise ValueError("control %r registered twice" % server)
        self.controls[server] = handler

    def serve(self, key, server):
        """Runs a socketserver on its own daemon thread and publishes its address."""
        host, port = server.server_address[:2]
        self.add_address(key, host, port)
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                  name=key, daemon=True)
        thread.start()
        return thread

    def remaining(self):
        return max(0.0, self.deadline - time.monotonic())

    def wait_limit(self, seconds):
        """A bounded wait's limit: seconds grown by the tests' factor, within the deadline."""
        return min(seconds * wait_scale(), self.remaining())


class Connections:
    """The connections of a group of servers (add), for a wait until none is waiting to be
    accepted and every one accepted has been handled to its end. A test that has closed
    its client's connections waits for it before it takes counters as its mark: a
    connection its client made and dropped at once may still be read, and counted, long
    after on a loaded machine."""

    STEP_S = 0.01

    def __init__(self, realm):
        self.realm = realm
        self.changed = threading.Condition()
        self.open = 0               # accepted, their handler not ended
        self.servers = []

    def add(self, server):
        server.connections = self
        self.servers.append(server)

    def opened(self):
        with self.changed:
            self.open += 1

    def closed(self):
        with self.changed:
            self.open -= 1
            self.changed.notify_all()

    def quiet(self, limit_s, settled=lambda: 0):
        """Waits (limit_s at the most, scaled) until quiet; how many connections are open or
        waiting to be accepted then (0 once quiet). With settled, the connections it
        counts (a function called under no lock) may stay open."""
        limit = time.monotonic() + self.realm.wait_limit(limit_s)
        while True:
            waiting = sum(1 for server in self.servers if select.select([server.socket], [], [], 0)[0])
            kept = settled()
            with self.changed:
                busy = self.open - kept + waiting
                if not busy or time.monotonic() >= limit:
                    return busy
                self.changed.wait(self.STEP_S)


class ThreadingServer(socketserver.ThreadingTCPServer):
    """Loopback TCP server with daemon handler threads (a stuck peer never keeps the realm)."""
    daemon_threads = True
    allow_reuse_address = True
    connections = None          # the Connections that counts this server's, if any

    def __init__(self, address, handler, bind_and_activate=True):
        if not address[0].startswith("127."):
            raise ValueError("the realm binds loopback addresses only, not %r" % (address[0],))
        super().__init__(address, handler, bind_and_activate)

    # Counted as accepted, before the handler's thread runs; every request counted here is
    # shut down once, when its handler has ended (or failed to start).
    def verify_request(self, request, client_address):
        if self.connections:
            self.connections.opened()
        return True

    def shutdown_request(self, request):
        try:
            super().shutdown_request(request)
        finally:
            if self.connections:
                self.connections.closed()


class ControlHandler(socketserver.StreamRequestHandler):
    def handle(self):
        realm = self.server.realm
        while not realm.stopping.is_set():
            raw = self.rfile.readline(4096)
            if not raw:
                return
            words = raw.decode("utf-8", "replace").split()
            if not words:
                continue
            reply = self.dispatch(realm, words)
            realm.log("control", "%s -> %s" % (" ".join(words), reply))
            self.wfile.write((reply + "\n").encode("utf-8"))

    @staticmethod
    def dispatch(realm, words):
        name, args = words[0], words[1:]
        if name == "realm":
            if args == ["ping"]:
                return "ok"
            if args == ["stop"]:
                realm.stopping.set()
                return "ok"
            return "err unknown realm command"
        handler = realm.controls.get(name)
        if handler is None:
            return "err no server %s" % name
        try:
            text = handler(args)
        except ValueError as error:
            return "err %s" % error
        except Exception:                                  # a broken handler is a realm bug: log it
            realm.log(name, traceback.format_exc())
            return "err internal error"
        return "ok" if not text else "ok %s" % text


def load_servers(realm):
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "servers")
    sys.path.insert(0, os.path.dirname(folder))
    for info in sorted(pkgutil.iter_modules([folder]), key=lambda m: m.name):
        module = importlib.import_module("servers." + info.name)
        start = getattr(module, "start", None)
        if start is not None:
            start(realm)
            realm.log("realm", "started %s" % info.name)


def parent_alive(pid):
    if pid <= 0:
        return True
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return os.getppid() == pid


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address-file", required=True)
    parser.add_argument("--log-dir", required=True)
    parser.add_argument("--deadline", type=float, default=REALM_DEADLINE_S)
    parser.add_argument("--parent", type=int, default=0, help="stop when this process ends")
    args = parser.parse_args()

    os.makedirs(args.log_dir, exist_ok=True)
    realm = Realm(args.log_dir, min(args.deadline, 4 * 3600))
    control = ThreadingServer(("127.0.0.1", 0), ControlHandler)
    control.realm = realm
    realm.serve("control", control)
    load_servers(realm)

    realm.address_file = args.address_file
    realm.write_addresses()
    realm.log("realm", "ready, %d s left" % realm.remaining())

    while not realm.stopping.wait(PARENT_POLL_S):
        if realm.remaining() <= 0:
            realm.log("realm", "deadline reached")
            break
        if not parent_alive(args.parent):
            realm.log("realm", "starter ended")
            break
    realm.stopping.set()
    realm.log("realm", "stopped")
    # Handler threads are daemons: leaving now drops any connection still open.
    os._exit(0)


if __name__ == "__main__":
    main()
