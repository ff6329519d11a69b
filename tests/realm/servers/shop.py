"""The login server's store (library module of authsrv.py, no start()), from the wire
descriptions of the store's requests and replies on message channel 3.

Requests (each starts with its serial; message 3 {serial, error} ends it unless noted):
  29 open {value}        error 0 for a game account with a store login, NO_STORE_LOGIN
                         for one without (its login carries "storelogin"; a link or a
                         new login made since the reset gives it one)
  39, 48 catalogue       (39 with a store login, 48 without) one 35 {serial, product id,
                         three blobs of four f32 (the item's value in each currency of
                         tables a, b and c), text} per item, then 29 {serial, currency,
                         discount}, which ends it (no 3)
  36 link {name, password}   28 {serial, 36}; error LINK_REFUSED unless the pair is
                         STORE_LOGIN (or a login made since the reset)
  31 new login {birth year, month, day, choice, check, sixteen texts: login name,
                         password, question, answer, first name, last name, address,
                         second line, city, state code, region, country code, an empty
                         text, postal code, phone, e-mail}   28 {serial, 31}; error
                         LOGIN_TAKEN for STORE_LOGIN's name or one made before
  54 purchase {five u32, the encrypted pair, texts: the card's last digits, name,
                         address, city, state code, country code, postal code, expiry,
                         state name, region, three extra fields; product ids; quantities}
                         28 {serial, 54}, 30 {serial, w1 .. w8}: w1 1, w2 the order number
                         (ORDER_FIRST, then one more each purchase), w3 the currency, w4 ..
                         w8 the amounts as f32 (w6 negated: the client negates it back),
                         then 3
  43 subtotal {product ids; quantities}   30 {serial, w1 .. w8} as a purchase's but w2
                         0, then 31 {serial, option values, option card kinds} (the options,
                         OPTIONS by default), then 3; BUSY once after "busy"
  52 phone start {product id, method flag}   36 {serial, currency, f32 PHONE_AMOUNT,
                         country code (PHONE_COUNTRY, "phone country" changes it), the
                         phone text of form kind 1, that of form kind 0}, then 3
  51 phone purchase {product id, flag, u32, number}   30 as a purchase's for one unit of
                         the product, then 3
  45 close               3

The catalogue: items 1 .. count, item i of product id ((i - 1) mod PRODUCTS) + 1, its
values price(p, k) (table a), 2 x price (table b) and 3 x price (table c) by currency k,
text "Item p". Purchase amounts by default: the subtotal of the lines' table a values in
the catalogue's currency (products past the catalogue count 0), 0, DISCOUNT, 0, and the
subtotal less DISCOUNT; "amounts" sets them.

Control ("auth shop <command>"):
  open N                 the next open request's error
  refuse N               the next catalogue request answered by message 3 with N alone
  currency N | discount N | count N   the catalogue's (any u32, past the client's limits too)
  purchase N             the next purchase answered by message 3 with N alone
  replycurrency N        the purchase replies' currency (default: the catalogue's)
  amounts A B C D E      the purchase replies' amounts as the client shows them
  busy                   the next subtotal request answered by message 3 with BUSY alone
  phone country CODE     the phone start replies' country code (any text of up to 3)
  phone start N | phone purchase N   the next phone start or purchase answered by message 3
                         with N alone
  options K:V,K:V ..     the subtotal replies' card options, kind and value (-1: a new card)
  info                   "open=V lists=N listsalt=N link=NAME:PASSWORD create=NUMBERS:TEXTS
                         purchase=IDS:QUANTITIES:WORDS:TEXTS decrypted=CARD:CODE closes=N
                         quotes=N quote=IDS:QUANTITIES phonestart=PRODUCT:FLAG
                         phone=PRODUCT:FLAG:VALUE:NUMBER"
                         ("-" for what was not seen; lists comma-separated, texts
                         percent-encoded and joined by ":")
The reply modes of authsrv.py hold: "late" holds a catalogue whole (and the 3 of the
others) until "release"; an error mode answers with message 3 alone.
"""

import struct
import threading
import urllib.parse

from . import lrmcrypt

NO_STORE_LOGIN = 176
LINK_REFUSED = 77
LOGIN_TAKEN = 78
STORE_LOGIN = ("realmshopper", "shop-secret")
PRODUCTS = 77
DEFAULT_COUNT = PRODUCTS
DISCOUNT = 1.0
ORDER_FIRST = 5001
CURRENCIES = 4
BUSY = 34
NEW_CARD = 0xFFFFFFFF
PROVIDER_HOST = "paywin.realm.test"
PHONE_COUNTRY = "GB"
PHONE_TEXTS = ("SMS PAY 4455", "0906 555 0101")     # form kind 1 (20), form kind 0 (16)
PHONE_AMOUNT = 1.5
# Card options of a subtotal: kinds 3 and 5 are options the client lists no item for.
OPTIONS = ((1, NEW_CARD), (3, NEW_CARD), (4, NEW_CARD), (5, NEW_CARD), (8, NEW_CARD), (12, NEW_CARD),
           (13, NEW_CARD))


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def f32_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def price(product, currency):
    """Table a's value of a product in a currency, as an f32."""
    return f32(product + 0.49 + currency)


def item_product(item):
    return (item - 1) % PRODUCTS + 1


def quote(text):
    return urllib.parse.quote(text, safe="") or "-"


class Shop:
    def __init__(self, state):
        self.state = state           # authsrv.State: its lock, reply modes and notes
        self.lock = threading.Lock()
        self.reset()
        # The payment provider's pages: only named, so that a test build's addresses
        # resolve in the realm.
        state.realm.set_host(PROVIDER_HOST, ["127.0.0.1"])

    def reset(self):
        with self.lock:
            self.open_error = None
            self.refuse = None
            self.purchase_error = None
            self.currency, self.discount, self.count = 0, 0, DEFAULT_COUNT
            self.reply_currency = None
            self.amounts = None
            self.logins = {}             # login name -> password, made since the reset
            self.linked = set()          # game accounts given a store login
            self.order = ORDER_FIRST
            self.info = {}
            self.lists = self.lists_alt = self.closes = 0
            self.busy = False
            self.options = OPTIONS
            self.quotes = 0
            self.phone_country = PHONE_COUNTRY
            self.phone_start_error = self.phone_purchase_error = None

    def note(self, **values):
        with self.lock:
            self.info.update(values)

    def has_login(self, game, accounts):
        with self.lock:
            return game in self.linked or bool(accounts.get(game, {}).get("storelogin"))

    # Replies ---------------------------------------------------------------------------
    def catalogue(self):
        with self.lock:
            currency, discount, count = self.currency, self.discount, self.count
        items = []
        for item in range(1, count + 1):
            product = item_product(item)
            tables = [[price(product, k) * factor for k in range(CURRENCIES)] for factor in (1, 2, 3)]
            items.append((product, [struct.pack("<4f", *table) for table in tables], "Item %d" % product))
        return currency, discount, items

    def purchase_words(self, ids, quantities, order=None):
        with self.lock:
            currency = self.currency if self.reply_currency is None else self.reply_currency
            if order is None:
                order = self.order
                self.order += 1
            amounts = self.amounts
            count = self.count
        if amounts is None:
            known = {item_product(i) for i in range(1, count + 1)}
            k = currency if currency < CURRENCIES else 0
            subtotal = sum(price(p, k) * q for p, q in zip(ids, quantities) if p in known)
            amounts = (subtotal, 0.0, DISCOUNT, 0.0, subtotal - DISCOUNT)
        w = [f32_bits(a) for a in amounts]
        w[2] = f32_bits(-amounts[2])
        return [1, order, currency] + w

    # Requests --------------------------------------------------------------------------
    def handle(self, requests, message_id, serial, values):
        """As authsrv.Requests.handle: False when message 3 is still to be sent."""
        state, conn = self.state, requests.conn
        mode = state.mode()
        if message_id == 29:
            self.note(open=values[0])
            with self.lock:
                forced, self.open_error = self.open_error, None
            if forced is not None:
                requests.error = forced
            elif not self.has_login(conn.game, requests.accounts):
                requests.error = NO_STORE_LOGIN
            return False
        if message_id in (39, 48):
            with self.lock:
                if message_id == 39:
                    self.lists += 1
                else:
                    self.lists_alt += 1
                refused, self.refuse = self.refuse, None
            if refused is not None:
                requests.error = refused
                return False
            if mode not in (("ok", 0), ("late", 0)):
                return False             # message 3 as the reply mode says
            currency, discount, items = self.catalogue()

            def reply():
                state.answered(conn, serial)
                for product, blobs, text in items:
                    conn.link.send(35, [serial, product] + blobs + [text])
                conn.link.send(29, [serial, currency, discount])
                state.count("replies")

            if mode[0] == "late":
                with state.changed:
                    conn.held.append(reply)
            else:
                reply()
            return True
        if message_id == 36:
            name, password = values
            self.note(link="%s:%s" % (quote(name), quote(password)))
            requests.send(28, [serial, 36])
            with self.lock:
                known = (name, password) == STORE_LOGIN or self.logins.get(name) == password
                if known and conn.game:
                    self.linked.add(conn.game)
            if not known:
                requests.error = LINK_REFUSED
            return False
        if message_id == 31:
            numbers, texts = values[:5], values[5:]
            self.note(create="%s:%s" % (",".join(str(v) for v in numbers), ":".join(quote(t) for t in texts)))
            requests.send(28, [serial, 31])
            with self.lock:
                taken = texts[0] == STORE_LOGIN[0] or texts[0] in self.logins
                if not taken:
                    self.logins[texts[0]] = texts[1]
                    if conn.game:
                        self.linked.add(conn.game)
            if taken:
                requests.error = LOGIN_TAKEN
            return False
        if message_id == 54:
            return self.purchase(requests, serial, values)
        if message_id == 43:
            return self.quote(requests, serial, values)
        if message_id == 52:
            self.note(phonestart="%d:%d" % (values[0], values[1]))
            with self.lock:
                refused, self.phone_start_error = self.phone_start_error, None
                country = self.phone_country
                currency = self.currency
            if refused is not None:
                requests.error = refused
                return False
            requests.send(36, [serial, currency, f32_bits(PHONE_AMOUNT), country] + list(PHONE_TEXTS))
            return False
        if message_id == 51:
            product, flag, value, number = values
            self.note(phone="%d:%d:%d:%s" % (product, flag, value, quote(number)))
            with self.lock:
                refused, self.phone_purchase_error = self.phone_purchase_error, None
            if refused is not None:
                requests.error = refused
                return False
            requests.send(30, [serial] + self.purchase_words([product], [1]))
            return False
        if message_id == 45:
            with self.lock:
                self.closes += 1
            return False
        return None

    def quote(self, requests, serial, values):
        ids = list(struct.unpack("<%dI" % values[0], values[1]))
        quantities = list(struct.unpack("<%dI" % values[2], values[3]))
        with self.lock:
            self.quotes += 1
            busy, self.busy = self.busy, False
            options = self.options
        self.note(quote="%s:%s" % (",".join(str(i) for i in ids) or "-", ",".join(str(q) for q in quantities) or "-"))
        if busy:
            requests.error = BUSY
            return False
        requests.send(30, [serial] + self.purchase_words(ids, quantities, order=0))
        kinds = [k for k, _ in options]
        option_values = [v for _, v in options]
        requests.send(31, [serial, len(option_values), struct.pack("<%dI" % len(option_values), *option_values),
                           len(kinds), struct.pack("<%dI" % len(kinds), *kinds)])
        return False

    def purchase(self, requests, serial, values):
        words, pair, texts = values[:5], values[5], values[6:19]
        ids = list(struct.unpack("<%dI" % values[19], values[20]))
        quantities = list(struct.unpack("<%dI" % values[21], values[22]))
        try:
            decrypted = lrmcrypt.oaep_decrypt(pair).decode("utf-8")
        except (lrmcrypt.OaepError, UnicodeDecodeError) as error:
            self.state.fault("purchase pair: %s" % error)
            decrypted = "-"
        self.state.note(decrypted=decrypted)
        self.note(decrypted=decrypted, purchase="%s:%s:%s:%s" % (
            ",".join(str(i) for i in ids) or "-", ",".join(str(q) for q in quantities) or "-",
            ",".join(str(w) for w in words), ":".join(quote(t) for t in texts)))
        with self.lock:
            refused, self.purchase_error = self.purchase_error, None
        if refused is not None:
            requests.error = refused
            return False
        requests.send(28, [serial, 54])
        requests.send(30, [serial] + self.purchase_words(ids, quantities))
        return False

    # Control ---------------------------------------------------------------------------
    def control(self, rest):
        if not rest:
            return None
        command, args = rest[0], rest[1:]
        number = lambda text: int(text, 0) & 0xFFFFFFFF
        with self.lock:
            if command in ("open", "refuse", "purchase", "currency", "discount", "count", "replycurrency") \
                    and len(args) == 1:
                value = number(args[0])
                attribute = {"open": "open_error", "purchase": "purchase_error",
                             "replycurrency": "reply_currency"}.get(command, command)
                setattr(self, attribute, value)
                return ""
            if command == "phone" and len(args) == 2 and args[0] == "country":
                self.phone_country = args[1][:3]
                return ""
            if command == "phone" and len(args) == 2 and args[0] in ("start", "purchase"):
                setattr(self, "phone_%s_error" % args[0], number(args[1]))
                return ""
            if command == "busy" and not args:
                self.busy = True
                return ""
            if command == "options" and len(args) == 1:
                pairs = [pair.split(":") for pair in args[0].split(",") if pair]
                self.options = tuple((number(k), number(v)) for k, v in pairs)
                return ""
            if command == "amounts" and len(args) == 5:
                self.amounts = tuple(f32(float(a)) for a in args)
                return ""
            if command == "info" and not args:
                fields = ("open", "link", "create", "purchase", "decrypted")
                shown = ["%s=%s" % (name, self.info.get(name, "-")) for name in fields[:1]]
                shown += ["lists=%d" % self.lists, "listsalt=%d" % self.lists_alt]
                shown += ["%s=%s" % (name, self.info.get(name, "-")) for name in fields[1:]]
                shown.append("closes=%d" % self.closes)
                shown.append("quotes=%d" % self.quotes)
                shown.append("quote=%s" % self.info.get("quote", "-"))
                shown.append("phonestart=%s" % self.info.get("phonestart", "-"))
                shown.append("phone=%s" % self.info.get("phone", "-"))
                return " ".join(shown)
        return None
