"""The mail relay that crash reports are sent to.

SMTP as a relay on a port other than 25 speaks it: the client may send one byte of value 8
before anything else, then the usual dialogue (greeting 220, HELO, MAIL FROM, RCPT TO per
recipient, DATA answered by 354, the message ended by a line holding a single dot, with
every other line that begins with a dot sent with one more, and QUIT). Recipients must be
in the realm's mail domain.

Each session is written to the realm's log folder: "smtp-NNN.session" (whether the prefix
byte came, then each command line as received) and, for a message, "smtp-NNN.eml" (the
message as sent, dots unstuffed, each line ended by CR LF).

Control ("smtp <command>"):
  mode NAME   the next session behaves as NAME (then back to normal):
              normal      as above
              multiline   every positive reply in several lines ("250-...", "250 ...")
              refuse      close the connection at once, without a greeting
              fail        a greeting, then 550 to every command; close once the client is quiet
              longline    lines longer than any client buffer before each reply
              garbage     a greeting, then binary garbage without a line end, then close
              earlyclose  a greeting, the HELO reply, then close
              stall       a greeting, then silence until the client leaves
              reject      the whole dialogue, then 554 to the message, then close
  last        "ok smtp-NNN": the newest finished session, or "err none"
  next NAME   waits (bounded) until the newest finished session is another than NAME ("-":
              any), then answers as "last": a session's record is written once it has ended,
              which may be after its client has gone on
"""

import os
import socket
import socketserver
import threading

from realm import ThreadingServer

MAIL_DOMAIN = "realm.test"
SESSION_TIMEOUT_S = 30          # a silent client is dropped
NEXT_WAIT_S = 40                # "next": longer than a session the client left may take to end
QUIET_CLOSE_S = 2               # "fail": how long the client may stay quiet before we hang up
LINE_LIMIT = 8192               # longer command lines are refused
LONG_LINE_BYTES = 3000          # "longline": longer than the client's 1460-byte buffer
MODES = ("normal", "multiline", "refuse", "fail", "longline", "garbage", "earlyclose", "stall", "reject")


class State:
    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Condition()
        self.next_mode = "normal"
        self.serial = 0
        self.last = None

    def take_mode(self):
        with self.lock:
            mode, self.next_mode = self.next_mode, "normal"
            self.serial += 1
            return mode, self.serial

    def finished(self, name):
        with self.lock:
            self.last = name
            self.lock.notify_all()

    def control(self, args):
        if len(args) == 2 and args[0] == "mode":
            if args[1] not in MODES:
                raise ValueError("unknown mode %s" % args[1])
            with self.lock:
                self.next_mode = args[1]
            return ""
        if args == ["last"] or (len(args) == 2 and args[0] == "next"):
            with self.lock:
                if args[0] == "next":
                    seen = None if args[1] == "-" else args[1]
                    self.lock.wait_for(lambda: self.last is not None and self.last != seen,
                                       timeout=self.realm.wait_limit(NEXT_WAIT_S))
                if self.last is None:
                    raise ValueError("none")
                return self.last
        raise ValueError("unknown smtp command")


class Session(socketserver.BaseRequestHandler):
    """One client: reads lines itself (the first byte may be the prefix)."""

    def setup(self):
        self.state = self.server.state
        self.mode, serial = self.state.take_mode()
        self.name = "smtp-%03d" % serial
        self.buffer = b""
        self.closed = False
        self.transcript = []
        self.request.settimeout(SESSION_TIMEOUT_S)

    # ---- the wire ----

    def send(self, data):
        self.request.sendall(data)

    def reply(self, code, text, lines=1):
        if self.mode == "longline":
            self.send(b"x" * LONG_LINE_BYTES + b" " + code.encode() + b" " + b"y" * 100 + b"\r\n")
        if self.mode == "multiline" and code.startswith("2"):
            lines = 3
        for i in range(lines - 1):
            self.send(("%s-%s part %d\r\n" % (code, text, i + 1)).encode())
        self.send(("%s %s\r\n" % (code, text)).encode())

    def fill(self, timeout=None):
        if timeout is not None:
            self.request.settimeout(timeout)
        try:
            data = self.request.recv(65536)
        except (socket.timeout, OSError):
            data = b""
        if timeout is not None:
            self.request.settimeout(SESSION_TIMEOUT_S)
        if not data:
            self.closed = True
        self.buffer += data
        return bool(data)

    def read_line(self, timeout=None):
        """A line without its CR LF, or None once the client is gone (or quiet past timeout)."""
        while b"\n" not in self.buffer:
            if len(self.buffer) > LINE_LIMIT:
                self.buffer = b""
                return b"\x00too long"
            if self.closed or not self.fill(timeout):
                return None
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line[:-1] if line.endswith(b"\r") else line

    # ---- the dialogue ----

    def handle(self):
        realm = self.state.realm
        realm.log("smtp", "%s: %s from %s" % (self.name, self.mode, self.client_address))
        try:
            if self.mode == "refuse":
                return
            self.reply("220", "smtp.%s ready" % MAIL_DOMAIN)
            # The optional prefix byte, before the client's first command.
            if not self.buffer:
                self.fill()
            prefix = self.buffer[:1] == b"\x08"
            if prefix:
                self.buffer = self.buffer[1:]
            self.transcript.append("prefix %s" % ("08" if prefix else "none"))
            if self.mode == "garbage":
                self.send(bytes((i * 37 + 11) % 256 for i in range(4096)).replace(b"\n", b"\x00"))
                return
            if self.mode == "stall":
                while self.read_line() is not None:
                    pass
                return
            self.dialogue()
        finally:
            self.write_session()
            try:
                self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def dialogue(self):
        message = None
        have_from = False
        recipients = []
        while True:
            line = self.read_line(QUIET_CLOSE_S if self.mode == "fail" else None)
            if line is None:
                return
            text = line.decode("latin-1")
            self.transcript.append(text)
            verb = text.split(" ", 1)[0].split(":", 1)[0].lower()
            if self.mode == "fail":
                self.reply("550", "not accepted")
                continue
            if verb in ("helo", "ehlo"):
                self.reply("250", "smtp.%s" % MAIL_DOMAIN)
                if self.mode == "earlyclose":
                    return
            elif verb == "mail" and text.lower().startswith("mail from:<"):
                have_from = True
                recipients = []
                self.reply("250", "sender ok")
            elif verb == "rcpt" and text.lower().startswith("rcpt to:<"):
                address = text[len("rcpt to:<"):].rstrip(">")
                if not have_from:
                    self.reply("503", "need mail first")
                elif not address.lower().endswith("@" + MAIL_DOMAIN):
                    self.reply("550", "no relaying to %s" % address)
                else:
                    recipients.append(address)
                    self.reply("250", "recipient ok")
            elif verb == "data":
                if not recipients:
                    self.reply("503", "need recipients first")
                    continue
                self.reply("354", "end with a line holding a dot")
                message = self.read_message()
                if message is None:
                    return
                self.write_message(message)
                self.transcript.append("<message %d bytes>" % len(message))
                if self.mode == "reject":
                    self.reply("554", "message refused")
                    return
                self.reply("250", "accepted")
                have_from = False
            elif verb == "quit":
                self.reply("221", "bye")
                return
            elif verb == "rset":
                have_from, recipients = False, []
                self.reply("250", "reset")
            else:
                self.reply("500", "unknown command")

    def read_message(self):
        lines = []
        while True:
            line = self.read_line()
            if line is None:
                return None
            if line == b".":
                return b"".join(l + b"\r\n" for l in lines)
            lines.append(line[1:] if line.startswith(b".") else line)

    # ---- the record ----

    def write_message(self, message):
        with open(os.path.join(self.state.realm.log_dir, self.name + ".eml"), "wb") as out:
            out.write(message)

    def write_session(self):
        path = os.path.join(self.state.realm.log_dir, self.name + ".session")
        with open(path, "w", encoding="latin-1", newline="\n") as out:
            for line in self.transcript:
                out.write(line + "\n")
        self.state.finished(self.name)


class SmtpServer(ThreadingServer):
    pass


def start(realm):
    server = SmtpServer(("127.0.0.1", 0), Session)
    server.state = State(realm)
    realm.add_control("smtp", server.state.control)
    realm.serve("smtp", server)
