"""Targets of the network diagnostic.

The diagnostic asks an address-check web page for the machine's public address and tries
to connect to the game's servers on the game port and on the web port. In the realm:

  diag-web    HTTP responder: answers one GET with a page whose body holds the caller's
              address ("<body>Your address: 127.0.0.1</body>"), then closes.
  diag-game   listener: accepts a connection and closes it.

Host names: "check.realm.test", "diag.realm.test", "files.realm.test",
"gateway.realm.test" and "trace.realm.test" are 127.0.0.1; "nowhere.realm.test" has no
address. The client's test build reads the two ports from the address file in place of
80 and 6112.

Control ("diag <command>"):
  page NAME   how the next replies look (until changed): normal, nobody (no body
              element), huge (a body longer than any client keeps), silent (never answers)
  requests    how many requests the web responder has read
  wait N      waits (bounded) until it has read N; answers how many it has
"""

import socketserver
import threading

from realm import ThreadingServer

HOSTS = ("check.realm.test", "diag.realm.test", "files.realm.test", "gateway.realm.test", "trace.realm.test")
UNKNOWN_HOST = "nowhere.realm.test"
REQUEST_LIMIT = 8192
SESSION_TIMEOUT_S = 20
HUGE_BYTES = 200000
PAGES = ("normal", "nobody", "huge", "silent")
WAIT_LIMIT_S = 60


class State:
    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Condition()
        self.page = "normal"
        self.requests = 0

    def requested(self):
        with self.lock:
            self.requests += 1
            self.lock.notify_all()

    def control(self, args):
        if len(args) == 2 and args[0] == "page" and args[1] in PAGES:
            with self.lock:
                self.page = args[1]
            return "page " + args[1]
        if args == ["requests"] or (len(args) == 2 and args[0] == "wait" and args[1].isdigit()):
            with self.lock:
                if args[0] == "wait":
                    self.lock.wait_for(lambda: self.requests >= int(args[1]),
                                       timeout=self.realm.wait_limit(WAIT_LIMIT_S))
                return str(self.requests)
        raise ValueError("usage: page " + "|".join(PAGES) + " | requests | wait N")


class WebHandler(socketserver.StreamRequestHandler):
    def handle(self):
        state = self.server.state
        self.request.settimeout(SESSION_TIMEOUT_S)
        request = b""
        try:
            while b"\r\n\r\n" not in request and len(request) < REQUEST_LIMIT:
                data = self.request.recv(4096)
                if not data:
                    return
                request += data
        except OSError:
            return
        with state.lock:
            page = state.page
        state.realm.log("diag", "web %s %r" % (page, request.split(b"\r\n", 1)[0]))
        state.requested()
        if page == "silent":
            state.realm.stopping.wait(SESSION_TIMEOUT_S)
            return
        if page == "nobody":
            body = b"<html><p>no body element</p></html>"
        elif page == "huge":
            body = b"<html><body>" + b"x" * HUGE_BYTES + b"</body></html>"
        else:
            body = ("<html><head><title>Address</title></head><BODY>Your address: %s</Body></html>"
                    % self.client_address[0]).encode("ascii")
        reply = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: %d\r\n\r\n" % len(body)
        try:
            self.request.sendall(reply + body)
        except OSError:
            pass


class GameHandler(socketserver.BaseRequestHandler):
    def handle(self):
        self.server.state.realm.log("diag", "game connect from %s" % (self.client_address[0],))


def start(realm):
    state = State(realm)
    web = ThreadingServer(("127.0.0.1", 0), WebHandler)
    web.state = state
    game = ThreadingServer(("127.0.0.1", 0), GameHandler)
    game.state = state
    realm.add_control("diag", state.control)
    realm.serve("diag-web", web)
    realm.serve("diag-game", game)
    for host in HOSTS:
        realm.set_host(host, ["127.0.0.1"])
    realm.set_host(UNKNOWN_HOST, [])
