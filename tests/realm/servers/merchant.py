"""A merchant on the game server (library module of gamesrv.py, no start()): a non-player
character that buys, collects and crafts for the player, from the wire descriptions of
the character client's dialog messages and transactions (game channel 0).

The merchant (placed on command): 86 {MERCHANT_CLASS, ...} and 87 (a non-player class that
can be talked to, drawn as the realm's robed figure), 33 {MERCHANT_AGENT, 0x20000000 +
MERCHANT_CLASS, ...} MERCHANT_WEST units west of the map's start point, 156 {agent, coded
text MERCHANT_NAME_TEXT} its name ("Trader Osk").

A service opens as a dialog: 197 {agent} (who speaks), the service's values ahead in
list 0 (132, at most 16 a message), then the body:
  buy     1   203 {1, price factor}: list 0 the goods (GOODS), each described first (357,
              in no bag); a unit costs round(2 x value x factor)
  collect 2   198 {2, coded text COLLECT_TEXT}: list 0 the trophy sample first (an item of
              TROPHY_DEF whose quantity is the count wanted, TROPHIES_WANTED), then the
              rewards (REWARDS)
  craft   3   203 {3, 1}: list 0 the crafted goods (CRAFTS), each described with its
              formula (formula + 1 and the multiplier in 357's summary); the formula is the
              game data's row CRAFT_FORMULA (gen_gamedata_items.py): CRAFT_GOLD gold and
              CRAFT_UNITS units of element CRAFT_ELEMENT a unit
  sell   11   196 {11, 0}: the player's own items are offered (no list)
  trader buy 12   206 {12, TRADER_KIND, 0, 0}, the stock (TRADER_STOCK, described first)
              as list 0 with the list prices in list 1 (225 {2, ...}), 134 {12}
  trader sell 13  206 {13, TRADER_KIND, batch size, 0}: the player's scrolls (type 14)
  account name 0  196 {0, 0}: the account-name page
  customize 4     196 {4, CUSTOMIZE_PRICE}: the player's items to customize
A non-player character interaction (89) naming the merchant's agent opens the buy service.

A customization (type 4: CUSTOMIZE_PRICE gold given, one single item the player holds,
nothing received) takes the gold (338), names the item for the character (317 {item,
CUSTOM_NAME}) and answers 205 {4}.
An account name (84 {0, name}) is recorded and answered with the account-name record
(49 {name, six 0 values}) and 205 {0}; a scripted refusal answers 199 {0, reason}.

Quotes (82 {kind, price check, gold, given, gold, received}): a price check of kind 13
is answered with the given items the player holds in list 0, their prices (TRADER_BUYS
each) in list 1 and 134 {13}; a quote request with 248 {item, price} for the received
stock item (kind 12, TRADER_STOCK's price) or the given held item (kind 13, TRADER_BUYS
for each batch of the stack). The quote is held until 81 {kind} gives it up. Types 12 and
13 pay or take exactly the held quote's price for its item: 12 takes the gold and gives a
new item as a purchase does, 13 takes the stack and gives the gold; then 205 {type}.

Transactions (80 without quantities, 83 with one quantity byte an item; a missing
quantity counts 1), checked against the connection's inventory (items.py) and answered:
  type 1  no items given, no gold received, one good received: the gold given must be the
          quantity x the unit price and on hand
  type 2  the trophies given (items of TROPHY_DEF the player holds, each amount at most
          its stack) add up to the count wanted, no gold; one reward received
  type 3  materials of CRAFT_ELEMENT the player holds, holding at least quantity x
          CRAFT_UNITS, and quantity x CRAFT_GOLD gold; one crafted good received
  type 11 one item the player holds given with an amount of at most its stack, no gold
          given, nothing received: the gold received must be the amount x the item's unit
          value (when the merchant handed the item out and so knows it); carried out as
          323 {inventory, gold received}, the stack used up (353 {0, item}) or shrunk
          (316 {item, what stays}), then 205 {11}
A transaction that passes is carried out: 338 {inventory, gold given}; each stack given
used up from the smallest (353 {0, item} when emptied, 316 {item, what stays} when not);
the received item as a new item (NEW_FIRST up, 357) with its quantity into the first free
backpack place (321); then 205 {type}. One that fails is answered 199 {type, REFUSED_BAD}
and counted as a fault; a scripted refusal answers the next one 199 {type, reason}.

Guild services (opened like the others; guild.py changes the realm's guild):
  guild services 5  201 {5, GUILD_OFFERED, 0}: services 1, 6 and 12 offered, none owned
  faction 6         234 with statistic 3 at GUILD_FACTION_POINTS (the player's points of
                    faction 1; the other statistics as last told), then 202 {6, 1}; a
                    contribution takes its points from them (234), and one past them is
                    a failed check
  register 8        196 {8, GUILD_REGISTER_PRICE}
  tabard 9          196 {9, GUILD_TABARD_PRICE}
The requests (58 {price, service}, 59 {0, faction, 5000}, 60 {price, name, tag}, 62
{price, cape}) are checked (the price, gold on hand, the guild the player is in or not)
and carried out on the realm's guild: the gold taken (338), the guild's messages sent,
then 205 {type}; a scripted refusal or a failed check answers 199 {type, reason}.
The trainer and the unlock services (a block of their own below):
  trainer 10      197, list 0 the offers (TRAINER_SKILLS, the top bit the second word),
                  204 {10}; a dialog answer (65) 0x0A000000 | skill for an offered skill
                  the player has not learned: 338 {inventory, gold} (the gold of the
                  skill index, statistic 14 less 13, as told by game progress), 239 {13,
                  -1} (the skill point), 221 {skill, 1} (learned), then 205 {10}; without
                  the gold, 199 {10, REFUSED_GOLD} (the client may not have heard of gold
                  spent); without a skill point, a failed check
  heroes 14       196 {14, 0}, 120 {14, HEROES} (their professions and models); 65 0x0E000000 | hero for an offered hero
                  the account lacks: 239 {11, -HERO_COST}, 205 {14}
  items 15        196 {15, 0}; 65 0x0F000000 | type: the components (357 each, with their
                  unlock cost as modifier 614 and the type they upgrade as 603) in list 0,
                  133 {15}; a transaction of type 15 receiving one of them: 239 {11,
                  -cost}, its unlocked form (UNLOCKED_FIRST up, no cost) 357, 207 {old,
                  new}, 205 {15}
  skills 16       196 {16, 0}; 65 0x10000000 | profession << 16: the account's unlocked
                  and locked skills of the profession (UNLOCK_SKILLS) in lists 0 and 1,
                  226 {16}; 65 0x10000000 + skill for a locked one: 239 {11, -price}
                  (ELITE_PRICE for ELITE_SKILLS, else SKILL_PRICE), 29 {skill, 0}, 205
                  {16}
  Anything else asked of these services, or a scripted refusal, is answered 199 {kind,
  reason}; what is not theirs counts as a fault.

Control ("game merchant <command>"):
  place               the merchant above on the newest connection
  open KIND [FACTOR]  open service KIND (1, 2 or 3) of the merchant: 197, the lists, the
                      body (the buy service's price factor FACTOR, 1 by default)
  trophies            the player's trophies: stacks TROPHY_STACKS into the backpack
  materials           the player's materials: stacks MATERIAL_STACKS of CRAFT_ELEMENT
  refuse REASON       answer the next transaction with 199 {type, REASON}
  scrolls COUNT       COUNT stacks of scrolls (SCROLL_FIRST up, SCROLL_QUANTITY each)
                      into the backpack
  customizable        an item that can be customized (CUSTOMIZABLE_ITEM) into the backpack
  wealth GOLD         GOLD more gold on hand (323)
  unlockfuzz SEED COUNT   COUNT messages of the trainer and unlock services drawn from
                      SEED: 204 offers, 120 hero lists, 133 {15} and 226 {16} lists, 207
                      replacements, 221 and 29 skills, 205 and 199 with their kinds, all
                      with random ids and counts
  fuzz SEED COUNT     COUNT dialog messages drawn from SEED: the list messages and the
                      bodies and flushes (196-207, 133, 134, 226, 248) with random kinds,
                      values, counts and goods
  sent                the transactions, quote requests and quotes given up received,
                      "ID V1 V2 ..." as the character messages' form, joined by "|" ("-"
                      for none)
  info                "opened=N done=N refused=N gold=G items=ID:QTY,..." (the newest
                      connection's gold and the items the merchant gave)
Counters: merchant (transactions received); failed checks count as faults (a transaction
on a connection without an inventory is refused only).
"""

import random
import struct
import threading

import compositewriter
import gen_gamedata

from . import agents, charmsgs, items, progress
from .itemnames import coded_id

MERCHANT_AGENT = 26
MERCHANT_CLASS = 6
MERCHANT_FLAGS = 0x200                          # one to talk to
MERCHANT_WEST = 120.0
MERCHANT_NAME_TEXT = 99993                      # "Trader Osk"

SERVICE_BUY, SERVICE_COLLECT, SERVICE_CRAFT = 1, 2, 3
SERVICE_SELL = 11
SERVICE_ACCOUNT_NAME = 0
ACCOUNT_NAME_CHARS = 32                         # the account-name record's field (49): fewer units than this
SERVICE_CUSTOMIZE = 4
CUSTOMIZE_PRICE = 50
CUSTOMIZABLE_ITEM = 9820
CUSTOMIZABLE_KIND = (items.ICON_MODEL, 2, 0x2000000, 50, 99989)
CUSTOM_NAME = "Osk's Own"
ITEM_TYPE_MATERIAL = 11
STACKABLE = 0x80000
ELEMENT_MODIFIER = 592                          # a material's element: the code word's first argument
NO_FORMULA = 1498

# Goods: item id -> (file id, type, flags, unit value, name text); the file is the one
# whose model carries an icon (items.ICON_MODEL). The horn is dearer than the gold the
# player carries (items.GOLD) at factor 1.
GOODS = {
    9601: (items.ICON_MODEL, 9, STACKABLE, 15, 99994),  # "Iron Ration": 30 gold a unit at factor 1
    9602: (items.ICON_MODEL, 8, 0, 40, 99995),  # "Lantern": 80
    9603: (items.ICON_MODEL, 8, 0, 700, 99996),  # "War Horn": 1400
}
TROPHY_DEF = 0x51
TROPHY_SAMPLE = 9610
TROPHIES_WANTED = 5
TROPHY_STACKS = ((9611, 1), (9612, 2), (9613, 4))
TROPHY_KIND = (items.ICON_MODEL, 29, STACKABLE, 1, 99997)  # "Marsh Trophy"
REWARDS = {9620: (items.ICON_MODEL, 8, 0, 100, 99998)}  # "Reed Charm"
COLLECT_TEXT = 99988                             # the offer's line
CRAFT_FORMULA = 7
CRAFT_GOLD = 10
CRAFT_ELEMENT = 38
CRAFT_UNITS = 15
CRAFTS = {9630: (items.ICON_MODEL, 2, 0, 50, 99989)}  # "Ember Blade"
MATERIAL_STACKS = ((9641, 25), (9642, 15))
MATERIAL_KIND = (items.ICON_MODEL, ITEM_TYPE_MATERIAL, STACKABLE, 2, 99999)   # "Ember Dust"
NEW_FIRST = 9700
# The trader: its stock (kind 12) at a list price, and what it pays for scrolls (kind 13).
SERVICE_TRADE_BUY, SERVICE_TRADE_SELL = 12, 13
TRADER_KIND = 14
TRADER_STOCK = {9801: ((items.ICON_MODEL, 14, STACKABLE, 20, 99994), 40)}     # price 40
TRADER_BUYS = 7                                 # gold a batch of scrolls
SCROLL_FIRST = 9810
SCROLL_QUANTITY = 5
SCROLL_KIND = (items.ICON_MODEL, 14, STACKABLE, 3, 99997)
REFUSED_BAD = 13
REFUSED_GOLD = 5
# Guild services.
SERVICE_GUILD_ADD_SERVICE, SERVICE_GUILD_FACTION, SERVICE_GUILD_REGISTER, SERVICE_GUILD_TABARD = 5, 6, 8, 9
GUILD_SERVICES_OPENED = (SERVICE_GUILD_ADD_SERVICE, SERVICE_GUILD_FACTION, SERVICE_GUILD_REGISTER,
                         SERVICE_GUILD_TABARD)
GUILD_REQUESTS = {58: SERVICE_GUILD_ADD_SERVICE, 59: SERVICE_GUILD_FACTION, 60: SERVICE_GUILD_REGISTER,
                  62: SERVICE_GUILD_TABARD}
GUILD_OFFERED = 1 << 1 | 1 << 6 | 1 << 12
GUILD_REGISTER_PRICE = 100
GUILD_TABARD_PRICE = 500
GUILD_FACTION = 1
GUILD_FACTION_POINTS = 6000
GUILD_SERVICE_COSTS = (1000, 10000, 100000, 50000, 100000, 100000, 25000, 50000, 100000, 10000, 25000, 10000,
                       10000, 10000, 10000)
LIST_CHUNK = 16
COUNTERS = ("merchant",)

# The trainer and the unlock services: skills, heroes and components of the game data
# (gen_gamedata.py, gen_gamedata_items.py).
SERVICE_TRAINER, SERVICE_HEROES, SERVICE_UNLOCK_ITEMS, SERVICE_UNLOCK_SKILLS = 10, 14, 15, 16
UNLOCK_SERVICES = (SERVICE_TRAINER, SERVICE_HEROES, SERVICE_UNLOCK_ITEMS, SERVICE_UNLOCK_SKILLS)
TRAINER_SKILLS = ((13, 0), (14, 1), (1, 0))     # skill, second word
# Hero, profession, model, geometry, owned: the models are the composite set's robed figure
# and creature (compositewriter.py), each its own file without a geometry file.
HEROES = ((5, 1, compositewriter.FIGURE_FILE, 0, 0), (6, 2, compositewriter.CREATURE_FILE, 0, 1))
HERO_COST = 3000                                # heroes below 28
COMPONENT_KIND = (items.ICON_MODEL, 8, 0, 5, 99994)
COMPONENTS = {9851: (500, 0), 9852: (500, 27)}  # item -> (unlock cost, type it upgrades)
UNLOCKED_FIRST = 9860
# profession -> (unlocked, locked); profession 4 offers gen_gamedata's skill with a variant
UNLOCK_SKILLS = {1: ([13], [1]), 2: ([], [14]), 4: ([], [gen_gamedata.SKILL_WITH_VARIANT[0]])}
ELITE_SKILLS = (1, 2)
SKILL_PRICE, ELITE_PRICE = 1000, 3000
# The trainer's gold by skill index (statistic 14 less statistic 13), the last for any past it.
SKILL_GOLD = (50, 60, 70, 80, 90, 100, 125, 150, 175, 200, 250, 300, 350, 400, 475, 550, 625, 700, 800, 900, 1000)
ANSWER_LEARN, ANSWER_HERO, ANSWER_ITEMS, ANSWER_SKILL = 0x0A, 0x0E, 0x0F, 0x10

# What the fuzz draws from: the dialog messages and their lists.
FUZZ_BODIES = (196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 133, 134, 226, 248)
FUZZ_LISTS = (132, 216, 217, 225, 250)


def tell_faction_points(conn, points):
    """Statistic 3 (the guild faction's points) changed: all fifteen statistics go out
    (234), the others as last told."""
    stats = list(getattr(conn, "told_stats", None) or [0] * 15)
    stats[3] = points
    conn.told_stats = stats
    conn.link.send(234, stats)


def unit_price(value, factor):
    return int(2 * value * factor + 0.5)


def summary(item, kind, quantity, definition=None, formula=NO_FORMULA, multiplier=0, codes=()):
    """357's values: the summary (354's fields), then definition, quantity, name, words."""
    file_id, item_type, flags, value, name_text = kind
    return [item, file_id, item_type, 0, 0, (formula + 1) & 0xFFFF, multiplier, flags, value,
            item if definition is None else definition, quantity, coded_id(name_text), [[w] for w in codes]]


def element_code(element):
    return items.code(ELEMENT_MODIFIER, element)


class Merchant:
    """The merchant of one game server (every connection shares it)."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.sent = []
            self.refusal = None
            self.opened = 0
            self.done = 0
            self.refused = 0
            self.given = []
            self.factor = 1.0
            self.next_item = NEW_FIRST
            self.defs = {}          # item id -> definition, for the stacks handed out
            self.values = {}        # item id -> unit value, for the stacks handed out
            self.quote = None       # (kind, item, price) held
            self.batch = 1
            self.faction_points = 0     # the player's points of GUILD_FACTION, as told (234)
            self.learned = set()    # the trainer's and the unlock services' state
            self.heroes = {h[0] for h in HEROES if h[4]}
            self.unlocked_items = {}    # old item -> unlocked form
            self.unlocked_skills = {s for unlocked, _ in UNLOCK_SKILLS.values() for s in unlocked}
            self.next_unlocked = UNLOCKED_FIRST

    @staticmethod
    def send_char(conn, message_id, values):
        conn.link.send(message_id, values)

    @staticmethod
    def send_list(conn, values):
        for start in range(0, len(values), LIST_CHUNK):
            chunk = values[start:start + LIST_CHUNK]
            conn.link.send(132, [len(chunk), struct.pack("<%dI" % len(chunk), *chunk)])

    def place(self, conn):
        (x, y), _ = agents.entry_point()
        words = [str(MERCHANT_CLASS), str(agents.NPC_MODEL), str(agents.NPC_SKIN), "3", "4", str(MERCHANT_FLAGS),
                 "5", "6", "-"]
        conn.link.send(86, charmsgs.parse_values(charmsgs.SERVER[86], words))
        conn.link.send(87, charmsgs.parse_values(charmsgs.SERVER[87], [str(MERCHANT_CLASS), "0x101,0x102"]))
        conn.link.send(33, agents.create_values(MERCHANT_AGENT, agents.MONSTER_BASE + MERCHANT_CLASS,
                                                float(x) - MERCHANT_WEST, float(y)))
        conn.link.send(156, [MERCHANT_AGENT, coded_id(MERCHANT_NAME_TEXT)])

    def open(self, conn, kind, factor=1):
        send = conn.link.send
        send(197, [MERCHANT_AGENT])
        if kind == SERVICE_BUY:
            for item, good in sorted(GOODS.items()):
                send(357, summary(item, good, 1))
            self.send_list(conn, sorted(GOODS))
            send(203, [SERVICE_BUY, factor])
        elif kind == SERVICE_COLLECT:
            send(357, summary(TROPHY_SAMPLE, TROPHY_KIND, TROPHIES_WANTED, TROPHY_DEF))
            for item, reward in sorted(REWARDS.items()):
                send(357, summary(item, reward, 1))
            self.send_list(conn, [TROPHY_SAMPLE] + sorted(REWARDS))
            send(198, [SERVICE_COLLECT, coded_id(COLLECT_TEXT)])
        elif kind == SERVICE_CRAFT:
            for item, craft in sorted(CRAFTS.items()):
                send(357, summary(item, craft, 1, formula=CRAFT_FORMULA, multiplier=1))
            self.send_list(conn, sorted(CRAFTS))
            send(203, [SERVICE_CRAFT, 1])
        elif kind == SERVICE_SELL or kind == SERVICE_ACCOUNT_NAME:
            send(196, [kind, 0])
        elif kind == SERVICE_CUSTOMIZE:
            send(196, [kind, CUSTOMIZE_PRICE])
        elif kind == SERVICE_TRADE_BUY:
            for item, (good, _) in sorted(TRADER_STOCK.items()):
                send(357, summary(item, good, 1))
            send(206, [SERVICE_TRADE_BUY, TRADER_KIND, 0, 0])
            self.send_list(conn, sorted(TRADER_STOCK))
            prices = [TRADER_STOCK[i][1] for i in sorted(TRADER_STOCK)]
            send(225, [2, len(prices), struct.pack("<%dI" % len(prices), *prices)])
            send(134, [SERVICE_TRADE_BUY])
        elif kind == SERVICE_TRADE_SELL:
            send(206, [SERVICE_TRADE_SELL, TRADER_KIND, factor & 0xFF, 0])
            with self.lock:
                self.batch = max(factor, 1)
        elif kind in GUILD_SERVICES_OPENED:
            self.open_guild(conn, kind)
        elif kind in UNLOCK_SERVICES:
            self.open_unlock(conn, kind)
        else:
            raise ValueError("merchant open KIND: 1 buy, 2 collect, 3 craft, 11 sell")
        with self.lock:
            self.opened += 1
            self.factor = float(factor)

    def hand(self, conn, stacks, kind, codes=(), definition=None):
        """Stacks of an item kind into the backpack's first free places."""
        inventory = getattr(conn, "items", None)
        for item, quantity in stacks:
            place = inventory.free(items.BACKPACK, items.ANY_PLACE) if inventory is not None else None
            if place is None:
                raise ValueError("after the inventory (game items enter), with room in the backpack")
            conn.link.send(357, summary(item, kind, quantity, definition, codes=codes))
            conn.link.send(321, [items.INVENTORY, item, items.BACKPACK, place])
            inventory.items[item] = (items.BACKPACK, place)
            inventory.kinds[item] = (kind[0], kind[1], kind[2], quantity, coded_id(kind[4]), list(codes))
            with self.lock:
                self.defs[item] = item if definition is None else definition
                self.values[item] = kind[3]

    # Transactions --------------------------------------------------------------------

    def answer(self, state, conn, message_id, values):
        """A character message: 80 and 83 are transactions, 89 an interaction."""
        if message_id == 89:
            if values[0] == MERCHANT_AGENT:
                self.open(conn, SERVICE_BUY)
            return
        if message_id in GUILD_REQUESTS:
            self.answer_guild(state, conn, message_id, values)
            return
        if message_id == 84:
            with self.lock:
                self.sent.append(charmsgs.values_text(message_id, charmsgs.CLIENT[message_id], values))
                refusal, self.refusal = self.refusal, None
            state.count("merchant")
            if refusal is None and len(values[1]) >= ACCOUNT_NAME_CHARS:
                refusal = REFUSED_BAD           # no name the account record can hold
            if refusal is not None:
                self.refuse(conn, SERVICE_ACCOUNT_NAME, refusal)
                return
            conn.link.send(49, [values[1], 0, 0, 0, 0, 0, 0])
            with self.lock:
                self.done += 1
            conn.link.send(205, [SERVICE_ACCOUNT_NAME])
            return
        if message_id == 65:
            self.answer_unlock(state, conn, values[0])
            return
        if message_id in (81, 82):
            with self.lock:
                self.sent.append(charmsgs.values_text(message_id, charmsgs.CLIENT[message_id], values))
            self.answer_quote(conn, message_id, values)
            return
        if message_id not in (80, 83):
            return
        with self.lock:
            self.sent.append(charmsgs.values_text(message_id, charmsgs.CLIENT[message_id], values))
            refusal, self.refusal = self.refusal, None
        state.count("merchant")
        kind, gold_given, given, given_amounts, gold_received, received, received_amounts = \
            self.decode(message_id, values)
        if refusal is not None:
            self.refuse(conn, kind, refusal)
            return
        inventory = getattr(conn, "items", None)
        if inventory is None:
            # A connection the realm gave no inventory (a test sending every message as
            # it is) has nothing to trade with: refused, not a failed check of a trade.
            self.refuse(conn, kind, REFUSED_BAD)
            return
        if kind in (SERVICE_TRADE_BUY, SERVICE_TRADE_SELL):
            self.trade(state, conn, inventory, kind, gold_given, given, gold_received, received)
            return
        if kind == SERVICE_UNLOCK_ITEMS:
            self.unlock_item(state, conn, gold_given, given, gold_received, received, received_amounts)
            return
        if kind == SERVICE_CUSTOMIZE:
            item = given[0] if len(given) == 1 else None
            kind_of = inventory.kinds.get(item)
            if gold_given != CUSTOMIZE_PRICE or gold_given > inventory.gold or received or gold_received \
                    or item not in inventory.items or kind_of is None or kind_of[3] != 1:
                state.fault("merchant: a customization of %s for %d gold" % (given, gold_given))
                self.refuse(conn, kind, REFUSED_BAD)
                return
            inventory.gold -= gold_given
            conn.link.send(338, [items.INVENTORY, gold_given])
            conn.link.send(317, [item, CUSTOM_NAME])
            with self.lock:
                self.done += 1
            conn.link.send(205, [kind])
            return
        if kind == SERVICE_SELL:
            fault = self.check_sell(inventory, gold_given, given, given_amounts, gold_received, received)
            if fault:
                state.fault("merchant: " + fault)
                self.refuse(conn, kind, REFUSED_BAD)
            else:
                self.carry_out_sale(conn, inventory, given[0], given_amounts[0], gold_received)
            return
        fault = None
        if gold_received or len(received) != 1:
            fault = "a transaction receiving gold or other than one item"
        elif gold_given > inventory.gold:
            fault = "%d gold given of %d on hand" % (gold_given, inventory.gold)
        elif inventory.free(items.BACKPACK, items.ANY_PLACE) is None:
            fault = "no room in the backpack"
        elif kind == SERVICE_BUY:
            fault = self.check_buy(gold_given, given, received, received_amounts)
        elif kind == SERVICE_COLLECT:
            fault = self.check_collect(inventory, gold_given, given, given_amounts, received)
        elif kind == SERVICE_CRAFT:
            fault = self.check_craft(inventory, gold_given, given, received, received_amounts)
        else:
            fault = "transaction type %d" % kind
        if fault:
            state.fault("merchant: " + fault)
            self.refuse(conn, kind, REFUSED_BAD)
            return
        self.carry_out(conn, inventory, kind, gold_given, given, given_amounts, received[0], received_amounts[0])

    @staticmethod
    def decode(message_id, values):
        def words(count, data):
            return list(struct.unpack("<%dI" % count, data)) if count else []
        if message_id == 80:
            kind, gold_given, count, data, gold_received, rcount, rdata = values
            given, received = words(count, data), words(rcount, rdata)
            return kind, gold_given, given, [None] * len(given), gold_received, received, [1] * len(received)
        kind, gold_given, count, data, qcount, qdata, gold_received, rcount, rdata, rqcount, rqdata = values
        given, received = words(count, data), words(rcount, rdata)
        given_amounts = list(qdata) if qcount else [None] * len(given)
        received_amounts = list(rqdata) if rqcount else [1] * len(received)
        if len(given_amounts) != len(given) or len(received_amounts) != len(received):
            given_amounts = received_amounts = []
        return kind, gold_given, given, given_amounts, gold_received, received, received_amounts

    def check_buy(self, gold_given, given, received, amounts):
        good = GOODS.get(received[0])
        if good is None or given or not amounts:
            return "a purchase of %s giving %s" % (received, given)
        with self.lock:
            factor = self.factor
        if not amounts[0] or gold_given != amounts[0] * unit_price(good[3], factor):
            return "%d gold for %d of item %d" % (gold_given, amounts[0], received[0])
        return None

    def check_collect(self, inventory, gold_given, given, amounts, received):
        if received[0] not in REWARDS or gold_given or len(amounts) != len(given) or len(set(given)) != len(given):
            return "a collection of %s for %s" % (given, received)
        total = 0
        for item, amount in zip(given, amounts):
            kind = inventory.kinds.get(item)
            with self.lock:
                definition = self.defs.get(item)
            if item not in inventory.items or kind is None or definition != TROPHY_DEF:
                return "item %d given is no trophy the player holds" % item
            amount = kind[3] if amount is None else amount
            if not 0 < amount <= kind[3]:
                return "%d of trophy %d holding %d" % (amount, item, kind[3])
            total += amount
        return None if total == TROPHIES_WANTED else "%d trophies given" % total

    @staticmethod
    def check_craft(inventory, gold_given, given, received, amounts):
        if received[0] not in CRAFTS or not amounts or not amounts[0] or len(set(given)) != len(given):
            return "a craft of %s" % received
        quantity = amounts[0]
        if gold_given != quantity * CRAFT_GOLD:
            return "%d gold for %d crafted" % (gold_given, quantity)
        held = 0
        for item in given:
            kind = inventory.kinds.get(item)
            if item not in inventory.items or kind is None or kind[1] != ITEM_TYPE_MATERIAL \
                    or element_code(CRAFT_ELEMENT) not in kind[5]:
                return "item %d given is no material of element %d" % (item, CRAFT_ELEMENT)
            held += kind[3]
        return None if held >= quantity * CRAFT_UNITS else "%d units for %d crafted" % (held, quantity)

    def carry_out(self, conn, inventory, kind, gold_given, given, amounts, item, quantity):
        send = conn.link.send
        if gold_given:
            inventory.gold -= gold_given
            send(338, [items.INVENTORY, gold_given])
        if kind == SERVICE_CRAFT:
            # Materials are used from the smallest stack; what is left of one stays.
            needed = quantity * CRAFT_UNITS
            amounts = []
            for stack in sorted(given, key=lambda i: inventory.kinds[i][3]):
                amounts.append((stack, min(inventory.kinds[stack][3], needed)))
                needed -= amounts[-1][1]
        else:
            amounts = list(zip(given, amounts))
        for stack, amount in amounts:
            held = inventory.kinds[stack]
            amount = held[3] if amount is None else amount
            if amount >= held[3]:
                del inventory.items[stack]
                send(353, [0, stack])
            elif amount:
                inventory.kinds[stack] = held[:3] + (held[3] - amount,) + held[4:]
                send(316, [stack, held[3] - amount])
        goods = GOODS.get(item) or REWARDS.get(item) or CRAFTS.get(item)
        with self.lock:
            new = self.next_item
            self.next_item += 1
            self.given.append((new, quantity))
            self.done += 1
        place = inventory.free(items.BACKPACK, items.ANY_PLACE)
        send(357, summary(new, goods, quantity))
        send(321, [items.INVENTORY, new, items.BACKPACK, place])
        inventory.items[new] = (items.BACKPACK, place)
        inventory.kinds[new] = (goods[0], goods[1], goods[2], quantity, coded_id(goods[4]), [])
        send(205, [kind & 0xFF])

    def check_sell(self, inventory, gold_given, given, amounts, gold_received, received):
        if gold_given or received or len(given) != 1 or len(amounts) != 1:
            return "a sale of %s for %s" % (given, received)
        item = given[0]
        kind = inventory.kinds.get(item)
        if item not in inventory.items or kind is None:
            return "item %d sold is not the player's" % item
        amount = kind[3] if amounts[0] is None else amounts[0]
        if not 0 < amount <= kind[3]:
            return "%d of item %d holding %d" % (amount, item, kind[3])
        with self.lock:
            value = self.values.get(item)
        if value is not None and gold_received != amount * value:
            return "%d gold for %d of item %d worth %d" % (gold_received, amount, item, value)
        return None

    def carry_out_sale(self, conn, inventory, item, amount, gold):
        send = conn.link.send
        held = inventory.kinds[item]
        amount = held[3] if amount is None else amount
        inventory.gold += gold
        send(323, [items.INVENTORY, gold])
        if amount >= held[3]:
            del inventory.items[item]
            send(353, [0, item])
        else:
            inventory.kinds[item] = held[:3] + (held[3] - amount,) + held[4:]
            send(316, [item, held[3] - amount])
        with self.lock:
            self.done += 1
        send(205, [SERVICE_SELL])

    def answer_quote(self, conn, message_id, values):
        if message_id == 81:
            with self.lock:
                self.quote = None
            return
        def words(count, data):
            return list(struct.unpack("<%dI" % count, data)) if count else []
        kind, check, _gold, count, data, _gold2, rcount, rdata = values
        given, received = words(count, data), words(rcount, rdata)
        inventory = getattr(conn, "items", None)
        held = [i for i in given if inventory is not None and i in inventory.items and i in inventory.kinds]
        with self.lock:
            batch = self.batch
        if check:
            prices = [TRADER_BUYS for _ in held]
            self.send_list(conn, held)
            conn.link.send(225, [2, len(prices), struct.pack("<%dI" % len(prices), *prices)])
            conn.link.send(134, [kind & 0xFF])
            return
        if kind == SERVICE_TRADE_BUY and len(received) == 1 and received[0] in TRADER_STOCK:
            quote = (kind, received[0], TRADER_STOCK[received[0]][1])
        elif kind == SERVICE_TRADE_SELL and len(held) == 1:
            quote = (kind, held[0], TRADER_BUYS * (inventory.kinds[held[0]][3] // batch))
        else:
            self.refuse(conn, kind, REFUSED_BAD)
            return
        with self.lock:
            self.quote = quote
        conn.link.send(248, [quote[1], quote[2]])

    def trade(self, state, conn, inventory, kind, gold_given, given, gold_received, received):
        with self.lock:
            quote, self.quote = self.quote, None
        send = conn.link.send
        if quote is None or quote[0] != kind:
            state.fault("merchant: a trade of type %d without its quote" % kind)
            self.refuse(conn, kind, REFUSED_BAD)
            return
        if kind == SERVICE_TRADE_BUY:
            if received != [quote[1]] or given or gold_given != quote[2] or gold_given > inventory.gold:
                state.fault("merchant: %d gold for %s, quoted %s" % (gold_given, received, quote))
                self.refuse(conn, kind, REFUSED_BAD)
                return
            inventory.gold -= gold_given
            send(338, [items.INVENTORY, gold_given])
            good = TRADER_STOCK[quote[1]][0]
            with self.lock:
                new = self.next_item
                self.next_item += 1
                self.given.append((new, 1))
                self.done += 1
            place = inventory.free(items.BACKPACK, items.ANY_PLACE)
            send(357, summary(new, good, 1))
            send(321, [items.INVENTORY, new, items.BACKPACK, place])
            inventory.items[new] = (items.BACKPACK, place)
            inventory.kinds[new] = (good[0], good[1], good[2], 1, coded_id(good[4]), [])
        else:
            if given != [quote[1]] or received or gold_received != quote[2] or quote[1] not in inventory.items:
                state.fault("merchant: %d gold for %s, quoted %s" % (gold_received, given, quote))
                self.refuse(conn, kind, REFUSED_BAD)
                return
            inventory.gold += gold_received
            send(323, [items.INVENTORY, gold_received])
            del inventory.items[quote[1]]
            send(353, [0, quote[1]])
            with self.lock:
                self.done += 1
        send(205, [kind])

    def refuse(self, conn, kind, reason):
        with self.lock:
            self.refused += 1
        conn.link.send(199, [kind & 0xFF, reason & 0xFFFFFFFF])

    # Guild services ------------------------------------------------------------------

    def open_guild(self, conn, kind):
        send = conn.link.send
        if kind == SERVICE_GUILD_ADD_SERVICE:
            send(201, [kind, GUILD_OFFERED, 0])
        elif kind == SERVICE_GUILD_FACTION:
            with self.lock:
                self.faction_points = GUILD_FACTION_POINTS
            tell_faction_points(conn, GUILD_FACTION_POINTS)
            send(202, [kind, GUILD_FACTION])
        else:
            send(196, [kind, GUILD_REGISTER_PRICE if kind == SERVICE_GUILD_REGISTER else GUILD_TABARD_PRICE])

    def answer_guild(self, state, conn, message_id, values):
        kind = GUILD_REQUESTS[message_id]
        with self.lock:
            self.sent.append(charmsgs.values_text(message_id, charmsgs.CLIENT[message_id], values))
            refusal, self.refusal = self.refusal, None
        state.count("merchant")
        if refusal is not None:
            self.refuse(conn, kind, refusal)
            return
        inventory = getattr(conn, "items", None)
        if inventory is None:
            # A connection the realm gave no inventory (a test sending every message as
            # it is) pays for nothing: refused, not a failed check.
            self.refuse(conn, kind, REFUSED_BAD)
            return
        guild = state.guild
        price = values[0]
        fault = None
        if message_id == 60:
            if price != GUILD_REGISTER_PRICE or guild.own is not None:
                fault = "a registration for %d gold, in guild %s" % (price, guild.own)
        elif message_id == 58:
            service = values[1]
            if not 0 < service < len(GUILD_SERVICE_COSTS) or price != GUILD_SERVICE_COSTS[service] \
                    or not GUILD_OFFERED >> service & 1 or guild.own is None or service in guild.services:
                fault = "service %d for %d gold" % (service, price)
        elif message_id == 59:
            if values[0] != 0 or values[1] != GUILD_FACTION or values[2] != 5000 or guild.own is None \
                    or values[2] > self.faction_points:
                fault = "a contribution %s of %d points" % (values, self.faction_points)
            price = 0
        elif message_id == 62:
            if price != GUILD_TABARD_PRICE or guild.own is None:
                fault = "a tabard for %d gold" % price
        if fault is None and price > inventory.gold:
            fault = "%d gold asked of %d on hand" % (price, inventory.gold)
        if fault:
            state.fault("merchant: " + fault)
            self.refuse(conn, kind, REFUSED_BAD)
            return
        send = conn.link.send
        if price:
            inventory.gold -= price
            send(338, [items.INVENTORY, price])
        if message_id == 60:
            guild.register(send, values[1], values[2], GUILD_FACTION)
        elif message_id == 58:
            guild.add_service(values[1])
        elif message_id == 59:
            with self.lock:
                self.faction_points -= values[2]
                left = self.faction_points
            tell_faction_points(conn, left)
            guild.contribute(send, values[2])
        else:
            guild.set_cape(send, list(values[1:8]))
        with self.lock:
            self.done += 1
        send(205, [kind])

    # The trainer and the unlock services ---------------------------------------------

    def open_unlock(self, conn, kind):
        send = conn.link.send
        if kind == SERVICE_TRAINER:
            self.send_list(conn, [skill | (0x80000000 if second else 0) for skill, second in TRAINER_SKILLS])
            send(204, [SERVICE_TRAINER])
            return
        send(196, [kind, 0])
        if kind == SERVICE_HEROES:
            with self.lock:
                owned = set(self.heroes)
            send(120, [SERVICE_HEROES, [[h, p, m, g, 1 if h in owned else 0] for h, p, m, g, _ in HEROES]])

    def answer_unlock(self, state, conn, answer):
        """A dialog answer (65): a purchase or unlock, or a list asked for."""
        with self.lock:
            self.sent.append("65 %d" % answer)
        top, send = answer >> 24, conn.link.send
        if top == ANSWER_ITEMS:
            for item, (cost, target) in sorted(COMPONENTS.items()):
                codes = [items.code(603, target)] + ([cost | (614 << 20)] if cost else [])
                send(357, summary(item, COMPONENT_KIND, 1, codes=codes))
            self.send_list(conn, sorted(COMPONENTS))
            send(133, [SERVICE_UNLOCK_ITEMS])
            return
        if top == ANSWER_SKILL and answer >= 0x10010000:
            unlocked, locked = UNLOCK_SKILLS.get((answer >> 16) & 0xFF, ([], []))
            with self.lock:
                now = [s for s in unlocked + locked if s in self.unlocked_skills]
                later = [s for s in locked if s not in self.unlocked_skills]
            self.send_list(conn, now)
            for start in range(0, max(len(later), 1), LIST_CHUNK):
                chunk = later[start:start + LIST_CHUNK]
                send(250, [len(chunk), struct.pack("<%dI" % len(chunk), *chunk)])
            send(226, [SERVICE_UNLOCK_SKILLS])
            return
        kind = {ANSWER_LEARN: SERVICE_TRAINER, ANSWER_HERO: SERVICE_HEROES, ANSWER_SKILL: SERVICE_UNLOCK_SKILLS}.get(top)
        if kind is None:
            return
        state.count("merchant")
        with self.lock:
            refusal, self.refusal = self.refusal, None
        if refusal is not None:
            self.refuse(conn, kind, refusal)
            return
        subject = answer & 0xFFFF if kind == SERVICE_UNLOCK_SKILLS else answer & 0xFFFFFF
        inventory = getattr(conn, "items", None)
        stats = list(getattr(conn, "told_stats", None) or [0] * 15)
        if kind == SERVICE_TRAINER:
            # A skill costs a skill point and the gold its index (statistic 14 less 13) names.
            price = SKILL_GOLD[min(max(stats[14] - stats[13], 0), len(SKILL_GOLD) - 1)]
            if inventory is not None and stats[13] and price > inventory.gold:
                self.refuse(conn, kind, REFUSED_GOLD)
                return
            if inventory is None or not stats[13]:
                state.fault("merchant: a skill for %d gold of %s, %d points" % (
                    price, "-" if inventory is None else inventory.gold, stats[13]))
                self.refuse(conn, kind, REFUSED_BAD)
                return
        with self.lock:
            if kind == SERVICE_TRAINER:
                ok = subject in dict(TRAINER_SKILLS) and subject not in self.learned
                self.learned.add(subject)
            elif kind == SERVICE_HEROES:
                ok = subject in {h[0] for h in HEROES} and subject not in self.heroes
                self.heroes.add(subject)
            else:
                ok = any(subject in locked for _, locked in UNLOCK_SKILLS.values()) \
                    and subject not in self.unlocked_skills
                self.unlocked_skills.add(subject)
            if ok:
                self.done += 1
        if not ok:
            state.fault("merchant: answer 0x%08x of service %d" % (answer, kind))
            self.refuse(conn, kind, REFUSED_BAD)
            return
        if kind == SERVICE_TRAINER:
            price = SKILL_GOLD[min(max(stats[14] - stats[13], 0), len(SKILL_GOLD) - 1)]
            inventory.gold -= price
            send(338, [items.INVENTORY, price])
            progress.told(conn, 13, -1)
            send(239, [13, 0xFFFFFFFF])
            send(221, [subject, 1])
        elif kind == SERVICE_HEROES:
            send(239, [11, -HERO_COST & 0xFFFFFFFF])
        else:
            send(239, [11, -(ELITE_PRICE if subject in ELITE_SKILLS else SKILL_PRICE) & 0xFFFFFFFF])
            send(29, [subject, 0])
        send(205, [kind])

    def unlock_item(self, state, conn, gold_given, given, gold_received, received, amounts):
        item = received[0] if len(received) == 1 else None
        with self.lock:
            done = item in self.unlocked_items
        if gold_given or given or gold_received or item not in COMPONENTS or amounts != [1] or done:
            state.fault("merchant: an item unlock of %s" % received)
            self.refuse(conn, SERVICE_UNLOCK_ITEMS, REFUSED_BAD)
            return
        cost, target = COMPONENTS[item]
        with self.lock:
            new = self.next_unlocked
            self.next_unlocked += 1
            self.unlocked_items[item] = new
            self.done += 1
        send = conn.link.send
        send(239, [11, -cost & 0xFFFFFFFF])
        send(357, summary(new, COMPONENT_KIND, 1, codes=[items.code(603, target)]))
        send(207, [item, new])
        send(205, [SERVICE_UNLOCK_ITEMS])

    def unlock_fuzz(self, conn, seed, count):
        """The trainer's and the unlock services' messages with random ids, counts and
        kinds: skills and heroes past the tables, components never described."""
        rng = random.Random(seed)
        send = conn.link.send

        def word():
            return rng.choice((0, 1, 3, 13, 37, 38, 39, 3421, 3422, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF,
                               9851, 9852, 9860, 424242, rng.getrandbits(32)))

        def words(limit):
            return [word() for _ in range(rng.randint(0, limit))]
        for _ in range(count):
            choice = rng.randrange(9)
            kind = rng.choice(UNLOCK_SERVICES + (0, 7, 255))
            if choice == 0:
                self.send_list(conn, words(20))
                send(204, [kind])
            elif choice == 1:
                send(120, [kind, [[word() & 0xFFFF, word() & 0xFF, word(), word(), rng.randrange(2)]
                                  for _ in range(rng.randint(0, 32))]])
            elif choice == 2:
                self.send_list(conn, words(20))
                send(133, [kind])
            elif choice == 3:
                self.send_list(conn, words(20))
                elems = words(16)
                send(250, [len(elems), struct.pack("<%dI" % len(elems), *elems)])
                send(226, [kind])
            elif choice == 4:
                send(207, [word(), word()])
            elif choice == 5:
                send(221, [word() & 0xFFFF, rng.choice((1, 2, 0x10001))])
            elif choice == 6:
                send(29, [word() & 0xFFFF, rng.randrange(2)])
            elif choice == 7:
                send(205, [kind])
            else:
                send(199, [kind, word()])

    # Fuzz ----------------------------------------------------------------------------

    def fuzz(self, conn, seed, count):
        """Dialog messages with random fields: lists of random lengths (past the limits the
        client keeps too, within what each message carries), kinds past the services,
        goods that are described and that are not."""
        rng = random.Random(seed)
        ids = sorted(GOODS) + sorted(REWARDS) + sorted(CRAFTS) + sorted(TRADER_STOCK) + \
            [SCROLL_FIRST, SCROLL_FIRST + 1, TROPHY_SAMPLE, 0, 1, 0xFFFFFFFF, 424242]

        def value():
            return rng.choice((0, 1, 2, 3, 6, 7, 16, 17, 255, 0x3FFFFF, 0x400000, 0xFFFFFFFF, rng.getrandbits(32)))

        def values(limit):
            return [rng.choice(ids) if rng.random() < 0.6 else value() for _ in range(rng.randint(0, limit))]
        for _ in range(count):
            if rng.random() < 0.4:
                message_id = rng.choice(FUZZ_LISTS)
                limit = {216: 8, 217: 4}.get(message_id, 16)
                elems = values(limit)
                array = [len(elems), struct.pack("<%dI" % len(elems), *elems)]
                conn.link.send(message_id, ([rng.randint(0, 3)] if message_id == 225 else []) + array)
                continue
            message_id = rng.choice(FUZZ_BODIES)
            kind = rng.choice((0, 1, 2, 3, 4, 6, 7, 11, 12, 13, 16, 17, 255, rng.getrandbits(8)))
            out = []
            for field in charmsgs.SERVER[message_id]:
                tag = field[0]
                if tag == "word32":
                    out.append(rng.choice((MERCHANT_AGENT, 0, value())))
                elif tag == "u" and not out and message_id not in (207, 248):
                    out.append(kind)
                elif tag == "u":
                    out.append(value() & ((1 << (8 * field[1])) - 1))
                elif tag == "string":
                    out.append(rng.choice(("", coded_id(COLLECT_TEXT), "\u8100\u8101x")))
                elif tag == "array":
                    elems = values(field[1])
                    out += [len(elems), struct.pack("<%dI" % len(elems), *elems)]
            conn.link.send(message_id, out)

    # Control -------------------------------------------------------------------------

    def control(self, state, rest):
        conn = state.newest()
        if rest == ["place"]:
            self.place(conn)
            return ""
        if len(rest) in (2, 3) and rest[0] == "open":
            self.open(conn, int(rest[1], 0), int(rest[2], 0) if len(rest) == 3 else 1)
            return ""
        if rest == ["trophies"]:
            self.hand(conn, TROPHY_STACKS, TROPHY_KIND, definition=TROPHY_DEF)
            return ""
        if rest == ["materials"]:
            self.hand(conn, MATERIAL_STACKS, MATERIAL_KIND, codes=[element_code(CRAFT_ELEMENT)])
            return ""
        if len(rest) == 2 and rest[0] == "refuse":
            with self.lock:
                self.refusal = int(rest[1], 0)
            return ""
        if len(rest) == 2 and rest[0] == "scrolls":
            count = int(rest[1], 0)
            self.hand(conn, [(SCROLL_FIRST + i, SCROLL_QUANTITY) for i in range(count)], SCROLL_KIND)
            return ""
        if rest == ["customizable"]:
            self.hand(conn, [(CUSTOMIZABLE_ITEM, 1)], CUSTOMIZABLE_KIND)
            return ""
        if len(rest) == 2 and rest[0] == "wealth":
            inventory = getattr(conn, "items", None)
            if inventory is None:
                raise ValueError("after the inventory (game items enter)")
            inventory.gold += int(rest[1], 0)
            conn.link.send(323, [items.INVENTORY, int(rest[1], 0)])
            return ""
        if len(rest) == 3 and rest[0] == "unlockfuzz":
            self.unlock_fuzz(conn, int(rest[1], 0), int(rest[2], 0))
            return ""
        if len(rest) == 3 and rest[0] == "fuzz":
            self.fuzz(conn, int(rest[1], 0), int(rest[2], 0))
            return ""
        if rest == ["sent"]:
            with self.lock:
                return "|".join(self.sent) or "-"
        if rest == ["info"]:
            inventory = getattr(conn, "items", None)
            with self.lock:
                return "opened=%d done=%d refused=%d gold=%s items=%s" % (
                    self.opened, self.done, self.refused, "-" if inventory is None else inventory.gold,
                    ",".join("%d:%d" % g for g in self.given) or "-")
        raise ValueError("merchant place | open KIND [FACTOR] | trophies | materials | scrolls COUNT | customizable | refuse REASON"
                         " | wealth GOLD | fuzz SEED COUNT | sent | info")
