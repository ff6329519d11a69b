"""The client's port (6112) on a block of loopback addresses of this realm's own
(library module, no start()).

The login and game servers listen where the client expects them: on its port, which
every realm needs at once. So each realm claims a fresh block 127.A.B.1-16: one
address per slot below, each bound on the port. The block is chosen from the realm's
process id and taken only when every slot binds: a block that another realm (or
anything else) holds in part is left for the next candidate. No address reuse is
asked for, so a binding that is still winding down also counts as taken.

The dead slot is bound but never listens: it holds the address for this realm while
a connect to it is refused at once.
"""

import os
import socket
import threading

CLIENT_PORT = 6112

SLOT_AUTH1 = 1       # the login servers: the host name's two addresses
SLOT_AUTH2 = 2
SLOT_GAME = 3        # the game server
SLOT_DEAD = 4        # nothing listens here
SLOT_FILES = range(5, 17)   # the twelve file servers (filesrv.py)
SLOTS = (SLOT_AUTH1, SLOT_AUTH2, SLOT_GAME, SLOT_DEAD) + tuple(SLOT_FILES)

BLOCK_SPAN = 250     # A in 1..250, B in 0..249: 127.0.x.y stays for everyone else
CANDIDATES = 512
BACKLOG = 16

_lock = threading.Lock()


class Block:
    """The claimed block: the bound (not yet listening) socket of every slot."""

    def __init__(self, prefix, sockets):
        self.prefix = prefix
        self.sockets = sockets

    def host(self, slot):
        return "%s.%d" % (self.prefix, slot)

    def take(self, slot):
        """The slot's bound socket, handed over to the server that listens on it."""
        return self.sockets.pop(slot)


def _try_bind(host):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        sock.bind((host, CLIENT_PORT))
    except OSError:
        sock.close()
        return None
    return sock


def _claim(pid):
    for attempt in range(CANDIDATES):
        number = (pid * 7919 + attempt * 104729) % (BLOCK_SPAN * BLOCK_SPAN)
        prefix = "127.%d.%d" % (1 + number // BLOCK_SPAN, number % BLOCK_SPAN)
        sockets = {}
        for slot in SLOTS:
            sock = _try_bind("%s.%d" % (prefix, slot))
            if sock is None:
                break
            sockets[slot] = sock
        if len(sockets) == len(SLOTS):
            return Block(prefix, sockets)
        for sock in sockets.values():
            sock.close()
    raise OSError("no free block of loopback addresses for port %d" % CLIENT_PORT)


def block(realm):
    """This realm's block, claimed on first use."""
    with _lock:
        if getattr(realm, "client_block", None) is None:
            realm.client_block = _claim(os.getpid())
            realm.log("clientport", "block %s.1-%d" % (realm.client_block.prefix, len(SLOTS)))
        return realm.client_block


def listen(server_class, sock, handler):
    """A socketserver on an already bound socket."""
    server = server_class(sock.getsockname(), handler, bind_and_activate=False)
    server.socket.close()
    server.socket = sock
    server.server_address = sock.getsockname()
    sock.listen(BACKLOG)
    return server
