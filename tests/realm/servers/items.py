"""The player's items on the game server (library module of gamesrv.py, no start()).

The wire, as the protocol describes it (game channel 0), client messages 107-141 (124 is
none) and server messages 312-369; CLIENT and SERVER hold their fields.

After the map entry (425) every play connection gets the character's inventory: 327
{INVENTORY, 0}, the fixture items described with their detail and code words (357), the
equipment bag (322 type 2) and a basic bag (322 type 1 in slot 0, provided by item
BACKPACK_ITEM), the items placed (321), the gold on hand and in storage (323, 324).

Requests answered (each decoded, checked against its description and the inventory, and
counted; a bad one is a fault and goes unanswered):
  111 {item}                      353 {0, item} for an item of the inventory
  112 {item, dye items}           when every dye is a dye item (type 10) of the inventory:
                                  357 for the item again with the mix of the dyes' colours
                                  (modifier 590, 4 bits each, the newest lowest, 16 bits)
                                  and flag 0x20000000 (dyed); the dyes used are removed
                                  (353 {0, dye}); other dyes leave it recorded only
  120 {item, bag id, index}       334 {INVENTORY, item, bag id, index} into a free place
                                  (index 255: the first free one)
  121 {bag id}                    for the auxiliary bag (AUX_BAG): each of its items into
                                  the first free backpack place, 334 each
  123 {item, quantity, bag id, index}
                                  a stack of the inventory split: 316 {item, what stays},
                                  then a new item (SPLIT_FIRST up) with the quantity, 357
                                  and 321 into the place (index 255: the first free one)
  130 {on hand, in storage}       the differences as 323/338 and 324/339 when the total
                                  gold stays the same
  113 {bag item, bag slot + 1}    a bag item in the player's bags into a free carried bag
                                  slot (1-4; 0: the first free one): 329 {INVENTORY,
                                  slot, EQUIPPED_BAG_FIRST + slot, EQUIPPED_BAG_SLOTS, item}
                                  (113 and 122 that cannot be followed are logged only)
  122 {bag slot, bag slot}        the bag of the first carried slot to the second (the
                                  second's, if any, to the first): 335 {INVENTORY, first,
                                  second}
  134 {inventory, item}           an upgrade asked about: the upgraded item as it would
                                  be (UPGRADE_PREVIEW, 357), then 366 {INVENTORY, that
                                  item, no values}
  133 {kind, component}           365 {kind, component} (the confirmation may open)
  136                             the upgrade done: the item of the last 134 described
                                  again with the component's code words added (357), the
                                  component gone (353 {0, component}); without a 133
                                  first only recorded (as 133 without a 134 and 121
                                  with nothing waiting)
  135                             recorded (the upgrade declined)
Character messages answered (gamesrv.py hands them on):
  54 {item}                       the item into the equipment bag at the slot of its type
                                  (SLOT_KINDS): 334
  85 {equipment slot, bag id, index}
                                  the item worn there into the bag (index 255: the first
                                  free place): 334
55 and 86 (a hero's) and the others are only recorded.

Control ("game items <command>"):
  enter               send the inventory on the newest connection as after a map entry
  sent                the item requests received since the last reset, oldest first,
                      each "ID V1 V2 ..." (arrays as their elements joined by ","), "|"
                      between them ("-" for none)
  fresh ITEM          send 355 for the fixture item ITEM (a fresh item replaces it)
  send ID VALUES      send server item message ID, one decimal or 0x value per field
                      ("-" for an empty string, arrays as values joined by ",")
  info                "items=I gold=G storage=S" of the newest connection's inventory
  dye ITEM COLOURS    a dye item ITEM (type 10, modifier 590 COLOURS, 2 of them) into the
                      first free backpack place: 357 and 321
  storage             send the storage bags (322 type 4, STORAGE_BAGS) and the empty
                      auxiliary bag (322 type 3 in slot 6, AUX_BAG)
  aux N               N new items (AUX_FIRST up, 357) into the auxiliary bag (321)
  pouch               the pouch (POUCH, a bag item in no bag) into the first free
                      backpack place (321)
  named               send 357 for the named items of itemnames.py (coded names, code
                      words covering the modifier table), in no bag
  assign, market      itemfiles.py's
  book, refuse, use   itembooks.py's (108, 109 and a book's 132 are answered there)
  salvage ...         itemsalvage.py's (125, 126, 128 and 129 are answered there)
  spent GOLD          the newest connection's gold on hand becomes GOLD without a word to
                      the client (spent where it has not heard of yet)
Counters: itemreqs (requests received), itemfaults (requests refused).
"""

import threading

from . import itemfiles
from . import itembooks
from . import itemsalvage
from .msgcodec import Field, INT, STRING, ARRAY_COUNT, VAR_BLOB, STRUCT_ARRAY
from . import itemnames

INVENTORY = 1
EQUIPMENT_BAG = 10
BACKPACK = 11
BACKPACK_SLOTS = 20
EQUIP_SLOTS = 9
BAG_TYPE_BASIC = 1
BAG_TYPE_EQUIP = 2
GOLD = 1234
STORAGE_GOLD = 50000


def code(modifier, arg1=0, arg2=0):
    """An item code word: modifier in bits 20-29, first argument 8-17, second 0-7."""
    return (modifier << 20) | ((arg1 & 0x3FF) << 8) | (arg2 & 0xFF)


def wide(modifier, value):
    return (modifier << 20) | (value & 0x3FFFF)


# The fixture: item id -> (file id, type, flags, quantity, name, code words, place), the
# place (bag, index) or None. File ids are models the realm's file server serves. Each
# item's file carries the icon of what it is (storedwriter.ITEM_ICON_FILES: the sword, the
# shield, the salve, the hilt, a bag), fetched for the item (the file word's bit 31): they
# are in no set the client fetches as a whole. An icon drawn before its file arrives (the
# weapon bar reads the pair's as the map is entered) is drawn again when it has: the map
# entry's value (mapentry.py's 432) comes before the inventory. The sword in the first
# equipment slot arms the character (flag bit 25: a weapon that attacks).
WEAPON_FLAG = 1 << 25
ICON_MODEL = 0x7110
FETCH = 0x80000000
SALVE_MODEL, HILT_MODEL, BAG_MODEL = FETCH | 0x7113, FETCH | 0x7114, FETCH | 0x7115
SWORD_MODEL, SHIELD_MODEL = FETCH | 0x7118, FETCH | 0x7117
FIXTURE = {
    9001: (SWORD_MODEL, 2, WEAPON_FLAG, 1, "Sword", [code(587, 3), wide(590, 5)], (EQUIPMENT_BAG, 0)),
    9002: (SHIELD_MODEL, 24, 0, 1, "Shield", [code(592, 4)], (EQUIPMENT_BAG, 1)),
    9003: (SALVE_MODEL, 9, 0x1, 5, "Salve", [], (BACKPACK, 0)),
    9004: (HILT_MODEL, 8, 0x10000, 1, "Hilt", [code(603, 2)], (BACKPACK, 3)),     # a prefix component
    9005: (BAG_MODEL, 3, 0, 1, "Pouch", [], None),
    9006: (BAG_MODEL, 3, 0, 1, "Backpack", [], None),        # provides BACKPACK
}
BACKPACK_ITEM = 9006
# Equipment slots by item type, for the fixture's weapon and shield.
SLOT_KINDS = {2: 0, 24: 1}
DYE_TYPE = 10
DYED = 0x20000000
SPLIT_FIRST = 9500
ANY_PLACE = 255
# Sent on command: storage bags (bag slot, bag id, capacity) and the auxiliary bag with
# the items it receives.
BAG_TYPE_AUX = 3
BAG_TYPE_STORAGE = 4
STORAGE_BAGS = [(7, 12, 10), (8, 13, 10)]
AUX_BAG = 15
# A bag item equipped into carried bag slot s (113) provides bag EQUIPPED_BAG_FIRST + s.
BAG_TYPE = 3
CARRIED_SLOTS = 5
EQUIPPED_BAG_FIRST = 40
EQUIPPED_BAG_SLOTS = 5
POUCH = 9005
AUX_SLOTS = 4
AUX_FIRST = 9600
UPGRADE_PREVIEW = 9700

U1, U2, U4 = Field(INT, 1), Field(INT, 2), Field(INT, 4)


def array32(count):
    return [Field(ARRAY_COUNT, count, 2), Field(VAR_BLOB, 0, 2)]


DESCRIBE = [U4, U4, U1, U1, U2, U2, U1, U4, U4]
# Definition, quantity, name data, then the code words: a group of one u32, up to 64 times.
DETAIL = [U4, U4, Field(STRING, 64, 1), Field(STRUCT_ARRAY, 64), U4]

CLIENT = {
    107: [U4],
    108: [U4, U4, U1],
    109: [U4, U1, U2, U1],
    110: [U2],
    111: [U4],
    112: [U4] + array32(4),
    113: [U4, U1],
    114: [U4, U4],
    115: [U4, U4],
    116: [U4, U4],
    117: [U4, U4],
    118: [U4],
    119: [U1, Field(STRUCT_ARRAY, 6), U1, U4],
    120: [U4, U2, U1],
    121: [U2],
    122: [U1, U1],
    123: [U4, U4, U2, U1],
    125: [U2, U4, U4],
    126: [], 127: [], 128: [],
    129: [U1],
    130: [U4, U4],
    131: [U4, U2, U1],
    132: [U4],
    133: [U1, U4],
    134: [U2, U4],
    135: [], 136: [],
    137: [U1],
    139: [U2],
    140: [U2, U2, Field(ARRAY_COUNT, 4, 1), Field(VAR_BLOB, 0, 1), U1, U1, U1],
    141: [U1, U1, U1],
}
# 138 {u8 equip slot, u8 colour} is creation's (creation.py).

SERVER = {
    316: [U4, U4],
    317: [U4, Field(STRING, 32, 1)],
    321: [U2, U4, U2, U1],
    322: [U2, U1, U1, U2, U1, U4],
    323: [U2, U4],
    324: [U2, U4],
    325: [U2],
    327: [U2, U1],
    330: [U2, U1, U4, U4],                      # a weapon set's pair, sent on command only
    331: [U2, U1],                              # the current weapon set, sent on command only
    328: [U2],
    329: [U2, U1, U2, U1, U4],                  # a bag item equipped as a carried bag
    335: [U2, U1, U1],                          # two carried bags swapped
    334: [U2, U4, U2, U1],
    336: [U2, U4],
    338: [U2, U4],
    339: [U2, U4],
    344: [U4, U1, U1],                          # a skill tome offered: item, profession, elite
    345: [U4, U4],
    346: [U4],
    350: [U4, U1],
    351: [U4, U4],
    353: [U4, U4],
    354: DESCRIBE,
    355: DESCRIBE,
    356: [U4] + DETAIL,
    357: DESCRIBE + DETAIL,
    365: [U1, U4],
    366: [U2, U4] + array32(3),
    358: DESCRIBE + DETAIL,
}
SERVER.update(itemfiles.SERVER)
SERVER.update(itembooks.SERVER)
SERVER.update(itemsalvage.SERVER)
COUNTERS = ("itemreqs", "itemfaults")


def describe_detail(item, file_id, item_type, flags, quantity, name, codes, message_id=357):
    """The values of 357/358: the summary, then definition, quantity, name and words."""
    return [item, file_id, item_type, 0, 0, 0, 0, flags, 10,
            item, quantity, name, [[word] for word in codes]]


def values_text(message_id, values):
    out = [str(message_id)]
    fields = CLIENT[message_id]
    for field, value in zip(fields, values):
        if field.kind == VAR_BLOB:
            size = 1 << field.index
            out.append(",".join(str(int.from_bytes(value[i:i + size], "little"))
                                for i in range(0, len(value), size)) or "-")
        elif field.kind == ARRAY_COUNT:
            continue
        elif isinstance(value, list):
            out.append(",".join(":".join(str(v) for v in group) for group in value) or "-")
        else:
            out.append(str(value))
    return " ".join(out)


class Inventory:
    """One character's inventory on one connection."""

    def __init__(self):
        self.items = {}             # item id -> (bag, index) or None
        self.kinds = {}             # item id -> (file id, type, flags, quantity, name, codes)
        self.gold = GOLD
        self.storage = STORAGE_GOLD
        self.capacity = {EQUIPMENT_BAG: EQUIP_SLOTS, BACKPACK: BACKPACK_SLOTS}
        self.slots = {0: BACKPACK}  # carried bag slot -> bag id

    def taken(self, bag, index):
        return any(place == (bag, index) for place in self.items.values())

    def free(self, bag, index):
        """The place asked for when it is free, the first free one for ANY_PLACE, else None."""
        if bag not in self.capacity:
            return None
        if index == ANY_PLACE:
            return next((i for i in range(self.capacity[bag]) if not self.taken(bag, i)), None)
        return index if index < self.capacity[bag] and not self.taken(bag, index) else None

    def at(self, bag, index):
        return next((item for item, place in self.items.items() if place == (bag, index)), None)


class Items:
    """The item side of one game server (every connection shares it)."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.sent = []

    def enter(self, conn):
        """After the map entry: the inventory, its bags, the fixture items and the gold."""
        inventory = Inventory()
        conn.items = inventory
        send = conn.link.send
        send(327, [INVENTORY, 0])
        for item, (file_id, item_type, flags, quantity, name, codes, place) in sorted(FIXTURE.items()):
            send(357, describe_detail(item, file_id, item_type, flags, quantity, name, codes))
            inventory.items[item] = place
            inventory.kinds[item] = (file_id, item_type, flags, quantity, name, codes)
        send(322, [INVENTORY, BAG_TYPE_EQUIP, 0, EQUIPMENT_BAG, EQUIP_SLOTS, 0])
        send(322, [INVENTORY, BAG_TYPE_BASIC, 0, BACKPACK, BACKPACK_SLOTS, BACKPACK_ITEM])
        for item, place in sorted(inventory.items.items()):
            if place is not None:
                send(321, [INVENTORY, item, place[0], place[1]])
        send(323, [INVENTORY, inventory.gold])
        send(324, [INVENTORY, inventory.storage])

    def message(self, state, conn, message_id, values):
        """A client item request: recorded, counted, checked and answered."""
        line = values_text(message_id, values)
        with self.lock:
            self.sent.append(line)
        state.count("itemreqs")
        self.realm.log("game", "item request: " + line)
        inventory = getattr(conn, "items", None)
        fault = None
        if message_id == 111:
            if inventory is None or values[0] not in inventory.items:
                fault = "destroy of item %d not in the inventory" % values[0]
            else:
                del inventory.items[values[0]]
                conn.link.send(353, [0, values[0]])
        elif message_id == 120:
            item, bag, index = values
            place = inventory.free(bag, index) if inventory is not None else None
            if inventory is None or item not in inventory.items or place is None:
                fault = "move of item %d to bag %d at %d" % (item, bag, index)
            else:
                inventory.items[item] = (bag, place)
                conn.link.send(334, [INVENTORY, item, bag, place])
        elif message_id == 121:
            waiting = sorted(item for item, place in inventory.items.items()
                             if place is not None and place[0] == AUX_BAG) if inventory is not None else []
            if values[0] != AUX_BAG or not waiting:
                self.realm.log("game", "accept of bag %d: nothing waits there" % values[0])
            for item in waiting:
                place = inventory.free(BACKPACK, ANY_PLACE)
                if place is None:
                    break
                inventory.items[item] = (BACKPACK, place)
                conn.link.send(334, [INVENTORY, item, BACKPACK, place])
        elif message_id == 130:
            on_hand, storage = values
            if inventory is None or on_hand + storage != inventory.gold + inventory.storage:
                fault = "gold change to %d and %d" % (on_hand, storage)
            else:
                delta = on_hand - inventory.gold
                if delta > 0:
                    conn.link.send(323, [INVENTORY, delta])
                    conn.link.send(339, [INVENTORY, delta])
                elif delta < 0:
                    conn.link.send(338, [INVENTORY, -delta])
                    conn.link.send(324, [INVENTORY, -delta])
                inventory.gold, inventory.storage = on_hand, storage
        elif message_id == 134:
            item = values[1]
            kind = inventory.kinds.get(item) if inventory is not None else None
            if kind is None or item not in inventory.items:
                fault = "upgrade of item %d" % item
            else:
                conn.upgrade = [item, None]
                conn.link.send(357, describe_detail(UPGRADE_PREVIEW, *kind))
                conn.link.send(366, [INVENTORY, UPGRADE_PREVIEW, 0, b""])
        elif message_id == 133:
            upgrade = getattr(conn, "upgrade", None)
            if upgrade is None or inventory is None or values[1] not in inventory.kinds:
                self.realm.log("game", "upgrade value %d of component %d: no upgrade asked" % tuple(values))
            else:
                upgrade[1] = values[1]
                conn.link.send(365, [values[0], values[1]])
        elif message_id == 136:
            upgrade = getattr(conn, "upgrade", None)
            conn.upgrade = None
            if upgrade is None or upgrade[1] is None:
                self.realm.log("game", "upgrade accepted before it was asked")
            else:
                item, component = upgrade
                file_id, item_type, flags, quantity, name, codes = inventory.kinds[item]
                codes = codes + inventory.kinds[component][5]
                inventory.kinds[item] = (file_id, item_type, flags, quantity, name, codes)
                conn.link.send(357, describe_detail(item, file_id, item_type, flags, quantity, name, codes))
                inventory.items.pop(component, None)
                conn.link.send(353, [0, component])
        elif message_id in (113, 122):
            # One it cannot follow is logged, not a fault: the item client's tests send
            # every request outside any state that allows it.
            refused = (self.equip_bag if message_id == 113 else self.move_bag)(conn, inventory, values)
            if refused:
                self.realm.log("game", refused)
        elif message_id == 112:
            self.dye(conn, inventory, values)
        elif message_id == 123:
            fault = self.split(conn, inventory, values)
        elif message_id in (108, 109):
            fault = itembooks.answer(conn, inventory, message_id, values, self.book_context())
        elif message_id == 132:
            # Only a book's use has an answer; other uses are recorded.
            if not itembooks.use(conn, values[0]):
                self.realm.log("game", "use of item %d: no answer" % values[0])
        elif message_id in (125, 126, 128, 129):
            context = dict(self.book_context(), log=lambda text: self.realm.log("game", text))
            fault = itemsalvage.answer(conn, inventory, message_id, values, context)
        if fault:
            state.count("itemfaults")
            state.fault(fault)

    def equip_bag(self, conn, inventory, values):
        """113 {bag item, bag slot + 1 (0: the first free one)}: the bag item in the
        player's bags becomes the bag of that carried slot (329)."""
        item, slot = values[0], values[1] - 1
        kind = inventory.kinds.get(item) if inventory is not None else None
        if kind is None or kind[1] != BAG_TYPE or inventory.items.get(item) is None:
            return "bag item %d equipped: not a bag in the player's bags" % item
        if slot < 0:
            slot = next((s for s in range(1, CARRIED_SLOTS) if s not in inventory.slots), None)
        if slot is None or not 0 < slot < CARRIED_SLOTS or slot in inventory.slots:
            return "bag item %d equipped into bag slot %s: not a free carried slot" % (item, slot)
        bag = EQUIPPED_BAG_FIRST + slot
        inventory.items[item] = None
        inventory.slots[slot] = bag
        inventory.capacity[bag] = EQUIPPED_BAG_SLOTS
        conn.link.send(329, [INVENTORY, slot, bag, EQUIPPED_BAG_SLOTS, item])
        return None

    def move_bag(self, conn, inventory, values):
        """122 {bag slot, bag slot}: the bag of the first carried slot moves to the second,
        the second's (if any) to the first (335)."""
        first, second = values
        if inventory is None or first == second or first not in inventory.slots or not 0 <= second < CARRIED_SLOTS:
            return "bag of slot %d moved to slot %d" % (first, second)
        bag = inventory.slots.pop(first)
        if second in inventory.slots:
            inventory.slots[first] = inventory.slots[second]
        inventory.slots[second] = bag
        conn.link.send(335, [INVENTORY, first, second])
        return None

    def dye(self, conn, inventory, values):
        item, _, blob = values
        dyes = [int.from_bytes(blob[i:i + 4], "little") for i in range(0, len(blob), 4)]
        if inventory is None or item not in inventory.kinds or not dyes \
                or any(inventory.kinds.get(dye, (0, 0))[1] != DYE_TYPE for dye in dyes):
            return
        mix = 0
        for dye in dyes:
            for word in inventory.kinds[dye][5]:
                if word >> 20 == 590:
                    colours = word & 0x3FFFF
                    while colours & 0xF:
                        mix = ((mix << 4) | (colours & 0xF)) & 0xFFFF
                        colours >>= 4
        file_id, item_type, flags, quantity, name, codes = inventory.kinds[item]
        inventory.kinds[item] = (file_id, item_type, flags | DYED, quantity, name, codes)
        values = describe_detail(item, file_id, item_type, flags | DYED, quantity, name, codes)
        values[4] = mix
        conn.link.send(357, values)
        for dye in dyes:
            if dye in inventory.items:
                del inventory.items[dye]
                conn.link.send(353, [0, dye])

    def split(self, conn, inventory, values):
        item, quantity, bag, index = values
        kind = inventory.kinds.get(item) if inventory is not None else None
        place = inventory.free(bag, index) if kind is not None else None
        if kind is None or not 0 < quantity < kind[3] or place is None:
            return "split of %d of item %d to bag %d at %d" % (quantity, item, bag, index)
        file_id, item_type, flags, total, name, codes = kind
        inventory.kinds[item] = (file_id, item_type, flags, total - quantity, name, codes)
        conn.link.send(316, [item, total - quantity])
        new = SPLIT_FIRST + len([i for i in inventory.kinds if i >= SPLIT_FIRST])
        inventory.kinds[new] = (file_id, item_type, flags, quantity, name, codes)
        inventory.items[new] = (bag, place)
        conn.link.send(357, describe_detail(new, file_id, item_type, flags, quantity, name, codes))
        conn.link.send(321, [INVENTORY, new, bag, place])
        return None

    @staticmethod
    def book_context():
        return {"backpack": BACKPACK, "inventory": INVENTORY, "describe_detail": describe_detail}

    def answer_char(self, conn, message_id, values):
        """The character messages that move the player's items (54, 85); one that names
        no such item or place is left unanswered (other scripts send them freely)."""
        inventory = getattr(conn, "items", None)
        if inventory is None or message_id not in (54, 85):
            return
        if message_id == 54:
            item = values[0]
            kind = inventory.kinds.get(item)
            slot = SLOT_KINDS.get(kind[1]) if kind is not None else None
            if slot is None or inventory.taken(EQUIPMENT_BAG, slot):
                self.realm.log("game", "item equip left unanswered: %d" % item)
                return
            inventory.items[item] = (EQUIPMENT_BAG, slot)
            conn.link.send(334, [INVENTORY, item, EQUIPMENT_BAG, slot])
            return
        slot, bag, index = values
        item = inventory.at(EQUIPMENT_BAG, slot)
        place = inventory.free(bag, index)
        if item is None or place is None:
            self.realm.log("game", "item unequip left unanswered: slot %d to bag %d at %d" % (slot, bag, index))
            return
        inventory.items[item] = (bag, place)
        conn.link.send(334, [INVENTORY, item, bag, place])

    def control(self, state, rest):
        if rest == ["enter"]:
            self.enter(state.newest())
            return ""
        if rest == ["sent"]:
            with self.lock:
                return "|".join(self.sent) or "-"
        if len(rest) == 2 and rest[0] == "fresh":
            item = int(rest[1], 0)
            if item not in FIXTURE:
                raise ValueError("items fresh ITEM: one of the fixture's items")
            file_id, item_type, flags, _, _, _, _ = FIXTURE[item]
            state.newest().link.send(355, [item, file_id, item_type, 0, 0, 0, 0, flags, 10])
            return ""
        if len(rest) >= 2 and rest[0] == "send":
            message_id = int(rest[1], 0)
            fields = SERVER.get(message_id)
            if fields is None:
                raise ValueError("items send ID VALUES: ID one of %s" % sorted(SERVER))
            state.newest().link.send(message_id, parse_values(fields, rest[2:]))
            return ""
        if len(rest) == 3 and rest[0] == "dye":
            conn = state.newest()
            inventory = getattr(conn, "items", None)
            item, colours = int(rest[1], 0), int(rest[2], 0)
            place = inventory.free(BACKPACK, ANY_PLACE) if inventory is not None else None
            if place is None:
                raise ValueError("items dye ITEM COLOURS: after the inventory, with room in the backpack")
            kind = (0x7102, DYE_TYPE, 0, 2, "Dye", [wide(590, colours)])
            inventory.kinds[item] = kind
            inventory.items[item] = (BACKPACK, place)
            conn.link.send(357, describe_detail(item, *kind))
            conn.link.send(321, [INVENTORY, item, BACKPACK, place])
            return ""
        if rest == ["pouch"]:
            conn = state.newest()
            inventory = getattr(conn, "items", None)
            place = inventory.free(BACKPACK, ANY_PLACE) if inventory is not None else None
            if place is None or inventory.items.get(POUCH) is not None or POUCH in inventory.slots.values():
                raise ValueError("items pouch: after the inventory, the pouch in no bag, room in the backpack")
            inventory.items[POUCH] = (BACKPACK, place)
            conn.link.send(321, [INVENTORY, POUCH, BACKPACK, place])
            return ""
        if rest == ["storage"]:
            conn = state.newest()
            inventory = getattr(conn, "items", None)
            if inventory is None:
                raise ValueError("items storage: after the inventory")
            for slot, bag, capacity in STORAGE_BAGS:
                inventory.capacity[bag] = capacity
                conn.link.send(322, [INVENTORY, BAG_TYPE_STORAGE, slot, bag, capacity, 0])
            inventory.capacity[AUX_BAG] = AUX_SLOTS
            conn.link.send(322, [INVENTORY, BAG_TYPE_AUX, 6, AUX_BAG, AUX_SLOTS, 0])
            return ""
        if len(rest) == 2 and rest[0] == "aux":
            conn = state.newest()
            inventory = getattr(conn, "items", None)
            count = int(rest[1], 0)
            if inventory is None or AUX_BAG not in inventory.capacity or not 0 < count <= AUX_SLOTS:
                raise ValueError("items aux N: after items storage, N 1 to %d" % AUX_SLOTS)
            for n in range(count):
                item, place = AUX_FIRST + n, inventory.free(AUX_BAG, ANY_PLACE)
                if place is None:
                    break
                kind = (0x7102, 0, 0, 1, "Parcel", [])
                inventory.kinds[item] = kind
                inventory.items[item] = (AUX_BAG, place)
                conn.link.send(357, describe_detail(item, *kind))
                conn.link.send(321, [INVENTORY, item, AUX_BAG, place])
            return ""
        if rest == ["named"]:
            send = state.newest().link.send
            for item, (file_id, item_type, flags, quantity, name, codes) in sorted(itemnames.NAMED.items()):
                send(357, describe_detail(item, file_id, item_type, flags, quantity, name, codes))
            return ""
        reply = itemfiles.control(state, rest)
        if reply is not None:
            return reply
        reply = itembooks.control(state, rest, self.book_context())
        if reply is not None:
            return reply
        reply = itemsalvage.control(state, rest, self.book_context())
        if reply is not None:
            return reply
        if rest == ["info"]:
            inventory = getattr(state.newest(), "items", None)
            if inventory is None:
                return "items=- gold=- storage=-"
            return "items=%s gold=%d storage=%d" % (",".join(str(i) for i in sorted(inventory.items)) or "-",
                                                     inventory.gold, inventory.storage)
        if len(rest) == 2 and rest[0] == "spent":
            inventory = getattr(state.newest(), "items", None)
            if inventory is None:
                raise ValueError("items spent GOLD: no inventory yet")
            inventory.gold = int(rest[1], 0)
            return ""
        raise ValueError("items enter | sent | fresh ITEM | send ID VALUES | info | named | dye ITEM COLOURS | storage | aux N")


def parse_values(fields, words):
    """Control words into values: an array's count comes from its elements."""
    values = []
    words = list(words)
    for at, field in enumerate(fields):
        if field.kind == ARRAY_COUNT:
            continue
        if not words:
            raise ValueError("one value per field")
        word = words.pop(0)
        if field.kind == STRUCT_ARRAY:
            # The groups as values_text writes them: "," between groups, ":" within one.
            values.append([] if word == "-" else [[int(v, 0) for v in group.split(":")]
                                                  for group in word.split(",")])
            break
        if field.kind == STRING:
            values.append("" if word == "-" else word)
        elif field.kind == VAR_BLOB:
            elements = [] if word == "-" else [int(w, 0) for w in word.split(",")]
            size = 1 << field.index
            values.append(len(elements))
            values.append(b"".join(e.to_bytes(size, "little") for e in elements))
        else:
            values.append(int(word, 0))
    if words:
        raise ValueError("one value per field")
    return values
