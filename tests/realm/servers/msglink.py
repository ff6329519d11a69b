"""The server end of a message connection after its plain greeting (library module, no
start()): the key agreement and the encrypted message streams both ways.

Link.agree() answers the client's handshake packet 0 with the key packet (or refuses
it with packet 2); Link.send() encrypts and sends whole messages from any thread, in
order; Link.receive() decodes what the client sends. Used by the message peer and the
login and game servers; each has its own tables.
"""

import socket
import threading

from . import msgcodec, msgcrypt

RECV_BYTES = 65536
REFUSE_BAD_PUBLIC = 3


def recv_exact(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError("peer closed")
        data += chunk
    return bytes(data)


class Link:
    def __init__(self, sock, recv_table, send_table):
        self.sock = sock
        self.send_table = send_table
        self.decoder = msgcodec.Decoder(recv_table, flagged=True)
        self.public = b""
        self._receiving = None
        self._sending = None
        self._send_lock = threading.Lock()
        self.closed = False

    def agree(self, refuse=None, first=None, on_public=None, on_agreed=None):
        """Reads packet 0 and agrees the key; with refuse (a code) answers packet 2
        instead. first: messages (id, values) sent together with the key packet.
        on_public(bytes) runs before any answer leaves, so whoever the answer wakes
        already sees the value; on_agreed() runs once the key is agreed, before the key
        packet leaves (sends from other threads wait for it). Returns False when the key
        was not agreed (refused, or a bad packet)."""
        kind, length = recv_exact(self.sock, 2)
        if kind != msgcrypt.HANDSHAKE_PUBLIC or length < 2:
            raise ValueError("bad handshake packet %d/%d" % (kind, length))
        self.public = recv_exact(self.sock, length - 2)
        if on_public:
            on_public(self.public)
        if refuse is not None:
            self.sock.sendall(msgcrypt.refusal(refuse))
            return False
        try:
            public_value = msgcrypt.client_public(self.public)
        except ValueError:
            self.sock.sendall(msgcrypt.refusal(REFUSE_BAD_PUBLIC))
            raise
        key_packet, self._receiving, self._sending = msgcrypt.server_key_exchange(public_value)
        with self._send_lock:
            if on_agreed:
                on_agreed()
            # The key packet and the first messages leave together: the client must split them.
            plain = b"".join(self.encode(message_id, values) for message_id, values in first or ())
            self.sock.sendall(key_packet + self._sending.crypt(plain))
        return True

    def encode(self, message_id, values):
        return msgcodec.encode(message_id, self.send_table[message_id], values)

    def send(self, message_id, values):
        self.send_raw(self.encode(message_id, values))

    def send_raw(self, plain):
        """Plain message bytes, encrypted in stream order; any thread."""
        with self._send_lock:
            if self._sending is None or self.closed:
                raise OSError("no agreed key")
            self.sock.sendall(self._sending.crypt(plain))

    def receive(self):
        """Blocks for the next bytes; returns (bytes received, [(id, flag, values)]).
        EOFError when the client closed; msgcodec.DecodeError on bad data."""
        data = self.sock.recv(RECV_BYTES)
        if not data:
            raise EOFError("peer closed")
        return len(data), self.decoder.feed(self._receiving.crypt(data))

    def close(self):
        with self._send_lock:
            self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
