"""The characters' inventories on the game server: bags, equipment, gold and weapon sets
(library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0):
  server 327 {u16 inventory, u8 other}     an inventory: other 0 the player's own
  server 322 {u16 inventory, u8 bag type, u8 bag slot, u16 bag id, u8 capacity, u32 bag
             item}                         a bag: type 1 basic (slots 0-4), 5 special (5),
                                           3 auxiliary (6), 4 storage (7-20), 2 equipment
                                           (no slot; its slots are the equipment slots)
  server 321 {u16 inventory, u32 item, u16 bag id, u8 index}
                                           an item placed into a bag
  server 323 / 324 {u16 inventory, u32 amount}
                                           gold on hand / in storage added
  server 325 {u16 inventory}               the inventory destroyed (its bags with it)
  server 330 {u16 inventory, u8 set, u32 main item, u32 off item}
                                           a weapon set's pair (0 none)
  server 331 {u16 inventory, u8 set}       the current weapon set
  server 319 {u8 kind, u32 value}          a notice: kind 3, a weapon-set switch refused
  server 332 {u16 inventory, u16 bag id, u8 capacity}
                                           a bag resized
  server 334 {u16 inventory, u32 item, u16 bag id, u8 index}
                                           an item moved
  server 352 {u16 inventory, u8-counted rows of at most 7 {u8 equipment slot, u16 PvP
             item, u8 unlock count, three u16 unlocks, u16 colour}}
                                           the equipment template
  server 354 {u32 item, u32 file, u8 type, u8 material, u16 dye, u16 formula + 1, u8
             formula extra, u32 flags, u32 unit value}
                                           an item described
  client 120 {u32 item, u16 bag id, u8 index}
                                           move an item: answered with 334 when the item is
                                           in the player's bags and the place is free,
                                           else a fault
  client 139 {u16 inventory}               ask for the equipment template: answered
                                           with 352 (TEMPLATE_ROWS)
  client 56 {u8 set}                       switch weapon sets (a character message,
                                           charmsgs.py): answered with 331 {the player's
                                           inventory, set}, or 319 {3, set} while refusing
                                           and for a set past 3
Requests about other items and inventories are left to items.py, whose inventory (sent
after the map entry) is another one. The player's inventory a switch names is PLAYER's
once the fixture was sent, else items.py's.
When equipment slot 0 or 1 of the player's inventory changes, the current weapon set
becomes what those slots hold; an item moved into a storage bag leaves every set.

The fixture (sent on command): PLAYER's inventory with basic bags 20 (slot 0, no bag item)
and 21 (slot 1, bag item 8001), special 22, auxiliary 23, storage 24 and 25 (slots 7, 8)
and equipment bag 26 holding a sword, a shield and armour; a two-handed staff and a bow in
basic bag 20; gold GOLD and STORAGE_GOLD; sets 0-2 (set 1 the staff with the shield);
OTHER's inventory with equipment bag 30 (a sword and a shield) and a pair for its set 0,
which the client ignores.

Control ("game bags <command>"):
  send          send the fixture on the newest connection (the model starts again from it)
  recreate      322 again for the attached basic bag 21 (not detached first): its items
                are in no bag afterwards
  shrink        332: basic bag 20 shrunk to 2 slots under its items, which are in no bag
  destroy       325 for OTHER's inventory, its equipment bag with it
  info          "gold=G storage=S sets=M:O,M:O,M:O,M:O current=C moves=N templates=N"
  refuse on|off refuse each later switch of weapon sets (off after a reset)
  switches      "asked=N refused=N current=C": the switches asked for since the reset, those
                refused, and the set the last answer made current
  bags INV      the inventory's bags by slot (the equipment bag as slot 21):
                "SLOT:ID:CAPACITY:BAGITEM:I.I.I;..." (I: the item at each index, 0 none),
                "-" for an inventory the client should not hold
"""

import threading

from . import items
from .msgcodec import Field, INT, STRUCT_ARRAY

PLAYER = 2
OTHER = 3
GOLD = 1234
STORAGE_GOLD = 50000
SETS = 4
SWITCH_SETS = 56                # the character message that asks for another weapon set
NOTICE = 319
NOTICE_SWITCH_REFUSED = 3
NO_SLOT = 21
BASIC, EQUIP, AUX, STORAGE, SPECIAL = 1, 2, 3, 4, 5
TWO_HANDED = 0x200000
TEMPLATE_ROWS = [[0, 12, 2, 5, 7, 0, 3], [1, 40, 0, 0, 0, 0, 1], [4, 3, 3, 100, 200, 300, 13]]

# Items: id -> (type, flags, file).
ITEMS = {
    8001: (3, 0, 0x7200),           # a bag
    8010: (2, 0, 0x7201),           # a sword (main hand)
    8011: (24, 0, 0x7202),          # a shield (off hand)
    8012: (26, TWO_HANDED, 0x7203),  # a two-handed staff
    8013: (5, 0, 0x7204),           # a bow
    8014: (4, 0, 0x7205),           # armour
    8020: (11, 0, 0x7206),
    8021: (11, 0, 0x7206),
    8022: (30, 0, 0x7207),
    8030: (11, 0, 0x7206),
    8040: (2, 0, 0x7201),
    8041: (24, 0, 0x7202),
}
# Bags: (inventory, type, slot, bag id, capacity, bag item).
BAGS = [
    (PLAYER, BASIC, 0, 20, 10, 0),
    (PLAYER, BASIC, 1, 21, 5, 8001),
    (PLAYER, SPECIAL, 5, 22, 4, 0),
    (PLAYER, AUX, 6, 23, 3, 0),
    (PLAYER, STORAGE, 7, 24, 20, 0),
    (PLAYER, STORAGE, 8, 25, 20, 0),
    (PLAYER, EQUIP, 0, 26, 9, 0),
    (OTHER, EQUIP, 0, 30, 9, 0),
]
# Places: (inventory, item, bag id, index).
PLACES = [
    (PLAYER, 8010, 26, 0), (PLAYER, 8011, 26, 1), (PLAYER, 8014, 26, 5),
    (PLAYER, 8020, 20, 0), (PLAYER, 8021, 20, 3), (PLAYER, 8012, 20, 4), (PLAYER, 8013, 20, 5),
    (PLAYER, 8022, 21, 0), (PLAYER, 8030, 24, 0),
    (OTHER, 8040, 30, 0), (OTHER, 8041, 30, 1),
]
PAIRS = [(PLAYER, 0, 8010, 8011), (PLAYER, 1, 8012, 8011), (PLAYER, 2, 8013, 0), (OTHER, 0, 8040, 8041)]

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)
SERVER = {
    321: [U2, U4, U2, U1],
    322: [U2, U1, U1, U2, U1, U4],
    323: [U2, U4],
    324: [U2, U4],
    325: [U2],
    327: [U2, U1],
    330: [U2, U1, U4, U4],
    331: [U2, U1],
    319: [U1, U4],
    332: [U2, U2, U1],
    334: [U2, U4, U2, U1],
    352: [U2, Field(STRUCT_ARRAY, 7), U1, U2, U1, U2, U2, U2, U2],
    354: [U4, U4, U1, U1, U2, U2, U1, U4, U4],
}
CLIENT = {
    120: [U4, U2, U1],
    139: [U2],
}


class Bag:
    def __init__(self, kind, slot, bag_id, capacity, bag_item):
        self.kind, self.bag_id, self.bag_item = kind, bag_id, bag_item
        self.slot = slot if kind in (BASIC, STORAGE) else {AUX: 6, SPECIAL: 5}.get(kind, NO_SLOT)
        self.items = [0] * capacity


class Inventory:
    def __init__(self, other):
        self.other = other
        self.bags = {}                  # bag id -> Bag
        self.gold = self.storage_gold = 0
        self.sets = [[0, 0] for _ in range(SETS)]
        self.current = 0

    def where(self, item):
        for bag in self.bags.values():
            if item in bag.items:
                return bag, bag.items.index(item)
        return None, None

    def equip(self):
        for bag in self.bags.values():
            if bag.kind == EQUIP:
                return bag
        return None

    def leave_sets(self, item):
        for pair in self.sets:
            for at in range(2):
                if pair[at] == item:
                    pair[at] = 0


class Bags:
    """The inventories of one game server (every connection shares them)."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.inventories = {}
            self.moves = 0
            self.templates = 0
            self.refusing = False
            self.asked = self.refused = 0
            self.switched = 0

    # The fixture, as the messages that make it; the model follows each.
    def send_fixture(self, conn):
        messages = []
        with self.lock:
            self.inventories = {PLAYER: Inventory(False), OTHER: Inventory(True)}
            for item, (kind, flags, file_id) in sorted(ITEMS.items()):
                messages.append((354, [item, file_id, kind, 0, 0, 0, 0, flags, 10]))
            for inventory_id, inventory in sorted(self.inventories.items()):
                messages.append((327, [inventory_id, 1 if inventory.other else 0]))
            for inventory_id, kind, slot, bag_id, capacity, bag_item in BAGS:
                self.inventories[inventory_id].bags[bag_id] = Bag(kind, slot, bag_id, capacity, bag_item)
                messages.append((322, [inventory_id, kind, slot, bag_id, capacity, bag_item]))
            for inventory_id, item, bag_id, index in PLACES:
                self.place(inventory_id, item, bag_id, index)
                messages.append((321, [inventory_id, item, bag_id, index]))
            player = self.inventories[PLAYER]
            player.gold, player.storage_gold = GOLD, STORAGE_GOLD
            messages += [(323, [PLAYER, GOLD]), (324, [PLAYER, STORAGE_GOLD])]
            for inventory_id, weapon_set, main, off in PAIRS:
                if not self.inventories[inventory_id].other:
                    self.inventories[inventory_id].sets[weapon_set] = [main, off]
                messages.append((330, [inventory_id, weapon_set, main, off]))
        for message_id, values in messages:
            conn.link.send(message_id, values)

    # Under the lock: an item into a bag; the hands make the current set.
    def place(self, inventory_id, item, bag_id, index):
        inventory = self.inventories[inventory_id]
        old, old_index = inventory.where(item)
        if old is not None:
            old.items[old_index] = 0
        bag = inventory.bags[bag_id]
        bag.items[index] = item
        if bag.kind == STORAGE:
            inventory.leave_sets(item)
        equip = inventory.equip()
        hands = (bag.kind == EQUIP and index < 2) or (old is not None and old.kind == EQUIP and old_index < 2)
        if hands and not inventory.other and equip is not None:
            inventory.sets[inventory.current] = [equip.items[0], equip.items[1]]

    def handles(self, message_id, values):
        """Whether a client request is about this module's inventories (items.py takes the rest)."""
        with self.lock:
            if message_id == 120:
                player = self.inventories.get(PLAYER)
                return player is not None and player.where(values[0])[0] is not None
            return message_id == 139 and values[0] in self.inventories

    def message(self, state, conn, message_id, values):
        if message_id == 120:
            item, bag_id, index = values
            with self.lock:
                player = self.inventories.get(PLAYER)
                bag = player.bags.get(bag_id) if player else None
                held, _ = player.where(item) if player else (None, None)
                if held is None or bag is None or index >= len(bag.items) or bag.items[index]:
                    fault = "move %d to bag %d at %d" % (item, bag_id, index)
                else:
                    fault = None
                    self.place(PLAYER, item, bag_id, index)
                    self.moves += 1
            if fault:
                state.fault(fault)
            else:
                conn.link.send(334, [PLAYER, item, bag_id, index])
        elif message_id == 139:
            with self.lock:
                self.templates += 1
                known = values[0] in self.inventories
            if not known:
                state.fault("equipment template of inventory %d" % values[0])
            else:
                conn.link.send(352, [values[0], TEMPLATE_ROWS])

    def switch(self, state, conn, message_id, values):
        """Answers a switch of weapon sets (56); other character messages are not its own."""
        if message_id != SWITCH_SETS:
            return
        weapon_set = values[0]
        with self.lock:
            self.asked += 1
            player = self.inventories.get(PLAYER)
            # A set the inventory has not is refused, as a refusal on command is.
            if self.refusing or weapon_set >= SETS:
                self.refused += 1
                answer = (NOTICE, [NOTICE_SWITCH_REFUSED, weapon_set])
            else:
                if player is not None:
                    player.current = weapon_set
                self.switched = weapon_set
                answer = (331, [PLAYER if player is not None else items.INVENTORY, weapon_set])
        conn.link.send(*answer)

    def control(self, state, rest):
        if len(rest) == 2 and rest[0] == "refuse" and rest[1] in ("on", "off"):
            with self.lock:
                self.refusing = rest[1] == "on"
            return ""
        if rest == ["switches"]:
            with self.lock:
                return "asked=%d refused=%d current=%d" % (self.asked, self.refused, self.switched)
        if rest == ["send"]:
            self.send_fixture(state.newest())
            return ""
        if rest == ["recreate"]:
            with self.lock:
                bag = self.inventories[PLAYER].bags[21]
                bag.items = [0] * len(bag.items)
                values = [PLAYER, BASIC, bag.slot, bag.bag_id, len(bag.items), bag.bag_item]
            state.newest().link.send(322, values)
            return ""
        if rest == ["shrink"]:
            with self.lock:
                bag = self.inventories[PLAYER].bags[20]
                bag.items = bag.items[:2]
            state.newest().link.send(332, [PLAYER, 20, 2])
            return ""
        if rest == ["destroy"]:
            with self.lock:
                self.inventories.pop(OTHER, None)
            state.newest().link.send(325, [OTHER])
            return ""
        if rest == ["info"]:
            with self.lock:
                player = self.inventories.get(PLAYER)
                if player is None:
                    return "-"
                sets = ",".join("%d:%d" % tuple(pair) for pair in player.sets)
                return "gold=%d storage=%d sets=%s current=%d moves=%d templates=%d" % (
                    player.gold, player.storage_gold, sets, player.current, self.moves, self.templates)
        if len(rest) == 2 and rest[0] == "bags":
            with self.lock:
                inventory = self.inventories.get(int(rest[1], 0))
                if inventory is None:
                    return "-"
                bags = sorted(inventory.bags.values(), key=lambda bag: bag.slot)
                return ";".join("%d:%d:%d:%d:%s" % (bag.slot, bag.bag_id, len(bag.items), bag.bag_item,
                                                    ".".join(str(item) for item in bag.items)) for bag in bags)
        raise ValueError("bags send|recreate|shrink|destroy|info|bags INV|refuse on|off|switches")
